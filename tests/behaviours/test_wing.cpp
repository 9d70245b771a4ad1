// Wing escorts and turret ships flown in a headless world: a wing of four keeps formation
// on its leader and asks for a new one when it is lost; a turret ship holds its position
// and rolls or pitches to bring its turrets' targets into their arcs.
#include <cmath>

#include "ai/tactic.h"
#include "combat/target.h"
#include "tests/behaviours/beh_fixture.h"
#include "world/msg.h"
#include "world/steer.h"

using namespace beh_test;

namespace {

class WingTest : public BehTest {};

// Three wingmen escort a leader that flies to a far point and turns on the way: each
// stays within a few spacings of it once formed up; killing the leader makes them post
// group updates that reach the group logic.
TEST_F(WingTest, AWingOfFourKeepsFormationOnItsLeader) {
  WorldObject* leader = fighter(1, {0, 0, 0});
  give_goal(leader, BEH_FLY_TO_POINT, 300000, 0, 400000);
  WorldObject* wing[3];
  for (int i = 0; i < 3; i++) {
    wing[i] = fighter(1, {-8000.0 + 8000.0 * i, 0, -12000});
    AiPilot* p = wing[i]->body->pilot;
    p->leader = leader;
    p->group = 5;
    wing[i]->controller->slot[SLOT_STANDOFF] = 0;  // the spacing is derived
    give_goal(wing[i], BEH_WING_ESCORT);
  }
  leader->body->pilot->group = 5;
  leader->body->pilot->flags |= PILOT_LEADER;
  double worst = 0;
  run_until(1500, [&](int32_t frame) {
    if (frame > 300)
      for (WorldObject* w : wing) worst = std::fmax(worst, distance(w, leader));
    return true;
  });
  const int32_t spacing = (int32_t)wing[0]->controller->slot[SLOT_STANDOFF];
  EXPECT_GT(spacing, 1000);
  EXPECT_LT(worst, 3.0 * spacing);
  EXPECT_GT(distance(leader, wing[0]), 0.0);
  for (WorldObject* w : wing) EXPECT_EQ(top_id(w), BEH_WING_ESCORT);
  // The leader moved on its way meanwhile.
  EXPECT_GT(leader->body->position.z, 50000.0);

  world_test::calls().clear();
  msg_post(leader->mailbox, leader->mailbox, 0, MSG_DESTROY, 0, nullptr);
  run_until(10, [](int32_t) { return true; });
  EXPECT_FALSE(leader->flags & OBJ_IN_USE);
  EXPECT_GE(world_test::calls_of("group_update_leader").size(), 3u);
}

class TurretTest : public BehTest {
 protected:
  WorldObject* ship = nullptr;
  WorldObject* foes[4] = {};
  void SetUp() override {
    BehTest::SetUp();
    ship = fighter(1, {0, 0, 0});
    pilot_claim_turret_slot(ship, 80);
    pilot_claim_turret_slot(ship, 80);
    ship->body->flags |= TACTIC_MODE_ENGAGE;
  }
  // Four enemies (outnumbered four to one, the selector answers with the turret fight),
  // the two nearest at the given points, the other two farther off beside them. Hits do
  // no harm here, so that the numbers stay.
  void place(Vec3d a, Vec3d b) {
    g_hit_points = 0;
    Vec3d at[4] = {a, b, {a.x * 3, a.y * 3, a.z * 3}, {b.x * 3, b.y * 3, b.z * 3}};
    for (int i = 0; i < 4; i++) {
      foes[i] = fighter(2, at[i]);
      obj_set_think(foes[i], nullptr);
    }
  }
  Vec3 local(const WorldObject* t) { return beh::aim_at(ship, t); }
  // The enemies placed on either side of the ship, and two still craft of the given sides
  // nearer than them, one above it and one below.
  void place_with_near_pair(int16_t above, int16_t below, WorldObject* out[2]) {
    place({20000, 12000, 5000}, {22000, -9000, -4000});
    out[0] = fighter(above, {2000, 1500, 2000});
    out[1] = fighter(below, {2000, -1500, 2000});
    for (int i = 0; i < 2; i++) obj_set_think(out[i], nullptr);
  }
  // With craft beside it the ship may no longer be outnumbered: worn down, its engines
  // hit, it fights from its turrets all the same, for 300 frames.
  void fight_from_turrets() {
    AiPilot* p = ship->body->pilot;
    p->damage_taken = p->max_hull * 8 / 10;
    p->damaged_bits = PILOT_DAMAGE_ENGINES;
    give_goal(ship, BEH_TURRET_COMBAT);
    ship->body->target = foes[0];
    ASSERT_EQ(ai_choose_tactic(ship, nullptr), TACTIC_TURRET_COMBAT);
    run_until(300, [](int32_t) { return true; });
    ASSERT_EQ(top_id(ship), BEH_TURRET_COMBAT);
  }
  bool is_foe(const WorldObject* t) const { return t == foes[0] || t == foes[1] || t == foes[2] || t == foes[3]; }
};

// Both targets above and to one side: the ship rolls until the mean of the two lies in
// its horizontal plane (one in the upper turrets' half, one in the lower's), holding its
// position; the turrets, without targets at the start, pick the two nearest.
TEST_F(TurretTest, BothTargetsAboveRollsThemIntoBothArcs) {
  place({20000, 12000, 5000}, {22000, 9000, -4000});
  ASSERT_EQ(ai_choose_tactic(ship, nullptr), -1) << "no target yet";
  ship->body->target = foes[0];
  ASSERT_EQ(ai_choose_tactic(ship, nullptr), TACTIC_TURRET_COMBAT);
  give_goal(ship, BEH_TURRET_COMBAT);
  ship->body->target = foes[0];
  Vec3 before0 = local(foes[0]), before1 = local(foes[1]);
  ASSERT_GT(before0.y, 0.0f);
  ASSERT_GT(before1.y, 0.0f);
  run_until(600, [](int32_t) { return true; });
  EXPECT_EQ(top_id(ship), BEH_TURRET_COMBAT);
  AiPilot* p = ship->body->pilot;
  EXPECT_TRUE(p->turrets[0].target == foes[0] || p->turrets[0].target == foes[1]);
  EXPECT_TRUE(p->turrets[1].target == foes[0] || p->turrets[1].target == foes[1]);
  Vec3 r0 = local(foes[0]), r1 = local(foes[1]);
  // Rolled: the mean of the two lies near the ship's horizontal plane.
  float mean_y = (r0.y + r1.y) / 2, mean_x = (r0.x + r1.x) / 2;
  EXPECT_LT(std::fabs(mean_y), 0.2f * std::fabs(mean_x));
  EXPECT_LT(ship->body->speed, 200.0f) << "the ship holds its position";
}

// The enemy masks hold the craft bit every craft carries: wingmen nearer than the enemy,
// one above and one below, are still passed over by both turrets. A wingman that is the
// ship's last attacker is a target again.
TEST_F(TurretTest, TheTurretsPassOverNearerWingmenUnlessOneAttacked) {
  WorldObject* wingmen[2];
  place_with_near_pair(1, 1, wingmen);
  ASSERT_NO_FATAL_FAILURE(fight_from_turrets());
  AiPilot* p = ship->body->pilot;
  for (int i = 0; i < 2; i++) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(is_foe(p->turrets[i].target));
  }

