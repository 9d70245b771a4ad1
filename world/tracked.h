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

// ---- Colour gates -------------------------------------------------------------------------
// The colours a beacon shows (its SLOT_COLOUR_MODE) and the gate's closed state (the gate
// keeps its state in its own SLOT_COLOUR_MODE).
constexpr intptr_t GATE_COLOUR_A = 9, GATE_COLOUR_B = 10, GATE_COLOUR_C = 12, GATE_CLOSED = 13;
// The star systems the three colours lead to, at their arrival bodies.
constexpr int16_t GATE_SYSTEM_A = 21, GATE_SYSTEM_B = 1, GATE_SYSTEM_C = 26;
constexpr float GATE_RANGE = 10000.0f;      // the player craft this near an open gate goes through
constexpr int16_t GATE_DIRECTOR_KIND = 11;  // the director's event of a trip through a gate
constexpr int32_t GATE_BEACONS_MAX = 16;

// The think function of a gate (in its own star system only): closed while its beacons disagree, open in their common
// colour (a beacon never set yet makes the gate shuffle them first); an open gate takes the
// player craft within GATE_RANGE to the colour's system (unless it is there already), with
// the ring effect and the director's event, and shuffles its beacons again.
void gate_update(WorldObject* gate);
// Every beacon a random colour of the three, then cycled one step on.
void gate_shuffle(WorldObject* gate);
