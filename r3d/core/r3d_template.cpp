// Tag templates: map building, the conversions, queries and settings.
#include "r3d/core/r3d_fixed.h"
#include "r3d/core/r3d_template.h"

#include <cmath>
#include <cstring>

#include "r3d/core/r3d_block.h"
#include "r3d/core/r3d_error.h"

// Reads and writes an object's tags through a table, turning member bytes into tag values and
// back. An operation first has the two lookup maps built, then finds the entry by the tag's
// distance from the smallest id and passes it to one conversion routine for reading or another for
// writing. Conversions that hand out data share one room per query, which moves on as they take
// from it. A separate sizing path works out the same needs beforehand, so a new buffer-using kind
// must be added there as well as to the reader.
#define R3D_SOURCE "r3d_tmpl"

namespace {

constexpr size_t WORD = sizeof(intptr_t);
// Rounds up to a multiple of the word size: with 8-byte words, 12 gives (12 + 7) / 8 * 8 = 16, and
// 16 stays 16.
constexpr size_t round_word(size_t n) { return (n + WORD - 1) / WORD * WORD; }

// Word counts of the copying kinds 4-9 and of the paired kinds 16-27.
constexpr int32_t s_counts[6] = {2, 3, 4, 6, 12, 16};


// The division is done in double because a 32-bit integer fits there exactly; the only rounding is
// the final step to float. 98304 gives 1.5.
float float_of_fixed(int32_t x) { return float(double(x) / 65536.0); }

// For an own-word entry the result points at the entry's member field, so the readers can load
// from it like from an object, and object is not touched.
const uint8_t* member_of(const TmplEntry* e, const void* object) {
  if (e->flags & R3D_TF_OWN_WORD) return reinterpret_cast<const uint8_t*>(&e->member);
  return static_cast<const uint8_t*>(object) + e->member;
}

// Takes need bytes from the room; null when they do not fit.
uint8_t* take(TmplRoom* room, size_t need) {
  // The test uses the unrounded need and leaves the room unchanged on failure, so a later, smaller
  // value of the same query can still fit.
  if (!room->cursor || room->left < need) return nullptr;
  uint8_t* p = room->cursor;
  size_t step = round_word(need);
  // The rounding may reach past the end when the value itself fits. With 5 bytes left and a need
  // of 5, the step of 8 is cut to 5; without the cut, left would wrap to a huge size.
  if (step > room->left) step = room->left;
  room->cursor += step;
  room->left -= step;
  return p;
}

// The buffer bytes the entry's get conversion needs (not rounded).
size_t need_of(const TmplEntry* e, const void* object) {
  const int16_t k = e->kind;
  if (k >= R3D_CONV_WORDS2 && k <= R3D_CONV_WORDS16) return size_t(s_counts[k - R3D_CONV_WORDS2]) * 4;
  // The paired kinds alternate float and fixed members for each count, so halving the offset gives
  // the index. Kind 21 gives (21 - 16) / 2 = 2, which is 4 elements.
  if (k >= R3D_CONV_FLOATS2_AS_FIXED && k <= R3D_CONV_FIXEDS16_AS_FLOAT)
    return size_t(s_counts[(k - R3D_CONV_FLOATS2_AS_FIXED) / 2]) * 4;
  const uint8_t* m = member_of(e, object);
  switch (k) {
    case R3D_CONV_CUSTOM: {
      auto* custom = reinterpret_cast<const TmplCustom*>(e->extra);
      // A custom record without a size function counts as needing no room, so a get that takes
      // some must come with one for the size queries to be right.
      return custom && custom->size ? custom->size(object, e) : 0;
    }
    case R3D_CONV_TEXT: {
      const char* t = r3d_load<const char*>(m);
      return (t ? std::strlen(t) : 0) + 1;
    }
    case R3D_CONV_LIST: {
      const intptr_t* list = r3d_load<const intptr_t*>(m);
      size_t n = 0;
      if (list)
        while (list[n]) n++;
      // The end word is counted too, so a null list and an empty one both need one word.
      return (n + 1) * WORD;
    }
    default: return 0;
  }
}

// Converts one member to its value form. On failure *value is left as it was, which lets the
// callers keep their own default; only the kinds that hand out data, and custom ones, touch the
// room.
int32_t get_value(const TmplEntry* e, const void* object, intptr_t* value, TmplRoom* room) {
  const int16_t k = e->kind;
  const uint8_t* m = member_of(e, object);
  if (k >= R3D_CONV_WORDS2 && k <= R3D_CONV_WORDS16) {
    const size_t bytes = size_t(s_counts[k - R3D_CONV_WORDS2]) * 4;
    uint8_t* out = take(room, bytes);
    if (!out) return R3D_ERR_BUFFER_SMALL;
    std::memcpy(out, m, bytes);
    *value = r3d_tv_from_ptr(out);
    return R3D_OK;
  }
  if (k >= R3D_CONV_FLOATS2_AS_FIXED && k <= R3D_CONV_FIXEDS16_AS_FLOAT) {
    const int32_t n = s_counts[(k - R3D_CONV_FLOATS2_AS_FIXED) / 2];
    // An even distance from the first paired kind means float members read out as fixed; an odd
    // one means fixed members read out as floats. The setter uses the same test for the opposite
    // direction.
    const bool floats_in = (k - R3D_CONV_FLOATS2_AS_FIXED) % 2 == 0;
    uint8_t* out = take(room, size_t(n) * 4);
    if (!out) return R3D_ERR_BUFFER_SMALL;
    for (int32_t i = 0; i < n; i++) {
      if (floats_in)
        r3d_store<int32_t>(out + 4 * i, r3d_fixed_of_double(r3d_load<float>(m + 4 * i)));
      else
        r3d_store<float>(out + 4 * i, float_of_fixed(r3d_load<int32_t>(m + 4 * i)));
    }
    *value = r3d_tv_from_ptr(out);
    return R3D_OK;
  }
  switch (k) {
    case R3D_CONV_CONST: *value = e->extra; return R3D_OK;
    case R3D_CONV_CUSTOM: {
      auto* custom = reinterpret_cast<const TmplCustom*>(e->extra);
      if (!custom || !custom->get) return R3D_ERR_TAG_UNKNOWN;
      // The custom function works on a pair of its own, so a value it wrote before failing does
      // not reach the caller.
      TagValue pair = {e->tag, 0};
      int32_t r = custom->get(&pair, room, object, e);
      if (r == R3D_OK) *value = pair.value;
      return r;
    }
    // An own word is returned whole: loading 32 bits through m would cut a 64-bit constant or
    // pointer.
    case R3D_CONV_I32: *value = (e->flags & R3D_TF_OWN_WORD) ? e->member : intptr_t(r3d_load<int32_t>(m)); return R3D_OK;
    case R3D_CONV_I8: *value = r3d_load<int8_t>(m); return R3D_OK;
    case R3D_CONV_I16: *value = r3d_load<int16_t>(m); return R3D_OK;
    case R3D_CONV_U8: *value = r3d_load<uint8_t>(m); return R3D_OK;
    case R3D_CONV_U16: *value = r3d_load<uint16_t>(m); return R3D_OK;
    case R3D_CONV_FLOAT_AS_FIXED: *value = r3d_fixed_of_double(r3d_load<float>(m)); return R3D_OK;
    case R3D_CONV_FIXED_AS_FLOAT: *value = r3d_tv_from_float(float_of_fixed(r3d_load<int32_t>(m))); return R3D_OK;
    case R3D_CONV_TEXT: {
      const char* t = r3d_load<const char*>(m);
      // The count includes the ending zero, so the copy below brings it along. A null text is
      // answered as an empty string in one byte rather than as a null pointer.
      const size_t bytes = (t ? std::strlen(t) : 0) + 1;
      uint8_t* out = take(room, bytes);
      if (!out) return R3D_ERR_BUFFER_SMALL;
      if (t)
        std::memcpy(out, t, bytes);
      else
        out[0] = 0;
      *value = r3d_tv_from_ptr(out);
      return R3D_OK;
    }
    case R3D_CONV_LIST: {
      const intptr_t* list = r3d_load<const intptr_t*>(m);
      const size_t bytes = need_of(e, object);
      uint8_t* out = take(room, bytes);
      if (!out) return R3D_ERR_BUFFER_SMALL;
      if (list)
        std::memcpy(out, list, bytes);
      else
        std::memset(out, 0, WORD);
      *value = r3d_tv_from_ptr(out);
      return R3D_OK;
    }
    case R3D_CONV_NOT_ONE: *value = r3d_load<int32_t>(m) != 1 ? 1 : 0; return R3D_OK;
    case R3D_CONV_MASK_ANY: *value = (r3d_load<uint32_t>(m) & uint32_t(e->extra)) != 0 ? 1 : 0; return R3D_OK;
    case R3D_CONV_MASK_NONE: *value = (r3d_load<uint32_t>(m) & uint32_t(e->extra)) == 0 ? 1 : 0; return R3D_OK;
    case R3D_CONV_WORD: *value = (e->flags & R3D_TF_OWN_WORD) ? e->member : r3d_load<intptr_t>(m); return R3D_OK;
    default: return R3D_ERR_TAG_UNKNOWN;
  }
}

int32_t set_value(const TmplEntry* e, void* object, intptr_t value) {
  // An own word lives in the template's entry, which serves the objects queried through it, so a
  // set is refused before any member address is formed.
  if (e->flags & R3D_TF_OWN_WORD) return R3D_ERR_NOT_FOUND;
  const int16_t k = e->kind;
  uint8_t* m = static_cast<uint8_t*>(object) + e->member;
  if (k >= R3D_CONV_WORDS2 && k <= R3D_CONV_WORDS16) {
    const void* src = r3d_tv_ptr<const void>(value);
    if (!src) return R3D_ERR_NOT_FOUND;
    std::memcpy(m, src, size_t(s_counts[k - R3D_CONV_WORDS2]) * 4);
    return R3D_OK;
  }
  if (k >= R3D_CONV_FLOATS2_AS_FIXED && k <= R3D_CONV_FIXEDS16_AS_FLOAT) {
    const auto* src = r3d_tv_ptr<const uint8_t>(value);
    if (!src) return R3D_ERR_NOT_FOUND;
    const int32_t n = s_counts[(k - R3D_CONV_FLOATS2_AS_FIXED) / 2];
    const bool float_members = (k - R3D_CONV_FLOATS2_AS_FIXED) % 2 == 0;
    for (int32_t i = 0; i < n; i++) {
      if (float_members)
        r3d_store<float>(m + 4 * i, float_of_fixed(r3d_load<int32_t>(src + 4 * i)));
      else
        r3d_store<int32_t>(m + 4 * i, r3d_fixed_of_double(r3d_load<float>(src + 4 * i)));
    }
    return R3D_OK;
  }
  switch (k) {
    case R3D_CONV_CUSTOM: {
      auto* custom = reinterpret_cast<const TmplCustom*>(e->extra);
      if (!custom || !custom->set) return R3D_ERR_NOT_FOUND;
      return custom->set(object, &value, e);
    }
    // Narrowing goes through unsigned types, so just the low bits are kept, whatever the sign.
    case R3D_CONV_I32: r3d_store<int32_t>(m, int32_t(uint32_t(uintptr_t(value)))); return R3D_OK;
    case R3D_CONV_I8:
    // Signed and unsigned members store the same low bits; the sign matters only when reading.
    // Setting -1 stores 0xFF, which reads back as -1 for the signed kind and 255 for the unsigned
    // one.
    case R3D_CONV_U8: r3d_store<uint8_t>(m, uint8_t(uintptr_t(value))); return R3D_OK;
    case R3D_CONV_I16:
    case R3D_CONV_U16: r3d_store<uint16_t>(m, uint16_t(uintptr_t(value))); return R3D_OK;
    case R3D_CONV_FLOAT_AS_FIXED: r3d_store<float>(m, float_of_fixed(int32_t(uint32_t(uintptr_t(value))))); return R3D_OK;
    case R3D_CONV_FIXED_AS_FLOAT: r3d_store<int32_t>(m, r3d_fixed_of_double(r3d_tv_float(value))); return R3D_OK;
    case R3D_CONV_TEXT: {
      // The text is written into the storage the member already points to; the pointer itself
      // stays, and a null one is refused.
      char* dest = r3d_load<char*>(m);
      if (!dest) return R3D_ERR_NOT_FOUND;
      const char* src = r3d_tv_ptr<const char>(value);
      size_t n = 0;
      if (src)
        while (n < 64 && src[n]) n++;
      // The source may overlap the destination, for example when an object's own text is passed
      // back to it, so this has to be memmove.
      std::memmove(dest, src ? src : "", n);
      dest[n] = 0;
      return R3D_OK;
    }
    case R3D_CONV_NOT_ONE: r3d_store<int32_t>(m, value ? int32_t(e->extra) : 1); return R3D_OK;
    case R3D_CONV_MASK_ANY:
    case R3D_CONV_MASK_NONE: {
      const uint32_t mask = uint32_t(e->extra);
      // For the any kind, non-zero sets the bits; for the none kind, it clears them. With mask 6
      // and a member of 1, setting 0 through the none kind gives set = true and stores 7.
      const bool set = (value != 0) == (k == R3D_CONV_MASK_ANY);
      uint32_t v = r3d_load<uint32_t>(m);
      r3d_store<uint32_t>(m, set ? v | mask : v & ~mask);
      return R3D_OK;
    }
    case R3D_CONV_WORD: r3d_store<intptr_t>(m, value); return R3D_OK;
    case R3D_CONV_CONST:
    case R3D_CONV_LIST: return R3D_ERR_NOT_FOUND;
    default: return R3D_ERR_TAG_UNKNOWN;
  }
}

// The map entry of the tag, or null.
const TmplEntry* mapped(const TagTemplate* t, const TmplEntry* const* map, uint32_t tag) {
  // The lower bound is tested first because tag - min_id is unsigned and would wrap for a smaller
  // tag. A null result also covers an id inside the span that no entry claims.
  if (!map || tag < t->min_id || tag - t->min_id >= t->span) return nullptr;
  return map[tag - t->min_id];
}

bool kind_valid(int16_t kind) { return kind >= R3D_CONV_CONST && kind <= R3D_CONV_LAST; }

}  // namespace

