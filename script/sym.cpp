// The symbol table, its hash index (first match wins, as a linear search from the first
// symbol would find), the built-ins, and the creation of the script arenas.
#include "script/sym.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "res/res.h"
#include "script/interp.h"
#include "script/keywords.h"
#include "script/scr.h"

// Stores script symbols in a fixed table and packs their names and data bytes into one heap that
// only moves forward while adding. A name's hash picks a bucket whose chain links table indices,
// so a lookup compares strings along one chain. Start-up must allocate the arenas and empty the
// index before the built-ins are added; those are then marked permanent. Adding a symbol or
// truncating the table also makes decoded instructions stale, because they may rely on symbol
// contents.
ScriptSymbol g_scr_symbols[SCR_SYMBOLS_MAX];
int32_t g_scr_symbol_count;
int32_t g_scr_symbol_keep;

ScriptSymbol* g_sym_last_object;
ScriptSymbol* g_sym_last_node;
ScriptSymbol* g_sym_last_resource;
ScriptSymbol* g_sym_last_waypoint;
ScriptSymbol* g_sym_player;
ScriptSymbol* g_sym_player_b;

int32_t g_mission_score;
int32_t g_script_countdown_seconds;
int32_t g_watched_hits;
int32_t g_scr_stage = -1;
int32_t g_scr_stage_hud = -1;
int32_t g_mission_clock;
int32_t g_clock_stopped;
int32_t g_par_time;
int32_t g_time_bonus_rate;
int32_t g_current_mission;

// The position is the contract: add_builtin takes an index into this list, so reordering it means
// renumbering the calls in scr_init_sized.
const char* const k_scr_builtin_names[15] = {
    "last_object",       "last_node",       "last_resource", "last_waypoint", "mission_score",
    "countdown_seconds", "watched_hits",    "stage",         "mission_clock", "clock_stopped",
    "par_time",          "time_bonus_rate", "player",        "player_craft",  "current_mission",
};

namespace {
constexpr int32_t HASH_SIZE = 1024;  // power of two, above SCR_SYMBOLS_MAX
constexpr int32_t HEAP_SLACK = 8;    // zero bytes after the heap: a 4-byte read of its last byte stays inside
// Buckets and links hold table indices, with -1 for none; 16 bits are enough for 750 symbols.
int16_t s_head[HASH_SIZE];
int16_t s_tail[HASH_SIZE];
int16_t s_next[SCR_SYMBOLS_MAX];
bool s_initialised;

uint32_t name_hash(const char* w) {
  uint32_t h = 2166136261u;
  // The FNV-1a hash. The cast keeps bytes above 127 from being sign-extended where char is signed.
  for (; *w; w++) h = (h ^ (uint8_t)*w) * 16777619u;
  return h & (HASH_SIZE - 1);
}

// Appends at the tail, so of two symbols with the same name the older one stays ahead and is the
// one found.
void index_add(int32_t i) {
  uint32_t b = name_hash(g_scr_symbols[i].name);
  s_next[i] = -1;
  if (s_head[b] < 0) {
    s_head[b] = (int16_t)i;
  } else {
    s_next[s_tail[b]] = (int16_t)i;
  }
  s_tail[b] = (int16_t)i;
}

void index_rebuild() {
  // s_next needs no clearing here, as index_add writes the link of each symbol it adds.
  for (int32_t b = 0; b < HASH_SIZE; b++) s_head[b] = s_tail[b] = -1;
  for (int32_t i = 0; i < g_scr_symbol_count; i++) index_add(i);
}

ScriptSymbol* add_builtin(int32_t n, uint32_t type, int32_t* engine_value) {
  ScriptSymbol* s = scr_add_symbol(k_scr_builtin_names[n], nullptr, SCR_SYMBOL_DATA_SIZE);
  s->type = type;
  s->value = engine_value ? (intptr_t)engine_value : 0;
  // The add has already made decoded instructions stale, but type and value changed after it, so
  // this is repeated.
  scr_decoded_forget();
  return s;
}
}  // namespace

