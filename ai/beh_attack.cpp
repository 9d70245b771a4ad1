// The attacks: aimed runs with the first launcher, passes behind the target, bursts with
// the strongest launcher, fire from a held position, every launcher choosing its own
// target, forced fire straight ahead and close strikes. The aim is always the target's
// position less obj's, in obj's body frame.
#include <cmath>

#include "ai/beh.h"
#include "ai/beh_tuning.h"
#include "ai/tactic.h"
#include "combat/fire.h"
#include "combat/launcher.h"
#include "combat/target.h"
#include "gfx/random.h"
#include "world/flight.h"
#include "world/pursuit.h"
#include "world/steer.h"
#include "world/weapons.h"

using namespace beh;

namespace {

// Turns the aim at a target into hull turns, thrust and launcher shots, a small step per call,
// with the step number and locals carrying progress between calls. The attacks on the second
// target test that it is living at the top of every call and end with 0.0 when it is not. The
// usual path computes the aim in the body frame, picks a launcher, turns the hull and fires
// through the launcher's cone. Two controller slots act as shared cells: the hit-bits slot holds a
// refire countdown, the standoff slot a one-shot aim request.
intptr_t& refire_countdown(WorldObject* obj) { return obj->controller->slot[SLOT_HIT_BITS]; }

// The one-shot aim request of the passes: the standoff field, zeroed when read.
bool take_aim_request(WorldObject* obj) {
  // Without a controller there is no slot to read, so no request is ever reported.
  if (!obj->controller || obj->controller->slot[SLOT_STANDOFF] == 0) return false;
  obj->controller->slot[SLOT_STANDOFF] = 0;
  return true;
}

}  // namespace

// Works with the head of the launcher list alone and never changes the selected launcher. Step 1
// turns the hull until the alignment reaches BEH_RUN_ALIGNED, and step 2 shoots.
BehaviourResult* ai_step_attack_run(BEH_ROUTINE_ARGS) {
  WorldObject* s = obj->body->second_target;
  Launcher* l = obj->body->launchers;
  // The controller test must come before step 2, because refire_countdown dereferences the
  // controller unchecked.
  if (!living(s) || !l || !obj->controller) return end(out, 0.0f);
  Vec3 aim = aim_at(obj, s);
  switch (step) {
    case 0:
    case 1: return yield(out, aim_launcher(obj, l, aim) >= BEH_RUN_ALIGNED ? 2 : 1);
    case 2: {
      bool inside = sensor_cone_contains(obj, aim.x, aim.y, aim.z, l->direction, l) == 255;
      intptr_t& countdown = refire_countdown(obj);
      // The countdown runs in calls of step 2, not in ticks, and starts again whether or not
      // launcher_fire succeeded. If BEH_RUN_REFIRE were 3, the firing call would already leave 2,
      // the next two calls would leave 1 and 0, and the fourth could fire again.
      if (inside && countdown == 0) {
        launcher_fire(s, aim.x, aim.y, aim.z, obj, l);
        countdown = BEH_RUN_REFIRE;
      }
      if (countdown > 0) countdown--;
      return yield(out, inside ? 1 : 2);
    }
    default: return yield(out, 1, 0.0f);
  }
}

