// The 3D library's demo content, as the build lays it out in data/models and as
// swtool model demo writes it in the text encoding: every file loads back through the
// library's readers, materials find their colour map and models their materials, and
// every face of the closed models is turned outward.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "r3d/scene/r3d_scene.h"
#include "tests/r3d_core/test_r3d_core_util.h"
#include "tests/support/support.h"

namespace {

const std::string k_data_models = std::string(SW_BIN_DIR) + "/../data/models/";
const std::string k_tool = std::string(SW_BIN_DIR) + "/swtool";

struct Expect {
  const char* name;
  int vertices;
  int faces;
};
constexpr Expect k_models[] = {{"box", 24, 12}, {"sphere", 425, 720}, {"panel", 4, 2}};

// (b - a) x (c - a) of a face.
void face_normal(const Model* m, const Face& f, float n[3]) {
  const float* a = m->vertices[f.a].position;
  const float* b = m->vertices[f.b].position;
  const float* c = m->vertices[f.c].position;
  const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  n[0] = u[1] * v[2] - u[2] * v[1], n[1] = u[2] * v[0] - u[0] * v[2], n[2] = u[0] * v[1] - u[1] * v[0];
}

// Every face of a closed (convex) model points away from the middle of its box.
void expect_outward(const Model* m) {
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (int i = 0; i < m->vertex_count; i++)
    for (int k = 0; k < 3; k++) {
      lo[k] = std::min(lo[k], m->vertices[i].position[k]);
      hi[k] = std::max(hi[k], m->vertices[i].position[k]);
    }
  for (int i = 0; i < m->face_count; i++) {
    const Face& f = m->faces[i];
    float n[3];
    face_normal(m, f, n);
    float out = 0;
    for (int k = 0; k < 3; k++) {
      const float centre =
          (m->vertices[f.a].position[k] + m->vertices[f.b].position[k] + m->vertices[f.c].position[k]) / 3;
      out += n[k] * (centre - (lo[k] + hi[k]) / 2);
    }
    EXPECT_GT(out, 1e-6f) << m->name << " face " << i;
  }
}

class DemoModels : public ::testing::Test {
 protected:
  void SetUp() override {
    r3d_err_handler_set(&r3d_test::g_test_handler);
    ASSERT_EQ(r3d_lib_begin(), R3D_OK);
    r3d_err_handler_set(&r3d_test::g_test_handler);
  }
  void TearDown() override { r3d_lib_end(); }

  // Loads and registers the map and the materials, then checks the models of the folder.
  void check_folder(const std::string& dir) {
    PixelBuffer* map = r3d_pix_load((dir + "panel_map.pix").c_str());
    ASSERT_NE(map, nullptr);
    EXPECT_STREQ(map->identifier, "panel_map");
    EXPECT_EQ(map->width, 64);
    EXPECT_EQ(map->height, 64);
    EXPECT_EQ(r3d_pix_type_bits(map), 8u);
    r3d_map_add(map);
    for (const char* name : {"box", "sphere", "panel", "pyramid_side", "pyramid_base"}) {
      Material* m = r3d_mtl_load((dir + name + ".mtl").c_str());
      ASSERT_NE(m, nullptr) << name;
      EXPECT_STREQ(m->name, name);
      r3d_mtl_add(m);
    }
    EXPECT_EQ(r3d_mtl_find("panel")->colour_map, map);
    EXPECT_EQ(r3d_mtl_find("box")->colour_map, nullptr);
    for (const Expect& e : k_models) {
      SCOPED_TRACE(e.name);
      Model* m = r3d_model_load((dir + e.name + ".3d").c_str());
      ASSERT_NE(m, nullptr);
      EXPECT_STREQ(m->name, e.name);
      ASSERT_EQ(m->vertex_count, e.vertices);
      ASSERT_EQ(m->face_count, e.faces);
      for (int i = 0; i < m->face_count; i++) ASSERT_EQ(m->faces[i].material, r3d_mtl_find(e.name)) << i;
      for (int i = 0; i < m->vertex_count; i++) {
        ASSERT_GE(m->vertices[i].u, 0.0f);
        ASSERT_LE(m->vertices[i].u, 1.0f);
        ASSERT_GE(m->vertices[i].v, 0.0f);
        ASSERT_LE(m->vertices[i].v, 1.0f);
      }
      if (std::string(e.name) == "panel") {
        for (const Face& f : {m->faces[0], m->faces[1]}) {
          float n[3];
          face_normal(m, f, n);
          EXPECT_GT(n[2], 0.0f);
        }
        EXPECT_EQ(m->vertices[0].u + m->vertices[2].u, 1.0f);  // one corner at 0, the other at 1
      } else {
        expect_outward(m);
      }
      r3d_model_update(m, R3D_UPD_ALL);  // prepares without a report
      EXPECT_NE(m->geometry, nullptr);
    }
  }
};

}  // namespace

TEST_F(DemoModels, TheBuildsDemoFilesLoadBack) {
  check_folder(k_data_models);
  Model* got[2] = {};
  ASSERT_EQ(r3d_ascii_mesh_load((k_data_models + "pyramid.asc").c_str(), got, 2), 1);
  const Model* p = got[0];
  EXPECT_STREQ(p->name, "pyramid");
  ASSERT_EQ(p->vertex_count, 5);
  ASSERT_EQ(p->face_count, 6);
  expect_outward(p);
  for (int i = 0; i < 4; i++) EXPECT_EQ(p->faces[i].material, r3d_mtl_find("pyramid_side"));
  EXPECT_EQ(p->faces[4].material, r3d_mtl_find("pyramid_base"));
  EXPECT_EQ(p->faces[4].edge_flags, R3D_EDGE_CA);  // the base's diagonal is hidden
  EXPECT_EQ(p->faces[5].edge_flags, R3D_EDGE_AB);
  EXPECT_EQ(p->faces[5].smoothing, 1u << 4);
}

TEST_F(DemoModels, TextEncodingLoadsBackTheSame) {
  const std::string dir = test_temp_dir() + "/demo_text/";
  ASSERT_EQ(test_run(k_tool + " model demo " + dir + " --text >/dev/null"), 0);
  check_folder(dir);
  EXPECT_NE(test_run(k_tool + " model demo >/dev/null 2>&1"), 0);
}
