// The lexer: sources, tokens, tracing and the number and list readers.
#include "r3d/core/r3d_lexer.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "r3d/core/r3d_block.h"
#include "r3d/core/r3d_core.h"
#include "r3d/core/r3d_error.h"
#include "r3d/core/r3d_tags.h"

// Turns characters from a stack of files and strings into tokens, and reads signed numbers and
// bracketed lists from those tokens. A caller allocates a lexer, pushes a source and then advances
// once, because pushing reads no token. r3d_lex_next works from the top source's current
// character, which is the first one not yet consumed, and pops a source that has ended. The
// readers start at the current token and advance through next_token, so a trace sees their tokens
// too. Names, strings and digits share one text buffer, so text must be used or copied before the
// next advance.
#define R3D_SOURCE "r3d_lexer"

namespace {

// The first three texts become token values by address, so they need static storage.
const char MSG_UNTERMINATED[] = "unterminated string";
const char MSG_STRING_LONG[] = "string longer than 255 characters";
const char MSG_BAD_CHAR[] = "unexpected character";
const char MSG_FIXED[] = "number expected";
const char MSG_FLOAT[] = "number expected";
const char MSG_INT[] = "integer expected";

bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
// Accepts hexadecimal digits, x and the point, but no sign: 0x1F is one run, while 1.5e-3 breaks
// at the minus into 1.5e, - and 3.
bool is_number_char(int c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == 'x' || c == 'X' || c == '.';
}
// The line feed is left out because r3d_lex_next has to count it.
bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == 26; }
bool is_punctuation(int c) { return c > 32 && c < 127 && !is_letter(c) && !is_digit(c); }

// The cursor stays on the current character, and on the zero byte once it gets there, so further
// calls keep giving -1.
int32_t string_next(LexSource* s) {
  // The text is read as unsigned bytes, so only its zero byte ends it.
  if (*s->cursor) s->cursor++;
  // Without the unsigned cast a byte of 255 could become -1 and look like the end.
  const unsigned char c = static_cast<unsigned char>(*s->cursor);
  return s->current = c ? c : -1;
}

int32_t file_next(LexSource* s) {
  // The end is sticky: once -1 is stored, the file is not read again.
  if (s->current == -1) return -1;
  int32_t c = r3d_fs_getchar(s->file);
  return s->current = (c < 0 || c > 255) ? -1 : c;
}

int32_t advance_char(LexSource* s) { return s->next_char(s); }

// The block is a child of the lexer but not yet on the stack; the push functions fill in the
// reading fields and link it last.
LexSource* new_source(Lexer* lexer, const char* name) {
  auto* s = static_cast<LexSource*>(r3d_res_allocate(lexer, sizeof(LexSource), R3D_CLASS_LEXER));
  if (!s) return nullptr;
  s->name = name;
  s->line = 1;
  return s;
}

void set_token(Lexer* lexer, int32_t kind, intptr_t value) {
  lexer->token_kind = kind;
  lexer->token_value = value;
}

// Collects characters accepted by the test into the text buffer (at most size - 1; the
// rest of an over-long run is passed over) and ends the text.
template <typename Accept>
size_t collect(Lexer* lexer, LexSource* s, Accept accept) {
  size_t n = 0;
  // Starts with the current character and leaves the first rejected one current, so the next token
  // begins right after the run, even when its tail did not fit.
  for (int c = s->current; c != -1 && accept(c); c = advance_char(s))
    if (n + 1 < lexer->text_size) lexer->text[n++] = static_cast<char>(c);
  lexer->text[n] = 0;
  return n;
}

// Entered with the opening quote current. There are no escapes: a backslash is an ordinary
// character, and the next quote ends the string.
void read_string(Lexer* lexer, LexSource* s) {
  size_t n = 0;
  bool too_long = false;
  int c = advance_char(s);
  for (;;) {
    if (c == '"') {
      advance_char(s);
      lexer->text[n] = 0;
      // A string that is too long is still read to its closing quote, so its tail does not come
      // back as stray tokens.
      if (too_long)
        set_token(lexer, LEX_ERROR, r3d_tv_from_ptr(MSG_STRING_LONG));
      else
        set_token(lexer, LEX_STRING, r3d_tv_from_ptr(lexer->text));
      return;
    }
    // A string cannot span lines or sources. At the end of the source -1 stays current, so the
    // next call pops that source.
    if (c == '\n' || c == -1) {
      lexer->text[n] = 0;
      set_token(lexer, LEX_ERROR, r3d_tv_from_ptr(MSG_UNTERMINATED));
      if (c == '\n') {
        // The line feed that ended the string still counts as a line.
        s->line++;
        advance_char(s);
      }
      return;
    }
    if (n + 1 < lexer->text_size)
      lexer->text[n++] = static_cast<char>(c);
    else
      too_long = true;
    c = advance_char(s);
  }
}

