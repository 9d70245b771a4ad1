// Entry point, window creation, the main loop and the nested one-message pump.
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/dbg.h"
#include "app/input.h"
#include "platform/os.h"
#include "platform/os_system.h"

OsWindow g_main_window;
char g_command_line[APP_COMMAND_LINE_SIZE];
uint8_t g_menu_quit;
uint8_t g_paused;
int32_t g_app_active;
uint8_t g_run_inactive;
uint8_t g_console_log;
int32_t g_start_delay;
uint8_t g_movie_mode;
uint8_t g_mci_playing;
OsWindow g_mci_window;
uint8_t g_video_list_mode;
uint8_t g_release_mode;
OsCursor g_game_cursor;
uint8_t g_window_created;
char g_dropped_file[APP_DROPPED_FILE_SIZE];
uint8_t g_drop_pending;
const Palette* g_last_palette;
intptr_t g_palette_handle;
AppServices g_app_services;

const char* const k_app_instance_name = "starwake";
const char* const k_app_window_class = "StarwakeMain";
const char* const k_app_window_title = "Starwake";

namespace {
constexpr int ICON_RESOURCE = 102;
constexpr const char* TOKEN_DELIMITERS = " \t\r\n";
char s_window_title[64];

// Ends a video list: outside release mode the program ends with it.
void video_list_end() {
  if (g_mci_window && g_app_services.video_window_close) g_app_services.video_window_close(g_mci_window);
  if (g_release_mode)
    g_video_list_mode = 0;
  else
    g_menu_quit = 255;
}

// A dropped file is handled here, at the top of a main-loop pass, never inside a nested
// pump: the handler resets the level, which must not happen under a running loader.
void handle_pending_drop() {
  if (!g_drop_pending) return;
  g_drop_pending = 0;
  if (g_app_services.open_by_extension) g_app_services.open_by_extension(g_dropped_file);
}

// The game's shutdown, and the exit code it leaves: code, unless the player's files could
// not be saved (the saves have said why).
int run_game_shutdown(int code) {
  if (g_app_services.game_shutdown && !g_app_services.game_shutdown() && code == APP_EXIT_OK)
    return APP_EXIT_SAVE_FAILED;
  return code;
}
}  // namespace

bool app_copy_command_line(int argc, const char* const* argv) {
  size_t used = 0;
  g_command_line[0] = 0;
  for (int i = 1; i < argc; i++) {
    size_t n = strlen(argv[i]);
    size_t need = n + (used ? 1 : 0);
    if (used + need >= sizeof g_command_line) {
      g_command_line[0] = 0;
      return false;
    }
    if (used) g_command_line[used++] = ' ';
    memcpy(g_command_line + used, argv[i], n);
    used += n;
    g_command_line[used] = 0;
  }
  return true;
}

char* app_next_token(char** cursor) {
  char* p = *cursor;
  if (!p) return nullptr;
  p += strspn(p, TOKEN_DELIMITERS);
  if (!*p) {
    *cursor = p;
    return nullptr;
  }
  char* end = p + strcspn(p, TOKEN_DELIMITERS);
  if (*end) *end++ = 0;
  *cursor = end;
  return p;
}

const char* app_read_options() {
  char* cursor = g_command_line;
  char* token = app_next_token(&cursor);
  void (*option)(const char*) = g_app_services.cmdline_option;
  if (!token) {
    if (option) option(nullptr);
    return nullptr;
  }
  while (token && token[0] == '-') {
    if (option) option(token);
    token = app_next_token(&cursor);
  }
  return token;
}

bool app_register_classes() {
  OsWindowClass cls = {};
  cls.name = k_app_window_class;
  cls.style = OS_CS_HREDRAW | OS_CS_VREDRAW | OS_CS_DBLCLKS;
  cls.proc = app_wndproc;
  cls.icon_id = ICON_RESOURCE;
  cls.cursor = os_load_cursor(OS_CURSOR_ARROW);
  return os_register_class(&cls);
}

OsWindow app_create_window(int show_cmd) {
  snprintf(s_window_title, sizeof s_window_title, "%s", k_app_window_title);
  g_game_cursor = os_load_cursor(OS_CURSOR_CROSS);
  os_set_cursor(g_game_cursor);
  os_show_cursor(true);
  timer_init();
  g_frame_ticks = 0;
  g_time_ticks = 0;
  input_reset_mouse_counts();
  OsWindow w = os_create_window(OS_WS_EX_TOPMOST, k_app_window_class, s_window_title,
                                OS_WS_POPUP | OS_WS_VISIBLE | OS_WS_SYSMENU, 0, 0, 0, 0);
  if (!w) return nullptr;
  os_show_window(w, show_cmd);
  os_update_window(w);
  os_set_focus(w);
  if (!g_app_services.display_is_exclusive || g_app_services.display_is_exclusive()) os_set_foreground_window(w);
  os_drag_accept_files(w, true);
  return w;
}

