// The screen manager: the table of named screens, select, setup and switch, binding
// handlers to widgets by their symbol names, and the start-up routine that loads the
// in-flight pictures and registers every screen.
#include "flow/screens.h"

#include <cstring>
#include <initializer_list>

#include "app/dbg.h"
#include "cockpit/comms.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "cockpit/starmap.h"
#include "cockpit/tactical.h"
#include "flow/frontend.h"
#include "flow/game.h"
#include "flow/htext.h"
#include "flow/present.h"
#include "flow/settings.h"
#include "math/mat4.h"
#include "res/res.h"
#include "scene/cam.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "script/scr.h"
#include "world/shipsys.h"
#include "world/step.h"

ScreenEntry g_screens[SCREEN_TABLE_SIZE];
ScreenInputFn g_input_handler;
Widget* g_last_bound_widget;
ShellPictures g_shell_pictures;

const char* const k_shell_screen_names[SHELL_SCREEN_COUNT] = {
    "book1",       "book2",          "book3",      "book4",          "book5",          "book6",
    "book7",       "book8",          "book9",      "book10",         "book11",         "book12",
    "flight_full", "flight_cockpit", "flight_nav", "flight_weapons", "flight_systems", "main_menu",
    "pilot",       "missions",       "movies",     "special",        "options",
};

const char* const k_shell_autopilot_symbols[2] = {"autopilot_icon_on", "autopilot_icon_off"};
const char* const k_shell_sight_emblem = "cockpit\\sight.iff";

// In the order shell_init loads them: the run of 12, the eleven singles, the last single,
// the twelve table entries (0-3, 24-27, 32-35), the scanner panel, the 16 information
// panels (0-2, 4-16).
const char k_shell_picture_names[SHELL_PICTURES][SHELL_NAME_SIZE] = {
    "cockpit\\radar01.iff", "cockpit\\radar02.iff", "cockpit\\radar03.iff", "cockpit\\radar04.iff",
    "cockpit\\radar05.iff", "cockpit\\radar06.iff", "cockpit\\radar07.iff", "cockpit\\radar08.iff",
    "cockpit\\radar09.iff", "cockpit\\radar10.iff", "cockpit\\radar11.iff", "cockpit\\radar12.iff",
    "cockpit\\icon01.iff",  "cockpit\\icon02.iff",  "cockpit\\icon03.iff",  "cockpit\\icon04.iff",
    "cockpit\\icon05.iff",  "cockpit\\icon06.iff",  "cockpit\\icon07.iff",  "cockpit\\icon08.iff",
    "cockpit\\icon09.iff",  "cockpit\\icon10.iff",  "cockpit\\icon11.iff",  "cockpit\\autopilot.iff",
    "cockpit\\mark00.iff",  "cockpit\\mark01.iff",  "cockpit\\mark02.iff",  "cockpit\\mark03.iff",
    "cockpit\\mark24.iff",  "cockpit\\mark25.iff",  "cockpit\\mark26.iff",  "cockpit\\mark27.iff",
    "cockpit\\mark32.iff",  "cockpit\\mark33.iff",  "cockpit\\mark34.iff",  "cockpit\\mark35.iff",
    "cockpit\\scanner.iff", "cockpit\\info00.iff",  "cockpit\\info01.iff",  "cockpit\\info02.iff",
    "cockpit\\info04.iff",  "cockpit\\info05.iff",  "cockpit\\info06.iff",  "cockpit\\info07.iff",
    "cockpit\\info08.iff",  "cockpit\\info09.iff",  "cockpit\\info10.iff",  "cockpit\\info11.iff",
    "cockpit\\info12.iff",  "cockpit\\info13.iff",  "cockpit\\info14.iff",  "cockpit\\info15.iff",
    "cockpit\\info16.iff",
};

static_assert(12 + 11 + 1 + 12 + 1 + 16 == SHELL_PICTURES, "the slots shell_init fills, one name each");

