// The player flies: the continuous flight controls from the key table and the joystick
// (player_input_*, beh_player*), the discrete controls of the controlled craft (throttle,
// speed modes, drive, autopilot, weapons: player_*), the in-flight key commands
// (flight_key_command and its binding table) and the in-flight screens (screen state,
// switching, the cockpit's panels, lamps, contact rows and take-control: flight_*).
//
// Once per world step player_input_update reads the key table and the joystick into three
// turn-rate inputs; the think function of the controlled object (beh_player) turns them
// into deflections and thrust, runs the speed controller and the joystick buttons. Key
// presses come one by one through flight_key_command, which maps a scan code through
// g_key_bindings (script/hooks.h: three sets, plain, Shift and Ctrl) to a command code.
//
// Remote control hands the player's controls to another craft (remote_take) and back
// (remote_release); meanwhile g_controlled_object is that craft.
#pragma once

#include <cstdint>

#include "world/jump_request.h"
#include "ui/widget.h"
#include "world/obj.h"

struct Launcher;
struct Palette;
struct Widget;
struct HudSymbol;
struct ClipRect;
struct ContactEntry;
struct Picture;

// ---- Continuous controls --------------------------------------------------------------------

// The three turn inputs in degrees per second: roll, pitch, yaw, each within -180..180.
// (The weapon view reads the first two as its aim inputs: scene/cam.h.)
constexpr int PLAYER_ROLL = 0, PLAYER_PITCH = 1, PLAYER_YAW = 2;

extern int16_t g_hat_bits;  // this frame's hat directions: 1 up, 2 right, 4 down, 8 left
extern int32_t g_hat_mode;  // 0 look around, 1 target commands, 2 strafe
extern float g_hat_look_rates[2];
extern int16_t g_keyboard_flight;  // 1: the stick is not read and released keys re-centre
extern int16_t g_alt_axes;         // 1: twist rolls and stick x yaws
extern uint16_t g_joy_buttons, g_joy_buttons_prev;
extern uint8_t g_joy_has_throttle;
extern int16_t g_joy_throttle, g_joy_throttle_applied;
extern int32_t g_hat_angle, g_hat_angle_raw;  // accepted and last polled, 1/100 degree; -1 centred
// g_jump_point, the jump point whose conditions are tested, is the jump request's (world/jump_request.h).
extern int16_t g_autopilot_nag_text;  // text number of the autopilot reminder

// Key-table entries of the continuous controls (PC set-1 scan codes; the forward and
// reverse thrust keys are g_thrust_key_a and g_thrust_key_b of script/hooks.h).
// Each axis has the key that lowers its input and the key that raises it (a raised pitch
// input dips the nose, a raised roll input rolls as the stick pushed left does, a raised
// yaw input turns as the twist to the right does).
struct PlayerFlightKeys {
  uint8_t look, damp;
  uint8_t roll_neg, roll_pos;
  uint8_t pitch_neg, pitch_pos;
  uint8_t yaw_neg, yaw_pos;
  uint8_t axis_swap;
};
extern PlayerFlightKeys g_flight_keys;
constexpr uint8_t PLAYER_KEY_SLIDE = 0x56;                   // held: the stick slides the craft
constexpr uint8_t PLAYER_KEY_AIM = 0x81;                     // joystick button 2 held: the stick aims the weapon view
constexpr uint8_t PLAYER_DEFAULT_THRUST_KEY = 0x0F;          // Tab
constexpr uint8_t PLAYER_DEFAULT_REVERSE_THRUST_KEY = 0x29;  // the key left of 1

// Joystick buttons (g_joy_buttons bits).
enum PlayerJoyButtons : uint16_t {
  JOY_FIRE = 0x1,
  JOY_TARGET = 0x2,
  JOY_GUIDED_NEXT = 0x4,
  JOY_WEAPON_NEXT = 0x8,
  JOY_ALT_AXES = 0x20,
  JOY_YAW_LEFT = 0x100,
  JOY_YAW_RIGHT = 0x200,
};

