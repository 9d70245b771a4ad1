// The game's shade tables, the glow images and the colour ramps.
#include "gfx/shade.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gfx/file_error.h"
#include "gfx/pcx.h"
#include "platform/os_system.h"

ShadeTable g_shade_table;
uint8_t g_glow_images[2 * SHADE_IMAGE_BYTES];
const char* g_shade_image_dir = "";

const uint8_t k_shade_level_ramp[32] = {80, 81, 82, 83, 84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,
                                        96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111};

// The family 176..207 (the zone ramp) moves twice as far in the shift table.
static constexpr int32_t k_zone_family = 176;

int32_t shade_brightness(const Palette* palette, int32_t entry) {
  const PaletteEntry& e = palette->entries[entry & 255];
  return (int32_t)e.red + e.green + e.blue;
}

int32_t shade_search(const Palette* palette, int32_t base, int32_t target) {
  for (int32_t k = 0; k < 32; k++)
    if (shade_brightness(palette, base + k) > target) return k;
  return 31;
}

// The same search over a palette's brightness taken once: for each base the running
// maximum of its 32 entries' brightness, which first exceeds a target at the entry the
// linear search stops at and, rising, can be halved into (the tables make some hundred
// thousand searches).
struct ShadeSearch {
  int16_t highest[256][32];  // [base & 255][k]: the brightest of entries base..base + k
};

static void shade_search_prepare(ShadeSearch* s, const Palette* palette) {
  for (int32_t base = 0; base < 256; base++) {
    int32_t m = -1;
    for (int32_t k = 0; k < 32; k++) {
      const int32_t b = shade_brightness(palette, base + k);
      if (b > m) m = b;
      s->highest[base][k] = (int16_t)m;
    }
  }
}

