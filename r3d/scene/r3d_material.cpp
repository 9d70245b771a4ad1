// Materials, texture maps and shade tables.
#include "r3d/scene/r3d_material.h"

#include <cstring>

#include "r3d/scene/r3d_module.h"

// Turns materials and pixel buffers into objects held by the current renderer. An update of a
// pixel buffer creates or refreshes its stored buffer, and a material update passes those stored
// buffers on, so maps and tables come before the materials that use them. A material update builds
// tag-value lists from the fields and keeps the outcome in the material's prepared state. Model
// groups copy that state pointer when they are built, so materials come before models. Updates
// return R3D_OK and do nothing while no renderer is set.
#define R3D_SOURCE "r3d_mtl"

const char g_r3d_default_material_name[] = "default material";

namespace {

// Reads the global on each call and does not check it, so callers make sure a renderer is set
// first.
const RendererMethods* renderer_methods() { return reinterpret_cast<const RendererMethods*>(g_r3d_renderer->methods); }

intptr_t bit(uint32_t flags, uint32_t mask) { return (flags & mask) ? 1 : 0; }
intptr_t opacity_value(const Material* m) { return r3d_tv_from_float(float(m->opacity) * R3D_OPACITY_FACTOR); }
intptr_t float_value(float f) { return r3d_tv_from_float(f); }
// Gives 0 both for no pixel buffer and for one that has no stored buffer yet.
intptr_t stored_of(const PixelBuffer* pixels) { return pixels ? r3d_tv_from_ptr(pixels->stored_buffer) : 0; }

// A small tag-value list under construction.
struct List {
  TagValue pairs[32];
  int n = 0;
  // Rewrites the terminator after each pair, so the list can be sent after any add, but not before
  // the first. Slot 31 is kept for the terminator; a pair beyond 31 is dropped. The longest list
  // here, the surface with mode and fog, has 23 pairs.
  void add(uint32_t tag, intptr_t value) {
    R3D_ASSERT(n < 31);
    if (n < 31) pairs[n++] = {tag, value};
    pairs[n] = {0, 0};
  }
};

void send_list(uint32_t part, const List& list) {
  renderer_methods()->part_set_list(g_r3d_renderer, part, 0, list.pairs);
}

void send_surface(const Material* m) {
  const uint32_t f = m->flags;
  List l;
  l.add(R3D_TAG_COLOUR, intptr_t(m->colour));
  l.add(R3D_TAG_OPACITY, opacity_value(m));
  l.add(R3D_TAG_TRANSPARENT, (f & 0x3) ? 1 : 0);
  l.add(R3D_TAG_TRANSLUCENT, m->opacity < 255 ? 1 : 0);
  l.add(R3D_TAG_SURFACE_SMOOTH, bit(f, 0x4));
  l.add(R3D_TAG_SURFACE_FLAG_200000, bit(f, 0x200000));
  // Flag 0x100000 takes the place of flag 0x20, which is then not sent at all.
  if (f & 0x100000) {
    l.add(R3D_TAG_SURFACE_MODE, R3D_TAG_SURFACE_MODE_VALUE_ON);
    l.add(R3D_TAG_SURFACE_MODE_VALUE, m->mode_value);
  } else {
    l.add(R3D_TAG_SURFACE_FLAG_20, bit(f, 0x20));
  }
  l.add(R3D_TAG_SURFACE_FLAG_40, bit(f, 0x40));
  l.add(R3D_TAG_SURFACE_FLAG_4000_A, bit(f, 0x4000));
  l.add(R3D_TAG_SURFACE_FLAG_4000_B, bit(f, 0x4000));
  l.add(R3D_TAG_INDEX_BASE, m->index_base);
  l.add(R3D_TAG_INDEX_RANGE, m->index_range);
  // The off value of these switches is 1, not 0, so bit() cannot be used for them.
  l.add(R3D_TAG_SURFACE_SWITCH_D, (m->flags2 & 0x100) ? intptr_t(R3D_TAG_SURFACE_ALT) : 1);
  l.add(R3D_TAG_SURFACE_SWITCH_A, (f & 0x10000) ? intptr_t(R3D_TAG_ON) : 1);
  l.add(R3D_TAG_SURFACE_SWITCH_B, (f & 0x20000) ? intptr_t(R3D_TAG_ON) : 1);
  l.add(R3D_TAG_SURFACE_SWITCH_C, (f & 0x40000) ? intptr_t(R3D_TAG_ON) : 1);
  // The higher bit wins: flags2 = 3 selects FIRST, as 2 does. The next selection treats 0x8 and
  // 0x4 the same way.
  l.add(R3D_TAG_SURFACE_SELECT_A, (m->flags2 & 0x2)   ? intptr_t(R3D_TAG_SELECT_FIRST)
                                  : (m->flags2 & 0x1) ? intptr_t(R3D_TAG_SELECT_SECOND)
                                                      : intptr_t(R3D_TAG_SELECT_NONE));
  l.add(R3D_TAG_SURFACE_SELECT_B, (m->flags2 & 0x8)   ? intptr_t(R3D_TAG_SELECT_FIRST)
                                  : (m->flags2 & 0x4) ? intptr_t(R3D_TAG_SELECT_SECOND)
                                                      : intptr_t(R3D_TAG_SELECT_NONE));
  l.add(R3D_TAG_FOG, (f & 0x80000) ? intptr_t(R3D_TAG_ON) : 1);
  if (f & 0x80000) {
    l.add(R3D_TAG_FOG_A, m->fog_a);
    l.add(R3D_TAG_FOG_B, m->fog_b);
    l.add(R3D_TAG_FOG_C, m->fog_c);
  }
  send_list(R3D_TAG_PART_SURFACE, l);
  // Flag 0x1000 is tested first, so it overrides 0x800; with neither, the mode is CULL_BACK.
  const intptr_t cull = (f & 0x1000) ? intptr_t(R3D_TAG_CULL_NONE) : (f & 0x800) ? 1 : intptr_t(R3D_TAG_CULL_BACK);
  renderer_methods()->part_set(g_r3d_renderer, R3D_TAG_PART_FACES, 0, R3D_TAG_MODE, cull);
}

void send_lighting(const Material* m) {
  const uint32_t f = m->flags;
  List l;
  l.add(R3D_TAG_COLOUR, intptr_t(m->colour));
  l.add(R3D_TAG_OPACITY, opacity_value(m));
  l.add(R3D_TAG_KA, float_value(m->ka));
  l.add(R3D_TAG_KD, float_value(m->kd));
  l.add(R3D_TAG_KS, float_value(m->ks));
  l.add(R3D_TAG_POWER, float_value(m->power));
  // Flag 0x2 overrides 0x1: flags = 3 sends lighting 0 together with the unlit shade model.
  l.add(R3D_TAG_LIGHTING, (f & 0x2) ? 0 : bit(f, 0x1));
  l.add(R3D_TAG_LIGHTING_FLAG_2000, bit(f, 0x2000));
  l.add(R3D_TAG_SHADE_MODEL, (f & 0x2) ? intptr_t(R3D_TAG_SHADE_UNLIT) : intptr_t(R3D_TAG_PART_LIGHTING));
  l.add(R3D_TAG_SPECULAR_MODEL, (f & 0x8)    ? intptr_t(R3D_TAG_SPECULAR_B)
                                : (f & 0x10) ? intptr_t(R3D_TAG_SPECULAR_A)
                                             : intptr_t(R3D_TAG_SPECULAR_NONE));
  send_list(R3D_TAG_PART_LIGHTING, l);
}

}  // namespace

