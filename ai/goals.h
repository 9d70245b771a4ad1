// Goals: a pilot pursues one of eight goal slots at a time. A slot pairs a condition (a
// function that scores the situation 0..100), a weight, timers and a prerequisite with the
// behaviour that serves the goal. Every tick the timers run down and, each time 50 ticks
// have gathered, one slot is scored (the slots in turn, 0..7); a slot whose weighted
// score beats the current goal by the switching margin becomes current, which empties the
// behaviour stack and puts the slot's behaviour at its bottom.
//
// These are also the routines that craft set-up, launch callbacks, scripts and the
// autopilot orders use to install goals.
#pragma once

#include <cstdint>

#include "ai/pilot.h"

// Clears the flags, cool-down, time limit, condition, score, behaviour id and saved
// targets of every slot (names, prerequisites, weights and args stay); slot 1 current,
// the cursor on slot 1 and the gathered ticks a random 0..99.
void ai_goals_init(AiPilot* pilot);
// The first free slot of 1..7 (null condition) gets the name; its index, or 0 when none
// is free (slot 0 is never handed out: callers then write slot 0).
int16_t ai_goal_add(AiPilot* pilot, const char* name);
// The first slot of 0..7 with this name (exact, case-sensitive); -1 when none.
int16_t ai_goal_find(AiPilot* pilot, const char* name);
int16_t ai_goal_find_or_add(AiPilot* pilot, const char* name);
// Slot indexes outside 0..7 are ignored by the setters and by ai_goal_select.
void ai_goal_set_condition(AiPilot* pilot, int16_t slot, int8_t prerequisite, int32_t cool_down, int32_t time_limit,
                           int32_t weight, GoalCondition condition, AiArg cond_a, AiArg cond_b);
void ai_goal_set_behaviour(AiPilot* pilot, int16_t slot, int32_t id, AiArg arg_a, AiArg arg_b, AiArg arg_c);
// Makes the slot current: the Body's targets saved into the slot being left, the stack
// emptied and seeded with the slot's behaviour, the slot's saved targets brought back.
void ai_goal_select(WorldObject* obj, int16_t slot);
// Per tick: cool-downs and the current slot's time limit run down, and one slot is
// scored each time AI_GOAL_SCORE_PERIOD ticks have gathered.
void ai_goal_timers(WorldObject* obj, AiPilot* pilot);
// Scores one slot and switches goals when it wins.
void ai_goal_evaluate(WorldObject* obj, AiPilot* pilot, int16_t slot);

// ---- Conditions (args as stored in the slot: A, B) ----
// The subject is cond B when it names an object, else obj; living is WorldObject flag
// OBJ_IN_USE; health is the Body's percentage.
int32_t ai_score_near_object(WorldObject* obj, AiArg object, AiArg range, GoalSlot* slot);
int32_t ai_score_near_target(WorldObject* obj, AiArg unused, AiArg range, GoalSlot* slot);
int32_t ai_score_far_from_target(WorldObject* obj, AiArg unused, AiArg range, GoalSlot* slot);
int32_t ai_score_far_from_object(WorldObject* obj, AiArg object, AiArg range, GoalSlot* slot);
int32_t ai_score_constant(WorldObject* obj, AiArg value, AiArg unused, GoalSlot* slot);
int32_t ai_score_health_threshold(WorldObject* obj, AiArg threshold, AiArg subject, GoalSlot* slot);
int32_t ai_score_health_margin(WorldObject* obj, AiArg a, AiArg subject, GoalSlot* slot);
int32_t ai_score_damage_margin(WorldObject* obj, AiArg a, AiArg subject, GoalSlot* slot);
int32_t ai_score_nearest_enemy(WorldObject* obj, AiArg want, AiArg reject, GoalSlot* slot);
int32_t ai_cond_target_dead(WorldObject* obj, AiArg unused_a, AiArg unused_b, GoalSlot* slot);
int32_t ai_cond_candidate_weak(WorldObject* obj, AiArg ward, AiArg health_limit, GoalSlot* slot);
int32_t ai_cond_no_enemy_near(WorldObject* obj, AiArg hundreds, AiArg unused, GoalSlot* slot);
int32_t ai_cond_target_is(WorldObject* obj, AiArg object, AiArg unused, GoalSlot* slot);
int32_t ai_cond_crowding(WorldObject* obj, AiArg mask, AiArg threshold, GoalSlot* slot);
int32_t ai_cond_empty_entries(WorldObject* obj, AiArg unused_a, AiArg unused_b, GoalSlot* slot);
int32_t ai_cond_object_usable(WorldObject* obj, AiArg object, AiArg unused, GoalSlot* slot);

// The controller slot that keeps a craft's ward (the candidate-weak condition writes it).
constexpr int SLOT_WARD = 7;
// Body tactic bits that lower the health threshold to eight tenths.
constexpr uint32_t BODY_TACTIC_A = 0x400;
constexpr uint32_t BODY_TACTIC_B = 0x1000;
// The controller's side-0 bit (ROLE_SIDE_0, with ROLE_PROJECTILE) keeps an object out of
// the no-enemy count; ROLE_CRIPPLED makes an object unusable (world/roles.h).
