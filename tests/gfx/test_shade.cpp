// Shade tables built from a palette whose brightness is known in closed form, the glow
// images and the colour ramps.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_fixture.h"
#include "gfx/file_error.h"
#include "gfx/pcx.h"
#include "gfx/shade.h"

namespace {

const bool s_quiet = (g_pcx_log = 0, true);

// Every family shade k is grey 8k + 4, so s(base + k) = 24k + 12; single colours 0..15
// are grey e (s = 3e) and 240..255 are white (s = 765).
Palette test_palette() {
  Palette p = {};
  for (int e = 0; e < 256; e++) {
    uint8_t v = e < 16 ? (uint8_t)e : e >= 240 ? 255 : (uint8_t)(8 * ((e - 16) % 32) + 4);
    p.entries[e] = {v, v, v, 0};
  }
  return p;
}

// The shade search on the test palette: smallest k with 24k + 12 > target, else 31.
int expected_k(int target) {
  if (target < 12) return 0;
  int k = (target - 12) / 24 + 1;
  return k > 31 ? 31 : k;
}

class ShadeTables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    palette = test_palette();
    table = std::make_unique<ShadeTable>();
    memset(table->entries, 0xEE, sizeof table->entries);
    shade_build_tables(table.get(), &palette);
  }
  static int at(int t, int j, int c) { return table->entries[shade_index((uint32_t)t, (uint32_t)j, (uint32_t)c)]; }
  static Palette palette;
  static std::unique_ptr<ShadeTable> table;
};
Palette ShadeTables::palette;
std::unique_ptr<ShadeTable> ShadeTables::table;

TEST_F(ShadeTables, SearchFindsTheDarkestBrighterShade) {
  EXPECT_EQ(shade_search(&palette, 48, 0), 0);
  EXPECT_EQ(shade_search(&palette, 48, 12), 1);  // strictly brighter
  EXPECT_EQ(shade_search(&palette, 48, 35), 1);
  EXPECT_EQ(shade_search(&palette, 48, 36), 2);
  EXPECT_EQ(shade_search(&palette, 48, 765), 31);  // none brighter
}

// Light tables: the added amount of each row, table 0's halving (not of rows 0 and 1),
// the family each row searches, and table 3's darkening.
TEST_F(ShadeTables, LightTableRows) {
  const int s20 = 3 * (8 * 4 + 4);  // colour 20: family 16, position 4
  struct Case {
    int t, j, c, expected;
  } cases[] = {
      {0, 0, 20, 48 + expected_k(s20 + 16)},       // rows 0, 1: family 48
      {0, 1, 20, 48 + expected_k(s20 + 64)},       // not halved
      {0, 2, 20, 16 + expected_k(s20 + 675 / 2)},  // own family, halved
      {0, 5, 20, 16 + expected_k(s20 + 144 / 2)},
      {0, 15, 20, 16 + expected_k(s20 + 4 / 2)},
      {2, 2, 20, 80 + 31},  // 108 + 675 exceeds the family
      {2, 3, 20, 80 + expected_k(s20 + 470)},
      {2, 4, 20, 80 + expected_k(s20 + 335)},
      {1, 5, 20, 112 + expected_k(s20 + 144)},
      {1, 10, 20, 112 + expected_k(s20 + 5 * 9 + 4)},
      {1, 15, 20, 112 + expected_k(s20 + 4)},
      {3, 0, 20, 48},                             // rows 0, 1 of table 3 still use 48; target 0
      {3, 7, 20, 16 + expected_k(s20 * 7 / 15)},  // own family, s x j / 15
      {3, 15, 20, 16 + expected_k(s20)},
      {0, 5, 5, 16 + expected_k(15 + 72)},  // single colour: base -16 raised to 16
      {3, 15, 250, 16 + 31},                // white: beyond every shade
      {0, 5, 250, 16 + 31},
  };
  for (const Case& k : cases)
    EXPECT_EQ(at(k.t, k.j, k.c), k.expected) << "table " << k.t << " row " << k.j << " c " << k.c;
}

TEST_F(ShadeTables, ColoursOfTheBaseFamilyKeepItInEveryLightRow) {
  for (int t = 0; t < 8; t++) {
    int b = k_shade_family[t];
    for (int j = 0; j < 16; j++)
      for (int c = b; c < b + 32; c++) {
        int e = at(t, j, c);
        ASSERT_TRUE(e >= b && e < b + 32) << "table " << t << " row " << j << " c " << c << " -> " << e;
      }
  }
}

