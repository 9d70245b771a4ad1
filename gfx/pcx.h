// 8-bit PCX pictures and raw 768-byte palettes: the readers that fill a Picture or a
// Palette for the resource table, the in-memory PcxImage with its loader, writer and
// run-length encoder, and saving a picture through the template image.
//
// Failures: every reader and the writer return null or false and leave a line naming the
// file and saying what is wrong in gfx_file_error() (gfx/file_error.h).
//
// Files are checked before they are decoded: the header's picture must be 1..32767 pixels
// each way, its bytes per line at least the width, and the file long enough for the
// header, the pixel data that size needs and the 769-byte palette trailer. Rows are
// bytes-per-line long in the file; pad bytes past the width are dropped. Decoders stop at
// the end of the pixel data; data that ends before every pixel is filled is an error.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/picture.h"

constexpr int32_t PCX_HEADER_SIZE = 128;
constexpr int32_t PCX_PALETTE_BYTES = 768;  // 256 x (red, green, blue) at the file's end
constexpr uint8_t PCX_PALETTE_MARKER = 12;  // the byte before the palette
constexpr int32_t PCX_TRAILER_BYTES = 1 + PCX_PALETTE_BYTES;
constexpr int32_t PCX_SIDE_MAX = 32767;     // a Picture's width and height are 16-bit
constexpr size_t PCX_FILE_MAX = 64u << 20;  // larger files are refused
constexpr int32_t PAL_RAW_BYTES = 768;      // a raw palette file: 256 x (red, green, blue)
constexpr int32_t PALETTE_BYTES = 1024;     // a Palette in memory

// Header field offsets (little-endian 16-bit values unless noted).
enum : int32_t {
  PCX_OFS_MANUFACTURER = 0,  // byte, 10
  PCX_OFS_VERSION = 1,       // byte, 5
  PCX_OFS_ENCODING = 2,      // byte, 1 = run-length
  PCX_OFS_BITS = 3,          // byte, 8 bits per pixel
  PCX_OFS_X_MIN = 4,         // signed
  PCX_OFS_Y_MIN = 6,         // signed
  PCX_OFS_X_MAX = 8,         // signed
  PCX_OFS_Y_MAX = 10,        // signed
  PCX_OFS_H_RES = 12,
  PCX_OFS_V_RES = 14,
  PCX_OFS_EGA_PALETTE = 16,  // 48 bytes
  PCX_OFS_PLANES = 65,       // byte
  PCX_OFS_BYTES_PER_LINE = 66,
  PCX_OFS_PALETTE_INFO = 68,
};

// PcxImage flags.
enum : uint32_t {
  PCX_FLAG_CREATED = 1,           // made by pcx_create
  PCX_FLAG_ENCODED = 2,           // data holds run-length bytes ready to write, else plain pixels
  PCX_FLAG_BORROWED_PALETTE = 4,  // the palette belongs to someone else; pcx_free leaves it
};

// A PCX picture held in memory.
struct PcxImage {
  uint8_t header[PCX_HEADER_SIZE];  // the file header
  uint32_t flags;                   // PCX_FLAG_*
  int32_t width;
  int32_t height;
  int32_t data_length;  // bytes in data
  uint8_t* data;        // width x height pixels (rows without gaps) or run-length bytes
  uint8_t* palette;     // 768 bytes of red, green, blue
  uint8_t marker;       // the byte written after the pixel data (12)
};

// pcx_load writes a line before and after reading a file, and one when it fails, to the
// debug output while this is non-zero (tests turn it off).
extern uint8_t g_pcx_log;

// ---- Readers for the resource table -------------------------------------------------
// Each loader is called as (path, block, capacity, size_out): block is a buffer of
// capacity bytes (a Picture block must be aligned for Picture), size_out (may be null)
// gets the bytes used.

