// Movement and station keeping: stopping, holding station on or following the second
// target, flying to world points or to offsets in the second target's frame, wandering,
// retreating, approaching objects and direct settings of thrust and velocity.
#include <cmath>

#include "ai/beh.h"
#include "ai/beh_tuning.h"
#include "ai/hooks.h"
#include "app/app.h"
#include "gfx/random.h"
#include "math/mat4.h"
#include "world/flight.h"
#include "world/steer.h"

using namespace beh;

namespace {

// A missing or dead object counts as standing still, so a caller that matches this velocity comes
// to a stop instead of reading a body that is not there.
Vec3 velocity_of(const WorldObject* o) { return living(o) ? o->body->velocity : Vec3{0, 0, 0}; }

// The point at an offset in the second target's frame (from its f64 position).
Vec3 offset_point(const WorldObject* s, AiArg x, AiArg y, AiArg z) {
  // The offset is only rotated by the target's matrix. The f64 position is added afterwards and
  // the sum narrowed once, so the point moves and turns with the target when it is worked out
  // again on each run.
  Vec3 off{(float)x, (float)y, (float)z}, r;
  mat4_rotate_dir(&r, &off, &s->body->matrix);
  const Vec3d& p = s->body->position;
  return {(float)(p.x + r.x), (float)(p.y + r.y), (float)(p.z + r.z)};
}

// The difference is taken in f64 against the craft's own position, so only the finished length is
// rounded to a float.
float distance_to(const WorldObject* obj, Vec3 p) {
  const Vec3d& o = obj->body->position;
  Vec3d d{p.x - o.x, p.y - o.y, p.z - o.z};
  return (float)vec3d_length(&d);
}

}  // namespace

// This holds no state and never ends by itself: each run asks for zero velocity again, and
// whatever lies below it on the stack has to wait.
BehaviourResult* ai_step_hold_still(BEH_ROUTINE_ARGS) {
  (void)step;
  pilot_match_velocity(obj, Vec3{0, 0, 0}, pilot_model(obj));
  return yield(out, 1);
}

// Two tests must pass in turn: the velocity match with zero (step 2), then the brake (step 3). A
// craft under the drive first goes through step 4, since the stop is only tried once BODY_DRIVE is
// clear.
BehaviourResult* ai_step_come_to_rest(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  for (;;) {
    switch (step) {
      case 0:
      case 1:
        if (b->flags & BODY_DRIVE) return yield(out, 4);
        step = 2;
        continue;
      case 2:
        if (pilot_match_velocity(obj, Vec3{0, 0, 0}, pilot_model(obj)) < BEH_REST_MATCHED) return yield(out, 2);
        step = 3;
        continue;
      case 3:
        // A brake result below the limit goes back to step 2 rather than 3, so the velocity is
        // matched again before the brake is tried once more.
        if (pilot_brake(obj) < BEH_REST_STOPPED) return yield(out, 2);
        return end(out, 1.0f);
      case 4:
        // The disengage is tried on each run until it succeeds. Until then the set speed is held
        // at 1 so that the drive does not carry the craft on at its old speed.
        if (drive_disengage(obj)) return yield(out, 1);
        b->set_speed = 1.0f;
        return yield(out, 4);
      default: return yield(out, 1, 0.0f);
    }
  }
}

// Step 1 matches the second target's velocity, or zero when there is none alive. Step 2 then holds
// station until BEH_STATION_HELD is reached, and does not return to the matching.
BehaviourResult* ai_step_hold_station(BEH_ROUTINE_ARGS) {
  WorldObject* s = obj->body->second_target;
  for (;;) {
    switch (step) {
      case 0:
      case 1:
        if (pilot_match_velocity(obj, velocity_of(s), pilot_model(obj)) < BEH_STATION_MATCHED) return yield(out, 1);
        step = 2;
        continue;
      case 2:
        if (pilot_hold_station(obj) < BEH_STATION_HELD) return yield(out, 2);
        return end(out, 1.0f);
      default: return yield(out, 1, 0.0f);
    }
  }
}

BehaviourResult* ai_step_brake(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  // Each axis loses a share of its thrust equal to the frame time, so the thrust fades instead of
  // cutting out: in a frame of 0.05 s, 200 becomes 190.
  for (float& t : b->thrust) t -= t * g_frame_seconds;
  if (obj->controller) obj->controller->nearest = nullptr;
  (void)step;
  return yield(out, 1);
}

