// The operand readers. Values in the heap are read and written with memcpy: the heap
// keeps no alignment for literals.
#include "script/readers.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/dbg.h"
#include "script/interp.h"
#include "script/keywords.h"

const char* g_scr_last_label;

namespace {
inline float load_f32(intptr_t at) {
  float f;
  memcpy(&f, (const void*)at, sizeof f);
  return f;
}
inline void store_f32(intptr_t at, float f) { memcpy((void*)at, &f, sizeof f); }
inline int32_t load_i32(intptr_t at) {
  int32_t i;
  memcpy(&i, (const void*)at, sizeof i);
  return i;
}
inline void store_i32(intptr_t at, int32_t i) { memcpy((void*)at, &i, sizeof i); }

inline bool is_name(const ScriptCell* c) { return c->code == TOK_NAME; }
inline bool is_number(const ScriptCell* c) { return c->code == TOK_LITERAL && c->aux == SCR_LIT_NUMBER; }

[[noreturn]] void expected(const ScriptCell* c, int32_t stop, const char* what) { scr_arg_expected(c, stop, what); }

// A symbol gains the object type: a value that is still the address of its own bytes
// means "no object yet".
void gain_type(ScriptSymbol* s, uint32_t mask) {
  if (mask != SCR_TYPE_ANY && (mask & SCR_TYPE_OBJECT) && s->value == (intptr_t)s->data) s->value = 0;
  scr_decoded_forget();
}
// A name whose value word is something other than a shape or its own bytes: an object,
// a render node, a resource, a widget, a text, an engine integer. Its value word taken
// for a node would be drawn, moved and freed as one.
bool holds_other_than_shape(const ScriptSymbol* s) {
  if (s->type & SCR_TYPE_SHAPE) return (s->type & SCR_TYPE_HOLDS_NODE) != 0;
  return (s->type & SCR_TYPE_HOLDS_THING) || s->value != (intptr_t)s->data;
}
// The same for a widget, a render node, an integer or an object (mask one of them): a
// name holding a thing of another kind (an object, a shape, a text, a widget, a resource,
// an engine integer) keeps its type, since its value word would be taken for a widget, a
// part or an object, or written as an integer, or the thing lost to an object stored in
// it. A name holding only its own bytes widens as before.
bool holds_other_kind(const ScriptSymbol* s, uint32_t mask) {
  if (mask != SCR_TYPE_WIDGET && mask != SCR_TYPE_NODE && mask != SCR_TYPE_INT && mask != SCR_TYPE_OBJECT) return false;
  if (s->type & mask) return false;
  if (s->type & SCR_TYPE_HOLDS_THING) return true;
  // A shape name read as an object or node name lets go of its shape instead (below).
  if (s->type & SCR_TYPE_SHAPE) return !(mask & SCR_TYPE_HOLDS_NODE);
  return s->value != (intptr_t)s->data && s->value != 0;
}

// Names kept from another type are reported once for their operand's cell (a loop would
// say it at every pass); forgotten with the scripts.
constexpr int32_t KEPT_NOTED_MAX = 64;
const ScriptCell* s_kept_noted[KEPT_NOTED_MAX];
int32_t s_kept_noted_count;
void forget_kept_noted() { s_kept_noted_count = 0; }

void note_kept_type(const ScriptCell* c, const ScriptSymbol* s) {
  for (int32_t i = 0; i < s_kept_noted_count; i++)
    if (s_kept_noted[i] == c) return;
  static bool s_reset_registered;
  if (!s_reset_registered) s_reset_registered = scr_register_reset(forget_kept_noted);
  if (s_kept_noted_count < KEPT_NOTED_MAX) s_kept_noted[s_kept_noted_count++] = c;
  char at[SCR_SOURCE_NAME_SIZE + 16];
  scr_cell_location(c, at, sizeof at);
  dbg_printf(
      "%s: warning: the name \"%.60s\" holds another kind of value and keeps it; the command finds nothing of "
      "its type in it",
      at, s->name);
}
}  // namespace

