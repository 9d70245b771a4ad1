// The font builder on a fake glyph source whose bitmaps the tests choose, its filters, and
// one build from the real default font when it is installed.
#include <cstring>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/fontbuild.h"
#include "raster_fixture.h"

namespace {

// A fake glyph of the source: black box, origin and coverage rows (unpadded).
struct FakeGlyph {
  int width = 1, height = 1, origin_y = 0;
  std::vector<uint8_t> coverage;  // width x height, empty: an empty glyph
  uint32_t reported_size = 0;     // nonzero: the size query reports this instead
};

std::map<uint32_t, FakeGlyph> g_fake;
int g_fake_cell_height = 20;
bool g_fake_cancel = false;
int g_fake_released = 0;
OsFont* const k_fake_font = reinterpret_cast<OsFont*>(&g_fake);

OsFont* fake_choose() { return g_fake_cancel ? nullptr : k_fake_font; }
void fake_metrics(const OsFont*, OsTextMetrics* out) { *out = {g_fake_cell_height, g_fake_cell_height - 4, 4}; }
void fake_release(OsFont* f) {
  EXPECT_EQ(f, k_fake_font);
  g_fake_released++;
}
uint32_t fake_glyph(OsFont*, uint32_t code, OsGlyphMetrics* gm, uint32_t buffer_size, uint8_t* buffer,
                    const OsGlyphTransform* transform) {
  EXPECT_EQ(transform->m11, 65536);
  EXPECT_EQ(transform->m12, 0);
  auto it = g_fake.find(code);
  if (it == g_fake.end()) return OS_GLYPH_ERROR;
  const FakeGlyph& g = it->second;
  *gm = {};
  gm->black_box_x = (uint32_t)g.width;
  gm->black_box_y = (uint32_t)g.height;
  gm->origin_y = g.origin_y;
  uint32_t stride = ((uint32_t)g.width + 3) & ~3u;
  uint32_t size = g.coverage.empty() ? 0 : stride * (uint32_t)g.height;
  if (!buffer || buffer_size == 0) return g.reported_size ? g.reported_size : size;
  if (buffer_size < size) return OS_GLYPH_ERROR;
  for (int y = 0; y < g.height; y++)
    for (uint32_t x = 0; x < stride; x++)
      buffer[y * stride + x] = x < (uint32_t)g.width ? g.coverage[(size_t)(y * g.width) + x] : 0;
  return size;
}

FakeGlyph solid(int w, int h, int origin_y, uint8_t v) {
  return FakeGlyph{w, h, origin_y, std::vector<uint8_t>((size_t)(w * h), v)};
}

class FontBuilder : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ops = g_fontgen_ops;
    g_fontgen_ops = {fake_choose, fake_metrics, fake_glyph, fake_release};
    g_fake.clear();
    g_fake_cancel = false;
    g_fake_released = 0;
    g_fake_cell_height = 20;
    g_fake[32] = FakeGlyph{};  // the space: an empty glyph, 1 x 1 black box
    saved_back = g_back_buffer;
    g_back_buffer = &back.pic;
  }
  void TearDown() override {
    g_fontgen_ops = saved_ops;
    g_back_buffer = saved_back;
    fontgen_free_font(font);
  }
  FontgenOps saved_ops;
  Picture* saved_back = nullptr;
  TestPicture back{640, 480, 77};
  Font* font = nullptr;
};

TEST_F(FontBuilder, CancelledSourceBuildsNothing) {
  g_fake_cancel = true;
  Font* before = g_built_font;
  EXPECT_EQ(fontgen_build_glow(0, 0), nullptr);
  EXPECT_EQ(g_built_font, before);
}