// Body flags of the player craft that only the player's controls read.
constexpr uint32_t BODY_NO_LATERAL_DAMPING = 0x8;
constexpr uint32_t BODY_JUMP_READY = 0x80;
constexpr uint16_t OBJ_JUMP_REQUEST = OBJ_MARK_A;  // one shot: the jump conditions are tested

// The jump-condition bits (0: the craft may jump).
enum JumpCondition : int16_t {
  JUMP_DRIVE_ON = 0x01,
  JUMP_TOO_SLOW = 0x02,
  JUMP_TOO_FAST = 0x04,
  JUMP_MISALIGNED = 0x08,
  JUMP_OUT_OF_PLACE = 0x10,
};

// Set while the player's controls do nothing (the mission's end shows): no key, stick, hat
// or joystick button reaches the craft, which flies on as it was left.
extern uint8_t g_player_controls_off;

void player_input_init();
void player_input_update();
void player_apply_controls(WorldObject* obj);
void beh_player_ship(WorldObject* obj);
void beh_player(WorldObject* obj);
void beh_player_axes(WorldObject* obj);
void beh_player_steer_only(WorldObject* obj);
int16_t jump_conditions(WorldObject* craft, WorldObject* jump_point);
float player_turn_input_sum();

// ---- Discrete controls of the controlled craft ------------------------------------------------

struct AutopilotMode {
  int16_t icon;
  uint8_t needs_second_target;
  int16_t (*handler)(Widget* widget);        // without the drive; null: none
  int16_t (*drive_handler)(Widget* widget);  // with the drive; null: none
};
constexpr int16_t AUTOPILOT_MODES = 9;
extern AutopilotMode g_autopilot_modes[AUTOPILOT_MODES];
// g_autopilot_mode is shared with the script conditions (script/hooks.h).
extern int16_t g_weapon_list_mode;  // 0 guns, 1 guided launchers
extern Launcher* g_weapon_slots[4];
extern uint8_t g_weapon_panel_dirty;
extern uint8_t g_aim_allowed;
// The weapon changes the keys ask for, WEAPON_CHANGE_GUN (the next gun) and
// WEAPON_CHANGE_GUIDED (the next guided launcher), 255 while one waits: the controls of
// the flown craft make them at its next step, with the joystick's own; a change asked
// for while the world stands still waits for it, and a change of screen or a new level
// drops what waits.
enum : int32_t { WEAPON_CHANGE_GUN = 0, WEAPON_CHANGE_GUIDED = 1 };
extern uint8_t g_weapon_change_pending[2];
void player_weapon_changes_clear();

void player_throttle_up();
void player_throttle_down();
void player_speed_clamp();
void player_speed_mode_stop(Widget* widget);
void player_speed_mode_cycle(Widget* widget);
void player_drive_toggle(Widget* widget);
uint8_t player_drive_abort();
void player_undock(Widget* widget);
void player_autopilot_select(int16_t n);
int16_t player_autopilot_run(Widget* widget);
void player_autopilot_off(Widget* widget);
void player_weapon_fire(Widget* widget);
void player_weapon_next(Widget* widget);
void player_guided_next(Widget* widget);
void player_weapon_announce(const Launcher* launcher);
Launcher* player_weapons_collect_slots();
void player_weapons_toggle_link(Widget* widget);
void player_weapon_view_option_toggle(Widget* widget);
void player_aim_toggle(Widget* widget);
void flight_weapon_slot_click(Widget* widget);
// The weapon view looks through the launcher's mount (its cone); nothing for null.
void player_weapon_view_take(Launcher* launcher);

