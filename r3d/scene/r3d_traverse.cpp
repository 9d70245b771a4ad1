// Scene rendering: scenes, the view set-up, the traversal, one model, the render styles and
// the box model.
#include "r3d/scene/r3d_traverse.h"

#define R3D_SOURCE "r3d_travers"

#include <cfloat>
#include <cmath>

#include "r3d/scene/r3d_buckets.h"
#include "r3d/scene/r3d_light.h"
#include "r3d/scene/r3d_module.h"
#include "r3d/scene/r3d_project.h"
#include "r3d/scene/r3d_render.h"

std::array<R3dViewEntry, R3D_VIEW_STACK_SIZE> g_r3d_view_stack = {};
Mat4x4 g_r3d_view_to_screen = {};
Mat3x4 g_r3d_world_to_view = {};

namespace {

// The renderer state mask of the scene-node matrices, and that of the drawn rectangle.
constexpr uint32_t STATE_MATRICES = 2;
constexpr uint32_t STATE_SCREEN_RECT = 32;
// Tag 172 of renderer part 123 in the two scene kinds.
constexpr intptr_t SORT_MODE_DBUF = 1;
constexpr intptr_t SORT_MODE_DSORT = 0x101;

const RendererMethods* renderer() {
  return g_r3d_renderer ? reinterpret_cast<const RendererMethods*>(g_r3d_renderer->methods) : nullptr;
}

uint8_t kind_index(uint16_t kind) { return kind < R3D_XFORM_KIND_COUNT ? uint8_t(kind) : uint8_t(R3D_XFORM_MATRIX); }

uint8_t combine(uint8_t a, uint16_t b) { return g_r3d_kind_table[kind_index(a)][kind_index(b)]; }

// Renderer part 118 tag 236: 1 for a general matrix, 237 when the model-to-view chain preserves lengths.
void send_matrix_kind(const RendererMethods* m, uint8_t kind) {
  const intptr_t value =
      combine(g_r3d_view_kind, kind) == R3D_XFORM_MATRIX ? intptr_t(1) : intptr_t(R3D_TAG_MATRIX_RIGID);
  m->part_set(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, R3D_TAG_MATRIX_KIND, value);
}

// The node's transform as a matrix (kinds 0 and 1 hold one already).
void transform_matrix(Mat3x4* out, const Transform* x) {
  if (x->kind == R3D_XFORM_MATRIX || x->kind == R3D_XFORM_LP_MATRIX) {
    *out = x->data.matrix;
    return;
  }
  r3d_m34_identity(out);
  r3d_xform_to_m34(out, x);
}

Bounds model_bounds(const Model* model) {
  Bounds b;
  r3d_model_drawn_box(model, b.min, b.max);
  return b;
}

// A culling node's box: null when the node carries no box (a node read from a file may
// lack one), and the node then acts as a plain group.
const Bounds* culling_box(const SceneNode* node) { return static_cast<const Bounds*>(node->type_data); }

// Pushes the renderer state and hands it the node's transform; returns whether it pushed.
bool push_transform(const SceneNode* node, uint8_t* kind) {
  if (node->transform.kind == R3D_XFORM_IDENTITY) return false;
  const RendererMethods* m = renderer();
  Mat3x4 t;
  transform_matrix(&t, &node->transform);
  m->state_push(g_r3d_renderer, STATE_MATRICES);
  m->model_to_view(g_r3d_renderer, &t);
  *kind = combine(*kind, node->transform.kind);
  send_matrix_kind(m, *kind);
  return true;
}

void pop_transform(bool pushed) {
  if (pushed) renderer()->state_pop(g_r3d_renderer, STATE_MATRICES);
}

// The node's own attributes replace the inherited ones; false when the node is hidden.
bool take_attributes(const SceneNode* node, Model** model, Material** material, void** buckets, uint8_t* style) {
  if (node->style) *style = node->style;
  if (*style == R3D_STYLE_HIDDEN) return false;
  if (node->model) *model = node->model;
  if (node->material) *material = node->material;
  if (node->buckets) *buckets = node->buckets;
  return true;
}

// ---- scenes ----

// The checks and the screen mapping of both scene begins; false when the scene cannot begin.
bool scene_start(SceneNode* world, PixelBuffer* colour) {
  // A begin replaces any scene left begun; it counts as begun only once its view is set.
  g_r3d_scene_mode = R3D_SCENE_NONE;
  g_r3d_scene_world = nullptr;
  R3D_ASSERT(g_r3d_renderer != nullptr);
  R3D_ASSERT(colour != nullptr && colour->width >= 2 && colour->height >= 2);
  R3D_ASSERT(world != nullptr);
  if (!g_r3d_renderer || !colour || colour->width < 2 || colour->height < 2 || !world) return false;
  r3d_proj_screen_mapping_set(colour);
  return true;
}

// The view is set: the scene is begun. (Set last, so that a camera the view set-up
// refuses leaves no half-begun scene behind, whatever the error handler does.)
void scene_started(int32_t mode, SceneNode* world, PixelBuffer* colour) {
  g_r3d_scene_mode = mode;
  g_r3d_scene_world = world;
  g_r3d_scene_colour = colour;
}

void scene_stop() {
  g_r3d_scene_mode = R3D_SCENE_NONE;
  g_r3d_scene_world = nullptr;
}

// Draws every child of the world node (the world itself is never drawn).
void draw_world_children(SceneNode* world) {
  for (SceneNode* c = world->children; c;) {
    SceneNode* next = c->next;
    r3d_scene_node_render(c);
    c = next;
  }
}

// Ends a z-sort scene whose tables cannot be drawn: forgets them so that the next scene
// starts clean.
void dsort_forget_tables() {
  for (SortBuckets* t = g_r3d_bucket_list; t; t = t->next) t->use_count = 0;
  if (auto* merge = static_cast<SortBuckets*>(g_r3d_merge_buckets)) merge->use_count = 0;
  r3d_buckets_list_clear();
}

// ---- the box model ----

// Box edges: from corner i to corner i | bit; numbered from 1, z edges first, then y, x.
constexpr uint16_t box_edge(uint16_t u, uint16_t v) {
  const uint16_t diff = u ^ v;
  if (diff != 1 && diff != 2 && diff != 4) return 0;  // a face diagonal: hidden
  const uint16_t low = u < v ? u : v;
  const uint16_t axis = diff == 1 ? 0 : diff == 2 ? 1 : 2;
  // The four corners without the bit, in order, give the rank.
  uint16_t rank = 0;
  for (uint16_t c = 0; c < low; c++)
    if (!(c & diff)) rank++;
  return uint16_t(1 + axis * 4 + rank);
}

struct BoxFace {
  uint16_t v[3];
  int axis;  // 0 x, 1 y, 2 z
  float sign;
};
// Wound counter-clockwise seen from outside, so (b - a) x (c - a) points out of the box.
constexpr BoxFace BOX_FACES[12] = {
    {{4, 6, 7}, 0, 1.0f},  {{4, 7, 5}, 0, 1.0f},  {{2, 3, 7}, 1, 1.0f},  {{2, 7, 6}, 1, 1.0f},
    {{1, 5, 7}, 2, 1.0f},  {{1, 7, 3}, 2, 1.0f},  {{0, 3, 2}, 0, -1.0f}, {{0, 1, 3}, 0, -1.0f},
    {{0, 5, 1}, 1, -1.0f}, {{0, 4, 5}, 1, -1.0f}, {{0, 6, 4}, 2, -1.0f}, {{0, 2, 6}, 2, -1.0f},
};

GroupVertex s_box_vertices[8];
GroupFace s_box_faces[12];
uint32_t s_box_face_colours[12];
uint16_t s_box_face_numbers[12];
uint32_t s_box_vertex_colours[8];
uint16_t s_box_vertex_numbers[8];
GeometryGroup s_box_group;
ModelGeometry s_box_geometry;
Model s_box_model;

// The fixed parts of the box model: faces, edges, normals and the group.
void box_init() {
  constexpr float n = 0.57735027f;  // 1 / sqrt(3): corner normals point away from the centre
  for (uint16_t i = 0; i < 8; i++) {
    GroupVertex& v = s_box_vertices[i];
    v = GroupVertex{};
    v.normal[0] = (i & 4) ? n : -n;
    v.normal[1] = (i & 2) ? n : -n;
    v.normal[2] = (i & 1) ? n : -n;
    v.u = (i & 4) ? 1.0f : 0.0f;
    v.v = (i & 2) ? 1.0f : 0.0f;
    s_box_vertex_numbers[i] = i;
  }
  for (uint16_t f = 0; f < 12; f++) {
    GroupFace& g = s_box_faces[f];
    const BoxFace& b = BOX_FACES[f];
    g = GroupFace{};
    for (int k = 0; k < 3; k++) {
      g.v[k] = b.v[k];
      g.edges[k] = box_edge(b.v[k], b.v[(k + 1) % 3]);
    }
    g.normal[b.axis] = b.sign;
    s_box_face_numbers[f] = f;
  }
  s_box_group = GeometryGroup{};
  s_box_group.faces = s_box_faces;
  s_box_group.face_colours = s_box_face_colours;
  s_box_group.face_numbers = s_box_face_numbers;
  s_box_group.vertices = s_box_vertices;
  s_box_group.vertex_colours = s_box_vertex_colours;
  s_box_group.vertex_numbers = s_box_vertex_numbers;
  s_box_group.face_count = 12;
  s_box_group.vertex_count = 8;
  s_box_group.edge_count = 13;
  s_box_geometry = ModelGeometry{};
  s_box_geometry.size = sizeof s_box_geometry;
  s_box_geometry.group_count = 1;
  s_box_geometry.groups = &s_box_group;
  s_box_model = Model{};
  s_box_model.name = "bounds box";
  // Frozen: an update never rebuilds (and so never frees) the fixed geometry.
  s_box_model.flags = R3D_MODEL_FROZEN;
  s_box_model.geometry = &s_box_geometry;
}

// ---- style helpers ----

DriverObject* state_of(const Material* material) { return material ? material->prepared : nullptr; }

int32_t geometry_render(const Model* model, const Material* material, uint32_t primitive, bool on_screen) {
  if (!g_r3d_geometry_service || !g_r3d_renderer || !model || !model->geometry) return 0;
  const auto* g = reinterpret_cast<const GeometryServiceMethods*>(g_r3d_geometry_service->methods);
  auto fn = on_screen && g->render_on_screen ? g->render_on_screen : g->render;
  return fn(g_r3d_geometry_service, g_r3d_renderer, model->geometry, state_of(material), primitive);
}

Model* box_of(const Model* model) {
  if (!model) return nullptr;
  const Bounds b = model_bounds(model);
  return r3d_bounds_box_model(&b);
}

// The default style table: faces everywhere but the numbers that select another function.
constexpr std::array<R3dStyleFn, 256> make_style_table() {
  std::array<R3dStyleFn, 256> t{};
  for (auto& f : t) f = r3d_style_render_faces;
  t[R3D_STYLE_EDGES] = r3d_style_render_tag266;
  t[R3D_STYLE_POINTS] = r3d_style_render_tag209;
  t[R3D_STYLE_NONE] = r3d_style_render_none;
  t[R3D_STYLE_BOX_POINTS] = r3d_style_box_tag209;
  t[R3D_STYLE_BOX_EDGES] = r3d_style_box_tag266;
  t[R3D_STYLE_BOX_FACES] = r3d_style_box_faces;
  return t;
}

}  // namespace

