// The mission set pieces that a goal puts at the bottom of a craft's stack: dock with an
// object, hold it and destroy it; ram a target like a guided weapon; watch a side and
// turn one's own side on a craft that keeps its engine up too long; fly to an object and
// jump out; line up behind an object and fly through it; patrol a route of script-named
// points; circle an object. The jump itself is the message handler's: the craft leaves
// the active list for the other system's objects.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/beh.h"
#include "ai/beh_dock.h"
#include "ai/beh_tuning.h"
#include "ai/hooks.h"
#include "combat/target.h"
#include "gfx/random.h"
#include "script/readers.h"
#include "script/sym.h"
#include "world/handler.h"
#include "world/movers.h"
#include "world/msg.h"
#include "world/roles.h"
#include "world/steer.h"
#include "world/tracked.h"
#include "world/weapons.h"

using namespace beh;

namespace {

// A hit that destroys: the hitter is the object running the routine, nothing else set.
void destroy_by(WorldObject* victim, WorldObject* hitter) {
  HitInfo hit{};
  hit.hitter = hitter;
  obj_killed(victim, hitter);
  msg_post(victim->mailbox, victim->mailbox, 0, MSG_HIT, (int32_t)sizeof hit, &hit);
}

// The craft leaves: a jump to the system, or, when the mission counts it, its end.
void jump_out(WorldObject* obj, int32_t system) {
  if (obj->flags & OBJ_COUNTED)
    msg_post(obj->mailbox, obj->mailbox, 0, MSG_DESTROY, 0, nullptr);
  else
    msg_post(obj->mailbox, obj->mailbox, 0, MSG_JUMP_OUT, (int32_t)sizeof system, &system);
}

double gap_f64(const Vec3d& a, const Vec3d& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The active list from obj's successor round to obj itself (past the list's head).
template <typename F>
void each_after(WorldObject* obj, F&& f) {
  for (WorldObject* o = obj->next; o && o != obj; o = o->next) {
    if (o == &g_world_objects) continue;
    if (!f(o)) return;
  }
}

// A route: the script name of a route point without its trailing digits, then the index.
// A name that would not fit the buffer names no point (the patrol then stalls as at a
// route's end) rather than being cut into another point's name.
constexpr size_t ROUTE_NAME_SIZE = 80;
WorldObject* route_point(const WorldObject* point, int32_t index, char (&name)[ROUTE_NAME_SIZE]) {
  const ScriptSymbol* own = point ? point->back_link : nullptr;
  if (!own || !own->name) return nullptr;
  size_t stem = strnlen(own->name, ROUTE_NAME_SIZE);
  if (stem >= ROUTE_NAME_SIZE) return nullptr;
  while (stem > 0 && std::isdigit((unsigned char)own->name[stem - 1])) stem--;
  const int n = snprintf(name, sizeof name, "%.*s%d", (int)stem, own->name, (int)index);
  if (n < 0 || (size_t)n >= sizeof name) return nullptr;
  const ScriptSymbol* sym = scr_find_symbol(name);
  return sym ? scr_symbol_object(sym) : nullptr;
}

// Steps 1, 3 and 4 of both patrols: the index in local 0, the point in local 1.
BehaviourResult* patrol_walk(BehaviourResult* out, int16_t step, AiArg* locals, AiArg arg_a, AiArg arg_b,
                             char (&name)[ROUTE_NAME_SIZE]) {
  switch (step) {
    case 0:
    case 1: locals[0] = arg_b; return yield(out, 4);
    case 3: locals[0] += 1; [[fallthrough]];
    case 4: {
      WorldObject* p = route_point(ai_arg_object(arg_a), (int32_t)locals[0], name);
      if (!p) {
        locals[0] = 0;
        return yield(out, 4);
      }
      locals[1] = ai_arg_from_object(p);
      return yield(out, 2);
    }
    default: return yield(out, 1, 0.0f);
  }
}

}  // namespace

BehaviourResult* ai_step_go_and_jump(BEH_ROUTINE_ARGS) {
  WorldObject* to = ai_arg_object(arg_a);
  if (!living(to) || !obj->controller) return end(out, 0.0f);
  switch (step) {
    case 0:
    case 1: {
      const Vec3d& p = to->controller ? to->controller->position : to->body->position;
      if ((float)gap_f64(p, obj->body->position) > BEH_JUMP_REACH)
        return push(out, BEH_GO_TO_OBJECT, BEH_JUMP_GO_TO, arg_a, 0, 1);
      return yield(out, 2);
    }
    case 2: jump_out(obj, (int32_t)arg_b); return end(out, 1.0f);
    default: return yield(out, 1, 0.0f);
  }
}

