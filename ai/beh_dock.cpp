// The docking and coupling behaviours and the intercept (see ai/beh_dock.h).
#include "ai/beh_dock.h"

#include <cmath>

#include "ai/dock.h"
#include "ai/dock_tuning.h"
#include "math/mat4.h"
#include "script/hooks.h"
#include "world/flight.h"
#include "world/hooks.h"
#include "world/msg.h"
#include "world/part.h"
#include "world/steer.h"

using namespace beh;

namespace {

// The partner: a living object argument becomes the second target.
WorldObject* partner_of(WorldObject* obj, AiArg arg) {
  // The argument is written to the body, so a later call without a living one keeps the same
  // partner. The final approach depends on this: it is pushed with argument C zero.
  if (WorldObject* p = living_arg(arg)) obj->body->second_target = p;
  WorldObject* s = obj->body->second_target;
  return living(s) && s->controller ? s : nullptr;
}

// The point of that index, or null past either end (the list operations clamp; the
// docking steps do not).
AttachPoint* nth(const WorldObject* obj, AiArg index) {
  // An index equal to the count is already past the end: with 2 points only 0 and 1 pass.
  if (index < 0 || index >= dock_point_count(obj)) return nullptr;
  return dock_point_get(obj, (int32_t)index);
}

// The pair still serves this docking: both points free, or coupled with each other.
bool pair_ok(const WorldObject* obj, const WorldObject* s, AiArg own, AiArg partner) {
  if (dock_points_free(obj, s, (int32_t)own, (int32_t)partner)) return true;
  const AttachPoint* a = nth(obj, own);
  const AttachPoint* b = nth(s, partner);
  // Coupled points count as well, because a pair stops being free the moment it couples, and the
  // last check of the docking must still accept it.
  return a && b && (a->flags & ATTACH_COUPLED) && a->partner_point == b;
}

// The stand-off of the approach: K1 - r x K2 (500,000 above K3) plus r, r both radii.
float stand_off(const WorldObject* obj, const WorldObject* s) {
  const float r = s->body->radius + obj->body->radius;
  float d = DOCK_BEH_K1 - r * DOCK_BEH_K2;
  if (d > DOCK_BEH_K3) d = DOCK_BEH_FAR;
  return d + r;
}

// Each column takes four floats, so column 2, the z axis, is read from m[8], m[9] and m[10].
Vec3 column(const Mat4& m, int c) { return Vec3{m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2]}; }

// The body flight model's rates capped for one turn and put back after it.
struct CappedRates {
  // The caps last only as long as the enclosing block, so callers wrap just the turn in braces and
  // the steering after it gets the full rates. Rates at or below the threshold stay as they are,
  // and without a flight model nothing is changed or restored.
  FlightModel* fm;
  float yaw, roll;
  CappedRates(WorldObject* obj, bool cap_yaw) : fm(obj->body->flight_model), yaw(0), roll(0) {
    if (!fm) return;
    yaw = fm->yaw_rate;
    roll = fm->roll_rate;
    if (cap_yaw && fm->yaw_rate > DOCK_FINAL_K11) fm->yaw_rate = DOCK_FINAL_CAP;
    if (fm->roll_rate > DOCK_FINAL_K11) fm->roll_rate = DOCK_FINAL_CAP;
  }
  ~CappedRates() {
    if (!fm) return;
    fm->yaw_rate = yaw;
    fm->roll_rate = roll;
  }
};

// A part-node argument: null unless it names a slot of the part pool that is in use.
PartNode* part_arg(AiArg arg) {
  const uintptr_t first = reinterpret_cast<uintptr_t>(part_pool_slot(0));
  const uintptr_t last = reinterpret_cast<uintptr_t>(part_pool_slot(PART_POOL_SIZE - 1));
  const uintptr_t a = static_cast<uintptr_t>(arg);
  // The address is checked as a plain integer before it is dereferenced. It must lie between the
  // first and last slot and a whole number of nodes from the first; an address 8 bytes into a slot
  // fails the remainder test.
  if (!arg || a < first || a > last || (a - first) % sizeof(PartNode) != 0) return nullptr;
  PartNode* p = reinterpret_cast<PartNode*>(a);
  return (p->flags & PART_IN_USE) ? p : nullptr;
}

}  // namespace

