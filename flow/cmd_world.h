// The mission commands that populate the world and place and move its objects
// (flow/cmd_objects.cpp, flow/cmd_place.cpp), and what they share. Object creation
// itself is flow/spawn.h.
//
// Authoring summary (O object name, D node name, M model name, T text in quotes, N number,
// [n] optional number, K keyword; coordinates marked U are in script units, x SCR_UNIT):
// Objects
//   create_object O D M think_N move_N   a scripted object showing the model; D its root part
//   set_think O think_N                  set_model O M
//   set_routine O routine                one of the small object routines as its think or
//                                        move: idle_think idle_move stamp_time
//                                        reverse_velocity turn_and_animate box_bounce
//                                        joystick_drive swarm_follow mouse_drive
//                                        test_vehicle button_thrust steer_only
//   create_planet O "texture" radius [n] [on|off]   on: the default planet model
//   find_object O "name" [n]             a named body of the current system
//   set_player_craft O                   the player flies it; relative coordinates start at it
//   set_invulnerable O [on|off]          set_body_flag_23 O [on|off]
//   park_object O on|off                 object_to_tail O        object_to_front O
//   mark_object O                        add_part D Dnew M x y z   animate_part O D n
//   create_follower O follow_N Oowner x y z   a camera (follow_0 the main view's, follow_1
//                                        the weapon view's)
//   create_craft O M "Name" class_N side_N x y z [yaw] [pitch] [roll] [flag_N]
//   make_craft O "Name" class_N side_N [flag_N]   (make_craft_b the same)
//   announce_object O                    name_craft_from_list counter O "name" ...
//   create_waypoint O "name" xU yU zU [a] [b]   a off: no HUD marker; b on: chained after
//                                        the waypoint made last (its next is the new one);
//                                        given a target (set_target), it holds station
//                                        behind it, set back by the target's radius
//   create_jump_point O "name" xU yU zU  set_target_object O Otarget
//   kill_object O [on|off]               on or none: killed; off: removed quietly
//   add_roles O role_N ...   remove_roles O role_N ...   set_side O side_N
// Placement and motion
//   absolute_coords                      relative_to O
//   set_detail_ranges a b [c]            place O x y z
//                                        (level-of-detail sizes: null, full, hysteresis)
//   pose_in_frame_of O Oframe            place_beside O Ob Oc h
//   place_random O dU                    place_from_list counter O xU yU zU ...
//   place_intercept O Ob Oc dU [on|off]  at d beyond b's radius toward c (off: beside b)
//   formation O Oleader spacingU counter the next slot of a five-wide grid behind the leader
//   place_relative O Oref xU yU zU [vxU vyU vzU] [on|off]
//   set_velocity O vx vy vz              head_for O Otarget speedU [on|off]
//   set_orientation O yaw pitch roll [p q r]   jump_out_effect O ticks
//   enable_cockpit_option [on|off]
// Think routines: think_0 none, think_1 the AI pilot, think_2 flies the waypoint course
// from its target on (each waypoint's next, back to the first after the last), think_3
// the AI pilot's basic pass, think_4 the AI pilot kept near its leader, think_5 the player's controls;
// move routines: move_0 the flight model, move_1 drifts and turns by its deflections,
// move_2 drifts (the matrix only), move_3 tumbles, move_4 wanders.
#pragma once

#include <cstdint>

#include "script/interp.h"
#include "script/sym.h"
#include "world/obj.h"

struct PartNode;
struct ResourceEntry;

