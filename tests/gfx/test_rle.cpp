// Run-length sprites: the entries the encoder writes, drawing, clipped drawing and fills.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/blit.h"
#include "tests/gfx/raster_fixture.h"

namespace {

struct Entry {
  int length;
  int offset;  // runs only: pixel index in the source
  bool operator==(const Entry&) const = default;
};

// Reads the block back by its documented layout: one list of entries per row.
std::vector<std::vector<Entry>> decode(const std::vector<uint8_t>& block, int rows, const Picture* source) {
  const Picture* encoded;
  memcpy(&encoded, block.data(), sizeof encoded);
  EXPECT_EQ(encoded, source);
  size_t at = RLE_HEADER_BYTES;
  std::vector<std::vector<Entry>> out;
  for (int r = 0; r < rows; r++) {
    int16_t count;
    memcpy(&count, &block[at], 2);
    at += 2;
    std::vector<Entry> row;
    for (int k = 0; k < count; k++) {
      int16_t length;
      memcpy(&length, &block[at], 2);
      int32_t offset = -1;
      if (k & 1) memcpy(&offset, &block[at + 2], 4);
      at += (k & 1) ? RLE_RUN_BYTES : RLE_SKIP_BYTES;
      row.push_back(Entry{length, offset});
    }
    out.push_back(row);
  }
  EXPECT_EQ(at, block.size());
  return out;
}

std::vector<uint8_t> encode(const Picture* source, uint8_t key) {
  std::vector<uint8_t> scratch(4096);
  size_t size = rle_encode(source, scratch.data(), scratch.size(), key);
  EXPECT_GT(size, 0u);
  scratch.resize(size);
  return scratch;
}

// The sprite of the drawing tests: runs at both ends, a row without key pixels, a row of
// key pixels only and single-pixel runs.
struct Sprite {
  TestPicture pic{6, {0, 0, 5, 5, 0, 0,  //
                      7, 7, 7, 7, 7, 7,  //
                      0, 0, 0, 0, 0, 0,  //
                      3, 0, 4, 4, 0, 9,  //
                      0, 1, 2, 3, 4, 0}};
  std::vector<uint8_t> rle;
  Sprite() {
    pic.pic.hot_x = 2;
    pic.pic.hot_y = 1;
    rle = encode(&pic.pic, 0);
  }
};

void fill_background(TestPicture* p) {
  for (size_t i = 0; i < p->bytes.size(); i++) p->bytes[i] = (uint8_t)(100 + i % 50);
}

// Key 0 transparent, hot spot at (x, y), only inside the clip rectangle.
void reference_draw(TestPicture* dst, const TestPicture& src, const ClipRect& clip, int x, int y) {
  for (int sy = 0; sy < src.pic.height; sy++)
    for (int sx = 0; sx < src.pic.width; sx++) {
      int dx = x - src.pic.hot_x + sx, dy = y - src.pic.hot_y + sy;
      if (dx < clip.left || dx > clip.right || dy < clip.top || dy > clip.bottom) continue;
      if (src.at(sx, sy) != 0) dst->bytes[(size_t)(dy * dst->pic.width + dx)] = src.at(sx, sy);
    }
}

}  // namespace

TEST(RleEncode, EntriesOfEachRowKind) {
  TestPicture p(5, {0, 0, 5, 5, 0,  //
                    7, 7, 7, 7, 7,  //
                    0, 0, 0, 0, 0,  //
                    1, 0, 2, 0, 3});
  std::vector<uint8_t> block = encode(&p.pic, 0);
  auto rows = decode(block, 4, &p.pic);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (std::vector<Entry>{{2, -1}, {2, 2}, {1, -1}}));  // count 3: ends with a skip
  EXPECT_EQ(rows[1], (std::vector<Entry>{{0, -1}, {5, 5}}));           // count 2: skip 0, run 5
  EXPECT_EQ(rows[2], (std::vector<Entry>{{5, -1}}));                   // only key pixels: count 1
  EXPECT_EQ(rows[3], (std::vector<Entry>{{0, -1}, {1, 15}, {1, -1}, {1, 17}, {1, -1}, {1, 19}}));
  EXPECT_EQ(block.size(), RLE_HEADER_BYTES + 4 * 2 + 7 * RLE_SKIP_BYTES + 5 * RLE_RUN_BYTES);

  // Another key colour: 7 is transparent, 0 is not.
  auto keyed7 = decode(encode(&p.pic, 7), 4, &p.pic);
  EXPECT_EQ(keyed7[0], (std::vector<Entry>{{0, -1}, {5, 0}}));
  EXPECT_EQ(keyed7[1], (std::vector<Entry>{{5, -1}}));
}

