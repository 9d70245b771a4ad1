// Bitmap fonts: one small 8-bit picture per character code, its hot spot on the baseline.
#pragma once

#include <cstdint>

#include "gfx/picture.h"

constexpr int FONT_CODES = 256;  // character codes of a font (8-bit texts index it directly)
constexpr int FONT_BLANK = 32;   // the space, whose picture the missing characters share

// A bitmap font. All 256 glyph pointers are valid: characters the font lacks share the
// picture of character 32 (space), which the recolouring and the font writers rely on.
//
// A glyph's hot spot is its origin on the baseline: hot_y is the number of rows from the
// top down to the baseline row, hot_x the column on the pen position. Colour fonts keep
// values 0..16 as background; mono fonts use exactly 16 as background.
constexpr uint8_t FONT_BACKGROUND_MAX = 16;
struct Font {
  int16_t advance[FONT_CODES];  // horizontal advance of each character code, in pixels
  int16_t line_height;          // distance between baselines; 0: derived by the drawing code
  int16_t spare;
  Picture* glyphs[FONT_CODES];  // glyph picture of each character code
};

// Rows a glyph reaches below its baseline row (height - hot_y - 1), 0 when none.
inline int32_t font_glyph_descent(const Picture* glyph) {
  int32_t d = (int32_t)glyph->height - glyph->hot_y - 1;
  return d > 0 ? d : 0;
}
