// Tracked objects and colour gates, two mission devices.
//
// Scripts mark objects as tracked (track_object) with six bits that say which kinds of
// encounter may happen about them. Every so often (on average once per
// TRACKED_MEAN_TICKS of play, while the mission's counted objects are below its event
// limit) the next tracked object near the player craft, round robin, runs an encounter event
// script about itself. AI routines pick random targets from the list.
//
// A colour gate is joined at its attach points to beacon objects; each beacon shows one of
// three colours (its colour mode, 9, 10 or 12, which a hit may cycle). When every beacon
// shows the same colour and the player craft comes close, the gate sends the player to
// the star system of that colour.
#pragma once

#include <cstdint>

struct WorldObject;

// A node of the tracked-object list (C heap).
struct TrackedObject {
  TrackedObject* next;
  int32_t mask;         // the six encounter bits the script gave
  WorldObject* object;  // OBJ_TRACKED is set on it while listed
  int32_t system;       // the object's star system when it was added
  int32_t mask_bits;    // set bits among the six of mask
};

extern TrackedObject* g_tracked_objects;
extern TrackedObject* g_tracked_cursor;  // the node whose object ran the last event, or null

constexpr int32_t TRACKED_MEAN_TICKS = 2500;
constexpr float TRACKED_RANGE = 3000000.0f;  // a tracked object this near the player may run its event
constexpr int32_t TRACKED_MASK_BITS = 6;

// Every node freed, the list and the cursor emptied (the script reset).
void tracked_clear();
// Appends a node for the object; null (nothing added) without an object or memory.
TrackedObject* tracked_add(WorldObject* obj, int32_t mask);
// Unlinks and frees the object's nodes; the cursor is cleared when it was one of them.
void tracked_remove(WorldObject* obj);
// The world step's chance of an encounter event (see the top).
void tracked_tick();
// A random target for obj: now and then the nearest jump point, else a tracked object of a
// side obj's side bits meet (other than exclude); with none, that jump point or exclude.
WorldObject* tracked_pick_random(WorldObject* obj, WorldObject* exclude);
