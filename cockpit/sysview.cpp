// The ship-systems screen: its binding, the selection and its keys, the schematic's
// paint and pick, the group lists with their dragged labels, the repair slots, the
// priority swap, the filters and the gauges.
#include "cockpit/sysview.h"

#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "app/input.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "cockpit/readouts.h"
#include "cockpit/popups.h"
#include "cockpit/vector.h"
#include "gfx/font.h"
#include "math/mat4.h"
#include "gfx/raster.h"
#include "gfx/text.h"
#include "r3d/core/r3d_pixbuf.h"
#include "scene/cam.h"
#include "scene/lwo.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "script/sym.h"
#include "ui/widget.h"
#include "world/readouts.h"
#include "world/shipsys.h"
#include "world/step.h"

ShipSystem* g_sysview_selected;
// The systems view shows: the script's ship-system panels are gated by the same byte.
uint8_t& g_sysview_ready = g_sysview_visible;
int16_t g_sysview_group = 1;
const char* g_sysview_group_names[SYSVIEW_GROUPS];
uint16_t g_sysview_group_bits[SYSVIEW_GROUPS] = {2, 4, 8, 16, 32};
float g_sysview_default_span = SYSVIEW_SPAN;
const char* const k_sysview_default_system = "Main engine";
const char* const k_sysview_gauge_systems[3] = {"Coolant", "Reactor", "Jump drive"};

namespace {

// The list and slot painters' colours.
constexpr uint8_t C_TEXT = 135, C_BRIGHT = 255, C_FRAME = 47;

Widget* named(const char* name) {
  Widget* w = ui_widget_named(name);
  if (!w) dbg_printf("ship-systems screen: no widget is named %s; what binds to it is skipped", name);
  return w;
}

int32_t order_count() { return shipsys_order_count(g_systems_craft); }

ShipSystem* first_system() {
  return g_systems_craft && g_systems_craft->body ? g_systems_craft->body->systems : nullptr;
}

// The selected system's position in the order (the count when it is not there).
int32_t selected_position() {
  const int32_t n = order_count();
  for (int32_t i = 0; i < n; i++)
    if (g_shipsys_order[size_t(i)] == g_sysview_selected && g_sysview_selected) return i;
  return n;
}

// The order entry at p, or the craft's first system when p holds none; then the focus.
void select_position(int32_t p) {
  ShipSystem* s = p >= 0 && p < order_count() ? g_shipsys_order[size_t(p)] : nullptr;
  g_sysview_selected = s ? s : first_system();
  sysview_focus_selection();
}

// The members of group g in the order, by position: the i-th member's position, the
// member count.
int32_t group_members(int16_t g, int32_t* positions) {
  int32_t count = 0;
  for (int32_t i = 0; i < order_count(); i++) {
    const ShipSystem* s = g_shipsys_order[size_t(i)];
    if (s && s->subkind == g) positions[count++] = i;
  }
  return count;
}

// The selection's place within its group: its member index (-1 when it has none) and
// the group's member positions.
int32_t place_in_group(int16_t* group, int32_t* positions, int32_t* count) {
  const int32_t p = selected_position();
  *group = g_sysview_selected ? g_sysview_selected->subkind : 0;
  *count = group_members(*group, positions);
  for (int32_t i = 0; i < *count; i++)
    if (positions[i] == p) return i;
  return -1;
}

bool shown(const VectorNode* n) { return n && (n->filter & g_vec_filter); }

const Font* label_font() {
  void* entry = scr_symbol_data(k_popup_label_font_symbol);
  return entry ? static_cast<const Font*>(*static_cast<void* const*>(entry)) : nullptr;
}

// ---- Painters ------------------------------------------------------------------------------

void frame(const Widget* w, uint8_t fill, uint8_t edge) {
  const ClipRect clip = ui_screen_clip();
  ui_fill(&clip, fill, w->rect.left, w->rect.top, w->rect.right, w->rect.bottom);
  ui_draw_frame(g_back_buffer, edge, w->rect.left, w->rect.top, w->rect.right, w->rect.bottom);
}

void text_at(const Widget* w, int16_t x, int16_t baseline, const char* text, uint8_t colour) {
  const Font* f = hud_widget_font(w);
  if (!f || !text) return;
  ClipRect inside;
  const ClipRect clip = ui_screen_clip();
  if (!ui_widget_in_clip(&clip, w, &inside)) return;
  int16_t tx = x, ty = baseline;
  text_draw(g_back_buffer, &tx, &ty, text, f, colour, &inside);
}

// A button: its caption in the widget's font, framed brighter under the mouse.
void paint_button(Widget* w) {
  int16_t x, y;
  if (!ui_layout(w, &x, &y)) return;
  frame(w, 0, (w->flags & WIDGET_HOVER) ? C_BRIGHT : C_FRAME);
  text_at(w, int16_t(w->rect.left + 4), int16_t(w->rect.bottom - 3), static_cast<const char*>(w->text), C_TEXT);
}

// The schematic, the lists and the mode buttons follow the selection and the mode: painted
// every frame while the screen shows.
uint8_t repaint_tick(Widget* w) {
  ui_repaint(w);
  return ui_widget_default_tick(w);
}

// Shown while the display mode is not 0 (the gate reads its low byte: modes 0..2).
void gate_on_mode(Widget* w) {
  w->flags |= WIDGET_GATED;
  w->gate = reinterpret_cast<const uint8_t*>(&g_vec_colour_mode);
}

ShipSystem* gauge_system(Widget* w, const char* name) {
  if (!w->user) w->user = reinterpret_cast<intptr_t>(shipsys_find(g_systems_craft, name));
  return reinterpret_cast<ShipSystem*>(w->user);
}

// Steps 1 to 3 of the schematic's paint over targets already open.
void draw_schematic(Widget* w, float default_span) {
  g_sysview_default_span = default_span;
  if (!g_sysview_ready) sysview_ensure_selection();
  if (!g_vec_selected) g_vec_selected = g_vec_root.child;
  if (!g_view_colour_target) return;
  if (g_back_buffer) {
    g_view_colour_target->pixels = g_back_buffer->pixels;
    if (g_screen_pixelmap) g_screen_pixelmap->pixels = g_back_buffer->pixels;
  }
  r3d_pix_fill(g_view_colour_target, 0);
  vec_draw_degree_grid(g_vec_view_x, g_vec_view_y, g_vec_view_span);
  if (g_vec_root.child) vec_draw_tree(g_vec_root.child, g_vec_view_x, g_vec_view_y, g_vec_view_span, -1, 0);
  vec_drift_step();
  (void)w;
}

}  // namespace

