// Shared helpers of the fuzz targets: a working folder of the process's own, and the
// fuzz input written to a file there for the readers that take a path.
#pragma once

#include <cstddef>
#include <cstdint>

// The process's own working folder (under $TMPDIR, else /tmp), made on first use and
// removed at exit. Returns its absolute path.
const char* fuzz_dir();

// Makes the working folder the current directory, for the readers of game names (which
// are relative to the data folder, the working directory). libFuzzer reads its corpus
// files by the paths it was given, so such targets must be given absolute paths.
void fuzz_enter_dir();

// Writes the bytes to the file of that name in the working folder (replacing what the
// last input left there) and returns its absolute path. The name is reused by every
// input, so the folder never grows.
const char* fuzz_write_file(const char* name, const uint8_t* data, size_t size);

// The bytes as a NUL-terminated text in a buffer of the process's own (valid until the
// next call), for readers of texts in memory.
const char* fuzz_text(const uint8_t* data, size_t size);