TEST(RleEncode, RefusesABufferTooSmall) {
  Sprite s;
  for (size_t capacity = 0; capacity < s.rle.size(); capacity++) {
    std::vector<uint8_t> out(s.rle.size() + 16, 0xAA);
    EXPECT_EQ(rle_encode(&s.pic.pic, out.data(), capacity, 0), 0u) << capacity;
    for (size_t i = capacity; i < out.size(); i++) ASSERT_EQ(out[i], 0xAA) << capacity << " wrote " << i;
  }
  std::vector<uint8_t> exact(s.rle.size());
  EXPECT_EQ(rle_encode(&s.pic.pic, exact.data(), exact.size(), 0), s.rle.size());
  EXPECT_EQ(exact, s.rle);
}

TEST(RleEncode, RunCountersStopAtTheLength) {
  const uint8_t row[] = {0, 0, 3, 3, 3, 0, 9};
  EXPECT_EQ(rle_run_equal(row, 0, 0, 7), 2);
  EXPECT_EQ(rle_run_equal(row, 2, 0, 7), 0);
  EXPECT_EQ(rle_run_other(row, 2, 0, 7), 3);
  EXPECT_EQ(rle_run_other(row, 2, 0, 4), 2);  // counts no further than index 3
  EXPECT_EQ(rle_run_other(row, 6, 0, 7), 1);
  EXPECT_EQ(rle_run_equal(row, 7, 0, 7), 0);
}

TEST(RleDraw, DrawAndFillMatchTheKeyedPicture) {
  Sprite s;
  TestPicture got(12, 10), want(12, 10);
  fill_background(&got);
  fill_background(&want);
  rle_draw(&got.pic, &s.pic.pic, 5, 4, s.rle.data());
  const ClipRect all{0, 0, 11, 9};
  reference_draw(&want, s.pic, all, 5, 4);
  EXPECT_EQ(got.values(), want.values()) << dump(got);

  TestPicture fill(8, 5);
  rle_fill(&fill.pic, &s.pic.pic, 1, 3, 1, s.rle.data());  // top-left at (1, 0)
  EXPECT_EQ(fill.values(), grid({0, 0, 0, 1, 1, 0, 0, 0,   //
                                 0, 1, 1, 1, 1, 1, 1, 0,   //
                                 0, 0, 0, 0, 0, 0, 0, 0,   //
                                 0, 1, 0, 1, 1, 0, 1, 0,   //
                                 0, 0, 1, 1, 1, 1, 0, 0}))
      << dump(fill);

  // A copy of the block at an odd address draws the same.
  std::vector<uint8_t> moved(s.rle.size() + 1);
  memcpy(moved.data() + 1, s.rle.data(), s.rle.size());
  TestPicture again(12, 10);
  fill_background(&again);
  rle_draw(&again.pic, &s.pic.pic, 5, 4, moved.data() + 1);
  EXPECT_EQ(again.values(), want.values());
}

TEST(RleDraw, OtherPictureDrawsNothing) {
  Sprite s;
  TestPicture twin(6, 5, 1);  // same size, not the encoded picture
  twin.pic.hot_x = 2;
  twin.pic.hot_y = 1;
  TestPicture dst(12, 10, 8);
  const ClipRect all{0, 0, 11, 9};
  rle_draw(&dst.pic, &twin.pic, 5, 4, s.rle.data());
  rle_fill(&dst.pic, &twin.pic, 3, 5, 4, s.rle.data());
  rle_draw_clipped(&dst.pic, &twin.pic, 5, 4, s.rle.data(), &all);
  EXPECT_EQ(dst.values(), std::vector<int>(120, 8));
}

TEST(RleDraw, ClippedContainingClipEqualsUnclipped) {
  Sprite s;
  TestPicture a(12, 10), b(12, 10);
  fill_background(&a);
  fill_background(&b);
  rle_draw(&a.pic, &s.pic.pic, 4, 3, s.rle.data());
  const ClipRect tight{2, 2, 7, 6};  // exactly the sprite's rectangle, last row included
  rle_draw_clipped(&b.pic, &s.pic.pic, 4, 3, s.rle.data(), &tight);
  EXPECT_EQ(a.values(), b.values()) << dump(b);
}

