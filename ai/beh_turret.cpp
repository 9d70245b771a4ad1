// Turret ships: the turret slots kept supplied with targets, and a hull that holds its
// position and rolls, yaws or pitches to bring the turrets' targets into their arcs.
#include <cmath>

#include "ai/beh.h"
#include "ai/beh_tuning.h"
#include "ai/hooks.h"
#include "combat/launcher.h"
#include "combat/target.h"
#include "scene/particle.h"
#include "world/flight.h"
#include "world/part.h"
#include "world/roles.h"
#include "gfx/random.h"
#include "world/steer.h"

using namespace beh;

namespace {

// The target's render translation is taken relative to this craft's own plain translation, then
// turned into body axes, where the sign of y or z decides the manoeuvre.
Vec3 rel_render(const WorldObject* obj, const WorldObject* t) {
  Vec3 a = render_translation(t), o = translation(obj);
  return to_body(obj, Vec3{a.x - o.x, a.y - o.y, a.z - o.z});
}

// After the turn of steps 2 and 3: the position held, the turrets retargeted about every
// 700 ticks.
BehaviourResult* hold_and_count(BehaviourResult* out, WorldObject* obj, AiArg* locals, bool strict) {
  // The count in locals[0] continues from the random seed of step 1, so a seed of 60 returns to
  // that step after 640 more ticks. Below 700 the next call runs step 2.
  obj->body->flags |= BODY_STEERED;
  pilot_match_velocity(obj, Vec3{0, 0, 0}, pilot_model(obj));
  locals[0] += ticks();
  return yield(out, (strict ? locals[0] > 699 : locals[0] >= 700) ? 1 : 2);
}

// The vector is tilted 30 degrees about the x axis, by the sign of its height, with a height of
// exactly 0 taking +30. Only y and z enter the angle, so a sideways offset does not change the
// pitch.
void pitch_toward(WorldObject* obj, Vec3 v) {
  Vec3 r;
  vec3_rotate_x_deg(&r, v.y >= BEH_SPECIAL_STANDOFF ? 30.0f : -30.0f, &v);
  pilot_pitch_to(obj, pilot_axis_angle(r.y, r.z), pilot_model(obj), 1.0f);
}

}  // namespace

// Done in one call. The masks are passed on as given, so a zero arg_a is not replaced by the enemy
// mask, and the slots are picked by their skill, not by turret_count.
BehaviourResult* ai_step_retarget_turrets(BEH_ROUTINE_ARGS) {
  AiPilot* p = obj_pilot(obj);
  (void)step;
  if (p)
    for (int i = 0; i < AI_TURRETS; i++)
      if (p->turrets[i].skill != 0) turret_select_target(obj, i, (uint32_t)arg_a, (uint32_t)arg_b);
  return end(out, 1.0f);
}

