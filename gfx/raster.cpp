// Basic raster operations on 8-bit pictures.
#include "gfx/raster.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "gfx/font.h"
#include "gfx/random.h"

// Draws on 8-bit pictures by computing pixel addresses directly from a picture's width, which
// doubles as its row stride. Rectangle operations first order their corners, then work row by row;
// the random effects draw from the shared game generators, so calling them changes later draws
// elsewhere. RGB plotting and recolouring go through a colour map, which gfx_build_colour_map must
// have filled for the palette in use. Row offsets must likewise be built before gfx_plot_back is
// used.
Picture g_back_buffer_picture;
Picture* g_back_buffer = &g_back_buffer_picture;
ClipRect g_clip_rect;
Palette* g_palette;
ColourMap64K* g_colour_map;
int32_t g_row_offsets[GFX_ROW_OFFSETS];

// No bounds check: the caller must keep x and y inside the picture. The row product is taken in
// ptrdiff_t.
static uint8_t* pixel_at(Picture* picture, int32_t x, int32_t y) {
  return picture->pixels + (ptrdiff_t)y * picture->width + x;
}

static bool inside(const ClipRect* clip, int16_t x, int16_t y) {
  return x >= clip->left && x <= clip->right && y >= clip->top && y <= clip->bottom;
}

// Red is the low byte, so 0x000000FF gives r = 255 and index 31 << 11 = 63488.
static uint8_t rgb_to_entry(const ColourMap64K* colour_map, uint32_t rgb) {
  return colour_map->entries[colour_map_index(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF)];
}

// Puts the corners in order: x0 <= x1 and y0 <= y1.
static void order_corners(int16_t* x0, int16_t* y0, int16_t* x1, int16_t* y1) {
  if (*x0 > *x1) swap_i16(x0, x1);
  if (*y0 > *y1) swap_i16(y0, y1);
}

// Fills rows y0..y1 from x0 to x1 (ordered, inside the picture).
static void fill_rows(Picture* picture, uint8_t colour, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  // Both ends are inclusive, hence the + 1: x0 = 3, x1 = 5 fills 3 bytes.
  size_t n = (size_t)(x1 - x0 + 1);
  for (int32_t y = y0; y <= y1; y++) memset(pixel_at(picture, x0, y), colour, n);
}

void swap_i16(int16_t* a, int16_t* b) {
  int16_t t = *a;
  *a = *b;
  *b = t;
}

void gfx_plot(Picture* picture, uint8_t colour, int16_t x, int16_t y) { *pixel_at(picture, x, y) = colour; }

void gfx_plot_clipped(Picture* picture, uint8_t colour, int16_t x, int16_t y, const ClipRect* clip) {
  if (inside(clip, x, y)) *pixel_at(picture, x, y) = colour;
}

// Uses the table instead of the picture's width, so the offsets must have been built for the back
// buffer's real stride, and y must be 0..1023.
void gfx_plot_back(uint8_t colour, int16_t x, int16_t y) { g_back_buffer->pixels[g_row_offsets[y] + x] = colour; }

void gfx_plot_rgb(Picture* picture, uint32_t rgb, const ColourMap64K* colour_map, int16_t x, int16_t y) {
  *pixel_at(picture, x, y) = rgb_to_entry(colour_map, rgb);
}

void gfx_plot_rgb_clipped(Picture* picture, uint32_t rgb, const ColourMap64K* colour_map, int16_t x, int16_t y,
                          const ClipRect* clip) {
  if (inside(clip, x, y)) *pixel_at(picture, x, y) = rgb_to_entry(colour_map, rgb);
}

void gfx_clear(Picture* picture, uint8_t colour) {
  int32_t n = (int32_t)picture->width * picture->height;
  if (n > 0) memset(picture->pixels, colour, (size_t)n);
}

void gfx_build_row_offsets(int32_t display_width) {
  for (int32_t i = 0; i < GFX_ROW_OFFSETS; i++) g_row_offsets[i] = i * display_width;
}

void gfx_fill_rect(Picture* picture, uint8_t colour, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  order_corners(&x0, &y0, &x1, &y1);
  fill_rows(picture, colour, x0, y0, x1, y1);
}

