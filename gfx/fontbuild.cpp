// The font builder and its image filters.
#include "gfx/fontbuild.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx/file_error.h"
#include "gfx/raster.h"

// Renders characters 32 to 255 of a font file into separately allocated glyph pictures and gathers
// them in a Font. Both public builders run the same build function: it takes a font handle from
// g_fontgen_ops, asks for each glyph's size and then its coverage, converts that to levels, and
// either halves the picture or measures its inked columns. Codes left without a picture get the
// space's at the end. Work buffers, source settings and status text are static, so two builds must
// not run at once.
FontgenOps g_fontgen_ops = {fontgen_choose_font, os_font_text_metrics, os_glyph_gray8, os_font_close};
Font* g_built_font;
char g_fontgen_status[128];
void (*g_fontgen_present)();

// Holds the caller's pointer, not a copy, so the string must stay alive until the last build that
// uses it.
static const char* s_source_path;
static int32_t s_source_points = FONTGEN_POINTS_DEFAULT;

void fontgen_set_source(const char* path, int32_t point_size) {
  s_source_path = path;
  s_source_points = point_size;
}

OsFont* fontgen_choose_font() {
  const char* path = s_source_path ? s_source_path : os_font_default_file();
  if (!path) {
    gfx_file_fail(OS_FONT_DEFAULT_PATH, "no font file given and the default font is not installed");
    return nullptr;
  }
  OsFont* font = os_font_open(path, s_source_points);
  if (!font) {
    // The platform's text already names the file.
    gfx_file_fail(path, "%s", os_font_error());
    return nullptr;
  }
  snprintf(g_fontgen_status, sizeof g_fontgen_status, "%s, %d pt", os_font_face_name(font), (int)s_source_points);
  return font;
}

int32_t fontgen_fixed(double value) { return (int32_t)(value * FONTGEN_FIXED_SCALE); }

// Coverage 64 is held to 63 before scaling, because 64 x 4 = 256 would wrap to 0 in a byte and
// turn full ink blank. A width of 6 reads rows 8 bytes apart and writes them 6 apart.
void fontgen_gray_to_bytes(const uint8_t* gray, uint8_t* levels, int32_t width, int32_t height) {
  int32_t stride = (width + 3) & ~3;
  for (int32_t y = 0; y < height; y++) {
    const uint8_t* src = gray + (size_t)y * (size_t)stride;
    uint8_t* dst = levels + (size_t)y * (size_t)width;
    for (int32_t x = 0; x < width; x++) dst[x] = (uint8_t)((src[x] < 63 ? src[x] : 63) * 4);
  }
}

uint8_t fontgen_pixel(const uint8_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  return pixels[(size_t)y * (size_t)width + (size_t)x];
}

void fontgen_downsample2(const uint8_t* levels, uint8_t* out, int32_t width, int32_t height) {
  int32_t out_w = (width + 1) / 2;
  int32_t out_h = (height + 1) / 2;
  for (int32_t y = 0; y < out_h; y++)
    for (int32_t x = 0; x < out_w; x++) {
      // With an odd height the last row is averaged with zeros: 252, 252, 0, 0 gives 126.
      int32_t sum = fontgen_pixel(levels, width, height, 2 * x, 2 * y) +
                    fontgen_pixel(levels, width, height, 2 * x + 1, 2 * y) +
                    fontgen_pixel(levels, width, height, 2 * x, 2 * y + 1) +
                    fontgen_pixel(levels, width, height, 2 * x + 1, 2 * y + 1);
      out[(size_t)y * (size_t)out_w + (size_t)x] = (uint8_t)(sum / 4);
    }
}

