// Collision: the broad and narrow phases, the hull test, hulls and boxes, break-off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <string>
#include <vector>

#include "r3d/scene/r3d_model.h"
#include "tests/world/world_fixture.h"
#include "world/coll.h"
#include "world/event.h"
#include "world/movers.h"

using namespace world_test;

namespace {

// A model with only vertices and bounds, as the hull code reads it.
struct TestModel {
  Model model{};
  std::vector<Vertex> vertices;
  // The constructor copies each point into a zeroed Vertex, so the other vertex fields stay 0. An
  // empty list is allowed: vertex_count is then 0 and the bounds keep their inverted starting
  // values.
  explicit TestModel(const std::vector<Vec3>& points) {
    for (const Vec3& p : points) {
      Vertex v{};
      v.position[0] = p.x, v.position[1] = p.y, v.position[2] = p.z;
      vertices.push_back(v);
    }
    // The pointer is taken after the last push_back, because growth may move the storage. A copied
    // TestModel would still point at the vertices of the one it was copied from.
    model.vertices = vertices.data();
    model.vertex_count = (uint16_t)vertices.size();
    // The export test relies on this name: its folder is dropped and its extension replaced, which
    // gives craft.box.
    model.name = "models\\craft.lwo";
    // The bounds start inside out, so the first vertex sets both the minimum and the maximum on
    // each axis.
    for (int k = 0; k < 3; k++) model.bounds_min[k] = 1e30f, model.bounds_max[k] = -1e30f;
    for (const Vertex& v : vertices)
      for (int k = 0; k < 3; k++)
        model.bounds_min[k] = std::fmin(model.bounds_min[k], v.position[k]),
        model.bounds_max[k] = std::fmax(model.bounds_max[k], v.position[k]);
  }
};

// The corners of a box centred on the origin.
std::vector<Vec3> box_corners(float hx, float hy, float hz) {
  std::vector<Vec3> out;
  // The three low bits of i pick the signs of x, y and z. For example, i = 5 (binary 101) gives
  // (+hx, -hy, +hz).
  for (int i = 0; i < 8; i++) out.push_back(Vec3{i & 1 ? hx : -hx, i & 2 ? hy : -hy, i & 4 ? hz : -hz});
  return out;
}

struct Contact {
  WorldObject* obj;
  PartNode* part;
  WorldObject* other;
};
// One entry per contact call, in call order. A touching pair leaves two, one from each side, so
// the tests expect twice the number of touching part pairs.
std::vector<Contact> g_contacts;
void record_contact(WorldObject* obj, PartNode* part, WorldObject* other, PartNode*, int16_t* handled, Vec3*) {
  g_contacts.push_back({obj, part, other});
  (*handled)++;
}

class CollTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    g_contacts.clear();
  }
  void TearDown() override {
    // The fixture owns the sets, not the parts that point at them. One set can therefore serve
    // several craft in turn, even after obj_destroy has removed an earlier one.
    for (CollisionBoxSet* s : sets_) {
      collision_box_list_free(s->boxes);
      free(s);
    }
    WorldTest::TearDown();
  }
  // A set of the model's hull; boxes given as (min, max, flags) replace the default box.
  CollisionBoxSet* set_of(const Model* m, std::vector<CollisionBox> boxes = {}) {
    CollisionBoxSet* s = mem_new_collision_set();
    // The link points at the pointer to fill next, so the boxes keep the caller's order. With no
    // boxes the loop leaves the new set's list as it is.
    CollisionBox** link = &s->boxes;
    for (const CollisionBox& b : boxes) {
      *link = static_cast<CollisionBox*>(calloc(1, sizeof(CollisionBox)));
      **link = b;
      (*link)->next = nullptr;
      link = &(*link)->next;
    }
    // The boxes must be in the list by now, because the hull points take their bits from the boxes
    // they lie in.
    coll_hull_build(m, s);
    sets_.push_back(s);
    return s;
  }
  // A collidable object with a root part of the radius (and set) at the position.
  WorldObject* craft(Vec3d at, float radius, CollisionBoxSet* set = nullptr, uint32_t part_flags = 0,
                     uint16_t flags = 0) {
    WorldObject* o = make_object(flags, at);
    PartNode* root = part_new_root(o);
    root->radius = radius;
    root->boxes = set;
    root->flags |= part_flags;
    o->body->radius = radius;
    o->controller->contact_fn = record_contact;
    // This comes last, when the part has its place and radius, so that the centres are right
    // before the first step.
    coll_update_tree(o);
    return o;
  }
  void step() {
    // The reset opens a new collision frame, so step can be called repeatedly. A test that moves
    // craft between steps calls coll_update_tree first.
    coll_frame_reset();
    coll_broad_phase();
  }
  std::vector<CollisionBoxSet*> sets_;
};

