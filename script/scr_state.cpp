// The shared script state: the arenas' cursors, the presentation-block tables, the table
// of compiled source files, the fatal report path, and the mark and reset of it all at
// the level boundaries.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "app/dbg.h"
#include "res/file.h"
#include "script/hooks.h"
#include "script/interp.h"
#include "script/scr.h"
#include "script/sym.h"

// Cells are handed out from base towards end, and next is the first free one, so the marker
// searches stop there. The mark is where next returns at a reset: cells below it outlive a level,
// and those from it up are reused. The heap's four pointers below work the same way.
ScriptCell* g_scr_tokens_base;
ScriptCell* g_scr_tokens_end;
ScriptCell* g_scr_tokens_next;
ScriptCell* g_scr_tokens_mark;
uint8_t* g_scr_heap_base;
uint8_t* g_scr_heap_end;
uint8_t* g_scr_heap_next;
uint8_t* g_scr_heap_mark;

char g_scr_line[SCR_LINE_SIZE];
uint32_t g_scr_source_size;
uint32_t g_scr_source_offset;
const char* const g_scr_delimiters = " \t\r\n";
const char g_scr_string_separator = ' ';
const uint8_t k_scr_comment_bytes[3] = {'/', '/', 0};

ScriptCell* g_scr_block_starts[SCR_BLOCKS];
ScriptCell* g_scr_block_marks[SCR_BLOCKS];
ScriptCell* g_scr_block_resumes[SCR_BLOCKS];
int16_t g_scr_block_count;
int16_t g_scr_block_index;
uint8_t g_scr_block_request;

ScrSource g_scr_sources[SCR_SOURCES_MAX];
int32_t g_scr_source_count;

ScrDiagSink g_scr_diag_sink;
void* g_scr_diag_context;
bool g_scr_warnings = true;
ScrCompileStats g_scr_compile_stats;

namespace {
constexpr int32_t RESETS_MAX = 16;
void (*s_resets[RESETS_MAX])();
int32_t s_reset_count;
void (*s_name_releases[RESETS_MAX])();
int32_t s_name_release_count;
// Count of sources at the mark; entries with a lower index stay valid across resets.
int32_t s_sources_mark;
}  // namespace

void scr_format_report(char* out, size_t size, const char* file, int32_t line, const char* text, const char* message) {
  if (!out || size == 0) return;
  int n;
  // A line of 0 or less drops the number, so a cell with no marker before it reports as "script:
  // message".
  if (file && line > 0) {
    n = snprintf(out, size, "%s:%d: %s", file, (int)line, message ? message : "");
  } else if (file) {
    n = snprintf(out, size, "%s: %s", file, message ? message : "");
  } else {
    n = snprintf(out, size, "%s", message ? message : "");
  }
  // snprintf returns the length it wanted, so n >= size means the report was already cut short,
  // and size - n would wrap round. With size 1024 and n 40, the source text starts at out + 40,
  // over the terminator, with 984 bytes left.
  if (n >= 0 && (size_t)n < size && text && text[0]) snprintf(out + n, size - (size_t)n, "\n    %s", text);
}

void (*g_scr_fatal_catch)(const char* report);

void scr_fatal(const char* report) {
  // A catcher that returns does not stop the failure: sys_fatal still runs after it.
  if (g_scr_fatal_catch) g_scr_fatal_catch(report);
  sys_fatal(report);
}

namespace {
// Adds fn to the table once; false when the table is full.
bool register_once(void (**table)(), int32_t* count, void (*fn)()) {
  if (!fn) return false;
  for (int32_t i = 0; i < *count; i++) {
    // A repeated registration counts as success, even when the table is full, and the function
    // still runs once per reset.
    if (table[i] == fn) return true;
  }
  if (*count >= RESETS_MAX) return false;
  table[(*count)++] = fn;
  return true;
}
}  // namespace

bool scr_register_reset(void (*fn)()) { return register_once(s_resets, &s_reset_count, fn); }

bool scr_register_level_names_release(void (*fn)()) {
  return register_once(s_name_releases, &s_name_release_count, fn);
}

