// System services: the high-resolution counter, the single-instance lock, the registry
// stand-in, drives, memory status, running a program, error texts, debugger and console
// output, the working directory and the process exit.
#pragma once

#include <cstddef>
#include <cstdint>

// High-resolution counter: ticks and ticks per second. The headless back end runs a
// virtual clock that only moves at each presented frame.
uint64_t os_perf_counter();
uint64_t os_perf_frequency();

// Single-instance lock: a lock file in the user's configuration folder, held until the
// process dies. OS_LOCK_BUSY when another live process holds it; OS_LOCK_FAILED when the
// folder or the file cannot be made or locked (os_last_error says why, and
// os_instance_lock_path names the file, or the folder when that could not be made).
enum OsLockResult : int { OS_LOCK_OK = 0, OS_LOCK_BUSY = 1, OS_LOCK_FAILED = 2 };
OsLockResult os_instance_lock(const char* name);
const char* os_instance_lock_path();
void os_instance_unlock();

// The user's configuration folder ($XDG_CONFIG_HOME/starwake or ~/.config/starwake),
// created on first use. Returns an empty string when no folder can be made.
const char* os_config_dir();

// The user's data folder for the player's files ($XDG_DATA_HOME/starwake or
// ~/.local/share/starwake), created on first use. Returns an empty string when no folder
// can be made.
const char* os_data_dir();

// Registry stand-in: the file "registry" in the configuration folder, of lines
//   [ROOT\key\path]
//   name=value
// Results: 0 success, 2 not found (as the classic calls report them).
enum : int32_t { OS_ERROR_SUCCESS = 0, OS_ERROR_FILE_NOT_FOUND = 2, OS_ERROR_MORE_DATA = 234 };
struct OsRegKeyRec;
typedef OsRegKeyRec* OsRegKey;
int32_t os_reg_open_key(const char* root, const char* path, OsRegKey* out);
int32_t os_reg_query_string(OsRegKey key, const char* value_name, char* buf, uint32_t size);
void os_reg_close_key(OsRegKey key);

// Drive types of a drive letter. This platform has no drive letters: every letter
// reports OS_DRIVE_NO_ROOT_DIR, so no CD-ROM drive is ever found.
enum OsDriveType : int { OS_DRIVE_UNKNOWN = 0, OS_DRIVE_NO_ROOT_DIR = 1, OS_DRIVE_FIXED = 3, OS_DRIVE_CDROM = 5 };
OsDriveType os_get_drive_type(char letter);

// Memory status in bytes.
struct OsMemoryStatus {
  uint64_t avail_phys;
  uint64_t avail_page_file;
};
void os_memory_status(OsMemoryStatus* out);
void* os_global_alloc(size_t bytes);  // a fixed block, null on failure
void os_global_free(void* block);

// Runs argv[0] with the arguments argv[1..] (null-ended; no shell is involved, so no
// text is interpreted), and waits at most timeout_ms. Returns false when it could not
// be started; os_last_error then says why.
bool os_run_program(const char* const argv[], uint32_t timeout_ms);

// The last error code of a failed call of this layer and its text.
int32_t os_last_error();
void os_set_last_error(int32_t code);
void os_error_text(int32_t code, char* buf, size_t size);

// Debugger output (standard error), the debugger test and the break.
void os_debug_output(const char* text);
bool os_debugger_present();
void os_debug_break();  // traps only when a debugger is attached

// Console of the loading log (standard error on this platform).
bool os_console_open();
void os_console_write(const char* text);

// Working directory.
bool os_set_current_directory(const char* path);

// Ends the process with the exit code after flushing standard streams.
[[noreturn]] void os_exit(int code);

// Environment lookup (null when unset).
const char* os_getenv(const char* name);
