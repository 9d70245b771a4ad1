// The records file and the pilot files: codecs, loading, saving and defaults.
#include "flow/roster.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/dbg.h"
#include "res/file.h"

// Keeps the shared records and one pilot's progress in memory and moves them to and from
// fixed-size little-endian files. Loading reads the whole file and decodes it into a local copy,
// and that copy replaces the global one only when it passes the checks. A missing file is answered
// with defaults that are written out at once; an unusable one stays on disk, while defaults fill
// the memory and a refused flag blocks later saves. The records hold the index that selects the
// pilot file, so they are to be loaded before the pilot. Failures leave their text in one shared
// buffer.
RecordsFile g_records;
// An alias into the records, not a copy: choosing a pilot changes what records_save writes, and
// loading or resetting the records changes the chosen pilot.
int16_t& g_pilot_index = g_records.pilot_index;
int16_t g_best_score_holder[ROSTER_MISSIONS];
int16_t g_best_time_holder[ROSTER_MISSIONS];
PilotFile g_pilot;
// 255 after a load that refused the file, 0 after a good load or a reset. While it is set, the
// memory holds defaults that must not replace the player's file.
uint8_t g_records_refused;
uint8_t g_pilot_refused;

const char* const k_records_file_name = "~\\records.rec";
const char* const k_pilot_file_format = "~\\pilot%d.plt";
const char* const k_default_pilot_name = "New Pilot";

namespace {
// Holds the last failure's text. Success does not clear it, so it tells something only after a
// call that failed. The 160 bytes leave room for the words around a full host path.
char s_error[FILE_HOST_PATH_MAX + 160];

void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
void fail(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  vsnprintf(s_error, sizeof s_error, format, ap);
  va_end(ap);
  dbg_out(s_error);
}

// Low byte first, whatever the host's byte order: -2 is 0xFFFE and is stored as FE FF.
void put16(uint8_t* p, int16_t v) {
  p[0] = uint8_t(uint16_t(v));
  p[1] = uint8_t(uint16_t(v) >> 8);
}

void put32(uint8_t* p, int32_t v) {
  uint32_t u = uint32_t(v);
  for (int i = 0; i < 4; i++) p[i] = uint8_t(u >> (8 * i));
}

int16_t get16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }

// Each byte is widened to unsigned before its shift, since a top byte of 0x80 or more would
// otherwise be shifted into the sign bit of an int.
int32_t get32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

void put16s(uint8_t* p, const int16_t* v) {
  for (int i = 0; i < ROSTER_MISSIONS; i++) put16(p + 2 * i, v[i]);
}
void put32s(uint8_t* p, const int32_t* v) {
  for (int i = 0; i < ROSTER_MISSIONS; i++) put32(p + 4 * i, v[i]);
}
void get16s(const uint8_t* p, int16_t* v) {
  for (int i = 0; i < ROSTER_MISSIONS; i++) v[i] = get16(p + 2 * i);
}
void get32s(const uint8_t* p, int32_t* v) {
  for (int i = 0; i < ROSTER_MISSIONS; i++) v[i] = get32(p + 4 * i);
}

