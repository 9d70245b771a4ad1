// The software renderer: its state parts and the tags that set and query them, the state
// stack, prepared states and prepared pixel buffers, the view commit and the bounds test.
#include <cstring>

#include "r3d/drivers/soft_driver_impl.h"

// Keeps the software renderer's current state in one SoftState inside the SoftRenderer and exposes
// it through a table of method slots. Tag setters write into that state, queries read it back, and
// the stack and prepared states copy parts of it in and out, with a mask of groups deciding which
// parts move. Objects are recognised by the address of their method table, so the checked
// accessors at the end can turn a DriverObject into its concrete type or answer null. The order of
// matrix calls matters: the camera matrix is set, then committed to its inverse, and only then do
// node transforms multiply onto it.
#define R3D_SOURCE "soft_state"

namespace {

// The first depth of the state stack; it doubles when a deeper tree needs it.
constexpr int32_t STACK_START = 32;
// The value the drawn rectangle's corners take while nothing is drawn (min above max).
constexpr float RECT_EMPTY = 1e30f;

// Unchecked cast that relies on base being the first member of SoftRenderer. It suits slots called
// through the renderer's own table; for an object of unknown kind use soft_renderer_of, which
// compares the table first.
SoftRenderer* of(DriverObject* o) { return reinterpret_cast<SoftRenderer*>(o); }

// ---- defaults and copies ----

void material_lighting_default(SoftMaterial* m) {
  m->colour = 0xFFFFFF;
  // An opacity of 1.0 rounds to 255 in soft_surface_make, so a default material is opaque and
  // needs no blend table.
  m->opacity = 1.0f;
  m->ka = 0.1f, m->kd = 0.7f, m->ks = 0.0f, m->power = 20.0f;
  m->lighting = 1;
  m->shade_model = R3D_TAG_PART_LIGHTING;
  m->specular_model = R3D_TAG_SPECULAR_NONE;
  // With the identity here, map_surface only scales texture coordinates by the map's size: on a
  // 64-wide map, u = 0.5 lands on texel 32.
  r3d_m23_identity(&m->map_transform);
}

void material_surface_default(SoftMaterial* m) {
  m->smooth = 0;
  m->index_base = 10, m->index_range = 31;
  m->translucent = 0, m->transparent = 0, m->keyed = 0, m->vertex_shades = 0;
  // Null maps and tables are valid: soft_pixels_of answers null for them, and the surface is then
  // drawn without that feature.
  m->colour_map = m->shade_table = m->blend_table = m->fog_table = m->screen_door = nullptr;
  m->fog = 0;
  // Equal distances mean no fog: soft_surface_make requires fog_a < fog_b, so switching fog on has
  // no effect until the distances are also set.
  m->fog_a = m->fog_b = m->fog_c = 0;
}

// Starts from a value-initialised light and then sets the fields whose default is not zero. The
// light is off until a mode is sent.
void light_default(SoftLight* l) {
  *l = SoftLight{};
  l->mode = R3D_TAG_OFF;
  l->colour = 0xFFFFFF;
  l->constant = 1.0f;
  l->light_switch = R3D_TAG_LIGHT_SWITCH_OFF;
  l->direction[2] = 1.0f;
  // These are cosines, not angles, so the wider cone has the smaller value: 0.0 is 90 degrees from
  // the axis and 1.0 is the axis itself.
  l->cos_outer = 0.0f, l->cos_inner = 1.0f;
}

}  // namespace

// Resets just the groups whose bits are in mask and leaves the others as they were; a mask of 0
// changes nothing and ~0u resets everything. The faces, lighting and surface groups share one
// SoftMaterial, so each resets its own fields instead of the whole struct.
void soft_state_default(SoftState* s, uint32_t mask) {
  if (mask & SOFT_MASK_FACES) s->material.cull = R3D_TAG_CULL_BACK;
  if (mask & SOFT_MASK_LIGHTING) material_lighting_default(&s->material);
  if (mask & SOFT_MASK_SURFACE) material_surface_default(&s->material);
  if (mask & SOFT_MASK_MATRICES) {
    r3d_m34_identity(&s->matrices.mv);
    s->matrices.kind = R3D_TAG_MATRIX_RIGID;
    r3d_m4_identity(&s->matrices.view_to_screen);
    s->matrices.camera_kind = R3D_TAG_CAMERA_PERSPECTIVE;
    r3d_m34_identity(&s->matrices.environment);
    s->matrices.environment_mode = R3D_TAG_ENVIRONMENT_NONE;
  }
  if (mask & SOFT_MASK_LIGHTS)
    for (SoftLight& l : s->lights) light_default(&l);
  if (mask & SOFT_MASK_CLIP_PLANES)
    for (SoftClipPlane& c : s->clips) c = SoftClipPlane{R3D_TAG_OFF, {0.0f, 0.0f, 0.0f, 0.0f}};
  // Clears both buffer pointers. Anyone resetting this group has to set the destination again
  // before drawing, since soft_target_of refuses a null colour buffer.
  if (mask & SOFT_MASK_OUTPUT) s->output = SoftOutput{};
  // The inverted rectangle is the neutral start for growing by minimum and maximum: taking a first
  // point with x = 10 gives min(1e30, 10) = 10 and max(-1e30, 10) = 10, so both corners land on
  // it.
  if (mask & SOFT_MASK_RECT) s->rect = SoftRect{RECT_EMPTY, RECT_EMPTY, -RECT_EMPTY, -RECT_EMPTY};
  if (mask & SOFT_MASK_SORT) s->sort = SoftSort{1, 0, {0.0f, 0.0f}, {0, 0, 0, 0}};
  if (mask & SOFT_MASK_CALLBACKS) s->bounds_callback = 0;
}

