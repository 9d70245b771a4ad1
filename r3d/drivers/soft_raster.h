// The software rasteriser: draws screen-space triangles, lines and points into an 8-bit
// (or 16-bit) colour area with an optional 8-, 16- or 32-bit depth area. It knows nothing of the library: the
// renderer (soft_driver) transforms, lights, clips and projects, then hands it vertices
// in area pixel coordinates with their depth-buffer values and shade levels.
//
// Conventions shared with the renderer:
// - Pixel (i, j) covers [i, i+1) x [j, j+1) and is sampled at its centre (i + 0.5,
//   j + 0.5); a triangle owns the pixels whose centres lie inside it, with the top-left
//   rule on its edges, so two triangles that share an edge never both draw a pixel.
// - Depth values run from 0 (the near plane) to 65535 (the far plane); a pixel is written
//   when its depth is less than the stored one (the stored value then becomes it). A null
//   depth area means no depth test and no depth write. 8-bit depth areas hold the 16-bit
//   value >> 8, 32-bit ones the depth in 16.16 fixed point (floor(depth * 65536), the
//   library's depth-buffer value), both tested by the same strict less-than.
// - Shade levels run from 0 (dark) to 1 (fully lit); a ramp surface writes
//   index_base + level * index_range, rounded, smooth surfaces interpolating the level
//   across the triangle and flat ones taking the first vertex's.
// - Vertices with x or y NaN, infinite or beyond 1048576 pixels, or z NaN, are refused
//   (nothing is drawn); z is clamped to 0..65535 and the level to 0..1.
// - Mapped surfaces sample the texel holding (u, v) at each pixel centre. They are
//   perspective-correct when the vertices' inv_w differ (exact at every 16th pixel of a
//   span, straight between), unless SOFT_AFFINE.
// - Order of the pixel work: depth test, screen door, the key (a keyed map's texel 0 draws
//   nothing), texel and shade (or ramp), fog, translucency, write (depth too unless
//   SOFT_NO_DEPTH_WRITE).
#pragma once

#include <emmintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

// Where the rasteriser draws. Nothing is drawn outside 0..width-1, 0..height-1.
struct SoftTarget {
  uint8_t* colour;        // pixel (0, 0) of the area
  intptr_t colour_pitch;  // bytes from a row to the next (negative for bottom-up buffers)
  void* depth;            // depth of pixel (0, 0) (values of depth_bits bits), or null: no depth test or write
  intptr_t depth_pitch;   // depth values from a row to the next (negative for bottom-up buffers)
  int32_t width, height;  // the area
  // The drawn rectangle: the smallest box holding every pixel written since the last
  // soft_target_rect_reset, inclusive (x0 > x1 while nothing was drawn).
  int32_t drawn_x0, drawn_y0, drawn_x1, drawn_y1;
  // Bits a pixel: 16 for 16-bit colour pixels (two bytes little-endian, colour_pitch still
  // in bytes, laid out as format says); any other value (0 or 8) means 8-bit colour indices.
  int32_t bits;
  int32_t format;  // 16-bit targets: SOFT_FORMAT_565, else (0 or any other value) SOFT_FORMAT_555
  // Bits a depth value: 16 (or 0) uint16_t, 8 uint8_t, 32 uint32_t (host byte order, any
  // alignment for 32); with a depth area, any other value draws nothing.
  int32_t depth_bits;
};

// 16-bit colour layouts (SoftTarget::format).
enum : int32_t {
  SOFT_FORMAT_555 = 0,  // 0RRRRRGGGGGBBBBB
  SOFT_FORMAT_565 = 1,  // RRRRRGGGGGGBBBBB
};

// A vertex in area pixel coordinates.
struct SoftVertex {
  float x, y;   // area pixel coordinates
  float z;      // depth-buffer value, 0..65535
  float inv_w;  // 1 / clip w (for perspective-correct interpolation)
  float level;  // shade level, 0..1
  float u, v;   // map coordinates in texels (mapped surfaces)
};

// Surface flags.
enum : uint32_t {
  SOFT_SMOOTH = 0x1,           // interpolate the level (else the first vertex's level)
  SOFT_MAPPED = 0x2,           // colour from the map's texels (else the ramp, or colour15)
  SOFT_AFFINE = 0x4,           // map coordinates straight across the screen, never perspective-corrected
  SOFT_TRANSLUCENT = 0x8,      // mix with what is there: 8-bit through blend, 16-bit by opacity
  SOFT_FOG = 0x10,             // fog by depth: 8-bit through the fog table, 16-bit towards fog_colour15
  SOFT_NO_DEPTH_WRITE = 0x20,  // test the depth but leave the stored one
  SOFT_KEYED = 0x40,           // 8-bit maps: texels of index 0 are holes (no colour, no depth written)
};

