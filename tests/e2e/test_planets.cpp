// The planets mission and the campaign's way home through the game binary: the fighter far out in front of Aris sees
// it as a small disc beside two relay masts (the farther one drawn as its far card), is
// carried nearer, where the planet's generated land and sea show, and close by, where its
// texture fills the view. The captured frames match their pinned CRCs. Rewrite the CRCs
// after a change made on purpose with
//   STARWAKE_UPDATE_GOLDEN=1 build/bin/test_e2e --gtest_filter='Planets*'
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
const std::string k_golden = std::string(SW_FIXTURES) + "/e2e/golden/planets_frames.crc";
const std::string k_golden_home = std::string(SW_FIXTURES) + "/e2e/golden/m04_frames.crc";

int family(uint8_t c) { return ((c + 16) & 0xE0) - 16; }

// Pixels of the view's middle (the planet's place) in the colour family of c.
int count_in_family(const Frame& f, uint8_t c) {
  int n = 0;
  for (int y = 140; y < 340; y++)
    for (int x = 220; x < 420; x++) n += family(f.at(x, y)) == family(c);
  return n;
}

TEST(Planets, AnApproachedPlanetGrowsFromADiscToItsTexture) {
  const std::string dir = test_temp_dir() + "/planets";
  std::filesystem::create_directories(dir);
  // Esc skips the intro; the mission carries the fighter nearer at 3 s and at 6 s.
  const std::string input = test_write_file("planets/input.txt",
                                            "27 key down 1\n28 key up 1\n180 capture far\n330 capture middle\n"
                                            "500 capture near\n");
  const std::string cmd = "cd '" + k_data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + dir +
                          "/player' STARWAKE_FRAMES=510 STARWAKE_INPUT='" + input + "' STARWAKE_CAPTURE='" + dir +
                          "' '" + k_game + "' planets.scr 2>'" + dir + "/err.txt'";
  ASSERT_EQ(test_run(cmd), 0) << read_text(dir + "/err.txt");
  Frame far(dir + "/far.pcx"), middle(dir + "/middle.pcx"), near(dir + "/near.pcx");
  ASSERT_TRUE(far.ok && middle.ok && near.ok);
  // The land at the view's centre close by: far off it is a few pixels, nearer a disc.
  const uint8_t land = near.at(320, 240);
  const int a = count_in_family(far, land), b = count_in_family(middle, land), c = count_in_family(near, land);
  EXPECT_GT(a, 0) << "the far planet is drawn";
  EXPECT_GT(b, 20 * a) << "nearer it covers far more";
  EXPECT_GT(c, 2 * b) << "close by its land fills the middle of the view";

  char crcs[96];
  snprintf(crcs, sizeof crcs, "far %08x\nmiddle %08x\nnear %08x\n", os_crc32(far.pixels.data(), far.pixels.size()),
           os_crc32(middle.pixels.data(), middle.pixels.size()), os_crc32(near.pixels.data(), near.pixels.size()));
  if (getenv("STARWAKE_UPDATE_GOLDEN")) {
    std::ofstream(k_golden) << crcs;
    GTEST_SKIP() << "golden CRCs written";
  }
  EXPECT_EQ(crcs, read_text(k_golden));
}

// The campaign's last mission: the drive carries the fighter in toward Kora, whose disc
// grows and whose land and sea sharpen until the win's banner, close by.
TEST(Planets, TheLongWayHomeFliesTowardKoraAsItsTextureSharpens) {
  const std::string dir = test_temp_dir() + "/home";
  std::filesystem::create_directories(dir);
  const std::string input = test_write_file("home/input.txt",
                                            "27 key down 1\n28 key up 1\n110 capture far\n175 capture middle\n"
                                            "228 capture near\n");
  const std::string cmd = "cd '" + k_data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + dir +
                          "/player' STARWAKE_FRAMES=240 STARWAKE_INPUT='" + input + "' STARWAKE_CAPTURE='" + dir +
                          "' '" + k_game + "' m04.scr 2>'" + dir + "/err.txt'";
  ASSERT_EQ(test_run(cmd), 0) << read_text(dir + "/err.txt");
  Frame far(dir + "/far.pcx"), middle(dir + "/middle.pcx"), near(dir + "/near.pcx");
  ASSERT_TRUE(far.ok && middle.ok && near.ok);
  // Kora's ground just left of the view's centre, where the sight is not drawn.
  const uint8_t ground = middle.at(300, 240);
  const int a = count_in_family(far, ground), b = count_in_family(middle, ground), c = count_in_family(near, ground);
  EXPECT_GT(a, 200) << "far off, a small disc";
  EXPECT_GT(b, 4 * a) << "nearer, a larger one";
  EXPECT_GT(c, 2 * b) << "close by, it fills the middle of the view";

  char crcs[96];
  snprintf(crcs, sizeof crcs, "far %08x\nmiddle %08x\nnear %08x\n", os_crc32(far.pixels.data(), far.pixels.size()),
           os_crc32(middle.pixels.data(), middle.pixels.size()), os_crc32(near.pixels.data(), near.pixels.size()));
  if (getenv("STARWAKE_UPDATE_GOLDEN")) {
    std::ofstream(k_golden_home) << crcs;
    GTEST_SKIP() << "golden CRCs written";
  }
  EXPECT_EQ(crcs, read_text(k_golden_home));
}

}  // namespace
