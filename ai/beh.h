// The behaviours' step routines and the helpers they share: the fight loop and its
// sequencers, the attacks, the tactical manoeuvres and wing escorts, the turret fights,
// movement and station keeping, and the pursuits under the drive. Every routine has the
// BehaviourRoutine signature (ai/behave.h) and is bound to its id by the registry
// (ai/registry.cpp); the ids that callers push are named in BehaviourId.
//
// Conventions of every routine: step 0 is step 1; a step a routine does not know yields
// with value 0 and next step 1; the result value is 1 unless a step says otherwise; a
// push sets value 0. "The target" is the Body target, "the second target" the Body's
// second target (also the leader, the ward or the partner, by behaviour).
#pragma once

#include <cstdint>

#include "ai/behave.h"
#include "math/vec.h"
#include "world/obj.h"

struct Launcher;

// The ids that routines push or test and that goals and orders set.
enum BehaviourId : int32_t {
  BEH_IDLE = 0,
  BEH_CLOSE_ON = 2,          // ai_step_pursue_drive: closes on the second target (the three-part cycle)
  BEH_BURST_ON = 3,          // ai_step_attack_strongest: bursts until out of range
  BEH_CURSOR_NEXT = 5,       // ai_step_list_next: moves a cursor on
  BEH_JUMP_THROUGH = 17,     // ai_step_jump_via_point: the autopilot's order at a jump point
  BEH_FOLLOW_AT = 18,        // ai_step_follow: the autopilot follows at the order distance
  BEH_SEQUENCE_FIRST = 20,   // ai_step_pursue_drive: the first of the two-part sequence
  BEH_SEQUENCE_SECOND = 21,  // ai_step_attack_strongest: the second
  BEH_WAIT_OBJECT_ALIVE = 23,
  BEH_SEEK_NEAREST_MARKED = 24,
  BEH_FLY_TO_POINT = 10,        // ai_step_approach_point
  BEH_FLY_OFFSET = 11,          // ai_step_fly_offset
  BEH_FIRE_FROM_POSITION = 22,  // ai_step_fight_visible
  BEH_GUARD_ATTACKERS = 26,     // ai_step_target_ward_attacker
  BEH_GUARD_WARD = 27,          // ai_step_guard_ward
  BEH_TURRET_COMBAT = 28,
  BEH_TURRET_COMBAT_B = 29,
  BEH_STATION_AND_FIRE = 30,
  BEH_CLOSE_IN_AND_FIRE = 31,
  BEH_SPECIAL_LAUNCH_RUN = 32,
  BEH_FIGHT_KEEP_TARGET = 33,  // ai_step_fight_target in keep-target mode
  BEH_FIGHT = 34,              // ai_step_fight_best_target: the craft set-up's fight goal
  BEH_ATTACK_RUN = 35,
  BEH_ATTACK_PASS = 36,
  BEH_ATTACK_STRONGEST = 37,
  BEH_ATTACK_RUN_SECTOR = 38,
  BEH_TACTIC_FIRE = 39,
  BEH_FORCED_FIRE = 40,
  BEH_ATTACK_RUN_POINT = 41,
  BEH_FLY_WITH_LEADER = 43,  // ai_step_wing_escort_b
  BEH_ATTACK_ATTACKER = 44,  // ai_step_fight_target against the ward's attacker
  BEH_WING_ESCORT = 45,      // ai_step_wing_escort
  BEH_APPROACH_AT = 46,      // ai_step_approach_turning: the autopilot closes to the order distance
  BEH_GO_TO_OBJECT = 47,     // ai_step_pursue_drive
  BEH_APPROACH_IN_SPHERE = 48,
  BEH_PURSUE = 49,  // ai_step_pursue
  BEH_ATTACK_STRONGEST_TURN = 50,
  BEH_HOLD_FOR_SCREEN = 51,  // ai_step_hold_still, for the player craft on the weapons screen
  BEH_CLOSE_STRIKE = 52,
  BEH_HOLD_STATION = 53,
  BEH_FOLLOW = 54,
  BEH_STEER_TURN = 55,
  BEH_WANDER = 56,
  BEH_RETREAT = 57,
  BEH_APPROACH_TURNING = 58,
  BEH_ATTACK_DECIDE = 59,
  BEH_FIELD_FIGHT = 60,   // ai_step_fight_visible: a field pilot object's roaming fight
  BEH_HOLD_STILL = 61,    // the craft set-up's calm goal
  BEH_TOWED = 62,         // ai_step_brake: a towed craft drifts
  BEH_FIELD_ATTACK = 64,  // ai_step_attack_strongest_turn: a field pilot object near its target
  BEH_HEAD_BESIDE = 63,
  BEH_STOP = 66,  // ai_step_come_to_rest: an autopilot order
  BEH_MATCH_VELOCITY = 67,
  BEH_COME_TO_REST = 68,  // drops the drive and stops
  BEH_MATCH_SECOND = 69,  // ai_step_match_velocity: an autopilot order
  BEH_DRIVE_FORMATION = 70,
  BEH_DRIVE_RUN = 71,  // ai_step_drive_approach
  BEH_THROTTLE = 72,
  BEH_BRAKE = 74,
  BEH_VELOCITY_Z_NEG = 75,
  BEH_VELOCITY_Z_POS = 76,
  BEH_CYCLE_OBJECTS = 77,
  BEH_DRIVE_SEQUENCE = 78,
  BEH_DRIVE_THEN_DECIDE = 79,
  BEH_FULL_BURN = 80,
  BEH_TARGET_NEAREST = 81,
  BEH_UNTIL_NODE_FLAG = 82,
  BEH_REPEAT_DECIDE = 83,
  BEH_PUSH_DRIVE_RUN = 84,
  BEH_PUSH_KEEP_TARGET = 85,
  BEH_MODE_SEQUENCE = 86,
  BEH_RETARGET_TURRETS = 87,
  BEH_GO_AND_JUMP = 88,  // ai_step_go_and_jump: a mission's craft leaves the star system
  // Mission set pieces and the larger craft's fights that goals and scripts set.
  BEH_RAM = 89,
  BEH_WATCH_AND_ALERT = 90,
  BEH_PATROL = 92,
  BEH_PATROL_DIRECT = 93,
  BEH_CIRCLE = 94,
  BEH_DOCK_HOLD_DESTROY = 95,
  BEH_ORBIT_TURRETS = 96,
  BEH_LAUNCHERS_ENGAGE = 97,
  BEH_CYCLE_2_3_5 = 98,
  BEH_SEQUENCE_20_21 = 99,
};

