// The widget commands: every widget is made by the widget factory on the current screen
// and stored in its widget name. Most commands begin with the same head (anchor mode,
// widget name, parent); the routines of modules above this one come from
// g_scr_hooks.widgets, read when the widget is made. This file also holds the default
// routines of the text box (close, scroll back, scroll forward) and the repaint tick.
#include "audio/movie.h"
#include <cstring>

#include "app/prof.h"
#include "display/display.h"
#include "gfx/font.h"
#include "res/res.h"
#include "script/commands.h"
#include "script/hooks.h"
#include "script/interp.h"
#include "script/readers.h"
#include "ui/widget.h"

ResourceEntry* g_scr_widget_font;

namespace {
// The sizes of the ship-system panel.
constexpr int16_t SYSTEM_PANEL_W = 90;
constexpr int16_t SYSTEM_PANEL_H = 12;
// The frame-time graph's range: 0 .. this many (the history's bottom and top).
constexpr float FRAME_GRAPH_TOP = 12500.0f;
constexpr uint16_t PROFILER_FLAG = 2;

// The record of the frame-time graph (one: a later graph takes it over).
ProfRecord s_frame_graph;

struct Head {
  int16_t anchor;
  ScriptSymbol* name;
  Widget* parent;
};

Head read_head(ScrExec* x) {
  Head h{};
  h.anchor = (int16_t)scr_arg_keyword(&x->cursor, KW_WIDGET_KIND_FIRST, KW_WIDGET_KIND_LAST);
  h.name = scr_arg_variable(&x->cursor, SCR_TYPE_WIDGET);
  ScriptCell* c = x->cursor;
  if (c->code == TOK_NAME) {
    h.parent = scr_symbol_widget(scr_arg_variable(&x->cursor, SCR_TYPE_WIDGET));
  } else if (c->code == TOK_LINE || c->code == TOK_END) {
    scr_run_error(SCR_STOP_NO_OPERAND, c, "the parent widget (or none) expected, found the end of the line");
  } else {
    x->cursor = c + 1;  // a placeholder: no parent
  }
  return h;
}

int16_t arg_coord(ScrExec* x) { return (int16_t)scr_arg_int_in(&x->cursor, INT16_MIN, INT16_MAX, "position or size"); }

// An optional coordinate: 0 when absent; given reports whether one was read.
int16_t arg_opt_coord(ScrExec* x, bool* given = nullptr) {
  ScriptCell* at = x->cursor;
  float f = scr_arg_opt_number(&x->cursor);
  if (given) *given = x->cursor != at;
  int32_t n = scr_trunc(f);
  if (n < INT16_MIN || n > INT16_MAX) {
    scr_run_error(SCR_STOP_NO_OPERAND, at, "the position or size %d lies outside %d..%d", (int)n, INT16_MIN, INT16_MAX);
  }
  return (int16_t)n;
}

struct Rect {
  int16_t x, y, w, h;
};
Rect arg_rect(ScrExec* x) {
  Rect r;
  r.x = arg_coord(x);
  r.y = arg_coord(x);
  r.w = arg_coord(x);
  r.h = arg_coord(x);
  return r;
}

// The widget becomes the name's value; a name that holds another kind of thing is refused.
void store_widget(ScriptSymbol* name, Widget* w, const ScriptCell* at) {
  if (name->type & ~(uint32_t)(SCR_TYPE_WIDGET | SCR_TYPE_OTHER)) {
    scr_run_error(SCR_STOP_NO_OPERAND, at, "\"%s\" is no widget name; it cannot hold a widget", name->name);
  }
  name->value = (intptr_t)w;
  scr_decoded_forget();
}

UiTickFn tick_or_default(UiTickFn tick) { return tick ? tick : ui_widget_default_tick; }
UiPaintFn paint_or_nothing(UiPaintFn paint) { return paint ? paint : ui_paint_nothing; }

Widget* make(ScrExec* x, const Head& h, UiTickFn tick, UiPaintFn paint, const Rect& r, int16_t colour = 0,
             Picture* picture = nullptr) {
  Widget* w = ui_create_widget(h.anchor, h.parent, picture, tick_or_default(tick), paint, r.x, r.y, r.w, r.h, colour);
  store_widget(h.name, w, x->ip);
  return w;
}

// ---- Commands ----

void cmd_frame(ScrExec* x) {
  Head h = read_head(x);
  Rect r = arg_rect(x);
  int16_t colour = arg_opt_coord(x);
  Widget* w = make(x, h, nullptr, ui_paint_frame, r, colour);
  w->hit_test = ui_hit_never;
}

void cmd_panel(ScrExec* x) {
  Head h = read_head(x);
  make(x, h, nullptr, ui_paint_panel, arg_rect(x));
}

// 54 widget_main_view, 55 widget_view: object name (read and ignored), rectangle.
void cmd_view(ScrExec* x) {
  Head h = read_head(x);
  scr_arg_variable(&x->cursor, 0);
  Rect r = arg_rect(x);
  bool main = x->ip->code == OP_WIDGET_MAIN_VIEW;
  UiPaintFn paint = main ? g_scr_hooks.widgets.paint_3d_view : g_scr_hooks.widgets.paint_3d_view_plain;
  Widget* w = make(x, h, nullptr, paint_or_nothing(paint), r, 0, g_back_buffer);
  w->user = (intptr_t)g_scr_hooks.main_camera;
  w->flags |= WIDGET_VIEW;
  // The main view heads its screen's list: it is painted first, under everything else.
  if (main && g_current_screen && g_current_screen->list != w && w != &g_ui_spare_widget) {
    for (Widget** link = &g_current_screen->list; *link; link = &(*link)->next) {
      if (*link == w) {
        *link = w->next;
        w->next = g_current_screen->list;
        g_current_screen->list = w;
        break;
      }
    }
  }
}

void cmd_movie(ScrExec* x) {
  Head h = read_head(x);
  ResourceEntry* e = scr_arg_resource(&x->cursor, SCR_TYPE_RESOURCE);
  Rect r = arg_rect(x);
  // The widget plays the movie in its rectangle (a windowed movie; its painter steps it
  // and closes the widget once it has ended).
  MovieHandle* handle = nullptr;
  if (!e || !movie_open_windowed(&handle, e->name, -1, -1, 0, 0)) return;
  Widget* w = make(x, h, nullptr, paint_or_nothing(g_scr_hooks.widgets.paint_movie), r);
  if (!w) {
    movie_close_windowed(handle);
    return;
  }
  w->user = (intptr_t)handle;
}

// 57 widget_picture, 58 widget_picture_sized: picture, x, y, [w], [h].
void cmd_picture(ScrExec* x) {
  Head h = read_head(x);
  ScriptCell* at = x->cursor;
  ResourceEntry* e = scr_arg_resource(&x->cursor, SCR_TYPE_RESOURCE);
  if (e && !scr_resource_is(e, SCR_USE_PICTURE)) {
    scr_run_error(SCR_STOP_NO_OPERAND, at, "the resource \"%s\" is no picture", e->name);
  }
  Rect r;
  r.x = arg_coord(x);
  r.y = arg_coord(x);
  r.w = arg_opt_coord(x);
  r.h = arg_opt_coord(x);
  UiPaintFn paint = ui_paint_picture;
  if (x->ip->code == OP_WIDGET_PICTURE_SIZED && g_scr_hooks.widgets.paint_picture_sized) {
    paint = g_scr_hooks.widgets.paint_picture_sized;
  }
  Widget* w = make(x, h, nullptr, paint, r);
  w->font = e;
}

void cmd_two_pictures(ScrExec* x) {
  Head h = read_head(x);
  ScriptCell* at = x->cursor;
  ResourceEntry* a = scr_arg_resource(&x->cursor, SCR_TYPE_RESOURCE);
  ResourceEntry* b = scr_arg_resource(&x->cursor, SCR_TYPE_RESOURCE);
  Rect r{};
  r.x = arg_coord(x);
  r.y = arg_coord(x);
  Picture* released = static_cast<Picture*>(scr_resource_data(a, SCR_USE_PICTURE, at));
  Picture* pressed = static_cast<Picture*>(scr_resource_data(b, SCR_USE_PICTURE, at));
  if (released) {
    r.w = released->width;
    r.h = released->height;
  }
  Widget* w = make(x, h, nullptr, ui_paint_picture_two_state, r);
  w->picture_off = released;
  w->picture_on = pressed;
}

// 60 widget_text, 62 widget_text_centred: a text in quotes.
void cmd_text(ScrExec* x) {
  Head h = read_head(x);
  const char* text = scr_arg_text(&x->cursor);
  Rect r = arg_rect(x);
  Widget* w = make(x, h, nullptr, x->ip->code == OP_WIDGET_TEXT ? ui_paint_text : ui_paint_text_centered, r);
  w->font = g_scr_widget_font;
  w->text = text;
}

ResourceEntry* arg_text_resource(ScrExec* x) {
  ScriptCell* at = x->cursor;
  ResourceEntry* e = scr_arg_resource(&x->cursor, SCR_TYPE_RESOURCE);
  if (e && !scr_resource_is(e, SCR_USE_TEXT)) {
    scr_run_error(SCR_STOP_NO_OPERAND, at, "the resource \"%s\" is no text (data_file)", e->name);
  }
  return e;
}

void cmd_text_resource(ScrExec* x) {
  Head h = read_head(x);
  ResourceEntry* e = arg_text_resource(x);
  Widget* w = make(x, h, nullptr, ui_paint_text_scroll, arg_rect(x));
  w->font = g_scr_widget_font;
  w->text = e;
}

void cmd_area(ScrExec* x) {
  Head h = read_head(x);
  Widget* w = make(x, h, nullptr, nullptr, arg_rect(x));
  w->flags |= WIDGET_AREA;
}

void cmd_gauge(ScrExec* x) {
  static constexpr UiPaintFn k_styles[] = {ui_paint_level_bar,   ui_paint_level_bar_d, ui_paint_centred_bar_b,
                                           ui_paint_centred_bar, ui_paint_gauge,       ui_paint_number};
  static_assert(sizeof k_styles / sizeof k_styles[0] == KW_GAUGE_LAST - KW_GAUGE_FIRST + 1);
  int32_t style = scr_arg_keyword(&x->cursor, KW_GAUGE_FIRST, KW_GAUGE_LAST);
  Head h = read_head(x);
  Widget* w = make(x, h, nullptr, k_styles[style], arg_rect(x));
  w->font = g_scr_widget_font;
  if (k_styles[style] == ui_paint_gauge) w->hit_test = ui_hit_never;
}

// 65 widget_system_panel: widget name (read and ignored), system name, x, y.
void cmd_system_panel(ScrExec* x) {
  Head h = read_head(x);
  scr_arg_variable(&x->cursor, 0);
  const char* system_name = scr_arg_text(&x->cursor);
  Rect r{};
  r.x = arg_coord(x);
  r.y = arg_coord(x);
  r.w = SYSTEM_PANEL_W;
  r.h = SYSTEM_PANEL_H;
  const ScrWidgetRoutines& rt = g_scr_hooks.widgets;
  void* system = g_scr_hooks.shipsys_find ? g_scr_hooks.shipsys_find(system_name) : nullptr;
  Widget* main = make(x, h, rt.status_gauge[0], ui_paint_text, r);
  main->font = g_scr_widget_font;
  main->text = system_name;
  main->user = (intptr_t)system;
  main->gate = &g_sysview_visible;

  struct Child {
    bool under_main;
    UiTickFn tick;
    UiPaintFn paint;
    Rect rect;
  };
  const Child children[] = {
      {false, rt.status_gauge[0], ui_paint_checkbox, {91, 1, 12, 12}},
      {true, rt.bind_status, paint_or_nothing(rt.paint_object_bars), {2, 14, 49, 45}},
      {true, rt.status_gauge[0], ui_paint_number, {2, 61, 49, 12}},
      {true, rt.status_gauge[2], ui_paint_level_bar, {54, 14, 23, 45}},
      {true, rt.status_gauge[2], ui_paint_number, {54, 61, 23, 12}},
      {true, rt.status_gauge[1], ui_paint_level_bar_b, {80, 14, 23, 45}},
      {true, rt.status_gauge[3], ui_paint_number, {80, 61, 23, 12}},
  };
  for (size_t i = 0; i < sizeof children / sizeof children[0]; i++) {
    const Child& c = children[i];
    // Anchored to a widget: the switch (no parent) takes the widget made last, the main one.
    Widget* w = ui_create_widget(ANCHOR_WIDGET, c.under_main ? main : nullptr, nullptr, tick_or_default(c.tick),
                                 c.paint, c.rect.x, c.rect.y, c.rect.w, c.rect.h, 0);
    w->user = (intptr_t)system;
    w->flags |= WIDGET_GATED;
    w->gate = main->gate;
    if (i == 0) {
      w->on_select = rt.status_toggle;
      if (system && g_scr_hooks.shipsys_on) w->state = g_scr_hooks.shipsys_on(system);
    } else {
      // The bars, and the number read-outs too: without a font they would print nothing.
      w->font = g_scr_widget_font;
    }
  }
  g_ui_last_widget = main;
}

// 66 widget_object_bars, 67 widget_frame_graph, 68 widget_target_panel.
void cmd_status_widget(ScrExec* x) {
  Head h = read_head(x);
  Rect r = arg_rect(x);
  const ScrWidgetRoutines& rt = g_scr_hooks.widgets;
  switch (x->ip->code) {
    case OP_WIDGET_OBJECT_BARS: {
      Widget* w = make(x, h, rt.bind_status, paint_or_nothing(rt.paint_object_bars), r);
      w->font = g_scr_widget_font;
      break;
    }
    case OP_WIDGET_FRAME_GRAPH: {
      Widget* w = make(x, h, rt.redraw, paint_or_nothing(rt.paint_object_status), r);
      s_frame_graph = ProfRecord{};
      s_frame_graph.flags = PROFILER_FLAG;
      s_frame_graph.largest = 0.0f;
      s_frame_graph.smallest = FRAME_GRAPH_TOP;
      g_profiler = &s_frame_graph;
      w->user = (intptr_t)&s_frame_graph;
      break;
    }
    default: {
      Widget* w = make(x, h, nullptr, paint_or_nothing(g_ui_hooks.hud_paint_target_panel), r);
      w->font = g_scr_widget_font;
      break;
    }
  }
}

void cmd_set_widget_font(ScrExec* x) {
  ScriptCell* at = x->cursor;
  ResourceEntry* e = scr_arg_resource(&x->cursor, SCR_TYPE_RESOURCE);
  if (e && !scr_resource_is(e, SCR_USE_FONT)) {
    scr_run_error(SCR_STOP_NO_OPERAND, at, "the resource \"%s\" is no font", e->name);
  }
  g_scr_widget_font = e;
}

void cmd_close_widget(ScrExec* x) {
  Widget* w = scr_symbol_widget(scr_arg_variable(&x->cursor, SCR_TYPE_WIDGET));
  int32_t delay = scr_trunc(scr_arg_number(&x->cursor));
  if (w) ui_post_close_tree(w, delay);
}

void cmd_show_banner(ScrExec* x) {
  const char* text = scr_arg_text(&x->cursor);
  int32_t delay = scr_trunc(scr_arg_number(&x->cursor));
  ui_show_banner(text, delay);
}

// 72 widget_text_box: text resource, rectangle, [close delay].
void cmd_text_box(ScrExec* x) {
  Head h = read_head(x);
  ResourceEntry* e = arg_text_resource(x);
  Rect r = arg_rect(x);
  int32_t close = scr_trunc(scr_arg_opt_number(&x->cursor));
  const ScrWidgetRoutines& rt = g_scr_hooks.widgets;
  Widget* main = make(x, h, nullptr, ui_paint_text_scroll, r);
  main->font = g_scr_widget_font;
  main->text = e;
  const int16_t bx = (int16_t)(r.w - SCR_TEXT_BOX_BUTTON_X);
  ui_create_widget(ANCHOR_TOP_LEFT, main, nullptr, ui_widget_default_tick, ui_paint_panel,
                   (int16_t)(r.w - SCR_TEXT_BOX_STRIP), 0, SCR_TEXT_BOX_STRIP, r.h, 0);
  Widget* box =
      ui_create_widget(ANCHOR_TOP_LEFT, main, nullptr, ui_widget_default_tick, ui_paint_checkbox, bx, 2, 12, 12, 0);
  box->on_select = rt.toggle;
  box->state = 255;
  Widget* up = ui_create_widget(ANCHOR_TOP_LEFT, main, nullptr, ui_widget_default_tick, ui_paint_small_arrow_up, bx, 16,
                                12, 12, 0);
  up->on_select = rt.text_scroll_back;
  Widget* down = ui_create_widget(ANCHOR_TOP_LEFT, main, nullptr, ui_widget_default_tick, ui_paint_small_arrow_down, bx,
                                  (int16_t)(r.h - SCR_TEXT_BOX_DOWN_Y), 12, 12, 0);
  down->on_select = rt.text_scroll_forward;
  if (close) ui_post_close_tree(main, close);
}

// 73 widget_screen_panel: widget name, [colour].
void cmd_screen_panel(ScrExec* x) {
  ScriptSymbol* name = scr_arg_variable(&x->cursor, SCR_TYPE_WIDGET);
  bool given = false;
  int16_t colour = arg_opt_coord(x, &given);
  if (!given) colour = SCR_SCREEN_PANEL_COLOUR;
  int16_t w = g_display_mode.width > 0 ? g_display_mode.width : (int16_t)RES_SCREEN_WIDTH;
  int16_t h = g_display_mode.height > 0 ? g_display_mode.height : (int16_t)RES_SCREEN_HEIGHT;
  // The rectangle 0, 0 .. width - 1, height - 1: the whole display.
  Widget* panel = ui_create_widget(ANCHOR_TOP_LEFT, nullptr, g_back_buffer, ui_widget_default_tick, ui_paint_panel, 0,
                                   0, w, h, colour);
  store_widget(name, panel, x->ip);
  if (panel == &g_ui_spare_widget) return;
  g_ui_root = panel;
  if (g_current_screen) g_current_screen->root = panel;
}

// ---- The built default routines ----

// The text and font of a text box (the parent of its buttons); false when it has none.
bool text_box_of(Widget* button, Widget** box, const char** text, const Font** font) {
  *box = button ? button->parent : nullptr;
  if (!*box) return false;
  *text = (*box)->text ? static_cast<const char*>(res_get_data((ResourceEntry*)(*box)->text)) : nullptr;
  *font = ui_widget_font(*box);
  return *text && *font;
}

int32_t glyph_step(const Font* font, char c) {
  if (c == '\r' || c == '\n') return 0;
  return font->advance[(uint8_t)c] + 1;
}

// One press moves the box by one line's width of characters, always to a word start.
void scroll(Widget* button, bool forward) {
  Widget* box;
  const char* text;
  const Font* font;
  if (!text_box_of(button, &box, &text, &font)) return;
  int32_t length = (int32_t)strlen(text);
  int32_t n = scr_trunc(box->maximum);
  if (n < 0) n = 0;
  if (n > length) n = length;
  int32_t b = box->w;
  if (forward) {
    while (b > 0 && text[n]) b -= glyph_step(font, text[n++]);
  } else {
    while (b > 0 && n > 0) b -= glyph_step(font, text[n--]);
  }
  while (n > 0 && text[n - 1] != ' ') n--;
  box->maximum = (float)n;
  ui_repaint(box);
}

void widget_text_scroll_back(Widget* w) { scroll(w, false); }
void widget_text_scroll_forward(Widget* w) { scroll(w, true); }

void widget_toggle(Widget* w) {
  ui_repaint(w);
  w->state = (uint8_t)~w->state;
  if (w->parent) ui_post_close_tree(w->parent, SCR_TEXT_BOX_CLOSE_DELAY);
}

uint8_t widget_redraw(Widget* w) {
  ui_repaint(w);
  return ui_widget_default_tick(w);
}

// The widgets a level's script made go with the level: their texts, pictures and fonts
// lie in the level's script memory and resources, which the next level reuses. Names of
// the start-up scripts that held one of them hold no widget any more.
void reset_widgets() {
  g_scr_widget_font = nullptr;
  g_ui_widget_maker = nullptr;
  if (!g_scr_tokens_mark || !ui_release_widgets_made_in(g_scr_tokens_mark, g_scr_tokens_end)) return;
  const uintptr_t first = (uintptr_t)&g_widgets.slots[0], end = (uintptr_t)(&g_widgets.slots[0] + UI_WIDGETS);
  for (int32_t i = 0; i < g_scr_symbol_keep; i++) {
    ScriptSymbol* sym = &g_scr_symbols[i];
    uintptr_t v = (uintptr_t)sym->value;
    if ((sym->type & SCR_TYPE_WIDGET) && v >= first && v < end && !(((Widget*)v)->flags & WIDGET_IN_USE)) {
      sym->value = 0;
      scr_decoded_forget();
    }
  }
}

// Every command that makes widgets runs through this, which stamps them with its cell.
ScrCommandFn s_widget_handlers[SCR_CODE_LIMIT];
void make_widgets(ScrExec* x) {
  g_ui_widget_maker = x->ip;
  s_widget_handlers[x->ip->code](x);
  g_ui_widget_maker = nullptr;
}
}  // namespace