// The one copy routine behind push, pop, save and restore. A field added to SoftMaterial has to be
// added here under its group, or it will not survive those operations. Maps, tables and output
// buffers are copied as pointers, so the objects they point to must outlive every saved state that
// names them.
void soft_state_copy(SoftState* to, const SoftState* from, uint32_t mask) {
  SoftMaterial& t = to->material;
  const SoftMaterial& f = from->material;
  if (mask & SOFT_MASK_FACES) t.cull = f.cull;
  // Colour and opacity belong to both groups, so either bit carries them. Saving the surface group
  // alone still brings back the colour it was drawn with.
  if (mask & (SOFT_MASK_LIGHTING | SOFT_MASK_SURFACE)) t.colour = f.colour, t.opacity = f.opacity;
  if (mask & SOFT_MASK_LIGHTING) {
    t.ka = f.ka, t.kd = f.kd, t.ks = f.ks, t.power = f.power;
    t.lighting = f.lighting, t.shade_model = f.shade_model, t.specular_model = f.specular_model;
    t.map_transform = f.map_transform;
  }
  if (mask & SOFT_MASK_SURFACE) {
    t.smooth = f.smooth, t.index_base = f.index_base, t.index_range = f.index_range;
    t.translucent = f.translucent, t.transparent = f.transparent, t.keyed = f.keyed;
    t.vertex_shades = f.vertex_shades;
    t.colour_map = f.colour_map, t.shade_table = f.shade_table, t.blend_table = f.blend_table;
    t.fog_table = f.fog_table, t.screen_door = f.screen_door;
    t.fog = f.fog, t.fog_a = f.fog_a, t.fog_b = f.fog_b, t.fog_c = f.fog_c;
  }
  if (mask & SOFT_MASK_MATRICES) to->matrices = from->matrices;
  if (mask & SOFT_MASK_LIGHTS) std::memcpy(to->lights, from->lights, sizeof to->lights);
  if (mask & SOFT_MASK_CLIP_PLANES) std::memcpy(to->clips, from->clips, sizeof to->clips);
  if (mask & SOFT_MASK_OUTPUT) to->output = from->output;
  if (mask & SOFT_MASK_RECT) to->rect = from->rect;
  // This copies the sort mode as plain data. The reset of a z-sort scene happens only when the
  // mode is sent through r_part_set, not when a pop or restore brings it back.
  if (mask & SOFT_MASK_SORT) to->sort = from->sort;
  if (mask & SOFT_MASK_CALLBACKS) to->bounds_callback = from->bounds_callback;
}

