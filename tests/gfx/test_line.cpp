// Solid and anti-aliased lines, outcodes and clipping.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "gfx/line.h"
#include "raster_fixture.h"

namespace {

using Pixels = std::vector<std::pair<int, int>>;

// The pixels of colour 1 in a picture, in row order.
Pixels lit(const TestPicture& p) {
  Pixels out;
  for (int y = 0; y < p.pic.height; y++)
    for (int x = 0; x < p.pic.width; x++)
      if (p.at(x, y)) out.push_back({x, y});
  return out;
}

TEST(Line, PixelsOfTheSolidLine) {
  struct Case {
    int x0, y0, x1, y1;
    Pixels expected;  // in row order
  } cases[] = {
      // x-major: the minor step comes at the first step already (e > 0 after one delta).
      {0, 0, 10, 1, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}}},
      // y-major: x = 1 from the second pixel on.
      {0, 0, 1, 10, {{0, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {1, 9}, {1, 10}}},
      {3, 3, 3, 3, {{3, 3}}},
      {4, 0, 0, 4, {{4, 0}, {3, 1}, {2, 2}, {1, 3}, {0, 4}}},
      {5, 2, 1, 2, {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}},
      {2, 4, 6, 2, {{5, 2}, {6, 2}, {3, 3}, {4, 3}, {2, 4}}},
  };
  for (const Case& c : cases) {
    TestPicture p(12, 12);
    gfx_line(&p.pic, (int16_t)c.x0, (int16_t)c.y0, (int16_t)c.x1, (int16_t)c.y1, 1);
    EXPECT_EQ(lit(p), c.expected) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1 << dump(p);
  }
}

TEST(Line, WalkEndsOnTheEndPoint) {
  for (int x1 = -9; x1 <= 9; x1++)
    for (int y1 = -9; y1 <= 9; y1++) {
      LineWalk w;
      gfx_line_walk_begin(&w, 0, 0, (int16_t)x1, (int16_t)y1);
      for (int n = 1; n < w.count; n++) gfx_line_walk_step(&w);
      EXPECT_EQ(w.x, x1);
      EXPECT_EQ(w.y, y1);
    }
}

// A colour map in which the ramp of pure red (r = 255) reads back as 100 + k for ramp
// entry k (the red values r * (k + 1) / 16 fall into distinct map cells), the solid
// colour is 115 and everything else 0.
struct RedRampMap {
  std::unique_ptr<ColourMap64K> map = std::make_unique<ColourMap64K>();
  RedRampMap(int offset = 100) {
    *map = {};
    map->entries[0] = (uint8_t)offset;
    for (uint32_t k = 1; k < 16; k++) map->entries[colour_map_index(255 * (k + 1) / 16, 0, 0)] = (uint8_t)(offset + k);
  }
};
constexpr uint32_t RED = 0x0000FF;

TEST(LineAa, StraightAndDiagonalLinesAreTheSolidLine) {
  RedRampMap m;
  const int ends[][4] = {{1, 1, 9, 1}, {9, 3, 1, 3}, {4, 0, 4, 9}, {5, 9, 5, 0}, {0, 0, 8, 8},
                         {8, 8, 0, 0}, {9, 0, 0, 9}, {1, 8, 8, 1}, {6, 6, 6, 6}};
  for (const auto& e : ends) {
    TestPicture aa(10, 10), solid(10, 10);
    gfx_line_aa(&aa.pic, (int16_t)e[0], (int16_t)e[1], (int16_t)e[2], (int16_t)e[3], RED, m.map.get());
    gfx_line(&solid.pic, (int16_t)e[0], (int16_t)e[1], (int16_t)e[2], (int16_t)e[3], 115);
    EXPECT_EQ(aa.values(), solid.values()) << e[0] << "," << e[1] << " -> " << e[2] << "," << e[3] << dump(aa);
  }
}

