// Firing: lead aim within the skill spread, projectiles that hit through the world step
// with the hit and spin payloads or miss and end, crews and shields that absorb, point
// defence, automatic fire, the falloff's guarded divisions, and a long run of twenty
// craft firing at each other within the pools.
#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "gfx/random.h"
#include "scene/fx_mesh.h"
#include "scene/particle.h"
#include "script/hooks.h"
#include "combat/stats.h"
#include "combat/target.h"
#include "world/coll.h"
#include "tests/combat/combat_fixture.h"
#include "world/msg.h"
#include "world/step.h"
#include "world/weapons.h"

using namespace combat_test;

namespace {

class FireTest : public CombatTest {};

WorldObject* newest() { return world_test::active_list().back(); }

// The closest approach of two straight-line motions from now on.
float closest_approach(Vec3d p, Vec3 vp, Vec3d q, Vec3 vq) {
  const double dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
  const double ux = vq.x - vp.x, uy = vq.y - vp.y, uz = vq.z - vp.z;
  const double uu = ux * ux + uy * uy + uz * uz;
  double t = uu > 0 ? -(dx * ux + dy * uy + dz * uz) / uu : 0;
  if (t < 0) t = 0;
  const double ex = dx + ux * t, ey = dy + uy * t, ez = dz + uz * t;
  return (float)std::sqrt(ex * ex + ey * ey + ez * ez);
}

// A gun's shots at a target crossing the line of fire at constant velocity: with skill
// 100 every shot passes within the target's radius; lower skills spread their shots, but
// never beyond the bound that the flight-time spread and the extra spread give.
TEST_F(FireTest, LeadAimHitsACrossingTargetWithinTheSkillSpread) {
  struct Row {
    int16_t skill;
    float bound;   // the widest miss the rules allow
    float spread;  // the widest miss must be at least this (the skill matters)
  };
  // Flight time 0.5 s at 20,000 across: the time spread moves the meeting point by up to
  // 5,000 x (100 - skill) / 100; the extra spread adds up to 50 x 150 on each axis.
  const Row rows[] = {{100, 500.0f, 0.0f},
                      {75, 1250.0f + 13000.0f + 500.0f, 1000.0f},
                      {50, 2500.0f + 13000.0f + 500.0f, 1000.0f},
                      {0, 5000.0f + 13000.0f + 500.0f, 2000.0f}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.skill);
    world_reset();
    WorldObject* craft = make_craft(1, {0, 0, 0});
    WorldObject* enemy = make_craft(2, {-5000, 0, 300000});
    enemy->body->velocity = Vec3{20000, 0, 0};
    craft->body->pilot->skill = r.skill;
    Launcher* gun = launcher_add_gun(craft, 0, 0, 0, 0, 0);
    float widest = 0.0f;
    for (int shot = 0; shot < 200; shot++) {
      gun->cooldown = 0;
      ASSERT_EQ(launcher_fire(enemy, 0, 0, 0, craft, gun), FIRE_OK);
      WorldObject* p = newest();
      widest = std::max(
          widest, closest_approach(p->body->position, p->body->velocity, enemy->body->position, enemy->body->velocity));
      obj_destroy(p);
    }
    EXPECT_LE(widest, r.bound);
    EXPECT_GE(widest, r.spread);
  }
}

