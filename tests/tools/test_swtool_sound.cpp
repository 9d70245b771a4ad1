// swtool sound synth and the WAV summary of swtool info, run as an author runs them, and
// the game's sound effects as the build lays them out in its data folder.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/support.h"

namespace {

const std::string k_tool = std::string(SW_BIN_DIR) + "/swtool";
const std::string k_fixtures = std::string(SW_FIXTURES) + "/wav/";
const std::string k_data = std::string(SW_BIN_DIR) + "/../data/";
// The descriptions are found from the fixtures folder, while k_data lies beside the tool's own
// folder, so the last test compares what was described with what was laid out.
const std::string k_descriptions = std::string(SW_FIXTURES) + "/../../data/sounds/sounds.txt";

int swtool(const std::string& args, std::string* out) { return test_run_output(k_tool + " " + args, out); }

// Looks for the newline before the name and the colon after it, so asking for "format" does not
// stop at "format tag". The 3 added to the name's length skips the newline, the colon and the
// space. A missing field gives an empty string, and so does one on the very first line of the
// output, since no newline comes before it.
std::string field(const std::string& info, const std::string& name) {
  size_t p = info.find("\n" + name + ": ");
  if (p == std::string::npos) return "";
  p += name.size() + 3;
  return info.substr(p, info.find('\n', p) - p);
}

TEST(SwtoolSound, SynthMakesTheDescribedFiles) {
  std::string dir = test_temp_dir() + "/synth";
  test_write_file("synth/.keep", "");
  // The two a.wav lines are layers of one file: the second starts at 0.1 s and lasts 0.05 s, so
  // the file runs for 0.15 s. At 22050 samples a second that is 3307.5, expected below as 3308;
  // hum.wav has 0.5 * 22050 = 11025.
  std::string desc = test_write_file("desc.txt",
                                     "# two sounds\n"
                                     "a.wav wave=square len=0.1 f=1000 to=500 amp=0.5 release=0.05\n"
                                     "a.wav wave=noise len=0.05 at=0.1 amp=0.2 lp=3000   # a later layer\n"
                                     "hum.wav wave=sine len=0.5 f=61.3 amp=0.4 loop=1\n");
  std::string out;
  ASSERT_EQ(swtool("sound synth " + desc + " " + dir, &out), 0) << out;
  struct Expect {
    const char* name;
    int samples;
  } files[] = {{"a.wav", 3308}, {"hum.wav", 11025}};
  for (const Expect& e : files) {
    ASSERT_EQ(swtool("info " + dir + "/" + e.name, &out), 0) << out;
    EXPECT_EQ(field(out, "format"), "WAV");
    EXPECT_EQ(field(out, "format tag"), "1 (PCM)");
    EXPECT_EQ(field(out, "channels"), "1");
    EXPECT_EQ(field(out, "rate"), "22050");
    EXPECT_EQ(field(out, "bits"), "16");
    EXPECT_EQ(field(out, "samples"), std::to_string(e.samples));
    // A mono 16-bit sample takes 2 bytes, so the data chunk of a.wav holds 6616.
    EXPECT_EQ(field(out, "chunks"), "fmt (16) fact(4) data(" + std::to_string(e.samples * 2) + ")");
  }
  // The same description makes the same bytes.
  std::string first;
  // Both runs write to the same folder, so the first checksum must be read before the second run
  // replaces the file.
  ASSERT_EQ(swtool("info " + dir + "/a.wav", &first), 0);
  ASSERT_EQ(swtool("sound synth " + desc + " " + dir, &out), 0) << out;
  ASSERT_EQ(swtool("info " + dir + "/a.wav", &out), 0);
  EXPECT_EQ(field(out, "data crc32"), field(first, "data crc32"));
}

TEST(SwtoolSound, BadDescriptionsAreNamedWithTheirLine) {
  const char* bad[] = {
      "a.wav wave=sine\n",           // no length
      "a.wav len=0.1 colour=red\n",  // unknown key
      "a.wav len=0.1 f=0\n",         // out of range
      "a.wav len=0.1 wave=organ\n",
      "../a.wav len=0.1\n",  // not a plain file name
      "a.mp3 len=0.1\n",
  };
  for (const char* line : bad) {
    // The comment put in front makes the bad line the second one, so the expected "bad.txt:2: "
    // also shows that comment lines are counted.
    std::string desc = test_write_file("bad.txt", std::string("# first\n") + line);
    std::string out;
    EXPECT_EQ(swtool("sound synth " + desc + " " + test_temp_dir(), &out), 1) << line;
    EXPECT_NE(out.find("bad.txt:2: "), std::string::npos) << out;
  }
  std::string out;
  EXPECT_NE(swtool("sound synth " + test_temp_dir() + "/missing.txt " + test_temp_dir(), &out), 0);
  EXPECT_NE(out.find("missing.txt"), std::string::npos) << out;
  EXPECT_NE(swtool("sound make x y", &out), 0);
}

TEST(SwtoolSound, InfoOfWavFilesWrittenByAnotherProgram) {
  std::string out;
  ASSERT_EQ(swtool("info " + k_fixtures + "s8_8000.wav", &out), 0) << out;
  EXPECT_EQ(field(out, "channels"), "2");
  EXPECT_EQ(field(out, "rate"), "8000");
  EXPECT_EQ(field(out, "bits"), "8");
  EXPECT_EQ(field(out, "samples"), "80");
  ASSERT_EQ(swtool("info " + k_fixtures + "chunks.wav", &out), 0) << out;
  // Chunks are listed in file order with fmt after data, so the tool cannot rely on meeting the
  // format first. The space in "fmt (16)" belongs to the four-character chunk id.
  EXPECT_EQ(field(out, "chunks"), "junk(3) LIST(28) data(33) DISP(9) plst(12) fmt (16)");
  ASSERT_EQ(swtool("info " + k_fixtures + "adpcm_22050.wav", &out), 0) << out;
  EXPECT_EQ(field(out, "format tag"), "17");
  EXPECT_EQ(field(out, "extra format bytes"), "2");
  EXPECT_EQ(field(out, "blocks"), "3");

  std::ifstream in(k_fixtures + "m16_22050.wav", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The cut copy must fail with a message that holds both the file's name and the error code.
  std::string cut = test_write_file("cut.wav", bytes.substr(0, 300));
  EXPECT_EQ(swtool("info " + cut, &out), 1);
  EXPECT_NE(out.find("cut.wav"), std::string::npos) << out;
  EXPECT_NE(out.find("0xE103"), std::string::npos) << out;
}

// Every sound the description file names is in the data folder, as the game plays them.
TEST(SwtoolSound, TheGameSoundsAreInTheDataFolder) {
  std::ifstream in(k_descriptions);
  ASSERT_TRUE(in) << k_descriptions;
  std::set<std::string> names;
  for (std::string line; std::getline(in, line);) {
    std::string first = line.substr(0, line.find_first_of(" \t"));
    // The length test comes first: it skips empty lines before first[0] is read and keeps size() -
    // 4 from wrapping around. The set folds the layers of one sound into a single name.
    if (first.size() > 4 && first[0] != '#' && first.compare(first.size() - 4, 4, ".wav") == 0) names.insert(first);
  }
  // Without a lower limit, a description file that gave no names would let the loop below pass
  // without checking a sound.
  ASSERT_GE(names.size(), 20u);
  ASSERT_TRUE(names.count("click.wav"));
  for (const std::string& n : names) {
    std::string out;
    ASSERT_EQ(swtool("info " + k_data + "sound/" + n, &out), 0) << out;
    EXPECT_EQ(field(out, "channels"), "1") << n;
    EXPECT_EQ(field(out, "rate"), "22050") << n;
    EXPECT_EQ(field(out, "bits"), "16") << n;
    EXPECT_GT(std::stoi(field(out, "samples")), 0) << n;
  }
}

}  // namespace