const std::array<R3dStyleFn, 256> g_r3d_style_table = make_style_table();

// ---- view set-up ----

int32_t r3d_view_setup(SceneNode* world, SceneNode* camera) {
  const RendererMethods* m = renderer();
  R3D_ASSERT(m != nullptr && world != nullptr && camera != nullptr);
  if (!m || !world || !camera) return R3D_ERR_NOT_FOUND;
  // Only a camera node's type data is a Camera record (another node's is smaller).
  R3D_ASSERT(camera->type == R3D_NODE_CAMERA && camera->type_data != nullptr);
  if (camera->type != R3D_NODE_CAMERA || !camera->type_data) return R3D_ERR_NOT_FOUND;
  // The stack is indexed by depth: check before anything is written to it.
  if (camera->depth >= R3D_VIEW_STACK_SIZE) {
    r3d_err_fatal("camera %s is at depth %u; the view holds %d levels", camera->name ? camera->name : "(unnamed)",
                  unsigned(camera->depth), R3D_VIEW_STACK_SIZE);
    return R3D_ERR_NOT_FOUND;
  }
  // A camera of no projection (type 2) writes no matrix: the identity stands in.
  r3d_m4_identity(&g_r3d_view_to_screen);
  const int32_t camera_kind = r3d_camera_to_screen_matrix(&g_r3d_view_to_screen, camera);
  m->part_set(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, R3D_TAG_VIEW_TO_SCREEN, r3d_tv_from_ptr(&g_r3d_view_to_screen));
  m->part_set(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, R3D_TAG_CAMERA_KIND, camera_kind);

  for (R3dViewEntry& e : g_r3d_view_stack) e.node = nullptr;
  int32_t d = camera->depth;
  r3d_m34_identity(&g_r3d_view_stack[size_t(d)].matrix);
  g_r3d_view_stack[size_t(d)].kind = R3D_XFORM_IDENTITY;
  const SceneNode* node = camera;
  while (node != world) {
    if (d == 0) {
      r3d_err_fatal("camera %s is not below the world node", camera->name ? camera->name : "(unnamed)");
      return R3D_ERR_NOT_FOUND;
    }
    R3dViewEntry& here = g_r3d_view_stack[size_t(d)];
    R3dViewEntry& up = g_r3d_view_stack[size_t(d - 1)];
    here.node = node;
    if (node->transform.kind == R3D_XFORM_IDENTITY) {
      up.matrix = here.matrix;
    } else {
      Mat3x4 t;
      transform_matrix(&t, &node->transform);
      r3d_m34_mul(&up.matrix, &here.matrix, &t);
    }
    up.kind = combine(here.kind, node->transform.kind);
    node = node->parent;
    d--;
    R3D_ASSERT(node != nullptr);
    if (!node) return R3D_ERR_NOT_FOUND;
  }
  const R3dViewEntry& top = g_r3d_view_stack[size_t(d)];
  m->part_set(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, R3D_TAG_MODEL_TO_VIEW, r3d_tv_from_ptr(&top.matrix));
  g_r3d_view_kind = top.kind;
  m->part_set(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, R3D_TAG_MATRIX_KIND,
              top.kind == R3D_XFORM_MATRIX ? intptr_t(1) : intptr_t(R3D_TAG_MATRIX_RIGID));
  m->view_commit(g_r3d_renderer);
  intptr_t v = 0;
  r3d_m34_identity(&g_r3d_world_to_view);
  m->part_query(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, &v, &g_r3d_world_to_view, sizeof g_r3d_world_to_view,
                R3D_TAG_MODEL_TO_VIEW);
  r3d_lights_activate(world, &g_r3d_world_to_view, g_r3d_view_kind);
  r3d_clip_planes_activate(world, &g_r3d_world_to_view, g_r3d_view_kind, &g_r3d_view_to_screen);
  r3d_environment_activate(world, &g_r3d_world_to_view, g_r3d_view_kind);
  r3d_type8_activate(world, &g_r3d_world_to_view, g_r3d_view_kind);
  return R3D_OK;
}

