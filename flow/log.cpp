// The event log: 100 entries whose lines live in one 7,500-byte pool.
#include "flow/log.h"

#include <cstdio>
#include <cstring>

#include "flow/game.h"
#include "flow/htext.h"
#include "script/hooks.h"
#include "script/sym.h"
#include "world/hooks.h"
#include "flow/tbox.h"

LogEntry g_log_entries[LOG_ENTRIES];
int16_t g_log_count;
int32_t g_log_line_count;
int16_t g_log_browse = LOG_NOT_BROWSING;
uint8_t g_log_ready;
uint8_t g_log_disabled;

// By the event types the world and the commands log: 0 an announced object, 2 a kill
// (killer, victim), 3 a systems craft overheating, 4 docking (the craft, what it docked
// with), 5 undocking, 6 a crash into a body, 7 a guided launch, 9 and 10 the drive engaged
// and disengaged; 1 and 8 are logged by nothing yet.
const char* const k_log_phrases[LOG_EVENT_TYPES] = {
    "arrived", "was hit by",         "destroyed",  "is overheating",    "docked with",          "undocked",
    "crashed", "launched a missile", "jumped out", "engaged the drive", "disengaged the drive",
};
const char* const k_log_default_name = "Unknown craft";
const char* const k_log_file_name = "~\\log.htm";
const char* const k_log_title = "Mission log";
const char* const k_log_heading = "Mission log";
const char* const k_log_back_page = "index.htm";
const char* const k_log_back_text = "Back to the index";

namespace {
char* s_pool;
char* s_cursor;
char* s_end;

const char* const k_time_format = "%02d:%02d ";
const char* const k_event_format = "%02d:%02d %s %s";
const char* const k_event_format_b = "%02d:%02d %s %s %s";

int minutes_of(int32_t ticks) { return (int)(ticks / 6000); }
int seconds_of(int32_t ticks) { return (int)((ticks / 100) % 60); }

void show(const char* text, int32_t style) { tbox_show(text, style); }

// Copies the line into the pool when it fits (with its NUL, below the end).
char* pool_copy(const char* line, size_t n) {
  if (!s_pool || (size_t)(s_end - s_cursor) <= n) return nullptr;
  char* at = s_cursor;
  memcpy(at, line, n);
  at[n] = '\0';
  s_cursor += n + 1;
  return at;
}
}  // namespace

void log_init() {
  static char pool[LOG_POOL_SIZE];
  g_log_ready = 255;
  g_log_count = 0;
  g_log_browse = LOG_NOT_BROWSING;
  g_log_line_count = 0;
  s_pool = s_cursor = pool;
  s_end = pool + sizeof pool;
}

void log_reset() {
  g_log_count = 0;
  g_log_browse = LOG_NOT_BROWSING;
  g_log_line_count = 0;
  s_cursor = s_pool;
}

void log_forget_entries() {
  g_log_count = 0;
  g_log_browse = LOG_NOT_BROWSING;
  g_log_line_count = 0;
}

void log_event(int16_t type, const char* a, const char* b) {
  if (g_log_disabled) return;
  if (!g_log_ready) log_init();
  if (g_log_count >= LOG_ENTRIES) return;
  const char* phrase = type >= 0 && type < LOG_EVENT_TYPES ? k_log_phrases[type] : "";
  if (!a) a = k_log_default_name;
  char line[LOG_LINE_MAX];
  int32_t clock = g_mission_clock;
  int n = b ? snprintf(line, sizeof line, k_event_format_b, minutes_of(clock), seconds_of(clock), a, phrase, b)
            : snprintf(line, sizeof line, k_event_format, minutes_of(clock), seconds_of(clock), a, phrase);
  size_t len = n < 0 ? 0 : ((size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
  LogEntry& e = g_log_entries[g_log_count];
  e.text = pool_copy(line, len);
  e.kind = 1;
  if (e.text && g_scr_hooks.ticker_post) g_scr_hooks.ticker_post(e.text, LOG_TICKER_TICKS);
  g_log_count++;
  g_log_line_count++;
}

void log_text(int32_t time, const char* text) {
  if (g_log_disabled || !text) return;
  if (!g_log_ready) log_init();
  char line[LOG_LINE_MAX];
  int n = snprintf(line, sizeof line, k_time_format, minutes_of(time), seconds_of(time));
  size_t prefix = n < 0 ? 0 : (size_t)n;
  size_t len = strlen(text);
  char* at = nullptr;
  if (g_log_count < LOG_ENTRIES && s_pool && (size_t)(s_end - s_cursor) > prefix + len) {
    at = s_cursor;
    memcpy(at, line, prefix);
    memcpy(at + prefix, text, len);
    at[prefix + len] = '\0';
    s_cursor += prefix + len + 1;
  }
  if (!at) {
    show(text, 0);
    return;
  }
  LogEntry& e = g_log_entries[g_log_count++];
  e.text = at;
  e.kind = 0;
  g_log_line_count++;
  show(at, 0);
}

const char* log_prev_entry(uint8_t* kind_out) {
  if (g_log_count <= 0) return nullptr;
  if (g_log_browse == LOG_NOT_BROWSING || g_log_browse > g_log_count) g_log_browse = g_log_count;
  g_log_browse--;
  if (g_log_browse < 0) g_log_browse = (int16_t)(g_log_count - 1);
  const LogEntry& e = g_log_entries[g_log_browse];
  if (kind_out) *kind_out = e.kind;
  return e.text;
}

bool log_save() {
  HtextFile file;
  if (!htext_file_begin(&file, k_log_file_name, k_log_title, k_log_heading)) return false;
  for (int32_t i = 0; i < g_log_count; i++)
    if (g_log_entries[i].text) htext_write_line(&file, g_log_entries[i].text);
  // The way back from the log, as the shipped pages have theirs.
  htext_write_link(&file, k_log_back_page, k_log_back_text);
  return htext_file_end(&file);
}

void log_register_hooks() {
  g_world_hooks.log_event = log_event;
  g_world_hooks.log_text = log_text;  // the wingmen's replies and the jump points' lines
  g_world_hooks.event_log_reset = log_forget_entries;
}
