#include "combat/groups.h"

#include "ai/goals.h"
#include "ai/pilot.h"
#include "ai/presets.h"
#include "combat/launcher.h"
#include "script/hooks.h"
#include "world/hooks.h"

WingmanEntry g_wingmen[AI_WINGMEN];
int32_t g_wing_rotation;

namespace {

// The tactic bits a leader flies with.
constexpr uint32_t BODY_LEADER_TACTICS = BODY_TACTIC_A | BODY_TACTIC_B;
constexpr int16_t LEADER_GOAL_SLOT = 1;
constexpr int32_t LEADER_GOAL_WEIGHT = 70;
constexpr AiArg LEADER_GOAL_SCORE = 80;

WorldObject* first() { return g_world_objects.next != &g_world_objects ? g_world_objects.next : nullptr; }
WorldObject* after(WorldObject* o) { return o->next != &g_world_objects ? o->next : nullptr; }

}  // namespace

void group_update_leader(WorldObject* obj) {
  AiPilot* p = obj_pilot(obj);
  if (!p) return;
  if (!(p->flags & PILOT_LEADER)) {
    const int16_t g = p->group;
    WorldObject* n = obj;
    bool found = false;
    for (WorldObject* c = first(); c; c = after(c)) {
      AiPilot* cp = obj_pilot(c);
      if (!cp || cp->group != g || c == n) continue;
      if (cp->flags & PILOT_LEADER) {
        for (WorldObject* d = first(); d && d != c; d = after(d)) {
          AiPilot* dp = obj_pilot(d);
          if (dp && dp->group == g) dp->leader = c;
        }
        n = c;
        found = true;
      } else {
        cp->leader = n;
      }
    }
    if (!found) {
      p->flags |= PILOT_LEADER;
      obj->body->flags |= BODY_LEADER_TACTICS;
      if (const ScriptBehaviourPreset* e = ai_preset_find(k_leader_preset_name)) {
        p->goals[LEADER_GOAL_SLOT].name = k_leader_preset_name;
        ai_goal_set_condition(p, LEADER_GOAL_SLOT, 0, 0, 0, LEADER_GOAL_WEIGHT, e->condition, LEADER_GOAL_SCORE, 0);
        ai_goal_set_behaviour(p, LEADER_GOAL_SLOT, e->behaviour, e->a, e->b, e->c);
        ai_goal_select(obj, LEADER_GOAL_SLOT);
      }
    }
  }
  obj->body->second_target = obj->body->target;
}

void group_leave(WorldObject* obj) {
  AiPilot* p = obj_pilot(obj);
  if (!p || !(p->flags & PILOT_LEADER)) return;
  p->flags &= ~(uint32_t)PILOT_LEADER;
  // g_group_id_counter is the next number to give out.
  p->group = (int16_t)g_group_id_counter;
  g_group_id_counter++;
  for (WorldObject* c = first(); c; c = after(c)) {
    AiPilot* cp = obj_pilot(c);
    if (cp && cp->group == p->group) {
      msg_post(obj->mailbox, c->mailbox, 0, MSG_GROUP_UPDATE, 0, nullptr);
      break;
    }
  }
}

WorldObject* world_find_next_by_faction(WorldObject* from, uint32_t mask) {
  if (!from) return nullptr;
  for (WorldObject* o = after(from); o; o = after(o))
    if (o->controller && (o->controller->role_bits & mask) == mask) return o;
  return nullptr;
}

WorldObject* world_find_by_faction(uint32_t mask) {
  for (WorldObject* o = first(); o; o = after(o))
    if (o->controller && (o->controller->role_bits & mask) == mask) return o;
  return nullptr;
}

void world_forget_object(WorldObject* obj) {
  for (WorldObject* o = first(); o; o = after(o)) {
    if (!o->body) continue;
    if (o->body->target == obj) o->body->target = nullptr;
    for (Launcher* l = o->body->launchers; l; l = l->next)
      if (l->target == obj) l->target = nullptr;
  }
}

void world_forget_second_target(WorldObject* obj) {
  for (WorldObject* o = first(); o; o = after(o))
    if (o->body && o->body->second_target == obj) o->body->second_target = nullptr;
}

void wing_prune() {
  for (WingmanEntry& e : g_wingmen)
    if (e.object && !(e.object->flags & OBJ_IN_USE)) e.object = nullptr;
}

void wing_add(WorldObject* obj) {
  if (!obj) return;
  wing_prune();
  for (const WingmanEntry& e : g_wingmen)
    if (e.object == obj) return;
  for (WingmanEntry& e : g_wingmen) {
    if (!e.object) {
      e.object = obj;
      e.group_orders = 0;
      return;
    }
  }
}

void wing_reset() {
  for (WingmanEntry& e : g_wingmen) e = WingmanEntry{};
  g_wing_rotation = 0;
}

void ai_groups_register_hooks() { g_world_hooks.group_update_leader = group_update_leader; }
