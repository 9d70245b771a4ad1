// The display operations on the exclusive full-screen back end, over the headless
// presenter: the lock and present protocol, page flipping, the system-memory surface,
// the gamma rule and the failure codes of locks and flips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "app/app.h"
#include "display/display.h"
#include "gfx/raster.h"
#include "platform/os.h"
#include "platform/os_ddraw.h"
#include "platform/os_headless.h"

namespace {

Palette g_test_palette;

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(os_init(OS_BACKEND_HEADLESS));
    g_app_services = AppServices{};
    ASSERT_TRUE(app_register_classes());
    g_main_window = app_create_window(OS_SW_SHOWNORMAL);
    ASSERT_NE(g_main_window, nullptr);
    for (int i = 0; i < 256; i++) g_test_palette.entries[i] = PaletteEntry{(uint8_t)i, (uint8_t)(255 - i), 64, 0};
    g_gamma = 1.0f;
    g_colour_depth = 8;
    g_use_sysmem_surface = 0;
    g_keep_display_mode = 0;
  }
  void TearDown() override {
    display_close();
    for (int k = 0; k < OS_DD_FAULT_COUNT; k++) os_dd_inject_fault((OsDDFault)k, OS_DD_OK, 0);
    os_shutdown();
  }
  void open_mode() {
    ASSERT_TRUE(display_select_driver());
    ASSERT_TRUE(display_set_mode(&g_test_palette, 64, 48));
  }
  uint8_t* draw(uint8_t colour) {
    EXPECT_EQ(display_lock(), OS_DD_OK);
    uint8_t* p = g_back_buffer->pixels;
    memset(p, colour, 64 * 48);
    display_present();
    return p;
  }
};

TEST_F(DisplayTest, LockDrawPresentWithPageFlipping) {
  open_mode();
  EXPECT_TRUE(g_page_flip);
  EXPECT_TRUE(g_display_ddraw);
  EXPECT_EQ(g_display_mode.frame, &g_back_buffer_picture);
  EXPECT_EQ(g_back_buffer_picture.width, 64);
  uint32_t before = os_headless_frame_count();
  uint8_t* first = draw(7);
  uint8_t* second = draw(9);
  EXPECT_NE(first, second) << "page flipping hands out the other buffer";
  EXPECT_EQ(os_headless_frame_count(), before + 2);
  int w, h;
  const auto& frame = os_headless_last_frame(&w, &h);
  ASSERT_EQ(w, 64);
  ASSERT_EQ(h, 48);
  EXPECT_EQ(frame[0], 9);
  EXPECT_EQ(frame[64 * 48 - 1], 9);
  EXPECT_EQ(os_headless_last_palette()[4 * 200], 200);
  EXPECT_EQ(g_last_palette, &g_test_palette);
  EXPECT_EQ(draw(3), first) << "and back again: the frame before last";
}

TEST_F(DisplayTest, DrawingThroughTheWrappersReachesTheFrame) {
  open_mode();
  std::vector<uint8_t> expect(64 * 48, 3);
  for (int y = 10; y <= 20; y++)
    for (int x = 5; x <= 40; x++) expect[(size_t)(y * 64 + x)] = 200;
  for (int frame = 0; frame < 3; frame++) {  // every buffer of the flip chain
    ASSERT_EQ(display_lock(), OS_DD_OK);
    gfx_clear(g_back_buffer, 3);
    gfx_fill_rect(g_back_buffer, 200, 40, 20, 5, 10);
    display_present();
    int w, h;
    const auto& shown = os_headless_last_frame(&w, &h);
    EXPECT_EQ(os_crc32(shown.data(), shown.size()), os_crc32(expect.data(), expect.size())) << frame;
  }
}

TEST_F(DisplayTest, SystemMemorySurfaceBlitsInsteadOfFlipping) {
  g_use_sysmem_surface = 255;
  open_mode();
  EXPECT_FALSE(g_page_flip);
  uint8_t* first = draw(5);
  EXPECT_EQ(draw(6), first);
  int w, h;
  EXPECT_EQ(os_headless_last_frame(&w, &h)[100], 6);
}

