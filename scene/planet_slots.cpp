// The planet texture slots: a few shared textured spheres handed to the planets of the
// highest priority, and the sphere they show.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/dbg.h"
#include "res/res.h"
#include "scene/lwo.h"
#include "r3d/scene/r3d_material.h"
#include "r3d/scene/r3d_model.h"
#include "r3d/scene/r3d_module.h"
#include "scene/mesh_edit.h"
#include "scene/planet.h"
#include "scene/scene.h"
#include "world/obj.h"
#include "world/hooks.h"
#include "world/part.h"
#include "world/system.h"

// Shares a few textured spheres among planets. planet_slots_init builds one sphere per slot, and
// planet_slot_acquire hands a slot to the part with the higher priority, binding textures only
// when the material name changed. Holder, priority, bound name, model and materials sit in
// parallel arrays under one slot index, so they must change together. Clearing drops holders but
// keeps models and bound names; a reset drops everything, and init must run again before spheres
// can be shown. The later functions load planet models for script commands and push them onto the
// same radius.
int16_t g_planet_slot_count = PLANET_SLOTS;
PartNode* g_planet_slot_owner[PLANET_SLOTS];
float g_planet_slot_priority[PLANET_SLOTS];
const char* g_planet_slot_texture[PLANET_SLOTS];
Model* g_planet_slot_model[PLANET_SLOTS];
Material* g_planet_slot_bound[PLANET_SLOTS][2];
uint8_t g_planet_slots_ready;
uint8_t g_planet_transparency = 255;

const char* const k_planet_slot_model_name = "planet_slot";
const char* const k_planet_face_material = "sw_grey";

namespace {

// The slot sphere: two halves of longitude, each mapped across a whole texture (the first
// and second map of a planet, cut side by side from one wrapping field), so each half has
// vertices of its own along the seams.
constexpr int32_t SEGMENTS = 12;  // per half
constexpr int32_t RINGS = 16;
// 13 x 17 = 221 vertices and 12 x 16 x 2 = 384 faces per half, so a sphere has 442 vertices and
// 768 faces, and its vertex indices fit in 16 bits.
constexpr int32_t HALF_VERTICES = (SEGMENTS + 1) * (RINGS + 1);
constexpr int32_t HALF_FACES = SEGMENTS * RINGS * 2;
static_assert(2 * HALF_FACES <= MESH_FACE_CLASSES);

constexpr float PI = 3.14159265f;

// Builds the sphere for one slot and leaves its face classes in the shared g_face_class table.
// planet_assign_materials reads that table, so it has to run before another model's classes
// overwrite it. Returns null when the model cannot be allocated.
Model* make_sphere(int32_t slot) {
  char name[32];
  snprintf(name, sizeof name, "%s%d", k_planet_slot_model_name, int(slot));
  Model* m = r3d_model_allocate(name, 2 * HALF_VERTICES, 2 * HALF_FACES);
  if (!m) return nullptr;
  m->flags |= R3D_MODEL_KEEP_SOURCE;  // the faces take the slot's materials again later
  for (int32_t h = 0; h < 2; h++) {
    Vertex* v = m->vertices + h * HALF_VERTICES;
    for (int32_t r = 0; r <= RINGS; r++) {
      const float th = PI * float(r) / float(RINGS);
      for (int32_t s = 0; s <= SEGMENTS; s++, v++) {
        // Half 0 spans longitude 0 to PI and half 1 PI to 2 PI. The last column of half 0 and the
        // first of half 1 share positions but carry u = 1 and u = 0.
        const float ph = PI * (float(h) + float(s) / float(SEGMENTS));
        v->position[0] = PLANET_SLOT_RADIUS * std::sin(th) * std::cos(ph);
        v->position[1] = PLANET_SLOT_RADIUS * std::cos(th);
        v->position[2] = PLANET_SLOT_RADIUS * std::sin(th) * std::sin(ph);
        v->u = float(s) / float(SEGMENTS);
        v->v = 1.0f - float(r) / float(RINGS);
      }
    }
    Face* f = m->faces + h * HALF_FACES;
    const int32_t base = h * HALF_VERTICES;
    for (int32_t r = 0; r < RINGS; r++)
      for (int32_t s = 0; s < SEGMENTS; s++) {
        // The grid cell's corners: a and b on ring r, c and d one ring further. For half 0, r = 1,
        // s = 2 gives a = 15, b = 16, c = 28, d = 29; half 1 adds 221 to each.
        const uint16_t a = uint16_t(base + r * (SEGMENTS + 1) + s), b = uint16_t(a + 1);
        const uint16_t c = uint16_t(a + SEGMENTS + 1), d = uint16_t(c + 1);
        f->a = a, f->b = b, f->c = d, f++;
        f->a = a, f->b = d, f->c = c, f++;
      }
    // Class 1 for the first half and 2 for the second, which select the slot's first and second
    // material. Class 0, the fixed material, does not occur on this sphere.
    memset(g_face_class + h * HALF_FACES, h + 1, HALF_FACES);
  }
  return m;
}

int32_t held_slot(const PartNode* part) {
  for (int32_t i = 0; i < g_planet_slot_count; i++)
    if (g_planet_slot_owner[i] == part) return i;
  return -1;
}

}  // namespace

