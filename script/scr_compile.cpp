// The compiler: script text to cells, line by line. A line is a comment, a directive or
// words; each word is a string, a label definition, a keyword (some of which take the
// next words as label and variable names), a number or a name. Every line, blank and
// comment lines too, ends with its line marker.
//
// Errors a script author gets at compile time: a label that is used but never defined (a
// jump there would go to no cell), a name that is both a label and a number (a number
// written into it would overwrite the label's cell), a label on a name of the start-up
// scripts (it would outlive the level whose cells it points at), includes nested more
// than SCR_INCLUDE_DEPTH_MAX deep or including themselves, a line longer than the line
// buffer, a string that does not close on its line, more than SCR_BLOCKS presentation
// blocks, full arenas, and the lines that always stop the game when they run (the
// operand check of script/inspect.h). A word that opens a string is never taken for a
// label.
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/dbg.h"
#include "res/file.h"
#include "script/inspect.h"
#include "script/interp.h"
#include "script/scr.h"
#include "script/sym.h"

namespace {
constexpr int32_t WORDS_MAX = SCR_LINE_SIZE / 2 + 1;
constexpr size_t REPORT_SIZE = 8192;
constexpr int32_t REPORT_ERRORS_MAX = 20;  // errors written into the game's fatal report

struct Compile {
  int32_t depth;                             // include depth of the file being compiled (0: the top file)
  int32_t stack[SCR_INCLUDE_DEPTH_MAX + 1];  // source indices of the files being compiled, top first
  bool stop;                                 // a full arena or table: nothing more can be compiled
  int32_t source;                            // source index of the file being compiled
  int32_t line_index;
  char text[SCR_LINE_SIZE];    // the line being compiled, for messages
  int32_t error_lines[64][2];  // source and line index of the lines with errors
  int32_t error_line_count;
  char report[REPORT_SIZE];  // the game's fatal report
  size_t report_len;
  int32_t report_errors;
};
Compile s_c;
bool s_line_too_long;  // the line just read was longer than the buffer; its rest is passed over

const char* source_name(int32_t source) {
  return source >= 0 && source < g_scr_source_count ? g_scr_sources[source].name : "?";
}

void diag_emit(const char* file, int32_t line, const char* text, bool warning, const char* message) {
  if (warning) {
    g_scr_compile_stats.warnings++;
    if (!g_scr_warnings) return;
  } else {
    g_scr_compile_stats.errors++;
  }
  if (g_scr_diag_sink) {
    ScrDiag d{file, line, text, message, warning};
    g_scr_diag_sink(g_scr_diag_context, &d);
    return;
  }
  if (warning) {
    // The game's loading log: the report as an error's, and the game goes on.
    char report[SCR_LINE_SIZE * 2 + 128];
    scr_format_report(report, sizeof report, file, line, text, message);
    dbg_out(report);
    return;
  }
  // The game collects the errors of the file into one report.
  if (s_c.report_errors < REPORT_ERRORS_MAX && s_c.report_len < REPORT_SIZE - 1) {
    if (s_c.report_len > 0) s_c.report[s_c.report_len++] = '\n';
    scr_format_report(s_c.report + s_c.report_len, REPORT_SIZE - s_c.report_len, file, line, text, message);
    s_c.report_len += strlen(s_c.report + s_c.report_len);
  }
  s_c.report_errors++;
}

// A problem on the line being compiled.
void line_diag(bool warning, const char* format, ...) __attribute__((format(printf, 2, 3)));
void line_diag(bool warning, const char* format, ...) {
  if (!warning && s_c.error_line_count < 64) {
    s_c.error_lines[s_c.error_line_count][0] = s_c.source;
    s_c.error_lines[s_c.error_line_count][1] = s_c.line_index;
    s_c.error_line_count++;
  }
  char msg[512];
  va_list ap;
  va_start(ap, format);
  vsnprintf(msg, sizeof msg, format, ap);
  va_end(ap);
  diag_emit(source_name(s_c.source), s_c.line_index + 1, s_c.text, warning, msg);
}

// A word of the script for a message: a long one is cut, so that the message keeps its
// reason. Two buffers, for messages that quote two words.
const char* clip(const char* word) {
  constexpr size_t CLIP = 60;
  static char bufs[2][CLIP + 4];
  static int32_t next;
  if (strlen(word) <= CLIP) return word;
  char* b = bufs[next++ & 1];
  snprintf(b, CLIP + 4, "%.*s...", (int)CLIP, word);
  return b;
}

void tokens_full() {
  if (!s_c.stop) {
    line_diag(false, "the script token stream is full (%d cells): the scripts of this level are too long",
              (int)(g_scr_tokens_end - g_scr_tokens_base));
  }
  s_c.stop = true;
}

bool emit3(int32_t code, int32_t aux, intptr_t value) {
  // One cell always stays free for the TOK_END of the load.
  if (g_scr_tokens_next + 1 >= g_scr_tokens_end) {
    tokens_full();
    return false;
  }
  *g_scr_tokens_next++ = ScriptCell{code, aux, value};
  scr_decoded_forget();
  return true;
}

void heap_full(int32_t length) {
  if (!s_c.stop) {
    line_diag(false, "the script data heap is full (%d bytes): %d more bytes do not fit",
              (int)(g_scr_heap_end - g_scr_heap_base), (int)length);
  }
  s_c.stop = true;
}

bool emit_marker(int32_t line_index) {
  if (g_scr_tokens_next + SCR_MARKER_CELLS >= g_scr_tokens_end) {
    tokens_full();
    return false;
  }
  emit3(TOK_LINE, line_index, (intptr_t)g_scr_source_offset);
  emit3(TOK_LINE_FILE, s_c.source, (intptr_t)g_scr_sources[s_c.source].name);
  return true;
}

// The symbol of a name: the first of that name, or a new one with zeroed data.
ScriptSymbol* name_symbol(const char* word, bool* is_new) {
  *is_new = false;
  if (ScriptSymbol* s = scr_find_symbol(word)) return s;
  ScriptSymbol* s = scr_try_add_symbol(word, nullptr, SCR_SYMBOL_DATA_SIZE);
  if (!s) {
    if (g_scr_symbol_count >= SCR_SYMBOLS_MAX) {
      line_diag(false, "the symbol table is full (%d names): \"%s\" does not fit", SCR_SYMBOLS_MAX, clip(word));
    } else {
      heap_full((int32_t)strlen(word) + 2 + SCR_SYMBOL_DATA_SIZE);
    }
    s_c.stop = true;
    return nullptr;
  }
  *is_new = true;
  return s;
}

void define_label(const char* name) {
  bool is_new;
  ScriptSymbol* s = name_symbol(name, &is_new);
  if (!s) return;
  int32_t index = (int32_t)(s - g_scr_symbols);
  constexpr int32_t builtins = (int32_t)(sizeof k_scr_builtin_names / sizeof k_scr_builtin_names[0]);
  if (s->length < SCR_SYMBOL_DATA_SIZE || !s->data || index < builtins) {
    line_diag(false, "\"%s\" cannot be a label: the name is taken by the engine", clip(name));
    return;
  }
  // A label on a permanent name would outlive the level whose cell it points at.
  if (index < g_scr_symbol_keep) {
    line_diag(false,
              "\"%s\" cannot be a label: the start-up scripts use the name, and a level's labels go with the level",
              clip(name));
    return;
  }
  // Its bytes hold a number that an earlier script gave it.
  if (!s->label && (s->type & SCR_TYPE_INT)) {
    line_diag(false, "\"%s\" cannot be a label: it is an integer variable", clip(name));
    return;
  }
  if (s->label) line_diag(true, "label \"%s\" is defined again; jumps to it go to this line", clip(name));
  ScriptCell* at = g_scr_tokens_next;
  memcpy(s->data, &at, sizeof at);
  s->label = 1;
  scr_decoded_forget();
}

// A word that begins with a number reads as that number: sign, digits, a point and more
// digits, an exponent. No "inf", "nan" or hexadecimal forms.
bool parse_number(const char* w, float* out, bool* trailing) {
  const char* p = w;
  if (*p == '+' || *p == '-') p++;
  int digits = 0;
  while (isdigit((unsigned char)*p)) p++, digits++;
  if (*p == '.') {
    p++;
    while (isdigit((unsigned char)*p)) p++, digits++;
  }
  if (digits == 0) return false;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') q++;
    if (isdigit((unsigned char)*q)) {
      while (isdigit((unsigned char)*q)) q++;
      p = q;
    }
  }
  char buf[SCR_LINE_SIZE];
  size_t n = (size_t)(p - w);
  memcpy(buf, w, n);
  buf[n] = 0;
  *out = strtof(buf, nullptr);
  *trailing = *p != 0;
  return true;
}

