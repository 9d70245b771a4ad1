// The software rasteriser: triangles by exact edge walking, lines by a stepped walk along
// the major axis, points. See soft_raster.h for the conventions.
//
// Triangles: vertices are snapped to 1/256 pixel and every edge is walked row by row with
// an exact integer step (whole columns plus a remainder over the edge's height), so the
// column where an edge crosses a row centre is the exact rational value rounded by the
// fill rule. Two triangles sharing an edge therefore compute the same columns for it, the
// one left of it stopping where the other starts. Depth and level are planes over the
// triangle, evaluated at the first pixel of each span and stepped in 16.16 fixed point
// across it; each span's first and last values are kept inside their range so the steps
// can never run out of it. Map coordinates are planes too (of u/w, v/w and 1/w when
// perspective-correct, divided out every 16 pixels), wrapped to the map size in 16.16.
// The span loops themselves are in soft_raster_span.cpp.
#include "r3d/drivers/soft_raster.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "r3d/drivers/soft_raster_impl.h"

namespace {

// Vertices beyond this many pixels from the area's origin are refused (the renderer clips
// to the view long before): it keeps every product of the edge walk inside 64 bits.
constexpr float RASTER_COORD_LIMIT = SOFT_RASTER_COORD_LIMIT;
constexpr int SUBPIXEL_BITS = 8;
constexpr int32_t SUBPIXEL_ONE = 1 << SUBPIXEL_BITS;
constexpr int32_t SUBPIXEL_HALF = SUBPIXEL_ONE / 2;
constexpr int64_t DEPTH_FIX_MAX = (int64_t(65535) << 16) | 0xFFFF;  // (z >> 16) stays 0..65535

struct RasterPoint {
  int32_t x, y;  // 1/256 pixel
};

// Floor of a / b for b > 0.
inline int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b) != 0 && a < 0) q--;
  return q;
}

// First row (or column) whose centre is at or after a subpixel coordinate.
inline int32_t first_centre_at_or_after(int32_t s) { return (s - SUBPIXEL_HALF + SUBPIXEL_ONE - 1) >> SUBPIXEL_BITS; }

inline bool coord_ok(float c) { return c >= -RASTER_COORD_LIMIT && c <= RASTER_COORD_LIMIT; }  // false for NaN

// A double clamped to lo..hi and truncated (NaN gives lo).
inline int64_t clamp_to_int(double v, int64_t lo, int64_t hi) {
  if (!(v >= (double)lo)) return lo;
  if (v >= (double)hi) return hi;
  return (int64_t)v;
}

inline float clamp_unit(float v) {
  if (!(v >= 0.0f)) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}

inline float clamp_depth(float z) {
  if (!(z >= 0.0f)) return 0.0f;
  return z > 65535.0f ? 65535.0f : z;
}

// An edge walked downwards: the first column whose centre is on or right of the edge at
// the current row centre, kept exactly as column + (frac + den) / den, the remainder held
// less den so that its sign tells whether a row's step carries.
struct RasterEdge {
  int32_t x;
  int64_t frac;  // the remainder less den: -den..-1
  int64_t den;
  int32_t step;       // whole columns per row plus one, which a row without a carry takes back
  int64_t step_frac;  // remainder per row, 0..den-1
};

// An edge placed at a row: RasterEdge's fields, the column in 64 bits.
struct RasterEdgePlace {
  int64_t x, frac, den, step, step_frac;
};

// Places the edge from top to bot (top.y < bot.y) at a row, which may lie outside the
// edge's rows (the column is then that of the edge's line).
inline RasterEdgePlace edge_place(RasterPoint top, RasterPoint bot, int32_t row) {
  const int64_t dx = (int64_t)bot.x - top.x, dy = (int64_t)bot.y - top.y;
  const int64_t row_centre = (int64_t)row * SUBPIXEL_ONE + SUBPIXEL_HALF;
  // Edge x at the row centre, less half a pixel, in subpixels: num / dy; the column is
  // ceil(num / (256 dy)) = floor((num + den - 1) / den).
  const int64_t den = dy * SUBPIXEL_ONE;
  const int64_t num = ((int64_t)top.x - SUBPIXEL_HALF) * dy + (row_centre - top.y) * dx + den - 1;
  // Floors without a branch: a truncated quotient with a negative remainder is one too big.
  int64_t q = num / den, r = num - q * den;
  const int64_t below = r >> 63;
  q += below;
  r += den & below;
  RasterEdgePlace e;
  e.x = q;
  e.frac = r - den;
  e.den = den;
  // The step: floor(dx / dy) whole columns, the remainder scaled to den (both fit 32 bits).
  const int32_t dx32 = (int32_t)dx, dy32 = (int32_t)dy;
  int32_t sq = dx32 / dy32, sr = dx32 - sq * dy32;
  const int32_t s_below = sr >> 31;
  sq += s_below;
  sr += dy32 & s_below;
  e.step = sq + 1;
  e.step_frac = (int64_t)sr * SUBPIXEL_ONE;
  return e;
}

// Places the edge at a row inside its rows.
inline void edge_start(RasterEdge* e, RasterPoint top, RasterPoint bot, int32_t row) {
  const RasterEdgePlace p = edge_place(top, bot, row);
  e->x = (int32_t)p.x;
  e->frac = p.frac;
  e->den = p.den;
  e->step = (int32_t)p.step;
  e->step_frac = p.step_frac;
}

inline RasterEdge edge_at(RasterPoint top, RasterPoint bot, int32_t row) {
  RasterEdge e;
  edge_start(&e, top, bot, row);
  return e;
}

// Next row; branch-free, as the carry is as good as random.
inline void edge_step(RasterEdge* e) {
  const int64_t f = e->frac + e->step_frac;
  const int64_t no_carry = f >> 63;  // all ones while the remainder stays below den
  e->x += e->step + (int32_t)no_carry;
  e->frac = f - (e->den & ~no_carry);
}

// A plane a(x, y) = at + dx (x - x0) + dy (y - y0) over area pixel coordinates, about the
// triangle's first snapped vertex (x0, y0), so that moving a triangle by whole pixels
// moves its values exactly with it.
struct RasterPlane {
  double at, dx, dy;
};

// The plane through three values at the snapped vertices (inv_area2 = 1 / twice the signed
// area in pixels squared).
RasterPlane plane_of(const double* px, const double* py, double a0, double a1, double a2, double inv_area2) {
  const double e1x = px[1] - px[0], e1y = py[1] - py[0];
  const double e2x = px[2] - px[0], e2y = py[2] - py[0];
  const double d1 = a1 - a0, d2 = a2 - a0;
  RasterPlane p;
  p.dx = (d1 * e2y - d2 * e1y) * inv_area2;
  p.dy = (d2 * e1x - d1 * e2x) * inv_area2;
  p.at = a0;
  return p;
}

bool target_ok(const SoftTarget* t) { return t && t->colour && t->width > 0 && t->height > 0; }

void rect_add(SoftTarget* t, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (x0 < t->drawn_x0) t->drawn_x0 = x0;
  if (y0 < t->drawn_y0) t->drawn_y0 = y0;
  if (x1 > t->drawn_x1) t->drawn_x1 = x1;
  if (y1 > t->drawn_y1) t->drawn_y1 = y1;
}

// The ramp: range limited so that base + range stays a colour index.
int32_t ramp_range(const SoftSurface* s) {
  const int32_t room = 255 - s->index_base;
  return s->index_range < room ? s->index_range : room;
}

// Keeps a stepped value inside lo..hi over n pixels: both ends inside means every pixel
// between is inside.
inline void span_keep_in(int64_t* v, int64_t* dv, int32_t n, int64_t lo, int64_t hi) {
  if (*v < lo) *v = lo;
  if (*v > hi) *v = hi;
  if (n <= 1) return;
  const int64_t end = *v + *dv * (n - 1);
  if (end >= lo && end <= hi) return;
  const int64_t want = end < lo ? lo : hi;
  *dv = (want - *v) / (n - 1);
}

