// System services on POSIX: the counter through the back end, the lock file, the
// configuration folder and its registry stand-in, memory, programs, errors, debugger
// output, the working directory and the exit.
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os.h"
#include "platform/os_system.h"

// Answers operating-system requests with POSIX and Linux calls; only the counter goes through a
// back end when there is one. The configuration folder is the shared base: the instance lock and
// the registry file both live in it, and it is made on first use. Calls that fail with a system
// error mostly leave its code in s_last_error for os_last_error, and success does not clear it.
// The state here is plain static data with no locking of its own.
extern char** environ;

namespace {
int32_t s_last_error;
// -1 means no lock is held; otherwise this open descriptor is the lock itself.
int s_lock_fd = -1;
char s_lock_path[640];
// Empty until the folder has been made, so a failed attempt is tried again at the next call.
char s_config_dir[512];
char s_data_dir[512];
char s_config_dir_tried[512];  // the configuration folder last tried, for messages
int s_config_dir_error;        // why it could not be made (errno), 0 when it was

// Makes each parent in turn by cutting the path at every slash: "/a/b/c" makes "/a", then "/a/b",
// and the last call makes "/a/b/c". A folder that already exists counts as success. On failure
// errno tells the caller why.
bool make_dirs(const char* path) {
  char buf[512];
  if (snprintf(buf, sizeof buf, "%s", path) >= (int)sizeof buf) {
    errno = ENAMETOOLONG;
    return false;
  }
  // Starts after the first character, so the leading slash of an absolute path is not cut to an
  // empty name.
  for (char* p = buf + 1; *p; p++) {
    if (*p == '/') {
      *p = 0;
      if (mkdir(buf, 0700) != 0 && errno != EEXIST) return false;
      *p = '/';
    }
  }
  return mkdir(buf, 0700) == 0 || errno == EEXIST;
}
}  // namespace

uint64_t os_perf_counter() {
  // os_perf_frequency makes the same choice, so ticks divided by frequency give seconds from
  // either source. Without a back end, ticks are nanoseconds: 2 s and 5 ns give 2000000005.
  if (os_backend()) return os_backend()->perf_counter();
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

uint64_t os_perf_frequency() { return os_backend() ? os_backend()->perf_frequency() : 1000000000ull; }

const char* os_config_dir() {
  if (s_config_dir[0]) return s_config_dir;
  const char* xdg = os_getenv("XDG_CONFIG_HOME");
  const char* home = os_getenv("HOME");
  char buf[512];
  int n;
  // A relative path in either variable is passed over, so the folder never depends on the working
  // directory.
  if (xdg && xdg[0] == '/') n = snprintf(buf, sizeof buf, "%s/starwake", xdg);
  else if (home && home[0] == '/') n = snprintf(buf, sizeof buf, "%s/.config/starwake", home);
  else n = snprintf(buf, sizeof buf, "/tmp/starwake-%u", (unsigned)getuid());
  snprintf(s_config_dir_tried, sizeof s_config_dir_tried, "%s", buf);
  // snprintf returns the length it wanted, so 512 or more means the path was cut and would name a
  // different folder.
  if (n <= 0 || n >= (int)sizeof buf) {
    s_config_dir_error = ENAMETOOLONG;
    return "";
  }
  if (!make_dirs(buf)) {
    s_config_dir_error = errno;
    return "";
  }
  s_config_dir_error = 0;
  snprintf(s_config_dir, sizeof s_config_dir, "%s", buf);
  return s_config_dir;
}

const char* os_data_dir() {
  if (s_data_dir[0]) return s_data_dir;
  const char* xdg = os_getenv("XDG_DATA_HOME");
  const char* home = os_getenv("HOME");
  char buf[512];
  int n;
  if (xdg && xdg[0] == '/') n = snprintf(buf, sizeof buf, "%s/starwake", xdg);
  else if (home && home[0] == '/') n = snprintf(buf, sizeof buf, "%s/.local/share/starwake", home);
  else n = snprintf(buf, sizeof buf, "/tmp/starwake-data-%u", (unsigned)getuid());
  if (n <= 0 || n >= (int)sizeof buf || !make_dirs(buf)) return "";
  snprintf(s_data_dir, sizeof s_data_dir, "%s", buf);
  return s_data_dir;
}

OsLockResult os_instance_lock(const char* name) {
  // One lock per process: while it is held, a further call succeeds without looking at the name.
  if (s_lock_fd >= 0) return OS_LOCK_OK;
  // A slash is refused so that the lock file stays directly inside the configuration folder.
  if (!name || !name[0] || strchr(name, '/')) {
    s_last_error = EINVAL;
    return OS_LOCK_FAILED;
  }
  const char* dir = os_config_dir();
  if (!dir[0]) {
    // os_config_dir left the folder it tried and the reason.
    snprintf(s_lock_path, sizeof s_lock_path, "%s", s_config_dir_tried);
    s_last_error = s_config_dir_error ? s_config_dir_error : ENAMETOOLONG;
    return OS_LOCK_FAILED;
  }
  snprintf(s_lock_path, sizeof s_lock_path, "%s/%s.lock", dir, name);
  // Without O_CLOEXEC, a program started by os_run_program would inherit the descriptor and keep
  // the lock held after this process ended.
  int fd = open(s_lock_path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    s_last_error = errno;
    return OS_LOCK_FAILED;
  }
  // The lock belongs to the open file: it goes when the process dies, however it dies.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved before close, which may change errno.
    s_last_error = errno;
    close(fd);
    return s_last_error == EWOULDBLOCK ? OS_LOCK_BUSY : OS_LOCK_FAILED;
  }
  s_lock_fd = fd;
  return OS_LOCK_OK;
}

