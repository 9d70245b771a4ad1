// Goal slots: their set-up, the per-tick timers with the rotating scoring, the switch
// between goals, and the condition functions.
#include "ai/goals.h"

#include <cmath>
#include <cstring>

#include "ai/behave.h"
#include "ai/dock.h"
#include "ai/hooks.h"
#include "ai/tuning.h"
#include "app/app.h"
#include "gfx/random.h"
#include "math/vec.h"
#include "script/sym.h"
#include "world/flight.h"
#include "world/hooks.h"

namespace {

// Slot 0 passes here although ai_goal_add never hands it out; negative numbers and AI_GOALS or
// more fail. Test an index with this before using it on pilot->goals.
bool valid_slot(int16_t s) { return s >= 0 && s < AI_GOALS; }
bool living(const WorldObject* o) { return o && (o->flags & OBJ_IN_USE); }

// A float toward zero as a score (NaN as 0, held to the 32-bit range).
int32_t to_score(double v) {
  if (!(v == v)) return 0;
  // Both limits must be tested before the cast, because converting an out-of-range double to
  // int32_t is undefined in C++.
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return (int32_t)v;
}

int32_t clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v; }

// The distance term of the distance conditions: |d x K / range|, 100 beyond K. A range of 0
// puts everything beyond it.
float distance_term(float d, AiArg range) {
  if (range == 0) return 100.0f;
  // The term grows linearly: half the range gives half the scale. The near conditions subtract it
  // from the scale, the far ones return it as it is.
  float c = fabsf(d * AI_GOAL_DISTANCE_SCALE / (float)range);
  return c > AI_GOAL_DISTANCE_SCALE ? 100.0f : c;
}

float translation_distance(const WorldObject* a, const WorldObject* b) {
  // A missing body reads as distance 0, so such an object counts as being as near as possible.
  if (!a->body || !b->body) return 0.0f;
  return obj_distance(a, b, nullptr);
}

// The subject of a condition: the object in cond B, else obj.
WorldObject* subject_of(WorldObject* obj, AiArg b) {
  WorldObject* s = ai_arg_object(b);
  return s ? s : obj;
}

int32_t health_of(const WorldObject* o) { return o->body ? o->body->health : 0; }

// A slot that fails here scores 0 without its condition being called. Prerequisite 0 means none,
// so slot 0 can't serve as one.
bool usable(const AiPilot* pilot, const GoalSlot* g) {
  if (g->flags & (GOAL_DISABLED | GOAL_COMPLETED)) return false;
  if (g->cool_down > 0) return false;
  if (g->prerequisite == 0) return true;
  // A prerequisite outside the eight slots can never be met.
  return g->prerequisite > 0 && g->prerequisite < AI_GOALS && (pilot->goals[g->prerequisite].flags & GOAL_COMPLETED);
}

}  // namespace

void ai_goals_init(AiPilot* pilot) {
  for (GoalSlot& g : pilot->goals) {
    g.flags = 0;
    g.cool_down = 0;
    g.time_limit = 0;
    g.condition = nullptr;
    g.score = 0;
    g.behaviour = 0;
    g.saved_second_target = nullptr;
    g.saved_target = nullptr;
  }
  pilot->current_goal = 1;
  pilot->eval_cursor = 1;
  // Different starts keep pilots set up together from all scoring on the same tick. With the
  // period of 50, a start of 99 scores slot 1 on the first tick and slot 2 on the next.
  pilot->eval_ticks = sw_rand() % 100;
}

int16_t ai_goal_add(AiPilot* pilot, const char* name) {
  // A slot counts as free until it has a condition, not a name. Two calls with no
  // ai_goal_set_condition between them return the same slot, and the second name replaces the
  // first.
  for (int16_t s = 1; s < AI_GOALS; s++) {
    if (!pilot->goals[s].condition) {
      // Only the pointer is kept, so the string must outlive the slot's use of it.
      pilot->goals[s].name = name;
      return s;
    }
  }
  return 0;
}

