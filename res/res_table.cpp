// The resource table: start-up, the name hash, declaring and loading, anonymous blocks,
// the pool's bump allocation, and the mark and release of a level.
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/dbg.h"
#include "gfx/file_error.h"
#include "gfx/random.h"
#include "platform/os_system.h"
#include "res/res.h"

ResourceEntry g_res_table[RES_TABLE_SIZE];
int16_t g_res_count;
uint8_t* g_res_pool;
uint8_t* g_res_pool_next;
int32_t g_res_pool_used;
int32_t g_res_pool_size;
uint8_t* g_res_pool_mark;
int32_t g_res_pool_used_mark;
int16_t g_res_mark_count;
int32_t g_res_weights[256];
ResReleaseHooks g_res_release_hooks;

namespace {
constexpr const char* k_block_name = "<block>";
constexpr const char* k_status_format = "Loading %s (%d bytes)";

int64_t aligned(int64_t bytes) { return (bytes + (RES_POOL_ALIGN - 1)) & ~int64_t(RES_POOL_ALIGN - 1); }

void report(const char* message) { dbg_assert_fail(message, "res", __LINE__); }

// A resource whose data could not be loaded: the reason (the given one, else what the
// loader or the picture readers recorded) becomes the failure text, and is written to
// the debug output the first time for this entry. A loader that returns nothing and says
// nothing has a reason of its own not to load (sound switched off) and is not named.
void load_failed(ResourceEntry* entry, const ResTypeInfo* info, const char* reason) {
  char why[512];
  if (!reason) reason = res_error()[0] ? res_error() : gfx_file_error();
  if (!reason[0]) return;
  snprintf(why, sizeof why, "%s", reason);  // the failure text is overwritten below
  res_record("%s: the %s cannot be loaded: %s", entry->name, info->kind, why);
  if (!entry->failed) dbg_out(res_error());
  entry->failed = 255;
}

ResourceEntry* next_entry() {
  if (g_res_count >= RES_TABLE_SIZE) {
    report("the resource table is full");
    return nullptr;
  }
  ResourceEntry* e = &g_res_table[g_res_count++];
  memset(e, 0, sizeof *e);
  return e;
}

bool in_released_bytes(const void* data) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  return g_res_pool && p >= g_res_pool_mark && p < g_res_pool + g_res_pool_size;
}

// An entry that goes frees the data its kind's loader allocated outside the pool.
void free_heap_data(ResourceEntry* e) {
  const ResTypeInfo* info = res_type_info(e->type);
  if (e->data && info->free_data) info->free_data(e->data);
  e->data = nullptr;
}
}  // namespace

int32_t res_pool_size_for(int64_t free_bytes) {
  int64_t size = free_bytes - RES_POOL_RESERVE;
  if (size <= 0) return 0;
  return size > RES_POOL_MAX ? RES_POOL_MAX : (int32_t)size;
}

int32_t res_init() { return res_init_from_free_memory(sys_free_memory()); }

int32_t res_init_from_free_memory(int64_t free_bytes) {
  // The weights are the game generator's first 256 values from its start state; the
  // generator goes on from there for everyone else.
  sw_srand(1);
  for (int i = 0; i < 256; i++) g_res_weights[i] = i + 256 * (sw_rand() % 256);
  for (int i = 0; i < g_res_count; i++) free_heap_data(&g_res_table[i]);
  memset(g_res_table, 0, sizeof g_res_table);
  g_res_count = 0;
  g_res_mark_count = 0;
  os_global_free(g_res_pool);
  g_res_pool = g_res_pool_next = g_res_pool_mark = nullptr;
  g_res_pool_used = g_res_pool_used_mark = g_res_pool_size = 0;
  int32_t size = res_pool_size_for(free_bytes);
  if (size > 0) g_res_pool = static_cast<uint8_t*>(sys_global_alloc((uint32_t)size));
  if (!g_res_pool) {
    report("not enough memory for the resource pool");
    return 0;
  }
  g_res_pool_size = size;
  g_res_pool_next = g_res_pool_mark = g_res_pool;
  if (!g_screen_picture_pixels) {
    g_screen_picture_pixels = static_cast<uint8_t*>(mem_alloc(RES_SCREEN_WIDTH * RES_SCREEN_HEIGHT));
  }
  g_screen_picture_name[0] = 0;
  return size;
}

