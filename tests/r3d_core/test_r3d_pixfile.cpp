// Pixel buffer files: round trips in both encodings (palettes, bottom-up buffers,
// sub-buffers, pyramids), golden bytes, and damaged files, which give a report and no
// buffer rather than a read or write past any block.
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/r3d_core/mock_driver.h"
#include "tests/support/support.h"

using r3d_mock::CoreTest;
using r3d_test::Fatal;

namespace {

// Binary mode keeps the bytes as they are on disk, with no line end translation, which the golden
// bytes and the cut positions depend on. A file that can't be opened gives an empty vector and no
// error, so a failed save shows up only in the comparison that follows.
std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// Opening truncates, so a path reused in a loop holds just these bytes and nothing of a longer
// earlier file. The stream closes on return, before the caller loads the file.
void put_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
std::string temp(const std::string& name) { return test_temp_dir() + "/" + name; }

// A fatal handler that returns: the library must then give up the file soundly.
std::vector<std::string> s_reports;
// Returning is the point: control goes back into the library after the error, so its own clean-up
// path runs instead of an exception unwinding through it.
void keep_report(const char* text) { s_reports.push_back(text); }
// Only fatal errors are collected; warnings still go to the suite's usual handler. Tests that
// expect a thrown Fatal need g_test_handler, so a test that installs this one puts the other back
// when done.
const ErrorHandler s_returning = {0, r3d_test::on_warning, keep_report};

class PixFileTest : public CoreTest {};

// Gives each pixel of a small picture its own value, so swapped or shifted rows and columns show.
// With seed 1 in an 8-bit buffer, column 2 of row 1 gets 1 + 18 * 3 = 55. The row step of 16 keeps
// values apart only for widths up to 16.
PixelBuffer* patterned(uint32_t type, int w, int h, uint32_t flags, uint32_t seed) {
  PixelBuffer* b = r3d_pix_allocate(type, uint32_t(w), uint32_t(h), nullptr, flags);
  for (int r = 0; r < h; r++)
    for (int c = 0; c < w; c++) r3d_pix_pixel_set(b, c, r, seed * 0x01010101u + uint32_t(r * 16 + c) * 0x0103u);
  return b;
}

// Compares by place in the area: subtracting each buffer's own origin cancels it, so buffers with
// different origins or row directions can still match. A size mismatch returns before the loops,
// but only from this helper; the calling test goes on.
void expect_pixels(PixelBuffer* got, PixelBuffer* want) {
  ASSERT_EQ(got->width, want->width);
  ASSERT_EQ(got->height, want->height);
  for (int r = 0; r < want->height; r++)
    for (int c = 0; c < want->width; c++)
      EXPECT_EQ(r3d_pix_pixel_query(got, c - got->origin_x, r - got->origin_y),
                r3d_pix_pixel_query(want, c - want->origin_x, r - want->origin_y))
          << c << "," << r;
}

}  // namespace

