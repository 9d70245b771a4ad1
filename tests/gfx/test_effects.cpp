// Glows, starbursts, translucent lines, shaded triangles, dots, the lens and screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "file_fixture.h"
#include "gfx/effects.h"
#include "gfx/pcx.h"
#include "gfx/random.h"
#include "gfx/shade.h"
#include "raster_fixture.h"

namespace {

// Shade table entry (t, j, d) = t * 16 + j: a pixel written through it tells which table
// and level were used. Saves and restores the effects' globals.
class Effects : public ::testing::Test {
 protected:
  std::unique_ptr<ShadeTable> saved_table = std::make_unique<ShadeTable>(g_shade_table);
  std::vector<uint8_t> saved_images{g_glow_images, g_glow_images + sizeof g_glow_images};
  std::vector<int32_t> saved_jitter{g_jitter, g_jitter + GFX_JITTER_ENTRIES};
  bool saved_filled = g_jitter_filled;
  ClipRect saved_clip = g_clip_rect;

  void SetUp() override {
    for (uint32_t i = 0; i < 65536; i++) g_shade_table.entries[i] = (uint8_t)((i >> 12) * 16 + ((i >> 8) & 15));
    memset(g_glow_images, 0, sizeof g_glow_images);
    set_jitter(0);
  }
  void TearDown() override {
    g_shade_table = *saved_table;
    std::copy(saved_images.begin(), saved_images.end(), g_glow_images);
    std::copy(saved_jitter.begin(), saved_jitter.end(), g_jitter);
    g_jitter_filled = saved_filled;
    g_clip_rect = saved_clip;
  }
  static void set_jitter(int32_t value) {
    for (int i = 0; i < GFX_JITTER_ENTRIES; i++) g_jitter[i] = value;
    g_jitter_filled = true;
  }
  static uint8_t* image(int n) { return g_glow_images + n * SHADE_IMAGE_BYTES; }
  static int changed(const TestPicture& p) {
    return (int)std::count_if(p.bytes.begin(), p.bytes.end(), [](uint8_t v) { return v != 0; });
  }
};

uint8_t texel_pattern(int row, int column) { return (uint8_t)(1 + (row * 3 + column) % 15); }

// ---- Jitter ----------------------------------------------------------------------------

TEST_F(Effects, JitterHoldsSubTexelOffsetsFromTheGenerator) {
  sw_srand(5);
  gfx_init_jitter();
  EXPECT_TRUE(g_jitter_filled);
  sw_srand(5);
  for (int i = 0; i < GFX_JITTER_ENTRIES; i++) {
    EXPECT_EQ(g_jitter[i], sw_rand() % 512);
  }
}

// ---- Glows -----------------------------------------------------------------------------

TEST_F(Effects, SmallGlowIsOnePixelMovedIntoTheClip) {
  struct Case {
    int x, y, size, kind;
    ClipRect clip;
    int px, py;
  } cases[] = {
      {10, 10, 3, 2, {0, 0, 31, 31}, 9, 9},   {10, 10, 5, 0x1A, {0, 0, 31, 31}, 9, 9},
      {10, 10, -7, 5, {0, 0, 31, 31}, 9, 9},  {0, 40, 4, 7, {5, 5, 20, 20}, 5, 20},
      {40, -3, 1, 15, {5, 5, 20, 20}, 20, 5},
  };
  for (const Case& c : cases) {
    TestPicture p(32, 32);
    gfx_glow(&p.pic, 1, (uint8_t)c.kind, 0, (int16_t)c.x, (int16_t)c.y, (int16_t)c.size, 0, &c.clip);
    EXPECT_EQ(changed(p), 1);
    EXPECT_EQ(p.at(c.px, c.py), k_glow_pixel_colours[c.kind & 15]) << c.x << "," << c.y << dump(p);
  }
}

TEST_F(Effects, GlowWithoutLevelsDrawsNothing) {
  std::fill(image(0), image(0) + SHADE_IMAGE_BYTES, 3);
  const ClipRect clip{0, 0, 79, 79};
  for (int cap : {0, -5}) {
    for (int size : {3, 40}) {
      TestPicture p(80, 80);
      gfx_glow(&p.pic, (int16_t)cap, 1, 0, 40, 40, (int16_t)size, 0, &clip);
      EXPECT_EQ(changed(p), 0) << cap << " " << size;
    }
  }
}

TEST_F(Effects, GlowSamplesTheImageAcrossItsSquare) {
  for (int r = 0; r < SHADE_IMAGE_SIDE; r++)
    for (int c = 0; c < SHADE_IMAGE_SIDE; c++) {
      image(0)[r * SHADE_IMAGE_SIDE + c] = texel_pattern(r, c);
      image(1)[r * SHADE_IMAGE_SIDE + c] = (uint8_t)(16 - texel_pattern(r, c));
    }
  // The glow's rows run from y0 to y1 - 1 and its columns to x1 - 1 (x1 held at the
  // clip's right): the clip reaches two pixels past the square so that all of it shows.
  const ClipRect clip{0, 0, 129, 129};
  struct Case {
    int x, y, size, kind, cap, left, top, texel_step;
  } cases[] = {
      {64, 64, 128, 3, 15, 0, 0, 1},    // one texel a pixel
      {40, 40, 64, 3, 15, 8, 8, 2},     // every second texel
      {64, 64, 128, 0x9, 15, 0, 0, 1},  // table 9 samples image 1
      {64, 64, 128, 3, 6, 0, 0, 1},     // texels above the cap stay out
      {64, 64, 128, 3, 2, 0, 0, 1},     // a cap below 4 counts as 4
  };
  for (const Case& c : cases) {
    TestPicture p(130, 130);
    gfx_glow(&p.pic, (int16_t)c.cap, (uint8_t)c.kind, 0, (int16_t)c.x, (int16_t)c.y, (int16_t)c.size, 0, &clip);
    const int t = c.kind & 15, cap = std::max(c.cap, 4), side = c.size;
    const uint8_t* img = image(t >> 3);
    int mismatches = 0;
    for (int y = 0; y < 130; y++)
      for (int x = 0; x < 130; x++) {
        int expected = 0;
        if (x >= c.left && x < c.left + side && y >= c.top && y < c.top + side) {
          int a = img[(y - c.top) * c.texel_step * SHADE_IMAGE_SIDE + (x - c.left) * c.texel_step];
          if (a <= cap) expected = t * 16 + a;
        }
        if (p.at(x, y) != expected && mismatches++ < 5)
          ADD_FAILURE() << "size " << c.size << " kind " << c.kind << " cap " << c.cap << " at " << x << "," << y
                        << ": " << (int)p.at(x, y) << " != " << expected;
      }
  }
}

TEST_F(Effects, GlowCutAtTheLeftAndTopStartsInsideTheImage) {
  for (int r = 0; r < SHADE_IMAGE_SIDE; r++)
    for (int c = 0; c < SHADE_IMAGE_SIDE; c++) image(0)[r * SHADE_IMAGE_SIDE + c] = texel_pattern(r, c);
  const ClipRect clip{0, 0, 129, 129};
  TestPicture p(130, 130);
  gfx_glow(&p.pic, 15, 1, 0, 64 - 10, 64 - 7, 128, 0, &clip);  // square from (-10, -7)
  for (int y : {0, 50, 120})
    for (int x : {0, 1, 60, 117}) EXPECT_EQ(p.at(x, y), 16 + texel_pattern(y + 7, x + 10)) << x << "," << y;
  EXPECT_EQ(p.at(118, 0), 0);
  EXPECT_EQ(p.at(0, 121), 0);
}

TEST_F(Effects, GlowPastTheBottomIsDroppedAndPastTheRightIsCut) {
  std::fill(image(0), image(0) + SHADE_IMAGE_BYTES, 2);
  const ClipRect clip{0, 0, 39, 30};
  TestPicture below(50, 50);
  gfx_glow(&below.pic, 15, 0, 0, 10, 25, 20, 0, &clip);  // rows 15..34
  EXPECT_EQ(changed(below), 0);
  TestPicture right(50, 50);
  gfx_glow(&right.pic, 15, 0, 0, 35, 10, 20, 0, &clip);  // columns 25..44
  for (int y = 0; y < 50; y++)
    for (int x = 0; x < 50; x++) {
      const bool inside = x >= 25 && x < 39 && y >= 0 && y < 20;
      EXPECT_EQ(right.at(x, y), inside ? 2 : 0) << x << "," << y;
    }
}

TEST_F(Effects, GlowAtTheImagesLastColumnReadsNoFurther) {
  // Jitter 511 carries the last pixel of each row one texel past column 127. On the
  // last row of image 1 that would read past the images (the sanitizer build checks);
  // the column is held at 127 instead.
  uint8_t* img = image(1);
  std::fill(img, img + SHADE_IMAGE_BYTES, 5);
  for (int r = 0; r < SHADE_IMAGE_SIDE; r++) img[r * SHADE_IMAGE_SIDE + 127] = 7;
  set_jitter(511);
  const ClipRect clip{0, 0, 129, 129};
  TestPicture p(130, 130);
  gfx_glow(&p.pic, 15, 9, 0, 64, 64, 128, 0, &clip);
  for (int y = 0; y < 128; y++) {
    EXPECT_EQ(p.at(0, y), 9 * 16 + 5);
    EXPECT_EQ(p.at(125, y), 9 * 16 + 5);
    EXPECT_EQ(p.at(126, y), 9 * 16 + 7);
    EXPECT_EQ(p.at(127, y), 9 * 16 + 7);
  }
}

TEST_F(Effects, StarburstFollowsLargeLightGlows) {
  // Empty images: only the rays change pixels.
  TestPicture back(640, 480);
  g_clip_rect = {0, 0, 639, 479};
  struct Case {
    int kind, size, rays;
    bool drawn;
  } cases[] = {{2, 20, 1, true}, {7, 9, 0xFF, true}, {2, 8, 1, false}, {9, 20, 1, false}, {2, 20, 0, false}};
  for (const Case& c : cases) {
    std::fill(back.bytes.begin(), back.bytes.end(), 0);
    gfx_glow(&back.pic, 15, (uint8_t)c.kind, 0, 200, 200, (int16_t)c.size, (uint8_t)c.rays, &g_clip_rect);
    EXPECT_EQ(changed(back) > 0, c.drawn) << c.kind << " " << c.size << " " << c.rays;
    for (uint8_t v : back.bytes)
      if (v) {
        EXPECT_EQ(v / 16, c.kind);
        EXPECT_GE(v % 16, 2);
        EXPECT_LE(v % 16, 14);
      }
  }
  // Rays are clipped to g_clip_rect.
  std::fill(back.bytes.begin(), back.bytes.end(), 0);
  g_clip_rect = {100, 100, 300, 300};
  gfx_starburst(&back.pic, 1, 200, 200, 200);
  EXPECT_GT(changed(back), 0);
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++)
      if (back.at(x, y)) {
        ASSERT_TRUE(x >= 100 && x <= 300 && y >= 100 && y <= 300) << x << "," << y;
      }
}

