// Zone colours: the ramp of palette entries 176 to 207 from a colour scheme, and the
// light-level image through which the library shades each palette index at 64 levels.
#include <cmath>

#include "display/display.h"
#include "scene/scene.h"

// Colours zones through two shared tables: the ramp in palette entries 176 to 207 and the one
// light image, whose column is a palette index and whose row is a light level. zone_set_colours
// starts from a zone kind, zone_set_scheme from a scheme number; both write ramps with
// palette_ramp and refill the image from a per-pixel formula. A refill replaces the whole image,
// so the last build wins. While g_zone_ambient is set, zone_set_scheme keeps to the ambient
// colours.
PixelBuffer* g_light_lookup;
uint8_t g_zone_ambient;
uint8_t g_plain_light_table;

// The schemes' first (brighter) colours, their second colours and which are two-tone.
const ZoneColourScheme k_zone_first[ZONE_SCHEMES] = {
    {40, 60, 140},  {20, 90, 160},  {90, 40, 150}, {30, 50, 110},  {150, 60, 40},  {40, 120, 90},
    {120, 100, 40}, {60, 60, 60},   {150, 30, 80}, {30, 130, 150}, {100, 140, 60}, {160, 120, 90},
    {80, 20, 120},  {20, 40, 80},   {140, 90, 30}, {170, 20, 20},  {50, 90, 50},   {110, 60, 130},
    {70, 110, 160}, {150, 140, 40}, {30, 30, 90},  {100, 40, 40},  {60, 140, 140}, {90, 90, 120},
};
const ZoneColourScheme k_zone_second[ZONE_SCHEMES] = {
    {10, 10, 40}, {10, 30, 60}, {40, 10, 60}, {10, 20, 40}, {60, 20, 10}, {10, 40, 30}, {40, 30, 10}, {20, 20, 20},
    {60, 10, 30}, {10, 40, 50}, {30, 50, 20}, {60, 40, 30}, {30, 10, 50}, {5, 10, 30},  {50, 30, 10}, {60, 0, 0},
    {20, 30, 20}, {40, 20, 50}, {20, 40, 60}, {50, 50, 10}, {10, 10, 30}, {40, 10, 10}, {20, 50, 50}, {30, 30, 40},
};
const uint8_t k_zone_two_tone[ZONE_SCHEMES] = {0, 1, 1, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0};
// Zone kinds of the systems and scripts, ended by kind -1.
const ZoneKindEntry k_zone_kinds[] = {
    {0, 3},   {1, 0},   {2, 1},   {3, 2},   {4, 4},   {5, 5},   {6, 6},   {7, 7},   {8, 8},
    {9, 9},   {10, 10}, {11, 11}, {12, 12}, {13, 13}, {14, 14}, {15, 15}, {16, 16}, {17, 17},
    {20, 18}, {21, 19}, {22, 20}, {23, 21}, {24, 22}, {25, 23}, {-1, 0},
};

