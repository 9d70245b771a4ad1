// Surfaces of the software rasteriser: mapped triangles through shade tables (any map
// size, wrapping, perspective), texels read live, translucency, fog, the screen door,
// depth without writes, 16-bit targets with 15-bit maps, and golden checksums.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "r3d/drivers/soft_raster_impl.h"
#include "tests/r3d_raster/raster_test_util.h"

using namespace raster_test;

namespace {

using Tri = std::array<SoftVertex, 3>;

void draw(Canvas& c, const SoftSurface& s, const Tri& t) { soft_raster_triangle(&c.t, &s, &t[0], &t[1], &t[2]); }

// Two triangles covering the whole area, with u = ku x + cu and v = kv y + cv.
void draw_area(Canvas& c, const SoftSurface& s, float ku, float cu, float kv, float cv, float z = 100.0f,
               float level = 1.0f) {
  const float W = float(c.w), H = float(c.h);
  auto p = [&](float x, float y) { return vtx(x, y, z, level, ku * x + cu, kv * y + cv); };
  draw(c, s, {p(0, 0), p(W, 0), p(W, H)});
  draw(c, s, {p(0, 0), p(W, H), p(0, H)});
}

// A map of 8-bit texels with its pixels.
struct Map8 {
  int w, h;
  std::vector<uint8_t> pixels;
  Map8(int width, int height) : w(width), h(height), pixels((size_t)width * height) {
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) pixels[(size_t)y * w + x] = uint8_t(1 + x + 16 * y);
  }
  uint8_t at(int x, int y) const { return pixels[(size_t)y * w + x]; }
  SoftMap map() const { return SoftMap{pixels.data(), w, w, h, 8}; }
};

// A shade table of `rows` rows: row r maps texel t to (t + 40 r) mod 256.
std::vector<uint8_t> shade_table(int rows) {
  std::vector<uint8_t> t((size_t)rows * 256);
  for (int r = 0; r < rows; r++)
    for (int i = 0; i < 256; i++) t[(size_t)r * 256 + i] = uint8_t(i + 40 * r);
  return t;
}

int wrap(double c, int size) {
  const int f = int(std::floor(c));
  return ((f % size) + size) % size;
}

TEST(RasterMap, TexelsThroughTheShadeTableAtAnySize) {
  struct Case {
    const char* what;
    int w, h;
    float ku, cu, kv, cv;
  };
  const Case cases[] = {
      {"power of two, one texel a pixel", 8, 8, 1, 0.3f, 1, 0.6f},
      {"power of two, wrapped from negative", 16, 4, 1, -37.7f, 1, -9.2f},
      {"not a power of two", 5, 3, 1, 0.3f, 1, 0.6f},
      {"not a power of two, minified past the width", 7, 5, 9, 4.8f, 6, -100.4f},
      {"not a power of two, magnified, mirrored", 6, 10, -0.25f, 3.1f, 0.5f, 0.2f},
      {"one by one", 1, 1, 3, 0.1f, 2, 0.3f},
  };
  const std::vector<uint8_t> shade = shade_table(4);
  for (const Case& k : cases)
    for (bool with_depth : {false, true})
      for (bool smooth : {false, true}) {
        const Map8 m(k.w, k.h);
        SoftSurface s{};
        s.flags = SOFT_MAPPED | (smooth ? SOFT_SMOOTH : 0u);
        s.map = m.map();
        s.shade = shade.data();
        s.shade_rows = 4;
        Canvas c(40, 24, with_depth);
        draw_area(c, s, k.ku, k.cu, k.kv, k.cv, 100, 2.0f / 3);  // level 2/3: row 2
        EXPECT_TRUE(c.guard_intact()) << k.what;
        for (int y = 0; y < c.h; y++)
          for (int x = 0; x < c.w; x++) {
            const int tu = wrap(k.ku * (x + 0.5) + k.cu, k.w), tv = wrap(k.kv * (y + 0.5) + k.cv, k.h);
            ASSERT_EQ(c.get(x, y), uint8_t(m.at(tu, tv) + 80)) << k.what << " at " << x << "," << y;
          }
      }
}

