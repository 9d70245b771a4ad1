// Tag templates (queries and settings through the conversion kinds, buffer rules, names
// resolved on first use, query-all) and driver objects (the generic container methods
// with class, pattern and tag-list matching).
#include <cstring>
#include <string>
#include <vector>

#include "tests/r3d_core/test_r3d_core_util.h"

using r3d_test::R3dCoreTest;

namespace {

// The object that the template entries describe. They reach its members by offsetof, so members
// may be reordered freely, but a member's type must fit the conversion kind of each entry that
// names it.
struct Thing {
  int32_t i32;
  int8_t i8;
  uint8_t u8;
  int16_t i16;
  uint16_t u16;
  float f;
  int32_t x;
  float v3[3];
  int32_t xv3[3];
  int32_t words[16];
  // Points at a buffer owned by the fixture. Setting the text tag copies into that buffer and
  // leaves the pointer alone.
  char* text;
  intptr_t* list;
  int32_t mode;
  uint32_t flags;
  intptr_t ptr;
};

// A custom reader has to check the room itself, then move the cursor and lower left by the same
// amount, or later data would overlap. It claims 8 bytes without filling them; the value is i32 +
// 99, so -7 gives 92.
int32_t custom_get(TagValue* pair, TmplRoom* room, const void* object, const TmplEntry*) {
  if (room->left < 8) return R3D_ERR_BUFFER_SMALL;
  pair->value = static_cast<const Thing*>(object)->i32 + 99;
  room->cursor += 8;
  room->left -= 8;
  return R3D_OK;
}
// Doubles the value so that a custom write can be told from a plain copy: setting 21 stores 42.
int32_t custom_set(void* object, const intptr_t* value, const TmplEntry*) {
  static_cast<Thing*>(object)->i32 = int32_t(*value * 2);
  return R3D_OK;
}
// Must name the same 8 bytes that custom_get takes from the room, or a buffer sized from it would
// not fit the query.
size_t custom_size(const void*, const TmplEntry*) { return 8; }
const TmplCustom s_custom = {custom_get, custom_set, custom_size};

constexpr uint8_t RW = R3D_TF_READ | R3D_TF_WRITE;
// LISTED puts an entry into the query-all result. Without it a tag can still be asked for by id.
constexpr uint8_t RWL = RW | R3D_TF_LISTED;

class TemplateTest : public R3dCoreTest {
 protected:
  // The letters index tag[] and follow the order of names[] in SetUp, so a new case needs its
  // letter and its name in the same position. COUNT sizes both arrays.
  enum { A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, COUNT };
  uint32_t tag[COUNT] = {};
  std::vector<TmplEntry> entries;
  TagTemplate* tmpl = nullptr;
  Thing thing{};
  char text_store[80] = "";
  intptr_t list_store[3] = {5, 6, 0};

