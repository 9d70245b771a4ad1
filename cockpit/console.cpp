// The console screen and the contacts screen: their set-ups (bound by widget name to the
// layout of data/scripts/screens.scr), the autopilot orders, the tactical display's
// controls, the object counter and the inspector.
#include "cockpit/console.h"

#include <cstdio>
#include <cstring>

#include "ai/behave.h"
#include "ai/goals.h"
#include "ai/pilot.h"
#include "app/app.h"
#include "app/dbg.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "cockpit/popups.h"
#include "cockpit/tactical.h"
#include "combat/contacts.h"
#include "combat/launcher.h"
#include "combat/target.h"
#include "scene/cam.h"
#include "gfx/random.h"
#include "script/readers.h"
#include "script/sym.h"
#include "ui/widget.h"
#include "world/coll.h"
#include "world/hooks.h"
#include "world/msg.h"
#include "world/obj.h"
#include "world/roles.h"
#include "world/step.h"
#include "world/system.h"

// Binds the widgets of two in-flight screens to handlers by name and holds those handlers. An
// order button fills goal slot 1 of the controlled craft's pilot, selects it and engages the
// autopilot. The tactical buttons write the tactical camera's controller slots or give it another
// object to ride with or look at. The inspector's buttons step g_inspected_object through the
// piloted objects, and its fields read that object afresh at each tick, so a button need not
// refresh them. The inspector's two object pointers own nothing: they are tested for use before
// they are followed and cleared when the object or the level goes.
WorldObject* g_inspected_object;
WorldObject* g_inspector_camera;
const char* const k_console_order_names[CONSOLE_ORDERS] = {
    "Order: orbit exit", "Order: approach", "Order: pursue",     "Order: attack",
    "Order: dock",       "Order: fly to",   "Order: follow",     "Order: turrets",
    "Order: full stop",  "Order: match",    "Order: drop drive", "Order: formation"};
const char* const k_inspector_hull_symbol = "station";

