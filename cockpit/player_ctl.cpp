// The discrete controls of the craft the player controls: throttle steps, speed modes,
// the drive, undocking, the autopilot modes and the weapons; the fire and target-cycle
// operations they share with the joystick.
#include <cmath>
#include <cstdio>

#include "audio/sound.h"
#include "cockpit/comms.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "cockpit/player_tuning.h"
#include "combat/contacts.h"
#include "combat/fire.h"
#include "combat/launcher.h"
#include "combat/target.h"
#include "app/input.h"
#include "scene/cam.h"
#include "script/hooks.h"
#include "ui/widget.h"
#include "world/callbacks.h"
#include "world/flight.h"
#include "world/event.h"
#include "world/hooks.h"
#include "world/probe.h"
#include "world/readouts.h"
#include "world/weapons.h"

// Acts on the craft in g_controlled_object by changing its Body and the cockpit globals, so most
// handlers return without effect when there is no craft or body. Drive changes are gated by
// burn_time: while it is nonzero, neither the toggle nor the abort starts another one. Weapon
// selection runs from the launcher list to selected_launcher, then to the view cone and the aim
// flag, which have to be refreshed after a change. Firing resolves a launcher and a target, stores
// the target on both body and launcher, and only then calls launcher_fire.
AutopilotMode g_autopilot_modes[AUTOPILOT_MODES];
int16_t g_weapon_list_mode;
// Borrowed pointers into the controlled craft's launcher list, filled from index 0 by
// player_weapons_collect_slots; unused entries are null.
Launcher* g_weapon_slots[4];
uint8_t g_weapon_panel_dirty;
uint8_t g_weapon_change_pending[2];
uint8_t g_aim_allowed = 255;

namespace {

// The cockpit's texts by number (the run-time text table of the game is not built).
struct GameText {
  int16_t n;
  const char* text;
};
// The drive's refusal while the craft is docked.
constexpr int16_t k_text_drive_docked = 54;
// Searched linearly by number, so order does not matter. Entries 46 to 49 must stay consecutive,
// because obj_fire_selected computes them as 45 plus the refusal code.
constexpr GameText k_texts[] = {
    {1, "Remote control refused"},
    {2, "Remote control taken"},
    {3, "Remote control ended"},
    {4, "Remote control lost"},
    {46, "Weapon disabled"},
    {47, "Weapon not ready"},
    {48, "No target"},
    {49, "Not while the drive is engaged"},
    {55, "Drive blocked: the craft is shaken"},
    {k_text_drive_docked, "Drive blocked: the craft is docked (U undocks)"},
    {56, "Autopilot: stop"},
    {57, "Autopilot: fly to target"},
    {58, "Autopilot: match target"},
    {59, "Autopilot: dock"},
    {60, "Autopilot off"},
    {61, "Autopilot: formation"},
    {62, "Autopilot: through the gate"},
    {70, "Power"},  // the ship-systems screen's five repair groups
    {71, "Combat"},
    {72, "Flight"},
    {73, "Guns"},
    {74, "Hull"},
    {101, "Starwake flight controls: see the README"},
};
WorldObject* controlled() { return g_controlled_object; }
Body* controlled_body() { return g_controlled_object ? g_controlled_object->body : nullptr; }
bool drive_on(const Body* b) { return (b->flags & BODY_DRIVE) != 0; }
// A body without a flight model yields 0, which player_drive_toggle treats as having no drive.
float drive_top(const Body* b) { return b->flight_model ? b->flight_model->drive_top_speed : 0.0f; }
float max_speed(const Body* b) { return b->flight_model ? b->flight_model->max_speed : 0.0f; }

// The next launcher with the flag, circularly from the selected one: never a decoy, never
// one of the selected launcher's group.
Launcher* next_of_kind(Body* b, uint32_t flag) {
  Launcher* s = b->selected_launcher;
  // Starting after the current launcher makes repeated presses walk the list. If the selection is
  // of another kind, or is last in the list, the search starts at the head.
  Launcher* start = s && (s->flags & flag) && s->next ? s->next : b->launchers;
  if (!start) return nullptr;
  Launcher* l = start;
  do {
    // Group 0 means ungrouped, so such launchers are not skipped as belonging together. The
    // selected launcher passes this test but is rejected by the next one, so a lone match gives
    // null.
    if ((l->flags & flag) && !(l->flags & LAUNCHER_DECOY) && (!s || l == s || l->group != s->group || s->group == 0))
      if (l != s || !s) return l;
    l = l->next ? l->next : b->launchers;
  } while (l && l != start);
  return nullptr;
}

void select_next(uint32_t flag) {
  Body* b = controlled_body();
  if (!b) return;
  Launcher* s = b->selected_launcher;
  Launcher* n = next_of_kind(b, flag);
  // With no other candidate the selection stays as it was, yet the slots and aim flag below are
  // still refreshed, since the list mode may have changed.
  if (n) {
    b->selected_launcher = n;
    if (n != s) player_weapon_announce(n);
    player_weapon_view_take(n);
  }
  player_weapons_collect_slots();
  view_aim_flag_update();
}

}  // namespace

