/*
 * Puts the HUD's global state in a known condition for each test and clears it again afterwards.
 * SetUp builds on the scene fixture; a test that paints without a full render then calls
 * paint_setup, which makes a view and its colour target current. Symbols from square go in, and
 * pixel and count_colour read the result out of the back buffer.
 */
#include "tests/cockpit/hud_fixture.h"

#include "combat/fire.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/app.h"
#include "app/input.h"
#include "gfx/fontfile.h"
#include "gfx/random.h"
#include "r3d/core/r3d_pixbuf.h"
#include "world/readouts.h"
#include "world/register.h"

namespace hud_test {

namespace {
// Owns the bytes that g_hud_font points into, so it must not be resized while that pointer is in
// use.
std::vector<uint8_t> s_font_block;
}

void expect_golden(uint32_t actual, uint32_t golden, const char* name) {
  // The variable only adds the printout; the comparison still runs, so a changed frame fails even
  // then.
  if (std::getenv("STARWAKE_UPDATE_GOLDEN")) std::printf("golden %s = 0x%08X\n", name, unsigned(actual));
  EXPECT_EQ(actual, golden) << name << ": 0x" << std::hex << actual;
}

void HudTest::SetUp() {
  SceneTest::SetUp();
  world_register_hooks();  // the script's view of objects (the gap of the lead mark)
  hud_register_hooks();
  hud_reset();
  g_hud_hooks = HudHooks{};
  const int32_t size = font_image_file_size("hud.fnt");
  ASSERT_GT(size, 0) << "hud.fnt in the data folder";
  s_font_block.assign(size_t(size) + 64, 0);
  ASSERT_TRUE(font_load_image("hud.fnt", s_font_block.data(), size, nullptr));
  g_hud_font = reinterpret_cast<const Font*>(s_font_block.data());
  g_flight_screen_state = FLIGHT_SCREEN_COCKPIT;
  g_clip_rect = {0, 0, W - 1, H - 1};
  g_frame_ticks = 2;
  g_time_ticks = 0;
  g_game_speed = 1.0f;
  g_screen_jam_ticks = 0;
  std::memset(g_key_table, 0, sizeof g_key_table);
  g_mouse_x = g_mouse_y = 0;
  // A fixed seed makes random draws, such as the interference rows, repeat from run to run.
  sw_srand(1);
}

void HudTest::TearDown() {
  // Null unless the test called paint_setup.
  if (hud_view) view3d_release_targets(hud_view);
  g_view_colour_target = nullptr;
  g_current_view = nullptr;
  hud_reset();
  g_hud_hooks = HudHooks{};
  g_hud_font = nullptr;
  g_flight_screen_state = 0;
  g_debug_info_level = 0;
  g_auto_aim = g_target_angles = g_boresight_fire = 0;
  g_controlled_object = nullptr;
  readouts_reset();
  SceneTest::TearDown();
}

void HudTest::paint_setup() {
  hud_view = view(&camera);
  view3d_create_targets(hud_view);
  g_view_colour_target = static_cast<PixelBuffer*>(hud_view->view_colour);
  ASSERT_TRUE(g_view_colour_target);
  g_current_view = hud_view;
  // At this focal length x = -4000 at depth 8000 lands 120 pixels left of centre, in column 200.
  g_focal_length = 240.0f;  // a 90-degree view of 480 rows
  g_clip_rect = {0, 0, W - 1, H - 1};
  clear_screen();
}

uint8_t HudTest::pixel(int x, int y) const { return g_back_buffer->pixels[y * W + x]; }

int HudTest::count_colour(uint8_t colour) const {
  int n = 0;
  for (int i = 0; i < W * H; i++) n += g_back_buffer->pixels[i] == colour;
  return n;
}

void HudTest::clear_screen(uint8_t colour) { std::memset(g_back_buffer->pixels, colour, size_t(W) * H); }

// Returns null when the pool is empty; the caller still has to list the symbol with
// hud_symbol_add.
HudSymbol* HudTest::square(float x, float y, float z, float s, uint8_t colour, bool local) {
  HudSymbol* sym = pool_new_hud_symbol();
  if (!sym) return nullptr;
  const float h = s / 2;
  const float corners[4][2] = {{x - h, y - h}, {x + h, y - h}, {x + h, y + h}, {x - h, y + h}};
  for (int i = 0; i < 4; i++) {
    if (local)
      hud_point_set_local(&sym->points[i], corners[i][0], corners[i][1], z);
    else
      hud_point_set_world(&sym->points[i], corners[i][0], corners[i][1], z);
    // The modulo closes the outline: 0-1, 1-2, 2-3, 3-0.
    hud_segment_set(&sym->segments[i], int16_t(i), int16_t((i + 1) % 4), colour);
  }
  sym->point_count = 4;
  sym->segment_count = 4;
  return sym;
}

}  // namespace hud_test
