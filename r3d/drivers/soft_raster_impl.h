// Inside the rasteriser: what the set-up (soft_raster.cpp) hands the span loops
// (soft_raster_span.cpp). Not for the renderer.
#pragma once

#include <cstdint>

#include "r3d/drivers/soft_raster.h"

// Everything a draw call fixes from its target and surface, made once per call.
struct RasterDraw {
  bool wide;          // 16-bit target
  bool has_depth;     // the target has a depth area
  bool need_z;        // depth (or fog) is interpolated
  bool smooth;        // the level is interpolated
  bool mapped;        // texels from the map
  int32_t level_one;  // what level 1 scales to: the ramp range, the last shade row, or 32
  int64_t level_max;  // the largest 16.16 level value, (level_one << 16) | 0xFFFF
  uint8_t colour0;    // 8-bit: the ramp base (smooth) or the flat colour
  uint16_t colour15;  // 16-bit, not mapped: the colour at level 1
  // The map.
  const uint8_t* map;
  intptr_t map_pitch;
  int32_t map_w, map_h;
  bool map15;               // 15-bit texels
  bool pot;                 // both sizes powers of two: coordinates wrap by masks
  uint32_t u_mask, v_mask;  // pot: size - 1
  uint32_t u_size, v_size;  // size << 16: coordinates stay below these when not pot
  const uint8_t* shade;     // 8-bit mapped: rows of 256 (an identity row when unshaded)
  const uint16_t* palette15;
  // The effects.
  bool depth_write;
  const uint8_t* blend;  // 8-bit translucency table, or null
  bool translucent16;    // 16-bit translucency by alpha
  uint32_t alpha;        // 16-bit: the surface's weight, 0..32
  bool fog;
  const uint8_t* fog_table;  // 8-bit rows of 256
  int32_t fog_last;          // the last fog row (8-bit) or 32 (16-bit weight)
  int64_t fog_near;          // depth where fog starts
  int64_t fog_scale;         // fog rows (or weight) per depth unit, 16.16
  uint16_t fog15;
  const uint8_t* door;
  intptr_t door_pitch;
  int32_t door_w, door_h;
};

// One span of a row: n pixels from (x, y), with the values at the first pixel's centre
// and their steps per pixel.
struct RasterSpan {
  uint8_t* colour;  // the first pixel
  uint16_t* depth;  // its depth, or null
  int32_t x, y, n;
  int64_t z, dz;   // depth, 16.16 with the rounding half added: pixel depth = z >> 16
  int64_t l, dl;   // level times level_one, 16.16 with the half added
  uint32_t u, du;  // map coordinates, 16.16, wrapped (below u_size / v_size unless pot)
  uint32_t v, dv;
};

// A span loop: draws the span and returns the offset of the first pixel written (n when
// none), setting *last to the last one.
using RasterSpanFn = int32_t (*)(const RasterDraw* d, const RasterSpan* s, int32_t* last);

// The fastest loop for a draw (the general one when no special loop fits).
RasterSpanFn raster_span_choose(const RasterDraw* d);
// The general loop: every target, map kind and effect.
int32_t raster_span_general(const RasterDraw* d, const RasterSpan* s, int32_t* last);
