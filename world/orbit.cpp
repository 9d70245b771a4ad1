// Orbits about planets and collision avoidance.
#include "world/orbit.h"

#include <cmath>

#include "app/app.h"
#include "app/dbg.h"
#include "math/mat4.h"
#include "script/hooks.h"
#include "world/flight.h"
#include "world/hooks.h"
#include "world/obj.h"
#include "world/step.h"
#include "world/tuning.h"

namespace {

Vec3 sub(const Vec3d& a, const Vec3d& b) { return {(float)(a.x - b.x), (float)(a.y - b.y), (float)(a.z - b.z)}; }
Vec3 minus(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 scaled(const Vec3& v, float k) { return {v.x * k, v.y * k, v.z * k}; }
Vec3 z_axis(const Mat4& m) { return {m.m[8], m.m[9], m.m[10]}; }

bool is_planet(const WorldObject* o) {
  const ObjectController* c = o->controller;
  return c && o->body && (c->flags & CTRL_RESPAWN) && c->contact_fn && c->contact_fn == g_world_hooks.contact_planet;
}

}  // namespace

void orbit_capture(WorldObject* obj) {
  Body* b = obj ? obj->body : nullptr;
  if (!b) return;
  for (WorldObject* p = g_world_tail_marker; p && p != &g_world_objects; p = p->next) {
    if (p == obj || !is_planet(p)) continue;
    Vec3 d = sub(p->body->position, b->position);
    const float dist = vec3_normalize(&d);
    // The planet's body reaches g_radius_scale times its surface: inside it the planet
    // pulls, and that is where a craft can orbit.
    if (!(dist < p->body->radius)) continue;
    const float surface = g_radius_scale != 0.0f ? p->body->radius / g_radius_scale : p->body->radius;
    obj->flags |= OBJ_ORBIT_BOUND;
    b->orbit_body = p;
    b->direction = d;
    b->altitude = dist - surface;
  }
}

bool orbit_velocity(WorldObject* obj, Vec3* out, uint8_t along_velocity) {
  Body* b = obj ? obj->body : nullptr;
  const WorldObject* planet = b ? b->orbit_body : nullptr;
  if (!planet || !planet->body || !out) return false;
  Vec3 r;
  if (along_velocity) {
    r = b->velocity;
    if (vec3_approx_length(&r) < ORBIT_K_SLOW)
      r = z_axis(b->matrix);
    else
      vec3_normalize(&r);
  } else {
    r = z_axis(planet->body->matrix);
  }
  Vec3 a, t;
  vec3_cross(&b->direction, &r, &a);
  if (!(vec3_normalize(&a) > 0.0f)) return false;  // the reference lies along the radius
  vec3_cross(&a, &b->direction, &t);
  // A zero radius scale or a craft at the planet's centre has no orbit: the velocity
  // keeps its last value.
  if (g_radius_scale == 0.0f) return false;
  const float centre = planet->body->radius / g_radius_scale + b->altitude;
  const float pull = planet->body->mass * ORBIT_K_GRAV / centre;
  if (!(centre > 0.0f) || !(pull >= 0.0f) || !std::isfinite(pull)) return false;
  *out = scaled(t, std::sqrt(pull) * ORBIT_K_ORBIT);
  return true;
}

void orbit_velocity_if_bound(WorldObject* obj) {
  if (!obj || !obj->body || !(obj->flags & OBJ_ORBIT_BOUND) || !obj->body->orbit_body) return;
  orbit_velocity(obj, &obj->body->velocity, 0);
}

void pilot_avoid_collision(WorldObject* obj) {
  Body* b = obj ? obj->body : nullptr;
  ObjectController* c = obj ? obj->controller : nullptr;
  WorldObject* p = c ? c->nearest : nullptr;
  if (!b || !p || !p->body || p == c->linked) return;
  if (p->move_fn && p->move_fn == g_world_hooks.dock_follow_update) return;
  const Body* pb = p->body;
  // A partner with no mass is as light as can be: the craft does not give way to it.
  if (!(pb->mass > 0.0f) || b->mass / pb->mass > AVOID_K_MASS) return;
  Vec3 d = sub(pb->position, b->position);
  const float radii = pb->radius + b->radius;

  if (b->flags & BODY_DRIVE) {
    const float dist = vec3_normalize(&d);
    const float gap = radii * AVOID_K_GAP - dist;
    // Two craft at one point have no line to be pushed apart along.
    if (!(gap > 0.0f) || !(dist > 0.0f)) return;
    const float f = AVOID_K_PUSH * g_frame_seconds * (gap * AVOID_K_PUSH > AVOID_K_PUSH_MAX ? AVOID_PUSH_CAP : gap);
    b->position.x -= d.x * f;
    b->position.y -= d.y * f;
    b->position.z -= d.z * f;
    return;
  }

  Vec3 rv = minus(b->velocity, pb->velocity);
  if (!(vec3_normalize(&rv) > 0.0f)) return;
  const float dist = vec3_normalize(&d);
  const float g = vec3_dot(&d, &rv);
  const float h = g >= 0.0f ? (g - AVOID_K_CLOSE_DOT) * 2.0f * radii : 2.0f * radii;
  // Two craft without size have no danger range: the thrust keeps its last value.
  if (!(h > 0.0f)) return;
  float l = dist / h;
  if (l > 1.0f) return;
  if (WorldObject* link = c->linked; link && link->body) {
    Vec3 to_link = sub(link->body->position, b->position);
    const float link_dist = vec3_normalize(&to_link);
    if (link_dist < dist) {
      const float u = vec3_dot(&d, &to_link);
      if (u > 0.0f && l < u) l = u;
    }
  }
  const FlightModel* fm = b->flight_model;
  const float main = fm ? std::fabs(fm->main_thrust) : 0.0f;
  const float s = l >= AVOID_K_SAFE ? (l - AVOID_K_SAFE) * 2.0f : 0.0f;
  float strength = (1.0f - s) * main * 2.0f;
  if (strength > main) strength = main;
  Vec3 e = minus(rv, d);
  if (vec3_length(&e) < AVOID_K_TINY)
    e = scaled(d, -1.0f);
  else
    vec3_normalize(&e);
  Vec3 local;
  mat4_unrotate_dir(&local, &e, &b->matrix);
  const Vec3 before{b->thrust[0], b->thrust[1], b->thrust[2]};
  Vec3 thrust = scaled(local, strength);
  if (strength < main) {
    Vec3 keep = before;
    const float length = vec3_normalize(&keep);
    const float k = std::fmin(length, main - strength);
    thrust = Vec3{thrust.x + keep.x * k, thrust.y + keep.y * k, thrust.z + keep.z * k};
  }
  b->thrust[0] = thrust.x;
  b->thrust[1] = thrust.y;
  b->thrust[2] = thrust.z;
  dbg_float_ok(b->thrust[2]);
}
