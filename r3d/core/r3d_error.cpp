// Error reports, the scratch block, the shared string and formatted output.
#include "r3d/core/r3d_error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "r3d/core/r3d_block.h"
#include "r3d/core/r3d_core.h"
#include "r3d/core/r3d_host.h"

// Composes reports in one message buffer and passes them to an entry of the current handler table,
// falling back to a built-in table that writes to the host's text output. It also keeps one
// reusable scratch block, which a single user holds between allocate and release, and a shared
// string that host printing formats into. Buffer, block and string are global, so each new use
// overwrites the last one's content.
#define R3D_SOURCE "r3d_error"

const char R3D_ERR_FATAL_PREFIX[] = "Fatal  : ";
const char R3D_ERR_WARNING_PREFIX[] = "Warning: ";
// The extra 1 is the terminating zero, which `prefixed` leaves out when it copies exactly 9
// characters.
static_assert(sizeof R3D_ERR_FATAL_PREFIX == R3D_ERR_PREFIX_LENGTH + 1, "fatal prefix length");
static_assert(sizeof R3D_ERR_WARNING_PREFIX == R3D_ERR_PREFIX_LENGTH + 1, "warning prefix length");

char g_r3d_err_text[R3D_ERR_TEXT_SIZE];
const ErrorHandler* g_r3d_err_handler = nullptr;
char g_r3d_string[R3D_STRING_SIZE];

namespace {

void print_default(const char* message) {
  const HostOps* host = r3d_host_ops();
  // Without a host text output the message is dropped silently.
  if (!host->text_output) return;
  host->text_output(message, std::strlen(message));
  host->text_output("\n", 1);
}
void default_warning(const char* message) { print_default(message); }
[[noreturn]] void default_fatal(const char* message) {
  print_default(message);
  // `_Exit` skips the stdio flush and the exit handlers, so buffered output has to be flushed here
  // first.
  std::fflush(nullptr);
  std::_Exit(10);
}

const ErrorHandler s_default_handler = {0, default_warning, default_fatal};

// Resolved anew for each report, so a newly installed table counts from the next report on.
const ErrorHandler* handler() { return g_r3d_err_handler ? g_r3d_err_handler : &s_default_handler; }

// Formats into the message buffer from offset on; a text that does not fit ends in "...".
void compose(size_t offset, const char* format, va_list args) {
  char* out = g_r3d_err_text + offset;
  const size_t room = sizeof g_r3d_err_text - offset;
  int n = std::vsnprintf(out, room, format, args);
  // `vsnprintf` returns the length the whole text needed. After a 9-character prefix the room is
  // 119, so a text of 119 characters or more is cut and bytes 124 to 127 become the dots and the
  // zero. With less than 4 bytes of room the dots would overwrite the position prefix, so the
  // plain cut stands.
  if (n >= 0 && size_t(n) >= room && room >= 4) std::memcpy(g_r3d_err_text + sizeof g_r3d_err_text - 4, "...", 4);
}

// The text of a report: fatal or warning, with its entry present (else the process ends).
void deliver(void (*entry)(const char*)) {
  if (!entry) std::abort();
  entry(g_r3d_err_text);
}

void prefixed(const char* prefix, const char* format, va_list args) {
  std::memcpy(g_r3d_err_text, prefix, R3D_ERR_PREFIX_LENGTH);
  compose(R3D_ERR_PREFIX_LENGTH, format, args);
}

// The scratch block.
void* s_scratch = nullptr;
size_t s_scratch_capacity = 0;
size_t s_scratch_last_request = 0;
int32_t s_scratch_in_use = 0;

}  // namespace

// The result is null when no table was ever installed; passing that null back later selects the
// default again.
const ErrorHandler* r3d_err_handler_set(const ErrorHandler* h) {
  const ErrorHandler* old = g_r3d_err_handler;
  g_r3d_err_handler = h ? h : &s_default_handler;
  return old;
}

const ErrorHandler* r3d_err_handler_default() { return &s_default_handler; }

void r3d_err_fatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  prefixed(R3D_ERR_FATAL_PREFIX, format, args);
  va_end(args);
  deliver(handler()->fatal);
}

void r3d_err_warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  prefixed(R3D_ERR_WARNING_PREFIX, format, args);
  va_end(args);
  deliver(handler()->warning);
}