// Firing and targets.
// The selected launcher; with none selected the first of the list becomes it (null: none).
Launcher* obj_selected_launcher(WorldObject* obj);
// Fires the selected launcher. Without a target (and boresight fire off) the object in
// front nearest the launcher's aim becomes the target and the current contact; still none
// and the weapon view tracking: nothing fires. A refusal plays its sound and names itself
// on the ticker. Returns the launcher's result (0 without a launcher).
int16_t obj_fire_selected(WorldObject* obj);
void target_cycle_update();
void view_aim_flag_update();
void view_aim_flag_toggle();
void input_toggle_keyboard_flight();
// The think of a collector (the script's make_collector): the object straight ahead of
// it, nearer than PLAYER_FRONT_RANGE, is announced (its brackets flash), then the
// player's axes.
void beh_pick_target(WorldObject* obj);
// A test vehicle's think (a script's set_routine): joystick button 1 fires the selected
// launcher at a point PLAYER_TEST_FIRE_RANGE ahead, the launchers fire on their own, space
// and right shift drive the main engine forward and back (neither: off), and the velocity
// is damped.
void beh_test_vehicle(WorldObject* obj);

// ---- Remote control (cockpit/remote.cpp) -------------------------------------------------------
extern ObjFn g_remote_saved_own_think, g_remote_saved_think;  // the two thinks while it lasts
extern int16_t g_remote_view;                                 // 1 while it lasts
extern void* g_remote_palette_symbol;                         // the remote palette's resource (looked up once a level)
extern Palette* g_remote_palette;                             // the remote view's palette, and the one it replaced
extern Palette* g_remote_saved_palette;
// The resource name of the remote view's palette (the start-up scripts load it).
constexpr const char* REMOTE_PALETTE_NAME = "remote_palette";
constexpr float REMOTE_RANGE = 5000000.0f;  // farther from the own craft, control is lost
// Takes over other (a piloted craft; one of sides 2 to 4 only with its flight computer
// knocked out): it thinks as the player's craft, own watches the range, the remote
// palette takes the view. While remote control lasts it ends instead; a refusal or an end
// sets g_remote_state 3 and names itself on the ticker.
void remote_take(WorldObject* own, WorldObject* other);
// Ends remote control (the thinks go back); the player craft is controlled again, and
// the view's palette goes back.
void remote_release(WorldObject* own);
void beh_remote_watch(WorldObject* own);  // the own craft's think meanwhile: the range
void view_refresh();                      // the screen cleared and shown in the remote palette
void remote_level_reset();                // between levels

const char* flight_game_text(int16_t n);  // the cockpit's texts by number; "" when none
constexpr int32_t FLIGHT_TICKER_TICKS = 200;
// Esc ends the flight only this long after a presentation's message box closed.
constexpr int32_t FLIGHT_ESC_GRACE_TICKS = 100;
// The invert-pitch setting: 1 turns the pitch keys and the stick's pitch the other way.
extern int16_t g_cfg_control_switch;

// ---- Key commands -------------------------------------------------------------------------------

extern uint8_t g_object_status_shown;
extern int32_t g_time_bonus;  // the time bonus the end of the flight added to the score

// The default binding table, written into g_key_bindings at start-up (scripts may change
// entries with bind_key afterwards).
struct KeyBinding {
  uint8_t set;  // 0 plain, 1 Shift, 2 Ctrl
  uint8_t scan;
  int16_t code;
};
extern const KeyBinding k_flight_default_bindings[];
extern const int32_t k_flight_default_binding_count;
void flight_bind_default_keys();

void flight_key_command(uint16_t event);
// The command an input event's key is bound to, with the Shift and Ctrl keys as held now.
int16_t flight_key_code(uint16_t event);
void flight_cmd_joystick_targets();
// Wingman order n to every listed wingman (the keys after the prefix).
void flight_cmd_wingman_order(int16_t n);
void flight_cmd_contact_sort_cycle();
void flight_cmd_display_mode_cycle();
void flight_cmd_post_player_message();

