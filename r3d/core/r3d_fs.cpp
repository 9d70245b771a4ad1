// Filesystem wrappers over the filesystem hook table.
#include "r3d/core/r3d_fs.h"

#include <cstdarg>
#include <cstring>

#include "r3d/core/r3d_block.h"
#include "r3d/core/r3d_core.h"
#include "r3d/core/r3d_error.h"

// Passes file calls on to the current FilesystemOps table, which is looked up afresh on each call.
// Opening gets a handle from the host and make_record wraps it in a block; the stream wrappers
// then hand that handle back to the table. Closing only frees the block, and r3d_fs_close_host
// gives the handle back to the host. A missing entry becomes the wrapper's own failure value, with
// a report first except for size, rename and remove.
#define R3D_SOURCE "r3d_fs"

namespace {

// The hook table with the entry checked; null (after the report) when it is missing.
template <typename Fn>
const FilesystemOps* ops_with(Fn FilesystemOps::*entry, const char* text, int line) {
  const FilesystemOps* ops = r3d_fs_ops();
  if (!(ops->*entry)) {
    r3d_err_assert(text, R3D_SOURCE, line);
    return nullptr;
  }
  return ops;
}
// The line number is taken where the macro is used, so a report points at the wrapper;
// R3D_FS_OPS(close) reports the text "fs->close".
#define R3D_FS_OPS(entry) ops_with(&FilesystemOps::entry, "fs->" #entry, __LINE__)

R3dFile* make_record(void* handle, int32_t mode, int32_t kind, const char* name) {
  const size_t length = std::strlen(name);
  // One block holds the record and, straight after it, the name with its terminator: "a.bin" adds
  // 5 + 1 bytes. The name therefore lives exactly as long as the record.
  auto* file = static_cast<R3dFile*>(r3d_res_allocate(g_r3d_anchor, sizeof(R3dFile) + length + 1, R3D_CLASS_FILE));
  if (!file) {
    // No record will own the handle now, so it is closed here or it would stay open.
    const FilesystemOps* ops = R3D_FS_OPS(close);
    if (ops) ops->close(handle);
    return nullptr;
  }
  file->handle = handle;
  file->mode = mode;
  file->kind = kind;
  char* copy = reinterpret_cast<char*>(file + 1);
  std::memcpy(copy, name, length + 1);
  file->name = copy;
  return file;
}

}  // namespace

R3dFile* r3d_fs_open_read(const char* name, size_t sniff_length, R3dSniffFn sniff, int32_t* kind) {
  const FilesystemOps* ops = R3D_FS_OPS(open_read);
  if (!ops || !name) return nullptr;
  // The host may leave the answer unwritten, as the default table does when nothing is sniffed;
  // kind is then 0.
  int32_t answer = 0;
  void* handle = ops->open_read(name, sniff_length, sniff, &answer);
  if (!handle) return nullptr;
  if (kind) *kind = answer;
  return make_record(handle, 0, answer, name);
}

R3dFile* r3d_fs_open_write(const char* name, int32_t format) {
  const FilesystemOps* ops = R3D_FS_OPS(open_write);
  if (!ops || !name) return nullptr;
  void* handle = ops->open_write(name, format);
  if (!handle) return nullptr;
  return make_record(handle, 1, format, name);
}

void r3d_fs_close(R3dFile* file) { r3d_res_free(file); }

void r3d_fs_close_host(void* area, uint32_t, uint32_t) {
  auto* file = static_cast<R3dFile*>(area);
  if (!file->handle) return;
  if (const FilesystemOps* ops = R3D_FS_OPS(close)) ops->close(file->handle);
  // Cleared so that a second pass over the same record returns early instead of closing the handle
  // twice.
  file->handle = nullptr;
}

int32_t r3d_fs_eof(R3dFile* file) {
  const FilesystemOps* ops = R3D_FS_OPS(eof);
  // A missing entry counts as end of file, so that a loop reading until the end stops.
  return ops ? ops->eof(file->handle) : 1;
}

int32_t r3d_fs_getchar(R3dFile* file) {
  const FilesystemOps* ops = R3D_FS_OPS(getchar);
  return ops ? ops->getchar(file->handle) : -1;
}

int32_t r3d_fs_putchar(int32_t character, R3dFile* file) {
  const FilesystemOps* ops = R3D_FS_OPS(putchar);
  return ops ? ops->putchar(character, file->handle) : -1;
}

size_t r3d_fs_read(void* buffer, size_t size, size_t count, R3dFile* file) {
  const FilesystemOps* ops = R3D_FS_OPS(read);
  return ops ? ops->read(buffer, size, count, file->handle) : 0;
}

size_t r3d_fs_write(const void* buffer, size_t size, size_t count, R3dFile* file) {
  const FilesystemOps* ops = R3D_FS_OPS(write);
  return ops ? ops->write(buffer, size, count, file->handle) : 0;
}

char* r3d_fs_gets(char* buffer, size_t size, R3dFile* file) {
  const FilesystemOps* ops = R3D_FS_OPS(gets);
  return ops ? ops->gets(buffer, size, file->handle) : nullptr;
}

int32_t r3d_fs_puts(const char* text, R3dFile* file) {
  const FilesystemOps* ops = R3D_FS_OPS(puts);
  return ops ? ops->puts(text, file->handle) : -1;
}

int32_t r3d_fs_skip(long count, R3dFile* file) {
  const FilesystemOps* ops = R3D_FS_OPS(skip);
  return ops ? ops->skip(count, file->handle) : -1;
}

int32_t r3d_fs_attributes(const char* name, int32_t kind, void* out) {
  const FilesystemOps* ops = R3D_FS_OPS(attributes);
  return ops ? ops->attributes(name, kind, out) : -1;
}

int64_t r3d_fs_size(R3dFile* file) {
  // These last three entries are optional, so they are tested here directly and their absence
  // gives -1 without an assertion report.
  const FilesystemOps* ops = r3d_fs_ops();
  return ops->size && file ? ops->size(file->handle) : -1;
}

int32_t r3d_fs_rename(const char* from, const char* to) {
  const FilesystemOps* ops = r3d_fs_ops();
  return ops->rename && from && to ? ops->rename(from, to) : -1;
}

int32_t r3d_fs_remove(const char* name) {
  const FilesystemOps* ops = r3d_fs_ops();
  return ops->remove && name ? ops->remove(name) : -1;
}

int r3d_fs_printf(R3dFile* file, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = r3d_fmt_vprint_sized(g_r3d_string, sizeof g_r3d_string, format, args);
  va_end(args);
  // An item size of 1 makes the returned count a count of characters. The text sits in the shared
  // g_r3d_string, so each call overwrites what was there.
  return int(r3d_fs_write(g_r3d_string, 1, size_t(n), file));
}