int app_winmain(int argc, const char* const* argv) {
  // 1. One copy at a time.
  OsLockResult lock = os_instance_lock(k_app_instance_name);
  if (lock == OS_LOCK_BUSY) {
    // Said where the player looks: a message box standing alone (and on standard error);
    // the back end starts for it, or the text goes to standard error only.
    os_init(OS_BACKEND_AUTO);
    char text[640];
    snprintf(text, sizeof text, "Starwake is already running (%s is locked).", os_instance_lock_path());
    os_message_box(nullptr, text, "Starwake", OS_MB_OK | OS_MB_ICONSTOP);
    return APP_EXIT_ALREADY_RUNNING;
  }
  if (lock != OS_LOCK_OK) {
    char why[256];
    os_error_text(os_last_error(), why, sizeof why);
    fprintf(stderr, "Starwake: the single-instance lock %s cannot be made: %s\n", os_instance_lock_path(), why);
    return APP_EXIT_FAILURE;
  }
  // Being told to end (logging out, Ctrl-C, kill) closes the window: the normal exit.
  os_close_on_signals();
  // 2. The command line, bounded.
  if (!app_copy_command_line(argc, argv)) {
    fprintf(stderr, "Starwake: the command line is longer than %d characters.\n", APP_COMMAND_LINE_SIZE - 1);
    return APP_EXIT_FAILURE;
  }
  // 3. The display back end, before any option is read.
  if (!os_init(OS_BACKEND_AUTO)) {
    fprintf(stderr, "Starwake: no display back end could be started.\n");
    return APP_EXIT_FAILURE;
  }
  if (g_app_services.display_select_driver && !g_app_services.display_select_driver()) {
    fprintf(stderr, "Starwake: no display device could be created.\n");
    return APP_EXIT_FAILURE;
  }
  // 4, 5. Options, then the main-script name.
  const char* script = app_read_options();
  bool front_end = g_app_services.front_end_requested && g_app_services.front_end_requested();
  if (!front_end && script && g_app_services.set_main_script) g_app_services.set_main_script(script);
  // 6 to 8.
  g_menu_quit = 0;
  g_movie_mode = 0;
  g_mci_playing = 0;
  g_mci_window = nullptr;
  if (!app_register_classes()) {
    fprintf(stderr, "Starwake: the window class could not be registered.\n");
    return APP_EXIT_FAILURE;
  }
  g_main_window = app_create_window(OS_SW_SHOWNORMAL);
  if (!g_main_window) {
    fprintf(stderr, "Starwake: the main window could not be created.\n");
    return APP_EXIT_FAILURE;
  }
  // 9, 10.
  if (g_app_services.game_init && !g_app_services.game_init()) {
    fprintf(stderr, "Starwake: the game could not start.\n");
    return APP_EXIT_FAILURE;
  }
  os_set_cursor(g_game_cursor);
  os_show_cursor(true);
  // 11.
  return app_main_loop();
}

int app_main_loop() {
  while (!g_menu_quit) {
    handle_pending_drop();
    OsMsg msg;
    while (os_peek_message(&msg, true)) {
      if (msg.message == OS_WM_QUIT) {
        return run_game_shutdown((int)(intptr_t)msg.wparam);
      }
      os_translate_message(&msg);
      os_dispatch_message(&msg);
    }
    // A pass that runs no frame has nothing to do until the next message (or the end of
    // the start delay): it waits for it instead of spinning.
    bool frame_ran = false;
    uint32_t wait_ms = APP_IDLE_WAIT_MS;
    if (g_paused) {
      if (g_app_services.present_paused) g_app_services.present_paused();
      uint16_t ev = input_event_pop();
      uint8_t scan = (uint8_t)(ev >> 8);
      if (scan == INPUT_SCAN_P || scan == INPUT_SCAN_ESC) {
        g_paused = 0;
        if (g_app_services.pause_end) g_app_services.pause_end();
        if (g_app_services.snd_resume_all) g_app_services.snd_resume_all();
        if (g_app_services.ui_invalidate_all) g_app_services.ui_invalidate_all();
      }
    } else if (g_run_inactive || g_app_active || g_console_log) {
      timer_frame_update();
      if (g_start_delay > 0) {
        g_start_delay -= g_frame_ticks;
        // Ticks are hundredths of a second; once the delay is over the next pass runs a frame.
        uint32_t left_ms = g_start_delay > 0 ? (uint32_t)g_start_delay * 10u : 0u;
        if (left_ms < wait_ms) wait_ms = left_ms;
      } else if (!g_movie_mode) {
        // In video-list mode the frame does nothing: the list plays in its own window.
        if (g_app_services.game_frame) g_app_services.game_frame();
        frame_ran = g_app_services.game_frame && !g_video_list_mode;
      } else if (!g_mci_playing) {
        if (g_app_services.movie_step) g_app_services.movie_step();
        frame_ran = g_app_services.movie_step != nullptr;
      } else if (g_app_services.video_window_step) {
        g_app_services.video_window_step();
        frame_ran = true;  // it shows a frame each pass, at the display's pace
      }
    }
    if (g_video_list_mode && input_event_count() > 0) {
      uint16_t ev = input_event_pop();
      if ((ev >> 8) == INPUT_SCAN_ESC) {
        if (g_app_services.video_window_next) g_app_services.video_window_next();
      } else {
        video_list_end();
      }
    }
    if (!frame_ran && wait_ms > 0 && !g_menu_quit && input_event_count() == 0) os_wait_message(wait_ms);
  }
  return run_game_shutdown(APP_EXIT_OK);
}

void app_pump_messages() {
  OsMsg msg;
  if (os_peek_message(&msg, true)) {
    if (msg.message == OS_WM_QUIT) {
      os_exit(run_game_shutdown((int)(intptr_t)msg.wparam));
    }
    os_translate_message(&msg);
    os_dispatch_message(&msg);
    return;
  }
  if (!g_video_list_mode) return;
  if (input_event_count() > 0) video_list_end();
  if (g_mci_window && !os_is_window(g_mci_window)) {
    if (g_app_services.video_window_close) g_app_services.video_window_close(g_mci_window);
    if (g_release_mode) g_video_list_mode = 0;
    g_movie_mode = 0;
    g_mci_playing = 0;
  }
}

void app_init_input() { input_init(); }

void app_shutdown_hook() {
  hook_shutdown();
  if (g_app_services.display_close) g_app_services.display_close();
}
