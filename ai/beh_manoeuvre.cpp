// The tactical manoeuvres the tactic selector returns (station behind the target, close in,
// the pursuit run with a guided launcher), each running only while the selector still
// answers with its id, and the wingmen's escorts of their leader.
#include <cmath>

#include "ai/beh.h"
#include "ai/beh_tuning.h"
#include "ai/tactic.h"
#include "combat/fire.h"
#include "combat/target.h"
#include "gfx/random.h"
#include "script/hooks.h"
#include "world/flight.h"
#include "world/msg.h"
#include "world/pursuit.h"
#include "world/steer.h"

using namespace beh;

namespace {

Vec3 f32(const Vec3d& p) { return {(float)p.x, (float)p.y, (float)p.z}; }
Vec3 world_rel(const WorldObject* obj, const WorldObject* q) {
  return {(float)(q->body->position.x - obj->body->position.x), (float)(q->body->position.y - obj->body->position.y),
          (float)(q->body->position.z - obj->body->position.z)};
}
void aim_fire_world_at(WorldObject* obj, WorldObject* q) {
  Vec3 p = f32(q->body->position);
  launcher_aim_fire_world(obj, p.x, p.y, p.z, q);
}

}  // namespace

BehaviourResult* ai_step_station_and_fire(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  WorldObject* given = ai_arg_object(arg_b);
  if (given) b->target = given;
  WorldObject* q = attacker_rule_or_same(obj, given ? given : b->target);
  if (!living(q)) return end(out, 0.0f);
  for (;;) {
    switch (step) {
      case 0:
      case 1:
        locals[0] = sw_rand() % 150;
        step = 2;
        continue;
      case 2: {
        Vec3 rel = world_rel(obj, q);
        float e = arg_a == BEH_SPECIAL_STANDOFF ? q->body->radius - BEH_STATION_MARGIN : (float)arg_a;
        Vec3 p = f32(q->body->position), z = z_axis(q);
        pilot_steer(obj, Vec3{p.x - z.x * e, p.y - z.y * e, p.z - z.z * e}, nullptr, &rel, nullptr);
        aim_fire_world_at(obj, q);
        locals[0] += ticks();
        return yield(out, locals[0] > 149 ? 3 : 2);
      }
      case 3:
        if (given || tactic_now(obj) == BEH_STATION_AND_FIRE) {
          locals[0] = 0;
          return yield(out, 2);
        }
        return end(out, 0.0f);
      default: return yield(out, 1, 0.0f);
    }
  }
}

BehaviourResult* ai_step_close_in_and_fire(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  WorldObject* given = ai_arg_object(arg_b);
  if (given)
    b->target = given;
  else
    given = b->target;
  WorldObject* q = attacker_rule_or_same(obj, given);
  if (!living(q)) return end(out, 0.0f);
  float c = arg_a != 0 ? (float)arg_a : q->body->radius + b->radius - BEH_CLOSE_MARGIN;
  set_standoff(obj, to_int(c));  // left set for the follow profile of the next calls
  for (;;) {
    switch (step) {
      case 0:
      case 1:
        locals[0] = sw_rand() % 250;
        step = 2;
        continue;
      case 2: {
        Vec3 rel = world_rel(obj, q);
        if (vec3_length(&rel) > c)
          pilot_steer(obj, f32(q->body->position), nullptr, &rel, speed_profile_follow);
        else
          pilot_turn_towards(obj, to_body(obj, rel), body_model(obj));
        aim_fire_world_at(obj, q);
        locals[0] += ticks();
        return yield(out, locals[0] > 249 ? 3 : 2);
      }
      case 3:
        if (tactic_now(obj) == BEH_CLOSE_IN_AND_FIRE) {
          locals[0] = 0;
          return yield(out, 2);
        }
        return end(out, 0.0f);
      default: return yield(out, 1, 0.0f);
    }
  }
}

