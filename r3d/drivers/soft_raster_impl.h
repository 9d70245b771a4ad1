// Inside the rasteriser: what the set-up (soft_raster.cpp) hands the span loops
// (soft_raster_span.cpp). Not for the renderer.
#pragma once

#include <emmintrin.h>
#include <immintrin.h>

#include <cstdint>

#include "r3d/drivers/soft_raster.h"

struct RasterSpan;

// Everything a draw call fixes from its target and surface, made once per call.
struct RasterDraw {
  bool wide;            // 16-bit target
  bool rgb565;          // 16-bit target of 5-6-5 pixels (else 0RRRRRGGGGGBBBBB)
  bool has_depth;       // the target has a depth area
  int32_t depth_bytes;  // bytes a depth value: 1, 2 or 4
  bool need_z;          // depth (or fog) is interpolated
  bool smooth;          // the level is interpolated
  bool mapped;          // texels from the map
  bool keyed;           // mapped with 8-bit texels: texel 0 draws nothing
  int32_t level_one;    // what level 1 scales to: the ramp range, the last shade row, or 32
  int64_t level_max;    // the largest 16.16 level value, (level_one << 16) | 0xFFFF
  uint8_t colour0;      // 8-bit: the ramp base (smooth) or the flat colour
  uint16_t colour15;    // 16-bit, not mapped: the colour at level 1 (widened to 565 on 565 targets)
  // The map.
  const uint8_t* map;
  intptr_t map_pitch;
  int32_t map_w, map_h;
  bool map15;               // 15-bit texels
  bool pot;                 // both sizes powers of two: coordinates wrap by masks
  uint32_t u_mask, v_mask;  // pot: size - 1
  uint32_t u_size, v_size;  // size << 16: coordinates stay below these when not pot
  const uint8_t* shade;     // 8-bit mapped: rows of 256 columns (an identity row when unshaded)
  intptr_t shade_pitch;     // bytes from a shade row to the next
  bool shade_packed;        // shade_pitch is 256: rows found by a shift
  const uint16_t* palette15;
  // The effects.
  bool depth_write;
  const uint8_t* blend;  // 8-bit translucency table, or null
  intptr_t blend_pitch;
  bool translucent16;  // 16-bit translucency by alpha
  uint32_t alpha;      // 16-bit: the surface's weight, 0..32
  bool fog;
  const uint8_t* fog_table;  // 8-bit rows of 256 columns
  intptr_t fog_pitch;
  int32_t fog_last;   // the last fog row (8-bit) or 32 (16-bit weight)
  int64_t fog_near;   // depth where fog starts
  int64_t fog_scale;  // fog rows (or weight) per depth unit, 16.16
  uint16_t fog15;     // widened to 565 on 565 targets
  const uint8_t* door;
  intptr_t door_pitch;
  int32_t door_w, door_h;
  // Lines and points: the general loop for the target's colour and depth widths, which
  // draws each of their pixels (triangles choose their loop by raster_span_choose).
  int32_t (*general)(const RasterDraw* d, const RasterSpan* s, int32_t* last);
};

// One span of a row: n pixels from (x, y), with the values at the first pixel's centre
// and their steps per pixel.
struct RasterSpan {
  uint8_t* colour;  // the first pixel
  void* depth;      // its depth (a value of the target's depth width), or null
  int32_t x, y, n;
  int64_t z, dz;   // depth, 16.16 with the rounding half added: pixel depth = z >> 16
  int64_t l, dl;   // level times level_one, 16.16 with the half added
  uint32_t u, du;  // map coordinates, 16.16, wrapped (below u_size / v_size unless pot)
  uint32_t v, dv;
};

// A 0RRRRRGGGGGBBBBB colour as RRRRRGGGGGGBBBBB: green g becomes g << 1 | g >> 4, so that
// 0 and 31 stay black and full.
inline uint32_t raster_565_of(uint32_t c) {
  const uint32_t g = (c >> 5) & 31;
  return ((c & 0x7C00) << 1) | (((g << 1) | (g >> 4)) << 5) | (c & 31);
}

// A span loop: draws the span and returns the offset of the first pixel written (n when
// none), setting *last to the last one.
using RasterSpanFn = int32_t (*)(const RasterDraw* d, const RasterSpan* s, int32_t* last);

