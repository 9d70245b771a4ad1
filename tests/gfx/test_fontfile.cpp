// Font files in both layouts (byte layout, sharing of the space record, derived advances
// and line heights, byte-exact round trips, damaged files refused), fonts built from one
// IFF picture per character, the whole-text loader and the sequence-table loader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gfx/file_error.h"
#include "gfx/font.h"
#include "gfx/fontfile.h"
#include "gfx/textfile.h"
#include "tests/gfx/file_fixture.h"

namespace {

// Offsets in both layouts are little-endian. The bytes are widened to uint32_t before the shift,
// so a top byte of 0x80 or more does not shift into the sign of an int.
uint32_t le32(const Bytes& b, size_t at) {
  return b[at] | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}
// The result is signed, since widths, heights and hot spots can be negative: bytes FD FF read back
// as -3.
int16_t le16(const Bytes& b, size_t at) { return int16_t(b[at] | (b[at + 1] << 8)); }
void set_le32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
}
// Takes an int so that a case can store a negative size; -3 is written as FD FF.
void set_le16(Bytes& b, size_t at, int v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// Passes only when the current message holds both the path and `what`, so call it right after the
// failure under test. An empty `what` checks the path alone.
bool error_says(const std::string& path, const char* what) {
  std::string e = gfx_file_error();
  return e.find(path) != std::string::npos && e.find(what) != std::string::npos;
}

// A font in memory whose glyphs own their pixels (a pattern of the code and position).
struct MemFont {
  std::vector<std::unique_ptr<std::vector<uint8_t>>> pixels;
  // Held through pointers because font.glyphs keeps the addresses of these Pictures, which must
  // not move when the vector grows.
  std::vector<std::unique_ptr<Picture>> pictures;
  Font font{};

  // Every code first points at the one space picture, and later add() calls replace single codes.
  // Advances cycle through 1 to 7, so 'A' gets 65 % 7 + 1 = 3; a loader that derives width + 1
  // instead can be told from one that keeps the stored value.
  MemFont(int space_w, int space_h, int space_hot_y) {
    Picture* space = add(FONT_BLANK, space_w, space_h, 0, space_hot_y);
    for (Picture*& g : font.glyphs) g = space;
    for (int c = 0; c < FONT_CODES; c++) font.advance[c] = int16_t(c % 7 + 1);
  }
  Picture* add(int code, int w, int h, int hot_x, int hot_y) {
    pixels.push_back(std::make_unique<std::vector<uint8_t>>(size_t(w * h)));
    // The pattern wraps at 256. Since 3 is odd, two different codes below 256 never start with the
    // same pixel, so glyphs swapped by mistake show up in a comparison.
    for (int i = 0; i < w * h; i++) (*pixels.back())[size_t(i)] = uint8_t(code * 3 + i * 7);
    pictures.push_back(std::make_unique<Picture>(
        Picture{pixels.back()->data(), int16_t(w), int16_t(h), int16_t(hot_x), int16_t(hot_y)}));
    font.glyphs[code] = pictures.back().get();
    // The picture is returned writable, so a test can spoil its fields after it has been added.
    return font.glyphs[code];
  }
};

// A loaded font block of exactly the size the loader asks for.
struct LoadedFont {
  PictureBlock block;
  int32_t size;
  // At least one byte is allocated because the size functions return 0 on failure; `size` still
  // keeps the number that was asked for.
  explicit LoadedFont(int32_t bytes) : block(size_t(bytes > 0 ? bytes : 1)), size(bytes) {}
  Font* font() const { return static_cast<Font*>(block.mem); }
  // The end is exclusive: an address one past the block does not count as held.
  bool holds(const void* p) const {
    auto b = static_cast<const uint8_t*>(block.mem);
    auto q = static_cast<const uint8_t*>(p);
    return q >= b && q < b + size;
  }
};

// Sizes are compared first and && stops at a mismatch, so memcmp runs only when both pictures have
// the same number of pixels.
bool same_pixels(const Picture* a, const Picture* b) {
  return a->width == b->width && a->height == b->height && a->hot_x == b->hot_x && a->hot_y == b->hot_y &&
         memcmp(a->pixels, b->pixels, size_t(a->width * a->height)) == 0;
}

// ---- Layout A ----------------------------------------------------------------------------

TEST(FontFileA, SharedSpaceRecordFirstDerivedMetricsAndByteExactRoundTrip) {
  MemFont m(4, 6, 5);
  m.add('A', 10, 10, 1, 9);
  std::string path = test_path("two.fnt");
  ASSERT_TRUE(font_save(&m.font, path.c_str())) << gfx_file_error();
  Bytes file = read_file(path);
  // 1024 bytes of offsets (256 of 4 bytes), then the space record with 12 bytes of header and 4 x
  // 6 pixels, then 'A' with 12 + 10 x 10. That puts 'A' at 1024 + 36 = 1060.
  ASSERT_EQ(file.size(), 1024u + (12 + 24) + (12 + 100));
  for (int c = 0; c < FONT_CODES; c++) EXPECT_EQ(le32(file, 4 * c), c == 'A' ? 1060u : 1024u) << c;
  // The space record: zero pointer field, width, height, hot spot, pixels.
  EXPECT_EQ(le32(file, 1024), 0u);
  EXPECT_EQ(le16(file, 1028), 4);
  EXPECT_EQ(le16(file, 1030), 6);
  EXPECT_EQ(le16(file, 1032), 0);
  EXPECT_EQ(le16(file, 1034), 5);
  EXPECT_EQ(memcmp(&file[1036], m.font.glyphs[32]->pixels, 24), 0);
  // Offset 8 in a record is hot_x; the space has 0 there, so the 1 given to 'A' shows that the
  // field is really written.
  EXPECT_EQ(le16(file, 1060 + 8), 1);
  EXPECT_EQ(memcmp(&file[1072], m.font.glyphs['A']->pixels, 100), 0);
  // A finished save leaves no temporary file beside the target.
  EXPECT_FALSE(file_exists(path + ".tmp"));

  int32_t size = font_file_size(path.c_str());
  // The block must hold the whole file plus a fixed overhead, so the size can be worked out from
  // the file's length alone.
  ASSERT_EQ(size, int32_t(file.size()) + FONT_BLOCK_OVERHEAD);
  LoadedFont lf(size);
  int32_t size_out = 0;
  ASSERT_EQ(font_load(path.c_str(), lf.block.mem, size, &size_out), lf.block.mem) << gfx_file_error();
  EXPECT_EQ(size_out, size);
  const Font* f = lf.font();
  for (int c = 0; c < FONT_CODES; c++) {
    // Pointers are compared, not pixels: codes that shared an offset in the file must share one
    // Picture in memory too.
    EXPECT_EQ(f->glyphs[c] == f->glyphs[32], c != 'A') << c;
    EXPECT_EQ(f->advance[c], c == 'A' ? 11 : 5) << c;  // width + 1
  }
  EXPECT_TRUE(same_pixels(f->glyphs[32], m.font.glyphs[32]));
  EXPECT_TRUE(same_pixels(f->glyphs['A'], m.font.glyphs['A']));
  // Both the Picture and its pixels lie inside the caller's block, so releasing the block releases
  // the whole font.
  EXPECT_TRUE(lf.holds(f->glyphs['A']) && lf.holds(f->glyphs['A']->pixels));
  // 'A' is 10 high. The space is 6 high with its baseline at row 5, which leaves 6 - 5 - 1 = 0
  // rows below, and layout A adds 2.
  EXPECT_EQ(f->line_height, 10 + 0 + 2);  // 'g' is the space: no descent

  std::string again = test_path("two_again.fnt");
  ASSERT_TRUE(font_save(f, again.c_str()));
  // Saving the loaded font must not depend on where its glyphs came from: shared pointers again
  // become one record at the same offset.
  EXPECT_EQ(read_file(again), file);
}

TEST(FontFileA, LineHeightFromAAndTheDescentOfG) {
  MemFont m(3, 4, 3);
  m.add('A', 6, 10, 0, 9);
  m.add('g', 5, 12, 0, 8);   // 3 rows below the baseline
  m.add('Q', 6, 14, 0, 11);  // taller than A, but layout A looks at A only
  std::string path = test_path("lh.fnt");
  ASSERT_TRUE(font_save(&m.font, path.c_str()));
  int32_t size = font_file_size(path.c_str());
  LoadedFont lf(size);
  // The size output is optional; null is accepted.
  ASSERT_TRUE(font_load(path.c_str(), lf.block.mem, size, nullptr)) << gfx_file_error();
  // The descent of 'g' is 12 - 8 - 1 = 3, so the sum is 15. Counting 'Q' with its 14 rows would
  // give 19.
  EXPECT_EQ(lf.font()->line_height, 10 + 3 + 2);
  // Records other than the space's follow in code order.
  Bytes file = read_file(path);
  EXPECT_LT(le32(file, 4 * 'A'), le32(file, 4 * 'Q'));
  EXPECT_LT(le32(file, 4 * 'Q'), le32(file, 4 * 'g'));
}

// ---- Layout B ----------------------------------------------------------------------------

TEST(FontFileB, HeaderAdvancesRecomputedLineHeightAndByteExactRoundTrip) {
  MemFont m(3, 4, 3);
  m.add('A', 6, 10, 0, 9);
  m.add('Q', 6, 13, 0, 11);  // the tallest capital
  m.add('g', 5, 12, 0, 8);   // descent 3
  m.add('p', 5, 10, 0, 5);   // descent 4, the deepest small letter
  // The save writes this field as it stands, while the loader derives its own value. Setting the
  // derived value here is what lets the second save match the first byte for byte.
  m.font.line_height = 13 + 4;
  std::string path = test_path("img.fni");
  ASSERT_TRUE(font_save_image(&m.font, path.c_str())) << gfx_file_error();
  Bytes file = read_file(path);
  // The 1540 bytes are 256 two-byte advances (512), the line height and a zero field (4), and 256
  // four-byte offsets (1024). The records follow in the order space, 'A', 'Q', 'g', 'p', each 12
  // bytes plus width x height.
  ASSERT_EQ(file.size(), 1540u + (12 + 12) + (12 + 60) + (12 + 78) + (12 + 60) + (12 + 50));
  for (int c = 0; c < FONT_CODES; c++) EXPECT_EQ(le16(file, 2 * c), m.font.advance[c]);
  EXPECT_EQ(le16(file, 512), 17);
  EXPECT_EQ(le16(file, 514), 0);
  EXPECT_EQ(le32(file, 516 + 4 * 32), 1540u);
  EXPECT_EQ(le32(file, 516 + 4 * 'B'), 1540u);
  // The space record takes 12 + 3 x 4 = 24 bytes, and 'A' has the next lowest code with a picture
  // of its own.
  EXPECT_EQ(le32(file, 516 + 4 * 'A'), 1540u + 24);

  int32_t size = font_image_file_size(path.c_str());
  ASSERT_EQ(size, int32_t(file.size()) + FONT_BLOCK_OVERHEAD);
  LoadedFont lf(size);
  ASSERT_TRUE(font_load_image(path.c_str(), lf.block.mem, size, nullptr)) << gfx_file_error();
  const Font* f = lf.font();
  for (int c = 0; c < FONT_CODES; c++) EXPECT_EQ(f->advance[c], m.font.advance[c]) << "advances are the file's";
  // The tallest capital gives 13 and the deepest small letter 10 - 5 - 1 = 4. Unlike layout A, no
  // 2 is added.
  EXPECT_EQ(f->line_height, 17);
  EXPECT_EQ(f->glyphs['B'], f->glyphs[32]);
  EXPECT_TRUE(same_pixels(f->glyphs['p'], m.font.glyphs['p']));
  std::string again = test_path("img_again.fni");
  ASSERT_TRUE(font_save_image(f, again.c_str()));
  EXPECT_EQ(read_file(again), file);

  // The stored line height is not used.
  set_le16(file, 512, 99);
  write_file(path, file);
  LoadedFont lf2(size);
  ASSERT_TRUE(font_load_image(path.c_str(), lf2.block.mem, size, nullptr));
  EXPECT_EQ(lf2.font()->line_height, 17);
}

// Here 12 - 11 - 1 = 0 rows lie below the baseline. The font's own line_height was left at 0, so
// the 10 can only come from the loader.
TEST(FontFileB, AGlyphEndingOnItsBaselineHasNoDescent) {
  MemFont m(3, 4, 3);
  m.add('A', 6, 10, 0, 9);
  m.add('g', 5, 12, 0, 11);
  std::string path = test_path("flat.fni");
  ASSERT_TRUE(font_save_image(&m.font, path.c_str()));
  int32_t size = font_image_file_size(path.c_str());
  LoadedFont lf(size);
  ASSERT_TRUE(font_load_image(path.c_str(), lf.block.mem, size, nullptr));
  EXPECT_EQ(lf.font()->line_height, 10);  // the capitals' 10, and no descent from 'g' (12 high)
}

// ---- Damaged files -------------------------------------------------------------------------

struct Layout {
  // One row per layout, so each damage and save test runs the same steps on both. The function
  // pointers need matching signatures in the two sets of calls.
  const char* name;
  bool (*save)(const Font*, const char*);
  int32_t (*size)(const char*);
  void* (*load)(const char*, void*, int32_t, int32_t*);
  // Byte position of the glyph offset table. The entry for code c is at table + 4 * c, which is
  // where the damage cases write.
  size_t table;
  // Length of everything before the first record, and so the lowest offset a glyph may have: 516 +
  // 1024 = 1540 for B.
  size_t header;
};
const Layout k_layouts[] = {
    {"A", font_save, font_file_size, font_load, 0, 1024},
    {"B", font_save_image, font_image_file_size, font_load_image, 516, 1540},
};

// Loads the bytes as a font of the layout into a block of exactly the size it asks for
// (or of `capacity` when given). True when the loader accepted them.
bool load_bytes(const Layout& l, const std::string& path, const Bytes& bytes, int32_t capacity = -1) {
  write_file(path, bytes);
  // Cleared first, so a later error_says() cannot match a message left by an earlier load.
  gfx_file_error_clear();
  int32_t size = capacity >= 0 ? capacity : int32_t(bytes.size()) + FONT_BLOCK_OVERHEAD;
  LoadedFont lf(size);
  return l.load(path.c_str(), lf.block.mem, size, nullptr) != nullptr;
}

// Three records of 18, 24 and 16 bytes, the last one for code 200, so the file is 58 bytes longer
// than its header. The check is an EXPECT because ASSERT can't be used in a function that returns
// a value.
Bytes small_font_file(const Layout& l) {
  MemFont m(2, 3, 2);
  m.add('A', 3, 4, 0, 3);
  m.add(200, 2, 2, 0, 1);
  std::string path = test_path(std::string("small_") + l.name);
  EXPECT_TRUE(l.save(&m.font, path.c_str()));
  return read_file(path);
}

TEST(FontFileDamaged, EveryTruncationIsRefused) {
  for (const Layout& l : k_layouts) {
    Bytes good = small_font_file(l);
    std::string path = test_path(std::string("cut_") + l.name);
    // The undamaged file has to load first; otherwise the refusals below would prove nothing.
    ASSERT_TRUE(load_bytes(l, path, good)) << gfx_file_error();
    // Every length from the last bytes of the header on; a sample inside the header.
    for (size_t n = 0; n < good.size(); n += (n + 64 < l.header ? 61 : 1)) {
      Bytes cut(good.begin(), good.begin() + long(n));
      EXPECT_FALSE(load_bytes(l, path, cut)) << l.name << " cut at " << n;
      EXPECT_TRUE(error_says(path, "")) << gfx_file_error();
      // A cut inside the header is reported as such. From the full header length on, the table is
      // readable but at least the last record no longer fits, so the message changes to "past the
      // end".
      EXPECT_NE(std::string(gfx_file_error()).find(n < l.header ? "header" : "past the end"), std::string::npos)
          << l.name << " cut at " << n << ": " << gfx_file_error();
    }
  }
}

TEST(FontFileDamaged, OffsetsAndSizesCheckedBeforeAnyGlyphIsBuilt) {
  for (const Layout& l : k_layouts) {
    Bytes good = small_font_file(l);
    const uint32_t size = uint32_t(good.size());
    // Position of the record for 'A'; the edits reach its width at +4 and its height at +6.
    const size_t rec_a = le32(good, l.table + 4 * 'A');
    // The offsets are chosen at the edges of the checks: s - 11 leaves 11 bytes for a 12-byte
    // record header, and header - 1 is one byte too low. 0xFFFFFFF8 plus 12 would wrap to 4 in
    // 32-bit arithmetic, so a plain sum compared with the file size would let it through.
    struct Case {
      const char* what;
      // A plain function pointer, so the lambdas cannot capture; the layout, file size and record
      // position are passed in instead.
      void (*edit)(Bytes&, const Layout&, uint32_t size, size_t rec_a);
      const char* expect;
    } cases[] = {
        {"offset at the end", [](Bytes& b, const Layout& l, uint32_t s, size_t) { set_le32(b, l.table + 4 * 77, s); },
         "past the end"},
        {"header cut by the end",
         [](Bytes& b, const Layout& l, uint32_t s, size_t) { set_le32(b, l.table + 4 * 255, s - 11); }, "past the end"},
        {"offset far out",
         [](Bytes& b, const Layout& l, uint32_t, size_t) { set_le32(b, l.table + 4 * 0, 0xFFFFFFF8u); },
         "past the end"},
        {"offset inside the header",
         [](Bytes& b, const Layout& l, uint32_t, size_t) { set_le32(b, l.table + 4 * 65, uint32_t(l.header - 1)); },
         "inside"},
        {"offset 0", [](Bytes& b, const Layout& l, uint32_t, size_t) { set_le32(b, l.table + 4 * 32, 0); }, "inside"},
        {"width too large", [](Bytes& b, const Layout&, uint32_t, size_t a) { set_le16(b, a + 4, 32767); },
         "runs past the end"},
        {"height too large", [](Bytes& b, const Layout&, uint32_t, size_t a) { set_le16(b, a + 6, 100); },
         "runs past the end"},
        {"both sizes at their limit",
         [](Bytes& b, const Layout&, uint32_t, size_t a) {
           // 32767 x 32767 is 1,073,676,289, which still fits an int32_t, so this is refused for
           // running past the file and not for a negative product.
           set_le16(b, a + 4, 32767);
           set_le16(b, a + 6, 32767);
         },
         "runs past the end"},
        {"negative width", [](Bytes& b, const Layout&, uint32_t, size_t a) { set_le16(b, a + 4, -3); }, "negative"},
        {"negative height", [](Bytes& b, const Layout&, uint32_t, size_t a) { set_le16(b, a + 6, -1); }, "negative"},
    };
    std::string path = test_path(std::string("bad_") + l.name + ".fnt");
    for (const Case& c : cases) {
      // Each case starts from a fresh copy, so it carries exactly one kind of damage.
      Bytes bad = good;
      c.edit(bad, l, size, rec_a);
      EXPECT_FALSE(load_bytes(l, path, bad)) << l.name << ": " << c.what;
      EXPECT_TRUE(error_says(path, c.expect)) << l.name << ": " << c.what << ": " << gfx_file_error();
    }
    // A block too small for the font, and one not aligned for it.
    EXPECT_FALSE(load_bytes(l, path, good, int32_t(good.size()) + FONT_BLOCK_OVERHEAD - 1));
    // One byte less than the required size is already refused.
    EXPECT_TRUE(error_says(path, "block holds"));
    write_file(path, good);
    // Eight spare bytes keep the shifted block large enough: it starts one byte later and offers
    // size - 1, so only its alignment can be the reason for refusal.
    LoadedFont lf(int32_t(good.size()) + FONT_BLOCK_OVERHEAD + 8);
    EXPECT_EQ(l.load(path.c_str(), static_cast<uint8_t*>(lf.block.mem) + 1, lf.size - 1, nullptr), nullptr);
    EXPECT_TRUE(error_says(path, "aligned"));
    // Missing and over-large files.
    std::string missing = test_path("no_such.fnt");
    // The size functions return 0 for failure, which a readable font can never give because its
    // header alone is longer.
    EXPECT_EQ(l.size(missing.c_str()), 0);
    EXPECT_TRUE(error_says(missing, "cannot open"));
    std::string huge = test_path("huge.fnt");
    write_file(huge, good);
    // Growing the file in place puts it one byte over the limit without building that much data in
    // memory.
    std::filesystem::resize_file(huge, FONT_FILE_MAX + 1);
    EXPECT_EQ(l.size(huge.c_str()), 0);
    EXPECT_TRUE(error_says(huge, "larger than"));
    std::filesystem::remove(huge);
  }
}

// ---- Writing ---------------------------------------------------------------------------------

TEST(FontFileSave, BufferSizedFromTheGlyphsAndUnsavableFontsRefused) {
  // 224 glyphs of 24 x 24: far more than a fixed 100,000-byte buffer holds.
  MemFont big(24, 24, 20);
  for (int c = 33; c < 256; c++) big.add(c, 24, 24, 0, 20);
  big.font.line_height = 24 + 3;  // what the layout-B loader derives, so the resave is exact
  // Codes 33 to 255 are 223 glyphs, and the space makes 224, each 12 + 24 x 24 bytes: 131,712 in
  // all. Codes 0 to 31 share the space and add nothing.
  EXPECT_EQ(font_records_size(&big.font), 224 * (12 + 576));
  for (const Layout& l : k_layouts) {
    std::string path = test_path(std::string("big_") + l.name);
    ASSERT_TRUE(l.save(&big.font, path.c_str())) << gfx_file_error();
    Bytes file = read_file(path);
    EXPECT_EQ(file.size(), l.header + 224 * (12 + 576));
    int32_t size = l.size(path.c_str());
    LoadedFont lf(size);
    ASSERT_TRUE(l.load(path.c_str(), lf.block.mem, size, nullptr)) << gfx_file_error();
    EXPECT_TRUE(same_pixels(lf.font()->glyphs[255], big.font.glyphs[255]));
    std::string again = path + "_again";
    ASSERT_TRUE(l.save(lf.font(), again.c_str()));
    EXPECT_EQ(read_file(again), file);
  }

  MemFont m(2, 2, 1);
  m.add('A', 2, 2, 0, 1);
  m.font.glyphs['B'] = nullptr;  // saved as sharing the space record
  std::string path = test_path("nulls.fnt");
  ASSERT_TRUE(font_save(&m.font, path.c_str()));
  EXPECT_EQ(le32(read_file(path), 4 * 'B'), 1024u);

  m.font.glyphs['C'] = m.add('C', 2, 2, 0, 1);
  // A negative width gives no valid record size, so the save fails and names code 67 ('C'), and
  // font_records_size returns -1.
  m.font.glyphs['C']->width = -2;
  EXPECT_FALSE(font_save(&m.font, path.c_str()));
  EXPECT_TRUE(error_says(path, "character 67"));
  EXPECT_EQ(font_records_size(&m.font), -1);
  // 'C' goes back to sharing the space, and also keeps the space's pointer while glyphs[32] is
  // null in the next check.
  m.font.glyphs['C'] = m.font.glyphs[32];
  // A null glyph is accepted for 'B' because it can fall back on the space record. The space
  // itself has no fallback, so its absence is an error.
  m.font.glyphs[32] = nullptr;
  EXPECT_FALSE(font_save_image(&m.font, path.c_str()));
  EXPECT_TRUE(error_says(path, "character 32"));
  // With the space restored the font can be saved again, so the next failure comes from the path
  // alone.
  m.font.glyphs[32] = m.font.glyphs['C'];
  std::string nowhere = test_path("no_dir/x.fnt");
  EXPECT_FALSE(font_save(&m.font, nowhere.c_str()));
  EXPECT_TRUE(error_says(nowhere, "cannot create"));
}

TEST(FontFileSave, AppendGlyphStaysInsideItsBuffer) {
  MemFont m(3, 2, 1);
  // A 3 x 2 glyph needs 12 + 6 = 18 bytes; the last 4 are guard bytes that must keep their 0xCD.
  uint8_t buf[12 + 6 + 4];
  memset(buf, 0xCD, sizeof buf);
  uint8_t* cursor = buf;
  // The end pointer is exclusive, so buf + 17 is one byte short. A refusal returns null, leaves
  // the cursor where it was and writes nothing to the start of the buffer.
  EXPECT_EQ(font_append_glyph(&m.font, 32, &cursor, buf + 17), nullptr);  // needs 18
  EXPECT_EQ(cursor, buf);
  EXPECT_EQ(buf[0], 0xCD);
  // On success the start of the new record is returned and the cursor moves just past it, ready
  // for the next glyph.
  EXPECT_EQ(font_append_glyph(&m.font, 32, &cursor, buf + 18), buf);
  EXPECT_EQ(cursor, buf + 18);
  EXPECT_EQ(buf[18], 0xCD);
}

// ---- Fonts from pictures ----------------------------------------------------------------------

void put_be(Bytes& b, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; i--) b.push_back(uint8_t(v >> (8 * i)));
}

