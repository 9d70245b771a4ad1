// swtool palette build: the game's own palette with its colour map, shade tables, glow
// images and the template picture, all made through the game's own builders and writers.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "gfx/raster.h"
#include "gfx/shade.h"
#include "tools/swtool/swtool.h"

namespace {

int error(const std::string& text) {
  fprintf(stderr, "swtool palette: %s\n", text.c_str());
  return 1;
}

struct Rgb {
  uint8_t r, g, b;
};

// The system colours at 0..9 and 246..255 (the fixed colours of a 256-colour desktop).
constexpr Rgb k_system_low[10] = {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
                                  {128, 0, 128}, {0, 128, 128}, {192, 192, 192}, {192, 220, 192}, {166, 202, 240}};
constexpr Rgb k_system_high[10] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},   {0, 255, 0},
                                   {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255}};
// The game's single colours at 10..15 and 240..245.
constexpr Rgb k_singles_low[6] = {{0, 0, 0},       {40, 40, 48},    {255, 255, 255},
                                  {255, 220, 120}, {120, 200, 255}, {255, 120, 200}};
constexpr Rgb k_singles_high[6] = {{64, 48, 32},    {128, 96, 64},   {200, 160, 100},
                                   {255, 255, 192}, {192, 255, 255}, {255, 255, 255}};
// The full colour of each family of 32 shades, by its first entry 16, 48, ..., 208: grey,
// red, orange, green, cyan, blue (the zone ramp the scene rewrites) and purple.
constexpr Rgb k_family_hue[7] = {{255, 255, 255}, {255, 40, 24}, {255, 176, 32}, {40, 230, 60},
                                 {32, 220, 230},  {40, 80, 255}, {170, 60, 240}};

// Shade k (0..31) of a family: the hue rising from near black to full at 23, then toward
// white, so that red + green + blue rises at every step. Grey simply rises to white.
Rgb family_shade(int family, int k) {
  if (family == 0) {
    uint8_t v = (uint8_t)(k * 255 / 31);
    return {v, v, v};
  }
  const Rgb& h = k_family_hue[family];
  auto part = [k](int c) {
    if (k < 24) return (uint8_t)(c * (k + 1) / 24);
    return (uint8_t)(c + (255 - c) * (k - 23) / 9);
  };
  return {part(h.r), part(h.g), part(h.b)};
}

void make_palette(Palette* p) {
  memset(p, 0, sizeof *p);
  auto set = [p](int e, Rgb c) { p->entries[e] = {c.r, c.g, c.b, 0}; };
  for (int e = 0; e < 10; e++) set(e, k_system_low[e]);
  for (int e = 0; e < 6; e++) set(10 + e, k_singles_low[e]);
  for (int f = 0; f < 7; f++)
    for (int k = 0; k < 32; k++) set(16 + 32 * f + k, family_shade(f, k));
  for (int e = 0; e < 6; e++) set(240 + e, k_singles_high[e]);
  for (int e = 0; e < 10; e++) set(246 + e, k_system_high[e]);
}

// Glow image levels: 0 outside the disc, else rising from the bright centre to 15 at the rim.
uint8_t glow_level(int image, int x, int y) {
  double dx = x - 63.5, dy = y - 63.5;
  double r = std::sqrt(dx * dx + dy * dy);
  if (image == 0) {  // a wide glow, falling off evenly
    if (r >= 63.0) return 0;
    return (uint8_t)(2 + (int)(r * 14.0 / 64.0));
  }
  if (r >= 60.0) return 0;  // a tighter core with a long faint halo
  int level = 1 + (int)(14.0 * std::sqrt(r / 60.0));
  return (uint8_t)(level > 15 ? 15 : level);
}

bool write_raw(const std::string& path, const uint8_t* bytes, size_t size, std::string* err) {
  std::string tmp = path + ".tmp";
  FILE* f = fopen(tmp.c_str(), "wb");
  if (!f) {
    *err = path + ": cannot create the file";
    return false;
  }
  bool ok = fwrite(bytes, 1, size, f) == size;
  ok = fclose(f) == 0 && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    remove(tmp.c_str());
    *err = path + ": cannot write the file";
    return false;
  }
  return true;
}

std::string folder_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string stem_of(const std::string& path) {
  std::string name = path.substr(folder_of(path).size());
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

int build(const std::string& out) {
  if (tool_extension(out) != ".pal") return error(out + ": the palette's name must end in .pal");
  const std::string dir = folder_of(out);
  const std::string stem = dir + stem_of(out);
  std::string err;

  ToolImage image;
  image.format = "palette";
  image.has_palette = true;
  Palette palette;
  make_palette(&palette);
  memcpy(image.palette, &palette, sizeof image.palette);
  if (!tool_write_image(out, image, &err)) return error(err);

  auto map = std::make_unique<ColourMap64K>();
  gfx_build_colour_map(&palette, map.get());
  if (!write_raw(stem + ".map", map->entries, sizeof map->entries, &err)) return error(err);

  auto shade = std::make_unique<ShadeTable>();
  shade_build_tables(shade.get(), &palette);
  if (!write_raw(stem + ".shd", shade->entries, sizeof shade->entries, &err)) return error(err);

  // The glow images, numbered as the shade tables load them.
  ToolImage glow = image;
  glow.width = glow.height = SHADE_IMAGE_SIDE;
  glow.pixels.resize(SHADE_IMAGE_BYTES);
  const int numbers[2] = {SHADE_IMAGE_FIRST, SHADE_IMAGE_SECOND};
  for (int i = 0; i < 2; i++) {
    for (int y = 0; y < SHADE_IMAGE_SIDE; y++)
      for (int x = 0; x < SHADE_IMAGE_SIDE; x++) glow.pixels[(size_t)(y * SHADE_IMAGE_SIDE + x)] = glow_level(i, x, y);
    if (!tool_write_image(dir + "glow" + std::to_string(numbers[i]) + ".pcx", glow, &err)) return error(err);
  }

  // The template of saved pictures and screenshots: a 16 x 16 swatch of the palette.
  ToolImage swatch = image;
  swatch.width = swatch.height = 16;
  swatch.pixels.resize(256);
  for (int i = 0; i < 256; i++) swatch.pixels[(size_t)i] = (uint8_t)i;
  if (!tool_write_image(dir + "template.pcx", swatch, &err)) return error(err);
  return 0;
}

}  // namespace

int cmd_palette(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[0], "build") == 0) return build(argv[1]);
  fprintf(stderr,
          "usage: swtool palette build OUT.pal\n"
          "  writes OUT.pal (768 bytes), OUT.map (colour map, 65,536 bytes), OUT.shd (shade\n"
          "  tables, 65,536 bytes), glow0.pcx, glow4.pcx and template.pcx beside it\n");
  return 2;
}
