// swtool pack and the summaries of packs, records and pilot files, run as a program.
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/res/res_fixture.h"

namespace {

const std::string k_tool = std::string(SW_BIN_DIR) + "/swtool";

// Runs the tool in the test's folder; its standard output goes to out.
int tool(const std::string& args, std::string* out = nullptr) {
  // Both streams go to fixed names in the current folder, so each call overwrites the last one's
  // output. The tests read a return of 0 as success.
  int rc = test_run(k_tool + " " + args + " > tool.out 2> tool.err");
  if (out) {
    std::ifstream in("tool.out");
    std::stringstream s;
    s << in.rdbuf();
    *out = s.str();
  }
  return rc;
}

using Swtool = DataFolderTest;

TEST_F(Swtool, PackCreateListsAndExtractsToTheSameBytes) {
  Bytes binary(3000);
  // As 31 is odd, 256 bytes in a row take every value once (7, 38, 69 and so on), so a copy that
  // stops at a zero or translates line ends cannot match.
  for (size_t i = 0; i < binary.size(); i++) binary[i] = (uint8_t)(i * 31 + 7);
  put_file("src/Brief01.txt", bytes_of("first briefing\r\n"));
  put_file("src/sub/Data.bin", binary);
  put_file("src/empty.txt", {});
  ASSERT_EQ(tool("pack create text.pak -C src Brief01.txt sub/Data.bin empty.txt"), 0);
  std::string listing;
  ASSERT_EQ(tool("pack list text.pak", &listing), 0);
  // Entries keep the command line's order, with sizes right-aligned in ten columns and slashes
  // turned to backslashes. The text's 14 characters and two line-end bytes make 16.
  EXPECT_EQ(listing, "        16  \\Brief01.txt\n      3000  \\sub\\Data.bin\n         0  \\empty.txt\n");
  ASSERT_EQ(tool("pack extract text.pak out"), 0);
  EXPECT_EQ(get_file("out/Brief01.txt"), get_file("src/Brief01.txt"));
  EXPECT_EQ(get_file("out/sub/Data.bin"), binary);
  EXPECT_TRUE(std::filesystem::exists("out/empty.txt"));
  // The game finds the entries by its own lookup, in any case.
  char buf[32] = {};
  // The entry fills 16 of the 32 zeroed bytes, so the string comparison below finds an end even if
  // the reader adds none.
  EXPECT_EQ(pack_read_entry("text", "TEXT\\brief01.TXT", buf, sizeof buf), buf);
  EXPECT_STREQ(buf, "first briefing\r\n");
  std::string info;
  ASSERT_EQ(tool("info text.pak", &info), 0);
  EXPECT_NE(info.find("entries: 3"), std::string::npos) << info;
  EXPECT_NE(info.find("data bytes: 3016"), std::string::npos) << info;
}

TEST_F(Swtool, PackRefusesPathsOutsideItsFolderAndCorruptPacks) {
  put_text("src/a.txt", "a");
  // The path leads back to a file that exists, so the refusal has to come from its form and not
  // from a missing input.
  EXPECT_NE(tool("pack create bad.pak -C src ../src/a.txt"), 0);
  EXPECT_FALSE(std::filesystem::exists("bad.pak"));
  EXPECT_NE(tool("pack list missing.pak"), 0);
  put_file("cut.pak", Bytes{0, 0, 0, 0, 5, 0, 0, 0, 12, 0, 0, 0});
  EXPECT_NE(tool("pack list cut.pak"), 0);
  EXPECT_NE(tool("pack extract cut.pak out"), 0);
  EXPECT_NE(tool("pack frobnicate"), 0);
}

TEST_F(Swtool, InfoSummarisesRecordsAndPilotFiles) {
  // After 20 bytes of header come four-byte values by slot, scores from 20 and times from 420:
  // slot 5 has its score at 40 and its time at 440.
  Bytes records(820, 0);
  records[0] = 3;             // pilot 3
  records[2] = 12;            // last mission slot 12
  records[20 + 4 * 5] = 200;  // best score of slot 5
  for (int i = 0; i < 100; i++) {
    int32_t t = i == 99 ? 0 : 60000;
    for (int b = 0; b < 4; b++) records[420 + 4 * i + b] = (uint8_t)(t >> (8 * b));
  }
  put_file("records.rec", records);
  std::string out;
  ASSERT_EQ(tool("info records.rec", &out), 0);
  EXPECT_NE(out.find("pilot: 3"), std::string::npos) << out;
  EXPECT_NE(out.find("last mission slot: 12"), std::string::npos) << out;
  EXPECT_NE(out.find("slot 5: best score 200, best time 60000"), std::string::npos) << out;
  Bytes pilot(1944, 0);
  memcpy(pilot.data(), "Vega", 4);
  pilot[142] = 2;  // two missions in the history
  pilot[944] = 4;  // slots 4, then 9
  pilot[946] = 9;
  // Each slot has two bytes from 144 on, so slot 4 has 152 and 153. Slot 9 is in the history but
  // unmarked, hence one mission done against two listed.
  pilot[144 + 2 * 4] = pilot[144 + 2 * 4 + 1] = 0xFF;  // slot 4 done
  put_file("pilot0.plt", pilot);
  ASSERT_EQ(tool("info pilot0.plt", &out), 0);
  EXPECT_NE(out.find("name: Vega"), std::string::npos) << out;
  EXPECT_NE(out.find("missions done: 1"), std::string::npos) << out;
  EXPECT_NE(out.find("history: 4 9"), std::string::npos) << out;
  // A hundred bytes end before even the history count at 142.
  put_file("short.plt", Bytes(100, 0));
  EXPECT_NE(tool("info short.plt"), 0);
}

}  // namespace
