// Tag templates: the table that says which tags an object answers and accepts, each
// mapped to a member of the object with a conversion between the member's form and the
// tag's value form.
//
// Conversions that hand out data (vectors, matrices, texts, lists) write it into the
// caller's buffer and give its address as the value. Each such conversion needs the
// number of bytes given under R3dConvKind and moves the buffer on by that need rounded
// up to sizeof(intptr_t), so that the values of a list query stay aligned; the size
// queries count the rounded needs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "r3d/core/r3d_tags.h"

// Conversion kinds (member in the object <-> value of the pair).
enum R3dConvKind : int16_t {
  R3D_CONV_CONST = 1,   // get: the extra word; not settable
  R3D_CONV_CUSTOM = 2,  // the extra word points to a TmplCustom record
  R3D_CONV_I32 = 3,     // a signed 32-bit member (an entry's own word: whole)
  R3D_CONV_WORDS2 = 4,  // 2, 3, 4, 6, 12, 16 4-byte words copied (8 ... 64 bytes)
  R3D_CONV_WORDS3 = 5,
  R3D_CONV_WORDS4 = 6,
  R3D_CONV_WORDS6 = 7,
  R3D_CONV_WORDS12 = 8,
  R3D_CONV_WORDS16 = 9,
  R3D_CONV_I8 = 10,  // signed 8-bit member, widened; set stores the low 8 bits
  R3D_CONV_I16 = 11,
  R3D_CONV_U8 = 12,
  R3D_CONV_U16 = 13,
  R3D_CONV_FLOAT_AS_FIXED = 14,  // a float member as 16.16
  R3D_CONV_FIXED_AS_FLOAT = 15,  // a 16.16 member as a float
  R3D_CONV_FLOATS2_AS_FIXED = 16,
  R3D_CONV_FIXEDS2_AS_FLOAT = 17,
  R3D_CONV_FLOATS3_AS_FIXED = 18,
  R3D_CONV_FIXEDS3_AS_FLOAT = 19,
  R3D_CONV_FLOATS4_AS_FIXED = 20,
  R3D_CONV_FIXEDS4_AS_FLOAT = 21,
  R3D_CONV_FLOATS6_AS_FIXED = 22,
  R3D_CONV_FIXEDS6_AS_FLOAT = 23,
  R3D_CONV_FLOATS12_AS_FIXED = 24,
  R3D_CONV_FIXEDS12_AS_FLOAT = 25,
  R3D_CONV_FLOATS16_AS_FIXED = 26,
  R3D_CONV_FIXEDS16_AS_FLOAT = 27,
  R3D_CONV_TEXT = 28,       // the text the member (char*) points to; set copies at most
                            // 64 characters and a zero into it (it must hold 65 bytes)
  R3D_CONV_LIST = 29,       // the member's zero-ended intptr_t list with its end; not settable
  R3D_CONV_NOT_ONE = 30,    // get: member != 1; set: the extra word when non-zero, else 1
  R3D_CONV_MASK_ANY = 31,   // get: member has a bit of the mask; set: sets or clears them
  R3D_CONV_MASK_NONE = 32,  // get: member has none of the mask's bits; set: the reverse
  R3D_CONV_WORD = 33,       // a pointer-wide member (intptr_t): pointers on 64-bit
};
constexpr int16_t R3D_CONV_LAST = R3D_CONV_WORD;

// Entry flags.
enum : uint8_t {
  R3D_TF_READ = 1,      // readable
  R3D_TF_WRITE = 2,     // writable
  R3D_TF_LISTED = 4,    // listed by the query-all operations
  R3D_TF_OWN_WORD = 8,  // the value is the entry's own member word (not settable)
};

struct TmplEntry;

// The caller's buffer of a query: the next free byte and the bytes left.
struct TmplRoom {
  uint8_t* cursor;
  size_t left;
};

// The functions of a custom conversion (kind 2).
struct TmplCustom {
  // Writes pair->value (taking room from the buffer as needed); a result code.
  int32_t (*get)(TagValue* pair, TmplRoom* room, const void* object, const TmplEntry* entry);
  // Stores *value into the object; a result code.
  int32_t (*set)(void* object, const intptr_t* value, const TmplEntry* entry);
  // The buffer bytes that get needs.
  size_t (*size)(const void* object, const TmplEntry* entry);
};

// One template entry.
struct TmplEntry {
  uint32_t tag;          // 0: an entry without a tag
  const char* tag_name;  // or null; when set, the id comes from r3d_tag_create(name, 0) on first use
  intptr_t member;       // the member's byte offset in the object, or the value itself (R3D_TF_OWN_WORD)
  uint8_t flags;         // R3D_TF_*
  int16_t kind;          // R3dConvKind
  intptr_t extra;        // a constant, a bit mask, or a TmplCustom pointer
  uint32_t changed;      // bits a successful set ORs into the caller's flag word
};

// A template (a block of class 45). It keeps its own copy of the entries.
struct TagTemplate {
  int32_t count;
  TmplEntry* entries;
  uint32_t min_id;            // the smallest tag id among the entries
  uint32_t span;              // largest - smallest + 1
  const TmplEntry** get_map;  // span entries (class 33 under the template), made on first use
  const TmplEntry** set_map;
  int32_t resolved;  // 0: the first use resolves entry ids from entry names
  int32_t built;     // the maps are made
  void* self;        // the template's own block
};

// A template over a copy of the entries, under parent; null without memory.
TagTemplate* r3d_tmpl_allocate(void* parent, const TmplEntry* entries, int32_t count);
void r3d_tmpl_free(TagTemplate* tmpl);
// Builds the get and set maps (every template operation does it on first use). 0, or
// 4099 without memory.
int32_t r3d_tmpl_map_build(TagTemplate* tmpl);
// Queries one tag: 0 with the value, 4097 for a tag the template does not answer, 4100
// when the buffer is too small (the value is then 0).
int32_t r3d_tmpl_query(intptr_t* value, void* buffer, size_t size, uint32_t tag, const void* object, TagTemplate* tmpl);
// Fills the value of each pair of the list whose tag is readable; count = the pairs filled.
int32_t r3d_tmpl_query_list(TagValue* list, void* buffer, size_t size, int32_t* count, const void* object,
                            TagTemplate* tmpl);
// The buffer bytes that the list's readable tags need.
int32_t r3d_tmpl_query_list_size(size_t* size, const TagValue* list, const void* object, TagTemplate* tmpl);
// Writes a pair for every listed entry, then the end pair, into out (size bytes); the
// values that need room go into the rest of out behind the pairs. 4100 when the pairs
// do not fit; the first conversion error ends it (the list is still ended).
int32_t r3d_tmpl_query_all(TagValue* out, size_t size, const void* object, TagTemplate* tmpl);
// sizeof(TagValue) per listed entry, one more for the end pair, plus their buffer needs.
int32_t r3d_tmpl_query_all_size(size_t* size, const void* object, TagTemplate* tmpl);
// Converts and stores one value; ORs the entry's changed bits into *changed (may be
// null). 4097 for a tag the template does not accept, 4098 for an entry that cannot be set.
int32_t r3d_tmpl_set(void* object, uint32_t* changed, uint32_t tag, intptr_t value, TagTemplate* tmpl);
// Sets every writable tag of the list; the number set and the ORed bits (both may be null).
int32_t r3d_tmpl_set_list(void* object, int32_t* count, uint32_t* changed, const TagValue* list, TagTemplate* tmpl);
