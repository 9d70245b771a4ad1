// The behaviour tables, the executor and the target choice.
#include "ai/behave.h"

#include <cstdio>
#include <cstring>

#include "ai/hooks.h"
#include "ai/tuning.h"
#include "app/dbg.h"
#include "script/hooks.h"
#include "world/steer.h"
#include "world/step.h"

AiHooks g_ai_hooks;
BehaviourRoutine g_behaviour_routines[AI_BEHAVIOURS];
const char* g_behaviour_names[AI_BEHAVIOURS];
uint32_t g_behaviour_flags[AI_BEHAVIOURS];

namespace {

// Each kind of report is made once per behaviour id (the last entry for ids outside 0..99),
// so that a stuck stack does not fill the debug output every tick.
enum AiReport { REPORT_NO_ROUTINE, REPORT_OVERFLOW, REPORT_CALL_LIMIT, REPORT_KINDS };
bool s_reported[REPORT_KINDS][AI_BEHAVIOURS + 1];

void report_once(AiReport kind, int32_t id) {
  bool known = id >= 0 && id < AI_BEHAVIOURS;
  bool& done = s_reported[kind][known ? id : AI_BEHAVIOURS];
  if (done) return;
  done = true;
  char line[96];
  switch (kind) {
    case REPORT_NO_ROUTINE:
      snprintf(line, sizeof line, "AI: behaviour %d has no routine; the frame waits", (int)id);
      break;
    case REPORT_OVERFLOW:
      snprintf(line, sizeof line, "AI: behaviour %d pushed onto a full stack; the push is refused", (int)id);
      break;
    default:
      snprintf(line, sizeof line, "AI: behaviour %d ran %d routines in one tick; the tick ends", (int)id,
               (int)AI_MAX_CALLS_PER_TICK);
      break;
  }
  dbg_out(line);
}

bool known_id(int32_t id) { return id >= 0 && id < AI_BEHAVIOURS; }

bool living(const WorldObject* o) { return o && (o->flags & OBJ_IN_USE); }
bool living_here(const WorldObject* o, const WorldObject* obj) { return living(o) && o->system == obj->system; }

// A frame's value times the scale as a whole number, toward zero (held to the 32-bit
// range, NaN as 0, so that no routine's value makes the conversion undefined).
int32_t scaled_value(float value) {
  double v = (double)value * (double)AI_VALUE_SCALE;
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return (int32_t)v;
}

void complete_current_goal(AiPilot* pilot) {
  int16_t g = pilot->current_goal;
  if (g >= 0 && g < AI_GOALS) pilot->goals[g].flags |= GOAL_COMPLETED;
}

// A candidate target from the frame's args: arg B wins over arg A.
WorldObject* arg_candidate(uint32_t flags, const BehaviourFrame* f) {
  if (flags & BF_TARGET_ARG2) return ai_arg_object(f->arg_b);
  if (flags & BF_TARGET_ARG1) return ai_arg_object(f->arg_a);
  return nullptr;
}

// The target rules of the frame's behaviour. False when the tick is aborted; *chosen is set
// when a target was chosen in this pass.
bool apply_target_rules(WorldObject* obj, AiPilot* pilot, Body* b, uint32_t flags, const BehaviourFrame* f,
                        bool* chosen) {
  if (flags & BF_NEEDS_TARGET) {
    if (!living_here(b->target, obj)) {
      WorldObject* cand = arg_candidate(flags, f);
      if (cand)
        b->target = cand;
      else
        ai_choose_target(obj);
      *chosen = true;
      if (flags & BF_COPY_TARGET) b->second_target = b->target;
      if (!b->target && !(b->flags & BODY_KEEP_TARGET)) {
        pilot_cancel_velocity(obj);
        return false;
      }
    }
  }
  if (flags & BF_NEEDS_SECOND) {
    if (!living_here(b->second_target, obj)) {
      if ((flags & BF_COPY_TARGET) && living(b->target)) {
        b->second_target = b->target;
      } else {
        WorldObject* cand = arg_candidate(flags, f);
        if (!cand) cand = b->target;
        if (!cand) {
          pilot_cancel_velocity(obj);
          return false;
        }
        b->second_target = cand;
      }
    }
  }
  if (flags & BF_END_ON_DEATH) {
    bool lost =
        ((flags & BF_NEEDS_SECOND) && !living(b->second_target)) || ((flags & BF_NEEDS_TARGET) && !living(b->target));
    if (lost) {
      complete_current_goal(pilot);
      return false;
    }
  }
  return true;
}

// The frame now on top receives an ended child's value: into its result slot, and through
// its armed limit tests (a test that does not fire stays armed).
void receive_value(BehaviourFrame* f, float value) {
  f->value = value;
  int32_t scaled = scaled_value(value);
  if (f->result_slot >= 0 && f->result_slot < AI_LOCALS) f->locals[f->result_slot] = scaled;
  float v = value * AI_VALUE_SCALE;
  if ((f->flags & FRAME_TEST_ABOVE) && v > (float)f->limit) {
    f->step = f->alt_step;
    f->flags &= ~(uint32_t)FRAME_TEST_ABOVE;
  }
  if ((f->flags & FRAME_TEST_BELOW) && v < (float)f->limit) {
    f->step = f->alt_step;
    f->flags &= ~(uint32_t)FRAME_TEST_BELOW;
  }
}

void copy_table_row(const BehaviourRegistryRow* row) {
  if (!known_id(row->id)) return;
  g_behaviour_routines[row->id] = row->routine;
  g_behaviour_names[row->id] = row->name;
  g_behaviour_flags[row->id] = row->flags;
}

}  // namespace