TEST(RasterMap, UnshadedAndSmoothLevelsChooseRows) {
  const Map8 m(4, 4);
  SoftSurface s{};
  s.flags = SOFT_MAPPED;
  s.map = m.map();
  Canvas c(16, 8, false);
  draw_area(c, s, 1, 0, 1, 0, 100, 0.3f);  // no table: the texel itself
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) ASSERT_EQ(c.get(x, y), m.at(x % 4, y % 4));

  // 64 rows, level rising with x from 0 to 1: row round(63 x / 16) within one.
  const std::vector<uint8_t> shade = [] {
    std::vector<uint8_t> t(64 * 256);
    for (int r = 0; r < 64; r++)
      for (int i = 0; i < 256; i++) t[(size_t)r * 256 + i] = uint8_t(r);
    return t;
  }();
  s.flags = SOFT_MAPPED | SOFT_SMOOTH;
  s.shade = shade.data();
  s.shade_rows = 64;
  auto p = [&](float x, float y) { return vtx(x, y, 10, x / 16, x, y); };
  draw(c, s, {p(0, 0), p(16, 0), p(16, 8)});
  draw(c, s, {p(0, 0), p(16, 8), p(0, 8)});
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) ASSERT_NEAR(c.get(x, y), 63.0 * (x + 0.5) / 16, 1.0) << x << "," << y;
}

// A wall receding from the viewer: inv_w falls fourfold from left to right and the map
// is a ramp (texel t holds t), so each pixel shows the u it sampled.
TEST(RasterMap, PerspectiveCorrectAndAffineOnRequest) {
  std::vector<uint8_t> ramp(256);
  for (int i = 0; i < 256; i++) ramp[i] = uint8_t(i);
  SoftSurface s{};
  s.flags = SOFT_MAPPED;
  s.map = SoftMap{ramp.data(), 256, 256, 1, 8};
  const double W = 100, near_w = 1.0, far_w = 0.25, U = 200;
  auto exact_u = [&](double x) {
    const double f = x / W;
    return U * (f * far_w) / ((1 - f) * near_w + f * far_w);
  };
  // The left-hand half of the wall: every span starts at column 0.
  const Tri t = {vtx(0, 0, 10, 1, 0, 0.5f, float(near_w)), vtx(float(W), 12, 10, 1, float(U), 0.5f, float(far_w)),
                 vtx(0, 12, 10, 1, 0, 0.5f, float(near_w))};
  Canvas c(100, 12, true), a(100, 12, true);
  draw(c, s, t);
  s.flags |= SOFT_AFFINE;
  draw(a, s, t);
  double worst_affine = 0;
  for (int y = 0; y < 12; y++) {
    int n = 0;
    while (n < 100 && c.z(n, y) == 10) n++;
    ASSERT_GT(n, 0);
    for (int x = 0; x < n; x++) {
      // Exact at the first pixel of each run of 16 and at the run's end (the next run's
      // first pixel, or the span's last), straight between.
      const int i = x / 16 * 16, end = i + 16 < n ? i + 16 : n - 1;
      const double u0 = exact_u(i + 0.5), u1 = exact_u(end + 0.5);
      const double want = end > i ? u0 + (u1 - u0) * (x - i) / (end - i) : u0;
      ASSERT_NEAR(c.get(x, y), std::floor(want), 1.0) << x << "," << y;
      if (x == i && std::fabs(want - std::floor(want) - 0.5) < 0.49) {
        ASSERT_EQ(c.get(x, y), std::floor(want)) << x << "," << y;
      }
      worst_affine = std::max(worst_affine, std::fabs(a.get(x, y) - std::floor(exact_u(x + 0.5))));
    }
  }
  EXPECT_GT(worst_affine, 20.0);
  // Unusable inv_w (zero, negative, NaN) falls back to straight mapping, drawing safely.
  s.flags = SOFT_MAPPED;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float w : {0.0f, -1.0f, nan}) {
    Tri b = t;
    b[1].inv_w = w;
    Canvas k(100, 12, true);
    draw(k, s, b);
    EXPECT_TRUE(k.guard_intact());
    EXPECT_GT(k.t.drawn_x1, 50);
  }
}

// The special loops and the general one draw the same pixels: an open screen door (one
// non-zero byte) sends every span through the general loop without changing the result.
TEST(RasterMap, SpecialLoopsMatchTheGeneralOne) {
  const Map8 pot(8, 16), npot(7, 3);
  const std::vector<uint8_t> shade = shade_table(64);
  const uint8_t open = 1;
  const Tri t = {vtx(1.3f, 2.1f, 900, 0.1f, -4, 3, 1.0f), vtx(60.2f, 9.7f, 4000, 1.0f, 50, -7, 0.2f),
                 vtx(17.5f, 38.9f, 100, 0.6f, 3, 44, 0.5f)};
  for (int kind = 0; kind < 4; kind++)
    for (uint32_t flags : {0u, uint32_t(SOFT_SMOOTH), uint32_t(SOFT_AFFINE), uint32_t(SOFT_SMOOTH | SOFT_AFFINE)})
      for (bool with_depth : {false, true}) {
        SoftSurface s{};
        s.flags = flags | (kind >= 2 ? uint32_t(SOFT_MAPPED) : 0u);
        s.index_base = 16;
        s.index_range = 31;
        s.map = kind == 2 ? pot.map() : npot.map();
        s.shade = shade.data();
        s.shade_rows = 64;
        if (kind == 3 && (flags & SOFT_AFFINE)) s.shade = nullptr;
        Canvas special(64, 40, with_depth), general(64, 40, with_depth);
        draw(special, s, t);
        s.door = SoftPattern{&open, 1, 1, 1};
        draw(general, s, t);
        EXPECT_GT(special.t.drawn_x1, 40);
        EXPECT_EQ(special.crc(true), general.crc(true)) << kind << " " << flags << " " << with_depth;
      }
}

