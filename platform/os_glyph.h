// Glyphs of TrueType fonts as 8-bit coverage bitmaps: the font builder's view of a font
// file. A font is opened from a file at a point size (in place of a font chooser); each
// character gives a bitmap of its black box with coverage 0..64 (64 = fully covered) in
// rows padded to a multiple of 4 bytes, top row first, and its metrics.
#pragma once

#include <cstddef>
#include <cstdint>

struct OsFont;  // an open font at one size

// The default font of the builder and where it is looked for: the sans-serif face of
// Debian's fonts-dejavu-core package.
constexpr const char* OS_FONT_DEFAULT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Glyphs are rendered for a screen of this many dots per inch.
constexpr int32_t OS_FONT_DPI = 96;
// Result of os_glyph_gray8 for a character that cannot be rendered.
constexpr uint32_t OS_GLYPH_ERROR = 0xFFFFFFFFu;
// The largest coverage value of a glyph bitmap.
constexpr uint8_t OS_GLYPH_FULL = 64;

// Cell metrics of an open font, in pixels.
struct OsTextMetrics {
  int32_t height;   // cell height: ascent + descent
  int32_t ascent;   // baseline to the top of the cell
  int32_t descent;  // baseline to the bottom of the cell
};

// Metrics of one glyph, in pixels. An empty glyph (a space) has a 1 x 1 black box.
struct OsGlyphMetrics {
  uint32_t black_box_x;  // width of the inked box
  uint32_t black_box_y;  // height of the inked box
  int32_t origin_x;      // pen position to the box's left edge
  int32_t origin_y;      // baseline to the box's top edge, upward positive
  int16_t cell_inc_x;    // advance of the pen
  int16_t cell_inc_y;
};

// A 2 x 2 transform of the outlines, elements 16.16 fixed point, in the order
// m11, m12, m21, m22 (x' = m11 x + m21 y, y' = m12 x + m22 y, y upward).
struct OsGlyphTransform {
  int32_t m11;
  int32_t m12;
  int32_t m21;
  int32_t m22;
};

// The font file the builder uses when none is given: STARWAKE_FONT when set, else the
// default path when that file exists; null when neither is there.
const char* os_font_default_file();

// Opens a font file at a point size (1..500). Null on failure, with the reason (naming the
// file) in os_font_error().
OsFont* os_font_open(const char* path, int32_t point_size);
void os_font_close(OsFont* font);
const char* os_font_error();  // text of the last failure of this family

// The face's name ("DejaVu Sans").
const char* os_font_face_name(const OsFont* font);
void os_font_text_metrics(const OsFont* font, OsTextMetrics* out);

// The game's 8-bit character set for a Unicode character: the code (0..255), or -1 when
// the set has no such character.
int32_t os_unicode_to_game_char(uint32_t unicode);

// One character as an 8-bit coverage bitmap. code is a character of the game's 8-bit
// character set (Windows-1252: 128..159 hold the typographic signs, 160..255 are
// Latin-1); codes from 256 up are Unicode. With buffer null (or buffer_size 0) only the
// size in bytes is returned (stride x black_box_y, where stride is black_box_x rounded up
// to a multiple of 4; 0 for an empty glyph); otherwise the bitmap is written to buffer,
// which must hold that size. transform may be null (identity). Returns OS_GLYPH_ERROR
// when the font has no glyph for the code, the code is not a character, the glyph cannot
// be rendered or the buffer is too small; metrics are filled on success only.
uint32_t os_glyph_gray8(OsFont* font, uint32_t code, OsGlyphMetrics* metrics, uint32_t buffer_size, uint8_t* buffer,
                        const OsGlyphTransform* transform);
