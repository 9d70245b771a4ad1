// Goals: slots handed out and found, the scoring timeline, expiry, switching, selection
// with its saved targets, and the condition functions over a small world.
#include <gtest/gtest.h>

#include <vector>

#include "ai/dock.h"
#include "ai/pilot.h"
#include "ai/tuning.h"
#include "app/app.h"
#include "gfx/random.h"
#include "script/sym.h"
#include "world/msg.h"
#include "world/obj.h"
#include "tests/ai/ai_fixture.h"

using namespace ai_test;
using world_test::calls_of;

namespace {

// Conditions that give what a test put in their slot's cond A, and log which slot was scored.
std::vector<int>& scored() {
  static std::vector<int> v;
  return v;
}
int32_t logged_score(WorldObject* obj, AiArg a, AiArg, GoalSlot* slot) {
  scored().push_back((int)(slot - obj->body->pilot->goals));
  return (int32_t)a;
}

class GoalsTest : public AiTest {
 protected:
  WorldObject* craft = nullptr;
  AiPilot* pilot = nullptr;
  void SetUp() override {
    AiTest::SetUp();
    build_scripted();
    craft = make_craft();
    ASSERT_NE(craft, nullptr);
    pilot = craft->body->pilot;
    scored().clear();
  }
  // A slot scored by logged_score with the given condition result and weight, and the
  // behaviour 20 + slot.
  void goal(int16_t s, int32_t result, int32_t weight = 1) {
    ai_goal_set_condition(pilot, s, 0, 0, 0, weight, logged_score, result, 0);
    ai_goal_set_behaviour(pilot, s, 20 + s, s, 0, 0);
  }
};

TEST_F(GoalsTest, SlotsAreHandedOutFromOneAndFoundByExactName) {
  EXPECT_EQ(ai_goal_find(pilot, "attack"), -1);
  int16_t s = ai_goal_add(pilot, "attack");
  EXPECT_EQ(s, 1);
  goal(s, 10);
  EXPECT_EQ(ai_goal_find(pilot, "attack"), 1);
  EXPECT_EQ(ai_goal_find(pilot, "Attack"), -1);
  EXPECT_EQ(ai_goal_find_or_add(pilot, "attack"), 1);
  EXPECT_EQ(ai_goal_add(pilot, "spare"), 2);
  EXPECT_EQ(ai_goal_add(pilot, "spare"), 2);  // free until it has a condition
  for (int16_t i = 2; i < AI_GOALS; i++) {
    EXPECT_EQ(ai_goal_add(pilot, "more"), i);
    goal(i, 1);
  }
  EXPECT_EQ(ai_goal_add(pilot, "full"), 0);  // slot 0 is never handed out
  pilot->goals[0].name = "zero";
  EXPECT_EQ(ai_goal_find(pilot, "zero"), 0);
  // Set-ups with an index out of range change nothing.
  ai_goal_set_behaviour(pilot, 8, 5, 0, 0, 0);
  ai_goal_set_condition(pilot, -1, 0, 0, 0, 1, logged_score, 0, 0);
  ai_goal_select(craft, 8);
  EXPECT_EQ(pilot->current_goal, 1);
}

// One slot every 50 ticks (strictly more gathered), the remainder carried over: at 20 ticks a
// frame, scorings fall on two frames out of five and all eight slots are scored in 400 ticks.
TEST_F(GoalsTest, OneSlotIsScoredEachFiftyTicksInTurn) {
  for (int16_t s = 0; s < AI_GOALS; s++) goal(s, 0);
  pilot->eval_ticks = 1;
  g_frame_ticks = 20;
  std::string pattern;
  for (int frame = 0; frame < 20; frame++) {
    size_t before = scored().size();
    ai_goal_timers(craft, pilot);
    pattern += scored().size() > before ? 'x' : '.';
  }
  EXPECT_EQ(pattern, "..x.x..x.x..x.x..x.x");
  EXPECT_EQ(scored(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0}));
  EXPECT_EQ(pilot->eval_ticks, 1);
  // Exactly 50 gathered scores nothing; one tick more scores the next slot.
  pilot->eval_ticks = 0;
  g_frame_ticks = 50;
  const size_t before = scored().size();
  ai_goal_timers(craft, pilot);
  EXPECT_EQ(scored().size(), before);
  EXPECT_EQ(pilot->eval_ticks, 50);
  g_frame_ticks = 1;
  ai_goal_timers(craft, pilot);
  EXPECT_EQ(scored().size(), before + 1);
  EXPECT_EQ(pilot->eval_ticks, 1);
}

