// Sides, cones and targeting: cones, sectors, limits and corners, identification noise,
// census, nearest queries, turret choice, condition and threat, pickers and aimed fire.
#include <cmath>

#include "ai/sides.h"
#include "ai/tuning.h"
#include "combat/target.h"
#include "combat/target_tuning.h"
#include "gfx/random.h"
#include "script/hooks.h"
#include "scene/cam.h"
#include "tests/combat/combat_fixture.h"

namespace {

using combat_test::make_craft;

class TargetTest : public combat_test::CombatTest {};

// A unit direction at yaw degrees from the sector's axis (toward -X) and pitch degrees up,
// turned into the craft's frame for the sector of the direction code.
Vec3 dir_at(int16_t direction, float yaw, float pitch) {
  const double y = yaw * MATH_DEG_TO_RAD, p = pitch * MATH_DEG_TO_RAD;
  Vec3 out;
  mount_dir_rotate(direction, (float)(-std::sin(y) * std::cos(p)), (float)std::sin(p),
                   (float)(std::cos(y) * std::cos(p)), &out);
  return out;
}

uint8_t in_cone(int16_t direction, Vec3 v, float scale = 1000.0f) {
  return sensor_cone_contains(nullptr, v.x * scale, v.y * scale, v.z * scale, direction, nullptr);
}

TEST_F(TargetTest, ConesAcceptWhatTheirHalfAnglesShow) {
  struct Row {
    int16_t direction;
    float yaw, pitch;
    uint8_t inside;
  };
  const Row rows[] = {// Every class of sector 1 holds its axis; the standard class ends at 29 degrees both ways.
                      {0x001, 0, 0, 255},
                      {0x021, 0, 0, 255},
                      {0x031, 0, 0, 255},
                      {0x041, 0, 0, 255},
                      {0x101, 0, 0, 255},
                      {0x201, 0, 0, 255},
                      {0x301, 0, 0, 255},
                      {0x401, 0, 0, 255},
                      {0x001, 28, 0, 255},
                      {0x001, 30, 0, 0},
                      {0x001, -28, 0, 255},
                      {0x001, 0, 28, 255},
                      {0x001, 0, 30, 0},
                      {0x001, 0, -30, 0},
                      // Narrow 14, pin 3 (in both directions for the pin), wide vertical 69, half space.
                      {0x041, 13, 0, 255},
                      {0x041, 15, 0, 0},
                      {0x031, 2, 0, 255},
                      {0x031, 4, 0, 0},
                      {0x031, 0, 4, 0},
                      {0x301, 0, 68, 255},
                      {0x301, 0, 70, 0},
                      {0x401, 0, 13, 255},
                      {0x401, 0, 15, 0},
                      {0x021, 85, 0, 255},
                      {0x021, 95, 0, 0},
                      // Above only and below only take any elevation on their side.
                      {0x101, 0, 80, 255},
                      {0x101, 0, -1, 0},
                      {0x201, 0, -80, 255},
                      {0x201, 0, 1, 0},
                      // The turned sectors: the same angles about their own axes.
                      {0x003, 28, 0, 255},
                      {0x003, 30, 0, 0},
                      {0x006, -28, 10, 255},
                      {0x008, 0, 0, 255},
                      {0x005, 0, 0, 255},
                      // Every direction; no sector.
                      {0x009, 180, 80, 255},
                      {0x000, 28, 0, 255}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.direction << std::dec << " " << r.yaw << " " << r.pitch);
    EXPECT_EQ(in_cone(r.direction, dir_at(r.direction, r.yaw, r.pitch)), r.inside);
  }
  // The axis of sector 1 lies behind sector 5 whatever its class.
  for (int16_t cls : {0x000, 0x020, 0x030, 0x040, 0x300}) EXPECT_EQ(in_cone(cls | 5, Vec3{0, 0, 1}), 0) << cls;
  // Straight above (no horizontal part) and the mount's own point divide by nothing.
  EXPECT_EQ(in_cone(0x001, Vec3{0, 1, 0}), 0);
  EXPECT_EQ(in_cone(0x101, Vec3{0, 1, 0}), 0);
  EXPECT_EQ(sensor_cone_contains(nullptr, 0, 0, 0, 0x001, nullptr), 0);
}

