// Whole-text-file loader and the sequence-table loader of the stroke font.
#include "gfx/textfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx/file_error.h"

// Reads text files into blocks the caller owns, and turns a sequence text into the stroke font's
// table of glyph strings. A caller asks for the size, allocates that much and then loads; each
// loader reads through a temporary heap copy that it frees itself. seqtab_load walks the text with
// a SeqReader, checks tokens with seqtab_parse_token, then hands each record's tokens to
// seqtab_pack_tokens, which writes the bytes. A size of 0 means failure, since an empty file
// already gives 1.
int32_t file_size_plus_one(const char* path) {
  long length = gfx_file_length(path, TEXT_FILE_MAX, "file");
  return length < 0 ? 0 : (int32_t)length + 1;
}

void* file_load_whole(const char* path, void* buffer, int32_t capacity, int32_t* size_out) {
  if (!buffer) return gfx_file_fail(path, "no buffer given"), nullptr;
  size_t size = 0;
  uint8_t* data = gfx_read_whole_file(path, TEXT_FILE_MAX, &size);
  if (!data) return nullptr;
  // The negative test comes first because the cast would turn such a capacity into a huge one. A
  // 100-byte file needs a capacity of 101.
  if (capacity < 0 || size + 1 > (size_t)capacity) {
    std::free(data);
    return gfx_file_fail(path, "file of %zu bytes does not fit a buffer of %d", size, capacity), nullptr;
  }
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (size) memcpy(out, data, size);
  out[size] = 0;
  std::free(data);
  if (size_out) *size_out = (int32_t)size;
  return buffer;
}

int32_t seqtab_size(const char*) { return SEQTAB_BLOCK_BYTES; }

static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

static bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A decimal number of at most four digits at *p, moving *p past it; -1 when there is none.
static int32_t read_small_number(const char** p) {
  const char* s = *p;
  int32_t v = 0, digits = 0;
  while (*s >= '0' && *s <= '9') {
    // Four digits keep v at 9999 or less, so it cannot overflow; on failure *p has not moved.
    if (++digits > 4) return -1;
    v = v * 10 + (*s++ - '0');
  }
  if (digits == 0) return -1;
  *p = s;
  return v;
}

const char* seqtab_parse_token(const char** p, uint8_t* byte_out) {
  const char* s = *p;
  if (!is_letter(*s)) return "a token starts with a letter";
  char letter = *s++;
  int32_t column = read_small_number(&s);
  if (column < 0 || *s != ',') return "a token is a letter, a column, a comma and a row";
  s++;
  int32_t row = read_small_number(&s);
  if (row < 0 || (*s != 0 && !is_space(*s))) return "a token is a letter, a column, a comma and a row";
  if (column > 7) return "column outside 0..7";
  if (row > 15) return "row outside 0..15";
  // "U2,5" gives 80 + 4 + 1 = 85. Only a capital U sets the pen bit; a small u draws.
  uint8_t byte = (uint8_t)(((row << 4) & 0xF0) | ((column << 1) & 0x0E) | (letter == 'U' ? 1 : 0));
  if (byte == 0) return "a line drawn to column 0, row 0 cannot be stored (its byte ends the glyph)";
  *byte_out = byte;
  *p = s;
  return nullptr;
}

int32_t seqtab_pack_tokens(int32_t count, const char* text, uint8_t* out, int32_t capacity) {
  // One byte stays reserved for the NUL, so a count of 0 still needs a capacity of 1.
  if (count < 0 || capacity < 1 || count > capacity - 1) return -1;
  const char* p = text;
  for (int32_t i = 0; i < count; i++) {
    while (*p == ' ') p++;
    if (seqtab_parse_token(&p, &out[i])) return -1;
  }
  out[count] = 0;
  return count;
}

// Reading position in the sequence text, with the line for messages.
struct SeqReader {
  const char* p;
  int32_t line;
};

static void skip_space(SeqReader* r) {
  while (is_space(*r->p)) {
    // Fields stop before the line end, so a message still names the line of the field just read.
    if (*r->p == '\n') r->line++;
    r->p++;
  }
}

