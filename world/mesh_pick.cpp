// Surface points of an object's model for the effects that start on its hull.
#include "world/mesh_pick.h"

#include "gfx/random.h"
#include "r3d/scene/r3d_model.h"
#include "world/obj.h"
#include "world/part.h"

namespace {

// The model's triangles: its source faces while it keeps them, else the faces of its
// prepared geometry (positions relative to the pivot, which is added back).
struct Triangles {
  // Borrowed and not null: mesh_pick_surface_point checks it before building this.
  const Model* m;
  // Must choose its source by the same test as corners, because a face index below the count is
  // valid for that source alone.
  int32_t count() const {
    if (m->faces && m->vertices) return m->face_count;
    int32_t n = 0;
    for (uint16_t g = 0; m->geometry && g < m->geometry->group_count; g++) n += m->geometry->groups[g].face_count;
    return n;
  }
  void corners(int32_t i, Vec3 out[3]) const {
    if (m->faces && m->vertices) {
      const Face& f = m->faces[i];
      const uint16_t v[3] = {f.a, f.b, f.c};
      for (int k = 0; k < 3; k++) {
        const float* p = v[k] < m->vertex_count ? m->vertices[v[k]].position : nullptr;
        out[k] = p ? Vec3{p[0], p[1], p[2]} : Vec3{0, 0, 0};
      }
      return;
    }
    for (uint16_t g = 0; g < m->geometry->group_count; g++) {
      const GeometryGroup& gr = m->geometry->groups[g];
      // i runs through the groups as if they were one list: with groups of 10 and 5 faces, i = 12
      // skips the first and becomes face 2 of the second.
      if (i >= gr.face_count) {
        i -= gr.face_count;
        continue;
      }
      const GroupFace& f = gr.faces[i];
      for (int k = 0; k < 3; k++) {
        const float* p = f.v[k] < gr.vertex_count ? gr.vertices[f.v[k]].position : nullptr;
        out[k] = p ? Vec3{p[0] + m->pivot[0], p[1] + m->pivot[1], p[2] + m->pivot[2]} : Vec3{0, 0, 0};
      }
      return;
    }
  }
  Vec3 centroid(int32_t i) const {
    Vec3 c[3];
    corners(i, c);
    return {(c[0].x + c[1].x + c[2].x) / 3.0f, (c[0].y + c[1].y + c[2].y) / 3.0f, (c[0].z + c[1].z + c[2].z) / 3.0f};
  }
};

}  // namespace

// ref is compared with the centroids as it stands, so it must be in the model's own frame. point
// and normal may each be null, and neither is written when the result is 0.
uint8_t mesh_pick_surface_point(const WorldObject* obj, const Vec3* ref, Vec3* point, Vec3* normal) {
  const PartNode* root = obj && obj->controller ? obj->controller->root : nullptr;
  if (!root) return 0;
  const Model* m = root->lod_models[0] ? root->lod_models[0] : root->model;
  if (!m) return 0;
  const Triangles t{m};
  const int32_t n = t.count();
  if (n <= 0) return 0;
  int32_t best = -1;
  if (ref && (ref->x != 0.0f || ref->y != 0.0f || ref->z != 0.0f)) {
    float nearest = 0.0f;
    for (int32_t i = 0; i < n; i++) {
      const Vec3 c = t.centroid(i);
      const Vec3 d = {c.x - ref->x, c.y - ref->y, c.z - ref->z};
      const float l = vec3_approx_length(&d);
      // best < 0 accepts face 0 whatever its distance, so the starting value of nearest doesn't
      // matter.
      if (best < 0 || l < nearest) best = i, nearest = l;
    }
  } else {
    best = sw_rand() % n;
  }
  Vec3 c[3];
  t.corners(best, c);
  // The order of the corners decides the side: A (0, 0, 0), B (1, 0, 0), C (0, 1, 0) give (0, -1,
  // 0) x (-1, 0, 0) = (0, 0, -1).
  const Vec3 ac = {c[0].x - c[2].x, c[0].y - c[2].y, c[0].z - c[2].z};
  const Vec3 ab = {c[0].x - c[1].x, c[0].y - c[1].y, c[0].z - c[1].z};
  Vec3 nv;
  vec3_cross(&ac, &ab, &nv);
  vec3_normalize(&nv);
  if (point) *point = t.centroid(best);
  if (normal) *normal = nv;
  return 255;
}