// The plain ramps' own walk draws what the general walk does, pixel for pixel and in the
// drawn rectangle: triangles of every size drawn one over another, near the right side
// (where the eight-pixel loop has no room), slivers and huge ones (which the plain walk
// hands to the general one) and depths and levels at and beyond their ends. An open
// screen door sends the same surface through the general walk.
TEST(RasterRamp, PlainWalkMatchesTheGeneralOne) {
  uint32_t seed = 12345;
  auto next = [&](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
  };
  std::vector<Tri> tris = {
      {vtx(-9e5f, -9e5f, 500, 0.2f), vtx(9e5f, -1000, 900, 0.9f), vtx(-1000, 9e5f, 40000, 0.5f)},
      {vtx(-1e6f, 3, 100, 0), vtx(1e6f, 3.001f, 65535, 1), vtx(1e6f, 3.002f, 0, 0.5f)},
      {vtx(1, 1, -1e9f, -3), vtx(60, 1, 1e9f, 7), vtx(1, 36, 70000, 0.5f)},
      {vtx(50.5f, 2, 0, 1), vtx(61, 20, 65535, 0), vtx(55, 36, 30000, 1)},
      // Spans of hundreds of pixels, on the wider target.
      {vtx(2, 1.5f, 100, 0), vtx(298, 2.5f, 60000, 1), vtx(5, 30.5f, 30000, 0.5f)},
  };
  const size_t fixed = tris.size();
  for (int i = 0; i < 400; i++) {
    const float size = i % 4 == 0 ? 70.0f : i % 4 == 1 ? 12.0f : 3.0f;
    const float cx = next(-5, 66), cy = next(-5, 42);
    Tri t;
    for (SoftVertex& v : t)
      v = vtx(cx + next(-size, size), cy + next(-size, size), next(-100, 65600), next(-0.1f, 1.1f));
    tris.push_back(t);
  }
  const uint8_t open = 1;
  // The SSE2 loop, and the 512-bit one where the processor has it; a target of the width
  // the random triangles are placed in, and a wider one for the fixed ones.
  const bool wide_here = g_raster_wide;
  for (bool wide : {false, true})
    for (int width : {61, 300})
      for (uint32_t flags : {0u, uint32_t(SOFT_SMOOTH)})
        for (bool with_depth : {false, true}) {
          if (wide && !wide_here) continue;
          g_raster_wide = wide;
          SoftSurface s{};
          s.flags = flags;
          s.index_base = 16;
          s.index_range = 200;
          SoftSurface door = s;
          door.door = SoftPattern{&open, 1, 1, 1};
          Canvas plain(width, 37, with_depth), general(width, 37, with_depth);
          for (size_t i = 0; i < (width == 61 ? tris.size() : fixed); i++) {
            soft_target_rect_reset(&plain.t);
            soft_target_rect_reset(&general.t);
            draw(plain, s, tris[i]);
            draw(general, door, tris[i]);
            ASSERT_EQ(plain.crc(true), general.crc(true))
                << "triangle " << i << " " << flags << " " << with_depth << " " << wide << " " << width;
            ASSERT_EQ(plain.t.drawn_x0, general.t.drawn_x0) << i;
            ASSERT_EQ(plain.t.drawn_x1, general.t.drawn_x1) << i;
            ASSERT_EQ(plain.t.drawn_y0, general.t.drawn_y0) << i;
            ASSERT_EQ(plain.t.drawn_y1, general.t.drawn_y1) << i;
          }
          EXPECT_TRUE(plain.guard_intact());
        }
  g_raster_wide = wide_here;
}

