// Placement: spawn points and respawns, leashes, holds behind a leader, free spots, race
// checkpoints, and the tracked-object list.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/app.h"
#include "gfx/random.h"
#include "script/hooks.h"
#include "script/sym.h"
#include "tests/world/world_fixture.h"
#include "world/msg.h"
#include "world/place.h"
#include "world/tracked.h"

using namespace world_test;

namespace {

// A spawn-point list standing in for an emitter's particles.
struct FakePoints {
  std::vector<Vec3> at;
  std::vector<int16_t> state;
};

ParticleEmitter* as_emitter(FakePoints* p) { return reinterpret_cast<ParticleEmitter*>(p); }

class PlaceTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    g_world_hooks.emitter_point = [](ParticleEmitter* e, int32_t i, Vec3** position, int16_t** state) {
      FakePoints* p = reinterpret_cast<FakePoints*>(e);
      if (i < 0 || i >= (int32_t)p->at.size()) return false;
      *position = &p->at[i];
      *state = &p->state[i];
      return true;
    };
    g_frame_ticks = 2;
    g_frame_seconds = 0.02f;
  }
  void TearDown() override {
    g_script_counter = g_script_counter_start = 0;
    g_mission_clock = 0;
    g_event_limit = 0;
    WorldTest::TearDown();
  }
  // An object that respawns from the points, measured from home, leashed at range.
  WorldObject* spawner(FakePoints* points, WorldObject* home, Vec3d at, intptr_t range = 10000) {
    WorldObject* o = make_object(0, at);
    obj_enable_messages(o, nullptr);
    o->controller->slot[SLOT_SPAWN_POINTS] = reinterpret_cast<intptr_t>(as_emitter(points));
    ctrl_set_slot_object(o->controller, SLOT_HOME, home);
    o->controller->slot[PLACE_SLOT_RANGE] = range;
    o->controller->flags |= CTRL_RESPAWN;
    return o;
  }
  WorldObject* craft(Vec3d at, float radius) {
    WorldObject* o = make_object(0, at);
    o->controller->role_bits |= ROLE_CRAFT;
    o->body->radius = radius;
    return o;
  }
};

Vec3d pos(const WorldObject* o) { return o->body->position; }

// The nearest available point is taken; a fresh point resets a piloted object through its
// pilot and an unpiloted one's health; the point it already holds keeps everything.
TEST_F(PlaceTest, RespawnTakesTheAvailablePointNearestHome) {
  FakePoints points{{{0, 0, 9000}, {0, 0, 1000}, {0, 0, 500}}, {1, 1, 0}};
  WorldObject* home = make_object(0, {0, 0, 0});
  WorldObject* o = spawner(&points, home, {50000, 0, 0});
  o->body->pilot = fake_pilot(1);
  o->body->target = home;
  o->body->velocity = Vec3{5, 6, 7};
  o->body->thrust[2] = 300;
  obj_respawn_at_point(o);
  EXPECT_EQ(pos(o).z, 1000.0) << "the nearest available point; the nearer one is taken";
  EXPECT_EQ(o->body->matrix.m[14], 1000.0f);
  EXPECT_EQ(points.state, (std::vector<int16_t>{1, 0, 0}));
  EXPECT_EQ(o->controller->slot[SLOT_SPAWN_CURRENT], reinterpret_cast<intptr_t>(&points.at[1]));
  EXPECT_EQ(calls_of("pilot_respawn"), (std::vector<std::string>{"pilot_respawn " + tag(o)}));
  EXPECT_EQ(o->body->target, nullptr);
  EXPECT_EQ(o->body->velocity.x, 0.0f);
  EXPECT_EQ(o->body->thrust[2], 0.0f);

  // Released and taken again at once: the same point, nothing reset.
  o->body->target = home;
  o->body->velocity = Vec3{1, 2, 3};
  calls().clear();
  spawn_point_release(o);
  EXPECT_EQ(points.state[1], 1);
  obj_respawn_at_point(o);
  EXPECT_EQ(points.state[1], 0);
  EXPECT_EQ(calls_of("pilot_respawn"), std::vector<std::string>{});
  EXPECT_EQ(o->body->target, home);
  EXPECT_EQ(o->body->velocity.x, 1.0f);

  // An unpiloted object at a fresh point gets its respawn health.
  WorldObject* u = spawner(&points, home, {0, 0, 0});
  u->body->health = 3;
  obj_respawn_at_point(u);
  EXPECT_EQ(pos(u).z, 9000.0);
  EXPECT_EQ(u->body->health, PLACE_RESPAWN_HEALTH);
}

