// Part trees in the scene: render nodes made for parts (for the whole world at the first
// render, for single parts later), the per-frame placement of every part with its level
// of detail, the default part render with the drive stretch, and the tree edits of
// finished emitter parts.
#include <cmath>

#include "app/dbg.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "world/coll.h"
#include "world/obj.h"
#include "world/part.h"

namespace {

// Drive stretch: s = (main thrust - C1) / C2 / radius, at most 20 (past C3), none at or below C4.
constexpr float STRETCH_C1 = 0.0f, STRETCH_C2 = 100.0f, STRETCH_C3 = 20.0f, STRETCH_C4 = 0.05f;

bool custom(const Model* m) { return m && (m->flags & R3D_MODEL_CUSTOM_RENDER); }

// The far and null levels of a node's model (none for custom-render models and the
// particle Model, whose three levels stay the model itself).
void give_levels(PartNode* part, Model* model) {
  if (!model || custom(model)) return;
  if (model != g_particle_model && g_scene_hooks.lod_make_stand_in) {
    if (Model* far = g_scene_hooks.lod_make_stand_in(model)) part->lod_models[1] = far;
  }
  if (Model* null_level = scene_null_model()) part->lod_models[2] = null_level;
}

void attach(PartNode* part, SceneNode* node) {
  if (part->flags & PART_BACKGROUND) {
    // Planets (no custom render) are drawn one by one by the planet pass, under no root;
    // so is a body's part that shows the empty model until it holds a slot sphere.
    if (custom(node->model) && node->model != g_null_model && g_sky_root) r3d_node_add(g_sky_root, node);
  } else if (g_scene_root) {
    r3d_node_add(g_scene_root, node);
  }
}

SceneNode* new_node(PartNode* part, Model* model) {
  SceneNode* n = r3d_node_allocate(R3D_NODE_MODEL, nullptr);
  if (!n) return nullptr;
  n->transform.kind = R3D_XFORM_MATRIX;
  r3d_m34_identity(&n->transform.data.matrix);
  // A part without a model (a camera's root, say) still needs its node, to carry the
  // camera; it shows the null model, since the library's empty default is not drawable.
  n->model = model ? model : scene_null_model();
  n->type_data = part->emitter;
  n->material = part->material_name ? r3d_mtl_find(part->material_name) : nullptr;
  n->user = reinterpret_cast<intptr_t>(part);
  if (g_render_style_all) n->style |= 3;
  return n;
}

void no_screen_rect(PartNode* part) {
  for (int16_t& v : part->screen_rect) v = 0;
}

// Makes the particle Model when the particle drawing can.
Model* particle_model() {
  if (!g_particle_model && g_scene_hooks.particle_model) g_particle_model = g_scene_hooks.particle_model();
  return g_particle_model;
}

}  // namespace

void part_build_render(PartNode* part) {
  if (!part) return;
  if (part->sibling) part_build_render(part->sibling);
  if (part->child) part_build_render(part->child);
  WorldObject* owner = part->owner;
  // A planet's parts stay out of the main scene, all but its emitters.
  if (owner && owner->controller && (owner->controller->role_bits & ROLE_PLANET) && !(part->flags & PART_PARTICLES))
    return;
  if (!(part->flags & PART_VISIBLE)) return;
  part->boxes = collision_set_find(part->model);
  if (g_scene_hooks.dock_hull_add_points) g_scene_hooks.dock_hull_add_points(owner);
  if (part->node) return;  // an existing node stays where it is
  SceneNode* n = new_node(part, part->model);
  if (!n) return;
  if (part->flags & PART_RENDER_A) n->style = 3;
  if (part->flags & PART_RENDER_B) n->style = 7;
  no_screen_rect(part);
  part->lod_models[0] = part->lod_models[1] = part->lod_models[2] = part->model;
  give_levels(part, n->model);
  part->node = n;
  attach(part, n);
}