int16_t ai_goal_find(AiPilot* pilot, const char* name) {
  if (!name) return -1;
  for (int16_t s = 0; s < AI_GOALS; s++)
    if (pilot->goals[s].name && strcmp(pilot->goals[s].name, name) == 0) return s;
  return -1;
}

int16_t ai_goal_find_or_add(AiPilot* pilot, const char* name) {
  // The slot found may already hold a goal, which the setters then overwrite. It may also be one
  // that ai_goals_init freed, since names survive that.
  int16_t s = ai_goal_find(pilot, name);
  return s >= 0 ? s : ai_goal_add(pilot, name);
}

void ai_goal_set_condition(AiPilot* pilot, int16_t slot, int8_t prerequisite, int32_t cool_down, int32_t time_limit,
                           int32_t weight, GoalCondition condition, AiArg cond_a, AiArg cond_b) {
  if (!valid_slot(slot)) return;
  // Flags and the stored score are left alone: a disabled slot stays disabled, and the old score
  // counts until the slot is next scored.
  GoalSlot& g = pilot->goals[slot];
  g.prerequisite = prerequisite;
  g.cool_down = cool_down;
  g.time_limit = time_limit;
  g.weight = weight;
  g.condition = condition;
  g.cond_a = cond_a;
  g.cond_b = cond_b;
}

void ai_goal_set_behaviour(AiPilot* pilot, int16_t slot, int32_t id, AiArg arg_a, AiArg arg_b, AiArg arg_c) {
  if (!valid_slot(slot)) return;
  // This changes the slot only. The running frame holds its own copy, so a change to the current
  // slot takes effect when ai_goal_select is called on it again.
  GoalSlot& g = pilot->goals[slot];
  g.behaviour = id;
  g.behaviour_args[0] = arg_a;
  g.behaviour_args[1] = arg_b;
  g.behaviour_args[2] = arg_c;
}

void ai_goal_select(WorldObject* obj, int16_t slot) {
  AiPilot* pilot = obj_pilot(obj);
  if (!pilot || !valid_slot(slot)) return;
  Body* b = obj->body;
  if (valid_slot(pilot->current_goal)) {
    GoalSlot& old = pilot->goals[pilot->current_goal];
    // The targets must be saved before the new slot's are loaded below, as both pass through the
    // same two Body fields.
    old.saved_second_target = b->second_target;
    old.saved_target = b->target;
    // Leaving a docking goal gives up the attach points it reserved.
    if (old.behaviour >= 13 && old.behaviour <= 15) dock_clear_reservations(obj, b->second_target);
  }
  // A run under the drive leaves the drive on for the behaviour after it; when its frames
  // are removed here nothing would switch it off, so the new goal starts with it off (a
  // drive already dropping out, as the autopilot's switch-off starts it, is left to do so).
  bool drive_frame = false;
  // The scan has to run before ai_plan_reset empties the frames. The id is checked against the
  // table size before it indexes g_behaviour_flags.
  for (int i = 0; i <= pilot->top && i < AI_FRAMES; i++) {
    int32_t id = pilot->frames[i].id;
    if (id > 0 && id < AI_BEHAVIOURS && (g_behaviour_flags[id] & BF_DRIVE)) drive_frame = true;
  }
  if (drive_frame && (b->flags & BODY_DRIVE) && b->burn_time >= 0) drive_disengage(obj);
  ai_plan_reset(pilot);
  GoalSlot& g = pilot->goals[slot];
  // Only the completed mark goes, so a disabled slot still scores 0 later. Goals that have this
  // slot as prerequisite are blocked again until it completes once more.
  g.flags &= ~(uint32_t)GOAL_COMPLETED;
  pilot->current_goal = slot;
  BehaviourFrame& f = pilot->frames[0];
  f.id = g.behaviour;
  f.arg_a = g.behaviour_args[0];
  f.arg_b = g.behaviour_args[1];
  f.arg_c = g.behaviour_args[2];
  f.step = 0;
  // The new goal's frame starts with no limit test or result slot left from the old one.
  f.value = 0.0f;
  f.flags = 0;
  f.result_slot = AI_NO_RESULT_SLOT;
  // A slot with no saved target inherits the one the previous goal was using, rather than clearing
  // it.
  if (g.saved_second_target) b->second_target = g.saved_second_target;
  if (g.saved_target) b->target = g.saved_target;
  if (g_world_hooks.director_trigger) g_world_hooks.director_trigger(obj, nullptr, 6);
}

