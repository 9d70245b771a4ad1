// Drivers, devices and services, and the driver module interface.
//
// The library draws through driver modules: images (r3d_image.h) that export an entry
// function under R3D_DRIVER_ENTRY_NAME. Calling it yields a device, a container driver
// object whose children are services: output services that make screen pixel buffers,
// renderer services that make renderers, geometry and primitive services. The library
// keeps a table of loaded devices, loads the drivers its configuration names, begins the
// output device from a setup string plus tags (making the current screen), and finds the
// services a renderer needs in a fixed fall-back order that ends with loading the
// default drivers. Every table lookup first loads the configured driver list, once.
//
// Service lookups by scalar mode (11 fixed point, 12 float, anything else untyped) use
// typed patterns in which the type letter is "x" for mode 11 and "f" for mode 12. Driver
// modules name their objects to match:
//   renderer services  "renderer_<name>_<letter>" (default pattern "renderer_*")
//   output services    "output_<name>_<letter>"   (default pattern "output_*")
//   other services     "<name>_<letter>"          (default pattern "*")
//   typed driver names "soft_<letter>", the default driver name "soft".
#pragma once

#include <cstddef>
#include <cstdint>

#include "r3d/core/r3d_image.h"
#include "r3d/core/r3d_math.h"
#include "r3d/core/r3d_object.h"
#include "r3d/core/r3d_pixbuf.h"

struct Bounds;
struct ModelGeometry;

// ---- the driver module interface ----

// The entry function of a driver image: (argument text or null) -> a device, or null.
typedef DriverObject* (*R3dDriverEntryFn)(const char* args);

// A device: a container (ContainerMethods); slot 24 find is the lookup the library uses.

// An output service (class 39).
struct OutputServiceMethods {
  ContainerMethods container;  // 0-26
  R3dMethod slot27;
  // 28: makes the screen pixel buffer for the tag list; 0 or a code.
  int32_t (*create)(DriverObject* self, PixelBuffer** out, const TagValue* list);
};

// A renderer service (class 42); its children are the geometry, primitive and further
// services a renderer uses.
struct RendererServiceMethods {
  ContainerMethods container;  // 0-26
  R3dMethod slot27;
  // 28: makes a renderer; the list holds {114: destination pixel buffer}, or nothing
  // (a renderer begun without destination gets its buffers per scene, R3D_TAG_PART_OUTPUT).
  int32_t (*create)(DriverObject* self, DriverObject** renderer, const TagValue* list);
};

// A renderer. Slot 11 with tag 108 answers its service; slot 24 finds among its own
// children. Parts are the tag ids 116 to 125 (R3D_TAG_PART_*).
struct RendererMethods {
  ContainerMethods container;  // 0-26
  R3dMethod slot27;
  int32_t (*state_new)(DriverObject* self, DriverObject** state, uint32_t mask, intptr_t reserved);  // 28
  R3dMethod slot29;
  // 30: a prepared buffer of a pixel buffer used as texture map (tag 165) or shade table (171).
  int32_t (*buffer_new)(DriverObject* self, DriverObject** out, uint32_t use, PixelBuffer* source,
                        const TagValue* list);
  R3dMethod slot31;
  int32_t (*part_set)(DriverObject* self, uint32_t part, int32_t index, uint32_t tag, intptr_t value);  // 32
  int32_t (*part_set_list)(DriverObject* self, uint32_t part, int32_t index, const TagValue* list);     // 33
  R3dMethod slot34;
  int32_t (*part_query)(DriverObject* self, uint32_t part, int32_t index, intptr_t* value, void* buffer, size_t size,
                        uint32_t tag);  // 35
  int32_t (*part_query_list)(DriverObject* self, uint32_t part, int32_t index, TagValue* list, void* buffer,
                             size_t size, int32_t* count);  // 36
  R3dMethod slots37_40[4];
  int32_t (*model_to_view)(DriverObject* self, const Mat3x4* matrix);  // 41
  R3dMethod slots42_44[3];
  int32_t (*view_commit)(DriverObject* self);                                        // 45: after the view matrices
  int32_t (*state_push)(DriverObject* self, uint32_t mask);                          // 46
  int32_t (*state_pop)(DriverObject* self, uint32_t mask);                           // 47
  int32_t (*state_save)(DriverObject* self, DriverObject* state, uint32_t mask);     // 48
  int32_t (*state_restore)(DriverObject* self, DriverObject* state, uint32_t mask);  // 49
  R3dMethod slot50;
  int32_t (*state_default)(DriverObject* self, uint32_t mask);                       // 51
  int32_t (*bounds_test)(DriverObject* self, uint32_t* code, const Bounds* bounds);  // 52: 276 wholly on screen
  R3dMethod slots53_62[10];
  int32_t (*flush)(DriverObject* self);  // 63
};
static_assert(offsetof(RendererMethods, state_new) == 28 * sizeof(void*), "slot 28");
static_assert(offsetof(RendererMethods, model_to_view) == 41 * sizeof(void*), "slot 41");
static_assert(offsetof(RendererMethods, bounds_test) == 52 * sizeof(void*), "slot 52");
static_assert(offsetof(RendererMethods, flush) == 63 * sizeof(void*), "slot 63");

