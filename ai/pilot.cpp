// The pilot pool, the argument helpers and the AI's entries in the world's hook table.
#include "ai/pilot.h"

#include <cstring>

#include "ai/behave.h"
#include "ai/dock.h"
#include "ai/goals.h"
#include "ai/beh.h"
#include "ai/tuning.h"
#include "app/pool.h"
#include "scene/lwo.h"
#include "scene/particle.h"
#include "scene/scene.h"
#include "world/flight.h"
#include "world/hooks.h"
#include "world/msg.h"
#include "world/part.h"
#include "world/place.h"

namespace {

RecordPool<AiPilot, AI_PILOT_POOL_SIZE> s_pilots;

bool pilot_in_use(const AiPilot* p) { return p->flags & PILOT_IN_USE; }
void pilot_init(AiPilot* p) { p->flags = PILOT_IN_USE; }

const char* pilot_name_of(const WorldObject* obj) {
  const AiPilot* p = obj_pilot(obj);
  return p ? p->name : nullptr;
}

// What the flight model's rating reads: the skill and both flight models.
bool pilot_rating(AiPilot* pilot, int16_t* skill, FlightModel** current, const FlightModel** nominal) {
  if (!pilot) return false;
  *skill = pilot->skill;
  *current = &pilot->flight_model;
  *nominal = &pilot->nominal_flight_model;
  return true;
}

int16_t pilot_side_of(const WorldObject* obj) {
  const AiPilot* p = obj_pilot(obj);
  return p ? p->side : (int16_t)0;
}

void pilot_forget_leader(WorldObject* obj, WorldObject* leader) {
  AiPilot* p = obj_pilot(obj);
  if (p && p->leader == leader) p->leader = nullptr;
}

// What the ship systems read and write of the systems craft's pilot.
int16_t pilot_class_of(const WorldObject* obj) {
  const AiPilot* p = obj_pilot(obj);
  return p ? p->pilot_class : (int16_t)-1;
}

void pilot_damage_bits_clear(WorldObject* obj, uint16_t bits) {
  if (AiPilot* p = obj_pilot(obj)) p->damaged_bits &= (uint16_t)~bits;
}

void pilot_turret_skill(WorldObject* obj, int32_t slot, int8_t skill) {
  // Only a slot the craft has: a skill in a slot beyond its turrets would make that slot
  // look manned.
  AiPilot* p = obj_pilot(obj);
  if (p && slot >= 0 && slot < p->turret_count && slot < AI_TURRETS) p->turrets[slot].skill = skill;
}

}  // namespace

WorldObject* ai_arg_object(AiArg arg) {
  if (!arg) return nullptr;
  uintptr_t first = reinterpret_cast<uintptr_t>(obj_pool_slot(0));
  uintptr_t last = reinterpret_cast<uintptr_t>(obj_pool_slot(OBJ_POOL_SIZE - 1));
  uintptr_t a = static_cast<uintptr_t>(arg);
  if (a < first || a > last || (a - first) % sizeof(WorldObject) != 0) return nullptr;
  return reinterpret_cast<WorldObject*>(a);
}

intptr_t* ai_arg_cursor_cell(AiArg arg) {
  if (!arg) return nullptr;
  const uintptr_t first = reinterpret_cast<uintptr_t>(&ctrl_pool_slot(0)->slot[SLOT_HOME]);
  const uintptr_t last = reinterpret_cast<uintptr_t>(&ctrl_pool_slot(CTRL_POOL_SIZE - 1)->slot[SLOT_HOME]);
  const uintptr_t a = static_cast<uintptr_t>(arg);
  if (a < first || a > last || (a - first) % sizeof(ObjectController) != 0) return nullptr;
  return reinterpret_cast<intptr_t*>(a);
}

AiArg ai_arg_from_float(float value) {
  uint32_t bits;
  memcpy(&bits, &value, sizeof bits);
  return (AiArg)bits;
}

AiPilot* pool_new_pilot() { return pool_take(&s_pilots, pilot_in_use, pilot_init); }

AiPilot* pilot_pool_slot(int32_t index) {
  return index >= 0 && index < AI_PILOT_POOL_SIZE ? &s_pilots.slots[index] : nullptr;
}

void pilots_forget_object(WorldObject* obj) {
  for (AiPilot& p : s_pilots.slots) {
    if (!(p.flags & PILOT_IN_USE)) continue;
    for (GoalSlot& g : p.goals) {
      if (g.saved_target == obj) g.saved_target = nullptr;
      if (g.saved_second_target == obj) g.saved_second_target = nullptr;
    }
  }
}

void pilot_pool_reset() {
  for (AiPilot& p : s_pilots.slots) dock_free_points(&p.attach_points);
  pool_reset(&s_pilots);
}

bool pilot_release(AiPilot* pilot) {
  if (!pilot) return false;
  pilot->flags &= ~(uint32_t)PILOT_IN_USE;
  // The attach points go with the pilot (the object's end released them first).
  dock_free_points(&pilot->attach_points);
  return pilot->flags & PILOT_LEADER;
}

BehaviourFrame* ai_top_frame(AiPilot* pilot) {
  int16_t t = pilot->top;
  return &pilot->frames[t >= 0 && t < AI_FRAMES ? t : 0];
}