int16_t part_attach_render(PartNode* part, void* p, int16_t mode) {
  if (!part) return 0;
  if (mode == 1) {
    part->emitter = static_cast<ParticleEmitter*>(p);
    p = particle_model();
    part->model = static_cast<Model*>(p);
  }
  // Before the first render the scene is built with every part; a background part gets
  // its node as soon as the background scenes exist.
  if (!g_scene_root && !((part->flags & PART_BACKGROUND) && g_planet_root)) return 1;
  part->lod_models[0] = part->lod_models[1] = part->lod_models[2] = part->model;
  SceneNode* n = new_node(part, static_cast<Model*>(p));
  if (!n) return 0;
  part->node = n;
  attach(part, n);
  give_levels(part, n->model);
  no_screen_rect(part);
  part->model = static_cast<Model*>(p);
  if (mode != 1) {
    part->boxes = collision_set_find(part->model);
    if (g_scene_hooks.dock_hull_add_points) g_scene_hooks.dock_hull_add_points(part->owner);
  }
  return 1;
}

void part_free_render(PartNode* part) {
  if (!part || !part->node) return;
  if (part->node->parent) r3d_node_remove(part->node);
  r3d_node_free(part->node);
  part->node = nullptr;
}

void part_append(PartNode* start, PartNode* part) {
  PartNode* n = start;
  while (n->child && n->sibling) n = n->sibling;
  if (!n->child)
    n->child = part;
  else
    n->sibling = part;
}

void part_detach(PartNode* part) {
  if (!part) return;
  if (!part->owner) {
    dbg_break();
    return;
  }
  if (!(part->flags & PART_IN_USE)) dbg_break();
  PartNode** link = nullptr;
  obj_find_part_link(part->owner, part, &link);
  if (part->emitter && g_scene_hooks.emitter_stop) g_scene_hooks.emitter_stop(part->emitter);
  part->flags &= ~(PART_VISIBLE | PART_PARTICLES);
  part_free_render(part);
  part->flags &= ~PART_IN_USE;
  part->render_fn = part_render_default;
  PartNode* next = part->sibling ? part->sibling : part->child;
  ObjectController* c = part->owner->controller;
  if (link)
    *link = next;
  else if (c && c->root == part)
    c->root = next;
  if (part->child && part->sibling) part_append(part->sibling, part->child);
}

void obj_set_model(WorldObject* object, Model* model) {
  PartNode* root = object && object->controller ? object->controller->root : nullptr;
  if (!root) return;
  root->model = model;
  root->lod_models[0] = model;
  if (root->node) root->node->model = model;
}

void obj_update_parts(WorldObject* object) {
  if (!object || !object->controller || !object->controller->root) return;
  part_update_world(object->controller->root, object->controller->render_matrix);
}

void part_update_world(PartNode* part, Mat4 matrix) {
  if (part->sibling) part_update_world(part->sibling, matrix);
  mat4_postmultiply(&matrix, &part->local);
  if (part->child) part_update_world(part->child, matrix);
  part->centre = {matrix.m[12], matrix.m[13], matrix.m[14]};
  WorldObject* v = g_view_object;
  if (v && v->body && v->controller) {
    const Vec3 d = {part->centre.x - v->body->matrix.m[12], part->centre.y - v->body->matrix.m[13],
                    part->centre.z - v->body->matrix.m[14]};
    mat4_unrotate_dir(&part->view_pos, &d, &v->controller->render_matrix);
  }
  part_select_lod(part);
  if (part->render_fn) part->render_fn(part, &matrix);
}

void part_select_lod(PartNode* part) {
  if ((part->flags & PART_PARTICLES) || !part->model) return;
  const float depth = std::fabs(part->view_pos.z);
  float size = depth > 0.0f ? part->radius * SCENE_LOD_K / depth : 1e30f;
  if (!(part->flags & PART_BACKGROUND) && part->view_pos.z > g_scene_yon) size = 0.0f;
  // A background drawing of its own (a star's flare, with its own least size on screen)
  // is there at any distance.
  if ((part->flags & PART_BACKGROUND) && custom(part->model)) size = 1e30f;
  if (!part->node) {
    if (!(part->flags & PART_VISIBLE) || !(size > g_lod_attach_size)) return;
    part_attach_render(part, part->model, 0);
    if (!part->node) return;
  }
  SceneNode* n = part->node;
  if (!n->model) return;
  Model* full = part->lod_models[0];
  Model* far = part->lod_models[1];
  Model* null_level = part->lod_models[2];
  // A level that was never made keeps the node on the model it shows.
  auto show = [n](Model* m) {
    if (m) n->model = m;
  };
  if (n->model == full) {
    if (size < g_lod_full_size - g_lod_hysteresis) show(far);
    if (size < g_lod_null_size - g_lod_hysteresis) show(null_level);
  } else if (custom(n->model)) {
    if (size > g_lod_null_size) show(far);
    if (size > g_lod_full_size) show(full);
  } else {
    if (size < g_lod_null_size - g_lod_hysteresis) show(null_level);
    if (size > g_lod_full_size) show(full);
  }
}