// A geometry service (class 49, required by a renderer).
struct GeometryServiceMethods {
  ObjMethods common;  // 0-16
  // 17: renders the geometry with a material state; primitive 267 faces, 266 edges, 209 points.
  int32_t (*render)(DriverObject* self, DriverObject* renderer, const ModelGeometry* geometry, DriverObject* state,
                    uint32_t primitive);
  R3dMethod slot18;
  // 19: the same for geometry wholly on screen.
  int32_t (*render_on_screen)(DriverObject* self, DriverObject* renderer, const ModelGeometry* geometry,
                              DriverObject* state, uint32_t primitive);
  R3dMethod slot20;
  // 21: a prepared buffer of the geometry (list {110: 1}).
  int32_t (*buffer_new)(DriverObject* self, DriverObject* renderer, DriverObject** out, const ModelGeometry* geometry,
                        uint32_t primitive, const TagValue* list);
};
static_assert(offsetof(GeometryServiceMethods, buffer_new) == 21 * sizeof(void*), "slot 21");

// A primitive service (class 50, optional): 17 renders order-table primitives.
struct PrimitiveServiceMethods {
  ObjMethods common;                                                                                   // 0-16
  int32_t (*render)(DriverObject* self, DriverObject* renderer, void* const* buckets, int32_t count);  // 17
};

// ---- the driver table ----

// One loaded driver: the device its entry function returned (null: a free slot) and the
// image it came from (null for a device added from an entry function alone).
struct DriverEntry {
  DriverObject* device;
  Image* image;
};

extern DriverEntry* g_r3d_drivers;
extern int32_t g_r3d_driver_capacity;  // slots; 16 after the begin, growing by 16
extern int32_t g_r3d_drivers_listed;   // the configured driver list was loaded

// Sizes of the texts and lists read here.
constexpr size_t R3D_DRIVER_LIST_SIZE = 256;  // the driver list (configuration key 420)
constexpr size_t R3D_SETUP_SIZE = 512;        // setup texts and the alternatives (421, 422)
constexpr int32_t R3D_DEV_PAIRS = 64;         // a device begin's tag list, with its end pair
constexpr int32_t R3D_DRIVER_TABLE_STEP = 16;

// The fixed texts of the service lookups (printf formats take the type letter).
extern const char g_r3d_renderer_pattern_typed[];    // "renderer_*_%c"
extern const char g_r3d_renderer_pattern_default[];  // "renderer_*"
extern const char g_r3d_service_pattern_typed[];     // "*_%c"
extern const char g_r3d_service_pattern_default[];   // "*"
extern const char g_r3d_output_pattern_typed[];      // "output_*_%c"
extern const char g_r3d_output_pattern_default[];    // "output_*"
extern const char g_r3d_driver_name_typed[];         // "soft_%c"
extern const char g_r3d_driver_name_default[];       // "soft"