BehaviourResult* ai_step_attack_pass(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  WorldObject* s = b->second_target;
  if (!living(s)) return end(out, 0.0f);
  for (;;) {
    switch (step) {
      case 0:
      // A positive pursuit check hands over to the drive run, which resumes at step 1, so the
      // check is made again before the pass itself starts.
      case 1:
        if (pilot_pursuit_check(obj, s))
          return push(out, BEH_DRIVE_RUN, ai_arg_from_object(s), to_int(s->body->radius * BEH_PASS_RUN_RADII), 1, 1);
        locals[0] = 0;
        step = 2;
        continue;
      case 2: {
        locals[0] += ticks();
        if (locals[0] >= BEH_PASS_TICKS) return yield(out, 1);
        // The steering point lies k along the target's direction of travel, subtracted from its
        // position. A positive k puts it behind the target and a negative one ahead, and a larger
        // target radius lowers k when BEH_PASS_K1 is positive.
        float k = b->radius * 2.0f - s->body->radius * BEH_PASS_K1 - BEH_PASS_K2;
        Vec3 sv = s->body->velocity;
        // A target at rest has no direction of travel, so its z axis stands in. The negated
        // comparison also catches a NaN length.
        if (!(vec3_normalize(&sv) > 0.0f)) sv = z_axis(s);
        Vec3 st = translation(s);
        Vec3 p{st.x - sv.x * k, st.y - sv.y * k, st.z - sv.z * k};
        pilot_steer(obj, p, &s->body->velocity, nullptr, nullptr);
        Vec3 aim = aim_at(obj, s);
        b->selected_launcher = launcher_pick_for_point(aim.x, aim.y, aim.z, b->launchers);
        // The hull is swung onto the launcher's line only on request; otherwise the shot depends
        // on the attitude the steering gives.
        if (take_aim_request(obj)) aim_launcher(obj, b->selected_launcher, aim);
        fire_at(obj, s, aim, b->selected_launcher);
        return yield(out, 2);
      }
      default: return yield(out, 1, 0.0f);
    }
  }
}

// Range is tested only in step 1, so a burst once begun runs on even if the target draws away. The
// launcher is picked afresh before each shot, since firing may leave the last one no longer ready.
BehaviourResult* ai_step_attack_strongest(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  WorldObject* s = b->second_target;
  if (!living(s)) return end(out, 0.0f);
  Vec3 aim = aim_at(obj, s);
  for (;;) {
    switch (step) {
      case 0:
      case 1:
        if (vec3_length(&aim) > b->radius * BEH_STRONG_K1 - s->body->radius * BEH_STRONG_K2 - BEH_STRONG_K3)
          return end(out, 0.0f);
        locals[0] = 4;
        step = 2;
        continue;
      case 2:
        b->selected_launcher = launcher_pick_strongest_ready(0, 0, 0, b->launchers);
        step = 3;
        continue;
      case 3: {
        aim_launcher(obj, b->selected_launcher, aim);
        Launcher* l = b->selected_launcher;
        if (l && sensor_cone_contains(obj, aim.x, aim.y, aim.z, l->direction, l) == 255) {
          launcher_fire(s, aim.x, aim.y, aim.z, obj, l);
          // The old value is tested, so a start of 4 gives five shots: 4, 3, 2 and 1 lead back to
          // step 2, and 0 leads to step 1 and a new range test. The result of launcher_fire is not
          // looked at, so a refused shot counts too.
          AiArg c = locals[0]--;
          return yield(out, c > 0 ? 2 : 1);
        }
        return yield(out, 3);
      }
      default: return yield(out, 1, 0.0f);
    }
  }
}

BehaviourResult* ai_step_attack_run_sector(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  WorldObject* s = b->second_target;
  if (!living(s)) return end(out, 0.0f);
  (void)step;
  Vec3 aim = aim_at(obj, s);
  b->selected_launcher = launcher_pick_for_point(aim.x, aim.y, aim.z, b->launchers);
  aim_launcher(obj, b->selected_launcher, aim);
  // Zero in this slot means no aim request, so one left for the pass is dropped here.
  set_standoff(obj, 0);
  fire_at(obj, s, aim, b->selected_launcher);
  // Thrust grows with distance: at half of BEH_SECTOR_K1 the factor is 0.5. Above BEH_SECTOR_K2 it
  // jumps to full thrust instead of being capped at that value.
  float f = vec3_length(&aim) / BEH_SECTOR_K1;
  if (f > BEH_SECTOR_K2) f = 1.0f;
  b->thrust[2] = body_model(obj)->main_thrust * f;
  return yield(out, 1);
}