namespace {

// Behaviour ids of the orders (ai/beh.h and ai/beh_dock.h name them).
constexpr int32_t ORDER_BEHAVIOURS[CONSOLE_ORDERS] = {65, 46, 49, 59, 13, 47, 18, 28, 66, 69, 68, 70};
// Order 6 changes to this behaviour when the second target's controller has the jump point role;
// its first argument is then that object and its second is JUMP_VIA_ARG.
constexpr int32_t BEH_JUMP_VIA_POINT = 17, JUMP_VIA_ARG = 3;
constexpr int32_t TURRET_RANGE_ARG = 260;
constexpr int32_t FORMATION_DISTANCE = 1500000;
// The inspector camera lands this far off the inspected object, in its frame: x and y
// -15,000 to 14,850, z -7,500 to -29,850 (behind it), in steps of 150.
constexpr int32_t CAMERA_STEP = 150, CAMERA_SIDE = 15000, CAMERA_BACK = 7500;
constexpr int32_t CONSOLE_CONTACT_ROWS = 5;
constexpr int32_t FIELD_TEXT = 48;
// Logged when order 5 finds no second target in use, or one without a pilot; the craft's goals
// stay as they were.
const char* const k_order_5_refused = "Dock: the second target has no pilot to dock with";
const char* const k_inspector_title = "INSPECTOR";
const char *const k_hull_touching = "hull: touching", *const k_hull_clear = "hull: clear";
const char *const k_no_goal = "goal: none", *const k_no_target = "target: none";
// The first caption stands while the grid form is off, the second while it is on, so the button
// names what the next press brings.
const char *const k_grid_off_text = "Grid", *const k_grid_on_text = "Rings";

// The text each inspector field shows, by field (name, a .. h).
char s_field_text[9][FIELD_TEXT];

// Tests only the in-use flag of the object itself. It cannot tell an object from a later one in
// the same place, which is why console_forget_object must clear the references as well.
bool live(const WorldObject* o) { return o && (o->flags & OBJ_IN_USE); }
// Does not look at the in-use flag; a caller that holds an old pointer has to test live() first.
bool piloted(const WorldObject* o) { return o && o->body && o->body->pilot; }

// Passes the widget through, null included, so a layout that lacks a name costs a log line and
// that one control, and callers test the result before they touch the widget.
Widget* found(Widget* w, const char* name) {
  if (!w) dbg_printf("console: no widget is named %s; what binds to it is skipped", name);
  return w;
}
// The cockpit's binders, with a note of each name the layout lacks; a button without a
// painter of its own shows its caption.
Widget* on_select(const char* name, UiHandlerFn fn) {
  Widget* w = found(flight_bind_select(name, fn), name);
  if (w && !w->paint) w->paint = ui_paint_text_button;
  return w;
}
Widget* tick(const char* name, UiTickFn fn) { return found(flight_bind_tick(name, fn), name); }

// A field that shows a text: repainted when the text changed.
uint8_t show(Widget* w, int field, const char* text) {
  char* out = s_field_text[field];
  // The new text is cut to 47 characters before the comparison. Compared uncut, a longer text
  // would differ from the stored one at every tick and repaint without end.
  char next[FIELD_TEXT];
  std::snprintf(next, sizeof next, "%s", text);
  if (w->text != out || strcmp(out, next) != 0) {
    std::snprintf(out, FIELD_TEXT, "%s", next);
    w->text = out;
    ui_repaint(w);
  }
  return ui_widget_default_tick(w);
}
// A field that prints a value: redrawn every tick.
uint8_t print(Widget* w, int field, const char* format, int value) {
  // The format must take exactly one int. The buffer is static because the widget keeps only a
  // pointer to it.
  std::snprintf(s_field_text[field], FIELD_TEXT, format, value);
  w->text = s_field_text[field];
  ui_repaint(w);
  return ui_widget_default_tick(w);
}

// Null when the inspected object is gone or has no pilot; the fields then show a dash, a zero or
// "goal: none".
AiPilot* inspected_pilot() { return live(g_inspected_object) ? obj_pilot(g_inspected_object) : nullptr; }

ObjectController* camera_controller() {
  WorldObject* cam = tac_camera_ensure();
  return cam ? cam->controller : nullptr;
}

void order(Widget*, int16_t n) { autopilot_order(n); }

// Shared by both drop fields; subject chooses between the object the camera rides with and the one
// it looks at.
void drop(Widget* field, Widget* dropped, bool subject) {
  if (!field || !dropped) return;
  // Only a label that carries an entry of the contact table is taken.
  const auto* e = reinterpret_cast<const ContactEntry*>(dropped->user);
  // The user value of an arbitrary widget may be anything, so its address is checked against the
  // contact table before it is read as an entry. Null lies below the table and is refused here
  // too.
  if (e < g_contacts || e >= g_contacts + CONTACTS_MAX) return;
  field->user = dropped->user;
  WorldObject* o = e->object;
  if (subject)
    tac_follow_target(tac_camera_ensure(), o);
  else
    tac_set_target(tac_camera_ensure(), o);
}

void step_inspector(bool forward) {
  // The inspector borrows the tactical camera, and fetches it again when the one it held is no
  // longer in use.
  if (!live(g_inspector_camera)) g_inspector_camera = tac_camera_ensure();
  WorldObject* cam = g_inspector_camera;
  if (!cam || !cam->controller) return;
  WorldObject* next = console_next_piloted(g_inspected_object, forward);
  if (!next) return;
  // Set before the camera is placed, because inspector_camera_random reads g_inspected_object. The
  // returns above leave the old choice standing when there is no camera or no piloted object.
  g_inspected_object = next;
  ctrl_set_slot_object(cam->controller, SLOT_HOME, next);
  inspector_focus(next);
  inspector_camera_random(nullptr);
}

}  // namespace

// ---- Set-ups ----------------------------------------------------------------------------

