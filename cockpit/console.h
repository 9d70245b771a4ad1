// The console: an in-flight screen for commanding and watching. Twelve autopilot order
// buttons hand the controlled craft's pilot a goal (goal slot 1, always scoring 80) and
// engage its autopilot; the jump button; the tactical display's controls (which object
// its camera rides with and which it looks at, the grid form's range and view plane,
// reset and stop) over the tactical display as its main view; the object counter; and an
// inspector that steps through the piloted objects of the world and shows their pilot,
// behaviour, goal and target. A second, smaller screen shows five contact rows and the
// counter. Shift+F5 in flight opens the console.
#pragma once

#include <cstdint>

struct Widget;
struct WorldObject;

constexpr const char* k_console_screen_name = "flight_console";
constexpr const char* k_contacts_screen_name = "flight_contacts";
constexpr int16_t CMD_CONSOLE = 135;  // the game's own key command: the console
constexpr int16_t CONSOLE_ORDERS = 12;
constexpr int32_t CONSOLE_ORDER_WEIGHT = 80;  // goal slot 1's weight and constant score
constexpr int32_t CONSOLE_RANGE_MAX = 4096;   // the grid form's range is doubled up to this
constexpr int32_t CONSOLE_GRID_RANGE = 16;    // the range the grid form starts at
constexpr int16_t CONSOLE_ORDER_SLOT = 1;     // the goal slot the orders write

extern WorldObject* g_inspected_object;  // the object the inspector shows; set by its next and previous buttons
// The object the inspector places near the inspected object (its controller slot 9 holds
// it): the tactical camera, so that the tactical display shows the inspected object from
// where the camera lands.
extern WorldObject* g_inspector_camera;
// The order texts: the name goal slot 1 takes (1..12 at 0..11).
extern const char* const k_console_order_names[CONSOLE_ORDERS];
// The script symbol whose object the inspector's hull field tests against the player craft.
extern const char* const k_inspector_hull_symbol;

// The screens' set-ups (the screen manager runs them after the layout script made the
// widgets), and the console's way in from the flight keys and the cockpit.
void flight_screen_console_bind();
void flight_screen_contacts_bind();
void flight_show_console(Widget* widget);

// Autopilot orders: order n (1..12) on the controlled object. Without a pilot nothing
// happens; the orders that need the second target do nothing (order 5 logs a line)
// without one.
void autopilot_order(int16_t n);
void autopilot_cmd_1(Widget* widget);
void autopilot_cmd_2(Widget* widget);
void autopilot_cmd_3(Widget* widget);
void autopilot_cmd_4(Widget* widget);
void autopilot_cmd_5(Widget* widget);
void autopilot_cmd_6(Widget* widget);
void autopilot_cmd_7(Widget* widget);
void autopilot_cmd_8(Widget* widget);
void autopilot_cmd_9(Widget* widget);
void autopilot_cmd_10(Widget* widget);
void autopilot_cmd_11(Widget* widget);
void autopilot_cmd_12(Widget* widget);
void console_jump(Widget* widget);

// Tactical controls, all on g_tac_camera.
void tac_cycle_subject(Widget* widget);  // nothing in the grid form
void tac_cycle_target(Widget* widget);
void tac_drop_subject(Widget* field, Widget* dropped);
void tac_drop_target(Widget* field, Widget* dropped);
void tac_range_double(Widget* widget);
void tac_range_halve(Widget* widget);
void tac_mode_cycle(Widget* widget);
void tac_reset_button(Widget* widget);
void tac_stop(Widget* widget);
void tac_grid_toggle(Widget* widget);
// The active object after (or before) start whose Body has a pilot, passing over the
// list's sentinel; a start that is null or no longer in use starts at the sentinel. Null
// when no object has a pilot.
WorldObject* console_next_piloted(WorldObject* start, bool forward);

// The inspector.
uint8_t inspector_field_name(Widget* widget);
uint8_t inspector_field_a(Widget* widget);
uint8_t inspector_field_b(Widget* widget);
uint8_t inspector_field_c(Widget* widget);
uint8_t inspector_field_d(Widget* widget);
uint8_t inspector_field_e(Widget* widget);
uint8_t inspector_field_f(Widget* widget);
uint8_t inspector_field_g(Widget* widget);
uint8_t inspector_field_h(Widget* widget);
void inspector_next(Widget* widget);
void inspector_prev(Widget* widget);
void inspector_camera_random(Widget* widget);
void inspector_poke(Widget* widget);
void inspector_focus(WorldObject* obj);

// Small handlers: the object counter (active objects the last collision pass saw), and
// the contacts screen's way back to the console.
uint8_t ui_show_count(Widget* widget);
void screen_switch_fixed(Widget* widget);
// The level's end and a destroyed object: the inspector forgets what it refers to.
void console_forget_level_refs();
void console_forget_object(WorldObject* obj);