TEST_F(GoalsTest, InitKeepsTheSetUpValuesAndRandomisesThePhase) {
  goal(3, 40, 2);
  pilot->goals[3].flags = GOAL_DISABLED;
  pilot->goals[3].cool_down = 100;
  pilot->goals[3].name = "kept";
  sw_srand(1);
  ai_goals_init(pilot);
  sw_srand(1);
  EXPECT_EQ(pilot->eval_ticks, sw_rand() % 100);
  const GoalSlot& g = pilot->goals[3];
  EXPECT_STREQ(g.name, "kept");
  EXPECT_EQ(g.weight, 2);
  EXPECT_EQ(g.cond_a, 40);
  EXPECT_EQ(g.behaviour_args[0], 3);
  EXPECT_EQ(g.condition, nullptr);
  EXPECT_EQ(g.behaviour, 0);
  EXPECT_EQ(g.flags, 0u);
  EXPECT_EQ(g.cool_down, 0);
  EXPECT_EQ(pilot->current_goal, 1);
  EXPECT_EQ(pilot->eval_cursor, 1);
}

// A challenger must beat the current score by the switching margin.
TEST_F(GoalsTest, AChallengerNeedsTheMarginToTakeOver) {
  goal(1, 100);
  goal(2, 0);
  ai_goal_select(craft, 1);
  ai_goal_evaluate(craft, pilot, 1);
  ASSERT_EQ(pilot->goals[1].score, 100);
  const std::pair<int32_t, int16_t> cases[] = {{120, 1}, {125, 1}, {126, 2}};
  for (auto [challenger, current] : cases) {
    ai_goal_select(craft, 1);
    pilot->goals[2].cond_a = challenger;
    ai_goal_evaluate(craft, pilot, 2);
    EXPECT_EQ(pilot->current_goal, current) << challenger;
  }
  // The selected slot's behaviour is at the bottom of an emptied stack.
  EXPECT_EQ(pilot->frames[0].id, 22);
  EXPECT_EQ(pilot->frames[0].arg_a, 2);
  EXPECT_EQ(pilot->frames[0].step, 0);
  EXPECT_EQ(pilot->top, 0);
}

// A script's weight times a full condition result stays a large score, never a negative one.
TEST_F(GoalsTest, AHugeWeightDoesNotWrapTheScore) {
  goal(1, 0);
  goal(2, 100, INT32_MAX);
  ai_goal_select(craft, 1);
  ai_goal_evaluate(craft, pilot, 2);
  EXPECT_EQ(pilot->goals[2].score, INT32_MAX);
  EXPECT_EQ(pilot->current_goal, 2);
}

// Scoring the current slot: every other slot whose stored score beats it takes over in
// turn, so the higher index stays current whatever the two scores; a slot with no
// condition is never taken.
TEST_F(GoalsTest, EveryQualifyingSlotIsSelectedInTurnWhenTheCurrentOneIsScored) {
  goal(1, 10);
  goal(3, 0);
  goal(5, 0);
  ai_goal_select(craft, 1);
  pilot->goals[3].score = 90;
  pilot->goals[5].score = 20;
  pilot->goals[6].score = 500;  // free: no condition
  world_test::calls().clear();
  ai_goal_evaluate(craft, pilot, 1);
  EXPECT_EQ(pilot->current_goal, 5);
  EXPECT_EQ(calls_of("director_trigger").size(), 2u);
  EXPECT_EQ(pilot->goals[6].score, 500);
  // A free slot scored on its own is left as it was.
  ai_goal_evaluate(craft, pilot, 6);
  EXPECT_EQ(pilot->current_goal, 5);
  EXPECT_EQ(pilot->goals[6].score, 500);
}

