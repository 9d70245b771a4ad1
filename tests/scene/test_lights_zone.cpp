// The scene lights (flash decay and restart, the timed follow), the zone colours and the
// light-level image, and the scene's set-up and tear-down.
#include <cmath>
#include <cstring>

#include "app/app.h"
#include "scene/surface.h"
#include "script/hooks.h"
#include "tests/scene/scene_fixture.h"

namespace scene_test {
namespace {

class Lights : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    scene_build_main();
  }
  Light* flash() { return static_cast<Light*>(g_flash_light->type_data); }
  bool enabled(SceneNode* n) {
    for (int32_t i = 0; i < g_r3d_light_enables.used; i++)
      if (g_r3d_light_enables.slots[i] == n) return true;
    return false;
  }
};

TEST_F(Lights, AFlashDecaysForItsTicksThenGoesOut) {
  const Vec3d at = {100, 200, 300};
  light_flash(&at, 20);
  ASSERT_TRUE(enabled(g_flash_light));
  EXPECT_FLOAT_EQ(g_flash_light->transform.data.matrix.m[3][2], 300.0f);
  EXPECT_FLOAT_EQ(flash()->attenuation_constant, SCENE_FLASH_CONSTANT);
  // 20 ticks in frames of 2: nine dimming frames, out in the tenth; by then the light is
  // about 110 times dimmer than it started.
  float last = flash()->attenuation_constant;
  for (int frame = 1; frame <= 9; frame++) {
    lights_update();
    EXPECT_GT(flash()->attenuation_constant, last) << frame;
    last = flash()->attenuation_constant;
    EXPECT_TRUE(enabled(g_flash_light));
  }
  EXPECT_NEAR(last / SCENE_FLASH_CONSTANT, std::pow(110.0f, 0.9f), 0.5f);
  lights_update();
  EXPECT_FALSE(enabled(g_flash_light));
}

TEST_F(Lights, AFlashWhileLitRestartsWithoutASecondEnable) {
  const Vec3d at = {0, 0, 0};
  light_flash(&at, 20);
  lights_update();
  lights_update();
  const int32_t used = g_r3d_light_enables.used;
  light_flash(&at, 40);
  EXPECT_EQ(g_r3d_light_enables.used, used);
  EXPECT_EQ(g_flash_ticks, 40);
  EXPECT_FLOAT_EQ(flash()->attenuation_constant, SCENE_FLASH_CONSTANT) << "full brightness again";
}

TEST_F(Lights, NoFlashWithoutTheOptionOrForNoTime) {
  const Vec3d at = {0, 0, 0};
  g_flash_lights_option = 0;
  light_flash(&at, 20);
  EXPECT_FALSE(enabled(g_flash_light));
  g_flash_lights_option = 255;
  light_flash(&at, 0);  // would divide by zero and never go out
  EXPECT_FALSE(enabled(g_flash_light));
  EXPECT_EQ(g_flash_ticks, 0);
  light_flash(&at, 1);
  EXPECT_TRUE(enabled(g_flash_light));
}

// A timed follow ends in the frame in which its ticks first fall below 0, also when they
// pass through exactly 0 on the way (which would otherwise hold the follow for ever).
TEST_F(Lights, ATimedFollowEndsWhenItsTicksFallBelowZero) {
  struct Case {
    int32_t ticks, frame_ticks, ending_frame;
  } cases[] = {{100, 2, 51}, {100, 3, 34}, {7, 7, 2}, {1, 20, 1}};
  WorldObject* star = thing(nullptr, {0, 0, 100000});
  WorldObject* other = thing(nullptr, {5000, 0, 0});
  for (const Case& c : cases) {
    g_light_source_object = star;
    light_follow_set(other, nullptr, c.ticks, 255);
    EXPECT_EQ(static_cast<Light*>(g_sun_light->type_data)->flags & R3D_LIGHT_KIND_MASK, R3D_LIGHT_POINT);
    g_frame_ticks = c.frame_ticks;
    int frame = 0;
    while (g_light_follow_object == other && frame < 1000) {
      frame++;
      lights_update();
    }
    EXPECT_EQ(frame, c.ending_frame) << c.ticks << " ticks in frames of " << c.frame_ticks;
    EXPECT_EQ(g_light_follow_object, star);
    EXPECT_EQ(static_cast<Light*>(g_sun_light->type_data)->flags & R3D_LIGHT_KIND_MASK, R3D_LIGHT_DIRECTIONAL);
  }
  // Untimed: it stays.
  light_follow_set(other, nullptr, 0, 0);
  for (int i = 0; i < 100; i++) lights_update();
  EXPECT_EQ(g_light_follow_object, other);
}

TEST_F(Lights, TheSunFollowsAnObjectFromThePlayersCraft) {
  WorldObject* star = thing(nullptr, {0, 0, 50000});
  g_player_craft = thing(nullptr, {0, 0, 0});
  light_follow_set(star, nullptr, 0, 0);
  lights_update();
  const Mat3x4& m = g_sun_light->transform.data.matrix;
  EXPECT_FLOAT_EQ(m.m[3][2], 50000.0f) << "at the star";
  // Its z axis points from the craft towards the star.
  EXPECT_NEAR(m.m[2][2], 1.0f, 1e-5f);
  EXPECT_NEAR(m.m[2][0], 0.0f, 1e-5f);
}