constexpr std::array<uint8_t, 256> k_identity_row = [] {
  std::array<uint8_t, 256> r{};
  for (int i = 0; i < 256; i++) r[i] = (uint8_t)i;
  return r;
}();

constexpr int32_t MAP_SIZE_LIMIT = 32768;  // size << 16 must fit 32 bits
constexpr intptr_t TABLE_COLUMNS = 256;

// A table's row pitch: 0 means rows packed one after another.
inline intptr_t table_pitch(intptr_t pitch) { return pitch ? pitch : TABLE_COLUMNS; }

inline bool power_of_two(int32_t n) { return (n & (n - 1)) == 0; }

// Whether the surface has a screen door to draw through.
inline bool has_door(const SoftSurface* s) { return s->door.pixels && s->door.width >= 1 && s->door.height >= 1; }

// What a draw call fixes from its target and surface; false when nothing can be drawn.
bool draw_prepare(RasterDraw* d, const SoftTarget* t, const SoftSurface* s) {
  if (!target_ok(t) || !s) return false;
  *d = RasterDraw{};
  d->wide = t->bits == 16;
  d->rgb565 = d->wide && t->format == SOFT_FORMAT_565;
  d->has_depth = t->depth != nullptr;
  d->depth_bytes = t->depth_bits == 8 ? 1 : t->depth_bits == 32 ? 4 : 2;
  if (d->has_depth && t->depth_bits != 0 && t->depth_bits != 8 && t->depth_bits != 16 && t->depth_bits != 32)
    return false;
  d->depth_write = (s->flags & SOFT_NO_DEPTH_WRITE) == 0;
  d->smooth = (s->flags & SOFT_SMOOTH) != 0;
  d->mapped = (s->flags & SOFT_MAPPED) != 0;
  if (d->mapped) {
    const SoftMap& m = s->map;
    if (!m.pixels || m.width < 1 || m.height < 1 || m.width > MAP_SIZE_LIMIT || m.height > MAP_SIZE_LIMIT) return false;
    if (m.bits != 0 && m.bits != 8 && m.bits != 15) return false;
    d->map15 = m.bits == 15;
    // 15-bit texels need a 16-bit target; 8-bit texels on one need the palette.
    if (d->map15 != d->wide && !(d->wide && s->palette15)) return false;
    d->keyed = (s->flags & SOFT_KEYED) != 0 && !d->map15;
    d->map = m.pixels;
    d->map_pitch = m.pitch;
    d->map_w = m.width;
    d->map_h = m.height;
    d->pot = power_of_two(m.width) && power_of_two(m.height);
    d->u_mask = (uint32_t)m.width - 1;
    d->v_mask = (uint32_t)m.height - 1;
    d->u_size = (uint32_t)m.width << 16;
    d->v_size = (uint32_t)m.height << 16;
    d->palette15 = s->palette15;
    if (d->wide) {
      d->level_one = 32;
    } else if (s->shade && s->shade_rows >= 1) {
      d->shade = s->shade;
      d->shade_pitch = table_pitch(s->shade_pitch);
      d->level_one = s->shade_rows - 1;
    } else {
      d->shade = k_identity_row.data();
      d->shade_pitch = TABLE_COLUMNS;
      d->level_one = 0;
    }
    d->shade_packed = d->shade_pitch == TABLE_COLUMNS;
  } else {
    d->level_one = d->wide ? 32 : ramp_range(s);
    d->colour0 = s->index_base;
    d->colour15 = d->rgb565 ? (uint16_t)raster_565_of(s->colour15) : s->colour15;
  }
  d->level_max = ((int64_t)d->level_one << 16) | 0xFFFF;

  if (s->flags & SOFT_TRANSLUCENT) {
    if (!d->wide) {
      d->blend = s->blend;
      d->blend_pitch = table_pitch(s->blend_pitch);
    } else {
      d->translucent16 = true;
      d->alpha = (s->opacity * 32u + 127u) / 255u;
    }
  }
  if ((s->flags & SOFT_FOG) && s->fog_far > s->fog_near) {
    if (d->wide) {
      d->fog = true;
      d->fog_last = 32;
      d->fog15 = d->rgb565 ? (uint16_t)raster_565_of(s->fog_colour15) : s->fog_colour15;
    } else if (s->fog && s->fog_rows >= 1) {
      d->fog = true;
      d->fog_table = s->fog;
      d->fog_pitch = table_pitch(s->fog_pitch);
      d->fog_last = s->fog_rows - 1;
    }
    d->fog_near = s->fog_near;
    d->fog_scale = ((int64_t)d->fog_last << 16) / (s->fog_far - s->fog_near);
  }
  if (has_door(s)) {
    d->door = s->door.pixels;
    d->door_pitch = s->door.pitch;
    d->door_w = s->door.width;
    d->door_h = s->door.height;
  }
  d->need_z = d->has_depth || d->fog;
  return true;
}

// A level as the 16.16 span value (with the rounding half added).
inline int64_t level_fix_of(float level, int32_t level_one, int64_t level_max) {
  return clamp_to_int(clamp_unit(level) * level_one * 65536.0 + 32768.0, 0, level_max);
}
inline int64_t level_fix(const RasterDraw* d, float level) { return level_fix_of(level, d->level_one, d->level_max); }

// floor(v) held to lo..hi (whole numbers; NaN gives lo): clamped first, then truncated
// and stepped down below zero.
inline int64_t clamp_floor_to_int(double v, int64_t lo, int64_t hi) {
  if (!(v >= (double)lo)) return lo;
  if (v >= (double)hi) return hi;
  const int64_t i = (int64_t)v;
  return i - ((double)i > v);
}

// A map coordinate in texels as 16.16, wrapped to the map size (size_fix = size << 16).
inline uint32_t coord_wrap(double t, bool pot, uint32_t size_fix) {
  const int64_t f = clamp_floor_to_int(t * 65536.0, -((int64_t)1 << 62), (int64_t)1 << 62);
  if (pot) return (uint32_t)((uint64_t)f & (size_fix - 1u));
  int64_t r = f % (int64_t)size_fix;
  if (r < 0) r += size_fix;
  return (uint32_t)r;
}

// Perspective-correct maps are exact at every this many pixels, straight between.
constexpr int32_t PERSPECTIVE_RUN = 16;
// 1 / steps for the steps of a run, so that no run divides for its step.
constexpr std::array<double, PERSPECTIVE_RUN + 1> k_run_reciprocal = [] {
  std::array<double, PERSPECTIVE_RUN + 1> r{};
  for (int i = 1; i <= PERSPECTIVE_RUN; i++) r[(size_t)i] = 1.0 / i;
  return r;
}();

// True when the map coordinates must be perspective-corrected: the vertices' inv_w are
// usable and differ.
bool wants_perspective(const SoftSurface* s, const SoftVertex* const* v) {
  if (s->flags & SOFT_AFFINE) return false;
  float lo = v[0]->inv_w, hi = v[0]->inv_w;
  for (int i = 0; i < 3; i++) {
    const float w = v[i]->inv_w;
    if (!(w > 0.0f) || !std::isfinite(w)) return false;
    lo = w < lo ? w : lo;
    hi = w > hi ? w : hi;
  }
  return hi - lo > hi * 1e-6f;
}

}  // namespace

// Whether the processor has the 512-bit loop's instructions.
static bool wide_supported() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
}
bool g_raster_wide = wide_supported();

void soft_target_rect_reset(SoftTarget* target) {
  target->drawn_x0 = INT32_MAX;
  target->drawn_y0 = INT32_MAX;
  target->drawn_x1 = -1;
  target->drawn_y1 = -1;
}