// An expired current slot is disabled and completed, scored next, scores 0 and yields to
// the best other slot.
TEST_F(GoalsTest, AnExpiredGoalIsScoredNextAndGivesWay) {
  goal(1, 50);
  goal(4, 30);
  pilot->goals[4].score = 30;
  ai_goal_set_condition(pilot, 1, 0, 0, 45, 1, logged_score, 50, 0);
  ai_goal_select(craft, 1);
  pilot->eval_ticks = 0;
  pilot->eval_cursor = 6;
  g_frame_ticks = 20;
  ai_goal_timers(craft, pilot);
  ai_goal_timers(craft, pilot);
  EXPECT_EQ(pilot->goals[1].time_limit, 5);
  ai_goal_timers(craft, pilot);  // 60 ticks: expired, and slot 1 is the one scored now
  EXPECT_EQ(pilot->goals[1].flags, (uint32_t)(GOAL_DISABLED | GOAL_COMPLETED));
  EXPECT_EQ(pilot->goals[1].time_limit, 0);
  EXPECT_EQ(scored(), std::vector<int>{});  // unusable: its condition is not called
  EXPECT_EQ(pilot->goals[1].score, 0);
  EXPECT_EQ(pilot->current_goal, 4);
  EXPECT_EQ(pilot->eval_cursor, 2);
}

TEST_F(GoalsTest, CoolDownsAndPrerequisitesKeepASlotFromScoring) {
  goal(1, 0);
  goal(2, 50);
  goal(3, 50);
  ai_goal_select(craft, 1);
  ai_goal_set_condition(pilot, 2, 0, 30, 0, 1, logged_score, 50, 0);
  ai_goal_set_condition(pilot, 3, 2, 0, 0, 1, logged_score, 50, 0);
  ai_goal_evaluate(craft, pilot, 2);
  ai_goal_evaluate(craft, pilot, 3);
  EXPECT_EQ(pilot->current_goal, 1);
  EXPECT_TRUE(scored().empty());
  pilot->eval_ticks = 0;
  g_frame_ticks = 20;
  ai_goal_timers(craft, pilot);
  ai_goal_timers(craft, pilot);
  EXPECT_EQ(pilot->goals[2].cool_down, -10);
  pilot->goals[2].flags = GOAL_COMPLETED;  // the prerequisite is met; slot 2 itself is not usable
  ai_goal_evaluate(craft, pilot, 3);
  EXPECT_EQ(pilot->current_goal, 3);
  pilot->goals[3].prerequisite = 9;  // out of range: never met
  ai_goal_evaluate(craft, pilot, 3);
  EXPECT_EQ(pilot->goals[3].score, 0);
}

// Leaving a slot saves the Body's targets into it; coming back brings them back; leaving a
// docking goal gives up its reservations.
TEST_F(GoalsTest, SelectionSavesAndRestoresTheTargets) {
  WorldObject* t1 = make_craft(0x4, {10, 0, 0});
  WorldObject* t2 = make_craft(0x4, {20, 0, 0});
  goal(1, 0);
  goal(2, 0);
  ai_goal_set_behaviour(pilot, 1, 14, 0, 0, 0);
  ai_goal_select(craft, 1);
  craft->body->target = t1;
  craft->body->second_target = t2;
  AttachPoint* own = dock_add_point(craft, ATTACH_ENABLED | ATTACH_RESERVED, 1, 0, 0, 0, 0, 0, 1, 50);
  AttachPoint* far = dock_add_point(t2, ATTACH_ENABLED | ATTACH_RESERVED, 1, 0, 0, 0, 0, 0, 1, 50);
  AttachPoint* other = dock_add_point(t1, ATTACH_ENABLED | ATTACH_RESERVED, 1, 0, 0, 0, 0, 0, 1, 50);
  world_test::calls().clear();
  ai_goal_select(craft, 2);
  EXPECT_EQ(pilot->goals[1].saved_target, t1);
  EXPECT_EQ(pilot->goals[1].saved_second_target, t2);
  EXPECT_EQ(own->flags, (uint32_t)ATTACH_ENABLED);
  EXPECT_EQ(far->flags, (uint32_t)ATTACH_ENABLED) << "the partner's reservation goes too";
  EXPECT_TRUE(other->flags & ATTACH_RESERVED) << "only the second target is the partner";
  EXPECT_EQ(calls_of("director_trigger"),
            std::vector<std::string>{"director_trigger " + world_test::tag(craft) + " kind 6"});
  craft->body->target = nullptr;
  craft->body->second_target = t1;
  ai_goal_select(craft, 1);
  EXPECT_EQ(craft->body->target, t1);
  EXPECT_EQ(craft->body->second_target, t2);
  // A saved target that is destroyed is not brought back (its record may be another's).
  ai_goal_select(craft, 2);
  obj_destroy(t2);
  craft->body->second_target = nullptr;
  ai_goal_select(craft, 1);
  EXPECT_EQ(pilot->goals[1].saved_second_target, nullptr);
  EXPECT_EQ(craft->body->second_target, nullptr);
  // A fresh goal's frame has no limit test left over from an earlier one.
  pilot->frames[0].flags = FRAME_TEST_ABOVE;
  pilot->frames[0].result_slot = 2;
  ai_goal_select(craft, 2);
  EXPECT_EQ(pilot->frames[0].flags, 0u);
  EXPECT_EQ(pilot->frames[0].result_slot, AI_NO_RESULT_SLOT);
}