// Command codes that the code refers to by name (the rest are numbers in the table).
enum FlightCommand : int16_t {
  CMD_THROTTLE_UP = 20,
  CMD_THROTTLE_DOWN = 21,
  CMD_SPEED_STOP = 24,
  CMD_SPEED_MODE = 25,
  CMD_DRIVE = 26,
  CMD_UNDOCK = 27,
  CMD_TICKER_MESSAGE = 28,
  CMD_ALT_AXES = 29,
  CMD_KEYBOARD_FLIGHT = 30,
  CMD_WINGMAN_PREFIX = 40,  // the game's own: the next wingman-capable command orders the wingmen
  CMD_AUTOPILOT_1 = 41,     // 41 to 45: autopilot modes, or wingman orders 0 to 4 after the prefix
  CMD_AUTOPILOT_2 = 42,
  CMD_AUTOPILOT_3 = 43,
  CMD_AUTOPILOT_4 = 44,  // undocks while docked
  CMD_AUTOPILOT_5 = 45,
  CMD_AUTOPILOT_OFF = 46,
  CMD_WINGMAN_ORDER_5 = 47,  // the game's own: 47 to 50 give wingman orders 5 to 8 after the prefix
  CMD_TARGET_PREV = 63,
  CMD_TARGET_NEXT = 64,
  CMD_NEAREST_ENEMY = 67,
  CMD_NEXT_ENEMY = 70,
  CMD_FIRE = 80,
  CMD_WEAPON_NEXT = 81,
  CMD_FIRE_ROCKET = 88,
  CMD_COCKPIT = 101,
  CMD_FULL_VIEW = 115,  // the game's own: the full view
  CMD_PANEL_LOG = 116,  // the game's own: the cockpit's panels by key
  CMD_PANEL_OBJECTIVES = 117,
  CMD_PANEL_TACTICAL = 118,
  CMD_PANELS_CLOSE = 119,
  CMD_SYSTEMS_SCREEN = 124,  // the game's own: the ship-systems screen
  CMD_OPTIONS = 125,         // the game's own: the options screen over the flight
  CMD_PANEL_STARMAP = 126,   // the game's own: the star map
  CMD_END_FLIGHT = 142,
  CMD_BACK = 143,
  CMD_PAUSE = 146,
  CMD_FIRST = 20,
  CMD_LAST = 194,
};
// The game's own command: help mode (a press shows a control's tool tip) on or off.
constexpr int16_t CMD_HELP_MODE = 170;

// ---- In-flight screens ------------------------------------------------------------------------

// g_flight_screen_state is the HUD's (cockpit/hud.h).
enum FlightScreenState : int16_t {
  FLIGHT_STATE_NONE = 0,
  FLIGHT_STATE_FULL = 1,
  FLIGHT_STATE_COCKPIT = 2,
  FLIGHT_STATE_WEAPON = 3,
  FLIGHT_STATE_SYSTEMS = 4,
  FLIGHT_STATE_OVERLAY = 5,
};
extern int16_t g_flight_saved_state;
extern Widget* g_full_view;
extern int16_t g_mouse_ref_x, g_mouse_ref_y;
extern uint8_t g_tactical_panel_open;
extern uint8_t g_message_lamp_a, g_message_lamp_b;
extern uint8_t g_jump_button_shown;  // g_jump_armed: world/jump_request.h
extern int16_t g_hud_colour_index;
extern int32_t g_remote_state;  // 1 taken, 3 ended or refused
extern uint8_t g_remote_lamp;   // 255 while g_remote_object is set (the take-control lamp)
// Widget names of the layouts that the setups bind (data/scripts/screens.scr).
constexpr const char* FLIGHT_ROW_FORMAT = "fc_row%d";
constexpr int16_t FLIGHT_SCROLL_UNIT = 1;       // the scroll bar's value units per pixel
constexpr int16_t FLIGHT_VIEW_HELP_TEXT = 232;  // the main views' tool tip (the screens script loads it)
constexpr int16_t FLIGHT_TIMER_TICKS = 0;       // the target timer takes the contact afresh below this
constexpr int16_t FLIGHT_REMOTE_HALF_PERIOD[2] = {50, 25};
constexpr uint32_t FLIGHT_TURRET_WANT = 260;  // the retarget button looks for craft of side 2 (0x104)