// A torpedo flies into a craft ahead: the craft gets the spin and, four ticks later, the
// collision with the hit record; the torpedo ends.
TEST_F(FireTest, AProjectileHitsThroughTheWorldStepWithItsPayloads) {
  WorldObject* craft = make_craft(1, {0, 0, 0});
  WorldObject* enemy = make_craft(2, {0, 0, 20000});
  Launcher* torpedo = launcher_add_torpedo(craft, 0, 0, 100, 0, 0);
  ASSERT_EQ(launcher_fire(enemy, 0, 0, 0, craft, torpedo), FIRE_OK);
  WorldObject* shot = newest();
  EXPECT_EQ(shot->controller->role_bits, 0x80u | 0x20u);
  EXPECT_EQ(shot->controller->owner, craft);
  EXPECT_EQ(reinterpret_cast<Vec3*>(shot->controller->slot[SLOT_HOME]), &torpedo->mount_offset);
  EXPECT_NEAR(shot->body->velocity.z, 17000.0f, 1.0f);
  EXPECT_EQ(shot->controller->root->centre.z, 100.0f) << "its parts are placed at the muzzle, not the origin";
  run_frames(40);
  EXPECT_FALSE(obj_is_active(shot)) << "the torpedo ended at the hit";
  ASSERT_EQ(spins().size(), 1u);
  EXPECT_EQ(spins()[0].obj, enemy);
  EXPECT_EQ(spins()[0].strength, 500.0f);
  ASSERT_EQ(hits().size(), 1u);
  const HitInfo& h = hits()[0];
  EXPECT_EQ(hit_objects()[0], enemy);
  EXPECT_EQ(h.hitter, craft);
  EXPECT_EQ(h.damage, 800000) << "a missile hits at falloff 0.5: damage / (2 x 0.5)";
  EXPECT_EQ(h.impact_value, (int32_t)(5.0f * 160.0f / 1.5f));
  EXPECT_EQ(h.hitter_mass, 100.0f);
  EXPECT_EQ(h.part, enemy->controller->root);
}

// Gun shots hit through their ray: the shot's forward line this step must reach the part
// (a sphere-only part at once, a boxed part where the line enters a box); a part that
// collides by sphere overlap is never ray tested, and a line beside the part misses.
TEST_F(FireTest, GunShotsHitThroughTheirRayWithTheirPayloads) {
  CollisionBox box{{300, 300, 300}, {-300, -300, -300}, nullptr, 0x300};
  CollisionBoxSet set{};
  set.boxes = &box;
  struct Row {
    const char* what;
    uint32_t flags;
    CollisionBoxSet* boxes;
    double beside;
    bool hit;
    float offset_z;  // of the hit point from the target
  };
  const Row rows[] = {{"a sphere-only part", PART_SPHERE_HIT_B, nullptr, 0, true, 0.0f},
                      {"a boxed part", 0, &set, 0, true, -300.0f},
                      {"beside a boxed part", 0, &set, 400, false, 0.0f},
                      {"a part that collides by overlap", PART_SPHERE_HIT, nullptr, 0, false, 0.0f}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    world_reset();
    hits().clear();
    spins().clear();
    WorldObject* craft = make_craft(1, {0, 0, 0});
    WorldObject* enemy = make_craft(2, {r.beside, 0, 30000});
    PartNode* root = enemy->controller->root;
    root->flags = (root->flags & ~(uint32_t)(PART_SPHERE_HIT | PART_SPHERE_HIT_B)) | r.flags;
    root->boxes = r.boxes;
    enemy->controller->slot[SLOT_HIT_BITS] = 0;
    Launcher* gun = launcher_add_gun(craft, 0, 0, 0, 0, 0);
    ASSERT_EQ(launcher_fire(r.beside ? nullptr : enemy, 0, 0, 0, craft, gun), FIRE_OK);
    WorldObject* shot = newest();
    run_frames(3);
    EXPECT_EQ(obj_is_active(shot), !r.hit);
    ASSERT_EQ(hits().size(), r.hit ? 1u : 0u);
    ASSERT_EQ(spins().size(), r.hit ? 1u : 0u);
    if (!r.hit) continue;
    EXPECT_EQ(spins()[0].strength, 500.0f);
    const HitInfo& h = hits()[0];
    EXPECT_EQ(hit_objects()[0], enemy);
    EXPECT_EQ(h.part, root);
    EXPECT_EQ(h.hitter, craft);
    EXPECT_EQ(h.damage, 75) << "within the gun's reach: damage / 2";
    EXPECT_EQ(h.hitter_mass, 0.0f);
    EXPECT_NEAR(h.offset.z, r.offset_z, 1.0f);
    EXPECT_GT(h.hitter_velocity.z, 500000.0f);
    if (r.boxes) {
      EXPECT_EQ(enemy->controller->slot[SLOT_HIT_BITS], 0x300) << "the box's subsystem bits";
    }
  }
}

