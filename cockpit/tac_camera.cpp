// The tactical display's camera: a world object without a model whose late think rides
// with its subject at a smoothed offset (pitch, yaw and distance in the subject's own
// frame) and looks at its target; a new target slides the look point over 200 ticks. In
// the grid form it only drifts toward the target's position.
#include <cmath>

#include "app/app.h"
#include "cockpit/tactical.h"
#include "scene/scene.h"
#include "world/movers.h"
#include "world/obj.h"
#include "world/part.h"

WorldObject* g_tac_camera;
WorldObject* g_tac_subject;
WorldObject* g_tac_target;
uint8_t g_tac_reset_done;

// g_tac_grid_mode is the HUD's (cockpit/hud.h), which projects by it.
extern uint8_t g_tac_grid_mode;

namespace {

constexpr double k_pi = 3.14159265358979323846;
// Grid-form drift: p := KA x target - KB x p (KA - KB = 1 settles on the target).
constexpr float KA = 0.1f, KB = -0.9f;
// Smoothing of the slots (thousandths): new = KP x slot - KQ x wanted.
constexpr float BLEND = 0.05f, KP = 1.0f - BLEND, KQ = -1000.0f * BLEND;
// The slide runs from the previous target to the new one over KF ticks.
constexpr float KF = (float)TAC_SLIDE_TICKS, KG = 1.0f;
// Look-ahead along the subject's axis and the offset along it when it is also the target
// (radii), the offset scale of the ordinary case, and tac_reset's distance (thousandths of
// a radius).
constexpr float KL = 4.0f, KZ = -4.0f, KR = 4.0f, KD = 4000.0f;

ObjectController* ctrl(WorldObject* o) { return o ? o->controller : nullptr; }
bool live(const WorldObject* o) { return o && (o->flags & OBJ_IN_USE) && o->body && o->controller; }

Vec3 render_pos(const WorldObject* o) {
  const Mat4& m = o->controller->render_matrix;
  return {m.m[12], m.m[13], m.m[14]};
}
Vec3 axis(const Mat4& m, int i) { return {m.m[4 * i], m.m[4 * i + 1], m.m[4 * i + 2]}; }
Vec3 add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 scale(Vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }

// A slot value from a float: the integer part, and the old value for one that is not a
// number or does not fit.
intptr_t slot_int(float v, intptr_t old) {
  if (!std::isfinite(v) || std::fabs(v) > 2.0e9f) return old;
  return (intptr_t)v;
}

}  // namespace

WorldObject* cockpit_camera_create(ObjFn think) {
  WorldObject* obj = obj_create_with_body(nullptr);
  if (!obj) return nullptr;
  obj_link(obj, OBJ_TAIL);
  obj_set_think(obj, think);
  obj_set_controller_fns(obj, obj_sync_node, obj_update_parts);
  if (PartNode* root = part_new_root(obj)) {
    root->model = nullptr;
    // Seen by nothing and hit by nothing: the camera has no shape.
    root->flags &= ~(uint32_t)PART_COLLIDABLE;
    root->flags |= PART_VISIBLE;
    part_attach_render(root, nullptr, 0);
  }
  obj->flags |= OBJ_THINK_LATE;
  return obj;
}

WorldObject* tac_camera_create() {
  WorldObject* obj = cockpit_camera_create(tac_camera_update);
  if (!obj) return nullptr;
  ObjectController* c = obj->controller;
  WorldObject* controlled = g_controlled_object;
  if (controlled && controlled->body) {
    ctrl_set_slot_object(c, TAC_SLOT_PREVIOUS, controlled);
    c->slot[TAC_SLOT_DISTANCE] = slot_int(controlled->body->radius, 0);
  }
  obj->body->target = obj->body->second_target = controlled;
  c->slot[TAC_SLOT_PITCH] = 0;
  c->slot[TAC_SLOT_YAW] = 180;
  return obj;
}

WorldObject* tac_camera_ensure() {
  if (!g_tac_camera || !(g_tac_camera->flags & OBJ_IN_USE)) g_tac_camera = tac_camera_create();
  return g_tac_camera;
}

bool tac_aim_angles(Vec3 v, float* pitch, float* yaw, float* distance) {
  const float d = vec3_length(&v);
  if (!(d > 0.0f) || !std::isfinite(d)) return false;
  const Vec3 n = scale(v, 1.0f / d);
  const float h = std::sqrt(n.x * n.x + n.z * n.z);
  float ny = n.y > 1.0f ? 1.0f : n.y < -1.0f ? -1.0f : n.y;
  *distance = d;
  *pitch = float(std::asin(ny) * 180.0 / k_pi);
  if (h > 0.0f) {
    float s = n.x / h;
    s = s > 1.0f ? 1.0f : s < -1.0f ? -1.0f : s;
    float y = float(std::asin(s) * 180.0 / k_pi);
    if (n.z < 0.0f) y = 180.0f - y;
    *yaw = y;
  }
  return true;
}

