// Plotting, fills, rectangle effects, recolouring, doubling, centred copy and the
// colour-map builder, on small hand-made pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>

#include "gfx/font.h"
#include "gfx/random.h"
#include "gfx/raster.h"
#include "tests/gfx/raster_fixture.h"

namespace {

// A palette of black entries with the given colours set.
std::unique_ptr<Palette> palette_with(std::initializer_list<std::array<int, 5>> entries) {
  auto p = std::make_unique<Palette>();
  *p = Palette{};
  for (const auto& e : entries)
    p->entries[e[0]] = PaletteEntry{(uint8_t)e[1], (uint8_t)e[2], (uint8_t)e[3], (uint8_t)e[4]};
  return p;
}

}  // namespace

TEST(RasterFamilyBase, EightBitFamilyRule) {
  const int cases[][2] = {{16, 16},   {47, 16}, {48, 48},  {100, 80},  {207, 176}, {208, 208},
                          {239, 208}, {0, 240}, {15, 240}, {240, 240}, {250, 240}, {255, 240}};
  for (const auto& c : cases) EXPECT_EQ(gfx_family_base((uint8_t)c[0]), c[1]) << c[0];
}

TEST(RasterPlot, PlainClippedBackAndRgb) {
  TestPicture p(4, 3);
  gfx_plot(&p.pic, 9, 3, 2);
  EXPECT_EQ(p.at(3, 2), 9);

  TestPicture q(8, 6);
  const ClipRect clip{2, 1, 5, 4};
  gfx_plot_clipped(&q.pic, 1, 2, 1, &clip);            // (left, top)
  gfx_plot_clipped(&q.pic, 2, 5, 4, &clip);            // (right, bottom)
  gfx_plot_clipped(&q.pic, 3, 6, 2, &clip);            // right + 1
  gfx_plot_clipped(&q.pic, 3, 1, 2, &clip);            // left - 1
  gfx_plot_clipped(&q.pic, 3, 3, 0, &clip);            // top - 1
  gfx_plot_clipped(&q.pic, 3, 3, 5, &clip);            // bottom + 1
  EXPECT_EQ(q.values(), grid({0, 0, 0, 0, 0, 0, 0, 0,  //
                              0, 0, 1, 0, 0, 0, 0, 0,  //
                              0, 0, 0, 0, 0, 0, 0, 0,  //
                              0, 0, 0, 0, 0, 0, 0, 0,  //
                              0, 0, 0, 0, 0, 2, 0, 0,  //
                              0, 0, 0, 0, 0, 0, 0, 0}))
      << dump(q);

  // The back buffer is reached through the row offsets of the display width.
  TestPicture back(8, 6);
  Picture* saved = g_back_buffer;
  g_back_buffer = &back.pic;
  gfx_build_row_offsets(8);
  EXPECT_EQ(g_row_offsets[0], 0);
  EXPECT_EQ(g_row_offsets[1023], 1023 * 8);
  gfx_plot_back(7, 3, 5);
  g_back_buffer = saved;
  EXPECT_EQ(back.at(3, 5), 7);
  EXPECT_EQ(std::count(back.bytes.begin(), back.bytes.end(), 0), 47);

  // RGB words are 0x00BBGGRR: 5 bits of red, 5 of green, 6 of blue select the entry.
  auto map = std::make_unique<ColourMap64K>();
  std::fill(std::begin(map->entries), std::end(map->entries), 0);
  map->entries[31 << 11] = 11;  // red 248..255
  map->entries[31 << 6] = 12;   // green 248..255
  map->entries[63] = 13;        // blue 252..255
  map->entries[(1 << 11) | (2 << 6) | 3] = 14;
  TestPicture r(4, 1);
  gfx_plot_rgb(&r.pic, 0x000000FF, map.get(), 0, 0);
  gfx_plot_rgb(&r.pic, 0x0000F800, map.get(), 1, 0);
  gfx_plot_rgb(&r.pic, 0x00FC0000, map.get(), 2, 0);
  gfx_plot_rgb(&r.pic, 0x000F100C, map.get(), 3, 0);  // R 12 -> 1, G 16 -> 2, B 15 -> 3
  EXPECT_EQ(r.values(), grid({11, 12, 13, 14}));
  const ClipRect inner{1, 0, 2, 0};
  gfx_plot_rgb_clipped(&r.pic, 0x000000FF, map.get(), 0, 0, &inner);
  gfx_plot_rgb_clipped(&r.pic, 0x000000FF, map.get(), 2, 0, &inner);
  EXPECT_EQ(r.values(), grid({11, 12, 11, 14}));
}

