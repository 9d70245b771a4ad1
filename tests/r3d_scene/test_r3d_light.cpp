// Enable tables and the activation of lights, clip planes and the environment.
#include <cmath>

#include "tests/r3d_scene/scene_test_util.h"

namespace {

using r3d_scene_test::Lines;
using r3d_scene_test::lines_starting;
using r3d_scene_test::SceneTest;

TEST_F(SceneTest, EnableTablesUseSlotsInOrder) {
  // One light more than the table's 16 slots, so the last enable has no slot to take.
  SceneNode* lights[17];
  for (auto& l : lights) l = r3d_node_allocate(R3D_NODE_LIGHT, nullptr);
  r3d_light_enable(lights[0]);
  r3d_light_enable(lights[0]);  // once
  EXPECT_EQ(g_r3d_light_enables.used, 1);
  for (int i = 1; i < 16; i++) r3d_light_enable(lights[i]);
  // Slot 0 was filled above and the loop adds lights 1 to 15, which makes 16.
  EXPECT_EQ(g_r3d_light_enables.used, 16);
  // The refused light stays allocated and out of the table, so it can be enabled below once slot 3
  // is empty.
  EXPECT_THROW(r3d_light_enable(lights[16]), r3d_test::Fatal);
  // A disabled slot is the next one taken.
  r3d_light_disable(lights[3]);
  r3d_light_disable(lights[3]);  // not there: nothing
  EXPECT_EQ(g_r3d_light_enables.used, 15);
  r3d_light_enable(lights[16]);
  EXPECT_EQ(g_r3d_light_enables.slots[3], lights[16]);
  // A wrong type is an assertion; a freed node leaves its table.
  EXPECT_THROW(r3d_clip_plane_enable(lights[0]), r3d_test::Fatal);
  // Freed while still enabled, with no disable call first. The loop below therefore frees lights 0
  // to 15 only.
  r3d_node_free(lights[16]);
  EXPECT_EQ(g_r3d_light_enables.slots[3], nullptr);
  SceneNode* planes[7];
  for (auto& p : planes) p = r3d_node_allocate(R3D_NODE_CLIP_PLANE, nullptr);
  // Planes 0 to 5 fill the clip table, so the seventh enable is fatal.
  for (int i = 0; i < 6; i++) r3d_clip_plane_enable(planes[i]);
  EXPECT_THROW(r3d_clip_plane_enable(planes[6]), r3d_test::Fatal);
  for (int i = 0; i < 16; i++)
    if (i != 16) r3d_node_free(lights[i]);
  for (auto& p : planes) r3d_node_free(p);
  // The nodes were freed without being disabled, so a count of zero shows that each free also gave
  // its slot back.
  EXPECT_EQ(g_r3d_light_enables.used, 0);
  EXPECT_EQ(g_r3d_clip_enables.used, 0);
}

TEST_F(SceneTest, LightActivationSendsViewSpaceAndSwitchesOffStaleIndices) {
  begin_renderer();
  SceneNode* world = r3d_node_allocate(R3D_NODE_GROUP, nullptr);
  SceneNode* lights[5];
  for (auto& l : lights) {
    // The lights hang below world because activation passes over an enabled light that is outside
    // the given world.
    l = r3d_node_add(world, r3d_node_allocate(R3D_NODE_LIGHT, nullptr));
    r3d_light_enable(l);
  }
  SceneNode* outside = r3d_node_allocate(R3D_NODE_LIGHT, nullptr);  // not below the world
  r3d_light_disable(lights[4]);
  r3d_light_enable(outside);  // takes slot 4, skipped at activation
  Light* point = static_cast<Light*>(lights[0]->type_data);
  point->flags = R3D_LIGHT_POINT | R3D_LIGHT_SWITCH;
  lights[0]->transform.kind = R3D_XFORM_TRANSLATION;
  // Row 3 of the matrix holds the translation. The light sits at x = 3 and the view matrix moves
  // it by -10 in z, so 3,0,-10 is sent.
  lights[0]->transform.data.matrix.m[3][0] = 3.0f;
  Mat3x4 w;
  r3d_m34_translate(&w, 0.0f, 0.0f, -10.0f);
  r3d_lights_activate(world, &w, R3D_XFORM_TRANSLATION);
  // Five slots are in use, but slot 4 holds the outside light, which leaves indices 0 to 3.
  EXPECT_EQ(g_r3d_lights_sent, 4);
  Lines sent = lines_starting("renderer.part_set_list 120");
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].rfind("renderer.part_set_list 120 0 14=16777215,", 0), 0u);
  EXPECT_NE(sent[0].find("175=176,172=209,211=3,0,-10"), std::string::npos) << sent[0];
  // A directional light sends its z axis in view space (a zero may come out signed).
  EXPECT_NE(sent[1].find("175=177,172=208,213=0,"), std::string::npos) << sent[1];
  // The search above pins x to 0 and this ending pins z to 1, so y may be printed with either
  // sign.
  EXPECT_EQ(sent[1].substr(sent[1].size() - 2), ",1") << sent[1];

  // Three lights after four: index 3 is switched off.
  r3d_light_disable(lights[3]);
  r3d_mock::log().clear();
  r3d_lights_activate(world, &w, R3D_XFORM_TRANSLATION);
  sent = lines_starting("renderer.part_set_list 120");
  // Lights 0 to 2 are sent again and index 3 gets a switch-off line: four lines, though only three
  // lights count as sent.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[3], "renderer.part_set_list 120 3 172=1");
  EXPECT_EQ(g_r3d_lights_sent, 3);
  r3d_node_free(outside);
  r3d_node_free(world);
}