void flight_set_exit_flag(Widget* widget);
void flight_screen_leave_common();
void flight_enter_cockpit(Widget* widget);
void flight_return_to_cockpit(Widget* widget);
void flight_show_full_view(Widget* widget);
void flight_open_overlay();
void flight_return_to_saved_screen();
void flight_screen_leave(Widget* widget);
void flight_remote_end();
void flight_screen_full_bind();
// After each screen switch: the main view (what the inside view paints alone) becomes the
// current screen's: the full view on the full view's screen, a script's main view on its
// screen, none on a screen without a 3D view.
void flight_main_view_select();
void flight_screen_cockpit_bind();
void flight_cockpit_toggle_objectives(Widget* widget);
void flight_cockpit_toggle_tactical(Widget* widget);
void flight_cockpit_toggle_log(Widget* widget);
void flight_cockpit_close_panels(Widget* widget);
uint8_t flight_check_tick(Widget* widget);
uint8_t flight_message_lamp_paint(Widget* widget);
uint8_t flight_message_lamp_blink(Widget* widget);
void flight_message_lamp_clear(Widget* widget);
void flight_message_lamp_toggle(Widget* widget);
void flight_message_close(Widget* widget);
void flight_message_close_b(Widget* widget);
void flight_jump_autoselect_toggle(Widget* widget);
void flight_bind_contact_row(const char* format, int16_t index);
uint8_t flight_contact_row_tick(Widget* widget);
void flight_contact_row_click(Widget* widget);
uint8_t flight_contact_scroll_tick(Widget* widget);
uint8_t flight_target_timer(Widget* widget);
uint8_t flight_remote_lamp_tick(Widget* widget);
void flight_take_focus(Widget* widget);
void flight_hat_mode_cycle();
// The HUD's colour steps through g_hud_colours (g_hud_colour_index), the HUD font
// recoloured to it.
void hud_colour_cycle();
// The cockpit's gauges: the value (and the maximum where one is given) of the widget.
constexpr float FLIGHT_CLOCK_MAXIMUM = 20000.0f;
constexpr float FLIGHT_FRAME_RATE_MAXIMUM = 250.0f;
uint8_t flight_gauge_clock(Widget* widget);         // the game time in ticks
uint8_t flight_gauge_frame_rate(Widget* widget);    // 1000 / frame ticks (100 for a frame of 0 ticks)
uint8_t flight_gauge_frame_rate_b(Widget* widget);  // 100 / frame ticks (100 for 0)
uint8_t flight_gauge_joystick_x(Widget* widget);    // the last joystick reading
uint8_t flight_gauge_joystick_y(Widget* widget);
uint8_t flight_gauge_roll_input(Widget* widget);  // the turn inputs, truncated
uint8_t flight_gauge_pitch_input(Widget* widget);
uint8_t flight_gauge_mouse_dx(Widget* widget);  // the mouse from the reference point
uint8_t flight_gauge_mouse_dy(Widget* widget);
// The contact list's icons: the text of the sort mode and of the display kind.
uint8_t flight_sort_mode_icon_tick(Widget* widget);
uint8_t flight_contact_mode_icon_tick(Widget* widget);
// Button of the weapons screen: the controlled craft's four turret slots each choose a
// new target among the craft of side 2.
void turrets_retarget_all(Widget* widget);
// A lamp square lit or dark with its caption centred (the cockpit's and the navigation
// screen's lamps without pictures).
void flight_paint_lamp(Widget* widget, uint8_t lit, const char* caption);

