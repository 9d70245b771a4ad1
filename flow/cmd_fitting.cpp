// The mission commands that fit out craft:
//   toggle_sysview_auto                   the ship-systems view picks its system by itself, or not
//   set_flight_model O thrust side growth drive_top roll pitch yaw speed
//                                         a craft's current and nominal model; an object
//                                         without a pilot gets one of its own
//   set_hull O armour maximum [mass]      the pilot's armour and hull; skill 50; mass when not 0
//   add_light O x y z size colour on off phase   a blinking glow point in the object's frame
//   set_engine_trail O on|off             the engine's exhaust emitter shown (on) or hidden
//   set_pilot_state O N                   set_skill O skill (0..100)
//   mark_on_hud O                         the HUD marks the object
//   set_class_value class N               set_side_value side N      (tables the AI reads)
//   add_launcher O kind option option option x y z
//                                         a launcher at (x, y, z); the options OR their mount
//                                         bits (dir_* one sector or dir_all, cone_* the cones)
//   set_launcher_clips O n v              launcher n (1 the first): v 0 empties it; otherwise
//                                         v spare clips, or a gun's charge v
//   link_launcher_system "system"         the launcher attached last takes its power from
//                                         the player craft's ship system
//   set_last_launcher_clips shots spares  set_panel_toggle [on|off]
//   set_periodic_timer O ticks reload     the countdown timer_due tests
//   claim_turret_slots O n skill...       n turret crews of those skills (1..100)
//   damage_system "system" v [on|off]     the player's system at health v (0..100) when
//                                         lower; off: no repair slot takes it, on: one may
//   set_repair on|off                     preset_damage O kind [fraction]   (kind -1: the hull)
// The attach-point and docking commands are flow/cmd_dock.cpp.
#include "flow/cmd_fitting.h"

#include <cmath>
#include <cstdio>

#include "ai/pilot.h"
#include "ai/script_values.h"
#include "app/dbg.h"
#include "cockpit/script_switches.h"
#include "combat/damage.h"
#include "combat/fire.h"
#include "combat/launcher.h"
#include "combat/stats.h"
#include "combat/target.h"
#include "flow/game.h"
#include "flow/switches.h"
#include "scene/particle.h"
#include "script/cond.h"
#include "script/hooks.h"
#include "script/keywords.h"
#include "script/readers.h"
#include "script/commands.h"
#include "world/flight.h"
#include "world/obj.h"
#include "world/part.h"
#include "world/shipsys.h"

const FitLauncherKind k_fit_launcher_kinds[FIT_LAUNCHER_KINDS] = {
    {launcher_add_gun, 0},           {launcher_add_gun_heavy, 0},      {launcher_add_cannon, 0},
    {launcher_add_gun_slow, 0},      {launcher_add_light_gun, 0},      {launcher_add_gun_rapid, 0},
    {launcher_add_gun_long, 0},      {launcher_add_gun_glowing, 0},    {launcher_add_missile_rack, 0},
    {launcher_add_blast_missile, 0}, {launcher_add_rocket_pod, 0},     {launcher_add_guided_missile, 0},
    {launcher_add_fighter_bay, 0},   {launcher_add_remote_missile, 0}, {launcher_add_remote_probe, 0},
    {launcher_add_tug_bay, 0},       {launcher_add_torpedo, 0},        {nullptr, 0},  // launch_unused
};

// Option keywords: none, the nine sectors (combat/target.h), the horizontal and the
// vertical cone classes, and one spare.
const int16_t k_fit_launcher_options[FIT_LAUNCHER_OPTIONS] = {
    0,
    1,
    2,
    3,
    4,
    5,
    6,
    7,
    8,
    DIR_SECTOR_ALL,
    DIR_H_HALF,
    DIR_H_PIN,
    DIR_H_NARROW,
    DIR_V_ABOVE,
    DIR_V_BELOW,
    DIR_V_WIDE,
    DIR_V_NARROW,
    0,
};

