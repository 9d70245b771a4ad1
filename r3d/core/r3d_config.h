// The configuration store: the start-up settings that the 3D library reads from its host
// when the core begins (which driver modules to load, the default device setup, the
// driver alternatives and one further value), keyed by tag id. Each setting comes from
// the first of three host sources that has it: the profile file, the registry, the
// environment (HostOps). Values from these sources that name driver modules must be plain
// module names (no path, see r3d_module_name_ok), so that outside input can only choose
// modules that the host's loader finds in its driver folder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "r3d/core/r3d_base.h"

// One entry: a key (tag id) and its value. A text key's value is the store's own copy.
struct ConfigEntry {
  int32_t key;
  const void* value;
};

// A store (a block of class 1 under the core anchor).
struct ConfigStore {
  ConfigEntry* entries;  // a child block: 10 entries at first, growing by 10
  uint16_t count;
  uint16_t capacity;
};

// Sizes: the first entry array and its growth, the buffer of a value from a host source
// (the longest value is one less), and the buffers of the driver code's reads.
constexpr uint16_t R3D_CONFIG_ENTRIES_STEP = 10;
constexpr size_t R3D_CONFIG_VALUE_SIZE = 256;

// The library's store, made by r3d_config_begin.
extern ConfigStore* g_r3d_config;
// The keys that r3d_config_value_set and r3d_config_query accept (zero-ended).
extern const int32_t g_r3d_config_keys[];
// The section of the profile file that holds the library's settings.
extern const char g_r3d_config_profile[];
// The registry root and sub-key that hold them.
extern const char g_r3d_config_registry_root[];
extern const char g_r3d_config_registry_key[];
// The value of the start-up key when no source has it.
extern const char g_r3d_config_startup_default[];

// Makes the store and fills it from the host sources. 0, or 4098 (with a fatal report)
// when no store can be made.
int32_t r3d_config_begin();
// Forgets the store (it went with the core anchor).
void r3d_config_forget();
// Sets a key to a copy of the text. 0, or 4098 (fatal) for a key that is not valid; a
// null text is an assertion report.
int32_t r3d_config_value_set(int32_t key, const char* text);
// Copies the key's value into out (at most size - 1 characters and a zero); an empty
// text when the key has no value. 0, or 4098 (fatal) for a key that is not valid.
int32_t r3d_config_query(int32_t key, char* out, size_t size);
// Loads from a source the caller names: R3D_TAG_CONFIG_PROFILE (first: the profile file
// or null for the host's own; second: the section), or R3D_TAG_CONFIG_REGISTRY (root,
// sub-key). 0, or 4098 when a profile lacks a name (what was set stays) or the sub-key
// cannot be opened. Another kind is a fatal report.
int32_t r3d_config_load(int32_t source_kind, const char* first, const char* second);

// The store operations.
ConfigStore* r3d_config_store_new();
int32_t r3d_config_store_set(ConfigStore* store, int32_t key, const void* value);         // 0, or 4098
int32_t r3d_config_store_get(const ConfigStore* store, int32_t key, const void** value);  // 0 or 4098
int32_t r3d_config_store_remove(ConfigStore* store, int32_t key);                         // 0 or 4098

// Reading one (key, name) pair from one source: 1 when the source had the name and its
// value was accepted (the key is then set), else 0.
int32_t r3d_config_read_profile(const char* profile, const char* file, int32_t key, const char* name);
int32_t r3d_config_read_registry(const char* root, const char* sub_key, int32_t key, const char* name);
int32_t r3d_config_read_environment(int32_t key, const char* name);
// Sets the key from the first source (profile, registry, environment) that has the name; 0.
int32_t r3d_config_read_any(int32_t key, const char* name);

// Do nothing: r3d_core_begin calls the first as its last step, r3d_core_end the second
// as its first.
void r3d_config_hook_begin();
void r3d_config_hook_end();

// 1 when the text is a plain module name: 1 to 63 letters, digits, '_', '-' or '.', not
// starting with '.', without "..", path separators or a drive colon.
int32_t r3d_module_name_ok(const char* name);
// 1 when every driver name in the value of the key (driver list, default device setup,
// driver alternatives) is empty, "*" or a plain module name; other keys always pass.
int32_t r3d_config_value_names_ok(int32_t key, const char* value);
