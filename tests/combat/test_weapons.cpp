// The weapons' think functions: a guided missile that has lost its target turns into a
// blast at once, the blast shakes everything within its radius (itself too) every 200
// ticks, guided weapons report to the HUD at most twelve a frame, and a homing charge
// whose burn runs out bursts with no enemy near.
#include "app/app.h"
#include "script/hooks.h"
#include "tests/combat/combat_fixture.h"
#include "world/readouts.h"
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

}  // namespace