namespace {

// What a triangle's walk starts from: the vertices snapped and sorted top first, the rows
// it covers inside the target and the frame of its planes.
struct TriangleSetup {
  const SoftVertex* v[3];  // top first
  RasterPoint p[3];        // their snapped points
  bool long_edge_left;     // the middle vertex lies right of the long edge
  int32_t row, row_mid, row_end;
  double px[3], py[3];        // the snapped points in pixels
  double inv_area2;           // 1 / twice the signed area in pixels squared
  int32_t x_hi;               // the largest snapped x
  double extent_x, extent_y;  // the snapped points' box in pixels: width, height
  // The depth and level (times the draw's level_one) at the vertices in 16.16 with the
  // rounding half added, clamped as soft_raster_vertex makes them: where the planes start.
  double z_at[3], l_at[3];
};

// The rest of the set-up from the snapped points sorted top first: false when the triangle
// has no area or no row inside the target.
[[gnu::always_inline]] inline bool setup_rows(TriangleSetup* t, const SoftTarget* target, RasterPoint p0,
                                              RasterPoint p1, RasterPoint p2) {
  t->p[0] = p0, t->p[1] = p1, t->p[2] = p2;
  // Twice the signed area in subpixels squared; zero covers no pixel centre.
  const int64_t cross =
      ((int64_t)p1.x - p0.x) * ((int64_t)p2.y - p0.y) - ((int64_t)p1.y - p0.y) * ((int64_t)p2.x - p0.x);
  if (cross == 0) return false;
  t->long_edge_left = cross > 0;

  const int32_t row = first_centre_at_or_after(p0.y), row_end = first_centre_at_or_after(p2.y);
  t->row = row < 0 ? 0 : row;
  t->row_mid = first_centre_at_or_after(p1.y);
  t->row_end = row_end > target->height ? target->height : row_end;
  if (t->row >= t->row_end) return false;

  // The points in pixels, two at a time (c / 256 is c times 2^-8, exactly).
  const __m128d unit = _mm_set1_pd(1.0 / SUBPIXEL_ONE);
  const __m128d x01 = _mm_mul_pd(_mm_cvtepi32_pd(_mm_setr_epi32(p0.x, p1.x, 0, 0)), unit);
  const __m128d y01 = _mm_mul_pd(_mm_cvtepi32_pd(_mm_setr_epi32(p0.y, p1.y, 0, 0)), unit);
  const __m128d xy2 = _mm_mul_pd(_mm_cvtepi32_pd(_mm_setr_epi32(p2.x, p2.y, 0, 0)), unit);
  _mm_storeu_pd(t->px, x01);
  _mm_storeu_pd(t->py, y01);
  _mm_store_sd(t->px + 2, xy2);
  _mm_storeh_pd(t->py + 2, xy2);
  t->inv_area2 = (double)SUBPIXEL_ONE * SUBPIXEL_ONE / (double)cross;
  const int32_t x_lo = std::min(p0.x, std::min(p1.x, p2.x));
  t->x_hi = std::max(p0.x, std::max(p1.x, p2.x));
  t->extent_x = (t->x_hi - x_lo) / (double)SUBPIXEL_ONE;
  t->extent_y = _mm_cvtsd_f64(_mm_sub_sd(_mm_unpackhi_pd(xy2, xy2), y01));
  return true;
}

// Sorts three keys with their items by key(k), least first: a stable sort of three
// exchanges. The compiler may make an exchange with a branch; across a mesh's faces the
// vertices' order repeats from one face to the next, so those branches predict well (an
// exchange forced to masks draws the reference sphere about 3% slower).
template <typename K, typename T, typename Key>
[[gnu::always_inline]] inline void sort_three(K* k, T* item, Key key) {
  auto order = [&](int i, int j) {
    const bool swap = key(k[j]) < key(k[i]);
    const K ki = k[i], kj = k[j];
    const T ti = item[i], tj = item[j];
    k[i] = swap ? kj : ki;
    k[j] = swap ? ki : kj;
    item[i] = swap ? tj : ti;
    item[j] = swap ? ti : tj;
  };
  order(0, 1);
  order(1, 2);
  order(0, 1);
}

// False when the triangle draws nothing: a vertex refused, no area, or no row inside.
[[gnu::always_inline]] inline bool triangle_setup(TriangleSetup* t, const SoftTarget* target, const SoftVertex* a,
                                                  const SoftVertex* b, const SoftVertex* c) {
  const SoftVertex** v = t->v;
  v[0] = a, v[1] = b, v[2] = c;
  if (std::isnan(a->z) || std::isnan(b->z) || std::isnan(c->z)) return false;
  // The three x, y pairs in two vectors ({x0, y0, x1, y1}, {x2, y2, x2, y2}), checked
  // against the limit as coord_ok does and snapped.
  static_assert(offsetof(SoftVertex, y) == offsetof(SoftVertex, x) + sizeof(float));
  // Vertices are 4-byte aligned: each pair is read as an unaligned 64-bit value.
  const __m128i pa = _mm_loadl_epi64(reinterpret_cast<const __m128i_u*>(&a->x));
  const __m128i pb = _mm_loadl_epi64(reinterpret_cast<const __m128i_u*>(&b->x));
  const __m128i pc = _mm_loadl_epi64(reinterpret_cast<const __m128i_u*>(&c->x));
  const __m128 ab = _mm_castsi128_ps(_mm_unpacklo_epi64(pa, pb)), cc = _mm_castsi128_ps(_mm_unpacklo_epi64(pc, pc));
  const __m128 in = _mm_and_ps(soft_raster_within(ab), soft_raster_within(cc));
  if (_mm_movemask_ps(in) != 0xF) return false;
  static_assert(SUBPIXEL_ONE == 256, "soft_raster_snap snaps to 1/256 pixel");
  alignas(16) int32_t snapped[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(snapped), soft_raster_snap(ab));
  _mm_store_si128(reinterpret_cast<__m128i*>(snapped + 4), soft_raster_snap(cc));

  // Sort by y (top first), keeping the snapped points with their vertices.
  RasterPoint* p = t->p;
  for (int i = 0; i < 3; i++) p[i] = {snapped[2 * i], snapped[2 * i + 1]};
  sort_three(p, v, [](RasterPoint q) { return q.y; });
  return setup_rows(t, target, p[0], p[1], p[2]);
}

// The set-up from vertices made ready for the draw: the same points, sorted the same way.
[[gnu::always_inline]] inline bool prepared_setup(TriangleSetup* t, const SoftTarget* target, const SoftRasterVertex* a,
                                                  const SoftRasterVertex* b, const SoftRasterVertex* c) {
  if (!(a->ok & b->ok & c->ok)) return false;
  const SoftRasterVertex* r[3] = {a, b, c};
  int32_t y[3] = {a->y, b->y, c->y};
  sort_three(y, r, [](int32_t q) { return q; });
  t->v[0] = &r[0]->v, t->v[1] = &r[1]->v, t->v[2] = &r[2]->v;
  // Each vertex's depth and level, side by side in it, to the planes' starts.
  const __m128d v0 = _mm_loadu_pd(&r[0]->z), v1 = _mm_loadu_pd(&r[1]->z), v2 = _mm_loadu_pd(&r[2]->z);
  _mm_storeu_pd(t->z_at, _mm_unpacklo_pd(v0, v1));
  _mm_store_sd(t->z_at + 2, v2);
  _mm_storeu_pd(t->l_at, _mm_unpackhi_pd(v0, v1));
  _mm_storeh_pd(t->l_at + 2, v2);
  return setup_rows(t, target, {r[0]->x, r[0]->y}, {r[1]->x, r[1]->y}, {r[2]->x, r[2]->y});
}

constexpr int64_t STEP_LIMIT = (int64_t)1 << 40;

// The three vertices' values of one field (at offset field in SoftVertex) as four lanes,
// the last a copy of the third.
inline __m128 vertex_lanes(const TriangleSetup& t, size_t field) {
  auto at = [&](int i) {
    return _mm_load_ss(reinterpret_cast<const float*>(reinterpret_cast<const char*>(t.v[i]) + field));
  };
  const __m128 c = at(2);
  return _mm_movelh_ps(_mm_unpacklo_ps(at(0), at(1)), _mm_unpacklo_ps(c, c));
}

// Three vertex values given as four float lanes (the fourth unused), each taken to
// double, scaled by 65536 and the rounding half added.
inline void fix_values(double out[3], __m128 v) {
  const __m128d scale = _mm_set1_pd(65536.0), half = _mm_set1_pd(32768.0);
  _mm_storeu_pd(out, _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(v), scale), half));
  _mm_store_sd(out + 2, _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), scale), half));
}

