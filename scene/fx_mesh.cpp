// Effect meshes and gun streaks (see fx_mesh.h).
#include "scene/fx_mesh.h"

#include "app/app.h"
#include "gfx/random.h"
#include "math/mat4.h"
#include "math/vec.h"
#include "r3d/scene/r3d_file3d.h"
#include "r3d/scene/r3d_model.h"
#include "r3d/scene/r3d_module.h"
#include "res/file.h"
#include "scene/scene.h"
#include "world/obj.h"
#include "world/part.h"

const char* const k_vfx_cluster_name = "vfx_cluster";
const char* const k_vfx_cloud_name = "vfx_cloud";
const char* const k_vfx_grid_name = "vfx_grid";
const char* const k_vfx_quad_name = "vfx_quad";

// Indexed by look, then variant. vfx_build_effect_meshes fills this table and the quad; an entry
// is null when its model could not be allocated, so users must test it.
Model* g_gun_models[VFX_GUN_LOOKS][VFX_GUN_VARIANTS];
Model* g_billboard_quad;

namespace {

struct TemplateVertex {
  float x, y, z, u, v;
};

// One cluster: three unit squares through the origin, one in each coordinate plane.
constexpr TemplateVertex k_cluster_vertices[12] = {
    {-0.5f, 0, -0.5f, 0, 0}, {0.5f, 0, -0.5f, 1, 0},  {0.5f, 0, 0.5f, 1, 1},  {-0.5f, 0, 0.5f, 0, 1},
    {0, 0.5f, -0.5f, 0, 0},  {0, -0.5f, -0.5f, 1, 0}, {0, -0.5f, 0.5f, 1, 1}, {0, 0.5f, 0.5f, 0, 1},
    {-0.5f, 0.5f, 0, 0, 0},  {-0.5f, -0.5f, 0, 1, 0}, {0.5f, -0.5f, 0, 1, 1}, {0.5f, 0.5f, 0, 0, 1},
};
// Two triangles to a square, numbered within one cluster; set_face adds the number of the
// cluster's first vertex.
constexpr uint16_t k_cluster_faces[6][3] = {{0, 1, 3}, {2, 3, 1}, {4, 5, 7}, {7, 5, 6}, {8, 9, 10}, {11, 8, 10}};

// The middle ring runs from -1 to 1, so a size of s makes an octahedron 2s wide, where a cluster
// of the same size is s wide.
constexpr float k_octa_vertices[6][3] = {{0, 0, -0.5f}, {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 0, 0.5f}};
constexpr uint16_t k_octa_faces[8][3] = {{1, 0, 4}, {1, 2, 0}, {0, 2, 3}, {0, 3, 4},
                                         {2, 5, 3}, {2, 1, 5}, {5, 1, 4}, {5, 4, 3}};

constexpr TemplateVertex k_quad_vertices[4] = {
    {-0.5f, 0.5f, 0, 0, 0}, {-0.5f, -0.5f, 0, 1, 0}, {0.5f, -0.5f, 0, 1, 1}, {0.5f, 0.5f, 0, 0, 1}};
constexpr uint16_t k_quad_faces[2][3] = {{0, 1, 3}, {2, 3, 1}};

// For make_bundle: a is the number of clusters in a row along z, b the number of rows, size the
// width of the first row.
struct ClusterLook {
  int16_t a, b;
  float size;
};
constexpr ClusterLook k_gun_looks[VFX_GUN_LOOKS] = {{2, 2, 1000}, {2, 3, 1600}, {4, 1, 1400}, {3, 4, 1400},
                                                    {1, 1, 2800}, {1, 5, 2800}, {7, 1, 1600}};

void set_vertex(Vertex* v, float x, float y, float z, float u, float w) {
  v->position[0] = x;
  v->position[1] = y;
  v->position[2] = z;
  v->u = u;
  v->v = w;
  v->colour_index = VFX_COLOUR;
}

void set_face(Face* f, uint16_t base, const uint16_t t[3]) {
  f->a = (uint16_t)(base + t[0]);
  f->b = (uint16_t)(base + t[1]);
  f->c = (uint16_t)(base + t[2]);
}

// The sideways spread of a row; never below 1, since the remainder divides by it.
int32_t row_spread(int16_t a, int16_t b, float size) {
  // Each piece in the bundle widens the spread by 35: 2 by 3 adds 210 to size before VFX_SPREAD
  // comes off.
  int32_t t = (int32_t)(35.0f * (float)a * (float)b + size - (float)VFX_SPREAD);
  return t < 1 ? 1 : t;
}

// The shared row walk of the cluster and cloud meshes: kind 0 clusters, 1 octahedra.
Model* make_bundle(int kind, int16_t a, int16_t b, float size) {
  if (a <= 0 || b <= 0) return nullptr;
  const int32_t nv = kind == 0 ? 12 : 6, nf = kind == 0 ? 6 : 8;
  const int32_t clusters = (int32_t)a * b;
  if (clusters * nv > 0xFFFF) return nullptr;  // vertex numbers are 16-bit
  Model* m = r3d_model_allocate(kind == 0 ? k_vfx_cluster_name : k_vfx_cloud_name, (uint32_t)(clusters * nv),
                                (uint32_t)(clusters * nf));
  if (!m) return nullptr;
  m->flags |= R3D_MODEL_HOST_A | R3D_MODEL_HOST_B;
  // The length of one piece along z. The test above keeps the divisor at 1 or more: a single piece
  // takes all of VFX_UNIT, two take a third of it each.
  const float g = VFX_UNIT / (float)(2 * a - 1);
  const float dz = g / VFX_STEP;
  const int32_t t = row_spread(a, b, size);
  // The first row has a fixed start, lies on the axis and has full size; the random values drawn
  // at the end of the loop apply from the second row on.
  float z = kind == 0 ? VFX_Z0 - dz : g - VFX_Z1;
  float ox = 0.0f, oy = 0.0f, s = size;
  int32_t vi = 0, fi = 0;
  for (int16_t row = 0; row < b; row++) {
    for (int16_t k = 0; k < a; k++) {
      // Taken before the vertex loop advances vi, because the faces of this piece count from its
      // first vertex.
      const uint16_t base = (uint16_t)vi;
      for (int32_t i = 0; i < nv; i++) {
        Vertex* v = &m->vertices[vi++];
        if (kind == 0) {
          const TemplateVertex& tv = k_cluster_vertices[i];
          set_vertex(v, tv.x * s + ox, tv.y * s + oy, tv.z * g + z, tv.u, tv.v);
        } else {
          const float* tv = k_octa_vertices[i];
          const float uv = (float)i / VFX_UV;
          set_vertex(v, tv[0] * s + ox, tv[1] * s + oy, tv[2] * g + z, uv, uv);
        }
      }
      for (int32_t i = 0; i < nf; i++)
        set_face(&m->faces[fi++], base, kind == 0 ? k_cluster_faces[i] : k_octa_faces[i]);
      z -= g * VFX_STEP;
    }
    // With t = 1000 the offset runs from -500 to 499. It is drawn once per row, so the pieces of a
    // row stay in line with one another.
    ox = (float)(sw_rand() % t - t / 2);
    oy = (float)(sw_rand() % t - t / 2);
    s *= VFX_SHRINK;
    const int32_t r = sw_rand() % 100;
    // The shift grows with the piece length g. When r is 0, octahedra start where their first row
    // did, at g - VFX_Z1.
    z = (float)r * g * VFX_JITTER - VFX_Z1 - (kind == 0 ? dz : -g);
  }
  m->pivot[0] = m->pivot[1] = m->pivot[2] = 0.0f;
  return r3d_model_add(m);
}

}  // namespace