// A map read in place at every draw, never copied (a movie rewrites its frames in place).
// Map coordinates wrap in both directions, for any size.
struct SoftMap {
  const uint8_t* pixels;  // texel (0, 0), or null: nothing mapped is drawn
  intptr_t pitch;         // bytes from a row to the next (negative for bottom-up maps)
  int32_t width, height;  // 1..32768 texels each
  int32_t bits;           // 8 (or 0): colour indices; 15: 0RRRRRGGGGGBBBBB, 2 bytes little-endian
};

// A screen-door pattern tiled over the area from its pixel (0, 0): area pixel (x, y) is
// drawn only where pattern byte (x mod width, y mod height) is non-zero.
struct SoftPattern {
  const uint8_t* pixels;  // null: no screen door
  intptr_t pitch;         // bytes from a row to the next
  int32_t width, height;  // 1 or more each
};

// How a surface turns levels (and texels) into colours. Zero-initialise it, then set what
// is used: a zero surface is the flat, opaque ramp of colour 0.
struct SoftSurface {
  uint32_t flags;      // SOFT_*
  uint8_t index_base;  // the palette ramp (8-bit, not mapped): index_base + level * index_range
  uint8_t index_range;
  SoftMap map;  // the colour map (SOFT_MAPPED)
  // The three tables have 256 columns; each *_pitch is the bytes from a row to the next
  // (negative for bottom-up tables), 0 meaning 256 (rows packed one after another).
  // 8-bit mapped: colour = shade[row * shade_pitch + texel] with row = round(level *
  // (shade_rows - 1)); null: the texel itself, unshaded.
  const uint8_t* shade;
  int32_t shade_rows;
  intptr_t shade_pitch;
  // SOFT_TRANSLUCENT on 8-bit targets: result = blend[colour * blend_pitch + stored colour]
  // (null: drawn opaque). The table holds the mix; opacity does not choose among tables.
  const uint8_t* blend;
  intptr_t blend_pitch;
  uint8_t opacity;  // SOFT_TRANSLUCENT on 16-bit targets: the surface's weight, 0..255
  // SOFT_FOG on 8-bit targets: colour = fog[row * fog_pitch + colour], the row rising from 0
  // at depth fog_near to fog_rows - 1 at fog_far (null table or fog_far <= fog_near: no fog).
  const uint8_t* fog;
  int32_t fog_rows;
  intptr_t fog_pitch;
  uint16_t fog_near, fog_far;
  uint16_t fog_colour15;  // SOFT_FOG on 16-bit targets: none at fog_near, all at fog_far
  SoftPattern door;       // the screen door
  uint16_t colour15;      // 16-bit targets, not mapped: the colour at level 1
  // 16-bit targets with 8-bit maps: the 15-bit colour of each texel index (null: such
  // surfaces are not drawn). 16-bit colours are shaded by scaling their channels by the level.
  // Every 15-bit colour (colour15, fog_colour15, palette15, 15-bit texels) is widened to
  // 5-6-5 on 565 targets (green g becomes g << 1 | g >> 4), where the shading, fog and mix
  // with the stored pixel then work on the 565 channels.
  const uint16_t* palette15;
};

// Forgets the drawn rectangle.
void soft_target_rect_reset(SoftTarget* target);
// Draws a triangle (either winding; culling is the renderer's job).
void soft_raster_triangle(SoftTarget* target, const SoftSurface* surface, const SoftVertex* a, const SoftVertex* b,
                          const SoftVertex* c);

// Prepared draws: the triangles of one target and surface drawn through a draw made ready
// once (the target and surface checked, the walk chosen), from vertices made ready once
// for every triangle that shares them. They draw exactly what soft_raster_triangle draws.
//
// Vertices with x or y beyond this many pixels from the area's origin are refused.
constexpr float SOFT_RASTER_COORD_LIMIT = 1048576.0f;