int32_t res_hash(const char* name) {
  uint32_t sum = 0;
  uint32_t pair = 0;
  uint32_t prev = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; p++) {
    uint32_t w = (uint32_t)g_res_weights[*p];
    sum += w;
    if (p != reinterpret_cast<const unsigned char*>(name)) pair += prev * w;
    prev = w;
  }
  return (int32_t)(sum | (((pair >> 8) & 0xFFu) << 24));
}

ResourceEntry* res_declare(const char* name, int32_t type) {
  if (!name) return nullptr;
  if (name[0] == '\\') name++;
  const ResTypeInfo* info = res_type_info(type);
  if (type == RES_BLOCK || !(info->flags & RES_TF_VALID)) {
    report("a resource of no known kind");
    return nullptr;
  }
  if (strlen(name) >= (size_t)RES_NAME_SIZE) {
    report("a resource name longer than 127 characters");
    return nullptr;
  }
  int32_t hash = res_hash(name);
  // The hash narrows the search; the name decides, so that two names with the same
  // letters never share an entry.
  if (!(info->flags & RES_TF_NEVER_SHARED)) {
    for (int i = 0; i < g_res_count; i++) {
      ResourceEntry* e = &g_res_table[i];
      if (e->type != RES_BLOCK && e->hash == hash && strcmp(e->name, name) == 0) return e;
    }
  }
  ResourceEntry* e = next_entry();
  if (!e) return nullptr;
  snprintf(e->name, sizeof e->name, "%s", name);
  e->hash = hash;
  e->type = type;
  e->store_class = info->store_class;
  e->reload = (info->flags & RES_TF_RELOAD_AT_DECLARE) ? 255 : 0;
  // A file the size rule cannot measure is named when its data is wanted, not here.
  bool was_quiet = res_set_quiet(true);
  e->size = info->size ? info->size(name) : info->fixed_size;
  res_set_quiet(was_quiet);
  if (e->size < 0) e->size = 0;
  return e;
}

void* res_get_data(ResourceEntry* entry) {
  if (!entry) return nullptr;
  if (!entry->reload && entry->data) return entry->data;
  if (entry->type == RES_BLOCK) return entry->data;
  const ResTypeInfo* info = res_type_info(entry->type);
  if (!(info->flags & RES_TF_NO_FILE) && entry->store_class != RES_STORE_NO_FILE &&
      !res_class_pack(entry->store_class) && !file_exists(entry->name)) {
    load_failed(entry, info, "the file is not found");
    return nullptr;
  }
  if (entry->store_class != RES_STORE_DATA_FILES && !(info->flags & RES_TF_NO_STATUS)) {
    char line[RES_NAME_SIZE + 48];
    snprintf(line, sizeof line, k_status_format, entry->name, entry->size);
    dbg_status_print(line);
  }
  void* block = entry->data;
  if (!entry->data && entry->size == 0 && info->size && info->load) {
    // The size rule found nothing to load: it is asked again for its reason.
    res_error_clear();
    gfx_file_error_clear();
    bool was_quiet = res_set_quiet(true);
    entry->size = info->size(entry->name);
    res_set_quiet(was_quiet);
    if (entry->size <= 0) {
      entry->size = 0;
      load_failed(entry, info, nullptr);
      return nullptr;
    }
  }
  if (!entry->data && entry->size != 0) {
    block = res_pool_alloc(entry->size);
    if (!block) return nullptr;
    memset(block, 0, (size_t)entry->size);
    entry->data = block;
  }
  entry->reload = 0;
  int32_t loaded = 0;
  if (info->flags & RES_TF_PENDING) {
    res_fail("%s: %s resources cannot be loaded yet", entry->name, info->kind);
    entry->data = nullptr;
  } else if (info->load) {
    // The loader's own reports are held back: the failure is named below, once.
    res_error_clear();
    gfx_file_error_clear();
    bool was_quiet = res_set_quiet(true);
    entry->data = info->load(entry->name, block, entry->size, &loaded);
    res_set_quiet(was_quiet);
    if (!entry->data)
      load_failed(entry, info, nullptr);
    else
      entry->failed = 0;
  } else {
    entry->data = (info->flags & RES_TF_NO_FILE) && entry->size ? block : nullptr;
  }
  if (info->flags & RES_TF_RELOAD_AFTER_LOAD) entry->reload = 255;
  if (info->flags & RES_TF_KEEP_AFTER_LOAD) entry->keep = 255;
  return entry->data;
}

