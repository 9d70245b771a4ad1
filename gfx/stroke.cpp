// Stroke-font text.
#include "gfx/stroke.h"

#include "gfx/line.h"

// Draws text as clipped lines: each stroke byte gives a point, and unless its move bit is set a
// line joins that point to the previous one. Fixed-size text works in whole pixels through
// stroke_char_at, scaled text in floats through stroke_draw_char_scaled; both use the same byte
// decoding. The text functions copy the caller's pen, move the copy while drawing and store it
// back in 16 bits at the end.
const StrokeGlyph* g_stroke_font = nullptr;

// Pen positions far off the picture saturate at the 16-bit range instead of wrapping to
// the other side of it; NaN counts as 0.
static int16_t stroke_clamp16(int32_t v) { return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
static int16_t stroke_trunc16(float v) {
  // NaN and range are tested before the cast, since converting an out-of-range float to an integer
  // is undefined.
  if (v != v) return 0;
  if (v <= -32768.0f) return -32768;
  if (v >= 32767.0f) return 32767;
  return (int16_t)v;  // toward zero
}

// Byte 0x36 has column 3 and row 3: 6 to the right and (5 - 3) * 2 = 4 below the pen.
static int32_t stroke_dx(uint8_t b) { return 2 * ((b >> 1) & 7); }
static int32_t stroke_dy(uint8_t b) { return (5 - (b >> 4)) * 2; }

// The glyph of a code, or null for codes past the table.
static StrokeGlyph stroke_glyph(const StrokeGlyph* font, unsigned char code) {
  return code < STROKE_FONT_CODES ? font[code] : nullptr;
}

static void stroke_char_at(Picture* picture, StrokeGlyph glyph, int32_t x, int32_t y, const ClipRect* clip,
                           uint8_t colour) {
  if (!glyph) return;
  int16_t cx = stroke_clamp16(x), cy = stroke_clamp16(y);
  // A zero byte ends the glyph, so a drawn stroke to column 0, row 0 cannot be encoded; a move
  // there is byte 1.
  for (const uint8_t* p = glyph; *p; p++) {
    const int16_t nx = stroke_clamp16(x + stroke_dx(*p)), ny = stroke_clamp16(y + stroke_dy(*p));
    if (!(*p & STROKE_MOVE)) gfx_line_clipped(picture, nx, ny, cx, cy, colour, clip);
    cx = nx;
    cy = ny;
  }
}

void stroke_draw_char(Picture* picture, StrokeGlyph glyph, const int16_t* x, const int16_t* y, const ClipRect* clip,
                      uint8_t colour) {
  stroke_char_at(picture, glyph, *x, *y, clip, colour);
}

void stroke_draw_text(Picture* picture, int16_t* x, int16_t* y, const char* text, const StrokeGlyph* font,
                      const ClipRect* clip, uint8_t colour) {
  const int32_t start_x = *x;
  int32_t pen_x = *x, pen_y = *y;
  for (const char* p = text; *p; p++) {
    const unsigned char code = (unsigned char)*p;
    if (code == '\n') {
      pen_y += STROKE_LINE_STEP;
      pen_x = start_x;
      continue;
    }
    stroke_char_at(picture, stroke_glyph(font, code), pen_x, pen_y, clip, colour);
    pen_x += STROKE_ADVANCE;
  }
  *x = stroke_clamp16(pen_x);
  *y = stroke_clamp16(pen_y);
}

void stroke_draw_char_scaled(Picture* picture, StrokeGlyph glyph, float size, const float* x, const float* y,
                             const ClipRect* clip, uint8_t colour) {
  if (!glyph) return;
  const float scale = size / STROKE_GRID;
  // Points stay in floats and are truncated only for the line call, so joined strokes meet at the
  // same pixel.
  float cx = *x, cy = *y;
  for (const uint8_t* p = glyph; *p; p++) {
    const float nx = *x + (float)stroke_dx(*p) * scale, ny = *y + (float)stroke_dy(*p) * scale;
    if (!(*p & STROKE_MOVE))
      gfx_line_clipped(picture, stroke_trunc16(nx), stroke_trunc16(ny), stroke_trunc16(cx), stroke_trunc16(cy), colour,
                       clip);
    cx = nx;
    cy = ny;
  }
}

void stroke_draw_text_scaled(Picture* picture, float size, int16_t* x, int16_t* y, const char* text,
                             const StrokeGlyph* font, const ClipRect* clip, uint8_t colour) {
  // Size 10 gives s = 10 * 1 / 20 = 0.5: the pen advances 9 and lines step 12.
  const float s = size * STROKE_GRID / STROKE_NORMAL;
  const float start_x = *x;
  float pen_x = *x, pen_y = *y;
  for (const char* p = text; *p; p++) {
    const unsigned char code = (unsigned char)*p;
    if (code == '\n') {
      pen_x = start_x;
      pen_y += s * STROKE_LINE / STROKE_DIVISOR;
      continue;
    }
    stroke_draw_char_scaled(picture, stroke_glyph(font, code), s, &pen_x, &pen_y, clip, colour);
    pen_x += s * STROKE_ADVANCE_F / STROKE_DIVISOR;
  }
  *x = stroke_trunc16(pen_x);
  *y = stroke_trunc16(pen_y);
}
