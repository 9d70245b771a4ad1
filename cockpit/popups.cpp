// Pop-ups at the mouse, the camera-behaviour button and picking in the main view.
#include "cockpit/popups.h"

#include <cmath>
#include <cstdio>

#include "ai/pilot.h"
#include "app/app.h"
#include "app/input.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "cockpit/sysview.h"
#include "cockpit/tactical.h"
#include "combat/contacts.h"
#include "gfx/text.h"
#include "math/mat4.h"
#include "res/res.h"
#include "scene/cam.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "script/sym.h"
#include "ui/widget.h"
#include "world/obj.h"
#include "world/part.h"
#include "world/shipsys.h"
#include "world/step.h"

// Handles mouse input for the flight screens by creating short-lived widgets whose ticks watch the
// buttons and end them on release. A click in the view goes through picking, which compares the
// mouse with screen rectangles left by the last render; the craft found becomes the tactical
// target and, if it has a contact entry, the current contact with a draggable label. Dropping that
// label hands the widget, with the contact in its user field, to the target underneath. The detail
// gauges work separately: each tick binds again to the system currently selected, so they share
// that selection and keep none of their own.
const char* const k_popup_label_font_symbol = "font_panel";
const char* const k_popup_tooltip_font_symbol = "font_hud";
const char* const g_camera_behaviour_labels[5] = {"Contact view", "Follow view", "Chase view", "Cockpit view",
                                                  "Other view"};
const char* const k_view_mode_picture_symbols[VIEW_MODES] = {"view_mode0", "view_mode1", "view_mode2"};
const char* const k_popup_reserve_text = "Reserve craft";
const char* const k_popup_unknown_text = "Contact";

