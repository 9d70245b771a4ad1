// Layouts of the software rasteriser's tables and targets: shade, blend and fog tables
// read through their row pitch (padded or bottom-up), 5-6-5 16-bit targets, and 8- and
// 32-bit depth areas, with golden checksums.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "tests/r3d_raster/raster_test_util.h"

using namespace raster_test;

namespace {

using Tri = std::array<SoftVertex, 3>;

void draw(Canvas& c, const SoftSurface& s, const Tri& t) { soft_raster_triangle(&c.t, &s, &t[0], &t[1], &t[2]); }

// Two triangles covering the whole area, u = x and v = y, at one depth and level.
void draw_area(Canvas& c, const SoftSurface& s, float z = 100.0f, float level = 1.0f) {
  const float W = float(c.w), H = float(c.h);
  auto p = [&](float x, float y) { return vtx(x, y, z, level, x, y); };
  draw(c, s, {p(0, 0), p(W, 0), p(W, H)});
  draw(c, s, {p(0, 0), p(W, H), p(0, H)});
}

// An 8 x 8 map, texel (x, y) = 1 + x + 8 y (a power of two: the special loops take it).
const std::vector<uint8_t>& map8() {
  static const std::vector<uint8_t> m = [] {
    std::vector<uint8_t> p(64);
    for (int i = 0; i < 64; i++) p[(size_t)i] = uint8_t(1 + i);
    return p;
  }();
  return m;
}

// ---- table row pitch ----

enum Layout { PACKED, PADDED, BOTTOM_UP };

// A table of rows x 256 entries, entry(row, column) = fn(row, column), laid out packed
// (pitch 0), padded (rows 300 bytes apart, the padding 0xEE) or bottom-up (row 0 last in
// memory, negative pitch).
struct Table {
  std::vector<uint8_t> bytes;
  const uint8_t* first = nullptr;  // row 0
  intptr_t pitch = 0;
  template <typename Fn>
  Table(Layout layout, int rows, Fn fn) {
    const intptr_t stride = layout == PACKED ? 256 : 300;
    bytes.assign((size_t)(stride * rows), 0xEE);
    for (int r = 0; r < rows; r++) {
      const int at = layout == BOTTOM_UP ? rows - 1 - r : r;
      for (int c = 0; c < 256; c++) bytes[(size_t)(at * stride + c)] = uint8_t(fn(r, c));
    }
    first = bytes.data() + (layout == BOTTOM_UP ? (rows - 1) * stride : 0);
    pitch = layout == PACKED ? 0 : layout == BOTTOM_UP ? -stride : stride;
  }
};

// Each table read through a padded or bottom-up pitch gives the pixels of the packed one,
// through the special mapped loops (shade) and the general loop (door, blend, fog).
TEST(RasterTablePitch, PaddedAndBottomUpTablesMatchPacked) {
  enum Kind { SHADE_SMOOTH, SHADE_FLAT, SHADE_GENERAL, BLEND, FOG };
  const char* names[] = {"shade smooth", "shade flat", "shade, general loop", "blend", "fog"};
  const uint8_t open = 1;
  // Level and depth rise across the triangle, so many shade and fog rows show.
  const Tri t = {vtx(0.5f, 0.5f, 100, 0.0f, 0, 0), vtx(47.5f, 3, 5200, 1.0f, 40, 3), vtx(6, 31.5f, 2600, 0.5f, 5, 30)};
  for (int kind = SHADE_SMOOTH; kind <= FOG; kind++)
    for (bool with_depth : {false, true}) {
      uint32_t packed_crc = 0;
      for (Layout layout : {PACKED, PADDED, BOTTOM_UP}) {
        const Table shade(layout, 64, [](int r, int c) { return c + 7 * r; });
        const Table blend(layout, 256, [](int s, int d) { return s * 3 + d * 5 + 1; });
        const Table fog(layout, 9, [](int r, int c) { return c + 11 * r; });
        SoftSurface s{};
        s.index_base = 20;
        s.map = SoftMap{map8().data(), 8, 8, 8, 8};
        s.shade = shade.first;
        s.shade_rows = 64;
        s.shade_pitch = shade.pitch;
        s.blend = blend.first;
        s.blend_pitch = blend.pitch;
        s.fog = fog.first;
        s.fog_rows = 9;
        s.fog_pitch = fog.pitch;
        s.fog_near = 500;
        s.fog_far = 5000;
        if (kind == SHADE_SMOOTH) s.flags = SOFT_MAPPED | SOFT_SMOOTH;
        if (kind == SHADE_FLAT) s.flags = SOFT_MAPPED;
        if (kind == SHADE_GENERAL) s.flags = SOFT_MAPPED | SOFT_SMOOTH, s.door = SoftPattern{&open, 1, 1, 1};
        if (kind == BLEND) s.flags = SOFT_TRANSLUCENT;
        if (kind == FOG) s.flags = SOFT_FOG;
        Canvas c(48, 32, with_depth);
        for (int y = 0; y < c.h; y++)
          for (int x = 0; x < c.w; x++) c.set(x, y, uint8_t(x * 5 + y));
        draw(c, s, t);
        EXPECT_TRUE(c.guard_intact());
        if (layout == PACKED) {
          packed_crc = c.crc(true);
          std::set<int> colours;
          for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++) colours.insert(c.get(x, y));
          EXPECT_GT(colours.size(), 8u) << names[kind];
        } else {
          EXPECT_EQ(c.crc(true), packed_crc) << names[kind] << (layout == PADDED ? " padded" : " bottom-up");
        }
      }
    }
}