TEST_F(CollTest, SpheresMeetOnlyWhenCloserThanTheirRadii) {
  // Both radii are 10, so the limit is 20. A distance of exactly 20 is a miss and 19.99 is a hit.
  struct Case {
    double distance;
    bool hit;
  } cases[] = {{20.0, false}, {19.99, true}, {25.0, false}, {0.0, true}};
  for (const Case& c : cases) {
    g_contacts.clear();
    // Only this craft carries PART_SPHERE_HIT, which is enough for the pair to be judged by
    // spheres. Neither has a box set.
    WorldObject* a = craft({0, 0, 0}, 10, nullptr, PART_SPHERE_HIT);
    WorldObject* b = craft({c.distance, 0, 0}, 10);
    step();
    EXPECT_EQ(g_contacts.size(), c.hit ? 2u : 0u) << "distance " << c.distance;
    EXPECT_EQ((b->controller->root->flags & PART_HIT) != 0, c.hit);
    // Both craft go before the next case, or they would overlap the new pair at the origin and add
    // contacts.
    obj_destroy(a);
    obj_destroy(b);
  }
  // The narrow phase on its own (the broad phase's per-axis reject already drops an
  // axis-aligned pair at the sum), for roots and for other parts.
  WorldObject* a = craft({0, 0, 0}, 10, nullptr, PART_SPHERE_HIT);
  WorldObject* b = craft({20, 0, 0}, 10);
  EXPECT_FALSE(coll_test_node(a->controller->root, b->controller->root));
  PartNode* pa = part_add_child(a->controller->root, nullptr, 0, 0, 0);
  PartNode* pb = part_add_child(b->controller->root, nullptr, 0, 0, 0);
  pa->radius = pb->radius = 10;
  pa->flags |= PART_SPHERE_HIT;
  b->controller->root->flags &= ~(uint32_t)PART_COLLIDABLE;
  coll_update_tree(a);
  coll_update_tree(b);
  EXPECT_FALSE(coll_test_node(pa, pb));
  // The place is held twice, as doubles in position and as floats in the matrix. Both are moved,
  // and the centres are then recomputed from them.
  b->body->position.x = 19.99;
  b->body->matrix.m[12] = 19.99f;
  coll_update_tree(b);
  EXPECT_TRUE(coll_test_node(pa, pb));
}

TEST_F(CollTest, OwnersAndTailPairsAreNeverTested) {
  WorldObject* a = craft({0, 0, 0}, 10, nullptr, PART_SPHERE_HIT);
  // The centres are 1 apart with radii of 10, so the spheres overlap deeply and only the ownership
  // or tail rule can keep the pair silent.
  WorldObject* b = craft({1, 0, 0}, 10);
  b->controller->owner = a;
  step();
  EXPECT_TRUE(g_contacts.empty()) << "an object and its owner";
  b->controller->owner = nullptr;
  obj_move_to_tail(a);
  obj_move_to_tail(b);
  step();
  EXPECT_TRUE(g_contacts.empty()) << "two tail objects";
  WorldObject* c = craft({2, 0, 0}, 10, nullptr, PART_SPHERE_HIT);
  step();
  // The new object touches a and b, which makes two pairs with two records each. The pair a and b
  // still adds nothing.
  EXPECT_EQ(g_contacts.size(), 4u) << "an ordinary object meets both tail objects";
  (void)c;
}

