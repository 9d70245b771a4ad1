// The run loop, the handler table, and the flow, wait and yield commands.
#include "script/interp.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/dbg.h"
#include "script/cond.h"
#include "script/hooks.h"
#include "script/inspect.h"
#include "script/readers.h"

ScriptCell* g_scr_current;
int32_t g_scr_stop_code;
uint8_t g_scr_skip_waits;
int32_t g_scr_line_offset;
const char* g_scr_line_file;
int32_t g_scr_line_source = -1;
int32_t g_scr_wait_countdown;
int16_t g_scr_call_depth = -1;
ScriptCallFrame g_scr_call_stack[SCR_CALL_DEPTH_MAX];
uint8_t g_scr_absolute = 255;
uint32_t g_scr_instr_count;
uint32_t g_scr_cell_budget = SCR_CELL_BUDGET;
float g_scr_scale_factor = 1.0f;
uint8_t g_scr_trigger_idle = 255;
int16_t g_scr_trigger_depth;
int32_t g_spawn_group;
int16_t g_spawn_group_saved;
uint8_t g_spawn_group_is_saved;
const char* const k_scr_wait_finished_notice = "A watched craft is lost";

ScrCommandFn g_scr_commands[SCR_CODE_LIMIT];

namespace {
const ScriptCell* s_current_ip;
bool s_table_ready;
uint8_t s_unavailable_noted[SCR_CODE_LIMIT];

bool panels_hold_waits() {
  return g_msgbox_open || g_log_panel_open || g_objectives_panel_open || g_starmap_open || g_freeze_world;
}

// ---- Flow ----

void cmd_line(ScrExec* x) {
  ScriptCell* m = x->ip;
  g_scr_line_offset = (int32_t)m->value;
  if (m[1].code == TOK_LINE_FILE) {
    g_scr_line_file = (const char*)m[1].value;
    g_scr_line_source = m[1].aux;
    x->cursor = m + SCR_MARKER_CELLS;
  }
}

void cmd_spent(ScrExec* x) { x->cursor = (ScriptCell*)x->ip->value; }

void cmd_goto(ScrExec* x) { x->cursor = scr_arg_symbol_ref(&x->cursor); }

void cmd_goto_if_equal(ScrExec* x) {
  ScriptCell* label = scr_arg_symbol_ref(&x->cursor);
  uint8_t equal = scr_arg_pair(&x->cursor);
  if ((x->ip->code == OP_GOTO_IF_EQUAL) == (equal != 0)) x->cursor = label;
}

void cmd_dec_goto(ScrExec* x) {
  ScriptSymbol* v = scr_arg_variable(&x->cursor, SCR_TYPE_INT);
  ScriptCell* at = x->cursor;
  ScriptCell* label = scr_arg_symbol_ref(&x->cursor);
  int32_t n = scr_symbol_int(v) - 1;
  scr_symbol_store_int(v, n, at);
  if ((x->ip->code == OP_DEC_GOTO_IF_ZERO) == (n == 0)) x->cursor = label;
}

void cmd_goto_if(ScrExec* x) {
  ScriptCell* label = scr_arg_symbol_ref(&x->cursor);
  bool holds = scr_eval_condition(&x->cursor) != 0;
  if ((x->ip->code == OP_GOTO_IF) == holds) x->cursor = label;
}

void cmd_return(ScrExec* x) {
  if (g_spawn_group_is_saved) {
    g_spawn_group = g_spawn_group_saved;
    g_spawn_group_is_saved = 0;
  }
  if (g_scr_call_depth < 0) scr_run_error(SCR_STOP_CALL_STACK, x->ip, "there is no call to return from");
  const ScriptCallFrame& f = g_scr_call_stack[g_scr_call_depth];
  g_scr_absolute = f.absolute;
  g_scr_wait_countdown = f.wait_countdown;
  g_scr_call_depth--;
  x->cursor = f.return_cell;
  if (!g_scr_trigger_idle && g_scr_call_depth < g_scr_trigger_depth) g_scr_trigger_idle = 255;
}

void cmd_call(ScrExec* x) {
  ScriptCell* label = scr_arg_symbol_ref(&x->cursor);
  scr_call(x, label, x->cursor, SCR_STOP_CALL_STACK);
}

void cmd_call_once(ScrExec* x) {
  ScriptCell* label = scr_arg_symbol_ref(&x->cursor);
  scr_call(x, label, x->cursor, SCR_STOP_BAD_KEYWORD);
  scr_spend_instruction(x->ip);
}

// 419 call_if, 420 call_unless, 421 call_once_unless, 422 call_once_if.
void cmd_call_conditional(ScrExec* x) {
  int32_t code = x->ip->code;
  ScriptCell* label = scr_arg_symbol_ref(&x->cursor);
  bool holds = scr_eval_condition(&x->cursor) != 0;
  bool want = code == OP_CALL_IF || code == OP_CALL_ONCE_IF;
  if (holds != want) return;
  scr_call(x, label, x->cursor, SCR_STOP_BAD_KEYWORD);
  // Spent after the call is made, so that a full stack's report still names the command.
  if (code == OP_CALL_ONCE_UNLESS || code == OP_CALL_ONCE_IF) scr_spend_instruction(x->ip);
}

// ---- Waits and yield ----

void cmd_yield(ScrExec* x) { scr_yield_at(x, x->cursor); }

void cmd_wait(ScrExec* x) {
  if (g_scr_wait_countdown == 0) {
    int32_t ticks = scr_trunc(scr_arg_number(&x->cursor));
    // A wait shorter than a tick yields once and ends in the next frame.
    g_scr_wait_countdown = ticks < 1 ? -1 : ticks;
    scr_yield_at(x, x->ip);
    return;
  }
  if (!panels_hold_waits()) g_scr_wait_countdown -= g_frame_ticks;
  if (g_scr_wait_countdown > 0 && !x->skip_waits) {
    scr_yield_at(x, x->ip);
    return;
  }
  g_scr_wait_countdown = 0;
  scr_arg_number(&x->cursor);
}

void cmd_wait_condition(ScrExec* x) {
  bool holds = scr_eval_condition(&x->cursor) != 0;
  bool over = x->ip->code == OP_WAIT_UNTIL ? holds : !holds;
  if (!over && !x->skip_waits) scr_yield_at(x, x->ip);
}

void fill_table() {
  s_table_ready = true;
  for (ScrCommandFn& fn : g_scr_commands) fn = scr_cmd_empty;
  for (int32_t i = 0; i < g_scr_keyword_count; i++) {
    const ScrKeyword& k = g_scr_keywords[i];
    if (k.kind == SCR_KW_COMMAND && k.code >= SCR_CODE_FIRST_COMMAND && k.code <= SCR_CODE_LAST) {
      g_scr_commands[k.code] = scr_cmd_unavailable;
    }
  }
  g_scr_commands[TOK_LINE] = cmd_line;
  g_scr_commands[TOK_SPENT] = cmd_spent;
  g_scr_commands[OP_GOTO] = cmd_goto;
  g_scr_commands[OP_GOTO_IF_EQUAL] = cmd_goto_if_equal;
  g_scr_commands[OP_GOTO_IF_NOT_EQUAL] = cmd_goto_if_equal;
  g_scr_commands[OP_DEC_GOTO_IF_ZERO] = cmd_dec_goto;
  g_scr_commands[OP_DEC_GOTO_IF_NOT_ZERO] = cmd_dec_goto;
  g_scr_commands[OP_GOTO_IF] = cmd_goto_if;
  g_scr_commands[OP_GOTO_UNLESS] = cmd_goto_if;
  g_scr_commands[OP_RETURN] = cmd_return;
  g_scr_commands[OP_CALL] = cmd_call;
  g_scr_commands[OP_CALL_ONCE] = cmd_call_once;
  g_scr_commands[OP_CALL_IF] = cmd_call_conditional;
  g_scr_commands[OP_CALL_UNLESS] = cmd_call_conditional;
  g_scr_commands[OP_CALL_ONCE_UNLESS] = cmd_call_conditional;
  g_scr_commands[OP_CALL_ONCE_IF] = cmd_call_conditional;
  g_scr_commands[OP_YIELD] = cmd_yield;
  g_scr_commands[OP_WAIT] = cmd_wait;
  g_scr_commands[OP_WAIT_UNTIL] = cmd_wait_condition;
  g_scr_commands[OP_WAIT_WHILE] = cmd_wait_condition;
  scr_register_variable_commands();
}
// A run that used up its budget: the line it was running is reported.
[[noreturn]] void runaway(const ScriptCell* cell) {
  g_scr_stop_code = SCR_STOP_NO_YIELD;
  char msg[200];
  snprintf(msg, sizeof msg,
           "the script ran %u cells without yielding: a loop with no wait or yield in it never lets the game go on",
           (unsigned)g_scr_cell_budget);
  scr_error_at_line(msg, cell);
}
}  // namespace