// A prepared draw draws what the triangle entry draws, pixel for pixel and in the drawn
// rectangle, from vertices made ready once and shared by many triangles: refused vertices
// (x, y or z NaN, x beyond the limit), depths and levels beyond their ends, plain ramps and
// general surfaces. A draw of nothing is refused at its start.
TEST(RasterPrepared, DrawsAsTheTriangleEntry) {
  uint32_t seed = 777;
  auto next = [&](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<SoftRasterVertex> pool(40);
  for (size_t i = 0; i < pool.size(); i++) {
    SoftVertex& v = pool[i].v;
    v = vtx(next(-20, 80), next(-20, 55), next(-3000, 68000), next(-0.3f, 1.3f), next(-9, 9), next(-9, 9),
            next(0.1f, 1));
    if (i == 3) v.x = nan;
    if (i == 4) v.z = nan;
    if (i == 5) v.x = 2e6f;
    if (i == 6) v.y = -1048576.5f;
    if (i == 7) v.level = nan;
    if (i == 8) v.x = 30.5f, v.y = 20.5f;  // on pixel centres
  }
  const Map8 map(8, 8);
  const uint8_t open = 1;
  // Through the SSE2 depth loop, and the 512-bit one where the processor has it.
  const bool wide_here = g_raster_wide;
  for (bool wide : {false, true})
    for (int kind = 0; kind < 5; kind++)
      for (bool with_depth : {false, true}) {
        if (wide && !wide_here) continue;
        g_raster_wide = wide;
        SoftSurface s{};
        s.flags = kind == 1 || kind == 3 ? uint32_t(SOFT_SMOOTH) : 0u;
        s.index_base = 40;
        s.index_range = 250;  // beyond the palette: the ramp stops at 255
        if (kind == 3) s.door = SoftPattern{&open, 1, 1, 1};
        if (kind == 4) s.flags = SOFT_MAPPED, s.map = map.map();
        Canvas entry(61, 37, with_depth), prepared(61, 37, with_depth);
        SoftRasterDraw d;
        ASSERT_TRUE(soft_raster_begin(&d, &prepared.t, &s));
        for (SoftRasterVertex& r : pool) soft_raster_vertex(&d, &r);
        for (int i = 0; i < 300; i++) {
          const SoftRasterVertex* t[3];
          for (auto& p : t) p = &pool[size_t(next(0, 39.99f))];
          soft_raster_triangle(&entry.t, &s, &t[0]->v, &t[1]->v, &t[2]->v);
          soft_raster_prepared(&d, t[0], t[1], t[2]);
          ASSERT_EQ(entry.crc(true), prepared.crc(true)) << kind << " " << with_depth << " " << wide << " " << i;
          ASSERT_EQ(entry.t.drawn_x0, prepared.t.drawn_x0) << i;
          ASSERT_EQ(entry.t.drawn_x1, prepared.t.drawn_x1) << i;
          ASSERT_EQ(entry.t.drawn_y0, prepared.t.drawn_y0) << i;
          ASSERT_EQ(entry.t.drawn_y1, prepared.t.drawn_y1) << i;
        }
        EXPECT_GT(prepared.t.drawn_x1, 40) << kind;
        EXPECT_TRUE(prepared.guard_intact());
      }
  g_raster_wide = wide_here;
  Canvas c(8, 8, true);
  SoftRasterDraw d;
  SoftSurface s{};
  EXPECT_FALSE(soft_raster_begin(&d, &c.t, nullptr));
  c.t.depth_bits = 24;
  EXPECT_FALSE(soft_raster_begin(&d, &c.t, &s));
  c.t.depth_bits = 16;
  c.t.colour = nullptr;
  EXPECT_FALSE(soft_raster_begin(&d, &c.t, &s));
}

TEST(RasterMap, TexelsAreReadLiveEveryDraw) {
  Map8 m(4, 4);
  SoftSurface s{};
  s.flags = SOFT_MAPPED;
  s.map = m.map();
  Canvas c(8, 8, true);
  draw_area(c, s, 1, 0, 1, 0, 100);
  EXPECT_EQ(c.get(5, 6), m.at(1, 2));
  // A movie frame rewritten in place: the next draw shows it.
  for (uint8_t& p : m.pixels) p = uint8_t(255 - p);
  c.clear(0, 0xFFFF);
  draw_area(c, s, 1, 0, 1, 0, 100);
  EXPECT_EQ(c.get(5, 6), m.at(1, 2));
  EXPECT_EQ(c.get(0, 0), 254);
}

TEST(RasterMap, HostileMapsAndCoordinates) {
  const Map8 m(4, 4);
  std::vector<uint8_t> px(8 * 8, 7);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    SoftMap map;
    float u, v;  // at the first vertex
    bool drawn;
  };
  const Case cases[] = {
      {"no pixels", SoftMap{nullptr, 4, 4, 4, 8}, 0, 0, false},
      {"zero width", SoftMap{px.data(), 8, 0, 4, 8}, 0, 0, false},
      {"too wide", SoftMap{px.data(), 8, 40000, 1, 8}, 0, 0, false},
      {"unknown bits", SoftMap{px.data(), 8, 4, 4, 24}, 0, 0, false},
      {"15-bit map on an 8-bit target", SoftMap{px.data(), 8, 4, 4, 15}, 0, 0, false},
      {"NaN u", m.map(), nan, 0, true},
      {"infinite v", m.map(), 0, -inf, true},
      {"huge u", m.map(), 1e30f, 3e9f, true},
      {"bottom-up map", SoftMap{px.data() + 7 * 8, -8, 8, 8, 8}, 0, 0, true},
  };
  for (const Case& k : cases)
    for (bool affine : {false, true}) {
      SoftSurface s{};
      s.flags = SOFT_MAPPED | (affine ? SOFT_AFFINE : 0u);
      s.map = k.map;
      Canvas c(16, 12, true);
      draw(c, s, {vtx(0, 0, 10, 1, k.u, k.v, 1.0f), vtx(16, 0, 10, 1, 30, 0, 0.5f), vtx(0, 12, 10, 1, 0, 20, 0.25f)});
      EXPECT_TRUE(c.guard_intact()) << k.what;
      EXPECT_EQ(c.t.drawn_x0 <= c.t.drawn_x1, k.drawn) << k.what;
    }
}

