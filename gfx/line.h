// Lines on 8-bit pictures: the solid line, the anti-aliased line through a 16-step ramp
// from black to the line's colour, and outcode clipping of both against a ClipRect.
//
// Only the operations named clipped clip; the others write every pixel of the line, so
// the caller keeps both end points inside the picture.
#pragma once

#include <cstdint>

#include "gfx/picture.h"

// Outcode bits of a point against an inclusive ClipRect; 0 means inside.
enum : uint8_t {
  GFX_OUT_LEFT = 1,    // x < left
  GFX_OUT_RIGHT = 2,   // x > right (only when not left)
  GFX_OUT_TOP = 4,     // y < top
  GFX_OUT_BOTTOM = 8,  // y > bottom (only when not top)
};

// The anti-aliasing ramp, kept between calls and rebuilt only when the colour map or one
// of the colour's three bytes changes, so that many lines of one colour cost one build.
struct LineAaRamp {
  const ColourMap64K* colour_map;  // key: the map the ramp was built from (null: never built)
  uint8_t red, green, blue;        // key: the colour
  uint8_t solid;                   // the colour's own entry, for the end point and straight lines
  uint8_t ramp[16];                // [0] the entry nearest black, [k] the colour at (k + 1) / 16, [15] full
  uint32_t builds;                 // number of builds so far (a diagnostic)
};
extern LineAaRamp g_line_aa_ramp;

// The pixels of a solid line, one at a time: begin, then `count` times read (x, y) and
// step. Lines that draw along another line's pixels (translucent lines) walk with this.
struct LineWalk {
  int32_t x, y;            // the current pixel
  int32_t step_x, step_y;  // +1 or -1 toward the end point
  int32_t major, minor;    // the larger and smaller of |dx| and |dy|
  int32_t error;
  int32_t count;  // pixels of the line: major + 1
  bool x_major;   // dx > dy; otherwise y-major (single points and exact diagonals too)
};
void gfx_line_walk_begin(LineWalk* walk, int16_t x0, int16_t y0, int16_t x1, int16_t y1);
inline void gfx_line_walk_step(LineWalk* walk) {
  walk->error += walk->minor;
  if (walk->x_major) {
    walk->x += walk->step_x;
    if (walk->error > 0) {
      walk->y += walk->step_y;
      walk->error -= walk->major;
    }
  } else {
    walk->y += walk->step_y;
    if (walk->error > 0) {
      walk->x += walk->step_x;
      walk->error -= walk->major;
    }
  }
}

// Solid line from (x0, y0) to (x1, y1), both ends included; no clipping.
void gfx_line(Picture* picture, int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t colour);
// The same, clipped to the rectangle.
void gfx_line_clipped(Picture* picture, int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t colour,
                      const ClipRect* clip);
// Anti-aliased line in a 0x00BBGGRR colour; the lower end point itself is not written.
// Straight and exactly diagonal lines are solid lines in the colour's own entry.
void gfx_line_aa(Picture* picture, int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint32_t rgb,
                 const ColourMap64K* colour_map);
// The same, clipped to the rectangle.
void gfx_line_aa_clipped(Picture* picture, int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint32_t rgb,
                         const ColourMap64K* colour_map, const ClipRect* clip);

// Writes the outcode of (x, y) against the rectangle to *code_out.
void gfx_outcode(int16_t x, int16_t y, uint8_t* code_out, const ClipRect* clip);
// Moves the end points onto the rectangle's border by outcode clipping; false (points
// left as far as they were moved) when the line lies outside.
bool gfx_clip_line(int16_t* x0, int16_t* y0, int16_t* x1, int16_t* y1, const ClipRect* clip);

// The rectangle's four edges (top, right, bottom, left), clipped to the rectangle and to
// the picture.
void draw_rect_outline(Picture* picture, const ClipRect* rect, uint8_t colour);