// ---- Translucent lines -------------------------------------------------------------------

TEST_F(Effects, ShadedLineFadesAlongItsPixels) {
  TestPicture p(12, 3);
  gfx_line_shaded_span(&p.pic, 0, 1, 10, 1, 4);
  // 11 pixels: the level grows by 3072 / 11 = 279 from 512 before each pixel.
  std::vector<int> row;
  for (int x = 0; x < 12; x++) row.push_back(p.at(x, 1));
  EXPECT_EQ(row, grid({67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 0}));

  TestPicture q(30, 30);
  const ClipRect clip{5, 5, 20, 20};
  gfx_line_shaded(&q.pic, 0, 0, 29, 25, 4, &clip);
  EXPECT_GT(changed(q), 0);
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 30; x++)
      if (q.at(x, y)) {
        EXPECT_TRUE(x >= 5 && x <= 20 && y >= 5 && y <= 20) << x << "," << y;
      }
}

TEST_F(Effects, TranslucentWriteReadsTheEntryOfTableLevelAndDestination) {
  for (uint32_t i = 0; i < 65536; i++) g_shade_table.entries[i] = (uint8_t)((i * 2654435761u) >> 24);
  TestPicture p(3, 3, 200);
  gfx_line_shaded_span(&p.pic, 1, 1, 1, 1, 5);  // one pixel: level (512 + 3072) >> 8 = 14
  EXPECT_EQ(p.at(1, 1), g_shade_table.entries[5 * 4096 + 14 * 256 + 200]);
  EXPECT_EQ(p.at(0, 0), 200);
}