TEST_F(SceneTest, ClipPlaneAndEnvironmentActivation) {
  begin_renderer();
  SceneNode* world = r3d_node_allocate(R3D_NODE_GROUP, nullptr);
  SceneNode* plane = r3d_node_add(world, r3d_node_allocate(R3D_NODE_CLIP_PLANE, nullptr));
  r3d_clip_plane_enable(plane);
  Mat3x4 w;
  // With identity view and projection the plane equation reaches the renderer unchanged, as
  // 0,0,1,0.
  r3d_m34_identity(&w);
  Mat4x4 p;
  r3d_m4_identity(&p);
  r3d_clip_planes_activate(world, &w, R3D_XFORM_IDENTITY, &p);
  EXPECT_EQ(lines_starting("renderer.part_set_list 121"),
            (Lines{"renderer.part_set_list 121 0 172=225,226=0,0,1,0"}));

  // The environment: none gives 246; the world itself, the inverted view; freed, none again.
  r3d_mock::log().clear();
  EXPECT_EQ(r3d_environment_activate(world, &w, 6), R3D_TAG_ENVIRONMENT_NONE);
  EXPECT_EQ(r3d_environment_set(world), nullptr);
  EXPECT_EQ(r3d_environment_activate(world, &w, 6), R3D_TAG_ENVIRONMENT);
  SceneNode* env = r3d_node_add(world, r3d_node_allocate(R3D_NODE_GROUP, nullptr));
  // Setting returns the environment it replaces: null the first time, world here.
  EXPECT_EQ(r3d_environment_set(env), world);
  EXPECT_EQ(r3d_environment_activate(world, &w, 6), R3D_TAG_ENVIRONMENT);
  r3d_node_remove(env);
  r3d_node_free(env);
  // No set call cleared this; taking the node out and freeing it was enough, so no stale pointer
  // is left.
  EXPECT_EQ(g_r3d_environment, nullptr);
  EXPECT_EQ(r3d_environment_activate(world, &w, 6), R3D_TAG_ENVIRONMENT_NONE);
  // One line for each of the four activations, in order: none, world, the child node, none again.
  EXPECT_EQ(lines_starting("renderer.part_set 118 0 245"),
            (Lines{"renderer.part_set 118 0 245=246", "renderer.part_set 118 0 245=245",
                   "renderer.part_set 118 0 245=245", "renderer.part_set 118 0 245=246"}));
  r3d_node_free(world);
}

}  // namespace