// The smooth ramp over a 16-bit depth area, the most common loop: inline, so that the
// plain ramps' row walk draws its spans without a call (span_smooth_depth is the same
// loop as a span function).
inline int32_t raster_smooth_depth_run(uint8_t* c, uint16_t* zb, uint8_t base, int64_t z, int64_t dz, int64_t l,
                                       int64_t dl, int32_t n, int32_t* last) {
  int32_t lo = n, hi = -1;
  for (int32_t i = 0; i < n; i++, z += dz, l += dl) {
    const uint16_t zi = (uint16_t)(z >> 16);
    if (zi < zb[i]) {
      zb[i] = zi;
      c[i] = (uint8_t)(base + (l >> 16));
      lo = lo < i ? lo : i;
      hi = i;
    }
  }
  *last = hi;
  return lo;
}

// The flat colour over a 16-bit depth area, and the smooth ramp without depth, as inline
// loops for the same walk (span_flat_depth and span_smooth are them as span functions).
inline int32_t raster_flat_depth_run(uint8_t* c, uint16_t* zb, uint8_t colour, int64_t z, int64_t dz, int32_t n,
                                     int32_t* last) {
  int32_t lo = n, hi = -1;
  for (int32_t i = 0; i < n; i++, z += dz) {
    const uint16_t zi = (uint16_t)(z >> 16);
    if (zi < zb[i]) {
      zb[i] = zi;
      c[i] = colour;
      lo = lo < i ? lo : i;
      hi = i;
    }
  }
  *last = hi;
  return lo;
}
// The lane offsets of a step: {0, 1, 2, 3} steps, four steps and eight steps in every lane.
struct RasterLanes {
  uint32_t step;
  __m128i at, four, eight;
};
inline RasterLanes raster_lanes(uint32_t step) {
  RasterLanes r;
  r.step = step;
  r.at = _mm_setr_epi32(0, (int)step, (int)(2 * step), (int)(3 * step));
  r.four = _mm_set1_epi32((int)(4 * step));
  r.eight = _mm_set1_epi32((int)(8 * step));
  return r;
}

// Lanes below k hold -32768 and the others 32767, k = 0..8.
alignas(16) inline constexpr int16_t k_raster_fill[9][8] = {
    {32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767},
    {-32768, 32767, 32767, 32767, 32767, 32767, 32767, 32767},
    {-32768, -32768, 32767, 32767, 32767, 32767, 32767, 32767},
    {-32768, -32768, -32768, 32767, 32767, 32767, 32767, 32767},
    {-32768, -32768, -32768, -32768, 32767, 32767, 32767, 32767},
    {-32768, -32768, -32768, -32768, -32768, 32767, 32767, 32767},
    {-32768, -32768, -32768, -32768, -32768, -32768, 32767, 32767},
    {-32768, -32768, -32768, -32768, -32768, -32768, -32768, 32767},
    {-32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768},
};

// What a ramp's depth loop (raster_ramp_depth_run8 and run16) wrote of a span.
enum RasterRun { RASTER_RUN_NONE, RASTER_RUN_SOME, RASTER_RUN_ALL };

// The blocks of a ramp's depth loop, Width pixels each, and the drawn columns:
// block(i, &in) draws the block at i and returns the pixels written (bit k for pixel i +
// k), setting in to those the span holds. While every pixel passes, the columns are left
// to the caller (RASTER_RUN_ALL); from the first block in which one failed, the blocks
// before it and the pixels written from it on widen x0..x1 (the span's first pixel being
// column x).
template <int Width, typename Block>
[[gnu::always_inline]] inline RasterRun raster_run_blocks(int32_t n, int32_t x, int32_t* x0, int32_t* x1,
                                                          Block& block) {
  int32_t i = 0;
  uint32_t in;
  uint32_t bits = block(0, &in);
  while (bits == in) {
    i += Width;
    if (i >= n) return RASTER_RUN_ALL;
    bits = block(i, &in);
  }
  bool wrote = i > 0;
  if (wrote) {
    *x0 = x < *x0 ? x : *x0;
    *x1 = x + i - 1 > *x1 ? x + i - 1 : *x1;
  }
  for (;;) {
    if (bits) {
      const int32_t first = x + i + __builtin_ctz(bits), end = x + i + 31 - __builtin_clz(bits);
      *x0 = first < *x0 ? first : *x0;
      *x1 = end > *x1 ? end : *x1;
      wrote = true;
    }
    i += Width;
    if (i >= n) break;
    bits = block(i, &in);
  }
  return wrote ? RASTER_RUN_SOME : RASTER_RUN_NONE;
}

