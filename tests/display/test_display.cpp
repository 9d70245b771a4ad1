// The display operations on the exclusive full-screen back end, over the headless
// presenter: the lock and present protocol, page flipping, the system-memory surface,
// the gamma rule and the failure codes of locks and flips; the windowed back end and the
// palette fade.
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
#include "tests/app/headless_window.h"

namespace {

// Runs the display through its globals: a test picks a back end, sets a 64 by 48 mode, locks,
// writes through g_back_buffer->pixels and presents, then reads back the frame and palette that
// the headless presenter received. The pixel pointer is read after the lock, since a lock may hand
// out another buffer. Gamma, colour depth and the surface choice are plain globals that outlive a
// test, so the fixture sets them again before each one, and tests change them before the call that
// uses them. Failures are provoked by arming a fault with an error code and a count.
Palette g_test_palette;

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(test_open_headless_window());
    // Red equals the index and green runs against it, so a colour read back tells which entry it
    // came from: entry 100 is 100, 155, 64.
    for (int i = 0; i < 256; i++) g_test_palette.entries[i] = PaletteEntry{(uint8_t)i, (uint8_t)(255 - i), 64, 0};
    g_gamma = 1.0f;
    g_colour_depth = 8;
    g_use_sysmem_surface = 0;
    g_keep_display_mode = 0;
  }
  // The display closes while the platform layer is still up. Every fault kind is then reset with a
  // count of 0, so one left armed by a test that stopped early can't reach the next.
  void TearDown() override {
    display_close();
    for (int k = 0; k < OS_DD_FAULT_COUNT; k++) os_dd_inject_fault((OsDDFault)k, OS_DD_OK, 0);
    os_shutdown();
  }
  void open_mode() {
    ASSERT_TRUE(display_select_driver());
    ASSERT_TRUE(display_set_mode(&g_test_palette, 64, 48));
  }
  // Fills one whole frame and returns the address it was drawn at. The address is for comparing
  // with other frames' buffers, not for writing, as the lock has ended by then.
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
  // The palette is four bytes an entry with red first, so this is the red of entry 200, unchanged
  // at gamma 1.
  EXPECT_EQ(os_headless_last_palette()[4 * 200], 200);
  EXPECT_EQ(g_last_palette, &g_test_palette);
  EXPECT_EQ(draw(3), first) << "and back again: the frame before last";
}