// All checks come before the first write, so a refused symbol leaves the heap and table as they
// were. The name must not be null.
ScriptSymbol* scr_try_add_symbol(const char* name, const void* data, int32_t length) {
  if (g_scr_symbol_count >= SCR_SYMBOLS_MAX || !g_scr_heap_base || length < 0) return nullptr;
  size_t len = strlen(name);
  // The name and its two NULs, then the data on a pointer boundary.
  uintptr_t start = (uintptr_t)g_scr_heap_next;
  // With 8-byte pointers, a start of 0x1000 and a 5-letter name give 0x100E, rounded down to
  // 0x1008: five letters and three zero bytes. Seven letters give 0x1010, with nine zero bytes.
  uintptr_t data_at = (start + len + 2 + alignof(intptr_t) - 1) & ~(uintptr_t)(alignof(intptr_t) - 1);
  if (data_at + (uintptr_t)length > (uintptr_t)g_scr_heap_end) return nullptr;
  uint8_t* p = g_scr_heap_next;
  memcpy(p, name, len);
  memset(p + len, 0, data_at - start - len);
  uint8_t* d = (uint8_t*)data_at;
  if (length > 0) {
    if (data) {
      memcpy(d, data, (size_t)length);
    } else {
      memset(d, 0, (size_t)length);
    }
  }
  // This may be unaligned after an odd length; the next name does not mind, and its data is
  // rounded up again.
  g_scr_heap_next = d + length;
  ScriptSymbol* s = &g_scr_symbols[g_scr_symbol_count];
  s->name = (char*)p;
  s->data = d;
  s->value = (intptr_t)d;
  s->length = length;
  s->type = 0;
  s->label = 0;
  scr_decoded_forget();
  // Must follow the name assignment, because index_add hashes the name stored in the table entry.
  index_add(g_scr_symbol_count);
  g_scr_symbol_count++;
  return s;
}

ScriptSymbol* scr_add_symbol(const char* name, const void* data, int32_t length) {
  ScriptSymbol* s = scr_try_add_symbol(name, data, length);
  if (!s) {
    char report[256];
    if (g_scr_symbol_count >= SCR_SYMBOLS_MAX) {
      snprintf(report, sizeof report, "scripts: the symbol table is full (%d names); \"%.64s\" does not fit",
               SCR_SYMBOLS_MAX, name);
    } else {
      snprintf(report, sizeof report, "scripts: the data heap is full (%d bytes); the name \"%.64s\" does not fit",
               (int)(g_scr_heap_end - g_scr_heap_base), name);
    }
    scr_fatal(report);
  }
  return s;
}

ScriptSymbol* scr_find_symbol(const char* name) {
  // The count test also covers the time before start-up, when the zeroed buckets would all point
  // to symbol 0.
  if (!name || g_scr_symbol_count == 0) return nullptr;
  for (int16_t i = s_head[name_hash(name)]; i >= 0; i = s_next[i]) {
    if (strcmp(g_scr_symbols[i].name, name) == 0) return &g_scr_symbols[i];
  }
  return nullptr;
}

// Null can also mean that the symbol exists but its value is 0, as for an object name without an
// object.
void* scr_symbol_data(const char* name) {
  ScriptSymbol* s = scr_find_symbol(name);
  return s ? (void*)s->value : nullptr;
}

void scr_drop_resource_vars() {
  for (int32_t i = g_scr_symbol_keep; i < g_scr_symbol_count; i++) {
    ScriptSymbol* s = &g_scr_symbols[i];
    // A value still equal to the symbol's own data pointer means no command has given it a
    // resource, so it must not be read as a ResourceEntry.
    if (s->type != SCR_TYPE_RESOURCE || !s->value || s->value == (intptr_t)s->data) continue;
    ResourceEntry* e = (ResourceEntry*)s->value;
    res_forget_data(e);
    if (!e->data) res_unkeep(e);
  }
}

void scr_symbols_truncate(int32_t count) {
  if (count < 0 || count > g_scr_symbol_count) return;
  g_scr_symbol_count = count;
  scr_decoded_forget();
  // Chains and tails may still refer to dropped symbols, so the whole index is built again from
  // those that remain.
  index_rebuild();
}

bool scr_is_initialised() { return s_initialised; }

void scr_init() { scr_init_sized(SCR_TOKEN_CELLS, SCR_HEAP_BYTES); }

