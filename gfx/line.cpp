// Solid and anti-aliased lines and their outcode clipping.
#include "gfx/line.h"

#include <cstdlib>

// Plots lines into an 8-bit picture with integer arithmetic, either in one colour or spread over
// two neighbouring pixels per step through a ramp of darker shades. The clipped variants let
// gfx_clip_line move the end points onto the rectangle first and then pass them to the plain
// routines, which do no bounds checks. Anti-aliased calls share g_line_aa_ramp, which holds one
// colour at a time and is refilled before drawing when its key differs.
LineAaRamp g_line_aa_ramp;

// The error starts at 0 and gfx_line_walk_step moves the minor axis as soon as it is positive, so
// a sloping line leaves its first row at once. From (0,0) to (4,2), major is 4 and minor 2, and
// the walk visits (0,0), (1,1), (2,1), (3,2), (4,2).
void gfx_line_walk_begin(LineWalk* walk, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  int32_t dx = std::abs((int32_t)x1 - x0);
  int32_t dy = std::abs((int32_t)y1 - y0);
  walk->x = x0;
  walk->y = y0;
  walk->step_x = x1 >= x0 ? 1 : -1;
  walk->step_y = y1 >= y0 ? 1 : -1;
  walk->x_major = dx > dy;
  walk->major = walk->x_major ? dx : dy;
  walk->minor = walk->x_major ? dy : dx;
  walk->error = 0;
  walk->count = walk->major + 1;
}

void gfx_line(Picture* picture, int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t colour) {
  LineWalk walk;
  gfx_line_walk_begin(&walk, x0, y0, x1, y1);
  uint8_t* pixels = picture->pixels;
  const int32_t stride = picture->width;
  for (int32_t n = walk.count; n > 0; n--) {
    pixels[walk.y * stride + walk.x] = colour;
    gfx_line_walk_step(&walk);
  }
}

void gfx_outcode(int16_t x, int16_t y, uint8_t* code_out, const ClipRect* clip) {
  uint8_t code = 0;
  if (x < clip->left)
    code = GFX_OUT_LEFT;
  else if (x > clip->right)
    code = GFX_OUT_RIGHT;
  if (y < clip->top)
    code |= GFX_OUT_TOP;
  else if (y > clip->bottom)
    code |= GFX_OUT_BOTTOM;
  *code_out = code;
}

// a0 + (a1 - a0) * (border - b0) / (b1 - b0), truncated toward zero. The product is
// formed in 64 bits: it equals the 32-bit one wherever that does not overflow. The
// result lies between a0 and a1, so it fits 16 bits.
static int16_t clip_interpolate(int32_t a0, int32_t a1, int32_t b0, int32_t b1, int32_t border) {
  // With a 0 to 10, b 0 to 4 and border 3, the offset is 30 / 4 = 7. With a running 10 to 0 it is
  // -7, giving 3, so rounding leans toward a0.
  int64_t offset = (int64_t)(a1 - a0) * (border - b0) / (b1 - b0);
  return (int16_t)(a0 + offset);
}

bool gfx_clip_line(int16_t* x0, int16_t* y0, int16_t* x1, int16_t* y1, const ClipRect* clip) {
  uint8_t code0, code1;
  gfx_outcode(*x0, *y0, &code0, clip);
  gfx_outcode(*x1, *y1, &code1, clip);
  while (code0 | code1) {
    // A shared bit means both ends lie beyond the same border. The test belongs inside the loop:
    // in a 0..9 square, (-5,5) to (5,15) starts with codes 1 and 8, the first end moves to (0,10)
    // with code 8, and now the line is rejected.
    if (code0 & code1) return false;
    const bool first = code0 != 0;
    const uint8_t code = first ? code0 : code1;
    int16_t x, y;
    // Each branch divides by a difference that the outcodes prove non-zero: the moving
    // point lies beyond the border and the other one does not.
    if (code & GFX_OUT_BOTTOM) {
      y = clip->bottom;
      x = clip_interpolate(*x0, *x1, *y0, *y1, y);
    } else if (code & GFX_OUT_TOP) {
      y = clip->top;
      x = clip_interpolate(*x0, *x1, *y0, *y1, y);
    } else if (code & GFX_OUT_RIGHT) {
      x = clip->right;
      y = clip_interpolate(*y0, *y1, *x0, *x1, x);
    } else {
      x = clip->left;
      y = clip_interpolate(*y0, *y1, *x0, *x1, x);
    }
    if (first) {
      *x0 = x;
      *y0 = y;
      gfx_outcode(x, y, &code0, clip);
    } else {
      *x1 = x;
      *y1 = y;
      gfx_outcode(x, y, &code1, clip);
    }
  }
  return true;
}

void gfx_line_clipped(Picture* picture, int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t colour,
                      const ClipRect* clip) {
  if (gfx_clip_line(&x0, &y0, &x1, &y1, clip)) gfx_line(picture, x0, y0, x1, y1, colour);
}

