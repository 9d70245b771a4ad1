// Bitmap-font text: the break and line-step rules of each operation, measuring against
// the wrapped height, centring, attributed and token-wrapped text, drawn with small
// hand-made fonts whose glyphs are solid blocks of their own character code.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gfx/font.h"
#include "gfx/text.h"
#include "tests/gfx/raster_fixture.h"

namespace {

// A font of solid glyphs: each glyph is filled with its character code (so a drawn
// character shows where it landed), 5 rows high with the baseline on its last row,
// 3 wide with an advance of 4. The space glyph is filled with 0 (transparent when keyed,
// visible when copied opaque) and shared by every code without a glyph of its own.
struct HandFont {
  std::vector<std::unique_ptr<TestPicture>> pictures;
  Font font{};

  explicit HandFont(int line_height, int width = 3, int height = 5, int advance = 4) {
    font.line_height = (int16_t)line_height;
    Picture* space = add(' ', width, height, height - 1, 0, advance);
    for (int c = 0; c < FONT_CODES; c++) {
      font.glyphs[c] = space;
      font.advance[c] = (int16_t)advance;
    }
    for (int c = 'A'; c <= 'Z'; c++) add(c, width, height, height - 1, c, advance);
    for (int c = 'a'; c <= 'z'; c++) add(c, width, height, height - 1, c, advance);
  }
  // Gives code a glyph of its own.
  Picture* add(int code, int w, int h, int hot_y, int fill, int advance) {
    pictures.push_back(std::make_unique<TestPicture>(w, h, (uint8_t)fill, 0, hot_y));
    font.glyphs[code] = &pictures.back()->pic;
    font.advance[code] = (int16_t)advance;
    return font.glyphs[code];
  }
};

struct Pos {
  int x, y;
  bool operator==(const Pos&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Pos& p) { return o << "(" << p.x << ", " << p.y << ")"; }

// Top-left pixel holding value (row by row), or (-1, -1).
Pos find(const TestPicture& p, int value) {
  for (int y = 0; y < p.pic.height; y++)
    for (int x = 0; x < p.pic.width; x++)
      if (p.at(x, y) == value) return {x, y};
  return {-1, -1};
}

int count(const TestPicture& p, int value) {
  int n = 0;
  for (uint8_t v : p.bytes) n += v == value;
  return n;
}

ClipRect whole(const TestPicture& p) { return {0, 0, (int16_t)(p.pic.width - 1), (int16_t)(p.pic.height - 1)}; }

// ---- text_draw ---------------------------------------------------------------------------

TEST(TextDraw, LineFeedCarriageReturnSpaceAndMonoInk) {
  HandFont f(9);
  // A mono 'A': value 16 is background, everything else (0 too) is ink.
  TestPicture a(3, {16, 0, 16,  //
                    7, 16, 200});
  a.pic.hot_y = 1;
  f.font.glyphs['A'] = &a.pic;
  TestPicture canvas(40, 30, 1);
  ClipRect clip = whole(canvas);
  int16_t x = 5, y = 10;
  text_draw(&canvas.pic, &x, &y, "A\nB", &f.font, 99, &clip);
  // A at (5, 10) in colour 99 where its value is not 16; B one line_height lower at x = 5.
  EXPECT_EQ(canvas.at(5, 9), 1);
  EXPECT_EQ(canvas.at(6, 9), 99);
  EXPECT_EQ(canvas.at(5, 10), 99);
  EXPECT_EQ(canvas.at(6, 10), 1);
  EXPECT_EQ(canvas.at(7, 10), 99);
  EXPECT_EQ(find(canvas, 99), (Pos{6, 9}));
  EXPECT_EQ(count(canvas, 99), 15 + 3);  // B's 15 pixels are all ink
  EXPECT_EQ(canvas.at(5, 15), 99);       // B's top-left: baseline 19, hot_y 4
  EXPECT_EQ(canvas.at(5, 14), 1);
  EXPECT_EQ(x, 5 + 4);
  EXPECT_EQ(y, 19);

  // A carriage return neither draws nor moves; a space moves without drawing (the space
  // glyph is 0, which a mono glyph would paint).
  TestPicture c2(40, 30, 1);
  x = 0, y = 10;
  text_draw(&c2.pic, &x, &y, "\r \rB", &f.font, 99, &clip);
  EXPECT_EQ(count(c2, 99), 15);
  EXPECT_EQ(find(c2, 99), (Pos{4, 6}));
  EXPECT_EQ(x, 8);
}

TEST(TextDraw, EmptyClipRectangleDrawsNothingAndKeepsThePen) {
  HandFont f(9);
  const Font* fonts[TEXT_ATTRIBUTE_FONTS] = {&f.font};
  const uint8_t attrs[] = {0, 0, 0, 0};
  using Draw = void (*)(Picture*, int16_t*, int16_t*, const ClipRect*, const Font*, const Font**, const uint8_t*);
  const Draw draws[] = {
      [](Picture* d, int16_t* x, int16_t* y, const ClipRect* c, const Font* fo, const Font**, const uint8_t*) {
        text_draw(d, x, y, "AB\nC", fo, 50, c);
      },
      [](Picture* d, int16_t* x, int16_t* y, const ClipRect* c, const Font* fo, const Font**, const uint8_t*) {
        text_draw_wrapped(d, x, y, "AB\nC", fo, c);
      },
      [](Picture* d, int16_t* x, int16_t* y, const ClipRect* c, const Font* fo, const Font**, const uint8_t*) {
        text_draw_wrapped_opaque(d, x, y, "AB\nC", fo, c, 30);
      },
      [](Picture* d, int16_t* x, int16_t* y, const ClipRect* c, const Font*, const Font** fs, const uint8_t* a) {
        text_draw_attributed(d, x, y, "AB\nC", a, fs, c);
      },
  };
  const ClipRect empties[] = {{10, 0, 10, 29}, {0, 12, 39, 12}, {20, 0, 10, 29}};
  for (size_t i = 0; i < std::size(draws); i++) {
    for (const ClipRect& clip : empties) {
      TestPicture canvas(40, 30, 1);
      int16_t x = 10, y = 12;
      draws[i](&canvas.pic, &x, &y, &clip, &f.font, fonts, attrs);
      EXPECT_EQ(count(canvas, 1), 40 * 30) << "operation " << i;
      EXPECT_EQ(x, 10) << "operation " << i;
      EXPECT_EQ(y, 12) << "operation " << i;
    }
  }
}

// ---- word wrap -----------------------------------------------------------------------------

TEST(TextWrap, BreakBeforeAWordThatReachesTheRightBound) {
  HandFont f(9);
  // Advances are 4: "AB " is 12 wide, "CD " 12, "CD" 8. The pen starts at x = 0, y = 10.
  struct Case {
    const char* text;
    int right;
    Pos c;  // where 'C' lands (top-left)
  } cases[] = {
      {"AB CD", 21, {12, 6}},    // 12 + 8 = 20 < 21: stays
      {"AB CD", 20, {0, 19}},    // 12 + 8 = 20 >= 20: next line, 9 + 4 lower
      {"AB CD E", 25, {12, 6}},  // the closing space counts: 12 + 12 = 24 < 25
      {"AB CD E", 24, {0, 19}},  // 24 >= 24
      {"AB CD E", 22, {0, 19}},  // would stay if the closing space were left out
      {"AB\nCD", 60, {0, 19}},   // a line feed breaks the same way
  };
  for (const Case& c : cases) {
    TestPicture canvas(60, 40, 1);
    ClipRect clip{0, 0, (int16_t)c.right, 39};
    int16_t x = 0, y = 10;
    text_draw_wrapped(&canvas.pic, &x, &y, c.text, &f.font, &clip);
    EXPECT_EQ(find(canvas, 'C'), c.c) << c.text << " right " << c.right;
    EXPECT_EQ(find(canvas, 'A'), (Pos{0, 6})) << c.text;
    EXPECT_EQ(find(canvas, 0), (Pos{-1, -1})) << "keyed: the space glyph stays transparent";
  }
}

TEST(TextWrap, FirstWordOfALineNeverMovesAndIsCutAtTheBound) {
  HandFont f(9);
  TestPicture canvas(60, 40, 1);
  ClipRect clip{4, 0, 14, 39};
  int16_t x = 4, y = 10;
  text_draw_wrapped(&canvas.pic, &x, &y, "ABCDEFG HI", &f.font, &clip);
  // The long word stays on the first line, cut after column 14 (C's last); "HI" goes below.
  EXPECT_EQ(canvas.at(14, 6), 'C');
  for (int col = 0; col < 60; col++)
    if (col < 4 || col > 14) {
      EXPECT_EQ(canvas.at(col, 6), 1) << col;
    }
  EXPECT_EQ(find(canvas, 'H'), (Pos{4, 19}));
  EXPECT_EQ(x, 4 + 8);
  EXPECT_EQ(y, 10 + 13);
  // A word longer than 256 characters is cut into pieces that wrap like words.
  std::string long_word(300, 'Z');
  TestPicture wide(2000, 40, 1);
  ClipRect wclip = whole(wide);
  wclip.right = 1100;
  x = 0, y = 10;
  text_draw_wrapped(&wide.pic, &x, &y, long_word.c_str(), &f.font, &wclip);
  EXPECT_EQ(y, 23);      // the second piece (44 characters) starts a line
  EXPECT_EQ(x, 44 * 4);  // 256 x 4 = 1024 < 1100, but 1024 + 176 >= 1100
}

TEST(TextWrap, OpaqueWrapsAtStartPlusWidthWithoutTheLeading) {
  HandFont f(9);
  TestPicture canvas(60, 40, 1);
  ClipRect clip = whole(canvas);
  int16_t x = 5, y = 10;
  // From x0 = 5 with width 20: "AB " ends at 17, "CD" would end at 25 >= 25.
  text_draw_wrapped_opaque(&canvas.pic, &x, &y, "AB CD", &f.font, &clip, 20);
  EXPECT_EQ(find(canvas, 'C'), (Pos{5, 15}));  // one line_height lower
  EXPECT_EQ(find(canvas, 0), (Pos{13, 6}));    // the space is copied, background and all
  TestPicture c2(60, 40, 1);
  x = 5, y = 10;
  text_draw_wrapped_opaque(&c2.pic, &x, &y, "AB CD", &f.font, &clip, 21);
  EXPECT_EQ(find(c2, 'C'), (Pos{17, 6}));
  EXPECT_EQ(x, 25);
}

TEST(TextWrap, HeightMatchesWhatTheWrappedDrawingDoes) {
  HandFont f(7);
  f.font.advance['i'] = 2;
  f.font.advance['W'] = 6;
  const int step = 7 + 4;
  EXPECT_EQ(text_height_wrapped("", &f.font, 50), step);
  EXPECT_EQ(text_height_wrapped("\n", &f.font, 50), 2 * step);
  const char* texts[] = {"Wii Wii Wii Wii iW", "a bb ccc dddd eeeee ffffff",
                         "WWWWWWWWWWWW ii\nWi WiW iWi\n\nlast words here", "single"};
  for (const char* t : texts) {
    for (int width = 4; width <= 60; width += 3) {
      TestPicture canvas(200, 200, 1);
      ClipRect clip{0, 0, (int16_t)width, 199};
      int16_t x = 0, y = 10;
      text_draw_wrapped(&canvas.pic, &x, &y, t, &f.font, &clip);
      EXPECT_EQ(text_height_wrapped(t, &f.font, (int16_t)width), (y - 10) + step) << t << " width " << width;
    }
  }
}

// ---- measuring and centring ------------------------------------------------------------------

TEST(TextMeasure, WidestLineAndTallestGlyphOfTheFirstLinePlusLineHeights) {
  HandFont f(9);
  f.add('a', 3, 5, 4, 'a', 3);
  f.add('b', 3, 7, 6, 'b', 5);
  f.add('c', 3, 11, 8, 'c', 6);
  f.add('d', 3, 11, 8, 'd', 6);
  int16_t w = -1, h = -1;
  text_measure("ab\ncd", &f.font, &w, &h);
  EXPECT_EQ(w, 12);     // "cd" is wider than "ab" (8)
  EXPECT_EQ(h, 7 + 9);  // 'b' is the tallest of line 1; line 2's taller glyphs do not count
  text_measure("cd\nab", &f.font, &w, &h);
  EXPECT_EQ(w, 12);
  EXPECT_EQ(h, 11 + 9);
  text_measure("a\rb", &f.font, &w, &h);  // a carriage return advances like any character
  EXPECT_EQ(w, 3 + 4 + 5);
  EXPECT_EQ(h, 7);
  w = h = -1;
  text_measure(nullptr, &f.font, &w, &h);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, -1);
  // The wrapped height of one line is line_height + 4 whatever the glyphs.
  EXPECT_EQ(text_height_wrapped("cd", &f.font, 100), 13);
}

TEST(TextCentred, PenFromTheMeasuredSizeAndClippedToTheRectangle) {
  HandFont f(9);
  TestPicture canvas(60, 40, 1);
  ClipRect rect{10, 10, 50, 30};
  text_draw_centred(&canvas.pic, "AB", &f.font, &rect);
  // W = 8, H = 5: x = 30 - 4 = 26, baseline y = 20 + 2 = 22, so A's top row is 18.
  EXPECT_EQ(find(canvas, 'A'), (Pos{26, 18}));
  EXPECT_EQ(find(canvas, 'B'), (Pos{30, 18}));
  // A text wider than the rectangle: W = 12, H = 5 in 3..8 gives x = 5 - 6 = -1 and
  // baseline 5 + 2 = 7; A (columns -1..1) is cut away, C is cut after column 8.
  TestPicture small(20, 20, 1);
  ClipRect r2{3, 3, 8, 8};
  text_draw_centred(&small.pic, "ABC", &f.font, &r2);
  EXPECT_EQ(find(small, 'A'), (Pos{-1, -1}));
  EXPECT_EQ(find(small, 'B'), (Pos{3, 3}));
  EXPECT_EQ(find(small, 'C'), (Pos{7, 3}));
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 20; x++)
      if (x < 3 || x > 8 || y < 3 || y > 8) {
        EXPECT_EQ(small.at(x, y), 1) << x << "," << y;
      }
}

