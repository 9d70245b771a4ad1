// The fight loop and the attacks flown in a headless world: a duel to a kill whose
// behaviour trace repeats exactly, and the attack routines' firing rules.
#include <string>

#include "ai/tactic.h"
#include "app/app.h"
#include "combat/launcher.h"
#include "combat/target.h"
#include "gfx/random.h"
#include "tests/behaviours/beh_fixture.h"
#include "world/flight.h"
#include "world/msg.h"

using namespace beh_test;

namespace {

class FightTest : public BehTest {};

struct DuelResult {
  std::string trace;  // "tick:craft:id" at every change of the behaviour on top
  std::string state;
  int32_t frames = 0;
  bool a_alive = false, b_alive = false;
};

DuelResult duel() {
  DuelResult r;
  sw_srand(1);
  g_time_ticks = 0;
  WorldObject* a = fighter(1, {0, 0, 0}, 0.0f);
  WorldObject* b = fighter(2, {3000, 0, 25000}, 180.0f);
  // b is a heavy craft that turns too slowly to manoeuvre: it fires from its position.
  AiPilot* heavy = b->body->pilot;
  flight_model_init(&heavy->flight_model, 3000, 300, 2500, 1e6f, 8, 8, 8, 6000);
  heavy->nominal_flight_model = heavy->flight_model;
  // Their forward guns sit on their centre lines: from a mount 6,300 off the axis the
  // narrow cone would not reach a target this near.
  b->body->launchers->mount_offset = Vec3{0, 0, 500};
  a->body->launchers->mount_offset = Vec3{0, 0, 500};
  a->body->pilot->max_hull = 4000;  // the fighter is the tougher of the two
  give_goal(a, BEH_FIGHT);
  give_goal(b, BEH_FIGHT);
  int32_t last[2] = {-1, -1};
  r.frames = run_until(6000, [&](int32_t frame) {
    WorldObject* c[2] = {a, b};
    for (int i = 0; i < 2; i++) {
      if (!(c[i]->flags & OBJ_IN_USE)) continue;
      int32_t id = top_id(c[i]);
      if (id != last[i]) {
        r.trace += std::to_string(frame) + ":" + std::to_string(i) + ":" + std::to_string(id) + " ";
        last[i] = id;
      }
    }
    return (a->flags & OBJ_IN_USE) && (b->flags & OBJ_IN_USE);
  });
  r.a_alive = a->flags & OBJ_IN_USE;
  r.b_alive = b->flags & OBJ_IN_USE;
  r.state = world_state();
  return r;
}

// A fighter and a slow heavy craft of enemy sides, each with the fight goal, fight until
// one is destroyed: the fighter holds station behind its target and fires, the heavy craft
// fires from its position with every launcher. The run repeats exactly from the same seed.
TEST_F(FightTest, TwoCraftDuelToAKillAndTheTraceRepeats) {
  DuelResult first = duel();
  EXPECT_NE(first.a_alive, first.b_alive) << first.trace;
  EXPECT_LT(first.frames, 6000);
  for (const char* id : {"0:0:30 ", "0:1:22 "}) EXPECT_NE(first.trace.find(id), std::string::npos) << first.trace;
  bool hit[2] = {false, false};
  for (WorldObject* o : combat_test::hit_objects()) hit[o->body && o->body->pilot && o->body->pilot->side == 2] = true;
  EXPECT_TRUE(hit[0] && hit[1]) << "both craft fired and hit";
  world_reset();
  pilot_pool_reset();
  msg_reset();
  DuelResult second = duel();
  EXPECT_EQ(first.trace, second.trace);
  EXPECT_EQ(first.state, second.state);
  EXPECT_EQ(first.frames, second.frames);
}

// A craft that turns too slowly to manoeuvre fires from its position with every
// launcher, though the fight loop pushes it with its marker 1 in the range argument.
TEST_F(FightTest, FireFromPositionPushedByTheFightLoopFires) {
  WorldObject* heavy = fighter(2, {0, 0, 0});
  WorldObject* foe = fighter(1, {0, 0, 6000}, 180.0f);
  obj_set_think(foe, nullptr);
  AiPilot* p = heavy->body->pilot;
  flight_model_init(&p->flight_model, 3000, 300, 2500, 1e6f, 8, 8, 8, 6000);
  heavy->body->launchers->mount_offset = Vec3{0, 0, 500};
  give_goal(heavy, BEH_FIGHT);
  g_frame_ticks = 7;
  bool fired = false;
  for (int i = 0; i < 300 && !fired; i++) {
    ai_run_behaviour(heavy, p);
    fired = heavy->body->launchers->cooldown > 0.0f;
  }
  EXPECT_EQ(top_id(heavy), BEH_FIRE_FROM_POSITION);
  EXPECT_EQ(ai_top_frame(p)->arg_c, 1);
  EXPECT_TRUE(fired);
}

// A craft firing from its position whose target dies takes the next enemy as its target,
// and once its turn rates are whole again the fight loop gives it a tactic that manoeuvres.
TEST_F(FightTest, FireFromPositionTakesTheNextTargetWhenItsTargetDies) {
  WorldObject* heavy = fighter(2, {0, 0, 0});
  WorldObject* foe = fighter(1, {0, 0, 6000}, 180.0f);
  WorldObject* next = fighter(1, {0, 0, -8000});
  for (WorldObject* o : {foe, next}) obj_set_think(o, nullptr);
  AiPilot* p = heavy->body->pilot;
  const FlightModel whole = p->flight_model;
  flight_model_init(&p->flight_model, 3000, 300, 2500, 1e6f, 8, 8, 8, 6000);
  give_goal(heavy, BEH_FIGHT);
  g_frame_ticks = 7;
  for (int i = 0; i < 10; i++) ai_run_behaviour(heavy, p);
  ASSERT_EQ(top_id(heavy), BEH_FIRE_FROM_POSITION);
  ASSERT_EQ(heavy->body->target, foe);
  obj_destroy(foe);
  ai_run_behaviour(heavy, p);
  EXPECT_EQ(heavy->body->target, next) << "a dead target is replaced at once";
  EXPECT_EQ(top_id(heavy), BEH_FIRE_FROM_POSITION);
  p->flight_model = whole;
  for (int i = 0; i < 100 && top_id(heavy) == BEH_FIRE_FROM_POSITION; i++) ai_run_behaviour(heavy, p);
  EXPECT_EQ(top_id(heavy), TACTIC_HOLD_BEHIND);
  EXPECT_EQ(heavy->body->target, next);
}

// Two enemies that meet under their drives: the pursuit run, which the fight loop gives a
// craft whose target is under the drive, leaves the drive once the pursuit check no
// longer asks for it, so that its guns (which do not fire under the drive) come into
// play and the fight goes on to hits; kept under the drive the two passed each other
// for good. A far target under the drive is still chased under the drive.
TEST_F(FightTest, EnemiesMeetingUnderTheirDrivesLeaveThemAndFight) {
  WorldObject* a = fighter(1, {0, 0, 0});
  WorldObject* b = fighter(2, {2000, 0, 60000}, 180.0f);
  for (WorldObject* o : {a, b}) {
    ASSERT_EQ(drive_engage(o), 255);
    o->body->burn_time = 0;  // cruising
    o->body->launchers->mount_offset = Vec3{0, 0, 500};
    give_goal(o, BEH_FIGHT);
  }
  bool ran = false;
  int32_t both_off = -1;
  run_until(4000, [&](int32_t frame) {
    ran |= top_id(a) == TACTIC_PURSUIT_RUN || top_id(b) == TACTIC_PURSUIT_RUN;
    if (both_off < 0 && !(a->body->flags & BODY_DRIVE) && !(b->body->flags & BODY_DRIVE)) both_off = frame;
    return combat_test::hits().empty();
  });
  EXPECT_TRUE(ran) << "the fight loop chose the pursuit run against a target under the drive";
  EXPECT_GE(both_off, 0) << "both drives were left";
  EXPECT_FALSE(combat_test::hits().empty()) << "a hit landed";

  WorldObject* far = fighter(2, {0, 0, 5000000});
  obj_set_think(far, nullptr);
  ASSERT_EQ(drive_engage(far), 255);
  WorldObject* c = fighter(1, {0, 0, -20000});
  c->body->second_target = c->body->target = far;
  ASSERT_EQ(drive_engage(c), 255);
  AiArg locals[AI_LOCALS] = {};
  BehaviourResult out{};
  ai_step_special_launch_run(&out, c, 1, 0.0f, locals, 0, 0, 1);
  EXPECT_EQ(out.status, BEH_PUSH);
  EXPECT_EQ(out.child_id, BEH_DRIVE_RUN);
  EXPECT_TRUE(c->body->flags & BODY_DRIVE);
  // The controlled craft without its drive waits a tick for the following step: it does
  // not chase under the drive the player has not engaged.
  drive_disengage(c);
  c->body->flags &= ~BODY_STEERED;
  g_controlled_object = c;
  out = BehaviourResult{};
  ai_step_special_launch_run(&out, c, 1, 0.0f, locals, 0, 0, 1);
  EXPECT_EQ(out.status, BEH_YIELD);
  EXPECT_EQ(out.next_step, 2);
  EXPECT_FALSE(c->body->flags & BODY_DRIVE);
  EXPECT_FALSE(c->body->flags & BODY_STEERED) << "nothing steered in this tick";
  g_controlled_object = nullptr;
}

// The attack run's third step fires when the target is in the cone and its countdown has
// run out: one shot every 30 calls.
TEST_F(FightTest, TheAttackRunFiresEveryThirtyCalls) {
  WorldObject* c = fighter(1, {0, 0, 0});
  WorldObject* foe = fighter(2, {0, 0, 6000}, 180.0f);
  obj_set_think(foe, nullptr);
  c->body->second_target = foe;
  Launcher* l = c->body->launchers;
  l->mount_offset = Vec3{0, 0, 500};
  c->controller->slot[SLOT_HIT_BITS] = 0;  // the run's countdown
  AiArg locals[4] = {};
  std::string shots;
  for (int call = 0; call < 70; call++) {
    l->cooldown = 0.0f;
    BehaviourResult out{};
    ai_step_attack_run(&out, c, 2, 0.0f, locals, 0, 0, 0);
    if (l->cooldown > 0.0f) shots += std::to_string(call) + " ";
  }
  EXPECT_EQ(shots, "0 30 60 ");
}

// The turrets' hold counts its ticks and chooses again once 700 have gathered.
TEST_F(FightTest, TheTurretsChooseAgainAfterSevenHundredTicks) {
  WorldObject* c = fighter(1, {0, 0, 0});
  WorldObject* foe = fighter(2, {0, 0, 6000}, 180.0f);
  obj_set_think(foe, nullptr);
  c->body->target = foe;
  g_frame_ticks = 7;
  struct Case {
    BehaviourResult* (*routine)(BEH_ROUTINE_ARGS);
    int32_t counted;
    int16_t next;
  } cases[] = {{ai_step_turret_combat_b, 692, 2}, {ai_step_turret_combat_b, 693, 1}};
  for (const Case& k : cases) {
    AiArg locals[4] = {k.counted, 0, 0, 0};
    BehaviourResult out{};
    k.routine(&out, c, 2, 0.0f, locals, 0, 0, 0);
    EXPECT_EQ(locals[0], k.counted + 7);
    EXPECT_EQ(out.status, BEH_YIELD) << k.counted;
    EXPECT_EQ(out.next_step, k.next) << k.counted << " + 7 ticks";
  }
}

// The override camps decide friend and foe alike for a craft's own target choice and for
// its turrets. A craft of camp A (or B) alone with one other craft: the fight goal's
// choice and the turret's retargeting both take it when it is a foe and both pass over it
// when it is a friend. A craft carrying its camp's bit is a friend, whatever its side and
// whatever other camp bit it carries; one of the rival camp alone is a foe though of its
// own side; one of its own side in no camp is never taken.
TEST_F(FightTest, ThePilotAndItsTurretsTakeTheSameCraftForFoes) {
  constexpr uint32_t A = ROLE_ALLIANCE_A, B = ROLE_ALLIANCE_B;
  struct Row {
    const char* name;
    uint32_t camp;  // the chooser's (of side 1)
    int16_t side;   // the other craft's
    uint32_t camps;
    bool foe;
  };
  const Row rows[] = {
      {"own side, no camp", A, 1, 0, false},        {"own side, rival camp", A, 1, B, true},
      {"own side, both camps", A, 1, A | B, false}, {"enemy side, no camp", A, 2, 0, true},
      {"enemy side, own camp", A, 2, A, false},     {"enemy side, both camps", A, 2, A | B, false},
      {"camp B: both camps", B, 1, A | B, false},   {"camp B: camp A", B, 1, A, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    world_reset();
    pilot_pool_reset();
    WorldObject* c = fighter(1, {0, 0, 0});
    WorldObject* other = fighter(r.side, {0, 0, 6000}, 180.0f);
    obj_set_think(other, nullptr);
    c->controller->role_bits |= r.camp;
    other->controller->role_bits |= r.camps;
    pilot_claim_turret_slot(c, 80);

    give_goal(c, BEH_FIGHT);
    run_until(1, [](int32_t) { return true; });
    EXPECT_EQ(c->body->target == other, r.foe) << "the pilot's choice";
    give_goal(c, BEH_RETARGET_TURRETS, (AiArg)ai_enemy_mask(c), 0);
    run_until(1, [](int32_t) { return true; });
    EXPECT_EQ(c->body->pilot->turrets[0].target == other, r.foe) << "the turret's choice";
  }
}

}  // namespace
