// The chunk file engine: every member type through both encodings (golden bytes for the
// binary form), the framing rules, skipping by length, the load stack, and damaged files
// (every truncation and corruption gives a report, never a read past the input).
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/r3d_core/test_r3d_core_util.h"
#include "tests/support/support.h"

using r3d_test::Fatal;
using r3d_test::R3dCoreTest;

namespace {

// A file that cannot be opened gives an empty vector, which the failed save test uses to show that
// no file was left.
std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
std::string file_text(const std::string& path) {
  std::vector<uint8_t> b = file_bytes(path);
  return std::string(b.begin(), b.end());
}
// Replaces an earlier file of the same name, so the loops that damage or cut a file can reuse one
// path. The stream closes on return, before the file is read.
void put_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
std::string temp(const std::string& name) { return test_temp_dir() + "/" + name; }

// ---- a record with every member type ----

const RecordEnumValue s_modes[] = {{1, "FIRST"}, {513, "SECOND"}, {70000, "THIRD"}};
// The values need one, two and more than two bytes (1, 513 = 0x0201, 70000 = 0x11170), so a member
// read with too small a width loses part of its value.
const RecordEnum s_mode_enum = {3, s_modes};

// The compiler pads after the 16-bit member; the file does not. The binary form takes 2 + 3 = 5
// bytes.
struct Inner {
  int16_t a;
  uint32_t colour;
};
const RecordMember s_inner_members[] = {
    {R3D_MT_I16, int32_t(offsetof(Inner, a)), "a", nullptr},
    {R3D_MT_COLOUR, int32_t(offsetof(Inner, colour)), "colour", nullptr},
};
const RecordTemplate s_inner = {"inner", 2, s_inner_members, int32_t(sizeof(Inner))};

struct All {
  int8_t i8;
  uint8_t u8;
  int16_t i16;
  uint16_t u16;
  int32_t i32;
  uint32_t u32;
  int32_t fixed;
  uint16_t angle;
  float f;
  double d;
  uint8_t e8;
  uint16_t e16;
  uint32_t e32;
  Inner inner;
  char* text;
  // Stays null in the sample, to show that a null text comes back as null and not as an empty
  // string.
  char* none;
  uint32_t colour;
  int16_t sfrac16;
  uint16_t ufrac16;
  float sfracf;
  float ufracf;
  // expect_same compares these three arrays with a single memcmp, and the float arrays below
  // likewise, so no member may be put between them.
  int32_t x2[2], x3[3], x4[4];
  float f2[2], f3[3], f4[4];
};
#define M(type, field) \
  { type, int32_t(offsetof(All, field)), #field, nullptr }
// The order here is the order in the file. The golden bytes and the text cases that expect 'i8'
// first depend on it.
const RecordMember s_all_members[] = {
    M(R3D_MT_I8, i8),
    M(R3D_MT_U8, u8),
    M(R3D_MT_I16, i16),
    M(R3D_MT_U16, u16),
    M(R3D_MT_I32, i32),
    M(R3D_MT_U32, u32),
    M(R3D_MT_FIXED, fixed),
    M(R3D_MT_ANGLE, angle),
    M(R3D_MT_FLOAT, f),
    M(R3D_MT_DOUBLE, d),
    {R3D_MT_ENUM8, int32_t(offsetof(All, e8)), "e8", &s_mode_enum},
    {R3D_MT_ENUM16, int32_t(offsetof(All, e16)), "e16", &s_mode_enum},
    {R3D_MT_ENUM32, int32_t(offsetof(All, e32)), "e32", &s_mode_enum},
    {R3D_MT_STRUCT, int32_t(offsetof(All, inner)), "inner", &s_inner},
    M(R3D_MT_STRING, text),
    M(R3D_MT_STRING, none),
    M(R3D_MT_COLOUR, colour),
    M(R3D_MT_SFRAC16, sfrac16),
    M(R3D_MT_UFRAC16, ufrac16),
    M(R3D_MT_SFRAC_F, sfracf),
    M(R3D_MT_UFRAC_F, ufracf),
    M(R3D_MT_FIXED2, x2),
    M(R3D_MT_FIXED3, x3),
    M(R3D_MT_FIXED4, x4),
    M(R3D_MT_FLOAT2, f2),
    M(R3D_MT_FLOAT3, f3),
    M(R3D_MT_FLOAT4, f4),
};
#undef M
const RecordTemplate s_all = {"all_types", int32_t(sizeof s_all_members / sizeof s_all_members[0]), s_all_members,
                              int32_t(sizeof(All))};

// A writable array because All::text is a char pointer. The quotes, the backslash and the line
// break all have a meaning in the text form and must survive it.
char s_text[] = "say \"hi\"\\\n";

// One fixed record for writing and for comparing. The fixed and fraction values are exact binary
// fractions, so they pass through the file's floats without rounding.
All sample() {
  All a{};
  a.i8 = -5;
  a.u8 = 250;
  a.i16 = -1234;
  a.u16 = 54321;
  a.i32 = -123456789;
  a.u32 = 4000000000u;
  a.fixed = -0x18000;  // -1.5
  a.angle = 0x4000;    // 90 degrees
  a.f = 3.14159f;
  a.d = -2.718281828459045;
  a.e8 = 1;
  a.e16 = 513;
  a.e32 = 70000;
  a.inner = {-7, 0x336699};
  a.text = s_text;
  a.none = nullptr;
  a.colour = 0x336699;
  a.sfrac16 = -16384;  // -0.5
  a.ufrac16 = 49152;   // 0.75
  a.sfracf = -0.25f;
  a.ufracf = 0.125f;
  a.x2[0] = 0x10000, a.x2[1] = -0x8000;
  // Gives 0.5, 1.0 and 1.5 with 16 fraction bits; the next line gives 0, -0.25, -0.5 and -0.75.
  for (int i = 0; i < 3; i++) a.x3[i] = (i + 1) << 15;
  for (int i = 0; i < 4; i++) a.x4[i] = -(i << 14);
  // A very small value and a negative zero, whose sign only a comparison of the bits can see.
  a.f2[0] = 1e-7f, a.f2[1] = -0.0f;
  // One third and two thirds have no finite decimal form, so the text encoding must write enough
  // digits to restore the same float.
  for (int i = 0; i < 3; i++) a.f3[i] = float(i) / 3.0f;
  for (int i = 0; i < 4; i++) a.f4[i] = 1e30f * float(i);
  return a;
}

void expect_same(const All& a, const All& b) {
  EXPECT_EQ(a.i8, b.i8);
  EXPECT_EQ(a.u8, b.u8);
  EXPECT_EQ(a.i16, b.i16);
  EXPECT_EQ(a.u16, b.u16);
  EXPECT_EQ(a.i32, b.i32);
  EXPECT_EQ(a.u32, b.u32);
  EXPECT_EQ(a.fixed, b.fixed);
  EXPECT_EQ(a.angle, b.angle);
  // Compared as bits, since == would accept 0.0 for -0.0.
  EXPECT_EQ(std::memcmp(&a.f, &b.f, 4), 0);
  EXPECT_EQ(std::memcmp(&a.d, &b.d, 8), 0);
  EXPECT_EQ(a.e8, b.e8);
  EXPECT_EQ(a.e16, b.e16);
  EXPECT_EQ(a.e32, b.e32);
  EXPECT_EQ(a.inner.a, b.inner.a);
  EXPECT_EQ(a.inner.colour, b.inner.colour);
  // Checked before the string comparison, and it leaves the function when the text is missing.
  ASSERT_NE(b.text, nullptr);
  EXPECT_STREQ(a.text, b.text);
  EXPECT_EQ(b.none, nullptr);
  EXPECT_EQ(a.colour, b.colour);
  EXPECT_EQ(a.sfrac16, b.sfrac16);
  EXPECT_EQ(a.ufrac16, b.ufrac16);
  EXPECT_EQ(a.sfracf, b.sfracf);
  EXPECT_EQ(a.ufracf, b.ufracf);
  // Covers x2, x3 and x4 at once: 2 + 3 + 4 values of 4 bytes, 36 in all.
  EXPECT_EQ(std::memcmp(a.x2, b.x2, sizeof a.x2 + sizeof a.x3 + sizeof a.x4), 0);
  EXPECT_EQ(std::memcmp(a.f2, b.f2, sizeof a.f2 + sizeof a.f3 + sizeof a.f4), 0);
}

// The scalar-mode members, in the memory forms of the two modes.
struct ScalarsFixed {
  int32_t scalar;
  int16_t sfrac;
  uint16_t ufrac;
  int32_t v2[2], v3[3], v4[4];
};
// The same six members as ScalarsFixed, held as floats. The vectors have equal sizes in both, but
// the two fractions take 2 bytes there and 4 here.
struct ScalarsFloat {
  float scalar;
  float sfrac;
  float ufrac;
  float v2[2], v3[3], v4[4];
};
// Fills the caller's array and returns a template that points into it, so the array must live as
// long as the template.
template <typename S>
RecordTemplate scalar_template(RecordMember (&members)[6]) {
  // The type codes are the same for both structures. What is stored in memory for them depends on
  // the scalar mode the file was opened with, so the template and the mode have to match.
  const uint16_t types[6] = {R3D_MT_SCALAR, R3D_MT_SFRAC, R3D_MT_UFRAC, R3D_MT_SVEC2, R3D_MT_SVEC3, R3D_MT_SVEC4};
  const int32_t offsets[6] = {int32_t(offsetof(S, scalar)), int32_t(offsetof(S, sfrac)), int32_t(offsetof(S, ufrac)),
                              int32_t(offsetof(S, v2)),     int32_t(offsetof(S, v3)),    int32_t(offsetof(S, v4))};
  for (int i = 0; i < 6; i++) members[i] = {types[i], offsets[i], "m", nullptr};
  return {"scalars", 6, members, int32_t(sizeof(S))};
}
// Static arrays, because the two templates below keep pointers to them for the whole run.
RecordMember s_fixed_members[6], s_float_members[6];
const RecordTemplate s_scalars_fixed = scalar_template<ScalarsFixed>(s_fixed_members);
const RecordTemplate s_scalars_float = scalar_template<ScalarsFloat>(s_float_members);

// ---- reading back through the chunk loop ----

constexpr uint32_t CHUNK_RECORD = 40, CHUNK_LIST = 41, CHUNK_BLOCK = 43, CHUNK_SKIPPED = 44, CHUNK_PARTIAL = 45;

// What the handlers collected. They get no user pointer, so they write to g_got, and read_all
// resets it before it opens a file.
struct Got {
  std::vector<uint32_t> ids;
  All record{};
  ScalarsFixed sx{};
  ScalarsFloat sf{};
  std::vector<std::string> names;
  std::vector<uint16_t> block;
  int32_t mode = 0;
};
Got g_got;

int32_t on_record(ChunkFile* cf, uint32_t id, uint32_t, uint32_t) {
  g_got.ids.push_back(id);
  // The record and the scalars share one chunk, so they are read in the order in which
  // write_sample writes them. Mode 0 has no scalar part.
  cf->ops->record_read(cf, &s_all, &g_got.record);
  if (cf->scalar_mode == R3D_SCALAR_FIXED) cf->ops->record_read(cf, &s_scalars_fixed, &g_got.sx);
  if (cf->scalar_mode == R3D_SCALAR_FLOAT) cf->ops->record_read(cf, &s_scalars_float, &g_got.sf);
  return 0;
}
int32_t on_list(ChunkFile* cf, uint32_t id, uint32_t, uint32_t count) {
  g_got.ids.push_back(id);
  // The count comes from the file. Asking for failure on each turn ends the loop at the first bad
  // name instead of running the count to its end.
  for (uint32_t i = 0; i < count && !r3d_cfile_failed(cf); i++) {
    char name[256];
    // Copied into a string at once, since the buffer lasts for one turn only.
    g_got.names.push_back(cf->ops->name_read(cf, name));
  }
  return 0;
}
int32_t on_block(ChunkFile* cf, uint32_t id, uint32_t, uint32_t) {
  g_got.ids.push_back(id);
  uint32_t units = 0;
  // The 2 is the unit size the reader expects; a block stored with another one is reported. On
  // failure there is no data and g_got.block stays empty.
  auto* data = static_cast<uint16_t*>(cf->ops->block_read(cf, nullptr, &units, 2, R3D_CLASS_SCRATCH));
  if (data) g_got.block.assign(data, data + units);
  return 0;
}
// Reads only the first name of its chunk: the engine passes over the rest.
int32_t on_partial(ChunkFile* cf, uint32_t id, uint32_t, uint32_t) {
  g_got.ids.push_back(id);
  char name[256];
  g_got.names.push_back(cf->ops->name_read(cf, name));
  return 0;
}
// The result 0 lets the chunk loop go on to the next chunk.
int32_t on_other(ChunkFile*, uint32_t id, uint32_t, uint32_t) {
  g_got.ids.push_back(id);
  return 0;
}
int32_t on_end(ChunkFile*, uint32_t id, uint32_t, uint32_t) {
  g_got.ids.push_back(id);
  // A result other than 0 leaves r3d_cfile_chunks_read with that value, so the caller has to call
  // again to reach the end of the file.
  return 7;
}
// The 1 for CHUNK_LIST makes the engine read the leading count and pass it to on_list, which does
// not read it itself. CHUNK_SKIPPED has no entry on purpose, so the engine must get past it by its
// length.
const ChunkHandlerEntry s_entries[] = {
    {CHUNK_RECORD, 0, on_record},         {CHUNK_LIST, 1, on_list},
    {CHUNK_BLOCK, 0, on_block},           {CHUNK_PARTIAL, 0, on_partial},
    {R3D_CHUNK_FILE_HEADER, 0, on_other}, {R3D_CHUNK_END, 0, on_end},
};
const ChunkHandlerTable s_table = {6, s_entries};

const char* const s_names[] = {"alpha", "", "gamma"};
// The bytes differ from one another except in the last unit, so a wrong byte order or a lost unit
// shows in the comparison.
const uint16_t s_units[10] = {0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C, 0x0D0E, 0x0F10, 0x1112, 0xFFFF};

// Writes a file with a record chunk, a count and names, a block, a chunk no handler
// knows, a chunk whose handler reads only part of it, and the end chunk.
void write_sample(const std::string& path, int32_t format, int32_t mode) {
  // The encoding is a global setting taken up by the next open for writing, so it must come first.
  // Reading needs no such call, as the open looks at the content.
  r3d_cfile_write_mode_set(format);
  ChunkFile* cf = r3d_cfile_open(path.c_str(), 1, mode);
  ASSERT_NE(cf, nullptr);
  r3d_cfile_header_write(cf, 77);
  const All a = sample();
  // The first value is 2.5 (0x28000 / 65536). The signed fraction -8192 is -0.25 of 32768 and the
  // unsigned 8192 is 0.125 of 65536.
  const ScalarsFixed sx = {0x28000, -8192, 8192, {1 << 16, 2 << 16}, {3, 4, 5}, {-1, -2, -3, -4}};
  const ScalarsFloat sf = {2.5f, -0.25f, 0.25f, {1, 2}, {3, 4, 5}, {-1, -2, -3, -4}};
  // The length stands in the chunk header ahead of the content, so the sizes are summed first,
  // with the same templates and values that are written below. A different sum makes the next
  // check of the chunk's length fatal.
  uint32_t size = cf->ops->record_size(cf, &s_all, &a);
  if (mode == R3D_SCALAR_FIXED) size += cf->ops->record_size(cf, &s_scalars_fixed, &sx);
  if (mode == R3D_SCALAR_FLOAT) size += cf->ops->record_size(cf, &s_scalars_float, &sf);
  cf->ops->header_write(cf, CHUNK_RECORD, size);
  cf->ops->record_write(cf, &s_all, &a);
  if (mode == R3D_SCALAR_FIXED) cf->ops->record_write(cf, &s_scalars_fixed, &sx);
  if (mode == R3D_SCALAR_FLOAT) cf->ops->record_write(cf, &s_scalars_float, &sf);
  // The count is part of the chunk, so its size is added to that of the names. The unit is bytes
  // in the binary form and lines in the text form.
  size = cf->ops->count_size(cf);
  for (const char* n : s_names) size += cf->ops->name_size(cf, n);
  cf->ops->header_write(cf, CHUNK_LIST, size);
  cf->ops->count_write(cf, 3);
  for (const char* n : s_names) cf->ops->name_write(cf, n);
  cf->ops->header_write(cf, CHUNK_BLOCK, cf->ops->block_size(cf, s_units, 10, 20, 1, 2));
  cf->ops->block_write(cf, s_units, 10, 20, 1, 2);
  cf->ops->header_write(cf, CHUNK_SKIPPED, cf->ops->name_size(cf, "nobody reads this"));
  cf->ops->name_write(cf, "nobody reads this");
  cf->ops->header_write(cf, CHUNK_PARTIAL, cf->ops->name_size(cf, "first") + cf->ops->name_size(cf, "second"));
  cf->ops->name_write(cf, "first");
  cf->ops->name_write(cf, "second");
  r3d_cfile_chunk_end(cf);
  EXPECT_EQ(r3d_cfile_close(cf), 0);
}

// Reads the whole file; true when a fatal report ended it (its text in *report).
bool read_all(const std::string& path, int32_t mode, int32_t* result = nullptr, std::string* report = nullptr) {
  g_got = Got{};
  ChunkFile* cf = r3d_cfile_open(path.c_str(), 0, mode);
  // A file that does not open counts as reported, though *result and *report stay untouched.
  if (!cf) return true;
  bool fatal = false;
  int32_t r = 0;
  try {
    // The 7 from on_end gives another turn. The loop leaves at 0, the end of the file, or at a
    // negative result.
    do r = r3d_cfile_chunks_read(cf, &s_table);
    while (r > 0);
  } catch (const Fatal& f) {
    fatal = true;
    if (report) *report = f.what();
  }
  if (result) *result = r;
  // Reached after a fatal report too, because the exception was caught above, so the loops over
  // damaged files do not pile up open files.
  r3d_cfile_close(cf);
  return fatal;
}

class ChunkTest : public R3dCoreTest {};

}  // namespace

TEST_F(ChunkTest, EveryMemberTypeRoundTripsInBothEncodingsAndModes) {
  // Mode 0 is a file without scalar members. The other two modes add the scalar record to the same
  // chunk.
  for (int32_t format : {int32_t(R3D_CFILE_BINARY), int32_t(R3D_CFILE_TEXT)})
    for (int32_t mode : {int32_t(R3D_SCALAR_FIXED), int32_t(R3D_SCALAR_FLOAT), 0}) {
      SCOPED_TRACE(testing::Message() << "format " << format << " mode " << mode);
      const std::string path = temp("all.chunk");
      write_sample(path, format, mode);
      // A value the reader does not return, so a result that was not set cannot pass for 0.
      int32_t result = -9;
      ASSERT_FALSE(read_all(path, mode, &result)) << r3d_test::warnings().size();
      EXPECT_EQ(result, 0);
      // 18 is the header chunk and 0 the end. CHUNK_SKIPPED is missing because it has no handler,
      // and the chunks behind it still arrive in place.
      EXPECT_EQ(g_got.ids, (std::vector<uint32_t>{18, CHUNK_RECORD, CHUNK_LIST, CHUNK_BLOCK, CHUNK_PARTIAL, 0}));
      expect_same(sample(), g_got.record);
      // "first" comes from the chunk read in part. Its second name is passed over and must not
      // turn up here.
      EXPECT_EQ(g_got.names, (std::vector<std::string>{"alpha", "", "gamma", "first"}));
      EXPECT_EQ(g_got.block, std::vector<uint16_t>(s_units, s_units + 10));
      if (mode == R3D_SCALAR_FIXED) {
        EXPECT_EQ(g_got.sx.scalar, 0x28000);
        EXPECT_EQ(g_got.sx.sfrac, -8192);
        EXPECT_EQ(g_got.sx.ufrac, 8192);
        EXPECT_EQ(g_got.sx.v4[3], -4);
      }
      if (mode == R3D_SCALAR_FLOAT) {
        EXPECT_EQ(g_got.sf.scalar, 2.5f);
        EXPECT_EQ(g_got.sf.sfrac, -0.25f);
        EXPECT_EQ(g_got.sf.v3[2], 5.0f);
      }
    }
}

TEST_F(ChunkTest, BinaryFormGoldenBytes) {
  const std::string path = temp("golden.chunk");
  r3d_cfile_write_mode_set(R3D_CFILE_BINARY);
  ChunkFile* cf = r3d_cfile_open(path.c_str(), 1, R3D_SCALAR_FIXED);
  ASSERT_NE(cf, nullptr);
  r3d_cfile_header_write(cf, 2);
  const All a = sample();
  cf->ops->header_write(cf, CHUNK_RECORD, cf->ops->record_size(cf, &s_all, &a));
  cf->ops->record_write(cf, &s_all, &a);
  cf->ops->header_write(cf, CHUNK_BLOCK, cf->ops->block_size(cf, s_units, 10, 20, 1, 2));
  cf->ops->block_write(cf, s_units, 10, 20, 1, 2);
  r3d_cfile_chunk_end(cf);
  ASSERT_EQ(r3d_cfile_close(cf), 0);

  // Chunk 18 with length 8, then two 32-bit values: the one passed to r3d_cfile_header_write and a
  // 2 the engine adds. The length leaves out the 8 bytes of the chunk header itself.
  std::vector<uint8_t> want = {0, 0, 0, 0x12, 0, 0, 0, 8, 0, 0, 0, 2, 0, 0, 0, 2};  // the header chunk
  // Most significant byte first and without padding. The enumerations take 1, 2 and 4 bytes, so
  // 513 is 02 01 and 70000 is 00 01 11 70. The 16-bit fractions go out as 4 byte floats, unlike
  // the angle.
  const std::vector<uint8_t> record = {
      0xFB, 0xFA,                                                     // i8 -5, u8 250
      0xFB, 0x2E, 0xD4, 0x31,                                         // i16 -1234, u16 54321
      0xF8, 0xA4, 0x32, 0xEB, 0xEE, 0x6B, 0x28, 0x00,                 // i32, u32
      0xBF, 0xC0, 0x00, 0x00,                                         // fixed -1.5 as a float
      0x40, 0x00,                                                     // angle: the raw fraction
      0x40, 0x49, 0x0F, 0xD0,                                         // float 3.14159
      0xC0, 0x05, 0xBF, 0x0A, 0x8B, 0x14, 0x57, 0x69,                 // double -e
      0x01, 0x02, 0x01, 0x00, 0x01, 0x11, 0x70,                       // enums 1, 513, 70000
      0xFF, 0xF9, 0x33, 0x66, 0x99,                                   // inner: i16 -7, colour
      's',  'a',  'y',  ' ',  '"',  'h',  'i',  '"',  '\\', '\n', 0,  // the text and its zero
      0x00,                                                           // a null text: a lone zero
      0x33, 0x66, 0x99,                                               // colour red 51, green 102, blue 153
      0xBF, 0x00, 0x00, 0x00, 0x3F, 0x40, 0x00, 0x00,                 // sfrac16 -0.5, ufrac16 0.75
      0xBE, 0x80, 0x00, 0x00, 0x3E, 0x00, 0x00, 0x00,                 // -0.25f, 0.125f
  };
  const std::vector<uint8_t> header40 = {0, 0, 0, 40, 0, 0, 0, 0};
  // The vectors follow: 9 fixed values and 9 floats as floats, 72 bytes.
  const size_t record_size = record.size() + 72;
  want.insert(want.end(), header40.begin(), header40.end());
  // Puts the length into the last byte of the header. One byte is enough only while the record
  // stays below 256.
  want[want.size() - 1] = uint8_t(record_size);
  want.insert(want.end(), record.begin(), record.end());
  const std::vector<uint8_t> bytes = file_bytes(path);
  ASSERT_GE(bytes.size(), want.size());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(want.size())), want);
  // x2 = {1.0, -0.5}.
  const size_t vectors = want.size();
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + std::ptrdiff_t(vectors), bytes.begin() + std::ptrdiff_t(vectors + 8)),
            (std::vector<uint8_t>{0x3F, 0x80, 0, 0, 0xBF, 0, 0, 0}));
  // The block of 10 units of 2 bytes takes 28 bytes; then the end chunk.
  const std::vector<uint8_t> block = {0,  0,  0,    43,   0,    0,    0, 28, 0, 0, 0,  10, 0,  0,  0,
                                      2,  1,  2,    3,    4,    5,    6, 7,  8, 9, 10, 11, 12, 13, 14,
                                      15, 16, 0x11, 0x12, 0xFF, 0xFF, 0, 0,  0, 0, 0,  0,  0,  0};
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - std::ptrdiff_t(block.size()), bytes.end()), block);
  // 99 + 72 + 44 = 215, so nothing may lie between the vectors and the block.
  EXPECT_EQ(bytes.size(), vectors + 72 + block.size());
}

