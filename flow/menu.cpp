// The front end's state machine, the setups of its screens, their widget procedures and
// the menus' input handler.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "app/dbg.h"
#include "app/input.h"
#include "audio/movie.h"
#include "display/display.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "flow/campaign.h"
#include "flow/frontend.h"
#include "flow/game.h"
#include "flow/roster.h"
#include "flow/screens.h"
#include "flow/settings.h"
#include "gfx/effects.h"
#include "gfx/line.h"
#include "gfx/raster.h"
#include "gfx/text.h"
#include "res/file.h"
#include "res/res.h"
#include "script/sym.h"
#include "ui/widget.h"

// Runs the front end as a table-driven state machine. Buttons and keys only record a wanted state
// through menu_request_state; menu_state_update, bound as the paint procedure of the screens'
// state displays, then makes the change, switches the screen and plays the state's movie, moving
// on to the table's successor when the movie ends. The setup functions bind widgets by name to the
// drawing, tick and click procedures here, which share the current pilot, the selected campaign
// node and the panel flags. The file and font helpers at the end serve the rest of the front end.
int16_t g_menu_state;
int16_t g_menu_next_state;
// Null for a state that has no movie or whose movie file was absent when menu_main_setup first
// ran; such a state passes to its successor without waiting.
ResourceEntry* g_menu_movies[MENU_STATES];
void* g_menu_movie;
Widget* g_menu_state_widget;
uint8_t g_name_entry_active;
// Points straight into the pilot record (g_pilot.name) and is not a copy, so each typed key
// changes the pilot at once and there is no old name to go back to.
char* g_name_entry_buffer;
namespace {
bool s_name_entry_fresh;  // nothing typed yet since the field was clicked
}  // namespace
Palette g_saved_palette;
Picture* g_launch_picture_present;
Picture* g_launch_picture_missing;
Widget* g_menu_open_panel;
Widget* g_menu_flown_panel;

// The screen of each state: 0-3 the main menu, 4-8 the pilot screen, 9-10 the mission
// screen, 11 back to the main menu, 12 the options, 13-14 back from them, 18-19 the movie
// screen, 20 back from it, 21-22 the special launch, 23 back from it.
const char* const k_menu_state_screens[MENU_STATES] = {
    "main_menu", "main_menu", "main_menu", "main_menu", "pilot",     "pilot",     "main_menu", "pilot",
    "pilot",     "missions",  "missions",  "main_menu", "options",   "main_menu", "main_menu", "main_menu",
    "main_menu", "main_menu", "movies",    "movies",    "main_menu", "special",   "special",   "main_menu",
};
// A state at rest is its own successor (its movie loops); every other state moves on.
const int16_t k_menu_successors[MENU_STATES] = {1,  2, 2, 2, 5, 5, 2,  5,  5, 10, 10, 2,
                                                12, 2, 2, 2, 2, 2, 19, 19, 2, 22, 22, 2};
// Indexed by state, in step with the screens and successors above. A null entry is a state without
// a movie: state 1, for example, lasts for a single update and then asks for state 2.
const char* const k_menu_movie_names[MENU_STATES] = {
    nullptr,          nullptr,       "fe_main.smk",    nullptr,          "fe_pil_in.smk", "fe_pilot.smk",
    "fe_pil_ok.smk",  "fe_prev.smk", "fe_next.smk",    "fe_mis_in.smk",  nullptr,         "fe_mis_out.smk",
    "fe_options.smk", nullptr,       "fe_opt_out.smk", nullptr,          nullptr,         nullptr,
    "fe_credits.smk", nullptr,       "fe_back.smk",    "fe_special.smk", nullptr,         "fe_spc_out.smk",
};