void r3d_err_fatal_at(const char* source, int line, const char* format, ...) {
  int n = std::snprintf(g_r3d_err_text, sizeof g_r3d_err_text, "%s(%d): ", source ? source : "?", line);
  // Clamps the would-be length to the buffer: a 200-character source name gives offset 127, which
  // leaves `compose` room for the terminating zero alone.
  size_t offset = n < 0 ? 0 : size_t(n) < sizeof g_r3d_err_text ? size_t(n) : sizeof g_r3d_err_text - 1;
  va_list args;
  va_start(args, format);
  compose(offset, format, args);
  va_end(args);
  deliver(handler()->fatal);
}

namespace {
// Both formats must take source, line and expression in this order.
void assert_report(const char* format, const char* expression, const char* source, int line) {
  void (*fatal)(const char*) = handler()->fatal;
  if (!fatal) std::abort();
  std::snprintf(g_r3d_err_text, sizeof g_r3d_err_text, format, source ? source : "?", line,
                expression ? expression : "?");
  fatal(g_r3d_err_text);
}
}  // namespace

void r3d_err_assert(const char* expression, const char* source, int line) {
  assert_report("%s(%d): assertion failed: %s", expression, source, line);
}

void r3d_err_assert_other(const char* expression, const char* source, int line) {
  assert_report("%s, line %d: check failed: %s", expression, source, line);
}

void r3d_err_unsupported() { r3d_err_fatal_at("r3d_cfile", 1, "operation not supported by this file format"); }

// ---- scratch block ----

void* r3d_scratch_allocate(size_t size) {
  // If the fatal handler returns, the caller gets null and the current holder keeps its block
  // untouched.
  if (s_scratch_in_use) {
    r3d_err_fatal("the scratch block is held by another user");
    return nullptr;
  }
  s_scratch_last_request = size;
  // The block only grows: after a request for 1000 bytes, one for 400 reuses it and one for 2000
  // replaces it without carrying the content over. The null test makes even a first request of
  // size 0 allocate.
  if (size > s_scratch_capacity || !s_scratch) {
    r3d_res_free(s_scratch);
    s_scratch = r3d_res_allocate(g_r3d_anchor, size, R3D_CLASS_SCRATCH);
    // After a failed allocation capacity is 0 and the block is not marked held, so a later call
    // can try again.
    s_scratch_capacity = s_scratch ? size : 0;
    if (!s_scratch) return nullptr;
  }
  s_scratch_in_use = 1;
  return s_scratch;
}

// The memory stays allocated for the next user.
void r3d_scratch_release() { s_scratch_in_use = 0; }

void r3d_scratch_flush() {
  if (s_scratch_in_use) {
    r3d_err_fatal("the scratch block is flushed while it is held");
    return;
  }
  r3d_res_free(s_scratch);
  s_scratch = nullptr;
  s_scratch_capacity = 0;
}

size_t r3d_scratch_size() { return s_scratch_capacity; }

void r3d_scratch_forget() {
  s_scratch = nullptr;
  s_scratch_capacity = 0;
  s_scratch_last_request = 0;
  // Clearing the hold too lets the next allocation start afresh even if the block was held.
  s_scratch_in_use = 0;
}

// ---- shared string and formatted output ----

char* r3d_scratch_string() { return g_r3d_string; }
size_t r3d_scratch_string_size() { return sizeof g_r3d_string; }

int r3d_fmt_vprint_sized(char* buffer, size_t size, const char* format, va_list args) {
  if (!buffer || size == 0) return 0;
  int n = std::vsnprintf(buffer, size, format, args);
  if (n < 0) {
    buffer[0] = 0;
    return 0;
  }
  // Counts what was stored, not what was needed: 20 characters into a 16-byte buffer return 15.
  return size_t(n) < size ? n : int(size - 1);
}

int r3d_fmt_print_sized(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = r3d_fmt_vprint_sized(buffer, size, format, args);
  va_end(args);
  return n;
}

int r3d_host_print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Arguments must not point into the shared string, since `vsnprintf` does not allow its source
  // and target to overlap.
  int n = r3d_fmt_vprint_sized(g_r3d_string, sizeof g_r3d_string, format, args);
  va_end(args);
  const HostOps* host = r3d_host_ops();
  if (host->text_output) host->text_output(g_r3d_string, size_t(n));
  return n;
}

int r3d_fmt_scan(const char* text, const char* format, ...) {
  if (!text) return 0;
  va_list args;
  va_start(args, format);
  int n = std::vsscanf(text, format, args);
  va_end(args);
  // `vsscanf` gives a negative value when the text ends before the first conversion; callers see
  // that as 0 values stored.
  return n < 0 ? 0 : n;
}
