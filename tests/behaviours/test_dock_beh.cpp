// The docking behaviours flown in the headless world: a craft docks with a station by its
// goal (the points chosen, the approach, the port alignment and the final approach, the
// coupling made by the collision pass), undocks by another, and the reservations go with
// the docking goal; the tug's thrust follows its couplings; the intercept hands its node on.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/beh_dock.h"
#include "ai/dock.h"
#include "ai/dock_tuning.h"
#include "math/mat4.h"
#include "script/hooks.h"
#include "tests/behaviours/beh_fixture.h"
#include "world/coll.h"
#include "world/flight.h"
#include "world/movers.h"

namespace {

using beh_test::fighter;
using beh_test::run_until;
using combat_test::make_craft;

class DockBehTest : public beh_test::BehTest {};

WorldObject* station() {
  WorldObject* s = make_craft(1, {0, 0, 0}, 2000.0f);
  s->body->pilot->flight_model.main_thrust = 0.0f;
  s->body->radius = 2000.0f;
  dock_add_point(s, ATTACH_ENABLED, 1, 0, 0, 0, 0, 0, 2050 / DOCK_ATTACH_SCALE, 90);
  dock_add_point(s, ATTACH_ENABLED, 1, 180, 0, 0, 0, 0, -2050 / DOCK_ATTACH_SCALE, 90);
  return s;
}

TEST_F(DockBehTest, ADroneDocksByItsGoalAndUndocksByAnother) {
  WorldObject* s = station();
  WorldObject* drone = fighter(1, {3000, 1500, 16000}, 120.0f);
  dock_add_point(drone, ATTACH_ENABLED, 1, 0, 0, 0, 0, 0, 58, 50);
  drone->body->second_target = s;
  beh_test::give_goal(drone, BEH_DOCK_OBJECT);
  const int32_t frames = run_until(3000, [&](int32_t) { return dock_partner(drone, s) == nullptr; });
  ASSERT_EQ(dock_partner(drone, s), s) << "not docked after " << frames << " frames";
  EXPECT_EQ(drone->move_fn, dock_follow_update);
  EXPECT_EQ(dock_point_get(s, 0)->partner, drone) << "the port it came to";
  EXPECT_TRUE(dock_point_get(s, 0)->flags & ATTACH_RESERVED);
  EXPECT_EQ(drone->body->flags & BODY_DRIVE, 0u);
  run_until(50, [](int32_t) { return true; });
  EXPECT_EQ(dock_partner(drone, s), s) << "it stays docked while its goal runs";

  beh_test::give_goal(drone, BEH_UNDOCK);
  run_until(2, [](int32_t) { return true; });
  EXPECT_EQ(dock_partner(drone, nullptr), nullptr);
  EXPECT_EQ(drone->move_fn, obj_motion_update);
  EXPECT_FALSE(dock_point_get(s, 0)->flags & ATTACH_RESERVED) << "leaving the docking goal freed the pair";
  EXPECT_FALSE(dock_point_get(drone, 0)->flags & ATTACH_RESERVED);
  run_until(100, [](int32_t) { return true; });
  EXPECT_GT(beh_test::distance(drone, s), 3000.0) << "pushed clear";
}

// A tug's thrust follows how many craft it holds (one coupling counts for nothing), and
// the routine ends the craft when the script's countdown has run out.
TEST_F(DockBehTest, TheTugsThrustFollowsItsCouplings) {
  WorldObject* tug = make_craft(1, {0, 0, 0});
  for (int i = 0; i < 3; i++) dock_add_point(tug, ATTACH_ENABLED, 1, 0, 0, 0, 0, 0, 100.0f * (i + 1), 90);
  FlightModel* fm = tug->body->flight_model;
  BehaviourResult r;
  AiArg locals[AI_LOCALS] = {};
  g_script_countdown = 100;
  const int expect_main[] = {0, 0, 1000, 1500};
  const int expect_side[] = {0, 0, 150, 225};
  for (int n = 0; n <= 3; n++) {
    if (n > 0) {
      WorldObject* c = make_craft(1, {0, 0, 50000.0 * n});
      AttachPoint* p = dock_add_point(c, ATTACH_ENABLED, 1, 0, 0, 0, 0, 0, 10, 10);
      ASSERT_EQ(dock_couple(c, tug, p, dock_point_get(tug, n - 1), 0), 255);
    }
    ai_step_coupled_speed(&r, tug, 1, 0, locals, 0, 0, 0);
    EXPECT_EQ(fm->main_thrust, (float)expect_main[n]) << n;
    EXPECT_EQ(fm->manoeuvre_thrust, (float)expect_side[n]) << n;
    EXPECT_EQ(r.status, BEH_YIELD);
  }
  EXPECT_EQ(msg_postpone(tug, 0, MSG_HIT), 0);
  g_script_countdown = 0;
  ai_step_coupled_speed(&r, tug, 1, 0, locals, 0, 0, 0);
  combat_test::run_frames(1);
  EXPECT_FALSE(tug->flags & OBJ_IN_USE) << "the empty hit ends it once the countdown is out";
}

// The intercept flies at the node and hands it on (id 6) once close; a node that is no
// part ends it at once; leaving an orbit starts with the climb while orbit-bound.
TEST_F(DockBehTest, TheInterceptHandsItsNodeOnAndTheOrbitExitClimbsFirst) {
  WorldObject* hunter = fighter(1, {0, 0, 0});
  WorldObject* big = make_craft(2, {0, 0, 60000}, 2000.0f);
  PartNode* node = big->controller->root;
  BehaviourResult r;
  AiArg locals[AI_LOCALS] = {};
  const AiArg n = reinterpret_cast<AiArg>(node);
  ai_step_intercept(&r, hunter, 1, 0, locals, 0, n, 0);
  EXPECT_EQ(r.status, BEH_YIELD);
  ai_step_intercept(&r, hunter, 1, 0, locals, 0, ai_arg_from_object(big), 0);
  EXPECT_EQ(r.status, BEH_POP) << "an object is no part node";
  EXPECT_EQ(r.value, 0.0f);
  beh_test::give_goal(hunter, BEH_INTERCEPT, 0, n, 0);
  const int32_t frames = run_until(3000, [&](int32_t) { return beh_test::distance(hunter, big) > 3800.0; });
  EXPECT_LT(beh_test::distance(hunter, big), 3800.0) << frames;
  coll_update_tree(hunter);  // the parts follow the craft, as the scene's part update makes them
  ai_step_intercept(&r, hunter, 1, 0, locals, 0, n, 0);
  EXPECT_EQ(r.status, BEH_PUSH) << "close: the node goes on to id 6";
  EXPECT_EQ(r.child_id, BEH_DOCK_PART_CLOSE);
  EXPECT_EQ(r.child_a, n);

  hunter->flags |= OBJ_ORBIT_BOUND;
  ai_step_orbit_exit(&r, hunter, 0, 0, locals, 0, 0, 0);
  EXPECT_EQ(r.status, BEH_PUSH);
  EXPECT_EQ(r.child_id, BEH_LEAVE_ORBIT);
  EXPECT_EQ(r.next_step, 0);
  hunter->flags &= (uint16_t)~OBJ_ORBIT_BOUND;
  ai_step_orbit_exit(&r, hunter, 0, 0, locals, 0, 0, 0);
  EXPECT_EQ(r.next_step, 2);
  ai_step_orbit_exit(&r, hunter, 2, 0, locals, 0, 0, 0);
  EXPECT_EQ(r.child_id, BEH_AFTER_ORBIT);
}

}  // namespace