TEST_F(FontBuilder, GlowVariantEvenWidthTrimAndHotSpot) {
  // 9 wide in its black box: handled as 10, the added column blank. Inked (level > 144,
  // coverage 37 and up) only in columns 2..6; column 8 has faint coverage.
  FakeGlyph g{9, 4, 3, std::vector<uint8_t>(36, 0)};
  for (int y = 0; y < 4; y++) {
    for (int x = 2; x <= 6; x++) g.coverage[(size_t)(y * 9 + x)] = 64;
    g.coverage[(size_t)(y * 9 + 8)] = 36;  // 144: not inked
  }
  g_fake['A'] = g;
  g_fake['e'] = solid(4, 3, 3, 40);
  font = fontgen_build_glow(2, 3);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(g_built_font, font);
  EXPECT_EQ(g_fake_released, 1);
  const Picture* a = font->glyphs['A'];
  ASSERT_EQ(a->width, 10);
  ASSERT_EQ(a->height, 4);
  EXPECT_EQ(a->hot_x, 2);
  EXPECT_EQ(a->hot_y, 3);  // the origin y
  EXPECT_EQ(font->advance['A'], 5 + 2 + 1);
  for (int y = 0; y < 4; y++) {
    EXPECT_EQ(a->pixels[y * 10 + 2], 252);  // min(64, 63) x 4
    EXPECT_EQ(a->pixels[y * 10 + 8], 144);
    EXPECT_EQ(a->pixels[y * 10 + 9], 0);  // the added column
  }
  EXPECT_EQ(font->line_height, 20 + 3);
}

TEST_F(FontBuilder, SmoothVariantHalves) {
  // 10 x 14 becomes 5 x 7, each pixel the average of a 2 x 2 block of levels.
  FakeGlyph g{10, 14, 11, std::vector<uint8_t>(140, 0)};
  for (int i = 0; i < 140; i++) g.coverage[(size_t)i] = (uint8_t)((i * 7) % 65);
  g_fake['M'] = g;
  g_fake['e'] = solid(6, 6, 6, 64);
  font = fontgen_build_smooth(1, 2);
  ASSERT_NE(font, nullptr);
  const Picture* m = font->glyphs['M'];
  ASSERT_EQ(m->width, 5);
  ASSERT_EQ(m->height, 7);
  EXPECT_EQ(m->hot_x, 0);
  EXPECT_EQ(m->hot_y, 6);  // (11 + 1) / 2
  auto level = [&](int x, int y) { return std::min<int>(g.coverage[(size_t)(y * 10 + x)], 63) * 4; };
  for (int y = 0; y < 7; y++)
    for (int x = 0; x < 5; x++)
      ASSERT_EQ(
          m->pixels[y * 5 + x],
          (level(2 * x, 2 * y) + level(2 * x + 1, 2 * y) + level(2 * x, 2 * y + 1) + level(2 * x + 1, 2 * y + 1)) / 4)
          << x << "," << y;
  EXPECT_EQ(font->advance['M'], 5 + 1 + 1);
  EXPECT_EQ(font->line_height, 2 + (20 + 1) / 2);
}

TEST_F(FontBuilder, MissingCharactersShareTheSpace) {
  g_fake['e'] = solid(4, 3, 3, 64);
  g_fake['x'] = solid(4, 3, 3, 64);
  font = fontgen_build_glow(0, 0);
  ASSERT_NE(font, nullptr);
  const Picture* space = font->glyphs[32];
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space->width, 2);  // the empty glyph's 1 x 1 box, made even
  for (int c = 0; c < 32; c++) EXPECT_EQ(font->glyphs[c], space) << c;
  EXPECT_EQ(font->glyphs['A'], space);  // not in the source
  EXPECT_EQ(font->glyphs[200], space);
  EXPECT_NE(font->glyphs['x'], space);
  EXPECT_EQ(font->advance[32], font->advance['e']);
  EXPECT_EQ(font->advance['e'], 4 + 1);
}

TEST_F(FontBuilder, FontWithoutSpaceGetsABlankOne) {
  g_fake.erase(32);
  g_fake['e'] = solid(4, 3, 3, 64);
  font = fontgen_build_glow(0, 0);
  ASSERT_NE(font, nullptr);
  for (int c = 0; c < 256; c++) ASSERT_NE(font->glyphs[c], nullptr) << c;
  EXPECT_EQ(font->glyphs[10], font->glyphs[32]);
}

