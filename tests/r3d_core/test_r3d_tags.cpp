// Tags: the predefined table, creation by suffix, base-name lookup; tag-value lists: the
// setup-string parser (abbreviations, value kinds, strings at the buffer's end, small
// buffers), the comparison by type and the dump.
#include <cstring>
#include <string>
#include <vector>

#include "tests/r3d_core/test_r3d_core_util.h"

using r3d_test::R3dCoreTest;

namespace {

using TagTest = R3dCoreTest;

// A tag's name carries its type in the suffix, so WIDTH_U32 must report the type U32. Lookup by
// full name ignores case.
TEST_F(TagTest, PredefinedTagsAndSuffixes) {
  EXPECT_STREQ(r3d_tag_identifier(R3D_TAG_WIDTH), "WIDTH_U32");
  EXPECT_EQ(r3d_tag_type(R3D_TAG_WIDTH), uint32_t(R3D_TT_U32));
  EXPECT_EQ(r3d_tag_find("width_u32"), uint32_t(R3D_TAG_WIDTH));
  EXPECT_EQ(r3d_tag_type(R3D_TAG_DRIVER_LIST), uint32_t(R3D_TT_TEXT));
  EXPECT_EQ(r3d_tag_type(R3D_TAG_VIEW_TO_SCREEN), uint32_t(R3D_TT_M44F));
  // An id with no tag behind it gives a null name, and id 0 has type 0, so callers can ask without
  // checking the id first.
  EXPECT_EQ(r3d_tag_identifier(9999), nullptr);
  EXPECT_EQ(r3d_tag_type(0), 0u);
  // Holds only while no test tag has been created. The tests below rely on the same starting id.
  EXPECT_EQ(g_r3d_tag_next_id, R3D_TAG_FIRST_CREATED);
  // An exact count: adding or dropping a predefined CLASS_ tag means changing this number.
  EXPECT_EQ(r3d_tag_count("CLASS_*"), 11);
  uint32_t ids[3];
  EXPECT_EQ(r3d_tag_find_many("PART_*", ids, 3), 3);
  // A null pattern also counts nameless entries and "*" does not, so equal counts mean that every
  // tag has a name.
  EXPECT_EQ(r3d_tag_count(nullptr), r3d_tag_count("*"));

  // No suffix is the tail of another, so a name's type is never ambiguous.
  for (const TagSuffix& a : g_r3d_tag_suffixes) {
    EXPECT_EQ(a.length, int32_t(std::strlen(a.suffix)));
    for (const TagSuffix& b : g_r3d_tag_suffixes) {
      if (&a == &b) continue;
      const size_t la = std::strlen(a.suffix), lb = std::strlen(b.suffix);
      // The length test comes first so that the pointer cannot land before the start of b's
      // suffix. For "_F" in "_M23F" the lengths are 2 and 5, so the last two characters, "3F", are
      // compared and differ.
      EXPECT_FALSE(la <= lb && std::strcmp(b.suffix + lb - la, a.suffix) == 0) << a.suffix << " in " << b.suffix;
    }
  }
}

TEST_F(TagTest, CreationTakesTheTypeFromTheSuffix) {
  const uint32_t fog = r3d_tag_create("FOG_DENSITY_F", 0);
  EXPECT_EQ(fog, R3D_TAG_FIRST_CREATED);
  EXPECT_EQ(r3d_tag_type(fog), uint32_t(R3D_TT_FLOAT));
  // The name has 13 characters and the suffix "_F" takes 2, which leaves a base of 11.
  EXPECT_EQ(r3d_tag_entry(fog)->base_length, 11);
  EXPECT_EQ(r3d_tag_create("FOG_DENSITY_F", R3D_TT_INT), fog);  // existing name: its id, whatever the type
  EXPECT_EQ(r3d_tag_create("ZOOM_I", R3D_TT_FLOAT), 0u);        // wrong suffix for the type
  EXPECT_EQ(r3d_tag_create("_F", R3D_TT_FLOAT), 0u);            // the suffix must be shorter than the name
  EXPECT_EQ(r3d_tag_create("", 0), 0u);
  const uint32_t plain = r3d_tag_create("plainname", 0);
  // The next id in sequence: neither the repeated name nor the three refused ones above used one
  // up.
  EXPECT_EQ(plain, R3D_TAG_FIRST_CREATED + 1);
  EXPECT_EQ(r3d_tag_type(plain), uint32_t(R3D_TT_NONE));
  // Without a known suffix the whole name is the base and the type is none.
  EXPECT_EQ(r3d_tag_entry(plain)->base_length, 9);
  const uint32_t flag = r3d_tag_create("SHADOWS_BOOL", 0);
  EXPECT_EQ(r3d_tag_type(flag), uint32_t(R3D_TT_BOOL));
  EXPECT_EQ(r3d_tag_find("FOG_*"), fog);
  // Both the entry and its name are resource blocks of their own class, so the class can be read
  // back from either pointer.
  EXPECT_EQ(r3d_res_class_of(r3d_tag_entry(fog)), R3D_CLASS_TAG);
  EXPECT_EQ(r3d_res_class_of(r3d_tag_identifier(fog)), R3D_CLASS_STRING);
}

// The base name is the part before the suffix. The caller lists the types it accepts, and a match
// reports which of them the tag has.
TEST_F(TagTest, BaseNameLookupIgnoresCaseAndChecksTheType) {
  const uint32_t ints[] = {R3D_TT_U32, R3D_TT_I32};
  uint32_t type = 0;
  EXPECT_EQ(r3d_tag_lookup_base(&type, "width", ints, 2), uint32_t(R3D_TAG_WIDTH));
  EXPECT_EQ(type, uint32_t(R3D_TT_U32));
  const uint32_t floats[] = {R3D_TT_FLOAT};
  // WIDTH exists but is not a float, so the lookup fails. The type pointer may be null when the
  // caller does not need it.
  EXPECT_EQ(r3d_tag_lookup_base(nullptr, "WIDTH", floats, 1), 0u);
  // No abbreviations at this level; the single letters accepted by the setup-string parser are
  // handled by the parser.
  EXPECT_EQ(r3d_tag_lookup_base(nullptr, "WIDT", ints, 2), 0u);
  // An empty name counts as a caller's error and is fatal, unlike an unknown name, which gives 0.
  EXPECT_THROW(r3d_tag_lookup_base(nullptr, "", ints, 2), r3d_test::Fatal);
}

TEST_F(TagTest, SetupStringParsesAbbreviationsIntoPairs) {
  TagValue out[8];
  // One-letter names stand for common tags, and a pair with tag 0 and value 0 closes the list.
  ASSERT_EQ(r3d_tagval_parse(out, sizeof out, "w=640,h=480"), R3D_OK);
  EXPECT_EQ(out[0].tag, uint32_t(R3D_TAG_WIDTH));
  EXPECT_EQ(out[0].value, 640);
  EXPECT_EQ(out[1].tag, uint32_t(R3D_TAG_HEIGHT));
  EXPECT_EQ(out[1].value, 480);
  EXPECT_EQ(out[2].tag, 0u);
  EXPECT_EQ(out[2].value, 0);
  // Empty fields and spaces are skipped, ':' works like '=', and letters may be in either case.
  ASSERT_EQ(r3d_tagval_parse(out, sizeof out, ",,B:8 , M=3"), R3D_OK);
  EXPECT_EQ(out[0].tag, uint32_t(R3D_TAG_PIXEL_BITS));
  EXPECT_EQ(out[1].tag, uint32_t(R3D_TAG_PIXEL_TYPE));
  EXPECT_EQ(out[1].value, 3);
  EXPECT_EQ(out[2].tag, 0u);
}

TEST_F(TagTest, SetupStringValueKinds) {
  // These tags must exist before the parse, since the parser looks up the base name and converts
  // the value by the type the suffix gives.
  const uint32_t scale = r3d_tag_create("SCALE_X", 0);
  const uint32_t gain = r3d_tag_create("GAIN_F", 0);
  const uint32_t fast = r3d_tag_create("FAST_B", 0);
  const uint32_t level = r3d_tag_create("LEVEL_I8", 0);
  const uint32_t mask = r3d_tag_create("MASK_U8", 0);
  TagValue out[16];
  ASSERT_EQ(r3d_tagval_parse(out, sizeof out,
                             "scale=1.5, gain=-2, fast=true, level=-3, mask=0x1FF, mode=CULL_BACK_T, "
                             "fast, scale=-0.25, gain:2.5, fast=false, nosuch=1, width=-5"),
            R3D_OK);
  struct Want {
    uint32_t tag;
    intptr_t value;
  };
  // Pairs come out in the order of the string, and repeated names are kept rather than merged. The
  // _X values are 16.16 fixed point: 1.5 * 65536 = 0x18000 and -0.25 * 65536 = -0x4000. The mask
  // 0x1FF is cut to its low eight bits, and a tag-typed value is given by its full name and stored
  // as an id.
  const Want want[] = {
      {scale, 0x18000}, {gain, r3d_tv_from_float(-2.0f)},
      {fast, 1},        {level, -3},
      {mask, 0xFF},     {R3D_TAG_MODE, R3D_TAG_CULL_BACK},
      {fast, 129},  // a bare boolean name
      {scale, -0x4000}, {gain, r3d_tv_from_float(2.5f)},
      {fast, 0},        {0, 0},  // nosuch and the negative unsigned width are dropped
  };
  // The table includes the closing pair, so a field that should have been dropped shows up as a
  // mismatch in the last row.
  for (size_t i = 0; i < sizeof want / sizeof want[0]; i++) {
    EXPECT_EQ(out[i].tag, want[i].tag) << i;
    EXPECT_EQ(out[i].value, want[i].value) << i;
  }
}

TEST_F(TagTest, SetupStringsFillTheBufferFromItsEnd) {
  const uint32_t title = r3d_tag_create("TITLE_STR", 0);
  // Room for four pairs plus 6 bytes, the size of "hello" with its terminating zero.
  alignas(TagValue) uint8_t buffer[4 * sizeof(TagValue) + 6];
  auto* out = reinterpret_cast<TagValue*>(buffer);
  ASSERT_EQ(r3d_tagval_parse(out, sizeof buffer, "title=\"hello\",w=2"), R3D_OK);
  EXPECT_EQ(out[0].tag, title);
  // Pairs grow from the front while string data is packed against the end, so the text starts
  // exactly 6 bytes before the end of the buffer.
  EXPECT_EQ(r3d_tv_ptr<char>(out[0].value), reinterpret_cast<char*>(buffer + sizeof buffer - 6));
  EXPECT_STREQ(r3d_tv_ptr<char>(out[0].value), "hello");
  EXPECT_EQ(out[1].tag, uint32_t(R3D_TAG_WIDTH));
  EXPECT_EQ(out[2].tag, 0u);

  // Two pairs and an end pair fit, but not the string as well: the string is dropped.
  alignas(TagValue) uint8_t small[3 * sizeof(TagValue) + 3];
  out = reinterpret_cast<TagValue*>(small);
  // After w, keeping the title would need its own pair and the end pair, which leaves 3 bytes for
  // a 6-byte string. The whole field is dropped, h takes its slot, and the call still returns
  // R3D_OK.
  ASSERT_EQ(r3d_tagval_parse(out, sizeof small, "w=1,title=\"hello\",h=2"), R3D_OK);
  EXPECT_EQ(out[0].tag, uint32_t(R3D_TAG_WIDTH));
  EXPECT_EQ(out[1].tag, uint32_t(R3D_TAG_HEIGHT));
  EXPECT_EQ(out[2].tag, 0u);
}

TEST_F(TagTest, SetupStringIntoTinyBuffers) {
  TagValue one[2];
  // The fill pattern makes untouched memory recognisable, so the checks can tell what the parser
  // wrote.
  std::memset(one, 0x77, sizeof one);
  ASSERT_EQ(r3d_tagval_parse(one, sizeof(TagValue), "w=640"), R3D_OK);
  EXPECT_EQ(one[0].tag, 0u);  // only the end pair
  EXPECT_EQ(one[1].tag, 0x77777777u);
  std::memset(one, 0x77, sizeof one);
  // One byte short of a pair leaves no room even for the end pair. The result is still R3D_OK, so
  // a caller with so small a buffer cannot count on a closed list.
  ASSERT_EQ(r3d_tagval_parse(one, sizeof(TagValue) - 1, "w=640"), R3D_OK);
  EXPECT_EQ(one[0].tag, 0x77777777u);  // nothing written
  // Room for two pairs means one value and the end pair, and h is dropped.
  ASSERT_EQ(r3d_tagval_parse(one, 2 * sizeof(TagValue), "w=640,h=480"), R3D_OK);
  EXPECT_EQ(one[0].tag, uint32_t(R3D_TAG_WIDTH));
  EXPECT_EQ(one[1].tag, 0u);
}

TEST_F(TagTest, EqualityComparesPointedDataByType) {
  // a3 and b3 hold equal values at different addresses, so equality can come out only by following
  // the pointers. c3 differs in its last element, which checks that all three are compared.
  float a3[3] = {1, 2, 3}, b3[3] = {1, 2, 3}, c3[3] = {1, 2, 4};
  TagValue a[] = {{R3D_TAG_LIGHT_POSITION, r3d_tv_from_ptr(a3)}, {R3D_TAG_WIDTH, 5}, {0, 0}};
  TagValue b[] = {{R3D_TAG_LIGHT_POSITION, r3d_tv_from_ptr(b3)}, {R3D_TAG_WIDTH, 5}, {0, 0}};
  EXPECT_EQ(r3d_tagval_equal(a, b), 1);
  b[0].value = r3d_tv_from_ptr(c3);
  EXPECT_EQ(r3d_tagval_equal(a, b), 0);
  b[0].value = r3d_tv_from_ptr(b3);
  b[1].value = 6;
  EXPECT_EQ(r3d_tagval_equal(a, b), 0);
  TagValue shorter[] = {{R3D_TAG_LIGHT_POSITION, r3d_tv_from_ptr(b3)}, {0, 0}};
  // The first pairs agree, but a list that ends earlier is not equal.
  EXPECT_EQ(r3d_tagval_equal(a, shorter), 0);

  // Arrays rather than literals, because a compiler may merge equal literals into one address and
  // the text comparison would then prove nothing.
  char t1[] = "soft", t2[] = "soft";
  intptr_t l1[] = {3, 4, 0}, l2[] = {3, 4, 0};
  TagValue x[] = {{R3D_TAG_DRIVER_LIST, r3d_tv_from_ptr(t1)}, {R3D_TAG_ON, 1}, {0, 0}};
  TagValue y[] = {{R3D_TAG_DRIVER_LIST, r3d_tv_from_ptr(t2)}, {R3D_TAG_ON, 2}, {0, 0}};
  EXPECT_EQ(r3d_tagval_equal(x, y), 1);  // the texts, and a tag without a value
  const uint32_t ints = r3d_tag_create("NUMBERS_IL", 0);
  TagValue p[] = {{ints, r3d_tv_from_ptr(l1)}, {0, 0}};
  TagValue q[] = {{ints, r3d_tv_from_ptr(l2)}, {0, 0}};
  EXPECT_EQ(r3d_tagval_equal(p, q), 1);
  // Changes an element before the terminating 0, so the comparison has to read past the first
  // entry of the list.
  l2[1] = 5;
  EXPECT_EQ(r3d_tagval_equal(p, q), 0);
  EXPECT_EQ(r3d_tagval_equal(nullptr, nullptr), 1);
  // Two null lists are equal, but a null list does not equal one that has pairs.
  EXPECT_EQ(r3d_tagval_equal(a, nullptr), 0);
  EXPECT_EQ(r3d_tagval_walk(nullptr, a), 0);
  // The length leaves out the closing pair.
  EXPECT_EQ(r3d_tagval_length(a), 2u);
}

TEST_F(TagTest, DumpWritesOneLineAPairAndRowsForMatrices) {
  // Six floats for an M23F value, dumped as three rows of two.
  float m[6] = {1, 0, 0, 1, 0.5f, 2};
  TagValue inner[] = {{R3D_TAG_HEIGHT, 480}, {0, 0}};
  const uint32_t nested = r3d_tag_create("INNER_TV", 0);
  TagValue list[] = {{R3D_TAG_WIDTH, 640},
                     {R3D_TAG_MODE, R3D_TAG_CULL_BACK},
                     {R3D_TAG_COLOUR, 0x336699},
                     {R3D_TAG_MAP_TRANSFORM, r3d_tv_from_ptr(m)},
                     {nested, r3d_tv_from_ptr(inner)},
                     {7777, 1},
                     {0, 0}};
  std::vector<std::string> lines;
  // The callback gets one finished line per call, prefix included, and the user pointer is how it
  // reaches the vector, as it captures nothing.
  r3d_tagval_dump(
      list, "> ",
      [](const char* text, void* user) -> int32_t {
        static_cast<std::vector<std::string>*>(user)->push_back(text);
        return 0;
      },
      &lines);
  // The index in brackets is the pair's place in its own list: the three matrix rows share [3],
  // and the nested list starts again at [0] under the same prefix. The colour 0x336699 splits into
  // 0x33 = 51, 0x66 = 102 and 0x99 = 153. Tag 7777 is unknown, so its id and value are printed raw
  // in hex (0x1e61).
  const std::vector<std::string> want = {
      "> [0] WIDTH_U32 = 640 (0x280)",
      "> [1] MODE_TAG = CULL_BACK_T",
      "> [2] COLOUR_RGB = r 51 g 102 b 153",
      "> [3] MAP_TRANSFORM_M23F row 0: 1 0",
      "> [3] MAP_TRANSFORM_M23F row 1: 0 1",
      "> [3] MAP_TRANSFORM_M23F row 2: 0.5 2",
      "> [4] INNER_TV:",
      "> [0] HEIGHT_U32 = 480 (0x1e0)",
      "> [5] ? 0x00001e61 0x1",
  };
  EXPECT_EQ(lines, want);
}

}  // namespace