void scr_interp_init() {
  if (!s_table_ready) fill_table();
}

void scr_set_command(int32_t code, ScrCommandFn fn) {
  scr_interp_init();
  if (code >= SCR_CODE_FIRST_COMMAND && code <= SCR_CODE_LAST && fn) g_scr_commands[code] = fn;
}

void scr_cmd_empty(ScrExec*) {}

void scr_cmd_unavailable(ScrExec* x) {
  int32_t code = x->ip->code;
  if (code >= 0 && code < SCR_CODE_LIMIT && !s_unavailable_noted[code]) {
    s_unavailable_noted[code] = 1;
    const ScrKeyword* k = scr_keyword_by_code(code);
    dbg_printf("scripts: \"%s\" is not available yet; its operands are skipped", k ? k->name : "?");
  }
  x->cursor = scr_skip_operands(code, x->cursor, nullptr, 0);
}

const ScriptCell* scr_current_instruction() { return s_current_ip; }

void scr_forget_current_instruction() { s_current_ip = nullptr; }

void scr_spend_instruction(ScriptCell* ip) {
  for (ScriptCell* c = ip + 1; c < g_scr_tokens_next; c++) {
    if (c->code == TOK_LINE) {
      ip->code = TOK_SPENT;
      ip->value = (intptr_t)c;
      return;
    }
    if (c->code == TOK_END) return;
  }
}

