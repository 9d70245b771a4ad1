// PCX pictures and raw palettes: files written by other programs, the game's own files,
// the run-length coder, and files cut short or corrupt.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_fixture.h"
#include "gfx/file_error.h"
#include "gfx/pcx.h"
#include "platform/os_system.h"

namespace {

// The comma expression sets g_pcx_log during static initialisation, before the tests run. The
// variable exists to carry that side effect, and true merely gives it a value.
const bool s_quiet = (g_pcx_log = 0, true);

std::string fixture(const std::string& name) { return std::string(SW_FIXTURES) + "/pcx/" + name; }

// Leaves out the flag bytes, so the result is 768 bytes in the order of a PCX file's palette and
// can be compared with one directly.
Bytes palette_bytes(const Palette& p) {
  Bytes out;
  for (const PaletteEntry& e : p.entries) out.insert(out.end(), {e.red, e.green, e.blue});
  return out;
}

// The pixels mapped through the palette: what a viewer shows.
Bytes to_rgb(const uint8_t* pixels, size_t count, const Palette& palette) {
  Bytes out;
  for (size_t i = 0; i < count; ++i) {
    // Comparing colours instead of indices lets a picture match its reference without knowing how
    // the writing program numbered the colours. It also ties pixels and palette together: an error
    // in either shows.
    const PaletteEntry& e = palette.entries[pixels[i]];
    out.insert(out.end(), {e.red, e.green, e.blue});
  }
  return out;
}

// A test picture whose rows mix runs, runs longer than 63, values below and above 64.
Bytes test_pixels(int w, int h) {
  Bytes px(size_t(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[size_t(y * w + x)] = uint8_t(y % 3 == 0 ? 200 + y : (x * 37 + y * 11) % 256);
  return px;
}

// Red rises, green falls and blue steps by 7 modulo 256, so mixed-up channels or a wrong offset
// show: entry 2 is 2, 253, 14 and entry 37 is 37, 218, 3.
Bytes test_palette() {
  Bytes pal(768);
  for (int i = 0; i < 256; ++i) {
    pal[size_t(3 * i)] = uint8_t(i);
    pal[size_t(3 * i + 1)] = uint8_t(255 - i);
    pal[size_t(3 * i + 2)] = uint8_t(i * 7);
  }
  return pal;
}

// Writes a game file of the test picture and returns its bytes.
Bytes write_game_file(const std::string& path, int w, int h) {
  // pcx_create borrows the palette, so pal has to live until the image has been written and freed.
  Bytes px = test_pixels(w, h), pal = test_palette();
  PcxImage* image = pcx_create(nullptr, 0, px.data(), w, h, pal.data());
  EXPECT_NE(image, nullptr);
  // The gtest ASSERT macros return without a value and cannot be used in a function that returns
  // Bytes. The failed EXPECT is recorded, and this line keeps the null image from being used.
  if (!image) return {};
  EXPECT_TRUE(pcx_write(path.c_str(), image)) << gfx_file_error();
  pcx_free(image);
  return read_file(path);
}

// A file from a header's sizes and hand-made pixel data.
Bytes pcx_bytes(int x_min, int y_min, int x_max, int y_max, int bytes_per_line, const Bytes& data) {
  // The layout is a header of 128 bytes, the data as given, then the marker and 768 palette bytes.
  // The sizes go in unchecked, so a test can make them disagree with the data. Header bytes not
  // set below stay 0.
  Bytes f(128 + data.size() + 769, 0);
  f[0] = 10;
  f[1] = 5;
  f[2] = 1;
  f[3] = 8;
  // Stores the low byte first. The masks let negative limits through in two's complement: -5
  // becomes FB FF.
  auto put16 = [&](int ofs, int v) {
    f[size_t(ofs)] = uint8_t(v & 0xFF);
    f[size_t(ofs + 1)] = uint8_t((v >> 8) & 0xFF);
  };
  put16(4, x_min);
  put16(6, y_min);
  // The upper limits belong to the picture, so the width is x_max - x_min + 1: limits of 0 and 639
  // mean 640 pixels.
  put16(8, x_max);
  put16(10, y_max);
  f[65] = 1;
  put16(66, bytes_per_line);
  std::copy(data.begin(), data.end(), f.begin() + 128);
  // The marker stands directly behind the data and the palette fills the last 768 bytes, so the
  // marker is also found 769 bytes from the end.
  f[128 + data.size()] = 12;
  Bytes pal = test_palette();
  std::copy(pal.begin(), pal.end(), f.end() - 768);
  return f;
}

bool error_names(const std::string& path) { return std::string(gfx_file_error()).find(path) != std::string::npos; }

}  // namespace

// Files written by ImageMagick and Netpbm, and a file with padded rows, decode to the
// pixels ImageMagick shows for them, through all three readers.
TEST(PcxForeignFiles, DecodeAsTheWritingProgramSees) {
  struct Case {
    const char* name;
    int w, h;
  } cases[] = {{"im_15x17", 15, 17}, {"im_16x15", 16, 15}, {"im_71x4", 71, 4}, {"nb_9x4", 9, 4}, {"padded_7x3", 7, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = fixture(std::string(c.name) + ".pcx");
    Bytes expected = read_file(fixture(std::string(c.name) + ".rgb"));
    // The reference holds three bytes a pixel without a header. A wrong size here means a wrong
    // fixture, so the test stops before judging the readers.
    ASSERT_EQ(expected.size(), size_t(c.w * c.h * 3));
    size_t pixels = size_t(c.w * c.h);

    int32_t need = pcx_picture_size(path.c_str());
    ASSERT_EQ(need, int32_t(pixels + sizeof(Picture))) << gfx_file_error();
    PictureBlock block{size_t(need)};
    // Starts at a value no success can give, so a loader that leaves it unset fails the check
    // below.
    int32_t size_out = -1;
    ASSERT_EQ(pcx_load_picture(path.c_str(), block.mem, need, &size_out), block.mem) << gfx_file_error();
    EXPECT_EQ(size_out, need);
    EXPECT_EQ(block.pic()->width, c.w);
    EXPECT_EQ(block.pic()->height, c.h);
    EXPECT_EQ(block.pic()->pixels, block.pixels());
    EXPECT_EQ(block.pic()->hot_x, 0);
    EXPECT_EQ(block.pic()->hot_y, 0);

    Palette palette;
    memset(&palette, 0x5A, sizeof palette);
    ASSERT_EQ(pcx_load_palette(path.c_str(), &palette, sizeof palette, &size_out), &palette) << gfx_file_error();
    EXPECT_EQ(size_out, 1024);
    EXPECT_EQ(palette.entries[17].flags, 0x5A);  // flag bytes are left alone
    EXPECT_EQ(to_rgb(block.pixels(), pixels, palette), expected);

    // The row-cut reader into a buffer of exactly the picture's size.
    Bytes buf(pixels);
    Picture pic{};
    Palette pal2{};
    ASSERT_TRUE(pcx_read(path.c_str(), &pic, &pal2, buf.data(), int32_t(buf.size()))) << gfx_file_error();
    // pcx_read puts the pixels in the caller's buffer and points the Picture at it. The buffer
    // must therefore outlive the Picture.
    EXPECT_EQ(pic.pixels, buf.data());
    EXPECT_EQ(pic.width, c.w);
    EXPECT_EQ(pic.height, c.h);
    EXPECT_EQ(to_rgb(buf.data(), pixels, pal2), expected);

    // The stream decoder of pcx_load.
    PcxImage* image = pcx_load(path.c_str());
    ASSERT_NE(image, nullptr) << gfx_file_error();
    EXPECT_EQ(image->width, c.w);
    EXPECT_EQ(image->height, c.h);
    EXPECT_EQ(image->data_length, int32_t(pixels));
    EXPECT_EQ(image->marker, 12);
    // A loaded image has no flag set, unlike one from pcx_create, which borrows the caller's
    // palette.
    EXPECT_EQ(image->flags, 0u);
    EXPECT_EQ(Bytes(image->palette, image->palette + 768), palette_bytes(palette));
    // Two different decoders must agree here. They would part if a run crossed a row end, which
    // the next test covers.
    EXPECT_EQ(Bytes(image->data, image->data + pixels), Bytes(buf.begin(), buf.end()));
    pcx_free(image);
  }
}

// Row ends: the row-cut decoder drops the rest of a run at the end of a row, the stream
// decoder carries it on; pad bytes past the width are dropped by both.
TEST(PcxDecode, RowCutAndStream) {
  // Take C5 7 1 2 3 at width 3. The row-cut decoder uses three of the five sevens, drops two and
  // reads 1 2 3 as the second row, using 5 bytes. The stream decoder writes all five sevens and
  // then the 1, and is full after 3 bytes.
  struct Case {
    const char* what;
    Bytes data;
    int w, h, bpl;
    Bytes rows, stream;  // expected pixels, empty when the data ends early
    // The number of data bytes read, or -1 when the data ends before the picture is full. C6 9
    // shows the difference: six values fill two lines of 3 for the stream decoder, while the
    // row-cut one keeps the first line and then has no data left.
    int64_t rows_used, stream_used;
  } cases[] = {
      {"run over a row end", {0xC5, 7, 1, 2, 3}, 3, 2, 3, {7, 7, 7, 1, 2, 3}, {7, 7, 7, 7, 7, 1}, 5, 3},
      {"pad column dropped", {1, 2, 0x33, 3, 4, 0xC1, 0xEE}, 2, 2, 3, {1, 2, 3, 4}, {1, 2, 3, 4}, 7, 7},
      {"run through the pad", {0xC6, 9}, 2, 2, 3, {}, {9, 9, 9, 9}, -1, 2},
      {"count 0 writes nothing", {0xC0, 5, 1, 2}, 2, 1, 2, {1, 2}, {1, 2}, 4, 4},
      {"run longer than the picture", {0xFF, 4}, 3, 2, 3, {}, {4, 4, 4, 4, 4, 4}, -1, 2},
      {"data ends early", {1, 2, 3}, 2, 2, 2, {}, {}, -1, -1},
      {"count without its value", {1, 0xC2}, 2, 1, 2, {}, {}, -1, -1},
      {"no data", {}, 1, 1, 1, {}, {}, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Exactly sized output, so an overrun shows under the sanitizer.
    Bytes out(size_t(c.w * c.h), 0xAA);
    EXPECT_EQ(pcx_decode_rows(c.data.data(), c.data.size(), out.data(), c.w, c.h, c.bpl), c.rows_used);
    // After a failed decode the contents of the buffer are left open, so they are compared where
    // pixels are expected.
    if (!c.rows.empty()) {
      EXPECT_EQ(out, c.rows);
    }
    // Wipes the result of the row-cut decoder; otherwise a stream decoder that wrote nothing could
    // pass on the pixels left from before.
    std::fill(out.begin(), out.end(), 0xAA);
    EXPECT_EQ(pcx_decode_stream(c.data.data(), c.data.size(), out.data(), c.w, c.h, c.bpl), c.stream_used);
    if (!c.stream.empty()) {
      EXPECT_EQ(out, c.stream);
    }
    // Without an output buffer the data is only checked.
    EXPECT_EQ(pcx_decode_stream(c.data.data(), c.data.size(), nullptr, c.w, c.h, c.bpl), c.stream_used);
  }
}

TEST(PcxEncode, RowsAsTheGameWritesThem) {
  // Singles from 64 up get a count byte of C1, although a reader needs that just for values of 192
  // and more, which would look like counts. Changing the limit would still give readable files,
  // but no longer the same bytes.
  struct Case {
    const char* what;
    Bytes row, encoded;
  } cases[] = {
      {"run then escaped single", {5, 5, 5, 200}, {0xC3, 5, 0xC1, 200}},
      {"one small pixel", {7}, {7}},
      {"63 plain, 64 escaped", {63, 64}, {63, 0xC1, 64}},
      {"two equal", {1, 1}, {0xC2, 1}},
      {"singles", {0, 1, 0}, {0, 1, 0}},
      {"192 and 255 escaped", {192, 255}, {0xC1, 192, 0xC1, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two bytes a pixel is the worst case: 192, 255 turns into C1 C0 C1 FF.
    Bytes out(2 * c.row.size());
    int32_t n = pcx_encode_row(c.row.data(), int32_t(c.row.size()), out.data());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), c.encoded);
  }
  // A count has six bits, so a run ends at 63: 70 equal pixels split into 63 (FF) and 7 (C7).
  Bytes seventy(70, 9), out(140);
  int32_t n = pcx_encode_row(seventy.data(), 70, out.data());
  EXPECT_EQ(Bytes(out.begin(), out.begin() + n), (Bytes{0xFF, 9, 0xC7, 9}));
}

// What the game writes reads back identically through every reader, and ImageMagick
// (when installed) sees the same pixels.
TEST(PcxGameFiles, ReadBackIdentical) {
  const int w = 13, h = 7;  // odd width; rows of 213.. runs, and values above 64
  std::string path = test_path("game_13x7.pcx");
  Bytes file = write_game_file(path, w, h);
  // Stops the test if the file is too small to hold header and palette, since the fixed offsets
  // below would then read outside it.
  ASSERT_GT(file.size(), 128u + 769u);
  Bytes px = test_pixels(w, h), pal = test_palette();

  // The default header.
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{10, 5, 1, 8}));
  // The header stores the last column and row, not the size, hence the minus one.
  EXPECT_EQ(file[8] | file[9] << 8, w - 1);
  EXPECT_EQ(file[10] | file[11] << 8, h - 1);
  // These two fields keep 640 and 480 for a picture of 13 x 7; they do not follow the picture's
  // size.
  EXPECT_EQ(file[12] | file[13] << 8, 640);
  EXPECT_EQ(file[14] | file[15] << 8, 480);
  EXPECT_EQ(file[65], 1);
  // Bytes per line equal the width even when it is odd, so the game's rows have no pad byte.
  EXPECT_EQ(file[66] | file[67] << 8, w);
  EXPECT_EQ(file[file.size() - 769], 12);
  EXPECT_EQ(Bytes(file.end() - 768, file.end()), pal);

  PcxImage* image = pcx_load(path.c_str());
  ASSERT_NE(image, nullptr) << gfx_file_error();
  EXPECT_EQ(Bytes(image->data, image->data + w * h), px);
  EXPECT_EQ(Bytes(image->palette, image->palette + 768), pal);

  Bytes buf(size_t(w * h));
  Picture pic{};
  Palette palette{};
  ASSERT_TRUE(pcx_read(path.c_str(), &pic, &palette, buf.data(), int32_t(buf.size())));
  EXPECT_EQ(buf, px);
  EXPECT_EQ(palette_bytes(palette), pal);

  // A clone is deep and owns its palette; written again it gives the same file.
  PcxImage* clone = pcx_clone(image);
  // Freed before the clone is looked at, so a clone that shared pixels or palette with the
  // original would read freed memory below.
  pcx_free(image);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->flags, 0u);
  EXPECT_EQ(Bytes(clone->data, clone->data + w * h), px);
  std::string again = test_path("game_13x7_again.pcx");
  ASSERT_TRUE(pcx_write(again.c_str(), clone));
  pcx_free(clone);
  EXPECT_EQ(read_file(again), file);
  // A finished write must not leave a temporary file beside its target.
  EXPECT_FALSE(file_exists(again + ".tmp"));

  if (file_exists("/usr/bin/convert")) {
    std::string rgb = test_path("game_13x7.rgb");
    std::string out = "rgb:" + rgb;
    // The depth option asks for one byte a channel, which gives the three bytes a pixel that
    // to_rgb makes. The closing null ends the argument list.
    const char* argv[] = {"/usr/bin/convert", path.c_str(), "-depth", "8", out.c_str(), nullptr};
    ASSERT_TRUE(os_run_program(argv, 20000));
    Palette p{};
    for (int i = 0; i < 256; ++i)
      p.entries[i] = PaletteEntry{pal[size_t(3 * i)], pal[size_t(3 * i + 1)], pal[size_t(3 * i + 2)], 0};
    EXPECT_EQ(read_file(rgb), to_rgb(px.data(), px.size(), p));
  }
}

// A file read with padded rows is written back with bytes per line = width, and that
// file reads back to the same pixels.
TEST(PcxGameFiles, PaddedFileWrittenBackConsistent) {
  PcxImage* image = pcx_load(fixture("padded_7x3.pcx").c_str());
  ASSERT_NE(image, nullptr);
  std::string path = test_path("padded_again.pcx");
  ASSERT_TRUE(pcx_write(path.c_str(), image));
  Bytes file = read_file(path);
  // The pads were dropped on loading, so the line length has to follow the width of 7. Keeping the
  // old, longer value would make a reader take pixels of the next row for padding.
  EXPECT_EQ(file[66] | file[67] << 8, 7);
  PcxImage* back = pcx_load(path.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Bytes(back->data, back->data + 21), Bytes(image->data, image->data + 21));
  pcx_free(back);
  pcx_free(image);
}

TEST(PcxImage, CreateEncodedMatchesWriteAndBorrowsThePalette) {
  const int w = 70, h = 5;
  Bytes px = test_pixels(w, h), pal = test_palette();
  PcxImage* plain = pcx_create(nullptr, 0, px.data(), w, h, pal.data());
  // The first image serves as the template for the second, so both get the same header and the
  // files written from them can be compared byte for byte.
  PcxImage* packed = pcx_create(plain, PCX_FLAG_ENCODED, px.data(), w, h, pal.data());
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(packed, nullptr);
  EXPECT_EQ(plain->flags, 5u);
  // Differs from the plain image's 5 by the bit that PCX_FLAG_ENCODED adds.
  EXPECT_EQ(packed->flags, 7u);
  EXPECT_EQ(plain->palette, pal.data());
  // For plain data the length is the number of pixels, 350 here; for the encoded image it is the
  // number of packed bytes. Code that walks the data must look at the flag first.
  EXPECT_EQ(plain->data_length, w * h);
  EXPECT_EQ(packed->marker, 12);

  std::string path = test_path("plain.pcx");
  ASSERT_TRUE(pcx_write(path.c_str(), plain));
  Bytes file = read_file(path);
  // Cuts off the 128 header bytes and the 769 of marker and palette. What pcx_write packs on its
  // way out must equal what pcx_create packed beforehand.
  EXPECT_EQ(Bytes(file.begin() + 128, file.end() - 769), Bytes(packed->data, packed->data + packed->data_length));
  std::string path2 = test_path("packed.pcx");
  ASSERT_TRUE(pcx_write(path2.c_str(), packed));
  // Data that is already encoded must go out unchanged; packing it a second time would give a
  // different file.
  EXPECT_EQ(read_file(path2), file);

  // An encoded image clones to plain pixels.
  PcxImage* clone = pcx_clone(packed);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(Bytes(clone->data, clone->data + w * h), px);
  pcx_free(clone);

  // Freeing leaves the caller's palette (the sanitizer would report a bad free).
  pcx_free(plain);
  pcx_free(packed);
  EXPECT_EQ(pal, test_palette());

  // A width of 0 is refused, and so is 40000, which does not fit the signed 16-bit width of a
  // Picture.
  EXPECT_EQ(pcx_create(nullptr, 0, px.data(), 0, 5, pal.data()), nullptr);
  EXPECT_EQ(pcx_create(nullptr, 0, px.data(), 40000, 1, pal.data()), nullptr);
}

// The picture's size comes from the header's limits, whatever x min is.
TEST(PcxHeader, SizeFromTheLimits) {
  // Ten runs of 63 and one of 10 (CA) make 630 + 10 = 640 pixels.
  Bytes row640 = {0xFF, 1, 0xFF, 1, 0xFF, 1, 0xFF, 1, 0xFF, 1, 0xFF, 1, 0xFF, 1, 0xFF, 1, 0xFF, 1, 0xFF, 1, 0xCA, 1};
  std::string path = test_path("wide.pcx");
  write_file(path, pcx_bytes(0, 0, 639, 0, 640, row640));
  EXPECT_EQ(pcx_picture_size(path.c_str()), 640 + int32_t(sizeof(Picture)));
  // Columns -5 to -3 are 3 pixels and rows 10 to 11 are 2, so 6 in all. With 4 bytes per line the
  // fourth byte of each row is padding and must not appear in the result.
  write_file(path, pcx_bytes(-5, 10, -3, 11, 4, {1, 2, 3, 0, 4, 5, 6, 0}));
  EXPECT_EQ(pcx_picture_size(path.c_str()), 6 + int32_t(sizeof(Picture)));
  Bytes buf(6);
  Picture pic{};
  ASSERT_TRUE(pcx_read(path.c_str(), &pic, nullptr, buf.data(), 6));
  EXPECT_EQ(buf, (Bytes{1, 2, 3, 4, 5, 6}));
}

// Every cut of a game file, and headers whose sizes disagree with the file, are refused
// by every reader with a message naming the file.
TEST(PcxCorrupt, CutShortAtEveryLength) {
  std::string good = test_path("cut_base.pcx");
  Bytes file = write_game_file(good, 13, 7);
  std::string path = test_path("cut.pcx");
  // Exactly the size the whole picture needs, so a refusal below cannot come from a block that is
  // too small.
  PictureBlock block(13 * 7 + sizeof(Picture));
  Bytes buf(13 * 7);
  for (size_t len = 0; len < file.size(); ++len) {
    SCOPED_TRACE(len);
    write_file(path, Bytes(file.begin(), file.begin() + long(len)));
    // The same path is used for each length; without clearing, the message of the previous cut
    // would satisfy the check on the name.
    gfx_file_error_clear();
    EXPECT_EQ(pcx_load_picture(path.c_str(), block.mem, 13 * 7 + sizeof(Picture), nullptr), nullptr);
    EXPECT_TRUE(error_names(path)) << gfx_file_error();
    Picture pic{};
    EXPECT_FALSE(pcx_read(path.c_str(), &pic, nullptr, buf.data(), int32_t(buf.size())));
    // A refused read must leave the Picture without a pixel pointer, although the buffer may
    // already hold part of the rows.
    EXPECT_EQ(pic.pixels, nullptr);
    EXPECT_EQ(pcx_load(path.c_str()), nullptr);
    Palette palette{};
    EXPECT_EQ(pcx_load_palette(path.c_str(), &palette, sizeof palette, nullptr), nullptr);
    // Below 897 bytes the header, marker and palette do not fit, so the size query alone must
    // refuse. For longer cuts the test leaves its answer open and relies on the readers that
    // decode the data.
    if (len < 128 + 769) {
      EXPECT_EQ(pcx_picture_size(path.c_str()), 0);
    }
  }
}

TEST(PcxCorrupt, HeaderSizesThatDisagree) {
  Bytes two_rows = {1, 2, 3, 4};
  // Each case must be refused by the size query too, without decoding into a buffer. The absurd
  // size asks for 32767 x 32767, over a billion pixels, from 4 bytes of data; the width case spans
  // -20000 to 20000, which is 40001.
  struct Case {
    const char* what;
    Bytes file;
    const char* says;
  } cases[] = {
      {"x max below x min", pcx_bytes(5, 0, 4, 1, 2, two_rows), "no picture"},
      {"y max below y min", pcx_bytes(0, 0, 1, -1, 2, two_rows), "no picture"},
      {"bytes per line below the width", pcx_bytes(0, 0, 1, 1, 1, two_rows), "bytes per line"},
      {"bytes per line 0", pcx_bytes(0, 0, 1, 1, 0, two_rows), "bytes per line"},
      {"wider than 32767", pcx_bytes(-20000, 0, 20000, 0, 40001, two_rows), "larger than"},
      {"more rows than the data holds", pcx_bytes(0, 0, 1, 9999, 2, two_rows), "needs more pixel data"},
      {"absurd size", pcx_bytes(0, 0, 32766, 32766, 32767, two_rows), "needs more pixel data"},
      {"no palette", Bytes(128 + 700, 0), "too short"},
  };
  std::string path = test_path("bad_header.pcx");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(path, c.file);
    EXPECT_EQ(pcx_picture_size(path.c_str()), 0);
    EXPECT_TRUE(error_names(path));
    EXPECT_NE(std::string(gfx_file_error()).find(c.says), std::string::npos) << gfx_file_error();
    EXPECT_EQ(pcx_load(path.c_str()), nullptr);
    PictureBlock block(64);
    EXPECT_EQ(pcx_load_picture(path.c_str(), block.mem, 64, nullptr), nullptr);
  }
}