// The flat or smooth ramp over a 16-bit depth area eight pixels at a time, the same
// values as the loops above: depth and level run in 32-bit lanes, which hold them exactly
// since every value of the span lies in 0..0xFFFFFFFF. Whole blocks of eight are read and
// written back, the pixels past the span unchanged, so room (the pixels from c to the end
// of the row) must be at least n rounded up to eight. zl and ll are the lanes of the
// span's depth and level steps. Returns RASTER_RUN_ALL when every pixel of the span
// passed, the common case, which leaves the drawn columns to the caller; else the columns
// written (the span's first pixel being column x) widen x0..x1 here, and it returns
// whether any was.
template <bool Smooth>
inline RasterRun raster_ramp_depth_run8(uint8_t* c, uint16_t* zb, uint8_t colour, int64_t z, int64_t l, int32_t n,
                                        const RasterLanes& zl, const RasterLanes& ll, int32_t x, int32_t* x0,
                                        int32_t* x1) {
  // Depth less 0x80000000 (mod 2^32), so that an arithmetic shift gives depth - 32768 as a
  // signed 16-bit lane and signed compares order the lanes as the unsigned values.
  __m128i za = _mm_add_epi32(_mm_set1_epi32((int)((uint32_t)z ^ 0x80000000u)), zl.at);
  __m128i zb4 = _mm_add_epi32(za, zl.four);
  __m128i la = _mm_setzero_si128(), lb = la;
  if (Smooth) {
    la = _mm_add_epi32(_mm_set1_epi32((int)(uint32_t)l), ll.at);
    lb = _mm_add_epi32(la, ll.four);
  }
  const __m128i flip = _mm_set1_epi16((short)0x8000);
  const __m128i base = _mm_set1_epi8((char)colour);
  // Draws the block at i; the pixels that passed as a byte mask (in the low byte), and in
  // *in those the span holds.
  auto block = [&](int32_t i, uint32_t* in) {
    // Lanes past the span get the farthest depth, which passes no test.
    const int32_t left = n - i < 8 ? n - i : 8;
    const __m128i fill = _mm_load_si128(reinterpret_cast<const __m128i*>(k_raster_fill[left]));
    const __m128i zi = _mm_max_epi16(_mm_packs_epi32(_mm_srai_epi32(za, 16), _mm_srai_epi32(zb4, 16)), fill);
    const __m128i old = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(zb + i)), flip);
    const __m128i pass = _mm_cmpgt_epi16(old, zi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(zb + i), _mm_xor_si128(_mm_min_epi16(old, zi), flip));
    __m128i col = base;
    if (Smooth) {
      const __m128i level = _mm_packs_epi32(_mm_srli_epi32(la, 16), _mm_srli_epi32(lb, 16));
      col = _mm_add_epi8(_mm_packus_epi16(level, level), base);
      la = _mm_add_epi32(la, ll.eight);
      lb = _mm_add_epi32(lb, ll.eight);
    }
    const __m128i write = _mm_packs_epi16(pass, pass);
    const __m128i was = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c + i));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(c + i),
                     _mm_or_si128(_mm_and_si128(write, col), _mm_andnot_si128(write, was)));
    za = _mm_add_epi32(za, zl.eight);
    zb4 = _mm_add_epi32(zb4, zl.eight);
    *in = (1u << left) - 1;
    return (uint32_t)_mm_movemask_epi8(write) & 0xFF;
  };
  return raster_run_blocks<8>(n, x, x0, x1, block);
}

// The plain ramps' depth loop in 512-bit lanes, where the processor has them (masked
// loads and stores, byte and word permutes): on at start-up when it does. Read at each
// triangle and when a prepared draw is made ready; tests clear it to run the SSE2 loop as
// well.
extern bool g_raster_wide;

// The functions between these two marks are compiled for that processor and run only when
// g_raster_wide is set. (GCC 12's 512-bit intrinsics make their undefined lanes by a
// self-initialisation that its uninitialised-value warnings take for a fault.)
#if defined(__clang__)
// clang-format off
#define RASTER_WIDE_BEGIN \
  _Pragma("clang attribute push(__attribute__((target(\"avx512f,avx512bw,avx512dq,avx512vl,avx512vbmi,bmi,bmi2\"))), apply_to = function)")
// clang-format on
#define RASTER_WIDE_END _Pragma("clang attribute pop")
#else
#define RASTER_WIDE_BEGIN                                                                                       \
  _Pragma("GCC push_options") _Pragma("GCC target(\"avx512f,avx512bw,avx512dq,avx512vl,avx512vbmi,bmi,bmi2\")") \
      _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wuninitialized\"")                      \
          _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define RASTER_WIDE_END _Pragma("GCC diagnostic pop") _Pragma("GCC pop_options")
#endif

RASTER_WIDE_BEGIN

