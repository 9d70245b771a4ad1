// The host layer's default tables, on the C and C++ standard library.
#include "r3d/core/r3d_host.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "r3d/core/r3d_config.h"
#include "r3d/core/r3d_registry.h"

// Supplies the allocator, filesystem and host tables that the library works through, with defaults
// built on malloc, stdio, getenv and dlopen. Each global pointer starts null, and its getter falls
// back to the default table until a setter installs another. The defaults share two settings, the
// profile file name and the driver folder, which the functions near the end change. Profile
// look-ups scan the file anew each time, while the driver folder is worked out at first use and
// then kept.
const AllocatorOps* g_r3d_alloc_ops = nullptr;
const FilesystemOps* g_r3d_fs_ops = nullptr;
const HostOps* g_r3d_host_ops = nullptr;

namespace {

// ---- allocator: malloc gives alignof(max_align_t) to every class ----

void* alloc_allocate(size_t size, uint32_t) { return std::malloc(size ? size : 1); }
void alloc_free(void* memory) { std::free(memory); }
uint32_t alloc_inquire(int32_t) { return 0; }
uint32_t alloc_alignment(uint32_t) { return alignof(std::max_align_t); }

const AllocatorOps s_alloc_default = {0, alloc_allocate, alloc_free, alloc_inquire, alloc_alignment};

// ---- filesystem: stdio ----

FILE* as_file(void* handle) { return static_cast<FILE*>(handle); }

// Lets the callback look at up to 64 leading bytes before the file is handed over. A short file
// passes fewer, so the callback must go by the count it gets. Without a sniff length or callback,
// *kind is left as it was.
void* fs_open_read(const char* name, size_t sniff_length, R3dSniffFn sniff, int32_t* kind) {
  if (!name) return nullptr;
  FILE* f = std::fopen(name, "rb");
  if (!f) return nullptr;
  if (sniff_length > 0 && sniff) {
    uint8_t bytes[64];
    if (sniff_length > sizeof bytes) sniff_length = sizeof bytes;
    size_t got = std::fread(bytes, 1, sniff_length, f);
    int32_t answer = sniff(bytes, got);
    if (kind) *kind = answer;
    // The sniffed bytes must be read again by the caller, so a stream that cannot go back to its
    // start is closed and counts as a failed open.
    if (std::fseek(f, 0, SEEK_SET) != 0) {
      std::fclose(f);
      return nullptr;
    }
  }
  return f;
}
void* fs_open_write(const char* name, int32_t) { return name ? std::fopen(name, "wb") : nullptr; }
void fs_close(void* h) { std::fclose(as_file(h)); }
// feof turns true only after a read has run into the end, not when the position merely reaches it.
int32_t fs_eof(void* h) { return std::feof(as_file(h)) ? 1 : 0; }
int32_t fs_getchar(void* h) { return std::fgetc(as_file(h)); }
int32_t fs_putchar(int32_t c, void* h) { return std::fputc(c, as_file(h)); }
size_t fs_read(void* buffer, size_t size, size_t count, void* h) { return std::fread(buffer, size, count, as_file(h)); }
size_t fs_write(const void* buffer, size_t size, size_t count, void* h) {
  return std::fwrite(buffer, size, count, as_file(h));
}
char* fs_gets(char* buffer, size_t size, void* h) {
  if (size == 0) return nullptr;
  // fgets takes an int, so a larger size would turn negative or wrap in the cast below.
  if (size > static_cast<size_t>(INT32_MAX)) size = INT32_MAX;
  return std::fgets(buffer, static_cast<int>(size), as_file(h));
}
int32_t fs_puts(const char* text, void* h) { return std::fputs(text, as_file(h)); }
// The count is relative to the current position; a negative one moves back.
int32_t fs_skip(long count, void* h) { return std::fseek(as_file(h), count, SEEK_CUR) == 0 ? 0 : -1; }
// Measures by seeking to the end and back, so the caller's position is kept. The seeks also clear
// the stream's end-of-file mark.
int64_t fs_size(void* h) {
  FILE* f = as_file(h);
  long here = std::ftell(f);
  if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(f);
  if (std::fseek(f, here, SEEK_SET) != 0) return -1;
  return end;
}
int32_t fs_rename(const char* from, const char* to) { return std::rename(from, to) == 0 ? 0 : -1; }
int32_t fs_remove(const char* name) { return std::remove(name) == 0 ? 0 : -1; }

const FilesystemOps s_fs_default = {0,       nullptr,  fs_open_read, fs_open_write, fs_close, fs_eof,
                                    fs_getchar, fs_putchar, fs_read, fs_write,      fs_gets,  fs_puts,
                                    fs_skip, fs_size,  fs_rename,    fs_remove};

// ---- host: stderr, a profile file, an empty registry, getenv ----

char s_profile_file[256] = "r3d.ini";

int32_t host_begin() { return 0; }
void host_end() {}
void host_text_output(const char* text, size_t length) {
  std::fwrite(text, 1, length, stderr);
  std::fflush(stderr);
}
int32_t host_profile_lookup(const char* file, const char* profile, const char* name, char* out, size_t size) {
  // With no file named, the file set by r3d_host_profile_file_set is used; if that is empty the
  // null goes on, and r3d_host_profile_read answers 0.
  if (!file) file = s_profile_file[0] ? s_profile_file : nullptr;
  return r3d_host_profile_read(file, profile, name, out, size);
}
int32_t host_registry_open(const char*, const char*) { return 0; }
int32_t host_registry_lookup(const char*, const char*, const char*, char*, size_t) { return 0; }
int32_t host_environment_lookup(const char* name, char* out, size_t size) {
  if (!name || !out || size == 0) return 0;
  const char* value = std::getenv(name);
  if (!value) return 0;
  // A value longer than the buffer is cut to fit and still reported as found.
  std::snprintf(out, size, "%s", value);
  return 1;
}
const char* host_default_setup() { return "*"; }

// ---- the module loader: dlopen, only from the driver folder ----

char s_driver_folder[1024] = "";
// Tells a folder set by the caller, even an empty one, from one not yet worked out.
bool s_driver_folder_set = false;

const char* driver_folder() {
  if (!s_driver_folder_set && !s_driver_folder[0]) {
    // The folder "drivers" beside the executable.
    char exe[1000];
    // readlink writes no terminator, so one byte is held back for it. An executable /opt/app/game
    // gives /opt/app/drivers; the longest result, 999 + 8 characters, still fits the folder
    // buffer.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
      exe[n] = 0;
      char* slash = std::strrchr(exe, '/');
      if (slash) *slash = 0;
      std::snprintf(s_driver_folder, sizeof s_driver_folder, "%s/drivers", exe);
    } else {
      std::snprintf(s_driver_folder, sizeof s_driver_folder, "drivers");
    }
  }
  return s_driver_folder;
}

