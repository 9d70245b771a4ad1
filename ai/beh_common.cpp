// The helpers the behaviours share: results, positions and aims, fire through a launcher's
// cone, the attacker rule, the standoff field and guarded divisions.
#include <cmath>

#include "ai/beh.h"
#include "ai/beh_tuning.h"
#include "ai/tactic.h"
#include "app/app.h"
#include "combat/fire.h"
#include "combat/launcher.h"
#include "combat/target.h"
#include "math/mat4.h"
#include "world/flight.h"
#include "world/steer.h"

namespace beh {

// Supplies the geometry, firing and lookup steps from which the behaviour routines are built. Aims
// are vectors in the firing object's body frame: aim_at produces one, and fire_at and aim_launcher
// consume it. The position helpers dereference the body unchecked, so callers first establish it
// with living or living_arg. The standoff helpers tolerate a missing controller, and the
// flight-model lookups fall back from one source to the other.
int32_t ticks() { return (int16_t)g_frame_ticks; }

WorldObject* living_arg(AiArg arg) {
  WorldObject* o = ai_arg_object(arg);
  return living(o) ? o : nullptr;
}

Vec3 translation(const WorldObject* o) {
  const float* m = o->body->matrix.m;
  return {m[12], m[13], m[14]};
}
Vec3 render_translation(const WorldObject* o) {
  if (!o->controller) return translation(o);
  const float* m = o->controller->render_matrix.m;
  return {m[12], m[13], m[14]};
}
Vec3 z_axis(const WorldObject* o) {
  const float* m = o->body->matrix.m;
  return {m[8], m[9], m[10]};
}
Vec3 x_axis(const WorldObject* o) {
  const float* m = o->body->matrix.m;
  return {m[0], m[1], m[2]};
}

// Rotates only, so it suits directions and differences of positions, not a world position itself.
Vec3 to_body(const WorldObject* obj, Vec3 world) {
  Vec3 local;
  mat4_unrotate_dir(&local, &world, &obj->body->matrix);
  return local;
}

Vec3 aim_at(const WorldObject* obj, const WorldObject* t) {
  Vec3 a = translation(t), b = translation(obj);
  return to_body(obj, Vec3{a.x - b.x, a.y - b.y, a.z - b.z});
}

Vec3 aim_at_f64(const WorldObject* obj, const WorldObject* t) {
  const Vec3d& a = t->body->position;
  const Vec3d& b = obj->body->position;
  // The subtraction is done in double before narrowing. Positions 16777217 and 16777216 differ by
  // 1 here, while as floats both would round to the same value.
  return to_body(obj, Vec3{(float)(a.x - b.x), (float)(a.y - b.y), (float)(a.z - b.z)});
}

double distance_f64(const WorldObject* a, const WorldObject* b) {
  Vec3d d{a->body->position.x - b->body->position.x, a->body->position.y - b->body->position.y,
          a->body->position.z - b->body->position.z};
  return vec3d_length(&d);
}

float approx_distance(const WorldObject* a, const WorldObject* b) {
  Vec3 p = translation(a), q = translation(b);
  Vec3 d{p.x - q.x, p.y - q.y, p.z - q.z};
  return vec3_approx_length(&d);
}

bool fire_at(WorldObject* obj, WorldObject* t, Vec3 aim, Launcher* l) {
  if (!l) return false;
  // Only 255 counts as inside the cone. Being inside is not enough for true: launcher_fire can
  // still refuse the shot.
  if (sensor_cone_contains(obj, aim.x, aim.y, aim.z, l->direction, l) != 255) return false;
  return launcher_fire(t, aim.x, aim.y, aim.z, obj, l) == FIRE_OK;
}

float aim_launcher(WorldObject* obj, Launcher* l, Vec3 aim) {
  if (!l) return 0.0f;
  Mat4 m;
  mount_aim_matrix(l->direction, &m, aim.x, aim.y, aim.z);
  return pilot_set_axes_from_dir(obj, &m);
}

// When the rule does not apply, t comes back untested and may be null or dead, so callers must
// check the result.
WorldObject* attacker_rule(WorldObject* obj, WorldObject* t) {
  const ObjectController* c = obj->controller;
  if (c && living(c->target) && c->target != t && c->target_aux > 0) return c->target;
  return t;
}

WorldObject* attacker_rule_or_same(WorldObject* obj, WorldObject* t) {
  const ObjectController* c = obj->controller;
  // The timer matters only for an attacker other than t; for the same object the result is t
  // either way.
  if (c && living(c->target) && (c->target == t || c->target_aux > 0)) return c->target;
  return t;
}

int32_t standoff(const WorldObject* obj) { return obj->controller ? (int32_t)obj->controller->slot[SLOT_STANDOFF] : 0; }
void set_standoff(WorldObject* obj, int32_t d) {
  if (obj->controller) obj->controller->slot[SLOT_STANDOFF] = d;
}

// The old value is read in the initialiser list, before the body overwrites it, and kept at full
// slot width. The guard must be a named local, since a temporary would put the value back at once.
StandoffFor::StandoffFor(WorldObject* o, int32_t d)
    : obj(o), saved(o->controller ? o->controller->slot[SLOT_STANDOFF] : 0) {
  set_standoff(o, d);
}
StandoffFor::~StandoffFor() {
  // The controller is tested again because it may have changed since construction; the object
  // itself must outlive the guard.
  if (obj->controller) obj->controller->slot[SLOT_STANDOFF] = saved;
}

int32_t to_int(double v) {
  if (!(v == v)) return 0;
  // Converting an out-of-range double to an integer is undefined in C++, so both ends are held
  // first. In range the fraction is dropped: -3.7 gives -3.
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return (int32_t)v;
}

int32_t over_rate(double num, float rate, float k) {
  double den = (double)rate - (double)k;
  // The negated test also sends a NaN rate to 0. With num 900, rate 5 and k 2 the result is 300,
  // provided 3 exceeds BEH_MIN_RATE.
  if (!(den > BEH_MIN_RATE)) return 0;
  return to_int(num / den);
}

int32_t tactic_now(WorldObject* obj) { return ai_choose_tactic(obj, nullptr); }

const FlightModel* pilot_model(const WorldObject* obj) {
  AiPilot* p = obj_pilot(obj);
  return p ? &p->flight_model : obj->body->flight_model;
}
const FlightModel* body_model(const WorldObject* obj) {
  // The reverse preference of pilot_model. The result is null when the body has no model and there
  // is no pilot.
  return obj->body->flight_model ? obj->body->flight_model : pilot_model(obj);
}

}  // namespace beh

void ai_thrust_cancel_velocity(WorldObject* obj) {
  Body* b = obj->body;
  const FlightModel* fm = beh::body_model(obj);
  mat4_unrotate_dir(&b->local_velocity, &b->velocity, &b->matrix);
  // The absolute value keeps the limits below in order, as a negative thrust would swap them.
  // Without a model the limit is 0 and so is the thrust.
  float m = fm ? std::fabs(fm->main_thrust) : 0.0f;
  float lat = m * 2.0f / BEH_CANCEL_LATERAL_DIV;
  const Vec3& v = b->local_velocity;
  // Thrust opposes velocity axis by axis. With a lateral limit of 10, a drift of 25 gives -10 and
  // a drift of 4 gives -4, so the push fades as the craft slows.
  b->thrust[0] = -std::fmax(-lat, std::fmin(v.x, lat));
  b->thrust[1] = -std::fmax(-lat, std::fmin(v.y, lat));
  b->thrust[2] = std::fmax(-m, std::fmin(-v.z, m));
}
