// Scaled objects: the transform that grows a body by its size, the level of a body's part
// by its apparent size with its slot request, the pass over every body against the player
// craft; far models: the far file beside an object file, the card of a model's top and
// bottom surfaces, and the names cut from short names.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "r3d/core/r3d_pixbuf.h"
#include "r3d/scene/r3d_material.h"
#include "r3d/scene/r3d_model.h"
#include "r3d/scene/r3d_module.h"
#include "app/app.h"
#include "gfx/raster.h"
#include "scene/backdrop.h"
#include "scene/lwo.h"
#include "scene/lwo_write.h"
#include "scene/planet.h"
#include "scene/scaled.h"
#include "scene/sun.h"
#include "script/hooks.h"
#include "tests/scene/scene_fixture.h"
#include "tests/support/support.h"
#include "world/system.h"

namespace scene_test {
namespace {

// A body as the star systems make one: a hidden root, the planet part below it with a
// prepared texture set, its integer size in slot 4 and its radius as the system gives it.
class Scaled : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    scene_build_main();
    scene_build_backdrop();
    planet_slots_reset();
    planet_slots_init();
    for (int i = 0; i < 2; i++) {
      set[i] = r3d_pix_allocate(R3D_PIXEL_INDEX8, PLANET_TEX_SIZE, PLANET_TEX_SIZE, nullptr, 0);
      set[i]->identifier = i ? "sw_body_set_b" : "sw_body_set_a";
      r3d_map_add(set[i]);
    }
  }
  void TearDown() override {
    for (PixelBuffer* t : set) r3d_map_remove(t), r3d_pix_free(t);
    planet_slots_reset();
    SceneTest::TearDown();
  }
  // A body of size km at p (its radius size x 1000 world units, as the systems make it).
  WorldObject* body(Vec3 p, int32_t size = 6000, ObjFn transform = scaled_transform) {
    WorldObject* o = thing(nullptr, p);
    o->body->position = Vec3d{p.x, p.y, p.z};
    ObjectController* c = o->controller;
    c->transform_fn = transform;
    c->slot[CTRL_SLOT_BODY_SIZE] = size;
    c->root->flags &= ~uint32_t(PART_VISIBLE);
    PartNode* part = part_add_child(c->root, nullptr, 0, 0, 0);
    part->material_name = const_cast<char*>("sw_body_set");
    part->flags |= PART_VISIBLE | PART_BACKGROUND;
    part->radius = float(size) * 1000.0f * g_radius_scale;
    return o;
  }
  static PartNode* part_of(WorldObject* o) { return o->controller->root->child; }
  static bool holds_slot(const PartNode* p) {
    for (int i = 0; i < g_planet_slot_count; i++)
      if (g_planet_slot_owner[i] == p) return true;
    return false;
  }
  PixelBuffer* set[2] = {};
};

TEST_F(Scaled, TheBodyGrowsByItsSizeAndItsPartTakesTheLevelOfItsApparentSize) {
  struct Case {
    float distance;  // ahead of the camera
    bool node;       // the part has a render node
    bool slot;       // it shows a slot sphere
  } cases[] = {
      {1.0e12f, false, false},  // far below a pixel: no node yet
      {1.0e9f, true, true},     // 3.5 pixels: the slot sphere
      {0.0f, true, false},      // at the eye: size 0, the null level
  };
  g_view_object = camera;
  WorldObject* o = body({0, 0, 0});
  PartNode* p = part_of(o);
  for (const Case& k : cases) {
    place(o, {0, 0, k.distance});
    o->body->position = Vec3d{0, 0, k.distance};
    scaled_transform(o);
    SCOPED_TRACE(k.distance);
    EXPECT_EQ(p->node != nullptr, k.node);
    if (!p->node) continue;
    EXPECT_EQ(p->node->model == g_planet_slot_model[0], k.slot);
    EXPECT_EQ(p->node->parent, nullptr) << "a body is drawn by the planet pass alone";
  }
  // The root's axes grow by 6000 / K (the sphere's 5e7 becomes 6e6); the place does not.
  const float s = 6000.0f / SCALED_K_SCALE;
  const Mat4& m = o->controller->root->local;
  EXPECT_FLOAT_EQ(m.m[0], s);
  EXPECT_FLOAT_EQ(m.m[5], s);
  EXPECT_FLOAT_EQ(m.m[10], s);
  EXPECT_FLOAT_EQ(m.m[14], 0.0f);
  EXPECT_FLOAT_EQ(p->node->transform.data.matrix.m[2][2], s);
  EXPECT_FLOAT_EQ(scaled_apparent_size(p), 0.0f);
}

