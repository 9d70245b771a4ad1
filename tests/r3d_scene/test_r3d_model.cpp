// Model preparation on small fixture meshes: merged vertex counts, groups, normals, edge
// numbers, partial updates, map generators.
#include <cmath>
#include <cstring>

#include "tests/r3d_scene/scene_test_util.h"

namespace {

using r3d_scene_test::SceneTest;

// A unit cube of 12 faces over 8 shared vertices, faces wound outward; side s has
// faces 2s and 2s+1.
Model* make_cube(uint16_t smoothing_of_side[6], uint16_t flags) {
  static const float p[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  static const uint16_t quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                       {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
  Model* m = r3d_model_allocate("cube", 8, 12);
  for (int i = 0; i < 8; i++) std::memcpy(m->vertices[i].position, p[i], sizeof p[i]);
  for (int s = 0; s < 6; s++) {
    const uint16_t* q = quads[s];
    Face& f0 = m->faces[2 * s];
    Face& f1 = m->faces[2 * s + 1];
    f0.a = q[0], f0.b = q[1], f0.c = q[2];
    f1.a = q[0], f1.b = q[2], f1.c = q[3];
    f0.smoothing = f1.smoothing = smoothing_of_side[s];
  }
  m->flags = flags;
  return m;
}

uint32_t total_vertices(const Model* m) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < m->geometry->group_count; i++) n += m->geometry->groups[i].vertex_count;
  return n;
}

size_t r32(size_t n) { return (n + 31) & ~size_t(31); }

// A fan of n faces around vertex 0 at the origin, the rim on a slightly domed circle, so
// that every face has a normal of its own, given twice when doubled; face i has smoothing
// word words[i % count].
Model* make_fan(uint32_t n, const uint16_t* words, uint32_t word_count, bool doubled) {
  Model* m = r3d_model_allocate("fan", n + 1, doubled ? 2 * n : n);
  for (uint32_t i = 0; i < n; i++) {
    const float a = 6.2831853f * float(i) / float(n);
    float* p = m->vertices[i + 1].position;
    p[0] = std::cos(a), p[1] = std::sin(a), p[2] = -0.3f * float(i % 5) - 0.1f;
  }
  for (uint32_t i = 0; i < n; i++) {
    Face& f = m->faces[i];
    f.a = 0, f.b = uint16_t(1 + i), f.c = uint16_t(1 + (i + 1) % n);
    f.smoothing = words[i % word_count];
    if (doubled) m->faces[n + i] = f;
  }
  m->flags = R3D_MODEL_KEEP_SOURCE;
  return m;
}

// Many corners at one position (more than are compared pair by pair) smooth as the rule
// says: each corner takes the normals of the faces that share a smoothing bit with its
// own (and with a crease, meet it at less than the crease angle), worked out here face by
// face against the prepared normals at the fan's centre.
TEST_F(SceneTest, ManyCornersAtOnePositionSmoothByTheRule) {
  const uint16_t few_words[] = {1, 2, 3, 4, 6, 0x8000};
  uint16_t many_words[300];
  for (uint32_t i = 0; i < 300; i++) many_words[i] = uint16_t(1 + i * 97);
  struct Case {
    const char* what;
    uint32_t faces;
    const uint16_t* words;
    uint32_t word_count;
    bool crease;
    bool doubled;
  } cases[] = {
      {"few words", 200, few_words, 6, false, false},
      {"few words, crease", 200, few_words, 6, true, false},
      {"every face twice, crease", 100, few_words, 6, true, true},
      {"a word a face", 300, many_words, 300, false, false},
      {"a word a face, every face twice", 300, many_words, 300, false, true},
      {"a word a face, crease", 300, many_words, 300, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model* m = make_fan(c.faces, c.words, c.word_count, c.doubled);
    if (c.crease) m->flags |= R3D_MODEL_CREASE, m->crease_angle = 0x0800;
    r3d_model_update(m, R3D_UPD_ALL);
    ASSERT_NE(m->geometry, nullptr);
    const float crease_value = std::cos(float(m->crease_angle) * (6.2831853f / 65536.0f));
    const GeometryGroup& g = m->geometry->groups[0];
    for (uint32_t f = 0; f < g.face_count; f++) {
      const Face& pf = m->faces[g.face_numbers[f]];
      double want[3] = {};
      for (uint32_t q = 0; q < m->face_count; q++) {
        const Face& qf = m->faces[q];
        const float dot = pf.normal[0] * qf.normal[0] + pf.normal[1] * qf.normal[1] + pf.normal[2] * qf.normal[2];
        if (&qf == &pf || ((pf.smoothing & qf.smoothing) && (!c.crease || dot > crease_value)))
          for (int k = 0; k < 3; k++) want[k] += qf.normal[k];
      }
      const double length = std::sqrt(want[0] * want[0] + want[1] * want[1] + want[2] * want[2]);
      const GroupVertex& centre = g.vertices[g.faces[f].v[0]];
      for (int k = 0; k < 3; k++) ASSERT_NEAR(centre.normal[k], want[k] / length, 1e-4) << "face " << f;
    }
    r3d_model_free(m);
  }
}

TEST_F(SceneTest, CubeMergesBySmoothingAndCrease) {
  struct Case {
    const char* what;
    uint16_t bits[6];
    uint16_t flags;
    uint16_t crease;
    uint32_t vertices;
    uint16_t edges_plus_one;
  } cases[] = {
      {"own bit per side", {1, 2, 4, 8, 16, 32}, R3D_MODEL_KEEP_SOURCE, 0, 24, 31},
      {"shared bit, crease below a quarter turn",
       {1, 1, 1, 1, 1, 1},
       R3D_MODEL_KEEP_SOURCE | R3D_MODEL_CREASE,
       0x3000,
       24,
       31},
      {"shared bit, no crease", {1, 1, 1, 1, 1, 1}, R3D_MODEL_KEEP_SOURCE, 0, 8, 19},
      {"smoothing 0 smooths with every bit", {0, 0, 1, 1, 1, 1}, R3D_MODEL_KEEP_SOURCE, 0, 8, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model* m = make_cube(const_cast<uint16_t*>(c.bits), c.flags);
    m->crease_angle = c.crease;
    r3d_model_update(m, R3D_UPD_ALL);
    ASSERT_NE(m->geometry, nullptr);
    EXPECT_EQ(m->geometry->group_count, 1);
    EXPECT_EQ(m->geometry->groups[0].face_count, 12);
    EXPECT_EQ(total_vertices(m), c.vertices);
    EXPECT_EQ(m->geometry->groups[0].edge_count, c.edges_plus_one);
    EXPECT_EQ(m->geometry->size, 32 + r32(64) + r32(28 * 12) + r32(32 * c.vertices) + r32(4 * c.vertices) +
                                     r32(4 * 12) + 2 * c.vertices + 2 * 12);
    EXPECT_FLOAT_EQ(m->radius, std::sqrt(3.0f));
    EXPECT_EQ(m->bounds_min[0], 0.0f);
    EXPECT_EQ(m->bounds_max[2], 1.0f);
    for (int i = 0; i < 12; i++) EXPECT_NE(m->faces[i].smoothing, 0) << "face " << i;
    const GeometryGroup& g = m->geometry->groups[0];
    for (uint32_t f = 0; f < g.face_count; f++) {
      const GroupFace& gf = g.faces[f];
      for (int k = 0; k < 3; k++) {
        ASSERT_LT(gf.v[k], g.vertex_count);
        const GroupVertex& v = g.vertices[gf.v[k]];
        // The prepared vertex sits where its source corner's vertex is.
        const Face& src = m->faces[g.face_numbers[f]];
        const uint16_t corner[3] = {src.a, src.b, src.c};
        EXPECT_EQ(std::memcmp(v.position, m->vertices[corner[k]].position, 12), 0);
        const float dot = v.normal[0] * gf.normal[0] + v.normal[1] * gf.normal[1] + v.normal[2] * gf.normal[2];
        if (c.vertices == 24) {
          EXPECT_NEAR(dot, 1.0f, 1e-6f);  // flat sides: the face normal itself
        } else {
          EXPECT_GT(dot, 0.3f);  // smoothed corners lean towards the corner's diagonal
        }
        if (c.vertices == 8) {
          for (int a = 0; a < 3; a++) {  // and point out of the cube on every axis
            EXPECT_GT(v.normal[a] * (v.position[a] - 0.5f), 0.0f);
          }
        }
      }
    }
    r3d_model_free(m);
  }
}

TEST_F(SceneTest, SmoothedCylinderHasRadialNormals) {
  constexpr int N = 8;
  Model* m = r3d_model_allocate("cylinder", 2 * N, 2 * N);
  for (int i = 0; i < N; i++) {
    const float a = float(i) * 6.2831853f / N;
    for (int h = 0; h < 2; h++) {
      Vertex& v = m->vertices[2 * i + h];
      v.position[0] = std::cos(a), v.position[1] = float(h), v.position[2] = std::sin(a);
    }
  }
  for (int i = 0; i < N; i++) {
    const uint16_t b0 = uint16_t(2 * i), t0 = uint16_t(2 * i + 1);
    const uint16_t b1 = uint16_t(2 * ((i + 1) % N)), t1 = uint16_t(b1 + 1);
    m->faces[2 * i] = Face{};
    m->faces[2 * i].a = b0, m->faces[2 * i].b = t0, m->faces[2 * i].c = t1;
    m->faces[2 * i + 1].a = b0, m->faces[2 * i + 1].b = t1, m->faces[2 * i + 1].c = b1;
    m->faces[2 * i].smoothing = m->faces[2 * i + 1].smoothing = 1;
  }
  m->flags = R3D_MODEL_KEEP_SOURCE;
  r3d_model_update(m, R3D_UPD_ALL);
  const GeometryGroup& g = m->geometry->groups[0];
  EXPECT_EQ(g.vertex_count, 2 * N);
  for (uint32_t i = 0; i < g.vertex_count; i++) {
    const GroupVertex& v = g.vertices[i];
    const float radial = v.normal[0] * v.position[0] + v.normal[2] * v.position[2];
    EXPECT_NEAR(std::fabs(v.normal[1]), 0.0f, 1e-5f);
    EXPECT_GT(std::fabs(radial), 0.97f) << "vertex " << i;
  }
  // 2N seam-free quads: N vertical edges, 2N ring edges, 2N diagonals... N diagonals.
  EXPECT_EQ(g.edge_count, N * 4 + 1);
  r3d_model_free(m);
}

// Two quads meeting along the edge x = 0 at an angle; both smooth with bit 1.
Model* make_fold(float fold_degrees, uint16_t flags, uint16_t crease) {
  Model* m = r3d_model_allocate("fold", 6, 4);
  const float r = fold_degrees * 3.14159265f / 180.0f;
  const float p[6][3] = {
      {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {-std::cos(r), 0, std::sin(r)}, {-std::cos(r), 1, std::sin(r)}};
  for (int i = 0; i < 6; i++) std::memcpy(m->vertices[i].position, p[i], 12);
  const uint16_t f[4][3] = {{0, 2, 3}, {0, 3, 1}, {0, 1, 5}, {0, 5, 4}};
  for (int i = 0; i < 4; i++) {
    m->faces[i].a = f[i][0], m->faces[i].b = f[i][1], m->faces[i].c = f[i][2];
    m->faces[i].smoothing = 1;
  }
  m->flags = flags;
  m->crease_angle = crease;
  return m;
}

TEST_F(SceneTest, CreaseSplitsOnlySharpEdges) {
  const uint16_t crease30 = 5461;  // about 30 degrees
  struct Case {
    float fold_from_flat;
    uint16_t flags;
    uint32_t vertices;
  } cases[] = {
      {60.0f, R3D_MODEL_KEEP_SOURCE | R3D_MODEL_CREASE, 8},  // sharper than the crease: split
      {10.0f, R3D_MODEL_KEEP_SOURCE | R3D_MODEL_CREASE, 6},  // gentle: smoothed
      {60.0f, R3D_MODEL_KEEP_SOURCE, 6},                     // no crease rule: smoothed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fold_from_flat);
    // A fold of 0 degrees from flat puts the second quad at (-1, y, 0).
    Model* m = make_fold(c.fold_from_flat, c.flags, crease30);
    r3d_model_update(m, R3D_UPD_ALL);
    EXPECT_EQ(total_vertices(m), c.vertices);
    r3d_model_free(m);
  }
}

TEST_F(SceneTest, MergeByPositionOrByNumber) {
  for (uint16_t by_number : {uint16_t(0), uint16_t(R3D_MODEL_BY_NUMBER)}) {
    // Two triangles over four vertices; vertices 2 and 3 share a position and map coordinates.
    Model* m = r3d_model_allocate("pair", 5, 2);
    const float p[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {-1, 0, 0}};
    for (int i = 0; i < 5; i++) std::memcpy(m->vertices[i].position, p[i], 12);
    m->faces[0].a = 0, m->faces[0].b = 1, m->faces[0].c = 2;
    m->faces[1].a = 0, m->faces[1].b = 3, m->faces[1].c = 4;
    m->faces[1].a = 4, m->faces[1].b = 0, m->faces[1].c = 3;
    m->faces[0].smoothing = m->faces[1].smoothing = 1;
    m->flags = uint16_t(R3D_MODEL_KEEP_SOURCE | by_number);
    r3d_model_update(m, R3D_UPD_ALL);
    EXPECT_EQ(total_vertices(m), by_number ? 5u : 4u);
    r3d_model_free(m);
  }
}

TEST_F(SceneTest, GroupsByMaterialAndNoMaterialFlag) {
  uint16_t bits[6] = {1, 2, 4, 8, 16, 32};
  Model* m = make_cube(bits, R3D_MODEL_KEEP_SOURCE);
  Material* red = r3d_mtl_allocate("red");
  for (int i = 0; i < 4; i++) m->faces[i].material = red;
  r3d_model_update(m, R3D_UPD_ALL);
  ASSERT_EQ(m->geometry->group_count, 2);
  EXPECT_NE(m->flags & R3D_MODEL_NO_MATERIAL, 0);
  uint32_t faces = 0;
  for (int i = 0; i < 2; i++) faces += m->geometry->groups[i].face_count;
  EXPECT_EQ(faces, 12u);
  for (int i = 4; i < 12; i++) m->faces[i].material = red;
  r3d_model_update(m, R3D_UPD_FACE_MATERIALS);
  EXPECT_EQ(m->geometry->group_count, 1);
  EXPECT_EQ(m->flags & R3D_MODEL_NO_MATERIAL, 0);
  r3d_model_free(m);
  r3d_mtl_free(red);
}

// The groups follow the order in which the materials first come in the faces, whatever
// the order of the materials in memory: the drawing order must not change between runs.
TEST_F(SceneTest, GroupsComeInTheOrderOfTheFacesNotOfTheMaterialsInMemory) {
  uint16_t bits[6] = {1, 2, 4, 8, 16, 32};
  Material* a = r3d_mtl_allocate("first");
  Material* b = r3d_mtl_allocate("second");
  Material* high = a < b ? b : a;
  Material* low = a < b ? a : b;
  Model* m = make_cube(bits, R3D_MODEL_KEEP_SOURCE);
  for (int i = 0; i < 12; i++) m->faces[i].material = i < 6 ? high : low;
  r3d_model_update(m, R3D_UPD_ALL);
  ASSERT_EQ(m->geometry->group_count, 2);
  EXPECT_EQ(m->geometry->groups[0].face_numbers[0], 0) << "the group of face 0's material first";
  EXPECT_EQ(m->geometry->groups[1].face_numbers[0], 6);
  r3d_model_free(m);
  r3d_mtl_free(a);
  r3d_mtl_free(b);
}

TEST_F(SceneTest, HiddenEdgesAndNormalClamp) {
  EXPECT_EQ(std::bit_cast<uint32_t>(r3d_clamp_unit(-1.0f)), 0xBF7FFFFEu);
  EXPECT_EQ(r3d_clamp_unit(1.0f), 1.0f);
  EXPECT_EQ(r3d_clamp_unit(-1.5f), -0.99999988f);
  EXPECT_EQ(r3d_clamp_unit(0.25f), 0.25f);
  // A quad facing -z: the shared diagonal is hidden on both faces.
  Model* m = r3d_model_allocate("quad", 4, 2);
  const float p[4][3] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
  for (int i = 0; i < 4; i++) std::memcpy(m->vertices[i].position, p[i], 12);
  m->faces[0].a = 0, m->faces[0].b = 1, m->faces[0].c = 2, m->faces[0].edge_flags = R3D_EDGE_CA;
  m->faces[1].a = 0, m->faces[1].b = 2, m->faces[1].c = 3, m->faces[1].edge_flags = R3D_EDGE_AB;
  m->flags = R3D_MODEL_KEEP_SOURCE;
  r3d_model_update(m, R3D_UPD_ALL);
  EXPECT_EQ(m->faces[0].normal[2], -0.99999988f);
  const GeometryGroup& g = m->geometry->groups[0];
  EXPECT_EQ(g.edge_count, 5);
  int hidden = 0;
  for (int f = 0; f < 2; f++)
    for (int e = 0; e < 3; e++) hidden += g.faces[f].edges[e] == 0;
  EXPECT_EQ(hidden, 2);
  r3d_model_free(m);
}

TEST_F(SceneTest, PartialUpdatesTouchOnlyWhatTheyName) {
  uint16_t bits[6] = {1, 2, 4, 8, 16, 32};
  Model* m = make_cube(bits, R3D_MODEL_KEEP_SOURCE);
  m->pivot[0] = 0.5f;
  r3d_model_update(m, R3D_UPD_ALL);
  ModelGeometry* g = m->geometry;
  std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(g), reinterpret_cast<uint8_t*>(g) + g->size);
  r3d_model_update(m, 0);
  EXPECT_EQ(m->geometry, g);
  EXPECT_EQ(std::memcmp(before.data(), g, g->size), 0);

  // Colours: vertex 6 red, face 0 blue.
  m->vertices[6].red = 200;
  m->faces[0].blue = 9;
  r3d_model_update(m, R3D_UPD_COLOURS | R3D_UPD_FACE_COLOURS);
  EXPECT_EQ(m->geometry, g);
  const GeometryGroup& gr = g->groups[0];
  int reds = 0;
  for (uint32_t i = 0; i < gr.vertex_count; i++) reds += gr.vertex_colours[i] == 200u << 16;
  EXPECT_EQ(reds, 3);  // vertex 6 on three sides
  for (uint32_t i = 0; i < gr.face_count; i++) EXPECT_EQ(gr.face_colours[i], gr.face_numbers[i] == 0 ? 9u : 0u);

  // Positions: move the whole cube up by 2; planes and positions follow, relative to the pivot.
  for (int i = 0; i < 8; i++) m->vertices[i].position[1] += 2.0f;
  r3d_model_update(m, R3D_UPD_POSITIONS);
  EXPECT_EQ(m->geometry, g);
  EXPECT_EQ(m->bounds_min[1], 2.0f);
  for (uint32_t i = 0; i < gr.vertex_count; i++) {
    const Vertex& src = m->vertices[gr.vertex_numbers[i]];
    EXPECT_EQ(gr.vertices[i].position[0], src.position[0] - 0.5f);
    EXPECT_EQ(gr.vertices[i].position[1], src.position[1]);
  }
  r3d_model_free(m);
}

TEST_F(SceneTest, ReleasedArraysMakeTheNextUpdateFatal) {
  uint16_t bits[6] = {1, 1, 1, 1, 1, 1};
  Model* m = make_cube(bits, 0);
  r3d_model_update(m, R3D_UPD_ALL);
  EXPECT_EQ(m->vertices, nullptr);
  EXPECT_EQ(m->faces, nullptr);
  EXPECT_EQ(m->vertex_count, 0);
  ASSERT_NE(m->geometry, nullptr);
  EXPECT_THROW(r3d_model_update(m, R3D_UPD_ALL), r3d_test::Fatal);
  // A host bit keeps the arrays; a frozen model is left alone.
  Model* kept = make_cube(bits, R3D_MODEL_HOST_A);
  r3d_model_update(kept, R3D_UPD_ALL);
  EXPECT_NE(kept->flags & R3D_MODEL_KEEP_SOURCE, 0);
  EXPECT_NE(kept->vertices, nullptr);
  Model* frozen = r3d_model_allocate(nullptr, 0, 0);
  frozen->flags = R3D_MODEL_FROZEN;
  r3d_model_update(frozen, R3D_UPD_ALL);
  EXPECT_EQ(frozen->geometry, nullptr);
  // A face using a vertex out of range is fatal.
  Model* bad = make_cube(bits, R3D_MODEL_KEEP_SOURCE);
  bad->faces[3].b = 8;
  EXPECT_THROW(r3d_model_update(bad, R3D_UPD_ALL), r3d_test::Fatal);
  r3d_scratch_release();
  for (Model* x : {m, kept, frozen, bad}) r3d_model_free(x);
}

TEST_F(SceneTest, MapGeneratorsAndFit) {
  Model* m = r3d_model_allocate("poles", 3, 1);
  m->vertices[0].position[1] = 1.0f;   // +y pole
  m->vertices[1].position[1] = -1.0f;  // -y pole
  m->vertices[2].position[0] = 1.0f;
  r3d_model_apply_map(m, R3D_MAP_SPHERICAL, nullptr);
  EXPECT_FLOAT_EQ(m->vertices[0].v, R3D_MAP_OFFSET);
  EXPECT_FLOAT_EQ(m->vertices[1].v, R3D_MAP_OFFSET - 32768.0f * R3D_MAP_ANGLE_UNIT * R3D_MAP_SCALE_V);
  EXPECT_FLOAT_EQ(m->vertices[2].u, 0.0f);
  r3d_model_apply_map(m, R3D_MAP_PLANAR, nullptr);
  EXPECT_FLOAT_EQ(m->vertices[2].u, (1.0f + R3D_MAP_OFFSET) * R3D_MAP_PLANAR_SCALE);
  m->vertices[2].u = 7.0f;
  r3d_model_apply_map(m, 5, nullptr);
  EXPECT_EQ(m->vertices[2].u, 7.0f);

  // Fit: a box 2..6 in x and flat in z maps x onto -1..1 with scale 1 along z.
  m->bounds_min[0] = 2, m->bounds_max[0] = 6;
  m->bounds_min[1] = 0, m->bounds_max[1] = 2;
  m->bounds_min[2] = 3, m->bounds_max[2] = 3;
  Mat3x4 fit;
  EXPECT_EQ(r3d_model_fit_map(m, 0, 1, &fit), &fit);
  const float lo[3] = {2, 0, 3}, hi[3] = {6, 2, 3};
  float a[3], b[3];
  r3d_m34_apply_point(a, lo, &fit);
  r3d_m34_apply_point(b, hi, &fit);
  EXPECT_FLOAT_EQ(a[0], -1.0f);
  EXPECT_FLOAT_EQ(b[0], 1.0f);
  EXPECT_FLOAT_EQ(a[1], -1.0f);
  EXPECT_FLOAT_EQ(b[1], 1.0f);
  EXPECT_FLOAT_EQ(a[2], 0.0f);
  r3d_model_free(m);
}

}  // namespace
