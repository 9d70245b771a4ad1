// The in-flight screens: the screen state and the switches between the full view, the
// cockpit and the front end; the setups that bind the program's handlers to the widgets
// the layout scripts made (data/scripts/screens.scr); the cockpit's side panels (at most
// one open), its lamps and message buttons, the contact rows with their scroll bar, and
// the take-control button.
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "app/dbg.h"
#include "app/input.h"
#include "audio/movie.h"
#include "audio/sound.h"
#include "cockpit/comms.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "cockpit/popups.h"
#include "cockpit/readouts.h"
#include "cockpit/sysview.h"
#include "cockpit/starmap.h"
#include "cockpit/tactical.h"
#include "combat/contacts.h"
#include "combat/target.h"
#include "display/display.h"
#include "res/res.h"
#include "gfx/blit.h"
#include "gfx/font.h"
#include "gfx/picture.h"
#include "gfx/random.h"
#include "gfx/raster.h"
#include "gfx/text.h"
#include "scene/cam.h"
#include "scene/scene.h"
#include "res/res.h"
#include "script/hooks.h"
#include "script/sym.h"
#include "script/triggers.h"
#include "ui/widget.h"
#include "world/hooks.h"

int16_t g_flight_saved_state;
Widget* g_full_view;
int16_t g_mouse_ref_x, g_mouse_ref_y;
uint8_t g_tactical_panel_open;
uint8_t g_message_lamp_a, g_message_lamp_b;
uint8_t g_jump_button_shown;  // g_jump_armed is the jump request's (world/jump_request.h)
int16_t g_hud_colour_index;
int32_t g_remote_state;
uint8_t g_remote_lamp;
const char* g_flight_screen_names[6] = {nullptr,          "flight_full",    "flight_cockpit",
                                        "flight_weapons", "flight_systems", "options"};
const char* g_front_end_screen_name = "main_menu";