// ---- scenes ----

void r3d_dbuf_scene_begin(SceneNode* world, SceneNode* camera, PixelBuffer* colour, PixelBuffer* depth) {
  if (!scene_start(world, colour)) return;
  const RendererMethods* m = renderer();
  m->part_set(g_r3d_renderer, R3D_TAG_PART_OUTPUT, 0, R3D_TAG_COLOUR_BUFFER, r3d_tv_from_ptr(colour));
  m->part_set(g_r3d_renderer, R3D_TAG_PART_OUTPUT, 0, R3D_TAG_DEPTH_BUFFER, r3d_tv_from_ptr(depth));
  m->part_set(g_r3d_renderer, R3D_TAG_PART_SORT, 0, R3D_TAG_MODE, SORT_MODE_DBUF);
  g_r3d_scene_buckets = nullptr;
  if (r3d_view_setup(world, camera) == R3D_OK) scene_started(R3D_SCENE_DBUF, world, colour);
}

void r3d_dsort_scene_begin(SceneNode* world, SceneNode* camera, PixelBuffer* colour) {
  R3D_ASSERT(camera != nullptr && camera->type == R3D_NODE_CAMERA && camera->type_data != nullptr);
  if (!camera || camera->type != R3D_NODE_CAMERA || !camera->type_data) return;
  if (!scene_start(world, colour)) return;
  const RendererMethods* m = renderer();
  m->part_set(g_r3d_renderer, R3D_TAG_PART_OUTPUT, 0, R3D_TAG_COLOUR_BUFFER, r3d_tv_from_ptr(colour));
  m->part_set(g_r3d_renderer, R3D_TAG_PART_OUTPUT, 0, R3D_TAG_DEPTH_BUFFER, 0);
  auto* table = static_cast<SortBuckets*>(g_r3d_default_buckets);
  R3D_ASSERT(table != nullptr);
  if (table) {
    const auto* c = static_cast<const Camera*>(camera->type_data);
    table->min_depth = c->hither;
    table->max_depth = c->yon;
    table->use_count = 0;
    r3d_buckets_rescale(table);
  }
  r3d_buckets_list_clear();
  m->part_set(g_r3d_renderer, R3D_TAG_PART_SORT, 0, R3D_TAG_SORT_BUCKETS, r3d_tv_from_ptr(table));
  m->part_set(g_r3d_renderer, R3D_TAG_PART_SORT, 0, R3D_TAG_SORT_VALUES, r3d_tv_from_ptr(g_r3d_dsort_values));
  m->part_set(g_r3d_renderer, R3D_TAG_PART_SORT, 0, R3D_TAG_MODE, SORT_MODE_DSORT);
  g_r3d_scene_buckets = table;
  if (r3d_view_setup(world, camera) == R3D_OK) scene_started(R3D_SCENE_DSORT, world, colour);
}

