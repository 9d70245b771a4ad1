// The text encoding of chunk files: one item a line, lengths in lines.
//
// A chunk header is "*KEYWORD length" (a chunk id without keyword: "*0x3D length"). A
// record is a line "record IDENTIFIER" followed by one line per member: the member
// type's keyword, the value, and the member's name after the value padded to 40
// characters; nested records indent their member lines by two more spaces. A count is
// "count N", a name 'name "TEXT"', a block "units N", "unit_size U" and lines of up to
// 32 bytes: the offset of the line's first byte in hexadecimal and the bytes as pairs of
// hexadecimal digits. Texts are quoted; a double quote, a backslash and control
// characters in them are escaped (\", \\, \xHH); a null text is the word null.
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "r3d/core/r3d_block.h"
#include "r3d/core/r3d_chunk.h"
#include "r3d/core/r3d_error.h"

// Writes and reads chunk contents as lines of text and offers this as two tables of operations.
// Writing formats each item and sends it through put_line, which counts contents lines in
// cf->chunk_written. Reading pulls a line into cf->line with next_line, which uses up
// cf->chunk_left, then split cuts it into a keyword and a value that the parse functions check.
// Lengths must be known before a header is written, so the size functions have to predict the
// lines exactly. A problem found in the input is reported through r3d_cfile_violation, and
// cf->failed stops further reading.
#define R3D_SOURCE "r3d_cftext"

namespace {

constexpr const char* KW_RECORD = "record";
constexpr const char* KW_COUNT = "count";
constexpr const char* KW_UNITS = "units";
constexpr const char* KW_UNIT_SIZE = "unit_size";
constexpr const char* KW_NAME = "name";
constexpr const char* KW_NULL = "null";
constexpr int VALUE_PAD = 40;
// Writer, size function and reader share this number. The reader demands full lines of exactly
// this many bytes, so changing it makes files with longer blocks unreadable.
constexpr size_t BYTES_PER_LINE = 32;


// ---- writing ----

// Writes one line (and its line end). Contents lines count into the chunk.
void put_line(ChunkFile* cf, const char* text, bool contents = true) {
  // Only the chunk header passes contents as false: the length in a header counts the lines after
  // it, not its own.
  if (contents) cf->chunk_written++;
  const size_t n = std::strlen(text);
  if (r3d_cfile_write_bytes(cf, text, n)) r3d_cfile_write_bytes(cf, "\n", 1);
}

// A text in quotes with its escapes, into out (room for R3D_CFILE_TEXT_MAX x 4 + 3).
void quote(const char* s, char* out, size_t size) {
  // Null becomes the bare word null without quotes, which keeps it apart from the quoted text
  // "null" and from an empty text.
  if (!s) {
    std::snprintf(out, size, "%s", KW_NULL);
    return;
  }
  size_t o = 0;
  out[o++] = '"';
  // The 6 leaves room for one escape of four characters, the closing quote and the ending zero.
  for (size_t i = 0; s[i] && i < R3D_CFILE_TEXT_MAX && o + 6 < size; i++) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out[o++] = '\\';
      out[o++] = char(c);
    } else if (c < 0x20 || c == 0x7F) {
      // A raw line feed would split the item over two lines, so it is written as \x0A. Bytes from
      // 0x80 up are written unchanged.
      o += size_t(std::snprintf(out + o, size - o, "\\x%02X", unsigned(c)));
    } else {
      out[o++] = char(c);
    }
  }
  out[o++] = '"';
  out[o] = 0;
}

// A decimal that reads back to the same double (or float).
void put_double(char* out, size_t size, double v) { std::snprintf(out, size, "%.17g", v); }
// Nine significant digits tell any two floats apart, as seventeen do for doubles: 0.1f is written
// as 0.100000001.
void put_float(char* out, size_t size, float v) { std::snprintf(out, size, "%.9g", double(v)); }

// Returns the name of the first entry with this value, or null if the table is null or has no such
// entry.
const char* enum_name(const RecordEnum* table, uint32_t value) {
  for (int32_t i = 0; table && i < table->count; i++)
    if (table->values[i].value == value) return table->values[i].name;
  return nullptr;
}

// Writes keyword, value and, if there is one, the member's name. The type indexes the keyword
// table, so callers must have dropped negative types. The name is for human readers: split stops
// at the end of the value and never looks at it.
void member_line(ChunkFile* cf, int32_t depth, int32_t type, const char* value, const char* name) {
  char line[R3D_CFILE_LINE_SIZE];
  int n = r3d_fmt_print(line, "%*s%s %s", 4 + 2 * depth, "", g_r3d_member_type_keywords[type], value);
  if (name) {
    const int length = int(std::strlen(value));
    // A value of 3 characters gets 37 blanks and then the separating one. A value of 40 or more
    // gets only that one, so value and name stay apart.
    const int pad = length < VALUE_PAD ? VALUE_PAD - length : 0;
    r3d_fmt_print_sized(line + n, sizeof line - size_t(n), "%*s %s", pad, "", name);
  }
  put_line(cf, line);
}

// Counts the lines record_put writes: one per member, and for a nested record its own line plus
// those of its members. A record with one integer and a nested record of two members takes 1 + 1 +
// 2 = 4 lines.
uint32_t record_lines(ChunkFile* cf, const RecordTemplate* tmpl, int32_t depth) {
  if (!tmpl || depth > R3D_CFILE_NEST_MAX) {
    r3d_err_assert("record template nested at most 16 deep", R3D_SOURCE, __LINE__);
    return 0;
  }
  uint32_t lines = 0;
  for (int32_t i = 0; i < tmpl->member_count; i++) {
    const int32_t t = r3d_cfile_member_type(cf, tmpl->members[i].type);
    // Members passed over when writing must be left out here too, or the length in the chunk
    // header would be too large.
    if (t < 0) continue;
    lines++;
    if (t == R3D_MT_STRUCT)
      lines += record_lines(cf, static_cast<const RecordTemplate*>(tmpl->members[i].sub), depth + 1);
  }
  return lines;
}

