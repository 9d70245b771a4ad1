// The software renderer's driver objects: the built-in images and their entry, the
// device, its services (renderer, geometry, aux, output) and the prepared model buffers.
#include "r3d/drivers/soft_driver_impl.h"

#include "r3d/core/r3d_block.h"
#include "r3d/core/r3d_memdev.h"

#include <cstdio>
#include <cstring>

// Provides the software renderer as built-in images whose entry functions create a device.
// Registration links the images into the core's list; calling an entry then allocates one block
// holding the device and its services, and joins them into a tree through child lists. The
// renderer service makes renderers, which the geometry and primitive services then draw with,
// while the output service makes a memory screen with a palette and page flipping. Objects are
// reached through method tables and cast back from their common base, so the base has to stay the
// first member. Lifetime follows the block tree: freeing a parent takes its children with it.
#define R3D_SOURCE "soft_driver"

// The active table is writable, while the one below is a constant holding the same functions in
// the same order. A change to the starting set has to be made in both to keep them equal.
SoftRasterFns g_soft_raster = {soft_raster_triangle, soft_raster_line, soft_raster_point, soft_raster_begin,
                               soft_raster_prepared};
const SoftRasterFns g_soft_raster_default = {soft_raster_triangle, soft_raster_line, soft_raster_point,
                                             soft_raster_begin, soft_raster_prepared};