void scr_init_sized(int32_t token_cells, int32_t heap_bytes) {
  if (s_initialised) scr_fatal("scripts: the script system is initialised twice");
  if (token_cells < 16) token_cells = 16;
  if (heap_bytes < 1024) heap_bytes = 1024;
  scr_keywords_init();
  scr_interp_init();
  g_scr_tokens_base = (ScriptCell*)calloc((size_t)token_cells, sizeof(ScriptCell));
  scr_decoded_alloc(token_cells);
  g_scr_heap_base = (uint8_t*)calloc((size_t)heap_bytes + HEAP_SLACK, 1);
  if (!g_scr_tokens_base || !g_scr_heap_base) scr_fatal("scripts: no memory for the script arenas");
  s_initialised = true;
  g_scr_tokens_end = g_scr_tokens_base + token_cells;
  g_scr_tokens_next = g_scr_tokens_mark = g_scr_tokens_base;
  // The end leaves out the slack bytes, so no symbol is placed in them.
  g_scr_heap_end = g_scr_heap_base + heap_bytes;
  g_scr_heap_next = g_scr_heap_mark = g_scr_heap_base;
  g_scr_symbol_count = g_scr_symbol_keep = 0;
  g_scr_source_count = 0;
  // Must run before the first add_builtin: in zeroed buckets, index_add would take symbol 0 for an
  // existing chain.
  index_rebuild();

  g_sym_last_object = add_builtin(0, SCR_TYPE_OBJECT, nullptr);
  g_sym_last_node = add_builtin(1, SCR_TYPE_NODE, nullptr);
  g_sym_last_resource = add_builtin(2, SCR_TYPE_RESOURCE, nullptr);
  g_sym_last_waypoint = add_builtin(3, SCR_TYPE_OBJECT, nullptr);
  add_builtin(4, SCR_TYPE_INT, &g_mission_score);
  add_builtin(5, SCR_TYPE_INT, &g_script_countdown_seconds);
  add_builtin(6, SCR_TYPE_INT, &g_watched_hits);
  add_builtin(7, SCR_TYPE_INT, &g_scr_stage);
  add_builtin(8, SCR_TYPE_INT, &g_mission_clock);
  add_builtin(9, SCR_TYPE_INT, &g_clock_stopped);
  add_builtin(10, SCR_TYPE_INT, &g_par_time);
  add_builtin(11, SCR_TYPE_INT, &g_time_bonus_rate);
  g_sym_player = add_builtin(12, SCR_TYPE_OBJECT, nullptr);
  g_sym_player_b = add_builtin(13, SCR_TYPE_OBJECT, nullptr);
  add_builtin(14, SCR_TYPE_INT, &g_current_mission);

  // The level end releases the pool after this drops the resource names' data.
  g_res_release_hooks.drop_symbols = scr_drop_resource_vars;
  // Comes after the last built-in, so that all fifteen count as permanent when scr_reset drops
  // later symbols.
  scr_mark_builtins();
  scr_reset();
}

// Does nothing when the system is not initialised, so it may be called twice. Clearing the heap
// base makes later adds fail until the next start-up.
void scr_shutdown() {
  if (!s_initialised) return;
  free(g_scr_tokens_base);
  free(g_scr_heap_base);
  scr_decoded_free();
  g_scr_tokens_base = g_scr_tokens_end = g_scr_tokens_next = g_scr_tokens_mark = nullptr;
  g_scr_heap_base = g_scr_heap_end = g_scr_heap_next = g_scr_heap_mark = nullptr;
  g_scr_symbol_count = g_scr_symbol_keep = 0;
  g_scr_source_count = 0;
  g_sym_last_object = g_sym_last_node = g_sym_last_resource = g_sym_last_waypoint = nullptr;
  g_sym_player = g_sym_player_b = nullptr;
  g_scr_current = nullptr;
  scr_forget_current_instruction();
  index_rebuild();
  // The hook is cleared only if it is still this one, so a replacement set elsewhere survives.
  if (g_res_release_hooks.drop_symbols == scr_drop_resource_vars) g_res_release_hooks.drop_symbols = nullptr;
  s_initialised = false;
}
