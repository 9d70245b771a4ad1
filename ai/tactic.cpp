// The tactic selector.
#include "ai/tactic.h"

#include "ai/behave.h"
#include "ai/hooks.h"
#include "ai/sides.h"
#include "ai/tuning.h"
#include "script/cond.h"

namespace {

float radius_of(const WorldObject* o) { return o->body ? o->body->radius : 0.0f; }
float main_thrust_of(const WorldObject* o) {
  return o->body && o->body->flight_model ? o->body->flight_model->main_thrust : 0.0f;
}

}  // namespace

int32_t ai_choose_tactic(WorldObject* obj, WorldObject** tp) {
  AiPilot* pilot = obj_pilot(obj);
  if (!pilot || !obj->controller) return TACTIC_NONE;
  Body* b = obj->body;
  ObjectController* c = obj->controller;
  c->role_bits &= ~ROLE_OUTMATCHED;
  WorldObject* t;
  if (tp) {
    t = *tp;
  } else {
    t = b->target;
    b->second_target = t;
  }

  // Allies and enemies close by, obj itself among them (the counts are 16-bit).
  const SideMasks masks = ai_side_masks(pilot->side);
  int16_t allies = 0, enemies = 0;
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    if (!obj_pilot(o) || !o->controller) continue;
    uint32_t bits = o->controller->role_bits;
    if (!(bits & (masks.allied | masks.enemy))) continue;
    bool near = obj_gap(obj, o) < TACTIC_GAP;
    if ((bits & masks.allied) && near) allies++;
    if ((bits & masks.enemy) && near) enemies++;
  }
  if (allies == 0) allies = 1;
  if (enemies == 0) enemies = 1;

  // The mode is compared as a whole: 0x1400 is neither 0x400 nor 0x1000.
  const uint32_t m = b->flags & BODY_TACTIC_MODES;
  if (m == 0) return ai_top_frame(pilot)->id;
  if (m == TACTIC_MODE_DECIDE) return TACTIC_ATTACK_DECISION;
  // A destroyed target is no target (its freed record may still name a pilot).
  AiPilot* tpilot = t && (t->flags & OBJ_IN_USE) ? obj_pilot(t) : nullptr;
  if (!tpilot) return TACTIC_NONE;

  // The ratios below are compared as products (a < k x b for a / b < k), which gives the
  // same answers for every divisor above 0 and never divides by a zero radius, hull or thrust.
  float my_radius = b->radius;
  const float cm = pilot_condition_factor(pilot_hull(pilot));
  const float ct = pilot_condition_factor(pilot_hull(tpilot));

  const int32_t n = g_ai_hooks.launchers_enabled ? g_ai_hooks.launchers_enabled(b->launchers) : 0;
  if (n == 0) {
    const FlightModel* fm = b->flight_model;
    bool moves = fm && (fm->drive_top_speed > TACTIC_K1 || fm->main_thrust > TACTIC_K1);
    return moves ? TACTIC_ATTACK_DECISION : TACTIC_NONE;
  }

  if (m == 0x400 || m == 0x800 || m == 0xC00) {
    // Outmatched by condition, or by numbers (integer division: 3 to 1 is not more than 3).
    if (cm < TACTIC_WEAK * ct || enemies / allies > 3) {
      const uint16_t bits = pilot->damaged_bits;
      bool crews_whole = !(bits & (PILOT_DAMAGE_CREW_0 | PILOT_DAMAGE_CREW_1));
      if ((crews_whole && cm >= TACTIC_FIT) || (bits & PILOT_DAMAGE_ENGINES))
        return pilot->turret_count >= 2 ? TACTIC_TURRET_COMBAT : TACTIC_ATTACK_DECISION;
      c->role_bits |= ROLE_OUTMATCHED;
      return TACTIC_ATTACK_DECISION;
    }
  }

  if (m == TACTIC_MODE_PURSUE || m == (TACTIC_MODE_PURSUE | TACTIC_MODE_DECIDE)) {
    Vec3d off = {t->body->position.x - b->position.x, t->body->position.y - b->position.y,
                 t->body->position.z - b->position.z};
    double d = vec3d_approx_length(&off);
    bool runs = (d > TACTIC_FAR && d > my_radius * TACTIC_FAR_RADII) || (t->body->flags & BODY_DRIVE);
    if (runs) {
      WorldObject* next = t;
      const uint32_t tbits = t->controller ? t->controller->role_bits : 0;
      if (tbits & (ROLE_CRIPPLED | ROLE_OUTMATCHED)) {
        ai_choose_target(obj);
        next = b->target;
        if (!next) {
          b->target = t;
          next = t;
        }
      }
      if (next == t) return TACTIC_PURSUIT_RUN;
      // The rest is decided against the new target (a target without a pilot has no
      // flight model to compare, which the thrust test reads as 0).
      t = next;
    }
  }

  const float t_radius = radius_of(t);
  const FlightModel* f = b->flight_model;
  const float pitch = f ? f->pitch_rate : 0.0f, roll = f ? f->roll_rate : 0.0f;
  if (pitch < TACTIC_TURN || roll < TACTIC_TURN || (pitch < TACTIC_TURN2 && n >= 5)) return TACTIC_FIRE_FROM_POSITION;
  const float my_thrust = f ? f->main_thrust : 0.0f;
  if ((allies / enemies > 2 && my_radius > TACTIC_BIG * t_radius) ||
      (main_thrust_of(t) > TACTIC_FAST * my_thrust && my_radius > TACTIC_K1 * t_radius))
    return TACTIC_CLOSE_IN;
  return TACTIC_HOLD_BEHIND;
}