TEST(RasterClear, WholePicture) {
  TestPicture p(7, 3, 4);
  gfx_clear(&p.pic, 200);
  EXPECT_EQ(std::count(p.bytes.begin(), p.bytes.end(), 200), 21);
}

TEST(RasterFill, CornersInAnyOrder) {
  TestPicture one(8, 6);
  gfx_fill_rect(&one.pic, 5, 3, 2, 3, 2);
  EXPECT_EQ(std::count(one.bytes.begin(), one.bytes.end(), 5), 1);
  EXPECT_EQ(one.at(3, 2), 5);

  TestPicture a(8, 6), b(8, 6);
  gfx_fill_rect(&a.pic, 9, 1, 1, 6, 3);
  gfx_fill_rect(&b.pic, 9, 6, 3, 1, 1);
  EXPECT_EQ(a.values(), grid({0, 0, 0, 0, 0, 0, 0, 0,  //
                              0, 9, 9, 9, 9, 9, 9, 0,  //
                              0, 9, 9, 9, 9, 9, 9, 0,  //
                              0, 9, 9, 9, 9, 9, 9, 0,  //
                              0, 0, 0, 0, 0, 0, 0, 0,  //
                              0, 0, 0, 0, 0, 0, 0, 0}))
      << dump(a);
  EXPECT_EQ(a.values(), b.values());
}

TEST(RasterFill, ClippedAtEveryEdge) {
  const ClipRect clip{2, 1, 5, 4};
  struct Case {
    int x0, y0, x1, y1;
    int filled;              // pixels written
    int fx0, fy0, fx1, fy1;  // the rectangle written, when any
  };
  const Case cases[] = {
      {5, 2, 7, 3, 2, 5, 2, 5, 3},   // touches the right bound only: one column
      {6, 2, 7, 3, 0, 0, 0, 0, 0},   // one pixel right of it: nothing
      {0, 2, 2, 3, 2, 2, 2, 2, 3},   // left bound only
      {0, 2, 1, 3, 0, 0, 0, 0, 0},   // left of it
      {3, 0, 4, 1, 2, 3, 1, 4, 1},   // top bound only
      {3, 5, 4, 5, 0, 0, 0, 0, 0},   // below
      {7, 5, 0, 0, 16, 2, 1, 5, 4},  // covers the clip rectangle, corners swapped
      {3, 2, 4, 3, 4, 3, 2, 4, 3},   // inside
  };
  for (const Case& c : cases) {
    TestPicture p(8, 6);
    gfx_fill_rect_clipped(&p.pic, 1, &clip, (int16_t)c.x0, (int16_t)c.y0, (int16_t)c.x1, (int16_t)c.y1);
    EXPECT_EQ(std::count(p.bytes.begin(), p.bytes.end(), 1), c.filled) << c.x0 << "," << c.y0 << dump(p);
    for (int y = c.fy0; c.filled && y <= c.fy1; y++)
      for (int x = c.fx0; x <= c.fx1; x++) EXPECT_EQ(p.at(x, y), 1) << x << "," << y << dump(p);
  }
}