namespace {
const char* const k_menu_palette_symbol = "menu_palette";
const char* const k_launch_present_symbol = "launch_ok";
const char* const k_launch_missing_symbol = "launch_missing";
const char* const k_menu_logo_symbol = "menu_logo";
const char* const k_escape_screen = "main_menu";  // Esc and the mission screen's back button
const char* const k_after_special_screen = "main_menu";
const char* const k_after_mission_screen = "missions";
const char* const k_manual_screen = "book1";
const char* const k_pilot_number_format = "Pilot %d of 10";
const char* const k_pilot_info_format = "%s %d";
const char* const k_pilot_rank_format = "%s - score %d";
const char* const k_best_score_format = "Best score: %d";
const char* const k_best_time_format = "Best time: %d:%02d";
const char* const k_best_time_none = "Best time: none";
constexpr int32_t STATE_DISPLAY_START_FRAME = 1;

ResourceEntry* s_menu_palette;  // looked up once
bool s_movies_declared;
char s_pilot_number_text[32];
char s_pilot_rank_text[128];

template <typename T>
T* symbol_data(const char* name) {
  // The symbol's value is taken as an address and cast unchecked, so the caller must ask for the
  // type the script really declared under that name. An unknown name gives null.
  ScriptSymbol* s = scr_find_symbol(name);
  return s ? reinterpret_cast<T*>(s->value) : nullptr;
}

Picture* symbol_picture(const char* name) {
  ResourceEntry* e = symbol_data<ResourceEntry>(name);
  return e ? static_cast<Picture*>(res_get_data(e)) : nullptr;
}

// Asks for a repaint on each tick. For the state displays this is what drives the state machine,
// since menu_state_update runs as their paint procedure and would otherwise run only when
// something else dirtied the widget.
uint8_t redraw_tick(Widget* w) {
  ui_repaint(w);
  return ui_widget_default_tick(w);
}

// A state display: repaints every frame, never hit.
void bind_state_display(const char* name) {
  if (ui_bind_paint(name, menu_state_update)) {
    // g_last_bound_widget is the widget the bind just above found, so it has to be used before
    // another name is bound.
    g_last_bound_widget->hit_test = ui_hit_never;
    ui_bind_tick(name, redraw_tick);
  }
}

void bind_button(const char* name, UiHandlerFn handler) {
  if (ui_bind_on_select(name, handler)) ui_bind_paint(name, ui_paint_text_button);
}

void request(int16_t state) { menu_request_state(state); }
void goto_4(Widget*) { request(4); }
void goto_9(Widget*) { request(9); }
void goto_12(Widget*) { request(12); }
void goto_18(Widget*) { request(18); }
void goto_20(Widget*) { request(20); }
void goto_21(Widget*) { request(21); }
// Switches the screen at once and then asks for state 11, whose own screen is the same main menu;
// the state number itself changes at the next menu_state_update.
void goto_11(Widget*) {
  screen_switch(k_escape_screen);
  request(11);
}

bool shift_held() {
  // Prefers the key table captured for the frame and falls back to the live one when there is
  // none. Only the left shift key counts.
  const uint8_t* keys = g_frame_keys ? g_frame_keys : input_key_table();
  return keys && keys[MENU_SCAN_LEFT_SHIFT];
}

const Font* widget_font_or(const Widget* w, const Font* fallback) {
  const Font* f = ui_widget_font(w);
  return f ? f : fallback;
}

// The height of a capital A stands for the height of a text line above its baseline; it is 0 when
// the font or the glyph is absent, so callers can use it without a test.
int16_t glyph_a(const Font* f) {
  const Picture* g = f ? f->glyphs[(unsigned char)'A'] : nullptr;
  return g ? (int16_t)g->height : 0;
}

// Nodes of a list in order, for the arrow keys.
CampaignNode* node_before(CampaignTree* t, CampaignNode* n) {
  CampaignNode* prev = nullptr;
  for (CampaignNode* k = t->first; k; k = k->next) {
    if (k == n) return prev;
    prev = k;
  }
  return nullptr;
}
// Compares addresses only and never reads through n, so a null selection, or one that belongs to
// the other tree, can be passed.
bool in_list(CampaignTree* t, CampaignNode* n) {
  for (CampaignNode* k = t->first; k; k = k->next)
    if (k == n) return true;
  return false;
}
CampaignNode* last_node(CampaignTree* t) {
  CampaignNode* k = t->first;
  while (k && k->next) k = k->next;
  return k;
}

// Enter takes the first launch that is enabled, in the order campaign, practice, special. With
// none enabled it does nothing, and a replay is never started this way.
void press_first_enabled_launch() {
  if (g_launch_campaign_ok)
    camp_launch_mode1(nullptr);
  else if (g_launch_practice_ok)
    camp_launch_mode2(nullptr);
  else if (g_launch_special_ok)
    camp_launch_mode4(nullptr);
}

// Up and down walk the open tree, left and right the flown tree, while both share one selection.
// The selection may therefore lie in the other tree, and sel->next is followed only after in_list
// has confirmed that it belongs to the tree being walked. An empty tree leaves the selection
// alone.
void arrow_key(int32_t scan) {
  CampaignNode* sel = g_selected_node;
  if (scan == MENU_SCAN_UP || scan == MENU_SCAN_DOWN) {
    CampaignTree* t = &g_camp_open;
    if (!t->first) return;
    CampaignNode* to = nullptr;
    if (scan == MENU_SCAN_UP) {
      to = in_list(t, sel) ? node_before(t, sel) : nullptr;
      if (!to) to = t->first;
    } else {
      to = in_list(t, sel) ? sel->next : last_node(t);
      if (!to) return;
    }
    menu_select_node(t, g_menu_open_panel, to);
  } else {
    CampaignTree* t = &g_camp_flown;
    if (!t->first) return;
    CampaignNode* to = nullptr;
    if (scan == MENU_SCAN_LEFT) {
      to = in_list(t, sel) ? node_before(t, sel) : nullptr;
      if (!to) to = last_node(t);
    } else {
      to = in_list(t, sel) ? sel->next : t->first;
      if (!to) return;
    }
    menu_select_node(t, g_menu_flown_panel, to);
  }
}

// ---- Widget procedures of the screens --------------------------------------------------------

void menu_pilot_info_draw(Widget* w) {
  // Draws in state 5 only, so the line is absent while the pilot movies of states 4, 7 and 8 play.
  // The widget has to be repainted when the state changes, which menu_state_update sees to by
  // invalidating everything.
  if (g_menu_state != 5) return;
  const Font* font = ui_widget_font(w);
  int16_t x, y;
  if (!font || !ui_layout(w, &x, &y)) return;
  char text[MENU_NAME_SIZE + 32];
  snprintf(text, sizeof text, k_pilot_info_format, w->text ? static_cast<const char*>(w->text) : "",
           (int)g_pilot_index + 1);
  const ClipRect clip = ui_screen_clip();
  ClipRect inside;
  if (ui_widget_in_clip(&clip, w, &inside)) text_draw_centred(g_back_buffer, text, font, &inside);
}

// The widget keeps a pointer to its text, so the formatted string lives in a static buffer and not
// on the stack. It is formed again on each tick, which is how a change of pilot shows without any
// notice being sent.
uint8_t menu_pilot_number_draw(Widget* w) {
  snprintf(s_pilot_number_text, sizeof s_pilot_number_text, k_pilot_number_format, (int)g_pilot_index + 1);
  w->text = s_pilot_number_text;
  return redraw_tick(w);
}

uint8_t menu_pilot_name_draw(Widget* w) {
  w->text = g_pilot.name;
  return redraw_tick(w);
}

uint8_t menu_pilot_rank_draw(Widget* w) {
  snprintf(s_pilot_rank_text, sizeof s_pilot_rank_text, k_pilot_rank_format, rank_title_for_score(g_pilot.total_score),
           (int)g_pilot.total_score);
  w->text = s_pilot_rank_text;
  return redraw_tick(w);
}

void menu_missions_frame_draw(Widget* w) {
  int16_t x, y;
  if (!ui_layout(w, &x, &y)) return;
  const ClipRect clip = ui_screen_clip();
  const Font* font = widget_font_or(w, g_font_menu);
  ClipRect inside;
  if (font && w->text && ui_widget_in_clip(&clip, w, &inside))
    text_draw_centred(g_back_buffer, static_cast<const char*>(w->text), font, &inside);
  // These are fixed screen coordinates, not offsets from the widget's rectangle: moving the widget
  // moves its title but not the rules. The first two rows lie one pixel apart and make a
  // double-thickness line.
  static const int16_t lines[7][4] = {{49, 107, 600, 107}, {49, 108, 600, 108},  {324, 64, 324, 106},
                                      {324, 86, 599, 86},  {131, 132, 599, 132}, {130, 109, 130, 442},
                                      {460, 109, 460, 442}};
  for (const auto& l : lines) ui_line(&clip, l[0], l[1], l[2], l[3], 96);
}

void menu_button_draw(Widget* w) {
  ui_repaint(w);
  int16_t x, y;
  if (!ui_layout(w, &x, &y)) return;
  const ClipRect clip = ui_screen_clip();
  const ClipRect& r = w->rect;
  ui_fill(&clip, 0, (int16_t)(r.left + 1), (int16_t)(r.top + 1), (int16_t)(r.right - 1), (int16_t)(r.bottom - 1));
  ui_draw_frame(g_back_buffer, (w->flags & WIDGET_HOVER) ? 29 : 24, r.left, r.top, r.right, r.bottom);
  // The gate is read here as an enable flag that selects the font, not as a visibility switch. The
  // text position below uses the menu font's line height in both cases, so the caption does not
  // shift when the button is enabled or disabled.
  const Font* font = w->gate && *w->gate ? g_font_menu : g_font_button;
  ClipRect inside;
  if (!font || !w->text || !g_font_menu ||
      !ui_clip_intersect(&clip, (int16_t)(r.left + 1), (int16_t)(r.top + 1), (int16_t)(r.right - 1),
                         (int16_t)(r.bottom - 1), &inside))
    return;
  int16_t px = (int16_t)(r.left + 2), py = (int16_t)(r.top + g_font_menu->line_height);
  text_draw_wrapped(g_back_buffer, &px, &py, static_cast<const char*>(w->text), font, &inside);
}

uint8_t menu_launch_buttons_update(Widget* w) {
  uint8_t present = g_mission_file_present ? 255 : 0;
  // The widget's state remembers the last presence value, so the picture is changed only when the
  // mission file appears or goes away, or when no picture has been set yet.
  if (w->state != present || !w->picture) {
    w->state = present;
    w->picture = present ? g_launch_picture_present : g_launch_picture_missing;
  }
  camp_update_launch_enables();
  return redraw_tick(w);
}

void menu_mission_info_draw(Widget* w) {
  int16_t x, y;
  const Font* font = widget_font_or(w, g_font_text);
  if (!font || !ui_layout(w, &x, &y)) return;
  const ClipRect clip = ui_screen_clip();
  const ClipRect& r = w->rect;
  int16_t line = (int16_t)(glyph_a(font) + 8);
  ui_fill(&clip, 0, (int16_t)(r.left + 1), (int16_t)(r.top + 1), (int16_t)(r.right - 1), (int16_t)(r.bottom - 1));
  ui_draw_frame(g_back_buffer, 96, r.left, r.top, r.right, r.bottom);
  ClipRect inside;
  if (ui_clip_intersect(&clip, (int16_t)(r.left + 1), (int16_t)(r.top + 1), (int16_t)(r.right - 1),
                        (int16_t)(r.bottom - 1), &inside)) {
    int32_t m = g_current_mission;
    // Slot numbers index the mission table and the records alike, so the range is tested first; a
    // table entry whose number is not positive is an unused slot and leaves the box empty.
    if (m >= 0 && m < CAMP_SLOTS && g_mission_table[m].number > 0) {
      // The name from the top, wrapped inside the box (centred in a fixed band, a long
      // name ran out of the box over the list above), then the records below it.
      int16_t px = (int16_t)(r.left + 8), py = (int16_t)(r.top + line);
      ClipRect title{(int16_t)(r.left + 8), inside.top, (int16_t)(r.right - 8), inside.bottom};
      text_draw_wrapped(g_back_buffer, &px, &py, g_mission_table[m].name, font, &title);
      char text[64];
      // The pen was advanced by the wrapped name, so the records start two lines below wherever
      // the name ended, whether it took one line or several.
      px = (int16_t)(r.left + 8), py = (int16_t)(py + 2 * line);
      snprintf(text, sizeof text, k_best_score_format, (int)g_records.best_score[m]);
      text_draw_wrapped(g_back_buffer, &px, &py, text, font, &inside);
      int32_t t = g_records.best_time[m];
      px = (int16_t)(r.left + 8);
      py = (int16_t)(py + line);
      // The records' starting value is no time anyone flew.
      const bool flown = t != (m == RECORDS_SLOT_REVERSED ? 0 : RECORDS_DEFAULT_TIME);
      if (flown)
        snprintf(text, sizeof text, k_best_time_format, (int)(t / 6000), (int)((t / 100) % 60));
      else
        snprintf(text, sizeof text, "%s", k_best_time_none);
      text_draw_wrapped(g_back_buffer, &px, &py, text, font, &inside);
    }
  }
  ui_invalidate_with_children(w);
}

void menu_mission_desc_draw(Widget* w) {
  ui_paint_panel(w);
  const Font* font = widget_font_or(w, g_font_text);
  int16_t x, y;
  // The panel is painted before this test, so with nothing selected the box still appears, only
  // without text.
  if (!font || !g_selected_node || !ui_layout(w, &x, &y)) return;
  const ClipRect clip = ui_screen_clip();
  const ClipRect& r = w->rect;
  ClipRect inside;
  if (ui_clip_intersect(&clip, (int16_t)(r.left + 2), (int16_t)(r.top + 1), (int16_t)(r.right - 2),
                        (int16_t)(r.bottom - 1), &inside)) {
    int16_t px = (int16_t)(r.left + 2), py = (int16_t)(r.top + glyph_a(font));
    text_draw_wrapped(g_back_buffer, &px, &py, g_selected_node->mission->name, font, &inside);
    if (g_selected_node->briefing) {
      px = (int16_t)(r.left + 2);
      py = (int16_t)(py + 40);
      text_draw_wrapped(g_back_buffer, &px, &py, g_selected_node->briefing, font, &inside);
    }
  }
  ui_invalidate_with_children(w);
}

void menu_name_field_draw(Widget* w) {
  int16_t x, y;
  if (!ui_layout(w, &x, &y)) return;
  const ClipRect clip = ui_screen_clip();
  const ClipRect& r = w->rect;
  ui_fill(&clip, 0, r.left, r.top, r.right, r.bottom);
  const Font* font = widget_font_or(w, g_font_text);
  ClipRect inside;
  if (!font || !ui_widget_in_clip(&clip, w, &inside)) return;
  const char* text = w->text ? static_cast<const char*>(w->text) : "";
  // The pen's y is the baseline, so half the height of an A below the middle centres the text.
  // With a top of 100, a bottom of 120 and an A 10 high, the baseline is 110 + 5 = 115 and the
  // letters reach up to 105.
  int16_t px = (int16_t)(r.left + 4), py = (int16_t)((r.top + r.bottom) / 2 + glyph_a(font) / 2);
  text_draw_wrapped(g_back_buffer, &px, &py, text, font, &inside);
  // The cursor shows during the second half of each period. It is placed at px, which the text
  // drawing has moved to the end of the name, and so follows the typing; the tick's constant
  // repainting makes it blink.
  if (g_name_entry_active && g_time_ticks % MENU_CURSOR_PERIOD > MENU_CURSOR_PERIOD / 2) {
    int16_t h = (int16_t)(font->line_height - 2);
    int16_t top = (int16_t)(py - glyph_a(font));
    ui_fill(&clip, 160, (int16_t)(px + 1), top, (int16_t)(px + 5), (int16_t)(top + h - 1));
  }
}

// The first click opens the entry on the pilot's own name and marks it fresh, so that the first
// character replaces the whole name. The second click closes the entry and saves the pilot, as
// Enter does.
void menu_name_edit_toggle(Widget*) {
  if (g_name_entry_active) {
    g_name_entry_active = 0;
    roster_save_pilot();
  } else {
    g_name_entry_buffer = g_pilot.name;
    g_name_entry_active = 255;
    s_name_entry_fresh = true;
  }
  ui_invalidate_all();
}

// Swaps the flown tree and the mission records for the briefing. The three flags are the gates of
// the widgets bound in menu_missions_setup, so they must change together or both panels would
// share the space. A node without a briefing changes nothing.
void menu_panel_toggle_a(Widget*) {
  if (!g_selected_node || !g_selected_node->briefing) return;
  g_flown_panel_shown = 0;
  g_briefing_panel_shown = 255;
  g_briefing_button_shown = 0;
  ui_invalidate_all();
}

void menu_panel_toggle_b(Widget*) {
  g_flown_panel_shown = 255;
  g_briefing_panel_shown = 0;
  // The button that opens the briefing comes back only when the selected mission has one to show.
  g_briefing_button_shown = g_selected_node && g_selected_node->briefing ? 255 : 0;
  ui_invalidate_all();
}

void menu_tree_draw_a(Widget* w) { menu_tree_draw(w, &g_camp_open); }
void menu_tree_draw_b(Widget* w) { menu_tree_draw(w, &g_camp_flown); }
void menu_tree_click_a(Widget*) { menu_tree_click(&g_camp_open); }
void menu_tree_click_b(Widget*) { menu_tree_click(&g_camp_flown); }
uint8_t menu_tree_scroll_a(Widget* w) {
  uint8_t r = ui_widget_default_tick(w);
  menu_tree_autoscroll(w, &g_camp_open);
  return r;
}
uint8_t menu_tree_scroll_b(Widget* w) {
  uint8_t r = ui_widget_default_tick(w);
  menu_tree_autoscroll(w, &g_camp_flown);
  return r;
}

// Bound as the paint procedure of the special screen, so showing that screen is itself the launch
// order and no click is needed. It fills in the slot and the launch mode before raising the
// request, then runs the ordinary state update that carries state 21 on to 22.
void menu_special_launch(Widget* w) {
  g_mission_file_present = 255;
  g_current_mission = CAMP_SPECIAL_SLOT;
  g_launch_mode = CAMP_LAUNCH_SPECIAL;
  g_launch_requested = 255;
  menu_state_update(w);
}

// The widget keeps the address of the flag, not its value, so a later change of the flag shows or
// hides the widget without binding it again. The flag must therefore outlive the widget.
void gate(Widget* w, const uint8_t* flag) {
  if (!w) return;
  w->gate = flag;
  w->flags |= WIDGET_GATED;
}
}  // namespace

