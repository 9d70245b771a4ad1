// Stroke glyphs, fixed and scaled stroke text, and the game's stroke font file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gfx/file_error.h"
#include "gfx/stroke.h"
#include "gfx/textfile.h"
#include "raster_fixture.h"

namespace {

using Pixels = std::vector<std::pair<int, int>>;

Pixels lit(const TestPicture& p) {
  Pixels out;
  for (int y = 0; y < p.pic.height; y++)
    for (int x = 0; x < p.pic.width; x++)
      if (p.at(x, y)) out.push_back({x, y});
  return out;
}

uint8_t draw(int column, int row) { return stroke_byte(column, row, false); }
uint8_t move(int column, int row) { return stroke_byte(column, row, true); }

// A font of exactly STROKE_FONT_CODES entries on the heap, so that the sanitizer build
// catches a look-up past the table.
struct FixedFont {
  std::vector<uint8_t> storage;
  std::vector<StrokeGlyph> table = std::vector<StrokeGlyph>(STROKE_FONT_CODES, nullptr);
  FixedFont(std::initializer_list<std::pair<char, std::vector<uint8_t>>> glyphs) {
    std::vector<size_t> offsets;
    for (auto& g : glyphs) {
      offsets.push_back(storage.size());
      storage.insert(storage.end(), g.second.begin(), g.second.end());
      storage.push_back(0);
    }
    size_t i = 0;
    for (auto& g : glyphs) table[(unsigned char)g.first] = storage.data() + offsets[i++];
  }
  const StrokeGlyph* font() const { return table.data(); }
};

const ClipRect kWhole{0, 0, 59, 59};

TEST(Stroke, GridPointsLieAroundThePen) {
  struct Case {
    int column, row, x, y;  // the point's offset from the pen
  } cases[] = {{0, 5, 0, 0}, {3, 5, 6, 0}, {1, 0, 2, 10}, {7, 0, 14, 10}, {0, 15, 0, -20}, {7, 15, 14, -20}};
  for (const Case& c : cases) {
    TestPicture p(60, 60);
    const uint8_t glyph[] = {move(c.column, c.row), draw(c.column, c.row), 0};
    const int16_t x = 20, y = 30;
    stroke_draw_char(&p.pic, glyph, &x, &y, &kWhole, 1);
    EXPECT_EQ(lit(p), Pixels({{20 + c.x, 30 + c.y}})) << c.column << "," << c.row;
  }
  // Column 0, row 0 (the byte 0) can only be a pen move.
  TestPicture p(60, 60);
  const uint8_t glyph[] = {move(0, 0), draw(0, 1), 0};
  const int16_t x = 20, y = 30;
  stroke_draw_char(&p.pic, glyph, &x, &y, &kWhole, 1);
  EXPECT_EQ(lit(p), Pixels({{20, 38}, {20, 39}, {20, 40}}));
}

TEST(Stroke, DrawBytesJoinPointsAndMoveBytesLiftThePen) {
  // A first draw byte draws from the pen: a line from (16, 20) back to the pen (10, 20).
  TestPicture a(60, 60);
  const uint8_t from_pen[] = {draw(3, 5), 0};
  int16_t x = 10, y = 20;
  stroke_draw_char(&a.pic, from_pen, &x, &y, &kWhole, 1);
  EXPECT_EQ(lit(a), Pixels({{10, 20}, {11, 20}, {12, 20}, {13, 20}, {14, 20}, {15, 20}, {16, 20}}));
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);

  // Move to the top of column 0, draw down to the pen row, move right, draw a dot.
  TestPicture b(60, 60);
  const uint8_t glyph[] = {move(0, 15), draw(0, 5), move(6, 5), draw(6, 5), 0};
  x = 5;
  y = 30;
  stroke_draw_char(&b.pic, glyph, &x, &y, &kWhole, 1);
  Pixels expected;
  for (int yy = 10; yy <= 30; yy++) expected.push_back({5, yy});
  expected.push_back({17, 30});
  EXPECT_EQ(lit(b), expected);