void scr_call(ScrExec* x, ScriptCell* label, ScriptCell* return_cell, int32_t full_stop_code) {
  if (g_scr_call_depth + 1 >= SCR_CALL_DEPTH_MAX) {
    scr_run_error(full_stop_code, x->ip, "calls nest more than %d deep (a routine that never returns?)",
                  SCR_CALL_DEPTH_MAX);
  }
  g_scr_call_depth++;
  ScriptCallFrame& f = g_scr_call_stack[g_scr_call_depth];
  f.return_cell = return_cell;
  f.wait_countdown = g_scr_wait_countdown;
  f.absolute = g_scr_absolute;
  x->cursor = label;
}

void scr_run_error(int32_t stop_code, const ScriptCell* cell, const char* format, ...) {
  g_scr_stop_code = stop_code;
  char msg[600];
  int n = 0;
  if (s_current_ip && s_current_ip >= g_scr_tokens_base && s_current_ip < g_scr_tokens_next) {
    const ScrKeyword* k = scr_keyword_by_code(s_current_ip->code);
    if (k) n = snprintf(msg, sizeof msg, "%s: ", k->name);
  }
  va_list ap;
  va_start(ap, format);
  vsnprintf(msg + n, sizeof msg - (size_t)n, format, ap);
  va_end(ap);
  scr_error_at_line(msg, cell);
}

int32_t scr_run(ScriptCell** cursor, uint8_t mode) {
  g_scr_stop_code = SCR_STOP_NONE;
  if (!cursor || !*cursor) return SCR_STOP_NONE;
  if (!g_freeze_world) {
    if (g_clock_stopped == 0 && g_presentation_state == 0) g_mission_clock += g_frame_ticks;
    if (g_speech_countdown > 0) g_speech_countdown -= g_frame_ticks;
  }
  if (mode && g_scr_hooks.run.check_triggers) g_scr_hooks.run.check_triggers(cursor);
  if (g_scr_hooks.run.wait_poll && g_scr_hooks.run.wait_poll() && g_scr_hooks.ticker_post) {
    g_scr_hooks.ticker_post(k_scr_wait_finished_notice, SCR_WAIT_NOTICE_TICKS);
  }
  const ScriptCell* saved_ip = s_current_ip;
  ScriptCell* cell = *cursor;
  if (cell->code != TOK_END) {
    ScrExec x;
    uint32_t budget = g_scr_cell_budget;
    for (;;) {
      if (g_scr_stop_code || g_movie_mode) break;
      if (budget-- == 0) runaway(cell);
      x.ip = cell;
      x.cursor = cell + 1;
      x.skip_waits = g_scr_skip_waits;
      // One bounds test and one table jump; codes that are no commands step one cell.
      uint32_t code = (uint32_t)cell->code;
      if (code < (uint32_t)SCR_CODE_LIMIT) {
        s_current_ip = cell;
        g_scr_commands[code](&x);
      }
      g_scr_instr_count++;
      cell = x.cursor;
      g_scr_skip_waits = 0;
      if (g_menu_quit || cell->code == TOK_END) break;
    }
  }
  g_scr_skip_waits = 0;
  s_current_ip = saved_ip;
  *cursor = cell;
  return g_scr_stop_code;
}
