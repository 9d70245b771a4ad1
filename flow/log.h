// The event log: the time-stamped lines of one mission (events the world, combat and
// docking code report, and every line of dialogue and mission text), shown again on
// request and saved at the mission's end as a hypertext page in the player's folder.
#pragma once

#include <cstdint>

constexpr int32_t LOG_ENTRIES = 100;
constexpr int32_t LOG_POOL_SIZE = 7500;
constexpr int32_t LOG_LINE_MAX = 512;  // a formed line is cut to this many bytes
constexpr int32_t LOG_EVENT_TYPES = 11;
constexpr int32_t LOG_TICKER_TICKS = 200;
constexpr int16_t LOG_NOT_BROWSING = -10000;

struct LogEntry {
  char* text;    // in the pool, null when the line did not fit
  uint8_t kind;  // 1 event line, 0 free-text line
};

extern LogEntry g_log_entries[LOG_ENTRIES];
extern int16_t g_log_count;
extern int32_t g_log_line_count;
extern int16_t g_log_browse;
extern uint8_t g_log_ready;
extern uint8_t g_log_disabled;  // set while docking couples two objects: nothing is logged or shown

extern const char* const k_log_phrases[LOG_EVENT_TYPES];
extern const char* const k_log_default_name;
extern const char* const k_log_file_name;  // a game name in the player's folder
extern const char* const k_log_title;
extern const char* const k_log_heading;

void log_init();
void log_reset();
// An event line ("mm:ss a phrase [b]") for the types 0..10 (others are dropped).
void log_event(int16_t type, const char* a, const char* b);
// A free-text line stamped with the time (in ticks): logged and shown in the message box.
void log_text(int32_t time, const char* text);
// Steps back through the lines; null when the log is empty.
const char* log_prev_entry(uint8_t* kind_out);
// Restoring the ship systems forgets the entries (not the pool's bytes).
void log_forget_entries();
// Writes the log page; false when it could not be written.
bool log_save();
// Fills the world's entry for the log.
void log_register_hooks();