  ship->controller->target = wingmen[1];
  bool chosen = false;
  run_until(200, [&](int32_t) {
    chosen = p->turrets[0].target == wingmen[1] || p->turrets[1].target == wingmen[1];
    return !chosen;
  });
  EXPECT_TRUE(chosen) << "the last attacker, whatever its side";
}

// The camps override the sides: a ship of camp A passes over a nearer craft of its camp
// though the craft's side is an enemy one (above it, in the upper turret's half), and
// takes a nearer craft of its own side that belongs to the rival camp (below it).
TEST_F(TurretTest, TheTurretsPassOverTheirCampAndTakeTheRivalCamp) {
  WorldObject* near[2];
  place_with_near_pair(2, 1, near);
  ship->controller->role_bits |= ROLE_ALLIANCE_A;
  near[0]->controller->role_bits |= ROLE_ALLIANCE_A;
  near[1]->controller->role_bits |= ROLE_ALLIANCE_B;
  ASSERT_NO_FATAL_FAILURE(fight_from_turrets());
  AiPilot* p = ship->body->pilot;
  EXPECT_EQ(p->turrets[0].target, near[1]) << "the lower turret: the rival camp's craft of the ship's side";
  EXPECT_TRUE(is_foe(p->turrets[1].target)) << "the upper turret, past its camp's craft of an enemy side";
}

// Which axis the ship turns by, for two targets: on one side of the horizontal it rolls;
// on opposite sides it pitches when one lies ahead and yaws when both lie behind; both
// barely above the horizontal it pitches rather than going round between the two rules.
TEST_F(TurretTest, TheTurnByWhereTheTargetsLie) {
  struct Row {
    const char* name;
    Vec3d a, b;
    bool pitch, yaw, roll;
  };
  const Row rows[] = {
      {"one side", {20000, 12000, 5000}, {22000, 9000, -4000}, false, false, true},
      {"across, one ahead", {3000, 12000, 20000}, {2000, -9000, -15000}, true, false, false},
      {"across, both behind", {9000, 12000, -20000}, {6000, -9000, -15000}, false, true, false},
      {"barely above", {20000, 10, 20000}, {21000, 10, 21000}, true, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    world_reset();
    pilot_pool_reset();
    SetUp();
    place(r.a, r.b);
    give_goal(ship, BEH_TURRET_COMBAT);
    ship->body->target = foes[0];
    run_until(1, [](int32_t) { return true; });  // the turrets pick their targets
    ship->pitch = ship->yaw = ship->roll = 0.0f;
    ship->body->flags &= ~BODY_STEERED;
    ai_run_behaviour(ship, ship->body->pilot);  // and the hull turns for them
    ASSERT_EQ(top_id(ship), BEH_TURRET_COMBAT);
    EXPECT_EQ(ship->pitch != 0.0f, r.pitch) << ship->pitch;
    EXPECT_EQ(ship->yaw != 0.0f, r.yaw) << ship->yaw;
    EXPECT_EQ(ship->roll != 0.0f, r.roll) << ship->roll;
  }
}

}  // namespace
