// A screen of widgets on the headless platform: the display flips pages, the mouse comes
// from a headless input script through the window procedure, and each frame is locked,
// updated and presented as the game frame does. Checks the handlers called, the dragged
// widget's place and the checksums of the presented frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "app/input.h"
#include "display/display.h"
#include "gfx/raster.h"
#include "platform/os.h"
#include "platform/os_headless.h"
#include "tests/ui/ui_fixture.h"
#include "ui/widget.h"
#include "world/msg.h"
#include "tests/app/headless_window.h"

namespace {

std::string g_calls;
Widget* g_bar;

void on_button_click(Widget*) { g_calls += "button-click "; }
void on_button_select(Widget*) {
  g_calls += "button-select ";
  g_bar->value += 1.0f;
}
void on_box_select(Widget* w) {
  g_calls += "box-select ";
  w->state = !w->state;
}
void on_drag_select(Widget*) { g_calls += "drag-select "; }

class HeadlessScreenTest : public ::testing::Test {
 protected:
  Palette palette{};
  UiTestFont font;
  std::vector<uint32_t> crcs;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(test_open_headless_window());
    input_init();
    for (int i = 0; i < 256; i++)
      palette.entries[i] = PaletteEntry{(uint8_t)i, (uint8_t)(i * 3), (uint8_t)(255 - i), 0};
    g_gamma = 1.0f;
    g_colour_depth = 8;
    g_use_sysmem_surface = 0;
    ASSERT_TRUE(display_select_driver());
    ASSERT_TRUE(display_set_mode(&palette, 640, 480));
    gfx_build_row_offsets(640);
    ASSERT_TRUE(msg_init());
    g_ui_hooks = UiHooks{};
    g_ui_frame_keys = nullptr;  // the key table itself
    g_ui_help_mode = 0;
    g_ui_jitter_ticks = 0;
    g_main_view_widget = nullptr;
    ui_reset();
    g_font_menu = g_font_button = &font.font;
    g_calls.clear();
  }
  void TearDown() override {
    display_close();
    os_shutdown();
    g_main_window = nullptr;
  }

  void pump() {
    OsMsg m;
    while (os_peek_message(&m, true) && m.message != OS_WM_QUIT) {
      os_translate_message(&m);
      os_dispatch_message(&m);
    }
  }
  // One game frame: messages, lock, widgets, present; keeps the presented frame's checksum.
  void run_frames(int n) {
    for (int i = 0; i < n; i++) {
      pump();
      ASSERT_EQ(display_lock(), 0);
      ui_update();
      display_present();
      int w, h;
      const std::vector<uint8_t>& shown = os_headless_last_frame(&w, &h);
      ASSERT_EQ(w * h, 640 * 480);
      crcs.push_back(os_crc32(shown.data(), shown.size()));
    }
  }
  static uint8_t pixel(int x, int y) {
    int w, h;
    return os_headless_last_frame(&w, &h)[(size_t)(y * w + x)];
  }
};