namespace {

constexpr int16_t SOUND_COCKPIT = 11, SOUND_LEAVE = 13;
constexpr int16_t ROWS = 7;
// The entry and exit movies of the cockpit (none yet: null plays nothing).
const char* const k_entry_movie = nullptr;
const char* const k_exit_movie = nullptr;
const char* const k_hat_mode_texts[3] = {"Hat: look around", "Hat: target commands", "Hat: strafe"};
// The palette the HUD font is recoloured through.
const char* const k_hud_font_symbol = "font_hud";
const char* const k_hud_palette_symbol = "game_palette";
// The contact list's icons: by sort mode, and by display kind.
const char* const k_sort_mode_texts[CONTACT_SORT_MODES] = {"Unsorted", "By range", "By threat"};
const char* const k_contact_mode_texts[8] = {"Craft", "Missiles", "Automatic", "", "", "", "", "Bodies"};
// The HUD font's colour factors (1/256 of each component) by entry of g_hud_colours.
const int16_t k_hud_colour_factors[][3] = {{256, 256, 256}, {256, 176, 64}, {96, 224, 256}, {256, 96, 96}, {0, 0, 0}};
constexpr uint8_t LAMP_LIT = 135, LAMP_DARK = 21, ROW_TEXT = 135, ROW_CURRENT = 255;

void switch_to(int16_t state) {
  const char* name = state >= 0 && state < 6 ? g_flight_screen_names[state] : nullptr;
  if (name && g_cockpit_hooks.screen_switch) g_cockpit_hooks.screen_switch(name);
}

void play_movie(const char* name) {
  if (name && movie_play(name)) g_movie_mode = 255;
}

// A binding of the layouts found by name; a name that no widget holds is named once in a
// warning, and the screen works without it.
Widget* found(Widget* w, const char* name) {
  if (!w) dbg_printf("in-flight screens: no widget is named %s; what binds to it is skipped", name);
  return w;
}
Widget* on_select(const char* name, UiHandlerFn fn) {
  Widget* w = found(ui_widget_named(name), name);
  if (w) w->on_select = fn;
  return w;
}
Widget* tick(const char* name, UiTickFn fn) {
  Widget* w = found(ui_widget_named(name), name);
  if (w) w->tick = fn;
  return w;
}

// A text button that lights while the byte it shows is set.
void paint_lamp(Widget* w) { flight_paint_lamp(w, w->state, reinterpret_cast<const char*>(w->user)); }

// The lamp of a flag: painted lit while the byte is set.
Widget* lamp(const char* name, UiHandlerFn fn, const uint8_t* flag) {
  Widget* w = on_select(name, fn);
  if (!w) return nullptr;
  w->user = reinterpret_cast<intptr_t>(w->text);  // the caption the layout gave
  w->text = flag;
  w->paint = paint_lamp;
  w->tick = flight_check_tick;
  return w;
}

Widget* gate(Widget* w, const uint8_t* condition) {
  if (!w) return nullptr;
  w->flags |= WIDGET_GATED;
  w->gate = condition;
  return w;
}

// A lamp of the byte its text names: lit while it is set.
void paint_byte_lamp(Widget* w) {
  const uint8_t* b = static_cast<const uint8_t*>(w->text);
  flight_paint_lamp(w, b && *b ? 255 : 0, reinterpret_cast<const char*>(w->user));
}

// A message lamp, shown while the message box is open: the byte it shows, its caption
// kept for the painter.
void message_lamp(const char* name, UiHandlerFn select, UiTickFn tick_fn, const uint8_t* byte, UiPaintFn paint) {
  Widget* w = on_select(name, select);
  if (!w) return;
  w->tick = tick_fn;
  w->user = reinterpret_cast<intptr_t>(w->text);
  w->text = byte;
  w->paint = paint;
  gate(w, &g_msgbox_open);
}

// The cockpit's main view shows over the page while the log, the objectives or the
// tactical display is open in it, and the world beside the page while none is.
uint8_t g_cockpit_view_shown;
uint8_t g_cockpit_world_shown = 255;
uint8_t cockpit_view_tick(Widget* w) {
  const uint8_t shown = g_log_panel_open || g_objectives_panel_open || g_tactical_panel_open ? 255 : 0;
  if (shown != g_cockpit_view_shown) {
    g_cockpit_view_shown = shown;
    g_cockpit_world_shown = shown ? 0 : 255;
    ui_invalidate_all();
  }
  return ui_widget_default_tick(w);
}

// The full view's contact list gives way to a page that the view shows (the objectives,
// the event log), which would otherwise be drawn under it.
bool list_under_page() {
  return g_flight_screen_state == FLIGHT_STATE_FULL && (g_objectives_panel_open || g_log_panel_open);
}

// A contact row: the contact's name (or kind) and distance; the current contact bright.
void paint_contact_row(Widget* w) {
  int16_t x, y;
  if (!ui_layout(w, &x, &y) || list_under_page()) return;
  const ClipRect clip = ui_screen_clip();
  ui_fill(&clip, 0, w->rect.left, w->rect.top, w->rect.right, w->rect.bottom);
  const ContactEntry* e = reinterpret_cast<const ContactEntry*>(w->user);
  const Font* f = g_hud_font ? g_hud_font : ui_widget_font(w);
  if (!e || !e->object || !f) return;
  const char* name = g_world_hooks.pilot_name ? g_world_hooks.pilot_name(e->object) : nullptr;
  char text[HUD_TEXT];
  std::snprintf(text, sizeof text, "%c %-14.14s %8.0f", e == g_current_contact ? '>' : ' ',
                name                              ? name
                : e->kind == CONTACT_KIND_MISSILE ? "missile"
                                                  : "contact",
                (double)(e->distance / HUD_UNIT));
  int16_t tx = int16_t(w->rect.left + 2), ty = int16_t(w->rect.bottom - 2);
  text_draw(g_back_buffer, &tx, &ty, text, f, e == g_current_contact ? ROW_CURRENT : ROW_TEXT, &clip);
}

// The scroll bar: its frame and the thumb for the rows shown.
void paint_scroll_bar(Widget* w) {
  int16_t x, y;
  if (!ui_layout(w, &x, &y) || list_under_page()) return;
  const ClipRect clip = ui_screen_clip();
  ui_fill(&clip, 0, w->rect.left, w->rect.top, w->rect.right, w->rect.bottom);
  ui_draw_frame(g_back_buffer, LAMP_DARK, w->rect.left, w->rect.top, w->rect.right, w->rect.bottom);
  const int32_t n = g_contact_listed, top = w->rect.top + 3, bottom = w->rect.bottom - 3, h = bottom - top;
  w->value = 0.0f;
  w->maximum = 0.0f;
  if (n <= ROWS || h <= 0) return;
  const int32_t thumb = h * ROWS / n, room = h - thumb;
  const int32_t at = n > ROWS ? room * g_contact_scroll / (n - ROWS) : 0;
  // The thumb's two ends, in the bar's units: the drag takes the thumb's length from
  // them, (maximum - value) / unit, and the mouse below it moves the thumb's lower end.
  w->value = (float)((top + at) * FLIGHT_SCROLL_UNIT);
  w->maximum = (float)((top + at + thumb) * FLIGHT_SCROLL_UNIT);
  ui_fill(&clip, LAMP_LIT, int16_t(w->rect.left + 3), int16_t(top + at), int16_t(w->rect.right - 3),
          int16_t(top + at + thumb));
}

// The take-control lamp: a small square that blinks slowly, fast while a craft is taken.
void paint_remote_lamp(Widget* w) {
  int16_t x, y;
  if (!ui_layout(w, &x, &y)) return;
  const ClipRect clip = ui_screen_clip();
  ui_fill(&clip, w->state ? LAMP_LIT : LAMP_DARK, w->rect.left, w->rect.top, w->rect.right, w->rect.bottom);
}

}  // namespace