TEST(RasterNoise, ShadesOfTheColoursFamily) {
  struct Case {
    uint8_t colour;
    std::set<int> narrow, wide;
  };
  auto range = [](int lo, int hi) {
    std::set<int> s;
    for (int v = lo; v <= hi; v++) s.insert(v);
    return s;
  };
  std::set<int> wrapped = range(240, 255);
  for (int v = 0; v <= 15; v++) wrapped.insert(v);
  const Case cases[] = {{20, range(16, 31), range(16, 47)},
                        {200, range(176, 191), range(176, 207)},
                        {5, range(240, 255), wrapped},
                        {250, range(240, 255), wrapped}};
  for (const Case& c : cases) {
    int narrow_calls = 0, wide_calls = 0;
    for (uint32_t seed = 1; seed <= 60; seed++) {
      sw_srand(seed);
      bool wide = sw_rand() % 7 == 6;  // the one draw that picks the mask for the call
      sw_srand(seed);
      g_random_seed = seed * 7919u;
      TestPicture p(8, 6, 99);
      gfx_noise_rect(&p.pic, c.colour, 6, 4, 1, 1);
      const std::set<int>& allowed = wide ? c.wide : c.narrow;
      std::set<int> seen;
      for (int y = 0; y < 6; y++)
        for (int x = 0; x < 8; x++) {
          bool inside = x >= 1 && x <= 6 && y >= 1 && y <= 4;
          if (!inside) {
            EXPECT_EQ(p.at(x, y), 99);
            continue;
          }
          EXPECT_TRUE(allowed.count(p.at(x, y))) << (int)c.colour << " gave " << (int)p.at(x, y);
          seen.insert(p.at(x, y));
        }
      // 24 pixels from a 16- or 32-value range: well spread, and past the narrow range
      // in a wide call.
      EXPECT_GE(seen.size(), 8u);
      if (wide) {
        wide_calls++;
        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](int v) { return !c.narrow.count(v); }));
      } else {
        narrow_calls++;
      }
    }
    EXPECT_GT(narrow_calls, 0);
    EXPECT_GT(wide_calls, 0);
  }
}

TEST(RasterDissolve, SwapsPairsInsideTheRectangle) {
  // Seed 1 draws 41, 18467, 6334, 26500: with w = 4 and h = 3 the first step swaps
  // (1, 2) with (2, 1) of the rectangle.
  TestPicture p(6, 5);
  for (size_t i = 0; i < p.bytes.size(); i++) p.bytes[i] = (uint8_t)i;
  sw_srand(1);
  gfx_dissolve_rect(&p.pic, 1, 4, 3, 1, 1);  // corners swapped: columns 1..4, rows 1..3
  std::vector<int> want(30);
  for (int i = 0; i < 30; i++) want[(size_t)i] = i;
  std::swap(want[(1 + 2) * 6 + 1 + 1], want[(1 + 1) * 6 + 1 + 2]);
  EXPECT_EQ(p.values(), want) << dump(p);

  // Many steps keep the pixel values of the rectangle and never touch the outside.
  sw_srand(77);
  gfx_dissolve_rect(&p.pic, 500, 1, 1, 4, 3);
  std::vector<int> inside_before, inside_after;
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 6; x++) {
      bool inside = x >= 1 && x <= 4 && y >= 1 && y <= 3;
      if (inside) {
        inside_before.push_back(y * 6 + x);
        inside_after.push_back(p.at(x, y));
      } else {
        EXPECT_EQ(p.at(x, y), y * 6 + x);
      }
    }
  EXPECT_NE(inside_after, inside_before);
  std::sort(inside_after.begin(), inside_after.end());
  EXPECT_EQ(inside_after, inside_before);

  // A count of 0 or less does nothing and draws no numbers.
  TestPicture q(6, 5, 3);
  sw_srand(5);
  gfx_dissolve_rect(&q.pic, 0, 0, 0, 5, 4);
  gfx_dissolve_rect(&q.pic, -3, 0, 0, 5, 4);
  int32_t next = sw_rand();
  sw_srand(5);
  EXPECT_EQ(next, sw_rand());
}