BehaviourResult* ai_step_special_launch_run(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  WorldObject* s = b->second_target;
  for (;;) {
    switch (step) {
      case 0:
      case 1:
        locals[0] = 0;
        // The controlled craft flown by its autopilot chases under the drive only once the
        // player has engaged it.
        if (obj == g_controlled_object && !(b->flags & BODY_DRIVE)) return yield(out, 2);
        if (living(s)) {
          const Body* sb = s->body;
          if ((sb->flags & BODY_DRIVE) && !(sb->flags & BODY_SHAKEN) && sb->burn_time == 0)
            launcher_fire_guided(obj, s);
          if (pilot_pursuit_check(obj, s)) return push(out, BEH_DRIVE_RUN, 0, arg_b, 1, 2);
          // The target is within reach without the drive: leave it, as the pursuit under
          // the drive does, so that the steering below flies and the guns can fire (they
          // refuse under the drive). Kept, nothing took it off while the target's drive was
          // engaged: two craft chasing each other under their drives never fought again. The
          // drive run's own end keeps the drive while its target is under the drive (an
          // escort following its leader needs that), so it does not do this for the run.
          if (b->flags & BODY_DRIVE) drive_disengage(obj);
        }
        step = 2;
        continue;
      case 2: {
        AiArg c = locals[0]++;
        if (c > 10) return yield(out, 1);
        if (!living(s)) return end(out, 0.0f);
        {
          StandoffFor keep(obj, 200000);
          pilot_steer(obj, render_translation(s), &s->body->velocity, nullptr, speed_profile_follow);
        }
        locals[1] += ticks();
        return yield(out, locals[1] >= 250 ? 3 : 2);
      }
      case 3:
        if (tactic_now(obj) == BEH_SPECIAL_LAUNCH_RUN) {
          locals[1] = 0;
          return yield(out, 2);
        }
        return end(out, 0.0f);
      default: return yield(out, 1, 0.0f);
    }
  }
}

// ---- Wing escorts ----------------------------------------------------------------------------

namespace {

bool crippled(const WorldObject* o) { return o->controller && (o->controller->role_bits & ROLE_CRIPPLED); }

// The lost leader's group asked to elect a new one: the first fit wingman of the group
// (any wingman with fit_only false, obj itself included), else obj itself.
void ask_for_leader(WorldObject* obj, WorldObject* leader, bool fit_only) {
  AiPilot* p = obj_pilot(obj);
  if (AiPilot* lp = obj_pilot(leader)) lp->flags &= ~(uint32_t)PILOT_LEADER;
  WorldObject* to = nullptr;
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    AiPilot* op = obj_pilot(o);
    if (!op || !(o->flags & OBJ_IN_USE) || op->group != p->group || (fit_only && crippled(o))) continue;
    to = o;
    break;
  }
  if (!to) to = obj;
  msg_post(obj->mailbox, to->mailbox, 0, MSG_GROUP_UPDATE, 0, nullptr);
}

struct Escort {
  WorldObject* leader;
  WorldObject* target;  // living, after the attacker rule; or null
  Vec3 dir;             // toward the target, else along the leader's nose
};

Escort escort_of(WorldObject* obj) {
  Escort e{};
  AiPilot* p = obj_pilot(obj);
  e.leader = p ? p->leader : nullptr;
  if (e.leader && !e.leader->body) e.leader = nullptr;
  WorldObject* t = living(obj->body->target) ? obj->body->target : nullptr;
  t = attacker_rule_or_same(obj, t);
  e.target = living(t) ? t : nullptr;
  if (e.target) {
    e.dir = world_rel(obj, e.target);
    vec3_normalize(&e.dir);
  } else if (e.leader) {
    e.dir = z_axis(e.leader);
  } else {
    e.dir = z_axis(obj);
  }
  return e;
}

void derive_spacing(WorldObject* obj, const Escort& e) {
  if (!e.leader || standoff(obj) != (int32_t)BEH_SPECIAL_STANDOFF) return;
  double span = BEH_ESCORT_K3 - (e.leader->body->radius + obj->body->radius) * BEH_ESCORT_K4;
  set_standoff(obj, over_rate(BEH_ESCORT_K1 * span, body_model(obj)->yaw_rate, BEH_ESCORT_K2));
}