// An uncompressed IFF picture (BMHD, GRAB, BODY) filled with `fill`.
Bytes iff_picture(int w, int h, int hot_x, int hot_y, uint8_t fill) {
  Bytes body = {'P', 'B', 'M', ' '};
  // Each chunk is its four-letter id, its length and its data. Odd data gets a zero byte to keep
  // the next chunk on an even position, and the length does not count that byte.
  auto chunk = [&](const char* id, const Bytes& data) {
    body.insert(body.end(), id, id + 4);
    put_be(body, uint32_t(data.size()), 4);
    body.insert(body.end(), data.begin(), data.end());
    if (data.size() & 1) body.push_back(0);
  };
  // Bytes left at zero matter too: a zero compression field in BMHD marks the body as
  // uncompressed. Byte 8 is the number of planes, 8 for one byte per pixel.
  Bytes bmhd(20, 0);
  bmhd[0] = uint8_t(w >> 8), bmhd[1] = uint8_t(w), bmhd[2] = uint8_t(h >> 8), bmhd[3] = uint8_t(h);
  bmhd[8] = 8;
  chunk("BMHD", bmhd);
  chunk("GRAB", {uint8_t(hot_x >> 8), uint8_t(hot_x), uint8_t(hot_y >> 8), uint8_t(hot_y)});
  Bytes px;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) px.push_back(fill);
    // Rows are padded to an even length, so a picture 3 wide stores 4 bytes a row.
    if (w & 1) px.push_back(0);
  }
  chunk("BODY", px);
  Bytes out = {'F', 'O', 'R', 'M'};
  // The FORM length covers the type id and the chunks, but not the 8 bytes of FORM and the length
  // itself.
  put_be(out, uint32_t(body.size()), 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

void write_glyph(const std::string& base, int code, int w, int h, int hot_y, uint8_t fill) {
  char name[256];
  // A failed ASSERT leaves only this helper, not the test that called it; the glyph file would
  // then be missing.
  ASSERT_TRUE(font_glyph_file_name(base.c_str(), code, name, sizeof name));
  write_file(name, iff_picture(w, h, 0, hot_y, fill));
}

TEST(FontFromPictures, ListedCodesLoadedSmallLettersShareCapitalsHotSpotRaised) {
  std::string base = test_path("pf");
  write_glyph(base, 32, 3, 5, 3, 0);
  write_glyph(base, 'A', 4, 6, 4, 65);
  write_glyph(base, 'B', 5, 6, 4, 66);
  write_glyph(base, 'a', 2, 2, 1, 97);  // never used: 'a' takes 'A'
  write_glyph(base, 145, 3, 3, 2, 145);
  write_glyph(base, 150, 3, 3, 2, 150);  // not a listed code
  write_glyph(base, 200, 3, 3, 2, 200);
  Font font{};
  // Set before the build so the test can tell whether building touches advances.
  font.advance['A'] = 9;
  ASSERT_TRUE(font_build_from_pictures(&font, base.c_str())) << gfx_file_error();
  const Picture* space = font.glyphs[32];
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space->hot_y, 4);  // GRAB 3, raised by 1
  EXPECT_EQ(font.glyphs['A']->width, 4);
  EXPECT_EQ(font.glyphs['A']->hot_y, 5);
  EXPECT_EQ(font.glyphs['A']->pixels[0], 65);
  EXPECT_EQ(font.glyphs['a'], font.glyphs['A']);
  EXPECT_EQ(font.glyphs['b'], font.glyphs['B']);
  EXPECT_EQ(font.glyphs['c'], space);  // no 'C': the space, like 'C' itself
  EXPECT_EQ(font.glyphs['C'], space);
  EXPECT_NE(font.glyphs[145], space);
  EXPECT_NE(font.glyphs[200], space);
  // A picture file for code 150 exists, yet the code takes the space: being listed decides, not
  // the presence of a file.
  EXPECT_EQ(font.glyphs[150], space);
  EXPECT_EQ(font.glyphs[0], space);
  EXPECT_EQ(font.advance['A'], 9);  // advances are left alone

  // Saved, every character with a picture other than the space's gets its own record.
  std::string path = test_path("pf.fnt");
  ASSERT_TRUE(font_save(&font, path.c_str()));
  int32_t size = font_file_size(path.c_str());
  LoadedFont lf(size);
  ASSERT_TRUE(font_load(path.c_str(), lf.block.mem, size, nullptr));
  // Only sharing with the space survives a save. 'a' and 'A' are one picture in memory but get a
  // record each, so after loading they are two pictures with equal pixels.
  EXPECT_NE(lf.font()->glyphs['a'], lf.font()->glyphs['A']);
  EXPECT_TRUE(same_pixels(lf.font()->glyphs['a'], font.glyphs['A']));
  // Layout A derives the advance as 4 + 1, so the 9 set above is lost in the file.
  EXPECT_EQ(lf.font()->advance['A'], 5);
  // 'a' and 'A' still point at one picture here, so the release has to cope with shared pointers;
  // afterwards the glyph pointer is null.
  font_free_pictures(&font);
  EXPECT_EQ(font.glyphs['A'], nullptr);
}

