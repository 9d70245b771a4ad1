/*
 * Reads the demo palette and models through paths relative to the working directory and builds the
 * objects that show them. A model has to be loaded before its object is made, because the object's
 * root part takes its radius then.
 */
#include "tests/scene/demo_world.h"

#include <cstdio>
#include <cstring>

#include "r3d/scene/r3d_ascii.h"
#include "r3d/scene/r3d_file3d.h"
#include "r3d/scene/r3d_module.h"
#include "res/file.h"
#include "world/movers.h"
#include "world/part.h"

bool demo_palette_load(Palette* palette) {
  FILE* f = std::fopen("game.pal", "rb");
  if (!f) return false;
  uint8_t rgb[768];
  // The file is closed before the length is judged, so a short one (under 3 * 256 = 768 bytes)
  // leaves no open handle and an untouched palette.
  const bool ok = std::fread(rgb, 1, 768, f) == 768;
  std::fclose(f);
  if (!ok) return false;
  for (int i = 0; i < 256; i++) palette->entries[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 0};
  return true;
}

Model* demo_model_load(const char* name, float s) {
  char game[128], host[FILE_HOST_PATH_MAX];
  const bool ascii = std::strcmp(name, "pyramid") == 0;
  std::snprintf(game, sizeof game, "models\\%s.%s", name, ascii ? "asc" : "3d");
  if (!file_host_path(game, host, sizeof host)) return nullptr;
  Model* m = nullptr;
  if (ascii) {
    if (r3d_ascii_mesh_load(host, &m, 1) != 1) return nullptr;
    r3d_model_remove(m);  // registered by the loader: prepared again once scaled
  } else {
    m = r3d_model_load(host);
  }
  if (!m || !m->vertices) return nullptr;
  // Scaling has to come before r3d_model_add prepares the model. With s = 600 a coordinate of 0.5
  // becomes 300.
  for (uint32_t i = 0; i < m->vertex_count; i++)
    for (float& c : m->vertices[i].position) c *= s;
  return r3d_model_add(m);
}

WorldObject* demo_object_new(Model* model) {
  WorldObject* o = obj_create();
  if (!o || !obj_attach_body(o, nullptr)) return nullptr;
  obj_set_controller_fns(o, obj_sync_node, obj_update_parts);
  PartNode* root = part_new_root(o);
  if (!root) return nullptr;
  root->model = model;
  root->flags |= PART_VISIBLE;
  root->radius = model ? model->radius : 0.0f;
  return o;
}
