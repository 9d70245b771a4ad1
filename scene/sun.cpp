// The sun effect model and the debug dot drawings of a model's vertices.
#include "scene/sun.h"

#include <cmath>

#include "app/app.h"
#include "gfx/line.h"
#include "gfx/raster.h"
#include "r3d/scene/r3d_material.h"
#include "r3d/scene/r3d_model.h"
#include "scene/lwo.h"
#include "scene/scaled.h"
#include "scene/scene.h"
#include "world/hooks.h"
#include "world/obj.h"
#include "world/part.h"

// Loads and animates the sun model on demand, and plots a model's vertices on the back buffer.
// Both dot drawings find the model with model_of and place its vertices with project, which looks
// from g_view_object. gfx_dot_model also keeps one set of screen positions in s_dots between
// calls, so drawing two objects in turn resets it each time and leaves points without trails.
const char* const k_sun_model_name = "models\\sun.lwo";

namespace {

// The screen positions of the last dot drawing and the object they were of.
struct DotMemory {
  const WorldObject* object;
  int32_t count;
  int16_t x[DOT_VERTICES], y[DOT_VERTICES];
  // x[i] and y[i] hold a usable position only where seen[i] is true.
  bool seen[DOT_VERTICES];
};
DotMemory s_dots;

Model* model_of(const WorldObject* obj) {
  const PartNode* root = obj && obj->controller ? obj->controller->root : nullptr;
  if (!root) return nullptr;
  return root->node && root->node->model ? root->node->model : root->model;
}

// Vertex i of the object's model on the back buffer, from the view being drawn; false
// behind the eye or off the clip rectangle.
bool project(const WorldObject* obj, const Model* m, int32_t i, int16_t* sx, int16_t* sy) {
  const WorldObject* v = g_view_object;
  if (!v || !v->body || !v->controller || !obj->controller) return false;
  const float* p = m->vertices[i].position;
  const Mat4& w = obj->controller->render_matrix;
  // The eye's position is taken off first, so the view's render matrix only has to turn d into
  // view space.
  const Vec3 d{w.m[0] * p[0] + w.m[4] * p[1] + w.m[8] * p[2] + w.m[12] - v->body->matrix.m[12],
               w.m[1] * p[0] + w.m[5] * p[1] + w.m[9] * p[2] + w.m[13] - v->body->matrix.m[13],
               w.m[2] * p[0] + w.m[6] * p[1] + w.m[10] * p[2] + w.m[14] - v->body->matrix.m[14]};
  Vec3 e;
  mat4_unrotate_dir(&e, &d, &v->controller->render_matrix);
  if (!(e.z > 0.0f)) return false;
  const float x = g_view_centre[0] + e.x * g_focal_length / e.z, y = g_view_centre[1] + e.y * g_focal_length / e.z;
  // Testing the floats first drops far-off positions before the casts to int16_t could overflow;
  // the negated form also rejects NaN.
  if (!(x >= g_clip_rect.left && x <= g_clip_rect.right && y >= g_clip_rect.top && y <= g_clip_rect.bottom))
    return false;
  *sx = int16_t(x), *sy = int16_t(y);
  return true;
}

}  // namespace

void sun_load() {
  if (g_sun_model) return;
  g_sun_model = lwo_load_model(k_sun_model_name, nullptr, nullptr);
}

void sun_scale(float s) {
  sun_load();
  Model* m = g_sun_model;
  Material* mtl = m && m->faces && m->face_count ? m->faces[0].material : nullptr;
  if (!mtl || !(s > 0.0f)) return;
  const float k = std::sqrt(s / SUN_KS);
  // The scale is set afresh but the offset adds up, so this should run once a frame: s = 4 gives k
  // = 2 and a drift of 0.2 a second.
  mtl->map_transform.m[0][0] = k;
  mtl->map_transform.m[1][1] = k;
  mtl->map_transform.m[2][0] += k / SUN_KS2 * g_frame_seconds;
  mtl->map_transform.m[2][1] += k / SUN_KS2 * g_frame_seconds;
  r3d_mtl_update(mtl, R3D_MTL_UPD_TRANSFORM);
}

void sun_models(Model* out[4]) {
  sun_load();
  // The first two entries are the same pointer, not two copies.
  out[0] = out[1] = g_sun_model;
  out[2] = g_sun_model ? lod_make_stand_in(g_sun_model) : nullptr;
  out[3] = scene_null_model();
}

void gfx_dot_model(WorldObject* obj, uint8_t colour) {
  const Model* m = model_of(obj);
  if (!m || !m->vertices || !g_back_buffer) return;
  const int32_t n = m->vertex_count < DOT_VERTICES ? m->vertex_count : DOT_VERTICES;
  // Another object's drawing, or another model: nothing of the last one is a trail.
  if (s_dots.object != obj || s_dots.count != n) {
    s_dots.object = obj, s_dots.count = n;
    for (bool& s : s_dots.seen) s = false;
  }
  for (int32_t i = 0; i < n; i++) {
    int16_t x, y;
    const bool seen = project(obj, m, i, &x, &y);
    if (seen && s_dots.seen[i])
      gfx_line_clipped(g_back_buffer, s_dots.x[i], s_dots.y[i], x, y, colour, &g_clip_rect);
    else if (seen)
      gfx_plot_clipped(g_back_buffer, colour, x, y, &g_clip_rect);
    // A vertex out of view clears its flag, so on its return it starts as a point and not as a
    // line from where it vanished.
    s_dots.seen[i] = seen;
    if (seen) s_dots.x[i] = x, s_dots.y[i] = y;
  }
}

void gfx_dot_model_default(WorldObject* obj) { gfx_dot_model(obj, DOT_DEFAULT_COLOUR); }

// Unlike gfx_dot_model, this neither reads nor changes s_dots, so it leaves trails intact and has
// no vertex limit.
void gfx_dot_points(WorldObject* obj) {
  const Model* m = model_of(obj);
  if (!m || !m->vertices || !g_back_buffer) return;
  for (int32_t i = 0; i < int32_t(m->vertex_count); i++) {
    int16_t x, y;
    if (project(obj, m, i, &x, &y)) gfx_plot_clipped(g_back_buffer, DOT_DEFAULT_COLOUR, x, y, &g_clip_rect);
  }
}
