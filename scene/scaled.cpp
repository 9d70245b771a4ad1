// Scaled objects: the controller transform that grows a body's model by its size, the
// level of a scaled part by its apparent size with its planet slot request, and the pass
// that selects every body's level against the player craft.
#include "scene/scaled.h"

#include <cmath>

#include "r3d/scene/r3d_model.h"
#include "r3d/scene/r3d_node.h"
#include "scene/planet.h"
#include "scene/scene.h"
#include "scene/sun.h"
#include "script/hooks.h"
#include "world/hooks.h"
#include "world/obj.h"
#include "world/part.h"
#include "world/system.h"

// A body shows its slot sphere once it is a pixel across; a slot's materials turn
// transparent only when the body covers far more than the view (the eye is near its
// surface).
float g_scaled_detail_size = 1.0f;
float g_scaled_transparent_size = 4000.0f;
int16_t g_scaled_transform_count;
int16_t g_scaled_detail_count;

namespace {

// The part's null level: the level it was given, or the scene's empty model (a body's
// part was attached without a model of its own).
Model* null_level(const PartNode* p) { return p->lod_models[2] ? p->lod_models[2] : scene_null_model(); }

void show(SceneNode* n, Model* m) {
  if (m) n->model = m;
}

Vec3 translation(const Mat4& m) { return Vec3{m.m[12], m.m[13], m.m[14]}; }

}  // namespace

float scaled_apparent_size(const PartNode* p) {
  const float d = (std::fabs(p->view_pos.x) + std::fabs(p->view_pos.y) + std::fabs(p->view_pos.z)) / SCALED_K_L1;
  if (!(d > SCALED_K_ZERO)) return 0.0f;
  const float g = g_radius_scale != 0.0f ? g_radius_scale : 1.0f;
  return p->radius / g * SCALED_K_SIZE / d;
}

void lod_select(PartNode* p) {
  if (!p) return;
  const float s = scaled_apparent_size(p);
  if (!p->node) {
    if (!(p->flags & PART_VISIBLE) || !(s > g_scaled_detail_size)) return;
    part_attach_render(p, nullptr, 0);
  }
  SceneNode* n = p->node;
  if (!n) return;
  n->user = reinterpret_cast<intptr_t>(p);
  // A flare draws its glow at its own size on screen.
  if (g_flare_model_a && n->model == g_flare_model_a) return;
  if (s < g_scaled_detail_size) {
    show(n, null_level(p));
    planet_slot_set_priority(p, s);
    return;
  }
  if (!p->model) {
    Model* m = planet_slot_acquire(p, s, p->material_name);
    p->model = m;
    show(n, m ? m : null_level(p));
  } else {
    show(n, p->model);
  }
  planet_slot_set_transparent(p, s > g_scaled_transparent_size);
  planet_slot_set_priority(p, s);
}

void scaled_transform(WorldObject* obj) {
  ObjectController* c = obj ? obj->controller : nullptr;
  if (!c || !obj->body || !c->root) return;
  g_scaled_transform_count++;
  const float s = float(c->slot[CTRL_SLOT_BODY_SIZE]) / SCALED_K_SCALE;
  Body* b = obj->body;
  b->matrix.m[12] = float(b->position.x);
  b->matrix.m[13] = float(b->position.y);
  b->matrix.m[14] = float(b->position.z);
  PartNode* root = c->root;
  root->local = b->matrix;
  for (int axis = 0; axis < 3; axis++)
    for (int k = 0; k < 3; k++) root->local.m[4 * axis + k] *= s;
  const Vec3 at = translation(root->local);
  const WorldObject* v = g_view_object;
  for (PartNode* p = root; p; p = p->child) {
    p->centre = at;
    p->view_pos = at;
    if (v && v->body && v->controller) {
      const Vec3 d{at.x - v->body->matrix.m[12], at.y - v->body->matrix.m[13], at.z - v->body->matrix.m[14]};
      mat4_unrotate_dir(&p->view_pos, &d, &v->controller->render_matrix);
    }
    if (!p->material_name) continue;
    lod_select(p);
    if (p->node) {
      if (p->node->model != null_level(p)) g_scaled_detail_count++;
      scene_m34_from_mat4(&p->node->transform.data.matrix, &root->local);
    }
    if (p->sibling) part_update_world(p->sibling, root->local);
  }
}

void scaled_transform_noise(WorldObject* obj) {
  if (g_world_hooks.surface_noise_animate) g_world_hooks.surface_noise_animate(obj, 0);
  scaled_transform(obj);
}

void scaled_transform_movie(WorldObject* obj) {
  if (g_scene_hooks.surface_movie_update) g_scene_hooks.surface_movie_update(obj);
  scaled_transform(obj);
}

void scaled_lod_all() {
  const WorldObject* player = g_player_craft;
  if (!player || !player->body) return;
  const Mat4& pm = player->body->matrix;
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    const ObjectController* c = o->controller;
    if (!c || !o->body || !c->root || c->transform_fn != scaled_transform) continue;
    PartNode* p = c->root->child ? c->root->child : c->root;
    const Mat4& m = o->body->matrix;
    p->view_pos = Vec3{std::fabs(pm.m[12] - m.m[12]), std::fabs(pm.m[13] - m.m[13]), std::fabs(pm.m[14] - m.m[14])};
    if (p->material_name) lod_select(p);
  }
}

void scaled_register_hooks() {
  g_world_hooks.scaled_transform = scaled_transform;
  g_world_hooks.scaled_lod_all = scaled_lod_all;
  g_scene_hooks.scaled_lod_all = scaled_lod_all;
  g_scene_hooks.lod_make_stand_in = lod_make_stand_in;
  g_world_hooks.sun_models = sun_models;
}
