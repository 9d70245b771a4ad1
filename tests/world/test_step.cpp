// The world step: the order of its passes with recording think, move, handler and
// controller functions; the freeze, cheat and hold rules; slow motion for one step; the
// timers; the lent flight model; and the floating origin at its cell boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "script/hooks.h"
#include "script/sym.h"
#include "tests/world/world_fixture.h"
#include "world/flight.h"
#include "world/step.h"
#include "world/tuning.h"

using namespace world_test;

namespace {

// The switches are plain globals that outlive a test, so the fixture clears them on both sides of
// it. Each test starts with a frame of 7 ticks and 0.07 seconds, the numbers that the timer and
// slow motion checks are worked out from.
class StepTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    g_frame_ticks = 7;
    g_frame_seconds = 0.07f;
    reset_switches();
  }
  void TearDown() override {
    reset_switches();
    // The slow motion test installs a screen function here; left in place, it would answer in
    // later tests too.
    g_scr_hooks = ScrHooks{};
    WorldTest::TearDown();
  }
  // Static and separate from SetUp because the freeze table also calls it between its cases. The
  // countdowns are not touched here; the timer test sets its own.
  static void reset_switches() {
    g_freeze_world = g_cheat_keys = g_world_hold = g_msgbox_open = g_starmap_open = 0;
    g_scene_unbuilt = g_director_shot = g_world_list_changed = g_mission_cycle = 0;
    g_controlled_object = nullptr;
    g_origin_shift = Vec3{0, 0, 0};
  }
};

// The recorders write a verb, one space and the object's tag. The space matters: the tests use it
// to tell these lines from the bare hook names and to split verb from tag.
void rec_think(WorldObject* o) { calls().push_back("think " + tag(o)); }
void rec_move(WorldObject* o) { calls().push_back("move " + tag(o)); }
void rec_message(WorldObject* o) { calls().push_back("message " + tag(o)); }
void rec_update(WorldObject* o) { calls().push_back("update " + tag(o)); }

// An object whose four functions record their calls.
WorldObject* recording_object(uint16_t flags = 0) {
  WorldObject* o = make_object(flags);
  o->think_fn = rec_think;
  o->move_fn = rec_move;
  o->message_fn = rec_message;
  o->controller->update_fn = rec_update;
  return o;
}

// The calls of the object functions only (not the hooks).
std::vector<std::string> object_calls() {
  std::vector<std::string> out;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // docking test's "follow" lines are not among these four verbs, which is why that test filters
  // the calls itself.
  for (const std::string& l : calls())
    if (l.rfind("think", 0) == 0 || l.rfind("move", 0) == 0 || l.rfind("message", 0) == 0 || l.rfind("update", 0) == 0)
      out.push_back(l);
  return out;
}

TEST_F(StepTest, PassesRunInTheirFixedOrder) {
  WorldObject* a = recording_object();
  WorldObject* b = recording_object(OBJ_THINK_LATE);
  std::string ta = tag(a), tb = tag(b);
  world_step();
  // Hooks first, then messages, early think, movement, controllers, late think with the
  // second controller update of every object.
  std::vector<std::string> hooks;
  // A line without a space is a hook recorded by name alone; a hook that also records an object's
  // tag is left out of this list.
  for (const std::string& l : calls())
    if (l.find(' ') == std::string::npos) hooks.push_back(l);
  EXPECT_EQ(hooks,
            (std::vector<std::string>{"goal_pick_current", "body_sphere_flag_all", "lights_update", "director_update",
                                      "census_by_side", "contacts_refresh", "player_input_update"}));
  // The early thinker is updated twice, the late thinker once. The last pass finishes one object
  // before the next: it updates the first, then thinks and updates the second.
  EXPECT_EQ(object_calls(),
            (std::vector<std::string>{"message " + ta, "message " + tb, "think " + ta, "move " + ta, "move " + tb,
                                      "update " + ta, "update " + ta, "think " + tb, "update " + tb}));
  // A call that was never made gives the list's length, so a missing player input fails the
  // comparison below instead of passing it. The message's presence is already proved by the exact
  // list above.
  auto first = [&](const std::string& l) { return std::find(calls().begin(), calls().end(), l) - calls().begin(); };
  EXPECT_LT(first("player_input_update"), first("message " + ta)) << "controls before the messages";
}