Model* vfx_make_cluster_mesh(int16_t a, int16_t b, float size) { return make_bundle(0, a, b, size); }
Model* vfx_make_cloud_mesh(int16_t a, int16_t b, float size) { return make_bundle(1, a, b, size); }

// A flat square in the plane z = 0, centred on the origin, with size as its full edge length.
Model* vfx_make_quad(float size) {
  Model* m = r3d_model_allocate(k_vfx_quad_name, 4, 2);
  if (!m) return nullptr;
  m->flags |= R3D_MODEL_HOST_A | R3D_MODEL_HOST_B;
  for (int i = 0; i < 4; i++) {
    const TemplateVertex& tv = k_quad_vertices[i];
    set_vertex(&m->vertices[i], tv.x * size, tv.y * size, tv.z * size, tv.u, tv.v);
  }
  for (int i = 0; i < 2; i++) set_face(&m->faces[i], 0, k_quad_faces[i]);
  return r3d_model_add(m);
}

Model* vfx_make_grid_mesh(int32_t n, int32_t h) {
  if (n < 2 || n > 255) return nullptr;  // n * n vertex numbers must fit 16 bits
  // Each of the (n - 1) * (n - 1) cells takes two triangles: n = 4 gives 16 vertices and 18 faces.
  Model* m = r3d_model_allocate(k_vfx_grid_name, (uint32_t)(n * n), (uint32_t)(2 * (n - 1) * (n - 1)));
  if (!m) return nullptr;
  m->flags |= R3D_MODEL_HOST_A | R3D_MODEL_HOST_B;
  for (int32_t i = 0; i < n; i++)
    for (int32_t j = 0; j < n; j++) {
      // A draw of 0 gives height 0 and one of 32767 gives h, cut to whole units. Multiplying in
      // double keeps a large h from overflowing.
      const float z = (float)(int32_t)((double)sw_rand() * h / 32767.0);
      // Points lie 100 apart; with n = 4 both x and y run from -200 to 100. The texture's u
      // follows the row and v the column, each ending at 0.75.
      set_vertex(&m->vertices[i * n + j], (float)(100 * j - 50 * n), (float)(100 * i - 50 * n), z, (float)i / (float)n,
                 (float)j / (float)n);
    }
  int32_t fi = 0;
  for (int32_t r = 0; r < n - 1; r++)
    for (int32_t c = 0; c < n - 1; c++) {
      // k is the cell's lowest-numbered corner. For n = 4, row 1, column 2 it is 6, giving faces
      // 6, 7, 10 and 7, 11, 10, which share a diagonal and wind the same way.
      const uint16_t k = (uint16_t)(r * n + c), nn = (uint16_t)n;
      const uint16_t f1[3] = {0, 1, nn}, f2[3] = {1, (uint16_t)(nn + 1), nn};
      set_face(&m->faces[fi++], k, f1);
      set_face(&m->faces[fi++], k, f2);
    }
  m->pivot[0] = m->pivot[1] = m->pivot[2] = 0.0f;
  return r3d_model_add(m);
}

