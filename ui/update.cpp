// The per-frame widget update: hover, press, drag, click and select from the mouse, the
// ticks in z-order and the sweep; the default tick; the reduced pass of the inside view;
// the banner; and the frame's service slots the widgets fill.
#include "app/app.h"
#include "app/input.h"
#include "display/display.h"
#include "ui/widget.h"

const uint8_t* g_ui_keys;
uint8_t g_ui_overlays_drawn;
int16_t g_ui_last_mouse_x, g_ui_last_mouse_y;
uint8_t* const* g_ui_frame_keys;
const char* const k_ui_banner_font_symbol = "banner_font";

namespace {

// A widget's repaint on hover, press and release also repaints its children and the
// widgets above it that it overlaps: a panel repainted alone would paint over the texts
// that lie on it, and they would stay hidden until the next full repaint.
void repaint(Widget* w) { ui_invalidate_overlapping(w); }

bool inside_view() { return g_ui_hooks.inside_view && g_ui_hooks.inside_view(); }

const uint8_t* frame_keys() {
  if (g_ui_frame_keys) return *g_ui_frame_keys;
  return input_key_table();
}

// The presses and releases of both buttons not yet served go unserved.
void drop_waiting_presses() { g_left_presses = g_left_releases = g_right_held = g_right_releases = 0; }

// Step 7: the topmost widget under the mouse becomes the hover widget, unless a button is
// held (then the hover widget stays, so a drag keeps its widget). A left press not yet
// served, with no widget pressed, is a hold that starts in this frame, where the mouse is
// now: the pointer may have come onto its widget in the same frame (a quick flick, a
// tablet's jump), and the press belongs to that widget, not to the one the mouse left.
void update_hover(const uint8_t* keys) {
  const bool hover_pressed = g_ui_hover && (g_ui_hover->flags & WIDGET_PRESSED);
  const bool starting =
      keys[INPUT_KEY_MOUSE_LEFT] && !keys[INPUT_KEY_MOUSE_RIGHT] && g_left_presses > 0 && !hover_pressed;
  if (!starting && (keys[INPUT_KEY_MOUSE_LEFT] || keys[INPUT_KEY_MOUSE_RIGHT])) return;
  if (!g_current_screen) return;
  Widget* hit = nullptr;
  for (Widget* w = g_current_screen->list; w; w = w->next) {
    w->flags &= ~(uint32_t)WIDGET_HOVER;
    if (w->hit_test && w->hit_test(w, g_mouse_x, g_mouse_y)) hit = w;
  }
  if (!hit) {
    // Moved off every widget, the mouse keeps its hover widget; but a press made where no
    // widget is (held, or pressed and let go within the frame) is no widget's, not that of
    // the widget the mouse left, and its release with it: with no hover widget, the
    // buttons' step that follows drops them.
    if (g_left_presses > 0 && !hover_pressed && g_ui_hover) {
      if (g_ui_hover != g_ui_root) repaint(g_ui_hover);
      g_ui_hover = nullptr;
    }
    return;
  }
  hit->flags |= WIDGET_HOVER;
  if (hit == g_ui_hover) return;
  // A new hover widget discards the presses and releases not yet served, but for the
  // press that starts over it.
  if (!starting) drop_waiting_presses();
  if (g_ui_hover && g_ui_hover != g_ui_root) repaint(g_ui_hover);
  g_ui_hover = hit;
  if (hit != g_ui_root) repaint(hit);
}

// Step 8: press, drag, then one click and one select a frame.
void update_buttons(const uint8_t* keys, int16_t dx, int16_t dy) {
  Widget* w = g_ui_hover;
  if (!w || w == g_ui_root) {
    // A press or release over the background, or where no widget is, is nobody's: it goes
    // now, so that a hold that began there never passes to the widget the pointer is
    // dragged onto. The right button's go with the left's, as they go when the hover
    // widget changes.
    drop_waiting_presses();
    return;
  }
  bool left_down = keys[INPUT_KEY_MOUSE_LEFT] != 0;
  if (!(w->flags & WIDGET_PRESSED)) {
    if (left_down) {
      repaint(w);
      w->flags |= WIDGET_PRESSED;
    }
  } else {
    if (w->flags & WIDGET_DRAGGABLE) {
      w->flags |= WIDGET_DRAGGING;
      w->x = (int16_t)(w->x + dx);
      w->y = (int16_t)(w->y + dy);
      ui_clamp_to_screen(w);
      if (dx != 0 || dy != 0) ui_invalidate_all();
    }
    if (!left_down) {
      repaint(w);
      w->flags &= ~(uint32_t)(WIDGET_PRESSED | WIDGET_DRAGGING);
    }
  }
  if (g_left_presses > 0) {
    if (g_ui_hooks.play_sound) g_ui_hooks.play_sound(UI_CLICK_SOUND);
    if (g_ui_help_mode) {
      if (w->help_text >= 0 && g_ui_hooks.tooltip_show) g_ui_hooks.tooltip_show(w);
    } else {
      w->flags |= WIDGET_CLICK_PENDING;
    }
    g_left_presses--;
  }
  if (g_left_releases > 0) {
    repaint(w);
    if (!g_ui_help_mode) w->flags |= WIDGET_SELECT_PENDING;
    g_left_releases--;
  }
}

// The scratch record through which the inside view paints the target panel.
Widget s_target_panel;
// The scratch record of the loading bar.
Widget s_loading_bar;

}  // namespace