TEST(FontFromPictures, WithoutASpacePictureAndWithAnOverlongBaseName) {
  std::string base = test_path("nospace");
  write_glyph(base, 'A', 4, 6, 4, 65);
  write_glyph(base, 'a', 2, 2, 1, 97);
  Font font{};
  EXPECT_FALSE(font_build_from_pictures(&font, base.c_str()));
  // A failed build keeps the pictures it did load, which is why the font is still released below.
  EXPECT_NE(font.glyphs['A'], nullptr);
  EXPECT_EQ(font.glyphs['a']->width, 2);  // without a space picture 'a' keeps its own
  EXPECT_EQ(font.glyphs['B'], nullptr);
  EXPECT_EQ(font.glyphs[32], nullptr);
  std::string path = test_path("nospace.fnt");
  EXPECT_FALSE(font_save(&font, path.c_str()));
  font_free_pictures(&font);

  std::string long_base(FONT_GLYPH_BASE_MAX + 1, 'x');
  Font f2{};
  // The name is one character over the limit, so the load fails before the glyph is set.
  EXPECT_FALSE(font_load_glyph(&f2, long_base.c_str(), 65));
  EXPECT_NE(std::string(gfx_file_error()).find("longer than"), std::string::npos);
  EXPECT_EQ(f2.glyphs[65], nullptr);
}