// ---- Conditions ---------------------------------------------------------------------------------

class ConditionsTest : public GoalsTest {
 protected:
  WorldObject* other = nullptr;  // 500 away on x
  WorldObject* dead = nullptr;   // 250 away, no longer in use
  GoalSlot slot{};
  void SetUp() override {
    GoalsTest::SetUp();
    other = make_craft(0x104, {500, 0, 0}, 2);
    dead = make_craft(0x104, {250, 0, 0}, 2);
    obj_destroy(dead);
  }
  AiArg arg(const WorldObject* o) { return ai_arg_from_object(o); }
};

TEST_F(ConditionsTest, DistanceConditions) {
  struct Case {
    const char* what;
    GoalCondition cond;
    WorldObject* target;
    AiArg a, b;
    int32_t expect;
  } cases[] = {
      {"near object at half range", ai_score_near_object, nullptr, arg(other), 1000, 50},
      {"near object beyond range", ai_score_near_object, nullptr, arg(other), 400, 0},
      {"near object negative range", ai_score_near_object, nullptr, arg(other), -1000, 50},
      {"near object range 0", ai_score_near_object, nullptr, arg(other), 0, 0},
      {"near a dead object", ai_score_near_object, nullptr, arg(dead), 1000, 0},
      {"near a dead target still scores", ai_score_near_target, dead, 0, 1000, 75},
      {"near no target", ai_score_near_target, nullptr, 0, 1000, 0},
      {"far from target", ai_score_far_from_target, other, 0, 2000, 25},
      {"far from target beyond", ai_score_far_from_target, other, 0, 100, 100},
      {"far from object", ai_score_far_from_object, nullptr, arg(other), 1000, 50},
      {"far from a dead object", ai_score_far_from_object, nullptr, arg(dead), 1000, 0},
  };
  for (const Case& k : cases) {
    craft->body->target = k.target;
    EXPECT_EQ(k.cond(craft, k.a, k.b, &slot), k.expect) << k.what;
  }
}

TEST_F(ConditionsTest, HealthConditions) {
  struct Case {
    const char* what;
    GoalCondition cond;
    int32_t own_health, other_health;
    AiArg a;
    bool subject_other;
    int32_t expect;
  } cases[] = {
      {"threshold: healthy", ai_score_health_threshold, 80, 100, 79, false, 0},
      {"threshold: below", ai_score_health_threshold, 78, 100, 79, false, 100},
      {"threshold: of the subject", ai_score_health_threshold, 100, 50, 79, true, 100},
      {"margin", ai_score_health_margin, 75, 100, 50, false, 50},
      {"margin below a", ai_score_health_margin, 40, 100, 50, false, 0},
      {"margin from 100", ai_score_health_margin, 100, 100, 100, false, 0},
      {"margin from above 100", ai_score_health_margin, 100, 100, 150, false, 0},
      {"damage margin", ai_score_damage_margin, 75, 100, 50, false, 50},
      {"damage margin below a", ai_score_damage_margin, 40, 100, 50, false, 100},
      {"damage margin from 100", ai_score_damage_margin, 100, 100, 100, false, 0},
  };
  for (const Case& k : cases) {
    craft->body->health = k.own_health;
    other->body->health = k.other_health;
    EXPECT_EQ(k.cond(craft, k.a, k.subject_other ? arg(other) : 0, &slot), k.expect) << k.what;
  }
  // A dead subject: the threshold and damage conditions call for help, the margin gives 0.
  EXPECT_EQ(ai_score_health_threshold(craft, 79, arg(dead), &slot), 100);
  EXPECT_EQ(ai_score_damage_margin(craft, 50, arg(dead), &slot), 100);
  EXPECT_EQ(ai_score_health_margin(craft, 50, arg(dead), &slot), 0);
  // The tactic bits lower the threshold to eight tenths; a recent attacker calls for help.
  craft->body->health = 70;
  craft->body->flags |= BODY_TACTIC_A;
  EXPECT_EQ(ai_score_health_threshold(craft, 79, 0, &slot), 0);
  craft->controller->target = other;
  craft->controller->target_aux = 11;
  EXPECT_EQ(ai_score_health_threshold(craft, 79, 0, &slot), 100);
  // A leader with a script name stands in for the subject.
  craft->controller->target = nullptr;
  ScriptSymbol sym{};
  sym.value = 1;
  other->back_link = &sym;
  other->body->health = 10;
  pilot->leader = other;
  EXPECT_EQ(ai_score_health_threshold(craft, 79, 0, &slot), 100);
  other->back_link = nullptr;
}