uint8_t ui_widget_default_tick(Widget* w) {
  const MsgRecord* message = msg_fetch(w->mailbox);
  if (message && message->type == MSG_WIDGET_CLOSE) {
    ui_mark_delete(w);
    return 0;
  }
  if (w->flags & WIDGET_CLICK_PENDING) {
    w->flags &= ~(uint32_t)WIDGET_CLICK_PENDING;
    if (w->on_click) w->on_click(w);
  }
  if (w->flags & WIDGET_SELECT_PENDING) {
    w->flags &= ~(uint32_t)WIDGET_SELECT_PENDING;
    if (w->status_text >= 0 && g_ui_hooks.ticker_post) {
      const char* text = g_ui_hooks.script_text ? g_ui_hooks.script_text(w->status_text) : nullptr;
      if (text) g_ui_hooks.ticker_post(text, UI_STATUS_TICKS);
    }
    if (w->on_select) w->on_select(w);
  }
  if (w->flags & WIDGET_SPECIAL_PENDING) {
    w->flags &= ~(uint32_t)WIDGET_SPECIAL_PENDING;
    if (w->on_special) w->on_special(w);
  }
  if ((w->flags & WIDGET_GATED) && w->gate && *w->gate == 0) return 255;
  if (w->redraw == 0) return 255;
  if ((w->flags & WIDGET_HIDE_UNDER_COMMS) && g_ui_hooks.comms_clip_playing && g_ui_hooks.comms_clip_playing())
    return 255;
  w->redraw--;
  if (w->paint) w->paint(w);
  return 255;
}

void ui_update() {
  g_ui_overlays_drawn = 0;
  // 1. The jitter countdown (held while the player's craft says so), at most 300.
  if (g_ui_jitter_ticks > 0 && !(g_ui_hooks.jitter_hold && g_ui_hooks.jitter_hold())) {
    int32_t left = (int32_t)g_ui_jitter_ticks - g_frame_ticks;
    g_ui_jitter_ticks = (int16_t)(left < -32768 ? -32768 : left);
  }
  if (g_ui_jitter_ticks > UI_JITTER_MAX) g_ui_jitter_ticks = UI_JITTER_MAX;
  if (g_ui_jitter_ticks < 0) g_ui_jitter_ticks = 0;
  // 2. A repaint asked for during the last frame repaints everything now.
  if (g_ui_repaint_request) {
    g_ui_repaint_all = 255;
    g_ui_repaint_request = 0;
  }
  // 3.
  if (g_ui_hooks.frame_begin) g_ui_hooks.frame_begin();
  // 4. The drag delta.
  int16_t dx = (int16_t)(g_mouse_x - g_ui_last_mouse_x);
  int16_t dy = (int16_t)(g_mouse_y - g_ui_last_mouse_y);
  g_ui_last_mouse_x = (int16_t)g_mouse_x;
  g_ui_last_mouse_y = (int16_t)g_mouse_y;
  // 5.
  g_ui_keys = frame_keys();
  if (!g_ui_keys) return;
  // 6. The inside view draws only the main view.
  if (inside_view()) {
    g_ui_current_widget = g_main_view_widget;
    ui_update_modal_view();
    ui_sweep_deleted();
    return;
  }
  update_hover(g_ui_keys);
  update_buttons(g_ui_keys, dx, dy);
  // 9. The ticks in z-order; the next widget is taken before the tick runs.
  for (Widget* w = g_current_screen ? g_current_screen->list : nullptr; w;) {
    Widget* next = w->next;
    if (g_ui_repaint_all) ui_repaint(w);
    if (w->tick) {
      g_clip_rect = w->rect;
      g_ui_current_widget = w;
      g_ui_ticking = w;
      w->tick(w);
      g_ui_ticking = nullptr;
    }
    if (inside_view() || g_movie_mode) break;
    w = next;
  }
  // 10.
  g_ui_repaint_all = 0;
  if (g_ui_hooks.frame_end) g_ui_hooks.frame_end();
  // 11.
  ui_sweep_deleted();
}

