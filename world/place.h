// Placement: objects that hold a relation to another object instead of being flown. AI
// objects respawn at spawn points near a home object; roamers are put at random spots
// near their home or the player craft; leashed objects come back when they stray; an
// object may ride behind a leader or on another object; race checkpoints count the
// player's passes; newly spawned objects are moved to free spots.
//
// Spawn points are the particles of a particle emitter (the controller's SLOT_SPAWN_POINTS):
// each particle's position is a point and its life word the point's state, 1 available and
// 0 taken. SLOT_SPAWN_CURRENT holds the position of the point the object took last (it
// names the point), SLOT_HOME the object the points are measured from, and PLACE_SLOT_RANGE
// the leash range as a whole number.
//
// Race checkpoints (beh_checkpoint) are scripted objects with a model. The player passes one
// by flying within PLACE_PASS_RANGE of it (through it: a checkpoint does not collide); its body's target is the
// checkpoint after it (scripts chain a course with set_target_object), which then becomes the player's target. The
// first pass of a course counts its checkpoints into g_script_counter and g_script_counter_start and starts the mission
// clock; every pass takes one off; the last shows the lap time in the message box.
#pragma once

#include <cstdint>

#include "math/mat4.h"
#include "math/vec.h"

struct WorldObject;
struct ParticleEmitter;

// The controller slots of this module's objects (their meanings per object kind).
constexpr int PLACE_SLOT_RANGE = 0;   // leash range, roamer spread
constexpr int PLACE_SLOT_PASSED = 3;  // a checkpoint: 1 once the player passed it

// Design values (world units, seconds).
constexpr float PLACE_K_RANGE = 1.0f;        // a roamer's spread is its range times this
constexpr float PLACE_K_FAST = 2000.0f;      // a reference faster than this has its roamers put ahead of it
constexpr float PLACE_K_LEAD = 60.0f;        // roamers are put this many frames of the reference's travel ahead
constexpr float PLACE_K_SCATTER = 1.0f;      // without a reference: up to 750 x 1000 x this from the origin
constexpr float PLACE_K_TURN_SIZE = 500.0f;  // a roamer turns (rand % 200 - 100) / (radius / this - 1) deg/s
constexpr float PLACE_REVEAL_RANGE = 200000.0f;
constexpr float PLACE_PASS_RANGE = 4000.0f;    // a checkpoint is passed within this
constexpr float PLACE_K_RAND = 0.001f;         // the random distance of spawn_point_toward and _beside
constexpr float PLACE_K_SIDE = 0.5f;           // the free-spot search steps aside by this of its distance
constexpr float PLACE_K_GROW = 1.5f;           // and out by this factor each try
constexpr int32_t PLACE_FREE_SPOT_TRIES = 32;  // tries before the search gives up
constexpr int16_t PLACE_CHECKPOINT_SOUND = 12;
constexpr int16_t PLACE_RESPAWN_HEALTH = 4000;  // an unpiloted object's health at a new point
extern const char* const k_place_lap_format;    // the lap time: minutes and seconds

// Roamers are put still instead of drifting (read only here).
extern uint8_t g_roamers_still;
// The race checkpoints still to pass, and how many the course has (the HUD shows the first
// while it differs from the second).
extern int32_t g_script_counter, g_script_counter_start;

// ---- Spawn points -------------------------------------------------------------------------
// The available point of the emitter nearest to the reference object's matrix translation
// (strictly nearer wins, from 1e11), marked taken; its position names it. Null when none.
Vec3* spawn_point_pick(ParticleEmitter* emitter, const WorldObject* reference);
// The object goes to the spawn point nearest its home. None left: it posts MSG_DESTROY to
// itself and loses CTRL_RESPAWN. A point other than its current one is a fresh start: a
// piloted object gets the respawned pilot's values (armour, hull, no damage, its first goal)
// and no target, an unpiloted one PLACE_RESPAWN_HEALTH; thrust and velocity are zero.
void obj_respawn_at_point(WorldObject* obj);
// The object's current point is available again, moved to where the object is.
void spawn_point_release(WorldObject* obj);

// ---- Leashes and roamers ------------------------------------------------------------------
// Farther than its range from its home: back to a spawn point (released first).
void beh_leash_near(WorldObject* obj);
// Farther than its range from a home near a celestial body: a new roamer spot.
void beh_leash_far(WorldObject* obj);
// A random spot near the home (or the player craft), new health, drift and tumble.
void beh_patrol_around(WorldObject* obj);
// A random point near the object's target, spread (0..100) pushing it out.
void place_near_target(WorldObject* obj, float spread);

// ---- Holds --------------------------------------------------------------------------------
// The object rides behind its leader (the body's target): at the leader's position less
// its forward axis times its radius.
void beh_script_follow(WorldObject* obj);
// A race checkpoint's think (see the top).
void beh_checkpoint(WorldObject* obj);
// The player craft within PLACE_REVEAL_RANGE marks the object (OBJ_MARK_A) and its model.
void beh_reveal_near_player(WorldObject* obj);

// ---- Placement points ---------------------------------------------------------------------
// The point distance from obj toward other (a zero distance: a random one), and a matrix
// there looking along that direction; beside: across the direction, turned by a random
// vector. Return out_position.
Vec3d* spawn_point_toward(Vec3d* out_position, Mat4* out_matrix, const WorldObject* obj, const WorldObject* other,
                          float distance);
Vec3d* spawn_point_beside(Vec3d* out_position, Mat4* out_matrix, const WorldObject* obj, const WorldObject* other,
                          float distance);
// Moves other to the first spot, from where it is outward on the line from obj, that no
// other active craft overlaps. False, other left where it is, when PLACE_FREE_SPOT_TRIES
// spots were all taken.
bool spawn_find_free_spot(const WorldObject* obj, WorldObject* other);