ResourceEntry* res_load(const char* name, int32_t type) {
  ResourceEntry* e = res_declare(name, type);
  res_get_data(e);
  return e;
}

ResourceEntry* res_load_b(const char* name, int32_t type) { return res_load(name, type); }

ResourceEntry* res_alloc_block(int32_t store_class, int32_t size) {
  if (store_class < 0 || store_class >= RES_STORE_CLASSES || size < 0) return nullptr;
  if (g_res_count >= RES_TABLE_SIZE) {
    report("the resource table is full");
    return nullptr;
  }
  if (!res_pool_fits(size)) return nullptr;
  ResourceEntry* e = next_entry();
  snprintf(e->name, sizeof e->name, "%s", k_block_name);
  e->type = RES_BLOCK;
  e->keep = 255;
  e->store_class = store_class;
  e->size = size;
  e->data = res_pool_alloc(size);
  if (e->data) memset(e->data, 0, (size_t)size);
  return e;
}

void res_forget_data(ResourceEntry* entry) {
  if (!entry || entry->store_class == RES_STORE_MODELS || entry->store_class == RES_STORE_SOUNDS) return;
  entry->data = nullptr;
}

void res_keep(ResourceEntry* entry) {
  if (entry) entry->keep = 255;
}

void res_unkeep(ResourceEntry* entry) {
  if (entry) entry->keep = 0;
}

bool res_pool_fits(int64_t bytes) {
  return g_res_pool && bytes >= 0 && (int64_t)g_res_pool_used + aligned(bytes) < (int64_t)g_res_pool_size;
}

void* res_pool_alloc(int64_t bytes) {
  if (!res_pool_fits(bytes)) return nullptr;
  uint8_t* p = g_res_pool_next;
  int64_t n = aligned(bytes);
  g_res_pool_next += n;
  g_res_pool_used += (int32_t)n;
  return p;
}

void res_mark() {
  g_res_pool_mark = g_res_pool_next;
  g_res_pool_used_mark = g_res_pool_used;
  g_res_mark_count = g_res_count;
}

ResourceEntry* res_level_next(int32_t type, const ResourceEntry* after) {
  int32_t i = after ? int32_t(after - g_res_table) + 1 : g_res_mark_count;
  if (i < g_res_mark_count) i = g_res_mark_count;
  for (; i < g_res_count; i++)
    if (g_res_table[i].type == type) return &g_res_table[i];
  return nullptr;
}

void res_release_to_mark() {
  if (g_res_release_hooks.release_sounds) g_res_release_hooks.release_sounds();
  if (g_res_release_hooks.drop_symbols) g_res_release_hooks.drop_symbols();
  // Whatever still points into the bytes being given back (a start-up entry whose data
  // was first loaded during the level) forgets it here, so nothing is left dangling.
  int count = g_res_mark_count < g_res_count ? g_res_mark_count : g_res_count;
  for (int i = 0; i < count; i++) {
    if (g_res_table[i].data && in_released_bytes(g_res_table[i].data)) g_res_table[i].data = nullptr;
  }
  for (int i = g_res_mark_count; i < g_res_count; i++) {
    free_heap_data(&g_res_table[i]);
    memset(&g_res_table[i], 0, sizeof g_res_table[i]);
  }
  g_res_count = g_res_mark_count;
  g_res_pool_next = g_res_pool_mark;
  g_res_pool_used = g_res_pool_used_mark;
}