const char* os_instance_lock_path() { return s_lock_path; }

void os_instance_unlock() {
  // Closing the descriptor drops the lock; the file itself stays on disk.
  if (s_lock_fd >= 0) close(s_lock_fd);
  s_lock_fd = -1;
}

// ---- registry stand-in --------------------------------------------------------------

struct OsRegKeyRec {
  std::string section;  // "ROOT\path", compared without regard to case
};

namespace {
bool same_nocase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
    // Both kinds of slash compare equal, so "A/b" matches "a\B".
    if (x == '/') x = '\\';
    if (y == '/') y = '\\';
    if (tolower(x) != tolower(y)) return false;
  }
  return true;
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Looks the value up in the stand-in file; lines longer than the buffer are skipped.
bool reg_lookup(const std::string& section, const char* name, std::string* out) {
  char path[640];
  snprintf(path, sizeof path, "%s/registry", os_config_dir());
  FILE* f = fopen(path, "r");
  if (!f) return false;
  char line[1024];
  bool in_section = false, found = false, section_seen = false;
  while (fgets(line, sizeof line, f)) {
    // No newline before the end of the file means the line filled the buffer (1023 characters).
    // Its tail must be dropped, or it would be read as a line of its own.
    if (!strchr(line, '\n') && !feof(f)) {  // overlong line: skip its rest
      int c;
      while ((c = fgetc(f)) != EOF && c != '\n') {}
      continue;
    }
    std::string s = trim(line);
    if (s.empty() || s[0] == '#' || s[0] == ';') continue;
    if (s[0] == '[' && s.back() == ']') {
      in_section = same_nocase(trim(s.substr(1, s.size() - 2)), section);
      section_seen |= in_section;
      continue;
    }
    if (!in_section) continue;
    // Splits at the first equals sign, so "a = b=c" gives the name "a" and the value "b=c".
    size_t eq = s.find('=');
    if (eq == std::string::npos) continue;
    if (name == nullptr) {
      found = true;
      break;
    }
    if (same_nocase(trim(s.substr(0, eq)), name)) {
      if (out) *out = trim(s.substr(eq + 1));
      found = true;
      break;
    }
  }
  fclose(f);
  // Without a name the question is whether the section exists, and a header with no values under
  // it is enough.
  return name == nullptr ? section_seen || found : found;
}
}  // namespace

int32_t os_reg_open_key(const char* root, const char* path, OsRegKey* out) {
  if (!out || !root || !path) return OS_ERROR_FILE_NOT_FOUND;
  *out = nullptr;
  std::string section = std::string(root) + "\\" + path;
  // The key holds only the section name; each query reads the file again and so sees later edits.
  if (!reg_lookup(section, nullptr, nullptr)) return OS_ERROR_FILE_NOT_FOUND;
  *out = new OsRegKeyRec{section};
  return OS_ERROR_SUCCESS;
}

