// Glyph coverage bitmaps from a TrueType file: the shape of the bitmaps and metrics the
// font builder reads, the 8-bit character set, and the failures.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os_glyph.h"

namespace {

class Glyphs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(OS_FONT_DEFAULT_PATH, R_OK) != 0) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    font = os_font_open(OS_FONT_DEFAULT_PATH, 12);
    ASSERT_NE(font, nullptr) << os_font_error();
  }
  void TearDown() override { os_font_close(font); }

  // Fetches a glyph; the size query and the fetch must agree.
  std::vector<uint8_t> fetch(uint32_t code, OsGlyphMetrics* gm, const OsGlyphTransform* t = nullptr) {
    uint32_t size = os_glyph_gray8(font, code, gm, 0, nullptr, t);
    EXPECT_NE(size, OS_GLYPH_ERROR) << code;
    if (size == OS_GLYPH_ERROR) return {};
    std::vector<uint8_t> buf(size + 1, 0xAB);
    EXPECT_EQ(os_glyph_gray8(font, code, gm, size, buf.data(), t), size);
    EXPECT_EQ(buf[size], 0xAB) << "wrote past the size it reported";
    buf.resize(size);
    return buf;
  }
  OsFont* font = nullptr;
};

TEST_F(Glyphs, MetricsOfTheCell) {
  OsTextMetrics tm;
  os_font_text_metrics(font, &tm);
  // 12 points at 96 dpi is a 16-pixel em; the cell is a little taller.
  EXPECT_GE(tm.height, 16);
  EXPECT_LE(tm.height, 22);
  EXPECT_EQ(tm.height, tm.ascent + tm.descent);
  EXPECT_STREQ(os_font_face_name(font), "DejaVu Sans Book");
}

TEST_F(Glyphs, CoverageRowsPaddedToFourBytes) {
  OsGlyphMetrics gm;
  std::vector<uint8_t> bits = fetch('A', &gm);
  uint32_t stride = (gm.black_box_x + 3) & ~3u;
  ASSERT_EQ(bits.size(), stride * gm.black_box_y);
  uint8_t top = 0;
  for (uint32_t y = 0; y < gm.black_box_y; y++)
    for (uint32_t x = 0; x < stride; x++) {
      uint8_t v = bits[y * stride + x];
      ASSERT_LE(v, OS_GLYPH_FULL);
      if (x >= gm.black_box_x) {
        ASSERT_EQ(v, 0) << "padding";
      }
      if (v > top) top = v;
    }
  EXPECT_EQ(top, OS_GLYPH_FULL);  // the stems are fully covered
  // 'A' stands on the baseline: its box's top is its height above it.
  EXPECT_EQ(gm.origin_y, (int32_t)gm.black_box_y);
  OsTextMetrics tm;
  os_font_text_metrics(font, &tm);
  EXPECT_LE(gm.origin_y, tm.ascent);
  OsGlyphMetrics gg;
  fetch('g', &gg);
  EXPECT_LT(gg.origin_y, (int32_t)gg.black_box_y);  // a descender
  EXPECT_GT(gm.cell_inc_x, 0);
}

TEST_F(Glyphs, SpaceIsAnEmptyOneByOneBox) {
  OsGlyphMetrics gm;
  EXPECT_EQ(os_glyph_gray8(font, ' ', &gm, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(gm.black_box_x, 1u);
  EXPECT_EQ(gm.black_box_y, 1u);
  EXPECT_GT(gm.cell_inc_x, 0);
}

TEST_F(Glyphs, CodesOfTheEightBitSet) {
  OsGlyphMetrics gm;
  EXPECT_NE(os_glyph_gray8(font, 0x80, &gm, 0, nullptr, nullptr), OS_GLYPH_ERROR);  // euro sign
  EXPECT_NE(os_glyph_gray8(font, 0xE9, &gm, 0, nullptr, nullptr), OS_GLYPH_ERROR);  // e acute
  EXPECT_NE(os_glyph_gray8(font, 0x2122, &gm, 0, nullptr, nullptr), OS_GLYPH_ERROR);
  for (uint32_t code : {0x81u, 0x8Du, 0x8Fu, 0x90u, 0x9Du, 0u, 0x10FFFFu})
    EXPECT_EQ(os_glyph_gray8(font, code, &gm, 0, nullptr, nullptr), OS_GLYPH_ERROR) << code;
  // 0x99 is the trade mark sign, as the Unicode code of it.
  OsGlyphMetrics a, b;
  std::vector<uint8_t> by_code = fetch(0x99, &a);
  std::vector<uint8_t> by_unicode = fetch(0x2122, &b);
  EXPECT_EQ(by_code, by_unicode);
}

TEST_F(Glyphs, BufferTooSmallFails) {
  OsGlyphMetrics gm;
  uint32_t size = os_glyph_gray8(font, 'W', &gm, 0, nullptr, nullptr);
  ASSERT_GT(size, 4u);
  std::vector<uint8_t> buf(size);
  EXPECT_EQ(os_glyph_gray8(font, 'W', &gm, size - 1, buf.data(), nullptr), OS_GLYPH_ERROR);
}

TEST_F(Glyphs, TransformScalesTheOutline) {
  OsGlyphMetrics plain, wide;
  fetch('H', &plain);
  const OsGlyphTransform twice_as_wide = {2 * 65536, 0, 0, 65536};
  fetch('H', &wide, &twice_as_wide);
  EXPECT_GE(wide.black_box_x, 2 * plain.black_box_x - 2);
  EXPECT_LE(wide.black_box_x, 2 * plain.black_box_x + 2);
  EXPECT_EQ(wide.black_box_y, plain.black_box_y);
  // The transform does not stick to later calls without one.
  OsGlyphMetrics again;
  fetch('H', &again);
  EXPECT_EQ(again.black_box_x, plain.black_box_x);
}

TEST(GlyphFonts, OpenFailuresNameTheFile) {
  EXPECT_EQ(os_font_open("/nonexistent/font.ttf", 12), nullptr);
  EXPECT_NE(std::string(os_font_error()).find("/nonexistent/font.ttf"), std::string::npos);
  EXPECT_EQ(os_font_open(OS_FONT_DEFAULT_PATH, 0), nullptr);
  EXPECT_NE(std::string(os_font_error()).find("point size"), std::string::npos);
  EXPECT_EQ(os_font_open(nullptr, 12), nullptr);
  EXPECT_EQ(os_glyph_gray8(nullptr, 'A', nullptr, 0, nullptr, nullptr), OS_GLYPH_ERROR);
}

TEST(GlyphFonts, DefaultFileFollowsTheSetting) {
  const char* old = getenv("STARWAKE_FONT");
  std::string saved = old ? old : "";
  setenv("STARWAKE_FONT", "/some/where/font.ttf", 1);
  EXPECT_STREQ(os_font_default_file(), "/some/where/font.ttf");
  unsetenv("STARWAKE_FONT");
  if (access(OS_FONT_DEFAULT_PATH, R_OK) == 0) {
    EXPECT_STREQ(os_font_default_file(), OS_FONT_DEFAULT_PATH);
  }
  if (old) setenv("STARWAKE_FONT", saved.c_str(), 1);
}

}  // namespace
