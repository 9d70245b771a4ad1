// The run loop, the handler table, and the flow, wait and yield commands.
#include "script/interp.h"

#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/dbg.h"
#include "script/cmd_vars.h"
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

// How the run loop dispatches each code. The commonest commands run in place, without a
// call through the table, and those that only compute with script variables and jump
// (which cannot stop the run, start a movie or quit) skip the checks after the
// instruction. Every other code calls its handler in the table.
enum ScrRunKind : uint8_t {
  RUN_TABLE = 0,  // the handler in the table, then every check
  RUN_END,        // TOK_END: the run stops
  RUN_STEP,       // a code that is no command: step over the cell
  RUN_LINE,
  RUN_SET,
  RUN_ADD,
  RUN_SUBTRACT,
  RUN_GOTO,
  RUN_GOTO_IF_EQUAL,
  RUN_GOTO_IF_NOT_EQUAL,
  RUN_DEC_GOTO_IF_ZERO,
  RUN_DEC_GOTO_IF_NOT_ZERO,
  RUN_GOTO_IF,      // a lone comparison in place; other conditions may call world hooks
  RUN_GOTO_UNLESS,  // the same (the checks follow them)
  RUN_KINDS,
};
uint8_t s_run_kind[SCR_CODE_LIMIT];
uint32_t s_run_kind_stamp = 1;  // counts the changes of s_run_kind
bool s_in_place = true;

bool panels_hold_waits() {
  return g_msgbox_open || g_log_panel_open || g_objectives_panel_open || g_starmap_open || g_freeze_world;
}

// ---- Flow ----

inline void line_marker(ScrExec* x) {
  ScriptCell* m = x->ip;
  g_scr_line_offset = (int32_t)m->value;
  if (m[1].code == TOK_LINE_FILE) {
    g_scr_line_file = (const char*)m[1].value;
    g_scr_line_source = m[1].aux;
    x->cursor = m + SCR_MARKER_CELLS;
  }
}
void cmd_line(ScrExec* x) { line_marker(x); }

void cmd_spent(ScrExec* x) { x->cursor = (ScriptCell*)x->ip->value; }

inline void run_goto(ScrExec* x) { x->cursor = scr_arg_symbol_ref(&x->cursor); }
void cmd_goto(ScrExec* x) { run_goto(x); }

inline void run_goto_if_equal(ScrExec* x, int32_t code) {
  ScriptCell* label = scr_arg_symbol_ref(&x->cursor);
  uint8_t equal = scr_arg_pair(&x->cursor);
  if ((code == OP_GOTO_IF_EQUAL) == (equal != 0)) x->cursor = label;
}
void cmd_goto_if_equal(ScrExec* x) { run_goto_if_equal(x, x->ip->code); }

inline void run_dec_goto(ScrExec* x, int32_t code) {
  ScriptSymbol* v = scr_arg_variable(&x->cursor, SCR_TYPE_INT);
  ScriptCell* at = x->cursor;
  ScriptCell* label = scr_arg_symbol_ref(&x->cursor);
  int32_t n = scr_symbol_int(v) - 1;
  scr_symbol_store_int(v, n, at);
  if ((code == OP_DEC_GOTO_IF_ZERO) == (n == 0)) x->cursor = label;
}
void cmd_dec_goto(ScrExec* x) { run_dec_goto(x, x->ip->code); }

inline void run_goto_if(ScrExec* x, int32_t code) {
  ScriptCell* label = scr_arg_symbol_ref(&x->cursor);
  bool holds = scr_eval_condition(&x->cursor) != 0;
  if ((code == OP_GOTO_IF) == holds) x->cursor = label;
}
void cmd_goto_if(ScrExec* x) { run_goto_if(x, x->ip->code); }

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

// ---- The shapes the run loop takes in place ----

// The code and aux words of a cell as one word, to test both at once.
struct CellHead {
  int32_t code;
  int32_t aux;
};
static_assert(offsetof(ScriptCell, code) == 0 && offsetof(ScriptCell, aux) == 4);
inline uint64_t cell_head(const ScriptCell* c) {
  uint64_t h;
  memcpy(&h, c, sizeof h);
  return h;
}
constexpr uint64_t k_head_name = std::bit_cast<uint64_t>(CellHead{TOK_NAME, 0});
constexpr uint64_t k_head_number = std::bit_cast<uint64_t>(CellHead{TOK_LITERAL, SCR_LIT_NUMBER});

