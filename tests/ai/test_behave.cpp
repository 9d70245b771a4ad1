// The executor against a scripted registry: push, pop, yield, limit tests, aborts, the
// target rules, a full stack, ids without a routine and the per-tick call bound.
#include <gtest/gtest.h>

#include <algorithm>

#include "ai/presets.h"
#include "ai/tuning.h"
#include "app/app.h"
#include "script/hooks.h"
#include "tests/ai/ai_fixture.h"
#include "world/hooks.h"

using namespace ai_test;
using world_test::calls_of;

namespace {

class BehaveTest : public AiTest {
 protected:
  WorldObject* craft = nullptr;
  AiPilot* pilot = nullptr;

  void SetUp() override {
    AiTest::SetUp();
    craft = make_craft();
    ASSERT_NE(craft, nullptr);
    pilot = craft->body->pilot;
  }
  // The goal slot 1 with behaviour id at the bottom of the stack.
  void start(int32_t id, AiArg a = 0, AiArg b = 0, AiArg c = 0) {
    ai_goal_set_behaviour(pilot, 1, id, a, b, c);
    pilot->goals[1].condition = ai_score_constant;
    ai_goal_select(craft, 1);
    routine_calls().clear();
  }
  int32_t tick() { return ai_run_behaviour(craft, pilot); }
};

using Calls = std::vector<std::string>;

TEST_F(BehaveTest, ChildRunsAtOnceAndItsScaledValueReachesTheParentInTheSameTick) {
  build_scripted();
  Answer push{BEH_PUSH, 0.0f, 2, 11, 7, 8, 9};
  push.result_slot = 3;
  answer(10, 0, push);
  answer(11, 1, {BEH_YIELD, 0.0f, 2});
  answer(11, 2, {BEH_POP, 0.7519f});
  answer(10, 2, {BEH_YIELD, 1.0f, 5});
  start(10);

  EXPECT_EQ(tick(), 11);
  EXPECT_EQ(pilot->top, 1);
  const BehaviourFrame& child = pilot->frames[1];
  EXPECT_EQ(child.arg_a, 7);
  EXPECT_EQ(child.arg_b, 8);
  EXPECT_EQ(child.arg_c, 9);
  EXPECT_EQ(child.step, 2);

  EXPECT_EQ(tick(), 10);
  EXPECT_EQ(routine_calls(), (Calls{"10:0", "11:1", "11:2", "10:2@0.75"}));
  EXPECT_EQ(pilot->top, 0);
  EXPECT_EQ(pilot->frames[0].locals[3], 751);  // 0.7519 x 1000 toward zero
  EXPECT_EQ(pilot->frames[0].step, 5);
  EXPECT_EQ(pilot->frames[1].id, 0);
}

// A limit test armed by a push stays armed across later plain pushes until a child's
// value x scale passes the limit strictly; then the frame jumps to the alternative step.
TEST_F(BehaveTest, LimitTestsStayArmedUntilAChildPassesTheLimit) {
  struct Case {
    int16_t status;
    float first, second;  // the values of the two children that end
    int16_t step_after_first, step_after_second;
  } cases[] = {
      {BEH_PUSH_TEST_ABOVE, 0.5f, 0.501f, 2, 9},  // 500 is not above 500
      {BEH_PUSH_TEST_ABOVE, 0.9f, 0.1f, 9, 3},    // fires at once, then disarmed
      {BEH_PUSH_TEST_BELOW, 0.5f, 0.499f, 2, 9},  // 500 is not below 500
      {BEH_PUSH_TEST_BELOW, 0.0f, 0.0f, 9, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "status " << k.status << " values " << k.first << ", " << k.second);
    build_scripted();
    Answer armed{k.status, 0.0f, 2, 11};
    armed.limit = 500;
    armed.alt_step = 9;
    answer(10, 0, armed);
    answer(10, 2, {BEH_PUSH, 0.0f, 3, 12});  // a plain push from step 2
    answer(10, 9, {BEH_PUSH, 0.0f, 3, 12});  // and from the alternative step
    answer(10, 3, {BEH_YIELD, 0.0f, 3});
    answer(11, 1, {BEH_POP, k.first});
    answer(12, 1, {BEH_YIELD, 0.0f, 2});
    answer(12, 2, {BEH_POP, k.second});
    start(10);
    tick();  // 10 pushes 11, which ends; 10 goes on at its step or the alternative one
    ASSERT_GE(routine_calls().size(), 3u);
    EXPECT_EQ(routine_calls()[2].substr(0, 4), "10:" + std::to_string(k.step_after_first));
    routine_calls().clear();
    tick();  // 12 ends with the second value
    std::string last;
    for (const std::string& c : routine_calls())
      if (c.rfind("10:", 0) == 0) last = c.substr(0, 4);
    EXPECT_EQ(last, "10:" + std::to_string(k.step_after_second));
    EXPECT_EQ(pilot->frames[0].flags & (FRAME_TEST_ABOVE | FRAME_TEST_BELOW), 0u);
  }
}

TEST_F(BehaveTest, BottomFramePopCompletesTheGoalAndTheIdleRoutineRunsInTheSameTick) {
  build_scripted();
  answer(10, 0, {BEH_POP, 0.25f});
  answer(0, 0, {BEH_YIELD, 0.0f, 1});
  start(10);
  EXPECT_EQ(tick(), 0);
  EXPECT_EQ(routine_calls(), (Calls{"10:0", "0:0@0.25"}));
  EXPECT_TRUE(pilot->goals[1].flags & GOAL_COMPLETED);
  EXPECT_EQ(pilot->top, 0);
}

// The registry's own idle behaviour: an empty stack yields every tick.
// An idle craft coasts: the thrust and the turns that the behaviour before it left are
// taken off, and it goes on at the velocity it has.
TEST_F(BehaveTest, TheGameRegistryIdlesAnEmptyStack) {
  ai_build_behaviour_tables();
  ASSERT_NE(g_behaviour_routines[0], nullptr);
  EXPECT_STREQ(g_behaviour_names[0], "idle");
  Body* b = craft->body;
  b->thrust[0] = 10.0f;
  b->thrust[2] = 500.0f;
  craft->yaw = 3.0f;
  craft->demanded_angles[1] = 3.0f;
  b->velocity = Vec3{0, 0, 40};
  for (int i = 0; i < 3; i++) EXPECT_EQ(tick(), 0);
  EXPECT_EQ(pilot->top, 0);
  EXPECT_EQ(b->thrust[0], 0.0f);
  EXPECT_EQ(b->thrust[2], 0.0f);
  EXPECT_EQ(craft->yaw, 0.0f);
  EXPECT_EQ(craft->demanded_angles[1], 0.0f);
  EXPECT_EQ(b->velocity.z, 40.0f);
}

// Every id that the game's own code sets as a goal behaviour, pushes or tests has a
// routine, a name and a registry row; and so has every id the goal presets name.
TEST_F(BehaveTest, EveryIdTheGameNamesHasARoutine) {
  ai_build_behaviour_tables();
  const int32_t named[] = {2,  3,  5,  6,  8,  10, 11, 13, 15, 16, 17, 18, 20, 21, 22, 26, 27, 28, 29, 30, 31, 32, 33,
                           34, 42, 43, 44, 45, 46, 47, 48, 49, 51, 59, 60, 61, 62, 64, 65, 66, 68, 69, 70, 71, 73};
  // What the intercept pushes once close to its part node: no routine of the game takes a
  // part node to deal with. The one that reads a node first, the seek of the nearest
  // collidable part, never ends, so under the intercept it would stack seek, intercept,
  // seek for every node reached until the twelve frames were full; and nothing the game
  // flies starts the seek or the intercept.
  const int32_t waiting[] = {6};
  for (int32_t id : named) {
    if (std::find(std::begin(waiting), std::end(waiting), id) != std::end(waiting)) continue;
    EXPECT_NE(g_behaviour_routines[id], nullptr) << "behaviour " << id;
    EXPECT_NE(g_behaviour_names[id], nullptr) << "behaviour " << id;
  }
  for (const ScriptBehaviourPreset* e = g_behaviour_presets; e->name; e++) {
    const int32_t id = e->behaviour;
    if (std::find(std::begin(waiting), std::end(waiting), id) != std::end(waiting)) continue;
    ASSERT_TRUE(id >= 0 && id < AI_BEHAVIOURS) << e->name;
    EXPECT_NE(g_behaviour_routines[id], nullptr) << "the preset " << e->name;
  }
}

TEST_F(BehaveTest, LastRowOfAnIdWinsAndIdsWithoutARowStayEmpty) {
  auto r = [](BehaviourResult* out, WorldObject*, int16_t, float, AiArg*, AiArg, AiArg, AiArg) { return out; };
  const BehaviourRegistryRow rows[] = {{"first", r, 5, BF_NEEDS_TARGET},
                                       {"second", r, 5, BF_COPY_TARGET},
                                       {"out of range", r, 100, 0},
                                       {"", nullptr, 6, 0},
                                       {"after the end", r, 7, 0}};
  ai_build_behaviour_tables_from(rows);
  EXPECT_STREQ(g_behaviour_names[5], "second");
  EXPECT_EQ(g_behaviour_flags[5], (uint32_t)BF_COPY_TARGET);
  EXPECT_EQ(g_behaviour_routines[7], nullptr);
  EXPECT_EQ(g_behaviour_names[6], nullptr);
}

// Aborted for want of a target: the parent stays on top with its step advanced, the
// child pushed in that tick is dropped, the craft cancels its velocity.
TEST_F(BehaveTest, AbortLeavesTheParentOnTopWithItsStepAdvanced) {
  build_scripted({{11, BF_NEEDS_TARGET}});
  answer(10, 0, {BEH_YIELD, 0.0f, 1});
  answer(10, 1, {BEH_PUSH, 0.0f, 4, 11});
  answer(10, 4, {BEH_YIELD, 0.0f, 4});
  start(10);
  tick();
  craft->body->velocity = Vec3{0, 0, 100};
  EXPECT_EQ(tick(), 0);
  EXPECT_EQ(pilot->top, 0);
  EXPECT_EQ(pilot->frames[0].step, 4);
  EXPECT_EQ(craft->body->thrust[2], -100.0f);  // the thrust that stops it
  routine_calls().clear();
  EXPECT_EQ(tick(), 10);  // resumes at step 4; the dropped child's frame is pushed over later
  EXPECT_EQ(routine_calls(), (Calls{"10:4"}));
}

// The player craft under the autopilot: a tick aborted for want of a target switches the
// autopilot off and zeroes the speed setting.
TEST_F(BehaveTest, AbortOnThePlayerCraftEndsTheAutopilot) {
  build_scripted({{10, BF_NEEDS_TARGET}});
  start(10);
  g_player_craft = craft;
  craft->body->flags |= BODY_AUTOPILOT;
  craft->body->set_speed = 300.0f;
  ai_think(craft);
  EXPECT_FALSE(craft->body->flags & BODY_AUTOPILOT);
  EXPECT_EQ(craft->body->set_speed, 0.0f);
  EXPECT_TRUE(routine_calls().empty());
}

TEST_F(BehaveTest, TwelveFramesAtMostAndThePushFromTheTwelfthIsRefusedOnce) {
  build_scripted();
  for (int16_t s : {0, 1}) answer(10, s, {BEH_PUSH, 0.0f, 1, 10});
  start(10);
  testing::internal::CaptureStderr();
  EXPECT_EQ(tick(), 10);
  EXPECT_EQ(tick(), 10);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(pilot->top, AI_FRAMES - 1);
  for (const BehaviourFrame& f : pilot->frames) EXPECT_EQ(f.id, 10);
  EXPECT_EQ(routine_calls().size(), 13u);  // 12 frames, then the top frame tries again
  EXPECT_NE(err.find("full stack"), std::string::npos);
  EXPECT_EQ(err.find("full stack"), err.rfind("full stack"));
}

// An id without a routine (a gap in the registry, or an id outside 0..99 from a script)
// waits at its step and is reported once.
TEST_F(BehaveTest, AnIdWithoutARoutineWaitsAndIsReportedOnce) {
  for (int32_t id : {12, 150, -3}) {
    SCOPED_TRACE(id);
    build_scripted({}, {12});
    answer(10, 0, {BEH_PUSH, 0.0f, 2, id});
    start(10);
    testing::internal::CaptureStderr();
    EXPECT_EQ(tick(), id);
    EXPECT_EQ(tick(), id);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(pilot->top, 1);
    EXPECT_EQ(pilot->frames[1].step, 1);
    EXPECT_EQ(routine_calls(), (Calls{"10:0"}));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  }
}

// A binding where a child ends at once and the parent pushes it again at once: the tick
// ends after the bound instead of never.
TEST_F(BehaveTest, ARoutineThatNeverYieldsEndsTheTickAtTheCallBound) {
  build_scripted();
  answer(10, 0, {BEH_PUSH, 0.0f, 0, 11});
  answer(11, 1, {BEH_POP, 1.0f});
  start(10);
  testing::internal::CaptureStderr();
  tick();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(routine_calls().size(), (size_t)AI_MAX_CALLS_PER_TICK);
  EXPECT_NE(err.find("in one tick"), std::string::npos);
}

// ---- Target rules --------------------------------------------------------------------------

class TargetRulesTest : public BehaveTest {
 protected:
  WorldObject* a = nullptr;  // objects the args name
  WorldObject* b = nullptr;
  void SetUp() override {
    BehaveTest::SetUp();
    a = make_craft(0x4, {100, 0, 0});
    b = make_craft(0x4, {200, 0, 0});
  }
};

TEST_F(TargetRulesTest, AMissingTargetComesFromTheArgsAndArgBWins) {
  struct Case {
    uint32_t flags;
    const char* target;  // "a", "b" or "-"
    const char* second;
  } cases[] = {
      {BF_NEEDS_TARGET | BF_TARGET_ARG1, "a", "-"},
      {BF_NEEDS_TARGET | BF_TARGET_ARG2, "b", "-"},
      {BF_NEEDS_TARGET | BF_TARGET_ARG1 | BF_TARGET_ARG2, "b", "-"},
      {BF_NEEDS_TARGET | BF_TARGET_ARG1 | BF_COPY_TARGET, "a", "a"},
      {BF_NEEDS_SECOND | BF_TARGET_ARG2, "-", "b"},
  };
  auto name = [&](WorldObject* o) { return o == a ? "a" : o == b ? "b" : o ? "?" : "-"; };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.flags);
    build_scripted({{10, k.flags}});
    craft->body->target = craft->body->second_target = nullptr;
    start(10, ai_arg_from_object(a), ai_arg_from_object(b));
    EXPECT_EQ(tick(), 10);
    EXPECT_STREQ(name(craft->body->target), k.target);
    EXPECT_STREQ(name(craft->body->second_target), k.second);
  }
}