// Needs at least two turrets, otherwise it ends with 0. Step 1 fills the slots, then step 2 turns
// the hull on each call until the count sends it back to step 1. Shots are tried before the step
// runs.
BehaviourResult* ai_step_turret_combat(BEH_ROUTINE_ARGS) {
  AiPilot* p = obj_pilot(obj);
  if (!p || p->turret_count <= 1) return end(out, 0.0f);
  // Without a target in slot 0 the turrets choose again (step 1) before anything else:
  // waiting for a target there would wait for ever, since only step 1 chooses one.
  WorldObject* t0 = p->turrets[0].target;
  if (!living(t0)) {
    step = 1;
    t0 = nullptr;
  }
  // With one living target both vectors are the same, and the tests on the pair below reduce to
  // tests on that target.
  WorldObject* t1 = living(p->turrets[1].target) ? p->turrets[1].target : t0;
  Vec3 r0{0, 0, 1}, r1{0, 0, 1};
  if (t0) {
    r0 = rel_render(obj, t0);
    r1 = rel_render(obj, t1);
    if (sw_rand() % 2 == 0)
      launcher_aim_fire(obj, r1.x, r1.y, r1.z, t1);
    else
      launcher_aim_fire(obj, r0.x, r0.y, r0.z, t0);
    // Normalised only after the shot, which is given the full offset. The steering compares
    // heights of unit vectors, so distance carries no weight there.
    vec3_normalize(&r0);
    vec3_normalize(&r1);
  }
  const float sv = BEH_SPECIAL_STANDOFF;
  for (;;) {
    switch (step) {
      case 0:
      case 1: {
        locals[0] = sw_rand() % 100;
        uint32_t want = arg_b ? (uint32_t)arg_b : ai_enemy_mask(obj);
        for (int i = 0; i < p->turret_count && i < AI_TURRETS; i++) turret_select_target(obj, i, want, (uint32_t)arg_c);
        // The tactic is checked only here, so a change of tactic ends the routine at the next
        // retargeting, not in the middle of a turn.
        if (tactic_now(obj) == BEH_TURRET_COMBAT) return yield(out, 2);
        return end(out, 0.0f);
      }
      case 2:
        if ((r0.y > sv && r1.y > sv) || (r0.y < sv && r1.y < sv)) {
          // Loops into step 3 within this call, so the roll is made in the same tick.
          step = 3;
          continue;
        }
        if (r0.z >= sv || r1.z >= sv) {
          // A target ahead: pitch toward the one nearer the horizontal, beyond it by 30 degrees.
          pitch_toward(obj, std::fabs(r0.y) < std::fabs(r1.y) ? r0 : r1);
        } else {
          // Both targets are behind; the yaw follows the first alone.
          pilot_set_yaw(obj, -pilot_axis_angle(r0.x, r0.z), pilot_model(obj), 1.0f);
        }
        return hold_and_count(out, obj, locals, true);
      case 3:
        // Heights 0.3 and 0.2 give 0.06 and roll; 0.1 and 0.05 give 0.005 and do not. A product
        // this large means equal signs, so the mean cannot be a zero vector.
        if (r0.y * r1.y >= BEH_TURRET_K1) {
          Vec3 m{(r0.x + r1.x) / BEH_TURRET_K2, (r0.y + r1.y) / BEH_TURRET_K2, (r0.z + r1.z) / BEH_TURRET_K2};
          vec3_normalize(&m);
          pilot_roll_to(obj, pilot_axis_angle_b(m.y, m.x));
          return hold_and_count(out, obj, locals, true);
        }
        step = 2;
        // Both on one side but the product below the threshold: pitch or yaw as in step 2
        // (no pass back to step 3, which would never end the call).
        if (r0.z >= sv || r1.z >= sv)
          pitch_toward(obj, std::fabs(r0.y) < std::fabs(r1.y) ? r0 : r1);
        else
          pilot_set_yaw(obj, -pilot_axis_angle(r0.x, r0.z), pilot_model(obj), 1.0f);
        return hold_and_count(out, obj, locals, true);
      default: return yield(out, 1, 0.0f);
    }
  }
}

