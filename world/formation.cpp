// The formation movers (see world/formation.h).
#include "world/formation.h"

#include <cmath>

#include "app/app.h"
#include "math/mat4.h"
#include "world/flight.h"
#include "world/obj.h"

namespace {

// Places and turns craft that are held in formation, from the positions and axes of the objects
// named in their controller slots. One mover only rewrites its own rotation, one rides at a fixed
// offset from its tug, and one slides along the line from its anchor. Results are absolute rather
// than integrated, so no error builds up from frame to frame. An object or partner that fails the
// liveness test is left alone for that call, but a rider whose tug is gone goes back to the
// ordinary motion update.
bool live(const WorldObject* o) { return o && (o->flags & OBJ_IN_USE) && o->body && o->controller; }

Vec3 column(const Mat4& m, int c) { return Vec3{m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2]}; }

void set_column(Mat4* m, int c, const Vec3& v) {
  m->m[4 * c] = v.x;
  m->m[4 * c + 1] = v.y;
  m->m[4 * c + 2] = v.z;
}

// The position is held twice, in doubles and as the matrix translation in floats; both are written
// here so that they can't drift apart.
void place(Body* b, const Vec3d& p) {
  b->position = p;
  b->matrix.m[12] = (float)p.x;
  b->matrix.m[13] = (float)p.y;
  b->matrix.m[14] = (float)p.z;
}

}  // namespace

void beh_tow(WorldObject* obj) {
  if (!live(obj)) return;
  WorldObject* front = ctrl_slot_object(obj->controller, FORMATION_SLOT_FRONT);
  WorldObject* back = ctrl_slot_object(obj->controller, FORMATION_SLOT_BACK);
  if (!live(front)) return;
  if (live(back)) {
    const Vec3 d{(float)(front->body->position.x - back->body->position.x),
                 (float)(front->body->position.y - back->body->position.y),
                 (float)(front->body->position.z - back->body->position.z)};
    Vec3 local;
    mat4_unrotate_dir(&local, &d, &obj->body->matrix);
    // The test compares the two ends with each other along the tug's nose, not with the tug
    // itself: a difference of (0, 0, -500) in its frame swaps them.
    if (local.z < FORMATION_K_Z) {
      WorldObject* t = front;
      front = back;
      back = t;
    }
  }
  const Mat4& r = obj->controller->render_matrix;
  const Mat4& fr = front->controller->render_matrix;
  const Vec3 to{fr.m[12] - r.m[12], fr.m[13] - r.m[13], fr.m[14] - r.m[14]};
  Vec3 d;
  vec3_rotate_x_deg(&d, (float)(g_frame_ticks / 6), &to);
  // With no direction to look along, the old rotation stays.
  if (vec3_normalize(&d) == 0.0f) return;
  Vec3 up = column(r, 1);
  if (vec3_length(&up) < FORMATION_K_UP) up = Vec3{0.0f, 1.0f, 0.0f};
  // The axes right = up x d, up = d x right keep the matrix a rotation.
  mat4_look_along(&d, &up, &obj->body->matrix);
}

void beh_dock(WorldObject* obj) {
  if (!live(obj)) return;
  ObjectController* c = obj->controller;
  WorldObject* tug = ctrl_slot_object(c, FORMATION_SLOT_CARRIER);
  if (!tug || !(tug->flags & OBJ_IN_USE) || !tug->body) {
    // The craft does not move in this call; the new function takes over from the next one.
    obj->move_fn = obj_motion_update;
    return;
  }
  Body* b = obj->body;
  b->move_time = g_time_ticks;
  const Vec3 thrust{b->thrust[0], b->thrust[1], b->thrust[2]};
  b->engine_level = vec3_approx_length(&thrust);
  if (b->engine_level < FORMATION_K_LVL && !(b->flags & BODY_KEEP_ENGINE)) b->engine_level = FORMATION_K_LVL;
  const float main = b->flight_model ? b->flight_model->main_thrust : 0.0f;
  // Half of the main thrust gives 16. A model without main thrust gives 0 instead of a division by
  // zero, and reverse thrust is raised to 0 below.
  const float glow = main != 0.0f ? b->thrust[2] / main * FORMATION_K_GLOW : 0.0f;
  const intptr_t want = (intptr_t)std::trunc(std::fmax(glow, 0.0f));
  intptr_t& shown = c->slot[FORMATION_SLOT_GLOW];
  // The glow falls by 1 a call and rises by 2 without overshooting: shown 4 with 5 wanted becomes
  // 5, not 6.
  if (shown > want) shown -= 1;
  if (shown < want) shown = shown + 2 > want ? want : shown + 2;
  intptr_t& countdown = c->slot[SLOT_ANIM_COUNTDOWN];
  if (countdown > 0) countdown -= g_frame_ticks;
  Vec3 a = column(b->matrix, 0);
  vec3_normalize(&a);
  const Vec3 f = column(tug->body->matrix, 2);
  Vec3 z, x;
  // The craft's y axis takes the tug's forward direction, and its old x axis only settles the roll
  // about it. Crossing again for x makes the three axes square.
  vec3_cross(&a, &f, &z);
  vec3_normalize(&z);
  vec3_cross(&f, &z, &x);
  set_column(&b->matrix, 0, x);
  set_column(&b->matrix, 1, f);
  set_column(&b->matrix, 2, z);
  const float m = ctrl_slot_object(tug->controller, FORMATION_SLOT_FRONT) == obj ? FORMATION_RIDE_DISTANCE
                                                                                 : -FORMATION_RIDE_DISTANCE;
  b->velocity = Vec3{z.x * m, z.y * m, z.z * m};
  const Vec3d& tp = tug->body->position;
  place(b, Vec3d{tp.x + f.x * m, tp.y + f.y * m, tp.z + f.z * m});
}

void beh_keep_distance(WorldObject* obj) {
  if (!live(obj)) return;
  WorldObject* anchor = ctrl_slot_object(obj->controller, FORMATION_SLOT_ANCHOR);
  if (!live(anchor)) return;
  const double distance = (double)obj->controller->slot[FORMATION_SLOT_DISTANCE];
  const Vec3d& ap = anchor->body->position;
  const Vec3d& op = obj->body->position;
  Vec3d d{op.x - ap.x, op.y - ap.y, op.z - ap.z};
  double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // An object exactly on its anchor has no direction of its own, so the anchor's backward axis
  // stands in, with length 1 to keep the division valid.
  if (len == 0.0) {
    const Vec3 back = column(anchor->body->matrix, 2);
    d = Vec3d{-back.x, -back.y, -back.z};
    len = 1.0;
  }
  place(obj->body, Vec3d{ap.x + d.x / len * distance, ap.y + d.y / len * distance, ap.z + d.z / len * distance});
}