// A vertex made ready for a draw (soft_raster_vertex): the vertex itself, then what each
// triangle's set-up would otherwise work out from it again.
struct SoftRasterVertex {
  SoftVertex v;
  int32_t x, y;  // x and y snapped to 1/256 pixel
  double z;      // the clamped depth in 16.16 with the rounding half added
  double level;  // the clamped level times the draw's level_one, in 16.16 with the half added
  bool ok;       // false: the vertex is refused (x or y beyond the limit or NaN, or z NaN)
};
struct SoftRasterDraw {
  SoftTarget* target;
  const SoftSurface* surface;
  int32_t level_one;  // what level 1 scales to in the draw's vertices' level values
  // The triangle walk chosen for the target and surface.
  void (*walk)(const SoftRasterDraw* d, const SoftRasterVertex* a, const SoftRasterVertex* b,
               const SoftRasterVertex* c);
};
// Makes the draw ready; false when nothing of the target and surface can be drawn (their
// triangles may still be handed to soft_raster_triangle, which draws nothing of them).
bool soft_raster_begin(SoftRasterDraw* draw, SoftTarget* target, const SoftSurface* surface);
// Coordinates in pixels snapped to 1/256 pixel, lane by lane: floor(c * 256 + 0.5), the sum
// truncated (it fits 32 bits within SOFT_RASTER_COORD_LIMIT), one less where a negative
// fraction was cut off.
inline __m128i soft_raster_snap(__m128 c) {
  const __m128 s = _mm_add_ps(_mm_mul_ps(c, _mm_set1_ps(256.0f)), _mm_set1_ps(0.5f));
  const __m128i t = _mm_cvttps_epi32(s);
  return _mm_add_epi32(t, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), s)));
}
// The lanes of c within SOFT_RASTER_COORD_LIMIT pixels of the area's origin, as a mask
// (NaN is not within).
inline __m128 soft_raster_within(__m128 c) {
  const __m128 limit = _mm_set1_ps(SOFT_RASTER_COORD_LIMIT);
  return _mm_and_ps(_mm_cmpge_ps(c, _mm_xor_ps(limit, _mm_set1_ps(-0.0f))), _mm_cmple_ps(c, limit));
}
// Fills in the rest of a vertex whose v is set, for the draw (inline, for the renderer makes
// one for each vertex it projects), in lanes, each lane's operations those of its value.
inline void soft_raster_vertex(const SoftRasterDraw* draw, SoftRasterVertex* r) {
  static_assert(offsetof(SoftVertex, z) == 2 * sizeof(float) && offsetof(SoftVertex, inv_w) == 3 * sizeof(float) &&
                offsetof(SoftVertex, level) == 4 * sizeof(float));
  static_assert(offsetof(SoftRasterVertex, y) == offsetof(SoftRasterVertex, x) + sizeof(int32_t) &&
                offsetof(SoftRasterVertex, level) == offsetof(SoftRasterVertex, z) + sizeof(double));
  const __m128 p = _mm_loadu_ps(&r->v.x);  // x, y, z, inv_w
  // x and y within the limit (NaN fails both tests), z not NaN.
  const __m128 in = soft_raster_within(p);
  const int ok = (_mm_movemask_ps(in) & 3) == 3 && _mm_movemask_ps(_mm_cmpord_ps(p, p)) & 4;
  r->ok = ok;
  // x and y snapped; 0 for a refused vertex.
  _mm_storel_epi64(reinterpret_cast<__m128i_u*>(&r->x), _mm_and_si128(soft_raster_snap(p), _mm_set1_epi32(-ok)));
  // z clamped to 0..65535 and the level to 0..1, each as max(c, 0) then min(c, top) (NaN
  // gives 0), the level then times level_one in float; both to double, times 65536, plus
  // the rounding half.
  const __m128 zl = _mm_unpacklo_ps(_mm_movehl_ps(p, p), _mm_load_ss(&r->v.level));  // z, level, inv_w, 0
  const __m128 unit = _mm_min_ps(_mm_max_ps(zl, _mm_setzero_ps()), _mm_setr_ps(65535.0f, 1.0f, 0.0f, 0.0f));
  const __m128 scaled = _mm_mul_ps(unit, _mm_setr_ps(1.0f, (float)draw->level_one, 0.0f, 0.0f));
  const __m128d fixed = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(scaled), _mm_set1_pd(65536.0)), _mm_set1_pd(32768.0));
  _mm_storeu_pd(&r->z, fixed);
}
// Draws a triangle of vertices made ready for the draw, as soft_raster_triangle would.
void soft_raster_prepared(const SoftRasterDraw* draw, const SoftRasterVertex* a, const SoftRasterVertex* b,
                          const SoftRasterVertex* c);

// Draws a line from a to b, both ends included, one pixel wide.
void soft_raster_line(SoftTarget* target, const SoftSurface* surface, const SoftVertex* a, const SoftVertex* b);
// Draws the pixel holding the point.
void soft_raster_point(SoftTarget* target, const SoftSurface* surface, const SoftVertex* p);