TEST_F(CollTest, HigherPriorityRunsFirstAndCouplingPreemptsContact) {
  WorldObject* a = craft({0, 0, 0}, 10, nullptr, PART_SPHERE_HIT);
  WorldObject* b = craft({5, 0, 0}, 10);
  b->controller->priority = 3;
  step();
  ASSERT_EQ(g_contacts.size(), 2u);
  EXPECT_EQ(g_contacts[0].obj, b);
  EXPECT_EQ(g_contacts[1].obj, a);

  // A lambda without captures converts to the hook's function pointer, and a static local can be
  // read without capturing it.
  static bool couple;
  g_world_hooks.dock_try_couple = [](WorldObject*, WorldObject*) { return couple; };
  a->body->pilot = fake_pilot(1);
  b->body->pilot = fake_pilot(2);
  couple = true;
  g_contacts.clear();
  step();
  EXPECT_TRUE(g_contacts.empty()) << "coupled craft get no contact calls";
  // When the hook declines, the same overlapping pair falls through to ordinary contact and both
  // sides are called again.
  couple = false;
  step();
  EXPECT_EQ(g_contacts.size(), 2u);
}

// The narrow phase goes on to b's next sibling after its first child hit.
TEST_F(CollTest, EveryHitPartOfTheOtherTreeIsFound) {
  craft({0, 0, 0}, 50, nullptr, PART_SPHERE_HIT);
  WorldObject* b = craft({0, 0, 0}, 100);
  PartNode* root = b->controller->root;
  root->flags &= ~(uint32_t)PART_COLLIDABLE;  // only its children answer
  PartNode* first = part_add_child(root, nullptr, 10, 0, 0);
  PartNode* grandchild = part_add_child(first, nullptr, 0, 10, 0);
  PartNode* second = part_add_child(root, nullptr, -10, 0, 0);
  // This part does not answer either, but the search must still go down through it to reach the
  // grandchild.
  first->flags &= ~(uint32_t)PART_COLLIDABLE;
  // The grandchild lies at (10, 10, 0), about 14.1 from the centre, and the second child at a
  // distance of 10. Both are well inside the limit of 50 + 5.
  for (PartNode* p : {grandchild, second}) p->radius = 5;
  coll_update_tree(b);
  step();
  EXPECT_TRUE(grandchild->flags & PART_HIT);
  EXPECT_TRUE(second->flags & PART_HIT);
  // Two parts were hit, and each hit is reported to both objects.
  EXPECT_EQ(g_contacts.size(), 4u);
}

// A child's centre is where the render puts it: parent world x local, not the parent's
// offset counted twice.
TEST_F(CollTest, ChildCentresFollowTheTurnedParent) {
  WorldObject* o = make_object(0, {100, 0, 0});
  PartNode* root = part_new_root(o);
  PartNode* arm = part_add_child(root, nullptr, 0, 0, 10);
  mat4_rotate_y(90, &arm->local);
  PartNode* tip = part_add_child(arm, nullptr, 0, 0, 5);
  // Object and arm are each turned by 90 about y. The arm's offset of 10 along z becomes +x,
  // putting it at x = 110. The tip is turned by 180 in all, so its offset of 5 ends at (110, 0,
  // -5).
  mat4_rotate_y(90, &o->body->matrix);
  coll_update_tree(o);
  Mat4 world = o->body->matrix;
  mat4_postmultiply(&world, &arm->local);
  mat4_postmultiply(&world, &tip->local);
  EXPECT_NEAR(tip->centre.x, world.m[12], 1e-3);
  EXPECT_NEAR(tip->centre.y, world.m[13], 1e-3);
  EXPECT_NEAR(tip->centre.z, world.m[14], 1e-3);
  EXPECT_NEAR(arm->centre.x, 110, 1e-3);
}

TEST_F(CollTest, ProximityKeepsTheNearestNoticedObject) {
  WorldObject* beacon = craft({0, 0, 0}, 10, nullptr, 0, OBJ_NOTICED);
  WorldObject* near = craft({60, 0, 0}, 10);
  WorldObject* far = craft({300, 0, 0}, 10);
  WorldObject* touching = craft({0, 15, 0}, 10);
  step();
  EXPECT_EQ(near->controller->nearest, beacon);
  // The reach is the sum of the radii, 10 + 10, times the factor. The test needs 60 to fall inside
  // it and 300 outside. The stored ratio is the squared share of the reach, so a smaller value
  // means nearer.
  const float reach = 20 * COLL_PROX_FACTOR;
  EXPECT_FLOAT_EQ(near->controller->nearest_ratio, (60 / reach) * (60 / reach));
  EXPECT_EQ(far->controller->nearest, nullptr);
  EXPECT_EQ(far->controller->nearest_ratio, CTRL_NO_NEAREST);
  // At a distance of 15 the spheres already overlap, since 15 is less than 20, and the ratio is
  // then 0.
  EXPECT_EQ(touching->controller->nearest_ratio, 0.0f);
  EXPECT_EQ(beacon->controller->nearest, nullptr) << "only noticed objects are recorded";
}