// ---- Shaded triangles ------------------------------------------------------------------

TEST_F(Effects, TriangleHalvesByHand) {
  struct Case {
    int w, h;
    int corners[6];
    int levels[3];
    int jitter;
    std::vector<int> expected;  // levels (table 0), -1 where nothing is drawn
  } cases[] = {
      // Only an upper half: the base row (y = 4) is not drawn; the left edge keeps the
      // level of the bottom corner, the right edge runs to the middle corner's.
      {5, 5, {0, 0, 4, 4, 0, 4}, {4, 12, 4}, 0, grid({4,  -1, -1, -1, -1, 4, 5,  -1, -1, -1, 5,  6, 7,
                                                      -1, -1, 5,  6,  7,  8, -1, -1, -1, -1, -1, -1})},
      // The dither: the jitter's low byte (255) is added to each row's left level.
      {5, 5, {0, 0, 4, 4, 0, 4}, {4, 12, 4}, 0x1FF, grid({4,  -1, -1, -1, -1, 5, 6,  -1, -1, -1, 5,  6, 7,
                                                          -1, -1, 6,  7,  8,  9, -1, -1, -1, -1, -1, -1})},
      // Upper half of 2 rows from (2, 0), lower half of 3 rows up from (2, 4) to row 2.
      {3, 5, {2, 0, 0, 2, 2, 4}, {2, 10, 6}, 0, grid({-1, -1, 2, -1, 5, 4, 7, 6, -1, -1, 6, -1, -1, -1, 6})},
  };
  for (const Case& c : cases) {
    set_jitter(c.jitter);
    TestPicture p(c.w, c.h, 0xEE);
    for (uint32_t i = 0; i < 4096; i++) g_shade_table.entries[i] = (uint8_t)(i >> 8);
    gfx_tri_shaded(&p.pic, (int16_t)c.corners[0], (int16_t)c.corners[1], (int16_t)c.corners[2], (int16_t)c.corners[3],
                   (int16_t)c.corners[4], (int16_t)c.corners[5], (int16_t)c.levels[0], (int16_t)c.levels[1],
                   (int16_t)c.levels[2], 0);
    std::vector<int> got;
    for (uint8_t v : p.bytes) got.push_back(v == 0xEE ? -1 : v);
    EXPECT_EQ(got, c.expected) << dump(p);
  }
}