// Whatever exists at this call survives each later reset. It has to come before the first reset of
// an initialised script, which copies these marks back into the cursors.
void scr_mark_builtins() {
  g_scr_tokens_mark = g_scr_tokens_next;
  g_scr_heap_mark = g_scr_heap_next;
  g_scr_symbol_keep = g_scr_symbol_count;
  s_sources_mark = g_scr_source_count;
}

void scr_reset() {
  scr_decoded_forget();
  if (scr_is_initialised()) {
    // These run while the level's symbols and cells are still in place, before the cursors go
    // back.
    for (int32_t i = 0; i < s_name_release_count; i++) s_name_releases[i]();
    // A start-up name that a level gave a value in the level's cells or heap (a text, say)
    // gets its own bytes back: those cells and bytes are reused by the next level.
    for (int32_t i = 0; i < g_scr_symbol_keep; i++) {
      ScriptSymbol* s = &g_scr_symbols[i];
      uintptr_t v = (uintptr_t)s->value;
      // The range includes the mark and excludes the end. With a mark of 0x5000 and an end of
      // 0x9000, a value of 0x5000 is replaced and 0x4ff0 is kept.
      bool level_heap = v >= (uintptr_t)g_scr_heap_mark && v < (uintptr_t)g_scr_heap_end;
      bool level_cells = v >= (uintptr_t)g_scr_tokens_mark && v < (uintptr_t)g_scr_tokens_end;
      if (level_heap || level_cells) s->value = (intptr_t)s->data;
    }
    g_scr_tokens_next = g_scr_tokens_mark;
    g_scr_heap_next = g_scr_heap_mark;
    scr_symbols_truncate(g_scr_symbol_keep);
    g_scr_source_count = s_sources_mark;
  }
  // From here on the reset also runs when the script was never initialised.
  file_names_reset();
  g_scr_current = nullptr;
  scr_forget_current_instruction();
  // A null file makes scr_current_source_line return empty text, and a source of -1 is refused by
  // scr_source_line_text.
  g_scr_line_file = nullptr;
  g_scr_line_offset = 0;
  g_scr_line_source = -1;

  g_scr_wait_countdown = 0;
  g_mission_clock = 0;
  g_clock_stopped = 0;
  g_mission_score = 0;
  g_watched_hits = 0;
  g_speech_countdown = 0;
  g_script_countdown = 0;
  g_script_countdown_seconds = 0;
  g_scr_stage = -1;
  g_scr_stage_hud = -1;
  g_scr_absolute = 255;
  g_scr_skip_waits = 0;
  g_origin_shift = Vec3{0, 0, 0};

  memset(g_scr_block_starts, 0, sizeof g_scr_block_starts);
  memset(g_scr_block_marks, 0, sizeof g_scr_block_marks);
  memset(g_scr_block_resumes, 0, sizeof g_scr_block_resumes);
  g_scr_block_count = 0;
  g_scr_block_index = 0;
  g_scr_block_request = 0;
  g_msgbox_open = 0;

  for (ScriptSymbol* s :
       {g_sym_last_object, g_sym_last_node, g_sym_last_resource, g_sym_last_waypoint, g_sym_player, g_sym_player_b}) {
    // The loop over the kept symbols only repairs values that point into the arenas, so these are
    // cleared separately.
    if (s) s->value = 0;
  }

  g_scr_call_depth = -1;
  g_scr_trigger_idle = 255;
  g_scr_trigger_depth = 0;
  g_spawn_group_is_saved = 0;

  if (g_scr_hooks.dialogue_stop_all) g_scr_hooks.dialogue_stop_all();
  if (g_scr_hooks.run.wait_clear) g_scr_hooks.run.wait_clear();
  if (g_scr_hooks.stats_reset) g_scr_hooks.stats_reset();
  if (g_scr_hooks.tracked_clear) g_scr_hooks.tracked_clear();
  // Runs last and in order of registration, so each function sees the shared state already
  // cleared, and what it sets there stays.
  for (int32_t i = 0; i < s_reset_count; i++) s_resets[i]();
}