// ---- Whole text files ------------------------------------------------------------------------

TEST(TextFile, WholeFileWithItsNulAndTheBufferBound) {
  std::string empty = test_path("empty.txt"), text = test_path("abc.txt"), missing = test_path("none.txt");
  write_file(empty, {});
  write_file(text, {'a', 'b', 'c'});
  // The size includes the closing NUL. An empty file therefore gives 1, which keeps 0 free to mean
  // failure.
  EXPECT_EQ(file_size_plus_one(empty.c_str()), 1);
  EXPECT_EQ(file_size_plus_one(text.c_str()), 4);
  EXPECT_EQ(file_size_plus_one(missing.c_str()), 0);
  char buf[4];
  memset(buf, 'z', sizeof buf);
  int32_t size = -1;
  EXPECT_EQ(file_load_whole(empty.c_str(), buf, 1, &size), buf);
  // The reported size leaves the NUL out, unlike the capacity that must be passed in.
  EXPECT_EQ(size, 0);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(file_load_whole(text.c_str(), buf, 4, &size), buf);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(size, 3);
  memset(buf, 'z', sizeof buf);
  // Three bytes would hold the text but not its NUL. The file is refused whole, and the 'z' shows
  // that the buffer was not started.
  EXPECT_EQ(file_load_whole(text.c_str(), buf, 3, &size), nullptr);
  EXPECT_TRUE(error_says(text, "does not fit"));
  EXPECT_EQ(buf[0], 'z');
  EXPECT_EQ(file_load_whole(missing.c_str(), buf, 4, &size), nullptr);
  EXPECT_TRUE(error_says(missing, "cannot open"));
}