// Builds nothing but the copy; ids and maps wait for the first operation. The resolved and built
// marks and the map pointers are not set here, so the code relies on the block arriving zeroed.
TagTemplate* r3d_tmpl_allocate(void* parent, const TmplEntry* entries, int32_t count) {
  if (count < 0) count = 0;
  auto* t = static_cast<TagTemplate*>(r3d_res_allocate(parent, sizeof(TagTemplate), R3D_CLASS_TEMPLATE));
  if (!t) return nullptr;
  t->self = t;
  t->count = count;
  if (count > 0) {
    t->entries = static_cast<TmplEntry*>(r3d_res_allocate(t, sizeof(TmplEntry) * size_t(count), R3D_CLASS_TAG_MAP));
    if (!t->entries) {
      // The entries are a child block of the template, so freeing the template is enough both here
      // and in r3d_tmpl_free.
      r3d_res_free(t);
      return nullptr;
    }
    std::memcpy(t->entries, entries, sizeof(TmplEntry) * size_t(count));
  }
  return t;
}

void r3d_tmpl_free(TagTemplate* tmpl) { r3d_res_free(tmpl); }

int32_t r3d_tmpl_map_build(TagTemplate* t) {
  if (t->built) return R3D_OK;
  // Names are resolved under their own mark, so a retry after the maps failed for memory does not
  // create the tags again. The ids go into the template's copy, not the caller's table.
  if (!t->resolved) {
    for (int32_t i = 0; i < t->count; i++)
      if (t->entries[i].tag_name) t->entries[i].tag = r3d_tag_create(t->entries[i].tag_name, 0);
    t->resolved = 1;
  }
  uint32_t lo = UINT32_MAX, hi = 0;
  for (int32_t i = 0; i < t->count; i++) {
    const uint32_t id = t->entries[i].tag;
    if (!id) continue;
    if (id < lo) lo = id;
    if (id > hi) hi = id;
  }
  // No entry has a tag: the maps stay null, and later lookups find nothing.
  if (hi == 0) {
    t->min_id = 0;
    t->span = 0;
    t->built = 1;
    return R3D_OK;
  }
  // Id 0 was skipped, so lo is at least 1 and the sum cannot overflow. Ids 100 and 105 give a span
  // of 6 with four unused slots; map memory follows the spread of the ids, not their number.
  const uint32_t span = hi - lo + 1;
  auto** get = static_cast<const TmplEntry**>(r3d_res_allocate(t, sizeof(TmplEntry*) * span, R3D_CLASS_TAG_MAP));
  auto** set = static_cast<const TmplEntry**>(r3d_res_allocate(t, sizeof(TmplEntry*) * span, R3D_CLASS_TAG_MAP));
  if (!get || !set) {
    r3d_res_free(get);
    r3d_res_free(set);
    return R3D_ERR_NO_MEMORY;
  }
  for (int32_t i = 0; i < t->count; i++) {
    const TmplEntry* e = &t->entries[i];
    if (!e->tag) continue;
    if ((e->flags & R3D_TF_WRITE) && e->kind == R3D_CONV_CONST)
      r3d_err_assert("writable entry of a constant kind", R3D_SOURCE, __LINE__);
    // When entries share a tag, the last one wins, separately for reading and writing, so one
    // entry can answer a tag that another accepts. The maps point into the entry array, which must
    // therefore stay in place.
    if (e->flags & R3D_TF_READ) get[e->tag - lo] = e;
    if (e->flags & R3D_TF_WRITE) set[e->tag - lo] = e;
  }
  t->min_id = lo;
  t->span = span;
  t->get_map = get;
  t->set_map = set;
  t->built = 1;
  return R3D_OK;
}