namespace {

// ---- prepared states ----

void prepared_free(DriverObject* self) { r3d_res_free(self); }
const char* prepared_identifier(DriverObject*) { return "soft_state"; }
const char* pixels_identifier(DriverObject*) { return "soft_pixels"; }
uint32_t no_class(DriverObject*) { return 0; }
int32_t not_class(DriverObject*, uint32_t) { return 0; }
DriverObject* no_device(DriverObject*) { return nullptr; }
size_t no_memory(DriverObject*) { return 0; }
TagTemplate* no_template(DriverObject*) { return nullptr; }
// Prepared objects have no tags to read, so each query is answered as unknown and the value is
// left untouched.
int32_t no_query(DriverObject*, intptr_t*, uint32_t) { return R3D_ERR_TAG_UNKNOWN; }

// Expands to a braced initialiser, so it can fill a whole ObjMethods or the first member of a
// larger table, as s_pixels_methods does. The entries are positional: their order must follow the
// slots of ObjMethods.
#define SOFT_PLAIN(identifier)                                                                                  \
  {                                                                                                             \
    {nullptr, nullptr, nullptr, nullptr}, prepared_free, identifier, no_class, not_class, no_device, no_memory, \
        no_template, no_query, nullptr, nullptr, nullptr, nullptr, nullptr                                      \
  }
// The address of this table doubles as the type mark of a prepared state; save, restore and
// soft_prepared_of compare against it before casting.
const ObjMethods s_prepared_methods = SOFT_PLAIN(prepared_identifier);

// ---- prepared pixel buffers ----

int32_t pixels_refresh(DriverObject* self, PixelBuffer* source, const TagValue* list) {
  auto* p = reinterpret_cast<SoftPixels*>(self);
  // The pixels are read live when drawing, so a refresh only follows the buffer.
  if (source) p->source = source;
  for (const TagValue* t = list; t && t->tag; t++)
    if (t->tag == R3D_TAG_PREPARE_DYNAMIC) p->dynamic = t->value ? 1 : 0;
  return R3D_OK;
}
// The common part comes first, so its address is also the address of the whole table, and it is
// what soft_pixels_of compares against.
const PreparedPixelsMethods s_pixels_methods = {SOFT_PLAIN(pixels_identifier), pixels_refresh};

// ---- the renderer's common and container slots ----

void r_free(DriverObject* self) {
  // The stack and the scratch arrays are blocks under the renderer's block.
  r3d_res_free(of(self));
}
const char* r_identifier(DriverObject*) { return "soft_renderer"; }
uint32_t r_class(DriverObject*) { return R3D_TAG_CLASS_RENDERER; }
int32_t r_is_class(DriverObject*, uint32_t tag) { return tag == R3D_TAG_CLASS_RENDERER ? 1 : 0; }
// The renderer keeps no device pointer and forwards the question to its service. The result is
// null when there is no service or when the service leaves its device slot empty.
DriverObject* r_device(DriverObject* self) {
  DriverObject* s = of(self)->service;
  return s && s->methods->device ? s->methods->device(s) : nullptr;
}
int32_t r_query(DriverObject* self, intptr_t* value, uint32_t tag) {
  // Without a service the tag counts as unknown, so a caller that gets R3D_OK has a non-null
  // pointer.
  if (tag != R3D_TAG_SERVICE || !of(self)->service) return R3D_ERR_TAG_UNKNOWN;
  *value = r3d_tv_from_ptr(of(self)->service);
  return R3D_OK;
}
ChainNode** r_children(DriverObject*) { return nullptr; }
// A renderer has no services of its own: the library then asks its renderer service.
int32_t r_find(DriverObject*, DriverObject** out, uint32_t, const char*, const TagValue*) {
  if (out) *out = nullptr;
  return R3D_ERR_NOT_FOUND;
}
// Finding many differs from finding one: an empty result is a success with a count of 0, not
// R3D_ERR_NOT_FOUND.
int32_t r_find_many(DriverObject*, DriverObject**, int32_t, int32_t* count, uint32_t, const char*, const TagValue*) {
  if (count) *count = 0;
  return R3D_OK;
}
int32_t r_count(DriverObject*, int32_t* count, uint32_t, const char*, const TagValue*) {
  if (count) *count = 0;
  return R3D_OK;
}
int32_t r_add(DriverObject*, DriverObject*) { return R3D_ERR_NOT_FOUND; }
int32_t r_remove_first(DriverObject*, DriverObject** child) {
  if (child) *child = nullptr;
  return R3D_ERR_NOT_FOUND;
}
int32_t r_remove(DriverObject*, DriverObject*) { return R3D_ERR_NOT_FOUND; }

// ---- prepared states and buffers ----

int32_t r_state_new(DriverObject* self, DriverObject** state, uint32_t mask, intptr_t) {
  if (!state) return R3D_ERR_NOT_FOUND;
  *state = nullptr;
  // The block hangs under the library's anchor and not under the renderer, so freeing the renderer
  // does not free its prepared states; each has to be freed through its own slot.
  auto* p = static_cast<SoftPrepared*>(r3d_res_allocate(g_r3d_anchor, sizeof(SoftPrepared), R3D_CLASS_DRIVERS));
  if (!p) return R3D_ERR_NO_MEMORY;
  std::memset(p, 0, sizeof *p);
  p->base.methods = &s_prepared_methods;
  p->mask = mask;
  // Groups outside mask get defaults because soft_prepared_of hands out the whole state without
  // its mask, and a reader must find usable values there rather than zeroes.
  soft_state_default(&p->state, ~0u);
  soft_state_copy(&p->state, &of(self)->state, mask);
  *state = &p->base;
  return R3D_OK;
}

// Stores a pointer to source instead of copying pixels, so the buffer must live as long as the
// prepared object uses it. A null source is accepted; soft_pixels_of then answers null until a
// refresh supplies one.
int32_t r_buffer_new(DriverObject*, DriverObject** out, uint32_t use, PixelBuffer* source, const TagValue* list) {
  if (!out) return R3D_ERR_NOT_FOUND;
  *out = nullptr;
  auto* p = static_cast<SoftPixels*>(r3d_res_allocate(g_r3d_anchor, sizeof(SoftPixels), R3D_CLASS_DRIVERS));
  if (!p) return R3D_ERR_NO_MEMORY;
  std::memset(p, 0, sizeof *p);
  p->base.methods = &s_pixels_methods.common;
  p->use = use;
  pixels_refresh(&p->base, source, list);
  *out = &p->base;
  return R3D_OK;
}

// ---- part values ----

float as_float(intptr_t v) { return r3d_tv_float(v); }
// Keeps the low byte without clamping: 300 becomes 44 and -1 becomes 255. Callers have to send
// index values within 0..255.
uint8_t as_u8(intptr_t v) { return uint8_t(uintptr_t(v) & 0xFF); }
// A null pointer leaves the target as it was; otherwise the caller must supply at least count
// floats.
void copy_floats(float* to, intptr_t from, size_t count) {
  if (from) std::memcpy(to, r3d_tv_ptr<const float>(from), count * sizeof(float));
}

// Colour and opacity are taken before the part is looked at, so they work under faces, lighting
// and surface alike. The remaining tags are matched per part, and one that means nothing there
// still returns R3D_OK.
int32_t set_material(SoftMaterial* m, uint32_t part, uint32_t tag, intptr_t v) {
  switch (tag) {
    // The mask drops the top byte, so 0xFF102030 is stored as 0x102030.
    case R3D_TAG_COLOUR: m->colour = uint32_t(v) & 0xFFFFFF; return R3D_OK;
    case R3D_TAG_OPACITY: m->opacity = as_float(v); return R3D_OK;
    default: break;
  }
  if (part == R3D_TAG_PART_FACES) {
    if (tag == R3D_TAG_MODE) m->cull = uint32_t(v);
    return R3D_OK;
  }
  if (part == R3D_TAG_PART_LIGHTING) {
    switch (tag) {
      case R3D_TAG_KA: m->ka = as_float(v); break;
      case R3D_TAG_KD: m->kd = as_float(v); break;
      case R3D_TAG_KS: m->ks = as_float(v); break;
      case R3D_TAG_POWER: m->power = as_float(v); break;
      case R3D_TAG_LIGHTING: m->lighting = v ? 1 : 0; break;
      case R3D_TAG_SHADE_MODEL: m->shade_model = uint32_t(v); break;
      case R3D_TAG_SPECULAR_MODEL: m->specular_model = uint32_t(v); break;
      case R3D_TAG_MAP_TRANSFORM:
        // The matrix is copied, so the caller's need not outlive the call. A null keeps the
        // current transform and is not an error.
        if (v) m->map_transform = *r3d_tv_ptr<const Mat2x3>(v);
        break;
      default: break;  // tags of no meaning here are accepted and ignored
    }
    return R3D_OK;
  }
  switch (tag) {  // the surface
    case R3D_TAG_SURFACE_SMOOTH: m->smooth = v ? 1 : 0; break;
    case R3D_TAG_INDEX_BASE: m->index_base = as_u8(v); break;
    case R3D_TAG_INDEX_RANGE: m->index_range = as_u8(v); break;
    case R3D_TAG_TRANSLUCENT: m->translucent = v ? 1 : 0; break;
    case R3D_TAG_TRANSPARENT: m->transparent = v ? 1 : 0; break;
    case R3D_TAG_SURFACE_FLAG_20: m->keyed = v ? 1 : 0; break;
    case R3D_TAG_SURFACE_FLAG_40: m->vertex_shades = v ? 1 : 0; break;
    // The maps and tables are held as bare pointers and resolved through soft_pixels_of at each
    // draw. An object of another kind therefore counts as no map, but one freed while still set
    // here would leave a dangling pointer.
    case R3D_TAG_COLOUR_MAP: m->colour_map = r3d_tv_ptr<DriverObject>(v); break;
    case R3D_TAG_SHADE_TABLE: m->shade_table = r3d_tv_ptr<DriverObject>(v); break;
    case R3D_TAG_BLEND_TABLE: m->blend_table = r3d_tv_ptr<DriverObject>(v); break;
    case R3D_TAG_FOG_TABLE: m->fog_table = r3d_tv_ptr<DriverObject>(v); break;
    case R3D_TAG_SCREEN_DOOR: m->screen_door = r3d_tv_ptr<DriverObject>(v); break;
    // Fog is compared with the ON tag, unlike the flags above that accept any non-zero value: OFF
    // is itself a tag value, and a plain non-zero test could take it for on.
    case R3D_TAG_FOG: m->fog = uint32_t(v) == R3D_TAG_ON ? 1 : 0; break;
    case R3D_TAG_FOG_A: m->fog_a = int32_t(v); break;
    case R3D_TAG_FOG_B: m->fog_b = int32_t(v); break;
    case R3D_TAG_FOG_C: m->fog_c = int32_t(v); break;
    default: break;
  }
  return R3D_OK;
}

// The two matrices that drawing depends on reject a null with R3D_ERR_NOT_FOUND, while a null
// environment matrix is ignored. In each case the stored matrix stays as it was.
int32_t set_matrices(SoftMatrices* m, uint32_t tag, intptr_t v) {
  switch (tag) {
    case R3D_TAG_VIEW_TO_SCREEN:
      if (!v) return R3D_ERR_NOT_FOUND;
      m->view_to_screen = *r3d_tv_ptr<const Mat4x4>(v);
      return R3D_OK;
    case R3D_TAG_CAMERA_KIND: m->camera_kind = uint32_t(v); return R3D_OK;
    case R3D_TAG_MODEL_TO_VIEW:
      if (!v) return R3D_ERR_NOT_FOUND;
      // Replaces the matrix outright, whereas r_model_to_view multiplies onto it. For a camera
      // this holds camera-to-world until r_view_commit inverts it.
      m->mv = *r3d_tv_ptr<const Mat3x4>(v);
      return R3D_OK;
    case R3D_TAG_MATRIX_KIND: m->kind = uint32_t(v); return R3D_OK;
    case R3D_TAG_ENVIRONMENT_MATRIX:
      if (v) m->environment = *r3d_tv_ptr<const Mat3x4>(v);
      return R3D_OK;
    case R3D_TAG_ENVIRONMENT: m->environment_mode = uint32_t(v); return R3D_OK;
    default: return R3D_OK;
  }
}

// Vectors are copied as three floats, and null ones are ignored. The values are stored as sent:
// the direction is not normalised and the cone cosines are not checked against each other.
int32_t set_light(SoftLight* l, uint32_t tag, intptr_t v) {
  switch (tag) {
    case R3D_TAG_COLOUR: l->colour = uint32_t(v) & 0xFFFFFF; break;
    case R3D_TAG_ATTEN_CONSTANT: l->constant = as_float(v); break;
    case R3D_TAG_ATTEN_LINEAR: l->linear = as_float(v); break;
    case R3D_TAG_ATTEN_QUADRATIC: l->quadratic = as_float(v); break;
    case R3D_TAG_LIGHT_SWITCH: l->light_switch = uint32_t(v); break;
    case R3D_TAG_MODE: l->mode = uint32_t(v); break;
    case R3D_TAG_LIGHT_POSITION: copy_floats(l->position, v, 3); break;
    case R3D_TAG_LIGHT_DIRECTION: copy_floats(l->direction, v, 3); break;
    case R3D_TAG_CONE_OUTER_COS: l->cos_outer = as_float(v); break;
    case R3D_TAG_CONE_INNER_COS: l->cos_inner = as_float(v); break;
    default: break;
  }
  return R3D_OK;
}

// Routes one tag to the group that owns it. An unknown part or an index out of range is an error,
// but a tag that the part does not know is accepted and dropped, so one tag list can serve
// renderers with different features. Index matters only for lights and clip planes.
int32_t r_part_set(DriverObject* self, uint32_t part, int32_t index, uint32_t tag, intptr_t v) {
  SoftState* s = &of(self)->state;
  switch (part) {
    case R3D_TAG_PART_FACES:
    case R3D_TAG_PART_LIGHTING:
    case R3D_TAG_PART_SURFACE: return set_material(&s->material, part, tag, v);
    case R3D_TAG_PART_MATRICES: return set_matrices(&s->matrices, tag, v);
    case R3D_TAG_PART_CALLBACKS:
      if (tag == R3D_TAG_BOUNDS_CALLBACK) s->bounds_callback = v ? 1 : 0;
      return R3D_OK;
    case R3D_TAG_PART_LIGHTS:
      // Checked before the array is touched, for every tag, so a bad index is reported even when
      // the tag would have been ignored.
      if (index < 0 || index >= SOFT_LIGHT_COUNT) return R3D_ERR_NOT_FOUND;
      return set_light(&s->lights[index], tag, v);
    case R3D_TAG_PART_CLIP_PLANES:
      if (index < 0 || index >= SOFT_CLIP_PLANE_COUNT) return R3D_ERR_NOT_FOUND;
      if (tag == R3D_TAG_MODE) s->clips[index].mode = uint32_t(v);
      if (tag == R3D_TAG_CLIP_PLANE) copy_floats(s->clips[index].plane, v, 4);
      return R3D_OK;
    // The drawn rectangle is a result of drawing, so sent values are accepted and dropped. To
    // clear it, reset the rect group through r_state_default.
    case R3D_TAG_PART_SCREEN_RECT: return R3D_OK;
    case R3D_TAG_PART_SORT:
      switch (tag) {
        case R3D_TAG_MODE:
          s->sort.mode = uint32_t(v);
          // A z-sort scene begins: the previous scene's primitives are drawn and gone.
          if (s->sort.mode == SOFT_SORT_MODE_DSORT) soft_dsort_reset(of(self));
          break;
        // Kept as the raw word with no look at what it refers to; a query returns the same word.
        case R3D_TAG_SORT_BUCKETS: s->sort.buckets = v; break;
        case R3D_TAG_SORT_VALUES: copy_floats(s->sort.values, v, 2); break;
        case R3D_TAG_PRIM_CALLBACK: s->sort.primitive[0] = v; break;
        case R3D_TAG_PRIM_NODE: s->sort.primitive[1] = v; break;
        case R3D_TAG_PRIM_MODEL: s->sort.primitive[2] = v; break;
        case R3D_TAG_PRIM_MATERIAL: s->sort.primitive[3] = v; break;
        default: break;
      }
      return R3D_OK;
    case R3D_TAG_PART_OUTPUT:
      if (tag == R3D_TAG_COLOUR_BUFFER) s->output.colour = r3d_tv_ptr<PixelBuffer>(v);
      if (tag == R3D_TAG_DEPTH_BUFFER) s->output.depth = r3d_tv_ptr<PixelBuffer>(v);
      return R3D_OK;
    default: return R3D_ERR_NOT_FOUND;
  }
}

// Applies the tags in order up to the zero tag. A failing tag does not stop the rest, and the
// first error is what the caller gets; a null list is a success.
int32_t r_part_set_list(DriverObject* self, uint32_t part, int32_t index, const TagValue* list) {
  int32_t result = R3D_OK;
  for (const TagValue* p = list; p && p->tag; p++) {
    const int32_t r = r_part_set(self, part, index, p->tag, p->value);
    if (r != R3D_OK && result == R3D_OK) result = r;
  }
  return result;
}

// Answers a value that points to data: copies the data into the caller's buffer.
int32_t answer_data(intptr_t* value, void* buffer, size_t size, const void* data, size_t bytes) {
  // Nothing is written on failure, neither buffer nor value, so r_part_query_list can go on with
  // the same cursor.
  if (!buffer || size < bytes) return R3D_ERR_BUFFER_SMALL;
  std::memcpy(buffer, data, bytes);
  *value = r3d_tv_from_ptr(buffer);
  return R3D_OK;
}

int32_t answer_word(intptr_t* value, intptr_t word) {
  *value = word;
  return R3D_OK;
}

// Small values come back in the word itself, while matrices, planes and corners are copied into
// buffer and value is pointed at the copy. Unlike r_part_set, a tag with no answer is reported:
// leaving the switch by break gives R3D_ERR_TAG_UNKNOWN, and an unknown part gives
// R3D_ERR_NOT_FOUND.
int32_t r_part_query(DriverObject* self, uint32_t part, int32_t index, intptr_t* value, void* buffer, size_t size,
                     uint32_t tag) {
  if (!value) return R3D_ERR_NOT_FOUND;
  const SoftState* s = &of(self)->state;
  const SoftMaterial& m = s->material;
  switch (part) {
    case R3D_TAG_PART_FACES:
      if (tag == R3D_TAG_MODE) return answer_word(value, intptr_t(m.cull));
      break;
    case R3D_TAG_PART_LIGHTING:
      switch (tag) {
        case R3D_TAG_COLOUR: return answer_word(value, intptr_t(m.colour));
        case R3D_TAG_OPACITY: return answer_word(value, r3d_tv_from_float(m.opacity));
        case R3D_TAG_KA: return answer_word(value, r3d_tv_from_float(m.ka));
        case R3D_TAG_KD: return answer_word(value, r3d_tv_from_float(m.kd));
        case R3D_TAG_KS: return answer_word(value, r3d_tv_from_float(m.ks));
        case R3D_TAG_POWER: return answer_word(value, r3d_tv_from_float(m.power));
        case R3D_TAG_LIGHTING: return answer_word(value, m.lighting);
        case R3D_TAG_MAP_TRANSFORM: return answer_data(value, buffer, size, &m.map_transform, sizeof m.map_transform);
        default: break;
      }
      break;
    case R3D_TAG_PART_MATRICES:
      switch (tag) {
        case R3D_TAG_MODEL_TO_VIEW: return answer_data(value, buffer, size, &s->matrices.mv, sizeof(Mat3x4));
        case R3D_TAG_VIEW_TO_SCREEN:
          return answer_data(value, buffer, size, &s->matrices.view_to_screen, sizeof(Mat4x4));
        case R3D_TAG_ENVIRONMENT_MATRIX:
          return answer_data(value, buffer, size, &s->matrices.environment, sizeof(Mat3x4));
        case R3D_TAG_MATRIX_KIND: return answer_word(value, intptr_t(s->matrices.kind));
        case R3D_TAG_CAMERA_KIND: return answer_word(value, intptr_t(s->matrices.camera_kind));
        case R3D_TAG_ENVIRONMENT: return answer_word(value, intptr_t(s->matrices.environment_mode));
        default: break;
      }
      break;
    case R3D_TAG_PART_CALLBACKS:
      if (tag == R3D_TAG_BOUNDS_CALLBACK) return answer_word(value, s->bounds_callback);
      break;
    case R3D_TAG_PART_LIGHTS:
      if (index < 0 || index >= SOFT_LIGHT_COUNT) return R3D_ERR_NOT_FOUND;
      if (tag == R3D_TAG_MODE) return answer_word(value, intptr_t(s->lights[index].mode));
      break;
    case R3D_TAG_PART_CLIP_PLANES:
      if (index < 0 || index >= SOFT_CLIP_PLANE_COUNT) return R3D_ERR_NOT_FOUND;
      if (tag == R3D_TAG_MODE) return answer_word(value, intptr_t(s->clips[index].mode));
      if (tag == R3D_TAG_CLIP_PLANE) return answer_data(value, buffer, size, s->clips[index].plane, 16);
      break;
    case R3D_TAG_PART_SCREEN_RECT: {
      // The corners are gathered into local pairs, which is fine because answer_data copies them
      // out before they go out of scope. If nothing was drawn, the minimum is above the maximum,
      // and callers must test for that.
      const float lo[2] = {s->rect.x0, s->rect.y0}, hi[2] = {s->rect.x1, s->rect.y1};
      if (tag == R3D_TAG_RECT_MIN) return answer_data(value, buffer, size, lo, sizeof lo);
      if (tag == R3D_TAG_RECT_MAX) return answer_data(value, buffer, size, hi, sizeof hi);
      break;
    }
    case R3D_TAG_PART_SORT:
      if (tag == R3D_TAG_MODE) return answer_word(value, intptr_t(s->sort.mode));
      if (tag == R3D_TAG_SORT_BUCKETS) return answer_word(value, s->sort.buckets);
      break;
    case R3D_TAG_PART_SURFACE:
      switch (tag) {
        case R3D_TAG_SURFACE_SMOOTH: return answer_word(value, m.smooth);
        case R3D_TAG_INDEX_BASE: return answer_word(value, m.index_base);
        case R3D_TAG_INDEX_RANGE: return answer_word(value, m.index_range);
        case R3D_TAG_COLOUR_MAP: return answer_word(value, r3d_tv_from_ptr(m.colour_map));
        case R3D_TAG_SHADE_TABLE: return answer_word(value, r3d_tv_from_ptr(m.shade_table));
        default: break;
      }
      break;
    case R3D_TAG_PART_OUTPUT:
      if (tag == R3D_TAG_COLOUR_BUFFER) return answer_word(value, r3d_tv_from_ptr(s->output.colour));
      if (tag == R3D_TAG_DEPTH_BUFFER) return answer_word(value, r3d_tv_from_ptr(s->output.depth));
      break;
    default: return R3D_ERR_NOT_FOUND;
  }
  return R3D_ERR_TAG_UNKNOWN;
}

// Fills a tag list in place, placing data answers one after another in the single buffer. With 12
// bytes and the tags RECT_MIN and RECT_MAX, the first takes 8, the second finds 4 left and fails,
// so count is 1 and the result is R3D_ERR_BUFFER_SMALL. Tags without an answer keep their old
// value and do not change the result.
int32_t r_part_query_list(DriverObject* self, uint32_t part, int32_t index, TagValue* list, void* buffer, size_t size,
                          int32_t* count) {
  int32_t filled = 0, result = R3D_OK;
  auto* cursor = static_cast<uint8_t*>(buffer);
  // Without a buffer nothing is left to fill: data tags fail as too small while word tags are
  // still answered.
  size_t left = buffer ? size : 0;
  for (TagValue* p = list; p && p->tag; p++) {
    intptr_t v = 0;
    const int32_t r = r_part_query(self, part, index, &v, cursor, left, p->tag);
    if (r == R3D_ERR_BUFFER_SMALL) result = r;
    if (r != R3D_OK) continue;
    // An answer equal to the cursor is how a data value is told from a word. The size by tag type
    // must agree with the bytes answer_data copied, or later answers would overlap this one.
    if (cursor && v == r3d_tv_from_ptr(cursor)) {
      const size_t used = r3d_tag_type_data_size(r3d_tag_type(p->tag));
      cursor += used, left -= used;
    }
    p->value = v;
    filled++;
  }
  if (count) *count = filled;
  return result;
}

// ---- matrices ----

int32_t r_model_to_view(DriverObject* self, const Mat3x4* t) {
  if (!t) return R3D_ERR_NOT_FOUND;
  // The node's transform acts first, in the node's own space: MV' = T x MV.
  SoftMatrices& m = of(self)->state.matrices;
  r3d_m34_mul(&m.mv, t, &m.mv);
  return R3D_OK;
}

// Inverts whatever the matrix holds now, so it belongs right after the camera matrix is set: a
// second call would undo the first, and a call after node transforms would invert their product.
int32_t r_view_commit(DriverObject* self) {
  // The scene gave camera-to-world; drawing needs world-to-view (its inverse).
  SoftMatrices& m = of(self)->state.matrices;
  // The shorter inverse is chosen on the word of the kind tag, with no look at the matrix. A
  // scaled camera must therefore be sent with another kind.
  if (m.kind == R3D_TAG_MATRIX_RIGID) {
    r3d_m34_lp_inverse(&m.mv, &m.mv);
    return R3D_OK;
  }
  // The general inverse goes into a local first, so a singular camera matrix leaves the stored one
  // unchanged.
  Mat3x4 inverse;
  if (r3d_m34_inverse(&inverse, &m.mv) == R3D_INVERSE_FAILED) {
    r3d_err_warning("soft renderer: the camera matrix has no inverse");
    return R3D_ERR_NOT_FOUND;
  }
  m.mv = inverse;
  return R3D_OK;
}

// ---- the state stack ----

int32_t r_state_push(DriverObject* self, uint32_t mask) {
  SoftRenderer* r = of(self);
  // Also true for the very first push, when both are 0. Capacity then goes 32, 64, 128 and so on.
  if (r->depth == r->capacity) {
    const int32_t capacity = r->capacity ? r->capacity * 2 : STACK_START;
    auto* stack = static_cast<SoftFrame*>(r3d_res_allocate(r, size_t(capacity) * sizeof(SoftFrame), R3D_CLASS_DRIVERS));
    // Nothing has changed at this point, so a failed push leaves the stack as it was and must not
    // be matched by a pop.
    if (!stack) return R3D_ERR_NO_MEMORY;
    if (r->stack) {
      std::memcpy(stack, r->stack, size_t(r->depth) * sizeof(SoftFrame));
      r3d_res_free(r->stack);
    }
    r->stack = stack;
    r->capacity = capacity;
  }
  SoftFrame* f = &r->stack[r->depth++];
  // Groups outside mask are not written in the frame, so the mask is kept with it to tell the pop
  // what may be copied back.
  f->mask = mask;
  soft_state_copy(&f->saved, &r->state, mask);
  return R3D_OK;
}

int32_t r_state_pop(DriverObject* self, uint32_t) {
  SoftRenderer* r = of(self);
  if (r->depth == 0) {
    r3d_err_warning("soft renderer: state pop without a push");
    return R3D_ERR_NOT_FOUND;
  }
  // The frame stays readable after the depth drops, because the stack does not shrink and the next
  // push is the first to overwrite the slot.
  const SoftFrame* f = &r->stack[--r->depth];
  // What the push saved comes back, whatever the pop names.
  soft_state_copy(&r->state, &f->saved, f->mask);
  return R3D_OK;
}

// Overwrites the named groups in an existing prepared state and keeps its others. The mask grows
// accordingly: saving lights into a state holding faces leaves one that can restore both.
int32_t r_state_save(DriverObject* self, DriverObject* state, uint32_t mask) {
  if (!state || state->methods != &s_prepared_methods) return R3D_ERR_NOT_FOUND;
  auto* p = reinterpret_cast<SoftPrepared*>(state);
  soft_state_copy(&p->state, &of(self)->state, mask);
  p->mask |= mask;
  return R3D_OK;
}

int32_t r_state_restore(DriverObject* self, DriverObject* state, uint32_t mask) {
  if (!state || state->methods != &s_prepared_methods) return R3D_ERR_NOT_FOUND;
  const auto* p = reinterpret_cast<const SoftPrepared*>(state);
  // Groups that were not saved are left out. Asking for faces and lights from a state that holds
  // faces changes just the cull mode; otherwise the lights would be replaced by defaults.
  soft_state_copy(&of(self)->state, &p->state, mask & p->mask);
  return R3D_OK;
}

int32_t r_state_default(DriverObject* self, uint32_t mask) {
  soft_state_default(&of(self)->state, mask);
  return R3D_OK;
}

int32_t r_bounds_test(DriverObject* self, uint32_t* code, const Bounds* bounds) {
  if (!code || !bounds) return R3D_ERR_NOT_FOUND;
  *code = soft_bounds_code(of(self), bounds);
  return R3D_OK;
}

// Drawing is immediate: nothing is held back.
int32_t r_flush(DriverObject*) { return R3D_OK; }

// Builds the table slot by slot by name, so the order of members does not matter except in the
// positional common part. Slots not assigned here stay null from the value initialisation.
RendererMethods make_methods() {
  RendererMethods m{};
  m.container.common = {{nullptr, nullptr, nullptr, nullptr},
                        r_free,
                        r_identifier,
                        r_class,
                        r_is_class,
                        r_device,
                        no_memory,
                        no_template,
                        r_query,
                        nullptr,
                        nullptr,
                        nullptr,
                        nullptr,
                        nullptr};
  m.container.child_list = r_children;
  m.container.add = r_add;
  m.container.remove_first = r_remove_first;
  m.container.remove = r_remove;
  m.container.find = r_find;
  m.container.find_many = r_find_many;
  m.container.count = r_count;
  m.state_new = r_state_new;
  m.buffer_new = r_buffer_new;
  m.part_set = r_part_set;
  m.part_set_list = r_part_set_list;
  m.part_query = r_part_query;
  m.part_query_list = r_part_query_list;
  m.model_to_view = r_model_to_view;
  m.view_commit = r_view_commit;
  m.state_push = r_state_push;
  m.state_pop = r_state_pop;
  m.state_save = r_state_save;
  m.state_restore = r_state_restore;
  m.state_default = r_state_default;
  m.bounds_test = r_bounds_test;
  m.flush = r_flush;
  return m;
}

}  // namespace

