// The script commands of objectives, event hooks and mission values:
//   set_event_limit N          set_stage N          set_countdown ticks
//   load_objectives R          the objectives text R (a data_file resource)
//   set_objective_points id points ... [0]     set_objective_time id seconds ... [0]
//   set_objective_state state id ... [0]       (open failed completed state_3)
//   set_objective_state_if Q state id ...      set_objective_state_unless Q state id ...
//   show_objectives on|off id ... [0]
//   show_variable text_number V [off]          the HUD shows the integer V; off: nothing
//   hook_routine O event_N hook_N              hook_movie O event_N Rmovie
//   shake_view a b [colour]
// An id that no objective has changes nothing.
#include <cstdio>

#include "app/dbg.h"
#include "cockpit/hud.h"
#include "flow/objectives.h"
#include "res/res.h"
#include "scene/cam.h"
#include "scene/scene.h"
#include "script/commands.h"
#include "script/cond.h"
#include "script/hooks.h"
#include "script/interp.h"
#include "script/keywords.h"
#include "script/readers.h"
#include "script/sym.h"
#include "script/triggers.h"
#include "world/event.h"
#include "flow/cmd_world.h"

namespace {
int32_t next_id(ScrExec* x) { return scr_trunc(scr_arg_opt_number(&x->cursor)); }

void cmd_set_event_limit(ScrExec* x) { g_event_limit = scr_trunc(scr_arg_number(&x->cursor)); }

void cmd_set_stage(ScrExec* x) { g_scr_stage = g_scr_stage_hud = scr_trunc(scr_arg_number(&x->cursor)); }

void cmd_set_countdown(ScrExec* x) { g_script_countdown = scr_trunc(scr_arg_number(&x->cursor)); }

void cmd_load_objectives(ScrExec* x) {
  ResourceEntry* e = scr_arg_resource(&x->cursor, SCR_TYPE_RESOURCE);
  const char* text = e ? static_cast<const char*>(scr_resource_data(e, SCR_USE_TEXT, x->ip)) : nullptr;
  if (!goal_load(text, e ? e->name : nullptr))
    dbg_printf("scripts: load_objectives: the name holds no loaded text; no objectives are loaded");
}

// 237 and 238: pairs up to an id of 0.
void cmd_objective_pairs(ScrExec* x) {
  for (int32_t id = next_id(x); id != 0; id = next_id(x)) {
    int32_t value = scr_trunc(scr_arg_number(&x->cursor));
    if (x->ip->code == OP_SET_OBJECTIVE_POINTS)
      goal_set_points(goal_find(id), value);
    else
      goal_set_time(goal_find(id), value);
  }
}

// 239, 240 and 241: the state to the listed objectives (the ids are read either way).
void cmd_objective_state(ScrExec* x) {
  bool act = true;
  if (x->ip->code != OP_SET_OBJECTIVE_STATE) {
    bool holds = scr_eval_condition(&x->cursor) != 0;
    act = x->ip->code == OP_SET_OBJECTIVE_STATE_IF ? holds : !holds;
  }
  int32_t state = scr_arg_keyword(&x->cursor, KW_OBJECTIVE_STATE_FIRST, KW_OBJECTIVE_STATE_LAST);
  for (int32_t id = next_id(x); id != 0; id = next_id(x))
    if (act) goal_set_state(goal_find(id), state);
}

void cmd_show_objectives(ScrExec* x) {
  uint8_t shown = scr_arg_keyword(&x->cursor, KW_SWITCH_FIRST, KW_SWITCH_FIRST + 1) == 0 ? 255 : 0;
  for (int32_t id = next_id(x); id != 0; id = next_id(x)) goal_show(goal_find(id), shown);
}

void cmd_show_variable(ScrExec* x) {
  int16_t text = (int16_t)scr_arg_int_in(&x->cursor, INT16_MIN, INT16_MAX, "text number");
  ScriptSymbol* v = scr_arg_variable(&x->cursor, SCR_TYPE_INT);
  int32_t off = scr_arg_opt_keyword(&x->cursor, KW_SWITCH_FIRST, KW_SWITCH_FIRST + 1);
  // Only an integer is watched (hits add to it): a name holding another kind of value
  // keeps it, and the command does nothing with it.
  int32_t* at = scr_symbol_int_address(v);
  if (off != 1 && !at) return;
  if (off == 1) {
    g_hud_watch_text = 0;
    g_hud_watch_value = nullptr;
    return;
  }
  g_hud_watch_text = text;
  g_hud_watch_value = at;
}

void cmd_hook_routine(ScrExec* x) {
  static constexpr int16_t k_routines[KW_HOOK_LAST - KW_HOOK_FIRST + 1] = {0, 1, 2, 3, 4, 5};
  WorldObject* obj = scr_arg_object(&x->cursor);
  int32_t event = scr_arg_keyword(&x->cursor, KW_EVENT_FIRST, KW_EVENT_LAST);
  int32_t routine = scr_arg_keyword(&x->cursor, KW_HOOK_FIRST, KW_HOOK_LAST);
  if (obj && !obj_add_event_hook(obj, event, HOOK_FUNCTION, &k_routines[routine]))
    dbg_printf("scripts: hook_routine: hook_%d is not hung on the object (no such routine, or no room)", (int)routine);
}

// A movie hook's record: its second word is the movie's name. One per movie resource, kept
// for the run (the names live in the resource table).
struct MovieRecord {
  intptr_t spare;
  const char* name;
};
constexpr int32_t MOVIE_RECORDS = 64;
MovieRecord s_movie_records[MOVIE_RECORDS];

void cmd_hook_movie(ScrExec* x) {
  WorldObject* obj = scr_arg_object(&x->cursor);
  int32_t event = scr_arg_keyword(&x->cursor, KW_EVENT_FIRST, KW_EVENT_LAST);
  ResourceEntry* movie = scr_arg_resource(&x->cursor, SCR_TYPE_RESOURCE);
  if (obj && movie) scr_hook_movie(obj, event, movie);
}

// The two values are the main camera's shake: the ticks it runs and the ticks it fades from
// (the shaking camera mode reads them, as it does the damage's shake).
void cmd_shake_view(ScrExec* x) {
  g_shake_ticks = (int16_t)scr_arg_int_in(&x->cursor, INT16_MIN, INT16_MAX, "shake value");
  g_shake_ticks_initial = (int16_t)scr_arg_int_in(&x->cursor, INT16_MIN, INT16_MAX, "shake value");
  int32_t colour = scr_trunc(scr_arg_opt_number(&x->cursor));
  if (colour != 0) g_clear_colour = (uint8_t)colour;
}
// The watched variable lives in the level's symbols: it goes with them.
void forget_watch() {
  g_hud_watch_text = 0;
  g_hud_watch_value = nullptr;
}
}  // namespace