// ---- The navigation screen (cockpit/nav_screen.cpp) ------------------------------------------

// Its name in the screen table, the key that shows it and the autopilot's design values.
constexpr const char* k_nav_screen_name = "flight_nav";
constexpr int16_t CMD_NAV_SCREEN = 120;                        // the game's own: the navigation screen
constexpr float NAV_ORDER_DISTANCE = 10000.0f;                 // the order distance at the start
constexpr float NAV_ORDER_DISTANCE_MAX = 1.0e9f;               // it never grows beyond this
constexpr float NAV_K_ZERO = 0.0f;                             // floors and the no-drive test
constexpr float NAV_K_STEP_A = -2500.0f;                       // step a raises the distance
constexpr float NAV_K_STEP_B = 2500.0f;                        // step b lowers it, to 0 at the least
constexpr float NAV_K_DISTANCE_UNIT = 10.0f;                   // the gauge shows it in read-out units
constexpr float NAV_DRIVE_SPEED = 100000.0f;                   // set speed and thrust of an engaged drive
constexpr int32_t NAV_ORDER_WEIGHT = 80;                       // goal slot 1 always scores this
constexpr uint32_t NAV_CELESTIAL_ROLES = 0x3C00000;            // shown in the target fields unidentified
constexpr uint8_t NAV_FIELD_FRAME = 21, NAV_FIELD_TEXT = 135;  // the fields' frame and text colours
constexpr int16_t NAV_TEXT_AUTOPILOT_OFF = 60, NAV_TEXT_NOT_DOCKED = 101, NAV_TEXT_SHAKEN = 55;

extern float g_order_distance;                     // passed by the orders that keep a distance
extern const char* const g_flight_state_icons[8];  // drive off, on, autopilot off, on, speed modes 0..2, drive

// The nine autopilot modes: 0 stop, 1 fly to the second target (through it when it is a
// jump point), 2 match it, 3 dock with it, 4 follow it, 5 approach it, 6 pursue it, 7
// through the gate the HUD's jump guide points at, 8 formation on it; each an order in goal slot 1 of the craft's
// pilot.
void flight_autopilot_modes_init();
// After a change of star system: a second target left behind (parked or ended) is
// dropped, and the autopilot that flew to it goes off.
void flight_autopilot_system_left();
void flight_screen_nav_bind();
void flight_show_nav_screen(Widget* widget);
void flight_nav_leave(Widget* widget);
void flight_drive_engage(Widget* widget);
void flight_drive_stop(Widget* widget);
void flight_speed_mode_set_1(Widget* widget);
void flight_speed_mode_set_2(Widget* widget);
void flight_autopilot_toggle(Widget* widget);
void flight_autopilot_mode_next(Widget* widget);
void flight_autopilot_mode_button(Widget* widget);
void flight_order_distance_step_a(Widget* widget);
void flight_order_distance_step_b(Widget* widget);
void flight_hud_show_all(Widget* widget);
void flight_hud_hide_all(Widget* widget);
void flight_focus_check(Widget* widget);
void flight_thrust_y_minus(Widget* widget);
void flight_thrust_y_plus(Widget* widget);
void flight_thrust_x_minus(Widget* widget);
void flight_thrust_x_plus(Widget* widget);
void flight_thrust_y_release(Widget* widget);
void flight_thrust_x_release(Widget* widget);
uint8_t flight_nav_target_tick(Widget* widget);
uint8_t flight_gauge_drive_log(Widget* widget);
uint8_t flight_gauge_thrust_a(Widget* widget);
uint8_t flight_gauge_thrust_b(Widget* widget);
uint8_t flight_gauge_speed(Widget* widget);
uint8_t flight_autopilot_status_tick(Widget* widget);
uint8_t flight_autopilot_mode_icon(Widget* widget);
uint8_t flight_order_distance_gauge(Widget* widget);
uint8_t flight_drive_icon_tick(Widget* widget);
uint8_t flight_autopilot_icon_tick(Widget* widget);
uint8_t flight_mode_icon_tick(Widget* widget);
void flight_drive_lamp(Widget* widget);
void flight_speed_mode_lamp(Widget* widget);
void flight_speed_mode_lamp_1(Widget* widget);
void flight_speed_mode_lamp_2(Widget* widget);
void flight_autopilot_mode_lamp(Widget* widget);
void flight_autopilot_lamp(Widget* widget);
void flight_nav_target_click(Widget* field, Widget* dropped);
// The target fields of the navigation and weapons screens: the field shows t (its user
// pointer) unless t's contact is still unidentified and t is no celestial object; a t
// that is not listed is not shown. The dropped widget's contact (its user pointer, taken
// only when it points into the contact table and the entry is in use), or null.
void flight_target_field_follow(Widget* field, WorldObject* t);
ContactEntry* flight_dropped_contact(const Widget* dropped);
void flight_paint_icon(Widget* widget);  // its text in its colour, centred
// ---- The weapons screen (cockpit/weapons_screen.cpp) ---------------------------------------------

