// Ship systems: set-up and the recorders it hands out, a synthetic rule graph and the
// real design table over 10,000 frames with their curves, repair through slots (the extra
// slot of the second pass, the snap to exactly 1.0, pinned slots, the priority order and
// its stable sort), the health cues, the warnings on the ticker stand-in, the rules with
// a fault in their plain reading (the drive-power drain, a destroyed store), the
// flight-model scaling in flight, the launcher status, the schematic colours, the
// histories and the snapshot restore.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "gfx/random.h"
#include "script/hooks.h"
#include "tests/world/world_fixture.h"
#include "world/flight.h"
#include "world/handler.h"
#include "world/msg.h"
#include "world/readouts.h"
#include "world/shipsys.h"
#include "world/shipsys_tuning.h"
#include "world/step.h"

using namespace world_test;

namespace {

std::vector<std::pair<int, int>>& sounds() {
  static std::vector<std::pair<int, int>> played;
  return played;
}

class ShipsysTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    g_frame_ticks = 7;
    g_frame_seconds = 0.07f;
    g_time_ticks = 0;
    g_repair_enabled = 255;
    g_shipsys_resort = 0;
    sounds().clear();
    g_shipsys_play_sound = [](int16_t id, int32_t volume) { sounds().push_back({id, volume}); };
    shipsys_init();
    flight_model_init(&fm, 7000, 500, 2500, 1e6f, 10, 20, 40, 12000);
    craft = make_object();
    craft->body->flight_model = &fm;
    craft->body->pilot = fake_pilot(1);
    obj_enable_messages(craft, nullptr);
  }
  void TearDown() override {
    g_systems_craft = nullptr;
    g_player_craft = nullptr;
    g_shipsys_play_sound = saved_play;
    g_repair_enabled = 255;
    WorldTest::TearDown();
  }
  // The craft becomes the systems craft with the template's records, as a mission starts.
  void board() {
    g_systems_craft = craft;
    g_player_craft = craft;
    shipsys_restore();
  }
  void frames(int n) {
    for (int i = 0; i < n; i++) {
      g_time_ticks += g_frame_ticks;
      shipsys_update(craft);
    }
  }
  std::vector<std::string> tickers() { return calls_of("ticker_post"); }
  ShipSystem& sys(int n) { return g_ship_systems[n]; }

  void (*saved_play)(int16_t, int32_t) = g_shipsys_play_sound;
  FlightModel fm;
  WorldObject* craft = nullptr;
};

TEST_F(ShipsysTest, InitBuildsTheTemplateInSetUpOrderWithItsRecorders) {
  EXPECT_EQ(g_shipsys_template.body, &g_shipsys_template_body);
  ASSERT_EQ(g_shipsys_template_body.system_count, SHIPSYS_COUNT);
  int i = 0;
  for (ShipSystem* s = g_shipsys_template_body.systems; s; s = s->next, i++) {
    const ShipsysSetupRow& r = k_shipsys_setup_order[i];
    ASSERT_EQ(s, &g_ship_systems[r.record]) << i;
    EXPECT_EQ(g_shipsys_order[i], s) << i;
    EXPECT_EQ(s->level, r.level);
    EXPECT_EQ(s->output, r.level);
    EXPECT_EQ(s->temperature, 273.0f);
    EXPECT_EQ(s->health, 1.0f);
    EXPECT_EQ(s->subkind, r.subkind);
    // Each record's recorder watches its output over 0 .. level every 20 ticks; the
    // first one handed out after set-up is the second of the table.
    ASSERT_EQ(s->history, &g_histories[i + 1]) << s->name;
    EXPECT_EQ(s->history->watched, &s->output);
    EXPECT_EQ(s->history->display_top, r.level);
    EXPECT_EQ(s->history->period, 20);
    EXPECT_EQ(s->history->samples[99], (double)r.level) << "the ring starts at the watched value";
  }
  EXPECT_EQ(i, SHIPSYS_COUNT);
  EXPECT_EQ(g_shipsys_snapshot[5].name, g_shipsys_order[5]->name);
  EXPECT_EQ(shipsys_find(nullptr, "Jump drive"), &sys(SHIPSYS_JUMP_DRIVE));
  EXPECT_EQ(shipsys_find(nullptr, "jump drive"), nullptr) << "case-sensitive";
  EXPECT_EQ(shipsys_find(nullptr, "Jump"), nullptr) << "exact";
  // The three recorders left, then the first one last, then none.
  EXPECT_EQ(history_alloc(), &g_histories[36]);
  EXPECT_EQ(history_alloc(), &g_histories[37]);
  EXPECT_EQ(history_alloc(), &g_histories[0]);
  EXPECT_EQ(history_alloc(), nullptr);
  g_histories[10].flags = 0;
  EXPECT_EQ(history_alloc(), &g_histories[10]);
}