void ai_goal_timers(WorldObject* obj, AiPilot* pilot) {
  int32_t t = (int16_t)g_frame_ticks;
  for (GoalSlot& g : pilot->goals)
    if (g.cool_down > 0) g.cool_down -= t;
  if (valid_slot(pilot->current_goal)) {
    GoalSlot& cur = pilot->goals[pilot->current_goal];
    // A limit of 0 means no limit, and only the current slot's limit runs down.
    if (cur.time_limit > 0) {
      cur.time_limit -= t;
      if (cur.time_limit <= 0) {
        cur.time_limit = 0;
        cur.flags |= GOAL_DISABLED | GOAL_COMPLETED;
        cur.score = 0;
        // The expired slot is scored next. It gets 0, and ai_goal_evaluate then lets the other
        // slots' stored scores take over.
        pilot->eval_cursor = pilot->current_goal;
      }
    }
  }
  pilot->eval_ticks += t;
  if (pilot->eval_ticks > AI_GOAL_SCORE_PERIOD) {
    // One call scores at most one slot and the surplus carries over. A full round of eight slots
    // takes about 400 ticks.
    pilot->eval_ticks -= AI_GOAL_SCORE_PERIOD;
    if (!valid_slot(pilot->eval_cursor)) pilot->eval_cursor = 0;
    ai_goal_evaluate(obj, pilot, pilot->eval_cursor);
    pilot->eval_cursor = (int16_t)((pilot->eval_cursor + 1) % AI_GOALS);
  }
}

void ai_goal_evaluate(WorldObject* obj, AiPilot* pilot, int16_t s) {
  if (!valid_slot(s)) return;
  GoalSlot& g = pilot->goals[s];
  if (!g.condition) return;
  int32_t c = usable(pilot, &g) ? g.condition(obj, g.cond_a, g.cond_b, &g) : 0;
  // The product is formed in 64 bits and then clamped, so a large weight can't wrap round to the
  // opposite sign.
  int32_t score = clamp32((int64_t)c * g.weight);
  g.score = score;
  int16_t cur = pilot->current_goal;
  if (s != cur) {
    // This is the current goal's stored score, which may date from almost a full round ago.
    int32_t cur_score = valid_slot(cur) ? pilot->goals[cur].score : 0;
    if ((double)score * AI_GOAL_SWITCH > (double)cur_score) ai_goal_select(obj, s);
    return;
  }
  // The current slot was scored: every other slot whose stored score beats it takes over in
  // turn, so the last of them stays current. Free slots are never selected by scoring.
  for (int16_t j = 0; j < AI_GOALS; j++) {
    if (j == s || !pilot->goals[j].condition) continue;
    // The comparison stays with the score of s even after a switch. If s scored 0 and slots 2 and
    // 5 hold 900 and 100, both are selected in turn and 5 remains.
    if ((double)pilot->goals[j].score > (double)score * AI_GOAL_KEEP) ai_goal_select(obj, j);
  }
}

// ---- Conditions -------------------------------------------------------------------------------

int32_t ai_score_near_object(WorldObject* obj, AiArg object, AiArg range, GoalSlot*) {
  WorldObject* o = ai_arg_object(object);
  if (!living(o)) return 0;
  return to_score(AI_GOAL_DISTANCE_SCALE - distance_term(translation_distance(obj, o), range));
}

int32_t ai_score_near_target(WorldObject* obj, AiArg, AiArg range, GoalSlot*) {
  WorldObject* t = obj->body->target;
  if (!t) return 0;
  return to_score(AI_GOAL_DISTANCE_SCALE - distance_term(translation_distance(obj, t), range));
}

int32_t ai_score_far_from_target(WorldObject* obj, AiArg, AiArg range, GoalSlot*) {
  WorldObject* t = obj->body->target;
  if (!t) return 0;
  return to_score(distance_term(translation_distance(obj, t), range));
}