  // The strokes are clipped; an empty or missing glyph draws nothing.
  TestPicture c(60, 60);
  const ClipRect clip{0, 0, 59, 20};
  stroke_draw_char(&c.pic, glyph, &x, &y, &clip, 1);
  for (auto [px, py] : lit(c)) EXPECT_LE(py, 20);
  EXPECT_EQ(lit(c).size(), 11u);
  const uint8_t empty[] = {0};
  stroke_draw_char(&c.pic, empty, &x, &y, &kWhole, 2);
  stroke_draw_char(&c.pic, nullptr, &x, &y, &kWhole, 2);
  EXPECT_EQ(lit(c).size(), 11u);
}

TEST(Stroke, TextAdvancesAndStepsLines) {
  FixedFont f({{'A', {move(0, 5), draw(0, 5)}}});  // a dot at the pen
  TestPicture p(60, 60);
  int16_t x = 5, y = 10;
  stroke_draw_text(&p.pic, &x, &y, "AA\nA", f.font(), &kWhole, 1);
  EXPECT_EQ(lit(p), Pixels({{5, 10}, {23, 10}, {5, 34}}));
  EXPECT_EQ(x, 23);  // the end of the second line
  EXPECT_EQ(y, 34);  // 24 below the first
}

TEST(Stroke, CodesPastTheTableAreBlanks) {
  // The font has 128 entries; codes 128..255 are never looked up (the sanitizer build
  // would report it) and draw nothing, but they take their place in the line.
  FixedFont f({{'A', {move(0, 5), draw(0, 5)}}});
  TestPicture p(100, 30);
  const ClipRect clip{0, 0, 99, 29};
  int16_t x = 5, y = 10;
  stroke_draw_text(&p.pic, &x, &y,
                   "A\x80\xff"
                   "A",
                   f.font(), &clip, 1);
  EXPECT_EQ(lit(p), Pixels({{5, 10}, {59, 10}}));
  EXPECT_EQ(x, 5 + 4 * 18);
  TestPicture q(100, 30);
  x = 5;
  stroke_draw_text_scaled(&q.pic, 20.0f, &x, &y,
                          "A\x80\xff"
                          "A",
                          f.font(), &clip, 1);
  EXPECT_EQ(lit(q), Pixels({{5, 10}, {59, 10}}));
  EXPECT_EQ(x, 5 + 4 * 18);
}

TEST(Stroke, ScaledTextAtTheNormalSizeIsTheFixedText) {
  FixedFont f({{'H', {move(0, 5), draw(0, 15), move(6, 5), draw(6, 15), move(0, 10), draw(6, 10)}},
               {'Z', {move(0, 15), draw(6, 15), draw(0, 5), draw(6, 5)}}});
  TestPicture fixed(80, 60), scaled(80, 60);
  const ClipRect clip{0, 0, 79, 59};
  int16_t x0 = 3, y0 = 25, x1 = 3, y1 = 25;
  stroke_draw_text(&fixed.pic, &x0, &y0, "HZ\nZH", f.font(), &clip, 1);
  stroke_draw_text_scaled(&scaled.pic, STROKE_NORMAL, &x1, &y1, "HZ\nZH", f.font(), &clip, 1);
  EXPECT_EQ(scaled.values(), fixed.values()) << dump(scaled);
  EXPECT_EQ(x1, x0);
  EXPECT_EQ(y1, y0);
}

TEST(Stroke, ScaledTextScalesStrokesAndPen) {
  FixedFont f({{'I', {move(0, 5), draw(0, 15)}}});
  TestPicture p(40, 60);
  const ClipRect clip{0, 0, 39, 59};
  int16_t x = 2, y = 45;
  stroke_draw_text_scaled(&p.pic, 2 * STROKE_NORMAL, &x, &y, "I", f.font(), &clip, 1);
  Pixels expected;
  for (int yy = 5; yy <= 45; yy++) expected.push_back({2, yy});  // 20 grid pixels, doubled
  EXPECT_EQ(lit(p), expected);
  EXPECT_EQ(x, 2 + 36);
  EXPECT_EQ(y, 45);

  // Size 11: the pen moves by 9.9 per character and 13.2 per line, and is written back
  // truncated toward zero.
  struct Case {
    int x, y;
    const char* text;
    int end_x, end_y;
  } cases[] = {{0, 0, "I", 9, 0}, {-20, 0, "I", -10, 0}, {0, -20, "\n", 0, -6}, {0, 0, "II\n", 0, 13}};
  for (const Case& c : cases) {
    TestPicture q(40, 60);
    int16_t px = (int16_t)c.x, py = (int16_t)c.y;
    stroke_draw_text_scaled(&q.pic, 11.0f, &px, &py, c.text, f.font(), &clip, 1);
    EXPECT_EQ(px, c.end_x) << c.x << "," << c.y << " " << c.text;
    EXPECT_EQ(py, c.end_y) << c.x << "," << c.y << " " << c.text;
  }
}

