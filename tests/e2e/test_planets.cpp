// The planets mission and the campaign's way home through the game binary. The planets
// mission: the fighter far out in front of Aris sees it as a small disc beside two relay
// masts (the farther one drawn as its far card), is carried nearer, where the planet's
// generated land and sea show, and close by, where its texture fills the view. The way
// home: the drive carries the fighter in toward Kora, whose disc grows and whose land and
// sea sharpen until the win's banner. The captured frames match their pinned CRCs.
// Rewrite the CRCs after a change made on purpose with
//   STARWAKE_UPDATE_GOLDEN=1 build/bin/test_e2e --gtest_filter='Planets*'
// and look at the frames (STARWAKE_KEEP_TEST_FILES=1 keeps the captures) before committing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/os_headless.h"
#include "tests/support/game_capture.h"
#include "tests/support/support.h"

namespace {

const std::string k_game = std::string(SW_BIN_DIR) + "/starwake";
const std::string k_data = std::string(SW_BIN_DIR) + "/../data";
const std::string k_golden_dir = std::string(SW_FIXTURES) + "/e2e/golden/";

int family(uint8_t c) { return ((c + 16) & 0xE0) - 16; }

// Pixels of the view's middle (the planet's place) in the colour family of c.
int count_in_family(const Frame& f, uint8_t c) {
  int n = 0;
  for (int y = 140; y < 340; y++)
    for (int x = 220; x < 420; x++) n += family(f.at(x, y)) == family(c);
  return n;
}

// The mission run headless with Esc skipping the intro, captured far, middle and near at
// the three frames.
struct Approach {
  std::unique_ptr<Frame> far, middle, near;
  bool ok = false;
};
Approach fly(const std::string& name, const std::string& script, int far, int middle, int near) {
  const std::string dir = test_temp_dir() + "/" + name;
  std::filesystem::create_directories(dir);
  const std::string input = test_write_file(
      name + "/input.txt", "27 key down 1\n28 key up 1\n" + std::to_string(far) + " capture far\n" +
                               std::to_string(middle) + " capture middle\n" + std::to_string(near) + " capture near\n");
  const std::string cmd = "cd '" + k_data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + dir +
                          "/player' STARWAKE_FRAMES=" + std::to_string(near + 10) + " STARWAKE_INPUT='" + input +
                          "' STARWAKE_CAPTURE='" + dir + "' '" + k_game + "' " + script + " 2>'" + dir + "/err.txt'";
  Approach a;
  EXPECT_EQ(test_run(cmd), 0) << read_text(dir + "/err.txt");
  a.far = std::make_unique<Frame>(dir + "/far.pcx");
  a.middle = std::make_unique<Frame>(dir + "/middle.pcx");
  a.near = std::make_unique<Frame>(dir + "/near.pcx");
  a.ok = a.far->ok && a.middle->ok && a.near->ok;
  return a;
}

// The three frames' CRCs against the golden file (rewritten with STARWAKE_UPDATE_GOLDEN).
void expect_pinned(const Approach& a, const std::string& golden) {
  char crcs[96];
  snprintf(crcs, sizeof crcs, "far %08x\nmiddle %08x\nnear %08x\n",
           os_crc32(a.far->pixels.data(), a.far->pixels.size()),
           os_crc32(a.middle->pixels.data(), a.middle->pixels.size()),
           os_crc32(a.near->pixels.data(), a.near->pixels.size()));
  if (getenv("STARWAKE_UPDATE_GOLDEN")) {
    std::ofstream(k_golden_dir + golden) << crcs;
    GTEST_SKIP() << "golden CRCs written";
  }
  EXPECT_EQ(crcs, read_text(k_golden_dir + golden));
}

TEST(Planets, AnApproachedPlanetGrowsFromADiscToItsTexture) {
  // The mission carries the fighter nearer at 3 s and at 6 s.
  const Approach a = fly("planets", "planets.scr", 180, 330, 500);
  ASSERT_TRUE(a.ok);
  // The land at the view's centre close by: far off it is a few pixels, nearer a disc.
  const uint8_t land = a.near->at(320, 240);
  const int f = count_in_family(*a.far, land), m = count_in_family(*a.middle, land), n = count_in_family(*a.near, land);
  EXPECT_GT(f, 0) << "the far planet is drawn";
  EXPECT_GT(m, 20 * f) << "nearer it covers far more";
  EXPECT_GT(n, 2 * m) << "close by its land fills the middle of the view";
  expect_pinned(a, "planets_frames.crc");
}

TEST(Planets, TheLongWayHomeFliesTowardKoraAsItsTextureSharpens) {
  const Approach a = fly("home", "m04.scr", 110, 175, 228);
  ASSERT_TRUE(a.ok);
  // Kora's ground just left of the view's centre, where the sight is not drawn.
  const uint8_t ground = a.middle->at(300, 240);
  const int f = count_in_family(*a.far, ground), m = count_in_family(*a.middle, ground),
            n = count_in_family(*a.near, ground);
  EXPECT_GT(f, 200) << "far off, a small disc";
  EXPECT_GT(m, 4 * f) << "nearer, a larger one";
  EXPECT_GT(n, 2 * m) << "close by, it fills the middle of the view";
  expect_pinned(a, "m04_frames.crc");
}

}  // namespace
