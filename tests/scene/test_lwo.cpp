// The LightWave object import: triangles, surfaces, maps, welding, boxes, smoothing and
// its cache, outline maps, and damaged files.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "gfx/random.h"
#include "r3d/scene/r3d_scene.h"
#include "scene/lwo.h"
#include "scene/lwo_write.h"
#include "tests/scene/scene_fixture.h"
#include "world/coll.h"

namespace scene_test {
namespace {

// The cube from -1 to 1 as six quads, listed clockwise from outside (the format's rule).
LwoObjectDesc cube(std::vector<LwoSubChunk> subs = {lwo_sub_u16("FLAG", 4), lwo_sub_floats("SMAN", {1.0f})},
                   float s = 1.0f) {
  LwoObjectDesc d;
  for (int i = 0; i < 8; i++) d.points.insert(d.points.end(), {i & 1 ? s : -s, i & 2 ? s : -s, i & 4 ? s : -s});
  // Faces as seen from outside: clockwise order (the cross product of the first edges points out).
  const uint16_t faces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
  for (const auto& f : faces) d.polygons.push_back({{f[0], f[1], f[2], f[3]}, 1});
  d.surfaces.push_back({"Hull1", std::move(subs)});
  return d;
}

class LwoTest : public SceneTest {
 protected:
  char dir_[64] = "/tmp/lwo_test_XXXXXX";
  char here_[1024] = {};
  void SetUp() override {
    SceneTest::SetUp();
    ASSERT_TRUE(getcwd(here_, sizeof here_));
    ASSERT_TRUE(mkdtemp(dir_));
    ASSERT_EQ(chdir(dir_), 0);
    g_lwo_skip_smoothing = 0;
  }
  void TearDown() override {
    for (const std::string& f : files_) remove(f.c_str());
    ASSERT_EQ(chdir(here_), 0);
    rmdir(dir_);
    collision_sets_free_all();
    SceneTest::TearDown();
  }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(name.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    files_.push_back(name);
    // The import writes caches beside: remember them for the clean-up too.
    files_.push_back(lwo_derived_name(name.c_str(), ".smo"));
  }
  Model* load(const std::string& name, const LwoObjectDesc& d) {
    write(name, lwo_write(d));
    return lwo_load_model(name.c_str(), nullptr, nullptr);
  }
  std::vector<std::string> files_;
};

TEST_F(LwoTest, QuadsSplitIntoTwoTrianglesWithTheDiagonalHidden) {
  LwoObjectDesc d;
  d.points = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 2, 2};
  d.polygons = {{{0, 1, 2, 3}, 1}, {{0}, 1}, {{0, 1}, 1}, {{0, 1, 2, 3, 4}, 1}, {{4, 1, 2}, 1}};
  d.surfaces = {{"Quad1", {}}};
  Model* m = load("quad.lwo", d);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->face_count, 3) << "1-, 2- and 5-point polygons make no triangle";
  // (2, 1, 0) and (0, 3, 2): positions tell the file's points apart (y mirrored).
  auto pos = [&](int f, int c) {
    const uint16_t v = c == 0 ? m->faces[f].a : c == 1 ? m->faces[f].b : m->faces[f].c;
    return std::vector<float>{m->vertices[v].position[0], m->vertices[v].position[1], m->vertices[v].position[2]};
  };
  EXPECT_EQ(pos(0, 0), (std::vector<float>{1, -1, 0}));
  EXPECT_EQ(pos(0, 2), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(pos(1, 1), (std::vector<float>{0, -1, 0}));
  EXPECT_EQ(m->faces[0].edge_flags & 4, 4);
  EXPECT_EQ(m->faces[1].edge_flags & 4, 4);
  EXPECT_EQ(m->faces[2].edge_flags & 4, 0);
  EXPECT_EQ(r3d_model_find("quad.lwo"), m);
  EXPECT_TRUE(collision_set_find(m)) << "every model gets a set";
  // Loaded again: the file is not read (it is gone), the same model and set come back.
  remove("quad.lwo");
  EXPECT_EQ(lwo_load_model("quad.lwo", nullptr, nullptr), m);
  collision_sets_free_all();
  EXPECT_EQ(lwo_load_model("quad.lwo", nullptr, nullptr), m);
  EXPECT_TRUE(collision_set_find(m)) << "a found model gets its set again";
}

// A surface's sub-chunks into its material: a table of one surface each.
TEST_F(LwoTest, SurfaceSubChunksSetTheMaterial) {
  struct Case {
    const char* name;
    std::vector<LwoSubChunk> subs;
    float ka, kd, ks, power;
    uint8_t base, range;
    uint32_t flags;  // expected bits among 4 and 0x1000
  } cases[] = {
      {"Plain", {}, 0.2f, 0.8f, 0.2f, 20.0f, 0, 0, 0},
      {"Glossy", {lwo_sub_u16("GLOS", 0x410)}, 0.2f, 0.8f, 0.2f, 100.0f, 0, 0, 0},
      {"Black", {lwo_sub_colour(0, 0, 0)}, 0.2f, 0.8f, 0.2f, 20.0f, 16, 0, 0},
      {"RedHalf", {lwo_sub_colour(128, 0, 0)}, 0.2f, 0.8f, 0.2f, 20.0f, 48, 15, 0},
      // Proportions (13, 3, 0) lie 6 from the red ramp and 6 from the orange: the first wins.
      {"RedOrange", {lwo_sub_colour(208, 48, 0)}, 0.2f, 0.8f, 0.2f, 20.0f, 48, 25, 0},
      {"Lumi128", {lwo_sub_u16("LUMI", 128)}, 0.2f, 0.8f, 0.2f, 20.0f, 0, 0, 0},
      {"Lumi129", {lwo_sub_u16("LUMI", 129)}, 0.5f, 0.0f, 0.0f, 20.0f, 0, 0, 0},
      {"Sided", {lwo_sub_u16("FLAG", 0x104)}, 0.2f, 0.8f, 0.2f, 20.0f, 0, 0, 0x1004},
  };
  for (const Case& c : cases) {
    LwoObjectDesc d = cube(c.subs);
    d.surfaces[0].name = c.name;
    Model* m = load(std::string(c.name) + ".lwo", d);
    ASSERT_TRUE(m) << c.name;
    const Material* mt = m->faces[0].material;
    ASSERT_TRUE(mt) << c.name;
    EXPECT_STREQ(mt->name, c.name);
    EXPECT_FLOAT_EQ(mt->ka, c.ka) << c.name;
    EXPECT_FLOAT_EQ(mt->kd, c.kd) << c.name;
    EXPECT_FLOAT_EQ(mt->ks, c.ks) << c.name;
    EXPECT_FLOAT_EQ(mt->power, c.power) << c.name;
    EXPECT_EQ(mt->index_base, c.base) << c.name;
    EXPECT_EQ(mt->index_range, c.range) << c.name;
    EXPECT_EQ(mt->flags & 0x1004, c.flags) << c.name;
    EXPECT_EQ(mt->flags & 0x41, 1u) << c.name;
    EXPECT_EQ(mt->colour, 0u) << c.name;
  }
}

// Random coordinates: two draws per point in file order, s = draw 1, t = draw 2; the
// mesh's u is t and v is s. A planar map along z overwrites them; TFLG 3 leaves them.
TEST_F(LwoTest, MapCoordinatesRandomPlanarOrLeftAlone) {
  for (uint16_t axis : {uint16_t(4), uint16_t(3)}) {
    LwoObjectDesc d;
    d.points = {0, 0, 0, 2, 0, 0, 2, 2, 0};
    d.polygons = {{{0, 1, 2}, 1}};
    d.surfaces = {{axis == 4 ? "Mapped" : "TwoAxes",
                   {lwo_sub_text("CTEX", "Planar Image Map"), lwo_sub_u16("TFLG", axis),
                    lwo_sub_floats("TSIZ", {2, 2, 2}), lwo_sub_floats("TCTR", {1, 1, 0})}}};
    sw_srand(7);
    int32_t draws[6];
    for (int32_t& r : draws) r = sw_rand() % 100;
    sw_srand(7);
    Model* m = load(axis == 4 ? "planar.lwo" : "twoaxes.lwo", d);
    ASSERT_TRUE(m);
    // Corner 0 of the triangle is file point 2 at (2, 2, 0).
    const Vertex& v = m->vertices[m->faces[0].a];
    if (axis == 4) {
      // p = (c - (C - S/2)) / S = (1, 1, 0.5): s = -p.y = -1, t = p.x = 1.
      EXPECT_FLOAT_EQ(v.v, -1.0f);
      EXPECT_FLOAT_EQ(v.u, 1.0f);
    } else {
      EXPECT_FLOAT_EQ(v.v, draws[4] * LWO_RANDOM_MAP);
      EXPECT_FLOAT_EQ(v.u, draws[5] * LWO_RANDOM_MAP);
    }
  }
}

TEST_F(LwoTest, CylindricalSeamAndWelding) {
  LwoTriangle t{};
  const float pos[3][3] = {{0, 0, 1}, {-0.1f, 0, 1}, {0.1f, 0, 1}};  // around the y axis at the seam
  memcpy(t.pos, pos, sizeof pos);
  const float size[3] = {1, 1, 1}, centre[3] = {0, 0, 0};
  lwo_map_triangle(&t, 2, 2, size, centre, 1.0f, 0.0f);
  EXPECT_FLOAT_EQ(t.st[0][0], 0.5f) << "s = axis offset - q";
  EXPECT_GT(t.st[2][1], 1.0f) << "the corner past the seam is moved by a whole wrap";
  EXPECT_GT(t.st[1][1], 0.75f);

  // Two triangles sharing an edge weld it; equal positions with other map coordinates stay apart.
  LwoTriangle tris[2]{};
  const float a[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, b[3][3] = {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  memcpy(tris[0].pos, a, sizeof a);
  memcpy(tris[1].pos, b, sizeof b);
  EXPECT_EQ(lwo_weld(tris, 2), 4);
  EXPECT_EQ(tris[1].corner[0], tris[0].corner[1]);
  tris[1].st[0][1] = 0.5f;
  EXPECT_EQ(lwo_weld(tris, 2), 5);
  // Corners of one triangle never merge, even when equal.
  LwoTriangle flat[1]{};
  EXPECT_EQ(lwo_weld(flat, 1), 3);
}

// The cube of one smoothing surface: six groups, twelve drawn edges, and a cache that
// round-trips; a damaged cache is recomputed.
TEST_F(LwoTest, CubeSmoothingGroupsAndTheirCache) {
  Model* m = load("cube.lwo", cube());
  ASSERT_TRUE(m);
  ASSERT_EQ(m->face_count, 12);
  int hidden = 0;
  std::vector<uint16_t> groups;
  for (int i = 0; i < 12; i++) {
    groups.push_back(m->faces[i].smoothing);
    for (int b = 0; b < 3; b++) hidden += (m->faces[i].edge_flags >> b) & 1;
  }
  EXPECT_EQ(groups, (std::vector<uint16_t>{1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 32, 32}));
  EXPECT_EQ(36 - hidden, 24) << "twelve cube edges, each drawn from both sides";
  std::ifstream in("cube.smo", std::ios::binary);
  std::vector<uint8_t> cache((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(cache.size(), 8u + 24u);
  EXPECT_EQ(cache[0], 2);
  EXPECT_EQ(cache[4], 12);
  EXPECT_EQ(cache[8], 1);
  EXPECT_EQ(cache[8 + 2 * 11], 6);

  // The cache is what later imports take: a hand-edited group shows through.
  LwoTriangle tris[12]{};
  ASSERT_TRUE(lwo_read_smoothing_cache(tris, 12, "cube.lwo"));
  EXPECT_EQ(tris[11].group, 6);
  cache[8] = 9;
  struct Damage {
    const char* what;
    std::vector<uint8_t> bytes;
    bool valid;
  } damages[] = {
      {"edited", cache, true},
      {"truncated", std::vector<uint8_t>(cache.begin(), cache.end() - 1), false},
      {"wrong version",
       [&] {
         auto c = cache;
         c[0] = 3;
         return c;
       }(),
       false},
      {"wrong count",
       [&] {
         auto c = cache;
         c[4] = 11;
         return c;
       }(),
       false},
      {"header only", std::vector<uint8_t>(cache.begin(), cache.begin() + 5), false},
  };
  for (const Damage& dmg : damages) {
    write("cube.smo", dmg.bytes);
    LwoTriangle t2[12]{};
    EXPECT_EQ(lwo_read_smoothing_cache(t2, 12, "cube.lwo"), dmg.valid) << dmg.what;
    if (dmg.valid) {
      EXPECT_EQ(t2[0].group, 9);
    }
  }
  // Imported with the truncated cache: recomputed and written again whole.
  write("cube.smo", std::vector<uint8_t>(cache.begin(), cache.end() - 3));
  r3d_model_remove(m);
  r3d_model_free(m);
  m = lwo_load_model("cube.lwo", nullptr, nullptr);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->faces[11].smoothing, 32);
  std::ifstream again("cube.smo", std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>((std::istreambuf_iterator<char>(again)), {}).size(), 32u);
}

TEST_F(LwoTest, SmoothingWithoutTheFlagOrSkipped) {
  LwoObjectDesc d = cube({lwo_sub_floats("SMAN", {1.0f})});
  d.surfaces[0].name = "Flat1";
  Model* m = load("flat.lwo", d);
  ASSERT_TRUE(m);
  LwoTriangle tris[12]{};
  ASSERT_TRUE(lwo_read_smoothing_cache(tris, 12, "flat.lwo"));
  for (const LwoTriangle& t : tris) EXPECT_EQ(t.group, 17);

  g_lwo_skip_smoothing = 255;
  d.surfaces[0].name = "Skip1";
  ASSERT_TRUE(load("skip.lwo", d));
  EXPECT_NE(access("skip.smo", F_OK), 0) << "no cache written";
  g_lwo_skip_smoothing = 0;

  // Seventeen separate triangles: the seventeenth takes label 1 again.
  std::vector<LwoTriangle> many(17);
  for (int i = 0; i < 17; i++)
    for (int c = 0; c < 3; c++) many[size_t(i)].corner[c] = int16_t(3 * i + c), many[size_t(i)].surface = 1;
  g_surface_slots[1].material = m->faces[0].material;
  Material smooth = *m->faces[0].material;
  smooth.flags |= 4;
  g_surface_slots[1].material = &smooth;
  lwo_find_adjacency(many.data(), 17);
  lwo_assign_smoothing_groups(many.data(), 17);
  EXPECT_EQ(many[15].group, 16);
  EXPECT_EQ(many[16].group, 1);
  g_surface_slots[1].material = nullptr;
}

// Box files: blocks of 8 corners, kinds by surface name, merged blocks with a warning.
TEST_F(LwoTest, BoxFilesGiveBoxesWithKinds) {
  auto block = [](LwoObjectDesc* d, float x0, float y0, float z0, float x1, float y1, float z1, int16_t surface) {
    const uint16_t base = uint16_t(d->points.size() / 3);
    for (int i = 0; i < 8; i++) d->points.insert(d->points.end(), {i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0});
    d->polygons.push_back({{base, uint16_t(base + 1), uint16_t(base + 3), uint16_t(base + 2)}, surface});
    d->polygons.push_back({{uint16_t(base + 4), uint16_t(base + 5), uint16_t(base + 7), uint16_t(base + 6)}, surface});
  };
  LwoObjectDesc boxes;
  block(&boxes, -10, -5, -20, 10, 5, 20, 1);
  block(&boxes, -3.1f, -2.1f, 21, 3.1f, 2.1f, 25, 2);
  block(&boxes, -1.3f, -1.2f, -19, 1.3f, 1.2f, -15, 3);
  boxes.surfaces = {{"Hull", {}}, {"SYS3", {}}, {"EXA", {}}};
  write("ship_box.lwo", lwo_write(boxes));
  Model* m = load("ship.lwo", cube({}, 20.0f));
  ASSERT_TRUE(m);
  const CollisionBoxSet* s = collision_set_find(m);
  ASSERT_TRUE(s);
  const CollisionBox* b = s->boxes;
  ASSERT_TRUE(b && b->next && b->next->next);
  EXPECT_EQ(b->flags, 0u);
  EXPECT_EQ(b->min[1], -5);
  EXPECT_EQ(b->next->flags, BOX_SUBSYSTEM | 0x300u);
  EXPECT_EQ(b->next->next->flags, (uint32_t)BOX_EXCLUSION);
  EXPECT_EQ(s->point_count, 12);
  uint32_t bits = 0;
  for (uint32_t w : s->point_bits) bits |= w;
  EXPECT_EQ(bits, 0x300u) << "the subsystem bits reach the nearest hull point";

  // Two blocks meeting along an axis-parallel line merge into one, with a warning.
  LwoObjectDesc merged;
  block(&merged, 0, 0, 0, 1, 1, 1, 1);
  block(&merged, 1, 1, 1, 2, 3, 4, 1);
  merged.surfaces = {{"Hull", {}}};
  write("merge_box.lwo", lwo_write(merged));
  const int32_t warnings = g_lwo_box_warnings;
  CollisionBoxSet* one = lwo_load_boxes("merge_box.lwo");
  ASSERT_TRUE(one && one->boxes);
  EXPECT_EQ(one->boxes->next, nullptr);
  EXPECT_EQ(one->boxes->max[2], 4);
  EXPECT_EQ(g_lwo_box_warnings, warnings + 1);
  collision_box_list_free(one->boxes);
  free(one);

  // Corners that agree in one coordinate only (x = 1 here) belong to two blocks.
  LwoObjectDesc apart;
  block(&apart, 0, 0, 0, 1, 1, 1, 1);
  block(&apart, 1, 5, 5, 2, 6, 6, 1);
  apart.surfaces = {{"Hull", {}}};
  write("apart_box.lwo", lwo_write(apart));
  CollisionBoxSet* two = lwo_load_boxes("apart_box.lwo");
  ASSERT_TRUE(two && two->boxes && two->boxes->next);
  EXPECT_EQ(two->boxes->next->next, nullptr);
  EXPECT_EQ(two->boxes->max[0], 1);
  EXPECT_EQ(two->boxes->next->min[0], 1);
  collision_box_list_free(two->boxes);
  free(two);

  // The subsystem number is read whole and within the bits a box holds; anything else
  // makes a plain box, reported with the file.
  struct Number {
    const char* surface;
    uint32_t flags;
  } numbers[] = {{"SYS511", BOX_SUBSYSTEM | (511u << 8)},
                 {"SYS7_aft", BOX_SUBSYSTEM | (7u << 8)},
                 {"SYS512", 0},
                 {"SYS99999999999", 0},
                 {"SYS-1", 0},
                 {"SYS", 0}};
  for (const Number& c : numbers) {
    LwoObjectDesc d;
    block(&d, 0, 0, 0, 1, 1, 1, 1);
    d.surfaces = {{c.surface, {}}};
    write("sys_box.lwo", lwo_write(d));
    testing::internal::CaptureStderr();
    CollisionBoxSet* set = lwo_load_boxes("sys_box.lwo");
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(set && set->boxes) << c.surface;
    EXPECT_EQ(set->boxes->flags, c.flags) << c.surface;
    EXPECT_EQ(err.find("sys_box.lwo: the surface") != std::string::npos, c.flags == 0) << c.surface << ": " << err;
    collision_box_list_free(set->boxes);
    free(set);
  }
}

TEST_F(LwoTest, OutlineMapsAndPointExport) {
  LwoObjectDesc d;
  d.points = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0};
  d.polygons = {{{0, 1, 2, 3}, 1}};
  d.surfaces = {{"Line", {}}};
  write("shape.lwo", lwo_write(d));
  OutlineMap* map = lwo_load_map("shape.lwo", nullptr, nullptr);
  ASSERT_TRUE(map);
  ASSERT_EQ(map->edge_count, 4);
  EXPECT_EQ(map->edges[3][0], 3);
  EXPECT_EQ(map->edges[3][1], 0);
  EXPECT_EQ(map->points[0][0], -3);
  EXPECT_EQ(map->points[0][1], 1);
  lwo_map_free(map);
  ASSERT_TRUE(lwo_export_points("shape.lwo", "shape.txt"));
  files_.push_back("shape.txt");
  std::ifstream in("shape.txt");
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "1.000000 -2.000000 3.000000");
  // Without POLS: no map and no model.
  LwoObjectDesc bare = d;
  bare.polygons.clear();
  write("nopols.lwo", lwo_write(bare));
  EXPECT_EQ(lwo_load_map("nopols.lwo", nullptr, nullptr), nullptr);
  EXPECT_EQ(lwo_load_model("nopols.lwo", nullptr, nullptr), nullptr);
  EXPECT_FALSE(lwo_export_points("missing.lwo", "x.txt"));
  // A name outside the data and player folders is refused, and the export says so.
  EXPECT_FALSE(lwo_export_points("shape.lwo", "..\\shape.txt"));
  EXPECT_FALSE(lwo_export_points("shape.lwo", "/tmp/shape.txt"));
}

// Damaged files are refused with a line naming them, and nothing is read outside them.
TEST_F(LwoTest, DamagedFilesAreRefused) {
  const std::vector<uint8_t> good = lwo_write(cube());
  auto with = [&](auto edit) {
    std::vector<uint8_t> b = good;
    edit(b);
    return b;
  };
  // Offsets: FORM 0, LWOB 8, PNTS at 12 (data 20, 96 bytes), SRFS at 116 (data 124, 6 bytes),
  // POLS at 130 (data 138: 6 quads of 12 bytes).
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 10)},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 6)},
      {"chunk past the form", with([](auto& b) { b[16] = 0x40; })},
      {"PNTS odd length", with([](auto& b) { b[19] = 95; })},
      {"point number out of range", with([](auto& b) { b[141] = 8; })},
      {"surface 0", with([](auto& b) { b[148] = 0, b[149] = 0; })},
      {"surface 2 of 1", with([](auto& b) { b[149] = 2; })},
      {"negative surface", with([](auto& b) { b[148] = 0xFF, b[149] = 0xFF; })},
      {"polygon count past POLS", with([](auto& b) { b[138 + 60] = 0, b[138 + 61] = 40; })},
      {"unterminated surface name", with([](auto& b) { b[129] = 'x'; })},
  };
  for (const Case& c : cases) {
    const std::string name = std::string("bad_") + std::to_string(&c - cases) + ".lwo";
    write(name, c.bytes);
    EXPECT_EQ(lwo_load_model(name.c_str(), nullptr, nullptr), nullptr) << c.what;
    lwo_map_free(lwo_load_map(name.c_str(), nullptr, nullptr));  // edges to missing points are dropped
    write(lwo_derived_name(name.c_str(), "_box.lwo"), c.bytes);
    CollisionBoxSet* s = lwo_load_boxes(lwo_derived_name(name.c_str(), "_box.lwo").c_str());
    if (s) {
      collision_box_list_free(s->boxes);
      free(s);
    }
  }
  EXPECT_NE(strstr(lwo_error(), "bad_"), nullptr) << "the message names the file: " << lwo_error();
  // Files the game cannot take, each refused with what it is.
  auto form_of = [&](const char* type) { return with([&](auto& b) { memcpy(&b[8], type, 4); }); };
  std::vector<uint8_t> empty_pols = lwo_write(LwoObjectDesc{cube().points, {}, cube().surfaces});
  for (uint8_t c :
       {uint8_t('P'), uint8_t('O'), uint8_t('L'), uint8_t('S'), uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(0)})
    empty_pols.push_back(c);
  const uint32_t form_len = uint32_t(empty_pols.size() - 8);
  for (int i = 0; i < 4; i++) empty_pols[4 + i] = uint8_t(form_len >> (24 - 8 * i));
  const float inf = INFINITY, nan = NAN;
  struct Refused {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  } refused[] = {
      {"a later form", form_of("LWO2"), "an object of the later LWO2 form; the game reads the version-1 form, LWOB"},
      {"a layered form", form_of("LWLO"), "the later LWLO form"},
      {"an empty POLS", empty_pols, "has no polygons"},
      {"no POLS", lwo_write(LwoObjectDesc{cube().points, {}, cube().surfaces}), "has no polygons"},
      {"an infinite point", with([&](auto& b) {
         std::vector<uint8_t> f;
         lwo_putf(&f, inf);
         memcpy(&b[20 + 12 * 3 + 4], f.data(), 4);
       }),
       "point 3 of PNTS is not a finite position"},
      {"no number", with([&](auto& b) {
         std::vector<uint8_t> f;
         lwo_putf(&f, nan);
         memcpy(&b[20], f.data(), 4);
       }),
       "point 0 of PNTS is not a finite position"},
  };
  for (const Refused& c : refused) {
    const std::string name = std::string("refused_") + std::to_string(&c - refused) + ".lwo";
    write(name, c.bytes);
    EXPECT_EQ(lwo_load_model(name.c_str(), nullptr, nullptr), nullptr) << c.what;
    EXPECT_NE(strstr(lwo_error(), (name + ": ").c_str()), nullptr) << c.what << ": " << lwo_error();
    EXPECT_NE(strstr(lwo_error(), c.message), nullptr) << c.what << ": " << lwo_error();
    EXPECT_EQ(r3d_model_find(name.c_str()), nullptr) << c.what;
  }
  // A box file with a point at infinity gives no boxes (the model keeps its default box).
  write("inf_box.lwo", refused[4].bytes);
  EXPECT_EQ(lwo_load_boxes("inf_box.lwo"), nullptr);
  EXPECT_NE(strstr(lwo_error(), "inf_box.lwo: point 3"), nullptr) << lwo_error();
  // A model's box file damaged: the model keeps a default box.
  write("boxed_box.lwo", cases[4].bytes);
  Model* m = load("boxed.lwo", cube());
  ASSERT_TRUE(m);
  ASSERT_TRUE(collision_set_find(m)->boxes);
  EXPECT_EQ(collision_set_find(m)->boxes->flags, (uint32_t)BOX_DEFAULT);
}