void r3d_dbuf_scene_add(SceneNode* node) { r3d_scene_node_render(node); }
void r3d_dsort_scene_add(SceneNode* node) { r3d_scene_node_render(node); }

int32_t r3d_dbuf_scene_end() {
  const RendererMethods* m = renderer();
  scene_stop();
  if (!m) return R3D_ERR_NOT_FOUND;
  return m->flush(g_r3d_renderer);
}

int32_t r3d_dsort_scene_end() {
  const RendererMethods* m = renderer();
  if (!m) {
    scene_stop();
    dsort_forget_tables();
    return R3D_ERR_NOT_FOUND;
  }
  m->part_set(g_r3d_renderer, R3D_TAG_PART_OUTPUT, 0, R3D_TAG_COLOUR_BUFFER, r3d_tv_from_ptr(g_r3d_scene_colour));
  if (!g_r3d_primitive_service) {
    // The scene is ended and its tables forgotten before the report, so that the
    // library is sound whatever the error handler does.
    scene_stop();
    dsort_forget_tables();
    r3d_err_fatal("a z-sort scene needs a renderer with a primitive service");
    return R3D_ERR_NOT_FOUND;
  }
  if (g_r3d_merge_buckets)
    r3d_buckets_render_all();
  else
    r3d_buckets_render_list();
  const int32_t r = m->flush(g_r3d_renderer);
  scene_stop();
  return r;
}