void ai_object_respawn(WorldObject* obj, WorldObject*) {
  if (!obj || !obj->body || !obj->controller) return;
  obj_respawn_at_point(obj);
  // The spawn points are used up: the object was told to end itself, and keeping its
  // mailbox keeps that message, so it goes instead of respawning in place for ever.
  if (!(obj->controller->flags & CTRL_RESPAWN)) return;
  Body* b = obj->body;
  b->target = nullptr;
  ai_goal_select(obj, 1);
  b->thrust[0] = b->thrust[1] = b->thrust[2] = 0.0f;
  b->velocity = Vec3{0.0f, 0.0f, 0.0f};
  // The pilot's state flags start afresh; it stays in use and keeps leading its group.
  if (AiPilot* p = b->pilot) p->flags &= PILOT_IN_USE | PILOT_LEADER;
  if (PartNode* root = obj->controller->root) root->flags |= PART_COLLIDABLE;
  // Messages meant for the object before it respawned are dropped with its old mailbox.
  msg_free_mailbox(obj->mailbox);
  obj->mailbox = msg_new_mailbox();
  b->target = nullptr;
  ai_goal_select(obj, 1);
}

const char* const k_field_pilot_model = "models\\enemy.lwo";
const char* const k_field_pilot_name = "Field Raider";

void fx_pilot_object_init(WorldObject* obj) {
  ObjectController* c = obj ? obj->controller : nullptr;
  Body* b = obj ? obj->body : nullptr;
  if (!c || !b || !c->root) return;
  // Looked up by name each time: the model goes with the library at a mission's end.
  Model* model = lwo_load_model(k_field_pilot_model, nullptr, nullptr);
  obj->flags |= OBJ_NOTICED | OBJ_SCRIPTED;
  c->root->model = model;
  b->target = nullptr;
  AiPilot* p = pool_new_pilot();
  if (!p) return;
  b->pilot = p;
  c->contact_fn = nullptr;
  ai_goals_init(p);
  c->role_bits |= ROLE_CRAFT | (ROLE_SIDE_0 << FIELD_PILOT_SIDE);
  p->side = FIELD_PILOT_SIDE;
  // Close in on the player craft when it is near; else roam and fight what it sees.
  const int16_t attack = ai_goal_add(p, "close in");
  ai_goal_set_condition(p, attack, 0, 0, 0, 60, ai_score_near_target, 1, 240000);
  ai_goal_set_behaviour(p, attack, BEH_FIELD_ATTACK, 1, 2, 3);
  const int16_t roam = ai_goal_add(p, "roam");
  ai_goal_set_condition(p, roam, 0, 0, 0, 60, ai_score_constant, 30, 0);
  ai_goal_set_behaviour(p, roam, BEH_FIELD_FIGHT, 4, 16, 1800000);
  ai_goal_select(obj, 1);
  flight_model_init(&p->flight_model, 4800.0f, 0, 0, 0, 240.0f, 240.0f, 240.0f, 90000.0f);
  p->nominal_flight_model = p->flight_model;
  b->flight_model = &p->flight_model;
  p->max_hull = 40;
  p->armour = 35;
  b->burn_time = 5000;
  p->flags &= PILOT_IN_USE;
  p->name = k_field_pilot_name;
  p->pilot_class = 11;
  fx_attach_flames(obj, 11);
  obj_set_think(obj, ai_think_leashed);
  obj->move_fn = obj_motion_update;
  c->root->flags |= PART_COLLIDABLE;
  c->flags |= CTRL_RESPAWN;  // it respawns at the field's points instead of ending
}

void ai_register_hooks() {
  dock_register_hooks();
  g_world_hooks.pilots_reset = pilot_pool_reset;
  g_world_hooks.pilot_release = pilot_release;
  g_world_hooks.ai_object_respawn = ai_object_respawn;
  g_scene_hooks.field_pilot_init = fx_pilot_object_init;
  g_world_hooks.pilot_name = pilot_name_of;
  g_world_hooks.pilot_rating = pilot_rating;
  g_world_hooks.pilot_side = pilot_side_of;
  g_world_hooks.pilot_forget_leader = pilot_forget_leader;
  g_world_hooks.pilots_forget_object = pilots_forget_object;
  g_world_hooks.pilot_class = pilot_class_of;
  g_world_hooks.pilot_damage_bits_clear = pilot_damage_bits_clear;
  g_world_hooks.pilot_turret_skill = pilot_turret_skill;
  g_world_hooks.pilot_group = [](const WorldObject* o) -> int32_t {
    const AiPilot* p = o && o->body ? o->body->pilot : nullptr;
    return p ? p->group : -1;
  };
  g_world_hooks.pilot_damage_bits = [](const WorldObject* o) -> uint16_t {
    const AiPilot* p = o && o->body ? o->body->pilot : nullptr;
    return p ? p->damaged_bits : uint16_t(0);
  };
  // A respawned craft starts afresh: whole, unharmed, on its first goal.
  g_world_hooks.pilot_respawn = [](WorldObject* o) {
    AiPilot* p = obj_pilot(o);
    if (!p) return;
    p->armour = AI_RESPAWN_ARMOUR;
    p->max_hull = AI_RESPAWN_HULL;
    p->damage_taken = 0;
    ai_goal_select(o, 1);
  };
}