TEST(RleDraw, ClippedHandMadeEdges) {
  Sprite s;
  const ClipRect clip{2, 1, 5, 3};
  struct Case {
    int x, y;
    std::vector<int> want;
  };
  const std::vector<int> empty(40, 0);
  const Case cases[] = {
      // Top-left at (-1, 0): three columns and the top row cut.
      {1, 1, grid({0, 0, 0, 0, 0, 0, 0, 0,  //
                   0, 0, 7, 7, 7, 0, 0, 0,  //
                   0, 0, 0, 0, 0, 0, 0, 0,  //
                   0, 0, 4, 0, 9, 0, 0, 0,  //
                   0, 0, 0, 0, 0, 0, 0, 0})},
      // Top-left at (1, 0): the run of 7s crosses both bounds at once.
      {3, 1, grid({0, 0, 0, 0, 0, 0, 0, 0,  //
                   0, 0, 7, 7, 7, 7, 0, 0,  //
                   0, 0, 0, 0, 0, 0, 0, 0,  //
                   0, 0, 0, 4, 4, 0, 0, 0,  //
                   0, 0, 0, 0, 0, 0, 0, 0})},
      // Top-left at (3, 1): columns right of 5 and rows below 3 cut; row 1's run of 7s
      // crosses the right bound.
      {5, 2, grid({0, 0, 0, 0, 0, 0, 0, 0,  //
                   0, 0, 0, 0, 0, 5, 0, 0,  //
                   0, 0, 0, 7, 7, 7, 0, 0,  //
                   0, 0, 0, 0, 0, 0, 0, 0,  //
                   0, 0, 0, 0, 0, 0, 0, 0})},
      // Top-left at (0, -2): the top three rows and the two left columns cut.
      {2, -1, grid({0, 0, 0, 0, 0, 0, 0, 0,  //
                    0, 0, 4, 4, 0, 9, 0, 0,  //
                    0, 0, 2, 3, 4, 0, 0, 0,  //
                    0, 0, 0, 0, 0, 0, 0, 0,  //
                    0, 0, 0, 0, 0, 0, 0, 0})},
      {-2, 2, empty},  // ends one column left of the clip rectangle
      {8, 2, empty},   // first column one right of it
      {4, -3, empty},  // ends one row above it
      {4, 5, empty},   // starts one row below it
  };
  for (const Case& c : cases) {
    TestPicture dst(8, 5);
    rle_draw_clipped(&dst.pic, &s.pic.pic, (int16_t)c.x, (int16_t)c.y, s.rle.data(), &clip);
    EXPECT_EQ(dst.values(), c.want) << c.x << "," << c.y << dump(dst);
  }
}

// Clipped drawing and filling against the pixel-by-pixel rule at every position around
// several clip rectangles, one of them narrower than the sprite's runs.
TEST(RleDraw, ClippedAtEveryPosition) {
  Sprite s;
  TestPicture mask(6, 5, 0, 2, 1);  // the sprite's opaque pixels in the fill colour
  for (int i = 0; i < 30; i++) mask.bytes[(size_t)i] = s.pic.bytes[(size_t)i] ? 6 : 0;
  const ClipRect clips[] = {{3, 2, 5, 6}, {0, 0, 11, 9}, {1, 1, 9, 7}, {6, 4, 6, 4}};
  for (const ClipRect& clip : clips)
    for (int y = -6; y <= 14; y++)
      for (int x = -8; x <= 16; x++) {
        TestPicture got(12, 10), want(12, 10), filled(12, 10), want_filled(12, 10);
        for (TestPicture* p : {&got, &want, &filled, &want_filled}) fill_background(p);
        rle_draw_clipped(&got.pic, &s.pic.pic, (int16_t)x, (int16_t)y, s.rle.data(), &clip);
        reference_draw(&want, s.pic, clip, x, y);
        ASSERT_EQ(got.values(), want.values()) << "at " << x << "," << y << " clip " << clip.left << "," << clip.top
                                               << "," << clip.right << "," << clip.bottom << dump(got);
        rle_fill_clipped(&filled.pic, &s.pic.pic, 6, (int16_t)x, (int16_t)y, s.rle.data(), &clip);
        reference_draw(&want_filled, mask, clip, x, y);
        ASSERT_EQ(filled.values(), want_filled.values()) << "filled at " << x << "," << y << dump(filled);
      }
}