TEST_F(ShipsysTest, SyntheticGraphRunsTenThousandFramesInListOrder) {
  // src (1.0 from its active rule) feeds cap (charges towards H while on), which feeds
  // load (used up by cap's output). src is last in the list, so cap sees it one frame late.
  ShipSystem src{}, cap{}, load{}, idle{};
  src.active_rule = shipsys_rule_constant_one;
  src.active = 1;
  idle.active_rule = shipsys_rule_constant_one;  // its active byte is clear: never runs
  cap.steady_rule = shipsys_rule_charge;
  cap.inputs[1] = &src;
  cap.on = 255;
  load.steady_rule = shipsys_rule_consume;
  load.inputs[0] = &cap;
  WorldObject* c = make_object();
  shipsys_setup(c, &cap, 0, 1, 0, 0.0f, 273.0f);
  shipsys_setup(c, &load, 0, 1, 1, 1000.0f, 273.0f);
  shipsys_setup(c, &idle, 0, 1, 2, 0.0f, 273.0f);
  shipsys_setup(c, &src, 0, 1, 3, 0.0f, 273.0f);
  for (ShipSystem* s : {&src, &cap, &load, &idle}) s->health = 1.0f;
  ASSERT_EQ(c->body->system_count, 4);

  const double dt = 0.07f, h = SHIPSYS_H;
  // Closed forms: charging from frame 2 on, v_n = H (1 - (1 - dt)^(n - 1)); switched off
  // after frame 5000, it fades by (1 - 0.05 dt) a frame.
  auto charge = [&](int n) { return n < 2 ? 0.0 : h * (1 - std::pow(1 - dt, n - 1)); };
  auto expected_cap = [&](int n) { return n <= 5000 ? charge(n) : charge(5000) * std::pow(1 - 0.05 * dt, n - 5000); };
  struct Checkpoint {
    int frame;
  };
  const Checkpoint checkpoints[] = {{1}, {2}, {10}, {100}, {5000}, {5001}, {6000}, {10000}};
  double used = 0;
  int next = 0;
  for (int n = 1; n <= 10000; n++) {
    if (n == 5001) cap.on = 0;
    shipsys_update(c);
    used += expected_cap(n) * dt;
    if (next < (int)std::size(checkpoints) && checkpoints[next].frame == n) {
      SCOPED_TRACE("frame " + std::to_string(n));
      EXPECT_EQ(src.output, 1.0f);
      EXPECT_NEAR(cap.output, expected_cap(n), 1e-4);
      EXPECT_NEAR(load.output, 1000.0 - used, 0.25);  // float sums over thousands of frames
      EXPECT_EQ(idle.output, 0.0f);
      next++;
    }
  }
  EXPECT_EQ(next, (int)std::size(checkpoints));
}