bool refuse(char* why, size_t why_size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The result is false in every case, so a decoder can report and leave in one statement. A null or
// zero-sized buffer just drops the text.
bool refuse(char* why, size_t why_size, const char* format, ...) {
  if (why && why_size) {
    va_list ap;
    va_start(ap, format);
    vsnprintf(why, why_size, format, ap);
    va_end(ap);
  }
  return false;
}

enum ReadResult { READ_OK, READ_MISSING, READ_REFUSED };

// Reads a whole player file of the expected size into bytes. A missing file is told
// apart from one that is there but unusable (the message then names it).
ReadResult read_player_file(const char* name, uint8_t* bytes, size_t size, char* path, size_t path_size) {
  if (!file_host_path(name, path, path_size)) {
    fail("%s: the player's folder cannot be used", name);
    return READ_REFUSED;
  }
  FILE* f = fopen(path, "rb");
  if (!f) {
    // Only a file that does not exist counts as missing, because the loaders answer that result by
    // writing a new file. One that exists but cannot be opened has to be refused, or it could be
    // overwritten with defaults.
    if (errno == ENOENT) return READ_MISSING;
    fail("%s: cannot open (%s); the file is left as it is", path, strerror(errno));
    return READ_REFUSED;
  }
  size_t got = fread(bytes, 1, size, f);
  bool error = ferror(f) != 0;
  // Tries one byte past the expected size: a file of the right length gives EOF here, and one that
  // is a single byte too long is caught.
  int extra = fgetc(f);
  fclose(f);
  if (error) {
    fail("%s: cannot read; the file is left as it is", path);
    return READ_REFUSED;
  }
  if (got != size || extra != EOF) {
    fail("%s: %s than the %zu bytes of its format; the file is left as it is", path, got < size ? "shorter" : "longer",
         size);
    return READ_REFUSED;
  }
  return READ_OK;
}

bool write_player_file(const char* name, const uint8_t* bytes, size_t size) {
  char path[FILE_HOST_PATH_MAX];
  if (!file_host_path(name, path, sizeof path)) {
    fail("%s: the player's folder cannot be used", name);
    return false;
  }
  if (!file_write_replace(path, bytes, size)) {
    // Copies the text without fail(), which would print it a second time.
    snprintf(s_error, sizeof s_error, "%s", res_error());  // named on the debug output already
    return false;
  }
  return true;
}

// Names a refused file by its host path when it has one.
void fail_refused(const char* name) {
  char path[FILE_HOST_PATH_MAX];
  if (!file_host_path(name, path, sizeof path)) snprintf(path, sizeof path, "%s", name);
  fail("%s: not written, because the file there was refused when it was loaded", path);
}

// Builds the name from the current index, so index 3 gives pilot3.plt. An index out of range fails
// before any file is touched.
bool pilot_file_name(char* out, size_t size) {
  if (g_pilot_index < 0 || g_pilot_index >= ROSTER_PILOTS) {
    fail("pilot %d: there are only pilots 0 to %d", g_pilot_index, ROSTER_PILOTS - 1);
    return false;
  }
  snprintf(out, size, k_pilot_file_format, g_pilot_index);
  return true;
}

// Changes memory only, so it also serves when a refused file must stay as it is. Clearing the
// records also selects pilot 0 through the g_pilot_index alias.
void records_defaults() {
  memset(&g_records, 0, sizeof g_records);
  memset(g_best_score_holder, 0, sizeof g_best_score_holder);
  memset(g_best_time_holder, 0, sizeof g_best_time_holder);
  for (int i = 0; i < ROSTER_MISSIONS; i++)
    g_records.best_time[i] = i == RECORDS_SLOT_REVERSED ? 0 : RECORDS_DEFAULT_TIME;
}

void pilot_clear_keeping_name() {
  char name[ROSTER_NAME_SIZE];
  memcpy(name, g_pilot.name, sizeof name);
  memset(&g_pilot, 0, sizeof g_pilot);
  memcpy(g_pilot.name, name, sizeof name);
}

void pilot_defaults() {
  memset(&g_pilot, 0, sizeof g_pilot);
  snprintf(g_pilot.name, sizeof g_pilot.name, "%s", k_default_pilot_name);
}
}  // namespace

const char* roster_error() { return s_error; }

// ---- Codecs ----------------------------------------------------------------------------------

void records_encode(const RecordsFile* r, uint8_t out[RECORDS_FILE_SIZE]) {
  put16(out + RECORDS_OFS_PILOT_INDEX, r->pilot_index);
  put16(out + RECORDS_OFS_MISSION_SLOT, r->mission_slot);
  put16(out + RECORDS_OFS_START_CLEAR, r->start_clear);
  put16(out + RECORDS_OFS_STORED, r->stored);
  put16(out + RECORDS_OFS_SUBSTITUTE, r->substitute);
  put16(out + RECORDS_OFS_RESULT_CODE, r->result_code);
  put16(out + RECORDS_OFS_SUCCESS, r->success);
  put16(out + RECORDS_OFS_SCORE, r->score);
  put16(out + RECORDS_OFS_START_CLEAR_B, r->start_clear_b);
  put16(out + RECORDS_OFS_START_MINUS_ONE, r->start_minus_one);
  put32s(out + RECORDS_OFS_BEST_SCORE, r->best_score);
  put32s(out + RECORDS_OFS_BEST_TIME, r->best_time);
}

