// The start of the tests that show something on the headless presenter: the platform
// started, every application service empty, the window classes registered and the main
// window made. Call it as ASSERT_NO_FATAL_FAILURE(test_open_headless_window()).
#pragma once

#include <gtest/gtest.h>

#include "app/app.h"
#include "platform/os.h"
#include "platform/os_headless.h"

inline void test_open_headless_window() {
  ASSERT_TRUE(os_init(OS_BACKEND_HEADLESS));
  g_app_services = AppServices{};
  ASSERT_TRUE(app_register_classes());
  g_main_window = app_create_window(OS_SW_SHOWNORMAL);
  ASSERT_NE(g_main_window, nullptr);
}
