// Pursuits and the drive: chases of the second target that close in with the follow
// profile, engage the drive when the pursuit check says the target cannot be reached
// otherwise, manage the drive's set speed, drop the drive on arrival and hand over to
// the behaviours that hold an offset or attack.
#include <cmath>

#include "ai/beh.h"
#include "ai/beh_tuning.h"
#include "combat/hooks.h"
#include "math/mat4.h"
#include "script/hooks.h"
#include "world/flight.h"
#include "world/pursuit.h"
#include "world/steer.h"

using namespace beh;

namespace {

bool under_drive(const WorldObject* o) { return living(o) && (o->body->flags & BODY_DRIVE); }
bool reached_flag(const WorldObject* o) { return o && o->controller && (o->controller->flags & CTRL_RESPAWN); }
// The orbit body counts only while the sphere flag is set, so both are tested.
bool inside_sphere(const WorldObject* obj, const WorldObject* s) {
  return s && (obj->body->flags & BODY_IN_ORBIT_SPHERE) && obj->body->orbit_body == s;
}

// a's f64 position less b's, in the frame of m.
Vec3 rel_in(const WorldObject* a, const WorldObject* b, const Mat4& m) {
  // Subtracting in f64 before narrowing keeps small gaps between far-off positions: near 1e9
  // neighbouring floats are 64 apart, and a gap of 10 would be lost.
  Vec3 d{(float)(a->body->position.x - b->body->position.x), (float)(a->body->position.y - b->body->position.y),
         (float)(a->body->position.z - b->body->position.z)};
  Vec3 out;
  mat4_unrotate_dir(&out, &d, &m);
  return out;
}
// Without a controller there is no render matrix, so the body's own matrix is used. The result is
// a reference into the object and must not outlive it.
const Mat4& render_frame(const WorldObject* o) {
  return o->controller ? o->controller->render_matrix : o->body->matrix;
}

// The run's time scale from the turn rates (seconds); rates that damage has cut to nothing
// count as the slowest turn the tuning allows, never a division by zero.
float turn_seconds(const FlightModel* fm) {
  float rates = fm->roll_rate + fm->yaw_rate;
  return BEH_RUN_K1 / std::fmax(rates, BEH_MIN_RATE_SUM);
}

}  // namespace

// Step 1 decides between the drive, the sphere approach and plain steering; step 2 steers and
// returns to that decision every twelfth run. Steps 3 to 5 take over after pushed behaviours: 3
// ends the chase, 4 hands over inside the sphere and 5 starts again.
BehaviourResult* ai_step_pursue_drive(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  if (WorldObject* s = living_arg(arg_b)) b->second_target = s;
  WorldObject* s = b->second_target;
  if (arg_a == 0 && living(s)) {
    // The default distance shrinks as the two radii grow. A result above BEH_CHASE_K3 is capped at
    // 825105408, which still fits a 32-bit integer, before it is scaled by the yaw rate.
    double a = BEH_CHASE_K1 - (s->body->radius + b->radius) * BEH_CHASE_K2;
    if (a > BEH_CHASE_K3) a = std::fmin(a, 825105408.0);
    arg_a = over_rate((double)to_int(a) * BEH_CHASE_K4, body_model(obj)->yaw_rate, BEH_CHASE_K5);
  }
  for (;;) {
    switch (step) {
      case 0:
      case 1:
        locals[0] = 0;
        // The decision below is made only once the drive is off, so the disengage is repeated
        // until the flag clears.
        if (b->flags & BODY_DRIVE) {
          drive_disengage(obj);
          return yield(out, 1);
        }
        if (inside_sphere(obj, s)) return yield(out, 4);
        // When the check calls for the drive, a zero arg C starts the run here. Any other value
        // ends with 1 and leaves the drive to the caller.
        if (living(s) && pilot_pursuit_check(obj, s)) {
          if (arg_c == 0) return push(out, BEH_DRIVE_RUN, 0, arg_a, 1, 2);
          return end(out, 1.0f);
        }
        step = 2;
        continue;
      case 2: {
        // This comes before the test for a living target, so a flagged target ends the chase with
        // 1 even if it is no longer alive.
        if (reached_flag(s)) return end(out, 1.0f);
        if (++locals[0] > 11) return yield(out, 1);
        if (!living(s)) return end(out, 0.0f);
        if (inside_sphere(obj, s)) return yield(out, 4);
        {
          // The follow profile stops the craft at its stand-off: steered for the distance
          // itself, the craft would come to rest at its edge and never get within it.
          StandoffFor keep(obj, to_int((double)arg_a * BEH_GO_TO_INSIDE));
          pilot_steer(obj, render_translation(s), &s->body->velocity, nullptr, speed_profile_follow);
        }
        double d = distance_f64(obj, s);
        // The band runs from half the distance to the whole: for 1000, between 500 and 1000.
        // Inside it the craft's present place in the target's frame becomes the offset to hold, so
        // it keeps the side it arrived on.
        if (d < (double)arg_a && d > (double)arg_a / 2) {
          Vec3 off = rel_in(obj, s, render_frame(s));
          return push(out, BEH_FLY_OFFSET, to_int(off.x), to_int(off.y), to_int(off.z), 3);
        }
        return yield(out, 2);
      }
      case 3: return end(out, 1.0f);
      case 4: return push(out, BEH_APPROACH_IN_SPHERE, arg_a, arg_b, arg_c, 5);
      case 5: return yield(out, 1);
      default: return yield(out, 1, 0.0f);
    }
  }
}

