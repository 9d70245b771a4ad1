// The application frame: entry point, main window and its message map, the main loop
// with its modes, the frame timer, the one-message nested pump and a few system
// services (data locator, working directory, free memory, running a program).
#pragma once

#include <cstdint>

#include "platform/os_window.h"

struct Palette;

// Exit codes of the process. Failures are never reported as success.
enum AppExitCode : int {
  APP_EXIT_OK = 0,
  APP_EXIT_FAILURE = 1,          // start-up failed (no display, no window, game_init failed)
  APP_EXIT_ALREADY_RUNNING = 2,  // another copy holds the single-instance lock
  APP_EXIT_FATAL = 3,            // a fatal start-up or script error (sys_exit)
  APP_EXIT_SAVE_FAILED = 4,      // the game ended normally but the player's files could not be saved
  APP_EXIT_FATAL_3D = 10,        // the 3D library's fatal message-box exits
};

constexpr int APP_COMMAND_LINE_SIZE = 256;
// Longest wait of a main-loop pass that runs no frame: it ends sooner on a message.
constexpr uint32_t APP_IDLE_WAIT_MS = 50;
constexpr int APP_DROPPED_FILE_SIZE = 256;
constexpr int APP_DIRECTORY_SIZE = 128;
constexpr int APP_MOVIE_DIRECTORY_SIZE = 128;

// Application state. Bytes are clear when 0 and set otherwise.
extern OsWindow g_main_window;                        // the main window; null until created
extern char g_command_line[APP_COMMAND_LINE_SIZE];    // copy of the command line, split in place
extern uint8_t g_menu_quit;                           // quit request: the main loop ends
extern uint8_t g_paused;                              // no timer and no frame while set
extern int32_t g_app_active;                          // wParam of the last activation message
extern uint8_t g_run_inactive;                        // option: frames run while inactive
extern uint8_t g_console_log;                         // option: status lines to the console; frames run while inactive
extern int32_t g_start_delay;                         // ticks; while positive only the timer runs
extern uint8_t g_movie_mode;                          // a full-screen movie plays instead of the game frame
extern uint8_t g_mci_playing;                         // the video window plays: neither frame nor movie step
extern OsWindow g_mci_window;                         // the video window, null when none
extern uint8_t g_video_list_mode;                     // option: only play a list of videos
extern uint8_t g_release_mode;                        // set by game_init; release behaviour of video-list keys
extern OsCursor g_game_cursor;                        // the cross cursor shown over the window
extern uint8_t g_window_created;                      // set on the window's creation message
extern char g_dropped_file[APP_DROPPED_FILE_SIZE];    // path of the last file dropped on the window
extern uint8_t g_drop_pending;                        // a dropped file waits for the next main-loop pass
extern char g_current_directory[APP_DIRECTORY_SIZE];  // working directory last set by app_set_directory
extern char g_cdrom_drive;                            // first CD-ROM drive letter, 0 when none
extern char g_movie_directory[APP_MOVIE_DIRECTORY_SIZE];  // directory of the movie files
extern const Palette* g_last_palette;                     // palette last handed to the display back end
extern intptr_t g_palette_handle;                         // logical palette of a windowed back end, 0 when none

// Frame timer.
extern double g_tick_divisor;         // counter frequency / 100
extern double g_movie_clock_divisor;  // counter frequency / 1000: the movie clock counts milliseconds
extern double g_seconds_divisor;      // counter frequency: the precise clock counts seconds
extern int32_t g_last_ticks;          // tick count at the previous update
extern int32_t g_frame_ticks;         // ticks of the current frame (the frame delta)
extern int32_t g_time_ticks;          // game time: summed frame deltas
extern float g_frame_seconds;         // the frame delta in seconds
extern int32_t g_movie_clock;         // counter / g_movie_clock_divisor
extern float g_game_speed;            // speed factor applied to every frame delta (1.0 real time)
extern uint8_t g_fixed_step;          // every frame delta is 7 ticks before the speed factor

// The services that the frame calls in modules above it (the game life cycle, options,
// display, sound, widgets, movies). They register themselves at start-up; a null entry
// is skipped, and a null display selection counts as "selected".
struct AppServices {
  int (*game_init)();  // 0 on failure
  void (*game_frame)();
  bool (*game_shutdown)();                   // false: the player's files could not be saved
  void (*cmdline_option)(const char* word);  // null word: the command line had no word at all
  bool (*front_end_requested)();
  void (*set_main_script)(const char* name);
  void (*open_by_extension)(const char* path);
  bool (*display_select_driver)();  // false: no display device
  bool (*display_is_exclusive)();   // the full-screen back end is the one selected
  bool (*display_is_3d_device)();
  void (*display_set_palette)(const Palette* palette);
  void (*display_close)();
  void (*dd_restore)();
  void (*snd_resume_all)();
  void (*ui_invalidate_all)();
  void (*movie_step)();
  void (*movie_paint)();  // clears the back buffer's area and repaints the movie
  void (*video_window_next)();
  void (*video_window_step)();  // the playing video window shows its next due frame
  void (*video_window_close)(OsWindow window);
  void (*loading_bar_step)(int16_t steps, int16_t max);  // lock, draw the bar, present
  void (*message_box_show)(const char* text);            // the in-game message box, shown at once
  // While paused: the screen as it stands shown again (a display whose clock moves at
  // presents, as the headless one, moves on with it, and so does its input).
  void (*present_paused)();
  void (*pause_end)();  // the pause is over: the game's palette back on the display
};
extern AppServices g_app_services;

// Entry point: returns the process's exit code.
int app_winmain(int argc, const char* const* argv);
bool app_register_classes();
OsWindow app_create_window(int show_cmd);
OsResult app_wndproc(OsWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam);
int app_main_loop();       // returns the exit code of the quit message, or 0 when g_menu_quit ended it
void app_pump_messages();  // handles at most one pending window message
void app_on_paint(OsWindow window);
void app_init_input();
void app_shutdown_hook();

// Command line: copies the words into g_command_line (false when they do not fit), and
// splits it into tokens in place.
bool app_copy_command_line(int argc, const char* const* argv);
char* app_next_token(char** cursor);
// Passes the leading option words to cmdline_option and returns the first other word (or null).
const char* app_read_options();

// Frame timer.
void timer_init();
void timer_frame_update();
double timer_seconds();

// System services.
bool app_set_directory(const char* path);  // false (nothing changes, os_last_error says why) when not entered
char cd_find_drives();
bool app_locate_data();
int32_t sys_free_memory();  // bytes, clamped to the largest i32
// The sum of free memory and free page file in bytes, clamped to the largest i32 (never
// wrapping, however large the parts).
int32_t sys_free_memory_clamp(uint64_t avail_phys, uint64_t avail_page_file);
void* sys_global_alloc(uint32_t bytes);
void app_run_program(const char* const argv[]);
void sys_show_last_error();

// Names the single-instance lock and the main window class use.
extern const char* const k_app_instance_name;
extern const char* const k_app_window_class;
extern const char* const k_app_window_title;
