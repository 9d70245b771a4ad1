// The game's life cycle above the application frame: start-up in a fixed order (modules,
// the start-up scripts, the title and its loading bar, then the front end or the main
// script), the per-frame driver, the end of a mission, the level start, the shutdown, and
// the handlers of files dropped on the window.
//
// Start-up scripts, in the order game_init runs them (names in k_game_startup_scripts):
//   boot      right after the settings: directories, language; then the settings file
//   display   opens the 640 x 480 display with the game's palette
//   fonts     declares and loads the fonts, palettes and pictures that later steps bind
//             (fonts_alt with the -altstart option)
//   screens   after the widget reset and the screen table: builds the screens
//   prelude   before the main script, when no front end is used
// A missing boot, display or fonts script, or a missing main script after the probe found
// it, ends the program with a message naming the file (exit code APP_EXIT_FATAL); screens
// and prelude are optional.
//
// Start-up, the frame and the end of a mission call the world, the 3D scene, the AI,
// combat, the cockpit and this module's front end and campaign directly, and so do the
// log, the objectives and the dialogues the message box and the comms panel: flow, at the
// top, has no table of calls of its own.
#pragma once

#include <cstdint>

#include "display/display.h"
#include "flow/screens.h"
#include "gfx/picture.h"

struct Font;
struct ResourceEntry;
struct MissionStats;
struct WorldObject;

// ---- Life-cycle state ----------------------------------------------------------------------

// g_main_script_name and g_front_end_request are declared in flow/flow.h, g_key_table_prev in app/input.h.
extern uint8_t g_front_end_active;  // the front-end menus are active; cleared by level_start
extern uint8_t g_launch_requested;  // start the requested mission at the next frame
extern uint8_t g_end_requested;     // end the running mission at the next frame
// The mission is over and its debriefing shows until the player presses a key or clicks
// (and has read the message box's text): then the mission ends.
extern uint8_t g_debrief_waiting;
extern int16_t g_jump_pending;  // 1: the player's jump between systems happens this frame
extern uint8_t* g_frame_keys;   // the key table taken at the start of the frame
extern uint8_t g_skip_present;  // skip presenting for one frame
// g_fade_ticks, the palette-fade countdown, is the display's (display/display.h).
extern Palette g_texture_palette;  // read at start-up for the 3D library's texture maps
constexpr int32_t GAME_WINDOW_TITLE_SIZE = 128;
extern char g_window_title[GAME_WINDOW_TITLE_SIZE];  // made from the mission number and name
// g_mission_countdown, the ticks left of the mission-cycling option, is the world step's (world/step.h).
constexpr int32_t GAME_MISSION_CYCLE_TICKS = 18000;  // its start value: three minutes

// Fonts bound by name at start-up (g_font_menu and g_font_button belong to the widgets,
// g_stroke_font to the stroke text). Each symbol holds a resource entry; the global gets
// its data.
extern Font* g_font_panel;  // panels, dialogue replies, menu tree, tactical grid
extern Font* g_font_info;   // status lines, object panels, star map
extern Font* g_font_hud;    // the HUD overlay (the same font as g_font_info)
extern ResourceEntry* g_font_hud_resource;
extern Font* g_font_text;  // message box, hypertext pages, goals, debriefing, settings
extern Font* g_font_text2;
extern Font* g_font_text3;

// ---- Names of the game's data ---------------------------------------------------------------

enum GameStartupScript : int32_t {
  GAME_SCRIPT_BOOT = 0,   // A
  GAME_SCRIPT_DISPLAY,    // B
  GAME_SCRIPT_FONTS,      // C
  GAME_SCRIPT_FONTS_ALT,  // C with -altstart
  GAME_SCRIPT_SCREENS,    // D
  GAME_SCRIPT_PRELUDE,    // E
  GAME_SCRIPT_COUNT,
};
extern const char* const k_game_startup_scripts[GAME_SCRIPT_COUNT];
extern const char* const k_game_default_main_script;   // the demo's main script
extern const char* const k_game_texture_palette_file;  // the PCX whose palette the textures use
extern const char* const k_game_title_pictures[2];     // the title, and its copy for the second page
extern const char* const k_game_end_picture;
extern const char* const k_game_pause_picture;
extern const char* const k_game_intro_movie;
extern const char* const k_game_first_screen;    // the in-flight screen a mission starts on
extern const char* const k_game_mission_format;  // scanned from the main script's last six characters
extern const char* const k_game_default_mission_name;
extern const char* const k_game_window_title_format;  // mission number, mission name
extern const char* const k_game_main_camera_symbol;
extern const char* const k_game_target_camera_symbol;

