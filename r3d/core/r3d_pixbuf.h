// Pixel buffers: the 3D library's one kind of raster (screens, offscreen colour and depth
// buffers, texture maps, shade tables, palettes). Every buffer points to the method table
// of the device that owns it; the operations below are thin wrappers that fill in the
// memory device's table when a record has none, pack their arguments into points,
// rectangles or tag-value lists, and call one method slot. Operations between two buffers
// choose the slot by where the pixels live (same device, addressable source, addressable
// destination, or neither: then the pixels move through direct locks).
//
// Points and rectangles are relative to the buffer's drawing origin: column = x +
// origin_x, row = y + origin_y. The pixel at area column c, row r is at pixels +
// (base_y + r) x row_bytes + (base_x + c) x bytes per pixel; a negative row_bytes means
// rows run upward in memory (row 0 is the highest row).
#pragma once

#include <cstddef>
#include <cstdint>

#include "r3d/core/r3d_object.h"

struct PixelBuffer;

// Flags of a pixel buffer.
constexpr uint8_t R3D_PIX_DEVICE_OWNED = 0x01;  // the pixels are not addressable outside a direct lock
constexpr uint8_t R3D_PIX_CONTIGUOUS = 0x02;    // row_bytes = width x bytes per pixel: the area is one run
constexpr uint8_t R3D_PIX_WHOLE_ROWS = 0x04;    // row_bytes x 8 is a multiple of the bits per pixel

// Flags of r3d_pix_allocate.
constexpr uint32_t R3D_PIX_ALLOC_BOTTOM_UP = 0x1;  // rows run upward in memory
constexpr uint32_t R3D_PIX_ALLOC_NO_PIXELS = 0x2;  // leave pixels unset (the caller gives the block later)

// Pixel types the library names (indices into g_pix_types).
constexpr uint8_t R3D_PIXEL_INDEX8 = 3;  // 8-bit palette index (also the placeholder while a file's header is read)
constexpr uint8_t R3D_PIXEL_RGB555 = 4;  // 15-bit colour, 5 bits each of red, green, blue, red highest
constexpr uint8_t R3D_PIXEL_RGB565 = 5;  // 16-bit colour
constexpr uint8_t R3D_PIXEL_RGB888 = 6;  // 24-bit colour, bytes blue, green, red
constexpr uint8_t R3D_PIXEL_XRGB = 7;    // 32-bit colour 0x00RRGGBB (the palette type)
constexpr uint8_t R3D_PIXEL_DEPTH16 = 11;
constexpr uint8_t R3D_PIXEL_DEPTH32 = 12;
constexpr uint8_t R3D_PIXEL_DEPTH8 = 22;
constexpr uint8_t R3D_PIXEL_TYPE_COUNT = 24;

// One entry of the pixel type table.
struct PixelTypeInfo {
  uint16_t bits;          // bits per pixel; 0: no such type
  uint16_t element_size;  // the unit in which rows go to and from chunk files
  uint16_t row_align;     // rows are padded to a multiple of this many pixels
  uint16_t kind;          // R3D_PIX_KIND_*
};
// The kinds of pixel type (the fourth value of an entry, r3d_pix_type_info_b).
constexpr uint16_t R3D_PIX_KIND_INDEXED = 1;  // palette indices
constexpr uint16_t R3D_PIX_KIND_DIRECT = 2;   // colour values
constexpr uint16_t R3D_PIX_KIND_DEPTH = 3;    // depth values
extern const PixelTypeInfo g_pix_types[R3D_PIXEL_TYPE_COUNT];

// A point and a rectangle, relative to the origin of the buffer they refer to.
struct PixPoint {
  int32_t x, y;
};
struct PixRect {
  int32_t x, y, width, height;
};

// A bitmap font: glyphs of height rows, each row glyph_row_bytes bytes with the leftmost
// pixel in the top bit, for the codes first_code to first_code + code_count - 1.
struct PixFont {
  uint32_t flags;  // 0x1: proportional (widths from the table)
  uint16_t cell_width;
  uint16_t height;
  const int8_t* widths;  // per character code 0..127 (proportional fonts)
  uint16_t first_code;
  uint16_t code_count;
  uint16_t glyph_row_bytes;
  const uint8_t* glyphs;  // code_count x height x glyph_row_bytes bytes
};
constexpr uint32_t R3D_FONT_PROPORTIONAL = 0x1;
// The font of text operations given none: 3 by 5 glyphs in cells of width 3 (one column
// between characters), codes 32 to 126.
extern const PixFont g_r3d_default_font;