TEST_F(ShipsysTest, DesignTableCurvesOverTenThousandFrames) {
  g_pilot_class = 1;  // no launcher status calls in this run
  board();
  // What happens: gun 1 fires a shot a frame for 3.5 s from frame 2000; the main engine is
  // hit at frame 4000; the coolant loop is damaged at frame 6000 and repaired again.
  struct Checkpoint {
    int frame;
    int record;
    bool temperature;  // check the temperature instead of the output
    float lo, hi;
  };
  const Checkpoint checkpoints[] = {
      {1, SHIPSYS_JUMP_DRIVE, false, 0.0f, 0.06f},  // the capacitor starts flat
      {30, SHIPSYS_JUMP_DRIVE, false, 0.5f, SHIPSYS_JUMP_READY},
      {60, SHIPSYS_JUMP_DRIVE, false, SHIPSYS_JUMP_READY, 1.0f},  // charged in about three seconds
      {1000, 0, false, 0.99f, 1.0f},                              // reactor
      {1000, 1, false, 0.99f, 1.0f},                              // power bus
      {1000, SHIPSYS_COOLANT, true, 305.0f, 320.0f},              // coolant settles near 312 K
      {1000, 13, true, 305.0f, 320.0f},                           // the gauge shows it
      {1000, 9, false, 964.0f, 966.0f},                           // fuel: 0.5 units a second
      {1000, 14, false, 3930.0f, 3932.0f},                        // oxygen: a unit a second
      {1999, SHIPSYS_GUN_1, false, 0.99f, 1.0f},
      {1999, SHIPSYS_GUN_1, true, 272.9f, 273.1f},
      {2049, SHIPSYS_GUN_1, true, 380.0f, 480.0f},  // hot after 3.5 s of fire: the output falls
      {2049, SHIPSYS_GUN_1, false, 0.2f, 0.95f},
      {2049, SHIPSYS_GUN_2, false, 0.99f, 1.0f},    // the gun that did not fire
      {3000, SHIPSYS_GUN_1, true, 272.9f, 280.0f},  // cooled down and whole again
      {3000, SHIPSYS_GUN_1, false, 0.99f, 1.0f},
      {4001, SHIPSYS_MAIN_ENGINE, false, 0.49f, 0.51f},
      {4200, SHIPSYS_MAIN_ENGINE, false, 0.99f, 1.0f},  // three slots mend it in five seconds
      {6200, SHIPSYS_COOLANT, true, 380.0f, 460.0f},    // half a coolant loop runs hot
      {10000, SHIPSYS_COOLANT, true, 305.0f, 320.0f},
      {10000, SHIPSYS_JUMP_DRIVE, false, SHIPSYS_JUMP_READY, 1.0f},
      {10000, 9, false, 649.0f, 651.0f},
      {10000, 2, false, 0.99f, 1.0f},  // the flight computer
  };
  int next = 0;
  float engine_max_speed_hit = 0;
  for (int n = 1; n <= 10000; n++) {
    if (n >= 2000 && n < 2050) sys(SHIPSYS_GUN_1).shots = 1;
    if (n == 4000) sys(SHIPSYS_MAIN_ENGINE).health = 0.5f;
    if (n == 6000) {
      sys(SHIPSYS_COOLANT).health = 0.5f;
      sys(SHIPSYS_COOLANT).no_repair = 1;  // held broken for a while
    }
    if (n == 7000) sys(SHIPSYS_COOLANT).no_repair = 0;
    g_time_ticks += g_frame_ticks;
    shipsys_update(craft);
    if (n == 4001) engine_max_speed_hit = fm.max_speed;
    for (; next < (int)std::size(checkpoints) && checkpoints[next].frame == n; next++) {
      const Checkpoint& c = checkpoints[next];
      float v = c.temperature ? sys(c.record).temperature : sys(c.record).output;
      EXPECT_GE(v, c.lo) << "frame " << n << " " << sys(c.record).name;
      EXPECT_LE(v, c.hi) << "frame " << n << " " << sys(c.record).name;
    }
    ASSERT_FALSE(std::isnan(sys(SHIPSYS_COOLANT).temperature)) << n;
  }
  EXPECT_EQ(next, (int)std::size(checkpoints));
  EXPECT_NEAR(engine_max_speed_hit, 0.5f * 12000, 60) << "the hit engine halves the speed cap";
  EXPECT_EQ(sys(SHIPSYS_MAIN_ENGINE).health, 1.0f);
  EXPECT_EQ(sys(SHIPSYS_COOLANT).health, 1.0f);
  EXPECT_EQ(g_shipsys_warning, nullptr);
  EXPECT_EQ(craft->body->health, 100) << "the hull's health is the craft's";
  // The gun's heat warning and the coolant's first warning reached the ticker.
  std::vector<std::string> t = tickers();
  EXPECT_NE(std::find(t.begin(), t.end(), "ticker_post Gun 1 running hot 200"), t.end());
  bool coolant_warm = false;
  for (const std::string& l : t) coolant_warm |= l.rfind("ticker_post Coolant warm:", 0) == 0;
  EXPECT_TRUE(coolant_warm);
  EXPECT_EQ(calls_of("log_event").size(), 0u) << "no meltdown";
}