namespace {

// The largest index used is 8 * (4 + 1) / 4 = 10, so all eleven entries are needed.
constexpr uint8_t k_red_glow[11] = {48, 50, 54, 58, 240, 241, 242, 243, 244, 244, 244};

int16_t scheme_of(int16_t kind) {
  for (const ZoneKindEntry* e = k_zone_kinds; e->kind != -1; e++)
    if (e->kind == kind) return e->scheme;
  return ZONE_DEFAULT_SCHEME;
}

void scheme_ramps(int16_t s) {
  if (s < 0 || s >= ZONE_SCHEMES) s = ZONE_DEFAULT_SCHEME;
  const ZoneColourScheme& a = k_zone_first[s];
  const ZoneColourScheme& b = k_zone_second[s];
  if (k_zone_two_tone[s]) {
    // The upper ramp starts on exactly the second colour, which the lower one climbs towards, so
    // the two join at entry 192.
    palette_ramp(176, 16, b.r, b.g, b.b, 0, 0, 0);
    palette_ramp(192, 16, a.r, a.g, a.b, b.r, b.g, b.b);
  } else {
    palette_ramp(176, 32, a.r, a.g, a.b, 0, 0, 0);
  }
}

void ambient_ramps() {
  palette_ramp(176, 16, 48, 36, 14, 0, 0, 0);
  palette_ramp(192, 16, 52, 64, 76, 48, 36, 12);
}

// Bands are 32 wide and start at 16: 180 gives 196 & 0xE0 = 192, less 16 is 176. Valid for 16 to
// 239 only.
int32_t band_start(int32_t j) { return ((j + 16) & 0xE0) - 16; }

// Makes the image on first use, fills it, and registers or refreshes it.
template <typename Fn>
void build(Fn value) {
  if (!g_light_lookup) {
    PixelBuffer* b = r3d_pix_allocate(R3D_PIXEL_INDEX8, LIGHTTAB_COLUMNS, LIGHTTAB_ROWS, nullptr, 0);
    // g_light_lookup stays null here, so the next build tries again.
    if (!b) return;
    b->identifier = r3d_res_strdup(b, k_scene_light_lookup_name);
    for (int32_t i = 0; i < LIGHTTAB_ROWS; i++)
      for (int32_t j = 0; j < LIGHTTAB_COLUMNS; j++) b->pixels[intptr_t(i) * b->row_bytes + j] = value(j, i);
    g_light_lookup = b;
    r3d_map_add(b);
    return;
  }
  PixelBuffer* b = g_light_lookup;
  for (int32_t i = 0; i < LIGHTTAB_ROWS; i++)
    for (int32_t j = 0; j < LIGHTTAB_COLUMNS; j++) b->pixels[intptr_t(i) * b->row_bytes + j] = value(j, i);
  r3d_map_update(b, 0xFFF);
}

}  // namespace

// Entry first gets r0, g0, b0 exactly and the last stops one step short of r1, g1, b1, since t
// ends at (n - 1) / n: 32 entries from 0 to 40 end at 38.
void palette_ramp(int16_t first, int16_t n, int16_t r1, int16_t g1, int16_t b1, int16_t r0, int16_t g0, int16_t b0) {
  if (!g_palette || n <= 0) return;
  for (int32_t i = 0; i < n; i++) {
    const int32_t k = first + i;
    if (k < 0 || k > 255) continue;
    const float t = float(i) / float(n);
    PaletteEntry& e = g_palette->entries[k];
    e.red = uint8_t(int32_t(t * float(r1 - r0) + float(r0)));
    e.green = uint8_t(int32_t(t * float(g1 - g0) + float(g0)));
    e.blue = uint8_t(int32_t(t * float(b1 - b0) + float(b0)));
  }
  display_update_palette(g_palette);
}

