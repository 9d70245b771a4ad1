// Far models: the middle level of detail of a render node's model, a prepared far file
// beside the object file, or a flat double-sided card of the model's bounds.
#include <cstdio>
#include <cstring>

#include "app/dbg.h"
#include "r3d/core/r3d_pixbuf.h"
#include "r3d/scene/r3d_material.h"
#include "r3d/scene/r3d_model.h"
#include "r3d/scene/r3d_module.h"
#include "res/file.h"
#include "scene/lwo.h"
#include "scene/scaled.h"

const char* const k_far_excluded_model = "scene_null";
const char* const k_far_file_suffix = "_far.lwo";
const char* const k_far_top_material = "CardTop";
const char* const k_far_bottom_material = "CardBot";
const char* const k_far_map_suffixes[2] = {"_t.pix", "_b.pix"};
const char* const k_far_material_names[2] = {"far_top", "far_bottom"};
const char* const k_far_card_material = "sw_grey";
const char* const k_far_card_model = "far_card";

namespace {

constexpr int32_t NAME_MAX = 160;

// A card corner: template position (each coordinate -1, 0 or 1) and map coordinates.
struct CardCorner {
  float p[3];
  float u, v;
};
constexpr CardCorner k_square[4] = {
    {{1, 0, 1}, 0.0f, 0.0f}, {{1, 0, -1}, 0.0f, 1.0f}, {{-1, 0, -1}, 1.0f, 1.0f}, {{-1, 0, 1}, 1.0f, 0.0f}};
constexpr CardCorner k_diamond[4] = {
    {{1, 0, 0}, 1.0f, 0.5f}, {{0, 0, -1}, 0.5f, 0.0f}, {{-1, 0, 0}, 0.0f, 0.5f}, {{0, 0, 1}, 0.5f, 1.0f}};
// Faces 0 and 1 face one side (top), 2 and 3 the other (bottom).
constexpr uint16_t k_card_faces[4][3] = {{0, 3, 2}, {0, 2, 1}, {0, 2, 3}, {0, 1, 2}};

bool named(const Material* m, const char* name) { return m && m->name && strcmp(m->name, name) == 0; }

// The far material of a side: a copy of the found one showing the far map of its colour
// map, or null when that map is missing (the side keeps the material as found).
Material* far_material(const Model* m, Material* found, int32_t side) {
  if (!found->colour_map || !found->colour_map->identifier) {
    dbg_printf("%s: the card material %s has no colour map, so no far map", m->name ? m->name : "(model)",
               found->name ? found->name : "(none)");
    return nullptr;
  }
  char map_name[NAME_MAX];
  far_derived_name(found->colour_map->identifier, k_far_map_suffixes[side], map_name, NAME_MAX);
  PixelBuffer* far_map = r3d_map_find(map_name);
  if (!far_map) return nullptr;
  Material* f = r3d_mtl_allocate(k_far_material_names[side]);
  if (!f) return nullptr;
  f->ka = found->ka, f->kd = found->kd, f->ks = found->ks, f->power = found->power;
  f->flags = found->flags;
  f->index_shade = found->index_shade;
  f->index_blend = found->index_blend;
  f->colour_map = far_map;
  return r3d_mtl_add(f);
}

}  // namespace

void far_derived_name(const char* name, const char* suffix, char* out, int32_t size) {
  if (!out || size <= 0) return;
  const size_t len = name ? strlen(name) : 0;
  // A name shorter than its extension is kept whole.
  const size_t keep = len >= 4 ? len - 4 : len;
  snprintf(out, size_t(size), "%.*s%s", int(keep), name ? name : "", suffix ? suffix : "");
}

Model* lod_make_stand_in(Model* m) {
  if (!m || (m->name && strcmp(m->name, k_far_excluded_model) == 0)) return m;
  if (m->name) {
    char file[NAME_MAX];
    far_derived_name(m->name, k_far_file_suffix, file, NAME_MAX);
    // Only a loose file beside the object counts: a pack never holds far files.
    if (FILE* f = file_open_game(file, "rb")) {
      fclose(f);
      if (Model* far = lwo_load_model(file, nullptr, nullptr)) return far;
      // A broken far file has been named by the import; the card stands in.
    }
  }
  Material* found[2] = {};
  for (int32_t i = 0; i < int32_t(m->face_count) && m->faces; i++) {
    Material* fm = m->faces[i].material;
    if (named(fm, k_far_top_material)) found[0] = fm;
    if (named(fm, k_far_bottom_material)) found[1] = fm;
  }
  bool far_top = false;
  for (int32_t side = 0; side < 2; side++) {
    if (!found[side]) continue;
    if (Material* f = far_material(m, found[side], side)) {
      found[side] = f;
      if (side == 0) far_top = true;
    }
  }
  if (!found[1]) found[1] = found[0];
  if (!found[0]) found[0] = found[1];
  if (!found[0]) return m;
  Model* card = r3d_model_allocate(k_far_card_model, 4, 4);
  if (!card) return m;
  card->flags |= R3D_MODEL_HOST_A | R3D_MODEL_HOST_B;
  const CardCorner* corners = far_top ? k_square : k_diamond;
  for (int32_t i = 0; i < 4; i++) {
    Vertex& v = card->vertices[i];
    for (int k = 0; k < 3; k++) {
      const float c = corners[i].p[k];
      v.position[k] = c < 0.0f ? -c * m->bounds_min[k] : c * m->bounds_max[k];
    }
    v.u = corners[i].u, v.v = corners[i].v;
    v.colour_index = FAR_CARD_COLOUR;
  }
  Material* plain = r3d_mtl_find(k_far_card_material);
  for (int32_t i = 0; i < 4; i++) {
    Face& f = card->faces[i];
    f.a = k_card_faces[i][0], f.b = k_card_faces[i][1], f.c = k_card_faces[i][2];
    f.smoothing = 0;
    f.edge_flags = 0;
    f.colour_index = FAR_CARD_COLOUR;
    f.material = found[i < 2 ? 0 : 1] ? found[i < 2 ? 0 : 1] : plain;
  }
  card->pivot[0] = card->pivot[1] = card->pivot[2] = 0.0f;
  r3d_model_add(card);
  r3d_model_update(card, R3D_UPD_ALL);
  return card;
}
