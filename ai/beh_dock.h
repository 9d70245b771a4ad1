// The docking and coupling behaviours and the intercept: an AI craft picks a free pair
// of attach points with its partner (the second target), flies to a point in front of the
// partner's port, announces itself, aligns the ports and makes the final approach; the
// coupling itself is the collision pass's (ai/dock.h). Companions undock, link to a near
// object, leave an orbit and set a tug's thrust by its couplings; the intercept flies at
// a part node and hands it on once close.
#pragma once

#include "ai/beh.h"

// The ids these routines are bound to (ai/registry.cpp).
constexpr int32_t BEH_INTERCEPT = 8;        // ai_step_intercept: part node A, part node B
constexpr int32_t BEH_DOCK_PART_CLOSE = 6;  // pushed by the intercept with the node once close
constexpr int32_t BEH_UNDOCK = 12;          // ai_step_undock
constexpr int32_t BEH_DOCK_OBJECT = 13;     // docks with arg A's object, or the second target
constexpr int32_t BEH_DOCK = 14;            // ai_step_dock: own point + 1, partner point + 1, partner
constexpr int32_t BEH_DOCK_ALIGN = 15;      // ai_step_dock_align: own point, partner point, partner
constexpr int32_t BEH_DOCK_FINAL = 16;      // ai_step_dock_final: own point, partner point, partner
constexpr int32_t BEH_LINK_WHEN_NEAR = 19;  // ai_step_link_when_near
constexpr int32_t BEH_COUPLED_SPEED = 25;   // ai_step_coupled_speed
constexpr int32_t BEH_ESCORT_LEADER = 42;   // ai_step_wing_escort: wingman order 4 on a piloted craft
constexpr int32_t BEH_AFTER_ORBIT = 65;     // ai_step_come_to_rest: the move after leaving an orbit
constexpr int32_t BEH_LEAVE_ORBIT = 73;     // ai_step_orbit_climb: climbs out while orbit-bound
constexpr int32_t BEH_ORBIT_EXIT = 91;      // ai_step_orbit_exit

// Arg A own point index + 1 (0: choose), arg B the partner's (0: choose), arg C the
// partner (null: the second target). Ends with 1.0 once coupled, 0.0 when no free pair.
BehaviourResult* ai_step_dock(BEH_ROUTINE_ARGS);
// The docking id's adapter: arg A an object to dock with (else the second target); the
// points are chosen.
BehaviourResult* ai_step_dock_object(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_dock_align(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_dock_final(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_undock(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_link_when_near(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_orbit_exit(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_orbit_climb(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_coupled_speed(BEH_ROUTINE_ARGS);
// Arg A the own part node (null: the root part), arg B the part node to reach.
BehaviourResult* ai_step_intercept(BEH_ROUTINE_ARGS);