namespace {

// The labels' texts: a label outlives neither its drag nor the next few labels, and keeps
// its own copy so that an object ending meanwhile leaves it a readable text.
constexpr int LABEL_TEXTS = 4, LABEL_TEXT = 40;
// Used as a ring: the fifth label takes over the first one's buffer, so a widget may point into it
// only while fewer than four newer labels have been made. A text holds at most 39 characters plus
// the terminator; longer names are cut.
char s_label_texts[LABEL_TEXTS][LABEL_TEXT];
int s_label_cursor;

// The order of the tests matters: a respawning craft is labelled as reserve even if it has a
// pilot, and a pilot's text wins over the model's name. The model name counts only when the root
// part carries PART_KEEP_RADIUS. A pilot with neither text still gets the unknown label, because
// null is replaced at the copy.
const char* label_text(const WorldObject* obj) {
  const char* text = k_popup_unknown_text;
  if (obj->flags & OBJ_RESPAWN) {
    text = k_popup_reserve_text;
  } else if (const AiPilot* p = obj_pilot(obj)) {
    text = p->second_text ? p->second_text : p->name;
  } else if (const PartNode* root = obj->controller ? obj->controller->root : nullptr;
             root && (root->flags & PART_KEEP_RADIUS) && root->model && root->model->name) {
    text = root->model->name;
  }
  char* out = s_label_texts[s_label_cursor];
  s_label_cursor = (s_label_cursor + 1) % LABEL_TEXTS;
  std::snprintf(out, LABEL_TEXT, "%s", text ? text : k_popup_unknown_text);
  return out;
}

// A missing key table reads as "not held", so pop-ups close instead of staying open.
bool left_held() { return g_ui_keys && g_ui_keys[INPUT_KEY_MOUSE_LEFT]; }
bool any_held() {
  return g_ui_keys &&
         (g_ui_keys[INPUT_KEY_MOUSE_LEFT] || g_ui_keys[INPUT_KEY_MOUSE_RIGHT] || g_ui_keys[INPUT_KEY_MOUSE_MIDDLE]);
}

// The test point is the dragged widget's centre, not the mouse, so the highlight during the drag
// and the final drop agree on the target.
Widget* drop_target_under(const Widget* w) {
  Widget* t = ui_find_widget_at_centre(w);
  return t && (t->flags & WIDGET_DROP_TARGET) ? t : nullptr;
}

// The eye of the view's last render: the tactical camera while that display is open, else
// the main camera.
const WorldObject* last_eye() {
  if (g_tactical_panel_open && g_tac_camera) return g_tac_camera;
  const Widget* v = g_full_view ? g_full_view : g_main_view_widget;
  // The view's user field holds the address of a camera pointer, not the camera itself, hence the
  // second dereference; an empty cell falls back to the main camera.
  const WorldObject* const* cell = v ? reinterpret_cast<WorldObject* const*>(v->user) : nullptr;
  return cell && *cell ? *cell : g_main_camera;
}

// A part keeps the rectangle of the last render that drew it: a craft behind the eye or
// turned out of the view since keeps an old one (or none, all 0, which lies at the view's
// centre). The rectangle counts only while the craft's centre lies ahead of the eye and
// projects into it (with the slack); the flat grid's projection is not checked.
bool rect_is_current(const WorldObject* o, const int16_t* r) {
  const WorldObject* eye = last_eye();
  // Without an eye or a body there is nothing to project, so the rectangle is accepted as it
  // stands.
  if (!eye || !eye->body || !o->body || g_tac_grid_mode) return true;
  const Mat4& m = eye->body->matrix;
  const float* p = o->body->matrix.m;
  // Elements 12 to 14 of a matrix are the position. The difference is turned into the eye's axes,
  // where z points ahead; the z test must come before the division below.
  const Vec3 v = {p[12] - m.m[12], p[13] - m.m[13], p[14] - m.m[14]};
  Vec3 e;
  mat4_unrotate_dir(&e, &v, &m);
  if (!(e.z > 0.0f)) return false;
  // Perspective projection relative to the view's centre, the same origin the rectangle uses: with
  // a focal length of 300, a craft 50 to the side and 100 ahead lands at 150.
  const float sx = e.x * g_focal_length / e.z, sy = e.y * g_focal_length / e.z;
  return sx >= r[0] - POPUP_SLACK && sx <= r[2] + POPUP_SLACK && sy >= r[1] - POPUP_SLACK && sy <= r[3] + POPUP_SLACK;
}

}  // namespace

// ---- View buttons --------------------------------------------------------------------------

void widget_view_mode_cycle(Widget* w) {
  if (++g_cockpit_view_mode > VIEW_MODES - 1) g_cockpit_view_mode = 0;
  if (w) ui_repaint(w);
}

uint8_t widget_view_mode_icon(Widget* w) {
  // A mode outside the range shows the first picture instead of indexing past the table. The
  // repaint below is requested only when the picture changes, not on every tick.
  const int16_t m = g_cockpit_view_mode >= 0 && g_cockpit_view_mode < VIEW_MODES ? g_cockpit_view_mode : 0;
  auto* entry = static_cast<ResourceEntry*>(scr_symbol_data(k_view_mode_picture_symbols[m]));
  Picture* picture = entry ? static_cast<Picture*>(res_get_data(entry)) : nullptr;
  if (w->picture != picture) {
    w->picture = picture;
    ui_repaint(w);
  }
  return ui_widget_default_tick(w);
}

// ---- Camera behaviour ---------------------------------------------------------------------

