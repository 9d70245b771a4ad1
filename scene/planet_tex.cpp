// Planet textures: the plasma field, its two coloured maps and their binding to the
// planet slots' materials.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx/pcx.h"
#include "gfx/random.h"
#include "gfx/raster.h"
#include "r3d/core/r3d_block.h"
#include "r3d/core/r3d_pixbuf.h"
#include "r3d/scene/r3d_material.h"
#include "r3d/scene/r3d_module.h"
#include "res/file.h"
#include "scene/planet.h"
#include "scene/scene.h"
#include "world/obj.h"
#include "world/part.h"
#include "world/system.h"

// Generates pairs of 8-bit planet maps by midpoint subdivision and hangs them on a planet slot's
// two materials. Seeded pairs and the named pair go through the same steps in order: plasma_make
// writes heights, tex_modulate darkens them by a picture, and apply_ramps turns them into two
// colour bands. planet_bind_textures looks a seeded pair up by name first and generates it only
// when a map is absent. The field noise draws on the shared g_tex_seed, so the number and order of
// tex_rand calls decide the picture.
uint16_t g_tex_seed = 1;

const char* const k_planet_prefix = "planet";  // compared with its end: the name "planet" itself
const char* const k_planet_tex_formats[2] = {"$pl%d_%03d_a", "$pl%d_%03d_b"};
const char* const k_planet_mod_formats[2] = {"plmod%d_a", "plmod%d_b"};
const char* const k_planet_map_formats[2] = {"%s_a", "%s_b"};
const char* const k_planet_picture_format = "models\\%s.pcx";
const char* const k_planet_named_maps[2] = {"plnamed_a", "plnamed_b"};
const char* const k_planet_named_material = "plnamed";

namespace {

// Masking wraps a coordinate only while PLASMA_SIZE is a power of two; the wrap makes opposite
// edges of the field meet.
constexpr int32_t MASK = PLASMA_SIZE - 1;
constexpr int32_t TEXELS = PLANET_TEX_SIZE * PLANET_TEX_SIZE;

// The ramps meet where their runs change: land fades out over columns 150..192, sea
// comes in over 72..118.
constexpr int32_t K_R1 = 150, K_R2 = 192, K_R3 = K_R2 - K_R1;
constexpr int32_t K_R4 = 72, K_R5 = 118, K_R6 = K_R5 - K_R4;

uint8_t* texel_row(PixelBuffer* t, int32_t y) { return t->pixels + intptr_t(y) * t->row_bytes; }

// The point (x, y) when still unset: the mean plus a fresh noise of the square's size.
void settle(uint8_t* f, int32_t x, int32_t y, int32_t c, int32_t mean) {
  // Zero doubles as the unset mark, which is why the field must start cleared. A set point returns
  // before drawing noise, so edges shared by neighbouring squares use up one draw.
  uint8_t& p = f[(y & MASK) * PLASMA_SIZE + (x & MASK)];
  if (p) return;
  const int32_t s = tex_rand();
  // The noise spans about c, centred on the mean: c = 4 gives 0..4 less 2, so -2..2.
  p = uint8_t(mean + (s >> 1) % (c + 1) - (c >> 1));
}

// The land ramp over the first map (fading out over columns 150..192) and the sea ramp
// over the second (coming in over 72..118), both over the bands high and low.
void apply_ramps(PixelBuffer* const t[2], uint8_t high, uint8_t low) {
  float ramp[PLANET_TEX_SIZE];
  for (int32_t i = 0; i < PLANET_TEX_SIZE; i++)
    ramp[i] = i < K_R1 ? 1.0f : i < K_R2 ? float(K_R2 - i) / float(K_R3) : 0.0f;
  tex_apply_ramp(t[0], high, low, ramp);
  // The one ramp array is reused, so the first map must be finished before this refill. Column 95
  // gives 23/46 = 0.5 here, as column 171 gives 21/42 above.
  for (int32_t i = 0; i < PLANET_TEX_SIZE; i++)
    ramp[i] = i < K_R4 ? 0.0f : i < K_R5 ? float(i - K_R4) / float(K_R6) : 1.0f;
  tex_apply_ramp(t[1], high, low, ramp);
}

}  // namespace

uint16_t tex_rand() {
  // The state is kept modulo 65536 and returned whole, so a seed of 1 yields 27558 and a seed of 0
  // still moves on, to 13849.
  g_tex_seed = uint16_t(uint32_t(g_tex_seed) * 13709u + 13849u);
  return g_tex_seed;
}