// ---- 565 targets ----

// A 0RRRRRGGGGGBBBBB colour as 5-6-5, channel by channel.
uint16_t to565(uint16_t c) {
  const int r = (c >> 10) & 31, g = (c >> 5) & 31, b = c & 31;
  return uint16_t(r << 11 | ((g << 1) | (g >> 4)) << 5 | b);
}
uint16_t rgb565(int r, int g, int b) { return uint16_t(r << 11 | g << 5 | b); }

void make_565(Canvas& c) { c.t.format = SOFT_FORMAT_565; }

// At level 1, opaque and unfogged, a 565 target shows exactly the 555 frame widened:
// unmapped colours, 15-bit maps and 8-bit maps through the palette alike.
TEST(Raster565, FullLevelFrameIsThe555FrameWidened) {
  std::vector<uint8_t> map15(8 * 4 * 2);
  for (int i = 0; i < 32; i++) {
    const uint16_t t = uint16_t(i * 0x0421 + (i & 1) * 0x03E0);
    map15[(size_t)2 * i] = uint8_t(t), map15[(size_t)2 * i + 1] = uint8_t(t >> 8);
  }
  uint16_t palette[256];
  for (int i = 0; i < 256; i++) palette[i] = uint16_t(i * 131);
  for (bool bottom_up : {false, true}) {
    Canvas c555(40, 30, true, false, 2), c565(40, 30, true, bottom_up, 2);
    make_565(c565);
    for (Canvas* c : {&c555, &c565}) {
      SoftSurface plain{};
      plain.colour15 = 0x4E73;
      draw(*c, plain, {vtx(0, 0, 900), vtx(40, 2, 900), vtx(3, 30, 900)});
      SoftSurface m15{};
      m15.flags = SOFT_MAPPED;
      m15.map = SoftMap{map15.data(), 16, 8, 4, 15};
      draw(*c, m15, {vtx(10, 3, 500, 1, 0, 0, 1), vtx(39, 12, 700, 1, 30, 4, 0.3f), vtx(14, 29, 600, 1, 2, 20, 0.6f)});
      SoftSurface m8{};
      m8.flags = SOFT_MAPPED | SOFT_SMOOTH;
      m8.map = SoftMap{map8().data(), 8, 8, 8, 8};
      m8.palette15 = palette;
      draw(*c, m8, {vtx(25, 0, 300), vtx(40, 0, 300, 1, 14), vtx(40, 20, 300, 1, 14, 20)});
    }
    EXPECT_TRUE(c565.guard_intact());
    int drawn = 0;
    for (int y = 0; y < 30; y++)
      for (int x = 0; x < 40; x++) {
        ASSERT_EQ(c565.get(x, y), to565(c555.get(x, y))) << x << "," << y;
        ASSERT_EQ(c565.z(x, y), c555.z(x, y)) << x << "," << y;
        drawn += c555.get(x, y) != 0;
      }
    EXPECT_GT(drawn, 600);
  }
}

