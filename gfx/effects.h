// Raster effects drawn into 8-bit pictures after the 3D scene: glows, starburst rays,
// translucent lines and shaded triangles, all mixed through g_shade_table; a dot plotter,
// a magnifying lens and numbered screenshots.
//
// A translucent write of level j with table t replaces the destination pixel d by shade
// table entry t * 4096 + j * 256 + d (d an unsigned palette entry). The index is kept to
// the table's 65,536 entries, so a level or table out of range never reads past it.
#pragma once

#include <cstdint>

#include "gfx/picture.h"

// Jitter table: sub-texel offsets 0..511 (8.8 fixed point) that dither the glows and
// triangles row by row. Each call starts at a random entry (0..199) and takes one entry a
// row, wrapping at the end of the table.
constexpr int GFX_JITTER_ENTRIES = 800;
constexpr int GFX_JITTER_STARTS = 200;
extern int32_t g_jitter[GFX_JITTER_ENTRIES];
extern bool g_jitter_filled;  // set once gfx_init_jitter has run
void gfx_init_jitter();       // fills the table from sw_rand

// Glows. A glow kind's low 4 bits choose the shade table t; t 0..7 sample glow image 0
// and t 8..15 image 1 (g_glow_images).
extern const uint8_t k_glow_pixel_colours[16];  // the colour of a glow too small to sample, per table
// The points toward which the rays of a starburst point (screen coordinates).
struct GlowRayTarget {
  int32_t x, y;
};
extern const GlowRayTarget k_starburst_targets[4];
constexpr float GFX_STARBURST_LENGTH = 2.5f;  // R1: the first ray's length per pixel of glow size
constexpr float GFX_STARBURST_DECAY = 0.7f;   // R2: each further ray's length against the previous one

// A size x size glow centred on (x, y) (size raised to 5; up to 5 it is one pixel at
// (x - 1, y - 1)). Texels of level 1..level_cap are drawn (level_cap <= 0: nothing; for
// larger glows it is raised to 4). rays asks for a starburst (light tables, size above 8).
// A glow reaching below the clip rectangle's bottom is not drawn; one reaching past the
// other edges is cut there.
void gfx_glow(Picture* picture, int16_t level_cap, uint8_t kind, int16_t ignored, int16_t x, int16_t y, int16_t size,
              uint8_t rays, const ClipRect* clip);
// Up to five translucent rays from (x, y) toward the ray targets, clipped to g_clip_rect.
void gfx_starburst(Picture* picture, uint8_t table, int16_t x, int16_t y, int16_t size);

// Translucent lines along the pixels of gfx_line: the level runs from row 2 (plus one
// step) at the start to at most row 14 at the far end.
void gfx_line_shaded(Picture* picture, int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t table,
                     const ClipRect* clip);
void gfx_line_shaded_span(Picture* picture, int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t table);

// Shaded triangles: levels (0..15) interpolated between the corners in 8.8 fixed point,
// dithered by the jitter table. gfx_tri_shaded draws only when every corner lies on the
// picture; gfx_tri_split and gfx_tri_span do not check (the caller keeps the triangle on
// the picture). After the sort by y, level0 belongs to the top corner, level1 to the
// middle one and level2 to the bottom one, whichever arguments those corners were.
void gfx_tri_shaded(Picture* picture, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                    int16_t level0, int16_t level1, int16_t level2, uint8_t table);
void gfx_tri_split(Picture* picture, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                   int16_t level0, int16_t level1, int16_t level2, uint8_t table);
// One half of a triangle: |rows| rows from the apex row (downward, or upward when rows is
// negative) toward the horizontal base from x_a to x_b.
void gfx_tri_span(Picture* picture, int16_t x_apex, int16_t y_apex, int16_t rows, int16_t x_a, int16_t x_b,
                  int16_t level_apex, int16_t level_a, int16_t level_b, uint8_t table);
// Draws a test triangle (100, 100), (130, 160), (75, 180), levels 15, 1, 15, table 8, on
// g_back_buffer.
void gfx_tri_test();

// A dot of size 1..5 (other sizes are held to that range) in a cell whose top-left corner
// is (x - size, y - size): one pixel, a 2 x 2 block, a plus in 3 x 3, a 3 x 3 block, a
// diamond in 5 x 5. The corner is moved into the clip rectangle; the pixels of a shape
// that then reach past its right or bottom bound are not drawn.
void gfx_dot(Picture* picture, uint8_t colour, int16_t ignored, int16_t x, int16_t y, int16_t size,
             const ClipRect* clip);

// Magnifying lens: the square of half-width h around (x, y) shows the square of half-width
// size / 2 x GFX_LENS_SOURCE magnified, in place; h = (P - strength / Q) x size / 2,
// held inside size / 2 and the clip rectangle. strength <= 0 does nothing.
constexpr float GFX_LENS_P = 0.5f;
constexpr float GFX_LENS_Q = -128.0f;    // negative: a stronger lens covers more of the square
constexpr float GFX_LENS_SOURCE = 0.5f;  // S
void gfx_zoom_lens(Picture* picture, int16_t strength, int16_t ignored0, int16_t ignored1, int16_t x, int16_t y,
                   int16_t size, const ClipRect* clip);

// Screenshots: the picture with the current palette (g_palette, when set, is copied into
// the template's palette) as the next numbered PCX file through the template image of
// gfx_save_picture. Numbers already taken by a file are skipped, so no earlier screenshot
// is overwritten. False when nothing was written (no template, or the write failed).
extern int32_t g_screenshot_count;    // the next number to try; 0 at start
extern const char* g_screenshot_dir;  // folder (with its closing '/', or "") of the screenshots
constexpr const char* GFX_SCREENSHOT_PATTERN = "%sshot%04d.pcx";  // folder, number
bool gfx_screenshot(const Picture* picture);

void gfx_nop();  // does nothing (an empty entry for tables of effects)