// ---- Binding and switching ------------------------------------------------------------------

void flight_screen_systems_bind() {
  if (Widget* w = named("fs_leave")) {
    w->on_select = flight_systems_leave;
    w->paint = paint_button;
  }
  if (Widget* w = ui_widget_named("fs_mouse_dx")) w->tick = flight_gauge_mouse_dx;
  if (Widget* w = ui_widget_named("fs_mouse_dy")) w->tick = flight_gauge_mouse_dy;
  if (Widget* w = named("fs_view")) {
    w->paint = sysview_draw;
    w->tick = repaint_tick;
    w->on_click = sysview_click_pick;
    w->on_special = sysview_view_reset;
  }
  if (Widget* w = named("fs_next")) {
    w->on_select = sysview_select_next;
    w->state = 255;
    w->paint = paint_button;
  }
  for (int16_t i = 0; i < SYSVIEW_GROUPS; i++)
    g_sysview_group_names[i] = flight_game_text(int16_t(SYSVIEW_TEXT_GROUPS + i));
  for (int16_t i = 0; i < SYSVIEW_GROUPS; i++) g_sysview_group_bits[i] = uint16_t(2 << i);
  char name[24];
  for (int16_t n = 0; n < SYSVIEW_SLOTS; n++) {
    std::snprintf(name, sizeof name, "fs_slot%d", int(n));
    if (Widget* w = named(name)) {
      w->paint = ui_paint_value_slider;
      w->value = float(n);
      w->flags |= WIDGET_DROP_TARGET;
      w->on_drop = sysview_assign_slot;
    }
  }
  // A filter is one widget: pressed it switches its group's outlines, painted it names the
  // group, framed while the group shows.
  for (int16_t i = 0; i < SYSVIEW_GROUPS; i++) {
    std::snprintf(name, sizeof name, "fs_filter%d", int(i));
    if (Widget* w = named(name)) {
      w->on_select = sysview_filter_click;
      w->paint = ui_paint_choice_item;
      sysview_filter_init(w, i);
    }
  }
  // The lists' container draws nothing and leaves the clicks to the schematic under it.
  if (Widget* w = ui_widget_named("fs_lists")) w->hit_test = ui_hit_never;
  for (int16_t g = 1; g <= SYSVIEW_GROUPS; g++) {
    std::snprintf(name, sizeof name, "fs_group%d", int(g));
    if (Widget* w = named(name)) {
      w->on_click = sysview_list_click;
      w->paint = ui_paint_value_list;
      w->tick = repaint_tick;
      w->value = float(g);
      gate_on_mode(w);
    }
  }
  if (Widget* w = named("fs_priority")) {
    w->on_select = sysview_priority_up;
    w->paint = paint_button;
  }
  if (Widget* w = named("fs_column")) {
    w->paint = ui_paint_choice_row;
    gate_on_mode(w);
  }
  for (int16_t k = 0; k < 3; k++) {
    std::snprintf(name, sizeof name, "fs_mode%d", int(k));
    if (Widget* w = named(name)) {
      w->on_select = flight_set_list_index;
      w->value = float(k);
      w->paint = ui_paint_choice_item_b;
      w->tick = repaint_tick;
    }
  }
  if (Widget* w = named("fs_temp")) w->tick = flight_gauge_system_temperature, w->paint = ui_paint_level_bar_c;
  if (Widget* w = named("fs_output")) w->tick = flight_gauge_system_output, w->paint = ui_paint_level_bar_b;
  if (Widget* w = named("fs_output_b")) w->tick = flight_gauge_system_output_b, w->paint = ui_paint_level_bar_b;
  if (Widget* w = named("fs_hull")) w->tick = flight_gauge_hull, w->paint = ui_paint_level_bar_b;
}