// Shading, fog and translucency work on the 565 channels: green keeps its sixth bit
// (a 555 result widened would show an even green).
TEST(Raster565, ShadesFogsAndBlendsWithSixBitGreen) {
  for (bool bottom_up : {false, true}) {
    // Half level: white becomes red 15, green 31, blue 15.
    SoftSurface s{};
    s.colour15 = 0x7FFF;
    Canvas c(8, 4, true, bottom_up, 2);
    make_565(c);
    draw_area(c, s, 100, 1.0f);
    EXPECT_EQ(c.get(3, 2), 0xFFFF);
    draw_area(c, s, 50, 0.5f);
    EXPECT_EQ(c.get(3, 2), rgb565(15, 31, 15));
    // Opacity 128 (weight 16 of 32) over a stored pixel with an odd green.
    SoftSurface t{};
    t.flags = SOFT_TRANSLUCENT;
    t.opacity = 128;
    t.colour15 = (31 << 10) | (16 << 5) | 2;  // 565: 31, 33, 2
    Canvas b(8, 4, false, bottom_up, 2);
    make_565(b);
    b.clear(rgb565(3, 45, 7), 0);
    draw_area(b, t);
    EXPECT_EQ(b.get(5, 1), rgb565((31 + 3) / 2, (33 + 45) / 2, (2 + 7) / 2)) << std::hex << b.get(5, 1);
    // Fog half way to white over black, and all of it beyond the far depth.
    SoftSurface f{};
    f.flags = SOFT_FOG;
    f.fog_colour15 = 0x7FFF;
    f.fog_near = 0;
    f.fog_far = 1000;
    Canvas g(8, 4, true, bottom_up, 2);
    make_565(g);
    draw_area(g, f, 500);
    EXPECT_EQ(g.get(4, 1), rgb565(15, 31, 15));
    g.clear(0, 0xFFFF);
    draw_area(g, f, 2000);
    EXPECT_EQ(g.get(4, 1), 0xFFFF);
    EXPECT_TRUE(b.guard_intact() && g.guard_intact());
  }
}

// ---- 8- and 32-bit depth ----

// The value a depth area of the width stores for a depth.
uint32_t stored(int bytes, double z) {
  const uint32_t z16 = uint32_t(std::floor(z + 0.5));
  if (bytes == 1) return z16 >> 8;
  if (bytes == 2) return z16;
  return uint32_t(std::floor(z * 65536.0));
}

TEST(RasterDepthWidths, NearerWinsAndStoresItsValue) {
  const SoftSurface red = flat_surface(1), blue = flat_surface(2);
  const Tri near_t = {vtx(2, 2, 1000), vtx(30, 4, 1000), vtx(6, 26, 1000)};
  const Tri far_t = {vtx(8, 6, 2000), vtx(31, 28, 2000), vtx(3, 29, 2000)};
  for (int bytes : {1, 2, 4})
    for (bool bottom_up : {false, true}) {
      Canvas ab(32, 30, true, bottom_up, 1, bytes), ba(32, 30, true, false, 1, bytes);
      draw(ab, red, near_t);
      draw(ab, blue, far_t);
      draw(ba, blue, far_t);
      draw(ba, red, near_t);
      EXPECT_EQ(ab.crc(true), ba.crc(true)) << bytes;
      EXPECT_TRUE(ab.guard_intact()) << bytes;
      EXPECT_GT(count_colour(ab, 1), 100);
      EXPECT_GT(count_colour(ab, 2), 50);
      for (int y = 0; y < ab.h; y++)
        for (int x = 0; x < ab.w; x++) {
          const int colour = ab.get(x, y);
          const uint32_t want = colour == 1 ? stored(bytes, 1000) : colour == 2 ? stored(bytes, 2000) : ab.far_depth();
          ASSERT_EQ(ab.z(x, y), want) << bytes << ": " << x << "," << y;
        }
      // Equal stored values never pass.
      draw(ab, flat_surface(3), near_t);
      EXPECT_EQ(count_colour(ab, 3), 0) << bytes;
    }
}