int32_t ai_score_far_from_object(WorldObject* obj, AiArg object, AiArg range, GoalSlot*) {
  WorldObject* o = ai_arg_object(object);
  if (!living(o) || !o->body) return 0;
  const Vec3d& p = obj->body->position;
  const Vec3d& q = o->body->position;
  // The positions are subtracted in double and narrowed only after the root, so small distances
  // far from the origin keep their precision.
  double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
  return to_score(distance_term((float)sqrt(dx * dx + dy * dy + dz * dz), range));
}

// The slot's score is then fixed at value x weight while it is usable: the towed craft's goal gets
// 80 x 80 = 6400 in orbit and 80 x 1 = 80 otherwise.
int32_t ai_score_constant(WorldObject*, AiArg value, AiArg, GoalSlot*) { return (int32_t)value; }

int32_t ai_score_health_threshold(WorldObject* obj, AiArg threshold, AiArg subject, GoalSlot*) {
  WorldObject* s = subject_of(obj, subject);
  AiPilot* pilot = obj_pilot(obj);
  WorldObject* leader = pilot ? pilot->leader : nullptr;
  // A leader whose back link holds a value replaces the subject, even one named by cond B.
  if (leader && leader->back_link && leader->back_link->value) s = leader;
  int32_t limit = (int32_t)threshold;
  // Multiplying first keeps the integer precision: 55 becomes 440 / 10 = 44.
  if (obj->body->flags & (BODY_TACTIC_A | BODY_TACTIC_B)) limit = limit * 8 / 10;
  const ObjectController* c = obj->controller;
  // A subject no longer in use counts as below the limit.
  if (!living(s) || health_of(s) < limit || (c && c->target && c->target_aux > 10)) return 100;
  return 0;
}

int32_t ai_score_health_margin(WorldObject* obj, AiArg a, AiArg subject, GoalSlot*) {
  WorldObject* s = subject_of(obj, subject);
  if (!living(s)) return 0;
  int64_t base = (int64_t)a;
  int64_t m = ((int64_t)health_of(s) - base) * 100;
  // A margin from 100 or more has nothing to divide by: no score.
  if (m < 0 || 100 - base <= 0) return 0;
  // Scales the health above the base to 0..100: base 40 and health 70 give 3000 / 60 = 50.
  return clamp32(m / (100 - base));
}

int32_t ai_score_damage_margin(WorldObject* obj, AiArg a, AiArg subject, GoalSlot*) {
  WorldObject* s = subject_of(obj, subject);
  int64_t base = (int64_t)a;
  if (!living(s) || health_of(s) < base) return 100;
  if (100 - base <= 0) return 0;
  // The mirror of the health margin: base 40 and health 90 give 100 - 5000 / 60 = 17.
  return clamp32(100 - ((int64_t)health_of(s) - base) * 100 / (100 - base));
}

int32_t ai_score_nearest_enemy(WorldObject* obj, AiArg want, AiArg reject, GoalSlot* slot) {
  AiPilot* pilot = obj_pilot(obj);
  if (!pilot || !g_ai_hooks.find_nearest_by_faction) return 0;
  WorldObject* e = g_ai_hooks.find_nearest_by_faction(&pilot->sensor_noise, (uint32_t)want, (uint32_t)reject, obj,
                                                      AI_GOAL_ENEMY_SEARCH);
  if (!e) return 0;
  float d = translation_distance(obj, e);
  if (d > AI_GOAL_ENEMY_RANGE) return 0;
  // Scoring also aims the goal: the enemy is stored before ai_goal_evaluate can select the slot,
  // so the new frame starts with it as its first argument.
  slot->behaviour_args[0] = ai_arg_from_object(e);
  return to_score((AI_GOAL_NEAR_FACTOR - d / AI_GOAL_ENEMY_RANGE) * AI_GOAL_DISTANCE_SCALE);
}

int32_t ai_cond_target_dead(WorldObject* obj, AiArg, AiArg, GoalSlot*) { return living(obj->body->target) ? 0 : 100; }