TEST(PcxReaders, MissingFileAndSmallBuffers) {
  std::string missing = test_path("no_such.pcx");
  PictureBlock block(64);
  // A copy of the header from before the failed load; the comparison below shows that the block
  // was not touched.
  Picture before = *block.pic();
  EXPECT_EQ(pcx_picture_size(missing.c_str()), 0);
  EXPECT_EQ(pcx_load_picture(missing.c_str(), block.mem, 64, nullptr), nullptr);  // not a false success
  EXPECT_EQ(memcmp(block.pic(), &before, sizeof before), 0);
  EXPECT_TRUE(error_names(missing));
  EXPECT_NE(std::string(gfx_file_error()).find("cannot open"), std::string::npos);
  EXPECT_EQ(pcx_load(missing.c_str()), nullptr);

  std::string path = test_path("small_buffers.pcx");
  write_game_file(path, 13, 7);
  int32_t need = pcx_picture_size(path.c_str());
  PictureBlock short_block{size_t(need - 1)};
  EXPECT_EQ(pcx_load_picture(path.c_str(), short_block.mem, need - 1, nullptr), nullptr);
  // One byte less than the 91 pixels need, as the block above is one byte short of its own size
  // and the palette size below is one short of 1024.
  Bytes buf(13 * 7 - 1);
  Picture pic{};
  EXPECT_FALSE(pcx_read(path.c_str(), &pic, nullptr, buf.data(), int32_t(buf.size())));
  Palette palette;
  EXPECT_EQ(pcx_load_palette(path.c_str(), &palette, 1023, nullptr), nullptr);

  EXPECT_FALSE(pcx_write((test_path("no_dir") + "/x.pcx").c_str(), nullptr));
  PcxImage* image = pcx_load(path.c_str());
  ASSERT_NE(image, nullptr);
  // The directory does not exist, so the file cannot be created. The image itself is good, which
  // leaves the path as the reason for the failure, and the message must name it.
  std::string unwritable = test_path("no_dir") + "/x.pcx";
  EXPECT_FALSE(pcx_write(unwritable.c_str(), image));
  EXPECT_TRUE(error_names(unwritable));
  pcx_free(image);
}

