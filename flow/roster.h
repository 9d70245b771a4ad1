// The pilot roster and the records file. Ten pilots each have a pilot file (name, total
// score, campaign state); one records file holds the best score and time of every
// mission over all pilots and a header with the current pilot and the last mission.
// Both live in the player's folder; both are written field by field, little-endian,
// through a temporary file renamed over the old one.
//
// A missing file is no error: defaults are made and written at once. A file that is
// there but cannot be read, has the wrong size or holds values out of range is refused:
// a message names it, the memory gets the defaults, and the file is kept as it is; saves
// over it are refused until the player resets that pilot or the records.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t ROSTER_PILOTS = 10;
constexpr int32_t ROSTER_MISSIONS = 100;  // catalogue slots
constexpr int32_t ROSTER_NAME_SIZE = 128;
constexpr int32_t RECORDS_SLOT_REVERSED = 99;    // the slot whose best time is the longest
constexpr int32_t RECORDS_DEFAULT_TIME = 60000;  // ticks: ten minutes

// Records file, 820 bytes.
enum : int32_t {
  RECORDS_OFS_PILOT_INDEX = 0,
  RECORDS_OFS_MISSION_SLOT = 2,
  RECORDS_OFS_START_CLEAR = 4,
  RECORDS_OFS_STORED = 6,
  RECORDS_OFS_SUBSTITUTE = 8,
  RECORDS_OFS_RESULT_CODE = 10,
  RECORDS_OFS_SUCCESS = 12,
  RECORDS_OFS_SCORE = 14,
  RECORDS_OFS_START_CLEAR_B = 16,
  RECORDS_OFS_START_MINUS_ONE = 18,
  RECORDS_OFS_BEST_SCORE = 20,
  RECORDS_OFS_BEST_TIME = 420,
  RECORDS_FILE_SIZE = 820,
};
static_assert(RECORDS_OFS_BEST_TIME + 4 * ROSTER_MISSIONS == RECORDS_FILE_SIZE);

struct RecordsFile {
  int16_t pilot_index;      // current pilot, 0..9 (g_pilot_index)
  int16_t mission_slot;     // catalogue slot of the last started mission
  int16_t start_clear;      // set to 0 at each mission start
  int16_t stored;           // only stored and loaded
  int16_t substitute;       // -1 at each level start; set when a substitute craft takes over
  int16_t result_code;      // of the last mission
  int16_t success;          // nonzero: the last mission was won
  int16_t score;            // of the last mission
  int16_t start_clear_b;    // set to 0 at each mission start
  int16_t start_minus_one;  // set to -1 at each mission start
  int32_t best_score[ROSTER_MISSIONS];
  int32_t best_time[ROSTER_MISSIONS];  // ticks
};

// Pilot file, 1,944 bytes.
enum : int32_t {
  PILOT_OFS_NAME = 0,
  PILOT_OFS_RESERVED_A = 128,  // i16
  PILOT_OFS_RESERVED_B = 130,  // i32
  PILOT_OFS_TOTAL_SCORE = 134,
  PILOT_OFS_RESERVED_C = 138,  // i32
  PILOT_OFS_HISTORY_COUNT = 142,
  PILOT_OFS_DONE = 144,
  PILOT_OFS_RESULT = 344,
  PILOT_OFS_RESERVED_D = 544,  // i16 [100]
  PILOT_OFS_RESERVED_E = 744,  // i16 [100]
  PILOT_OFS_HISTORY = 944,
  PILOT_OFS_SCORE = 1144,
  PILOT_OFS_TIME = 1544,
  PILOT_FILE_SIZE = 1944,
};
static_assert(PILOT_OFS_TIME + 4 * ROSTER_MISSIONS == PILOT_FILE_SIZE);

struct PilotFile {
  char name[ROSTER_NAME_SIZE];  // NUL-terminated
  int16_t reserved_a;
  int32_t reserved_b;
  int32_t total_score;
  int32_t reserved_c;
  int16_t history_count;            // entries used in history, 0..100
  int16_t done[ROSTER_MISSIONS];    // 0 not done, -1 done
  int16_t result[ROSTER_MISSIONS];  // result code by slot
  int16_t reserved_d[ROSTER_MISSIONS];
  int16_t reserved_e[ROSTER_MISSIONS];
  int16_t history[ROSTER_MISSIONS];  // slots in the order completed (0: empty)
  int32_t score[ROSTER_MISSIONS];    // mission score by slot
  int32_t time[ROSTER_MISSIONS];     // mission time in ticks by slot
};

extern RecordsFile g_records;
extern int16_t& g_pilot_index;                        // the records header's pilot index
extern int16_t g_best_score_holder[ROSTER_MISSIONS];  // pilot who set each best score this run
extern int16_t g_best_time_holder[ROSTER_MISSIONS];
extern PilotFile g_pilot;          // the current pilot
extern uint8_t g_records_refused;  // the records file on disk was refused: it is not written over
extern uint8_t g_pilot_refused;    // the current pilot's file was refused: it is not written over

// Game names of the files (in the player's folder) and the default pilot name.
extern const char* const k_records_file_name;
extern const char* const k_pilot_file_format;  // takes the pilot index
extern const char* const k_default_pilot_name;

// Writes the records. False (nothing changes) when they cannot be written or were refused.
bool records_save();
// Reads the records. A missing file: records_reset, false. A refused file: defaults in
// memory, the file kept, false.
bool records_load();
// Zeroes the header, best scores, holders and best times, sets every best time to 60,000
// ticks except slot 99's (0), then saves (also over a refused file: the player asked).
bool records_reset();
bool roster_save_pilot();
// Reads the current pilot's file. A missing file: the default name, roster_reset_pilot,
// false. A refused file: defaults in memory, the file kept, false.
bool roster_load_pilot();
// Zeroes every field but the name, then saves (also over a refused file).
bool roster_reset_pilot();

// The codecs, for the loaders and the content tool. Decoding checks the size and the
// values used as indexes (pilot index 0..9; history count 0..100 and history slots
// 0..99) and says why it refuses in why; an unterminated pilot name is cut at 127.
void records_encode(const RecordsFile* records, uint8_t out[RECORDS_FILE_SIZE]);
bool records_decode(const uint8_t* bytes, size_t size, RecordsFile* out, char* why, size_t why_size);
void pilot_encode(const PilotFile* pilot, uint8_t out[PILOT_FILE_SIZE]);
bool pilot_decode(const uint8_t* bytes, size_t size, PilotFile* out, char* why, size_t why_size);
// The last failure of these files, naming the file ("" before the first).
const char* roster_error();
