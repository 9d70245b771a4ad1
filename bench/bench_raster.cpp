// bench_raster: the rasteriser's speed on a typical frame of a large body: about 8,000
// small smooth z-buffered triangles covering a disc of radius 200 pixels (a sphere's
// near half seen from the front, so the triangles shrink towards the rim) in a 640 x 480
// target. 20 unmeasured frames, then the mean over the measured ones. A second figure
// draws the same disc mapped (a 256 x 256 map through a 64-row shade table, perspective).
//
//   bench_raster [frames (default 1000)]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "r3d/drivers/soft_raster.h"

namespace {
using Clock = std::chrono::steady_clock;

constexpr int W = 640, H = 480, RINGS = 40, SEGMENTS = 100;
constexpr double RADIUS = 200.0;

struct Tri {
  SoftVertex v[3];
};

// The near half of a sphere: ring 0 is the pole facing the viewer, ring RINGS the rim.
std::vector<Tri> sphere_disc() {
  std::vector<SoftVertex> grid((RINGS + 1) * (SEGMENTS + 1));
  for (int r = 0; r <= RINGS; r++)
    for (int s = 0; s <= SEGMENTS; s++) {
      const double lat = (M_PI / 2) * r / RINGS, lon = 2 * M_PI * s / SEGMENTS;
      const double nx = std::sin(lat) * std::cos(lon), ny = std::sin(lat) * std::sin(lon), nz = std::cos(lat);
      SoftVertex& p = grid[r * (SEGMENTS + 1) + s];
      p = SoftVertex{};
      p.x = float(W / 2 + RADIUS * nx);
      p.y = float(H / 2 + RADIUS * ny);
      p.z = float(20000.0 - 10000.0 * nz);
      p.inv_w = float(1.0 / (2.0 - nz));  // nearer at the pole
      p.u = float(256.0 * s / SEGMENTS * 4);
      p.v = float(256.0 * r / RINGS);
      const double lit = 0.3 * nx - 0.4 * ny + 0.87 * nz;
      p.level = float(lit < 0 ? 0 : lit);
    }
  std::vector<Tri> tris;
  for (int r = 0; r < RINGS; r++)
    for (int s = 0; s < SEGMENTS; s++) {
      const SoftVertex& a = grid[r * (SEGMENTS + 1) + s];
      const SoftVertex& b = grid[r * (SEGMENTS + 1) + s + 1];
      const SoftVertex& c = grid[(r + 1) * (SEGMENTS + 1) + s];
      const SoftVertex& d = grid[(r + 1) * (SEGMENTS + 1) + s + 1];
      tris.push_back({{a, c, d}});
      tris.push_back({{a, d, b}});
    }
  return tris;
}
}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 1000;
  if (frames <= 0) {
    std::fprintf(stderr, "bench_raster: frames must be positive\n");
    return 1;
  }
  const std::vector<Tri> tris = sphere_disc();
  std::vector<uint8_t> colour((size_t)W * H);
  std::vector<uint16_t> depth((size_t)W * H);
  SoftTarget t{};
  t.colour = colour.data();
  t.colour_pitch = W;
  t.depth = depth.data();
  t.depth_pitch = W;
  t.width = W;
  t.height = H;
  t.bits = 8;
  SoftSurface s{};
  s.flags = SOFT_SMOOTH;
  s.index_base = 16;
  s.index_range = 31;

  std::vector<uint8_t> map(256 * 256), shade(64 * 256);
  for (size_t i = 0; i < map.size(); i++) map[i] = uint8_t((i * 2654435761u) >> 24);
  for (size_t i = 0; i < shade.size(); i++) shade[i] = uint8_t(i);
  SoftSurface mapped = s;
  mapped.flags = SOFT_SMOOTH | SOFT_MAPPED;
  mapped.map = SoftMap{map.data(), 256, 256, 256, 8};
  mapped.shade = shade.data();
  mapped.shade_rows = 64;

  for (const SoftSurface* surface : {&s, &mapped}) {
    double draw_s = 0, clear_s = 0;
    for (int f = -20; f < frames; f++) {
      const Clock::time_point t0 = Clock::now();
      std::memset(colour.data(), 0, colour.size());
      std::fill(depth.begin(), depth.end(), uint16_t(0xFFFF));
      soft_target_rect_reset(&t);
      const Clock::time_point t1 = Clock::now();
      for (const Tri& k : tris) soft_raster_triangle(&t, surface, &k.v[0], &k.v[1], &k.v[2]);
      const Clock::time_point t2 = Clock::now();
      if (f >= 0) {
        clear_s += std::chrono::duration<double>(t1 - t0).count();
        draw_s += std::chrono::duration<double>(t2 - t1).count();
      }
    }
    size_t drawn = 0;
    for (uint8_t c : colour) drawn += c != 0;
    std::printf("bench_raster: %zu smooth z-buffered %s triangles, %zu pixels drawn, rectangle %d,%d-%d,%d\n",
                tris.size(), surface == &s ? "ramp" : "mapped", drawn, t.drawn_x0, t.drawn_y0, t.drawn_x1, t.drawn_y1);
    std::printf("  %.3f ms per frame drawing, %.3f ms clearing (mean of %d frames)\n", 1000 * draw_s / frames,
                1000 * clear_s / frames, frames);
  }
  return 0;
}