// Scans the columns from left to right, leaving each at its first inked pixel. Ink in columns 2 to
// 5 sets hot_x to 2 and returns 4; blank columns in between count. Pixels and picture width stay
// as they are, so the trimming acts through hot_x and the returned count.
int32_t fontgen_glyph_extent(Picture* picture) {
  int32_t first = -1;
  int32_t last = -1;
  for (int32_t x = 0; x < picture->width; x++) {
    for (int32_t y = 0; y < picture->height; y++) {
      if (picture->pixels[(size_t)y * (size_t)picture->width + (size_t)x] > FONTGEN_INK_LEVEL) {
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
  }
  if (first < 0) return picture->width;
  picture->hot_x = (int16_t)first;
  return last - first + 1;
}

// The weights add up to 8, so a flat area keeps its level, while borders darken: in the corner of
// a flat 200 image the result is (800 + 200 + 200) / 8 = 150.
uint8_t fontgen_blur3(const uint8_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y) {
  int32_t sum = 4 * fontgen_pixel(pixels, width, height, x, y) + fontgen_pixel(pixels, width, height, x, y - 1) +
                fontgen_pixel(pixels, width, height, x - 1, y) + fontgen_pixel(pixels, width, height, x + 1, y) +
                fontgen_pixel(pixels, width, height, x, y + 1);
  return (uint8_t)(sum / 8);
}

uint8_t fontgen_blur5(const uint8_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y) {
  int32_t sum = 0;
  for (int32_t dy = -2; dy <= 2; dy++)
    for (int32_t dx = -2; dx <= 2; dx++) sum += fontgen_pixel(pixels, width, height, x + dx, y + dy);
  return (uint8_t)(sum / 25);
}

void fontgen_blur3_image(const uint8_t* pixels, uint8_t* out, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; y++)
    for (int32_t x = 0; x < width; x++)
      out[(size_t)y * (size_t)width + (size_t)x] = fontgen_blur3(pixels, width, height, x, y);
}

void fontgen_blur5_image(const uint8_t* pixels, uint8_t* out, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; y++)
    for (int32_t x = 0; x < width; x++)
      out[(size_t)y * (size_t)width + (size_t)x] = fontgen_blur5(pixels, width, height, x, y);
}

void fontgen_average(const uint8_t* a, const uint8_t* b, uint8_t* out, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  size_t n = (size_t)width * (size_t)height;
  for (size_t i = 0; i < n; i++) out[i] = (uint8_t)((a[i] + b[i]) / 2);
}

// Header and pixels share one allocation, so freeing the Picture pointer releases both and pixels
// must not be freed by itself. Sizes are stored in 16 bits, so each must stay at or below 32767.
Picture* fontgen_new_picture(int32_t width, int32_t height) {
  if (width < 0 || height < 0) return nullptr;
  uint8_t* block = static_cast<uint8_t*>(calloc(1, sizeof(Picture) + (size_t)width * (size_t)height));
  if (!block) return nullptr;
  Picture* p = reinterpret_cast<Picture*>(block);
  p->pixels = block + sizeof(Picture);
  p->width = (int16_t)width;
  p->height = (int16_t)height;
  return p;
}

// Copies a glyph's pixels with their top-left at (x, y), cut to the back buffer.
static void preview_blit(const Picture* glyph, int32_t x, int32_t y) {
  Picture* bb = g_back_buffer;
  if (!bb || !bb->pixels) return;
  // The part cut off on the left is x0 - x: at x = -3 the copy starts at column 0 of the buffer
  // and column 3 of the glyph.
  int32_t x0 = x < 0 ? 0 : x;
  int32_t y0 = y < 0 ? 0 : y;
  int32_t x1 = x + glyph->width < bb->width ? x + glyph->width : bb->width;  // exclusive
  int32_t y1 = y + glyph->height < bb->height ? y + glyph->height : bb->height;
  if (x0 >= x1 || y0 >= y1) return;
  for (int32_t row = y0; row < y1; row++)
    memcpy(bb->pixels + (size_t)row * (size_t)bb->width + (size_t)x0,
           glyph->pixels + (size_t)(row - y) * (size_t)glyph->width + (size_t)(x0 - x), (size_t)(x1 - x0));
}

