// Basic raster operations on 8-bit pictures: plotting, clearing, rectangle fills and
// effects, recolouring, pixel doubling, the centred copy and the colour-map builder.
// Every operation takes the target picture first, then the colour, then coordinates;
// none allocates, fails or reports. Only the operations named clipped clip.
#pragma once

#include <cstdint>

#include "gfx/picture.h"

struct Font;

// Palette layout: entries 16..239 are seven families of 32 shades whose brightness rises
// with the position; 0..15 and 240..255 are single colours; the game's own colours are
// 10..245 (0..9 and 246..255 belong to the system).
constexpr int GFX_FAMILY_SHADES = 32;

// First entry of the family of colour c, computed in 8 bits: 16..239 give their family's
// first entry, 0..15 and 240..255 give 240.
constexpr uint8_t gfx_family_base(uint8_t c) { return (uint8_t)(((uint8_t)(c + 16) & 0xE0) - 16); }

// Offsets of the back buffer's rows: entry i is i x the display width.
constexpr int GFX_ROW_OFFSETS = 1024;
extern int32_t g_row_offsets[GFX_ROW_OFFSETS];

void swap_i16(int16_t* a, int16_t* b);  // exchanges two values in place

// Pixels and clearing. RGB values are 0x00BBGGRR and go through the colour map.
void gfx_plot(Picture* picture, uint8_t colour, int16_t x, int16_t y);
void gfx_plot_clipped(Picture* picture, uint8_t colour, int16_t x, int16_t y, const ClipRect* clip);
void gfx_plot_back(uint8_t colour, int16_t x, int16_t y);  // g_back_buffer through g_row_offsets; y < 1024
void gfx_plot_rgb(Picture* picture, uint32_t rgb, const ColourMap64K* colour_map, int16_t x, int16_t y);
void gfx_plot_rgb_clipped(Picture* picture, uint32_t rgb, const ColourMap64K* colour_map, int16_t x, int16_t y,
                          const ClipRect* clip);
void gfx_clear(Picture* picture, uint8_t colour);  // all width x height pixels
// Fills g_row_offsets for a display of the given width; called once the mode is known.
void gfx_build_row_offsets(int32_t display_width);

// Rectangles: (x0, y0) and (x1, y1) are opposite corners, inclusive, in any order.
void gfx_fill_rect(Picture* picture, uint8_t colour, int16_t x0, int16_t y0, int16_t x1, int16_t y1);
void gfx_fill_rect_clipped(Picture* picture, uint8_t colour, const ClipRect* clip, int16_t x0, int16_t y0, int16_t x1,
                           int16_t y1);
// Random shades of the colour's family: the first 16 shades, or (one call in seven) all 32.
void gfx_noise_rect(Picture* picture, uint8_t colour, int16_t x0, int16_t y0, int16_t x1, int16_t y1);
// Swaps count random pairs of pixels of the rectangle.
void gfx_dissolve_rect(Picture* picture, int32_t count, int16_t x0, int16_t y0, int16_t x1, int16_t y1);
// Rotates the rows inside the rectangle (less a one-pixel border, and its last inner row)
// sideways by random amounts; amplitude 1..10 (larger counts as 10; 0 or negative: nothing).
void gfx_jitter_rect(Picture* picture, int8_t amplitude, int16_t x0, int16_t y0, int16_t x1, int16_t y1);

// Scales the colour of every pixel by factors in 1/256 (256 keeps a component) and maps
// the result back through the colour map; only the low 8 bits of each product count.
void gfx_recolour_picture(Picture* picture, const Palette* palette, const ColourMap64K* colour_map, int16_t red_factor,
                          int16_t green_factor, int16_t blue_factor);
// Recolours the glyphs of characters 32..255, leaving every glyph that shares the picture
// of character 32 (the blank picture) alone, so no shared picture is scaled twice, and
// each glyph's background values (0 to FONT_BACKGROUND_MAX).
void font_recolour(Font* font, const Palette* palette, const ColourMap64K* colour_map, int16_t red_factor,
                   int16_t green_factor, int16_t blue_factor);

// Writes each pixel of a width x height block (rows without gaps) as a 2 x 2 block;
// destination_stride is in bytes.
void gfx_double_pixels(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination,
                       int32_t destination_stride);
// Copies a width x height block into the middle of a destination_width x destination_height
// buffer; a block larger than the buffer is cut to the part that lands inside it.
void gfx_copy_centred(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination,
                      int32_t destination_width, int32_t destination_height);

// Computes the nearest entry among 10..246 for every colour of the map (ties go to the
// lowest entry).
void gfx_build_colour_map(const Palette* palette, ColourMap64K* colour_map);