// The levels at the three vertices clamped to 0..1 and times level_one, as four lanes:
// clamp_unit lane by lane (max and min give the low end for NaN, as it does).
inline __m128 level_lanes(const TriangleSetup& t, int32_t level_one) {
  const __m128 l = vertex_lanes(t, offsetof(SoftVertex, level));
  const __m128 unit = _mm_min_ps(_mm_max_ps(l, _mm_setzero_ps()), _mm_set1_ps(1.0f));
  return _mm_mul_ps(unit, _mm_set1_ps((float)level_one));
}

// The planes of the depth and of the level (16.16 span values with the rounding half
// added) through the snapped vertices: the same values as clamp_depth(z) * 65536.0 +
// 32768.0 and clamp_unit(level) * level_one (in float) * 65536.0 + 32768.0 at each vertex.
inline RasterPlane depth_plane(const TriangleSetup& t) {
  return plane_of(t.px, t.py, t.z_at[0], t.z_at[1], t.z_at[2], t.inv_area2);
}
inline RasterPlane level_plane(const TriangleSetup& t, int32_t level_one) {
  double lv[3];
  fix_values(lv, level_lanes(t, level_one));
  return plane_of(t.px, t.py, lv[0], lv[1], lv[2], t.inv_area2);
}

// The depth and level values at the sorted vertices for a triangle of plain vertices, as
// soft_raster_vertex makes them (depth_plane's and level_plane's vertex values).
inline void setup_values(TriangleSetup* t, int32_t level_one) {
  const __m128 z = vertex_lanes(*t, offsetof(SoftVertex, z));
  fix_values(t->z_at, _mm_min_ps(_mm_max_ps(z, _mm_setzero_ps()), _mm_set1_ps(65535.0f)));
  fix_values(t->l_at, level_lanes(*t, level_one));
}

// Rows walked at a time: first both edges' columns for a block of rows, then the rows, so
// that neither loop holds the edges and the row's work together.
constexpr int32_t ROW_BLOCK = 32;

// Two edges' columns for the next count rows, and the edges stepped past them.
inline void edge_columns(RasterEdge* a, RasterEdge* b, int32_t* out_a, int32_t* out_b, int32_t count) {
  RasterEdge wa = *a, wb = *b;
  for (int32_t i = 0; i < count; i++) {
    out_a[i] = wa.x;
    out_b[i] = wb.x;
    edge_step(&wa);
    edge_step(&wb);
  }
  *a = wa;
  *b = wb;
}

// Walks the triangle's rows inside the target from the top: row_fn(row, x0, x1) for each,
// x0..x1 - 1 being the columns whose centres the triangle holds on the row, held to
// 0..width (none when x0 >= x1). The long edge runs from the top to the bottom vertex, the
// short ones through the middle vertex, the lower one from the first row at or below it.
template <typename RowFn>
[[gnu::always_inline]] inline void triangle_rows(const TriangleSetup& t, int32_t width, RowFn&& row_fn) {
  int32_t row = t.row;
  RasterEdge long_edge = edge_at(t.p[0], t.p[2], row);
  bool in_upper = row < t.row_mid;
  RasterEdge short_edge = in_upper ? edge_at(t.p[0], t.p[1], row) : edge_at(t.p[1], t.p[2], row);
  // The lower short edge at the middle row, placed now so that its divisions overlap the
  // others' rather than wait for the upper rows.
  RasterEdge lower_edge{};
  if (in_upper && t.row_mid < t.row_end) lower_edge = edge_at(t.p[1], t.p[2], t.row_mid);
  int32_t long_x[ROW_BLOCK], short_x[ROW_BLOCK];
  const int32_t* left_x = t.long_edge_left ? long_x : short_x;
  const int32_t* right_x = t.long_edge_left ? short_x : long_x;
  while (row < t.row_end) {
    const int32_t count = t.row_end - row < ROW_BLOCK ? t.row_end - row : ROW_BLOCK;
    int32_t upper = in_upper ? t.row_mid - row : 0;
    upper = upper < count ? upper : count;
    edge_columns(&long_edge, &short_edge, long_x, short_x, upper);
    if (upper < count) {
      if (in_upper) short_edge = lower_edge;  // row + upper is the middle row
      in_upper = false;
      edge_columns(&long_edge, &short_edge, long_x + upper, short_x + upper, count - upper);
    }
    for (int32_t k = 0; k < count; k++, row++) {
      const int32_t x0 = left_x[k], x1 = right_x[k];
      row_fn(row, x0 < 0 ? 0 : x0, x1 > width ? width : x1);
    }
  }
}