void flight_screen_console_bind() {
  tick("co_field_name", inspector_field_name);
  tick("co_field_b", inspector_field_b);
  tick("co_field_c", inspector_field_c);
  tick("co_field_g", inspector_field_g);
  tick("co_field_h", inspector_field_h);
  tick("co_field_d", inspector_field_d);
  tick("co_field_e", inspector_field_e);
  tick("co_field_f", inspector_field_f);
  tick("co_field_a", inspector_field_a);
  on_select("co_next", inspector_next);
  on_select("co_prev", inspector_prev);
  on_select("co_camera", inspector_camera_random);
  on_select("co_poke", inspector_poke);
  // The main view: the tactical main view painter over the main camera's object (a click
  // targets the craft under the mouse, as flight_bind_view binds it).
  flight_bind_view(found(ui_widget_named("co_view"), "co_view"), &g_main_camera);
  // In order of number, so entry i serves the widget co_order(i + 1): co_order1 runs
  // autopilot_cmd_1 and co_order12 runs autopilot_cmd_12.
  static const UiHandlerFn k_orders[CONSOLE_ORDERS] = {
      autopilot_cmd_1, autopilot_cmd_2, autopilot_cmd_3, autopilot_cmd_4,  autopilot_cmd_5,  autopilot_cmd_6,
      autopilot_cmd_7, autopilot_cmd_8, autopilot_cmd_9, autopilot_cmd_10, autopilot_cmd_11, autopilot_cmd_12};
  for (int i = 0; i < CONSOLE_ORDERS; i++) {
    char name[16];
    std::snprintf(name, sizeof name, "co_order%d", i + 1);
    on_select(name, k_orders[i]);
  }
  on_select("co_jump", console_jump);
  if (Widget* w = on_select("co_subject", tac_cycle_subject)) {
    // A drop needs both the handler and the flag; a click on the same widget steps through the
    // piloted objects instead.
    w->on_drop = tac_drop_subject;
    w->flags |= WIDGET_DROP_TARGET;
  }
  if (Widget* w = on_select("co_target", tac_cycle_target)) {
    w->on_drop = tac_drop_target;
    w->flags |= WIDGET_DROP_TARGET;
  }
  on_select("co_range_up", tac_range_double);
  on_select("co_range_down", tac_range_halve);
  on_select("co_plane", tac_mode_cycle);
  on_select("co_grid", tac_grid_toggle);
  tick("co_count", ui_show_count);
  if (Widget* w = found(ui_widget_named("co_map"), "co_map")) w->paint = ui_paint_map_cell;
  on_select("co_reset", tac_reset_button);
  on_select("co_stop", tac_stop);
  on_select("co_contacts", [](Widget*) {
    if (g_cockpit_hooks.screen_switch) g_cockpit_hooks.screen_switch(k_contacts_screen_name);
  });
  on_select("co_cockpit", flight_return_to_cockpit);
}

void flight_screen_contacts_bind() {
  on_select("cc_back", screen_switch_fixed);
  tick("cc_count", ui_show_count);
  if (Widget* w = found(ui_widget_named("cc_map"), "cc_map")) w->paint = ui_paint_map_cell;
  // Five rows, numbered 0 to 4, all bound under the one base name.
  for (int16_t i = 0; i < CONSOLE_CONTACT_ROWS; i++) flight_bind_contact_row("cc_row", i);
}

void flight_show_console(Widget*) {
  // While the director's view runs the console does not open, and nothing of the flight screen's
  // state is changed.
  if (g_director_view) return;
  flight_screen_leave_common();
  if (g_cockpit_hooks.screen_switch) g_cockpit_hooks.screen_switch(k_console_screen_name);
  g_flight_screen_state = FLIGHT_STATE_COCKPIT;
  g_view_aim_flag = 0;
  // The console's view is the tactical display that its controls steer.
  if (!g_tactical_panel_open) flight_cockpit_toggle_tactical(nullptr);
  // Until its buttons step on, the inspector shows the controlled craft.
  if (!live(g_inspected_object) && piloted(g_controlled_object)) g_inspected_object = g_controlled_object;
}

// ---- Autopilot orders ---------------------------------------------------------------------

