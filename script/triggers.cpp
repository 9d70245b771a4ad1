// The trigger check, the watch list, encounter events, reaction routines, and the
// commands that register triggers and watch names.
#include "script/triggers.h"

#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/dbg.h"
#include "audio/sound.h"
#include "gfx/random.h"
#include "script/cond.h"
#include "script/hooks.h"
#include "script/interp.h"
#include "script/readers.h"

ScriptTrigger g_scr_triggers[SCR_TRIGGERS_MAX];
int16_t g_scr_trigger_count;

WaitEntry g_scr_watch_list[SCR_WATCH_ENTRIES];
int32_t g_scr_watch_next;
int32_t g_scr_watch_interval = SCR_WATCH_INTERVAL;

uint8_t g_system_arrival_pending;
uint8_t g_system_visited[SCR_STAR_SYSTEMS];

uint8_t g_pres_next;
uint8_t g_pres_back;
uint8_t g_pres_skip;
uint8_t g_message_waiting;
int32_t g_pres_page;

int32_t g_event_script_counts[SCR_EVENT_KINDS];
uint8_t g_event_scripts_counted;
int32_t g_event_count;

const char* const k_scr_arrival_format = "arrival%d";
const char* const k_scr_event_formats[SCR_EVENT_KINDS] = {
    "encounter1_%d", "encounter2_%d", "encounter3_%d", "encounter4_%d", "encounter5_%d", "encounter6_%d",
};
const char* const k_scr_behaviour_format = "encounter_mode%d";
const char* const k_scr_reaction_format = "reaction%d";
const char* const k_scr_anchor_name = "encounter_anchor";
const char* const k_scr_encounter_name = "encounter_craft";
const char* const k_scr_reaction_subject_name = "reaction_subject";

