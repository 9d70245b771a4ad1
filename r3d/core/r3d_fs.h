// The filesystem wrappers through which the whole 3D library reaches files: an open file
// is a record block (class 21) under the core anchor that holds the host's handle;
// freeing the record closes the host file. Each wrapper checks that its hook entry
// exists (an assertion report) before it calls it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "r3d/core/r3d_host.h"

// An open file (a block of class 21).
struct R3dFile {
  void* handle;      // the host's handle
  int32_t mode;      // 0 read, 1 write
  int32_t kind;      // the sniff answer when reading, the format when writing
  const char* name;  // the file name (kept in the same block)
};

// Opens for reading; with a sniff length and callback the answer goes to *kind (and to
// the record). Null when the file cannot be opened.
R3dFile* r3d_fs_open_read(const char* name, size_t sniff_length, R3dSniffFn sniff, int32_t* kind);
// Opens for writing in the format. Null when the file cannot be made.
R3dFile* r3d_fs_open_write(const char* name, int32_t format);
// Frees the record, which closes the host file.
void r3d_fs_close(R3dFile* file);
// The destructor of class 21: closes the host file.
void r3d_fs_close_host(void* area, uint32_t class_id, uint32_t block_bytes);

int32_t r3d_fs_eof(R3dFile* file);
int32_t r3d_fs_getchar(R3dFile* file);
int32_t r3d_fs_putchar(int32_t character, R3dFile* file);
size_t r3d_fs_read(void* buffer, size_t size, size_t count, R3dFile* file);
size_t r3d_fs_write(const void* buffer, size_t size, size_t count, R3dFile* file);
char* r3d_fs_gets(char* buffer, size_t size, R3dFile* file);
int32_t r3d_fs_puts(const char* text, R3dFile* file);
int32_t r3d_fs_skip(long count, R3dFile* file);
int32_t r3d_fs_attributes(const char* name, int32_t kind, void* out);
// The file's size in bytes, or -1 when the host cannot tell (the entry may be missing).
int64_t r3d_fs_size(R3dFile* file);
// Renames and removes closed files by name; -1 when the host has no such entry or fails.
int32_t r3d_fs_rename(const char* from, const char* to);
int32_t r3d_fs_remove(const char* name);
// Formats into the shared string (bounded) and writes it; returns the characters written.
int r3d_fs_printf(R3dFile* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
