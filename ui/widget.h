// Widgets: every 2D element of the game's screens. One pool of records; each screen
// holds its widgets in a singly linked list whose order is the z-order (later is higher).
// This header carries the record, the manager (creation, cloning, destruction, z-order,
// repaint requests, hit tests), the layout and the paint procedures, and the per-frame
// update that turns the mouse into events and runs every widget's tick.
//
// Nothing is painted unless asked: a widget repaints while its repaint count (`redraw`)
// lasts, and every request raises it to g_ui_redraw_frames (2 when the display flips
// pages, so both pages get the new picture); a request never shortens a longer count.
//
// Fields that hold "a number or a pointer" (`user`) are pointer-wide (intptr_t): a
// pointer goes in as (intptr_t)p, a number as itself.
#pragma once

#include <cstdint>

#include "app/pool.h"
#include "gfx/picture.h"
#include "world/msg.h"

struct Font;
struct Widget;

typedef uint8_t (*UiTickFn)(Widget* widget);                       // 0 when the widget closed itself, else 255
typedef uint8_t (*UiHitFn)(Widget* widget, int32_t x, int32_t y);  // 255 when the point hits
typedef void (*UiPaintFn)(Widget* widget);
typedef void (*UiHandlerFn)(Widget* widget);
typedef void (*UiDropFn)(Widget* widget, Widget* dropped);

// Widget flags.
enum WidgetFlags : uint32_t {
  WIDGET_IN_USE = 0x1,               // slot taken in the pool
  WIDGET_VIEW = 0x4,                 // a 3D view widget
  WIDGET_HOVER = 0x8,                // the mouse is over it in this frame
  WIDGET_PRESSED = 0x10,             // the left button went down on it; cleared on release
  WIDGET_SELECT_PENDING = 0x20,      // a release waits for the default tick
  WIDGET_CLICK_PENDING = 0x40,       // a press waits for the default tick
  WIDGET_DRAGGABLE = 0x80,           // follows the mouse while pressed
  WIDGET_DRAGGING = 0x100,           // being dragged
  WIDGET_DROP_TARGET = 0x200,        // takes dropped widgets through on_drop
  WIDGET_OUTLINED = 0x400,           // ui_paint_text_outlined frames it (dragged over a drop target)
  WIDGET_GATED = 0x800,              // hit and painted only while the byte at `gate` is nonzero
  WIDGET_SPECIAL_PENDING = 0x1000,   // the default tick calls on_special once
  WIDGET_AREA = 0x2000,              // an invisible hot area made by a script
  WIDGET_HIDE_UNDER_COMMS = 0x4000,  // not repainted while the comms panel plays a clip
  WIDGET_DELETE = 0x8000,            // removed at the end of the frame's update
  WIDGET_MANUAL = 0x10000,           // belongs to a manual page
};

// Layout anchor modes: how x and y place the widget in its reference (the parent, or the
// root widget for a top-level widget), whose size is rw x rh.
enum UiAnchor : int16_t {
  ANCHOR_TOP_LEFT = 0,      // x, y
  ANCHOR_TOP_RIGHT = 1,     // rw - x - w, y
  ANCHOR_BOTTOM_LEFT = 2,   // x, rh - y - h
  ANCHOR_BOTTOM_RIGHT = 3,  // rw - x - w, rh - y - h
  ANCHOR_WIDGET = 4,        // x, y from the anchor widget's last laid-out rectangle; no chain
  ANCHOR_CLIPPED = 5,       // x, y, then the rectangle is clipped to the parent
  ANCHOR_CENTRE = 6,        // rw / 2 - w / 2 + x, rh / 2 - h / 2 + y
};