bool scr_hook_movie(WorldObject* obj, int32_t event, ResourceEntry* movie) {
  MovieRecord* record = nullptr;
  for (MovieRecord& r : s_movie_records) {
    if (r.name == movie->name || !r.name) {
      record = &r;
      break;
    }
  }
  if (!record) {
    dbg_printf("scripts: hook_movie: more than %d movies are hung on objects; %s is not", MOVIE_RECORDS, movie->name);
    return false;
  }
  record->name = movie->name;
  return obj_add_event_hook(obj, event, HOOK_DIRECT, record);
}

void goal_register_commands() {
  static bool s_reset_registered;
  if (!s_reset_registered) s_reset_registered = scr_register_reset(forget_watch);
  scr_set_command(OP_SET_EVENT_LIMIT, cmd_set_event_limit);
  scr_set_command(OP_SET_STAGE, cmd_set_stage);
  scr_set_command(OP_SET_COUNTDOWN, cmd_set_countdown);
  scr_set_command(OP_LOAD_OBJECTIVES, cmd_load_objectives);
  scr_set_command(OP_SET_OBJECTIVE_POINTS, cmd_objective_pairs);
  scr_set_command(OP_SET_OBJECTIVE_TIME, cmd_objective_pairs);
  scr_set_command(OP_SET_OBJECTIVE_STATE, cmd_objective_state);
  scr_set_command(OP_SET_OBJECTIVE_STATE_IF, cmd_objective_state);
  scr_set_command(OP_SET_OBJECTIVE_STATE_UNLESS, cmd_objective_state);
  scr_set_command(OP_SHOW_OBJECTIVES, cmd_show_objectives);
  scr_set_command(OP_SHOW_VARIABLE, cmd_show_variable);
  scr_set_command(OP_HOOK_ROUTINE, cmd_hook_routine);
  scr_set_command(OP_HOOK_MOVIE, cmd_hook_movie);
  scr_set_command(OP_SHAKE_VIEW, cmd_shake_view);
}