// An integer variable in its own bytes (the symbol table gives every name its bytes, so
// its data is never null): the integer readers and writers go to those bytes alone.
inline bool own_int(const ScriptSymbol* s) {
  return ((s->type ^ SCR_TYPE_INT) | ((uintptr_t)s->value ^ (uintptr_t)s->data)) == 0;
}

// The integer of a name whose type is exactly the integer type and whose value word is
// set (an engine integer too); false for any other symbol.
inline bool int_name(const ScriptCell* c, int32_t* out) {
  const ScriptSymbol* s = (const ScriptSymbol*)c->value;
  if ((s->type != SCR_TYPE_INT) | (s->value == 0)) return false;
  memcpy(out, (const void*)s->value, sizeof *out);
  return true;
}

// The number reader's float of a literal or an integer name; false for any other operand.
inline bool number_operand(const ScriptCell* c, float* out) {
  uint64_t h = cell_head(c);
  if (h == k_head_number) {
    *out = scr_detail::load_f32(c->value);
    return true;
  }
  int32_t i;
  if (h != k_head_name || !int_name(c, &i)) return false;
  *out = (float)i;
  return true;
}

// What set stores from a literal or an integer name (the number reader's float,
// truncated), when it is well inside the range; false otherwise.
inline bool set_operand(const ScriptCell* c, int32_t* out) {
  uint64_t h = cell_head(c);
  if (h == k_head_name) return int_name(c, out) && (uint32_t)*out + (1u << 24) <= (2u << 24);
  if (h != k_head_number) return false;
  double d = scr_detail::load_f32(c->value);
  if (!(std::fabs(d) < 2147483647.0)) return false;
  *out = (int32_t)d;
  return true;
}

// A comparison value of the number kind from a literal or an integer name, when it is
// well inside the range; false otherwise (names of other types compare by reference).
inline bool number_pair_operand(const ScriptCell* c, intptr_t* out) {
  int32_t i;
  if (!set_operand(c, &i)) return false;
  *out = i;
  return true;
}

// The in-place kinds of the codes whose table entry is still the built-in handler; with
// the in-place forms off, only the end of the script is seen by the loop itself.
void fill_run_kinds() {
  struct Entry {
    int32_t code;
    ScrCommandFn fn;
    uint8_t kind;
  };
  const Entry k_entries[] = {
      {TOK_LINE, cmd_line, RUN_LINE},
      {OP_SET, scr_cmd_set_builtin, RUN_SET},
      {OP_ADD, scr_cmd_arithmetic_builtin, RUN_ADD},
      {OP_SUBTRACT, scr_cmd_arithmetic_builtin, RUN_SUBTRACT},
      {OP_GOTO, cmd_goto, RUN_GOTO},
      {OP_GOTO_IF_EQUAL, cmd_goto_if_equal, RUN_GOTO_IF_EQUAL},
      {OP_GOTO_IF_NOT_EQUAL, cmd_goto_if_equal, RUN_GOTO_IF_NOT_EQUAL},
      {OP_DEC_GOTO_IF_ZERO, cmd_dec_goto, RUN_DEC_GOTO_IF_ZERO},
      {OP_DEC_GOTO_IF_NOT_ZERO, cmd_dec_goto, RUN_DEC_GOTO_IF_NOT_ZERO},
      {OP_GOTO_IF, cmd_goto_if, RUN_GOTO_IF},
      {OP_GOTO_UNLESS, cmd_goto_if, RUN_GOTO_UNLESS},
  };
  // The cases in place go on to a line marker without a dispatch: they are used only
  // while the markers' handler is the built-in one.
  bool in_place = s_in_place && g_scr_commands[TOK_LINE] == cmd_line;
  for (int32_t code = 0; code < SCR_CODE_LIMIT; code++) {
    s_run_kind[code] = in_place && g_scr_commands[code] == scr_cmd_empty ? RUN_STEP : RUN_TABLE;
  }
  s_run_kind[TOK_END] = RUN_END;
  s_run_kind_stamp++;
  if (!in_place) return;
  for (const Entry& e : k_entries) {
    if (g_scr_commands[e.code] == e.fn) s_run_kind[e.code] = e.kind;
  }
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
  fill_run_kinds();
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
  if (code >= SCR_CODE_FIRST_COMMAND && code <= SCR_CODE_LAST && fn) {
    g_scr_commands[code] = fn;
    // A handler set from outside replaces the in-place form of its code too.
    fill_run_kinds();
  }
}

