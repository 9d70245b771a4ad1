// The ASCII mesh loader: meshes in file order up to the maximum, vertices and faces only
// in order and within the counts, edge flags, smoothing groups, materials through the
// registry and its hook, names, and damaged or missing files.
#include <string>
#include <vector>

#include "tests/r3d_core/test_r3d_core_util.h"
#include "tests/r3d_scene/scene_test_util.h"
#include "tests/support/support.h"

namespace {

using r3d_scene_test::SceneTest;

std::vector<std::string> s_reports;
void keep_report(const char* text) { s_reports.push_back(text); }
const ErrorHandler s_returning = {0, r3d_test::on_warning, keep_report};

std::string s_last_pattern;
void* remember_pattern(const char* pattern) {
  s_last_pattern = pattern;
  return nullptr;
}

class AsciiTest : public SceneTest {
 protected:
  void TearDown() override {
    r3d_err_handler_set(&r3d_test::g_test_handler);
    r3d_mtl_find_hook_set(nullptr);
    SceneTest::TearDown();
  }
};

const char k_three_meshes[] =
    "# a comment line, then lines before any mesh, which have nothing to fill\n"
    "vertex 0: 9 9 9\n"
    "face 0: 0 0 0\n"
    "mesh: vertices 4 faces 3\n"  // before any name line: the initial name
    "  vertex 0: 1 2 3 uv 0.25 0.75\n"
    "vertex 1: -1.5 0 2\n"  // no map coordinates
    "vertex 3: 7 7 7\n"     // out of order: ignored, and so is every later vertex line
    "vertex 2: 4 5 6\n"
    "smooth: 5\n"  // before the first face: ignored
    "face 0: 0 1 2 edges 1 0 1\r\n"
    "smooth: 1, 3, 17\n"
    "material: hull paint  \n"
    "face 1: 2 1 0 edges 0 0 0\n"
    "smooth: 2 0 4\n"  // the 0 ends the list
    "material: nothing like it\n"
    "face 2: 0 2 1\n"  // no edge values: all edges shown
    "face 3: 0 1 2\n"  // beyond the count
    "units: metres\n"
    "name: second one\n"
    "mesh: vertices 1 faces 0\n"
    "vertex 0: 0.5 0.5 0.5\n"
    "vertex 1: 1 1 1\n"
    "mesh: vertices 2 faces 0\n";  // the third mesh: the array is already full

}  // namespace

TEST_F(AsciiTest, MeshesLoadInOrderUpToTheMaximum) {
  Material* paint = r3d_mtl_add(r3d_mtl_allocate("hull paint"));
  r3d_mtl_find_hook_set(remember_pattern);
  const std::string path = test_write_file("three.asc", k_three_meshes);
  Model* got[2] = {};
  ASSERT_EQ(r3d_ascii_mesh_load(path.c_str(), got, 2), 2);
  const Model* a = got[0];
  EXPECT_STREQ(a->name, g_r3d_ascii_initial_name);
  ASSERT_EQ(a->vertex_count, 4);
  ASSERT_EQ(a->face_count, 3);
  EXPECT_EQ(a->vertices[0].position[2], 3.0f);
  EXPECT_EQ(a->vertices[0].u, 0.25f);
  EXPECT_EQ(a->vertices[0].v, 0.75f);
  EXPECT_EQ(a->vertices[1].position[0], -1.5f);
  EXPECT_EQ(a->vertices[1].u, 0.0f);
  EXPECT_EQ(a->vertices[1].v, 0.0f);
  EXPECT_EQ(a->vertices[2].position[0], 4.0f);
  EXPECT_EQ(a->vertices[3].position[0], 0.0f);  // its line came too early
  EXPECT_EQ(a->faces[0].edge_flags, R3D_EDGE_BC);
  EXPECT_EQ(a->faces[0].smoothing, 0x5);
  EXPECT_EQ(a->faces[0].material, paint);
  EXPECT_EQ(a->faces[1].a, 2);
  EXPECT_EQ(a->faces[1].edge_flags, R3D_EDGE_AB | R3D_EDGE_BC | R3D_EDGE_CA);
  EXPECT_EQ(a->faces[1].smoothing, 0x2);
  EXPECT_EQ(a->faces[1].material, nullptr);  // the hook had its chance
  EXPECT_EQ(s_last_pattern, "nothing like it");
  EXPECT_EQ(a->faces[2].edge_flags, 0);
  EXPECT_EQ(a->faces[2].smoothing, 0);
  const Model* b = got[1];
  EXPECT_STREQ(b->name, "second one");
  ASSERT_EQ(b->vertex_count, 1);
  EXPECT_EQ(b->vertices[0].position[1], 0.5f);
  EXPECT_EQ(b->faces, nullptr);
  // Nothing is prepared or registered.
  EXPECT_EQ(a->geometry, nullptr);
  EXPECT_EQ(r3d_model_count(nullptr), 0);
  // All three with room for them; none with no room.
  Model* all[4] = {};
  EXPECT_EQ(r3d_ascii_mesh_load(path.c_str(), all, 4), 3);
  EXPECT_EQ(r3d_ascii_mesh_load(path.c_str(), all, 0), 0);
}

