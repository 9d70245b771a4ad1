// The commands on script names alone: declarations, copying an object name, and the
// integer commands (set, scaled set, list pick, add, subtract, random).
//
// A declaration gives each name of its line the type. Names declared as holders of
// engine things (models, nodes, widgets, resources, maps) hold nothing until a command
// gives them a thing: their value is null rather than the address of their own bytes,
// so no command takes those bytes for a resource or a widget. An integer name gets its
// own bytes back when it held an object.
#include <cstring>

#include "gfx/random.h"
#include "script/cmd_vars.h"
#include "script/interp.h"
#include "script/readers.h"

namespace {
constexpr double RANDOM_DIVISOR = 32768.0;  // keeps the random commands below x

bool holds_nothing_yet(const ScriptSymbol* s) { return s->value == (intptr_t)s->data; }

void declare_line(ScrExec* x, uint32_t type) {
  ScriptCell* c = x->cursor;
  for (; c->code != TOK_LINE && c->code != TOK_END; c++) {
    if (c->code != TOK_NAME && c->code != TOK_NEW_NAME) {
      char d[96];
      scr_describe_cell(c, d, sizeof d);
      scr_run_error(SCR_STOP_NO_OPERAND, c, "a name to declare expected, found %s", d);
    }
    ScriptSymbol* s = (ScriptSymbol*)c->value;
    scr_let_go_of_shape(s);
    uint32_t old = s->type;
    s->type = type;
    switch (type) {
      case SCR_TYPE_OBJECT: s->value = 0; break;
      case SCR_TYPE_INT:
        if ((old & SCR_TYPE_OBJECT) || !s->value) s->value = (intptr_t)s->data;
        break;
      case SCR_TYPE_OTHER: break;
      default:
        if (holds_nothing_yet(s)) s->value = 0;
        break;
    }
  }
  scr_decoded_forget();
  x->cursor = c;
}

void cmd_declare(ScrExec* x) {
  static const uint32_t k_types[] = {
      SCR_TYPE_MODEL, SCR_TYPE_OBJECT, SCR_TYPE_NODE, SCR_TYPE_INT, SCR_TYPE_WIDGET, SCR_TYPE_RESOURCE, 0,
      SCR_TYPE_OTHER, SCR_TYPE_MAP};
  declare_line(x, k_types[x->ip->code - OP_DECLARE_MODEL]);
}

// Pairs of a name and a string literal to the end of the line.
void cmd_declare_text(ScrExec* x) {
  ScriptCell* c = x->cursor;
  while (c->code != TOK_LINE && c->code != TOK_END) {
    char d[96];
    if (c->code != TOK_NAME && c->code != TOK_NEW_NAME) {
      scr_describe_cell(c, d, sizeof d);
      scr_run_error(SCR_STOP_NO_OPERAND, c, "a name to declare expected, found %s", d);
    }
    ScriptSymbol* s = (ScriptSymbol*)c->value;
    c++;
    if (c->code != TOK_LITERAL || c->aux != SCR_LIT_STRING) {
      scr_describe_cell(c, d, sizeof d);
      scr_run_error(SCR_STOP_NO_OPERAND, c, "the text of \"%s\" expected in quotes, found %s", s->name, d);
    }
    scr_let_go_of_shape(s);
    s->type = SCR_TYPE_TEXT;
    s->value = c->value;
    scr_decoded_forget();
    c++;
  }
  x->cursor = c;
}

void cmd_copy_object(ScrExec* x) {
  ScriptSymbol* a = scr_arg_variable(&x->cursor, SCR_TYPE_OBJECT);
  WorldObject* b = scr_arg_object(&x->cursor);
  if (!(a->type & SCR_TYPE_OBJECT)) return;  // a name holding another kind of value keeps it
  a->value = (intptr_t)b;
  scr_decoded_forget();
}

void cmd_set_next_of_list(ScrExec* x) {
  int32_t k = scr_trunc(scr_arg_counter(&x->cursor));
  ScriptSymbol* v = scr_arg_variable(&x->cursor, SCR_TYPE_INT);
  ScriptCell* at = x->cursor;
  float last = 0.0f;
  // The (k+1)-th number of the list, 0 once it is used up; the numbers after it stay
  // for the interpreter to step over.
  for (int32_t i = 0; i <= k; i++) {
    ScriptCell* before = x->cursor;
    last = scr_arg_opt_number(&x->cursor);
    if (x->cursor == before) {
      last = 0.0f;
      break;
    }
  }
  scr_symbol_store_int(v, scr_trunc(last), at);
}

}  // namespace

void scr_cmd_set_builtin(ScrExec* x) { scr_cmd_set_code(x, x->ip->code); }

void scr_cmd_arithmetic_builtin(ScrExec* x) {
  int32_t code = x->ip->code;
  if (code == OP_ADD || code == OP_SUBTRACT) {
    scr_cmd_add_code(x, code);
    return;
  }
  ScriptSymbol* v = scr_arg_variable(&x->cursor, SCR_TYPE_INT);
  ScriptCell* at = x->cursor;
  double n = scr_arg_number(&x->cursor);
  double r = code == OP_RANDOM ? sw_rand() * n / RANDOM_DIVISOR : 2.0 * sw_rand() * n / RANDOM_DIVISOR - n;
  scr_symbol_store_int(v, scr_trunc(r), at);
}

void scr_register_variable_commands() {
  for (int32_t code = OP_DECLARE_MODEL; code <= OP_DECLARE_MAP; code++) scr_set_command(code, cmd_declare);
  scr_set_command(OP_DECLARE_TEXT, cmd_declare_text);
  scr_set_command(OP_COPY_OBJECT, cmd_copy_object);
  scr_set_command(OP_SET, scr_cmd_set_builtin);
  scr_set_command(OP_SET_SCALED_UP, scr_cmd_set_builtin);
  scr_set_command(OP_SET_SCALED_DOWN, scr_cmd_set_builtin);
  scr_set_command(OP_SET_NEXT_OF_LIST, cmd_set_next_of_list);
  for (int32_t code = OP_ADD; code <= OP_RANDOM_SIGNED; code++) scr_set_command(code, scr_cmd_arithmetic_builtin);
}