// Two craft with hull points and boxes: a dart (small) against a ship with a hull box,
// a subsystem box in its nose and a hollow (exclusion box) in its tail.
class HullTest : public CollTest {
 protected:
  TestModel ship_model{box_corners(20, 10, 40)};
  TestModel dart_model{box_corners(1, 1, 2)};
  CollisionBoxSet* ship_set = nullptr;
  CollisionBoxSet* dart_set = nullptr;
  void SetUp() override {
    CollTest::SetUp();
    // Each box is written with its maximum corner first, then its minimum. The nose box spans z
    // from 30 to 40 and carries the number 3 above the low byte of its flags (3 << 8 = 768). The
    // hollow reaches 1 beyond the hull at the sides and tail, so the tail corners lie inside it.
    ship_set =
        set_of(&ship_model.model, {CollisionBox{{20, 10, 40}, {-20, -10, -40}, nullptr, 0},
                                   CollisionBox{{20, 10, 40}, {-20, -10, 30}, nullptr, BOX_SUBSYSTEM | (3u << 8)},
                                   CollisionBox{{21, 11, -30}, {-21, -11, -41}, nullptr, BOX_EXCLUSION}});
    dart_set = set_of(&dart_model.model);
  }
  WorldObject* ship(Vec3d at) { return craft(at, ship_set->radius, ship_set); }
  WorldObject* dart(Vec3d at) { return craft(at, dart_set->radius, dart_set); }
};

TEST_F(HullTest, HullPointsInBoxesHitAndReportSubsystems) {
  // The dart reaches 1 sideways and 2 along z. At z = 36 it spans 34 to 38, inside the nose box.
  // At z = -36 it is within the hull box too, but the exclusion wins. At x = 23 it starts at 22,
  // past the side at 20, although the bounding spheres (about 45.8 and 2.4) still overlap.
  struct Case {
    const char* where;
    Vec3d at;
    bool hit;
    intptr_t ship_bits;
  } cases[] = {
      {"in the nose box", {0, 0, 36}, true, 3 << 8},
      {"in the middle", {0, 0, 0}, true, 0},
      {"in the tail hollow", {0, 0, -36}, false, 0},
      {"beside the hull", {23, 0, 0}, false, 0},
  };
  for (const Case& c : cases) {
    g_contacts.clear();
    WorldObject* s = ship({0, 0, 0});
    WorldObject* d = dart(c.at);
    step();
    EXPECT_EQ(!g_contacts.empty(), c.hit) << c.where;
    EXPECT_EQ(s->controller->slot[SLOT_HIT_BITS], c.ship_bits) << c.where;
    obj_destroy(s);
    obj_destroy(d);
  }
}

// Two craft flown at each other in a headless world: on a collision course they touch;
// passing 30 units apart they do not.
TEST_F(HullTest, CraftFlownAtEachOtherCollideOrPass) {
  // At 30 units aside the dart's near edge is at x = 29 and the ship's side at 20. The bounding
  // spheres still overlap as they pass, so the boxes have to rule out the contact.
  for (double lateral : {0.0, 30.0}) {
    g_contacts.clear();
    WorldObject* s = ship({0, 0, -500});
    WorldObject* d = dart({lateral, 0, 500});
    s->move_fn = beh_turn_by_rates;
    d->move_fn = beh_turn_by_rates;
    s->body->velocity = {0, 0, 25};
    d->body->velocity = {0, 0, -25};
    int first_hit = -1;
    // The loop stops at the first contact, because later frames would carry the dart past the nose
    // and change the reported bits. A first_hit of -1 means they never touched.
    for (int frame = 0; frame < 400 && first_hit < 0; frame++) {
      s->move_fn(s);
      d->move_fn(d);
      // The centres must follow the move before step compares them, or the test would run on the
      // previous frame's places.
      coll_update_tree(s);
      coll_update_tree(d);
      step();
      if (!g_contacts.empty()) first_hit = frame;
    }
    if (lateral == 0.0) {
      ASSERT_GE(first_hit, 0) << "head on";
      EXPECT_EQ(s->controller->slot[SLOT_HIT_BITS], 3 << 8) << "the dart strikes the nose first";
      EXPECT_GT(std::fabs(s->body->position.z - d->body->position.z), 30) << "found at the nose, not the middle";
    } else {
      EXPECT_LT(first_hit, 0) << "they pass";
    }
    obj_destroy(s);
    obj_destroy(d);
  }
}