namespace {

int32_t used_entries() {
  int32_t n = 0;
  while (n < SCREEN_TABLE_SIZE && g_screens[n].setup) n++;
  return n;
}

template <typename Store>
Widget* bind(const char* name, Store store) {
  g_last_bound_widget = screen_widget_named(name);
  if (g_last_bound_widget) store(g_last_bound_widget);
  return g_last_bound_widget;
}

void request_repaint() { ui_invalidate_all(); }

// The flight screens' view state starts afresh: the starfield forgets its streaks, the
// free look points ahead, the inside view is left and the next paint clears the whole
// depth buffer. Returns whether the inside view was on.
bool reset_views() {
  g_star_history_reset = 255;
  mat4_identity(&g_view_matrix);
  const bool was_inside_view = g_inside_view != 0;
  g_inside_view = 0;
  g_full_depth_clear = 255;
  return was_inside_view;
}

// A run-length copy: encoded into the work buffer, then copied into a block of exactly
// its size; null when the picture is missing or its encoding does not fit the buffer.
RlePicture* rle_copy(const Picture* picture, RlePicture* work) {
  if (!picture) return nullptr;
  size_t size = rle_encode(picture, work, SHELL_WORK_BUFFER, 0);
  if (size == 0) return nullptr;
  RlePicture* block = static_cast<RlePicture*>(mem_alloc((uint32_t)size));
  if (block) memcpy(block, work, size);
  return block;
}

Picture* load_picture(int32_t index, int32_t* missing) {
  ResourceEntry* entry = res_load(k_shell_picture_names[index], RES_IFF_PICTURE);
  Picture* picture = entry ? static_cast<Picture*>(entry->data) : nullptr;
  if (!picture) {
    dbg_printf("shell: the picture %s could not be loaded\n", k_shell_picture_names[index]);
    (*missing)++;
  }
  return picture;
}

}  // namespace

Widget* screen_widget_named(const char* name) { return ui_widget_named(name); }

void screen_setup_none() {}

namespace {
// The level's end: every screen a level built afresh gets the start-up's widgets back.
void restore_kept_screens() {
  for (ScreenEntry& e : g_screens) {
    if (!e.kept.list && !e.kept.root) continue;
    e.widgets = e.kept;
    e.kept = UiScreen{};
  }
}
}  // namespace

void screen_register_hooks() {
  g_ui_hooks.screen_table_reset = screen_table_reset;
  g_ui_hooks.screen_at = [](int32_t i) -> UiScreen* {
    return i >= 0 && i < SCREEN_TABLE_SIZE ? &g_screens[i].widgets : nullptr;
  };
  // The script commands reach the manager through the script system's hooks.
  g_scr_hooks.screen_select = screen_select;
  scr_register_reset(restore_kept_screens);
  g_scr_hooks.screen_run_setup = screen_run_setup;
  g_scr_hooks.screen_switch = screen_switch;
  g_scr_hooks.screen_widgets = [](const char* name) -> UiScreen* {
    ScreenEntry* e = screen_find(name);
    return e ? &e->widgets : nullptr;
  };
  g_scr_hooks.flight_screen_state = [] { return g_flight_screen_state; };
}

void screen_table_reset() {
  g_input_handler = flight_key_command;
  g_tactical_panel_open = 0;
  g_view3d_count = 0;
  for (ScreenEntry& e : g_screens) e.setup = nullptr;
}

bool screen_register(const char* name, ScreenSetupFn setup, ScreenInputFn input_handler) {
  int32_t n = used_entries();
  if (n >= SCREEN_TABLE_SIZE || !setup) {
    dbg_break();
    return false;
  }
  // The entry starts empty: an entry freed by a reset may still name an old list.
  g_screens[n] = ScreenEntry{name, setup, input_handler, 0, UiScreen{}, UiScreen{}};
  return true;
}

