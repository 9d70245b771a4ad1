// The navigation screen: the controls of the controlled craft's movement (the drive and
// the three speed modes with their lamps, four thruster buttons against the lateral
// damping, the thrust and engine gauges), the autopilot with its modes, status line and
// icons, the order distance, the navigation target field (the craft's second target), the
// HUD's light buttons and the undock button; and the autopilot's modes themselves, each a
// goal that the craft's own pilot flies in goal slot 1.
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "ai/beh.h"
#include "ai/beh_dock.h"
#include "ai/dock.h"
#include "ai/goals.h"
#include "ai/pilot.h"
#include "app/app.h"
#include "cockpit/comms.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "cockpit/popups.h"
#include "cockpit/readouts.h"
#include "cockpit/tactical.h"
#include "cockpit/vector.h"
#include "combat/contacts.h"
#include "gfx/text.h"
#include "scene/cam.h"
#include "scene/scene.h"
#include "script/sym.h"
#include "ui/widget.h"
#include "world/flight.h"
#include "world/hooks.h"
#include "world/roles.h"

// Handlers, painters and ticks here work on the body of g_controlled_object, so they follow
// whichever craft is under control. flight_autopilot_modes_init fills g_autopilot_modes with the
// mode functions, and flight_screen_nav_bind attaches the handlers to the layout's widgets by
// name. Buttons change body flags, thrust, targets or the selected mode; lamps, gauges and icons
// read that state back at their own paint or tick instead of being told of the change. A mode
// function turns the second target and g_order_distance into an order for the craft's pilot, and
// returns 0 when it cannot place one.
float g_order_distance = NAV_ORDER_DISTANCE;
// The icon ticks index this by position, for instance 4 + speed_mode, so speed mode 2 shows entry
// 6. Reordering the entries changes what the icons say.
const char* const g_flight_state_icons[8] = {"DRIVE OFF", "DRIVE ON", "AUTO OFF", "AUTO ON",
                                             "FREE",      "CRUISE",   "CRUISE 2", "DRIVE"};