  void SetUp() override {
    R3dCoreTest::SetUp();
    // The null stands at S: no tag is created for it, and its entry carries a name for the
    // template to resolve instead.
    const char* names[COUNT] = {"T_A_I32", "T_B_I8",  "T_C_U8",  "T_D_I16", "T_E_U16", "T_F_X",   "T_G_F",
                                "T_H_V3X", "T_I_V3X", "T_J_V3F", "T_K_STR", "T_L_IL",  "T_M_TAG", "T_N_B",
                                "T_O_B",   "T_P_I",   "T_Q_I",   "T_R_O",   nullptr,   "T_T_V2I", "T_U_I"};
    for (int i = 0; i < COUNT; i++)
      if (names[i]) tag[i] = r3d_tag_create(names[i], 0);
    // Each entry gives tag, name, offset, flags, conversion kind, the kind's argument, and the
    // bits a setting adds to the changed mask. Two entries do not read the object: P is a constant
    // taken from the argument, and Q has OWN_WORD, which makes the offset field itself the value,
    // 77. Query-all returns the listed entries in this order.
    entries = {
        {tag[A], nullptr, offsetof(Thing, i32), RWL, R3D_CONV_I32, 0, 0x1},
        {tag[B], nullptr, offsetof(Thing, i8), RW, R3D_CONV_I8, 0, 0x2},
        {tag[C], nullptr, offsetof(Thing, u8), RW, R3D_CONV_U8, 0, 0},
        {tag[D], nullptr, offsetof(Thing, i16), RW, R3D_CONV_I16, 0, 0},
        {tag[E], nullptr, offsetof(Thing, u16), RW, R3D_CONV_U16, 0, 0},
        {tag[F], nullptr, offsetof(Thing, f), RW, R3D_CONV_FLOAT_AS_FIXED, 0, 0},
        {tag[G], nullptr, offsetof(Thing, x), RW, R3D_CONV_FIXED_AS_FLOAT, 0, 0},
        {tag[H], nullptr, offsetof(Thing, xv3), RWL, R3D_CONV_WORDS3, 0, 0},
        {tag[I], nullptr, offsetof(Thing, v3), RW, R3D_CONV_FLOATS3_AS_FIXED, 0, 0},
        {tag[J], nullptr, offsetof(Thing, xv3), RW, R3D_CONV_FIXEDS3_AS_FLOAT, 0, 0},
        {tag[K], nullptr, offsetof(Thing, text), RWL, R3D_CONV_TEXT, 0, 0},
        {tag[L], nullptr, offsetof(Thing, list), R3D_TF_READ | R3D_TF_LISTED, R3D_CONV_LIST, 0, 0},
        {tag[M], nullptr, offsetof(Thing, mode), RW, R3D_CONV_NOT_ONE, 42, 0},
        {tag[N], nullptr, offsetof(Thing, flags), RW, R3D_CONV_MASK_ANY, 0x0C, 0x4},
        {tag[O], nullptr, offsetof(Thing, flags), RW, R3D_CONV_MASK_NONE, 0x30, 0x8},
        {tag[P], nullptr, 0, R3D_TF_READ | R3D_TF_LISTED, R3D_CONV_CONST, 1234, 0},
        {tag[Q], nullptr, 77, R3D_TF_READ | R3D_TF_WRITE | R3D_TF_OWN_WORD, R3D_CONV_I32, 0, 0},
        {tag[R], nullptr, offsetof(Thing, ptr), RW, R3D_CONV_WORD, 0, 0},
        {0, "T_S_RESOLVED_I", offsetof(Thing, i32), R3D_TF_READ, R3D_CONV_I32, 0, 0},
        {tag[T], nullptr, offsetof(Thing, words), RW, R3D_CONV_WORDS2, 0, 0},
        {tag[U], nullptr, 0, RW, R3D_CONV_CUSTOM, reinterpret_cast<intptr_t>(&s_custom), 0},
    };
    // The parent here is g_r3d_anchor; the tests that pass a null parent call r3d_tmpl_free
    // themselves.
    tmpl = r3d_tmpl_allocate(g_r3d_anchor, entries.data(), int32_t(entries.size()));
    ASSERT_NE(tmpl, nullptr);
    // The values are picked to expose a wrong width or sign: 250 read as a signed byte would be
    // -6, and 60000 read as a signed 16-bit value would be -5536.
    thing.i32 = -7;
    thing.i8 = -5;
    thing.u8 = 250;
    thing.i16 = -300;
    thing.u16 = 60000;
    thing.f = 1.5f;
    // In 16.16 fixed point, -0x28000 / 65536 is -2.5.
    thing.x = -0x28000;
    thing.v3[0] = 1.5f, thing.v3[1] = -2.0f, thing.v3[2] = 0.25f;
    thing.xv3[0] = 0x10000, thing.xv3[1] = 0x8000, thing.xv3[2] = -0x30000;
    for (int i = 0; i < 16; i++) thing.words[i] = 100 + i;
    std::snprintf(text_store, sizeof text_store, "%s", "hello");
    thing.text = text_store;
    thing.list = list_store;
    thing.mode = 1;
    thing.flags = 0xFF;
    thing.ptr = reinterpret_cast<intptr_t>(&thing);
  }

