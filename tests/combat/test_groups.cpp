// Groups and world queries over a small headless world: the election of a group's leader
// and its call for help, the side count, and placing and bringing back objects at the
// mission's landmark.
#include <cmath>

#include "ai/pilot.h"
#include "combat/groups.h"
#include "script/hooks.h"
#include "script/scr.h"
#include "script/sym.h"
#include "tests/combat/combat_fixture.h"
#include "world/roles.h"

using namespace combat_test;

namespace {

class GroupsTest : public CombatTest {
 protected:
  void SetUp() override {
    CombatTest::SetUp();
    if (!scr_is_initialised()) scr_init();
  }
  void TearDown() override {
    scr_shutdown();
    CombatTest::TearDown();
  }
  // The mission's landmark symbol naming the object.
  void name_landmark(WorldObject* o) {
    ScriptSymbol* s = scr_add_symbol(k_landmark_symbol, nullptr, 0);
    s->type = SCR_TYPE_OBJECT;
    s->value = (intptr_t)o;
  }
  static double gap(const Vec3d& a, const Vec3d& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
  }
};

// A group without a leader elects the craft that got the update; its members follow it,
// and the new leader, having a target, asks another craft of its side to take it on.
// A group with a leader keeps it and points every member at it.
TEST_F(GroupsTest, AGroupWithoutALeaderElectsTheCallerWhoCallsForHelp) {
  WorldObject* enemy = make_craft(2, {0, 0, 90000});
  WorldObject* w[4];
  for (int i = 0; i < 4; i++) {
    w[i] = make_craft(1, {1000.0 * i, 0, 0});
    w[i]->body->pilot->group = 7;
  }
  WorldObject* other_group = make_craft(1, {0, 5000, 0});
  w[2]->body->target = enemy;
  group_update_leader(w[2]);
  EXPECT_TRUE(w[2]->body->pilot->flags & PILOT_LEADER);
  for (int i : {0, 1, 3}) {
    EXPECT_EQ(w[i]->body->pilot->leader, w[2]) << i;
    EXPECT_FALSE(w[i]->body->pilot->flags & PILOT_LEADER) << i;
  }
  EXPECT_EQ(w[2]->body->second_target, enemy);
  run_frames(1);  // the call for help arrives
  int helpers = 0;
  for (WorldObject* o : {w[0], w[1], w[3], other_group}) helpers += o->body->target == enemy;
  EXPECT_EQ(helpers, 1) << "one craft of the side takes the target on";

  // Another update in the same group: the leader stays, every member points at it.
  w[0]->body->pilot->leader = nullptr;
  group_update_leader(w[3]);
  EXPECT_TRUE(w[2]->body->pilot->flags & PILOT_LEADER);
  EXPECT_FALSE(w[3]->body->pilot->flags & PILOT_LEADER);
  EXPECT_EQ(w[0]->body->pilot->leader, w[2]);
}

// The call goes to the (n+1)-th craft of the side after the caller, round the list past
// its head, n from the generator; never to the caller, another side or the ignored object.
TEST_F(GroupsTest, TheCallForHelpGoesRoundTheListToTheSameSide) {
  WorldObject* enemy = make_craft(2, {0, 0, 90000});
  WorldObject* a = make_craft(1, {0, 0, 0});
  WorldObject* b = make_craft(1, {1000, 0, 0});
  make_craft(2, {2000, 0, 0});
  a->body->target = enemy;
  for (int round = 0; round < 8; round++) {
    b->body->target = nullptr;
    group_call_for_help(a);
    run_frames(1);
    EXPECT_EQ(b->body->target, enemy) << "the only other craft of the side, every time";
    EXPECT_EQ(a->body->target, enemy);
  }
  g_ai_ignored_object = a;
  b->body->target = nullptr;
  group_call_for_help(a);
  run_frames(1);
  EXPECT_EQ(b->body->target, nullptr) << "the ignored object calls nobody";
}

TEST_F(GroupsTest, TheSideCountLeavesOutTheUncountedAndTheIgnored) {
  make_craft(1, {0, 0, 0});
  WorldObject* uncounted = make_craft(1, {1000, 0, 0});
  uncounted->controller->role_bits |= ROLE_UNCOUNTED;
  WorldObject* ignored = make_craft(1, {2000, 0, 0});
  make_craft(2, {3000, 0, 0});
  g_ai_ignored_object = ignored;
  EXPECT_EQ(census_count_side(1), 1);
  EXPECT_EQ(census_count_side(2), 1);
  EXPECT_EQ(census_count_side(3), 0);
}

// A free spot lies at the range from the landmark, in its orientation; without a landmark,
// or with every spot taken, the object stays where it was, and a crowded landmark with
// retry gives up after a bounded number of spots.
TEST_F(GroupsTest, TheFreeSpotLiesRoundTheLandmarkAndTheSearchIsBounded) {
  WorldObject* obj = make_craft(1, {5, 6, 7});
  float range = 100000.0f;
  EXPECT_EQ(place_random_free_spot(obj, &range, true), 0) << "no landmark";
  EXPECT_EQ(obj->body->position.x, 5.0);

  WorldObject* mark = make_craft(3, {1000000, 0, 0}, 500.0f);
  mat4_rotate_y(30.0f, &mark->body->matrix);
  name_landmark(mark);
  EXPECT_EQ(place_random_free_spot(obj, &range, false), 255);
  EXPECT_NEAR(gap(obj->body->position, mark->body->position), 100000.0, 1.0);
  EXPECT_FLOAT_EQ(obj->body->matrix.m[0], mark->body->matrix.m[0]);

  // A craft so large that it covers every spot within the range.
  mark->body->radius = 1.0e7f;
  WorldObject* other = make_craft(1, {0, 0, 0});
  const Vec3d before = other->body->position;
  range = 100000.0f;
  EXPECT_EQ(place_random_free_spot(other, &range, false), 0);
  EXPECT_LT(range, 100000.0f) << "the range shrinks for the taken spot";
  EXPECT_EQ(other->body->position.x, before.x);
  range = 100000.0f;
  EXPECT_EQ(place_random_free_spot(other, &range, true), 0) << "gives up";
  EXPECT_EQ(other->body->position.x, before.x);
}

// Bringing back a parked craft: null when none matches, the parked list's head when no
// spot is free (the craft stays parked), else the craft, active, in the player's system,
// flying forward from near the landmark.
TEST_F(GroupsTest, AParkedCraftIsBroughtBackAtTheLandmark) {
  WorldObject* mark = make_craft(3, {0, 0, 0}, 500.0f);
  name_landmark(mark);
  WorldObject* player = make_craft(1, {0, 0, -300000});
  g_player_craft = player;
  WorldObject* parked = make_craft(2, {50000, 0, 0});
  parked->system = 4;
  obj_park(parked, 0, 0, 0);
  ASSERT_FALSE(obj_is_active(parked));
  EXPECT_EQ(spawn_pool_respawn(ROLE_SIDE_0 << 2, 5, nullptr), nullptr) << "another system";
  EXPECT_EQ(spawn_pool_respawn(ROLE_SIDE_0 << 3, 4, nullptr), nullptr) << "another side";

  mark->body->radius = 1.0e7f;
  EXPECT_EQ(spawn_pool_respawn(ROLE_SIDE_0 << 2, 4, nullptr), &g_parked_objects) << "no free spot";
  EXPECT_FALSE(obj_is_active(parked));

  mark->body->radius = 500.0f;
  EXPECT_EQ(spawn_pool_respawn(ROLE_SIDE_0 << 2, 4, nullptr), parked);
  EXPECT_TRUE(obj_is_active(parked));
  EXPECT_EQ(parked->system, player->system);
  EXPECT_NEAR(gap(parked->body->position, mark->body->position), 100000.0, 10.0);
  const float* m = parked->body->matrix.m;
  const Vec3& v = parked->body->velocity;
  EXPECT_GT(v.x * m[8] + v.y * m[9] + v.z * m[10], 30000.0f) << "flying forward";
  g_player_craft = nullptr;
}

}  // namespace
