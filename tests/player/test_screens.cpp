// The in-flight screens: switching, the exclusive side panels, the lamps, the contact
// rows and their scroll bar, take-control, and the bindings by widget name.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/input.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "cockpit/tactical.h"
#include "combat/contacts.h"
#include "scene/cam.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "script/triggers.h"
#include "tests/player/player_fixture.h"
#include "ui/widget.h"

namespace player_test {
namespace {

std::vector<std::string>& events() {
  static std::vector<std::string> v;
  return v;
}
std::map<std::string, Widget*>& named() {
  static std::map<std::string, Widget*> m;
  return m;
}

class Screens : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    events().clear();
    named().clear();
    ui_reset();
    g_ui_hooks.find_symbol = [](const char* name) -> void* {
      auto it = named().find(name);
      return it == named().end() ? nullptr : it->second;
    };
    g_cockpit_hooks.screen_switch = [](const char* name) { events().push_back(std::string("switch ") + name); };
    g_cockpit_hooks.stop_presentation = [] {
      events().push_back("stop presentation");
      g_msgbox_open = 0;
    };
    g_cockpit_hooks.save_settings = [] { events().push_back("save settings"); };
    g_flight_screen_state = FLIGHT_STATE_COCKPIT;
    g_tactical_panel_open = g_log_panel_open = g_objectives_panel_open = 0;
    g_scr_block_request = 0;
  }
  void TearDown() override {
    g_ui_hooks.find_symbol = nullptr;
    g_tactical_panel_open = g_log_panel_open = g_objectives_panel_open = g_msgbox_open = 0;
    g_scr_block_request = 0;
    g_scr_block_starts[0] = nullptr;
    PlayerTest::TearDown();
  }
  Widget* widget(const char* name, int16_t x = 0, int16_t y = 0, int16_t w = 20, int16_t h = 10) {
    Widget* v = ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, ui_widget_default_tick, nullptr, x, y, w, h, 0);
    named()[name] = v;
    return v;
  }
  int open_panels() const {
    return (g_log_panel_open != 0) + (g_objectives_panel_open != 0) + (g_tactical_panel_open != 0);
  }
};

TEST_F(Screens, OpeningAPanelClosesTheOthers) {
  using Toggle = void (*)(Widget*);
  const Toggle toggles[] = {flight_cockpit_toggle_log,      flight_cockpit_toggle_objectives,
                            flight_cockpit_toggle_tactical, flight_cockpit_toggle_log,
                            flight_cockpit_toggle_tactical, flight_cockpit_toggle_objectives};
  const uint8_t* flags[] = {&g_log_panel_open, &g_objectives_panel_open, &g_tactical_panel_open,
                            &g_log_panel_open, &g_tactical_panel_open,   &g_objectives_panel_open};
  for (int i = 0; i < 6; i++) {
    toggles[i](nullptr);
    EXPECT_EQ(*flags[i], 255) << "step " << i;
    EXPECT_EQ(open_panels(), 1) << "step " << i;
  }
  // Closing touches nothing else.
  flight_cockpit_toggle_objectives(nullptr);
  EXPECT_EQ(open_panels(), 0);
}

// With a message shown Close only stops the presentation; without one it closes the panels
// and calls the current presentation block again, when the scripts have that block.
TEST_F(Screens, TheCloseButtonWithAMessageOnlyStopsThePresentation) {
  ScriptCell block_start{};
  g_scr_block_index = 0;
  g_scr_block_starts[0] = &block_start;
  flight_cockpit_toggle_tactical(nullptr);
  g_msgbox_open = 255;
  flight_cockpit_close_panels(nullptr);
  EXPECT_EQ(g_tactical_panel_open, 255) << "the panels stay";
  EXPECT_EQ(g_scr_block_request, 0);
  EXPECT_EQ(events(), std::vector<std::string>{"stop presentation"});
  flight_cockpit_close_panels(nullptr);
  EXPECT_EQ(open_panels(), 0);
  EXPECT_EQ(g_scr_block_request, 255);
  // No such block: no request, which would wait for ever.
  g_scr_block_request = 0;
  g_scr_block_starts[0] = nullptr;
  flight_cockpit_close_panels(nullptr);
  EXPECT_EQ(g_scr_block_request, 0);
}