// Any triangle: every surface kind, target and depth width, through the draw's span loop.
void triangle_general(SoftTarget* target, const SoftSurface* surface, const SoftVertex* a, TriangleSetup& t) {
  RasterDraw d;
  if (!draw_prepare(&d, target, surface)) return;
  const SoftVertex* const* v = t.v;
  const double* px = t.px;
  const double* py = t.py;
  const double inv_area2 = t.inv_area2;

  // Planes of the interpolated values, through the snapped vertices.
  RasterPlane zp{}, lp{};
  if (d.need_z) zp = depth_plane(t);
  int64_t flat_level = 0;
  if (d.smooth) {
    lp = level_plane(t, d.level_one);
  } else {
    flat_level = level_fix(&d, a->level);
    d.colour0 = (uint8_t)(d.colour0 + (flat_level >> 16));
  }
  const int64_t dz = clamp_to_int(zp.dx, -STEP_LIMIT, STEP_LIMIT);
  const int64_t dl = clamp_to_int(lp.dx, -STEP_LIMIT, STEP_LIMIT);

  // Map coordinates: straight planes of u and v, or planes of u/w, v/w and 1/w.
  const bool perspective = d.mapped && wants_perspective(surface, v);
  RasterPlane up{}, vp{}, qp{};
  uint32_t du = 0, dv = 0;
  if (d.mapped) {
    if (perspective) {
      up = plane_of(px, py, v[0]->u * (double)v[0]->inv_w, v[1]->u * (double)v[1]->inv_w, v[2]->u * (double)v[2]->inv_w,
                    inv_area2);
      vp = plane_of(px, py, v[0]->v * (double)v[0]->inv_w, v[1]->v * (double)v[1]->inv_w, v[2]->v * (double)v[2]->inv_w,
                    inv_area2);
      qp = plane_of(px, py, v[0]->inv_w, v[1]->inv_w, v[2]->inv_w, inv_area2);
    } else {
      up = plane_of(px, py, v[0]->u, v[1]->u, v[2]->u, inv_area2);
      vp = plane_of(px, py, v[0]->v, v[1]->v, v[2]->v, inv_area2);
      du = coord_wrap(up.dx, d.pot, d.u_size);
      dv = coord_wrap(vp.dx, d.pot, d.v_size);
    }
  }

  const RasterSpanFn span_fn = raster_span_choose(&d);
  const int32_t bpp = d.wide ? 2 : 1;
  RasterSpan span{};

  // Depth and level at x = px[0] on the current row centre, stepped down by a row at a time.
  const double cy0 = t.row + 0.5 - py[0];
  double z_row = zp.at + zp.dy * cy0, l_row = lp.at + lp.dy * cy0;
  int32_t rx0 = INT32_MAX, rx1 = -1, ry0 = -1, ry1 = -1;
  triangle_rows(t, target->width, [&](int32_t row, int32_t x0, int32_t x1) {
    if (x0 < x1) {
      const int32_t n = x1 - x0;
      uint8_t* colour = target->colour + (intptr_t)row * target->colour_pitch + (intptr_t)x0 * bpp;
      uint8_t* depth = d.has_depth ? static_cast<uint8_t*>(target->depth) +
                                         ((intptr_t)row * target->depth_pitch + x0) * d.depth_bytes
                                   : nullptr;
      const double cx = x0 + 0.5 - px[0], cy = row + 0.5 - py[0];
      int64_t z = 0, zs = 0, l = flat_level, ls = 0;
      if (d.need_z) {
        z = clamp_to_int(z_row + zp.dx * cx, 0, DEPTH_FIX_MAX);
        zs = dz;
        span_keep_in(&z, &zs, n, 0, DEPTH_FIX_MAX);
      }
      if (d.smooth) {
        l = clamp_to_int(l_row + lp.dx * cx, 0, d.level_max);
        ls = dl;
        span_keep_in(&l, &ls, n, 0, d.level_max);
      }
      span.y = row;
      span.dz = zs;
      span.dl = ls;
      span.du = du;
      span.dv = dv;
      int32_t first = INT32_MAX, last = -1;
      if (!perspective) {
        span.colour = colour;
        span.depth = depth;
        span.x = x0;
        span.n = n;
        span.z = z;
        span.l = l;
        if (d.mapped) {
          span.u = coord_wrap(up.at + up.dx * cx + up.dy * cy, d.pot, d.u_size);
          span.v = coord_wrap(vp.at + vp.dx * cx + vp.dy * cy, d.pot, d.v_size);
        }
        int32_t hi;
        const int32_t lo = span_fn(&d, &span, &hi);
        if (lo <= hi) first = lo, last = hi;
      } else {
        // Exact coordinates at the first pixel of each run and at the run's end (the
        // next run's first pixel, or the span's last pixel), straight between.
        double s0 = up.at + up.dx * cx + up.dy * cy, t0 = vp.at + vp.dx * cx + vp.dy * cy;
        double q0 = qp.at + qp.dx * cx + qp.dy * cy;
        double r0 = 1.0 / (q0 > 1e-30 ? q0 : 1e-30);
        double u0 = s0 * r0, v0 = t0 * r0;
        for (int32_t i = 0; i < n; i += PERSPECTIVE_RUN) {
          const int32_t len = n - i < PERSPECTIVE_RUN ? n - i : PERSPECTIVE_RUN;
          const int32_t end = i + len < n ? i + len : n - 1;
          const int32_t steps = end - i;
          double u1 = u0, v1 = v0;
          if (steps > 0) {
            const double s1 = s0 + up.dx * steps, t1 = t0 + vp.dx * steps, q1 = q0 + qp.dx * steps;
            const double r1 = 1.0 / (q1 > 1e-30 ? q1 : 1e-30);
            u1 = s1 * r1;
            v1 = t1 * r1;
            const double inv_steps = k_run_reciprocal[(size_t)steps];
            span.du = coord_wrap((u1 - u0) * inv_steps, d.pot, d.u_size);
            span.dv = coord_wrap((v1 - v0) * inv_steps, d.pot, d.v_size);
            s0 = s1, t0 = t1, q0 = q1;
          }
          span.colour = colour + (intptr_t)i * bpp;
          span.depth = depth ? depth + (intptr_t)i * d.depth_bytes : nullptr;
          span.x = x0 + i;
          span.n = len;
          span.z = z + zs * i;
          span.l = l + ls * i;
          span.u = coord_wrap(u0, d.pot, d.u_size);
          span.v = coord_wrap(v0, d.pot, d.v_size);
          int32_t hi;
          const int32_t lo = span_fn(&d, &span, &hi);
          if (lo <= hi) {
            if (first == INT32_MAX) first = i + lo;
            last = i + hi;
          }
          u0 = u1, v0 = v1;
        }
      }
      if (first <= last) {
        if (x0 + first < rx0) rx0 = x0 + first;
        if (x0 + last > rx1) rx1 = x0 + last;
        if (ry0 < 0) ry0 = row;
        ry1 = row;
      }
    }
    z_row += zp.dy;
    l_row += lp.dy;
  });
  if (ry0 >= 0) rect_add(target, rx0, ry0, rx1, ry1);
}

// True when the walk may step the depth and level planes' values across every span
// without keeping them inside 0..max: each vertex value lies at least 32768 inside that
// range (and below 2^32), so the exact plane does at every pixel centre the triangle
// holds, and the bound takes in the rounding of the planes' terms and of their evaluation
// row by row (2^-50 of the largest term, at most 2^32 (1 + 4 w h / area), for each row and
// more), the truncated first value and the truncated step over a span (at most the
// triangle's width w). The step itself stays below 2^39, inside STEP_LIMIT. The checked
// walk would then never change a value.
inline bool planes_unchecked(const TriangleSetup& t) {
  const double inv = std::fabs(t.inv_area2);
  const double largest = 0x1p32 * (1.0 + 4.0 * t.extent_x * t.extent_y * inv);
  // Both tests made, then one branch on both.
  return (t.extent_y * inv < 64.0) &
         (largest * (double)(t.row_end - t.row + 24) * 0x1p-50 + t.extent_x + 4.0 < 16384.0);
}

// What the plain ramps' walks start from: the planes, their steps, the colour and the
// values at x = px[0] on the first row, and the rectangle drawn so far.
struct RampWalk {
  // The depth plane in the low lane, the level plane in the high one (zero where not
  // interpolated): their values at x = px[0] on the current row centre and their steps.
  __m128d row, dx, dy;
  int64_t dz, dl;
  uint8_t colour0;
  double c0;  // x0 + c0 is the centre of column x0 less px[0]
  int32_t rx0, rx1, ry0, ry1;
};

// The plain ramps' set-up; false when the triangle's values could step out of range
// (sliver-thin or huge ones, see planes_unchecked), which the general walk then draws.
// The planes are plane_of's, both at once in the two lanes.
template <bool Depth, bool Smooth>
[[gnu::always_inline]] inline bool ramp_start(RampWalk* w, const SoftSurface* surface, const SoftVertex* a,
                                              const TriangleSetup& t) {
  const int32_t level_one = ramp_range(surface);
  w->colour0 = surface->index_base;
  if ((Depth || Smooth) && !planes_unchecked(t)) return false;
  if (!Smooth) {
    const int64_t flat_level = level_fix_of(a->level, level_one, ((int64_t)level_one << 16) | 0xFFFF);
    w->colour0 = (uint8_t)(w->colour0 + (flat_level >> 16));
  }
  w->row = w->dx = w->dy = _mm_setzero_pd();
  w->dz = w->dl = 0;
  // Exact in double (whole pixels, halves and 1/256ths well inside 53 bits), so that x0 +
  // c0 is x0 + 0.5 - px[0].
  w->c0 = 0.5 - t.px[0];
  w->rx0 = INT32_MAX, w->rx1 = -1, w->ry0 = INT32_MAX, w->ry1 = -1;
  if (!Depth && !Smooth) return true;
  auto at = [&](int i) { return _mm_setr_pd(Depth ? t.z_at[i] : 0.0, Smooth ? t.l_at[i] : 0.0); };
  const __m128d a0 = at(0), d1 = _mm_sub_pd(at(1), a0), d2 = _mm_sub_pd(at(2), a0);
  const __m128d e1x = _mm_set1_pd(t.px[1] - t.px[0]), e1y = _mm_set1_pd(t.py[1] - t.py[0]);
  const __m128d e2x = _mm_set1_pd(t.px[2] - t.px[0]), e2y = _mm_set1_pd(t.py[2] - t.py[0]);
  const __m128d inv = _mm_set1_pd(t.inv_area2);
  w->dx = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(d1, e2y), _mm_mul_pd(d2, e1y)), inv);
  w->dy = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(d2, e1x), _mm_mul_pd(d1, e2x)), inv);
  // Both steps lie inside STEP_LIMIT, where the checked walk's clamp truncates them.
  w->dz = _mm_cvttsd_si64(w->dx);
  w->dl = _mm_cvttsd_si64(_mm_unpackhi_pd(w->dx, w->dx));
  const double cy0 = t.row + 0.5 - t.py[0];
  w->row = _mm_add_pd(a0, _mm_mul_pd(w->dy, _mm_set1_pd(cy0)));
  return true;
}