void gfx_fill_rect_clipped(Picture* picture, uint8_t colour, const ClipRect* clip, int16_t x0, int16_t y0, int16_t x1,
                           int16_t y1) {
  order_corners(&x0, &y0, &x1, &y1);
  // This test must come before the clamping: for a rectangle wholly outside, clamping would leave
  // x1 < x0 and a negative length that memset would take as a huge size. The clip rectangle itself
  // must lie inside the picture.
  if (x1 < clip->left || x0 > clip->right || y1 < clip->top || y0 > clip->bottom) return;
  x0 = std::max(x0, clip->left);
  x1 = std::min(x1, clip->right);
  y0 = std::max(y0, clip->top);
  y1 = std::min(y1, clip->bottom);
  fill_rows(picture, colour, x0, y0, x1, y1);
}

void gfx_noise_rect(Picture* picture, uint8_t colour, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  order_corners(&x0, &y0, &x1, &y1);
  // Colour 40 gives ((40 + 16) & 0xE0) - 16 = 16, the first entry of its family.
  uint8_t base = gfx_family_base(colour);
  // One sw_rand draw decides the range for the whole rectangle; every pixel then takes one
  // random_bits32 draw. The masks keep 4 or 5 random bits, giving shades 0..15 or 0..31.
  uint32_t mask = (sw_rand() % 7 == 6) ? 31 : 15;
  for (int32_t y = y0; y <= y1; y++) {
    uint8_t* p = pixel_at(picture, x0, y);
    for (int32_t x = x0; x <= x1; x++) *p++ = (uint8_t)((random_bits32() & mask) + base);
  }
}

void gfx_dissolve_rect(Picture* picture, int32_t count, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  order_corners(&x0, &y0, &x1, &y1);
  if (count <= 0) return;
  int32_t w = x1 - x0 + 1;
  int32_t h = y1 - y0 + 1;
  // Swapping only moves pixels about, so the rectangle keeps the same number of each colour. A
  // pair may name the same pixel twice, which changes nothing.
  for (int32_t i = 0; i < count; i++) {
    // Four draws in this order: column and row of the first pixel, then of the second.
    int32_t ax = sw_rand() % w;
    int32_t ay = sw_rand() % h;
    int32_t bx = sw_rand() % w;
    int32_t by = sw_rand() % h;
    std::swap(*pixel_at(picture, x0 + ax, y0 + ay), *pixel_at(picture, x0 + bx, y0 + by));
  }
}

void gfx_jitter_rect(Picture* picture, int8_t amplitude, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  // A negative amplitude has no meaning for the callers; it does nothing like 0.
  if (amplitude <= 0) return;
  if (amplitude > 10) amplitude = 10;
  order_corners(&x0, &y0, &x1, &y1);
  int32_t left = x0 + 1;
  // Columns x0 + 1 to x1 - 1 take part, which makes x1 - x0 - 1 of them.
  int32_t w = x1 - x0 - 1;  // inner width
  // Inner rectangles of one column (or none at all, for corners closer than that) and of
  // one row are left alone.
  if (w <= 1 || y0 + 1 == y1 - 1) return;
  for (int32_t y = y0 + 1; y <= y1 - 2; y++) {
    // Amplitude 10 gives shifts of -5..4, and amplitude 1 gives only 0. Each row takes its draw
    // even when the shift turns out to be 0.
    int32_t s = sw_rand() % amplitude - (amplitude >> 1);
    if (s == 0) continue;
    uint8_t* row = pixel_at(picture, left, y);
    // A shift as large as the row turns it by the remainder; the rotation is cyclic.
    int32_t turn = s > 0 ? s % w : w - (-s % w);
    // std::rotate turns left, so a positive s moves the row left and a negative one right: with w
    // = 8 and s = -3, turn is 5, and 5 to the left equals 3 to the right. The final % w handles
    // turn = w, which arises when -s is a multiple of w.
    std::rotate(row, row + turn % w, row + w);
  }
}

namespace {
void recolour(Picture* picture, const Palette* palette, const ColourMap64K* colour_map, int16_t red_factor,
              int16_t green_factor, int16_t blue_factor, bool keep_background) {
  int32_t n = (int32_t)picture->width * picture->height;
  uint8_t* p = picture->pixels;
  for (int32_t i = 0; i < n; i++) {
    if (keep_background && p[i] <= FONT_BACKGROUND_MAX) continue;
    const PaletteEntry& e = palette->entries[p[i]];
    // The cast wraps instead of saturating: red 200 at factor 320 becomes 250, but at factor 512
    // the product 400 is stored as 144.
    uint8_t r = (uint8_t)((red_factor * e.red) >> 8);
    uint8_t g = (uint8_t)((green_factor * e.green) >> 8);
    uint8_t b = (uint8_t)((blue_factor * e.blue) >> 8);
    p[i] = colour_map->entries[colour_map_index(r, g, b)];
  }
}
}  // namespace

