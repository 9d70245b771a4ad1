// Walking operands by their keyword's shape (for commands not built yet and for the
// operand check), and the cell dump of swtool.
#include "script/inspect.h"

#include <cstring>

#include "script/interp.h"
#include "script/readers.h"
#include "script/sym.h"

bool g_scr_warn_unbuilt;

namespace {
constexpr int32_t COUNT_MAX = 255;  // a counted list is never longer than a line

inline bool at_end(const ScriptCell* c) { return c->code == TOK_LINE || c->code == TOK_END; }
inline bool is_name(const ScriptCell* c) { return c->code == TOK_NAME || c->code == TOK_NEW_NAME; }
inline bool is_number(const ScriptCell* c) { return c->code == TOK_LITERAL && c->aux == SCR_LIT_NUMBER; }
inline bool is_string(const ScriptCell* c) { return c->code == TOK_LITERAL && c->aux == SCR_LIT_STRING; }
inline float number_of(const ScriptCell* c) {
  float f;
  memcpy(&f, (const void*)c->value, sizeof f);
  return f;
}

struct Walk {
  char* problem;
  size_t size;
  const char* context;  // the condition whose operands are walked, or null
  int32_t last_count;   // the last number literal read (for # lists), -1 when unknown
  // Per symbol, 1 when the checked scripts declare it an object and nothing else; null
  // outside the check.
  const uint8_t* objects;
};

// An object name where a number goes: its reader would give the object's address, which
// differs from run to run.
void object_for_number(const ScriptCell* c, Walk* w) {
  if (!w->objects || c->code != TOK_NAME) return;
  const ScriptSymbol* s = (const ScriptSymbol*)c->value;
  int32_t i = (int32_t)(s - g_scr_symbols);
  const uint8_t mark = i >= 0 && i < SCR_SYMBOLS_MAX ? w->objects[i] : 0;
  if (mark == 2 || (mark == 0 && s->type != SCR_TYPE_OBJECT)) return;
  if (w->problem && !w->problem[0]) {
    snprintf(w->problem, w->size, "%s%sa number expected, found the object name \"%.60s\" (an object gives no number)",
             w->context ? w->context : "", w->context ? ": " : "", s->name);
  }
}

void note(Walk* w, const char* what, const ScriptCell* found) {
  if (!w->problem || w->problem[0]) return;
  char d[128];
  scr_describe_cell(found, d, sizeof d);
  if (w->context) {
    snprintf(w->problem, w->size, "%s: %s expected, found %s", w->context, what, d);
  } else {
    snprintf(w->problem, w->size, "%s expected, found %s", what, d);
  }
}

const char* name_what(char type) {
  switch (type) {
    case 'O': return "an object name";
    case 'R': return "a resource name";
    case 'W': return "a widget name";
    case 'M': return "a model name";
    case 'D': return "a node name";
    case 'P': return "a map name";
    case 'S': return "a shape name";
    case 'X': return "an integer variable";
    default: return "a name";
  }
}

ScriptCell* walk_condition(ScriptCell* c, Walk* w);

// One operand: true when the cell fits (and is consumed).
bool fits(const ScrOperand& op, ScriptCell** cursor, Walk* w) {
  ScriptCell* c = *cursor;
  if (at_end(c) && op.kind != SCR_OPD_REST) return false;
  bool ok = false;
  switch (op.kind) {
    case SCR_OPD_NUMBER:
    case SCR_OPD_OPT_NUMBER:
      object_for_number(c, w);
      ok = c->code == TOK_NAME || is_number(c);
      break;
    case SCR_OPD_COUNTER: ok = is_number(c); break;
    case SCR_OPD_NAME: ok = is_name(c); break;
    case SCR_OPD_OPT_NAME:
    case SCR_OPD_LABEL: ok = c->code == TOK_NAME; break;
    case SCR_OPD_TEXT: ok = is_string(c); break;
    case SCR_OPD_VALUE: ok = is_name(c) || is_number(c); break;
    case SCR_OPD_KEYWORD:
    case SCR_OPD_OPT_KEYWORD: ok = c->code >= op.range->first && c->code <= op.range->last; break;
    case SCR_OPD_ANY: ok = true; break;
    case SCR_OPD_CONDITION:
      if (c->code < COND_FIRST || c->code > COND_LAST) return false;
      *cursor = walk_condition(c, w);
      return true;
    case SCR_OPD_REST:
      while (!at_end(c)) c++;
      *cursor = c;
      return true;
    case SCR_OPD_ZERO_LIST:
    case SCR_OPD_ZERO_PAIRS:
      while (!at_end(c) && (c->code == TOK_NAME || is_number(c))) {
        bool zero = is_number(c) && number_of(c) == 0.0f;
        c++;
        if (zero) break;
        if (op.kind == SCR_OPD_ZERO_PAIRS) {
          if (at_end(c) || !(c->code == TOK_NAME || is_number(c))) {
            note(w, "the number that goes with the identifier", c);
            break;
          }
          c++;
        }
      }
      *cursor = c;
      return true;
    default: break;
  }
  if (!ok) return false;
  if (op.kind == SCR_OPD_NUMBER || op.kind == SCR_OPD_OPT_NUMBER) {
    // Held within the 32-bit range as the interpreter holds it (a literal may be any float).
    w->last_count = is_number(c) ? scr_trunc(number_of(c)) : -1;
  }
  *cursor = c + 1;
  return true;
}

const char* operand_what(const ScrOperand& op, char* buf, size_t size) {
  switch (op.kind) {
    case SCR_OPD_NUMBER: return "a number";
    case SCR_OPD_COUNTER: return "a counter (a number literal)";
    case SCR_OPD_NAME: return name_what(op.type);
    case SCR_OPD_LABEL: return "a label";
    case SCR_OPD_TEXT: return "a text in quotes";
    case SCR_OPD_VALUE: return "a name or a number";
    case SCR_OPD_KEYWORD: scr_keyword_range_wanted(op.range->first, op.range->last, buf, size); return buf;
    case SCR_OPD_CONDITION: return "a condition";
    default: return "an operand";
  }
}

ScriptCell* walk_shape(int32_t code, ScriptCell* c, Walk* w) {
  const ScrKeyword* k = scr_keyword_by_code(code);
  if (!k || !k->shape) return c;
  int32_t n = 0;
  const ScrOperand* ops = scr_keyword_operands(k, &n);
  for (int32_t i = 0; i < n; i++) {
    const ScrOperand& op = ops[i];
    bool optional = op.kind == SCR_OPD_OPT_NUMBER || op.kind == SCR_OPD_OPT_NAME || op.kind == SCR_OPD_OPT_KEYWORD;
    if (op.repeat || (op.counted && w->last_count < 0)) {
      while (fits(op, &c, w)) {
      }
      continue;
    }
    int32_t times = op.counted ? (w->last_count > COUNT_MAX ? COUNT_MAX : w->last_count) : 1;
    for (int32_t t = 0; t < times; t++) {
      if (fits(op, &c, w) || optional) continue;
      char buf[400];
      note(w, operand_what(op, buf, sizeof buf), c);
      // A mandatory operand that does not fit still takes its cell, unless the line ends.
      if (at_end(c)) return c;
      c++;
    }
  }
  return c;
}

ScriptCell* walk_condition(ScriptCell* c, Walk* w) {
  for (;;) {
    const ScrKeyword* k = scr_keyword_by_code(c->code);
    const char* saved = w->context;
    w->context = k ? k->name : nullptr;
    c = walk_shape(c->code, c + 1, w);
    w->context = saved;
    if (c->code != COND_JOIN_AND && c->code != COND_JOIN_OR) return c;
    c++;
    if (c->code < COND_FIRST || c->code > COND_LAST) {
      note(w, "a condition after \"and\" or \"or\"", c);
      return c;
    }
  }
}

void describe_for_dump(const ScriptCell* c, char* out, size_t size) {
  switch (c->code) {
    case TOK_LINE:
      if (scr_marker_line(c) < 0) {
        snprintf(out, size, "start of %s", scr_marker_file(c));
      } else {
        snprintf(out, size, "end of line %d, next line at byte %d", (int)scr_marker_line(c) + 1,
                 (int)scr_marker_offset(c));
      }
      return;
    case TOK_LINE_FILE: snprintf(out, size, "  (file %s)", (const char*)c->value); return;
    case TOK_SPENT: snprintf(out, size, "spent instruction"); return;
    case TOK_END: snprintf(out, size, "end of script"); return;
    case TOK_COMMENT: snprintf(out, size, "comment"); return;
    case TOK_NAME: snprintf(out, size, "name %s", ((const ScriptSymbol*)c->value)->name); return;
    case TOK_NEW_NAME: snprintf(out, size, "new name %s", ((const ScriptSymbol*)c->value)->name); return;
    case TOK_LITERAL:
      if (c->aux == SCR_LIT_STRING) {
        snprintf(out, size, "text \"%s\"", (const char*)c->value);
      } else {
        snprintf(out, size, "number %g", (double)number_of(c));
      }
      return;
    default: break;
  }
  const ScrKeyword* k = scr_keyword_by_code(c->code);
  const char* kind = "keyword";
  if (k && k->kind == SCR_KW_COMMAND) kind = "command";
  if (k && k->kind == SCR_KW_CONDITION) kind = "condition";
  snprintf(out, size, "%s %s (%d)", kind, k ? k->name : "?", (int)c->code);
}

ScriptCell* skip(int32_t code, ScriptCell* cursor, Walk* w) {
  if (w->problem && w->size) w->problem[0] = 0;
  const ScrKeyword* k = scr_keyword_by_code(code);
  if (k && k->kind == SCR_KW_CONDITION) {
    // A condition alone: walk it as the first of a chain.
    return walk_condition(cursor - 1, w);
  }
  return walk_shape(code, cursor, w);
}

// The declarations take names to the end of the line (declare_text: names, each with its
// text); anything else stops the run.
void check_declaration(int32_t code, const ScriptCell* c, Walk* w) {
  bool text = code == OP_DECLARE_TEXT;
  int32_t i = 0;
  for (; !at_end(c); c++, i++) {
    bool wants_text = text && i % 2 == 1;
    if (wants_text ? is_string(c) : is_name(c)) continue;
    note(w, wants_text ? "the text of the name, in quotes" : "a name to declare", c);
    return;
  }
  if (text && i % 2 == 1) {
    note(w, "the text of the name, in quotes", c);
  }
}

bool is_declaration(int32_t code) { return code >= OP_DECLARE_MODEL && code <= OP_DECLARE_MAP; }

// A command that runs its own handler: its readers stop the run at a missing operand.
bool is_built(int32_t code) {
  return code >= 0 && code < SCR_CODE_LIMIT && g_scr_commands[code] != scr_cmd_unavailable &&
         g_scr_commands[code] != scr_cmd_empty;
}
}  // namespace

