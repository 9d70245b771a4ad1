// The run loop, the handler table, and the flow, wait and yield commands.
#include "script/interp.h"

#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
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
uint32_t g_scr_decoded_gen = 1;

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
  // A count at the bottom of the range goes round to the top (the subtraction overflowed).
  int32_t n = (int32_t)((uint32_t)scr_symbol_int(v) - 1u);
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

// A label operand's cell: a name that holds a label's address.
inline bool label_target(const ScriptCell* c, ScriptCell** target) {
  if (cell_head(c) != k_head_name) return false;
  const ScriptSymbol* label = (const ScriptSymbol*)c->value;
  *target = nullptr;
  if (label->label && label->data) memcpy(target, label->data, sizeof *target);
  return *target != nullptr;
}

// ---- The decoded copy of the instructions run in place ----
//
// The in-place instructions that a run reaches are decoded into traces: slots in a pool,
// one after another in the order the cells run, each holding the integers its names hold
// (the addresses their value words give), its literals as the instruction takes them, its
// jump target, and the line marker that follows it (passed over in the same step). The
// next instruction is the next slot; a jump's slot finds its target's trace the first time
// it is taken. Each cell of the token stream has a map entry giving the trace that starts
// there. Traces hold while g_scr_decoded_gen is the one they were made under: every change
// to a symbol, a cell, a literal or the handler table makes them all out of date (the pool
// starts again from empty), and so does the start of every run (whatever was changed
// between runs). What can change while a trace holds, the integers themselves, is checked
// each time: a value that the general form would round or hold within the range sends the
// instruction to its plain case, which reads the cells.
enum ScrDecodedOp : uint8_t {
  DEC_NONE,         // no decoded form: the plain case
  DEC_SET_LITERAL,  // *a = imm[0]
  DEC_SET_NAME,     // *a = *b
  DEC_ADD_LITERAL,  // *a += imm[0] (a subtraction's literal is negated)
  DEC_ADD_NAME,     // *a += *b
  DEC_SUBTRACT_NAME,
  DEC_GOTO,            // on to the target
  DEC_GOTO_GREATER,    // on to the target when *a > *b, else to the next slot
  DEC_GOTO_EQUAL,      // the same for *a == *b
  DEC_UNLESS_GREATER,  // on to the target unless *a > *b
  DEC_UNLESS_EQUAL,    // the same for *a == *b
  DEC_COUNT_ZERO,      // *a counted down by 1; on to the target when it is now 0
  DEC_COUNT_NOT_ZERO,  // the same when it is not 0
  DEC_GOTO_CHAIN,      // on to the target when the chain of terms holds
  DEC_UNLESS_CHAIN,    // on to the target unless it holds
  DEC_LINE,            // a line marker on its own
  DEC_EXIT,            // the end of a trace: the cell is dispatched by its code
  DEC_OPS,
};

// One comparison of a chain joined by and and or: its operands as a slot holds them.
enum ScrTermJoin : uint8_t { TERM_AND, TERM_OR, TERM_LAST };
struct ScrTerm {
  int32_t* a;       // a name's integer, or imm[0]
  int32_t* b;       // a name's integer, or imm[1]
  int32_t imm[2];   // literal operands
  uint8_t greater;  // 1: *a > *b; 0: *a == *b
  uint8_t join;     // ScrTermJoin: how it joins the rest of the chain after it
};
constexpr int32_t SCR_CHAIN_MAX = 8;  // terms of a chain taken in place, at most
constexpr uint32_t SCR_TERMS = 4096;  // terms of the pool

// The line marker that a run leaves (the last one passed) is known for every slot from the
// slots before it in its trace: it is stored when the run leaves the trace, by a jump or
// for a plain case, and not at every step.
struct alignas(64) ScrSlot {
  // What the decoded cases read as they run.
  const void* op;  // the run loop's case for it
  int32_t* a;      // the first integer operand: a name's integer, or imm[0]
  union {
    int32_t* b;            // the second: a name's integer, or imm[1]
    const ScrTerm* terms;  // a chain's terms, imm[0] of them
  };
  ScrSlot* jump;                    // the slot of the jump's target, null until the jump is first taken
  const ScriptCell* marker_before;  // the last marker passed in this trace before it, null when none
  const char* label;                // the jump's label name (what reading the label leaves for reports)
  int32_t imm[2];                   // literal operands, as the instruction takes them
  uint32_t units;                   // cells counted on to the next slot: the instruction and its marker
  uint32_t rest;                    // cells counted from it to the end of its trace, when no jump is taken
  // What the plain cases and the checks need.
  alignas(64) ScriptCell* cell;  // its cell
  ScriptCell* target;            // the jump's target cell
  const ScriptCell* marker;      // the line marker passed with it, null when none
  uint8_t code_op;               // ScrDecodedOp
};
static_assert(sizeof(ScrSlot) == 128);