// Variants of a look differ only through the random offsets of the rows after the first, so looks
// with a single row come out the same in each variant.
void vfx_build_effect_meshes() {
  for (int32_t variant = 0; variant < VFX_GUN_VARIANTS; variant++)
    for (int32_t look = 0; look < VFX_GUN_LOOKS; look++) {
      const ClusterLook& l = k_gun_looks[look];
      g_gun_models[look][variant] = vfx_make_cluster_mesh(l.a, l.b, l.size);
    }
  g_billboard_quad = vfx_make_quad(VFX_QUAD_SIZE);
}

// Swapping two corners reverses a face's winding, turning it to the other side: 0, 1, 3 becomes 0,
// 3, 1. A second call restores the model.
void vfx_mesh_flip(Model* model) {
  if (!model) return;
  for (uint32_t i = 0; i < model->face_count; i++) {
    Face* f = &model->faces[i];
    const uint16_t t = f->b;
    f->b = f->c;
    f->c = t;
  }
  r3d_model_update(model, R3D_UPD_ALL);
}

int32_t vfx_save_model(Model* model, const char* file_name) {
  // A game name under the path rule: the data or the player's folder, nothing outside.
  char host[FILE_HOST_PATH_MAX];
  // A refused name or a null argument returns 0 before the save is tried; otherwise the caller
  // gets the result of the save.
  if (!model || !file_name || !file_host_path(file_name, host, sizeof host)) return 0;
  return r3d_model_save(host, model);
}

// Changes the model itself, so all parts that share it are affected. A null material name clears
// the material of its faces, and the shade set by set_vertex is overwritten.
void vfx_mesh_set_texture(Model* model, const char* material) {
  if (!model) return;
  for (uint32_t i = 0; model->vertices && i < model->vertex_count; i++)
    model->vertices[i].colour_index = VFX_MIDDLE_SHADE;
  Material* found = material ? r3d_mtl_find(material) : nullptr;
  for (uint32_t i = 0; model->faces && i < model->face_count; i++) model->faces[i].material = found;
  r3d_model_update(model, R3D_UPD_ALL);
}