// The controller slots of waypoints and named objects.
constexpr int WAYPOINT_SLOT_PREV = 1;
constexpr int WAYPOINT_SLOT_NEXT = 2;
constexpr int OBJ_SLOT_NAME = 7;         // the name text of a named body, waypoint or jump point
constexpr int OBJ_SLOT_SPAWN_INDEX = 6;  // a planet's or jump point's spawn-list index
constexpr float JUMP_POINT_RADIUS = 300000.0f;
constexpr int8_t PRIORITY_BODY = 88;  // the controller type code of planets and jump points
constexpr int16_t PLAYER_AI_SKILL = 75;
// The course think routine: a waypoint counts as reached within this distance.
constexpr float COURSE_REACH_RADIUS = 2000.0f;
// Planets: radius := r / K1 x world scale x K2; mass := (r / K1 x K3)^3 x K4.
constexpr float PLANET_K1 = 1.0f, PLANET_K2 = 100.0f, PLANET_K3 = 1.0f, PLANET_K4 = 0.001f;
// announce_object: the burst ring shows when the object is nearer the main camera than this.
constexpr float ANNOUNCE_RING_DISTANCE = 100000.0f;
constexpr int16_t DIRECTOR_EVENT_ANNOUNCE = 11;
// place_beside: the height h counts this many world units.
constexpr float PLACE_BESIDE_UNIT = 100.0f;
constexpr int32_t PLACE_RELATIVE_UNPAIR_TICKS = 500;
constexpr int16_t JUMP_OUT_JITTER_TICKS = 250;

extern uint8_t g_cockpit_option_enabled;
extern uint8_t g_cockpit_option_on;

// The routine tables behind the keywords.
extern const ObjFn k_think_routines[6];
extern const ObjFn k_move_routines[5];
extern const ObjFn k_follower_routines[6];
// The object routines of set_routine, in the order of their keywords: each goes into the
// object's think or its move function.
struct ObjectRoutine {
  ObjFn fn;
  uint8_t is_move;
};
constexpr int32_t OBJECT_ROUTINE_COUNT = 12;
extern const ObjectRoutine k_object_routines[OBJECT_ROUTINE_COUNT];

// The galaxy's commands (space_init, goto_system "star" "body", set_jump_target system
// "body") and its entries in the hook tables (flow/cmd_galaxy.cpp).
void galaxy_register_commands();
void galaxy_register_hooks();
extern WorldObject** const k_follower_slots[6];  // null: the keyword has no global slot
extern const uint32_t k_extra_body_flags[6];

// The think routine of think_2: flies to the body's target waypoint and on along the chain.
void beh_fly_course(WorldObject* obj);

// ---- Operand helpers ------------------------------------------------------------------------
// An object name and what it holds now (null for no live object).
struct ScrObjectArg {
  ScriptSymbol* sym;
  WorldObject* obj;
  const ScriptCell* at;
};
ScrObjectArg scr_arg_object_named(ScrExec* x);
// An object a command needs: when the name holds none, names the command, file and line
// once per instruction on the debugger output and gives false.
bool scr_need_object(const ScrObjectArg& a);
// The part a node name holds (its value word), null when none or when the part is gone.
PartNode* scr_symbol_part(const ScriptSymbol* sym);
// Stores the object in an object name and links it back; an object that named it before
// loses its link. A name without SCR_TYPE_OBJECT (one holding another kind of value, which
// the variable reader left as it was) keeps what it holds.
void scr_store_object(ScriptSymbol* sym, WorldObject* obj);
void scr_store_last_object(WorldObject* obj);
// A coordinate, distance or speed a command was given, held within +-SCR_WORLD_LIMIT: a
// value beyond it (one that overflowed to infinity too) would break the world's
// arithmetic; it is named once with the command's file and line.
constexpr float SCR_WORLD_LIMIT = 1.0e15f;
float scr_hold(float value);
Vec3 scr_hold(Vec3 v);

// Hangs a movie hook on the object: the movie plays when the event happens to it. False
// (a warning) when no record or hook is free.
bool scr_hook_movie(WorldObject* obj, int32_t event, ResourceEntry* movie);
// The name a mission gives the movie the player's craft shows when it is hit.
extern const char* const k_player_hit_movie_name;
void obj_register_commands();
void place_register_commands();
