// The memory pixel buffer device: the built-in device of every pixel buffer whose pixels
// lie in ordinary memory (buffers the library allocates, their sub-buffers, buffers read
// from files, and records a caller fills in by hand). Its methods address pixels
// directly, clip every point and rectangle to the buffer's area, and hand the moving and
// setting of pixels to a few block routines.
//
// Sound behaviour beyond the plain algorithm: whole-area copies refuse areas of different
// sizes (4098); a resized sub-buffer gets a block of its own (its base offsets start
// again at 0), so that it never addresses outside its block. Slot 4 and slot 9 work only
// on buffers that are resource blocks (not on records filled in by hand).
#pragma once

#include <cstddef>
#include <cstdint>

#include "r3d/core/r3d_pixbuf.h"
#include "r3d/core/r3d_template.h"

// The module's state: the anchor of every memory buffer, the tag template of memory
// buffers (width, height, pixel type and pixel bits), and the template that match
// requests are parsed through (made on first use under the anchor).
extern void* g_pix_anchor;
extern TagTemplate* g_mempix_tmpl;
extern TagTemplate* g_mempix_match_tmpl;
// The memory device's method table.
extern const PixelBufferOps g_mempix_ops;

// Allocation (r3d_pix_allocate): see there.
PixelBuffer* r3d_pix_allocate_impl(uint32_t type, uint32_t width, uint32_t height, void* pixels, uint32_t flags);

// The methods.
void r3d_mempix_free(DriverObject* self);
const char* r3d_mempix_identifier(DriverObject* self);
uint32_t r3d_mempix_class_tag(DriverObject* self);
int32_t r3d_mempix_is_class(DriverObject* self, uint32_t tag);
DriverObject* r3d_mempix_device(DriverObject* self);
size_t r3d_mempix_memory_used(DriverObject* self);
TagTemplate* r3d_mempix_tag_template(DriverObject* self);
int32_t r3d_mempix_op17(PixelBuffer* self);
int32_t r3d_mempix_resize(PixelBuffer* self, uint32_t width, uint32_t height);
int32_t r3d_mempix_match(PixelBuffer* self, PixelBuffer** out, const TagValue* list);
int32_t r3d_pix_allocate_from(PixelBuffer* self, PixelBuffer** out, const PixRect* rect);
int32_t r3d_mempix_copy_to(PixelBuffer* self, PixelBuffer* source);  // slots 21, 22: source into self
int32_t r3d_mempix_copy_from(PixelBuffer* self, PixelBuffer* dest);  // slot 23: self into dest
int32_t r3d_mempix_fill(PixelBuffer* self, uint32_t value);
int32_t r3d_mempix_rects_copy_to(PixelBuffer* self, PixelBuffer* source, const PixRect* rects, int32_t n);
int32_t r3d_mempix_rects_copy_from(PixelBuffer* self, PixelBuffer* dest, const PixRect* rects, int32_t n);
int32_t r3d_mempix_rects_fill(PixelBuffer* self, uint32_t value, const PixRect* rects, int32_t n);
int32_t r3d_mempix_rect_copy_to(PixelBuffer* self, const PixPoint* to, PixelBuffer* source, const PixRect* from);
int32_t r3d_mempix_rect_copy_from(PixelBuffer* self, const PixPoint* to, PixelBuffer* dest, const PixRect* from);
// Nearest-pixel stretches (clipped to both areas).
int32_t r3d_mempix_stretch_to(PixelBuffer* self, const PixRect* to, PixelBuffer* source, const PixRect* from);
int32_t r3d_mempix_stretch_from(PixelBuffer* self, const PixRect* to, PixelBuffer* dest, const PixRect* from);
int32_t r3d_mempix_rect_fill(PixelBuffer* self, const PixRect* rect, uint32_t value);
int32_t r3d_mempix_pixel_set(PixelBuffer* self, const PixPoint* at, uint32_t value);
// A line: both end points and the pixels of the rounded (Bresenham) path between them,
// each drawn when it lies inside the area.
int32_t r3d_mempix_line(PixelBuffer* self, const PixPoint* from, const PixPoint* to, uint32_t value);
int32_t r3d_mempix_copy_bits(PixelBuffer* self, const PixPoint* at, const uint8_t* bits, int32_t bits_row_bytes,
                             const PixRect* from, uint32_t value);