void autopilot_order(int16_t n) {
  WorldObject* o = g_controlled_object;
  AiPilot* p = obj_pilot(o);
  // A craft without a pilot has nobody to fly the order.
  if (!p || n < 1 || n > CONSOLE_ORDERS) return;
  Body* b = o->body;
  // A second target that is no longer in use counts as none for all the orders below.
  WorldObject* second = live(b->second_target) ? b->second_target : nullptr;
  int32_t id = ORDER_BEHAVIOURS[n - 1];
  // Arguments an order does not set go to the behaviour as 0; orders 1, 4, 9 and 10 set none.
  AiArg args[3] = {0, 0, 0};
  const AiArg distance = (AiArg)(int32_t)g_order_distance;
  // Every refusal returns from inside this switch, before the goal slot is written, so a refused
  // order leaves the earlier order and the autopilot flag as they were.
  switch (n) {
    case 2:
    case 3: args[0] = distance; break;
    case 5:
      if (!piloted(second)) {
        if (g_world_hooks.log_text) g_world_hooks.log_text(g_mission_clock, k_order_5_refused);
        return;
      }
      break;
    case 6:
      // Without a jump point as second target the order still goes ahead, with behaviour 47 and
      // zero arguments.
      if (second && second->controller && (second->controller->role_bits & ROLE_JUMP_POINT)) {
        id = BEH_JUMP_VIA_POINT;
        args[0] = ai_arg_from_object(second);
        args[1] = JUMP_VIA_ARG;
      }
      break;
    case 7:
      // Refuses a second target that has its drive flag set, as well as a missing one.
      if (!second || !second->body || (second->body->flags & BODY_DRIVE)) return;
      args[0] = distance;
      break;
    case 8: args[0] = TURRET_RANGE_ARG; break;
    case 11: {
      if (!second || !second->controller) return;
      const Mat4& m = second->controller->render_matrix;
      // The position is read once, when the order is given: elements 12 to 14 of the matrix are
      // its translation. They are passed as floats, unlike the distances, which are whole numbers,
      // and do not follow the target if it moves later.
      for (int i = 0; i < 3; i++) args[i] = ai_arg_from_float(m.m[12 + i]);
      break;
    }
    case 12: args[0] = FORMATION_DISTANCE; break;
    default: break;
  }
  // The goal keeps a pointer to this constant text, and inspector_field_g shows it while the goal
  // is the current one.
  p->goals[CONSOLE_ORDER_SLOT].name = k_console_order_names[n - 1];
  ai_goal_set_condition(p, CONSOLE_ORDER_SLOT, 0, 0, 0, CONSOLE_ORDER_WEIGHT, ai_score_constant, CONSOLE_ORDER_WEIGHT,
                        0);
  ai_goal_set_behaviour(p, CONSOLE_ORDER_SLOT, id, args[0], args[1], args[2]);
  // Comes after the condition and the behaviour are written, so that the slot selected already
  // holds the new order.
  ai_goal_select(o, CONSOLE_ORDER_SLOT);
  // The controlled craft flies the order under its autopilot (0 or Esc hands the
  // controls back); any other piloted craft runs its goals already.
  b->flags |= BODY_AUTOPILOT;
}

// A select handler receives only its widget and no order number, so each order has a function of
// its own.
void autopilot_cmd_1(Widget* w) { order(w, 1); }
void autopilot_cmd_2(Widget* w) { order(w, 2); }
void autopilot_cmd_3(Widget* w) { order(w, 3); }
void autopilot_cmd_4(Widget* w) { order(w, 4); }
void autopilot_cmd_5(Widget* w) { order(w, 5); }
void autopilot_cmd_6(Widget* w) { order(w, 6); }
void autopilot_cmd_7(Widget* w) { order(w, 7); }
void autopilot_cmd_8(Widget* w) { order(w, 8); }
void autopilot_cmd_9(Widget* w) { order(w, 9); }
void autopilot_cmd_10(Widget* w) { order(w, 10); }
void autopilot_cmd_11(Widget* w) { order(w, 11); }
void autopilot_cmd_12(Widget* w) { order(w, 12); }

void console_jump(Widget*) { jump_execute(); }

// ---- Tactical controls ----------------------------------------------------------------------

WorldObject* console_next_piloted(WorldObject* start, bool forward) {
  WorldObject* const sentinel = &g_world_objects;
  WorldObject* from = live(start) ? start : sentinel;
  WorldObject* o = from;
  // At most one round of the list.
  for (int32_t i = 0; i <= OBJ_POOL_SIZE; i++) {
    // Steps before it tests, so start is looked at last and a button press moves on whenever
    // another piloted object exists.
    o = forward ? o->next : o->prev;
    if (!o) return nullptr;
    if (o == sentinel) {
      if (from == sentinel) return nullptr;
      continue;
    }
    if (piloted(o)) return o;
    if (o == from) return nullptr;
  }
  return nullptr;
}

// The camera body's second_target is where the search starts; tac_cycle_target starts from its
// target instead.
void tac_cycle_subject(Widget*) {
  if (g_tac_grid_mode) return;
  WorldObject* cam = tac_camera_ensure();
  if (!cam || !cam->body) return;
  if (WorldObject* o = console_next_piloted(cam->body->second_target, true)) tac_follow_target(cam, o);
}

void tac_cycle_target(Widget*) {
  WorldObject* cam = tac_camera_ensure();
  if (!cam || !cam->body) return;
  if (WorldObject* o = console_next_piloted(cam->body->target, true)) tac_set_target(cam, o);
}

void tac_drop_subject(Widget* field, Widget* dropped) { drop(field, dropped, true); }
void tac_drop_target(Widget* field, Widget* dropped) { drop(field, dropped, false); }

