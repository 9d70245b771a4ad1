// System services of the frame: working directory, data locator, drives, memory and
// external programs.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "platform/os_system.h"

// Keeps the working directory, finds the CD-ROM drive and the movie directory on it, and wraps the
// platform's memory, program and error calls. cd_find_drives has to run before app_locate_data,
// which looks for movies only once a drive letter is set. app_locate_data hands the registered
// folder to app_set_directory; a failure there is printed and the movie search goes on.
char g_current_directory[APP_DIRECTORY_SIZE];
char g_cdrom_drive;
char g_movie_directory[APP_MOVIE_DIRECTORY_SIZE];

namespace {
constexpr const char* REG_ROOT = "HKEY_LOCAL_MACHINE";
constexpr const char* REG_KEY = "Software\\Starwake";
constexpr const char* REG_VALUE = "Path";
constexpr const char* CDROM_TEMPLATE = "D:\\movies";  // the first character becomes the drive letter
constexpr const char* CDROM_PROBE = "%s\\intro.smk";
constexpr uint32_t RUN_TIMEOUT_MS = 1800000;
}  // namespace

bool app_set_directory(const char* path) {
  // Checked before the directory changes, so a path too long for g_current_directory leaves both
  // the process and the stored copy as they were.
  if (!path || strlen(path) >= sizeof g_current_directory) {
    os_set_last_error(ENAMETOOLONG);
    return false;
  }
  if (!os_set_current_directory(path)) return false;
  snprintf(g_current_directory, sizeof g_current_directory, "%s", path);
  return true;
}

char cd_find_drives() {
  g_cdrom_drive = 0;
  for (char letter = 'A'; letter <= 'Z'; letter++) {
    if (os_get_drive_type(letter) == OS_DRIVE_CDROM) {
      g_cdrom_drive = letter;
      break;
    }
  }
  return g_cdrom_drive;
}

bool app_locate_data() {
  OsRegKey key;
  if (os_reg_open_key(REG_ROOT, REG_KEY, &key) != OS_ERROR_SUCCESS) return false;
  char value[256];
  if (os_reg_query_string(key, REG_VALUE, value, sizeof value) != OS_ERROR_SUCCESS) {
    os_reg_close_key(key);
    return false;
  }
  // A path to the program file becomes its directory. Both separators count here.
  char* cut = nullptr;
  for (char* p = value; *p; p++) {
    if (*p == '\\' || *p == '/') cut = p;
  }
  // The last separator ends the string: C:\Games\app.exe becomes C:\Games. A value without a
  // separator becomes empty, and the working directory is then left alone.
  if (cut) *cut = 0;
  else value[0] = 0;
  if (value[0] && !app_set_directory(value)) {
    char why[256];
    os_error_text(os_last_error(), why, sizeof why);
    fprintf(stderr, "Starwake: the installation folder %s from the registry file cannot be entered: %s\n", value, why);
  }
  // The result tells whether the movies were found on the disc, not whether the folder could be
  // entered.
  bool found = false;
  if (g_cdrom_drive) {
    char dir[sizeof g_movie_directory];
    snprintf(dir, sizeof dir, "%s", CDROM_TEMPLATE);
    dir[0] = g_cdrom_drive;
    char probe[sizeof dir + 32];
    snprintf(probe, sizeof probe, CDROM_PROBE, dir);
    if (FILE* f = fopen(probe, "rb")) {
      fclose(f);
      snprintf(g_movie_directory, sizeof g_movie_directory, "%s", dir);
      found = true;
    }
  }
  os_reg_close_key(key);
  return found;
}

int32_t sys_free_memory_clamp(uint64_t avail_phys, uint64_t avail_page_file) {
  constexpr uint64_t LIMIT = (uint64_t)INT32_MAX;
  // Subtracting from the limit avoids an overflowing sum: with 2000000000 bytes of memory free, a
  // page file of 147483647 or more gives INT32_MAX.
  if (avail_phys >= LIMIT || avail_page_file >= LIMIT - avail_phys) return INT32_MAX;
  return (int32_t)(avail_phys + avail_page_file);
}

int32_t sys_free_memory() {
  OsMemoryStatus st;
  os_memory_status(&st);
  return sys_free_memory_clamp(st.avail_phys, st.avail_page_file);
}

void* sys_global_alloc(uint32_t bytes) { return os_global_alloc(bytes); }

void app_run_program(const char* const argv[]) {
  if (!os_run_program(argv, RUN_TIMEOUT_MS)) sys_show_last_error();
}

void sys_show_last_error() {
  char text[256];
  os_error_text(os_last_error(), text, sizeof text);
  os_message_box(g_main_window, text, "Starwake", OS_MB_OK | OS_MB_ICONINFORMATION);
}
