// Presentation of the sdl back end: a frame whose pixels and palette did not change is
// not converted, uploaded or presented again; the window-surface path shows each new
// palette and frame size (SDL's dummy video driver stands in for a display).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/os.h"
#include "platform/os_display.h"
#include "platform/os_window.h"
#include "platform/sdl/os_sdl.h"
#include "platform/sdl/sdl_internal.h"

namespace {

TEST(SdlFrameCache, TellsAChangedFrameFromTheOneOnScreen) {
  // 4 x 2 frames in rows of 6 bytes: the 2 bytes past each row are not part of the frame.
  std::vector<uint8_t> frame = {1, 2, 3, 4, 90, 91, 5, 6, 7, 8, 92, 93};
  std::vector<uint8_t> palette(1024, 7);
  OsSdlFrameCache cache{};
  EXPECT_TRUE(os_sdl_frame_changed(&cache, frame.data(), 6, 4, 2, palette.data())) << "nothing on screen yet";
  struct Case {
    const char* what;
    void (*change)(std::vector<uint8_t>* frame, std::vector<uint8_t>* palette);
    int width, height;
    bool changed;
  } cases[] = {
      {"the same frame", [](std::vector<uint8_t>*, std::vector<uint8_t>*) {}, 4, 2, false},
      {"only the bytes past the rows", [](std::vector<uint8_t>* f, std::vector<uint8_t>*) { (*f)[11] = 0; }, 4, 2,
       false},
      {"the last pixel", [](std::vector<uint8_t>* f, std::vector<uint8_t>*) { (*f)[9] = 0; }, 4, 2, true},
      {"a palette entry's flags", [](std::vector<uint8_t>*, std::vector<uint8_t>* p) { (*p)[1023] = 0; }, 4, 2, true},
      {"a narrower frame of the same bytes", [](std::vector<uint8_t>*, std::vector<uint8_t>*) {}, 3, 2, true},
      {"back to the wider one", [](std::vector<uint8_t>*, std::vector<uint8_t>*) {}, 4, 2, true},
      {"one row", [](std::vector<uint8_t>*, std::vector<uint8_t>*) {}, 4, 1, true},
  };
  for (const Case& c : cases) {
    c.change(&frame, &palette);
    EXPECT_EQ(os_sdl_frame_changed(&cache, frame.data(), 6, c.width, c.height, palette.data()), c.changed) << c.what;
  }
  cache.valid = false;
  EXPECT_TRUE(os_sdl_frame_changed(&cache, frame.data(), 6, 4, 1, palette.data())) << "a forgotten frame is shown";
}

// The back end on SDL's dummy video driver, with a 64 x 48 window whose display is open.
class SdlDisplay : public ::testing::Test {
 protected:
  OsWindow w = nullptr;
  // False when the driver is not there. With surface the display takes the window-surface
  // path.
  static bool start(bool surface) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (surface) setenv("STARWAKE_PRESENT", "surface", 1);
    os_register_sdl_backend(os_sdl_backend());
    return os_init(OS_BACKEND_SDL);
  }
  void open_window() {
    static OsWindowClass cls = {"SdlDisplayTest", 0, os_def_window_proc, 0, 0};
    ASSERT_TRUE(os_register_class(&cls));
    w = os_create_window(0, "SdlDisplayTest", "test", OS_WS_VISIBLE, 0, 0, 64, 48);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(os_display_open(w, 64, 48, false));
  }
  void TearDown() override {
    os_shutdown();
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("STARWAKE_PRESENT");
  }
};

TEST_F(SdlDisplay, AStillFrameIsUploadedOnce) {
  if (!start(false)) GTEST_SKIP() << "SDL's dummy video driver is not there";
  ASSERT_NO_FATAL_FAILURE(open_window());
  std::vector<uint8_t> pixels(64 * 48, 3), palette(1024, 0);
  uint32_t before = os_sdl_frames_uploaded();
  for (int i = 0; i < 3; i++) os_display_present(pixels.data(), 64, 64, 48, palette.data());
  EXPECT_EQ(os_sdl_frames_uploaded() - before, 1u) << "the same frame three times";
  pixels[64 * 48 - 1] = 4;
  os_display_present(pixels.data(), 64, 64, 48, palette.data());
  palette[4] = 255;
  os_display_present(pixels.data(), 64, 64, 48, palette.data());
  EXPECT_EQ(os_sdl_frames_uploaded() - before, 3u) << "a pixel, then a colour changed";
  os_display_close();
  ASSERT_TRUE(os_display_open(w, 64, 48, false));
  os_display_present(pixels.data(), 64, 64, 48, palette.data());
  EXPECT_EQ(os_sdl_frames_uploaded() - before, 4u) << "a display opened again shows its first frame";
}

// The path without a renderer converts the palette into the surface's format and keeps
// the frame column of each window column: a new palette and a new frame size show at once.
TEST_F(SdlDisplay, TheWindowSurfaceShowsANewPaletteAndANewFrameSize) {
  if (!start(true)) GTEST_SKIP() << "SDL's dummy video driver is not there";
  ASSERT_NO_FATAL_FAILURE(open_window());
  // The window's colour at (x, y) as 0xRRGGBB.
  auto at = [this](int x, int y) {
    SDL_Surface* s = SDL_GetWindowSurface(sdl_window_of(w));
    EXPECT_NE(s, nullptr);
    if (!s || s->format->BytesPerPixel != 4) return 0xFFFFFFFFu;
    uint32_t v;
    memcpy(&v, (const uint8_t*)s->pixels + (size_t)y * (size_t)s->pitch + 4 * (size_t)x, sizeof v);
    uint8_t r, g, b;
    SDL_GetRGB(v, s->format, &r, &g, &b);
    return (uint32_t)r << 16 | (uint32_t)g << 8 | b;
  };
  // Each frame column in the colour of its number, whose palette entry is red by it.
  auto frame = [](int width, int height) {
    std::vector<uint8_t> f((size_t)(width * height));
    for (size_t i = 0; i < f.size(); i++) f[i] = (uint8_t)(i % (size_t)width);
    return f;
  };
  std::vector<uint8_t> palette(1024, 0);
  for (int i = 0; i < 256; i++) palette[4 * i] = (uint8_t)i;
  std::vector<uint8_t> big = frame(64, 48), small = frame(32, 24);
  os_display_present(big.data(), 64, 64, 48, palette.data());
  EXPECT_EQ(at(10, 5), 0x0A0000u);
  palette[4 * 10 + 1] = 200;
  os_display_present(big.data(), 64, 64, 48, palette.data());
  EXPECT_EQ(at(10, 5), 0x0AC800u) << "the same pixels in a new palette";
  // Half the size, doubled into the same window: window column 10 shows frame column 5.
  os_display_present(small.data(), 32, 32, 24, palette.data());
  EXPECT_EQ(at(10, 5), 0x050000u) << "a smaller frame";
  EXPECT_EQ(at(21, 40), 0x0AC800u);
  os_display_present(big.data(), 64, 64, 48, palette.data());
  EXPECT_EQ(at(21, 40), 0x150000u) << "the first size again";
}

}  // namespace
