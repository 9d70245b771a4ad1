// The screen manager: the table's limit, select, setup and switch with their order of
// effects, binding handlers by symbol name, and shell_init over the pictures the content
// tool draws.
#include <map>
#include <string>
#include <vector>

#include "app/app.h"
#include "flow/frontend.h"
#include "flow/game.h"
#include "flow/settings.h"
#include "flow/screens.h"
#include "cockpit/comms.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "cockpit/starmap.h"
#include "scene/cam.h"
#include "scene/scene.h"
#include "script/scr.h"
#include "tests/res/res_fixture.h"
#include "world/msg.h"
#include "world/shipsys.h"

namespace {

std::string g_log;
std::map<std::string, void*> g_symbols;
void* find_symbol(const char* name) {
  auto it = g_symbols.find(name);
  return it == g_symbols.end() ? nullptr : it->second;
}

void on_click(Widget*) { g_log += "click "; }
void flight_keys(InputEventCode) {}
void menu_keys(InputEventCode) {}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    g_symbols.clear();
    g_ui_hooks = UiHooks{};
    g_ui_hooks.find_symbol = find_symbol;
    ASSERT_TRUE(msg_init());
    screen_register_hooks();
    ui_reset();
    g_log.clear();
  }
  void TearDown() override {
    g_ui_frame_keys = nullptr;
    g_flight_screen_state = 0;
  }
  static void setup_a() {
    g_log += "setup-a ";
    g_view3d_count = 2;
    ui_bind_on_click("a_button", on_click);
  }
  static void setup_b() { g_log += "setup-b "; }
};

TEST_F(ScreenTest, TheTableHoldsTwentyFiveScreens) {
  EXPECT_EQ(g_input_handler, flight_key_command) << "the reset installs the in-flight handler";
  static std::string names[26];
  for (int i = 0; i < 25; i++) {
    names[i] = "s" + std::to_string(i);
    EXPECT_TRUE(screen_register(names[i].c_str(), setup_b, menu_keys)) << i;
  }
  names[25] = "s25";
  EXPECT_FALSE(screen_register(names[25].c_str(), setup_b, menu_keys)) << "the 26th reaches the trap";
  EXPECT_EQ(screen_find("s24"), &g_screens[24]);
  EXPECT_EQ(screen_find("s25"), nullptr);
  EXPECT_EQ(screen_find("S1"), nullptr) << "names compare exactly";
  g_tactical_panel_open = 255;
  screen_table_reset();
  EXPECT_EQ(screen_find("s0"), nullptr) << "a reset frees every entry";
  EXPECT_EQ(g_tactical_panel_open, 0) << "and closes the tactical panel";
}

TEST_F(ScreenTest, SelectMakeSetupAndSwitch) {
  ASSERT_TRUE(screen_register("a", setup_a, menu_keys));
  ASSERT_TRUE(screen_register("b", setup_b, flight_keys));
  g_view3d_count = 5;
  screen_select("nowhere");
  EXPECT_EQ(g_view3d_count, 0) << "an unknown name still zeroes the view count";
  EXPECT_EQ(g_current_screen, &g_default_screen);

  screen_select("a");
  EXPECT_EQ(g_current_screen, &screen_find("a")->widgets);
  Widget* root =
      ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, ui_widget_default_tick, ui_paint_panel, 0, 0, 640, 480, 3);
  Widget* button =
      ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, ui_widget_default_tick, ui_paint_panel, 10, 10, 50, 20, 4);
  g_symbols["a_button"] = button;
  screen_run_setup("a");
  EXPECT_EQ(button->on_click, on_click);
  EXPECT_EQ(g_last_bound_widget, button);
  EXPECT_EQ(screen_find("a")->view_count, 2);
  EXPECT_EQ(screen_find("a")->widgets.root, root);

  screen_select("b");
  Widget* b_root =
      ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, ui_widget_default_tick, ui_paint_panel, 0, 0, 640, 480, 1);
  EXPECT_EQ(screen_find("b")->widgets.root, b_root);
  screen_run_setup("b");
  screen_run_setup("nowhere");
  EXPECT_EQ(g_log, "setup-a setup-b ");

  g_log.clear();
  g_ui_repaint_request = 0;
  screen_switch("a");
  EXPECT_EQ(g_current_screen, &screen_find("a")->widgets);
  EXPECT_EQ(g_ui_root, root);
  EXPECT_EQ(g_input_handler, menu_keys);
  EXPECT_EQ(g_view3d_count, 2);
  EXPECT_TRUE(g_ui_repaint_request);
  // The widgets of the other screen keep their slots.
  EXPECT_TRUE(b_root->flags & WIDGET_IN_USE);
  screen_switch("b");
  EXPECT_EQ(g_ui_root, b_root);
  EXPECT_EQ(g_input_handler, flight_keys);
}

