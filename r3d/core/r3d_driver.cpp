// The driver table, device begin and the service lookups.
#include "r3d/core/r3d_driver.h"

#include <cstdio>
#include <cstring>

#include "r3d/core/r3d_block.h"
#include "r3d/core/r3d_config.h"
#include "r3d/core/r3d_core.h"
#include "r3d/core/r3d_error.h"
#include "r3d/core/r3d_memdev.h"
#include "r3d/core/r3d_registry.h"
#include "r3d/core/r3d_tags.h"

// Keeps the loaded drivers in one growing table and answers two kinds of request from it: finding
// a service and opening a device's screen. A driver comes from an entry function, usually looked
// up in an image, and its slot holds both the device object and the image reference. The lookups
// that scan the table first call ensure_listed, which loads the configured drivers once. Service
// lookups try the caller's object, then the loaded drivers, then load a software driver by name.
// Opening a device picks a driver from a setup text, merges its options with the caller's tags and
// records the new screen in g_r3d_screen.
#define R3D_SOURCE "r3d_driver"

// A slot whose device is null is free. Removal leaves holes that r3d_driver_add fills again, and
// the order of the slots is the order in which searches try the drivers.
DriverEntry* g_r3d_drivers = nullptr;
int32_t g_r3d_driver_capacity = 0;
int32_t g_r3d_drivers_listed = 0;

// The typed texts are printf formats with exactly one %c, filled by format_typed with the letter
// from type_letter. The default ones are used as they stand.
const char g_r3d_renderer_pattern_typed[] = "renderer_*_%c";
const char g_r3d_renderer_pattern_default[] = "renderer_*";
const char g_r3d_service_pattern_typed[] = "*_%c";
const char g_r3d_service_pattern_default[] = "*";
const char g_r3d_output_pattern_typed[] = "output_*_%c";
const char g_r3d_output_pattern_default[] = "output_*";
const char g_r3d_driver_name_typed[] = "soft_%c";
const char g_r3d_driver_name_default[] = "soft";