// ---- The state machine ---------------------------------------------------------------------

void menu_request_state(int16_t state) {
  // This range test guards the state tables, which menu_state_update indexes without a test of its
  // own. A request only replaces the pending state, so of several made before the next update the
  // last one wins.
  if (state >= 0 && state < MENU_STATES) g_menu_next_state = state;
}

bool menu_enter() {
  g_launch_requested = 0;
  ui_clear_screen_buffers();
  if (!s_menu_palette) s_menu_palette = symbol_data<ResourceEntry>(k_menu_palette_symbol);
  Palette* pal = s_menu_palette ? static_cast<Palette*>(res_get_data(s_menu_palette)) : nullptr;
  if (!pal) return false;
  // The game's palette has to be copied before g_palette is pointed at the menu's, as
  // menu_restore_palette has no other source for it.
  if (g_palette) g_saved_palette = *g_palette;
  static Palette s_current;
  // g_palette keeps pointing at this static copy after the function returns, so a change made
  // through it does not touch the resource's data.
  s_current = *pal;
  g_palette = &s_current;
  display_update_palette(&s_current);
  return true;
}

void menu_restore_palette() {
  static Palette s_restored;
  s_restored = g_saved_palette;
  bool any = false;
  // A saved palette in which all entries are black counts as none, and the palette in use then
  // stays.
  for (const auto& e : s_restored.entries) any |= e.red || e.green || e.blue;
  if (!any) return;  // the front end never saved one
  g_palette = &s_restored;
  display_update_palette(&s_restored);
}