ScriptCell* scr_skip_operands(int32_t code, ScriptCell* cursor, char* problem, size_t problem_size) {
  Walk w{problem, problem_size, nullptr, -1, nullptr};
  return skip(code, cursor, &w);
}

int32_t scr_check_operands(ScriptCell* first, ScriptCell* end) {
  // Names met in a command's place that are no command, label or variable.
  static uint8_t stray[SCR_SYMBOLS_MAX];
  memset(stray, 0, sizeof stray);
  // Names the declarations make objects and nothing else (1), or something else (2).
  static uint8_t objects[SCR_SYMBOLS_MAX];
  memset(objects, 0, sizeof objects);
  for (ScriptCell* c = first; c < end; c++) {
    if (!is_declaration(c->code)) continue;
    for (ScriptCell* n = c + 1; n < end && !at_end(n); n++) {
      if (!is_name(n)) continue;
      int32_t i = (int32_t)((const ScriptSymbol*)n->value - g_scr_symbols);
      if (i < 0 || i >= SCR_SYMBOLS_MAX) continue;
      uint8_t mark = c->code == OP_DECLARE_OBJECT ? 1 : 2;
      objects[i] = objects[i] && objects[i] != mark ? 2 : mark;
    }
  }
  int32_t problems = 0;
  for (ScriptCell* c = first; c < end;) {
    if (c->code == TOK_LINE) {
      c += SCR_MARKER_CELLS;
      continue;
    }
    const ScrKeyword* k = scr_keyword_by_code(c->code);
    if (!k || k->kind != SCR_KW_COMMAND) {
      if (c->code == TOK_NEW_NAME || c->code == TOK_NAME) {
        const ScriptSymbol* s = (const ScriptSymbol*)c->value;
        int32_t i = (int32_t)(s - g_scr_symbols);
        bool known = s->label || s->type != 0 || i < 0 || i >= SCR_SYMBOLS_MAX;
        if (!known && (c->code == TOK_NEW_NAME || stray[i])) {
          stray[i] = 1;
          char msg[160];
          snprintf(msg, sizeof msg, "\"%.60s\" is no command, label or variable; the line passes over it", s->name);
          scr_diag_at_cell(c, true, msg);
          problems++;
        }
      }
      c++;
      continue;
    }
    const ScriptCell* m = scr_marker_after(c);
    const bool line_failed = m && scr_compile_line_failed(scr_marker_source(m), scr_marker_line(m));
    if (g_scr_warn_unbuilt && !line_failed && g_scr_commands[c->code] == scr_cmd_unavailable) {
      char msg[160];
      snprintf(msg, sizeof msg, "\"%s\" has no implementation yet; the game steps over it and its operands", k->name);
      scr_diag_at_cell(c, true, msg);
      problems++;
    }
    char problem[600];
    Walk w{problem, sizeof problem, nullptr, -1, objects};
    ScriptCell* next = skip(c->code, c + 1, &w);
    if (is_declaration(c->code)) {
      problem[0] = 0;
      check_declaration(c->code, c + 1, &w);
    }
    if (problem[0] && !line_failed) {
      char msg[700];
      snprintf(msg, sizeof msg, "%s: %s", k->name, problem);
      // A built command's readers stop the run at an operand that does not fit; a command
      // not built yet steps over its operands.
      scr_diag_at_cell(c, !is_built(c->code), msg);
      problems++;
    }
    c = next > c ? next : c + 1;
  }
  return problems;
}

void scr_dump(FILE* out, const ScriptCell* first, const ScriptCell* end) {
  const ScriptCell* line_start = first;
  while (line_start < end) {
    // The cells of one line end with its marker; its text is read at the offset of the
    // marker before it.
    const ScriptCell* m = scr_marker_after(line_start);
    const ScriptCell* stop = m && m < end ? m + SCR_MARKER_CELLS : end;
    if (m && m < end) {
      if (scr_marker_line(m) < 0) {
        fprintf(out, "%s: start of file\n", scr_marker_file(m));
      } else {
        char text[256] = "";
        const ScriptCell* before = scr_marker_before(line_start);
        if (before) {
          scr_source_line_text(scr_marker_source(m), scr_marker_offset(before), text, sizeof text);
        }
        fprintf(out, "%s:%d: %s\n", scr_marker_file(m), (int)scr_marker_line(m) + 1, text);
      }
    }
    for (const ScriptCell* c = line_start; c < stop; c++) {
      if (c->code == TOK_LINE_FILE) continue;
      char d[200];
      describe_for_dump(c, d, sizeof d);
      fprintf(out, "  %6d  %s\n", (int)(c - g_scr_tokens_base), d);
    }
    line_start = stop;
  }
}