TEST(PaletteRaw, ExactlySevenHundredSixtyEightBytes) {
  Bytes pal = test_palette();
  std::string path = test_path("raw.pal");
  write_file(path, pal);
  // The size reported is that of a palette in memory with 4 bytes an entry, while the file and the
  // buffer below hold 768 bytes.
  EXPECT_EQ(pal_raw_size(path.c_str()), 1024);
  Bytes buf(768, 0);
  int32_t size_out = 0;
  EXPECT_EQ(palette_load_raw(path.c_str(), buf.data(), 768, &size_out), buf.data());
  EXPECT_EQ(buf, pal);  // copied as triples
  // Reports 1024 as pal_raw_size does, although 768 bytes are copied. It is not a count of the
  // bytes written to the buffer.
  EXPECT_EQ(size_out, 1024);
  // An empty file, one byte short and one byte over: the length must match exactly, so a longer
  // file is not simply cut.
  for (size_t len : {size_t(0), size_t(767), size_t(769)}) {
    Bytes f = pal;
    f.resize(len, 1);
    write_file(path, f);
    EXPECT_EQ(palette_load_raw(path.c_str(), buf.data(), 768, nullptr), nullptr) << len;
    EXPECT_TRUE(error_names(path));
  }
  EXPECT_EQ(palette_load_raw(test_path("no_such.pal").c_str(), buf.data(), 768, nullptr), nullptr);
}