void planet_assign_materials(int16_t slot) {
  if (slot < 0 || slot >= PLANET_SLOTS) return;
  Model* model = g_planet_slot_model[slot];
  Material* ma = g_slot_materials[2 * slot];
  Material* mb = g_slot_materials[2 * slot + 1];
  Material* mc = r3d_mtl_find(k_planet_face_material);
  // Assigning the whole flags word also drops the transparency flag 0x20 left by an earlier
  // holder. This happens even when the slot has no model yet.
  for (Material* m : {ma, mb})
    if (m) m->flags = 4, r3d_mtl_update(m, 2);
  if (!model) return;
  // Faces beyond the class table have no class and keep the material they had.
  const int32_t n = model->face_count < MESH_FACE_CLASSES ? model->face_count : MESH_FACE_CLASSES;
  for (int32_t f = 0; f < n; f++) {
    const uint8_t c = g_face_class[f];
    if (c <= 2) model->faces[f].material = c == 0 ? mc : c == 1 ? ma : mb;
  }
  r3d_model_update(model, R3D_UPD_FACE_MATERIALS);
}

void planet_slots_init() {
  // Without the mission's scene there are no slot materials yet: a later call makes them.
  if (g_planet_slots_ready || !g_slot_materials[0]) return;
  if (g_planet_slot_count > PLANET_SLOTS) g_planet_slot_count = PLANET_SLOTS;
  for (int16_t i = 0; i < g_planet_slot_count; i++) {
    if (!g_planet_slot_model[i]) {
      g_planet_slot_model[i] = make_sphere(i);
      if (!g_planet_slot_model[i]) {
        dbg_printf("planet slots: no sphere model for slot %d", int(i));
        continue;
      }
      r3d_model_add(g_planet_slot_model[i]);
      // Needs the model already stored in g_planet_slot_model and the classes make_sphere has just
      // written.
      planet_assign_materials(i);
    }
    g_planet_slot_owner[i] = nullptr;
  }
  // Set even if a sphere could not be made, so the attempt is not repeated until
  // planet_slots_reset clears the flag.
  g_planet_slots_ready = 255;
}

void planet_slots_clear() {
  // Bound names stay, so a planet that returns to a slot with the same material name skips the
  // binding.
  for (int32_t i = 0; i < g_planet_slot_count; i++) {
    g_planet_slot_priority[i] = 0.0f;
    g_planet_slot_owner[i] = nullptr;
  }
}

