// Shared helpers of the rasteriser tests: a target inside a guard border (so that any
// write outside the area shows), a small CRC-32 for golden checksums, vertex makers.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "r3d/drivers/soft_raster.h"

namespace raster_test {

constexpr uint8_t GUARD = 0xA5;
constexpr uint16_t GUARD_DEPTH = 0x5A5A;
constexpr int BORDER = 8;  // guard pixels on every side of the area

// An area of w x h pixels (bytes_per_pixel 1 or 2) with an optional depth area of
// depth_bytes (1, 2 or 4) a value, both cleared (the depth to its largest value), inside a
// guard border; bottom_up stores the rows upwards (negative pitch).
struct Canvas {
  int w = 0, h = 0, bpp = 1, dbytes = 2;
  std::vector<uint8_t> colour;
  std::vector<uint8_t> depth;  // depth values of dbytes bytes, host order
  SoftTarget t{};

  Canvas(int width, int height, bool with_depth, bool bottom_up = false, int bytes_per_pixel = 1, int depth_bytes = 2)
      : w(width), h(height), bpp(bytes_per_pixel), dbytes(depth_bytes) {
    const int fw = w + 2 * BORDER, fh = h + 2 * BORDER;
    colour.assign((size_t)fw * fh * bpp, GUARD);
    const intptr_t pitch = (intptr_t)fw * bpp;
    uint8_t* first = colour.data() + (size_t)BORDER * pitch + BORDER * bpp;
    t.colour = bottom_up ? first + (h - 1) * pitch : first;
    t.colour_pitch = bottom_up ? -pitch : pitch;
    if (with_depth) {
      depth.assign((size_t)fw * fh * dbytes, uint8_t(GUARD_DEPTH));
      uint8_t* d0 = depth.data() + ((size_t)BORDER * fw + BORDER) * dbytes;
      t.depth = bottom_up ? d0 + (intptr_t)(h - 1) * fw * dbytes : d0;
      t.depth_pitch = bottom_up ? -fw : fw;
      t.depth_bits = 8 * dbytes;
    }
    t.width = w;
    t.height = h;
    t.bits = bpp == 2 ? 16 : 8;
    clear(0, far_depth());
    soft_target_rect_reset(&t);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  uint32_t far_depth() const { return dbytes == 1 ? 0xFFu : dbytes == 2 ? 0xFFFFu : 0xFFFFFFFFu; }
  void clear(uint16_t c, uint32_t z) {
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        set(x, y, c);
        if (t.depth) set_z(x, y, z);
      }
  }
  uint8_t* at(int x, int y) const { return t.colour + (intptr_t)y * t.colour_pitch + (intptr_t)x * bpp; }
  uint16_t get(int x, int y) const {
    const uint8_t* p = at(x, y);
    return bpp == 2 ? uint16_t(p[0] | p[1] << 8) : p[0];
  }
  void set(int x, int y, uint16_t c) {
    uint8_t* p = at(x, y);
    if (bpp == 2) {
      p[0] = uint8_t(c);
      p[1] = uint8_t(c >> 8);
    } else {
      p[0] = uint8_t(c);
    }
  }
  uint8_t* z_at(int x, int y) const {
    return static_cast<uint8_t*>(t.depth) + ((intptr_t)y * t.depth_pitch + x) * dbytes;
  }
  uint32_t z(int x, int y) const {
    uint32_t v = 0;
    if (dbytes == 1) v = *z_at(x, y);
    if (dbytes == 2) v = *reinterpret_cast<const uint16_t*>(z_at(x, y));
    if (dbytes == 4) std::memcpy(&v, z_at(x, y), 4);
    return v;
  }
  void set_z(int x, int y, uint32_t v) {
    if (dbytes == 1) *z_at(x, y) = uint8_t(v);
    if (dbytes == 2) *reinterpret_cast<uint16_t*>(z_at(x, y)) = uint16_t(v);
    if (dbytes == 4) std::memcpy(z_at(x, y), &v, 4);
  }
  // True when the guard border is untouched.
  bool guard_intact() const {
    const int fw = w + 2 * BORDER, fh = h + 2 * BORDER;
    for (int y = 0; y < fh; y++)
      for (int x = 0; x < fw; x++) {
        const bool inside = x >= BORDER && x < BORDER + w && y >= BORDER && y < BORDER + h;
        if (inside) continue;
        for (int k = 0; k < bpp; k++)
          if (colour[((size_t)y * fw + x) * bpp + k] != GUARD) return false;
        for (int k = 0; k < (depth.empty() ? 0 : dbytes); k++)
          if (depth[((size_t)y * fw + x) * dbytes + k] != uint8_t(GUARD_DEPTH)) return false;
      }
    return true;
  }
  // CRC-32 of the area's colour rows, top row first (and of its depth when asked).
  uint32_t crc(bool with_depth = false) const;
};

inline uint32_t crc32_update(uint32_t crc, const uint8_t* p, size_t n) {
  crc = ~crc;
  for (size_t i = 0; i < n; i++) {
    crc ^= p[i];
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline uint32_t Canvas::crc(bool with_depth) const {
  uint32_t c = 0;
  for (int y = 0; y < h; y++) c = crc32_update(c, at(0, y), (size_t)w * bpp);
  if (with_depth && t.depth)
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const uint32_t d = z(x, y);
        const uint8_t b[4] = {uint8_t(d), uint8_t(d >> 8), uint8_t(d >> 16), uint8_t(d >> 24)};
        c = crc32_update(c, b, (size_t)dbytes);
      }
  return c;
}

inline int count_colour(const Canvas& c, uint16_t colour) {
  int n = 0;
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) n += c.get(x, y) == colour;
  return n;
}

inline SoftVertex vtx(float x, float y, float z = 100.0f, float level = 1.0f, float u = 0, float v = 0,
                      float inv_w = 1.0f) {
  SoftVertex p{};
  p.x = x;
  p.y = y;
  p.z = z;
  p.inv_w = inv_w;
  p.level = level;
  p.u = u;
  p.v = v;
  return p;
}

inline SoftSurface flat_surface(uint8_t colour) {
  SoftSurface s{};
  s.index_base = colour;
  s.index_range = 0;
  return s;
}

}  // namespace raster_test
