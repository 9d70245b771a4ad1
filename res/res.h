// The resource table and its memory pool. Every file-backed asset is a named resource:
// declared once (an entry of a 500-entry table, found again by its name's hash and its
// name), loaded on first use into one pool filled by bumping a pointer. Start-up ends by
// marking the pool and the table; each mission end releases both back to that mark.
#pragma once

#include <cstdint>

#include "gfx/picture.h"
#include "res/file.h"

// Resource kinds. Code 13 has no kind; code 0 is the anonymous block of res_alloc_block.
enum ResourceType : int32_t {
  RES_BLOCK = 0,
  RES_IFF_PALETTE = 1,
  RES_IFF_PICTURE = 2,
  RES_EMPTY_PICTURE = 3,
  RES_PCX_PALETTE = 4,
  RES_PCX_PICTURE = 5,
  RES_SCREEN_PICTURE = 6,
  RES_TABLE_64K = 7,
  RES_FONT = 8,
  RES_FONT_IMAGE = 9,
  RES_SEQUENCE_TABLE = 10,
  RES_MODEL = 11,
  RES_MODEL_ALT = 12,
  RES_DATA_FILE = 14,
  RES_LWO_MODEL = 15,
  RES_LWO_MAP = 16,
  RES_PLACEHOLDER = 17,
  RES_PLACEHOLDER_ALT = 18,
  RES_SOUND = 19,
  RES_TYPE_COUNT = 20,
};

constexpr int32_t RES_TABLE_SIZE = 500;
constexpr int32_t RES_NAME_SIZE = 128;         // a name holds at most 127 characters
constexpr int32_t RES_POOL_RESERVE = 1000000;  // free memory left to the rest of the program
constexpr int32_t RES_POOL_MAX = 4100000;
constexpr int32_t RES_POOL_ALIGN = 16;  // every pool block starts on this boundary
constexpr int32_t RES_TABLE_64K_SIZE = 65536;
constexpr int32_t RES_SCREEN_WIDTH = 640;
constexpr int32_t RES_SCREEN_HEIGHT = 480;
constexpr int32_t RES_STORE_MODELS = 6;  // store class of 3D-library objects
constexpr int32_t RES_STORE_DATA_FILES = 9;
constexpr int32_t RES_STORE_NO_FILE = 11;  // store class whose resources have no file
constexpr int32_t RES_STORE_SOUNDS = 13;

// One resource. data is null until loaded; keep is 255 for objects of the 3D library and
// for resources marked by res_keep; reload 255 makes the next res_get_data load again.
struct ResourceEntry {
  void* data;
  char name[RES_NAME_SIZE];  // as declared, one leading backslash removed
  int32_t hash;              // res_hash of the name
  int32_t size;              // pool bytes the data needs (0: none reserved)
  int32_t type;              // ResourceType
  int32_t store_class;       // 0..13: the pack searched for it
  uint8_t keep;
  uint8_t reload;
  uint8_t failed;  // a load of its data failed and was named; later failures are quiet until one succeeds
};

extern ResourceEntry g_res_table[RES_TABLE_SIZE];
extern int16_t g_res_count;  // entries in use

// The pool: one block; the bump pointer, the bytes handed out, and the start-up marks.
extern uint8_t* g_res_pool;
extern uint8_t* g_res_pool_next;
extern int32_t g_res_pool_used;
extern int32_t g_res_pool_size;
extern uint8_t* g_res_pool_mark;
extern int32_t g_res_pool_used_mark;
extern int16_t g_res_mark_count;
extern int32_t g_res_weights[256];  // character weights of the name hash

// Full-screen pictures share one 640 x 480 pixel buffer; the name says whose picture it holds.
extern uint8_t* g_screen_picture_pixels;
extern char g_screen_picture_name[RES_NAME_SIZE];
extern Palette g_screen_picture_palette;

// Builds the weights, allocates the pool (free memory less RES_POOL_RESERVE, at most
// RES_POOL_MAX) and the shared picture buffer, empties the table (freeing the heap data
// its entries held). Returns the pool size,
// 0 (after an assertion report) when there is not enough memory.
int32_t res_init();
// The same from a given free-memory figure (bytes; 64-bit, so large memories do not wrap).
int32_t res_init_from_free_memory(int64_t free_bytes);
// The pool size for a free-memory figure: 0 when it leaves less than nothing.
int32_t res_pool_size_for(int64_t free_bytes);

// The name hash: the sum of the characters' weights, with bits 8..15 of the wrapped sum
// of the products of neighbouring weights in the top byte.
int32_t res_hash(const char* name);

