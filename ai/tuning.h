// The AI's design constants for the behaviour machine and the goals, in one place.
// Units: world units (a fighter is about 1,500 long), ticks of 1/100 s.
#pragma once

#include <cstdint>

// ---- Behaviour machine ----------------------------------------------------------------------
// A frame's value (1.0 success or closeness, 0.0 failure) times this scale is what the
// limit tests compare with a routine's limit (limits such as 500 are "half way") and
// what a result slot receives as a whole number.
constexpr float AI_VALUE_SCALE = 1000.0f;
// Routine calls of one pilot in one tick. A routine that pushes a child that ends at once
// and pushes it again would otherwise never end the frame; the executor ends the tick with
// the frame it reached on top instead (and says so once on the debug output).
constexpr int32_t AI_MAX_CALLS_PER_TICK = 64;

// ---- Goals ----------------------------------------------------------------------------------
// Scoring: one goal slot is scored each time this many ticks have gathered (strictly more).
constexpr int32_t AI_GOAL_SCORE_PERIOD = 50;
// Switching: a challenger's score times AI_GOAL_SWITCH must beat the current goal's score,
// and while the current goal is scored any other slot whose stored score beats the
// current score times AI_GOAL_KEEP takes over; both ask for a margin of a quarter.
constexpr double AI_GOAL_SWITCH = 0.8;
constexpr double AI_GOAL_KEEP = 1.25;
// The distance conditions score K - |d x K / range|: full marks at the object, 0 at the
// range and beyond (K is also the clamp threshold: beyond the range the term becomes 100).
constexpr float AI_GOAL_DISTANCE_SCALE = 100.0f;
// The nearest-enemy condition: enemies beyond this range score 0; nearer ones score
// (AI_GOAL_NEAR_FACTOR - d / range) x K.
constexpr float AI_GOAL_ENEMY_RANGE = 2000000.0f;
constexpr float AI_GOAL_NEAR_FACTOR = 1.0f;
// The search range that the nearest-enemy condition hands to the faction search.
constexpr float AI_GOAL_ENEMY_SEARCH = 1.0e11f;

// ---- Condition ------------------------------------------------------------------------------
// Factors of the damaged subsystems on a craft's condition (1 whole, 0 wrecked): each
// damaged subsystem multiplies it in (ai/condition.cpp holds the table).
constexpr float AI_COND_ATTITUDE = 0.7f;
constexpr float AI_COND_ENGINES = 0.7f;
constexpr float AI_COND_LAUNCHERS = 0.6f;
constexpr float AI_COND_CREWS = 0.85f;
constexpr float AI_COND_DRIVE = 0.9f;
constexpr float AI_COND_COMPUTER = 0.8f;

// ---- Tactic selector ------------------------------------------------------------------------
// Allies and enemies count when the gap between the bounding spheres is below this.
constexpr float TACTIC_GAP = 100000.0f;
// A main thrust or drive top speed above this is a working engine or drive; a size ratio
// above it is "not much smaller" for the close-in test of a faster target.
constexpr float TACTIC_K1 = 0.5f;
// Outmatched: my condition below this share of the target's.
constexpr float TACTIC_WEAK = 0.5f;
// Still fit to fight from the turrets: condition at least this.
constexpr float TACTIC_FIT = 0.5f;
// A target runs when farther than both of these (the second in my radii), or under drive.
// The first lies beyond the 200,000 at which the pursuit run keeps to its target, so that
// a run that has closed to its distance hands the fight to a closer tactic: at 200,000
// itself both sides of a battle kept to that distance from each other for good.
constexpr float TACTIC_FAR = 300000.0f;
constexpr float TACTIC_FAR_RADII = 100.0f;
// Turn rates (degrees per second) below which a craft fires from its position instead of
// manoeuvring; the second applies to craft with five launchers or more.
constexpr float TACTIC_TURN = 10.0f;
constexpr float TACTIC_TURN2 = 20.0f;
// Size ratio above which a craft with the numbers on its side closes in.
constexpr float TACTIC_BIG = 2.0f;
// The target's main thrust above this multiple of mine: close in before it gets away.
constexpr float TACTIC_FAST = 1.5f;

// ---- Respawn --------------------------------------------------------------------------------
// A craft that respawns at a new spawn point starts with this armour and maximum hull.
constexpr int32_t AI_RESPAWN_ARMOUR = 35;
constexpr int32_t AI_RESPAWN_HULL = 70;