struct Widget {
  Widget* next;            // next widget of the screen's list (higher in the z-order)
  Widget* parent;          // layout parent and tree parent; null for a top-level widget
  MailboxKey mailbox;      // its mailbox in the message queue; 0 when made without a tick
  UiTickFn tick;           // run every frame by ui_update; null: never ticked, so never painted
  UiHitFn hit_test;        // ui_hit_rect by default
  UiPaintFn paint;         // paint procedure, run by the default tick while `redraw` lasts
  UiHandlerFn on_select;   // a release (select) is served
  UiHandlerFn on_click;    // a press (click) is served
  UiDropFn on_drop;        // a dragged widget was dropped on it (WIDGET_DROP_TARGET)
  UiHandlerFn on_special;  // WIDGET_SPECIAL_PENDING is served
  intptr_t user;           // owner data by kind: an object, a ship system, a movie, a counter
  Picture* picture;        // picture of picture widgets
  union {
    Picture* picture_off;  // released or false state
    void* view_colour;     // a 3D view's colour pixel buffer
  };
  union {
    Picture* picture_on;  // pressed or true state
    void* view_depth;     // a 3D view's depth pixel buffer
  };
  // Text widgets: a cell holding the Font pointer (the value of a font symbol, a resource
  // entry whose first field is its data); picture widgets: a picture ResourceEntry.
  void* font;
  // By kind: the text, a pointer to a bound byte, a text ResourceEntry, or a pointer to a
  // text pointer.
  const void* text;
  float value;            // bars, sliders, gauges, lists
  float maximum;          // bars; the scroll offset of scrolled text
  uint8_t state;          // check boxes and toggles
  int16_t level;          // fill edge written by the bars; manual-page buttons keep their page here
  const uint8_t* gate;    // with WIDGET_GATED: hit and painted only while *gate is nonzero (null: open)
  int16_t redraw;         // repaint count: frames in which the paint procedure still runs
  int16_t colour;         // palette index of the fill or frame
  uint32_t flags;         // WidgetFlags
  int16_t anchor;         // UiAnchor
  Widget* anchor_widget;  // ANCHOR_WIDGET: the widget the position is relative to
  int16_t x, y;           // position relative to the anchor
  int16_t w, h;           // size
  int16_t status_text;    // number of the status line text shown on select; -1 none
  int16_t help_text;      // number of the tool-tip text of help mode; -1 none
  ClipRect rect;          // absolute rectangle, inclusive, written by ui_layout
  ClipRect dirty;         // 3D views: the dirty rectangle; empty = UI_DIRTY_EMPTY
  const void* maker;      // what made it (g_ui_widget_maker at its creation); null: the engine
};

constexpr ClipRect UI_DIRTY_EMPTY = {32767, 32767, -32767, -32767};

// A screen's widgets as the manager sees them: the first widget made on it (its root)
// and the head of its z-ordered list. The screen table embeds one in each entry.
struct UiScreen {
  Widget* root;
  Widget* list;
};

constexpr uint32_t UI_WIDGETS = 550;
constexpr int16_t UI_CLICK_SOUND = 17;
constexpr int32_t UI_STATUS_TICKS = 200;  // ticks a selected widget's status line shows
constexpr int16_t UI_JITTER_MAX = 300;    // g_ui_jitter_ticks never stays above this
constexpr int16_t UI_JITTER_USUAL = 250;

// Manager state.
extern RecordPool<Widget, UI_WIDGETS> g_widgets;  // the pool, with its round-robin cursor
extern UiScreen g_default_screen;                 // current until the screen table takes over
extern UiScreen* g_current_screen;                // the screen whose list the manager works on
extern Widget* g_ui_root;            // root widget of the current screen: reference size of top-level widgets
extern Widget* g_ui_hover;           // the last widget the mouse was over
extern Widget* g_ui_current_widget;  // the widget whose tick or view runs
extern Widget* g_ui_ticking;         // the widget of ui_update's tick loop now; null outside it
extern Widget* g_ui_last_widget;     // the widget made last (default anchor of ANCHOR_WIDGET)
// Stamped on every widget made or cloned while it is set: the script command making
// widgets sets it to its cell, so that a level's widgets can go with the level.
extern const void* g_ui_widget_maker;
extern Widget* g_main_view_widget;                    // the 640 x 480 main 3D view of the full-view flight screen
extern int16_t g_ui_redraw_frames;                    // repaint count of every request: 1, or 2 when pages flip
extern uint8_t g_ui_repaint_request;                  // a repaint of all was asked for during the frame
extern uint8_t g_ui_repaint_all;                      // every widget repaints in this pass
extern uint8_t g_ui_help_mode;                        // a click shows the tool-tip instead; a release only repaints
extern int16_t g_ui_jitter_ticks;                     // while nonzero the painters shake their rectangle
extern const uint8_t* g_ui_keys;                      // the frame's key table as ui_update last took it
extern uint8_t g_ui_overlays_drawn;                   // a view drew the comms panel and the box in this pass
extern int16_t g_ui_last_mouse_x, g_ui_last_mouse_y;  // mouse position at the last update (drag delta)
extern Font* g_font_menu;                             // text buttons under the mouse, bound by name at start-up
extern Font* g_font_button;                           // text buttons otherwise

