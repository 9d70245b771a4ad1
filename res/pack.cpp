// Pack files: the directory search, the pack-then-loose open, the pack writer and the
// tool's walk over a pack's directory.
#include <climits>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "res/file.h"
#include "app/dbg.h"

// Packs by store class. Only the classes whose loaders read through file_open are named:
// 64K tables (3) and data files (9). Each name's first four letters are those of the
// folder whose files it holds, so "tabs\x.tab" is the entry "\x.tab" of tabs.pak.
const char* g_pack_names[RES_STORE_CLASSES] = {
    nullptr, nullptr, nullptr, "tabs",  nullptr, nullptr, nullptr,
    nullptr, nullptr, "text",  nullptr, nullptr, nullptr, nullptr,
};
uint8_t g_no_packs;
const char* g_pack_path_format = "%s.pak";

namespace {
uint32_t get_u32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void put_u32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

char fold(char c) {
  if (c == '/') return '\\';
  return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Game names are equal without regard to case, and '/' counts as '\'.
bool names_equal(const char* a, const char* b) {
  for (; *a && *b; a++, b++) {
    if (fold(*a) != fold(*b)) return false;
  }
  return *a == *b;
}

bool prefix4_at(const char* text, const char* pack) {
  for (int i = 0; i < 4; i++) {
    if (fold(text[i]) != fold(pack[i])) return false;
  }
  return true;
}

// Position of the pack name's first four characters in the file name, or -1. The scan
// stops when fewer than four characters remain; it ignores case, as every name does.
long find_pack_prefix(const char* pack, const char* name) {
  if (strlen(pack) < 4) return -1;
  size_t n = strlen(name);
  for (size_t i = 0; i + 4 <= n; i++) {
    if (prefix4_at(name + i, pack)) return (long)i;
  }
  return -1;
}

// The entry name looked up by pack_entry_size and pack_read_entry: what follows the four
// matched characters, at least four characters long; null when the pack cannot hold it.
const char* reduce_for_entry(const char* pack, const char* name) {
  long at = find_pack_prefix(pack, name);
  if (at < 0) return nullptr;
  const char* rest = name + at + 4;
  return strlen(rest) < 4 ? nullptr : rest;
}

// The entry name looked up by file_open: from the first separator at or after the match;
// with no match the last three characters (which in practice find nothing).
const char* reduce_for_open(const char* pack, const char* name) {
  long at = find_pack_prefix(pack, name);
  if (at < 0) {
    size_t n = strlen(name);
    return n < 3 ? name : name + n - 3;
  }
  for (const char* p = name + at; *p; p++) {
    if (*p == '\\' || *p == '/') return p;
  }
  return nullptr;
}

// A bad pack found by the game's lookups is named on the debug output the first time
// only: every lookup searches it again, and one message says all there is to say. The
// failure text (res_error) is set on every lookup all the same.
constexpr int REPORTED_PACKS = 8;
char s_reported_packs[REPORTED_PACKS][PATH_MAX];

void pack_fail(bool lookup, const char* path, const char* format, ...) __attribute__((format(printf, 3, 4)));
void pack_fail(bool lookup, const char* path, const char* format, ...) {
  char text[512];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (!lookup) {
    res_fail("%s", text);
    return;
  }
  // Known by its full path: the same name in another data folder is another pack.
  char key[PATH_MAX];
  if (!realpath(path, key)) snprintf(key, sizeof key, "%s", path);
  for (const char* seen : s_reported_packs) {
    if (strcmp(seen, key) == 0) {
      res_record("%s", text);
      return;
    }
  }
  for (char* slot : s_reported_packs) {
    if (!slot[0]) {
      snprintf(slot, PATH_MAX, "%s", key);
      break;
    }
  }
  // Shown even while a loader runs quietly: the load may still succeed from a loose file.
  res_record("%s", text);
  dbg_out(text);
}

struct OpenPack {
  FILE* file;
  uint64_t file_size;
  uint32_t count;
  uint32_t directory;
};

// Opens a pack by host path and checks its header and directory against the file's size.
// A game lookup (lookup) is quiet when the file does not exist and names a bad pack once;
// the tool's walk names every failure, a missing file too.
bool pack_open_host(const char* path, OpenPack* out, bool lookup) {
  out->file = fopen(path, "rb");
  if (!out->file) {
    if (!lookup) res_fail("%s: cannot open (%s)", path, strerror(errno));
    return false;
  }
  uint8_t header[PACK_HEADER_SIZE];
  long size = -1;
  bool ok = fread(header, 1, sizeof header, out->file) == sizeof header;
  if (ok && fseek(out->file, 0, SEEK_END) == 0) size = ftell(out->file);
  if (!ok || size < 0) {
    pack_fail(lookup, path, "%s: not a pack (shorter than its %d-byte header)", path, PACK_HEADER_SIZE);
  } else {
    out->file_size = (uint64_t)size;
    out->count = get_u32(header + PACK_OFS_COUNT);
    out->directory = get_u32(header + PACK_OFS_DIRECTORY);
    uint64_t end = (uint64_t)out->directory + (uint64_t)out->count * PACK_ENTRY_SIZE;
    ok = out->directory >= (uint32_t)PACK_HEADER_SIZE && end <= out->file_size;
    if (!ok) {
      pack_fail(lookup, path, "%s: the directory of %u entries at offset %u does not fit in the file's %llu bytes",
                path, out->count, out->directory, (unsigned long long)out->file_size);
    }
  }
  if (ok) ok = fseek(out->file, (long)out->directory, SEEK_SET) == 0;
  if (!ok) {
    fclose(out->file);
    out->file = nullptr;
  }
  return ok;
}

// Reads the next directory entry; false (with a message) when its data lies past the end.
bool pack_next_entry(const char* path, const OpenPack* pack, PackEntry* entry, bool* usable, bool lookup) {
  uint8_t raw[PACK_ENTRY_SIZE];
  if (fread(raw, 1, sizeof raw, pack->file) != sizeof raw) return false;
  memcpy(entry->name, raw, PACK_NAME_SIZE);
  entry->name[PACK_NAME_SIZE] = 0;
  entry->offset = get_u32(raw + PACK_ENTRY_OFS_OFFSET);
  entry->size = get_u32(raw + PACK_ENTRY_OFS_SIZE);
  *usable = (uint64_t)entry->offset + entry->size <= pack->file_size;
  if (!*usable) {
    pack_fail(lookup, path, "%s: the entry \"%s\" of %u bytes at offset %u passes the end of the file", path,
              entry->name, entry->size, entry->offset);
  }
  return true;
}

// Searches the directory for the reduced name. On success the stream stays open.
bool pack_search(const char* path, const char* reduced, OpenPack* pack, PackEntry* found) {
  if (!pack_open_host(path, pack, true)) return false;
  for (uint32_t i = 0; i < pack->count; i++) {
    bool usable = false;
    if (!pack_next_entry(path, pack, found, &usable, true)) break;
    if (names_equal(found->name, reduced)) {
      if (usable) return true;
      break;
    }
  }
  fclose(pack->file);
  pack->file = nullptr;
  return false;
}

bool pack_host_path(const char* pack_name, char* out, size_t size) {
  char name[FILE_HOST_PATH_MAX];
  int n = snprintf(name, sizeof name, g_pack_path_format, pack_name);
  if (n < 0 || (size_t)n >= sizeof name) return false;
  return file_host_path(name, out, size);
}

bool find_in_pack(const char* pack_name, const char* reduced, OpenPack* pack, PackEntry* entry) {
  char path[FILE_HOST_PATH_MAX];
  if (!pack_name || !reduced || !pack_host_path(pack_name, path, sizeof path)) return false;
  return pack_search(path, reduced, pack, entry);
}
}  // namespace

uint32_t pack_entry_size(const char* pack_name, const char* file_name) {
  if (!pack_name || !file_name) return 0;
  OpenPack pack;
  PackEntry entry;
  if (!find_in_pack(pack_name, reduce_for_entry(pack_name, file_name), &pack, &entry)) return 0;
  fclose(pack.file);
  return entry.size;
}

void* pack_read_entry(const char* pack_name, const char* file_name, void* buffer, uint32_t capacity) {
  if (!pack_name || !file_name || !buffer) return nullptr;
  OpenPack pack;
  PackEntry entry;
  if (!find_in_pack(pack_name, reduce_for_entry(pack_name, file_name), &pack, &entry)) return nullptr;
  bool ok = entry.size <= capacity;
  if (!ok) res_fail("%s: the pack entry of %u bytes does not fit in %u bytes", file_name, entry.size, capacity);
  if (ok) ok = fseek(pack.file, (long)entry.offset, SEEK_SET) == 0;
  if (ok) ok = fread(buffer, 1, entry.size, pack.file) == entry.size;
  fclose(pack.file);
  return ok ? buffer : nullptr;
}

FILE* file_open(const char* pack_name, const char* file_name, uint32_t* size_out) {
  if (!file_name) return nullptr;
  if (pack_name && !g_no_packs) {
    OpenPack pack;
    PackEntry entry;
    if (find_in_pack(pack_name, reduce_for_open(pack_name, file_name), &pack, &entry)) {
      if (fseek(pack.file, (long)entry.offset, SEEK_SET) == 0) {
        if (size_out) *size_out = entry.size;
        return pack.file;
      }
      fclose(pack.file);
    }
  }
  FILE* f = file_open_game(file_name, "rb");
  if (f && size_out) {
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    // Files of 4 GB or more are not game files.
    if (size < 0 || (uint64_t)size > UINT32_MAX || fseek(f, 0, SEEK_SET) != 0) {
      fclose(f);
      return nullptr;
    }
    *size_out = (uint32_t)size;
  }
  return f;
}

bool pack_each_entry(const char* host_path, bool (*fn)(void* context, const PackEntry* entry), void* context) {
  OpenPack pack;
  if (!pack_open_host(host_path, &pack, false)) return false;
  bool ok = true;
  for (uint32_t i = 0; i < pack.count && ok; i++) {
    PackEntry entry;
    bool usable = false;
    if (!pack_next_entry(host_path, &pack, &entry, &usable, false)) {
      res_fail("%s: the directory ends early", host_path);
      ok = false;
    } else if (!usable) {
      ok = false;
    } else if (!fn(context, &entry)) {
      break;
    }
  }
  fclose(pack.file);
  return ok;
}

bool pack_read_entry_data(const char* host_path, const PackEntry* entry, void* buffer, uint32_t capacity) {
  if (!entry || entry->size > capacity || (entry->size && !buffer)) return false;
  OpenPack pack;
  if (!pack_open_host(host_path, &pack, false)) return false;
  bool ok = (uint64_t)entry->offset + entry->size <= pack.file_size;
  if (ok) ok = fseek(pack.file, (long)entry->offset, SEEK_SET) == 0;
  if (ok && entry->size) ok = fread(buffer, 1, entry->size, pack.file) == entry->size;
  if (!ok) res_fail("%s: cannot read the entry \"%s\"", host_path, entry->name);
  fclose(pack.file);
  return ok;
}

bool pack_write(const char* host_path, const PackSource* sources, int32_t count) {
  if (!host_path || count < 0 || (count > 0 && !sources)) return false;
  uint64_t data_end = PACK_HEADER_SIZE;
  for (int32_t i = 0; i < count; i++) {
    const char* name = sources[i].name;
    size_t len = name ? strlen(name) : 0;
    if (len == 0 || len >= (size_t)PACK_NAME_SIZE) {
      res_fail("%s: the entry name \"%s\" must have 1 to %d characters", host_path, name ? name : "",
               PACK_NAME_SIZE - 1);
      return false;
    }
    for (int32_t j = 0; j < i; j++) {
      if (names_equal(sources[j].name, name)) {
        res_fail("%s: the entry name \"%s\" is given twice", host_path, name);
        return false;
      }
    }
    data_end += sources[i].size;
  }
  uint64_t total = data_end + (uint64_t)count * PACK_ENTRY_SIZE;
  if (total > UINT32_MAX) {
    res_fail("%s: a pack holds at most 4 GB", host_path);
    return false;
  }
  uint8_t* bytes = static_cast<uint8_t*>(calloc(1, (size_t)total));
  if (!bytes) {
    res_fail("%s: out of memory for %llu bytes", host_path, (unsigned long long)total);
    return false;
  }
  put_u32(bytes + PACK_OFS_COUNT, (uint32_t)count);
  put_u32(bytes + PACK_OFS_DIRECTORY, (uint32_t)data_end);
  uint32_t at = PACK_HEADER_SIZE;
  for (int32_t i = 0; i < count; i++) {
    uint8_t* e = bytes + data_end + (uint64_t)i * PACK_ENTRY_SIZE;
    memcpy(e, sources[i].name, strlen(sources[i].name));
    put_u32(e + PACK_ENTRY_OFS_OFFSET, at);
    put_u32(e + PACK_ENTRY_OFS_SIZE, sources[i].size);
    if (sources[i].size) memcpy(bytes + at, sources[i].data, sources[i].size);
    at += sources[i].size;
  }
  bool ok = file_write_replace(host_path, bytes, (size_t)total);
  free(bytes);
  return ok;
}

// ---- Lookup by extension -------------------------------------------------------------------

namespace {
constexpr ExtDirectory k_ext_directories[] = {
    {"scr", "scripts"}, {"txt", "text"}, {"csv", "text"}, {"htm", "text"}, {nullptr, nullptr},
};
char s_names_area[SCR_NAMES_SIZE];
}  // namespace

const ExtDirectory* g_ext_directories = k_ext_directories;
const char* g_unresolved_prefix = FILE_PLAYER_PREFIX;
char g_directory_separator = '\\';
const char* g_resolved_pack = "scripts";
const char* g_plain_pack = nullptr;
char g_resolved_path[FILE_RESOLVED_PATH_SIZE];

char* g_scr_names_base = s_names_area;
char* g_scr_names_next = s_names_area;
char* g_scr_names_end = s_names_area + SCR_NAMES_SIZE;
const char* g_scr_source_name;

void file_names_reset() {
  g_scr_names_next = g_scr_names_base;
  g_scr_source_name = nullptr;
}

namespace {
void record_source_name(const char* path) {
  size_t len = strlen(path);
  if (g_scr_names_next + len + 1 >= g_scr_names_end) return;
  memcpy(g_scr_names_next, path, len + 1);
  g_scr_source_name = g_scr_names_next;
  g_scr_names_next += len + 1;
}
}  // namespace

FILE* file_open_resolved(const char* name, uint32_t* size_out) {
  if (!name) return nullptr;
  size_t len = strlen(name);
  if (len >= sizeof g_resolved_path) {
    res_fail("%s: the name is longer than %zu characters", name, sizeof g_resolved_path - 1);
    return nullptr;
  }
  snprintf(g_resolved_path, sizeof g_resolved_path, "%s", name);
  size_t prefix = strlen(g_unresolved_prefix);
  bool player = name[0] == '~' && (name[1] == '\\' || name[1] == '/');
  bool plain = player || strncmp(name, g_unresolved_prefix, prefix) == 0 || (len >= 2 && name[1] == ':');
  if (!plain && len >= 3) {
    const char* ext = name + len - 3;
    for (const ExtDirectory* e = g_ext_directories; e->extension; e++) {
      if (strcasecmp(ext, e->extension) != 0) continue;
      int n = snprintf(g_resolved_path, sizeof g_resolved_path, "%s%c%s", e->directory, g_directory_separator, name);
      if (n < 0 || (size_t)n >= sizeof g_resolved_path) {
        res_fail("%s%c%s: the path is longer than %zu characters", e->directory, g_directory_separator, name,
                 sizeof g_resolved_path - 1);
        return nullptr;
      }
      FILE* f = file_open(g_resolved_pack, g_resolved_path, size_out);
      record_source_name(g_resolved_path);
      return f;
    }
  }
  record_source_name(g_resolved_path);
  return file_open(g_plain_pack, g_resolved_path, size_out);
}