int32_t r3d_tmpl_query(intptr_t* value, void* buffer, size_t size, uint32_t tag, const void* object,
                       TagTemplate* tmpl) {
  *value = 0;
  if (int32_t r = r3d_tmpl_map_build(tmpl)) return r;
  const TmplEntry* e = mapped(tmpl, tmpl->get_map, tag);
  if (!e || !kind_valid(e->kind)) return R3D_ERR_TAG_UNKNOWN;
  // Without a buffer the room is empty: plain values still convert, while texts, lists and vectors
  // report a buffer that is too small.
  TmplRoom room = {static_cast<uint8_t*>(buffer), buffer ? size : 0};
  intptr_t v = 0;
  int32_t r = get_value(e, object, &v, &room);
  if (r == R3D_OK) *value = v;
  return r;
}

int32_t r3d_tmpl_query_list(TagValue* list, void* buffer, size_t size, int32_t* count, const void* object,
                            TagTemplate* tmpl) {
  int32_t filled = 0;
  if (int32_t r = r3d_tmpl_map_build(tmpl)) {
    if (count) *count = 0;
    return r;
  }
  TmplRoom room = {static_cast<uint8_t*>(buffer), buffer ? size : 0};
  for (TagValue* p = list; p && p->tag; p++) {
    const TmplEntry* e = mapped(tmpl, tmpl->get_map, p->tag);
    // Pairs that are unknown or fail to convert keep the value they came with, and the walk goes
    // on. The result is still success, so only the count shows that something was left out.
    if (!e || !kind_valid(e->kind)) continue;
    intptr_t v = 0;
    if (get_value(e, object, &v, &room) == R3D_OK) {
      p->value = v;
      filled++;
    }
  }
  if (count) *count = filled;
  return R3D_OK;
}