// An unknown number gives an empty string rather than null, so the result can go straight to
// ticker_post.
const char* flight_game_text(int16_t n) {
  for (const GameText& t : k_texts)
    if (t.n == n) return t.text;
  return "";
}

void player_weapon_view_take(Launcher* l) {
  if (!l) return;
  g_weapon_view_launcher = l;
  sensor_cone_corners(&g_weapon_view_cone, l->direction);
}

// ---- Speed and drive -----------------------------------------------------------------------

void player_throttle_up() {
  Body* b = controlled_body();
  if (!b) return;
  if (drive_on(b)) {
    const float s = b->set_speed > PLAYER_DRIVE_MIN ? b->set_speed : PLAYER_DRIVE_MIN;
    // The step is the power of ten of the leading digit: at 2500 the logarithm floors to 3, so the
    // speed rises by 1000 to 3500, before the cap at the drive's top speed.
    b->set_speed = s + std::pow(10.0f, std::floor(std::log10(s)));
    if (b->set_speed > drive_top(b)) b->set_speed = drive_top(b);
    return;
  }
  b->set_speed += PLAYER_K_STEP_UP;
  if (b->set_speed > max_speed(b)) b->set_speed = max_speed(b);
}

void player_throttle_down() {
  Body* b = controlled_body();
  if (!b) return;
  if (drive_on(b)) {
    const float s = b->set_speed > PLAYER_DRIVE_MIN ? b->set_speed : PLAYER_DRIVE_MIN;
    // A small positive bias makes an exact power of ten step down by the smaller decade: 1000
    // floors to 2 and becomes 900, not 0. That mirrors the way up, where 900 plus 100 gives 1000.
    b->set_speed = s - std::pow(10.0f, std::floor(std::log10(s) - PLAYER_K_LOG_BIAS));
    if (b->set_speed < PLAYER_K_DRIVE_FLOOR) b->set_speed = PLAYER_DRIVE_MIN;
    return;
  }
  b->set_speed -= PLAYER_K_STEP_DOWN;
  // The lower limit is negative, so stepping down past zero commands reverse, as fast as forward.
  if (b->set_speed < -max_speed(b)) b->set_speed = -max_speed(b);
}

void player_speed_clamp() {
  Body* b = controlled_body();
  if (!b) return;
  float lo, hi;
  if (drive_on(b)) {
    lo = PLAYER_DRIVE_MIN, hi = drive_top(b);
  } else if (b->speed_mode == 0 || b->speed_mode == 1) {
    lo = -PLAYER_CRUISE_LIMIT, hi = PLAYER_CRUISE_LIMIT;
  } else if (b->speed_mode == 2) {
    lo = -PLAYER_CRUISE2_LIMIT, hi = PLAYER_CRUISE2_LIMIT;
  } else {
    // Any other speed mode leaves the set speed unclamped.
    return;
  }
  if (b->set_speed < lo) b->set_speed = lo;
  if (b->set_speed > hi) b->set_speed = hi;
}