Material* r3d_mtl_allocate(const char* name) {
  auto* m = static_cast<Material*>(r3d_res_allocate(g_r3d_anchor3d, sizeof(Material), R3D_CLASS_MATERIAL));
  if (!m) return nullptr;
  if (g_r3d_default_material) {
    // Copies pointers as well, so the new material shares the default's maps and extra tag lists.
    std::memcpy(m, g_r3d_default_material, sizeof(Material));
  } else {
    m->colour = 0xFFFFFF;
    m->opacity = 255;
    m->ka = 0.1f, m->kd = 0.7f, m->ks = 0.0f, m->power = 20.0f;
    m->flags = 1;
    r3d_m23_identity(&m->map_transform);
    m->index_base = 10, m->index_range = 31;
  }
  // After the copy these are the default material's own name and state; left in place, unpreparing
  // the new material would free the default's state.
  m->name = nullptr;
  m->prepared = nullptr;
  if (name) {
    m->name = r3d_res_strdup(m, name);
    if (!m->name) {
      r3d_res_free(m);
      return nullptr;
    }
  }
  return m;
}

// Call r3d_mtl_unprepare first when a state exists, as its only pointer in the material goes with
// the block.
void r3d_mtl_free(Material* material) { r3d_res_free(material); }

Material* r3d_mtl_default_allocate() {
  Material* saved = g_r3d_default_material;
  g_r3d_default_material = nullptr;  // so the allocation starts from the fixed defaults
  Material* m = r3d_mtl_allocate(g_r3d_default_material_name);
  // Without memory the earlier default comes back into use.
  g_r3d_default_material = m ? m : saved;
  return m;
}