// Step 1 picks the pair, 2 flies to the stand-off, 4 links and aligns, 5 makes the final approach
// and 6 judges it. Each push names the step to resume at. A failure after the choice goes back to
// step 1, which picks a pair again; only a missing partner or pair ends with 0.0.
BehaviourResult* ai_step_dock(BEH_ROUTINE_ARGS) {
  drive_disengage(obj);
  WorldObject* s = partner_of(obj, arg_c);
  if (!s) return end(out, 0.0f);
  const AiArg own = locals[0], partner = locals[1];
  switch (step) {
    case 0:
    case 1: {
      // Arguments count from 1 so that 0 can mean no preference: 3 becomes index 2, while 0
      // becomes -1 and leaves the choice to dock_pick_pair.
      int16_t ia = arg_a > 0 ? (int16_t)(arg_a - 1) : (int16_t)-1;
      int16_t ib = arg_b > 0 ? (int16_t)(arg_b - 1) : (int16_t)-1;
      dock_pick_pair(obj, s, &ia, &ib);
      if (ia < 0 || ib < 0) return end(out, 0.0f);
      locals[0] = ia;
      locals[1] = ib;
      msg_post(obj->mailbox, obj->mailbox, 0, MSG_RELEASE_DOCKING, 0, nullptr);
      return yield(out, 2);
    }
    case 2: {
      const AttachPoint* p = nth(s, partner);
      if (!p) return yield(out, 1, 0.0f);
      const float d = stand_off(obj, s);
      const Vec3 dir = dock_point_axis(p);
      // The axis is in the partner's own frame, so the offset is too. It fills all three
      // arguments, leaving no room to pass the partner.
      return push(out, BEH_FLY_OFFSET, to_int(dir.x * d), to_int(dir.y * d), to_int(dir.z * d), 3);
    }
    case 3: return yield(out, 4);
    case 4: {
      // The flight took many calls, and another craft may have taken either point meanwhile.
      if (!pair_ok(obj, s, own, partner)) return yield(out, 1);
      WorldObject* self = obj;
      // The payload is the pointer itself, which is why the size is that of self and not of the
      // object.
      msg_post(obj->mailbox, s->mailbox, 0, MSG_LINK_OBJECT, (int32_t)sizeof self, &self);
      obj->controller->linked = s;
      if (g_world_hooks.director_trigger) g_world_hooks.director_trigger(obj, s, 0);
      return push(out, BEH_DOCK_ALIGN, own, partner, ai_arg_from_object(s), 5);
    }
    case 5:
      if (!pair_ok(obj, s, own, partner)) return yield(out, 1);
      return push(out, BEH_DOCK_FINAL, own, partner, 0, 6);
    case 6:
      // The child's value alone is not enough: the pair must still be free or coupled together,
      // otherwise the docking starts over.
      if (value >= DOCK_BEH_K4 && pair_ok(obj, s, own, partner)) return end(out, 1.0f);
      return yield(out, 1);
    default: return yield(out, 1, 0.0f);
  }
}

BehaviourResult* ai_step_dock_object(BEH_ROUTINE_ARGS) {
  // Step and locals are passed through, so the docking's whole sequence runs under this id with
  // its pair kept in the same two locals.
  return ai_step_dock(out, obj, step, value, locals, 0, 0, ai_arg_from_object(living_arg(arg_a)));
}

