// The script commands of the game's flow: declarations and variables (script/cmd_vars.cpp),
// resources, fonts, directories, key bindings and settings (script/cmd_decl.cpp), the
// display and palettes (script/cmd_display.cpp), widgets (script/cmd_widgets.cpp) and
// screens (script/cmd_screens.cpp), with the triggers and the watch list
// (script/triggers.h). scr_register_flow_commands installs them all.
//
// Authoring summary. Operands: N number, [n] optional number, T text in quotes, V any
// name, R resource name, W widget name, O object name, K keyword, L label, Q condition.
// A "head" is `anchor widget parent`: an anchor keyword (top_left top_right bottom_left
// bottom_right anchored clipped centred), the widget's name, then the parent widget's
// name, or any other word (write `none`) for a widget without parent. Numbers that are
// positions, sizes, slots and codes lose their fraction. File names are game names
// (backslashes or slashes) under the data folder, or under the player's folder with
// "~\"; absolute names, drive letters and ".." are errors.
//
// Declarations and variables (already in cmd_vars.cpp)
//   declare_model|declare_object|declare_node|declare_int|declare_widget|declare_resource
//   |declare_other|declare_map names...   give the names of the line the type
//   declare_text name "text" ...          text constants
//   copy_object O O    set V N    set_scaled_up V N    set_scaled_down V N
//   set_next_of_list counter V n...   add V N   subtract V N   random V N   random_signed V N
// Resources
//   load_resource V "file" kind      load (kinds: iff_palette iff_picture empty_picture
//                                    pcx_palette pcx_picture screen_picture table64k font
//                                    font_image sequence_table model model_alt data_file
//                                    lwo_model lwo_map placeholder placeholder_alt sound);
//                                    V and last_resource hold it. A data_file whose text
//                                    begins with '<' starts its dialogue at once. Under
//                                    language 1 or 2 a data_file's name has each "text"
//                                    (not at its very end) replaced by "lan1" or "lan2".
//   load_resource_logged V "file" kind   the same, with a loading status line
//   resource_load_data R | resource_forget R | resource_keep R | resource_unkeep R
//   preload_texture "name" "texture"
//   grab_picture R Rsrc x y w h [on|off] the w x h rectangle at (x, y) of Rsrc as a new
//                                    picture in R (and last_resource); without the switch
//                                    or with on, also its run-length copy (key colour 0)
//   save_picture R "file"            writes the picture as PCX
//   load_text_slot slot "file" kind  text table slot 0..255 := the loaded data
//   recolour_font Rfont Rpalette Rcolourmap red green blue   factors /256 per component
//   build_font R on|off [extra_advance] [extra_line]   on: smooth font, off: glow font
//   save_font R "file"
// Settings, directories, keys, language
//   toggle_console_log
//   set_directory "dir"    set_movie_directory "dir"    set_voice_directory "dir"
//   setting "name" N                 the settings table's entry of that name := N
//   bind_key scan command [modifier] modifier 0 none (default), 1 Shift, 2 Ctrl
//   set_thrust_keys scan_a scan_b
//   language_0 | language_1 | language_2
// Display and palettes
//   set_display_mode Rpalette Rcolourmap w h   opens the display (refusal is fatal)
//   select_display_driver    set_palette Rpalette    build_shade_tables Rpalette Rother
//   set_gamma N              set_help_text W N
// Widgets (every widget gets the default tick unless another is named; W holds it)
//   widget_frame head x y w h [colour]      widget_panel head x y w h
//   widget_main_view head O x y w h         the 3D main view (make it first on its screen;
//                                           O is read and ignored)
//   widget_view head O x y w h              a further 3D view
//   widget_movie head Rmovie x y w h        only when the movie starts
//   widget_picture head Rpicture x y [w] [h]    widget_picture_sized head Rpicture x y [w] [h]
//   widget_two_pictures head Rreleased Rpressed x y
//   widget_text head "text" x y w h         widget_text_centred head "text" x y w h
//   widget_text_resource head Rtext x y w h (scrolled text)
//   widget_area head x y w h                an invisible hot area
//   widget_gauge style head x y w h         styles gauge_level gauge_level_d gauge_centred_b
//                                           gauge_centred gauge_dial gauge_number
//   widget_system_panel head W "system" x y the ship-system panel (W is read and ignored)
//   widget_object_bars head x y w h   widget_frame_graph head x y w h   widget_target_panel head x y w h
//   widget_text_box head Rtext x y w h [n]  scrolled text with strip, close box and arrows;
//                                           n non-zero closes it after n ticks
//   set_widget_font Rfont      font of the text and gauge widgets made after it
//   close_widget W N           closes W and its children after N ticks
//   show_banner "text" N       a centred banner for N ticks
//   widget_screen_panel W [colour]   a panel over the whole display (colour 117 without
//                                    the number); the root of the current screen
// Screens
//   select_screen "name"     the screen the next widgets go to (its list starts empty)
//   run_screen_setup "name"  binds the game's handlers to the widgets by name
//   switch_screen "name"
//   clone_screen_widget "screen" Wdest Wsrc [x] [y]   copies Wsrc of that screen and its
//                                    children into the current screen; x or y non-zero moves it
//   shake_and_reswitch N      shakes the widgets for N ticks and switches to the flight
//                             screen of the flight-screen state again
// Triggers and the watch list (script/triggers.h)
//   trigger L Q | trigger_once L Q | trigger_unless L Q | trigger_once_unless L Q
//   watch O | unwatch O
#pragma once