// The two planes at the centre of column x0 on the current row.
[[gnu::always_inline]] inline __m128d ramp_at(const RampWalk& w, int32_t x0) {
  return _mm_add_pd(w.row, _mm_mul_pd(w.dx, _mm_set1_pd(x0 + w.c0)));
}

// A span's first depth and level (the span starting at column x0).
template <bool Smooth>
[[gnu::always_inline]] inline void ramp_values(const RampWalk& w, int32_t x0, int64_t* z, int64_t* l) {
  const __m128d v = ramp_at(w, x0);
  *l = Smooth ? _mm_cvttsd_si64(_mm_unpackhi_pd(v, v)) : 0;
  *z = _mm_cvttsd_si64(v);
}

// Columns first..last of the current row were written.
[[gnu::always_inline]] inline void ramp_columns_drawn(RampWalk* w, int32_t first, int32_t last) {
  w->rx0 = first < w->rx0 ? first : w->rx0;
  w->rx1 = last > w->rx1 ? last : w->rx1;
}

[[gnu::always_inline]] inline void ramp_row_drawn(RampWalk* w, int32_t row) {
  w->ry0 = row < w->ry0 ? row : w->ry0;
  w->ry1 = row;
}

[[gnu::always_inline]] inline void ramp_next_row(RampWalk* w) { w->row = _mm_add_pd(w->row, w->dy); }

inline void ramp_end(SoftTarget* target, const RampWalk& w) {
  if (w.ry1 >= 0) rect_add(target, w.rx0, w.ry0, w.rx1, w.ry1);
}

// The plain ramps, the common case: 8-bit targets with a 16-bit depth area or none, the
// flat or smooth ramp unmapped, with no fog, translucency or screen door. The same values
// as the general walk, computed the same way, with the span loops inline and what the
// general walk decides per row fixed at compile time; triangles ramp_start refuses go to
// the general walk, which keeps every span's values inside.
RASTER_WIDE_BEGIN
// True when every column the walk finds lies inside 0..width, so that holding them there
// changes nothing: each edge is read only on the rows between its ends, where it crosses
// the row centre between its ends' x, and the first column at or right of a point at x
// (in subpixels) lies in 0..width when x does in 0..width * 256.
inline bool columns_inside(const TriangleSetup& t, int32_t width) {
  const int32_t x_lo = std::min(t.p[0].x, std::min(t.p[1].x, t.p[2].x));
  return (x_lo >= 0) & ((int64_t)t.x_hi <= (int64_t)width << SUBPIXEL_BITS);
}

// Over a depth area, through the 512-bit loop, which needs no room past a span. Hold:
// the columns are held to 0..width (else columns_inside holds).
template <bool Smooth, bool Hold>
[[gnu::always_inline]] inline void ramp_wide_walk(SoftTarget* target, const SoftSurface* surface, const SoftVertex* a,
                                                  TriangleSetup& t) {
  RampWalk w;
  if (!ramp_start<true, Smooth>(&w, surface, a, t)) return triangle_general(target, surface, a, t);
  const RasterWideLanes z_lanes = raster_wide_lanes((uint32_t)w.dz);
  RasterWideLanes l_lanes = raster_wide_lanes((uint32_t)w.dl);
  // The level carries the colour: the ramp base << 16 added in every lane.
  l_lanes.at = _mm512_add_epi32(l_lanes.at, _mm512_set1_epi32((int)((uint32_t)w.colour0 << 16)));
  const intptr_t colour_pitch = target->colour_pitch, depth_pitch = target->depth_pitch;
  uint8_t* colour_row = target->colour + (intptr_t)t.row * colour_pitch;
  uint16_t* depth_row = static_cast<uint16_t*>(target->depth) + (intptr_t)t.row * depth_pitch;
  const int32_t width = target->width;
  // The three edges in 64-bit lanes, stepped together on every row with no branch: the
  // long edge, the upper short edge and the lower one, each placed at the first row. A
  // short edge of no height (a flat top or bottom) has no rows to draw; it is placed as if
  // one subpixel high, so that its lane holds a line's values and nothing divides by zero.
  RasterPoint mid = t.p[1], bot = t.p[2];
  mid.y += mid.y == t.p[0].y;
  bot.y += bot.y == t.p[1].y;
  const RasterEdgePlace e0 = edge_place(t.p[0], t.p[2], t.row), e1 = edge_place(t.p[0], mid, t.row),
                        e2 = edge_place(t.p[1], bot, t.row);
  __m256i x = _mm256_setr_epi64x(e0.x, e1.x, e2.x, 0), frac = _mm256_setr_epi64x(e0.frac, e1.frac, e2.frac, 0);
  const __m256i den = _mm256_setr_epi64x(e0.den, e1.den, e2.den, 0);
  const __m256i step = _mm256_setr_epi64x(e0.step, e1.step, e2.step, 0);
  const __m256i step_frac = _mm256_setr_epi64x(e0.step_frac, e1.step_frac, e2.step_frac, 0);
  // The lanes of a row's left and right columns above the middle row and from it.
  const __m256i upper_lanes = t.long_edge_left ? _mm256_setr_epi64x(0, 1, 0, 0) : _mm256_setr_epi64x(1, 0, 0, 0);
  const __m256i lower_lanes = t.long_edge_left ? _mm256_setr_epi64x(0, 2, 0, 0) : _mm256_setr_epi64x(2, 0, 0, 0);
  const __m256i row_mid = _mm256_set1_epi64x(t.row_mid), one = _mm256_set1_epi64x(1);
  const __m256i left_side = _mm256_setzero_si256(), right_side = _mm256_set1_epi64x(width);
  __m256i rows = _mm256_set1_epi64x(t.row);
  const __m128d c0 = _mm_set1_pd(w.c0);
  // The drawn rectangle of the rows whose every pixel passed, in lanes: the least first
  // column and row in lanes 0 and 2 of drawn_lo, the greatest end column and row in lanes
  // 1 and 3 of drawn_hi. The rows where only some passed widen w's rectangle.
  __m256i drawn_lo = _mm256_set1_epi64x(INT32_MAX), drawn_hi = _mm256_set1_epi64x(-1);
  for (int32_t row = t.row; row < t.row_end; row++) {
    // The row's columns, held to 0..width when they may lie outside.
    const __m256i lanes = _mm256_mask_blend_epi64(_mm256_cmplt_epi64_mask(rows, row_mid), lower_lanes, upper_lanes);
    __m256i row_x = _mm256_permutexvar_epi64(lanes, x);
    if (Hold) row_x = _mm256_min_epi64(_mm256_max_epi64(row_x, left_side), right_side);
    const __m128i cols = _mm256_castsi256_si128(row_x);
    const int32_t x0 = (int32_t)_mm_cvtsi128_si64(cols), x1 = (int32_t)_mm_extract_epi64(cols, 1);
    if (x0 < x1) {
      // Both values truncated at once, the depth's low half in the first 32-bit lane and the
      // level's in the third.
      // The column's centre from the lanes themselves, x0 + c0 as ramp_at makes it.
      const __m128d cx = _mm_add_pd(_mm_movedup_pd(_mm_cvtepi64_pd(cols)), c0);
      const __m128i values = _mm_cvttpd_epi64(_mm_add_pd(w.row, _mm_mul_pd(w.dx, cx)));
      const RasterRun wrote = raster_ramp_depth_run16<Smooth>(colour_row + x0, depth_row + x0, w.colour0, values,
                                                              x1 - x0, z_lanes, l_lanes, x0, &w.rx0, &w.rx1);
      if (wrote == RASTER_RUN_ALL) {
        const __m256i at = _mm256_mask_blend_epi64(0xC, row_x, rows);
        drawn_lo = _mm256_min_epi64(drawn_lo, at);
        drawn_hi = _mm256_max_epi64(drawn_hi, at);
      } else if (wrote == RASTER_RUN_SOME) {
        ramp_row_drawn(&w, row);
      }
    }
    // edge_step in every lane.
    const __m256i f = _mm256_add_epi64(frac, step_frac);
    const __m256i no_carry = _mm256_srai_epi64(f, 63);
    x = _mm256_add_epi64(_mm256_add_epi64(x, step), no_carry);
    frac = _mm256_sub_epi64(f, _mm256_andnot_si256(no_carry, den));
    rows = _mm256_add_epi64(rows, one);
    ramp_next_row(&w);
    colour_row += colour_pitch;
    depth_row += depth_pitch;
  }
  alignas(32) int64_t lo[4], hi[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lo), drawn_lo);
  _mm256_store_si256(reinterpret_cast<__m256i*>(hi), drawn_hi);
  ramp_columns_drawn(&w, (int32_t)lo[0], (int32_t)hi[1] - 1);
  w.ry0 = (int32_t)lo[2] < w.ry0 ? (int32_t)lo[2] : w.ry0;
  w.ry1 = (int32_t)hi[3] > w.ry1 ? (int32_t)hi[3] : w.ry1;
  ramp_end(target, w);
}
// The walk for the triangle: without holding the columns where none needs it.
template <bool Smooth>
[[gnu::always_inline]] inline void ramp_wide_choose(SoftTarget* target, const SoftSurface* surface, const SoftVertex* a,
                                                    TriangleSetup& t) {
  if (columns_inside(t, target->width))
    ramp_wide_walk<Smooth, false>(target, surface, a, t);
  else
    ramp_wide_walk<Smooth, true>(target, surface, a, t);
}
template <bool Smooth>
void triangle_ramp_wide(SoftTarget* target, const SoftSurface* surface, const SoftVertex* a, TriangleSetup& t) {
  ramp_wide_choose<Smooth>(target, surface, a, t);
}
RASTER_WIDE_END

