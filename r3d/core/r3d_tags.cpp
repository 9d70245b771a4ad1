// The tag registry, the suffix table and the predefined tags.
#include "r3d/core/r3d_tags.h"

#include <array>
#include <cstring>

#include "r3d/core/r3d_block.h"
#include "r3d/core/r3d_core.h"
#include "r3d/core/r3d_error.h"
#include "r3d/core/r3d_registry.h"

// Keeps a linked registry of named, typed tags and answers lookups by id, name pattern or base
// name. r3d_tag_begin links the static predefined records into g_r3d_tags, and r3d_tag_create puts
// allocated entries at the head, so a walk meets the newest first. Both kinds share one record
// layout, whose base length lets a search leave the suffix out. r3d_tag_begin has to run before
// tags are created; r3d_tag_end detaches the records again. An id of 0 stands for no tag.
#define R3D_SOURCE "r3d_tags"

ListHeader g_r3d_tags = {{&g_r3d_tags.tail, nullptr}, {nullptr, &g_r3d_tags.head}};
uint32_t g_r3d_tag_next_id = 0;

#define R3D_SFX(type) \
  { R3D_SFX_##type, R3D_TT_##type, int32_t(sizeof(R3D_SFX_##type) - 1) }
// Row order matters: an untyped r3d_tag_create takes the first suffix that fits, and a typed one
// tries just the first row of its type. The long boolean suffix in the last row is therefore
// reached by the untyped search alone.
const TagSuffix g_r3d_tag_suffixes[R3D_TAG_SUFFIX_COUNT] = {
    R3D_SFX(NONE),
    R3D_SFX(BOOL),
    R3D_SFX(INT),
    R3D_SFX(TAG),
    R3D_SFX(I8),
    R3D_SFX(U8),
    R3D_SFX(I16),
    R3D_SFX(U16),
    R3D_SFX(I32),
    R3D_SFX(U32),
    R3D_SFX(FIXED),
    R3D_SFX(FLOAT),
    R3D_SFX(ANGLE),
    R3D_SFX(COLOUR),
    R3D_SFX(OBJECT),
    R3D_SFX(V2I),
    R3D_SFX(V3I),
    R3D_SFX(V4I),
    R3D_SFX(V2X),
    R3D_SFX(V3X),
    R3D_SFX(V4X),
    R3D_SFX(V2F),
    R3D_SFX(V3F),
    R3D_SFX(V4F),
    R3D_SFX(M23X),
    R3D_SFX(M34X),
    R3D_SFX(M44X),
    R3D_SFX(M23F),
    R3D_SFX(M34F),
    R3D_SFX(M44F),
    R3D_SFX(TEXT),
    R3D_SFX(CTEXT),
    R3D_SFX(OBJLIST),
    R3D_SFX(TAGLIST),
    R3D_SFX(INTLIST),
    R3D_SFX(TAGVAL),
    {R3D_SFX_BOOL_LONG, R3D_TT_BOOL, int32_t(sizeof(R3D_SFX_BOOL_LONG) - 1)},
};
#undef R3D_SFX

namespace {

// base must be a string literal: it is joined to the suffix literal to form the full name, and
// sizeof counts its length, so "WIDTH" gives 5.
#define R3D_TAG_RECORD(name, id, base, type) \
  {{nullptr, nullptr}, base R3D_SFX_##type, R3D_TT_##type, id, int32_t(sizeof(base) - 1)},
TagEntry s_predefined[] = {R3D_PREDEFINED_TAGS(R3D_TAG_RECORD)};
#undef R3D_TAG_RECORD

// Every predefined id is unique and within the reserved range.
#define R3D_TAG_ID(name, id, base, type) uint32_t(id),
constexpr std::array s_predefined_ids = {R3D_PREDEFINED_TAGS(R3D_TAG_ID)};
#undef R3D_TAG_ID
// Evaluated at compile time. Id 0 is refused because it ends tag-value lists and means "not found"
// in the lookups.
constexpr bool ids_valid() {
  for (size_t i = 0; i < s_predefined_ids.size(); i++) {
    if (s_predefined_ids[i] == 0 || s_predefined_ids[i] > R3D_TAG_LAST_PREDEFINED) return false;
    for (size_t j = 0; j < i; j++)
      if (s_predefined_ids[i] == s_predefined_ids[j]) return false;
  }
  return true;
}
static_assert(ids_valid(), "predefined tag ids are unique and at most R3D_TAG_LAST_PREDEFINED");

// The cast relies on link being the first member of TagEntry, so it has to stay first.
TagEntry* entry_of(ListNode* n) { return reinterpret_cast<TagEntry*>(n); }

unsigned fold(char c) {
  unsigned u = static_cast<unsigned char>(c);
  return u >= 'a' && u <= 'z' ? u - ('a' - 'A') : u;
}

// The strict comparison leaves at least one character of base: a name that is just the suffix does
// not match. It also keeps the offset from wrapping below zero.
bool ends_with(const char* name, size_t length, const TagSuffix& s) {
  return size_t(s.length) < length && std::memcmp(name + length - size_t(s.length), s.suffix, size_t(s.length)) == 0;
}

}  // namespace

void r3d_tag_begin() {
  r3d_list_init(&g_r3d_tags);
  for (TagEntry& e : s_predefined) r3d_list_add_head(&g_r3d_tags, &e.link);
  g_r3d_tag_next_id = R3D_TAG_FIRST_CREATED;
}

void r3d_tag_end() {
  r3d_list_init(&g_r3d_tags);
  // The static records outlive the created blocks, so their links are cleared rather than left
  // pointing at entries that go with the core anchor.
  for (TagEntry& e : s_predefined) e.link = {nullptr, nullptr};
  g_r3d_tag_next_id = 0;
}

const TagEntry* r3d_tag_entry(uint32_t id) {
  if (id == 0) return nullptr;
  for (ListNode* n = r3d_list_first(&g_r3d_tags); n; n = r3d_list_next(n))
    if (entry_of(n)->id == id) return entry_of(n);
  return nullptr;
}

const char* r3d_tag_identifier(uint32_t id) {
  const TagEntry* e = r3d_tag_entry(id);
  return e ? e->identifier : nullptr;
}

uint32_t r3d_tag_type(uint32_t id) {
  const TagEntry* e = r3d_tag_entry(id);
  return e ? e->value_type : 0;
}

uint32_t r3d_tag_create(const char* name, uint32_t value_type) {
  if (!name || !*name) return 0;
  for (ListNode* n = r3d_list_first(&g_r3d_tags); n; n = r3d_list_next(n))
    if (std::strcmp(entry_of(n)->identifier, name) == 0) return entry_of(n)->id;
  const size_t length = std::strlen(name);
  const TagSuffix* suffix = nullptr;
  if (value_type) {
    for (const TagSuffix& s : g_r3d_tag_suffixes)
      if (s.value_type == value_type) {
        suffix = &s;
        break;
      }
    if (!suffix || !ends_with(name, length, *suffix)) return 0;
  } else {
    for (const TagSuffix& s : g_r3d_tag_suffixes)
      if (ends_with(name, length, s)) {
        suffix = &s;
        break;
      }
  }
  auto* e = static_cast<TagEntry*>(r3d_res_allocate(g_r3d_anchor, sizeof(TagEntry), R3D_CLASS_TAG));
  if (!e) return 0;
  e->identifier = r3d_res_strdup(e, name);
  // The entry is not linked yet, so a failure here leaves no trace in the list and uses up no id.
  if (!e->identifier) {
    r3d_res_free(e);
    return 0;
  }
  e->value_type = suffix ? suffix->value_type : R3D_TT_NONE;
  e->base_length = int32_t(length) - (suffix ? suffix->length : 0);
  e->id = g_r3d_tag_next_id++;
  r3d_list_add_head(&g_r3d_tags, &e->link);
  return e->id;
}

uint32_t r3d_tag_find(const char* pattern) {
  for (ListNode* n = r3d_list_first(&g_r3d_tags); n; n = r3d_list_next(n))
    if (r3d_name_match(pattern, entry_of(n)->identifier)) return entry_of(n)->id;
  return 0;
}

// With max at 0 or below nothing is written. r3d_tag_count with the same pattern gives a max that
// takes in every match.
int32_t r3d_tag_find_many(const char* pattern, uint32_t* out, int32_t max) {
  int32_t stored = 0;
  for (ListNode* n = r3d_list_first(&g_r3d_tags); n && stored < max; n = r3d_list_next(n))
    if (r3d_name_match(pattern, entry_of(n)->identifier)) out[stored++] = entry_of(n)->id;
  return stored;
}

int32_t r3d_tag_count(const char* pattern) {
  int32_t count = 0;
  for (ListNode* n = r3d_list_first(&g_r3d_tags); n; n = r3d_list_next(n))
    if (r3d_name_match(pattern, entry_of(n)->identifier)) count++;
  return count;
}

uint32_t r3d_tag_lookup_base(uint32_t* found_type, const char* base, const uint32_t* types, int32_t type_count) {
  R3D_ASSERT(base && *base);
  if (!base || !*base) return 0;
  const size_t length = std::strlen(base);
  for (ListNode* n = r3d_list_first(&g_r3d_tags); n; n = r3d_list_next(n)) {
    const TagEntry* e = entry_of(n);
    // Equal lengths keep the loop below inside both strings and stop a base from matching a longer
    // one.
    if (size_t(e->base_length) != length) continue;
    bool same = true;
    for (size_t i = 0; i < length && same; i++) same = fold(e->identifier[i]) == fold(base[i]);
    if (!same) continue;
    // A base may exist with several types, so a type that does not fit moves on to the next tag.
    // Tag order, not the order of types, decides between two fits.
    for (int32_t t = 0; t < type_count; t++)
      if (types[t] == e->value_type) {
        if (found_type) *found_type = e->value_type;
        return e->id;
      }
  }
  return 0;
}

// Components take 4 bytes each: a V3 is 3 * 4 = 12 and an M34 is 12 * 4 = 48. r3d_tagval_equal
// uses a nonzero result as the sign to compare the pointed-to bytes.
size_t r3d_tag_type_data_size(uint32_t value_type) {
  switch (value_type) {
    case R3D_TT_V2I:
    case R3D_TT_V2X:
    case R3D_TT_V2F: return 8;
    case R3D_TT_V3I:
    case R3D_TT_V3X:
    case R3D_TT_V3F: return 12;
    case R3D_TT_V4I:
    case R3D_TT_V4X:
    case R3D_TT_V4F: return 16;
    case R3D_TT_M23X:
    case R3D_TT_M23F: return 24;
    case R3D_TT_M34X:
    case R3D_TT_M34F: return 48;
    case R3D_TT_M44X:
    case R3D_TT_M44F: return 64;
    default: return 0;
  }
}
