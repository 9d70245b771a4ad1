// The behaviour machine: a pilot's stack of up to twelve behaviour frames, each naming a
// behaviour by its id 0..99, whose step routine the registry gives. Once per think call
// the executor runs the frame on top: a routine keeps running (the tick ends), ends (its
// value goes back to the frame below, which runs on in the same tick) or pushes a child
// that runs at once. The goals (ai/goals.h) put the behaviour at the bottom.
//
// Ids with no registered routine (and ids outside 0..99, which scripts may give) yield
// without moving on and are reported once on the debug output; a push from the twelfth
// frame is refused and reported, and the tick ends with the pushing frame on top; a
// pilot's tick ends after AI_MAX_CALLS_PER_TICK routine calls.
#pragma once

#include <cstdint>

#include "ai/pilot.h"

// A step routine: fills out and returns it. value is the frame's value (the last ended
// child's), locals the frame's five locals, which the routine may write.
typedef BehaviourResult* (*BehaviourRoutine)(BehaviourResult* out, WorldObject* obj, int16_t step, float value,
                                             AiArg* locals, AiArg arg_a, AiArg arg_b, AiArg arg_c);

// Behaviour flags: the target rules that the executor applies before every call.
enum BehaviourFlags : uint32_t {
  BF_NEEDS_SECOND = 0x01,  // needs a living second target in the pilot's star system
  BF_NEEDS_TARGET = 0x02,  // needs a living target in the pilot's star system
  BF_COPY_TARGET = 0x04,   // a new target also becomes the second target
  BF_TARGET_ARG1 = 0x08,   // a missing target is taken from arg A
  BF_TARGET_ARG2 = 0x10,   // ... or from arg B (wins over BF_TARGET_ARG1)
  BF_END_ON_DEATH = 0x20,  // a needed target that is missing or dead ends the current goal
  BF_DRIVE = 0x40,         // may leave the drive engaged: a goal switch that removes it drops the drive
};

// Body flag: a behaviour whose target is lost ends instead of taking a new one.
constexpr uint32_t BODY_KEEP_TARGET = 0x8000;

constexpr int32_t AI_BEHAVIOURS = 100;

struct BehaviourRegistryRow {
  const char* name;
  BehaviourRoutine routine;  // null ends the registry
  int32_t id;
  uint32_t flags;  // BehaviourFlags
};

// The game's behaviours, ended by a row with a null routine.
extern const BehaviourRegistryRow g_behaviour_registry[];
// By id, filled from a registry: the routine, the name (shown by the HUD and the
// inspector) and the flags.
extern BehaviourRoutine g_behaviour_routines[AI_BEHAVIOURS];
extern const char* g_behaviour_names[AI_BEHAVIOURS];
extern uint32_t g_behaviour_flags[AI_BEHAVIOURS];

// Fills the three tables from g_behaviour_registry: the last row of each id wins; ids
// without a row keep a null routine and name and flags 0.
void ai_build_behaviour_tables();
// The same from another registry (tests), ended by a null routine.
void ai_build_behaviour_tables_from(const BehaviourRegistryRow* rows);

// One tick of the pilot's stack: the id of the frame left on top, or 0 when the tick was
// aborted (no target to be found, or a needed target died).
int32_t ai_run_behaviour(WorldObject* obj, AiPilot* pilot);
// Every frame empty (id 0, step 0) and the bottom frame on top.
void ai_plan_reset(AiPilot* pilot);

// The think callbacks (WorldObject think functions): the full one, the leashed one and
// the basic one.
void ai_think(WorldObject* obj);
void ai_think_leashed(WorldObject* obj);
void ai_think_basic(WorldObject* obj);

// Targets: the side bits that obj's pilot attacks plus the craft bit 0x4, and the best
// hostile object made the Body's target (null when none).
uint32_t ai_enemy_mask(const WorldObject* obj);
void ai_choose_target(WorldObject* obj);

// The side and role bits that the target choice reads are world/roles.h.