// Args that are not objects (a number from a script) are never taken as a target.
TEST_F(TargetRulesTest, AnArgThatIsNoObjectIsNotTaken) {
  build_scripted({{10, BF_NEEDS_TARGET | BF_TARGET_ARG1}});
  start(10, 12345);
  EXPECT_EQ(tick(), 0);
  EXPECT_EQ(craft->body->target, nullptr);
  start(10, ai_arg_from_object(a) + 4);
  EXPECT_EQ(tick(), 0);
}

// A living target in another star system counts as missing for the needs, not for the
// end-on-death test; a dead one ends the goal.
TEST_F(TargetRulesTest, AnotherStarSystemCountsAsMissingButNotAsDead) {
  build_scripted({{10, BF_NEEDS_TARGET | BF_TARGET_ARG1}, {11, BF_NEEDS_TARGET | BF_END_ON_DEATH}});
  b->system = 9;
  craft->body->target = b;
  start(10, ai_arg_from_object(a));
  EXPECT_EQ(tick(), 10);
  EXPECT_EQ(craft->body->target, a);

  // End on death with no args: the far target is replaced by the chosen one (none: the
  // hook is absent), so the tick aborts for want of a target, not by death.
  craft->body->target = b;
  craft->body->velocity = Vec3{0, 0, 100};
  start(11);
  EXPECT_EQ(tick(), 0);
  EXPECT_EQ(craft->body->thrust[2], -100.0f);
  EXPECT_FALSE(pilot->goals[1].flags & GOAL_COMPLETED);

  // Keep-target mode leaves the far target missing; the end-on-death test then finds the
  // target null and ends the goal.
  craft->body->flags |= BODY_KEEP_TARGET;
  craft->body->target = b;
  start(11);
  EXPECT_EQ(tick(), 0);
  EXPECT_TRUE(pilot->goals[1].flags & GOAL_COMPLETED);
}