// The four buffers cover what a save has to normalise: padded rows, a bottom-up buffer, an origin
// with a quoted name, and a sub-area of a wider parent. The 5-wide indexed buffer, for example,
// must come back with rows of 5 bytes, and the 3-wide 16-bit one with rows of 6.
TEST_F(PixFileTest, BuffersRoundTripInBothEncodings) {
  PixelBuffer* indexed = patterned(R3D_PIXEL_INDEX8, 5, 3, 0, 1);
  indexed->palette = patterned(R3D_PIXEL_XRGB, 1, 4, 0, 9);
  // Makes the palette a resource child of its buffer, so that freeing the buffer frees it too; the
  // load is checked for the same tie below.
  r3d_res_add_child(indexed, indexed->palette);
  PixelBuffer* depth = patterned(R3D_PIXEL_DEPTH16, 3, 2, R3D_PIX_ALLOC_BOTTOM_UP, 2);
  PixelBuffer* colour = patterned(R3D_PIXEL_XRGB, 2, 2, 0, 3);
  colour->identifier = r3d_res_strdup(colour, "tex \"one\"");
  colour->origin_x = 1;
  colour->origin_y = -2;
  PixelBuffer* whole = patterned(R3D_PIXEL_INDEX8, 6, 4, 0, 4);
  PixelBuffer* part = r3d_pix_allocate_sub(whole, 2, 1, 3, 2);  // only its area is written
  PixelBuffer* saved[4] = {indexed, depth, colour, part};
  // The write mode is a library setting that stays in force until changed, so it is set before
  // each save. The load call is the same for both encodings.
  for (int32_t format : {R3D_CFILE_BINARY, R3D_CFILE_TEXT}) {
    SCOPED_TRACE(format);
    r3d_cfile_write_mode_set(format);
    const std::string path = temp("set.pix");
    ASSERT_EQ(r3d_pix_save_many(path.c_str(), saved, 4), 4);
    // More slots than buffers: the result must be the count found in the file, not the room
    // offered. Slots left null are skipped when freeing.
    PixelBuffer* got[8] = {};
    ASSERT_EQ(r3d_pix_load_many(path.c_str(), got, 8), 4);
    for (int i = 0; i < 4; i++) {
      SCOPED_TRACE(i);
      expect_pixels(got[i], saved[i]);
      EXPECT_EQ(got[i]->type, saved[i]->type);
      EXPECT_EQ(got[i]->row_bytes, int(got[i]->width * r3d_pix_type_bytes(got[i]->type)));  // top-down, unpadded
      EXPECT_EQ(got[i]->base_x, 0);
      EXPECT_EQ(got[i]->flags & R3D_PIX_CONTIGUOUS, R3D_PIX_CONTIGUOUS);
    }
    EXPECT_STREQ(got[2]->identifier, "tex \"one\"");
    EXPECT_EQ(got[2]->origin_y, -2);
    ASSERT_NE(got[0]->palette, nullptr);
    expect_pixels(got[0]->palette, indexed->palette);
    EXPECT_EQ(r3d_res_is_child(got[0], got[0]->palette), 1);  // freed with its buffer
    EXPECT_EQ(got[1]->palette, nullptr);
    for (PixelBuffer* b : got)
      if (b) r3d_pix_free(b);
  }
}

TEST_F(PixFileTest, BinaryGoldenBytes) {
  PixelBuffer* b = r3d_pix_allocate(R3D_PIXEL_INDEX8, 2, 1, nullptr, 0);
  b->identifier = "ab";
  r3d_pix_pixel_set(b, 0, 0, 0x11);
  r3d_pix_pixel_set(b, 1, 0, 0x22);
  r3d_cfile_write_mode_set(R3D_CFILE_BINARY);
  const std::string path = temp("golden.pix");
  ASSERT_EQ(r3d_pix_save(path.c_str(), b), 1);
  // The name is dropped after the binary save, so the text form below is written from a buffer
  // without one.
  b->identifier = nullptr;
  // Sizes are big-endian and count only the bytes after the 8-byte chunk head. The pixel chunk's
  // 10 is a 4-byte unit count, a 4-byte unit size and 2 pixels; the header chunk's 16 includes the
  // name's closing zero.
  const std::vector<uint8_t> want = {
      0,   0,   0, 0x12, 0, 0, 0, 8,  0, 0, 0, 2, 0, 0, 0, 2,  // file type 2, version 2
      0,   0,   0, 0x3D, 0, 0, 0, 16,                          // the header chunk (61)
      'a', 'b', 0, 3,    0, 2, 0, 1,  0, 2, 0, 0, 0, 0, 0, 0,  // name, type, size, row bytes, pyramid, origin
      0,   0,   0, 0x21, 0, 0, 0, 10, 0, 0, 0, 2, 0, 0, 0, 1, 0x11, 0x22,  // the pixels (33)
      0,   0,   0, 0,    0, 0, 0, 0,                                       // end
  };
  EXPECT_EQ(file_bytes(path), want);
  // The text form writes the header chunk's id as a number.
  r3d_cfile_write_mode_set(R3D_CFILE_TEXT);
  ASSERT_EQ(r3d_pix_save(temp("golden.tpix").c_str(), b), 1);
  const std::vector<uint8_t> text = file_bytes(temp("golden.tpix"));
  const std::string t(text.begin(), text.end());
  EXPECT_NE(t.find("\n*0x3D 9\n  record pixel_buffer\n"), std::string::npos) << t;
  EXPECT_NE(t.find("*PIXELS 3\n  units 2\n  unit_size 1\n  000000 1122\n*END 0\n"), std::string::npos) << t;
  PixelBuffer* back = r3d_pix_load(temp("golden.tpix").c_str());
  ASSERT_NE(back, nullptr);
  expect_pixels(back, b);
}