void tac_rotate_vector(Vec3* out, float pitch, float yaw, float distance) {
  const Vec3 v = {0.0f, 0.0f, distance};
  Vec3 a;
  vec3_rotate_x_deg(&a, -pitch, &v);
  vec3_rotate_y_deg(out, yaw, &a);
}

void tac_rotate_offset(Vec3* out, const Vec3* offset, const Vec3* direction, const Vec3* up) {
  Mat4 m;
  mat4_identity(&m);
  mat4_look_along(direction, up, &m);
  mat4_rotate_dir(out, offset, &m);
}

void tac_camera_offset(Vec3* out, WorldObject* s, const Vec3* point, bool same) {
  Vec3 o;
  if (same) {
    o = scale(axis(s->controller->render_matrix, 2), s->body->radius * KZ);
  } else {
    const Vec3 d = sub(*point, render_pos(s));
    const Vec3 n = axis(s->body->matrix, 1);
    const float k = s->body->radius * KR;
    const Vec3 base = {0.0f, vec3_dot(&n, &d) >= 0.0f ? 0.5f * k : -0.5f * k, -k};
    tac_rotate_offset(&o, &base, &d, &n);
  }
  mat4_unrotate_dir(out, &o, &s->body->matrix);
}

void tac_camera_update(WorldObject* camera) {
  ObjectController* c = ctrl(camera);
  if (!c || !camera->body) return;
  Body* b = camera->body;
  if (!ctrl_slot_object(c, TAC_SLOT_PREVIOUS) && g_controlled_object && g_controlled_object->body) {
    ctrl_set_slot_object(c, TAC_SLOT_PREVIOUS, g_controlled_object);
    c->slot[TAC_SLOT_DISTANCE] = slot_int(g_controlled_object->body->radius, c->slot[TAC_SLOT_DISTANCE]);
  }
  if (c->slot[TAC_SLOT_ACTIVE] == 0) return;
  WorldObject* s = b->second_target;
  WorldObject* t = b->target;
  // Nothing to ride with or look at (never set, or gone): the camera stands.
  if (!live(t)) return;
  const Vec3 tp = render_pos(t);
  if (g_tac_grid_mode) {
    b->matrix.m[12] = KA * tp.x - KB * b->matrix.m[12];
    b->matrix.m[13] = KA * tp.y - KB * b->matrix.m[13];
    b->matrix.m[14] = KA * tp.z - KB * b->matrix.m[14];
    return;
  }
  if (!live(s)) return;
  c->slot[TAC_SLOT_ACTIVE] += g_frame_ticks;
  Vec3 o;
  tac_camera_offset(&o, s, &tp, s == t);
  // A zero offset keeps the angles the camera has.
  float pitch = float(c->slot[TAC_SLOT_PITCH]) / 1000.0f, yaw = float(c->slot[TAC_SLOT_YAW]) / 1000.0f;
  float distance = float(c->slot[TAC_SLOT_DISTANCE]) / 1000.0f;
  tac_aim_angles(o, &pitch, &yaw, &distance);
  const float p2 = KP * float(c->slot[TAC_SLOT_PITCH]) - KQ * pitch;
  const float y2 = KP * float(c->slot[TAC_SLOT_YAW]) - KQ * yaw;
  const float d2 = KP * float(c->slot[TAC_SLOT_DISTANCE]) - KQ * distance;
  Vec3 local, w;
  tac_rotate_vector(&local, p2 / 1000.0f, y2 / 1000.0f, d2 / 1000.0f);
  mat4_rotate_dir(&w, &local, &s->controller->render_matrix);
  c->slot[TAC_SLOT_PITCH] = slot_int(p2, c->slot[TAC_SLOT_PITCH]);
  c->slot[TAC_SLOT_YAW] = slot_int(y2, c->slot[TAC_SLOT_YAW]);
  c->slot[TAC_SLOT_DISTANCE] = slot_int(d2, c->slot[TAC_SLOT_DISTANCE]);
  const Vec3 up = axis(s->controller->render_matrix, 1);
  const float f = float(c->slot[TAC_SLOT_SLIDE]) / KF;
  c->slot[TAC_SLOT_SLIDE] -= g_frame_ticks;
  if (c->slot[TAC_SLOT_SLIDE] < 0) c->slot[TAC_SLOT_SLIDE] = 0;
  WorldObject* prev = ctrl_slot_object(c, TAC_SLOT_PREVIOUS);
  const Vec3 from = live(prev) ? render_pos(prev) : tp;
  Vec3 look = add(scale(from, f), scale(tp, KG - f));
  if (s == t) look = add(look, scale(axis(t->controller->render_matrix, 2), t->body->radius * KL));
  const Vec3 p = add(render_pos(s), w);
  const Vec3 dir = sub(look, p);
  if (vec3_length(&dir) > 0.0f) mat4_look_along(&dir, &up, &b->matrix);
  b->matrix.m[12] = p.x;
  b->matrix.m[13] = p.y;
  b->matrix.m[14] = p.z;
  // The position the rest of the game reads follows the matrix.
  b->position = Vec3d{p.x, p.y, p.z};
}

