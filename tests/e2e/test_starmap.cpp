// The star map through the game binary: in the star map mission the player opens the map
// (F10), picks Sigma with the mouse (the view flies to it), opens its system, picks the
// system's Gate, makes it the jump target with Select, closes the map and takes the
// drive (J) through Beta's Gate, which leads to Tau, and the jump goes to Sigma as the map
// said, the arrival playing the jump movie over the view; the map opened again there names
// Sigma as the current star. The captured frames
// match their pinned CRCs. Rewrite them after a change made on purpose with
//   STARWAKE_UPDATE_GOLDEN=1 build/bin/test_e2e --gtest_filter='Starmap*'
// and look at the frames (STARWAKE_KEEP_TEST_FILES=1 keeps the captures) before committing.
#include <gtest/gtest.h>

#include <cstdio>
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
const std::string k_golden = std::string(SW_FIXTURES) + "/e2e/golden/starmap_frames.crc";

// Esc skips the intro; F10 (scan code 68) opens and closes the map; the clicks: Sigma's
// point, Open, the Gate of Sigma's system, Select; then J (36), the drive.
constexpr const char* k_input =
    "27 key down 1\n28 key up 1\n90 key down 68\n91 key up 68\n"
    "325 capture galaxy\n"
    "330 mouse move 458 196\n331 mouse down left\n332 mouse up left\n"
    "460 capture sigma\n"
    "470 mouse move 39 11\n471 mouse down left\n472 mouse up left\n"
    "650 capture system\n"
    "650 mouse move 393 299\n651 mouse down left\n652 mouse up left\n"
    "770 mouse move 288 11\n771 mouse down left\n772 mouse up left\n"
    "780 capture target\n"
    "790 key down 68\n791 key up 68\n800 key down 36\n801 key up 36\n"
    "1018 capture jump\n1100 capture arrived\n"
    "1110 key down 68\n1111 key up 68\n1250 capture reopened\n";

const char* const k_frames[] = {"galaxy", "sigma", "system", "target", "jump", "arrived", "reopened"};

TEST(Starmap, ThePlayerPicksASystemAndItsGateOnTheMapAndTheDriveJumpsThere) {
  const std::string dir = test_temp_dir() + "/starmap";
  std::filesystem::create_directories(dir);
  const std::string input = test_write_file("starmap/input.txt", k_input);
  const std::string cmd = "cd '" + k_data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + dir +
                          "/player' STARWAKE_FRAMES=1260 STARWAKE_INPUT='" + input + "' STARWAKE_CAPTURE='" + dir +
                          "' '" + k_game + "' starmap.scr 2>'" + dir + "/err.txt'";
  ASSERT_EQ(test_run(cmd), 0) << read_text(dir + "/err.txt");

  std::string crcs;
  for (const char* name : k_frames) {
    Frame f(dir + "/" + name + ".pcx");
    ASSERT_TRUE(f.ok) << name;
    char line[64];
    snprintf(line, sizeof line, "%s %08x\n", name, os_crc32(f.pixels.data(), f.pixels.size()));
    crcs += line;
  }
  // The map covers the view with its stars, grid and links. Opened again after the jump,
  // its first line (the current star) and its last (the jump target, spent) have changed.
  Frame galaxy(dir + "/galaxy.pcx"), system(dir + "/system.pcx"), target(dir + "/target.pcx"),
      reopened(dir + "/reopened.pcx");
  EXPECT_GT(lit_in(galaxy, 2, 24, 638, 424), 2000) << "the galaxy view's grid, stars and labels";
  EXPECT_GT(lit_in(system, 2, 24, 638, 424), 2000) << "the system view's grid, rings and bodies";
  auto row_differs = [&](int top, int bottom) {
    for (int y = top; y < bottom; y++)
      for (int x = 24; x < 200; x++)
        if (target.at(x, y) != reopened.at(x, y)) return true;
    return false;
  };
  // The jump movie at its brightest: its flash (the movie's own colours, 10 to 73, the
  // brightest above 60) fills the middle of the screen where the view was.
  Frame jump(dir + "/jump.pcx");
  EXPECT_GE(jump.at(320, 200), 60);
  EXPECT_LE(jump.at(320, 200), 73);
  int flash = 0;
  for (int y = 150; y < 250; y++)
    for (int x = 270; x < 370; x++) flash += jump.at(x, y) >= 40 && jump.at(x, y) <= 73;
  EXPECT_GT(flash, 5000) << "the flash covers the middle";
  EXPECT_TRUE(row_differs(32, 43)) << "the current star's line";
  EXPECT_TRUE(row_differs(62, 73)) << "the jump target's line";

  if (getenv("STARWAKE_UPDATE_GOLDEN")) {
    std::ofstream(k_golden) << crcs;
    GTEST_SKIP() << "golden CRCs written";
  }
  EXPECT_EQ(crcs, read_text(k_golden));
}

