// Error reports, the scratch block, the shared string and bounded formatted output of the
// 3D library.
//
// The library never returns an error text: it composes every report into one message
// buffer and hands it to the current error handler table. A fatal handler must not
// return (the game's shows the text and ends the process; tests throw); the library
// still leaves its state sound after a fatal report, so a handler that returns does no
// harm beyond what it reported.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "r3d/core/r3d_base.h"

// The error handler table.
struct ErrorHandler {
  intptr_t reserved;                     // never read
  void (*warning)(const char* message);  // a warning; returns to the library
  void (*fatal)(const char* message);    // a fatal error or failed assertion; must not return
};

// Size of the message buffer and length of the two report prefixes.
constexpr size_t R3D_ERR_TEXT_SIZE = 128;
constexpr size_t R3D_ERR_PREFIX_LENGTH = 9;
// The prefixes of fatal and warning messages (exactly 9 characters each).
extern const char R3D_ERR_FATAL_PREFIX[];
extern const char R3D_ERR_WARNING_PREFIX[];

// The message buffer of the last report. A message that does not fit ends in "...".
extern char g_r3d_err_text[R3D_ERR_TEXT_SIZE];
// The current error handler table (null: the host layer's default).
extern const ErrorHandler* g_r3d_err_handler;

// Installs an error handler table (null: the default); returns the one current before.
const ErrorHandler* r3d_err_handler_set(const ErrorHandler* handler);
// The host layer's default table: warnings to the host text output, fatal errors to the
// host text output and then the end of the process with exit code 10.
const ErrorHandler* r3d_err_handler_default();

// Fatal report: the fatal prefix and the formatted text.
void r3d_err_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Warning: the warning prefix and the formatted text.
void r3d_err_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Fatal report with a position prefix made from the source name and line.
void r3d_err_fatal_at(const char* source, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Failed consistency check: the source name, line and the text of the failed condition.
void r3d_err_assert(const char* expression, const char* source, int line);
// The same with a second message format; nothing in the library calls it.
void r3d_err_assert_other(const char* expression, const char* source, int line);
// Fills the operations of a chunk file table that a format does not support.
void r3d_err_unsupported();

// Reports a failed condition through r3d_err_assert. Each source file defines
// R3D_SOURCE, its short name (at most 11 characters), before it uses the macro.
#define R3D_ASSERT(cond)                                      \
  do {                                                        \
    if (!(cond)) r3d_err_assert(#cond, R3D_SOURCE, __LINE__); \
  } while (0)

// Takes the scratch block: at least size bytes. Fatal when someone else holds it; null
// when it cannot grow. A block that did not grow keeps what its last user left.
void* r3d_scratch_allocate(size_t size);
// Marks the scratch block free again.
void r3d_scratch_release();
// Frees the scratch block (fatal while it is held).
void r3d_scratch_flush();
// The scratch block's capacity in bytes.
size_t r3d_scratch_size();
// Forgets the scratch block without freeing it (its memory went with the core anchor).
void r3d_scratch_forget();

// The shared string: one text at a time, overwritten by the next user.
constexpr size_t R3D_STRING_SIZE = 512;
extern char g_r3d_string[R3D_STRING_SIZE];
char* r3d_scratch_string();
size_t r3d_scratch_string_size();

// printf-style formatting into buffer, at most size bytes with the terminating zero;
// returns the number of characters written (a truncated text counts what fits). Nothing
// is written when size is 0.
int r3d_fmt_print_sized(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int r3d_fmt_vprint_sized(char* buffer, size_t size, const char* format, va_list args);
// Formatting into a character array: the array's own size bounds the text (a pointer
// does not compile, so no caller can format without a bound).
template <size_t N>
constexpr size_t r3d_array_size(char (&)[N]) {
  return N;
}
#define r3d_fmt_print(buffer, ...) r3d_fmt_print_sized((buffer), r3d_array_size(buffer), __VA_ARGS__)
// Formats into the shared string and hands the text and its length to the host's text
// output; returns the number of characters.
int r3d_host_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// scanf-style scan of text; returns the number of values stored. String conversions
// must carry a width.
int r3d_fmt_scan(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));