TEST_F(ConditionsTest, CountsAndObjects) {
  EXPECT_EQ(ai_score_constant(craft, 42, 0, &slot), 42);
  craft->body->target = dead;
  EXPECT_EQ(ai_cond_target_dead(craft, 0, 0, &slot), 100);
  craft->body->target = other;
  EXPECT_EQ(ai_cond_target_dead(craft, 0, 0, &slot), 0);
  EXPECT_EQ(ai_cond_target_is(craft, arg(other), 0, &slot), 100);
  EXPECT_EQ(ai_cond_target_is(craft, arg(dead), 0, &slot), 0);

  EXPECT_EQ(ai_cond_object_usable(craft, 0, 0, &slot), 100);
  EXPECT_EQ(ai_cond_object_usable(craft, arg(other), 0, &slot), 100);
  EXPECT_EQ(ai_cond_object_usable(craft, arg(dead), 0, &slot), 0);
  EXPECT_EQ(ai_cond_object_usable(craft, 77, 0, &slot), 0);  // no object at all
  other->controller->role_bits |= ROLE_CRIPPLED;
  EXPECT_EQ(ai_cond_object_usable(craft, arg(other), 0, &slot), 0);
  other->controller->role_bits &= ~ROLE_CRIPPLED;

  // Turret slots without a living target: 35 each, at most 100.
  pilot->turret_count = 3;
  pilot->turrets[1].target = other;
  EXPECT_EQ(ai_cond_empty_entries(craft, 0, 0, &slot), 70);
  pilot->turrets[1].target = dead;
  EXPECT_EQ(ai_cond_empty_entries(craft, 0, 0, &slot), 100);
  pilot->turret_count = 100;  // bad data: four at most
  EXPECT_EQ(ai_cond_empty_entries(craft, 0, 0, &slot), 100);

  // The weak candidate: the ward is kept in slot 7 even when the test fails.
  other->body->health = 30;
  EXPECT_EQ(ai_cond_candidate_weak(craft, arg(other), 50, &slot), 0);  // nobody attacks it
  EXPECT_EQ(ctrl_slot_object(craft->controller, SLOT_WARD), other);
  other->controller->target = craft;
  EXPECT_EQ(ai_cond_candidate_weak(craft, arg(other), 50, &slot), 100);
  EXPECT_EQ(ai_cond_candidate_weak(craft, arg(other), 30, &slot), 0);
}

TEST_F(ConditionsTest, CrowdingAndEnemiesNear) {
  // Craft with side bit 0x100 (0x4 craft, not projectiles): other (and the crowding
  // count includes a second one); health 100 gives no damage term.
  make_craft(0x104, {3000, 0, 0}, 2);
  struct Case {
    int32_t health;
    AiArg threshold;
    int32_t expect;
  } cases[] = {
      {100, 3, 100},  // 2 < 3
      {100, 2, 50},   // (2 - 2 + 1) x 100 / 2
      {100, 1, 0},    // 200 > 100
      {90, 3, 70},    // damage term 30
      {100, 0, 0},    // nothing to divide by
      {100, -5, 0},
  };
  for (const Case& k : cases) {
    craft->body->health = k.health;
    EXPECT_EQ(ai_cond_crowding(craft, 0x100, k.threshold, &slot), k.expect) << k.threshold;
  }
  // No enemy within 10 x 100 of side 1: other is at 500; exactly one becomes the target.
  craft->body->target = nullptr;
  EXPECT_EQ(ai_cond_no_enemy_near(craft, 10, 0, &slot), 0);
  EXPECT_EQ(craft->body->target, other);
  EXPECT_EQ(ai_cond_no_enemy_near(craft, 4, 0, &slot), 100);
  EXPECT_EQ(ai_cond_no_enemy_near(craft, 100, 0, &slot), 0);  // two: no target change
}