// ---- attributed text -------------------------------------------------------------------------

TEST(TextAttributed, FontPerCharacterSkipsAndLineSteps) {
  HandFont small(9);
  HandFont big(20, 5, 8, 7);
  const Font* fonts[TEXT_ATTRIBUTE_FONTS] = {&small.font, &big.font, nullptr, nullptr, nullptr};
  TestPicture canvas(80, 60, 1);
  ClipRect clip = whole(canvas);
  int16_t x = 2, y = 12;
  // A from font 0, B skipped (attribute 7), C skipped (null font), D from font 1, then a
  // line feed in font 1 (20 down) and E from font 0.
  const uint8_t attrs[] = {0, 7, 2, 1, 1, 0};
  text_draw_attributed(&canvas.pic, &x, &y, "ABCD\nE", attrs, fonts, &clip);
  EXPECT_EQ(find(canvas, 'A'), (Pos{2, 8}));
  EXPECT_EQ(find(canvas, 'B'), (Pos{-1, -1}));
  EXPECT_EQ(find(canvas, 'C'), (Pos{-1, -1}));
  EXPECT_EQ(find(canvas, 'D'), (Pos{6, 5}));  // pen moved by A only; big glyph 8 high
  EXPECT_EQ(find(canvas, 'E'), (Pos{2, 28}));
  EXPECT_EQ(x, 6);
  EXPECT_EQ(y, 32);
}

