// The display back end over the 3D library's output device, on the headless presenter:
// the software driver's memory screen flips pages, the back buffer's address is taken
// again after every present, and the screen shows with its palette.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/app.h"
#include "display/display.h"
#include "flow/flow.h"
#include "platform/os.h"
#include "platform/os_headless.h"
#include "r3d/core/r3d_core.h"
#include "r3d/scene/r3d_module.h"
#include "scene/scene.h"
#include "tests/app/headless_window.h"

namespace {

constexpr int W = 64, H = 48;

class DeviceDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(test_open_headless_window());
    g_colour_depth = 8;
    g_display_hooks.device_ops = &g_dev3d_ops;
    for (int i = 0; i < 256; i++) palette.entries[i] = PaletteEntry{(uint8_t)i, 7, (uint8_t)(255 - i), 0};
  }
  void TearDown() override {
    r3d_lib_end();
    g_lib_screen = nullptr;
    g_screen_pixelmap = g_depth_pixelmap = nullptr;
    g_lib_device_active = 0;
    g_back_buffer_picture.pixels = nullptr;
    g_display_ops = nullptr;
    os_shutdown();
  }
  // Fills the back buffer with a colour and presents it; the address it drew at.
  uint8_t* draw(uint8_t colour) {
    EXPECT_EQ(display_lock(), 0);
    uint8_t* p = g_back_buffer->pixels;
    memset(p, colour, W * H);
    display_present();
    return p;
  }
  Palette palette;
};

TEST_F(DeviceDisplay, FlipsPagesAndShowsTheScreenWithItsPalette) {
  display_use_3d_device();
  EXPECT_STREQ(display_backend_name(), "device");
  ASSERT_TRUE(display_set_mode(&palette, W, H));
  EXPECT_TRUE(g_lib_device_active);
  EXPECT_FALSE(g_page_flip);
  ASSERT_NE(g_lib_screen, nullptr);
  ASSERT_NE(g_depth_pixelmap, nullptr);
  EXPECT_EQ(g_last_palette, &palette);

  uint32_t frames = os_headless_frame_count();
  uint8_t* first = draw(9);
  EXPECT_EQ(os_headless_frame_count(), frames + 1);
  int w = 0, h = 0;
  const std::vector<uint8_t>& shown = os_headless_last_frame(&w, &h);
  ASSERT_EQ(w, W);
  ASSERT_EQ(h, H);
  EXPECT_EQ(shown, std::vector<uint8_t>(W * H, 9));
  const uint8_t* colours = os_headless_last_palette();
  EXPECT_EQ(colours[9 * 4], 9) << "red, green and blue in their order again";
  EXPECT_EQ(colours[9 * 4 + 1], 7);
  EXPECT_EQ(colours[9 * 4 + 2], 246);
  EXPECT_EQ(colours[3 * 4 + 2], 252) << "the system entries pass as they are";

  uint8_t* second = g_back_buffer->pixels;
  EXPECT_NE(second, first) << "the flip gave the back buffer the other page";
  EXPECT_EQ(g_screen_pixelmap->pixels, second);
  EXPECT_EQ(second[0], 9) << "which starts as the frame just shown";
  EXPECT_EQ(second[W * H - 1], 9);
  draw(10);
  EXPECT_EQ(os_headless_last_frame(&w, &h), std::vector<uint8_t>(W * H, 10));
  EXPECT_EQ(g_back_buffer->pixels, first) << "and back again";

  // A palette update goes to the screen at once, without the gamma rule.
  static Palette grey;
  for (PaletteEntry& e : grey.entries) e = PaletteEntry{50, 50, 50, 0};
  g_gamma = 2.0f;
  display_update_palette(&grey);
  g_gamma = 1.0f;
  draw(11);
  EXPECT_EQ(os_headless_last_palette()[11 * 4], 50);
  EXPECT_EQ(os_headless_last_palette()[200 * 4 + 1], 50);
}

// The display began the library with its device: a mission's scene takes it as it is and
// gives back, at the mission's end, only what the mission put in it, so the screen shows
// between missions and the next mission's scene begins on it again.
TEST_F(DeviceDisplay, TheScreenOutlastsAMissionsScene) {
  display_use_3d_device();
  ASSERT_TRUE(display_set_mode(&palette, W, H));
  PixelBuffer* screen = g_lib_screen;
  PixelBuffer* pixelmap = g_screen_pixelmap;
  for (int mission = 0; mission < 2; mission++) {
    SCOPED_TRACE(mission);
    scene_init();
    EXPECT_TRUE(g_r3d_dbuf_active);
    ASSERT_NE(g_scene_materials[0], nullptr);
    EXPECT_EQ(r3d_mtl_count(g_scene_materials[0]->name), 1) << "the last mission's materials went with it";
    EXPECT_EQ(r3d_map_count("mission_map"), 0) << "and its maps";
    PixelBuffer* map = r3d_pix_allocate(R3D_PIXEL_INDEX8, 8, 8, nullptr, 0);
    ASSERT_NE(map, nullptr);
    map->identifier = r3d_res_strdup(map, "mission_map");
    r3d_map_add(map);
    r3d_map_add(map);  // twice: freed once
    scene_destroy();
    scene_shutdown();
    EXPECT_EQ(r3d_screen_current(), screen);
    EXPECT_EQ(g_screen_pixelmap, pixelmap);
    uint32_t frames = os_headless_frame_count();
    draw(uint8_t(20 + mission));
    EXPECT_EQ(os_headless_frame_count(), frames + 1) << "the screen shows after the mission";
    int w = 0, h = 0;
    EXPECT_EQ(os_headless_last_frame(&w, &h), std::vector<uint8_t>(W * H, uint8_t(20 + mission)));
  }
}

TEST_F(DeviceDisplay, AScreenOfWiderPixelsIsRefused) {
  g_colour_depth = 16;
  display_use_3d_device();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(display_set_mode(&palette, W, H));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("16 bits"), std::string::npos);
  g_colour_depth = 8;
}

}  // namespace