TEST_F(ShipsysTest, ABadlyDamagedCoolantLoopOverheatsWarnsAndHitsTheCraft) {
  g_pilot_class = 1;
  board();
  sys(SHIPSYS_COOLANT).health = 0.2f;
  sys(SHIPSYS_COOLANT).no_repair = 1;
  int n = 0;
  while (sys(SHIPSYS_COOLANT).temperature <= 800.0f && n < 5000) frames(1), n++;
  ASSERT_LT(n, 5000);
  std::vector<std::string> t = tickers();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].rfind("ticker_post Coolant warm: 40", 0), 0u) << t[0];
  EXPECT_EQ(t[1].rfind("ticker_post Coolant hot: 50", 0), 0u) << t[1];
  EXPECT_EQ(t[2].rfind("ticker_post Coolant overheating: 6", 0), 0u) << t[2];
  EXPECT_EQ(sounds(), (std::vector<std::pair<int, int>>{{16, 0}}));
  EXPECT_EQ(calls_of("log_event"), (std::vector<std::string>{"log_event 3 Bo -"}));
  const MsgRecord* m = msg_fetch(craft->mailbox);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->type, MSG_HIT);
  EXPECT_EQ(m->sender, (int32_t)craft->mailbox);
  EXPECT_EQ(msg_payload_size(m), (int32_t)sizeof(HitInfo));
}

TEST_F(ShipsysTest, RepairUsesSpareSlotsAndSnapsToExactlyOne) {
  board();
  ShipSystem& e = sys(SHIPSYS_MAIN_ENGINE);
  e.health = 0.9f;
  frames(1);
  // The first pass gives it slot 0; the second pass a further free slot.
  EXPECT_EQ(g_repair_slots[0].system, &e);
  EXPECT_EQ(g_repair_slots[1].system, &e);
  EXPECT_EQ(g_repair_slots[2].system, nullptr);
  EXPECT_EQ(e.repair_slot, &g_repair_slots[1]);
  EXPECT_EQ(e.repair_rate, 2);
  EXPECT_FLOAT_EQ(e.health, 0.9f + 2 * 0.07f / 30);
  EXPECT_EQ(e.repair_time_left, (int16_t)((SHIPSYS_H - e.health) * 30 / 2));
  EXPECT_EQ(sys(0).repair_time_left, 0) << "a system under no repair";
  frames(1);
  EXPECT_EQ(g_repair_slots[2].system, &e);
  EXPECT_EQ(e.repair_rate, 3);
  EXPECT_TRUE(sounds().empty());
  while (e.health < 1.0f && g_time_ticks < 100000) frames(1);
  EXPECT_EQ(e.health, 1.0f) << "exactly 1.0, not just above H";
  EXPECT_EQ(sounds(), (std::vector<std::pair<int, int>>{{18, 0}}));
  EXPECT_EQ(calls_of("pilot_damage_bits_clear"),
            (std::vector<std::string>{"pilot_damage_bits_clear " + tag(craft) + " 2"}));
  frames(1);
  for (int k = 0; k < g_repair_slot_count; k++) EXPECT_EQ(g_repair_slots[k].system, nullptr) << k;
  EXPECT_EQ(e.repair_slot, nullptr);
  // With repairs switched off nothing mends.
  g_repair_enabled = 0;
  e.health = 0.5f;
  frames(10);
  EXPECT_EQ(e.health, 0.5f);
}

TEST_F(ShipsysTest, PinnedSlotsSurviveDamageAndPriorityOrderDecidesTheRest) {
  board();
  ShipSystem& hull_side = sys(34);                     // comms: group 5, the last to be repaired
  ShipSystem& reactor = sys(0);                        // group 1
  ShipSystem& thrusters = sys(SHIPSYS_YAW_THRUSTERS);  // group 3
  // The player pins comms into slot 0.
  g_repair_slots[0].system = &hull_side;
  hull_side.repair_slot = &g_repair_slots[0];
  g_repair_slot_pinned[0] = SHIPSYS_PINNED;
  hull_side.health = 0.5f;
  thrusters.health = 0.5f;
  reactor.health = 0.5f;
  // Damage frees the automatic slots only.
  repair_slots_release_auto();
  EXPECT_EQ(g_repair_slots[0].system, &hull_side);
  g_shipsys_resort = 255;
  frames(1);
  EXPECT_EQ(g_shipsys_resort, 0);
  // Sorted: the reactor (group 1) comes before the thrusters (group 3) and takes the
  // first free slot; the thrusters the next; the pinned slot keeps comms.
  EXPECT_EQ(g_repair_slots[0].system, &hull_side);
  EXPECT_EQ(g_repair_slots[1].system, &reactor);
  EXPECT_EQ(g_repair_slots[2].system, &thrusters);
  EXPECT_GT(hull_side.health, 0.5f);
  // A pinned system that refuses repair is let go, and the pin with it.
  hull_side.no_repair = 1;
  frames(1);
  EXPECT_EQ(g_repair_slots[0].system, nullptr);
  EXPECT_EQ(g_repair_slot_pinned[0], 0);
}