// Step 1 closes in, step 2 matches velocity within the band, and step 3 takes to the drive when
// the target cannot be reached otherwise. The target is arg B if it is alive, else the second
// target.
BehaviourResult* ai_step_pursue(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  // The hook is optional, so it is tested before the call. While it reports 3 for the player's
  // craft the chase is suspended and resumes one step on, with steps 0 and 1 both resuming at 2.
  if (obj == g_player_craft && g_combat_hooks.flight_screen_state && g_combat_hooks.flight_screen_state() == 3)
    return push(out, BEH_HOLD_FOR_SCREEN, 0, 0, arg_c, (int16_t)(step < 1 ? 2 : step + 1));
  WorldObject* s = living_arg(arg_b);
  if (!s) s = b->second_target;
  if (!living(s)) return end(out, 0.0f);
  Vec3 st = render_translation(s), ot = translation(obj);
  Vec3 d{st.x - ot.x, st.y - ot.y, st.z - ot.z};
  float dist = vec3_length(&d);
  bool near = dist < (float)arg_a && dist > (float)arg_a / 2;
  switch (step) {
    case 0:
    case 1: {
      {
        StandoffFor keep(obj, to_int((double)arg_a));
        pilot_steer(obj, st, &s->body->velocity, nullptr, speed_profile_follow);
      }
      if (pilot_pursuit_check(obj, s)) {
        // The run pushed from step 3 is given no object of its own, so the quarry has to be stored
        // as the second target first.
        b->second_target = s;
        return yield(out, 3);
      }
      return yield(out, near ? 2 : 1);
    }
    // Within the band the craft only matches velocity. It leaves for step 3 when the target goes
    // under the drive, and for step 1 when the distance leaves the band on either side.
    case 2:
      pilot_match_velocity(obj, s->body->velocity, pilot_model(obj));
      if (under_drive(s)) return yield(out, 3);
      return yield(out, near ? 2 : 1);
    case 3:
      // With arg C at 1 the need for the drive is reported to the caller as 1 instead of being
      // acted on.
      if (arg_c == 1) return end(out, 1.0f);
      if (drive_engage(obj)) return push(out, BEH_DRIVE_RUN, 0, (AiArg)to_int((double)arg_a * 5.0), 1, 4);
      return yield(out, 1);
    case 4: return yield(out, 1);
    default: return yield(out, 1, 0.0f);
  }
}

BehaviourResult* ai_step_drive_sequence(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  if (WorldObject* a = living_arg(arg_a)) b->second_target = a;
  WorldObject* s = b->second_target;
  if (!living(s)) return end(out, 0.0f);
  for (;;) {
    switch (step) {
      case 0:
      case 1:
        // A drive that will not engage leads to step 4, which may still go after the target
        // without it.
        if (!drive_engage(obj)) return yield(out, 4);
        step = 2;
        continue;
      case 2:
        // The second step depends on the target: one under the drive is joined in formation, any
        // other has the craft come to rest. Both return to step 3.
        if (under_drive(s)) return push(out, BEH_DRIVE_FORMATION, arg_b, 0, arg_c, 3);
        return push(out, BEH_COME_TO_REST, 0, 0, arg_c, 3);
      case 3:
        if (reached_flag(s)) return end(out, 1.0f);
        // If the target is out of ordinary reach again the sequence restarts with the drive.
        // Otherwise the drive must come off, with another come-to-rest pushed for as long as it
        // refuses.
        if (pilot_pursuit_check(obj, s)) return yield(out, 1);
        if (!drive_disengage(obj)) return push(out, BEH_COME_TO_REST, 0, 0, arg_c, 3);
        return end(out, value);
      case 4:
        // Only a zero arg C allows this fallback chase; step 5 then tries the whole sequence
        // again.
        if (arg_c == 0 && pilot_pursuit_check(obj, s)) return push(out, BEH_GO_TO_OBJECT, arg_b, arg_a, 0, 5);
        return end(out, 0.0f);
      case 5: return yield(out, 1);
      default: return yield(out, 1, 0.0f);
    }
  }
}

