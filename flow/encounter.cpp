// Encounters: the world's part of an encounter event that the tracked-object code starts
// (script/triggers.cpp runs the event's set-up and behaviour routines between the two).
// Before the behaviour routine the new craft is taken out of its parking and, in the
// arrival mode, given the anchor as its second target; after it the craft arrives: through
// the nearest jump point when the mode is the arrival mode and there is one, otherwise
// just outside the anchor on the side of the player craft, turned at random; the director
// hears of it, it counts among the mission's encounters, it is moved to a free spot near the
// anchor, takes a side, and in the attack mode its goal slot 2 turns on the anchor.
#include "flow/encounter.h"

#include "ai/behave.h"
#include "ai/goals.h"
#include "ai/pilot.h"
#include "ai/placement.h"
#include "combat/target.h"
#include "flow/spawn.h"
#include "gfx/random.h"
#include "math/mat4.h"
#include "scene/particle.h"
#include "script/hooks.h"
#include "world/hooks.h"
#include "world/obj.h"
#include "world/place.h"
#include "world/roles.h"

namespace {

constexpr int32_t MODE_ATTACK = 1, MODE_ARRIVE = 3;
constexpr int16_t GOAL_SLOT_ENCOUNTER = 2;
// The role bits an encounter takes from a piloted anchor besides its side: the two
// alliance camps.
constexpr uint32_t ANCHOR_ROLE_BITS = ROLE_SIDES | ROLE_ALLIANCE_A | ROLE_ALLIANCE_B;

bool live(const WorldObject* o) { return o && (o->flags & OBJ_IN_USE) && o->body && o->controller; }

void set_position(WorldObject* o, const Vec3d& p) { obj_set_position(o, p.x, p.y, p.z); }

// Through the jump point nearest the anchor: its place and orientation, a velocity along its
// nose, and the ring that bursts out. False when there is none in range.
bool arrive_through_jump_point(WorldObject* object, WorldObject* anchor) {
  WorldObject* jump = find_nearest_by_faction(nullptr, ROLE_JUMP_POINT, 0, anchor, ENCOUNTER_JUMP_RANGE);
  if (!live(jump)) return false;
  Body* b = object->body;
  b->matrix = jump->body->matrix;
  set_position(object, jump->body->position);
  const Mat4& m = jump->body->matrix;
  b->velocity =
      Vec3{m.m[8] * ENCOUNTER_ARRIVAL_SPEED, m.m[9] * ENCOUNTER_ARRIVAL_SPEED, m.m[10] * ENCOUNTER_ARRIVAL_SPEED};
  fx_ring_burst_out(object);
  return true;
}

// On the line from the anchor toward the player craft, just outside the anchor, turned
// about z, x and y by random whole degrees (drawn in that order).
void arrive_beside_anchor(WorldObject* object, WorldObject* anchor) {
  Body* b = object->body;
  if (live(g_player_craft)) {
    Vec3d p;
    intercept_point(&p, &b->matrix, anchor, g_player_craft, anchor->body->radius + ENCOUNTER_OUTSIDE);
    set_position(object, p);
  }
  mat4_rotate_z((float)(sw_rand() % 360), &b->matrix);
  mat4_rotate_x((float)(sw_rand() % 360), &b->matrix);
  mat4_rotate_y((float)(sw_rand() % 360), &b->matrix);
}

}  // namespace

void encounter_begin(WorldObject* object, WorldObject* anchor, int32_t mode) {
  if (!live(object)) return;
  object->flags &= (uint16_t)~OBJ_PARKED;
  if (mode == MODE_ARRIVE) object->body->second_target = anchor;
}

void encounter_place(WorldObject* object, WorldObject* anchor, int32_t kind, int32_t mode) {
  if (!live(object) || !live(anchor)) return;
  if (!(mode == MODE_ARRIVE && arrive_through_jump_point(object, anchor))) arrive_beside_anchor(object, anchor);
  if (g_world_hooks.director_trigger) g_world_hooks.director_trigger(object, nullptr, ENCOUNTER_DIRECTOR_EVENT);
  if (!(object->flags & OBJ_COUNTED)) {
    object->flags |= OBJ_COUNTED;
    g_counted_objects++;
  }
  spawn_find_free_spot(anchor, object);

  ObjectController* c = object->controller;
  if (kind == 1 || kind == 2 || kind == 3 || kind == 6) {
    if (!anchor->body->pilot) {
      c->role_bits = (c->role_bits & ~ROLE_SIDES) | (sw_rand() % 2 ? ROLE_SIDE_0 << 2 : ROLE_SIDE_0 << 1);
    } else {
      c->role_bits = (c->role_bits & ~ANCHOR_ROLE_BITS) | (anchor->controller->role_bits & ANCHOR_ROLE_BITS);
    }
    craft_side_from_flags(object);
  }

  AiPilot* pilot = object->body->pilot;
  if (mode == MODE_ATTACK && pilot) {
    // The slot keeps its behaviour and condition; it now serves against the anchor, scored
    // against the craft's enemies, at weight 1.
    GoalSlot& g = pilot->goals[GOAL_SLOT_ENCOUNTER];
    ai_goal_set_behaviour(pilot, GOAL_SLOT_ENCOUNTER, g.behaviour, reinterpret_cast<AiArg>(anchor), 0, 0);
    g.cond_a = (AiArg)(ai_enemy_mask(object) & ~ROLE_CRAFT);
    g.weight = 1;
    if (pilot->current_goal == GOAL_SLOT_ENCOUNTER) ai_goal_select(object, GOAL_SLOT_ENCOUNTER);
  }
}

void encounter_register_hooks() {
  g_scr_hooks.encounter_begin = encounter_begin;
  g_scr_hooks.encounter_place = encounter_place;
}
