// The game's behaviours: one row per behaviour id with its step routine, the name the HUD
// and the inspector show and its target rules. The ids are listed in ai/beh.h, those
// that goals and scripts set beside the goal presets (ai/presets.cpp).
#include "ai/beh.h"
#include "ai/beh_dock.h"
#include "world/steer.h"

namespace {

// Id 0: what an empty stack runs until a goal is selected, and the "idle" goal. The craft
// coasts: the thrust and turns that the behaviour before it left are taken off (kept, a
// craft flew on under its last thrust for good), and it ends every tick.
BehaviourResult* beh_idle(BehaviourResult* out, WorldObject* obj, int16_t, float, AiArg*, AiArg, AiArg, AiArg) {
  if (obj && obj->body) {
    obj->body->thrust[0] = obj->body->thrust[1] = obj->body->thrust[2] = 0.0f;
    pilot_clear_controls(obj);
  }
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
    {"close, burst, move on", ai_step_cycle_2_3_5, BEH_CYCLE_2_3_5, ON_SECOND},
    {"close, burst", ai_step_sequence_20_21, BEH_SEQUENCE_20_21, ON_SECOND},
    {"close on", ai_step_pursue_drive, BEH_CLOSE_ON, ON_SECOND_ARG2 | BF_DRIVE},
    {"burst", ai_step_attack_strongest, BEH_BURST_ON, ON_SECOND_ARG2},
    {"close on", ai_step_pursue_drive, BEH_SEQUENCE_FIRST, ON_SECOND | BF_DRIVE},
    {"burst", ai_step_attack_strongest, BEH_SEQUENCE_SECOND, ON_SECOND},
    // Object cursors.
    {"walk objects", ai_step_cycle_objects, BEH_CYCLE_OBJECTS, 0},
    {"walk to collidable", ai_step_until_node_flag, BEH_UNTIL_NODE_FLAG, 0},
    {"next object", ai_step_list_next, BEH_CURSOR_NEXT, 0},
    {"wait for object", ai_step_wait_object_alive, BEH_WAIT_OBJECT_ALIVE, 0},
    {"seek nearest part", ai_step_seek_nearest_marked, BEH_SEEK_NEAREST_MARKED, 0},
    // Attacks.
    {"attack run", ai_step_attack_run, BEH_ATTACK_RUN, ON_TARGET},
    {"attack pass", ai_step_attack_pass, BEH_ATTACK_PASS, ON_TARGET},
    {"attack strongest", ai_step_attack_strongest, BEH_ATTACK_STRONGEST, ON_TARGET},
    {"attack sector", ai_step_attack_run_sector, BEH_ATTACK_RUN_SECTOR, ON_TARGET},
    {"attack decide", ai_step_attack_decide, BEH_ATTACK_DECIDE, ON_TARGET},
    {"tactic fire", ai_step_tactic_fire, BEH_TACTIC_FIRE, ON_TARGET},
    // The fight loop's target rule: a dead target gives way to the next at once, so the
    // tactic choice that the routine makes again is made against a living one.
    {"fire from position", ai_step_fight_visible, BEH_FIRE_FROM_POSITION, ON_TARGET},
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
    {"orbit and turrets", ai_step_orbit_turrets, BEH_ORBIT_TURRETS, 0},
    {"every launcher engages", ai_step_launchers_engage, BEH_LAUNCHERS_ENGAGE, 0},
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
    // The autopilot's orders and the field and towed objects' goals.
    {"follow", ai_step_follow, BEH_FOLLOW_AT, ON_SECOND},
    {"approach", ai_step_approach_turning, BEH_APPROACH_AT, BF_NEEDS_TARGET},
    {"stop", ai_step_come_to_rest, BEH_STOP, 0},
    {"match velocity", ai_step_match_velocity, BEH_MATCH_SECOND, ON_SECOND},
    {"roam and fight", ai_step_fight_visible, BEH_FIELD_FIGHT, 0},
    {"attack turning", ai_step_attack_strongest_turn, BEH_FIELD_ATTACK, 0},
    {"towed", ai_step_brake, BEH_TOWED, 0},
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
    {"jump through", ai_step_jump_via_point, BEH_JUMP_THROUGH, 0},
    {"dock, hold, destroy", ai_step_countdown_destroy, BEH_DOCK_HOLD_DESTROY, 0},
    {"ram", ai_step_ram_target, BEH_RAM, 0},
    {"watch and alert", ai_step_watch_and_alert, BEH_WATCH_AND_ALERT, 0},
    {"patrol", ai_step_patrol_named, BEH_PATROL, BF_DRIVE},
    {"patrol direct", ai_step_patrol_named_direct, BEH_PATROL_DIRECT, 0},
    {"circle", ai_step_circle_object, BEH_CIRCLE, 0},
    {nullptr, nullptr, 0, 0},
};
