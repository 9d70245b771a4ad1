// Diagnostics, the fatal exits, the drop-in message file and the heap.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "app/app.h"
#include "app/dbg.h"
#include "platform/os_system.h"

// Sends text to the debugger, the console, the loading bar or a message box, and ends the process
// on fatal errors. dbg_status_print picks between loading bar and console, and in the first case
// also pumps one window message so the window keeps responding during a load.
// dbg_poll_message_file is meant to be called repeatedly and counts down by g_frame_ticks between
// looks at the disk. The fatal functions show their text first and then leave through os_exit with
// their own codes. The heap functions wrap calloc and free.
uint8_t g_console_open;
uint8_t g_loading_bar;
int16_t g_loading_steps;
int32_t g_message_file_countdown;
char g_message_file_text[DBG_MESSAGE_FILE_MAX + 1];
const char* const k_message_file_name = "starwake.msg";

namespace {
constexpr int ASSERT_REPORT_SIZE = 100;
constexpr int32_t MESSAGE_FILE_PERIOD = 100;
const char* const FATAL_CAPTION_A = "Starwake: 3D library error";
const char* const FATAL_CAPTION_B = "Starwake: 3D library failure";
}  // namespace

void dbg_break() { os_debug_break(); }

// The report is cut to 99 characters plus the terminator, so a long source path can push the
// message out. Null arguments are replaced before formatting.
void dbg_assert_fail(const char* message, const char* source, int line) {
  char report[ASSERT_REPORT_SIZE];
  snprintf(report, sizeof report, "%s(%d): %s", source ? source : "?", line, message ? message : "");
  os_debug_output(report);
  dbg_break();
}

void dbg_out(const char* text) { os_debug_output(text); }

void dbg_printf(const char* format, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  os_debug_output(buf);
}

void dbg_trace(const char*, const char*) {}

void dbg_status_print(const char* text) {
  bool front_end = g_app_services.front_end_requested && g_app_services.front_end_requested();
  if ((front_end || g_release_mode) && g_loading_bar) {
    // Stops at INT16_MAX so that the count cannot wrap to a negative step. It may pass
    // DBG_LOADING_STEPS_MAX, which is handed over separately.
    if (g_loading_steps < INT16_MAX) g_loading_steps++;
    if (g_app_services.loading_bar_step) g_app_services.loading_bar_step(g_loading_steps, DBG_LOADING_STEPS_MAX);
    // Handles one message per status line. If it is the quit message, the process ends here and
    // the caller is not returned to.
    app_pump_messages();
    return;
  }
  if (g_console_log) {
    dbg_console_open();
    os_console_write(text);
    // Adds a line end unless the text brings its own; an empty text gives a blank line.
    size_t n = text ? strlen(text) : 0;
    if (n == 0 || text[n - 1] != '\n') os_console_write("\n");
  }
}

void dbg_console_open() {
  if (g_console_open) return;
  // A failed open leaves the flag at 0, so the next status line tries again.
  g_console_open = os_console_open() ? 255 : 0;
}

void win_set_title(const char* text) { os_set_window_text(g_main_window, text); }

void sys_copy_to_clipboard(const char* text) {
  if (!text || !os_clipboard_open(g_main_window)) return;
  os_clipboard_empty();
  os_clipboard_set_text(text);
  os_clipboard_close();
}

// With 7-tick frames a countdown of 100 falls to -5 on the 15th call, and the 16th looks for the
// file. It starts at 0, so the first call looks at once.
void dbg_poll_message_file() {
  if (g_message_file_countdown > 0) {
    g_message_file_countdown -= g_frame_ticks;
    return;
  }
  struct stat st;
  // The size limit leaves room for the terminator in g_message_file_text. A larger file, or one
  // found while no message box is registered, stays on disk.
  if (stat(k_message_file_name, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= DBG_MESSAGE_FILE_MAX &&
      g_app_services.message_box_show) {
    if (FILE* f = fopen(k_message_file_name, "rb")) {
      size_t n = fread(g_message_file_text, 1, DBG_MESSAGE_FILE_MAX, f);
      fclose(f);
      g_message_file_text[n] = 0;
      g_app_services.message_box_show(g_message_file_text);
      // Removed once shown, or the same text would come up again after each period.
      remove(k_message_file_name);
    }
  }
  g_message_file_countdown = MESSAGE_FILE_PERIOD;
}

// Leaves directly, without the game_shutdown call that a normal end makes.
void sys_exit() { os_exit(APP_EXIT_FATAL); }

void sys_fatal(const char* report) {
  // The message box writes the report to standard error as well.
  os_message_box(g_main_window, report ? report : "fatal error", "Starwake", OS_MB_OK | OS_MB_ICONSTOP);
  sys_exit();
}

void sys_fatal_error_a(const char* text) {
  os_message_box(g_main_window, text ? text : "", FATAL_CAPTION_A, OS_MB_OK | OS_MB_TASKMODAL);
  os_exit(APP_EXIT_FATAL_3D);
}

void sys_fatal_error_b(const char* text) {
  os_message_box(g_main_window, text ? text : "", FATAL_CAPTION_B, OS_MB_OK | OS_MB_TASKMODAL);
  os_exit(APP_EXIT_FATAL_3D);
}

int hook_joystick_init() { return 0; }
int hook_app_activate() { return 0; }
int hook_shutdown() { return 0; }
void hook_control_effect() {}
void hook_hit_effect_a() {}
void hook_hit_effect_b() {}
void hook_player_hit() {}
void hook_player_damage() {}

// A request for 0 bytes becomes 1, because calloc may return null for an empty block and null must
// mean failure here.
void* mem_alloc(uint32_t bytes) { return calloc(1, bytes ? bytes : 1); }
void mem_free(void* block) { free(block); }
void* mem_new_node32() { return mem_alloc(32); }