// A bumpy surface of 32,258 triangles in 16 smoothing groups: its corners part by group,
// so the prepared model would need more vertices than the 3D library holds. It is refused
// at import, naming the file, instead of ending the game in the preparation.
TEST_F(LwoTest, AModelTooBigToPrepareIsRefusedAtImport) {
  constexpr int N = 128;  // points per side: 2 x 127 x 127 triangles
  LwoObjectDesc d;
  sw_srand(7);
  for (int z = 0; z < N; z++)
    for (int x = 0; x < N; x++) d.points.insert(d.points.end(), {float(x), float(sw_rand() % 64) / 8.0f, float(z)});
  for (int z = 0; z + 1 < N; z++)
    for (int x = 0; x + 1 < N; x++) {
      const uint16_t p = uint16_t(z * N + x);
      d.polygons.push_back({{p, uint16_t(p + N), uint16_t(p + 1)}, 1});
      d.polygons.push_back({{uint16_t(p + 1), uint16_t(p + N), uint16_t(p + N + 1)}, 1});
    }
  d.surfaces.push_back({"Rock", {lwo_sub_u16("FLAG", 4), lwo_sub_floats("SMAN", {0.01f})}});
  // The groups the neighbour search gives such a surface (each face its own, in turn), as
  // its cache file, which spares the test the quadratic search.
  auto cached = [&](const char* name, size_t n) {
    std::vector<LwoTriangle> tris(n);
    for (size_t i = 0; i < n; i++) tris[i].group = int16_t(i % 16 + 1);
    ASSERT_TRUE(lwo_write_smoothing_cache(tris.data(), int32_t(n), name));
  };
  cached("rock.lwo", d.polygons.size());
  EXPECT_EQ(load("rock.lwo", d), nullptr);
  EXPECT_NE(strstr(lwo_error(), "rock.lwo: the model would have "), nullptr) << lwo_error();
  EXPECT_NE(strstr(lwo_error(), "more than the 65535 the 3D library holds"), nullptr) << lwo_error();
  EXPECT_EQ(r3d_model_find("rock.lwo"), nullptr);
  // A smaller piece of the same surface prepares, with the count the check gave.
  d.polygons.resize(20000);
  cached("pebble.lwo", d.polygons.size());
  Model* m = load("pebble.lwo", d);
  ASSERT_TRUE(m);
  ASSERT_TRUE(m->geometry);
  uint32_t prepared = 0;
  for (uint32_t g = 0; g < m->geometry->group_count; g++) prepared += m->geometry->groups[g].vertex_count;
  EXPECT_GT(prepared, 40000u);
  EXPECT_EQ(r3d_model_prepared_vertex_count(m), prepared);
}

}  // namespace
}  // namespace scene_test

namespace scene_test {
namespace {

// Every demo model of the data folder imports with its collision set; the craft that
// collide have boxes of their own.
TEST_F(SceneTest, DemoModelsImportWithTheirBoxes) {
  const char* names[] = {"fighter", "enemy", "cruiser", "station", "missile",
                         "shot",    "wreck", "sun",     "planet",  "debris"};
  for (const char* n : names) {
    const std::string file = std::string("models\\") + n + ".lwo";
    Model* m = lwo_load_model(file.c_str(), nullptr, nullptr);
    ASSERT_TRUE(m) << n << ": " << lwo_error();
    EXPECT_GT(m->face_count, 10) << n;
    const CollisionBoxSet* s = collision_set_find(m);
    ASSERT_TRUE(s) << n;
    ASSERT_TRUE(s->boxes) << n;
    EXPECT_EQ(s->boxes->flags == BOX_DEFAULT, strcmp(n, "sun") == 0) << n << ": only the sun has no box file";
  }
  collision_sets_free_all();
}

}  // namespace
}  // namespace scene_test