TEST_F(FontBuilder, GlyphsBeyondTheWorkBuffersAreSkipped) {
  g_fake['e'] = solid(4, 3, 3, 64);
  g_fake['B'] = solid(80, 63, 60, 64);  // 80 x 63 = 5,040 bytes
  g_fake['C'] = solid(70, 71, 60, 64);  // stride 72 x 71 = 5,112 bytes
  g_fake['D'] = solid(68, 73, 60, 64);  // 68 x 73 = 4,964 bytes: fits
  g_fake['F'] = solid(4, 4, 4, 64);
  g_fake['F'].reported_size = FONTGEN_WORK_BYTES + 1;  // the size query alone is too big
  font = fontgen_build_glow(0, 0);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->glyphs['B'], font->glyphs[32]);
  EXPECT_EQ(font->glyphs['C'], font->glyphs[32]);
  EXPECT_EQ(font->glyphs['F'], font->glyphs[32]);
  ASSERT_NE(font->glyphs['D'], font->glyphs[32]);
  EXPECT_EQ(font->glyphs['D']->width, 68);
}

TEST_F(FontBuilder, PreviewIsClippedToTheBackBuffer) {
  // A back buffer of exactly 48 x 30 bytes: a glyph drawn past its right or bottom edge
  // would write outside it (the sanitizer build catches that).
  TestPicture small(48, 30, 9);
  g_back_buffer = &small.pic;
  for (uint32_t c = 33; c < 256; c++) g_fake[c] = solid(14, 12, 10, (uint8_t)(c % 60 + 4));
  g_fake['e'] = solid(14, 12, 10, 64);
  font = fontgen_build_smooth(0, 0);
  ASSERT_NE(font, nullptr);
  // Smooth glyphs are 7 x 6, all of level (c % 60 + 4) x 4. Row 20: the space (1 x 1) at
  // x = 20, then '!' at 23, '"' at 32, '#' at 41 (reaching the right edge exactly); x then
  // passes 48, so row 28 follows: '$' at 20, ... and 39 at x = 47, cut at the right and the
  // bottom edges. Everything after lies below the buffer.
  auto level = [](int c) { return (c % 60 + 4) * 4; };
  EXPECT_EQ(small.at(0, 0), 0);  // cleared first
  EXPECT_EQ(small.at(20, 20), 0);
  EXPECT_EQ(small.at(23, 20), level('!'));
  EXPECT_EQ(small.at(29, 25), level('!'));
  EXPECT_EQ(small.at(30, 20), 0);
  EXPECT_EQ(small.at(47, 25), level('#'));
  EXPECT_EQ(small.at(20, 29), level('$'));
  EXPECT_EQ(small.at(47, 28), level(39));
  EXPECT_EQ(small.at(47, 29), level(39));
  EXPECT_EQ(small.at(44, 29), level(38));
  EXPECT_EQ(small.at(45, 29), 0);
}

TEST(FontFilters, GrayToLevels) {
  // 3 x 2 coverage in rows of 4 bytes; the padding is dropped; 63 and 64 both give 252.
  const uint8_t gray[8] = {0, 1, 62, 99, 63, 64, 16, 99};
  uint8_t levels[6];
  fontgen_gray_to_bytes(gray, levels, 3, 2);
  const uint8_t expected[6] = {0, 4, 248, 252, 252, 64};
  EXPECT_EQ(memcmp(levels, expected, 6), 0);
}

TEST(FontFilters, DownsampleOddSizesCountOutsideAsZero) {
  const uint8_t in[9] = {4, 8, 12, 16, 20, 24, 28, 32, 36};  // 3 x 3
  uint8_t out[4];
  fontgen_downsample2(in, out, 3, 3);
  EXPECT_EQ(out[0], (4 + 8 + 16 + 20) / 4);
  EXPECT_EQ(out[1], (12 + 24) / 4);
  EXPECT_EQ(out[2], (28 + 32) / 4);
  EXPECT_EQ(out[3], 36 / 4);
}

TEST(FontFilters, ExtentWithoutInkKeepsTheWidth) {
  TestPicture p(6, 2, 144);
  p.pic.hot_x = 3;
  EXPECT_EQ(fontgen_glyph_extent(&p.pic), 6);
  EXPECT_EQ(p.pic.hot_x, 3);
  p.bytes[7] = 145;  // column 1
  p.bytes[4] = 200;  // column 4
  EXPECT_EQ(fontgen_glyph_extent(&p.pic), 4);
  EXPECT_EQ(p.pic.hot_x, 1);
}