// Formats each member's value into v and hands it to member_line. Nested records write their own
// line first and then call this function one level deeper.
void record_put(ChunkFile* cf, const RecordTemplate* tmpl, const uint8_t* record, int32_t depth) {
  if (!tmpl || depth > R3D_CFILE_NEST_MAX) {
    r3d_err_assert("record template nested at most 16 deep", R3D_SOURCE, __LINE__);
    return;
  }
  for (int32_t i = 0; i < tmpl->member_count && !cf->failed; i++) {
    const RecordMember& m = tmpl->members[i];
    const uint8_t* p = record + m.offset;
    const int32_t t = r3d_cfile_member_type(cf, m.type);
    if (t < 0) continue;
    // Sized for the longest quoted text, where each character becomes a four-character escape,
    // with the quotes and the ending zero.
    char v[R3D_CFILE_TEXT_MAX * 4 + 8];
    switch (t) {
      case R3D_MT_I8: r3d_fmt_print(v, "%d", int(r3d_load<int8_t>(p))); break;
      case R3D_MT_U8: r3d_fmt_print(v, "%u", unsigned(r3d_load<uint8_t>(p))); break;
      case R3D_MT_I16: r3d_fmt_print(v, "%d", int(r3d_load<int16_t>(p))); break;
      case R3D_MT_U16: r3d_fmt_print(v, "%u", unsigned(r3d_load<uint16_t>(p))); break;
      case R3D_MT_I32: r3d_fmt_print(v, "%d", int(r3d_load<int32_t>(p))); break;
      case R3D_MT_U32: r3d_fmt_print(v, "%u", unsigned(r3d_load<uint32_t>(p))); break;
      // Dividing by 65536 is exact in a double, so the value printed with 17 digits reads back to
      // the same raw number.
      case R3D_MT_FIXED: put_double(v, sizeof v, double(r3d_load<int32_t>(p)) / 65536.0); break;
      // Angles are 16-bit fractions of a full turn and are written in degrees: 16384 becomes 90.
      case R3D_MT_ANGLE: put_double(v, sizeof v, double(r3d_load<uint16_t>(p)) * 360.0 / 65536.0); break;
      case R3D_MT_FLOAT:
      case R3D_MT_SFRAC_F:
      case R3D_MT_UFRAC_F: put_float(v, sizeof v, r3d_load<float>(p)); break;
      case R3D_MT_DOUBLE: put_double(v, sizeof v, r3d_load<double>(p)); break;
      case R3D_MT_SFRAC16: put_double(v, sizeof v, double(r3d_load<int16_t>(p)) / 32768.0); break;
      case R3D_MT_UFRAC16: put_double(v, sizeof v, double(r3d_load<uint16_t>(p)) / 65536.0); break;
      case R3D_MT_ENUM8:
      case R3D_MT_ENUM16:
      case R3D_MT_ENUM32: {
        // The load must match the width of the member; a wider one would take in bytes of its
        // neighbours.
        const uint32_t value = t == R3D_MT_ENUM8    ? r3d_load<uint8_t>(p)
                               : t == R3D_MT_ENUM16 ? r3d_load<uint16_t>(p)
                                                    : r3d_load<uint32_t>(p);
        const char* name = enum_name(static_cast<const RecordEnum*>(m.sub), value);
        // The text holds only the name, so a value without one cannot be written and is reported
        // instead.
        if (!name) {
          r3d_cfile_violation(cf, "%s: value %u is not in the enumeration", m.name ? m.name : tmpl->identifier,
                              unsigned(value));
          return;
        }
        r3d_fmt_print(v, "%s", name);
        break;
      }
      case R3D_MT_STRING: quote(r3d_load<const char*>(p), v, sizeof v); break;
      case R3D_MT_COLOUR: {
        const uint32_t c = r3d_load<uint32_t>(p);
        // 0xFF8000 is written as 255,128,0; the top byte of the word is left out.
        r3d_fmt_print(v, "%u,%u,%u", unsigned(c >> 16) & 0xFF, unsigned(c >> 8) & 0xFF, unsigned(c) & 0xFF);
        break;
      }
      case R3D_MT_FIXED2:
      case R3D_MT_FIXED3:
      case R3D_MT_FIXED4:
      case R3D_MT_FLOAT2:
      case R3D_MT_FLOAT3:
      case R3D_MT_FLOAT4: {
        // Relies on the fixed vector types being numbered below the float ones, and on each group
        // being consecutive: R3D_MT_FIXED3 gives 1 + 2 = 3 components.
        const bool fixed = t <= R3D_MT_FIXED4;
        const int32_t n = t - (fixed ? R3D_MT_FIXED2 : R3D_MT_FLOAT2) + 2;
        size_t o = 0;
        for (int32_t k = 0; k < n; k++) {
          // The comma carries no blank, because split ends an unquoted value at the first one.
          if (k) v[o++] = ',';
          if (fixed)
            put_double(v + o, sizeof v - o, double(r3d_load<int32_t>(p + 4 * k)) / 65536.0);
          else
            put_float(v + o, sizeof v - o, r3d_load<float>(p + 4 * k));
          o += std::strlen(v + o);
        }
        break;
      }
      case R3D_MT_STRUCT: {
        const auto* sub = static_cast<const RecordTemplate*>(m.sub);
        member_line(cf, depth, t, sub ? sub->identifier : "?", m.name);
        record_put(cf, sub, p, depth + 1);
        // The line of a nested record is already out, so the shared member_line call after the
        // switch must not run.
        continue;
      }
      default: continue;
    }
    member_line(cf, depth, t, v, m.name);
  }
}