BehaviourResult* ai_step_attack_decide(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  AiPilot* p = obj_pilot(obj);
  WorldObject* s = b->second_target;
  // Standing before the switch, this ends the routine from whatever step it is in, as soon as a
  // pilot with a fast enough drive is not shaken.
  if (arg_c == 2 && p && p->flight_model.drive_top_speed > BEH_DECIDE_DRIVE && !(b->flags & BODY_SHAKEN))
    return end(out, 0.0f);
  if (!living(s)) return end(out, 0.0f);
  for (;;) {
    switch (step) {
      case 0:
      case 1:
        // The random start staggers the first tactic check between craft that begin together. With
        // a start of 200 and 20 ticks a call, the third call reaches 260 and moves to step 3;
        // later rounds count from 0.
        locals[0] = sw_rand() % 250;
        locals[1] = 0;
        step = 2;
        continue;
      case 2: {
        const FlightModel* fm = body_model(obj);
        float d = approx_distance(s, obj);
        b->thrust[2] = b->speed < fm->max_speed ? fm->main_thrust : 0.0f;
        if (d > BEH_DECIDE_HOLD) {
          // Far enough: hold position and shoot.
          b->flags |= BODY_STEERED;
          pilot_match_velocity(obj, Vec3{0, 0, 0}, pilot_model(obj));
        }
        Vec3 aim = aim_at(obj, s);
        b->selected_launcher = launcher_pick_for_point(aim.x, aim.y, aim.z, b->launchers);
        fire_at(obj, s, aim, b->selected_launcher);
        locals[0] += ticks();
        return yield(out, locals[0] > 250 ? 3 : 2);
      }
      case 3: {
        locals[1] += locals[0];
        locals[0] = 0;
        // The share of the hull lost, compared as a product: a hull of 0 counts as whole.
        bool sound = !p || p->max_hull <= 0 || (double)p->damage_taken < BEH_DECIDE_DAMAGE * (double)p->max_hull;
        // A badly damaged hull skips the tactic choice and goes on with this attack. Only a sound
        // one can leave it for another tactic.
        if (sound && tactic_now(obj) != BEH_ATTACK_DECIDE) return end(out, 0.0f);
        return yield(out, 2);
      }
      default: return yield(out, 1, 0.0f);
    }
  }
}

// Fires for a little over 300 ticks, then asks for the tactic again. It carries on only while the
// answer is BEH_FIRE_FROM_POSITION.
BehaviourResult* ai_step_tactic_fire(BEH_ROUTINE_ARGS) {
  for (;;) {
    switch (step) {
      case 0:
      case 1:
        locals[0] = 0;
        step = 2;
        continue;
      case 2:
        weapon_fire(obj);
        locals[0] += ticks();
        return yield(out, locals[0] > 300 ? 3 : 2);
      case 3:
        locals[0] = 0;
        if (tactic_now(obj) == BEH_FIRE_FROM_POSITION) return yield(out, 2);
        return end(out, 0.0f);
      default: return yield(out, 1, 0.0f);
    }
  }
}