// The font symbols the start-up scripts must declare, and where each goes.
enum GameFontSlot : int32_t {
  GAME_FONT_PANEL = 0,
  GAME_FONT_INFO,  // also g_font_hud and g_font_hud_resource
  GAME_FONT_TEXT,
  GAME_FONT_TEXT2,
  GAME_FONT_TEXT3,
  GAME_FONT_MENU,
  GAME_FONT_BUTTON,
  GAME_FONT_STROKE,  // a sequence table: g_stroke_font
  GAME_FONT_COUNT,
};
extern const char* const k_game_font_symbols[GAME_FONT_COUNT];

// Extensions of the dropped-file table, in the order they are searched.
struct OpenByExtension {
  char extension[4];  // three letters and the terminator, matched without regard to case
  void (*handler)(const char* path);
};
constexpr int32_t GAME_OPEN_HANDLERS = 3;
extern const OpenByExtension k_open_by_extension[GAME_OPEN_HANDLERS];

// ---- Interfaces ------------------------------------------------------------------------------

// The life cycle's and the movies' entries of the tables below (the frame's services, the
// display, resources, files and sounds; the movies and the video window), for the
// start-up registration (flow/register.cpp), which calls them first and last.
void game_register_life_cycle();
void game_register_movies();
// Installs every script command the game has (after scr_init; swtool lists and checks
// scripts with the same table).
void game_register_commands();
// Start-up: -1 when the game runs, 0 when start-up must stop.
int32_t game_init();
// One frame: 1 after a frame, 0 when nothing ran (video-list mode, or the mission ended
// at the start of the frame).
int32_t game_frame();
void game_end();          // ends the running mission: records, release, end picture
bool game_shutdown();     // saves the player's files, releases sound, closes the display; false: a save failed
void level_start();       // prepares a freshly loaded level
void game_request_end();  // sets g_end_requested (buttons and keys that end a mission)
// Registers the star map as a screen of its own: the panel's widgets bound, the in-flight
// keys. The game never calls it (the map lives on the full view).
void starmap_screen_register();
// The pilot ends the flight (Esc, Quit): a mission (a flight with objectives) ends unwon
// with its debriefing, which waits for a key; a flight with none (the demos) ends at once.
void game_end_flight();

// Dropped files: the extension picks the handler; no match does nothing.
void open_by_extension(const char* path);
void file_attach_model(const char* path);
bool file_play_movie(const char* path);
// Runs a dropped script: the same clean-up as a mission end, then the script (read from
// the host path of an existing regular file) and level_start.
void file_run_script(const char* path);

// The pieces of the above that tests drive on their own.
// The mission number of a main-script name (its last six characters), -1 when none.
int32_t game_mission_number(const char* script_name);
// One frame of the palette fade: lowers *ticks by frame_ticks (not below 0) and returns
// true when the palette blends this frame (a multiple of 50 ticks passed, or 0 reached).
bool game_fade_step(int32_t* ticks, int32_t frame_ticks);
// The level's release, shared by game_end and a dropped script: level sounds, the world,
// the contacts, the resource symbols, the script areas, the pool, the 3D scene.
void game_release_level();
// The font and stroke-font bindings of start-up (fatal, naming the symbol, when one is
// missing or holds no loaded resource).
void game_bind_fonts();
// Clears the back buffer (when it can be locked) and presents it: a black screen.
void game_clear_and_present();
// Shows the title picture with its palette (on both pages when the display flips pages).
void game_show_title();
// The pause picture over the back buffer, presented (on both pages when the display flips
// pages); a picture that cannot be read or is larger than the back buffer pauses over black.
void game_show_pause_picture();
void game_present_paused();  // each pass of the pause: the picture again
void game_pause_end();       // the pause is over: the picture let go, the game's palette back
// The setup of an in-flight screen (SHELL_FLIGHT_FULL .. SHELL_FLIGHT_SYSTEMS): the
// cockpit's, with the demo's widgets that the missions use bound on the cockpit screen
// too (flow/demo_screen.cpp); null for another screen.
ScreenSetupFn flight_screen_setup(int32_t screen);
