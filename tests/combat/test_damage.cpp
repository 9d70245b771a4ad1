// Damage and repair: armour halvings, seeded hit sequences (hull, damaged bits and level),
// the hit-selection bits of the hull test, the kill reported once, the guarded maxima, the
// repair chain that ticks and stops, the presets, the spin's cap and the systems craft.
#include <cmath>

#include "ai/pilot.h"
#include "combat/damage.h"
#include "combat/damage_tuning.h"
#include "combat/launcher.h"
#include "gfx/random.h"
#include "tests/combat/combat_fixture.h"
#include "world/coll.h"
#include "world/msg.h"
#include "world/readouts.h"
#include "world/shipsys.h"

using namespace combat_test;

namespace {

class DamageTest : public CombatTest {
 protected:
  void SetUp() override {
    CombatTest::SetUp();
    damage_register_hooks();
  }
};

// A fighter: hull 1000, no armour, two guns, two turret crews of skill 60, jump level 100.
WorldObject* fighter(Vec3d at = {0, 0, 0}) {
  WorldObject* o = make_craft(1, at);
  AiPilot* p = o->body->pilot;
  p->max_hull = 1000;
  p->armour = 0;
  p->turret_count = 2;
  p->turrets[0].skill = p->turrets[1].skill = 60;
  p->flight_model.jump_level = 100.0f;
  p->nominal_flight_model = p->flight_model;
  launcher_add_gun(o, -100, 0, 0, 0, 0);
  launcher_add_gun(o, 100, 0, 0, 0, 0);
  o->body->launcher_count = 2;
  return o;
}

int32_t messages_of(MailboxKey key, int16_t type) {
  int32_t n = 0;
  for (int32_t off = 0; off < g_msg_write;) {
    const MsgRecord* r = reinterpret_cast<const MsgRecord*>(g_msg_buffer + off);
    if (r->recipient == (int32_t)key && r->type == type) n++;
    off += (r->size + MSG_RECORD_ALIGN - 1) / MSG_RECORD_ALIGN * MSG_RECORD_ALIGN;
  }
  return n;
}

TEST_F(DamageTest, ArmourHalvesTheDamageOncePerWholePenetration) {
  struct Row {
    int32_t armour, penetration, damage, expect;
  } rows[] = {
      {40, 10, 100, 6},    // 40 / 10 = 4 halvings: 100 / 16
      {10, 10, 100, 50},   // equal: one halving
      {5, 10, 100, 100},   // armour below the penetration: full damage
      {7, 0, 100, 0},      // no penetration at all
      {330, 10, 100, 50},  // 33 halvings: the count is taken modulo 32
      {0, 0, 100, 0},
  };
  for (const Row& r : rows)
    EXPECT_EQ(scale_by_halvings(r.armour, r.penetration, r.damage), r.expect) << r.armour << " / " << r.penetration;
}

// Hit sequences from a fixed seed: the hull takes the amounts, the random roll strikes
// subsystems chosen among kinds 0..level, and the level grows by the draws. The figures
// follow from the generator's sequence in the documented draw order (the first row worked
// through by hand: seed 7 rolls 9 < 22, then three passes at levels 1, 1, 2 wear both guns
// past 100, so more than half the launchers are out).
TEST_F(DamageTest, SeededHitSequencesGiveTheirHullBitsAndLevel) {
  struct Row {
    uint32_t seed;
    std::vector<int32_t> amounts;
    int32_t damage_taken;
    uint16_t bits;
    int16_t level;
    int32_t health;
  } rows[] = {
      {7, {100}, 100, 0x0004, 2, 90},          {7, {100, 100, 100}, 300, 0x001C, 5, 70},
      {12345, {250, 250}, 500, 0x0039, 5, 50}, {99, {40, 40, 40, 40, 40}, 200, 0x0000, 4, 80},
      {2026, {900}, 900, 0x007F, 5, 10},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.seed);
    world_reset();
    WorldObject* o = fighter();
    AiPilot* p = o->body->pilot;
    sw_srand(r.seed);
    for (int32_t a : r.amounts) {
      EXPECT_NE(damage_apply(o, p, a, nullptr), DAMAGE_DESTROYED);
    }
    EXPECT_EQ(p->damage_taken, r.damage_taken);
    EXPECT_EQ(p->damaged_bits, r.bits);
    EXPECT_EQ(p->damage_level, r.level);
    o->body->health = 100 - p->damage_taken * 100 / p->max_hull;
    EXPECT_EQ(o->body->health, r.health);
  }
}

