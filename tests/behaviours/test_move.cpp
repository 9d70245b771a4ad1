// Movement and pursuit flown in a headless world: point flight, following, retreating,
// and chases that engage the drive and drop it again.
#include <cmath>

#include "app/app.h"
#include "tests/behaviours/beh_fixture.h"
#include "world/flight.h"
#include "world/movers.h"
#include "world/pursuit.h"
#include "world/steer.h"

using namespace beh_test;

namespace {

class MoveTest : public BehTest {};

double distance_to(const WorldObject* o, Vec3d p) {
  Vec3d d{o->body->position.x - p.x, o->body->position.y - p.y, o->body->position.z - p.z};
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Fly to a point: the craft gets there, matches the (zero) velocity and the goal's
// behaviour ends with success, which completes the goal.
TEST_F(MoveTest, PointFlightArrivesAndEnds) {
  WorldObject* c = fighter(1, {0, 0, 0}, 90.0f);  // its nose away from the point
  give_goal(c, BEH_FLY_TO_POINT, 40000, 0, 30000);
  AiPilot* p = c->body->pilot;
  int32_t frames = run_until(4000, [&](int32_t) { return !(p->goals[0].flags & GOAL_COMPLETED); });
  EXPECT_LT(frames, 4000);
  EXPECT_LT(distance_to(c, {40000, 0, 30000}), 9000.0);
  EXPECT_LT(std::sqrt(c->body->velocity.x * c->body->velocity.x + c->body->velocity.z * c->body->velocity.z), 500.0);
}

// Follow: the follower keeps near the standoff distance behind a leader flying a straight
// line, and leaves the controller's standoff field as it found it.
TEST_F(MoveTest, FollowKeepsTheStandoffAndPutsTheFieldBack) {
  WorldObject* leader = fighter(1, {0, 0, 20000});
  WorldObject* c = fighter(1, {0, 0, 0});
  obj_set_think(leader, nullptr);
  leader->body->velocity = Vec3{0, 0, 3000};
  c->controller->slot[SLOT_STANDOFF] = 1234;
  c->body->second_target = leader;
  give_goal(c, BEH_FOLLOW, 8000);
  c->body->second_target = leader;
  double far = 0, near = 1e30;
  run_until(1500, [&](int32_t frame) {
    leader->body->thrust[0] = leader->body->thrust[1] = leader->body->thrust[2] = 0;
    leader->body->velocity = Vec3{0, 0, 3000};
    if (frame > 500) {
      double d = distance(c, leader);
      far = std::fmax(far, d);
      near = std::fmin(near, d);
    }
    return true;
  });
  EXPECT_EQ(top_id(c), BEH_FOLLOW);
  EXPECT_LT(far, 20000.0);
  EXPECT_GT(near, 4000.0);  // the follow profile backs off inside half the standoff
  EXPECT_EQ(c->controller->slot[SLOT_STANDOFF], 1234);
}

// Retreat from an object: 1.0 once farther than twice the starting distance; 0.0 when
// the craft is brought nearer than half of it.
TEST_F(MoveTest, RetreatEndsFarOrFailsNear) {
  struct Row {
    bool pushed_in;
    float value;
  };
  for (Row r : {Row{false, 1.0f}, Row{true, 0.0f}}) {
    SCOPED_TRACE(r.pushed_in);
    world_reset();
    WorldObject* from = fighter(2, {0, 0, 0});
    obj_set_think(from, nullptr);
    WorldObject* c = fighter(1, {0, 0, 20000});
    AiPilot* p = c->body->pilot;
    p->frames[0].id = BEH_HOLD_STILL;  // the frame below receives the retreat's value
    p->frames[1].id = BEH_RETREAT;
    p->frames[1].arg_a = ai_arg_from_object(from);
    p->frames[1].step = 1;
    p->top = 1;
    bool ended = false;
    run_until(4000, [&](int32_t frame) {
      if (r.pushed_in && frame == 5) {
        c->body->position = Vec3d{0, 0, 8000};
        c->body->matrix.m[14] = 8000;
        obj_sync_node(c);
      }
      ended = p->frames[1].id == 0;
      return !ended;
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(p->frames[0].value, r.value);
    if (!r.pushed_in) {
      EXPECT_GT(distance(c, from), 40000.0);
    }
  }
}

// A chase over a long distance: the pursuit check asks for the drive, the run under the
// drive closes in and drops the drive on arrival, and the pursuit hands back to steering.
TEST_F(MoveTest, PursuitEngagesTheDriveAndDropsIt) {
  WorldObject* target = fighter(2, {0, 0, 3000000});
  obj_set_think(target, nullptr);
  WorldObject* c = fighter(1, {0, 0, 0});
  EXPECT_EQ(pilot_pursuit_check(c, target), 255);
  give_goal(c, BEH_PURSUE, 20000, ai_arg_from_object(target), 0);
  bool engaged = false, run = false;
  int32_t dropped_at = -1;
  run_until(3000, [&](int32_t frame) {
    bool drive = c->body->flags & BODY_DRIVE;
    engaged |= drive;
    run |= top_id(c) == BEH_DRIVE_RUN;
    if (engaged && !drive && dropped_at < 0) dropped_at = frame;
    return dropped_at < 0;
  });
  EXPECT_TRUE(engaged);
  EXPECT_TRUE(run);
  ASSERT_GE(dropped_at, 0) << "the drive was dropped";
  EXPECT_LT(distance(c, target), 100000.0);
  EXPECT_EQ(pilot_pursuit_check(c, target), 0);
  // The chase goes on at sub-drive speeds.
  run_until(10, [](int32_t) { return true; });
  EXPECT_FALSE(c->body->flags & BODY_DRIVE);
}

// The run under the drive looks at a target under the drive every sixteenth visit of its
// approach step: fifteen visits go on, the sixteenth ends the run.
TEST_F(MoveTest, TheDriveRunChecksItsTargetEverySixteenthVisit) {
  WorldObject* target = fighter(2, {0, 0, 30000000});
  obj_set_think(target, nullptr);
  target->body->flags |= BODY_DRIVE;
  WorldObject* c = fighter(1, {0, 0, 0});
  c->body->flags |= BODY_DRIVE;
  c->body->second_target = target;
  AiArg locals[4] = {};
  std::string statuses;
  for (int visit = 1; visit <= 16; visit++) {
    BehaviourResult out{};
    ai_step_drive_approach(&out, c, 3, 0.0f, locals, 0, 0, 0);
    statuses += out.status == BEH_YIELD ? 'y' : out.status == BEH_POP ? 'e' : '?';
  }
  EXPECT_EQ(statuses, "yyyyyyyyyyyyyyye");
}

// A goal switch that removes the frames of a run under the drive leaves no drive engaged.
TEST_F(MoveTest, RemovingTheFramesOfADriveRunDropsTheDrive) {
  WorldObject* target = fighter(2, {0, 0, 30000000});
  obj_set_think(target, nullptr);
  WorldObject* c = fighter(1, {0, 0, 0});
  give_goal(c, BEH_PURSUE, 20000, ai_arg_from_object(target), 0);
  run_until(20, [&](int32_t) { return !(c->body->flags & BODY_DRIVE); });
  ASSERT_TRUE(c->body->flags & BODY_DRIVE);
  AiPilot* p = c->body->pilot;
  ai_goal_set_condition(p, 1, 0, 0, 0, 100, ai_score_constant, 100, 0);
  ai_goal_set_behaviour(p, 1, BEH_HOLD_STILL, 0, 0, 0);
  ai_goal_select(c, 1);
  EXPECT_FALSE(c->body->flags & BODY_DRIVE);
}

// Distances derived over the turn rates stay finite when damage has cut the rates to 0
// (the sanitizer build checks the conversions to whole numbers), and the pursuit check
// still asks for the drive to reach a far target.
TEST_F(MoveTest, DerivedDistancesSurviveZeroTurnRates) {
  WorldObject* target = fighter(2, {0, 0, 20000});
  WorldObject* far = fighter(2, {0, 0, 5000000});
  obj_set_think(target, nullptr);
  obj_set_think(far, nullptr);
  WorldObject* c = fighter(1, {0, 0, 0});
  FlightModel& fm = c->body->pilot->flight_model;
  fm.yaw_rate = fm.roll_rate = fm.pitch_rate = 0;
  EXPECT_EQ(pilot_pursuit_check(c, far), 255);
  for (int32_t id : {BEH_GO_TO_OBJECT, BEH_DRIVE_RUN, BEH_WING_ESCORT}) {
    SCOPED_TRACE(id);
    c->body->pilot->leader = target;
    c->controller->slot[SLOT_STANDOFF] = 0;
    give_goal(c, id, 0, ai_arg_from_object(target), 0);
    c->body->second_target = target;
    run_until(30, [](int32_t) { return true; });
    EXPECT_TRUE(std::isfinite(c->body->set_speed));
    EXPECT_TRUE(std::isfinite((float)c->body->position.z));
    EXPECT_GE(c->controller->slot[SLOT_STANDOFF], 0);
  }
}

// Formation under the drive, just behind a leader that cruises under its drive: the set
// speed stays between 0 and the leader's drive speed, easing off as the gap closes.
TEST_F(MoveTest, DriveFormationCloseBehindTakesTheLeadersSpeedLess) {
  WorldObject* lead = fighter(1, {0, 0, 200000});
  obj_set_think(lead, nullptr);
  WorldObject* c = fighter(1, {0, 0, 0});
  for (WorldObject* o : {lead, c}) {
    ASSERT_EQ(drive_engage(o), 255);
    o->body->thrust[2] = 500000.0f;  // cruising
  }
  c->body->second_target = lead;
  give_goal(c, BEH_DRIVE_FORMATION, 0, 0, 1);
  c->body->second_target = lead;
  ai_run_behaviour(c, c->body->pilot);
  EXPECT_GT(c->body->set_speed, 0.0f);
  EXPECT_LT(c->body->set_speed, 500000.0f);
}

}  // namespace

// Go and jump: the craft flies to the object and jumps out there, to the system of arg B
// (the jump's arrival parks it as another system's object); a craft the mission counts
// destroys itself there instead; without an object the behaviour ends at once with 0.0.
TEST_F(MoveTest, GoAndJumpFliesToTheObjectAndLeavesTheSystem) {
  struct Row {
    bool counted;
  };
  for (Row r : {Row{false}, Row{true}}) {
    SCOPED_TRACE(r.counted);
    world_reset();
    WorldObject* gate = fighter(2, {0, 0, 60000});
    obj_set_think(gate, nullptr);
    WorldObject* c = fighter(1, {0, 0, 0}, 90.0f);  // its nose away from the gate
    if (r.counted) c->flags |= OBJ_COUNTED;
    const int16_t home = c->system;
    give_goal(c, BEH_GO_AND_JUMP, ai_arg_from_object(gate), 22);
    double at_jump = -1, nearest = distance(c, gate);
    run_until(6000, [&](int32_t) {
      if (c->flags & OBJ_IN_USE) nearest = std::fmin(nearest, distance(c, gate));
      if (at_jump < 0 && (c->body->flags & BODY_JUMPING)) at_jump = distance(c, gate);
      return (c->flags & OBJ_IN_USE) && c->system == home;
    });
    EXPECT_LT(nearest, 12000.0) << "it flew there";
    if (r.counted) {
      EXPECT_FALSE(c->flags & OBJ_IN_USE) << "a counted craft ends instead of jumping";
      EXPECT_LT(at_jump, 0.0) << "and never jumps";
    } else {
      ASSERT_TRUE(c->flags & OBJ_IN_USE);
      EXPECT_EQ(c->system, 22);
      bool parked = false;
      for (WorldObject* o = g_parked_objects.next; o && o != &g_parked_objects; o = o->next) parked |= o == c;
      EXPECT_TRUE(parked) << "it is the other system's object now";
      EXPECT_GE(at_jump, 0.0);
      EXPECT_LT(at_jump, 12000.0) << "it jumped at the gate";
    }
  }
  world_reset();
  WorldObject* c = fighter(1, {0, 0, 0});
  const int16_t home = c->system;
  give_goal(c, BEH_GO_AND_JUMP, 0, 22);
  bool jumped = false;
  run_until(200, [&](int32_t) {
    jumped |= (c->body->flags & BODY_JUMPING) != 0;
    return true;
  });
  EXPECT_FALSE(jumped) << "no object: no jump";
  EXPECT_NE(top_id(c), BEH_GO_AND_JUMP) << "it ended";
  EXPECT_EQ(c->system, home);
}