void planet_slots_reset() {
  // The models belonged to the library of the mission before; it frees them when it ends.
  for (int32_t i = 0; i < PLANET_SLOTS; i++) {
    g_planet_slot_model[i] = nullptr;
    g_planet_slot_owner[i] = nullptr;
    g_planet_slot_priority[i] = 0.0f;
    g_planet_slot_texture[i] = nullptr;
    g_planet_slot_bound[i][0] = g_planet_slot_bound[i][1] = nullptr;
    g_planet_draw_list[i] = nullptr;
  }
  g_planet_slots_ready = 0;
  g_planet_slot_count = PLANET_SLOTS;  // a mission that shows a single planet sets 1 again
}

Model* planet_slot_acquire(PartNode* part, float priority, const char* material_name) {
  const int32_t held = held_slot(part);
  // A holder only refreshes its priority here; its material name is not compared again.
  if (held >= 0) {
    g_planet_slot_priority[held] = priority;
    return g_planet_slot_model[held];
  }
  int32_t i = -1;
  float lowest = 1e25f;
  for (int32_t k = 0; k < g_planet_slot_count; k++)
    if (g_planet_slot_priority[k] < lowest) lowest = g_planet_slot_priority[k], i = k;
  // Priorities 5, 2, 2 and a newcomer at 3: slot 1 is taken, being the first of the lowest. A
  // newcomer at 2 gets null, since ties favour the holder. A free slot has priority 0, so a part
  // needs more than 0 to win one.
  if (i < 0 || !(priority > lowest)) return nullptr;
  // The former holder lets go of the model before the slot's textures change, so it never shows
  // the newcomer's maps.
  if (g_planet_slot_owner[i]) part_release_detail_model(g_planet_slot_owner[i]);
  const char* bound = g_planet_slot_texture[i];
  if (!bound || !material_name || strcmp(bound, material_name) != 0) {
    planet_bind_textures(part ? part->owner : nullptr, material_name, &g_planet_slot_bound[i][0],
                         &g_planet_slot_bound[i][1], int16_t(i));
    // The binding may rename the part to its generated map: remember the name it now has.
    g_planet_slot_texture[i] = part && part->material_name ? part->material_name : material_name;
  }
  g_planet_slot_owner[i] = part;
  g_planet_slot_priority[i] = priority;
  return g_planet_slot_model[i];
}

void planet_slot_set_priority(PartNode* part, float priority) {
  const int32_t i = held_slot(part);
  if (i >= 0) g_planet_slot_priority[i] = priority;
}

int16_t planet_slot_set_transparent(PartNode* part, bool on) {
  // With transparency disabled the call still runs, turning the flag off on materials that have
  // it.
  if (!g_planet_transparency) on = false;
  for (int32_t i = 0; i < g_planet_slot_count; i++)
    if (g_planet_slot_owner[i] == part)
      for (Material* m : g_planet_slot_bound[i]) material_set_transparent(m, on);
  return g_planet_slot_count;
}

void planet_slots_forget(WorldObject* obj) {
  // Covers all slots, not just those in use, so no entry keeps pointing at a part of the destroyed
  // object even when the slot count was lowered.
  for (int32_t i = 0; i < PLANET_SLOTS; i++)
    if (g_planet_slot_owner[i] && g_planet_slot_owner[i]->owner == obj) {
      g_planet_slot_owner[i] = nullptr;
      g_planet_slot_priority[i] = 0.0f;
    }
}

int16_t planet_slots_owners(PartNode* const** owners) {
  // Hands out the live array, not a copy: entries may be null and change with later acquisitions.
  if (owners) *owners = g_planet_slot_owner;
  return g_planet_slot_count;
}

void planet_register_hooks() {
  g_world_hooks.planet_slots_init = planet_slots_init;
  g_world_hooks.planet_slots_clear = planet_slots_clear;
  g_world_hooks.planet_slots_reset = planet_slots_reset;
  g_scene_hooks.planet_slots = planet_slots_owners;
  g_world_hooks.planet_slots_forget = planet_slots_forget;
}

// ---- The planet models of the script commands ----------------------------------------------

