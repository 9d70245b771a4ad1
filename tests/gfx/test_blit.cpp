// Unclipped copies and the hot-spot blits clipped once per call.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "gfx/blit.h"
#include "gfx/shade.h"
#include "tests/gfx/raster_fixture.h"

namespace {

// The hot-spot blits pixel by pixel: source pixel (sx, sy) lands on
// (x - hot_x + sx, y - hot_y + sy) when that point is inside the clip rectangle.
void reference_draw(TestPicture* dst, const TestPicture& src, const ClipRect& clip, int x, int y,
                    const std::function<void(uint8_t*, uint8_t)>& op) {
  for (int sy = 0; sy < src.pic.height; sy++)
    for (int sx = 0; sx < src.pic.width; sx++) {
      int dx = x - src.pic.hot_x + sx, dy = y - src.pic.hot_y + sy;
      if (dx < clip.left || dx > clip.right || dy < clip.top || dy > clip.bottom) continue;
      op(&dst->bytes[(size_t)(dy * dst->pic.width + dx)], src.at(sx, sy));
    }
}

void fill_background(TestPicture* p) {
  for (size_t i = 0; i < p->bytes.size(); i++) p->bytes[i] = (uint8_t)(100 + i);
}

}  // namespace

TEST(BlitCopies, BlitGrabAndCopyRect) {
  TestPicture src(3, {1, 2, 3,  //
                      4, 5, 6});
  TestPicture dst(5, 4);
  gfx_blit(&dst.pic, &src.pic, 2, 1);
  EXPECT_EQ(dst.values(), grid({0, 0, 0, 0, 0,  //
                                0, 0, 1, 2, 3,  //
                                0, 0, 4, 5, 6,  //
                                0, 0, 0, 0, 0}))
      << dump(dst);

  TestPicture grabbed(2, 2);
  gfx_grab_rect(&grabbed.pic, &dst.pic, 3, 1);
  EXPECT_EQ(grabbed.values(), grid({2, 3, 5, 6}));

  TestPicture other(5, 4, 9);
  gfx_copy_rect(&other.pic, &dst.pic, 1, 1, 3, 2);
  EXPECT_EQ(other.values(), grid({9, 9, 9, 9, 9,  //
                                  9, 0, 1, 2, 9,  //
                                  9, 0, 4, 5, 9,  //
                                  9, 9, 9, 9, 9}))
      << dump(other);
}

TEST(BlitCopies, KeyedSkipsZero) {
  TestPicture src(4, {0, 1, 0, 2,  //
                      3, 0, 4, 0,  //
                      5, 6, 0, 7});
  TestPicture dst(4, 3, 9);
  // The 2 x 2 rectangle at (1, 1) of the source goes to (0, 0).
  gfx_blit_keyed(&dst.pic, &src.pic, 0, 0, 1, 1, 2, 2);
  EXPECT_EQ(dst.values(), grid({9, 4, 9, 9,  //
                                6, 9, 9, 9,  //
                                9, 9, 9, 9}))
      << dump(dst);
}

TEST(BlitCopies, ShadowDarkensUnderZero) {
  TestPicture src(4, {0, 0, 0, 0,  //
                      0, 0, 8, 0});
  TestPicture dst(4, {47, 3, 16, 100,  //
                      250, 0, 1, 48});
  gfx_blit_shadowed(&dst.pic, &src.pic, 0, 0, 4, 2, 16);
  // 47: position 31 -> 15 + 7 + 6 + 16 = 44; below 16 counts as position 0 -> 22;
  // 100: (84 AND 31) = 20 -> 37; 250: (234 AND 31) = 10 -> 29; 48: position 0 in its
  // family by the rule (32 AND 31) = 0 -> 22.
  EXPECT_EQ(dst.values(), grid({44, 22, 22, 37,  //
                                29, 22, 8, 22}))
      << dump(dst);

  // Only the rectangle changes, and the new value is taken in 8 bits.
  TestPicture src2(3, {0, 0, 0, 0, 0, 0});
  TestPicture dst2(3, {47, 47, 47, 47, 47, 47});
  gfx_blit_shadowed(&dst2.pic, &src2.pic, 1, 1, 1, 1, 250);  // 15 + 7 + 6 + 250 = 278 -> 22
  EXPECT_EQ(dst2.values(), grid({47, 47, 47, 47, 22, 47}));
}