TEST_F(ShipsysTest, ResortIsStableByGroupThenIndex) {
  board();
  // Reverse the table; records 10 and 11 share group 2 and index 6.
  std::reverse(g_shipsys_order.begin(), g_shipsys_order.begin() + SHIPSYS_COUNT);
  g_shipsys_resort = 255;
  g_repair_enabled = 0;
  frames(1);
  for (int i = 1; i < SHIPSYS_COUNT; i++) {
    const ShipSystem* a = g_shipsys_order[i - 1];
    const ShipSystem* b = g_shipsys_order[i];
    ASSERT_LE(a->subkind * 100 + a->index, b->subkind * 100 + b->index) << i;
  }
  auto at = [](const ShipSystem* s) { return std::find(g_shipsys_order.begin(), g_shipsys_order.end(), s); };
  EXPECT_LT(at(&g_ship_systems[11]), at(&g_ship_systems[10])) << "equal keys keep their (reversed) order";
  EXPECT_EQ(g_shipsys_order[0], &g_ship_systems[18]) << "group 1, index 0";
  // Every key equal: the table stays exactly as it was.
  for (ShipSystem& s : g_ship_systems) s.subkind = 2, s.index = 0;
  const std::array<ShipSystem*, SHIPSYS_ORDER_SIZE> before = g_shipsys_order;
  g_shipsys_resort = 255;
  frames(1);
  EXPECT_EQ(g_shipsys_order, before);
}

TEST_F(ShipsysTest, HealthCues) {
  board();
  struct Case {
    float old_h, new_h;
    std::vector<std::pair<int, int>> sounds;
    size_t bit_clears;
  };
  const Case cases[] = {
      {0.9f, 1.0f, {{18, 0}}, 1},      // repaired
      {0.8f, 0.0f, {{15, -6000}}, 0},  // broke down from above P: its sound and nothing else
      {0.4f, 0.0f, {}, 0},             // already below P
      {1.0f, 0.5f, {}, 0},             // first damage
      {0.5f, 0.7f, {}, 0},             // part repaired
      {1.0f, 1.0f, {}, 0},             // old not below H
  };
  for (const Case& c : cases) {
    sounds().clear();
    calls().clear();
    shipsys_health_cues(c.old_h, c.new_h, &sys(SHIPSYS_DRIVE));
    EXPECT_EQ(sounds(), c.sounds) << c.old_h << " -> " << c.new_h;
    std::vector<std::string> clears(c.bit_clears, "pilot_damage_bits_clear " + tag(craft) + " 32");
    EXPECT_EQ(calls_of("pilot_damage_bits_clear"), clears) << c.old_h << " -> " << c.new_h;
  }
}

TEST_F(ShipsysTest, WarningTexts) {
  ShipSystem& s = sys(SHIPSYS_COOLANT);
  s.temperature = 655.0f;
  shipsys_warn_thresholds(390.0f, 655.0f, &s);  // all three at once: the last text, the alarm
  shipsys_warn_thresholds(390.0f, 410.0f, &s);
  shipsys_warn_thresholds(410.0f, 420.0f, &s);  // nothing crossed
  shipsys_heat_warning(350.0f, 361.0f, &sys(SHIPSYS_GUN_1));
  shipsys_heat_warning(361.0f, 370.0f, &sys(SHIPSYS_GUN_1));
  ShipSystem& fuel = sys(9);
  fuel.output = 99.5f;
  shipsys_warn_levels(100.5f, 99.5f, &fuel);
  fuel.output = 0.0f;
  shipsys_warn_levels(-0.1f, 0.0f, &fuel);
  shipsys_warn_levels(0.0f, 0.0f, &fuel);
  EXPECT_EQ(tickers(), (std::vector<std::string>{
                           "ticker_post Coolant overheating: 655 K 200",
                           "ticker_post Coolant warm: 655 K 200",
                           "ticker_post Gun 1 running hot 200",
                           "ticker_post Fuel low: 99 200",
                           "ticker_post Fuel empty 200",
                       }));
  EXPECT_EQ(sounds(), (std::vector<std::pair<int, int>>{{16, 0}}));
}

