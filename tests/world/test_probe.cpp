// Probes: the swept test of a fast object against parts, the ray against boxes, the
// nearest flagged part, aim offsets and the target pick, and the forward rays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tests/world/world_fixture.h"
#include "world/coll.h"
#include "world/handler.h"
#include "world/msg.h"
#include "world/probe.h"

using namespace world_test;

namespace {

class ProbeTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    g_focal_length = 400.0f;
  }
  void TearDown() override {
    for (CollisionBoxSet* s : sets_) {
      collision_box_list_free(s->boxes);
      free(s);
    }
    WorldTest::TearDown();
  }
  // A box set of the boxes (min, max, flags).
  CollisionBoxSet* boxes(std::vector<CollisionBox> list) {
    CollisionBoxSet* s = mem_new_collision_set();
    CollisionBox** link = &s->boxes;
    for (const CollisionBox& b : list) {
      *link = static_cast<CollisionBox*>(calloc(1, sizeof(CollisionBox)));
      **link = b;
      (*link)->next = nullptr;
      link = &(*link)->next;
    }
    sets_.push_back(s);
    return s;
  }
  // An object at the position with a root part of the radius, flags and boxes.
  WorldObject* target(Vec3d at, float radius, uint32_t part_flags, CollisionBoxSet* set = nullptr) {
    WorldObject* o = make_object(0, at);
    PartNode* root = part_new_root(o);
    root->radius = radius;
    root->flags |= part_flags;
    root->boxes = set;
    o->body->radius = radius;
    coll_update_tree(o);
    return o;
  }
  // A gun shot at the origin looking along +z at 600,000 a second: it reaches 60,000 each way.
  WorldObject* shot() {
    WorldObject* o = make_object(0, {0, 0, 0});
    o->body->velocity = Vec3{0, 0, 600000};
    return o;
  }
  std::vector<CollisionBoxSet*> sets_;
};

CollisionBox cube(float h, uint32_t flags = 0) { return CollisionBox{{h, h, h}, {-h, -h, -h}, nullptr, flags}; }

