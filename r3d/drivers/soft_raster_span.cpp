// The rasteriser's span loops: one specialised loop for each common 8-bit case (flat or
// smooth ramp, mapped through a shade table; each with or without depth), and a general
// loop for 16-bit targets, fog, translucency and the screen door. No loop divides or
// allocates; map texels are read from the map's own pixels at every draw.
#include <cstring>

#include "r3d/drivers/soft_raster_impl.h"

namespace {

// ---- 15-bit colours ----

constexpr uint32_t RB_MASK = 0x7C1F, G_MASK = 0x03E0;

// a * w / 32 + b * (32 - w) / 32 for each channel, w in 0..32.
inline uint16_t mix15(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t rb = ((a & RB_MASK) * w + (b & RB_MASK) * (32 - w)) >> 5;
  const uint32_t g = ((a & G_MASK) * w + (b & G_MASK) * (32 - w)) >> 5;
  return (uint16_t)((rb & RB_MASK) | (g & G_MASK));
}

// Each channel times m / 32, m in 0..32.
inline uint16_t scale15(uint32_t c, uint32_t m) {
  return (uint16_t)(((((c & RB_MASK) * m) >> 5) & RB_MASK) | ((((c & G_MASK) * m) >> 5) & G_MASK));
}

inline uint16_t load16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline void store16(uint8_t* p, uint16_t c) {
  p[0] = (uint8_t)c;
  p[1] = (uint8_t)(c >> 8);
}

// ---- untextured 8-bit ramps ----

int32_t span_flat(const RasterDraw* d, const RasterSpan* s, int32_t* last) {
  std::memset(s->colour, d->colour0, (size_t)s->n);
  *last = s->n - 1;
  return 0;
}

int32_t span_flat_depth(const RasterDraw* d, const RasterSpan* s, int32_t* last) {
  uint8_t* c = s->colour;
  uint16_t* zb = s->depth;
  const uint8_t col = d->colour0;
  int64_t z = s->z;
  const int64_t dz = s->dz;
  int32_t lo = s->n, hi = -1;
  for (int32_t i = 0; i < s->n; i++, z += dz) {
    const uint16_t zi = (uint16_t)(z >> 16);
    if (zi < zb[i]) {
      zb[i] = zi;
      c[i] = col;
      lo = lo < i ? lo : i;
      hi = i;
    }
  }
  *last = hi;
  return lo;
}

int32_t span_smooth(const RasterDraw* d, const RasterSpan* s, int32_t* last) {
  uint8_t* c = s->colour;
  const uint8_t base = d->colour0;
  int64_t l = s->l;
  const int64_t dl = s->dl;
  for (int32_t i = 0; i < s->n; i++, l += dl) c[i] = (uint8_t)(base + (l >> 16));
  *last = s->n - 1;
  return 0;
}

int32_t span_smooth_depth(const RasterDraw* d, const RasterSpan* s, int32_t* last) {
  uint8_t* c = s->colour;
  uint16_t* zb = s->depth;
  const uint8_t base = d->colour0;
  int64_t z = s->z, l = s->l;
  const int64_t dz = s->dz, dl = s->dl;
  int32_t lo = s->n, hi = -1;
  for (int32_t i = 0; i < s->n; i++, z += dz, l += dl) {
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

// ---- 8-bit maps through a shade table, opaque ----

template <bool Pot>
inline void coord_step(uint32_t* c, uint32_t dc, uint32_t size) {
  *c += dc;
  if (!Pot) *c -= *c >= size ? size : 0;
}

template <bool Depth, bool Pot, bool Smooth>
int32_t span_mapped(const RasterDraw* d, const RasterSpan* s, int32_t* last) {
  uint8_t* c = s->colour;
  uint16_t* zb = s->depth;
  const uint8_t* map = d->map;
  const intptr_t pitch = d->map_pitch;
  const uint32_t um = d->u_mask, vm = d->v_mask, us = d->u_size, vs = d->v_size;
  const uint8_t* shade = d->shade;
  const uint8_t* row = shade + ((s->l >> 16) << 8);
  uint32_t u = s->u, v = s->v;
  const uint32_t du = s->du, dv = s->dv;
  int64_t z = s->z, l = s->l;
  const int64_t dz = s->dz, dl = s->dl;
  int32_t lo = s->n, hi = -1;
  for (int32_t i = 0; i < s->n; i++) {
    uint16_t zi = 0;
    bool pass = true;
    if (Depth) {
      zi = (uint16_t)(z >> 16);
      pass = zi < zb[i];
    }
    if (pass) {
      const uint32_t tu = Pot ? (u >> 16) & um : u >> 16;
      const uint32_t tv = Pot ? (v >> 16) & vm : v >> 16;
      const uint8_t texel = map[(intptr_t)tv * pitch + tu];
      c[i] = Smooth ? shade[((l >> 16) << 8) + texel] : row[texel];
      if (Depth) {
        zb[i] = zi;
        lo = lo < i ? lo : i;
        hi = i;
      }
    }
    coord_step<Pot>(&u, du, us);
    coord_step<Pot>(&v, dv, vs);
    if (Depth) z += dz;
    if (Smooth) l += dl;
  }
  if (!Depth) {
    *last = s->n - 1;
    return 0;
  }
  *last = hi;
  return lo;
}

constexpr RasterSpanFn k_mapped[2][2][2] = {
    {{span_mapped<false, false, false>, span_mapped<false, false, true>},
     {span_mapped<false, true, false>, span_mapped<false, true, true>}},
    {{span_mapped<true, false, false>, span_mapped<true, false, true>},
     {span_mapped<true, true, false>, span_mapped<true, true, true>}},
};

}  // namespace

// ---- everything else ----

int32_t raster_span_general(const RasterDraw* d, const RasterSpan* s, int32_t* last) {
  uint8_t* c = s->colour;
  uint16_t* zb = s->depth;
  const int32_t bpp = d->wide ? 2 : 1;
  uint32_t u = s->u, v = s->v;
  int64_t z = s->z, l = s->l;
  // The screen door: the pattern row of this area row, and the column of the first pixel.
  const uint8_t* door_row = nullptr;
  int32_t door_x = 0;
  if (d->door) {
    door_row = d->door + (intptr_t)(s->y % d->door_h) * d->door_pitch;
    door_x = s->x % d->door_w;
  }
  int32_t lo = s->n, hi = -1;
  for (int32_t i = 0; i < s->n; i++) {
    const uint16_t zi = (uint16_t)(z >> 16);
    bool pass = !zb || zi < zb[i];
    if (door_row) pass = pass && door_row[door_x] != 0;
    if (pass) {
      const int32_t level = (int32_t)(l >> 16);
      int32_t fog_row = 0;
      if (d->fog) {
        const int64_t f = ((int64_t)zi - d->fog_near) * d->fog_scale + 0x8000;
        fog_row = f <= 0 ? 0 : (int32_t)(f >> 16) > d->fog_last ? d->fog_last : (int32_t)(f >> 16);
      }
      uint8_t* p = c + (intptr_t)i * bpp;
      if (!d->wide) {
        uint32_t col;
        if (d->mapped) {
          const uint32_t tu = d->pot ? (u >> 16) & d->u_mask : u >> 16;
          const uint32_t tv = d->pot ? (v >> 16) & d->v_mask : v >> 16;
          col = d->shade[(level << 8) + d->map[(intptr_t)tv * d->map_pitch + tu]];
        } else {
          col = d->smooth ? (uint32_t)(d->colour0 + level) : d->colour0;
        }
        if (d->fog) col = d->fog_table[(fog_row << 8) + col];
        if (d->blend) col = d->blend[(col << 8) + *p];
        *p = (uint8_t)col;
      } else {
        uint32_t col;
        if (d->mapped) {
          const uint32_t tu = d->pot ? (u >> 16) & d->u_mask : u >> 16;
          const uint32_t tv = d->pot ? (v >> 16) & d->v_mask : v >> 16;
          const uint8_t* t = d->map + (intptr_t)tv * d->map_pitch;
          col = d->map15 ? load16(t + 2 * (intptr_t)tu) : d->palette15[t[tu]];
        } else {
          col = d->colour15;
        }
        col = scale15(col, (uint32_t)level);
        if (d->fog) col = mix15(d->fog15, col, (uint32_t)fog_row);
        if (d->translucent16) col = mix15(col, load16(p), d->alpha);
        store16(p, (uint16_t)col);
      }
      if (zb && d->depth_write) zb[i] = zi;
      lo = lo < i ? lo : i;
      hi = i;
    }
    if (d->pot) {
      u += s->du;
      v += s->dv;
    } else {
      coord_step<false>(&u, s->du, d->u_size);
      coord_step<false>(&v, s->dv, d->v_size);
    }
    z += s->dz;
    l += s->dl;
    if (door_row && ++door_x == d->door_w) door_x = 0;
  }
  *last = hi;
  return lo;
}

RasterSpanFn raster_span_choose(const RasterDraw* d) {
  const bool plain = !d->wide && !d->blend && !d->fog && !d->door;
  if (!plain) return raster_span_general;
  const bool depth = d->has_depth;
  if (depth && !d->depth_write) return raster_span_general;
  if (d->mapped) return k_mapped[depth][d->pot][d->smooth];
  if (d->smooth) return depth ? span_smooth_depth : span_smooth;
  return depth ? span_flat_depth : span_flat;
}
