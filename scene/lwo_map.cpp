// Outline maps (an object seen from above as points and edges, for the vector display),
// the point export, and the resource kinds of models.
#include <cstdio>
#include <cstdlib>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "app/dbg.h"
#include "r3d/scene/r3d_scene.h"
#include "res/file.h"
#include "res/res.h"
#include "scene/lwo.h"
#include "scene/scene.h"
#include "world/coll.h"

int16_t (*g_outline_number_edges)(OutlineMap* map);

namespace {

constexpr const char* k_point_format = "%.6f %.6f %.6f\n";
constexpr const char* k_point_end = "end\n";

}  // namespace

OutlineMap* lwo_load_map(const char* name, void*, OutlineMap** out) {
  if (out) *out = nullptr;
  for (SurfaceSlot& s : g_surface_slots) s.name = nullptr;
  LwoForm form;
  const int32_t rc = lwo_read_form(k_lwo_pack, name, &form);
  if (rc == 1) dbg_printf("%s: the outline map cannot be opened", name);
  if (rc != 0) return nullptr;
  LwoChunk pols, pnts;
  if (!lwo_find_chunk(form, "POLS", &pols)) return nullptr;
  // A map without points has nothing to draw: refused like one without polygons.
  if (!lwo_find_chunk(form, "PNTS", &pnts) || pnts.size % 12 != 0 || pnts.size / 12 > uint32_t(LWO_MAX_ITEMS)) {
    lwo_fail("%s: an outline map needs a PNTS chunk of whole points", name);
    return nullptr;
  }
  const uint32_t points = pnts.size / 12;
  const uint32_t words = pols.size / 2;
  std::vector<std::array<uint16_t, 2>> edges;
  for (uint32_t i = 0; i < words;) {
    const uint32_t n = lwo_be16(pols.data + 2 * i);
    if (i + n + 2 > words) {
      lwo_fail("%s: the polygon at byte %u runs past the end of POLS", name, 2 * i);
      return nullptr;
    }
    if (n == 1) dbg_printf("%s: a polygon of one point", name);
    for (uint32_t k = 0; k < n; k++) {
      const uint16_t a = lwo_be16(pols.data + 2 * (i + 1 + k));
      const uint16_t b = lwo_be16(pols.data + 2 * (i + 1 + (k + 1) % n));
      // Edges to points the file does not have are dropped.
      if (a < points && b < points) edges.push_back({a, b});
    }
    i += n + 2;
  }
  if (edges.size() > size_t(LWO_MAX_ITEMS)) {
    lwo_fail("%s: more than %d edges", name, LWO_MAX_ITEMS);
    return nullptr;
  }
  OutlineMap* map = static_cast<OutlineMap*>(calloc(1, sizeof(OutlineMap)));
  if (!map) return nullptr;
  map->point_count = int16_t(points);
  map->edge_count = int16_t(edges.size());
  map->points = static_cast<float(*)[3]>(calloc(points ? points : 1, sizeof(float[3])));
  map->edges = static_cast<uint16_t(*)[2]>(calloc(edges.empty() ? 1 : edges.size(), sizeof(uint16_t[2])));
  if (!map->points || !map->edges) {
    lwo_map_free(map);
    return nullptr;
  }
  for (uint32_t i = 0; i < points; i++) {
    map->points[i][0] = -lwo_bef32(pnts.data + 12 * i + 8);
    map->points[i][1] = lwo_bef32(pnts.data + 12 * i);
    map->points[i][2] = 0.0f;
  }
  for (size_t i = 0; i < edges.size(); i++) map->edges[i][0] = edges[i][0], map->edges[i][1] = edges[i][1];
  if (g_outline_number_edges && g_outline_number_edges(map) < 0) {
    lwo_fail("%s: the outline has %d points and %d edges, more than the vector display can number", name,
             int(map->point_count), int(map->edge_count));
    lwo_map_free(map);
    return nullptr;
  }
  if (out) *out = map;
  return map;
}

int32_t lwo_map_size(const char*) { return 0; }

void lwo_map_free(OutlineMap* map) {
  if (!map) return;
  free(map->points);
  free(map->edges);
  free(map->components);
  free(map);
}

bool lwo_export_points(const char* object_name, const char* text_name) {
  for (SurfaceSlot& s : g_surface_slots) s.name = nullptr;
  LwoForm form;
  const int32_t rc = lwo_read_form(k_lwo_pack, object_name, &form);
  if (rc == 1) dbg_printf("%s: the object file cannot be opened", object_name);
  if (rc != 0) return false;
  LwoChunk pnts;
  if (!lwo_find_chunk(form, "PNTS", &pnts) || pnts.size % 12 != 0) {
    lwo_fail("%s: no PNTS chunk of whole points to export", object_name);
    return false;
  }
  std::string text;
  for (uint32_t i = 0; i < pnts.size / 12; i++) {
    char line[128];
    snprintf(line, sizeof line, k_point_format, double(lwo_bef32(pnts.data + 12 * i)),
             -double(lwo_bef32(pnts.data + 12 * i + 4)), double(lwo_bef32(pnts.data + 12 * i + 8)));
    text += line;
  }
  text += k_point_end;
  // The text file is a loose file under the path rule (no absolute names, no ".."); a
  // refused name or a failed write is a failed export.
  char host[FILE_HOST_PATH_MAX];
  return text_name && file_host_path(text_name, host, sizeof host) &&
         file_write_replace(host, text.data(), text.size());
}

// ---- Resource kinds -------------------------------------------------------------------------

namespace {

Model* finish_model(Model* m) {
  if (!m) return nullptr;
  m->flags = 6;
  return r3d_model_add(m);
}

void* load_mesh_model(const char* name, void*, int32_t, int32_t*) {
  char host[FILE_HOST_PATH_MAX];
  if (!file_host_path(name, host, sizeof host)) return nullptr;
  Model* models[1] = {};
  if (r3d_ascii_mesh_load(host, models, 1) < 1) return nullptr;
  Model* m = finish_model(models[0]);
  if (m) r3d_model_update(m, R3D_UPD_ALL);
  return m;
}

void* load_chunk_model(const char* name, void*, int32_t, int32_t*) {
  char host[FILE_HOST_PATH_MAX];
  if (!file_host_path(name, host, sizeof host)) return nullptr;
  return finish_model(r3d_model_load(host));
}

void* load_lwo_model(const char* name, void* block, int32_t, int32_t*) { return lwo_load_model(name, block, nullptr); }
void* load_lwo_map(const char* name, void* block, int32_t, int32_t*) { return lwo_load_map(name, block, nullptr); }
void free_lwo_map(void* map) { lwo_map_free(static_cast<OutlineMap*>(map)); }

}  // namespace

void lwo_register() {
  res_register_loader(RES_MODEL, nullptr, load_mesh_model);
  res_register_loader(RES_MODEL_ALT, nullptr, load_chunk_model);
  // The LightWave kinds keep their data outside the pool: no size rule (a rule that
  // answers 0 would make every load fail). A model is the 3D library's and goes with it;
  // an outline map is on the heap and is freed when its entry is released.
  res_register_loader(RES_LWO_MODEL, nullptr, load_lwo_model);
  res_register_loader(RES_LWO_MAP, nullptr, load_lwo_map, free_lwo_map);
}
