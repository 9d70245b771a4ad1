// The player's controls in the tables of the modules below the cockpit, the default key
// bindings, and the reset between levels.
#include <cstring>

#include "app/input.h"
#include "cockpit/comms.h"
#include "cockpit/console.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "cockpit/popups.h"
#include "combat/fire.h"
#include "ai/hooks.h"
#include "combat/hooks.h"
#include "scene/cam.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "ui/widget.h"
#include "world/hooks.h"

// The game's key table (PC set-1 scan codes). The continuous controls are in
// g_flight_keys and the thrust keys; the README lists them all.
const KeyBinding k_flight_default_bindings[] = {
    {0, 0x0D, CMD_THROTTLE_UP},      // =
    {0, 0x4E, CMD_THROTTLE_UP},      // keypad +
    {0, 0x0C, CMD_THROTTLE_DOWN},    // -
    {0, 0x4A, CMD_THROTTLE_DOWN},    // keypad -
    {0, 0x0E, CMD_SPEED_STOP},       // Backspace
    {0, 0x2E, CMD_SPEED_MODE},       // C: cruise or free flight
    {0, 0x24, CMD_DRIVE},            // J
    {0, 0x16, CMD_UNDOCK},           // U: undock
    {0, 0x2D, CMD_ALT_AXES},         // X: alternate stick axes
    {0, 0x25, CMD_KEYBOARD_FLIGHT},  // K: keyboard flight on or off
    {0, 0x02, CMD_AUTOPILOT_1},      // 1..5: autopilot modes
    {0, 0x03, CMD_AUTOPILOT_2},
    {0, 0x04, CMD_AUTOPILOT_3},
    {0, 0x05, CMD_AUTOPILOT_4},
    {0, 0x06, CMD_AUTOPILOT_5},
    {0, 0x0B, CMD_AUTOPILOT_OFF},    // 0: autopilot off
    {0, 0x11, CMD_WINGMAN_PREFIX},   // W: the next key orders the wingmen
    {0, 0x07, CMD_WINGMAN_ORDER_5},  // 6..9 after W: wingman orders 5 to 8
    {0, 0x08, CMD_WINGMAN_ORDER_5 + 1},
    {0, 0x09, CMD_WINGMAN_ORDER_5 + 2},
    {0, 0x0A, CMD_WINGMAN_ORDER_5 + 3},
    {0, 0x1F, 60},                    // S: contact sort
    {0, 0x20, 62},                    // D: contact kinds shown
    {0, 0x14, CMD_TARGET_NEXT},       // T
    {1, 0x14, CMD_TARGET_PREV},       // Shift+T
    {0, 0x15, 65},                    // Y: the target's subsystems
    {0, 0x1E, 66},                    // A: the attacker
    {0, 0x31, CMD_NEAREST_ENEMY},     // N
    {1, 0x31, CMD_NEXT_ENEMY},        // Shift+N: next enemy
    {2, 0x31, 69},                    // Ctrl+N: nearest enemy or missile
    {0, 0x26, 68},                    // L: the current contact
    {0, 0x39, CMD_FIRE},              // Space
    {0, 0x21, CMD_WEAPON_NEXT},       // F: next gun
    {0, 0x22, 82},                    // G: next guided launcher
    {0, 0x30, 83},                    // B: boresight fire
    {0, 0x32, 87},                    // M: guided missile at the target
    {1, 0x32, CMD_FIRE_ROCKET},       // Shift+M: rocket
    {0, 0x23, 105},                   // H: HUD power
    {1, 0x23, 104},                   // Shift+H: contact trails
    {0, 0x2F, 108},                   // V: inside or outside view
    {1, 0x2F, 109},                   // Shift+V: next camera
    {2, 0x2F, 110},                   // Ctrl+V: a random outside view
    {0, 0x58, 111},                   // F12: free camera
    {0, 0x17, 112},                   // I: the current objective
    {0, 0x13, 113},                   // R: the last event-log entry
    {0, 0x3B, CMD_COCKPIT},           // F1
    {0, 0x3C, CMD_FULL_VIEW},         // F2
    {0, 0x3D, CMD_PANEL_LOG},         // F3
    {0, 0x3E, CMD_PANEL_OBJECTIVES},  // F4
    {0, 0x3F, CMD_PANEL_TACTICAL},    // F5
    {1, 0x3F, CMD_CONSOLE},           // Shift+F5: the console
    {0, 0x40, CMD_PANELS_CLOSE},      // F6
    {0, 0x41, CMD_NAV_SCREEN},        // F7
    {0, 0x43, CMD_SYSTEMS_SCREEN},    // F9: the ship-systems screen
    {0, 0x1A, 71},                    // [: there the previous in the group
    {0, 0x1B, 72},                    // ]: the next in the group
    {1, 0x1A, 73},                    // Shift+[: the previous group
    {1, 0x1B, 74},                    // Shift+]: the next group
    {0, 0x44, CMD_PANEL_STARMAP},     // F10
    {0, 0x18, CMD_OPTIONS},           // O: the options
    {1, 0x35, CMD_HELP_MODE},         // ? (Shift+/): help mode
    {0, 0x42, CMD_WEAPONS_SCREEN},    // F8
    {0, 0x01, CMD_BACK},              // Esc
    {1, 0x10, CMD_END_FLIGHT},        // Shift+Q
    {0, 0x19, CMD_PAUSE},             // P
    {1, 0x19, 107},                   // Shift+P: the object previews live or the radar
    {2, 0x0D, 144},                   // Ctrl+=: faster (debug keys)
    {2, 0x0C, 145},                   // Ctrl+-: real time
    {2, 0x21, 194},                   // Ctrl+F: freeze the world (debug keys)
    {2, 0x22, 192},                   // Ctrl+G: debug lines (debug keys)
    {2, 0x23, 180},                   // Ctrl+H: a hit on the own craft (debug keys)
    {2, 0x20, 188},                   // Ctrl+D: dock to the target (debug keys)
    {2, 0x25, 189},                   // Ctrl+K: destroy the current contact (debug keys)
    {2, 0x32, 190},                   // Ctrl+M: match the current contact (debug keys)
    {2, 0x17, 182},                   // Ctrl+I: no damage on or off (debug keys)
    {2, 0x30, 186},                   // Ctrl+B: the message box test (debug keys)
    {2, 0x1E, 187},                   // Ctrl+A: every contact listed (debug keys)
};
const int32_t k_flight_default_binding_count = sizeof k_flight_default_bindings / sizeof k_flight_default_bindings[0];

