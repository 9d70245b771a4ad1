// The configuration store and its host sources.
#include "r3d/core/r3d_config.h"

#include <cstring>

#include "r3d/core/r3d_block.h"
#include "r3d/core/r3d_core.h"
#include "r3d/core/r3d_error.h"
#include "r3d/core/r3d_host.h"
#include "r3d/core/r3d_tags.h"

// Keeps configuration values as key and value pairs in one growing array, and fills a library-wide
// store from the host's profile, registry and environment. Values read from those sources pass a
// driver-name check before they reach the store, which copies text values and frees its own
// copies. r3d_config_begin must run first, since it creates the store that g_r3d_config points to;
// the later set, query and load calls work on that shared pointer. A key holds one value, so when
// several source names map to the same key, the last one stored wins.
#define R3D_SOURCE "r3d_config"

ConfigStore* g_r3d_config = nullptr;

// Ends in 0 because key_valid walks it without a length, so 0 can never be a valid key.
// r3d_config_query prints any listed key's value as a C string, so a key added here must hold
// text.
const int32_t g_r3d_config_keys[] = {R3D_TAG_STARTUP_VALUE, R3D_TAG_DRIVER_LIST, R3D_TAG_DEFAULT_DEVICE,
                                     R3D_TAG_DRIVER_ALTERNATIVES, 0};
const char g_r3d_config_profile[] = "r3d 1.3.0";
const char g_r3d_config_registry_root[] = "HKEY_LOCAL_MACHINE";
const char g_r3d_config_registry_key[] = "SOFTWARE\\R3D\\1.3";
const char g_r3d_config_startup_default[] = "default";

namespace {

// The value names read by r3d_config_load, in the order of their keys.
const int32_t s_load_keys[5] = {R3D_TAG_STARTUP_VALUE, R3D_TAG_DRIVER_LIST, R3D_TAG_DRIVER_ALTERNATIVES,
                                R3D_TAG_DEFAULT_DEVICE, R3D_TAG_DEFAULT_DEVICE};
// Matched by index with s_load_keys, as is the registry list below. The last two names share the
// default device key, so a stored "Setup" value replaces the "Device" one.
const char* const s_profile_names[5] = {"Startup", "Drivers", "Alternatives", "Device", "Setup"};
const char* const s_registry_names[5] = {"StartupValue", "DriverList", "DriverAlternatives", "DefaultDevice",
                                         "DeviceSetup"};

bool key_valid(int32_t key) {
  for (const int32_t* k = g_r3d_config_keys; *k; k++)
    if (*k == key) return true;
  return false;
}

// The type is part of the key itself. Storing and freeing both rely on this answer, so a value
// copied on the way in is recognised as a copy on the way out.
bool key_is_text(int32_t key) { return r3d_tag_type(uint32_t(key)) == R3D_TT_TEXT; }

// The result points into the entries array, so it goes stale once the store grows or an entry is
// removed.
ConfigEntry* find_entry(const ConfigStore* store, int32_t key) {
  for (uint16_t i = 0; i < store->count; i++)
    if (store->entries[i].key == key) return &store->entries[i];
  return nullptr;
}

// Frees only text that the store owns as a child resource; null and non-text values are left
// alone.
void free_value(ConfigStore* store, const ConfigEntry& e) {
  if (key_is_text(e.key) && e.value && r3d_res_is_child(store, e.value)) r3d_res_free(const_cast<void*>(e.value));
}

// Sets a key from a value read from an outside source; false when the value is refused.
bool set_from_source(int32_t key, const char* value, const char* source, const char* name) {
  // Checked before storing, so a refused value leaves the key's earlier value in place.
  if (!r3d_config_value_names_ok(key, value)) {
    r3d_err_warning("%s value %s does not name plain driver modules", source, name);
    return false;
  }
  return g_r3d_config && r3d_config_store_set(g_r3d_config, key, value) == R3D_OK;
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

// The name in [begin, end) without white space at both ends, checked. Empty passes; a
// single star passes when star_ok.
bool name_ok(const char* begin, const char* end, bool star_ok) {
  while (begin < end && (*begin == ' ' || *begin == '\t')) begin++;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) end--;
  const size_t n = size_t(end - begin);
  if (n == 0) return true;
  if (star_ok && n == 1 && *begin == '*') return true;
  char name[64];
  // The buffer needs room for the terminator, so 63 characters is the longest name that passes.
  if (n >= sizeof name) return false;
  std::memcpy(name, begin, n);
  name[n] = 0;
  return r3d_module_name_ok(name) != 0;
}

}  // namespace