TEST_F(Screens, SwitchingBetweenTheFullViewTheCockpitAndTheOverlay) {
  flight_show_full_view(nullptr);
  EXPECT_EQ(g_flight_screen_state, FLIGHT_STATE_FULL);
  flight_return_to_cockpit(nullptr);
  EXPECT_EQ(g_flight_screen_state, FLIGHT_STATE_COCKPIT);
  flight_open_overlay();
  EXPECT_EQ(g_flight_screen_state, FLIGHT_STATE_OVERLAY);
  EXPECT_EQ(g_freeze_world, 255);
  flight_return_to_saved_screen();
  EXPECT_EQ(g_flight_screen_state, FLIGHT_STATE_COCKPIT);
  EXPECT_EQ(g_freeze_world, 0);
  EXPECT_EQ(events(), (std::vector<std::string>{"switch flight_full", "switch flight_cockpit", "switch options",
                                                "switch flight_cockpit", "save settings"}));
  // A saved state outside the in-flight screens comes back as the full view.
  for (int16_t saved : {0, 5}) {
    g_flight_saved_state = saved;
    flight_return_to_saved_screen();
    EXPECT_EQ(g_flight_screen_state, FLIGHT_STATE_FULL) << saved;
  }
}

// The main view, which the inside view paints alone, follows the screen switched to: the
// full view the cockpit made on its screen, a script's main view on its own, none on the
// cockpit (else V on the full view would paint nothing and the picture would stand still).
TEST_F(Screens, TheMainViewFollowsTheCurrentScreen) {
  UiScreen* before = g_current_screen;
  UiScreen full = {}, cockpit = {}, scripted = {};
  g_current_screen = &full;
  full.root = widget("ff_root");
  widget("ff_cockpit");
  testing::internal::CaptureStderr();  // the rows and lamps this fixture lacks are named
  flight_screen_full_bind();
  testing::internal::GetCapturedStderr();
  ASSERT_NE(g_full_view, nullptr);
  g_current_screen = &cockpit;
  widget("fc_log");
  g_current_screen = &scripted;
  Widget* panel = widget("sc_panel");
  Widget* view = widget("sc_view");
  view->flags |= WIDGET_VIEW;
  view->next = nullptr;
  panel->next = nullptr;
  scripted.list = view;
  view->next = panel;
  struct Case {
    UiScreen* screen;
    Widget* main;
  } cases[] = {{&full, g_full_view}, {&cockpit, nullptr}, {&scripted, view}, {&full, g_full_view}};
  for (const Case& c : cases) {
    g_current_screen = c.screen;
    flight_main_view_select();
    EXPECT_EQ(g_main_view_widget, c.main);
  }
  g_current_screen = before;
  g_main_view_widget = nullptr;
}