TEST_F(HeadlessScreenTest, TheMouseDrivesAScreenBuiltFromCode) {
  EXPECT_EQ(g_ui_redraw_frames, 2) << "the display flips pages";
  ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, ui_widget_default_tick, ui_paint_panel, 0, 0, 640, 480, 16);
  Widget* button = ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, ui_widget_default_tick, ui_paint_text_button, 40,
                                    40, 120, 30, 0);
  button->text = "OK";
  button->on_click = on_button_click;
  button->on_select = on_button_select;
  g_bar = ui_create_widget(ANCHOR_BOTTOM_RIGHT, nullptr, nullptr, ui_widget_default_tick, ui_paint_level_bar_d, 20, 20,
                           200, 12, 0);
  g_bar->maximum = 4.0f;
  Widget* drag = ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, ui_widget_default_tick, ui_paint_panel, 300, 200,
                                  80, 50, 100);
  drag->flags |= WIDGET_DRAGGABLE;
  drag->on_select = on_drag_select;
  Widget* box = ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, ui_widget_default_tick, ui_paint_checkbox, 90, 390,
                                 20, 20, 8);
  box->on_select = on_box_select;
  // A child of the draggable panel follows it through the layout.
  Widget* knob =
      ui_create_widget(ANCHOR_CENTRE, drag, nullptr, ui_widget_default_tick, ui_paint_panel, 0, 0, 10, 10, 200);

  const char* script[] = {
      "0 mouse move 60 55",    "2 mouse down left",  "3 mouse up left",  // the button: click and select
      "5 mouse move 320 220",  "6 mouse down left",  "7 mouse move 360 250",
      "8 mouse move 400 300",  "9 mouse up left",                         // the panel: dragged by (80, 80)
      "11 mouse move 100 400", "12 mouse down left", "13 mouse up left",  // the check box
      "14 mouse move 700 900",                                            // off the window: nothing
  };
  std::string err;
  for (const char* line : script) ASSERT_TRUE(os_headless_input_line(line, &err)) << err;
  run_frames(20);

  EXPECT_EQ(g_calls, "button-click button-select drag-select box-select ");
  EXPECT_EQ(drag->x, 380);
  EXPECT_EQ(drag->y, 280);
  EXPECT_FALSE(drag->flags & (WIDGET_PRESSED | WIDGET_DRAGGING));
  EXPECT_EQ(box->state, 1);
  EXPECT_FLOAT_EQ(g_bar->value, 1.0f);

  // What the player sees at the end: the panel at its new place with its child centred.
  EXPECT_EQ(pixel(385, 285), 100);
  EXPECT_EQ(pixel(305, 205), 16) << "the old place shows the root again";
  EXPECT_EQ(knob->rect.left, 380 + 35) << "the child follows its parent through the layout";
  EXPECT_EQ(knob->rect.top, 280 + 20);
  EXPECT_EQ(pixel(91, 391), 42) << "the box is ticked";
  EXPECT_EQ(pixel(421, 453), 249) << "a quarter of the bar is filled";
  EXPECT_EQ(pixel(470, 453), 249);
  EXPECT_EQ(pixel(471, 453), 0);
  // Both pages hold the final picture: the last two frames are the same.
  ASSERT_EQ(crcs.size(), 20u);
  EXPECT_EQ(crcs[18], crcs[19]);
  EXPECT_NE(crcs[0], crcs[19]);
  // The frames, checksum by checksum: the first frames, the drag and the end.
  EXPECT_EQ(crcs[1], crcs[0]) << "both pages got the first picture";
  EXPECT_NE(crcs[8], crcs[7]) << "the drag moves the panel";
  // The checksums of every frame: a regression guard on what the painters draw and when.
  const uint32_t golden[20] = {0xc45cd393, 0xc45cd393, 0xc45cd393, 0xaaf2db40, 0xaaf2db40, 0xf3900039, 0x12a84551,
                               0xb1868c56, 0xa7bd18e0, 0xbfba5c6f, 0xbfba5c6f, 0x23884814, 0x22faded4, 0x023dbca9,
                               0xae836c98, 0xae836c98, 0xae836c98, 0xae836c98, 0xae836c98, 0xae836c98};
  for (size_t i = 0; i < 20; i++) EXPECT_EQ(crcs[i], golden[i]) << "frame " << i;
  // The panel's own repaints (on release, on losing the hover) repaint its child too, so
  // the child never disappears under it; a repaint of everything changes nothing.
  EXPECT_EQ(pixel(380 + 35 + 2, 280 + 20 + 2), 200) << "the child is still on the panel";
  ui_invalidate_all();
  run_frames(2);
  EXPECT_EQ(pixel(380 + 35 + 2, 280 + 20 + 2), 200);
  EXPECT_EQ(crcs[20], crcs[21]);
  EXPECT_EQ(crcs[21], crcs[19]);
}

TEST_F(HeadlessScreenTest, TheLoadingBarStepsThroughTheFramesService) {
  ui_register_services();
  ASSERT_EQ(g_app_services.loading_bar_step, ui_loading_bar_step);
  ASSERT_EQ(g_app_services.ui_invalidate_all, ui_invalidate_all);
  ui_clear_screen_buffers();
  uint32_t before = os_headless_frame_count();
  g_app_services.loading_bar_step(66, 132);
  EXPECT_EQ(os_headless_frame_count(), before + 1) << "one lock and present a step";
  // 600 x 10 at (20, 467), right edge 619: the fill edge at 20 + 597 / 2 + 2 = 320.5,
  // truncated; filled from 21 to 319.
  EXPECT_EQ(pixel(21, 472), 249);
  EXPECT_EQ(pixel(319, 472), 249);
  EXPECT_EQ(pixel(320, 472), 0);
  EXPECT_EQ(pixel(21, 467), 247) << "the frame";
  EXPECT_EQ(pixel(20, 466), 0);
}

}  // namespace