BehaviourResult* ai_step_follow(BEH_ROUTINE_ARGS) {
  WorldObject* s = obj->body->second_target;
  (void)step;
  if (!living(s)) return end(out, 0.0f);
  // The stand-off is arg A, set up before the steering call because the follow profile stops the
  // craft at that distance. The routine then repeats until the target is no longer alive.
  StandoffFor keep(obj, to_int((double)arg_a));
  pilot_steer(obj, render_translation(s), &s->body->velocity, nullptr, speed_profile_follow);
  return yield(out, 1);
}

// Unlike the follow routine, this one does not end when the second target is lost: it yields with
// the value 0 and picks up again once there is a living one.
BehaviourResult* ai_step_steer_turn(BEH_ROUTINE_ARGS) {
  WorldObject* s = obj->body->second_target;
  (void)step;
  if (!living(s)) return yield(out, 1, 0.0f);
  pilot_steer(obj, offset_point(s, arg_a, arg_b, arg_c), &s->body->velocity, nullptr, speed_profile_default);
  // The facing call comes after the steering so that it has the last word on the turn: the craft
  // takes on the target's attitude rather than the one that flying to the point would give it.
  if (obj->controller && obj->controller->slot[8] > 6) pilot_face_direction(obj, &s->body->matrix, pilot_model(obj));
  return yield(out, 1);
}

BehaviourResult* ai_step_fly_offset(BEH_ROUTINE_ARGS) {
  WorldObject* s = obj->body->second_target;
  if (!living(s)) return end(out, 0.0f);
  // The point is worked out afresh on each run, in both steps, so the approach and the drift test
  // follow a target that moves or turns.
  Vec3 p = offset_point(s, arg_a, arg_b, arg_c);
  switch (step) {
    case 0:
    case 1: return yield(out, pilot_approach(obj, p, &s->body->velocity, BEH_OFFSET_RADIUS) < BEH_OFFSET_NEAR ? 1 : 2);
    case 2:
      if (pilot_match_velocity(obj, s->body->velocity, body_model(obj)) < BEH_OFFSET_MATCHED) return yield(out, 2);
      // Matching the velocity takes time, in which the craft can slide off the point. If it is now
      // farther away than BEH_OFFSET_DRIFT it approaches again, and only a craft that is both
      // matched and close ends with 1.
      if (distance_to(obj, p) > BEH_OFFSET_DRIFT) return yield(out, 1);
      return end(out, 1.0f);
    default: return yield(out, 1, 0.0f);
  }
}

// The point is fixed in the world, but the approach and the final match are made relative to the
// second target's velocity while it lives. Without one the craft ends at rest.
BehaviourResult* ai_step_approach_point(BEH_ROUTINE_ARGS) {
  WorldObject* s = obj->body->second_target;
  const Vec3* sv = living(s) ? &s->body->velocity : nullptr;
  for (;;) {
    switch (step) {
      case 0:
      case 1:
        // A craft under the drive is brought to rest first by a pushed behaviour. The return is to
        // step 2, past this test.
        if (obj->body->flags & BODY_DRIVE) return push(out, BEH_COME_TO_REST, 0, 0, 1, 2);
        step = 2;
        continue;
      case 2: {
        Vec3 p{(float)arg_a, (float)arg_b, (float)arg_c};
        return yield(out, pilot_approach(obj, p, sv, BEH_POINT_RADIUS) < BEH_POINT_NEAR ? 2 : 3);
      }
      case 3:
        if (pilot_match_velocity(obj, velocity_of(s), body_model(obj)) < BEH_POINT_MATCHED) return yield(out, 3);
        return end(out, 1.0f);
      default: return yield(out, 1, 0.0f);
    }
  }
}

BehaviourResult* ai_step_wander(BEH_ROUTINE_ARGS) {
  (void)step;
  // Each coordinate is drawn around the world origin, not around the craft: a draw of 75 gives (75
  // - 50) * 8000 = 200000. Three separate statements fix the order of the draws, which the
  // arguments of one call would leave open.
  AiArg x = (sw_rand() % 100 - 50) * 8000;
  AiArg y = (sw_rand() % 100 - 50) * 8000;
  AiArg z = (sw_rand() % 100 - 50) * 8000;
  // Coming back to step 1 draws the next point, so the wandering goes on until something else
  // takes it off the stack.
  return push(out, BEH_FLY_TO_POINT, x, y, z, 1);
}