bool is_label_keyword(int32_t code) {
  return (code >= OP_TRIGGER && code <= OP_TRIGGER_ONCE_UNLESS) || (code >= OP_GOTO && code <= OP_GOTO_IF_NOT_EQUAL) ||
         code == OP_GOTO_IF || code == OP_GOTO_UNLESS || (code >= OP_CALL && code <= OP_CALL_ONCE_IF);
}
bool is_variable_label_keyword(int32_t code) { return code == OP_DEC_GOTO_IF_ZERO || code == OP_DEC_GOTO_IF_NOT_ZERO; }

void record_block(int32_t code) {
  ScriptCell* cell = g_scr_tokens_next - 1;
  if (g_scr_block_count >= SCR_BLOCKS) {
    if (code == OP_BLOCK_START) line_diag(false, "the scripts hold more than %d presentation blocks", SCR_BLOCKS);
    return;
  }
  if (code == OP_BLOCK_START) {
    g_scr_block_starts[g_scr_block_count] = cell;
  } else if (code == OP_BLOCK_RESUME) {
    g_scr_block_marks[g_scr_block_count] = cell;
  } else {
    g_scr_block_resumes[g_scr_block_count] = cell + 1;
    g_scr_block_count++;
  }
}

bool ends_with(const char* w, size_t len, char c) { return len > 0 && w[len - 1] == c; }

