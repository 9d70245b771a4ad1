// swtool info on font files and swtool render-text, run as an author runs them.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os_headless.h"
#include "tests/support/support.h"

namespace {

const std::string k_tool = std::string(SW_BIN_DIR) + "/swtool";

int swtool(const std::string& args, std::string* out) { return test_run_output(k_tool + " " + args, out); }

std::string field(const std::string& info, const std::string& name) {
  size_t p = info.find(name + ": ");
  if (p == std::string::npos) return "";
  size_t e = info.find('\n', p);
  return info.substr(p + name.size() + 2, e - p - name.size() - 2);
}

void put16(std::string& s, int v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; i++) s += char((v >> (8 * i)) & 0xFF);
}

// A layout-A font: a blank 3 x 7 space and capitals of 4 x 7 pixels of value 200, all
// with the baseline on row 5 (one row of descent). Further glyphs of 4 x 7 pixels, each
// of its own value, can be given by code.
std::string capitals_font(const std::vector<std::pair<int, uint8_t>>& more = {}) {
  std::string records, table;
  auto record = [&](int w, int h, uint8_t fill) {
    uint32_t at = uint32_t(1024 + records.size());
    put32(records, 0);
    put16(records, w);
    put16(records, h);
    put16(records, 0);
    put16(records, 5);
    records.append(size_t(w * h), char(fill));
    return at;
  };
  uint32_t offsets[256];
  uint32_t space = record(3, 7, 0);
  for (uint32_t& o : offsets) o = space;
  for (int c = 'A'; c <= 'Z'; c++) offsets[c] = record(4, 7, 200);
  for (auto [code, value] : more) offsets[code] = record(4, 7, value);
  for (uint32_t o : offsets) put32(table, o);
  return table + records;
}

int count_value(const OsPngImage& png, uint8_t v) {
  int n = 0;
  for (uint8_t p : png.pixels) n += p == v;
  return n;
}

TEST(SwtoolFont, InfoSummarisesAFontFile) {
  std::string font = test_write_file("caps.fnt", capitals_font());
  std::string out;
  ASSERT_EQ(swtool("info " + font, &out), 0) << out;
  EXPECT_EQ(field(out, "format"), "font, layout A");
  EXPECT_EQ(field(out, "glyph records"), "27");
  EXPECT_EQ(field(out, "line height"), "10");  // 'A' 7 + descent of 'g' (the space, 1) + 2
  EXPECT_EQ(field(out, "advances 64-79"), "4 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5");
}

TEST(SwtoolFont, RenderTextUnwrappedAndWrappedToAWidth) {
  std::string font = test_write_file("caps2.fnt", capitals_font());
  std::string png_path = test_temp_dir() + "/ab_cd.png", out, err;
  ASSERT_EQ(swtool("render-text " + font + " 'AB CD' " + png_path, &out), 0) << out;
  OsPngImage png;
  ASSERT_TRUE(os_read_png(png_path.c_str(), &png, &err)) << err;
  EXPECT_EQ(png.width, 5 + 5 + 4 + 5 + 5 + 2);  // the advances, and room so that nothing wraps
  EXPECT_EQ(png.height, 7);                     // ascent 5, the baseline row, descent 1
  EXPECT_EQ(count_value(png, 200), 4 * 28);
  EXPECT_EQ(png.pixels[0], 200);

  // 16 wide: "AB " ends at 14 and "CD" would end at 24 >= 15, so it goes one line
  // (line height 10 + 4) lower.
  ASSERT_EQ(swtool("render-text " + font + " 'AB CD' " + png_path + " --width 16", &out), 0) << out;
  ASSERT_TRUE(os_read_png(png_path.c_str(), &png, &err)) << err;
  EXPECT_EQ(png.width, 16);
  EXPECT_EQ(png.height, 7 + 14);
  EXPECT_EQ(count_value(png, 200), 4 * 28);
  EXPECT_EQ(png.pixels[size_t(14 * 16)], 200);  // C's top-left
}

TEST(SwtoolFont, RenderTextDrawsUtf8InTheGamesCharacterSet) {
  // e acute is 0xE9, the euro sign 0x80 and the en dash 0x96 in the game's set; '?' stands
  // for what the set does not have.
  std::string font = test_write_file("cp.fnt", capitals_font({{0xE9, 201}, {0x80, 202}, {0x96, 203}, {'?', 204}}));
  std::string png_path = test_temp_dir() + "/cp.png", out, err;
  ASSERT_EQ(swtool("render-text " + font + " 'A\xc3\xa9\xe2\x82\xac\xe2\x80\x93' " + png_path, &out), 0) << out;
  EXPECT_EQ(out.find("not in the game's character set"), std::string::npos) << out;
  OsPngImage png;
  ASSERT_TRUE(os_read_png(png_path.c_str(), &png, &err)) << err;
  EXPECT_EQ(png.width, 4 * 5 + 2) << "four glyphs, not one for each byte";
  for (uint8_t value : {200, 201, 202, 203}) EXPECT_EQ(count_value(png, value), 28) << int(value);
  // A CJK character, an emoji and a byte that is no UTF-8 are each named and drawn as '?'.
  ASSERT_EQ(swtool("render-text " + font + " 'A\xe4\xb8\xad\xf0\x9f\x98\x80\xe9' " + png_path, &out), 0) << out;
  EXPECT_NE(out.find("U+4E2D"), std::string::npos) << out;
  EXPECT_NE(out.find("U+1F600"), std::string::npos) << out;
  EXPECT_NE(out.find("byte 0xE9"), std::string::npos) << out;
  ASSERT_TRUE(os_read_png(png_path.c_str(), &png, &err)) << err;
  EXPECT_EQ(count_value(png, 204), 3 * 28);
}

TEST(SwtoolFont, DamagedFontsAreNamedWithTheReason) {
  std::string bytes = capitals_font();
  std::string cut = test_write_file("cut.fnt", bytes.substr(0, bytes.size() - 1));
  std::string out;
  EXPECT_NE(swtool("info " + cut, &out), 0);
  EXPECT_NE(out.find("cut.fnt"), std::string::npos) << out;
  EXPECT_NE(out.find("past the end"), std::string::npos) << out;
  EXPECT_NE(swtool("render-text " + cut + " AB " + test_temp_dir() + "/x.png", &out), 0);
  EXPECT_NE(out.find("cut.fnt"), std::string::npos) << out;
  std::string junk = test_write_file("junk.fnt", "not a font");
  EXPECT_NE(swtool("render-text " + junk + " AB " + test_temp_dir() + "/x.png", &out), 0);
  EXPECT_NE(out.find("not a font file"), std::string::npos) << out;
}

}  // namespace