BehaviourResult* ai_step_drive_then_59(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  if (WorldObject* a = living_arg(arg_a)) b->second_target = a;
  for (;;) {
    switch (step) {
      case 0:
      case 1:
        if (!drive_engage(obj)) return yield(out, 3);
        step = 2;
        continue;
      case 2:
        // The top speed is set on each run for as long as the drive holds. Losing the drive, like
        // failing to engage it, leads to step 3.
        if (!(b->flags & BODY_DRIVE)) return yield(out, 3);
        b->set_speed = body_model(obj)->drive_top_speed;
        return yield(out, 2);
      case 3:
        // A zero arg C pushes the attack decision and starts over when it returns; any other value
        // ends with 0.
        if (arg_c == 0) return push(out, BEH_ATTACK_DECIDE, 0, 0, 2, 4);
        return end(out, 0.0f);
      case 4: return yield(out, 1);
      default: return yield(out, 1, 0.0f);
    }
  }
}

BehaviourResult* ai_step_full_burn(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  switch (step) {
    case 0:
    case 1:
      // The result is not tested: thrust and set speed are written either way, and only once.
      // Later runs leave them as they are, and the routine never ends by itself.
      drive_engage(obj);
      b->thrust[0] = b->thrust[1] = 0.0f;
      b->thrust[2] = 100000.0f;
      b->set_speed = 1e10f;
      return yield(out, 2);
    case 2:
    case 3: return yield(out, 2);
    default: return yield(out, 1, 0.0f);
  }
}

// The run under the drive (id 71): a living arg A becomes the second target; the drive is
// engaged when it is not (every caller asks for a run under the drive); the craft turns
// toward the target, takes a set speed that brakes in time and drops the drive on arrival.
BehaviourResult* ai_step_drive_approach(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  if (WorldObject* a = living_arg(arg_a)) b->second_target = a;
  WorldObject* s = b->second_target;
  if (!living(s)) return end(out, 0.0f);
  const FlightModel* fm = body_model(obj);
  const float k = turn_seconds(fm);
  const bool flagged = reached_flag(s);
  const float r = flagged ? s->body->radius : s->body->radius * BEH_RUN_K2;
  Vec3 rel = aim_at_f64(obj, s);
  Vec3 oz = z_axis(obj);
  // The target's velocity along the craft's nose is added to the set speed later, so that the
  // speed is relative to a moving target.
  const float closing = vec3_dot(&oz, &s->body->velocity);
  Vec3 dir = rel;
  vec3_normalize(&dir);
  for (;;) {
    switch (step) {
      case 0:
      case 1:
        if (b->flags & BODY_SHAKEN) return end(out, 0.0f);
        if (!(b->flags & BODY_DRIVE) && !drive_engage(obj)) return end(out, 0.0f);
        step = 2;
        continue;
      case 2: {
        // The set speed is held low while the craft turns, so that it does not race off in the
        // wrong direction before it is aligned.
        b->set_speed = 100000.0f;
        float t = pilot_turn_yaw_pitch(obj, dir.x, dir.y, dir.z, fm);
        if (b->flags & BODY_SHAKEN) return end(out, 0.0f);
        return yield(out, t < BEH_RUN_ALIGNED_T1 ? 2 : 3);
      }
      case 3: {
        float d = vec3_length(&rel);
        if (flagged) d -= r;
        if (d < BEH_RUN_T2) d = 0.0f;
        // The braking distance is what the craft covers at its set speed in k seconds, plus the
        // arrival radius: 2000 for 3 s with a radius of 500 gives 6500.
        float brake = b->set_speed * k + r;
        bool stopping = b->thrust[2] >= BEH_RUN_T3 && brake * BEH_RUN_T4 > d;
        pilot_turn_yaw_pitch(obj, dir.x, dir.y, dir.z, fm);
        // Beyond the braking distance the craft runs at top speed. Within it the speed is what
        // covers the rest in k seconds, so it falls with the distance: 6000 left and k = 3 give
        // 2000.
        float v = d > brake ? fm->drive_top_speed : d / k;
        if (v < BEH_RUN_T5) v = 100000.0f;
        v += closing;
        // While the craft is stopping, the set speed may only fall, so a changing estimate cannot
        // speed it up again.
        if (!stopping || v < b->set_speed) b->set_speed = v;
        // Arrival means being inside r by more than k * BEH_RUN_T6. The drive is kept if the
        // target is under its own, and a piloted target's velocity is copied so that the craft
        // does not drift off it.
        if (r - d > k * BEH_RUN_T6) {
          if (!under_drive(s)) drive_disengage(obj);
          if (obj_pilot(s)) {
            b->velocity = s->body->velocity;
            b->set_speed = 100000.0f;
          }
          return end(out, 1.0f);
        }
        // After 15 runs that yield here, the next goes to step 4, which gives up with 0 if the
        // target has taken to the drive or the craft is shaken, and otherwise starts a new count.
        if (++locals[0] <= 15) return yield(out, 3);
        step = 4;
        continue;
      }
      case 4:
        if (under_drive(s) || (b->flags & BODY_SHAKEN)) return end(out, 0.0f);
        locals[0] = 0;
        return yield(out, 3);
      default: return yield(out, 1, 0.0f);
    }
  }
}

