// The front end: the menu screens' state machine, their setups and widget procedures, the
// menus' input handler, the two mission panels and the manual pages. Scripts make the
// widgets of each screen and name them; the setups here bind the game's procedures to
// them by those names.
//
// States (24): each has a screen, a successor and may have a movie that plays in the
// state display widget; a state whose movie is missing (or that has none) moves on to
// its successor at once. The state display carries out a requested state on its paint.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/input.h"
#include "flow/screens.h"
#include "gfx/picture.h"

struct Font;
struct Widget;
struct ResourceEntry;
struct CampaignTree;

constexpr int32_t MENU_STATES = 24;
constexpr int32_t MENU_MOVIE_ENTRIES = 16;  // the first entries are cleared before the movies are declared
constexpr int32_t MENU_NAME_SIZE = 128;     // the pilot name with its terminator
constexpr int32_t MENU_CURSOR_PERIOD = 50;  // ticks of the name field's cursor blink
constexpr int32_t BOOK_PAGES = 12;
constexpr int32_t BOOK_VARIANTS = 3;
constexpr size_t FE_TEXT_FILE_MAX = 1024 * 1024;  // a larger catalogue or description is refused

// Scan codes (PC set 1) the menus use.
enum MenuScan : int32_t {
  MENU_SCAN_ESC = 1,
  MENU_SCAN_EQUALS = 13,
  MENU_SCAN_BACKSPACE = 14,
  MENU_SCAN_Q = 16,
  MENU_SCAN_O = 24,
  MENU_SCAN_ENTER = 28,
  MENU_SCAN_LEFT_SHIFT = 42,
  MENU_SCAN_UP = 72,
  MENU_SCAN_LEFT = 75,
  MENU_SCAN_RIGHT = 77,
  MENU_SCAN_DOWN = 80,
};

extern int16_t g_menu_state;
extern int16_t g_menu_next_state;
extern const char* const k_menu_state_screens[MENU_STATES];
extern const int16_t k_menu_successors[MENU_STATES];
extern const char* const k_menu_movie_names[MENU_STATES];  // null: the state has no movie
extern ResourceEntry* g_menu_movies[MENU_STATES];
extern void* g_menu_movie;  // the state display's windowed movie
extern Widget* g_menu_state_widget;
extern uint8_t g_name_entry_active;
extern char* g_name_entry_buffer;  // the text being edited (the pilot's name field)
extern Palette g_saved_palette;
extern Picture* g_launch_picture_present;
extern Picture* g_launch_picture_missing;
extern Widget* g_menu_open_panel;   // the open-missions panel
extern Widget* g_menu_flown_panel;  // the flown-missions panel

// Front-end operations.
bool menu_enter();
void menu_key_handler(InputEventCode event);
void menu_state_update(Widget* widget);
void menu_request_state(int16_t state);
void menu_after_mission();
void menu_restore_palette();  // the palette that was current when the front end opened
// The setups of the front-end screens.
void menu_main_setup();
void menu_pilot_setup();
void menu_missions_setup();
void menu_movie_setup();
void menu_special_setup();
void menu_simple_setup();
// Handlers the setups bind (also called by keys).
void menu_quit(Widget* widget);
void menu_accept(Widget* widget);
void menu_pilot_prev(Widget* widget);
void menu_pilot_next(Widget* widget);
void menu_pilot_reset_click(Widget* widget);
void menu_toggle_done();
void menu_toggle_flag();
void menu_goto_manual(Widget* widget);
// Selecting a node of a list by key (the list scrolls to it).
void menu_select_node(CampaignTree* tree, Widget* panel, void* node);
// Name entry: appends a printable character while it fits the pilot's name field.
void menu_name_entry_key(InputEventCode event);

// The mission panels.
void menu_tree_draw(Widget* widget, CampaignTree* tree);
void menu_tree_click(CampaignTree* tree);
void menu_tree_autoscroll(Widget* widget, CampaignTree* tree);
void menu_grid_draw(Widget* widget);
void ui_rect_intersect(const ClipRect* a, ClipRect* b);
// Edge thresholds and scale factors of the auto-scroll.
constexpr float MENU_SCROLL_LOW = 0.15f;
constexpr float MENU_SCROLL_HIGH = 0.85f;
constexpr float MENU_SCROLL_SCALE = 8.0f;
constexpr float MENU_GRID_SCALE = 0.5f;

// Manual pages.
extern int16_t g_book_last_page;
extern uint8_t g_book_movie_running;
extern int16_t g_book_variant;
void book_page_update(Widget* widget);
ScreenSetupFn book_page_setup(int32_t page);  // the setup of manual page page (0..11), null past them
// The setup of a front-end screen (SHELL_MENU_MAIN .. SHELL_OPTIONS), null for another.
ScreenSetupFn menu_screen_setup(int32_t screen);
// The handler of the manual pages' buttons that do nothing.
void flight_button_stub(Widget* widget);

// Helpers shared by the front end's files.
// A whole game file (loose, or from its pack) with a terminating NUL, null when it cannot
// be read; one larger than max is refused. Both are named in a message, a missing file
// only when report_missing is set. The caller frees it.
char* fe_read_file(const char* name, size_t max, size_t* size_out, bool report_missing);
char* fe_read_host_file(const char* host_path, size_t max, size_t* size_out);
// The game name a script file has in the lookup by extension ("scripts\settings.scr").
bool fe_script_game_name(const char* name, char* out, size_t out_size);
Widget* fe_widget_named(const char* name);
// A cell holding the font pointer, as a widget's font field takes it.
void* fe_font_cell(Font* font);
// Fills the game's hook entries of the front end (menus, panels, manual, settings and
// campaign).
void frontend_register_hooks();
