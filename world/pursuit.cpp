// The pursuit check.
#include "world/pursuit.h"

#include <cmath>

#include "math/vec.h"
#include "world/flight.h"
#include "world/obj.h"
#include "world/steer.h"
#include "world/tuning.h"

uint8_t g_no_drive_pursuit;

namespace {

Vec3 sub(Vec3d a, Vec3d b) { return {(float)(a.x - b.x), (float)(a.y - b.y), (float)(a.z - b.z)}; }

Vec3d position_copy(const WorldObject* o) { return o->controller ? o->controller->position : o->body->position; }

}  // namespace

uint8_t pilot_pursuit_check(WorldObject* pursuer, WorldObject* target) {
  if (!pursuer || !target || !pursuer->body || !target->body) return 0;
  const Body* p = pursuer->body;
  const Body* t = target->body;
  const FlightModel* fm = p->flight_model;
  if (g_no_drive_pursuit || (p->flags & BODY_SHAKEN) || !fm || fm->drive_top_speed == 0.0f) return 0;
  Vec3 d = sub(position_copy(target), position_copy(pursuer));
  if (t->flags & BODY_DRIVE) {
    // Under its drive the target moves along its nose at its drive speed.
    Vec3 run{t->matrix.m[8] * t->thrust[2], t->matrix.m[9] * t->thrust[2], t->matrix.m[10] * t->thrust[2]};
    if (vec3_dot(&d, &run) > 0.0f) return 255;
  }
  // The distance the pursuer covers while it turns; turn rates that damage has cut to
  // nothing give no allowance rather than a division by zero.
  float rates = fm->roll_rate + fm->yaw_rate;
  float turn = rates > PURSUIT_MIN_RATES ? PURSUIT_TURN_DIST * (PURSUIT_TURN / rates) : 0.0f;
  float gap = std::fmax(vec3_length(&d) - turn, 0.0f);
  // Planets and stations carry the respawn flag: within one's body the drive is not asked for.
  const bool station = target->controller && (target->controller->flags & CTRL_RESPAWN);
  if (station && gap <= t->radius) return 0;
  if (fm->max_speed > 0.0f ? gap > PURSUIT_FAR_TIME * fm->max_speed : gap > 0.0f) return 255;
  if (gap - t->radius > PURSUIT_FAR) return 255;
  Vec3 rv{p->velocity.x - t->velocity.x, p->velocity.y - t->velocity.y, p->velocity.z - t->velocity.z};
  if (pursuer->flags & OBJ_ORBIT_BOUND) return 0;
  if (vec3_length(&rv) > PURSUIT_TURN_DIST && gap > PURSUIT_SEP && vec3_dot(&rv, &d) < 0.0f) return 255;
  return 0;
}

void drive_steer_to_point(WorldObject* obj, Vec3 point) {
  Body* b = obj ? obj->body : nullptr;
  const FlightModel* fm = b ? b->flight_model : nullptr;
  if (!fm) return;
  Vec3 d{point.x - b->matrix.m[12], point.y - b->matrix.m[13], point.z - b->matrix.m[14]};
  const float dist = vec3_normalize(&d);
  b->set_speed = std::fmin(dist / DRIVE_POINT_SECONDS, fm->drive_top_speed);
  if (dist > 0.0f) pilot_turn_towards(obj, d, fm);
}

void pilot_lead_direction(Vec3* dir, Vec3* other) {
  if (!dir || !other) return;
  Vec3 a = *dir, o = *other;
  const float la = vec3_normalize(&a), lo = vec3_normalize(&o);
  if (!(la > 0.0f) || !(lo > 0.0f)) return;
  const float c = std::fmax(-1.0f, std::fmin(1.0f, vec3_dot(&a, &o)));
  const float angle = (float)(std::acos(c) / MATH_DEG_TO_RAD);
  if (angle < LEAD_BAND_MIN || angle > LEAD_BAND_MAX) return;
  // The unit vector across dir toward other, then other at the band's edge from dir.
  Vec3 across{o.x - a.x * c, o.y - a.y * c, o.z - a.z * c};
  if (!(vec3_normalize(&across) > 0.0f)) return;
  const double edge = LEAD_BAND_MAX * MATH_DEG_TO_RAD;
  const float ca = (float)std::cos(edge), sa = (float)std::sin(edge);
  *other = Vec3{(a.x * ca + across.x * sa) * lo, (a.y * ca + across.y * sa) * lo, (a.z * ca + across.z * sa) * lo};
}
