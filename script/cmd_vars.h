// The integer commands that the run loop runs in place: set and its scaled forms, add and
// subtract. The handler table holds these same functions (through cmd_vars.cpp), so a
// command behaves alike however it is dispatched.
#pragma once

#include <cstdint>
#include <cstring>

#include "script/interp.h"
#include "script/readers.h"

// The table entries: set and its scaled forms; add, subtract and the random commands.
void scr_cmd_set_builtin(ScrExec* x);
void scr_cmd_arithmetic_builtin(ScrExec* x);

// code: OP_SET, OP_SET_SCALED_UP or OP_SET_SCALED_DOWN (the instruction's own code).
inline void scr_cmd_set_code(ScrExec* x, int32_t code) {
  ScriptSymbol* v = scr_arg_variable(&x->cursor, 0);
  // A name that set gives its first value is an integer variable, and compares by value.
  if (v->type == 0) {
    v->type = SCR_TYPE_INT;
    scr_decoded_forget();
  }
  ScriptCell* at = x->cursor;
  int32_t value;
  if (code == OP_SET && at->code == TOK_NAME) {
    // The number reader's float of the integer, truncated again: the integer itself up to
    // 2^24, rounded as a float above.
    x->cursor = at + 1;
    value = scr_detail::int_through_float(scr_symbol_int((const ScriptSymbol*)at->value));
  } else {
    double n = scr_arg_number(&x->cursor);
    if (code != OP_SET && n > 0) {
      n = code == OP_SET_SCALED_UP ? n * g_scr_scale_factor : n / g_scr_scale_factor;
      int32_t i = scr_trunc(n);
      n = i < 1 ? 1 : i;
    }
    value = scr_trunc(n);
  }
  if (void* own = scr_symbol_own_int(v)) {
    memcpy(own, &value, sizeof value);
    return;
  }
  scr_symbol_store_int(v, value, at);
}

// code: OP_ADD or OP_SUBTRACT. The sum is taken in doubles, its fraction dropped and held
// in the 32-bit range.
inline void scr_cmd_add_code(ScrExec* x, int32_t code) {
  ScriptCell* c = x->cursor;
  // An integer variable in its own bytes, which the variable reader would leave as it is.
  if (void* own = c->code == TOK_NAME ? scr_symbol_own_int((const ScriptSymbol*)c->value) : nullptr) {
    x->cursor = c + 1;
    double n = scr_arg_number(&x->cursor);
    int32_t a;
    memcpy(&a, own, sizeof a);
    a = scr_trunc(code == OP_ADD ? a + n : a - n);
    memcpy(own, &a, sizeof a);
    return;
  }
  ScriptSymbol* v = scr_arg_variable(&x->cursor, SCR_TYPE_INT);
  ScriptCell* at = x->cursor;
  double n = scr_arg_number(&x->cursor);
  double a = scr_symbol_int(v);
  scr_symbol_store_int(v, scr_trunc(code == OP_ADD ? a + n : a - n), at);
}
