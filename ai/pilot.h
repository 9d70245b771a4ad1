// AI pilots: every AI-flown craft (and the player craft while its autopilot runs) owns an
// AiPilot record from a fixed pool of 90; the first field of its Body points at it. A
// pilot pursues one of eight goals (ai/goals.h) and flies by a stack of up to twelve
// behaviour frames run by the executor (ai/behave.h).
//
// Arguments: "a number, an object or the bits of a float". The three args of a behaviour
// frame, the child args of a behaviour result, a frame's five locals (a routine may keep an
// object or a cursor there), the two condition args and three behaviour args of a goal
// slot, and the controller's slots are all pointer-wide (intptr_t), never pool-index
// handles: a number is the intptr_t converted, an object is stored with ai_arg_from_object
// and read back with ai_arg_object, which gives null for anything that is not a slot of
// the world's object pool (args that scripts supply are data and are never dereferenced
// unchecked), and a float travels as its 32 bits (ai_arg_from_float).
// Every buffer of such values is sized with sizeof.
#pragma once

#include <cstdint>

#include "world/flight.h"
#include "world/handler.h"  // g_ai_ignored_object: every AI target search skips it
#include "world/obj.h"

struct AttachPoint;  // docking: the pilot's list of attach points

// ---- Arguments ----------------------------------------------------------------------------------
typedef intptr_t AiArg;

inline AiArg ai_arg_from_object(const WorldObject* obj) { return reinterpret_cast<AiArg>(obj); }
// The object an argument names: null unless it is the address of a slot of the object pool.
WorldObject* ai_arg_object(AiArg arg);
AiArg ai_arg_from_float(float value);
// An object cursor: a cell holding an object that a routine moves along the active list.
// The game's cursor cells are the controllers' cursor slots (SLOT_HOME, which the object
// walk keeps its place in), passed as their addresses. ai_arg_cursor_cell gives the cell an
// argument names, or null unless the argument is the address of such a slot (an object
// passed in its place, say).
intptr_t* ai_arg_cursor_cell(AiArg arg);

// ---- Behaviour frames and results -----------------------------------------------------------------
enum BehaviourStatus : int16_t {
  BEH_POP = 0,              // the frame ends; its value goes to the frame below, which runs on
  BEH_YIELD = 1,            // step := next step; the tick ends
  BEH_PUSH = 2,             // step := next step; the child is pushed and runs at once
  BEH_PUSH_TEST_ABOVE = 3,  // as BEH_PUSH, with a limit test armed: a child value above the limit
  BEH_PUSH_TEST_BELOW = 4,  // as BEH_PUSH, with a limit test armed: a child value below the limit
};

enum FrameFlags : uint32_t {
  FRAME_TEST_BELOW = 0x02,
  FRAME_TEST_ABOVE = 0x04,
};

constexpr int AI_FRAMES = 12;
constexpr int AI_LOCALS = 5;
constexpr int32_t AI_NO_RESULT_SLOT = 5;  // a result slot of 0..4 names a local

struct BehaviourFrame {
  int32_t id;  // behaviour id 0..99; 0 marks an empty frame
  AiArg arg_a, arg_b, arg_c;
  int16_t step;         // the routine's step; 0 and 1 both mean the first entry
  float value;          // the value of the last child that ended
  int32_t limit;        // the bound of a pending limit test
  int16_t alt_step;     // the step a firing limit test sets
  int32_t result_slot;  // the local that receives the next ending child's scaled value, or 5
  AiArg locals[AI_LOCALS];
  uint32_t flags;  // FrameFlags
};

struct BehaviourResult {
  float value;  // the frame's value when it ends
  AiArg child_a, child_b, child_c;
  int16_t next_step;
  int32_t child_id;
  int16_t status;  // BehaviourStatus
  int32_t limit;
  int32_t alt_step;  // taken as 16 bits
  int32_t result_slot;
};

// ---- Goal slots -----------------------------------------------------------------------------------
struct GoalSlot;
// Scores the situation 0..100 for a goal slot.
typedef int32_t (*GoalCondition)(WorldObject* obj, AiArg cond_a, AiArg cond_b, GoalSlot* slot);

enum GoalFlags : uint32_t {
  GOAL_DISABLED = 0x1,
  GOAL_COMPLETED = 0x2,
};
constexpr int AI_GOALS = 8;