TEST_F(TargetRulesTest, ADeadSecondTargetEndsTheGoalUnderEndOnDeath) {
  build_scripted({{10, BF_NEEDS_SECOND | BF_END_ON_DEATH}});
  craft->body->second_target = a;
  start(10);
  EXPECT_EQ(tick(), 10);
  obj_destroy(a);
  // The dead target replaces the dead second target, and the end-on-death test ends the goal.
  craft->body->target = b;
  obj_destroy(b);
  EXPECT_EQ(tick(), 0);
  EXPECT_TRUE(pilot->goals[1].flags & GOAL_COMPLETED);
  EXPECT_TRUE(routine_calls().size() == 1u);
}

// Keep-target mode: a behaviour whose target had to be chosen ends unrun with value 0 and
// both targets cleared.
TEST_F(TargetRulesTest, KeepTargetModeEndsTheFrameInsteadOfTakingANewTarget) {
  build_scripted({{11, BF_NEEDS_TARGET | BF_TARGET_ARG1}});
  answer(10, 0, {BEH_PUSH, 0.0f, 2, 11, ai_arg_from_object(a)});
  answer(10, 2, {BEH_YIELD, 0.0f, 2});
  craft->body->flags |= BODY_KEEP_TARGET;
  start(10);
  EXPECT_EQ(tick(), 10);
  EXPECT_EQ(routine_calls(), (Calls{"10:0", "10:2"}));
  EXPECT_EQ(craft->body->target, nullptr);
  EXPECT_EQ(craft->body->second_target, nullptr);
  EXPECT_EQ(pilot->frames[0].value, 0.0f);
}