void flight_paint_lamp(Widget* w, uint8_t lit, const char* text) {
  int16_t x, y;
  if (!ui_layout(w, &x, &y)) return;
  const ClipRect clip = ui_screen_clip();
  ui_fill(&clip, lit ? LAMP_LIT : LAMP_DARK, w->rect.left, w->rect.top, w->rect.right, w->rect.bottom);
  ui_draw_frame(g_back_buffer, LAMP_LIT, w->rect.left, w->rect.top, w->rect.right, w->rect.bottom);
  const Font* f = ui_widget_font(w);
  ClipRect inside;
  if (f && text && ui_widget_in_clip(&clip, w, &inside)) {
    int16_t tw = 0, th = 0;
    text_measure(text, f, &tw, &th);
    // Centred; y is the baseline.
    int16_t tx = int16_t((w->rect.left + w->rect.right) / 2 - tw / 2), ty = int16_t(w->rect.bottom - 4);
    text_draw_wrapped(g_back_buffer, &tx, &ty, text, f, &inside);
  }
}

// ---- Switching ------------------------------------------------------------------------------------

void flight_set_exit_flag(Widget*) {
  if (g_cockpit_hooks.request_end) g_cockpit_hooks.request_end();
}

void flight_screen_leave_common() {
  if (g_main_camera) obj_set_think(g_main_camera, cam_shake_view);
  sysview_leave();
  if (g_msgbox_open && g_cockpit_hooks.stop_presentation) g_cockpit_hooks.stop_presentation();
  g_objectives_panel_open = 0;
  movie_stop();
  display_update_palette(g_palette);
}

namespace {
void enter(Widget*, bool with_movie) {
  flight_screen_leave_common();
  if (with_movie) play_movie(k_entry_movie);
  switch_to(FLIGHT_STATE_COCKPIT);
  g_flight_screen_state = FLIGHT_STATE_COCKPIT;
  g_contact_sort_mode = 1;
  g_view_aim_flag = 0;
  snd_play_id(SOUND_COCKPIT, 0, 0, 0, 0);
}
}  // namespace

void flight_enter_cockpit(Widget* w) { enter(w, true); }

void flight_return_to_cockpit(Widget* w) {
  if (g_flight_screen_state == FLIGHT_STATE_NONE) {
    flight_enter_cockpit(w);
    return;
  }
  enter(w, false);
}

void flight_show_full_view(Widget*) {
  flight_screen_leave_common();
  switch_to(FLIGHT_STATE_FULL);
  g_flight_screen_state = FLIGHT_STATE_FULL;
  g_view_aim_flag = 0;
}

void flight_open_overlay() {
  flight_screen_leave_common();
  switch_to(FLIGHT_STATE_OVERLAY);
  g_flight_saved_state = g_flight_screen_state;
  g_flight_screen_state = FLIGHT_STATE_OVERLAY;
  g_view_aim_flag = 0;
  g_freeze_world = 255;
}

void flight_return_to_saved_screen() {
  int16_t s = g_flight_saved_state;
  if (s < FLIGHT_STATE_FULL || s > FLIGHT_STATE_SYSTEMS) s = FLIGHT_STATE_FULL;
  g_flight_screen_state = s;
  switch_to(s);
  if (g_cockpit_hooks.save_settings) g_cockpit_hooks.save_settings();
  g_freeze_world = 0;
}

