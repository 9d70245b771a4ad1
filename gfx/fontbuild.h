// The font builder: turns a TrueType font file into a bitmap Font, one glyph picture per
// character 32..255 rendered as an 8-bit coverage bitmap, and shows the glyphs on the back
// buffer as a preview. Two variants: smooth (rendered at the chosen size and halved in
// both directions) and glow (full size, each glyph trimmed to its inked columns). A few
// small image filters (blurs, an average) belong to the tool as well.
//
// The font and its size come from the source set with fontgen_set_source (in place of a
// font chooser); the glyphs come through g_fontgen_ops, which tests may replace.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/font.h"
#include "gfx/picture.h"
#include "platform/os_glyph.h"

// Bytes of each of the builder's work buffers. A glyph whose bitmap is larger is skipped
// (its character keeps the space picture).
constexpr int32_t FONTGEN_WORK_BYTES = 5000;
// Scale of fontgen_fixed: 65,536 makes the outline transform the identity.
constexpr double FONTGEN_FIXED_SCALE = 65536.0;
// A level above this inks its column (fontgen_glyph_extent).
constexpr uint8_t FONTGEN_INK_LEVEL = 144;
// Glyph levels are min(coverage, 63) x 4.
constexpr uint8_t FONTGEN_LEVEL_MAX = 252;
constexpr int32_t FONTGEN_POINTS_DEFAULT = 12;

// Where the builder takes its glyphs from: the platform's glyph family by default.
struct FontgenOps {
  OsFont* (*choose)();                                  // the font to build, or null (nothing is built)
  void (*text_metrics)(const OsFont*, OsTextMetrics*);  // its cell height
  uint32_t (*glyph)(OsFont*, uint32_t code, OsGlyphMetrics*, uint32_t buffer_size, uint8_t* buffer,
                    const OsGlyphTransform*);  // as os_glyph_gray8
  void (*release)(OsFont*);                    // done with the font
};
extern FontgenOps g_fontgen_ops;

extern Font* g_built_font;          // the font built last (owned by whoever asked for it)
extern char g_fontgen_status[128];  // "<face name>, <size> pt" of the font chosen last
// Shows the back buffer after a build, so the preview can be seen; registered by the
// display module (null: the preview stays in the back buffer until the next present).
extern void (*g_fontgen_present)();

// The font file (null: os_font_default_file()) and point size the builder renders.
void fontgen_set_source(const char* path, int32_t point_size);

// Builds a smooth (halved) font; extra_advance is added to every advance and extra_line to
// the line height. Null when the font cannot be opened (the reason is in gfx_file_error()).
Font* fontgen_build_smooth(int32_t extra_advance, int32_t extra_line);
// Builds a full-size font whose glyphs are trimmed to their inked columns; null as above.
Font* fontgen_build_glow(int32_t extra_advance, int32_t extra_line);
// Frees a built font and each of its distinct glyph pictures.
void fontgen_free_font(Font* font);
// A zero-filled glyph picture block (the header, then width x height pixels) of the kind
// fontgen_free_font frees; null when memory runs out.
Picture* fontgen_new_picture(int32_t width, int32_t height);

// Opens the source font and writes its face name and size into g_fontgen_status; null
// (with gfx_file_error() set) when it cannot be opened. The default of g_fontgen_ops.choose.
OsFont* fontgen_choose_font();

// Converts a gray glyph bitmap (coverage 0..64, rows padded to a multiple of 4 bytes) to
// width x height levels min(v, 63) x 4 without the padding.
void fontgen_gray_to_bytes(const uint8_t* gray, uint8_t* levels, int32_t width, int32_t height);
// Averages each 2 x 2 block of width x height levels into (width + 1) / 2 x (height + 1) / 2
// pixels, (a + b + c + d) / 4; pixels outside the source count as 0.
void fontgen_downsample2(const uint8_t* levels, uint8_t* out, int32_t width, int32_t height);
// Finds the inked columns of a glyph (a pixel above FONTGEN_INK_LEVEL): sets hot_x to the
// first and returns the number of columns from the first to the last inked one; with no
// inked column it returns the full width and leaves hot_x alone.
int32_t fontgen_glyph_extent(Picture* picture);
// The pixel at (x, y), 0 outside the image.
uint8_t fontgen_pixel(const uint8_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y);
// Weighted 3 x 3 sum (0 1 0 / 1 4 1 / 0 1 0) / 8, and the plain 5 x 5 sum / 25.
uint8_t fontgen_blur3(const uint8_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y);
uint8_t fontgen_blur5(const uint8_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y);
// The blurs applied to every pixel, row by row (out must not be pixels).
void fontgen_blur3_image(const uint8_t* pixels, uint8_t* out, int32_t width, int32_t height);
void fontgen_blur5_image(const uint8_t* pixels, uint8_t* out, int32_t width, int32_t height);
// out = (a + b) / 2 pixel by pixel.
void fontgen_average(const uint8_t* a, const uint8_t* b, uint8_t* out, int32_t width, int32_t height);
// value x FONTGEN_FIXED_SCALE converted toward zero: a 16.16 fixed-point value.
int32_t fontgen_fixed(double value);
