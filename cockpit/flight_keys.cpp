// The in-flight key commands: a key press becomes a command code through g_key_bindings
// (plain, Shift or Ctrl set) and the command runs at once. The default table is the
// game's own (listed in the README); scripts may rebind keys with bind_key.
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "ai/dock.h"
#include "ai/wing.h"
#include "app/input.h"
#include "audio/movie.h"
#include "audio/sound.h"
#include "cockpit/comms.h"
#include "cockpit/console.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "cockpit/popups.h"
#include "cockpit/sysview.h"
#include "cockpit/starmap.h"
#include "cockpit/tactical.h"
#include "cockpit/player_tuning.h"
#include "cockpit/readouts.h"
#include "combat/contacts.h"
#include "combat/fire.h"
#include "scene/cam.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "script/triggers.h"
#include "world/flight.h"
#include "script/interp.h"
#include "script/sym.h"
#include "world/hooks.h"
#include "world/handler.h"
#include "world/movers.h"
#include "world/msg.h"
#include "world/step.h"

uint8_t g_object_status_shown;
int32_t g_time_bonus;
CockpitHooks g_cockpit_hooks;

namespace {

constexpr uint8_t SCAN_ESC = 0x01, SCAN_BACKSPACE = 0x0E, SCAN_ENTER = 0x1C, SCAN_SPACE = 0x39;
constexpr uint8_t SCAN_LSHIFT = 0x2A, SCAN_RSHIFT = 0x36, SCAN_CTRL = 0x1D;
constexpr uint8_t SCAN_UP = 0x48, SCAN_DOWN = 0x50;
constexpr int32_t LOG_SCROLL_STEP = 14;     // pixels of the log page an arrow key moves it
constexpr int32_t DEBUG_HIT_DELAY = 50;     // ticks before the self-hit of the debug key
constexpr int32_t DEBUG_KILL_DELAY = 25;    // ticks before the hit reaction of a debug kill
constexpr int16_t DIRECTOR_EVENT_KILL = 5;  // the director's destruction event
// The debug keys' texts: the no-damage switch on the ticker (with the pilot's name), and
// the message box test.
const char* const k_no_damage_on_format = "%s: no damage";
const char* const k_no_damage_off_format = "%s: takes damage";
const char* const k_debug_message_text = "Message box test.~ The box stays open until Esc.";

int32_t s_hat_held_ticks;
int16_t s_hat_last;

bool fresh_press(uint8_t scan) { return g_key_table_prev[scan] == 0; }

// Makes t the target of the controlled object (and, when asked, the current contact).
void target(WorldObject* t, bool select_contact) {
  g_picked_target = t;
  if (select_contact) contacts_select_target(t);
  if (g_controlled_object && g_controlled_object->body) {
    g_controlled_object->body->target = t;
    g_controlled_object->body->second_target = t;
  }
  g_key_target = t;
}

// The target changes only when it is a different object (the lock flag is cleared then).
void target_if_new(WorldObject* t) {
  Body* b = g_controlled_object ? g_controlled_object->body : nullptr;
  g_key_target = g_picked_target = t;
  if (!b) return;
  if (b->target != t) {
    b->target = t;
    b->flags &= ~0x10000u;
  }
  b->second_target = t;
}

void step_target(bool next) {
  // With no current contact either way starts at the first of the list.
  if (!g_current_contact && g_contact_list[0]) {
    g_current_contact = g_contact_list[0];
    g_contact_current_row = 0;
  } else if (next) {
    contacts_target_next();
  } else {
    contacts_target_prev();
  }
  // The tactical display looks at the new contact.
  tac_set_target(g_tac_camera, g_current_contact ? g_current_contact->object : nullptr);
  if (g_flight_screen_state == FLIGHT_STATE_WEAPON && g_current_contact) {
    g_picked_target = g_current_contact->object;
    if (g_controlled_object && g_controlled_object->body) g_controlled_object->body->target = g_picked_target;
  }
  if (g_camera_override) {
    g_star_history_reset = 255;
    g_full_depth_clear = 255;
  }
}

bool alive(const WorldObject* o) { return o && (o->flags & OBJ_IN_USE) && o->body; }

// A hit message the object sends itself after delay ticks, naming hitter (the reaction of a
// destroyed craft, or a hit with no damage).
void post_hit(WorldObject* o, WorldObject* hitter, int32_t delay) {
  if (!o || !o->mailbox) return;
  HitInfo hit{};
  hit.hitter = hitter;
  msg_post(o->mailbox, o->mailbox, delay, MSG_HIT, (int32_t)sizeof hit, &hit);
}

void director(WorldObject* subject) {
  if (g_world_hooks.director_trigger) g_world_hooks.director_trigger(subject, nullptr, DIRECTOR_EVENT_KILL);
}

// The debug dock: the player craft couples to t at t's point 0, or its point 1 when point 0
// lies below t's middle, with the player craft's point 0.
void debug_dock(WorldObject* t) {
  WorldObject* p = g_player_craft;
  if (!alive(t) || !alive(p) || t == p) return;
  const AttachPoint* first = dock_point_get(t, 0);
  const int32_t n = first && first->position.y < 0.0f && dock_point_get(t, 1) ? 1 : 0;
  AttachPoint* a = dock_point_enable(t, n);
  AttachPoint* b = dock_point_enable(p, 0);
  if (a && b) dock_couple(t, p, a, b, 0);
}

// The debug match: the player craft takes on the object's drive and heading, or its velocity.
void debug_match(const WorldObject* t) {
  Body* pb = g_player_craft && g_player_craft->body ? g_player_craft->body : nullptr;
  if (!alive(t) || !pb || t == g_player_craft) return;
  const Body* tb = t->body;
  if (tb->flags & BODY_DRIVE) {
    pb->flags |= BODY_DRIVE;
    pb->matrix = tb->matrix;
    memcpy(pb->thrust, tb->thrust, sizeof pb->thrust);
  } else {
    pb->velocity = tb->velocity;
  }
}

void post_to_self(int16_t type) {
  WorldObject* o = g_controlled_object;
  if (!o || !o->mailbox) return;
  int32_t zero = 0;
  msg_post(o->mailbox, o->mailbox, 0, type, sizeof zero, &zero);
}

void autopilot(int16_t nag, int16_t mode) {
  g_autopilot_nag_text = nag;
  player_autopilot_select(mode);
}

void end_of_flight() {
  if (g_msgbox_open && g_cockpit_hooks.stop_presentation) g_cockpit_hooks.stop_presentation();
  switch (g_presentation_state) {
    case 0:
      // Ending before the par time earns the time bonus, taken back if the player flies on.
      g_time_bonus = 0;
      if (g_par_time != 0) {
        const int32_t bonus = (int32_t)(((int64_t)g_par_time - g_mission_clock) / 100 * g_time_bonus_rate);
        g_time_bonus = bonus > 0 ? bonus : 0;
        g_mission_score += g_time_bonus;
      }
      camera_enter_director_view();
      break;
    case 1:
      if (g_cockpit_hooks.show_debriefing_page) g_cockpit_hooks.show_debriefing_page();
      g_freeze_world = 255;
      g_presentation_state = 2;
      break;
    default:
      // Over the debriefing the end key ends the mission at once.
      if (g_cockpit_hooks.end_now) g_cockpit_hooks.end_now();
      break;
  }
}

void back() {
  if (g_flight_screen_state == FLIGHT_STATE_NONE) {
    flight_return_to_cockpit(nullptr);
    return;
  }
  if (g_presentation_state == 1) {
    g_mission_score -= g_time_bonus;
    g_time_bonus = 0;
    g_presentation_state = 0;
    camera_pop_free_view();
    flight_return_to_cockpit(nullptr);
    g_director_view = 0;
    g_freeze_world = 0;
    return;
  }
  g_wingman_prefix = 0;
  if (g_msgbox_open) {
    flight_message_close_b(nullptr);  // the box emptied, the script goes on
    return;
  }
  if (g_movie_mode) {
    movie_stop();
    return;
  }
  Body* b = g_controlled_object ? g_controlled_object->body : nullptr;
  if (b && (b->flags & BODY_AUTOPILOT)) {
    player_autopilot_off(nullptr);
    return;
  }
  // The objectives the end of a briefing opened (or F4): back to the flight.
  if (g_objectives_panel_open) {
    flight_cockpit_toggle_objectives(nullptr);
    return;
  }
  // Nothing to go back from: the flight ends, as the demo's Esc always did; but not for an
  // Esc that came just after a briefing or message closed (the player skipping it, pressing
  // twice, or as it ended by itself).
  if ((int64_t)g_time_ticks - g_msgbox_closed_ticks < FLIGHT_ESC_GRACE_TICKS) return;
  if (g_cockpit_hooks.request_end) g_cockpit_hooks.request_end();
}

void pause() {
  if (g_flight_screen_state == FLIGHT_STATE_NONE) flight_return_to_cockpit(nullptr);
  snd_mute_all();
  if (g_cockpit_hooks.show_pause_picture) g_cockpit_hooks.show_pause_picture();
}

// The presentation's own keys while its message box is open: next page, page back, skip.
// Every other key goes on to its command (the pause, the end of the flight, the views).
bool presentation_key(uint8_t scan) {
  if (!g_msgbox_open) return false;
  if (scan == SCAN_ENTER || scan == SCAN_SPACE) {
    g_pres_next = 255;
  } else if (scan == SCAN_BACKSPACE) {
    g_pres_back = 255;
  } else if (scan == SCAN_ESC) {
    if (g_cockpit_hooks.stop_presentation) g_cockpit_hooks.stop_presentation();
  } else {
    return false;
  }
  return true;
}

// The commands that fly, arm, aim or target the controlled craft: its speed, drive and
// undocking, the autopilot (without the prefix: orders to the wingmen are theirs), the
// targets, the weapons and their shots. The ticker message, the stick's axes and keyboard
// flight are the player's, not the craft's.
bool acts_on_craft(int16_t code, bool prefix) {
  if (code >= CMD_AUTOPILOT_1 && code <= CMD_AUTOPILOT_OFF) return !prefix;
  return (code >= CMD_THROTTLE_UP && code <= CMD_UNDOCK) || (code >= CMD_TARGET_PREV && code <= CMD_NEXT_ENEMY) ||
         (code >= CMD_FIRE && code <= CMD_FIRE_ROCKET);
}

void run_command(int16_t code, uint8_t scan, bool prefix) {
  // With the player's controls off (the mission's end shows) the craft flies on by itself,
  // as the held keys and the stick leave it.
  if (g_player_controls_off && acts_on_craft(code, prefix)) return;
  WorldObject* o = g_controlled_object;
  Body* b = o ? o->body : nullptr;
  const bool debug = g_cheat_keys != 0;
  switch (code) {
    case CMD_THROTTLE_UP:
      if (!b || b->set_speed != 0.0f || fresh_press(scan)) player_throttle_up();
      break;
    case CMD_THROTTLE_DOWN:
      if (!b || b->set_speed != 0.0f || fresh_press(scan)) player_throttle_down();
      break;
    case CMD_SPEED_STOP: player_speed_mode_stop(nullptr); break;
    case CMD_SPEED_MODE: player_speed_mode_cycle(nullptr); break;
    case CMD_DRIVE: player_drive_toggle(nullptr); break;
    case CMD_UNDOCK: player_undock(nullptr); break;
    case CMD_TICKER_MESSAGE: ticker_post(flight_game_text(101), FLIGHT_TICKER_TICKS); break;
    case CMD_ALT_AXES: g_alt_axes = (int16_t)(1 - g_alt_axes); break;
    case CMD_KEYBOARD_FLIGHT: input_toggle_keyboard_flight(); break;
    // The wingman prefix: the next of the keys below orders the wingmen (given again, it
    // is taken back).
    case CMD_WINGMAN_PREFIX: g_wingman_prefix = 255; break;
    case CMD_AUTOPILOT_1:
      if (prefix)
        wing_report_all(g_player_craft);
      else
        autopilot(56, 0);
      break;
    case CMD_AUTOPILOT_2:
      if (prefix)
        flight_cmd_wingman_order(1);
      else
        autopilot(57, 1);
      break;
    case CMD_AUTOPILOT_3:
      if (prefix)
        flight_cmd_wingman_order(2);
      else
        autopilot(58, 2);
      break;
    case CMD_AUTOPILOT_4:
      if (prefix)
        flight_cmd_wingman_order(3);
      else if (o && dock_partner(o, nullptr))
        player_undock(nullptr);
      else
        autopilot(59, 3);
      break;
    case CMD_AUTOPILOT_5:
      if (prefix)
        flight_cmd_wingman_order(4);
      else
        autopilot(61, 8);
      break;
    // Orders 5 to 8 (hold position, engage at will, as you were, dock) have keys of their
    // own that act only after the prefix.
    case CMD_WINGMAN_ORDER_5:
    case CMD_WINGMAN_ORDER_5 + 1:
    case CMD_WINGMAN_ORDER_5 + 2:
    case CMD_WINGMAN_ORDER_5 + 3:
      if (prefix) flight_cmd_wingman_order((int16_t)(5 + code - CMD_WINGMAN_ORDER_5));
      break;
    case CMD_AUTOPILOT_OFF:
      if (!prefix) player_autopilot_off(nullptr);
      break;
    case 60: flight_cmd_contact_sort_cycle(); break;
    case 62: flight_cmd_display_mode_cycle(); break;
    case CMD_TARGET_PREV:
      if (g_flight_screen_state == FLIGHT_STATE_SYSTEMS)
        sysview_select_prev(nullptr);
      else
        step_target(false);
      break;
    case CMD_TARGET_NEXT:
      if (g_flight_screen_state == FLIGHT_STATE_SYSTEMS)
        sysview_select_next(nullptr);
      else
        step_target(true);
      break;
    case 65: target_cycle_update(); break;
    case 66:
      // The attacker the player craft's controller recorded last (the craft that shot it).
      if (WorldObject* a = g_player_craft && g_player_craft->controller ? g_player_craft->controller->target : nullptr;
          g_current_contact && alive(a)) {
        target_if_new(a);
        contacts_select_target(a);
      }
      break;
    case CMD_NEAREST_ENEMY:
      if (WorldObject* t = o ? target_nearest_enemy(o) : nullptr) target(t, true);
      break;
    case 68:
      if (g_current_contact && g_current_contact->object) target(g_current_contact->object, false);
      break;
    case 69:
      if (WorldObject* t = o ? target_nearest_enemy_or_missile(o) : nullptr) target(t, true);
      break;
    case CMD_NEXT_ENEMY:
      if (WorldObject* t = o ? target_next_enemy(o) : nullptr) target(t, true);
      break;
    case 71:
    case 72:
    case 73:
    case 74:
      if (g_flight_screen_state != FLIGHT_STATE_SYSTEMS) break;
      if (code == 71) sysview_select_prev_in_group(nullptr);
      if (code == 72) sysview_select_next_in_group(nullptr);
      if (code == 73) sysview_group_prev(nullptr);
      if (code == 74) sysview_group_next(nullptr);
      break;
    case CMD_FIRE: player_weapon_fire(nullptr); break;
    case CMD_WEAPON_NEXT: g_weapon_change_pending[WEAPON_CHANGE_GUN] = 255; break;
    case 82: g_weapon_change_pending[WEAPON_CHANGE_GUIDED] = 255; break;
    case 83:
    case 84: player_aim_toggle(nullptr); break;
    case 86:
      if (b && (b->flags & BODY_HIGHLIGHT))
        b->flags &= ~(uint32_t)BODY_HIGHLIGHT;
      else
        post_to_self(MSG_HIGHLIGHT);
      break;
    case 87:
      if (b && b->target) launcher_fire_guided(o, b->target);
      break;
    case CMD_FIRE_ROCKET:
      if (o) launcher_fire_rocket(o);
      break;
    case CMD_COCKPIT:
      if (!g_director_view) flight_return_to_cockpit(nullptr);
      break;
    case 100:
    case 102:
    case 103:
      // The mission-start screen's three buttons that have no action of their own: the
      // keys press them there, and so do nothing either.
      break;
    case CMD_FULL_VIEW:
      if (!g_director_view) flight_show_full_view(nullptr);
      break;
    case CMD_NAV_SCREEN: flight_show_nav_screen(nullptr); break;
    case CMD_SYSTEMS_SCREEN:
      if (!g_director_view) flight_show_systems(nullptr);
      break;
    case CMD_HELP_MODE:
      // While it is on, a press on a control shows its tool tip instead of pressing it, and
      // the HUD says so.
      g_ui_help_mode = (uint8_t)~g_ui_help_mode;
      break;
    case CMD_WEAPONS_SCREEN: flight_show_weapons_screen(nullptr); break;
    case CMD_PANEL_LOG: flight_cockpit_toggle_log(nullptr); break;
    case CMD_PANEL_OBJECTIVES: flight_cockpit_toggle_objectives(nullptr); break;
    case CMD_PANEL_TACTICAL: flight_cockpit_toggle_tactical(nullptr); break;
    case CMD_CONSOLE: flight_show_console(nullptr); break;
    case CMD_PANELS_CLOSE: flight_cockpit_close_panels(nullptr); break;
    case CMD_PANEL_STARMAP: starmap_key_toggle(nullptr); break;
    case CMD_OPTIONS:
      // The world holds still under the options; Esc or Back returns to this screen.
      if (!g_director_view && !g_presentation_state && g_flight_screen_state != FLIGHT_STATE_NONE)
        flight_open_overlay();
      break;
    case 104: hud_trail_mode_cycle(); break;
    case 105:
      hud_power_toggle();
      if (g_hud_boxes_symbol) g_hud_boxes_symbol->flags |= HUD_SYM_HIDDEN;
      break;
    case 106: player_weapon_view_option_toggle(nullptr); break;
    case 107:
      // The object previews show the preview camera's view, or the radar symbol.
      g_readout_live_preview = g_readout_live_preview ? 0 : 255;
      break;
    case 114: g_movie_mode = g_movie_name[0] && movie_play(g_movie_name) ? 255 : 0; break;
    case 108:
      if (!g_presentation_state && !g_msgbox_open && !g_director_view) camera_toggle_view();
      g_free_camera = 0;
      break;
    case 109:
      if (g_inside_view) camera_cycle_behaviour(g_full_view);
      break;
    case 110: camera_random_external(); break;
    case 111:
      if (g_free_camera) {
        if (!g_director_view) camera_restore_mode();
        g_free_camera = 0;
      } else {
        if (g_flight_screen_state != FLIGHT_STATE_COCKPIT) flight_return_to_cockpit(nullptr);
        camera_save_mode();
        camera_inside_view();
        g_free_camera = 255;
      }
      break;
    case 112:
      if (g_cockpit_hooks.goal_announce) g_cockpit_hooks.goal_announce();
      break;
    case 113:
      if (g_cockpit_hooks.show_last_log) g_cockpit_hooks.show_last_log();
      break;
    case CMD_END_FLIGHT: end_of_flight(); break;
    case CMD_BACK: back(); break;
    case 144:
      if (debug) g_game_speed = g_game_speed * 2.0f > PLAYER_K_SPEED_MAX ? 1.0f : g_game_speed * 2.0f;
      break;
    case 145: g_game_speed = 1.0f; break;
    case CMD_PAUSE:
      if (!g_ui_help_mode && !g_presentation_state) {  // help mode holds the pause key
        g_paused = g_paused ? 0 : 255;
        if (g_paused) pause();
      }
      break;
    case 180:
      if (debug && g_player_craft) {
        director(g_player_craft);
        post_hit(g_player_craft, g_player_craft, DEBUG_HIT_DELAY);
      }
      break;
    case 181:
      if (debug) g_scr_skip_waits = 255;
      break;
    case 182:
      if (debug && b) {
        b->flags ^= BODY_NO_DAMAGE;
        const char* name = g_world_hooks.pilot_name ? g_world_hooks.pilot_name(o) : nullptr;
        char text[HUD_TEXT];
        snprintf(text, sizeof text, b->flags & BODY_NO_DAMAGE ? k_no_damage_on_format : k_no_damage_off_format,
                 name ? name : "");
        ticker_post(text, FLIGHT_TICKER_TICKS);
      }
      break;
    case 183:
      if (debug) flight_cmd_post_player_message();
      break;
    case 184:
      if (debug) camera_mode_nop();
      break;
    case 185:
      if (debug) g_fixed_step = g_fixed_step ? 0 : 255;
      break;
    case 186:
      // The box held open as a presentation holds it: Esc closes it.
      if (debug && g_cockpit_hooks.tbox_show) {
        g_msgbox_open = 255;
        g_cockpit_hooks.tbox_show(k_debug_message_text, 1);
      }
      break;
    case 187:
      // Every contact listed, planets and far craft too, each in its own class at once.
      if (debug) g_show_planet_markers = g_show_planet_markers ? 0 : 255;
      break;
    case 188:
      if (!debug) break;
      if (!alive(g_key_target) && g_current_contact) g_key_target = g_current_contact->object;
      debug_dock(g_key_target);
      break;
    case 189:
      if (debug && g_current_contact && alive(g_current_contact->object) &&
          g_current_contact->object != g_player_craft) {
        WorldObject* t = g_current_contact->object;
        obj_killed(t, g_player_craft);
        director(t);
        post_hit(t, g_player_craft, DEBUG_KILL_DELAY);
      }
      break;
    case 190:
      if (debug && g_current_contact) debug_match(g_current_contact->object);
      break;
    case 191:
      if (!prefix && debug && g_current_contact && g_current_contact->object)
        debug_jump_to_object(g_current_contact->object);
      break;
    case 192:
      if (!prefix && debug) g_debug_info_level = (int16_t)(g_debug_info_level + 1 > 2 ? 0 : g_debug_info_level + 1);
      break;
    case 193:
      if (!prefix && debug) g_object_status_shown = g_object_status_shown ? 0 : 255;
      break;
    case 194:
      if (debug) g_freeze_world = g_freeze_world ? 0 : 255;
      break;
    default: break;  // no command, or one of a module not built yet
  }
}

}  // namespace