void read_number(Lexer* lexer, LexSource* s) {
  collect(lexer, s, is_number_char);
  // The point alone decides between real and integer: 1.5e3 gives the real 1500, 2. gives the real
  // 2.
  if (std::strchr(lexer->text, '.')) {
    double d = std::strtod(lexer->text, nullptr);
    // Written as a negated comparison so that infinity and NaN both enter; an oversized constant
    // becomes FLT_MAX before the narrowing to float.
    if (!(d <= FLT_MAX)) d = std::isnan(d) ? 0.0 : FLT_MAX;
    if (d < -FLT_MAX) d = -FLT_MAX;
    set_token(lexer, LEX_REAL, r3d_tv_from_float(static_cast<float>(d)));
  } else {
    // A C integer constant: 0x for hexadecimal, a leading 0 for octal; the conversion
    // stops at the first character that does not fit (so 1e5 is 1).
    unsigned long long v = std::strtoull(lexer->text, nullptr, 0);
    set_token(lexer, LEX_INT, static_cast<intptr_t>(v));
  }
}

// The float value of a real token; an integer token converted.
float token_number(const Lexer* lexer) {
  if (lexer->token_kind == LEX_REAL) return r3d_tv_float(lexer->token_value);
  return static_cast<float>(lexer->token_value);
}

// 16.16 from a float, rounded toward zero and clamped to the 32-bit range.
int32_t fixed_from_float(double f) {
  // 1.5 gives 98304 and -0.00001 gives 0. The range tests come before the cast because converting
  // an out-of-range double or a NaN to int32_t is undefined.
  double v = std::trunc(f * 65536.0);
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Takes an optional sign token; true for a minus.
bool take_sign(Lexer* lexer) {
  // Takes one sign at most: in --5 the second minus stays current and the calling reader reports
  // it.
  if (lexer->token_kind == '+') {
    r3d_lex_advance(lexer);
  } else if (lexer->token_kind == '-') {
    r3d_lex_advance(lexer);
    return true;
  }
  return false;
}

// The name of a token kind for messages and traces.
void kind_label(const Lexer* lexer, int32_t kind, char* out, size_t size) {
  // Keywords are looked up only for kinds from 128 up, so a table entry cannot rename a
  // punctuation or built-in kind. Kind '[' prints as [, and LEX_INT prints as 4.
  for (int32_t i = 0; i < lexer->keyword_count; i++)
    if (lexer->keywords[i].kind == kind && kind >= 128) {
      r3d_fmt_print_sized(out, size, "%s", lexer->keywords[i].text);
      return;
    }
  if (is_punctuation(kind))
    r3d_fmt_print_sized(out, size, "%c", char(kind));
  else
    r3d_fmt_print_sized(out, size, "%d", int(kind));
}

}  // namespace

Lexer* r3d_lex_allocate(const LexKeyword* keywords, int32_t keyword_count) {
  auto* lexer = static_cast<Lexer*>(r3d_res_allocate(g_r3d_anchor, sizeof(Lexer), R3D_CLASS_LEXER));
  if (!lexer) return nullptr;
  lexer->text = static_cast<char*>(r3d_res_allocate(lexer, R3D_LEX_TEXT_SIZE, R3D_CLASS_LEXER));
  if (!lexer->text) {
    r3d_res_free(lexer);
    return nullptr;
  }
  lexer->text_size = R3D_LEX_TEXT_SIZE;
  lexer->keywords = keywords;
  // A null table gets a count of 0, so the keyword loops need no null test.
  lexer->keyword_count = keywords ? keyword_count : 0;
  // next_token and on_error are filled from the start, so they are called without a null check.
  lexer->next_token = r3d_lex_next;
  lexer->on_error = r3d_lex_error_none;
  return lexer;
}