TEST_F(AsciiTest, NamesAndLongLines) {
  const std::string long_name(80, 'n');
  const std::string long_material(400, 'm');
  const std::string text = "name: " + long_name +
                           "\nmesh: vertices 3 faces 1\nface 0: 0 1 2\nmaterial: " + long_material + "\n" +
                           "smooth: " + std::string(600, '1') +
                           "\nvertex 0: 8 8 8\n"  // a line after the overlong one is still a line
                           "name: 0 means none\nmesh: vertices 1 faces 0\n";
  r3d_mtl_find_hook_set(remember_pattern);
  const std::string path = test_write_file("names.asc", text);
  Model* got[2] = {};
  ASSERT_EQ(r3d_ascii_mesh_load(path.c_str(), got, 2), 2);
  EXPECT_EQ(std::string(got[0]->name), long_name.substr(0, R3D_ASCII_NAME_MAX));
  EXPECT_EQ(s_last_pattern, long_material.substr(0, 255));  // the material name is bounded
  EXPECT_EQ(got[0]->vertices[0].position[0], 8.0f);
  EXPECT_EQ(got[1]->name, nullptr);
}

TEST_F(AsciiTest, AMeshHasOnlyTheFacesItsLinesGive) {
  // A count is a bound, not a promise: faces never given would all sit on vertex 0.
  const std::string path = test_write_file("few.asc",
                                           "mesh: vertices 1 faces 65535\n"
                                           "mesh: vertices 3 faces 9\nface 0: 0 1 2\nface 1: 2 1 0\n"
                                           "mesh: vertices 3 faces 1\nface 0: 0 1 2\nface 1: 2 1 0\n");
  Model* got[3] = {};
  ASSERT_EQ(r3d_ascii_mesh_load(path.c_str(), got, 3), 3);
  EXPECT_EQ(got[0]->face_count, 0);
  EXPECT_EQ(got[1]->face_count, 2);
  EXPECT_EQ(got[1]->faces[1].a, 2);
  EXPECT_EQ(got[2]->face_count, 1);  // the line beyond the count is ignored
  for (Model* m : got) {
    r3d_model_update(m, R3D_UPD_ALL);
    r3d_model_free(m);
  }
}

TEST_F(AsciiTest, MissingAndDamagedFiles) {
  // A file that cannot be opened gives no model and a warning, never a fatal report.
  r3d_test::warnings().clear();
  Model* got[2] = {};
  EXPECT_EQ(r3d_ascii_mesh_load((test_temp_dir() + "/none.asc").c_str(), got, 2), 0);
  ASSERT_EQ(r3d_test::warnings().size(), 1u);
  EXPECT_NE(r3d_test::warnings()[0].find("none.asc"), std::string::npos);

  struct Case {
    const char* text;
    const char* report;
  };
  const Case cases[] = {
      {"mesh: vertices 2 faces 1\nmesh: three\n", "bad.asc:2: a mesh line without"},
      {"mesh: vertices 70000 faces 1\n", "bad.asc:1: mesh counts"},
      {"mesh: vertices 1 faces -1\n", "bad.asc:1: mesh counts"},
      {"mesh: vertices 3 faces 1\n\nface 0: 0 1 3\n", "bad.asc:3: a face names a vertex beyond"},
      {"mesh: vertices 3 faces 1\nface 0: 0 -1 2\n", "bad.asc:2: a face names a vertex beyond"},
      {"mesh: vertices 2 faces 0\nvertex 0: 1 nan 2\n", "bad.asc:2: a vertex coordinate"},
      {"mesh: vertices 1 faces 0\nmesh: vertices 2 faces 0\nvertex 0: 1 2 inf uv 0 0\n", "bad.asc:3:"},
  };
  r3d_err_handler_set(&s_returning);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    s_reports.clear();
    const std::string path = test_write_file("bad.asc", c.text);
    EXPECT_EQ(r3d_ascii_mesh_load(path.c_str(), got, 2), 0);
    ASSERT_EQ(s_reports.size(), 1u);
    EXPECT_NE(s_reports[0].find(c.report), std::string::npos) << s_reports[0];
  }
  // The fixture cut at every length: whatever loads keeps its faces within its vertices.
  const std::string whole = k_three_meshes;
  for (size_t n = 0; n < whole.size(); n++) {
    const std::string path = test_write_file("cut.asc", whole.substr(0, n));
    Model* cut[4] = {};
    const int32_t made = r3d_ascii_mesh_load(path.c_str(), cut, 4);
    for (int32_t i = 0; i < made; i++) {
      for (int f = 0; f < cut[i]->face_count; f++) {
        ASSERT_LT(cut[i]->faces[f].a, cut[i]->vertex_count) << n;
        ASSERT_LT(cut[i]->faces[f].b, cut[i]->vertex_count) << n;
        ASSERT_LT(cut[i]->faces[f].c, cut[i]->vertex_count) << n;
      }
      r3d_model_free(cut[i]);
    }
  }
}