void flight_systems_leave(Widget* w) {
  // The common clean-up first, then the cockpit's way out to the front end.
  flight_screen_leave_common();
  flight_screen_leave(w);
}

void flight_show_systems(Widget*) {
  flight_screen_leave_common();
  if (g_cockpit_hooks.screen_switch) g_cockpit_hooks.screen_switch(g_flight_screen_names[FLIGHT_STATE_SYSTEMS]);
  g_flight_screen_state = FLIGHT_STATE_SYSTEMS;
  g_view_aim_flag = 0;
}

// ---- Selection -------------------------------------------------------------------------------

void sysview_select_default() {
  g_sysview_selected = shipsys_find(g_systems_craft, k_sysview_default_system);
  g_sysview_ready = 0;
}

void sysview_ensure_selection() {
  if (!g_sysview_selected) g_sysview_selected = first_system();
  g_sysview_ready = 255;
}

void sysview_leave() { g_sysview_ready = 0; }

void sysview_focus_selection() {
  if (!g_sysview_selected || !g_sysview_selected->display_node) return;
  g_vec_selected = g_sysview_selected->display_node;
  vec_fit_view(g_vec_selected, 0.0f, 0.0f);
}

void sysview_select_next(Widget*) {
  const int32_t n = order_count(), p = selected_position();
  select_position(p + 1 >= n ? 0 : p + 1);
}

void sysview_select_prev(Widget*) {
  const int32_t n = order_count(), p = selected_position();
  select_position(p <= 0 ? n - 1 : p - 1);
}

// Within a group the selection steps through the group's members in the order and wraps
// at the group's ends (the members are found in the order as it stands, so that the
// steps follow a re-sorted order and groups of a new size).
void sysview_select_prev_in_group(Widget*) {
  int32_t positions[SHIPSYS_ORDER_SIZE], count = 0;
  int16_t g = 0;
  const int32_t i = place_in_group(&g, positions, &count);
  select_position(count == 0 ? -1 : positions[i <= 0 ? count - 1 : i - 1]);
}

