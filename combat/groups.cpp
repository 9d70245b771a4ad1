/*
 * Settles who leads a group of pilots, places and respawns craft around a landmark object,
 * searches the world by side or role, and keeps a fixed table of wingmen. Most of it walks the
 * shared world list headed by g_world_objects; parked objects sit in a list of their own, outside
 * those walks, until a respawn unparks them. Four of the routines are also reached through the
 * world and script hook tables, so ai_groups_register_hooks has to run before those hooks are
 * used.
 */
#include "combat/groups.h"

#include <cmath>

#include "ai/goals.h"
#include "ai/pilot.h"
#include "ai/presets.h"
#include "combat/launcher.h"
#include "gfx/random.h"
#include "math/mat4.h"
#include "scene/particle.h"
#include "script/hooks.h"
#include "script/readers.h"
#include "script/sym.h"
#include "world/hooks.h"
#include "world/roles.h"

const char* const k_landmark_symbol = "landmark";
// A null object marks a free slot.
WingmanEntry g_wingmen[AI_WINGMEN];
int32_t g_wing_rotation;

namespace {

// The tactic bits a leader flies with.
constexpr uint32_t BODY_LEADER_TACTICS = BODY_TACTIC_A | BODY_TACTIC_B;
constexpr int16_t LEADER_GOAL_SLOT = 1;
constexpr int32_t LEADER_GOAL_WEIGHT = 70;
constexpr AiArg LEADER_GOAL_SCORE = 80;

// The list is circular and its head is no real object, so first and after turn the head into null
// to end a walk. A loop body must not unlink the current object, since after still reads its next.
WorldObject* first() { return g_world_objects.next != &g_world_objects ? g_world_objects.next : nullptr; }
WorldObject* after(WorldObject* o) { return o->next != &g_world_objects ? o->next : nullptr; }

}  // namespace

// A pilot that already leads skips the search. Otherwise one pass looks for a leader of the group,
// and obj takes the post only when there is none.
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
        // Members passed before the leader turned up were pointed at obj, so they are corrected
        // here. With the list A, obj, L, C and L leading, A first gets obj, then A and obj get L,
        // and C gets L through n.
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
      // Without the preset the pilot still leads, but its goal slot is left as it was.
      if (const ScriptBehaviourPreset* e = ai_preset_find(k_leader_preset_name)) {
        p->goals[LEADER_GOAL_SLOT].name = k_leader_preset_name;
        ai_goal_set_condition(p, LEADER_GOAL_SLOT, 0, 0, 0, LEADER_GOAL_WEIGHT, e->condition, LEADER_GOAL_SCORE, 0);
        ai_goal_set_behaviour(p, LEADER_GOAL_SLOT, e->behaviour, e->a, e->b, e->c);
        ai_goal_select(obj, LEADER_GOAL_SLOT);
      }
      // The group lost its leader: the new one asks its side for help with its target.
      if (obj->body->target) group_call_for_help(obj);
    }
  }
  obj->body->second_target = obj->body->target;
}

void group_call_for_help(WorldObject* obj) {
  if (!obj || obj == g_ai_ignored_object || obj == g_player_craft || !obj->body) return;
  const AiPilot* p = obj_pilot(obj);
  if (!p) return;
  // The draw is 1 to 4 and the walk stops once n has run down to 0, so 1 picks the second pilot of
  // the side and 4 the fifth. With fewer on the side, the last one found is taken.
  int32_t n = sw_rand() % 4 + 1;
  WorldObject* candidate = nullptr;
  // From the object after obj round the list (past its head) back to obj.
  for (WorldObject* o = obj->next; o && o != obj; o = o->next) {
    if (o == &g_world_objects) continue;
    const AiPilot* op = obj_pilot(o);
    if (!op || op->side != p->side) continue;
    candidate = o;
    if (n < 1) break;
    n--;
  }
  if (!candidate) return;
  WorldObject* target = obj->body->target;
  // The payload is the pointer itself, and a null target is posted too.
  msg_post(obj->mailbox, candidate->mailbox, 0, MSG_SET_TARGET, (int32_t)sizeof target, &target);
}

int32_t census_count_side(int32_t side) {
  int32_t n = 0;
  for (WorldObject* o = first(); o; o = after(o)) {
    const AiPilot* p = obj_pilot(o);
    if (!p || p->side != side || o == g_ai_ignored_object) continue;
    if (o->controller && (o->controller->role_bits & ROLE_UNCOUNTED)) continue;
    n++;
  }
  return n;
}