BehaviourResult* ai_step_fight_visible(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  pilot_cancel_velocity(obj);
  const ObjectController* c = obj->controller;
  // The attacker counts only while its timer runs and it is living. Step 3 then gives it to the
  // walked launchers in place of their own search.
  WorldObject* attacker = c && c->target_aux > 0 && living(c->target) ? c->target : nullptr;
  uint32_t want = (uint32_t)arg_a, reject = (uint32_t)arg_b;
  if (want == 0) {
    // By default: craft of the pilot's enemy sides, never its own side.
    want = ai_enemy_mask(obj) & ~ROLE_CRAFT;
    AiPilot* p = obj_pilot(obj);
    // The reject bit is 0x40 shifted by the side number, so side 2 gives 0x100. A reject mask
    // passed by the caller is kept.
    if (reject == 0 && p) reject = 0x40u << p->side;
  }
  // The range limit (0 none). The fight loop pushes its tactics with arg C 1, its own
  // marker: a range shorter than the craft itself would stop every shot, so it is none.
  const float range = arg_c > 0 && (float)arg_c >= b->radius ? (float)arg_c : 0.0f;
  // Step 4 is the firing loop. It detours to step 3 for new launcher targets after more than 100
  // ticks and to step 2 for a tactic check after more than 200, and both timers start at random
  // values so that craft do not do this costly work together.
  switch (step) {
    case 0:
    case 1:
      locals[1] = sw_rand() % 200;
      locals[0] = sw_rand() % 200;
      return yield(out, 4);
    case 2: {
      int32_t t = tactic_now(obj);
      if (t != BEH_FIRE_FROM_POSITION && t != TACTIC_NONE) return end(out, 0.0f);
      locals[1] = 0;
      return yield(out, 4);
    }
    case 3: {
      int32_t guard = LAUNCHER_WALK_LIMIT;
      for (Launcher* l = b->launchers; l && guard-- > 0; l = l->next)
        l->target = attacker ? attacker : find_nearest_visible_enemy(nullptr, want, reject, obj, 1e8f, l->direction);
      locals[0] = 0;
      return yield(out, 4);
    }
    case 4: {
      int32_t guard = LAUNCHER_WALK_LIMIT;
      for (Launcher* l = b->launchers; l && guard-- > 0; l = l->next) {
        // A launcher skips about one call in five at random, which breaks up volleys. The target
        // is tested again because it may have died since step 3 chose it.
        if (!living(l->target) || sw_rand() % 5 == 1) continue;
        Vec3 aim = aim_at_f64(obj, l->target);
        if (range > 0.0f && vec3_approx_length(&aim) > range) continue;
        fire_at(obj, l->target, aim, l);
      }
      locals[0] += ticks();
      locals[1] += ticks();
      // Retargeting wins when both timers are due. The tactic timer is not reset by it, so that
      // check follows after the next firing call.
      return yield(out, locals[0] > 100 ? 3 : locals[1] > 200 ? 2 : 4);
    }
    default: return yield(out, 1, 0.0f);
  }
}

BehaviourResult* ai_step_forced_fire(BEH_ROUTINE_ARGS) {
  (void)step;
  locals[0] += ticks();
  if (locals[0] > arg_a) {
    // Subtracting the interval rather than clearing keeps the excess: with an interval of 100, a
    // count of 95 plus 20 ticks fires and carries 15 over. One call gives at most one volley,
    // however long the frame.
    locals[0] -= arg_a;
    int32_t guard = LAUNCHER_WALK_LIMIT;
    for (Launcher* l = obj->body->launchers; l && guard-- > 0; l = l->next)
      launcher_fire_forced(obj->body->target, 0.0f, 0.0f, 1.0f, obj, l);
  }
  return yield(out, 1);
}

// Approaches a point beside the target, fires once within arg B, and brakes in step 3 when the
// range opens again. Arg C is the speed above which the approach adds no thrust.
BehaviourResult* ai_step_attack_run_point(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  if (WorldObject* a = living_arg(arg_a)) b->second_target = b->target = a;
  WorldObject* t = attacker_rule(obj, b->target);
  if (!t || !t->body) return end(out, 0.0f);
  // Thrust is cleared on every call, so the craft coasts unless step 1 finds the nose aligned or
  // step 3 brakes.
  b->thrust[0] = b->thrust[1] = b->thrust[2] = 0.0f;
  bool near = approx_distance(t, obj) < (float)arg_b;
  Vec3 aim = aim_at(obj, t);
  if (!near) {
    // An unscaled matrix takes its own x axis to (1, 0, 0), so this moves the aim sideways along
    // the hull's x axis. Far off, the craft thus heads past the target rather than into it.
    Vec3 x = to_body(obj, x_axis(obj));
    float k = t->body->radius * BEH_POINT_K1;
    aim = Vec3{aim.x - x.x * k, aim.y - x.y * k, aim.z - x.z * k};
  }
  const FlightModel* fm = body_model(obj);
  switch (step) {
    case 0:
    case 1: {
      if (!living(t)) return end(out, 0.0f);
      float r = pilot_turn_towards(obj, aim, fm);
      if (r > BEH_POINT_ALIGNED && b->speed < (float)arg_c) b->thrust[2] = fm->main_thrust / BEH_POINT_K2;
      return yield(out, near ? 2 : 1);
    }
    case 2:
      if (!living(t)) return end(out, 0.0f);
      b->selected_launcher = launcher_pick_strongest_ready(0, 0, 0, b->launchers);
      aim_launcher(obj, b->selected_launcher, aim);
      fire_at(obj, t, aim, b->selected_launcher);
      return yield(out, near ? 2 : 3);
    case 3: ai_thrust_cancel_velocity(obj); return yield(out, b->speed < BEH_POINT_STOPPED ? 1 : 3);
    default: return yield(out, 1, 0.0f);
  }
}

