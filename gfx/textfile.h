// Text-file loaders of the resource table: a whole text file as one NUL-terminated block,
// and the sequence table, the stroke font's glyphs read from a sequence text file.
//
// Sequence text file: 128 records in code order, fields separated by white space (a
// record is written on a line of its own by convention):
//   code count token token ...
// code must equal the record's position (0..127) and count is the number of tokens. A
// token is a letter, a column 0..7, a comma and a row 0..15 with no space inside, as in
// "U2,5". It becomes the stroke byte (row << 4) | (column << 1) | (1 when the letter is
// U, else 0): U moves the pen, any other letter draws a line. A drawing token at column 0,
// row 0 would be the byte 0 that ends a glyph, so it is refused.
//
// Sequence table (RES_SEQUENCE_TABLE, SEQTAB_BLOCK_BYTES): SEQTAB_CODES pointers, one per
// code, each to a NUL-terminated string of stroke bytes; the strings follow the pointer
// table directly inside the block, in code order.
//
// Failures: null or 0, with one line naming the file in gfx_file_error() (gfx/file_error.h).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t SEQTAB_CODES = 128;
constexpr int32_t SEQTAB_BLOCK_BYTES = 10000;
constexpr int32_t SEQTAB_STRINGS_OFFSET = (int32_t)(SEQTAB_CODES * sizeof(uint8_t*));
constexpr size_t SEQTAB_FILE_MAX = 1u << 20;  // larger sequence text files are refused
constexpr size_t TEXT_FILE_MAX = 64u << 20;   // larger text files are refused

// The pointer table at the start of a loaded sequence table block.
inline uint8_t* const* seqtab_glyphs(const void* block) { return static_cast<uint8_t* const*>(block); }

// The file's size + 1 (room for the closing NUL); 0 when it cannot be opened or is larger
// than TEXT_FILE_MAX.
int32_t file_size_plus_one(const char* path);
// Reads the whole file into buffer (capacity bytes, at least its size + 1) and appends a
// NUL; size_out (may be null) = the file's size. Returns buffer, or null.
void* file_load_whole(const char* path, void* buffer, int32_t capacity, int32_t* size_out);

// Bytes of a sequence table: SEQTAB_BLOCK_BYTES.
int32_t seqtab_size(const char* path);
// Reads a sequence text file into block (capacity bytes, aligned for pointers), bounded by
// the block: a record out of order, a malformed or out-of-range token, a count that does
// not match the tokens, a file that ends before record 127, or strings that do not fit
// the block fail. size_out is not written. Returns block or null.
void* seqtab_load(const char* path, void* block, int32_t capacity, int32_t* size_out);
// Packs count space-separated tokens of text into stroke bytes at out (capacity bytes)
// and closes them with a NUL. Returns the stroke bytes written (without the NUL), or -1
// when text holds fewer than count well-formed tokens or out is too small.
int32_t seqtab_pack_tokens(int32_t count, const char* text, uint8_t* out, int32_t capacity);
// The stroke byte of one token at *p ("U2,5"), which must end at a space, a tab, a line
// end or the end of the text; *p moves past it. Null when the token is well formed, else
// what is wrong with it.
const char* seqtab_parse_token(const char** p, uint8_t* byte_out);