void part_render_default(PartNode* part, const Mat4* world) {
  if (!(part->flags & PART_VISIBLE) || !part->node) return;
  Mat3x4* m = &part->node->transform.data.matrix;
  scene_m34_from_mat4(m, world);
  if (!(part->flags & PART_GLOW) || !g_drive_stretch_option || !g_drive_stretch_on) return;
  WorldObject* source = nullptr;
  WorldObject* c = g_controlled_object;
  if (c && c->body && (c->body->flags & 0x2)) {
    source = c;
  } else if (c && g_scene_hooks.docked_carrier) {
    WorldObject* carrier = g_scene_hooks.docked_carrier(c);
    if (carrier && carrier->body && (carrier->body->flags & 0x2)) source = carrier;
  }
  if (!source || !(part->radius > 0.0f)) return;
  float s = (source->body->thrust[2] - STRETCH_C1) / STRETCH_C2 / part->radius;
  if (s > STRETCH_C3) s = 20.0f;
  if (s <= STRETCH_C4) return;
  const float* axis = &source->body->matrix.m[8];
  const float v[3] = {axis[0] * s, axis[1] * s, axis[2] * s};
  for (int row = 0; row < 3; row++) {
    const float d = m->m[row][0] * axis[0] + m->m[row][1] * axis[1] + m->m[row][2] * axis[2];
    for (int k = 0; k < 3; k++) m->m[row][k] += d * v[k];
  }
}

void scene_prepare_view(WorldObject* view_object, const ClipRect* rect) {
  g_view_object = view_object;
  if (rect) {
    const int32_t w = rect->right - rect->left, h = rect->bottom - rect->top;
    g_view_aspect = h != 0 ? float(w) / float(h) : 1.0f;
    g_clip_rect = *rect;
    g_view_centre[0] = float((rect->left + rect->right) / 2);
    g_view_centre[1] = float((rect->top + rect->bottom) / 2);
  }
  if (g_scene_unbuilt) {
    scene_build_main();
    for (WorldObject* o = g_world_objects.next; o != &g_world_objects; o = o->next)
      if (o->controller && o->controller->root) part_build_render(o->controller->root);
    g_scene_unbuilt = 0;
    if (g_scene_hooks.scaled_lod_all) g_scene_hooks.scaled_lod_all();
  }
  for (WorldObject* o = g_world_objects.next; o != &g_world_objects; o = o->next)
    if (o->controller && o->controller->transform_fn) o->controller->transform_fn(o);
}

void part_model_bounds(WorldObject* object, Vec3* min, Vec3* max) {
  PartNode* root = object && object->controller ? object->controller->root : nullptr;
  Model* m = root ? (root->node && root->node->model ? root->node->model : root->model) : nullptr;
  if (!m) {
    *min = *max = {0.0f, 0.0f, 0.0f};
    return;
  }
  *min = {m->bounds_min[0], m->bounds_min[1], m->bounds_min[2]};
  *max = {m->bounds_max[0], m->bounds_max[1], m->bounds_max[2]};
}

Vertex* mesh_vertex_at(int32_t i, Model* model) {
  if (!model || !model->vertices || i < 0 || i >= int32_t(model->vertex_count)) return nullptr;
  return &model->vertices[i];
}

void scene_vec3_normalise(Vec3* v) {
  const float l = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  if (l != 0.0f) v->x /= l, v->y /= l, v->z /= l;
}

void scene_vec3_cross_unit(const Vec3* a, const Vec3* b, Vec3* out) {
  const Vec3 c = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
  *out = c;
  scene_vec3_normalise(out);
}

void mat_from_angles(Mat4* out, int32_t a, int32_t b, int32_t c) {
  Mat3x4 m;
  r3d_m34_roll(&m, a, b, c);
  scene_mat4_from_m34(out, &m);
}