void scr_set_widget_command(int32_t code, ScrCommandFn fn) {
  if (code < SCR_CODE_FIRST_COMMAND || code > SCR_CODE_LAST || !fn) return;
  s_widget_handlers[code] = fn;
  scr_set_command(code, make_widgets);
}

void scr_register_widget_commands() {
  ScrWidgetRoutines& rt = g_scr_hooks.widgets;
  if (!rt.redraw) rt.redraw = widget_redraw;
  if (!rt.toggle) rt.toggle = widget_toggle;
  if (!rt.text_scroll_back) rt.text_scroll_back = widget_text_scroll_back;
  if (!rt.text_scroll_forward) rt.text_scroll_forward = widget_text_scroll_forward;
  scr_set_widget_command(OP_WIDGET_FRAME, cmd_frame);
  scr_set_widget_command(OP_WIDGET_PANEL, cmd_panel);
  scr_set_widget_command(OP_WIDGET_MAIN_VIEW, cmd_view);
  scr_set_widget_command(OP_WIDGET_VIEW, cmd_view);
  scr_set_widget_command(OP_WIDGET_MOVIE, cmd_movie);
  scr_set_widget_command(OP_WIDGET_PICTURE, cmd_picture);
  scr_set_widget_command(OP_WIDGET_PICTURE_SIZED, cmd_picture);
  scr_set_widget_command(OP_WIDGET_TWO_PICTURES, cmd_two_pictures);
  scr_set_widget_command(OP_WIDGET_TEXT, cmd_text);
  scr_set_widget_command(OP_WIDGET_TEXT_CENTRED, cmd_text);
  scr_set_widget_command(OP_WIDGET_TEXT_RESOURCE, cmd_text_resource);
  scr_set_widget_command(OP_WIDGET_AREA, cmd_area);
  scr_set_widget_command(OP_WIDGET_GAUGE, cmd_gauge);
  scr_set_widget_command(OP_WIDGET_SYSTEM_PANEL, cmd_system_panel);
  scr_set_widget_command(OP_WIDGET_OBJECT_BARS, cmd_status_widget);
  scr_set_widget_command(OP_WIDGET_FRAME_GRAPH, cmd_status_widget);
  scr_set_widget_command(OP_WIDGET_TARGET_PANEL, cmd_status_widget);
  scr_set_command(OP_SET_WIDGET_FONT, cmd_set_widget_font);
  scr_set_command(OP_CLOSE_WIDGET, cmd_close_widget);
  scr_set_widget_command(OP_SHOW_BANNER, cmd_show_banner);
  scr_set_widget_command(OP_WIDGET_TEXT_BOX, cmd_text_box);
  scr_set_widget_command(OP_WIDGET_SCREEN_PANEL, cmd_screen_panel);
  scr_register_reset(reset_widgets);
}
