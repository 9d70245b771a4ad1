// Glyph coverage bitmaps of TrueType fonts, rendered with FreeType.
#include "platform/os_glyph.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

// Turns characters of a font file into coverage bitmaps by way of FreeType. os_font_open builds a
// handle that owns its own FreeType library and face, works out the cell metrics once, and leaves
// the reason for a failure in one text buffer shared by all fonts. os_glyph_gray8 maps a code to
// Unicode, renders it into the face's single glyph slot and copies the result out as levels 0..64.
// The slot and the transform belong to the face, so calls on one font must not overlap.
struct OsFont {
  FT_Library library;
  FT_Face face;
  char name[128];
  OsTextMetrics metrics;
};

namespace {

// Each failure overwrites this text and a success does not clear it, so it means something only
// right after os_font_open returned null.
char s_error[512];

void set_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void set_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(s_error, sizeof s_error, format, args);
  va_end(args);
}

// Unicode of the codes 128..159 of Windows-1252; 0 where the code is not a character.
constexpr uint16_t k_cp1252_high[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// 0x80 becomes 0x20AC, while 0x81 becomes 0, which os_glyph_gray8 takes as no character. Codes
// from 160 up pass through unchanged.
uint32_t code_to_unicode(uint32_t code) {
  if (code >= 128 && code < 160) return k_cp1252_high[code - 128];
  return code;
}

}  // namespace

// Searches the table backwards: 0x2122 sits at index 25 and gives 153. Unicode 128..159 fails the
// first test, matches no table entry and ends as -1.
int32_t os_unicode_to_game_char(uint32_t unicode) {
  if (unicode < 128 || (unicode >= 160 && unicode < 256)) return (int32_t)unicode;
  for (int i = 0; i < 32; i++) {
    if (k_cp1252_high[i] != 0 && k_cp1252_high[i] == unicode) return 128 + i;
  }
  return -1;
}

namespace {

// Rounds 26.6 fixed point up to whole pixels: 64 gives 1, 65 gives 2.
uint32_t ceil_pixels(FT_Pos v) { return (uint32_t)((v + 63) >> 6); }

}  // namespace

const char* os_font_error() { return s_error; }

const char* os_font_default_file() {
  const char* setting = getenv("STARWAKE_FONT");
  if (setting && setting[0]) return setting;
  if (access(OS_FONT_DEFAULT_PATH, R_OK) == 0) return OS_FONT_DEFAULT_PATH;
  return nullptr;
}

OsFont* os_font_open(const char* path, int32_t point_size) {
  if (!path || !path[0]) {
    set_error("(no font file): no font file given");
    return nullptr;
  }
  if (point_size < 1 || point_size > 500) {
    set_error("%s: point size %d outside 1..500", path, (int)point_size);
    return nullptr;
  }
  // The braces zero both handles, which lets os_font_close tell what has been opened so far.
  OsFont* font = new (std::nothrow) OsFont{};
  if (!font) {
    set_error("%s: out of memory", path);
    return nullptr;
  }
  FT_Error e = FT_Init_FreeType(&font->library);
  if (e) {
    set_error("%s: cannot start the font engine (error %d)", path, (int)e);
    delete font;
    return nullptr;
  }
  e = FT_New_Face(font->library, path, 0, &font->face);
  if (e) {
    set_error("%s: not a font file that can be read (error %d)", path, (int)e);
    FT_Done_FreeType(font->library);
    delete font;
    return nullptr;
  }
  // os_glyph_gray8 looks glyphs up by Unicode value, so a font without that map is refused here.
  if (FT_Select_Charmap(font->face, FT_ENCODING_UNICODE) != 0) {
    set_error("%s: the font has no Unicode character map", path);
    os_font_close(font);
    return nullptr;
  }
  // The size is in 1/64 point and a width of 0 means the same as the height. 12 points become 768,
  // which at 96 dots an inch is 16 pixels.
  e = FT_Set_Char_Size(font->face, 0, (FT_F26Dot6)point_size * 64, OS_FONT_DPI, OS_FONT_DPI);
  if (e) {
    set_error("%s: cannot be set to %d points (error %d)", path, (int)point_size, (int)e);
    os_font_close(font);
    return nullptr;
  }
  const FT_Size_Metrics& m = font->face->size->metrics;
  font->metrics.ascent = (int32_t)ceil_pixels(m.ascender);
  // FreeType gives the descender as negative below the baseline, so it is negated before rounding
  // up: -241 becomes 4 pixels.
  font->metrics.descent = (int32_t)ceil_pixels(-m.descender);
  font->metrics.height = font->metrics.ascent + font->metrics.descent;
  snprintf(font->name, sizeof font->name, "%s%s%s", font->face->family_name ? font->face->family_name : "",
           font->face->style_name && font->face->family_name ? " " : "",
           font->face->style_name ? font->face->style_name : "");
  return font;
}

