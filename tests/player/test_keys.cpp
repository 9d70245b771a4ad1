// The key commands, and a scripted flight: key table and joystick records fly a fixed
// course through the real world step, change speed modes, engage the drive, target and fire.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ai/dock.h"
#include "ai/wing.h"
#include "app/app.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "cockpit/comms.h"
#include "cockpit/readouts.h"
#include "cockpit/tactical.h"
#include "combat/contacts.h"
#include "combat/fire.h"
#include "combat/groups.h"
#include "combat/launcher.h"
#include "scene/cam.h"
#include "script/hooks.h"
#include "script/sym.h"
#include "script/triggers.h"
#include "tests/player/player_fixture.h"
#include "world/step.h"

namespace player_test {
namespace {

constexpr uint8_t KEY_EQUALS = 0x0D, KEY_C = 0x2E, KEY_J = 0x24, KEY_N = 0x31, KEY_SPACE = 0x39, KEY_T = 0x14;
constexpr uint8_t KEY_CTRL = 0x1D, KEY_SHIFT = 0x2A, KEY_ESC = 0x01, KEY_ENTER = 0x1C;

TEST_F(PlayerTest, ThrottleUpAtRestActsOnlyOnAFreshPress) {
  WorldObject* p = make_player();
  p->body->speed_mode = 1;
  g_key_table[KEY_EQUALS] = 255;
  g_key_table_prev[KEY_EQUALS] = 255;  // held since the last frame (a key repeat)
  flight_key_command(KEY_EQUALS << 8);
  EXPECT_EQ(p->body->set_speed, 0.0f);
  g_key_table_prev[KEY_EQUALS] = 0;
  flight_key_command(KEY_EQUALS << 8);
  EXPECT_GT(p->body->set_speed, 0.0f);
  const float once = p->body->set_speed;
  g_key_table_prev[KEY_EQUALS] = 255;  // repeats count once it is moving
  flight_key_command(KEY_EQUALS << 8);
  EXPECT_GT(p->body->set_speed, once);
}

TEST_F(PlayerTest, ModifierSetsPrefixAndDebugKeys) {
  WorldObject* p = make_player();
  g_key_bindings[0 * 256 + 0x47] = CMD_SPEED_MODE;
  g_key_bindings[1 * 256 + 0x47] = CMD_SPEED_STOP;
  g_key_bindings[2 * 256 + 0x47] = CMD_DRIVE;
  g_key_bindings[0 * 256 + 0x48] = 99;   // a code with no command
  g_key_bindings[0 * 256 + 0x49] = 500;  // outside the commands
  g_key_bindings[0 * 256 + 0x4A] = 194;  // freeze, a debug command
  press(0x47, KEY_SHIFT);
  EXPECT_EQ(p->body->speed_mode, 1) << "Shift: stop";
  p->body->speed_mode = 0;
  g_key_table[KEY_SHIFT] = 255;
  press(0x47, KEY_CTRL);
  g_key_table[KEY_SHIFT] = 0;
  EXPECT_TRUE(p->body->flags & BODY_DRIVE) << "Ctrl wins over Shift";
  EXPECT_EQ(p->body->speed_mode, 0);
  for (uint8_t scan : {0x48, 0x49}) {
    g_wingman_prefix = 255;
    press(scan);
    EXPECT_EQ(g_wingman_prefix, 0) << "any key clears the prefix, scan " << (int)scan;
  }
  // Autopilot keys with the prefix give orders (none listed here): never the autopilot.
  g_wingman_prefix = 255;
  press(0x02);
  EXPECT_FALSE(p->body->flags & BODY_AUTOPILOT);
  g_freeze_world = 0;
  press(0x4A);
  EXPECT_EQ(g_freeze_world, 0) << "debug commands need the debug keys";
  g_cheat_keys = 255;
  press(0x4A);
  EXPECT_EQ(g_freeze_world, 255);
  g_freeze_world = 0;
}

// W is the wingman prefix (W again takes it back): the next of 1 to 9 orders the wingmen
// instead; U, and 4 while docked, undock the player's craft.
TEST_F(PlayerTest, TheWingmanPrefixOrdersTheWingmenAndUUndocks) {
  constexpr uint8_t KEY_W = 0x11, KEY_3 = 0x04, KEY_4 = 0x05, KEY_6 = 0x07, KEY_U = 0x16;
  WorldObject* p = make_player();
  WorldObject* vega = combat_test::make_craft(1, {2000, 0, 0});
  WorldObject* enemy = combat_test::make_craft(2, {0, 0, 90000});
  wing_reset();
  wing_add(vega);
  static std::vector<std::string> s_log;
  s_log.clear();
  g_world_hooks.log_text = [](int32_t, const char* t) { s_log.push_back(t); };
  vega->body->pilot->name = "Vega";
  press(KEY_W);
  EXPECT_NE(g_wingman_prefix, 0);
  press(KEY_W);
  EXPECT_EQ(g_wingman_prefix, 0) << "given again, the prefix is taken back";
  p->body->target = enemy;
  press(KEY_W);
  press(KEY_3);
  EXPECT_EQ(g_wingman_prefix, 0);
  EXPECT_FALSE(p->body->flags & BODY_AUTOPILOT) << "an order, not the autopilot";
  EXPECT_EQ(vega->body->target, enemy);
  EXPECT_EQ(g_wingmen[0].last_order, 2);
  press(KEY_W);
  press(KEY_6);
  EXPECT_EQ(g_wingmen[0].last_order, 5);
  EXPECT_EQ(s_log.size(), 2u);
  press(KEY_6);
  EXPECT_EQ(g_wingmen[0].last_order, 5) << "without the prefix 6 does nothing";

  WorldObject* station = combat_test::make_craft(1, {0, 0, 20000}, 2000.0f);
  AttachPoint* port = dock_add_point(station, ATTACH_ENABLED, 1, 0, 0, 0, 0, 0, 300, 90);
  AttachPoint* nose = dock_add_point(p, ATTACH_ENABLED, 1, 0, 0, 0, 0, 0, 58, 50);
  for (uint8_t key : {KEY_U, KEY_4}) {
    ASSERT_EQ(dock_couple(p, station, nose, port, 0), 255);
    press(key);
    EXPECT_EQ(dock_partner(p, nullptr), nullptr) << (int)key;
  }
  EXPECT_FALSE(p->body->flags & BODY_AUTOPILOT);
  g_world_hooks.log_text = nullptr;
}

TEST_F(PlayerTest, OpenPanelsAndPresentationsTakeTheKeysFirst) {
  WorldObject* p = make_player();
  p->body->speed_mode = 0;
  g_starmap_open = 255;
  press(KEY_C);
  EXPECT_EQ(p->body->speed_mode, 0) << "the star map takes every key";
  g_starmap_open = 0;
  g_log_panel_open = 255;
  press(KEY_C);
  EXPECT_EQ(p->body->speed_mode, 0) << "the log panel drops flight keys";
  press(0x3D);  // F3, the log panel's own key
  EXPECT_EQ(g_log_panel_open, 0) << "but its own key closes it";
  // The open message box takes only the presentation's keys: the rest fly on.
  g_msgbox_open = 255;
  g_pres_next = 0;
  press(KEY_ENTER);
  EXPECT_EQ(g_pres_next, 255);
  EXPECT_EQ(p->body->speed_mode, 0);
  press(KEY_C);
  EXPECT_EQ(p->body->speed_mode, 1) << "a flight key goes past the message box";
  g_msgbox_open = 0;
}

TEST_F(PlayerTest, EscEndsAutopilotFirstThenTheFlight) {
  WorldObject* p = make_player();
  int ends = 0;
  static int* s_ends;
  s_ends = &ends;
  g_cockpit_hooks.request_end = [] { ++*s_ends; };
  p->body->flags |= BODY_AUTOPILOT;
  press(KEY_ESC);
  EXPECT_FALSE(p->body->flags & BODY_AUTOPILOT);
  EXPECT_EQ(ends, 0);
  press(KEY_ESC);
  EXPECT_EQ(ends, 1);
}

TEST_F(PlayerTest, AHeldHatRepeatsItsTargetCommandAfter30Ticks) {
  make_player();
  WorldObject* a = combat_test::make_craft(2, {0, 0, 5000});
  WorldObject* b = combat_test::make_craft(2, {0, 0, 9000});
  ASSERT_TRUE(a && b);
  contacts_refresh_now();
  contacts_refresh();
  ASSERT_GE(g_contact_listed, 2);
  g_hat_mode = 1;
  g_frame_ticks = 7;
  g_contact_auto_select = 0;
  g_current_contact = nullptr;
  g_joystick_state.pov = 18000;  // down: the next contact
  std::vector<ContactEntry*> seen;
  for (int i = 0; i < 8; i++) {
    player_input_update();
    seen.push_back(g_current_contact);
  }
  // Accepted at the second poll (a new direction acts at once), then held: 7, 14, 21, 28
  // ticks wait, and from 35 ticks on it repeats every frame.
  EXPECT_EQ(seen[0], nullptr);
  EXPECT_NE(seen[1], nullptr);
  EXPECT_EQ(seen[2], seen[1]);
  EXPECT_EQ(seen[5], seen[1]);
  EXPECT_NE(seen[6], seen[5]);
  EXPECT_NE(seen[7], seen[6]);
}

// Stepping through the contacts points the tactical camera at each one, sliding there.
TEST_F(PlayerTest, SteppingTheTargetTurnsTheTacticalCamera) {
  WorldObject* p = make_player();
  WorldObject* a = combat_test::make_craft(2, {0, 0, 5000});
  WorldObject* b = combat_test::make_craft(2, {0, 0, 9000});
  contacts_refresh_now();
  contacts_refresh();
  ASSERT_GE(g_contact_listed, 2);
  g_controlled_object = p;
  g_tac_camera = tac_camera_create();
  ASSERT_TRUE(g_tac_camera);
  g_current_contact = nullptr;
  press(0x14);  // T: the next contact
  ASSERT_TRUE(g_current_contact);
  WorldObject* first = g_current_contact->object;
  EXPECT_EQ(g_tac_camera->body->target, first);
  press(0x14);  // T: the next contact
  EXPECT_NE(g_current_contact->object, first);
  EXPECT_EQ(g_tac_camera->body->target, g_current_contact->object);
  EXPECT_EQ(g_tac_camera->controller->slot[TAC_SLOT_SLIDE], TAC_SLIDE_TICKS);
  EXPECT_TRUE(g_tac_camera->body->target == a || g_tac_camera->body->target == b);
  g_tac_camera = nullptr;
}

// ---- The scripted flight ------------------------------------------------------------------------

// One record of the script: from its frame on, these keys are down and the stick is here
// (until the next record); events are key presses given to the key commands that frame.
struct Record {
  int frame;
  std::vector<uint8_t> held;
  int16_t stick_x, stick_y;
  uint16_t buttons;
  std::vector<uint8_t> pressed;
};

TEST_F(PlayerTest, AScriptedFlightFliesTheCourseChangesModesEngagesTheDriveTargetsAndFires) {
  WorldObject* p = make_player();
  Launcher* gun = launcher_add_gun(p, 0, 0, 0, 0, 0);
  ASSERT_TRUE(gun);
  p->body->selected_launcher = gun;
  WorldObject* enemy = combat_test::make_craft(2, {0, 5000, 130000});
  ASSERT_TRUE(enemy);
  const PlayerFlightKeys& k = g_flight_keys;
  const uint8_t thrust = (uint8_t)g_thrust_key_a;
  const std::vector<Record> script = {
      {0, {thrust}, 0, 0, 0, {}},                // full thrust ahead
      {40, {thrust, k.pitch_neg}, 0, 0, 0, {}},  // nose up while thrusting
      {70, {}, 0, 0, 0, {KEY_C}},                // cruise...
      {71, {}, 0, 0, 0, {KEY_EQUALS}},           // ... at one throttle step, three times
      {72, {}, 0, 0, 0, {KEY_EQUALS}},
      {73, {}, 0, 0, 0, {KEY_EQUALS}},
      {74, {}, 0, 0, 0, {}},
      {90, {}, 80, 0, 0, {KEY_N}},    // the stick rolls (joystick on); the nearest enemy
      {100, {}, 0, 0, JOY_FIRE, {}},  // the trigger
      {101, {}, 0, 0, 0, {}},
      {118, {}, 0, 0, 0, {KEY_SPACE}},  // and the fire key
      {124, {}, 0, 0, 0, {KEY_J}},      // the drive
      {125, {}, 0, 0, 0, {}},
  };
  g_keyboard_flight = 0;
  int32_t shots_before = g_gun_shots;
  size_t next = 0;
  const Record* now = &script[0];
  struct Check {
    int frame;
    double x, y, z;
  } golden[] = {
      // Straight ahead under full thrust, nose up (the y rises), braking in cruise, then
      // rolled by the stick while the cruise holds the nose's speed.
      {40, 0.0, 0.1, 29532.3},
      {70, 0.0, 3455.5, 86843.6},
      {90, 0.0, 5691.5, 125391.5},
      {120, 1663.1, -3688.3, 161862.8},
  };
  size_t g = 0;
  const bool update = getenv("STARWAKE_UPDATE_GOLDEN") != nullptr;
  for (int f = 0; f <= 140; f++) {
    while (next < script.size() && script[next].frame == f) now = &script[next++];
    memset(g_key_table, 0, sizeof g_key_table);
    for (uint8_t key : now->held) g_key_table[key] = 255;
    g_joystick_state.x = now->stick_x;
    g_joystick_state.y = now->stick_y;
    g_joystick_buttons = (int16_t)now->buttons;
    if (now->frame == f)
      for (uint8_t key : now->pressed) press(key);
    frame();
    if (g < sizeof golden / sizeof golden[0] && golden[g].frame == f) {
      const Vec3d& at = p->body->position;
      if (update)
        printf("      {%d, %.1f, %.1f, %.1f},\n", f, at.x, at.y, at.z);
      else {
        EXPECT_NEAR(at.x, golden[g].x, 0.5) << "frame " << f;
        EXPECT_NEAR(at.y, golden[g].y, 0.5) << "frame " << f;
        EXPECT_NEAR(at.z, golden[g].z, 0.5) << "frame " << f;
      }
      g++;
    }
    if (f == 75) {
      EXPECT_EQ(p->body->speed_mode, 1);
      EXPECT_FLOAT_EQ(p->body->set_speed, 150.0f);
    }
    if (f == 95) {
      EXPECT_EQ(p->body->target, enemy) << "N targets the nearest enemy";
      EXPECT_LT(p->roll, -10.0f) << "the stick to the right rolls";
    }
    if (f == 101) {
      EXPECT_GT(g_gun_shots, shots_before) << "the trigger fires";
      shots_before = g_gun_shots;
    }
    if (f == 119) {
      EXPECT_GT(g_gun_shots, shots_before) << "the fire key fires";
    }
  }
  EXPECT_TRUE(p->body->flags & BODY_DRIVE);
  EXPECT_GT(p->body->burn_time, 0) << "spooling up";
}

// With the controls off (the mission's end shows) the held thrust and turn keys, the
// pushed stick and the held trigger do nothing: the craft flies on, its gun silent. Back
// on, the same controls fly and fire again.
TEST_F(PlayerTest, TheControlsOffLeaveTheCraftToFlyOnWithItsGunsSilent) {
  WorldObject* p = make_player();
  Launcher* gun = launcher_add_gun(p, 0, 0, 0, 0, 0);
  ASSERT_TRUE(gun);
  p->body->selected_launcher = gun;
  g_keyboard_flight = 0;
  for (const bool off : {true, false}) {
    g_player_controls_off = off ? 255 : 0;
    const int32_t shots_before = g_gun_shots;
    const float speed_before = p->body->speed;
    for (int f = 0; f < 20; f++) {
      memset(g_key_table, 0, sizeof g_key_table);
      g_key_table[(uint8_t)g_thrust_key_a] = g_key_table[g_flight_keys.yaw_neg] = 255;
      g_joystick_state.x = 80;
      g_joystick_buttons = JOY_FIRE;
      frame();
    }
    EXPECT_EQ(g_gun_shots > shots_before, !off) << (off ? "off" : "on");
    EXPECT_EQ(p->body->speed > speed_before, !off) << (off ? "off" : "on");
    EXPECT_EQ(p->roll != 0.0f || p->yaw != 0.0f, !off) << (off ? "off" : "on");
  }
  g_player_controls_off = 0;
  g_joystick_buttons = 0;
  g_joystick_state.x = 0;
}

// With the controls off the craft's keys do nothing either (the fire key, the weapon
// changes, the target, the speed, the autopilot off, the drive), and a weapon change asked for
// just before they went off is dropped at the craft's step. Back on, each key acts.
TEST_F(PlayerTest, TheControlsOffLeaveTheCraftsKeysWithoutEffect) {
  constexpr uint8_t KEY_0 = 0x0B, KEY_G = 0x22;
  WorldObject* p = make_player();
  WorldObject* enemy = combat_test::make_craft(2, {0, 0, 20000});
  const auto [gun, rack] = arm_gun_and_rack(p);
  ASSERT_TRUE(gun && rack);
  p->body->speed_mode = 1;
  press(KEY_G);
  g_player_controls_off = 255;
  frame();
  EXPECT_EQ(p->body->selected_launcher, gun) << "the change asked for before the controls went off";
  static int32_t s_shots;
  s_shots = g_gun_shots;
  struct Case {
    const char* what;
    uint8_t key;
    uint32_t flags_before;  // of the craft's body, set before each press
    bool (*acted)(const WorldObject* p, const WorldObject* enemy, const Launcher* rack);
  };
  const Case cases[] = {
      {"Space fires", KEY_SPACE, 0,
       [](const WorldObject*, const WorldObject*, const Launcher*) { return g_gun_shots > s_shots; }},
      {"G takes the guided launcher", KEY_G, 0,
       [](const WorldObject* o, const WorldObject*, const Launcher* r) { return o->body->selected_launcher == r; }},
      {"N targets the nearest enemy", KEY_N, 0,
       [](const WorldObject* o, const WorldObject* e, const Launcher*) { return o->body->target == e; }},
      {"= speeds up", KEY_EQUALS, 0,
       [](const WorldObject* o, const WorldObject*, const Launcher*) { return o->body->set_speed > 0.0f; }},
      {"0 the autopilot off", KEY_0, BODY_AUTOPILOT,
       [](const WorldObject* o, const WorldObject*, const Launcher*) { return !(o->body->flags & BODY_AUTOPILOT); }},
      {"J the drive", KEY_J, 0,
       [](const WorldObject* o, const WorldObject*, const Launcher*) { return (o->body->flags & BODY_DRIVE) != 0; }},
  };
  for (const Case& c : cases) {
    for (const bool off : {true, false}) {
      g_player_controls_off = off ? 255 : 0;
      p->body->flags |= c.flags_before;
      p->body->target = nullptr;
      memset(g_key_table_prev, 0, sizeof g_key_table_prev);
      press(c.key);
      // The weapon change is made at the craft's step, the others at once.
      if (c.key == KEY_G) frame();
      EXPECT_EQ(c.acted(p, enemy, rack), !off) << c.what << (off ? ": the controls off" : ": on");
    }
    s_shots = g_gun_shots;
  }
  g_player_controls_off = 0;
}

// The end key before the par time adds the time bonus to the score and shows the outside
// view; Esc there flies on and takes the bonus back. A bonus past the par time is 0.
TEST_F(PlayerTest, TheEndKeyEarnsTheTimeBonusAndEscTakesItBack) {
  make_player();
  constexpr uint8_t KEY_Q = 0x10;
  g_time_bonus_rate = 3;
  struct Case {
    int32_t clock, bonus;
  } cases[] = {{1000, 120}, {4001, 27}, {6000, 0}};  // whole hundreds of ticks only
  for (const Case& c : cases) {
    g_par_time = 5000;
    g_mission_clock = c.clock;
    g_mission_score = 700;
    g_presentation_state = 0;
    press(KEY_Q, KEY_SHIFT);
    EXPECT_EQ(g_presentation_state, 1) << c.clock;
    EXPECT_EQ(g_mission_score, 700 + c.bonus) << c.clock;
    press(KEY_ESC);
    EXPECT_EQ(g_presentation_state, 0) << c.clock;
    EXPECT_EQ(g_mission_score, 700) << c.clock;
  }
  g_par_time = g_time_bonus_rate = g_mission_clock = g_mission_score = 0;
}

// A: the attacker the player craft's controller recorded, not the nearest object.
TEST_F(PlayerTest, TheAttackerKeyTargetsTheCraftThatShotThePlayer) {
  WorldObject* p = make_player();
  WorldObject* near = combat_test::make_craft(2, {0, 0, 3000});
  WorldObject* shooter = combat_test::make_craft(2, {0, 0, 9000});
  ASSERT_TRUE(near && shooter);
  contacts_refresh_now();
  contacts_refresh();
  ASSERT_TRUE(g_current_contact || g_contact_list[0]);
  if (!g_current_contact) g_current_contact = g_contact_list[0];
  p->controller->nearest = near;
  p->controller->target = shooter;
  press(0x1E);
  EXPECT_EQ(p->body->target, shooter);
  EXPECT_EQ(g_key_target, shooter);
}

// The preview key and the debug keys that switch a byte: each press flips it, and the
// debug ones only with the debug keys on. The no-damage key names the pilot on the ticker,
// and the message box test holds the box open with its text.
TEST_F(PlayerTest, ToggleKeysFlipTheirBytesAndTheDebugOnesNeedTheDebugKeys) {
  WorldObject* p = make_player();
  struct Case {
    int16_t code;
    const uint8_t* byte;
    bool debug;
  } cases[] = {
      {107, &g_readout_live_preview, false},
      {187, &g_show_planet_markers, true},
  };
  for (const Case& c : cases) {
    g_key_bindings[0x47] = c.code;
    for (uint8_t cheat : {0, 255}) {
      g_cheat_keys = cheat;
      const uint8_t before = *c.byte;
      press(0x47);
      const bool acts = cheat || !c.debug;
      EXPECT_EQ(*c.byte != before, acts) << "code " << c.code << ", debug keys " << (int)cheat;
      press(0x47);
      EXPECT_EQ(*c.byte, before) << "code " << c.code << ": a second press flips it back";
    }
  }
  g_readout_live_preview = g_show_planet_markers = 0;
  static std::string s_shown;
  g_cockpit_hooks.tbox_show = [](const char* text, int32_t) { s_shown = text; };
  g_key_bindings[0x47] = 186;
  press(0x47);
  EXPECT_TRUE(g_msgbox_open) << "the box is held open";
  EXPECT_FALSE(s_shown.empty());
  g_msgbox_open = 0;
  g_key_bindings[0x47] = 182;
  press(0x47);
  EXPECT_TRUE(p->body->flags & BODY_NO_DAMAGE);
  EXPECT_NE(std::string(ticker_current() ? ticker_current() : ""), "") << "the switch on the ticker";
  g_cockpit_hooks.tbox_show = nullptr;
  g_cheat_keys = 0;
}

}  // namespace
}  // namespace player_test