namespace {
// A state's movie that could not be opened is named once; the state then moves on at once.
bool s_movie_failed[MENU_STATES];

// A state's movie is asked for only when its file is in the movie folder: a data folder
// without the front end's movies starts its menus without naming each missing one.
bool movie_file_present(const char* name) {
  const char* path = movie_path(name);
  FILE* f = path && path[0] ? fopen(path, "rb") : nullptr;
  if (f) fclose(f);
  return f != nullptr;
}

bool open_state_movie(Widget* w) {
  ResourceEntry* movie = g_menu_movies[g_menu_state];
  // A failure is remembered until the program ends, so a resting state, which would otherwise try
  // again at each repaint, asks for a broken movie once only.
  if (!movie || s_movie_failed[g_menu_state]) return false;
  MovieHandle* handle = nullptr;
  if (!movie_open_windowed(&handle, movie->name, STATE_DISPLAY_START_FRAME, -1, 0, 0)) {
    s_movie_failed[g_menu_state] = true;
    return false;
  }
  (void)w;
  g_menu_movie = handle;
  return true;
}
}  // namespace

// Takes one step per paint: it either enters the requested state or plays the current state's
// movie one step further. Clicking the pilot button requests 4; the next paint enters 4 and opens
// its movie, the movie's end requests 5, and the paint after that enters 5, where the machine
// rests. The layout result decides only whether the border is drawn, so the state advances even
// when the widget cannot be laid out.
void menu_state_update(Widget* w) {
  int16_t x, y;
  bool shown = ui_layout(w, &x, &y);
  if (g_menu_next_state != g_menu_state) {
    g_menu_state = g_menu_next_state;
    screen_switch(k_menu_state_screens[g_menu_state]);
    // A state on the screen already shown (the pilot screen's turn to the next pilot and
    // back) switches nothing, but painters that draw only in some states (the pilot's
    // slot line) must be painted again in the new one, into both buffers of the flip
    // chain: the turn's first repaint can run before this change, and one buffer kept the
    // page without the line, which then showed every other frame.
    ui_invalidate_all();
    // The old movie is closed before the new state's one is opened, so the handle is never
    // overwritten while a movie is still running.
    if (g_menu_movie) movie_close_windowed(static_cast<MovieHandle*>(g_menu_movie));
    g_menu_movie = nullptr;
    if (!open_state_movie(w)) g_menu_next_state = k_menu_successors[g_menu_state];
  } else if (g_menu_movies[g_menu_state]) {
    if (!g_menu_movie) open_state_movie(w);
    if (!g_menu_movie || !movie_step_windowed(static_cast<MovieHandle*>(g_menu_movie), &w->rect)) {
      g_menu_movie = nullptr;
      // For a resting state the successor is the state itself, so no change follows; the next
      // paint finds no movie open and starts it again, which makes the loop. For any other state
      // this is the step onward.
      g_menu_next_state = k_menu_successors[g_menu_state];
    }
  }
  if (shown) {
    const ClipRect clip = ui_screen_clip();
    const ClipRect& r = w->rect;
    // Two nested outlines in colour 0, the second one pixel further in, are drawn after the movie
    // step and so lie over the edge of the picture.
    for (int16_t k = 0; k < 2; k++) {
      int16_t l = (int16_t)(r.left + k), t = (int16_t)(r.top + k), rr = (int16_t)(r.right - k),
              b = (int16_t)(r.bottom - k);
      ui_line(&clip, l, t, rr, t, 0);
      ui_line(&clip, l, b, rr, b, 0);
      ui_line(&clip, l, t, l, b, 0);
      ui_line(&clip, rr, t, rr, b, 0);
    }
  }
}

