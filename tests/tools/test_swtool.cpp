// swtool info and convert, run as an author runs them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/support.h"

namespace {

// Runs the built tool as a separate process and judges it by its exit code and printed text.
// Conversions are checked by comparing the checksums that info prints before and after, so no
// picture is decoded here. The exit codes form a contract that scripts can rely on: 0 for work
// done or help, 1 for work that failed, 2 for a wrong command line. The tests write into one
// temporary folder for the process, so file names are shared between them.
const std::string k_tool = std::string(SW_BIN_DIR) + "/swtool";
const std::string k_fixtures = SW_FIXTURES;

// Runs swtool with the arguments; returns its exit code and its output (both streams).
int swtool(const std::string& args, std::string* out) { return test_run_output(k_tool + " " + args, out); }

// Takes the first place where the name and a colon appear, then the rest of that line. For "width:
// 15" and a newline, p is 0 and e is 9, so the length is 9 - 0 - 5 - 2 = 2 and the result is "15".
// A name that is not there gives an empty string.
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
  // The checksum's value is not fixed here. Eight characters are what a 32-bit number takes in
  // zero-padded hexadecimal, which also shows that the field is present.
  EXPECT_EQ(field(out, "pixels crc32").size(), 8u);
}

TEST(Swtool, ConversionsKeepPixelsAndColours) {
  std::string dir = test_temp_dir();
  std::string src = k_fixtures + "/pcx/im_15x17.pcx", out, info;
  ASSERT_EQ(swtool("info " + src, &info), 0);
  // Each output is the next step's input, so a pixel lost in any format reaches the last file. The
  // steps use ASSERT because a later one cannot run without the file before it.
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
  // Reads b.iff as the loop above left it, so this step depends on the chain having run.
  ASSERT_EQ(swtool("convert " + dir + "/b.iff " + dir + "/d.pcx --palette " + dir + "/p.pal", &out), 0) << out;
  ASSERT_EQ(swtool("info " + dir + "/d.pcx", &last), 0);
  EXPECT_EQ(field(last, "palette crc32"), field(info, "palette crc32"));
  EXPECT_EQ(field(last, "pixels crc32"), field(info, "pixels crc32"));
}

TEST(Swtool, InfoOfTheColourMapAndTheShadeTable) {
  // The build's own files, then copies beside the same palette with one byte changed.
  const std::string data = std::string(SW_BIN_DIR) + "/../data/", dir = test_temp_dir() + "/tables";
  std::filesystem::create_directories(dir);
  // info compares a table with the game.pal in the table's own folder, so the changed copies need
  // the palette beside them.
  std::filesystem::copy_file(data + "game.pal", dir + "/game.pal", std::filesystem::copy_options::overwrite_existing);
  struct Case {
    const char* file;
    const char* format;
  } cases[] = {{"game.map", "colour map"}, {"game.shd", "shade tables"}};
  for (const Case& c : cases) {
    std::string out;
    ASSERT_EQ(swtool("info " + data + c.file, &out), 0) << out;
    // rfind with position 0 can match only at the start, so this tests a prefix and lets more text
    // follow the format's name.
    EXPECT_EQ(field(out, "format").rfind(c.format, 0), 0u) << out;
    EXPECT_EQ(field(out, "built from " + data + "game.pal"), "yes") << out;
    std::vector<uint8_t> bytes = test_read_file(data + c.file);
    ASSERT_EQ(bytes.size(), 65536u);
    // Flipping the lowest bit is certain to change the byte and leaves the size alone, so only a
    // comparison of the contents can give the "no" expected below.
    bytes[40000] ^= 1;
    std::string changed = dir + "/" + c.file;
    // The stream is a temporary, destroyed at the end of the statement; that flushes and closes
    // the file before swtool opens it.
    std::ofstream(changed, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), (long)bytes.size());
    ASSERT_EQ(swtool("info " + changed, &out), 0) << out;
    EXPECT_EQ(field(out, "built from " + dir + "/game.pal"), "no") << out;
    // A file of another size is named with its size.
    std::string cut = dir + "/cut" + std::filesystem::path(c.file).extension().string();
    // The copy keeps its extension, as cut.map or cut.shd, and holds just the first 1000 bytes.
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 1000);
    EXPECT_EQ(swtool("info " + cut, &out), 1);
    EXPECT_NE(out.find(cut + ": "), std::string::npos) << out;
    EXPECT_NE(out.find("1000"), std::string::npos) << out;
  }
}

