// Presentation of the sdl back end: a frame whose pixels and palette did not change is
// not converted, uploaded or presented again (SDL's dummy video driver stands in for a display).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/os.h"
#include "platform/os_display.h"
#include "platform/os_window.h"
#include "platform/sdl/os_sdl.h"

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

TEST(SdlDisplay, AStillFrameIsUploadedOnce) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  os_register_sdl_backend(os_sdl_backend());
  if (!os_init(OS_BACKEND_SDL)) {
    unsetenv("SDL_VIDEODRIVER");
    GTEST_SKIP() << "SDL's dummy video driver is not there";
  }
  static OsWindowClass cls = {"SdlDisplayTest", 0, os_def_window_proc, 0, 0};
  ASSERT_TRUE(os_register_class(&cls));
  OsWindow w = os_create_window(0, "SdlDisplayTest", "test", OS_WS_VISIBLE, 0, 0, 64, 48);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(os_display_open(w, 64, 48, false));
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
  os_shutdown();
  unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
