// Tags and tag-value lists of the 3D library.
//
// A tag is a registered, typed name with an id; its name ends in the suffix of its value
// type (r3d_tag_ids.h). A tag-value list is an array of TagValue pairs ended by a pair
// whose tag is 0. It configures devices, services and renderers and queries their
// properties; a setup string ("name=value,name:value,...") is parsed into one.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "r3d/core/r3d_base.h"
#include "r3d/core/r3d_list.h"
#include "r3d/core/r3d_tag_ids.h"

// A registered tag: the predefined ones are static records, created ones blocks of class
// 32 under the core anchor (their identifier a class-17 child block).
struct TagEntry {
  ListNode link;
  const char* identifier;  // the full name
  uint32_t value_type;     // R3dTagType
  uint32_t id;
  int32_t base_length;  // the length of the name without its type suffix
};

// One entry of the suffix table.
struct TagSuffix {
  const char* suffix;
  uint32_t value_type;
  int32_t length;
};
constexpr int32_t R3D_TAG_SUFFIX_COUNT = 37;
extern const TagSuffix g_r3d_tag_suffixes[R3D_TAG_SUFFIX_COUNT];

// A (tag, value) pair. The value is pointer-wide (see r3d_base.h): it holds integers,
// tag ids, the 32 bits of a float, or a pointer. A list ends with tag 0.
struct TagValue {
  uint32_t tag;
  intptr_t value;
};

// A float carried in a value word, and back.
inline intptr_t r3d_tv_from_float(float f) { return intptr_t(std::bit_cast<uint32_t>(f)); }
inline float r3d_tv_float(intptr_t value) { return std::bit_cast<float>(uint32_t(uintptr_t(value))); }
// A pointer carried in a value word, and back.
inline intptr_t r3d_tv_from_ptr(const void* p) { return reinterpret_cast<intptr_t>(p); }
template <typename T>
inline T* r3d_tv_ptr(intptr_t value) {
  return reinterpret_cast<T*>(value);
}

// All tags, newest first; and the id the next created tag gets.
extern ListHeader g_r3d_tags;
extern uint32_t g_r3d_tag_next_id;

// Empties the tag list, adds the predefined tags in table order and sets the next id to
// R3D_TAG_FIRST_CREATED.
void r3d_tag_begin();
// Empties the tag list (created entries go with the core anchor).
void r3d_tag_end();
// The id of the tag of that exact name (whatever its type); else a new tag: with a type,
// the name must end in that type's suffix (else 0); without (0), the type comes from the
// first suffix the name ends in (none: R3D_TT_NONE, the whole name as base). 0 also for
// an empty name or no memory.
uint32_t r3d_tag_create(const char* name, uint32_t value_type);
// The tag's name, or null; its value type, or 0.
const char* r3d_tag_identifier(uint32_t id);
uint32_t r3d_tag_type(uint32_t id);
// The entry of the tag, or null.
const TagEntry* r3d_tag_entry(uint32_t id);
// The id of the first (newest) tag whose name matches the pattern, or 0.
uint32_t r3d_tag_find(const char* pattern);
// Stores at most max matching ids; returns the number stored.
int32_t r3d_tag_find_many(const char* pattern, uint32_t* out, int32_t max);
// The number of matching tags (all for a null pattern).
int32_t r3d_tag_count(const char* pattern);
// The id of the first tag whose base name equals base (letters a to z in either case) and
// whose type is one of the types; its type goes to found_type (may be null). 0 when none.
uint32_t r3d_tag_lookup_base(uint32_t* found_type, const char* base, const uint32_t* types, int32_t type_count);

// The setup parser's one-letter abbreviations: b, h, m and w (either case).
extern const char* const g_r3d_tagval_abbreviations[4][2];

// Parses a setup text into out (out_size bytes): the pairs, then the end pair; string
// values are copied to the end of out, backwards. Nothing is written when out_size is
// below sizeof(TagValue). Bad items are reported through the lexer's error report
// (which here does nothing) and dropped. 0, or 4099 when no lexer can be made.
int32_t r3d_tagval_parse(TagValue* out, size_t out_size, const char* text);
// Writes the list as lines of text through callback(line, user), each starting with prefix.
typedef int32_t (*R3dLineFn)(const char* text, void* user);
void r3d_tagval_dump(const TagValue* list, const char* prefix, R3dLineFn callback, void* user);
// 1 when the lists are equal (both null counts as equal): the same tags in the same
// order, with values compared by their type (pointed-to vectors, matrices, texts and
// zero-ended lists by content, everything else by value word).
int32_t r3d_tagval_equal(const TagValue* a, const TagValue* b);
// Walks to the end of the list and changes nothing; returns 0.
int32_t r3d_tagval_walk(void* object, const TagValue* list);
// The number of pairs before the end pair.
size_t r3d_tagval_length(const TagValue* list);
// The size of the data that a pointer value of the type points to (vectors and
// matrices), else 0.
size_t r3d_tag_type_data_size(uint32_t value_type);