// Body flags the behaviours read or set.
constexpr uint32_t BODY_IN_ORBIT_SPHERE = 0x100000;  // inside the sphere of its orbit body

#define BEH_ROUTINE_ARGS                                                                          \
  BehaviourResult *out, [[maybe_unused]] WorldObject *obj, [[maybe_unused]] int16_t step,         \
      [[maybe_unused]] float value, [[maybe_unused]] AiArg *locals, [[maybe_unused]] AiArg arg_a, \
      [[maybe_unused]] AiArg arg_b, [[maybe_unused]] AiArg arg_c

// ---- Fight loop, targeting and sequencers ----
BehaviourResult* ai_step_fight_target(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_fight_best_target(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_target_nearest(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_guard_ward(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_target_ward_attacker(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_repeat_59(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_push_71(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_push_33(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_mode_sequence(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_cycle_2_3_5(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_sequence_20_21(BEH_ROUTINE_ARGS);
// ---- Object cursors ----
BehaviourResult* ai_step_cycle_objects(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_until_node_flag(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_list_next(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_wait_object_alive(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_seek_nearest_marked(BEH_ROUTINE_ARGS);
// ---- Attacks ----
BehaviourResult* ai_step_attack_run(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_attack_pass(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_attack_strongest(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_attack_run_sector(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_attack_decide(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_tactic_fire(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_fight_visible(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_forced_fire(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_attack_run_point(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_attack_strongest_turn(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_close_strike(BEH_ROUTINE_ARGS);
// ---- Tactical manoeuvres and wing escorts ----
BehaviourResult* ai_step_station_and_fire(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_close_in_and_fire(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_special_launch_run(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_wing_escort(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_wing_escort_b(BEH_ROUTINE_ARGS);
// ---- Turret ships ----
BehaviourResult* ai_step_retarget_turrets(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_turret_combat(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_turret_combat_b(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_orbit_turrets(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_launchers_engage(BEH_ROUTINE_ARGS);
// ---- Movement and station keeping ----
BehaviourResult* ai_step_hold_still(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_come_to_rest(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_hold_station(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_brake(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_follow(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_steer_turn(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_fly_offset(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_approach_point(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_wander(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_retreat_from_point(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_approach_turning(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_approach_profile(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_head_beside_target(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_match_velocity(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_throttle_to_speed(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_set_velocity_z_neg(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_set_velocity_z_pos(BEH_ROUTINE_ARGS);
// ---- Mission set pieces ----
// Arg A the object to fly to (null ends with 0.0), arg B the star-system number: the craft
// steers there and then jumps out to that system, or, when it is counted in the
// mission's total, destroys itself; it ends with 1.0 once the message is posted.
BehaviourResult* ai_step_go_and_jump(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_countdown_destroy(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_ram_target(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_watch_and_alert(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_jump_via_point(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_patrol_named(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_patrol_named_direct(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_circle_object(BEH_ROUTINE_ARGS);
// ---- Pursuit and the drive ----
BehaviourResult* ai_step_pursue_drive(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_pursue(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_drive_sequence(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_drive_then_59(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_full_burn(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_drive_approach(BEH_ROUTINE_ARGS);
BehaviourResult* ai_step_drive_formation(BEH_ROUTINE_ARGS);

// `ai_thrust_cancel_velocity`: the body-frame velocity stored, and the thrust that cancels
// it (lateral within twice the main thrust over the tuning divisor).
void ai_thrust_cancel_velocity(WorldObject* obj);

// ---- Helpers of the routines ----
namespace beh {

inline BehaviourResult* yield(BehaviourResult* out, int16_t next, float value = 1.0f) {
  *out = BehaviourResult{};
  out->value = value;
  out->status = BEH_YIELD;
  out->next_step = next;
  out->result_slot = AI_NO_RESULT_SLOT;
  return out;
}
inline BehaviourResult* end(BehaviourResult* out, float value) {
  *out = BehaviourResult{};
  out->value = value;
  out->status = BEH_POP;
  out->next_step = 1;
  out->result_slot = AI_NO_RESULT_SLOT;
  return out;
}
inline BehaviourResult* push(BehaviourResult* out, int32_t id, AiArg a, AiArg b, AiArg c, int16_t resume) {
  *out = BehaviourResult{};
  out->value = 0.0f;
  out->status = BEH_PUSH;
  out->next_step = resume;
  out->child_id = id;
  out->child_a = a;
  out->child_b = b;
  out->child_c = c;
  out->result_slot = AI_NO_RESULT_SLOT;
  return out;
}
// A push with a limit test armed on the frame (BEH_PUSH_TEST_ABOVE or BELOW).
inline BehaviourResult* push_test(BehaviourResult* out, int16_t status, int32_t id, AiArg a, AiArg b, AiArg c,
                                  int16_t resume, int32_t limit, int16_t alt_step) {
  push(out, id, a, b, c, resume);
  out->status = status;
  out->limit = limit;
  out->alt_step = alt_step;
  return out;
}

constexpr int32_t LAUNCHER_WALK_LIMIT = 256;  // launchers walked at most per list

inline bool living(const WorldObject* o) { return o && (o->flags & OBJ_IN_USE) && o->body; }
// The frame's ticks as the AI reads them (16 bits).
int32_t ticks();
// An object argument that names a living object, else null.
WorldObject* living_arg(AiArg arg);

// Positions: the Body matrix translation, the f64 position and the controller's copy.
Vec3 translation(const WorldObject* o);
Vec3 render_translation(const WorldObject* o);
Vec3 z_axis(const WorldObject* o);
Vec3 x_axis(const WorldObject* o);
// t's translation minus obj's, in obj's body frame; and the same from the f64 positions.
Vec3 aim_at(const WorldObject* obj, const WorldObject* t);
Vec3 aim_at_f64(const WorldObject* obj, const WorldObject* t);
// A world direction in obj's body frame.
Vec3 to_body(const WorldObject* obj, Vec3 world);
double distance_f64(const WorldObject* a, const WorldObject* b);
float approx_distance(const WorldObject* a, const WorldObject* b);

// Fires the launcher at t when the aim (obj's body frame) lies in its cone; true when it fired.
bool fire_at(WorldObject* obj, WorldObject* t, Vec3 aim, Launcher* l);
// Points the hull so that the launcher's mount looks along the aim; the alignment 0..1.
float aim_launcher(WorldObject* obj, Launcher* l, Vec3 aim);

// The attacker rule: the controller's attacker instead of t when it is set, differs from
// t and the attack timer runs (the variant of the manoeuvres also takes it when it
// equals t).
WorldObject* attacker_rule(WorldObject* obj, WorldObject* t);
WorldObject* attacker_rule_or_same(WorldObject* obj, WorldObject* t);

// The controller's standoff distance (slot 5) and a guard that puts it back.
int32_t standoff(const WorldObject* obj);
void set_standoff(WorldObject* obj, int32_t d);
struct StandoffFor {
  WorldObject* obj;
  intptr_t saved;
  StandoffFor(WorldObject* o, int32_t d);
  ~StandoffFor();
};

// A derived distance over a turn rate: num / (rate - k), held to the 32-bit range and 0
// when the rate is not above k (damage can cut a rate to nothing).
int32_t over_rate(double num, float rate, float k);
// A float held to the 32-bit range toward zero (NaN 0).
int32_t to_int(double v);
// The tactic the selector gives now (the Body's target, which also becomes the second target).
int32_t tactic_now(WorldObject* obj);
// The pilot's own flight model and the one the body flies by.
const FlightModel* pilot_model(const WorldObject* obj);
const FlightModel* body_model(const WorldObject* obj);

}  // namespace beh