// Strict less-than on each width's own resolution: 8-bit depth is the 16-bit value >> 8
// (not rounded), 32-bit depth keeps the fraction 16-bit depth rounds away.
TEST(RasterDepthWidths, ResolutionOfEachWidth) {
  struct Case {
    int bytes;
    float first, second;  // depths drawn in turn
    bool second_drawn;
    uint32_t after;  // the stored value then
  };
  const Case cases[] = {
      {1, 1023, 1000, false, 3},
      {1, 1023, 700, true, 2},
      {1, 65535, 65280, false, 255},
      {2, 1000.25f, 1000.125f, false, 1000},
      {2, 1000.4f, 999.6f, false, 1000},
      {4, 1000.25f, 1000.125f, true, 65544192u},
      {4, 1000.25f, 1000.25f, false, 65552384u},
      {4, 0, 0, false, 0},
  };
  for (const Case& k : cases) {
    Canvas c(8, 6, true, false, 1, k.bytes);
    draw_area(c, flat_surface(1), k.first);
    draw_area(c, flat_surface(2), k.second);
    EXPECT_EQ(count_colour(c, 2), k.second_drawn ? 48 : 0) << k.bytes << " " << k.first << " " << k.second;
    EXPECT_EQ(c.z(3, 3), k.after) << k.bytes << " " << k.first << " " << k.second;
  }
  // 32-bit depth of a sloping plane: the depth in 16.16 at each pixel centre.
  Canvas c(32, 30, true, false, 1, 4);
  auto za = [](double x, double y) { return 20000.0 + 100.25 * x + 3.5 * y; };
  Tri t = {vtx(-100, -100), vtx(300, -100), vtx(-100, 300)};
  for (SoftVertex& p : t) p.z = float(za(p.x, p.y));
  draw(c, flat_surface(1), t);
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 32; x++) ASSERT_NEAR(double(c.z(x, y)), za(x + 0.5, y + 0.5) * 65536.0, 256.0) << x << "," << y;
}