// Glyph after glyph (copy_bits); a character outside the font's codes draws nothing but
// takes its place.
int32_t r3d_mempix_text(PixelBuffer* self, const PixPoint* at, const PixFont* font, const char* text, uint32_t value);
// The value at a point inside the area (4098 outside, the value left unchanged).
int32_t r3d_mempix_pixel_query(PixelBuffer* self, uint32_t* value, const PixPoint* at);
int32_t r3d_mempix_lock(PixelBuffer* self, int32_t mode);  // 0: the pixels are always valid
int32_t r3d_mempix_unlock(PixelBuffer* self);
int32_t r3d_mempix_unsupported_a(PixelBuffer* self);  // 4104
int32_t r3d_mempix_unsupported_b(PixelBuffer* self);  // 4098

// Cleared-area tracking. A whole-buffer fill of a buffer the renderer draws into (8-bit
// index, 15- or 16-bit colour, depth) whose pixels are still the block this device made
// for it remembers the value; what writes into the buffer after it widens a rectangle
// (the renderer's drawing, reported here) or ends the tracking (every other operation of
// the device on any buffer over those pixels, a lock, a resize, a free, a new buffer, a
// record that points elsewhere, a fill of another value). A later fill with the same value
// then rewrites only that rectangle, the rest being still in the cleared state. Such a
// buffer's pixels are written only through the library and the renderer: code that wrote
// them through the pointer between two fills would have to call r3d_mempix_touched
// first (a sub-buffer, a record filled in by hand and a caller's block are never tracked).
//
// The renderer wrote into the area's rectangle of columns x0..x1 and rows y0..y1
// (inclusive; nothing when x0 > x1 or y0 > y1) through the pixel pointer.
void r3d_mempix_drawn(PixelBuffer* buffer, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Something wrote into the buffer's pixels: every tracking over them ends.
void r3d_mempix_touched(const PixelBuffer* buffer);
// Ends every tracking (the library's pixel buffers begin or end).
void r3d_mempix_tracking_end();

// Block routines: an address, the memory qualifier beside it, counts and the bytes per
// pixel; a value is written as its low bytes-per-pixel bytes.
void r3d_mempix_block_fill(uint8_t* address, uint32_t qualifier, size_t count, uint32_t bpp, uint32_t value);
void r3d_mempix_block_copy(uint8_t* to, uint32_t to_qualifier, const uint8_t* from, uint32_t from_qualifier,
                           size_t count, uint32_t bpp);
void r3d_mempix_block_fill_2d(uint8_t* address, uint32_t qualifier, uint32_t width, uint32_t height, int32_t row_bytes,
                              uint32_t bpp, uint32_t value);
void r3d_mempix_block_copy_2d(uint8_t* to, uint32_t to_qualifier, const uint8_t* from, uint32_t from_qualifier,
                              uint32_t width, uint32_t height, int32_t to_row_bytes, int32_t from_row_bytes,
                              uint32_t bpp);
void r3d_mempix_pixel_store(uint8_t* address, uint32_t qualifier, uint32_t bpp, uint32_t value);
// The qualifier of new pixel memory (flat memory: 0).
uint32_t r3d_mempix_qualifier();

// Clipping: the outputs are in area coordinates.
bool r3d_mempix_clip_point(PixPoint* out, const PixPoint* point, const PixelBuffer* buffer);
bool r3d_mempix_clip_rect(PixRect* out, const PixRect* rect, const PixelBuffer* buffer);
// The source rectangle clipped to the source area and, placed at the destination point,
// to the destination area, both by the same amounts.
bool r3d_mempix_clip_copy(PixRect* out_from, PixPoint* out_to, const PixRect* from, const PixPoint* to,
                          const PixelBuffer* dest, const PixelBuffer* source);

// Whole-area and rectangle copies between two buffers whose pixels are addressable
// (the memory device's own copies, and the generic copy through direct locks).
int32_t r3d_mempix_copy_area(PixelBuffer* dest, PixelBuffer* source);
int32_t r3d_mempix_copy_rect(PixelBuffer* dest, const PixPoint* to, PixelBuffer* source, const PixRect* from);
int32_t r3d_mempix_stretch_rect(PixelBuffer* dest, const PixRect* to, PixelBuffer* source, const PixRect* from);