// Script symbols by name through g_ui_hooks.find_symbol; null while nothing is registered.
void* ui_find_symbol(const char* name);
// The widget a symbol names: only a value that is a widget slot in use is taken (null otherwise).
Widget* ui_widget_named(const char* name);
extern const char* const k_ui_banner_font_symbol;  // the font of ui_show_banner

// What the widgets need of the modules above them. Each module fills its entries at
// start-up; a null entry is skipped (a query then answers 0, false or null).
struct UiHooks {
  // Script symbols by name: the symbol's value word, or null. The script module fills it
  // at start-up; the screen binders, the banner and shell_init look names up through it.
  void* (*find_symbol)(const char* name);
  void (*screen_table_reset)();                          // screen manager: called by ui_reset
  UiScreen* (*screen_at)(int32_t index);                 // screen manager: its lists, null past the last
  void (*view3d_register)(Widget* view);                 // 3D scene: a view widget was made
  void (*view3d_count_add)();                            // 3D scene: a view was cloned (counted, not registered)
  bool (*jitter_hold)();                                 // world: the player's craft holds the jitter countdown
  void (*frame_begin)();                                 // 3D scene: the starfield's per-frame view counter
  bool (*inside_view)();                                 // 3D scene: the inside (cockpit) view is on
  void (*frame_end)();                                   // 3D scene: depth clear, clear colour, hit flash
  void (*play_sound)(int16_t id);                        // sound: the click
  void (*tooltip_show)(Widget* widget);                  // cockpit: the tool-tip of help mode
  void (*ticker_post)(const char* text, int32_t ticks);  // cockpit: the status line
  const char* (*script_text)(int16_t number);            // scripts: an entry of the text table
  bool (*comms_clip_playing)();                          // cockpit: the comms panel plays a clip
  bool (*controlled_velocity)(float out[3]);             // world: the controlled craft's velocity in its axes
  // The inside view's reduced pass (ui_update_modal_view).
  int16_t (*presentation_state)();    // game flow: 0 none, 2 the closing page
  void (*view_render)(Widget* view);  // 3D scene: renders the view's object
  void (*debrief_draw)();             // objectives: the statistics page
  bool (*tbox_active)();              // message box: shows text
  void (*tbox_draw)(int16_t x, int16_t y, int16_t w, int16_t h);
  void (*request_end)();             // game flow: sets the end request
  int16_t (*flight_screen_state)();  // cockpit
  bool (*status_view_on)();          // cockpit: the view toggle that shows the ship status
  void (*tac_paint_status)(Widget* view);
  void (*comms_panel_draw)(Widget* view);
  void (*paint_message_strip)(Widget* view);
  intptr_t (*current_contact)();                  // combat: the current target contact, 0 when none
  bool (*event_camera_running)();                 // director
  void (*hud_paint_target_panel)(Widget* panel);  // cockpit: panel.user is the contact
  void (*view_render_plain)(Widget* view);        // 3D scene: the main scene in render style 3
  void (*target_box_draw)();                      // HUD: the target designator inside g_clip_rect
};
extern UiHooks g_ui_hooks;