static void aa_ramp_update(uint32_t rgb, const ColourMap64K* colour_map) {
  const uint8_t r = (uint8_t)rgb, g = (uint8_t)(rgb >> 8), b = (uint8_t)(rgb >> 16);
  LineAaRamp* ramp = &g_line_aa_ramp;
  if (ramp->colour_map == colour_map && ramp->red == r && ramp->green == g && ramp->blue == b) return;
  ramp->colour_map = colour_map;
  ramp->red = r;
  ramp->green = g;
  ramp->blue = b;
  ramp->solid = colour_map->entries[colour_map_index(r, g, b)];
  ramp->ramp[0] = colour_map->entries[0];
  // Brightness k is (k + 1) / 16 of the colour: a red of 200 gives 100 at k = 7 and the full 200
  // at k = 15.
  for (uint32_t k = 1; k < 16; k++)
    ramp->ramp[k] = colour_map->entries[colour_map_index(r * (k + 1) / 16, g * (k + 1) / 16, b * (k + 1) / 16)];
  ramp->builds++;
}

void gfx_line_aa(Picture* picture, int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint32_t rgb,
                 const ColourMap64K* colour_map) {
  aa_ramp_update(rgb, colour_map);
  const LineAaRamp* ramp = &g_line_aa_ramp;
  const int32_t dx_abs = std::abs((int32_t)x1 - x0), dy_abs = std::abs((int32_t)y1 - y0);
  // These cases need no blending, and returning here also guarantees that neither divisor below is
  // zero.
  if (dx_abs == 0 || dy_abs == 0 || dx_abs == dy_abs) {
    gfx_line(picture, x0, y0, x1, y1, ramp->solid);
    return;
  }
  // Drawn from the upper end point downward.
  if (y0 > y1) {
    int16_t t = x0;
    x0 = x1;
    x1 = t;
    t = y0;
    y0 = y1;
    y1 = t;
  }
  uint8_t* pixels = picture->pixels;
  const int32_t stride = picture->width;
  const uint8_t* r = ramp->ramp;
  const int32_t dx = (int32_t)x1 - x0, dy = (int32_t)y1 - y0;  // dy > 0
  int32_t x = x0, y = y0;
  pixels[y * stride + x] = ramp->solid;

  // The minor coordinate in 16.16 relative to the start point: p is the pixel nearest the
  // line, its neighbour on the minor axis takes the rest of the coverage.
  if (dx_abs > dy) {
    const int32_t step_x = dx > 0 ? 1 : -1;
    const int64_t slope = ((int64_t)dy << 16) / dx_abs;
    // Starting about half a pixel up makes the shift by 16 round to the nearest row. For dx 4 and
    // dy 1 the slope is 0x4000, so the first step gives 0xC012: p stays on y0 with i = 12, and the
    // two pixels get r[10] and r[5].
    int64_t minor = 0x8012;
    for (int32_t n = dx_abs - 1; n > 0; n--) {
      x += step_x;
      minor += slope;
      const int32_t p = y0 + (int32_t)(minor >> 16);
      const uint32_t f = (uint32_t)minor & 0xFFFF, i = f >> 12;
      if (f < 0x8000) {
        pixels[p * stride + x] = r[8 + i];
        pixels[(p - 1) * stride + x] = r[8 - i];
      } else {
        pixels[p * stride + x] = r[22 - i];
        pixels[(p + 1) * stride + x] = r[i - 7];
      }
    }
  } else {
    // The slope keeps its sign here because x may run either way while y always grows. For dx -1
    // and dy 4, the third step reaches -0x3FEE, which shifts down to p = -1 with fraction 0xC012.
    const int64_t slope = ((int64_t)dx << 16) / dy;
    int64_t minor = dx > 0 ? 0x8000 : 0x8012;
    for (int32_t n = dy - 1; n > 0; n--) {
      y++;
      minor += slope;
      const int32_t p = x0 + (int32_t)(minor >> 16);
      const uint32_t f = (uint32_t)minor & 0xFFFF, i = f >> 12;
      uint8_t* row = pixels + y * stride;
      if (f < 0x8000) {
        row[p] = r[8 + i];
        row[p - 1] = r[8 - i];
      } else {
        row[p] = r[22 - i];
        row[p + 1] = r[i - 7];
      }
    }
  }
}

void gfx_line_aa_clipped(Picture* picture, int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint32_t rgb,
                         const ColourMap64K* colour_map, const ClipRect* clip) {
  if (gfx_clip_line(&x0, &y0, &x1, &y1, clip)) gfx_line_aa(picture, x0, y0, x1, y1, rgb, colour_map);
}

void draw_rect_outline(Picture* picture, const ClipRect* rect, uint8_t colour) {
  if (!picture || !rect) return;
  // Clipped to the rectangle alone, a rectangle reaching past the picture would be drawn
  // outside it.
  ClipRect c = *rect;
  if (c.left < 0) c.left = 0;
  if (c.top < 0) c.top = 0;
  if (c.right > picture->width - 1) c.right = (int16_t)(picture->width - 1);
  if (c.bottom > picture->height - 1) c.bottom = (int16_t)(picture->height - 1);
  if (c.left > c.right || c.top > c.bottom) return;
  // The edges keep the original corners and are cut to c, so a side beyond the picture vanishes
  // instead of being drawn along the picture's border.
  const int16_t l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
  gfx_line_clipped(picture, l, t, r, t, colour, &c);
  gfx_line_clipped(picture, r, t, r, b, colour, &c);
  gfx_line_clipped(picture, r, b, l, b, colour, &c);
  gfx_line_clipped(picture, l, b, l, t, colour, &c);
}