// A pixel buffer (a block of class 2).
struct PixelBuffer {
  const struct PixelBufferOps* ops;  // the owning device's methods; null: the memory device
  const char* identifier;            // the buffer's name, or null
  uint8_t* pixels;                   // row 0 of the pixel block
  uint32_t qualifier;                // the memory qualifier passed beside pixel addresses
  PixelBuffer* palette;              // a palette buffer, or null
  uint32_t clear_mark;               // the memory device's mark of a buffer whose cleared area it tracks (0: none)
  uint32_t reserved1;
  uint8_t* own_block;  // the pixel block the memory device made for this buffer, or null
  uint8_t reserved[4];
  int16_t row_bytes;   // bytes from one row to the next (negative: upward)
  int16_t mip_offset;  // non-zero: the block holds a pyramid of halved copies after the image
  uint8_t type;        // index into g_pix_types
  uint8_t flags;       // R3D_PIX_*
  int16_t unused;
  uint16_t base_x, base_y;     // this area's place in the pixel block (sub-buffers)
  uint16_t width, height;      // the area's size
  int16_t origin_x, origin_y;  // the drawing origin
  uint8_t reserved2[4];
  void* stored_buffer;  // the renderer's prepared copy (texture maps, shade tables), or null
};
static_assert(offsetof(PixelBuffer, row_bytes) == 60 && offsetof(PixelBuffer, stored_buffer) == 88, "record layout");

// The method table of a pixel buffer device. Slots 0 to 16 are the driver-object base
// (they take the buffer as a DriverObject); every pixel slot takes the buffer whose table
// it is first and returns a result code (0; 4098 failed or unsupported; 4104 not provided).
struct PixelBufferOps {
  ObjMethods common;                                                                 // 0-16
  int32_t (*op17)(PixelBuffer* self);                                                // 17
  int32_t (*resize)(PixelBuffer* self, uint32_t width, uint32_t height);             // 18
  int32_t (*match)(PixelBuffer* self, PixelBuffer** out, const TagValue* list);      // 19
  int32_t (*sub_buffer)(PixelBuffer* self, PixelBuffer** out, const PixRect* rect);  // 20
  int32_t (*copy_same)(PixelBuffer* self, PixelBuffer* source);                      // 21
  int32_t (*copy_from)(PixelBuffer* self, PixelBuffer* source);                      // 22
  int32_t (*copy_to)(PixelBuffer* self, PixelBuffer* destination);                   // 23 (on the source)
  int32_t (*fill)(PixelBuffer* self, uint32_t value);                                // 24
  int32_t (*double_buffer)(PixelBuffer* self, PixelBuffer* back);                    // 25 (on the screen)
  int32_t (*rects_copy_same)(PixelBuffer* self, PixelBuffer* source, const PixRect* rects, int32_t n);  // 26
  int32_t (*rects_copy_from)(PixelBuffer* self, PixelBuffer* source, const PixRect* rects, int32_t n);  // 27
  int32_t (*rects_copy_to)(PixelBuffer* self, PixelBuffer* dest, const PixRect* rects, int32_t n);      // 28
  int32_t (*rects_fill)(PixelBuffer* self, uint32_t value, const PixRect* rects, int32_t n);            // 29
  int32_t (*rects_op30)(PixelBuffer* self, uint32_t value, const PixRect* rects, int32_t n);            // 30
  int32_t (*rect_op31)(PixelBuffer* self, const PixRect* rect, uint32_t value);                         // 31
  int32_t (*rect_op32)(PixelBuffer* self, const PixRect* rect, uint32_t value, uint32_t second);        // 32
  // 33-35: copy a source rectangle to a destination point.
  int32_t (*rect_copy_same)(PixelBuffer* self, const PixPoint* to, PixelBuffer* source, const PixRect* from);
  int32_t (*rect_copy_from)(PixelBuffer* self, const PixPoint* to, PixelBuffer* source, const PixRect* from);
  int32_t (*rect_copy_to)(PixelBuffer* self, const PixPoint* to, PixelBuffer* dest, const PixRect* from);
  // 36-38: stretch a source rectangle onto a destination rectangle.
  int32_t (*stretch_same)(PixelBuffer* self, const PixRect* to, PixelBuffer* source, const PixRect* from);
  int32_t (*stretch_from)(PixelBuffer* self, const PixRect* to, PixelBuffer* source, const PixRect* from);
  int32_t (*stretch_to)(PixelBuffer* self, const PixRect* to, PixelBuffer* dest, const PixRect* from);
  int32_t (*rect_fill)(PixelBuffer* self, const PixRect* rect, uint32_t value);                  // 39
  int32_t (*pixel_set)(PixelBuffer* self, const PixPoint* at, uint32_t value);                   // 40
  int32_t (*line)(PixelBuffer* self, const PixPoint* from, const PixPoint* to, uint32_t value);  // 41
  // 42: the set bits of a one-bit image (rows of bits_row_bytes, leftmost pixel in the top
  // bit), the source rectangle's part of it, drawn at the point in the value.
  int32_t (*copy_bits)(PixelBuffer* self, const PixPoint* at, const uint8_t* bits, int32_t bits_row_bytes,
                       const PixRect* from, uint32_t value);
  int32_t (*text)(PixelBuffer* self, const PixPoint* at, const PixFont* font, const char* text, uint32_t value);  // 43
  int32_t (*op44)(PixelBuffer* self);  // 44-47: no role
  int32_t (*op45)(PixelBuffer* self);
  int32_t (*op46)(PixelBuffer* self);
  int32_t (*op47)(PixelBuffer* self);
  int32_t (*pixel_query)(PixelBuffer* self, uint32_t* value, const PixPoint* at);  // 48
  int32_t (*op49)(PixelBuffer* self);                                              // 49-53: no role
  int32_t (*op50)(PixelBuffer* self);
  int32_t (*op51)(PixelBuffer* self);
  int32_t (*op52)(PixelBuffer* self);
  int32_t (*op53)(PixelBuffer* self);
  int32_t (*lock)(PixelBuffer* self, int32_t mode);  // 54
  int32_t (*unlock)(PixelBuffer* self);              // 55
};
static_assert(offsetof(PixelBufferOps, op17) == 17 * sizeof(void*), "slot 17");
static_assert(offsetof(PixelBufferOps, copy_same) == 21 * sizeof(void*), "slot 21");
static_assert(offsetof(PixelBufferOps, rect_fill) == 39 * sizeof(void*), "slot 39");
static_assert(offsetof(PixelBufferOps, pixel_query) == 48 * sizeof(void*), "slot 48");
static_assert(offsetof(PixelBufferOps, unlock) == 55 * sizeof(void*), "slot 55");