TEST_F(StepTest, FreezeCheatHoldAndMessageBoxRules) {
  struct Case {
    const char* name;
    uint8_t freeze, cheat, hold, msgbox;
    bool controlled;  // the object is the controlled one
    std::vector<std::string> expected;
  };
  // A is the early thinker and L the late one. Freezing drops the messages too, and cheats do not
  // bring them back: they give A its think, move and first update, while L still does not move. A
  // hold or a message box keeps the messages and both of A's updates.
  const Case cases[] = {
      {"frozen: only late think and the late updates", 255, 0, 0, 0, true, {"update A", "think L", "update L"}},
      {"frozen with cheats: the controlled object runs",
       255,
       255,
       0,
       0,
       true,
       {"think A", "move A", "update A", "update A", "think L", "update L"}},
      {"hold: no early think or movement",
       0,
       0,
       255,
       0,
       true,
       {"message A", "message L", "update A", "update A", "think L", "update L"}},
      {"message box: the same",
       0,
       0,
       0,
       255,
       false,
       {"message A", "message L", "update A", "update A", "think L", "update L"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world_reset();
    // The cases share one recorder, so the calls of the case before must go before this one is
    // compared.
    calls().clear();
    WorldObject* a = recording_object();
    recording_object(OBJ_THINK_LATE);
    g_freeze_world = c.freeze;
    g_cheat_keys = c.cheat;
    g_world_hold = c.hold;
    g_msgbox_open = c.msgbox;
    g_controlled_object = c.controlled ? a : nullptr;
    world_step();
    std::vector<std::string> got;
    // Every case makes new objects, so their tags are replaced by A and L to match the fixed
    // table.
    for (std::string s : object_calls()) {
      size_t at = s.find(' ');
      std::string who = s.substr(at + 1) == tag(a) ? "A" : "L";
      got.push_back(s.substr(0, at) + " " + who);
    }
    EXPECT_EQ(got, c.expected);
    reset_switches();
  }
}

TEST_F(StepTest, SlowMotionLowersTheDeltaForOneStepOnly) {
  // These are static because a lambda used as a plain function pointer cannot capture locals.
  static int32_t seen_ticks;
  static float seen_seconds;
  WorldObject* o = make_object();
  o->think_fn = [](WorldObject*) {
    seen_ticks = g_frame_ticks;
    seen_seconds = g_frame_seconds;
  };
  // The hook reads this variable at each call, so assigning it later changes the screen without
  // installing the hook again.
  static int16_t screen = WORLD_SLOW_MOTION_SCREEN;
  g_scr_hooks.flight_screen_state = [] { return screen; };
  world_step();
  // The tick count is a whole number, so 7 / 5 drops to 1, while the seconds keep their fraction:
  // 0.07 / 5 = 0.014. The two therefore no longer describe exactly the same length of time.
  EXPECT_EQ(seen_ticks, 1) << "7 / 5";
  EXPECT_FLOAT_EQ(seen_seconds, 0.07f / 5.0f);
  EXPECT_EQ(g_frame_ticks, 7);
  EXPECT_FLOAT_EQ(g_frame_seconds, 0.07f);
  // A director shot or another screen: real time.
  g_director_shot = 255;
  world_step();
  EXPECT_EQ(seen_ticks, 7);
  // The shot is ended before the screen changes, so that each condition alone is shown to restore
  // real time.
  g_director_shot = 0;
  screen = 2;
  world_step();
  EXPECT_EQ(seen_ticks, 7);
}

TEST_F(StepTest, TimersAndTheMissionLimit) {
  make_object();
  g_mission_cycle = 255;
  // With 7 ticks a step this goes 10, 3, -4, so the time runs out in the second step and not the
  // first.
  g_mission_countdown = 10;
  g_script_countdown = 250;
  // Less than one frame is left, so the timer expires in the first step; it is expected to rest at
  // 0, not at 5 - 7 = -2.
  g_objective_idle_timer = 5;
  g_named_routine_subject = make_object();  // the craft of an earlier friendly kill
  world_step();
  EXPECT_EQ(g_mission_countdown, 3);
  EXPECT_TRUE(calls_of("mission_time_up").empty());
  EXPECT_EQ(g_script_countdown, 243);
  // A second is 100 ticks here, and the remainder is dropped: 243 ticks show as 2.
  EXPECT_EQ(g_script_countdown_seconds, 2);
  EXPECT_EQ(g_objective_idle_timer, 0);
  EXPECT_EQ(g_named_routine_due, 0) << "the routine ran in the same step and the request was cleared";
  EXPECT_TRUE(g_named_routine_number == 5 || g_named_routine_number == 6);
  EXPECT_EQ(g_named_routine_subject, nullptr) << "the idle routine is about no object";
  world_step();
  EXPECT_EQ(calls_of("mission_time_up").size(), 1u) << "below zero the time is up";
  // A frozen world keeps the script's countdown; the star map stops the step after its sounds.
  g_freeze_world = 255;
  world_step();
  // The second step took the count from 243 to 236; the frozen step takes nothing more off, nor
  // does the star map step below.
  EXPECT_EQ(g_script_countdown, 236);
  g_freeze_world = 0;
  // Earlier steps have already recorded the goal hook, so its absence below means something only
  // after this.
  calls().clear();
  g_starmap_open = 255;
  world_step();
  EXPECT_TRUE(calls_of("goal_pick_current").empty());
  EXPECT_EQ(g_script_countdown, 236);
}

TEST_F(StepTest, ReplacedEvenWhileFrozenAndTheListChangeEndsTheMovementPass) {
  WorldObject* a = recording_object();
  WorldObject* b = recording_object();
  a->body->flags |= BODY_REPLACE;
  g_freeze_world = 255;
  world_step();
  EXPECT_EQ(calls_of("place_random_free_spot"), (std::vector<std::string>{"place_random_free_spot " + tag(a)}));
  EXPECT_FALSE(a->body->flags & BODY_REPLACE);
  g_freeze_world = 0;

  // The first mover changes the list: the second does not move this step, and the
  // flag is cleared for the next.
  a->move_fn = [](WorldObject* o) {
    calls().push_back("move " + tag(o));
    g_world_list_changed = 255;
  };
  calls().clear();
  // The pass is run alone, so that no other pass can touch the flag or the count before they are
  // checked.
  world_run_movement();
  EXPECT_EQ(object_calls(), (std::vector<std::string>{"move " + tag(a)}));
  // Two objects exist, but the pass stopped after the first, and the count shows how far it came.
  EXPECT_EQ(g_world_object_count, 1);
  EXPECT_EQ(g_world_list_changed, 0);
  (void)b;
}

TEST_F(StepTest, DockingFollowersMoveAfterEverythingElse) {
  static ObjFn follow = [](WorldObject* o) { calls().push_back("follow " + tag(o)); };
  // The follower is known by its move function being this very hook: nothing else sets it apart
  // from the other object. Both must therefore hold the same pointer.
  g_world_hooks.dock_follow_update = follow;
  // The follower is made first on purpose. In plain list order it would move first, so its place
  // at the end comes from the rule and not from the list.
  WorldObject* f = recording_object();
  f->move_fn = follow;
  WorldObject* a = recording_object();
  calls().clear();
  world_run_movement();
  std::vector<std::string> moves;
  for (const std::string& l : calls())
    if (l.rfind("move", 0) == 0 || l.rfind("follow", 0) == 0) moves.push_back(l);
  EXPECT_EQ(moves, (std::vector<std::string>{"move " + tag(a), "follow " + tag(f)}));
}

TEST_F(StepTest, ACraftCoupledToAHeavierPartnerFliesWithItsModelForItsTurn) {
  static FlightModel own, partner_model;
  static WorldObject* partner;
  static const FlightModel* seen;
  WorldObject* craft = make_object();
  partner = make_object();
  craft->body->pilot = fake_pilot(1);
  craft->body->flight_model = &own;
  craft->body->mass = 10;
  partner->body->flight_model = &partner_model;
  partner->body->mass = 100;
  g_world_hooks.dock_coupled_partner = [](WorldObject*) { return partner; };
  craft->think_fn = [](WorldObject* o) { seen = o->body->flight_model; };
  // Checked inside the move, because the loan must last from the think through the movement and is
  // over by the time the step returns.
  craft->move_fn = [](WorldObject* o) { EXPECT_EQ(o->body->flight_model, &partner_model); };
  world_step();
  EXPECT_EQ(seen, &partner_model);
  EXPECT_EQ(craft->body->flight_model, &own) << "given back after the turn";
  // A lighter partner lends nothing.
  partner->body->mass = 5;
  // The old move function insists on the partner's model and would fail now that the partner, at 5
  // against 10, is the lighter one.
  craft->move_fn = nullptr;
  world_step();
  EXPECT_EQ(seen, &own);
}

TEST_F(StepTest, RebaseAtTheCellKeepsRelativePositionsExact) {
  struct Case {
    double x;
    bool drive;
    // The amount added to x, in whole cells with the fraction cut towards zero: -3.7e8 gets +3e8
    // and stays at -0.7e8. Exactly 1e8 already shifts, to 0. A craft under drive has a larger
    // cell, so 1.5e8 stays put and 2.5e9 moves by -2e9.
    double shift;
  };
  const Case cases[] = {
      {1.5e8, false, -1e8}, {-1.5e8, false, 1e8}, {0.99e8, false, 0},   {1e8, false, -1e8},
      {1.5e8, true, 0},     {2.5e9, true, -2e9},  {-3.7e8, false, 3e8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    world_reset();
    calls().clear();
    g_origin_shift = Vec3{0, 0, 0};
    // The fractions are sums of powers of two, which a double holds exactly at these sizes, so the
    // differences below can be compared without a tolerance. As z is minus x, it must shift the
    // opposite way.
    WorldObject* p = make_object(0, {c.x, 250.125, -c.x});
    WorldObject* o = make_object(0, {c.x + 1234.5, -7.75, -c.x - 0.5});
    WorldObject* parked = make_object(0, {c.x, 0, 0});
    obj_park(parked, 0, 0, 0);
    if (c.drive) p->body->flags |= BODY_DRIVE;
    g_player_craft = p;
    Vec3d before{o->body->position.x - p->body->position.x, o->body->position.y - p->body->position.y,
                 o->body->position.z - p->body->position.z};
    world_rebase();
    EXPECT_DOUBLE_EQ(p->body->position.x, c.x + c.shift);
    EXPECT_DOUBLE_EQ(p->body->position.z, -c.x - c.shift);
    EXPECT_EQ(o->body->position.x - p->body->position.x, before.x);
    EXPECT_EQ(o->body->position.y - p->body->position.y, before.y);
    EXPECT_EQ(o->body->position.z - p->body->position.z, before.z);
    // The matrix holds floats, which near 1.5e8 lie 16 apart, so this copy is compared within
    // rounding and not exactly.
    EXPECT_FLOAT_EQ(o->body->matrix.m[12], (float)(c.x + 1234.5) + (float)c.shift);
    EXPECT_EQ(parked->body->position.x, c.x) << "parked objects keep their system's positions";
    // The recorded origin shift has the opposite sign to what is added to the objects: the origin
    // moves one way and the positions the other.
    EXPECT_FLOAT_EQ(g_origin_shift.x, (float)-c.shift);
    EXPECT_LT(std::fabs(p->body->position.x), c.drive ? WORLD_DRIVE_CELL : WORLD_CELL);
    EXPECT_EQ(calls_of("hud_symbols_shift").size(), c.shift != 0 ? 1u : 0u);
    // The next case resets the world, and the global must not go on pointing at this case's craft.
    g_player_craft = nullptr;
  }
}

// A shift worked out from NaN would itself be NaN and, added to every active object, would ruin
// all their positions. The second object staying at exactly 5 shows that nothing was added.
TEST_F(StepTest, RebaseIgnoresAPositionThatIsNotANumber) {
  WorldObject* p = make_object(0, {NAN, 0, 0});
  WorldObject* o = make_object(0, {5, 0, 0});
  g_player_craft = p;
  world_rebase();
  EXPECT_EQ(o->body->position.x, 5.0);
  EXPECT_TRUE(calls_of("hud_symbols_shift").empty());
  g_player_craft = nullptr;
}

}  // namespace
