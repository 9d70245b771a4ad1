// The scan-code table: one entry per SDL scan code holding the set-1 make code, the
// extended flag and the virtual-key code, built at compile time.
#include "platform/sdl/sdl_keys.h"

#include <SDL_scancode.h>

#include <array>
#include <cstdint>

// Entry layout: bits 0-7 set-1 code, bit 8 extended (E0 prefix), bits 16-23 virtual key.
static constexpr uint32_t KEY_EXT = 0x100;

// One row of the source list, before packing. The set-1 value may use only bits 0 to 8 and the
// virtual key only 8 bits: the packed entry puts the key at bit 16, and the lookups mask both
// codes to a byte.
struct KeyDef {
  SDL_Scancode sdl;
  uint32_t set1;  // code | KEY_EXT
  uint32_t vk;
};

// Row order is free, since each row is stored under its own scan code, but a scan code listed
// twice would silently keep the later row. Two scan codes may share a make code: keypad 7 and Home
// are both 0x47 and differ in the extended flag. Letters and digits use their ASCII capital or
// digit as the virtual key. Keypad digits give 0x60 to 0x69 whatever the Num Lock state, as no
// lock state enters the lookup.
static constexpr KeyDef k_key_defs[] = {
    // Main block, row by row.
    {SDL_SCANCODE_ESCAPE, 0x01, 0x1B},
    {SDL_SCANCODE_1, 0x02, '1'},
    {SDL_SCANCODE_2, 0x03, '2'},
    {SDL_SCANCODE_3, 0x04, '3'},
    {SDL_SCANCODE_4, 0x05, '4'},
    {SDL_SCANCODE_5, 0x06, '5'},
    {SDL_SCANCODE_6, 0x07, '6'},
    {SDL_SCANCODE_7, 0x08, '7'},
    {SDL_SCANCODE_8, 0x09, '8'},
    {SDL_SCANCODE_9, 0x0A, '9'},
    {SDL_SCANCODE_0, 0x0B, '0'},
    {SDL_SCANCODE_MINUS, 0x0C, 0xBD},
    {SDL_SCANCODE_EQUALS, 0x0D, 0xBB},
    {SDL_SCANCODE_BACKSPACE, 0x0E, 0x08},
    {SDL_SCANCODE_TAB, 0x0F, 0x09},
    {SDL_SCANCODE_Q, 0x10, 'Q'},
    {SDL_SCANCODE_W, 0x11, 'W'},
    {SDL_SCANCODE_E, 0x12, 'E'},
    {SDL_SCANCODE_R, 0x13, 'R'},
    {SDL_SCANCODE_T, 0x14, 'T'},
    {SDL_SCANCODE_Y, 0x15, 'Y'},
    {SDL_SCANCODE_U, 0x16, 'U'},
    {SDL_SCANCODE_I, 0x17, 'I'},
    {SDL_SCANCODE_O, 0x18, 'O'},
    {SDL_SCANCODE_P, 0x19, 'P'},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, 0xDB},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, 0xDD},
    {SDL_SCANCODE_RETURN, 0x1C, 0x0D},
    {SDL_SCANCODE_LCTRL, 0x1D, 0x11},
    {SDL_SCANCODE_A, 0x1E, 'A'},
    {SDL_SCANCODE_S, 0x1F, 'S'},
    {SDL_SCANCODE_D, 0x20, 'D'},
    {SDL_SCANCODE_F, 0x21, 'F'},
    {SDL_SCANCODE_G, 0x22, 'G'},
    {SDL_SCANCODE_H, 0x23, 'H'},
    {SDL_SCANCODE_J, 0x24, 'J'},
    {SDL_SCANCODE_K, 0x25, 'K'},
    {SDL_SCANCODE_L, 0x26, 'L'},
    {SDL_SCANCODE_SEMICOLON, 0x27, 0xBA},
    {SDL_SCANCODE_APOSTROPHE, 0x28, 0xDE},
    {SDL_SCANCODE_GRAVE, 0x29, 0xC0},
    {SDL_SCANCODE_LSHIFT, 0x2A, 0x10},
    {SDL_SCANCODE_BACKSLASH, 0x2B, 0xDC},
    {SDL_SCANCODE_NONUSHASH, 0x2B, 0xDC},  // the ISO key beside Enter sits where backslash is
    {SDL_SCANCODE_Z, 0x2C, 'Z'},
    {SDL_SCANCODE_X, 0x2D, 'X'},
    {SDL_SCANCODE_C, 0x2E, 'C'},
    {SDL_SCANCODE_V, 0x2F, 'V'},
    {SDL_SCANCODE_B, 0x30, 'B'},
    {SDL_SCANCODE_N, 0x31, 'N'},
    {SDL_SCANCODE_M, 0x32, 'M'},
    {SDL_SCANCODE_COMMA, 0x33, 0xBC},
    {SDL_SCANCODE_PERIOD, 0x34, 0xBE},
    {SDL_SCANCODE_SLASH, 0x35, 0xBF},
    {SDL_SCANCODE_RSHIFT, 0x36, 0x10},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, 0x6A},
    {SDL_SCANCODE_LALT, 0x38, 0x12},
    {SDL_SCANCODE_SPACE, 0x39, 0x20},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, 0x14},
    {SDL_SCANCODE_F1, 0x3B, 0x70},
    {SDL_SCANCODE_F2, 0x3C, 0x71},
    {SDL_SCANCODE_F3, 0x3D, 0x72},
    {SDL_SCANCODE_F4, 0x3E, 0x73},
    {SDL_SCANCODE_F5, 0x3F, 0x74},
    {SDL_SCANCODE_F6, 0x40, 0x75},
    {SDL_SCANCODE_F7, 0x41, 0x76},
    {SDL_SCANCODE_F8, 0x42, 0x77},
    {SDL_SCANCODE_F9, 0x43, 0x78},
    {SDL_SCANCODE_F10, 0x44, 0x79},
    // Num Lock carries the extended flag in key messages; Pause has the same code without it.
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45 | KEY_EXT, 0x90},
    {SDL_SCANCODE_PAUSE, 0x45, 0x13},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, 0x91},
    // Keypad.
    {SDL_SCANCODE_KP_7, 0x47, 0x67},
    {SDL_SCANCODE_KP_8, 0x48, 0x68},
    {SDL_SCANCODE_KP_9, 0x49, 0x69},
    {SDL_SCANCODE_KP_MINUS, 0x4A, 0x6D},
    {SDL_SCANCODE_KP_4, 0x4B, 0x64},
    {SDL_SCANCODE_KP_5, 0x4C, 0x65},
    {SDL_SCANCODE_KP_6, 0x4D, 0x66},
    {SDL_SCANCODE_KP_PLUS, 0x4E, 0x6B},
    {SDL_SCANCODE_KP_1, 0x4F, 0x61},
    {SDL_SCANCODE_KP_2, 0x50, 0x62},
    {SDL_SCANCODE_KP_3, 0x51, 0x63},
    {SDL_SCANCODE_KP_0, 0x52, 0x60},
    {SDL_SCANCODE_KP_PERIOD, 0x53, 0x6E},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, 0xE2},
    {SDL_SCANCODE_F11, 0x57, 0x7A},
    {SDL_SCANCODE_F12, 0x58, 0x7B},
    {SDL_SCANCODE_KP_EQUALS, 0x59, 0x92},
    // Extended keys (E0 prefix).
    {SDL_SCANCODE_KP_ENTER, 0x1C | KEY_EXT, 0x0D},
    {SDL_SCANCODE_RCTRL, 0x1D | KEY_EXT, 0x11},
    {SDL_SCANCODE_KP_DIVIDE, 0x35 | KEY_EXT, 0x6F},
    {SDL_SCANCODE_PRINTSCREEN, 0x37 | KEY_EXT, 0x2C},
    {SDL_SCANCODE_RALT, 0x38 | KEY_EXT, 0x12},
    {SDL_SCANCODE_HOME, 0x47 | KEY_EXT, 0x24},
    {SDL_SCANCODE_UP, 0x48 | KEY_EXT, 0x26},
    {SDL_SCANCODE_PAGEUP, 0x49 | KEY_EXT, 0x21},
    {SDL_SCANCODE_LEFT, 0x4B | KEY_EXT, 0x25},
    {SDL_SCANCODE_RIGHT, 0x4D | KEY_EXT, 0x27},
    {SDL_SCANCODE_END, 0x4F | KEY_EXT, 0x23},
    {SDL_SCANCODE_DOWN, 0x50 | KEY_EXT, 0x28},
    {SDL_SCANCODE_PAGEDOWN, 0x51 | KEY_EXT, 0x22},
    {SDL_SCANCODE_INSERT, 0x52 | KEY_EXT, 0x2D},
    {SDL_SCANCODE_DELETE, 0x53 | KEY_EXT, 0x2E},
    {SDL_SCANCODE_LGUI, 0x5B | KEY_EXT, 0x5B},
    {SDL_SCANCODE_RGUI, 0x5C | KEY_EXT, 0x5C},
    {SDL_SCANCODE_APPLICATION, 0x5D | KEY_EXT, 0x5D},
};