// Through the Gate, the campaign's first mission: after Control's question and the reply,
// the mission sets the jump for Tau's Gate; the player opens the map, picks Tau, opens its
// system (the view goes on to the target), picks its Far Gate instead, Select, and the
// drive (J) takes the fighter through Beta's Gate to Tau's Far Gate: it comes out on the
// Far Gate's heading (through the Gate it would head 0.946 0 -0.325), and the mission is
// won (the debriefing says so).
TEST(Starmap, InTheFirstMissionTheMapSendsTheJumpToAnotherGateOfTau) {
  const std::string dir = test_temp_dir() + "/starmap_m01";
  std::filesystem::create_directories(dir);
  const std::string input =
      test_write_file("starmap_m01/input.txt",
                      "27 key down 1\n28 key up 1\n60 key down 1\n61 key up 1\n100 key down 15\n200 key up 15\n"
                      "700 mouse move 300 358\n702 mouse down left\n703 mouse up left\n"
                      "1200 key down 68\n1201 key up 68\n"
                      "1443 mouse move 457 237\n1445 mouse down left\n1446 mouse up left\n"
                      "1585 mouse move 39 11\n1590 mouse down left\n1591 mouse up left\n"
                      "1770 mouse move 236 261\n1772 mouse down left\n1773 mouse up left\n"
                      "1860 mouse move 288 11\n1862 mouse down left\n1863 mouse up left\n"
                      "1870 capture target\n1880 key down 68\n1881 key up 68\n1890 key down 36\n1891 key up 36\n"
                      "2600 capture debriefing\n");
  const std::string flight = dir + "/flight.log";
  const std::string cmd = "cd '" + k_data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + dir +
                          "/player' STARWAKE_FRAMES=2610 STARWAKE_INPUT='" + input + "' STARWAKE_CAPTURE='" + dir +
                          "' STARWAKE_FLIGHTLOG='" + flight + "' '" + k_game + "' m01.scr 2>'" + dir + "/err.txt'";
  ASSERT_EQ(test_run(cmd), 0) << read_text(dir + "/err.txt");
  float nose[3] = {0, 0, 0};
  for (const std::string& l : split_lines(read_text(flight))) {
    unsigned frame = 0;
    const size_t at = l.find(" nose ");
    if (at != std::string::npos && std::sscanf(l.c_str(), "frame %u", &frame) == 1 && frame == 2200)
      std::sscanf(l.c_str() + at, " nose %f %f %f", &nose[0], &nose[1], &nose[2]);
  }
  EXPECT_NEAR(nose[0], -0.754f, 0.01f) << "the Far Gate's heading";
  EXPECT_NEAR(nose[2], -0.657f, 0.01f);
  std::string crcs;
  for (const char* name : {"target", "debriefing"}) {
    Frame f(dir + "/" + name + ".pcx");
    ASSERT_TRUE(f.ok) << name;
    char line[64];
    snprintf(line, sizeof line, "m01 %s %08x\n", name, os_crc32(f.pixels.data(), f.pixels.size()));
    crcs += line;
  }
  const std::string golden = std::string(SW_FIXTURES) + "/e2e/golden/starmap_m01_frames.crc";
  if (getenv("STARWAKE_UPDATE_GOLDEN")) {
    std::ofstream(golden) << crcs;
    GTEST_SKIP() << "golden CRCs written";
  }
  EXPECT_EQ(crcs, read_text(golden));
}

}  // namespace