namespace {

constexpr uint8_t ICON_COLOUR_A = 97;   // the mode cannot fly in the drive state now
constexpr uint8_t ICON_COLOUR_B = 135;  // it can
// STATUS_ON is a marker, not a duration: the status tick stores it while the autopilot is on, and
// finding it after the autopilot went off starts the countdown from STATUS_TICKS. It must differ
// from any value the countdown can hold.
constexpr float STATUS_ON = 9999.0f, STATUS_TICKS = 400.0f;
constexpr float THRUST_PRESS = 100.0f;

Body* controlled_body() { return g_controlled_object ? g_controlled_object->body : nullptr; }
// Reads b unchecked, so callers test for null first, as in b && drive_on(b).
bool drive_on(const Body* b) { return (b->flags & BODY_DRIVE) != 0; }
const FlightModel* model_of(const Body* b) { return b ? b->flight_model : nullptr; }

// ---- The autopilot's modes --------------------------------------------------------------------

// An order: goal slot 1 of the controlled craft's pilot takes the behaviour and always
// scores the autopilot's weight, and the pilot selects it. Nothing without a pilot.
int16_t order(const char* name, int32_t id, AiArg a, AiArg b, AiArg c) {
  WorldObject* o = g_controlled_object;
  AiPilot* p = obj_pilot(o);
  if (!p) return 0;
  // The slot keeps the pointer and not a copy, so name must outlive the order; the callers pass
  // string literals. flight_mode_icon_tick shows this text while the autopilot is on.
  p->goals[1].name = name;
  // Condition and behaviour are written before the select, so that the selection is made on the
  // new order and not on what the slot held before.
  ai_goal_set_condition(p, 1, 0, 0, 0, NAV_ORDER_WEIGHT, ai_score_constant, NAV_ORDER_WEIGHT, 0);
  ai_goal_set_behaviour(p, 1, id, a, b, c);
  ai_goal_select(o, 1);
  return 1;
}

WorldObject* second_target() {
  const Body* b = controlled_body();
  return b ? b->second_target : nullptr;
}

// The order distance as a behaviour's whole-number argument (held within an int).
AiArg order_distance() {
  const float d = g_order_distance;
  // Zero, a negative distance and a NaN fail the first test and give 0. The cap comes before the
  // cast because converting a float beyond the integer's range is undefined. 12500.0 is passed as
  // 12500.
  return d > 0.0f ? (AiArg)(d < NAV_ORDER_DISTANCE_MAX ? d : NAV_ORDER_DISTANCE_MAX) : 0;
}

int16_t mode_stop(Widget*) { return order("Autopilot: stop", BEH_STOP, 0, 0, 0); }

// To the second target: a jump point is lined up with and flown through, anything else
// approached to the order distance (under the drive while it is far).
int16_t mode_fly_to(Widget*) {
  WorldObject* t = second_target();
  if (!t) return 0;
  // A target without a controller counts as having no roles and is approached like an ordinary
  // object.
  const uint32_t roles = t->controller ? t->controller->role_bits : 0;
  if (roles & ROLE_JUMP_POINT)
    return order("Autopilot: through the gate", BEH_JUMP_THROUGH, ai_arg_from_object(t), 0, 0);
  // The argument order differs between the two behaviours: BEH_JUMP_THROUGH gets the object first,
  // BEH_GO_TO_OBJECT the distance first and the object second.
  return order("Autopilot: fly to target", BEH_GO_TO_OBJECT, order_distance(), ai_arg_from_object(t), 0);
}

int16_t mode_match(Widget*) {
  // The second target is only tested for presence here; the order carries no object argument.
  // Follow, approach, pursue and formation do the same and pass just the distance.
  return second_target() ? order("Autopilot: match target", BEH_MATCH_SECOND, 0, 0, 0) : 0;
}

int16_t mode_dock(Widget*) {
  WorldObject* t = second_target();
  // The target needs a pilot of its own as well. A refusal returns before order is called, so slot
  // 1 keeps its earlier goal.
  if (!t || !obj_pilot(t)) return 0;
  return order("Autopilot: dock", BEH_DOCK_OBJECT, 0, 0, 0);
}

int16_t mode_follow(Widget*) {
  return second_target() ? order("Autopilot: follow", BEH_FOLLOW_AT, order_distance(), 0, 0) : 0;
}

int16_t mode_approach(Widget*) {
  return second_target() ? order("Autopilot: approach", BEH_APPROACH_AT, order_distance(), 0, 0) : 0;
}

int16_t mode_pursue(Widget*) {
  return second_target() ? order("Autopilot: pursue", BEH_PURSUE, order_distance(), 0, 0) : 0;
}

// Through the gate the HUD's jump guide points at (the nearest jump point ahead), which
// becomes the second target; nothing when there is none.
int16_t mode_gate(Widget*) {
  WorldObject* g = g_hud_jump_guide ? g_hud_jump_guide->binding : nullptr;
  Body* b = controlled_body();
  // The guide's binding is checked again at the press: it must be in use and have the jump point
  // role. Otherwise the second target stays as it was.
  if (!b || !g || !(g->flags & OBJ_IN_USE) || !g->controller || !(g->controller->role_bits & ROLE_JUMP_POINT)) return 0;
  // Set before the order, so that the target field and flight_autopilot_system_left, which read
  // second_target, follow the gate. It stays set even when order returns 0 for want of a pilot.
  b->second_target = g;
  return order("Autopilot: through the gate", BEH_JUMP_THROUGH, ai_arg_from_object(g), 0, 0);
}

int16_t mode_formation(Widget*) {
  // Same behaviour and arguments as mode_follow; only the goal's name, and so the text on the mode
  // icon, differs.
  return second_target() ? order("Autopilot: formation", BEH_FOLLOW_AT, order_distance(), 0, 0) : 0;
}

// Icon texts of the modes (the mode icon shows them).
const char* const k_mode_icons[AUTOPILOT_MODES] = {"STOP",     "FLY TO", "MATCH", "DOCK",     "FOLLOW",
                                                   "APPROACH", "PURSUE", "GATE",  "FORMATION"};

// The first list entry for t decides, and null entries are skipped, so the list may have gaps. The
// caller must not pass null, as t is read after a match.
bool unidentified_contact(const WorldObject* t) {
  for (int32_t i = 0; i < CONTACTS_MAX; i++) {
    const ContactEntry* e = g_contact_list[i];
    if (!e || e->object != t) continue;
    const uint32_t roles = t->controller ? t->controller->role_bits : 0;
    // Unidentified means that class_bits is exactly CONTACT_CLASS_UNKNOWN. A single celestial role
    // bit overrides this, so such an object counts as known.
    return e->class_bits == CONTACT_CLASS_UNKNOWN && !(roles & NAV_CELESTIAL_ROLES);
  }
  return true;  // not listed: not shown
}

}  // namespace

// ---- Painters -------------------------------------------------------------------------------------

// A lamp: its second picture while lit and its first otherwise when the layout gave it
// two, else a lamp square with the widget's caption.
void flight_paint_lamp_lit(Widget* w, bool lit) {
  // Both pictures are needed; a layout that gives just one gets the lamp square.
  if (w->picture_off && w->picture_on) {
    w->picture = lit ? w->picture_on : w->picture_off;
    w->redraw = 2;
    ui_paint_picture(w);
  } else {
    flight_paint_lamp(w, lit ? 255 : 0, static_cast<const char*>(w->text));
  }
  // Asking for the next repaint from inside the painter keeps the lamp following the craft's
  // state, as the setup binds the lamps a painter but no tick.
  ui_repaint(w);
}