// The length in lines must be known beforehand. Ids without a keyword are written in hexadecimal
// with a leading 0x, the form text_header_read recognises by its 0.
int32_t text_header_write(ChunkFile* cf, uint32_t id, uint32_t length) {
  r3d_cfile_chunk_begin_write(cf, id, length);
  char line[64];
  if (const char* keyword = r3d_cfile_chunk_keyword(id))
    r3d_fmt_print(line, "*%s %u", keyword, unsigned(length));
  else
    r3d_fmt_print(line, "*0x%02X %u", unsigned(id), unsigned(length));  // no keyword: the id as a number
  put_line(cf, line, false);
  return 0;
}

int32_t text_count_write(ChunkFile* cf, uint32_t n) {
  char line[64];
  r3d_fmt_print(line, "  %s %u", KW_COUNT, unsigned(n));
  put_line(cf, line);
  return 0;
}
// Stands in the tables as the size of a count, which takes a single line.
uint32_t text_one_line(ChunkFile*) { return 1; }
uint32_t text_name_size(ChunkFile*, const char*) { return 1; }

// The identifier is compared when the record is read back, so a template without one writes "?"
// and text_record_read will not accept it.
int32_t text_record_write(ChunkFile* cf, const RecordTemplate* tmpl, const void* record) {
  char line[R3D_CFILE_LINE_SIZE];
  r3d_fmt_print(line, "  %s %s", KW_RECORD, tmpl && tmpl->identifier ? tmpl->identifier : "?");
  put_line(cf, line);
  record_put(cf, tmpl, static_cast<const uint8_t*>(record), 0);
  return 1;
}
uint32_t text_record_size(ChunkFile* cf, const RecordTemplate* tmpl, const void*) {
  // The 1 is for the "record" line above the members.
  return 1 + record_lines(cf, tmpl, 0);
}

// Writes the two lines with unit count and unit size, then the data with each unit in big-endian
// byte order. Elements are taken at a signed distance of stride bytes, and gaps between them are
// not written.
int32_t text_block_write(ChunkFile* cf, const void* data, uint32_t upe, int32_t stride, uint32_t count, uint32_t unit) {
  if (unit > R3D_CFILE_UNIT_MAX) {
    r3d_err_assert("block unit size <= 64", R3D_SOURCE, __LINE__);
    return 0;
  }
  char line[128];
  r3d_fmt_print(line, "  %s %u", KW_UNITS, unsigned(uint64_t(upe) * count));
  put_line(cf, line);
  r3d_fmt_print(line, "  %s %u", KW_UNIT_SIZE, unsigned(unit));
  put_line(cf, line);
  const auto* base = static_cast<const uint8_t*>(data);
  const size_t element = size_t(upe) * unit;
  uint8_t bytes[BYTES_PER_LINE];
  size_t used = 0;
  uint64_t offset = 0;
  // Writes the collected bytes as one line and moves the offset on. After a full line at 000000
  // the next one starts at 000020.
  auto flush = [&]() {
    int n = r3d_fmt_print(line, "  %06llX ", static_cast<unsigned long long>(offset));
    for (size_t i = 0; i < used; i++) n += r3d_fmt_print_sized(line + n, sizeof line - size_t(n), "%02X", bytes[i]);
    put_line(cf, line);
    offset += used;
    used = 0;
  };
  // A unit size of zero has no data, and the test also keeps the inner loop from stepping by zero.
  for (uint32_t e = 0; e < count && unit; e++) {
    const uint8_t* src = base + ptrdiff_t(e) * stride;
    for (size_t u = 0; u < element; u += unit)
      for (uint32_t b = 0; b < unit; b++) {
        // Reverses the unit on little-endian machines. Lines are filled by bytes, not units, so a
        // 12-byte unit may run over into the next line.
        bytes[used++] = src[u + (std::endian::native == std::endian::little ? unit - 1 - b : b)];
        if (used == BYTES_PER_LINE) flush();
      }
  }
  if (used) flush();
  return 0;
}
// Data lines are rounded up, and 2 is added for the unit count and unit size. 70 bytes take (70 +
// 31) / 32 = 3 lines of 32, 32 and 6 bytes, 5 in all.
uint32_t text_block_size(ChunkFile*, const void*, uint32_t upe, int32_t, uint32_t count, uint32_t unit) {
  const uint64_t bytes = uint64_t(upe) * count * unit;
  return uint32_t((bytes + BYTES_PER_LINE - 1) / BYTES_PER_LINE + 2);
}

int32_t text_name_write(ChunkFile* cf, const char* text) {
  char v[R3D_CFILE_TEXT_MAX * 4 + 8];
  // A null name is written as an empty one, since text_name_read accepts nothing but a quoted
  // text.
  quote(text ? text : "", v, sizeof v);
  char line[R3D_CFILE_LINE_SIZE];
  r3d_fmt_print(line, "  %s %s", KW_NAME, v);
  put_line(cf, line);
  return 0;
}

