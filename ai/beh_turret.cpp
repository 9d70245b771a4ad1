// Turret ships: the turret slots kept supplied with targets, and a hull that holds its
// position and rolls, yaws or pitches to bring the turrets' targets into their arcs.
#include <cmath>

#include "ai/beh.h"
#include "ai/beh_tuning.h"
#include "combat/target.h"
#include "gfx/random.h"
#include "world/steer.h"

using namespace beh;

namespace {

Vec3 rel_render(const WorldObject* obj, const WorldObject* t) {
  Vec3 a = render_translation(t), o = translation(obj);
  return to_body(obj, Vec3{a.x - o.x, a.y - o.y, a.z - o.z});
}

// After the turn of steps 2 and 3: the position held, the turrets retargeted about every
// 700 ticks.
BehaviourResult* hold_and_count(BehaviourResult* out, WorldObject* obj, AiArg* locals, bool strict) {
  obj->body->flags |= BODY_STEERED;
  pilot_match_velocity(obj, Vec3{0, 0, 0}, pilot_model(obj));
  locals[0] += ticks();
  return yield(out, (strict ? locals[0] > 699 : locals[0] >= 700) ? 1 : 2);
}

void pitch_toward(WorldObject* obj, Vec3 v) {
  Vec3 r;
  vec3_rotate_x_deg(&r, v.y >= BEH_SPECIAL_STANDOFF ? 30.0f : -30.0f, &v);
  pilot_pitch_to(obj, pilot_axis_angle(r.y, r.z), pilot_model(obj), 1.0f);
}

}  // namespace

BehaviourResult* ai_step_retarget_turrets(BEH_ROUTINE_ARGS) {
  AiPilot* p = obj_pilot(obj);
  (void)step;
  if (p)
    for (int i = 0; i < AI_TURRETS; i++)
      if (p->turrets[i].skill != 0) turret_select_target(obj, i, (uint32_t)arg_a, (uint32_t)arg_b);
  return end(out, 1.0f);
}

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
  WorldObject* t1 = living(p->turrets[1].target) ? p->turrets[1].target : t0;
  Vec3 r0{0, 0, 1}, r1{0, 0, 1};
  if (t0) {
    r0 = rel_render(obj, t0);
    r1 = rel_render(obj, t1);
    if (sw_rand() % 2 == 0)
      launcher_aim_fire(obj, r1.x, r1.y, r1.z, t1);
    else
      launcher_aim_fire(obj, r0.x, r0.y, r0.z, t0);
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
        if (tactic_now(obj) == BEH_TURRET_COMBAT) return yield(out, 2);
        return end(out, 0.0f);
      }
      case 2:
        if ((r0.y > sv && r1.y > sv) || (r0.y < sv && r1.y < sv)) {
          step = 3;
          continue;
        }
        if (r0.z >= sv || r1.z >= sv) {
          // A target ahead: pitch toward the one nearer the horizontal, beyond it by 30 degrees.
          pitch_toward(obj, std::fabs(r0.y) < std::fabs(r1.y) ? r0 : r1);
        } else {
          pilot_set_yaw(obj, -pilot_axis_angle(r0.x, r0.z), pilot_model(obj), 1.0f);
        }
        return hold_and_count(out, obj, locals, true);
      case 3:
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
      if (r.y > sv) {
        pilot_roll_to(obj, pilot_axis_angle_b(r.y, r.x));
      } else if (r.z < sv) {
        pilot_set_yaw(obj, -pilot_axis_angle(r.x, r.z), pilot_model(obj), 1.0f);
      } else {
        Vec3 v;
        vec3_rotate_x_deg(&v, 30.0f, &r);
        pilot_pitch_to(obj, pilot_axis_angle(v.y, v.z), pilot_model(obj), 1.0f);
      }
      return hold_and_count(out, obj, locals, false);
    case 3: pilot_roll_to(obj, pilot_axis_angle_b(r.y, r.x)); return hold_and_count(out, obj, locals, false);
    default: return yield(out, 1, 0.0f);
  }
}