TEST_F(ShipsysTest, FuelRunsDryWarnsAndADestroyedTankHoldsNothing) {
  g_pilot_class = 1;
  board();
  ShipSystem& fuel = sys(9);
  fuel.output = 100.02f;
  frames(1);
  EXPECT_EQ(tickers(), (std::vector<std::string>{"ticker_post Fuel low: 99 200"}));
  fuel.output = 0.01f;
  frames(2);
  EXPECT_EQ(fuel.output, 0.0f);
  EXPECT_EQ(tickers().back(), "ticker_post Fuel empty 200");
  // Without fuel the reactor runs down, and with it the bus and the flight systems.
  frames(400);
  EXPECT_LT(sys(0).output, 0.01f);
  EXPECT_EQ(g_shipsys_warning, &sys(2)) << "the main engine fell below L";
  EXPECT_EQ(sys(2).output, 0.0f) << "the flight computer drained to exactly 0";
  // A destroyed tank: no division by its zero health, no NaN downstream.
  fuel.output = 500.0f;
  fuel.health = 0.0f;
  frames(1);
  EXPECT_EQ(fuel.output, 0.0f);
  for (const ShipSystem& s : g_ship_systems) EXPECT_FALSE(std::isnan(s.output)) << s.name;
}

TEST_F(ShipsysTest, DrivePowerDrainsByDtGWhenOneFeedingSystemIsDown) {
  ShipSystem& fc = sys(2);
  ShipSystem bus{};
  bus.output = 1.0f;
  fc.inputs[0] = &bus;
  for (int r : {20, 19, 23, 24, 25, 26, 27}) sys(r).output = 1.0f;
  fc.level = 0.5f;
  shipsys_rule_drive_power(&fc);
  EXPECT_EQ(g_shipsys_warning, nullptr);
  EXPECT_FLOAT_EQ(fc.level, 0.5f + 0.5f * 0.5f * SHIPSYS_D2 * 0.07f);
  sys(24).output = SHIPSYS_L;  // at L is not above it
  fc.level = 0.05f;
  std::vector<float> levels;
  for (int i = 0; i < 4; i++) {
    shipsys_rule_drive_power(&fc);
    levels.push_back(fc.output);
  }
  EXPECT_EQ(g_shipsys_warning, &fc);
  EXPECT_FLOAT_EQ(levels[0], 0.05f - 0.07f * K_DRIVE_POWER.g);
  EXPECT_FLOAT_EQ(levels[1], 0.05f - 2 * 0.07f * K_DRIVE_POWER.g);
  EXPECT_EQ(levels[2], 0.0f) << "stops at exactly 0";
  EXPECT_EQ(levels[3], 0.0f);
}

TEST_F(ShipsysTest, AFrameOfNoTimeAndARepairTimeOfZeroStayFinite) {
  // A frame delta of 0 ticks happens (the timer clamps only negative and long frames).
  ShipSystem& gun = sys(SHIPSYS_GUN_1);
  gun.shots = 3;
  g_frame_seconds = 0.0f;
  shipsys_rule_gun_heat(&gun);
  EXPECT_EQ(gun.temperature, 273.0f);
  EXPECT_EQ(gun.shots, 0);
  // A record with no repair time mends as if it took one second.
  g_frame_seconds = 0.07f;
  board();
  ShipSystem& e = sys(SHIPSYS_MAIN_ENGINE);
  e.repair_time = 0;
  e.health = 0.5f;
  frames(1);
  EXPECT_FLOAT_EQ(e.health, 0.5f + 2 * 0.07f);
}

