// The recording mock driver.
#include "tests/r3d_core/mock_driver.h"

#include <cstring>
#include <sstream>
#include <tuple>

namespace r3d_mock {

namespace {

// s_entries needs one entry function for each slot, so raising this number means adding
// instantiations there. Slots without one would get a null entry.
constexpr int MAX_IMAGES = 8;

// One registered image with its own copy of the layout. The image's identifier points into
// layout.name and a device keeps a pointer to layout, so a slot must not move or change while
// either is in use.
struct Slot {
  DeviceLayout layout;
  Image image{};
  bool used = false;
};
Slot s_slots[MAX_IMAGES];

std::vector<std::string> s_log;
std::map<PixelBuffer*, Object*> s_screen_device;  // screens and their devices
// For each screen, the first pointer answers the service tag and the second the related-object
// tag.
std::map<PixelBuffer*, std::pair<DriverObject*, DriverObject*>> s_screen_answers;
// Palettes are made on a screen's first palette query and belong to this map. They are deleted
// when the screen is freed or, failing that, by reset().
std::map<PixelBuffer*, Object*> s_screen_palette;

void note(const std::string& line) { s_log.push_back(line); }
intptr_t s_geometry_keep = 1;

// Asks through the library's call instead of reading the mock Object, so it does not depend on the
// object's layout.
std::string name_of(DriverObject* o) {
  const char* id = r3d_obj_identifier(o);
  return id ? id : "?";
}

std::string buffer_name(PixelBuffer* b) { return b && b->identifier ? b->identifier : "memory"; }

// A value for the log: the numbers a vector or matrix points to, else the word.
std::string value_text(uint32_t tag, intptr_t value) {
  // A size of 0 means that the value word itself is the data. Otherwise the word is a pointer to
  // that many bytes.
  const size_t bytes = r3d_tag_type_data_size(r3d_tag_type(tag));
  std::ostringstream out;
  if (bytes && value) {
    const auto* p = reinterpret_cast<const uint8_t*>(value);
    // The comparison relies on the fixed-point vector types being consecutive in the enumeration.
    // Their components are 16.16 numbers, so a raw 98304 is logged as 1.5.
    const bool fixed = r3d_tag_type(tag) >= R3D_TT_V2X && r3d_tag_type(tag) <= R3D_TT_V4X;
    for (size_t i = 0; i < bytes; i += 4) {
      float f;
      int32_t x;
      // The same four bytes are read both as a float and as an integer, and the type decides which
      // one is printed. memcpy makes this valid whatever the alignment.
      std::memcpy(&f, p + i, 4);
      std::memcpy(&x, p + i, 4);
      out << (i ? "," : "") << (fixed ? double(x) / 65536.0 : double(f));
    }
    return out.str();
  }
  // Plain words end up here, and so does a vector or matrix tag with a null pointer, which is
  // logged as 0.
  out << static_cast<long long>(value);
  return out.str();
}

// Keeps a missing list ("-") apart from an empty one ("{}"). The list ends at the first tag of 0.
// Two plain words come out as "5=1,6=2".
std::string list_text(const TagValue* list) {
  if (!list) return "-";
  std::ostringstream out;
  for (const TagValue* p = list; p->tag; p++)
    out << (p == list ? "" : ",") << p->tag << "=" << value_text(p->tag, p->value);
  return out.str().empty() ? "{}" : out.str();
}

std::string pattern_text(const char* pattern) { return pattern ? pattern : "-"; }

// ---- common slots ----

void obj_free(DriverObject* self);
const char* obj_identifier(DriverObject* self) { return of(self)->identifier.c_str(); }
uint32_t obj_class_tag(DriverObject* self) { return of(self)->class_tag; }
// Only the exact class matches. A mock object does not also report a more general class.
int32_t obj_is_class(DriverObject* self, uint32_t tag) { return of(self)->class_tag == tag ? 1 : 0; }
// Null for a device itself, since make_device creates it without a device of its own.
DriverObject* obj_device(DriverObject* self) { return of(self)->device ? &of(self)->device->base : nullptr; }
size_t obj_memory(DriverObject*) { return 0; }
TagTemplate* obj_template(DriverObject*) { return nullptr; }
// Answers two tags and refuses the others. The value is cleared first, so a refused query leaves 0
// behind and not the caller's old word.
int32_t obj_query(DriverObject* self, intptr_t* value, uint32_t tag) {
  note(of(self)->identifier + ".query " + std::to_string(tag));
  *value = 0;
  // Prepared geometry shares its method table with other plain objects, so it is told apart by the
  // identifier that geometry_buffer_new gives it.
  if (tag == R3D_TAG_KEEP_SOURCE && of(self)->identifier == "prepared_geometry") {
    *value = geometry_buffer_keep();
    return R3D_OK;
  }
  // Only renderer_service_create fills in the service field, so in practice this answers for
  // renderers.
  if (tag == R3D_TAG_SERVICE && of(self)->service) {
    *value = r3d_tv_from_ptr(&of(self)->service->base);
    return R3D_OK;
  }
  return R3D_ERR_TAG_UNKNOWN;
}

ChainNode** obj_children(DriverObject* self) { return of(self)->children; }
// Logs the lookup, then leaves it to the library's generic search over the child list, so class,
// pattern and list are matched by real library code.
int32_t obj_find(DriverObject* self, DriverObject** out, uint32_t class_tag, const char* pattern,
                 const TagValue* list) {
  note(of(self)->identifier + ".find class=" + std::to_string(class_tag) + " pattern=" + pattern_text(pattern) +
       (list ? " list=" + list_text(list) : ""));
  return r3d_obj_find(self, out, class_tag, pattern, list);
}
// The list takes part in the search but is not written to the log. The same holds for obj_count.
int32_t obj_find_many(DriverObject* self, DriverObject** out, int32_t max, int32_t* count, uint32_t class_tag,
                      const char* pattern, const TagValue* list) {
  note(of(self)->identifier + ".find_many max=" + std::to_string(max) + " class=" + std::to_string(class_tag) +
       " pattern=" + pattern_text(pattern));
  return r3d_obj_find_many(self, out, max, count, class_tag, pattern, list);
}
int32_t obj_count(DriverObject* self, int32_t* count, uint32_t class_tag, const char* pattern, const TagValue* list) {
  note(of(self)->identifier + ".count class=" + std::to_string(class_tag) + " pattern=" + pattern_text(pattern));
  return r3d_obj_count(self, count, class_tag, pattern, list);
}

// The initialisers are positional and must follow the order of ObjMethods. A null slot is one the
// mock does not provide.
#define MOCK_COMMON                                                                                          \
  {                                                                                                          \
    {nullptr, nullptr, nullptr, nullptr}, obj_free, obj_identifier, obj_class_tag, obj_is_class, obj_device, \
        obj_memory, obj_template, obj_query, nullptr, nullptr, nullptr, nullptr, nullptr                     \
  }
// Begins with the common slots, so that a pointer to a container table can also be read as
// ObjMethods. Adding and removing children go straight to the library and are not logged.
#define MOCK_CONTAINER                                                                                                 \
  {                                                                                                                    \
    MOCK_COMMON, obj_children, nullptr, nullptr, nullptr, r3d_obj_add, r3d_obj_remove_first, r3d_obj_remove, obj_find, \
        obj_find_many, obj_count                                                                                       \
  }

const ContainerMethods s_container = MOCK_CONTAINER;
// Serves the objects that need no calls of their own: states, prepared geometry and the further
// service.
const ObjMethods s_plain = MOCK_COMMON;

// ---- services ----

int32_t output_create(DriverObject* self, PixelBuffer** out, const TagValue* list);
const OutputServiceMethods s_output = {MOCK_CONTAINER, nullptr, output_create};

int32_t renderer_service_create(DriverObject* self, DriverObject** renderer, const TagValue* list);
const RendererServiceMethods s_renderer_service = {MOCK_CONTAINER, nullptr, renderer_service_create};

// Draws nothing. The log tells whether geometry and state were passed, which is enough to check
// how the library routes a call.
int32_t geometry_render(DriverObject* self, DriverObject* renderer, const ModelGeometry* g, DriverObject* state,
                        uint32_t primitive) {
  note(of(self)->identifier + ".render " + name_of(renderer) + " geometry=" + (g ? "yes" : "null") +
       " state=" + (state ? name_of(state) : "null") + " primitive=" + std::to_string(primitive));
  return R3D_OK;
}
int32_t geometry_render_on_screen(DriverObject* self, DriverObject* renderer, const ModelGeometry* g,
                                  DriverObject* state, uint32_t primitive) {
  note(of(self)->identifier + ".render_on_screen " + name_of(renderer) + " geometry=" + (g ? "yes" : "null") +
       " state=" + (state ? name_of(state) : "null") + " primitive=" + std::to_string(primitive));
  return R3D_OK;
}
Object* make(const std::string& id, uint32_t class_tag, const void* methods, Object* device, bool container);
// The buffer holds no geometry and the model passed in is ignored. It belongs to the service, and
// is freed with it unless the library frees it earlier.
int32_t geometry_buffer_new(DriverObject* self, DriverObject* renderer, DriverObject** out, const ModelGeometry*,
                            uint32_t primitive, const TagValue* list) {
  note(of(self)->identifier + ".buffer_new " + name_of(renderer) + " primitive=" + std::to_string(primitive) +
       " list=" + list_text(list));
  Object* b = make("prepared_geometry", 0, &s_plain, of(self)->device, false);
  // Both links are needed: destroy() walks the owned list, and obj_free uses owner to take the
  // buffer out of that list.
  of(self)->owned.push_back(b);
  b->owner = of(self);
  *out = &b->base;
  return R3D_OK;
}
const GeometryServiceMethods s_geometry = {MOCK_COMMON, geometry_render,    nullptr, geometry_render_on_screen,
                                           nullptr,     geometry_buffer_new};

// The buckets are not read; only their number is logged.
int32_t primitive_render(DriverObject* self, DriverObject* renderer, void* const*, int32_t count) {
  note(of(self)->identifier + ".render " + name_of(renderer) + " buckets=" + std::to_string(count));
  return R3D_OK;
}
const PrimitiveServiceMethods s_primitive = {MOCK_COMMON, primitive_render};

// ---- the renderer ----

std::string part_key(uint32_t part, int32_t index) { return std::to_string(part) + " " + std::to_string(index); }

// Prepared pixel buffers: the common slots, then 17 refresh(pixel buffer, list).
struct PixelsMethods {
  // Must stay the first member, because make() stores the table's address as a pointer to
  // ObjMethods.
  ObjMethods common;
  int32_t (*refresh)(DriverObject* self, PixelBuffer* source, const TagValue* list);
};
int32_t pixels_refresh(DriverObject* self, PixelBuffer* source, const TagValue* list) {
  note(of(self)->identifier + ".refresh source=" + buffer_name(source) + " list=" + list_text(list));
  return R3D_OK;
}
const PixelsMethods s_pixels = {MOCK_COMMON, pixels_refresh};

// The state is an empty object owned by the renderer. The mask is logged but does not affect later
// saves or restores.
int32_t r_state_new(DriverObject* self, DriverObject** state, uint32_t mask, intptr_t) {
  note("renderer.state_new mask=" + std::to_string(mask));
  Object* s = make("state", 0, &s_plain, of(self)->device, false);
  of(self)->owned.push_back(s);
  s->owner = of(self);
  *state = &s->base;
  return R3D_OK;
}
// Neither copies nor keeps the source. Its name in the log is the only trace of which pixel buffer
// was prepared.
int32_t r_buffer_new(DriverObject* self, DriverObject** out, uint32_t use, PixelBuffer* source, const TagValue* list) {
  note("renderer.buffer_new use=" + std::to_string(use) + " source=" + buffer_name(source) +
       " list=" + list_text(list));
  Object* b = make("prepared_pixels", 0, &s_pixels, of(self)->device, false);
  of(self)->owned.push_back(b);
  b->owner = of(self);
  *out = &b->base;
  return R3D_OK;
}
// Copies the bytes behind a vector or matrix, so the caller's data may go away before the part is
// queried. Setting the same part, index and tag again replaces the earlier value.
void store_part(Object* r, uint32_t part, int32_t index, uint32_t tag, intptr_t value) {
  std::vector<uint8_t> data;
  const size_t bytes = r3d_tag_type_data_size(r3d_tag_type(tag));
  if (bytes && value)
    data.assign(reinterpret_cast<const uint8_t*>(value), reinterpret_cast<const uint8_t*>(value) + bytes);
  r->parts[{part, index, tag}] = {value, data};
}
int32_t r_part_set(DriverObject* self, uint32_t part, int32_t index, uint32_t tag, intptr_t value) {
  note("renderer.part_set " + part_key(part, index) + " " + std::to_string(tag) + "=" + value_text(tag, value));
  store_part(of(self), part, index, tag, value);
  return R3D_OK;
}
// Writes one log line for the whole list, but stores each tag separately, so r_part_query can ask
// for them one at a time.
int32_t r_part_set_list(DriverObject* self, uint32_t part, int32_t index, const TagValue* list) {
  note("renderer.part_set_list " + part_key(part, index) + " " + list_text(list));
  for (const TagValue* p = list; p && p->tag; p++) store_part(of(self), part, index, p->tag, p->value);
  return R3D_OK;
}
// Looks up what store_part kept. A plain word is returned directly, while vector data is copied
// into the caller's buffer and the value points there. With 12 bytes stored, a null or 8-byte
// buffer gives R3D_ERR_BUFFER_SMALL. On an error the value is left untouched.
int32_t answer(Object* r, uint32_t part, int32_t index, uint32_t tag, intptr_t* value, void* buffer, size_t size) {
  auto it = r->parts.find({part, index, tag});
  if (it == r->parts.end()) return R3D_ERR_TAG_UNKNOWN;
  const auto& data = it->second.second;
  if (!data.empty()) {
    if (!buffer || size < data.size()) return R3D_ERR_BUFFER_SMALL;
    std::memcpy(buffer, data.data(), data.size());
    *value = r3d_tv_from_ptr(buffer);
    return R3D_OK;
  }
  *value = it->second.first;
  return R3D_OK;
}
int32_t r_part_query(DriverObject* self, uint32_t part, int32_t index, intptr_t* value, void* buffer, size_t size,
                     uint32_t tag) {
  note("renderer.part_query " + part_key(part, index) + " " + std::to_string(tag));
  *value = 0;
  return answer(of(self), part, index, tag, value, buffer, size);
}
// Fills in the list in place and packs vector data one after another into the buffer. With 24
// bytes and three stored 12-byte vectors, the first two land at offsets 0 and 12, the third finds
// no room, and the count is 2. The call still returns R3D_OK.
int32_t r_part_query_list(DriverObject* self, uint32_t part, int32_t index, TagValue* list, void* buffer, size_t size,
                          int32_t* count) {
  note("renderer.part_query_list " + part_key(part, index) + " " + list_text(list));
  int32_t filled = 0;
  auto* cursor = static_cast<uint8_t*>(buffer);
  // A null buffer counts as having no room, whatever size was passed.
  size_t left = buffer ? size : 0;
  for (TagValue* p = list; p && p->tag; p++) {
    intptr_t v = 0;
    // An entry without an answer keeps the value it came with and is not counted, and the entries
    // after it are still tried.
    if (answer(of(self), part, index, p->tag, &v, cursor, left) != R3D_OK) continue;
    const size_t used = r3d_tag_type_data_size(r3d_tag_type(p->tag));
    if (used && cursor) cursor += used, left -= used;
    p->value = v;
    filled++;
  }
  if (count) *count = filled;
  return R3D_OK;
}
// Logs the matrix as four groups of three numbers and does not keep it.
int32_t r_model_to_view(DriverObject*, const Mat3x4* m) {
  std::ostringstream out;
  out << "renderer.model_to_view";
  for (int r = 0; r < 4; r++) out << (r ? " " : " ") << m->m[r][0] << "," << m->m[r][1] << "," << m->m[r][2];
  note(out.str());
  return R3D_OK;
}
int32_t r_commit(DriverObject*) {
  note("renderer.view_commit");
  return R3D_OK;
}
// Push, pop, save, restore and default only write to the log. The stored parts are untouched, so a
// query after a pop still returns the latest value set.
int32_t r_push(DriverObject*, uint32_t mask) {
  note("renderer.state_push " + std::to_string(mask));
  return R3D_OK;
}
int32_t r_pop(DriverObject*, uint32_t mask) {
  note("renderer.state_pop " + std::to_string(mask));
  return R3D_OK;
}
int32_t r_save(DriverObject*, DriverObject* state, uint32_t mask) {
  note("renderer.state_save " + name_of(state) + " " + std::to_string(mask));
  return R3D_OK;
}
int32_t r_restore(DriverObject*, DriverObject* state, uint32_t mask) {
  note("renderer.state_restore " + name_of(state) + " " + std::to_string(mask));
  return R3D_OK;
}
int32_t r_default(DriverObject*, uint32_t mask) {
  note("renderer.state_default " + std::to_string(mask));
  return R3D_OK;
}
// The bounds are ignored. The answer is the renderer's bounds_code, which a test can change to
// steer the library into another branch.
int32_t r_bounds(DriverObject* self, uint32_t* code, const Bounds*) {
  note("renderer.bounds_test");
  *code = of(self)->bounds_code;
  return R3D_OK;
}
int32_t r_flush(DriverObject*) {
  note("renderer.flush");
  return R3D_OK;
}
// Slots are filled in by name and the others stay null. A library path that calls a further
// renderer slot needs a mock function assigned here first.
RendererMethods make_renderer_methods() {
  RendererMethods m{};
  m.container = s_container;
  m.state_new = r_state_new;
  m.buffer_new = r_buffer_new;
  m.part_set = r_part_set;
  m.part_set_list = r_part_set_list;
  m.part_query = r_part_query;
  m.part_query_list = r_part_query_list;
  m.model_to_view = r_model_to_view;
  m.view_commit = r_commit;
  m.state_push = r_push;
  m.state_pop = r_pop;
  m.state_save = r_save;
  m.state_restore = r_restore;
  m.state_default = r_default;
  m.bounds_test = r_bounds;
  m.flush = r_flush;
  return m;
}
const RendererMethods s_renderer = make_renderer_methods();

// ---- objects ----

Object* make(const std::string& id, uint32_t class_tag, const void* methods, Object* device, bool container) {
  // The methods table must begin with the common slots, as the cast below assumes. Nothing links
  // the new object to an owner yet; that is up to the caller.
  auto* o = new Object;
  o->base.methods = static_cast<const ObjMethods*>(methods);
  o->identifier = id;
  o->class_tag = class_tag;
  o->device = device;
  // Only containers get a child list. For other objects children stays null, and destroy() tests
  // for that.
  if (container) o->children = r3d_obj_list_new(g_r3d_anchor);
  return o;
}

// Frees the owned objects first, without logging them. Calling obj_free on them instead would
// erase entries from the very vector this loop is walking.
void destroy(Object* o) {
  for (Object* child : o->owned) destroy(child);
  if (o->children) r3d_res_free(o->children);
  delete o;
}

// The log line has to come first, since the identifier is gone once the object is destroyed.
void obj_free(DriverObject* self) {
  note(of(self)->identifier + ".free");
  // An object freed by the library leaves its owner's list, so it is not freed twice.
  if (Object* owner = of(self)->owner) std::erase(owner->owned, of(self));
  destroy(of(self));
}

// Adds a service child (owned by the container).
Object* add_child(Object* parent, const std::string& id, uint32_t class_tag, const void* methods, bool container) {
  // A child of a service takes over the service's device. A direct child of the device has no such
  // pointer to take over, so the parent itself is used.
  Object* o = make(id, class_tag, methods, parent->device ? parent->device : parent, container);
  // The child list lets the library find the service, while the owned list on the next line
  // decides when it is freed.
  r3d_obj_add(&parent->base, &o->base);
  parent->owned.push_back(o);
  return o;
}

// Runs when the library calls an image's entry, and builds the device as that slot's layout
// describes. Geometry, primitive and further services hang below the renderer service, so they are
// left out when the layout names no renderer, even if their own names are set.
DriverObject* make_device(int index, const char* args) {
  const DeviceLayout& layout = s_slots[index].layout;
  note("entry " + layout.name + " args=" + (args ? args : "-"));
  Object* d = make(layout.name, R3D_TAG_CLASS_DEVICE, &s_container, nullptr, true);
  // Points into the static slot, so it holds until reset() overwrites that slot. screen_new reads
  // the screen flags through it.
  d->layout = &layout;
  if (!layout.output.empty()) add_child(d, layout.output, R3D_TAG_CLASS_OUTPUT_SERVICE, &s_output, true);
  if (!layout.renderer.empty()) {
    Object* rs = add_child(d, layout.renderer, R3D_TAG_CLASS_RENDERER_SERVICE, &s_renderer_service, true);
    if (!layout.geometry.empty()) add_child(rs, layout.geometry, R3D_TAG_CLASS_GEOMETRY_SERVICE, &s_geometry, false);
    if (!layout.primitive.empty()) add_child(rs, layout.primitive, R3D_TAG_CLASS_PRIMITIVE_SERVICE, &s_primitive, false);
    if (!layout.aux.empty()) add_child(rs, layout.aux, R3D_TAG_CLASS_AUX_SERVICE, &s_plain, false);
  }
  return &d->base;
}

// An entry receives only the argument text and cannot tell which image it was called for. The slot
// index is therefore built into a separate function for each slot.
template <int I>
DriverObject* entry(const char* args) {
  return make_device(I, args);
}
const R3dProc s_entries[MAX_IMAGES] = {
    reinterpret_cast<R3dProc>(&entry<0>), reinterpret_cast<R3dProc>(&entry<1>), reinterpret_cast<R3dProc>(&entry<2>),
    reinterpret_cast<R3dProc>(&entry<3>), reinterpret_cast<R3dProc>(&entry<4>), reinterpret_cast<R3dProc>(&entry<5>),
    reinterpret_cast<R3dProc>(&entry<6>), reinterpret_cast<R3dProc>(&entry<7>),
};
// The name and ordinal tables are shared by all the images, because only the entry function
// differs between them.
const char* const s_entry_names[1] = {R3D_DRIVER_ENTRY_NAME};
const uint16_t s_entry_ordinals[1] = {0};

// The renderer is not put on the service's owned list, so destroying the device does not free it.
// It lives until its own free slot is called. The service link lets it answer R3D_TAG_SERVICE.
int32_t renderer_service_create(DriverObject* self, DriverObject** renderer, const TagValue* list) {
  note(of(self)->identifier + ".create " + list_text(list));
  Object* r = make("renderer", R3D_TAG_CLASS_RENDERER, &s_renderer, of(self)->device, true);
  r->service = of(self);
  *renderer = &r->base;
  return R3D_OK;
}

// ---- screens ----

Object* device_of_screen(PixelBuffer* b) {
  auto it = s_screen_device.find(b);
  return it == s_screen_device.end() ? nullptr : it->second;
}

// Drops what the maps hold for the screen before its memory goes, because a later screen could be
// allocated at the same address and would inherit the old answers. The name is logged while it can
// still be read.
void screen_free(DriverObject* self) {
  PixelBuffer* b = r3d_pix_of(self);
  note(buffer_name(b) + ".free");
  s_screen_device.erase(b);
  s_screen_answers.erase(b);
  auto pal = s_screen_palette.find(b);
  if (pal != s_screen_palette.end()) {
    delete pal->second;
    s_screen_palette.erase(pal);
  }
  r3d_mempix_free(self);
}
DriverObject* screen_device(DriverObject* self) {
  Object* d = device_of_screen(r3d_pix_of(self));
  return d ? &d->base : nullptr;
}
// Values are padded to six hex digits, so 0xFF is logged as "0000FF".
int32_t palette_entry_set(DriverObject* self, uint32_t index, uint32_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%06X", unsigned(value));
  note(of(self)->identifier + ".entry_set " + std::to_string(index) + " " + text);
  return R3D_OK;
}
// Logs the full count but at most the first four values, so setting 256 entries still gives one
// short line.
int32_t palette_entries_set(DriverObject* self, uint32_t first, uint32_t count, const uint32_t* entries) {
  std::string line = of(self)->identifier + ".entries_set " + std::to_string(first) + " " + std::to_string(count);
  for (uint32_t i = 0; i < count && i < 4; i++) {
    char text[16];
    std::snprintf(text, sizeof text, " %06X", unsigned(entries[i]));
    line += text;
  }
  note(line);
  return R3D_OK;
}
const PaletteMethods s_palette = {MOCK_COMMON, palette_entry_set, nullptr, palette_entries_set};

// Tries the palette first, then the answers set through screen_answers, and last the library's own
// query.
int32_t screen_query(DriverObject* self, intptr_t* value, uint32_t tag) {
  PixelBuffer* b = r3d_pix_of(self);
  note(buffer_name(b) + ".query " + std::to_string(tag));
  *value = 0;
  if (tag == R3D_TAG_PALETTE) {
    // A reference to the map entry, which is null on first use. Storing the new palette through it
    // makes later queries return the same object.
    Object*& pal = s_screen_palette[b];
    if (!pal) pal = make(buffer_name(b) + ".palette", R3D_TAG_CLASS_PALETTE, &s_palette, device_of_screen(b), false);
    *value = r3d_tv_from_ptr(&pal->base);
    return R3D_OK;
  }
  auto it = s_screen_answers.find(b);
  if (it != s_screen_answers.end()) {
    DriverObject* v = tag == R3D_TAG_SERVICE          ? it->second.first
                      : tag == R3D_TAG_RELATED_OBJECT ? it->second.second
                                                      : nullptr;
    // An answer set to null does not count as one, and the tag goes on to the library's query.
    if (v) {
      *value = r3d_tv_from_ptr(v);
      return R3D_OK;
    }
  }
  return r3d_obj_query(self, value, tag);
}

// This and the following copy slots log which one the library picked and then really copy the
// pixels in memory, so a test can check both the route and the result.
int32_t s_copy_same(PixelBuffer* self, PixelBuffer* source) {
  note(buffer_name(self) + ".copy_same " + buffer_name(source));
  return r3d_mempix_copy_area(self, source);
}
int32_t s_copy_from(PixelBuffer* self, PixelBuffer* source) {
  note(buffer_name(self) + ".copy_from " + buffer_name(source));
  return r3d_mempix_copy_area(self, source);
}
// In the "to" slots the screen is the source, so the arguments are swapped for the memory copy,
// which takes the destination first.
int32_t s_copy_to(PixelBuffer* self, PixelBuffer* dest) {
  note(buffer_name(self) + ".copy_to " + buffer_name(dest));
  return r3d_mempix_copy_area(dest, self);
}
// Presenting copies the back buffer onto the screen, so the presented picture can be read from the
// screen's pixels.
int32_t s_double_buffer(PixelBuffer* self, PixelBuffer* back) {
  note(buffer_name(self) + ".double_buffer " + buffer_name(back));
  return r3d_mempix_copy_area(self, back);
}
int32_t s_rects_same(PixelBuffer* self, PixelBuffer* source, const PixRect* rects, int32_t n) {
  note(buffer_name(self) + ".rects_copy_same " + buffer_name(source) + " " + std::to_string(n));
  return r3d_mempix_rects_copy_to(self, source, rects, n);
}
int32_t s_rects_from(PixelBuffer* self, PixelBuffer* source, const PixRect* rects, int32_t n) {
  note(buffer_name(self) + ".rects_copy_from " + buffer_name(source) + " " + std::to_string(n));
  return r3d_mempix_rects_copy_to(self, source, rects, n);
}
int32_t s_rects_to(PixelBuffer* self, PixelBuffer* dest, const PixRect* rects, int32_t n) {
  note(buffer_name(self) + ".rects_copy_to " + buffer_name(dest) + " " + std::to_string(n));
  return r3d_mempix_rects_copy_to(dest, self, rects, n);
}
int32_t s_rect_same(PixelBuffer* self, const PixPoint* to, PixelBuffer* source, const PixRect* from) {
  note(buffer_name(self) + ".rect_copy_same " + buffer_name(source));
  return r3d_mempix_copy_rect(self, to, source, from);
}
int32_t s_rect_from(PixelBuffer* self, const PixPoint* to, PixelBuffer* source, const PixRect* from) {
  note(buffer_name(self) + ".rect_copy_from " + buffer_name(source));
  return r3d_mempix_copy_rect(self, to, source, from);
}
// The point lies in the destination and the rectangle in this screen, the reverse of s_rect_from.
int32_t s_rect_to(PixelBuffer* self, const PixPoint* to, PixelBuffer* dest, const PixRect* from) {
  note(buffer_name(self) + ".rect_copy_to " + buffer_name(dest));
  return r3d_mempix_copy_rect(dest, to, self, from);
}
int32_t s_stretch_same(PixelBuffer* self, const PixRect* to, PixelBuffer* source, const PixRect* from) {
  note(buffer_name(self) + ".stretch_same " + buffer_name(source));
  return r3d_mempix_stretch_rect(self, to, source, from);
}
int32_t s_stretch_from(PixelBuffer* self, const PixRect* to, PixelBuffer* source, const PixRect* from) {
  note(buffer_name(self) + ".stretch_from " + buffer_name(source));
  return r3d_mempix_stretch_rect(self, to, source, from);
}
int32_t s_stretch_to(PixelBuffer* self, const PixRect* to, PixelBuffer* dest, const PixRect* from) {
  note(buffer_name(self) + ".stretch_to " + buffer_name(dest));
  return r3d_mempix_stretch_rect(dest, to, self, from);
}
// Only logged, as is the unlock. No lock count is kept, so a missing or extra unlock shows up only
// in the log.
int32_t s_lock(PixelBuffer* self, int32_t mode) {
  note(buffer_name(self) + ".lock " + std::to_string(mode));
  return R3D_OK;
}
int32_t s_unlock(PixelBuffer* self) {
  note(buffer_name(self) + ".unlock");
  return R3D_OK;
}

// Starts from a copy of the library's memory pixel buffer table, so slots not replaced here behave
// as for plain memory buffers and leave no line in the log.
PixelBufferOps make_screen_ops() {
  PixelBufferOps ops = g_mempix_ops;
  ops.common.free = screen_free;
  ops.common.device = screen_device;
  ops.common.query = screen_query;
  ops.copy_same = s_copy_same;
  ops.copy_from = s_copy_from;
  ops.copy_to = s_copy_to;
  ops.double_buffer = s_double_buffer;
  ops.rects_copy_same = s_rects_same;
  ops.rects_copy_from = s_rects_from;
  ops.rects_copy_to = s_rects_to;
  ops.rect_copy_same = s_rect_same;
  ops.rect_copy_from = s_rect_from;
  ops.rect_copy_to = s_rect_to;
  ops.stretch_same = s_stretch_same;
  ops.stretch_from = s_stretch_from;
  ops.stretch_to = s_stretch_to;
  ops.lock = s_lock;
  ops.unlock = s_unlock;
  return ops;
}
const PixelBufferOps s_screen_ops = make_screen_ops();

// Width, height and pixel type fall back to 4, 3 and 8-bit indexed. Other tags are ignored, and a
// repeated tag takes its last value. A device "soft" asked only for width 8 makes an 8 by 3 screen
// named "soft_screen".
int32_t output_create(DriverObject* self, PixelBuffer** out, const TagValue* list) {
  note(of(self)->identifier + ".create " + list_text(list));
  uint32_t width = 4, height = 3, type = R3D_PIXEL_INDEX8;
  for (const TagValue* p = list; p && p->tag; p++) {
    if (p->tag == R3D_TAG_WIDTH) width = uint32_t(p->value);
    if (p->tag == R3D_TAG_HEIGHT) height = uint32_t(p->value);
    if (p->tag == R3D_TAG_PIXEL_TYPE) type = uint32_t(p->value);
  }
  *out = screen_new(of(self)->device, type, width, height, (of(self)->device->identifier + "_screen").c_str());
  return *out ? R3D_OK : R3D_ERR_NOT_FOUND;
}

}  // namespace

std::vector<std::string>& log() { return s_log; }
intptr_t& geometry_buffer_keep() { return s_geometry_keep; }

std::string log_text() {
  std::string text;
  for (const std::string& line : s_log) text += line + "\n";
  return text;
}

// Matches plain substrings, without wildcards, and returns copies in log order, so clearing the
// log later does not affect them.
std::vector<std::string> log_with(const std::string& text) {
  std::vector<std::string> lines;
  for (const std::string& line : s_log)
    if (line.find(text) != std::string::npos) lines.push_back(line);
  return lines;
}

Image* add_image(const DeviceLayout& layout) {
  for (int i = 0; i < MAX_IMAGES; i++) {
    Slot& slot = s_slots[i];
    if (slot.used) continue;
    slot.used = true;
    slot.layout = layout;
    slot.image = Image{};
    // Must point into the slot's own copy of the layout, because the caller's layout may be a
    // temporary.
    slot.image.identifier = slot.layout.name.c_str();
    slot.image.kind = R3D_IMAGE_BUILTIN;
    slot.image.ordinal_base = 1;
    slot.image.function_count = 1;
    slot.image.functions = &s_entries[i];
    slot.image.name_count = 1;
    slot.image.names = s_entry_names;
    slot.image.name_ordinals = s_entry_ordinals;
    // Registered last, when all the fields the library may read are filled in.
    r3d_image_register(&slot.image);
    return &slot.image;
  }
  // Reached when all eight slots are taken. The test is marked as failed and the caller gets null.
  ADD_FAILURE() << "too many mock images";
  return nullptr;
}

void reset() {
  for (Slot& slot : s_slots) {
    // Has to come before the slot is overwritten, since the registered image's identifier still
    // points into the slot's layout.
    if (slot.used) r3d_image_unregister(&slot.image);
    slot = Slot{};
  }
  s_log.clear();
  s_geometry_keep = 1;
  // Deletes the palettes of screens that were never freed; screen_free has already removed the
  // others from the map.
  for (auto& entry : s_screen_palette) delete entry.second;
  s_screen_palette.clear();
  s_screen_device.clear();
  s_screen_answers.clear();
}

Object* device(const char* name) {
  DriverObject* d = nullptr;
  for (int32_t i = 0; i < g_r3d_driver_capacity; i++)
    if (g_r3d_drivers[i].device && name_of(g_r3d_drivers[i].device) == name) d = g_r3d_drivers[i].device;
  return d ? of(d) : nullptr;
}

// Calls through the service's method table, as the library would, so the creation is logged too.
// Returns null if the service reports an error.
DriverObject* renderer_new(DriverObject* renderer_service, const TagValue* list) {
  const auto* m = reinterpret_cast<const RendererServiceMethods*>(renderer_service->methods);
  DriverObject* r = nullptr;
  return m->create(renderer_service, &r, list) == R3D_OK ? r : nullptr;
}

PixelBuffer* screen_new(Object* device, uint32_t type, uint32_t width, uint32_t height, const char* identifier) {
  PixelBuffer* b = r3d_pix_allocate(type, width, height, nullptr, 0);
  if (!b) return nullptr;
  b->ops = &s_screen_ops;
  // The flags are added to those the allocation set. A layout's screen_flags take the place of the
  // device-owned default, which applies only without a device or layout.
  b->flags = uint8_t(b->flags | (device && device->layout ? device->layout->screen_flags : uint8_t(R3D_PIX_DEVICE_OWNED)));
  // The screen keeps its own copy of the name, as output_create passes text from a temporary
  // string.
  b->identifier = r3d_res_strdup(b, identifier);
  s_screen_device[b] = device;
  return b;
}

void screen_answers(PixelBuffer* screen, DriverObject* service, DriverObject* related) {
  s_screen_answers[screen] = {service, related};
}

// Clears the mock, the warnings and the sources first, so that nothing from an earlier test
// remains. The host operations and error handler are installed before the core begins, so they
// already serve its start.
void CoreTest::SetUp() {
  reset();
  r3d_test::warnings().clear();
  r3d_test::sources() = r3d_test::Sources{};
  r3d_host_ops_set(&r3d_test::g_test_host);
  r3d_err_handler_set(&r3d_test::g_test_handler);
  ASSERT_EQ(r3d_core_begin(), R3D_OK);
}

void CoreTest::TearDown() {
  // A test may have ended the core or the resources itself, so each is ended only if still begun,
  // the core first.
  if (g_r3d_core_begun) r3d_core_end();
  if (g_r3d_res_begun) r3d_res_end();
  reset();
  // The test host is removed only after the shutdown, which may still need it.
  r3d_host_ops_set(nullptr);
}

}  // namespace r3d_mock