void flight_screen_leave(Widget*) {
  if (g_cockpit_hooks.screen_leave) g_cockpit_hooks.screen_leave();
  play_movie(k_exit_movie);
  if (g_cockpit_hooks.screen_switch) g_cockpit_hooks.screen_switch(g_front_end_screen_name);
  g_flight_screen_state = FLIGHT_STATE_NONE;
  snd_play_id(SOUND_LEAVE, 0, 0, 0, 0);
}

void flight_remote_end() { remote_take(g_player_craft, nullptr); }

// ---- Setups ---------------------------------------------------------------------------------------

void flight_screen_full_bind() {
  g_random_seed = (uint32_t)g_time_ticks;
  on_select("ff_cockpit", flight_enter_cockpit);
  on_select("ff_quit", flight_set_exit_flag);
  if (Widget* w = tick("ff_remote", flight_remote_lamp_tick)) w->paint = paint_remote_lamp;
  if (Widget* w = ui_widget_named("ff_cockpit")) w->paint = ui_paint_text_button;
  if (Widget* w = ui_widget_named("ff_quit")) w->paint = ui_paint_text_button;
  for (int16_t i = 0; i < ROWS; i++) flight_bind_contact_row("ff_row", i);
  if (Widget* w = tick("ff_scroll", flight_contact_scroll_tick)) w->paint = paint_scroll_bar;
  g_object_status_shown = 0;
  g_debug_info_level = 0;
  g_mouse_ref_x = g_mouse_ref_y = 0;
  // The view lies under every other widget of the screen but its root panel: it comes
  // right after the root (or heads the list when the screen has none).
  g_full_view = ui_create_widget(ANCHOR_TOP_LEFT, nullptr, g_back_buffer, ui_widget_default_tick, ui_paint_3d_view, 0,
                                 0, 640, 480, 0);
  g_full_view->user = reinterpret_cast<intptr_t>(&g_main_camera);
  // The view the player flies on shows the open side panel: the log, the objectives or
  // the tactical display (the cockpit's layout has no 3D view of its own).
  g_full_view->paint = tac_mainview_paint;
  g_full_view->flags |= WIDGET_VIEW;
  g_full_view->on_click = flight_view_click_target;
  g_full_view->help_text = FLIGHT_VIEW_HELP_TEXT;  // help mode: a craft's information panel
  if (g_current_screen && g_full_view != &g_ui_spare_widget) {
    Widget** link = &g_current_screen->list;
    while (*link && *link != g_full_view) link = &(*link)->next;
    if (*link) *link = g_full_view->next;  // out of its place at the top
    Widget** at = &g_current_screen->list;
    if (*at && *at == g_current_screen->root && *at != g_full_view) at = &(*at)->next;
    g_full_view->next = *at;
    *at = g_full_view;
  }
  // The star map lies over the view the player flies on.
  starmap_bind();
}

void flight_main_view_select() {
  const UiScreen* screen = g_current_screen;
  Widget* view = nullptr;
  // The screen's first 3D view: a script's main view heads its screen's list, the full
  // view lies right after the root.
  for (Widget* w = screen ? screen->list : nullptr; w && !view; w = w->next)
    if (w == g_full_view || (w->flags & WIDGET_VIEW)) view = w;
  g_main_view_widget = view;
}

