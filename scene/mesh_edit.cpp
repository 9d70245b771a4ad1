// Model edits in place on the source arrays; see mesh_edit.h.
#include "scene/mesh_edit.h"

#include <cmath>
#include <cstring>

#include "app/dbg.h"
#include "math/vec.h"
#include "r3d/scene/r3d_material.h"
#include "r3d/scene/r3d_model.h"
#include "res/file.h"
#include "scene/planet.h"
#include "world/coll.h"

// Changes a model's source arrays directly and finishes with r3d_model_update, without which the
// library would not be told of the change. Size edits apply one factor to both the mesh and its
// collision set. Classification overwrites entries of the shared table g_face_class, which
// face_class_save writes out as it stands, so a save belongs after the classification it should
// keep.
const char* const k_mesh_face_name_b = "planet_sea";
const char* const k_mesh_face_class_file = "~\\faceclass.dat";
uint8_t g_face_class[MESH_FACE_CLASSES];

namespace {

// The library prepares only a model with both source arrays.
bool editable(const Model* model) { return model && model->vertices && model->faces; }

float vertex_distance(const Vertex& v) {
  const Vec3 p{v.position[0], v.position[1], v.position[2]};
  return vec3_length(&p);
}

void scale_positions(Model* model, float f) {
  for (uint32_t i = 0; i < model->vertex_count; i++)
    for (float& c : model->vertices[i].position) c *= f;
}

// The model's set follows the mesh: every part of it scales by the mesh's factor.
void scale_set(Model* model, float f) {
  CollisionBoxSet* set = collision_set_find(model);
  // The rescale takes the new radius rather than the factor: radius 10 with f 1.5 asks for 15.
  if (set) coll_boxes_rescale(set, set->radius * f);
}

void apply_map(Model* model, int32_t kind, int32_t axis_u, int32_t axis_v, bool clear_materials) {
  if (!editable(model)) return;
  if (clear_materials)
    for (uint32_t i = 0; i < model->face_count; i++) model->faces[i].material = nullptr;
  Mat3x4 map;
  // The fit is an argument of the apply call, so it runs first and measures the vertices as they
  // are now.
  r3d_model_apply_map(model, kind, r3d_model_fit_map(model, axis_u, axis_v, &map));
  r3d_model_update(model, R3D_UPD_ALL);
}

uint8_t face_class(const Face& f) {
  const char* name = f.material ? f.material->name : nullptr;
  if (!name) return 2;
  // The terminator counts in the comparison, so a name shorter than 14 bytes must match
  // completely: "planet_seabed" is not "planet_sea" and falls to class 2.
  if (strncmp(name, k_planet_face_material, MESH_FACE_NAME_BYTES) == 0) return 0;
  if (strncmp(name, k_mesh_face_name_b, MESH_FACE_NAME_BYTES) == 0) return 1;
  return 2;
}

}  // namespace

void mesh_fit_radius(Model* model, float radius) {
  // Written as a negated comparison so that a NaN radius is refused too.
  if (!editable(model) || !(radius > 0.0f)) return;
  float m = 0.0f;
  for (uint32_t i = 0; i < model->vertex_count; i++) {
    const float d = vertex_distance(model->vertices[i]);
    if (d >= MESH_FIT_MIN_DISTANCE && d > m) m = d;
  }
  // With every vertex at the origin or very near it, m is still 0 and the division below would
  // have no usable result. Otherwise a farthest distance of 20 and a radius of 50 give the factor
  // 2.5.
  if (m < MESH_FIT_MIN_DISTANCE) return;
  const float f = radius / m;
  scale_set(model, f);
  scale_positions(model, f);
  r3d_model_update(model, R3D_UPD_ALL);
}

void mesh_scale(Model* model, float s) {
  if (!editable(model) || !(s > 0.0f)) return;
  scale_set(model, s);
  scale_positions(model, s);
  r3d_model_update(model, R3D_UPD_ALL);
}

// Fitting and spherizing measure from the origin, so a move made before them changes their result.
void mesh_translate(Model* model, float dx, float dy, float dz) {
  if (!editable(model)) return;
  for (uint32_t i = 0; i < model->vertex_count; i++) {
    float* p = model->vertices[i].position;
    p[0] += dx, p[1] += dy, p[2] += dz;
  }
  r3d_model_update(model, R3D_UPD_ALL);
}

void mesh_swap_yz(Model* model) {
  if (!editable(model)) return;
  for (uint32_t i = 0; i < model->vertex_count; i++) {
    float* p = model->vertices[i].position;
    const float y = p[1];
    p[1] = p[2];
    p[2] = y;
  }
  r3d_model_update(model, R3D_UPD_ALL);
}

void mesh_mirror(Model* model, int16_t axis) {
  if (!editable(model)) return;
  // The range check also guards the index into position.
  if (axis >= 0 && axis <= 2)
    for (uint32_t i = 0; i < model->vertex_count; i++)
      model->vertices[i].position[axis] = -model->vertices[i].position[axis];
  r3d_model_update(model, R3D_UPD_ALL);
}

void mesh_uv_cylindrical(Model* model) { apply_map(model, R3D_MAP_CYLINDRICAL, 0, 1, false); }
void mesh_uv_spherical(Model* model) { apply_map(model, R3D_MAP_SPHERICAL, 0, 2, true); }
void mesh_uv_planar(Model* model) { apply_map(model, R3D_MAP_PLANAR, 0, 2, true); }

void mesh_spherize_classify(Model* model, float radius) {
  if (!editable(model)) return;
  for (uint32_t i = 0; i < model->vertex_count; i++) {
    const float d = vertex_distance(model->vertices[i]);
    if (d >= MESH_FIT_MIN_DISTANCE)
      for (float& c : model->vertices[i].position) c *= radius / d;
  }
  r3d_model_update(model, R3D_UPD_GEOMETRY);
  const uint32_t n = model->face_count;
  if (n > (uint32_t)MESH_FACE_CLASSES)
    dbg_printf("%s: %u faces; only the first %d get a face class", model->name ? model->name : "a model", n,
               MESH_FACE_CLASSES);
  // Both bounds are needed: the face count for the model's array, the constant for the table. A
  // model of 1200 faces leaves entries 1200 to 1599 with their earlier values.
  for (uint32_t f = 0; f < n && f < (uint32_t)MESH_FACE_CLASSES; f++) g_face_class[f] = face_class(model->faces[f]);
}

bool face_class_save() {
  char host[FILE_HOST_PATH_MAX];
  // The whole table is written whatever the last model's face count, and nothing is written when
  // the path cannot be resolved.
  return file_host_path(k_mesh_face_class_file, host, sizeof host) &&
         file_write_replace(host, g_face_class, sizeof g_face_class);
}
