// Tag-value lists: the setup-string parser, the dump and the comparison.
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "r3d/core/r3d_fixed.h"
#include "r3d/core/r3d_error.h"
#include "r3d/core/r3d_lexer.h"
#include "r3d/core/r3d_object.h"
#include "r3d/core/r3d_tags.h"

// Turns setup text into a tag-value list, and prints, compares and measures such lists. The parser
// reads one item at a time: the kind of the value token selects a set of allowed types, and a
// registry lookup by base name and types then yields the tag and the form to store. Pairs and
// copied strings share the caller's buffer. Dump and comparison go the other way and ask the
// registry for a tag's type, to learn whether its value word is a number or a pointer to follow.
#define R3D_SOURCE "r3d_tagval"

// The letters must be lower case, as the parser folds its input before comparing. The long names
// carry no type suffix, because the lookup compares base names.
const char* const g_r3d_tagval_abbreviations[4][2] = {
    {"b", "PIXEL_BITS"},
    {"h", "HEIGHT"},
    {"m", "PIXEL_TYPE"},
    {"w", "WIDTH"},
};

namespace {

// The parser's keywords: the two truth values.
constexpr int32_t KW_FALSE = 128;
constexpr int32_t KW_TRUE = 129;
const LexKeyword s_keywords[] = {{"false", KW_FALSE}, {"true", KW_TRUE}};

// The value types that each kind of value token may set.
const uint32_t s_types_ident[] = {R3D_TT_TAG};
const uint32_t s_types_string[] = {R3D_TT_TEXT, R3D_TT_CTEXT};
const uint32_t s_types_int[] = {R3D_TT_BOOL, R3D_TT_INT, R3D_TT_I8,  R3D_TT_U8,    R3D_TT_I16,
                                R3D_TT_U16,  R3D_TT_I32, R3D_TT_U32, R3D_TT_FIXED, R3D_TT_FLOAT};
// A minus sign rules out the boolean and unsigned types: name=-5 finds no tag when that base
// exists only as U8, and the item is dropped.
const uint32_t s_types_negative[] = {R3D_TT_INT, R3D_TT_I8, R3D_TT_I16, R3D_TT_I32, R3D_TT_FIXED, R3D_TT_FLOAT};
const uint32_t s_types_real[] = {R3D_TT_FIXED, R3D_TT_FLOAT};
const uint32_t s_types_truth[] = {R3D_TT_BOOL};
const uint32_t s_types_bare[] = {R3D_TT_BOOL, R3D_TT_NONE};
// The value a bare boolean name gets (the true keyword's code).
constexpr intptr_t BARE_BOOLEAN_VALUE = KW_TRUE;

// N comes from the array, so a type can be added to a set without touching a count. When one base
// has several allowed types, the newest tag wins.
template <size_t N>
uint32_t lookup(uint32_t* type, const char* name, const uint32_t (&types)[N]) {
  return r3d_tag_lookup_base(type, name, types, int32_t(N));
}


// An integer converted to the form of the tag's type.
intptr_t integer_value(uint32_t type, long long n) {
  // Going through unsigned makes numbers that are out of range wrap instead of being refused: 300
  // becomes 44 as U8, and 200 becomes -56 as I8.
  const uint64_t u = uint64_t(n);
  switch (type) {
    case R3D_TT_BOOL: return n != 0 ? 1 : 0;
    case R3D_TT_I8: return int8_t(uint8_t(u));
    case R3D_TT_U8: return intptr_t(u & 0xFF);
    case R3D_TT_I16: return int16_t(uint16_t(u));
    case R3D_TT_U16: return intptr_t(u & 0xFFFF);
    case R3D_TT_I32: return int32_t(uint32_t(u));
    case R3D_TT_U32: return intptr_t(u & 0xFFFFFFFFu);
    // 16.16 fixed point: 3 becomes 196608. Only the low 16 bits of the number survive the shift,
    // so 32768 comes out as -2147483648.
    case R3D_TT_FIXED: return int32_t(uint32_t(u) << 16);
    case R3D_TT_FLOAT: return r3d_tv_from_float(float(n));
    default: return intptr_t(n);
  }
}

}  // namespace

