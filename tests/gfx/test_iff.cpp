// IFF pictures and colour maps, built by a small generator: both body forms (plain and
// ByteRun1), odd widths, every kind of ByteRun1 run, grab points, chunks to pass over, and
// files cut short or corrupt.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_fixture.h"
#include "gfx/file_error.h"
#include "gfx/iff.h"

namespace {

// ---- Generator -------------------------------------------------------------------------

struct Chunk {
  // Copied into the file as it stands, without a length check. It must be four characters long, or
  // the size field behind it lands in the wrong place.
  std::string id;
  Bytes data;
  uint32_t claimed = 0;  // a size field other than data.size() when not 0
};

// Writes the highest byte first whatever the host's own byte order, as IFF size fields need:
// 0x01020304 gives 01 02 03 04.
void put_be32(Bytes& out, uint32_t v) {
  out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

// Builds the contents first and puts the FORM header in front at the end, because the header's
// size field counts the type, the chunk headers, the data and the pad bytes. With no chunks the
// result is 12 bytes long and its size field says 4.
Bytes form(const std::string& type, const std::vector<Chunk>& chunks) {
  Bytes body(type.begin(), type.end());
  for (const Chunk& c : chunks) {
    body.insert(body.end(), c.id.begin(), c.id.end());
    // A claimed size changes this field alone; the data and the pad byte still follow the real
    // length. As 0 stands for the real size, a false size of 0 cannot be made this way.
    put_be32(body, c.claimed ? c.claimed : uint32_t(c.data.size()));
    body.insert(body.end(), c.data.begin(), c.data.end());
    // The pad byte is left out of the chunk's own size but counts in the size of the FORM. A GRAB
    // chunk of 3 bytes takes 8 + 3 + 1 = 12 bytes.
    if (c.data.size() & 1) body.push_back(0);
  }
  Bytes out = {'F', 'O', 'R', 'M'};
  put_be32(out, uint32_t(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The fields not set here stay 0. Width and height are cut to 16 unsigned bits, so 40000 is stored
// as 9C 40 and a reader meets a value that does not fit a signed 16-bit width.
Chunk bmhd(int w, int h, uint8_t compression) {
  Bytes d(20, 0);
  d[0] = uint8_t(w >> 8);
  d[1] = uint8_t(w);
  d[2] = uint8_t(h >> 8);
  d[3] = uint8_t(h);
  d[8] = 8;  // planes
  // 0 marks a plain body and 1 a ByteRun1 body. The caller has to supply a BODY in the matching
  // form, since nothing here ties the two together.
  d[10] = compression;
  d[14] = d[15] = 1;  // aspect
  return {"BMHD", d};
}

Chunk grab(int x, int y) { return {"GRAB", {uint8_t(x >> 8), uint8_t(x), uint8_t(y >> 8), uint8_t(y)}}; }

// Rows padded to an even length; pad bytes are 0xEE so that a reader keeping them shows.
Bytes padded_rows(const Bytes& px, int w, int h) {
  Bytes out;
  for (int y = 0; y < h; ++y) {
    // For 3 x 2 pixels 1 to 6 this gives 1 2 3 EE 4 5 6 EE. With an even width the rows come out
    // unchanged.
    out.insert(out.end(), px.begin() + y * w, px.begin() + (y + 1) * w);
    if (w & 1) out.push_back(0xEE);
  }
  return out;
}

// ByteRun1 with every kind of run: repeats of three or more (up to 128), literals (up to
// 128), and a no-op -128 before every fourth run. Runs cross row ends freely.
Bytes byterun1(const Bytes& in) {
  Bytes out;
  size_t runs = 0;
  for (size_t i = 0; i < in.size();) {
    // The count goes up before the test, so the first no-op stands before run 4. Input that packs
    // into fewer than four runs contains none.
    if (++runs % 4 == 0) out.push_back(0x80);
    size_t rep = 1;
    while (i + rep < in.size() && rep < 128 && in[i + rep] == in[i]) ++rep;
    // Two equal bytes are left to the literal branch, whose scan also stops at three equal bytes.
    // The two limits must agree, or the literal below could come out empty.
    if (rep >= 3) {
      // A repeat of n is stored as 1 - n: 3 gives -2 (0xFE) and 128 gives -127 (0x81). The limit
      // of 128 keeps the value off -128, which is the no-op.
      out.push_back(uint8_t(int8_t(1 - int(rep))));
      out.push_back(in[i]);
      i += rep;
      continue;
    }
    size_t lit = 0;
    // Takes bytes until three equal ones start, and leaves those to the next pass of the outer
    // loop. The input 1 2 3 3 3 becomes 01 01 02 and then FE 03.
    while (i + lit < in.size() && lit < 128) {
      size_t r = 1;
      while (i + lit + r < in.size() && r < 3 && in[i + lit + r] == in[i + lit]) ++r;
      if (r >= 3) break;
      ++lit;
    }
    // lit is at least 1 here: the repeat test has already failed at i, so the scan cannot stop on
    // its first byte. Without that, 0 - 1 would be written as the count 255.
    out.push_back(uint8_t(lit - 1));
    out.insert(out.end(), in.begin() + long(i), in.begin() + long(i + lit));
    i += lit;
  }
  return out;
}

// Pixels with long equal stretches, short ones and stretches of unequal values.
Bytes test_pixels(int w, int h) {
  Bytes px(size_t(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      size_t i = size_t(y * w + x);
      // Every third row has one value throughout, which gives repeats longer than 128 at width
      // 320. In the other rows two of seven columns hold 99, too short for a repeat, and the rest
      // step by 31 so that neighbours differ.
      px[i] = (y % 3 == 0) ? uint8_t(10 + y) : (x % 7 < 2) ? uint8_t(99) : uint8_t(x * 31 + y * 17);
    }
  return px;
}

// The chunks of before go ahead of the BMHD and those of after behind the BODY. The rows are
// padded first and packed as one piece, so pad bytes are part of the ByteRun1 data and a run may
// span them.
Bytes picture_file(int w, int h, bool compressed, const Bytes& px, std::vector<Chunk> before = {},
                   std::vector<Chunk> after = {}) {
  Bytes rows = padded_rows(px, w, h);
  std::vector<Chunk> chunks = before;
  chunks.push_back(bmhd(w, h, compressed ? 1 : 0));
  chunks.push_back({"BODY", compressed ? byterun1(rows) : rows});
  chunks.insert(chunks.end(), after.begin(), after.end());
  return form("PBM ", chunks);
}

// The three channels follow different rules, so swapped channels or a shifted start show up: entry
// 0 is 0, 85, 255 and entry 1 is 1, 84, 254.
Bytes cmap(int entries) {
  Bytes d;
  for (int i = 0; i < entries; ++i) d.insert(d.end(), {uint8_t(i), uint8_t(i ^ 0x55), uint8_t(255 - i)});
  return d;
}

// Looks at the message as it is at the time of the call, so call it straight after the reader
// under test, before another file call can replace the text.
bool error_says(const std::string& path, const char* what) {
  std::string e = gfx_file_error();
  return e.find(path) != std::string::npos && e.find(what) != std::string::npos;
}

// The pixel pointer stays null because the row functions get their output buffer as a separate
// argument; they need the picture for its size.
Picture one_row(int w, int h = 1) { return Picture{nullptr, int16_t(w), int16_t(h), 0, 0}; }

}  // namespace

// The generator's encoder really makes every kind of run.
TEST(IffGenerator, MakesEveryRunKind) {
  Bytes enc = byterun1(padded_rows(test_pixels(13, 6), 13, 6));
  bool literal = false, repeat = false, noop = false;
  for (size_t i = 0; i < enc.size();) {
    // Walks the stream as a reader does. A repeat has one value byte behind its control byte, a
    // literal has n + 1 bytes, and a no-op has none; a wrong skip would take data for control
    // bytes.
    int8_t n = int8_t(enc[i++]);
    if (n == -128)
      noop = true;
    else if (n < 0)
      repeat = true, ++i;
    else
      literal = true, i += size_t(n) + 1;
  }
  EXPECT_TRUE(literal && repeat && noop);
}

TEST(IffUnpack, RunKindsAndBounds) {
  // Sizes are in pixels while the data includes pad bytes. 0xF9 is -7, eight nines, which fill two
  // rows of 3 plus a pad each. In the missing-pad case 3 + 1 + 3 = 7 bytes are enough, since only
  // the pad after the last row is absent.
  struct Case {
    const char* what;
    Bytes data;
    int w, h;
    Bytes pixels;  // empty: the body holds too few pixels
  } cases[] = {
      {"repeat 0xFD", {0xFD, 7}, 4, 1, {7, 7, 7, 7}},
      {"literal 0x02", {0x02, 1, 2, 3}, 3, 1, {1, 2, 3}},
      {"no-op 0x80", {0x80, 0x00, 5}, 1, 1, {5}},
      {"repeat over rows drops the pad", {0xF9, 9}, 3, 2, {9, 9, 9, 9, 9, 9}},
      {"last pad byte may be missing", {0x02, 1, 2, 3, 0x00, 4, 0xFE, 5}, 3, 2, {1, 2, 3, 5, 5, 5}},
      {"run past the picture is cut", {0x81, 6}, 2, 2, {6, 6, 6, 6}},
      {"literal past the picture is cut", {0x05, 1, 2, 3, 4, 5, 6}, 2, 1, {1, 2}},
      {"longest literal",
       [] {
         // 0x7F is 127 and so announces 128 literal bytes, the most one control byte can.
         Bytes d = {0x7F};
         for (int i = 0; i < 128; ++i) d.push_back(uint8_t(i));
         return d;
       }(),
       128, 1,
       [] {
         Bytes d;
         for (int i = 0; i < 128; ++i) d.push_back(uint8_t(i));
         return d;
       }()},
      {"longest repeat", {0x81, 3}, 128, 1, Bytes(128, 3)},
      {"ends early", {0xFE, 1}, 4, 1, {}},
      {"repeat without its byte", {0x00, 1, 0xFE}, 4, 1, {}},
      {"literal cut short", {0x03, 1, 2}, 4, 1, {}},
      {"only no-ops", {0x80, 0x80}, 1, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes out(size_t(c.w * c.h), 0xAA);  // exactly sized: an overrun shows under the sanitizer
    Picture pic = one_row(c.w, c.h);
    int32_t n = iff_unpack_rows(c.data.data(), uint32_t(c.data.size()), out.data(), &pic);
    // On failure the return value is the whole contract tested here; what a partial decode leaves
    // in the buffer stays open.
    if (c.pixels.empty()) {
      EXPECT_EQ(n, 0);
    } else {
      EXPECT_EQ(n, c.w * c.h);
      EXPECT_EQ(out, c.pixels);
    }
  }
}

TEST(IffCopy, DropsPadBytes) {
  Bytes body = {1, 2, 3, 0xEE, 4, 5, 6, 0xEE};
  Bytes out(6);
  Picture pic = one_row(3, 2);
  EXPECT_EQ(iff_copy_rows(body.data(), 8, out.data(), &pic), 6);
  EXPECT_EQ(out, (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(iff_copy_rows(body.data(), 7, out.data(), &pic), 6);  // last pad missing
  // Six bytes equal the number of pixels but are still too few: the second row starts at offset 4,
  // after the pad, and needs bytes 4 to 6.
  EXPECT_EQ(iff_copy_rows(body.data(), 6, out.data(), &pic), 0);
}

TEST(IffPicture, BothBodyFormsOddWidthsGrabAndChunksPassedOver) {
  struct Case {
    int w, h;
    bool compressed;
  } cases[] = {{3, 2, false}, {3, 2, true}, {7, 5, false},    {7, 5, true},      {8, 4, true},
               {1, 1, false}, {1, 1, true}, {320, 200, true}, {319, 200, false}, {1, 300, true}};
  std::string path = test_path("pic.iff");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.compressed ? " ByteRun1" : " plain"));
    Bytes px = test_pixels(c.w, c.h);
    // An odd-sized chunk before the header (its pad byte must be skipped), a colour map a
    // picture does not use, and a chunk larger than the chunk buffer after the body.
    Bytes file = picture_file(c.w, c.h, c.compressed, px,
                              {{"ANNO", {'h', 'e', 'l', 'l', 'o'}}, {"CMAP", cmap(256)}, grab(128, 5)},
                              {{"JUNK", Bytes(70001, 0x42)}});
    write_file(path, file);
    // One block holds the Picture header and the pixels, so the size is their sum: 6 +
    // sizeof(Picture) for 3 x 2. Pad bytes of the file do not count.
    int32_t need = c.w * c.h + int32_t(sizeof(Picture));
    EXPECT_EQ(iff_picture_size(path.c_str()), need) << gfx_file_error();
    PictureBlock block{size_t(need)};
    int32_t size_out = 0;
    ASSERT_EQ(iff_load_picture(path.c_str(), block.mem, need, &size_out), block.mem) << gfx_file_error();
    EXPECT_EQ(size_out, need);
    const Picture* pic = block.pic();
    // The pointer in the header must lead to the pixels inside the same block, not to a buffer of
    // the reader.
    EXPECT_EQ(pic->pixels, block.pixels());
    EXPECT_EQ(pic->width, c.w);
    EXPECT_EQ(pic->height, c.h);
    EXPECT_EQ(pic->hot_x, 128);
    EXPECT_EQ(pic->hot_y, 5);
    EXPECT_EQ(Bytes(block.pixels(), block.pixels() + c.w * c.h), px);
  }
}

TEST(IffPicture, HotSpotOnlyFromGrab) {
  std::string path = test_path("nograb.iff");
  Bytes px = {1, 2, 3, 4, 5, 6};
  write_file(path, picture_file(3, 2, false, px));
  PictureBlock block{6 + sizeof(Picture)};
  // The block is filled in before loading, with values a picture without GRAB must leave standing.
  // A loader that cleared the header would turn them into 0.
  block.pic()->hot_x = 3;
  block.pic()->hot_y = -4;
  ASSERT_NE(iff_load_picture(path.c_str(), block.mem, 6 + sizeof(Picture), nullptr), nullptr);
  EXPECT_EQ(block.pic()->hot_x, 3);
  EXPECT_EQ(block.pic()->hot_y, -4);
}

TEST(IffPalette, CmapChunks) {
  std::string path = test_path("pal.iff");
  Palette palette;
  // A fill pattern in the flag bytes shows whether the loader touches them, as a CMAP holds three
  // bytes an entry and has none for the flags.
  memset(&palette, 0x77, sizeof palette);
  write_file(path, form("ILBM", {bmhd(1, 1, 0), {"CMAP", cmap(256)}}));
  // The size is that of the palette in memory, 256 entries of 4 bytes, and not the 768 bytes of
  // the chunk.
  EXPECT_EQ(iff_palette_size(path.c_str()), 1024);
  int32_t size_out = 0;
  ASSERT_EQ(iff_load_palette(path.c_str(), &palette, sizeof palette, &size_out), &palette) << gfx_file_error();
  EXPECT_EQ(size_out, 1024);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(palette.entries[i].red, i);
    EXPECT_EQ(palette.entries[i].green, i ^ 0x55);
    EXPECT_EQ(palette.entries[i].blue, 255 - i);
    EXPECT_EQ(palette.entries[i].flags, 0x77);
  }
  // A short colour map sets only its own entries; a later CMAP overrides an earlier one.
  Bytes sixteen(48, 9);
  write_file(path, form("ILBM", {{"CMAP", cmap(256)}, {"CMAP", sixteen}}));
  memset(&palette, 0, sizeof palette);
  ASSERT_NE(iff_load_palette(path.c_str(), &palette, sizeof palette, nullptr), nullptr);
  // 48 bytes are 16 entries, so entry 15 is the last one from the second map and entry 16 still
  // has its red of 16 from the first.
  EXPECT_EQ(palette.entries[15].red, 9);
  EXPECT_EQ(palette.entries[16].red, 16);
}

TEST(IffCorrupt, PicturesRefusedWithAClearMessage) {
  Bytes px = test_pixels(7, 5);
  // 7 x 5 pixels take 5 rows of 8 bytes, 40 in all. Dropping one byte would still pass as a
  // missing last pad, so the short plain body drops three.
  Bytes rows = padded_rows(px, 7, 5);
  // The body too large for the buffer comes from a picture within the pixel limit: 3 x 21333 is
  // 63,999 pixels, but with pads 4 x 21333 = 85,332 bytes.
  struct Case {
    const char* what;
    Bytes file;
    const char* says;
  } cases[] = {
      {"empty file", {}, "too short"},
      {"not IFF", Bytes(40, 'x'), "not an IFF"},
      {"colour-map form type", form("ILBM", {bmhd(7, 5, 0), {"BODY", rows}}), "form type"},
      {"no body", form("PBM ", {bmhd(7, 5, 0)}), "no BODY"},
      {"nothing", form("PBM ", {}), "no BMHD"},
      {"body before header", form("PBM ", {{"BODY", rows}, bmhd(7, 5, 0)}), "before the BMHD"},
      {"header after body", form("PBM ", {bmhd(7, 5, 0), {"BODY", rows}, bmhd(9, 9, 0)}), "after the BODY"},
      {"short header", form("PBM ", {{"BMHD", Bytes(10, 1)}, {"BODY", rows}}), "BMHD chunk of 10"},
      {"short grab", form("PBM ", {{"GRAB", {0, 1, 0}}, bmhd(7, 5, 0), {"BODY", rows}}), "GRAB chunk of 3"},
      {"zero width", form("PBM ", {bmhd(0, 5, 0), {"BODY", rows}}), "outside"},
      {"beyond 64,000 pixels", form("PBM ", {bmhd(320, 201, 1), {"BODY", {0x81, 0}}}), "outside"},
      {"width past 16 bits", form("PBM ", {bmhd(40000, 1, 1), {"BODY", {0x81, 0}}}), "outside"},
      {"absurd size", form("PBM ", {bmhd(65535, 65535, 1), {"BODY", {0x81, 0}}}), "outside"},
      {"plain body too short", form("PBM ", {bmhd(7, 5, 0), {"BODY", Bytes(rows.begin(), rows.end() - 3)}}), "fewer"},
      {"packed body too short", form("PBM ", {bmhd(7, 5, 1), {"BODY", {0xFE, 1}}}), "fewer"},
      {"body larger than the buffer", form("PBM ", {bmhd(3, 21333, 0), {"BODY", Bytes(85332, 1)}}), "larger than"},
      // Chunks larger than the buffer are not stored: the fields would come from the chunk
      // before, here one that holds a header of its own.
      {"header larger than the buffer",
       form("PBM ", {{"ANNO", bmhd(7, 5, 0).data}, {"BMHD", Bytes(64002, 0)}, {"BODY", rows}}),
       "BMHD chunk of 64002 bytes is larger than"},
      {"grab larger than the buffer",
       form("PBM ", {bmhd(7, 5, 0), {"ANNO", grab(1, 2).data}, {"GRAB", Bytes(64001, 9)}, {"BODY", rows}}),
       "GRAB chunk of 64001 bytes is larger than"},
      {"chunk size past the end", form("PBM ", {bmhd(7, 5, 0), {"BODY", rows, 5000}}), "cut short"},
      {"size field 16 MB", form("PBM ", {bmhd(7, 5, 0), {"BODY", rows, 0xFFFFFF}}), "cut short"},
  };
  std::string path = test_path("bad.iff");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(path, c.file);
    EXPECT_EQ(iff_picture_size(path.c_str()), 0);
    EXPECT_TRUE(error_says(path, c.says)) << gfx_file_error();
    // 64 pixel bytes are room enough for the 7 x 5 cases, so their refusal comes from the file and
    // not from the block.
    PictureBlock block{64 + sizeof(Picture)};
    EXPECT_EQ(iff_load_picture(path.c_str(), block.mem, 64 + sizeof(Picture), nullptr), nullptr);
  }
  // A block too small for the picture.
  write_file(path, picture_file(7, 5, true, px));
  // The picture needs 35 pixel bytes; 34 tests the limit at one byte short.
  PictureBlock block{34 + sizeof(Picture)};
  EXPECT_EQ(iff_load_picture(path.c_str(), block.mem, 34 + sizeof(Picture), nullptr), nullptr);
  EXPECT_TRUE(error_says(path, "the block holds")) << gfx_file_error();
  EXPECT_EQ(iff_load_picture(test_path("missing.iff").c_str(), block.mem, 64, nullptr), nullptr);
  EXPECT_TRUE(error_says(test_path("missing.iff"), "cannot open"));
}

// With the body last, every cut of the file is refused, in both body forms.
TEST(IffCorrupt, CutShortAtEveryLength) {
  std::string path = test_path("cut.iff");
  for (bool compressed : {false, true}) {
    // The GRAB chunk in front adds cuts inside a small chunk. The plain file has 12 + 12 + 28 + 48
    // = 100 bytes, giving cuts of 0 to 99.
    Bytes file = picture_file(7, 5, compressed, test_pixels(7, 5), {grab(1, 2)});
    for (size_t len = 0; len < file.size(); ++len) {
      SCOPED_TRACE(testing::Message() << (compressed ? "ByteRun1 " : "plain ") << len);
      write_file(path, Bytes(file.begin(), file.begin() + long(len)));
      PictureBlock block{35 + sizeof(Picture)};
      // The path is the same for each cut, so a message left from the previous length would pass
      // the check below if it were not cleared.
      gfx_file_error_clear();
      EXPECT_EQ(iff_load_picture(path.c_str(), block.mem, 35 + sizeof(Picture), nullptr), nullptr);
      EXPECT_TRUE(error_says(path, "")) << gfx_file_error();
    }
  }
  Bytes pal = form("ILBM", {bmhd(1, 1, 0), {"CMAP", cmap(256)}});
  for (size_t len = 0; len < pal.size(); ++len) {
    SCOPED_TRACE(testing::Message() << "colour map " << len);
    write_file(path, Bytes(pal.begin(), pal.begin() + long(len)));
    // Starts at zero for each cut. Entry 200 would have a red of 200 if the loader had stored the
    // map before finding the file short.
    Palette palette{};
    EXPECT_EQ(iff_load_palette(path.c_str(), &palette, sizeof palette, nullptr), nullptr);
    EXPECT_TRUE(error_says(path, ""));
    EXPECT_EQ(palette.entries[200].red, 0);  // a refused file leaves the palette alone
  }
}

TEST(IffCorrupt, ColourMapsRefused) {
  std::string path = test_path("badpal.iff");
  Palette palette{};
  struct Case {
    const char* what;
    Bytes file;
    const char* says;
  } cases[] = {
      {"picture form type", form("PBM ", {{"CMAP", cmap(256)}}), "form type"},
      {"no colour map", form("ILBM", {bmhd(1, 1, 0)}), "no CMAP"},
      {"colour map cut short", form("ILBM", {{"CMAP", cmap(256), 800}}), "cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(path, c.file);
    EXPECT_EQ(iff_load_palette(path.c_str(), &palette, sizeof palette, nullptr), nullptr);
    EXPECT_TRUE(error_says(path, c.says)) << gfx_file_error();
  }
  EXPECT_EQ(iff_load_palette(path.c_str(), &palette, 1000, nullptr), nullptr);
}