int32_t ai_cond_candidate_weak(WorldObject* obj, AiArg ward, AiArg health_limit, GoalSlot*) {
  WorldObject* w = ai_arg_object(ward);
  // The ward is written to the controller before it is tested, so the slot follows the argument
  // even when the score is 0.
  if (obj->controller) ctrl_set_slot_object(obj->controller, SLOT_WARD, w);
  if (!living(w)) return 0;
  int32_t h = health_of(w);
  WorldObject* attacker = w->controller ? w->controller->target : nullptr;
  return h >= 1 && h < health_limit && living(attacker) ? 100 : 0;
}

int32_t ai_cond_no_enemy_near(WorldObject* obj, AiArg hundreds, AiArg, GoalSlot*) {
  // With the craft bit removed, being a craft is not enough to match; another bit of the enemy
  // mask has to.
  uint32_t mask = ai_enemy_mask(obj) & ~ROLE_CRAFT;
  double range = (double)hundreds * 100.0;
  const float* m = obj->body->matrix.m;
  int32_t count = 0;
  WorldObject* found = nullptr;
  // The list is a ring through g_world_objects, which is its head and not an object.
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    if (!o->controller || !o->body) continue;
    uint32_t bits = o->controller->role_bits;
    if (!(bits & mask) || (bits & (ROLE_PROJECTILE | ROLE_SIDE_0))) continue;
    Vec3d d{o->body->position.x - m[12], o->body->position.y - m[13], o->body->position.z - m[14]};
    if (vec3d_approx_length(&d) < range) {
      count++;
      found = o;
    }
  }
  // A lone enemy becomes the target although the score is 0; with two or more the target is left
  // as it was.
  if (count == 1) obj->body->target = found;
  return count == 0 ? 100 : 0;
}

int32_t ai_cond_target_is(WorldObject* obj, AiArg object, AiArg, GoalSlot*) {
  return ai_arg_from_object(obj->body->target) == object ? 100 : 0;
}

int32_t ai_cond_crowding(WorldObject* obj, AiArg mask, AiArg threshold, GoalSlot*) {
  // A threshold below 1 has nothing to divide by: no score.
  if (threshold < 1) return 0;
  int64_t n = 0;
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    uint32_t bits = o->controller ? o->controller->role_bits : 0;
    // The craft itself is not excluded, so it counts towards the threshold when its own bits
    // match.
    if ((bits & (uint32_t)mask) && (bits & ROLE_CRAFT) && !(bits & ROLE_PROJECTILE)) n++;
  }
  int32_t h = health_of(obj);
  // Each lost health point costs 3: health 90 costs 30. Health 0, also read when there is no body,
  // costs nothing here.
  int64_t b = h != 0 ? (int64_t)(100 - h) * 3 : 0;
  // With a threshold of 4, five craft add 2 x 100 / 4 = 50, so at health 90 the score is 100 - 80
  // = 20.
  if (n >= threshold) b += (n - threshold + 1) * 100 / threshold;
  return b > 100 ? 0 : (int32_t)(100 - b);
}

int32_t ai_cond_empty_entries(WorldObject* obj, AiArg, AiArg, GoalSlot*) {
  AiPilot* pilot = obj_pilot(obj);
  if (!pilot) return 0;
  // The count is held to the array's size before it bounds the loop.
  int n = pilot->turret_count < 0 ? 0 : pilot->turret_count > AI_TURRETS ? AI_TURRETS : pilot->turret_count;
  int32_t score = 0;
  for (int i = 0; i < n; i++)
    if (!living(pilot->turrets[i].target)) score += 35;
  // Two turrets without a living target give 70; three give 105, cut to 100.
  return score > 100 ? 100 : score;
}

int32_t ai_cond_object_usable(WorldObject*, AiArg object, AiArg, GoalSlot*) {
  // No object named means no restriction, so the condition holds.
  if (object == 0) return 100;
  WorldObject* o = ai_arg_object(object);
  return living(o) && !(o->controller && (o->controller->role_bits & ROLE_CRIPPLED)) ? 100 : 0;
}