void flight_screen_cockpit_bind() {
  // The comms speakers' portraits.
  for (int16_t i = 0; i < COMMS_SPEAKERS; i++) {
    auto* entry = static_cast<ResourceEntry*>(scr_symbol_data(k_comms_portrait_symbols[i]));
    g_comms_portraits[i] = entry ? static_cast<Picture*>(res_get_data(entry)) : nullptr;
    if (!g_comms_portraits[i]) dbg_printf("in-flight screens: no comms portrait %s", k_comms_portrait_symbols[i]);
  }
  on_select("fc_leave", flight_screen_leave);
  lamp("fc_log", flight_cockpit_toggle_log, &g_log_panel_open);
  lamp("fc_close", flight_cockpit_close_panels, &g_msgbox_open);
  lamp("fc_tactical", flight_cockpit_toggle_tactical, &g_tactical_panel_open);
  // The star map lies over the full view: from the cockpit its key's toggle goes there first.
  lamp("fc_starmap", starmap_key_toggle, &g_starmap_open);
  lamp("fc_objectives", flight_cockpit_toggle_objectives, &g_objectives_panel_open);
  lamp("fc_take", flight_take_focus, &g_remote_lamp);
  gate(lamp("fc_jump", flight_jump_autoselect_toggle, &g_jump_armed), &g_jump_button_shown);
  gate(tick("fc_jump_sign", ui_widget_default_tick), &g_jump_button_shown);
  tick("fc_fps", flight_gauge_frame_rate);
  tick("fc_fps_b", flight_gauge_frame_rate_b);
  tick("fc_mouse_x", flight_gauge_mouse_dx);
  tick("fc_mouse_y", flight_gauge_mouse_dy);
  tick("fc_clock", flight_gauge_clock);
  tick("fc_clock_b", flight_gauge_clock);
  for (int16_t i = 0; i < ROWS; i++) flight_bind_contact_row("fc_row", i);
  if (Widget* w = tick("fc_target", flight_target_timer)) {
    w->paint = hud_paint_object_panel_cell;
    w->flags |= WIDGET_HIDE_UNDER_COMMS;
  }
  if (Widget* w = on_select("fc_kinds", [](Widget*) { flight_cmd_display_mode_cycle(); })) {
    w->tick = flight_contact_mode_icon_tick;
    w->paint = flight_paint_icon;
    w->flags |= WIDGET_HIDE_UNDER_COMMS;
  }
  if (Widget* w = on_select("fc_sort", [](Widget*) { flight_cmd_contact_sort_cycle(); })) {
    w->tick = flight_sort_mode_icon_tick;
    w->paint = flight_paint_icon;
    w->flags |= WIDGET_HIDE_UNDER_COMMS;
  }
  if (Widget* w = tick("fc_scroll", flight_contact_scroll_tick)) w->paint = hud_paint_picture;
  tick("fc_stick_x", flight_gauge_joystick_x);
  tick("fc_stick_y", flight_gauge_joystick_y);
  tick("fc_roll", flight_gauge_roll_input);
  tick("fc_pitch", flight_gauge_pitch_input);
  // The main view lies over the page while a side panel shows in it, and beside the page
  // while none does; the remote-control view over the page while a craft is taken.
  const struct {
    const char* name;
    uint8_t* shown;
  } views[] = {{"fc_view", &g_cockpit_view_shown}, {"fc_world", &g_cockpit_world_shown}};
  for (const auto& v : views)
    if (Widget* w = found(ui_widget_named(v.name), v.name)) {
      flight_bind_view(w, &g_main_camera);
      w->tick = cockpit_view_tick;
      gate(w, v.shown);
    }
  if (Widget* w = found(ui_widget_named("fc_remote"), "fc_remote")) {
    w->paint = ui_paint_object_caption;
    w->flags |= WIDGET_VIEW;
    view3d_register_unlisted(w);
    gate(w, &g_remote_lamp);
  }
  message_lamp("fc_message", flight_message_lamp_clear, flight_message_lamp_paint, &g_message_lamp_a, paint_lamp);
  message_lamp("fc_message_b", flight_message_lamp_toggle, flight_message_lamp_blink, &g_message_lamp_b,
               paint_byte_lamp);
  if (Widget* w = on_select("fc_next", flight_message_close)) {
    w->paint = ui_paint_text_button;
    gate(w, &g_msgbox_open);
  }
  if (Widget* w = on_select("fc_done", flight_message_close_b)) {
    w->paint = ui_paint_text_button;
    gate(w, &g_msgbox_open);
  }
  // The dormant comms widget keeps the idle flag; the reply panel is the cockpit's own
  // (flow/demo_screen.cpp binds it).
  if (Widget* w = tick("fc_comms", comms_panel_widget)) {
    w->paint = ui_paint_nothing;
    w->hit_test = ui_hit_never;
    w->flags |= WIDGET_VIEW;
    view3d_register_unlisted(w);
  }
  gate(on_select("fc_comms_busy", ui_noop), &g_comms_active);
  gate(on_select("fc_comms_idle", ui_noop), &g_comms_idle);
  if (Widget* w = on_select("fc_full", flight_show_full_view)) w->paint = ui_paint_text_button;
  if (Widget* w = on_select("fc_view_mode", widget_view_mode_cycle)) {
    w->tick = widget_view_mode_icon;
    w->paint = ui_paint_picture;
  }
  if (Widget* w = on_select("fc_colour", [](Widget*) { hud_colour_cycle(); })) w->paint = ui_paint_text_button;
  if (Widget* w = on_select("fc_hat", [](Widget*) { flight_hat_mode_cycle(); })) w->paint = ui_paint_text_button;
}