void r3d_dbuf_scene_render(SceneNode* world, SceneNode* camera, PixelBuffer* colour, PixelBuffer* depth) {
  if (!g_r3d_renderer) return;
  r3d_dbuf_scene_begin(world, camera, colour, depth);
  if (g_r3d_scene_mode != R3D_SCENE_DBUF) return;
  draw_world_children(world);
  r3d_dbuf_scene_end();
}

void r3d_dsort_scene_render(SceneNode* world, SceneNode* camera, PixelBuffer* colour) {
  if (!g_r3d_renderer) return;
  r3d_dsort_scene_begin(world, camera, colour);
  if (g_r3d_scene_mode != R3D_SCENE_DSORT) return;
  draw_world_children(world);
  r3d_dsort_scene_end();
}

// ---- traversal ----

void r3d_scene_node_render(SceneNode* node) {
  R3D_ASSERT(node != nullptr);
  R3D_ASSERT(g_r3d_scene_mode != R3D_SCENE_NONE);
  if (!node || g_r3d_scene_mode == R3D_SCENE_NONE || !renderer()) return;
  Model* model = nullptr;
  Material* material = nullptr;
  void* buckets = nullptr;
  uint8_t style = R3D_STYLE_INHERIT;
  Mat3x4 m;
  r3d_m34_identity(&m);
  uint8_t kind = R3D_XFORM_IDENTITY;
  bool hidden = false;
  for (const SceneNode* p = node->parent; p; p = p->parent) {
    if (!model) model = p->model;
    if (!material) material = p->material;
    if (!buckets) buckets = p->buckets;
    // The highest ancestor's style wins, but a hidden ancestor hides the node whatever
    // an ancestor above it sets (as a traversal from the world would).
    if (p->style) style = p->style;
    if (p->style == R3D_STYLE_HIDDEN) hidden = true;
    if (p == g_r3d_scene_world) break;
    if (p->transform.kind != R3D_XFORM_IDENTITY) {
      Mat3x4 t;
      transform_matrix(&t, &p->transform);
      r3d_m34_post_mul(&m, &t);
      kind = combine(kind, p->transform.kind);
    }
  }
  if (hidden) return;
  if (!model) model = g_r3d_default_model;
  if (!material) material = g_r3d_default_material;
  if (!buckets) buckets = g_r3d_scene_buckets;
  if (kind == R3D_XFORM_IDENTITY) {
    r3d_node_render_tree(node, model, material, buckets, style, g_r3d_view_kind);
    return;
  }
  const RendererMethods* r = renderer();
  r->state_push(g_r3d_renderer, STATE_MATRICES);
  r->model_to_view(g_r3d_renderer, &m);
  send_matrix_kind(r, kind);
  r3d_node_render_tree(node, model, material, buckets, style, kind);
  r->state_pop(g_r3d_renderer, STATE_MATRICES);
}