constexpr uint32_t SCR_SLOTS = 4096;        // slots of the pool
constexpr uint32_t SLOT_NONE = UINT32_MAX;  // a map entry of a cell that starts no trace
constexpr uint32_t TRACE_SLOTS_MAX = 64;    // slots of one trace, at most (another follows it)

struct ScrTraceStart {
  uint32_t gen;   // the generation it was made under
  uint32_t slot;  // the trace's first slot, or SLOT_NONE
};

ScrSlot* s_slots;       // the pool
uint32_t s_slots_used;  // slots taken under s_slots_gen
uint32_t s_slots_gen;
ScrTerm* s_terms;  // the chains' terms, taken with the slots
uint32_t s_terms_used;
ScrTraceStart* s_trace_starts;  // one for each cell of the token stream
uint32_t s_trace_cells;
bool s_decode = true;

// The integer of a name operand that the in-place forms read and write in place: a name
// of exactly the integer type whose value word points at its integer (its own bytes or an
// engine integer).
bool decoded_int(const ScriptCell* c, int32_t** out) {
  if (cell_head(c) != k_head_name) return false;
  const ScriptSymbol* s = (const ScriptSymbol*)c->value;
  if (s->type != SCR_TYPE_INT || s->value == 0) return false;
  *out = (int32_t*)s->value;
  return true;
}

// A number literal's value.
bool decoded_number(const ScriptCell* c, float* out) {
  if (cell_head(c) != k_head_number) return false;
  *out = scr_detail::load_f32(c->value);
  return true;
}

// An integer that every reader takes unchanged (no rounding through a float).
inline bool exact_int(int32_t i) { return (uint32_t)i + (1u << 24) <= (2u << 24); }

inline bool in_stream(const ScriptCell* c) { return c >= g_scr_tokens_base && c < g_scr_tokens_end; }

// A label operand's target. Only a label whose bytes no integer command writes (a name
// with no integer type: one that gains it makes every trace out of date).
bool decoded_label(const ScriptCell* c, ScriptCell** target, const char** name) {
  if (cell_head(c) != k_head_name) return false;
  const ScriptSymbol* s = (const ScriptSymbol*)c->value;
  if (!s->label || !s->data || (s->type & SCR_TYPE_INT)) return false;
  ScriptCell* t = nullptr;
  memcpy(&t, s->data, sizeof t);
  if (!in_stream(t)) return false;
  *target = t;
  *name = s->name;
  return true;
}

inline bool two_cell_marker(const ScriptCell* c) {
  return c + 1 < g_scr_tokens_end && c->code == TOK_LINE && c[1].code == TOK_LINE_FILE;
}

// An operand of a comparison at c: an integer name in place, or a literal that every
// reader takes unchanged, kept in *imm.
inline bool decoded_operand(const ScriptCell* c, int32_t** p, int32_t* imm) {
  if (decoded_int(c, p)) return true;
  float f;
  if (!decoded_number(c, &f)) return false;
  *imm = scr_trunc(f);
  *p = imm;
  return exact_int(*imm);
}

// The two operands of a comparison at c, the literals kept in imm.
inline bool decoded_pair(const ScriptCell* c, int32_t** a, int32_t** b, int32_t imm[2]) {
  return decoded_operand(c, a, &imm[0]) && decoded_operand(c + 1, b, &imm[1]);
}

// An operand as the debug check compares it: a literal by its value, a name by its place.
inline intptr_t operand_of(const int32_t* p, const int32_t imm[2]) {
  return p == &imm[0] || p == &imm[1] ? (intptr_t)*p : (intptr_t)p;
}

// Copies terms, the literal operands pointing at the copy's own.
void copy_terms(ScrTerm* to, const ScrTerm* from, int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    to[i] = from[i];
    if (from[i].a == &from[i].imm[0]) to[i].a = &to[i].imm[0];
    if (from[i].b == &from[i].imm[1]) to[i].b = &to[i].imm[1];
  }
}

