// swtool info and convert, run as an author runs them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/support.h"

namespace {

const std::string k_tool = std::string(SW_BIN_DIR) + "/swtool";
const std::string k_fixtures = SW_FIXTURES;

// Runs swtool with the arguments; returns its exit code and its output (both streams).
int swtool(const std::string& args, std::string* out) { return test_run_output(k_tool + " " + args, out); }

std::string field(const std::string& info, const std::string& name) {
  size_t p = info.find(name + ": ");
  if (p == std::string::npos) return "";
  size_t e = info.find('\n', p);
  return info.substr(p + name.size() + 2, e - p - name.size() - 2);
}

TEST(Swtool, InfoOfAPcxWrittenByAnotherProgram) {
  std::string out;
  ASSERT_EQ(swtool("info " + k_fixtures + "/pcx/im_15x17.pcx", &out), 0) << out;
  EXPECT_EQ(field(out, "format"), "PCX");
  EXPECT_EQ(field(out, "width"), "15");
  EXPECT_EQ(field(out, "height"), "17");
  EXPECT_EQ(field(out, "pixels crc32").size(), 8u);
}

TEST(Swtool, ConversionsKeepPixelsAndColours) {
  std::string dir = test_temp_dir();
  std::string src = k_fixtures + "/pcx/im_15x17.pcx", out, info;
  ASSERT_EQ(swtool("info " + src, &info), 0);
  const char* chain[] = {"a.png", "b.iff", "c.pcx"};
  std::string from = src;
  for (const char* step : chain) {
    std::string to = dir + "/" + step;
    ASSERT_EQ(swtool("convert " + from + " " + to, &out), 0) << out;
    from = to;
  }
  std::string last;
  ASSERT_EQ(swtool("info " + from, &last), 0);
  EXPECT_EQ(field(last, "pixels crc32"), field(info, "pixels crc32"));
  // The IFF step keeps no colours, so give them back from the palette file.
  ASSERT_EQ(swtool("convert " + src + " " + dir + "/p.pal", &out), 0) << out;
  ASSERT_EQ(swtool("convert " + dir + "/b.iff " + dir + "/d.pcx --palette " + dir + "/p.pal", &out), 0) << out;
  ASSERT_EQ(swtool("info " + dir + "/d.pcx", &last), 0);
  EXPECT_EQ(field(last, "palette crc32"), field(info, "palette crc32"));
  EXPECT_EQ(field(last, "pixels crc32"), field(info, "pixels crc32"));
}

TEST(Swtool, BadFilesAreNamedWithTheReason) {
  std::string dir = test_temp_dir();
  std::string cut = dir + "/cut.pcx";
  {
    std::ifstream in(k_fixtures + "/pcx/im_15x17.pcx", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, 140);
  }
  struct Case {
    std::string args;
    std::string expect;
  } cases[] = {
      {"info " + cut, "cut.pcx"},
      {"info " + dir + "/missing.png", "missing.png"},
      {"info " + test_write_file("junk.bin", "hello"), "junk.bin"},
      {"convert " + cut + " " + dir + "/x.png", "cut.pcx"},
      {"convert " + k_fixtures + "/pcx/im_15x17.pcx " + dir + "/x.bmp", "x.bmp"},
      {"frobnicate", "unknown command"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_NE(swtool(c.args, &out), 0) << c.args;
    EXPECT_NE(out.find(c.expect), std::string::npos) << c.args << ": " << out;
  }
}

}  // namespace
