// The operand readers: every command handler and condition takes its operands from the
// cell stream through these. Each looks at the cell under the shared cursor and consumes
// it (the cursor moves on by one cell) or, for the optional readers, leaves it. A
// mandatory reader that meets a cell it cannot take (the end of the line among them)
// reports the source line and ends the process.
//
// Numbers are 32-bit floats; integer variables are 32-bit signed integers. A float turns
// into an integer with its fraction dropped toward zero. One rule holds for every numeric
// reader: a name whose type has SCR_TYPE_OBJECT holds its value in the value word itself,
// any other name's value word points at its integer.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "script/interp.h"
#include "script/scr.h"
#include "script/sym.h"

struct WorldObject;

// The kind of a comparison value (scr_arg_pair): numbers compare with numbers, names of
// other types by their value word.
enum ScrPairKind : uint8_t {
  SCR_PAIR_NUMBER = 0,
  SCR_PAIR_REFERENCE = 1,
};

extern const char* g_scr_last_label;  // name of the label last read or entered (for reports)

inline float scr_arg_number(ScriptCell** cursor);
inline int32_t scr_arg_integer(ScriptCell** cursor);
float scr_arg_opt_number(ScriptCell** cursor);  // 0.0 and nothing consumed when no number
float scr_arg_counter(ScriptCell** cursor);     // the literal's value, which then counts up by 1
// A name; a new name's type becomes mask, a known one's type gets mask ORed in (with a
// warning on the debugger output when they shared no bit), but for the shape type, which
// a name holding something else (an object, a render node, a resource, a widget, a
// text, an engine integer) does not gain: the shape commands, which alone read with it,
// say so instead, once for their line. Nor does such a name gain the widget, render
// node, integer or object type, nor a shape name the widget or integer type: a warning
// naming the operand's line, once, and the name keeps its type, so that the command finds
// no widget, part, integer or object in it and stores none in it. A shape name read as
// an object or render node name lets go of its shape and becomes one. A name holding
// only its own bytes gains any of them.
inline ScriptSymbol* scr_arg_variable(ScriptCell** cursor, uint32_t mask);
// A label: the cell it points at. A name that is no label is fatal.
inline ScriptCell* scr_arg_symbol_ref(ScriptCell** cursor);
intptr_t scr_arg_opt_object(ScriptCell** cursor);                          // a name's value word, 0 when no name
ScriptSymbol* scr_arg_opt_data(ScriptCell** cursor);                       // a name's symbol, null when no name
int32_t scr_arg_keyword(ScriptCell** cursor, int32_t lo, int32_t hi);      // index code - lo
int32_t scr_arg_opt_keyword(ScriptCell** cursor, int32_t lo, int32_t hi);  // -1 when none
// Bit mask of optional keywords of a range: each adds the bit of its index; with
// index0_adds_no_bit the first keyword of the range adds nothing.
uint32_t scr_arg_keyword_mask(ScriptCell** cursor, int32_t lo, int32_t hi, bool index0_adds_no_bit);
inline uint8_t scr_arg_pair(ScriptCell** cursor);    // 0xFF when both values and kinds are equal
inline uint8_t scr_arg_pair_b(ScriptCell** cursor);  // 0xFF when the first is greater (kinds ignored)
// A raw text: a string literal (any other cell is fatal).
const char* scr_arg_text(ScriptCell** cursor);
// An object name (scr_arg_variable with SCR_TYPE_OBJECT) and the object it holds.
WorldObject* scr_arg_object(ScriptCell** cursor);

