// A small tokenizer for the 3D library's text inputs. It reads from a stack of sources
// (files and strings): when the top source ends, reading goes on in the one below. It
// makes identifiers (mapped through an optional keyword table), strings, integers, real
// numbers and single punctuation characters, keeps a line number per source, and has
// readers for signed numbers and bracketed lists with error recovery. Bad input never
// stops it: error tokens carry a message, the readers report through on_error and go
// on, and r3d_lex_expect resynchronises on the expected token.
#pragma once

#include <cstddef>
#include <cstdint>

#include "r3d/core/r3d_fs.h"

// Token kinds; a punctuation character is its own kind (its character code), a keyword
// the kind its table gives (the setup parser's use 128 and 129).
enum R3dLexKind : int32_t {
  LEX_END = 0,     // no source left
  LEX_ERROR = 1,   // value: the message text
  LEX_IDENT = 2,   // value: the text
  LEX_STRING = 3,  // value: the text
  LEX_INT = 4,     // value: the integer
  LEX_REAL = 5,    // value: the 32 bits of the float
};

// Size of the token text buffer (the longest token is one less).
constexpr size_t R3D_LEX_TEXT_SIZE = 256;

struct Lexer;

// One keyword: its text and the token kind it gives.
struct LexKeyword {
  const char* text;
  int32_t kind;
};

typedef void (*R3dLexErrorFn)(Lexer* lexer, const char* message);
typedef void (*R3dLexTraceFn)(const char* text, void* user);
typedef void (*R3dLexNextFn)(Lexer* lexer);

// One source (24 bytes in spirit; a class-37 child of the lexer).
struct LexSource {
  LexSource* below;                         // the source under this one
  const char* name;                         // the file name, or the name word a string source was given
  int32_t line;                             // from 1
  int32_t current;                          // the current character (0..255), -1 at the end
  int32_t (*next_char)(LexSource* source);  // advances and returns the new current character
  R3dFile* file;                            // a file source's record (closed when the source is popped)
  const char* cursor;                       // a string source's next character
};

// A lexer (a block of class 37 under the core anchor).
struct Lexer {
  LexSource* sources;    // the top source, or null
  int32_t token_kind;    // the current token's kind
  intptr_t token_value;  // a text pointer, an integer, or the bits of a float
  const LexKeyword* keywords;
  int32_t keyword_count;
  uint8_t comment_char;     // 0: none; a comment runs to the end of its line
  R3dLexNextFn next_token;  // r3d_lex_next or r3d_lex_next_traced: callers advance through it
  R3dLexTraceFn trace;
  void* trace_user;
  char* text;              // the token text buffer (class-37 child of the lexer)
  size_t text_size;        // R3D_LEX_TEXT_SIZE
  R3dLexErrorFn on_error;  // the error report; the default does nothing
};

// A lexer with the keyword table (kept, not copied), or null when there is no memory.
Lexer* r3d_lex_allocate(const LexKeyword* keywords, int32_t keyword_count);
// Frees the lexer with its sources (closing their files).
void r3d_lex_free(Lexer* lexer);
// Sets the comment character; returns the previous one.
uint8_t r3d_lex_comment_set(Lexer* lexer, uint8_t character);
// Sets the error report (null: the default that does nothing); returns the previous one,
// or null when that was the default.
R3dLexErrorFn r3d_lex_error_set(Lexer* lexer, R3dLexErrorFn callback);
// The default error report: does nothing.
void r3d_lex_error_none(Lexer* lexer, const char* message);
// Pushes a file source. 0, 4098 when the file cannot be opened, 4099 without memory.
int32_t r3d_lex_push_file(Lexer* lexer, const char* file_name);
// Pushes a string source (the text is read in place). 0, or 4099 without memory.
int32_t r3d_lex_push_string(Lexer* lexer, const char* text, const char* name);
// Pops and frees the top source; 1 when there was one, else 0.
int32_t r3d_lex_pop(Lexer* lexer);
// Reads the next token into token_kind and token_value.
void r3d_lex_next(Lexer* lexer);
// r3d_lex_next, then trace(description, user) with a description of the token.
void r3d_lex_next_traced(Lexer* lexer);
// With a callback, next_token becomes the traced variant; with null, r3d_lex_next again.
void r3d_lex_trace_set(Lexer* lexer, R3dLexTraceFn trace, void* user);
// Advances through next_token.
inline void r3d_lex_advance(Lexer* lexer) { lexer->next_token(lexer); }
// Reports that kind was expected (unless the current token is an error token), then
// reads tokens until the current one is of that kind or the end.
void r3d_lex_expect(Lexer* lexer, int32_t kind);
// Formats the top source's name and line into out (at most size bytes; empty without a
// source or a name). A size of 0 is an assertion report.
void r3d_lex_position(const Lexer* lexer, char* out, size_t size);
// The current token's value as a float (for LEX_REAL).
float r3d_lex_token_float(const Lexer* lexer);

// Readers; each starts at the current token and leaves the lexer after what it read.
// Numbers take an optional sign token first; a token of the wrong kind is reported,
// passed over, and gives 0.
int32_t r3d_lex_read_fixed(Lexer* lexer);
float r3d_lex_read_float(Lexer* lexer);
int32_t r3d_lex_read_int(Lexer* lexer);
// "[a, b, ...]": the number of values read (max + 1 when the list holds more than max).
int32_t r3d_lex_read_fixed_vector(Lexer* lexer, int32_t* out, int32_t max);
int32_t r3d_lex_read_float_vector(Lexer* lexer, float* out, int32_t max);
// "[[...], [...], ...]": up to count inner lists of at most step values, stored step
// values apart; the number of inner lists read.
int32_t r3d_lex_read_fixed_vectors(Lexer* lexer, int32_t* out, int32_t step, int32_t count);
int32_t r3d_lex_read_float_vectors(Lexer* lexer, float* out, int32_t step, int32_t count);