void ai_build_behaviour_tables_from(const BehaviourRegistryRow* rows) {
  // A new set of tables is reported on afresh.
  memset(s_reported, 0, sizeof s_reported);
  for (int i = 0; i < AI_BEHAVIOURS; i++) {
    g_behaviour_routines[i] = nullptr;
    g_behaviour_names[i] = nullptr;
    g_behaviour_flags[i] = 0;
  }
  // Rows in order: a later row of the same id replaces an earlier one.
  for (const BehaviourRegistryRow* r = rows; r && r->routine; r++) copy_table_row(r);
}

void ai_build_behaviour_tables() { ai_build_behaviour_tables_from(g_behaviour_registry); }

void ai_plan_reset(AiPilot* pilot) {
  for (BehaviourFrame& f : pilot->frames) {
    f.id = 0;
    f.step = 0;
  }
  pilot->top = 0;
}

int32_t ai_run_behaviour(WorldObject* obj, AiPilot* pilot) {
  Body* b = obj->body;
  dbg_float_ok(b->thrust[2]);
  dbg_float_ok((float)b->position.x);
  int f = pilot->top >= 0 && pilot->top < AI_FRAMES ? pilot->top : 0;
  if (!b->second_target) b->second_target = b->target;

  for (int calls = 0;; calls++) {
    while (f > 0 && pilot->frames[f].id == 0) f--;
    BehaviourFrame* fr = &pilot->frames[f];
    int32_t id = fr->id;
    if (calls >= AI_MAX_CALLS_PER_TICK) {
      report_once(REPORT_CALL_LIMIT, id);
      break;
    }
    uint32_t flags = known_id(id) ? g_behaviour_flags[id] : 0;
    bool chosen = false;
    if (flags && !apply_target_rules(obj, pilot, b, flags, fr, &chosen)) return 0;

    BehaviourResult r{};
    r.status = BEH_YIELD;
    r.next_step = fr->step;
    r.result_slot = AI_NO_RESULT_SLOT;
    if ((b->flags & BODY_KEEP_TARGET) && chosen) {
      // The target was lost while the craft keeps its target: the frame ends, unrun.
      b->target = nullptr;
      b->second_target = nullptr;
      r.status = BEH_POP;
      r.value = 0.0f;
    } else {
      BehaviourRoutine routine = known_id(id) ? g_behaviour_routines[id] : nullptr;
      if (!routine) {
        // No routine for this id: the frame waits at its step.
        report_once(REPORT_NO_ROUTINE, id);
        break;
      }
      dbg_float_ok((float)b->position.x);
      routine(&r, obj, fr->step, fr->value, fr->locals, fr->arg_a, fr->arg_b, fr->arg_c);
      // Every routine's result is checked as it returns: a position gone NaN traps here,
      // beside the routine that made it.
      dbg_float_ok((float)b->position.x);
    }

    switch (r.status) {
      case BEH_POP:
        fr->id = 0;
        if (f == 0)
          complete_current_goal(pilot);
        else
          f--;
        receive_value(&pilot->frames[f], r.value);
        continue;
      case BEH_PUSH:
      case BEH_PUSH_TEST_ABOVE:
      case BEH_PUSH_TEST_BELOW:
        fr->step = r.next_step;
        fr->result_slot = r.result_slot;
        if (r.status != BEH_PUSH) {
          fr->limit = r.limit;
          fr->alt_step = (int16_t)r.alt_step;
          fr->flags |= r.status == BEH_PUSH_TEST_ABOVE ? FRAME_TEST_ABOVE : FRAME_TEST_BELOW;
        }
        if (f == AI_FRAMES - 1) {
          report_once(REPORT_OVERFLOW, id);
          pilot->top = (int16_t)f;
          return id;
        }
        f++;
        fr = &pilot->frames[f];
        fr->id = r.child_id;
        fr->arg_a = r.child_a;
        fr->arg_b = r.child_b;
        fr->arg_c = r.child_c;
        fr->value = 0.0f;
        fr->step = 1;
        fr->flags = 0;
        continue;
      default:  // BEH_YIELD, and any status a routine should not give
        fr->step = r.next_step;
        break;
    }
    break;
  }
  pilot->top = (int16_t)f;
  return pilot->frames[f].id;
}