namespace {

// Numbers the pixels of a picture: (x, y) holds 16 * y + x.
void number_rows(TestPicture* p) {
  for (int y = 0; y < p->pic.height; y++)
    for (int x = 0; x < p->pic.width; x++) p->bytes[(size_t)(y * p->pic.width + x)] = (uint8_t)(16 * y + x);
}

}  // namespace

TEST(RasterJitter, RotatesTheInnerRowsByTheDrawnShifts) {
  // Seed 1 draws 41, 18467, 6334, 26500: with amplitude 10 the shifts are
  // -4, 2, -1, -5 for the processed rows 1..4 (inner columns 1..12; row 5 is the last
  // inner row and stays).
  TestPicture p(14, 7);
  number_rows(&p);
  sw_srand(1);
  gfx_jitter_rect(&p.pic, 10, 13, 6, 0, 0);
  const int shifts[] = {0, -4, 2, -1, -5, 0, 0};
  for (int y = 0; y < 7; y++) {
    EXPECT_EQ(p.at(0, y), 16 * y) << y;
    EXPECT_EQ(p.at(13, y), 16 * y + 13) << y;
    for (int i = 0; i < 12; i++) {
      // A left rotation by s moves inner pixel (i + s) mod 12 to i.
      int from = ((i + shifts[y]) % 12 + 12) % 12;
      EXPECT_EQ(p.at(1 + i, y), 16 * y + 1 + from) << "row " << y << " col " << i << dump(p);
    }
  }
}

TEST(RasterJitter, AmplitudeLimits) {
  TestPicture ref(14, 7), p(14, 7);
  number_rows(&ref);
  number_rows(&p);

  // Amplitude 1 draws numbers but every shift is 0; 0 and negative values return at once.
  for (int8_t amp : {(int8_t)1, (int8_t)0, (int8_t)-4}) {
    sw_srand(3);
    gfx_jitter_rect(&p.pic, amp, 0, 0, 13, 6);
    EXPECT_EQ(p.values(), ref.values()) << (int)amp;
  }
  sw_srand(3);
  gfx_jitter_rect(&p.pic, 0, 0, 0, 13, 6);
  int32_t next = sw_rand();
  sw_srand(3);
  EXPECT_EQ(next, sw_rand());

  // Amplitude 50 behaves as 10.
  TestPicture a(14, 7), b(14, 7);
  number_rows(&a);
  number_rows(&b);
  sw_srand(9);
  gfx_jitter_rect(&a.pic, 50, 0, 0, 13, 6);
  sw_srand(9);
  gfx_jitter_rect(&b.pic, 10, 0, 0, 13, 6);
  EXPECT_EQ(a.values(), b.values());
  EXPECT_NE(a.values(), ref.values());
}

TEST(RasterJitter, NarrowRectangles) {
  // One inner column, one inner row, corners too close for any inner column: nothing.
  const int rects[][4] = {{2, 0, 4, 6}, {0, 1, 13, 3}, {5, 0, 5, 6}, {5, 0, 6, 6}};
  for (const auto& r : rects) {
    TestPicture ref(14, 7), p(14, 7);
    number_rows(&ref);
    number_rows(&p);
    sw_srand(1);
    gfx_jitter_rect(&p.pic, 10, (int16_t)r[0], (int16_t)r[1], (int16_t)r[2], (int16_t)r[3]);
    EXPECT_EQ(p.values(), ref.values()) << r[0] << "," << r[1] << "," << r[2] << "," << r[3];
  }
  // Shifts as large as a 3-pixel inner row turn it cyclically and stay inside it.
  for (uint32_t seed = 1; seed <= 20; seed++) {
    TestPicture p(14, 7);
    number_rows(&p);
    sw_srand(seed);
    gfx_jitter_rect(&p.pic, 10, 4, 0, 8, 6);  // inner columns 5..7
    for (int y = 0; y < 7; y++) {
      std::vector<int> row;
      for (int x = 5; x <= 7; x++) row.push_back(p.at(x, y) - 16 * y);
      std::vector<int> a{5, 6, 7}, b{6, 7, 5}, c{7, 5, 6};
      EXPECT_TRUE(row == a || row == b || row == c) << seed << " row " << y << dump(p);
      for (int x : {0, 1, 2, 3, 4, 8, 9, 13}) EXPECT_EQ(p.at(x, y), 16 * y + x);
    }
  }
}