TEST_F(TargetTest, AGunRefusesPointsBeyondItsReachUnlessThePlayerOrForcedFireShoots) {
  WorldObject* craft = make_craft(1, {0, 0, 0});
  Launcher* gun = launcher_add_gun(craft, 0, 0, 0, 0, 9);
  gun->reload = 1000.0f;
  EXPECT_EQ(sensor_cone_contains(craft, 0, 0, 1999, 9, gun), 255);
  EXPECT_EQ(sensor_cone_contains(craft, 0, 0, 2000, 9, gun), 0);
  EXPECT_EQ(sensor_cone_contains(craft, 0, 0, 2000, 9, nullptr), 255);
  g_forced_fire = 255;
  EXPECT_EQ(sensor_cone_contains(craft, 0, 0, 5000, 9, gun), 255);
  g_forced_fire = 0;
  g_controlled_object = craft;
  EXPECT_EQ(sensor_cone_contains(craft, 0, 0, 5000, 9, gun), 255);
  g_controlled_object = nullptr;
  gun->flags &= ~(uint32_t)LAUNCHER_GUN;
  EXPECT_EQ(sensor_cone_contains(craft, 0, 0, 5000, 9, gun), 255);
}

TEST_F(TargetTest, SectorsAxesAndDistancesAgree) {
  for (int16_t k = 1; k <= 8; k++) {
    SCOPED_TRACE(k);
    Vec3 axis, turned;
    mount_dir_vector(&axis, k);
    mount_dir_rotate(k, 0, 0, 1, &turned);
    EXPECT_NEAR(turned.x, axis.x, 1e-6f);
    EXPECT_NEAR(turned.z, axis.z, 1e-6f);
    EXPECT_NEAR(vec3_length(&axis), 1.0f, 1e-6f);
    EXPECT_EQ(sector_of_vector(axis.x, 5.0f, axis.z), k);
    EXPECT_EQ(in_cone(k, axis), 255);
    EXPECT_EQ(sector_distance(k, k), 0);
  }
  // Boundaries at 22.5 degrees either side of an axis; x = 0 is the axis sector.
  EXPECT_EQ(sector_of_vector(-0.38f, 0, 1), 1);
  EXPECT_EQ(sector_of_vector(-0.42f, 0, 1), 2);
  EXPECT_EQ(sector_of_vector(0, 0, -1), 5);
  EXPECT_EQ(sector_of_vector(0, 0, 0), 7);
  struct Row {
    int16_t direction, sector, distance;
  };
  const Row rows[] = {{1, 5, 4}, {1, 8, 1}, {2, 7, 3}, {8, 1, 1}, {0x341, 3, 2}, {9, 1, 0},
                      {0, 8, 0}, {4, 1, 3}, {1, 4, 3}, {6, 1, 3}};  // an offset of 5 is 3 the other way round
  for (const Row& r : rows)
    EXPECT_EQ(sector_distance(r.direction, r.sector), r.distance) << r.direction << " " << r.sector;
  // The aim frame looks along its direction turned to the sector.
  Mat4 m;
  mount_aim_matrix(1, &m, 0, 0, 1);
  EXPECT_NEAR(m.m[10], 1.0f, 1e-6f);
  int16_t heading, pitch;
  dir_to_heading_pitch(1, 1, 0, &heading, &pitch);
  EXPECT_EQ(heading, 90);
  EXPECT_EQ(pitch, 45);
}