uint8_t lighttab_value(int16_t mode, int16_t strength, int32_t j, int32_t i) {
  if (mode == 0 || g_plain_light_table) {
    if (j < 16 || j > 239) return uint8_t(j);
    const int32_t e = band_start(j);
    // d is the room left in the band, at most 15, so brightening stays inside it: 200 in band 176
    // has d = 7 and reaches 206 in row 63.
    const int32_t d = j - e >= 16 ? e + 31 - j : 15;
    if (i < 32) return uint8_t(e + i * (j - e) / 32);
    return uint8_t(j + d * (i - 32) / 32);
  }
  if (j < 16 || j > 244) return uint8_t(j);
  const bool red = mode == -1;
  // The wider mask keeps the carry of 240 to 244, whose band then starts at 240; red mode moves
  // every index to the band at 48.
  const int32_t l = red ? 48 : ((j + 16) & 0x1E0) - 16;
  const int32_t h = red ? (j - 16) & 31 : j - l;
  // Rows 0 to 7 tint, strongest in row 0: with mode 176 and strength 31, h = 31 gives 206 there
  // and 179 in row 7.
  if (i < 8) {
    const int32_t f = 8 - i;
    if (red) {
      if (j > 239) return k_red_glow[f * (h + 1) / 4];
      return uint8_t(48 + h * strength * f / 256);
    }
    const int32_t o = j > 239 ? strength * (3 * h + 14) : strength * h;
    return uint8_t(mode + f * o / 256);
  }
  int32_t m = i - 8;
  int32_t o = l;
  // Entries 176 to 207 hold the zone's ramp, so past the tint rows their surfaces borrow the band
  // at 16. From row 50 m runs backwards, from 49 down to 36.
  if (l == 176) {
    o = 16;
    m = i >= 50 ? 91 - m : int32_t(float(m) * ZONE_KZ);
  }
  if (j <= 239) {
    const int32_t r = h > 15 ? 31 - h : 15;
    if (m > 27) return uint8_t(o + h + r * (m - 28) / 28);
    return uint8_t(o + h * m / 28);
  }
  if (red) {
    const int32_t r = 6 * h;
    const int32_t t = r > 14 ? 31 - 6 * h : 15;
    if (m > 27) return uint8_t((m - 28) * t / 28 + r + 48);
    return uint8_t(m * r / 28 + 48);
  }
  if (m > 28) return uint8_t(o + h + (5 - h) * (m - 28) / 28);
  // h is at most 4, so r is 16 to 28 and never a zero divisor. The glow climbs from 48 to 64 at m
  // = r, then continues from 240.
  const int32_t r = 28 - 3 * h;
  if (r < m) return uint8_t(o + (m - r) / 3);
  return uint8_t(m * 16 / r + 48);
}

uint8_t lighttab_curve_value(int32_t j, int32_t i) {
  auto curve = [](int32_t k) {
    const int32_t n = 64 - k;
    if (n > 0) return 192 - int32_t(std::sqrt(double(n * ZONE_KC))) / 4;
    return 192 + int32_t(std::sqrt(double((k - 64) * ZONE_KC))) / 4;
  };
  if (j < 16 || j > 244) return 192;
  const int32_t a = (j - 16) & 31;
  if (j <= 239) {
    if (i < 5) return 192;
    // a = 16 lands on 64, where curve gives 192, the join of the ambient ramps; lower a goes down
    // from there and higher a up, further as i grows.
    return uint8_t(curve((a - 16) * (i - 4) / 16 + 64));
  }
  if (i < 29) {
    const int32_t a2 = 28 - 3 * a;
    return uint8_t(a2 < i ? (i - a2) / 3 + 48 : 16 * i / a2 + 48);
  }
  return uint8_t((5 - a) * (i - 28) / 28 + a + 48);
}

void lighttab_build(int16_t mode, int16_t strength) {
  build([mode, strength](int32_t j, int32_t i) { return lighttab_value(mode, strength, j, i); });
}

void lighttab_build_curve() { build(lighttab_curve_value); }

void zone_set_colours(int16_t kind) {
  if (!g_second_backdrop) return;
  scheme_ramps(scheme_of(kind));
  lighttab_build(176, 31);
  if (kind == ZONE_KIND_RED) lighttab_build(-1, 8);
  if (kind == ZONE_KIND_AMBIENT) {
    g_zone_ambient = 255;
  } else {
    // The old flag must be tested before it is cleared, so that the preset runs only on leaving
    // ambient.
    if (g_zone_ambient) light_preset_full();
    g_zone_ambient = 0;
  }
  if (g_zone_ambient) {
    ambient_ramps();
    lighttab_build_curve();
  }
}

void zone_set_scheme(int16_t s) {
  if (!g_second_backdrop) return;
  // Ambient overrides any scheme asked for until the flag is cleared, as zone_set_colours does for
  // another kind.
  if (g_zone_ambient) s = -2;
  if (s == -1) {
    lighttab_build(-1, 8);
    palette_ramp(176, 32, 140, 0, 24, 30, 0, 0);
  } else if (s == -2) {
    palette_ramp(176, 16, 0, 40, 80, 0, 0, 0);
    palette_ramp(192, 16, 30, 60, 120, 0, 40, 80);
    lighttab_build_curve();
  } else if (s >= 0) {
    scheme_ramps(s);
    lighttab_build(176, 31);
  }
}
