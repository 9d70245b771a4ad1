// Key codes of the sdl back end: SDL's scan codes (USB usage numbers) turned into the
// PC set-1 make codes that the game's key table and key data use, and into the classic
// virtual-key codes of a key message's wParam.
#pragma once

// The set-1 make code of an SDL scan code (the byte of lParam bits 16 to 23), without
// the E0 prefix; *extended (may be null) says whether the key sends one. 0 for keys
// without a code. Arrows and the keys of the navigation block give the codes of the
// keypad keys they share a position with (Up 0x48 like keypad 8), flagged extended.
int os_sdl_scancode_to_set1(int sdl_scancode, bool* extended);

// The virtual-key code of an SDL scan code by key position (letters 'A'..'Z', digits
// '0'..'9', F1 0x70 and so on; both shifts give 0x10, both Ctrls 0x11, both Alts 0x12),
// 0 for keys without one.
int os_sdl_scancode_to_vk(int sdl_scancode);