BehaviourResult* ai_step_attack_strongest_turn(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  if (WorldObject* a = living_arg(arg_a)) b->second_target = b->target = a;
  WorldObject* t = b->target;
  const ObjectController* c = obj->controller;
  // Unlike attacker_rule, this does not ask for a living attacker, so a dead one also ends the
  // routine.
  if (c && c->target_aux > 0 && c->target != t) t = c->target;  // a null attacker then gives none
  if (!living(t)) return end(out, 0.0f);
  (void)step;
  Vec3 aim = aim_at(obj, t);
  Vec3 x = to_body(obj, x_axis(obj));
  float k = 2.0f * t->body->radius;
  // The turn and the shot both use the shifted point: a target radius of 40 moves it 80 units
  // towards negative x.
  aim = Vec3{aim.x - x.x * k, aim.y - x.y * k, aim.z - x.z * k};
  const FlightModel* fm = body_model(obj);
  pilot_turn_roll_yaw(obj, aim, fm);
  b->thrust[2] = fm->main_thrust;
  b->selected_launcher = launcher_pick_strongest_ready(0, 0, 0, b->launchers);
  fire_at(obj, t, aim, b->selected_launcher);
  return yield(out, 1);
}

BehaviourResult* ai_step_close_strike(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  if (WorldObject* a = living_arg(arg_b)) b->second_target = b->target = a;
  WorldObject* t = b->target;
  if (!t || !t->body) return end(out, 0.0f);
  if (obj->controller) obj->controller->linked = t;
  float d = approx_distance(t, obj);
  for (;;) {
    switch (step) {
      case 0:
      case 1:
        // A nonzero arg C makes the craft hold at zero velocity until the target comes that close;
        // zero starts the strike at once.
        if (arg_c != 0) {
          pilot_match_velocity(obj, Vec3{0, 0, 0}, pilot_model(obj));
          if (d > (float)arg_c) return yield(out, 1);
        }
        step = 2;
        continue;
      case 2: {
        if (!living(t)) return end(out, 0.0f);
        const FlightModel* fm = body_model(obj);
        float r = pilot_turn_towards(obj, aim_at(obj, t), fm);
        // Velocity is taken relative to the target, so the thrust below removes drift against a
        // moving target. The body's local_velocity holds this difference afterwards, not its own
        // speed.
        Vec3 dv = to_body(obj, Vec3{b->velocity.x - t->body->velocity.x, b->velocity.y - t->body->velocity.y,
                                    b->velocity.z - t->body->velocity.z});
        b->local_velocity = dv;
        float m = std::fabs(fm->main_thrust), lat = m * 2.0f / BEH_STRIKE_K1;
        b->thrust[0] = -std::fmax(-lat, std::fmin(dv.x, lat));
        b->thrust[1] = -std::fmax(-lat, std::fmin(dv.y, lat));
        float pf = d > BEH_STRIKE_K2 ? 1.0f : BEH_STRIKE_K3 - d / BEH_STRIKE_K4 * BEH_STRIKE_K5;
        // Alignment enters squared, so at 0.5 only a quarter of the push remains and a craft
        // facing away from its line gains little speed. Subtracting dv.z eases off as the closing
        // speed builds up.
        b->thrust[2] = std::fmax(-m, std::fmin(r * pf * r * BEH_STRIKE_K6 - dv.z, m));
        weapon_impact_effect(obj, t, d);
        return yield(out, 2);
      }
      default: return yield(out, 1, 0.0f);
    }
  }
}
