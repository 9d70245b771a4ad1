// The screen manager: every full-screen page of the game (menus, options, manual pages,
// the in-flight screens) is a named screen with a set of widgets, a setup procedure that
// binds the game's handlers to the widgets the scripts made (found by their symbol names)
// and an input handler. Scripts select a screen, make its widgets, then run its setup; at
// run time the game switches between screens by name. shell_init loads the in-flight
// pictures and registers every screen at start-up.
#pragma once

#include <cstdint>

#include "app/input.h"
#include "gfx/blit.h"
#include "gfx/picture.h"
#include "ui/widget.h"

constexpr int32_t SCREEN_TABLE_SIZE = 25;

typedef void (*ScreenSetupFn)();
typedef void (*ScreenInputFn)(InputEventCode event);

// One screen. The used entries are the leading ones: every search stops at the first
// entry whose setup is null.
struct ScreenEntry {
  const char* name;             // not copied: the text outlives the table
  ScreenSetupFn setup;          // binds the screen's widgets; null marks a free entry
  ScreenInputFn input_handler;  // receives the input events while the screen is current
  int16_t view_count;           // 3D views of the screen, saved after its setup ran
  UiScreen widgets;             // its root widget and z-ordered widget list
  UiScreen kept;                // the start-up's widgets while a level builds the screen afresh
};

extern ScreenEntry g_screens[SCREEN_TABLE_SIZE];
extern ScreenInputFn g_input_handler;  // the current screen's input handler, called by the game frame
extern int16_t g_view3d_count;         // 3D views of the current screen (kept by the 3D scene)
extern Widget* g_last_bound_widget;    // what the last bind found (null: no widget of that name)

// The screens shell_init registers, in their order: 12 manual pages and 5 in-flight
// screens with the in-flight input handler, then the front-end screens with the menus'.
enum ShellScreen : int32_t {
  SHELL_BOOK_FIRST = 0,  // manual pages 1..12
  SHELL_FLIGHT_FULL = 12,
  SHELL_FLIGHT_COCKPIT,
  SHELL_FLIGHT_NAV,
  SHELL_FLIGHT_WEAPONS,
  SHELL_FLIGHT_SYSTEMS,
  SHELL_MENU_MAIN,
  SHELL_MENU_PILOT,
  SHELL_MENU_MISSIONS,
  SHELL_MENU_MOVIE,
  SHELL_MENU_SPECIAL,
  SHELL_OPTIONS,
  SHELL_SCREEN_COUNT,
};
static_assert(SHELL_SCREEN_COUNT == 23);
static_assert(SHELL_SCREEN_COUNT <= SCREEN_TABLE_SIZE);
extern const char* const k_shell_screen_names[SHELL_SCREEN_COUNT];

// Registers the manager with the widgets (ui_reset empties the table through it).
void screen_register_hooks();
void screen_setup_none();  // a setup with nothing to bind

// Table operations.
void screen_table_reset();  // in-flight input handler, tactical panel closed, no views, every entry free
// Stores into the first free entry; false (after the debug trap) when all 25 are used.
bool screen_register(const char* name, ScreenSetupFn setup, ScreenInputFn input_handler);
ScreenEntry* screen_find(const char* name);  // exact, case-sensitive; null when none
// Makes the screen current for widget creation and empties its list (the widgets keep
// their pool slots). The view count goes to 0 even when no screen has that name.
void screen_select(const char* name);
void screen_run_setup(const char* name);  // runs the setup and saves the view count
void screen_leave();                      // ends presentation waits, closes the cockpit panels
// Resets the flight view state and the player's weapons, leaves the current screen and
// makes the named one current: its root, view count and input handler; repaints all.
void screen_switch(const char* name);

// The widget a symbol names: only a value word that is a widget slot in use is taken as
// a widget (null otherwise).
Widget* screen_widget_named(const char* name);
// Binding the game's handlers to widgets by their symbol names: each stores what it found
// in g_last_bound_widget and returns it; null (nothing bound) when no widget has that name.
Widget* ui_bind_on_click(const char* name, UiHandlerFn handler);
Widget* ui_bind_on_select(const char* name, UiHandlerFn handler);
Widget* ui_bind_tick(const char* name, UiTickFn tick);
Widget* ui_bind_paint(const char* name, UiPaintFn paint);
Widget* ui_bind_on_special(const char* name, UiHandlerFn handler);
// A widget showing a ship system: its user field gets the system the first time one is
// found; returns the system (null while none is found).
void* ui_bind_system(Widget* widget, const char* system_name);
void* ui_bind_system_toggle(Widget* widget, const char* system_name);  // also copies its on/off byte into state

// The in-flight pictures that shell_init loads for the cockpit: 53 pictures by name, run-
// length copies of the scanner panel and the information panels, and the data of two
// symbols for the autopilot mode icon.
constexpr int32_t SHELL_PICTURES = 53;
constexpr int32_t SHELL_NAME_SIZE = 36;
constexpr int32_t SHELL_WORK_BUFFER = 65536;
struct ShellPictures {
  Picture* run[12];          // a run of 12 pictures
  Picture* singles[11];      // eleven single pictures
  Picture* single_last;      // one more
  Picture* table[64];        // entries 0-3, 24-27 and 32-35 loaded, the rest null
  Picture* scanner;          // the scanner panel
  RlePicture* scanner_rle;   // its run-length copy (key colour 0)
  Picture* info[18];         // the object information panels: 0-2 and 4-16; 3 and 17 null (17 ends it)
  RlePicture* info_rle[18];  // (the slots' use: SHELL_INFO_* below)
  void* autopilot_icons[2];  // data of the two autopilot symbols
};
extern ShellPictures g_shell_pictures;
// What the information table holds for the object information panels: the silhouettes of
// the four shapes of craft (filled in the colour of the hull state; any colour but 0 is
// the shape), and from SHELL_INFO_MARKER_FIRST the class markers, three a marker index:
// normal, the key target, the picked target.
constexpr int32_t SHELL_INFO_SILHOUETTE_SLOTS[4] = {0, 1, 2, 16};
constexpr int32_t SHELL_INFO_MARKER_FIRST = 4;
extern const char k_shell_picture_names[SHELL_PICTURES][SHELL_NAME_SIZE];
extern const char* const k_shell_autopilot_symbols[2];
extern const char* const k_shell_sight_emblem;  // the HUD's sight emblem picture

// Start-up: loads the pictures (as IFF picture resources) and registers the 23 screens.
// Returns the number of pictures that could not be loaded (their slots stay null).
int32_t shell_init();