void menu_after_mission() {
  // State 22 is the rest state of a special launch and returns through 23 to the main menu; after
  // any other launch the mission screen is shown and the state stays as it was.
  if (g_menu_state == 22) {
    screen_switch(k_after_special_screen);
    request(23);
  } else {
    screen_switch(k_after_mission_screen);
  }
}

void menu_main_setup() {
  if (camp_load_catalogue()) camp_build_trees();
  g_launch_picture_present = symbol_picture(k_launch_present_symbol);
  g_launch_picture_missing = symbol_picture(k_launch_missing_symbol);
  (void)scr_find_symbol(k_menu_logo_symbol);
  g_input_handler = menu_key_handler;
  if (!s_movies_declared) {
    // The movies are looked up on the first setup only, so a movie file added while the program
    // runs is not noticed. Declaring a movie does not open it; open_state_movie does that when its
    // state is entered.
    for (int32_t i = 0; i < MENU_MOVIE_ENTRIES; i++) g_menu_movies[i] = nullptr;
    for (int32_t s = 0; s < MENU_STATES; s++)
      if (k_menu_movie_names[s] && movie_file_present(k_menu_movie_names[s]))
        g_menu_movies[s] = res_declare(k_menu_movie_names[s], RES_PLACEHOLDER);
    s_movies_declared = true;
  }
  static const struct {
    const char* button;
    const char* area;
    UiHandlerFn handler;
  } k_buttons[4] = {{"mm_options", "mm_options_area", goto_12},
                    {"mm_pilots", "mm_pilots_area", goto_4},
                    {"mm_special", "mm_special_area", goto_21},
                    {"mm_movies", "mm_movies_area", goto_18}};
  for (const auto& b : k_buttons) bind_button(b.button, b.handler);
  for (const auto& b : k_buttons) ui_bind_on_select(b.area, b.handler);
  bind_state_display("mm_state");
  g_menu_state_widget = g_last_bound_widget;
  bind_button("mm_quit", menu_quit);
  bind_button("mm_manual", menu_goto_manual);
  // The requested state has to differ from the current one for menu_state_update to act. From 0 it
  // enters 1, which has no movie and asks for 2, the main menu at rest.
  g_menu_state = 0;
  g_menu_next_state = 1;
}