int32_t r3d_tmpl_query_list_size(size_t* size, const TagValue* list, const void* object, TagTemplate* tmpl) {
  *size = 0;
  if (int32_t r = r3d_tmpl_map_build(tmpl)) return r;
  for (const TagValue* p = list; p && p->tag; p++)
    if (const TmplEntry* e = mapped(tmpl, tmpl->get_map, p->tag)) *size += round_word(need_of(e, object));
  return R3D_OK;
}

namespace {
bool listed(const TmplEntry& e) { return e.tag && (e.flags & R3D_TF_LISTED); }
}  // namespace

int32_t r3d_tmpl_query_all(TagValue* out, size_t size, const void* object, TagTemplate* tmpl) {
  if (int32_t r = r3d_tmpl_map_build(tmpl)) return r;
  size_t n = 0;
  for (int32_t i = 0; i < tmpl->count; i++)
    if (listed(tmpl->entries[i])) n++;
  // Space for the whole pair array and its end pair is set aside before any conversion, so the end
  // pair fits even when the data behind runs out.
  const size_t pairs = (n + 1) * sizeof(TagValue);
  if (!out || size < pairs) return R3D_ERR_BUFFER_SMALL;
  TmplRoom room = {reinterpret_cast<uint8_t*>(out) + pairs, size - pairs};
  TagValue* p = out;
  int32_t result = R3D_OK;
  for (int32_t i = 0; i < tmpl->count && result == R3D_OK; i++) {
    const TmplEntry* e = &tmpl->entries[i];
    if (!listed(*e)) continue;
    intptr_t v = 0;
    result = kind_valid(e->kind) ? get_value(e, object, &v, &room) : R3D_ERR_TAG_UNKNOWN;
    // p has not moved on for the failing entry, so the end pair written after the loop takes its
    // slot and the pairs before it remain valid.
    if (result != R3D_OK) break;
    p->tag = e->tag;
    p->value = v;
    p++;
  }
  p->tag = 0;
  p->value = 0;
  return result;
}