void player_speed_mode_stop(Widget*) {
  WorldObject* o = controlled();
  if (!o || !o->body) return;
  player_drive_abort();
  o->body->speed_mode = 1;
  obj_stop_thrust(o);
  o->body->set_speed = 0.0f;
}

void player_speed_mode_cycle(Widget*) {
  WorldObject* o = controlled();
  if (!o || !o->body) return;
  player_drive_abort();
  // Modes 0 and 1 alternate, and a higher mode such as 2 returns to 0.
  o->body->speed_mode = (int16_t)(o->body->speed_mode + 1 > 1 ? 0 : o->body->speed_mode + 1);
  obj_stop_thrust(o);
  o->body->set_speed = 0.0f;
}

void player_drive_toggle(Widget*) {
  WorldObject* o = controlled();
  Body* b = o ? o->body : nullptr;
  if (!b || drive_top(b) == 0.0f) return;
  // Being shaken blocks only engaging; a drive already on can still be switched off.
  if ((b->flags & BODY_SHAKEN) && !drive_on(b)) {
    ticker_post(flight_game_text(NAV_TEXT_SHAKEN), FLIGHT_TICKER_TICKS);
    return;
  }
  // A craft docked to a carrier rides with it: its drive would fly the pair off together.
  if (!drive_on(b) && g_docked_carrier) {
    ticker_post(flight_game_text(k_text_drive_docked), FLIGHT_TICKER_TICKS);
    return;
  }
  // A spool-up or drop-out still under way swallows the press, so neither can be restarted or
  // reversed halfway.
  if (b->burn_time != 0) return;
  if (drive_on(b)) {
    snd_play_id(PLAYER_SOUND_DRIVE_OFF, 0, 0, 0, 0);
    // Switching off only starts the drop-out time. BODY_DRIVE stays set here, so drive_on remains
    // true after this returns.
    b->burn_time = PLAYER_DRIVE_DROP_OUT;
    b->set_speed = 0.0f;
    // An orbit-bound craft keeps its velocity; any other is brought to rest at once.
    if (!(o->flags & OBJ_ORBIT_BOUND)) b->velocity = Vec3{0.0f, 0.0f, 0.0f};
    return;
  }
  b->flags |= BODY_DRIVE;
  snd_play_id(PLAYER_SOUND_DRIVE_ON, 0, 0, 0, 0);
  obj_stop_thrust(o);
  b->burn_time = (int32_t)(b->flight_model ? b->flight_model->drive_spool_up : 0.0f);
  b->set_speed = PLAYER_DRIVE_MIN;
  // Set after obj_stop_thrust so that the stop cannot undo the drive's initial thrust.
  b->thrust[2] = PLAYER_DRIVE_MIN;
}

// Begins the same drop-out as the toggle, but without the sound and without touching velocity.
// Does nothing if the drive is off or burn_time is running, and returns 255 in every case.
uint8_t player_drive_abort() {
  Body* b = controlled_body();
  if (b && drive_on(b) && b->burn_time == 0) {
    b->burn_time = PLAYER_DRIVE_DROP_OUT;
    b->set_speed = 0.0f;
  }
  return 255;
}

void player_undock(Widget*) {
  WorldObject* o = controlled();
  if (!o || !o->body || g_undock_locked) return;
  if (g_world_hooks.dock_release) g_world_hooks.dock_release(o);
  o->body->set_speed = 0.0f;
}

// ---- Autopilot ------------------------------------------------------------------------------------