// With every point taken the object ends itself, and will not respawn again.
TEST_F(PlaceTest, NoPointLeftEndsTheObject) {
  FakePoints points{{{0, 0, 100}}, {0}};
  WorldObject* o = spawner(&points, nullptr, {7, 0, 0});
  obj_respawn_at_point(o);
  EXPECT_EQ(o->controller->flags & CTRL_RESPAWN, 0);
  EXPECT_EQ(pos(o).x, 7.0) << "it stays where it was";
  const MsgRecord* m = msg_fetch(o->mailbox);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->type, MSG_DESTROY);
}

// The leash: within its range an object stays; beyond it, it goes back to the spawn point
// nearest home, and the point it held becomes available where it strayed to.
TEST_F(PlaceTest, ALeashedObjectReturnsOnlyBeyondItsRange) {
  struct Case {
    const char* what;
    Vec3d at;
    double z_after;
  } cases[] = {
      {"inside the range", {0, 0, 9000}, 9000},
      {"just beyond", {0, 0, 10001}, 2000},
      {"far off to one side", {-80000, 0, 0}, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePoints points{{{0, 0, 2000}, {0, 0, 3000}}, {1, 0}};
    WorldObject* home = make_object(0, {0, 0, 0});
    WorldObject* o = spawner(&points, home, c.at);
    o->controller->slot[SLOT_SPAWN_CURRENT] = reinterpret_cast<intptr_t>(&points.at[1]);
    beh_leash_near(o);
    EXPECT_EQ(pos(o).z, c.z_after);
    if (c.z_after != c.at.z) {
      EXPECT_EQ(points.state, (std::vector<int16_t>{0, 1}));
      EXPECT_FLOAT_EQ(points.at[1].x, (float)c.at.x) << "the old point moved to where it strayed";
    }
    obj_destroy(o);
    obj_destroy(home);
  }
}

// Holds: a follower rides behind its leader by the leader's radius whatever way the
// leader faces; a placement near a target lies within its spread of the target.
TEST_F(PlaceTest, HoldsBehindTheLeaderAndNearTheTarget) {
  struct Case {
    const char* what;
    float yaw;
    Vec3d expect;
  } cases[] = {
      {"leader facing +z", 0.0f, {100, 0, -500}},
      {"leader turned to +x", 90.0f, {-400, 0, 0}},
      {"leader turned back", 180.0f, {100, 0, 500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorldObject* leader = make_object(0, {100, 0, 0});
    leader->body->radius = 500;
    mat4_rotate_y(c.yaw, &leader->body->matrix);
    WorldObject* f = make_object(0, {9, 9, 9});
    f->body->target = leader;
    beh_script_follow(f);
    EXPECT_NEAR(pos(f).x, c.expect.x, 0.01);
    EXPECT_NEAR(pos(f).y, c.expect.y, 0.01);
    EXPECT_NEAR(pos(f).z, c.expect.z, 0.01);
    obj_destroy(f);
    obj_destroy(leader);
  }
  WorldObject* target = make_object(0, {1000, 2000, 3000});
  WorldObject* o = make_object(0, {0, 0, 0});
  o->body->target = target;
  for (int i = 0; i < 20; i++) {
    place_near_target(o, 50.0f);
    Vec3 off{(float)(pos(o).x - 1000), (float)(pos(o).y - 2000), (float)(pos(o).z - 3000)};
    const float d = vec3_length(&off);
    EXPECT_GE(d, 40.0f - 0.01f);
    EXPECT_LT(d, 80.0f) << "rand % 40 plus half of 80";
    EXPECT_EQ(o->body->matrix.m[12], (float)pos(o).x);
  }
}

// The free spot: a spot nothing overlaps is kept; an overlapped one moves out along the
// line from the anchor until it is free; a search with no free spot in reach gives up
// and leaves the object where it was.
TEST_F(PlaceTest, FreeSpotSearchMovesOutAndGivesUp) {
  WorldObject* anchor = craft({0, 0, 0}, 100);
  WorldObject* other = craft({0, 0, 5000}, 200);
  EXPECT_TRUE(spawn_find_free_spot(anchor, other));
  EXPECT_EQ(pos(other).z, 5000.0) << "nothing overlaps it there";

  WorldObject* blocker = craft({0, 0, 5100}, 1000);
  EXPECT_TRUE(spawn_find_free_spot(anchor, other));
  Vec3 d{(float)(pos(other).x - 0), (float)(pos(other).y - 0), (float)(pos(other).z - 5100)};
  EXPECT_GE(vec3_length(&d), 1200.0f) << "clear of the blocker";
  EXPECT_GT(pos(other).z, 5000.0) << "outward from the anchor";

  // A craft so large that every spot the search reaches lies inside it.
  obj_destroy(blocker);
  craft({0, 0, 0}, 1e12f);
  const Vec3d before = pos(other);
  EXPECT_FALSE(spawn_find_free_spot(anchor, other));
  EXPECT_EQ(pos(other).z, before.z);
  EXPECT_EQ(pos(other).x, before.x);

  // On the anchor itself there is no line to search along; the search still ends.
  WorldObject* on = craft({0, 0, 0}, 10);
  EXPECT_FALSE(spawn_find_free_spot(anchor, on));
}

// The points toward and beside another object lie at the distance from the first, one on
// the line, one across it.
TEST_F(PlaceTest, PointsTowardAndBeside) {
  WorldObject* a = make_object(0, {0, 0, 0});
  WorldObject* b = make_object(0, {0, 0, 10000});
  Vec3d p;
  Mat4 m;
  mat4_identity(&m);
  spawn_point_toward(&p, &m, a, b, 3000.0f);
  EXPECT_EQ(p.z, 3000.0);
  EXPECT_FLOAT_EQ(m.m[10], 1.0f) << "looking along the line";
  EXPECT_FLOAT_EQ(m.m[14], 3000.0f);
  spawn_point_beside(&p, &m, a, b, 3000.0f);
  EXPECT_NEAR(p.z, 0.0, 1e-3);
  EXPECT_NEAR(std::hypot(p.x, p.y), 3000.0, 0.5);
}

// A course of three checkpoints: the first pass counts the course and starts the clock,
// each pass selects the next checkpoint and counts down, the last shows the lap time;
// a passed checkpoint is not passed again, and one riding on an object follows it.
TEST_F(PlaceTest, ACheckpointCourseCountsPassesAndShowsTheLapTime) {
  WorldObject* player = make_object(0, {0, 0, 0});
  g_player_craft = player;
  WorldObject* cp[3];
  for (int i = 0; i < 3; i++) {
    cp[i] = make_object(0, {0, 0, 50000.0 * (i + 1)});
    part_new_root(cp[i])->model = fake_model(i);
  }
  cp[0]->body->target = cp[1];
  cp[1]->body->target = cp[2];
  auto fly_to = [&](int i) {
    player->body->position = cp[i]->body->position;
    player->body->matrix.m[14] = cp[i]->body->matrix.m[14] + 1000.0f;
    for (WorldObject* c : cp) beh_checkpoint(c);
  };
  g_mission_clock = 777;
  for (WorldObject* c : cp) beh_checkpoint(c);
  EXPECT_EQ(g_script_counter_start, 0) << "nothing passed from afar";

  fly_to(0);
  EXPECT_EQ(g_script_counter_start, 3);
  EXPECT_EQ(g_script_counter, 2);
  EXPECT_EQ(g_mission_clock, 0) << "the clock starts at the first checkpoint";
  EXPECT_EQ(calls_of("target_select"), (std::vector<std::string>{"target_select " + tag(cp[1])}));
  fly_to(0);
  EXPECT_EQ(g_script_counter, 2) << "passed once only";

  fly_to(1);
  EXPECT_EQ(g_script_counter, 1);
  g_mission_clock = 6000 * 2 + 100 * 5;
  fly_to(2);
  EXPECT_EQ(g_script_counter, 0);
  EXPECT_EQ(calls_of("tbox_show"), (std::vector<std::string>{"tbox_show Lap time 2:05"}));
  EXPECT_EQ(calls_of("target_select").size(), 2u) << "the last has no next to select";

  // Riding on an object: it moves with it, and lets go when the object ends.
  WorldObject* carrier = make_object(0, {7, 8, 9});
  cp[2]->body->second_target = carrier;
  beh_checkpoint(cp[2]);
  EXPECT_EQ(pos(cp[2]).x, 7.0);
  obj_destroy(carrier);
  beh_checkpoint(cp[2]);
  EXPECT_EQ(cp[2]->body->second_target, nullptr);
}

// The tracked-object list: the mask's bits, the round robin of the events near the player,
// a tick that finds nobody near, and the removal of the cursor's node.
TEST_F(PlaceTest, TrackedObjectsRunEventsRoundRobinNearThePlayer) {
  WorldObject* player = make_object(0, {0, 0, 0});
  g_player_craft = player;
  WorldObject* a = make_object(0, {1000, 0, 0});
  WorldObject* far = make_object(0, {1e9, 0, 0});
  WorldObject* b = make_object(0, {2000, 0, 0});
  TrackedObject* na = tracked_add(a, 0x2D);
  ASSERT_NE(na, nullptr);
  EXPECT_EQ(na->mask_bits, 4);
  EXPECT_NE(a->flags & OBJ_TRACKED, 0);
  tracked_add(far, 0x40);
  TrackedObject* nb = tracked_add(b, 1);
  EXPECT_EQ(nb->mask_bits, 1);

  g_event_limit = 0;
  g_frame_ticks = 3000;  // every tick's draw passes
  tracked_tick();
  EXPECT_EQ(g_tracked_cursor, nullptr) << "the counted objects have reached the event limit";
  g_event_limit = 5;
  tracked_tick();
  EXPECT_EQ(g_tracked_cursor, nb) << "from the node after the head, the first near the player: not the far one";
  tracked_tick();
  EXPECT_EQ(g_tracked_cursor, na) << "round to the head";
  tracked_tick();
  EXPECT_EQ(g_tracked_cursor, nb);
  tracked_tick();
  EXPECT_EQ(g_tracked_cursor, na);

  player->body->position = Vec3d{-1e9, 0, 0};
  tracked_tick();
  EXPECT_EQ(g_tracked_cursor, na) << "nobody near: the cursor stays";

  tracked_remove(a);
  EXPECT_EQ(g_tracked_cursor, nullptr);
  EXPECT_EQ(a->flags & OBJ_TRACKED, 0);
  EXPECT_EQ(g_tracked_objects->object, far);
  tracked_clear();
  EXPECT_EQ(g_tracked_objects, nullptr);

  // Tracked twice, then ended: no node is left behind pointing at the freed object.
  tracked_add(b, 1);
  tracked_add(b, 2);
  obj_destroy(b);
  EXPECT_EQ(g_tracked_objects, nullptr);
}

// Random targets: tracked objects whose side obj's side bits meet, uniformly; with none,
// the nearest jump point, or the excluded object.
TEST_F(PlaceTest, RandomTargetsComeFromTrackedObjectsOfTheSide) {
  WorldObject* me = make_object(0, {0, 0, 0});
  me->controller->role_bits = ROLE_SIDE_0 << 1;
  WorldObject* same = make_object(0, {10, 0, 0});
  same->controller->role_bits = ROLE_SIDE_0 << 1;
  WorldObject* other_side = make_object(0, {20, 0, 0});
  other_side->controller->role_bits = ROLE_SIDE_0 << 2;
  WorldObject* side0 = make_object(0, {30, 0, 0});
  side0->controller->role_bits = ROLE_SIDE_0;
  tracked_add(same, 1);
  tracked_add(other_side, 1);
  tracked_add(side0, 1);
  int seen_same = 0, seen_side0 = 0;
  for (int i = 0; i < 200; i++) {
    WorldObject* t = tracked_pick_random(me, nullptr);
    ASSERT_TRUE(t == same || t == side0);
    seen_same += t == same;
    seen_side0 += t == side0;
  }
  EXPECT_GT(seen_same, 50);
  EXPECT_GT(seen_side0, 50);
  EXPECT_EQ(tracked_pick_random(me, same), side0) << "the excluded one is not picked";

  tracked_clear();
  EXPECT_EQ(tracked_pick_random(me, same), same) << "nothing tracked and no jump point: the excluded one";
  static WorldObject* s_gate;
  s_gate = make_object(0, {99, 0, 0});
  g_world_hooks.find_nearest_by_faction = [](uint32_t want, uint32_t, WorldObject*, float) {
    return want == ROLE_JUMP_POINT ? s_gate : nullptr;
  };
  EXPECT_EQ(tracked_pick_random(me, same), s_gate);
}

}  // namespace