// c is half the side of the square at (x, y). Reordering the points or the four recursive calls
// changes the draws each point gets, and so every generated map.
void plasma_subdivide(int32_t x, int32_t y, int32_t c, uint8_t* f) {
  const int32_t x0 = x & MASK, x1 = (x + c) & MASK, x2 = (x + 2 * c) & MASK;
  const int32_t y0 = y & MASK, y1 = (y + c) & MASK, y2 = (y + 2 * c) & MASK;
  auto at = [f](int32_t px, int32_t py) -> int32_t { return f[py * PLASMA_SIZE + px]; };
  settle(f, x1, y0, c, (at(x2, y0) + at(x0, y0)) >> 1);
  settle(f, x0, y1, c, (at(x0, y2) + at(x0, y0)) >> 1);
  settle(f, x1, y2, c, (at(x2, y2) + at(x0, y2)) >> 1);
  settle(f, x2, y1, c, (at(x2, y2) + at(x2, y0)) >> 1);
  // The centre averages the four edge midpoints, so it has to come after them.
  settle(f, x1, y1, c, (at(x0, y1) + at(x2, y1) + at(x1, y2) + at(x1, y0)) >> 2);
  // At c = 1 the midpoints are direct neighbours of the corners and nothing is left between them.
  if (c < 2) return;
  const int32_t h = c >> 1;
  plasma_subdivide(x, y, h, f);
  plasma_subdivide(x + c, y, h, f);
  plasma_subdivide(x, y + c, h, f);
  plasma_subdivide(x + c, y + c, h, f);
}

void plasma_make(uint8_t seed, PixelBuffer* a, PixelBuffer* b) {
  uint8_t* f = static_cast<uint8_t*>(std::calloc(size_t(PLASMA_SIZE) * PLASMA_SIZE, 1));
  // Without memory for the field both maps keep their old texels, and the caller is not told.
  if (!f) return;
  f[0] = seed;
  plasma_subdivide(0, 0, PLANET_TEX_SIZE, f);
  for (int32_t i = 0; i < PLANET_TEX_SIZE; i++) {
    // Map row i averages field rows 2i and 2i + 1, so row 3 uses rows 6 and 7. Columns are not
    // averaged: the first map takes the left PLANET_TEX_SIZE columns, the second the next ones.
    const uint8_t* r0 = f + (2 * i) * PLASMA_SIZE;
    const uint8_t* r1 = r0 + PLASMA_SIZE;
    uint8_t* ta = a ? texel_row(a, i) : nullptr;
    uint8_t* tb = b ? texel_row(b, i) : nullptr;
    for (int32_t j = 0; j < PLANET_TEX_SIZE; j++) {
      if (ta) ta[j] = uint8_t((r0[j] + r1[j]) >> 1);
      if (tb) tb[j] = uint8_t((r0[PLANET_TEX_SIZE + j] + r1[PLANET_TEX_SIZE + j]) >> 1);
    }
  }
  std::free(f);
}

void tex_apply_ramp(PixelBuffer* t, uint8_t high, uint8_t low, const float ramp[PLANET_TEX_SIZE]) {
  for (int32_t y = 0; y < PLANET_TEX_SIZE; y++) {
    uint8_t* row = texel_row(t, y);
    for (int32_t j = 0; j < PLANET_TEX_SIZE; j++) {
      // Heights shrink to 0..31 and split at 14, giving -14..17. Texel 200 gives 11, so high 48
      // with ramp 0.5 ends at 53; texel 40 gives -9, so low 16 with ramp 1 ends at 25. A ramp of 0
      // leaves the bare band value.
      const int32_t c = (row[j] >> 3) - 14;
      row[j] = uint8_t(int32_t(c >= 0 ? float(high) + float(c) * ramp[j] : float(low) - float(c) * ramp[j]));
    }
  }
}

bool tex_modulate(PixelBuffer* t, const char* name) {
  char game[128], host[FILE_HOST_PATH_MAX];
  const int n = snprintf(game, sizeof game, k_planet_picture_format, name);
  if (n < 0 || size_t(n) >= sizeof game || !file_exists(game) || !file_host_path(game, host, sizeof host)) return false;
  PcxImage* picture = pcx_load(host);
  // Without its picture the map keeps its full brightness.
  if (!picture) return false;
  // A smaller picture darkens only the top left part of the map; a larger one is cropped.
  const int32_t w = picture->width < PLANET_TEX_SIZE ? picture->width : PLANET_TEX_SIZE;
  const int32_t h = picture->height < PLANET_TEX_SIZE ? picture->height : PLANET_TEX_SIZE;
  for (int32_t y = 0; y < h; y++) {
    uint8_t* row = texel_row(t, y);
    const uint8_t* q = picture->data + intptr_t(y) * picture->width;
    // The factor runs from 128 to 255 over 256, so a texel of 200 becomes 100 under picture value
    // 0 and 199 under 255.
    for (int32_t x = 0; x < w; x++) row[x] = uint8_t((((q[x] >> 1) + 128) * row[x]) >> 8);
  }
  pcx_free(picture);
  return true;
}

