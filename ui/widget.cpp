// The widget pool and manager: creation, cloning, destruction, the z-order, repaint
// requests and the hit tests.
#include <cstring>
#include <initializer_list>

#include "app/dbg.h"
#include "display/display.h"
#include "ui/widget.h"

RecordPool<Widget, UI_WIDGETS> g_widgets;
UiScreen g_default_screen;
UiScreen* g_current_screen = &g_default_screen;
Widget* g_ui_root;
Widget* g_ui_hover;
Widget* g_ui_current_widget;
Widget* g_ui_ticking;
Widget* g_ui_last_widget;
Widget* g_main_view_widget;
const void* g_ui_widget_maker;
int16_t g_ui_redraw_frames = 1;
uint8_t g_ui_repaint_request;
uint8_t g_ui_repaint_all;
uint8_t g_ui_help_mode;
int16_t g_ui_jitter_ticks;
Font* g_font_menu;
Font* g_font_button;
Widget g_ui_spare_widget;
UiHooks g_ui_hooks;
UiPaintFn g_ui_view_painters[3] = {ui_paint_3d_view, ui_paint_3d_view_overlay, ui_paint_3d_view_plain};

void* ui_find_symbol(const char* name) {
  return g_ui_hooks.find_symbol && name ? g_ui_hooks.find_symbol(name) : nullptr;
}

Widget* ui_widget_named(const char* name) {
  void* value = ui_find_symbol(name);
  for (Widget& w : g_widgets.slots)
    if (&w == value) return (w.flags & WIDGET_IN_USE) ? &w : nullptr;
  return nullptr;
}

namespace {

bool widget_in_use(const Widget* w) { return (w->flags & WIDGET_IN_USE) != 0; }
void widget_take(Widget* w) { w->flags = WIDGET_IN_USE; }

// Appends at the tail of the current list: the top of the z-order.
void append(Widget* w) {
  w->next = nullptr;
  if (!g_current_screen) return;
  Widget** link = &g_current_screen->list;
  while (*link) link = &(*link)->next;
  *link = w;
}

// Unlinks from the current list; false when the widget is not in it.
bool unlink(Widget* w) {
  if (!g_current_screen) return false;
  for (Widget** link = &g_current_screen->list; *link; link = &(*link)->next) {
    if (*link == w) {
      *link = w->next;
      w->next = nullptr;
      return true;
    }
  }
  return false;
}

Widget* list_head() { return g_current_screen ? g_current_screen->list : nullptr; }

// Arms w while the invalidation walks the list. The tick loop of ui_update paints down
// the list: a widget it has not reached yet this frame paints once more in this very
// frame, so it is given one frame more; otherwise, when a widget lower in the list (a
// screen's root panel) repaints over it in the next frames, a page-flipping display
// keeps it in one page only and it flickers until the next full repaint.
void arm(Widget* w, bool not_reached) {
  const int16_t frames = (int16_t)(g_ui_redraw_frames + (not_reached ? 1 : 0));
  if (w->redraw < frames) w->redraw = frames;
}

// Whether the tick loop has yet to reach w this frame (it is below the widget being
// ticked in the list); false outside the loop.
bool tick_ahead(const Widget* w) {
  if (!g_ui_ticking) return false;
  for (const Widget* v = g_ui_ticking->next; v; v = v->next)
    if (v == w) return true;
  return false;
}

}  // namespace

bool ui_is_view_painter(UiPaintFn paint) {
  if (!paint) return false;
  for (UiPaintFn p : g_ui_view_painters)
    if (p == paint) return true;
  return false;
}

bool ui_in_current_list(const Widget* widget) {
  for (Widget* w = list_head(); w; w = w->next)
    if (w == widget) return true;
  return false;
}

void ui_reset() {
  for (Widget& w : g_widgets.slots) w.flags &= ~(uint32_t)WIDGET_IN_USE;
  g_widgets.cursor = 0;
  if (g_ui_hooks.screen_table_reset) g_ui_hooks.screen_table_reset();
  g_default_screen.list = nullptr;
  g_default_screen.root = nullptr;
  g_current_screen = &g_default_screen;
  g_ui_hover = nullptr;
  g_ui_root = nullptr;
  g_ui_redraw_frames = g_page_flip ? 2 : 1;
}

Widget* ui_alloc_widget() {
  // The widget pool does not zero its slots: creation clears them, a clone overwrites them.
  return pool_take(&g_widgets, widget_in_use, widget_take, POOL_TRAP_WHEN_FULL);
}