TEST(RasterEffects, TranslucentThroughTheBlendTable) {
  std::vector<uint8_t> blend(256 * 256);
  for (int sc = 0; sc < 256; sc++)
    for (int dc = 0; dc < 256; dc++) blend[(size_t)sc * 256 + dc] = uint8_t(sc * 3 + dc * 7 + 1);
  SoftSurface s = flat_surface(50);
  s.flags = SOFT_TRANSLUCENT;
  s.blend = blend.data();
  s.opacity = 100;  // not used on 8-bit targets: the table holds the mix
  Canvas c(16, 12, true);
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) c.set(x, y, uint8_t(x + 16 * y));
  draw(c, s, {vtx(0, 0, 10), vtx(16, 0, 10), vtx(0, 12, 10)});
  int drawn = 0;
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) {
      const bool inside = (x + 0.5) / 16 + (y + 0.5) / 12 < 1;
      if (!inside) {
        ASSERT_EQ(c.get(x, y), uint8_t(x + 16 * y));
        continue;
      }
      drawn++;
      ASSERT_EQ(c.get(x, y), blend[50 * 256 + uint8_t(x + 16 * y)]) << x << "," << y;
      ASSERT_EQ(c.z(x, y), 10);
    }
  EXPECT_GT(drawn, 80);
  // Without a table the surface is drawn opaque.
  s.blend = nullptr;
  Canvas o(16, 12, false);
  draw(o, s, {vtx(0, 0, 10), vtx(16, 0, 10), vtx(0, 12, 10)});
  EXPECT_EQ(o.get(1, 1), 50);
}

TEST(RasterEffects, FogRowsByDepth) {
  // Row r adds 10 r; the rows run from depth 1000 (row 0) to 5000 (row 4).
  std::vector<uint8_t> fog(5 * 256);
  for (int r = 0; r < 5; r++)
    for (int i = 0; i < 256; i++) fog[(size_t)r * 256 + i] = uint8_t(i + 10 * r);
  SoftSurface s = flat_surface(100);
  s.flags = SOFT_FOG;
  s.fog = fog.data();
  s.fog_rows = 5;
  s.fog_near = 1000;
  s.fog_far = 5000;
  // Depth rising with x from 0 to 6400 across 64 pixels (100 a pixel).
  for (bool with_depth : {true, false}) {
    Canvas c(64, 4, with_depth);
    draw(c, s, {vtx(0, 0, 0), vtx(64, 0, 6400), vtx(64, 4, 6400)});
    draw(c, s, {vtx(0, 0, 0), vtx(64, 4, 6400), vtx(0, 4, 0)});
    for (int x = 0; x < 64; x++) {
      const double z = 100.0 * (x + 0.5);
      const double row = std::min(4.0, std::max(0.0, (z - 1000) * 4 / 4000));
      ASSERT_NEAR(c.get(x, 2), 100 + 10 * std::floor(row + 0.5), 10.0 * (std::fabs(row - std::floor(row) - 0.5) < 0.02))
          << x;
    }
  }
  // No table, or an empty depth range: no fog.
  s.fog_far = 1000;
  Canvas n(8, 4, true);
  draw(n, s, {vtx(0, 0, 3000), vtx(8, 0, 3000), vtx(0, 4, 3000)});
  EXPECT_EQ(n.get(0, 0), 100);
}

