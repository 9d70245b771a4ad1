// Formation movers that docking stores: a tug that turns to face the craft it tows, the
// craft riding beside their tug, and a craft that keeps its distance from another.
#pragma once

#include <cstdint>

struct WorldObject;

// The controller slots the formation movers read.
constexpr int FORMATION_SLOT_CARRIER = 0;  // beh_dock: the tug
constexpr int FORMATION_SLOT_GLOW = 2;     // beh_dock: the engine glow shown by the parts
constexpr int FORMATION_SLOT_FRONT = 3;    // beh_tow: the two ends
constexpr int FORMATION_SLOT_BACK = 4;
constexpr int FORMATION_SLOT_ANCHOR = 3;    // beh_keep_distance: the object kept at a distance
constexpr int FORMATION_SLOT_DISTANCE = 4;  // ... and the distance (a whole number)

// The tug's think function: its body turns to look at the front end (slot 3; the two
// ends swap when the front lies behind it), turning a little about x each frame; the
// translation stays.
void beh_tow(WorldObject* obj);
// The move function of a craft held by a tug (slot 0): it rides FORMATION_RIDE_DISTANCE
// ahead of the tug (the tug's front end) or behind it, its axes square to the tug's
// forward axis; once the tug is gone it flies on its own.
void beh_dock(WorldObject* obj);
// The object sits on the line from the anchor (slot 3) through itself at the distance of
// slot 4; on the anchor itself, behind it.
void beh_keep_distance(WorldObject* obj);

// Design values of the formation movers.
constexpr float FORMATION_K_Z = 0.0f;      // a front end below this z (tug frame) lies behind
constexpr float FORMATION_K_UP = 0.001f;   // a shorter up hint is replaced by +y
constexpr float FORMATION_K_LVL = 500.0f;  // engine level shown when the thrust is lower
constexpr float FORMATION_K_GLOW = 32.0f;  // the glow at full main thrust
constexpr float FORMATION_RIDE_DISTANCE = 40000.0f;
constexpr intptr_t FORMATION_PAIR_DISTANCE = 100000;  // dock_link_pair's distance
