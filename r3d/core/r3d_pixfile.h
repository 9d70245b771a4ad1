// Pixel buffer files and the pixel buffer module.
//
// A pixel buffer file is a chunk file of file type 2. After the header chunk, each
// buffer is: chunk 61, its header record (with row_bytes = width x bytes per pixel); when
// it has a palette, the palette's own chunks followed by an empty chunk 34 (which
// attaches the buffer read just before to the one below it); chunk 33, its pixels (one
// block whose elements are the area's rows without padding, row 0 first, or one element
// holding the whole pyramid of a buffer with mip_offset); then the end chunk.
//
// Readers check what they read: a known pixel type, rows that fit, exactly the pixel
// bytes the header calls for, one pixel chunk per buffer, palettes attached to a buffer;
// a file that ends inside a buffer gives no buffer. Each failure is a fatal report
// naming the file (and, when the handler returns, no buffer).
#pragma once

#include <cstdint>

#include "r3d/core/r3d_chunk.h"
#include "r3d/core/r3d_image.h"
#include "r3d/core/r3d_pixbuf.h"

// The file type, and the chunks of a buffer.
constexpr uint32_t R3D_PIX_FILE_TYPE = 2;
constexpr uint32_t R3D_CHUNK_PIXBUF = 61;      // header
constexpr uint32_t R3D_CHUNK_PIXBUF_OLD = 17;  // the older header form (read only)
constexpr uint32_t R3D_CHUNK_PIXELS = 33;
constexpr uint32_t R3D_CHUNK_ADD_PALETTE = 34;

// The header records: the buffer's identifier, type, size, row bytes, pyramid offset and
// origin; the older form holds the type and size only.
extern const RecordTemplate g_pix_header_tmpl;
extern const RecordTemplate g_pix_header_tmpl_old;
// The reading handlers: 61, the older header, 33, 34 and the end chunk (which stops).
extern const ChunkHandlerTable g_pix_chunk_handlers;
// The module's built-in image.
extern Image g_pix_image;

// The buffer of the file when it holds exactly one (reading stops after the first), or
// null (also when the file cannot be opened).
PixelBuffer* r3d_pix_load(const char* file_name);
// Reads at most count buffers into out; the number read (0 when the file cannot be opened).
int32_t r3d_pix_load_many(const char* file_name, PixelBuffer** out, uint16_t count);
// Saves one buffer: 1, or 0 when the file cannot be made or written.
int32_t r3d_pix_save(const char* file_name, PixelBuffer* buffer);
// Saves count buffers: count, or 0 when the file cannot be made or written.
int32_t r3d_pix_save_many(const char* file_name, PixelBuffer* const* buffers, int32_t count);
// Writes the chunks of one buffer (61, its palette with 34, 33); 0.
int32_t r3d_pix_write(PixelBuffer* buffer, ChunkFile* cf);

// The chunk handlers.
int32_t r3d_chunk_pixbuf_61(ChunkFile* cf, uint32_t id, uint32_t length, uint32_t count);
int32_t r3d_chunk_pixbuf(ChunkFile* cf, uint32_t id, uint32_t length, uint32_t count);
int32_t r3d_chunk_pixels(ChunkFile* cf, uint32_t id, uint32_t length, uint32_t count);
int32_t r3d_chunk_add_palette(ChunkFile* cf, uint32_t id, uint32_t length, uint32_t count);

// Module begin (the anchor, classes 2 and 3, the built-in image; 0 or 4099) and end
// (frees every memory pixel buffer still alive).
int32_t r3d_pix_begin();
void r3d_pix_end();