TEST_F(DisplayTest, DrawingThroughTheWrappersReachesTheFrame) {
  open_mode();
  std::vector<uint8_t> expect(64 * 48, 3);
  // The expected picture is built by hand, without the drawing wrappers, so an error in them can't
  // hide in both sides of the comparison.
  for (int y = 10; y <= 20; y++)
    for (int x = 5; x <= 40; x++) expect[(size_t)(y * 64 + x)] = 200;
  for (int frame = 0; frame < 3; frame++) {  // every buffer of the flip chain
    ASSERT_EQ(display_lock(), OS_DD_OK);
    gfx_clear(g_back_buffer, 3);
    // After the colour the corners come as right, bottom, left, top, and both edges are included:
    // x 5 to 40 and y 10 to 20, 36 by 11 pixels.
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
  // The outermost entries of both system ranges; 10 and 245 below are their nearest neighbours
  // that gamma does change.
  for (int i : {0, 9, 246, 255}) {
    EXPECT_EQ(out[i].red, g_test_palette.entries[i].red) << i;
    EXPECT_EQ(out[i].green, g_test_palette.entries[i].green) << i;
  }
  for (int i : {10, 100, 245}) {
    // The exponent is 1 / gamma and the cast cuts the fraction off: entry 100 gives 159.7, stored
    // as 159.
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
  // The presenter's palette is read after a new frame has been shown, so that the update has
  // reached it.
  draw(50);
  EXPECT_EQ(os_headless_last_palette()[4 * 50], 1);
}

TEST_F(DisplayTest, BusyLocksAndLostOrSlowFlips) {
  open_mode();
  // One good lock comes first, so that there is a pointer for the busy lock to keep.
  ASSERT_EQ(display_lock(), OS_DD_OK);
  uint8_t* kept = g_back_buffer->pixels;
  display_present();
  os_dd_inject_fault(OS_DD_FAULT_LOCK, OS_DDERR_SURFACEBUSY, 1);
  EXPECT_EQ(display_lock(), OS_DDERR_SURFACEBUSY);
  EXPECT_EQ(g_back_buffer->pixels, kept) << "a busy lock keeps the old pointer";

  uint32_t frames = os_headless_frame_count();
  // Two refusals and then success must add exactly one frame: neither a dropped frame nor one
  // counted per attempt.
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
  EXPECT_STREQ(display_backend_name(), "window");
  g_display_hooks.device_ops = nullptr;
  display_use_3d_device();
  EXPECT_FALSE(display_set_mode(&g_test_palette, 64, 48)) << "a device back end that is not there cannot open";
  // The window handle is put back before the driver is selected again, as the rest of the test
  // needs a working window.
  OsWindow window = g_main_window;
  g_main_window = nullptr;
  display_use_gdi();
  EXPECT_FALSE(display_set_mode(&g_test_palette, 64, 48)) << "nor can the windowed one without its window";
  g_main_window = window;
  ASSERT_TRUE(display_select_driver());
  testing::internal::CaptureStderr();
  os_dd_inject_fault(OS_DD_FAULT_CREATE_SURFACE, OS_DDERR_OUTOFMEMORY, 1);
  EXPECT_FALSE(display_set_mode(&g_test_palette, 64, 48));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("primary"), std::string::npos);
  // The fault was armed for one call and is used up, so the same mode now opens.
  EXPECT_TRUE(display_set_mode(&g_test_palette, 64, 48)) << "and it can be tried again";
}

// The frame the headless presenter got last, and the colour of one entry in it.
const PaletteEntry& shown_colour(int entry) {
  // Relies on PaletteEntry having the presenter's layout of four bytes: red, green, blue, flags.
  return *reinterpret_cast<const PaletteEntry*>(os_headless_last_palette() + entry * 4);
}
void expect_colour(const PaletteEntry& e, int r, int g, int b, const char* what) {
  EXPECT_EQ(e.red, r) << what;
  EXPECT_EQ(e.green, g) << what;
  EXPECT_EQ(e.blue, b) << what;
  EXPECT_EQ(e.flags, 0) << what;
}

TEST_F(DisplayTest, TheWindowedBackEndShowsItsSectionThroughItsLogicalPalette) {
  display_use_gdi();
  EXPECT_STREQ(display_backend_name(), "window");
  g_gamma = 2.0f;
  ASSERT_TRUE(display_set_mode(&g_test_palette, 64, 48));
  EXPECT_FALSE(g_page_flip);
  EXPECT_NE(g_palette_handle, 0);
  EXPECT_EQ(g_last_palette, &g_test_palette);
  ASSERT_EQ(display_lock(), 0);
  uint8_t* pixels = g_back_buffer->pixels;
  // Rows start at 0, 64, 128, 192 and repeat, so the top row starts with 0 and the bottom one with
  // 192; a picture shown upside down would fail the comparison.
  for (int i = 0; i < 64 * 48; i++) pixels[i] = (uint8_t)(i % 256);
  uint32_t frames = os_headless_frame_count();
  display_present();
  ASSERT_EQ(os_headless_frame_count(), frames + 1);
  int w = 0, h = 0;
  const std::vector<uint8_t>& shown = os_headless_last_frame(&w, &h);
  ASSERT_EQ(w, 64);
  ASSERT_EQ(h, 48);
  EXPECT_EQ(memcmp(shown.data(), pixels, 64 * 48), 0) << "the first row at the top";
  expect_colour(shown_colour(5), 128, 0, 128, "0 to 9 are the system colours");
  expect_colour(shown_colour(250), 0, 255, 0, "and so are 246 to 255");
  // Entry 100 is 100, 155, 64 before gamma 2; the square root rule gives 159.7, 198.8 and 127.8,
  // cut to whole numbers.
  expect_colour(shown_colour(100), 159, 198, 127, "10 to 245 are the game's, with the gamma rule");

  // An update changes the game's entries at once (the window's palette message realises them).
  static Palette other;
  for (PaletteEntry& e : other.entries) e = PaletteEntry{10, 20, 30, 0};
  // Back to gamma 1, so that 10, 20, 30 arrive unchanged.
  g_gamma = 1.0f;
  display_update_palette(&other);
  EXPECT_EQ(g_last_palette, &other);
  display_lock();
  display_present();
  expect_colour(shown_colour(100), 10, 20, 30, "updated");
  expect_colour(shown_colour(5), 128, 0, 128, "the system colours stay");
  display_close();
  EXPECT_EQ(g_back_buffer_picture.pixels, nullptr) << "nothing draws into a closed section";
}

TEST_F(DisplayTest, TheFadeBlendsFromItsSourceTowardsTheTarget) {
  static Palette source, target;
  for (PaletteEntry& e : source.entries) e = PaletteEntry{200, 100, 0, 0};
  for (PaletteEntry& e : target.entries) e = PaletteEntry{0, 100, 200, 0};
  g_display_hooks.fade_source = [] { return (const Palette*)&source; };
  display_use_gdi();
  ASSERT_TRUE(display_set_mode(&target, 64, 48));
  struct Case {
    int32_t duration, ticks;
    uint8_t red, blue;
    const char* what;
  };
  // Ticks count down, so the source's share is ticks / duration: 150 of 200 gives red 200 * 150 /
  // 200 = 150 and blue 200 * 50 / 200 = 50. Green is 100 in both palettes and must not move.
  const Case cases[] = {
      {200, 200, 200, 0, "at the start, the source"},
      {200, 150, 150, 50, "a quarter of the way"},
      {200, 100, 100, 100, "half way"},
      {200, 50, 50, 150, "three quarters"},
      {200, 0, 0, 200, "at the end, the target"},
      {200, 300, 200, 0, "a countdown above the duration stays at the source"},
      {0, 30, 0, 200, "a fade of no duration is at its end at once"},
      {-5, 30, 0, 200, "and so is one of a negative duration"},
  };
  for (const Case& c : cases) {
    g_fade_duration = c.duration;
    g_fade_ticks = c.ticks;
    // Cleared so that each case fetches its source through the hook.
    g_fade_source = nullptr;
    pal_blend_frame(&target);
    EXPECT_EQ(g_last_palette, &target) << c.what;
    const OsGdiPaletteEntry& e = g_gdi_logpalette.entries[100];
    EXPECT_EQ(e.red, c.red) << c.what;
    EXPECT_EQ(e.green, 100) << c.what;
    EXPECT_EQ(e.blue, c.blue) << c.what;
  }
  // The step reaches the screen; the system colours are left alone.
  g_fade_duration = PAL_FADE_TICKS;
  g_fade_ticks = PAL_FADE_TICKS / 2;
  pal_blend_frame(&target);
  display_lock();
  display_present();
  expect_colour(shown_colour(100), 100, 100, 100, "half way, shown");
  expect_colour(shown_colour(1), 128, 0, 0, "a system colour");
  // While a fade runs, a palette update is one more step of it.
  g_fade_ticks = 150;
  display_update_palette(&target);
  EXPECT_EQ(g_gdi_logpalette.entries[100].red, 150);
  // A fade started afresh looks its source up again; without one it comes in from black.
  g_display_hooks.fade_source = nullptr;
  pal_fade_start(100);
  EXPECT_EQ(g_fade_ticks, 100);
  testing::internal::CaptureStderr();
  pal_blend_frame(&target);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(k_fade_source_symbol), std::string::npos);
  EXPECT_EQ(g_gdi_logpalette.entries[100].red, 0);
  // The target's red is 0 anyway, so green is the telling one: half a blend from black would give
  // 50, and 0 shows that the new fade stands at its very start.
  EXPECT_EQ(g_gdi_logpalette.entries[100].green, 0);
  // The fixture does not reset the fade, so it is ended here; a countdown left running would turn
  // later palette updates into fade steps.
  g_fade_ticks = 0;
  g_fade_duration = PAL_FADE_TICKS;
}

}  // namespace
