// Bitmap fonts: one small 8-bit picture per character code, its hot spot on the baseline.
#pragma once

#include <cstdint>

#include "gfx/picture.h"

// A bitmap font. All 256 glyph pointers are valid: characters the font lacks share the
// picture of character 32 (space), which the recolouring and the font writers rely on.
struct Font {
  int16_t advance[256];  // horizontal advance of each character code, in pixels
  int16_t line_height;   // distance between baselines; 0: derived by the drawing code
  int16_t spare;
  Picture* glyphs[256];  // glyph picture of each character code
};