// The streak: the root part takes the body's matrix, stretched along its z axis by the
// speed; near the eye a first-child emitter with a point line shows the streak instead.
void vfx_streak_update(WorldObject* obj) {
  if (!obj || !obj->body || !obj->controller || !obj->controller->root) return;
  ObjectController* c = obj->controller;
  PartNode* root = c->root;
  // This copy stays unstretched to the end: the muzzle test and the line emitter need the plain
  // body matrix, while only root->local is scaled.
  Mat4 local = obj->body->matrix;
  root->local = local;
  root->centre = Vec3{local.m[12], local.m[13], local.m[14]};
  WorldObject* v = g_view_object;
  if (v && v->body && v->controller) {
    const Vec3 d{root->centre.x - v->body->matrix.m[12], root->centre.y - v->body->matrix.m[13],
                 root->centre.z - v->body->matrix.m[14]};
    // The offset from the viewer in the viewer's own axes; its z is the depth tested against
    // VFX_NEAR below, so a streak behind the eye counts as near too.
    mat4_unrotate_dir(&root->view_pos, &d, &v->controller->render_matrix);
  } else {
    root->view_pos = Vec3{0.0f, 0.0f, 1.0e30f};  // no view: never near the eye
  }
  // The stretch factor for the z axis, proportional to the speed.
  float len = vec3_approx_length(&obj->body->velocity) / VFX_LEN;
  c->slot[0] = (intptr_t)((float)c->slot[0] + len * g_frame_seconds);

  // The streak never reaches back past the muzzle.
  WorldObject* owner = c->owner;
  const Vec3* home = reinterpret_cast<const Vec3*>(c->slot[SLOT_HOME]);
  // Without an owner still in use, or without a stored muzzle position, the streak keeps its full
  // length.
  if (owner && owner->body && (owner->flags & OBJ_IN_USE) && home) {
    const Mat4& om = owner->body->matrix;
    Vec3 muzzle;
    mat4_rotate_dir(&muzzle, home, &om);
    const Vec3 d{muzzle.x + om.m[12] - local.m[12], muzzle.y + om.m[13] - local.m[13],
                 muzzle.z + om.m[14] - local.m[14]};
    Vec3 in_shot;
    // In the shot's own axes the muzzle's z is its distance along the streak. If that is 300 and
    // len / VFX_CLAMP is more, len becomes 600; right at the muzzle it shrinks to 0.
    mat4_unrotate_dir(&in_shot, &d, &local);
    const float z = in_shot.z < 0.0f ? -in_shot.z : in_shot.z;
    if (len / VFX_CLAMP > z) len = 2.0f * z;
  }

  ParticleEmitter* e = root->child ? root->child->emitter : nullptr;
  // With the hooks unset or an emitter of another kind, line is false and the stretched mesh is
  // used at any distance.
  const bool line = e && g_scene_hooks.emitter_is_line && g_scene_hooks.emitter_is_line(e);
  // The render node is made on the first update that finds the part visible; until then the node
  // tests below skip the drawing side.
  if (!root->node && (root->flags & PART_VISIBLE) && root->model) part_attach_render(root, root->model, 0);
  if (root->view_pos.z < VFX_NEAR && line) {
    len *= VFX_POINTS;
    if (g_scene_hooks.emitter_show) g_scene_hooks.emitter_show(e, true);
    if (g_scene_hooks.emitter_lay_line) g_scene_hooks.emitter_lay_line(e, VFX_UNIT, len);
    if (root->node) {
      scene_m34_from_mat4(&root->node->transform.data.matrix, &local);
      // The null model hides the mesh while the line is shown, so the two are not drawn together;
      // the other branch puts root->model back once the streak is far again.
      root->node->model = scene_null_model();
    }
  } else {
    if (line && g_scene_hooks.emitter_show) g_scene_hooks.emitter_show(e, false);
    // Only the z axis is scaled. root->local is reset from the body matrix on each update, so the
    // stretch does not build up.
    root->local.m[8] *= len;
    root->local.m[9] *= len;
    root->local.m[10] *= len;
    if (root->node) {
      scene_m34_from_mat4(&root->node->transform.data.matrix, &root->local);
      root->node->model = root->model;
    }
  }
  if (root->child) {
    PartNode* child = root->child;
    // The child is pinned to the shot's position and updated last, after the root's centre is
    // settled.
    child->local.m[12] = child->local.m[13] = child->local.m[14] = 0.0f;
    child->centre = root->centre;
    part_update_world(child, c->render_matrix);
  }
}