// The frame's key table: the game points this at its g_frame_keys (null between frames
// ends ui_update early). Unset, ui_update reads input_key_table().
extern uint8_t* const* g_ui_frame_keys;

// Fills the frame's service slots that belong to the widgets (ui_invalidate_all and the
// loading bar's step).
void ui_register_services();
// The loading bar of the start-up status lines: lock, a level bar at (20, 467), 600 x 10,
// showing steps of max, present.
void ui_loading_bar_step(int16_t steps, int16_t max);

// ---- Record and manager ----------------------------------------------------------------

// Frees every slot, empties the screen table (hook), makes g_default_screen current and
// empty, clears hover and root and sets the repaint count from the display.
void ui_reset();
// A free slot with only WIDGET_IN_USE set (its other fields as the last owner left them),
// or null after the debug trap when all 550 are taken.
Widget* ui_alloc_widget();
// Makes a widget on the current screen (top of its z-order). The first on a screen
// becomes its root and g_ui_root. A widget with a tick gets a mailbox. When the pool is
// full the result is g_ui_spare_widget, a detached record no list holds, so that callers
// which do not test the result go on harmlessly (the trap has reported the fault).
Widget* ui_create_widget(int16_t anchor, Widget* parent, Picture* picture, UiTickFn tick, UiPaintFn paint, int16_t x,
                         int16_t y, int16_t w, int16_t h, int16_t colour);
extern Widget g_ui_spare_widget;
// A copy of every field, at the top of the z-order. A copy with a tick gets a mailbox of
// its own (sharing the template's would let close messages reach the wrong widget).
// Null when the pool is full.
Widget* ui_clone_widget(const Widget* source);
// Clones the template and its direct children found in the source screen's list; the
// children's copies are parented to the template's copy.
Widget* ui_clone_widget_tree(const UiScreen* source_screen, const Widget* source);
// Unlinks and frees the widget (its mailbox too) and asks for a repaint of all. Null when
// it was not in use (debug trap) or not in the current list. Children are not touched.
// Destroying the screen's root clears the screen's root and g_ui_root.
Widget* ui_destroy_widget(Widget* widget);
// Destroys, on every screen, the widgets whose maker lies in lo..hi (hi excluded);
// returns their count.
int32_t ui_release_widgets_made_in(const void* lo, const void* hi);
void ui_mark_delete(Widget* widget);  // removed at the end of the current ui_update
void ui_sweep_deleted();              // destroys the current list's widgets marked for deletion
// Posts the close message to the widget and to its direct children, each from and to its
// own mailbox, due after delay ticks; each default tick then deletes its widget.
void ui_post_close_tree(Widget* widget, int32_t delay);
Widget* ui_root_of(Widget* widget);  // the top-level ancestor
// Moves the widget's top-level ancestor and the run of its tree that directly follows it
// to the top of the z-order, keeping their order.
void ui_raise(Widget* widget);
void ui_invalidate_all();                                        // every widget repaints in the next ui_update
void ui_repaint(Widget* widget);                                 // the widget alone, for g_ui_redraw_frames at least
void ui_invalidate_with_children(Widget* widget);                // the widget and its direct children
void ui_invalidate_overlapping(Widget* widget);                  // ... and the widgets above it that overlap it
void ui_invalidate_below(Widget* widget);                        // the widget and the widgets below it that overlap it
uint8_t ui_rects_overlap(const ClipRect* a, const ClipRect* b);  // 255 when they share a pixel
// The topmost other widget whose rectangle overlaps the 3 x 3 square at the widget's centre.
Widget* ui_find_widget_at_centre(const Widget* widget);
// Default hit test: the gate is open and the point lies strictly inside the laid-out,
// visible rectangle (the border pixels do not hit).
uint8_t ui_hit_rect(Widget* widget, int32_t x, int32_t y);
uint8_t ui_hit_never(Widget* widget, int32_t x, int32_t y);
bool ui_in_current_list(const Widget* widget);