void tac_follow_target(WorldObject* camera, WorldObject* s) {
  g_tac_subject = s;
  if (!camera || !camera->body || !camera->controller || camera->body->second_target == s) return;
  if (s && s->body) {
    const Mat4& cm = camera->body->matrix;
    const Mat4& sm = s->body->matrix;
    const Vec3 v = {cm.m[12] - sm.m[12], cm.m[13] - sm.m[13], cm.m[14] - sm.m[14]};
    ObjectController* c = camera->controller;
    float pitch = float(c->slot[TAC_SLOT_PITCH]) / 1000.0f, yaw = float(c->slot[TAC_SLOT_YAW]) / 1000.0f;
    float distance = float(c->slot[TAC_SLOT_DISTANCE]) / 1000.0f;
    if (tac_aim_angles(v, &pitch, &yaw, &distance)) {
      c->slot[TAC_SLOT_PITCH] = 1000 * slot_int(pitch, 0);
      c->slot[TAC_SLOT_YAW] = 1000 * slot_int(yaw, 0);
      c->slot[TAC_SLOT_DISTANCE] = 1000 * slot_int(distance, 0);
    }
  }
  camera->body->second_target = s;
}

void tac_set_target(WorldObject* camera, WorldObject* t) {
  g_tac_target = t;
  if (!camera || !camera->body || !camera->controller || camera->body->target == t) return;
  ctrl_set_slot_object(camera->controller, TAC_SLOT_PREVIOUS, camera->body->target);
  camera->body->target = t;
  camera->controller->slot[TAC_SLOT_SLIDE] = TAC_SLIDE_TICKS;
}

void tac_follow_both() {
  WorldObject* subject = g_tac_subject;
  tac_follow_target(g_tac_camera, g_tac_target);
  tac_set_target(g_tac_camera, subject);
}

void tac_reset() {
  if (!g_tac_camera) g_tac_camera = tac_camera_create();
  WorldObject* cam = g_tac_camera;
  if (!cam || !cam->controller || !cam->body) return;
  ObjectController* c = cam->controller;
  WorldObject* controlled = g_controlled_object;
  // Nothing to ride with yet: a later reset may still activate the camera.
  if (c->slot[TAC_SLOT_ACTIVE] != 0 || g_tac_reset_done || !controlled || !controlled->body) return;
  g_tac_reset_done = 255;
  g_tac_grid_mode = 0;
  g_tac_subject = controlled;
  g_tac_target = controlled->body->target ? controlled->body->target : controlled;
  c->slot[TAC_SLOT_PITCH] = 0;
  c->slot[TAC_SLOT_YAW] = 0;
  cam->body->second_target = controlled;
  cam->body->target = g_tac_target;
  c->slot[TAC_SLOT_DISTANCE] = slot_int(controlled->body->radius * KD, 0);
  c->slot[TAC_SLOT_ACTIVE] = TAC_HUD_TICKS - 1;
}

// Without a camera there is nothing to stop: none is made here, so that a screen switch
// adds no object to a world whose tactical display was never opened.
void tac_reset_view() {
  g_tac_grid_mode = 0;
  if (g_tac_camera && g_tac_camera->controller) g_tac_camera->controller->slot[TAC_SLOT_ACTIVE] = 0;
}

void tac_forget_level_refs() {
  g_tac_camera = g_tac_subject = g_tac_target = nullptr;
  g_tac_rings_built = 0;
  g_tac_status_models[0] = nullptr;
}

void tac_forget_object(WorldObject* obj) {
  if (!obj) return;
  if (obj == g_tac_camera) {
    g_tac_camera = nullptr;
    return;
  }
  if (obj == g_tac_subject) g_tac_subject = nullptr;
  if (obj == g_tac_target) g_tac_target = nullptr;
  if (!g_tac_camera || !g_tac_camera->body || !g_tac_camera->controller) return;
  Body* b = g_tac_camera->body;
  if (b->target == obj) b->target = nullptr;
  if (b->second_target == obj) b->second_target = nullptr;
  if (ctrl_slot_object(g_tac_camera->controller, TAC_SLOT_PREVIOUS) == obj)
    ctrl_set_slot_object(g_tac_camera->controller, TAC_SLOT_PREVIOUS, nullptr);
}