TEST_F(FireTest, AShotThatMissesEndsAfterItsLife) {
  WorldObject* craft = make_craft(1, {0, 0, 0});
  make_craft(2, {0, 300000, 0});
  Launcher* gun = launcher_add_gun(craft, 0, 0, 0, 0, 0);
  ASSERT_EQ(launcher_fire(nullptr, 0, 0, 0, craft, gun), FIRE_OK);
  WorldObject* shot = newest();
  EXPECT_EQ(shot->controller->transform_fn, vfx_streak_update);
  EXPECT_EQ(shot->body->radius, 600000.0f) << "a gun shot's reach is its speed";
  EXPECT_TRUE(shot->controller->root->flags & PART_RAY_TESTED);
  run_frames(56);  // 392 ticks
  EXPECT_TRUE(obj_is_active(shot));
  run_frames(2);
  EXPECT_FALSE(obj_is_active(shot));
  EXPECT_TRUE(hits().empty());
  EXPECT_TRUE(spins().empty());
}

// A shot ends by a message to itself after its life; while the message queue is full
// the launcher is refused instead of making a shot that would never end.
TEST_F(FireTest, AFullMessageQueueRefusesAShotThatCouldNotEnd) {
  WorldObject* craft = make_craft(1, {0, 0, 0});
  Launcher* gun = launcher_add_gun(craft, 0, 0, 0, 0, 0);
  while (msg_post(craft->mailbox, craft->mailbox, 100000, MSG_SHAKE_END, 0, nullptr)) {
  }
  const size_t before = world_test::active_list().size();
  EXPECT_EQ(launcher_fire(nullptr, 0, 0, 0, craft, gun), FIRE_NOT_NOW);
  EXPECT_EQ(world_test::active_list().size(), before);
  EXPECT_EQ(gun->cooldown, 0.0f);
  msg_delete_for(craft->mailbox);
  ASSERT_EQ(launcher_fire(nullptr, 0, 0, 0, craft, gun), FIRE_OK);
  WorldObject* shot = newest();
  run_frames(58);  // 406 ticks
  EXPECT_FALSE(obj_is_active(shot)) << "the shot ends after its life";
}

// The particle effects of firing are the particle module's own: a cannon shot trails a
// simulated streak emitter that goes back to its pool when the shot ends, and the glowing
// gun hangs a ramped beam and orbiting sparks on its craft.
TEST_F(FireTest, FiringMakesParticleEffectsThatEndWithTheShot) {
  WorldObject* craft = make_craft(1, {0, 0, 0});
  Launcher* cannon = launcher_add_cannon(craft, 0, 0, 0, 0, 0);
  ASSERT_EQ(launcher_fire(nullptr, 0, 0, 0, craft, cannon), FIRE_OK);
  WorldObject* shot = newest();
  PartNode* trail = shot->controller->root->child;
  ASSERT_NE(trail, nullptr);
  ASSERT_TRUE(trail->flags & PART_PARTICLES);
  ParticleEmitter* e = trail->emitter;
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->kind, EMIT_KIND_STREAK);
  EXPECT_EQ(e->flags & (EMIT_SIMULATED | EMIT_NO_INHERIT), EMIT_SIMULATED | EMIT_NO_INHERIT);
  EXPECT_EQ(e->life, 450);
  EXPECT_TRUE(shot->body->flags & BODY_NO_DAMAGE);
  EXPECT_EQ(fx_emitters_in_use(true), 1);
  run_frames(60);
  EXPECT_FALSE(obj_is_active(shot));
  EXPECT_EQ(fx_emitters_in_use(true), 0) << "the trail ends with its shot";

  WorldObject* glowing = make_craft(1, {0, 50000, 0});
  ASSERT_NE(launcher_add_gun_glowing(glowing, 0, 0, 0, 0, 0), nullptr);
  int16_t kinds[2] = {-1, -1};
  uint32_t flags[2] = {0, 0};
  int n = 0;
  for (PartNode* p = glowing->controller->root->child; p && n < 2; p = p->sibling)
    if (p->emitter) kinds[n] = p->emitter->kind, flags[n++] = p->emitter->flags;
  ASSERT_EQ(n, 2);
  EXPECT_EQ(kinds[0], EMIT_KIND_STREAK);
  EXPECT_TRUE(flags[0] & EMIT_BEAM);
  EXPECT_EQ(kinds[1], EMIT_KIND_PLAIN);
  EXPECT_TRUE(flags[1] & EMIT_ORBIT);
}