TEST_F(Scaled, FourBodiesInViewHandTheThreeSlotsOnByApparentSize) {
  g_view_object = camera;
  // Apparent sizes 6000 km x 1000 x 579.4 / distance: 34.8, 17.4, 11.6 and 8.7 pixels.
  WorldObject* o[4] = {body({0, 0, 1.0e8f}), body({0, 0, 2.0e8f}), body({0, 0, 3.0e8f}), body({0, 0, 4.0e8f})};
  auto frame = [&] {
    for (WorldObject* b : o) scaled_transform(b);
  };
  frame();
  frame();  // the first frame gives out the slots in list order; the second settles them
  struct Expect {
    bool slot[4];
  };
  const Expect first = {{true, true, true, false}};
  for (int k = 0; k < 4; k++) EXPECT_EQ(holds_slot(part_of(o[k])), first.slot[k]) << "body " << k;
  EXPECT_EQ(part_of(o[3])->node->model, scene_null_model()) << "the fourth shows its null level";
  // The fourth comes nearest: it takes the slot of the smallest, which shows its null level.
  o[3]->body->position = Vec3d{0, 0, 0.5e8};
  frame();
  const Expect second = {{true, true, false, true}};
  for (int k = 0; k < 4; k++) EXPECT_EQ(holds_slot(part_of(o[k])), second.slot[k]) << "body " << k;
  EXPECT_EQ(part_of(o[2])->node->model, scene_null_model());
  EXPECT_EQ(part_of(o[2])->model, nullptr);
  // A destroyed body's slot is free at once: its part goes back to the pool.
  obj_destroy(o[0]);
  int held = 0;
  for (int i = 0; i < g_planet_slot_count; i++) held += g_planet_slot_owner[i] != nullptr;
  EXPECT_EQ(held, 2);
}

TEST_F(Scaled, ThePassAfterABuildSelectsOnlyPlainScaledBodiesAgainstThePlayer) {
  WorldObject* player = thing(nullptr, {0, 0, 0});
  g_player_craft = player;
  WorldObject* plain = body({0, 0, 1.0e8f});
  WorldObject* noise = body({0, 0, 1.0e8f}, 6000, scaled_transform_noise);
  WorldObject* movie = body({0, 0, 1.0e8f}, 6000, scaled_transform_movie);
  scaled_lod_all();
  EXPECT_NE(part_of(plain)->node, nullptr);
  EXPECT_TRUE(holds_slot(part_of(plain)));
  EXPECT_EQ(part_of(noise)->node, nullptr) << "the noise variant selects itself each frame";
  EXPECT_EQ(part_of(movie)->node, nullptr) << "and so does the movie variant";
  EXPECT_FLOAT_EQ(part_of(plain)->view_pos.z, 1.0e8f);
}

// ---- Far models ----

TEST(FarNames, TheLastFourCharactersGiveWayToTheSuffixUnlessTheNameIsShorter) {
  const struct {
    const char* name;
    const char* out;
  } cases[] = {{"models\\station.lwo", "models\\station_far.lwo"},
               {"abcd", "_far.lwo"},
               {"abc", "abc_far.lwo"},
               {"", "_far.lwo"}};
  for (const auto& c : cases) {
    char out[64];
    far_derived_name(c.name, k_far_file_suffix, out, sizeof out);
    EXPECT_STREQ(out, c.out) << c.name;
  }
}