void ui_update_modal_view() {
  Widget* view = g_main_view_widget;
  if (!view) return;
  int16_t left, top;
  if (!ui_layout(view, &left, &top)) return;
  const UiHooks& h = g_ui_hooks;
  auto tbox_active = [&h] { return h.tbox_active && h.tbox_active(); };
  auto state = [&h] { return h.presentation_state ? h.presentation_state() : (int16_t)0; };
  if (state() != 0) {
    if (h.view_render) h.view_render(view);
    if (h.debrief_draw) h.debrief_draw();
    if (state() == 2) {
      if (tbox_active() && h.tbox_draw) ui_draw_page_box(h.tbox_draw, left, top, view->w);
      if (!tbox_active() && state() == 2 && h.request_end) h.request_end();
    }
    return;
  }
  bool status_view = h.flight_screen_state && h.flight_screen_state() == 3 && h.status_view_on && h.status_view_on();
  if (status_view) {
    if (h.tac_paint_status) h.tac_paint_status(view);
  } else {
    ui_draw_view_overlays(view);
    if (h.paint_message_strip) h.paint_message_strip(view);
  }
  intptr_t contact = h.current_contact ? h.current_contact() : 0;
  if (contact && !(h.event_camera_running && h.event_camera_running()) && h.hud_paint_target_panel) {
    // The panel is made again each frame; the marquee's scroll of a long name stays while
    // it shows the same contact.
    const float scroll = s_target_panel.user == contact ? s_target_panel.maximum : 0.0f;
    s_target_panel = Widget{};
    s_target_panel.maximum = scroll;
    s_target_panel.anchor = ANCHOR_TOP_LEFT;
    s_target_panel.parent = view;
    s_target_panel.x = (int16_t)(view->w / 2 - 80);
    s_target_panel.y = (int16_t)(view->h - 16);
    s_target_panel.w = 160;
    s_target_panel.h = 12;
    s_target_panel.status_text = s_target_panel.help_text = -1;
    s_target_panel.user = contact;
    h.hud_paint_target_panel(&s_target_panel);
  }
}

void ui_draw_page_box(void (*draw)(int16_t x, int16_t y, int16_t w, int16_t h), int16_t left, int16_t top, int16_t w) {
  draw((int16_t)(left + UI_PAGE_BOX_X), (int16_t)(top + UI_PAGE_BOX_Y), (int16_t)(w - UI_PAGE_BOX_W_LESS),
       UI_PAGE_BOX_H);
}

Widget* ui_show_banner(const char* text, int32_t delay) {
  Widget* w = ui_create_widget(ANCHOR_CENTRE, nullptr, nullptr, ui_widget_default_tick, ui_paint_text_centered, 0, 0,
                               480, 50, 0);
  w->font = ui_find_symbol(k_ui_banner_font_symbol);
  w->text = text;
  ui_post_close_tree(w, delay);
  return w;
}

void ui_loading_bar_step(int16_t steps, int16_t max) {
  if (display_lock() != 0) return;
  s_loading_bar = Widget{};
  s_loading_bar.anchor = ANCHOR_TOP_LEFT;
  s_loading_bar.x = 20;
  s_loading_bar.y = 467;
  s_loading_bar.w = 600;
  s_loading_bar.h = 10;
  s_loading_bar.value = steps;
  s_loading_bar.maximum = max;
  s_loading_bar.status_text = s_loading_bar.help_text = -1;
  ui_paint_level_bar_d(&s_loading_bar);
  display_present();
}

void ui_register_services() {
  g_app_services.ui_invalidate_all = ui_invalidate_all;
  g_app_services.loading_bar_step = ui_loading_bar_step;
}