void menu_pilot_setup() {
  bind_state_display("pl_state");
  ui_bind_tick("pl_number", menu_pilot_number_draw);
  bind_button("pl_prev", menu_pilot_prev);
  bind_button("pl_next", menu_pilot_next);
  // The name is typed here too: a click starts and ends the entry.
  if (ui_bind_tick("pl_name", menu_pilot_name_draw)) {
    ui_bind_on_select("pl_name", menu_name_edit_toggle);
    ui_bind_paint("pl_name", menu_name_field_draw);
  }
  ui_bind_paint("pl_info", menu_pilot_info_draw);
  bind_button("pl_missions", goto_9);
  bind_button("pl_accept", menu_accept);
  bind_button("pl_reset", menu_pilot_reset_click);
}

void menu_missions_setup() {
  // The screen's own state display carries the state on to the one at rest (10).
  bind_state_display("ms_state");
  bind_button("ms_back", goto_11);
  ui_bind_paint("ms_frame", menu_missions_frame_draw);
  if (ui_bind_tick("ms_name", menu_pilot_name_draw)) {
    ui_bind_on_select("ms_name", menu_name_edit_toggle);
    ui_bind_paint("ms_name", menu_name_field_draw);
  }
  ui_bind_tick("ms_rank", menu_pilot_rank_draw);
  // The assignment inside the condition is meant: the panel is kept for arrow_key, which passes it
  // to menu_select_node to centre the chosen node. It is null when the screen has no such widget,
  // and the scroll position is then left alone.
  if ((g_menu_open_panel = ui_bind_paint("ms_open", menu_tree_draw_a))) {
    ui_bind_on_select("ms_open", menu_tree_click_a);
    ui_bind_tick("ms_open", menu_tree_scroll_a);
  }
  if ((g_menu_flown_panel = ui_bind_paint("ms_flown", menu_tree_draw_b))) {
    ui_bind_on_select("ms_flown", menu_tree_click_b);
    ui_bind_tick("ms_flown", menu_tree_scroll_b);
    gate(g_menu_flown_panel, &g_flown_panel_shown);
  }
  static const struct {
    const char* name;
    UiHandlerFn handler;
    const uint8_t* enable;
  } k_launch[4] = {{"ms_campaign", camp_launch_mode1, &g_launch_campaign_ok},
                   {"ms_practice", camp_launch_mode2, &g_launch_practice_ok},
                   {"ms_special", camp_launch_mode4, &g_launch_special_ok},
                   {"ms_replay", camp_replay, &g_replay_ok}};
  for (const auto& b : k_launch) {
    if (!ui_bind_on_select(b.name, b.handler)) continue;
    Widget* w = g_last_bound_widget;
    w->tick = menu_launch_buttons_update;
    w->paint = menu_button_draw;
    w->gate = b.enable;  // not WIDGET_GATED: the button stays, its font shows the enable
    w->flags &= ~(uint32_t)WIDGET_GATED;
  }
  bind_button("ms_reset", menu_pilot_reset_click);
  if (ui_bind_on_select("ms_briefing_off", menu_panel_toggle_b)) {
    ui_bind_paint("ms_briefing_off", ui_paint_text_button);
    gate(g_last_bound_widget, &g_briefing_panel_shown);
  }
  if (ui_bind_on_select("ms_briefing_on", menu_panel_toggle_a)) {
    ui_bind_paint("ms_briefing_on", ui_paint_text_button);
    gate(g_last_bound_widget, &g_briefing_button_shown);
  }
  if (ui_bind_paint("ms_info", menu_mission_info_draw)) gate(g_last_bound_widget, &g_flown_panel_shown);
  if (ui_bind_paint("ms_desc", menu_mission_desc_draw)) gate(g_last_bound_widget, &g_briefing_panel_shown);
}

void menu_movie_setup() {
  bind_state_display("mv_state");
  ui_bind_paint("mv_text", ui_paint_text_centered);
  bind_button("mv_back", goto_20);
}

void menu_special_setup() {
  if (ui_bind_paint("sp_state", menu_special_launch)) {
    g_last_bound_widget->hit_test = ui_hit_never;
    ui_bind_tick("sp_state", redraw_tick);
  }
}

void menu_simple_setup() {
  bind_state_display("sm_state");
  bind_button("sm_accept", menu_accept);
}

