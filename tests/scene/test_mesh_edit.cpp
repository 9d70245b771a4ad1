// Model edits: each edit's effect on the mesh and on its collision set (resizing keeps
// hull, bounds, boxes and radius in step with the mesh; the other edits leave the set),
// the generated map coordinates, the sphere push with its face classes, and the part
// texture.
#include <cmath>
#include <functional>

#include <unistd.h>

#include "r3d/scene/r3d_material.h"
#include "r3d/scene/r3d_model.h"
#include "r3d/scene/r3d_module.h"
#include "scene/fx_mesh.h"
#include "scene/lwo.h"
#include "scene/mesh_edit.h"
#include "scene/planet.h"
#include "tests/scene/scene_fixture.h"
#include "world/coll.h"

namespace scene_test {
namespace {

// An octahedron whose farthest vertex (0, 0, 2) is no corner of its bounds, so the mesh's
// own factor and the one from the set's bounds-corner radius differ.
const float k_octa[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 2}, {0, 0, -1}};
// Taking a, b, c in order, (b - a) x (c - a) points outward on each face: face 0 gives (2, 2, 1).
// The first four faces meet at vertex 4, the last four at vertex 5.
const uint16_t k_octa_faces[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                                     {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};

class MeshEdit : public SceneTest {
 protected:
  // Returns a registered, prepared model with the untouched k_octa shape. Tests that build one per
  // loop pass must remove and free it themselves, since each pass asks for the same name again.
  Model* octa(const char* name = "octa.lwo") {
    Model* m = r3d_model_allocate(name, 6, 8);
    for (int i = 0; i < 6; i++)
      for (int k = 0; k < 3; k++) m->vertices[i].position[k] = k_octa[i][k];
    for (int f = 0; f < 8; f++) {
      m->faces[f].a = k_octa_faces[f][0], m->faces[f].b = k_octa_faces[f][1], m->faces[f].c = k_octa_faces[f][2];
      m->faces[f].material = mtl;
    }
    m->flags = R3D_MODEL_HOST_A | R3D_MODEL_HOST_B;
    r3d_model_add(m);
    // The update comes after the vertices and faces are filled in, because the radius the edits
    // work from is derived from them.
    r3d_model_update(m, R3D_UPD_ALL);
    return m;
  }
  void SetUp() override {
    SceneTest::SetUp();
    // Every face starts with this non-null material, so a test can tell an edit that drops
    // materials from one that keeps them.
    mtl = r3d_mtl_add(r3d_mtl_allocate("edit_test"));
  }
  Material* mtl = nullptr;
};

Vec3 pos(const Model* m, int i) {
  return Vec3{m->vertices[i].position[0], m->vertices[i].position[1], m->vertices[i].position[2]};
}

// The tolerance is absolute, 1e-4 per axis; what and i only label a failure.
void expect_vec(Vec3 a, Vec3 b, const char* what, int i) {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what << " " << i;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what << " " << i;
  EXPECT_NEAR(a.z, b.z, 1e-4f) << what << " " << i;
}

Vec3 times(Vec3 v, float f) { return Vec3{v.x * f, v.y * f, v.z * f}; }

TEST_F(MeshEdit, EachEditMovesTheVerticesAndScalesTheSetOnlyWhenTheSizeChanges) {
  struct Case {
    const char* name;
    std::function<void(Model*)> edit;
    std::function<Vec3(Vec3)> expect;
    float set_factor;  // the whole set scales by this; 1: the set stays
  };
  // Fitting to radius 10 divides by the farthest vertex distance, 2, hence factor 5. Dividing by
  // the set's own radius, sqrt(6), would give about 4.08 and fail both the vertex and the hull
  // checks.
  const Case cases[] = {
      {"fit radius 10", [](Model* m) { mesh_fit_radius(m, 10); }, [](Vec3 v) { return times(v, 5); }, 5},
      {"scale 3", [](Model* m) { mesh_scale(m, 3); }, [](Vec3 v) { return times(v, 3); }, 3},
      {"translate", [](Model* m) { mesh_translate(m, 1, 2, 3); },
       [](Vec3 v) {
         return Vec3{v.x + 1, v.y + 2, v.z + 3};
       },
       1},
      {"swap y z", [](Model* m) { mesh_swap_yz(m); },
       [](Vec3 v) {
         return Vec3{v.x, v.z, v.y};
       },
       1},
      {"mirror x", [](Model* m) { mesh_mirror(m, 0); },
       [](Vec3 v) {
         return Vec3{-v.x, v.y, v.z};
       },
       1},
      {"mirror y", [](Model* m) { mesh_mirror(m, 1); },
       [](Vec3 v) {
         return Vec3{v.x, -v.y, v.z};
       },
       1},
      {"mirror z", [](Model* m) { mesh_mirror(m, 2); },
       [](Vec3 v) {
         return Vec3{v.x, v.y, -v.z};
       },
       1},
      {"mirror 3", [](Model* m) { mesh_mirror(m, 3); }, [](Vec3 v) { return v; }, 1},
      {"spherize 4", [](Model* m) { mesh_spherize_classify(m, 4); },
       [](Vec3 v) { return times(v, 4 / vec3_length(&v)); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model* m = octa();
    CollisionBoxSet* set = lwo_attach_boxes("octa.lwo", m);
    ASSERT_TRUE(set);
    // The bounds reach 1 in x and y and 2 in z, so their far corner lies at sqrt(1 + 1 + 4),
    // beyond the mesh's own radius of 2.
    ASSERT_FLOAT_EQ(set->radius, std::sqrt(6.0f)) << "the set's radius is its bounds corner";
    const CollisionBoxSet before = *set;
    // The copy of the set above still points at the live box list, which an edit changes in place,
    // so the first box needs a copy of its own.
    const CollisionBox box = *set->boxes;
    // Face 1 is (2, 1, 4), so b is 1 here; an edit that swapped b and c would leave 4.
    const uint16_t winding_b = m->faces[1].b;
    c.edit(m);
    float far = 0;
    for (int i = 0; i < 6; i++) {
      // The expected position starts from the constant table, because the edit has already
      // overwritten the model's vertices.
      const Vec3 want = c.expect(Vec3{k_octa[i][0], k_octa[i][1], k_octa[i][2]});
      expect_vec(pos(m, i), want, "vertex", i);
      // Distances are taken from the origin, not from the mesh's centre: after the translation
      // vertex 4 is at (1, 2, 5), so the radius must be sqrt(30), about 5.48.
      far = std::fmax(far, vec3_length(&want));
    }
    EXPECT_NEAR(m->radius, far, 1e-4f) << "the model was prepared again";
    EXPECT_EQ(m->faces[1].b, winding_b) << "no edit changes the winding";
    const float f = c.set_factor;
    EXPECT_NEAR(set->radius, before.radius * f, 1e-4f);
    for (int i = 0; i < COLL_HULL_POINTS; i++) expect_vec(set->hull[i], times(before.hull[i], f), "hull", i);
    expect_vec(set->bounds_min, times(before.bounds_min, f), "bounds min", 0);
    expect_vec(set->bounds_max, times(before.bounds_max, f), "bounds max", 0);
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(set->boxes->min[k], box.min[k] * f, 1e-4f);
      EXPECT_NEAR(set->boxes->max[k], box.max[k] * f, 1e-4f);
    }
    // Only resizing is compared with a newly built set. The other edits change the mesh and leave
    // the set as it was, so the two may differ there.
    if (f != 1) {
      // Hits still match the mesh: the set is the one the edited mesh would be given.
      CollisionBoxSet fresh{};
      coll_hull_build(m, &fresh);
      EXPECT_NEAR(set->radius, fresh.radius, 1e-4f);
      for (int i = 0; i < COLL_HULL_POINTS; i++) expect_vec(set->hull[i], fresh.hull[i], "fresh hull", i);
      expect_vec(set->bounds_max, fresh.bounds_max, "fresh bounds", 0);
      // The fresh set is a local that was never attached to the model, so its box list is released
      // by hand.
      collision_box_list_free(fresh.boxes);
    }
    // The set is dropped while its model still exists, and the model leaves the list before its
    // memory is freed.
    world_reset();  // the sets go with the pools
    r3d_model_remove(m);
    r3d_model_free(m);
  }
}

TEST_F(MeshEdit, ModelsWithoutASetOrWithoutSizeAreEditedSafely) {
  Model* m = octa("loose.lwo");
  ASSERT_EQ(collision_set_find(m), nullptr);
  // The farthest vertex is at distance 2, so fitting to 4 doubles the mesh; the scale by 0.5 below
  // brings it back to 2.
  mesh_fit_radius(m, 4);
  expect_vec(pos(m, 4), Vec3{0, 0, 4}, "no set, still fitted", 4);
  mesh_scale(m, 0.5f);
  expect_vec(pos(m, 4), Vec3{0, 0, 2}, "no set, still scaled", 4);
  // All vertices at the origin: no farthest distance, so nothing is divided by it.
  for (int i = 0; i < 6; i++)
    for (float& c : m->vertices[i].position) c = 0;
  mesh_fit_radius(m, 4);
  mesh_spherize_classify(m, 4);
  for (int i = 0; i < 6; i++) expect_vec(pos(m, i), Vec3{0, 0, 0}, "origin stays", i);
  // With no vertices there is no farthest one to measure. This model was never added to the list,
  // so it is freed without being removed.
  Model* empty = r3d_model_allocate("empty", 0, 0);
  mesh_fit_radius(empty, 4);
  mesh_scale(empty, 2);
  r3d_model_free(empty);
}

TEST_F(MeshEdit, GeneratedMapsFitTheBoundsAndPlanarAndSphericalDropMaterials) {
  for (int kind = 0; kind < 3; kind++) {
    SCOPED_TRACE(kind);
    Model* m = octa();
    if (kind == 0) mesh_uv_planar(m);
    if (kind == 1) mesh_uv_spherical(m);
    if (kind == 2) mesh_uv_cylindrical(m);
    // Planar and spherical mapping clear the face's material, while cylindrical mapping keeps it.
    EXPECT_EQ(m->faces[0].material, kind == 2 ? mtl : nullptr);
    float lo_u = 1e9f, hi_u = -1e9f, lo_v = 1e9f, hi_v = -1e9f;
    for (int i = 0; i < 6; i++) {
      lo_u = std::fmin(lo_u, m->vertices[i].u), hi_u = std::fmax(hi_u, m->vertices[i].u);
      lo_v = std::fmin(lo_v, m->vertices[i].v), hi_v = std::fmax(hi_v, m->vertices[i].v);
    }
    if (kind == 0) {
      // Planar: x and z of the bounds span the map from 0 to 1.
      EXPECT_NEAR(lo_u, 0, 1e-4f);
      // The z bounds run from -1 to 2 and the x bounds from -1 to 1, so each range must be scaled
      // by its own extent to fill the map.
      EXPECT_NEAR(hi_u, 1, 1e-4f);
      EXPECT_NEAR(lo_v, 0, 1e-4f);
      EXPECT_NEAR(hi_v, 1, 1e-4f);
    } else {
      // For the other two mappings the test asks only that neither coordinate collapses to a
      // single value.
      EXPECT_LT(lo_u, hi_u);
      EXPECT_LT(lo_v, hi_v);
    }
    r3d_model_remove(m);
    r3d_model_free(m);
  }
}

TEST_F(MeshEdit, SpherePushClassifiesFacesByTheirSurfaceName) {
  Material* land = r3d_mtl_add(r3d_mtl_allocate(k_planet_face_material));
  Material* sea = r3d_mtl_add(r3d_mtl_allocate(k_mesh_face_name_b));
  Model* m = octa();
  m->faces[0].material = land;
  m->faces[1].material = sea;
  m->faces[2].material = nullptr;
  // 9 is none of the classes 0, 1 and 2, so an entry that still holds it was not written.
  memset(g_face_class, 9, sizeof g_face_class);
  mesh_spherize_classify(m, 4);
  // Class 0 is the first material name, 1 the second and 2 anything else: face 2 has no material,
  // and faces 3 to 7 carry one whose name matches neither.
  const uint8_t want[8] = {0, 1, 2, 2, 2, 2, 2, 2};
  for (int f = 0; f < 8; f++) EXPECT_EQ(g_face_class[f], want[f]) << f;
  EXPECT_EQ(g_face_class[8], 9) << "only the model's faces are classed";
  EXPECT_NEAR(m->radius, 4, 1e-4f);

  // More faces than the table holds: the first 1600 are classed, nothing beyond.
  Model* big = r3d_model_allocate("big", 3, MESH_FACE_CLASSES + 100);
  // Vertex i gets a 1 on axis i, so each has a distance to be divided by.
  for (int i = 0; i < 3; i++) big->vertices[i].position[i] = 1;
  for (int f = 0; f < MESH_FACE_CLASSES + 100; f++) big->faces[f] = Face{0, 1, 2, 0, sea, 0, 0, 0, 0, 0, {}, 0};
  big->flags = R3D_MODEL_HOST_A;
  mesh_spherize_classify(big, 1);
  // The first call wrote just eight entries, so a 1 in the last slot shows that this pass reached
  // the end of the table.
  EXPECT_EQ(g_face_class[MESH_FACE_CLASSES - 1], 1);
  r3d_model_free(big);
}

TEST_F(MeshEdit, PartTextureSetsTheMaterialAndTheMiddleShade) {
  Model* m = octa();
  Material* other = r3d_mtl_add(r3d_mtl_allocate("other_look"));
  vfx_mesh_set_texture(m, "other_look");
  for (int f = 0; f < 8; f++) EXPECT_EQ(m->faces[f].material, other);
  for (int i = 0; i < 6; i++) EXPECT_EQ(m->vertices[i].colour_index, VFX_MIDDLE_SHADE);
  // An unknown name clears the material instead of leaving the previous one in place.
  vfx_mesh_set_texture(m, "no_such_material");
  EXPECT_EQ(m->faces[0].material, nullptr);
}

TEST_F(MeshEdit, SavedModelsStayInsideTheGameFolders) {
  Model* m = octa();
  EXPECT_EQ(vfx_save_model(m, "/tmp/sw_edit_abs.3dm"), 0);
  EXPECT_EQ(vfx_save_model(m, "..\\sw_edit_up.3dm"), 0);
  // This path enters one folder and then climbs two, ending above its start, so looking only at
  // the beginning of the name would not catch it.
  EXPECT_EQ(vfx_save_model(m, "models\\..\\..\\sw_edit_up.3dm"), 0);
  EXPECT_EQ(access("/tmp/sw_edit_abs.3dm", F_OK), -1);
  // A plain name lands in the data folder, written through a temporary file.
  ASSERT_EQ(vfx_save_model(m, "sw_edit_test.3dm"), 1);
  // The relative name is found only if the test runs with the data folder as its working
  // directory.
  EXPECT_EQ(access("sw_edit_test.3dm", F_OK), 0);
  EXPECT_EQ(access("sw_edit_test.3dm.tmp", F_OK), -1);
  // A file left behind would let the existence check pass on a later run even if nothing had been
  // written.
  remove("sw_edit_test.3dm");
}

}  // namespace
}  // namespace scene_test