BehaviourResult* ai_step_retreat_from_point(BEH_ROUTINE_ARGS) {
  // The point is the position of the object that arg A names (an argument that names no
  // object of the pool gives the world origin: data never becomes an address read here).
  WorldObject* from = ai_arg_object(arg_a);
  Vec3 point = from && from->body ? translation(from) : Vec3{0, 0, 0};
  Vec3 own{0, 0, 0};
  // The controller's position is used when it has a root; otherwise the craft's own translation
  // stands in.
  if (obj->controller && obj->controller->root) {
    const Vec3d& p = obj->controller->position;
    own = Vec3{(float)p.x, (float)p.y, (float)p.z};
  } else {
    own = translation(obj);
  }
  Vec3 away{own.x - point.x, own.y - point.y, own.z - point.z};
  float d = vec3_length(&away);
  switch (step) {
    case 0:
    case 1: {
      int32_t n = to_int(d);
      // The limits are fixed from the distance at the start: from 1000 away they are 500 and 2000.
      // The point itself is read again on each run, so an object that gives chase can still bring
      // the distance under the lower limit.
      locals[0] = n / 2;
      locals[1] = n;
      locals[2] = (AiArg)n * 2;
      return yield(out, 2);
    }
    case 2: {
      // The aim lies twice the outer limit from the point, so the craft does not slow for it
      // before it has got away: a start at 1000 gives 4000, or BEH_RETREAT_MIN_LEAD if that is
      // more.
      double lead = std::fmax(2.0 * (double)locals[2], BEH_RETREAT_MIN_LEAD);
      Vec3 u = away;
      // A craft exactly on the point has no direction away from it, so its own z axis is used. The
      // negated test also catches a length that is not a number.
      if (!(vec3_normalize(&u) > 0.0f)) u = z_axis(obj);
      Vec3 aim{point.x + (float)(lead * u.x), point.y + (float)(lead * u.y), point.z + (float)(lead * u.z)};
      pilot_approach(obj, aim, nullptr, BEH_RETREAT_RADIUS);
      // Falling below half the starting distance ends the retreat with 0, as failed; passing twice
      // that distance ends it with 1.
      if (d < (float)locals[0]) return end(out, 0.0f);
      if (d > (float)locals[2]) return end(out, 1.0f);
      return yield(out, 2);
    }
    default: return yield(out, 1, 0.0f);
  }
}

BehaviourResult* ai_step_approach_turning(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  WorldObject* t = ai_arg_object(arg_b);
  // An object named by arg B becomes the target and stays so for later runs; without one the
  // current target is used. The test for a living target comes after this choice.
  if (t)
    b->target = t;
  else
    t = b->target;
  (void)step;
  if (!living(t)) return yield(out, 1, 0.0f);
  float s = (float)arg_a;
  if (arg_a == BEH_SPECIAL_STANDOFF) s = t->body->radius - BEH_TURNING_MARGIN;
  Vec3 rel = aim_at_f64(obj, t);
  Vec3 rel_world{(float)(t->body->position.x - b->position.x), (float)(t->body->position.y - b->position.y),
                 (float)(t->body->position.z - b->position.z)};
  Vec3 tp = translation(t), tz = z_axis(t);
  // A positive s puts the aim behind the target along its z axis: a target at z 1000 facing along
  // +z with s = 300 gives an aim at z 700. A negative s puts it in front.
  Vec3 aim{tp.x - tz.x * s, tp.y - tz.y * s, tp.z - tz.z * s};
  float f = pilot_steer(obj, aim, nullptr, &rel_world, speed_profile_follow);
  // The nose is turned to the target itself only when the steering result is above
  // BEH_TURNING_NEAR; below that the turn is left to the steering.
  if (f > BEH_TURNING_NEAR) pilot_turn_towards(obj, rel, body_model(obj));
  return yield(out, 1);
}

