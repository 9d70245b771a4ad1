// A headless frame for the application tests: the platform started, the main window
// created by the frame's own code, every service empty and the state cleared.
#pragma once

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/input.h"
#include "platform/os.h"
#include "platform/os_display.h"
#include "platform/os_headless.h"

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(os_init(OS_BACKEND_HEADLESS));
    g_app_services = AppServices{};
    g_menu_quit = g_paused = g_run_inactive = g_console_log = g_movie_mode = g_mci_playing = 0;
    g_video_list_mode = g_release_mode = g_drop_pending = g_fixed_step = 0;
    g_start_delay = 0;
    g_app_active = 0;
    g_game_speed = 1.0f;
    g_dropped_file[0] = 0;
    ASSERT_TRUE(app_register_classes());
    g_main_window = app_create_window(OS_SW_SHOWNORMAL);
    ASSERT_NE(g_main_window, nullptr);
    input_init();
  }
  void TearDown() override {
    os_shutdown();
    g_main_window = nullptr;
  }

 public:
  // Presents one frame to the headless back end (which moves its clock and input on).
  static void present() {
    static uint8_t pixels[16];
    static uint8_t palette[1024];
    os_display_present(pixels, 4, 4, 4, palette);
  }

 protected:
  // Dispatches every waiting message to the window procedure.
  static void pump_all() {
    OsMsg m;
    while (os_peek_message(&m, true) && m.message != OS_WM_QUIT) {
      os_translate_message(&m);
      os_dispatch_message(&m);
    }
  }
};