void flight_widget_set_text(Widget* w, const char* text) {
  // Compares pointers, not characters: a buffer rewritten in place causes no repaint, and the text
  // must stay valid for as long as the widget shows it.
  if (w->text != text) {
    w->text = text;
    ui_repaint(w);
  }
}

// ---- Target fields --------------------------------------------------------------------------------

void flight_target_field_follow(Widget* w, WorldObject* t) {
  // Once t is shown it is not tested again while it stays the target.
  if (reinterpret_cast<WorldObject*>(w->user) == t) return;
  w->user = 0;
  // A hidden t leaves user at 0, which still differs from t, so the next call tests it again and
  // the field fills as soon as the contact is identified.
  if (t && !unidentified_contact(t)) w->user = reinterpret_cast<intptr_t>(t);
  ui_repaint(w);
}

ContactEntry* flight_dropped_contact(const Widget* dropped) {
  if (!dropped) return nullptr;
  // Only a pointer into the contact table is taken as a contact.
  const ContactEntry* e = reinterpret_cast<const ContactEntry*>(dropped->user);
  // The dropped pointer is only compared with the addresses of the entries and not read through,
  // since another widget's user may hold something else, such as the object a target field keeps
  // there. The flags are read from the matching entry itself.
  for (ContactEntry& c : g_contacts)
    if (&c == e) return (c.flags & CONTACT_IN_USE) ? &c : nullptr;
  return nullptr;
}

namespace {
// The widget's rectangle filled black and framed; false when it is laid out off the screen.
bool clear_framed(Widget* w, uint8_t frame, ClipRect* clip) {
  int16_t x, y;
  // On false the clip is left unset, so the caller must return without drawing.
  if (!ui_layout(w, &x, &y)) return false;
  *clip = ui_screen_clip();
  ui_fill(clip, 0, w->rect.left, w->rect.top, w->rect.right, w->rect.bottom);
  if (frame) ui_draw_frame(g_back_buffer, frame, w->rect.left, w->rect.top, w->rect.right, w->rect.bottom);
  return true;
}

void centred_text(Widget* w, const ClipRect* clip, const char* text, uint8_t colour) {
  const Font* f = hud_widget_font(w);
  ClipRect inside;
  if (!f || !text || !text[0] || !ui_widget_in_clip(clip, w, &inside)) return;
  int16_t tw = 0, th = 0;
  text_measure(text, f, &tw, &th);
  // Centred, or from the left edge when it is wider than the widget.
  int16_t tx = int16_t((w->rect.left + w->rect.right) / 2 - tw / 2);
  // With edges 100 and 200, a text 40 wide starts at 150 - 20 = 130. One 120 wide would start at
  // 90 and is moved to 102.
  if (tx < w->rect.left + 2) tx = int16_t(w->rect.left + 2);
  // Unlike tx, ty moves down by half the text's size: edges 10 and 30 with a height of 8 give 20 +
  // 4 = 24.
  int16_t ty = int16_t((w->rect.top + w->rect.bottom) / 2 + th / 2);
  // The panel font draws in its own colours; a colour other than the usual one dims it.
  if (colour == NAV_FIELD_TEXT)
    text_draw_wrapped(g_back_buffer, &tx, &ty, text, f, &inside);
  else
    text_draw(g_back_buffer, &tx, &ty, text, f, colour, &inside);
}
}  // namespace

void flight_paint_icon(Widget* w) {
  ClipRect clip;
  if (!clear_framed(w, NAV_FIELD_FRAME, &clip)) return;
  // A colour of 0 means that none was set and becomes the usual text colour.
  centred_text(w, &clip, static_cast<const char*>(w->text), w->colour ? (uint8_t)w->colour : NAV_FIELD_TEXT);
}

// ---- Switching --------------------------------------------------------------------------------------

void flight_show_nav_screen(Widget*) {
  if (g_director_view) return;
  flight_screen_leave_common();
  if (g_cockpit_hooks.screen_switch) g_cockpit_hooks.screen_switch(k_nav_screen_name);
  // The navigation screen has no state value of its own and runs under the cockpit's.
  g_flight_screen_state = FLIGHT_STATE_COCKPIT;
  g_view_aim_flag = 0;
}

void flight_nav_leave(Widget* w) { flight_screen_leave(w); }

// ---- Drive and speed modes ----------------------------------------------------------------------

