// The stroke font: characters made of line strokes on a small grid, drawn with clipped
// solid lines at the fixed size or at any size.
//
// A glyph is a NUL-terminated string of stroke bytes. Byte b:
//   bit 0      1 = move the pen without drawing, 0 = draw a line from the previous point
//   bits 1..3  column c (0..7)
//   bits 4..7  row r (0..15)
// The point of a byte lies at (2c, (5 - r) x 2) from the character origin: x 0..14 to the
// right, y +10 (row 0, below the pen) to -20 (row 15, above it); row 5 is the pen's row.
// A font is a table of STROKE_FONT_CODES glyph pointers indexed by character code (the
// sequence table of the font files); codes from STROKE_FONT_CODES up have no entry and
// are drawn as blanks, and a null entry is a glyph without strokes.
#pragma once

#include <cstdint>

#include "gfx/picture.h"

using StrokeGlyph = const uint8_t*;
constexpr int STROKE_FONT_CODES = 128;

constexpr uint8_t STROKE_MOVE = 1;  // bit 0 of a stroke byte: move without drawing
// The stroke byte of a point; move selects a pen move.
constexpr uint8_t stroke_byte(int column, int row, bool move) {
  return (uint8_t)(((row << 4) & 0xF0) | ((column << 1) & 0x0E) | (move ? STROKE_MOVE : 0));
}

// Fixed-size layout: pen advance per character and line step, in pixels.
constexpr int16_t STROKE_ADVANCE = 18;
constexpr int16_t STROKE_LINE_STEP = 24;

// Scaled layout. A text of size `size` uses glyphs of size s = size x G / N; a glyph of
// size s scales its grid offsets by s / G, advances the pen by s x A / D and steps lines
// by s x L / D. With these values the size is the capitals' height in pixels, and size 20
// gives the fixed-size layout.
constexpr float STROKE_GRID = 1.0f;        // G
constexpr float STROKE_NORMAL = 20.0f;     // N
constexpr float STROKE_LINE = 24.0f;       // L
constexpr float STROKE_ADVANCE_F = 18.0f;  // A
constexpr float STROKE_DIVISOR = 1.0f;     // D

extern const StrokeGlyph* g_stroke_font;  // the game's stroke font, bound at start-up (null until then)

// Draws one glyph with its origin at the pen (*x, *y); the pen does not move.
void stroke_draw_char(Picture* picture, StrokeGlyph glyph, const int16_t* x, const int16_t* y, const ClipRect* clip,
                      uint8_t colour);
// Draws a text, advancing the pen by STROKE_ADVANCE per character; a line feed moves it
// STROKE_LINE_STEP down and back to the starting x. The pen is written back.
void stroke_draw_text(Picture* picture, int16_t* x, int16_t* y, const char* text, const StrokeGlyph* font,
                      const ClipRect* clip, uint8_t colour);
// Draws one glyph scaled by size / STROKE_GRID at the float pen (*x, *y), which does not move.
void stroke_draw_char_scaled(Picture* picture, StrokeGlyph glyph, float size, const float* x, const float* y,
                             const ClipRect* clip, uint8_t colour);
// Draws a text at the given size (see the scaled layout); the pen is written back,
// truncated toward zero.
void stroke_draw_text_scaled(Picture* picture, float size, int16_t* x, int16_t* y, const char* text,
                             const StrokeGlyph* font, const ClipRect* clip, uint8_t colour);