// Brings the two ports together by moving the craft only; the attitude is tested but not turned
// here. Ends with 1.0 when the position is good enough and 0.0 when the attitude is too far off.
BehaviourResult* ai_step_dock_align(BEH_ROUTINE_ARGS) {
  WorldObject* s = partner_of(obj, arg_c);
  const AttachPoint* a = s ? nth(obj, arg_a) : nullptr;
  const AttachPoint* b = s ? nth(s, arg_b) : nullptr;
  if (!a || !b) return end(out, 0.0f);
  Mat4 m;
  dock_point_matrix(&m, &s->body->matrix, a, b);
  for (;;) {
    switch (step) {
      case 0:
      case 1: {
        if (!pair_ok(obj, s, arg_a, arg_b)) return yield(out, 1);
        if (mat3_rotation_cosine(&m, &obj->body->matrix) < DOCK_ALIGN_K1) return end(out, 0.0f);
        step = 2;
        continue;
      }
      case 2: {
        Vec3 pw, ow;
        mat4_rotate_dir(&pw, &b->position, &s->body->matrix);
        mat4_rotate_dir(&ow, &a->position, &obj->body->matrix);
        const Vec3 rt = render_translation(s);
        // With its centre here and its present attitude, the craft's port lies on the partner's.
        // If the partner's port is 50 ahead of its centre and the craft's is 20 behind its own,
        // the centres end up 70 apart.
        const Vec3 target{rt.x + pw.x - ow.x, rt.y + pw.y - ow.y, rt.z + pw.z - ow.z};
        const float f = pilot_follow_offset(obj, target, column(m, 2), &s->body->velocity, DOCK_ALIGN_RADIUS);
        // Clears the turn inputs after the steering call, so this step leaves only the movement.
        obj->pitch = obj->yaw = obj->roll = 0.0f;
        const AiArg c = locals[0]++;
        // After DOCK_ALIGN_RETEST calls the next one resets the counter and returns to step 1,
        // which tests the pair and the attitude again.
        if (c < DOCK_ALIGN_RETEST) return f >= DOCK_ALIGN_K2 ? end(out, 1.0f) : yield(out, 2);
        locals[0] = 0;
        return yield(out, 1);
      }
      default: return yield(out, 1, 0.0f);
    }
  }
}