void scr_arg_expected(const ScriptCell* c, int32_t stop_code, const char* what) {
  char d[128];
  scr_describe_cell(c, d, sizeof d);
  scr_run_error(stop_code, c, "%s expected, found %s", what, d);
}

void scr_arg_no_label(const ScriptCell* c) {
  scr_run_error(SCR_STOP_NO_LABEL, c, "\"%s\" is no label", ((const ScriptSymbol*)c->value)->name);
}

WorldObject* scr_symbol_object(const ScriptSymbol* sym) {
  if (!sym || !(sym->type & SCR_TYPE_OBJECT) || (sym->type & SCR_TYPE_NOT_OBJECT)) return nullptr;
  if (sym->value == (intptr_t)sym->data) return nullptr;
  return (WorldObject*)sym->value;
}

void scr_symbol_store_int_slow(ScriptSymbol* sym, int32_t value, const ScriptCell* cell) {
  if (sym->type & SCR_TYPE_OBJECT) {
    if (value != 0) {
      scr_run_error(SCR_STOP_NO_OPERAND, cell, "\"%s\" names an object; only 0 (no object) can be stored in it",
                    sym->name);
    }
    sym->value = 0;
    scr_decoded_forget();
    return;
  }
  // The name's own bytes, or an engine integer of a built-in name.
  if (int32_t* at = scr_symbol_int_address(sym)) {
    store_i32((intptr_t)at, value);
    return;
  }
  scr_run_error(SCR_STOP_NO_OPERAND, cell, "\"%s\" holds something that is no number; a number cannot be stored in it",
                sym->name);
}

float scr_arg_opt_number(ScriptCell** cursor) {
  ScriptCell* c = *cursor;
  if (is_name(c)) {
    *cursor = c + 1;
    return (float)scr_symbol_int((ScriptSymbol*)c->value);
  }
  if (is_number(c)) {
    *cursor = c + 1;
    return load_f32(c->value);
  }
  return 0.0f;
}

float scr_arg_counter(ScriptCell** cursor) {
  ScriptCell* c = *cursor;
  if (!is_number(c)) expected(c, SCR_STOP_NO_OPERAND, "a counter (a number literal)");
  float f = load_f32(c->value);
  store_f32(c->value, f + 1.0f);
  scr_decoded_forget();
  *cursor = c + 1;
  return f;
}

void scr_let_go_of_shape(ScriptSymbol* s) {
  if (!s || !(s->type & SCR_TYPE_SHAPE)) return;
  if (g_scr_hooks.shape_let_go) g_scr_hooks.shape_let_go(s);
  s->type &= ~(uint32_t)SCR_TYPE_SHAPE;
  scr_decoded_forget();
}

ScriptSymbol* scr_arg_variable_slow(ScriptCell** cursor, uint32_t mask) {
  ScriptCell* c = *cursor;
  ScriptSymbol* s = (ScriptSymbol*)c->value;
  if (c->code == TOK_NEW_NAME) {
    s->type = mask;
    gain_type(s, mask);
  } else if (c->code == TOK_NAME) {
    // A name holding something else read as a shape name keeps its type (and so its
    // value for the commands of that type): the shape commands find no shape in it, and
    // each says so once for its line (this warning would come at every pass).
    const bool no_shape = mask != SCR_TYPE_ANY && (mask & SCR_TYPE_SHAPE) && holds_other_than_shape(s);
    if (holds_other_kind(s, mask)) {
      note_kept_type(c, s);
      *cursor = c + 1;
      return s;
    }
    if (mask != 0 && mask != SCR_TYPE_ANY && (s->type & mask) == 0 && !no_shape) {
      // Once: the type is widened below.
      char at[SCR_SOURCE_NAME_SIZE + 16];
      scr_cell_location(c, at, sizeof at);
      dbg_printf("%s: warning: the name \"%.60s\" is used as another type than it was given", at, s->name);
    }
    // A shape name read as an object or render node name is one from now on (place takes
    // it so too): its value word becomes the object's or the node's.
    if (mask != SCR_TYPE_ANY && (mask & SCR_TYPE_HOLDS_NODE) && !(mask & SCR_TYPE_SHAPE) &&
        !(s->type & SCR_TYPE_HOLDS_NODE))
      scr_let_go_of_shape(s);
    if (no_shape) mask &= ~(uint32_t)SCR_TYPE_SHAPE;
    if (s->type == 0) gain_type(s, mask);
    s->type |= mask;
  } else {
    expected(c, SCR_STOP_NO_OPERAND, "a name");
  }
  scr_decoded_forget();
  *cursor = c + 1;
  return s;
}