Model* g_default_planet_model;
uint8_t g_default_planet_model_loaded;
Model* g_planet_sphere_models[2];
int16_t g_planet_texture_frame;
WorldObject* g_planet_preview;

const char* const k_planet_default_model_name = "models\\planet.lwo";
const char* const k_planet_named_model_format = "models\\planet%02d.lwo";
const char* const k_planet_named_texture_formats[2] = {"planet%02d_a", "planet%02d_b"};
const char* const k_planet_sphere_model_names[2] = {"models\\sphere.3d", "models\\planet.lwo"};

namespace {

// Every vertex shade to the middle of its ramp and no face material: the sphere shows
// whatever material its node gives it.
void clear_texture(Model* m) {
  // The full update at the end passes on both edits, so it must follow the two loops. A missing
  // vertex or face array is skipped.
  for (int32_t i = 0; i < int32_t(m->vertex_count) && m->vertices; i++) m->vertices[i].colour_index = 128;
  for (int32_t i = 0; i < int32_t(m->face_count) && m->faces; i++) m->faces[i].material = nullptr;
  r3d_model_update(m, R3D_UPD_ALL);
}

}  // namespace

Model* planet_model_load_default() {
  if (g_default_planet_model_loaded) return g_default_planet_model;
  // Set before loading, so a failed load is remembered too and later calls return null without
  // reading the file again.
  g_default_planet_model_loaded = 255;
  g_default_planet_model = lwo_load_model(k_planet_default_model_name, nullptr, nullptr);
  if (g_default_planet_model) mesh_spherize_classify(g_default_planet_model, PLANET_SLOT_RADIUS);
  return g_default_planet_model;
}

Model* planet_model_load_named(int32_t n) {
  char model[64], tex[2][32];
  // The number is padded to two digits: n = 7 gives models\planet07.lwo with planet07_a and
  // planet07_b.
  snprintf(model, sizeof model, k_planet_named_model_format, int(n));
  for (int i = 0; i < 2; i++) snprintf(tex[i], sizeof tex[i], k_planet_named_texture_formats[i], int(n));
  dbg_printf("planet model %s with %s and %s", model, tex[0], tex[1]);
  // The preload list keeps its keys and paths by reference: the names live as long as it.
  static char kept[2][32];
  for (int i = 0; i < 2; i++) {
    memcpy(kept[i], tex[i], sizeof kept[i]);
    tex_preload(kept[i], kept[i]);
  }
  Model* m = lwo_load_model(model, nullptr, nullptr);
  if (m) mesh_spherize_classify(m, PLANET_SLOT_RADIUS);
  return m;
}

void planet_models_load() {
  for (int i = 0; i < 2; i++) {
    // Models already loaded are skipped, while one that failed is tried again on the next call.
    if (g_planet_sphere_models[i]) continue;
    ResourceEntry* e = res_load(k_planet_sphere_model_names[i], i == 0 ? RES_MODEL_ALT : RES_LWO_MODEL);
    Model* m = e ? static_cast<Model*>(res_get_data(e)) : nullptr;
    if (!m) continue;
    // The vertices move onto the sphere first, so the cylindrical mapping works from their final
    // positions.
    mesh_spherize_classify(m, PLANET_SLOT_RADIUS);
    mesh_uv_cylindrical(m);
    clear_texture(m);
    g_planet_sphere_models[i] = m;
  }
}

void planet_texture_cycle() {
  WorldObject* o = g_planet_preview;
  // Without a preview planet that has a part tree nothing is bound and the frame does not advance.
  PartNode* root = o && o->controller ? o->controller->root : nullptr;
  if (!root) return;
  planet_bind_textures(o, k_planet_texture_sets[g_planet_texture_frame], nullptr, nullptr, 0);
  // Advances after use, so sets 0 to 19 are shown in turn and 19 is followed by 0.
  if (++g_planet_texture_frame >= 20) g_planet_texture_frame = 0;
}