// Loads a driver: references the image, looks up its entry function, calls it, adds the
// device. 4098 when the image does not load or has no entry (it is released then), or
// the entry gives no device; 4099 without memory.
int32_t r3d_driver_load(DriverObject** device, const char* image_name, const char* args);
// Adds the device that entry(args) gives, with the image it came from (may be null).
int32_t r3d_driver_add(DriverObject** device, R3dDriverEntryFn entry, const char* args, Image* image);
int32_t r3d_driver_add_entry(DriverObject** device, R3dDriverEntryFn entry, const char* args);
// The first loaded device whose identifier matches; when none, loads the driver of that name.
int32_t r3d_driver_find(DriverObject** device, const char* pattern, const char* args);
// Loads every driver of a driver list ("name[,|:]args;..."); failures are passed over. 0.
int32_t r3d_driver_load_list(const char* list);
// Frees the device, releases its image and frees its slot. 0, or 4098 when not loaded.
int32_t r3d_driver_remove(DriverObject* device);
// The first loaded device whose identifier matches: 0, or 4098.
int32_t r3d_driver_find_loaded(DriverObject** device, const char* pattern);
// The matching devices in table order: 0, or 4100 when more than max match (count not set).
int32_t r3d_driver_find_many(DriverObject** out, int32_t* count, int32_t max, const char* pattern);
int32_t r3d_driver_count(int32_t* count, const char* pattern);
// The first service that a loaded device finds among its children (slot 24), devices in
// table order: 0, or 4098.
int32_t r3d_driver_service_find(DriverObject** service, uint32_t class_tag, const char* pattern, const TagValue* list);
// Collects every device's matches (slot 25), each device given the room that is left;
// count = all matches. 0, or the first device's error (4100 when the room ran out).
int32_t r3d_driver_service_find_many(DriverObject** out, int32_t max, int32_t* count, uint32_t class_tag,
                                     const char* pattern, const TagValue* list);
// The sum of the devices' slot 26 counts: 0, or the first device's error.
int32_t r3d_driver_service_count(int32_t* count, uint32_t class_tag, const char* pattern, const TagValue* list);

// ---- service lookups ----

// The renderer service for a destination (or none): the destination's service (tag 108),
// that of its related object (tag 95, then 108), then every loaded driver by the typed
// pattern (typed modes) and the default pattern, then the typed driver loaded and
// searched again, then the default driver. 0, or 4098.
int32_t r3d_renderer_service_find(DriverObject** service, PixelBuffer* destination, int32_t scalar_mode);
// A service of a class for a renderer: its own children, its renderer service's children
// (the given one, or the one it answers for tag 108), every loaded driver by the typed and
// the default pattern, the typed driver, the default driver. 0, or 4098.
int32_t r3d_device_service_find(DriverObject** service, DriverObject* renderer, DriverObject* renderer_service,
                                int32_t scalar_mode, uint32_t class_tag);
// The output service in the renderer lookup's order, with tag 88 and class 52.
int32_t r3d_output_service_find(DriverObject** service, DriverObject* object, int32_t scalar_mode);

// ---- devices and the screen ----

// Begins the output device from the setup text (null: configuration key 421) and the
// tag list: finds (or loads, with its alternative's arguments) the driver the setup
// names, or takes any loaded driver for an empty name or "*"; merges the setup's options
// with the list (the list's values win); creates the screen through the output service.
// On success the screen and g_r3d_screen hold it.
int32_t r3d_dev_begin_tagval(PixelBuffer** screen, const char* setup, const TagValue* list);
int32_t r3d_dev_begin_setup(PixelBuffer** screen, const char* setup);
// The same with tag and value arguments ended by a 0 tag (at most 63 pairs; more is a
// fatal report): r3d_dev_begin(&screen, setup, R3D_TAG_WIDTH, 640, ..., 0).
int32_t r3d_dev_begin_words(PixelBuffer** screen, const char* setup, const intptr_t* words, size_t count);
template <typename... Args>
int32_t r3d_dev_begin(PixelBuffer** screen, const char* setup, Args... args) {
  const intptr_t words[] = {intptr_t(args)..., 0};
  return r3d_dev_begin_words(screen, setup, words, sizeof...(Args));
}
// Begins the screen from a setup text: a fatal report when a screen exists or the device
// cannot be begun.
PixelBuffer* r3d_screen_begin(const char* setup);
// Frees the current screen (if any).
void r3d_screen_end();
// The current screen's palette operations (nothing without a screen).
void r3d_screen_palette_set(const PixelBuffer* palette);
void r3d_screen_palette_entry_set(uint32_t index, uint32_t value);

// ---- the core life cycle's steps ----

int32_t r3d_driver_table_init(void* anchor);
void r3d_driver_list_reset();
// Frees the current screen when a device made it (a memory screen is only forgotten), then
// removes every loaded driver.
void r3d_driver_remove_all();
void r3d_driver_state_clear();