void scr_set_in_place_commands(bool on) {
  scr_interp_init();
  s_in_place = on;
  fill_run_kinds();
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

// Flattened: the in-place commands, their readers and the comparisons are all inlined.
[[gnu::flatten]] int32_t scr_run(ScriptCell** cursor, uint8_t mode) {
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
  ScriptCell* next = cell;
  uint32_t code;
  // Cells dispatched in this run, and how many of them are added to g_scr_instr_count
  // (before every call through the table, which may load a script and clear it).
  uint32_t count = 0, counted = 0;
  // A run that reaches its budget is taken for a loop that never yields.
  const uint32_t budget = g_scr_cell_budget;
  // The last line marker passed in place whose values are not stored yet: they are
  // stored before anything that may read them runs (a call through the table, a
  // condition other than a comparison) and when the run stops. (A fatal error ends the
  // process with its report, which names its line from the cell alone.)
  const ScriptCell* marker = nullptr;
  auto store_marker = [&marker] {
    if (marker) {
      g_scr_line_offset = (int32_t)marker->value;
      g_scr_line_file = (const char*)marker[1].value;
      g_scr_line_source = marker[1].aux;
      marker = nullptr;
    }
  };
  if (cell->code == TOK_END || g_scr_stop_code || g_movie_mode) goto done;
  {
    // Threaded dispatch: every case ends with its own jump to the next cell's case (one
    // bounds test, one table of cases by code and one jump). The cases follow ScrRunKind.
    // clang-format off
    static void* const k_case[RUN_KINDS] = {
        &&by_table, &&done, &&step, &&line, &&set, &&add, &&subtract, &&jump, &&jump_if_equal,
        &&jump_if_not_equal, &&dec_jump_if_zero, &&dec_jump_if_not_zero, &&jump_if, &&jump_unless,
    };
    // clang-format on
    static_assert(RUN_GOTO_UNLESS == RUN_KINDS - 1);
    // The case of every code, made again from the kinds whenever they change.
    static void* s_case_of[SCR_CODE_LIMIT];
    static uint32_t s_case_stamp;
    if (s_case_stamp != s_run_kind_stamp) {
      for (int32_t c = 0; c < SCR_CODE_LIMIT; c++) s_case_of[c] = k_case[s_run_kind[c]];
      s_case_stamp = s_run_kind_stamp;
    }
    ScrExec x;
#define SCR_DISPATCH()                                                 \
  do {                                                                 \
    code = (uint32_t)cell->code;                                       \
    if (count >= budget) goto over_budget;                             \
    goto*(code < (uint32_t)SCR_CODE_LIMIT ? s_case_of[code] : &&step); \
  } while (0)
// After an instruction in place, at the cell where the run goes on: nothing it does can
// stop the run. A line usually ends with its marker, taken here without a dispatch.
#define SCR_NEXT(at)                       \
  do {                                     \
    count++;                               \
    cell = (at);                           \
    if (cell->code == TOK_LINE) goto line; \
    SCR_DISPATCH();                        \
  } while (0)
// The general form of an instruction in place: its handler's own code, inline.
#define SCR_GENERAL(call) \
  do {                    \
    s_current_ip = cell;  \
    x.ip = cell;          \
    x.cursor = cell + 1;  \
    call;                 \
    SCR_NEXT(x.cursor);   \
  } while (0)
// add and subtract in place: an integer variable in its own bytes and a literal or an
// integer name, summed as the general form sums them (in doubles, truncated), when the
// sum is well inside the range.
#define SCR_SUM_CASE(OP)                                                                   \
  if (cell_head(cell + 1) == k_head_name && own_int((const ScriptSymbol*)cell[1].value)) { \
    ScriptSymbol* v = (ScriptSymbol*)cell[1].value;                                        \
    float n;                                                                               \
    if (number_operand(cell + 2, &n)) {                                                    \
      int32_t a;                                                                           \
      memcpy(&a, v->data, sizeof a);                                                       \
      double d = OP == OP_ADD ? a + (double)n : a - (double)n;                             \
      if (std::fabs(d) < 2147483647.0) {                                                   \
        a = (int32_t)d;                                                                    \
        memcpy(v->data, &a, sizeof a);                                                     \
        SCR_NEXT(cell + 3);                                                                \
      }                                                                                    \
    }                                                                                      \
  }                                                                                        \
  SCR_GENERAL(scr_cmd_add_code(&x, OP))

    x.skip_waits = 0;
    // The skip-waits request is for the first instruction alone, which then goes
    // through the table; the cases in place never look at it.
    code = (uint32_t)cell->code;
    if (count >= budget) goto over_budget;
    if (g_scr_skip_waits) goto by_table;
    SCR_DISPATCH();

    // Each case first tries the shape that scripts use nearly always, making every test
    // the general form would make; anything else takes the general form.
  step:
    SCR_NEXT(cell + 1);
  line:
    if (count >= budget) goto over_budget;  // a marker counts as a cell like any other
    count++;
    if (cell[1].code == TOK_LINE_FILE) {
      marker = cell;
      cell += SCR_MARKER_CELLS;
    } else {
      store_marker();
      g_scr_line_offset = (int32_t)cell->value;
      cell += 1;
    }
    SCR_DISPATCH();
  set:
    // An integer variable in its own bytes set from an integer name or a literal.
    if (cell_head(cell + 1) == k_head_name && own_int((const ScriptSymbol*)cell[1].value)) {
      int32_t value;
      if (set_operand(cell + 2, &value)) {
        memcpy(((ScriptSymbol*)cell[1].value)->data, &value, sizeof value);
        SCR_NEXT(cell + 3);
      }
    }
    SCR_GENERAL(scr_cmd_set_code(&x, OP_SET));
  add:
    SCR_SUM_CASE(OP_ADD);
  subtract:
    SCR_SUM_CASE(OP_SUBTRACT);
  jump:
    SCR_GENERAL(run_goto(&x));
  jump_if_equal:
    SCR_GENERAL(run_goto_if_equal(&x, OP_GOTO_IF_EQUAL));
  jump_if_not_equal:
    SCR_GENERAL(run_goto_if_equal(&x, OP_GOTO_IF_NOT_EQUAL));
  dec_jump_if_zero:
    SCR_GENERAL(run_dec_goto(&x, OP_DEC_GOTO_IF_ZERO));
  dec_jump_if_not_zero:
    SCR_GENERAL(run_dec_goto(&x, OP_DEC_GOTO_IF_NOT_ZERO));
  jump_if:
  jump_unless : {
    // A label and one comparison (equal or greater) of two integer names or literals,
    // joined to nothing.
    if (cell_head(cell + 1) == k_head_name) {
      const ScriptSymbol* label = (const ScriptSymbol*)cell[1].value;
      uint32_t comparison = (uint32_t)cell[2].code - (uint32_t)COND_EQUAL;  // 0 equal, 1 greater
      static_assert(COND_GREATER == COND_EQUAL + 1);
      ScriptCell* target = nullptr;
      if (label->label && label->data) memcpy(&target, label->data, sizeof target);
      intptr_t a, b;
      if (target && comparison <= 1 && number_pair_operand(cell + 3, &a) && number_pair_operand(cell + 4, &b) &&
          (uint32_t)cell[5].code - (uint32_t)COND_JOIN_AND > 1) {
        static_assert(COND_JOIN_OR == COND_JOIN_AND + 1);
        g_scr_last_label = label->name;
        bool holds = comparison ? a > b : a == b;
        SCR_NEXT((code == OP_GOTO_IF) == holds ? target : cell + 5);
      }
    }
    // Any other condition may call the world's hooks: the line values are stored first
    // and the checks follow.
    s_current_ip = cell;
    x.cursor = cell + 1;
    ScriptCell* label = scr_arg_symbol_ref(&x.cursor);
    uint8_t holds;
    if (!scr_eval_lone_comparison(&x.cursor, &holds)) {
      store_marker();
      next = x.cursor;  // x stays out of memory
      holds = scr_eval_condition_chain(&next);
      if ((code == OP_GOTO_IF) == (holds != 0)) next = label;
      goto checks;
    }
    SCR_NEXT((code == OP_GOTO_IF) == (holds != 0) ? label : x.cursor);
  }
  by_table:
    store_marker();
    g_scr_instr_count += count - counted;
    counted = count;
    next = cell + 1;
    if (code < (uint32_t)SCR_CODE_LIMIT) {
      ScrExec y{cell, cell + 1, g_scr_skip_waits};
      s_current_ip = cell;
      g_scr_commands[code](&y);
      next = y.cursor;
    }
  checks:
    count++;
    cell = next;
    g_scr_skip_waits = 0;
    if (g_menu_quit || g_scr_stop_code || g_movie_mode) goto done;
    SCR_DISPATCH();
  over_budget:
    if (cell->code == TOK_END) goto done;  // the end stops the run before the budget is looked at
    runaway(cell);
#undef SCR_SUM_CASE
#undef SCR_GENERAL
#undef SCR_NEXT
#undef SCR_DISPATCH
  }
done:
  store_marker();
  g_scr_instr_count += count - counted;
  g_scr_skip_waits = 0;
  s_current_ip = saved_ip;
  *cursor = cell;
  return g_scr_stop_code;
}