TEST_F(Effects, TriangleLevelsKeepTheirArgumentPositions) {
  sw_srand(7);
  gfx_init_jitter();
  // The same corners in two orders: after the sort the levels go to the top, middle and
  // bottom corners by position, so both draw the same pixels.
  TestPicture a(32, 64), b(32, 64);
  sw_srand(99);
  gfx_tri_shaded(&a.pic, 0, 50, 10, 0, 20, 30, 2, 9, 14, 6);
  sw_srand(99);
  gfx_tri_shaded(&b.pic, 10, 0, 20, 30, 0, 50, 2, 9, 14, 6);
  EXPECT_EQ(a.values(), b.values());
  EXPECT_GT(changed(a), 300);
  // The apex rows carry level0 (the top corner) and level2 (the bottom corner) whatever
  // argument held those corners; the dither (below 1) does not change them.
  EXPECT_EQ(a.at(10, 0), 6 * 16 + 2);
  EXPECT_EQ(a.at(0, 50), 6 * 16 + 14);
}

TEST_F(Effects, TriangleOffThePictureDrawsNothing) {
  const int corners[][6] = {{0, 0, 32, 10, 5, 20},
                            {0, 0, 10, 24, 5, 20},
                            {-1, 0, 10, 10, 5, 20},
                            {0, -1, 10, 10, 5, 20},
                            {0, 0, 31, 23, 5, 20}};
  for (int i = 0; i < 5; i++) {
    const int* c = corners[i];
    TestPicture p(32, 24);
    gfx_tri_shaded(&p.pic, (int16_t)c[0], (int16_t)c[1], (int16_t)c[2], (int16_t)c[3], (int16_t)c[4], (int16_t)c[5], 15,
                   15, 15, 1);
    EXPECT_EQ(changed(p) > 0, i == 4) << i;  // only the last lies wholly on the picture
  }
}

TEST_F(Effects, TrianglesStayInsideTheirCorners) {
  sw_srand(3);
  gfx_init_jitter();
  for (int n = 0; n < 400; n++) {
    TestPicture p(40, 30);
    int c[6];
    for (int i = 0; i < 6; i++) c[i] = sw_rand() % (i % 2 ? 30 : 40);
    gfx_tri_shaded(&p.pic, (int16_t)c[0], (int16_t)c[1], (int16_t)c[2], (int16_t)c[3], (int16_t)c[4], (int16_t)c[5],
                   (int16_t)(sw_rand() % 16), (int16_t)(sw_rand() % 16), (int16_t)(sw_rand() % 16),
                   (uint8_t)(1 + sw_rand() % 15));
    const int x_lo = std::min({c[0], c[2], c[4]}), x_hi = std::max({c[0], c[2], c[4]});
    const int y_lo = std::min({c[1], c[3], c[5]}), y_hi = std::max({c[1], c[3], c[5]});
    for (int y = 0; y < 30; y++)
      for (int x = 0; x < 40; x++)
        if (p.at(x, y)) {
          ASSERT_TRUE(x >= x_lo && x <= x_hi && y >= y_lo && y <= y_hi)
              << n << ": " << c[0] << "," << c[1] << " " << c[2] << "," << c[3] << " " << c[4] << "," << c[5]
              << " wrote " << x << "," << y;
        }
  }
}