// The chain of comparisons at c that the run loop takes in place: up to SCR_CHAIN_MAX
// comparisons (equal or greater) of two integer names or literals each, joined by and and
// or. Its terms go to terms (SCR_CHAIN_MAX of room) and *end is the cell after it; the
// count of terms is returned, 0 when the cells hold anything else.
int32_t chain_terms(ScriptCell* c, ScrTerm* terms, ScriptCell** end) {
  static_assert(COND_GREATER == COND_EQUAL + 1 && COND_JOIN_OR == COND_JOIN_AND + 1);
  const ScriptCell* const last = g_scr_tokens_end - 4;  // read once: the terms' bytes may alias it
  int32_t n = 0;
  for (;;) {
    if (n == SCR_CHAIN_MAX || c > last) return 0;
    uint32_t comparison = (uint32_t)c->code - (uint32_t)COND_EQUAL;  // 0 equal, 1 greater
    ScrTerm& t = terms[n++];
    t.imm[0] = t.imm[1] = 0;
    if (comparison > 1 || !decoded_pair(c + 1, &t.a, &t.b, t.imm)) return 0;
    t.greater = (uint8_t)comparison;
    c += 3;
    uint32_t join = (uint32_t)c->code - (uint32_t)COND_JOIN_AND;  // 0 and, 1 or
    if (join > 1) {
      t.join = TERM_LAST;
      break;
    }
    t.join = (uint8_t)join;
    c++;
  }
  *end = c;
  return n;
}

// Whether a chain of n terms holds, in *holds, grouped to the right as the general form
// groups it: from its last term back to its first, every term taken (comparisons have no
// side effects). False when a value is one the general form would round: the instruction
// is then the general form's.
[[gnu::always_inline]] inline bool chain_holds(const ScrTerm* terms, int32_t n, bool* holds) {
  bool h = false;
  for (const ScrTerm* t = terms + n; t-- != terms;) {
    int32_t a, b;
    memcpy(&a, t->a, sizeof a);
    memcpy(&b, t->b, sizeof b);
    if (!exact_int(a) || !exact_int(b)) return false;
    const bool v = t->greater ? a > b : a == b;
    h = t->join == TERM_LAST ? v : t->join == TERM_OR ? v || h : v && h;
  }
  *holds = h;
  return true;
}

// The decoded form of the instruction at the cell (an in-place kind), its operands in the
// slot and its cells in *length; DEC_NONE when it has none. A chain's terms go to terms
// (SCR_CHAIN_MAX of room), their count to the slot's imm[0].
uint8_t decode_shape(ScriptCell* cell, uint32_t kind, ScrSlot* d, int32_t* length, ScrTerm* terms) {
  if (cell + 6 > g_scr_tokens_end) return DEC_NONE;
  float f;
  switch (kind) {
    case RUN_SET:
      *length = 3;
      if (!decoded_int(cell + 1, &d->a)) return DEC_NONE;
      if (decoded_int(cell + 2, &d->b)) return DEC_SET_NAME;
      if (!decoded_number(cell + 2, &f)) return DEC_NONE;
      d->imm[0] = scr_trunc(f);
      return DEC_SET_LITERAL;
    case RUN_ADD:
    case RUN_SUBTRACT:
      *length = 3;
      if (!decoded_int(cell + 1, &d->a)) return DEC_NONE;
      if (decoded_int(cell + 2, &d->b)) return kind == RUN_ADD ? DEC_ADD_NAME : DEC_SUBTRACT_NAME;
      // A whole literal, summed exactly as the general form sums it in doubles.
      if (!decoded_number(cell + 2, &f) || !(std::fabs(f) <= (float)(1 << 24)) || f != (float)(int32_t)f) {
        return DEC_NONE;
      }
      d->imm[0] = kind == RUN_ADD ? (int32_t)f : -(int32_t)f;
      return DEC_ADD_LITERAL;
    case RUN_GOTO: *length = 2; return decoded_label(cell + 1, &d->target, &d->label) ? DEC_GOTO : DEC_NONE;
    case RUN_GOTO_IF_EQUAL:
    case RUN_GOTO_IF_NOT_EQUAL:
      // A label and two integer names or literals: the comparison of the conditions.
      *length = 4;
      if (!decoded_label(cell + 1, &d->target, &d->label) || !decoded_pair(cell + 2, &d->a, &d->b, d->imm)) {
        return DEC_NONE;
      }
      return kind == RUN_GOTO_IF_EQUAL ? DEC_GOTO_EQUAL : DEC_UNLESS_EQUAL;
    case RUN_DEC_GOTO_IF_ZERO:
    case RUN_DEC_GOTO_IF_NOT_ZERO: {
      // An integer variable in its own bytes and a label.
      *length = 3;
      const ScriptSymbol* v = (const ScriptSymbol*)cell[1].value;
      if (cell_head(cell + 1) != k_head_name || !own_int(v) || !decoded_label(cell + 2, &d->target, &d->label)) {
        return DEC_NONE;
      }
      d->a = (int32_t*)v->data;
      return kind == RUN_DEC_GOTO_IF_ZERO ? DEC_COUNT_ZERO : DEC_COUNT_NOT_ZERO;
    }
    case RUN_GOTO_IF:
    case RUN_GOTO_UNLESS: {
      // A label and a chain of comparisons (equal or greater) of two integer names or
      // literals each, joined by and and or.
      if (!decoded_label(cell + 1, &d->target, &d->label)) return DEC_NONE;
      ScriptCell* end;
      const int32_t n = chain_terms(cell + 2, terms, &end);
      if (n == 0) return DEC_NONE;
      *length = (int32_t)(end - cell);
      if (n > 1) {
        d->imm[0] = n;
        return kind == RUN_GOTO_IF ? DEC_GOTO_CHAIN : DEC_UNLESS_CHAIN;
      }
      // One comparison: its operands in the slot itself.
      d->a = terms[0].a == &terms[0].imm[0] ? &d->imm[0] : terms[0].a;
      d->b = terms[0].b == &terms[0].imm[1] ? &d->imm[1] : terms[0].b;
      d->imm[0] = terms[0].imm[0];
      d->imm[1] = terms[0].imm[1];
      if (kind == RUN_GOTO_UNLESS) return terms[0].greater ? DEC_UNLESS_GREATER : DEC_UNLESS_EQUAL;
      return terms[0].greater ? DEC_GOTO_GREATER : DEC_GOTO_EQUAL;
    }
    default: return DEC_NONE;
  }
}