void r3d_node_render_tree(SceneNode* node, Model* model, Material* material, void* buckets, uint8_t style,
                          uint8_t kind) {
  R3D_ASSERT(node != nullptr && model != nullptr && material != nullptr);
  if (!node || !model || !material || !renderer()) return;
  if (!node->children && node->type != R3D_NODE_MODEL) return;
  if (!take_attributes(node, &model, &material, &buckets, &style)) return;
  const bool pushed = push_transform(node, &kind);
  switch (node->type) {
    case R3D_NODE_MODEL: {
      const Bounds b = model_bounds(model);
      const uint32_t code = r3d_bounds_onscreen_check(&b);
      if (code != R3D_TAG_OFF_SCREEN) r3d_render_model_core(node, model, material, buckets, style, code, 1);
      break;
    }
    case R3D_NODE_BOUNDS:
    case R3D_NODE_BOUNDS_ALL: {
      const Bounds* box = culling_box(node);
      // A culling box without its box (a node read without its data) cannot be tested:
      // its subtree is skipped rather than drawn untested or read through a null pointer.
      const uint32_t code = box ? r3d_bounds_onscreen_check(box) : R3D_TAG_OFF_SCREEN;
      if (code == R3D_TAG_OFF_SCREEN) {
        pop_transform(pushed);
        return;
      }
      if (code == R3D_TAG_ON_SCREEN && node->type == R3D_NODE_BOUNDS_ALL) {
        for (SceneNode* c = node->children; c;) {
          SceneNode* next = c->next;
          r3d_node_render_tree_onscreen(c, model, material, buckets, style, kind);
          c = next;
        }
        pop_transform(pushed);
        return;
      }
      break;
    }
    default: break;
  }
  for (SceneNode* c = node->children; c;) {
    SceneNode* next = c->next;
    r3d_node_render_tree(c, model, material, buckets, style, kind);
    c = next;
  }
  pop_transform(pushed);
}

void r3d_node_render_tree_onscreen(SceneNode* node, Model* model, Material* material, void* buckets, uint8_t style,
                                   uint8_t kind) {
  R3D_ASSERT(node != nullptr && model != nullptr && material != nullptr);
  if (!node || !model || !material || !renderer()) return;
  if (!take_attributes(node, &model, &material, &buckets, &style)) return;
  const bool pushed = push_transform(node, &kind);
  if (node->type == R3D_NODE_MODEL) r3d_render_model_core(node, model, material, buckets, style, R3D_TAG_ON_SCREEN, 1);
  for (SceneNode* c = node->children; c;) {
    SceneNode* next = c->next;
    r3d_node_render_tree_onscreen(c, model, material, buckets, style, kind);
    c = next;
  }
  pop_transform(pushed);
}

// ---- one model ----