TEST(RasterEffects, ScreenDoorAndDepthWithoutWrite) {
  const uint8_t checker[4] = {1, 0, 0, 1};  // 2 x 2
  const uint8_t stripes[3] = {0, 1, 1};     // 3 x 1
  struct Case {
    const char* what;
    SoftPattern door;
  };
  const Case cases[] = {{"checker", SoftPattern{checker, 2, 2, 2}},
                        {"stripes of three", SoftPattern{stripes, 3, 3, 1}}};
  for (const Case& k : cases)
    for (bool mapped : {false, true}) {
      const Map8 m(4, 4);
      SoftSurface s = flat_surface(9);
      s.flags = mapped ? SOFT_MAPPED : 0u;
      s.map = m.map();
      s.door = k.door;
      Canvas c(13, 7, true);
      draw_area(c, s, 1, 0, 1, 0, 100);
      for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++) {
          const bool open = k.door.pixels[(y % k.door.height) * k.door.pitch + x % k.door.width] != 0;
          const int want = mapped ? m.at(x % 4, y % 4) : 9;
          ASSERT_EQ(c.get(x, y), open ? want : 0) << k.what << " " << x << "," << y;
          ASSERT_EQ(c.z(x, y), open ? 100 : 0xFFFF) << k.what << " " << x << "," << y;
        }
    }
  // Tested but not written: a nearer surface without depth writes leaves the depth.
  SoftSurface s = flat_surface(5);
  s.flags = SOFT_NO_DEPTH_WRITE;
  Canvas c(8, 8, true);
  draw_area(c, flat_surface(1), 0, 0, 0, 0, 500);
  draw_area(c, s, 0, 0, 0, 0, 300);
  draw_area(c, flat_surface(2), 0, 0, 0, 0, 400);
  EXPECT_EQ(count_colour(c, 2), 64);
  EXPECT_EQ(c.z(3, 3), 400);
}

// A keyed map's texel 0 is a hole: what lies behind keeps its colour and depth, with and
// without a shade table.
TEST(RasterEffects, KeyedMapsLeaveHolesAtTexelZero) {
  Map8 m(4, 4);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++)
      if ((x + y) % 3 == 0) m.pixels[(size_t)y * 4 + x] = 0;
  const std::vector<uint8_t> shade = shade_table(2);
  for (bool shaded : {false, true}) {
    SoftSurface s{};
    s.flags = SOFT_MAPPED | SOFT_KEYED;
    s.map = m.map();
    if (shaded) s.shade = shade.data(), s.shade_rows = 2;
    Canvas c(12, 8, true);
    draw_area(c, flat_surface(7), 0, 0, 0, 0, 500);
    draw_area(c, s, 1, 0, 1, 0, 100, 1.0f);
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++) {
        const uint8_t t = m.at(x % 4, y % 4);
        ASSERT_EQ(c.get(x, y), t ? uint8_t(t + (shaded ? 40 : 0)) : 7) << shaded << " " << x << "," << y;
        ASSERT_EQ(c.z(x, y), t ? 100 : 500) << shaded << " " << x << "," << y;
      }
  }
  // Without the key texel 0 is drawn like any other.
  SoftSurface s{};
  s.flags = SOFT_MAPPED;
  s.map = m.map();
  Canvas c(4, 4, true);
  draw_area(c, flat_surface(7), 0, 0, 0, 0, 500);
  draw_area(c, s, 1, 0, 1, 0, 100);
  EXPECT_EQ(c.get(0, 0), 0);
  EXPECT_EQ(c.z(0, 0), 100);
}