void tac_range_double(Widget*) {
  if (ObjectController* c = camera_controller()) {
    intptr_t r = c->slot[TAC_SLOT_DISTANCE] * 2;
    // From the grid form's starting range of 16, eight presses reach 4096, and further ones stay
    // there.
    c->slot[TAC_SLOT_DISTANCE] = r > CONSOLE_RANGE_MAX ? CONSOLE_RANGE_MAX : r;
  }
}

void tac_range_halve(Widget*) {
  if (ObjectController* c = camera_controller()) {
    intptr_t r = c->slot[TAC_SLOT_DISTANCE] / 2;
    // Integer division would turn 1 into 0, and doubling could never leave 0 again, so the range
    // stops at 1.
    c->slot[TAC_SLOT_DISTANCE] = r < 1 ? 1 : r;
  }
}

void tac_mode_cycle(Widget*) {
  if (ObjectController* c = camera_controller()) {
    // Steps through 0, 1, 2 and back to 0. The remainder of a negative number is negative in C++,
    // so 3 is added before the second one: a stored -5 gives -4, then -1, then 2.
    c->slot[TAC_SLOT_PITCH] = ((c->slot[TAC_SLOT_PITCH] + 1) % 3 + 3) % 3;
  }
}

void tac_reset_button(Widget*) { tac_reset(); }

// Clears the active slot of the existing camera only; unlike the range buttons it does not ask
// tac_camera_ensure for one.
void tac_stop(Widget*) {
  if (g_tac_camera && g_tac_camera->controller) g_tac_camera->controller->slot[TAC_SLOT_ACTIVE] = 0;
}

void tac_grid_toggle(Widget* w) {
  if (g_tac_grid_mode) {
    g_tac_grid_mode = 0;
    if (w) w->text = k_grid_off_text;
  } else {
    g_tac_grid_mode = 255;
    if (w) w->text = k_grid_on_text;
    // Each switch to the grid form starts again at range 16; switching it off leaves the slot's
    // value as the buttons left it.
    if (ObjectController* c = camera_controller()) c->slot[TAC_SLOT_DISTANCE] = CONSOLE_GRID_RANGE;
  }
  if (w) ui_repaint(w);
}

// ---- Inspector ------------------------------------------------------------------------------

uint8_t inspector_field_name(Widget* w) { return show(w, 0, k_inspector_title); }

// Concerns the player craft and the object of the script symbol, not the inspected object. If
// either is missing, or both are the same object, no test is made and the field reads "hull:
// clear".
uint8_t inspector_field_a(Widget* w) {
  WorldObject* other = scr_symbol_object(scr_find_symbol(k_inspector_hull_symbol));
  WorldObject* p = g_player_craft;
  bool touching = false;
  if (live(other) && live(p) && other != p && p->body && other->body && p->controller && other->controller) {
    const Mat4 &a = p->body->matrix, &b = other->body->matrix;
    // The offset is the player craft's position less the other's.
    touching = coll_hull_test(p->controller->root, &a, other->controller->root, &b,
                              Vec3{a.m[12] - b.m[12], a.m[13] - b.m[13], a.m[14] - b.m[14]});
  }
  return show(w, 1, touching ? k_hull_touching : k_hull_clear);
}

uint8_t inspector_field_b(Widget* w) {
  const AiPilot* p = inspected_pilot();
  char text[FIELD_TEXT];
  std::snprintf(text, sizeof text, "pilot: %s", p && p->name ? p->name : "-");
  return show(w, 2, text);
}

uint8_t inspector_field_c(Widget* w) {
  AiPilot* p = inspected_pilot();
  const BehaviourFrame* f = p ? ai_top_frame(p) : nullptr;
  const int32_t id = f ? f->id : -1;
  // An id outside the name table, or the -1 that stands for no running behaviour, must not index
  // it; the field then shows a dash.
  const char* name = id >= 0 && id < AI_BEHAVIOURS ? g_behaviour_names[id] : nullptr;
  char text[FIELD_TEXT];
  std::snprintf(text, sizeof text, "doing: %s", name ? name : "-");
  return show(w, 3, text);
}

uint8_t inspector_field_d(Widget* w) {
  AiPilot* p = inspected_pilot();
  const BehaviourFrame* f = p ? ai_top_frame(p) : nullptr;
  return print(w, 4, "step %d", f ? f->step : 0);
}

uint8_t inspector_field_e(Widget* w) {
  const WorldObject* o = live(g_inspected_object) ? g_inspected_object : nullptr;
  return print(w, 5, "health %d", o && o->body ? (int)o->body->health : 0);
}