int32_t r3d_mtl_update(Material* material, uint32_t mask) {
  R3D_ASSERT(material != nullptr);
  if (!g_r3d_renderer || !material) return R3D_OK;
  const RendererMethods* r = renderer_methods();
  r->state_push(g_r3d_renderer, R3D_STATE_MATERIAL);
  r->state_default(g_r3d_renderer, R3D_STATE_MATERIAL);
  // Brings back the earlier values, so groups outside the mask survive a partial update.
  if (material->prepared) r->state_restore(g_r3d_renderer, material->prepared, R3D_STATE_MATERIAL);
  if (mask & R3D_MTL_UPD_TRANSFORM)
    r->part_set(g_r3d_renderer, R3D_TAG_PART_LIGHTING, 0, R3D_TAG_MAP_TRANSFORM,
                r3d_tv_from_ptr(&material->map_transform));
  if (mask & R3D_MTL_UPD_SURFACE) send_surface(material);
  if (mask & R3D_MTL_UPD_LIGHTING) send_lighting(material);
  if (mask & R3D_MTL_UPD_MAPS) {
    List l;
    l.add(R3D_TAG_COLOUR_MAP, stored_of(material->colour_map));
    l.add(R3D_TAG_SHADE_TABLE, stored_of(material->index_shade));
    l.add(R3D_TAG_BLEND_TABLE, stored_of(material->index_blend));
    l.add(R3D_TAG_FOG_TABLE, stored_of(material->index_fog));
    send_list(R3D_TAG_PART_SURFACE, l);
  }
  if (mask & R3D_MTL_UPD_SCREENDOOR)
    r->part_set(g_r3d_renderer, R3D_TAG_PART_SURFACE, 0, R3D_TAG_SCREEN_DOOR, stored_of(material->screendoor));
  // A null list sends nothing, so it does not undo extra tags sent by an earlier update.
  if ((mask & R3D_MTL_UPD_EXTRA_LIGHTING) && material->extra_lighting_tags)
    r->part_set_list(g_r3d_renderer, R3D_TAG_PART_LIGHTING, 0, material->extra_lighting_tags);
  if ((mask & R3D_MTL_UPD_EXTRA_SURFACE) && material->extra_surface_tags)
    r->part_set_list(g_r3d_renderer, R3D_TAG_PART_SURFACE, 0, material->extra_surface_tags);
  // Saving into the existing object leaves the pointer unchanged, so model groups that copied it
  // still refer to this material's state.
  if (material->prepared)
    r->state_save(g_r3d_renderer, material->prepared, R3D_STATE_MATERIAL);
  else
    r->state_new(g_r3d_renderer, &material->prepared, R3D_STATE_MATERIAL, 0);
  return r->state_pop(g_r3d_renderer, R3D_STATE_MATERIAL);
}

// Model groups keep their copy of the pointer, so they have to be rebuilt after the material is
// prepared again.
void r3d_mtl_unprepare(Material* material) {
  R3D_ASSERT(material != nullptr);
  if (!material) return;
  if (material->prepared) r3d_obj_free(material->prepared);
  material->prepared = nullptr;
}

// The use tag matters only on creation; a refresh of an existing buffer ignores it.
int32_t r3d_pix_prepared_update(PixelBuffer* pixels, uint32_t use, uint32_t mask) {
  R3D_ASSERT(pixels != nullptr);
  if (!pixels || !g_r3d_renderer) return R3D_OK;
  const TagValue list[] = {
      {R3D_TAG_PREPARE_DYNAMIC, (mask & R3D_PIX_UPD_DYNAMIC) ? 1 : 0}, {R3D_TAG_PREPARE_STORE, 1}, {0, 0}};
  if (pixels->stored_buffer) {
    auto* buffer = static_cast<DriverObject*>(pixels->stored_buffer);
    const auto* methods = reinterpret_cast<const PreparedPixelsMethods*>(buffer->methods);
    // A buffer without a refresh method is left as it is and reported as R3D_OK.
    return methods->refresh ? methods->refresh(buffer, pixels, list) : R3D_OK;
  }
  DriverObject* out = nullptr;
  const int32_t r = renderer_methods()->buffer_new(g_r3d_renderer, &out, use, pixels, list);
  // Stored whatever the result; if it is still null, the next update tries to create the buffer
  // again.
  pixels->stored_buffer = out;
  return r;
}

int32_t r3d_map_update(PixelBuffer* pixels, uint32_t mask) {
  return r3d_pix_prepared_update(pixels, R3D_TAG_COLOUR_MAP, mask);
}
int32_t r3d_table_update(PixelBuffer* pixels, uint32_t mask) {
  return r3d_pix_prepared_update(pixels, R3D_TAG_USE_SHADE_TABLE, mask);
}

// Serves maps and tables alike, since both keep their buffer in the same field.
void r3d_map_unprepare(PixelBuffer* pixels) {
  R3D_ASSERT(pixels != nullptr);
  if (!pixels) return;
  if (pixels->stored_buffer) r3d_obj_free(static_cast<DriverObject*>(pixels->stored_buffer));
  pixels->stored_buffer = nullptr;
}