class FarModels : public SceneTest {
 protected:
  void TearDown() override {
    for (PixelBuffer* t : maps) r3d_map_remove(t), r3d_pix_free(t);
    SceneTest::TearDown();
  }
  PixelBuffer* map(const char* name) {
    PixelBuffer* t = r3d_pix_allocate(R3D_PIXEL_INDEX8, 8, 8, nullptr, 0);
    t->identifier = name;
    r3d_map_add(t);
    maps.push_back(t);
    return t;
  }
  Material* material(const char* name, PixelBuffer* colour_map) {
    Material* m = r3d_mtl_allocate(name);
    m->colour_map = colour_map;
    m->power = 33.0f;
    return r3d_mtl_add(m);
  }
  // A slab from (-300, -20, -100) to (200, 20, 400): faces 0 and 1 of the first material,
  // face 2 of the second.
  Model* slab(const char* name, Material* a, Material* b) {
    Model* m = r3d_model_allocate(name, 4, 3);
    m->flags |= R3D_MODEL_HOST_A | R3D_MODEL_HOST_B;  // the source arrays stay, as an import's do
    const float p[4][3] = {{-300, -20, -100}, {200, -20, -100}, {200, 20, 400}, {-300, 20, 400}};
    for (int i = 0; i < 4; i++) memcpy(m->vertices[i].position, p[i], sizeof p[i]);
    const uint16_t f[3][3] = {{0, 1, 2}, {0, 2, 3}, {1, 2, 3}};
    for (int i = 0; i < 3; i++) {
      m->faces[i].a = f[i][0], m->faces[i].b = f[i][1], m->faces[i].c = f[i][2];
      m->faces[i].material = i < 2 ? a : b;
    }
    r3d_model_add(m);
    r3d_model_update(m, R3D_UPD_ALL);
    return m;
  }
  std::vector<PixelBuffer*> maps;
};

TEST_F(FarModels, AModelWithFarMapsGetsASquareCardOfItsBoundsWithEachSideOnItsFace) {
  Material* top = material("CardTop", map("sw_slab_tex"));
  Material* bottom = material("CardBot", map("sw_under_tex"));
  PixelBuffer* far_top = map("sw_slab_t.pix");
  PixelBuffer* far_bottom = map("sw_under_b.pix");
  Model* m = slab("sw_slab.lwo", top, bottom);
  Model* card = lod_make_stand_in(m);
  ASSERT_NE(card, m);
  ASSERT_EQ(card->vertex_count, 4);
  ASSERT_EQ(card->face_count, 4);
  EXPECT_STREQ(card->name, k_far_card_model);
  // The square: (1, 0, 1) is the bounds' maximum corner in x and z, (-1, 0, -1) the minimum.
  EXPECT_FLOAT_EQ(card->vertices[0].position[0], 200.0f);
  EXPECT_FLOAT_EQ(card->vertices[0].position[2], 400.0f);
  EXPECT_FLOAT_EQ(card->vertices[2].position[0], -300.0f);
  EXPECT_FLOAT_EQ(card->vertices[2].position[2], -100.0f);
  EXPECT_FLOAT_EQ(card->vertices[1].u, 0.0f);
  EXPECT_FLOAT_EQ(card->vertices[1].v, 1.0f);
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(card->vertices[i].position[1], 0.0f);
  Material* f0 = card->faces[0].material;
  Material* f2 = card->faces[2].material;
  ASSERT_TRUE(f0 && f2);
  EXPECT_EQ(f0, card->faces[1].material);
  EXPECT_EQ(f2, card->faces[3].material);
  EXPECT_EQ(f0->colour_map, far_top);
  EXPECT_EQ(f2->colour_map, far_bottom);
  EXPECT_FLOAT_EQ(f0->power, 33.0f) << "the far material keeps the found one's lighting";
  // The two sides face away from each other.
  EXPECT_EQ(card->faces[0].a, card->faces[2].a);
  EXPECT_EQ(card->faces[0].b, card->faces[2].c);
}

TEST_F(FarModels, WithoutFarMapsOrOneSideTheCardIsADiamondOfWhatThereIs) {
  Material* bottom = material("CardBot", nullptr);  // no colour map: kept as found
  Material* other = material("sw_hull_plain", nullptr);
  Model* m = slab("sw_diamond.lwo", other, bottom);
  Model* card = lod_make_stand_in(m);
  ASSERT_NE(card, m);
  for (int i = 0; i < 4; i++) EXPECT_EQ(card->faces[i].material, bottom) << "face " << i;
  // The diamond: (1, 0, 0) is the maximum x on the z axis.
  EXPECT_FLOAT_EQ(card->vertices[0].position[0], 200.0f);
  EXPECT_FLOAT_EQ(card->vertices[0].position[2], 0.0f);
  EXPECT_FLOAT_EQ(card->vertices[1].position[2], -100.0f);
  EXPECT_FLOAT_EQ(card->vertices[0].u, 1.0f);
  EXPECT_FLOAT_EQ(card->vertices[0].v, 0.5f);
}