static int32_t shade_search_fast(const ShadeSearch* s, int32_t base, int32_t target) {
  const int16_t* h = s->highest[base & 255];
  if (h[31] <= target) return 31;
  int32_t lo = 0, hi = 31;  // h[hi] > target
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    if (h[mid] > target)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

// Family base of c as a signed value: -16 for 0..15 and 240..255.
static int32_t signed_family_base(int32_t c) { return ((c + 16) & 0xE0) - 16; }

// Brightness added by row j of a light table (before table 0's halving).
static int32_t light_amount(int32_t j) {
  if (j == 0) return 16;
  if (j == 1) return 64;
  int32_t l = 15 - j;
  if (l == 13) return 675;
  if (l == 12) return 470;
  if (l == 11) return 335;
  return l * (l + 4) + 4;
}

static void build_light_table(uint8_t* out, const Palette* palette, const ShadeSearch* search, int32_t t) {
  int32_t b = k_shade_family[t & 7];
  for (int32_t j = 0; j < SHADE_LEVELS; j++) {
    int32_t add = light_amount(j);
    if (t == 0 && j >= 2) add /= 2;
    for (int32_t c = 0; c < 256; c++) {
      int32_t a;
      if (j <= 1)
        a = 48;
      else if (t == 0 || t == 3)
        a = signed_family_base(c);
      else
        a = b;
      if (c >= b && c <= b + 31) a = b;
      if (a < 16) a = 16;
      int32_t s = shade_brightness(palette, c);
      int32_t target = (t == 3) ? s * j / 15 : s + add;
      out[j * 256 + c] = (uint8_t)(a + shade_search_fast(search, a, target));
    }
  }
}

static void build_shift_table(uint8_t* out) {
  for (int32_t j = 0; j < SHADE_LEVELS; j++) {
    int32_t v = k_shade_shift[15 - j];
    for (int32_t c = 0; c < 256; c++) {
      if (c < 16 || c >= 240) {
        out[j * 256 + c] = (uint8_t)c;
        continue;
      }
      int32_t a = signed_family_base(c);
      int32_t p = c - a;
      int32_t q = p + (a == k_zone_family ? 2 * v : v);
      // Held inside the family at both ends: a darkening shift must not reach the family
      // below (or, for the first family, the single colours under 16).
      if (q > 31) q = 31;
      if (q < 0) q = 0;
      out[j * 256 + c] = (uint8_t)(a + q);
    }
  }
}

// Smallest shade that row j (M = 15 - j) of a level table allows.
static int32_t level_minimum(int32_t j) {
  int32_t m = 15 - j;
  int32_t lim = m >= 10 ? (int32_t)std::sqrt(80.0 * m) : (int32_t)((double)(m * m) / SHADE_LEVEL_K);
  return lim > 31 ? 31 : lim;
}

static void build_level_table(uint8_t* out, const Palette* palette, const ShadeSearch* search, int32_t t) {
  int32_t b = k_shade_family[t - 8];
  for (int32_t c = 0; c < 256; c++) out[c] = (uint8_t)c;  // row 0: the identity
  for (int32_t j = 1; j < SHADE_LEVELS; j++) {
    int32_t lim = level_minimum(j);
    for (int32_t c = 0; c < 256; c++) {
      int32_t a = b;
      int32_t target = shade_brightness(palette, c);
      if (t == 11) {
        a = (c > 16 && c < 240) ? signed_family_base(c) : 48;
        target = target * j / 15;
      }
      int32_t k = shade_search_fast(search, a, target);
      if (t != 11 && k < lim) k = lim;
      out[j * 256 + c] = t == 13 ? k_shade_level_ramp[k] : (uint8_t)(a + k);
    }
  }
}

void shade_build_tables(ShadeTable* table, const Palette* palette) {
  ShadeSearch search;
  shade_search_prepare(&search, palette);
  for (int32_t t = 0; t < SHADE_TABLES; t++) {
    uint8_t* out = table->entries + shade_index((uint32_t)t, 0, 0);
    if (t <= SHADE_LIGHT_LAST)
      build_light_table(out, palette, &search, t);
    else if (t == SHADE_SHIFT_TABLE)
      build_shift_table(out);
    else
      build_level_table(out, palette, &search, t);
  }
}

void shade_tables_build(ShadeTable* table, const Palette* palette, const void* other) {
  (void)other;  // handed on by the display command; the tables do not need it
  shade_build_tables(table, palette);
  // A glow image that cannot be read leaves its part of the buffer as it was; the reader
  // has said which file and why, and that is shown.
  if (!shade_load_image(g_glow_images, SHADE_IMAGE_FIRST)) os_debug_output(gfx_file_error());
  if (!shade_load_image(g_glow_images + SHADE_IMAGE_BYTES, SHADE_IMAGE_SECOND)) os_debug_output(gfx_file_error());
}

static void image_path(char* out, size_t size, const char* stem, int32_t number) {
  snprintf(out, size, "%s%s%d.pcx", g_shade_image_dir ? g_shade_image_dir : "", stem, (int)number);
}

bool shade_load_image(uint8_t* buffer, int32_t number) {
  char path[512];
  image_path(path, sizeof path, "glow", number);
  int32_t size = pcx_picture_size(path);
  if (size <= 0) return false;  // the reader has said why
  uint8_t* block = new (std::align_val_t(alignof(Picture)), std::nothrow) uint8_t[(size_t)size];
  if (!block) return gfx_file_fail(path, "out of memory for %d bytes", (int)size);
  bool ok = pcx_load_picture(path, block, size, nullptr) != nullptr;
  if (ok) {
    const Picture* picture = reinterpret_cast<const Picture*>(block);
    if ((int32_t)picture->width * picture->height < SHADE_IMAGE_BYTES) {
      ok = gfx_file_fail(path, "glow image of %d x %d pixels has fewer than %d", picture->width, picture->height,
                         SHADE_IMAGE_BYTES);
    } else {
      for (int32_t i = 0; i < SHADE_IMAGE_BYTES; i++) buffer[i] = picture->pixels[i] > 15 ? 15 : picture->pixels[i];
    }
  }
  ::operator delete[](block, std::align_val_t(alignof(Picture)));
  return ok;
}

int32_t shade_load_images(uint8_t* buffer) {
  int32_t loaded = 0;
  if (shade_load_image(buffer, SHADE_IMAGE_FIRST)) loaded++;
  if (shade_load_image(buffer + SHADE_IMAGE_BYTES, SHADE_IMAGE_SECOND)) loaded++;
  return loaded;
}

bool shade_dump_image(const uint8_t* pixels, int32_t number) {
  char path[512];
  image_path(path, sizeof path, "glowdump", number);
  Picture picture = {const_cast<uint8_t*>(pixels), SHADE_IMAGE_SIDE, SHADE_IMAGE_SIDE, 0, 0};
  return gfx_save_picture(&picture, path);
}

static int32_t component(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

static uint8_t map_colour(const ColourMap64K* colour_map, double r, double g, double b) {
  // Converted toward zero, then held to 0..255 so that the index stays inside the map.
  return colour_map->entries[colour_map_index((uint32_t)component((int32_t)r), (uint32_t)component((int32_t)g),
                                              (uint32_t)component((int32_t)b))];
}

void ramp_two_colours(const ColourMap64K* colour_map, uint8_t* ramp, int16_t r0, int16_t g0, int16_t b0, int16_t r1,
                      int16_t g1, int16_t b1) {
  // (first - second) x i / D, multiplied before dividing so that whole values stay whole.
  for (int32_t i = 0; i < 32; i++)
    ramp[i] = map_colour(colour_map, (r0 - r1) * i / SHADE_RAMP_D + r1, (g0 - g1) * i / SHADE_RAMP_D + g1,
                         (b0 - b1) * i / SHADE_RAMP_D + b1);
}

void ramp_five_colours(const ColourMap64K* colour_map, uint8_t* ramp, int16_t r0, int16_t g0, int16_t b0, int16_t r1,
                       int16_t g1, int16_t b1, int16_t r2, int16_t g2, int16_t b2, int16_t r3, int16_t g3, int16_t b3,
                       int16_t r4, int16_t g4, int16_t b4) {
  const int16_t key[5][3] = {{r0, g0, b0}, {r1, g1, b1}, {r2, g2, b2}, {r3, g3, b3}, {r4, g4, b4}};
  for (int32_t k = 0; k < 4; k++) {
    const int16_t* from = key[k];
    const int16_t* to = key[k + 1];
    for (int32_t i = 0; i < 8; i++)
      ramp[8 * k + i] =
          map_colour(colour_map, from[0] + (to[0] - from[0]) * i / SHADE_RAMP_E,
                     from[1] + (to[1] - from[1]) * i / SHADE_RAMP_E, from[2] + (to[2] - from[2]) * i / SHADE_RAMP_E);
  }
}