// The one-target form: the target comes from turret 0, or from the controller when there are no
// turrets, and from the body when that one is not living. Here arg_a is the wanted mask and arg_b
// the refused one.
BehaviourResult* ai_step_turret_combat_b(BEH_ROUTINE_ARGS) {
  AiPilot* p = obj_pilot(obj);
  WorldObject* t = nullptr;
  if (p && p->turret_count != 0)
    t = p->turrets[0].target;
  else if (obj->controller)
    t = obj->controller->target;
  if (!living(t)) t = obj->body->target;
  Vec3 r{0, 0, 1};
  if (living(t)) {
    r = aim_at_f64(obj, t);
    launcher_aim_fire(obj, r.x, r.y, r.z, t);
    vec3_normalize(&r);
  } else if (step > 1) {
    // Steps 0 and 1 must pass without a target, since they are where one is chosen.
    return yield(out, 1);
  }
  const float sv = BEH_SPECIAL_STANDOFF;
  switch (step) {
    case 0:
    case 1:
      locals[0] = sw_rand() % 100;
      turret_select_target(obj, 0, arg_a ? (uint32_t)arg_a : ai_enemy_mask(obj), (uint32_t)arg_b);
      if (tactic_now(obj) == BEH_TURRET_COMBAT_B) return yield(out, 2);
      return end(out, 0.0f);
    case 2:
      // A target above is rolled to; one level or below is yawed to when behind and pitched to
      // when ahead.
      if (r.y > sv) {
        pilot_roll_to(obj, pilot_axis_angle_b(r.y, r.x));
      } else if (r.z < sv) {
        pilot_set_yaw(obj, -pilot_axis_angle(r.x, r.z), pilot_model(obj), 1.0f);
      } else {
        Vec3 v;
        // The tilt stays +30 for a target below, where pitch_toward would use -30, so the two are
        // not interchangeable.
        vec3_rotate_x_deg(&v, 30.0f, &r);
        pilot_pitch_to(obj, pilot_axis_angle(v.y, v.z), pilot_model(obj), 1.0f);
      }
      return hold_and_count(out, obj, locals, false);
    case 3: pilot_roll_to(obj, pilot_axis_angle_b(r.y, r.x)); return hold_and_count(out, obj, locals, false);
    default: return yield(out, 1, 0.0f);
  }
}

// Writes the matrix and thrust directly. The orbital speed is set in step 1 and kept while step 2
// repeats; losing the orbit body returns to step 1.
BehaviourResult* ai_step_orbit_turrets(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  WorldObject* o = b->orbit_body;
  if (!living(o)) return yield(out, 1);
  switch (step) {
    case 0:
    case 1: {
      drive_disengage(obj);
      const double r = (double)o->body->radius / BEH_ORBIT_K2 + (double)b->altitude;
      // Radius 600 and altitude 400 give r = 1000; a mass of 1,600,000 then gives v2 = 1600 and a
      // speed of 40. A radius sum not above 0 gives speed 0.
      const double v2 = r > 0.0 ? (double)o->body->mass * BEH_ORBIT_K1 / r : 0.0;
      b->set_speed = (float)(std::sqrt(v2 > 0.0 ? v2 : 0.0) * BEH_ORBIT_K3);
    }
      [[fallthrough]];
    case 2: {
      AiPilot* p = obj_pilot(obj);
      if (p)
        for (int i = 0; i < p->turret_count && i < AI_TURRETS; i++) turret_select_target(obj, i, ai_enemy_mask(obj), 0);
      const FlightModel* fm = pilot_model(obj);
      const float m = fm ? fm->main_thrust : 0.0f;
      // arg_b counts in units of 100,000, so 3 asks for 300,000. Zero keeps the present altitude:
      // the error is 0 and the y thrust only cancels vertical speed.
      const float h = arg_b != 0 ? (float)arg_b * 100000.0f : b->altitude;
      Vec3 x, z;
      // The body's direction becomes the y axis, x is square to it and to the velocity, and z
      // follows the part of the velocity square to the direction.
      vec3_cross(&b->direction, &b->velocity, &x);
      vec3_normalize(&x);
      vec3_cross(&x, &b->direction, &z);
      // A crippled craft at health 45 or less keeps its attitude but still gets thrust.
      const bool crippled = obj->controller && (obj->controller->role_bits & ROLE_CRIPPLED) && b->health <= 45;
      if (!crippled) {
        float* mm = b->matrix.m;
        mm[0] = x.x, mm[1] = x.y, mm[2] = x.z;
        mm[4] = b->direction.x, mm[5] = b->direction.y, mm[6] = b->direction.z;
        mm[8] = z.x, mm[9] = z.y, mm[10] = z.z;
      }
      // Taken after the matrix is written, so the thrust is worked out in the new axes.
      const Vec3 vb = to_body(obj, b->velocity);
      b->local_velocity = vb;
      auto clamp = [m](float v) { return v > m ? m : v < -m ? -m : v; };
      b->thrust[0] = 0.0f;
      b->thrust[2] = clamp(b->set_speed - vb.z);
      const float e = h - b->altitude;
      // The speed that a deceleration of m can stop within the error: an error of 50 with m = 4
      // gives 20, and -20 when the wanted altitude is the higher.
      float s = std::sqrt(std::fabs(e) * m * 2.0f);
      if (e > BEH_ORBIT_KS) s = -s;
      b->thrust[1] = clamp(s - vb.y);
      return yield(out, 2);
    }
    default: return yield(out, 1, 0.0f);
  }
}