void player_autopilot_select(int16_t n) {
  WorldObject* o = controlled();
  if (!o || !o->body || n < 0 || n >= AUTOPILOT_MODES) return;
  const AutopilotMode& e = g_autopilot_modes[n];
  // A second target already set is kept. Otherwise the current contact supplies it, and without
  // one the selection is dropped with the previous mode still in force.
  if (e.needs_second_target && !o->body->second_target) {
    WorldObject* t = g_current_contact ? g_current_contact->object : nullptr;
    if (!t) return;
    g_key_target = t;
    o->body->second_target = t;
  }
  // The abort leaves BODY_DRIVE set, so the run below still looks up the missing drive handler and
  // returns 0. The mode's ordinary handler gets its turn in later runs, once the flag is down.
  if (drive_on(o->body) && !e.drive_handler) player_drive_abort();
  g_autopilot_mode = n;
  o->body->flags |= BODY_AUTOPILOT;
  player_autopilot_run(nullptr);
}

// Picks the handler by drive state on each call, so one mode can behave differently with the drive
// on. BODY_AUTOPILOT is not checked here; that is left to the caller.
int16_t player_autopilot_run(Widget* widget) {
  const Body* b = controlled_body();
  if (!b || g_autopilot_mode < 0 || g_autopilot_mode >= AUTOPILOT_MODES) return 0;
  const AutopilotMode& e = g_autopilot_modes[g_autopilot_mode];
  auto handler = drive_on(b) ? e.drive_handler : e.handler;
  return handler ? handler(widget) : 0;
}

void player_autopilot_off(Widget*) {
  // Only the flag is cleared; the mode number and second target survive.
  if (Body* b = controlled_body()) b->flags &= ~BODY_AUTOPILOT;
}

// ---- Weapons ----------------------------------------------------------------------------------------

void player_weapon_fire(Widget*) {
  WorldObject* o = controlled();
  // Requires an existing selection, because obj_fire_selected would otherwise select the first
  // launcher and fire it.
  if (o && o->body && o->body->selected_launcher) obj_fire_selected(o);
}

void player_weapon_changes_clear() { g_weapon_change_pending[0] = g_weapon_change_pending[1] = 0; }

void player_weapon_next(Widget*) {
  Body* b = controlled_body();
  if (!b) return;
  if (g_weapon_list_mode == 0) {
    const Launcher* s = b->selected_launcher;
    // For a gun that is not a cannon, boresight fire is an extra stop in the cycle: the first
    // press turns it on and keeps the gun, the second turns it off and moves on. A cannon skips
    // that stop.
    if (g_boresight_fire || (s && (s->flags & LAUNCHER_CANNON))) {
      g_boresight_fire = 0;
    } else {
      g_boresight_fire = 255;
      return;
    }
  }
  g_weapon_list_mode = 0;
  g_auto_next_target = 0;
  select_next(LAUNCHER_GUN);
}

void player_guided_next(Widget*) {
  if (!controlled_body()) return;
  g_weapon_list_mode = 1;
  g_auto_next_target = 0;
  select_next(LAUNCHER_GUIDED);
}

void player_weapon_announce(const Launcher* l) {
  if (!l) return;
  char text[HUD_TEXT];
  // The mask keeps the sector index within 0 to 15, whatever higher bits the direction carries.
  std::snprintf(text, sizeof text, "%s: weapon %d", g_weapon_sector_names[l->direction & 0xF], (int)l->payload);
  ticker_post(text, FLIGHT_TICKER_TICKS);
}

// Returns the first matching launcher that did not fit, the fifth, or null when four slots were
// enough. Unlike next_of_kind, it does not filter out decoys or groups.
Launcher* player_weapons_collect_slots() {
  const uint32_t flag = g_weapon_list_mode == 1 ? LAUNCHER_GUIDED : LAUNCHER_GUN;
  for (Launcher*& s : g_weapon_slots) s = nullptr;
  Body* b = controlled_body();
  Launcher* l = b ? b->launchers : nullptr;
  int n = 0;
  for (; l; l = l->next) {
    if (!(l->flags & flag)) continue;
    if (n == 4) break;
    g_weapon_slots[n++] = l;
  }
  g_weapon_panel_dirty = 255;
  return l;
}