TEST_F(ShadeTables, ShiftTableMovesAlongTheFamilyAndStaysInside) {
  for (int j = 0; j < 16; j++)
    for (int c : {0, 9, 15, 240, 246, 255}) EXPECT_EQ(at(8, j, c), c) << "row " << j;
  // Row j shifts by k_shade_shift[15 - j]: row 0 by +12, row 11 by 0, row 15 by -4; the
  // zone family 176..207 twice as far.
  ASSERT_EQ(k_shade_shift[15], 12);
  ASSERT_EQ(k_shade_shift[4], 0);
  ASSERT_EQ(k_shade_shift[0], -4);
  struct Case {
    int j, c, expected;
  } cases[] = {
      {0, 50, 62},        {0, 70, 79},  // +12, held at position 31
      {11, 50, 50},                     // no shift
      {15, 50, 48 + 0},                 // 2 - 4 held at position 0, not in the family below
      {15, 16, 16},                     // never below 16 into the single colours
      {15, 60, 56},                     // 12 - 4
      {0, 180, 176 + 28},               // zone family: 4 + 24
      {15, 180, 176},                   // 4 - 8 held at 0
      {15, 200, 192},                   // 24 - 8
  };
  for (const Case& k : cases) EXPECT_EQ(at(8, k.j, k.c), k.expected) << "row " << k.j << " c " << k.c;
}

TEST_F(ShadeTables, LevelTables) {
  for (int t = 9; t < 16; t++)
    for (int c = 0; c < 256; c++) ASSERT_EQ(at(t, 0, c), c) << "row 0 of table " << t;
  // Colour 0 (black) finds position 0, so table 9 (family 112) shows the minimum shade of
  // each row: sqrt(80 M) for M >= 10 (at most 31), M x M / 3 below.
  const int lim[16] = {0, 31, 31, 30, 29, 28, 27, 21, 16, 12, 8, 5, 3, 1, 0, 0};
  for (int j = 1; j < 16; j++) EXPECT_EQ(at(9, j, 0), 112 + lim[j]) << "row " << j;
  const int s20 = 108;
  struct Case {
    int t, j, c, expected;
  } cases[] = {
      {9, 14, 20, 112 + expected_k(s20)},  // above the minimum
      {10, 5, 20, 80 + 28},                // raised to the minimum
      {11, 15, 20, 16 + expected_k(s20)},  // own family, s x j / 15, no minimum
      {11, 5, 20, 16 + expected_k(s20 * 5 / 15)},
      {11, 15, 16, 48 + expected_k(12)},  // 16 is not inside 16 < c < 240: family 48
      {11, 15, 250, 48 + 31},
      {13, 5, 20, k_shade_level_ramp[28]},  // table 13 maps through its ramp
      {13, 14, 20, k_shade_level_ramp[expected_k(s20)]},
      {15, 14, 20, 16 + expected_k(s20)},
  };
  for (const Case& k : cases)
    EXPECT_EQ(at(k.t, k.j, k.c), k.expected) << "table " << k.t << " row " << k.j << " c " << k.c;
}

// A colour map that gives each colour its red component's five bits: a ramp's entries
// then show which colour they were made from.
std::unique_ptr<ColourMap64K> red_map() {
  auto map = std::make_unique<ColourMap64K>();
  for (uint32_t i = 0; i < 65536; i++) map->entries[i] = (uint8_t)(i >> 11);
  return map;
}

TEST(ColourRamps, TwoColoursRunFromTheSecondToTheFirst) {
  auto map = red_map();
  uint8_t ramp[32];
  ramp_two_colours(map.get(), ramp, 248, 0, 0, 0, 0, 0);
  for (int i = 0; i < 32; i++) EXPECT_EQ(ramp[i], i) << i;  // 248 i / 31 = 8i
  ramp_two_colours(map.get(), ramp, 0, 0, 0, 255, 0, 0);
  EXPECT_EQ(ramp[0], 31);  // exactly the second colour
  EXPECT_EQ(ramp[31], 0);  // exactly the first colour
  for (int i = 1; i < 32; i++) EXPECT_LE(ramp[i], ramp[i - 1]);
}

TEST(ColourRamps, EqualColoursGiveOneEntry) {
  auto map = std::make_unique<ColourMap64K>();
  for (uint32_t i = 0; i < 65536; i++) map->entries[i] = (uint8_t)(i * 31 + (i >> 8));
  uint8_t ramp[32];
  ramp_two_colours(map.get(), ramp, 190, 200, 255, 190, 200, 255);
  uint8_t expected = map->entries[colour_map_index(190, 200, 255)];
  for (int i = 0; i < 32; i++) EXPECT_EQ(ramp[i], expected);
}

