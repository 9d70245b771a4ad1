// Planet textures: the plasma field and its wrap, the colour bands, the modulation
// picture, the pair named by seeds and its binding to a slot's materials.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "gfx/pcx.h"
#include "platform/os_headless.h"
#include "r3d/core/r3d_pixbuf.h"
#include "r3d/scene/r3d_material.h"
#include "r3d/scene/r3d_module.h"
#include "scene/planet.h"
#include "tests/scene/scene_fixture.h"
#include "world/movers.h"
#include "world/system.h"

namespace scene_test {
namespace {

class PlanetTex : public SceneTest {
 protected:
  void TearDown() override {
    for (PixelBuffer* t : made)
      if (t) r3d_pix_free(t);
    SceneTest::TearDown();
  }
  PixelBuffer* texture() {
    PixelBuffer* t = r3d_pix_allocate(R3D_PIXEL_INDEX8, PLANET_TEX_SIZE, PLANET_TEX_SIZE, nullptr, 0);
    made.push_back(t);
    return t;
  }
  static uint8_t at(PixelBuffer* t, int x, int y) { return t->pixels[y * t->row_bytes + x]; }
  static uint32_t crc(PixelBuffer* t) {
    uint32_t c = 0;
    for (int y = 0; y < PLANET_TEX_SIZE; y++) c = os_crc32(t->pixels + y * t->row_bytes, PLANET_TEX_SIZE, c);
    return c;
  }
  // Into STARWAKE_SCENE_PNG when set: the texture through the game's palette, or as grey.
  static void look(PixelBuffer* t, const char* name, bool grey) {
    const char* dir = std::getenv("STARWAKE_SCENE_PNG");
    if (!dir) return;
    uint8_t pal[1024];
    for (int i = 0; i < 256; i++) {
      const PaletteEntry& e = g_palette->entries[i];
      pal[4 * i] = grey ? uint8_t(i) : e.red, pal[4 * i + 1] = grey ? uint8_t(i) : e.green;
      pal[4 * i + 2] = grey ? uint8_t(i) : e.blue, pal[4 * i + 3] = 0;
    }
    os_write_png((std::string(dir) + "/" + name + ".png").c_str(), t->pixels, t->row_bytes, PLANET_TEX_SIZE,
                 PLANET_TEX_SIZE, pal);
  }
  // A planet object as the system makes one: seeds in its controller, the root and the
  // planet part below it (none when bare).
  WorldObject* planet(int32_t style, int32_t seed, bool bare = false) {
    WorldObject* o = thing(nullptr, Vec3{0, 0, 5000});
    o->controller->slot[CTRL_SLOT_PLANET_STYLE] = style;
    o->controller->slot[CTRL_SLOT_NAME_SEED] = seed;
    if (!bare) part_add_child(o->controller->root, nullptr, 0, 0, 0)->material_name = const_cast<char*>("planet");
    return o;
  }
  std::vector<PixelBuffer*> made;
};

TEST_F(PlanetTex, ThePlasmaFieldOfASeedIsPinnedAndWrapsRoundBothWays) {
  PixelBuffer* a = texture();
  PixelBuffer* b = texture();
  g_tex_seed = 1234;
  plasma_make(45, a, b);
  look(a, "plasma_a", true);
  look(b, "plasma_b", true);
  expect_golden(crc(a), 0x4DB63AF4u, "plasma a");
  expect_golden(crc(b), 0x39A6B08Au, "plasma b");
  // The field is a torus: a's last column meets b's first and b's last meets a's first as
  // closely as neighbouring columns inside a map do; far columns differ much more.
  auto seam = [&](PixelBuffer* l, int lx, PixelBuffer* r, int rx) {
    long d = 0;
    for (int y = 0; y < PLANET_TEX_SIZE; y++) d += std::abs(at(l, lx, y) - at(r, rx, y));
    return double(d) / PLANET_TEX_SIZE;
  };
  const double inside = seam(a, 100, a, 101), far = seam(a, 0, a, 128);
  EXPECT_LT(seam(a, 255, b, 0), 3 * inside + 2);
  EXPECT_LT(seam(b, 255, a, 0), 3 * inside + 2);
  EXPECT_GT(far, 3 * inside + 2);
  // The top row continues the bottom one.
  long d = 0;
  for (int x = 0; x < PLANET_TEX_SIZE; x++) d += std::abs(at(a, x, 0) - at(a, x, 255));
  EXPECT_LT(double(d) / PLANET_TEX_SIZE, 3 * inside + 2);
}

TEST_F(PlanetTex, HeightsBecomeShadesOfTheLandOrSeaBand) {
  PixelBuffer* t = texture();
  float ramp[PLANET_TEX_SIZE];
  for (int j = 0; j < PLANET_TEX_SIZE; j++) ramp[j] = j < 128 ? 1.0f : 0.5f;
  struct Case {
    uint8_t height;
    int column;
    uint8_t shade;
  } cases[] = {
      {112, 0, 80},   {119, 200, 80},  // the middle heights are the land base, whatever the ramp
      {120, 0, 81},   {255, 0, 97},    // land: up to 17 shades
      {120, 200, 80},                  // half a shade is truncated
      {111, 0, 145},  {0, 0, 158},     // sea: 1 to 14 shades above its base
      {0, 200, 151},
  };
  int row = 0;
  for (const Case& c : cases) t->pixels[row++ * t->row_bytes + c.column] = c.height;
  tex_apply_ramp(t, 80, 144, ramp);
  row = 0;
  for (const Case& c : cases) EXPECT_EQ(at(t, c.column, row++), c.shade) << int(c.height) << " at column " << c.column;
}

TEST_F(PlanetTex, AModulationPictureDarkensAndAMissingOneIsSkipped) {
  PixelBuffer* t = texture();
  for (int y = 0; y < PLANET_TEX_SIZE; y++) memset(t->pixels + y * t->row_bytes, 200, PLANET_TEX_SIZE);
  EXPECT_FALSE(tex_modulate(t, "no_such_picture"));
  for (int y = 0; y < PLANET_TEX_SIZE; y++)
    for (int x = 0; x < PLANET_TEX_SIZE; x++) ASSERT_EQ(at(t, x, y), 200);
  // A 2 x 2 picture: black halves, white leaves the texel nearly as it was; only its area.
  uint8_t pixels[4] = {0, 255, 0, 255}, palette[768] = {};
  PcxImage* p = pcx_create(nullptr, 0, pixels, 2, 2, palette);
  ASSERT_TRUE(p);
  p->flags |= PCX_FLAG_BORROWED_PALETTE;
  ASSERT_TRUE(pcx_write("models/sw_test_mod.pcx", p));
  pcx_free(p);
  const bool done = tex_modulate(t, "sw_test_mod");
  std::remove("models/sw_test_mod.pcx");
  ASSERT_TRUE(done);
  EXPECT_EQ(at(t, 0, 0), 100);
  EXPECT_EQ(at(t, 1, 1), 199);
  EXPECT_EQ(at(t, 2, 0), 200);
  EXPECT_EQ(at(t, 0, 2), 200);
}

TEST_F(PlanetTex, ASeedPairIsMadeOnceNamedAndBoundToTheSlotMaterials) {
  WorldObject* first = planet(3, 45);
  const int32_t texels = g_texel_count;
  g_tex_seed = 999;  // the pair does not depend on the generator's state before
  Material *ma = nullptr, *mb = nullptr;
  planet_bind_textures(first, "planet", &ma, &mb, 1);
  EXPECT_EQ(g_texel_count, texels + 131072);
  PixelBuffer* a = r3d_map_find("$pl3_045_a");
  PixelBuffer* b = r3d_map_find("$pl3_045_b");
  ASSERT_TRUE(a && b);
  look(a, "planet_a", false);
  look(b, "planet_b", false);
  expect_golden(crc(a), 0x53DEBABDu, "planet a");
  expect_golden(crc(b), 0xF49ADE80u, "planet b");
  EXPECT_EQ(ma, g_slot_materials[2]);
  EXPECT_EQ(mb, g_slot_materials[3]);
  EXPECT_EQ(ma->colour_map, a);
  EXPECT_EQ(mb->colour_map, b);
  EXPECT_EQ(ma->index_shade, g_light_lookup);
  EXPECT_STREQ(first->controller->root->child->material_name, "$pl3_045_a");

  // A planet of the same seeds (or the renamed part asking again) finds the pair by name.
  WorldObject* second = planet(3, 45 + 256);
  planet_bind_textures(second, "planet", nullptr, nullptr, 0);
  planet_bind_textures(first, first->controller->root->child->material_name, nullptr, nullptr, 2);
  EXPECT_EQ(g_texel_count, texels + 131072);
  EXPECT_EQ(g_slot_materials[0]->colour_map, a);
  EXPECT_EQ(g_slot_materials[5]->colour_map, b);

  // A root without the planet part: the pair is bound, nothing renamed.
  WorldObject* bare = planet(1, 7, true);
  planet_bind_textures(bare, "planet", nullptr, nullptr, 0);
  ASSERT_TRUE(r3d_map_find("$pl1_007_a"));
  look(r3d_map_find("$pl1_007_a"), "planet_bare_a", false);
  look(r3d_map_find("$pl1_007_b"), "planet_bare_b", false);
  EXPECT_EQ(g_slot_materials[0]->colour_map, r3d_map_find("$pl1_007_a"));
}

TEST_F(PlanetTex, APreparedSetIsFoundByItsName) {
  PixelBuffer* t[2] = {texture(), texture()};
  t[0]->identifier = "sw_test_set_a", t[1]->identifier = "sw_test_set_b";
  r3d_map_add(t[0]);
  r3d_map_add(t[1]);
  const int32_t texels = g_texel_count;
  planet_bind_textures(planet(3, 45), "sw_test_set", nullptr, nullptr, 2);
  EXPECT_EQ(g_slot_materials[4]->colour_map, t[0]);
  EXPECT_EQ(g_slot_materials[5]->colour_map, t[1]);
  EXPECT_EQ(g_texel_count, texels) << "nothing generated";
  r3d_map_remove(t[0]);
  r3d_map_remove(t[1]);
}

TEST_F(PlanetTex, TransparencySwitchesOnlyItsOwnFlag) {
  Material* m = g_slot_materials[0];
  const uint32_t before = m->flags & ~0x20u;
  material_set_transparent(m, true);
  EXPECT_EQ(m->flags, before | 0x20u);
  material_set_transparent(m, false);
  EXPECT_EQ(m->flags, before);
  material_set_transparent(nullptr, true);
}

// Four planets in view compete for the three slots.
class PlanetSlots : public PlanetTex {
 protected:
  void SetUp() override {
    PlanetTex::SetUp();
    planet_slots_reset();
    g_planet_slot_count = PLANET_SLOTS;
    g_planet_transparency = 255;
    planet_slots_init();
    // A prepared set, so binding costs no generation and a rebinding shows in the maps.
    for (int i = 0; i < 2; i++) {
      set[i] = texture();
      set[i]->identifier = i ? "sw_test_set_b" : "sw_test_set_a";
      r3d_map_add(set[i]);
    }
    for (int k = 0; k < 4; k++) {
      WorldObject* o = planet(3, 40 + k);
      parts[k] = o->controller->root->child;
      parts[k]->material_name = const_cast<char*>("sw_test_set");
    }
  }
  void TearDown() override {
    for (PixelBuffer* t : set) r3d_map_remove(t);
    planet_slots_reset();
    PlanetTex::TearDown();
  }
  int slot_of(const PartNode* p) {
    for (int i = 0; i < g_planet_slot_count; i++)
      if (g_planet_slot_owner[i] == p) return i;
    return -1;
  }
  PixelBuffer* set[2] = {};
  PartNode* parts[4] = {};
};

TEST_F(PlanetSlots, TheFourthPlanetTakesTheLowestSlotOnlyWhenItBeatsIt) {
  struct Case {
    float held[3];  // the priorities of planets 0, 1 and 2, in slots 0, 1 and 2
    float asks;     // planet 3's
    int slot;       // the slot it gets (-1: none)
  } cases[] = {
      {{10, 5, 7}, 6, 1},  {{10, 5, 7}, 5, -1},  // equal does not beat
      {{10, 5, 7}, 50, 1}, {{4, 4, 9}, 5, 0},    // the first of equal lows
      {{0, 0, 0}, 0, -1},  {{0, 0, 0}, -3, -1},
  };
  for (const Case& c : cases) {
    planet_slots_clear();
    for (int k = 0; k < 4; k++) parts[k]->model = nullptr;
    for (int k = 0; k < 3; k++) {
      parts[k]->model = planet_slot_acquire(parts[k], c.held[k], "sw_test_set");
      ASSERT_EQ(parts[k]->model, c.held[k] > 0 ? g_planet_slot_model[k] : nullptr);
    }
    if (c.held[0] <= 0) continue;
    Model* got = planet_slot_acquire(parts[3], c.asks, "sw_test_set");
    SCOPED_TRACE(testing::Message() << "asks " << c.asks);
    EXPECT_EQ(slot_of(parts[3]), c.slot);
    EXPECT_EQ(got, c.slot >= 0 ? g_planet_slot_model[c.slot] : nullptr);
    for (int k = 0; k < 3; k++) {
      const bool lost = k == c.slot;
      EXPECT_EQ(slot_of(parts[k]), lost ? -1 : k) << k;
      EXPECT_EQ(parts[k]->model == nullptr, lost) << k << ": the loser shows its null level";
    }
    if (c.slot >= 0) {
      EXPECT_FLOAT_EQ(g_planet_slot_priority[c.slot], c.asks);
    }
  }
  // After a clear, nothing at or below 0 takes a slot.
  planet_slots_clear();
  EXPECT_FALSE(planet_slot_acquire(parts[3], 0.0f, "sw_test_set"));
}

TEST_F(PlanetSlots, AHolderKeepsItsSlotAndTheSameNameRebindsNothing) {
  Model* m = planet_slot_acquire(parts[0], 10, "sw_test_set");
  ASSERT_EQ(m, g_planet_slot_model[0]);
  EXPECT_EQ(g_slot_materials[0]->colour_map, set[0]);
  EXPECT_EQ(planet_slot_acquire(parts[0], 1, "sw_test_set"), m) << "a lower priority keeps it";
  EXPECT_FLOAT_EQ(g_planet_slot_priority[0], 1.0f);
  planet_slot_set_priority(parts[0], 2);
  planet_slot_set_priority(parts[3], 50);  // holds none: nothing
  EXPECT_FLOAT_EQ(g_planet_slot_priority[0], 2.0f);
  // Fill the other two, then hand slot 0 over to a planet of the same set: the maps are
  // not bound again (a rebinding would put the set back where it was taken away).
  planet_slot_acquire(parts[1], 20, "sw_test_set");
  planet_slot_acquire(parts[2], 30, "sw_test_set");
  g_slot_materials[0]->colour_map = nullptr;
  EXPECT_EQ(planet_slot_acquire(parts[3], 3, "sw_test_set"), m);
  EXPECT_EQ(g_slot_materials[0]->colour_map, nullptr);
  // A planet of generated maps does bind, and is named by them from then on.
  parts[0]->material_name = const_cast<char*>("planet");
  EXPECT_EQ(planet_slot_acquire(parts[0], 40, "planet"), m);
  EXPECT_EQ(g_slot_materials[0]->colour_map, r3d_map_find("$pl3_040_a"));
  EXPECT_STREQ(g_planet_slot_texture[0], "$pl3_040_a");
}

TEST_F(PlanetSlots, OneSlotInUseDetailsOnePlanet) {
  planet_slots_reset();
  g_planet_slot_count = 1;
  planet_slots_init();
  EXPECT_TRUE(g_planet_slot_model[0]);
  EXPECT_FALSE(g_planet_slot_model[1]);
  EXPECT_TRUE(planet_slot_acquire(parts[0], 10, "sw_test_set"));
  EXPECT_FALSE(planet_slot_acquire(parts[1], 5, "sw_test_set"));
  EXPECT_TRUE(planet_slot_acquire(parts[2], 11, "sw_test_set"));
  EXPECT_EQ(slot_of(parts[0]), -1);
}

TEST_F(PlanetSlots, TransparencyFollowsTheSettingAndTheHolder) {
  planet_slot_acquire(parts[0], 10, "sw_test_set");
  EXPECT_EQ(planet_slot_set_transparent(parts[0], true), PLANET_SLOTS);
  EXPECT_TRUE(g_planet_slot_bound[0][0]->flags & 0x20);
  EXPECT_TRUE(g_planet_slot_bound[0][1]->flags & 0x20);
  planet_slot_set_transparent(parts[1], false);  // holds none
  EXPECT_TRUE(g_planet_slot_bound[0][0]->flags & 0x20);
  g_planet_transparency = 0;
  planet_slot_set_transparent(parts[0], true);
  EXPECT_FALSE(g_planet_slot_bound[0][0]->flags & 0x20) << "the setting keeps them opaque";
  EXPECT_FALSE(g_planet_slot_bound[0][1]->flags & 0x20);
}

TEST_F(PlanetSlots, ATexturedPlanetIsDrawnWithLandAndSea) {
  camera = thing(nullptr, Vec3{0, 0, 0});
  parts[0]->material_name = const_cast<char*>("planet");
  Model* m = planet_slot_acquire(parts[0], 10, "planet");
  ASSERT_TRUE(m);
  // The sphere shrunk by its object's matrix to fit before the camera, turned a little.
  WorldObject* o = thing(m, Vec3{0, 0, 16000}, 30, 20);
  for (int i = 0; i < 12; i++) o->body->matrix.m[i] *= 1e-4f;
  obj_sync_node(o);
  Widget* v = view(&camera);
  render(v);
  write_png("planet_slot");
  expect_golden(frame_crc(), 0xA4B5D20Fu, "planet slot");
}

TEST_F(PlanetSlots, TheSlotSphereShowsBothMapsAroundIt) {
  Model* m = g_planet_slot_model[0];
  ASSERT_TRUE(m);
  int per[3] = {};
  for (int f = 0; f < m->face_count; f++) {
    const Material* mt = m->faces[f].material;
    per[mt == g_slot_materials[0] ? 1 : mt == g_slot_materials[1] ? 2 : 0]++;
  }
  EXPECT_EQ(per[0], 0);
  EXPECT_EQ(per[1], per[2]);
  for (int v = 0; v < m->vertex_count; v++) {
    const float* p = m->vertices[v].position;
    ASSERT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), PLANET_SLOT_RADIUS, PLANET_SLOT_RADIUS * 1e-5f);
  }
}

}  // namespace
}  // namespace scene_test