// A hull test between two craft leaves the subsystem numbers of the boxes it struck; the
// next hit on the craft damages them.
TEST_F(DamageTest, AHullTestsStruckBoxesReachTheDamage) {
  WorldObject* o = fighter();
  WorldObject* rock = world_test::make_object(0, {0, 0, 0});
  part_new_root(rock);
  CollisionBoxSet boxes{};  // the craft's: one subsystem box (number 0x80: the AUX panel) over it all
  CollisionBox box{};
  for (int k = 0; k < 3; k++) box.max[k] = 1000, box.min[k] = -1000;
  box.flags = BOX_SUBSYSTEM | ((uint32_t)HIT_SEL_AUX << BOX_SUBSYSTEM_SHIFT);
  boxes.boxes = &box;
  CollisionBoxSet hull{};  // the rock's: one hull point at its centre
  hull.point_count = 1;
  o->controller->root->boxes = &boxes;
  rock->controller->root->boxes = &hull;
  Mat4 id;
  mat4_identity(&id);
  ASSERT_TRUE(coll_hull_vs_boxes(rock->controller->root, o->controller->root, &id, &id, &boxes, Vec3{0, 0, 0}));
  ASSERT_NE(o->controller->slot[SLOT_HIT_BITS], 0);
  damage_apply(o, o->body->pilot, 1, nullptr);
  EXPECT_TRUE(o->body->pilot->damaged_bits & SUBSYS_AUX);
  o->controller->root->boxes = rock->controller->root->boxes = nullptr;
}

// The hull test's selection names the struck subsystems; the bits are consumed by the
// first damage, and a step that took effect schedules one repair chain.
TEST_F(DamageTest, TheHullTestsSelectionStrikesItsSubsystemsOnce) {
  struct Row {
    uint32_t sel;
    uint16_t bits;
    int32_t extra_damage;
  } rows[] = {
      {HIT_SEL_LAUNCHER, SUBSYS_LAUNCHERS, 0},
      {HIT_SEL_AUX, SUBSYS_AUX, 0},
      {HIT_SEL_COMPUTER, SUBSYS_COMPUTER, 0},
      {HIT_SEL_HALF_HULL, 0, 500},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.sel);
    world_reset();
    WorldObject* o = fighter();
    AiPilot* p = o->body->pilot;
    o->controller->slot[SLOT_HIT_BITS] = HIT_SEL_VALID | ((intptr_t)r.sel << 8);
    const Vec3 at_left_gun{-100, 0, 0};
    damage_apply(o, p, 1, &at_left_gun);
    EXPECT_EQ(p->damaged_bits & r.bits, r.bits);
    EXPECT_EQ(p->damage_taken, 1 + r.extra_damage);
    EXPECT_EQ(o->controller->slot[SLOT_HIT_BITS], 0) << "consumed";
    if (r.sel == HIT_SEL_LAUNCHER) {
      EXPECT_TRUE(o->body->launchers->flags & LAUNCHER_DISABLED) << "the gun nearest the point";
      EXPECT_FALSE(o->body->launchers->next->flags & LAUNCHER_DISABLED);
    }
    if (r.sel == HIT_SEL_COMPUTER) {
      EXPECT_TRUE(o->controller->role_bits & ROLE_CRIPPLED);
    }
    if (r.bits) {
      EXPECT_TRUE(p->flags & PILOT_REPAIR_PENDING);
      EXPECT_EQ(messages_of(o->mailbox, MSG_REPAIR_TICK), 1);
    }
    // A second hit finds no selection and starts no second chain.
    const uint16_t before = p->damaged_bits;
    sw_srand(5);
    damage_apply(o, p, 1, &at_left_gun);
    EXPECT_EQ(p->damaged_bits, before);
    EXPECT_LE(messages_of(o->mailbox, MSG_REPAIR_TICK), 1);
  }
}