void compile_words(char* line) {
  char* words[WORDS_MAX];
  int32_t n = 0;
  for (char* p = line; *p && n < WORDS_MAX;) {
    p += strspn(p, g_scr_delimiters);
    if (!*p) break;
    words[n++] = p;
    p += strcspn(p, g_scr_delimiters);
    if (*p) *p++ = 0;
  }
  for (int32_t i = 0; i < n && !s_c.stop;) {
    char* w = words[i];
    size_t len = strlen(w);
    if (w[0] == '"') {
      char text[SCR_LINE_SIZE];
      if (len >= 2 && ends_with(w, len, '"')) {
        snprintf(text, sizeof text, "%.*s", (int)(len - 2), w + 1);
        i++;
      } else {
        // The words up to one that ends the string, joined by one separator each.
        size_t t = (size_t)snprintf(text, sizeof text, "%s", w + 1);
        bool closed = false;
        for (i++; i < n && !closed; i++) {
          size_t wl = strlen(words[i]);
          closed = ends_with(words[i], wl, '"');
          if (closed) wl--;
          if (t + 1 + wl < sizeof text) {
            text[t++] = g_scr_string_separator;
            memcpy(text + t, words[i], wl);
            t += wl;
            text[t] = 0;
          }
        }
        if (!closed) {
          line_diag(false, "the string %s is not closed on its line", clip(w));
          return;
        }
        if (t > (size_t)SCR_STRING_MAX) {
          line_diag(false, "a string of several words holds at most %d characters; this one has %d", SCR_STRING_MAX,
                    (int)t);
          continue;
        }
      }
      size_t tl = strlen(text);
      if (!scr_emit_literal(TOK_LITERAL, text, (int32_t)tl + 1, SCR_LIT_STRING)) return;
      continue;
    }
    if (ends_with(w, len, ':')) {
      w[len - 1] = 0;
      if (!w[0]) {
        line_diag(false, "a label needs a name before its ':'");
      } else {
        define_label(w);
      }
      i++;
      continue;
    }
    if (int32_t code = scr_find_keyword(w)) {
      if (!emit3(code, 0, 0)) return;
      i++;
      int32_t names = is_label_keyword(code) ? 1 : is_variable_label_keyword(code) ? 2 : 0;
      for (int32_t k = 0; k < names && !s_c.stop; k++) {
        if (i >= n) {
          const char* what = names == 2 && k == 0 ? "a variable and a label" : "a label";
          line_diag(false, "\"%s\" needs %s after it", clip(w), what);
          return;
        }
        bool is_new;
        ScriptSymbol* s = name_symbol(words[i], &is_new);
        if (!s || !emit3(TOK_NAME, 0, (intptr_t)s)) return;
        i++;
      }
      if (code == OP_BLOCK_START || code == OP_BLOCK_RESUME || code == OP_BLOCK_END) record_block(code);
      continue;
    }
    float f;
    bool trailing;
    if (parse_number(w, &f, &trailing)) {
      if (!std::isfinite(f)) {
        line_diag(false, "the number %s is too large", clip(w));
        i++;
        continue;
      }
      if (trailing) line_diag(true, "\"%s\" begins with a number and reads as the number %g", clip(w), (double)f);
      if (!scr_emit_literal(TOK_LITERAL, &f, (int32_t)sizeof f, SCR_LIT_NUMBER)) return;
      i++;
      continue;
    }
    if (w[0] == ';' || (w[0] == '/' && w[1] == '/')) {
      line_diag(true, "\"%s\" starts a comment only at the start of a line; here it is a name", clip(w));
    }
    bool is_new;
    ScriptSymbol* s = name_symbol(w, &is_new);
    if (!s || !emit3(is_new ? TOK_NEW_NAME : TOK_NAME, 0, (intptr_t)s)) return;
    i++;
  }
}