TEST(PcxSavePicture, CarriesTheTemplatePalette) {
  // Without a template file nothing is written.
  g_pcx_template = nullptr;
  // Static because g_pcx_template_name keeps a bare pointer to its characters. If an ASSERT leaves
  // the test early the name is not restored, and the pointer must still be valid then.
  static const std::string templ = test_path("template.pcx");
  const char* default_name = g_pcx_template_name;
  g_pcx_template_name = templ.c_str();
  Bytes px = test_pixels(5, 3);
  Picture pic{px.data(), 5, 3, 0, 0};
  std::string out = test_path("saved.pcx");
  EXPECT_FALSE(gfx_save_picture(&pic, out.c_str()));
  EXPECT_FALSE(file_exists(out));
  // The message names the template and not the output file, as the template is what could not be
  // read.
  EXPECT_TRUE(error_names(templ));

  write_game_file(templ, 13, 7);
  ASSERT_TRUE(gfx_save_picture(&pic, out.c_str())) << gfx_file_error();
  // The first successful save leaves the loaded template in this global, so the test has to free
  // it at the end.
  ASSERT_NE(g_pcx_template, nullptr);
  PcxImage* back = pcx_load(out.c_str());
  ASSERT_NE(back, nullptr);
  // The size comes from the picture saved, 5 x 3, and not from the 13 x 7 template; the palette is
  // what the template contributes.
  EXPECT_EQ(back->width, 5);
  EXPECT_EQ(back->height, 3);
  EXPECT_EQ(Bytes(back->data, back->data + 15), px);
  EXPECT_EQ(Bytes(back->palette, back->palette + 768), test_palette());
  pcx_free(back);
  pcx_free(g_pcx_template);
  // Cleared after the free so that a later save does not use the freed image. The name is restored
  // as well, because these globals outlive the test.
  g_pcx_template = nullptr;
  g_pcx_template_name = default_name;
}