// Spreads the rows into an array indexed directly by scan code, so that a lookup costs one read
// instead of a search. The empty braces zero the array first; keys without a row depend on that to
// read as having no code.
static constexpr std::array<uint32_t, SDL_NUM_SCANCODES> make_key_table() {
  std::array<uint32_t, SDL_NUM_SCANCODES> t{};
  // Up has 0x148 (0x48 with the extended bit) and virtual key 0x26, which shifts to 0x260000, so
  // its entry is 0x260148. F1 gives 0x70003B.
  for (const KeyDef& d : k_key_defs) t[d.sdl] = d.set1 | (d.vk << 16);
  return t;
}

// Being a compile-time constant, the table needs no set-up call before the first lookup, and a row
// with a scan code outside the array would stop the build.
static constexpr std::array<uint32_t, SDL_NUM_SCANCODES> k_key_table = make_key_table();

// Guards the packing: moving the flag or the virtual-key shift without adjusting the other side
// fails here.
static_assert(k_key_table[SDL_SCANCODE_UP] == (0x148u | (0x26u << 16)), "Up is extended keypad 8");
static_assert(k_key_table[SDL_SCANCODE_UNKNOWN] == 0, "unknown keys have no code");

// The one bounds-checked way into the table, used by both public lookups. Out-of-range codes get
// the same 0 as keys without a row, so callers see a single "no code" result.
static uint32_t key_entry(int sdl_scancode) {
  // The sign is tested before the cast to size_t, which would turn a negative code into a huge
  // index.
  if (sdl_scancode < 0 || sdl_scancode >= (int)k_key_table.size()) return 0;
  return k_key_table[(size_t)sdl_scancode];
}

// The flag is needed to tell some keys apart: left and right Ctrl both return 0x1D, and only the
// right one is extended.
int os_sdl_scancode_to_set1(int sdl_scancode, bool* extended) {
  uint32_t e = key_entry(sdl_scancode);
  // Written for unknown keys too, as false, so the caller's variable never keeps a stale value.
  if (extended) *extended = (e & KEY_EXT) != 0;
  return (int)(e & 0xFF);
}

// Keys that share a virtual key cannot be told apart here: Enter and keypad Enter both give 0x0D,
// while their set-1 codes differ by the extended flag.
int os_sdl_scancode_to_vk(int sdl_scancode) { return (int)((key_entry(sdl_scancode) >> 16) & 0xFF); }