#include <cstddef>
#include <cstdint>

#include "res/res.h"
#include "script/interp.h"
#include "script/scr.h"
#include "script/sym.h"

struct Widget;
struct Font;

// ---- State of the commands -------------------------------------------------------------------

constexpr int32_t SCR_TEXT_SLOTS = 256;  // slots of the text table (status texts from slot 55 up)
constexpr int32_t SCR_DIRECTORY_SIZE = 128;
constexpr int32_t SCR_LANGUAGES = 3;
constexpr int16_t SCR_SCREEN_PANEL_COLOUR = 117;  // screen panel without a colour
constexpr int32_t SCR_GRAB_STORE_CLASS = 1;       // store class of picture blocks made by grab_picture
constexpr int32_t SCR_FONT_STORE_CLASS = 4;       // store class of font entries made by build_font
// Placement of the text box's children: the strip's x, the buttons' x and the down
// arrow's y are the box's width or height less these.
constexpr int16_t SCR_TEXT_BOX_STRIP = 16;
constexpr int16_t SCR_TEXT_BOX_BUTTON_X = 14;
constexpr int16_t SCR_TEXT_BOX_DOWN_Y = 14;
constexpr int32_t SCR_TEXT_BOX_CLOSE_DELAY = 10;  // ticks: the close box closes the box

extern const char* g_scr_text_table[SCR_TEXT_SLOTS];           // loaded texts by slot (load_text_slot)
extern int16_t g_language;                                     // 0, 1 or 2: the dialogue files' language
extern char g_voice_directory[SCR_DIRECTORY_SIZE];             // folder of the voice files
extern ResourceEntry* g_scr_widget_font;                       // font of the text widgets made next
extern const char* const k_scr_language_texts[SCR_LANGUAGES];  // what replaces "text" in dialogue names
extern const char* const k_scr_loading_format;                 // status line of load_resource_logged
// The flight screens shake_and_reswitch goes back to: flight-screen states 2, 3, 4, other.
extern const char* const k_scr_reswitch_screens[4];

// The text table's slot, null when empty or out of range (the widgets' status texts).
const char* scr_text_slot(int32_t slot);

// Installs every command of this family, the triggers and the watch list, and the
// lookups the widgets make of script names and texts. Called by the game's start-up after
// scr_init; idempotent.
void scr_register_flow_commands();
// Installs a command that makes widgets: they are stamped with its cell, and those made by
// a level's script are released by the level's reset.
void scr_set_widget_command(int32_t code, ScrCommandFn fn);
// The parts of it, one per command file.
void scr_register_resource_commands();
void scr_register_display_commands();
void scr_register_widget_commands();
void scr_register_screen_commands();

// Replaces each "text" of the path that starts at or before length - 5 (so not one that
// ends it) by the four characters given.
void path_replace_text(char* path, const char* four);

// ---- Operand helpers shared by the command families -----------------------------------------

// The resource entry a name holds: null when it holds none; fatal (naming the cell's line)
// when it holds something that is no resource entry.
ResourceEntry* scr_symbol_entry(const ScriptSymbol* sym, const ScriptCell* at);
// Reads a resource name (the variable reader with the mask) and gives its entry.
ResourceEntry* scr_arg_resource(ScriptCell** cursor, uint32_t mask);
// Stores a resource in a name and in last_resource; a name without type becomes a
// resource name. Fatal when the name holds a number, an object, a widget or a text.
void scr_store_resource(ScriptSymbol* sym, ResourceEntry* entry, const ScriptCell* at);

// The data of a resource of the kind named, loaded on first use; null when the name holds
// none or it cannot be loaded; fatal when the resource is of another kind.
enum ScrResourceUse : uint8_t {
  SCR_USE_PALETTE,
  SCR_USE_COLOUR_MAP,
  SCR_USE_PICTURE,
  SCR_USE_FONT,
  SCR_USE_TEXT,
};
void* scr_resource_data(ResourceEntry* entry, ScrResourceUse use, const ScriptCell* at);
bool scr_resource_is(const ResourceEntry* entry, ScrResourceUse use);

// The widget a name holds: null unless it is a widget slot in use.
Widget* scr_symbol_widget(const ScriptSymbol* sym);
// A host path for a game file name a command gives; fatal when the name leaves the data
// and player folders or does not fit.
void scr_host_path(const char* name, char* out, size_t size, const ScriptCell* at);
// The integer of a number operand, fatal (naming the line) outside lo..hi.
int32_t scr_arg_int_in(ScriptCell** cursor, int32_t lo, int32_t hi, const char* what);
