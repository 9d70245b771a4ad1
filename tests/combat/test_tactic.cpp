// The tactic selector and the target choice in a headless world of two sides.
#include "ai/behave.h"
#include "ai/sides.h"
#include "ai/tactic.h"
#include "tests/combat/combat_fixture.h"

namespace {

using combat_test::make_craft;

class TacticTest : public combat_test::CombatTest {
 protected:
  WorldObject* me = nullptr;
  WorldObject* foe = nullptr;
  void SetUp() override {
    CombatTest::SetUp();
    me = make_craft(1, {0, 0, 0}, 500);
    foe = make_craft(2, {0, 0, 20000}, 500);
    for (WorldObject* o : {me, foe}) {
      o->body->pilot->max_hull = 1000;
      launcher_add_gun(o, 0, 0, 0, 0, 1);
    }
    me->body->target = foe;
  }
  int32_t tactic(uint32_t mode) {
    me->body->flags = (me->body->flags & ~BODY_TACTIC_MODES) | mode;
    return ai_choose_tactic(me, nullptr);
  }
};

TEST_F(TacticTest, ModesAndMissingTargets) {
  me->body->pilot->frames[0].id = 17;
  me->body->target = nullptr;
  EXPECT_EQ(tactic(0), 17);  // the running behaviour, even without a target
  EXPECT_EQ(tactic(0x1000), TACTIC_ATTACK_DECISION);
  EXPECT_EQ(tactic(0x800), TACTIC_NONE);
  me->body->target = foe;
  EXPECT_EQ(tactic(0x800), TACTIC_HOLD_BEHIND);
  EXPECT_EQ(me->body->second_target, foe);
  // With a target given, the Body's targets stay.
  me->body->second_target = nullptr;
  WorldObject* t = foe;
  me->body->target = nullptr;
  EXPECT_EQ(ai_choose_tactic(me, &t), TACTIC_HOLD_BEHIND);
  EXPECT_EQ(me->body->second_target, nullptr);
  EXPECT_EQ(me->body->target, nullptr);
  // All launchers disabled: the attack decision with a working engine, else none.
  me->body->target = foe;
  me->body->launchers->flags |= LAUNCHER_DISABLED;
  EXPECT_EQ(tactic(0x800), TACTIC_ATTACK_DECISION);
  me->body->flight_model->main_thrust = 0;
  me->body->flight_model->drive_top_speed = 0;
  EXPECT_EQ(tactic(0x800), TACTIC_NONE);
}

TEST_F(TacticTest, OutmatchedByConditionOrNumbers) {
  AiPilot* p = me->body->pilot;
  p->damage_taken = 800;  // condition 0.2 against 1.0
  EXPECT_EQ(tactic(0x800), TACTIC_ATTACK_DECISION);
  EXPECT_TRUE(me->controller->role_bits & ROLE_OUTMATCHED);
  p->damaged_bits = PILOT_DAMAGE_ENGINES;  // cannot run: fights from its turrets
  p->turret_count = 2;
  EXPECT_EQ(tactic(0xC00), TACTIC_TURRET_COMBAT);
  EXPECT_FALSE(me->controller->role_bits & ROLE_OUTMATCHED);
  EXPECT_EQ(tactic(0x1400), TACTIC_HOLD_BEHIND);  // mode 0x1400 skips the test
  p->damaged_bits = 0;
  p->damage_taken = 0;
  // Three enemies to one ally is not outmatched (3 / 1 is not above 3); four is.
  make_craft(2, {0, 0, 30000});
  make_craft(2, {0, 0, 40000});
  EXPECT_EQ(tactic(0x400), TACTIC_HOLD_BEHIND);
  make_craft(2, {0, 0, 50000});
  EXPECT_EQ(tactic(0x400), TACTIC_TURRET_COMBAT);  // still fit: from the turrets
  EXPECT_FALSE(me->controller->role_bits & ROLE_OUTMATCHED);
  p->damaged_bits = PILOT_DAMAGE_CREW_1;
  EXPECT_EQ(tactic(0x400), TACTIC_ATTACK_DECISION);
  EXPECT_TRUE(me->controller->role_bits & ROLE_OUTMATCHED);
  p->damaged_bits = 0;
  // Side 3 has no enemies to count.
  p->side = 3;
  EXPECT_EQ(tactic(0x400), TACTIC_HOLD_BEHIND);
}

TEST_F(TacticTest, RunningTargetsTurnRatesAndSize) {
  foe->body->position.z = 1e6;
  EXPECT_EQ(tactic(0x1400), TACTIC_PURSUIT_RUN);
  // The pursuit run keeps 200,000 from its target: there the run is over.
  foe->body->position.z = 200500;
  EXPECT_EQ(tactic(0x400), TACTIC_HOLD_BEHIND);
  EXPECT_EQ(tactic(0x800), TACTIC_HOLD_BEHIND);  // only the pursuit modes chase
  foe->body->position.z = 20000;
  foe->body->flags |= BODY_DRIVE;
  EXPECT_EQ(tactic(0x400), TACTIC_PURSUIT_RUN);
  // A crippled runner is swapped for another enemy, and the tests run on against it.
  foe->controller->role_bits |= ROLE_CRIPPLED;
  WorldObject* other = make_craft(2, {0, 0, 15000}, 200);
  other->body->pilot->max_hull = 1000;
  other->body->pilot->damage_taken = 500;  // the better target
  launcher_add_gun(other, 0, 0, 0, 0, 1);
  EXPECT_EQ(tactic(0x1400), TACTIC_HOLD_BEHIND);
  EXPECT_EQ(me->body->target, other);
  // When the new choice finds nothing, the old target stays and is chased.
  me->body->target = foe;
  g_ai_ignored_object = other;
  foe->body->pilot->side = 1;  // no longer a candidate
  foe->controller->role_bits = (foe->controller->role_bits & ~ROLE_SIDES) | 0x80;
  EXPECT_EQ(tactic(0x1400), TACTIC_PURSUIT_RUN);
  EXPECT_EQ(me->body->target, foe);
}

TEST_F(TacticTest, FireFromPositionAndCloseIn) {
  FlightModel* f = me->body->flight_model;
  f->pitch_rate = 5;
  EXPECT_EQ(tactic(0x800), TACTIC_FIRE_FROM_POSITION);
  f->pitch_rate = 15;
  EXPECT_EQ(tactic(0x800), TACTIC_HOLD_BEHIND);
  for (int i = 0; i < 4; i++) launcher_add_gun(me, 0, 0, 0, 0, 1);
  EXPECT_EQ(tactic(0x800), TACTIC_FIRE_FROM_POSITION);
  f->pitch_rate = 30;
  // A faster target: close in before it gets away (not when much smaller).
  foe->body->flight_model->main_thrust = 2 * f->main_thrust;
  EXPECT_EQ(tactic(0x800), TACTIC_CLOSE_IN);
  me->body->radius = 100;
  EXPECT_EQ(tactic(0x800), TACTIC_HOLD_BEHIND);
  foe->body->flight_model->main_thrust = f->main_thrust;
  // Three allies to one enemy and more than twice the size: close in.
  me->body->radius = 1500;
  EXPECT_EQ(tactic(0x800), TACTIC_HOLD_BEHIND);
  make_craft(1, {0, 0, -5000});
  make_craft(1, {0, 0, -9000});
  EXPECT_EQ(tactic(0x800), TACTIC_CLOSE_IN);
  foe->body->radius = 0;  // a target without a radius divides by nothing
  EXPECT_EQ(tactic(0x800), TACTIC_CLOSE_IN);
}

// A destroyed target is no target, whatever its freed record still holds.
TEST_F(TacticTest, ADeadTargetIsNoTarget) {
  obj_destroy(foe);
  EXPECT_EQ(tactic(0x800), TACTIC_NONE);
}

TEST_F(TacticTest, EachPilotChoosesItsTargetByThreat) {
  WorldObject* hurt = make_craft(2, {0, 0, 25000}, 500);
  hurt->body->pilot->max_hull = 1000;
  hurt->body->pilot->damage_taken = 600;
  ai_choose_target(me);
  EXPECT_EQ(me->body->target, hurt);  // the damaged one scores higher for side 1
  ai_choose_target(foe);              // side 2 hunts side 1
  EXPECT_EQ(foe->body->target, me);
  g_ai_ignored_object = hurt;
  ai_choose_target(me);
  EXPECT_EQ(me->body->target, foe);
}

}  // namespace