// ---- reading ----

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Reads the next line that is not blank into cf->line. Contents lines count against the
// chunk (a line beyond its length is a violation). At the end of the file: false, and a
// violation unless end_ok.
bool next_line(ChunkFile* cf, bool contents, bool end_ok) {
  if (cf->failed) return false;
  for (;;) {
    // Zero means the chunk is used up, while a negative value means no chunk limit applies. The
    // test comes before the read, so the next chunk's header is not consumed by mistake.
    if (contents && cf->chunk_left == 0) {
      r3d_cfile_violation(cf, "chunk %u: contents run past its length", unsigned(cf->chunk_id));
      return false;
    }
    if (!r3d_fs_gets(cf->line, sizeof cf->line, cf->file)) {
      cf->line[0] = 0;
      if (!end_ok) r3d_cfile_violation(cf, "unexpected end of the file in chunk %u", unsigned(cf->chunk_id));
      return false;
    }
    size_t n = std::strlen(cf->line);
    // Counted before the line end is trimmed, so that bytes_done matches what was taken from the
    // file.
    cf->bytes_done += int64_t(n);
    const bool complete = n > 0 && cf->line[n - 1] == '\n';
    // A full buffer without a line end means the line goes on. A short line without one is the
    // last of the file and is accepted.
    if (!complete && n + 1 >= sizeof cf->line) {
      r3d_cfile_violation(cf, "a line longer than %zu characters", sizeof cf->line - 2);
      return false;
    }
    while (n > 0 && (cf->line[n - 1] == '\n' || cf->line[n - 1] == '\r')) cf->line[--n] = 0;
    size_t i = 0;
    while (i < n && is_blank(cf->line[i])) i++;
    // Blank lines use up bytes of the file but none of the chunk's lines, so they may be added by
    // hand without changing the length.
    if (i == n) continue;  // empty lines and lines of blanks are passed over
    // This also runs when contents is false, which is how text_skip uses up a chunk.
    if (cf->chunk_left > 0) cf->chunk_left--;
    return true;
  }
}

// A line split into its first word and its value: a quoted value runs to its closing
// quote (escapes respected), any other to the next blank.
struct Split {
  char word[64];
  // Points into the line that was split, normally cf->line, so it is valid only until the next
  // line is read. It is not zero-ended; length gives its extent, quotes included.
  const char* value;
  size_t length;
  bool quoted;
  bool closed;
};

// For the line  name "a b"  the word is name and the value is "a b" with a length of 5. Whatever
// follows the value is ignored, which is where member names stand.
Split split(const char* line) {
  Split s = {};
  const char* p = line;
  while (is_blank(*p)) p++;
  size_t w = 0;
  while (*p && !is_blank(*p)) {
    // A word over 63 characters is cut, but the scan goes on to its end so that the value still
    // starts at the right place.
    if (w + 1 < sizeof s.word) s.word[w++] = *p;
    p++;
  }
  s.word[w] = 0;
  while (is_blank(*p)) p++;
  s.value = p;
  if (*p == '"') {
    s.quoted = true;
    // A backslash takes the next character with it, so an escaped quote does not end the value.
    // The check for a following character keeps a backslash at the end of the line from stepping
    // past the ending zero.
    const char* q = p + 1;
    while (*q && *q != '"') q += (*q == '\\' && q[1]) ? 2 : 1;
    s.closed = *q == '"';
    s.length = size_t(q - p) + (s.closed ? 1 : 0);
  } else {
    const char* q = p;
    while (*q && !is_blank(*q)) q++;
    s.length = size_t(q - p);
  }
  return s;
}

// Reads a contents line whose first word must be the keyword.
bool keyword_line(ChunkFile* cf, const char* keyword, Split* out) {
  if (!next_line(cf, true, false)) return false;
  *out = split(cf->line);
  if (std::strcmp(out->word, keyword) != 0) {
    r3d_cfile_violation(cf, "chunk %u: '%s' where '%s' belongs", unsigned(cf->chunk_id), out->word, keyword);
    return false;
  }
  return true;
}

// The value as a text of its own (cut to fit).
void value_text(const Split& s, char* out, size_t size) {
  const size_t n = s.length < size - 1 ? s.length : size - 1;
  std::memcpy(out, s.value, n);
  out[n] = 0;
}

// Reads a decimal number within low and high. long long holds the limits of all the 32-bit types,
// signed and unsigned, so one function serves them all.
bool parse_integer(ChunkFile* cf, const Split& s, long long low, long long high, long long* out) {
  char text[64];
  value_text(s, text, sizeof text);
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  // The whole value must be used up: 12x is refused, as is an empty value. errno has to be cleared
  // before the call, because strtoll sets it on overflow but does not reset it.
  if (!text[0] || *end || errno || v < low || v > high) {
    r3d_cfile_violation(cf, "chunk %u: bad integer '%s'", unsigned(cf->chunk_id), text);
    return false;
  }
  *out = v;
  return true;
}

bool parse_unsigned(ChunkFile* cf, const char* text, int base, unsigned long long high, unsigned long long* out) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, base);
  // strtoull accepts a sign and would turn -1 into the largest value, so signs are refused here.
  if (!text[0] || text[0] == '-' || text[0] == '+' || *end || errno || v > high) {
    r3d_cfile_violation(cf, "chunk %u: bad number '%s'", unsigned(cf->chunk_id), text);
    return false;
  }
  *out = v;
  return true;
}

// Numbers separated by commas: exactly n of them. Floats read as floats (so that they
// come back bit for bit), the rest as doubles; finite only unless any is allowed.
bool parse_numbers(ChunkFile* cf, const Split& s, int32_t n, bool as_float, bool finite, double* out) {
  char text[R3D_CFILE_LINE_SIZE];
  value_text(s, text, sizeof text);
  const char* p = text;
  for (int32_t k = 0; k < n; k++) {
    if (k) {
      if (*p != ',') {
        r3d_cfile_violation(cf, "chunk %u: '%s' holds fewer than %d numbers", unsigned(cf->chunk_id), text, int(n));
        return false;
      }
      p++;
    }
    char* end = nullptr;
    // Reading a float through double would round twice, and that can land on a neighbouring float.
    const double v = as_float ? double(std::strtof(p, &end)) : std::strtod(p, &end);
    // end equals p when no number was found, as in an empty value or after a trailing comma.
    if (end == p || (finite && !std::isfinite(v))) {
      r3d_cfile_violation(cf, "chunk %u: bad number in '%s'", unsigned(cf->chunk_id), text);
      return false;
    }
    out[k] = v;
    p = end;
  }
  // Anything after the last number is refused, be it another comma or stray characters.
  if (*p) {
    r3d_cfile_violation(cf, "chunk %u: '%s' holds more than %d numbers", unsigned(cf->chunk_id), text, int(n));
    return false;
  }
  return true;
}