void player_weapons_toggle_link(Widget*) {
  g_weapon_view_tracking = g_weapon_view_tracking ? 0 : 255;
  if (g_flight_screen_state == FLIGHT_STATE_WEAPON && g_main_camera)
    obj_set_think(g_main_camera, g_weapon_view_tracking ? cam_shake_view : cam_target_view);
  Body* b = controlled_body();
  if (!b) return;
  for (Launcher* l = b->launchers; l; l = l->next) {
    // Each launcher flips its own flag, so launchers that differed before still differ afterwards.
    l->flags ^= LAUNCHER_NO_LEAD;
    int16_t d = l->direction;
    // The direction bits follow the flag: 0x800 pairs with 0x400, and 0x10 with 0x40. Clearing the
    // flag turns 0x810 into 0x440, and the next toggle turns it back. This is reversible only
    // while at most one bit of each pair is set.
    if (!(l->flags & LAUNCHER_NO_LEAD)) {
      if (d & 0x800) d = (int16_t)((d & ~0x800) | 0x400);
      if (d & 0x10) d = (int16_t)((d & ~0x10) | 0x40);
    } else {
      if (d & 0x400) d = (int16_t)((d & ~0x400) | 0x800);
      if (d & 0x40) d = (int16_t)((d & ~0x40) | 0x10);
    }
    l->direction = d;
  }
  if (b->selected_launcher) {
    // The cone was built from the old direction and the aim flag from the old NO_LEAD state, so
    // both are recomputed.
    sensor_cone_corners(&g_weapon_view_cone, b->selected_launcher->direction);
    view_aim_flag_update();
  }
}

void player_weapon_view_option_toggle(Widget*) {
  if (g_weapon_view_tracking) g_weapon_view_smoothed = g_weapon_view_smoothed ? 0 : 255;
}

void player_aim_toggle(Widget*) {
  if (g_flight_screen_state == FLIGHT_STATE_WEAPON) g_auto_next_target = g_auto_next_target ? 0 : 255;
  if (g_aim_allowed) g_boresight_fire = g_boresight_fire ? 0 : 255;
}

void flight_weapon_slot_click(Widget* w) {
  Body* b = controlled_body();
  // A null widget maps to -1, which the range test rejects; the panel is still marked for
  // redrawing.
  const intptr_t i = w ? (intptr_t)w->value : -1;
  if (b && i >= 0 && i < 4 && g_weapon_slots[i]) {
    Launcher* l = g_weapon_slots[i];
    b->selected_launcher = l;
    player_weapon_announce(l);
    player_weapon_view_take(l);
    view_aim_flag_update();
  }
  g_weapon_panel_dirty = 255;
}

// ---- Firing and targets ---------------------------------------------------------------------------

Launcher* obj_selected_launcher(WorldObject* obj) {
  Body* b = obj ? obj->body : nullptr;
  if (!b) return nullptr;
  if (!b->selected_launcher) b->selected_launcher = b->launchers;
  return b->selected_launcher;
}

int16_t obj_fire_selected(WorldObject* obj) {
  Launcher* l = obj_selected_launcher(obj);
  if (!l) return 0;
  Body* b = obj->body;
  WorldObject* target = b->target;
  // An existing target is kept even in boresight mode; that mode only suppresses the automatic
  // pick, so a shot can go out without a target.
  if (!target && !g_boresight_fire) {
    // The object in front nearest the launcher's aim; never one of the craft's own side.
    const uint32_t own_side = obj->controller ? obj->controller->role_bits & PLAYER_SIDE_BITS : 0;
    const Vec3* offset = l->aim_ref ? &l->mount_offset : nullptr;
    target = probe_pick_target(obj, l->aim_ref, offset, PLAYER_PICK_KINDS, own_side, nullptr, nullptr);
    if (target) contacts_select_target(target);
  }
  // The tracking view needs something to follow, so a shot without a target is dropped silently,
  // even in boresight mode.
  if (!target && g_weapon_view_tracking) return 0;
  b->target = target;
  l->target = target;
  const int16_t r = launcher_fire(nullptr, 0.0f, 0.0f, 0.0f, obj, l);
  if (r >= 1 && r <= 4) {
    snd_play_id(PLAYER_SOUND_REFUSED, 0, 0, 0, 0);
    // Codes 1 to 4 map to texts 46 to 49; code 2, for example, gives "Weapon not ready". An open
    // message box holds back the text but not the sound.
    if (!g_msgbox_open) ticker_post(flight_game_text((int16_t)(45 + r)), FLIGHT_TICKER_TICKS);
  }
  return r;
}