static Font* build(bool smooth, int32_t extra_advance, int32_t extra_line) {
  if (g_back_buffer && g_back_buffer->pixels) gfx_clear(g_back_buffer, 0);
  OsFont* handle = g_fontgen_ops.choose();
  if (!handle) return nullptr;
  Font* font = static_cast<Font*>(calloc(1, sizeof(Font)));
  if (!font) {
    g_fontgen_ops.release(handle);
    gfx_file_fail(g_fontgen_status, "out of memory for the font");
    return nullptr;
  }
  // The builder's work buffers: the glyph's coverage bitmap and (smooth) its levels.
  static uint8_t gray[FONTGEN_WORK_BYTES];
  static uint8_t levels[FONTGEN_WORK_BYTES];

  OsTextMetrics tm = {};
  g_fontgen_ops.text_metrics(handle, &tm);
  const int32_t cell_h = tm.height;
  const OsGlyphTransform identity = {fontgen_fixed(1.0), fontgen_fixed(0.0), fontgen_fixed(0.0), fontgen_fixed(1.0)};
  const int32_t bb_width = g_back_buffer ? g_back_buffer->width : 0;
  int32_t px = 20;
  int32_t py = 20;

  for (uint32_t c = 32; c < 256; c++) {
    OsGlyphMetrics gm = {};
    // The first call passes no buffer and learns the byte count; the second fills gray once that
    // count is known to fit.
    uint32_t size = g_fontgen_ops.glyph(handle, c, &gm, 0, nullptr, &identity);
    // Beyond the work buffers: passed over, as a character that cannot be rendered.
    if (size == OS_GLYPH_ERROR || size > (uint32_t)FONTGEN_WORK_BYTES) continue;
    // Without clearing, a blank character of size 0 would show the previous glyph's coverage.
    memset(gray, 0, sizeof gray);
    if (size > 0 && g_fontgen_ops.glyph(handle, c, &gm, FONTGEN_WORK_BYTES, gray, &identity) == OS_GLYPH_ERROR)
      continue;
    // A box size of 0, or one too large for a signed 16-bit field, becomes 1, so a blank character
    // still gets a small picture.
    int32_t bw = gm.black_box_x > 0 && gm.black_box_x < 0x8000 ? (int32_t)gm.black_box_x : 1;
    int32_t h = gm.black_box_y > 0 && gm.black_box_y < 0x8000 ? (int32_t)gm.black_box_y : 1;
    // Rounding up to even leaves the row stride alone: 5 columns become 6, and both have rows of 8
    // bytes. The extra column is read from the padding.
    int32_t w = bw + (bw & 1);  // even width; the added column is blank
    // The conversion reads by box size, not by the reported byte count, so the box must fit the
    // buffers too.
    if ((int64_t)((w + 3) & ~3) * h > FONTGEN_WORK_BYTES) continue;

    Picture* pic;
    if (smooth) {
      fontgen_gray_to_bytes(gray, levels, w, h);
      pic = fontgen_new_picture((w + 1) / 2, (h + 1) / 2);
      if (!pic) continue;
      fontgen_downsample2(levels, pic->pixels, w, h);
      pic->hot_y = (int16_t)((gm.origin_y + 1) / 2);
      font->advance[c] = (int16_t)(pic->width + extra_advance + 1);
    } else {
      pic = fontgen_new_picture(w, h);
      if (!pic) continue;
      fontgen_gray_to_bytes(gray, pic->pixels, w, h);
      pic->hot_y = (int16_t)gm.origin_y;
      font->advance[c] = (int16_t)(fontgen_glyph_extent(pic) + extra_advance + 1);
    }
    font->glyphs[c] = pic;

    preview_blit(pic, px, py);
    px += pic->width + (smooth ? 2 : 1);
    if (px > bb_width) {
      py += smooth ? pic->height + 2 : cell_h + 2;
      px = smooth ? 20 : 0;
    }
  }
  g_fontgen_ops.release(handle);
  if (g_fontgen_present) g_fontgen_present();

  font->line_height = (int16_t)(extra_line + (smooth ? (cell_h + 1) / 2 : cell_h));
  // The space takes the advance of 'e', so this has to wait until the loop has set that one.
  font->advance[FONT_BLANK] = font->advance['e'];
  // Every character must have a picture: a font without a space glyph gets a blank one.
  if (!font->glyphs[FONT_BLANK]) font->glyphs[FONT_BLANK] = fontgen_new_picture(2, 1);
  if (!font->glyphs[FONT_BLANK]) {
    // A partly filled font can be freed here, since null glyph entries are skipped.
    fontgen_free_font(font);
    gfx_file_fail(g_fontgen_status, "out of memory for the font");
    return nullptr;
  }
  // Codes 0 to 31 get the space's picture here as well, but their advance stays 0 from calloc.
  for (int32_t c = 0; c < FONT_CODES; c++)
    if (!font->glyphs[c]) font->glyphs[c] = font->glyphs[FONT_BLANK];
  g_built_font = font;
  return font;
}

Font* fontgen_build_smooth(int32_t extra_advance, int32_t extra_line) { return build(true, extra_advance, extra_line); }

Font* fontgen_build_glow(int32_t extra_advance, int32_t extra_line) { return build(false, extra_advance, extra_line); }

void fontgen_free_font(Font* font) {
  if (!font) return;
  // Each distinct picture once: the missing characters share the space's.
  Picture* distinct[FONT_CODES];
  int32_t n = 0;
  for (int32_t c = 0; c < FONT_CODES; c++) {
    Picture* p = font->glyphs[c];
    bool seen = !p;
    // Looks the picture up among those already listed, as freeing a shared one twice would corrupt
    // the heap.
    for (int32_t k = 0; k < n && !seen; k++) seen = distinct[k] == p;
    if (!seen) distinct[n++] = p;
  }
  for (int32_t k = 0; k < n; k++) free(distinct[k]);
  if (g_built_font == font) g_built_font = nullptr;
  free(font);
}