// ---- token wrap --------------------------------------------------------------------------------

TEST(TextTokens, DerivedLineStepTokenBreaksAndTheBottomStop) {
  HandFont f(0);                // line height 0: derived from 'A' and 'g'
  f.add('g', 3, 7, 4, 'g', 4);  // 2 rows of descent: step = 5 + 7 - 4 - 1 = 7
  TestPicture canvas(60, 60, 1);
  ClipRect rect{10, 10, 40, 50};
  // Tokens split at spaces and tabs; each is (3 + 1) per character wide; a token breaks
  // the line when x + width >= 36; after a token x += advance[' '].
  text_draw_tokens(&canvas.pic, "AB\tCD  EF GH IJ KL MN OP QR ST UV", &f.font, &rect);
  // First baseline at 10 + 7 + 4 = 21 (top row 17), x from 14.
  EXPECT_EQ(find(canvas, 'A'), (Pos{14, 17}));
  EXPECT_EQ(find(canvas, 'C'), (Pos{26, 17}));  // 14 + 8 + 4
  EXPECT_EQ(find(canvas, 'E'), (Pos{14, 24}));  // 38 + 8 >= 36: next line, 7 lower
  EXPECT_EQ(count(canvas, 0), 0) << "delimiters are not drawn";
  // The single piece is drawn whole, down to "UV" at baseline 56, whose glyphs lie below
  // the rectangle (bottom 50) and are clipped away.
  EXPECT_EQ(find(canvas, 'Q'), (Pos{14, 45}));
  EXPECT_EQ(find(canvas, 'U'), (Pos{-1, -1}));
  for (int y = 51; y < 60; y++)
    for (int x = 0; x < 60; x++) EXPECT_EQ(canvas.at(x, y), 1) << x << "," << y;

  // Pieces end at line feeds; a new piece is started only while y < bottom - 4. The line
  // feed belongs to its token: it moves the pen to a new line and is then drawn (as the
  // space glyph, opaque).
  TestPicture c2(60, 60, 1);
  ClipRect r2{0, 0, 59, 30};
  text_draw_tokens(&c2.pic, "A\nB\nC\nD\nE", &f.font, &r2);
  EXPECT_EQ(find(c2, 'A'), (Pos{4, 7}));
  EXPECT_EQ(find(c2, 0), (Pos{4, 14}));     // the line feed, drawn at the new line's start
  EXPECT_EQ(find(c2, 'B'), (Pos{12, 14}));  // after it and the advance of ' '
  EXPECT_EQ(find(c2, 'C'), (Pos{12, 21}));
  EXPECT_EQ(find(c2, 'D'), (Pos{-1, -1}));  // C's line feed took y to 32 >= 26: no further piece
  EXPECT_EQ(find(c2, 'E'), (Pos{-1, -1}));
}

TEST(TextTokens, StoredLineHeightAndNoFirstTokenGuard) {
  HandFont f(6);
  TestPicture canvas(60, 60, 1);
  ClipRect rect{0, 0, 20, 59};
  // "ABCD" is 16 wide: 4 + 16 >= 16 breaks even as the first token of the text.
  text_draw_tokens(&canvas.pic, "ABCD", &f.font, &rect);
  EXPECT_EQ(find(canvas, 'A'), (Pos{4, 12}));  // baseline 0 + 6 + 4 + 6
}

}  // namespace
