// The main window's message map: input, activation, palette, video and dropped files.
#include <cstring>

#include "app/app.h"
#include "app/dbg.h"
#include "app/input.h"
#include "platform/os_gdi.h"

namespace {
// Compared with the lparam of OS_MCIWNDM_NOTIFYMODE; notifications of other modes are ignored.
constexpr intptr_t MCI_MODE_STOP = 525;

// Puts the game's colours back in force by one of two routes: a 3D device is handed g_last_palette
// again, while a windowed back end has its logical palette realised. The result is 0 when nothing
// was realised here, else the value os_gdi_realize_palette gave.
OsResult on_query_new_palette() {
  if (g_mci_playing) return 0;
  if (g_app_services.display_is_3d_device && g_app_services.display_is_3d_device()) {
    if (g_last_palette && g_app_services.display_set_palette) g_app_services.display_set_palette(g_last_palette);
    return 0;
  }
  if (!g_palette_handle) return 0;  // no logical palette: the exclusive display's palette is in force
  OsDC dc = os_gdi_get_dc(g_main_window);
  if (!dc) return 0;
  // Selecting must come before realising, which acts on the palette currently in the device
  // context. False asks for it as a foreground palette, not a background one.
  os_gdi_select_palette(dc, reinterpret_cast<OsGdiPalette>(g_palette_handle), false);
  uint32_t realised = os_gdi_realize_palette(dc);
  os_gdi_release_dc(g_main_window, dc);
  return (OsResult)realised;  // the next present shows the realised colours in the whole window
}

// This can run inside the nested pump, so it just records the path; the main loop opens the file
// at the top of its next pass. A drop of several files is ignored, and a second drop before that
// pass replaces the first.
void on_drop_files(OsDrop drop) {
  // Index 0xFFFFFFFF asks for the number of files instead of a path.
  uint32_t count = os_drag_query_file(drop, 0xFFFFFFFFu, nullptr, 0);
  if (count == 1) {
    // One byte larger than g_dropped_file, so that a path that is too long can be told from one
    // that just fits: 255 characters give n = 255 and are accepted, while 300 are cut to n = 256
    // and refused.
    char path[APP_DROPPED_FILE_SIZE + 1];
    uint32_t n = os_drag_query_file(drop, 0, path, sizeof path);
    // A path cut short would name another file: one that does not fit is refused.
    if (n > 0 && n < APP_DROPPED_FILE_SIZE) {
      memcpy(g_dropped_file, path, n + 1);
      g_drop_pending = 255;
    } else if (n > 0) {
      dbg_printf("dropped file ignored: its path is longer than %d characters", APP_DROPPED_FILE_SIZE - 1);
    }
  }
  // Reached on every path, refused drops included, because the drop handle must be released.
  os_drag_finish(drop);
}
}  // namespace

// Reached through os_dispatch_message from both the main loop and app_pump_messages, so a handler
// may run in the middle of a load. Handlers therefore set flags or queue input for later where
// they can.
OsResult app_wndproc(OsWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  // Signed, so that a position left of or above the window's origin stays negative instead of
  // becoming a large number.
  int16_t x = os_lparam_x(lparam);
  int16_t y = os_lparam_y(lparam);
  uint16_t lo = (uint16_t)((uintptr_t)lparam & 0xFFFF);
  // For key messages the low byte of this half is the scan code, which the key handlers use as
  // their table index.
  uint16_t hi = (uint16_t)(((uintptr_t)lparam >> 16) & 0xFFFF);
  uint32_t keys = (uint32_t)wparam;
  switch (message) {
    case OS_WM_CREATE: g_window_created = 255; return 0;
    // The posted quit message carries exit code 0; whichever pump takes it then runs the game's
    // shutdown.
    case OS_WM_DESTROY: os_post_quit_message(0); return 0;
    case OS_WM_PAINT: app_on_paint(window); return 0;
    case OS_WM_ACTIVATEAPP:
      g_app_active = (int32_t)wparam;
      // Restores the display on activation, not on deactivation, and just for the exclusive back
      // end. A null display_is_exclusive counts as exclusive.
      if (g_app_active && g_app_services.dd_restore &&
          (!g_app_services.display_is_exclusive || g_app_services.display_is_exclusive()))
        g_app_services.dd_restore();
      return 0;
    // Returning 1 stops further handling, which would put the class's arrow back in place of the
    // cross.
    case OS_WM_SETCURSOR: os_set_cursor(g_game_cursor); return 1;
    case OS_WM_KEYDOWN: input_on_key_down(window, wparam, 1, lo, hi); return 0;
    case OS_WM_KEYUP: input_on_key_up(window, wparam, 0, lo, hi); return 0;
    case OS_WM_CHAR: input_on_char(window, (uint8_t)(wparam & 0xFF), lo); return 0;
    case OS_WM_MOUSEMOVE: input_on_mouse_move(window, x, y, keys); return 0;
    case OS_WM_LBUTTONDOWN: input_on_left_down(window, 0, x, y, keys); return 0;
    case OS_WM_LBUTTONUP: input_on_left_up(window, x, y, keys); return 0;
    case OS_WM_LBUTTONDBLCLK: input_on_left_double(window, 1, x, y, keys); return 0;
    case OS_WM_RBUTTONDOWN: input_on_right_down(window, 0, x, y, keys); return 0;
    case OS_WM_RBUTTONUP: input_on_right_up(window, x, y, keys); return 0;
    case OS_WM_MBUTTONDOWN: input_on_middle_down(window, 0, x, y, keys); return 0;
    case OS_WM_MBUTTONUP: input_on_middle_up(window, x, y, keys); return 0;
    case OS_WM_DROPFILES: on_drop_files((OsDrop)wparam); return 0;
    case OS_WM_PALETTECHANGED:
      // The window's own realisation causes this message too; answering it by realising again
      // could go round without end.
      if ((OsWindow)wparam == window) return 0;
      return on_query_new_palette();
    case OS_WM_QUERYNEWPALETTE: return on_query_new_palette();
    case OS_MCIWNDM_NOTIFYMODE:
      // When a video stops, a list moves on to its next entry. Otherwise the window is closed and
      // both flags are cleared, which sends the main loop back to game_frame.
      if (lparam == MCI_MODE_STOP) {
        if (g_video_list_mode) {
          if (g_app_services.video_window_next) g_app_services.video_window_next();
        } else {
          if (g_mci_window && g_app_services.video_window_close) g_app_services.video_window_close(g_mci_window);
          g_movie_mode = 0;
          g_mci_playing = 0;
        }
      }
      return 0;
    default: return os_def_window_proc(window, message, wparam, lparam);
  }
}

void app_on_paint(OsWindow window) {
  // The begin and end pair marks the area as painted; without it the system would keep asking for
  // a repaint.
  os_begin_paint(window);
  if (g_palette_handle) {
    if (OsDC dc = os_gdi_get_dc(window)) {
      os_gdi_select_palette(dc, reinterpret_cast<OsGdiPalette>(g_palette_handle), false);
      os_gdi_realize_palette(dc);
      os_gdi_release_dc(window, dc);
    }
  }
  if (g_movie_mode && g_app_services.movie_paint) g_app_services.movie_paint();
  os_end_paint(window);
}
