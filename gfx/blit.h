// Blits between pictures and run-length sprites.
//
// Transparency of the source values (palette entries):
// - gfx_blit, gfx_grab_rect, gfx_copy_rect and gfx_draw_picture copy every pixel;
// - gfx_blit_keyed and gfx_blit_shadowed treat 0 as transparent;
// - gfx_draw_picture_keyed treats 0..16 as transparent (colour glyph background);
// - gfx_draw_glyph_mono treats exactly 16 as transparent and paints one colour elsewhere;
// - gfx_draw_picture_alpha treats 0..15 as coverage levels, blended through g_shade_table;
// - run-length sprites treat the key colour chosen at encoding as transparent.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/picture.h"

// Unclipped copies: the caller keeps the rectangles inside both pictures.
void gfx_blit(Picture* destination, const Picture* source, int16_t x, int16_t y);  // top-left at (x, y)
// Fills the whole destination with the destination-sized rectangle of the source at (x, y).
void gfx_grab_rect(Picture* destination, const Picture* source, int16_t x, int16_t y);
// Copies the width x height rectangle at (x, y) of the source to the same place.
void gfx_copy_rect(Picture* destination, const Picture* source, int16_t x, int16_t y, int16_t width, int16_t height);
// Copies a width x height rectangle (both at least 1), skipping source pixels of value 0.
void gfx_blit_keyed(Picture* destination, const Picture* source, int16_t destination_x, int16_t destination_y,
                    int16_t source_x, int16_t source_y, int16_t width, int16_t height);
// For the rectangle at (x, y) of both pictures: copies non-zero source pixels and, under
// zero ones, redraws the destination in the family at shade_base at three quarters of
// its shade position, raised by 6.
void gfx_blit_shadowed(Picture* destination, const Picture* source, int16_t x, int16_t y, int16_t width, int16_t height,
                       uint8_t shade_base);

// Hot-spot blits: the source's hot spot lands on (x, y); clipped once per call to the
// inclusive clip rectangle (which the caller keeps inside the destination).
void gfx_draw_picture(Picture* destination, const Picture* source, const ClipRect* clip, int16_t x, int16_t y);
void gfx_draw_picture_keyed(Picture* destination, const Picture* source, const ClipRect* clip, int16_t x, int16_t y);
void gfx_draw_glyph_mono(Picture* destination, const Picture* glyph, const ClipRect* clip, int16_t x, int16_t y,
                         uint8_t colour);
// Each destination pixel d under source level a becomes g_shade_table entry a * 256 + d.
void gfx_draw_picture_alpha(Picture* destination, const Picture* source, const ClipRect* clip, int16_t x, int16_t y);

// Run-length sprites. An RlePicture is a byte block that indexes the runs of a picture;
// it holds no pixels and no pointers into itself, so it may be copied anywhere (also to
// an odd address, directly behind a picture's pixels) and is read byte-wise. Layout,
// each field directly behind the previous one, in host byte order:
//   source        pointer to the Picture encoded (sizeof(Picture*) bytes); drawing calls
//                 given another picture draw nothing
//   per source row, top to bottom:
//     entry_count int16: number of entries of the row
//     entries     alternating, starting with a skip:
//                   skip: int16 length (transparent pixels)
//                   run:  int16 length, then int32 offset of its first pixel from the
//                         source's `pixels` (in place of a pointer, so the block is the
//                         same size on every host)
// A row's lengths add up to the width; it ends with a run (even count) or with a skip
// that reaches the row's end (odd count). Widths are at most 32,767.
using RlePicture = uint8_t;

constexpr size_t RLE_HEADER_BYTES = sizeof(const Picture*);
constexpr size_t RLE_SKIP_BYTES = 2;
constexpr size_t RLE_RUN_BYTES = 6;

// Writes the RlePicture of source with key colour `key` into out (capacity bytes) and
// returns its size, or 0 when it would not fit (nothing useful is left in out then).
size_t rle_encode(const Picture* source, RlePicture* out, size_t capacity, uint8_t key);
// The number of consecutive pixels from index start that equal (or differ from) key,
// counting no further than index length - 1.
int16_t rle_run_equal(const uint8_t* row, int16_t start, uint8_t key, int16_t length);
int16_t rle_run_other(const uint8_t* row, int16_t start, uint8_t key, int16_t length);
// Draws the runs with the source's hot spot at (x, y); unclipped.
void rle_draw(Picture* destination, const Picture* source, int16_t x, int16_t y, const RlePicture* rle);
// The same, clipped to the inclusive clip rectangle.
void rle_draw_clipped(Picture* destination, const Picture* source, int16_t x, int16_t y, const RlePicture* rle,
                      const ClipRect* clip);
// Fills the pixels of the runs with one colour (a silhouette); unclipped.
void rle_fill(Picture* destination, const Picture* source, uint8_t colour, int16_t x, int16_t y, const RlePicture* rle);
// The same, clipped to the inclusive clip rectangle.
void rle_fill_clipped(Picture* destination, const Picture* source, uint8_t colour, int16_t x, int16_t y,
                      const RlePicture* rle, const ClipRect* clip);
