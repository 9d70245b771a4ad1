// The model-edit commands of mission scripts: each edits the model a name holds (and
// clears its entry's hash, so a later load of the name is a fresh model), scale_model
// takes hundredths and scale_model_once scales on the first pass only; part textures and
// render values; saving and exporting stay inside the game's folders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <string>

#include "r3d/scene/r3d_material.h"
#include "r3d/scene/r3d_model.h"
#include "r3d/scene/r3d_module.h"
#include "res/res.h"
#include "scene/fx_mesh.h"
#include "script/sym.h"
#include "tests/fitting/fit_fixture.h"
#include "world/part.h"

namespace fit_test {
namespace {

class ModelCommandTest : public FitTest {
 protected:
  void SetUp() override {
    FitTest::SetUp();
    model = r3d_model_allocate("edited", 3, 1);
    const float p[3][3] = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
    for (int i = 0; i < 3; i++)
      for (int k = 0; k < 3; k++) model->vertices[i].position[k] = p[i][k];
    model->faces[0] = Face{0, 1, 2, 0, nullptr, 0, 0, 0, 0, 0, {}, 0};
    model->flags = R3D_MODEL_HOST_A | R3D_MODEL_HOST_B;
    r3d_model_add(model);
    r3d_model_update(model, R3D_UPD_ALL);
    entry = res_declare("edited.lwo", RES_LWO_MODEL);
    ASSERT_TRUE(entry);
    entry->data = model;
    run("declare_model m");
    scr_find_symbol("m")->value = reinterpret_cast<intptr_t>(entry);
  }
  float at(int i, int k) const { return model->vertices[i].position[k]; }
  Model* model = nullptr;
  ResourceEntry* entry = nullptr;
};

TEST_F(ModelCommandTest, EditsReachTheModelAndUnshareItsEntry) {
  struct Case {
    const char* line;
    float x0, y1, z2;  // vertex 0's x, vertex 1's y, vertex 2's z afterwards
  };
  // Each case runs on the model as the one before left it; the fit's farthest vertex is
  // (1, 6.5, 1).
  const float k = 1.5f / std::sqrt(44.25f);
  const Case cases[] = {
      {"scale_model m 200", 2, 4, 6},    {"move_model m 1 -1 0.5", 3, 3, 6.5f},
      {"mirror_model m 1", 3, -3, 6.5f}, {"mirror_model m 7", 3, -3, 6.5f},
      {"swap_model_yz m", 3, 0.5f, 1},   {"fit_radius m 1.5", 3 * k, 0.5f * k, k},
  };
  for (const Case& c : cases) {
    entry->hash = 1234;
    run(c.line);
    EXPECT_FLOAT_EQ(at(0, 0), c.x0) << c.line;
    EXPECT_FLOAT_EQ(at(1, 1), c.y1) << c.line;
    EXPECT_FLOAT_EQ(at(2, 2), c.z2) << c.line;
    EXPECT_EQ(entry->hash, 0) << c.line;
  }
  for (const char* map : {"map_planar m", "map_spherical m", "map_cylindrical m"}) {
    entry->hash = 1234;
    model->vertices[0].u = model->vertices[1].u = model->vertices[2].u = -5;
    run(map);
    EXPECT_NE(model->vertices[0].u, -5) << map;
    EXPECT_EQ(entry->hash, 0) << map;
  }
  EXPECT_NE(fatal_of("scale_model m 0").find("no usable scale"), std::string::npos);
  EXPECT_NE(fatal_of("fit_radius m -2").find("no usable radius"), std::string::npos);
  EXPECT_NE(log_of("declare_model empty\nscale_model empty 200").find("holds no model"), std::string::npos);
}

TEST_F(ModelCommandTest, ScaleOnceScalesOnTheFirstPassOnly) {
  run("declare_int n\nloop:\nscale_model_once m 300\nadd n 1\ngoto_if_not_equal loop n 3\n");
  EXPECT_EQ(var("n"), 3);
  EXPECT_FLOAT_EQ(at(0, 0), 3);
}

TEST_F(ModelCommandTest, PartTexturesAndRenderValues) {
  Material* look = r3d_mtl_add(r3d_mtl_allocate("cmd_look"));
  PartNode* part = part_new();
  ASSERT_TRUE(part);
  part->model = model;
  run("declare_node hull");
  scr_find_symbol("hull")->value = reinterpret_cast<intptr_t>(part);
  run("set_part_texture hull \"cmd_look\"\nset_part_render_value hull 77");
  EXPECT_EQ(model->faces[0].material, look);
  EXPECT_EQ(model->vertices[2].colour_index, VFX_MIDDLE_SHADE);
  EXPECT_EQ(part->render_value, 77);
}

TEST_F(ModelCommandTest, SavesAndExportsRefuseNamesOutsideTheGameFolders) {
  for (const char* line : {"save_model m \"/tmp/sw_cmd_abs.3dm\"", "save_model m \"..\\\\sw_cmd_up.3dm\""})
    EXPECT_NE(log_of(line).find("could not be saved"), std::string::npos) << line;
  EXPECT_EQ(access("/tmp/sw_cmd_abs.3dm", F_OK), -1);
  run("save_model m \"sw_cmd_saved.3dm\"");
  EXPECT_EQ(access("sw_cmd_saved.3dm", F_OK), 0);
  remove("sw_cmd_saved.3dm");
  EXPECT_NE(log_of("export_points \"no_such.lwo\" \"/tmp/sw_cmd_points.txt\"").find("could not be exported"),
            std::string::npos);
  EXPECT_EQ(access("/tmp/sw_cmd_points.txt", F_OK), -1);
}

}  // namespace
}  // namespace fit_test
