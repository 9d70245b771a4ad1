// swtool palette build: the game's own palette with its colour map, shade tables, glow
// images and the template picture, all made through the game's own builders and writers;
// and the summary of a colour map or shade table file for swtool info.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "gfx/raster.h"
#include "platform/os_headless.h"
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
  if (tool_extension(out) != ".pal")
    return tool_usage_error("palette build: " + out + ": the palette's name must end in .pal");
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

  // The remote view's palette: the same swatch in green shades of each colour's
  // brightness, the look of a probe's camera (the system colours at both ends stay).
  ToolImage remote = swatch;
  for (int i = 10; i < 246; i++) {
    const PaletteEntry& e = palette.entries[i];
    const int y = (e.red * 30 + e.green * 59 + e.blue * 11) / 100;
    uint8_t* out = remote.palette + 4 * i;
    out[0] = (uint8_t)(y / 5);
    out[1] = (uint8_t)y;
    out[2] = (uint8_t)(y / 3);
  }
  if (!tool_write_image(dir + "remote.pcx", remote, &err)) return error(err);
  return 0;
}

// The whole of a raw table file of exactly `size` bytes; false with the reason in err.
bool read_table(const char* path, uint8_t* out, size_t size, const char* what, std::string* err) {
  FILE* f = fopen(path, "rb");
  if (!f) {
    *err = std::string(path) + ": cannot open the file";
    return false;
  }
  size_t got = fread(out, 1, size, f);
  bool longer = fgetc(f) != EOF;
  fclose(f);
  if (got != size || longer) {
    *err = std::string(path) + ": " + what + " file holds exactly 65,536 bytes; this one holds " +
           (longer ? "more" : std::to_string(got));
    return false;
  }
  return true;
}

// The palette that the game loads beside a table (game.pal in its folder), when there is one.
bool palette_beside(const char* path, Palette* out, std::string* name) {
  *name = folder_of(path) + "game.pal";
  FILE* f = fopen(name->c_str(), "rb");
  if (!f) return false;
  fclose(f);
  ToolImage image;
  std::string err;
  if (!tool_read_image(*name, &image, &err) || !image.has_palette) return false;
  memcpy(out, image.palette, sizeof *out);
  return true;
}

}  // namespace

int tool_info_table_file(const char* path) {
  const std::string ext = tool_extension(path);
  const bool map = ext == ".map";
  if (!map && ext != ".shd") return -1;
  auto bytes = std::make_unique<uint8_t[]>(65536);
  std::string err;
  if (!read_table(path, bytes.get(), 65536, map ? "a colour map" : "a shade table", &err)) {
    fprintf(stderr, "swtool: %s\n", err.c_str());
    return 1;
  }
  printf("file: %s\n", path);
  Palette palette;
  std::string pal_name;
  const bool have_palette = palette_beside(path, &palette, &pal_name);
  if (map) {
    printf("format: colour map (65,536 entries: red and green in 5 bits, blue in 6)\n");
    bool used[256] = {};
    int count = 0;
    for (int i = 0; i < 65536; i++) {
      count += !used[bytes[(size_t)i]];
      used[bytes[(size_t)i]] = true;
    }
    printf("palette entries used: %d\n", count);
    printf("black: %d\nwhite: %d\n", bytes[colour_map_index(0, 0, 0)], bytes[colour_map_index(255, 255, 255)]);
    if (have_palette) {
      auto built = std::make_unique<ColourMap64K>();
      gfx_build_colour_map(&palette, built.get());
      printf("built from %s: %s\n", pal_name.c_str(), memcmp(built->entries, bytes.get(), 65536) == 0 ? "yes" : "no");
    }
  } else {
    printf("format: shade tables (%d tables x %d levels x 256 colours)\n", SHADE_TABLES, SHADE_LEVELS);
    // Row 0 of each level table leaves every colour as it is.
    bool identity = true;
    for (int t = SHADE_SHIFT_TABLE + 1; t < SHADE_TABLES; t++)
      for (int c = 0; c < 256; c++) identity = identity && bytes[shade_index((uint32_t)t, 0, (uint32_t)c)] == c;
    printf("level tables keep every colour at level 0: %s\n", identity ? "yes" : "no");
    if (have_palette) {
      auto built = std::make_unique<ShadeTable>();
      shade_build_tables(built.get(), &palette);
      printf("built from %s: %s\n", pal_name.c_str(), memcmp(built->entries, bytes.get(), 65536) == 0 ? "yes" : "no");
    }
  }
  printf("crc32: %08x\n", os_crc32(bytes.get(), 65536));
  return 0;
}

int cmd_palette(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[0], "build") == 0) return build(argv[1]);
  fprintf(stderr,
          "usage: swtool palette build OUT.pal\n"
          "  writes OUT.pal (768 bytes), OUT.map (colour map, 65,536 bytes), OUT.shd (shade\n"
          "  tables, 65,536 bytes), glow0.pcx, glow4.pcx and template.pcx beside it\n");
  return 2;
}