TEST_F(FarModels, AModelWithoutCardSurfacesOrOfTheExcludedNameIsItsOwnFarLevel) {
  Material* plain = material("sw_hull_plain", nullptr);
  Model* m = slab("sw_plain.lwo", plain, plain);
  EXPECT_EQ(lod_make_stand_in(m), m);
  Model* null_model = scene_null_model();
  EXPECT_EQ(lod_make_stand_in(null_model), null_model);
  EXPECT_EQ(lod_make_stand_in(nullptr), nullptr);
}

TEST_F(FarModels, ALooseFarFileBesideTheObjectIsLoadedAndABrokenOneIsNamed) {
  const std::string dir = test_temp_dir() + "/far_files";
  std::filesystem::create_directories(dir);
  char data_dir[1024];
  ASSERT_TRUE(getcwd(data_dir, sizeof data_dir));
  ASSERT_EQ(chdir(dir.c_str()), 0);
  LwoObjectDesc d;
  d.points = {-50, 0, -50, 50, 0, -50, 50, 0, 50};
  d.polygons = {{{0, 1, 2}, 1}};
  d.surfaces = {{"FarSkin", {lwo_sub_colour(200, 200, 200)}}};
  ASSERT_TRUE(lwo_write_file(dir + "/sw_mast_far.lwo", d));
  Material* plain = material("sw_hull_plain", nullptr);
  Model* far = lod_make_stand_in(slab("sw_mast.lwo", plain, plain));
  ASSERT_NE(far, nullptr);
  EXPECT_STREQ(far->name, "sw_mast_far.lwo");
  EXPECT_EQ(far->face_count, 1);
  // A far file cut short is refused with its name; the model stands in for itself.
  std::vector<uint8_t> bytes = lwo_write(d);
  bytes.resize(bytes.size() - 10);
  FILE* f = fopen((dir + "/sw_stub_far.lwo").c_str(), "wb");
  ASSERT_TRUE(f);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  Model* stub = slab("sw_stub.lwo", plain, plain);
  EXPECT_EQ(lod_make_stand_in(stub), stub);
  EXPECT_NE(std::string(lwo_error()).find("sw_stub_far.lwo"), std::string::npos) << lwo_error();
  ASSERT_EQ(chdir(data_dir), 0);
}

}  // namespace
}  // namespace scene_test