// The 3D view painters; creating a widget with one registers the view (a null entry
// matches nothing).
extern UiPaintFn g_ui_view_painters[3];
// The world view: renders the view from its object (the hook view_render), frames the
// rectangle in colour 47 and repaints every frame; nothing when it is not visible.
void ui_paint_3d_view(Widget* widget);
// The view with its overlays: the world, the comms panel and, while the message box shows
// text, the box at the view's top left (168 pixels narrower than the view, 80 high);
// unframed, repainted every frame.
void ui_paint_3d_view_overlay(Widget* widget);
// What the overlay painter draws over its laid-out view (the inside view's pass draws it
// on the main view too). The comms panel and the message box go only to the first view
// that draws its overlays in an update pass (g_ui_overlays_drawn, cleared as ui_update
// begins); later ones show the world alone.
void ui_draw_view_overlays(Widget* widget);
// The main scene in render style 3 (hook view_render_plain: it lays the view out itself),
// unframed, repainted every frame.
void ui_paint_3d_view_plain(Widget* widget);
// The map cell: while visible, the HUD's target designator (hook target_box_draw) drawn
// clipped to the widget's rectangle.
void ui_paint_map_cell(Widget* widget);
bool ui_is_view_painter(UiPaintFn paint);

// ---- Layout and basic painters -----------------------------------------------------------

// Writes the widget's rect from its anchor chain and returns 255 when it is visible (0
// when an ANCHOR_CLIPPED widget is clipped away); left and top go to the outputs.
uint8_t ui_layout(Widget* widget, int16_t* out_x, int16_t* out_y);
// Keeps the widget's own x and y on the back buffer (for top-level ANCHOR_TOP_LEFT widgets).
void ui_clamp_to_screen(Widget* widget);
// A rectangle outline without its four corner pixels; clipped to the picture.
void ui_draw_frame(Picture* picture, int16_t colour, int16_t left, int16_t top, int16_t right, int16_t bottom);
// Clears the back buffer and presents it (twice when pages flip, so both are black).
void ui_clear_screen_buffers();
// The jitter pass that ends most painters: shakes the rectangle and keeps repainting
// while g_ui_jitter_ticks runs.
void ui_jitter_pass(Widget* widget);
// The font in a text widget's font cell (null when none).
const Font* ui_widget_font(const Widget* widget);

// Drawing into the back buffer for the painters. A painter takes the clip once
// (ui_screen_clip: the back buffer's bounds, empty when no buffer is locked) and draws
// through these, which clip to it.
ClipRect ui_screen_clip();
bool ui_clip_empty(const ClipRect* clip);
// The part of the rectangle (corners in any order) inside the clip; false when none.
bool ui_clip_intersect(const ClipRect* clip, int16_t x0, int16_t y0, int16_t x1, int16_t y1, ClipRect* out);
// The widget's rectangle (as laid out) inside the clip; false when none of it is.
bool ui_widget_in_clip(const ClipRect* clip, const Widget* w, ClipRect* out);
void ui_fill(const ClipRect* clip, uint8_t colour, int16_t x0, int16_t y0, int16_t x1, int16_t y1);
void ui_line(const ClipRect* clip, int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t colour);
void ui_blit(const ClipRect* clip, const Picture* picture, int16_t left, int16_t top);  // top-left at (left, top)

// Painters. Every painter clips its drawing to the back buffer, so a widget lying partly
// off screen is drawn where it is visible and never writes outside the buffer.
void ui_paint_frame(Widget* widget);
void ui_paint_panel(Widget* widget);
void ui_paint_picture(Widget* widget);            // resizes the widget to its picture
void ui_paint_picture_two_state(Widget* widget);  // picture_on while pressed, else picture_off
void ui_paint_picture_bound(Widget* widget);      // picture_on while the byte at text is set
void ui_paint_text(Widget* widget);
void ui_paint_text_button(Widget* widget);  // g_font_menu under the mouse, else g_font_button
void ui_paint_frame_rate(Widget* widget);
void ui_paint_text_centered(Widget* widget);
void ui_paint_text_centered_lit(Widget* widget);  // tool-tips
void ui_paint_text_outlined(Widget* widget);
void ui_paint_text_scroll(Widget* widget);      // text resource from offset (int) maximum
void ui_paint_text_scroll_ptr(Widget* widget);  // the same through a pointer to a text pointer
extern const char k_ui_frame_rate_format[];

