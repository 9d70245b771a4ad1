// Simple movers: the move and think functions of objects that do not fly under the flight
// model (debris, wrecks, decoys, effect objects, some cameras), which integrate their
// position directly with the step's g_frame_seconds; and the usual controller update.
#pragma once

#include <cstdint>

struct WorldObject;

// Velocity into the body's own axes, position += velocity dt, then the matrix turned
// about its y axis by pitch dt degrees and about its x axis by yaw dt degrees (the two
// deflections read as turn rates); the translation follows the position.
void beh_turn_by_rates(WorldObject* obj);
// The same, then a further turn by pitch and yaw degrees not scaled by the frame time.
void beh_tumble(WorldObject* obj);
// The matrix translation moves by velocity dt; the double position stays.
void beh_drift(WorldObject* obj);

// Decoys: the age in slot 0 grows by the frame ticks; the body radius (and the root
// part's) shrinks at the early rate for the first MOVER_BURN_OUT_AGE ticks and at the late
// rate after, never below 0; then beh_turn_by_rates; and with the chance frame ticks / 400
// the decoy lures the missiles aimed at its shooter.
void beh_burn_out(WorldObject* obj);
// A wandering drift: the unit heading kept in the thrust field is pushed by the velocity's
// direction and two random terms, and the velocity's x and y bend toward it.
void beh_wander(WorldObject* obj);
// The think function of a chase view: it looks along its subject's motion (the body's
// target, else slot 9) from MOVER_CHASE_DISTANCE behind it; slots 0..2 keep the subject's
// smoothed velocity in whole numbers, slot 7 the smoothing weight.
void cam_chase_smooth(WorldObject* obj);

// Kill notification: the contact list, remote control and the controlled craft's
// targets let go of the object.
void obj_clear_references(WorldObject* obj);
// After a kill: the references cleared, and "killer, victim" logged when both have pilot
// names that differ. The killer is the hitter's pilot, or the shooter's when the hitter is
// a projectile or missile with a shooter. hitter may be null (nothing is logged).
void obj_killed(WorldObject* obj, WorldObject* hitter);

// Design values of the movers.
constexpr int32_t MOVER_BURN_OUT_AGE = 1500;       // ticks
constexpr float MOVER_BURN_OUT_EARLY_RATE = 2.0f;  // radius units per second
constexpr float MOVER_BURN_OUT_LATE_RATE = 8.0f;
constexpr float MOVER_WANDER_PUSH = 0.002f;   // K_w: weight of each random term
constexpr float MOVER_WANDER_BEND = 0.5f;     // the bend gain
constexpr float MOVER_CHASE_KEEP = 1.0f;      // K_c
constexpr float MOVER_CHASE_WEIGHT = 100.0f;  // K_g: slot 7 / K_g is the new velocity's weight
constexpr float MOVER_CHASE_DISTANCE = 40000.0f;

// The usual controller update: the controller's velocity, render matrix and position
// copies follow the body.
void obj_sync_node(WorldObject* obj);