  // Starts from -1 so that a value the query did not write shows up. Each call fills the shared
  // buffer from its start, so a pointer it returns is good only until the next call that writes
  // data there.
  intptr_t get(int which, int32_t want_result = R3D_OK) {
    intptr_t v = -1;
    EXPECT_EQ(r3d_tmpl_query(&v, buffer, sizeof buffer, tag[which], &thing, tmpl), want_result) << which;
    return v;
  }
  // Aligned to 8 because query results are read in place as intptr_t values.
  alignas(8) uint8_t buffer[256];
};

TEST_F(TemplateTest, ScalarKindsWidenAndConvert) {
  EXPECT_EQ(get(A), -7);
  EXPECT_EQ(get(B), -5);
  EXPECT_EQ(get(C), 250);
  EXPECT_EQ(get(D), -300);
  EXPECT_EQ(get(E), 60000);
  EXPECT_EQ(get(F), 0x18000);
  EXPECT_EQ(r3d_tv_float(get(G)), -2.5f);
  // This kind gives 0 when the member equals 1 and 1 otherwise.
  EXPECT_EQ(get(M), 0);  // mode is 1
  // The flags are 0xFF. N asks whether any bit of 0x0C is set, which gives 1; O asks whether none
  // of 0x30 is set, which gives 0.
  EXPECT_EQ(get(N), 1);
  EXPECT_EQ(get(O), 0);
  EXPECT_EQ(get(P), 1234);
  EXPECT_EQ(get(Q), 77);
  EXPECT_EQ(get(R), reinterpret_cast<intptr_t>(&thing));
  EXPECT_EQ(get(U), 92);
  intptr_t v = 5;
  EXPECT_EQ(r3d_tmpl_query(&v, nullptr, 0, 9999, &thing, tmpl), R3D_ERR_TAG_UNKNOWN);
  // A failed query writes 0 over the caller's value instead of leaving the 5.
  EXPECT_EQ(v, 0);
}

TEST_F(TemplateTest, DataKindsFillTheCallersBuffer) {
  intptr_t v = -1;
  // Two 32-bit words need 8 bytes, so 7 fail and exactly 8 succeed. On success the value is the
  // address of the copy in the caller's buffer, not of the object's member.
  EXPECT_EQ(r3d_tmpl_query(&v, buffer, 7, tag[T], &thing, tmpl), R3D_ERR_BUFFER_SMALL);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(r3d_tmpl_query(&v, buffer, 8, tag[T], &thing, tmpl), R3D_OK);
  EXPECT_EQ(v, reinterpret_cast<intptr_t>(buffer));
  int32_t words[2];
  std::memcpy(words, buffer, 8);
  EXPECT_EQ(words[0], 100);
  EXPECT_EQ(words[1], 101);
  // A single query needs the bare 12 bytes; rounding up to 8 applies to the size queries.
  EXPECT_EQ(r3d_tmpl_query(&v, buffer, 12, tag[H], &thing, tmpl), R3D_OK);

  int32_t fixed[3];
  // v3 is 1.5, -2 and 0.25, and times 65536 that gives 0x18000, -0x20000 and 0x4000. The next
  // block goes the other way, from fixed members to floats.
  std::memcpy(fixed, r3d_tv_ptr<void>(get(I)), sizeof fixed);
  EXPECT_EQ(fixed[0], 0x18000);
  EXPECT_EQ(fixed[1], -0x20000);
  EXPECT_EQ(fixed[2], 0x4000);
  float floats[3];
  std::memcpy(floats, r3d_tv_ptr<void>(get(J)), sizeof floats);
  EXPECT_EQ(floats[0], 1.0f);
  EXPECT_EQ(floats[1], 0.5f);
  EXPECT_EQ(floats[2], -3.0f);

  EXPECT_STREQ(r3d_tv_ptr<char>(get(K)), "hello");
  // "hello" needs 6 bytes with its terminating zero, so 5 are too few.
  EXPECT_EQ(r3d_tmpl_query(&v, buffer, 5, tag[K], &thing, tmpl), R3D_ERR_BUFFER_SMALL);
  const intptr_t* list = r3d_tv_ptr<intptr_t>(get(L));
  EXPECT_EQ(list[0], 5);
  EXPECT_EQ(list[1], 6);
  EXPECT_EQ(list[2], 0);
  // A null list pointer reads as an empty list: the value still points at a terminating 0 in the
  // buffer, so callers can walk it without a null check.
  thing.list = nullptr;
  EXPECT_EQ(r3d_tmpl_query(&v, buffer, 8, tag[L], &thing, tmpl), R3D_OK);
  EXPECT_EQ(r3d_tv_ptr<intptr_t>(v)[0], 0);
}

TEST_F(TemplateTest, SettingsConvertBackAndReportChangedBits) {
  // Starts with a bit that no entry uses, to show that settings add to the mask and do not replace
  // it: 0x100 | 0x1 | 0x2 = 0x103. The mask pointer may be null.
  uint32_t changed = 0x100;
  EXPECT_EQ(r3d_tmpl_set(&thing, &changed, tag[A], 12, tmpl), R3D_OK);
  EXPECT_EQ(thing.i32, 12);
  // Values wider than the member are cut to its size: 0x1FF keeps 0xFF, which is -1 as a signed
  // byte, and 0x12345 below keeps 0x2345.
  EXPECT_EQ(r3d_tmpl_set(&thing, &changed, tag[B], 0x1FF, tmpl), R3D_OK);
  EXPECT_EQ(thing.i8, -1);
  EXPECT_EQ(changed, 0x103u);
  EXPECT_EQ(r3d_tmpl_set(&thing, nullptr, tag[E], 0x12345, tmpl), R3D_OK);
  EXPECT_EQ(thing.u16, 0x2345);
  EXPECT_EQ(r3d_tmpl_set(&thing, nullptr, tag[F], -0x8000, tmpl), R3D_OK);
  EXPECT_EQ(thing.f, -0.5f);
  EXPECT_EQ(r3d_tmpl_set(&thing, nullptr, tag[G], r3d_tv_from_float(2.25f), tmpl), R3D_OK);
  // 2.25 * 65536 = 0x24000.
  EXPECT_EQ(thing.x, 0x24000);
  const int32_t v3[3] = {0x10000, -0x8000, 0x20000};
  EXPECT_EQ(r3d_tmpl_set(&thing, nullptr, tag[I], r3d_tv_from_ptr(v3), tmpl), R3D_OK);
  EXPECT_EQ(thing.v3[1], -0.5f);
  EXPECT_EQ(r3d_tmpl_set(&thing, nullptr, tag[H], 0, tmpl), R3D_ERR_NOT_FOUND);  // no data

  // Masks: setting kind 31 to 0 clears exactly the mask's bits; kind 32 the reverse.
  EXPECT_EQ(r3d_tmpl_set(&thing, nullptr, tag[N], 0, tmpl), R3D_OK);
  // 0xFF without the mask bits 0x0C is 0xF3; the other bits stay as they were.
  EXPECT_EQ(thing.flags, 0xF3u);
  EXPECT_EQ(r3d_tmpl_set(&thing, nullptr, tag[N], 1, tmpl), R3D_OK);
  EXPECT_EQ(thing.flags, 0xFFu);
  EXPECT_EQ(r3d_tmpl_set(&thing, nullptr, tag[O], 1, tmpl), R3D_OK);
  // For O the sense is turned round: setting 1 clears the bits of 0x30, so 0xFF becomes 0xCF.
  EXPECT_EQ(thing.flags, 0xCFu);
  // Setting a true value stores the entry's argument, 42, and setting 0 stores 1, so either value
  // reads back as it was set.
  EXPECT_EQ(r3d_tmpl_set(&thing, nullptr, tag[M], 1, tmpl), R3D_OK);
  EXPECT_EQ(thing.mode, 42);
  EXPECT_EQ(get(M), 1);
  EXPECT_EQ(r3d_tmpl_set(&thing, nullptr, tag[M], 0, tmpl), R3D_OK);
  EXPECT_EQ(thing.mode, 1);

  const std::string long_text(100, 'q');
  EXPECT_EQ(r3d_tmpl_set(&thing, nullptr, tag[K], r3d_tv_from_ptr(long_text.c_str()), tmpl), R3D_OK);
  // The text is cut to 64 characters although text_store has 80 bytes, so the limit comes from the
  // conversion. A buffer behind such an entry needs 65 bytes.
  EXPECT_EQ(std::strlen(text_store), 64u);
  EXPECT_EQ(r3d_tmpl_set(&thing, nullptr, tag[U], 21, tmpl), R3D_OK);
  EXPECT_EQ(thing.i32, 42);

  // Q carries the write flag, but there is no member behind it to store into. That gives another
  // error than P and L, which are not writable at all.
  EXPECT_EQ(r3d_tmpl_set(&thing, nullptr, tag[Q], 1, tmpl), R3D_ERR_NOT_FOUND);    // its own word
  EXPECT_EQ(r3d_tmpl_set(&thing, nullptr, tag[P], 1, tmpl), R3D_ERR_TAG_UNKNOWN);  // not writable
  EXPECT_EQ(r3d_tmpl_set(&thing, nullptr, tag[L], 0, tmpl), R3D_ERR_TAG_UNKNOWN);

  TagValue list[] = {{tag[A], 3}, {tag[P], 9}, {tag[N], 0}, {tag[C], 7}, {0, 0}};
  int32_t count = 0;
  changed = 0;
  EXPECT_EQ(r3d_tmpl_set_list(&thing, &count, &changed, list, tmpl), R3D_OK);
  // P is not writable and is passed over without failing the list, so three settings count. The
  // mask gets 0x1 from A and 0x4 from N; C adds no bits.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(changed, 0x5u);
  EXPECT_EQ(thing.u8, 7);
}

TEST_F(TemplateTest, EntryNamesResolveOnFirstUse) {
  // Allocating the template in SetUp has not created the tag yet, so the order of this check and
  // the first query matters.
  EXPECT_EQ(r3d_tag_find("T_S_RESOLVED_I"), 0u);
  EXPECT_EQ(get(A), -7);  // the first use builds the maps
  const uint32_t resolved = r3d_tag_find("T_S_RESOLVED_I");
  ASSERT_NE(resolved, 0u);
  intptr_t v = 0;
  // A scalar needs no buffer, so a null one of size 0 is enough.
  EXPECT_EQ(r3d_tmpl_query(&v, nullptr, 0, resolved, &thing, tmpl), R3D_OK);
  EXPECT_EQ(v, -7);
}

TEST_F(TemplateTest, ListAndAllQueries) {
  TagValue list[] = {{tag[A], 0}, {9999, 55}, {tag[K], 0}, {tag[T], 0}, {0, 0}};
  size_t need = 0;
  // Entries with scalar values, like A, and tags the template does not know add nothing to the
  // size.
  EXPECT_EQ(r3d_tmpl_query_list_size(&need, list, &thing, tmpl), R3D_OK);
  EXPECT_EQ(need, 8u + 8u);  // "hello" and two words, each rounded to 8
  int32_t count = 0;
  // Given exactly the size just computed, so a size query that reports too little fails here. The
  // count covers the tags answered, not the pairs in the list.
  EXPECT_EQ(r3d_tmpl_query_list(list, buffer, need, &count, &thing, tmpl), R3D_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(list[0].value, -7);
  EXPECT_EQ(list[1].value, 55);  // not in the template: untouched
  EXPECT_STREQ(r3d_tv_ptr<char>(list[2].value), "hello");
  EXPECT_EQ(r3d_tv_ptr<int32_t>(list[3].value)[1], 101);

  // Listed: A, H, K, L, P.
  size_t all = 0;
  EXPECT_EQ(r3d_tmpl_query_all_size(&all, &thing, tmpl), R3D_OK);
  // Five listed entries and the end pair, then the data, each part rounded up to 8: three words 12
  // to 16, "hello" 6 to 8, and a list of three words at 24. A and P need no data.
  EXPECT_EQ(all, 6 * sizeof(TagValue) + 16 + 8 + 24);
  std::vector<uint8_t> area(all);
  auto* out = reinterpret_cast<TagValue*>(area.data());
  EXPECT_EQ(r3d_tmpl_query_all(out, all, &thing, tmpl), R3D_OK);
  const uint32_t want_tags[] = {tag[A], tag[H], tag[K], tag[L], tag[P], 0};
  for (int i = 0; i < 6; i++) EXPECT_EQ(out[i].tag, want_tags[i]) << i;
  EXPECT_EQ(out[4].value, 1234);
  EXPECT_STREQ(r3d_tv_ptr<char>(out[2].value), "hello");
  // Room for the five pairs but not for the end pair.
  EXPECT_EQ(r3d_tmpl_query_all(out, 5 * sizeof(TagValue), &thing, tmpl), R3D_ERR_BUFFER_SMALL);
  // All pairs fit and A needs no data, but H needs 12 bytes and only 8 are left, so the list stops
  // after A.
  EXPECT_EQ(r3d_tmpl_query_all(out, 6 * sizeof(TagValue) + 8, &thing, tmpl), R3D_ERR_BUFFER_SMALL);
  EXPECT_EQ(out[1].tag, 0u);  // ended at the failing conversion
}

// Every copying and converting kind: its buffer need, and a setting read back through
// the same entry gives the values that were set.
TEST_F(TemplateTest, EveryDataKindRoundTrips) {
  struct Wide {
    int32_t words[16];
    float floats[16];
  } wide{};
  // Element counts in the order of the conversion kinds, shared by the copying and the converting
  // ones.
  const int32_t counts[6] = {2, 3, 4, 6, 12, 16};
  const uint32_t tag = r3d_tag_create("T_WIDE_I", 0);
  // Relies on the kinds being numbered without gaps inside each group. The check below skips
  // whatever lies between the two groups.
  for (int16_t kind = R3D_CONV_WORDS2; kind <= R3D_CONV_FIXEDS16_AS_FLOAT; kind++) {
    if (kind > R3D_CONV_WORDS16 && kind < R3D_CONV_FLOATS2_AS_FIXED) continue;
    const bool copy = kind <= R3D_CONV_WORDS16;
    // The converting kinds come in pairs for each count, float member first and fixed member
    // second. Their distance from the first one, halved, therefore gives the count, and its parity
    // gives the direction.
    const int32_t n = copy ? counts[kind - R3D_CONV_WORDS2] : counts[(kind - R3D_CONV_FLOATS2_AS_FIXED) / 2];
    const bool float_members = !copy && (kind - R3D_CONV_FLOATS2_AS_FIXED) % 2 == 0;
    const TmplEntry e = {tag, nullptr, float_members ? intptr_t(offsetof(Wide, floats)) : 0, RWL, kind, 0, 0};
    TagTemplate* t = r3d_tmpl_allocate(nullptr, &e, 1);
    size_t need = 0;
    r3d_tmpl_query_all_size(&need, &wide, t);
    // One pair and the end pair plus the data rounded up to 8: three elements take 12 bytes, and
    // (12 + 7) / 8 * 8 is 16.
    EXPECT_EQ(need, 2 * sizeof(TagValue) + (size_t(n) * 4 + 7) / 8 * 8) << kind;  // rounded to a word
    // Values in the tag's form: fixed for float members, floats for fixed members.
    int32_t in[16];
    for (int32_t i = 0; i < n; i++) {
      // Halves are exact both as floats and in 16.16 fixed point, so the round trip can be
      // compared byte for byte.
      const float f = float(i) - 2.5f;
      if (copy || float_members)
        in[i] = copy ? 1000 + i : int32_t(f * 65536);
      else
        std::memcpy(&in[i], &f, 4);
    }
    ASSERT_EQ(r3d_tmpl_set(&wide, nullptr, tag, r3d_tv_from_ptr(in), t), R3D_OK) << kind;
    intptr_t v = 0;
    EXPECT_EQ(r3d_tmpl_query(&v, buffer, size_t(n) * 4 - 1, tag, &wide, t), R3D_ERR_BUFFER_SMALL) << kind;
    ASSERT_EQ(r3d_tmpl_query(&v, buffer, size_t(n) * 4, tag, &wide, t), R3D_OK) << kind;
    EXPECT_EQ(std::memcmp(r3d_tv_ptr<void>(v), in, size_t(n) * 4), 0) << kind;
    if (float_members) {
      // Looks at the member itself: a setting and a query that both left out the conversion would
      // still agree with each other above.
      EXPECT_EQ(wide.floats[n - 1], float(n - 1) - 2.5f) << kind;
    }
    r3d_tmpl_free(t);
  }
}

TEST_F(TemplateTest, WritableConstantIsReported) {
  const TmplEntry bad[] = {{tag[P], nullptr, 0, RW, R3D_CONV_CONST, 1, 0}};
  TagTemplate* t = r3d_tmpl_allocate(nullptr, bad, 1);
  intptr_t v = 0;
  // Allocation accepts the entry, and the fatal error comes with the first use of the template.
  EXPECT_THROW(r3d_tmpl_query(&v, nullptr, 0, tag[P], &thing, t), r3d_test::Fatal);
  r3d_tmpl_free(t);
}

// ---- driver objects ----

struct MockChild {
  // Must stay first, because the method table gets a DriverObject pointer and casts it to
  // MockChild.
  DriverObject base;
  const char* name;
  uint32_t cls;
  int32_t width;
  // Shared by the children of one test and owned by the fixture.
  int* freed;
};

// Global because the method that returns it is a lambda without captures. SetUp sets it anew
// before each test.
TagTemplate* g_child_tmpl = nullptr;

// Filled by position, so the order must follow the members of ObjMethods. The free method just
// counts, as the children are members of the fixture and not heap blocks, which is why a test may
// go on using a child after it was freed.
const ObjMethods s_child_methods = {
    {},
    [](DriverObject* self) { (*reinterpret_cast<MockChild*>(self)->freed)++; },
    [](DriverObject* self) { return reinterpret_cast<MockChild*>(self)->name; },
    [](DriverObject* self) { return reinterpret_cast<MockChild*>(self)->cls; },
    nullptr,
    nullptr,
    nullptr,
    [](DriverObject*) { return g_child_tmpl; },
    r3d_obj_query,
    r3d_obj_query_buffer,
    r3d_obj_query_many,
    r3d_obj_query_many_size,
    r3d_obj_query_all,
    r3d_obj_query_all_size,
};

struct MockContainer {
  DriverObject base;
  ChainNode** children;
};

// Begins with a whole ObjMethods part, so the container's table can be passed as a plain object's
// table and cast back. Its null slots are used on purpose: the generic calls must cope with an
// object that has no template and no class method.
const ContainerMethods s_container_methods = {
    {{},
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     nullptr},
    [](DriverObject* self) { return reinterpret_cast<MockContainer*>(self)->children; },
    r3d_obj_matcher_new,
    r3d_obj_matcher_test,
    r3d_obj_matcher_free,
    r3d_obj_add,
    r3d_obj_remove_first,
    r3d_obj_remove,
    r3d_obj_find,
    r3d_obj_find_many,
    r3d_obj_count,
};

class ObjectTest : public R3dCoreTest {
 protected:
  // Declared before the children, which take its address in their initialisers.
  int freed = 0;
  MockChild a{{&s_child_methods}, "screen a", R3D_TAG_CLASS_OUTPUT_SERVICE, 640, &freed};
  MockChild b{{&s_child_methods}, "render b", R3D_TAG_CLASS_RENDERER_SERVICE, 320, &freed};
  MockChild c{{&s_child_methods}, "screen c", R3D_TAG_CLASS_OUTPUT_SERVICE, 320, &freed};
  MockContainer device{{reinterpret_cast<const ObjMethods*>(&s_container_methods)}, nullptr};
  DriverObject* dev = &device.base;

  void SetUp() override {
    R3dCoreTest::SetUp();
    // WIDTH is the one tag the children can answer, which lets the tests tell a known tag from an
    // unknown one.
    static const TmplEntry entries[] = {
        {R3D_TAG_WIDTH, nullptr, offsetof(MockChild, width), R3D_TF_READ | R3D_TF_LISTED, R3D_CONV_I32, 0, 0}};
    g_child_tmpl = r3d_tmpl_allocate(g_r3d_anchor, entries, 1);
    device.children = r3d_obj_list_new(g_r3d_anchor);
    ASSERT_NE(device.children, nullptr);
    // The order of adding, a then b then c, is what the find and remove tests depend on.
    for (MockChild* child : {&a, &b, &c}) ASSERT_EQ(r3d_obj_add(dev, &child->base), R3D_OK);
  }
};

TEST_F(ObjectTest, FindReturnsTheEarliestAddedMatch) {
  DriverObject* out = nullptr;
  // A class of 0, a null pattern and a null tag list each mean no restriction.
  EXPECT_EQ(r3d_obj_find(dev, &out, 0, nullptr, nullptr), R3D_OK);
  EXPECT_EQ(out, &a.base);
  EXPECT_EQ(r3d_obj_find(dev, &out, R3D_TAG_CLASS_RENDERER_SERVICE, "*", nullptr), R3D_OK);
  EXPECT_EQ(out, &b.base);
  EXPECT_EQ(r3d_obj_find(dev, &out, 0, "SCREEN C", nullptr), R3D_OK);
  EXPECT_EQ(out, &c.base);
  EXPECT_EQ(r3d_obj_find(dev, &out, R3D_TAG_CLASS_GEOMETRY_SERVICE, nullptr, nullptr), R3D_ERR_NOT_FOUND);
  // A failed find clears the caller's pointer, so no earlier result is left in it.
  EXPECT_EQ(out, nullptr);

  // A tag list: the children answer WIDTH through their template; a tag they do not know
  // keeps the list's own value and so never fails the match.
  const TagValue narrow[] = {{R3D_TAG_WIDTH, 320}, {R3D_TAG_HEIGHT, 200}, {0, 0}};
  // Both output services pass the class test, but a is 640 wide and c is 320, so c is found.
  // Without the class, b is the earlier of the two children with width 320.
  EXPECT_EQ(r3d_obj_find(dev, &out, R3D_TAG_CLASS_OUTPUT_SERVICE, nullptr, narrow), R3D_OK);
  EXPECT_EQ(out, &c.base);
  EXPECT_EQ(r3d_obj_find(dev, &out, 0, nullptr, narrow), R3D_OK);
  EXPECT_EQ(out, &b.base);
  const TagValue wide[] = {{R3D_TAG_WIDTH, 800}, {0, 0}};
  EXPECT_EQ(r3d_obj_find(dev, &out, 0, nullptr, wide), R3D_ERR_NOT_FOUND);
}

TEST_F(ObjectTest, FindManyAndCount) {
  DriverObject* out[2] = {};
  int32_t count = 0;
  EXPECT_EQ(r3d_obj_find_many(dev, out, 2, &count, 0, nullptr, nullptr), R3D_ERR_BUFFER_SMALL);
  // The count gives the total of matches even when the array is too small, so a caller can learn
  // the size it needs. The two slots hold the latest added, c and b, the opposite order to
  // r3d_obj_find.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(out[0], &c.base);
  EXPECT_EQ(out[1], &b.base);
  EXPECT_EQ(r3d_obj_find_many(dev, out, 2, &count, 0, "screen*", nullptr), R3D_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(r3d_obj_count(dev, &count, R3D_TAG_CLASS_RENDERER_SERVICE, nullptr, nullptr), R3D_OK);
  EXPECT_EQ(count, 1);
  // A container without a child list reports R3D_ERR_NOT_FOUND instead of a count of 0, and adding
  // to it fails the same way.
  MockContainer bare{{reinterpret_cast<const ObjMethods*>(&s_container_methods)}, nullptr};
  EXPECT_EQ(r3d_obj_count(&bare.base, &count, 0, nullptr, nullptr), R3D_ERR_NOT_FOUND);
  EXPECT_EQ(r3d_obj_add(&bare.base, &a.base), R3D_ERR_NOT_FOUND);
}

TEST_F(ObjectTest, RemovingAndFreeingChildren) {
  DriverObject* first = nullptr;
  // Removing only takes the child off the list; it is not freed, so b can be added again below.
  EXPECT_EQ(r3d_obj_remove(dev, &b.base), R3D_OK);
  EXPECT_EQ(r3d_obj_remove(dev, &b.base), R3D_ERR_NOT_FOUND);
  EXPECT_EQ(r3d_obj_remove_first(dev, &first), R3D_OK);
  // With b gone, a and c remain, and the first one removed is the latest added.
  EXPECT_EQ(first, &c.base);
  EXPECT_EQ(r3d_obj_add(dev, &b.base), R3D_OK);
  EXPECT_EQ(r3d_obj_add(dev, &c.base), R3D_OK);

  const TagValue narrow[] = {{R3D_TAG_WIDTH, 320}, {0, 0}};
  // The same filters as a find, but each match is both taken off the list and freed: b and c have
  // width 320, which leaves a alone.
  EXPECT_EQ(r3d_obj_free_matching(dev, 0, nullptr, narrow), R3D_OK);
  EXPECT_EQ(freed, 2);
  int32_t count = 0;
  r3d_obj_count(dev, &count, 0, nullptr, nullptr);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(r3d_obj_remove_first(dev, &first), R3D_OK);
  EXPECT_EQ(first, &a.base);
  EXPECT_EQ(r3d_obj_remove_first(dev, &first), R3D_ERR_NOT_FOUND);
  EXPECT_EQ(first, nullptr);
  // a was taken off the list above before being freed by hand. A null object is accepted and adds
  // nothing to the counter, so the total is 3.
  r3d_obj_free(&a.base);
  r3d_obj_free(nullptr);
  EXPECT_EQ(freed, 3);
}

TEST_F(ObjectTest, GenericQueriesUseTheObjectsTemplate) {
  intptr_t v = 0;
  EXPECT_EQ(r3d_obj_query(&a.base, &v, R3D_TAG_WIDTH), R3D_OK);
  EXPECT_EQ(v, 640);
  // Asked directly, an unknown tag is an error, whereas in a find's tag list it is ignored.
  EXPECT_EQ(r3d_obj_query(&a.base, &v, R3D_TAG_HEIGHT), R3D_ERR_TAG_UNKNOWN);
  // Room for exactly the one listed tag and the end pair.
  TagValue all[2];
  EXPECT_EQ(r3d_obj_query_all(&b.base, all, sizeof all), R3D_OK);
  EXPECT_EQ(all[0].tag, uint32_t(R3D_TAG_WIDTH));
  EXPECT_EQ(all[0].value, 320);
  EXPECT_EQ(all[1].tag, 0u);
  EXPECT_EQ(r3d_obj_query(dev, &v, R3D_TAG_WIDTH), R3D_ERR_TAG_UNKNOWN);  // no template
  EXPECT_STREQ(r3d_obj_identifier(&c.base), "screen c");
  // The container's table has no class method, and the generic call answers 0 for it.
  EXPECT_EQ(r3d_obj_class_tag(dev), 0u);
}

}  // namespace
