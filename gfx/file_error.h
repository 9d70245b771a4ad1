// Failure reports of the picture and palette file readers and writers (PCX, IFF, raw
// palettes). A reader that fails returns null or false and leaves one line here that
// names the file and says what is wrong; the caller shows or logs it as it sees fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The text of the last failure ("" before the first one). Valid until the next failure.
const char* gfx_file_error();

// Records a failure: "<path>: <formatted reason>". Always returns false, so that a reader
// can `return gfx_file_fail(...)` from a bool function.
bool gfx_file_fail(const char* path, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Clears the failure text (tests use it to see that a call reported nothing).
void gfx_file_error_clear();

// Reads a whole file into a new malloc'd block (free it with std::free). Fails when the
// file cannot be opened or read, or holds more than max_bytes; *size_out gets its length.
// A file of length 0 gives a non-null block of length 0.
uint8_t* gfx_read_whole_file(const char* path, size_t max_bytes, size_t* size_out);

// The length of a file that must hold at most max_bytes, or -1 (with the reason recorded;
// `kind` names what the file is, e.g. "font file") when it cannot be opened or measured or
// is larger.
long gfx_file_length(const char* path, size_t max_bytes, const char* kind);

// Opens a file for reading in binary, or null (with the reason recorded) when no name is
// given or it cannot be opened.
FILE* gfx_open_file(const char* path);
