// Effect meshes and gun streaks: the cluster bundles, the winding flip, the streak's
// length and its switch to points near the eye, and golden frames of a gun streak and a
// missile in flight.
#include <cmath>
#include <cstdlib>

#include "app/app.h"
#include "gfx/random.h"
#include "r3d/scene/r3d_model.h"
#include "scene/fx_mesh.h"
#include "scene/lwo.h"
#include "tests/scene/scene_fixture.h"
#include "world/movers.h"

namespace scene_test {
namespace {

class FxMesh : public SceneTest {};

TEST_F(FxMesh, ClusterBundlesLineUpAlongTheAxis) {
  // scene_init built every gun look.
  for (auto& row : g_gun_models)
    for (Model* m : row) ASSERT_NE(m, nullptr);
  EXPECT_EQ(g_gun_models[3][0]->vertex_count, 12 * 3 * 4);
  EXPECT_EQ(g_gun_models[3][0]->face_count, 6 * 3 * 4);
  ASSERT_NE(g_billboard_quad, nullptr);
  // One row: every cluster on the axis, stepped only in z, over one unit of length.
  Model* m = vfx_make_cluster_mesh(4, 1, 1000);
  ASSERT_NE(m, nullptr);
  float zmin = 1e9f, zmax = -1e9f;
  for (uint32_t i = 0; i < m->vertex_count; i++) {
    const Vertex& v = m->vertices[i];
    EXPECT_LE(std::fabs(v.position[0]), 500.0f);
    EXPECT_LE(std::fabs(v.position[1]), 500.0f);
    EXPECT_EQ(v.colour_index, 251);
    zmin = std::min(zmin, v.position[2]);
    zmax = std::max(zmax, v.position[2]);
  }
  EXPECT_NEAR(zmax, 0.5f, 1e-5f);
  EXPECT_NEAR(zmin, -0.5f, 1e-5f);
  EXPECT_EQ(vfx_make_cluster_mesh(0, 1, 1000), nullptr);
  // Flipping twice restores the winding.
  const Face f0 = m->faces[1];
  vfx_mesh_flip(m);
  EXPECT_EQ(m->faces[1].b, f0.c);
  vfx_mesh_flip(m);
  EXPECT_EQ(m->faces[1].b, f0.b);
  EXPECT_EQ(m->faces[1].c, f0.c);
}

// The streak: speed / 20 long, never reaching back past the muzzle; near the eye an
// emitter without a point line leaves the shot in mesh mode.
TEST_F(FxMesh, StreaksStretchWithSpeedAndStopAtTheMuzzle) {
  g_frame_seconds = 0.07f;
  WorldObject* owner = thing(nullptr, {0, 0, 0});
  static const Vec3 mount{0, 0, 0};
  WorldObject* shot = thing(g_gun_models[0][0], {0, 0, 100000});
  shot->body->velocity = Vec3{0, 0, 600000};
  obj_set_controller_fns(shot, obj_sync_node, vfx_streak_update);
  vfx_streak_update(shot);
  EXPECT_NEAR(shot->controller->root->local.m[10], 30000.0f, 1.0f) << "no owner: speed / 20";
  shot->controller->owner = owner;
  shot->controller->slot[SLOT_HOME] = reinterpret_cast<intptr_t>(&mount);
  place(shot, {0, 0, 5000});
  vfx_streak_update(shot);
  EXPECT_NEAR(shot->controller->root->local.m[10], 10000.0f, 1.0f) << "twice its distance from the muzzle";
  EXPECT_GT(shot->controller->slot[0], 0) << "the distance counter grows";
  // Near the eye, a first child whose emitter is no point line: mesh mode, emitter untouched.
  int shows = 0;
  g_scene_hooks.emitter_is_line = [](ParticleEmitter*) { return false; };
  g_scene_hooks.emitter_show = [](ParticleEmitter*, bool) {};
  PartNode* child = part_add_child(shot->controller->root, nullptr, 0, 0, 0);
  child->emitter = reinterpret_cast<ParticleEmitter*>(&shows);
  g_view_object = camera;
  vfx_streak_update(shot);
  EXPECT_LT(shot->controller->root->view_pos.z, VFX_NEAR);
  EXPECT_NEAR(shot->controller->root->local.m[10], 10000.0f, 1.0f);
  g_scene_hooks.emitter_is_line = nullptr;
  g_scene_hooks.emitter_show = nullptr;
}

// Two gun shots cross the view (each drawn as a bundle of squares stretched along its
// flight by its speed) past a target, and a missile flies by near the eye.
TEST_F(FxMesh, GunStreakAndMissileInFlight) {
  g_frame_seconds = 0.07f;
  Model* missile = lwo_load_model("models\\missile.lwo", nullptr, nullptr);
  ASSERT_NE(missile, nullptr);
  WorldObject* target = thing(demo_model("box", 6000.0f), {0, 1500, 90000}, 30, 20);
  WorldObject* streak = thing(g_gun_models[0][0], {-9000, -4000, 45000}, 90);
  streak->body->velocity = Vec3{600000, 0, 0};
  obj_set_controller_fns(streak, obj_sync_node, vfx_streak_update);
  WorldObject* streak2 = thing(g_gun_models[3][1], {12000, 6000, 60000}, 80);
  streak2->body->velocity = Vec3{450000, 0, 0};
  obj_set_controller_fns(streak2, obj_sync_node, vfx_streak_update);
  WorldObject* rocket = thing(missile, {250, -80, 1400}, 60, 10);
  ASSERT_TRUE(target && streak && rocket);
  Widget* v = view(&camera);
  render(v);
  write_png("gun_streak_missile");
  expect_golden(frame_crc(), 0xC23AF061, "gun_streak_missile");
}

}  // namespace
}  // namespace scene_test