// Decodes one slot at the cell: an in-place instruction with the marker after it, or a
// marker alone. DEC_NONE (the slot untouched but for its cell) when neither fits; *after
// is the cell after what the slot covers.
uint8_t decode_slot(ScriptCell* cell, ScrSlot* d, ScriptCell** after, ScrTerm* terms) {
  *d = ScrSlot{};
  d->cell = cell;
  if (two_cell_marker(cell)) {
    d->marker = cell;
    d->units = 1;
    *after = cell + SCR_MARKER_CELLS;
    return DEC_LINE;
  }
  int32_t length = 0;
  uint8_t op = decode_shape(cell, s_run_kind[cell->code], d, &length, terms);
  if (op == DEC_NONE) return DEC_NONE;
  ScriptCell* next = cell + length;
  d->units = 1;
  if (op != DEC_GOTO && two_cell_marker(next)) {
    d->marker = next;
    d->units = 2;
    next += SCR_MARKER_CELLS;
  }
  *after = next;
  return op;
}

void traces_forget_all() {
  if (s_trace_starts) memset((void*)s_trace_starts, 0, (size_t)s_trace_cells * sizeof *s_trace_starts);
}

// The first slot of the trace that starts at the cell, made when it is not there yet;
// null when the cell starts none (nothing there is decoded, or the pool is full).
[[gnu::noinline]] ScrSlot* trace_at(ScriptCell* start, void* const* ops, uint32_t gen) {
  if (!in_stream(start) || !s_slots) return nullptr;
  ScrTraceStart& m = s_trace_starts[start - g_scr_tokens_base];
  if (m.gen == gen) return m.slot == SLOT_NONE ? nullptr : &s_slots[m.slot];
  if (s_slots_gen != gen) {
    s_slots_gen = gen;
    s_slots_used = 0;
    s_terms_used = 0;
  }
  uint32_t first = s_slots_used, n = 0;
  ScriptCell* at = start;
  // Instructions, then the exit slot: room is kept for it.
  while (first + n + 1 < SCR_SLOTS && n + 1 < TRACE_SLOTS_MAX && in_stream(at)) {
    ScrSlot* d = &s_slots[first + n];
    ScriptCell* after;
    ScrTerm terms[SCR_CHAIN_MAX];
    uint8_t op = decode_slot(at, d, &after, terms);
    if (op == DEC_GOTO_CHAIN || op == DEC_UNLESS_CHAIN) {
      // A chain with no room left for its terms ends the trace before it.
      if (s_terms_used + (uint32_t)d->imm[0] > SCR_TERMS) break;
      copy_terms(&s_terms[s_terms_used], terms, d->imm[0]);
      d->terms = &s_terms[s_terms_used];
      s_terms_used += (uint32_t)d->imm[0];
    }
    if (op == DEC_NONE) break;
    d->code_op = op;
    d->op = ops[op];
    n++;
    if (op == DEC_GOTO) {
      at = nullptr;  // nothing follows an unconditional jump
      break;
    }
    at = after;
  }
  if (n == 0) {
    m = ScrTraceStart{gen, SLOT_NONE};
    return nullptr;
  }
  if (at) {
    ScrSlot* x = &s_slots[first + n];
    *x = ScrSlot{};
    x->op = ops[DEC_EXIT];
    x->code_op = DEC_EXIT;
    x->cell = at;
    n++;
  }
  const ScriptCell* marker = nullptr;
  for (uint32_t i = 0; i < n; i++) {
    ScrSlot& d = s_slots[first + i];
    d.marker_before = marker;
    if (d.marker) marker = d.marker;
  }
  uint32_t rest = 0;
  for (uint32_t i = n; i-- > 0;) {
    rest += s_slots[first + i].units;
    s_slots[first + i].rest = rest;
  }
  s_slots_used = first + n;
  m = ScrTraceStart{gen, first};
  return &s_slots[first];
}

