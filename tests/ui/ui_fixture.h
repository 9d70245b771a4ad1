// A widget manager over a 640 x 480 back buffer in memory that owns exactly its pixels
// (so the sanitizer build catches any write outside it), an empty message queue, cleared
// hooks and a small hand-made font.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/app.h"
#include "app/input.h"
#include "gfx/font.h"
#include "gfx/raster.h"
#include "ui/widget.h"
#include "world/msg.h"

// Solid glyphs 3 wide and 5 high, each filled with its character code; the space is 0.
struct UiTestFont {
  UiTestFont(const UiTestFont&) = delete;
  UiTestFont& operator=(const UiTestFont&) = delete;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> pixels;
  std::vector<std::unique_ptr<Picture>> pictures;
  Font font{};
  Font* slot = &font;  // the cell a text widget points at holds the Font pointer
  void* cell = &slot;

  UiTestFont() {
    font.line_height = 9;
    Picture* space = add(' ', 0);
    for (int c = 0; c < FONT_CODES; c++) {
      font.glyphs[c] = space;
      font.advance[c] = 4;
    }
    for (int c = '0'; c <= '9'; c++) add(c, c);
    for (int c = 'A'; c <= 'Z'; c++) add(c, c);
    for (int c = 'a'; c <= 'z'; c++) add(c, c);
  }
  Picture* add(int code, int fill) {
    pixels.push_back(std::make_unique<std::vector<uint8_t>>(15, (uint8_t)fill));
    auto p = std::make_unique<Picture>();
    p->pixels = pixels.back()->data();
    p->width = 3;
    p->height = 5;
    p->hot_x = 0;
    p->hot_y = 4;
    font.glyphs[code] = p.get();
    pictures.push_back(std::move(p));
    return font.glyphs[code];
  }
};

class UiTest : public ::testing::Test {
 protected:
  static constexpr int W = 640, H = 480;
  std::vector<uint8_t> screen;
  KeyTable keys{};
  uint8_t* keys_ptr = keys;
  UiTestFont font;
  UiPaintFn saved_view_painters[3] = {};

  void SetUp() override {
    screen.assign((size_t)(W * H), 0);
    g_back_buffer_picture = Picture{screen.data(), W, H, 0, 0};
    g_back_buffer = &g_back_buffer_picture;
    ASSERT_TRUE(msg_init());
    g_ui_hooks = UiHooks{};
    g_ui_hooks.find_symbol = nullptr;
    g_time_ticks = 0;
    g_frame_ticks = 2;
    g_movie_mode = 0;
    g_ui_help_mode = 0;
    g_ui_jitter_ticks = 0;
    g_ui_repaint_request = g_ui_repaint_all = 0;
    g_main_view_widget = nullptr;
    g_ui_last_widget = nullptr;
    for (int i = 0; i < 3; i++) saved_view_painters[i] = g_ui_view_painters[i];
    for (auto& p : g_ui_view_painters) p = nullptr;
    ui_reset();
    g_ui_redraw_frames = 1;
    g_ui_frame_keys = &keys_ptr;
    g_mouse_x = g_mouse_y = 0;
    g_ui_last_mouse_x = g_ui_last_mouse_y = 0;
    g_left_presses = g_left_releases = g_right_held = g_right_releases = 0;
    g_font_menu = g_font_button = &font.font;
  }
  void TearDown() override {
    for (int i = 0; i < 3; i++) g_ui_view_painters[i] = saved_view_painters[i];
    g_ui_frame_keys = nullptr;
    g_back_buffer_picture = Picture{};
  }

  uint8_t at(int x, int y) const { return screen[(size_t)(y * W + x)]; }
  int count(int x0, int y0, int x1, int y1, int value) const {
    int n = 0;
    for (int y = y0; y <= y1; y++)
      for (int x = x0; x <= x1; x++) n += at(x, y) == value;
    return n;
  }
  // A full-screen root panel, as every screen starts with.
  Widget* make_root(int16_t colour = 5) {
    return ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, ui_widget_default_tick, ui_paint_panel, 0, 0, W, H,
                            colour);
  }
  Widget* make(int16_t x, int16_t y, int16_t w, int16_t h, UiPaintFn paint = ui_paint_panel, Widget* parent = nullptr,
               int16_t anchor = ANCHOR_TOP_LEFT, int16_t colour = 7) {
    return ui_create_widget(anchor, parent, nullptr, ui_widget_default_tick, paint, x, y, w, h, colour);
  }
  // The list of the current screen, in z-order.
  std::vector<Widget*> list() const {
    std::vector<Widget*> v;
    for (Widget* w = g_current_screen->list; w; w = w->next) v.push_back(w);
    return v;
  }
  // One frame of mouse input: position, left button, and what the window procedure counted.
  void mouse(int x, int y, bool left) {
    g_mouse_x = x;
    g_mouse_y = y;
    if (left && !keys[INPUT_KEY_MOUSE_LEFT]) g_left_presses++;
    if (!left && keys[INPUT_KEY_MOUSE_LEFT]) g_left_releases++;
    keys[INPUT_KEY_MOUSE_LEFT] = left ? 255 : 0;
  }
  void frame() {
    ui_update();
    g_time_ticks += g_frame_ticks;
  }
};