BehaviourResult* ai_step_countdown_destroy(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  if (WorldObject* a = ai_arg_object(arg_a)) b->second_target = a;
  switch (step) {
    case 0:
    case 1:
      locals[0] = arg_b;
      locals[1] = arg_c;
      return push(out, BEH_DOCK_OBJECT, arg_a, 0, 0, 2);
    case 2:
      locals[0] -= ticks();
      if (locals[0] > 0) return yield(out, 2);
      msg_post(obj->mailbox, obj->mailbox, 0, MSG_RELEASE_DOCKING, 0, nullptr);
      return yield(out, 3);
    case 3: {
      locals[1] -= ticks();
      if (locals[1] > 0) return yield(out, 3);
      WorldObject* s = b->second_target;
      if (living(s)) destroy_by(s, obj);
      return end(out, 1.0f);
    }
    default: return yield(out, 1, 0.0f);
  }
}

BehaviourResult* ai_step_ram_target(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  switch (step) {
    case 0:
    case 1: b->burn_time = BEH_RAM_BURN; [[fallthrough]];
    case 2: {
      // While any guided missile is on its way to the player's craft, the ram waits.
      int32_t n = 0;
      for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next)
        if (o->controller && (o->controller->role_bits & ROLE_MISSILE) && o->body &&
            o->body->target == g_player_craft && g_player_craft)
          n++;
      if (n >= 1) return yield(out, 2);
      WorldObject* t = find_nearest_by_faction(nullptr, BEH_RAM_WANT, BEH_RAM_REJECT, obj, BEH_RAM_RANGE);
      if (t && (!t->body || !t->body->launchers)) t = nullptr;
      b->target = t;
      b->second_target = t;
      return yield(out, t ? 3 : 2);
    }
    case 3:
      weapon_fire(obj);
      if (b->burn_time <= 0) destroy_by(obj, obj);
      return yield(out, 3);
    default: return yield(out, 1, 0.0f);
  }
}

BehaviourResult* ai_step_watch_and_alert(BEH_ROUTINE_ARGS) {
  const float threshold = (float)arg_b;
  auto over = [threshold](const WorldObject* x) { return living(x) && x->body->engine_level > threshold; };
  for (;;) {
    switch (step) {
      case 0:
      case 1: {
        const AiArg c = locals[1];
        locals[1] = c + 1;
        if (c < 10) return yield(out, 1);
        locals[1] = 0;
        WorldObject* found = nullptr;
        each_after(obj, [&](WorldObject* o) {
          const AiPilot* p = obj_pilot(o);
          if (p && p->side == arg_a && over(o)) {
            found = o;
            return false;
          }
          return true;
        });
        if (!found) return yield(out, 1);
        locals[0] = ai_arg_from_object(found);
        locals[2] = 0;
        return yield(out, 2);
      }
      case 2: {
        WorldObject* x = ai_arg_object(locals[0]);
        if (!living(x)) return yield(out, 1);
        if (!over(x)) return yield(out, 3);
        locals[2] += ticks();
        return yield(out, locals[2] < arg_c ? 2 : 4);
      }
      case 3: {
        WorldObject* x = ai_arg_object(locals[0]);
        if (!living(x)) return yield(out, 1);
        if (over(x)) return yield(out, 2);
        locals[2] -= ticks();
        return yield(out, locals[2] < 0 ? 1 : 3);
      }
      case 4: {
        // The alarm: every pilot of the watcher's side takes the craft as its target.
        WorldObject* x = ai_arg_object(locals[0]);
        const AiPilot* own = obj_pilot(obj);
        if (living(x) && own)
          each_after(obj, [&](WorldObject* o) {
            const AiPilot* p = obj_pilot(o);
            if (p && p->side == own->side) msg_post(obj->mailbox, o->mailbox, 0, MSG_SET_TARGET, (int32_t)sizeof x, &x);
            return true;
          });
        locals[2] = 0;
        return yield(out, 5);
      }
      case 5:
        // A pause after an alarm before the watch resumes.
        locals[2] += ticks();
        return yield(out, locals[2] > BEH_ALERT_PAUSE ? 1 : 5);
      default: return yield(out, 1, 0.0f);
    }
  }
}

BehaviourResult* ai_step_jump_via_point(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  WorldObject* x = arg_a ? ai_arg_object(arg_a) : b->second_target;
  if (!living(x)) return end(out, 0.0f);
  const float lead = BEH_THROUGH_K1 - b->radius * BEH_THROUGH_KR;
  const Vec3 zero{0, 0, 0};
  switch (step) {
    case 0:
    case 1: return push(out, BEH_GO_TO_OBJECT, to_int(lead), ai_arg_from_object(x), 0, 2);
    case 2: b->second_target = x; return push(out, BEH_FLY_OFFSET, 0, 0, -to_int(lead), 3);
    case 3: {
      const Vec3 xz = z_axis(x), oz = z_axis(obj);
      pilot_steer(obj, translation(obj), &zero, &xz, nullptr);
      const double c = (double)oz.x * xz.x + (double)oz.y * xz.y + (double)oz.z * xz.z;
      return yield(out, c < BEH_THROUGH_K3 ? 3 : 4);
    }
    case 4: {
      const Vec3 at{(float)x->body->position.x, (float)x->body->position.y, (float)x->body->position.z};
      const float f = pilot_steer(obj, at, nullptr, nullptr, speed_profile_const);
      return yield(out, (double)f < BEH_THROUGH_K4 ? 4 : 5);
    }
    case 5:
      if (obj == g_player_craft) return end(out, 1.0f);
      jump_out(obj, (int32_t)arg_b);
      if (x->controller) x->controller->slot[SLOT_SPAWN_POINTS] = arg_b;
      return end(out, 1.0f);
    default: return yield(out, 1, 0.0f);
  }
}