TEST_F(TargetTest, LimitsAndCornersFollowTheClassTables) {
  float pmax, pmin, ymax, ymin, h_lo, h_hi, v_hi, v_lo;
  sensor_cone_limits(0x431, &pmax, &pmin, &ymax, &ymin, &h_lo, &h_hi, &v_hi, &v_lo);
  EXPECT_EQ(pmax, 14);
  EXPECT_EQ(pmin, -14);
  EXPECT_EQ(ymax, 3);
  EXPECT_EQ(h_lo, -0.052f);
  EXPECT_EQ(v_hi, 0.259f);
  sensor_cone_limits(0x001, &pmax, &pmin, &ymax, &ymin, &h_lo, &h_hi, &v_hi, &v_lo);
  EXPECT_EQ(pmax, 29);
  EXPECT_EQ(ymin, -29);
  EXPECT_EQ(h_hi, 0.5f);

  // Sector 1 standard: (h_lo, v_hi) first, z completing a unit vector.
  Vec3 c[4], axis;
  sensor_cone_corner_vectors(0x001, c, &axis);
  EXPECT_FLOAT_EQ(c[0].x, -0.5f);
  EXPECT_FLOAT_EQ(c[0].y, 0.5f);
  EXPECT_NEAR(c[0].z, std::sqrt(0.5f), 1e-6f);
  EXPECT_FLOAT_EQ(c[2].x, 0.5f);
  EXPECT_FLOAT_EQ(c[2].y, -0.5f);
  // Sector 3 (-X): corners and axis turn a quarter toward -X.
  sensor_cone_corner_vectors(0x003, c, &axis);
  EXPECT_NEAR(axis.x, -1.0f, 1e-6f);
  EXPECT_NEAR(c[0].x, -std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(c[0].z, -0.5f, 1e-6f);  // the mount's left lies toward the tail
  // Half space with the wide vertical class: sines whose squares pass 1 still give unit corners.
  sensor_cone_corner_vectors(0x321, c, &axis);
  for (const Vec3& v : c) {
    EXPECT_FALSE(std::isnan(v.z));
    EXPECT_NEAR(vec3_length(&v), 1.0f, 1e-5f);
  }
}

// The weapon view's cone record takes the limits and corners of the craft's first mount.
TEST_F(TargetTest, TheWeaponViewTakesItsConeFromTheFirstMount) {
  SensorCone cone{};
  WorldObject* craft = ai_test::make_craft(0x84, {0, 0, 0}, 1);
  WeaponViewMount mount{};
  EXPECT_FALSE(weapon_view_mount(craft, &mount, &cone)) << "no launchers";
  Launcher* first = launcher_add_gun(craft, 100, 0, 300, 0, 0x437);
  launcher_add_gun(craft, 0, 0, 0, 0, 0x001);
  ASSERT_TRUE(weapon_view_mount(craft, &mount, &cone));
  EXPECT_EQ(mount.launcher, first);
  EXPECT_EQ(mount.direction, 0x437);
  EXPECT_EQ(mount.mount_yaw, g_dir_yaw[7]);
  EXPECT_EQ(mount.offset.x, 100.0f);
  EXPECT_EQ(cone.pitch_max, 14.0f);
  EXPECT_EQ(cone.pitch_min, -14.0f);
  EXPECT_EQ(cone.yaw_max, 3.0f);
  EXPECT_EQ(cone.yaw_min, -3.0f);
  Vec3 c[4], axis;
  sensor_cone_corner_vectors(0x437, c, &axis);
  EXPECT_NEAR(cone.axis.x, 1.0f, 1e-6f) << "sector 7 looks along +X";
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(cone.corners[i].x, c[i].x);
    EXPECT_EQ(cone.corners[i].z, c[i].z);
  }
  sensor_cone_corners(nullptr, 0x437);  // nothing to fill
}

// How many numbers sw_rand handed out since the seed.
int32_t draws_since_seed(uint32_t seed, int32_t next) {
  sw_srand(seed);
  for (int32_t n = 0; n < 1000; n++)
    if (sw_rand() == next) return n;
  return -1;
}

TEST_F(TargetTest, NoisePassesRunPerStepAndTheLoopIsBounded) {
  WorldObject* o = make_craft(2, {0, 0, 0});
  const uint32_t truth = o->controller->role_bits;
  SensorNoise noise{1000.0f, 10.0f};
  EXPECT_EQ(faction_bits_with_jamming(&noise, o, 1001.0f), 0u);
  EXPECT_EQ(faction_bits_with_jamming(&noise, o, 9.9f), truth);
  // Distance 25, step 10: three passes, each one draw plus a second when the first is odd.
  sw_srand(7);
  faction_bits_with_jamming(&noise, o, 25.0f);
  const int32_t after = sw_rand();
  sw_srand(7);
  int32_t expected = 0;
  for (int pass = 0; pass < 3; pass++) {
    expected++;
    if (sw_rand() & 1) sw_rand(), expected++;
  }
  EXPECT_EQ(draws_since_seed(7, after), expected);
  // A step of 0 (which would never end) sees true bits; a tiny step stops at the bound.
  SensorNoise none{1000.0f, 0.0f};
  EXPECT_EQ(faction_bits_with_jamming(&none, o, 500.0f), truth);
  SensorNoise tiny{1e30f, 1e-20f};
  sw_srand(7);
  faction_bits_with_jamming(&tiny, o, 1e20f);
  const int32_t next = sw_rand();
  const int32_t n = draws_since_seed(7, next);
  EXPECT_GE(n, TARGET_MAX_NOISE_PASSES);
  EXPECT_LE(n, 2 * TARGET_MAX_NOISE_PASSES);
}