// ---- Side panels ----------------------------------------------------------------------------------

namespace {
// An open side panel closes; a closed one opens alone: the message box's presentation
// stops, and the log, the star map and the other side panel close.
void toggle_side_panel(uint8_t* panel) {
  if (*panel) {
    *panel = 0;
    ui_invalidate_all();
    return;
  }
  if (g_msgbox_open && g_cockpit_hooks.stop_presentation) g_cockpit_hooks.stop_presentation();
  if (g_log_panel_open) flight_cockpit_toggle_log(nullptr);
  starmap_panel_close();
  g_objectives_panel_open = 0;
  g_tactical_panel_open = 0;
  *panel = 255;
  ui_invalidate_all();
}
}  // namespace

void flight_cockpit_toggle_objectives(Widget*) { toggle_side_panel(&g_objectives_panel_open); }

void flight_cockpit_toggle_tactical(Widget*) {
  const bool open = g_tactical_panel_open != 0;
  toggle_side_panel(&g_tactical_panel_open);
  if (open)
    tac_reset_view();
  else
    tac_reset();
}

void flight_cockpit_toggle_log(Widget*) {
  if (g_log_panel_open) {
    g_log_panel_open = 0;
    return;
  }
  if (g_msgbox_open && g_cockpit_hooks.stop_presentation) g_cockpit_hooks.stop_presentation();
  if (g_tactical_panel_open) flight_cockpit_toggle_tactical(nullptr);
  starmap_panel_close();
  if (g_objectives_panel_open) flight_cockpit_toggle_objectives(nullptr);
  g_log_panel_open = 255;
}

void flight_cockpit_close_panels(Widget*) {
  if (g_msgbox_open) {
    if (g_cockpit_hooks.stop_presentation) g_cockpit_hooks.stop_presentation();
    return;
  }
  if (g_log_panel_open) flight_cockpit_toggle_log(nullptr);
  if (g_tactical_panel_open) flight_cockpit_toggle_tactical(nullptr);
  starmap_panel_close();
  if (g_objectives_panel_open) flight_cockpit_toggle_objectives(nullptr);
  g_render_stop = g_ui_redraw_frames;
  // The current presentation block is called again: a block that has run goes on at its
  // resume mark. Only a block the scripts have: a request for none would wait for ever (and
  // hold off the action director while it waits).
  const int16_t b = g_scr_block_index;
  if (b >= 0 && b < SCR_BLOCKS && g_scr_block_starts[b]) g_scr_block_request = 255;
}

// ---- Lamps and message buttons --------------------------------------------------------------------

uint8_t flight_check_tick(Widget* w) {
  g_remote_lamp = g_remote_object ? 255 : 0;
  const uint8_t s = w->text ? *static_cast<const uint8_t*>(w->text) : 0;
  if (w->state != s) {
    w->state = s;
    ui_repaint(w);
  }
  return ui_widget_default_tick(w);
}

uint8_t flight_message_lamp_paint(Widget* w) {
  g_message_lamp_a = (uint8_t)~g_message_waiting;
  w->state = g_message_waiting ? 255 : 0;
  ui_repaint(w);
  return ui_widget_default_tick(w);
}

uint8_t flight_message_lamp_blink(Widget* w) {
  g_message_lamp_b = g_time_ticks % 100 <= 50 ? g_message_waiting : 0;
  ui_repaint(w);
  return ui_widget_default_tick(w);
}

void flight_message_lamp_clear(Widget*) { g_message_waiting = 0; }
void flight_message_lamp_toggle(Widget*) { g_message_waiting = (uint8_t)~g_message_waiting; }

// Next (and Done, below): the presentation's request for the next page, the one Enter
// makes; the box emptied first, so that the next page's text follows at once rather than
// after the rest of this one has been typed. (Adding the back request would show the page
// before: the interpreter serves back after next.) On the last page it ends the block.
void flight_message_close(Widget*) {
  if (g_cockpit_hooks.tbox_clear) g_cockpit_hooks.tbox_clear();
  g_message_waiting = 0;
  g_pres_next = 255;
}