namespace {
constexpr int32_t LABEL_NAME_SIZE = 64;

// Where a routine run at once returns to: the run stops on it.
ScriptCell s_return_here = {TOK_END, 0, 0};

// The cell of a label of that name, null when the script has none.
ScriptCell* label_cell(const char* name) {
  ScriptSymbol* s = scr_find_symbol(name);
  if (!s || !s->label || !s->data) return nullptr;
  ScriptCell* cell = nullptr;
  memcpy(&cell, s->data, sizeof cell);
  return cell;
}

void label_name(char* out, const char* format, int32_t number) { snprintf(out, LABEL_NAME_SIZE, format, (int)number); }

// Gives an object name the object (when the script has that name at all).
void set_object_name(const char* name, WorldObject* object) {
  if (ScriptSymbol* s = scr_find_symbol(name)) {
    scr_let_go_of_shape(s);
    s->type = SCR_TYPE_OBJECT;
    s->value = (intptr_t)object;
    scr_decoded_forget();
  }
}

// Enters a routine from the check as a call returning to the cell the cursor holds. The
// frame keeps the wait the level may be in; the routine starts with no wait running (a
// wait of its own would otherwise take over the level's remaining ticks).
void enter_routine(ScriptCell** cursor, ScriptCell* target, const char* what, const char* name) {
  if (g_scr_call_depth + 1 >= SCR_CALL_DEPTH_MAX) {
    scr_run_error(SCR_STOP_CALL_STACK, *cursor, "the %s \"%s\" cannot start: calls nest %d deep already", what, name,
                  SCR_CALL_DEPTH_MAX);
  }
  g_scr_call_depth++;
  ScriptCallFrame& f = g_scr_call_stack[g_scr_call_depth];
  f.return_cell = *cursor;
  f.wait_countdown = g_scr_wait_countdown;
  f.absolute = g_scr_absolute;
  g_scr_wait_countdown = 0;
  *cursor = target;
}

// 1. A requested presentation block is entered as a call. A request the call stack has no
// room for waits until a frame is free (entering it would leave a level without a frame).
void check_block(ScriptCell** cursor) {
  if (!g_scr_block_request) return;
  if (g_scr_block_index < 0 || g_scr_block_index >= SCR_BLOCKS) {
    dbg_printf("scripts: presentation block %d does not exist; the request is dropped", (int)g_scr_block_index);
    g_scr_block_request = 0;
    return;
  }
  ScriptCell* start = g_scr_block_starts[g_scr_block_index];
  if (!start) return;
  if (g_scr_call_depth + 1 >= SCR_CALL_DEPTH_MAX) return;
  snd_mute_all();
  g_scr_block_request = 0;
  g_scr_call_depth++;
  ScriptCallFrame& f = g_scr_call_stack[g_scr_call_depth];
  f.return_cell = *cursor;
  f.wait_countdown = g_scr_wait_countdown;
  f.absolute = g_scr_absolute;
  g_scr_wait_countdown = 0;
  *cursor = start;
  g_msgbox_open = 255;
  g_freeze_world = 255;
  g_pres_next = g_pres_back = g_pres_skip = g_message_waiting = 0;
  g_pres_page = 0;
}

// 2. The first arrival in a star system calls its arrival routine. True when an arrival
// was handled: no timed trigger is tested in that frame.
bool check_arrival(ScriptCell** cursor) {
  if (!g_system_arrival_pending || !g_player_craft) return false;
  ScrObjectView v{};
  if (!g_scr_hooks.object_view || !g_scr_hooks.object_view(g_player_craft, &v)) return false;
  g_system_arrival_pending = 0;
  int32_t n = v.star_system;
  // Systems outside 1..32 have no visited byte: their arrivals run no routine.
  if (n < 1 || n > SCR_STAR_SYSTEMS || g_system_visited[n - 1]) return true;
  g_system_visited[n - 1] = 255;
  char name[LABEL_NAME_SIZE];
  label_name(name, k_scr_arrival_format, n);
  if (ScriptCell* target = label_cell(name)) {
    enter_routine(cursor, target, "arrival routine", name);
    // The craft the routine makes form a fresh group; its return puts the old one back.
    // (Only when the routine runs: nothing else would put it back.)
    g_spawn_group_saved = (int16_t)g_spawn_group;
    g_spawn_group_is_saved = 255;
    g_spawn_group = g_group_id_counter++;
    g_scr_trigger_idle = 0;
    // The routine's return re-enables the triggers (the depth it was entered at).
    g_scr_trigger_depth = g_scr_call_depth;
  }
  return true;
}

// 3. Timed triggers: at most one fires in a frame, none while a trigger routine runs.
void check_timed(ScriptCell** cursor) {
  if (!g_scr_trigger_idle) return;
  for (int32_t i = 0; i < g_scr_trigger_count; i++) {
    ScriptTrigger& t = g_scr_triggers[i];
    t.elapsed += g_frame_ticks;
    if (!(t.flags & SCR_TRIGGER_ARMED) || t.elapsed <= SCR_TRIGGER_PERIOD) continue;
    t.elapsed -= SCR_TRIGGER_PERIOD;
    ScriptCell* c = t.condition;
    bool holds = scr_eval_condition(&c) != 0;
    if (holds == ((t.flags & SCR_TRIGGER_UNLESS) != 0)) continue;
    g_scr_last_label = t.name;
    enter_routine(cursor, t.target, "trigger routine", t.name);
    g_scr_trigger_depth = g_scr_call_depth;
    g_scr_trigger_idle = 0;
    if (t.flags & SCR_TRIGGER_ONCE) t.flags &= ~(uint32_t)SCR_TRIGGER_ARMED;
    g_scr_wait_countdown = 0;
    return;
  }
}

// ---- Commands ----

// 247 trigger, 248 trigger_once, 249 trigger_unless, 250 trigger_once_unless: label, condition.
void cmd_trigger(ScrExec* x) {
  ScriptCell* at = x->cursor;
  const ScriptSymbol* label = (at->code == TOK_NAME) ? (const ScriptSymbol*)at->value : nullptr;
  ScriptCell* target = scr_arg_symbol_ref(&x->cursor);
  static_assert(OP_TRIGGER_ONCE_UNLESS - OP_TRIGGER == 3);
  uint32_t flags = SCR_TRIGGER_ARMED | (uint32_t)(x->ip->code - OP_TRIGGER) * SCR_TRIGGER_ONCE;
  scr_trigger_register(target, label ? label->name : "?", x->cursor, flags, x->ip);
  // Evaluated once only to step over its operands.
  scr_eval_condition(&x->cursor);
}

void cmd_watch(ScrExec* x) {
  ScriptSymbol* s = scr_arg_variable(&x->cursor, SCR_TYPE_OBJECT);
  if (x->ip->code == OP_WATCH) {
    if (!scr_wait_add(s, nullptr, 0.0f)) dbg_printf("scripts: the watch list is full; \"%s\" is not watched", s->name);
  } else {
    scr_wait_remove(s);
  }
}

void reset_triggers() {
  g_scr_trigger_count = 0;
  memset(g_scr_triggers, 0, sizeof g_scr_triggers);
  memset(g_system_visited, 0, sizeof g_system_visited);
  g_system_arrival_pending = 0;
  g_pres_next = g_pres_back = g_pres_skip = g_message_waiting = 0;
  g_pres_page = 0;
  g_event_scripts_counted = 0;
  memset(g_event_script_counts, 0, sizeof g_event_script_counts);
  g_event_count = 0;
  scr_wait_clear();
}
}  // namespace