TEST_F(TargetTest, CensusAndNearestQueries) {
  WorldObject* a = make_craft(1, {0, 0, 0});
  WorldObject* b = make_craft(1, {0, 0, 5000});
  WorldObject* far = make_craft(2, {0, 0, 1e9});
  WorldObject* near = make_craft(2, {0, 0, 3000});
  world_test::make_object(0, {0, 0, 100})->controller->role_bits = 0x100;  // pilotless
  g_world_hooks.census_by_side();
  EXPECT_EQ(g_side_census[1], 2);
  EXPECT_EQ(g_side_census[2], 2);
  EXPECT_EQ(g_side_census[0], 0);

  // Range 0 is any distance; want 0 takes everything not rejected; from and the ignored object never.
  EXPECT_EQ(find_nearest_by_faction(nullptr, 0x100 | 0x4, 0, a, 0), near);
  EXPECT_EQ(find_nearest_by_faction(nullptr, 0, 0x80, a, 0)->body->pilot, nullptr);
  EXPECT_EQ(find_nearest_by_faction(nullptr, 0x80, 0, a, 0), b);
  g_ai_ignored_object = near;
  EXPECT_EQ(find_nearest_by_faction(nullptr, 0x104, 0, a, 0), far);
  EXPECT_EQ(find_nearest_by_faction(nullptr, 0x104, 0, a, 1e8f), nullptr);
  g_ai_ignored_object = nullptr;
  EXPECT_EQ(find_nearest_by_faction(nullptr, 0x104, 0, a, 3000.0f), nullptr);  // strictly nearer
  EXPECT_EQ(g_ai_hooks.find_nearest_by_faction(nullptr, 0x104, 0, a, 3001.0f), near);

  // Visible enemies: noticed, in the cone, hostile or the attacker that aims at me.
  EXPECT_EQ(find_nearest_visible_enemy(nullptr, 0x100, 0, a, 1e10f, 1), nullptr);
  near->flags |= OBJ_NOTICED;
  far->flags |= OBJ_NOTICED;
  b->flags |= OBJ_NOTICED;
  EXPECT_EQ(find_nearest_visible_enemy(nullptr, 0x100, 0, a, 1e10f, 1), near);
  EXPECT_EQ(find_nearest_visible_enemy(nullptr, 0x100, 0, a, 1e10f, 5), nullptr);
  a->controller->target = b;
  EXPECT_EQ(find_nearest_visible_enemy(nullptr, 0x200, 0, a, 1e10f, 1), nullptr);
  b->body->target = a;
  EXPECT_EQ(find_nearest_visible_enemy(nullptr, 0x200, 0, a, 1e10f, 1), b);
}

TEST_F(TargetTest, TurretSlotsAreClaimedAndChooseByHalfAndLoad) {
  WorldObject* ship = make_craft(1, {0, 0, 0});
  AiPilot* p = ship->body->pilot;
  for (int i = 0; i < 4; i++) EXPECT_EQ(pilot_claim_turret_slot(ship, 60), 255);
  EXPECT_EQ(pilot_claim_turret_slot(ship, 60), 0);
  EXPECT_EQ(p->turret_count, 4);
  p->turret_count = 2;

  WorldObject* a = make_craft(2, {0, 100, 1000});
  WorldObject* b = make_craft(2, {0, 100, 1100});
  WorldObject* below = make_craft(2, {0, -100, 1500});
  turret_select_target(ship, 2, 0x100, 0);  // beyond the count: nothing
  EXPECT_EQ(p->turrets[2].target, nullptr);
  turret_select_target(ship, 0, 0x100, 0);  // even: the lower half
  EXPECT_EQ(p->turrets[0].target, below);
  p->turrets[0].target = a;
  turret_select_target(ship, 1, 0x100, 0);  // odd: upper half, a is taken by slot 0
  EXPECT_EQ(p->turrets[1].target, b);
  p->turrets[0].target = nullptr;
  turret_select_target(ship, 1, 0x100, 0);
  EXPECT_EQ(p->turrets[1].target, a);
  // The last attacker is taken whatever its bits; rejected bits and no match leave none.
  // The last attacker counts a quarter of its distance: b beats the nearer one below.
  ship->controller->target = b;
  turret_select_target(ship, 0, 0x100, 0);
  EXPECT_EQ(p->turrets[0].target, b);
  ship->controller->target = nullptr;
  turret_select_target(ship, 1, 0x100, 0x4);
  EXPECT_EQ(p->turrets[1].target, nullptr);
}