namespace {

const ContainerMethods* container(DriverObject* object) { return r3d_obj_container(object); }

// Loads the drivers the configuration names, the first time any lookup runs.
void ensure_listed() {
  if (g_r3d_drivers_listed) return;
  // Set before loading, because a driver's entry function may itself run a lookup and would
  // otherwise start the list again. It also means that an empty or failing list is not tried a
  // second time until the flag is reset.
  g_r3d_drivers_listed = 1;
  char list[R3D_DRIVER_LIST_SIZE];
  if (r3d_config_query(R3D_TAG_DRIVER_LIST, list, sizeof list) == R3D_OK && list[0]) r3d_driver_load_list(list);
}

// Cuts blanks and tabs off both ends of [start, end) in place; returns the start.
char* trim(char* start, char* end) {
  while (start < end && (*start == ' ' || *start == '\t')) start++;
  while (end > start && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n' || end[-1] == '\r')) end--;
  *end = 0;
  // The end is exclusive and a zero is written there, so that position must be writable, and
  // callers must take what they need from the separator beforehand. Text of blanks only gives an
  // empty string.
  return start;
}

// The type letter of a scalar mode, or 0 when untyped.
char type_letter(int32_t mode) { return mode == 11 ? 'x' : mode == 12 ? 'f' : 0; }

void format_typed(char* out, size_t size, const char* format, char letter) { std::snprintf(out, size, format, letter); }

// The object's answer for a tag (slot 11): an object, or null.
DriverObject* query_object(DriverObject* object, uint32_t tag) {
  // A null object is accepted, so calls can be nested, as entry_lookup does with the related
  // object, without a check between them.
  if (!object || !object->methods || !object->methods->query) return nullptr;
  intptr_t value = 0;
  if (object->methods->query(object, &value, tag) != R3D_OK) return nullptr;
  return r3d_tv_ptr<DriverObject>(value);
}

// A child of a container by class (slot 24, no pattern, no list).
DriverObject* child_of(DriverObject* object, uint32_t class_tag) {
  if (!object || !object->methods) return nullptr;
  const ContainerMethods* m = container(object);
  if (!m->find) return nullptr;
  DriverObject* out = nullptr;
  return m->find(object, &out, class_tag, nullptr, nullptr) == R3D_OK ? out : nullptr;
}

DriverObject* service_on_drivers(uint32_t class_tag, const char* pattern) {
  DriverObject* out = nullptr;
  return r3d_driver_service_find(&out, class_tag, pattern, nullptr) == R3D_OK ? out : nullptr;
}

// The common tail of the lookups: every loaded driver by the typed and the default
// pattern; the typed driver found or loaded, searched by the typed pattern; the default
// driver found or loaded, searched by the default pattern.
DriverObject* fall_back(uint32_t class_tag, char letter, const char* typed_format, const char* default_pattern) {
  // With letter 'f' and the renderer patterns the order is: loaded drivers by "renderer_*_f", then
  // by "renderer_*", then driver "soft_f" searched by "renderer_*_f", then driver "soft" searched
  // by "renderer_*". Without a letter only the second and the last step run.
  char typed[64] = "";
  if (letter) format_typed(typed, sizeof typed, typed_format, letter);
  DriverObject* found = nullptr;
  if (letter) found = service_on_drivers(class_tag, typed);
  if (!found) found = service_on_drivers(class_tag, default_pattern);
  DriverObject* device = nullptr;
  if (!found && letter) {
    char name[64];
    format_typed(name, sizeof name, g_r3d_driver_name_typed, letter);
    // The device itself is not used. Finding or loading it makes sure it is in the table, and the
    // service search then runs over the whole table again.
    if (r3d_driver_find(&device, name, nullptr) == R3D_OK) found = service_on_drivers(class_tag, typed);
  }
  if (!found && r3d_driver_find(&device, g_r3d_driver_name_default, nullptr) == R3D_OK)
    found = service_on_drivers(class_tag, default_pattern);
  return found;
}

int32_t entry_lookup(DriverObject** service, DriverObject* object, uint32_t tag, uint32_t class_tag, int32_t mode,
                     const char* typed_format, const char* default_pattern) {
  // The object's own answer wins, then that of its related object; only then are the drivers
  // searched. The result is written even on failure, as null.
  DriverObject* found = query_object(object, tag);
  if (!found) found = query_object(query_object(object, R3D_TAG_RELATED_OBJECT), tag);
  if (!found) found = fall_back(class_tag, type_letter(mode), typed_format, default_pattern);
  *service = found;
  return found ? R3D_OK : R3D_ERR_NOT_FOUND;
}

// Finds the argument text of the driver alternative named name (case is not compared).
bool alternative_args(const char* name, char* out, size_t size) {
  char alts[R3D_SETUP_SIZE];
  if (r3d_config_query(R3D_TAG_DRIVER_ALTERNATIVES, alts, sizeof alts) != R3D_OK) return false;
  char* item = alts;
  while (*item) {
    char* end = std::strchr(item, ';');
    char* next = end ? end + 1 : item + std::strlen(item);
    if (!end) end = item + std::strlen(item);
    // The search is bounded by the end of this item, so a comma in a later item is not taken for
    // this one's.
    char* comma = static_cast<char*>(std::memchr(item, ',', size_t(end - item)));
    char* name_end = comma ? comma : end;
    const char saved = *end;
    *end = 0;
    // With "a,x;b" the name "a" gives "x", while "b" has no comma and gives an empty text, still
    // with a true result. The caller thus passes "" to the driver for "b", but null for a name
    // that is not listed.
    char* args = comma ? comma + 1 : end;
    char* entry_name = trim(item, name_end);
    if (r3d_name_equal_nocase(entry_name, name)) {
      std::snprintf(out, size, "%s", args);
      return true;
    }
    *end = saved;
    item = next;
  }
  return false;
}

}  // namespace

// ---- the driver table ----

int32_t r3d_driver_add(DriverObject** device, R3dDriverEntryFn entry, const char* args, Image* image) {
  if (device) *device = nullptr;
  if (!entry) return R3D_ERR_NOT_FOUND;
  // The entry function runs before a slot is chosen, since it may add drivers itself and so change
  // the table.
  DriverObject* made = entry(args);
  if (!made) return R3D_ERR_NOT_FOUND;
  int32_t slot = -1;
  for (int32_t i = 0; i < g_r3d_driver_capacity && slot < 0; i++)
    if (!g_r3d_drivers[i].device) slot = i;
  if (slot < 0) {
    const int32_t capacity = g_r3d_driver_capacity + R3D_DRIVER_TABLE_STEP;
    // Slots past the copied part are not written here, yet the scans read them as free, so this
    // relies on the allocation coming back zeroed. The same holds in r3d_driver_table_init.
    auto* table = static_cast<DriverEntry*>(
        r3d_res_allocate(g_r3d_anchor, size_t(capacity) * sizeof(DriverEntry), R3D_CLASS_DRIVERS));
    if (!table) {
      // The new object is freed here, but the image reference stays with the caller, who drops it
      // on any failure. On success the slot owns it until r3d_driver_remove.
      r3d_obj_free(made);
      return R3D_ERR_NO_MEMORY;
    }
    if (g_r3d_drivers) std::memcpy(table, g_r3d_drivers, size_t(g_r3d_driver_capacity) * sizeof(DriverEntry));
    r3d_res_free(g_r3d_drivers);
    slot = g_r3d_driver_capacity;
    g_r3d_drivers = table;
    g_r3d_driver_capacity = capacity;
  }
  g_r3d_drivers[slot] = {made, image};
  if (device) *device = made;
  return R3D_OK;
}

int32_t r3d_driver_add_entry(DriverObject** device, R3dDriverEntryFn entry, const char* args) {
  return r3d_driver_add(device, entry, args, nullptr);
}

int32_t r3d_driver_load(DriverObject** device, const char* image_name, const char* args) {
  if (device) *device = nullptr;
  R3D_ASSERT(image_name != nullptr);
  if (!image_name) return R3D_ERR_NOT_FOUND;
  Image* image = r3d_image_reference(image_name);
  if (!image) return R3D_ERR_NOT_FOUND;
  auto entry = reinterpret_cast<R3dDriverEntryFn>(r3d_image_lookup_name(image, R3D_DRIVER_ENTRY_NAME, 0));
  if (!entry) {
    // Each path that does not end with the driver in the table gives back the reference taken
    // above, so an image does not stay loaded for nothing.
    r3d_image_dereference(image);
    return R3D_ERR_NOT_FOUND;
  }
  const int32_t result = r3d_driver_add(device, entry, args, image);
  if (result != R3D_OK) r3d_image_dereference(image);
  return result;
}

int32_t r3d_driver_load_list(const char* list) {
  if (!list) return R3D_OK;
  char text[R3D_DRIVER_LIST_SIZE];
  // Items are cut in place, so the work is done on a copy; a longer list is truncated to the
  // buffer.
  std::snprintf(text, sizeof text, "%s", list);
  char* item = text;
  while (*item) {
    char* end = std::strchr(item, ';');
    char* next = end ? end + 1 : item + std::strlen(item);
    if (!end) end = item + std::strlen(item);
    *end = 0;
    // The first ',' or ':' splits name from arguments, so "soft:a,b" gives the name "soft" and the
    // arguments "a,b". The arguments must be located before trim writes its zero over the
    // separator. They point into this local buffer, so an entry function has to copy what it wants
    // to keep.
    char* split = std::strpbrk(item, ",:");
    const char* args = split ? split + 1 : nullptr;
    char* name = trim(item, split ? split : end);
    if (*name) {
      Image* image = r3d_image_reference(name);
      if (image) {
        auto entry = reinterpret_cast<R3dDriverEntryFn>(r3d_image_lookup_name(image, R3D_DRIVER_ENTRY_NAME, 0));
        // An item that fails is skipped and the rest of the list still loads, which is why the
        // result is 0 in every case.
        if (!entry || r3d_driver_add(nullptr, entry, args, image) != R3D_OK) r3d_image_dereference(image);
      }
    }
    item = next;
  }
  return R3D_OK;
}

int32_t r3d_driver_remove(DriverObject* device) {
  // The check for null keeps a null argument from matching a free slot.
  for (int32_t i = 0; device && i < g_r3d_driver_capacity; i++)
    if (g_r3d_drivers[i].device == device) {
      Image* image = g_r3d_drivers[i].image;
      // The slot is emptied first, so a lookup made while the object is being freed cannot return
      // it. The image is released last because the object's methods may be code inside it.
      g_r3d_drivers[i] = {nullptr, nullptr};
      r3d_obj_free(device);
      r3d_image_dereference(image);
      return R3D_OK;
    }
  return R3D_ERR_NOT_FOUND;
}

int32_t r3d_driver_find_loaded(DriverObject** device, const char* pattern) {
  ensure_listed();
  *device = nullptr;
  for (int32_t i = 0; i < g_r3d_driver_capacity; i++) {
    DriverObject* d = g_r3d_drivers[i].device;
    if (d && r3d_name_match(pattern, r3d_obj_identifier(d))) {
      *device = d;
      return R3D_OK;
    }
  }
  return R3D_ERR_NOT_FOUND;
}

int32_t r3d_driver_find(DriverObject** device, const char* pattern, const char* args) {
  DriverObject* found = nullptr;
  // The same text serves as a pattern for loaded drivers and, when none matches, as the name of
  // the image to load. The arguments matter only for a load; a driver already present is returned
  // as it is.
  if (r3d_driver_find_loaded(&found, pattern) == R3D_OK) {
    if (device) *device = found;
    return R3D_OK;
  }
  return r3d_driver_load(device, pattern, args);
}

int32_t r3d_driver_find_many(DriverObject** out, int32_t* count, int32_t max, const char* pattern) {
  ensure_listed();
  int32_t found = 0;
  for (int32_t i = 0; i < g_r3d_driver_capacity; i++) {
    DriverObject* d = g_r3d_drivers[i].device;
    if (!d || !r3d_name_match(pattern, r3d_obj_identifier(d))) continue;
    // With max 2 and three matches, out holds the first two, the result is the small-buffer error
    // and count is left untouched.
    if (found >= max) return R3D_ERR_BUFFER_SMALL;
    out[found++] = d;
  }
  if (count) *count = found;
  return R3D_OK;
}

int32_t r3d_driver_count(int32_t* count, const char* pattern) {
  ensure_listed();
  int32_t found = 0;
  for (int32_t i = 0; i < g_r3d_driver_capacity; i++) {
    DriverObject* d = g_r3d_drivers[i].device;
    if (d && r3d_name_match(pattern, r3d_obj_identifier(d))) found++;
  }
  if (count) *count = found;
  return R3D_OK;
}

int32_t r3d_driver_service_find(DriverObject** service, uint32_t class_tag, const char* pattern, const TagValue* list) {
  ensure_listed();
  *service = nullptr;
  for (int32_t i = 0; i < g_r3d_driver_capacity; i++) {
    DriverObject* d = g_r3d_drivers[i].device;
    if (!d || !container(d)->find) continue;
    DriverObject* out = nullptr;
    // A driver that reports an error is passed over like one without the service, so the caller
    // only sees "not found" once all have been tried.
    if (container(d)->find(d, &out, class_tag, pattern, list) == R3D_OK && out) {
      *service = out;
      return R3D_OK;
    }
  }
  return R3D_ERR_NOT_FOUND;
}

int32_t r3d_driver_service_find_many(DriverObject** out, int32_t max, int32_t* count, uint32_t class_tag,
                                     const char* pattern, const TagValue* list) {
  ensure_listed();
  int32_t total = 0, first_error = R3D_OK;
  for (int32_t i = 0; i < g_r3d_driver_capacity; i++) {
    DriverObject* d = g_r3d_drivers[i].device;
    if (!d || !container(d)->find_many) continue;
    // When the array is full the remaining drivers are still asked, with no room, so that the
    // total can keep growing. With max 4, a first driver finding 3 leaves room for 1; if the
    // second reports 2, count becomes 5 and the result is the small-buffer error.
    const int32_t room = total < max ? max - total : 0;
    int32_t found = 0;
    const int32_t r =
        container(d)->find_many(d, out + (total < max ? total : max), room, &found, class_tag, pattern, list);
    if (r != R3D_OK && r != R3D_ERR_NOT_FOUND && first_error == R3D_OK) first_error = r;
    total += found;
  }
  if (count) *count = total;
  // The first real error takes precedence over the small-buffer result, and a driver that merely
  // has no match is not an error.
  return total > max && first_error == R3D_OK ? R3D_ERR_BUFFER_SMALL : first_error;
}

int32_t r3d_driver_service_count(int32_t* count, uint32_t class_tag, const char* pattern, const TagValue* list) {
  ensure_listed();
  int32_t total = 0, first_error = R3D_OK;
  for (int32_t i = 0; i < g_r3d_driver_capacity; i++) {
    DriverObject* d = g_r3d_drivers[i].device;
    if (!d || !container(d)->count) continue;
    int32_t found = 0;
    const int32_t r = container(d)->count(d, &found, class_tag, pattern, list);
    // The total is still completed after an error, and "not found" from a driver is kept as an
    // error here, unlike in r3d_driver_service_find_many.
    if (r != R3D_OK && first_error == R3D_OK) first_error = r;
    total += found;
  }
  if (count) *count = total;
  return first_error;
}

// ---- service lookups ----

int32_t r3d_renderer_service_find(DriverObject** service, PixelBuffer* destination, int32_t scalar_mode) {
  if (destination) r3d_pix_ops_default(destination);
  // Without a destination there is no object to ask, so the lookup goes straight to the drivers.
  return entry_lookup(service, destination ? r3d_pix_object(destination) : nullptr, R3D_TAG_SERVICE,
                      R3D_TAG_CLASS_RENDERER_SERVICE, scalar_mode, g_r3d_renderer_pattern_typed,
                      g_r3d_renderer_pattern_default);
}

int32_t r3d_output_service_find(DriverObject** service, DriverObject* object, int32_t scalar_mode) {
  return entry_lookup(service, object, R3D_TAG_OUTPUT_SERVICE, R3D_TAG_CLASS_OUTPUT_LOOKUP, scalar_mode,
                      g_r3d_output_pattern_typed, g_r3d_output_pattern_default);
}

int32_t r3d_device_service_find(DriverObject** service, DriverObject* renderer, DriverObject* renderer_service,
                                int32_t scalar_mode, uint32_t class_tag) {
  // The renderer's own children come first, then those of its service, which is asked from the
  // renderer when the caller gives none. The drivers are the last resort, with patterns that
  // accept other names than renderers.
  DriverObject* found = child_of(renderer, class_tag);
  if (!found)
    found = child_of(renderer_service ? renderer_service : query_object(renderer, R3D_TAG_SERVICE), class_tag);
  if (!found)
    found = fall_back(class_tag, type_letter(scalar_mode), g_r3d_service_pattern_typed, g_r3d_service_pattern_default);
  *service = found;
  return found ? R3D_OK : R3D_ERR_NOT_FOUND;
}

// ---- devices and the screen ----

int32_t r3d_dev_begin_tagval(PixelBuffer** screen, const char* setup, const TagValue* list) {
  // Cleared at the start, so each failing return leaves the caller with null.
  if (screen) *screen = nullptr;
  char text[R3D_SETUP_SIZE];
  if (setup)
    std::snprintf(text, sizeof text, "%s", setup);
  else
    r3d_config_query(R3D_TAG_DEFAULT_DEVICE, text, sizeof text);
  char* comma = std::strchr(text, ',');
  char* options = comma ? comma + 1 : nullptr;
  char* name = trim(text, comma ? comma : text + std::strlen(text));
  // An empty name, which also results when no default device is configured, or "*" means that
  // whichever loaded driver offers an output service first is used.
  const bool any = !*name || std::strcmp(name, "*") == 0;

  DriverObject* device = nullptr;
  if (!any && r3d_driver_find_loaded(&device, name) != R3D_OK) {
    char args[R3D_SETUP_SIZE];
    // The driver alternatives supply arguments only when the named driver has to be loaded now;
    // one that is already in the table keeps those it was started with.
    const bool has_args = alternative_args(name, args, sizeof args);
    const int32_t r = r3d_driver_load(&device, name, has_args ? args : nullptr);
    if (r != R3D_OK) return r;
  }

  // The options parsed on their own (their texts lie at the end of that buffer), then
  // merged with the caller's pairs into a second list, so that appended pairs never
  // write over the option texts.
  TagValue parsed[R3D_DEV_PAIRS];
  TagValue merged[R3D_DEV_PAIRS];
  const TagValue* use = list;
  if (options && *options) {
    r3d_tagval_parse(parsed, sizeof parsed, options);
    size_t n = r3d_tagval_length(parsed);
    std::memcpy(merged, parsed, n * sizeof(TagValue));
    for (const TagValue* p = list; p && p->tag; p++) {
      size_t i = 0;
      while (i < n && merged[i].tag != p->tag) i++;
      if (i < n) {
        // The caller's value replaces an option with the same tag. Options {A=1, B=2} and caller
        // pairs {B=5, C=3} give {A=1, B=5, C=3}.
        merged[i].value = p->value;
        continue;
      }
      // One element is kept back for the zero pair that ends the list.
      if (n + 1 >= size_t(R3D_DEV_PAIRS)) {
        r3d_err_fatal("a device's tag list holds at most %d pairs", R3D_DEV_PAIRS - 1);
        return R3D_ERR_BUFFER_SMALL;
      }
      merged[n++] = *p;
    }
    merged[n] = {0, 0};
    use = merged;
  }

  DriverObject* service = nullptr;
  int32_t r;
  if (any) {
    r = r3d_driver_service_find(&service, R3D_TAG_CLASS_OUTPUT_SERVICE, nullptr, use);
  } else {
    // The container is called directly rather than through child_of, because the tag list must be
    // passed on and the driver's own error code returned.
    r = container(device)->find ? container(device)->find(device, &service, R3D_TAG_CLASS_OUTPUT_SERVICE, nullptr, use)
                                : R3D_ERR_NOT_FOUND;
  }
  if (r != R3D_OK) return r;
  if (!service) return R3D_ERR_NOT_FOUND;
  const auto* m = reinterpret_cast<const OutputServiceMethods*>(service->methods);
  PixelBuffer* made = nullptr;
  r = m->create ? m->create(service, &made, use) : R3D_ERR_NOT_FOUND;
  if (r != R3D_OK) return r;
  if (!made) return R3D_ERR_NOT_FOUND;
  // Becomes the current screen without freeing an earlier one; r3d_screen_begin is the variant
  // that refuses when a screen exists.
  g_r3d_screen = made;
  if (screen) *screen = made;
  return R3D_OK;
}

int32_t r3d_dev_begin_setup(PixelBuffer** screen, const char* setup) {
  return r3d_dev_begin_tagval(screen, setup, nullptr);
}

int32_t r3d_dev_begin_words(PixelBuffer** screen, const char* setup, const intptr_t* words, size_t count) {
  TagValue list[R3D_DEV_PAIRS];
  int32_t n = 0;
  // Words are read as tag and value in turn, up to a zero tag or the count. A last tag without a
  // value gets 0, so {A, 5, B} with count 3 becomes {A=5, B=0}.
  for (size_t i = 0; i < count && words[i] != 0; i += 2) {
    if (n + 1 >= R3D_DEV_PAIRS) {
      r3d_err_fatal("a device begin takes at most %d tag pairs", R3D_DEV_PAIRS - 1);
      if (screen) *screen = nullptr;
      return R3D_ERR_BUFFER_SMALL;
    }
    list[n++] = {uint32_t(words[i]), i + 1 < count ? words[i + 1] : 0};
  }
  list[n] = {0, 0};
  return r3d_dev_begin_tagval(screen, setup, list);
}

PixelBuffer* r3d_screen_begin(const char* setup) {
  if (g_r3d_screen) {
    r3d_err_fatal("a screen is begun already");
    return nullptr;
  }
  PixelBuffer* screen = nullptr;
  const int32_t r = r3d_dev_begin_setup(&screen, setup);
  if (r != R3D_OK || !screen) {
    r3d_err_fatal("cannot begin the device \"%s\" (%d)", setup ? setup : "(default)", int(r));
    return nullptr;
  }
  return screen;
}

void r3d_screen_end() {
  PixelBuffer* screen = g_r3d_screen;
  // The global is cleared before the free, so the dying buffer is no longer reachable as the
  // current screen.
  g_r3d_screen = nullptr;
  if (screen) r3d_pix_free(screen);
}

void r3d_screen_palette_set(const PixelBuffer* palette) {
  // Without a current screen the palette calls do nothing.
  if (g_r3d_screen) r3d_pix_palette_set(g_r3d_screen, palette);
}

void r3d_screen_palette_entry_set(uint32_t index, uint32_t value) {
  if (g_r3d_screen) r3d_pix_palette_entry_set(g_r3d_screen, index, value);
}

// ---- the core life cycle's steps ----

int32_t r3d_driver_table_init(void* anchor) {
  g_r3d_drivers = static_cast<DriverEntry*>(
      r3d_res_allocate(anchor, size_t(R3D_DRIVER_TABLE_STEP) * sizeof(DriverEntry), R3D_CLASS_DRIVERS));
  // Capacity stays 0 when the allocation fails, so loops over the table never touch the null
  // pointer.
  g_r3d_driver_capacity = g_r3d_drivers ? R3D_DRIVER_TABLE_STEP : 0;
  return g_r3d_drivers ? R3D_OK : R3D_ERR_NO_MEMORY;
}

void r3d_driver_list_reset() { g_r3d_drivers_listed = 0; }

void r3d_driver_remove_all() {
  // A device's screen goes before its device. A memory screen is only forgotten: it may be
  // a record the host filled in, and memory buffers go with the pixel buffer module.
  PixelBuffer* screen = g_r3d_screen;
  g_r3d_screen = nullptr;
  // A record without methods is likewise only forgotten.
  if (screen && screen->ops && screen->ops != &g_mempix_ops) r3d_pix_free(screen);
  for (;;) {
    DriverObject* next = nullptr;
    // The scan starts again from the first slot after each removal, because freeing a driver may
    // remove others or change the table.
    for (int32_t i = 0; i < g_r3d_driver_capacity && !next; i++) next = g_r3d_drivers[i].device;
    if (!next) break;
    r3d_driver_remove(next);
  }
}

void r3d_driver_state_clear() {
  // Nothing is freed here: the table is a block under the anchor and has already gone with it.
  g_r3d_drivers = nullptr;
  g_r3d_driver_capacity = 0;
  g_r3d_drivers_listed = 0;
}