// Done: the script goes on after the message shown.
void flight_message_close_b(Widget* w) { flight_message_close(w); }

void flight_jump_autoselect_toggle(Widget*) { g_jump_armed = (uint8_t)~g_jump_armed; }

// ---- Contact rows ---------------------------------------------------------------------------------

void flight_bind_contact_row(const char* prefix, int16_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%d", prefix, (int)index);
  Widget* w = tick(name, flight_contact_row_tick);
  if (!w || index < 0 || index >= ROWS) return;
  w->value = (float)index;
  g_contact_row_widgets[index] = w;
  w->on_click = flight_contact_row_click;
  w->paint = paint_contact_row;
}

namespace {
ContactEntry* row_entry(const Widget* w) {
  const int32_t i = (int32_t)w->value + g_contact_scroll;
  return i >= 0 && i < CONTACTS_MAX ? g_contact_list[i] : nullptr;
}
}  // namespace

uint8_t flight_contact_row_tick(Widget* w) {
  ContactEntry* e = row_entry(w);
  w->user = reinterpret_cast<intptr_t>(e);
  if (e) e->link = w;
  ui_repaint(w);  // the distances change every refresh
  return ui_widget_default_tick(w);
}

void flight_contact_row_click(Widget* w) {
  ContactEntry* e = row_entry(w);
  g_current_contact = e;
  ui_invalidate_with_children(w);
  if (e && e->object) {
    ui_raise(w);
    widget_popup_contact(e->object);
  }
  g_contact_next_refresh = g_time_ticks;
}

int32_t flight_contact_scroll_row(int32_t n, int32_t rows, int32_t mouse_y, int32_t t, int32_t top, int32_t bottom) {
  if (n <= 0 || rows == n) return -1;
  const int32_t h = bottom - top;
  const int32_t thumb = h * rows / n;
  // A bar with no room beside its thumb cannot be dragged (the text divides by that room).
  if (h - thumb == 0) return -1;
  const int16_t p = (int16_t)(mouse_y - t - top);
  int32_t s = (int32_t)p * (n - ROWS) / (h - thumb);
  if (s > n - ROWS) s = n - ROWS;
  if (s < 0) s = 0;
  return s;
}

uint8_t flight_contact_scroll_tick(Widget* w) {
  const int32_t n = g_contact_listed;
  if (n == 0) return 0;
  const int32_t l = w->rect.left + 3, t = w->rect.top + 3, r = w->rect.right - 3, b = w->rect.bottom - 3;
  if ((w->flags & WIDGET_PRESSED) && g_mouse_x >= l && g_mouse_x <= r && g_mouse_y >= t && g_mouse_y <= b) {
    const int32_t thumb = (int32_t)((w->maximum - w->value) / FLIGHT_SCROLL_UNIT);
    const int32_t s = flight_contact_scroll_row(n, g_contact_rows, g_mouse_y, thumb, t, b);
    if (s >= 0) {
      g_contact_scroll = (int16_t)s;
      g_contact_next_refresh = g_time_ticks;
    }
  }
  ui_repaint(w);
  return ui_widget_default_tick(w);
}

uint8_t flight_target_timer(Widget* w) {
  w->value -= (float)g_frame_ticks;
  if (!g_current_contact) {
    if (w->user) {
      w->user = 0;
      ui_repaint(w);
    }
  } else if (w->value < FLIGHT_TIMER_TICKS || g_contacts_refreshed) {
    w->value = 50.0f;
    w->user = reinterpret_cast<intptr_t>(g_current_contact);
    ui_repaint(w);
  }
  return ui_widget_default_tick(w);
}

uint8_t flight_remote_lamp_tick(Widget* w) {
  const int i = g_remote_object ? 1 : 0;
  const int32_t h = FLIGHT_REMOTE_HALF_PERIOD[i];
  const uint8_t lit = (uint8_t)(g_time_ticks % (2 * h) < h ? 0 : 255);
  if (w->state != lit) {
    w->state = lit;
    ui_repaint(w);
  }
  return ui_widget_default_tick(w);
}

// ---- The weapons screen's turrets ---------------------------------------------------------------

void turrets_retarget_all(Widget*) {
  WorldObject* o = g_controlled_object;
  if (!o || !o->body) return;
  for (int32_t slot = 0; slot < 4; slot++) turret_select_target(o, slot, FLIGHT_TURRET_WANT, 0);
}