void sysview_select_next_in_group(Widget*) {
  int32_t positions[SHIPSYS_ORDER_SIZE], count = 0;
  int16_t g = 0;
  const int32_t i = place_in_group(&g, positions, &count);
  select_position(count == 0 ? -1 : positions[i < 0 || i + 1 >= count ? 0 : i + 1]);
}

namespace {
// The next or previous group at the same member index, at most the group's last; only
// the selected system changes (the schematic keeps its selection and view).
void group_step(int32_t step) {
  int32_t positions[SHIPSYS_ORDER_SIZE], count = 0;
  int16_t g = 0;
  int32_t i = place_in_group(&g, positions, &count);
  if (i < 0) i = 0;
  int16_t h = int16_t(g + step);
  if (h < 1) h = SYSVIEW_GROUPS;
  if (h > SYSVIEW_GROUPS) h = 1;
  const int32_t m = group_members(h, positions);
  ShipSystem* s = m > 0 ? g_shipsys_order[size_t(positions[i < m ? i : m - 1])] : nullptr;
  g_sysview_selected = s ? s : first_system();
}
}  // namespace

void sysview_group_prev(Widget*) { group_step(-1); }
void sysview_group_next(Widget*) { group_step(1); }

// ---- The schematic -----------------------------------------------------------------------------

namespace {
// The message box's text over the view, in a box of 360 by 80 at (dx, dy) from the view's
// corner, drawn only when the box fits in the view (as the tactical display does): on the
// weapons screen's small view it would run on over the buttons beside it and repeat the
// text the main view shows.
void draw_message_box(const ClipRect& view, int32_t dx, int32_t dy) {
  if (!g_tbox_shown || !g_cockpit_hooks.tbox_draw) return;
  const int32_t x = view.left + dx, y = view.top + dy;
  if (x + 360 > view.right || y + 80 > view.bottom) return;
  g_cockpit_hooks.tbox_draw(int16_t(x), int16_t(y), 360, 80);
}
}  // namespace

void sysview_draw(Widget* w) {
  if (!w) return;
  view3d_create_targets(w);
  g_view_depth_target = static_cast<PixelBuffer*>(w->view_depth);
  g_view_colour_target = static_cast<PixelBuffer*>(w->view_colour);
  draw_schematic(w, SYSVIEW_SPAN);
  const ClipRect clip = g_clip_rect;
  draw_message_box(clip, 11, g_vec_colour_mode ? 144 : 23);
  g_view_rect_screen = clip;
  ui_invalidate_overlapping(w);
  if (g_screen_jam_ticks && g_back_buffer) {
    gfx_jitter_rect(g_back_buffer, int8_t(g_screen_jam_ticks / 10 > 127 ? 127 : g_screen_jam_ticks / 10), w->rect.left,
                    w->rect.top, w->rect.right, w->rect.bottom);
    ui_repaint(w);
  }
  view3d_release_targets(w);
  g_view_colour_target = g_view_depth_target = nullptr;
}

void sysview_draw_small(Widget* w) {
  if (!w) return;
  const uint16_t filter = g_vec_filter;
  g_vec_filter = SYSVIEW_SMALL_FILTER;
  g_view_colour_target = static_cast<PixelBuffer*>(w->view_colour);
  g_view_depth_target = static_cast<PixelBuffer*>(w->view_depth);
  draw_schematic(w, SYSVIEW_SMALL_SPAN);
  draw_message_box(g_clip_rect, 4, 10);
  ui_invalidate_overlapping(w);
  g_vec_filter = filter;
}

float sysview_area_at(VectorNode* node, float x, float y) { return vec_piece_area_at(node, x, y); }

ShipSystem* sysview_pick_at(float mx, float my) {
  ShipSystem* best = nullptr;
  float best_area = 1e10f;
  for (ShipSystem* s = first_system(); s; s = s->next) {
    if (!shown(s->display_node)) continue;
    const float a = sysview_area_at(s->display_node, mx, my);
    if (a > SYSVIEW_MIN_AREA && a < best_area) best = s, best_area = a;
  }
  return best && best != &g_ship_systems[SYSVIEW_HULL_RECORD] ? best : nullptr;
}