TEST(BlitHotSpot, HandMadeEdges) {
  TestPicture src(3, {1, 2, 3,  //
                      4, 5, 6});
  const ClipRect clip{2, 1, 5, 4};
  struct Case {
    int x, y;
    std::vector<int> want;
  };
  const std::vector<int> empty(48, 0);
  const Case cases[] = {
      {1, 2, grid({0, 0, 0, 0, 0, 0, 0, 0,  // left column cut
                   0, 0, 0, 0, 0, 0, 0, 0,  //
                   0, 0, 2, 3, 0, 0, 0, 0,  //
                   0, 0, 5, 6, 0, 0, 0, 0,  //
                   0, 0, 0, 0, 0, 0, 0, 0,  //
                   0, 0, 0, 0, 0, 0, 0, 0})},
      {4, 4, grid({0, 0, 0, 0, 0, 0, 0, 0,  // right column and bottom row cut
                   0, 0, 0, 0, 0, 0, 0, 0,  //
                   0, 0, 0, 0, 0, 0, 0, 0,  //
                   0, 0, 0, 0, 0, 0, 0, 0,  //
                   0, 0, 0, 0, 1, 2, 0, 0,  //
                   0, 0, 0, 0, 0, 0, 0, 0})},
      {3, 0, grid({0, 0, 0, 0, 0, 0, 0, 0,  // top row cut
                   0, 0, 0, 4, 5, 6, 0, 0,  //
                   0, 0, 0, 0, 0, 0, 0, 0,  //
                   0, 0, 0, 0, 0, 0, 0, 0,  //
                   0, 0, 0, 0, 0, 0, 0, 0,  //
                   0, 0, 0, 0, 0, 0, 0, 0})},
      {5, 1, grid({0, 0, 0, 0, 0, 0, 0, 0,  // first column on the right bound: one column
                   0, 0, 0, 0, 0, 1, 0, 0,  //
                   0, 0, 0, 0, 0, 4, 0, 0,  //
                   0, 0, 0, 0, 0, 0, 0, 0,  //
                   0, 0, 0, 0, 0, 0, 0, 0,  //
                   0, 0, 0, 0, 0, 0, 0, 0})},
      {-1, 2, empty},  // ends exactly one pixel left of the clip rectangle
      {6, 2, empty},   // right of it
      {3, -1, empty},  // ends one row above it
      {3, 5, empty},   // below it
      {-30000, -30000, empty},
      {30000, 30000, empty},
  };
  for (const Case& c : cases) {
    TestPicture dst(8, 6);
    gfx_draw_picture(&dst.pic, &src.pic, &clip, (int16_t)c.x, (int16_t)c.y);
    EXPECT_EQ(dst.values(), c.want) << c.x << "," << c.y << dump(dst);
  }

  // A 10 x 10 sprite with hot spot (5, 5) drawn at (5, 5) has its top-left at (0, 0).
  TestPicture big(10, 10, 7, 5, 5);
  TestPicture dst(12, 12);
  const ClipRect all{0, 0, 11, 11};
  gfx_draw_picture(&dst.pic, &big.pic, &all, 5, 5);
  EXPECT_EQ(dst.at(0, 0), 7);
  EXPECT_EQ(dst.at(9, 9), 7);
  EXPECT_EQ(dst.at(10, 0), 0);
  EXPECT_EQ(dst.at(0, 10), 0);
}