TEST_F(PixFileTest, PyramidIsOneBlockOfAllLevels) {
  PixelBuffer* b = r3d_pix_allocate(R3D_PIXEL_INDEX8, 16, 16, nullptr, R3D_PIX_ALLOC_NO_PIXELS);
  // The buffer is made without pixels because a plain allocation has room for the top level only.
  // The block is allocated under the buffer, which ties its lifetime to it.
  b->pixels = static_cast<uint8_t*>(r3d_res_allocate(b, 341, R3D_CLASS_PIXELS));
  for (int i = 0; i < 341; i++) b->pixels[i] = uint8_t(i * 7);
  b->mip_offset = 1;
  r3d_cfile_write_mode_set(R3D_CFILE_BINARY);
  const std::string path = temp("pyramid.pix");
  ASSERT_EQ(r3d_pix_save(path.c_str(), b), 1);
  const std::vector<uint8_t> bytes = file_bytes(path);
  // 16^2 + 8^2 + 4^2 + 2^2 + 1^2 = 341 units in chunk 33.
  const std::vector<uint8_t> pixels_head = {0, 0, 0, 0x21, 0, 0, 0x01, 0x5D, 0, 0, 0x01, 0x55, 0, 0, 0, 1};
  // The chunk size 0x15D is 349: 341 pixels plus the 8 bytes of unit count and unit size. One such
  // head for the whole pyramid shows that the levels aren't written as separate chunks.
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), pixels_head.begin(), pixels_head.end()), bytes.end());
  PixelBuffer* back = r3d_pix_load(path.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->mip_offset, 1);
  EXPECT_EQ(std::memcmp(back->pixels, b->pixels, 341), 0);
  // A pyramid whose block is too small is not written past.
  PixelBuffer* short_one = r3d_pix_allocate(R3D_PIXEL_INDEX8, 16, 16, nullptr, 0);
  // Claims a pyramid over a block with room for the 256 pixels of the top level, where 341 are
  // needed, so the save must stop with a fatal error.
  short_one->mip_offset = 1;
  EXPECT_THROW(r3d_pix_save(temp("short.pix").c_str(), short_one), Fatal);
}

TEST_F(PixFileTest, LoadReturnsTheFirstOfSeveralAndNothingWithoutBuffers) {
  PixelBuffer* a = patterned(R3D_PIXEL_INDEX8, 2, 2, 0, 1);
  a->identifier = "first";
  PixelBuffer* b = patterned(R3D_PIXEL_INDEX8, 3, 1, 0, 2);
  b->identifier = "second";
  PixelBuffer* two[2] = {a, b};
  const std::string path = temp("two.pix");
  ASSERT_EQ(r3d_pix_save_many(path.c_str(), two, 2), 2);
  PixelBuffer* first = r3d_pix_load(path.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->identifier, "first");
  // A file of another kind holds no pixel buffer.
  ChunkFile* cf = r3d_cfile_open(temp("none.pix").c_str(), 1, R3D_SCALAR_FIXED);
  r3d_cfile_header_write(cf, 0xFACE);
  r3d_cfile_chunk_end(cf);
  r3d_cfile_close(cf);
  // A foreign file and a missing one both give null without a fatal error, which the throwing
  // handler would turn into a test failure. An unwritable path likewise just counts 0 saved, while
  // a null path is fatal.
  EXPECT_EQ(r3d_pix_load(temp("none.pix").c_str()), nullptr);
  EXPECT_EQ(r3d_pix_load(temp("missing.pix").c_str()), nullptr);
  EXPECT_EQ(r3d_pix_save((test_temp_dir() + "/no/such/folder.pix").c_str(), a), 0);
  EXPECT_THROW(r3d_pix_save_many(nullptr, two, 2), Fatal);
}