void sysview_click_pick(Widget* w) {
  const int32_t width = w->rect.right - w->rect.left;
  if (width <= 0) return;
  const int32_t cx = (w->rect.left + w->rect.right) / 2, cy = (w->rect.top + w->rect.bottom) / 2;
  const float mx = float(int16_t(g_mouse_x - cx)) * g_vec_view_span / float(width) + g_vec_view_x;
  const float my = float(int16_t(g_mouse_y - cy)) * g_vec_view_span / float(width) + g_vec_view_y;
  ShipSystem* s = sysview_pick_at(mx, my);
  if (s) {
    VectorNode* n = s->display_node;
    g_vec_selected = n;
    g_sysview_selected = n->item ? n->item : s;
    vec_fit_view(n, mx - n->x, my - n->y);
    return;
  }
  sysview_view_reset(nullptr);
}

void sysview_view_reset(Widget*) {
  g_vec_target_x = g_vec_target_y = 0.0f;
  g_vec_target_span = g_sysview_default_span;
}

// ---- Lists, slots, priority and filters ---------------------------------------------------------

void sysview_list_click(Widget* w) {
  int16_t x, y;
  if (!ui_layout(w, &x, &y)) return;
  const int16_t g = int16_t(w->value);
  int32_t row = 0;
  for (int32_t i = 0; i < order_count(); i++) {
    ShipSystem* s = g_shipsys_order[size_t(i)];
    if (!s || s->subkind != g) continue;
    const int32_t b = w->rect.top + SYSVIEW_LIST_FIRST + SYSVIEW_LIST_STEP * row;
    row++;
    if (!(b - 10 < g_mouse_y && g_mouse_y < b)) continue;
    g_sysview_group = g;
    g_sysview_selected = s;
    if (s->display_node) {
      g_vec_selected = s->display_node;
      vec_fit_view(s->display_node, 0.0f, 0.0f);
    }
    sysview_label_popup(s);
    return;
  }
}

Widget* sysview_label_popup(ShipSystem* s) {
  if (!s || !s->name) return nullptr;
  const Font* f = label_font();
  int16_t tw = 0, th = 0;
  if (f) text_measure(s->name, f, &tw, &th);
  Widget* w = ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, widget_drag_tick, ui_paint_text_outlined,
                               int16_t(g_mouse_x - 4), int16_t(g_mouse_y - 4), int16_t(tw + 4), 12, 0);
  if (!w || w == &g_ui_spare_widget) return nullptr;
  w->font = scr_symbol_data(k_popup_label_font_symbol);
  w->text = s->name;
  w->user = reinterpret_cast<intptr_t>(s);
  w->flags |= WIDGET_PRESSED | WIDGET_DRAGGABLE | WIDGET_DRAGGING;
  w->on_select = widget_drag_drop;
  g_ui_hover = w;
  return w;
}

void sysview_put_in_slot(int16_t n, ShipSystem* s) {
  if (n < 0 || n >= g_repair_slot_count || !s) return;
  RepairSlot& slot = g_repair_slots[size_t(n)];
  g_repair_slot_pinned[size_t(n)] = SHIPSYS_PINNED;
  if (slot.system == s) return;
  if (slot.system) slot.system->repair_slot = nullptr;
  // A system already in another slot leaves it: two slots would repair it while it
  // names only one.
  if (RepairSlot* old = s->repair_slot) {
    const ptrdiff_t k = old - g_repair_slots.data();
    old->system = nullptr;
    if (k >= 0 && k < SHIPSYS_REPAIR_SLOT_ROOM) g_repair_slot_pinned[size_t(k)] = 0;
  }
  slot.system = s;
  s->repair_slot = &slot;
}

void sysview_assign_slot(Widget* w, Widget* d) {
  if (!w || !d) return;
  sysview_put_in_slot(int16_t(w->value), reinterpret_cast<ShipSystem*>(d->user));
  ui_repaint(w);
}

void sysview_assign_selection(int16_t n) { sysview_put_in_slot(n, g_sysview_selected); }