// A level that selects a screen the start-up scripts built has it to itself; at the
// level's end its own widgets go and the start-up's are back, for the next level too.
TEST_F(ScreenTest, ALevelBuildsAStartUpScreenAfreshAndTheLevelsEndGivesItBack) {
  ScriptCell cells[8] = {};
  // The stream of this test's own cells; the scripts' own (with the place their next cell
  // goes, which the resets below move into these cells) come back at the end.
  ScriptCell* const saved[] = {g_scr_tokens_base, g_scr_tokens_mark, g_scr_tokens_end, g_scr_tokens_next};
  g_scr_tokens_base = g_scr_tokens_mark = &cells[0];
  g_scr_tokens_end = &cells[8];
  ASSERT_TRUE(screen_register("a", setup_b, menu_keys));
  auto make = [] {
    return ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, ui_widget_default_tick, ui_paint_panel, 0, 0, 640, 480,
                            1);
  };
  auto listed = [](const UiScreen* screen) {
    std::vector<Widget*> out;
    for (Widget* w = screen->list; w; w = w->next) out.push_back(w);
    return out;
  };
  // The start-up's widgets, made by its cells below the mark.
  screen_select("a");
  g_ui_widget_maker = &cells[1];
  Widget* root = make();
  Widget* view = make();
  g_scr_tokens_mark = &cells[4];
  UiScreen* a = &screen_find("a")->widgets;
  // Two levels, each selecting the screen twice and making a widget on it with its cells
  // above the mark; the level's end releases its widgets and resets the script state.
  for (int level = 0; level < 2; level++) {
    g_ui_widget_maker = &cells[5];
    screen_select("a");
    screen_select("a");
    Widget* level_view = make();
    g_ui_widget_maker = nullptr;
    EXPECT_EQ(listed(a), std::vector<Widget*>{level_view}) << "the level has the screen to itself";
    EXPECT_EQ(a->root, level_view);
    EXPECT_EQ(ui_release_widgets_made_in(g_scr_tokens_mark, g_scr_tokens_end), 1);
    scr_reset();
    EXPECT_EQ(listed(a), (std::vector<Widget*>{root, view})) << "level " << level << ": the start-up's are back";
    EXPECT_EQ(a->root, root);
  }
  // Before the mark the start-up builds a screen afresh for good.
  g_scr_tokens_mark = g_scr_tokens_base;
  screen_select("a");
  scr_reset();
  EXPECT_EQ(a->list, nullptr);
  g_scr_tokens_base = saved[0];
  g_scr_tokens_mark = saved[1];
  g_scr_tokens_end = saved[2];
  g_scr_tokens_next = saved[3];
}

TEST_F(ScreenTest, SwitchResetsThenLeavesThenInstalls) {
  ASSERT_TRUE(screen_register("a", setup_b, menu_keys));
  ASSERT_TRUE(screen_register("b", setup_b, menu_keys));
  screen_select("a");
  Widget* w = ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, nullptr, ui_paint_nothing, 0, 0, 10, 10, 0);
  w->tick = [](Widget*) {
    g_log += "tick ";
    return (uint8_t)255;
  };
  KeyTable keys{};
  uint8_t* keys_ptr = keys;
  g_ui_frame_keys = &keys_ptr;
  g_flight_screen_state = FLIGHT_STATE_COCKPIT;

  // The view state, the panels and the weapons before every switch: a turned free look,
  // the inside view, the tactical, log and objectives panels open, the tactical grid on,
  // the weapons unlinked (the weapon view tracking) and a weapon change waiting.
  auto unsettle = [] {
    g_view_matrix.m[0] = 0.5f;
    g_tactical_panel_open = g_log_panel_open = g_objectives_panel_open = 255;
    g_tac_grid_mode = 1;
    g_star_history_reset = g_full_depth_clear = 0;
    g_weapon_view_tracking = 255;
    g_weapon_change_pending[WEAPON_CHANGE_GUN] = g_weapon_change_pending[WEAPON_CHANGE_GUIDED] = 255;
  };
  auto expect_settled = [](const char* when) {
    EXPECT_EQ(g_view_matrix.m[0], 1.0f) << when << ": the free look points ahead";
    EXPECT_EQ(g_star_history_reset, 255) << when;
    EXPECT_EQ(g_full_depth_clear, 255) << when;
    EXPECT_EQ(g_inside_view, 0) << when;
    EXPECT_EQ(g_tactical_panel_open | g_log_panel_open | g_objectives_panel_open, 0) << when << ": the panels close";
    EXPECT_EQ(g_tac_grid_mode, 0) << when << ": the tactical view is reset";
    EXPECT_EQ(g_weapon_view_tracking, 0) << when << ": the weapons are linked again";
    EXPECT_EQ(g_weapon_change_pending[WEAPON_CHANGE_GUN] | g_weapon_change_pending[WEAPON_CHANGE_GUIDED], 0) << when;
  };
  unsettle();
  screen_switch("nowhere");
  expect_settled("an unknown name: the resets and the leave, then nothing");
  g_log.clear();
  unsettle();
  screen_switch("a");
  EXPECT_EQ(g_log, "");
  expect_settled("a switch");
  g_ui_repaint_request = 0;
  screen_switch("a");
  EXPECT_FALSE(g_ui_repaint_request) << "the screen already current: nothing after the resets";
  g_log.clear();
  g_inside_view = 255;
  g_ui_repaint_request = 0;
  screen_switch("a");
  EXPECT_TRUE(g_ui_repaint_request) << "with the inside view on it is installed again";
  expect_settled("leaving the inside view");
  // The comms panel's larger form, when up, stops and one update pass runs.
  screen_switch("b");
  g_log.clear();
  g_comms_active = 255;
  screen_switch("a");
  EXPECT_EQ(g_log, "tick ");
  EXPECT_EQ(g_comms_active, 0);
  g_log.clear();
  screen_switch("b");
  EXPECT_EQ(g_log, "") << "without it no update pass";
}