Widget* ui_create_widget(int16_t anchor, Widget* parent, Picture* picture, UiTickFn tick, UiPaintFn paint, int16_t x,
                         int16_t y, int16_t w, int16_t h, int16_t colour) {
  Widget* widget = ui_alloc_widget();
  if (!widget) {
    g_ui_spare_widget = Widget{};
    g_ui_spare_widget.status_text = g_ui_spare_widget.help_text = -1;
    return &g_ui_spare_widget;
  }
  *widget = Widget{};
  widget->flags = WIDGET_IN_USE;
  widget->maker = g_ui_widget_maker;
  if (g_current_screen && !g_current_screen->root) {
    g_current_screen->root = widget;
    g_ui_root = widget;
  }
  widget->mailbox = tick ? msg_new_mailbox() : 0;
  widget->tick = tick;
  widget->parent = parent;
  if (anchor == ANCHOR_WIDGET) {
    widget->parent = nullptr;
    widget->anchor_widget = parent ? parent : g_ui_last_widget;
  }
  widget->anchor = anchor;
  widget->x = x;
  widget->y = y;
  widget->w = w;
  widget->h = h;
  widget->colour = colour;
  widget->hit_test = ui_hit_rect;
  widget->paint = paint;
  widget->picture = picture;
  widget->status_text = -1;
  widget->help_text = -1;
  ui_repaint(widget);
  if (ui_is_view_painter(paint) && g_ui_hooks.view3d_register) g_ui_hooks.view3d_register(widget);
  append(widget);
  g_ui_last_widget = widget;
  return widget;
}

Widget* ui_clone_widget(const Widget* source) {
  if (!source) return nullptr;
  Widget* copy = ui_alloc_widget();
  if (!copy) return nullptr;
  if (copy != source) *copy = *source;
  // A mailbox of its own: the template's key would be freed with whichever of the two
  // goes first and then handed to a stranger.
  copy->mailbox = copy->tick ? msg_new_mailbox() : 0;
  copy->flags |= WIDGET_IN_USE;
  copy->maker = g_ui_widget_maker;
  append(copy);
  if (ui_is_view_painter(copy->paint) && g_ui_hooks.view3d_count_add) g_ui_hooks.view3d_count_add();
  return copy;
}

Widget* ui_clone_widget_tree(const UiScreen* source_screen, const Widget* source) {
  Widget* copy = ui_clone_widget(source);
  if (!copy || !source_screen) return copy;
  // The copies join the current list; when that is the source list the walk meets them,
  // but their parent is the copy, never the template.
  for (Widget* w = source_screen->list; w; w = w->next) {
    if (w->parent != source) continue;
    Widget* child = ui_clone_widget(w);
    if (child) child->parent = copy;
  }
  return copy;
}

namespace {
// The manager's own pointers at one widget let go of it when its slot is freed: the
// hover, the root, the last one made (a later ANCHOR_WIDGET would anchor to a dead
// slot), the main view and the widget whose tick runs.
void forget_widget(const Widget* widget) {
  for (Widget** p :
       {&g_ui_hover, &g_ui_root, &g_ui_last_widget, &g_main_view_widget, &g_ui_current_widget, &g_ui_ticking}) {
    if (*p == widget) *p = nullptr;
  }
}
}  // namespace

Widget* ui_destroy_widget(Widget* widget) {
  if (!widget || !(widget->flags & WIDGET_IN_USE)) {
    dbg_break();
    return nullptr;
  }
  if (g_ui_hover == widget) g_ui_hover = nullptr;
  if (!unlink(widget)) return nullptr;
  // The screen's root goes with it: the next widget made on the screen becomes its root,
  // and nothing measures against a freed slot meanwhile.
  if (g_current_screen->root == widget) g_current_screen->root = nullptr;
  forget_widget(widget);
  msg_free_mailbox(widget->mailbox);
  widget->flags &= ~(uint32_t)WIDGET_IN_USE;
  ui_invalidate_all();
  return widget;
}

namespace {
bool made_in(const Widget* w, const void* lo, const void* hi) {
  uintptr_t m = (uintptr_t)w->maker;
  return (w->flags & WIDGET_IN_USE) && m && m >= (uintptr_t)lo && m < (uintptr_t)hi;
}

void prune(UiScreen* screen, const void* lo, const void* hi) {
  if (!screen) return;
  for (Widget** link = &screen->list; *link;) {
    Widget* w = *link;
    if (made_in(w, lo, hi)) {
      *link = w->next;
      w->next = nullptr;
    } else {
      link = &w->next;
    }
  }
  if (screen->root && made_in(screen->root, lo, hi)) screen->root = nullptr;
}
}  // namespace

int32_t ui_release_widgets_made_in(const void* lo, const void* hi) {
  // Out of every list first, then out of the pool.
  prune(&g_default_screen, lo, hi);
  prune(g_current_screen, lo, hi);
  if (g_ui_hooks.screen_at) {
    for (int32_t i = 0; UiScreen* s = g_ui_hooks.screen_at(i); i++) prune(s, lo, hi);
  }
  int32_t n = 0;
  for (Widget& w : g_widgets.slots) {
    if (!made_in(&w, lo, hi)) continue;
    msg_free_mailbox(w.mailbox);
    w.flags &= ~(uint32_t)WIDGET_IN_USE;
    forget_widget(&w);
    n++;
  }
  if (n) ui_invalidate_all();
  return n;
}