namespace {

WorldObject* landmark() {
  const ScriptSymbol* s = scr_find_symbol(k_landmark_symbol);
  WorldObject* o = s ? scr_symbol_object(s) : nullptr;
  return o && (o->flags & OBJ_IN_USE) && o->body ? o : nullptr;
}

double gap(const Vec3d& a, const Vec3d& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// Tries random directions at *range from the landmark and returns 255 once obj is placed, 0
// otherwise. The range is in and out: each blocked try changes it, even when the call then fails.
uint8_t place_random_free_spot(WorldObject* obj, float* range, bool retry) {
  WorldObject* mark = landmark();
  if (!obj || !obj->body || !range || !mark) return 0;
  const float m = obj->body->radius - PLACE_K_MARGIN;
  const Vec3d c = mark->body->position;
  for (int32_t tries = 0; tries < PLACE_MAX_TRIES; tries++) {
    Vec3 dir{(float)(sw_rand() % 1000 - 500), (float)(sw_rand() % 1000 - 500), (float)(sw_rand() % 1000 - 500)};
    vec3_normalize(&dir);
    const Vec3d p{c.x + (double)(*range * dir.x), c.y + (double)(*range * dir.y), c.z + (double)(*range * dir.z)};
    bool taken = false;
    for (WorldObject* o = first(); o; o = after(o)) {
      // Only objects with ROLE_CRAFT block a spot; it must lie at least both radii less
      // PLACE_K_MARGIN from each.
      if (!o->body || !o->controller || !(o->controller->role_bits & ROLE_CRAFT)) continue;
      if (gap(p, o->body->position) < (double)(o->body->radius + m)) {
        *range -= m / PLACE_K_HALF;
        taken = true;
        break;
      }
    }
    if (taken) {
      if (!retry) return 0;
      continue;
    }
    Body* b = obj->body;
    b->matrix = mark->body->matrix;
    b->position = p;
    // The position is held twice, in doubles and in the matrix's translation, and both must agree.
    b->matrix.m[12] = (float)p.x;
    b->matrix.m[13] = (float)p.y;
    b->matrix.m[14] = (float)p.z;
    if (g_player_craft && g_player_craft->body && gap(p, g_player_craft->body->position) < (double)PLACE_K_NEAR)
      fx_ring_burst_out(obj);
    return 255;
  }
  return 0;
}

// Returns null when no parked object has all the mask's bits in that system, and the parked list's
// head when one was found but its single placement try failed. Callers must tell that head from a
// real craft.
WorldObject* spawn_pool_respawn(uint32_t mask, int32_t system, WorldObject*) {
  WorldObject* it = nullptr;
  for (WorldObject* o = g_parked_objects.next; o && o != &g_parked_objects; o = o->next)
    if (o->controller && (o->controller->role_bits & mask) == mask && o->system == system) {
      it = o;
      break;
    }
  if (!it || !it->body) return nullptr;
  float r = PLACE_RESPAWN_RANGE;
  // Placing comes before unparking, so a failed try leaves the object parked.
  if (!place_random_free_spot(it, &r, false)) return &g_parked_objects;
  obj_unpark(it, 0, 0, 0);
  Mat4& m = it->body->matrix;
  mat4_rotate_z((float)(sw_rand() % 20 - 10), &m);
  mat4_rotate_x((float)(sw_rand() % 20 - 10), &m);
  mat4_rotate_y((float)(sw_rand() % 20 - 10), &m);
  if (it->controller) it->controller->render_matrix = m;
  const Vec3 fwd{m.m[8], m.m[9], m.m[10]};
  // Each axis draws its own speed of 40000 to 49999, so the flight direction can stray slightly
  // from the nose.
  it->body->velocity.x = fwd.x * (float)(sw_rand() % 10000 + 40000);
  it->body->velocity.y = fwd.y * (float)(sw_rand() % 10000 + 40000);
  it->body->velocity.z = fwd.z * (float)(sw_rand() % 10000 + 40000);
  if (g_player_craft) it->system = g_player_craft->system;
  const float nose = it->body->radius - PLACE_K_NOSE;
  const Vec3 glow{fwd.x * nose, fwd.y * nose, fwd.z * nose};
  fx_attach_glow_point(it, &glow, 8.5f, 5, 0, 200, 1);
  return it;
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

// Matches role bits, all of the mask's being required. It starts after from and does not wrap, so
// it continues a search begun with world_find_by_faction.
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

// Clears body and launcher targets only; second_target has its own routine below.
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
  // Pruning first frees the slots of objects no longer in use, so they can be filled again. When
  // the table is still full, obj is silently not added.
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

void ai_groups_register_hooks() {
  g_world_hooks.group_update_leader = group_update_leader;
  // The range arrives by value, so the shrunken range and the result are both dropped here.
  g_world_hooks.place_random_free_spot = [](WorldObject* obj, float range, int32_t retry, int32_t) {
    place_random_free_spot(obj, &range, retry != 0);
  };
  g_scr_hooks.census_count_side = census_count_side;
  g_scr_hooks.spawn_pool_respawn = spawn_pool_respawn;
}
