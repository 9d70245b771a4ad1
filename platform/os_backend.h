// The table that each platform back end fills. The shared part of the layer (window
// records, classes, the message queue, drops, the registry stand-in, the lock file)
// calls through it for everything that needs a device.
#pragma once

#include <cstdint>

#include "platform/os_joystick.h"
#include "platform/os_window.h"

struct OsBackend {
  const char* name;
  bool (*init)();      // false: the device is not there
  void (*shutdown)();
  void (*pump)();      // moves device events into the queue (os_queue_post)
  // Blocks until a device event is ready for the pump or timeout_ms have passed.
  void (*wait)(uint32_t timeout_ms);
  // Window: the shared layer keeps the record; these make it visible.
  bool (*window_create)(OsWindow window, const char* title, int width, int height);
  void (*window_destroy)(OsWindow window);
  void (*window_show)(OsWindow window);
  void (*window_set_title)(OsWindow window, const char* title);
  void (*set_cursor)(OsCursor cursor);
  int (*show_cursor)(bool show);
  void (*message_box)(OsWindow window, const char* text, const char* caption, uint32_t flags);
  bool (*clipboard_set_text)(const char* text);
  uint64_t (*perf_counter)();
  uint64_t (*perf_frequency)();
  uint32_t (*joy_num_devs)();
  uint32_t (*joy_get_pos)(uint32_t id, OsJoyInfo* info);
  uint32_t (*joy_get_caps)(uint32_t id, OsJoyCaps* caps);
  bool (*display_open)(OsWindow window, int width, int height, bool fullscreen);
  void (*display_present)(const uint8_t* pixels, int pitch, int width, int height, const uint8_t* palette);
  void (*display_close)();
};

// For back ends: the running back end, the queue and the window list of the shared layer.
const OsBackend* os_backend();
void os_queue_post(OsWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam);
OsWindow os_main_window();  // the first window created and not yet destroyed, or null
// A drop of `count` files, handed out as an OsDrop for an OS_WM_DROPFILES message.
OsDrop os_drop_create(const char* const* files, uint32_t count);

const OsBackend* os_headless_backend();
