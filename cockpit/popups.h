// The small handlers the in-flight screens attach to widgets, and the mouse in the 3D
// main view: the camera-behaviour button; the pop-ups that appear at the
// mouse and live while its button is held (a contact's label that can be dragged onto a
// drop target, tool tips); picking a craft in the view,
// which makes it the current contact and the tactical camera's subject.
#pragma once

#include <cstdint>

struct Widget;
struct WorldObject;

constexpr int16_t POPUP_SLACK = 8;        // pixels round a craft's screen rectangle that still pick it
constexpr int16_t POPUP_LABEL_H = 12;     // the contact label's height
constexpr int16_t POPUP_LABEL_INSET = 4;  // the label's corner lies this far up and left of the mouse
constexpr float POPUP_K_SNAP = 1000.0f;   // the offset view's rate that places it in one step
// The fonts of the label and the tool tips, by script symbol.
extern const char* const k_popup_label_font_symbol;
extern const char* const k_popup_tooltip_font_symbol;
// The camera behaviours' labels: select, offset view, chase, default, any other.
extern const char* const g_camera_behaviour_labels[5];
extern const char* const k_popup_reserve_text;  // the label of a craft that respawns
extern const char* const k_popup_unknown_text;  // the label of an object without a name

// The view-mode button: a press steps g_cockpit_view_mode 0 -> 1 -> 2 -> 0 (mode 2 hides
// the player's craft in the outside views); the tick shows the mode's picture, the data
// of the mode's script symbol.
constexpr int16_t VIEW_MODES = 3;
extern const char* const k_view_mode_picture_symbols[VIEW_MODES];
void widget_view_mode_cycle(Widget* widget);
uint8_t widget_view_mode_icon(Widget* widget);

// The camera of the widget's parent (or of the widget) steps select -> offset view ->
// chase -> default -> select; the widget's text names the new behaviour.
void camera_cycle_behaviour(Widget* widget);

// The ship-systems detail block (the script's system panel): every tick first takes the
// system selected in the ship-systems view, whatever the block was built for, and shows
// it: the switch and the name (gauge 1, with the output), the health, the temperature,
// the repair time left and the index; the switch turns the system on or off.
constexpr float STATUS_K_PERCENT = 1000.0f;  // output and health (0..1) against a maximum of 1000
constexpr float STATUS_PERCENT_MAX = 1000.0f, STATUS_GAUGE_MAX = 2500.0f;
void widget_status_toggle(Widget* widget);
uint8_t widget_status_gauge1(Widget* widget);
uint8_t widget_status_gauge2(Widget* widget);
uint8_t widget_status_gauge3(Widget* widget);
uint8_t widget_status_gauge4(Widget* widget);
uint8_t widget_status_gauge5(Widget* widget);
uint8_t widget_bind_status(Widget* widget);

// The contact label at the mouse, held and dragged by the button that made it; dropped
// on a drop target it runs the target's drop handler, and it closes in any case.
Widget* widget_popup_contact(WorldObject* obj);
uint8_t widget_drag_tick(Widget* widget);
void widget_drag_drop(Widget* widget);
// The tool tip of a widget's help text above the mouse, while the button is held.
void widget_tooltip_show(Widget* widget);
uint8_t widget_popup_tick(Widget* widget);

// The information panel of a piloted craft at the mouse (the weapons screen's panel of its
// contact entry), while the button that opened it is held; null for any other object or
// one that is no contact.
constexpr int16_t POPUP_PANEL_W = 140, POPUP_PANEL_H = 96, POPUP_PANEL_COLOUR = 64;
Widget* widget_popup_object_panel(WorldObject* obj);
// The craft under the mouse in the view, when it is a contact, gets its information panel;
// false when none opened.
bool flight_view_hover_object(Widget* view);
// Help mode's press: on a main view over a contact its information panel, else the
// widget's tool tip.
void flight_help_press(Widget* widget);

// The piloted craft (not the player's) whose screen rectangle of the last render, widened
// by 8 pixels, holds the mouse; of several the nearest to the controlled craft. The
// rectangle is the view's, absolute.
WorldObject* flight_view_pick_object(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
// The main view's on-click: the log page takes it while open; otherwise the craft under
// the mouse becomes the tactical camera's subject and, when it is a contact, the current
// contact, with its label at the mouse.
void flight_view_click_target(Widget* view);