void menu_quit(Widget*) { g_menu_quit = 255; }

// Leaves the current screen through its exit state: 5 goes to 6, 19 to 20 and 22 to 23. The pilot
// is saved only when leaving the pilot screen, and a state not listed ignores the button.
void menu_accept(Widget*) {
  switch (g_menu_state) {
    case 5:
      request(6);
      roster_save_pilot();
      break;
    case 13: request(14); break;
    case 16: request(17); break;
    case 19: request(20); break;
    case 22: request(23); break;
    default: break;
  }
}

void menu_goto_manual(Widget*) { screen_switch(k_manual_screen); }

namespace {
void change_pilot(int32_t step, int16_t state) {
  g_name_entry_active = 0;
  // The pilot being left is saved while the index still names him; the load below then brings in
  // the next one, and the trees are rebuilt from his progress.
  roster_save_pilot();
  // Adding ROSTER_PILOTS keeps the sum from going negative, because % in C++ keeps the sign: from
  // pilot 0 a step of -1 gives ROSTER_PILOTS - 1, and from the last pilot a step of 1 gives 0.
  g_pilot_index = (int16_t)((g_pilot_index + step + ROSTER_PILOTS) % ROSTER_PILOTS);
  roster_load_pilot();
  camp_build_trees();
  request(state);
  ui_invalidate_all();
}
}  // namespace

void menu_pilot_prev(Widget*) { change_pilot(-1, 7); }
void menu_pilot_next(Widget*) { change_pilot(1, 8); }

void menu_pilot_reset_click(Widget*) {
  roster_reset_pilot();
  camp_build_trees();
  ui_invalidate_all();
}

void menu_toggle_done() {
  int32_t m = g_current_mission;
  if (m < 0 || m >= CAMP_SLOTS) return;
  g_pilot.done[m] = g_pilot.done[m] ? 0 : -1;
  g_pilot.result[m] = 0;
  // The count comes from the pilot's record and is used as an index, so both ends are tested. With
  // a full history the mission is still toggled, but no entry is added.
  if (g_pilot.history_count >= 0 && g_pilot.history_count < ROSTER_MISSIONS)
    g_pilot.history[g_pilot.history_count++] = (int16_t)m;
  camp_build_trees();
  ui_invalidate_all();
}

void menu_toggle_flag() {
  int32_t m = g_current_mission;
  if (m < 0 || m >= CAMP_SLOTS) return;
  g_pilot.result[m] = (int16_t)(g_pilot.result[m] ^ 1);
  camp_build_trees();
  ui_invalidate_all();
}

// Makes the node the current mission and scrolls its tree so that the node sits in the middle of
// the panel. For a vertical tree with a node from 300 to 340 in a panel 200 high, the scroll is
// 320 - 100 = 220; near the start the result would be negative and is held at 0. A null node
// changes nothing, and a null panel skips the scrolling only.
void menu_select_node(CampaignTree* tree, Widget* panel, void* node_ptr) {
  CampaignNode* node = static_cast<CampaignNode*>(node_ptr);
  if (!node) return;
  g_selected_node = node;
  g_current_mission = node->mission->slot;
  g_briefing_button_shown = node->briefing ? 255 : 0;
  if (panel) {
    if (tree->vertical)
      tree->scroll_y = (int16_t)((node->y0 + node->y1) / 2 - panel->h / 2);
    else
      tree->scroll_x = (int16_t)((node->x0 + node->x1) / 2 - panel->w / 2);
    if (tree->scroll_x < 0) tree->scroll_x = 0;
    if (tree->scroll_y < 0) tree->scroll_y = 0;
  }
  camp_update_launch_enables();
  ui_invalidate_all();
}

// An event carries the scan code above its low byte and the typed character in the low byte. Keys
// are told apart by scan code, text by character. Escape has no case of its own and is dropped as
// unprintable, so the entry ends with Enter or a click on the field.
void menu_name_entry_key(InputEventCode event) {
  int32_t scan = event >> 8;
  char* text = g_name_entry_buffer;
  if (!text) {
    g_name_entry_active = 0;
    return;
  }
  // The name shown when the field is clicked is replaced by what is typed, as a selected
  // text is: the first character or Backspace clears it.
  const unsigned char typed = (unsigned char)(event & 0xFF);
  if (s_name_entry_fresh && (scan == MENU_SCAN_BACKSPACE || (typed >= 32 && typed != 127))) {
    s_name_entry_fresh = false;
    // A typed character goes on from here and lands at the start of the emptied name, while
    // Backspace is finished once the name is cleared. Enter as the first key does not come here
    // and keeps the old name.
    text[0] = 0;
    if (scan == MENU_SCAN_BACKSPACE) {
      ui_invalidate_all();
      return;
    }
  }
  size_t len = strnlen(text, MENU_NAME_SIZE - 1);
  if (scan == MENU_SCAN_BACKSPACE) {
    if (len > 0) text[len - 1] = 0;
  } else if (scan == MENU_SCAN_ENTER) {
    g_name_entry_active = 0;
    roster_save_pilot();
  } else {
    // Only printable characters, and only while the pilot's name field has room.
    unsigned char c = (unsigned char)(event & 0xFF);
    // Room is needed for the character and the closing NUL. Were MENU_NAME_SIZE 20, a name of 18
    // would still take one more, written at 18 with the NUL at 19, and a name of 19 would take
    // none.
    if (c >= 32 && c != 127 && len + 1 < (size_t)MENU_NAME_SIZE) {
      text[len] = (char)c;
      text[len + 1] = 0;
    }
  }
  ui_invalidate_all();
}