// ---- Sequence tables --------------------------------------------------------------------------

// The records of a sequence file: record c is "c 0" unless given.
std::string seq_file(const std::vector<std::pair<int, std::string>>& records, int last = 127) {
  // One line per code from 0 to `last`; passing 126 leaves the file one record short. Codes given
  // in `records` must not exceed `last`, since they index this vector.
  std::vector<std::string> lines(size_t(last + 1));
  for (int c = 0; c <= last; c++) lines[size_t(c)] = std::to_string(c) + " 0";
  // The text replaces the whole record, code included, so a case can give a wrong code or spread a
  // record over several lines.
  for (auto& [c, text] : records) lines[size_t(c)] = text;
  std::string out;
  for (auto& l : lines) out += l + "\n";
  return out;
}

struct SeqBlock {
  PictureBlock block;
  int32_t capacity;
  explicit SeqBlock(int32_t bytes = SEQTAB_BLOCK_BYTES) : block(size_t(bytes)), capacity(bytes) {}
  void* load(const std::string& path, const std::string& text) {
    write_file(path, Bytes(text.begin(), text.end()));
    // Cleared so that each check sees the message of this load only.
    gfx_file_error_clear();
    return seqtab_load(path.c_str(), block.mem, capacity, nullptr);
  }
};

TEST(SeqTab, TokensPackedIntoStrokeStringsInsideTheBlock) {
  std::string path = test_path("strokes.seq");
  // The size is the same fixed block for any table, so it is asked for before this test writes its
  // file.
  EXPECT_EQ(seqtab_size(path.c_str()), SEQTAB_BLOCK_BYTES);
  SeqBlock b;
  std::string text =
      seq_file({{1, "1 1 d3,2"}, {2, "2 2\n  U1,1\t\tD2,2"}, {65, "65 3 U0,5 D7,15 U7,15"}, {127, "127 1 U0,0"}});
  ASSERT_EQ(b.load(path, text), b.block.mem) << gfx_file_error();
  uint8_t* const* table = seqtab_glyphs(b.block.mem);
  const uint8_t* base = static_cast<const uint8_t*>(b.block.mem);
  // Record 0 has no strokes, so its string is a lone NUL at the very start of the string area.
  EXPECT_EQ(table[0], base + SEQTAB_STRINGS_OFFSET);
  EXPECT_EQ(table[0][0], 0);
  // A stroke packs into one byte: the row in the high four bits, the column in the next three, and
  // the lowest bit set for U. So d3,2 is 0x20 + 6 + 0 = 0x26, and U7,15 is 0xF0 + 14 + 1 = 0xFF.
  // The lower-case d counts as D.
  EXPECT_EQ(std::vector<uint8_t>(table[1], table[1] + 2), (std::vector<uint8_t>{0x26, 0}));
  EXPECT_EQ(std::vector<uint8_t>(table[2], table[2] + 3), (std::vector<uint8_t>{0x13, 0x24, 0}));
  EXPECT_EQ(std::vector<uint8_t>(table[65], table[65] + 4), (std::vector<uint8_t>{0x51, 0xFE, 0xFF, 0}));
  EXPECT_EQ(table[127][0], 0x01);
  // The strings follow each other in code order.
  for (int c = 0; c < SEQTAB_CODES - 1; c++)
    EXPECT_EQ(table[c + 1], table[c] + strlen(reinterpret_cast<const char*>(table[c])) + 1) << c;

  uint8_t out[4];
  // The return value counts strokes without the NUL, so two tokens need a buffer of three.
  EXPECT_EQ(seqtab_pack_tokens(2, "U0,5 D7,15", out, 3), 2);
  EXPECT_EQ(out[0], 0x51);
  EXPECT_EQ(out[1], 0xFE);
  EXPECT_EQ(out[2], 0);
  // Asking for a third token that the text lacks fails, as does a buffer with no room for the NUL.
  EXPECT_EQ(seqtab_pack_tokens(3, "U0,5 D7,15", out, 4), -1);
  EXPECT_EQ(seqtab_pack_tokens(2, "U0,5 D7,15", out, 2), -1);
}