// Builds folder/name and adds ".so" only when the name has no dot: "soft" becomes soft.so, while
// "soft.so" stays as it is. The name check comes first because strchr needs a real string.
int32_t host_module_path(const char* name, char* out, size_t size) {
  if (!out || size == 0 || !r3d_module_name_ok(name)) return 0;
  const char* folder = driver_folder();
  const char* ext = std::strchr(name, '.') ? "" : ".so";
  int n = std::snprintf(out, size, "%s/%s%s", folder, name, ext);
  // snprintf returns the length it wanted, so a path that was cut is refused rather than loaded
  // under a wrong name.
  return n > 0 && size_t(n) < size ? 1 : 0;
}
void* host_module_load(const char* name) {
  char path[1100];
  if (!host_module_path(name, path, sizeof path)) return nullptr;
  // RTLD_NOW resolves the functions at once, so a module lacking one fails here and not in the
  // middle of a later call; RTLD_LOCAL keeps its symbols from modules loaded afterwards.
  return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}
R3dProc host_module_symbol(void* handle, const char* symbol) {
  if (!handle || !symbol) return nullptr;
  return reinterpret_cast<R3dProc>(dlsym(handle, symbol));
}
// dlsym looks up by name only, so a look-up by ordinal finds nothing.
R3dProc host_module_ordinal(void*, uint32_t) { return nullptr; }
void host_module_release(void* handle) {
  if (handle) dlclose(handle);
}

const HostOps s_host_default = {0,
                                host_begin,
                                host_end,
                                host_text_output,
                                host_profile_lookup,
                                host_registry_open,
                                host_registry_lookup,
                                host_environment_lookup,
                                host_default_setup,
                                host_module_load,
                                host_module_symbol,
                                host_module_ordinal,
                                host_module_release,
                                host_module_path};