TEST(LineAa, CoverageSplitsBetweenTwoPixels) {
  RedRampMap m;
  struct Case {
    int w, h, x0, y0, x1, y1;
    std::vector<int> expected;
  } cases[] = {
      // x-major, minor start 0x8012, slope 0x4000: f = 0xC012, 0x0012, 0x4012.
      {5, 2, 0, 0, 4, 1, grid({115, 110, 108, 104, 0, 0, 105, 108, 112, 0})},
      // y-major leaning right (x grows downward): the minor start is exactly 0x8000.
      {2, 5, 0, 0, 1, 4, grid({115, 0, 110, 105, 108, 108, 104, 112, 0, 0})},
      // y-major leaning left, given from either end: drawn from the upper end.
      {2, 5, 1, 0, 0, 4, grid({0, 115, 104, 112, 108, 108, 110, 105, 0, 0})},
      {2, 5, 0, 4, 1, 0, grid({0, 115, 104, 112, 108, 108, 110, 105, 0, 0})},
  };
  for (const Case& c : cases) {
    TestPicture p(c.w, c.h);
    gfx_line_aa(&p.pic, (int16_t)c.x0, (int16_t)c.y0, (int16_t)c.x1, (int16_t)c.y1, RED, m.map.get());
    EXPECT_EQ(p.values(), c.expected) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1 << dump(p);
  }
}

TEST(LineAa, LowerEndPointIsNotWritten) {
  RedRampMap m;
  // x-major down-left and y-major down-right lines: the column (or row) of the lower end
  // stays empty, the upper end is the solid colour.
  TestPicture a(16, 8);
  gfx_line_aa(&a.pic, 2, 6, 14, 1, RED, m.map.get());
  EXPECT_EQ(a.at(14, 1), 115);
  for (int y = 0; y < 8; y++) EXPECT_EQ(a.at(2, y), 0) << dump(a);
  TestPicture b(8, 16);
  gfx_line_aa(&b.pic, 1, 1, 4, 14, RED, m.map.get());
  EXPECT_EQ(b.at(1, 1), 115);
  for (int x = 0; x < 8; x++) EXPECT_EQ(b.at(x, 14), 0) << dump(b);
}

TEST(LineAa, RampIsBuiltOncePerColourAndMap) {
  RedRampMap m, other(50);
  TestPicture p(16, 16);
  gfx_line_aa(&p.pic, 0, 0, 9, 3, RED, m.map.get());
  const uint32_t builds = g_line_aa_ramp.builds;
  gfx_line_aa(&p.pic, 0, 5, 12, 9, RED, m.map.get());
  gfx_line_aa(&p.pic, 3, 3, 3, 9, RED, m.map.get());
  EXPECT_EQ(g_line_aa_ramp.builds, builds);
  gfx_line_aa(&p.pic, 0, 0, 9, 3, 0x0100FF, m.map.get());  // one colour byte differs
  EXPECT_EQ(g_line_aa_ramp.builds, builds + 1);
  gfx_line_aa(&p.pic, 0, 0, 9, 3, 0x0100FF, other.map.get());
  EXPECT_EQ(g_line_aa_ramp.builds, builds + 2);
  EXPECT_EQ(g_line_aa_ramp.ramp[0], 50);
  gfx_line_aa(&p.pic, 0, 0, 9, 3, RED, other.map.get());
  EXPECT_EQ(g_line_aa_ramp.solid, 65);
}

const ClipRect kClip{10, 10, 20, 20};

TEST(LineClip, Outcodes) {
  struct Case {
    int x, y;
    uint8_t code;
  } cases[] = {{10, 10, 0}, {20, 20, 0}, {15, 15, 0}, {9, 15, 1}, {21, 15, 2},  {15, 9, 4},
               {15, 21, 8}, {9, 9, 5},   {21, 9, 6},  {9, 21, 9}, {21, 21, 10}, {-32768, 32767, 9}};
  for (const Case& c : cases) {
    uint8_t code = 0xFF;
    gfx_outcode((int16_t)c.x, (int16_t)c.y, &code, &kClip);
    EXPECT_EQ(code, c.code) << c.x << "," << c.y;
  }
}