// ---- Targets --------------------------------------------------------------------------------

uint32_t ai_enemy_mask(const WorldObject* obj) {
  const AiPilot* p = obj_pilot(obj);
  switch (p ? p->side : 0) {
    case 1: return 0x1B04;
    case 2:
    case 3:
    case 5:
    case 6: return 0x84;
    default: return 0x44;
  }
}

void ai_choose_target(WorldObject* obj) {
  const AiPilot* p = obj_pilot(obj);
  uint32_t hostile, friendly;
  switch (p ? p->side : 0) {
    case 1: hostile = 0x1B00, friendly = 0; break;
    case 2:
    case 3:
    case 5: hostile = 0x80, friendly = 0; break;
    case 6: hostile = 0x80, friendly = 0x1040; break;
    default: hostile = 0, friendly = 0x40; break;
  }
  const ObjectController* c = obj->controller;
  uint32_t own = c ? c->role_bits : 0;
  if (const uint32_t camp = role_camp(own)) hostile |= role_rival_camp(own), friendly = camp;

  WorldObject* best = nullptr;
  float best_score = 0.0f;
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    const ObjectController* oc = o->controller;
    uint32_t bits = oc ? oc->role_bits : 0;
    bool candidate = o != obj && obj_pilot(o) && (bits & ROLE_CRAFT) && (bits & hostile) && !(bits & friendly);
    if (!candidate && c && c->target == o && c->target_aux > 50) candidate = true;
    if (!candidate || !g_ai_hooks.threat_score) continue;
    // Every candidate is scored (the score may draw random numbers), the ignored one too.
    float s = g_ai_hooks.threat_score(obj, o, 0);
    if (s > best_score && o != g_ai_ignored_object) {
      best_score = s;
      best = o;
    }
  }
  obj->body->target = best;
}
