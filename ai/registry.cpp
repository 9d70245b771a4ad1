// The game's behaviours: one row per behaviour id with its step routine, the name the HUD
// and the inspector show and its target rules.
#include "ai/beh.h"
#include "ai/beh_dock.h"

namespace {

// Id 0: what an empty stack runs until a goal is selected. It holds the craft's controls
// as they are and ends every tick.
BehaviourResult* beh_idle(BehaviourResult* out, WorldObject*, int16_t, float, AiArg*, AiArg, AiArg, AiArg) {
  *out = BehaviourResult{};
  out->value = 1.0f;
  out->status = BEH_YIELD;
  out->next_step = 1;
  out->result_slot = AI_NO_RESULT_SLOT;
  return out;
}

// Target rules by kind of behaviour.
constexpr uint32_t ON_TARGET = BF_NEEDS_TARGET | BF_COPY_TARGET;  // fights the target (a new one when it dies)
constexpr uint32_t ON_SECOND = BF_NEEDS_SECOND;                   // flies about the second target
constexpr uint32_t ON_SECOND_ARG2 = BF_NEEDS_SECOND | BF_TARGET_ARG2;

}  // namespace

const BehaviourRegistryRow g_behaviour_registry[] = {
    {"idle", beh_idle, BEH_IDLE, 0},
    // Fight loop, targeting and sequencers.
    {"fight", ai_step_fight_best_target, BEH_FIGHT, 0},
    {"fight target", ai_step_fight_target, BEH_FIGHT_KEEP_TARGET, 0},
    {"attack attacker", ai_step_fight_target, BEH_ATTACK_ATTACKER, 0},
    {"target nearest", ai_step_target_nearest, BEH_TARGET_NEAREST, 0},
    {"guard", ai_step_guard_ward, BEH_GUARD_WARD, 0},
    {"guard attackers", ai_step_target_ward_attacker, BEH_GUARD_ATTACKERS, 0},
    {"repeat decide", ai_step_repeat_59, BEH_REPEAT_DECIDE, 0},
    {"push drive run", ai_step_push_71, BEH_PUSH_DRIVE_RUN, BF_DRIVE},
    {"keep target", ai_step_push_33, BEH_PUSH_KEEP_TARGET, 0},
    {"keep target, rejoin", ai_step_mode_sequence, BEH_MODE_SEQUENCE, 0},
    // Attacks.
    {"attack run", ai_step_attack_run, BEH_ATTACK_RUN, ON_TARGET},
    {"attack pass", ai_step_attack_pass, BEH_ATTACK_PASS, ON_TARGET},
    {"attack strongest", ai_step_attack_strongest, BEH_ATTACK_STRONGEST, ON_TARGET},
    {"attack sector", ai_step_attack_run_sector, BEH_ATTACK_RUN_SECTOR, ON_TARGET},
    {"attack decide", ai_step_attack_decide, BEH_ATTACK_DECIDE, ON_TARGET},
    {"tactic fire", ai_step_tactic_fire, BEH_TACTIC_FIRE, ON_TARGET},
    {"fire from position", ai_step_fight_visible, BEH_FIRE_FROM_POSITION, 0},
    {"forced fire", ai_step_forced_fire, BEH_FORCED_FIRE, 0},
    {"attack point", ai_step_attack_run_point, BEH_ATTACK_RUN_POINT, 0},
    {"attack turning", ai_step_attack_strongest_turn, BEH_ATTACK_STRONGEST_TURN, 0},
    {"close strike", ai_step_close_strike, BEH_CLOSE_STRIKE, 0},
    // Manoeuvres and escorts.
    {"station and fire", ai_step_station_and_fire, BEH_STATION_AND_FIRE, ON_TARGET},
    {"close in", ai_step_close_in_and_fire, BEH_CLOSE_IN_AND_FIRE, ON_TARGET},
    {"launch run", ai_step_special_launch_run, BEH_SPECIAL_LAUNCH_RUN, ON_TARGET},
    {"escort", ai_step_wing_escort, BEH_WING_ESCORT, 0},
    {"fly with leader", ai_step_wing_escort_b, BEH_FLY_WITH_LEADER, 0},
    // Turret ships.
    {"turret fight", ai_step_turret_combat, BEH_TURRET_COMBAT, 0},
    {"turret fight b", ai_step_turret_combat_b, BEH_TURRET_COMBAT_B, 0},
    {"retarget turrets", ai_step_retarget_turrets, BEH_RETARGET_TURRETS, 0},
    // Movement.
    {"hold still", ai_step_hold_still, BEH_HOLD_STILL, 0},
    {"hold still", ai_step_hold_still, BEH_HOLD_FOR_SCREEN, 0},
    {"come to rest", ai_step_come_to_rest, BEH_COME_TO_REST, 0},
    {"hold station", ai_step_hold_station, BEH_HOLD_STATION, ON_SECOND},
    {"brake", ai_step_brake, BEH_BRAKE, 0},
    {"follow", ai_step_follow, BEH_FOLLOW, ON_SECOND},
    {"steer offset", ai_step_steer_turn, BEH_STEER_TURN, ON_SECOND},
    {"fly offset", ai_step_fly_offset, BEH_FLY_OFFSET, ON_SECOND},
    {"fly to point", ai_step_approach_point, BEH_FLY_TO_POINT, 0},
    {"wander", ai_step_wander, BEH_WANDER, 0},
    {"retreat", ai_step_retreat_from_point, BEH_RETREAT, 0},
    {"approach turning", ai_step_approach_turning, BEH_APPROACH_TURNING, 0},
    {"approach in sphere", ai_step_approach_profile, BEH_APPROACH_IN_SPHERE, ON_SECOND_ARG2},
    {"head beside", ai_step_head_beside_target, BEH_HEAD_BESIDE, 0},
    {"match velocity", ai_step_match_velocity, BEH_MATCH_VELOCITY, 0},
    {"throttle", ai_step_throttle_to_speed, BEH_THROTTLE, 0},
    {"velocity -z", ai_step_set_velocity_z_neg, BEH_VELOCITY_Z_NEG, 0},
    {"velocity +z", ai_step_set_velocity_z_pos, BEH_VELOCITY_Z_POS, 0},
    // Pursuit and the drive.
    {"go to", ai_step_pursue_drive, BEH_GO_TO_OBJECT, ON_SECOND_ARG2 | BF_DRIVE},
    {"pursue", ai_step_pursue, BEH_PURSUE, ON_SECOND_ARG2 | BF_DRIVE},
    {"drive sequence", ai_step_drive_sequence, BEH_DRIVE_SEQUENCE, BF_NEEDS_SECOND | BF_TARGET_ARG1 | BF_DRIVE},
    {"drive then decide", ai_step_drive_then_59, BEH_DRIVE_THEN_DECIDE, BF_DRIVE},
    {"full burn", ai_step_full_burn, BEH_FULL_BURN, BF_DRIVE},
    {"drive run", ai_step_drive_approach, BEH_DRIVE_RUN, BF_NEEDS_SECOND | BF_TARGET_ARG1 | BF_DRIVE},
    {"drive formation", ai_step_drive_formation, BEH_DRIVE_FORMATION, ON_SECOND | BF_DRIVE},
    // Docking and coupling, and the intercept.
    {"intercept", ai_step_intercept, BEH_INTERCEPT, 0},
    {"undock", ai_step_undock, BEH_UNDOCK, 0},
    {"dock", ai_step_dock_object, BEH_DOCK_OBJECT, 0},
    {"dock at points", ai_step_dock, BEH_DOCK, 0},
    {"align ports", ai_step_dock_align, BEH_DOCK_ALIGN, 0},
    {"final approach", ai_step_dock_final, BEH_DOCK_FINAL, 0},
    {"link when near", ai_step_link_when_near, BEH_LINK_WHEN_NEAR, 0},
    {"coupled speed", ai_step_coupled_speed, BEH_COUPLED_SPEED, 0},
    {"orbit exit", ai_step_orbit_exit, BEH_ORBIT_EXIT, 0},
    {"leave orbit", ai_step_orbit_climb, BEH_LEAVE_ORBIT, 0},
    {"stop after orbit", ai_step_come_to_rest, BEH_AFTER_ORBIT, 0},
    {"escort leader", ai_step_wing_escort, BEH_ESCORT_LEADER, 0},
    // Mission set pieces.
    {"go and jump", ai_step_go_and_jump, BEH_GO_AND_JUMP, 0},
    {nullptr, nullptr, 0, 0},
};
