// The pursuit check.
#include "world/pursuit.h"

#include <cmath>

#include "math/vec.h"
#include "world/flight.h"
#include "world/obj.h"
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
  const bool station = target->controller && (target->controller->flags & CTRL_HIDDEN);
  if (station && gap <= t->radius) return 0;
  if (fm->max_speed > 0.0f ? gap > PURSUIT_FAR_TIME * fm->max_speed : gap > 0.0f) return 255;
  if (gap - t->radius > PURSUIT_FAR) return 255;
  Vec3 rv{p->velocity.x - t->velocity.x, p->velocity.y - t->velocity.y, p->velocity.z - t->velocity.z};
  if (pursuer->flags & OBJ_ORBIT_BOUND) return 0;
  if (vec3_length(&rv) > PURSUIT_TURN_DIST && gap > PURSUIT_SEP && vec3_dot(&rv, &d) < 0.0f) return 255;
  return 0;
}