TEST(FontFilters, BlursReadOutsideAsZero) {
  TestPicture p(5, 5, 80);
  const uint8_t* px = p.bytes.data();
  EXPECT_EQ(fontgen_pixel(px, 5, 5, -1, 0), 0);
  EXPECT_EQ(fontgen_pixel(px, 5, 5, 4, 5), 0);
  EXPECT_EQ(fontgen_pixel(px, 5, 5, 4, 4), 80);
  p.bytes[12] = 160;  // the centre
  EXPECT_EQ(fontgen_blur3(px, 5, 5, 2, 2), (4 * 160 + 4 * 80) / 8);
  EXPECT_EQ(fontgen_blur3(px, 5, 5, 0, 0), (6 * 80) / 8);  // two neighbours outside
  EXPECT_EQ(fontgen_blur5(px, 5, 5, 2, 2), (24 * 80 + 160) / 25);
  EXPECT_EQ(fontgen_blur5(px, 5, 5, 0, 0), (8 * 80 + 160) / 25);  // 3 x 3 of the 5 x 5 inside
  uint8_t out3[25], out5[25];
  fontgen_blur3_image(px, out3, 5, 5);
  fontgen_blur5_image(px, out5, 5, 5);
  EXPECT_EQ(out3[12], (4 * 160 + 4 * 80) / 8);
  EXPECT_EQ(out3[24], (6 * 80) / 8);
  EXPECT_EQ(out3[7], (4 * 80 + 3 * 80 + 160) / 8);
  EXPECT_EQ(out5[4], (8 * 80 + 160) / 25);
  EXPECT_EQ(out5[5], (11 * 80 + 160) / 25);  // (0, 1): 3 x 4 inside
  EXPECT_EQ(out5[12], (24 * 80 + 160) / 25);
  const uint8_t a[3] = {0, 255, 9}, b[3] = {1, 255, 0};
  uint8_t avg[3];
  fontgen_average(a, b, avg, 3, 1);
  EXPECT_EQ(avg[0], 0);
  EXPECT_EQ(avg[1], 255);
  EXPECT_EQ(avg[2], 4);
}

TEST(FontFilters, FixedPoint) {
  EXPECT_EQ(fontgen_fixed(1.0), 65536);
  EXPECT_EQ(fontgen_fixed(0.0), 0);
  EXPECT_EQ(fontgen_fixed(-0.5), -32768);
  EXPECT_EQ(fontgen_fixed(-1.0 / 65536 / 2), 0);  // toward zero
}

// The real default font, when installed: a glow build at 12 points.
TEST(FontBuilderReal, BuildsFromTheDefaultFont) {
  if (!os_font_default_file()) GTEST_SKIP() << "no default font installed";
  TestPicture back(640, 480);
  Picture* saved = g_back_buffer;
  g_back_buffer = &back.pic;
  fontgen_set_source(nullptr, 12);
  Font* font = fontgen_build_glow(0, 0);
  g_back_buffer = saved;
  ASSERT_NE(font, nullptr);
  EXPECT_NE(std::string(g_fontgen_status).find("12 pt"), std::string::npos) << g_fontgen_status;
  const Picture* a = font->glyphs['A'];
  ASSERT_NE(a, font->glyphs[32]);
  EXPECT_EQ(a->width % 2, 0);
  EXPECT_GT(a->height, 6);
  EXPECT_EQ(a->hot_y, a->height);  // 'A' sits on the baseline
  EXPECT_GT(font->advance['W'], font->advance['i']);
  EXPECT_EQ(font->advance[32], font->advance['e']);
  EXPECT_GT(font->line_height, a->height);
  EXPECT_EQ(font->glyphs[0x81], font->glyphs[32]);  // not a character of the 8-bit set
  EXPECT_NE(font->glyphs[0x80], font->glyphs[32]);  // the euro sign
  fontgen_free_font(font);
}

}  // namespace