void gfx_recolour_picture(Picture* picture, const Palette* palette, const ColourMap64K* colour_map, int16_t red_factor,
                          int16_t green_factor, int16_t blue_factor) {
  recolour(picture, palette, colour_map, red_factor, green_factor, blue_factor, false);
}

void font_recolour(Font* font, const Palette* palette, const ColourMap64K* colour_map, int16_t red_factor,
                   int16_t green_factor, int16_t blue_factor) {
  // The comparison is by address, so character 32 itself is skipped in the first pass along with
  // each glyph sharing its picture.
  const Picture* blank = font->glyphs[32];
  for (int c = 32; c < 256; c++) {
    if (font->glyphs[c] == blank) continue;
    // A glyph's background values (0 to 16) are what text shows through: they stay so, or
    // the glyph would be drawn as a block of their recoloured value.
    recolour(font->glyphs[c], palette, colour_map, red_factor, green_factor, blue_factor, true);
  }
}

void gfx_double_pixels(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination,
                       int32_t destination_stride) {
  for (int32_t y = 0; y < height; y++) {
    // Each source row fills two destination rows, so the destination needs 2 x height rows and a
    // stride of at least 2 x width.
    uint8_t* top = destination + (ptrdiff_t)2 * y * destination_stride;
    uint8_t* bottom = top + destination_stride;
    for (int32_t x = 0; x < width; x++) {
      uint8_t v = *source++;
      top[2 * x] = top[2 * x + 1] = v;
      bottom[2 * x] = bottom[2 * x + 1] = v;
    }
  }
}

void gfx_copy_centred(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination,
                      int32_t destination_width, int32_t destination_height) {
  if (height <= 0 || width <= 0) return;
  // The offsets go negative when the block is the larger one. A width of 100 into 60 gives left =
  // -20, so columns 20..79 are copied and the first lands in destination column 0.
  int32_t top = (destination_height - height) / 2;
  int32_t left = (destination_width - width) / 2;
  // A block larger than the destination (negative offsets) is cut to what lands inside.
  int32_t first_row = std::max(0, -top);
  int32_t last_row = std::min(height, destination_height - top);
  int32_t first_col = std::max(0, -left);
  int32_t last_col = std::min(width, destination_width - left);
  // A negative count would turn into a huge size_t in memcpy; an empty row range simply ends the
  // loop.
  if (first_col >= last_col) return;
  for (int32_t y = first_row; y < last_row; y++) {
    memcpy(destination + (ptrdiff_t)(top + y) * destination_width + left + first_col,
           source + (ptrdiff_t)y * width + first_col, (size_t)(last_col - first_col));
  }
}

void gfx_build_colour_map(const Palette* palette, ColourMap64K* colour_map) {
  // i simply counts up because the loops nest in the bit order of colour_map_index: red highest,
  // then green, then blue.
  int32_t i = 0;
  for (int32_t r5 = 0; r5 < 32; r5++) {
    for (int32_t g5 = 0; g5 < 32; g5++) {
      for (int32_t b6 = 0; b6 < 64; b6++, i++) {
        // Distances are measured on a 6-bit scale, so the 5-bit red and green are doubled to 0..62
        // to match blue and the palette's components shifted right by 2.
        int32_t tr = 2 * r5, tg = 2 * g5, tb = b6;
        // Larger than any possible distance (3 x 63 x 63 = 11907), so entry 10 is always accepted
        // first and the strict comparison below then keeps the lowest entry on a tie.
        int32_t best = 20480;
        uint8_t chosen = 10;
        for (int32_t e = 10; e <= 246; e++) {
          const PaletteEntry& p = palette->entries[e];
          int32_t dr = (p.red >> 2) - tr, dg = (p.green >> 2) - tg, db = (p.blue >> 2) - tb;
          int32_t d = dr * dr + dg * dg + db * db;
          if (d < best) {
            best = d;
            chosen = (uint8_t)e;
          }
        }
        colour_map->entries[i] = chosen;
      }
    }
  }
}