// 1.5 gives 98304. The test is written as a negated range so that NaN, which fails every
// comparison, is refused before the cast.
bool to_fixed(ChunkFile* cf, double v, int32_t* out) {
  const double f = std::trunc(v * 65536.0);
  if (!(f >= -2147483648.0 && f <= 2147483647.0)) {
    r3d_cfile_violation(cf, "chunk %u: %g is out of the fixed-point range", unsigned(cf->chunk_id), v);
    return false;
  }
  *out = int32_t(f);
  return true;
}

// A quoted text with its escapes, at most R3D_CFILE_TEXT_MAX characters kept; or null.
bool parse_text(ChunkFile* cf, const Split& s, char* out, bool* is_null) {
  *is_null = false;
  out[0] = 0;
  if (!s.quoted) {
    if (s.length == std::strlen(KW_NULL) && std::strncmp(s.value, KW_NULL, s.length) == 0) {
      *is_null = true;
      return true;
    }
    r3d_cfile_violation(cf, "chunk %u: a text must be in double quotes", unsigned(cf->chunk_id));
    return false;
  }
  if (!s.closed) {
    r3d_cfile_violation(cf, "chunk %u: a text without its closing quote", unsigned(cf->chunk_id));
    return false;
  }
  size_t n = 0;
  // Runs between the two quotes, which s.length includes.
  for (size_t i = 1; i + 1 < s.length; i++) {
    char c = s.value[i];
    if (c == '\\') {
      // There is always a character here before the closing quote, because split steps over a
      // backslash together with its follower.
      const char e = s.value[++i];
      if (e == '"' || e == '\\') {
        c = e;
      } else if (e == 'x' && i + 2 < s.length && std::isxdigit(static_cast<unsigned char>(s.value[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(s.value[i + 2]))) {
        // The sequence \x41 becomes the letter A. Exactly two digits are taken, so a digit that
        // follows belongs to the text.
        const char hex[3] = {s.value[i + 1], s.value[i + 2], 0};
        c = char(std::strtoul(hex, nullptr, 16));
        i += 2;
      } else {
        r3d_cfile_violation(cf, "chunk %u: a bad escape in a text", unsigned(cf->chunk_id));
        return false;
      }
    }
    // Characters beyond the limit are dropped but still checked for bad escapes.
    if (n < R3D_CFILE_TEXT_MAX) out[n++] = c;
  }
  out[n] = 0;
  return true;
}

// Reads one line per member in template order, each of which must begin with the keyword of the
// member's type. The names at the ends of the lines are not compared, so only the order assigns
// values to members. A failure may leave the record partly filled.
bool record_get(ChunkFile* cf, const RecordTemplate* tmpl, uint8_t* record, int32_t depth) {
  if (!tmpl || depth > R3D_CFILE_NEST_MAX) {
    r3d_err_assert("record template nested at most 16 deep", R3D_SOURCE, __LINE__);
    return false;
  }
  for (int32_t i = 0; i < tmpl->member_count; i++) {
    const RecordMember& m = tmpl->members[i];
    uint8_t* p = record + m.offset;
    const int32_t t = r3d_cfile_member_type(cf, m.type);
    // A type of -1 marks a member without a line in the file, matching what record_put leaves out;
    // other negative types end the read.
    if (t == -1) continue;
    if (t < 0) return false;
    Split s;
    if (!keyword_line(cf, g_r3d_member_type_keywords[t], &s)) return false;
    long long iv = 0;
    // Four places are enough for the largest vector types.
    double d[4] = {};
    switch (t) {
      case R3D_MT_I8:
        if (!parse_integer(cf, s, INT8_MIN, INT8_MAX, &iv)) return false;
        r3d_store<int8_t>(p, int8_t(iv));
        break;
      case R3D_MT_U8:
        if (!parse_integer(cf, s, 0, UINT8_MAX, &iv)) return false;
        r3d_store<uint8_t>(p, uint8_t(iv));
        break;
      case R3D_MT_I16:
        if (!parse_integer(cf, s, INT16_MIN, INT16_MAX, &iv)) return false;
        r3d_store<int16_t>(p, int16_t(iv));
        break;
      case R3D_MT_U16:
        if (!parse_integer(cf, s, 0, UINT16_MAX, &iv)) return false;
        r3d_store<uint16_t>(p, uint16_t(iv));
        break;
      case R3D_MT_I32:
        if (!parse_integer(cf, s, INT32_MIN, INT32_MAX, &iv)) return false;
        r3d_store<int32_t>(p, int32_t(iv));
        break;
      case R3D_MT_U32:
        if (!parse_integer(cf, s, 0, UINT32_MAX, &iv)) return false;
        r3d_store<uint32_t>(p, uint32_t(iv));
        break;
      case R3D_MT_FIXED: {
        int32_t x;
        if (!parse_numbers(cf, s, 1, false, true, d) || !to_fixed(cf, d[0], &x)) return false;
        r3d_store<int32_t>(p, x);
        break;
      }
      case R3D_MT_ANGLE: {
        if (!parse_numbers(cf, s, 1, false, true, d)) return false;
        // The reverse of the writer's formula: 90 gives 16384.
        const double raw = std::trunc(d[0] * 65536.0 / 360.0);
        // Keeps the cast to int64_t defined, also when the multiplication has overflowed to
        // infinity.
        if (!(std::fabs(raw) < 9.0e15)) {
          r3d_cfile_violation(cf, "chunk %u: angle %g is out of range", unsigned(cf->chunk_id), d[0]);
          return false;
        }
        // -90 gives -16384, whose low 16 bits are 49152, the same direction as 270 degrees.
        r3d_store<uint16_t>(p, uint16_t(uint64_t(int64_t(raw)) & 0xFFFF));  // whole turns wrap
        break;
      }
      case R3D_MT_FLOAT:
      case R3D_MT_SFRAC_F:
      case R3D_MT_UFRAC_F:
        // Infinities and NaN are accepted for floats and doubles, unlike for the types that are
        // converted to integers.
        if (!parse_numbers(cf, s, 1, true, false, d)) return false;
        r3d_store<float>(p, float(d[0]));
        break;
      case R3D_MT_DOUBLE:
        if (!parse_numbers(cf, s, 1, false, false, d)) return false;
        r3d_store<double>(p, d[0]);
        break;
      case R3D_MT_SFRAC16: {
        if (!parse_numbers(cf, s, 1, false, true, d)) return false;
        const double v = std::trunc(d[0] * 32768.0);
        // 1.0 gives 32768 and is refused, where the binary encoding would clamp it to 32767.
        if (v < INT16_MIN || v > INT16_MAX) {
          r3d_cfile_violation(cf, "chunk %u: fraction %g is out of range", unsigned(cf->chunk_id), d[0]);
          return false;
        }
        r3d_store<int16_t>(p, int16_t(v));
        break;
      }
      case R3D_MT_UFRAC16: {
        if (!parse_numbers(cf, s, 1, false, true, d)) return false;
        const double v = std::trunc(d[0] * 65536.0);
        // The test follows the rounding toward zero, so a tiny negative value such as -0.00001
        // still passes as 0.
        if (v < 0 || v > UINT16_MAX) {
          r3d_cfile_violation(cf, "chunk %u: fraction %g is out of range", unsigned(cf->chunk_id), d[0]);
          return false;
        }
        r3d_store<uint16_t>(p, uint16_t(v));
        break;
      }
      case R3D_MT_ENUM8:
      case R3D_MT_ENUM16:
      case R3D_MT_ENUM32: {
        // Names must be shorter than 64 characters and free of blanks to be found, because the
        // value is cut to this buffer and ends at the first blank.
        char name[64];
        value_text(s, name, sizeof name);
        const auto* table = static_cast<const RecordEnum*>(m.sub);
        const RecordEnumValue* found = nullptr;
        for (int32_t k = 0; table && k < table->count && !found; k++)
          if (table->values[k].name && std::strcmp(table->values[k].name, name) == 0) found = &table->values[k];
        if (!found) {
          r3d_cfile_violation(cf, "chunk %u: '%s' is not in the enumeration", unsigned(cf->chunk_id), name);
          return false;
        }
        if (t == R3D_MT_ENUM8) r3d_store<uint8_t>(p, uint8_t(found->value));
        if (t == R3D_MT_ENUM16) r3d_store<uint16_t>(p, uint16_t(found->value));
        if (t == R3D_MT_ENUM32) r3d_store<uint32_t>(p, found->value);
        break;
      }
      case R3D_MT_STRING: {
        char text[R3D_CFILE_TEXT_MAX + 1];
        bool is_null = false;
        if (!parse_text(cf, s, text, &is_null)) return false;
        char* copy = nullptr;
        // An empty text gets a copy of its own and only the word null gives a null pointer; the
        // binary encoding returns null for both.
        if (!is_null) {
          copy = r3d_res_strdup(r3d_cfile_parent(cf), text);
          if (!copy) {
            r3d_cfile_violation(cf, "no memory for a text");
            return false;
          }
        }
        r3d_store<char*>(p, copy);
        break;
      }
      case R3D_MT_COLOUR: {
        char text[64];
        value_text(s, text, sizeof text);
        unsigned rgb[3] = {};
        const char* q = text;
        // Takes three decimal numbers from 0 to 255 with single commas between them. Requiring a
        // digit first rules out the signs and blanks that strtoul would accept.
        for (int k = 0; k < 3; k++) {
          if (k && *q++ != ',') q = nullptr;
          char* end = nullptr;
          if (q && std::isdigit(static_cast<unsigned char>(*q))) rgb[k] = unsigned(std::strtoul(q, &end, 10));
          if (!q || !end || end == q || rgb[k] > 255) {
            r3d_cfile_violation(cf, "chunk %u: bad colour '%s'", unsigned(cf->chunk_id), text);
            return false;
          }
          q = end;
        }
        if (*q) {
          r3d_cfile_violation(cf, "chunk %u: bad colour '%s'", unsigned(cf->chunk_id), text);
          return false;
        }
        r3d_store<uint32_t>(p, rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
        break;
      }
      case R3D_MT_FIXED2:
      case R3D_MT_FIXED3:
      case R3D_MT_FIXED4: {
        const int32_t n = t - R3D_MT_FIXED2 + 2;
        if (!parse_numbers(cf, s, n, false, true, d)) return false;
        for (int32_t k = 0; k < n; k++) {
          int32_t x;
          if (!to_fixed(cf, d[k], &x)) return false;
          r3d_store<int32_t>(p + 4 * k, x);
        }
        break;
      }
      case R3D_MT_FLOAT2:
      case R3D_MT_FLOAT3:
      case R3D_MT_FLOAT4: {
        const int32_t n = t - R3D_MT_FLOAT2 + 2;
        if (!parse_numbers(cf, s, n, true, false, d)) return false;
        for (int32_t k = 0; k < n; k++) r3d_store<float>(p + 4 * k, float(d[k]));
        break;
      }
      case R3D_MT_STRUCT: {
        const auto* sub = static_cast<const RecordTemplate*>(m.sub);
        char id[128];
        value_text(s, id, sizeof id);
        // The identifier in the file must match the template expected here, so a different kind of
        // record is caught before its members are read.
        if (!sub || !sub->identifier || std::strcmp(id, sub->identifier) != 0) {
          r3d_cfile_violation(cf, "chunk %u: record '%s' where '%s' belongs", unsigned(cf->chunk_id), id,
                              sub && sub->identifier ? sub->identifier : "?");
          return false;
        }
        if (!record_get(cf, sub, p, depth + 1)) return false;
        break;
      }
      default: break;
    }
  }
  return !cf->failed;
}

// Reads and drops lines (each counts against the chunk), stopping early at the end of
// the file.
int32_t text_skip(ChunkFile* cf, uint32_t length) {
  for (uint32_t i = 0; i < length && !cf->failed; i++)
    if (!next_line(cf, false, true)) {
      // The file ended early; clearing the rest stops a later header read from trying to skip it
      // again.
      if (cf->chunk_left > 0) cf->chunk_left = 0;
      break;
    }
  return 0;
}

// Returns the chunk id, or -1 at the end of the file or on a violation; cf->failed tells the two
// apart. Unread lines of the previous chunk are passed over first.
int32_t text_header_read(ChunkFile* cf, uint32_t* length) {
  *length = 0;
  if (cf->failed) return -1;
  if (cf->chunk_left > 0) text_skip(cf, uint32_t(cf->chunk_left));
  // The header belongs to no chunk, so the limit is lifted and its line is not counted.
  cf->chunk_left = -1;
  if (!next_line(cf, false, true)) return -1;
  const Split s = split(cf->line);
  if (s.word[0] != '*') {
    r3d_cfile_violation(cf, "'%s' where a chunk header belongs", s.word);
    return -1;
  }
  unsigned long long id = 0;
  // A leading 0 marks an id given as a number. Base 0 lets strtoull go by the prefix, so 0x3D
  // reads as 61. The upper limit keeps the returned id from turning negative.
  if (s.word[1] == '0') {
    if (!parse_unsigned(cf, s.word + 1, 0, INT32_MAX, &id)) return -1;
  } else {
    // The count itself is no valid index and so serves as the mark for "not found".
    id = R3D_CHUNK_KEYWORD_COUNT;
    for (uint32_t k = 0; k < R3D_CHUNK_KEYWORD_COUNT; k++)
      if (std::strcmp(s.word + 1, g_r3d_chunk_keywords[k]) == 0) id = k;
    if (id == R3D_CHUNK_KEYWORD_COUNT) {
      r3d_cfile_violation(cf, "unknown chunk keyword '%s'", s.word + 1);
      return -1;
    }
  }
  char text[32];
  value_text(s, text, sizeof text);
  unsigned long long len = 0;
  // Every line of a chunk takes at least one byte of the file.
  if (!parse_unsigned(cf, text, 10, UINT32_MAX, &len)) return -1;
  if (int64_t(len) > r3d_cfile_bytes_left(cf)) {
    r3d_cfile_violation(cf, "chunk %u: %llu lines, the file has %lld bytes left", unsigned(id), len,
                        static_cast<long long>(r3d_cfile_bytes_left(cf)));
    return -1;
  }
  r3d_cfile_chunk_begin_read(cf, uint32_t(id), uint32_t(len));
  *length = uint32_t(len);
  return int32_t(id);
}

// Each counted item takes at least one line of the chunk.
uint32_t text_count_read(ChunkFile* cf) {
  Split s;
  if (!keyword_line(cf, KW_COUNT, &s)) return 0;
  char text[32];
  value_text(s, text, sizeof text);
  unsigned long long n = 0;
  if (!parse_unsigned(cf, text, 10, UINT32_MAX, &n)) return 0;
  // chunk_left counts lines and the file bytes, but a line takes at least one byte, so the smaller
  // of the two is a valid upper limit.
  int64_t room = r3d_cfile_bytes_left(cf);
  if (cf->chunk_left >= 0 && cf->chunk_left < room) room = cf->chunk_left;
  if (int64_t(n) > room) {
    r3d_cfile_violation(cf, "chunk %u: count %llu, the chunk has %lld lines left", unsigned(cf->chunk_id), n,
                        static_cast<long long>(room));
    return 0;
  }
  return uint32_t(n);
}

// Checks the "record" line and its identifier before the members are read. Returns 1 on success
// and 0 on failure.
int32_t text_record_read(ChunkFile* cf, const RecordTemplate* tmpl, void* record) {
  Split s;
  if (!keyword_line(cf, KW_RECORD, &s)) return 0;
  char id[128];
  value_text(s, id, sizeof id);
  if (!tmpl || !tmpl->identifier || std::strcmp(id, tmpl->identifier) != 0) {
    r3d_cfile_violation(cf, "chunk %u: record '%s' where '%s' belongs", unsigned(cf->chunk_id), id,
                        tmpl && tmpl->identifier ? tmpl->identifier : "?");
    return 0;
  }
  return record_get(cf, tmpl, static_cast<uint8_t*>(record), 0) ? 1 : 0;
}

// Gives 0 to 15, or -1 for any other character, including the ending zero of a line.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads the unit count, the unit size and the data lines. On entry capacity holds the room in
// buffer, on success the units read; it is zeroed at once so that a failure leaves 0. Returns null
// on failure.
void* text_block_read(ChunkFile* cf, void* buffer, uint32_t* capacity, uint32_t unit, uint32_t class_id) {
  const uint32_t have = capacity ? *capacity : 0;
  if (capacity) *capacity = 0;
  Split s;
  char text[32];
  unsigned long long units = 0, file_unit = 0;
  if (!keyword_line(cf, KW_UNITS, &s)) return nullptr;
  value_text(s, text, sizeof text);
  if (!parse_unsigned(cf, text, 10, UINT32_MAX, &units)) return nullptr;
  if (!keyword_line(cf, KW_UNIT_SIZE, &s)) return nullptr;
  value_text(s, text, sizeof text);
  if (!parse_unsigned(cf, text, 10, UINT32_MAX, &file_unit)) return nullptr;
  if (file_unit != unit) {
    r3d_cfile_violation(cf, "chunk %u: unit size %llu, expected %u", unsigned(cf->chunk_id), file_unit, unsigned(unit));
    return nullptr;
  }
  const uint64_t bytes = uint64_t(units) * unit;
  // Must round up as text_block_size does, without the two lines already read.
  const uint64_t lines = (bytes + BYTES_PER_LINE - 1) / BYTES_PER_LINE;
  // Each byte takes two digits of the file, each line of 32 bytes one line of the chunk.
  if ((cf->chunk_left >= 0 && lines > uint64_t(cf->chunk_left)) || bytes > uint64_t(r3d_cfile_bytes_left(cf)) / 2) {
    r3d_cfile_violation(cf, "chunk %u: a block of %llu bytes does not fit the chunk", unsigned(cf->chunk_id),
                        static_cast<unsigned long long>(bytes));
    return nullptr;
  }
  uint8_t* out = r3d_cfile_block_target(cf, buffer, units, have, bytes, class_id);
  if (!out) return nullptr;
  uint64_t done = 0;
  while (done < bytes) {
    if (!next_line(cf, true, false)) break;
    s = split(cf->line);
    unsigned long long offset = 0;
    if (!parse_unsigned(cf, s.word, 16, UINT64_MAX, &offset)) break;
    // Offsets must follow on without a gap, so a missing, repeated or misplaced line is noticed.
    // After one full line the next must begin with 20 in hexadecimal.
    if (offset != done) {
      r3d_cfile_violation(cf, "chunk %u: a data line at offset %llx, expected %llx", unsigned(cf->chunk_id), offset,
                          static_cast<unsigned long long>(done));
      break;
    }
    // Only the last line may be shorter: of 70 bytes, 64 are done after two lines and the third
    // must hold 6, which is 12 digits.
    const uint64_t want = bytes - done < BYTES_PER_LINE ? bytes - done : BYTES_PER_LINE;
    // With the length checked first, the digits read below lie within the value.
    bool good = s.length == want * 2;
    for (uint64_t i = 0; good && i < want; i++) {
      const int hi = hex_digit(s.value[2 * i]), lo = hex_digit(s.value[2 * i + 1]);
      good = hi >= 0 && lo >= 0;
      if (good) out[done + i] = uint8_t(hi << 4 | lo);
    }
    if (!good) {
      r3d_cfile_violation(cf, "chunk %u: a bad data line at offset %llx", unsigned(cf->chunk_id),
                          static_cast<unsigned long long>(done));
      break;
    }
    done += want;
  }
  // Each break above follows a reported violation, so cf->failed covers them all. Only a block
  // obtained here is released; a buffer passed in stays the caller's.
  if (cf->failed) {
    if (!buffer) r3d_res_free(out);
    return nullptr;
  }
  // The digits are in big-endian order, so each unit is turned to native order once the whole
  // block is in.
  if constexpr (std::endian::native == std::endian::little) r3d_swap_block(out, size_t(units), unit);
  if (capacity) *capacity = uint32_t(units);
  return out;
}

char* text_name_read(ChunkFile* cf, char* buffer) {
  // Set first so that an early return leaves an empty text. The buffer needs room for
  // R3D_CFILE_TEXT_MAX + 1 characters.
  buffer[0] = 0;
  Split s;
  if (!keyword_line(cf, KW_NAME, &s)) return buffer;
  bool is_null = false;
  // parse_text would accept the bare word null, which has no meaning for a name, so unquoted
  // values are refused before it.
  if (!s.quoted) {
    r3d_cfile_violation(cf, "chunk %u: a name must be in double quotes", unsigned(cf->chunk_id));
    return buffer;
  }
  parse_text(cf, s, buffer, &is_null);
  return buffer;
}

}  // namespace

// Matched to the fields of ChunkFileOps by position. The size functions depend on the template and
// the data rather than on the direction, so both tables hold the same ones.
const ChunkFileOps g_r3d_cfile_text_read = {
    nullptr,
    text_skip,
    r3d_cfile_no_header_write,
    text_header_read,
    r3d_cfile_no_count_write,
    text_count_read,
    text_one_line,
    r3d_cfile_no_record_write,
    text_record_read,
    text_record_size,
    r3d_cfile_no_block_write,
    text_block_read,
    text_block_size,
    r3d_cfile_no_name_write,
    text_name_read,
    text_name_size,
};

const ChunkFileOps g_r3d_cfile_text_write = {
    nullptr,
    r3d_cfile_nop2,
    text_header_write,
    r3d_cfile_no_header_read,
    text_count_write,
    r3d_cfile_no_count_read,
    text_one_line,
    text_record_write,
    r3d_cfile_no_record_read,
    text_record_size,
    text_block_write,
    r3d_cfile_no_block_read,
    text_block_size,
    text_name_write,
    r3d_cfile_no_name_read,
    text_name_size,
};