TEST_F(ScreenTest, BindersFindOnlyWidgets) {
  ASSERT_TRUE(screen_register("a", setup_b, menu_keys));
  screen_select("a");
  Widget* w =
      ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, ui_widget_default_tick, ui_paint_panel, 0, 0, 10, 10, 0);
  static int not_a_widget = 7;
  g_symbols["w"] = w;
  g_symbols["number"] = &not_a_widget;
  EXPECT_EQ(ui_bind_paint("w", ui_paint_frame), w);
  EXPECT_EQ(w->paint, ui_paint_frame);
  EXPECT_EQ(ui_bind_tick("w", nullptr), w);
  EXPECT_EQ(w->tick, nullptr);
  EXPECT_EQ(ui_bind_on_select("missing", on_click), nullptr);
  EXPECT_EQ(g_last_bound_widget, nullptr);
  EXPECT_EQ(ui_bind_on_special("number", on_click), nullptr) << "a symbol of another kind is no widget";
  EXPECT_EQ(not_a_widget, 7);
  ui_destroy_widget(w);
  EXPECT_EQ(ui_bind_on_click("w", on_click), nullptr) << "nor is a freed slot";

  // The player's systems are the template body's list.
  static ShipSystem s_shields{};
  s_shields.name = "shields";
  s_shields.on = 255;
  ShipSystem* const kept = g_shipsys_template_body.systems;
  g_shipsys_template_body.systems = &s_shields;
  Widget* sys = ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, nullptr, ui_paint_panel, 0, 0, 10, 10, 0);
  EXPECT_EQ(ui_bind_system(sys, "engines"), nullptr);
  EXPECT_EQ(ui_bind_system_toggle(sys, "shields"), &s_shields) << "a missing system is searched again";
  EXPECT_EQ(sys->state, 255);
  EXPECT_EQ(ui_bind_system(sys, "engines"), &s_shields) << "once found it stays";
  g_shipsys_template_body.systems = kept;
}

class ShellTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    g_ui_hooks.find_symbol = find_symbol;
    g_symbols.clear();
    ASSERT_TRUE(msg_init());
    screen_register_hooks();
    ui_reset();
    ASSERT_GT(res_init_from_free_memory(int64_t(1) << 30), 0);
  }
};