TEST(RasterWide, SixteenBitColoursMapsAndEffects) {
  const uint16_t white = 0x7FFF, orange = (31 << 10) | (16 << 5) | 2;
  std::vector<uint8_t> map15(4 * 2 * 2);  // 4 x 2 texels, 2 bytes each
  const uint16_t texels[8] = {0x7C00, 0x03E0, 0x001F, 0x7FFF, 0x1234, 0x4321, 0x0421, 0x5AD6};
  for (int i = 0; i < 8; i++) {
    map15[2 * i] = uint8_t(texels[i]);
    map15[2 * i + 1] = uint8_t(texels[i] >> 8);
  }
  const uint8_t map8[2] = {3, 4};
  uint16_t palette[256] = {};
  palette[3] = 0x0C63;
  palette[4] = 0x7000;
  auto half = [](uint16_t c) {  // each channel times 16 / 32
    return uint16_t(((((c >> 10) & 31) * 16 >> 5) << 10) | ((((c >> 5) & 31) * 16 >> 5) << 5) | ((c & 31) * 16 >> 5));
  };
  for (bool bottom_up : {false, true}) {
    // Flat colour at level 1 and 0.5.
    SoftSurface s{};
    s.colour15 = white;
    Canvas c(8, 4, true, bottom_up, 2);
    draw_area(c, s, 0, 0, 0, 0, 100, 1.0f);
    EXPECT_EQ(c.get(3, 2), white);
    draw_area(c, s, 0, 0, 0, 0, 50, 0.5f);
    EXPECT_EQ(c.get(3, 2), half(white));
    EXPECT_TRUE(c.guard_intact());
    // 15-bit texels, shaded by the level.
    s.flags = SOFT_MAPPED;
    s.map = SoftMap{map15.data(), 8, 4, 2, 15};
    Canvas m(8, 4, true, bottom_up, 2);
    draw_area(m, s, 1, 0, 1, 0, 100, 1.0f);
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 8; x++) ASSERT_EQ(m.get(x, y), texels[(y % 2) * 4 + x % 4]) << x << "," << y;
    draw_area(m, s, 1, 0, 1, 0, 50, 0.5f);
    EXPECT_EQ(m.get(1, 1), half(texels[5]));
    // 8-bit texels through the palette; none without one.
    s.map = SoftMap{map8, 2, 2, 1, 8};
    s.palette15 = palette;
    Canvas p(8, 4, false, bottom_up, 2);
    draw_area(p, s, 1, 0, 1, 0);
    EXPECT_EQ(p.get(0, 0), palette[3]);
    EXPECT_EQ(p.get(1, 3), palette[4]);
    s.palette15 = nullptr;
    Canvas q(8, 4, false, bottom_up, 2);
    draw_area(q, s, 1, 0, 1, 0);
    EXPECT_EQ(q.get(0, 0), 0);
    // Translucent by opacity (128 of 255: half and half), and fog towards a colour.
    SoftSurface t{};
    t.flags = SOFT_TRANSLUCENT;
    t.opacity = 128;
    t.colour15 = orange;
    Canvas b(8, 4, false, bottom_up, 2);
    b.clear(0x7FFF, 0xFFFF);
    draw_area(b, t, 0, 0, 0, 0);
    EXPECT_EQ(b.get(2, 2), uint16_t((31 << 10) | (((16 + 31) / 2) << 5) | ((2 + 31) / 2))) << std::hex << b.get(2, 2);
    SoftSurface f{};
    f.flags = SOFT_FOG;
    f.colour15 = 0;
    f.fog_colour15 = 0x7FFF;
    f.fog_near = 0;
    f.fog_far = 1000;
    Canvas g(8, 4, true, bottom_up, 2);
    draw_area(g, f, 0, 0, 0, 0, 500);  // half way: half fog
    EXPECT_EQ(g.get(4, 1), half(0x7FFF));
    draw_area(g, f, 0, 0, 0, 0, 2000);  // hidden
    EXPECT_EQ(g.get(4, 1), half(0x7FFF));
    g.clear(0, 0xFFFF);
    draw_area(g, f, 0, 0, 0, 0, 2000);  // beyond: all fog
    EXPECT_EQ(g.get(4, 1), 0x7FFF);
    EXPECT_TRUE(g.guard_intact());
  }
}

TEST(RasterSurfaceLines, MappedPointsAndLines) {
  const Map8 m(4, 4);
  const std::vector<uint8_t> shade = shade_table(2);
  SoftSurface s{};
  s.flags = SOFT_MAPPED;
  s.map = m.map();
  s.shade = shade.data();
  s.shade_rows = 2;
  Canvas c(8, 8, true);
  const SoftVertex p = vtx(2.5f, 3.5f, 10, 1.0f, 6.5f, -0.5f);  // texel (2, 3), row 1
  soft_raster_point(&c.t, &s, &p);
  EXPECT_EQ(c.get(2, 3), uint8_t(m.at(2, 3) + 40));
  // A line along row 5 with u rising one texel a pixel from 0.5.
  const SoftVertex a = vtx(0.5f, 5.5f, 10, 0.0f, 0.5f, 1.5f), b = vtx(7.5f, 5.5f, 10, 0.0f, 7.5f, 1.5f);
  soft_raster_line(&c.t, &s, &a, &b);
  for (int x = 0; x < 8; x++) EXPECT_EQ(c.get(x, 5), m.at(x % 4, 1)) << x;
}