// Every kind of surface draws the same colours with each depth width, as long as no two
// depths meet within one 8-bit step: the general loop of each width agrees with the
// special 16-bit ones. Lines and points too.
TEST(RasterDepthWidths, SameColoursWithEveryWidth) {
  std::vector<uint8_t> shade(16 * 256), fog(4 * 256);
  for (size_t i = 0; i < shade.size(); i++) shade[i] = uint8_t(i * 7 / 5);
  for (size_t i = 0; i < fog.size(); i++) fog[i] = uint8_t(i + 30);
  const uint8_t door[4] = {1, 1, 0, 1};
  uint16_t palette[256];
  for (int i = 0; i < 256; i++) palette[i] = uint16_t(i * 97);
  struct Case {
    const char* what;
    int bpp;
    int32_t format;
    uint32_t flags;
    bool with_door;
  };
  const Case cases[] = {
      {"flat", 1, 0, 0, false},
      {"smooth", 1, 0, SOFT_SMOOTH, false},
      {"mapped smooth", 1, 0, SOFT_MAPPED | SOFT_SMOOTH, false},
      {"mapped, door", 1, 0, SOFT_MAPPED, true},
      {"fog", 1, 0, SOFT_FOG | SOFT_SMOOTH, false},
      {"555 mapped", 2, SOFT_FORMAT_555, SOFT_MAPPED | SOFT_SMOOTH, false},
      {"565 smooth, fog", 2, SOFT_FORMAT_565, SOFT_SMOOTH | SOFT_FOG, false},
  };
  // Overlapping triangles, far to near and near to far, 1000 depth units apart or more.
  const Tri tris[] = {
      {vtx(1, 1, 9000, 0.2f, 0, 0), vtx(40, 3, 12000, 1, 30, 2), vtx(5, 30, 10000, 0.6f, 3, 25)},
      {vtx(10, 5, 3000, 1, 5, 5), vtx(38, 25, 3500, 0.1f, 20, 30), vtx(2, 28, 3200, 0.5f, 0, 20)},
      {vtx(20, 0, 6000, 0.3f, 0, 0), vtx(40, 15, 6500, 0.9f, 9, 9), vtx(15, 29, 7000, 0.4f, 1, 14)},
  };
  const SoftVertex la = vtx(0.5f, 15.5f, 100, 0), lb = vtx(39.5f, 12.5f, 100, 1), pt = vtx(20.5f, 14.5f, 8000);
  for (const Case& k : cases) {
    uint32_t crc16 = 0;
    for (int bytes : {2, 1, 4}) {
      SoftSurface s{};
      s.flags = k.flags;
      s.index_base = 40;
      s.index_range = 15;
      s.map = SoftMap{map8().data(), 8, 8, 8, 8};
      s.shade = shade.data();
      s.shade_rows = 16;
      s.fog = fog.data();
      s.fog_rows = 4;
      s.fog_near = 2000;
      s.fog_far = 11000;
      s.colour15 = 0x5EF7;
      s.fog_colour15 = 0x0210;
      s.palette15 = palette;
      if (k.with_door) s.door = SoftPattern{door, 2, 2, 2};
      Canvas c(40, 30, true, bytes == 4, k.bpp, bytes);
      c.t.format = k.format;
      for (const Tri& t : tris) draw(c, s, t);
      soft_raster_line(&c.t, &s, &la, &lb);
      soft_raster_point(&c.t, &s, &pt);
      EXPECT_TRUE(c.guard_intact()) << k.what << " " << bytes;
      if (bytes == 2)
        crc16 = c.crc(false);
      else
        EXPECT_EQ(c.crc(false), crc16) << k.what << " " << bytes;
    }
  }
}

TEST(RasterDepthWidths, UnknownWidthDrawsNothing) {
  const SoftSurface one = flat_surface(1);
  Canvas c(8, 6, true);
  c.t.depth_bits = 24;
  draw_area(c, one);
  const SoftVertex p = vtx(2.5f, 2.5f);
  soft_raster_point(&c.t, &one, &p);
  EXPECT_EQ(count_colour(c, 1), 0);
  EXPECT_GT(c.t.drawn_x0, c.t.drawn_x1);
  // Without a depth area the width is not looked at.
  Canvas n(8, 6, false);
  n.t.depth_bits = 24;
  draw_area(n, flat_surface(1));
  EXPECT_EQ(count_colour(n, 1), 48);
}