constexpr const char* k_weapons_screen_name = "flight_weapons";
constexpr int16_t CMD_WEAPONS_SCREEN = 121;  // the game's own: the weapons screen
constexpr float WEAPON_K_HEALTH = 1000.0f;   // a ship system's health 1.0 shows as 1000
constexpr float WEAPON_K_ZERO = 0.0f;        // the load and ammunition gauges' floor
constexpr int16_t WEAPON_SLOT_PITCH = 16;    // pixels between the slot strip's pictures
constexpr int16_t WEAPON_SLOT_KINDS = 7;     // launcher kinds with slot pictures

extern char g_weapon_label[];                        // the weapon label of the HUD (HUD_TEXT bytes)
extern const char* const g_weapon_sector_names[16];  // by direction nibble
extern const int16_t g_weapon_sector_groups[16];     // the slot pictures' sector group 0..3 by nibble
extern Picture* g_weapon_slot_pictures[];            // pairs (normal, selected) by kind x 4 + group; null: none
extern Picture* g_weapon_slot_empty_picture;         // null: none
extern const char* const g_weapon_option_texts[9];   // 4 smoothed, 5 direct, 6 auto next, 7 boresight, 8 lead

void flight_screen_weapons_bind();
// The weapons screen in screen state 3 (the weapon view follows the aim inputs).
void flight_show_weapons_screen(Widget* widget);
void flight_weapons_leave(Widget* widget);
// g_weapon_label := the HUD's label of the selected launcher (its sector and payload);
// 255, or 0 without a selected launcher.
uint8_t flight_weapon_label_format();
uint8_t flight_weapon_label_paint(Widget* widget);
uint8_t flight_weapons_target_tick(Widget* widget);
void flight_weapons_target_click(Widget* field, Widget* dropped);
uint8_t flight_gauge_weapon_charge(Widget* widget);
uint8_t flight_gauge_weapon_system(Widget* widget);
uint8_t flight_gauge_weapon_load(Widget* widget);
uint8_t flight_gauge_weapon_ammo(Widget* widget);
uint8_t flight_weapon_link_lamp(Widget* widget);
uint8_t flight_weapon_picture_tick(Widget* widget);
uint8_t flight_weapon_option_text_tick(Widget* widget);
uint8_t flight_weapon_fire_mode_text_tick(Widget* widget);
void flight_weapon_slots_paint(Widget* widget);
void flight_weapon_mode_button_paint(Widget* widget);
// A tick of scripts' widgets: the value history in the user pointer takes a sample.
uint8_t flight_history_sample_tick(Widget* widget);
// The ship-systems screen's display modes: g_vec_colour_mode := the widget's value.
void flight_set_list_index(Widget* widget);