#ifndef NDEBUG
// Debug builds check every decoded slot against its cells before it runs: a slot that no
// longer matches them means a change that did not call scr_decoded_forget.
[[gnu::noinline]] void check_slot(const ScrSlot* e) {
  if (e->code_op == DEC_EXIT) return;
  ScrSlot d;
  ScriptCell* after;
  ScrTerm terms[SCR_CHAIN_MAX];
  uint8_t op = decode_slot(e->cell, &d, &after, terms);
  bool same =
      op == e->code_op && d.label == e->label && d.target == e->target && d.marker == e->marker && d.units == e->units;
  if (same && (op == DEC_GOTO_CHAIN || op == DEC_UNLESS_CHAIN)) {
    same = d.imm[0] == e->imm[0];
    for (int32_t i = 0; same && i < d.imm[0]; i++) {
      const ScrTerm &x = terms[i], &y = e->terms[i];
      same = operand_of(x.a, x.imm) == operand_of(y.a, y.imm) && operand_of(x.b, x.imm) == operand_of(y.b, y.imm) &&
             x.greater == y.greater && x.join == y.join;
    }
  } else if (same) {
    same = operand_of(d.a, d.imm) == operand_of(e->a, e->imm) && operand_of(d.b, d.imm) == operand_of(e->b, e->imm) &&
           d.imm[0] == e->imm[0] && d.imm[1] == e->imm[1];
  }
  if (!same) scr_error_at_line("scripts: a decoded instruction no longer matches its cells", e->cell);
}
#endif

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
  scr_decoded_forget();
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

void scr_set_decoded_cells(bool on) {
  scr_interp_init();
  s_decode = on;
  fill_run_kinds();
}

void scr_decoded_alloc(int32_t token_cells) {
  scr_decoded_free();
  if (token_cells <= 0) return;
  s_slots = (ScrSlot*)aligned_alloc(alignof(ScrSlot), SCR_SLOTS * sizeof(ScrSlot));
  s_terms = (ScrTerm*)malloc(SCR_TERMS * sizeof(ScrTerm));
  s_trace_starts = (ScrTraceStart*)calloc((size_t)token_cells, sizeof *s_trace_starts);
  if (!s_slots || !s_terms || !s_trace_starts) {
    scr_decoded_free();  // the run loop then reads the cells alone
    return;
  }
  s_trace_cells = (uint32_t)token_cells;
  s_slots_used = s_terms_used = 0;
  scr_decoded_forget();
}

void scr_decoded_free() {
  free(s_slots);
  free(s_terms);
  free(s_trace_starts);
  s_slots = nullptr;
  s_terms = nullptr;
  s_trace_starts = nullptr;
  s_trace_cells = 0;
}

int32_t scr_decoded_listing(const ScriptCell* start, char* out, size_t size) {
  static const char* const k_names[] = {
      "none",         "set",        "set_name",       "add",          "add_name",      "subtract_name",  "goto",
      "goto_greater", "goto_equal", "unless_greater", "unless_equal", "count_to_zero", "count_not_zero", "goto_chain",
      "unless_chain", "line",       "exit",
  };
  // A form added without its name would leave a null in the listing.
  static_assert(sizeof k_names / sizeof *k_names == DEC_OPS, "one name for each decoded form");
  if (size) out[0] = '\0';
  if (!in_stream(start) || !s_slots || !s_trace_starts) return 0;
  const ScrTraceStart& m = s_trace_starts[start - g_scr_tokens_base];
  if (m.gen != g_scr_decoded_gen || m.slot == SLOT_NONE) return 0;
  int32_t n = 0;
  size_t used = 0;
  for (const ScrSlot* e = &s_slots[m.slot];; e++) {
    n++;
    int w = snprintf(out + used, size > used ? size - used : 0, "%s%s", n > 1 ? " " : "", k_names[e->code_op]);
    if (w > 0) used = used + (size_t)w < size ? used + (size_t)w : size;
    // A trace ends with its exit slot, or with the unconditional jump that leaves it.
    if (e->code_op == DEC_EXIT || e->code_op == DEC_GOTO) break;
  }
  return n;
}