struct GoalSlot {
  const char* name;     // compared exactly by ai_goal_find
  uint32_t flags;       // GoalFlags; either makes the slot unusable
  int8_t prerequisite;  // a slot that must be completed first; 0 none
  int32_t cool_down;    // ticks; unusable while above 0
  int32_t time_limit;   // ticks; 0 none; runs down only while the slot is current
  int32_t weight;
  GoalCondition condition;  // null: the slot is free
  AiArg cond_a, cond_b;
  int32_t score;      // condition result x weight of the last scoring
  int32_t behaviour;  // the id put at the bottom of the stack when the slot is selected
  AiArg behaviour_args[3];
  WorldObject* saved_second_target;  // the Body's targets when the slot was last left
  WorldObject* saved_target;
};

// ---- The pilot ------------------------------------------------------------------------------------
enum PilotFlags : uint32_t {
  PILOT_IN_USE = 0x1,
  PILOT_LEADER = 0x2,          // group leader
  PILOT_REPAIR_PENDING = 0x4,  // a repair message is queued for the craft
  PILOT_ROCKET_POD = 0x8,
};

// Damaged-subsystem bits that the think pass and the tactic choice read.
enum PilotDamageBits : uint16_t {
  PILOT_DAMAGE_ATTITUDE = 0x01,  // attitude control: a stun does not wear off
  PILOT_DAMAGE_ENGINES = 0x02,   // engine thrust cut
  PILOT_DAMAGE_CREW_0 = 0x08,    // turret crew 0 below skill 30
  PILOT_DAMAGE_CREW_1 = 0x10,    // turret crew 1 below skill 30
  PILOT_DAMAGE_COMPUTER = 0x80,  // flight computer: the pilot skips ticks
};

struct SensorNoise {
  float max_range;  // beyond it nothing is identified
  float step;       // distance per noise pass
};

struct TurretSlot {
  WorldObject* target;  // the object the slot's crew aims at
  int8_t skill;         // crew skill 0..100; 0 = the slot is free
};
constexpr int AI_TURRETS = 4;

struct AiPilot {
  const char* name;  // the craft's callsign
  const char* second_text;
  int16_t pilot_class;  // statistics score index
  int16_t side;         // 0..6
  int16_t group;
  WorldObject* leader;  // the craft this one follows or guards
  // A state value that the craft set-ups and the player's wreck write (3); kept apart from
  // the skill, which it would otherwise overwrite.
  int16_t state;
  int16_t skill;   // 0..100
  uint32_t flags;  // PilotFlags
  GoalSlot goals[AI_GOALS];
  int16_t current_goal;              // the slot whose behaviour runs
  int16_t eval_cursor;               // the next slot to score
  int32_t eval_ticks;                // ticks gathered towards the next scoring
  FlightModel flight_model;          // the values the steering uses
  FlightModel nominal_flight_model;  // the undamaged values
  SensorNoise sensor_noise;
  BehaviourFrame frames[AI_FRAMES];  // the bottom frame first
  int16_t top;                       // index of the frame on top (see ai_top_frame)
  int32_t armour, max_hull, damage_taken;
  uint16_t damaged_bits;  // PilotDamageBits and the others of the damage code
  int16_t damage_level;   // 0..5
  int16_t collision_bonus;
  AttachPoint* attach_points;
  int8_t turret_count;  // at most 4
  TurretSlot turrets[AI_TURRETS];
};

constexpr int32_t AI_PILOT_POOL_SIZE = 90;

// A zero-filled pilot marked in use; null when the pool is full.
AiPilot* pool_new_pilot();
AiPilot* pilot_pool_slot(int32_t index);
// A destroyed object leaves every goal slot that saved it as a target (its record may be
// taken by another object).
void pilots_forget_object(WorldObject* obj);
// Frees every pilot and rewinds the pool's cursor.
void pilot_pool_reset();
// Gives the pilot back; true when it led a group.
bool pilot_release(AiPilot* pilot);
// The frame on top of the pilot's stack (the bottom frame when the stored top is out of range).
BehaviourFrame* ai_top_frame(AiPilot* pilot);
// The pilot of an object: null without a body or a pilot.
inline AiPilot* obj_pilot(const WorldObject* obj) { return obj && obj->body ? obj->body->pilot : nullptr; }

// The AI's entries in the world's hook table: the pilot pool's reset and release, and what
// the world reads of a pilot (name, side, rating) or clears (a dead leader).
// A respawning AI object of the player's system goes to its next spawn point with no
// target, no thrust or speed, a new mailbox and its first goal; with its points used up
// it ends (the destroy message it was sent is kept).
void ai_object_respawn(WorldObject* obj, WorldObject* home);
// A field's craft (a kind 0 field): an AI craft of side FIELD_PILOT_SIDE that closes in
// on the player craft when near and otherwise roams and fights, keeping near the field's
// points, where it respawns.
constexpr int16_t FIELD_PILOT_SIDE = 2;
void fx_pilot_object_init(WorldObject* obj);
void ai_register_hooks();