TEST(LineClip, EndPointsMoveOntoTheBorder) {
  struct Case {
    int x0, y0, x1, y1;
    bool drawn;
    int cx0, cy0, cx1, cy1;
  } cases[] = {
      {0, 12, 5, 18, false, 0, 0, 0, 0},      // both left
      {25, 12, 30, 18, false, 0, 0, 0, 0},    // both right
      {12, 0, 18, 5, false, 0, 0, 0, 0},      // both above
      {12, 25, 18, 30, false, 0, 0, 0, 0},    // both below
      {18, 25, 25, 18, false, 0, 0, 0, 0},    // through the corner region only
      {0, 15, 31, 15, true, 10, 15, 20, 15},  // across left and right
      {15, 0, 15, 31, true, 15, 10, 15, 20},  // across top and bottom
      {12, 12, 18, 18, true, 12, 12, 18, 18},
      {5, 5, 15, 15, true, 10, 10, 15, 15},  // top first: (5, 5) -> (10, 10)
      // The first point lies beyond the bottom and the right border: bottom goes first
      // (right first would give x = 19).
      {21, 21, 10, 11, true, 20, 20, 10, 11},
      // Interpolation truncates toward zero: x = 0 + 30 * 10 / 25 = 12.
      {0, 0, 30, 25, true, 12, 10, 20, 16},
      // Far coordinates: the 32-bit products of the interpolation would overflow.
      {-32768, -32768, 32767, 32767, true, 10, 10, 20, 20},
  };
  for (const Case& c : cases) {
    int16_t x0 = (int16_t)c.x0, y0 = (int16_t)c.y0, x1 = (int16_t)c.x1, y1 = (int16_t)c.y1;
    bool drawn = gfx_clip_line(&x0, &y0, &x1, &y1, &kClip);
    EXPECT_EQ(drawn, c.drawn) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
    if (drawn && c.drawn) {
      EXPECT_EQ(std::vector<int>({x0, y0, x1, y1}), std::vector<int>({c.cx0, c.cy0, c.cx1, c.cy1}))
          << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
    }
  }
}

TEST(LineClip, ClippedLinesStayInsideTheRectangle) {
  RedRampMap m;
  // Lines from every border point of a larger square through the clip rectangle.
  for (int i = -4; i <= 34; i += 3)
    for (int k = 0; k < 4; k++) {
      int x0 = k == 0 ? -4 : k == 1 ? 34 : i, y0 = k == 2 ? -4 : k == 3 ? 34 : i;
      int x1 = 30 - x0, y1 = 30 - y0 + (k & 1) * 3;
      for (int aa = 0; aa < 2; aa++) {
        TestPicture p(32, 40);
        if (aa)
          gfx_line_aa_clipped(&p.pic, (int16_t)x0, (int16_t)y0, (int16_t)x1, (int16_t)y1, RED, m.map.get(), &kClip);
        else
          gfx_line_clipped(&p.pic, (int16_t)x0, (int16_t)y0, (int16_t)x1, (int16_t)y1, 1, &kClip);
        for (auto [x, y] : lit(p)) {
          EXPECT_TRUE(x >= 10 && x <= 20 && y >= 10 && y <= 20)
              << x0 << "," << y0 << " -> " << x1 << "," << y1 << (aa ? " aa" : "") << dump(p);
        }
      }
    }
  // The clipped segment is the plain line between the clipped end points.
  TestPicture a(32, 32), b(32, 32);
  gfx_line_clipped(&a.pic, 0, 0, 30, 25, 1, &kClip);
  gfx_line(&b.pic, 12, 10, 20, 16, 1);
  EXPECT_EQ(a.values(), b.values());
}

}  // namespace