TEST_F(ShipsysTest, FlightModelScaling) {
  board();
  const FlightModel base = g_shipsys_base_flight;
  EXPECT_EQ(base.max_speed, fm.max_speed);
  sys(SHIPSYS_GOVERNOR).health = 0.5f;
  sys(SHIPSYS_ROLL_THRUSTERS).health = 0.25f;
  g_repair_enabled = 0;
  frames(1);
  EXPECT_FLOAT_EQ(fm.max_speed, sys(SHIPSYS_GOVERNOR).output * base.max_speed);
  EXPECT_NEAR(fm.max_speed, 0.5f * base.max_speed, 1.0f);
  EXPECT_FLOAT_EQ(fm.roll_rate, sys(SHIPSYS_ROLL_THRUSTERS).output * base.roll_rate);
  EXPECT_FLOAT_EQ(fm.pitch_rate, sys(SHIPSYS_PITCH_THRUSTERS).output * base.pitch_rate);
  EXPECT_FLOAT_EQ(fm.yaw_rate, sys(SHIPSYS_YAW_THRUSTERS).output * base.yaw_rate);
  EXPECT_FLOAT_EQ(fm.main_thrust, sys(SHIPSYS_MAIN_ENGINE).output * base.main_thrust);
  EXPECT_FLOAT_EQ(fm.jump_level, base.jump_level);
  EXPECT_EQ(fm.drive_top_speed, base.drive_top_speed) << "the drive at full";
  // A drive system below H maps its output onto a power of ten.
  sys(SHIPSYS_DRIVE).health = 0.5f;
  frames(1);
  float o = sys(SHIPSYS_DRIVE).output;
  EXPECT_NEAR(fm.drive_top_speed, std::pow(10.0f, (std::log10(1e6f) - SHIPSYS_C1) * o - SHIPSYS_C2), 1.0f);
  // A craft without a drive keeps none (log10(0) x 0 would give a NaN).
  g_shipsys_base_flight.drive_top_speed = 0;
  sys(SHIPSYS_DRIVE).health = 0.0f;
  frames(1);
  EXPECT_EQ(sys(SHIPSYS_DRIVE).output, 0.0f);
  EXPECT_EQ(fm.drive_top_speed, 0.0f);
  // The jump computer down: no jump level.
  sys(SHIPSYS_JUMP_COMPUTER).health = 0.1f;
  frames(1);
  EXPECT_EQ(fm.jump_level, 0.0f);
}

TEST_F(ShipsysTest, ADamagedEngineSlowsTheCraftInFlight) {
  // Two flights of 40 world steps at full thrust from rest: intact, then with the main
  // engine at half health (repairs off).
  g_repair_enabled = 0;
  craft->move_fn = obj_motion_update;
  board();
  auto fly = [&]() {
    craft->body->velocity = Vec3{0, 0, 0};
    craft->body->position = Vec3d{0, 0, 0};
    for (int i = 0; i < 40; i++) {
      craft->body->thrust[2] = fm.main_thrust;  // the controls ask for full thrust
      g_time_ticks += g_frame_ticks;
      world_step();
    }
    return craft->body->speed;
  };
  float intact = fly();
  sys(SHIPSYS_MAIN_ENGINE).health = 0.5f;
  float damaged = fly();
  EXPECT_GT(intact, 1000.0f);
  EXPECT_NEAR(damaged / intact, 0.5f, 0.03f);
}

TEST_F(ShipsysTest, WorldStepRunsThePlayerSystemsAfterTheDirector) {
  ShipSystem probe{};
  probe.steady_rule = [](ShipSystem*) { calls().push_back("probe rule"); };
  shipsys_setup(craft, &probe, 0, 1, 0, 1.0f, 273.0f);
  g_player_craft = craft;
  world_step();
  auto at = [&](const char* l) { return std::find(calls().begin(), calls().end(), l) - calls().begin(); };
  ASSERT_LT(at("probe rule"), (long)calls().size());
  EXPECT_LT(at("director_update"), at("probe rule"));
  EXPECT_LT(at("probe rule"), at("census_by_side"));
  // The systems craft is forgotten with its object.
  g_systems_craft = craft;
  g_player_craft = nullptr;
  obj_destroy(craft);
  EXPECT_EQ(g_systems_craft, nullptr);
}

TEST_F(ShipsysTest, LauncherStatusAndSchematicColours) {
  board();
  g_pilot_class = 0;
  sys(SHIPSYS_GUN_2).health = 0.2f;  // below D2
  g_repair_enabled = 0;
  calls().clear();
  frames(1);
  std::string t = tag(craft);
  EXPECT_EQ(
      calls_of("launcher_system_status"),
      (std::vector<std::string>{"launcher_system_status " + t + " 16 8", "launcher_system_status " + t + " 8 16",
                                "launcher_system_status " + t + " 16 8", "launcher_system_status " + t + " 16 8"}))
      << "guns 20, 19, 21, 22";
  g_pilot_class = 2;
  calls().clear();
  frames(1);
  EXPECT_TRUE(calls_of("launcher_system_status").empty()) << "only for a pilot of class 0";

  // Schematic colours by health.
  static char node;
  sys(0).display_node = reinterpret_cast<VectorNode*>(&node);
  const std::pair<float, int> colours[] = {{1.0f, 36}, {0.9f, 160}, {0.5f, 64}, {0.3f, 64}, {0.25f, 54}, {0.0f, 54}};
  for (auto [health, colour] : colours) {
    sys(0).health = health;
    calls().clear();
    frames(1);
    EXPECT_EQ(calls_of("vector_node_colour"),
              (std::vector<std::string>{"vector_node_colour " + std::to_string(colour)}))
        << health;
  }
  sys(0).health = 1.5f;
  calls().clear();
  frames(1);
  EXPECT_TRUE(calls_of("vector_node_colour").empty()) << "above full the colour stays";
}