void flight_bind_default_keys() {
  for (const KeyBinding& b : k_flight_default_bindings)
    if (b.set < SCR_KEY_MODIFIERS) g_key_bindings[b.set * SCR_KEY_SCAN_CODES + b.scan] = b.code;
  g_thrust_key_a = PLAYER_DEFAULT_THRUST_KEY;
  g_thrust_key_b = PLAYER_DEFAULT_REVERSE_THRUST_KEY;
}

void player_register_hooks() {
  g_world_hooks.player_input_update = player_input_update;
  g_world_hooks.player_turn_input_sum = player_turn_input_sum;
  g_combat_hooks.remote_take = remote_take;
  g_combat_hooks.beh_player_ship = beh_player_ship;
  g_ai_hooks.beh_player = beh_player;
  g_combat_hooks.view_refresh = view_refresh;
  g_world_hooks.remote_release = remote_release;
  g_combat_hooks.flight_screen_state = [] { return g_flight_screen_state; };
  g_scene_hooks.flight_enter_cockpit = [] { flight_enter_cockpit(nullptr); };
  g_scene_hooks.flight_return_to_cockpit = [] { flight_return_to_cockpit(nullptr); };
  g_scene_hooks.remote_end = flight_remote_end;
  g_hud_hooks.player_speed_clamp = player_speed_clamp;
  g_scr_hooks.widgets.paint_3d_view = ui_paint_3d_view;
  // Help mode: a press shows the control's tool tip, or on a main view the information
  // panel of the craft under the mouse.
  g_ui_hooks.tooltip_show = flight_help_press;
  ScrWidgetRoutines& rt = g_scr_hooks.widgets;
  rt.status_gauge[0] = widget_status_gauge1;
  rt.status_gauge[1] = widget_status_gauge2;
  rt.status_gauge[2] = widget_status_gauge3;
  rt.status_gauge[3] = widget_status_gauge4;
  rt.status_toggle = widget_status_toggle;
  rt.bind_status = widget_bind_status;
  g_scr_hooks.main_camera = &g_main_camera;
  flight_autopilot_modes_init();
  flight_bind_default_keys();
}

void player_reset() {
  player_weapon_changes_clear();
  for (float& t : g_turn_input) t = 0.0f;
  g_hat_bits = 0;
  g_hat_angle = g_hat_angle_raw = -1;
  g_joy_buttons = g_joy_buttons_prev = 0;
  g_alt_axes = 0;
  g_jump_point = nullptr;
  g_weapon_list_mode = 0;
  for (Launcher*& s : g_weapon_slots) s = nullptr;
  g_autopilot_mode = 0;
  g_remote_state = 0;
  remote_level_reset();
  g_tactical_panel_open = 0;
  ticker_reset();
  g_ui_help_mode = 0;
}
