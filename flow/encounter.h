// Encounters: the world's part of an encounter event (see encounter.cpp), which the script
// interpreter calls through its table.
#pragma once

#include <cstdint>

struct WorldObject;

// Design values.
constexpr float ENCOUNTER_JUMP_RANGE = 30000000.0f;  // a jump point this near the anchor is the way in
constexpr float ENCOUNTER_ARRIVAL_SPEED = 3000.0f;   // along the jump point's nose
constexpr float ENCOUNTER_OUTSIDE = 5000.0f;         // beyond the anchor's radius, toward the player
constexpr int16_t ENCOUNTER_DIRECTOR_EVENT = 11;

// Before the behaviour routine: the craft is no longer parked; in the arrival mode (3) the
// anchor becomes its second target.
void encounter_begin(WorldObject* object, WorldObject* anchor, int32_t mode);
// After it: the craft's arrival, the director's event, the encounter count, a free spot near
// the anchor, its side (kinds 1, 2, 3 and 6: the anchor's, or side 1 or 2 at random for an
// anchor without a pilot) and, in the attack mode (1), goal slot 2 against the anchor.
void encounter_place(WorldObject* object, WorldObject* anchor, int32_t kind, int32_t mode);
void encounter_register_hooks();