// The methods of a buffer's palette object (what slot 11 answers for tag 68).
struct PaletteMethods {
  ObjMethods common;                                                         // 0-16
  int32_t (*entry_set)(DriverObject* self, uint32_t index, uint32_t value);  // 17
  R3dMethod slot18;
  int32_t (*entries_set)(DriverObject* self, uint32_t first, uint32_t count, const uint32_t* entries);  // 19
};

// Result of a slot that a device does not provide.
constexpr int32_t R3D_ERR_NOT_PROVIDED = 4104;

// The buffer as a driver object, and its common slots.
inline DriverObject* r3d_pix_object(PixelBuffer* buffer) { return reinterpret_cast<DriverObject*>(buffer); }
inline PixelBuffer* r3d_pix_of(DriverObject* object) { return reinterpret_cast<PixelBuffer*>(object); }

// Stores the memory device's table into a null ops; returns the buffer.
PixelBuffer* r3d_pix_ops_default(PixelBuffer* buffer);

// ---- creation, size and release ----

// A memory pixel buffer of the type and size; pixels = the given block, or a new zeroed
// block (unless R3D_PIX_ALLOC_NO_PIXELS). Null for an unknown type, a row too long for
// row_bytes, or no memory.
PixelBuffer* r3d_pix_allocate(uint32_t type, uint32_t width, uint32_t height, void* pixels, uint32_t flags);
// A buffer over the rectangle of the buffer (sharing its pixels; freed before it), or null.
PixelBuffer* r3d_pix_allocate_sub(PixelBuffer* buffer, int32_t x, int32_t y, int32_t width, int32_t height);
// Frees the buffer through its device (the current screen is cleared first when it is it).
int32_t r3d_pix_free(PixelBuffer* buffer);
// Resizes the buffer (its old pixels are not kept); the buffer, or null when it failed.
PixelBuffer* r3d_pix_resize(PixelBuffer* buffer, uint32_t width, uint32_t height);
// A new buffer of the device that suits this one for a purpose (kind: 0 offscreen colour,
// 1 16-bit depth, 2 depth of the device's choice, 3, 4, 5 auxiliary, 6 8-bit depth, 7
// 32-bit depth); null when the device refuses.
PixelBuffer* r3d_pix_match(PixelBuffer* buffer, uint32_t kind);
// The same with a size, a type, or both; a result that differs from the request is freed
// and null returned.
PixelBuffer* r3d_pix_match_size(PixelBuffer* buffer, uint32_t kind, uint32_t width, uint32_t height);
PixelBuffer* r3d_pix_match_type(PixelBuffer* buffer, uint32_t kind, uint32_t type);
PixelBuffer* r3d_pix_match_type_size(PixelBuffer* buffer, uint32_t kind, uint32_t type, uint32_t width,
                                     uint32_t height);
PixelBuffer* r3d_pix_match_102(PixelBuffer* buffer);

// ---- whole-buffer and block operations (results are the slots' codes) ----

