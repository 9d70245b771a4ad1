// Failure reports of the picture and palette file readers, and the whole-file reader.
#include "gfx/file_error.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Keeps one shared line of text for the latest failure and gives the readers helpers that fill it.
// gfx_file_fail formats the line, and the functions that open, measure and read files end their
// failing paths through it, so a caller sees null or -1 and then asks gfx_file_error for the
// reason. A success leaves the old text in place, so the return value, not the text, tells whether
// a call failed.
static char s_file_error[512];

const char* gfx_file_error() { return s_file_error; }

void gfx_file_error_clear() { s_file_error[0] = '\0'; }

bool gfx_file_fail(const char* path, const char* format, ...) {
  int n = snprintf(s_file_error, sizeof s_file_error, "%s: ", path ? path : "(no file name)");
  if (n < 0) n = 0;
  // snprintf returns the length the prefix wanted, which can exceed the buffer: a path of 600
  // characters fills it and leaves no room for a reason.
  if (static_cast<size_t>(n) < sizeof s_file_error) {
    va_list args;
    va_start(args, format);
    vsnprintf(s_file_error + n, sizeof s_file_error - static_cast<size_t>(n), format, args);
    va_end(args);
  }
  return false;
}

uint8_t* gfx_read_whole_file(const char* path, size_t max_bytes, size_t* size_out) {
  *size_out = 0;
  FILE* f = gfx_open_file(path);
  if (!f) return nullptr;
  // The length comes from seeking to the end; the read below checks it again.
  long length = -1;
  if (fseek(f, 0, SEEK_END) == 0) length = ftell(f);
  if (length < 0 || fseek(f, 0, SEEK_SET) != 0) {
    fclose(f);
    gfx_file_fail(path, "cannot read (not a seekable file)");
    return nullptr;
  }
  if (static_cast<unsigned long>(length) > max_bytes) {
    fclose(f);
    gfx_file_fail(path, "file of %ld bytes is larger than the %zu bytes allowed", length, max_bytes);
    return nullptr;
  }
  size_t size = static_cast<size_t>(length);
  // An empty file still asks for one byte, because malloc(0) may return null and would look like
  // running out of memory.
  uint8_t* data = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!data) {
    fclose(f);
    gfx_file_fail(path, "out of memory for %zu bytes", size);
    return nullptr;
  }
  size_t got = size ? fread(data, 1, size, f) : 0;
  // ferror must be asked before fclose ends the stream. A file that shrank since it was measured
  // shows up as got below size.
  bool failed = ferror(f) != 0;
  fclose(f);
  if (failed || got != size) {
    std::free(data);
    gfx_file_fail(path, "read error after %zu of %zu bytes", got, size);
    return nullptr;
  }
  *size_out = size;
  return data;
}

long gfx_file_length(const char* path, size_t max_bytes, const char* kind) {
  FILE* f = gfx_open_file(path);
  if (!f) return -1;
  long length = -1;
  if (fseek(f, 0, SEEK_END) == 0) length = ftell(f);
  fclose(f);
  if (length < 0) return gfx_file_fail(path, "cannot read (not a seekable file)"), -1;
  if ((unsigned long)length > max_bytes)
    return gfx_file_fail(path, "%s of %ld bytes is larger than the %zu bytes allowed", kind, length, max_bytes), -1;
  return length;
}

FILE* gfx_open_file(const char* path) {
  if (!path) return gfx_file_fail(path, "no file name given"), nullptr;
  FILE* f = fopen(path, "rb");
  if (!f) gfx_file_fail(path, "cannot open (%s)", strerror(errno));
  return f;
}