TEST_F(HullTest, HullBuildSamplesFarthestVerticesAndGivesBoxBits) {
  EXPECT_EQ(ship_set->point_count, COLL_HULL_POINTS);
  EXPECT_EQ(ship_set->hull[0].x, 0);
  // The eight corners come first (each farthest from all before), then repeats at distance 0 are refused.
  EXPECT_FLOAT_EQ(std::fabs(ship_set->hull[1].z), 40);
  // Index 0 is the centre and 1 to 8 are the corners, whose x is 20 or -20. An x of 0 from index 9
  // on shows that no corner was taken twice.
  for (int i = 9; i < 12; i++) EXPECT_EQ(ship_set->hull[i].x, 0) << i;
  // Gathers the bits of all the points. Only the nose box contributes: the hull box has no flags,
  // and the tail corners inside the hollow must stay at 0.
  uint32_t any = 0;
  for (int i = 0; i < 12; i++) {
    any |= ship_set->point_bits[i];
    if (ship_set->point_bits[i]) {
      EXPECT_GT(ship_set->hull[i].z, 0) << "a nose point carries the nose bits";
    }
  }
  EXPECT_EQ(any, 3u << 8);
  EXPECT_FLOAT_EQ(ship_set->radius, std::sqrt(20.f * 20 + 10 * 10 + 40 * 40));
  // The dart was built without boxes, so it has the default one, fitted to the model: its half
  // length is 2.
  ASSERT_TRUE(dart_set->boxes);
  EXPECT_EQ(dart_set->boxes->flags, (uint32_t)BOX_DEFAULT);
  EXPECT_EQ(dart_set->boxes->max[2], 2);
}

TEST_F(HullTest, BoxesAddRescaleAndHullPointsAreBounded) {
  WorldObject* d = dart({0, 0, 0});
  PartNode* p = d->controller->root;
  // The corners are given in mixed order and sorted on each axis: x 5 and -5, y -1 and 1, z 3 and
  // -3 give a minimum of (-5, -1, -3).
  CollisionBox* b = coll_box_add(p, 5, -1, 3, -5, 1, -3, BOX_EXCLUSION);
  ASSERT_TRUE(b);
  EXPECT_EQ(dart_set->boxes, b) << "the first real box replaces the default one";
  EXPECT_EQ(b->min[0], -5);
  EXPECT_EQ(b->max[2], 3);
  CollisionBox* c = coll_box_add(p, 0, 0, 0, 1, 1, 1, 0);
  EXPECT_EQ(b->next, c);

  const uint8_t n = dart_set->point_count;
  coll_hull_add_point(p, dart_set->hull[3].x, dart_set->hull[3].y, dart_set->hull[3].z);
  EXPECT_EQ(dart_set->point_count, n) << "a point already there";
  // Ten distinct points are more than the set has room for. The surplus is dropped and the count
  // stops at the maximum.
  for (int i = 0; i < 10; i++) coll_hull_add_point(p, 100.f + i, 0, 0);
  EXPECT_EQ(dart_set->point_count, COLL_HULL_MAX);

  const float r = dart_set->radius;
  const float hx = dart_set->hull[1].x;
  // The argument is the new radius, not a factor. Twice the old radius doubles everything: the
  // box's -5 becomes -10 and the bound's 2 becomes 4.
  coll_boxes_rescale(dart_set, r * 2);
  EXPECT_EQ(dart_set->radius, r * 2);
  EXPECT_EQ(b->min[0], -10);
  EXPECT_EQ(dart_set->hull[1].x, hx * 2) << "hull points scale with the boxes";
  EXPECT_EQ(dart_set->bounds_max.z, 4);
}