TEST_F(Screens, TheScrollBarRow) {
  struct Case {
    const char* what;
    int32_t listed, rows, mouse_y, thumb, top, bottom, expected;
  } cases[] = {
      {"nothing listed", 0, 0, 50, 0, 0, 100, -1},
      {"every row shown", 5, 5, 50, 0, 0, 100, -1},
      {"a bar of no height (zero divisor)", 20, 7, 50, 0, 40, 40, -1},
      {"the top", 20, 7, 0, 0, 0, 100, 0},
      {"halfway down", 20, 7, 33, 0, 0, 100, 6},  // thumb 35: 33 x 13 / 65
      {"beyond the end", 20, 7, 400, 0, 0, 100, 13},
      {"above the top", 20, 7, -30, 0, 0, 100, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(flight_contact_scroll_row(c.listed, c.rows, c.mouse_y, c.thumb, c.top, c.bottom), c.expected) << c.what;
}

// A press on the thumb of a list scrolled far down keeps the list about where it is (the
// thumb's lower end follows the mouse): it does not throw the list back to the top.
TEST_F(Screens, APressOnTheScrollThumbKeepsTheList) {
  Widget* bar = widget("ff_scroll", 600, 40, 12, 120);
  flight_screen_full_bind();
  ASSERT_TRUE(bar->paint);
  g_contact_listed = 40;
  g_contact_rows = 7;
  g_contact_scroll = 30;
  bar->paint(bar);
  const int32_t top = bar->rect.top + 3, h = bar->rect.bottom - 3 - top;
  const int32_t thumb = h * 7 / 40, at = (h - thumb) * 30 / 33;
  ASSERT_GT(thumb, 4);
  bar->flags |= WIDGET_PRESSED;
  g_mouse_x = (bar->rect.left + bar->rect.right) / 2;
  g_mouse_y = top + at + thumb / 2;
  flight_contact_scroll_tick(bar);
  EXPECT_GE(g_contact_scroll, 26) << "within half a page of where it was";
  g_mouse_y = top + at + thumb;  // the thumb's lower end
  flight_contact_scroll_tick(bar);
  EXPECT_NEAR(g_contact_scroll, 30, 1);
  bar->flags &= ~(uint32_t)WIDGET_PRESSED;
  g_contact_listed = g_contact_rows = g_contact_scroll = 0;
}

TEST_F(Screens, TheScrollBarTickDoesNothingWithoutContacts) {
  Widget* bar = widget("ff_scroll");
  bar->redraw = 0;
  g_contact_listed = 0;
  EXPECT_EQ(flight_contact_scroll_tick(bar), 0);
  EXPECT_EQ(bar->redraw, 0) << "not even the default tick";
}

TEST_F(Screens, LampsFollowTheirFlagsAndTheMessageLampBlinks) {
  for (const char* n : {"fc_log", "fc_objectives", "fc_tactical", "fc_close", "fc_take", "fc_message", "fc_jump",
                        "fc_full", "fc_leave"})
    widget(n);
  flight_screen_cockpit_bind();
  Widget* log = named()["fc_log"];
  ASSERT_EQ(log->on_select, flight_cockpit_toggle_log);
  flight_cockpit_toggle_log(nullptr);
  flight_check_tick(log);
  EXPECT_EQ(log->state, 255);
  EXPECT_TRUE(named()["fc_jump"]->flags & WIDGET_GATED) << "shown only while a jump is armed";
  Widget blink{};
  g_message_waiting = 255;
  for (int32_t t : {0, 50, 51, 99, 100, 150, 151}) {
    g_time_ticks = t;
    flight_message_lamp_blink(&blink);
    EXPECT_EQ(g_message_lamp_b, t % 100 <= 50 ? 255 : 0) << t;
  }
  g_message_waiting = 0;
}

// The gauges' values (and maxima) from the game's state; a frame of 0 ticks shows 100.
TEST_F(Screens, TheGaugesReadTheClockFrameRateMouseStickAndTurnInputs) {
  g_time_ticks = 1234;
  g_mouse_x = 300, g_mouse_y = 200;
  g_mouse_ref_x = 100, g_mouse_ref_y = 250;
  g_joystick_state.x = -40, g_joystick_state.y = 25;
  g_turn_input[0] = -12.8f, g_turn_input[1] = 7.9f;
  struct Case {
    const char* what;
    UiTickFn gauge;
    int32_t frame_ticks;
    float value, maximum;  // a maximum of -1: the widget's own stays
  } cases[] = {
      {"clock", flight_gauge_clock, 7, 1234.0f, 20000.0f},
      {"frame rate", flight_gauge_frame_rate, 7, 142.0f, 250.0f},
      {"frame rate at 0 ticks", flight_gauge_frame_rate, 0, 100.0f, 250.0f},
      {"second frame rate", flight_gauge_frame_rate_b, 7, 14.0f, -1.0f},
      {"second frame rate at 0 ticks", flight_gauge_frame_rate_b, 0, 100.0f, -1.0f},
      {"mouse x", flight_gauge_mouse_dx, 7, 200.0f, -1.0f},
      {"mouse y", flight_gauge_mouse_dy, 7, -50.0f, -1.0f},
      {"stick x", flight_gauge_joystick_x, 7, -40.0f, -1.0f},
      {"stick y", flight_gauge_joystick_y, 7, 25.0f, -1.0f},
      {"roll, truncated", flight_gauge_roll_input, 7, -12.0f, -1.0f},
      {"pitch, truncated", flight_gauge_pitch_input, 7, 7.0f, -1.0f},
  };
  for (const Case& c : cases) {
    Widget* w = widget("gauge");
    w->maximum = 33.0f;
    g_frame_ticks = c.frame_ticks;
    c.gauge(w);
    EXPECT_EQ(w->value, c.value) << c.what;
    EXPECT_EQ(w->maximum, c.maximum < 0.0f ? 33.0f : c.maximum) << c.what;
  }
  g_turn_input[0] = g_turn_input[1] = 0.0f;
  g_joystick_state = JoystickState{};
}

// The HUD colour steps through the list and back to its first after the last; each step
// selects the HUD symbols again. The contact icons name the sort order and the kinds shown.
TEST_F(Screens, TheHudColourCyclesAndTheIconsNameTheListsModes) {
  g_hud_colour_index = 0;
  std::vector<int> colours;
  for (int i = 0; g_hud_colours[i]; i++) colours.push_back(g_hud_colours[i]);
  std::vector<int> seen;
  for (size_t i = 0; i < colours.size(); i++) {
    g_hud_target = g_player_craft ? g_player_craft : reinterpret_cast<WorldObject*>(&seen);
    hud_colour_cycle();
    seen.push_back(g_hud_colour);
    EXPECT_EQ(g_hud_target, nullptr);
  }
  std::vector<int> expected(colours.begin() + 1, colours.end());
  expected.push_back(colours[0]);
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(g_hud_colour_index, 0);
  Widget* sort = widget("sort");
  Widget* kinds = widget("kinds");
  g_contact_sort_mode = 2;
  g_contact_mode = 7;
  flight_sort_mode_icon_tick(sort);
  flight_contact_mode_icon_tick(kinds);
  EXPECT_STREQ(static_cast<const char*>(sort->text), "By threat");
  EXPECT_STREQ(static_cast<const char*>(kinds->text), "Bodies");
  g_contact_sort_mode = 1;
  g_contact_mode = 0;
}

// The cockpit's main view shows over the page only while a side panel is open in it, and
// the world beside the page only while none is.
TEST_F(Screens, TheCockpitsMainViewShowsWhileASidePanelIsOpen) {
  Widget* view = widget("fc_view");
  Widget* world = widget("fc_world");
  flight_screen_cockpit_bind();
  ASSERT_TRUE(view->flags & WIDGET_GATED);
  ASSERT_TRUE(world->flags & WIDGET_GATED);
  EXPECT_EQ(world->paint, tac_mainview_paint);
  view->paint = nullptr;  // the gate alone, without a world to draw
  view->tick(view);
  EXPECT_EQ(*view->gate, 0);
  EXPECT_EQ(*world->gate, 255);
  flight_cockpit_toggle_tactical(nullptr);
  view->tick(view);
  EXPECT_EQ(*view->gate, 255) << "the tactical display";
  EXPECT_EQ(*world->gate, 0) << "the tactical display";
  flight_cockpit_toggle_log(nullptr);
  view->tick(view);
  EXPECT_EQ(*view->gate, 255) << "the log";
  flight_cockpit_toggle_log(nullptr);
  view->tick(view);
  EXPECT_EQ(*view->gate, 0) << "closed";
  EXPECT_EQ(*world->gate, 255) << "closed";
}

TEST_F(Screens, AMissingWidgetIsNamedInAWarning) {
  widget("fc_log");
  testing::internal::CaptureStderr();
  flight_screen_cockpit_bind();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("fc_tactical"), std::string::npos) << err;
  EXPECT_NE(err.find("fc_take"), std::string::npos) << err;
  EXPECT_EQ(err.find("fc_log"), std::string::npos) << "the widget that exists is bound";
  EXPECT_EQ(named()["fc_log"]->on_select, flight_cockpit_toggle_log);
}

TEST_F(Screens, ContactRowsShowTheListFromTheScrollAndAnEmptyRowClearsTheTarget) {
  make_player();
  combat_test::make_craft(2, {0, 0, 5000});
  contacts_refresh_now();
  contacts_refresh();
  ASSERT_EQ(g_contact_listed, 1);
  Widget* rows[2] = {widget("ff_row0"), widget("ff_row1")};
  flight_bind_contact_row("ff_row", 0);
  flight_bind_contact_row("ff_row", 1);
  for (Widget* r : rows) flight_contact_row_tick(r);
  EXPECT_EQ(reinterpret_cast<ContactEntry*>(rows[0]->user), g_contact_list[0]);
  EXPECT_EQ(rows[1]->user, 0);
  flight_contact_row_click(rows[0]);
  EXPECT_EQ(g_current_contact, g_contact_list[0]);
  flight_contact_row_click(rows[1]);
  EXPECT_EQ(g_current_contact, nullptr);
}

// The contact display mode steps 0, 1, 2, 7 and back to 0; a hat held left repeats it
// once more than 30 ticks have gathered (at exactly 30 it waits).
TEST_F(Screens, TheHatCyclesTheContactDisplayAndRepeatsAfterThirtyTicks) {
  g_contact_mode = 0;
  std::vector<int32_t> modes;
  for (int i = 0; i < 4; i++) {
    flight_cmd_display_mode_cycle();
    modes.push_back(g_contact_mode);
  }
  EXPECT_EQ(modes, (std::vector<int32_t>{1, 2, 7, 0}));
  g_contact_mode = 5;  // a mode the cycle does not give goes on to 7
  flight_cmd_display_mode_cycle();
  EXPECT_EQ(g_contact_mode, 7);
  g_hat_bits = 0;
  g_frame_ticks = 10;
  flight_cmd_joystick_targets();
  g_contact_mode = 0;
  g_hat_bits = 8;
  std::string acted;
  for (int frame = 0; frame < 6; frame++) {
    const int32_t before = g_contact_mode;
    flight_cmd_joystick_targets();
    acted += g_contact_mode != before ? 'x' : '.';
  }
  EXPECT_EQ(acted, "x...xx") << "pressed, then held for 10, 20, 30, 40 and 50 ticks";
  g_hat_bits = 0;
  g_contact_mode = 0;
}

TEST_F(Screens, TakeControlIsRefusedWithoutAContactAndTheHatModeCycles) {
  make_player();
  g_inside_view = 0;
  g_current_contact = nullptr;
  flight_take_focus(nullptr);
  EXPECT_EQ(g_remote_state, 3);
  EXPECT_EQ(g_remote_object, nullptr);
  EXPECT_EQ(g_inside_view, 0);
  g_hat_mode = 0;
  std::vector<int32_t> modes;
  for (int i = 0; i < 3; i++) {
    flight_hat_mode_cycle();
    modes.push_back(g_hat_mode);
  }
  EXPECT_EQ(modes, (std::vector<int32_t>{2, 1, 0}));
  g_hat_mode = 7;
  flight_hat_mode_cycle();
  EXPECT_EQ(g_hat_mode, 7);
  g_hat_mode = 0;
}

}  // namespace
}  // namespace player_test