TEST_F(ChunkTest, TextFormLinesAndNumericChunkIds) {
  const std::string path = temp("lines.chunk");
  r3d_cfile_write_mode_set(R3D_CFILE_TEXT);
  ChunkFile* cf = r3d_cfile_open(path.c_str(), 1, R3D_SCALAR_FIXED);
  ASSERT_NE(cf, nullptr);
  r3d_cfile_header_write(cf, 2);
  const Inner inner = {3, 0x336699};
  // A chunk id beyond the keyword table is written as a number.
  cf->ops->header_write(cf, 61, cf->ops->record_size(cf, &s_inner, &inner));
  cf->ops->record_write(cf, &s_inner, &inner);
  // The text form measures a chunk in lines: units, unit_size and one line of data, whatever their
  // width.
  EXPECT_EQ(cf->ops->block_size(cf, s_units, 10, 20, 1, 2), 3u);
  cf->ops->header_write(cf, CHUNK_BLOCK, 3);
  cf->ops->block_write(cf, s_units, 10, 20, 1, 2);
  r3d_cfile_chunk_end(cf);
  ASSERT_EQ(r3d_cfile_close(cf), 0);
  const std::string text = file_text(path);
  EXPECT_EQ(text.substr(0, 8), std::string(g_r3d_cfile_text_magic));
  // The 3 counts the record line and its two members. 61 is written as 0x3D.
  EXPECT_NE(text.find("*0x3D 3\n  record inner\n    i16 3"), std::string::npos) << text;
  EXPECT_NE(text.find("colour 51,102,153"), std::string::npos);
  // Chunk 43 has a keyword. A data line starts with its byte offset and gives the units with the
  // high byte first, so 0x0102 reads 0102.
  EXPECT_NE(text.find("*CHUNK_43 3\n  units 10\n  unit_size 2\n  000000 0102030405060708090A0B0C0D0E0F101112FFFF\n"),
            std::string::npos)
      << text;

  // Read back: the numeric header gives id 61.
  cf = r3d_cfile_open(path.c_str(), 0, R3D_SCALAR_FIXED);
  ASSERT_NE(cf, nullptr);
  // The format was found from the file's first bytes, not from the write mode.
  EXPECT_EQ(cf->format, R3D_CFILE_TEXT);
  uint32_t length = 0;
  EXPECT_EQ(cf->ops->header_read(cf, &length), 18);
  EXPECT_EQ(cf->ops->header_read(cf, &length), 61);  // the header chunk's record was passed over
  // The file gives the length in lines, and the reader hands it on in that unit.
  EXPECT_EQ(length, 3u);
  Inner back{};
  EXPECT_EQ(cf->ops->record_read(cf, &s_inner, &back), 1);
  EXPECT_EQ(back.colour, 0x336699u);
  r3d_cfile_close(cf);
}