TEST_F(Effects, TestTriangleGoesToTheBackBuffer) {
  TestPicture back(320, 200);
  Picture* saved = g_back_buffer;
  g_back_buffer = &back.pic;
  gfx_tri_test();
  g_back_buffer = saved;
  EXPECT_GT(changed(back), 1000);
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 320; x++)
      if (back.at(x, y)) {
        ASSERT_TRUE(x >= 75 && x <= 130 && y >= 100 && y <= 180) << x << "," << y;
        ASSERT_EQ(back.at(x, y) / 16, 8);
      }
}

// ---- Dot and lens --------------------------------------------------------------------------

TEST_F(Effects, DotShapes) {
  const ClipRect clip{0, 0, 9, 9};
  struct Case {
    int x, y, size;
    std::vector<int> expected;  // the 7 x 7 corner of the picture
  } cases[] = {
      {3, 3, 1, grid({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {3, 3, 2, grid({0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {4, 4, 3, grid({0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0,
                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {4, 4, 4, grid({1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {6, 6, 5, grid({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1,
                      1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {6, 6, 9, grid({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1,
                      1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      // The corner (x - size, y - size) is raised to the clip's left and top.
      {0, 1, 3, grid({0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {0, 0, 0, grid({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    TestPicture p(10, 10);
    gfx_dot(&p.pic, 1, 0, (int16_t)c.x, (int16_t)c.y, (int16_t)c.size, &clip);
    std::vector<int> corner;
    for (int y = 0; y < 7; y++)
      for (int x = 0; x < 7; x++) corner.push_back(p.at(x, y));
    EXPECT_EQ(corner, c.expected) << c.x << "," << c.y << " size " << c.size << dump(p);
    int total = changed(p), in_corner = (int)std::count(corner.begin(), corner.end(), 1);
    EXPECT_EQ(total, in_corner);
  }
}

TEST_F(Effects, DotAtTheRightAndBottomIsCutThere) {
  // The clip is the whole picture: a dot whose shape reaches past it must not write past
  // the picture (the sanitizer build checks) and keeps the pixels that are inside.
  const ClipRect clip{0, 0, 9, 9};
  TestPicture p(10, 10);
  gfx_dot(&p.pic, 1, 0, 30, 30, 5, &clip);  // corner lowered to (9, 9)
  EXPECT_EQ(changed(p), 0);                 // the diamond's only pixel at (9, 9) is its empty corner
  gfx_dot(&p.pic, 2, 0, 30, 30, 4, &clip);
  EXPECT_EQ(changed(p), 1);
  EXPECT_EQ(p.at(9, 9), 2);
  TestPicture q(10, 10);
  const ClipRect inner{2, 2, 6, 6};
  gfx_dot(&q.pic, 3, 0, 7, 7, 5, &inner);  // cell (2..6): the full diamond fits
  EXPECT_EQ(changed(q), 13);
  gfx_dot(&q.pic, 4, 0, 12, 5, 5, &inner);  // corner (6, 2): only its left column shows
  EXPECT_EQ(q.at(6, 4), 4);
  for (int y = 0; y < 10; y++)
    for (int x = 7; x < 10; x++) EXPECT_EQ(q.at(x, y), 0);
}

TEST_F(Effects, LensMagnifiesInPlace) {
  TestPicture p(64, 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) p.bytes[(size_t)(y * 64 + x)] = (uint8_t)(x * 4 + y);
  const std::vector<uint8_t> before = p.bytes;
  auto original = [&](int x, int y) { return before[(size_t)(y * 64 + x)]; };
  const ClipRect clip{0, 0, 63, 63};

  gfx_zoom_lens(&p.pic, 0, 0, 0, 32, 32, 20, &clip);
  gfx_zoom_lens(&p.pic, -3, 0, 0, 32, 32, 20, &clip);
  EXPECT_EQ(p.bytes, before);

  // strength 64: h = (0.5 + 64 / 128) x 10 = 10 and the source step 0.5: the square of
  // half-width 5 shown twice as large; every pixel read from the picture as it was.
  gfx_zoom_lens(&p.pic, 64, 0, 0, 32, 32, 20, &clip);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      const int i = x - 32, j = y - 32;
      int expected = original(x, y);
      if (i != 0 && j != 0 && std::abs(i) <= 10 && std::abs(j) <= 10)
        expected = original(32 + (int)(0.5f * (float)i), 32 + (int)(0.5f * (float)j));
      ASSERT_EQ(p.at(x, y), expected) << x << "," << y;
    }

  // Near the clip's edge the square shrinks to stay inside it.
  p.bytes = before;
  const ClipRect small{20, 20, 40, 40};
  gfx_zoom_lens(&p.pic, 500, 0, 0, 23, 30, 40, &small);  // r = 3
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++)
      if (p.at(x, y) != original(x, y)) {
        ASSERT_TRUE(std::abs(x - 23) <= 3 && std::abs(y - 30) <= 3) << x << "," << y;
      }
  EXPECT_NE(p.bytes, before);
}

// ---- Screenshots ----------------------------------------------------------------------

TEST_F(Effects, ScreenshotsAreNumberedAndNeverOverwritten) {
  const std::string dir = test_path("shots");
  std::filesystem::create_directories(dir);
  const std::string prefix = dir + "/";
  // A template of its own, loaded by gfx_pcx_template.
  uint8_t rgb[PCX_PALETTE_BYTES] = {};
  uint8_t one = 0;
  PcxImage* templ = pcx_create(nullptr, PCX_FLAG_ENCODED, &one, 1, 1, rgb);
  ASSERT_NE(templ, nullptr);
  const std::string templ_path = test_path("shot_template.pcx");
  ASSERT_TRUE(pcx_write(templ_path.c_str(), templ));
  pcx_free(templ);
  PcxImage* saved_template = g_pcx_template;
  const char* saved_name = g_pcx_template_name;
  const char* saved_dir = g_screenshot_dir;
  Palette* saved_palette = g_palette;
  const int32_t saved_count = g_screenshot_count;
  g_pcx_template = nullptr;
  g_pcx_template_name = templ_path.c_str();
  g_screenshot_dir = prefix.c_str();
  g_screenshot_count = 0;
  Palette palette{};
  for (int i = 0; i < 256; i++) palette.entries[i] = {(uint8_t)i, (uint8_t)(255 - i), (uint8_t)(i / 2), 0};
  g_palette = &palette;

  TestPicture pic(7, 5);
  for (size_t i = 0; i < pic.bytes.size(); i++) pic.bytes[i] = (uint8_t)(i * 9);
  write_file(prefix + "shot0002.pcx", {1, 2, 3});  // left by an earlier run
  EXPECT_TRUE(gfx_screenshot(&pic.pic));
  EXPECT_TRUE(gfx_screenshot(&pic.pic));
  EXPECT_TRUE(gfx_screenshot(&pic.pic));
  EXPECT_EQ(g_screenshot_count, 4);
  EXPECT_TRUE(file_exists(prefix + "shot0000.pcx"));
  EXPECT_TRUE(file_exists(prefix + "shot0001.pcx"));
  EXPECT_EQ(read_file(prefix + "shot0002.pcx"), Bytes({1, 2, 3}));
  PcxImage* shot = pcx_load((prefix + "shot0003.pcx").c_str());
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->width, 7);
  EXPECT_EQ(shot->height, 5);
  EXPECT_EQ(std::vector<uint8_t>(shot->data, shot->data + 35), pic.bytes);
  EXPECT_EQ(shot->palette[3 * 10 + 0], 10);
  EXPECT_EQ(shot->palette[3 * 10 + 1], 245);
  EXPECT_EQ(shot->palette[3 * 10 + 2], 5);
  pcx_free(shot);

  // Without a template nothing is written and the number stays.
  pcx_free(g_pcx_template);
  g_pcx_template = nullptr;
  g_pcx_template_name = "no such template.pcx";
  EXPECT_FALSE(gfx_screenshot(&pic.pic));
  EXPECT_EQ(g_screenshot_count, 4);

  g_pcx_template = saved_template;
  g_pcx_template_name = saved_name;
  g_screenshot_dir = saved_dir;
  g_palette = saved_palette;
  g_screenshot_count = saved_count;
}

}  // namespace