// Cuts blanks, tabs and line ends off both ends of text in place; returns its start.
char* trim(char* text) {
  while (*text == ' ' || *text == '\t') text++;
  // The length is taken after the leading blanks are passed, so a line of blanks gives 0 and the
  // loop below does not run before the start.
  size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\n' || text[n - 1] == '\r'))
    text[--n] = 0;
  return text;
}

}  // namespace

// Finds name in the [profile] section and copies its value to out, cut to size; the first match
// wins. On failure it returns 0 and leaves out untouched. With "[video]" and then "driver = soft",
// asking for video and driver gives "soft".
int32_t r3d_host_profile_read(const char* file, const char* profile, const char* name, char* out, size_t size) {
  if (!file || !profile || !name || !out || size == 0) return 0;
  FILE* f = std::fopen(file, "r");
  if (!f) return 0;
  char line[512];
  bool in_section = false;
  bool found = false;
  while (!found && std::fgets(line, sizeof line, f)) {
    size_t length = std::strlen(line);
    bool complete = length > 0 && line[length - 1] == '\n';
    // fgets stops after 511 characters, so a missing line end means an over-long line, unless the
    // file ended there: a last line without a line end is still used.
    if (!complete && !std::feof(f)) {
      // An over-long line: pass over the rest of it, never read it as a new line.
      int c;
      while ((c = std::fgetc(f)) != EOF && c != '\n') {
      }
      continue;
    }
    char* text = trim(line);
    if (*text == 0 || *text == ';' || *text == '#') continue;
    if (*text == '[') {
      char* close = std::strchr(text, ']');
      if (!close) continue;
      *close = 0;
      // Each header sets the state anew, so a section that appears twice is searched in both
      // places, and entries before the first header are ignored.
      in_section = r3d_name_equal_nocase(trim(text + 1), profile);
      continue;
    }
    if (!in_section) continue;
    // The first equals sign splits the line, so a value may contain more of them. A ';' after the
    // value is kept as part of it.
    char* equals = std::strchr(text, '=');
    if (!equals) continue;
    *equals = 0;
    if (!r3d_name_equal_nocase(trim(text), name)) continue;
    std::snprintf(out, size, "%s", trim(equals + 1));
    found = true;
  }
  std::fclose(f);
  return found ? 1 : 0;
}

// The path is copied, cut to 255 characters. Null or an empty path leaves look-ups that name no
// file without one, so they find nothing.
void r3d_host_profile_file_set(const char* path) {
  std::snprintf(s_profile_file, sizeof s_profile_file, "%s", path ? path : "");
}

void r3d_host_driver_folder_set(const char* path) {
  // Null clears both the flag and the folder, which makes driver_folder work out the one beside
  // the executable again at its next use.
  s_driver_folder_set = path != nullptr;
  std::snprintf(s_driver_folder, sizeof s_driver_folder, "%s", path ? path : "");
}

const char* r3d_host_driver_folder() { return driver_folder(); }

const AllocatorOps* r3d_alloc_ops_default() { return &s_alloc_default; }
const FilesystemOps* r3d_fs_ops_default() { return &s_fs_default; }
const HostOps* r3d_host_ops_default() { return &s_host_default; }

const AllocatorOps* r3d_alloc_ops() { return g_r3d_alloc_ops ? g_r3d_alloc_ops : &s_alloc_default; }
const FilesystemOps* r3d_fs_ops() { return g_r3d_fs_ops ? g_r3d_fs_ops : &s_fs_default; }
const HostOps* r3d_host_ops() { return g_r3d_host_ops ? g_r3d_host_ops : &s_host_default; }

// Returns the previous pointer, which is null before the first call. Passing that back installs
// the default table, so saving and restoring works in either case.
const AllocatorOps* r3d_alloc_ops_set(const AllocatorOps* ops) {
  const AllocatorOps* old = g_r3d_alloc_ops;
  g_r3d_alloc_ops = ops ? ops : &s_alloc_default;
  return old;
}
// Switch only while no R3dFile is open: the wrappers look the table up on each call, so a handle
// from the old table would go to the new one's functions.
const FilesystemOps* r3d_fs_ops_set(const FilesystemOps* ops) {
  const FilesystemOps* old = g_r3d_fs_ops;
  g_r3d_fs_ops = ops ? ops : &s_fs_default;
  return old;
}
const HostOps* r3d_host_ops_set(const HostOps* ops) {
  const HostOps* old = g_r3d_host_ops;
  g_r3d_host_ops = ops ? ops : &s_host_default;
  return old;
}