void scr_trigger_register(ScriptCell* target, const char* name, ScriptCell* condition, uint32_t flags,
                          const ScriptCell* at) {
  if (g_scr_trigger_count >= SCR_TRIGGERS_MAX) {
    scr_run_error(SCR_STOP_BAD_KEYWORD, at, "more than %d triggers (\"%s\" is one too many)", SCR_TRIGGERS_MAX,
                  name ? name : "?");
  }
  ScriptTrigger& t = g_scr_triggers[g_scr_trigger_count];
  t.elapsed = g_scr_trigger_count == 0 ? SCR_TRIGGER_FIRST_ELAPSED
                                       : g_scr_triggers[g_scr_trigger_count - 1].elapsed - SCR_TRIGGER_STAGGER;
  t.flags = flags;
  t.target = target;
  t.name = name;
  t.condition = condition;
  g_scr_trigger_count++;
}

void scr_check_triggers(ScriptCell** cursor) {
  if (!cursor || !*cursor) return;
  check_block(cursor);
  if (check_arrival(cursor)) return;
  check_timed(cursor);
}

// ---- Watch list ----

void scr_wait_clear() {
  memset(g_scr_watch_list, 0, sizeof g_scr_watch_list);
  g_scr_watch_interval = SCR_WATCH_INTERVAL;
  g_scr_watch_next = g_time_ticks;
}

uint8_t scr_wait_add(const ScriptSymbol* key, ScrWaitFn callback, float parameter) {
  if (!key) return 0;
  for (WaitEntry& e : g_scr_watch_list) {
    if (e.key == key || !e.key) {
      e.key = key;
      e.callback = callback;
      e.parameter = parameter;
      return 0xFF;
    }
  }
  return 0;
}

uint8_t scr_wait_remove(const ScriptSymbol* key) {
  if (!key) return 0;
  for (WaitEntry& e : g_scr_watch_list) {
    if (e.key == key) {
      e = WaitEntry{};
      return 0xFF;
    }
  }
  return 0;
}

const ScriptSymbol* scr_wait_poll() {
  if (g_time_ticks < g_scr_watch_next) return nullptr;
  g_scr_watch_next = g_time_ticks + g_scr_watch_interval;
  const ScriptSymbol* finished = nullptr;
  for (WaitEntry& e : g_scr_watch_list) {
    if (!e.key) continue;
    WorldObject* o = scr_symbol_object(e.key);
    if (o && e.callback) {
      if (e.callback(o, e.parameter)) finished = e.key;
      continue;
    }
    ScrObjectView v{};
    bool alive = o && g_scr_hooks.object_view && g_scr_hooks.object_view(o, &v) && (v.flags & SCR_OBJ_ALIVE);
    if (!alive) {
      finished = e.key;
      e = WaitEntry{};
    }
  }
  return finished;
}

void scr_wait_count_refs(WorldObject* object) {
  if (!object) return;
  for (const WaitEntry& e : g_scr_watch_list) {
    if (e.key && scr_symbol_object(e.key) == object) {
      g_watched_hits++;
      return;
    }
  }
}

// ---- Routines run at once ----

bool scr_run_label_now(const char* label) {
  ScriptCell* target = label_cell(label);
  if (!target) return false;
  if (g_scr_call_depth + 1 >= SCR_CALL_DEPTH_MAX) {
    dbg_printf("scripts: the routine \"%s\" cannot start: calls nest %d deep already", label, SCR_CALL_DEPTH_MAX);
    return false;
  }
  // The spawn group an arrival routine saved is that routine's to put back.
  const int16_t group_saved = g_spawn_group_saved;
  const uint8_t group_marked = g_spawn_group_is_saved;
  const int32_t group = g_spawn_group;
  const int32_t stop = g_scr_stop_code;
  const int16_t depth = g_scr_call_depth;
  g_scr_call_depth++;
  ScriptCallFrame& f = g_scr_call_stack[g_scr_call_depth];
  f.return_cell = &s_return_here;
  f.wait_countdown = g_scr_wait_countdown;
  f.absolute = g_scr_absolute;
  ScriptCell* c = target;
  scr_run(&c, 0);
  // A routine that yielded or waited ends there: its frames go, the caller's state returns.
  if (g_scr_call_depth > depth) {
    const ScriptCallFrame& own = g_scr_call_stack[depth + 1];
    g_scr_absolute = own.absolute;
    g_scr_wait_countdown = own.wait_countdown;
    g_scr_call_depth = depth;
  }
  if (group_marked && !g_spawn_group_is_saved) g_spawn_group = group;
  g_spawn_group_saved = group_saved;
  g_spawn_group_is_saved = group_marked;
  g_scr_stop_code = stop;
  return true;
}