void planet_texture_names(int32_t a, int32_t b, char* name_a, char* name_b, int32_t size) {
  // Only the low eight bits of b enter the name: b = 5 and b = 261 name the same pair.
  snprintf(name_a, size_t(size), k_planet_tex_formats[0], int(a), int(b & 255));
  snprintf(name_b, size_t(size), k_planet_tex_formats[1], int(a), int(b & 255));
}

bool planet_textures(int32_t a, int32_t b, PixelBuffer** out_a, PixelBuffer** out_b) {
  // Reseeding from a and b makes the same pair of numbers give the same maps whatever was drawn
  // before.
  g_tex_seed = uint16_t((a * b) & 0x7FFF);
  PixelBuffer* t[2] = {r3d_pix_allocate(R3D_PIXEL_INDEX8, PLANET_TEX_SIZE, PLANET_TEX_SIZE, nullptr, 0),
                       r3d_pix_allocate(R3D_PIXEL_INDEX8, PLANET_TEX_SIZE, PLANET_TEX_SIZE, nullptr, 0)};
  // Both maps or none: a lone buffer is freed, and the out pointers stay untouched on failure.
  if (!t[0] || !t[1]) {
    for (PixelBuffer* p : t)
      if (p) r3d_pix_free(p);
    return false;
  }
  g_texel_count += 2 * TEXELS;
  plasma_make(uint8_t(b & 255), t[0], t[1]);
  char names[2][32];
  planet_texture_names(a, b, names[0], names[1], int32_t(sizeof names[0]));
  for (int i = 0; i < 2; i++) {
    char mod[32];
    snprintf(mod, sizeof mod, k_planet_mod_formats[i], int(a));
    // This must precede the ramps, since it darkens heights and not colours: 200 cut to 100 falls
    // below the split and moves to the low band.
    tex_modulate(t[i], mod);
  }
  const int32_t s1 = tex_rand(), s2 = tex_rand();
  // The bands start at 16, 48 and so on up to 208; the ramp adds at most 17, so the result still
  // fits a byte.
  const uint8_t high = uint8_t(32 * (s1 % 7) + 16), low = uint8_t(32 * (s2 % 7) + 16);
  apply_ramps(t, high, low);
  // Registered once their texels are final, so the library prepares what is drawn.
  for (int i = 0; i < 2; i++) {
    t[i]->identifier = r3d_res_strdup(t[i], names[i]);  // owned by the buffer, freed with it
    r3d_map_add(t[i]);
  }
  if (out_a) *out_a = t[0];
  if (out_b) *out_b = t[1];
  return true;
}

void planet_bind_textures(WorldObject* obj, const char* name, Material** out_a, Material** out_b, int16_t slot) {
  PixelBuffer* ta = nullptr;
  PixelBuffer* tb = nullptr;
  char names[2][96];
  // The count of 7 takes in the terminating zero, so "planet" must match whole. The '$' accepts
  // the generated names that this branch itself stores in the part.
  if (name && (strncmp(name, k_planet_prefix, 7) == 0 || name[0] == '$') && obj && obj->controller) {
    const intptr_t* s = obj->controller->slot;
    const int32_t a = int32_t(s[CTRL_SLOT_PLANET_STYLE]), b = int32_t(s[CTRL_SLOT_NAME_SEED]);
    planet_texture_names(a, b, names[0], names[1], int32_t(sizeof names[0]));
    ta = r3d_map_find(names[0]);
    tb = r3d_map_find(names[1]);
    if (!ta || !tb) planet_textures(a, b, &ta, &tb);
    // The planet part names its first map from now on, so it binds by seeds again. A root
    // without that part has nothing to rename.
    PartNode* root = obj->controller->root;
    // The part borrows the buffer's own string, so the name is valid only as long as that map
    // lives.
    if (ta && root && root->child) root->child->material_name = const_cast<char*>(ta->identifier);
  } else if (name) {
    for (int i = 0; i < 2; i++) snprintf(names[i], sizeof names[i], k_planet_map_formats[i], name);
    ta = r3d_map_find(names[0]);
    tb = r3d_map_find(names[1]);
  }
  // A slot outside 0..2 binds nothing and hands back null materials, though the maps may still
  // have been generated.
  Material* ma = slot >= 0 && slot < 3 ? g_slot_materials[2 * slot] : nullptr;
  Material* mb = slot >= 0 && slot < 3 ? g_slot_materials[2 * slot + 1] : nullptr;
  PixelBuffer* maps[2] = {ta, tb};
  Material* ms[2] = {ma, mb};
  for (int i = 0; i < 2; i++) {
    if (!ms[i]) continue;
    ms[i]->colour_map = maps[i];
    ms[i]->index_shade = g_light_lookup;
    r3d_mtl_update(ms[i], 0x7FFF);
  }
  if (out_a) *out_a = ma;
  if (out_b) *out_b = mb;
}