void fire_on(WorldObject* obj, const Escort& e) {
  if (!e.target) return;
  Vec3 r = to_body(obj, world_rel(obj, e.target));
  launcher_aim_fire(obj, r.x, r.y, r.z, e.target);
}

// Steps 2 and 3, shared by both escorts.
BehaviourResult* escort_keep(BehaviourResult* out, WorldObject* obj, int16_t step, AiArg* locals, const Escort& e) {
  const WorldObject* l = e.leader;
  if (!l) return yield(out, 4);
  // A leader that has ended is not flown to (its records may already serve another
  // object): step 1 finds it lost.
  if (!living(l)) return yield(out, 1);
  double d = distance_f64(obj, l);
  double s = (double)standoff(obj);
  if (step == 2) {
    if (d < s) return yield(out, 3);
    pilot_steer(obj, f32(l->body->position), &l->body->velocity, &e.dir, speed_profile_relative);
    fire_on(obj, e);
    locals[0] += ticks();
    return yield(out, locals[0] > 300 ? 1 : 2);
  }
  if (d > s * BEH_ESCORT_K5) return yield(out, 2);
  if (e.target) pilot_turn_towards(obj, to_body(obj, world_rel(obj, e.target)), body_model(obj));
  fire_on(obj, e);
  pilot_match_velocity(obj, l->body->velocity, pilot_model(obj));
  locals[0] += ticks();
  return yield(out, locals[0] > 300 ? 1 : 3);
}

}  // namespace

BehaviourResult* ai_step_wing_escort(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  Escort e = escort_of(obj);
  WorldObject* l = e.leader;
  if (!l && step != 4) return yield(out, 4);
  if (l && l == g_player_craft) return push(out, BEH_FLY_WITH_LEADER, 0, 0, 0, step < 1 ? 1 : step);
  derive_spacing(obj, e);
  switch (step) {
    case 0:
    case 1:
      locals[0] = 0;
      if (!living(l) || crippled(l)) return yield(out, 4);
      if (l->body->flags & BODY_DRIVE) return push(out, BEH_DRIVE_RUN, ai_arg_from_object(l), 500000, 1, 1);
      if (sw_rand() % 5 == 3 && l->body->target) b->target = l->body->target;
      return yield(out, living(b->target) ? 2 : 5);
    case 2:
    case 3: return escort_keep(out, obj, step, locals, e);
    case 4: ask_for_leader(obj, l, true); return yield(out, 1);
    case 5:
      if ((sw_rand() & 1) && l && l->body->target)
        b->target = l->body->target;
      else
        ai_choose_target(obj);
      return yield(out, 2);
    default: return yield(out, 1, 0.0f);
  }
}

BehaviourResult* ai_step_wing_escort_b(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  AiPilot* p = obj_pilot(obj);
  WorldObject* l = p ? p->leader : nullptr;
  if (l && !l->body) l = nullptr;
  if (!l && step != 4) return yield(out, 4);
  // The leader's designated target is taken up when its sides differ from obj's.
  if (l && living(l->body->target) && (l->body->flags & BODY_FIRED_AT_TARGET)) {
    uint32_t own = obj->controller ? obj->controller->role_bits : 0;
    uint32_t theirs = l->body->target->controller ? l->body->target->controller->role_bits : 0;
    if ((own ^ theirs) & BEH_ESCORT_SIDE_BITS) b->target = l->body->target;
  }
  Escort e = escort_of(obj);
  derive_spacing(obj, e);
  switch (step) {
    case 0:
    case 1:
      locals[0] = 0;
      if (!living(l)) return yield(out, 4);
      if (l->body->flags & BODY_DRIVE) return push(out, BEH_DRIVE_RUN, ai_arg_from_object(l), 500000, 1, 1);
      return yield(out, 2);
    case 2:
    case 3: return escort_keep(out, obj, step, locals, e);
    case 4: ask_for_leader(obj, l, false); return yield(out, 1);
    default: return yield(out, 1, 0.0f);
  }
}