// Repeated names give repeated pairs; nothing is merged. String values point into out itself, so
// the buffer has to outlive the list, and a bytewise copy of it would still point at the old one.
int32_t r3d_tagval_parse(TagValue* out, size_t out_size, const char* text) {
  if (!out || out_size < sizeof(TagValue)) return R3D_OK;
  // The 2 is the number of rows in s_keywords and has to follow it.
  Lexer* lexer = r3d_lex_allocate(s_keywords, 2);
  if (!lexer) return R3D_ERR_NO_MEMORY;
  if (r3d_lex_push_string(lexer, text ? text : "", "setup") != R3D_OK) {
    r3d_lex_free(lexer);
    return R3D_ERR_NO_MEMORY;
  }
  // Pairs grow from the start, strings from the end; room excludes the end pair.
  TagValue* pair = out;
  char* strings = reinterpret_cast<char*>(out) + out_size;
  // The size check at the top keeps this from wrapping. With 16-byte pairs, a 64-byte buffer
  // leaves 48 bytes, enough for three pairs.
  size_t room = out_size - sizeof(TagValue);
  r3d_lex_advance(lexer);
  for (;;) {
    while (lexer->token_kind == ',') r3d_lex_advance(lexer);
    // A token that is not a name ends the parse, and so does a lack of room; the items after it
    // are left out without a report. Commas between items are optional.
    if (lexer->token_kind != LEX_IDENT || room < sizeof(TagValue)) break;
    // The name is copied because lexer->text holds the value's text once the lexer has moved on.
    char name[40];
    r3d_fmt_print(name, "%s", lexer->text);
    // Setting bit 0x20 folds a letter to lower case, so W=640 sets WIDTH. The loop runs on after a
    // match and tests the expanded name too, so a long name must not start with the letter of a
    // later row; PIXEL_BITS tests as p, which no row has.
    if (name[1] == 0)
      for (const auto& abbreviation : g_r3d_tagval_abbreviations)
        if ((name[0] | 0x20) == abbreviation[0][0]) r3d_fmt_print(name, "%s", abbreviation[1]);
    r3d_lex_advance(lexer);
    uint32_t tag = 0;
    uint32_t type = 0;
    intptr_t value = 0;
    bool valid = false;
    if (lexer->token_kind == ':' || lexer->token_kind == '=') {
      r3d_lex_advance(lexer);
      bool negative = false;
      if (lexer->token_kind == '-') {
        negative = true;
        r3d_lex_advance(lexer);
      }
      switch (lexer->token_kind) {
        case LEX_IDENT:
          if (!negative && (tag = lookup(&type, name, s_types_ident))) {
            // Unlike the name on the left, the value is matched against full tag names, suffix
            // included. No match gives 0, and the item is dropped although its own tag was found.
            value = intptr_t(r3d_tag_find(lexer->text));
            valid = value != 0;
          }
          break;
        case LEX_STRING:
          if (!negative && (tag = lookup(&type, name, s_types_string))) {
            const size_t length = std::strlen(lexer->text) + 1;
            // Both the text with its terminator and this item's pair have to fit. With 48 bytes of
            // room and 16-byte pairs, "abc" needs 20; 4 go to the copy and 16 to the pair, leaving
            // 28.
            if (room >= sizeof(TagValue) + length) {
              strings -= length;
              std::memcpy(strings, lexer->text, length);
              room -= length;
              value = r3d_tv_from_ptr(strings);
              valid = true;
            }
          }
          break;
        case LEX_INT: {
          const long long n = negative ? -static_cast<long long>(lexer->token_value) : lexer->token_value;
          tag = negative ? lookup(&type, name, s_types_negative) : lookup(&type, name, s_types_int);
          if (tag) {
            value = integer_value(type, n);
            valid = true;
          }
          break;
        }
        case LEX_REAL: {
          const double f = negative ? -double(r3d_lex_token_float(lexer)) : double(r3d_lex_token_float(lexer));
          if ((tag = lookup(&type, name, s_types_real))) {
            value = type == R3D_TT_FIXED ? intptr_t(r3d_fixed_of_double(f)) : r3d_tv_from_float(float(f));
            valid = true;
          }
          break;
        }
        case KW_TRUE:
        case KW_FALSE:
          if (!negative && (tag = lookup(&type, name, s_types_truth))) {
            value = lexer->token_kind == KW_TRUE ? 1 : 0;
            valid = true;
          }
          break;
        default: lexer->on_error(lexer, "bad value"); break;
      }
      // One token is consumed whether or not it was a usable value. In "w=,h=480" the second
      // comma-separated item survives: the comma is taken as the bad value of w, and parsing
      // resumes at h.
      if (lexer->token_kind != LEX_END) r3d_lex_advance(lexer);
    } else if ((tag = lookup(&type, name, s_types_bare))) {
      // A bare boolean stores 129 where name=true stores 1, so a reader has to test for nonzero
      // rather than for 1.
      value = type == R3D_TT_BOOL ? BARE_BOOLEAN_VALUE : 0;
      valid = true;
    }
    if (valid) {
      pair->tag = tag;
      pair->value = value;
      pair++;
      room -= sizeof(TagValue);
    } else {
      lexer->on_error(lexer, "item dropped");
    }
  }
  // The space for this pair was kept out of room from the start, so it is there even when the
  // buffer is full.
  pair->tag = 0;
  pair->value = 0;
  r3d_lex_free(lexer);
  return R3D_OK;
}