void target_cycle_update() {
  // A wide pick in the weapon view's cone; a second press on the same target steps
  // through its subsystems.
  WorldObject* before = g_picked_target;
  WorldObject* picked = target_pick(&g_weapon_view_cone, -1, nullptr);
  if (!picked || picked != before) {
    g_subsys_aim = 0;
    return;
  }
  if (!g_subsys_aim) {
    g_subsys_aim = 255;
    g_subsys_box = 0;
    g_subsys_selected_box = nullptr;
  }
  // A result of 0 ends the walk and clears the subsystem state, so the next press on this target
  // starts over from the beginning.
  if (target_cycle_subsystem(picked) == 0) {
    g_subsys_aim = 0;
    g_subsys_box = 0;
    g_subsys_selected_box = nullptr;
  } else {
    g_hud_force_select = 255;
    g_target_box_moving = 0;
  }
}

void view_aim_flag_update() {
  const Body* b = controlled_body();
  g_view_aim_flag = (g_flight_screen_state == FLIGHT_STATE_WEAPON && b && b->selected_launcher &&
                     (b->selected_launcher->flags & LAUNCHER_NO_LEAD))
                        ? 1
                        : 0;
}

// A manual override that lasts only until view_aim_flag_update next recomputes the flag from the
// selected launcher.
void view_aim_flag_toggle() { g_view_aim_flag = (int16_t)(g_view_aim_flag ? 0 : 1); }

// Flips correctly only while the value is 0 or 1.
void input_toggle_keyboard_flight() { g_keyboard_flight = (int16_t)(1 - g_keyboard_flight); }

void beh_pick_target(WorldObject* obj) {
  if (!obj || !obj->body) return;
  WorldObject* ahead = probe_pick_target(obj, nullptr, nullptr, ~0u, 0, nullptr, nullptr);
  // With nothing ahead, or something out of range, the previously announced object is left in
  // place.
  if (ahead && obj_distance(obj, ahead, nullptr) < PLAYER_FRONT_RANGE) g_announced_object = ahead;
  beh_player_axes(obj);
}

void beh_test_vehicle(WorldObject* obj) {
  Body* b = obj ? obj->body : nullptr;
  if (!b) return;
  if (g_joystick_buttons & 0x1) {
    // Calls launcher_fire directly, bypassing the target pick and the refusal messages of
    // obj_fire_selected.
    if (Launcher* l = obj_selected_launcher(obj)) launcher_fire(nullptr, 0.0f, 0.0f, PLAYER_TEST_FIRE_RANGE, obj, l);
  }
  launchers_autofire(b->launchers, obj);
  // The thrust key wins when both keys are held.
  b->thrust[2] = g_key_table[CALLBACK_SCAN_THRUST]    ? CALLBACK_TEST_THRUST
                 : g_key_table[CALLBACK_SCAN_REVERSE] ? -CALLBACK_TEST_THRUST
                                                      : 0.0f;
  // Damping is applied once per call with no time factor, so its strength depends on how often
  // this runs.
  b->velocity =
      Vec3{b->velocity.x * CALLBACK_K_VDAMP, b->velocity.y * CALLBACK_K_VDAMP, b->velocity.z * CALLBACK_K_VDAMP};
}