void camera_cycle_behaviour(Widget* w) {
  if (!w) return;
  g_star_history_reset = 255;
  g_full_depth_clear = 255;
  const Widget* owner = w->parent ? w->parent : w;
  // Two steps again: user is the address of the camera pointer, so the button acts on whichever
  // camera that cell holds at the moment of the press.
  WorldObject* cam = owner->user ? *reinterpret_cast<WorldObject**>(owner->user) : nullptr;
  if (!cam) return;
  const ObjFn now = cam->think_fn;
  // A camera running some other think function keeps it and gets the "Other view" label; the cycle
  // does not pull it back in.
  int label = 4;
  if (now == cam_select) {
    cam->think_fn = cam_offset_view;
    label = 1;
    // The offset view is placed at once: one step at a rate that closes the whole gap.
    if (cam->controller && g_frame_seconds > 0.0f) {
      // Slot 7 is borrowed for this one call and then restored, so later frames move at the normal
      // rate. At 0.02 s per frame the temporary rate is 50000, making rate times frame time 1000;
      // the check above keeps a zero frame time out of the division.
      const intptr_t rate = cam->controller->slot[7];
      cam->controller->slot[7] = (intptr_t)(POPUP_K_SNAP / g_frame_seconds);
      cam_offset_view(cam);
      cam->controller->slot[7] = rate;
    }
  } else if (now == cam_offset_view) {
    cam->think_fn = cam_chase;
    label = 2;
  } else if (now == cam_chase) {
    cam->think_fn = cam_shake_view;
    label = 3;
  } else if (now == cam_shake_view) {
    cam->think_fn = cam_select;
    label = 0;
  }
  w->text = g_camera_behaviour_labels[label];
}

// ---- Ship-systems detail block ----------------------------------------------------------------

namespace {
ShipSystem* selected_system(Widget* w) {
  // Stored even when nothing is selected, so user becomes null and callers must check the result.
  w->user = reinterpret_cast<intptr_t>(g_sysview_selected);
  return g_sysview_selected;
}
uint8_t show(Widget* w, float value, float maximum) {
  w->value = value;
  w->maximum = maximum;
  return ui_widget_default_tick(w);
}
}  // namespace

void widget_status_toggle(Widget* w) {
  ShipSystem* s = selected_system(w);
  if (!s) return;
  // Flips every bit, so 0 becomes 255 and 255 becomes 0.
  s->on = (uint8_t)~s->on;
  w->state = s->on;
  ui_repaint(w);
}

// With no system selected, the state, name and value of the previous one are left in the widget.
// An output of 0.5 is shown as 500 of 1000.
uint8_t widget_status_gauge1(Widget* w) {
  const ShipSystem* s = selected_system(w);
  if (!s) return ui_widget_default_tick(w);
  w->state = s->on;
  w->text = s->name;
  return show(w, s->output * STATUS_K_PERCENT, STATUS_PERCENT_MAX);
}

uint8_t widget_status_gauge2(Widget* w) {
  const ShipSystem* s = selected_system(w);
  return s ? show(w, s->health * STATUS_K_PERCENT, STATUS_PERCENT_MAX) : ui_widget_default_tick(w);
}

uint8_t widget_status_gauge3(Widget* w) {
  const ShipSystem* s = selected_system(w);
  return s ? show(w, s->temperature, STATUS_GAUGE_MAX) : ui_widget_default_tick(w);
}

uint8_t widget_status_gauge4(Widget* w) {
  const ShipSystem* s = selected_system(w);
  return s ? show(w, (float)s->repair_time_left, STATUS_GAUGE_MAX) : ui_widget_default_tick(w);
}

uint8_t widget_status_gauge5(Widget* w) {
  const ShipSystem* s = selected_system(w);
  return s ? show(w, (float)s->index, STATUS_GAUGE_MAX) : ui_widget_default_tick(w);
}

uint8_t widget_bind_status(Widget* w) {
  selected_system(w);
  return ui_widget_default_tick(w);
}

// ---- Contact label ------------------------------------------------------------------------