// The object a symbol holds: its value word when its type has SCR_TYPE_OBJECT and no type
// whose value points at something else; null otherwise.
WorldObject* scr_symbol_object(const ScriptSymbol* sym);
// A symbol's integer by the numeric rule above (0 for a null value).
inline int32_t scr_symbol_int(const ScriptSymbol* sym) {
  if (sym->type & SCR_TYPE_OBJECT) return (int32_t)sym->value;
  int32_t i = 0;
  if (sym->value) memcpy(&i, (const void*)sym->value, sizeof i);
  return i;
}
// A name about to hold another kind of value (a declaration's; an object or a render
// node, when the variable reader first takes a shape name for one) lets go of the vector
// shape it holds (g_scr_hooks.shape_let_go: freed unless the tree or another name holds
// it) and is no shape name after it: its node would be taken for that value, or that
// value for a node.
void scr_let_go_of_shape(ScriptSymbol* name);
// Stores an integer by the same rule. Fatal (naming the cell's line) when the symbol holds
// something that no number may overwrite, or when a non-zero number would go into an
// object name.
void scr_symbol_store_int_slow(ScriptSymbol* sym, int32_t value, const ScriptCell* cell);
// The integer that a number stored in the symbol goes to: the name's own bytes, or an
// engine integer of a built-in name; null for any other symbol (an object name among them).
inline int32_t* scr_symbol_int_address(const ScriptSymbol* sym) {
  if (sym->value && !(sym->type & SCR_TYPE_OBJECT) &&
      (sym->value == (intptr_t)sym->data || (sym->type & ~(uint32_t)SCR_TYPE_OTHER) == SCR_TYPE_INT))
    return (int32_t*)sym->value;
  return nullptr;
}
inline void scr_symbol_store_int(ScriptSymbol* sym, int32_t value, const ScriptCell* cell) {
  // The usual case: the name's own bytes, or an engine integer of a built-in name.
  if (int32_t* at = scr_symbol_int_address(sym)) {
    memcpy(at, &value, sizeof value);
    return;
  }
  scr_symbol_store_int_slow(sym, value, cell);
}

// The integer that an integer variable keeps in its own bytes (what every name declared or
// first used as an integer does), or null for any other symbol; scr_symbol_int and
// scr_symbol_store_int read and write exactly that integer for such a symbol.
inline void* scr_symbol_own_int(const ScriptSymbol* sym) {
  // A null value is no own integer: data is then null as well.
  return sym->type == SCR_TYPE_INT && sym->value == (intptr_t)sym->data ? sym->data : nullptr;
}

// Float to integer with the fraction dropped, held within the 32-bit range.
inline int32_t scr_trunc(double value) {
  // One test for the usual case: well inside the range (false for NaN too).
  if (std::fabs(value) < 2147483647.0) return (int32_t)value;
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return (int32_t)value;
}
// A few words describing a cell for messages ("the end of the line", "keyword 'on'").
void scr_describe_cell(const ScriptCell* cell, char* out, size_t size);

// ---- The readers that nearly every instruction uses, inline ----------------------------
// The run loop runs the commonest commands in place; these readers are what make that
// cheap. Only the usual case is inline: every report, warning and type change is left to
// the out-of-line parts below, which do the whole work of the reader.

// Reports "WHAT expected, found ..." at the cell with the stop code; ends the process.
[[noreturn]] void scr_arg_expected(const ScriptCell* cell, int32_t stop_code, const char* what);
// The whole variable reader: new names, type changes and the mismatch warning.
ScriptSymbol* scr_arg_variable_slow(ScriptCell** cursor, uint32_t mask);
// The label reader's report for a name that is no label; ends the process.
[[noreturn]] void scr_arg_no_label(const ScriptCell* cell);

