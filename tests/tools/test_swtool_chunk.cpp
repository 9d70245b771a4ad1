// swtool and the 3D library's chunk files: the chunk tree in both encodings, and pixel
// buffer files converted to PNG and back without a change of pixels or colours.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/support.h"

namespace {

// Takes one picture through a chain of conversions in which each command reads the file the last
// one wrote, then compares the checksums at both ends. The listing that info prints is matched as
// exact text, indentation included, so a change in its layout fails here as well as a change in
// the files. The damage test makes its own input by converting the picture and cutting the result
// in half.
const std::string k_tool = std::string(SW_BIN_DIR) + "/swtool";
const std::string k_fixtures = SW_FIXTURES;

int swtool(const std::string& args, std::string* out) { return test_run_output(k_tool + " " + args, out); }

// When no newline follows, e is npos and the computed length is huge; substr then stops at the end
// of the text.
std::string field(const std::string& info, const std::string& name) {
  const size_t p = info.find(name + ": ");
  if (p == std::string::npos) return "";
  const size_t e = info.find('\n', p);
  return info.substr(p + name.size() + 2, e - p - name.size() - 2);
}

TEST(SwtoolChunk, PixelBufferFilesConvertToPngAndBack) {
  const std::string dir = test_temp_dir();
  const std::string src = k_fixtures + "/pcx/im_15x17.pcx";
  std::string out, first, last;
  ASSERT_EQ(swtool("info " + src, &first), 0) << first;
  // The buffer listed below as "map" takes its name from this output file, as the source is called
  // im_15x17.
  ASSERT_EQ(swtool("convert " + src + " " + dir + "/map.pix", &out), 0) << out;
  ASSERT_EQ(swtool("convert " + dir + "/map.pix " + dir + "/map.png", &out), 0) << out;
  ASSERT_EQ(swtool("convert " + dir + "/map.png " + dir + "/text.pix --text", &out), 0) << out;
  // No option tells the reader that text.pix is in the text encoding, so it has to find that out
  // from the file.
  ASSERT_EQ(swtool("convert " + dir + "/text.pix " + dir + "/back.pcx", &out), 0) << out;
  ASSERT_EQ(swtool("info " + dir + "/back.pcx", &last), 0) << last;
  EXPECT_EQ(field(last, "pixels crc32"), field(first, "pixels crc32"));
  EXPECT_EQ(field(last, "palette crc32"), field(first, "palette crc32"));

  ASSERT_EQ(swtool("info " + dir + "/map.pix", &out), 0) << out;
  EXPECT_EQ(field(out, "format"), "chunk file, binary");
  EXPECT_EQ(field(out, "file type"), "2 (pixel buffers)");
  // The sizes follow from the picture: 15 x 17 pixels of one byte are 255, and 256 palette entries
  // of four bytes are 1024, each with 8 bytes more. Padding the rows of 15 would change the 263.
  // The palette's pixels come before ADD_PALETTE, and the picture's own come after it.
  EXPECT_NE(out.find("  61 - 17 bytes\n    61 - 14 bytes\n      33 PIXELS 1032 bytes\n    34 ADD_PALETTE 0 bytes\n"
                     "    33 PIXELS 263 bytes\n  0 END 0 bytes\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("buffer 1: map, 15 x 17, type 3 (8 bits), palette of 256 entries"), std::string::npos) << out;
  ASSERT_EQ(swtool("info " + dir + "/text.pix", &out), 0) << out;
  EXPECT_EQ(field(out, "format"), "chunk file, text");
  EXPECT_NE(out.find("  18 FILE_INFO 3 lines\n"), std::string::npos) << out;
}

TEST(SwtoolChunk, DamagedChunkFilesAreReportedByName) {
  const std::string dir = test_temp_dir();
  std::string out;
  ASSERT_EQ(swtool("convert " + k_fixtures + "/pcx/im_15x17.pcx " + dir + "/whole.pix", &out), 0) << out;
  std::ifstream in(dir + "/whole.pix", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream(dir + "/cut.pix", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  EXPECT_NE(swtool("info " + dir + "/cut.pix", &out), 0);
  // info has to put the bare file name straight after the tool's name, without the folder; for
  // convert, the name may stand anywhere.
  EXPECT_NE(out.find("swtool: cut.pix: "), std::string::npos) << out;
  EXPECT_NE(swtool("convert " + dir + "/cut.pix " + dir + "/cut.png", &out), 0);
  EXPECT_NE(out.find("cut.pix"), std::string::npos) << out;
}

}  // namespace
