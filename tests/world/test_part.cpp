// Part trees: building, searching and releasing them, and every animation channel kind.
#include <gtest/gtest.h>

#include <cmath>

#include "app/app.h"
#include "r3d/scene/r3d_module.h"
#include "r3d/scene/r3d_node.h"
#include "tests/world/world_fixture.h"

using namespace world_test;

namespace {

class PartTest : public WorldTest {};

// root
//  +- a -- b -- c      (children of root, linked through sibling)
//     +- a1
TEST_F(PartTest, TreeEditsAndSearches) {
  WorldObject* obj = make_object();
  PartNode* root = part_new_root(obj);
  ASSERT_EQ(obj->controller->root, root);
  EXPECT_EQ(root->flags, (uint32_t)(PART_IN_USE | PART_COLLIDABLE));
  EXPECT_EQ(root->shade[2], 255);
  EXPECT_EQ(root->render_fn, g_world_hooks.part_render_default);
  PartNode* a = part_add_child(root, nullptr, 1, 2, 3);
  PartNode* b = part_add_child(root, nullptr, 0, 0, 0);
  PartNode* c = part_add_last(root, nullptr, 0, 0, 0);
  PartNode* a1 = part_add_last(a, nullptr, 0, 0, 0);
  EXPECT_EQ(a->owner, obj);
  EXPECT_EQ(a->local.m[12], 1);
  EXPECT_EQ(a->local.m[14], 3);
  EXPECT_EQ(a->offset.y, 2);
  EXPECT_EQ(root->child, a);
  EXPECT_EQ(a->sibling, b);
  EXPECT_EQ(b->sibling, c);
  EXPECT_EQ(a->child, a1);

  PartNode** link = nullptr;
  EXPECT_EQ(part_find_link(root, a1, &link), a);
  EXPECT_EQ(link, &a->child);
  EXPECT_EQ(part_find_link(root, c, &link), b);
  EXPECT_EQ(link, &b->sibling);
  EXPECT_EQ(part_find_parent(root, a), root);
  EXPECT_EQ(part_find_parent(root, root), nullptr);
  EXPECT_EQ(obj_find_part_link(obj, root, &link), nullptr);
  EXPECT_EQ(link, nullptr) << "the root has no link";
  EXPECT_EQ(obj_find_part_link(obj, c, nullptr), b);

  EXPECT_EQ(part_tree_count(root, root), 1) << "the start counts and is not searched below";
  EXPECT_EQ(part_tree_count(root, a1), 1);
  EXPECT_EQ(part_tree_count(a, c), 1) << "after: the following siblings";
  EXPECT_EQ(part_tree_count(b, a1), 0);

  // A sibling added to a part that has one replaces that link.
  PartNode* d = part_add_sibling(a, nullptr, 0, 0, 0);
  EXPECT_EQ(a->sibling, d);
  EXPECT_EQ(d->sibling, nullptr);
  EXPECT_EQ(part_tree_count(root, b), 0);

  // Collision comes back on for visible, non-particle parts only.
  for (PartNode* p : {root, a, a1, d}) p->flags &= ~PART_COLLIDABLE;
  a->flags |= PART_VISIBLE;
  a1->flags |= PART_VISIBLE | PART_PARTICLES;
  d->flags |= PART_VISIBLE;
  part_tree_enable_collision(root);
  EXPECT_TRUE(a->flags & PART_COLLIDABLE);
  EXPECT_TRUE(d->flags & PART_COLLIDABLE);
  EXPECT_FALSE(a1->flags & PART_COLLIDABLE);
  EXPECT_FALSE(root->flags & PART_COLLIDABLE);
}

TEST_F(PartTest, AFullPoolGivesNullAndNoCallerFollowsIt) {
  WorldObject* obj = make_object();
  PartNode* root = part_new_root(obj);
  int n = 1;
  while (part_add_child(root, nullptr, 0, 0, 0)) n++;
  EXPECT_EQ(n, PART_POOL_SIZE) << "the last take wraps to slot 0";
  EXPECT_EQ(part_new_root(obj), nullptr);
  EXPECT_EQ(obj->controller->root, root) << "a failed root leaves the old one";
  EXPECT_EQ(part_add_sibling(root, nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(part_add_last(root, nullptr, 0, 0, 0), nullptr);
}

// The walks visit the children's subtrees, the following siblings' subtrees, then the
// part; attach asks the scene for every visible part (mode 1 for a particle part).
TEST_F(PartTest, RenderWalksAttachAndRelease) {
  WorldObject* obj = make_object();
  PartNode* root = part_new_root(obj);
  PartNode* a = part_add_child(root, nullptr, 0, 0, 0);
  PartNode* b = part_add_child(root, nullptr, 0, 0, 0);
  root->flags |= PART_VISIBLE;
  a->flags |= PART_VISIBLE | PART_PARTICLES;
  (void)b;  // invisible: no node
  parts_attach_render(root);
  EXPECT_EQ(calls(), (std::vector<std::string>{"part_attach_render #1 mode 1", "part_attach_render #1 mode 0"}));

  ASSERT_EQ(r3d_lib_begin(), R3D_OK);
  // Nodes that are linked into a scene are removed first; unlinked ones are just freed.
  SceneNode* scene = r3d_node_allocate(R3D_NODE_GROUP, nullptr);
  root->node = r3d_node_add(scene, r3d_node_allocate(R3D_NODE_MODEL, nullptr));
  a->node = r3d_node_allocate(R3D_NODE_MODEL, nullptr);
  parts_release_render(root);
  EXPECT_EQ(root->node, nullptr);
  EXPECT_EQ(a->node, nullptr);
  EXPECT_EQ(scene->children, nullptr);

  // One part: its node goes and it is no longer visible.
  root->node = r3d_node_add(scene, r3d_node_allocate(R3D_NODE_MODEL, nullptr));
  part_release_render(root);
  EXPECT_EQ(root->node, nullptr);
  EXPECT_FALSE(root->flags & PART_VISIBLE);

  // On destroy: emitters freed, channels and parts given back.
  a->node = r3d_node_add(scene, r3d_node_allocate(R3D_NODE_MODEL, nullptr));
  anim_channel_add(b, ANIM_TURN_Y, 3);
  calls().clear();
  a->emitter = reinterpret_cast<ParticleEmitter*>(&calls());
  parts_release_all(root, obj);
  EXPECT_EQ(calls(), (std::vector<std::string>{"emitter_free"}));
  EXPECT_EQ(a->node, nullptr);
  EXPECT_FALSE(a->flags & PART_VISIBLE);
  EXPECT_EQ(b->channels, nullptr);
  for (PartNode* p : {root, a, b}) EXPECT_FALSE(p->flags & PART_IN_USE);
  r3d_node_free(scene);
  r3d_lib_end();
}

// A matrix equal to another within rounding.
::testing::AssertionResult near(const Mat4& got, const Mat4& want) {
  for (int i = 0; i < 16; i++)
    if (std::fabs(got.m[i] - want.m[i]) > 1e-4f)
      return ::testing::AssertionFailure() << "element " << i << ": " << got.m[i] << " vs " << want.m[i];
  return ::testing::AssertionSuccess();
}

// Every channel kind on one part with slot 3 = 30, starting from a local matrix that is
// not the identity (only kind 10 keeps it).
TEST_F(PartTest, EveryChannelKind) {
  WorldObject* obj = make_object();
  ObjectController* c = obj->controller;
  c->slot[3] = 30;
  Mat4 start;
  mat4_identity(&start);
  mat4_translate(1, 2, 3, &start);
  auto expect = [](void (*f)(Mat4*)) {
    Mat4 m;
    mat4_identity(&m);
    f(&m);
    return m;
  };
  struct Case {
    uint8_t kind;
    Mat4 want;
  } cases[] = {
      {ANIM_MOVE_X, expect([](Mat4* m) { m->m[12] = 30; })},
      {ANIM_MOVE_Y, expect([](Mat4* m) { m->m[13] = 30; })},
      {ANIM_MOVE_Z, expect([](Mat4* m) { m->m[14] = 30; })},
      {ANIM_SCALE, expect([](Mat4* m) { mat4_scale(30, m); })},
      {ANIM_SCALE_X, expect([](Mat4* m) { m->m[0] = 30; })},
      {ANIM_SCALE_Y, expect([](Mat4* m) { m->m[5] = 30; })},
      {ANIM_SCALE_Z, expect([](Mat4* m) { m->m[10] = 30; })},
      {ANIM_KEEP, start},
      {ANIM_TURN_Y, expect([](Mat4* m) { mat4_rotate_y(30, m); })},
      {ANIM_TURN_X, expect([](Mat4* m) { mat4_rotate_x(30, m); })},
      {ANIM_TURN_Z, expect([](Mat4* m) { mat4_rotate_z(30, m); })},
      {ANIM_SWITCH, expect([](Mat4*) {})},
      {2, expect([](Mat4*) {})},  // no such kind: nothing
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind);
    PartNode* p = part_new_root(obj);
    p->local = start;
    ASSERT_NE(anim_channel_add(p, k.kind, 3), nullptr);
    anim_update_part(c, p);
    EXPECT_TRUE(near(p->local, k.want));
    EXPECT_EQ((p->flags & PART_SWITCHED) != 0, k.kind == ANIM_SWITCH);
  }
  // Kind 14 follows the slot: off again at 0.
  PartNode* p = part_new_root(obj);
  anim_channel_add(p, ANIM_SWITCH, 3);
  anim_update_part(c, p);
  c->slot[3] = 0;
  anim_update_part(c, p);
  EXPECT_FALSE(p->flags & PART_SWITCHED);
  // A slot outside the controller's table is refused.
  EXPECT_EQ(anim_channel_add(p, ANIM_MOVE_X, CTRL_SLOTS), nullptr);
  EXPECT_EQ(anim_channel_add(p, ANIM_MOVE_X, -1), nullptr);
}

// Kind 10 then rotations spins a part further each step, like debris; a mirrored part
// turns the other way, and its slot keeps its value.
TEST_F(PartTest, SpinMirrorAndDrift) {
  WorldObject* obj = make_object();
  ObjectController* c = obj->controller;
  c->slot[3] = 10;
  c->slot[4] = 0;
  PartNode* spin = part_new_root(obj);
  PartNode* mirror = part_add_child(spin, nullptr, 0, 0, 0);
  mirror->flags |= PART_MIRRORED;
  for (PartNode* p : {spin, mirror}) {
    anim_channel_add(p, ANIM_KEEP, 3);
    anim_channel_add(p, ANIM_TURN_Y, 3);
    anim_channel_add(p, ANIM_TURN_X, 4);
  }
  mat4_identity(&mirror->local);  // the offset translation is not part of the comparison
  for (int i = 0; i < 3; i++) anim_update_tree(c, spin);
  Mat4 want, back;
  mat4_identity(&want);
  mat4_rotate_y(30, &want);
  mat4_identity(&back);
  mat4_rotate_y(-30, &back);
  EXPECT_TRUE(near(spin->local, want));
  EXPECT_TRUE(near(mirror->local, back));
  EXPECT_EQ(c->slot[3], 10);

  // The offset moves by its velocity per second, and the translation with it; a part
  // without channels does not drift.
  PartNode* drift = part_add_child(spin, nullptr, 5, 0, 0);
  drift->offset_velocity = {100, 0, 0};
  anim_update_part(c, drift);
  EXPECT_EQ(drift->offset.x, 5) << "no channels";
  anim_channel_add(drift, ANIM_MOVE_Y, 4);
  anim_update_part(c, drift);
  EXPECT_FLOAT_EQ(drift->offset.x, 5 + 100 * g_frame_seconds);
  EXPECT_FLOAT_EQ(drift->local.m[12], 100 * g_frame_seconds) << "the channels rebuilt it from the identity";
}

}  // namespace