TEST_F(TargetTest, ConditionFactorAndThreatScore) {
  struct Row {
    HullRecord hull;
    float factor;
  };
  const Row rows[] = {{{50, 1000, 0, 0}, 1.0f},
                      {{50, 1000, 250, 0}, 0.75f},
                      {{50, 1000, 500, PILOT_DAMAGE_ENGINES}, 0.5f * AI_COND_ENGINES},
                      {{50, 1000, 0, PILOT_DAMAGE_CREW_0 | PILOT_DAMAGE_CREW_1}, AI_COND_CREWS},
                      {{50, 0, 300, 0}, 1.0f}};  // no hull: whole, not a division by 0
  for (const Row& r : rows) EXPECT_FLOAT_EQ(pilot_condition_factor(r.hull), r.factor);

  WorldObject* me = make_craft(1, {0, 0, 0});
  WorldObject* whole = make_craft(2, {0, 0, 1000});
  WorldObject* hurt = make_craft(2, {0, 0, 1000});
  WorldObject* rock = world_test::make_object(0, {0, 0, 10});
  for (WorldObject* o : {whole, hurt}) o->body->pilot->max_hull = 1000;
  hurt->body->pilot->damage_taken = 500;
  EXPECT_EQ(threat_score(me, rock, 0), 0.0f);
  EXPECT_FLOAT_EQ(threat_score(me, whole, 0), 1.0f);
  EXPECT_FLOAT_EQ(threat_score(me, hurt, 0), 1.5f);
  me->body->pilot->side = 2;  // side 2 prefers whole targets
  EXPECT_FLOAT_EQ(threat_score(me, hurt, 0), 0.5f);
  me->body->pilot->side = 1;
  EXPECT_FLOAT_EQ(threat_score(me, whole, 0x100), 2.0f);
  whole->controller->role_bits |= ROLE_OUTMATCHED;
  EXPECT_FLOAT_EQ(threat_score(me, whole, 0), THREAT_K_OUTMATCHED);
  whole->controller->role_bits &= ~ROLE_OUTMATCHED;
  me->controller->target = whole;
  me->controller->target_aux = 10;
  EXPECT_FLOAT_EQ(threat_score(me, whole, 0), THREAT_K_ATTACKER);
  me->controller->target = nullptr;
  g_player_craft = whole;
  EXPECT_FLOAT_EQ(threat_score(me, whole, 0), THREAT_K_PLAYER);
  g_player_craft = nullptr;
  // In a tactic mode the size ratio counts, 1..5; a radius of 0 on my side gives 5.
  me->body->flags |= 0x400;
  whole->body->radius = 2.0f * me->body->radius;
  EXPECT_FLOAT_EQ(threat_score(me, whole, 0), 2.0f);
  me->body->radius = 0.0f;
  EXPECT_FLOAT_EQ(threat_score(me, whole, 0), 5.0f);
  me->body->flags &= ~0x400u;
  // Beyond 10^(K_log + 1) the score falls with log10 of the distance.
  whole->body->position.z = 1e6;
  EXPECT_FLOAT_EQ(threat_score(me, whole, 0), 1.0f / (6.0f - THREAT_K_LOG));
}

WorldObject* newest_projectile() {
  WorldObject* found = nullptr;
  for (WorldObject* o : world_test::active_list())
    if (o->controller && (o->controller->role_bits & ROLE_PROJECTILE)) found = o;
  return found;
}