void r3d_model_render(SceneNode* node, Model* model, Material* material, uint8_t style, uint32_t code,
                      int32_t use_custom) {
  r3d_render_model_core(node, model, material, nullptr, style, code, use_custom);
}

void r3d_model_render_ot(SceneNode* node, Model* model, Material* material, void* buckets, uint8_t style, uint32_t code,
                         int32_t use_custom) {
  r3d_render_model_core(node, model, material, buckets, style, code, use_custom);
}

int32_t r3d_screen_rect_clamp(int32_t out[4], const float area[4], const PixelBuffer* colour) {
  R3D_ASSERT(out != nullptr && area != nullptr && colour != nullptr);
  if (!out || !area || !colour) return 0;
  const float limit[2] = {float(colour->width > 0 ? colour->width - 1 : 0),
                          float(colour->height > 0 ? colour->height - 1 : 0)};
  // Clamp in float before converting: the renderer's values may be huge, infinite or NaN
  // (NaN goes to 0). Truncation toward zero then drops the fraction.
  for (int i = 0; i < 4; i++) {
    float v = area[i];
    const float hi = limit[i & 1];
    if (!(v >= 0.0f)) v = 0.0f;
    if (v > hi) v = hi;
    out[i] = int32_t(v);
  }
  out[0] -= colour->origin_x, out[2] -= colour->origin_x;
  out[1] -= colour->origin_y, out[3] -= colour->origin_y;
  return out[2] >= out[0] && out[3] >= out[1] ? 1 : 0;
}

void r3d_render_model_core(SceneNode* node, Model* model, Material* material, void* buckets, uint8_t style,
                           uint32_t code, int32_t use_custom) {
  R3D_ASSERT(model != nullptr);
  if (!model) return;
  if (!material) material = g_r3d_default_material;
  g_r3d_proj_cache_valid = 0;
  if (use_custom && (model->flags & R3D_MODEL_CUSTOM_RENDER) && model->render_callback) {
    model->render_callback(node, model, material, buckets, style, code);
    return;
  }
  if (!model->geometry && !model->stored_buffer) {
    r3d_err_fatal("model %s has neither geometry nor a stored buffer", model->name ? model->name : "(unnamed)");
    return;
  }
  const RendererMethods* m = renderer();
  if (!m) return;
  if (g_r3d_scene_mode == R3D_SCENE_DSORT && buckets) {
    auto* table = static_cast<SortBuckets*>(buckets);
    const Bounds b = model_bounds(model);
    r3d_buckets_range_from_bounds(&b, table);
    if (table->use_count == 0) {
      r3d_buckets_clear(table);
      r3d_buckets_list_add(table);
    }
    if (table->use_count < UINT16_MAX) table->use_count++;
    m->part_set(g_r3d_renderer, R3D_TAG_PART_SORT, 0, R3D_TAG_SORT_BUCKETS, r3d_tv_from_ptr(table));
    if (g_r3d_dsort_primitive_callback) {
      const TagValue list[] = {
          {R3D_TAG_PRIM_CALLBACK, reinterpret_cast<intptr_t>(g_r3d_dsort_primitive_callback)},
          {R3D_TAG_PRIM_NODE, r3d_tv_from_ptr(node)},
          {R3D_TAG_PRIM_MODEL, r3d_tv_from_ptr(model)},
          {R3D_TAG_PRIM_MATERIAL, r3d_tv_from_ptr(material)},
          {0, 0},
      };
      m->part_set_list(g_r3d_renderer, R3D_TAG_PART_SORT, 0, list);
    }
  }
  const R3dStyleFn draw = g_r3d_style_table[style];
  if (!g_r3d_bounds_callback) {
    draw(node, model, material, buckets, style, code);
    return;
  }
  m->state_default(g_r3d_renderer, STATE_SCREEN_RECT);
  draw(node, model, material, buckets, style, code);
  // The drawn area: minimum and maximum screen points. An empty area (nothing answered)
  // clamps to an empty rectangle.
  float area[4] = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
  TagValue query[] = {{R3D_TAG_RECT_MIN, 0}, {R3D_TAG_RECT_MAX, 0}, {0, 0}};
  int32_t answered = 0;
  if (m->part_query_list) {
    m->part_query_list(g_r3d_renderer, R3D_TAG_PART_SCREEN_RECT, 0, query, area, sizeof area, &answered);
  } else {
    intptr_t v = 0;
    float lo[2], hi[2];
    if (m->part_query(g_r3d_renderer, R3D_TAG_PART_SCREEN_RECT, 0, &v, lo, sizeof lo, R3D_TAG_RECT_MIN) == R3D_OK &&
        m->part_query(g_r3d_renderer, R3D_TAG_PART_SCREEN_RECT, 0, &v, hi, sizeof hi, R3D_TAG_RECT_MAX) == R3D_OK) {
      area[0] = lo[0], area[1] = lo[1], area[2] = hi[0], area[3] = hi[1];
      answered = 2;
    }
  }
  if (answered != 2 || !g_r3d_scene_colour) return;
  int32_t rect[4];
  if (!r3d_screen_rect_clamp(rect, area, g_r3d_scene_colour)) return;
  // The callback is handed the model-to-screen cache: fill it for this model first, so
  // that it never sees the matrix of the model drawn before.
  if (!g_r3d_proj_cache_valid) {
    r3d_proj_model_to_screen(&g_r3d_proj_cache);
    g_r3d_proj_cache_valid = 1;
  }
  g_r3d_bounds_callback(node, model, material, buckets, style, &g_r3d_proj_cache, rect);
}