TEST(SeqTab, DamagedFilesRefusedWithTheRecordNamed) {
  std::string path = test_path("bad.seq");
  // D0,0 is refused although column and row are in range, because it would pack to 0 and end the
  // string early. Columns stop at 7 and rows at 15, the limits of their bits. A record short of a
  // token is followed by the next record's text, except in record 127, where the file ends.
  struct Case {
    std::string text;
    const char* expect;
  } cases[] = {
      {seq_file({{5, "6 0"}}), "record 5 has the code"},
      {seq_file({}, 126), "ends after 127 of 128"},
      {seq_file({{3, "3 1 U3"}}), "record 3, token 1"},
      {seq_file({{3, "3 1 3,4"}}), "starts with a letter"},
      {seq_file({{3, "3 1 U3,4x"}}), "record 3, token 1"},
      {seq_file({{3, "3 1 U8,4"}}), "column"},
      {seq_file({{3, "3 1 U3,16"}}), "row"},
      {seq_file({{3, "3 1 D0,0"}}), "column 0, row 0"},
      {seq_file({{3, "3 2 U1,1"}}), "token 2 of 2"},
      {seq_file({{127, "127 2 U1,1"}}), "the file ends"},
      {seq_file({{3, "3 99999"}}), "token count"},
      {seq_file({{3, "3 -1"}}), "token count"},
      {seq_file({{127, "127"}}), "record 127 has no usable token count"},
      {"", "ends after 0 of 128"},
  };
  for (const Case& c : cases) {
    SeqBlock b;
    EXPECT_EQ(b.load(path, c.text), nullptr) << c.expect;
    EXPECT_TRUE(error_says(path, c.expect)) << c.expect << ": " << gfx_file_error();
  }
  // Even a table without strokes needs 128 NULs, so 10 bytes behind the pointer table cannot do.
  SeqBlock tiny(SEQTAB_STRINGS_OFFSET + 10);
  EXPECT_EQ(tiny.load(path, seq_file({})), nullptr);
  EXPECT_TRUE(error_says(path, "cannot hold"));
}