// A lamp: its second picture while lit and its first otherwise when the layout gave it
// two, else a lamp square with its caption. The text and the value and maximum of a
// widget, repainted when they change.
void flight_paint_lamp_lit(Widget* widget, bool lit);
void flight_widget_set_text(Widget* widget, const char* text);
// A gauge's value (0 for one not finite) and maximum, repainted when either changes; the
// tick form then runs the widget's default tick.
void flight_gauge_set(Widget* widget, float value, float maximum);
uint8_t flight_gauge_tick(Widget* widget, float value, float maximum);
// Binding by widget name in the screens' setups: each returns the widget, or null (nothing
// bound) when no widget has the name. A button's caption is painted framed.
Widget* flight_bind_select(const char* name, UiHandlerFn handler);
Widget* flight_bind_tick(const char* name, UiTickFn tick);
Widget* flight_bind_paint(const char* name, UiPaintFn paint);
Widget* flight_bind_button(const char* name, UiHandlerFn handler);
// A panel of a layout made a 3D view of the eye (the main view painter; registered with
// the scene once).
void flight_bind_view(Widget* widget, WorldObject** eye);
// A panel made the radar globe's view: slot := the widget, which shows the globe (a
// symbol view, not counted among the screen's 3D views).
void flight_bind_radar_view(Widget* widget, Widget** slot, HudSymbol* radar);
// The scroll computation of the contact list's scroll bar: the new first row for a press
// at mouse_y in a bar whose inner top and bottom are top and bottom, with the thumb's
// length from the painter's two ends (the mouse places the thumb's lower end); -1 when it
// does not scroll (nothing listed, all rows shown, or a bar with no room for its thumb).
int32_t flight_contact_scroll_row(int32_t listed, int32_t rows, int32_t mouse_y, int32_t thumb_length, int32_t top,
                                  int32_t bottom);

// ---- What the in-flight screens and keys call in the flow module above ----------------------------

// A null entry is skipped (a query answers false).
struct CockpitHooks {
  void (*screen_switch)(const char* name);             // the screen manager: makes the named screen current
  void (*screen_leave)();                              // ends presentation waits, closes the panels
  void (*stop_presentation)();                         // the running presentation block ends
  void (*request_end)();                               // the mission ends at the next frame
  void (*tbox_clear)();                                // the message box emptied
  void (*tbox_show)(const char* text, int32_t style);  // a text typed into the message box
  void (*save_settings)();
  void (*goal_announce)();     // the current objective on the ticker
  void (*show_last_log)();     // the previous event-log entry in the message box
  bool (*front_end_active)();  // the front end's menus (and manual pages opened from them) show
  void (*front_end_back)();    // Esc there: back to the main menu
  // The main view's panels: the message box's text, the event log page, the objectives.
  void (*tbox_draw)(int16_t x, int16_t y, int16_t w, int16_t h);
  void (*log_draw)(const ClipRect* rect);
  void (*log_click)();  // a click on the event log page (its links)
  void (*goals_draw)(Widget* view);
  // The dialogues (the comms panel): whether any runs, and the object whose line plays.
  bool (*dialogue_running)();
  WorldObject* (*speaking_object)();
  void (*show_pause_picture)();        // the pause picture on the display (black when unread)
  void (*log_scroll)(int32_t pixels);  // the log page up (< 0) or down, where it can scroll
  void (*show_debriefing_page)();      // the current mission's debriefing in the message box
  void (*end_now)();                   // the mission ends at the next frame, debriefing or not
};
extern CockpitHooks g_cockpit_hooks;
// The screens' names (the shell's table: flow/screens.cpp).
extern const char* g_flight_screen_names[6];  // by state: none, full view, cockpit, weapons, systems, overlay
extern const char* g_front_end_screen_name;

// Fills the player's and the cockpit screens' entries of the tables below (world, scene,
// combat, screens, widgets) and the default key bindings.
void player_register_hooks();
// Back to the start state (between levels and in tests).
void player_reset();
