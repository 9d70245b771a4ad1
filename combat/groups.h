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

// ---- Queries ------------------------------------------------------------------------------------
// The first object of the active list (after `after`) whose role bits hold every bit of
// mask; null at the end of the list, and for a null after.
WorldObject* world_find_by_faction(uint32_t mask);
WorldObject* world_find_next_by_faction(WorldObject* after, uint32_t mask);
// Every body target and launcher target that is obj becomes null; every second target.
void world_forget_object(WorldObject* obj);
void world_forget_second_target(WorldObject* obj);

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

// The group-update handler into the world's hook table.
void ai_groups_register_hooks();