TEST(BlitHotSpot, TransparencyRules) {
  TestPicture src(6, {0, 15, 16, 17, 200, 255});
  TestPicture dst(6, 1, 9);
  const ClipRect clip{0, 0, 5, 0};
  gfx_draw_picture_keyed(&dst.pic, &src.pic, &clip, 0, 0);
  EXPECT_EQ(dst.values(), grid({9, 9, 9, 17, 200, 255}));

  TestPicture mono(6, 1, 9);
  gfx_draw_glyph_mono(&mono.pic, &src.pic, &clip, 0, 0, 77);
  EXPECT_EQ(mono.values(), grid({77, 77, 9, 77, 77, 77}));

  // Alpha: destination d under level a becomes entry a * 256 + d of the shade tables.
  ShadeTable saved = g_shade_table;
  g_shade_table.entries[0 * 256 + 40] = 1;
  g_shade_table.entries[15 * 256 + 41] = 2;
  g_shade_table.entries[3 * 256 + 42] = 3;
  g_shade_table.entries[20 * 256 + 43] = 4;  // a value above 15 reaches past table 0's rows
  TestPicture lv(4, {0, 15, 3, 20});
  TestPicture ad(4, {40, 41, 42, 43});
  const ClipRect four{0, 0, 3, 0};
  gfx_draw_picture_alpha(&ad.pic, &lv.pic, &four, 0, 0);
  g_shade_table = saved;
  EXPECT_EQ(ad.values(), grid({1, 2, 3, 4}));
}

// Every hot-spot blit against the pixel-by-pixel rule, at every position around the clip
// rectangle and with a hot spot inside the picture.
TEST(BlitHotSpot, ClippedAtEveryPosition) {
  TestPicture src(3, {0, 16, 17,   //
                      200, 5, 15,  //
                      16, 255, 1,  //
                      17, 16, 3});
  src.pic.hot_x = 1;
  src.pic.hot_y = 2;
  auto saved = std::make_unique<ShadeTable>(g_shade_table);
  for (int i = 0; i < 65536; i++) g_shade_table.entries[i] = (uint8_t)(i * 7 + 3);
  const ClipRect clips[] = {{2, 1, 7, 5}, {0, 0, 9, 7}, {4, 3, 4, 3}};
  struct Blit {
    const char* name;
    std::function<void(Picture*, const Picture*, const ClipRect*, int16_t, int16_t)> draw;
    std::function<void(uint8_t*, uint8_t)> pixel;
  };
  const Blit blits[] = {
      {"opaque", gfx_draw_picture, [](uint8_t* d, uint8_t s) { *d = s; }},
      {"keyed", gfx_draw_picture_keyed,
       [](uint8_t* d, uint8_t s) {
         if (s > 16) *d = s;
       }},
      {"mono",
       [](Picture* d, const Picture* s, const ClipRect* c, int16_t x, int16_t y) {
         gfx_draw_glyph_mono(d, s, c, x, y, 250);
       },
       [](uint8_t* d, uint8_t s) {
         if (s != 16) *d = 250;
       }},
      {"alpha", gfx_draw_picture_alpha, [](uint8_t* d, uint8_t s) { *d = g_shade_table.entries[s * 256 + *d]; }},
  };
  for (const Blit& b : blits)
    for (const ClipRect& clip : clips)
      for (int y = -6; y <= 12; y++)
        for (int x = -6; x <= 12; x++) {
          TestPicture got(10, 8), want(10, 8);
          fill_background(&got);
          fill_background(&want);
          b.draw(&got.pic, &src.pic, &clip, (int16_t)x, (int16_t)y);
          reference_draw(&want, src, clip, x, y, b.pixel);
          ASSERT_EQ(got.values(), want.values()) << b.name << " at " << x << "," << y << " clip " << clip.left << ","
                                                 << clip.top << "," << clip.right << "," << clip.bottom << dump(got);
        }
  g_shade_table = *saved;
}