void r3d_lex_free(Lexer* lexer) { r3d_res_free(lexer); }

uint8_t r3d_lex_comment_set(Lexer* lexer, uint8_t character) {
  uint8_t old = lexer->comment_char;
  lexer->comment_char = character;
  return old;
}

void r3d_lex_error_none(Lexer*, const char*) {}

R3dLexErrorFn r3d_lex_error_set(Lexer* lexer, R3dLexErrorFn callback) {
  R3dLexErrorFn old = lexer->on_error == r3d_lex_error_none ? nullptr : lexer->on_error;
  lexer->on_error = callback ? callback : r3d_lex_error_none;
  return old;
}

int32_t r3d_lex_push_file(Lexer* lexer, const char* file_name) {
  R3dFile* file = r3d_fs_open_read(file_name, 0, nullptr, nullptr);
  if (!file) return R3D_ERR_NOT_FOUND;
  // The name is borrowed from the file record, which lives as long as the source does.
  LexSource* s = new_source(lexer, file->name);
  if (!s) {
    // The file has no owning source yet, so this path must close it itself.
    r3d_fs_close(file);
    return R3D_ERR_NO_MEMORY;
  }
  r3d_res_add_child(s, file);  // popping the source closes the file
  s->file = file;
  s->next_char = file_next;
  // file_next refuses to read when current is -1, so current gets another value before the first
  // character is fetched.
  s->current = 0;
  file_next(s);
  // The source below keeps its current character and line and goes on from there after the pop.
  s->below = lexer->sources;
  lexer->sources = s;
  return R3D_OK;
}

int32_t r3d_lex_push_string(Lexer* lexer, const char* text, const char* name) {
  LexSource* s = new_source(lexer, name);
  if (!s) return R3D_ERR_NO_MEMORY;
  s->cursor = text ? text : "";
  s->next_char = string_next;
  // An empty or null text starts at -1, so the next advance pops it at once.
  s->current = *s->cursor ? static_cast<unsigned char>(*s->cursor) : -1;
  s->below = lexer->sources;
  lexer->sources = s;
  return R3D_OK;
}

int32_t r3d_lex_pop(Lexer* lexer) {
  LexSource* s = lexer->sources;
  if (!s) return 0;
  // The link is taken out before the block that holds it is freed.
  lexer->sources = s->below;
  r3d_res_free(s);
  return 1;
}

// Each round handles one thing at the current character: blanks, comments, line feeds and ended
// sources loop, while a token returns. Tokens do not run across sources, because the collecting
// loops stop at -1.
void r3d_lex_next(Lexer* lexer) {
  for (;;) {
    LexSource* s = lexer->sources;
    if (!s) {
      set_token(lexer, LEX_END, 0);
      return;
    }
    int c = s->current;
    if (c == -1) {
      r3d_lex_pop(lexer);
      continue;
    }
    // Tested before the other classes, so a comment character such as ; does not come out as
    // punctuation. The zero test keeps a zero byte in a file from starting a comment when none is
    // set.
    if (lexer->comment_char && c == lexer->comment_char) {
      while (c != '\n' && c != -1) c = advance_char(s);
      // The line feed is left current so that the next round counts the line.
      continue;
    }
    if (c == '\n') {
      s->line++;
      advance_char(s);
      continue;
    }
    if (c == '"') {
      read_string(lexer, s);
      return;
    }
    if (is_blank(c)) {
      advance_char(s);
      continue;
    }
    if (is_letter(c)) {
      collect(lexer, s, [](int ch) { return is_letter(ch) || is_digit(ch); });
      int32_t kind = LEX_IDENT;
      // The comparison is case-sensitive and the first matching entry wins; a name over 255
      // characters is compared in its cut form.
      for (int32_t i = 0; i < lexer->keyword_count; i++)
        if (std::strcmp(lexer->keywords[i].text, lexer->text) == 0) {
          kind = lexer->keywords[i].kind;
          break;
        }
      set_token(lexer, kind, r3d_tv_from_ptr(lexer->text));
      return;
    }
    if (is_digit(c)) {
      read_number(lexer, s);
      return;
    }
    // The character is consumed before it is classified, so a bad one gives a single error token
    // and reading moves on.
    advance_char(s);
    if (is_punctuation(c))
      set_token(lexer, c, c);
    else
      set_token(lexer, LEX_ERROR, r3d_tv_from_ptr(MSG_BAD_CHAR));
    return;
  }
}