template <bool Depth, bool Smooth>
void triangle_ramp(SoftTarget* target, const SoftSurface* surface, const SoftVertex* a, TriangleSetup& t) {
  if (Depth && g_raster_wide) return triangle_ramp_wide<Smooth>(target, surface, a, t);
  RampWalk w;
  if (!ramp_start<Depth, Smooth>(&w, surface, a, t)) return triangle_general(target, surface, a, t);
  const int64_t dz = w.dz, dl = w.dl;
  const RasterLanes z_lanes = raster_lanes((uint32_t)dz), l_lanes = raster_lanes((uint32_t)dl);
  const uint8_t colour0 = w.colour0;
  const intptr_t colour_pitch = target->colour_pitch, depth_pitch = target->depth_pitch;
  uint8_t* colour_row = target->colour + (intptr_t)t.row * colour_pitch;
  uint16_t* depth_row = Depth ? static_cast<uint16_t*>(target->depth) + (intptr_t)t.row * depth_pitch : nullptr;
  const int32_t width = target->width;
  // The eight-pixel loop reads and writes whole blocks of eight: every span has room for
  // them when the triangle ends eight pixels or more left of the right side.
  const bool room = (t.x_hi >> SUBPIXEL_BITS) + 8 <= width;
  triangle_rows(t, width, [&](int32_t row, int32_t x0, int32_t x1) {
    if (x0 < x1) {
      const int32_t n = x1 - x0;
      uint8_t* colour = colour_row + x0;
      int64_t z, l;
      ramp_values<Smooth>(w, x0, &z, &l);
      bool wrote = true;
      if (Depth) {
        if (room || ((n + 7) & ~7) <= width - x0) {
          const RasterRun run = raster_ramp_depth_run8<Smooth>(colour, depth_row + x0, colour0, z, l, n, z_lanes,
                                                               l_lanes, x0, &w.rx0, &w.rx1);
          if (run == RASTER_RUN_ALL) ramp_columns_drawn(&w, x0, x1 - 1);
          wrote = run != RASTER_RUN_NONE;
        } else {
          int32_t last;
          const int32_t first = Smooth
                                    ? raster_smooth_depth_run(colour, depth_row + x0, colour0, z, dz, l, dl, n, &last)
                                    : raster_flat_depth_run(colour, depth_row + x0, colour0, z, dz, n, &last);
          wrote = first <= last;
          if (wrote) ramp_columns_drawn(&w, x0 + first, x0 + last);
        }
      } else {
        if (Smooth)
          raster_smooth_run(colour, colour0, l, dl, n);
        else
          std::memset(colour, colour0, (size_t)n);
        ramp_columns_drawn(&w, x0, x1 - 1);
      }
      if (wrote) ramp_row_drawn(&w, row);
    }
    ramp_next_row(&w);
    colour_row += colour_pitch;
    if (Depth) depth_row += depth_pitch;
  });
  ramp_end(target, w);
}

// True when the plain ramp walk draws the triangle as the general one would: an unmapped
// plain draw, told from the target and the surface without the draw's set-up (translucency
// and fog as asked for, whether or not their tables would make them do anything).
inline bool plain_ramp(const SoftTarget* t, const SoftSurface* s) {
  const uint32_t f = s->flags;
  const int32_t depth_bytes = t->depth_bits == 0 || t->depth_bits == 16 ? 2 : 0;
  return !(f & SOFT_MAPPED) && raster_plain(t->bits == 16, f & SOFT_TRANSLUCENT, f & SOFT_FOG, has_door(s), false,
                                            t->depth != nullptr, depth_bytes, !(f & SOFT_NO_DEPTH_WRITE));
}

}  // namespace

void soft_raster_triangle(SoftTarget* target, const SoftSurface* surface, const SoftVertex* a, const SoftVertex* b,
                          const SoftVertex* c) {
  if (!a || !b || !c || !target_ok(target) || !surface) return;
  TriangleSetup t;
  if (!triangle_setup(&t, target, a, b, c)) return;
  setup_values(&t, ramp_range(surface));
  if (!plain_ramp(target, surface)) {
    triangle_general(target, surface, a, t);
    return;
  }
  const bool smooth = (surface->flags & SOFT_SMOOTH) != 0;
  if (target->depth)
    smooth ? triangle_ramp<true, true>(target, surface, a, t) : triangle_ramp<true, false>(target, surface, a, t);
  else
    smooth ? triangle_ramp<false, true>(target, surface, a, t) : triangle_ramp<false, false>(target, surface, a, t);
}

namespace {

// A prepared draw's walk: the general one, or the plain ramp's of the depth and smoothness,
// with the set-up and the walk in one function (no call between them for each triangle).
template <bool Plain, bool Depth, bool Smooth>
[[gnu::flatten]] void prepared_walk(const SoftRasterDraw* d, const SoftRasterVertex* a, const SoftRasterVertex* b,
                                    const SoftRasterVertex* c) {
  TriangleSetup t;
  if (!prepared_setup(&t, d->target, a, b, c)) return;
  if (Plain)
    triangle_ramp<Depth, Smooth>(d->target, d->surface, &a->v, t);
  else
    triangle_general(d->target, d->surface, &a->v, t);
}

// The prepared plain ramps over a depth area through the 512-bit loop: the set-up compiled
// for that processor too, and the walk in the same function.
RASTER_WIDE_BEGIN
template <bool Smooth>
void prepared_walk_wide(const SoftRasterDraw* d, const SoftRasterVertex* a, const SoftRasterVertex* b,
                        const SoftRasterVertex* c) {
  TriangleSetup t;
  if (!prepared_setup(&t, d->target, a, b, c)) return;
  ramp_wide_choose<Smooth>(d->target, d->surface, &a->v, t);
}
RASTER_WIDE_END

}  // namespace

bool soft_raster_begin(SoftRasterDraw* draw, SoftTarget* target, const SoftSurface* surface) {
  RasterDraw d;
  if (!draw_prepare(&d, target, surface)) return false;
  draw->target = target;
  draw->surface = surface;
  draw->level_one = d.level_one;  // ramp_range(surface) for the plain ramps
  const bool smooth = (surface->flags & SOFT_SMOOTH) != 0;
  if (!plain_ramp(target, surface))
    draw->walk = prepared_walk<false, false, false>;
  else if (target->depth && g_raster_wide)
    draw->walk = smooth ? prepared_walk_wide<true> : prepared_walk_wide<false>;
  else if (target->depth)
    draw->walk = smooth ? prepared_walk<true, true, true> : prepared_walk<true, true, false>;
  else
    draw->walk = smooth ? prepared_walk<true, false, true> : prepared_walk<true, false, false>;
  return true;
}