TEST_F(ChunkTest, HeaderAndEndOnlyAndHandlersThatStop) {
  for (int32_t format : {int32_t(R3D_CFILE_BINARY), int32_t(R3D_CFILE_TEXT)}) {
    const std::string path = temp("empty.chunk");
    r3d_cfile_write_mode_set(format);
    ChunkFile* cf = r3d_cfile_open(path.c_str(), 1, R3D_SCALAR_FIXED);
    r3d_cfile_header_write(cf, 5);
    r3d_cfile_chunk_end(cf);
    r3d_cfile_close(cf);
    if (format == R3D_CFILE_BINARY) {
      // A header chunk of 16 bytes and an end chunk of 8 are the smallest file the engine writes
      // here.
      EXPECT_EQ(file_bytes(path),
                (std::vector<uint8_t>{0, 0, 0, 0x12, 0, 0, 0, 8, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
    }
    cf = r3d_cfile_open(path.c_str(), 0, R3D_SCALAR_FIXED);
    // Without a stopping handler the loop runs to the end of the file.
    const ChunkHandlerEntry none[] = {{R3D_CHUNK_FILE_HEADER, 0, on_other}, {R3D_CHUNK_END, 0, on_other}};
    const ChunkHandlerTable t = {2, none};
    g_got = Got{};
    // One call is enough: both handlers return 0, so chunk 0 does not end the loop and only the
    // end of the file does.
    EXPECT_EQ(r3d_cfile_chunks_read(cf, &t), 0);
    EXPECT_EQ(g_got.ids, (std::vector<uint32_t>{18, 0}));
    r3d_cfile_close(cf);
    int32_t result = -9;
    EXPECT_FALSE(read_all(path, R3D_SCALAR_FIXED, &result));
    EXPECT_EQ(result, 0);  // chunk 0 stopped it with 7 once, then the end of the file
  }
}

TEST_F(ChunkTest, SniffAndTheFallbackTable) {
  const uint8_t text[8] = {'*', 'F', 'I', 'L', 'E', '_', 'I', 'N'};
  EXPECT_EQ(r3d_cfile_sniff(g_r3d_cfile_binary_magic, 8), R3D_CFILE_BINARY);
  EXPECT_EQ(r3d_cfile_sniff(text, 8), R3D_CFILE_TEXT);
  EXPECT_EQ(r3d_cfile_sniff(text, 5), R3D_CFILE_UNKNOWN);  // a file shorter than the magic
  const std::string path = temp("junk.chunk");
  put_file(path, {'M', 'Z', 1, 2, 3, 4, 5, 6, 7, 8});
  ChunkFile* cf = r3d_cfile_open(path.c_str(), 0, R3D_SCALAR_FIXED);
  ASSERT_NE(cf, nullptr);
  // An unknown file still opens, with an operations table that reports on first use. The caller
  // therefore gets a message naming the file instead of a null it cannot explain.
  EXPECT_EQ(cf->ops, &g_r3d_cfile_fallback);
  try {
    r3d_cfile_chunks_read(cf, &s_table);
    // Reached only when nothing was thrown, so a missing report fails the test.
    ADD_FAILURE() << "no report";
  } catch (const Fatal& f) {
    EXPECT_NE(std::string(f.what()).find("junk.chunk: not a chunk file"), std::string::npos) << f.what();
  }
  r3d_cfile_close(cf);
  // Null is left for a file that cannot be opened.
  EXPECT_EQ(r3d_cfile_open(temp("missing.chunk").c_str(), 0, R3D_SCALAR_FIXED), nullptr);
}

TEST_F(ChunkTest, TruncatedFilesGiveReportsAndNeverReadPastTheEnd) {
  for (int32_t format : {int32_t(R3D_CFILE_BINARY), int32_t(R3D_CFILE_TEXT)}) {
    SCOPED_TRACE(format);
    const std::string path = temp("whole.chunk");
    write_sample(path, format, R3D_SCALAR_FIXED);
    const std::vector<uint8_t> whole = file_bytes(path);
    const std::string cut = temp("cut.chunk");
    int reports = 0;
    // Tries each length from the empty file to one byte short of the whole.
    for (size_t n = 0; n < whole.size(); n++) {
      put_file(cut, std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(n)));
      if (read_all(cut, R3D_SCALAR_FIXED)) reports++;
    }
    // Every cut inside a chunk is reported; cuts at a chunk boundary just end the file.
    EXPECT_GT(reports, int(whole.size()) * 3 / 4);
  }
}

// Where each chunk of the sample lies: its first byte and its id, in file order. A text
// chunk starts at the line break before its header line, which joins the two lines when
// it is damaged.
struct ChunkSpan {
  size_t start;
  uint32_t id;
};
// Works on an undamaged file. The text form has its ids filled in by position, the binary form has
// them read from the bytes.
std::vector<ChunkSpan> chunk_spans(const std::vector<uint8_t>& bytes, int32_t format) {
  std::vector<ChunkSpan> spans;
  const uint32_t text_ids[] = {18, CHUNK_RECORD, CHUNK_LIST, CHUNK_BLOCK, CHUNK_SKIPPED, CHUNK_PARTIAL, 0};
  if (format == R3D_CFILE_TEXT) {
    // A star counts only at the start of a line. The first chunk starts at 0, a later one at the
    // line break before its star. The remainder keeps the index inside the table if there should
    // be too many, which the caller's check for 7 then reports.
    for (size_t i = 0; i < bytes.size(); i++)
      if (bytes[i] == '*' && (i == 0 || bytes[i - 1] == '\n'))
        spans.push_back({i ? i - 1 : 0, text_ids[spans.size() % 7]});
    return spans;
  }
  auto be32 = [&](size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
  };
  // Steps by 8 header bytes plus the stored length: a chunk at 0 with length 8 puts the next one
  // at 16. The condition makes sure that a whole header is there before its length is read.
  for (size_t at = 0; at + 8 <= bytes.size(); at += 8 + be32(at + 4)) spans.push_back({at, be32(at)});
  return spans;
}

// A damaged byte either gives a report that names the file, or damages only the chunk it
// lies in: every other chunk is still read, in order, with its own values. (The sanitizer
// build also sees that no damage reads past any buffer.)
TEST_F(ChunkTest, CorruptedBytesGiveReportsOrSoundValues) {
  for (int32_t format : {int32_t(R3D_CFILE_BINARY), int32_t(R3D_CFILE_TEXT)}) {
    SCOPED_TRACE(format);
    const std::string path = temp("whole.chunk");
    write_sample(path, format, R3D_SCALAR_FIXED);
    const std::vector<uint8_t> whole = file_bytes(path);
    const std::vector<ChunkSpan> spans = chunk_spans(whole, format);
    // The expectations below rest on this map, so a wrong one stops the test before any damage is
    // tried.
    ASSERT_EQ(spans.size(), 7u);
    ASSERT_EQ(spans[6].id, 0u);
    const std::vector<std::string> list_names = {"alpha", "", "gamma"};
    const std::string bad = temp("bad.chunk");
    int reports = 0, sound = 0;
    // Every byte of the binary form; every third byte of the longer text form.
    const size_t step = format == R3D_CFILE_TEXT ? 3 : 1;
    for (size_t i = 0; i < whole.size(); i += step)
      for (uint8_t value : {uint8_t(0xFF), uint8_t('9')}) {
        // Writing the value that is already there would damage nothing and count as a sound read.
        if (whole[i] == value) continue;
        SCOPED_TRACE(testing::Message() << "byte " << i << " = " << int(value));
        std::vector<uint8_t> bytes = whole;
        bytes[i] = value;
        put_file(bad, bytes);
        std::string report;
        if (read_all(bad, R3D_SCALAR_FIXED, nullptr, &report)) {
          reports++;
          // The report must carry the path; the text that follows it differs with the kind of
          // damage.
          EXPECT_NE(report.find("bad.chunk: "), std::string::npos) << report;
          continue;
        }
        sound++;
        // Finds the last chunk that starts at or before the damaged byte. With starts 0 and 16,
        // byte 15 belongs to chunk 0 and byte 16 to chunk 1.
        size_t damaged = 0;
        while (damaged + 1 < spans.size() && spans[damaged + 1].start <= i) damaged++;
        const uint32_t hit = spans[damaged].id;
        // The chunks that a handler reads, less the damaged one when it is no longer known.
        std::vector<uint32_t> ids;
        // Six ids is the full set of handled chunks. With fewer, the damage hit the id of the
        // chunk, which was passed over as unknown, so only that one is taken out of the expected
        // list.
        for (const ChunkSpan& s : spans)
          if (s.id != CHUNK_SKIPPED && (s.id != hit || g_got.ids.size() == 6)) ids.push_back(s.id);
        ASSERT_EQ(g_got.ids, ids);
        if (hit != CHUNK_RECORD) {
          expect_same(sample(), g_got.record);
          EXPECT_EQ(g_got.sx.scalar, 0x28000);
          EXPECT_EQ(g_got.sx.v4[3], -4);
        }
        if (hit != CHUNK_LIST) {
          // Makes sure that three names are there before the iterators reach for them.
          ASSERT_GE(g_got.names.size(), 3u);
          EXPECT_EQ(std::vector<std::string>(g_got.names.begin(), g_got.names.begin() + 3), list_names);
        }
        if (hit != CHUNK_PARTIAL) {
          EXPECT_EQ(g_got.names.back(), "first");
        }
        if (hit != CHUNK_BLOCK) {
          EXPECT_EQ(g_got.block, std::vector<uint16_t>(s_units, s_units + 10));
        }
        if (hit == CHUNK_LIST) {
          // At most three names from the list and one from the partial chunk: damage may lose or
          // change names but not add any.
          EXPECT_LE(g_got.names.size(), 4u);
        }
        if (hit == CHUNK_BLOCK) {
          // The length of the chunk leaves room for 20 bytes, so a damaged count cannot yield more
          // than ten units.
          EXPECT_LE(g_got.block.size(), 10u);
        }
      }
    // Both outcomes occur: damaged framing is reported, damaged values are read as values.
    EXPECT_GT(reports, 0);
    EXPECT_GT(sound, 0);
  }
}

TEST_F(ChunkTest, CountsAndBlocksFromTheFileAreBoundedByTheChunk) {
  struct Case {
    const char* what;
    std::vector<uint8_t> chunk;  // after the header chunk
    const char* report;
  };
  // The values lie far outside their chunks. 0x40000000 units of 2 bytes make 2147483648 bytes,
  // one more than a signed 32-bit number holds, in a chunk with 2 bytes of data. The count
  // 0x7FFFFFFF faces the 2 bytes left after it.
  const std::vector<Case> cases = {
      {"count beyond the chunk", {0, 0, 0, 41, 0, 0, 0, 6, 0x7F, 0xFF, 0xFF, 0xFF, 'a', 0}, "count 2147483647"},
      {"block beyond the chunk", {0, 0, 0, 43, 0, 0, 0, 10, 0x40, 0, 0, 0, 0, 0, 0, 2, 0, 0}, "does not fit"},
      {"block unit size", {0, 0, 0, 43, 0, 0, 0, 10, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0}, "unit size 4, expected 2"},
      {"chunk longer than the file", {0, 0, 0, 44, 0x10, 0, 0, 0, 1, 2, 3}, "the file has 3 bytes left"},
      {"record past its chunk", {0, 0, 0, 40, 0, 0, 0, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "run past its length"},
      {"header cut short", {0, 0, 0, 44, 0, 0}, "inside a chunk header"},
  };
  // A sound header chunk, the same bytes as in the golden file, so that the report can only come
  // from the chunk behind it.
  const std::vector<uint8_t> head = {0, 0, 0, 0x12, 0, 0, 0, 8, 0, 0, 0, 2, 0, 0, 0, 2};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = head;
    bytes.insert(bytes.end(), c.chunk.begin(), c.chunk.end());
    const std::string path = temp("bounded.chunk");
    put_file(path, bytes);
    ChunkFile* cf = r3d_cfile_open(path.c_str(), 0, R3D_SCALAR_FIXED);
    ASSERT_NE(cf, nullptr);
    std::string report;
    try {
      // The body is empty because the handlers do the work; the loop only goes on after a
      // handler's nonzero result.
      while (r3d_cfile_chunks_read(cf, &s_table) > 0) {
      }
    } catch (const Fatal& f) {
      report = f.what();
    }
    r3d_cfile_close(cf);
    EXPECT_NE(report.find(c.report), std::string::npos) << report;
    EXPECT_NE(report.find("bounded.chunk"), std::string::npos) << report;  // the file is named
  }
}

TEST_F(ChunkTest, TextFormatViolationsAreReported) {
  // The 3 counts the lines below the header: the record line and two values.
  const std::string head = "*FILE_INFO 3\n  record file_header\n    u32 2\n    u32 2\n";
  struct Case {
    const char* body;
    const char* report;
  };
  // Ids are given as hex numbers: 0x28 is the record, 0x29 the list, 0x2B the block and 0x2C the
  // chunk without a handler. Two units of 2 bytes need eight hex digits, so six make a bad line,
  // and a block of three lines does not fit in a chunk of two.
  const Case cases[] = {
      {"FILE_INFO 0\n", "where a chunk header belongs"},
      {"*NO_SUCH 0\n", "unknown chunk keyword"},
      {"*0x2B 3\n  units 2\n  unit_size 4\n  000000 00010002\n", "unit size 4, expected 2"},
      {"*0x2B 3\n  units 2\n  unit_size 2\n  000004 00010002\n", "offset 4, expected 0"},
      {"*0x2B 3\n  units 2\n  unit_size 2\n  000000 000100\n", "bad data line"},
      {"*0x2B 2\n  units 2\n  unit_size 2\n  000000 00010002\n", "does not fit"},
      {"*0x29 2\n  count 5\n  name \"a\"\n", "count 5"},
      {"*0x29 2\n  count 1\n  name a\n", "double quotes"},
      {"*0x28 1\n  record nothing\n", "'nothing' where 'all_types'"},
      {"*0x28 3\n  record all_types\n    u8 1\n", "'u8' where 'i8'"},
      {"*0x28 3\n  record all_types\n    i8 300\n", "bad integer '300'"},
      {"*0x2C 9\n", "the file has"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string path = test_write_file("text.chunk", head + c.body);
    ChunkFile* cf = r3d_cfile_open(path.c_str(), 0, R3D_SCALAR_FIXED);
    ASSERT_NE(cf, nullptr);
    std::string report;
    try {
      while (r3d_cfile_chunks_read(cf, &s_table) > 0) {
      }
    } catch (const Fatal& f) {
      report = f.what();
    }
    r3d_cfile_close(cf);
    EXPECT_NE(report.find(c.report), std::string::npos) << report;
  }
}

TEST_F(ChunkTest, TextValueFormsAreChecked) {
  // Colours, vectors and enumerations by their text forms.
  struct Case {
    const char* line;
    bool good;
  };
  // The single member lies at offset 0, so the start of the buffer below is the value itself.
  const RecordMember colour_member[] = {{R3D_MT_COLOUR, 0, "c", nullptr}};
  const RecordMember vector_member[] = {{R3D_MT_FLOAT3, 0, "v", nullptr}};
  const RecordMember enum_member[] = {{R3D_MT_ENUM16, 0, "e", &s_mode_enum}};
  // The sizes 4, 12 and 2 fit the 16 byte buffer that takes the record; a larger template needs a
  // larger buffer.
  const RecordTemplate colour = {"c", 1, colour_member, 4}, vector = {"v", 1, vector_member, 12},
                       enumeration = {"e", 1, enum_member, 2};
  const struct {
    const RecordTemplate* tmpl;
    Case c;
  } cases[] = {
      {&colour, {"colour 51,102,153", true}}, {&colour, {"colour 51;102;153", false}},
      {&colour, {"colour 51,102", false}},    {&colour, {"colour 51,102,256", false}},
      {&vector, {"float3 1,2.5,-3", true}},   {&vector, {"float3 1,2", false}},
      {&vector, {"float3 1,2,3,4", false}},   {&enumeration, {"enum16 SECOND", true}},
      {&enumeration, {"enum16 513", false}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.c.line);
    const std::string path = test_write_file(
        "value.chunk", std::string("*FILE_INFO 3\n  record file_header\n    u32 2\n    u32 2\n*0x32 2\n  record ") +
                           k.tmpl->identifier + "\n    " + k.c.line + "\n");
    ChunkFile* cf = r3d_cfile_open(path.c_str(), 0, R3D_SCALAR_FIXED);
    uint32_t length;
    // The first call reads the header chunk, the second passes over its record and stops at chunk
    // 0x32. The record is then read directly, without a handler table.
    cf->ops->header_read(cf, &length);
    cf->ops->header_read(cf, &length);
    uint8_t record[16] = {};
    bool fatal = false;
    try {
      cf->ops->record_read(cf, k.tmpl, record);
    } catch (const Fatal&) {
      fatal = true;
    }
    r3d_cfile_close(cf);
    EXPECT_EQ(fatal, !k.c.good);
    if (k.tmpl == &enumeration && k.c.good) {
      // 513 is 0x0201, stored with the low byte first on a little-endian machine: 1 | 2 << 8.
      EXPECT_EQ(record[0] | record[1] << 8, 513);
    }
  }
}

TEST_F(ChunkTest, WritersThatMisstateALengthAreCaught) {
  const std::string path = temp("wrong.chunk");
  r3d_cfile_write_mode_set(R3D_CFILE_BINARY);
  ChunkFile* cf = r3d_cfile_open(path.c_str(), 1, R3D_SCALAR_FIXED);
  cf->ops->header_write(cf, 40, 3);
  cf->ops->count_write(cf, 1);  // four bytes, not three
  // The check comes when the chunk is closed, by comparing the bytes written with the length
  // announced.
  EXPECT_THROW(r3d_cfile_chunk_end(cf), Fatal);
  // Marked as failed by the test itself, so that the close takes the path of a failed save and
  // returns -1.
  cf->failed = 1;
  EXPECT_EQ(r3d_cfile_close(cf), -1);
  // A failed save leaves neither the file nor its temporary file.
  EXPECT_TRUE(file_bytes(path).empty());
  // The data is written beside the target under this name, so both paths have to be looked at.
  EXPECT_TRUE(file_bytes(path + ".tmp").empty());
}

TEST_F(ChunkTest, LoadStackChecks) {
  int a = 0, b = 0;
  EXPECT_EQ(r3d_lstack_top_type(), 0);
  EXPECT_EQ(r3d_lstack_push(2, &a, 1), 0);
  EXPECT_EQ(r3d_lstack_push(8, &b, 3), 0);
  int32_t count = 0;
  EXPECT_EQ(r3d_lstack_top(8, &count), &b);
  EXPECT_EQ(count, 3);
  try {
    // A pop must name the type on top. The refused one leaves the stack alone, which the two pops
    // after it show by still finding &b and then &a.
    r3d_lstack_pop(2, &count);
    ADD_FAILURE();
  } catch (const Fatal& f) {
    EXPECT_NE(std::string(f.what()).find("type 8, wanted type 2"), std::string::npos) << f.what();
  }
  // The count may be left out by passing null.
  EXPECT_EQ(r3d_lstack_pop(8, nullptr), &b);
  EXPECT_EQ(r3d_lstack_pop(2, nullptr), &a);
  EXPECT_THROW(r3d_lstack_pop(2, nullptr), Fatal);
  // The types 0 and 24 are refused, and so are null data and a count of 0. 0 is also what
  // r3d_lstack_top_type gives for an empty stack.
  EXPECT_THROW(r3d_lstack_push(0, &a, 1), Fatal);
  EXPECT_THROW(r3d_lstack_push(24, &a, 1), Fatal);
  EXPECT_THROW(r3d_lstack_push(2, nullptr, 1), Fatal);
  EXPECT_THROW(r3d_lstack_push(2, &a, 0), Fatal);
  // The full number of pushes fits only because the refused ones above left nothing behind. One
  // more is a fatal report.
  for (int i = 0; i < R3D_LSTACK_SIZE; i++) ASSERT_EQ(r3d_lstack_push(3, &a, 1), 0);
  EXPECT_THROW(r3d_lstack_push(3, &a, 1), Fatal);
  // Closing a file pops what its readers left above it.
  g_r3d_load_depth = 0;
  // Pushed before the file is opened, so it belongs to someone outside the file and has to survive
  // the close.
  r3d_lstack_push(3, &a, 1);
  const std::string path = temp("stack.chunk");
  write_sample(path, R3D_CFILE_BINARY, R3D_SCALAR_FIXED);
  ChunkFile* cf = r3d_cfile_open(path.c_str(), 0, R3D_SCALAR_FIXED);
  r3d_lstack_push(2, &b, 1);
  r3d_lstack_push(2, &b, 1);
  r3d_cfile_close(cf);
  // The depth goes from 3 back to 1, the depth at the time of the open.
  EXPECT_EQ(g_r3d_load_depth, 1);
  EXPECT_EQ(r3d_lstack_top_type(), 3);
}

TEST_F(ChunkTest, ByteOrder) {
  EXPECT_EQ(r3d_swap32(0x11223344u), 0x44332211u);
  EXPECT_EQ(r3d_swap16(0x1122), 0x2211);
  // Takes the bits as an integer: swapped they are 0x3F800000, which is the float 1.0.
  EXPECT_EQ(r3d_swap_float(0x0000803Fu), 1.0f);
  uint8_t units[6] = {1, 2, 3, 4, 5, 6};
  // Two units of three bytes, each reversed in place: 1 2 3 and 4 5 6 become 3 2 1 and 6 5 4.
  r3d_swap_block(units, 2, 3);
  EXPECT_EQ(std::vector<uint8_t>(units, units + 6), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
  // Units of one byte have nothing to swap, so the 3 from the call before stays first.
  r3d_swap_block(units, 6, 1);
  EXPECT_EQ(units[0], 3);
}