// The lane offsets of a step in sixteen 32-bit lanes: {0, 1, .., 15} steps, and sixteen
// steps in every lane.
struct RasterWideLanes {
  __m512i at, sixteen;
};
inline RasterWideLanes raster_wide_lanes(uint32_t step) {
  const __m512i s = _mm512_set1_epi32((int)step);
  RasterWideLanes r;
  r.at = _mm512_mullo_epi32(s, _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
  r.sixteen = _mm512_slli_epi32(s, 4);
  return r;
}

// raster_ramp_depth_run8 sixteen pixels at a time with masked loads and stores, so that no
// pixel past the span is read or written and the span needs no room after it. values holds
// the first depth and level as two 64-bit lanes, of which the low halves count. The level
// lanes (ll) carry the colour: the ramp base << 16 is added in them (base + level is a
// colour index, so the sum's third byte is the pixel). The same values: depth and level
// are the same 32-bit lanes, and every value of the span lies in range. Returns what
// raster_ramp_depth_run8 does.
template <bool Smooth>
[[gnu::always_inline, gnu::flatten]] inline RasterRun raster_ramp_depth_run16(uint8_t* c, uint16_t* zb, uint8_t colour,
                                                                              __m128i values, int32_t n,
                                                                              const RasterWideLanes& zl,
                                                                              const RasterWideLanes& ll, int32_t x,
                                                                              int32_t* x0, int32_t* x1) {
  // The high halves of the sixteen 32-bit lanes as words, and their third bytes as bytes.
  const __m512i high_words = _mm512_setr_epi32(0x00030001, 0x00070005, 0x000B0009, 0x000F000D, 0x00130011, 0x00170015,
                                               0x001B0019, 0x001F001D, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m512i third_bytes =
      _mm512_setr_epi32(0x0E0A0602, 0x1E1A1612, 0x2E2A2622, 0x3E3A3632, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  __m512i zv = _mm512_add_epi32(_mm512_broadcastd_epi32(values), zl.at);
  __m512i lv = _mm512_setzero_si512();
  if (Smooth)
    lv = _mm512_add_epi32(_mm512_permutexvar_epi32(_mm512_set1_epi32(2), _mm512_castsi128_si512(values)), ll.at);
  const __m128i flat = _mm_set1_epi8((char)colour);
  // Draws the block at i; the pixels that passed, of those the span holds (in). The lanes
  // step to a block only when it is drawn (most spans are one block).
  auto block = [&](int32_t i, uint32_t* in) {
    if (i > 0) {
      zv = _mm512_add_epi32(zv, zl.sixteen);
      if (Smooth) lv = _mm512_add_epi32(lv, ll.sixteen);
    }
    // bzhi takes the count's low byte only: held to 16.
    const __mmask16 lanes = (__mmask16)_bzhi_u32(0xFFFF, (uint32_t)(n - i < 16 ? n - i : 16));
    const __m256i zi = _mm512_castsi512_si256(_mm512_permutexvar_epi16(high_words, zv));
    const __m256i old = _mm256_maskz_loadu_epi16(lanes, zb + i);
    const __mmask16 pass = _mm256_mask_cmplt_epu16_mask(lanes, zi, old);
    _mm256_mask_storeu_epi16(zb + i, pass, zi);
    const __m128i col = Smooth ? _mm512_castsi512_si128(_mm512_permutexvar_epi8(third_bytes, lv)) : flat;
    _mm_mask_storeu_epi8(c + i, pass, col);
    *in = (uint32_t)lanes;
    return (uint32_t)pass;
  };
  return raster_run_blocks<16>(n, x, x0, x1, block);
}

RASTER_WIDE_END

inline void raster_smooth_run(uint8_t* c, uint8_t base, int64_t l, int64_t dl, int32_t n) {
  for (int32_t i = 0; i < n; i++, l += dl) c[i] = (uint8_t)(base + (l >> 16));
}

// Whether a draw is plain, the kind the special loops and the plain ramps' walk know: an
// 8-bit target, opaque, unfogged, unkeyed, without a screen door, over a 16-bit depth area
// that is written, or none.
inline bool raster_plain(bool wide, bool blend, bool fog, bool door, bool keyed, bool depth, int32_t depth_bytes,
                         bool depth_write) {
  return !wide && !blend && !fog && !door && !keyed && (!depth || (depth_bytes == 2 && depth_write));
}

// The fastest loop for a draw (its general one when no special loop fits).
RasterSpanFn raster_span_choose(const RasterDraw* d);
// The general loop of the draw's colour layout and depth width (every map kind and effect).
RasterSpanFn raster_span_general_for(const RasterDraw* d);