// Step 2 points the nose, step 3 rolls the ports into line and tries to couple, and a nose that
// drifts off sends it back to step 2. All geometry is computed anew on each call because both
// craft may move.
BehaviourResult* ai_step_dock_final(BEH_ROUTINE_ARGS) {
  WorldObject* s = partner_of(obj, arg_c);
  const AttachPoint* a = s ? nth(obj, arg_a) : nullptr;
  const AttachPoint* b = s ? nth(s, arg_b) : nullptr;
  if (!a || !b) return end(out, 0.0f);
  Body* ob = obj->body;
  const Body* sb = s->body;
  // The geometry, before every step.
  Mat4 m;
  dock_point_matrix(&m, &sb->matrix, a, b);
  locals[0] = to_int((DOCK_FINAL_K1 - mat3_rotation_cosine(&m, &ob->matrix)) * DOCK_FINAL_K2);
  const float mis = (float)locals[0];
  Vec3 pw, ow;
  mat4_rotate_dir(&pw, &b->position, &sb->matrix);
  mat4_rotate_dir(&ow, &a->position, &ob->matrix);
  // The positions are subtracted in double precision and only the small difference is narrowed,
  // which keeps the port distance exact far from the origin.
  const Vec3 d{(float)(sb->position.x + pw.x - (ob->position.x + ow.x)),
               (float)(sb->position.y + pw.y - (ob->position.y + ow.y)),
               (float)(sb->position.z + pw.z - (ob->position.z + ow.z))};
  const float dist = vec3_length(&d);
  // Ports that already coincide have no direction; the zero vector avoids a division by zero.
  const Vec3 u = dist > 0.0f ? Vec3{d.x / dist, d.y / dist, d.z / dist} : Vec3{0.0f, 0.0f, 0.0f};
  const Vec3 local_axis = dock_point_axis(b);
  Vec3 axis;
  mat4_rotate_dir(&axis, &local_axis, &sb->matrix);
  const float q = vec3_dot(&axis, &u) - DOCK_FINAL_K4;
  const float along = q * dist * DOCK_FINAL_K3;
  // The link is decided again on every call, so the value set before the alignment does not last
  // through the approach.
  obj->controller->linked = along >= ob->radius && q >= DOCK_FINAL_K1 ? nullptr : s;
  const float e = stand_off(obj, s);
  // The height above the partner's port along its axis. The distance along the axis is capped by a
  // share of the stand-off, and the misalignment term can raise the result: with terms of 40 and
  // 25 the craft aims at 40, less the last constant.
  const float h = std::fmax(e * mis * DOCK_FINAL_K9, std::fmin(along, e * DOCK_FINAL_K8)) - DOCK_FINAL_K10;
  const Vec3 aim{(float)(sb->position.x + pw.x - ow.x + h * axis.x), (float)(sb->position.y + pw.y - ow.y + h * axis.y),
                 (float)(sb->position.z + pw.z - ow.z + h * axis.z)};
  const Vec3 mz = column(m, 2);
  switch (step) {
    case 0:
    case 1: return yield(out, 2);
    case 2: {
      if (!pair_ok(obj, s, arg_a, arg_b)) return end(out, 0.0f);
      float t;
      {
        CappedRates capped(obj, true);
        Vec3 z;
        body_dir_to_local(&z, &ob->matrix, &mz);
        t = pilot_turn_yaw_pitch(obj, z.x, z.y, z.z, ob->flight_model);
      }
      ob->flags |= BODY_STEERED;
      // The two results are multiplied, so turn and flight must both be good at once: 0.9 and 0.5
      // give only 0.45.
      const float f = pilot_steer(obj, aim, &sb->velocity, nullptr, speed_profile_min500) * t;
      return yield(out, f < DOCK_FINAL_K12 ? 2 : 3);
    }
    case 3: {
      if (!pair_ok(obj, s, arg_a, arg_b)) return end(out, 0.0f);
      const Vec3 oz = column(ob->matrix, 2);
      // Rolling about a nose that points elsewhere cannot line up the ports, so the nose is tested
      // first.
      if ((vec3_dot(&mz, &oz) - DOCK_FINAL_K4) / DOCK_FINAL_K13 < DOCK_FINAL_K14) return yield(out, 2);
      float t;
      {
        CappedRates capped(obj, false);
        const Vec3 my = column(m, 1);
        Vec3 y;
        body_dir_to_local(&y, &ob->matrix, &my);
        t = pilot_roll_to(obj, -pilot_axis_angle(y.x, y.y));
      }
      ob->flags |= BODY_STEERED;
      obj->pitch = obj->yaw = 0.0f;
      const float f = pilot_steer(obj, aim, &sb->velocity, nullptr, speed_profile_min500) * t;
      if (f < DOCK_FINAL_K15) return yield(out, 2);
      // The coupling is only asked about above the upper threshold; between the two thresholds the
      // craft keeps rolling and closing in.
      if (f > DOCK_FINAL_K12 && dock_partner(obj, s)) return end(out, 1.0f);
      return yield(out, 3);
    }
    default: return yield(out, 1, 0.0f);
  }
}

BehaviourResult* ai_step_undock(BEH_ROUTINE_ARGS) {
  if (step <= 1) {
    // Released once, on the first call; afterwards the routine idles in step 2 and never ends by
    // itself.
    dock_release(obj);
    return yield(out, 2);
  }
  return yield(out, 2);
}

BehaviourResult* ai_step_link_when_near(BEH_ROUTINE_ARGS) {
  if (step >= 2) return yield(out, 2);
  if (obj->move_fn == dock_follow_update) return yield(out, 1);
  // The current target is used only when no argument was given; a given object that is no longer
  // living does not fall back to it.
  WorldObject* x = arg_a ? living_arg(arg_a) : obj->body->target;
  if (living(x) && x->controller && distance_f64(obj, x) < DOCK_LINK_NEAR) {
    dock_link_pair(x, obj);
    return yield(out, 2);
  }
  return yield(out, 1);
}

BehaviourResult* ai_step_orbit_exit(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  for (;;) {
    switch (step) {
      case 0:
        // Resumes at step 0, so the flag is tested again and the climb repeated until the craft is
        // free of the orbit.
        if (obj->flags & OBJ_ORBIT_BOUND) return push(out, BEH_LEAVE_ORBIT, 0, 0, 0, 0);
        step = 1;
        continue;
      case 1: return yield(out, (b->flags & BODY_DRIVE) ? 4 : 2);
      case 2: return push(out, BEH_AFTER_ORBIT, 0, 0, 0, 3);
      // Braking repeats until its result drops below the threshold, then the cycle starts again at
      // step 1.
      case 3: return yield(out, pilot_brake(obj) < DOCK_ORBIT_EXIT_T1 ? 1 : 3);
      case 4: return yield(out, (b->flags & BODY_DRIVE) ? 4 : 1);
      default: return yield(out, 1, 0.0f);
    }
  }
}

