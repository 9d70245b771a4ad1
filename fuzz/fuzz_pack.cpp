// Pack files: the directory walk and entry reads of the content tool, and the game's
// pack-first lookup of the names the pack holds.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "res/file.h"

namespace {
constexpr uint32_t ENTRY_MAX = 1u << 20;  // larger entries are not read
constexpr int32_t LOOKUPS_MAX = 8;        // entries looked up by name through the game's lookup

struct Walk {
  const char* path;
  int32_t entries;
};

bool read_entry(void* context, const PackEntry* entry) {
  Walk* w = static_cast<Walk*>(context);
  static uint8_t buffer[ENTRY_MAX];
  if (memchr(entry->name, 0, sizeof entry->name) == nullptr) abort();
  if (entry->size <= ENTRY_MAX) pack_read_entry_data(w->path, entry, buffer, entry->size);
  if (w->entries++ < LOOKUPS_MAX && entry->name[0]) {
    const uint32_t size = pack_entry_size("input", entry->name);
    if (size > 0 && size <= ENTRY_MAX) pack_read_entry("input", entry->name, buffer, size);
    uint32_t open_size = 0;
    if (FILE* f = file_open("input", entry->name, &open_size)) {
      if (open_size <= ENTRY_MAX && fread(buffer, 1, open_size, f) > open_size) abort();
      fclose(f);
    }
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool entered = false;
  if (!entered) fuzz_enter_dir(), entered = true;
  Walk walk = {fuzz_write_file("input.pak", data, size), 0};
  pack_each_entry(walk.path, read_entry, &walk);
  static uint8_t small[16];
  pack_read_entry("input", "missing.txt", small, sizeof small);
  return 0;
}
