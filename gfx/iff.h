// IFF (interchange file format) pictures and colour maps. A picture is a FORM of type
// "PBM " holding a BMHD bitmap header, a BODY of 8-bit chunky pixels (rows padded to an
// even length, uncompressed or ByteRun1) and an optional GRAB hot spot; a colour map is a
// FORM of type "ILBM" holding a CMAP chunk. The game reads these files and writes none.
//
// Failures: the readers return null (or 0 from the size function) and leave a line naming
// the file and saying what is wrong in gfx_file_error() (gfx/file_error.h). Refused: a
// wrong FORM identifier or form type, a chunk cut short by the end of the file, a BMHD or
// GRAB too short for its fields, a BMHD after or a BODY before the other, a BMHD, GRAB or
// BODY larger than the chunk buffer or holding fewer pixels than width x height, a picture outside
// 1..64,000 pixels (or 32,767 a side) or larger than the caller's block, and a file
// without BODY (pictures) or CMAP (colour maps).
// Chunks of other identifiers are passed over whatever their size.
#pragma once

#include <cstdint>
#include <cstdio>

#include "gfx/picture.h"

constexpr uint32_t IFF_CHUNK_MAX = 64000;          // bytes of chunk data the readers hold
constexpr int32_t IFF_PICTURE_MAX_PIXELS = 64000;  // width x height limit (320 x 200)
constexpr int32_t IFF_SIDE_MAX = 32767;            // a Picture's width and height are 16-bit
constexpr uint32_t IFF_BMHD_MIN = 11;              // BMHD bytes read: width, height .. compression
constexpr uint32_t IFF_GRAB_MIN = 4;

// The form types the two readers expect.
extern const char k_iff_picture_form[5];  // "PBM "
extern const char k_iff_palette_form[5];  // "ILBM"

// iff_read_chunk results other than a size.
enum : int32_t {
  IFF_CHUNK_END = -1,  // the file ends where a chunk header would start
  IFF_CHUNK_CUT = -2,  // the chunk header or its data is cut short by the end of the file
};

// Chunk data bytes in the file: the size plus the pad byte of an odd size.
constexpr uint32_t iff_padded_size(uint32_t size) { return size + (size & 1u); }

// Bytes the picture needs as a resource: width x height + sizeof(Picture); 0 when it
// cannot be read (it is loaded into a scratch block to learn this).
int32_t iff_picture_size(const char* path);
// Reads the picture into block (capacity bytes, aligned for Picture): a Picture header
// with pixels just past it, then the pixels. The hot spot is written only by a GRAB chunk.
// size_out (may be null) = width x height + sizeof(Picture). Returns block or null.
void* iff_load_picture(const char* path, void* block, int32_t capacity, int32_t* size_out);
// Bytes a colour-map resource needs: 1,024.
int32_t iff_palette_size(const char* path);
// Fills the red, green and blue bytes of a 1,024-byte Palette from each CMAP chunk (a
// short CMAP sets only the entries it holds; flag bytes are left). size_out = 1,024.
void* iff_load_palette(const char* path, void* palette, int32_t capacity, int32_t* size_out);

// Reads one chunk: its 8-byte header into header and its padded data into data, which
// holds capacity bytes. The size is taken from the last three bytes of the size field. A
// chunk whose padded data is larger than capacity is read past and not stored (the caller
// compares iff_padded_size(size) with capacity). Returns the size, IFF_CHUNK_END or
// IFF_CHUNK_CUT.
int32_t iff_read_chunk(FILE* file, uint8_t header[8], uint8_t* data, uint32_t capacity);
// From BMHD data (at least IFF_BMHD_MIN bytes): sets the picture's width and height;
// returns the compression byte (0 = none, else ByteRun1).
uint8_t iff_read_bmhd(const uint8_t* data, Picture* picture);
// From GRAB data (at least IFF_GRAB_MIN bytes): sets the picture's hot spot.
void iff_read_grab(const uint8_t* data, Picture* picture);
// Write the picture's width x height pixels from an uncompressed or a ByteRun1 body of
// length bytes, dropping the pad byte of odd-width rows; pixels must hold width x height.
// ByteRun1: control n = 0..127 copies n + 1 bytes, -1..-127 repeats the next byte 1 - n
// times, -128 does nothing; output stops at width x height. Both return width x height,
// or 0 when the body ends before every pixel is filled.
int32_t iff_copy_rows(const uint8_t* data, uint32_t length, uint8_t* pixels, const Picture* picture);
int32_t iff_unpack_rows(const uint8_t* data, uint32_t length, uint8_t* pixels, const Picture* picture);
// Turns count (at most 256) red, green, blue triples into the first three bytes of the
// palette's first count entries.
void palette_expand_rgb(const uint8_t* rgb, Palette* palette, int32_t count = 256);