// ---- The game's stroke font ------------------------------------------------------------

struct LoadedFont {
  void* block = std::aligned_alloc(alignof(uint8_t*), SEQTAB_BLOCK_BYTES);
  const StrokeGlyph* font = nullptr;
  LoadedFont() {
    const std::string path = std::string(SW_FIXTURES) + "/../../data/fonts/stroke.txt";
    if (seqtab_load(path.c_str(), block, SEQTAB_BLOCK_BYTES, nullptr)) font = seqtab_glyphs(block);
  }
  ~LoadedFont() { std::free(block); }
  LoadedFont(const LoadedFont&) = delete;
  LoadedFont& operator=(const LoadedFont&) = delete;
};

TEST(StrokeFont, CoversLettersDigitsAndPunctuation) {
  LoadedFont f;
  ASSERT_NE(f.font, nullptr) << gfx_file_error();
  const std::string drawn =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~abcdefghijklmnopqrstuvwxyz";
  for (int code = 0; code < STROKE_FONT_CODES; code++) {
    const uint8_t* g = f.font[code];
    ASSERT_NE(g, nullptr) << code;
    const bool has_strokes = g[0] != 0;
    EXPECT_EQ(has_strokes, drawn.find((char)code) != std::string::npos) << "code " << code;
    if (!has_strokes) continue;
    // Starts with a pen move; stays in the box of 7 columns and rows 3..15 (baseline 5).
    EXPECT_TRUE(g[0] & STROKE_MOVE) << "code " << code;
    for (const uint8_t* p = g; *p; p++) {
      EXPECT_LE((*p >> 1) & 7, 6) << "code " << code;
      EXPECT_GE(*p >> 4, 3) << "code " << code;
    }
  }
  for (char c = 'a'; c <= 'z'; c++) EXPECT_STREQ((const char*)f.font[(int)c], (const char*)f.font[c - 32]);
}

TEST(StrokeFont, DrawsInsideTheClipAtAnySize) {
  LoadedFont f;
  ASSERT_NE(f.font, nullptr) << gfx_file_error();
  std::string all;
  for (int c = 32; c < 256; c++) all += (char)c;
  all += "\n\x01\x7f";
  const ClipRect clip{10, 10, 149, 89};
  for (float size : {2.0f, 11.0f, 20.0f, 33.0f}) {
    TestPicture p(160, 100);
    int16_t x = (int16_t)(size > 20 ? -200 : 12), y = 30;
    stroke_draw_text_scaled(&p.pic, size, &x, &y, all.c_str(), f.font, &clip, 7);
    const Pixels px = lit(p);
    EXPECT_FALSE(px.empty());
    for (auto [xx, yy] : px) EXPECT_TRUE(xx >= 10 && xx <= 149 && yy >= 10 && yy <= 89) << size;
  }
  // 'A' at the fixed size: apex at the top of column 3, feet at the baseline.
  TestPicture a(40, 40);
  int16_t x = 5, y = 30;
  const ClipRect whole{0, 0, 39, 39};
  stroke_draw_text(&a.pic, &x, &y, "A", f.font, &whole, 9);
  EXPECT_EQ(a.at(11, 10), 9);
  EXPECT_EQ(a.at(5, 30), 9);
  EXPECT_EQ(a.at(17, 30), 9);
  EXPECT_EQ(a.at(11, 30), 0);
}

}  // namespace