intptr_t scr_arg_opt_object(ScriptCell** cursor) {
  ScriptCell* c = *cursor;
  if (!is_name(c)) return 0;
  *cursor = c + 1;
  return ((ScriptSymbol*)c->value)->value;
}

ScriptSymbol* scr_arg_opt_data(ScriptCell** cursor) {
  ScriptCell* c = *cursor;
  if ((c->code & 0xFFFF) != TOK_NAME) return nullptr;
  *cursor = c + 1;
  return (ScriptSymbol*)c->value;
}

int32_t scr_arg_keyword(ScriptCell** cursor, int32_t lo, int32_t hi) {
  ScriptCell* c = *cursor;
  if (c->code < lo || c->code > hi) {
    char what[400];
    scr_keyword_range_wanted(lo, hi, what, sizeof what);
    expected(c, SCR_STOP_BAD_KEYWORD, what);
  }
  *cursor = c + 1;
  return c->code - lo;
}

int32_t scr_arg_opt_keyword(ScriptCell** cursor, int32_t lo, int32_t hi) {
  ScriptCell* c = *cursor;
  if (c->code < lo || c->code > hi) return -1;
  *cursor = c + 1;
  return c->code - lo;
}

uint32_t scr_arg_keyword_mask(ScriptCell** cursor, int32_t lo, int32_t hi, bool index0_adds_no_bit) {
  uint32_t mask = 0;
  for (int32_t i; (i = scr_arg_opt_keyword(cursor, lo, hi)) >= 0;) {
    if (i == 0 && index0_adds_no_bit) continue;
    if (i < 32) mask |= 1u << i;
  }
  return mask;
}

const char* scr_arg_text(ScriptCell** cursor) {
  ScriptCell* c = *cursor;
  if (c->code != TOK_LITERAL || c->aux != SCR_LIT_STRING) expected(c, SCR_STOP_NO_OPERAND, "a text in quotes");
  *cursor = c + 1;
  return (const char*)c->value;
}

WorldObject* scr_arg_object(ScriptCell** cursor) {
  return scr_symbol_object(scr_arg_variable(cursor, SCR_TYPE_OBJECT));
}

void scr_describe_cell(const ScriptCell* c, char* out, size_t size) {
  if (!c) {
    snprintf(out, size, "nothing");
    return;
  }
  switch (c->code) {
    case TOK_LINE: snprintf(out, size, "the end of the line"); return;
    case TOK_END: snprintf(out, size, "the end of the script"); return;
    case TOK_NAME: snprintf(out, size, "the name \"%.60s\"", ((ScriptSymbol*)c->value)->name); return;
    case TOK_NEW_NAME:
      snprintf(out, size, "the name \"%.60s\" (not used before)", ((ScriptSymbol*)c->value)->name);
      return;
    case TOK_LITERAL:
      if (c->aux == SCR_LIT_STRING) {
        snprintf(out, size, "the text \"%.40s\"", (const char*)c->value);
      } else {
        snprintf(out, size, "the number %g", (double)load_f32(c->value));
      }
      return;
    case TOK_COMMENT: snprintf(out, size, "a comment"); return;
    default: break;
  }
  if (const ScrKeyword* k = scr_keyword_by_code(c->code)) {
    snprintf(out, size, "the keyword \"%s\"", k->name);
  } else {
    snprintf(out, size, "a cell of code %d", (int)c->code);
  }
}
