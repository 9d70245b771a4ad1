// Diagnostics and small shared services: the debug trap and assertion report, debugger
// and console output, the status line that also drives the loading bar, the window
// title, the clipboard, the drop-in message file, the fatal exits, empty hooks and the
// zeroing heap.
#pragma once

#include <cstdint>

// Debug trap: breaks into an attached debugger; without one it returns and the caller goes on.
void dbg_break();
// Reports "source(line): message" (at most 100 bytes) to the debugger output and traps.
void dbg_assert_fail(const char* message, const char* source, int line);
void dbg_out(const char* text);
void dbg_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void dbg_trace(const char* text, const char* detail);  // an empty hook for loaders and fatal exits
// A status line: one more step of the loading bar while it shows, else the console when enabled.
void dbg_status_print(const char* text);
void dbg_console_open();
void win_set_title(const char* text);
void sys_copy_to_clipboard(const char* text);
void dbg_poll_message_file();

// Fatal errors. The report goes to standard error (and a message box when a display exists).
[[noreturn]] void sys_exit();                  // after a fatal start-up or script error
[[noreturn]] void sys_fatal_error_a(const char* text);
[[noreturn]] void sys_fatal_error_b(const char* text);
[[noreturn]] void sys_fatal(const char* report);  // shows the report, then sys_exit

extern uint8_t g_console_open;
extern uint8_t g_loading_bar;     // the title picture's loading bar is shown
extern int16_t g_loading_steps;
constexpr int16_t DBG_LOADING_STEPS_MAX = 132;
extern int32_t g_message_file_countdown;
constexpr int DBG_MESSAGE_FILE_MAX = 999;
extern char g_message_file_text[DBG_MESSAGE_FILE_MAX + 1];
extern const char* const k_message_file_name;

// Empty hooks; the first three return 0.
int hook_joystick_init();
int hook_app_activate();
int hook_shutdown();
void hook_control_effect();
void hook_hit_effect_a();
void hook_hit_effect_b();
void hook_player_hit();
void hook_player_damage();

// Heap: zero-filled blocks, or null.
void* mem_alloc(uint32_t bytes);
void mem_free(void* block);
void* mem_new_node32();