TEST_F(ConditionsTest, TheNearestEnemyBecomesTheBehavioursFirstArg) {
  EXPECT_EQ(ai_score_nearest_enemy(craft, 0x104, 0x80, &slot), 0);  // no search
  static WorldObject* s_found;
  s_found = other;
  g_ai_hooks.find_nearest_by_faction = [](const SensorNoise*, uint32_t, uint32_t, WorldObject*, float) {
    return s_found;
  };
  int32_t expect = (int32_t)((AI_GOAL_NEAR_FACTOR - 500.0f / AI_GOAL_ENEMY_RANGE) * AI_GOAL_DISTANCE_SCALE);
  EXPECT_EQ(ai_score_nearest_enemy(craft, 0x104, 0x80, &slot), expect);
  EXPECT_EQ(slot.behaviour_args[0], arg(other));
  other->body->matrix.m[12] = AI_GOAL_ENEMY_RANGE * 2;
  slot.behaviour_args[0] = 0;
  EXPECT_EQ(ai_score_nearest_enemy(craft, 0x104, 0x80, &slot), 0);
  EXPECT_EQ(slot.behaviour_args[0], 0);
}

}  // namespace

namespace {

// A respawning AI craft of the player's system, destroyed over and over: it takes the next
// spawn point each time with its old messages gone, and once the points are used up the
// destroy message it is sent ends it.
std::vector<Vec3> s_points;
std::vector<int16_t> s_point_state;

TEST_F(AiTest, ARespawningCraftTakesItsNextPointAndEndsWhenNoneIsLeft) {
  s_points = {{0, 0, 100}, {0, 0, 200}};
  s_point_state = {1, 1};
  g_world_hooks.emitter_point = [](ParticleEmitter*, int32_t i, Vec3** position, int16_t** state) {
    if (i < 0 || i >= int32_t(s_points.size())) return false;
    *position = &s_points[size_t(i)];
    *state = &s_point_state[size_t(i)];
    return true;
  };
  g_world_hooks.ai_object_respawn = ai_object_respawn;
  WorldObject* c = make_craft();
  if (!c->mailbox) obj_enable_messages(c, nullptr);
  c->flags |= OBJ_RESPAWN;
  c->controller->flags |= CTRL_RESPAWN;
  c->controller->slot[SLOT_SPAWN_POINTS] = reinterpret_cast<intptr_t>(&s_points);
  c->body->velocity = {300, 0, 0};
  c->body->target = c;
  msg_post(c->mailbox, c->mailbox, 50, MSG_HIT, 0, nullptr);

  EXPECT_EQ(obj_destroy(c), nullptr);
  ASSERT_TRUE(c->flags & OBJ_IN_USE);
  EXPECT_EQ(c->body->position.z, 100.0);
  EXPECT_EQ(c->body->velocity.x, 0.0f);
  EXPECT_EQ(c->body->target, nullptr);
  g_time_ticks += 100;
  EXPECT_EQ(msg_fetch(c->mailbox), nullptr) << "the messages before the respawn are dropped";

  EXPECT_EQ(obj_destroy(c), nullptr);
  EXPECT_EQ(c->body->position.z, 200.0);
  EXPECT_EQ(obj_destroy(c), nullptr);
  EXPECT_FALSE(c->controller->flags & CTRL_RESPAWN);
  const MsgRecord* m = msg_fetch(c->mailbox);
  ASSERT_NE(m, nullptr) << "the destroy message is kept";
  EXPECT_EQ(m->type, MSG_DESTROY);
  EXPECT_EQ(obj_destroy(c), c) << "no respawn any more";
}

}  // namespace