int32_t os_reg_query_string(OsRegKey key, const char* value_name, char* buf, uint32_t size) {
  if (!key || !value_name || !buf || size == 0) return OS_ERROR_FILE_NOT_FOUND;
  std::string v;
  if (!reg_lookup(key->section, value_name, &v)) return OS_ERROR_FILE_NOT_FOUND;
  // The terminator counts: a value of 5 characters needs a size of 6. When it does not fit, buf is
  // left untouched.
  if (v.size() + 1 > size) return OS_ERROR_MORE_DATA;
  memcpy(buf, v.c_str(), v.size() + 1);
  return OS_ERROR_SUCCESS;
}

void os_reg_close_key(OsRegKey key) { delete key; }

// ---- drives, memory, programs -------------------------------------------------------

OsDriveType os_get_drive_type(char) { return OS_DRIVE_NO_ROOT_DIR; }

void os_memory_status(OsMemoryStatus* out) {
  struct sysinfo si;
  if (!out) return;
  if (sysinfo(&si) != 0) {
    out->avail_phys = out->avail_page_file = 0;
    return;
  }
  // sysinfo counts in blocks of mem_unit bytes; 0 is taken as 1. The counts are widened to 64 bits
  // before the multiplication.
  uint64_t unit = si.mem_unit ? si.mem_unit : 1;
  out->avail_phys = ((uint64_t)si.freeram + (uint64_t)si.bufferram) * unit;
  out->avail_page_file = (uint64_t)si.freeswap * unit;
}

void* os_global_alloc(size_t bytes) { return bytes ? malloc(bytes) : nullptr; }
void os_global_free(void* block) { free(block); }

bool os_run_program(const char* const argv[], uint32_t timeout_ms) {
  if (!argv || !argv[0] || !argv[0][0]) {
    s_last_error = EINVAL;
    return false;
  }
  pid_t pid;
  // posix_spawnp returns the error code itself, so errno is not read here. A name without a slash
  // is searched for in PATH.
  int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ);
  if (rc != 0) {
    s_last_error = rc;
    return false;
  }
  // Wait for the program at most timeout_ms; a program still running then is left to run.
  for (uint32_t waited = 0;; waited += 10) {
    int status;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || r < 0) break;
    // Checked every 10 ms: a timeout of 25 gives up at 30, and 0 looks once without sleeping.
    if (waited >= timeout_ms) break;
    usleep(10000);
  }
  // True means the program was started; its exit status is not reported.
  return true;
}

int32_t os_last_error() { return s_last_error; }
void os_set_last_error(int32_t code) { s_last_error = code; }

void os_error_text(int32_t code, char* buf, size_t size) {
  if (!buf || size == 0) return;
  snprintf(buf, size, "%s", strerror(code));
}

// ---- debugger, console --------------------------------------------------------------

void os_debug_output(const char* text) {
  if (!text) return;
  fputs(text, stderr);
  size_t n = strlen(text);
  // The length is tested first, since empty text has no last character; it prints a bare newline.
  if (n == 0 || text[n - 1] != '\n') fputc('\n', stderr);
}

bool os_debugger_present() {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return false;
  char line[256];
  bool present = false;
  while (fgets(line, sizeof line, f)) {
    if (strncmp(line, "TracerPid:", 10) == 0) {
      // The field holds the process id of the tracer, or 0 when there is none.
      present = atoi(line + 10) != 0;
      break;
    }
  }
  fclose(f);
  return present;
}

void os_debug_break() {
  // Untraced, SIGTRAP would by default end the process, so it is raised only under a debugger.
  if (os_debugger_present()) raise(SIGTRAP);
}

bool os_console_open() { return true; }

void os_console_write(const char* text) {
  if (text) fputs(text, stderr);
}

bool os_set_current_directory(const char* path) {
  if (!path) return false;
  if (chdir(path) != 0) {
    s_last_error = errno;
    return false;
  }
  return true;
}

void os_exit(int code) {
  // Flushed first, so pending text is out before exit runs the atexit handlers and static
  // destructors.
  fflush(stdout);
  fflush(stderr);
  exit(code);
}

// The text belongs to the environment: callers must not free it, and a later change to the
// variable may invalidate it.
const char* os_getenv(const char* name) { return getenv(name); }
