// The game's own palette, colour map, shade tables, glow images and fonts as the build
// lays them out in its data folder, read back through the game's own loaders.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "gfx/fontfile.h"
#include "gfx/raster.h"
#include "gfx/shade.h"
#include "tests/support/support.h"

namespace {

// Checks the built data files in two ways: the palette, glow images and fonts by properties that
// must hold, the colour map and shade tables by rebuilding them in memory and comparing every
// byte. The palette read from game.pal feeds both its own test and that rebuild, so a changed
// palette with stale tables fails the comparison. The path ends in a slash because file names are
// appended to it directly.
const std::string k_data = std::string(SW_BIN_DIR) + "/../data/";

std::vector<uint8_t> read_all(const std::string& path) {
  return test_read_file(path);
}

// EXPECT_EQ does not leave the function, so the loop tests the size again: a file of another
// length gives a failure and an all-zero palette, not a read past the end. Entry 7 comes from
// bytes 21, 22 and 23.
Palette game_palette() {
  Palette p = {};
  std::vector<uint8_t> raw = read_all(k_data + "game.pal");
  EXPECT_EQ(raw.size(), 768u) << "game.pal";
  for (size_t e = 0; e < 256 && raw.size() == 768; e++) p.entries[e] = {raw[3 * e], raw[3 * e + 1], raw[3 * e + 2], 0};
  return p;
}

int brightness(const PaletteEntry& e) { return e.red + e.green + e.blue; }

TEST(GameData, PaletteLayout) {
  Palette p = game_palette();
  // The system colours of 0..9 and 246..255.
  auto rgb = [&](int e) { return std::make_tuple(p.entries[e].red, p.entries[e].green, p.entries[e].blue); };
  EXPECT_EQ(rgb(0), std::make_tuple(0, 0, 0));
  EXPECT_EQ(rgb(7), std::make_tuple(192, 192, 192));
  EXPECT_EQ(rgb(249), std::make_tuple(255, 0, 0));
  EXPECT_EQ(rgb(255), std::make_tuple(255, 255, 255));
  // Seven families of 32 shades whose brightness rises at every step, each of its own hue.
  std::set<std::tuple<int, int, int>> hues;
  // The bases run 16, 48 and so on to 208, so the last family ends at 239. Starting k at 1 keeps
  // each comparison inside one family.
  for (int base = 16; base <= 208; base += 32) {
    for (int k = 1; k < 32; k++)
      ASSERT_GT(brightness(p.entries[base + k]), brightness(p.entries[base + k - 1]))
          << "family " << base << " shade " << k;
    hues.insert(rgb(base + 23));
  }
  EXPECT_EQ(hues.size(), 7u);
}

TEST(GameData, ColourMapAndShadeTablesAreTheBuildersOwn) {
  Palette p = game_palette();
  auto map = std::make_unique<ColourMap64K>();
  gfx_build_colour_map(&p, map.get());
  std::vector<uint8_t> map_file = read_all(k_data + "game.map");
  // The size must be settled first, since memcmp reads 65536 bytes whatever the vector holds.
  ASSERT_EQ(map_file.size(), 65536u);
  EXPECT_EQ(memcmp(map_file.data(), map->entries, 65536), 0);
  auto shade = std::make_unique<ShadeTable>();
  shade_build_tables(shade.get(), &p);
  std::vector<uint8_t> shade_file = read_all(k_data + "game.shd");
  ASSERT_EQ(shade_file.size(), sizeof(ShadeTable));
  EXPECT_EQ(memcmp(shade_file.data(), shade->entries, sizeof(ShadeTable)), 0);
}

TEST(GameData, GlowImagesLoad) {
  // The fill value 99 is neither 0 nor within 1 to 15, so a sampled pixel that the loader left
  // untouched fails the checks below.
  std::vector<uint8_t> images(2 * SHADE_IMAGE_BYTES, 99);
  std::string dir = k_data;
  g_shade_image_dir = dir.c_str();
  EXPECT_EQ(shade_load_images(images.data()), 2);
  // Replaced while dir is still alive, so that no pointer into the string outlasts the test.
  g_shade_image_dir = "";
  for (int i = 0; i < 2; i++) {
    const uint8_t* img = images.data() + i * SHADE_IMAGE_BYTES;
    EXPECT_EQ(img[0], 0) << "corner of image " << i;
    // Row 64, column 64 of an image 128 wide; the outer sample is 50 columns to the right, at
    // column 114. A lower level is brighter.
    uint8_t centre = img[64 * 128 + 64];
    uint8_t outer = img[64 * 128 + 64 + 50];
    EXPECT_GE(centre, 1);
    EXPECT_LT(centre, outer) << "the centre is the brightest level";
    EXPECT_LE(outer, 15);
  }
}

struct FontCase {
  const char* name;
  int family;  // -1: mono
};

TEST(GameData, FontsLoadWithTheirColours) {
  const FontCase cases[] = {{"menu", 80}, {"button", 16}, {"panel", 144}, {"hud", -1},
                            {"text", 16}, {"text2", 80},  {"text3", 112}};
  for (const FontCase& fc : cases) {
    std::string path = k_data + fc.name + ".fnt";
    int32_t size = font_image_file_size(path.c_str());
    ASSERT_GT(size, 0) << path;
    // Whole 64-bit words give the font block 8-byte alignment, and the size is rounded up: 1001
    // bytes take 126 words.
    std::vector<uint64_t> block(((size_t)size + 7) / 8);
    Font* font = static_cast<Font*>(font_load_image(path.c_str(), block.data(), size, nullptr));
    ASSERT_NE(font, nullptr) << path;
    EXPECT_NE(font->glyphs['A'], font->glyphs[32]) << path;
    EXPECT_EQ(font->advance[32], font->advance['e']) << path;
    EXPECT_GT(font->line_height, font->glyphs['A']->height) << path;
    std::set<int> values;
    for (int c = 32; c < 256; c++) {
      const Picture* g = font->glyphs[c];
      for (int i = 0; i < g->width * g->height; i++) values.insert(g->pixels[i]);
    }
    if (fc.family < 0) {
      EXPECT_EQ(values, (std::set<int>{16, 255})) << path << ": mono background 16, ink 255";
    } else {
      // Index 16 is excluded even for the family that starts there, so family 16 allows 17 to 47
      // while family 80 allows 80 to 111. Value 0 is allowed in each.
      for (int v : values)
        ASSERT_TRUE(v == 0 || (v > 16 && v >= fc.family && v < fc.family + 32)) << path << " value " << v;
    }
  }
}

}  // namespace