TEST_F(HullTest, DirectionBuildersAndMeshQueries) {
  WorldObject* s = ship({0, 0, 0});
  PartNode* p = s->controller->root;
  // The ship helper leaves its root without a model, and the direction builders search the part's
  // model for the farthest vertices.
  p->model = &ship_model.model;
  coll_hull_from_16_dirs(p);
  EXPECT_EQ(ship_set->point_count, 16);
  EXPECT_EQ(ship_set->hull[0].x, 20);  // (1, 1, 1) finds the +x +y +z corner
  EXPECT_EQ(ship_set->hull[0].z, 40);
  // A second build replaces the points of the first: the count becomes 14, not 30.
  coll_hull_from_14_dirs(p);
  EXPECT_EQ(ship_set->point_count, 14);
  EXPECT_EQ(ship_set->hull[12].y, -10) << "turned up by 90 about x: the -y side";
  const Vec3 nose{0, 0, 1};
  EXPECT_GE(coll_mesh_extreme_vertex(&ship_model.model, &nose), 0);
  TestModel empty({});
  EXPECT_EQ(coll_mesh_extreme_vertex(&empty.model, &nose), -1);
  EXPECT_EQ(coll_mesh_nearest_vertex(&empty.model, &nose), -1);
  Vec3 mx, mn;
  // Both points lie away from the origin, so a plain minimum in x would be 5. The bounds also take
  // in the origin, which makes it 0.
  TestModel off({{5, 6, 7}, {8, 9, 10}});
  coll_mesh_bounds(&off.model, &mx, &mn);
  EXPECT_EQ(mn.x, 0) << "the origin lies inside";
  EXPECT_EQ(mx.z, 10);
}

TEST_F(HullTest, RadiiComeFromSetsMeshesOrTheDefault) {
  WorldObject* s = make_object();
  PartNode* root = part_new_root(s);
  root->boxes = ship_set;
  PartNode* mesh = part_add_child(root, &dart_model.model, 0, 0, 0);
  PartNode* bare = part_add_sibling(mesh, nullptr, 0, 0, 0);
  PartNode* kept = part_add_sibling(bare, &dart_model.model, 0, 0, 0);
  kept->flags |= PART_KEEP_RADIUS;
  // Four sources in one walk: the root takes its set's radius, the mesh its farthest vertex (the
  // root of 1 + 1 + 4), the bare part the default, and the flagged part keeps its initial 0.
  coll_fill_radii(root);
  EXPECT_EQ(root->radius, ship_set->radius);
  EXPECT_FLOAT_EQ(mesh->radius, std::sqrt(6.f));
  EXPECT_EQ(bare->radius, COLL_NO_MODEL_RADIUS);
  EXPECT_EQ(kept->radius, 0);
  coll_update_tree(s);
  coll_update_radius(s);
  EXPECT_FLOAT_EQ(s->body->radius, ship_set->radius);
}

TEST_F(HullTest, BreakingOffMakesAnObjectOfThePart) {
  WorldObject* s = ship({0, 0, 0});
  PartNode* root = s->controller->root;
  // A refusal is reported by returning the object itself, so callers compare the result with what
  // they passed in.
  EXPECT_EQ(coll_detach_subtree(s, root), s) << "a lone root";
  PartNode* wing = part_add_child(root, &dart_model.model, 10, 0, 0);
  PartNode* tip = part_add_child(wing, nullptr, 5, 0, 0);
  PartNode* fin = part_add_child(root, nullptr, 0, 5, 0);
  fin->flags |= PART_FIXED;
  EXPECT_EQ(coll_detach_subtree(s, fin), s) << "a fixed part";
  // A new part starts with radius 0. It needs one of its own here for the broken-off object to get
  // a radius above 0.
  wing->radius = 3;
  coll_update_tree(s);
  WorldObject* n = coll_detach_subtree(s, wing);
  ASSERT_NE(n, s);
  EXPECT_EQ(n->controller->root, wing);
  EXPECT_EQ(wing->sibling, nullptr);
  EXPECT_EQ(tip->owner, n);
  // A placeholder takes the wing's position in the chain, so fin stays reachable from the root.
  // Being fixed, it cannot be broken off in turn, and it takes no part in collisions.
  PartNode* holder = root->child;
  EXPECT_TRUE(holder->flags & PART_FIXED);
  EXPECT_FALSE(holder->flags & PART_COLLIDABLE);
  EXPECT_EQ(holder->sibling, fin);
  // The new object starts at the part's place in the world: the ship's 0 plus the wing's offset of
  // 10.
  EXPECT_EQ(n->body->matrix.m[12], 10);
  EXPECT_GT(n->body->radius, 0);
  EXPECT_EQ(check_invariants(), "");
}