namespace scr_detail {
inline float load_f32(intptr_t at) {
  float f;
  memcpy(&f, (const void*)at, sizeof f);
  return f;
}
inline bool is_number(const ScriptCell* c) { return c->code == TOK_LITERAL && c->aux == SCR_LIT_NUMBER; }
// An integer passed through a float, with the fraction dropped: what a compared integer
// variable gives. Every integer of at most 2^24 comes back unchanged.
inline int32_t int_through_float(int32_t i) {
  if ((uint32_t)i + (1u << 24) <= (2u << 24)) return i;
  return scr_trunc((double)(float)i);
}
// One value of a comparison and its kind; the cursor moves on by one cell.
inline intptr_t pair_value(ScriptCell** cursor, uint8_t* kind) {
  ScriptCell* c = *cursor;
  intptr_t value;
  if (c->code == TOK_NAME || c->code == TOK_NEW_NAME) {
    const ScriptSymbol* s = (const ScriptSymbol*)c->value;
    if (s->type == SCR_TYPE_INT) {
      int32_t i = 0;
      if (s->value) memcpy(&i, (const void*)s->value, sizeof i);
      value = int_through_float(i);
      *kind = SCR_PAIR_NUMBER;
    } else {
      value = s->value;
      *kind = SCR_PAIR_REFERENCE;
    }
  } else if (is_number(c)) {
    value = scr_trunc(load_f32(c->value));
    *kind = SCR_PAIR_NUMBER;
  } else {
    scr_arg_expected(c, SCR_STOP_NO_OPERAND, "a name or a number");
  }
  *cursor = c + 1;
  return value;
}
}  // namespace scr_detail

inline float scr_arg_number(ScriptCell** cursor) {
  ScriptCell* c = *cursor;
  if (c->code == TOK_NAME) {
    *cursor = c + 1;
    return (float)scr_symbol_int((ScriptSymbol*)c->value);
  }
  if (!scr_detail::is_number(c)) scr_arg_expected(c, SCR_STOP_NO_OPERAND, "a number");
  *cursor = c + 1;
  return scr_detail::load_f32(c->value);
}

inline int32_t scr_arg_integer(ScriptCell** cursor) {
  ScriptCell* c = *cursor;
  if (c->code == TOK_NAME) {
    *cursor = c + 1;
    return scr_symbol_int((ScriptSymbol*)c->value);
  }
  if (!scr_detail::is_number(c)) scr_arg_expected(c, SCR_STOP_NO_OPERAND, "a number");
  *cursor = c + 1;
  return scr_trunc(scr_detail::load_f32(c->value));
}

inline ScriptSymbol* scr_arg_variable(ScriptCell** cursor, uint32_t mask) {
  ScriptCell* c = *cursor;
  ScriptSymbol* s = (ScriptSymbol*)c->value;
  // A known name that has every bit of the mask already: the reader changes nothing.
  if (c->code == TOK_NAME && (s->type & mask) == mask && (s->type != 0 || mask == 0)) {
    *cursor = c + 1;
    return s;
  }
  // A cursor of its own for the slow part, so that the caller's can stay in a register.
  ScriptCell* slow = c;
  s = scr_arg_variable_slow(&slow, mask);
  *cursor = slow;
  return s;
}

inline ScriptCell* scr_arg_symbol_ref(ScriptCell** cursor) {
  ScriptCell* c = *cursor;
  if (c->code != TOK_NAME) scr_arg_expected(c, SCR_STOP_NO_LABEL, "a label");
  const ScriptSymbol* s = (const ScriptSymbol*)c->value;
  ScriptCell* target = nullptr;
  if (s->label && s->data) memcpy(&target, s->data, sizeof target);
  if (!target) scr_arg_no_label(c);
  g_scr_last_label = s->name;
  *cursor = c + 1;
  return target;
}

inline uint8_t scr_arg_pair(ScriptCell** cursor) {
  uint8_t ka, kb;
  intptr_t a = scr_detail::pair_value(cursor, &ka);
  intptr_t b = scr_detail::pair_value(cursor, &kb);
  return a == b && ka == kb ? 0xFF : 0;
}

inline uint8_t scr_arg_pair_b(ScriptCell** cursor) {
  uint8_t ka, kb;
  intptr_t a = scr_detail::pair_value(cursor, &ka);
  intptr_t b = scr_detail::pair_value(cursor, &kb);
  return a > b ? 0xFF : 0;
}