BehaviourResult* ai_step_approach_profile(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  if (WorldObject* s = living_arg(arg_b)) b->second_target = s;
  WorldObject* s = b->second_target;
  // With no distance given, one is derived from both radii and the craft's yaw rate. That needs a
  // living target, because its radius is read.
  if (arg_a == 0 && living(s)) {
    int32_t a = to_int(BEH_PROFILE_K1 - (s->body->radius + b->radius) * BEH_PROFILE_K2);
    arg_a = over_rate((double)a * BEH_PROFILE_K3, body_model(obj)->yaw_rate, BEH_PROFILE_K4);
  }
  for (;;) {
    switch (step) {
      case 0:
      case 1:
        locals[0] = 0;
        // This approach is valid only inside the orbit sphere of the second target itself;
        // anywhere else it ends at once with 0.
        if (!(b->flags & BODY_IN_ORBIT_SPHERE) || !s || s != b->orbit_body) return end(out, 0.0f);
        step = 2;
        continue;
      case 2: {
        // Step 2 steers for 11 runs, and the twelfth goes back to step 1, which resets the count
        // and checks the sphere again.
        if (++locals[0] > 11) return yield(out, 1);
        if (!living(s)) return end(out, 0.0f);
        StandoffFor keep(obj, to_int((double)arg_a));
        pilot_steer(obj, translation(s), nullptr, nullptr, speed_profile_follow);
        if (approx_distance(s, obj) < (float)arg_a) return end(out, 1.0f);
        return yield(out, 2);
      }
      default: return yield(out, 1, 0.0f);
    }
  }
}

BehaviourResult* ai_step_head_beside_target(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  if (WorldObject* a = living_arg(arg_a)) b->second_target = b->target = a;
  WorldObject* t = b->target;
  (void)step;
  if (!living(t)) return end(out, 0.0f);
  Vec3 tp = render_translation(t), op = translation(obj), x = x_axis(obj);
  // The aim is shifted by two target radii against the craft's own x axis, so a radius of 50 makes
  // it pass 100 to the side of the centre instead of running into it.
  float k = 2.0f * t->body->radius;
  Vec3 dir = to_body(obj, Vec3{tp.x - op.x - k * x.x, tp.y - op.y - k * x.y, tp.z - op.z - k * x.z});
  const FlightModel* fm = body_model(obj);
  pilot_turn_towards(obj, dir, fm);
  b->thrust[2] = fm->main_thrust;
  return yield(out, 1);
}

BehaviourResult* ai_step_match_velocity(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  if (WorldObject* s = living_arg(arg_b)) b->second_target = s;
  // A living target takes precedence; the second target is the reference only when there is none.
  WorldObject* ref = living(b->target) ? b->target : b->second_target;
  (void)step;
  // Without a reference the craft waits with its thrust off.
  if (!living(ref)) return yield(out, 1);
  if (obj->controller) obj->controller->linked = ref;
  b->flags |= BODY_DIRECT_THRUST;
  // The velocity difference, turned into the craft's frame, serves directly as the thrust demand,
  // so the thrust fades as the two velocities meet.
  Vec3 dv = to_body(obj, Vec3{ref->body->velocity.x - b->velocity.x, ref->body->velocity.y - b->velocity.y,
                              ref->body->velocity.z - b->velocity.z});
  float m = std::fabs(body_model(obj)->main_thrust), lat = m * BEH_MATCH_LATERAL;
  // Each axis is clamped both ways: with a lateral limit of 200, a difference of 500 asks for 200
  // and one of -50 stays -50.
  b->thrust[0] = std::fmax(-lat, std::fmin(dv.x, lat));
  b->thrust[1] = std::fmax(-lat, std::fmin(dv.y, lat));
  b->thrust[2] = std::fmax(-m, std::fmin(dv.z, m));
  return yield(out, 1);
}

BehaviourResult* ai_step_throttle_to_speed(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  (void)step;
  b->thrust[0] = b->thrust[1] = b->thrust[2] = 0.0f;
  // The thrust is all or nothing. With arg A at 300, a speed of 299 gets the full main thrust and
  // 300 gets none; a craft that is too fast coasts and is not braked.
  if (b->speed < (float)arg_a) b->thrust[2] = body_model(obj)->main_thrust;
  return yield(out, 1);
}

BehaviourResult* ai_step_set_velocity_z_neg(BEH_ROUTINE_ARGS) {
  (void)step;
  // Only the z component in world axes is overwritten, on every run, so other changes to it do not
  // last while x and y are left alone.
  obj->body->velocity.z = -8000.0f;
  return yield(out, 1);
}

BehaviourResult* ai_step_set_velocity_z_pos(BEH_ROUTINE_ARGS) {
  (void)step;
  // The mirror of the routine above, along +z.
  obj->body->velocity.z = 8000.0f;
  return yield(out, 1);
}