// ---- Bars, number labels, gauges and arrow buttons ----------------------------------------

// Colour bands of the threshold bars as fractions of the maximum (k2 < k1, k3 < k1), the
// divisor of the near-zero band and the offset of the horizontal fill edge.
constexpr float UI_BAR_K1 = 0.75f;
constexpr float UI_BAR_K2 = 0.25f;
constexpr float UI_BAR_K3 = 0.5f;
constexpr float UI_BAR_K4 = 20.0f;
constexpr float UI_BAR_EDGE_OFFSET = -2.0f;
constexpr float UI_GAUGE_RANGE = 2500.0f;
constexpr int16_t UI_SMALL_ARROW_SIZE = 8;
extern const char k_ui_number_format[];

void ui_paint_level_bar(Widget* widget);      // vertical from the bottom, fill 64, frame 29
void ui_paint_level_bar_b(Widget* widget);    // vertical, low-is-bad colours
void ui_paint_level_bar_c(Widget* widget);    // vertical, high-is-bad colours
void ui_paint_level_bar_d(Widget* widget);    // horizontal from the left, fill 249, frame 247
void ui_paint_level_bar_e(Widget* widget);    // horizontal, low-is-bad colours
void ui_paint_centred_bar(Widget* widget);    // horizontal, signed
void ui_paint_centred_bar_b(Widget* widget);  // vertical, signed
void ui_paint_number(Widget* widget);
void ui_paint_gauge(Widget* widget);           // a cross of the controlled craft's two velocity read-outs
void ui_paint_arrow_button(Widget* widget);    // up
void ui_paint_arrow_button_b(Widget* widget);  // down
void ui_paint_arrow_button_c(Widget* widget);  // right
void ui_paint_arrow_button_d(Widget* widget);  // left
void ui_paint_checkbox(Widget* widget);
void ui_paint_small_arrow_up(Widget* widget);
void ui_paint_small_arrow_down(Widget* widget);
void ui_paint_nothing(Widget* widget);
// The handler of a button with no action of its own: the same empty routine.
constexpr UiHandlerFn ui_noop = ui_paint_nothing;
// A centred segment of a signed value in the rectangle, horizontal or vertical (positive
// grows right, or down).
void ui_draw_bar_segment(float value, float maximum, int16_t left, int16_t top, int16_t right, int16_t bottom);
void ui_draw_bar_segment_b(float value, float maximum, int16_t left, int16_t top, int16_t right, int16_t bottom);
void ui_draw_triangle_up(int16_t x, int16_t y, int16_t size, uint8_t colour);
void ui_draw_triangle_down(int16_t x, int16_t y, int16_t size, uint8_t colour);

// ---- Per-frame update ----------------------------------------------------------------------

// Serves a widget's mail and pending events, then paints it while its repaint count lasts.
uint8_t ui_widget_default_tick(Widget* widget);
// The per-frame pass: hover, press, drag, click and select (one press and one release a
// frame), the ticks in z-order, the sweep.
void ui_update();
// The pass used while the inside view is on: only the main view and its overlays.
void ui_update_modal_view();
// The message box over the mission's end page (the statistics page with the mission's
// result): its place within the page, at the page's head, the page's width less 48.
constexpr int16_t UI_PAGE_BOX_X = 44, UI_PAGE_BOX_Y = 30, UI_PAGE_BOX_W_LESS = 48, UI_PAGE_BOX_H = 70;
// Draws that box with the message box's painter, for a page at (left, top) w wide: the
// inside view's pass and the page's own widget both place it here.
void ui_draw_page_box(void (*draw)(int16_t x, int16_t y, int16_t w, int16_t h), int16_t left, int16_t top, int16_t w);
// A 480 x 50 centred banner showing the text, closing itself after delay ticks.
Widget* ui_show_banner(const char* text, int32_t delay);