namespace scene_test {
namespace {

TEST_F(SceneTest, TheTextureHelpersScaleMirrorAndShowAMap) {
  PixelBuffer* t = r3d_pix_allocate(R3D_PIXEL_INDEX8, PLANET_TEX_SIZE, PLANET_TEX_SIZE, nullptr, 0);
  for (int y = 0; y < PLANET_TEX_SIZE; y++)
    for (int x = 0; x < PLANET_TEX_SIZE; x++) t->pixels[y * t->row_bytes + x] = uint8_t(x);
  PixelBuffer* m = tex_mirror_copy(t);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->pixels[3 * m->row_bytes + 0], 255);
  EXPECT_EQ(m->pixels[3 * m->row_bytes + 255], 0);
  float f[PLANET_TEX_SIZE];
  for (int i = 0; i < PLANET_TEX_SIZE; i++) f[i] = i < 128 ? 1.5f : -0.5f;
  tex_scale_add(t, 16, f);
  EXPECT_EQ(t->pixels[100], 16 + 12 * 3 / 2) << "(100 >> 3) x 1.5 over 16";
  EXPECT_EQ(t->pixels[200], 3) << "16 - 12.5, truncated toward zero";
  // The map's first 64 rows, each texel twice across, at the back buffer's top.
  t->identifier = "sw_view_map";
  r3d_map_add(t);
  PixelBuffer* lookup = g_light_lookup;
  g_light_lookup = nullptr;
  memset(g_back_buffer->pixels, 0, size_t(W) * H);
  gfx_build_row_offsets(W);
  debug_texture_view("sw_view_map");
  g_light_lookup = lookup;
  EXPECT_EQ(g_back_buffer->pixels[5 * W + 200], t->pixels[5 * t->row_bytes + 100]);
  EXPECT_EQ(g_back_buffer->pixels[5 * W + 201], t->pixels[5 * t->row_bytes + 100]);
  EXPECT_EQ(g_back_buffer->pixels[64 * W + 200], 0) << "row 64 is left alone";
  r3d_map_remove(t);
  r3d_pix_free(t);
  r3d_pix_free(m);
}

TEST_F(SceneTest, TheDefaultPlanetModelIsLoadedOnceOntoTheSlotSphere) {
  Model* m = planet_model_load_default();
  ASSERT_NE(m, nullptr);
  EXPECT_NEAR(m->radius, PLANET_SLOT_RADIUS, PLANET_SLOT_RADIUS * 1e-3f);
  EXPECT_EQ(planet_model_load_default(), m);
  Model* sun[4] = {};
  g_world_hooks.sun_models(sun);
  ASSERT_NE(sun[0], nullptr) << "the sun model of the fast object";
  EXPECT_EQ(sun[1], sun[0]);
  EXPECT_EQ(sun[3], scene_null_model());
  // The sun's map at scale sqrt(s / Ks), its offsets drifting with the frame's time.
  const float seconds = g_frame_seconds;
  g_frame_seconds = 0.5f;
  sun_scale(4.0f * SUN_KS);
  const Material* lit = sun[0]->faces[0].material;
  ASSERT_NE(lit, nullptr);
  EXPECT_FLOAT_EQ(lit->map_transform.m[0][0], 2.0f);
  EXPECT_FLOAT_EQ(lit->map_transform.m[1][1], 2.0f);
  const float drift = lit->map_transform.m[2][0];
  sun_scale(4.0f * SUN_KS);
  EXPECT_FLOAT_EQ(lit->map_transform.m[2][0] - drift, 2.0f / SUN_KS2 * 0.5f);
  g_frame_seconds = seconds;
}

}  // namespace
}  // namespace scene_test

namespace scene_test {
namespace {

TEST_F(SceneTest, TheDotDrawingsShowAModelsVerticesAsPixelsAndTrails) {
  // A cube of 600 that keeps its vertices, as imported models do.
  Model* box = r3d_model_allocate("sw_dot_cube", 8, 2);
  box->flags |= R3D_MODEL_HOST_A | R3D_MODEL_HOST_B;
  for (int i = 0; i < 8; i++)
    for (int k = 0; k < 3; k++) box->vertices[i].position[k] = (i >> k) & 1 ? 300.0f : -300.0f;
  box->faces[0].b = 1, box->faces[0].c = 2, box->faces[1].a = 5, box->faces[1].b = 6, box->faces[1].c = 7;
  r3d_model_add(box);
  WorldObject* o = thing(box, {0, 0, 5000});
  g_view_object = camera;
  g_focal_length = 579.4f;
  g_view_centre[0] = 320.0f, g_view_centre[1] = 240.0f;
  g_clip_rect = {0, 0, W - 1, H - 1};
  auto count = [](uint8_t c) {
    int n = 0;
    for (int i = 0; i < W * H; i++) n += g_back_buffer->pixels[i] == c;
    return n;
  };
  memset(g_back_buffer->pixels, 0, size_t(W) * H);
  gfx_dot_points(o);
  const int points = count(DOT_DEFAULT_COLOUR);
  EXPECT_GT(points, 0);
  EXPECT_LE(points, int(box->vertex_count));
  // The first drawing of the object marks points; after a move each vertex draws its trail.
  memset(g_back_buffer->pixels, 0, size_t(W) * H);
  gfx_dot_model(o, 50);
  EXPECT_EQ(count(50), points);
  place(o, {400, 0, 5000});
  gfx_dot_model(o, 50);
  EXPECT_GT(count(50), 10 * points) << "lines from the last screen positions";
  // Nothing of an object behind the eye.
  memset(g_back_buffer->pixels, 0, size_t(W) * H);
  place(o, {0, 0, -5000});
  gfx_dot_points(o);
  EXPECT_EQ(count(DOT_DEFAULT_COLOUR), 0);
}

}  // namespace
}  // namespace scene_test