ScreenEntry* screen_find(const char* name) {
  if (!name) return nullptr;
  for (int32_t i = 0; i < SCREEN_TABLE_SIZE && g_screens[i].setup; i++)
    if (g_screens[i].name && strcmp(g_screens[i].name, name) == 0) return &g_screens[i];
  return nullptr;
}

void screen_select(const char* name) {
  g_view3d_count = 0;
  ScreenEntry* e = screen_find(name);
  if (!e) return;
  g_current_screen = &e->widgets;
  // Once the start-up scripts are done, a level that selects a screen builds it afresh
  // for itself, but the start-up's widgets are kept aside (the first time) and come back
  // when the level's own go: else the screen would stay blank for every later level, its
  // widgets' slots in use for good.
  if (scr_start_up_marked() && !e->kept.list && !e->kept.root) e->kept = e->widgets;
  e->widgets.list = nullptr;
  e->widgets.root = nullptr;
}

void screen_run_setup(const char* name) {
  ScreenEntry* e = screen_find(name);
  if (!e) return;
  e->setup();
  e->view_count = g_view3d_count;
}

void screen_leave() {
  if (g_msgbox_open) scr_stop_presentation();
  g_log_panel_open = g_objectives_panel_open = 0;
  starmap_panel_close();
  tac_reset_view();
  htext_close_movie();  // a page's movie plays only where its page shows
}

void screen_switch(const char* name) {
  if (!name) return;
  const bool was_inside_view = reset_views();
  if (g_flight_screen_state == FLIGHT_STATE_OVERLAY) cfg_save(k_cfg_settings_file);
  // The weapons are linked again as a level starts them (leading their shots, the weapon
  // view free of the sight): Link on the weapons screen unlinks them until the next
  // switch. A weapon change that waits is dropped.
  if (g_weapon_view_tracking) player_weapons_toggle_link(nullptr);
  player_weapon_changes_clear();
  if (g_remote_object) flight_remote_end();
  g_tactical_panel_open = 0;
  screen_leave();
  g_director_shot = 0;  // leaving a screen takes the camera back from the action director
  ScreenEntry* e = screen_find(name);
  if (!e) return;
  if (&e->widgets == g_current_screen && !was_inside_view) return;
  g_current_screen = &e->widgets;
  g_view3d_count = e->view_count;
  g_ui_root = e->widgets.root;
  g_input_handler = e->input_handler;
  flight_main_view_select();
  // The comms panel's larger form stops when it was up, and one widget update pass runs
  // so that what it covered shows again.
  if (g_comms_active) {
    comms_panel_stop();
    request_repaint();
    ui_update();
  }
  request_repaint();
}

Widget* ui_bind_on_click(const char* name, UiHandlerFn handler) {
  return bind(name, [handler](Widget* w) { w->on_click = handler; });
}
Widget* ui_bind_on_select(const char* name, UiHandlerFn handler) {
  return bind(name, [handler](Widget* w) { w->on_select = handler; });
}
Widget* ui_bind_tick(const char* name, UiTickFn tick) {
  return bind(name, [tick](Widget* w) { w->tick = tick; });
}
Widget* ui_bind_paint(const char* name, UiPaintFn paint) {
  return bind(name, [paint](Widget* w) { w->paint = paint; });
}
Widget* ui_bind_on_special(const char* name, UiHandlerFn handler) {
  return bind(name, [handler](Widget* w) { w->on_special = handler; });
}

void* ui_bind_system(Widget* widget, const char* system_name) {
  if (!widget) return nullptr;
  if (!widget->user) widget->user = (intptr_t)shipsys_find(g_player_craft, system_name);
  return (void*)widget->user;
}

void* ui_bind_system_toggle(Widget* widget, const char* system_name) {
  void* system = ui_bind_system(widget, system_name);
  if (system) widget->state = static_cast<const ShipSystem*>(system)->on;
  return system;
}