// ---- dump ----

namespace {

// The outermost list has depth 0, so up to nine levels are written; a deeper list shows only its
// heading line. The limit also ends the recursion when a list contains itself.
constexpr int DUMP_DEPTH_MAX = 8;

struct Dump {
  const char* prefix;
  R3dLineFn callback;
  void* user;
};

void line_out(const Dump& d, const char* format, ...) __attribute__((format(printf, 2, 3)));
void line_out(const Dump& d, const char* format, ...) {
  char line[256];
  int n = r3d_fmt_print(line, "%s", d.prefix);
  va_list args;
  va_start(args, format);
  r3d_fmt_vprint_sized(line + n, sizeof line - size_t(n), format, args);
  va_end(args);
  // The line lives on this stack frame, so the callback must copy what it wants to keep. Its
  // return value is ignored, so it cannot stop the dump.
  d.callback(line, d.user);
}

// Rows of a vector or matrix value: cols values a row.
void dump_rows(const Dump& d, size_t index, const char* name, const void* data, int rows, int cols, bool fixed,
               bool integer) {
  if (!data) {
    line_out(d, "[%zu] %s = null", index, name);
    return;
  }
  const auto* words = static_cast<const uint8_t*>(data);
  for (int r = 0; r < rows; r++) {
    char text[200];
    size_t used = 0;
    for (int c = 0; c < cols && used < sizeof text; c++) {
      uint32_t bits;
      // Values lie row after row: in an M23, written as 3 rows of 2, row 2 column 1 is at byte (2
      // * 2 + 1) * 4 = 20. memcpy avoids any demand on the alignment of the data.
      std::memcpy(&bits, words + (size_t(r) * size_t(cols) + size_t(c)) * 4, 4);
      double v = integer ? double(int32_t(bits))
                 : fixed ? double(int32_t(bits)) / 65536.0
                         : double(std::bit_cast<float>(bits));
      used += size_t(r3d_fmt_print_sized(text + used, sizeof text - used, c ? " %g" : "%g", v));
    }
    line_out(d, "[%zu] %s row %d: %s", index, name, r, text);
  }
}

void dump_list(const TagValue* list, const Dump& d, int depth) {
  if (!list) return;
  for (size_t i = 0; list[i].tag != 0; i++) {
    const TagValue& p = list[i];
    const TagEntry* e = r3d_tag_entry(p.tag);
    // Without an entry the type is unknown, so the value is shown as a raw word and not followed
    // as a pointer.
    if (!e) {
      line_out(d, "[%zu] ? 0x%08x 0x%llx", i, unsigned(p.tag), static_cast<unsigned long long>(p.value));
      continue;
    }
    const char* name = e->identifier;
    const intptr_t v = p.value;
    switch (e->value_type) {
      case R3D_TT_NONE: line_out(d, "[%zu] %s", i, name); break;
      case R3D_TT_BOOL: line_out(d, "[%zu] %s = %s", i, name, v ? "true" : "false"); break;
      case R3D_TT_INT:
      case R3D_TT_I8:
      case R3D_TT_I16:
      case R3D_TT_I32: line_out(d, "[%zu] %s = %lld", i, name, static_cast<long long>(v)); break;
      case R3D_TT_U8:
      case R3D_TT_U16:
      case R3D_TT_U32:
        line_out(d, "[%zu] %s = %llu (0x%llx)", i, name, static_cast<unsigned long long>(v),
                 static_cast<unsigned long long>(v));
        break;
      case R3D_TT_TAG: {
        const char* value_name = r3d_tag_identifier(uint32_t(v));
        line_out(d, "[%zu] %s = %s", i, name, value_name ? value_name : "?");
        break;
      }
      case R3D_TT_FIXED: line_out(d, "[%zu] %s = %g", i, name, double(int32_t(uint32_t(v))) / 65536.0); break;
      case R3D_TT_FLOAT: line_out(d, "[%zu] %s = %g", i, name, double(r3d_tv_float(v))); break;
      // A full turn is 65536, so 16384 prints as 90 deg. The 16-bit cast drops whole turns.
      case R3D_TT_ANGLE: line_out(d, "[%zu] %s = %g deg", i, name, double(uint16_t(v)) * 360.0 / 65536.0); break;
      case R3D_TT_COLOUR:
        // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0xFF8000 gives r 255 g 128
        // b 0. Higher bits are not shown.
        line_out(d, "[%zu] %s = r %u g %u b %u", i, name, unsigned(v >> 16) & 0xFF, unsigned(v >> 8) & 0xFF,
                 unsigned(v) & 0xFF);
        break;
      case R3D_TT_OBJECT: {
        DriverObject* object = r3d_tv_ptr<DriverObject>(v);
        const char* id = object ? r3d_obj_identifier(object) : nullptr;
        const char* cls = object ? r3d_tag_identifier(r3d_obj_class_tag(object)) : nullptr;
        line_out(d, "[%zu] %s = %s (%s)", i, name, id ? id : "?", cls ? cls : "?");
        break;
      }
      case R3D_TT_V2I: dump_rows(d, i, name, r3d_tv_ptr<void>(v), 1, 2, false, true); break;
      case R3D_TT_V3I: dump_rows(d, i, name, r3d_tv_ptr<void>(v), 1, 3, false, true); break;
      case R3D_TT_V4I: dump_rows(d, i, name, r3d_tv_ptr<void>(v), 1, 4, false, true); break;
      case R3D_TT_V2X: dump_rows(d, i, name, r3d_tv_ptr<void>(v), 1, 2, true, false); break;
      case R3D_TT_V3X: dump_rows(d, i, name, r3d_tv_ptr<void>(v), 1, 3, true, false); break;
      case R3D_TT_V4X: dump_rows(d, i, name, r3d_tv_ptr<void>(v), 1, 4, true, false); break;
      case R3D_TT_V2F: dump_rows(d, i, name, r3d_tv_ptr<void>(v), 1, 2, false, false); break;
      case R3D_TT_V3F: dump_rows(d, i, name, r3d_tv_ptr<void>(v), 1, 3, false, false); break;
      case R3D_TT_V4F: dump_rows(d, i, name, r3d_tv_ptr<void>(v), 1, 4, false, false); break;
      case R3D_TT_M23X: dump_rows(d, i, name, r3d_tv_ptr<void>(v), 3, 2, true, false); break;
      case R3D_TT_M34X: dump_rows(d, i, name, r3d_tv_ptr<void>(v), 4, 3, true, false); break;
      case R3D_TT_M44X: dump_rows(d, i, name, r3d_tv_ptr<void>(v), 4, 4, true, false); break;
      case R3D_TT_M23F: dump_rows(d, i, name, r3d_tv_ptr<void>(v), 3, 2, false, false); break;
      case R3D_TT_M34F: dump_rows(d, i, name, r3d_tv_ptr<void>(v), 4, 3, false, false); break;
      case R3D_TT_M44F: dump_rows(d, i, name, r3d_tv_ptr<void>(v), 4, 4, false, false); break;
      case R3D_TT_TEXT:
      case R3D_TT_CTEXT: {
        const char* t = r3d_tv_ptr<const char>(v);
        line_out(d, "[%zu] %s = %s%s%s", i, name, t ? "\"" : "", t ? t : "null", t ? "\"" : "");
        break;
      }
      case R3D_TT_OBJLIST:
      case R3D_TT_TAGLIST:
      case R3D_TT_INTLIST: {
        const intptr_t* items = r3d_tv_ptr<const intptr_t>(v);
        line_out(d, "[%zu] %s:", i, name);
        // A zero item ends the array, so an integer list cannot carry 0 as an element. A null
        // array prints its heading alone.
        for (size_t k = 0; items && items[k]; k++) {
          if (e->value_type == R3D_TT_TAGLIST) {
            const char* t = r3d_tag_identifier(uint32_t(items[k]));
            line_out(d, "  (%zu) %s", k, t ? t : "?");
          } else if (e->value_type == R3D_TT_OBJLIST) {
            const char* t = r3d_obj_identifier(r3d_tv_ptr<DriverObject>(items[k]));
            line_out(d, "  (%zu) %s", k, t ? t : "?");
          } else {
            line_out(d, "  (%zu) %lld", k, static_cast<long long>(items[k]));
          }
        }
        break;
      }
      case R3D_TT_TAGVAL:
        line_out(d, "[%zu] %s:", i, name);
        if (depth < DUMP_DEPTH_MAX) dump_list(r3d_tv_ptr<const TagValue>(v), d, depth + 1);
        break;
      default: line_out(d, "[%zu] %s = 0x%llx", i, name, static_cast<unsigned long long>(v)); break;
    }
  }
}

// A null list equals only another null, not an empty list. Testing for a difference before the end
// keeps both pointers within the shorter list: {3, 5, 0} and {3, 0} part at the second item.
bool lists_equal(const intptr_t* a, const intptr_t* b) {
  if (!a || !b) return a == b;
  for (;; a++, b++) {
    if (*a != *b) return false;
    if (*a == 0) return true;
  }
}

}  // namespace

