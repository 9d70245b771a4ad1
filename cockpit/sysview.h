// The ship-systems screen (in-flight screen state 4): the schematic of the systems craft
// drawn by the vector display, every ship system with a display node an outline coloured
// by its health, the selected one blinking and named; the five subkind groups (the repair
// priority groups) as lists whose rows can be dragged onto the four repair slots; the
// filter boxes that show or hide a group's outlines; the button that raises the selected
// group's repair priority; three display modes; gauges of three named systems and of the
// hull. Key commands move the selection (cockpit/flight_keys.cpp).
//
// Widget names of the layout (data/scripts/systems.scr): fs_leave, fs_view, fs_next,
// fs_slot0..3, fs_filter0..4, fs_group1..5, fs_priority, fs_mode0..2, fs_temp, fs_output,
// fs_output_b, fs_hull. A name the layout does not hold skips its binding.
#pragma once

#include <cstdint>

struct ShipSystem;
struct VectorNode;
struct Widget;
struct WorldObject;

constexpr int16_t SYSVIEW_GROUPS = 5;
constexpr int16_t SYSVIEW_SLOTS = 4;  // slot widgets; the slots past the world's count take no drop
constexpr float SYSVIEW_SPAN = 300.0f;
constexpr float SYSVIEW_SMALL_SPAN = 225.0f;
constexpr uint16_t SYSVIEW_SMALL_FILTER = 16;
constexpr float SYSVIEW_MIN_AREA = 1.0f;          // K_a: smaller pieces are not picked
constexpr float SYSVIEW_OUTPUT_FACTOR = 1000.0f;  // K_o
constexpr int16_t SYSVIEW_TEXT_GROUPS = 70;       // cockpit texts 70..74 name the groups
constexpr int16_t SYSVIEW_LIST_FIRST = 12;        // the list's rows start this far below its top
constexpr int16_t SYSVIEW_LIST_STEP = 11;         // and are this far apart
constexpr int16_t SYSVIEW_HULL_RECORD = 32;       // the hull is never picked in the schematic
extern const char* const k_sysview_default_system;
extern const char* const k_sysview_gauge_systems[3];  // temperature, output, second output

extern ShipSystem* g_sysview_selected;
extern uint8_t& g_sysview_ready;  // the view shows (g_sysview_visible, the system panels' gate)
extern int16_t g_sysview_group;   // 1..5
extern const char* g_sysview_group_names[SYSVIEW_GROUPS];
extern uint16_t g_sysview_group_bits[SYSVIEW_GROUPS];
extern float g_sysview_default_span;

void flight_screen_systems_bind();
void flight_systems_leave(Widget* widget);
// Key F9 in flight: the screen opens (screen state 4).
void flight_show_systems(Widget* widget);

// ---- Selection ---------------------------------------------------------------------------
void sysview_select_default();
void sysview_ensure_selection();
void sysview_focus_selection();
void sysview_select_next(Widget* ignored);
void sysview_select_prev(Widget* ignored);
void sysview_select_prev_in_group(Widget* ignored);
void sysview_select_next_in_group(Widget* ignored);
void sysview_group_prev(Widget* ignored);
void sysview_group_next(Widget* ignored);
void sysview_leave();

// ---- The schematic -----------------------------------------------------------------------
void sysview_draw(Widget* view);
void sysview_draw_small(Widget* view);
void sysview_click_pick(Widget* view);
void sysview_view_reset(Widget* ignored);
float sysview_area_at(VectorNode* node, float x, float y);
// The system a click at the map point (mx, my) takes: the smallest piece under it among
// the systems shown; null when none (or only the hull) lies there.
ShipSystem* sysview_pick_at(float mx, float my);

// ---- Lists, slots, priority, filters -----------------------------------------------------
void sysview_list_click(Widget* list);
Widget* sysview_label_popup(ShipSystem* system);
void sysview_assign_slot(Widget* slot, Widget* dropped);
void sysview_assign_selection(int16_t slot);
// Puts the system into repair slot n, pinned (what a drop and the selection do).
void sysview_put_in_slot(int16_t n, ShipSystem* system);
void sysview_priority_up(Widget* ignored);
void sysview_filter_init(Widget* widget, int16_t index);
void sysview_filter_click(Widget* widget);

// ---- Object handlers of a viewer object (the mission routines zoom_keys, edge_pan and
// rotate_view): keys 10 and 11 move it along z, the mouse over the view sets its pitch
// and yaw deflections, which turn it about its own position.
constexpr uint8_t SYSVIEW_ZOOM_KEY_IN = 10, SYSVIEW_ZOOM_KEY_OUT = 11;
constexpr float SYSVIEW_K_Z1 = 40.0f, SYSVIEW_K_Z2 = -40.0f;   // the two keys' steps a tick
constexpr float SYSVIEW_K_E = 2.0f;                            // the deflections fade by this each tick
constexpr float SYSVIEW_K_C = 0.5f;                            // the view's middle
constexpr float SYSVIEW_K_EX = 200.0f, SYSVIEW_K_EY = 200.0f;  // the edges give +-100
constexpr float SYSVIEW_K_R = 100.0f, SYSVIEW_K_T = 90.0f;     // full deflection turns 90 degrees a second
void sysview_zoom_keys(WorldObject* obj);
void sysview_edge_pan(WorldObject* obj);
void sysview_rotate_view(WorldObject* obj);

// ---- Gauges (ticks) ----------------------------------------------------------------------
uint8_t flight_gauge_system_output(Widget* widget);
uint8_t flight_gauge_system_temperature(Widget* widget);
uint8_t flight_gauge_system_output_b(Widget* widget);
uint8_t flight_gauge_hull(Widget* widget);