// The main scene's lights are disabled and forgotten with the scene, so that a world
// step between a dropped script's reset and the next build uses no freed node.
TEST_F(Lights, SceneDestroyDisablesAndForgetsEveryLightAndRoot) {
  const Vec3d at = {0, 0, 0};
  light_flash(&at, 20);
  ASSERT_EQ(g_r3d_light_enables.used, 2);
  scene_destroy();
  EXPECT_EQ(g_r3d_light_enables.used, 0);
  EXPECT_EQ(g_sun_light, nullptr);
  EXPECT_EQ(g_flash_light, nullptr);
  EXPECT_EQ(g_scene_camera, nullptr);
  EXPECT_EQ(g_scene_root, nullptr);
  EXPECT_EQ(g_scene_unbuilt, 255);
  lights_update();
  light_flash(&at, 20);
  light_follow_set(nullptr, nullptr, 10, 0);
  light_preset_dim();
  EXPECT_EQ(g_r3d_light_enables.used, 0);
}

// ---- Zone colours ----

class Zone : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    scene_build_main();
    g_second_backdrop = 255;
  }
  PaletteEntry at(int i) { return g_palette->entries[i]; }
};

TEST_F(Zone, ARampApproachesItsColourWithoutReachingIt) {
  palette_ramp(176, 16, 160, 80, 32, 0, 0, 0);
  EXPECT_EQ(at(176).red, 0);
  EXPECT_EQ(at(184).red, 80);
  EXPECT_EQ(at(191).red, 150) << "15/16 of the way";
  EXPECT_EQ(at(191).green, 75);
  EXPECT_EQ(at(191).blue, 30);
}

TEST_F(Zone, NothingChangesWithoutTheSecondBackdrop) {
  g_second_backdrop = 0;
  const Palette before = *g_palette;
  zone_set_colours(4);
  zone_set_scheme(-1);
  EXPECT_EQ(std::memcmp(&before, g_palette, sizeof before), 0);
  EXPECT_EQ(g_light_lookup, nullptr);
}

TEST_F(Zone, SchemesByKindWithTheDefaultForUnknownKinds) {
  zone_set_colours(999);  // not in the kind map: scheme 3, one tone
  const ZoneColourScheme& s3 = k_zone_first[ZONE_DEFAULT_SCHEME];
  EXPECT_EQ(at(176).red, 0);
  EXPECT_EQ(at(192).red, s3.r / 2);
  ASSERT_TRUE(g_light_lookup) << "the image is built and registered";
  EXPECT_EQ(r3d_map_find(k_scene_light_lookup_name), g_light_lookup);
  zone_set_colours(2);  // scheme 1, two-tone: the upper half starts at the second colour
  EXPECT_EQ(at(192).green, k_zone_second[1].g);
}

TEST_F(Zone, TheAmbientZoneDimsTheSunAndLeavingItRestoresItOnce) {
  Light* sun = static_cast<Light*>(g_sun_light->type_data);
  zone_set_colours(ZONE_KIND_AMBIENT);
  EXPECT_EQ(g_zone_ambient, 255);
  EXPECT_EQ(at(192).red, 48) << "the ambient ramps";
  light_preset_dim();
  zone_set_colours(4);
  EXPECT_EQ(g_zone_ambient, 0);
  EXPECT_FLOAT_EQ(sun->attenuation_constant, 1.0f);
  EXPECT_EQ(sun->flags & R3D_LIGHT_KIND_MASK, R3D_LIGHT_DIRECTIONAL);
  light_preset_dim();
  zone_set_colours(5);  // not leaving the ambient zone now: the sun stays as it is
  EXPECT_FLOAT_EQ(sun->attenuation_constant, 0.025f);
  zone_set_colours(ZONE_KIND_AMBIENT);
  EXPECT_EQ(at(192).red, 48) << "entering again sets the ambient ramps again";
}