void scr_decoded_gen_wrapped() {
  // No trace may hold a generation that comes round again.
  traces_forget_all();
  s_slots_gen = 0;
  g_scr_decoded_gen = 1;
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
      scr_decoded_forget();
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
  // Whatever changed since the last run (the world, the engine, a test) counts as a change.
  scr_decoded_forget();
  const ScriptCell* saved_ip = s_current_ip;
  ScriptCell* cell = *cursor;
  ScriptCell* next = cell;
  uint32_t code;
  // Cells dispatched in this run, and how many of them are added to g_scr_instr_count
  // (before every call through the table, which may load a script and clear it).
  uint32_t count = 0, counted = 0;
  // A run that reaches its budget is taken for a loop that never yields.
  const uint32_t budget = g_scr_cell_budget;
  ScrSlot* e = nullptr;  // the decoded slot that runs
  uint32_t gen = 0;      // the generation the traces are taken under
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
        &&by_table, &&done, &&step, &&line, &&set, &&add, &&subtract, &&jump, &&compare_jump,
        &&compare_jump, &&count_jump, &&count_jump, &&jump_if, &&jump_if,
    };
    // Without the decoded copy: the cases that read the cells.
    static void* const k_case_plain[RUN_KINDS] = {
        &&by_table, &&done, &&step, &&line, &&set_plain, &&add_plain, &&subtract_plain, &&jump_plain,
        &&jump_if_equal, &&jump_if_not_equal, &&dec_jump_if_zero, &&dec_jump_if_not_zero, &&jump_if_plain,
        &&jump_if_plain,
    };
    // The decoded cases, by ScrDecodedOp.
    static void* const k_slot[DEC_OPS] = {
        &&step, &&d_set_literal, &&d_set_name, &&d_add_literal, &&d_add_name, &&d_subtract_name, &&d_goto,
        &&d_goto_greater, &&d_goto_equal, &&d_unless_greater, &&d_unless_equal, &&d_count_zero,
        &&d_count_not_zero, &&d_goto_chain, &&d_unless_chain, &&d_line, &&d_exit,
    };
    // clang-format on
    static_assert(RUN_GOTO_UNLESS == RUN_KINDS - 1);
    // The case of every code, and its plain case (where a decoded slot that cannot run
    // goes), made again from the kinds whenever they change: at the start of a run and
    // after a call through the table (a handler may set another handler).
    static void* s_case_of[SCR_CODE_LIMIT];
    static void* s_plain_case_of[SCR_CODE_LIMIT];
    static uint32_t s_case_stamp;
#define SCR_REFRESH_CASES()                                   \
  do {                                                        \
    if (s_case_stamp != s_run_kind_stamp) {                   \
      void* const* cases_ = s_decode ? k_case : k_case_plain; \
      for (int32_t c_ = 0; c_ < SCR_CODE_LIMIT; c_++) {       \
        s_case_of[c_] = cases_[s_run_kind[c_]];               \
        s_plain_case_of[c_] = k_case_plain[s_run_kind[c_]];   \
      }                                                       \
      s_case_stamp = s_run_kind_stamp;                        \
    }                                                         \
  } while (0)
    SCR_REFRESH_CASES();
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

// An in-place case with the decoded copy: the trace that starts at the cell, made first
// when it is not there, runs it; without one the case goes on to read the cells. A trace
// is entered (here or by a jump) only when the budget leaves room for all of it, so that
// its steps need not look at the budget.
#define SCR_DECODED_ENTER()                                \
  do {                                                     \
    uintptr_t at_ = (uintptr_t)(cell - g_scr_tokens_base); \
    if (at_ < s_trace_cells) {                             \
      gen = g_scr_decoded_gen;                             \
      ScrTraceStart m_ = s_trace_starts[at_];              \
      e = nullptr;                                         \
      if (m_.gen != gen) {                                 \
        e = trace_at(cell, k_slot, gen);                   \
      } else if (m_.slot != SLOT_NONE) {                   \
        e = &s_slots[m_.slot];                             \
      }                                                    \
      if (e && e->rest <= budget - count) goto * e->op;    \
    }                                                      \
  } while (0)
// On to the next slot.
#define SCR_SLOT_NEXT() \
  do {                  \
    count += e->units;  \
    e++;                \
    goto * e->op;       \
  } while (0)
// Out of the trace: the last marker passed is stored, and the cell is the slot's.
#define SCR_SLOT_LEAVE()                             \
  do {                                               \
    if (e->marker_before) marker = e->marker_before; \
    cell = e->cell;                                  \
  } while (0)
// On to the jump's target, whose trace is found the first time.
#define SCR_SLOT_JUMP()                              \
  do {                                               \
    count++;                                         \
    if (e->marker_before) marker = e->marker_before; \
    if (!e->jump) goto slot_resolve;                 \
    e = e->jump;                                     \
    if (e->rest > budget - count) goto slot_plain;   \
    goto * e->op;                                    \
  } while (0)