BehaviourResult* ai_step_orbit_climb(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  const WorldObject* centre = b->orbit_body;
  if (!(obj->flags & OBJ_ORBIT_BOUND) || !living(centre)) return end(out, 1.0f);
  // Straight up, away from the body it orbits.
  Vec3 up{(float)(b->position.x - centre->body->position.x), (float)(b->position.y - centre->body->position.y),
          (float)(b->position.z - centre->body->position.z)};
  // At the very centre there is no direction away from it, so the craft's own nose is used.
  if (!(vec3_normalize(&up) > 0.0f)) up = z_axis(obj);
  const Vec3 p = translation(obj);
  const float reach = centre->body->radius + b->radius;
  // The aim is measured from the craft's present position, so it moves ahead and is never reached;
  // the climb ends when the orbit flag is gone.
  pilot_steer(obj, Vec3{p.x + up.x * reach, p.y + up.y * reach, p.z + up.z * reach}, nullptr, &up, speed_profile_max);
  return yield(out, 1);
}

BehaviourResult* ai_step_coupled_speed(BEH_ROUTINE_ARGS) {
  if (g_script_countdown <= 0) {
    const HitInfo hit{};
    msg_post(obj->mailbox, obj->mailbox, 0, MSG_HIT, (int32_t)sizeof hit, &hit);
  }
  int32_t n = 0;
  for (const AttachPoint* p = dock_point_get(obj, 0); p && n <= 1000; p = p->next)
    if (p->flags & ATTACH_COUPLED) n++;
  // A single coupling counts as none and gives zero thrust. Three give 3 * 2000 / 4 = 1500 main
  // and 3 * 300 / 4 = 225 manoeuvre thrust.
  if (n <= 1) n = 0;
  if (FlightModel* fm = obj->body->flight_model) {
    fm->main_thrust = (float)(n * 2000 / 4);
    fm->manoeuvre_thrust = (float)(n * 300 / 4);
  }
  return yield(out, 1);
}

BehaviourResult* ai_step_intercept(BEH_ROUTINE_ARGS) {
  PartNode* root = obj->controller ? obj->controller->root : nullptr;
  PartNode* a = part_arg(arg_a);
  PartNode* b = part_arg(arg_b);
  if (!a) a = root;
  if (!root || !b) return end(out, 0.0f);
  const float r = root->radius - b->radius * INTERCEPT_K1;
  Vec3 dir{b->centre.x - a->centre.x, b->centre.y - a->centre.y, b->centre.z - a->centre.z};
  vec3_normalize(&dir);
  // The sign of r decides the side: at -30 the aim lies 30 short of the node on the line from the
  // own part, at 30 it lies 30 beyond.
  const Vec3 aim{b->centre.x + r * dir.x, b->centre.y + r * dir.y, b->centre.z + r * dir.z};
  const Vec3 to_b{b->centre.x - root->centre.x, b->centre.y - root->centre.y, b->centre.z - root->centre.z};
  if (vec3_length(&to_b) < r / INTERCEPT_K2) return push(out, BEH_DOCK_PART_CLOSE, arg_b, 0, 0, 1);
  pilot_approach(obj, aim, nullptr, INTERCEPT_RADIUS);
  const Vec3 to_aim{aim.x - root->centre.x, aim.y - root->centre.y, aim.z - root->centre.z};
  if (vec3_length(&to_aim) < root->radius) return end(out, 1.0f);
  // part_arg tested this flag on entry; this second look comes after the steering call, and
  // reaching the aim takes precedence over it.
  if (!(b->flags & PART_IN_USE)) return end(out, 0.0f);
  return yield(out, 1);
}