void ui_mark_delete(Widget* widget) {
  if (widget) widget->flags |= WIDGET_DELETE;
}

void ui_sweep_deleted() {
  for (Widget* w = list_head(); w;) {
    Widget* next = w->next;
    if (w->flags & WIDGET_DELETE) ui_destroy_widget(w);
    w = next;
  }
}

void ui_post_close_tree(Widget* widget, int32_t delay) {
  if (!widget) return;
  msg_post(widget->mailbox, widget->mailbox, delay, MSG_WIDGET_CLOSE, 0, nullptr);
  for (Widget* w = list_head(); w; w = w->next)
    if (w->parent == widget) msg_post(w->mailbox, w->mailbox, delay, MSG_WIDGET_CLOSE, 0, nullptr);
}

Widget* ui_root_of(Widget* widget) {
  // A parent chain is never longer than the pool; the bound keeps a loop from hanging.
  for (uint32_t n = 0; widget && widget->parent && n < UI_WIDGETS; n++) widget = widget->parent;
  return widget;
}

void ui_raise(Widget* widget) {
  Widget* root = ui_root_of(widget);
  if (!root || !g_current_screen) return;
  Widget** before = &g_current_screen->list;
  while (*before && *before != root) before = &(*before)->next;
  if (!*before) return;
  Widget* last = root;
  while (last->next && ui_root_of(last->next) == root) last = last->next;
  if (!last->next) return;  // already on top
  *before = last->next;
  Widget* tail = *before;
  while (tail->next) tail = tail->next;
  tail->next = root;
  last->next = nullptr;
}

void ui_invalidate_all() { g_ui_repaint_request = 255; }

// Raises the count only: an invalidation made earlier in this frame's pass may have
// given the widget one frame more (see arm), and setting the count back would cost a
// page-flipping display that frame, so the widget would stay on one page only.
void ui_repaint(Widget* widget) {
  if (widget && widget->redraw < g_ui_redraw_frames) widget->redraw = g_ui_redraw_frames;
}

void ui_invalidate_with_children(Widget* widget) {
  if (!widget) return;
  arm(widget, tick_ahead(widget));
  bool ahead = false;
  for (Widget* w = list_head(); w; w = w->next) {
    if (w->parent == widget) arm(w, ahead);
    if (w == g_ui_ticking) ahead = true;
  }
}

void ui_invalidate_overlapping(Widget* widget) {
  if (!widget) return;
  ui_invalidate_with_children(widget);
  bool above = false, ahead = false;
  for (Widget* w = list_head(); w; w = w->next) {
    if (above && ui_rects_overlap(&w->rect, &widget->rect)) arm(w, ahead);
    if (w == widget) above = true;
    if (w == g_ui_ticking) ahead = true;
  }
}

void ui_invalidate_below(Widget* widget) {
  if (!widget) return;
  arm(widget, tick_ahead(widget));
  bool ahead = false;
  for (Widget* w = list_head(); w && w != widget; w = w->next) {
    const bool w_ahead = ahead;
    if (w == g_ui_ticking) ahead = true;
    if (!ui_rects_overlap(&w->rect, &widget->rect)) continue;
    arm(w, w_ahead);
    // A widget below repaints its whole rectangle (a screen's root panel the whole
    // screen): what lies over it repaints too, or it is wiped until its next change.
    bool o_ahead = ahead;
    for (Widget* o = w->next; o; o = o->next) {
      if (o != widget && ui_rects_overlap(&o->rect, &w->rect)) arm(o, o_ahead);
      if (o == g_ui_ticking) o_ahead = true;
    }
  }
}

uint8_t ui_rects_overlap(const ClipRect* a, const ClipRect* b) {
  return (a->right >= b->left && a->left <= b->right && a->bottom >= b->top && a->top <= b->bottom) ? 255 : 0;
}

Widget* ui_find_widget_at_centre(const Widget* widget) {
  if (!g_current_screen || !widget) return nullptr;
  int32_t cx = ((int32_t)widget->rect.left + widget->rect.right) / 2;
  int32_t cy = ((int32_t)widget->rect.top + widget->rect.bottom) / 2;
  ClipRect square = {(int16_t)(cx - 1), (int16_t)(cy - 1), (int16_t)(cx + 1), (int16_t)(cy + 1)};
  Widget* found = nullptr;
  for (Widget* w = g_current_screen->list; w; w = w->next)
    if (w != widget && ui_rects_overlap(&w->rect, &square)) found = w;
  return found;
}

uint8_t ui_hit_rect(Widget* widget, int32_t x, int32_t y) {
  if ((widget->flags & WIDGET_GATED) && widget->gate && *widget->gate == 0) return 0;
  int16_t left, top;
  if (!ui_layout(widget, &left, &top)) return 0;
  const ClipRect& r = widget->rect;
  return (r.left < x && x < r.right && r.top < y && y < r.bottom) ? 255 : 0;
}

uint8_t ui_hit_never(Widget*, int32_t, int32_t) { return 0; }
