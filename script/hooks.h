// What the script system needs of the modules above it (the world, the 3D scene, the AI,
// the cockpit, and the flow module's dialogue and objectives): one table of hooks that
// those modules fill at start-up, and the globals that both sides share, defined here
// because the script system is the lower module.
//
// Every hook may be null, and all are null until their module is built: the interpreter
// and the conditions then see no objects, no docking partners, no dialogue and no
// objectives, and post no ticker texts. Tests install recording doubles.
//
// Names: where the world, AI and cockpit code name a thing differently from the script
// code, this header keeps one name, and the other is not to be used anywhere:
//   g_msgbox_open           (also called g_message_box_open)
//   g_presentation_state    (also called g_clock_hold)
//   g_radius_scale          (the "world scale factor" of the gap between two objects)
//   g_opt_skip_presentation (the "dialogue-skip option" of the dialogue condition)
//   g_scr_block_request     (also called g_script_call_request; script/scr.h)
//   back_link               (the WorldObject's link to the ScriptSymbol that names it)
#pragma once

#include <cstdint>

#include "math/vec.h"

struct WorldObject;  // defined by the world module

// World object flags, body flags and side/role bits that the conditions read.
enum ScrObjectBits : uint32_t {
  SCR_OBJ_ALIVE = 1,   // WorldObject flags
  SCR_BODY_DRIVE = 2,  // Body flags
  SCR_BODY_AUTOPILOT = 4,
  SCR_BODY_EVENT = 0x10000,
  SCR_CTRL_MARKED = 0x20,       // ObjectController flags
  SCR_ROLE_SCALED = 1u << 25,   // side/role word: a scaled object (planet)
  SCR_ROLE_SIDE_MASK = 0x1FC0,  // side/role word: the side bits 6..12
};

// What the conditions read of one world object, filled by the world's object_view hook.
struct ScrObjectView {
  uint16_t flags;             // WorldObject flags (SCR_OBJ_ALIVE ...)
  int16_t star_system;        // star-system number
  uint32_t side_role;         // the controller's side/role word
  uint32_t controller_flags;  // the controller's flags
  WorldObject* controller_target;
  WorldObject* shooter;      // the controller's shooter field
  bool move_is_face_target;  // the move routine is the face-target behaviour
  Vec3d position;            // the body's position
  Vec3 forward;              // the third column of the render matrix
  Vec3 velocity;
  uint32_t body_flags;  // SCR_BODY_DRIVE ...
  float radius;
  float altitude;
  float main_thrust;    // last component of the thrust vector
  float engine_output;  // the thrust magnitude kept by the motion update
  int32_t health_percent;
  int16_t launcher_count;
  WorldObject* body_target;
  bool has_pilot;  // the fields below are those of its AI pilot
  int16_t pilot_class;
  int16_t pilot_side;
  int16_t pilot_group;
  uint16_t damage_bits;  // damaged-subsystem bits
};

struct ScrHooks {
  // World simulation.
  bool (*object_view)(WorldObject* object, ScrObjectView* out);  // false: no such live object
  WorldObject* (*world_next)(WorldObject* after);                // the active world list: null gives the first
  WorldObject* (*parked_head)();                                 // the head of the parked list
  WorldObject* (*dock_partner)(WorldObject* object, WorldObject* other);
  bool (*timer_due)(WorldObject* object);                  // periodic countdown below 1: reload it, true
  bool (*take_event_flag)(WorldObject* object);            // body event flag set: clear it, true
  bool (*launcher_empty)(WorldObject* object, int32_t n);  // n-th launcher missing or empty
  void (*tracked_clear)();
  // AI and combat.
  int32_t (*census_count_side)(int32_t side);
  int32_t (*contacts_find_contact)(WorldObject* object);  // 0 when it is no contact
  WorldObject* (*spawn_pool_respawn)(uint32_t mask, int32_t k, WorldObject* focus);
  void (*stats_reset)();
  // Cockpit.
  void (*ticker_post)(const char* text, int32_t ticks);
  // Dialogue and objectives (the flow module).
  bool (*dialogue_is_running)(const void* key);  // key null: any dialogue
  void (*dialogue_stop_all)();
  int32_t (*goal_find)(int32_t id);
  bool (*goal_has_state)(int32_t index, int32_t state);
};
extern ScrHooks g_scr_hooks;

// Shared globals: the world's side.
extern WorldObject* g_player_craft;   // the player's craft, null when none
extern WorldObject* g_remote_object;  // the craft under remote control, null when none
extern int16_t g_current_system;      // the star system the player is in
extern int32_t g_planet_contacts;     // planet contacts counted by the world
extern int16_t g_autopilot_mode;      // the selected autopilot mode (cockpit)
extern int32_t g_script_countdown;    // ticks set by scripts and run down by the world step
extern float g_radius_scale;          // divides the radius of a scaled object (planets)
extern Vec3 g_origin_shift;           // the sum of all floating-origin shifts, negated

// Shared globals: state of presentations and panels (bytes: 0 clear, 255 set).
extern uint8_t g_freeze_world;    // the world and the timed waits stand still
extern uint8_t g_msgbox_open;     // the message box of a presentation is open
extern uint8_t g_log_panel_open;  // cockpit panels
extern uint8_t g_objectives_panel_open;
extern uint8_t g_starmap_open;
extern int32_t g_presentation_state;  // 0 normal; 2 the mission is over (the clock stands)
extern int32_t g_speech_countdown;    // ticks left of the spoken line in progress

// Options that scripts read.
extern uint8_t g_opt_skip_presentation;  // presentations and dialogues are skipped