void os_font_close(OsFont* font) {
  if (!font) return;
  // The face goes before the library, since ending the library destroys its faces too.
  if (font->face) FT_Done_Face(font->face);
  if (font->library) FT_Done_FreeType(font->library);
  delete font;
}

const char* os_font_face_name(const OsFont* font) { return font ? font->name : ""; }

void os_font_text_metrics(const OsFont* font, OsTextMetrics* out) { *out = font->metrics; }

uint32_t os_glyph_gray8(OsFont* font, uint32_t code, OsGlyphMetrics* metrics, uint32_t buffer_size, uint8_t* buffer,
                        const OsGlyphTransform* transform) {
  if (!font) return OS_GLYPH_ERROR;
  uint32_t unicode = code_to_unicode(code);
  FT_UInt index = unicode ? FT_Get_Char_Index(font->face, unicode) : 0;
  if (index == 0) return OS_GLYPH_ERROR;

  FT_Matrix matrix = {0x10000, 0, 0, 0x10000};
  if (transform) {
    matrix.xx = transform->m11;
    // FT_Matrix computes x' = xx x + xy y, so the off-diagonal elements cross over: xy takes m21
    // and yx takes m12.
    matrix.xy = transform->m21;
    matrix.yx = transform->m12;
    matrix.yy = transform->m22;
  }
  // Set on every call, identity included, because the face keeps the transform of the call before.
  FT_Set_Transform(font->face, &matrix, nullptr);
  FT_Error e = FT_Load_Glyph(font->face, index, FT_LOAD_DEFAULT);
  if (!e && font->face->glyph->format != FT_GLYPH_FORMAT_BITMAP)
    e = FT_Render_Glyph(font->face->glyph, FT_RENDER_MODE_NORMAL);
  if (e) return OS_GLYPH_ERROR;

  const FT_GlyphSlot slot = font->face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.width > 0 && bm.rows > 0 && bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.pixel_mode != FT_PIXEL_MODE_MONO)
    return OS_GLYPH_ERROR;

  OsGlyphMetrics gm = {};
  // Rounds the 26.6 advance to the nearest pixel: 544 (8.5 pixels) gives 9.
  gm.cell_inc_x = (int16_t)((slot->advance.x + 32) >> 6);
  gm.cell_inc_y = (int16_t)((slot->advance.y + 32) >> 6);
  if (bm.width == 0 || bm.rows == 0) {
    // An empty glyph: no bitmap, a 1 x 1 black box on the baseline.
    gm.black_box_x = 1;
    gm.black_box_y = 1;
    if (metrics) *metrics = gm;
    return 0;
  }
  gm.black_box_x = bm.width;
  gm.black_box_y = bm.rows;
  gm.origin_x = slot->bitmap_left;
  gm.origin_y = slot->bitmap_top;

  const uint32_t stride = (bm.width + 3) & ~3u;
  // Multiplied in 64 bits so that a huge glyph cannot wrap, then kept below the value that signals
  // an error.
  const uint64_t size = (uint64_t)stride * bm.rows;
  if (size >= OS_GLYPH_ERROR) return OS_GLYPH_ERROR;
  if (!buffer || buffer_size == 0) {
    if (metrics) *metrics = gm;
    return (uint32_t)size;
  }
  if (buffer_size < size) return OS_GLYPH_ERROR;

  const int32_t pitch = bm.pitch;
  const uint32_t step = (uint32_t)(pitch < 0 ? -pitch : pitch);
  for (uint32_t r = 0; r < bm.rows; r++) {
    // A negative pitch stores the rows bottom first.
    const uint8_t* src = bm.buffer + (size_t)(pitch >= 0 ? r : bm.rows - 1 - r) * step;
    uint8_t* dst = buffer + (size_t)r * stride;
    // Runs to the stride, not the width, so the padding bytes are written as 0: a 5-pixel row
    // fills 8 bytes.
    for (uint32_t x = 0; x < stride; x++) {
      uint8_t v = 0;
      if (x < bm.width) {
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
          v = (src[x >> 3] & (0x80 >> (x & 7))) ? OS_GLYPH_FULL : 0;
        } else {
          // The renderer's 0..num_grays-1 becomes 0..64, full coverage staying full.
          uint32_t top = bm.num_grays > 1 ? bm.num_grays - 1u : 255u;
          // Adding half of top rounds to nearest. With 256 grays top is 255, so 128 gives 8319 /
          // 255 = 32 and 255 gives 64.
          uint32_t level = (src[x] * (uint32_t)OS_GLYPH_FULL + top / 2) / top;
          v = (uint8_t)(level > OS_GLYPH_FULL ? OS_GLYPH_FULL : level);
        }
      }
      dst[x] = v;
    }
  }
  if (metrics) *metrics = gm;
  return (uint32_t)size;
}