// Finds the entry of the name (one leading backslash skipped) or adds it; loads nothing.
// A name declared again returns its first entry whatever the type, except fonts, which
// always get a new entry. Null (after an assertion report) when the table is full, the
// name is too long or the type is unknown.
ResourceEntry* res_declare(const char* name, int32_t type);
// The entry's data, loaded on first use; null when the file is missing, the pool is
// full or the loader fails.
void* res_get_data(ResourceEntry* entry);
ResourceEntry* res_load(const char* name, int32_t type);    // res_declare, then res_get_data
ResourceEntry* res_load_b(const char* name, int32_t type);  // the same, for scripts and the front end
// An anonymous entry holding a zeroed pool block of size bytes; never found by name.
ResourceEntry* res_alloc_block(int32_t store_class, int32_t size);
void res_forget_data(ResourceEntry* entry);  // clears data, except of models (6) and sounds (13)
void res_keep(ResourceEntry* entry);
void res_unkeep(ResourceEntry* entry);

// Remembers the bump pointer, the used count and the entry count.
void res_mark();
// Runs the release hooks, forgets every remaining pointer into the bytes above the mark,
// frees the heap data of the entries after the mark (their kinds' free routines), then
// restores the three marks: later entries become free, their bytes are reused. Whatever
// showed such data lets go of it before the release.
void res_release_to_mark();
// The level's entries of a kind (those after the mark) in table order: the first after
// the given entry, or the first of all for null; null after the last.
ResourceEntry* res_level_next(int32_t type, const ResourceEntry* after);

// Modules above this one register what must let go of pool bytes before a release: the
// sound list's level slots, then the script symbols' resources. Either may be null.
struct ResReleaseHooks {
  void (*release_sounds)();
  void (*drop_symbols)();
};
extern ResReleaseHooks g_res_release_hooks;

// The pool's bound test and bump allocation; blocks are rounded up to RES_POOL_ALIGN.
bool res_pool_fits(int64_t bytes);
void* res_pool_alloc(int64_t bytes);

// What each kind does: its pool size (fixed, or from a rule that reads the file at
// declaration), its store class, its loader and the flags below.
enum ResTypeFlags : uint8_t {
  RES_TF_VALID = 1,              // a kind at all (code 13 is not)
  RES_TF_NO_STATUS = 2,          // loading prints no status line
  RES_TF_RELOAD_AT_DECLARE = 4,  // reload is set when the entry is made
  RES_TF_RELOAD_AFTER_LOAD = 8,  // reload is set again after each load
  RES_TF_KEEP_AFTER_LOAD = 16,   // keep is set after loading (objects of the 3D library)
  RES_TF_NEVER_SHARED = 32,      // every declaration makes a new entry
  RES_TF_NO_FILE = 64,           // no file behind it: the data is the zeroed block, or null
  RES_TF_PENDING = 128,          // its loader's module is not built yet
};

// Loaders. Each is called with the game name, the pool block reserved for it (null when
// the size is 0), the block's capacity and an out size; it returns the data or null.
typedef void* (*ResLoader)(const char* name, void* block, int32_t capacity, int32_t* size_out);
typedef int32_t (*ResSizeRule)(const char* name);  // pool bytes a resource needs, from its file
// Frees data a loader made outside the pool (an outline map on the heap).
typedef void (*ResFree)(void* data);
// Gives a kind its size rule and loader (the modules of fonts, sounds and 3D models do at
// start-up), and for a kind whose loader allocates its data itself, the routine that frees
// it: a level's release and a new table free what the entries they drop held. Until then
// such kinds report that they cannot be loaded yet.
bool res_register_loader(int32_t type, ResSizeRule size, ResLoader load, ResFree free_data = nullptr);

struct ResTypeInfo {
  const char* kind;    // for messages
  int32_t fixed_size;  // pool bytes when there is no size rule
  ResSizeRule size;
  int32_t store_class;
  ResLoader load;               // null: no loader (see RES_TF_NO_FILE)
  uint8_t flags;                // ResTypeFlags
  ResFree free_data = nullptr;  // null: the data is in the pool or is freed by its own module
};
// The kind's description; that of code 13 (and of unknown codes) has no RES_TF_VALID.
const ResTypeInfo* res_type_info(int32_t type);
// The pack searched for a store class: null when none is named or packs are switched off.
const char* res_class_pack(int32_t store_class);

// 64K tables: reads exactly 65,536 bytes (a shorter file is refused); writes them through
// a temporary file.
void* res_load_table64k(const char* name, void* block, int32_t capacity, int32_t* size_out);
bool res_save_table64k(const char* name, const uint8_t* table);
