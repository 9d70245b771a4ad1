// The mission set pieces and the sequencers flown in a headless world: patrols visit
// their route's points in turn from the first index, wrapping at the route's end; a
// watcher turns its side on a craft that keeps its engine up too long; a wing re-elects
// when its leader dies and forms on the new one; the three-part cycle on a second target
// leaves the world list as it was.
#include <cstring>
#include <string>
#include <vector>

#include "ai/beh_dock.h"
#include "ai/dock.h"
#include "ai/dock_tuning.h"
#include "combat/groups.h"
#include "script/readers.h"
#include "script/scr.h"
#include "script/sym.h"
#include "tests/behaviours/beh_fixture.h"
#include "world/hooks.h"
#include "world/steer.h"
#include "world/msg.h"

using namespace beh_test;

namespace {

class MissionTest : public BehTest {
 protected:
  void SetUp() override {
    BehTest::SetUp();
    if (!scr_is_initialised()) scr_init();
  }
  void TearDown() override {
    scr_shutdown();
    BehTest::TearDown();
  }
  // A marker object that a script names: it does not think or move.
  WorldObject* named_point(const char* name, Vec3d at) {
    WorldObject* o = fighter(0, at);
    obj_set_think(o, nullptr);
    o->move_fn = nullptr;
    ScriptSymbol* s = scr_add_symbol(name, nullptr, 0);
    s->type = SCR_TYPE_OBJECT;
    s->value = (intptr_t)o;
    o->back_link = s;
    return o;
  }
};

// Both patrols, started at index 2 of a route of the points 0 to 3, visit 2, 3, 0, 1, 2:
// the point each goes for changes only once the craft has come near the one before.
TEST_F(MissionTest, APatrolVisitsItsPointsInTurnFromTheFirstIndex) {
  const Vec3d at[4] = {{0, 0, 60000}, {60000, 0, 60000}, {60000, 0, 0}, {0, 0, 0}};
  WorldObject* point[4];
  for (int i = 0; i < 4; i++) point[i] = named_point(("route" + std::to_string(i)).c_str(), at[i]);
  WorldObject* craft[2] = {fighter(1, {30000, 0, 30000}), fighter(1, {30000, 5000, 30000})};
  give_goal(craft[0], BEH_PATROL, ai_arg_from_object(point[0]), 2, 20000);
  give_goal(craft[1], BEH_PATROL_DIRECT, ai_arg_from_object(point[3]), 2, 0);
  std::vector<int> visits[2];
  run_until(15000, [&](int32_t) {
    for (int c = 0; c < 2; c++) {
      const AiArg current = craft[c]->body->pilot->frames[0].locals[1];
      for (int i = 0; i < 4; i++)
        if (visits[c].size() < 5 && current == ai_arg_from_object(point[i]) &&
            (visits[c].empty() || visits[c].back() != i)) {
          if (!visits[c].empty()) {
            EXPECT_LT(distance(craft[c], point[visits[c].back()]), 40000.0) << "left far off";
          }
          visits[c].push_back(i);
        }
    }
    return visits[0].size() < 5 || visits[1].size() < 5;
  });
  EXPECT_EQ(visits[0], (std::vector<int>{2, 3, 0, 1, 2})) << "by the go-to behaviour";
  EXPECT_EQ(visits[1], (std::vector<int>{2, 3, 0, 1, 2})) << "steered directly";
}

// A route point whose name would not fit the route's name buffer names no point: the
// patrol waits for index 0 without steering, and nothing is written past the buffer.
TEST_F(MissionTest, ARouteNameTooLongForItsBufferStallsThePatrol) {
  const std::string name = std::string(90, 'r') + "1";
  WorldObject* point = named_point(name.c_str(), {0, 0, 50000});
  WorldObject* craft = fighter(1, {0, 0, 0});
  give_goal(craft, BEH_PATROL_DIRECT, ai_arg_from_object(point), 1, 0);
  run_until(50, [](int32_t) { return true; });
  EXPECT_EQ(craft->body->pilot->frames[0].step, 4);
  EXPECT_EQ(craft->body->pilot->frames[0].locals[0], 0);
  EXPECT_LT(distance(craft, point), 50001.0);
}

// The watcher (side 1) scans side 2: the craft that holds full thrust for longer than the
// limit becomes the target of every pilot of side 1; the one that idles is left alone.
TEST_F(MissionTest, WatchAndAlertTurnsTheSideOnACraftThatKeptItsEngineUp) {
  WorldObject* watcher = fighter(1, {0, 0, 0});
  WorldObject* mate = fighter(1, {20000, 0, 0});
  give_goal(mate, BEH_HOLD_STILL);
  WorldObject* idler = fighter(2, {0, 0, 200000});
  give_goal(idler, BEH_HOLD_STILL);
  WorldObject* runner = fighter(2, {0, 20000, 200000});
  give_goal(runner, BEH_THROTTLE, 1000000);
  give_goal(watcher, BEH_WATCH_AND_ALERT, 2, 3000, 400);
  int32_t alarm = -1;
  run_until(400, [&](int32_t frame) {
    if (mate->body->target == runner && alarm < 0) alarm = frame;
    EXPECT_NE(mate->body->target, idler);
    return alarm < 0;
  });
  ASSERT_GE(alarm, 0) << "no alarm";
  EXPECT_GT(alarm * 7, 400) << "only after the engine was up for the limit";
  EXPECT_EQ(watcher->body->target, nullptr) << "the watcher posts to the others";
  EXPECT_EQ(top_id(watcher), BEH_WATCH_AND_ALERT);
}

// A wing of four flies with its leader; the leader is destroyed: the wing elects one of
// its own, which leads from then on, the others follow it and keep their places on it.
TEST_F(MissionTest, AWingReElectsWhenItsLeaderDiesAndFormsOnTheNewOne) {
  g_world_hooks.group_update_leader = group_update_leader;
  WorldObject* leader = fighter(1, {0, 0, 0});
  leader->body->pilot->group = 5;
  leader->body->pilot->flags |= PILOT_LEADER;
  give_goal(leader, BEH_FLY_TO_POINT, 0, 0, 400000);
  WorldObject* wing[3];
  for (int i = 0; i < 3; i++) {
    wing[i] = fighter(1, {-8000.0 + 8000.0 * i, 0, -12000});
    wing[i]->body->pilot->leader = leader;
    wing[i]->body->pilot->group = 5;
    wing[i]->controller->slot[SLOT_STANDOFF] = 0;
    give_goal(wing[i], BEH_WING_ESCORT);
  }
  run_until(600, [](int32_t) { return true; });
  msg_post(leader->mailbox, leader->mailbox, 0, MSG_DESTROY, 0, nullptr);
  run_until(20, [](int32_t) { return true; });
  ASSERT_FALSE(leader->flags & OBJ_IN_USE);
  WorldObject* chosen = nullptr;
  for (WorldObject* w : wing)
    if (w->body->pilot->flags & PILOT_LEADER) {
      EXPECT_EQ(chosen, nullptr) << "one leader";
      chosen = w;
    }
  ASSERT_NE(chosen, nullptr);
  for (WorldObject* w : wing)
    if (w != chosen) {
      EXPECT_EQ(w->body->pilot->leader, chosen);
    }
  // The new leader sets off; its wing keeps formation on it.
  give_goal(chosen, BEH_FLY_TO_POINT, 300000, 0, 0);
  double worst = 0;
  run_until(1200, [&](int32_t frame) {
    for (WorldObject* w : wing)
      if (w != chosen && frame > 400) worst = std::max(worst, distance(w, chosen));
    return true;
  });
  const double spacing = (double)wing[0]->controller->slot[SLOT_STANDOFF];
  EXPECT_GT(spacing, 1000.0);
  EXPECT_LT(worst, 3.0 * spacing);
  for (WorldObject* w : wing)
    if (w != chosen) {
      EXPECT_EQ(top_id(w), BEH_WING_ESCORT);
    }
}

// Dock, hold and destroy: the drone docks with the craft by the docking behaviour, holds
// it for the first count, lets go, and the second count later the craft it held (not the
// drone) is destroyed: killed and sent the hit that breaks it up.
TEST_F(MissionTest, DockHoldAndDestroyEndsThePartnerAfterItsCounts) {
  WorldObject* s = combat_test::make_craft(2, {0, 0, 0}, 2000.0f);
  s->body->pilot->flight_model.main_thrust = 0.0f;
  s->body->radius = 2000.0f;
  dock_add_point(s, ATTACH_ENABLED, 1, 0, 0, 0, 0, 0, 2050 / DOCK_ATTACH_SCALE, 90);
  WorldObject* drone = fighter(1, {3000, 1500, 16000}, 120.0f);
  dock_add_point(drone, ATTACH_ENABLED, 1, 0, 0, 0, 0, 0, 58, 50);
  give_goal(drone, BEH_DOCK_HOLD_DESTROY, ai_arg_from_object(s), 300, 200);
  int32_t docked = -1, released = -1, ended = -1;
  run_until(4000, [&](int32_t frame) {
    if (docked < 0 && dock_partner(drone, s) == s) docked = frame;
    if (docked >= 0 && released < 0 && dock_partner(drone, nullptr) == nullptr) released = frame;
    if (!(s->flags & OBJ_IN_USE)) ended = frame;
    return ended < 0;
  });
  ASSERT_GE(docked, 0) << "never docked";
  ASSERT_GE(released, 0) << "never let go";
  ASSERT_GE(ended, 0) << "the partner was not destroyed";
  EXPECT_GE((released - docked) * 7, 300 - 7) << "held for the first count";
  EXPECT_GE((ended - released) * 7, 200 - 7) << "destroyed the second count after the release";
  EXPECT_TRUE(drone->flags & OBJ_IN_USE) << "the partner, not the drone";
}

// The cursor step moves a cursor cell on along the active list; given an object in its
// place (as the three-part cycle gives its second target) it writes nothing: the object
// and its list links stay as they were.
TEST_F(MissionTest, TheCursorStepMovesACursorAndLeavesAnObjectAlone) {
  WorldObject* craft = fighter(1, {0, 0, 0});
  WorldObject* s = fighter(2, {0, 0, 30000});
  obj_set_think(s, nullptr);
  WorldObject* after = fighter(2, {0, 0, 90000});
  obj_set_think(after, nullptr);
  const size_t listed = world_test::active_list().size();
  give_goal(craft, BEH_CURSOR_NEXT, 0, ai_arg_from_object(s), 0);
  run_until(3, [](int32_t) { return true; });
  EXPECT_EQ(s->next, after);
  EXPECT_EQ(world_test::active_list().size(), listed);

  craft->controller->slot[SLOT_HOME] = ai_arg_from_object(s);
  give_goal(craft, BEH_CURSOR_NEXT, 0, reinterpret_cast<AiArg>(&craft->controller->slot[SLOT_HOME]), 0);
  run_until(1, [](int32_t) { return true; });
  EXPECT_EQ(craft->controller->slot[SLOT_HOME], ai_arg_from_object(after));
  EXPECT_EQ(s->next, after);
}

}  // namespace