TEST(RasterRecolour, ScalesThroughThePaletteAndMap) {
  // Colours exactly on the map's grid (red and green multiples of 8, blue of 4).
  auto pal = palette_with(
      {{20, 128, 64, 32, 0}, {21, 64, 32, 16, 0}, {22, 128, 0, 0, 0}, {23, 248, 64, 32, 0}, {24, 128, 64, 36, 0}});
  auto map = std::make_unique<ColourMap64K>();
  gfx_build_colour_map(pal.get(), map.get());

  struct Case {
    int16_t r, g, b;
    int from, to;
  };
  const Case cases[] = {
      {256, 256, 256, 20, 20},  // 256 keeps every component
      {128, 128, 128, 20, 21},  // halves
      {256, 0, 0, 20, 22},      // green and blue dropped
      {0, 0, 0, 20, 10},        // black: the lowest entry among the nearest
      {449, 256, 256, 20, 23},  // 449 x 128 >> 8 = 224
      {384, 256, 256, 23, 20},  // 384 x 248 >> 8 = 372, low 8 bits 116: near entry 20
      {512, 256, 256, 22, 10},  // 512 x 128 >> 8 = 256, low 8 bits 0: black
      {-1, 256, 256, 22, 23},   // -128 >> 8 = -1, low 8 bits 255 -> red 248..255
  };
  for (const Case& c : cases) {
    TestPicture p(2, 1, (uint8_t)c.from);
    gfx_recolour_picture(&p.pic, pal.get(), map.get(), c.r, c.g, c.b);
    EXPECT_EQ(p.at(0, 0), c.to) << c.r << " " << c.g << " " << c.b;
    EXPECT_EQ(p.at(1, 0), c.to);
  }
}

TEST(RasterRecolour, FontLeavesTheSharedBlankPictureAndTheBackground) {
  auto pal = palette_with({{20, 128, 64, 32, 0}, {21, 64, 32, 16, 0}});
  auto map = std::make_unique<ColourMap64K>();
  gfx_build_colour_map(pal.get(), map.get());

  TestPicture blank(2, 2, 20), a(2, 2, 20), b(2, 2, 20), low(2, 2, 20);
  auto font = std::make_unique<Font>();
  *font = Font{};
  for (int c = 0; c < 256; c++) font->glyphs[c] = &blank.pic;
  font->glyphs['A'] = &a.pic;
  font->glyphs[255] = &b.pic;
  font->glyphs[9] = &low.pic;  // below 32: never recoloured
  a.pic.pixels[1] = 0;         // the background values stay (black would map to entry 10)
  a.pic.pixels[2] = 16;
  font_recolour(font.get(), pal.get(), map.get(), 128, 128, 128);
  EXPECT_EQ(blank.values(), grid({20, 20, 20, 20}));
  EXPECT_EQ(a.values(), grid({21, 0, 16, 21}));
  EXPECT_EQ(b.values(), grid({21, 21, 21, 21}));
  EXPECT_EQ(low.values(), grid({20, 20, 20, 20}));
}