void scr_count_event_scripts() {
  char name[LABEL_NAME_SIZE];
  for (int32_t k = 0; k < SCR_EVENT_KINDS; k++) {
    int32_t n = 0;
    for (; n < SCR_EVENT_VARIANTS_MAX; n++) {
      label_name(name, k_scr_event_formats[k], n);
      if (!label_cell(name)) break;
    }
    g_event_script_counts[k] = n;
  }
  g_event_scripts_counted = 255;
}

void scr_run_event_script(const ScrEventRecord* event) {
  const uint8_t absolute = g_scr_absolute;
  if (!g_event_scripts_counted) scr_count_event_scripts();
  const int32_t r = sw_rand();
  const int32_t group = g_spawn_group;
  g_spawn_group = g_group_id_counter++;
  auto finish = [&] {
    g_spawn_group = group;
    g_scr_absolute = absolute;
  };
  // The kinds are counted from the mask itself, so a count that does not fit it never
  // picks a bit that is not there (or divides by zero).
  uint32_t mask = event ? event->allowed_kinds & ((1u << SCR_EVENT_KINDS) - 1) : 0;
  int32_t kinds = __builtin_popcount(mask);
  if (kinds == 0) return finish();
  int32_t pick = r % kinds, kind = 0;
  for (int32_t bit = 0; bit < SCR_EVENT_KINDS; bit++) {
    if (!(mask & (1u << bit))) continue;
    if (pick-- == 0) {
      kind = bit + 1;
      break;
    }
  }
  int32_t mission = g_scr_hooks.mission_number ? g_scr_hooks.mission_number() : 0;
  if (kind == 2 && !(mission == 99 || (mission >= 5 && mission <= 90))) kind = 4;
  WorldObject* anchor = event->anchor;
  set_object_name(k_scr_anchor_name, anchor);
  int32_t variants = g_event_script_counts[kind - 1];
  if (variants <= 0) return finish();
  char name[LABEL_NAME_SIZE];
  label_name(name, k_scr_event_formats[kind - 1], sw_rand() % variants);
  set_object_name(k_scr_encounter_name, nullptr);
  scr_run_label_now(name);
  WorldObject* object = scr_symbol_object(scr_find_symbol(k_scr_encounter_name));
  if (!object) return finish();
  int32_t mode = 3;
  if (kind == 2 || kind == 3) {
    mode = (g_scr_hooks.stats_total && g_scr_hooks.stats_total() > SCR_EVENT_TOUGH_TOTAL) ? 4 : 1;
  }
  if (g_scr_hooks.encounter_begin) g_scr_hooks.encounter_begin(object, anchor, mode);
  label_name(name, k_scr_behaviour_format, mode);
  scr_run_label_now(name);
  if (g_scr_hooks.encounter_place) g_scr_hooks.encounter_place(object, anchor, kind, mode);
  g_event_count++;
  finish();
}

void scr_run_named_routine() {
  if (!scr_find_symbol(k_scr_reaction_subject_name)) return;
  set_object_name(k_scr_reaction_subject_name, g_named_routine_subject);
  char name[LABEL_NAME_SIZE];
  label_name(name, k_scr_reaction_format, g_named_routine_number);
  scr_run_label_now(name);
}

void scr_triggers_init() {
  g_scr_hooks.run.check_triggers = scr_check_triggers;
  g_scr_hooks.run.wait_poll = scr_wait_poll;
  g_scr_hooks.run.wait_clear = scr_wait_clear;
  scr_register_reset(reset_triggers);
  for (int32_t code = OP_TRIGGER; code <= OP_TRIGGER_ONCE_UNLESS; code++) scr_set_command(code, cmd_trigger);
  scr_set_command(OP_WATCH, cmd_watch);
  scr_set_command(OP_UNWATCH, cmd_watch);
}