void r3d_lex_next_traced(Lexer* lexer) {
  r3d_lex_next(lexer);
  // This function can also be called directly, with no callback set.
  if (!lexer->trace) return;
  char label[40];
  char number[40];
  const char* text = nullptr;
  const int32_t kind = lexer->token_kind;
  switch (kind) {
    case LEX_END: r3d_fmt_print(label, "END"); break;
    case LEX_ERROR:
      r3d_fmt_print(label, "ERROR");
      text = r3d_tv_ptr<const char>(lexer->token_value);
      break;
    case LEX_IDENT:
      r3d_fmt_print(label, "IDENT");
      text = lexer->text;
      break;
    case LEX_STRING:
      r3d_fmt_print(label, "STRING");
      text = lexer->text;
      break;
    case LEX_INT:
      r3d_fmt_print(label, "INT");
      r3d_fmt_print(number, "%lld", static_cast<long long>(lexer->token_value));
      text = number;
      break;
    case LEX_REAL:
      r3d_fmt_print(label, "REAL");
      r3d_fmt_print(number, "%g", double(r3d_tv_float(lexer->token_value)));
      text = number;
      break;
    // Keywords and punctuation show just a label, as in <[>; an integer token shows as <INT: 42>.
    default: kind_label(lexer, kind, label, sizeof label); break;
  }
  // The longest labelled text fits: STRING with 255 characters needs 265 characters and the ending
  // zero.
  char line[R3D_LEX_TEXT_SIZE + 64];
  if (text)
    r3d_fmt_print(line, "<%s: %s>", label, text);
  else
    r3d_fmt_print(line, "<%s>", label);
  lexer->trace(line, lexer->trace_user);
}

void r3d_lex_trace_set(Lexer* lexer, R3dLexTraceFn trace, void* user) {
  lexer->trace = trace;
  lexer->trace_user = user;
  lexer->next_token = trace ? r3d_lex_next_traced : r3d_lex_next;
}

void r3d_lex_expect(Lexer* lexer, int32_t kind) {
  // Callers test the token first, since this reports even when the kind already matches. An error
  // token gets no second report here. The message is a local buffer, so a callback that keeps it
  // must copy it.
  if (lexer->token_kind != LEX_ERROR) {
    char label[40];
    char message[64];
    kind_label(lexer, kind, label, sizeof label);
    r3d_fmt_print(message, "'%s' expected", label);
    lexer->on_error(lexer, message);
  }
  while (lexer->token_kind != kind && lexer->token_kind != LEX_END) r3d_lex_advance(lexer);
}

void r3d_lex_position(const Lexer* lexer, char* out, size_t size) {
  R3D_ASSERT(size != 0);
  // Still returns when the assertion lets execution go on; a null out is ignored without a report.
  if (size == 0 || !out) return;
  const LexSource* s = lexer->sources;
  if (!s || !s->name)
    out[0] = 0;
  else
    r3d_fmt_print_sized(out, size, "%s(%d)", s->name, int(s->line));
}

// Reinterprets the stored bits, so the result has no meaning for an integer token.
float r3d_lex_token_float(const Lexer* lexer) { return r3d_tv_float(lexer->token_value); }

// 3 gives 196608 and -2.5 gives -163840. Integers keep their low 16 bits in the upper half;
// working in uint32_t makes the shift and the negation wrap.
int32_t r3d_lex_read_fixed(Lexer* lexer) {
  const bool negative = take_sign(lexer);
  uint32_t v = 0;
  if (lexer->token_kind == LEX_REAL)
    v = static_cast<uint32_t>(fixed_from_float(r3d_tv_float(lexer->token_value)));
  else if (lexer->token_kind == LEX_INT)
    v = static_cast<uint32_t>(lexer->token_value) << 16;
  else
    lexer->on_error(lexer, MSG_FIXED);
  // Advancing even past a wrong token guarantees progress, which the list readers depend on.
  r3d_lex_advance(lexer);
  return static_cast<int32_t>(negative ? 0u - v : v);
}