void flight_drive_engage(Widget*) {
  WorldObject* o = g_controlled_object;
  Body* b = controlled_body();
  const FlightModel* fm = model_of(b);
  // A top speed of exactly 0 marks a craft without a drive. This press is dropped silently, while
  // a shaken craft gets a ticker message.
  if (!b || !fm || fm->drive_top_speed == NAV_K_ZERO) return;
  if (b->flags & BODY_SHAKEN) {
    ticker_post(flight_game_text(NAV_TEXT_SHAKEN), FLIGHT_TICKER_TICKS);
    return;
  }
  // While burn_time is not 0 the press is ignored, so pressing again does not restart the spool-up
  // that is set below.
  if (b->burn_time != 0) return;
  b->flags |= BODY_DRIVE;
  obj_stop_thrust(o);
  b->burn_time = (int32_t)fm->drive_spool_up;
  // Written after obj_stop_thrust, so that these values stand whatever that call does to the
  // thrust.
  b->set_speed = NAV_DRIVE_SPEED;
  b->thrust[2] = NAV_DRIVE_SPEED;
}

namespace {
void speed_mode_set(int16_t mode) {
  WorldObject* o = g_controlled_object;
  Body* b = controlled_body();
  // The body is tested first, so player_drive_abort is not called without one. When it returns 0,
  // the mode and the set speed are left alone.
  if (!b || !player_drive_abort()) return;
  b->speed_mode = mode;
  obj_stop_thrust(o);
  b->set_speed = 0.0f;
}
}  // namespace

void flight_drive_stop(Widget*) { speed_mode_set(0); }
void flight_speed_mode_set_1(Widget*) { speed_mode_set(1); }
void flight_speed_mode_set_2(Widget*) { speed_mode_set(2); }

namespace {
bool speed_mode_is(int16_t mode) {
  const Body* b = controlled_body();
  // False under the drive, so the three speed lamps are dark while the drive lamp is lit. A craft
  // whose speed_mode is 0 to 2 thus lights exactly one of the four.
  return b && !drive_on(b) && b->speed_mode == mode;
}
}  // namespace

void flight_drive_lamp(Widget* w) {
  const Body* b = controlled_body();
  flight_paint_lamp_lit(w, b && drive_on(b));
}
void flight_speed_mode_lamp(Widget* w) { flight_paint_lamp_lit(w, speed_mode_is(0)); }
void flight_speed_mode_lamp_1(Widget* w) { flight_paint_lamp_lit(w, speed_mode_is(1)); }
void flight_speed_mode_lamp_2(Widget* w) { flight_paint_lamp_lit(w, speed_mode_is(2)); }

void flight_autopilot_mode_lamp(Widget* w) {
  const Body* b = controlled_body();
  // The widget's value is the mode number that flight_screen_nav_bind stored in it. A selected
  // mode stays dark while the autopilot is off.
  flight_paint_lamp_lit(w, b && (b->flags & BODY_AUTOPILOT) && g_autopilot_mode == (int16_t)w->value);
}

void flight_autopilot_lamp(Widget* w) {
  const Body* b = controlled_body();
  // Also lit when no craft is controlled.
  flight_paint_lamp_lit(w, !b || !(b->flags & BODY_AUTOPILOT));
}

uint8_t flight_drive_icon_tick(Widget* w) {
  const Body* b = controlled_body();
  flight_widget_set_text(w, g_flight_state_icons[b && drive_on(b) ? 1 : 0]);
  return ui_widget_default_tick(w);
}

uint8_t flight_autopilot_icon_tick(Widget* w) {
  const Body* b = controlled_body();
  flight_widget_set_text(w, g_flight_state_icons[b && (b->flags & BODY_AUTOPILOT) ? 3 : 2]);
  return ui_widget_default_tick(w);
}

uint8_t flight_mode_icon_tick(Widget* w) {
  const Body* b = controlled_body();
  const char* icon = nullptr;
  // The autopilot takes precedence over the drive, and the drive over the speed mode. Without a
  // body the icon stays null and the widget loses its text.
  if (b && (b->flags & BODY_AUTOPILOT)) {
    const AiPilot* p = b->pilot;
    icon = p && p->goals[1].name ? p->goals[1].name : g_flight_state_icons[3];
  } else if (b && drive_on(b)) {
    icon = g_flight_state_icons[7];
  } else if (b) {
    // A mode outside 0 to 2 is read as 0, which keeps the index below within 4 to 6.
    const int16_t m = b->speed_mode >= 0 && b->speed_mode <= 2 ? b->speed_mode : 0;
    icon = g_flight_state_icons[4 + m];
  }
  flight_widget_set_text(w, icon);
  return ui_widget_default_tick(w);
}

// ---- Thrusters ------------------------------------------------------------------------------------