Widget* widget_popup_contact(WorldObject* obj) {
  if (!obj) return nullptr;
  const char* text = label_text(obj);
  void* font = ui_find_symbol(k_popup_label_font_symbol);
  // The symbol's data is a cell holding the font pointer. If it is empty, the width stays 0 and
  // the label is only as wide as its inset.
  int16_t tw = 0, th = 0;
  if (font && *static_cast<void**>(font))
    text_measure(text, static_cast<const Font*>(*static_cast<void**>(font)), &tw, &th);
  Widget* w = ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, widget_drag_tick, ui_paint_text_outlined,
                               int16_t(g_mouse_x - POPUP_LABEL_INSET), int16_t(g_mouse_y - POPUP_LABEL_INSET),
                               int16_t(tw + POPUP_LABEL_INSET), POPUP_LABEL_H, 0);
  // Getting the shared spare widget back counts as failure; it must not be set up as a pop-up.
  if (w == &g_ui_spare_widget) return nullptr;
  w->font = font;
  w->text = text;
  w->flags |= WIDGET_PRESSED | WIDGET_DRAGGABLE | WIDGET_DRAGGING;
  // Takes the current contact, not one looked up from obj, so the caller has to set
  // g_current_contact first.
  w->user = reinterpret_cast<intptr_t>(g_current_contact);
  w->on_select = widget_drag_drop;
  g_ui_hover = w;  // the held button drags it
  return w;
}

uint8_t widget_drag_tick(Widget* w) {
  const bool over = drop_target_under(w) != nullptr;
  const uint32_t was = w->flags & WIDGET_OUTLINED;
  if (over)
    w->flags |= WIDGET_OUTLINED;
  else
    w->flags &= ~(uint32_t)WIDGET_OUTLINED;
  if ((w->flags & WIDGET_OUTLINED) != was) ui_repaint(w);
  // Release is detected by polling the button. Marking the selection pending leads to on_select,
  // which is widget_drag_drop for this label.
  if (!left_held()) w->flags |= WIDGET_SELECT_PENDING;
  return ui_widget_default_tick(w);
}

void widget_drag_drop(Widget* w) {
  Widget* t = drop_target_under(w);
  // A gated target refuses the drop while its gate reads zero; a gated target without a gate
  // pointer accepts it. The handler runs before the close is posted, so it can still read the
  // label.
  const bool open = t && (!(t->flags & WIDGET_GATED) || !t->gate || *t->gate);
  if (open && t->on_drop) t->on_drop(t, w);
  ui_post_close_tree(w, 0);
}

// ---- Tool tips ---------------------------------------------------------

void widget_tooltip_show(Widget* w) {
  if (!w || w->help_text < 0) return;
  const char* text = g_ui_hooks.script_text ? g_ui_hooks.script_text(w->help_text) : nullptr;
  if (!text) return;
  void* font = ui_find_symbol(k_popup_tooltip_font_symbol);
  int16_t tw = 0, th = 0;
  if (font && *static_cast<void**>(font))
    text_measure(text, static_cast<const Font*>(*static_cast<void**>(font)), &tw, &th);
  // Centred on the mouse with 5 pixels of margin. A text of 60 by 10 gives a box of 70 by 20
  // starting 35 left of and 24 above the mouse, so its bottom edge ends 4 pixels above it.
  Widget* t = ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, widget_popup_tick, ui_paint_text_centered_lit,
                               int16_t(g_mouse_x - (tw + 10) / 2), int16_t(g_mouse_y - th - 14), int16_t(tw + 10),
                               int16_t(th + 10), 0);
  if (t == &g_ui_spare_widget) return;
  t->font = font;
  t->text = text;
  t->flags |= WIDGET_PRESSED | WIDGET_DRAGGABLE | WIDGET_DRAGGING;
  t->value = (float)g_mouse_x;
  t->maximum = (float)g_mouse_y;
  g_ui_hover = t;
  ui_clamp_to_screen(t);
}

// Any of the three buttons keeps this pop-up alive, whereas the contact label follows the left one
// alone.
uint8_t widget_popup_tick(Widget* w) {
  if (!any_held()) ui_mark_delete(w);
  return ui_widget_default_tick(w);
}

// ---- Object information pop-up ----------------------------------------------------------------