// ---- render styles ----

int32_t r3d_style_render_faces(SceneNode*, Model* model, Material* material, void*, uint8_t, uint32_t code) {
  if (!model || !g_r3d_renderer) return 0;
  const bool on_screen = code == R3D_TAG_ON_SCREEN;
  if (DriverObject* buffer = model->stored_buffer) {
    const auto* b = reinterpret_cast<const PreparedModelMethods*>(buffer->methods);
    auto fn = on_screen && b->render_on_screen ? b->render_on_screen : b->render;
    return fn ? fn(buffer, g_r3d_renderer, state_of(material)) : 0;
  }
  return geometry_render(model, material, R3D_TAG_FACES, on_screen);
}

int32_t r3d_style_render_tag266(SceneNode*, Model* model, Material* material, void*, uint8_t, uint32_t) {
  return geometry_render(model, material, R3D_TAG_EDGES, false);
}

int32_t r3d_style_render_tag209(SceneNode*, Model* model, Material* material, void*, uint8_t, uint32_t) {
  return geometry_render(model, material, R3D_TAG_POINT, false);
}

int32_t r3d_style_render_none(SceneNode*, Model*, Material*, void*, uint8_t, uint32_t) { return 0; }

int32_t r3d_style_box_tag209(SceneNode*, Model* model, Material* material, void*, uint8_t, uint32_t) {
  return geometry_render(box_of(model), material, R3D_TAG_POINT, false);
}

int32_t r3d_style_box_tag266(SceneNode*, Model* model, Material* material, void*, uint8_t, uint32_t) {
  return geometry_render(box_of(model), material, R3D_TAG_EDGES, false);
}

int32_t r3d_style_box_faces(SceneNode* node, Model* model, Material* material, void* buckets, uint8_t style,
                            uint32_t code) {
  return r3d_style_render_faces(node, box_of(model), material, buckets, style, code);
}

// ---- the box model ----

Model* r3d_bounds_box_model(const Bounds* bounds) {
  R3D_ASSERT(bounds != nullptr);
  if (!bounds) return nullptr;
  if (s_box_model.geometry != &s_box_geometry) box_init();
  float radius2 = 0.0f;
  for (int i = 0; i < 8; i++) {
    float* p = s_box_vertices[i].position;
    p[0] = (i & 4) ? bounds->max[0] : bounds->min[0];
    p[1] = (i & 2) ? bounds->max[1] : bounds->min[1];
    p[2] = (i & 1) ? bounds->max[2] : bounds->min[2];
    const float r2 = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
    if (r2 > radius2) radius2 = r2;
  }
  for (int f = 0; f < 12; f++) {
    const BoxFace& b = BOX_FACES[f];
    s_box_faces[f].d = b.sign > 0.0f ? bounds->max[b.axis] : -bounds->min[b.axis];
  }
  for (int i = 0; i < 3; i++) s_box_model.bounds_min[i] = bounds->min[i], s_box_model.bounds_max[i] = bounds->max[i];
  s_box_model.radius = std::sqrt(radius2);
  return &s_box_model;
}
