/*
 * Puts the player's controls on top of the combat world and brings input, view and panel globals
 * to a known state before each test. Keys are simulated by writing 255 or 0 into g_key_table.
 * g_key_table_prev holds the table as it was at the last press or frame, so both helpers must
 * refresh it.
 */
#include "tests/player/player_fixture.h"

#include <cstring>

#include "app/app.h"
#include "cockpit/hud.h"
#include "combat/contacts.h"
#include "scene/cam.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "world/step.h"

namespace player_test {

void PlayerTest::SetUp() {
  combat_test::CombatTest::SetUp();
  contacts_register_hooks();
  contacts_reset();
  player_register_hooks();
  player_reset();
  memset(g_key_table, 0, sizeof g_key_table);
  memset(g_key_table_prev, 0, sizeof g_key_table_prev);
  g_joystick_present = 0;
  g_joystick_state = JoystickState{0, 0, 0, 0, 65535};
  g_joystick_buttons = g_joystick_buttons_prev = 0;
  g_joystick_throttle = 0;
  g_keyboard_flight = 1;
  g_hat_mode = 0;
  g_inside_view = 0;
  g_flight_screen_state = FLIGHT_STATE_FULL;
  g_cheat_keys = 0;
  g_boresight_fire = 0;
  g_wingman_prefix = 0;
  g_starmap_open = g_log_panel_open = g_objectives_panel_open = g_msgbox_open = 0;
  g_cockpit_hooks = CockpitHooks{};
}

void PlayerTest::TearDown() {
  g_player_craft = nullptr;
  g_controlled_object = nullptr;
  memset(g_key_table, 0, sizeof g_key_table);
  memset(g_key_table_prev, 0, sizeof g_key_table_prev);
  combat_test::CombatTest::TearDown();
}

WorldObject* PlayerTest::make_player(Vec3d at) {
  WorldObject* o = combat_test::make_craft(1, at);
  o->move_fn = obj_motion_update;
  obj_set_think(o, beh_player);
  g_player_craft = g_controlled_object = o;
  return o;
}

// Both launchers are created as guns and the second is turned into a rack by swapping its gun flag
// for the guided one. If either creation fails neither is altered, but one that was made stays on
// the craft.
PlayerTest::GunAndRack PlayerTest::arm_gun_and_rack(WorldObject* craft) {
  Launcher* gun = launcher_add_gun(craft, 0, 0, 0, 0, 0);
  Launcher* rack = launcher_add_gun(craft, 0, 0, 0, 0, 0);
  if (!gun || !rack) return {nullptr, nullptr};
  rack->flags = (rack->flags & ~uint32_t(LAUNCHER_GUN)) | LAUNCHER_GUIDED;
  gun->group = 1, rack->group = 2;
  craft->body->selected_launcher = gun;
  return {gun, rack};
}

// The scan code goes in the high byte, so 0x22 is sent as 0x2200. The table is copied while the
// key is still down, so the previous state records the press after the key is let go.
void PlayerTest::press(uint8_t scan, uint8_t modifier) {
  if (modifier) g_key_table[modifier] = 255;
  g_key_table[scan] = 255;
  flight_key_command((uint16_t)(scan << 8));
  memcpy(g_key_table_prev, g_key_table, sizeof g_key_table_prev);
  g_key_table[scan] = 0;
  if (modifier) g_key_table[modifier] = 0;
}

void PlayerTest::frame(int32_t ticks) {
  combat_test::run_frames(1, ticks);
  memcpy(g_key_table_prev, g_key_table, sizeof g_key_table_prev);
}

}  // namespace player_test