TEST_F(ShellTest, LoadsThePicturesAndRegistersTheScreensInOrder) {
  std::string tool = std::string(SW_BIN_DIR) + "/swtool";
  ASSERT_EQ(test_run(tool + " palette build " + dir_ + "/game.pal > /dev/null"), 0);
  ASSERT_EQ(test_run(tool + " ui build-pictures " + dir_ + " > /dev/null"), 0);
  static int s_icon;
  g_symbols[k_shell_autopilot_symbols[1]] = &s_icon;
  g_flight_screen_state = 3;

  EXPECT_EQ(shell_init(), 0);
  EXPECT_EQ(g_flight_screen_state, 0);
  const ShellPictures& p = g_shell_pictures;
  EXPECT_EQ(p.autopilot_icons[0], nullptr);
  EXPECT_EQ(p.autopilot_icons[1], &s_icon);
  for (const Picture* q : p.run) ASSERT_NE(q, nullptr);
  EXPECT_EQ(p.run[0]->width, 48);
  for (const Picture* q : p.singles) ASSERT_NE(q, nullptr);
  ASSERT_NE(p.single_last, nullptr);
  for (int i = 0; i < 64; i++)
    EXPECT_EQ(p.table[i] != nullptr, i < 4 || (i >= 24 && i < 28) || (i >= 32 && i < 36)) << i;
  ASSERT_NE(p.scanner, nullptr);
  EXPECT_EQ(p.scanner->width, 200);
  ASSERT_NE(p.scanner_rle, nullptr);
  for (int i = 0; i < 18; i++) {
    bool loaded = i != 3 && i != 17;
    EXPECT_EQ(p.info[i] != nullptr, loaded) << i;
    EXPECT_EQ(p.info_rle[i] != nullptr, loaded) << i;
  }
  // A run-length copy draws its picture without the key colour: a silhouette's corner
  // shows what lies behind, its middle is drawn.
  const Picture* small_craft = p.info[SHELL_INFO_SILHOUETTE_SLOTS[0]];
  std::vector<uint8_t> pixels(64 * 32, 7);
  Picture target{pixels.data(), 64, 32, 0, 0};
  rle_draw(&target, small_craft, small_craft->hot_x, small_craft->hot_y, p.info_rle[SHELL_INFO_SILHOUETTE_SLOTS[0]]);
  EXPECT_EQ(pixels[0], 7);
  const int mid = small_craft->hot_y * small_craft->width + small_craft->hot_x;
  EXPECT_NE(small_craft->pixels[mid], 0);
  EXPECT_EQ(pixels[(size_t)(small_craft->hot_y * 64 + small_craft->hot_x)], small_craft->pixels[mid]);
  // The weapons screen's slot pictures are the table's, and so are the panels' markers
  // and silhouettes (a fighter's the small craft's, a station's the last, a buoy none).
  EXPECT_EQ(g_weapon_slot_pictures[1], p.table[1]) << "a gun's forward slot, selected";
  EXPECT_EQ(g_weapon_slot_pictures[24], p.table[24]) << "a missile's";
  EXPECT_EQ(g_class_marker_pictures[0][0], p.info[4]);
  EXPECT_EQ(g_class_marker_pictures[2][1], p.info[11]) << "side 2's, the key target";
  EXPECT_EQ(g_class_marker_pictures[3][2], p.info[15]);
  EXPECT_EQ(g_class_silhouettes[0], small_craft);
  EXPECT_EQ(g_class_silhouette_aux[0], p.info_rle[0]);
  EXPECT_EQ(g_class_silhouettes[10], p.info[16]);
  EXPECT_EQ(g_class_silhouettes[14], nullptr);
  EXPECT_EQ(g_class_silhouette_aux[14], nullptr);

  ASSERT_NE(screen_find("options"), nullptr);
  EXPECT_EQ(screen_find("book1"), &g_screens[0]);
  EXPECT_EQ(screen_find("flight_full"), &g_screens[12]);
  EXPECT_EQ(screen_find("main_menu"), &g_screens[17]);
  EXPECT_EQ(screen_find("options"), &g_screens[22]);
  EXPECT_EQ(g_screens[23].setup, nullptr);
  EXPECT_EQ(g_screens[0].input_handler, flight_key_command) << "the manual's pages take the in-flight keys";
  EXPECT_EQ(g_screens[16].input_handler, flight_key_command);
  EXPECT_EQ(g_screens[17].input_handler, menu_key_handler);
  EXPECT_EQ(g_screens[0].setup, book_page_setup(0));
  EXPECT_EQ(g_screens[12].setup, flight_screen_full_bind);
  EXPECT_EQ(g_screens[17].setup, menu_main_setup);
  EXPECT_EQ(g_screens[22].setup, cfg_screen_setup);
}

TEST_F(ShellTest, MissingPicturesAreCountedAndLeftNull) {
  EXPECT_EQ(shell_init(), SHELL_PICTURES);
  EXPECT_EQ(g_shell_pictures.scanner, nullptr);
  EXPECT_EQ(g_shell_pictures.scanner_rle, nullptr);
  EXPECT_NE(screen_find("options"), nullptr) << "the screens are registered all the same";
}

}  // namespace

// The star map's screen of its own binds the map's panel and takes the in-flight keys.
TEST(ScreenTable, TheStarMapsOwnScreenBindsThePanelAndTakesTheFlightKeys) {
  screen_table_reset();
  ASSERT_EQ(screen_find(k_starmap_screen_name), nullptr);
  starmap_screen_register();
  const ScreenEntry* e = screen_find(k_starmap_screen_name);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->setup, starmap_bind);
  EXPECT_EQ(e->input_handler, flight_key_command);
  screen_table_reset();
}