namespace {
void thrust_press(int axis, float value) {
  Body* b = controlled_body();
  if (!b) return;
  b->thrust[axis] = value;
  // Damping goes off together with the thrust, as it would otherwise work against the sideways
  // push.
  b->flags |= BODY_NO_LATERAL_DAMPING;
}
void thrust_release(int axis) {
  Body* b = controlled_body();
  if (!b) return;
  b->thrust[axis] = 0.0f;
  b->flags &= ~BODY_NO_LATERAL_DAMPING;
}
}  // namespace

void flight_thrust_y_minus(Widget*) { thrust_press(1, -THRUST_PRESS); }
void flight_thrust_y_plus(Widget*) { thrust_press(1, THRUST_PRESS); }
void flight_thrust_x_minus(Widget*) { thrust_press(0, -THRUST_PRESS); }
void flight_thrust_x_plus(Widget*) { thrust_press(0, THRUST_PRESS); }
void flight_thrust_y_release(Widget*) { thrust_release(1); }
void flight_thrust_x_release(Widget*) { thrust_release(0); }

// ---- Gauges ---------------------------------------------------------------------------------------

void flight_gauge_set(Widget* w, float value, float maximum) {
  // A NaN compares unequal even to itself, so a stored one would ask for a repaint at every tick.
  if (!std::isfinite(value)) value = 0.0f;
  if (w->value != value || w->maximum != maximum) ui_repaint(w);
  w->value = value;
  w->maximum = maximum;
}

uint8_t flight_gauge_tick(Widget* w, float value, float maximum) {
  flight_gauge_set(w, value, maximum);
  return ui_widget_default_tick(w);
}

uint8_t flight_gauge_thrust_a(Widget* w) {
  const Body* b = controlled_body();
  // Without a body or a flight model the gauge keeps its last reading.
  if (const FlightModel* fm = model_of(b)) flight_gauge_set(w, b->thrust[0], fm->manoeuvre_thrust);
  return ui_widget_default_tick(w);
}

uint8_t flight_gauge_thrust_b(Widget* w) {
  const Body* b = controlled_body();
  if (const FlightModel* fm = model_of(b)) flight_gauge_set(w, b->thrust[1], fm->manoeuvre_thrust);
  return ui_widget_default_tick(w);
}

uint8_t flight_gauge_speed(Widget* w) {
  const Body* b = controlled_body();
  // Full scale changes with the drive: thrust[2] is measured against the drive's top speed while
  // it is engaged, and against the main thrust otherwise.
  if (const FlightModel* fm = model_of(b))
    flight_gauge_set(w, b->thrust[2], drive_on(b) ? fm->drive_top_speed : fm->main_thrust);
  return ui_widget_default_tick(w);
}

uint8_t flight_gauge_drive_log(Widget* w) {
  const Body* b = controlled_body();
  // The logarithm has no finite value at 0 or below, so such a level is replaced by 1, which reads
  // 0. A level of 1000 reads 3 on the scale of 10.
  if (b) flight_gauge_set(w, std::log10(b->engine_level > NAV_K_ZERO ? b->engine_level : 1.0f), 10.0f);
  return ui_widget_default_tick(w);
}

uint8_t flight_order_distance_gauge(Widget* w) {
  // The starting distance of 10000 reads 1000.
  const float v = g_order_distance / NAV_K_DISTANCE_UNIT;
  if (w->value != v) {
    w->value = v;
    ui_repaint(w);
  }
  return ui_widget_default_tick(w);
}

// ---- Order distance -------------------------------------------------------------------------------

void flight_order_distance_step_a(Widget*) {
  // The step constant is itself negative, so subtracting it raises the distance: 10000 - (-2500) =
  // 12500.
  g_order_distance -= NAV_K_STEP_A;
  if (g_order_distance > NAV_ORDER_DISTANCE_MAX) g_order_distance = NAV_ORDER_DISTANCE_MAX;
}

void flight_order_distance_step_b(Widget*) {
  g_order_distance -= NAV_K_STEP_B;
  // From 1000 a step gives -1500, which becomes 0.
  if (g_order_distance < NAV_K_ZERO) g_order_distance = 0.0f;
}

// ---- Autopilot ------------------------------------------------------------------------------------

void flight_autopilot_toggle(Widget*) {
  // Flips the flag alone. No mode function runs, so goal slot 1 keeps the order it last received.
  if (Body* b = controlled_body()) b->flags ^= BODY_AUTOPILOT;
}

void flight_autopilot_mode_next(Widget*) {
  // Steps from mode 8 back to 0. This only selects; no order is given here.
  g_autopilot_mode = (int16_t)(g_autopilot_mode + 1 >= AUTOPILOT_MODES ? 0 : g_autopilot_mode + 1);
}