int16_t flight_key_code(uint16_t event) {
  const uint8_t scan = (uint8_t)(event >> 8);
  const int set = g_key_table[SCAN_CTRL] ? 2 : (g_key_table[SCAN_LSHIFT] || g_key_table[SCAN_RSHIFT]) ? 1 : 0;
  return g_key_bindings[set * SCR_KEY_SCAN_CODES + scan];
}

void flight_key_command(uint16_t event) {
  const uint8_t scan = (uint8_t)(event >> 8);
  if (presentation_key(scan)) return;
  // The manual pages share this handler: opened from the front end, only Esc acts there
  // (back to the main menu).
  if (g_cockpit_hooks.front_end_active && g_cockpit_hooks.front_end_active()) {
    if (scan == SCAN_ESC && g_cockpit_hooks.front_end_back) g_cockpit_hooks.front_end_back();
    return;
  }
  if (scan == SCAN_LSHIFT || scan == SCAN_RSHIFT || scan == SCAN_CTRL) return;
  const int16_t code = flight_key_code(event);
  // The open star map takes the keys: its letters pick stars and bodies, and only the
  // panel keys act besides, so that the keyboard can close it again.
  const bool panel_key = (code >= CMD_PANEL_LOG && code <= CMD_PANELS_CLOSE) || code == CMD_PANEL_STARMAP;
  if (g_starmap_open) {
    if (panel_key)
      run_command(code, scan, false);
    else
      starmap_key_letter(scan);
    return;
  }
  // The log page takes the keys: Up and Down scroll it, and only the panel keys act
  // besides, so that the keyboard can close it again.
  if (g_log_panel_open && !panel_key) {
    if ((scan == SCAN_UP || scan == SCAN_DOWN) && g_cockpit_hooks.log_scroll)
      g_cockpit_hooks.log_scroll(scan == SCAN_UP ? -LOG_SCROLL_STEP : LOG_SCROLL_STEP);
    return;
  }
  const bool prefix = g_wingman_prefix != 0;
  if (code >= CMD_FIRST && code <= CMD_LAST) run_command(code, scan, prefix);
  if (prefix) g_wingman_prefix = 0;
}