void sysview_priority_up(Widget*) {
  const int16_t g = g_sysview_group, h = int16_t(g - 1);
  if (g <= 1 || g > SYSVIEW_GROUPS) return;
  const int32_t n = order_count();
  for (int32_t i = 0; i < n; i++)
    if (ShipSystem* s = g_shipsys_order[size_t(i)]; s && s->subkind == h) s->subkind = -1;
  for (int32_t i = 0; i < n; i++)
    if (ShipSystem* s = g_shipsys_order[size_t(i)]; s && s->subkind == g) s->subkind = h;
  for (int32_t i = 0; i < n; i++)
    if (ShipSystem* s = g_shipsys_order[size_t(i)]; s && s->subkind == -1) s->subkind = g;
  g_shipsys_resort = 255;
  std::swap(g_sysview_group_names[g - 1], g_sysview_group_names[h - 1]);
  std::swap(g_sysview_group_bits[g - 1], g_sysview_group_bits[h - 1]);
  g_sysview_group = h;
  ui_invalidate_all();
}

void sysview_filter_init(Widget* w, int16_t i) {
  if (!w || i < 0 || i >= SYSVIEW_GROUPS) return;
  w->value = float(i);
  w->state = (g_sysview_group_bits[i] & g_vec_filter) ? 255 : 0;
}

void sysview_filter_click(Widget* w) {
  const int32_t i = int32_t(w->value);
  if (i < 0 || i >= SYSVIEW_GROUPS) return;
  g_vec_filter ^= g_sysview_group_bits[i];
  w->state = uint8_t(~w->state);
  ui_repaint(w);
}

// ---- Object handlers of a viewer object --------------------------------------------------------

void sysview_zoom_keys(WorldObject* obj) {
  Body* b = obj ? obj->body : nullptr;
  if (!b) return;
  if (g_key_table[SYSVIEW_ZOOM_KEY_IN]) b->matrix.m[14] -= SYSVIEW_K_Z1;
  if (g_key_table[SYSVIEW_ZOOM_KEY_OUT]) b->matrix.m[14] -= SYSVIEW_K_Z2;
}

void sysview_edge_pan(WorldObject* obj) {
  if (!obj) return;
  obj->pitch /= SYSVIEW_K_E;
  obj->yaw /= SYSVIEW_K_E;
  const ClipRect& r = g_clip_rect;
  if (r.right <= r.left || r.bottom <= r.top) return;
  if (g_mouse_x < r.left || g_mouse_x > r.right || g_mouse_y < r.top || g_mouse_y > r.bottom) return;
  obj->yaw = (float(g_mouse_x - r.left) / float(r.right - r.left) - SYSVIEW_K_C) * SYSVIEW_K_EX;
  obj->pitch = (float(g_mouse_y - r.top) / float(r.bottom - r.top) - SYSVIEW_K_C) * SYSVIEW_K_EY;
}

void sysview_rotate_view(WorldObject* obj) {
  Body* b = obj ? obj->body : nullptr;
  if (!b) return;
  b->move_time = g_time_ticks;
  const float k = g_frame_seconds * SYSVIEW_K_T / SYSVIEW_K_R;
  // About its own axes: the translation stays.
  mat4_rotate_z(obj->roll * k, &b->matrix);
  mat4_rotate_x(obj->pitch * k, &b->matrix);
  mat4_rotate_y(obj->yaw * k, &b->matrix);
}

// ---- Gauges ----------------------------------------------------------------------------------------

uint8_t flight_gauge_system_output(Widget* w) {
  const ShipSystem* s = gauge_system(w, k_sysview_gauge_systems[1]);
  return s ? flight_gauge_tick(w, s->output * SYSVIEW_OUTPUT_FACTOR, 1000.0f) : ui_widget_default_tick(w);
}

uint8_t flight_gauge_system_temperature(Widget* w) {
  const ShipSystem* s = gauge_system(w, k_sysview_gauge_systems[0]);
  return s ? flight_gauge_tick(w, s->temperature, 2500.0f) : ui_widget_default_tick(w);
}

uint8_t flight_gauge_system_output_b(Widget* w) {
  const ShipSystem* s = gauge_system(w, k_sysview_gauge_systems[2]);
  return s ? flight_gauge_tick(w, s->output, 95000.0f) : ui_widget_default_tick(w);
}

uint8_t flight_gauge_hull(Widget* w) {
  const Body* b = g_controlled_object ? g_controlled_object->body : nullptr;
  return flight_gauge_tick(w, b ? float(b->health) : 0.0f, 100.0f);
}