// A whitespace-delimited field copied into out (cap bytes); false at the end of the text
// or when the field is longer than cap - 1.
static bool next_field(SeqReader* r, char* out, size_t cap) {
  skip_space(r);
  size_t n = 0;
  while (*r->p && !is_space(*r->p)) {
    // Leaves the reader in the middle of the field, so the caller must give up after a false.
    if (n + 1 >= cap) return false;
    out[n++] = *r->p++;
  }
  out[n] = 0;
  return n > 0;
}

static bool parse_count(const char* field, int32_t* out) {
  const char* p = field;
  int32_t v = read_small_number(&p);
  // The whole field must be digits: "12a" is refused.
  if (v < 0 || *p) return false;
  *out = v;
  return true;
}

void* seqtab_load(const char* path, void* block, int32_t capacity, int32_t*) {
  if (!block || (uintptr_t)block % alignof(uint8_t*) != 0)
    return gfx_file_fail(path, "the sequence table block is missing or not aligned"), nullptr;
  // The least a table can take is all the pointers plus one NUL per code: 1152 bytes with 8-byte
  // pointers.
  if (capacity < SEQTAB_STRINGS_OFFSET + SEQTAB_CODES)
    return gfx_file_fail(path, "a block of %d bytes cannot hold a sequence table", capacity), nullptr;
  size_t size = 0;
  uint8_t* data = gfx_read_whole_file(path, SEQTAB_FILE_MAX, &size);
  if (!data) return nullptr;
  // The text as a C string, and room to join one record's tokens (never longer than the file).
  char* text = static_cast<char*>(std::malloc(2 * (size + 1)));
  if (!text) {
    std::free(data);
    return gfx_file_fail(path, "out of memory"), nullptr;
  }
  if (size) memcpy(text, data, size);
  text[size] = 0;
  std::free(data);
  char* joined = text + size + 1;

  uint8_t* bytes = static_cast<uint8_t*>(block);
  uint8_t** table = reinterpret_cast<uint8_t**>(bytes);
  uint8_t* strings = bytes + SEQTAB_STRINGS_OFFSET;
  const uint8_t* end = bytes + capacity;
  SeqReader r{text, 1};
  bool ok = true;
  char field[32];
  for (int32_t code = 0; ok && code < SEQTAB_CODES; code++) {
    int32_t record_code = -1, count = -1;
    if (!next_field(&r, field, sizeof field)) {
      ok = gfx_file_fail(path, "ends after %d of %d records", code, SEQTAB_CODES);
      break;
    }
    if (!parse_count(field, &record_code) || record_code != code) {
      ok = gfx_file_fail(path, "line %d: record %d has the code \"%s\"", r.line, code, field);
      break;
    }
    if (!next_field(&r, field, sizeof field) || !parse_count(field, &count)) {
      ok = gfx_file_fail(path, "line %d: record %d has no usable token count", r.line, code);
      break;
    }
    // The tokens, each checked, joined with single spaces.
    size_t n = 0;
    // A count that is too large runs into the next record's code, which is no letter. One that is
    // too small leaves a token where the next record expects its code.
    for (int32_t t = 0; t < count; t++) {
      skip_space(&r);
      const char* start = r.p;
      uint8_t byte;
      const char* why = *r.p ? seqtab_parse_token(&r.p, &byte) : "the file ends";
      if (why) {
        ok = gfx_file_fail(path, "line %d: record %d, token %d of %d: %s", r.line, code, t + 1, count, why);
        break;
      }
      if (t) joined[n++] = ' ';
      memcpy(joined + n, start, (size_t)(r.p - start));
      n += (size_t)(r.p - start);
    }
    if (!ok) break;
    joined[n] = 0;
    int32_t room = (int32_t)(end - strings);
    // The tokens have already passed the same parser, so only a lack of room can fail here.
    if (seqtab_pack_tokens(count, joined, strings, room) < 0) {
      ok = gfx_file_fail(path, "record %d: the strokes do not fit the %d-byte table", code, capacity);
      break;
    }
    table[code] = strings;
    // Steps over the NUL too, so the next glyph starts right behind it.
    strings += count + 1;
  }
  // Success and every break arrive here; joined lies in the same allocation and goes with it.
  // After a failure the block may hold the records packed so far.
  std::free(text);
  return ok ? block : nullptr;
}