int32_t r3d_module_name_ok(const char* name) {
  // A leading dot is refused here and a double dot below; with slashes and colons outside the
  // allowed characters, a name cannot express a path.
  if (!name || !*name || name[0] == '.') return 0;
  size_t n = 0;
  for (const char* p = name; *p; p++, n++) {
    if (!is_name_char(*p)) return 0;
    if (p[0] == '.' && p[1] == '.') return 0;
  }
  return n < 64 ? 1 : 0;
}

// Checks only the module names inside a value, not the options after them. A null value and keys
// that carry no module names pass. For the default device, just the part before the first comma
// counts, so "*,x" passes.
int32_t r3d_config_value_names_ok(int32_t key, const char* value) {
  if (!value) return 1;
  if (key == R3D_TAG_DEFAULT_DEVICE) {
    const char* comma = std::strchr(value, ',');
    return name_ok(value, comma ? comma : value + std::strlen(value), true) ? 1 : 0;
  }
  if (key != R3D_TAG_DRIVER_LIST && key != R3D_TAG_DRIVER_ALTERNATIVES) return 1;
  // Items separated by semicolons; each item's name ends at a comma (or, in the driver
  // list, a colon).
  const char* item = value;
  for (;;) {
    const char* end = std::strchr(item, ';');
    if (!end) end = item + std::strlen(item);
    // In the driver list "a:x,y;b" the names checked are "a" and "b". For the alternatives a colon
    // stays part of the name, which then fails the character test.
    const char* name_end = item;
    while (name_end < end && *name_end != ',' && !(key == R3D_TAG_DRIVER_LIST && *name_end == ':')) name_end++;
    if (!name_ok(item, name_end, false)) return 0;
    // A trailing semicolon leaves one last empty item, which passes and ends the loop here.
    if (!*end) return 1;
    item = end + 1;
  }
}

// ---- the store ----

ConfigStore* r3d_config_store_new() {
  auto* store = static_cast<ConfigStore*>(r3d_res_allocate(g_r3d_anchor, sizeof(ConfigStore), R3D_CLASS_SCRATCH));
  if (!store) return nullptr;
  // The array is a child of the store, as are the text copies made later.
  store->entries = static_cast<ConfigEntry*>(
      r3d_res_allocate(store, sizeof(ConfigEntry) * R3D_CONFIG_ENTRIES_STEP, R3D_CLASS_SCRATCH));
  if (!store->entries) {
    r3d_res_free(store);
    return nullptr;
  }
  store->capacity = R3D_CONFIG_ENTRIES_STEP;
  return store;
}

int32_t r3d_config_store_set(ConfigStore* store, int32_t key, const void* value) {
  const void* stored = value;
  if (key_is_text(key) && value) {
    // Copied before the old value is freed, so a failed copy changes nothing and the caller may
    // pass the text currently stored under this key.
    stored = r3d_res_strdup(store, static_cast<const char*>(value));
    if (!stored) return R3D_ERR_NOT_FOUND;
  }
  if (ConfigEntry* e = find_entry(store, key)) {
    free_value(store, *e);
    e->value = stored;
    return R3D_OK;
  }
  if (store->count == store->capacity) {
    // Computed as size_t so that the sum cannot wrap in 16 bits before it is compared with
    // UINT16_MAX.
    const size_t capacity = size_t(store->capacity) + R3D_CONFIG_ENTRIES_STEP;
    auto* grown =
        capacity > UINT16_MAX
            ? nullptr
            : static_cast<ConfigEntry*>(r3d_res_allocate(store, sizeof(ConfigEntry) * capacity, R3D_CLASS_VALUES));
    if (!grown) {
      // The two pointers differ only when a copy was made above, so the caller's own value is
      // never freed. The old array is still intact at this point.
      if (stored != value) r3d_res_free(const_cast<void*>(stored));
      return R3D_ERR_NOT_FOUND;
    }
    std::memcpy(grown, store->entries, sizeof(ConfigEntry) * store->count);
    r3d_res_free(store->entries);
    store->entries = grown;
    store->capacity = uint16_t(capacity);
  }
  store->entries[store->count++] = {key, stored};
  return R3D_OK;
}

