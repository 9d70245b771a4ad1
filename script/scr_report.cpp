// Tracing cells back to their source lines: the markers around a cell, the text of a
// line read again from its file (a game file through the pack it came from, a host file
// or text in memory), the run-time error report and the HUD's current-line text.
#include <cstdio>
#include <cstring>

#include "res/file.h"
#include "script/interp.h"
#include "script/scr.h"

namespace {
constexpr size_t LINE_TEXT_MAX = 255;

bool is_marker(const ScriptCell* c, const ScriptCell* limit) {
  return c->code == TOK_LINE && c + 1 < limit && c[1].code == TOK_LINE_FILE;
}

// Copies up to LINE_TEXT_MAX characters of one line, tabs as spaces, without its break.
void copy_line(const char* from, size_t available, char* out, size_t size) {
  size_t n = 0;
  for (size_t i = 0; i < available && i < LINE_TEXT_MAX && n + 1 < size; i++) {
    char c = from[i];
    if (c == '\n' || c == '\r' || c == 0) break;
    out[n++] = c == '\t' ? ' ' : c;
  }
  out[n] = 0;
}

bool read_from_stream(FILE* f, long base, uint32_t size, int32_t offset, char* out, size_t out_size) {
  if ((uint32_t)offset >= size || fseek(f, base + offset, SEEK_SET) != 0) return false;
  char buf[LINE_TEXT_MAX + 1];
  size_t want = size - (uint32_t)offset < LINE_TEXT_MAX ? size - (uint32_t)offset : LINE_TEXT_MAX;
  size_t got = fread(buf, 1, want, f);
  copy_line(buf, got, out, out_size);
  return true;
}

// The last line text read for the HUD, and where it came from.
int32_t s_cached_offset = -1;
char s_cached_file[SCR_SOURCE_NAME_SIZE];
char s_cached_text[LINE_TEXT_MAX + 1];
}  // namespace

const ScriptCell* scr_marker_after(const ScriptCell* cell) {
  if (!cell || !g_scr_tokens_base) return nullptr;
  for (const ScriptCell* c = cell; c < g_scr_tokens_next; c++) {
    if (is_marker(c, g_scr_tokens_next)) return c;
  }
  return nullptr;
}

const ScriptCell* scr_marker_before(const ScriptCell* cell) {
  if (!cell || !g_scr_tokens_base || cell <= g_scr_tokens_base) return nullptr;
  if (cell > g_scr_tokens_next) cell = g_scr_tokens_next;
  for (const ScriptCell* c = cell - 1; c >= g_scr_tokens_base; c--) {
    if (c + 1 < cell && is_marker(c, g_scr_tokens_next)) return c;
    if (c == g_scr_tokens_base) break;
  }
  return nullptr;
}

bool scr_source_line_text(int32_t source, int32_t offset, char* buffer, size_t size) {
  if (!buffer || size == 0) return false;
  buffer[0] = 0;
  if (source < 0 || source >= g_scr_source_count || offset < 0) return false;
  const ScrSource* s = &g_scr_sources[source];
  switch (s->kind) {
    case SCR_SOURCE_MEMORY:
      if ((uint32_t)offset >= s->size) return false;
      copy_line(s->text + offset, s->size - (uint32_t)offset, buffer, size);
      return true;
    case SCR_SOURCE_HOST: {
      FILE* f = fopen(s->name, "rb");
      if (!f) return false;
      long end = -1;
      if (fseek(f, 0, SEEK_END) == 0) end = ftell(f);
      bool ok = end >= 0 && read_from_stream(f, 0, (uint32_t)end, offset, buffer, size);
      fclose(f);
      return ok;
    }
    default: {
      // The same lookup that opened it: the pack first, then the loose file.
      uint32_t data_size = 0;
      FILE* f = file_open(s->pack, s->name, &data_size);
      if (!f) return false;
      long base = ftell(f);
      bool ok = base >= 0 && read_from_stream(f, base, data_size, offset, buffer, size);
      fclose(f);
      return ok;
    }
  }
}

void scr_cell_location(const ScriptCell* cell, char* out, size_t size) {
  if (!out || size == 0) return;
  const ScriptCell* m = scr_marker_before(cell);
  if (m) {
    snprintf(out, size, "%s:%d", scr_marker_file(m), (int)scr_marker_line(m) + 2);
  } else {
    snprintf(out, size, "script");
  }
}

void scr_error_at_line(const char* message, const ScriptCell* cell) {
  // The marker before the failing cell is that of the line before it (or the file's
  // start marker), and holds the offset where the failing line begins.
  const ScriptCell* m = scr_marker_before(cell);
  char text[LINE_TEXT_MAX + 1] = "";
  char report[1024];
  if (m) {
    scr_source_line_text(scr_marker_source(m), scr_marker_offset(m), text, sizeof text);
    scr_format_report(report, sizeof report, scr_marker_file(m), scr_marker_line(m) + 2, text, message);
  } else {
    scr_format_report(report, sizeof report, "script", 0, nullptr, message);
  }
  scr_fatal(report);
}

void scr_current_source_line(char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  buffer[0] = 0;
  if (!g_scr_line_file) return;
  if (g_scr_line_offset != s_cached_offset || strcmp(g_scr_line_file, s_cached_file) != 0) {
    s_cached_offset = g_scr_line_offset;
    snprintf(s_cached_file, sizeof s_cached_file, "%s", g_scr_line_file);
    if (!scr_source_line_text(g_scr_line_source, g_scr_line_offset, s_cached_text, sizeof s_cached_text)) {
      s_cached_text[0] = 0;
    }
  }
  snprintf(buffer, size, "%s", s_cached_text);
}