bool records_decode(const uint8_t* in, size_t size, RecordsFile* r, char* why, size_t why_size) {
  if (!in || size != (size_t)RECORDS_FILE_SIZE) {
    return refuse(why, why_size, "a records file has %d bytes, this one %zu", RECORDS_FILE_SIZE, size);
  }
  int16_t pilot = get16(in + RECORDS_OFS_PILOT_INDEX);
  // Checked before the first field is stored, so a refused file leaves *r untouched.
  if (pilot < 0 || pilot >= ROSTER_PILOTS) return refuse(why, why_size, "pilot index %d is not 0 to 9", pilot);
  r->pilot_index = pilot;
  r->mission_slot = get16(in + RECORDS_OFS_MISSION_SLOT);
  r->start_clear = get16(in + RECORDS_OFS_START_CLEAR);
  r->stored = get16(in + RECORDS_OFS_STORED);
  r->substitute = get16(in + RECORDS_OFS_SUBSTITUTE);
  r->result_code = get16(in + RECORDS_OFS_RESULT_CODE);
  r->success = get16(in + RECORDS_OFS_SUCCESS);
  r->score = get16(in + RECORDS_OFS_SCORE);
  r->start_clear_b = get16(in + RECORDS_OFS_START_CLEAR_B);
  r->start_minus_one = get16(in + RECORDS_OFS_START_MINUS_ONE);
  get32s(in + RECORDS_OFS_BEST_SCORE, r->best_score);
  get32s(in + RECORDS_OFS_BEST_TIME, r->best_time);
  return true;
}

void pilot_encode(const PilotFile* p, uint8_t out[PILOT_FILE_SIZE]) {
  memcpy(out + PILOT_OFS_NAME, p->name, ROSTER_NAME_SIZE);
  // A name that fills its field without a terminator loses its last character in the file; the
  // pilot in memory is not changed.
  if (!memchr(p->name, 0, ROSTER_NAME_SIZE)) out[PILOT_OFS_NAME + ROSTER_NAME_SIZE - 1] = 0;
  put16(out + PILOT_OFS_RESERVED_A, p->reserved_a);
  put32(out + PILOT_OFS_RESERVED_B, p->reserved_b);
  put32(out + PILOT_OFS_TOTAL_SCORE, p->total_score);
  put32(out + PILOT_OFS_RESERVED_C, p->reserved_c);
  put16(out + PILOT_OFS_HISTORY_COUNT, p->history_count);
  put16s(out + PILOT_OFS_DONE, p->done);
  put16s(out + PILOT_OFS_RESULT, p->result);
  put16s(out + PILOT_OFS_RESERVED_D, p->reserved_d);
  put16s(out + PILOT_OFS_RESERVED_E, p->reserved_e);
  put16s(out + PILOT_OFS_HISTORY, p->history);
  put32s(out + PILOT_OFS_SCORE, p->score);
  put32s(out + PILOT_OFS_TIME, p->time);
}

bool pilot_decode(const uint8_t* in, size_t size, PilotFile* p, char* why, size_t why_size) {
  if (!in || size != (size_t)PILOT_FILE_SIZE) {
    return refuse(why, why_size, "a pilot file has %d bytes, this one %zu", PILOT_FILE_SIZE, size);
  }
  int16_t count = get16(in + PILOT_OFS_HISTORY_COUNT);
  // The count may equal the number of missions, which is a full history; an entry's slot must stay
  // below it.
  if (count < 0 || count > ROSTER_MISSIONS) return refuse(why, why_size, "history count %d is not 0 to 100", count);
  // Checks the entries past the count too, so unused ones must also hold a valid slot number; the
  // zeros of a cleared pilot pass.
  for (int i = 0; i < ROSTER_MISSIONS; i++) {
    int16_t slot = get16(in + PILOT_OFS_HISTORY + 2 * i);
    if (slot < 0 || slot >= ROSTER_MISSIONS) {
      return refuse(why, why_size, "history entry %d names slot %d, not 0 to 99", i, slot);
    }
  }
  memcpy(p->name, in + PILOT_OFS_NAME, ROSTER_NAME_SIZE);
  if (!memchr(p->name, 0, ROSTER_NAME_SIZE)) p->name[ROSTER_NAME_SIZE - 1] = 0;
  p->reserved_a = get16(in + PILOT_OFS_RESERVED_A);
  p->reserved_b = get32(in + PILOT_OFS_RESERVED_B);
  p->total_score = get32(in + PILOT_OFS_TOTAL_SCORE);
  p->reserved_c = get32(in + PILOT_OFS_RESERVED_C);
  p->history_count = count;
  get16s(in + PILOT_OFS_DONE, p->done);
  get16s(in + PILOT_OFS_RESULT, p->result);
  get16s(in + PILOT_OFS_RESERVED_D, p->reserved_d);
  get16s(in + PILOT_OFS_RESERVED_E, p->reserved_e);
  get16s(in + PILOT_OFS_HISTORY, p->history);
  get32s(in + PILOT_OFS_SCORE, p->score);
  get32s(in + PILOT_OFS_TIME, p->time);
  return true;
}