void flight_autopilot_mode_button(Widget* w) {
  // A null widget becomes -1 and is refused with the other values out of range, which protects the
  // index into k_nag.
  const int16_t m = w ? (int16_t)w->value : -1;
  if (m < 0 || m >= AUTOPILOT_MODES) return;
  // The reminder shown while it flies (the key commands' for the same modes; the cockpit's
  // texts, not the mission's table, so the buttons carry no ticker message of their own).
  static constexpr int16_t k_nag[AUTOPILOT_MODES] = {56, 57, 58, 59, 57, 57, 57, 62, 61};
  g_autopilot_nag_text = k_nag[m];
  player_autopilot_select(m);
}

uint8_t flight_autopilot_mode_icon(Widget* w) {
  // A mode out of range is shown as mode 0, so both tables are indexed within bounds.
  const int16_t m = g_autopilot_mode >= 0 && g_autopilot_mode < AUTOPILOT_MODES ? g_autopilot_mode : 0;
  const AutopilotMode& e = g_autopilot_modes[m];
  const Body* b = controlled_body();
  const bool drive = b && drive_on(b);
  const char* icon = k_mode_icons[m];
  // The widget's value remembers the drive state last shown, 2 for on and 0 for off, so text and
  // colour are worked out again only when the mode or the drive changes.
  if (w->text != icon || w->value != (drive ? 2.0f : 0.0f)) {
    w->colour = ICON_COLOUR_A;
    w->value = drive ? 2.0f : 0.0f;
    // The handler for the present drive state decides. With the drive on, DOCK has none and keeps
    // colour A, while FLY TO has one and gets colour B.
    if (drive ? e.drive_handler : e.handler) w->colour = ICON_COLOUR_B;
    w->text = icon;
    ui_repaint(w);
  }
  return ui_widget_default_tick(w);
}

uint8_t flight_autopilot_status_tick(Widget* w) {
  const Body* b = controlled_body();
  if (b && (b->flags & BODY_AUTOPILOT)) {
    w->text = flight_game_text(g_autopilot_nag_text);
    w->value = STATUS_ON;
  } else {
    if (w->value >= NAV_K_ZERO) {
      w->text = flight_game_text(NAV_TEXT_AUTOPILOT_OFF);
      // The first tick after the autopilot goes off only starts the countdown at 400; later ticks
      // subtract the frame's ticks. At 10 ticks a frame, 40 of them bring it to 0, which still
      // shows the text, and the next gives -10.
      if (w->value == STATUS_ON) {
        w->value = STATUS_TICKS;
        w->maximum = 0.0f;
      } else {
        w->value -= (float)g_frame_ticks;
      }
    }
    // A negative value is the resting state: the text is cleared and the branch above is skipped
    // until the autopilot has been on again.
    if (w->value < NAV_K_ZERO) {
      w->text = nullptr;
      w->maximum = 0.0f;
    }
  }
  ui_repaint(w);
  return ui_widget_default_tick(w);
}

// ---- Navigation target field ------------------------------------------------------------------

uint8_t flight_nav_target_tick(Widget* w) {
  flight_target_field_follow(w, second_target());
  return ui_widget_default_tick(w);
}

void flight_nav_target_click(Widget*, Widget* dropped) {
  const ContactEntry* e = flight_dropped_contact(dropped);
  // A drop that is no contact in use gives null, and the assignments below then clear the targets
  // instead of keeping the old ones.
  WorldObject* o = e ? e->object : nullptr;
  Body* b = controlled_body();
  g_key_target = o;
  if (b) b->second_target = b->target = o;
  g_picked_target = o;
  contacts_select_target(o);
}

void flight_autopilot_system_left() {
  Body* b = controlled_body();
  const WorldObject* t = b ? b->second_target : nullptr;
  // Goes on only for a target that is no longer in use or is parked. One in use and not parked is
  // kept, and the autopilot flies on.
  if (!b || !t || ((t->flags & OBJ_IN_USE) && !(t->flags & OBJ_PARKED))) return;
  b->second_target = nullptr;
  if (b->target == t) b->target = nullptr;
  if (b->flags & BODY_AUTOPILOT) {
    b->flags &= ~BODY_AUTOPILOT;
    // Without this the craft would keep the speed last set for it under the autopilot.
    b->set_speed = 0.0f;
  }
}

// ---- HUD buttons and the dock check -----------------------------------------------------------

void flight_hud_show_all(Widget*) { hud_symbols_show_all(); }
void flight_hud_hide_all(Widget*) { hud_symbols_hide_all(); }

void flight_focus_check(Widget*) {
  // Speaks only for the player's own craft: while another craft is controlled remotely, the press
  // does nothing.
  if (g_controlled_object && g_controlled_object == g_player_craft && !dock_partner(g_player_craft, nullptr))
    ticker_post(flight_game_text(NAV_TEXT_NOT_DOCKED), FLIGHT_TICKER_TICKS);
}

