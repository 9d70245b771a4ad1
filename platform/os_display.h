// The frame presenter under the display back ends: shows an 8-bit frame through a
// 256-entry palette. The sdl back end scales it to the window with its aspect kept
// (integer steps where they fit, letterboxed); the headless back end keeps it in memory,
// counts it, logs it and writes captures.
#pragma once

#include <cstdint>

#include "platform/os_window.h"

// Palette entries are four bytes: red, green, blue, flags (the flags are ignored).
bool os_display_open(OsWindow window, int width, int height, bool fullscreen);
void os_display_present(const uint8_t* pixels, int pitch, int width, int height, const uint8_t* palette);
void os_display_close();