// Cells of the light-level image worked out by hand from the rules.
TEST_F(Zone, LightLevelCells) {
  struct Cell {
    int16_t mode, strength;
    int32_t j, i;
    uint8_t value;
  } cells[] = {
      {0, 0, 10, 40, 10},      {0, 0, 250, 0, 250},     // fixed entries map to themselves
      {0, 0, 60, 0, 48},       {0, 0, 60, 31, 59},      // plain: from the band start up to j
      {0, 0, 60, 63, 74},      {0, 0, 70, 63, 78},      // ... then towards the band's top (d = 15, or 79 - 70)
      {176, 31, 200, 0, 199},  {176, 31, 200, 7, 178},  // glow rows: mode + f x strength x h / 256, f = 8 - row
      {176, 31, 200, 49, 45},  {176, 31, 200, 50, 45},  // the zone band, in the grey band: its peak at rows 49 and 50
      {176, 31, 200, 63, 42},  {176, 31, 100, 8, 80},   // ... falling again; other bands start at their band from row 8
      {176, 31, 242, 40, 242}, {176, 31, 242, 0, 195},  // the special entries
      {-1, 8, 100, 0, 53},     {-1, 8, 242, 0, 242},    // red: glow rows, and the glow table
      {-1, 8, 242, 63, 74},    {176, 31, 245, 20, 245},
      {176, 31, 193, 49, 43},  {176, 31, 193, 50, 43},  // either side of the band's turn: m = 49 (50 would give 44)
  };
  for (const Cell& c : cells)
    EXPECT_EQ(lighttab_value(c.mode, c.strength, c.j, c.i), c.value)
        << "mode " << c.mode << " j " << c.j << " row " << c.i;
  struct Curve {
    int32_t j, i;
    uint8_t value;
  } curve[] = {{10, 30, 192}, {100, 4, 192}, {32, 5, 192}, {16, 63, 178}, {47, 63, 205}, {240, 10, 53}, {240, 63, 54}};
  for (const Curve& c : curve) EXPECT_EQ(lighttab_curve_value(c.j, c.i), c.value) << "j " << c.j << " row " << c.i;
}

// ---- Set-up ----

TEST_F(SceneTest, TheBuiltInMaterialsAndTheLoaderHooks) {
  for (Material* m : g_scene_materials) {
    ASSERT_TRUE(m);
    EXPECT_EQ(r3d_mtl_find(m->name), m);
  }
  EXPECT_EQ(g_slot_materials[0], g_scene_materials[15]);
  // The panel's texture was loaded by the map hook from models\panel_map.pix.
  Material* panel = r3d_mtl_find("sw_panel");
  ASSERT_TRUE(panel->colour_map);
  EXPECT_EQ(panel->colour_map, r3d_map_find(k_scene_preload_map));
  // With the sprite frames' map of the spark sequence's material.
  ASSERT_TRUE(r3d_mtl_find("sw_sprite_burst")->colour_map);
  // And the movie surface's map, 8-bit, which its movie's frames are decoded into.
  const Material* movie = r3d_mtl_find(k_surface_movie_material);
  ASSERT_TRUE(movie && movie->colour_map);
  EXPECT_EQ(movie->colour_map->type, R3D_PIXEL_INDEX8);
  EXPECT_EQ(g_texel_count, 3 * 64 * 64);
  // Materials and shade tables from the data folder; patterns and missing names load nothing.
  EXPECT_TRUE(r3d_mtl_find("box"));
  EXPECT_TRUE(r3d_table_find("panel_shade"));
  EXPECT_EQ(r3d_mtl_find("no_such*"), nullptr);
  EXPECT_EQ(scene_load_map_hook("pan?l_map"), nullptr);
  EXPECT_EQ(scene_load_map_hook("..\\game"), nullptr);
  EXPECT_EQ(g_texel_count, 3 * 64 * 64);
}

TEST_F(SceneTest, FifteenBitScreensGetFifteenBitMaps) {
  static Palette grey;
  for (int i = 0; i < 256; i++) grey.entries[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
  g_startup_palette = &grey;
  g_screen_pixelmap->type = R3D_PIXEL_RGB555;
  auto* b = static_cast<PixelBuffer*>(scene_load_map_hook("panel_map"));
  g_screen_pixelmap->type = R3D_PIXEL_INDEX8;
  g_startup_palette = nullptr;
  ASSERT_TRUE(b);
  EXPECT_EQ(b->type, R3D_PIXEL_RGB555);
  EXPECT_EQ(g_texel_count, 4 * 64 * 64);  // the three maps of the set-up and this one
  uint16_t corner;
  std::memcpy(&corner, b->pixels, 2);
  EXPECT_EQ(corner, (255 >> 3) << 10 | (255 >> 3) << 5 | (255 >> 3)) << "the map's frame is entry 255";
}

TEST_F(SceneTest, TheMainScene) {
  scene_build_main();
  ASSERT_TRUE(g_scene_root && g_scene_camera && g_sun_light && g_flash_light);
  EXPECT_EQ(g_scene_camera->parent, g_scene_root);
  auto* c = static_cast<Camera*>(g_scene_camera->type_data);
  EXPECT_EQ(c->type, R3D_CAMERA_PERSPECTIVE_OFFSET);
  EXPECT_FLOAT_EQ(c->hither, 1000.0f);
  EXPECT_FLOAT_EQ(c->yon, 1.0e7f);
  EXPECT_EQ(g_r3d_light_enables.used, 1) << "the sun only";
  EXPECT_FLOAT_EQ(static_cast<Light*>(g_flash_light->type_data)->attenuation_linear, 0.00004f);
  Model* null_model = scene_null_model();
  EXPECT_EQ(null_model, scene_null_model()) << "made once";
  EXPECT_TRUE(null_model->flags & R3D_MODEL_CUSTOM_RENDER);
}

}  // namespace
}  // namespace scene_test