// Who absorbs a gun hit: a craft that takes no damage always; a turret crew when the
// hit turns it to the attacker (the crews choose their targets before they absorb), which
// it does for a craft of another side, never for one of its own side; and
// never a craft marked as one that never absorbs.
TEST_F(FireTest, ShieldsAndCrewsAbsorbHits) {
  struct Row {
    const char* name;
    bool no_damage, crew, never_absorbs;
    int16_t attacker_side;
    bool absorbed;
  };
  const Row rows[] = {{"no crew", false, false, false, 1, false},
                      {"takes no damage", true, false, false, 1, true},
                      {"the crew turns to an enemy attacker", false, true, false, 1, true},
                      {"the crew does not turn to its own side", false, true, false, 2, false},
                      {"crew, but never absorbs", false, true, true, 1, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    world_reset();
    spins().clear();
    hits().clear();
    WorldObject* craft = make_craft(r.attacker_side, {0, 0, 0});
    WorldObject* enemy = make_craft(2, {0, 0, 30000});
    if (r.no_damage) enemy->body->flags |= BODY_NO_DAMAGE;
    if (r.never_absorbs) enemy->flags |= OBJ_MARK_C;
    AiPilot* p = enemy->body->pilot;
    p->turret_count = r.crew ? 1 : 0;
    p->turrets[0] = TurretSlot{enemy, 100};  // aimed at nothing useful until the hit
    Launcher* gun = launcher_add_gun(craft, 0, 0, 0, 0, 0);
    ASSERT_EQ(launcher_fire(enemy, 0, 0, 0, craft, gun), FIRE_OK);
    WorldObject* shot = newest();
    Vec3 at{0, 0, 29500};
    int16_t handled = 0;
    projectile_on_hit(shot, shot->controller->root, enemy, enemy->controller->root, &handled, &at);
    projectile_on_hit(shot, shot->controller->root, enemy, enemy->controller->root, &handled, &at);  // ignored
    shot->controller->root->flags &= ~(uint32_t)PART_COLLIDABLE;  // this hit was by hand: no second by its ray
    if (r.crew) {
      EXPECT_EQ(p->turrets[0].target, r.attacker_side == 1 ? craft : nullptr);
    }
    run_frames(2);
    EXPECT_FALSE(obj_is_active(shot));
    ASSERT_EQ(spins().size(), 1u);
    EXPECT_EQ(spins()[0].strength, r.absorbed ? 2000.0f : 500.0f);
    ASSERT_EQ(hits().size(), r.absorbed ? 0u : 1u);
    if (!r.absorbed) {
      EXPECT_EQ(hits()[0].damage, 75) << "a gun within its reach: damage / 2";
      EXPECT_EQ(hits()[0].impact_value, (int32_t)(5.0f * 55.0f / 2.0f));
      EXPECT_EQ(enemy->controller->target, craft);
      EXPECT_EQ(enemy->controller->target_aux, 75);
    }
  }
}

// The player's shots that land count one hit each, a gun's or a torpedo's, absorbed by a
// crew or not, on a craft the mission follows or on one it does not: the debriefing's hit
// ratio never passes 100%.
TEST_F(FireTest, EachOfThePlayersShotsThatLandCountsOneHit) {
  struct Row {
    const char* name;
    bool gun, crew, tracked;
  };
  const Row rows[] = {{"a gun's shot", true, false, true},
                      {"a torpedo", false, false, true},
                      {"a gun's shot a crew absorbs", true, true, true},
                      {"a gun's shot at a craft the mission does not follow", true, false, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    world_reset();
    stats_reset();
    spins().clear();
    WorldObject* craft = make_craft(1, {0, 0, 0});
    WorldObject* enemy = make_craft(2, {0, 0, 20000});
    g_player_craft = g_controlled_object = craft;
    if (r.tracked) {
      ASSERT_EQ(stats_track_object(enemy), 255);
    }
    AiPilot* p = enemy->body->pilot;
    p->turret_count = r.crew ? 1 : 0;
    p->turrets[0] = TurretSlot{craft, 100};
    Launcher* l = r.gun ? launcher_add_gun(craft, 0, 0, 0, 0, 0) : launcher_add_torpedo(craft, 0, 0, 100, 0, 0);
    ASSERT_EQ(launcher_fire(enemy, 0, 0, 0, craft, l), FIRE_OK);
    WorldObject* shot = newest();
    run_frames(40);
    EXPECT_FALSE(obj_is_active(shot)) << "the shot landed";
    // A torpedo's own impact by the target adds a spin of its own: only the strength of the
    // hit's spin tells whether the crew absorbed it.
    const bool absorbed =
        std::any_of(spins().begin(), spins().end(), [](const Spin& sp) { return sp.strength == 2000.0f; });
    EXPECT_EQ(absorbed, r.crew);
    EXPECT_EQ(r.gun ? g_gun_shots : g_missile_shots, 1);
    EXPECT_EQ(r.gun ? g_gun_hits : g_missile_hits, 1);
    EXPECT_EQ(r.gun ? g_missile_hits : g_gun_hits, 0);
    if (r.tracked) {
      EXPECT_EQ(stats_find((int32_t)enemy->controller->slot[SLOT_STATS_SERIAL])->hits, 1);
    }
    g_player_craft = g_controlled_object = nullptr;
  }
}

// A shot's ray that crosses two parts of a craft in one pass (the narrow phase reports
// each) lands once: one hit message, one hit counted.
TEST_F(FireTest, AShotThatCrossesTwoPartsLandsOnce) {
  stats_reset();
  stats_reset();
  WorldObject* craft = make_craft(1, {0, 0, 0});
  WorldObject* enemy = make_craft(2, {0, 0, 20000});
  g_player_craft = g_controlled_object = craft;
  // Only a grandchild and the second child answer, one behind the other on the line of fire.
  PartNode* root = enemy->controller->root;
  root->flags &= ~(uint32_t)PART_COLLIDABLE;
  PartNode* first = part_add_child(root, nullptr, 0, 0, 0);
  PartNode* grandchild = part_add_child(first, nullptr, 0, 0, -200);
  PartNode* second = part_add_child(root, nullptr, 0, 0, 200);
  first->flags &= ~(uint32_t)PART_COLLIDABLE;
  for (PartNode* p : {grandchild, second}) {
    p->flags |= PART_SPHERE_HIT_B;
    p->radius = 150;
  }
  coll_update_tree(enemy);
  Launcher* gun = launcher_add_gun(craft, 0, 0, 0, 0, 0);
  ASSERT_EQ(launcher_fire(enemy, 0, 0, 0, craft, gun), FIRE_OK);
  run_frames(5);
  EXPECT_EQ(hits().size(), 1u);
  EXPECT_EQ(spins().size(), 1u);
  EXPECT_EQ(g_gun_shots, 1);
  EXPECT_EQ(g_gun_hits, 1);
  g_player_craft = g_controlled_object = nullptr;
}

TEST_F(FireTest, GunFalloffDivisionsAreGuarded) {
  EXPECT_EQ(fire_gun_falloff(5000.0f, 200000.0f), 1.0f) << "within the reach";
  EXPECT_FLOAT_EQ(fire_gun_falloff(20000.0f, 200000.0f), 4.0f) << "twice the reach: the square law";
  EXPECT_EQ(fire_gun_falloff(50.0f, 0.0f), 1.0f) << "a launcher without a reach has no falloff";
  EXPECT_EQ(fire_hit_damage(150, 4.0f), 18);
  EXPECT_EQ(fire_hit_damage(150, 0.0f), 75000) << "a zero falloff is kept off 0";
  EXPECT_LT(std::abs(fire_hit_impact(55, -1.0f)), 2000000001) << "f - K_blast = 0 is kept off 0";
  EXPECT_EQ(fire_hit_impact(55, 1.0f), 137);
}

TEST_F(FireTest, AGuidedMissileMeetsPointDefence) {
  WorldObject* craft = make_craft(1, {0, 0, 0});
  WorldObject* enemy = make_craft(2, {0, 0, 30000});
  craft->body->target = enemy;
  Launcher* rack = launcher_add_guided_missile(craft, 0, 0, 0, 0, 0);
  ASSERT_EQ(launcher_fire(enemy, 0, 0, 0, craft, rack), FIRE_OK);
  WorldObject* missile = newest();
  EXPECT_EQ(missile->think_fn, beh_guided_missile);
  EXPECT_EQ(missile->controller->role_bits & 0x30u, 0x10u);
  EXPECT_EQ(missile->body->target, enemy);
  EXPECT_EQ(missile->body->health, 70);
  ASSERT_NE(missile->body->flight_model, nullptr);
  EXPECT_EQ(missile->body->flight_model->pitch_rate, 800.0f);
  EXPECT_EQ(missile->body->flight_model->drive_top_speed, 3.2e10f);
  // No point-defence launcher: the flag goes. With a ready one, it fires at the missile.
  enemy->body->pilot->flags |= PILOT_ROCKET_POD;
  int16_t handled = 0;
  Vec3 at{0, 0, 29500};
  projectile_on_hit(missile, missile->controller->root, enemy, enemy->controller->root, &handled, &at);
  EXPECT_FALSE(enemy->body->pilot->flags & PILOT_ROCKET_POD);
  // The missile comes from behind: a point-defence mount covers every direction.
  Launcher* pd = launcher_add_gun(enemy, 0, 0, 0, 0, DIR_SECTOR_ALL);
  pd->group = GROUP_POINT_DEFENCE;
  pd->flags |= LAUNCHER_READY;
  enemy->body->pilot->flags |= PILOT_ROCKET_POD;
  const size_t before = world_test::active_list().size();
  launcher_fire_retaliation(enemy, missile);
  EXPECT_EQ(world_test::active_list().size(), before + 1);
  EXPECT_EQ(newest()->controller->owner, enemy);
}

TEST_F(FireTest, AutomaticFireShootsOneGunAtAutoTargetsOnly) {
  WorldObject* craft = make_craft(1, {0, 0, 0});
  WorldObject* mine = make_craft(2, {0, 0, 20000});
  launcher_add_gun(craft, 0, 0, 0, 0, 0);
  launcher_add_gun(craft, 0, 0, 0, 0, 0);
  craft->controller->nearest = mine;
  const size_t base = world_test::active_list().size();
  launchers_autofire(craft->body->launchers, craft);
  EXPECT_EQ(world_test::active_list().size(), base) << "not an auto target";
  mine->controller->role_bits |= ROLE_AUTO_TARGET;
  g_controlled_object = craft;
  launchers_autofire(craft->body->launchers, craft);
  EXPECT_EQ(world_test::active_list().size(), base) << "never for the controlled object";
  g_controlled_object = nullptr;
  launchers_autofire(craft->body->launchers, craft);
  EXPECT_EQ(world_test::active_list().size(), base + 1) << "one gun per call";
  // The cooldown counts down and the launcher becomes ready again.
  Launcher* first = craft->body->launchers;
  EXPECT_EQ(first->cooldown, 100.0f);
  for (int i = 0; i < 10; i++) launchers_cool_down(craft->body->launchers);
  EXPECT_EQ(first->cooldown, 0.0f);
  EXPECT_TRUE(first->flags & LAUNCHER_READY);
}

// Twenty craft in two wings fire guns, missiles, guided missiles and torpedoes at each
// other for 10,000 frames; now and then a craft dies and is replaced. The pools hold: the
// object pool may fill (then launcher_fire refuses cleanly), but nothing overruns it,
// every launcher comes back with its craft, and the lists stay whole.
TEST_F(FireTest, TwentyCraftFireForTenThousandFramesWithinThePools) {
  constexpr int CRAFT = 20, FRAMES = 10000;
  auto spawn = [](int i) {
    const int16_t side = (int16_t)(1 + i % 2);
    const double x = side == 1 ? -40000.0 : 40000.0;
    WorldObject* o = make_craft(side, {x, (double)(i / 2) * 4000.0 - 20000.0, 0}, 800.0f);
    // The wings face each other, so that the enemy lies in the mounts' cones.
    const Vec3 facing{side == 1 ? 1.0f : -1.0f, 0.0f, 0.0f}, up{0.0f, 1.0f, 0.0f};
    mat4_look_along(&facing, &up, &o->body->matrix);
    launcher_add_gun(o, 0, 0, 200, 0, 0);
    launcher_add_missile_rack(o, 300, 0, 0, 0, 0);
    launcher_add_guided_missile(o, -300, 0, 0, 0, 0);
    launcher_add_torpedo(o, 0, -200, 0, 0, 0);
    return o;
  };
  // The default hit reaction ends an unpiloted object (a blast at the end of its time).
  g_world_hooks.hit_react = [](WorldObject* o, const HitInfo*) {
    if (!o->body->pilot) msg_post(o->mailbox, o->mailbox, 0, MSG_DESTROY, 0, nullptr);
  };
  std::vector<WorldObject*> craft;
  for (int i = 0; i < CRAFT; i++) craft.push_back(spawn(i));
  int32_t fired = 0, full = 0, max_objects = 0, max_launchers = 0;
  sw_srand(5);
  for (int frame = 0; frame < FRAMES; frame++) {
    for (int i = 0; i < CRAFT; i++) {
      WorldObject* o = craft[(size_t)i];
      WorldObject* enemy = craft[(size_t)((i + 1 + 2 * (sw_rand() % (CRAFT / 2))) % CRAFT)];
      o->body->target = enemy;
      launchers_cool_down(o->body->launchers);
      if (sw_rand() % 4 != 0) continue;  // a pilot fires now and then, as its behaviours let it
      for (Launcher* l = o->body->launchers; l; l = l->next) {
        const int16_t r = launcher_fire(enemy, 0, 0, 0, o, l);
        fired += r == FIRE_OK ? 1 : 0;
        full += r == FIRE_NOT_NOW && !(l->flags & LAUNCHER_EMPTY) ? 1 : 0;
      }
    }
    run_frames(1, 1 + sw_rand() % 20);
    if (frame % 500 == 499) {
      const int i = sw_rand() % CRAFT;
      obj_destroy(craft[(size_t)i]);
      craft[(size_t)i] = spawn(i);
      ASSERT_NE(craft[(size_t)i], nullptr);
    }
    max_objects = std::max(max_objects, (int32_t)world_test::active_list().size());
    max_launchers = std::max(max_launchers, launcher_pool_in_use());
    ASSERT_EQ(launcher_pool_in_use(), CRAFT * 4) << "frame " << frame;
  }
  EXPECT_EQ(world_test::check_invariants(), "");
  EXPECT_LE(max_objects, OBJ_POOL_SIZE);
  EXPECT_GT(fired, 10000);
  EXPECT_GT(hits().size(), 100u) << "missiles and torpedoes found their targets";
  RecordProperty("fired", fired);
  RecordProperty("max_objects", max_objects);
  RecordProperty("refused_full", full);
  std::printf("fired %d, refused for a full pool %d, most objects %d, hits %d\n", fired, full, max_objects,
              (int)hits().size());
  RecordProperty("hits", (int)hits().size());
}

}  // namespace