#ifdef NDEBUG
#define SCR_SLOT_CHECK() (void)0
#else
#define SCR_SLOT_CHECK() check_slot(e)
#endif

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
    SCR_DECODED_ENTER();
  set_plain:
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
    SCR_DECODED_ENTER();
  add_plain:
    SCR_SUM_CASE(OP_ADD);
  subtract:
    SCR_DECODED_ENTER();
  subtract_plain:
    SCR_SUM_CASE(OP_SUBTRACT);
  jump:
    SCR_DECODED_ENTER();
  jump_plain:
    SCR_GENERAL(run_goto(&x));
  compare_jump:
    SCR_DECODED_ENTER();
  jump_if_equal:
  jump_if_not_equal : {
    // A label and two integer names or literals, read and compared as a chain's equal term
    // (any other operand, or a value the general form would round, takes the general form).
    ScriptCell* target;
    ScrTerm t{};
    t.join = TERM_LAST;
    bool equal;
    if (label_target(cell + 1, &target) && decoded_pair(cell + 2, &t.a, &t.b, t.imm) && chain_holds(&t, 1, &equal)) {
      g_scr_last_label = ((const ScriptSymbol*)cell[1].value)->name;
      SCR_NEXT((code == OP_GOTO_IF_EQUAL) == equal ? target : cell + 4);
    }
    SCR_GENERAL(run_goto_if_equal(&x, (int32_t)code));
  }
  count_jump:
    SCR_DECODED_ENTER();
  dec_jump_if_zero:
  dec_jump_if_not_zero : {
    // An integer variable in its own bytes and a label, counted down as the general form
    // counts (round from the bottom of the range to the top).
    ScriptCell* target;
    if (cell_head(cell + 1) == k_head_name && own_int((const ScriptSymbol*)cell[1].value) &&
        label_target(cell + 2, &target)) {
      ScriptSymbol* v = (ScriptSymbol*)cell[1].value;
      uint32_t u;
      memcpy(&u, v->data, sizeof u);
      const int32_t n = (int32_t)(u - 1u);
      memcpy(v->data, &n, sizeof n);
      g_scr_last_label = ((const ScriptSymbol*)cell[2].value)->name;
      SCR_NEXT((code == OP_DEC_GOTO_IF_ZERO) == (n == 0) ? target : cell + 3);
    }
    SCR_GENERAL(run_dec_goto(&x, (int32_t)code));
  }
  jump_if:
    SCR_DECODED_ENTER();
  jump_if_plain : {
    // A label and a chain of comparisons of integer names and literals (one alone too),
    // read and evaluated as its decoded slot reads and evaluates it.
    ScriptCell* target;
    if (label_target(cell + 1, &target)) {
      ScrTerm terms[SCR_CHAIN_MAX];
      ScriptCell* end;
      bool holds;
      const int32_t n = chain_terms(cell + 2, terms, &end);
      if (n > 0 && chain_holds(terms, n, &holds)) {
        g_scr_last_label = ((const ScriptSymbol*)cell[1].value)->name;
        SCR_NEXT((code == OP_GOTO_IF) == holds ? target : end);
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
    // The decoded cases. Each sends a value that the general form would round or hold
    // within the range to its plain case.
  d_set_literal:
    SCR_SLOT_CHECK();
    memcpy(e->a, &e->imm[0], sizeof(int32_t));
    SCR_SLOT_NEXT();
  d_set_name : {
    SCR_SLOT_CHECK();
    int32_t v;
    memcpy(&v, e->b, sizeof v);
    if (!exact_int(v)) {
      SCR_SLOT_LEAVE();
      goto set_plain;
    }
    memcpy(e->a, &v, sizeof v);
    SCR_SLOT_NEXT();
  }
    // A sum in the range is what the general form gives (it holds only a sum outside).
  d_add_literal : {
    SCR_SLOT_CHECK();
    int32_t v;
    memcpy(&v, e->a, sizeof v);
    if (__builtin_add_overflow(v, e->imm[0], &v)) goto slot_sum_plain;
    memcpy(e->a, &v, sizeof v);
    SCR_SLOT_NEXT();
  }
  d_add_name : {
    SCR_SLOT_CHECK();
    int32_t v, n;
    memcpy(&v, e->a, sizeof v);
    memcpy(&n, e->b, sizeof n);
    if (!exact_int(n) || __builtin_add_overflow(v, n, &v)) goto slot_sum_plain;
    memcpy(e->a, &v, sizeof v);
    SCR_SLOT_NEXT();
  }
  d_subtract_name : {
    SCR_SLOT_CHECK();
    int32_t v, n;
    memcpy(&v, e->a, sizeof v);
    memcpy(&n, e->b, sizeof n);
    if (!exact_int(n) || __builtin_sub_overflow(v, n, &v)) goto slot_sum_plain;
    memcpy(e->a, &v, sizeof v);
    SCR_SLOT_NEXT();
  }
  d_goto:
    SCR_SLOT_CHECK();
    g_scr_last_label = e->label;
    SCR_SLOT_JUMP();
#define SCR_SLOT_COMPARE(HOLDS)                               \
  do {                                                        \
    SCR_SLOT_CHECK();                                         \
    int32_t a, b;                                             \
    memcpy(&a, e->a, sizeof a);                               \
    memcpy(&b, e->b, sizeof b);                               \
    if (!exact_int(a) || !exact_int(b)) goto slot_jump_plain; \
    g_scr_last_label = e->label;                              \
    if (HOLDS) SCR_SLOT_JUMP();                               \
    SCR_SLOT_NEXT();                                          \
  } while (0)
  d_goto_greater:
    SCR_SLOT_COMPARE(a > b);
  d_goto_equal:
    SCR_SLOT_COMPARE(a == b);
  d_unless_greater:
    SCR_SLOT_COMPARE(!(a > b));
  d_unless_equal:
    SCR_SLOT_COMPARE(a != b);
#undef SCR_SLOT_COMPARE
    // A count jump: counted down as the general form counts (round from the bottom of the
    // range to the top).
#define SCR_SLOT_COUNT(JUMP_AT_ZERO)               \
  do {                                             \
    SCR_SLOT_CHECK();                              \
    uint32_t u;                                    \
    memcpy(&u, e->a, sizeof u);                    \
    const int32_t n = (int32_t)(u - 1u);           \
    memcpy(e->a, &n, sizeof n);                    \
    g_scr_last_label = e->label;                   \
    if ((n == 0) == JUMP_AT_ZERO) SCR_SLOT_JUMP(); \
    SCR_SLOT_NEXT();                               \
  } while (0)
  d_count_zero:
    SCR_SLOT_COUNT(true);
  d_count_not_zero:
    SCR_SLOT_COUNT(false);
#undef SCR_SLOT_COUNT
    // A chain (a value the general form would round sends the whole instruction to its
    // plain case).
#define SCR_SLOT_CHAIN(JUMP_WHEN)                                        \
  do {                                                                   \
    SCR_SLOT_CHECK();                                                    \
    bool holds;                                                          \
    if (!chain_holds(e->terms, e->imm[0], &holds)) goto slot_jump_plain; \
    g_scr_last_label = e->label;                                         \
    if (holds == JUMP_WHEN) SCR_SLOT_JUMP();                             \
    SCR_SLOT_NEXT();                                                     \
  } while (0)
  d_goto_chain:
    SCR_SLOT_CHAIN(true);
  d_unless_chain:
    SCR_SLOT_CHAIN(false);
#undef SCR_SLOT_CHAIN
  d_line:
    SCR_SLOT_CHECK();
    SCR_SLOT_NEXT();
  d_exit:
    SCR_SLOT_LEAVE();
    SCR_DISPATCH();
  slot_resolve : {
    ScrSlot* t = trace_at(e->target, k_slot, gen);
    if (!t) {
      cell = e->target;
      SCR_DISPATCH();
    }
    e->jump = t;
    e = t;
    if (e->rest > budget - count) goto slot_plain;
    goto * e->op;
  }
  slot_plain:
    // A trace that the budget does not leave room for: its cells, in the plain cases.
    SCR_SLOT_LEAVE();
    code = (uint32_t)cell->code;
    if (count >= budget) goto over_budget;
    goto*(code < (uint32_t)SCR_CODE_LIMIT ? s_plain_case_of[code] : &&step);
  slot_sum_plain:
    SCR_SLOT_LEAVE();
    if (cell->code == OP_ADD) goto add_plain;
    goto subtract_plain;
  slot_jump_plain:
    // A compared value outside what every reader takes unchanged: the instruction's cells,
    // in its plain case.
    SCR_SLOT_LEAVE();
    code = (uint32_t)cell->code;
    goto* s_plain_case_of[code];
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
    SCR_REFRESH_CASES();
    SCR_DISPATCH();
  over_budget:
    if (cell->code == TOK_END) goto done;  // the end stops the run before the budget is looked at
    runaway(cell);
#undef SCR_REFRESH_CASES
#undef SCR_SLOT_CHECK
#undef SCR_SLOT_LEAVE
#undef SCR_SLOT_JUMP
#undef SCR_SLOT_NEXT
#undef SCR_DECODED_ENTER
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