// ---- Target choice ---------------------------------------------------------------------------

TEST_F(TargetRulesTest, TheBestHostilePilotedCraftIsChosen) {
  // Threat: nearer is higher.
  g_ai_hooks.threat_score = [](WorldObject* self, WorldObject* c, int32_t) {
    return 1.0e6f / (1.0f + obj_distance(self, c, nullptr));
  };
  a->controller->role_bits = 0x104;  // side 2: hostile to side 1
  b->controller->role_bits = 0x104;
  WorldObject* near_friend = make_craft(0x84, {10, 0, 0});
  WorldObject* unpiloted = world_test::make_object(0, {5, 0, 0});
  unpiloted->controller->role_bits = 0x104;
  (void)near_friend;
  ai_choose_target(craft);
  EXPECT_EQ(craft->body->target, a);
  g_ai_ignored_object = a;
  ai_choose_target(craft);
  EXPECT_EQ(craft->body->target, b);
  // An attacker that has dealt enough damage is a candidate whatever its sides.
  g_ai_ignored_object = nullptr;
  craft->controller->target = near_friend;
  craft->controller->target_aux = 51;
  ai_choose_target(craft);
  EXPECT_EQ(craft->body->target, near_friend);
}

// What the world asks of pilots through its hook table.
TEST_F(BehaveTest, TheWorldReadsAndReleasesPilotsThroughItsHooks) {
  WorldObject* lead = make_craft();
  pilot->name = "Vega";
  pilot->side = 3;
  pilot->leader = lead;
  EXPECT_STREQ(g_world_hooks.pilot_name(craft), "Vega");
  EXPECT_EQ(g_world_hooks.pilot_side(craft), 3);
  EXPECT_EQ(g_world_hooks.pilot_side(world_test::make_object()), 0);
  g_world_hooks.pilot_forget_leader(craft, craft);
  EXPECT_EQ(pilot->leader, lead);
  g_world_hooks.pilot_forget_leader(craft, lead);
  EXPECT_EQ(pilot->leader, nullptr);
  lead->body->pilot->flags |= PILOT_LEADER;
  AiPilot* freed = lead->body->pilot;
  obj_destroy(lead);
  EXPECT_FALSE(freed->flags & PILOT_IN_USE);
}

