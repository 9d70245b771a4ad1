// The weapons' think functions: a guided missile that has lost its target turns into a
// blast at once, the blast shakes everything within its radius (itself too) every 200
// ticks, guided weapons report to the HUD at most twelve a frame, and a homing charge
// whose burn runs out bursts with no enemy near; the fast object's growth and clear
// colour, and the tug drone's charge.
#include <vector>

#include "ai/dock.h"
#include "ai/dock_tuning.h"
#include "app/app.h"
#include "script/hooks.h"
#include "tests/combat/combat_fixture.h"
#include "combat/stats.h"
#include "script/sym.h"
#include "world/readouts.h"
#include "world/tuning.h"
#include "world/weapons.h"

using namespace combat_test;

namespace {

class WeaponsTest : public CombatTest {};

// Pending messages of a type for an object's mailbox.
int32_t pending(const WorldObject* o, int16_t type) { return msg_postpone(o, 0, type); }

TEST_F(WeaponsTest, AGuidedMissileWithoutATargetBlastsAndShakesItsSurroundings) {
  WorldObject* craft = make_craft(1, {0, 0, 0});
  WorldObject* near = make_craft(2, {0, 0, 100000});
  WorldObject* far = make_craft(2, {0, 0, 9.0e6});
  Launcher* rack = launcher_add_guided_missile(craft, 0, 0, 0, 0, 0);
  EXPECT_EQ(launcher_fire(nullptr, 0, 0, 0, craft, rack), FIRE_NO_TARGET) << "a guided missile needs a target";
  ASSERT_EQ(launcher_fire(near, 0, 0, 0, craft, rack), FIRE_OK);
  WorldObject* m = world_test::active_list().back();
  m->body->burn_time = 0;
  m->body->target = nullptr;  // the target is lost
  beh_guided_missile(m);
  EXPECT_EQ(m->think_fn, beh_blast_tick);
  EXPECT_EQ(m->controller->slot[SLOT_BLAST_RADIUS], 2500000);
  EXPECT_EQ(pending(m, MSG_HIT), 1);
  g_frame_ticks = 150;
  beh_blast_tick(m);
  EXPECT_EQ(pending(near, MSG_SHAKE), 0) << "below 200 ticks nothing";
  beh_blast_tick(m);
  EXPECT_EQ(pending(near, MSG_SHAKE), 1);
  EXPECT_EQ(pending(m, MSG_SHAKE), 1) << "the blast reaches itself";
  EXPECT_EQ(pending(craft, MSG_SHAKE), 1);
  EXPECT_EQ(pending(far, MSG_SHAKE), 0);
}

TEST_F(WeaponsTest, GuidedWeaponsReportAtMostTwelveAFrame) {
  g_player_craft = make_craft(1, {0, 0, 0});
  WorldObject* enemy = make_craft(2, {0, 0, 200000});
  g_guided_count = 0;
  for (int i = 0; i < 13; i++) {
    Launcher* rack = launcher_add_missile_rack(g_player_craft, 0, 0, 0, 0, 0);
    ASSERT_EQ(launcher_fire(enemy, 0, 0, 0, g_player_craft, rack), FIRE_OK);
    WorldObject* m = world_test::active_list().back();
    weapon_fire(m);
    EXPECT_EQ(m->controller->linked, enemy);
  }
  EXPECT_EQ(g_guided_count, 12);
  EXPECT_EQ(g_guided_objects[11], enemy);
  g_player_craft = nullptr;
}

// A piloted guided weapon that strikes the player counts on the HUD's watched variable and
// costs the mission score its class's kill value while the score is positive; striking
// another craft does neither.
TEST_F(WeaponsTest, AGuidedStrikeOnThePlayerCountsAndCostsScore) {
  stats_register_hooks();
  g_player_craft = make_craft(1, {0, 0, 0});
  WorldObject* other = make_craft(1, {0, 0, 0});
  int32_t hits_taken = 0;
  g_hud_watch_value = &hits_taken;
  struct Case {
    const char* what;
    WorldObject* target;
    int32_t score_before, score_after, hits_after;
  } cases[] = {
      {"the player, score positive", g_player_craft, 1000, 1000 - g_class_scores[3], 1},
      {"the player, no score to lose", g_player_craft, 0, 0, 2},
      {"another craft", other, 1000, 1000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorldObject* w = make_craft(2, {0, 0, 1000});
    w->body->pilot->pilot_class = 3;
    w->controller->role_bits |= WEAPON_ROLE_IMPACT;
    g_mission_score = c.score_before;
    weapon_impact_effect(w, c.target, 1000.0f);
    EXPECT_EQ(g_mission_score, c.score_after);
    EXPECT_EQ(hits_taken, c.hits_after);
  }
  g_hud_watch_value = nullptr;
  g_mission_score = 0;
  g_player_craft = nullptr;
}

TEST_F(WeaponsTest, AHomingChargeWhoseBurnRunsOutBursts) {
  WorldObject* charge = make_craft(1, {0, 0, 0});
  charge->body->pilot = nullptr;
  charge->body->flight_model = launch_flight_model(charge);
  flight_model_init(charge->body->flight_model, 24000, 10, 0, 0, 100, 100, 100, 196000);
  charge->body->thrust[2] = 24000;
  charge->body->burn_time = 5;  // a full thrust burns 7 ticks of it in a 7-tick frame
  g_frame_ticks = 7;
  g_frame_seconds = 0.07f;
  beh_homing(charge);
  EXPECT_EQ(charge->body->burn_time, 0);
  EXPECT_EQ(pending(charge, MSG_HIT), 1);
  EXPECT_EQ(charge->body->set_speed, 250000.0f);
}

std::vector<int>& colours() {
  static std::vector<int> v;
  return v;
}

// The fast object grows by its life each second, the life shrinking by half the growth,
// and drops to a point for its last 200 ticks; its mesh takes the radius and no
// translation; the clear colour flickers with the player inside and fades over the end.
TEST_F(WeaponsTest, TheFastObjectGrowsThenFadesWithItsClearColour) {
  colours().clear();
  g_world_hooks.set_clear_colour = [](uint8_t c) { colours().push_back(c); };
  WorldObject* f = make_craft(1, {1000, 0, 0}, 30.0f);
  g_player_craft = make_craft(2, {0, 0, 50000});
  f->controller->slot[SLOT_LIFE] = 120000;
  f->body->countdown = 550;
  g_frame_seconds = 0.1f;
  beh_projectile(f);
  EXPECT_FLOAT_EQ(f->body->radius, 12030.0f);
  EXPECT_EQ(f->controller->slot[SLOT_LIFE], 114000);
  EXPECT_FLOAT_EQ(f->controller->root->radius, 12030.0f);
  EXPECT_FLOAT_EQ(f->controller->root->local.m[10], 12030.0f * FAST_K_SCALE);
  EXPECT_EQ(f->controller->root->local.m[12], 0.0f);
  EXPECT_EQ(f->body->position.x, 1000.0);
  EXPECT_TRUE(colours().empty()) << "the player is outside and the end is far";
  g_player_craft->body->position = Vec3d{0, 0, 5000};
  beh_projectile(f);
  ASSERT_EQ(colours().size(), 1u);
  EXPECT_GE(colours()[0], 164);
  EXPECT_LT(colours()[0], 180);

  g_player_craft->body->position = Vec3d{0, 0, 9.0e6};
  const struct {
    int16_t countdown;
    int colour;
    float radius_at_most;
  } rows[] = {{225, 169, 1.0e6f}, {200, 164, 1.0f}, {100, 172, 1.0f}, {0, 175, 1.0f}};
  for (const auto& r : rows) {
    colours().clear();
    f->body->countdown = r.countdown;
    beh_projectile(f);
    ASSERT_EQ(colours().size(), 1u) << r.countdown;
    EXPECT_EQ(colours()[0], r.colour) << r.countdown;
    EXPECT_LE(f->body->radius, r.radius_at_most) << r.countdown;
  }
  g_player_craft = nullptr;
}

// A tug drone is flown by the AI until it is coupled; coupled, it takes its partner's
// side and bursts only against another craft that comes near: three impacts to the craft,
// one to the partner, its own end and a flash near the player.
TEST_F(WeaponsTest, ACoupledTugDroneBurstsAgainstANearCraftOnly) {
  colours().clear();
  g_world_hooks.set_clear_colour = [](uint8_t c) { colours().push_back(c); };
  WorldObject* s_partner = make_craft(2, {0, 0, -400});
  WorldObject* drone = make_craft(1, {0, 0, 0}, 5.0f);
  WorldObject* intruder = make_craft(3, {0, 0, 2000});
  WorldObject* far = make_craft(3, {0, 0, 8000});
  WorldObject* missile = make_craft(3, {0, 0, 1000});
  missile->controller->role_bits |= 0x10;
  g_player_craft = intruder;
  obj_set_think(drone, beh_proximity_react);

  drone->controller->nearest = intruder;
  beh_proximity_react(drone);  // not coupled: the AI flies it
  EXPECT_EQ(pending(intruder, MSG_COLLISION), 0);
  EXPECT_EQ(obj_pilot(drone)->side, 1);

  // Coupled nose to nose at the partner's point, 400 in front of it.
  AttachPoint* port = dock_add_point(s_partner, ATTACH_ENABLED, 1, 0, 0, 0, 0, 0, 400 / DOCK_ATTACH_SCALE, 90);
  AttachPoint* nose = dock_add_point(drone, ATTACH_ENABLED, 1, 0, 0, 0, 0, 0, 0, 5);
  ASSERT_EQ(dock_couple(drone, s_partner, nose, port, 0), 255);
  ASSERT_EQ(drone->move_fn, dock_follow_update);
  for (WorldObject* n : {s_partner, far, missile}) {
    drone->controller->nearest = n;
    beh_proximity_react(drone);
    EXPECT_EQ(pending(n, MSG_COLLISION), 0) << world_test::tag(n);
    EXPECT_EQ(pending(drone, MSG_DESTROY), 0) << world_test::tag(n);
  }
  EXPECT_EQ(obj_pilot(drone)->side, 2) << "coupled, it takes its partner's side";
  EXPECT_EQ(drone->controller->role_bits & 0x1FC0, s_partner->controller->role_bits & 0x1FC0);

  drone->controller->nearest = intruder;
  beh_proximity_react(drone);
  EXPECT_EQ(pending(intruder, MSG_COLLISION), 3);
  EXPECT_EQ(pending(s_partner, MSG_COLLISION), 1);
  EXPECT_EQ(pending(drone, MSG_DESTROY), 1);
  EXPECT_EQ(colours(), std::vector<int>{170});
  g_player_craft = nullptr;
}

}  // namespace