float r3d_lex_read_float(Lexer* lexer) {
  const bool negative = take_sign(lexer);
  float v = 0.0f;
  if (lexer->token_kind == LEX_REAL || lexer->token_kind == LEX_INT)
    v = token_number(lexer);
  else
    lexer->on_error(lexer, MSG_FLOAT);
  r3d_lex_advance(lexer);
  return negative ? -v : v;
}

// A real token is reported and gives 0, not cut to an integer. Negating in uint32_t lets
// -2147483648 come out exactly.
int32_t r3d_lex_read_int(Lexer* lexer) {
  const bool negative = take_sign(lexer);
  uint32_t v = 0;
  if (lexer->token_kind == LEX_INT)
    v = static_cast<uint32_t>(lexer->token_value);
  else
    lexer->on_error(lexer, MSG_INT);
  r3d_lex_advance(lexer);
  return static_cast<int32_t>(negative ? 0u - v : v);
}

namespace {

template <typename T, T (*read)(Lexer*)>
int32_t read_vector(Lexer* lexer, T* out, int32_t max) {
  if (lexer->token_kind != '[') r3d_lex_expect(lexer, '[');
  if (lexer->token_kind != '[') return 0;
  r3d_lex_advance(lexer);
  int32_t n = 0;
  for (;;) {
    // Reached after a comma, so a list of exactly max values has already returned below. With max
    // 2, [1, 2, 3] is reported, skipped to its bracket and returns 3.
    if (n >= max) {
      // The list holds more than max values: skip to its end.
      r3d_lex_expect(lexer, ']');
      if (lexer->token_kind == ']') r3d_lex_advance(lexer);
      return max + 1;
    }
    out[n++] = read(lexer);
    if (lexer->token_kind == ']') {
      r3d_lex_advance(lexer);
      return n;
    }
    // A missing comma drops the tokens up to the next one: [1 2, 3] stores 1 and 3.
    if (lexer->token_kind != ',') r3d_lex_expect(lexer, ',');
    if (lexer->token_kind != ',') return n;  // the end of the input
    r3d_lex_advance(lexer);
  }
}

template <typename T, T (*read)(Lexer*)>
int32_t read_vectors(Lexer* lexer, T* out, int32_t step, int32_t count) {
  if (lexer->token_kind != '[') r3d_lex_expect(lexer, '[');
  if (lexer->token_kind != '[') return 0;
  r3d_lex_advance(lexer);
  int32_t i = 0;
  for (;;) {
    if (i >= count) {
      // count inner lists are read: the closing bracket must follow.
      if (lexer->token_kind != ']') r3d_lex_expect(lexer, ']');
      if (lexer->token_kind == ']') r3d_lex_advance(lexer);
      return i;
    }
    // Row i starts at out[i * step]. The inner count is not passed on, so a short inner list
    // leaves the rest of its row as it was.
    read_vector<T, read>(lexer, out + size_t(i) * size_t(step), step);
    i++;
    if (lexer->token_kind == ']') {
      r3d_lex_advance(lexer);
      return i;
    }
    // After the last allowed list a comma is not wanted; the top of the loop asks for the closing
    // bracket instead.
    if (i >= count) continue;
    if (lexer->token_kind != ',') r3d_lex_expect(lexer, ',');
    if (lexer->token_kind != ',') return i;
    r3d_lex_advance(lexer);
  }
}

}  // namespace

int32_t r3d_lex_read_fixed_vector(Lexer* lexer, int32_t* out, int32_t max) {
  return read_vector<int32_t, r3d_lex_read_fixed>(lexer, out, max);
}
int32_t r3d_lex_read_float_vector(Lexer* lexer, float* out, int32_t max) {
  return read_vector<float, r3d_lex_read_float>(lexer, out, max);
}
int32_t r3d_lex_read_fixed_vectors(Lexer* lexer, int32_t* out, int32_t step, int32_t count) {
  return read_vectors<int32_t, r3d_lex_read_fixed>(lexer, out, step, count);
}
int32_t r3d_lex_read_float_vectors(Lexer* lexer, float* out, int32_t step, int32_t count) {
  return read_vectors<float, r3d_lex_read_float>(lexer, out, step, count);
}