// The hit that fills the hull destroys the craft without touching its subsystems, and
// only that hit: later hits in the window before the wreck ends report no second kill.
TEST_F(DamageTest, TheKillingHitIsReportedOnce) {
  g_world_hooks.damage_on_hit_message = damage_on_hit_message;
  WorldObject* o = fighter();
  WorldObject* shooter = make_craft(2, {0, 0, 5000});
  AiPilot* p = o->body->pilot;
  p->name = "Alpha";
  shooter->body->pilot->name = "Beta";
  p->damage_taken = 990;
  o->controller->slot[SLOT_HIT_BITS] = HIT_SEL_VALID | ((intptr_t)HIT_SEL_AUX << 8);
  HitInfo hit{};
  hit.damage = 100;
  hit.impact_value = 100;
  hit.hitter = shooter;
  damage_on_hit_message(o, &hit);
  EXPECT_EQ(p->damage_taken, 1000);
  EXPECT_EQ(o->body->health, 0);
  EXPECT_EQ(p->damaged_bits, 0) << "no subsystem damage on the killing hit";
  EXPECT_EQ(messages_of(o->mailbox, MSG_HIT), 1);
  EXPECT_EQ(world_test::calls_of("log_event").size(), 1u) << "the kill line";
  damage_on_hit_message(o, &hit);
  damage_on_hit_message(o, &hit);
  EXPECT_EQ(messages_of(o->mailbox, MSG_HIT), 1) << "no second reaction";
  EXPECT_EQ(world_test::calls_of("log_event").size(), 1u) << "no second kill line";
  EXPECT_EQ(damage_apply(o, p, 50, nullptr), DAMAGE_ROLL_FAILED);
}

// A hit makes the turrets choose again among the craft the enemy mask names: a nearer
// craft of the ship's own side is passed over for the farther shooter, a nearer neutral
// or enemy is not.
TEST_F(DamageTest, AHitTurnsTheTurretsOnTheNearestCraftNotOfTheShipsSide) {
  g_world_hooks.damage_on_hit_message = damage_on_hit_message;
  const struct Row {
    int16_t side;
    bool chosen;
  } rows[] = {{1, false}, {0, true}, {2, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.side);
    world_reset();
    pilot_pool_reset();
    WorldObject* o = fighter();
    WorldObject* near = make_craft(r.side, {0, -300, 2000});
    WorldObject* shooter = make_craft(2, {0, -300, 20000});
    HitInfo hit{};
    hit.damage = hit.impact_value = 10;
    hit.hitter = shooter;
    damage_on_hit_message(o, &hit);
    EXPECT_EQ(o->body->pilot->turrets[0].target, r.chosen ? near : shooter);
  }
}

// A hit from a side-5 craft on a heavier one does no damage; a body that takes no damage
// and an amount of 0 change nothing.
TEST_F(DamageTest, HarmlessHitsChangeNothing) {
  g_world_hooks.damage_on_hit_message = damage_on_hit_message;
  WorldObject* o = fighter();
  WorldObject* tug = make_craft(5, {0, 0, 5000});
  tug->body->pilot->side = 5;
  tug->body->mass = 10;
  o->body->mass = 1000;
  HitInfo hit{};
  hit.damage = hit.impact_value = 500;
  hit.hitter = tug;
  damage_on_hit_message(o, &hit);
  EXPECT_EQ(o->body->pilot->damage_taken, 0);
  o->body->flags |= BODY_NO_DAMAGE;
  EXPECT_EQ(damage_apply(o, o->body->pilot, 500, nullptr), DAMAGE_ROLL_FAILED);
  o->body->flags &= ~(uint32_t)BODY_NO_DAMAGE;
  EXPECT_EQ(damage_apply(o, o->body->pilot, 0, nullptr), DAMAGE_ROLL_FAILED);
  EXPECT_EQ(o->body->pilot->damage_taken, 0);
}

// A maximum hull of 0 (a set-up that left none), a launcher count raised for launchers
// that were never made and a craft without turrets: every step survives and keeps its
// documented result.
TEST_F(DamageTest, GuardedMaximaAndEmptyListsNeverFault) {
  WorldObject* o = make_craft(1, {0, 0, 0});
  AiPilot* p = o->body->pilot;
  p->max_hull = 0;
  o->body->launcher_count = 3;  // and an empty list
  for (uint32_t seed = 1; seed < 40; seed++) {
    sw_srand(seed);
    o->controller->slot[SLOT_HIT_BITS] = HIT_SEL_VALID | ((intptr_t)0x1FF << 8);
    p->damage_taken = 0;
    damage_apply(o, p, 1, nullptr);
    repair_step(o);
    repair_hull_step(o);
  }
  repair_tick(o);
  EXPECT_GE(o->body->health, 0);
  EXPECT_EQ(damage_random_launcher(o, 50), 0);
  // No turrets: a free slot 0 counts as below 30, a free slot 1 never does.
  WorldObject* c = make_craft(1, {0, 0, 9000});
  int32_t r = 0;
  for (uint32_t seed = 1; seed < 10 && !(c->body->pilot->damaged_bits & SUBSYS_CREW_0); seed++) {
    sw_srand(seed);
    r |= damage_turret_crews(c, 10);
  }
  EXPECT_EQ(r, 1);
  EXPECT_EQ(c->body->pilot->damaged_bits, SUBSYS_CREW_0);
}