BehaviourResult* ai_step_drive_formation(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  WorldObject* s = b->second_target;
  if (!living(s)) return end(out, 0.0f);
  const float spacing = arg_a < BEH_FORM_T1 ? 1000000.0f : (float)arg_a;
  for (;;) {
    switch (step) {
      case 0:
      case 1:
        if (!under_drive(s)) return end(out, 1.0f);
        locals[0] = 0;
        step = 2;
        continue;
      case 2: {
        if (!(b->flags & BODY_DRIVE)) return yield(out, 3);
        const FlightModel* fm = body_model(obj);
        // The same gap is needed in two frames: the leader's tells how far behind it the craft
        // lies, the craft's own tells where to point the nose.
        Vec3 rel_s = rel_in(s, obj, render_frame(s));
        Vec3 rel_o = rel_in(s, obj, render_frame(obj));
        float rem = vec3_length(&rel_o) - spacing;
        if (rem < BEH_FORM_T2) rem = 0.0f;
        vec3_normalize(&rel_o);
        Vec3 oz = z_axis(obj), sz = z_axis(s);
        float lead_speed = s->body->thrust[2];
        if (rel_s.z > spacing) {
          // After normalizing, rel_o.z is the cosine of the angle between nose and leader, so a
          // craft pointing away from the leader gets less catch-up speed, down to none.
          float catch_up = burn_param(rem, fm) * (rel_o.z - BEH_FORM_K1) / BEH_FORM_K2 - BEH_FORM_K3;
          if (catch_up < BEH_FORM_T2) catch_up = 0.0f;
          // The leader's speed counts only as far as the noses agree: at 60 degrees apart, half of
          // it.
          b->set_speed = catch_up + lead_speed * vec3_dot(&oz, &sz);
        } else {
          // Nearer than the spacing: the leader's speed, less the share of the spacing
          // still missing.
          b->set_speed = std::fmax(lead_speed + (rel_s.z - spacing) / BEH_FORM_EASE, 0.0f);
        }
        // Close in, the craft lines up with the leader's axis instead of pointing at it: with a
        // spacing of 1000, rem is at most 1000 within a distance of 2000. The same holds when it
        // is not clearly behind the leader.
        Vec3 to = (rem <= spacing || rel_s.z <= BEH_FORM_T2) ? to_body(obj, sz) : rel_o;
        pilot_turn_yaw_pitch(obj, to.x, to.y, to.z, fm);
        if (++locals[0] > 11) return yield(out, 1);
        return yield(out, 2);
      }
      case 3:
        if (arg_c != 0) return end(out, 0.0f);
        // The pursuit gets 1 as its arg C, so it ends when the drive is needed instead of engaging
        // it, and step 4 brings control back to the formation.
        return push(out, BEH_PURSUE, to_int((s->body->radius + b->radius) * BEH_FORM_K4), ai_arg_from_object(s), 1, 4);
      case 4: return yield(out, 1);
      default: return yield(out, 1, 0.0f);
    }
  }
}