TEST(SeqTab, StringsBoundedByTheBlock) {
  // 128 NULs plus the strokes must fit behind the pointer table: exactly full is fine,
  // one byte more is refused, and nothing is written past the block either way.
  const int room = SEQTAB_BLOCK_BYTES - SEQTAB_STRINGS_OFFSET - SEQTAB_CODES;
  // Every U1,1 packs into one byte, so the token count is also the number of bytes used, less the
  // NUL.
  auto record = [](int code, int tokens) {
    std::string r = std::to_string(code) + " " + std::to_string(tokens);
    for (int i = 0; i < tokens; i++) r += " U1,1";
    return r;
  };
  std::string path = test_path("full.seq");
  SeqBlock full;
  ASSERT_NE(full.load(path, seq_file({{0, record(0, 5000)}, {127, record(127, room - 5000)}})), nullptr)
      << gfx_file_error();
  uint8_t* const* table = seqtab_glyphs(full.block.mem);
  // The last string, NUL included, ends exactly where the block ends.
  EXPECT_EQ(table[127] + (room - 5000) + 1, static_cast<uint8_t*>(full.block.mem) + SEQTAB_BLOCK_BYTES);
  SeqBlock over;
  // The extra stroke is in the last record, so the 127 before it still fit and the message names
  // record 127.
  EXPECT_EQ(over.load(path, seq_file({{0, record(0, 5000)}, {127, record(127, room - 5000 + 1)}})), nullptr);
  EXPECT_TRUE(error_says(path, "record 127: the strokes do not fit"));
}

}  // namespace