void menu_key_handler(InputEventCode event) {
  int32_t scan = event >> 8;
  // While a name is being typed the editor takes all the keys, so letters such as Q cannot trigger
  // a menu command.
  if (g_name_entry_active) {
    // Mouse buttons reach the handler as events too: they never type.
    if (scan < 0x80) menu_name_entry_key(event);
    return;
  }
  bool overlay = g_flight_screen_state == FLIGHT_STATE_OVERLAY;
  if (shift_held()) {
    if (scan == MENU_SCAN_EQUALS)
      menu_toggle_flag();
    else if (scan == MENU_SCAN_BACKSPACE)
      menu_toggle_done();
    else if (scan == MENU_SCAN_Q && g_menu_state == 2)
      g_menu_quit = 255;
    else if (scan == MENU_SCAN_O && overlay)
      flight_return_to_saved_screen();
    // A shifted key ends here even when it matched nothing, so it never falls through to its
    // unshifted meaning below.
    return;
  }
  int16_t s = g_menu_state;
  switch (scan) {
    case MENU_SCAN_ESC:
      if (overlay) {
        flight_return_to_saved_screen();
      } else if (s + 1 < MENU_STATES && k_menu_successors[s + 1] != s && k_menu_state_screens[s]) {
        screen_switch(k_escape_screen);
        request((int16_t)(s + 1));
      }
      break;
    case MENU_SCAN_Q:
      if (g_back_buffer) gfx_screenshot(g_back_buffer);
      break;
    case MENU_SCAN_ENTER:
      if (s == 2)
        request(4);
      else if (s == 5)
        request(9);
      else if (s == 10)
        press_first_enabled_launch();
      break;
    case MENU_SCAN_UP:
      if (s == 5)
        menu_pilot_prev(nullptr);
      else if (s == 10)
        arrow_key(scan);
      break;
    case MENU_SCAN_DOWN:
      if (s == 5)
        menu_pilot_next(nullptr);
      else if (s == 10)
        arrow_key(scan);
      break;
    case MENU_SCAN_LEFT:
    case MENU_SCAN_RIGHT:
      if (s == 10) arrow_key(scan);
      break;
    default: break;
  }
}

// ---- Helpers shared by the front end ---------------------------------------------------------

char* fe_read_host_file(const char* host, size_t max, size_t* size_out) {
  FILE* f = fopen(host, "rb");
  if (!f) return nullptr;
  char* buf = nullptr;
  if (fseek(f, 0, SEEK_END) == 0) {
    long size = ftell(f);
    if (size >= 0 && (size_t)size <= max && fseek(f, 0, SEEK_SET) == 0) {
      buf = static_cast<char*>(malloc((size_t)size + 1));
      if (buf && fread(buf, 1, (size_t)size, f) == (size_t)size) {
        buf[size] = 0;
        *size_out = (size_t)size;
      } else {
        free(buf);
        buf = nullptr;
      }
    }
  }
  fclose(f);
  return buf;
}

// Works as fe_read_host_file does, but on a game name and with the size that file_open reports.
// report_missing silences only the message for an absent file; one that is too large or cannot be
// read in full is always named.
char* fe_read_file(const char* name, size_t max, size_t* size_out, bool report_missing) {
  uint32_t size = 0;
  FILE* f = file_open(nullptr, name, &size);
  if (!f) {
    if (report_missing) dbg_printf("%s: the file is missing", name);
    return nullptr;
  }
  if (size > max) {
    fclose(f);
    dbg_printf("%s: the file is larger than %d KB; it is not read", name, (int)(max / 1024));
    return nullptr;
  }
  char* buf = static_cast<char*>(malloc((size_t)size + 1));
  size_t got = buf ? fread(buf, 1, size, f) : 0;
  fclose(f);
  if (!buf || got != size) {
    free(buf);
    dbg_printf("%s: the file cannot be read", name);
    return nullptr;
  }
  buf[size] = 0;
  *size_out = size;
  return buf;
}

// Puts the directory that belongs to the name's last three characters in front of it, ignoring
// case and taking the first match; a name with no match is copied as it is. With an entry txt, a
// name ending in TXT gets that entry's directory and the separator. False means the result was
// empty or did not fit in out.
bool fe_script_game_name(const char* name, char* out, size_t out_size) {
  size_t len = strlen(name);
  for (const ExtDirectory* e = g_ext_directories; e && e->extension; e++) {
    if (len >= 3 && strcasecmp(name + len - 3, e->extension) == 0) {
      int n = snprintf(out, out_size, "%s%c%s", e->directory, g_directory_separator, name);
      return n > 0 && (size_t)n < out_size;
    }
  }
  int n = snprintf(out, out_size, "%s", name);
  return n > 0 && (size_t)n < out_size;
}

Widget* fe_widget_named(const char* name) { return screen_widget_named(name); }

// Returns the address of a static slot that holds the font pointer, for users that need a pointer
// to a font pointer. The same font gets the same slot each time; once eight different fonts hold
// slots, another one gets null.
void* fe_font_cell(Font* font) {
  static Font* cells[8];
  for (Font*& c : cells) {
    if (c == font) return &c;
    if (!c) {
      c = font;
      return &c;
    }
  }
  return nullptr;
}

// Only hands back the setup function; the caller runs it. Null tells the caller that the screen is
// not one of the front end's.
ScreenSetupFn menu_screen_setup(int32_t screen) {
  switch (screen) {
    case SHELL_MENU_MAIN: return menu_main_setup;
    case SHELL_MENU_PILOT: return menu_pilot_setup;
    case SHELL_MENU_MISSIONS: return menu_missions_setup;
    case SHELL_MENU_MOVIE: return menu_movie_setup;
    case SHELL_MENU_SPECIAL: return menu_special_setup;
    case SHELL_OPTIONS: return cfg_screen_setup;
    default: return nullptr;
  }
}

void frontend_register_hooks() {
  cfg_register_hooks();
  camp_register_hooks();
}