TEST(Swtool, HelpExitsZeroUsageErrorsTwoAndFailedWorkOne) {
  const std::string dir = test_temp_dir(), none = dir + "/none", font = std::string(SW_BIN_DIR) + "/../data/text.fnt";
  // Help, on standard output: the whole tool, or one command.
  for (const char* help : {"--help", "-h", "help"}) {
    std::string out;
    EXPECT_EQ(swtool(std::string(help) + " 2>/dev/null", &out), 0) << help;
    EXPECT_NE(out.find("swtool render-text FONT"), std::string::npos) << help << ": " << out;
  }
  for (const char* command : {"info", "convert", "render-text", "pack", "palette", "font", "sound", "ui", "script",
                              "model", "render", "title"}) {
    std::string out;
    EXPECT_EQ(swtool(std::string(command) + " --help 2>/dev/null", &out), 0) << command;
    // The space after the command matters: without it, the usage of render-text would also pass
    // for render.
    EXPECT_EQ(out.rfind(std::string("usage: swtool ") + command + " ", 0), 0u) << command << ": " << out;
  }
  std::string out;
  // The same command without --help exits with 1 further down, because the pack is missing. A 0
  // here therefore shows that the pack was never needed.
  EXPECT_EQ(swtool("pack list " + none + ".pak --help", &out), 0) << "help wins over the other words";
  // A wrong command line, whatever the command: 2, and the command does nothing.
  const std::string usage_errors[] = {
      "",
      "frobnicate",
      "info",
      "info a b",
      "convert a",
      "convert a b --bogus",
      "render-text " + font + " hi",
      "render-text " + font + " hi " + dir + "/x.png --width 1",
      "render-text " + font + " hi " + dir + "/x.bmp",
      "pack",
      "pack list",
      "pack extract x",
      "palette build " + dir + "/x.txt",
      "font build a 0 b",
      "sound synth a",
      "ui",
      "script",
      "script check",
      "script check -x a.scr",
      "model demo",
      "render a b --yaw",
      "title build " + dir + "/x.pcx",
      "title build " + dir + "/x.pcx --palette p --font f --scale 9",
      "title menu",
      "title menu " + dir + "/m --palette p --font f",
      "title menu " + dir + "/m --palette p --font f --small-font s --scale 2",
  };
  // Names such as a and b need not exist: a 2 where a missing file would give 1 shows that the
  // command line is judged before the work starts. The render-text lines name the build's real
  // font, so that the font cannot be the cause.
  for (const std::string& args : usage_errors) EXPECT_EQ(swtool(args, &out), 2) << args << ": " << out;
  // Both names appear in the command lines above, so finding either file would mean that a refused
  // command had still written something.
  EXPECT_FALSE(std::filesystem::exists(dir + "/x.bmp") || std::filesystem::exists(dir + "/x.txt"));
  // The work itself failing (here: files that are not there): 1.
  const std::string failures[] = {
      "info " + none + ".pcx",
      "convert " + none + ".pcx " + dir + "/y.png",
      "render-text " + none + ".fnt hi " + dir + "/x.png",
      "pack list " + none + ".pak",
      "font build " + none + ".ttf 12 " + dir + "/x.fnt",
      "sound synth " + none + ".txt " + dir,
      "ui build-pictures " + none,
      "script check " + none + ".scr",
      "script check -C " + none + " a.scr",
      "render " + none + ".3d " + dir + "/x.png",
      "title build " + dir + "/x.pcx --palette " + none + ".pal --font " + none + ".fnt",
  };
  // These lines have the form their commands ask for; what they lack is an input file or folder,
  // which is what separates 1 from 2.
  for (const std::string& args : failures) EXPECT_EQ(swtool(args, &out), 1) << args << ": " << out;
}

TEST(Swtool, BadFilesAreNamedWithTheReason) {
  std::string dir = test_temp_dir();
  std::string cut = dir + "/cut.pcx";
  // The palette argument is a picture, not a .pal file. It has to be accepted in the later title
  // cases, so that the bad font is the file named in the message.
  const std::string pal = k_fixtures + "/pcx/im_15x17.pcx", font = std::string(SW_BIN_DIR) + "/../data/text.fnt";
  {
    std::ifstream in(k_fixtures + "/pcx/im_15x17.pcx", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A PCX header takes 128 bytes, so 140 keeps it whole with 12 bytes of picture data after it.
    // The 256-colour palette, stored at the end of the file, is lost too.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, 140);
  }
  // junk.bin is written while this table is being filled, before the loop runs a case, and the
  // title cases further down use that same file.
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
      // The title pictures' palette and fonts, each named when it is not what it should be.
      {"title build " + dir + "/t.pcx --palette " + dir + "/missing.pcx --font " + font, "missing.pcx"},
      {"title build " + dir + "/t.pcx --palette " + pal + " --font " + dir + "/junk.bin", "junk.bin"},
      {"title build " + dir + "/t.pcx --palette " + pal + " --font " + font + " --small-font " + dir + "/gone.fnt",
       "gone.fnt"},
      {"title menu " + dir + "/m --palette " + pal + " --font " + font + " --small-font " + dir + "/junk.bin",
       "junk.bin"},
  };
  for (const Case& c : cases) {
    std::string out;
    // Tests only for a non-zero code, because the table mixes wrong command lines, such as
    // frobnicate with its 2, and failed work with its 1.
    EXPECT_NE(swtool(c.args, &out), 0) << c.args;
    EXPECT_NE(out.find(c.expect), std::string::npos) << c.args << ": " << out;
  }
}

}  // namespace