void material_set_transparent(Material* m, bool on) {
  if (!m) return;
  const uint32_t flags = on ? (m->flags | 0x20u) : (m->flags & ~0x20u);
  // An unchanged state skips the material update, so repeating the same call costs little.
  if (flags == m->flags) return;
  m->flags = flags;
  r3d_mtl_update(m, 0x7FFF);
}

void part_release_detail_model(PartNode* p) {
  if (!p) return;
  // With the model null, lod_select asks for a planet slot again once the part is large enough.
  p->model = nullptr;
  // A body's part attached without a model of its own has no null level of its own.
  if (p->node) p->node->model = p->lod_models[2] ? p->lod_models[2] : scene_null_model();
}

void tex_scale_add(PixelBuffer* t, uint8_t a, const float factors[PLANET_TEX_SIZE]) {
  if (!t) return;
  for (int32_t y = 0; y < PLANET_TEX_SIZE; y++) {
    uint8_t* row = texel_row(t, y);
    // Works in place on heights cut to 0..31: texel 200 with a = 16 and factor 0.5 gives 28. The
    // factors must keep the sum within a byte.
    for (int32_t j = 0; j < PLANET_TEX_SIZE; j++) row[j] = uint8_t(int32_t(float(a) + float(row[j] >> 3) * factors[j]));
  }
}

// Returns a new left-right mirrored buffer that has no identifier and is not registered; the
// caller owns it. The source must be at least PLANET_TEX_SIZE square.
PixelBuffer* tex_mirror_copy(PixelBuffer* t) {
  if (!t) return nullptr;
  PixelBuffer* m = r3d_pix_allocate(R3D_PIXEL_INDEX8, PLANET_TEX_SIZE, PLANET_TEX_SIZE, nullptr, 0);
  if (!m) return nullptr;
  for (int32_t y = 0; y < PLANET_TEX_SIZE; y++) {
    const uint8_t* from = texel_row(t, y);
    uint8_t* to = texel_row(m, y);
    for (int32_t j = 0; j < PLANET_TEX_SIZE; j++) to[j] = from[PLANET_TEX_SIZE - 1 - j];
  }
  return m;
}

void planet_textures_named() {
  PixelBuffer* t[2] = {r3d_map_find(k_planet_named_maps[0]), r3d_map_find(k_planet_named_maps[1])};
  if (!t[0] || !t[1]) return;
  // Only the corner value comes from sw_rand; the noise continues from wherever g_tex_seed stands.
  plasma_make(uint8_t(sw_rand() & 0x7F), t[0], t[1]);
  for (int i = 0; i < 2; i++) {
    char mod[32];
    snprintf(mod, sizeof mod, k_planet_mod_formats[i], int(sw_rand() % 4));
    tex_modulate(t[i], mod);
  }
  // The land and sea ramps over random bands.
  const uint8_t high = uint8_t(32 * (sw_rand() % 7) + 16), low = uint8_t(32 * (sw_rand() % 7) + 16);
  apply_ramps(t, high, low);
  // These maps are already registered, so the library has to be told that their texels changed.
  for (PixelBuffer* p : t) r3d_map_update(p, 0xFFF);
  planet_bind_textures(nullptr, k_planet_named_material, nullptr, nullptr, 0);
}

void debug_texture_view(const char* name) {
  // The name counts only while no light lookup is set.
  PixelBuffer* t = g_light_lookup ? g_light_lookup : r3d_map_find(name);
  if (!t || !t->pixels) return;
  const int32_t rows = t->height < 64 ? t->height : 64, cols = t->width < 256 ? t->width : 256;
  for (int32_t y = 0; y < rows; y++) {
    const uint8_t* row = t->pixels + intptr_t(y) * t->row_bytes;
    for (int32_t j = 0; j < cols; j++) {
      // Each texel is drawn two pixels wide: column 10 lands on x = 20 and 21.
      gfx_plot_back(row[j], int16_t(2 * j), int16_t(y));
      gfx_plot_back(row[j], int16_t(2 * j + 1), int16_t(y));
    }
  }
}