TEST(AiEnemyMask, BySide) {
  const std::pair<int16_t, uint32_t> cases[] = {{1, 0x1B04}, {2, 0x84}, {3, 0x84}, {4, 0x44},
                                                {5, 0x84},   {6, 0x84}, {0, 0x44}, {9, 0x44}};
  for (auto [side, mask] : cases) {
    AiPilot p{};
    p.side = side;
    Body body{};
    body.pilot = &p;
    WorldObject o{};
    o.body = &body;
    EXPECT_EQ(ai_enemy_mask(&o), mask) << side;
  }
}

// ---- The think pass ---------------------------------------------------------------------------

TEST_F(BehaveTest, ThinkReleasesTheTurnLockAndRunsDownTheAttackTimer) {
  build_scripted();
  start(10);
  craft->body->flags |= BODY_STEERED;
  craft->controller->target = craft;
  craft->controller->target_aux = 9;
  g_frame_ticks = 20;
  ai_think(craft);
  EXPECT_FALSE(craft->body->flags & BODY_STEERED);
  EXPECT_EQ(craft->controller->target_aux, 4);
  ai_think(craft);  // 4 - 5 is at most 1: the attacker is forgotten
  EXPECT_EQ(craft->controller->target_aux, 0);
  EXPECT_EQ(craft->controller->target, nullptr);

  // While stunned the lock stays; a damaged attitude control keeps the stun.
  craft->body->flags |= BODY_STEERED | BODY_STUNNED;
  pilot->damaged_bits = PILOT_DAMAGE_ATTITUDE;
  for (int i = 0; i < 50; i++) ai_think(craft);
  EXPECT_TRUE(craft->body->flags & BODY_STUNNED);
  EXPECT_TRUE(craft->body->flags & BODY_STEERED);
  pilot->damaged_bits = 0;
  for (int i = 0; i < 50 && (craft->body->flags & BODY_STUNNED); i++) ai_think(craft);
  EXPECT_FALSE(craft->body->flags & BODY_STUNNED);
}

TEST_F(BehaveTest, BasicThinkTurnsTheDeflectionsIntoDemandedAngles) {
  build_scripted();
  start(10);
  craft->pitch = 10, craft->yaw = -20, craft->roll = 30;
  ai_think_basic(craft);
  EXPECT_EQ(craft->demanded_angles[0], 10);
  EXPECT_EQ(craft->demanded_angles[1], -20);
  EXPECT_EQ(craft->demanded_angles[2], 30);
  EXPECT_EQ(routine_calls(), (Calls{"10:0"}));
}

}  // namespace