TEST_F(DisplayTest, GammaSparesTheSystemColours) {
  g_gamma = 2.0f;
  PaletteEntry out[256];
  dd_gamma_entries(&g_test_palette, g_gamma, out);
  for (int i : {0, 9, 246, 255}) {
    EXPECT_EQ(out[i].red, g_test_palette.entries[i].red) << i;
    EXPECT_EQ(out[i].green, g_test_palette.entries[i].green) << i;
  }
  for (int i : {10, 100, 245}) {
    EXPECT_EQ(out[i].red, (uint8_t)(std::pow(i / 255.0, 0.5) * 255.0)) << i;
  }
  g_gamma = 1.0f;
  dd_gamma_entries(&g_test_palette, g_gamma, out);
  for (int i = 0; i < 256; i++) ASSERT_EQ(out[i].red, g_test_palette.entries[i].red) << "identity at gamma 1";
}

TEST_F(DisplayTest, PaletteUpdates) {
  open_mode();
  Palette other = g_test_palette;
  other.entries[50].red = 1;
  display_update_palette(nullptr);
  EXPECT_EQ(g_last_palette, &g_test_palette) << "a null palette is ignored";
  g_colour_depth = 16;
  display_update_palette(&other);
  EXPECT_EQ(g_last_palette, &g_test_palette) << "only at depth 8";
  g_colour_depth = 8;
  display_update_palette(&other);
  draw(50);
  EXPECT_EQ(os_headless_last_palette()[4 * 50], 1);
}

TEST_F(DisplayTest, BusyLocksAndLostOrSlowFlips) {
  open_mode();
  ASSERT_EQ(display_lock(), OS_DD_OK);
  uint8_t* kept = g_back_buffer->pixels;
  display_present();
  os_dd_inject_fault(OS_DD_FAULT_LOCK, OS_DDERR_SURFACEBUSY, 1);
  EXPECT_EQ(display_lock(), OS_DDERR_SURFACEBUSY);
  EXPECT_EQ(g_back_buffer->pixels, kept) << "a busy lock keeps the old pointer";

  uint32_t frames = os_headless_frame_count();
  os_dd_inject_fault(OS_DD_FAULT_FLIP, OS_DDERR_WASSTILLDRAWING, 2);
  draw(1);
  EXPECT_EQ(os_headless_frame_count(), frames + 1) << "a flip still drawing is tried again";

  os_dd_inject_fault(OS_DD_FAULT_FLIP, OS_DDERR_SURFACELOST, 1);
  draw(2);
  EXPECT_EQ(os_headless_frame_count(), frames + 1) << "a lost surface drops the frame";
  draw(3);
  EXPECT_EQ(os_headless_frame_count(), frames + 2) << "and is restored for the next";

  os_dd_inject_fault(OS_DD_FAULT_FLIP_STATUS, OS_DDERR_WASSTILLDRAWING, 3);
  EXPECT_EQ(display_lock(), OS_DD_OK) << "the lock waits for the flip to finish";
  display_present();
}

TEST_F(DisplayTest, FailuresToOpen) {
  os_dd_inject_fault(OS_DD_FAULT_CREATE, OS_DDERR_NODIRECTDRAWHW, 1);
  EXPECT_FALSE(display_select_driver()) << "no device: the windowed table";
  EXPECT_FALSE(g_display_ddraw);
  EXPECT_FALSE(display_set_mode(&g_test_palette, 64, 48)) << "which cannot open here";
  ASSERT_TRUE(display_select_driver());
  testing::internal::CaptureStderr();
  os_dd_inject_fault(OS_DD_FAULT_CREATE_SURFACE, OS_DDERR_OUTOFMEMORY, 1);
  EXPECT_FALSE(display_set_mode(&g_test_palette, 64, 48));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("primary"), std::string::npos);
  EXPECT_TRUE(display_set_mode(&g_test_palette, 64, 48)) << "and it can be tried again";
}

}  // namespace