// A memory buffer of the device's own pixels filled again with the same value rewrites
// only what the library and the renderer wrote since (r3d_memdev.h: pixels written
// through the pointer in between must be announced with r3d_mempix_touched).
int32_t r3d_pix_fill(PixelBuffer* buffer, uint32_t value);
// Copies the source's whole area into the destination's; the areas must be of one size
// (4098 otherwise: nothing is copied).
int32_t r3d_pix_copy(PixelBuffer* destination, PixelBuffer* source);
// A copy when the sizes are equal, else a stretch of the whole source onto the whole
// destination.
int32_t r3d_pix_copy_fit(PixelBuffer* destination, PixelBuffer* source);
int32_t r3d_pix_rect_copy(PixelBuffer* destination, const PixPoint* to, PixelBuffer* source, const PixRect* from);
int32_t r3d_pix_rect_copy_xy(PixelBuffer* destination, int32_t x, int32_t y, PixelBuffer* source, int32_t sx,
                             int32_t sy, int32_t width, int32_t height);
int32_t r3d_pix_rect_stretch_copy(PixelBuffer* destination, const PixRect* to, PixelBuffer* source,
                                  const PixRect* from);
int32_t r3d_pix_rect_stretch_xywh(PixelBuffer* destination, int32_t x, int32_t y, int32_t width, int32_t height,
                                  PixelBuffer* source, int32_t sx, int32_t sy, int32_t swidth, int32_t sheight);
// Copies one rectangle of the source to the same place of the destination.
int32_t r3d_pix_rects_copy(PixelBuffer* destination, PixelBuffer* source, int32_t x, int32_t y, int32_t width,
                           int32_t height);
int32_t r3d_pix_rects_fill(PixelBuffer* buffer, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t value);
int32_t r3d_pix_rects_op30(PixelBuffer* buffer, uint32_t value, int32_t x, int32_t y, int32_t width, int32_t height);
int32_t r3d_pix_rect_op31(PixelBuffer* buffer, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t value);
int32_t r3d_pix_rect_op32(PixelBuffer* buffer, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t value,
                          uint32_t second);
int32_t r3d_pix_rect_fill(PixelBuffer* buffer, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t value);
int32_t r3d_pix_double_buffer(PixelBuffer* screen, PixelBuffer* back);

// ---- drawing ----

int32_t r3d_pix_pixel_set(PixelBuffer* buffer, int32_t x, int32_t y, uint32_t value);
// The value of one pixel (0 when the slot fails).
uint32_t r3d_pix_pixel_query(PixelBuffer* buffer, int32_t x, int32_t y);
// A line with both end points drawn (clipped to the area).
int32_t r3d_pix_line(PixelBuffer* buffer, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t value);
int32_t r3d_pix_copy_bits(PixelBuffer* buffer, int32_t x, int32_t y, const uint8_t* bits, int32_t bits_row_bytes,
                          int32_t first_column, int32_t end_column, int32_t rows, uint32_t value);
// Draws the text with its top left at (x, y); a null font is g_r3d_default_font.
int32_t r3d_pix_text(PixelBuffer* buffer, int32_t x, int32_t y, uint32_t value, const PixFont* font, const char* text);
int32_t r3d_pix_text_printf(PixelBuffer* buffer, int32_t x, int32_t y, uint32_t value, const PixFont* font,
                            const char* format, ...) __attribute__((format(printf, 6, 7)));
// The width of a text: a null text gives the cell width, an empty one 0.
uint16_t r3d_pix_text_width(PixelBuffer* buffer, const PixFont* font, const char* text);
uint16_t r3d_pix_text_height(PixelBuffer* buffer, const PixFont* font);

// ---- pixel types ----

uint32_t r3d_pix_type_bits(const PixelBuffer* buffer);
uint32_t r3d_pix_type_info_a(const PixelBuffer* buffer);  // the element size
uint32_t r3d_pix_type_info_b(const PixelBuffer* buffer);  // the kind
// Bytes per pixel of a type (0 for an unknown type).
uint32_t r3d_pix_type_bytes(uint32_t type);

// ---- palettes ----

// Hands the palette buffer's entries (0x00RRGGBB, one a row) to the buffer's palette
// object; nothing happens when the buffer has none.
void r3d_pix_palette_set(PixelBuffer* buffer, const PixelBuffer* palette);
void r3d_pix_palette_entry_set(PixelBuffer* buffer, uint32_t index, uint32_t value);
int32_t r3d_pix_palette_entries_set(PixelBuffer* buffer, uint32_t first, uint32_t count, const uint32_t* entries);

// ---- direct access ----

// While locked, pixels is valid for reading and writing. The buffer, or null.
PixelBuffer* r3d_pix_direct_lock(PixelBuffer* buffer, int32_t mode);
PixelBuffer* r3d_pix_direct_unlock(PixelBuffer* buffer);