// Each case writes a well-formed chunk file whose content breaks one rule, loads it, and checks
// the first report, since later ones may only follow from it. Writing through the file's ops puts
// the same fault into both encodings.
TEST_F(PixFileTest, ViolationsAreReportedWithTheFileName) {
  struct Case {
    const char* what;
    void (*write)(ChunkFile* cf);
    const char* report;
  };
  // Static so that the lambdas can use it without a capture; one with a capture wouldn't convert
  // to the plain function pointer in Case.
  static PixelBuffer* b;
  b = patterned(R3D_PIXEL_INDEX8, 2, 2, 0, 1);
  const Case cases[] = {
      {"unknown type",
       [](ChunkFile* cf) {
         PixelBuffer copy = *b;
         copy.type = 1;
         cf->ops->header_write(cf, 61, cf->ops->record_size(cf, &g_pix_header_tmpl, &copy));
         cf->ops->record_write(cf, &g_pix_header_tmpl, &copy);
       },
       "a pixel buffer of type 1"},
      {"pixels of the wrong size",
       [](ChunkFile* cf) {
         cf->ops->header_write(cf, 61, cf->ops->record_size(cf, &g_pix_header_tmpl, b));
         cf->ops->record_write(cf, &g_pix_header_tmpl, b);
         // Block arguments are units per row, row stride, rows and unit size: one row of 3
         // one-byte units, against the 2 by 2 pixels of the header.
         cf->ops->header_write(cf, 33, cf->ops->block_size(cf, b->pixels, 3, 4, 1, 1));
         cf->ops->block_write(cf, b->pixels, 3, 4, 1, 1);
       },
       "3 bytes of pixels, the header calls for 4"},
      {"pixels without a buffer",
       [](ChunkFile* cf) {
         cf->ops->header_write(cf, 33, cf->ops->block_size(cf, b->pixels, 4, 4, 1, 1));
         cf->ops->block_write(cf, b->pixels, 4, 4, 1, 1);
       },
       "load stack"},
      {"two pixel chunks",
       [](ChunkFile* cf) {
         r3d_pix_write(b, cf);
         cf->ops->header_write(cf, 33, cf->ops->block_size(cf, b->pixels, 4, 4, 1, 1));
         cf->ops->block_write(cf, b->pixels, 4, 4, 1, 1);
       },
       "a second pixel chunk"},
      {"a palette without its buffer",
       [](ChunkFile* cf) {
         r3d_pix_write(b, cf);
         // Chunk 34 joins a palette to the buffer loaded before it, but only one buffer has been
         // loaded here.
         cf->ops->header_write(cf, 34, 0);
       },
       "load stack"},
      {"a buffer whose palette is never attached",
       [](ChunkFile* cf) {
         r3d_pix_write(b, cf);
         r3d_pix_write(b, cf);
       },
       "ends inside a pixel buffer"},
      {"a header without pixels",
       [](ChunkFile* cf) {
         cf->ops->header_write(cf, 61, cf->ops->record_size(cf, &g_pix_header_tmpl, b));
         cf->ops->record_write(cf, &g_pix_header_tmpl, b);
       },
       "without pixels"},
  };
  for (int32_t format : {R3D_CFILE_BINARY, R3D_CFILE_TEXT})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (format ? " text" : " binary"));
      r3d_cfile_write_mode_set(format);
      const std::string path = temp("bad.pix");
      ChunkFile* cf = r3d_cfile_open(path.c_str(), 1, R3D_SCALAR_FIXED);
      r3d_cfile_header_write(cf, 2);
      c.write(cf);
      r3d_cfile_chunk_end(cf);
      // A clean close shows that the file was written in full, so the report below comes from the
      // load.
      ASSERT_EQ(r3d_cfile_close(cf), 0);
      s_reports.clear();
      r3d_err_handler_set(&s_returning);
      EXPECT_EQ(r3d_pix_load(path.c_str()), nullptr);
      r3d_err_handler_set(&r3d_test::g_test_handler);
      ASSERT_FALSE(s_reports.empty());
      EXPECT_NE(s_reports[0].find(c.report), std::string::npos) << s_reports[0];
      // A load stack report isn't required to name the file; the other reports are.
      if (std::string(c.report) != "load stack") {
        EXPECT_NE(s_reports[0].find("bad.pix"), std::string::npos);
      }
      // Giving up must also take half-loaded objects off the shared load stack, or the next load
      // would start on top of them.
      EXPECT_EQ(g_r3d_load_depth, 0);
    }
}