namespace {

// A service or the device: a container record living inside its device's block.
struct SoftService {
  // Must stay first: service_of casts a DriverObject pointer straight to the record around it.
  DriverObject base;
  char identifier[32];
  uint32_t class_tag;
  // The device's own record points to itself here, so asking a device or a service for its device
  // works the same way.
  DriverObject* device;
  ChainNode** children;  // containers only, else null
};

// The device with its services in one block.
struct SoftDevice {
  // Must stay first: device_free passes the address of this record to r3d_res_free, and that has
  // to be the address of the whole block.
  SoftService self;
  SoftService renderer_service;
  SoftService geometry;
  SoftService aux;
  SoftService primitive;  // draws the sort buckets of z-sort scenes
  SoftService output;
};

SoftService* service_of(DriverObject* o) { return reinterpret_cast<SoftService*>(o); }

// ---- common slots ----

const char* svc_identifier(DriverObject* self) { return service_of(self)->identifier; }
uint32_t svc_class_tag(DriverObject* self) { return service_of(self)->class_tag; }
int32_t svc_is_class(DriverObject* self, uint32_t tag) { return service_of(self)->class_tag == tag ? 1 : 0; }
DriverObject* svc_device(DriverObject* self) { return service_of(self)->device; }
size_t svc_memory(DriverObject*) { return 0; }
TagTemplate* svc_template(DriverObject*) { return nullptr; }
ChainNode** svc_children(DriverObject* self) { return service_of(self)->children; }
// Services belong to their device and go with it.
void svc_free(DriverObject*) {}

// One call ends the services too, since they are members of this block; pointers to them must not
// be used afterwards.
void device_free(DriverObject* self) {
  // The child lists are blocks under the device's block: freed with it.
  r3d_res_free(self);
}

// The initialiser is positional, so its order has to follow the fields of ObjMethods. Only the
// free function differs between users: the device releases its block, while a service must not,
// because its address lies inside that block.
#define SOFT_COMMON(free_fn)                                                                                \
  {                                                                                                         \
    {nullptr, nullptr, nullptr, nullptr}, free_fn, svc_identifier, svc_class_tag, svc_is_class, svc_device, \
        svc_memory, svc_template, r3d_obj_query, r3d_obj_query_buffer, nullptr, nullptr, r3d_obj_query_all, \
        r3d_obj_query_all_size                                                                              \
  }
// The common part comes first, so a container's table can also be used through a pointer to
// ObjMethods, which is how service_init stores it.
#define SOFT_CONTAINER(free_fn)                                                                                       \
  {                                                                                                                   \
    SOFT_COMMON(free_fn), svc_children, r3d_obj_matcher_new, r3d_obj_matcher_test, r3d_obj_matcher_free, r3d_obj_add, \
        r3d_obj_remove_first, r3d_obj_remove, r3d_obj_find, r3d_obj_find_many, r3d_obj_count                          \
  }

const ContainerMethods s_device_methods = SOFT_CONTAINER(device_free);
const ObjMethods s_aux_methods = SOFT_COMMON(svc_free);

// ---- renderer service ----

int32_t renderer_service_create(DriverObject* self, DriverObject** renderer, const TagValue* list) {
  if (!renderer) return R3D_ERR_NOT_FOUND;
  *renderer = nullptr;
  PixelBuffer* destination = nullptr;
  // The whole list is walked, so the last destination tag wins; without one the renderer is
  // created with a null destination.
  for (const TagValue* p = list; p && p->tag; p++)
    if (p->tag == R3D_TAG_DESTINATION) destination = r3d_tv_ptr<PixelBuffer>(p->value);
  SoftRenderer* r = soft_renderer_new(self, destination);
  if (!r) return R3D_ERR_NO_MEMORY;
  *renderer = &r->base;
  return R3D_OK;
}
const RendererServiceMethods s_renderer_service_methods = {SOFT_CONTAINER(svc_free), nullptr, renderer_service_create};

// ---- prepared model buffers ----

SoftModelBuffer* model_buffer_of(DriverObject* o) { return reinterpret_cast<SoftModelBuffer*>(o); }
// Releases only the small record. The geometry it points to belongs to someone else and is left
// alone.
void model_buffer_free(DriverObject* self) { r3d_res_free(self); }
const char* model_buffer_identifier(DriverObject*) { return "soft_model_buffer"; }
uint32_t model_buffer_class(DriverObject*) { return 0; }
int32_t model_buffer_is_class(DriverObject*, uint32_t) { return 0; }
DriverObject* model_buffer_device(DriverObject*) { return nullptr; }
int32_t model_buffer_query(DriverObject*, intptr_t* value, uint32_t tag) {
  // This is the one tag a model buffer answers; any other is reported as unknown and leaves *value
  // untouched.
  if (tag != R3D_TAG_KEEP_SOURCE) return R3D_ERR_TAG_UNKNOWN;
  // The buffer draws straight from the library's geometry, so it must be kept.
  *value = 1;
  return R3D_OK;
}
int32_t model_buffer_render(DriverObject* self, DriverObject* renderer, DriverObject* state) {
  SoftRenderer* r = soft_renderer_of(renderer);
  if (!r) return R3D_ERR_NOT_FOUND;
  // The primitive is always faces here, unlike in the geometry service, where the caller chooses
  // it. The last argument is the only difference from the on-screen variant below.
  return soft_geometry_draw(r, model_buffer_of(self)->geometry, state, R3D_TAG_FACES, false);
}
int32_t model_buffer_render_on_screen(DriverObject* self, DriverObject* renderer, DriverObject* state) {
  SoftRenderer* r = soft_renderer_of(renderer);
  if (!r) return R3D_ERR_NOT_FOUND;
  return soft_geometry_draw(r, model_buffer_of(self)->geometry, state, R3D_TAG_FACES, true);
}
const PreparedModelMethods s_model_buffer_methods = {{{nullptr, nullptr, nullptr, nullptr},
                                                      model_buffer_free,
                                                      model_buffer_identifier,
                                                      model_buffer_class,
                                                      model_buffer_is_class,
                                                      model_buffer_device,
                                                      svc_memory,
                                                      svc_template,
                                                      model_buffer_query,
                                                      nullptr,
                                                      nullptr,
                                                      nullptr,
                                                      nullptr,
                                                      nullptr},
                                                     model_buffer_render,
                                                     model_buffer_render_on_screen};

// ---- geometry service ----

int32_t geometry_render(DriverObject*, DriverObject* renderer, const ModelGeometry* geometry, DriverObject* state,
                        uint32_t primitive) {
  SoftRenderer* r = soft_renderer_of(renderer);
  if (!r) return R3D_ERR_NOT_FOUND;
  return soft_geometry_draw(r, geometry, state, primitive, false);
}
int32_t geometry_render_on_screen(DriverObject*, DriverObject* renderer, const ModelGeometry* geometry,
                                  DriverObject* state, uint32_t primitive) {
  SoftRenderer* r = soft_renderer_of(renderer);
  if (!r) return R3D_ERR_NOT_FOUND;
  return soft_geometry_draw(r, geometry, state, primitive, true);
}
// Prepares no data: the record merely remembers the geometry, and the primitive and tag list are
// ignored. Rendering the buffer later takes the same path as drawing the geometry directly.
int32_t geometry_buffer_new(DriverObject*, DriverObject*, DriverObject** out, const ModelGeometry* geometry, uint32_t,
                            const TagValue*) {
  if (!out) return R3D_ERR_NOT_FOUND;
  *out = nullptr;
  // The record hangs under the global anchor, not under the device, so freeing the device does not
  // free it; its own free slot does.
  auto* b = static_cast<SoftModelBuffer*>(r3d_res_allocate(g_r3d_anchor, sizeof(SoftModelBuffer), R3D_CLASS_DRIVERS));
  if (!b) return R3D_ERR_NO_MEMORY;
  b->base.methods = &s_model_buffer_methods.common;
  // The pointer is borrowed, so the geometry must outlive the buffer. Changes made to it in place
  // show up in the next draw.
  b->geometry = geometry;
  *out = &b->base;
  return R3D_OK;
}
const GeometryServiceMethods s_geometry_methods = {SOFT_COMMON(svc_free),     geometry_render, nullptr,
                                                   geometry_render_on_screen, nullptr,         geometry_buffer_new};

// ---- primitive service ----

int32_t primitive_render(DriverObject*, DriverObject* renderer, void* const* buckets, int32_t count) {
  // The renderer is checked before the buckets are passed on; the buckets themselves are not
  // examined here.
  SoftRenderer* r = soft_renderer_of(renderer);
  if (!r) return R3D_ERR_NOT_FOUND;
  return soft_dsort_render(r, buckets, count);
}
const PrimitiveServiceMethods s_primitive_methods = {SOFT_COMMON(svc_free), primitive_render};

// ---- output service ----

uint32_t type_of_bits(uintptr_t bits) {
  // Any depth not named here, 8 as well as an odd one such as 12, falls back to the indexed type
  // instead of failing.
  switch (bits) {
    case 15: return R3D_PIXEL_RGB555;
    case 16: return R3D_PIXEL_RGB565;
    case 24: return R3D_PIXEL_RGB888;
    case 32: return R3D_PIXEL_XRGB;
    default: return R3D_PIXEL_INDEX8;
  }
}

// ---- the memory screen ----
//
// The output service's screen is a memory buffer with a palette and page flipping: its
// palette object (what the screen answers for the palette tag) keeps 256 entries
// 0x00RRGGBB in a 1 x 256 buffer that the screen's palette field points at, and its
// double-buffer slot makes a back buffer of its size and type the screen by exchanging
// their pixel blocks (each block goes with its pixels), so that the back buffer's pixel
// address changes at every flip; the new back page then gets a copy of the frame shown.
// A back buffer whose pixels are not its own block is copied onto the screen instead.

struct SoftScreenPalette {
  DriverObject base;
  // Points back to the screen whose child block this object is. The colours are looked up through
  // it at each change, so replacing the screen's palette buffer takes effect without touching this
  // object.
  PixelBuffer* screen;
};

void screen_palette_free(DriverObject* self) { r3d_res_free(self); }
const char* screen_palette_identifier(DriverObject*) { return "soft_screen_palette"; }
uint32_t screen_palette_class(DriverObject*) { return 0; }
int32_t screen_palette_is_class(DriverObject*, uint32_t) { return 0; }
DriverObject* screen_palette_device(DriverObject*) { return nullptr; }

int32_t screen_palette_entries_set(DriverObject* self, uint32_t first, uint32_t count, const uint32_t* entries) {
  PixelBuffer* colours = reinterpret_cast<SoftScreenPalette*>(self)->screen->palette;
  // A start beyond the last colour is refused, whereas a run that only ends too late is shortened
  // below.
  if (!colours || !colours->pixels || !entries || first >= colours->height) return R3D_ERR_NOT_FOUND;
  // Subtracting first, which is known to be below the height, avoids the overflow that first +
  // count could have. With 256 colours, first 250 and count 10, the count becomes 6.
  if (count > colours->height - first) count = colours->height - first;
  // The colour buffer is one pixel wide, so each entry is a row of its own and the step between
  // entries is row_bytes, not 4.
  for (uint32_t i = 0; i < count; i++)
    std::memcpy(colours->pixels + intptr_t(first + i) * colours->row_bytes, &entries[i], 4);
  return R3D_OK;
}
int32_t screen_palette_entry_set(DriverObject* self, uint32_t index, uint32_t value) {
  return screen_palette_entries_set(self, index, 1, &value);
}

const PaletteMethods s_screen_palette_methods = {
    {{nullptr, nullptr, nullptr, nullptr},
     screen_palette_free,
     screen_palette_identifier,
     screen_palette_class,
     screen_palette_is_class,
     screen_palette_device,
     svc_memory,
     svc_template,
     r3d_obj_query,
     r3d_obj_query_buffer,
     nullptr,
     nullptr,
     r3d_obj_query_all,
     r3d_obj_query_all_size},
    screen_palette_entry_set,
    nullptr,
    screen_palette_entries_set,
};

// Finds the palette object among the screen's child blocks instead of keeping a pointer in the
// buffer. After the object has been freed, the search gives null and the palette tag is answered
// with not found.
SoftScreenPalette* screen_palette_of(PixelBuffer* screen) {
  SoftScreenPalette* found = nullptr;
  r3d_res_enum_children(
      screen,
      [](void* block, void* user) -> int32_t {
        auto* p = static_cast<SoftScreenPalette*>(block);
        // The class is tested first, because only a driver block may be read as having a base. The
        // method table's address then tells a screen palette from other driver objects.
        if (r3d_res_class_of(block) != R3D_CLASS_DRIVERS || p->base.methods != &s_screen_palette_methods.common)
          return 0;
        *static_cast<SoftScreenPalette**>(user) = p;
        return 1;
      },
      &found);
  return found;
}

int32_t screen_query(DriverObject* self, intptr_t* value, uint32_t tag) {
  // Only the palette tag is handled here; the rest go to the general object query. *value is null
  // when the screen has no palette object.
  if (tag == R3D_TAG_PALETTE) {
    SoftScreenPalette* p = screen_palette_of(r3d_pix_of(self));
    *value = r3d_tv_from_ptr(p);
    return p ? R3D_OK : R3D_ERR_NOT_FOUND;
  }
  return r3d_obj_query(self, value, tag);
}

int32_t screen_double_buffer(PixelBuffer* self, PixelBuffer* back) {
  // The flip exchanges nothing but pixel pointers, so type, size and row length, which stay with
  // each buffer, have to agree. Otherwise a buffer would describe its new pixels wrongly.
  if (!back || back == self || back->type != self->type || back->width != self->width || back->height != self->height ||
      back->row_bytes != self->row_bytes)
    return R3D_ERR_NOT_FOUND;
  // Only pixels that are child blocks of their buffer can change owner. If either side's are not,
  // the frame is copied from back to screen and both addresses stay as they were.
  if (!self->pixels || !back->pixels || !r3d_res_is_child(self, self->pixels) || !r3d_res_is_child(back, back->pixels))
    return r3d_mempix_copy_area(self, back);
  // If the screen holds block A and the back buffer block B, the screen ends up with B and the
  // back buffer with A, and A is then overwritten with B's pixels.
  uint8_t* shown = back->pixels;
  back->pixels = self->pixels;
  self->pixels = shown;
  // Each block is moved under the buffer that now uses it. Without this, freeing the back buffer
  // would also free the pixels the screen is showing.
  r3d_res_add_child(back, r3d_res_remove(back->pixels));
  r3d_res_add_child(self, r3d_res_remove(self->pixels));
  // The new back page starts as the frame just shown, so that drawing that changes only
  // part of the next frame builds on this one.
  return r3d_mempix_copy_area(back, self);
}

const PixelBufferOps* screen_ops() {
  static PixelBufferOps ops;
  static bool made = false;
  // The table is the memory buffer's with two slots replaced. It is copied once, on first use, and
  // shared by the screens, so later changes to g_mempix_ops do not reach it.
  if (!made) {
    ops = g_mempix_ops;
    ops.common.query = screen_query;
    ops.double_buffer = screen_double_buffer;
    made = true;
  }
  return &ops;
}

// Gives a new memory buffer the screen's methods and its palette.
bool make_screen(PixelBuffer* b) {
  PixelBuffer* colours = r3d_pix_allocate(R3D_PIXEL_XRGB, 1, 256, nullptr, 0);
  auto* p = static_cast<SoftScreenPalette*>(r3d_res_allocate(b, sizeof(SoftScreenPalette), R3D_CLASS_DRIVERS));
  if (!colours || !p) {
    // Only the colours need freeing here: the palette object is already a child of b, and
    // output_create frees b when this function fails.
    if (colours) r3d_pix_free(colours);
    return false;
  }
  // Moves the colour buffer under the screen, so that it is released together with it.
  r3d_res_add_child(b, r3d_res_remove(colours));
  p->base.methods = &s_screen_palette_methods.common;
  p->screen = b;
  b->palette = colours;
  // The screen methods go in last, once the palette is complete, so a buffer that fails earlier is
  // freed with its original ones.
  b->ops = screen_ops();
  return true;
}

// The screen size when the tags give none.
constexpr uint32_t DEFAULT_SCREEN_WIDTH = 320;
constexpr uint32_t DEFAULT_SCREEN_HEIGHT = 200;
constexpr uintptr_t MAX_SCREEN_SIDE = 8192;

int32_t output_create(DriverObject*, PixelBuffer** out, const TagValue* list) {
  if (!out) return R3D_ERR_NOT_FOUND;
  *out = nullptr;
  uintptr_t width = DEFAULT_SCREEN_WIDTH, height = DEFAULT_SCREEN_HEIGHT;
  uint32_t type = R3D_PIXEL_INDEX8;
  // Later tags override earlier ones. Type and bits write the same variable, so whichever comes
  // last decides: a width of 640 and 16 bits give a 640 x 200 RGB565 screen.
  for (const TagValue* p = list; p && p->tag; p++) {
    if (p->tag == R3D_TAG_WIDTH) width = uintptr_t(p->value);
    if (p->tag == R3D_TAG_HEIGHT) height = uintptr_t(p->value);
    if (p->tag == R3D_TAG_PIXEL_TYPE) type = uint32_t(p->value);
    if (p->tag == R3D_TAG_PIXEL_BITS) type = type_of_bits(uintptr_t(p->value));
  }
  // Tested at full pointer width, before the casts to 32 bits below. A negative tag value has
  // become a huge unsigned one by now and is refused as too large.
  if (width == 0 || height == 0 || width > MAX_SCREEN_SIDE || height > MAX_SCREEN_SIDE) {
    r3d_err_warning("soft output: screen size %zu x %zu refused", size_t(width), size_t(height));
    return R3D_ERR_NOT_FOUND;
  }
  PixelBuffer* b = r3d_pix_allocate(type, uint32_t(width), uint32_t(height), nullptr, 0);
  if (!b) return R3D_ERR_NOT_FOUND;
  if (!make_screen(b)) {
    r3d_pix_free(b);
    return R3D_ERR_NOT_FOUND;
  }
  // The name is allocated under the buffer and so goes with it.
  b->identifier = r3d_res_strdup(b, "soft_screen");
  *out = b;
  return R3D_OK;
}
const OutputServiceMethods s_output_methods = {SOFT_CONTAINER(svc_free), nullptr, output_create};

// ---- the device ----

void service_init(SoftService* s, const void* methods, const char* format, char letter, uint32_t class_tag,
                  DriverObject* device) {
  // The tables have different types, so they come in as void pointers. The cast holds only because
  // each of them starts with the common object methods.
  s->base.methods = static_cast<const ObjMethods*>(methods);
  std::snprintf(s->identifier, sizeof s->identifier, format, letter);
  s->class_tag = class_tag;
  s->device = device;
}

DriverObject* device_new(const char* name, char letter) {
  if (!g_r3d_anchor) return nullptr;
  auto* d = static_cast<SoftDevice*>(r3d_res_allocate(g_r3d_anchor, sizeof(SoftDevice), R3D_CLASS_DRIVERS));
  if (!d) return nullptr;
  // Clearing the block leaves the child lists of the geometry, aux and primitive services null,
  // which marks them as no containers.
  std::memset(d, 0, sizeof *d);
  DriverObject* dev = &d->self.base;
  service_init(&d->self, &s_device_methods, "soft_%c", 'f', R3D_TAG_CLASS_DEVICE, dev);
  // Replaces the identifier just formatted, since a device name need not follow the letter
  // pattern: the device called soft has services whose names end in soft_f.
  std::snprintf(d->self.identifier, sizeof d->self.identifier, "%s", name);
  service_init(&d->renderer_service, &s_renderer_service_methods, "renderer_soft_%c", letter,
               R3D_TAG_CLASS_RENDERER_SERVICE, dev);
  service_init(&d->geometry, &s_geometry_methods, "geometry_soft_%c", letter, R3D_TAG_CLASS_GEOMETRY_SERVICE, dev);
  service_init(&d->aux, &s_aux_methods, "aux_soft_%c", letter, R3D_TAG_CLASS_AUX_SERVICE, dev);
  service_init(&d->primitive, &s_primitive_methods, "primitive_soft_%c", letter, R3D_TAG_CLASS_PRIMITIVE_SERVICE, dev);
  service_init(&d->output, &s_output_methods, "output_soft_%c", letter, R3D_TAG_CLASS_OUTPUT_SERVICE, dev);
  // The lists are allocated under the device's block, so they need no release of their own, either
  // in device_free or on the failure path below.
  d->self.children = r3d_obj_list_new(d);
  d->renderer_service.children = r3d_obj_list_new(d);
  d->output.children = r3d_obj_list_new(d);
  // The chain stops at the first failure, so nothing is added unless all three lists exist. The
  // resulting tree has the renderer and output services under the device, and geometry, aux and
  // primitive under the renderer service.
  const bool listed = d->self.children && d->renderer_service.children && d->output.children &&
                      r3d_obj_add(&d->renderer_service.base, &d->geometry.base) == R3D_OK &&
                      r3d_obj_add(&d->renderer_service.base, &d->aux.base) == R3D_OK &&
                      r3d_obj_add(&d->renderer_service.base, &d->primitive.base) == R3D_OK &&
                      r3d_obj_add(dev, &d->renderer_service.base) == R3D_OK &&
                      r3d_obj_add(dev, &d->output.base) == R3D_OK;
  if (!listed) {
    r3d_res_free(d);
    return nullptr;
  }
  return dev;
}

// The three entries ignore their argument and build the same kind of device from the same method
// tables; only the names differ.
DriverObject* entry_f(const char*) { return device_new("soft_f", 'f'); }
DriverObject* entry_default(const char*) { return device_new("soft", 'f'); }
DriverObject* entry_x(const char*) { return device_new("soft_x", 'x'); }

// ---- the images ----

const char* const s_entry_names[1] = {R3D_DRIVER_ENTRY_NAME};
// The single name refers to index 0 of the function array, so the three images can share the name
// and ordinal tables and differ only in their functions.
const uint16_t s_entry_ordinals[1] = {0};
const R3dProc s_functions_f[1] = {reinterpret_cast<R3dProc>(&entry_f)};
const R3dProc s_functions_default[1] = {reinterpret_cast<R3dProc>(&entry_default)};
const R3dProc s_functions_x[1] = {reinterpret_cast<R3dProc>(&entry_x)};
// The entry functions are stored through a cast to the general procedure type, so the build stops
// if the two pointer types differ in size.
static_assert(sizeof(R3dDriverEntryFn) == sizeof(R3dProc));

// The core's list links through these records themselves, so they are static and stay valid while
// listed.
Image s_images[3];

// Resets the whole record, its list link included, so it must not be used on an image that is
// still listed: that would break the chain.
void image_init(Image* image, const char* name, const R3dProc* functions) {
  *image = Image{};
  image->identifier = name;
  image->kind = R3D_IMAGE_BUILTIN;
  image->ordinal_base = 1;
  image->function_count = 1;
  image->functions = functions;
  image->name_count = 1;
  image->names = s_entry_names;
  image->name_ordinals = s_entry_ordinals;
}

// Walks the list and compares link addresses, without reading the image's own fields, so it also
// works on a record never set up or left over from an earlier run.
bool image_listed(const Image* image) {
  for (ListNode* n = r3d_list_first(&g_r3d_images); n; n = r3d_list_next(n))
    if (n == &image->link) return true;
  return false;
}

}  // namespace

void soft_driver_register() {
  static const struct {
    const char* name;
    const R3dProc* functions;
  } images[3] = {{"soft_f", s_functions_f}, {"soft", s_functions_default}, {"soft_x", s_functions_x}};
  for (int i = 0; i < 3; i++) {
    // Makes repeated registration harmless: a listed image is neither reset nor linked twice.
    if (image_listed(&s_images[i])) continue;
    // The core's end takes images out of a list it then starts afresh, so a record from
    // an earlier run is set up again rather than trusted.
    image_init(&s_images[i], images[i].name, images[i].functions);
    r3d_image_register(&s_images[i]);
  }
}

// Takes out only the images found in the list, so it may be called without a prior registration or
// more than once.
void soft_driver_unregister() {
  for (Image& image : s_images)
    if (image_listed(&image)) r3d_image_unregister(&image);
}