// The repair chain: each MSG_REPAIR_TICK mends one point of hull or one subsystem and posts
// the next while something is left; it stops once the subsystems are whole and the hull
// is within its bound, restoring the nominal rates and thrust and the crippled bit.
TEST_F(DamageTest, TheRepairChainTicksAndStops) {
  WorldObject* o = fighter();
  obj_set_think(o, nullptr);
  AiPilot* p = o->body->pilot;
  p->skill = 50;
  p->damage_taken = 600;
  p->damaged_bits = SUBSYS_ATTITUDE | SUBSYS_ENGINES | SUBSYS_LAUNCHERS;
  p->flight_model.roll_rate = p->flight_model.pitch_rate = p->flight_model.yaw_rate = 1.0f;
  p->flight_model.main_thrust = 10.0f;
  o->body->launchers->flags |= LAUNCHER_DISABLED;
  o->controller->role_bits |= ROLE_CRIPPLED;
  p->flags |= PILOT_REPAIR_PENDING;
  msg_post(o->mailbox, o->mailbox, 1, MSG_REPAIR_TICK, 0, nullptr);
  int32_t ticks = 0, frames = 0;
  int32_t last_damage = p->damage_taken;
  for (; frames < 20000 && (p->flags & PILOT_REPAIR_PENDING); frames++) {
    run_frames(1, 10);
    if (p->damage_taken != last_damage || frames == 0) ticks++;
    EXPECT_LE(p->damage_taken, last_damage) << "repair never adds damage";
    last_damage = p->damage_taken;
  }
  EXPECT_FALSE(p->flags & PILOT_REPAIR_PENDING) << "the chain stopped";
  EXPECT_EQ(p->damaged_bits & SUBSYS_REPAIR_MASK, 0);
  EXPECT_LE(p->damage_taken, 250);
  EXPECT_GT(ticks, 3);
  EXPECT_EQ(p->flight_model.roll_rate, p->nominal_flight_model.roll_rate);
  EXPECT_EQ(p->flight_model.main_thrust, p->nominal_flight_model.main_thrust);
  EXPECT_FALSE(o->body->launchers->flags & LAUNCHER_DISABLED);
  EXPECT_FALSE(o->controller->role_bits & ROLE_CRIPPLED);
  EXPECT_EQ(o->body->health, 100 - p->damage_taken * 100 / 1000);
  EXPECT_EQ(messages_of(o->mailbox, MSG_REPAIR_TICK), 0);
  // A damaged flight computer is never mended in flight: its chain goes on.
  p->damaged_bits = SUBSYS_COMPUTER;
  repair_tick(o);
  EXPECT_TRUE(p->flags & PILOT_REPAIR_PENDING);
  EXPECT_EQ(p->damaged_bits, SUBSYS_COMPUTER);
}

// d is drawn first: with d = 1 and one damaged bit no subsystem is reached and the hull
// is mended instead.
TEST_F(DamageTest, ARepairStepPastTheLastBitMendsHull) {
  WorldObject* o = fighter();
  AiPilot* p = o->body->pilot;
  for (uint32_t seed = 1; seed < 50; seed++) {
    sw_srand(seed);
    const bool second = sw_rand() % 2 == 1;
    p->damaged_bits = SUBSYS_ENGINES;
    p->damage_taken = 500;
    sw_srand(seed);
    repair_step(o);
    // One point of hull in every case; the engines only when d was 0.
    EXPECT_EQ(p->damaged_bits, second ? SUBSYS_ENGINES : 0) << seed;
    if (second)
      EXPECT_EQ(p->damage_taken, (int32_t)(std::trunc(49.0f - 151.0f * DAMAGE_K_H1) * 1000.0f * DAMAGE_K_PCT)) << seed;
    else
      EXPECT_EQ(p->damage_taken, 490) << seed;
  }
}