TEST(ColourRamps, ComponentsOutsideTheRangeAreHeldInIt) {
  auto map = red_map();
  uint8_t ramp[32];
  ramp_two_colours(map.get(), ramp, 400, 300, -20, -50, 999, 260);
  EXPECT_EQ(ramp[0], 0);
  EXPECT_EQ(ramp[31], 31);
}

TEST(ColourRamps, FiveColoursInFourSegments) {
  auto map = red_map();
  uint8_t ramp[32];
  ramp_five_colours(map.get(), ramp, 0, 0, 0, 64, 0, 0, 128, 0, 0, 192, 0, 0, 255, 0, 0);
  for (int i = 0; i <= 24; i++) EXPECT_EQ(ramp[i], i) << i;  // 64k + 8i
  for (int i = 25; i < 32; i++) {
    EXPECT_GE(ramp[i], ramp[i - 1]);
    EXPECT_LT(ramp[i], 31) << "the fifth colour is only approached";
  }
}

// A 128 x 128 PCX of levels written with the game's own writer.
void write_glow(const std::string& path, int width, int height, uint8_t (*level)(int x, int y)) {
  std::vector<uint8_t> px((size_t)(width * height));
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) px[(size_t)(y * width + x)] = level(x, y);
  std::vector<uint8_t> pal(768, 0);
  PcxImage* image = pcx_create(nullptr, 0, px.data(), width, height, pal.data());
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(pcx_write(path.c_str(), image)) << gfx_file_error();
  pcx_free(image);
}

TEST(GlowImages, LoadsImagesZeroAndFourIntoTheirHalves) {
  std::string dir = test_path("glow_a/");
  std::filesystem::create_directories(dir);
  write_glow(dir + "glow0.pcx", 128, 128, [](int x, int y) { return (uint8_t)((x + y) % 16); });
  write_glow(dir + "glow4.pcx", 128, 128, [](int x, int) { return (uint8_t)(x == 3 ? 200 : 7); });
  g_shade_image_dir = dir.c_str();
  std::vector<uint8_t> buffer(2 * SHADE_IMAGE_BYTES, 99);
  EXPECT_EQ(shade_load_images(buffer.data()), 2) << gfx_file_error();
  g_shade_image_dir = "";
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[128 + 5], 6);  // row 1, column 5
  EXPECT_EQ(buffer[SHADE_IMAGE_BYTES + 0], 7);
  EXPECT_EQ(buffer[SHADE_IMAGE_BYTES + 3], 15);  // a level above 15 is lowered to 15
  EXPECT_EQ(buffer[2 * SHADE_IMAGE_BYTES - 1], 7);
}

TEST(GlowImages, AMissingOrSmallImageLeavesItsHalf) {
  std::string dir = test_path("glow_b/");
  std::filesystem::create_directories(dir);
  write_glow(dir + "glow4.pcx", 64, 128, [](int, int) { return (uint8_t)3; });  // too few pixels
  g_shade_image_dir = dir.c_str();
  std::vector<uint8_t> buffer(2 * SHADE_IMAGE_BYTES, 99);
  EXPECT_EQ(shade_load_images(buffer.data()), 0);
  EXPECT_NE(std::string(gfx_file_error()).find("glow4.pcx"), std::string::npos) << gfx_file_error();
  g_shade_image_dir = "";
  for (uint8_t v : buffer) ASSERT_EQ(v, 99);
}

TEST(GlowImages, DumpWritesThroughTheTemplate) {
  std::string dir = test_path("glow_c/");
  std::filesystem::create_directories(dir);
  std::string templ = dir + "template.pcx";
  write_glow(templ, 8, 8, [](int, int) { return (uint8_t)0; });
  const char* saved_name = g_pcx_template_name;
  g_pcx_template_name = templ.c_str();
  std::vector<uint8_t> px(SHADE_IMAGE_BYTES);
  for (int i = 0; i < SHADE_IMAGE_BYTES; i++) px[(size_t)i] = (uint8_t)(i % 13);
  g_shade_image_dir = dir.c_str();
  ASSERT_TRUE(shade_dump_image(px.data(), 3)) << gfx_file_error();
  g_shade_image_dir = "";
  PcxImage* back = pcx_load((dir + "glowdump3.pcx").c_str());
  ASSERT_NE(back, nullptr) << gfx_file_error();
  EXPECT_EQ(back->width, 128);
  EXPECT_EQ(back->height, 128);
  EXPECT_EQ(memcmp(back->data, px.data(), px.size()), 0);
  pcx_free(back);
  if (g_pcx_template) {
    pcx_free(g_pcx_template);
    g_pcx_template = nullptr;
  }
  g_pcx_template_name = saved_name;
}

}  // namespace