const RendererMethods g_soft_renderer_methods = make_methods();

// The checked counterpart of of(): answers null for a null object or one with a different method
// table.
SoftRenderer* soft_renderer_of(DriverObject* object) {
  if (!object || object->methods != &g_soft_renderer_methods.container.common) return nullptr;
  return of(object);
}

// Gives the state without its mask; groups that were not saved read as defaults.
const SoftState* soft_prepared_of(DriverObject* object) {
  if (!object || object->methods != &s_prepared_methods) return nullptr;
  return &reinterpret_cast<const SoftPrepared*>(object)->state;
}

// Answers the buffer set by the latest refresh. Null covers three cases alike: no object, an
// object of another kind, and a prepared buffer without a source.
PixelBuffer* soft_pixels_of(DriverObject* object) {
  if (!object || object->methods != &s_pixels_methods.common) return nullptr;
  return reinterpret_cast<SoftPixels*>(object)->source;
}

// Creates a renderer that draws into destination with all state at its defaults. No depth buffer
// is set, so one has to be sent through the output part for depth testing. Null is returned when
// the library has no anchor yet or memory runs out.
SoftRenderer* soft_renderer_new(DriverObject* service, PixelBuffer* destination) {
  if (!g_r3d_anchor) return nullptr;
  auto* r = static_cast<SoftRenderer*>(r3d_res_allocate(g_r3d_anchor, sizeof(SoftRenderer), R3D_CLASS_DRIVERS));
  if (!r) return nullptr;
  // The zeroes are meaningful: depth and capacity of 0 make the first push allocate the stack, and
  // the null palette source makes palette15_of convert the first palette it is given.
  std::memset(r, 0, sizeof *r);
  r->base.methods = &g_soft_renderer_methods.container.common;
  r->service = service;
  soft_state_default(&r->state, ~0u);
  // Must come after the defaults, which clear the output group.
  r->state.output.colour = destination;
  return r;
}