TEST_F(ShipsysTest, HistoriesSampleWhenDueAndWrap) {
  float value = 3.0f;
  ValueHistory* h = history_alloc();
  ASSERT_NE(h, nullptr);
  history_setup(h, &value, -1.0f, 10.0f, 20);
  EXPECT_EQ(h->next_due, 0) << "not touched: the first pass samples at once";
  g_time_ticks = 1000;
  std::vector<int> sampled;
  for (int i = 0; i < 6; i++) {
    value = (float)i;
    sampled.push_back(history_sample_if_due(h));
    g_time_ticks += 10;
  }
  EXPECT_EQ(sampled, (std::vector<int>{255, 0, 255, 0, 255, 0}));
  EXPECT_EQ(h->write_index, 3);
  EXPECT_EQ(h->samples[0], 0.0);
  EXPECT_EQ(h->samples[1], 2.0);
  EXPECT_EQ(h->samples[2], 4.0);
  EXPECT_EQ(h->samples[3], 3.0) << "the rest of the ring keeps the set-up value";
  EXPECT_EQ(h->maximum, 4.0f);
  EXPECT_EQ(h->minimum, 0.0f);
  for (int i = 0; i < 98; i++) history_sample(h);
  EXPECT_EQ(h->write_index, 1) << "wraps at 100";
  // A held recorder is left out of the periodic pass.
  h->flags |= HISTORY_HELD;
  int32_t index = h->write_index;
  g_time_ticks += 1000;
  history_sample_due();
  EXPECT_EQ(h->write_index, index);
  h->flags &= (uint16_t)~HISTORY_HELD;
  history_sample_due();
  EXPECT_EQ(h->write_index, index + 1);
}

TEST_F(ShipsysTest, RestoreBringsBackTheStartUpStateAndWearIsRepeatable) {
  board();
  frames(200);
  sys(SHIPSYS_MAIN_ENGINE).health = 0.3f;
  sys(SHIPSYS_COOLANT).temperature = 500.0f;
  calls().clear();
  shipsys_restore();
  EXPECT_EQ(calls_of("event_log_reset").size(), 1u);
  EXPECT_EQ(craft->body->systems, g_shipsys_template_body.systems);
  EXPECT_EQ(craft->body->system_count, SHIPSYS_COUNT);
  EXPECT_EQ(sys(SHIPSYS_MAIN_ENGINE).health, 1.0f);
  EXPECT_EQ(sys(SHIPSYS_COOLANT).temperature, 273.0f);
  EXPECT_EQ(sys(SHIPSYS_JUMP_DRIVE).output, 95000.0f);
  EXPECT_EQ(sys(17).output, 0.0f);
  // The snapshot's records, one at a time, then none.
  for (int i = 0; i < SHIPSYS_ORDER_SIZE; i++) ASSERT_EQ(shipsys_snapshot_slot(), &g_shipsys_snapshot[i]);
  EXPECT_EQ(shipsys_snapshot_slot(), nullptr);
  // Wear takes up to D1 / 10 from every system not already dead, from the game's generator.
  sys(3).health = 0.0f;
  sw_srand(7);
  shipsys_random_wear(craft);
  std::vector<float> first;
  for (const ShipSystem& s : g_ship_systems) first.push_back(s.health);
  EXPECT_EQ(sys(3).health, 0.0f);
  for (float h : first) {
    if (h != 0.0f) {
      EXPECT_GE(h, 1.0f - SHIPSYS_D1 * 32767 / SHIPSYS_R);
    }
  }
  shipsys_restore();
  sys(3).health = 0.0f;
  sw_srand(7);
  shipsys_random_wear(craft);
  for (int i = 0; i < SHIPSYS_COUNT; i++) EXPECT_EQ(g_ship_systems[i].health, first[i]);
}

}  // namespace