namespace {

// ---- The note of a missing object ---------------------------------------------------------------

constexpr int32_t NOTED_MAX = 64;
const ScriptCell* s_noted[NOTED_MAX];
int32_t s_noted_count;

void forget_noted() { s_noted_count = 0; }

// ---- Operands -------------------------------------------------------------------------------------

// A number that a record keeps as 16 bits: fatal (naming the line) outside lo..hi.
int16_t arg_i16(ScrExec* x, int32_t lo, int32_t hi, const char* what) {
  return (int16_t)scr_arg_int_in(&x->cursor, lo, hi, what);
}

// A distance or offset: fatal when it is no finite number of a sane size.
float arg_coordinate(ScrExec* x, const char* what) {
  constexpr float LIMIT = 1.0e12f;
  ScriptCell* at = x->cursor;
  float v = scr_arg_number(&x->cursor);
  if (!(std::fabs(v) <= LIMIT))
    scr_run_error(SCR_STOP_NO_OPERAND, at, "the %s %g is no usable number", what, (double)v);
  return v;
}

// The object of an instruction that needs one, or null after the note.
WorldObject* need_object(ScrExec* x, WorldObject* obj) {
  if (!obj || !obj->body) {
    cmd_note_missing(x, "the name holds no object; nothing is done");
    return nullptr;
  }
  return obj;
}

AiPilot* need_pilot(ScrExec* x, WorldObject* obj) {
  if (!need_object(x, obj)) return nullptr;
  if (!obj->body->pilot) {
    cmd_note_missing(x, "the object has no pilot; nothing is done");
    return nullptr;
  }
  return obj->body->pilot;
}

// ---- Commands -------------------------------------------------------------------------------------

void cmd_toggle_sysview_auto(ScrExec*) { g_sysview_auto = g_sysview_auto ? 0 : 255; }

void cmd_set_flight_model(ScrExec* x) {
  WorldObject* obj = scr_arg_object(&x->cursor);
  float v[8];
  for (float& f : v) f = arg_coordinate(x, "flight-model value");
  if (!need_object(x, obj)) return;
  Body* b = obj->body;
  if (AiPilot* p = b->pilot) {
    flight_model_init(&p->flight_model, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    p->nominal_flight_model = p->flight_model;
    b->flight_model = &p->flight_model;
    return;
  }
  // An object without a pilot flies by the record of its object slot: it lives as long as
  // the slot and is made again for the next object there (a heap record would be lost
  // with the object).
  FlightModel* fm = launch_flight_model(obj);
  if (!fm) return;
  dbg_printf("scripts: set_flight_model: an object without a pilot gets a flight model of its own");
  flight_model_init(fm, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
  b->flight_model = fm;
}

void cmd_set_hull(ScrExec* x) {
  WorldObject* obj = scr_arg_object(&x->cursor);
  float armour = scr_arg_number(&x->cursor);
  int32_t maximum = scr_arg_int_in(&x->cursor, 0, INT32_MAX, "maximum hull");
  float mass = scr_arg_opt_number(&x->cursor);
  AiPilot* p = need_pilot(x, obj);
  if (!p) return;
  p->armour = scr_trunc(armour);
  p->max_hull = maximum;
  p->skill = 50;
  if (mass != 0.0f && std::isfinite(mass)) obj->body->mass = mass;
  stats_track_object(obj);
}

void cmd_add_light(ScrExec* x) {
  WorldObject* obj = scr_arg_object(&x->cursor);
  Vec3 at;
  at.x = arg_coordinate(x, "x");
  at.y = arg_coordinate(x, "y");
  at.z = arg_coordinate(x, "z");
  float size = arg_coordinate(x, "size");
  int16_t colour = arg_i16(x, 0, 255, "colour");
  int16_t on = arg_i16(x, INT16_MIN, INT16_MAX, "on time");
  int16_t off = arg_i16(x, INT16_MIN, INT16_MAX, "off time");
  int16_t phase = arg_i16(x, INT16_MIN, INT16_MAX, "phase");
  if (!need_object(x, obj)) return;
  if (!fx_attach_glow_point(obj, &at, size, colour, on, off, phase))
    cmd_note_missing(x, "the object's glow points are full (or no emitter was free); no light is added");
}

void cmd_set_engine_trail(ScrExec* x) {
  WorldObject* obj = scr_arg_object(&x->cursor);
  int32_t off = scr_arg_keyword(&x->cursor, KW_SWITCH_FIRST, KW_SWITCH_LAST);
  if (!need_object(x, obj)) return;
  Body* b = obj->body;
  b->flags &= ~(uint32_t)BODY_NO_DAMAGE;
  PartNode* root = obj->controller ? obj->controller->root : nullptr;
  ParticleEmitter* e = root ? root->emitter : nullptr;
  if (off == 0) {
    if (e) e->flags &= ~(uint32_t)EMIT_HIDDEN;
    b->flags &= ~(uint32_t)BODY_KEEP_ENGINE;
  } else {
    if (e) e->flags |= EMIT_HIDDEN;
    b->flags |= BODY_KEEP_ENGINE;
  }
}

void cmd_set_pilot_state(ScrExec* x) {
  WorldObject* obj = scr_arg_object(&x->cursor);
  int16_t state = arg_i16(x, INT16_MIN, INT16_MAX, "pilot state");
  if (AiPilot* p = need_pilot(x, obj)) p->state = state;
}

void cmd_mark_on_hud(ScrExec* x) {
  WorldObject* obj = scr_arg_object(&x->cursor);
  if (!obj) return;
  g_hud_mark_on = 0xFF;
  g_hud_marked_object = obj;
}

void cmd_set_skill(ScrExec* x) {
  WorldObject* obj = scr_arg_object(&x->cursor);
  int16_t skill = arg_i16(x, 0, 100, "skill");
  AiPilot* p = need_pilot(x, obj);
  if (!p) return;
  p->skill = skill;
  flight_model_apply_rating(obj);
}

void cmd_set_class_value(ScrExec* x) {
  int32_t cls = scr_arg_keyword(&x->cursor, KW_CLASS_FIRST, KW_CLASS_LAST);
  g_class_values[cls] = scr_trunc(scr_arg_number(&x->cursor));
}

void cmd_set_side_value(ScrExec* x) {
  int32_t side = scr_arg_keyword(&x->cursor, KW_SIDE_FIRST, KW_SIDE_LAST);
  g_side_values[side] = scr_arg_number(&x->cursor);
}

void cmd_add_launcher(ScrExec* x) {
  WorldObject* obj = scr_arg_object(&x->cursor);
  int32_t kind = scr_arg_keyword(&x->cursor, KW_LAUNCHER_FIRST, KW_LAUNCHER_LAST);
  int16_t direction = 0;
  for (int i = 0; i < 3; i++)
    direction |= k_fit_launcher_options[scr_arg_keyword(&x->cursor, KW_LAUNCHER_OPTION_FIRST, KW_LAUNCHER_OPTION_LAST)];
  float px = arg_coordinate(x, "x"), py = arg_coordinate(x, "y"), pz = arg_coordinate(x, "z");
  if (!need_object(x, obj)) return;
  const FitLauncherKind& k = k_fit_launcher_kinds[kind];
  if (!k.preset) {
    cmd_note_missing(x, "this launcher kind has no launcher; nothing is attached");
    return;
  }
  Body* b = obj->body;
  // A full pool attaches nothing: the count stays the length of the list.
  if (!k.preset(obj, px, py, pz, k.payload, direction)) {
    cmd_note_missing(x, "no launcher was free; nothing is attached");
    return;
  }
  if (Launcher* last = launcher_last(b->launchers)) last->group = (int16_t)kind;
  b->launcher_count++;
  b->selected_launcher = b->launchers;
}

// The n-th launcher of the object (1 the first), fatal when it has no such launcher.
Launcher* launcher_at(WorldObject* obj, int32_t n, const ScriptCell* at) {
  int32_t count = 0;
  for (Launcher* l = obj->body->launchers; l; l = l->next) count++;
  if (n < 1 || n > count) scr_run_error(SCR_STOP_NO_OPERAND, at, "launcher %d: the object has %d", (int)n, (int)count);
  return list_nth(obj->body->launchers, (int16_t)n);
}

void cmd_set_launcher_clips(ScrExec* x) {
  WorldObject* obj = scr_arg_object(&x->cursor);
  ScriptCell* at = x->cursor;
  int32_t n = scr_trunc(scr_arg_number(&x->cursor));
  ScriptCell* at_v = x->cursor;
  float v = scr_arg_number(&x->cursor);
  if (!need_object(x, obj)) return;
  Launcher* l = launcher_at(obj, n, at);
  if (v == 0.0f) {
    l->flags |= LAUNCHER_EMPTY;
    return;
  }
  l->flags &= ~(uint32_t)LAUNCHER_EMPTY;
  if (l->flags & LAUNCHER_GUN) {
    // A gun's clips are a float charge.
    if (!std::isfinite(v)) scr_run_error(SCR_STOP_NO_OPERAND, at_v, "the charge %g is no usable number", (double)v);
    l->flags |= LAUNCHER_CHARGE;
    l->charge = v;
    return;
  }
  int32_t spares = scr_trunc(v);
  if (spares < 1 || spares > INT16_MAX)
    scr_run_error(SCR_STOP_NO_OPERAND, at_v, "the clip count %d lies outside 0..%d", (int)spares, (int)INT16_MAX);
  l->clip_shots = l->clip_size;
  l->spare_clips = (int16_t)spares;
}

void cmd_link_launcher_system(ScrExec* x) {
  const char* name = scr_arg_text(&x->cursor);
  if (!g_last_launcher) {
    cmd_note_missing(x, "no launcher has been attached; nothing is linked");
    return;
  }
  ShipSystem* s = shipsys_find(g_systems_craft, name);
  // An unknown name keeps the system the launcher has: its fire rate reads it every shot.
  if (!s) {
    cmd_note_missing(x, "the player craft has no ship system of that name; the launcher keeps its own");
    return;
  }
  g_last_launcher->system = s;
}

void cmd_set_panel_toggle(ScrExec* x) {
  int32_t i = scr_arg_opt_keyword(&x->cursor, KW_SWITCH_FIRST, KW_SWITCH_LAST);
  g_panel_toggle_enabled = i == 0 ? 0xFF : 0;
}

void cmd_set_last_launcher_clips(ScrExec* x) {
  int16_t shots = arg_i16(x, 0, INT16_MAX, "shot count");
  int16_t spares = arg_i16(x, 0, INT16_MAX, "clip count");
  if (!g_last_launcher) {
    cmd_note_missing(x, "no launcher has been attached; nothing is set");
    return;
  }
  if (g_last_launcher->flags & LAUNCHER_GUN) return;
  g_last_launcher->clip_shots = shots;
  g_last_launcher->spare_clips = spares;
}

void cmd_set_periodic_timer(ScrExec* x) {
  WorldObject* obj = scr_arg_object(&x->cursor);
  int16_t ticks = arg_i16(x, INT16_MIN, INT16_MAX, "countdown");
  int16_t reload = arg_i16(x, INT16_MIN, INT16_MAX, "reload");
  if (!need_object(x, obj)) return;
  obj->body->countdown = ticks;
  obj->body->countdown_reload = reload;
}

void cmd_claim_turret_slots(ScrExec* x) {
  WorldObject* obj = scr_arg_object(&x->cursor);
  int32_t n = scr_arg_int_in(&x->cursor, 0, AI_TURRETS, "turret count");
  int8_t skills[AI_TURRETS];
  for (int32_t i = 0; i < n; i++) skills[i] = (int8_t)scr_arg_int_in(&x->cursor, 1, 100, "crew skill");
  if (!need_pilot(x, obj)) return;
  for (int32_t i = 0; i < n; i++) pilot_claim_turret_slot(obj, skills[i]);
}

void cmd_damage_system(ScrExec* x) {
  const char* name = scr_arg_text(&x->cursor);
  float v = scr_arg_number(&x->cursor) / SCR_UNIT;
  int32_t sw = scr_arg_opt_keyword(&x->cursor, KW_SWITCH_FIRST, KW_SWITCH_LAST);
  ShipSystem* s = shipsys_find(g_systems_craft, name);
  if (!s) {
    cmd_note_missing(x, "the player craft has no ship system of that name; nothing is damaged");
    return;
  }
  if (!(v == v)) v = 0.0f;
  if (v < FIT_SYSTEM_DAMAGE_LIMIT) {
    if (AiPilot* p = obj_pilot(g_player_craft)) p->damaged_bits |= s->damage_bit;
  }
  if (v < s->health) s->health = v < 0.0f ? 0.0f : v;
  if (sw >= 0) s->no_repair = sw == 1 ? 0xFF : 0;
}

void cmd_set_repair(ScrExec* x) {
  g_repair_enabled = scr_arg_keyword(&x->cursor, KW_SWITCH_FIRST, KW_SWITCH_LAST) == 0 ? 0xFF : 0;
}

void cmd_preset_damage(ScrExec* x) {
  WorldObject* obj = scr_arg_object(&x->cursor);
  ScriptCell* at = x->cursor;
  float f = scr_arg_number(&x->cursor);
  float g = scr_arg_opt_number(&x->cursor);  // 0 when missing
  float q = g < 0.0f ? 0.0f : g == 0.0f ? 1.0f : g / SCR_UNIT;
  if (!(q <= 1.0f)) q = 1.0f;  // a fraction above the whole (or no number) damages it whole
  int32_t kind = scr_trunc(f);
  if (f >= 0.0f && kind > 8) scr_run_error(SCR_STOP_NO_OPERAND, at, "the damage kind %d lies outside 0..8", (int)kind);
  if (!need_object(x, obj)) return;
  if (f >= 0.0f) {
    damage_preset_subsystem(obj, (int16_t)kind, q);
    return;
  }
  AiPilot* p = obj->body->pilot;
  if (!p) {
    cmd_note_missing(x, "the object has no pilot; its hull is not damaged");
    return;
  }
  p->damage_taken = scr_trunc((double)p->max_hull * q);
  obj->body->health = scr_trunc(SCR_UNIT - q * SCR_UNIT);
}

// ---- What the conditions ask of launchers and timers --------------------------------------------

bool launcher_empty(WorldObject* obj, int32_t n) {
  if (!obj || !obj->body) return false;
  int32_t count = 0;
  for (Launcher* l = obj->body->launchers; l; l = l->next) count++;
  if (n > count || count == 0) return true;  // no such launcher
  Launcher* l = list_nth(obj->body->launchers, (int16_t)(n < 1 ? 1 : n));
  return !l || (l->flags & LAUNCHER_EMPTY);
}

bool timer_due(WorldObject* obj) {
  if (!obj || !obj->body || obj->body->countdown >= 1) return false;
  obj->body->countdown = obj->body->countdown_reload;
  return true;
}

}  // namespace

void cmd_note_missing(const ScrExec* x, const char* what) {
  for (int32_t i = 0; i < s_noted_count; i++)
    if (s_noted[i] == x->ip) return;
  if (s_noted_count < NOTED_MAX) s_noted[s_noted_count++] = x->ip;
  char where[160];
  scr_cell_location(x->ip, where, sizeof where);
  const ScrKeyword* k = scr_keyword_by_code(x->ip->code);
  dbg_printf("%s: %s: %s", where, k ? k->name : "?", what);
}

void fit_register_commands() {
  static bool s_reset_registered;
  if (!s_reset_registered) s_reset_registered = scr_register_reset(forget_noted);
  scr_set_command(OP_TOGGLE_SYSVIEW_AUTO, cmd_toggle_sysview_auto);
  scr_set_command(OP_SET_FLIGHT_MODEL, cmd_set_flight_model);
  scr_set_command(OP_SET_HULL, cmd_set_hull);
  scr_set_command(OP_ADD_LIGHT, cmd_add_light);
  scr_set_command(OP_SET_ENGINE_TRAIL, cmd_set_engine_trail);
  scr_set_command(OP_SET_PILOT_STATE, cmd_set_pilot_state);
  scr_set_command(OP_MARK_ON_HUD, cmd_mark_on_hud);
  scr_set_command(OP_SET_SKILL, cmd_set_skill);
  scr_set_command(OP_SET_CLASS_VALUE, cmd_set_class_value);
  scr_set_command(OP_SET_SIDE_VALUE, cmd_set_side_value);
  scr_set_command(OP_ADD_LAUNCHER, cmd_add_launcher);
  scr_set_command(OP_SET_LAUNCHER_CLIPS, cmd_set_launcher_clips);
  scr_set_command(OP_LINK_LAUNCHER_SYSTEM, cmd_link_launcher_system);
  scr_set_command(OP_SET_PANEL_TOGGLE, cmd_set_panel_toggle);
  scr_set_command(OP_SET_LAST_LAUNCHER_CLIPS, cmd_set_last_launcher_clips);
  scr_set_command(OP_SET_PERIODIC_TIMER, cmd_set_periodic_timer);
  scr_set_command(OP_CLAIM_TURRET_SLOTS, cmd_claim_turret_slots);
  scr_set_command(OP_DAMAGE_SYSTEM, cmd_damage_system);
  scr_set_command(OP_SET_REPAIR, cmd_set_repair);
  scr_set_command(OP_PRESET_DAMAGE, cmd_preset_damage);
  dock_register_commands();
  g_scr_hooks.launcher_empty = launcher_empty;
  g_scr_hooks.timer_due = timer_due;
}
