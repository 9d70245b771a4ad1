// The scan-code map of the sdl back end: SDL scan codes to the set-1 codes of the key data.
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include "platform/sdl/sdl_keys.h"

namespace {

// One row of the map's expected output. The flag is part of the answer, because keys share set-1
// codes: 0x47 without it is keypad 7 and 0x47 with it is Home.
struct KeyCase {
  SDL_Scancode sdl;
  int set1;
  bool extended;
  int vk;
};

// Each row is checked against both maps, the set-1 code with its flag and the virtual key. Left
// and right Shift share key 0x10 but have codes of their own, while left and right Ctrl share both
// 0x11 and code 0x1D and differ in the flag.
TEST(SdlKeys, MapsToSet1Codes) {
  const KeyCase cases[] = {
      // Letters and digits follow the rows of the main block.
      {SDL_SCANCODE_Q, 0x10, false, 'Q'},
      {SDL_SCANCODE_P, 0x19, false, 'P'},
      {SDL_SCANCODE_A, 0x1E, false, 'A'},
      {SDL_SCANCODE_L, 0x26, false, 'L'},
      {SDL_SCANCODE_Z, 0x2C, false, 'Z'},
      {SDL_SCANCODE_M, 0x32, false, 'M'},
      {SDL_SCANCODE_1, 0x02, false, '1'},
      {SDL_SCANCODE_9, 0x0A, false, '9'},
      {SDL_SCANCODE_0, 0x0B, false, '0'},
      // Punctuation.
      {SDL_SCANCODE_MINUS, 0x0C, false, 0xBD},
      {SDL_SCANCODE_EQUALS, 0x0D, false, 0xBB},
      {SDL_SCANCODE_SEMICOLON, 0x27, false, 0xBA},
      {SDL_SCANCODE_GRAVE, 0x29, false, 0xC0},
      {SDL_SCANCODE_BACKSLASH, 0x2B, false, 0xDC},
      {SDL_SCANCODE_SLASH, 0x35, false, 0xBF},
      // Control keys.
      {SDL_SCANCODE_ESCAPE, 0x01, false, 0x1B},
      {SDL_SCANCODE_RETURN, 0x1C, false, 0x0D},
      {SDL_SCANCODE_SPACE, 0x39, false, 0x20},
      {SDL_SCANCODE_TAB, 0x0F, false, 0x09},
      {SDL_SCANCODE_BACKSPACE, 0x0E, false, 0x08},
      {SDL_SCANCODE_LSHIFT, 0x2A, false, 0x10},
      {SDL_SCANCODE_RSHIFT, 0x36, false, 0x10},
      {SDL_SCANCODE_LCTRL, 0x1D, false, 0x11},
      {SDL_SCANCODE_LALT, 0x38, false, 0x12},
      {SDL_SCANCODE_CAPSLOCK, 0x3A, false, 0x14},
      {SDL_SCANCODE_F1, 0x3B, false, 0x70},
      {SDL_SCANCODE_F10, 0x44, false, 0x79},
      {SDL_SCANCODE_F11, 0x57, false, 0x7A},
      {SDL_SCANCODE_F12, 0x58, false, 0x7B},
      {SDL_SCANCODE_PAUSE, 0x45, false, 0x13},
      {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, true, 0x90},
      {SDL_SCANCODE_SCROLLLOCK, 0x46, false, 0x91},
      // Keypad.
      {SDL_SCANCODE_KP_7, 0x47, false, 0x67},
      {SDL_SCANCODE_KP_8, 0x48, false, 0x68},
      {SDL_SCANCODE_KP_4, 0x4B, false, 0x64},
      {SDL_SCANCODE_KP_6, 0x4D, false, 0x66},
      {SDL_SCANCODE_KP_2, 0x50, false, 0x62},
      {SDL_SCANCODE_KP_0, 0x52, false, 0x60},
      {SDL_SCANCODE_KP_PERIOD, 0x53, false, 0x6E},
      {SDL_SCANCODE_KP_MULTIPLY, 0x37, false, 0x6A},
      // Extended keys share the codes of the keys they were added beside.
      {SDL_SCANCODE_UP, 0x48, true, 0x26},
      {SDL_SCANCODE_LEFT, 0x4B, true, 0x25},
      {SDL_SCANCODE_RIGHT, 0x4D, true, 0x27},
      {SDL_SCANCODE_DOWN, 0x50, true, 0x28},
      {SDL_SCANCODE_INSERT, 0x52, true, 0x2D},
      {SDL_SCANCODE_DELETE, 0x53, true, 0x2E},
      {SDL_SCANCODE_HOME, 0x47, true, 0x24},
      {SDL_SCANCODE_END, 0x4F, true, 0x23},
      {SDL_SCANCODE_PAGEUP, 0x49, true, 0x21},
      {SDL_SCANCODE_PAGEDOWN, 0x51, true, 0x22},
      {SDL_SCANCODE_KP_ENTER, 0x1C, true, 0x0D},
      {SDL_SCANCODE_RCTRL, 0x1D, true, 0x11},
      {SDL_SCANCODE_RALT, 0x38, true, 0x12},
      {SDL_SCANCODE_KP_DIVIDE, 0x35, true, 0x6F},
      {SDL_SCANCODE_PRINTSCREEN, 0x37, true, 0x2C},
  };
  for (const KeyCase& c : cases) {
    // The flag starts as the opposite of the expected value, so a map that returned the right code
    // without writing the flag would fail on plain keys as well as extended ones.
    bool ext = !c.extended;
    EXPECT_EQ(os_sdl_scancode_to_set1(c.sdl, &ext), c.set1) << "scan code " << (int)c.sdl;
    EXPECT_EQ(ext, c.extended) << "scan code " << (int)c.sdl;
    EXPECT_EQ(os_sdl_scancode_to_vk(c.sdl), c.vk) << "scan code " << (int)c.sdl;
  }
}

// The list mixes valid scan codes that have no set-1 code with values at and past both ends of the
// range: SDL_NUM_SCANCODES is one beyond the last, and -1 and 100000 would index outside a table
// of that size.
TEST(SdlKeys, UnmappedAndOutOfRangeGiveZero) {
  const int unmapped[] = {SDL_SCANCODE_UNKNOWN,
                          SDL_SCANCODE_MUTE,
                          SDL_SCANCODE_AUDIONEXT,
                          SDL_SCANCODE_F20,
                          SDL_NUM_SCANCODES - 1,
                          SDL_NUM_SCANCODES,
                          -1,
                          100000};
  for (int sc : unmapped) {
    // Starting from true shows that a failed lookup clears the flag and does not keep what the
    // caller had in it.
    bool ext = true;
    EXPECT_EQ(os_sdl_scancode_to_set1(sc, &ext), 0) << sc;
    EXPECT_FALSE(ext) << sc;
    EXPECT_EQ(os_sdl_scancode_to_vk(sc), 0) << sc;
  }
  EXPECT_EQ(os_sdl_scancode_to_set1(SDL_SCANCODE_A, nullptr), 0x1E);  // the flag is optional
}

// No two keys share a code and flag, except the ISO key beside Enter (where backslash sits)
// and Pause / Num Lock, which differ in the flag only.
TEST(SdlKeys, CodesAreUnique) {
  // One entry for each code below 0x100 with the flag off, then one for each with it on; -1 marks
  // an entry no key has claimed.
  int owner[512];
  for (int& o : owner) o = -1;
  for (int sc = 0; sc < SDL_NUM_SCANCODES; sc++) {
    bool ext = false;
    int code = os_sdl_scancode_to_set1(sc, &ext);
    // Zero means unmapped and is shared by many scan codes, so without this skip they would be
    // reported as clashing with each other.
    if (code == 0 || sc == SDL_SCANCODE_NONUSHASH) continue;
    // The flag becomes bit 8: Pause (0x45, plain) lands on 0x45 and Num Lock (0x45, extended) on
    // 0x145, so the two do not collide.
    int key = code | (ext ? 0x100 : 0);
    EXPECT_EQ(owner[key], -1) << "scan codes " << owner[key] << " and " << sc << " both give " << key;
    owner[key] = sc;
  }
}

}  // namespace