TEST_F(TargetTest, PickersPreferTheNearestSectorThenTheStrongerReadyLauncher) {
  WorldObject* craft = make_craft(1, {0, 0, 0});
  EXPECT_EQ(launcher_pick_for_point(0, 0, 1, nullptr), nullptr);
  Launcher* head = launcher_add_gun(craft, 0, 0, 0, 0, 1);
  Launcher* rear = launcher_add_gun(craft, 0, 0, 0, 0, 5);
  Launcher* rear2 = launcher_add_gun(craft, 0, 0, 0, 0, 5);
  Launcher* list = craft->body->launchers;
  for (Launcher* l = list; l; l = l->next) l->flags &= ~(uint32_t)LAUNCHER_READY;
  head->flags &= ~(uint32_t)LAUNCHER_READY;
  // Nothing ready: the head, even behind.
  EXPECT_EQ(launcher_pick_for_point(0, 0, -1, list), head);
  EXPECT_EQ(launcher_pick_strongest_ready(0, 0, 0, list), head);
  rear->flags |= LAUNCHER_READY;
  rear2->flags |= LAUNCHER_READY;
  EXPECT_EQ(launcher_pick_for_point(0, 0, -1, list), rear);
  rear2->damage = rear->damage + 1;
  rear2->cooldown = rear->cooldown - 1;
  EXPECT_EQ(launcher_pick_for_point(0, 0, -1, list), rear2);
  EXPECT_EQ(launcher_pick_for_point(0, 0, 1, list), head);
  rear2->spawn_fn = launch_cb_guided;
  EXPECT_EQ(launcher_pick_for_point(0, 0, -1, list), rear);
  EXPECT_EQ(list_nth(list, 0), head);
  EXPECT_EQ(list_nth(list, 2), rear);
  EXPECT_EQ(list_nth(list, 9), rear2);

  // The group pick: straight ahead unless the weapons screen shows; within two sectors.
  for (Launcher* l = list; l; l = l->next) l->group = 1, l->cooldown = 0;
  EXPECT_EQ(launcher_pick_in_group(0, 0, -1, list, 1), head);
  EXPECT_EQ(launcher_pick_in_group(0, 0, -1, list, 2), nullptr);
  g_combat_hooks.flight_screen_state = [] { return (int16_t)3; };
  EXPECT_EQ(launcher_pick_in_group(0, 0, -1, list, 1), rear);
  head->group = 2;
  EXPECT_EQ(launcher_pick_in_group(0, 0, 1, list, 1), nullptr);
}

TEST_F(TargetTest, AimedFireThroughThePickerHitsATargetAtConstantVelocity) {
  WorldObject* craft = make_craft(1, {0, 0, 0});
  WorldObject* enemy = make_craft(2, {2000, 0, -60000});
  enemy->body->velocity = Vec3{0, 3000, 0};
  launcher_add_gun(craft, 0, 0, 0, 0, 1);
  Launcher* rear = launcher_add_gun(craft, 0, 0, 0, 0, 5);
  for (Launcher* l = craft->body->launchers; l; l = l->next) l->reload = 1e5f;
  // Without a selected launcher nothing is chosen or fired.
  launcher_aim_fire_world(craft, 2000, 0, -60000, enemy);
  EXPECT_EQ(newest_projectile(), nullptr);
  craft->body->selected_launcher = craft->body->launchers;
  launcher_aim_fire_world(craft, (float)enemy->body->position.x, 0, (float)enemy->body->position.z, enemy);
  EXPECT_EQ(craft->body->selected_launcher, rear);
  WorldObject* shot = newest_projectile();
  ASSERT_NE(shot, nullptr);
  // Closest approach of shot and target, both at constant velocity: within the spread of
  // skill 100 (the lead's own rounding).
  Vec3d dp{shot->body->position.x - enemy->body->position.x, shot->body->position.y - enemy->body->position.y,
           shot->body->position.z - enemy->body->position.z};
  Vec3 dv{shot->body->velocity.x - enemy->body->velocity.x, shot->body->velocity.y - enemy->body->velocity.y,
          shot->body->velocity.z - enemy->body->velocity.z};
  double vv = (double)dv.x * dv.x + (double)dv.y * dv.y + (double)dv.z * dv.z;
  double t = vv > 0 ? -(dp.x * dv.x + dp.y * dv.y + dp.z * dv.z) / vv : 0;
  double mx = dp.x + dv.x * t, my = dp.y + dv.y * t, mz = dp.z + dv.z * t;
  EXPECT_GT(t, 0.0);
  EXPECT_LT(std::sqrt(mx * mx + my * my + mz * mz), 500.0);
  // A point outside every mount's cone picks the nearest sector but does not fire.
  obj_destroy(shot);
  for (Launcher* l = craft->body->launchers; l; l = l->next) l->cooldown = 0, l->flags |= LAUNCHER_READY;
  launcher_aim_fire(craft, 1000, 0, 0, enemy);
  EXPECT_EQ(newest_projectile(), nullptr);
}

}  // namespace