// Fixed scenes of each kind of surface: any change in the pixels shows in the checksums.
TEST(RasterSurfaceGolden, FixtureScenes) {
  const Map8 pot(16, 16), npot(10, 6);
  const std::vector<uint8_t> shade = shade_table(64);
  std::vector<uint8_t> blend(256 * 256);
  for (int sc = 0; sc < 256; sc++)
    for (int dc = 0; dc < 256; dc++) blend[(size_t)sc * 256 + dc] = uint8_t((sc + dc) / 2);
  Canvas c(64, 48, true);
  SoftSurface textured{};
  textured.flags = SOFT_MAPPED | SOFT_SMOOTH;
  textured.map = pot.map();
  textured.shade = shade.data();
  textured.shade_rows = 64;
  draw(c, textured,
       {vtx(2, 3, 1000, 1, 0, 0, 1.0f), vtx(61, 8, 3000, 0.2f, 40, 0, 0.3f), vtx(20, 45, 2000, 0.6f, 0, 40, 0.6f)});
  SoftSurface affine = textured;
  affine.flags = SOFT_MAPPED | SOFT_AFFINE;
  affine.map = npot.map();
  draw(c, affine, {vtx(30, 1, 500, 0.8f, -3, 2), vtx(63, 30, 2500, 0.8f, 25, 9), vtx(35, 47, 800, 0.8f, 4, 30)});
  SoftSurface glass = flat_surface(200);
  glass.flags = SOFT_TRANSLUCENT;
  glass.blend = blend.data();
  draw(c, glass, {vtx(0, 20, 100), vtx(64, 25, 100), vtx(10, 48, 100)});
  Canvas w(32, 24, true, false, 2);
  SoftSurface wide{};
  wide.flags = SOFT_SMOOTH;
  wide.colour15 = 0x6B5A;
  draw(w, wide, {vtx(0, 0, 10, 1), vtx(32, 4, 10, 0.1f), vtx(5, 24, 10, 0.5f)});
  const uint32_t crcs[] = {c.crc(false), c.crc(true), w.crc(false)};
  const uint32_t want[] = {0x6265478fu, 0x23a6b4f6u, 0xcf833242u};
  for (int i = 0; i < 3; i++) EXPECT_EQ(crcs[i], want[i]) << i << ": 0x" << std::hex << crcs[i];
}

}  // namespace

namespace {

// Random triangles, lines and points of every kind of surface and coordinate, from tiny
// to far outside and non-finite, into small guarded targets: nothing may be written
// outside the area (the sanitiser build also checks every read), and the drawn rectangle
// stays inside it.
TEST(RasterFuzz, NothingEscapesTheArea) {
  uint32_t seed = 99;
  auto rnd = [&]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  const float specials[] = {0.0f,
                            -0.0f,
                            0.5f,
                            1e-30f,
                            -1e6f,
                            1e6f,
                            2e6f,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::max()};
  auto coord = [&](float span) {
    const uint32_t r = rnd();
    if (r % 10 == 0) return specials[rnd() % 11];
    return (float(rnd() % 100000) / 100000.0f * 3 - 1) * span;
  };
  const Map8 pot(8, 4), npot(5, 7);
  std::vector<uint8_t> map15(6 * 3 * 2, 0x55);
  const std::vector<uint8_t> shade = shade_table(8);
  std::vector<uint8_t> table(256 * 256, 3);
  uint16_t palette[256] = {};
  const uint8_t door[4] = {1, 0, 1, 1};
  int drew = 0;
  for (int round = 0; round < 600; round++) {
    const bool wide = rnd() % 3 == 0, bottom_up = rnd() % 2, with_depth = rnd() % 3 != 0;
    Canvas c(int(1 + rnd() % 23), int(1 + rnd() % 17), with_depth, bottom_up, wide ? 2 : 1);
    SoftSurface s{};
    s.flags = rnd() & 0x3F;
    s.index_base = uint8_t(rnd());
    s.index_range = uint8_t(rnd());
    const int m = rnd() % 3;
    s.map = m == 0 ? pot.map() : m == 1 ? npot.map() : SoftMap{map15.data(), 12, 6, 3, 15};
    s.shade = rnd() % 2 ? shade.data() : nullptr;
    s.shade_rows = 8;
    s.blend = rnd() % 2 ? table.data() : nullptr;
    s.opacity = uint8_t(rnd());
    s.fog = rnd() % 2 ? table.data() : nullptr;
    s.fog_rows = 256;
    s.fog_near = uint16_t(rnd());
    s.fog_far = uint16_t(rnd());
    s.door = rnd() % 2 ? SoftPattern{door, 2, 2, 2} : SoftPattern{};
    s.colour15 = uint16_t(rnd());
    s.palette15 = rnd() % 2 ? palette : nullptr;
    const float span = float(std::max(c.w, c.h)) * (rnd() % 4 == 0 ? 1000.0f : 1.0f);
    SoftVertex v[3];
    for (SoftVertex& p : v) p = vtx(coord(span), coord(span), coord(70000), coord(1), coord(50), coord(50), coord(2));
    switch (rnd() % 4) {
      case 0: soft_raster_line(&c.t, &s, &v[0], &v[1]); break;
      case 1: soft_raster_point(&c.t, &s, &v[0]); break;
      default: soft_raster_triangle(&c.t, &s, &v[0], &v[1], &v[2]); break;
    }
    ASSERT_TRUE(c.guard_intact()) << "round " << round;
    if (c.t.drawn_x0 <= c.t.drawn_x1) {
      drew++;
      ASSERT_GE(c.t.drawn_x0, 0);
      ASSERT_GE(c.t.drawn_y0, 0);
      ASSERT_LT(c.t.drawn_x1, c.w);
      ASSERT_LT(c.t.drawn_y1, c.h);
    }
  }
  EXPECT_GT(drew, 80);  // the rounds do draw
}

}  // namespace