// root -> a, b; a -> c: c hangs below a sibling that is not the last of its chain.
TEST_F(HullTest, APartBelowAnySiblingBreaksOff) {
  WorldObject* s = ship({0, 0, 0});
  PartNode* root = s->controller->root;
  PartNode* a = part_add_child(root, nullptr, 10, 0, 0);
  PartNode* b = part_add_child(root, nullptr, -10, 0, 0);
  PartNode* c = part_add_child(a, &dart_model.model, 0, 5, 0);
  PartNode* d = part_add_child(a, nullptr, 0, -5, 0);
  // These two checks pin down the tree's shape. Without them the test could pass with c below the
  // last sibling, which is the easier search.
  ASSERT_EQ(a->sibling, b);
  ASSERT_EQ(a->child, c);
  coll_update_tree(s);
  WorldObject* n = coll_detach_subtree(s, c);
  ASSERT_NE(n, s) << "the part was found";
  EXPECT_EQ(n->controller->root, c);
  EXPECT_EQ(c->sibling, nullptr);
  PartNode* holder = a->child;
  ASSERT_NE(holder, c);
  EXPECT_TRUE(holder->flags & PART_FIXED);
  EXPECT_EQ(holder->sibling, d) << "the placeholder keeps the chain after the part";
  EXPECT_EQ(root->child, a);
  EXPECT_EQ(a->sibling, b);
  EXPECT_EQ(check_invariants(), "");
}

TEST_F(HullTest, ExportedBoxNamesStayInTheFolder) {
  // The name is what follows the last slash or backslash, without its extension or spaces. An
  // input of ...lwo leaves only dots, so it is refused, as is an empty name.
  struct Case {
    const char* model;
    const char* file;
  } cases[] = {{"models\\fighter.lwo", "fighter.box"},
               {"a/b/../../ship.lwo", "ship.box"},
               {"..\\..\\etc\\pass wd.lwo", "passwd.box"},
               {"...lwo", ""},
               {"", ""}};
  for (const Case& c : cases) {
    char out[64] = "x";
    const bool ok = coll_boxes_export_name(c.model, out, sizeof out);
    EXPECT_EQ(ok, c.file[0] != 0) << c.model;
    if (ok) {
      EXPECT_STREQ(out, c.file) << c.model;
    }
  }
}

}  // namespace

namespace {

TEST_F(HullTest, ExportWritesOneLinePerBox) {
  char here[1024];
  // The export writes into the current folder, so the test moves to a temporary one and needs the
  // old path to return.
  ASSERT_TRUE(getcwd(here, sizeof here));
  char dir[] = "/tmp/coll_export_XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  ASSERT_EQ(chdir(dir), 0);
  WorldObject* s = ship({0, 0, 0});
  const bool ok = coll_boxes_export(&ship_model.model, s->controller->root);
  // If the export failed there may be no file. The null checks then leave lines empty, and the
  // count check below reports it.
  FILE* f = fopen("craft.box", "r");
  std::vector<std::string> lines;
  char line[256];
  while (f && fgets(line, sizeof line, f)) lines.push_back(line);
  if (f) fclose(f);
  // The file goes first, since rmdir removes only an empty folder. All the cleanup precedes
  // ASSERT_EQ on the lines, which would leave the function early on failure.
  remove("craft.box");
  EXPECT_EQ(chdir(here), 0);
  rmdir(dir);
  EXPECT_TRUE(ok);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "normal -20 -10 -40 20 10 40\n");
  EXPECT_EQ(lines[3], "exclusion -21 -11 -41 21 11 -30\n");
}

}  // namespace
