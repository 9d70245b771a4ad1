// The world step: once per game frame the mission and effect timers run, then a fixed
// order of passes over the active list (collision, the player's controls, messages,
// think, movement, controllers, late think, sound placement) and last the purge of the
// message queue. Later in the frame the floating origin keeps the player craft near the
// coordinate origin. The order is what the rest of the simulation relies on: messages
// posted during collision are handled in the same step, movement sees this step's
// thinking, rendering sees this step's controller updates.
#pragma once

#include <cstdint>

#include "math/vec.h"

struct WorldObject;

// Switches and state of the step (bytes are 0 or 255). g_freeze_world, g_msgbox_open,
// g_starmap_open, g_script_countdown and g_origin_shift are shared with the script core
// (script/hooks.h); g_script_countdown_seconds is a script symbol (script/sym.h).
extern uint8_t g_cheat_keys;            // debug key commands; also lets the controlled object run while frozen
extern uint8_t g_world_hold;            // the early think and movement passes skip every object
extern uint8_t g_tbox_shown;            // the message box's text is shown: sounds silenced
extern uint8_t g_scene_unbuilt;         // no 3D scene yet: collision, input, messages and think are skipped
extern uint8_t g_director_shot;         // an event-camera shot runs: no slow motion; no collision damage to the player
extern uint8_t g_world_list_changed;    // set by code that upsets the movement pass; ends it early
extern int32_t g_world_object_count;    // objects the movement pass visited
extern uint8_t g_mission_cycle;         // the mission has a time limit (a command-line option)
extern int32_t g_mission_countdown;     // ticks left of it
extern int32_t g_script_timer;          // ticks, run down while positive; read by scripts
extern int32_t g_objective_idle_timer;  // ticks; reaching 0 asks for an idle reaction routine
extern uint8_t g_named_routine_due;     // the reaction routine g_named_routine_number runs in this step
extern uint8_t g_blast_marker;          // per-step marks of the blast and docking code
extern int32_t g_follow_marker;
extern int32_t g_beep_countdown;  // ticks to the next proximity beep
constexpr int32_t WORLD_THREATS = 4;
extern WorldObject* g_threat_objects[WORLD_THREATS];  // the nearest threats (the contact list fills them)
extern float g_threat_distances[WORLD_THREATS];

// The flight-screen state the step reads: 4 is the ship-systems screen (slow motion).
constexpr int16_t WORLD_SLOW_MOTION_SCREEN = 4;

// The per-frame step (see step.cpp for the order).
void world_step();
// The passes, in the order world_step runs them.
void world_run_messages();
void world_run_early_think();
void world_run_movement();
void world_run_controllers();
void world_run_late_think();
void world_place_sounds();
// Whether an object may run in the early think, movement and controller passes: while the
// world is frozen only the controlled object runs, and only with the cheat keys; the
// early think and movement passes (early = true) also stop for the hold and the message box.
bool world_may_run(const WorldObject* obj, bool early);
// The floating origin: when a coordinate of the player craft leaves its cell (WORLD_CELL,
// WORLD_DRIVE_CELL under the drive), every active object moves by the same whole number
// of cells so that the craft is back within one cell of the origin. Parked objects keep
// their positions (they are relative to their own system). g_origin_shift keeps the sum.
void world_rebase();
// The shift world_rebase applies for a position and cell: fmod(p, cell) - p per axis.
Vec3d world_rebase_shift(const Vec3d& position, double cell);
// NaN check of a float (the two quiet-NaN patterns): false and the debug trap on NaN.
bool dbg_float_ok(float value);