// ---- The table of modes and the screen's setup -----------------------------------------------------

void flight_autopilot_modes_init() {
  // A row's position is its mode number, so the rows must keep the order of k_mode_icons and of
  // k_nag. Stop and gate need no second target, as the gate mode finds its own. Modes 1 and 7 have
  // a handler for either drive state.
  struct Row {
    uint8_t needs_second;
    int16_t (*handler)(Widget*);
    int16_t (*drive_handler)(Widget*);
  };
  // Only the flight to a target goes on under the drive: the others need the drive off.
  static constexpr Row k_rows[AUTOPILOT_MODES] = {
      {0, mode_stop, nullptr},   {1, mode_fly_to, mode_fly_to}, {1, mode_match, nullptr},
      {1, mode_dock, nullptr},   {1, mode_follow, nullptr},     {1, mode_approach, nullptr},
      {1, mode_pursue, nullptr}, {0, mode_gate, mode_gate},     {1, mode_formation, nullptr},
  };
  for (int16_t i = 0; i < AUTOPILOT_MODES; i++)
    g_autopilot_modes[i] = AutopilotMode{i, k_rows[i].needs_second, k_rows[i].handler, k_rows[i].drive_handler};
}

Widget* flight_bind_select(const char* name, UiHandlerFn fn) {
  Widget* w = ui_widget_named(name);
  if (w) w->on_select = fn;
  return w;
}
Widget* flight_bind_tick(const char* name, UiTickFn fn) {
  Widget* w = ui_widget_named(name);
  if (w) w->tick = fn;
  return w;
}
Widget* flight_bind_paint(const char* name, UiPaintFn fn) {
  Widget* w = ui_widget_named(name);
  if (w) w->paint = fn;
  return w;
}
Widget* flight_bind_button(const char* name, UiHandlerFn fn) {
  Widget* w = flight_bind_select(name, fn);
  if (w) w->paint = flight_paint_icon;
  return w;
}

void flight_bind_view(Widget* w, WorldObject** eye) {
  if (!w) return;
  w->paint = tac_mainview_paint;
  w->on_click = flight_view_click_target;  // a click on a craft targets it
  // Holds the address of the eye pointer and not the eye itself, so a later change of that pointer
  // reaches the view without binding again.
  w->user = reinterpret_cast<intptr_t>(eye);
  // WIDGET_VIEW doubles as the mark of a widget already registered, so it must be tested before
  // the line below sets it; binding again then does not register twice.
  if (!(w->flags & WIDGET_VIEW) && g_ui_hooks.view3d_register) g_ui_hooks.view3d_register(w);
  w->flags |= WIDGET_VIEW;
}

void flight_bind_radar_view(Widget* w, Widget** slot, HudSymbol* radar) {
  // A layout without this widget leaves the slot as it was.
  if (!w) return;
  *slot = w;
  w->flags |= WIDGET_VIEW | WIDGET_HIDE_UNDER_COMMS;
  w->user = reinterpret_cast<intptr_t>(radar);
  view3d_register_unlisted(w);
}

