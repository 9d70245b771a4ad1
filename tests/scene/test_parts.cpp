// Part trees in the scene: levels of detail with their hysteresis, the placement of
// siblings and children, the detach of a finished emitter part, late render nodes.
#include "tests/scene/scene_fixture.h"

namespace scene_test {
namespace {

class Parts : public SceneTest {
 protected:
  Model* full = nullptr;
  Model* far_model = nullptr;
  PartNode* part = nullptr;

  void SetUp() override {
    SceneTest::SetUp();
    g_scene_hooks.lod_make_stand_in = [](Model*) { return s_far; };
    s_far = far_model = demo_model("sphere", 100.0f);
    full = demo_model("box", 100.0f);
    WorldObject* o = thing(full, {0, 0, 10000});
    Widget* v = view(&camera);
    render(v);  // builds the scene: the part gets its node and its levels
    part = o->controller->root;
    ASSERT_TRUE(part->node);
    part->radius = 1.0f;
  }
  // The part at the apparent size s (radius x K / depth).
  Model* at_size(float s) {
    part->view_pos = {0, 0, SCENE_LOD_K / s};
    part_select_lod(part);
    return part->node->model;
  }
  static Model* s_far;
};
Model* Parts::s_far = nullptr;

TEST_F(Parts, LevelsOfDetailSwitchPastTheirHysteresis) {
  ASSERT_EQ(part->lod_models[0], full);
  ASSERT_EQ(part->lod_models[1], far_model);
  Model* null_level = part->lod_models[2];
  ASSERT_EQ(null_level, scene_null_model());
  const float full_down = g_lod_full_size - g_lod_hysteresis;  // 23
  const float null_down = g_lod_null_size - g_lod_hysteresis;  // 0.5
  struct Step {
    float size;
    Model* shows;
  } steps[] = {
      {100.0f, full},
      {full_down, full},                // exactly at the threshold: kept (the test is strict)
      {full_down - 0.01f, far_model},   // below it: far
      {g_lod_full_size, far_model},     // back up to the full size: still far
      {g_lod_full_size + 0.01f, full},  // past it: full
      {0.1f, null_level},               // from full straight to nothing: both tests run
      {g_lod_null_size, null_level},    // the null level needs more than the null size
      {g_lod_null_size + 0.01f, far_model},
      {null_down, far_model},
      {null_down - 0.01f, null_level},
      {100.0f, full},  // from nothing straight to full
  };
  for (const Step& s : steps) EXPECT_EQ(at_size(s.size), s.shows) << "size " << s.size;
  // Beyond the far distance nothing is drawn, however big the part.
  part->radius = 1.0e9f;
  part->view_pos = {0, 0, g_scene_yon * 1.5f};
  part_select_lod(part);
  EXPECT_EQ(part->node->model, null_level);
}

TEST_F(Parts, SiblingsGetTheParentsMatrixAndChildrenTheirOwn) {
  PartNode* child = part_add_child(part, full, 100, 0, 0);
  PartNode* grandchild = part_add_child(child, full, 0, 50, 0);
  PartNode* sibling = part_add_sibling(child, full, 0, 0, 30);
  Mat4 m;
  mat4_identity(&m);
  mat4_translate(1000, 2000, 3000, &m);
  part_update_world(child, m);
  EXPECT_FLOAT_EQ(child->centre.x, 1100);
  EXPECT_FLOAT_EQ(grandchild->centre.x, 1100);
  EXPECT_FLOAT_EQ(grandchild->centre.y, 2050);
  EXPECT_FLOAT_EQ(sibling->centre.x, 1000) << "not the sibling's matrix";
  EXPECT_FLOAT_EQ(sibling->centre.z, 3030);
}

TEST_F(Parts, DetachingAPartRelinksItsTree) {
  // root -> a; a's child c (with child d), a's sibling b: detach a.
  PartNode* a = part_add_child(part, full, 0, 0, 0);
  PartNode* c = part_add_child(a, full, 0, 0, 0);
  PartNode* d = part_add_child(c, full, 0, 0, 0);
  PartNode* b = part_add_sibling(a, full, 0, 0, 0);
  a->flags |= PART_PARTICLES;
  parts_attach_render(a);
  part_detach(a);
  EXPECT_EQ(part->child, b) << "the link takes the sibling";
  EXPECT_EQ(b->child, c) << "the child's subtree hangs in the first free slot along the siblings";
  EXPECT_EQ(c->child, d);
  EXPECT_EQ(a->node, nullptr);
  EXPECT_EQ(a->flags & (PART_IN_USE | PART_VISIBLE | PART_PARTICLES), 0u);
  EXPECT_EQ(a->render_fn, part_render_default);
  // The root itself: the controller's root becomes its first child (it has no sibling).
  WorldObject* owner = part->owner;
  part_detach(part);
  EXPECT_EQ(owner->controller->root, b);
}

TEST_F(Parts, APartMadeLateGetsItsNodeWhenItIsBigEnough) {
  PartNode* late = part_add_child(part, full, 0, 0, 0);
  late->flags |= PART_VISIBLE;
  late->radius = 1.0f;
  late->view_pos = {0, 0, SCENE_LOD_K / (g_lod_attach_size * 0.5f)};
  part_select_lod(late);
  EXPECT_EQ(late->node, nullptr) << "too small on screen";
  late->view_pos = {0, 0, SCENE_LOD_K / (g_lod_attach_size * 2.0f)};
  part_select_lod(late);
  ASSERT_TRUE(late->node);
  EXPECT_EQ(late->node->parent, g_scene_root);
  EXPECT_EQ(reinterpret_cast<PartNode*>(late->node->user), late);
}

}  // namespace
}  // namespace scene_test
