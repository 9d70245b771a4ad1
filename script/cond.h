// Script conditions: the questions scripts ask about the world, the clock and their own
// variables. A condition is its code followed by its operands; conditions chain with the
// joiners "and" and "or", grouped to the right (A and B or C is A and (B or C)), and the
// right-hand side is always evaluated, so a chain always consumes all its operands.
// World objects are seen through the world's object_view hook (script/hooks.h): a name
// that holds no object, or one that the world does not know, is a missing object.
#pragma once

#include <cstdint>

#include "script/readers.h"
#include "script/scr.h"

struct WorldObject;
struct ScrObjectView;

// The script unit: script distances and speeds are multiplied by it where a command says
// so, and the health conditions take it as the 100 % mark.
constexpr float SCR_UNIT = 100.0f;

// Constants of the conditions.
constexpr float SCR_ALTITUDE_FACTOR = SCR_UNIT;      // altitude_below takes script units
constexpr float SCR_NEAR_DEFAULT_SLACK = 10.0f;      // near with d 0: radii sum less this
constexpr float SCR_NEAR_THRUST_FACTOR = 1.0f;       // an object under drive whose thrust x this
constexpr float SCR_NEAR_DRIVE_BASE = 0.0f;          //   exceeds the default gets this
constexpr float SCR_NEAR_DRIVE_FACTOR = -1.0f;       //   less its thrust x this
constexpr float SCR_LINED_UP_RANGE_FACTOR = 20.0f;   // approach range: b's radius x this,
constexpr float SCR_LINED_UP_RANGE_MIN = 120000.0f;  //   held between these
constexpr float SCR_LINED_UP_RANGE_MAX = 2500000.0f;
constexpr float SCR_LINED_UP_FACING = 0.95f;           // dot product with a's forward axis above this
constexpr float SCR_LINED_UP_SPEED = 50.0f;            // velocity difference below this
constexpr float SCR_MOVING_TOGETHER_PERCENT = 100.0f;  // speed difference as a percentage
constexpr int16_t SCR_AUTOPILOT_MODE_BASE = 55;        // autopilot_mode n compares mode - this
constexpr int32_t SCR_SUBSYSTEM_BITS = 16;             // entries of the subsystem bit table
extern const uint16_t k_scr_subsystem_bits[SCR_SUBSYSTEM_BITS];

// Reads one chain from the cursor; 0 false, non-zero true. The cursor ends behind the
// chain. A code outside the conditions is fatal (SCR_STOP_BAD_CONDITION).
inline uint8_t scr_eval_condition(ScriptCell** cursor);
// The chain from its first condition, through the table of conditions.
uint8_t scr_eval_condition_chain(ScriptCell** cursor);
// The rest of a chain whose first condition gave first: the cursor is on the joiner.
uint8_t scr_eval_condition_join(ScriptCell** cursor, uint8_t first);

// A condition that is one comparison of script values, not joined to another: its
// result in *result and the cursor behind it, true. Any other: false, nothing consumed
// (reading a comparison has no effect but its report of a bad operand).
inline bool scr_eval_lone_comparison(ScriptCell** cursor, uint8_t* result) {
  ScriptCell* c = *cursor;
  if (c->code == COND_GREATER) {
    c++;
    *result = scr_arg_pair_b(&c);
  } else if (c->code == COND_EQUAL) {
    c++;
    *result = scr_arg_pair(&c);
  } else {
    return false;
  }
  if (c->code == COND_JOIN_AND || c->code == COND_JOIN_OR) return false;
  *cursor = c;
  return true;
}

// The comparisons of script values are the commonest conditions by far: they are read in
// place, and every other condition, and every chain, goes through the table.
inline uint8_t scr_eval_condition(ScriptCell** cursor) {
  ScriptCell* c = *cursor;
  uint8_t result;
  if (c->code == COND_GREATER) {
    c++;
    result = scr_arg_pair_b(&c);
  } else if (c->code == COND_EQUAL) {
    c++;
    result = scr_arg_pair(&c);
  } else {
    result = scr_eval_condition_chain(&c);  // c: the caller's cursor can stay in a register
    *cursor = c;
    return result;
  }
  if (c->code == COND_JOIN_AND || c->code == COND_JOIN_OR) result = scr_eval_condition_join(&c, result);
  *cursor = c;
  return result;
}

// Gap between the bounding spheres of two objects (centre distance less both radii, not
// below 0); the radius of a scaled object is divided by g_radius_scale first. 0 when
// either object is unknown to the world.
float obj_gap(WorldObject* a, WorldObject* b);
// Distance between the two positions; 0 when either is unknown.
float obj_centre_distance(WorldObject* a, WorldObject* b);
// Neither is under drive and their velocities agree within x (percent of speed, and
// degrees of direction).
bool obj_moving_together(WorldObject* a, WorldObject* b, float x);
// The same three on views the caller has.
float scr_view_gap(const ScrObjectView* a, const ScrObjectView* b);
bool scr_view_moving_together(const ScrObjectView* a, const ScrObjectView* b, float x);