BehaviourResult* ai_step_patrol_named(BEH_ROUTINE_ARGS) {
  static char s_name[ROUTE_NAME_SIZE];
  if (!ai_arg_object(arg_a)) return end(out, 0.0f);
  const AiArg arrive = arg_c ? arg_c : BEH_PATROL_ARRIVAL;
  if (step == 2) return push(out, BEH_GO_TO_OBJECT, arrive, locals[1], 0, 3);
  return patrol_walk(out, step, locals, arg_a, arg_b, s_name);
}

BehaviourResult* ai_step_patrol_named_direct(BEH_ROUTINE_ARGS) {
  static char s_name[ROUTE_NAME_SIZE];
  if (!ai_arg_object(arg_a)) return end(out, 0.0f);
  if (step != 2) return patrol_walk(out, step, locals, arg_a, arg_b, s_name);
  Body* b = obj->body;
  WorldObject* x = ai_arg_object(locals[1]);
  if (!living(x)) return yield(out, 3);
  b->second_target = x;
  const Vec3 at = render_translation(x), own = translation(obj);
  Vec3 rel{at.x - own.x, at.y - own.y, at.z - own.z};
  if (vec3_approx_length(&rel) < BEH_PATROL_REACH) return yield(out, 3);
  rel = to_body(obj, rel);
  const FlightModel* fm = body_model(obj);
  const float t = pilot_turn_towards(obj, rel, fm);
  const Vec3 v = to_body(obj, b->velocity);
  b->local_velocity = v;
  const float gain = (float)(arg_c ? arg_c : BEH_PATROL_GAIN);
  const float m = fm ? fm->main_thrust : 0.0f;
  const float main = t * gain - v.z;
  b->thrust[0] = -v.x;
  b->thrust[1] = -v.y;
  b->set_speed = t * gain;
  b->thrust[2] = main > m ? m : main < -m ? -m : main;
  return yield(out, 2);
}

BehaviourResult* ai_step_circle_object(BEH_ROUTINE_ARGS) {
  Body* b = obj->body;
  WorldObject* x = ai_arg_object(locals[0]);
  const float dist = (float)locals[1];
  for (;;) {
    switch (step) {
      case 0:
      case 1: {
        WorldObject* c = arg_a ? ai_arg_object(arg_a) : b->second_target;
        locals[0] = ai_arg_from_object(c);
        x = c;
        step = 2;
        continue;
      }
      case 2:
        if (!living(x)) return end(out, 0.0f);
        locals[1] = arg_b ? arg_b : to_int(b->radius - x->body->radius * BEH_THROUGH_KR - BEH_CIRCLE_K2);
        return yield(out, 3);
      case 3: {
        if (!living(x)) return end(out, 0.0f);
        if (sw_rand() % 30 == 0) {
          WorldObject* pick = tracked_pick_random(obj, x);
          if (!living(pick)) pick = x;
          locals[0] = ai_arg_from_object(pick);
          return yield(out, pick != x ? 2 : 3);
        }
        if ((float)distance_f64(obj, x) > dist * BEH_CIRCLE_K3)
          return push(out, BEH_GO_TO_OBJECT, to_int(2.0 * dist), ai_arg_from_object(x), 0, 4);
        locals[2] = 0;
        return yield(out, 4);
      }
      case 4: {
        if (!living(x)) return end(out, 0.0f);
        const Vec3d& xp = x->body->position;
        const Vec3d& op = b->position;
        Vec3 u{(float)(xp.x - op.x), (float)(xp.y - op.y), (float)(xp.z - op.z)};
        vec3_normalize(&u);
        Vec3 w;
        const Vec3 ox = x_axis(obj);
        vec3_cross(&ox, &u, &w);
        const Vec3 at{(float)(xp.x - (double)w.x * BEH_CIRCLE_K4 - (double)u.x * dist),
                      (float)(xp.y - (double)w.y * BEH_CIRCLE_K4 - (double)u.y * dist),
                      (float)(xp.z - (double)w.z * BEH_CIRCLE_K4 - (double)u.z * dist)};
        const Vec3 ub = to_body(obj, u), wb = to_body(obj, w);
        pilot_roll_to(obj, -pilot_axis_angle(ub.x, ub.y));
        pilot_pitch_to(obj, pilot_axis_angle(wb.y, wb.z), body_model(obj), 1.0f);
        b->flags |= BODY_STEERED;
        pilot_steer(obj, at, nullptr, &wb, speed_profile_const);
        locals[2] += ticks();
        return yield(out, locals[2] > 600 ? 3 : 4);
      }
      default: return yield(out, 1, 0.0f);
    }
  }
}