// Step 4 is the working loop; it leaves for step 3 to retarget and for step 2 to recount, and both
// come back to it. Velocity is cancelled on every call, whatever the step.
BehaviourResult* ai_step_launchers_engage(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  pilot_cancel_velocity(obj);
  AiPilot* p = obj_pilot(obj);
  uint32_t want = (uint32_t)arg_a, reject = (uint32_t)arg_b;
  if (want == 0) {
    const int16_t side = p ? p->side : 0;
    want = ROLE_CRAFT;
    if (side == 0) reject = 0x40;
    if (side == 1) reject = 0xC0;
    if (side == 2 || side == 3) reject = 0x340;
  }
  switch (step) {
    case 0:
    case 1:
      // Random starting counts spread the first recount and retargeting of craft that begin
      // together.
      locals[1] = sw_rand() % 200;
      locals[2] = 0;
      locals[0] = sw_rand() % 200;
      return yield(out, 4);
    case 2: {
      locals[1] = 0;
      // The craft of this side's escort class in position: near their own second target.
      int32_t n = 0;
      for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
        const AiPilot* op = o == obj ? nullptr : obj_pilot(o);
        if (!op || op->pilot_class != BEH_ENGAGE_CLASS || !p || op->side != p->side) continue;
        WorldObject* s = o->body->second_target;
        // A craft without a second target counts as in position. This craft is left out, so five
        // others are needed.
        if (!s || distance_f64(o, s) <= BEH_ENGAGE_GAP) n++;
      }
      ParticleEmitter* em = obj->controller && obj->controller->root ? obj->controller->root->emitter : nullptr;
      const bool engage = n > 4;
      // Nonzero makes step 4 hold fire. It is rewritten at each recount, so fire stops again if
      // the number falls to four.
      locals[2] = engage ? 0 : -1;
      if (em)
        em->flags = engage ? (em->flags & ~(uint32_t)BEH_ENGAGE_EMITTER_OFF) : (em->flags | BEH_ENGAGE_EMITTER_OFF);
      if (g_ai_hooks.beacon_show) g_ai_hooks.beacon_show(engage, BEH_ENGAGE_BEACON_SYMBOL);
      return yield(out, 4);
    }
    case 3: {
      int32_t guard = LAUNCHER_WALK_LIMIT;
      for (Launcher* l = b->launchers; l && guard-- > 0; l = l->next)
        l->target = find_nearest_by_faction(nullptr, want, reject, obj, 1e8f);
      locals[0] = 0;
      return yield(out, 4);
    }
    case 4: {
      if (locals[2]) {
        pilot_clear_controls(obj);
      } else {
        int32_t guard = LAUNCHER_WALK_LIMIT;
        for (Launcher* l = b->launchers; l && guard-- > 0; l = l->next) {
          if (!living(l->target)) continue;
          const Vec3 rel = aim_at(obj, l->target);
          // The turn comes before the range test, so the craft also turns towards targets too far
          // to shoot at. An arg_c of 0 sets no range limit.
          pilot_turn_towards(obj, rel, body_model(obj));
          if (arg_c > 0 && vec3_approx_length(&rel) > (float)arg_c) continue;
          fire_at(obj, l->target, rel, l);
        }
      }
      locals[0] += ticks();
      locals[1] += ticks();
      // Retargeting goes first when both counts are due: 101 and 201 lead to step 3, and the
      // recount follows after the next pass through step 4.
      return yield(out, locals[0] > 100 ? 3 : locals[1] > 200 ? 2 : 4);
    }
    default: return yield(out, 1, 0.0f);
  }
}
