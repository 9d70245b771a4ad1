// The belt mission through the game binary: the player's fighter flies on full thrust
// through the Sigma system's belt; the dust round it shows as streaks of the dust colour
// that grow as it speeds up, and the captured frames match their pinned CRCs. Rewrite the
// CRCs after a change made on purpose with
//   STARWAKE_UPDATE_GOLDEN=1 build/bin/test_e2e --gtest_filter='Belt*'
// and look at the frames (STARWAKE_KEEP_TEST_FILES=1 keeps the captures) before committing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os_headless.h"
#include "tests/support/game_capture.h"
#include "tests/support/support.h"

namespace {

const std::string k_game = std::string(SW_BIN_DIR) + "/starwake";
const std::string k_data = std::string(SW_BIN_DIR) + "/../data";
const std::string k_golden = std::string(SW_FIXTURES) + "/e2e/golden/belt_frames.crc";
constexpr uint8_t DUST = 239;  // the brightest step of a dust streak

int count_of(const Frame& f, uint8_t colour) {
  int n = 0;
  for (uint8_t p : f.pixels) n += p == colour;
  return n;
}

TEST(Belt, ThePlayerFliesThroughTheBeltsDust) {
  const std::string dir = test_temp_dir() + "/belt";
  std::filesystem::create_directories(dir);
  // Esc skips the intro; Tab held gives full thrust.
  const std::string input = test_write_file("belt/input.txt",
                                            "27 key down 1\n28 key up 1\n40 key down 15\n200 capture early\n"
                                            "300 capture late\n");
  const std::string cmd = "cd '" + k_data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + dir +
                          "/player' STARWAKE_FRAMES=310 STARWAKE_INPUT='" + input + "' STARWAKE_CAPTURE='" + dir +
                          "' '" + k_game + "' belt.scr 2>'" + dir + "/err.txt'";
  ASSERT_EQ(test_run(cmd), 0) << read_text(dir + "/err.txt");
  Frame early(dir + "/early.pcx"), late(dir + "/late.pcx");
  ASSERT_TRUE(early.ok && late.ok);
  EXPECT_GT(count_of(early, DUST), 5) << "dust round the fighter";
  EXPECT_GT(count_of(late, DUST), count_of(early, DUST)) << "longer streaks at a higher speed";

  char crcs[64];
  snprintf(crcs, sizeof crcs, "early %08x\nlate %08x\n", os_crc32(early.pixels.data(), early.pixels.size()),
           os_crc32(late.pixels.data(), late.pixels.size()));
  if (getenv("STARWAKE_UPDATE_GOLDEN")) {
    std::ofstream(k_golden) << crcs;
    GTEST_SKIP() << "golden CRCs written";
  }
  EXPECT_EQ(crcs, read_text(k_golden));
}

}  // namespace
