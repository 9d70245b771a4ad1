/*
 * Runs each scene test on process-wide state: the drawing globals point at one static pixel buffer
 * and palette, and SetUp and TearDown bring the world, widgets, hooks and scene up and down around
 * the test body. A test places objects with thing, makes a view on the camera, renders it, and
 * compares the frame's CRC with a pinned value. Whatever a test changes in the globals outlives it
 * unless TearDown puts it back.
 */
#include "tests/scene/scene_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "app/app.h"
#include "display/display.h"
#include "gfx/effects.h"
#include "gfx/random.h"
#include "gfx/raster.h"
#include "gfx/shade.h"
#include "platform/os_headless.h"
#include "res/file.h"
#include "script/hooks.h"
#include "tests/scene/demo_world.h"
#include "world/hooks.h"
#include "world/movers.h"
#include "world/msg.h"

namespace scene_test {

namespace {

uint8_t s_pixels[W * H];
Palette s_palette;
char s_old_cwd[4096];

void fail_warning(const char*) {}
// A fatal error must not return to the library, so it leaves as an exception, which the test
// framework reports as a failure of that test.
[[noreturn]] void fail_fatal(const char* message) { throw std::runtime_error(message); }
const ErrorHandler k_test_handler = {0, fail_warning, fail_fatal};

}  // namespace

uint32_t crc32(const void* data, size_t size, uint32_t crc) {
  return os_crc32(static_cast<const uint8_t*>(data), size, crc);
}
// Hashes the 307,200 colour indices and not the palette's colours.
uint32_t frame_crc() { return crc32(s_pixels, sizeof s_pixels); }

void write_png(const std::string& name) {
  // A relative folder counts from the data folder, since SetUp has changed the working directory.
  const char* dir = std::getenv("STARWAKE_SCENE_PNG");
  if (!dir) return;
  uint8_t pal[1024];
  for (int i = 0; i < 256; i++) {
    const PaletteEntry& e = g_palette->entries[i];
    pal[4 * i] = e.red, pal[4 * i + 1] = e.green, pal[4 * i + 2] = e.blue, pal[4 * i + 3] = 0;
  }
  os_write_png((std::string(dir) + "/" + name + ".png").c_str(), s_pixels, W, W, H, pal);
}

void SceneTest::SetUp() {
  ASSERT_TRUE(getcwd(s_old_cwd, sizeof s_old_cwd));
  ASSERT_EQ(chdir(SW_BIN_DIR "/../data"), 0);
  ASSERT_TRUE(demo_palette_load(&s_palette)) << "game.pal in the data folder";
  g_palette = &s_palette;
  g_back_buffer_picture = Picture{s_pixels, W, H, 0, 0};
  g_back_buffer = &g_back_buffer_picture;
  g_lib_device_active = 0;
  ASSERT_TRUE(msg_init());
  // Both hook tables are emptied before the scene registers its own; the other way round would
  // wipe them.
  g_world_hooks = WorldHooks{};
  g_scene_hooks = SceneHooks{};
  scene_register_hooks();
  world_reset();
  ui_reset();
  ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, nullptr, ui_paint_nothing, 0, 0, W, H, 0);  // the root
  g_frame_ticks = 2;
  // The scene's set-up draws the gun looks from the game's generator: every test starts
  // it from its start state, as a process of its own does.
  sw_srand(1);
  scene_init();
  r3d_err_handler_set(&k_test_handler);
  camera = thing(nullptr, {0, 0, 0});
}

void SceneTest::TearDown() {
  // The world is emptied first, while the hooks and the 3D session are still there for its
  // objects.
  world_reset();
  scene_destroy();
  scene_shutdown();
  // The scene's hooks want the 3D library's session that just ended.
  g_world_hooks = WorldHooks{};
  g_scene_hooks = SceneHooks{};
  g_player_craft = nullptr;
  g_full_depth_clear = g_plain_render = g_inside_view = g_zone_ambient = 0;
  g_render_stop = 0;
  g_clear_colour = SCENE_ZONE_CLEAR;
  // glow_map is freed with the fixture, so the global must stop pointing at it here.
  if (glow_map) g_colour_map = saved_colour_map;
  if (saved_shade_table) {
    g_shade_table = *saved_shade_table;
    std::copy(saved_glow_images.begin(), saved_glow_images.end(), g_glow_images);
  }
  ASSERT_EQ(chdir(s_old_cwd), 0);
}

void SceneTest::use_glow_tables() {
  // Only the first call in a test saves; a second would take the fixture's own tables for the old
  // ones.
  if (!saved_shade_table) {
    saved_colour_map = g_colour_map;
    saved_shade_table = std::make_unique<ShadeTable>(g_shade_table);
    saved_glow_images.assign(g_glow_images, g_glow_images + sizeof g_glow_images);
  }
  glow_map = std::make_unique<ColourMap64K>();
  gfx_build_colour_map(g_palette, glow_map.get());
  g_colour_map = glow_map.get();
  shade_build_tables(&g_shade_table, g_palette);
  // A failed assertion leaves only this function, not the test that called it.
  ASSERT_EQ(shade_load_images(g_glow_images), 2);
  sw_srand(3);
  gfx_init_jitter();
}

Model* SceneTest::demo_model(const char* name, float s) { return demo_model_load(name, s); }

void SceneTest::place(WorldObject* o, Vec3 p, float yaw, float pitch) {
  Body* b = o->body;
  // The matrix is rebuilt from identity, yaw before pitch, and the translation goes in last.
  // Position and matrix must hold the same point.
  mat4_identity(&b->matrix);
  mat4_rotate_y(yaw, &b->matrix);
  mat4_rotate_x(pitch, &b->matrix);
  b->position = {p.x, p.y, p.z};
  b->matrix.m[12] = p.x, b->matrix.m[13] = p.y, b->matrix.m[14] = p.z;
  obj_sync_node(o);
}

WorldObject* SceneTest::thing(Model* model, Vec3 p, float yaw, float pitch) {
  WorldObject* o = demo_object_new(model);
  if (!o) return nullptr;
  place(o, p, yaw, pitch);
  return obj_link(o, 0);
}

Widget* SceneTest::view(WorldObject** cell, int16_t x, int16_t y, int16_t w, int16_t h) {
  Widget* v = ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, nullptr, ui_paint_3d_view, x, y, w, h, 0);
  // The widget keeps the address of the pointer, so a test can switch to another object between
  // frames, but the pointer must outlive the view.
  v->user = reinterpret_cast<intptr_t>(cell);
  v->flags |= WIDGET_VIEW;
  return v;
}

void SceneTest::render(Widget* v) {
  // The list is a ring closed by g_world_objects itself, so an empty world skips the loop.
  for (WorldObject* o = g_world_objects.next; o != &g_world_objects; o = o->next)
    if (o->controller && o->controller->update_fn) o->controller->update_fn(o);
  g_clip_rect = v->rect;
  ui_paint_3d_view(v);
}

void expect_golden(uint32_t actual, uint32_t golden, const char* name) {
  // Printing does not replace the check: a changed frame still fails until its pinned value is
  // edited.
  if (std::getenv("STARWAKE_UPDATE_GOLDEN")) std::printf("golden %s = 0x%08X\n", name, unsigned(actual));
  EXPECT_EQ(actual, golden) << name << ": 0x" << std::hex << actual;
}

}  // namespace scene_test
