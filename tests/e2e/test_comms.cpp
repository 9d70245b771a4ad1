// The comms panel and the mouse in the flight view, as a player meets them in the game:
// the speaker of the campaign's dialogue on the panel at the view's top right.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/os_headless.h"
#include "tests/support/game_capture.h"
#include "tests/support/support.h"

namespace {

const std::string k_game = std::string(SW_BIN_DIR) + "/starwake";
const std::string k_data = std::string(SW_BIN_DIR) + "/../data";

constexpr int SCAN_ESC = 0x01, SCAN_F2 = 0x3C;

std::string press(int frame, int scan) {
  return std::to_string(frame) + " key down " + std::to_string(scan) + "\n" + std::to_string(frame + 1) + " key up " +
         std::to_string(scan) + "\n";
}

// Runs a mission headless with the input script; the captures go to the run's folder.
std::string fly(const std::string& name, const std::string& script, const std::string& input, int frames) {
  const std::string dir = test_temp_dir() + "/" + name;
  std::filesystem::create_directories(dir);
  const std::string input_path = test_write_file(name + "/input.txt", input);
  const int rc =
      test_run("cd '" + k_data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + dir +
               "/player' STARWAKE_FRAMES=" + std::to_string(frames) + " STARWAKE_CAPTURE='" + dir +
               "' STARWAKE_INPUT='" + input_path + "' '" + k_game + "' " + script + " 2>'" + dir + "/err.txt'");
  EXPECT_EQ(rc, 0) << read_text(dir + "/err.txt");
  return dir;
}

// The CRC of the panel's rectangle of a capture (x 480..619, y 10..129 of the full view).
uint32_t panel_crc(const Frame& f) {
  std::vector<uint8_t> p;
  for (int y = 10; y < 130; y++)
    for (int x = 480; x < 620; x++) p.push_back(f.at(x, y));
  return os_crc32(p.data(), p.size());
}

void expect_pinned(uint32_t crc, uint32_t golden, const std::string& what) {
  if (getenv("STARWAKE_UPDATE_GOLDEN")) printf("golden %s = 0x%08X\n", what.c_str(), unsigned(crc));
  EXPECT_EQ(crc, golden) << what << " moved: look at the capture (STARWAKE_KEEP_TEST_FILES=1 keeps it)";
}

// Defend the Station: Control calls the flight, then Vega answers. On the full view (F2)
// the panel shows Control's clips, then Vega's, framed; when the talk is over it is gone.
TEST(Comms, TheDialoguesSpeakerShowsOnThePanel) {
  const std::string in = press(27, SCAN_ESC) + press(60, SCAN_ESC) + press(80, SCAN_F2) +
                         "150 capture control\n300 capture vega\n700 capture after\n";
  const std::string dir = fly("comms_m02", "m02.scr", in, 710);
  Frame control(dir + "/control.pcx"), vega(dir + "/vega.pcx"), after(dir + "/after.pcx");
  ASSERT_TRUE(control.ok && vega.ok && after.ok);
  // The frame's top edge in colour 47.
  auto framed = [](const Frame& f) {
    int n = 0;
    for (int x = 482; x < 618; x++) n += f.at(x, 10) == 47;
    return n;
  };
  for (const Frame* f : {&control, &vega}) {
    EXPECT_GT(framed(*f), 130) << "the panel's frame";
    EXPECT_GT(lit_in(*f, 482, 12, 618, 128), 10000) << "a clip fills the panel";
  }
  EXPECT_NE(panel_crc(control), panel_crc(vega)) << "another speaker, another picture";
  EXPECT_EQ(framed(after), 0) << "no panel once the talk ended";
  expect_pinned(panel_crc(control), 0x258ACEE3u, "Control on the panel");
  expect_pinned(panel_crc(vega), 0x0A178FCFu, "Vega on the panel");
}

}  // namespace
