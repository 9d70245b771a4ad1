// AI groups, the player's wingman list and the world-list queries that mission scripts
// and the message handler use: electing a group's leader, splitting a leader off into a
// group of its own, finding objects by role bits, and dropping every reference to an
// object as a target.
#pragma once

#include <cstdint>

#include "world/obj.h"

// ---- Groups -----------------------------------------------------------------------------------
// The handler of the group-update message: when obj leads no group, the group's leader
// (the first other member that leads) becomes the leader of every member before it and
// of obj; with none, obj leads: leader flag, tactic bits, and the leader preset's goal in
// slot 1, selected. obj's second target becomes its target either way.
void group_update_leader(WorldObject* obj);
// A leader leaves its group for a new one (the next group number), and elects itself
// there; a follower or an object without a pilot is left as it is.
void group_leave(WorldObject* obj);

// obj asks another craft of its side to take on its target: a random one of the next few
// craft of its side after it in the active list (wrapping round) gets obj's target by a
// set-target message. Nothing for the ignored object or the player's craft. The damage
// code calls it when a craft's hull falls below half; a newly elected leader calls it
// for its target.
void group_call_for_help(WorldObject* obj);

// ---- Queries ------------------------------------------------------------------------------------
// The piloted objects of the side in the active list, the uncounted ones and the ignored
// object left out.
int32_t census_count_side(int32_t side);
// The first object of the active list (after `after`) whose role bits hold every bit of
// mask; null at the end of the list, and for a null after.
WorldObject* world_find_by_faction(uint32_t mask);
WorldObject* world_find_next_by_faction(WorldObject* after, uint32_t mask);
// Every body target and launcher target that is obj becomes null; every second target.
void world_forget_object(WorldObject* obj);
void world_forget_second_target(WorldObject* obj);

// ---- Placement at the landmark -----------------------------------------------------------------
// The landmark is the object of the mission's script symbol of this name.
extern const char* const k_landmark_symbol;
constexpr float PLACE_K_MARGIN = -1000.0f;  // a spot is taken within a craft's radius + obj's radius - this
constexpr float PLACE_K_HALF = 2.0f;        // a taken spot shrinks the range by that margin / this
constexpr float PLACE_K_NEAR = 200000.0f;   // an arrival this near the player's craft is marked by a ring
constexpr float PLACE_K_NOSE = 100.0f;      // a brought-back craft's glow sits its radius less this ahead
constexpr int32_t PLACE_MAX_TRIES = 32;     // spots tried before giving up when retrying
constexpr float PLACE_RESPAWN_RANGE = 100000.0f;
// A random spot at *range from the landmark (the range shrinks in place for every spot
// found taken by a craft); with retry it tries again at the shorter range, at most
// PLACE_MAX_TRIES spots. 255 when obj was placed there (the landmark's orientation), 0
// when it was not (obj stays where it was), and 0 when there is no landmark.
uint8_t place_random_free_spot(WorldObject* obj, float* range, bool retry);
// The first parked object with every role bit of mask in the star system, brought back
// at a free spot by the landmark, turned a little at random, flying forward, with a glow
// on its nose, in the player's system. Null when none matches; the parked list's head
// when no spot was free (the object stays parked).
WorldObject* spawn_pool_respawn(uint32_t mask, int32_t system, WorldObject* ignored);

// ---- Wingmen ------------------------------------------------------------------------------------
constexpr int32_t AI_WINGMEN = 13;
struct WingmanEntry {
  WorldObject* object;   // null: a free entry
  int32_t order_time;    // mission clock of the last accepted order
  int16_t last_order;    // 1..8
  uint8_t group_orders;  // 0: skipped by the orders to all wingmen
};
extern WingmanEntry g_wingmen[AI_WINGMEN];
extern int32_t g_wing_rotation;  // the next wingman of the orders given in turn
// Entries whose object no longer lives become free.
void wing_prune();
// Puts obj into the lowest free entry (after pruning); nothing when it is listed already
// or no entry is free.
void wing_add(WorldObject* obj);
void wing_reset();  // every entry free, the rotation at 0 (each mission)

// The group-update handler and the placement into the world's hook table, the side count
// and the respawn into the script's.
void ai_groups_register_hooks();