int32_t add_source(uint8_t kind, const char* name, const char* pack, const char* text, uint32_t size) {
  if (g_scr_source_count >= SCR_SOURCES_MAX) {
    if (s_c.source >= 0) line_diag(false, "more than %d script files are compiled at once", SCR_SOURCES_MAX);
    s_c.stop = true;
    return -1;
  }
  ScrSource* s = &g_scr_sources[g_scr_source_count];
  snprintf(s->name, sizeof s->name, "%s", name);
  s->pack = pack;
  s->text = text;
  s->size = size;
  s->kind = kind;
  return g_scr_source_count++;
}

// A path as a key for comparison: one separator, letters in one case.
void path_key(const char* path, char* out, size_t size) {
  size_t n = 0;
  for (const char* p = path; *p && n + 1 < size; p++) out[n++] = *p == '\\' ? '/' : (char)tolower((unsigned char)*p);
  out[n] = 0;
}

// Whether the source is the file that a game-file name resolved to: the same recorded
// name, or the same file on disk (a host path given to the tools and a game name).
bool same_file(int32_t source, const char* resolved) {
  if (source < 0 || source >= g_scr_source_count) return false;
  const ScrSource* s = &g_scr_sources[source];
  char a[SCR_SOURCE_NAME_SIZE], b[SCR_SOURCE_NAME_SIZE];
  path_key(s->name, a, sizeof a);
  path_key(resolved, b, sizeof b);
  if (strcmp(a, b) == 0) return true;
  if (s->kind == SCR_SOURCE_MEMORY) return false;
  char host_a[FILE_HOST_PATH_MAX], host_b[FILE_HOST_PATH_MAX];
  if (s->kind == SCR_SOURCE_HOST) {
    snprintf(host_a, sizeof host_a, "%s", s->name);
  } else if (!file_host_path(s->name, host_a, sizeof host_a)) {
    return false;
  }
  if (!file_host_path(resolved, host_b, sizeof host_b)) return false;
  struct stat sa, sb;
  return stat(host_a, &sa) == 0 && stat(host_b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The pack that file_open_resolved searched for the name it was given.
const char* resolved_pack(const char* name) {
  return strcmp(g_resolved_path, name) != 0 ? g_resolved_pack : g_plain_pack;
}

void directive(char* line) {
  char* p = line + 1;
  p += strspn(p, g_scr_delimiters);
  size_t wl = strcspn(p, g_scr_delimiters);
  if (wl != strlen(k_scr_include_word) || strncmp(p, k_scr_include_word, wl) != 0) return;
  p += wl;
  p += strspn(p, g_scr_delimiters);
  size_t nl = strcspn(p, g_scr_delimiters);
  if (nl == 0) {
    line_diag(false, "#%s needs a file name", k_scr_include_word);
    return;
  }
  p[nl] = 0;
  char name[SCR_LINE_SIZE];
  snprintf(name, sizeof name, "%s", p);
  for (const char* skipped : k_scr_skipped_includes) {
    if (strcmp(name, skipped) == 0) return;
  }
  if (s_c.depth >= SCR_INCLUDE_DEPTH_MAX) {
    line_diag(false, "includes nest more than %d files deep", SCR_INCLUDE_DEPTH_MAX);
    return;
  }
  uint32_t size = 0;
  FILE* f = file_open_resolved(name, &size);
  if (!f) {
    char msg[SCR_LINE_SIZE + 64];
    snprintf(msg, sizeof msg, "the included file \"%s\" is not found; the line is skipped", clip(name));
    line_diag(true, "%s", msg);
    // A file that is not there changes what the script does: with the warnings off the
    // game still names it on the debug output (with them on, the warning above does), and
    // goes on without it.
    if (!g_scr_diag_sink && !g_scr_warnings) {
      char report[SCR_LINE_SIZE * 2 + 128];
      scr_format_report(report, sizeof report, source_name(s_c.source), s_c.line_index + 1, s_c.text, msg);
      dbg_out(report);
    }
    return;
  }
  // A file that is being compiled already would include itself again and again.
  for (int32_t d = 0; d <= s_c.depth; d++) {
    if (!same_file(s_c.stack[d], g_resolved_path)) continue;
    fclose(f);
    if (d == s_c.depth) {
      line_diag(false, "the file includes itself; the line is skipped");
    } else {
      line_diag(false, "\"%s\" includes itself through %s; the line is skipped", clip(name),
                source_name(s_c.stack[s_c.depth]));
    }
    return;
  }
  int32_t src = add_source(SCR_SOURCE_GAME, g_resolved_path, resolved_pack(name), nullptr, 0);
  if (src < 0) {
    fclose(f);
    return;
  }
  char status[SCR_LINE_SIZE + 32];
  snprintf(status, sizeof status, "script include %s", g_scr_sources[src].name);
  dbg_status_print(status);
  // The includer's position and name come back after the included file.
  uint32_t saved_size = g_scr_source_size, saved_offset = g_scr_source_offset;
  const char* saved_name = g_scr_source_name;
  int32_t saved_source = s_c.source, saved_line = s_c.line_index;
  char saved_text[SCR_LINE_SIZE];
  memcpy(saved_text, s_c.text, sizeof saved_text);
  g_scr_source_size = size;
  g_scr_source_offset = 0;
  g_scr_source_name = g_scr_sources[src].name;
  s_c.depth++;
  s_c.stack[s_c.depth] = src;
  g_scr_compile_stats.files++;
  scr_compile_file(f, src);
  s_c.depth--;
  fclose(f);
  g_scr_source_size = saved_size;
  g_scr_source_offset = saved_offset;
  g_scr_source_name = saved_name;
  s_c.source = saved_source;
  s_c.line_index = saved_line;
  memcpy(s_c.text, saved_text, sizeof saved_text);
}

void copy_line_text(const char* line) {
  size_t n = 0;
  for (const char* p = line; *p && *p != '\r' && *p != '\n' && n + 1 < sizeof s_c.text; p++) {
    s_c.text[n++] = *p == '\t' ? ' ' : *p;
  }
  s_c.text[n] = 0;
}

void begin_load() {
  s_c.depth = 0;
  s_c.stop = false;
  s_c.source = -1;
  s_c.line_index = 0;
  s_c.text[0] = 0;
  s_c.report_len = 0;
  s_c.report[0] = 0;
  s_c.report_errors = 0;
  s_c.error_line_count = 0;
  g_scr_compile_stats = ScrCompileStats{};
  g_scr_stop_code = SCR_STOP_NONE;
  g_scr_instr_count = 0;
}

// Every label operand of the load must name a label by its end.
void check_labels(ScriptCell* first, ScriptCell* end) {
  static uint8_t reported[SCR_SYMBOLS_MAX];
  memset(reported, 0, sizeof reported);
  for (ScriptCell* c = first; c < end; c++) {
    int32_t at = is_label_keyword(c->code) ? 1 : is_variable_label_keyword(c->code) ? 2 : 0;
    if (!at || c + at >= end || c[at].code != TOK_NAME) continue;
    ScriptSymbol* s = (ScriptSymbol*)c[at].value;
    if (s->label) continue;
    int32_t i = (int32_t)(s - g_scr_symbols);
    if (i >= 0 && i < SCR_SYMBOLS_MAX) {
      if (reported[i]) continue;
      reported[i] = 1;
    }
    char msg[256];
    snprintf(msg, sizeof msg, "label \"%.100s\" is never defined", s->name);
    scr_diag_at_cell(c, false, msg);
  }
}

// The cell of a command that names the variable it writes a number into: the offset from
// the command's cell, or 0 when it writes none.
int32_t written_variable_at(int32_t code) {
  switch (code) {
    case OP_SET:
    case OP_SET_SCALED_UP:
    case OP_SET_SCALED_DOWN:
    case OP_ADD:
    case OP_SUBTRACT:
    case OP_RANDOM:
    case OP_RANDOM_SIGNED:
    case OP_DEC_GOTO_IF_ZERO:
    case OP_DEC_GOTO_IF_NOT_ZERO:
    case OP_STATS_QUERY: return 1;
    case OP_SET_NEXT_OF_LIST: return 2;  // after its counter
    default: return 0;
  }
}

void label_as_number(const ScriptCell* c, const ScriptSymbol* s) {
  const ScrKeyword* k = scr_keyword_by_code(c->code);
  char msg[256];
  snprintf(msg, sizeof msg, "\"%s\" is a label; %s cannot give it a number", clip(s->name), k ? k->name : "?");
  scr_diag_at_cell(c, false, msg);
}

// A number written into a label's bytes would overwrite the cell it points at.
void check_label_numbers(ScriptCell* first, ScriptCell* end) {
  for (ScriptCell* c = first; c < end; c++) {
    if (c->code == OP_DECLARE_INT) {
      for (ScriptCell* n = c + 1; n < end && n->code != TOK_LINE && n->code != TOK_END; n++) {
        if (n->code != TOK_NAME && n->code != TOK_NEW_NAME) continue;
        const ScriptSymbol* s = (const ScriptSymbol*)n->value;
        if (s->label) label_as_number(c, s);
      }
      continue;
    }
    int32_t at = written_variable_at(c->code);
    if (!at || c + at >= end) continue;
    bool operands = true;  // no line marker or end before the variable's cell
    for (int32_t k = 1; k <= at; k++) operands = operands && c[k].code != TOK_LINE && c[k].code != TOK_END;
    if (!operands || (c[at].code != TOK_NAME && c[at].code != TOK_NEW_NAME)) continue;
    const ScriptSymbol* s = (const ScriptSymbol*)c[at].value;
    if (s->label) label_as_number(c, s);
  }
}

ScriptCell* finish_load(ScriptCell* first) {
  if (g_scr_tokens_next >= g_scr_tokens_end) {
    // A load that starts on a full stream has no room even for its end.
    tokens_full();
    first = nullptr;
  } else {
    *g_scr_tokens_next++ = ScriptCell{TOK_END, 0, 0};
    scr_decoded_forget();
  }
  if (!s_c.stop && first) {
    check_labels(first, g_scr_tokens_next);
    check_label_numbers(first, g_scr_tokens_next);
    scr_check_operands(first, g_scr_tokens_next);
  }
  if (!g_scr_diag_sink && g_scr_compile_stats.errors > 0) {
    if (s_c.report_errors > REPORT_ERRORS_MAX && s_c.report_len + 64 < REPORT_SIZE) {
      snprintf(s_c.report + s_c.report_len, REPORT_SIZE - s_c.report_len, "\n... and %d more errors",
               (int)(s_c.report_errors - REPORT_ERRORS_MAX));
    }
    scr_fatal(s_c.report);
  }
  return first;
}

ScriptCell* compile_top(FILE* f, uint32_t size, int32_t src) {
  ScriptCell* first = g_scr_tokens_next;
  g_scr_source_size = size;
  g_scr_source_offset = 0;
  g_scr_source_name = g_scr_sources[src].name;
  g_scr_compile_stats.files = 1;
  s_c.stack[0] = src;
  char status[SCR_SOURCE_NAME_SIZE + 16];
  snprintf(status, sizeof status, "script %s", g_scr_sources[src].name);
  dbg_status_print(status);
  scr_compile_file(f, src);
  if (f) fclose(f);
  return finish_load(first);
}

bool arenas_ready() {
  if (scr_is_initialised()) return true;
  dbg_out("scripts: a script is loaded before the script system is initialised");
  return false;
}
}  // namespace

bool scr_emit_code(int32_t code) { return emit3(code, 0, 0); }

bool scr_compile_line_failed(int32_t source, int32_t line_index) {
  for (int32_t i = 0; i < s_c.error_line_count; i++) {
    if (s_c.error_lines[i][0] == source && s_c.error_lines[i][1] == line_index) return true;
  }
  return false;
}
bool scr_emit(int32_t code, intptr_t value) { return emit3(code, 0, value); }

uint8_t* scr_heap_copy(const void* bytes, int32_t length, int32_t align) {
  uintptr_t at = (uintptr_t)g_scr_heap_next;
  if (align > 1) at = (at + (uintptr_t)align - 1) & ~(uintptr_t)(align - 1);
  if (length < 0 || at + (uintptr_t)length > (uintptr_t)g_scr_heap_end) return nullptr;
  memcpy((void*)at, bytes, (size_t)length);
  g_scr_heap_next = (uint8_t*)at + length;
  return (uint8_t*)at;
}

bool scr_emit_literal(int32_t code, const void* bytes, int32_t length, int32_t aux) {
  if (g_scr_tokens_next + 1 >= g_scr_tokens_end) {
    tokens_full();
    return false;
  }
  uint8_t* at = scr_heap_copy(bytes, length, 1);
  if (!at) {
    heap_full(length);
    return false;
  }
  return emit3(code, aux, (intptr_t)at);
}

char* scr_read_line(FILE* stream) {
  if (!stream || (uint64_t)g_scr_source_offset + 2 > (uint64_t)g_scr_source_size) return nullptr;
  uint32_t remaining = g_scr_source_size - g_scr_source_offset;
  uint32_t max = remaining < (uint32_t)SCR_LINE_SIZE - 1 ? remaining : (uint32_t)SCR_LINE_SIZE - 1;
  uint32_t n = 0;
  bool ended = false;
  while (n < max) {
    int c = getc_unlocked(stream);
    if (c == EOF) break;
    g_scr_line[n++] = c == 0 ? ' ' : (char)c;
    if (c == '\n') {
      ended = true;
      break;
    }
  }
  if (n == 0) return nullptr;
  g_scr_line[n] = 0;
  g_scr_source_offset += n;
  // The rest of an over-long line is passed over, so that it stays one line.
  s_line_too_long = false;
  if (!ended && n == (uint32_t)SCR_LINE_SIZE - 1) {
    for (int c; g_scr_source_offset < g_scr_source_size && (c = getc_unlocked(stream)) != EOF;) {
      g_scr_source_offset++;
      s_line_too_long = true;
      if (c == '\n') break;
    }
  }
  return g_scr_line;
}

bool scr_compile_file(FILE* stream, int32_t source) {
  s_c.source = source;
  s_c.line_index = -1;
  s_c.text[0] = 0;
  ScriptCell* start = g_scr_tokens_next;
  if (!emit_marker(-1)) return false;
  int32_t comment_depth = 0;
  int32_t line_index = 0;
  while (!s_c.stop) {
    s_c.source = source;
    s_c.line_index = line_index;
    char* line = scr_read_line(stream);
    if (!line) break;
    g_scr_compile_stats.lines++;
    copy_line_text(line);
    // A byte-order mark is no part of the first line's text.
    if (line_index == 0 && (uint8_t)line[0] == 0xEF && (uint8_t)line[1] == 0xBB && (uint8_t)line[2] == 0xBF) {
      line += 3;
      start[0].value = 3;
      scr_decoded_forget();
      copy_line_text(line);
    }
    char c0 = line[0], c1 = line[0] ? line[1] : 0;
    if (c0 == '/' && c1 == '*') {
      comment_depth++;
    } else if (c0 == '*' && c1 == '/') {
      comment_depth--;
      if (comment_depth < 0) {
        line_diag(true, "\"*/\" closes a comment that is not open: the lines after it are skipped up to a \"/*\"");
      }
    } else if (comment_depth != 0 || c0 == '\r') {
      // no cells
    } else if (c0 == ';' || (c0 == '/' && c1 == '/')) {
      scr_emit_literal(TOK_COMMENT, k_scr_comment_bytes, (int32_t)sizeof k_scr_comment_bytes, 0);
    } else if (s_line_too_long) {
      // Its words would be cut anywhere, a string among them; comments may be long.
      line_diag(false, "the line is longer than %d characters", SCR_LINE_SIZE - 1);
    } else if (c0 == '#') {
      directive(line);
      s_c.source = source;
      s_c.line_index = line_index;
    } else {
      compile_words(line);
    }
    if (s_c.stop) break;
    emit_marker(line_index);
    line_index++;
  }
  if (comment_depth > 0 && !s_c.stop) {
    s_c.line_index = line_index - 1;
    s_c.text[0] = 0;
    line_diag(true, "a comment opened with \"/*\" is not closed by the end of the file");
  }
  return !s_c.stop;
}

ScriptCell* scr_load(const char* name) {
  if (!name || !arenas_ready()) return nullptr;
  begin_load();
  uint32_t size = 0;
  FILE* f = file_open_resolved(name, &size);
  if (!f) return nullptr;
  int32_t src = add_source(SCR_SOURCE_GAME, g_resolved_path, resolved_pack(name), nullptr, 0);
  if (src < 0) {
    fclose(f);
    diag_emit(name, 0, nullptr, false, "more script files are compiled at once than the table holds");
    return finish_load(g_scr_tokens_next);
  }
  return compile_top(f, size, src);
}

ScriptCell* scr_load_host(const char* host_path) {
  if (!host_path || !arenas_ready()) return nullptr;
  begin_load();
  FILE* f = fopen(host_path, "rb");
  if (!f) return nullptr;
  long size = -1;
  if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  if (size < 0 || size > (long)UINT32_MAX || fseek(f, 0, SEEK_SET) != 0) {
    fclose(f);
    return nullptr;
  }
  int32_t src = add_source(SCR_SOURCE_HOST, host_path, nullptr, nullptr, 0);
  if (src < 0) {
    fclose(f);
    return nullptr;
  }
  return compile_top(f, (uint32_t)size, src);
}

ScriptCell* scr_load_memory(const char* name, const char* text, uint32_t size) {
  if (!name || !text || !arenas_ready()) return nullptr;
  begin_load();
  int32_t src = add_source(SCR_SOURCE_MEMORY, name, nullptr, text, size);
  if (src < 0) return nullptr;
  FILE* f = size > 0 ? fmemopen((void*)text, size, "rb") : nullptr;
  return compile_top(f, size, src);
}

void scr_diag_at_cell(const ScriptCell* cell, bool warning, const char* message) {
  const ScriptCell* after = scr_marker_after(cell);
  const ScriptCell* before = scr_marker_before(cell);
  char text[256] = "";
  const char* file = "?";
  int32_t line = 0;
  if (after) {
    file = scr_marker_file(after);
    line = scr_marker_line(after) + 1;
    if (before) scr_source_line_text(scr_marker_source(after), scr_marker_offset(before), text, sizeof text);
  }
  diag_emit(file, line, text, warning, message);
}