// ---- Records --------------------------------------------------------------------------------

bool records_save() {
  // The refused flag is tested first, so defaults standing in for an unreadable file never reach
  // the disk.
  if (g_records_refused) {
    fail_refused(k_records_file_name);
    return false;
  }
  uint8_t bytes[RECORDS_FILE_SIZE];
  records_encode(&g_records, bytes);
  return write_player_file(k_records_file_name, bytes, sizeof bytes);
}

// True only when an existing file was read and accepted. A first run returns false even though the
// defaults were written without trouble.
bool records_load() {
  uint8_t bytes[RECORDS_FILE_SIZE];
  char path[FILE_HOST_PATH_MAX];
  ReadResult got = read_player_file(k_records_file_name, bytes, sizeof bytes, path, sizeof path);
  if (got == READ_MISSING) {
    records_reset();
    return false;
  }
  RecordsFile loaded;
  char why[160];
  if (got == READ_OK && !records_decode(bytes, sizeof bytes, &loaded, why, sizeof why)) {
    fail("%s: %s; the file is left as it is", path, why);
    // Joins the path of a file that could not be read, so both end with defaults in memory and
    // saving blocked.
    got = READ_REFUSED;
  }
  if (got == READ_REFUSED) {
    // Not records_reset, which would clear the flag and write over the refused file.
    records_defaults();
    g_records_refused = 255;
    return false;
  }
  g_records = loaded;
  // The holders are not part of the file, so those in memory would belong to the records just
  // replaced.
  memset(g_best_score_holder, 0, sizeof g_best_score_holder);
  memset(g_best_time_holder, 0, sizeof g_best_time_holder);
  g_records_refused = 0;
  return true;
}

// Clears the flag before saving, as records_save would refuse otherwise. This deliberately gives
// up a refused file; the result tells whether the new one was written.
bool records_reset() {
  records_defaults();
  g_records_refused = 0;
  return records_save();
}

// ---- Pilots ---------------------------------------------------------------------------------

bool roster_save_pilot() {
  char name[64];
  if (!pilot_file_name(name, sizeof name)) return false;
  if (g_pilot_refused) {
    fail_refused(name);
    return false;
  }
  uint8_t bytes[PILOT_FILE_SIZE];
  pilot_encode(&g_pilot, bytes);
  return write_player_file(name, bytes, sizeof bytes);
}

bool roster_load_pilot() {
  char name[64];
  if (!pilot_file_name(name, sizeof name)) {
    pilot_defaults();
    // Blocks saving even if the index is put right afterwards: these defaults belong to no pilot,
    // so a load or a reset must come first.
    g_pilot_refused = 255;
    return false;
  }
  uint8_t bytes[PILOT_FILE_SIZE];
  char path[FILE_HOST_PATH_MAX];
  ReadResult got = read_player_file(name, bytes, sizeof bytes, path, sizeof path);
  if (got == READ_MISSING) {
    // Needed before the reset, which keeps the name in memory: without it a new pilot would take
    // the name of the one loaded before.
    pilot_defaults();
    roster_reset_pilot();
    return false;
  }
  PilotFile loaded;
  char why[160];
  if (got == READ_OK && !pilot_decode(bytes, sizeof bytes, &loaded, why, sizeof why)) {
    fail("%s: %s; the file is left as it is", path, why);
    got = READ_REFUSED;
  }
  if (got == READ_REFUSED) {
    pilot_defaults();
    g_pilot_refused = 255;
    return false;
  }
  g_pilot = loaded;
  g_pilot_refused = 0;
  return true;
}

// Wipes the current pilot's progress but not the name, then writes the file at once, even over one
// that was refused.
bool roster_reset_pilot() {
  pilot_clear_keeping_name();
  g_pilot_refused = 0;
  return roster_save_pilot();
}