int32_t r3d_tmpl_query_all_size(size_t* size, const void* object, TagTemplate* tmpl) {
  *size = 0;
  if (int32_t r = r3d_tmpl_map_build(tmpl)) return r;
  size_t total = sizeof(TagValue);
  for (int32_t i = 0; i < tmpl->count; i++)
    if (listed(tmpl->entries[i])) total += sizeof(TagValue) + round_word(need_of(&tmpl->entries[i], object));
  *size = total;
  return R3D_OK;
}

int32_t r3d_tmpl_set(void* object, uint32_t* changed, uint32_t tag, intptr_t value, TagTemplate* tmpl) {
  if (int32_t r = r3d_tmpl_map_build(tmpl)) return r;
  const TmplEntry* e = mapped(tmpl, tmpl->set_map, tag);
  if (!e || !kind_valid(e->kind)) return R3D_ERR_TAG_UNKNOWN;
  int32_t r = set_value(e, object, value);
  // The bits are ORed in only after a successful store and never cleared here, so a caller can
  // gather them over several sets.
  if (r == R3D_OK && changed) *changed |= e->changed;
  return r;
}

int32_t r3d_tmpl_set_list(void* object, int32_t* count, uint32_t* changed, const TagValue* list, TagTemplate* tmpl) {
  int32_t set = 0;
  uint32_t bits = 0;
  // Pairs are applied in list order, so a repeated tag ends with its last value. Refused pairs are
  // skipped, and even a failure to build the maps shows only as a count of 0.
  for (const TagValue* p = list; p && p->tag; p++)
    if (r3d_tmpl_set(object, &bits, p->tag, p->value, tmpl) == R3D_OK) set++;
  if (count) *count = set;
  if (changed) *changed |= bits;
  return R3D_OK;
}
