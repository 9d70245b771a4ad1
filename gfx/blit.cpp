// Blits between pictures: unclipped copies and the hot-spot blits clipped once per call.
#include "gfx/blit.h"

#include <cstddef>
#include <cstring>

#include "gfx/shade.h"

// Copies 8-bit pixels between pictures row by row, with row_of finding a row's address on the rule
// that rows lie width bytes apart without padding. The plain blits check no bounds. The hot-spot
// blits share draw_hot_spot, which clips once through clip_hot_spot and hands each visible row to
// a small row operation, so the pixel loops need no bounds tests. The clip rectangle itself is not
// checked against the destination.
static uint8_t* row_of(Picture* picture, int32_t x, int32_t y) {
  return picture->pixels + (ptrdiff_t)y * picture->width + x;
}

static const uint8_t* row_of(const Picture* picture, int32_t x, int32_t y) {
  return picture->pixels + (ptrdiff_t)y * picture->width + x;
}

void gfx_blit(Picture* destination, const Picture* source, int16_t x, int16_t y) {
  for (int32_t r = 0; r < source->height; r++)
    memcpy(row_of(destination, x, y + r), row_of(source, 0, r), (size_t)source->width);
}

// The destination's size sets how much is read, so the source must hold that many pixels from (x,
// y) on.
void gfx_grab_rect(Picture* destination, const Picture* source, int16_t x, int16_t y) {
  for (int32_t r = 0; r < destination->height; r++)
    memcpy(row_of(destination, 0, r), row_of(source, x, y + r), (size_t)destination->width);
}

void gfx_copy_rect(Picture* destination, const Picture* source, int16_t x, int16_t y, int16_t width, int16_t height) {
  // A negative width would turn into a huge size_t in memcpy. A height of 0 or less needs no test,
  // as the loop then does not run.
  if (width <= 0) return;
  for (int32_t r = 0; r < height; r++) memcpy(row_of(destination, x, y + r), row_of(source, x, y + r), (size_t)width);
}

void gfx_blit_keyed(Picture* destination, const Picture* source, int16_t destination_x, int16_t destination_y,
                    int16_t source_x, int16_t source_y, int16_t width, int16_t height) {
  for (int32_t r = 0; r < height; r++) {
    uint8_t* d = row_of(destination, destination_x, destination_y + r);
    const uint8_t* s = row_of(source, source_x, source_y + r);
    for (int32_t c = 0; c < width; c++)
      if (s[c] != 0) d[c] = s[c];
  }
}

void gfx_blit_shadowed(Picture* destination, const Picture* source, int16_t x, int16_t y, int16_t width, int16_t height,
                       uint8_t shade_base) {
  for (int32_t r = 0; r < height; r++) {
    uint8_t* d = row_of(destination, x, y + r);
    const uint8_t* s = row_of(source, x, y + r);
    for (int32_t c = 0; c < width; c++) {
      if (s[c] != 0) {
        d[c] = s[c];
      } else {
        // Colours below 16 count as position 0 instead of wrapping round.
        uint32_t p = d[c] >= 16 ? d[c] - 16u : 0u;
        p &= 31;  // the shade position within the family
        // Halving and quartering separately rounds each part down: colour 60 is position 12 and
        // gives 6 + 3 + 6 = 15. Position 31 gives 15 + 7 + 6 = 28, so the result stays within 32
        // shades of shade_base.
        d[c] = (uint8_t)((p >> 1) + (p >> 2) + 6 + shade_base);
      }
    }
  }
}

// The visible part of a hot-spot blit: the first source column and row, the first
// destination column and row, and the visible width and height.
struct HotSpotSpan {
  int32_t source_x, source_y;
  int32_t x, y;
  int32_t width, height;
};

// Places the picture's hot spot at (x, y) and clips it to the inclusive rectangle.
// Computed in 32 bits, so positions far outside the rectangle cannot wrap into it.
static bool clip_hot_spot(const Picture* source, const ClipRect* clip, int16_t x, int16_t y, HotSpotSpan* span) {
  int32_t left = (int32_t)x - source->hot_x;
  int32_t top = (int32_t)y - source->hot_y;
  // A picture that ends just before the clip rectangle passes this test: with left -10, width 10
  // and clip->left 0 the width is later cut to 0, and the final return rejects it.
  if (left > clip->right || top > clip->bottom || left + source->width < clip->left || top + source->height < clip->top)
    return false;
  span->source_x = 0;
  span->source_y = 0;
  span->width = source->width;
  span->height = source->height;
  // Skipped columns come off the width too, so the right edge stays in place: left -3 and width 10
  // against bound 0 give source_x 3 and width 7.
  if (left < clip->left) {
    span->source_x = clip->left - left;
    span->width -= span->source_x;
    left = clip->left;
  }
  if (top < clip->top) {
    span->source_y = clip->top - top;
    span->height -= span->source_y;
    top = clip->top;
  }
  // Has to follow the left and top cuts, as it uses the moved corner. The bounds are inclusive,
  // hence the + 1: left 315 and right 319 leave 5 columns.
  if (left + span->width - 1 > clip->right) span->width = clip->right - left + 1;
  if (top + span->height - 1 > clip->bottom) span->height = clip->bottom - top + 1;
  span->x = left;
  span->y = top;
  return span->width > 0 && span->height > 0;
}

// Runs row_op (destination row, source row, width) over the visible rows, top to bottom.
template <typename RowOp>
static void draw_hot_spot(Picture* destination, const Picture* source, const ClipRect* clip, int16_t x, int16_t y,
                          RowOp row_op) {
  HotSpotSpan span;
  // The span may be unset or only partly filled when the clip fails, so it must not be read then.
  if (!clip_hot_spot(source, clip, x, y, &span)) return;
  for (int32_t r = 0; r < span.height; r++)
    row_op(row_of(destination, span.x, span.y + r), row_of(source, span.source_x, span.source_y + r), span.width);
}

void gfx_draw_picture(Picture* destination, const Picture* source, const ClipRect* clip, int16_t x, int16_t y) {
  draw_hot_spot(destination, source, clip, x, y,
                [](uint8_t* d, const uint8_t* s, int32_t w) { memcpy(d, s, (size_t)w); });
}

void gfx_draw_picture_keyed(Picture* destination, const Picture* source, const ClipRect* clip, int16_t x, int16_t y) {
  draw_hot_spot(destination, source, clip, x, y, [](uint8_t* d, const uint8_t* s, int32_t w) {
    for (int32_t c = 0; c < w; c++)
      if (s[c] > 16) d[c] = s[c];
  });
}

// Values below 16 are painted as well, unlike in gfx_draw_picture_keyed.
void gfx_draw_glyph_mono(Picture* destination, const Picture* glyph, const ClipRect* clip, int16_t x, int16_t y,
                         uint8_t colour) {
  draw_hot_spot(destination, glyph, clip, x, y, [colour](uint8_t* d, const uint8_t* s, int32_t w) {
    for (int32_t c = 0; c < w; c++)
      if (s[c] != 16) d[c] = colour;
  });
}

void gfx_draw_picture_alpha(Picture* destination, const Picture* source, const ClipRect* clip, int16_t x, int16_t y) {
  const uint8_t* table = g_shade_table.entries;  // table 0: level a at a * 256
  draw_hot_spot(destination, source, clip, x, y, [table](uint8_t* d, const uint8_t* s, int32_t w) {
    // No level is skipped; even level 0 goes through the table. Levels have to stay below 16,
    // since 16 * 256 = 4096 is where table 1 begins.
    for (int32_t c = 0; c < w; c++) d[c] = table[s[c] * 256 + d[c]];
  });
}
