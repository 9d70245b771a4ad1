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
//   back_link               (the WorldObject's link to the ScriptSymbol that names it)
#pragma once

#include <cstdint>

#include "math/vec.h"

struct WorldObject;   // defined by the world module
struct Widget;        // ui/widget.h
struct UiScreen;      // ui/widget.h
struct ScriptCell;    // script/scr.h
struct ScriptSymbol;  // script/sym.h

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

// Widget routines of the modules above (the 3D scene's view painters, the cockpit's status
// routines, the game-bound painters) that the widget commands give the widgets they make.
// Each entry is read when a widget is made; a null entry leaves the default named with it.
// The entries marked "built" have working defaults here (scr_register_flow_commands
// installs them when the entry is null).
struct ScrWidgetRoutines {
  void (*paint_3d_view)(Widget* w);        // main view (default: nothing painted)
  void (*paint_3d_view_plain)(Widget* w);  // other views (default: nothing painted)
  void (*paint_movie)(Widget* w);          // windowed movie (default: nothing painted)
  void (*paint_picture_sized)(Widget* w);  // run-length picture (default: ui_paint_picture)
  void (*paint_object_bars)(Widget* w);    // a ship system's value history (default: nothing)
  void (*paint_object_status)(Widget* w);  // the frame-time graph (default: nothing)
  uint8_t (*status_gauge[4])(Widget* w);   // ship-system gauges 1..4 (default: the default tick)
  void (*status_toggle)(Widget* w);        // on-select: a ship system's on/off byte (default: none)
  uint8_t (*bind_status)(Widget* w);       // tick: the selected ship system (default: the default tick)
  uint8_t (*redraw)(Widget* w);            // tick: repaint every frame (built)
  void (*toggle)(Widget* w);               // on-select: close the text box (built)
  void (*text_scroll_back)(Widget* w);     // on-select: the text box one line back (built)
  void (*text_scroll_forward)(Widget* w);  // on-select: the text box one line on (built)
};
// What the run asks of the trigger and watch-list module: the per-frame check that may
// move the cursor into a routine, and the watch-list poll (the key of an entry that
// finished, or null). Null until that module fills them (scr_triggers_init).
struct ScrRunHooks {
  void (*check_triggers)(ScriptCell** cursor);
  const ScriptSymbol* (*wait_poll)();
  void (*wait_clear)();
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
  // A name that holds a vector shape is about to hold another kind of value (a
  // declaration's, an object, a render node): it lets go of the shape (freed unless the
  // tree or another name holds it) and holds its own data cell again.
  void (*shape_let_go)(ScriptSymbol* name);
  // Dialogue and objectives (the flow module).
  bool (*dialogue_is_running)(const void* key);  // key null: any dialogue
  void (*dialogue_stop_all)();
  int32_t (*goal_find)(int32_t id);
  bool (*goal_has_state)(int32_t index, int32_t state);
  // Starts the dialogue of a loaded dialogue text (the resource entry), keyed by the name
  // that loaded it (load_resource of a data file that begins with '<').
  void (*dialogue_start)(void* entry, int32_t a, const void* key, int32_t b);
  void (*cfg_set)(const char* name, float value);  // settings: the setting command
  int32_t (*mission_number)();                     // campaign: the running mission's number
  // Screens (the flow module's screen manager).
  void (*screen_select)(const char* name);
  void (*screen_run_setup)(const char* name);
  void (*screen_switch)(const char* name);
  UiScreen* (*screen_widgets)(const char* name);  // the named screen's widget list, null when none
  int16_t (*flight_screen_state)();               // cockpit: 0 none, 2 cockpit, 3 and 4 further screens
  // 3D scene and movies.
  void (*tex_preload)(const char* name, const char* texture);
  bool (*movie_play)(const char* name);  // false when the movie does not start
  WorldObject** main_camera;             // the slot of the main camera (the main view's user)
  // Ship systems (world, cockpit): the player's system of that name, and its on/off byte.
  void* (*shipsys_find)(const char* name);
  uint8_t (*shipsys_on)(const void* system);
  // Encounter events (tracked-object code, AI). encounter_begin: clear the new object's
  // parked flag and, for behaviour mode 3, make the anchor its second target; run before
  // the behaviour routine. encounter_place: jump point or intercept placement, director
  // event 11, encounter flag, free spot, side, goal slot 2 for mode 1; run after it.
  void (*encounter_begin)(WorldObject* object, WorldObject* anchor, int32_t mode);
  void (*encounter_place)(WorldObject* object, WorldObject* anchor, int32_t kind, int32_t mode);
  int32_t (*stats_total)();  // the statistics total that picks behaviour mode 4 above 350
  // The widget routines the widget commands give the widgets they make.
  ScrWidgetRoutines widgets;
  // The trigger and watch-list module.
  ScrRunHooks run;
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
// The game time at which a presentation's message box last closed (its end, or a skip).
extern int32_t g_msgbox_closed_ticks;
extern int32_t g_presentation_state;  // 0 normal; 2 the mission is over (the clock stands)
extern int32_t g_speech_countdown;    // ticks left of the spoken line in progress

// Options that scripts read.
extern uint8_t g_opt_skip_presentation;  // presentations and dialogues are skipped

// Shared globals that script commands write and the modules above read.
constexpr int32_t SCR_KEY_MODIFIERS = 3;  // none, Shift, Ctrl
constexpr int32_t SCR_KEY_SCAN_CODES = 256;
extern int16_t g_key_bindings[SCR_KEY_MODIFIERS * SCR_KEY_SCAN_CODES];  // command by modifier x 256 + scan code
extern int16_t g_thrust_key_a;  // scan codes that hold the main thrust (player craft update)
extern int16_t g_thrust_key_b;
extern uint8_t g_sysview_visible;       // cockpit: the ship-systems view shows (gate of the system panels)
extern int32_t g_group_id_counter;      // AI: the next group number to give out (a fresh group takes it, then it rises)
extern int32_t g_named_routine_number;  // statistics: the reaction routine to run
extern WorldObject* g_named_routine_subject;  // statistics: the object it is about

// Mission values the objective and hook commands set for the tracked-object code and the
// camera (flow/cmd_goals.cpp).
extern int32_t g_event_limit;  // encounter events start only while g_event_count is below it
// The HUD's watched integer variable and the number of the text shown with it (0 none);
// a guided weapon that strikes the player craft adds one to the variable.
extern int16_t g_hud_watch_text;
extern int32_t* g_hud_watch_value;