// Accepts a null store and writes the output only on success. A key may be stored with a null
// value, so callers test the pointer as well as the result.
int32_t r3d_config_store_get(const ConfigStore* store, int32_t key, const void** value) {
  const ConfigEntry* e = store ? find_entry(store, key) : nullptr;
  if (!e) return R3D_ERR_NOT_FOUND;
  *value = e->value;
  return R3D_OK;
}

int32_t r3d_config_store_remove(ConfigStore* store, int32_t key) {
  ConfigEntry* e = find_entry(store, key);
  if (!e) return R3D_ERR_NOT_FOUND;
  free_value(store, *e);
  const size_t index = size_t(e - store->entries);
  // Closes the gap and keeps the order: with 4 entries and index 1, the 2 entries after it move
  // down one place.
  std::memmove(e, e + 1, sizeof(ConfigEntry) * (store->count - index - 1));
  store->count--;
  return R3D_OK;
}

// ---- the library's store ----

int32_t r3d_config_read_profile(const char* profile, const char* file, int32_t key, const char* name) {
  const HostOps* host = r3d_host_ops();
  char value[R3D_CONFIG_VALUE_SIZE];
  // The result is 1 only when a value was found, accepted and stored. A missing host hook counts
  // as not found.
  if (!host->profile_lookup || !host->profile_lookup(file, profile, name, value, sizeof value)) return 0;
  return set_from_source(key, value, "profile", name) ? 1 : 0;
}

int32_t r3d_config_read_registry(const char* root, const char* sub_key, int32_t key, const char* name) {
  const HostOps* host = r3d_host_ops();
  char value[R3D_CONFIG_VALUE_SIZE];
  if (!host->registry_lookup || !host->registry_lookup(root, sub_key, name, value, sizeof value)) return 0;
  return set_from_source(key, value, "registry", name) ? 1 : 0;
}

int32_t r3d_config_read_environment(int32_t key, const char* name) {
  const HostOps* host = r3d_host_ops();
  char value[R3D_CONFIG_VALUE_SIZE];
  if (!host->environment_lookup || !host->environment_lookup(name, value, sizeof value)) return 0;
  return set_from_source(key, value, "environment", name) ? 1 : 0;
}

// The first source that yields a stored value ends the search. A value refused in the profile
// therefore falls through to the registry, then to the environment. The result is R3D_OK even when
// nothing was found.
int32_t r3d_config_read_any(int32_t key, const char* name) {
  if (r3d_config_read_profile(g_r3d_config_profile, nullptr, key, name)) return R3D_OK;
  if (r3d_config_read_registry(g_r3d_config_registry_root, g_r3d_config_registry_key, key, name)) return R3D_OK;
  r3d_config_read_environment(key, name);
  return R3D_OK;
}