// Bytes a picture resource needs: width x height + sizeof(Picture); 0 when the file
// cannot be opened or its header is unusable.
int32_t pcx_picture_size(const char* path);
// Reads the file into block: a Picture header (pixels just past it, hot spot (0, 0))
// followed by its pixels. Returns block, or null when the file cannot be read.
void* pcx_load_picture(const char* path, void* block, int32_t capacity, int32_t* size_out);
// Bytes a palette resource needs: 1,024.
int32_t pcx_palette_size(const char* path);
// Fills the red, green and blue bytes of a 1,024-byte Palette from the file's last 768
// bytes (flag bytes are left as they are); size_out = 1,024. Null on failure.
void* pcx_load_palette(const char* path, void* palette, int32_t capacity, int32_t* size_out);
// Reads header, pixels (into pixels, which holds pixels_capacity bytes) and palette (into
// palette's red, green and blue bytes; may be null); fills picture (pixels, width, height,
// hot spot (0, 0)). Rows are cut at their end: the rest of a run that would pass it is
// dropped. False on failure, with picture left as it was.
bool pcx_read(const char* path, Picture* picture, Palette* palette, uint8_t* pixels, int32_t pixels_capacity);
// Bytes a raw palette resource needs: 1,024.
int32_t pal_raw_size(const char* path);
// Copies the 768 bytes of a raw palette file into buffer as they are (triples, not the
// Palette layout); size_out = 1,024. Null on failure or when the file is not 768 bytes.
void* palette_load_raw(const char* path, void* buffer, int32_t capacity, int32_t* size_out);

// ---- Images --------------------------------------------------------------------------

// Reads a whole file into a new image with plain pixels and its own palette. The pixel
// data is decoded as one stream (runs may continue into the next row). Null on failure.
PcxImage* pcx_load(const char* path);
// A new image of width x height pixels with the template's header (or the default header
// when templ is null); palette (768 bytes) stays the caller's. flags PCX_FLAG_ENCODED asks
// for run-length encoding now. Null when the size is outside 1..32767 or memory runs out.
PcxImage* pcx_create(const PcxImage* templ, uint32_t flags, const uint8_t* pixels, int32_t width, int32_t height,
                     uint8_t* palette);
// A deep copy with plain pixels and its own palette; flags 0. Null when memory runs out.
PcxImage* pcx_clone(const PcxImage* image);
// Writes the image as a PCX file (through a temporary file renamed over the old one). The
// written header's x/y limits and bytes per line always match the data. False on failure.
bool pcx_write(const char* path, const PcxImage* image);
// Frees the data, the palette unless PCX_FLAG_BORROWED_PALETTE is set, and the image.
void pcx_free(PcxImage* image);

// ---- Run-length coding ---------------------------------------------------------------

// Encodes one row; out must hold 2 x width bytes. Returns the bytes written.
int32_t pcx_encode_row(const uint8_t* row, int32_t width, uint8_t* out);
// Decode run-length data of height rows of bytes_per_line bytes into width x height
// pixels (pixels may be null to only check the data). pcx_decode_rows cuts a run at the
// end of its row; pcx_decode_stream lets it continue into the next. Both return the bytes
// of data used, or -1 when the data ends before every pixel is filled.
int64_t pcx_decode_rows(const uint8_t* data, size_t length, uint8_t* pixels, int32_t width, int32_t height,
                        int32_t bytes_per_line);
int64_t pcx_decode_stream(const uint8_t* data, size_t length, uint8_t* pixels, int32_t width, int32_t height,
                          int32_t bytes_per_line);

// ---- Saving pictures -------------------------------------------------------------------

// The template image whose header and palette saved pictures and screenshots carry; null
// until gfx_pcx_template loads it from g_pcx_template_name.
extern PcxImage* g_pcx_template;
extern const char* g_pcx_template_name;  // the template PCX file among the game's files
// The template, loaded on first use; null when it cannot be loaded.
PcxImage* gfx_pcx_template();
// Writes the picture as a compressed 8-bit PCX with the template's header and palette.
// False (nothing written) when the template cannot be loaded or the write fails.
bool gfx_save_picture(const Picture* picture, const char* path);

// Writes an 8-bit frame (rows pitch bytes apart) with a 1,024-byte palette as a PCX file
// with the default header: the shape of the headless presenter's capture writer.
bool gfx_write_frame_pcx(const char* path, const uint8_t* pixels, int pitch, int width, int height,
                         const uint8_t* palette);