void r3d_tagval_dump(const TagValue* list, const char* prefix, R3dLineFn callback, void* user) {
  R3D_ASSERT(callback != nullptr);
  if (!callback) return;
  dump_list(list, Dump{prefix ? prefix : "", callback, user}, 0);
}

int32_t r3d_tagval_equal(const TagValue* a, const TagValue* b) {
  if (!a && !b) return 1;
  if (!a || !b) return 0;
  for (;; a++, b++) {
    // Comparing tags before testing for the end also settles lists of unequal length, since the
    // end pair's 0 differs from the longer list's tag.
    if (a->tag != b->tag) return 0;
    if (a->tag == 0) return 1;
    const uint32_t type = r3d_tag_type(a->tag);
    bool same;
    if (type == R3D_TT_NONE) {
      same = true;
    } else if (size_t bytes = r3d_tag_type_data_size(type)) {
      const void* pa = r3d_tv_ptr<const void>(a->value);
      const void* pb = r3d_tv_ptr<const void>(b->value);
      // The comparison is by bytes, so float components 0.0 and -0.0 count as different. A null
      // pointer matches only null.
      same = pa && pb ? std::memcmp(pa, pb, bytes) == 0 : pa == pb;
    } else if (type == R3D_TT_TEXT || type == R3D_TT_CTEXT) {
      const char* ta = r3d_tv_ptr<const char>(a->value);
      const char* tb = r3d_tv_ptr<const char>(b->value);
      same = ta && tb ? std::strcmp(ta, tb) == 0 : ta == tb;
    } else if (type == R3D_TT_OBJLIST || type == R3D_TT_TAGLIST || type == R3D_TT_INTLIST) {
      same = lists_equal(r3d_tv_ptr<const intptr_t>(a->value), r3d_tv_ptr<const intptr_t>(b->value));
    } else {
      // Nested tag-value lists and objects end up here, so they are equal only when both words
      // hold the same pointer.
      same = a->value == b->value;
    }
    if (!same) return 0;
  }
}

int32_t r3d_tagval_walk(void*, const TagValue* list) {
  if (list)
    while (list->tag) list++;
  return 0;
}

// The end pair is not counted, so a copy of the list needs room for one pair more than this. A
// null list gives 0.
size_t r3d_tagval_length(const TagValue* list) {
  size_t n = 0;
  if (list)
    while (list[n].tag) n++;
  return n;
}