TEST_F(DamageTest, PresetsDamageTheirSubsystems) {
  WorldObject* o = fighter();
  AiPilot* p = o->body->pilot;
  damage_preset_subsystem(o, 0, 0.5f);
  EXPECT_EQ(p->flight_model.roll_rate, 15.0f);
  damage_preset_subsystem(o, 1, 0.25f);
  EXPECT_EQ(p->flight_model.main_thrust, 7000.0f * 0.75f);
  damage_preset_subsystem(o, 3, 0.5f);
  EXPECT_EQ(p->turrets[0].skill, 30);
  damage_preset_subsystem(o, 5, 1.0f);
  EXPECT_EQ(p->flight_model.jump_level, 0.0f);
  damage_preset_subsystem(o, 9, 1.0f);  // no such kind
  damage_preset_subsystem(o, -1, 1.0f);
  EXPECT_EQ(p->damaged_bits, SUBSYS_ATTITUDE | SUBSYS_ENGINES | SUBSYS_CREW_0 | SUBSYS_CREW_1 | SUBSYS_JUMP);
  // Fraction 1 knocks every launcher out; fraction 0 re-arms them all and still sets the
  // bit, which the first repair of the launchers then clears.
  damage_preset_subsystem(o, 2, 1.0f);
  EXPECT_TRUE(o->body->launchers->flags & LAUNCHER_DISABLED);
  damage_preset_subsystem(o, 2, 0.0f);
  EXPECT_FALSE(o->body->launchers->flags & LAUNCHER_DISABLED);
  EXPECT_TRUE(o->body->launchers->flags & LAUNCHER_READY);
  EXPECT_TRUE(p->damaged_bits & SUBSYS_LAUNCHERS);
  repair_one_launcher(o);
  EXPECT_FALSE(p->damaged_bits & SUBSYS_LAUNCHERS);
}

// The spin push tests the rate against the cap before it pushes, so a rate just below the
// cap ends above it, and the next push that way is skipped.
TEST_F(DamageTest, ASpinPushCanPassTheCapOnce) {
  WorldObject* o = fighter();
  Body* b = o->body;
  b->radius = 100.0f;
  b->mass = 100.0f;
  // Point ahead, velocity sideways: the yaw rate is pushed (cap 30 at this speed).
  const Vec3 point{0, 0, 1}, vel{1000, 0, 0};
  b->angular_rates[1] = 29.0f;
  steer_angular_toward(o, point, vel, 100.0f);
  const float after = b->angular_rates[1];
  EXPECT_GT(after, 30.0f);
  steer_angular_toward(o, point, vel, 100.0f);
  EXPECT_EQ(b->angular_rates[1], after);
  // The other way is still pushed.
  steer_angular_toward(o, point, Vec3{-1000, 0, 0}, 100.0f);
  EXPECT_LT(b->angular_rates[1], after);
  // A body without mass or radius gets finite rates.
  b->mass = 0.0f;
  b->radius = 0.0f;
  steer_angular_toward(o, point, vel, 100.0f);
  for (float r : b->angular_rates) EXPECT_TRUE(std::isfinite(r));
}

// The systems craft: its hull is the hull system's health, and the random hits fall on its
// ship systems (never on the hull system itself), setting their damage bits.
TEST_F(DamageTest, TheSystemsCraftLosesShipSystemHealth) {
  WorldObject* o = fighter();
  AiPilot* p = o->body->pilot;
  auto saved_sound = g_shipsys_play_sound;
  g_shipsys_play_sound = [](int16_t, int32_t) {};
  shipsys_init();
  g_systems_craft = o;
  shipsys_restore();
  ASSERT_GT(o->body->system_count, 0);
  for (ShipSystem& s : g_ship_systems) s.health = 1.0f;
  sw_srand(3);
  int32_t hits = 0;
  for (int i = 0; i < 6; i++) hits += damage_apply(o, p, 120, nullptr) == DAMAGE_ROLL_HIT;
  const float hull = g_ship_systems[DAMAGE_SYS_HULL].health;
  EXPECT_NEAR(hull, 1.0f - 6 * 120.0f / 1000.0f, 1e-4f);
  EXPECT_EQ(p->damage_taken, (int32_t)((1.0f - hull) * 1000.0f));
  EXPECT_GT(hits, 0);
  int32_t hurt = 0;
  for (const ShipSystem& s : g_ship_systems) {
    if (&s == &g_ship_systems[DAMAGE_SYS_HULL]) continue;
    if (s.health < 1.0f) hurt++;
    if (s.health < DAMAGE_K_SYS) {
      EXPECT_TRUE(p->damaged_bits & s.damage_bit) << s.name;
    }
  }
  EXPECT_GT(hurt, 0);
  EXPECT_LE(p->damage_level, DAMAGE_LEVEL_MAX_SYSTEMS);
  g_systems_craft = nullptr;
  g_shipsys_play_sound = saved_sound;
}

}  // namespace
