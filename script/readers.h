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

#include <cstdint>
#include <cstring>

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

float scr_arg_number(ScriptCell** cursor);
int32_t scr_arg_integer(ScriptCell** cursor);
float scr_arg_opt_number(ScriptCell** cursor);  // 0.0 and nothing consumed when no number
float scr_arg_counter(ScriptCell** cursor);     // the literal's value, which then counts up by 1
// A name; a new name's type becomes mask, a known one's type gets mask ORed in (with a
// warning on the debugger output when they shared no bit).
ScriptSymbol* scr_arg_variable(ScriptCell** cursor, uint32_t mask);
// A label: the cell it points at. A name that is no label is fatal.
ScriptCell* scr_arg_symbol_ref(ScriptCell** cursor);
intptr_t scr_arg_opt_object(ScriptCell** cursor);                          // a name's value word, 0 when no name
ScriptSymbol* scr_arg_opt_data(ScriptCell** cursor);                       // a name's symbol, null when no name
int32_t scr_arg_keyword(ScriptCell** cursor, int32_t lo, int32_t hi);      // index code - lo
int32_t scr_arg_opt_keyword(ScriptCell** cursor, int32_t lo, int32_t hi);  // -1 when none
// Bit mask of optional keywords of a range: each adds the bit of its index; with
// index0_adds_no_bit the first keyword of the range adds nothing.
uint32_t scr_arg_keyword_mask(ScriptCell** cursor, int32_t lo, int32_t hi, bool index0_adds_no_bit);
uint8_t scr_arg_pair(ScriptCell** cursor);    // 0xFF when both values and kinds are equal
uint8_t scr_arg_pair_b(ScriptCell** cursor);  // 0xFF when the first is greater (kinds ignored)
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
// Stores an integer by the same rule. Fatal (naming the cell's line) when the symbol holds
// something that no number may overwrite, or when a non-zero number would go into an
// object name.
void scr_symbol_store_int_slow(ScriptSymbol* sym, int32_t value, const ScriptCell* cell);
inline void scr_symbol_store_int(ScriptSymbol* sym, int32_t value, const ScriptCell* cell) {
  // The usual case: the name's own bytes, or an engine integer of a built-in name.
  if (sym->value && !(sym->type & SCR_TYPE_OBJECT) &&
      (sym->value == (intptr_t)sym->data || (sym->type & ~(uint32_t)SCR_TYPE_OTHER) == SCR_TYPE_INT)) {
    memcpy((void*)sym->value, &value, sizeof value);
    return;
  }
  scr_symbol_store_int_slow(sym, value, cell);
}

// Float to integer with the fraction dropped, held within the 32-bit range.
inline int32_t scr_trunc(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return (int32_t)value;
}
// A few words describing a cell for messages ("the end of the line", "keyword 'on'").
void scr_describe_cell(const ScriptCell* cell, char* out, size_t size);
