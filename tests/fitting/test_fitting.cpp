// The commands that fit out craft, against a small headless world: flight models, hull,
// skill and pre-damage, launchers and their clips with the conditions that read them,
// turret crews, timers, ship systems, the switches and tables, and what a command does
// when its name holds no object.
#include <gtest/gtest.h>

#include <cstring>

#include "ai/script_values.h"
#include "cockpit/script_switches.h"
#include "combat/fire.h"
#include "combat/launcher.h"
#include "combat/target.h"
#include "script/hooks.h"
#include "flow/game.h"
#include "flow/switches.h"
#include "scene/particle.h"
#include "tests/fitting/fit_fixture.h"
#include "world/shipsys.h"

namespace fit_test {
namespace {

using FittingTest = FitTest;

// Fits out craft through script text and checks the pilot, body, launcher and global records that
// the commands write. Each test binds its objects to names, runs one or more scripts, and looks at
// fields directly or through script conditions. Bad operands are checked by the text of the fatal
// report, and missing objects or unknown system names by the log, which gives the script line.
// Steps within a test build on each other, and tests that set globals put them back before they
// end. The helper counts substring hits in a log, overlapping ones included.
size_t count_of(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) n++;
  return n;
}

TEST_F(FittingTest, FlightModelsGoToThePilotOrToTheObjectsOwnRecord) {
  WorldObject* c = combat_test::make_craft(1, {0, 0, 0});
  WorldObject* rock = world_test::make_object();
  bind("c", c);
  bind("rock", rock);
  // The three rates come in the order roll, pitch, yaw: 40 50 60 gives the pilot roll 40 and yaw
  // 60, and 5 6 7 gives the rock pitch 6.
  run("set_flight_model c 9000 400 2000 500000 40 50 60 15000\n"
      "set_flight_model rock 1000 10 0 0 5 6 7 800");
  const AiPilot* p = c->body->pilot;
  EXPECT_EQ(p->flight_model.main_thrust, 9000.0f);
  EXPECT_EQ(p->flight_model.drive_top_speed, 500000.0f);
  EXPECT_EQ(p->flight_model.roll_rate, 40.0f);
  EXPECT_EQ(p->flight_model.yaw_rate, 60.0f);
  // memcmp compares padding bytes too, so this holds only while the two models match byte for
  // byte, not just field by field.
  EXPECT_EQ(memcmp(&p->flight_model, &p->nominal_flight_model, sizeof(FlightModel)), 0)
      << "the nominal model equals the new current one";
  EXPECT_EQ(c->body->flight_model, &p->flight_model);
  ASSERT_NE(rock->body->flight_model, nullptr) << "an object without a pilot gets a model of its own";
  EXPECT_EQ(rock->body->flight_model, launch_flight_model(rock)) << "the record of its slot, not a heap block";
  EXPECT_EQ(rock->body->flight_model->pitch_rate, 6.0f);
}

TEST_F(FittingTest, HullSkillStateAndPreDamage) {
  WorldObject* c = combat_test::make_craft(1, {0, 0, 0});
  bind("c", c);
  AiPilot* p = c->body->pilot;
  run("set_hull c 3 1000 2500\n");
  EXPECT_EQ(p->armour, 3);
  EXPECT_EQ(p->max_hull, 1000);
  EXPECT_EQ(p->skill, 50);
  EXPECT_EQ(c->body->mass, 2500.0f);
  // The mass is an optional last operand, so the 2500 from the first call must survive this one.
  run("set_hull c 4 1000\n");
  EXPECT_EQ(c->body->mass, 2500.0f) << "no mass keeps the mass";
  // Two commands share a line: each takes just its own operands, and a line break is not needed
  // between them.
  run("set_skill c 90 set_pilot_state c 7\n");
  EXPECT_EQ(p->skill, 90);
  EXPECT_EQ(p->state, 7);
  // Rating from the nominal model keeps repeated skill changes from compounding; rating the
  // current model would multiply one factor onto the last.
  EXPECT_FLOAT_EQ(p->flight_model.main_thrust, p->nominal_flight_model.main_thrust * flight_rating_factor(90))
      << "the skill rates the current model from the nominal one";
  EXPECT_NE(fatal_of("set_skill c 101").find("skill 101"), std::string::npos);

  // The hull: -1 with no fraction or 0 is the whole hull; a negative fraction none.
  struct Case {
    const char* fraction;
    int32_t damage, health;
  };
  // With a hull of 1000, a fraction of 50 gives 500 damage and leaves health at 50. 250 is held to
  // the whole hull, so damage stops at 1000 and health at 0.
  const Case cases[] = {{"", 1000, 0}, {"0", 1000, 0}, {"50", 500, 50}, {"-5", 0, 100}, {"250", 1000, 0}};
  for (const Case& k : cases) {
    // Damage and health are reset for each case, so a result never includes what the case before
    // it did.
    p->damage_taken = 0;
    c->body->health = 100;
    run(std::string("preset_damage c -1 ") + k.fraction);
    EXPECT_EQ(p->damage_taken, k.damage) << k.fraction;
    EXPECT_EQ(c->body->health, k.health) << k.fraction;
  }
  // Subsystems go to the damage code by kind: crews (3) by a quarter, attitude (0) whole.
  p->turrets[0].skill = p->turrets[1].skill = 80;
  // Cleared so that the bits checked below come from the two subsystem commands alone, not from
  // the hull cases above.
  p->damaged_bits = 0;
  run("preset_damage c 3 25\npreset_damage c 0");
  // A quarter off a skill of 80 leaves 80 - 20 = 60 for both crews.
  EXPECT_EQ(p->turrets[0].skill, 60);
  EXPECT_EQ(p->turrets[1].skill, 60);
  EXPECT_EQ(p->flight_model.roll_rate, 0.0f);
  EXPECT_EQ(p->damaged_bits, 0x01 | 0x08 | 0x10);
  EXPECT_NE(fatal_of("preset_damage c 9").find("damage kind 9"), std::string::npos);
}

TEST_F(FittingTest, LaunchersTheirClipsAndTheConditionsThatReadThem) {
  WorldObject* c = combat_test::make_craft(1, {0, 0, 0});
  bind("c", c);
  run("add_launcher c launch_gun dir_ahead cone_narrow dir_none 0 0 100\n"
      "add_launcher c launch_missiles dir_behind cone_below dir_none 10 0 -50\n"
      "add_launcher c launch_gun_rapid dir_all dir_none dir_none 0 5 0\n");
  Body* b = c->body;
  ASSERT_EQ(b->launcher_count, 3);
  // New launchers go to the end of the list, so walking it by next gives the order of the script
  // lines. The three pointers stay in use for the rest of the test.
  Launcher* l1 = b->launchers;
  ASSERT_NE(l1, nullptr);
  Launcher* l2 = l1->next;
  ASSERT_NE(l2, nullptr);
  Launcher* l3 = l2->next;
  ASSERT_NE(l3, nullptr);
  EXPECT_EQ(l3->next, nullptr);
  EXPECT_EQ(b->selected_launcher, l1) << "the first stays selected";
  // The direction holds a sector number with the cone bits or'd in; dir_none adds no bits. Ahead
  // is sector 1 and behind is sector 5.
  EXPECT_EQ(l1->direction, 1 | DIR_H_NARROW);
  EXPECT_EQ(l2->direction, 5 | DIR_V_BELOW);
  EXPECT_EQ(l3->direction, DIR_SECTOR_ALL);
  EXPECT_EQ(l1->group, 0);
  EXPECT_EQ(l2->group, 8) << "the kind's index is the group";
  EXPECT_EQ(l3->group, 5);
  EXPECT_EQ(l2->mount_offset.x, 10.0f);
  EXPECT_EQ(l2->mount_offset.z, -50.0f);
  EXPECT_TRUE(l1->flags & LAUNCHER_GUN);
  EXPECT_FALSE(l2->flags & LAUNCHER_GUN);

  // Scripts number launchers from 1, so 2 means the second in the list, l2.
  run("set_launcher_clips c 2 0");
  EXPECT_TRUE(l2->flags & LAUNCHER_EMPTY);
  EXPECT_FALSE(holds("launcher_empty c 1"));
  EXPECT_TRUE(holds("launcher_empty c 2")) << "the emptied launcher is reported";
  EXPECT_TRUE(holds("launcher_empty c 9")) << "a launcher the craft does not have counts as empty";

  // The loaded clip is emptied by hand so that the next command has to refill it; otherwise the
  // clip check could pass on shots left from before.
  l2->clip_shots = 0;
  run("set_launcher_clips c 2 5\nset_launcher_clips c 1 30");
  EXPECT_FALSE(l2->flags & LAUNCHER_EMPTY);
  EXPECT_EQ(l2->clip_shots, l2->clip_size) << "the clip is loaded";
  EXPECT_EQ(l2->spare_clips, 5);
  EXPECT_TRUE(l1->flags & LAUNCHER_CHARGE) << "a gun's clips are a charge";
  EXPECT_EQ(l1->charge, 30.0f);
  EXPECT_FALSE(holds("launcher_empty c 2"));

  // The number is checked against the craft's own count: with three launchers, 4 is a fatal error
  // here, while the launcher_empty condition accepts 9 and answers true.
  std::string report = fatal_of("set_launcher_clips c 4 1");
  EXPECT_NE(report.find("launcher 4: the object has 3"), std::string::npos) << report;
  EXPECT_NE(report.find(".scr:1"), std::string::npos) << report;
  EXPECT_NE(fatal_of("set_launcher_clips c 2 -3").find("clip count -3"), std::string::npos);

  // The last launcher's clips: a gun keeps its own; a rack takes them.
  int16_t gun_shots = l3->clip_shots;
  run("set_last_launcher_clips 2 9");
  EXPECT_EQ(l3->clip_shots, gun_shots);
  // This command acts on the launcher added last and takes the loaded shots first, then the spare
  // clips: 2 and 9. The set_launcher_clips command takes a launcher number and a clip count
  // instead.
  run("add_launcher c launch_torpedo dir_ahead dir_none dir_none 0 0 0\nset_last_launcher_clips 2 9");
  ASSERT_EQ(g_last_launcher, l3->next);
  EXPECT_EQ(g_last_launcher->clip_shots, 2);
  EXPECT_EQ(g_last_launcher->spare_clips, 9);
  EXPECT_EQ(b->launcher_count, 4);

  // A kind without a launcher attaches nothing and counts nothing.
  run("add_launcher c launch_unused dir_ahead dir_none dir_none 0 0 0");
  EXPECT_EQ(b->launcher_count, 4);
}

TEST_F(FittingTest, TurretCrewsAndThePeriodicTimer) {
  WorldObject* c = combat_test::make_craft(1, {0, 0, 0});
  bind("c", c);
  // The first number is the crew count and tells the command how many skills follow: 3, then 40,
  // 60 and 80.
  run("claim_turret_slots c 3 40 60 80");
  const AiPilot* p = c->body->pilot;
  ASSERT_EQ(p->turret_count, 3);
  EXPECT_EQ(p->turrets[0].skill, 40);
  EXPECT_EQ(p->turrets[2].skill, 80);
  // A skill of 0 and a count of 5 are both refused as fatal errors, so neither is quietly clamped.
  EXPECT_NE(fatal_of("claim_turret_slots c 1 0").find("crew skill 0"), std::string::npos);
  EXPECT_NE(fatal_of("claim_turret_slots c 5 1 1 1 1 1").find("turret count 5"), std::string::npos);

  run("set_periodic_timer c 0 300");
  // Reading this condition changes the timer. The countdown starts at 0, so the first read is true
  // and reloads it to 300, and a second read straight after is false.
  EXPECT_TRUE(holds("timer_due c"));
  EXPECT_EQ(c->body->countdown, 300) << "a due timer starts again from its reload";
  EXPECT_FALSE(holds("timer_due c"));
}

TEST_F(FittingTest, ShipSystemsDamageRepairAndLaunchersLinkedToThem) {
  shipsys_init();
  WorldObject* c = combat_test::make_craft(1, {0, 0, 0});
  bind("c", c);
  // The systems table is global and not part of a craft; with these pointers set, damage to a
  // system also marks c's pilot, as the damage bit below shows.
  g_player_craft = g_systems_craft = c;
  ShipSystem& engine = g_ship_systems[SHIPSYS_MAIN_ENGINE];
  // The name is quoted because system names can contain spaces, and it comes from the table so
  // that the script matches its spelling.
  const std::string name = std::string("\"") + engine.name + "\"";
  engine.health = 1.0f;
  engine.no_repair = 0;
  run("damage_system " + name + " 30 off");
  EXPECT_FLOAT_EQ(engine.health, 0.3f);
  EXPECT_EQ(engine.no_repair, 0xFF) << "off: no repair slot takes it";
  EXPECT_EQ(c->body->pilot->damaged_bits & engine.damage_bit, engine.damage_bit);
  // The number is the health left in hundredths, not the damage: 30 gave 0.3, and 80 would mean
  // 0.8, which is above the present value. The on switch still takes effect although the health
  // does not change.
  run("damage_system " + name + " 80 on");
  EXPECT_FLOAT_EQ(engine.health, 0.3f) << "a higher value repairs nothing";
  EXPECT_EQ(engine.no_repair, 0);
  // The on or off word may be left out, and a negative value ends at a health of 0.
  run("damage_system " + name + " -40");
  EXPECT_EQ(engine.health, 0.0f);

  ShipSystem& gun = g_ship_systems[SHIPSYS_GUN_1];
  run("add_launcher c launch_gun dir_ahead dir_none dir_none 0 0 0\nlink_launcher_system \"" + std::string(gun.name) +
      "\"");
  EXPECT_EQ(g_last_launcher->system, &gun);
  std::string log = log_of("link_launcher_system \"no such system\"\ndamage_system \"no such system\" 10");
  EXPECT_EQ(g_last_launcher->system, &gun) << "an unknown name keeps the launcher's system";
  EXPECT_NE(log.find(".scr:1: link_launcher_system"), std::string::npos) << log;
  EXPECT_NE(log.find(".scr:2: damage_system"), std::string::npos) << log;
  // Both globals are cleared so that no later test finds this test's craft through them.
  g_player_craft = g_systems_craft = nullptr;
}

TEST_F(FittingTest, SwitchesAndTheTablesTheAiReads) {
  WorldObject* c = combat_test::make_craft(1, {0, 0, 0});
  bind("c", c);
  // The starting value is kept because the toggle is relative: the checks must hold whether it
  // starts at 0 or 255, and the second toggle brings it back.
  uint8_t sysview = g_sysview_auto;
  run("set_class_value class_3 7\nset_side_value side_2 1.5\ntoggle_sysview_auto\nset_repair off\n"
      "set_panel_toggle on\nmark_on_hud c");
  EXPECT_EQ(g_class_values[3], 7);
  EXPECT_EQ(g_side_values[2], 1.5f);
  EXPECT_EQ(g_sysview_auto, sysview ? 0 : 255);
  EXPECT_EQ(g_repair_enabled, 0);
  EXPECT_EQ(g_panel_toggle_enabled, 0xFF);
  EXPECT_EQ(g_hud_marked_object, c);
  EXPECT_EQ(g_hud_mark_on, 0xFF);
  run("set_panel_toggle off\nset_repair on\ntoggle_sysview_auto");
  EXPECT_EQ(g_panel_toggle_enabled, 0);
  EXPECT_EQ(g_repair_enabled, 0xFF);
  EXPECT_EQ(g_sysview_auto, sysview);
  g_hud_marked_object = nullptr;
  g_hud_mark_on = 0;
}

TEST_F(FittingTest, LightsAndTheEngineTrail) {
  WorldObject* c = combat_test::make_craft(1, {0, 0, 0});
  bind("c", c);
  // Both kinds of emitter are added up and compared with the count before, so the check does not
  // depend on which kind a light uses or on emitters already there.
  int32_t emitters = fx_emitters_in_use(false) + fx_emitters_in_use(true);
  run("add_light c 0 0 -400 0.25 4 10 75 0\nadd_light c 100 0 -400 0.25 4 10 75 0");
  EXPECT_EQ(fx_emitters_in_use(false) + fx_emitters_in_use(true), emitters + 1) << "both lights on one emitter";

  ParticleEmitter exhaust{};
  // The emitter lives on this test's stack, so the part must let go of it at the end or it would
  // keep a pointer to a dead object.
  c->controller->root->emitter = &exhaust;
  // Set by hand so that the off command has something to clear.
  c->body->flags |= BODY_NO_DAMAGE;
  run("set_engine_trail c off");
  EXPECT_TRUE(exhaust.flags & EMIT_HIDDEN);
  EXPECT_TRUE(c->body->flags & BODY_KEEP_ENGINE);
  EXPECT_FALSE(c->body->flags & BODY_NO_DAMAGE);
  run("set_engine_trail c on");
  EXPECT_FALSE(exhaust.flags & EMIT_HIDDEN);
  EXPECT_FALSE(c->body->flags & BODY_KEEP_ENGINE);
  c->controller->root->emitter = nullptr;
}

// A name without an object: the command reads all of its operands, changes nothing, and
// names its file and line in the log once per instruction.
TEST_F(FittingTest, AMissingObjectIsNotedOnceAndItsOperandsAreSteppedOver) {
  WorldObject* c = combat_test::make_craft(1, {0, 0, 0});
  bind("c", c);
  // The name is declared but holds null, which differs from a name the script does not know.
  bind("nobody", nullptr);
  // set_skill follows on the same line as the missing object's crew numbers. If 2 40 60 were not
  // all read, the next number would be taken for a command. The loop runs set_hull three times,
  // with n going from 3 to 2, 1 and 0.
  std::string log = log_of(
      "claim_turret_slots nobody 2 40 60 set_skill c 70\n"
      "declare_int n\nset n 3\nagain:\nset_hull nobody 1 2\ndec_goto_if_not_zero n again\n"
      "add_launcher nobody launch_gun dir_ahead dir_none dir_none 0 0 0\n"
      "set_flight_model nobody 1 1 1 1 1 1 1 1\npreset_damage nobody -1\nset_periodic_timer nobody 1 1\n");
  EXPECT_EQ(c->body->pilot->skill, 70) << "the command after the missing object's numbers ran";
  EXPECT_EQ(c->body->pilot->turret_count, 0);
  EXPECT_NE(log.find(".scr:1: claim_turret_slots"), std::string::npos) << log;
  EXPECT_EQ(count_of(log, "set_hull"), 1u) << "once per instruction, however often it runs";
  EXPECT_NE(log.find(".scr:5: set_hull"), std::string::npos) << log;
  for (const char* k : {"add_launcher", "set_flight_model", "preset_damage", "set_periodic_timer"})
    EXPECT_EQ(count_of(log, k), 1u) << k << "\n" << log;
  // A craft without a pilot is noted by the commands that need one.
  WorldObject* rock = world_test::make_object();
  bind("rock", rock);
  log = log_of("set_skill rock 50\nset_hull rock 1 2");
  EXPECT_NE(log.find("has no pilot"), std::string::npos) << log;
}

}  // namespace
}  // namespace fit_test
