// Font files in their two layouts, and fonts built from one IFF picture per character.
//
// Glyph record (both layouts), little-endian: a 12-byte picture header followed by the
// pixels, row after row:
//   0  u32  pixel pointer (meaningless in a file; written as 0)
//   4  i16  width          6  i16  height
//   8  i16  hot spot x    10  i16  hot spot y (the baseline row)
//  12  width x height pixels
// Layout A (resource RES_FONT): 256 u32 offsets from the file start of each character's
// record, then the records. The first record (at 1,024) is character 32's; every
// character sharing that picture points to it; every other character has a record of
// its own, in code order. Advances and line height are not stored: the loader derives
// them (advance = width + 1).
// Layout B (resource RES_FONT_IMAGE): 256 i16 advances, i16 line height, i16 spare (0),
// 256 u32 offsets, then the records shared as in layout A (the first at 1,540).
//
// A loaded font is one block: the Font, one Picture header per character code, then the
// file image; the glyph pictures point at the pixels of their records inside the image
// (the in-memory Picture is wider than the file's 12-byte header, so the glyph table is
// built beside the image instead of in place).
//
// Loaders check every offset and glyph size against the file before they build any
// glyph and refuse a file whose records lie inside its header or run past its end.
// Failures: null, false or 0, with one line naming the file in gfx_file_error()
// (gfx/file_error.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/font.h"

constexpr int32_t FONT_RECORD_HEADER = 12;            // bytes of a record's picture header
constexpr int32_t FONT_TABLE_BYTES = 4 * FONT_CODES;  // the offset table
constexpr int32_t FONT_A_HEADER = FONT_TABLE_BYTES;   // layout A: records start here
constexpr int32_t FONT_B_OFS_LINE_HEIGHT = 2 * FONT_CODES;
constexpr int32_t FONT_B_OFS_SPARE = FONT_B_OFS_LINE_HEIGHT + 2;
constexpr int32_t FONT_B_OFS_TABLE = FONT_B_OFS_SPARE + 2;              // 516
constexpr int32_t FONT_B_HEADER = FONT_B_OFS_TABLE + FONT_TABLE_BYTES;  // 1,540
constexpr size_t FONT_FILE_MAX = 16u << 20;  // larger font files are refused (and not written)
// Bytes a loaded font block holds besides the file image.
constexpr int32_t FONT_BLOCK_OVERHEAD = (int32_t)(sizeof(Font) + FONT_CODES * sizeof(Picture));
static_assert(sizeof(Font) % alignof(Picture) == 0);

// ---- Layout A ---------------------------------------------------------------------------
// Resource size of a layout-A font: the file's size + FONT_BLOCK_OVERHEAD; 0 when the file
// cannot be opened or is larger than FONT_FILE_MAX.
int32_t font_file_size(const char* path);
// Reads a layout-A file into block (capacity bytes, aligned for Font), which becomes a
// Font: advance = width + 1, line_height = height of 'A' + descent of 'g' + 2. size_out
// (may be null) = the resource size. Returns block, or null.
void* font_load(const char* path, void* block, int32_t capacity, int32_t* size_out);
// Writes the font as a layout-A file (a temporary file renamed over the old one). False
// when character 32 has no picture, a glyph has a negative size, the file would exceed
// FONT_FILE_MAX or cannot be written. A null glyph is written as sharing the space record.
bool font_save(const Font* font, const char* path);

// ---- Layout B ---------------------------------------------------------------------------
// Resource size of a layout-B font: the file's size + FONT_BLOCK_OVERHEAD; 0 on failure.
int32_t font_image_file_size(const char* path);
// Reads a layout-B file into block: the advances are the file's; line_height = tallest of
// 'A'..'Z' + deepest descent of 'a'..'z' (the stored value is not used). Returns block or null.
void* font_load_image(const char* path, void* block, int32_t capacity, int32_t* size_out);
// Writes the font as a layout-B file; as font_save otherwise.
bool font_save_image(const Font* font, const char* path);

// ---- Records ----------------------------------------------------------------------------
// Bytes of the glyph records a save writes (the shared space record once, then one record
// a character with a picture of its own); -1 when the font cannot be saved (see font_save).
int64_t font_records_size(const Font* font);
// Copies the record (header and pixels) of character code's glyph to *cursor, advances
// *cursor past it and returns the record's position; null (nothing written) when it would
// pass end.
uint8_t* font_append_glyph(const Font* font, int32_t code, uint8_t** cursor, const uint8_t* end);

// ---- Fonts from one picture per character -----------------------------------------------
constexpr int32_t FONT_GLYPH_BASE_MAX = 100;  // characters of a glyph picture's base name
extern const char k_font_glyph_separator[];   // two characters between base name and code
extern const char k_font_glyph_extension[];   // four characters, the IFF pictures' extension
// Writes the file name of character code's picture: base + separator + three-digit code +
// extension. False when the base name is longer than FONT_GLYPH_BASE_MAX or out is short.
bool font_glyph_file_name(const char* base_name, int32_t code, char* out, size_t out_size);
// Loads the IFF picture of one character into a new zero-filled heap block, raises its hot
// spot y by 1 and makes it glyphs[code].
// False (glyph left alone) when the picture is missing or unreadable.
bool font_load_glyph(Font* font, const char* base_name, int32_t code);
// Fills the glyph table from the pictures base_name + separator + code: character 32's
// picture for all 256 codes, then those of 33..126, 145..148, 153, 161, 163, 166, 169,
// 174, 176, 178, 179, 191 and 192..255 where they exist; with a space picture, 'a'..'z'
// take the pictures of 'A'..'Z'. Advances and line height are left alone. False when the
// space picture is missing (the glyphs without a picture are null then).
bool font_build_from_pictures(Font* font, const char* base_name);
// Frees the glyph pictures of a font built from pictures (each distinct picture once) and
// nulls the glyph table.
void font_free_pictures(Font* font);
