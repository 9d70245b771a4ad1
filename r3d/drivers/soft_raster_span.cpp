// The rasteriser's span loops: one specialised loop for each common 8-bit case (flat or
// smooth ramp, mapped through a shade table; each without depth or with a 16-bit depth
// area), and general loops for everything else: 16-bit targets (555 or 565), fog,
// translucency, the screen door, 8- and 32-bit depth areas. The general loop is made
// for each colour width and depth width, so no loop tests either per pixel. No loop
// divides or allocates; map texels are read from the map's own pixels at every draw.
#include <cstring>

#include "r3d/drivers/soft_raster_impl.h"

namespace {

// ---- 16-bit colours ----

// The colour layouts the general loop is made for.
enum RasterColour { COLOUR_INDEX8, COLOUR_555, COLOUR_565 };

// The red-and-blue and the green channel masks of a 16-bit layout: red and blue are far
// enough apart that both scale in one multiply.
template <int Colour>
struct ChannelMasks {
  static constexpr uint32_t RB = Colour == COLOUR_565 ? 0xF81F : 0x7C1F;
  static constexpr uint32_t G = Colour == COLOUR_565 ? 0x07E0 : 0x03E0;
};

// a * w / 32 + b * (32 - w) / 32 for each channel, w in 0..32.
template <int Colour>
inline uint16_t mix16(uint32_t a, uint32_t b, uint32_t w) {
  constexpr uint32_t RB = ChannelMasks<Colour>::RB, G = ChannelMasks<Colour>::G;
  const uint32_t rb = ((a & RB) * w + (b & RB) * (32 - w)) >> 5;
  const uint32_t g = ((a & G) * w + (b & G) * (32 - w)) >> 5;
  return (uint16_t)((rb & RB) | (g & G));
}

// Each channel times m / 32, m in 0..32.
template <int Colour>
inline uint16_t scale16(uint32_t c, uint32_t m) {
  constexpr uint32_t RB = ChannelMasks<Colour>::RB, G = ChannelMasks<Colour>::G;
  return (uint16_t)(((((c & RB) * m) >> 5) & RB) | ((((c & G) * m) >> 5) & G));
}

// A 0RRRRRGGGGGBBBBB colour in the layout (5-6-5: green g becomes g << 1 | g >> 4, so
// that 0 and 31 stay black and full).
template <int Colour>
inline uint32_t from15(uint32_t c) {
  return Colour == COLOUR_565 ? raster_565_of(c) : c;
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
  return raster_flat_depth_run(s->colour, static_cast<uint16_t*>(s->depth), d->colour0, s->z, s->dz, s->n, last);
}

int32_t span_smooth_depth(const RasterDraw* d, const RasterSpan* s, int32_t* last) {
  return raster_smooth_depth_run(s->colour, static_cast<uint16_t*>(s->depth), d->colour0, s->z, s->dz, s->l, s->dl,
                                 s->n, last);
}

int32_t span_smooth(const RasterDraw* d, const RasterSpan* s, int32_t* last) {
  raster_smooth_run(s->colour, d->colour0, s->l, s->dl, s->n);
  *last = s->n - 1;
  return 0;
}

// ---- 8-bit maps through a shade table, opaque ----

template <bool Pot>
inline void coord_step(uint32_t* c, uint32_t dc, uint32_t size) {
  *c += dc;
  if (!Pot) *c -= *c >= size ? size : 0;
}

// Packed: the shade rows are 256 bytes apart, so a row is found by a shift, not a multiply.
template <bool Depth, bool Pot, bool Smooth, bool Packed>
int32_t span_mapped(const RasterDraw* d, const RasterSpan* s, int32_t* last) {
  uint8_t* c = s->colour;
  uint16_t* zb = static_cast<uint16_t*>(s->depth);
  const uint8_t* map = d->map;
  const intptr_t pitch = d->map_pitch;
  const uint32_t um = d->u_mask, vm = d->v_mask, us = d->u_size, vs = d->v_size;
  const uint8_t* shade = d->shade;
  const intptr_t shade_pitch = d->shade_pitch;
  const uint8_t* row = shade + (Packed ? (intptr_t)((s->l >> 16) << 8) : (intptr_t)(s->l >> 16) * shade_pitch);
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
      if (Smooth)
        c[i] = Packed ? shade[((l >> 16) << 8) + texel] : shade[(intptr_t)(l >> 16) * shade_pitch + texel];
      else
        c[i] = row[texel];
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

// By depth, pot, smooth, packed.
constexpr RasterSpanFn k_mapped[2][2][2][2] = {
    {{{span_mapped<false, false, false, false>, span_mapped<false, false, false, true>},
      {span_mapped<false, false, true, false>, span_mapped<false, false, true, true>}},
     {{span_mapped<false, true, false, false>, span_mapped<false, true, false, true>},
      {span_mapped<false, true, true, false>, span_mapped<false, true, true, true>}}},
    {{{span_mapped<true, false, false, false>, span_mapped<true, false, false, true>},
      {span_mapped<true, false, true, false>, span_mapped<true, false, true, true>}},
     {{span_mapped<true, true, false, false>, span_mapped<true, true, false, true>},
      {span_mapped<true, true, true, false>, span_mapped<true, true, true, true>}}},
};

// ---- everything else ----

// Depth values of each width: the value stored for a 16.16 depth z (the rounding half
// added), and its load and store. 8-bit: the 16-bit value >> 8; 32-bit: the depth in
// 16.16 without the half, floor(depth * 65536) (read and written bytewise, so any
// alignment does).
template <int Bytes>
inline uint32_t depth_value(int64_t z) {
  if (Bytes == 1) return (uint32_t)(z >> 24);
  if (Bytes == 2) return (uint32_t)(z >> 16);
  const int64_t exact = z - 0x8000;
  return exact > 0 ? (uint32_t)exact : 0u;
}

template <int Bytes>
inline uint32_t depth_load(const void* zb, int32_t i) {
  if (Bytes == 1) return static_cast<const uint8_t*>(zb)[i];
  if (Bytes == 2) return static_cast<const uint16_t*>(zb)[i];
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(zb) + (intptr_t)i * 4, 4);
  return v;
}

template <int Bytes>
inline void depth_store(void* zb, int32_t i, uint32_t v) {
  if (Bytes == 1) {
    static_cast<uint8_t*>(zb)[i] = (uint8_t)v;
  } else if (Bytes == 2) {
    static_cast<uint16_t*>(zb)[i] = (uint16_t)v;
  } else {
    std::memcpy(static_cast<uint8_t*>(zb) + (intptr_t)i * 4, &v, 4);
  }
}

// The general loop of a colour layout and a depth width: every map kind and effect.
template <int Colour, int DepthBytes>
int32_t span_general(const RasterDraw* d, const RasterSpan* s, int32_t* last) {
  constexpr bool wide = Colour != COLOUR_INDEX8;
  constexpr int32_t bpp = wide ? 2 : 1;
  uint8_t* c = s->colour;
  void* zb = s->depth;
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
    const uint16_t zi = (uint16_t)(z >> 16);  // the 16-bit depth, which fog goes by
    const uint32_t zt = depth_value<DepthBytes>(z);
    bool pass = !zb || zt < depth_load<DepthBytes>(zb, i);
    if (door_row) pass = pass && door_row[door_x] != 0;
    if (pass && d->keyed) {
      const uint32_t tu = d->pot ? (u >> 16) & d->u_mask : u >> 16;
      const uint32_t tv = d->pot ? (v >> 16) & d->v_mask : v >> 16;
      pass = d->map[(intptr_t)tv * d->map_pitch + tu] != 0;
    }
    if (pass) {
      const int32_t level = (int32_t)(l >> 16);
      int32_t fog_row = 0;
      if (d->fog) {
        const int64_t f = ((int64_t)zi - d->fog_near) * d->fog_scale + 0x8000;
        fog_row = f <= 0 ? 0 : (int32_t)(f >> 16) > d->fog_last ? d->fog_last : (int32_t)(f >> 16);
      }
      uint8_t* p = c + (intptr_t)i * bpp;
      if (!wide) {
        uint32_t col;
        if (d->mapped) {
          const uint32_t tu = d->pot ? (u >> 16) & d->u_mask : u >> 16;
          const uint32_t tv = d->pot ? (v >> 16) & d->v_mask : v >> 16;
          col = d->shade[(intptr_t)level * d->shade_pitch + d->map[(intptr_t)tv * d->map_pitch + tu]];
        } else {
          col = d->smooth ? (uint32_t)(d->colour0 + level) : d->colour0;
        }
        if (d->fog) col = d->fog_table[(intptr_t)fog_row * d->fog_pitch + col];
        if (d->blend) col = d->blend[(intptr_t)col * d->blend_pitch + *p];
        *p = (uint8_t)col;
      } else {
        uint32_t col;
        if (d->mapped) {
          const uint32_t tu = d->pot ? (u >> 16) & d->u_mask : u >> 16;
          const uint32_t tv = d->pot ? (v >> 16) & d->v_mask : v >> 16;
          const uint8_t* t = d->map + (intptr_t)tv * d->map_pitch;
          col = from15<Colour>(d->map15 ? load16(t + 2 * (intptr_t)tu) : d->palette15[t[tu]]);
        } else {
          col = d->colour15;
        }
        col = scale16<Colour>(col, (uint32_t)level);
        if (d->fog) col = mix16<Colour>(d->fog15, col, (uint32_t)fog_row);
        if (d->translucent16) col = mix16<Colour>(col, load16(p), d->alpha);
        store16(p, (uint16_t)col);
      }
      if (zb && d->depth_write) depth_store<DepthBytes>(zb, i, zt);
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

// By colour layout, then depth width (1, 2, 4 bytes).
constexpr RasterSpanFn k_general[3][3] = {
    {span_general<COLOUR_INDEX8, 1>, span_general<COLOUR_INDEX8, 2>, span_general<COLOUR_INDEX8, 4>},
    {span_general<COLOUR_555, 1>, span_general<COLOUR_555, 2>, span_general<COLOUR_555, 4>},
    {span_general<COLOUR_565, 1>, span_general<COLOUR_565, 2>, span_general<COLOUR_565, 4>},
};

}  // namespace

RasterSpanFn raster_span_general_for(const RasterDraw* d) {
  const int colour = !d->wide ? COLOUR_INDEX8 : d->rgb565 ? COLOUR_565 : COLOUR_555;
  return k_general[colour][d->depth_bytes == 1 ? 0 : d->depth_bytes == 4 ? 2 : 1];
}

RasterSpanFn raster_span_choose(const RasterDraw* d) {
  const bool depth = d->has_depth;
  if (!raster_plain(d->wide, d->blend, d->fog, d->door, d->keyed, depth, d->depth_bytes, d->depth_write))
    return raster_span_general_for(d);
  if (d->mapped) return k_mapped[depth][d->pot][d->smooth][d->shade_packed];
  if (d->smooth) return depth ? span_smooth_depth : span_smooth;
  return depth ? span_flat_depth : span_flat;
}
