// The fight loop, the target routines and the sequencers: none of them steers; each sits
// low on the stack and pushes the behaviours that fly.
#include "ai/beh.h"
#include "ai/goals.h"
#include "ai/hooks.h"
#include "ai/tactic.h"
#include "world/flight.h"
#include "world/steer.h"

using namespace beh;

namespace {

// The fight loop's step: the tactic chosen again each time the child ends.
BehaviourResult* fight_step(BehaviourResult* out, WorldObject* obj) {
  Body* b = obj->body;
  // A craft with no tactic mode set gets pursuit, so the selector has a mode to work from.
  if (!(b->flags & BODY_TACTIC_MODES)) b->flags |= TACTIC_MODE_PURSUE;
  int32_t id = tactic_now(obj);
  // No tactic applies: the craft cancels its velocity and asks again on the next call.
  if (id < 1) {
    pilot_cancel_velocity(obj);
    return yield(out, 1);
  }
  return push(out, id, 0, 0, 1, 1);
}

}  // namespace

BehaviourResult* ai_step_fight_target(BEH_ROUTINE_ARGS) {
  // Both targets are set together and again on each call, so a given object replaces whatever a
  // child chose. Without one the present targets stand.
  if (WorldObject* t = ai_arg_object(arg_a)) {
    obj->body->target = t;
    obj->body->second_target = t;
  }
  (void)step;
  return fight_step(out, obj);
}

BehaviourResult* ai_step_fight_best_target(BEH_ROUTINE_ARGS) {
  // Runs before the tactic is chosen, since the tactic has to fit the new target; both are decided
  // afresh whenever the child ends.
  ai_choose_target(obj);
  (void)step;
  return fight_step(out, obj);
}

BehaviourResult* ai_step_target_nearest(BEH_ROUTINE_ARGS) {
  WorldObject* t = nullptr;
  if (g_ai_hooks.find_nearest_by_faction)
    t = g_ai_hooks.find_nearest_by_faction(nullptr, (uint32_t)arg_a, (uint32_t)arg_b, obj, (float)arg_c);
  // With no hook or nothing found, this clears both targets and does not keep the old ones.
  obj->body->target = t;
  obj->body->second_target = t;
  (void)step;
  return yield(out, 1);
}

BehaviourResult* ai_step_guard_ward(BEH_ROUTINE_ARGS) {
  ObjectController* c = obj->controller;
  // The ward is kept in the controller's slot, where ai_step_target_ward_attacker reads it. The
  // steps then alternate between dealing with attackers and returning to the ward.
  if (WorldObject* w = ai_arg_object(arg_a); w && c) ctrl_set_slot_object(c, SLOT_WARD, w);
  switch (step) {
    case 0:
    case 1: return push(out, BEH_GUARD_ATTACKERS, 0, 0, 0, 2);
    case 2: return push(out, BEH_GO_TO_OBJECT, 0, c ? c->slot[SLOT_WARD] : 0, 0, 3);
    case 3: return yield(out, 1);
    default: return yield(out, 1, 0.0f);
  }
}

BehaviourResult* ai_step_target_ward_attacker(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  switch (step) {
    case 0:
    case 1: {
      WorldObject* ward = obj->controller ? ai_arg_object(obj->controller->slot[SLOT_WARD]) : nullptr;
      if (!living(ward) || !ward->controller) return end(out, 0.0f);
      // The ward's own target is taken as its attacker, so a ward without a living target ends the
      // routine with 0.0.
      WorldObject* attacker = ward->controller->target;
      if (!living(attacker)) return end(out, 0.0f);
      b->target = attacker;
      b->second_target = attacker;
      b->flags |= BODY_NO_RETARGET;
    }
      [[fallthrough]];
    case 2: return push(out, BEH_ATTACK_ATTACKER, 0, 0, 0, 3);
    // Back to step 1, which reads the ward and its target again and may find a different one.
    case 3: return yield(out, 1, 0.0f);
    default: return yield(out, 1, 0.0f);
  }
}

BehaviourResult* ai_step_repeat_59(BEH_ROUTINE_ARGS) {
  if (WorldObject* s = living_arg(arg_a)) obj->body->second_target = s;
  (void)step;
  // Resumes at step 1 and pushes the same child again, so this routine never ends by itself.
  return push(out, BEH_ATTACK_DECIDE, 0, 0, arg_c, 1);
}

BehaviourResult* ai_step_push_71(BEH_ROUTINE_ARGS) {
  if (WorldObject* s = living_arg(arg_a)) obj->body->second_target = s;
  switch (step) {
    case 0:
    case 1:
      // The drive is engaged here for the run (with its start speed and set speed).
      drive_engage(obj);
      return push(out, BEH_DRIVE_RUN, 0, 0, arg_c, 2);
    // Ends with 0.0 whatever the drive run returned.
    case 2: return end(out, 0.0f);
    default: return yield(out, 1, 0.0f);
  }
}

namespace {

void keep_target_mode(Body* b) {
  // Only the keep-target flag is taken off again by the callers; the changed tactic modes outlast
  // the fight.
  b->flags &= ~(uint32_t)TACTIC_MODE_ENGAGE;
  b->flags |= BODY_KEEP_TARGET | TACTIC_MODE_PURSUE | TACTIC_MODE_DECIDE;
}

}  // namespace

BehaviourResult* ai_step_push_33(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  if (WorldObject* t = ai_arg_object(arg_a)) b->target = t;
  switch (step) {
    case 0:
    case 1: keep_target_mode(b); return push(out, BEH_FIGHT_KEEP_TARGET, 0, 0, 0, 2);
    // The flag must come off before ending, or it would still be set for the behaviours that
    // follow.
    case 2: b->flags &= ~BODY_KEEP_TARGET; return end(out, 1.0f);
    default: return yield(out, 1, 0.0f);
  }
}

BehaviourResult* ai_step_mode_sequence(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  if (WorldObject* t = ai_arg_object(arg_a)) b->target = t;
  switch (step) {
    case 0:
    case 1: keep_target_mode(b); return push(out, BEH_FIGHT_KEEP_TARGET, 0, 0, 0, 2);
    // The target is released before the craft rejoins its leader. Step 3 then leads back to step
    // 1, which sets the flag and fights again.
    case 2: b->flags &= ~BODY_KEEP_TARGET; return push(out, BEH_FLY_WITH_LEADER, 0, 0, 0, 3);
    case 3: return yield(out, 1, 0.0f);
    default: return yield(out, 1, 0.0f);
  }
}