// ---- Take control and design-bound operations ----------------------------------------------------

void flight_take_focus(Widget*) {
  WorldObject* other = g_current_contact ? g_current_contact->object : nullptr;
  remote_take(g_player_craft, other);
  if (g_remote_object) {
    g_inside_view = 255;
    g_star_history_reset = 255;
    g_full_depth_clear = 255;
  }
}

void flight_hat_mode_cycle() {
  switch (g_hat_mode) {
    case 0: g_hat_mode = 2; break;
    case 2: g_hat_mode = 1; break;
    case 1: g_hat_mode = 0; break;
    default: return;
  }
  ticker_post(k_hat_mode_texts[g_hat_mode], FLIGHT_TICKER_TICKS);
}

// The HUD's colour: the next of the list (after the last, the first again); the symbols
// are selected again, and the HUD font is read afresh from its file and recoloured by the
// colour's factors (recolouring the font as it stands would scale the last colour again).
void hud_colour_cycle() {
  g_hud_colour_index++;
  if (g_hud_colour_index < 0 || g_hud_colours[g_hud_colour_index] == 0) g_hud_colour_index = 0;
  g_hud_target = nullptr;
  g_hud_colour = g_hud_colours[g_hud_colour_index];
  auto* font = static_cast<ResourceEntry*>(scr_symbol_data(k_hud_font_symbol));
  if (!font || !font->data) return;
  font->reload = 255;  // read again into its own block: the font keeps its address
  auto* f = static_cast<Font*>(res_get_data(font));
  auto* palette_entry = static_cast<ResourceEntry*>(scr_symbol_data(k_hud_palette_symbol));
  const auto* palette = palette_entry ? static_cast<const Palette*>(res_get_data(palette_entry)) : nullptr;
  const int16_t* k = k_hud_colour_factors[g_hud_colour_index];
  if (f && palette && g_colour_map) font_recolour(f, palette, g_colour_map, k[0], k[1], k[2]);
}

// ---- Gauges and icons ------------------------------------------------------------------------------

namespace {
int32_t per_frame(int32_t n) { return g_frame_ticks != 0 ? n / g_frame_ticks : 100; }
uint8_t icon(Widget* w, const char* text) {
  flight_widget_set_text(w, text);
  return ui_widget_default_tick(w);
}
}  // namespace

uint8_t flight_gauge_clock(Widget* w) { return flight_gauge_tick(w, (float)g_time_ticks, FLIGHT_CLOCK_MAXIMUM); }
uint8_t flight_gauge_frame_rate(Widget* w) {
  return flight_gauge_tick(w, (float)per_frame(1000), FLIGHT_FRAME_RATE_MAXIMUM);
}
uint8_t flight_gauge_frame_rate_b(Widget* w) { return flight_gauge_tick(w, (float)per_frame(100), w->maximum); }
uint8_t flight_gauge_joystick_x(Widget* w) { return flight_gauge_tick(w, (float)g_joystick_state.x, w->maximum); }
uint8_t flight_gauge_joystick_y(Widget* w) { return flight_gauge_tick(w, (float)g_joystick_state.y, w->maximum); }
uint8_t flight_gauge_roll_input(Widget* w) { return flight_gauge_tick(w, std::trunc(g_turn_input[0]), w->maximum); }
uint8_t flight_gauge_pitch_input(Widget* w) { return flight_gauge_tick(w, std::trunc(g_turn_input[1]), w->maximum); }
uint8_t flight_gauge_mouse_dx(Widget* w) {
  return flight_gauge_tick(w, (float)(g_mouse_x - g_mouse_ref_x), w->maximum);
}
uint8_t flight_gauge_mouse_dy(Widget* w) {
  return flight_gauge_tick(w, (float)(g_mouse_y - g_mouse_ref_y), w->maximum);
}

uint8_t flight_sort_mode_icon_tick(Widget* w) {
  const int16_t m = g_contact_sort_mode;
  return icon(w, m >= 0 && m < CONTACT_SORT_MODES ? k_sort_mode_texts[m] : "");
}

uint8_t flight_contact_mode_icon_tick(Widget* w) {
  const int32_t m = g_contact_mode;
  return icon(w, m >= 0 && m < 8 ? k_contact_mode_texts[m] : "");
}