uint8_t inspector_field_f(Widget* w) { return print(w, 6, "mailboxes %d", g_msg_mailbox_count); }

uint8_t inspector_field_g(Widget* w) {
  const AiPilot* p = inspected_pilot();
  // The goal index is checked against the pilot's slots, since -1 here means no pilot. A goal
  // without a name also reads as "goal: none".
  const int16_t g = p ? p->current_goal : -1;
  const char* name = g >= 0 && g < AI_GOALS ? p->goals[g].name : nullptr;
  if (!name) return show(w, 7, k_no_goal);
  char text[FIELD_TEXT];
  std::snprintf(text, sizeof text, "goal: %s", name);
  return show(w, 7, text);
}

uint8_t inspector_field_h(Widget* w) {
  const WorldObject* o = live(g_inspected_object) ? g_inspected_object : nullptr;
  // Names the pilot of the inspected object's target; a target that is no longer in use is not
  // followed.
  const WorldObject* t = o && o->body && live(o->body->target) ? o->body->target : nullptr;
  const AiPilot* tp = obj_pilot(t);
  if (!tp || !tp->name) return show(w, 8, k_no_target);
  char text[FIELD_TEXT];
  std::snprintf(text, sizeof text, "target: %s", tp->name);
  return show(w, 8, text);
}

void inspector_next(Widget*) { step_inspector(true); }
void inspector_prev(Widget*) { step_inspector(false); }

void inspector_focus(WorldObject* obj) {
  if (!live(obj) || !obj->body) return;
  // Holds the address of the body's matrix and not a copy, so the view goes along as the craft
  // moves.
  g_weapon_view_body = &obj->body->matrix;
  player_weapon_view_take(obj->body->launchers);
}

void inspector_camera_random(Widget*) {
  WorldObject* i = live(g_inspected_object) ? g_inspected_object : nullptr;
  WorldObject* cam = live(g_inspector_camera) ? g_inspector_camera : nullptr;
  if (!i || !i->body || !cam || !cam->body) return;
  // Drawn in the order x, y, z.
  const float x = float(sw_rand() % 200 * CAMERA_STEP - CAMERA_SIDE);
  const float y = float(sw_rand() % 200 * CAMERA_STEP - CAMERA_SIDE);
  const float z = float(-(sw_rand() % 150) * CAMERA_STEP - CAMERA_BACK);
  const Vec3 local = {x, y, z};
  Vec3 o;
  // Only turned, not moved: the offset goes from the craft's frame to the world's, and the craft's
  // position is added below.
  mat4_rotate_dir(&o, &local, &i->body->matrix);
  Mat4& m = cam->body->matrix;
  m.m[12] = i->body->matrix.m[12] + o.x;
  m.m[13] = i->body->matrix.m[13] + o.y;
  m.m[14] = i->body->matrix.m[14] + o.z;
  // The body keeps its position apart from its matrix, so both are set to the same point.
  cam->body->position = Vec3d{m.m[12], m.m[13], m.m[14]};
  if (g_tac_camera) tac_follow_target(g_tac_camera, i);
}

void inspector_poke(Widget*) {
  WorldObject* i = live(g_inspected_object) ? g_inspected_object : nullptr;
  // The object's own mailbox is passed for both ends of the message, and an object without a
  // mailbox is passed over.
  if (i && i->mailbox) msg_post(i->mailbox, i->mailbox, 0, MSG_RELEASE_DOCKING, 0, nullptr);
}

// ---- Small handlers -------------------------------------------------------------------------

uint8_t ui_show_count(Widget* w) {
  // One static buffer serves the counters of both screens, which show the same number; the widget
  // keeps a pointer to it after the return.
  static char text[32];
  std::snprintf(text, sizeof text, "objects %d", (int)g_collision_object_count);
  w->text = text;
  ui_repaint(w);
  return ui_widget_default_tick(w);
}

void screen_switch_fixed(Widget*) {
  if (g_cockpit_hooks.screen_switch) g_cockpit_hooks.screen_switch(k_console_screen_name);
}

void console_forget_level_refs() { g_inspected_object = g_inspector_camera = nullptr; }

// Each pointer is compared by itself, as the object that goes may be the inspected one, the camera
// or neither. The next step then starts from the list's sentinel or fetches the camera again.
void console_forget_object(WorldObject* obj) {
  if (!obj) return;
  if (obj == g_inspected_object) g_inspected_object = nullptr;
  if (obj == g_inspector_camera) g_inspector_camera = nullptr;
}