int32_t r3d_config_begin() {
  g_r3d_config = r3d_config_store_new();
  if (!g_r3d_config) {
    r3d_err_fatal("the configuration store cannot be made");
    return R3D_ERR_NOT_FOUND;
  }
  // Order matters from here on: for a shared key each later name overrides the earlier ones,
  // whichever source they came from. R3D_DEFAULT_DEVICE thus beats R3D_SETUP, which beats
  // R3D_DEVICE.
  r3d_config_read_any(R3D_TAG_STARTUP_VALUE, "R3D_STARTUP");
  r3d_config_read_any(R3D_TAG_DRIVER_LIST, "R3D_DRIVERS");
  r3d_config_read_any(R3D_TAG_DRIVER_LIST, "R3D_DRIVER_LIST");
  r3d_config_read_any(R3D_TAG_DRIVER_ALTERNATIVES, "R3D_ALTERNATIVES");
  r3d_config_read_any(R3D_TAG_DRIVER_ALTERNATIVES, "R3D_DRIVER_ALTERNATIVES");
  r3d_config_read_any(R3D_TAG_DEFAULT_DEVICE, "R3D_DEVICE");
  r3d_config_read_any(R3D_TAG_DEFAULT_DEVICE, "R3D_SETUP");
  r3d_config_read_any(R3D_TAG_DEFAULT_DEVICE, "R3D_DEFAULT_DEVICE");
  const void* value = nullptr;
  // The host's default is asked for only when no source supplied a device.
  if (r3d_config_store_get(g_r3d_config, R3D_TAG_DEFAULT_DEVICE, &value) != R3D_OK || !value) {
    const HostOps* host = r3d_host_ops();
    const char* setup = host->default_setup ? host->default_setup() : nullptr;
    if (setup) r3d_config_store_set(g_r3d_config, R3D_TAG_DEFAULT_DEVICE, setup);
  }
  if (r3d_config_store_get(g_r3d_config, R3D_TAG_STARTUP_VALUE, &value) != R3D_OK || !value)
    r3d_config_store_set(g_r3d_config, R3D_TAG_STARTUP_VALUE, g_r3d_config_startup_default);
  return R3D_OK;
}

// Only drops the pointer; the store's memory stays with the anchor it was allocated under.
// Afterwards queries give empty text and sets report R3D_ERR_NOT_FOUND.
void r3d_config_forget() { g_r3d_config = nullptr; }

int32_t r3d_config_value_set(int32_t key, const char* text) {
  if (!key_valid(key)) {
    r3d_err_fatal("configuration key %d is not valid", int(key));
    return R3D_ERR_NOT_FOUND;
  }
  R3D_ASSERT(text != nullptr);
  if (!text || !g_r3d_config) return R3D_ERR_NOT_FOUND;
  return r3d_config_store_set(g_r3d_config, key, text);
}

int32_t r3d_config_query(int32_t key, char* out, size_t size) {
  if (!key_valid(key)) {
    r3d_err_fatal("configuration key %d is not valid", int(key));
    return R3D_ERR_NOT_FOUND;
  }
  // The key has been validated by now, so a call without a buffer works as a plain key check.
  if (!out || size == 0) return R3D_OK;
  const void* value = nullptr;
  if (r3d_config_store_get(g_r3d_config, key, &value) != R3D_OK || !value) {
    // An unset key reads as empty text with R3D_OK, so callers cannot tell it from a stored empty
    // value.
    out[0] = 0;
    return R3D_OK;
  }
  r3d_fmt_print_sized(out, size, "%s", static_cast<const char*>(value));
  return R3D_OK;
}

int32_t r3d_config_load(int32_t source_kind, const char* first, const char* second) {
  if (source_kind == R3D_TAG_CONFIG_PROFILE) {
    // All five names must be read and stored. The first failure stops the loop, but values set
    // before it remain. Here first is the file and second the profile within it.
    for (int i = 0; i < 5; i++)
      if (!r3d_config_read_profile(second, first, s_load_keys[i], s_profile_names[i])) return R3D_ERR_NOT_FOUND;
    return R3D_OK;
  }
  if (source_kind == R3D_TAG_CONFIG_REGISTRY) {
    const HostOps* host = r3d_host_ops();
    // Unlike the profile case, only opening the key can fail the load; names that are absent or
    // refused are skipped.
    if (!host->registry_open || !host->registry_open(first, second)) return R3D_ERR_NOT_FOUND;
    for (int i = 0; i < 5; i++) r3d_config_read_registry(first, second, s_load_keys[i], s_registry_names[i]);
    return R3D_OK;
  }
  r3d_err_fatal("configuration source %d is not known", int(source_kind));
  return R3D_ERR_NOT_FOUND;
}

void r3d_config_hook_begin() {}
void r3d_config_hook_end() {}
