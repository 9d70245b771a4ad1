// The pure conversions of the sdl back end and its joystick calls without a device.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/os_window.h"
#include "platform/sdl/os_sdl.h"

namespace {

TEST(SdlConvert, KeyLparam) {
  // Down, auto-repeat and up of Up (extended 0x48), and of A (0x1E).
  EXPECT_EQ(os_sdl_key_lparam(0x48, true, false, false), 0x01480001u);
  EXPECT_EQ(os_sdl_key_lparam(0x48, true, true, false), 0x41480001u);
  EXPECT_EQ(os_sdl_key_lparam(0x48, true, false, true), 0xC1480001u);
  EXPECT_EQ(os_sdl_key_lparam(0x1E, false, false, true), 0xC01E0001u);
  // The game reads the code back from bits 16-23 of the message's lParam.
  intptr_t l = (intptr_t)os_sdl_key_lparam(0x1E, false, false, true);
  EXPECT_EQ(((uintptr_t)l >> 16) & 0xFF, 0x1Eu);
}

TEST(SdlConvert, AxisRescale) {
  EXPECT_EQ(os_sdl_axis_to_joy(-32768), 0u);
  EXPECT_EQ(os_sdl_axis_to_joy(0), 32768u);
  EXPECT_EQ(os_sdl_axis_to_joy(32767), 65535u);
  EXPECT_EQ(os_sdl_axis_to_joy(-1), 32767u);
  EXPECT_EQ(os_sdl_axis_to_joy(-40000), 0u);  // out-of-range values are held to the scale
  EXPECT_EQ(os_sdl_axis_to_joy(40000), 65535u);
}

TEST(SdlConvert, HatToPov) {
  // SDL hat bits: up 1, right 2, down 4, left 8.
  const struct {
    unsigned hat;
    uint32_t pov;
  } cases[] = {
      {0, 65535},  {1, 0},     {3, 4500},  {2, 9000},  {6, 13500},  {4, 18000},
      {12, 22500}, {8, 27000}, {9, 31500}, {5, 65535}, {10, 65535}, {15, 65535},
  };
  for (const auto& c : cases) EXPECT_EQ(os_sdl_hat_to_pov(c.hat), c.pov) << c.hat;
}

TEST(SdlConvert, Utf8KeepsCodePointsBelow256) {
  uint8_t out[32];
  struct Case {
    const char* in;
    std::vector<uint8_t> want;
  };
  const Case cases[] = {
      {"abc", {'a', 'b', 'c'}},
      {"\xC3\xA9t\xC3\xA9", {0xE9, 't', 0xE9}},  // é
      {"\xC2\xA3", {0xA3}},                      // £
      {"\xE2\x82\xAC!", {'!'}},                  // € is above 255: dropped
      {"\xF0\x9F\x98\x80x", {'x'}},              // four-byte sequence dropped
      {"\xC0\x81y", {'y'}},                      // overlong form of a control: dropped
      {"\x80\xBFz", {'z'}},                      // stray continuation bytes
      {"\xC3\x61", {'a'}},                       // cut short: resumes at the byte that broke it
      {"\xE2\x82", {}},                          // cut short by the end of the text
      {"", {}},
  };
  for (const Case& c : cases) {
    size_t n = os_sdl_utf8_to_latin1(c.in, out, sizeof out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.want) << c.in;
  }
  EXPECT_EQ(os_sdl_utf8_to_latin1("abcdef", out, 3), 3u);  // never writes past size
  EXPECT_EQ(os_sdl_utf8_to_latin1(nullptr, out, sizeof out), 0u);
}

TEST(SdlConvert, MouseKeys) {
  EXPECT_EQ(os_sdl_mouse_keys(0, false, false), 0u);
  EXPECT_EQ(os_sdl_mouse_keys(1, false, false), OS_MK_LBUTTON);
  EXPECT_EQ(os_sdl_mouse_keys(2, false, false), OS_MK_MBUTTON);
  EXPECT_EQ(os_sdl_mouse_keys(4, false, false), OS_MK_RBUTTON);
  EXPECT_EQ(os_sdl_mouse_keys(7, true, true),
            OS_MK_LBUTTON | OS_MK_MBUTTON | OS_MK_RBUTTON | OS_MK_SHIFT | OS_MK_CONTROL);
  EXPECT_EQ(os_sdl_mouse_keys(8 | 16, false, false), 0u);  // side buttons have no flag
}

TEST(SdlConvert, IntegerScaleOnlyFromTwice) {
  EXPECT_FALSE(os_sdl_integer_scale_fits(640, 480, 640, 480));
  EXPECT_FALSE(os_sdl_integer_scale_fits(1920, 959, 640, 480));  // wide but not tall enough
  EXPECT_FALSE(os_sdl_integer_scale_fits(1279, 1080, 640, 480));
  EXPECT_TRUE(os_sdl_integer_scale_fits(1280, 960, 640, 480));
  EXPECT_TRUE(os_sdl_integer_scale_fits(1920, 1080, 640, 480));
  EXPECT_FALSE(os_sdl_integer_scale_fits(1920, 1080, 0, 0));
}

TEST(SdlConvert, FrameThroughPalette) {
  uint8_t palette[1024] = {};
  for (int i = 0; i < 256; i++) {
    palette[4 * i + 0] = (uint8_t)i;          // red
    palette[4 * i + 1] = (uint8_t)(255 - i);  // green
    palette[4 * i + 2] = (uint8_t)(i / 2);    // blue
    palette[4 * i + 3] = 0x55;                // flags: ignored
  }
  uint32_t lut[256];
  os_sdl_palette_to_argb(palette, lut);
  EXPECT_EQ(lut[0], 0xFF00FF00u);
  EXPECT_EQ(lut[255], 0xFFFF007Fu);
  EXPECT_EQ(lut[16], 0xFF10EF08u);

  // A 3x2 frame with a pitch wider than the frame, into rows wider than the frame.
  const uint8_t pixels[2 * 5] = {0, 16, 255, 9, 9, /**/ 255, 0, 16, 9, 9};
  std::vector<uint32_t> dst(2 * 4, 0xDEADBEEF);
  os_sdl_convert_frame(pixels, 5, 3, 2, lut, dst.data(), 4 * (int)sizeof(uint32_t));
  const uint32_t want[8] = {lut[0], lut[16], lut[255], 0xDEADBEEF, lut[255], lut[0], lut[16], 0xDEADBEEF};
  for (int i = 0; i < 8; i++) EXPECT_EQ(dst[i], want[i]) << i;
}

// The box the frame is drawn in on a window surface, as the renderer's logical size
// placed it: the same aspect, centred, in whole steps only from twice the frame.
TEST(SdlConvert, LetterboxKeepsTheAspect) {
  const struct {
    int out_w, out_h;
    OsSdlRect box;
  } cases[] = {
      {640, 480, {0, 0, 640, 480}},     {1024, 768, {0, 0, 1024, 768}},      // the same aspect
      {1280, 720, {160, 0, 960, 720}},  {1024, 1000, {0, 116, 1024, 768}},   // pillars, bars
      {1280, 960, {0, 0, 1280, 960}},   {1920, 1080, {320, 60, 1280, 960}},  // whole steps
      {1279, 1000, {0, 20, 1279, 959}}, {0, 480, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const OsSdlRect b = os_sdl_letterbox(c.out_w, c.out_h, 640, 480);
    EXPECT_EQ(b.x, c.box.x) << c.out_w << "x" << c.out_h;
    EXPECT_EQ(b.y, c.box.y) << c.out_w << "x" << c.out_h;
    EXPECT_EQ(b.w, c.box.w) << c.out_w << "x" << c.out_h;
    EXPECT_EQ(b.h, c.box.h) << c.out_w << "x" << c.out_h;
  }
  // A window position maps back into the frame; over a border it lies past its edge.
  const OsSdlRect box = os_sdl_letterbox(1280, 720, 640, 480);
  int x = 160 + 959, y = 719;
  os_sdl_window_to_frame(box, 640, 480, &x, &y);
  EXPECT_EQ(x, 639);
  EXPECT_EQ(y, 479);
  x = 1200, y = 0;
  os_sdl_window_to_frame(box, 640, 480, &x, &y);
  EXPECT_GE(x, 640);
  EXPECT_EQ(y, 0);
}

// Scaled into the box by the pixel under each output pixel's centre, through the palette;
// the rows outside the box are left alone.
TEST(SdlConvert, FrameScaledIntoTheBox) {
  uint32_t lut[256];
  for (int i = 0; i < 256; i++) lut[i] = 0xFF000000u | (uint32_t)i;
  const uint8_t pixels[2 * 3] = {1, 2, 7, /**/ 3, 4, 7};  // 2x2 frame, pitch 3
  // Doubled into a 6x5 surface at (1, 1): each frame pixel covers 2x2.
  std::vector<uint32_t> dst(6 * 5, 0);
  std::vector<int> columns;
  os_sdl_scale_columns(2, 4, &columns);
  os_sdl_scale_frame(pixels, 3, 2, 2, lut, columns.data(), dst.data(), 6 * 4, OsSdlRect{1, 1, 4, 4});
  const uint32_t k = 0xFF000000u;
  const uint32_t want[30] = {0, 0,     0,     0,     0,     0,  //
                             0, k | 1, k | 1, k | 2, k | 2, 0,  //
                             0, k | 1, k | 1, k | 2, k | 2, 0,  //
                             0, k | 3, k | 3, k | 4, k | 4, 0,  //
                             0, k | 3, k | 3, k | 4, k | 4, 0};
  for (int i = 0; i < 30; i++) EXPECT_EQ(dst[(size_t)i], want[i]) << i;
  // By 1.5 (2 to 3): the middle output pixel's centre falls on the frame pixels' edge and
  // takes the second, as the renderer's sampling does.
  std::vector<uint32_t> odd(3 * 3, 0);
  os_sdl_scale_columns(2, 3, &columns);
  os_sdl_scale_frame(pixels, 3, 2, 2, lut, columns.data(), odd.data(), 3 * 4, OsSdlRect{0, 0, 3, 3});
  const uint32_t want_odd[9] = {k | 1, k | 2, k | 2, k | 3, k | 4, k | 4, k | 3, k | 4, k | 4};
  for (int i = 0; i < 9; i++) EXPECT_EQ(odd[(size_t)i], want_odd[i]) << i;
}

// Without SDL started there is no joystick: the calls report it the classic way.
TEST(SdlJoystick, AbsentWithoutDevice) {
  const OsBackend* b = os_sdl_backend();
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->name, "sdl");
  EXPECT_EQ(b->joy_num_devs(), 0u);
  OsJoyInfo info = {};
  info.flags = OS_JOY_RETURNALL;
  EXPECT_EQ(b->joy_get_pos(0, &info), OS_JOYERR_UNPLUGGED);
  EXPECT_EQ(b->joy_get_pos(1, &info), OS_MMSYSERR_BADDEVICEID);
  OsJoyCaps caps = {};
  EXPECT_EQ(b->joy_get_caps(0, &caps), OS_MMSYSERR_BADDEVICEID);
  EXPECT_EQ(b->joy_get_caps(1, &caps), OS_MMSYSERR_BADDEVICEID);
}

}  // namespace
