// The path rule: game names to host paths, with the case-insensitive match of each
// component, and the replace-by-rename write of whole files.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "res/file.h"
#include "app/dbg.h"
#include "platform/os_system.h"

namespace {
// Turns a game file name into a host path in two passes and writes whole files by renaming a
// finished temporary over the target. A name is first reduced to clean components joined by '/',
// then each component is looked up on disk, with a folder scan when the exact spelling is missing.
// Opening and existence checks go through both passes, while the replacing write takes a host path
// as it is. Failure text sits in one static buffer, so each new message overwrites the last.
char s_error[512];
bool s_quiet;

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool has_player_prefix(const char* name) { return name[0] == '~' && is_separator(name[1]); }

// Uses lstat, so a symbolic link counts as existing even when its target is missing.
bool path_exists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

// The entry of folder dir that equals comp without regard to case, first in byte order.
bool match_component(const char* dir, const char* comp, char* out, size_t out_size) {
  DIR* d = opendir(dir[0] ? dir : ".");
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, comp) != 0) continue;
    // readdir gives no fixed order, so keeping the smallest name makes the choice repeatable: with
    // "Data" and "DATA" present, "data" yields "DATA".
    if (!found || strcmp(e->d_name, out) < 0) {
      if ((size_t)snprintf(out, out_size, "%s", e->d_name) >= out_size) continue;
      found = true;
    }
  }
  closedir(d);
  return found;
}
}  // namespace

const char* res_error() { return s_error; }
void res_error_clear() { s_error[0] = 0; }

void res_fail(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  vsnprintf(s_error, sizeof s_error, format, ap);
  va_end(ap);
  if (!s_quiet) dbg_out(s_error);
}

void res_record(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  vsnprintf(s_error, sizeof s_error, format, ap);
  va_end(ap);
}

bool res_set_quiet(bool quiet) {
  bool was = s_quiet;
  s_quiet = quiet;
  return was;
}

bool file_relative_path(const char* name, char* out, size_t out_size) {
  if (!name || !out || out_size == 0) return false;
  size_t n = 0;
  // Appends len bytes and keeps out terminated; the >= reserves the terminator's byte, so an
  // out_size of 4 holds "abc" but not "abcd".
  auto put = [&](const char* text, size_t len) {
    if (n + len >= out_size) return false;
    memcpy(out + n, text, len);
    n += len;
    out[n] = 0;
    return true;
  };
  out[0] = 0;
  const char* p = name;
  if (has_player_prefix(name)) {
    if (!put("~", 1)) return false;
    p += 2;
  } else if (is_separator(name[0]) || (name[0] && name[1] == ':')) {
    return false;  // absolute, or a drive letter
  }
  bool any = false;
  while (*p) {
    while (is_separator(*p)) p++;
    const char* start = p;
    while (*p && !is_separator(*p)) p++;
    size_t len = (size_t)(p - start);
    // Dropped before the separator is written, so "a\\.\\\\b" becomes "a/b" with no doubled slash.
    if (len == 0 || (len == 1 && start[0] == '.')) continue;
    if (len == 2 && start[0] == '.' && start[1] == '.') return false;
    if (n > 0 && !put("/", 1)) return false;
    if (!put(start, len)) return false;
    any = true;
  }
  // A name with no real component, such as "", "." or "~\\", is refused although out may already
  // hold text.
  return any;
}

bool file_host_path(const char* name, char* out, size_t out_size) {
  char rel[FILE_HOST_PATH_MAX];
  if (!out || out_size == 0 || !file_relative_path(name, rel, sizeof rel)) return false;
  char path[FILE_HOST_PATH_MAX] = "";
  size_t n = 0;
  const char* p = rel;
  if (rel[0] == '~' && (rel[1] == '/' || rel[1] == 0)) {
    const char* dir = os_data_dir();
    // Without a player folder the name is refused; an empty path here would resolve it under the
    // working directory instead.
    if (!dir[0]) return false;
    int w = snprintf(path, sizeof path, "%s", dir);
    if (w < 0 || (size_t)w >= sizeof path) return false;
    n = (size_t)w;
    p = rel[1] ? rel + 2 : rel + 1;
  }
  while (*p) {
    const char* slash = strchr(p, '/');
    size_t len = slash ? (size_t)(slash - p) : strlen(p);
    char comp[FILE_HOST_PATH_MAX];
    snprintf(comp, sizeof comp, "%.*s", (int)len, p);
    // Try the component as spelled, then a folder entry that matches it in any case.
    const char* sep = n > 0 ? "/" : "";
    int w = snprintf(path + n, sizeof path - n, "%s%s", sep, comp);
    if (w < 0 || (size_t)w >= sizeof path - n) return false;
    if (!path_exists(path)) {
      // Cuts path back to the parent folder, which is what match_component has to scan; an empty
      // path means the working directory.
      path[n] = 0;
      char found[FILE_HOST_PATH_MAX];
      if (match_component(path, comp, found, sizeof found)) {
        w = snprintf(path + n, sizeof path - n, "%s%s", sep, found);
        if (w < 0 || (size_t)w >= sizeof path - n) return false;
      } else {
        // Restores the spelling that was cut off. The length in w still fits, since the text is
        // the same as in the first attempt.
        snprintf(path + n, sizeof path - n, "%s%s", sep, comp);
      }
    }
    n += (size_t)w;
    p += len;
    if (*p == '/') p++;
  }
  if ((size_t)snprintf(out, out_size, "%s", path) >= out_size) return false;
  return true;
}

FILE* file_open_game(const char* name, const char* mode) {
  char path[FILE_HOST_PATH_MAX];
  if (!file_host_path(name, path, sizeof path)) return nullptr;
  return fopen(path, mode);
}

bool file_exists(const char* name) {
  if (!name) return false;
  if (name[0] == '\\') name++;
  FILE* f = file_open_game(name, "rb");
  if (f) fclose(f);
  return f != nullptr;
}

bool file_write_replace(const char* host_path, const void* bytes, size_t size) {
  if (!host_path) return false;
  char temp[FILE_HOST_PATH_MAX];
  if ((size_t)snprintf(temp, sizeof temp, "%s.tmp", host_path) >= sizeof temp) {
    res_fail("%s: the path is too long", host_path);
    return false;
  }
  FILE* f = fopen(temp, "wb");
  if (!f) {
    res_fail("%s: cannot create (%s)", temp, strerror(errno));
    return false;
  }
  bool ok = size == 0 || fwrite(bytes, 1, size, f) == size;
  // The call stands left of && so that it runs even after an earlier failure; for fclose this
  // keeps the stream from leaking.
  ok = fflush(f) == 0 && ok;
  ok = fsync(fileno(f)) == 0 && ok;
  ok = fclose(f) == 0 && ok;
  // Renaming only after flush, sync and close have succeeded means the old file is never replaced
  // by a partly written one.
  if (ok && rename(temp, host_path) != 0) {
    res_fail("%s: cannot replace (%s)", host_path, strerror(errno));
    ok = false;
  } else if (!ok) {
    res_fail("%s: cannot write (%s)", temp, strerror(errno));
  }
  if (!ok) remove(temp);
  return ok;
}