void flight_cmd_wingman_order(int16_t n) { wing_order_all_once(g_player_craft, n); }

void flight_cmd_joystick_targets() {
  const int16_t h = g_hat_bits;
  if (h != s_hat_last) {
    s_hat_held_ticks = 0;
    s_hat_last = h;
  } else {
    s_hat_held_ticks += g_frame_ticks;
  }
  if (s_hat_held_ticks != 0 && s_hat_held_ticks <= PLAYER_HAT_REPEAT_TICKS) return;
  switch (h) {
    case 1: step_target(false); break;
    case 2:
      if (g_current_contact && g_current_contact->object) target_if_new(g_current_contact->object);
      break;
    case 4: step_target(true); break;
    case 8: flight_cmd_display_mode_cycle(); break;
    default: break;
  }
}

void flight_cmd_post_player_message() {
  WorldObject* p = g_player_craft;
  if (!p || !p->mailbox) return;
  int32_t zero = 0;
  msg_post(p->mailbox, p->mailbox, 0, MSG_JUMP_OUT, sizeof zero, &zero);
}

void flight_cmd_contact_sort_cycle() {
  g_contact_sort_mode = (int16_t)(g_contact_sort_mode + 1 >= CONTACT_SORT_MODES ? 1 : g_contact_sort_mode + 1);
  g_contact_next_refresh = g_time_ticks;
}

void flight_cmd_display_mode_cycle() {
  int32_t m = g_contact_mode + 1;
  if (m > 7)
    m = 0;
  else if (m > 2)
    m = 7;
  g_contact_mode = m;
  g_contact_next_refresh = 0;
  g_current_contact = nullptr;
}