int32_t shell_init() {
  RlePicture* work = static_cast<RlePicture*>(mem_alloc(SHELL_WORK_BUFFER));
  g_flight_screen_state = 0;
  ShellPictures& p = g_shell_pictures;
  // Run-length copies of an earlier start-up go back to the heap.
  mem_free(p.scanner_rle);
  for (RlePicture* r : p.info_rle) mem_free(r);
  p = ShellPictures{};
  for (int i = 0; i < 2; i++) p.autopilot_icons[i] = ui_find_symbol(k_shell_autopilot_symbols[i]);

  int32_t missing = 0, next = 0;
  for (Picture*& slot : p.run) slot = load_picture(next++, &missing);
  for (Picture*& slot : p.singles) slot = load_picture(next++, &missing);
  p.single_last = load_picture(next++, &missing);
  for (int base : {0, 24, 32})
    for (int k = 0; k < 4; k++) p.table[base + k] = load_picture(next++, &missing);
  p.scanner = load_picture(next++, &missing);
  for (int i = 0; i <= 16; i++)
    if (i != 3) p.info[i] = load_picture(next++, &missing);
  if (work) {
    p.scanner_rle = rle_copy(p.scanner, work);
    for (int i = 0; i < 17; i++) p.info_rle[i] = rle_copy(p.info[i], work);
  }
  // The weapons screen's slot pictures are the shell's table: by (launcher kind x 4 +
  // sector group) x 2 + selected.
  for (int32_t i = 0; i < WEAPON_SLOT_KINDS * 4 * 2; i++) g_weapon_slot_pictures[i] = p.table[i];
  // The object information panels' markers and silhouettes are the information table's.
  static_assert(SHELL_INFO_MARKER_FIRST + HUD_MARKERS * HUD_MARKER_STATES == SHELL_INFO_SILHOUETTE_SLOTS[3],
                "the markers fill the slots between the silhouettes");
  for (int32_t m = 0; m < HUD_MARKERS; m++)
    for (int32_t k = 0; k < HUD_MARKER_STATES; k++)
      g_class_marker_pictures[m][k] = p.info[SHELL_INFO_MARKER_FIRST + m * HUD_MARKER_STATES + k];
  for (int32_t c = 0; c < HUD_PILOT_CLASSES; c++) {
    const int32_t shape = g_class_silhouette_shapes[c];
    const bool shown = shape >= 0 && shape < HUD_SILHOUETTE_SHAPES;
    g_class_silhouettes[c] = shown ? p.info[SHELL_INFO_SILHOUETTE_SLOTS[shape]] : nullptr;
    g_class_silhouette_aux[c] = shown ? p.info_rle[SHELL_INFO_SILHOUETTE_SLOTS[shape]] : nullptr;
  }
  // The HUD's sight emblem and its runs (none when the picture is missing: the HUD then
  // draws its plain cross).
  mem_free(g_sight_emblem_work);
  g_sight_emblem_work = nullptr;
  ResourceEntry* emblem = res_load(k_shell_sight_emblem, RES_IFF_PICTURE);
  g_sight_emblem = emblem ? static_cast<Picture*>(emblem->data) : nullptr;
  if (!g_sight_emblem) dbg_printf("shell: the picture %s could not be loaded\n", k_shell_sight_emblem);
  if (work) g_sight_emblem_work = rle_copy(g_sight_emblem, work);

  // The manual's pages and the in-flight screens take the in-flight key handler, the
  // front end's screens the menus'.
  for (int32_t s = 0; s < SHELL_SCREEN_COUNT; s++) {
    ScreenSetupFn setup = s < SHELL_FLIGHT_FULL ? book_page_setup(s - SHELL_BOOK_FIRST)
                          : s < SHELL_MENU_MAIN ? flight_screen_setup(s)
                                                : menu_screen_setup(s);
    screen_register(k_shell_screen_names[s], setup ? setup : screen_setup_none,
                    s < SHELL_MENU_MAIN ? flight_key_command : menu_key_handler);
  }
  mem_free(work);
  return missing;
}