// Where along and across the shot's axis a part is reached, and which parts never are.
TEST_F(ProbeTest, TheSweptTestReachesPartsAlongTheAxisWithinTheirRadius) {
  struct Case {
    const char* what;
    Vec3d at;
    uint32_t flags;
    bool hit;
  } cases[] = {
      {"ahead, within the reach", {0, 0, 50000}, PART_SPHERE_HIT_B, true},
      {"beyond the reach", {0, 0, 61000}, PART_SPHERE_HIT_B, false},
      {"behind, within the reach", {0, 0, -50000}, PART_SPHERE_HIT_B, true},
      {"beside the axis within the radius", {400, 0, 30000}, PART_SPHERE_HIT_B, true},
      {"beside the axis beyond the radius", {0, 600, 30000}, PART_SPHERE_HIT_B, false},
      {"a sphere-overlap part is never ray tested", {0, 0, 30000}, PART_SPHERE_HIT | PART_SPHERE_HIT_B, false},
      {"a part without boxes needs them", {0, 0, 30000}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorldObject* s = shot();
    WorldObject* t = target(c.at, 500.0f, c.flags);
    Vec3 point{-1, -1, -1};
    EXPECT_EQ(probe_test_node(s, t->controller->root, &point) != nullptr, c.hit);
    if (c.hit) {
      EXPECT_FLOAT_EQ(point.z, (float)c.at.z) << "the ray's point nearest the part's centre";
    }
    t->controller->root->flags &= ~(uint32_t)PART_COLLIDABLE;
    EXPECT_EQ(probe_test_node(s, t->controller->root, nullptr), nullptr) << "not collidable";
    obj_destroy(s);
    obj_destroy(t);
  }
}

// A shot that has moved follows its travel of the last step, not its nose: fired from a
// craft flying sideways, it flies slanted to its nose and meets what it passed on its path.
TEST_F(ProbeTest, AMovedShotFollowsItsTravelNotItsNose) {
  WorldObject* s = shot();
  s->body->velocity = Vec3{40000, 0, 600000};
  mat4_translate(-4000, 0, -60000, &s->body->prev_matrix);  // one step of 0.1 s back
  WorldObject* on_path = target({-2000, 0, -30000}, 500.0f, PART_SPHERE_HIT_B);
  WorldObject* on_nose = target({0, 0, -30000}, 500.0f, PART_SPHERE_HIT_B);
  WorldObject* beyond = target({-5000, 0, -75000}, 500.0f, PART_SPHERE_HIT_B);
  EXPECT_NE(probe_test_node(s, on_path->controller->root, nullptr), nullptr) << "passed on its path";
  EXPECT_EQ(probe_test_node(s, on_nose->controller->root, nullptr), nullptr) << "on the nose's line, off the path";
  EXPECT_EQ(probe_test_node(s, beyond->controller->root, nullptr), nullptr) << "behind where the step began";
  // A stretch no step makes (the world origin moved under it): the nose again.
  mat4_translate(0, 0, -1e7f, &s->body->prev_matrix);
  EXPECT_NE(probe_test_node(s, on_nose->controller->root, nullptr), nullptr);
}

// A shot fast enough to pass a thin plate between two steps, never overlapping it at
// either, is still caught on its way through, where it met the plate's near face; a shot
// whose step ended short of the plate is not.
TEST_F(ProbeTest, AFastShotThroughAThinPlateIsCaught) {
  CollisionBoxSet* plate = boxes({CollisionBox{{400, 400, 2}, {-400, -400, -2}, nullptr, 0}});
  WorldObject* t = target({0, 0, 0}, 500.0f, 0, plate);
  struct Case {
    const char* what;
    float from, to;
    bool hit;
  } cases[] = {
      {"through in one step", -30000, 30000, true},
      {"stopped short", -30000, -10000, false},
      {"already past", 10000, 40000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorldObject* s = shot();
    mat4_translate(0, 0, c.from, &s->body->prev_matrix);
    s->body->position = Vec3d{0, 0, c.to};
    s->body->matrix.m[14] = c.to;
    Vec3 point{};
    EXPECT_EQ(probe_test_node(s, t->controller->root, &point) != nullptr, c.hit);
    if (c.hit) {
      EXPECT_NEAR(point.z, -2.0f, 0.01f) << "the near face";
    }
    obj_destroy(s);
  }
}

// A boxed part is hit where the line enters its nearest box, in world space, and the box's
// subsystem bits become its object's hit bits; a line past the box's corner misses even
// inside the part's sphere.
TEST_F(ProbeTest, BoxedPartsAreHitWhereTheLineEntersTheirNearestBox) {
  CollisionBoxSet* set =
      boxes({cube(300.0f, 0x500), CollisionBox{{100, 100, -250}, {-100, -100, -700}, nullptr, 0x200}});
  WorldObject* s = shot();
  WorldObject* t = target({0, 0, 20000}, 800.0f, 0, set);
  Vec3 point{};
  ASSERT_EQ(probe_test_node(s, t->controller->root, &point), t->controller->root);
  EXPECT_FLOAT_EQ(point.z, 20000.0f - 700.0f) << "the tail box's face comes first";
  EXPECT_FLOAT_EQ(point.x, 0.0f);
  EXPECT_EQ(t->controller->slot[SLOT_HIT_BITS], 0x700) << "the bits of both boxes crossed";

  // The target turned a quarter about y: the line enters through its x faces.
  mat4_rotate_y(90.0f, &t->body->matrix);
  ASSERT_NE(probe_test_node(s, t->controller->root, &point), nullptr);
  EXPECT_NEAR(point.z, 20000.0f - 300.0f, 0.5f);

  // Beside the corner: inside the sphere, outside every box.
  mat4_identity(&t->body->matrix);
  mat4_translate(450, 450, 20000, &t->body->matrix);
  t->body->position = Vec3d{450, 450, 20000};
  coll_update_tree(t);
  t->controller->slot[SLOT_HIT_BITS] = 0;
  EXPECT_EQ(probe_test_node(s, t->controller->root, nullptr), nullptr);
  EXPECT_EQ(t->controller->slot[SLOT_HIT_BITS], 0) << "a miss leaves the hit bits";
}

TEST_F(ProbeTest, RayAgainstBoxesOnAxisParallelLinesAndEitherDirection) {
  PartNode* part = target({0, 0, 0}, 500.0f, 0, boxes({cube(100.0f)}))->controller->root;
  Vec3 p;
  const Vec3 down_z{0, 0, -1}, from{10, 20, 900};
  ASSERT_TRUE(probe_ray_vs_boxes(&down_z, part, &from, &p));
  EXPECT_EQ(p.z, 100.0f) << "a negative direction enters through the maximum face";
  EXPECT_EQ(p.x, 10.0f);
  const Vec3 along_x{1, 0, 0}, level{-900, 0, 0}, on_face{-900, 100, 0};
  EXPECT_TRUE(probe_ray_vs_boxes(&along_x, part, &level, &p)) << "zero direction parts divide nothing";
  EXPECT_EQ(p.x, -100.0f);
  EXPECT_FALSE(probe_ray_vs_boxes(&along_x, part, &on_face, &p)) << "on the edge is not strictly inside";
  const Vec3 none{0, 0, 0};
  EXPECT_FALSE(probe_ray_vs_boxes(&none, part, &level, &p));
  EXPECT_TRUE(probe_line_x_faces(&level, part, &along_x));
  EXPECT_FALSE(probe_line_z_faces(&level, part, &along_x));
  const Vec3 slant{1, 0, 1};
  EXPECT_FALSE(probe_line_y_faces(&level, part, &slant));
}

TEST_F(ProbeTest, TheNearestFlaggedPartAndItsSharedBestDistance) {
  WorldObject* a = target({0, 0, 1000}, 50.0f, 0x400);
  PartNode* child = part_add_child(a->controller->root, nullptr, 0, 0, 500);
  child->flags |= 0x400 | 0x800;
  WorldObject* b = target({0, 0, 1200}, 50.0f, 0x400);
  coll_update_tree(a);
  float best = 5000.0f;
  EXPECT_EQ(probe_nearest_in_tree(0x400, 0, a->controller->root, 0, 0, 0, &best), a->controller->root);
  EXPECT_FLOAT_EQ(best, 1000.0f);
  EXPECT_EQ(probe_find_nearest_node(0x400, 0, 0, 0, 1600, 5000.0f), child) << "1500 is nearest to 1600";
  EXPECT_EQ(probe_find_nearest_node(0x400, 0x800, 0, 0, 1600, 5000.0f), b->controller->root);
  EXPECT_EQ(probe_find_nearest_node(0x400, 0, 0, 0, 1000, 5000.0f), b->controller->root)
      << "a part at the point itself is the asker";
  best = 5000.0f;
  EXPECT_EQ(probe_nearest_in_tree(0x1000, 0, a->controller->root, 0, 0, 0, &best), nullptr);
  EXPECT_EQ(best, 5000.0f) << "nothing found leaves the best distance";
  EXPECT_EQ(probe_find_nearest_node(0x400, 0, 0, 0, 0, 100.0f), nullptr);
}

// The pick: the front object nearest the axis; with everything behind, none, and the one
// least far behind reported; objects that do not qualify never take part.
TEST_F(ProbeTest, ThePickPrefersTheFrontObjectNearestTheAxis) {
  WorldObject* me = make_object(0, {0, 0, 0});
  me->controller->role_bits = 0x4;
  auto craft = [&](Vec3d at, uint32_t bits) {
    WorldObject* o = make_object(0, at);
    o->controller->role_bits = bits;
    return o;
  };
  WorldObject* wide = craft({3000, 0, 10000}, 0x4);
  WorldObject* near_axis = craft({500, 500, 20000}, 0x4);
  WorldObject* unqualified = craft({0, 0, 5000}, 0x1);
  WorldObject* out = nullptr;
  EXPECT_FLOAT_EQ(probe_aim_offset(&me->body->matrix, near_axis, 0x4, 0, &out), 1000.0f * 400.0f / 20000.0f);
  EXPECT_EQ(out, near_axis);
  EXPECT_EQ(probe_aim_offset(&me->body->matrix, unqualified, 0x4, 0, nullptr), PROBE_NO_OFFSET);
  EXPECT_EQ(probe_pick_target(me, nullptr, nullptr, 0x4, 0, &out, nullptr), near_axis);
  EXPECT_EQ(out, near_axis);
  EXPECT_EQ(probe_pick_target(me, nullptr, nullptr, 0x4, 0, &out, near_axis), wide) << "the excluded one is skipped";
  EXPECT_EQ(probe_pick_target_any(me, nullptr, 0x4, 0, nullptr), near_axis);

  // A mount looking back: everything is behind it.
  Mat4 back;
  mat4_identity(&back);
  mat4_rotate_y(180.0f, &back);
  const Vec3 offset{0, 0, 100};
  EXPECT_EQ(probe_pick_target(me, &back, &offset, 0x4, 0, &out, nullptr), nullptr);
  EXPECT_EQ(out, near_axis) << "the least far behind, never the one that does not qualify";
  EXPECT_EQ(probe_pick_target(me, nullptr, nullptr, 0x1000, 0, &out, nullptr), nullptr);
  EXPECT_EQ(out, nullptr) << "nothing qualifies: nothing is reported behind either";

  // Straight behind on the axis is behind, not dead ahead.
  WorldObject* tail = craft({0, 0, -8000}, 0x4);
  EXPECT_LT(probe_aim_offset(&me->body->matrix, tail, 0x4, 0, nullptr), 0.0f);
  EXPECT_EQ(probe_pick_target(me, nullptr, nullptr, 0x4, 0, &out, nullptr), near_axis);
  EXPECT_EQ(probe_pick_target_any(me, &back, 0x4, 0, nullptr), tail);
}

TEST_F(ProbeTest, AForwardRayFindsThePartsOnItAndCastsCollisions) {
  WorldObject* me = make_object(0, {0, 0, 0});
  obj_enable_messages(me, nullptr);
  WorldObject* first = target({0, 0, 4000}, 300.0f, PART_SPHERE_HIT_B);
  WorldObject* second = target({0, 0, 9000}, 300.0f, PART_SPHERE_HIT_B);
  target({0, 0, 12000}, 300.0f, PART_SPHERE_HIT_B);
  obj_enable_messages(first, nullptr);
  obj_enable_messages(second, nullptr);
  EXPECT_EQ(probe_find_ray_hit(me, 10000.0f), second) << "the last object with a part on the ray";
  EXPECT_EQ(probe_find_ray_hit(me, 3000.0f), nullptr);
  EXPECT_EQ(probe_test_tree(&me->body->matrix, 5000.0f, first->controller->root), first->controller->root);
  const int32_t before = g_msg_post_count;
  probe_cast_forward(10000.0f, me);
  EXPECT_EQ(g_msg_post_count, before + 2);
  const MsgRecord* m = msg_fetch(first->mailbox);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->type, MSG_COLLISION);
  HitInfo hit{};
  EXPECT_EQ(msg_payload(m, &hit, (int32_t)sizeof hit), (int32_t)sizeof hit);
  EXPECT_EQ(hit.part, first->controller->root);
  EXPECT_EQ(hit.damage, 0);
  EXPECT_EQ(hit.hitter, nullptr);
}

}  // namespace