TEST(RasterBlocks, DoublePixels) {
  const uint8_t src[] = {1, 2, 3, 4, 5, 6};  // 3 x 2
  std::vector<uint8_t> dst(8 * 4, 0);        // stride 8: two bytes of each row untouched
  gfx_double_pixels(src, 3, 2, dst.data(), 8);
  EXPECT_EQ(std::vector<int>(dst.begin(), dst.end()), grid({1, 1, 2, 2, 3, 3, 0, 0,  //
                                                            1, 1, 2, 2, 3, 3, 0, 0,  //
                                                            4, 4, 5, 5, 6, 6, 0, 0,  //
                                                            4, 4, 5, 5, 6, 6, 0, 0}));
  std::vector<uint8_t> none(8, 9);
  gfx_double_pixels(src, 3, 0, none.data(), 8);
  EXPECT_EQ(none, std::vector<uint8_t>(8, 9));
}

TEST(RasterBlocks, CopyCentred) {
  const uint8_t src[] = {1, 2, 3, 4, 5, 6};
  // 3 x 2 into 6 x 5: (5 - 2) / 2 = 1 row down, (6 - 3) / 2 = 1 column in.
  std::vector<uint8_t> dst(6 * 5, 0);
  gfx_copy_centred(src, 3, 2, dst.data(), 6, 5);
  EXPECT_EQ(std::vector<int>(dst.begin(), dst.end()), grid({0, 0, 0, 0, 0, 0,  //
                                                            0, 1, 2, 3, 0, 0,  //
                                                            0, 4, 5, 6, 0, 0,  //
                                                            0, 0, 0, 0, 0, 0,  //
                                                            0, 0, 0, 0, 0, 0}));
  // A block larger than the destination keeps its middle part: 4 x 4 into 2 x 2.
  const uint8_t big[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  std::vector<uint8_t> small(4, 0);
  gfx_copy_centred(big, 4, 4, small.data(), 2, 2);
  EXPECT_EQ(std::vector<int>(small.begin(), small.end()), grid({6, 7, 10, 11}));
  // Wider but shorter: 5 x 1 into 3 x 3 lands on the middle row, cut at both sides.
  std::vector<uint8_t> mid(9, 0);
  gfx_copy_centred(big, 5, 1, mid.data(), 3, 3);
  EXPECT_EQ(std::vector<int>(mid.begin(), mid.end()), grid({0, 0, 0, 2, 3, 4, 0, 0, 0}));
}

TEST(RasterColourMap, NearestEntryWithTies) {
  // Entries 10 and 11 are equal; 12 is a little further from grey; 5 (system) and 247
  // (outside 10..246) match colours exactly but are never chosen; 246 is a candidate.
  auto pal = palette_with({{5, 255, 0, 0, 0},
                           {10, 128, 128, 128, 0},
                           {11, 128, 128, 128, 0},
                           {12, 140, 140, 140, 0},
                           {200, 0, 0, 0, 0},
                           {246, 0, 0, 252, 0},
                           {247, 0, 255, 0, 0}});
  for (int e = 13; e < 246; e++)
    if (e != 200) pal->entries[e] = PaletteEntry{128, 128, 128, 0};  // copies of grey
  auto map = std::make_unique<ColourMap64K>();
  gfx_build_colour_map(pal.get(), map.get());

  std::set<int> used(std::begin(map->entries), std::end(map->entries));
  for (int v : used) EXPECT_TRUE(v == 10 || v == 12 || v == 200 || v == 246) << v;
  EXPECT_EQ(map->entries[colour_map_index(128, 128, 128)], 10);
  EXPECT_EQ(map->entries[colour_map_index(144, 144, 144)], 12);
  EXPECT_EQ(map->entries[colour_map_index(0, 0, 0)], 200);
  EXPECT_EQ(map->entries[colour_map_index(0, 0, 255)], 246);
  EXPECT_EQ(map->entries[colour_map_index(255, 0, 0)], 10);  // grey, not the exact system red
  EXPECT_EQ(map->entries[colour_map_index(0, 255, 0)], 10);  // grey, not entry 247
}