TEST_F(PixFileTest, OlderHeaderFormIsRead) {
  PixelBuffer* b = patterned(R3D_PIXEL_DEPTH16, 3, 2, 0, 5);
  const std::string path = temp("old.pix");
  ChunkFile* cf = r3d_cfile_open(path.c_str(), 1, R3D_SCALAR_FIXED);
  r3d_cfile_header_write(cf, 2);
  cf->ops->header_write(cf, R3D_CHUNK_PIXBUF_OLD, cf->ops->record_size(cf, &g_pix_header_tmpl_old, b));
  cf->ops->record_write(cf, &g_pix_header_tmpl_old, b);
  // Three 2-byte units from each of two rows, stepping by the buffer's row size, so the padding
  // after the 6 bytes of a row stays out of the file.
  cf->ops->header_write(cf, 33, cf->ops->block_size(cf, b->pixels, 3, b->row_bytes, 2, 2));
  cf->ops->block_write(cf, b->pixels, 3, b->row_bytes, 2, 2);
  r3d_cfile_chunk_end(cf);
  r3d_cfile_close(cf);
  PixelBuffer* back = r3d_pix_load(path.c_str());
  ASSERT_NE(back, nullptr);
  expect_pixels(back, b);
}

// First cuts the file at every length short of whole, then overwrites each byte in turn. A load
// may fail or succeed, but what it returns must be consistent, and the load stack must be empty
// after every cut.
TEST_F(PixFileTest, DamagedFilesGiveNoBufferAndNoOverrun) {
  PixelBuffer* b = patterned(R3D_PIXEL_DEPTH16, 3, 2, 0, 1);
  b->identifier = "damaged";
  b->palette = patterned(R3D_PIXEL_XRGB, 1, 2, 0, 2);
  for (int32_t format : {R3D_CFILE_BINARY, R3D_CFILE_TEXT}) {
    SCOPED_TRACE(format);
    r3d_cfile_write_mode_set(format);
    const std::string path = temp("whole.pix");
    ASSERT_EQ(r3d_pix_save(path.c_str(), b), 1);
    const std::vector<uint8_t> whole = file_bytes(path);
    // The end chunk is an id and a size of 4 bytes each in the binary form, and one line in the
    // text form.
    const size_t end_chunk = format == R3D_CFILE_BINARY ? 8 : std::strlen("*END 0\n");
    r3d_err_handler_set(&s_returning);
    const std::string cut = temp("cut.pix");
    for (size_t n = 0; n < whole.size(); n++) {
      put_file(cut, std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(n)));
      s_reports.clear();
      PixelBuffer* got = r3d_pix_load(cut.c_str());
      // Only a file that ends just before its end chunk (in the text form also one without
      // the line end before or after it) still holds the whole buffer.
      const size_t complete = whole.size() - end_chunk;
      if (n == complete || (format == R3D_CFILE_TEXT && (n == complete - 1 || n == whole.size() - 1))) {
        ASSERT_NE(got, nullptr);
        expect_pixels(got, b);
        r3d_pix_free(got);
      } else {
        EXPECT_EQ(got, nullptr) << n;
        // Every cut is reported but the one after the file's header chunk (no buffer yet).
        if (format == R3D_CFILE_BINARY && n > 0 && n != 16) {
          EXPECT_FALSE(s_reports.empty()) << n;
        }
      }
      ASSERT_EQ(g_r3d_load_depth, 0);
    }
    const std::string bad = temp("bad.pix");
    // 0xFF makes binary sizes and counts huge or negative, while '7' is a digit and so turns
    // numbers in the text form into other valid numbers. Where the byte already has that value,
    // the file is unchanged and loads normally.
    for (size_t i = 0; i < whole.size(); i++)
      for (uint8_t value : {uint8_t(0xFF), uint8_t('7')}) {
        std::vector<uint8_t> bytes = whole;
        bytes[i] = value;
        put_file(bad, bytes);
        PixelBuffer* got = r3d_pix_load(bad.c_str());
        if (got) {
          // Whatever was read holds as many pixels as its size says.
          ASSERT_NE(got->pixels, nullptr);
          // The fill writes the full area that the loaded header claims, so a pixel block smaller
          // than that would be overrun here.
          r3d_pix_fill(got, 1);
          r3d_pix_free(got);
        }
      }
    r3d_err_handler_set(&r3d_test::g_test_handler);
  }
}