void flight_screen_nav_bind() {
  flight_bind_view(ui_widget_named("fn_view"), &g_main_camera);
  flight_bind_button("fn_leave", flight_nav_leave);
  flight_bind_tick("fn_mouse_dx", flight_gauge_mouse_dx);
  flight_bind_tick("fn_mouse_dy", flight_gauge_mouse_dy);
  flight_bind_button("fn_cockpit", flight_return_to_cockpit);
  flight_bind_button("fn_drive", flight_drive_engage);
  flight_bind_paint("fn_drive_lamp", flight_drive_lamp);
  flight_bind_button("fn_free", flight_drive_stop);
  flight_bind_paint("fn_free_lamp", flight_speed_mode_lamp);
  flight_bind_button("fn_cruise", flight_speed_mode_set_1);
  flight_bind_paint("fn_cruise_lamp", flight_speed_mode_lamp_1);
  flight_bind_button("fn_cruise2", flight_speed_mode_set_2);
  flight_bind_paint("fn_cruise2_lamp", flight_speed_mode_lamp_2);
  if (Widget* w = flight_bind_tick("fn_ap_status", flight_autopilot_status_tick)) {
    w->paint = hud_paint_labelled_value;
    w->value = -1.0f;  // no status line before the first time the autopilot goes off
  }
  // The button's number is not the mode's beyond 3: fn_mode4 carries mode 8 (formation) and
  // fn_mode5 mode 7 (gate). Follow, approach and pursue have no button here and are reached by
  // stepping through the modes with fn_ap_mode.
  static const int16_t k_modes[6] = {0, 1, 2, 3, 8, 7};
  for (int i = 0; i < 6; i++) {
    char name[16];
    std::snprintf(name, sizeof name, "fn_mode%d", i);
    if (Widget* w = flight_bind_select(name, flight_autopilot_mode_button)) {
      w->value = k_modes[i];
      w->paint = flight_autopilot_mode_lamp;
    }
  }
  if (Widget* w = flight_bind_select("fn_ap_off", player_autopilot_off)) w->paint = flight_autopilot_lamp;
  if (Widget* w = flight_bind_tick("fn_nav_target", flight_nav_target_tick)) {
    w->on_drop = flight_nav_target_click;
    w->flags |= WIDGET_DROP_TARGET;
    w->paint = ui_paint_game_value_label;  // the target's pilot, or its name
  }
  if (Widget* w = flight_bind_button("fn_drive_icon", player_drive_toggle)) w->tick = flight_drive_icon_tick;
  if (Widget* w = flight_bind_button("fn_ap_icon", flight_autopilot_toggle)) w->tick = flight_autopilot_icon_tick;
  if (Widget* w = flight_bind_button("fn_mode_icon", player_speed_mode_cycle)) w->tick = flight_mode_icon_tick;
  if (Widget* w = flight_bind_button("fn_ap_mode", flight_autopilot_mode_next)) w->tick = flight_autopilot_mode_icon;
  // Wrapped because player_autopilot_run returns a value, while a select handler returns none.
  flight_bind_button("fn_ap_run", [](Widget* w) { player_autopilot_run(w); });
  if (Widget* w = flight_bind_select("fn_dist_down", flight_order_distance_step_b)) w->paint = ui_paint_arrow_button_d;
  if (Widget* w = flight_bind_select("fn_dist_up", flight_order_distance_step_a)) w->paint = ui_paint_arrow_button_c;
  flight_bind_tick("fn_dist", flight_order_distance_gauge);
  flight_bind_button("fn_hud_on", flight_hud_show_all);
  flight_bind_button("fn_hud_off", flight_hud_hide_all);
  flight_bind_button("fn_undock", player_undock);
  flight_bind_button("fn_dock_check", flight_focus_check);
  flight_bind_tick("fn_thrust_x", flight_gauge_thrust_a);
  flight_bind_tick("fn_thrust_y", flight_gauge_thrust_b);
  flight_bind_tick("fn_speed", flight_gauge_speed);
  // Held: the press thrusts, the release gives the axis back to the damping.
  struct Thruster {
    const char* name;
    UiHandlerFn press, release;
  };
  static const Thruster k_thrusters[4] = {{"fn_down", flight_thrust_y_minus, flight_thrust_y_release},
                                          {"fn_up", flight_thrust_y_plus, flight_thrust_y_release},
                                          {"fn_left", flight_thrust_x_minus, flight_thrust_x_release},
                                          {"fn_right", flight_thrust_x_plus, flight_thrust_x_release}};
  for (const Thruster& t : k_thrusters)
    if (Widget* w = flight_bind_button(t.name, t.release)) w->on_click = t.press;
  flight_bind_tick("fn_engine", flight_gauge_drive_log);
  for (int16_t i = 0; i < CONTACT_ROWS; i++) flight_bind_contact_row("fn_row", i);
  if (Widget* w = flight_bind_tick("fn_panel", flight_target_timer)) w->paint = hud_paint_object_panel_cell;
  if (Widget* w = flight_bind_button("fn_kinds", [](Widget*) { flight_cmd_display_mode_cycle(); }))
    w->tick = flight_contact_mode_icon_tick;
  if (Widget* w = flight_bind_button("fn_sort", [](Widget*) { flight_cmd_contact_sort_cycle(); }))
    w->tick = flight_sort_mode_icon_tick;
  if (Widget* w = flight_bind_tick("fn_scroll", flight_contact_scroll_tick)) w->paint = hud_paint_picture;
  if (Widget* w = flight_bind_paint("fn_radar", ui_paint_object_preview_c)) {
    g_readout_live_preview = 0;
    flight_bind_radar_view(w, &g_radar_view_a, g_hud_radar_a);
  }
  // The vector display's tree (the craft's schematic and a mission's shapes).
  if (Widget* w = flight_bind_paint("fn_shapes", vec_paint))
    w->tick = [](Widget* v) -> uint8_t {
      // Repainted at every tick, as nothing here compares the shapes with what was last drawn.
      ui_repaint(v);
      return ui_widget_default_tick(v);
    };
  // The health squares of the craft's systems, in two rows.
  if (Widget* w = flight_bind_paint("fn_systems_a", ui_paint_entry_list)) w->value = 0, w->maximum = 16;
  if (Widget* w = flight_bind_paint("fn_systems_b", ui_paint_entry_list)) w->value = 17, w->maximum = 33;
}
