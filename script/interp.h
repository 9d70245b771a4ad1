// The script interpreter: runs compiled cells from a cursor until the script yields,
// stops, ends or the game leaves the frame. Each cell's code selects a handler from one
// table indexed by code; commands that are not built yet step over their operands by the
// shape of the keyword table. The flow, wait and yield commands live here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/hooks.h"
#include "script/scr.h"
#include "script/sym.h"

// Result of a run. Only 0 and 1 ever reach a caller: every code from 2 up comes with a
// run-time error report that ends the process.
enum ScriptStopCode : int32_t {
  SCR_STOP_NONE = 0,
  SCR_STOP_YIELD = 1,
  SCR_STOP_NO_OPERAND = 2,
  SCR_STOP_NO_LABEL = 3,
  SCR_STOP_BAD_KEYWORD = 4,
  SCR_STOP_CALL_STACK = 5,
  SCR_STOP_NO_YIELD = 6,  // a run went on past its cell budget (a loop that never yields)
  SCR_STOP_DISPLAY = 7,
  SCR_STOP_BAD_CONDITION = 8,
  SCR_STOP_BAD_BEHAVIOUR = 9,
};

constexpr int32_t SCR_CALL_DEPTH_MAX = 10;
constexpr int32_t SCR_WAIT_NOTICE_TICKS = 200;
// Cells one run may execute before it is taken for a loop that never yields: far above
// what a frame of a mission or a whole start-up script runs (about 0.2 s of running).
constexpr uint32_t SCR_CELL_BUDGET = 20000000;

// One call level: where the call returns, and the caller's wait and coordinate mode.
struct ScriptCallFrame {
  ScriptCell* return_cell;
  int32_t wait_countdown;
  uint8_t absolute;
};

// The handler's view of the instruction it runs: the command's cell, the operand cursor
// (on the cell after the command; the handler leaves it where the run goes on), and
// whether the skip-waits request was set for this instruction.
struct ScrExec {
  ScriptCell* ip;
  ScriptCell* cursor;
  uint8_t skip_waits;
};
typedef void (*ScrCommandFn)(ScrExec* x);

// Interpreter state.
extern ScriptCell* g_scr_current;     // cursor of the level script run by the game frame
extern int32_t g_scr_stop_code;       // ScriptStopCode of the run in progress
extern uint8_t g_scr_skip_waits;      // set by the flight keys: ends the running wait early
extern int32_t g_scr_line_offset;     // offset stored by the last line marker executed
extern const char* g_scr_line_file;   // file name stored by the last line marker executed
extern int32_t g_scr_line_source;     // source index of that marker
extern int32_t g_scr_wait_countdown;  // ticks left of the running timed wait; 0 none
extern int16_t g_scr_call_depth;      // index of the top call frame; -1 when empty
extern ScriptCallFrame g_scr_call_stack[SCR_CALL_DEPTH_MAX];
extern uint8_t g_scr_absolute;      // 255: coordinates are absolute; 0: relative
extern uint32_t g_scr_instr_count;  // cells executed since the last load
extern uint32_t g_scr_cell_budget;  // cells one run may execute (SCR_CELL_BUDGET; benchmarks raise it)
extern float g_scr_scale_factor;    // factor of the scaled set commands
// State shared with the trigger check.
extern uint8_t g_scr_trigger_idle;   // 255 when no trigger routine runs
extern int16_t g_scr_trigger_depth;  // call depth at which the running one was entered
extern int32_t g_spawn_group;        // group of craft made by script commands
extern int16_t g_spawn_group_saved;  // kept by an arrival routine while it runs
extern uint8_t g_spawn_group_is_saved;
extern const char* const k_scr_wait_finished_notice;

// The trigger check and the watch list are reached through g_scr_hooks.run (script/hooks.h).

// Runs from *cursor. Mode 0: at once, without the trigger check (start-up, settings,
// event scripts); non-zero: the per-frame run of the level script. Returns the stop code
// and leaves the cell where the run stopped in *cursor.
int32_t scr_run(ScriptCell** cursor, uint8_t mode);

// The handler table: one entry per code. Commands that are not built yet have the
// "not available yet" handler; codes that are no commands have the empty handler.
extern ScrCommandFn g_scr_commands[SCR_CODE_LIMIT];
void scr_set_command(int32_t code, ScrCommandFn fn);
void scr_interp_init();  // fills the table (called by scr_init)
// The run loop runs the commonest commands (line markers, set, add, subtract and the
// jumps) in place, without the call through the table; off, every cell goes through the
// table (the same handlers, for tests that compare both ways). On by default.
void scr_set_in_place_commands(bool on);
// The in-place commands run from a decoded copy of their cells where they can (traces of
// slots in the order they run, each with the integers its names hold, its literals, its
// jump target and the line marker after it), made again after any change they rely on
// (see scr_decoded_forget); off, they read their cells every time. The same results
// either way; on by default.
void scr_set_decoded_cells(bool on);
// The trace made in the current generation that starts at the cell (the last run's, until
// anything changes): the forms of its slots by name, one blank between them, into out
// ("" when none starts there); the count of its slots. For tests and for looking at what
// a script's loop runs as.
int32_t scr_decoded_listing(const ScriptCell* start, char* out, size_t size);
// The decoded copy's room: one entry for each cell of the token stream (by scr_init).
void scr_decoded_alloc(int32_t token_cells);
void scr_decoded_free();
void scr_cmd_empty(ScrExec* x);
void scr_cmd_unavailable(ScrExec* x);
// The command cell of the instruction that runs now (for messages), null outside a run.
const ScriptCell* scr_current_instruction();
void scr_forget_current_instruction();  // by scr_reset: no instruction runs any more

// Turns the instruction at ip into a spent one: every later pass continues at the line
// marker that follows it.
void scr_spend_instruction(ScriptCell* ip);
// Calls the label from the instruction: a new frame returning to return_cell. Full
// stack: the stop code given, with its report.
void scr_call(ScrExec* x, ScriptCell* label, ScriptCell* return_cell, int32_t full_stop_code);
// Stops the run with a yield; the next run goes on at resume.
inline void scr_yield_at(ScrExec* x, ScriptCell* resume) {
  g_scr_stop_code = SCR_STOP_YIELD;
  x->cursor = resume;
}

// Run-time errors: sets the stop code and reports the source line of the cell; ends the
// process. The message is prefixed with the keyword of the instruction that runs.
[[noreturn]] void scr_run_error(int32_t stop_code, const ScriptCell* cell, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The commands on script variables and declarations (they need nothing outside the
// script system); registered by scr_interp_init.
void scr_register_variable_commands();