Widget* widget_popup_object_panel(WorldObject* obj) {
  if (!obj || !obj_pilot(obj)) return nullptr;
  // The panel's painter shows a contact entry: the pop-up holds the craft's.
  ContactEntry* entry = nullptr;
  for (ContactEntry& e : g_contacts)
    if (e.object == obj && !entry) entry = &e;
  if (!entry) return nullptr;
  Widget* w = ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, widget_popup_tick, hud_paint_object_panel,
                               (int16_t)g_mouse_x, (int16_t)g_mouse_y, POPUP_PANEL_W, POPUP_PANEL_H, 0);
  if (w == &g_ui_spare_widget) return nullptr;
  w->colour = POPUP_PANEL_COLOUR;
  // Points at the entry in g_contacts itself, not at a copy.
  w->user = reinterpret_cast<intptr_t>(entry);
  ui_clamp_to_screen(w);
  return w;
}

bool flight_view_hover_object(Widget* view) {
  if (!view) return false;
  int16_t x = 0, y = 0;
  ui_layout(view, &x, &y);
  WorldObject* obj = flight_view_pick_object(x, y, int16_t(x + view->w), int16_t(y + view->h));
  return obj && widget_popup_object_panel(obj);
}

void flight_help_press(Widget* w) {
  // The click handler is what identifies a main view. If no panel opens, the press falls through
  // to the tool tip.
  if (w && w->on_click == flight_view_click_target && flight_view_hover_object(w)) return;
  widget_tooltip_show(w);
}

// ---- Picking --------------------------------------------------------------------------------

WorldObject* flight_view_pick_object(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  // Part rectangles are relative to the view's centre. With the centre at 160 and a rectangle from
  // 10 to 30, a mouse x from 162 to 198 hits.
  const int32_t cx = ((int32_t)x0 + x1) / 2, cy = ((int32_t)y0 + y1) / 2;
  float best = 1e38f;
  WorldObject* result = nullptr;
  // The list is circular with g_world_objects as its head, so reaching the head again ends the
  // walk.
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    if (o == g_player_craft || !obj_pilot(o) || !o->controller || !o->controller->root) continue;
    const int16_t* r = o->controller->root->screen_rect;
    if (g_mouse_x < cx + r[0] - POPUP_SLACK || g_mouse_x > cx + r[2] + POPUP_SLACK) continue;
    if (g_mouse_y < cy + r[1] - POPUP_SLACK || g_mouse_y > cy + r[3] + POPUP_SLACK) continue;
    if (!rect_is_current(o, r)) continue;
    const WorldObject* c = g_controlled_object;
    // Without a controlled body every distance is 0, and the strict comparison then keeps the
    // first craft that matches.
    const float d = c && c->body ? obj_distance(o, c, nullptr) : 0.0f;
    if (d < best) {
      best = d;
      result = o;
    }
  }
  return result;
}

void flight_view_click_target(Widget* view) {
  if (!view) return;
  int16_t x = 0, y = 0;
  ui_layout(view, &x, &y);
  // An open log page swallows the click even when no log handler is installed, so nothing behind
  // it is picked.
  if (g_log_panel_open) {
    if (g_cockpit_hooks.log_click) g_cockpit_hooks.log_click();
    return;
  }
  WorldObject* obj = flight_view_pick_object(x, y, int16_t(x + view->w), int16_t(y + view->h));
  if (!obj) {
    if (g_tac_grid_mode && g_cheat_keys) tac_copy_position();
    return;
  }
  // Done before the contact search: a craft without an entry still becomes the target, while the
  // current contact stays as it was.
  tac_set_target(g_tac_camera, obj);
  for (ContactEntry& e : g_contacts) {
    if (e.object != obj) continue;
    // Must precede the label, which copies this pointer into its user field. If the label cannot
    // be made, the target and contact remain chosen.
    g_current_contact = &e;
    contacts_refresh_now();
    widget_popup_contact(obj);
    return;
  }
}