void soft_raster_prepared(const SoftRasterDraw* draw, const SoftRasterVertex* a, const SoftRasterVertex* b,
                          const SoftRasterVertex* c) {
  draw->walk(draw, a, b, c);
}

namespace {

inline int32_t pixel_of(float c) { return (int32_t)std::floor(c); }

// Draws one pixel through the general loop; true when it was written.
bool plot(const RasterDraw* d, SoftTarget* t, int32_t x, int32_t y, int64_t z, int64_t l, uint32_t u, uint32_t v) {
  RasterSpan s{};
  s.colour = t->colour + (intptr_t)y * t->colour_pitch + (intptr_t)x * (d->wide ? 2 : 1);
  s.depth =
      d->has_depth ? static_cast<uint8_t*>(t->depth) + ((intptr_t)y * t->depth_pitch + x) * d->depth_bytes : nullptr;
  s.x = x;
  s.y = y;
  s.n = 1;
  s.z = z;
  s.l = l;
  s.u = u;
  s.v = v;
  int32_t last;
  return d->general(d, &s, &last) == 0;
}

// Adds a 16.16 map step to a wrapped coordinate.
inline uint32_t coord_add(const RasterDraw* d, uint32_t c, uint32_t dc, uint32_t size) {
  c += dc;
  if (!d->pot && c >= size) c -= size;
  return c;
}

}  // namespace

void soft_raster_line(SoftTarget* target, const SoftSurface* surface, const SoftVertex* a, const SoftVertex* b) {
  RasterDraw d;
  if (!a || !b || !draw_prepare(&d, target, surface)) return;
  d.general = raster_span_general_for(&d);
  if (!coord_ok(a->x) || !coord_ok(a->y) || !coord_ok(b->x) || !coord_ok(b->y) || std::isnan(a->z) || std::isnan(b->z))
    return;
  // The pixels holding the two ends and the walk between them: one pixel per step of the
  // major axis, the minor coordinate rounded from the exact line between pixel centres.
  const int32_t ax = pixel_of(a->x), ay = pixel_of(a->y), bx = pixel_of(b->x), by = pixel_of(b->y);
  const int64_t dx = (int64_t)bx - ax, dy = (int64_t)by - ay;
  const bool x_major = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  const int64_t major0 = x_major ? ax : ay, minor0 = x_major ? ay : ax;
  const int64_t dmajor = x_major ? dx : dy, dminor = x_major ? dy : dx;
  const int64_t n = dmajor < 0 ? -dmajor : dmajor;  // steps; n + 1 pixels
  const int64_t major_step = dmajor < 0 ? -1 : 1;
  const int64_t major_limit = x_major ? target->width : target->height;
  const int64_t minor_limit = x_major ? target->height : target->width;

  // The steps whose major coordinate lies inside the area.
  int64_t t0, t1;
  if (major_step > 0) {
    t0 = -major0 > 0 ? -major0 : 0;
    t1 = major_limit - 1 - major0 < n ? major_limit - 1 - major0 : n;
  } else {
    t0 = major0 - (major_limit - 1) > 0 ? major0 - (major_limit - 1) : 0;
    t1 = major0 < n ? major0 : n;
  }
  if (t0 > t1) return;

  // Minor coordinate at step t: minor0 + floor((2 t dminor + n) / 2n), walked exactly.
  const int64_t den = 2 * (n > 0 ? n : 1);
  const int64_t num = 2 * t0 * dminor + (n > 0 ? n : 1);
  int64_t minor = floor_div(num, den);
  int64_t rem = num - minor * den;
  minor += minor0;
  const int64_t per = 2 * dminor;
  const int64_t per_q = floor_div(per, den), per_r = per - per_q * den;

  // Depth, level and map coordinates along the line (16.16, depth and level with the
  // rounding half added).
  const double inv_n = n > 0 ? 1.0 / (double)n : 0.0;
  const int32_t count = (int32_t)(t1 - t0 + 1);
  int64_t z = 0, dz = 0;
  if (d.need_z) {
    const double za = clamp_depth(a->z) * 65536.0 + 32768.0, zb = clamp_depth(b->z) * 65536.0 + 32768.0;
    z = clamp_to_int(za + (zb - za) * (double)t0 * inv_n, 0, DEPTH_FIX_MAX);
    dz = clamp_to_int((zb - za) * inv_n, -((int64_t)1 << 40), (int64_t)1 << 40);
    span_keep_in(&z, &dz, count, 0, DEPTH_FIX_MAX);
  }
  const int64_t la = level_fix(&d, a->level), lb = d.smooth ? level_fix(&d, b->level) : la;
  int64_t l = clamp_to_int(la + (double)(lb - la) * (double)t0 * inv_n, 0, d.level_max);
  int64_t dl = clamp_to_int((double)(lb - la) * inv_n, -((int64_t)1 << 40), (int64_t)1 << 40);
  span_keep_in(&l, &dl, count, 0, d.level_max);
  if (!d.smooth) d.colour0 = (uint8_t)(d.colour0 + (la >> 16));
  uint32_t u = 0, v = 0, du = 0, dv = 0;
  if (d.mapped) {
    u = coord_wrap(a->u + ((double)b->u - a->u) * (double)t0 * inv_n, d.pot, d.u_size);
    v = coord_wrap(a->v + ((double)b->v - a->v) * (double)t0 * inv_n, d.pot, d.v_size);
    du = coord_wrap(((double)b->u - a->u) * inv_n, d.pot, d.u_size);
    dv = coord_wrap(((double)b->v - a->v) * inv_n, d.pot, d.v_size);
  }

  int64_t major = major0 + major_step * t0;
  int32_t rx0 = INT32_MAX, rx1 = -1, ry0 = INT32_MAX, ry1 = -1;
  for (int32_t i = 0; i < count; i++) {
    if (minor >= 0 && minor < minor_limit) {
      const int32_t x = (int32_t)(x_major ? major : minor), y = (int32_t)(x_major ? minor : major);
      if (plot(&d, target, x, y, z, l, u, v)) {
        if (x < rx0) rx0 = x;
        if (x > rx1) rx1 = x;
        if (y < ry0) ry0 = y;
        if (y > ry1) ry1 = y;
      }
    }
    major += major_step;
    minor += per_q;
    rem += per_r;
    if (rem >= den) {
      rem -= den;
      minor++;
    }
    z += dz;
    l += dl;
    u = coord_add(&d, u, du, d.u_size);
    v = coord_add(&d, v, dv, d.v_size);
  }
  if (rx1 >= 0) rect_add(target, rx0, ry0, rx1, ry1);
}

void soft_raster_point(SoftTarget* target, const SoftSurface* surface, const SoftVertex* p) {
  RasterDraw d;
  if (!p || !draw_prepare(&d, target, surface)) return;
  d.general = raster_span_general_for(&d);
  if (!coord_ok(p->x) || !coord_ok(p->y) || std::isnan(p->z)) return;
  const int32_t x = pixel_of(p->x), y = pixel_of(p->y);
  if (x < 0 || y < 0 || x >= target->width || y >= target->height) return;
  const int64_t z = clamp_to_int(clamp_depth(p->z) * 65536.0 + 32768.0, 0, DEPTH_FIX_MAX);
  const int64_t l = level_fix(&d, p->level);
  if (!d.smooth) d.colour0 = (uint8_t)(d.colour0 + (l >> 16));
  uint32_t u = 0, v = 0;
  if (d.mapped) {
    u = coord_wrap(p->u, d.pot, d.u_size);
    v = coord_wrap(p->v, d.pot, d.v_size);
  }
  if (plot(&d, target, x, y, z, l, u, v)) rect_add(target, x, y, x, y);
}