// Fixed scenes on a 565 target with a 32-bit depth area and an 8-bit target with an
// 8-bit depth area: any change in the pixels shows in the checksums.
TEST(RasterFormatsGolden, FixtureScenes) {
  std::vector<uint8_t> map15(16 * 16 * 2);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      const uint16_t t = uint16_t((x * 2) << 10 | (y * 2) << 5 | ((x ^ y) & 8 ? 31 : 4));
      map15[(size_t)(y * 16 + x) * 2] = uint8_t(t), map15[(size_t)(y * 16 + x) * 2 + 1] = uint8_t(t >> 8);
    }
  Canvas w(48, 36, true, false, 2, 4);
  make_565(w);
  SoftSurface smooth{};
  smooth.flags = SOFT_SMOOTH;
  smooth.colour15 = 0x6B5A;
  draw(w, smooth, {vtx(0, 0, 3000, 1), vtx(48, 5, 3000, 0.1f), vtx(6, 36, 3000, 0.5f)});
  SoftSurface mapped{};
  mapped.flags = SOFT_MAPPED | SOFT_SMOOTH;
  mapped.map = SoftMap{map15.data(), 32, 16, 16, 15};
  draw(w, mapped,
       {vtx(10, 2, 1000, 1, 0, 0, 1.0f), vtx(47, 14, 5000, 0.4f, 32, 0, 0.3f), vtx(16, 35, 2000, 0.8f, 0, 32, 0.6f)});
  SoftSurface glass{};
  glass.flags = SOFT_TRANSLUCENT | SOFT_NO_DEPTH_WRITE | SOFT_FOG;
  glass.opacity = 90;
  glass.colour15 = 0x03FF;
  glass.fog_colour15 = 0x4210;
  glass.fog_near = 0;
  glass.fog_far = 4000;
  draw(w, glass, {vtx(0, 18, 500), vtx(48, 22, 2500), vtx(12, 36, 1500)});
  Canvas n(48, 36, true, true, 1, 1);
  SoftSurface ramp{};
  ramp.flags = SOFT_SMOOTH;
  ramp.index_base = 64;
  ramp.index_range = 63;
  draw(n, ramp, {vtx(2, 1, 200, 0), vtx(46, 9, 40000, 1), vtx(9, 35, 20000, 0.5f)});
  draw(n, flat_surface(200), {vtx(48, 0, 30000), vtx(48, 36, 30000), vtx(0, 30, 10000)});
  const uint32_t crcs[] = {w.crc(false), w.crc(true), n.crc(true)};
  const uint32_t want[] = {0xc8f96ce2u, 0x801918bau, 0x3aef6200u};
  for (int i = 0; i < 3; i++) EXPECT_EQ(crcs[i], want[i]) << i << ": 0x" << std::hex << crcs[i];
}

// Random primitives into small guarded 565 and 8-bit targets with 8- and 32-bit depth
// areas, top-down and bottom-up: nothing is written outside the area (the sanitiser
// build also checks every read).
TEST(RasterFormatsFuzz, NothingEscapesTheArea) {
  uint32_t seed = 7;
  auto rnd = [&]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  auto coord = [&](float span) {
    if (rnd() % 12 == 0) return std::numeric_limits<float>::infinity();
    return (float(rnd() % 100000) / 100000.0f * 3 - 1) * span;
  };
  const Table shade(PADDED, 8, [](int r, int c) { return c ^ r; });
  const Table table(BOTTOM_UP, 256, [](int r, int c) { return r + c; });
  int drew = 0;
  for (int round = 0; round < 400; round++) {
    const bool wide = rnd() % 2, bottom_up = rnd() % 2;
    const int bytes = rnd() % 2 ? 4 : 1;
    Canvas c(int(1 + rnd() % 19), int(1 + rnd() % 13), rnd() % 4 != 0, bottom_up, wide ? 2 : 1, bytes);
    c.t.format = SOFT_FORMAT_565;
    SoftSurface s{};
    s.flags = rnd() & 0x3F;
    s.map = SoftMap{map8().data(), 8, 8, 8, 8};
    s.shade = shade.first, s.shade_rows = 8, s.shade_pitch = shade.pitch;
    s.blend = table.first, s.blend_pitch = table.pitch;
    s.fog = table.first, s.fog_rows = 256, s.fog_pitch = table.pitch;
    s.fog_near = uint16_t(rnd()), s.fog_far = uint16_t(rnd());
    s.opacity = uint8_t(rnd());
    s.colour15 = uint16_t(rnd());
    static const uint16_t palette[256] = {};
    s.palette15 = palette;
    const float span = float(std::max(c.w, c.h)) * 1.5f;
    SoftVertex v[3];
    for (SoftVertex& p : v) p = vtx(coord(span), coord(span), coord(70000), coord(1), coord(20), coord(20), coord(2));
    switch (rnd() % 4) {
      case 0: soft_raster_line(&c.t, &s, &v[0], &v[1]); break;
      case 1: soft_raster_point(&c.t, &s, &v[0]); break;
      default: soft_raster_triangle(&c.t, &s, &v[0], &v[1], &v[2]); break;
    }
    ASSERT_TRUE(c.guard_intact()) << "round " << round;
    drew += c.t.drawn_x0 <= c.t.drawn_x1;
  }
  EXPECT_GT(drew, 40);
}

}  // namespace
