// The fighting missions flown headless through the game binary by input scripts: the
// player's keys win "Defend the Station" and "The Carrier", a player who does nothing
// loses them, and each run ends on its debriefing, which waits for a key. The runs are deterministic (the
// virtual clock, the input keyed to frame numbers), so the frames below are where these
// runs get to; the golden runs (test_golden.cpp) fly the same inputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gfx/pcx.h"
#include "tests/support/support.h"

namespace {

const std::string k_game = std::string(SW_BIN_DIR) + "/starwake";
const std::string k_data = std::string(SW_BIN_DIR) + "/../data";

constexpr int SCAN_ESC = 0x01, SCAN_TAB = 0x0F, SCAN_N = 0x31, SCAN_SPACE = 0x39;

struct Frame {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(640 * 480);
  Picture picture{};
  bool ok = false;
  explicit Frame(const std::string& path) {
    ok = pcx_read(path.c_str(), &picture, nullptr, pixels.data(), (int32_t)pixels.size()) && picture.width == 640 &&
         picture.height == 480;
  }
  uint8_t at(int x, int y) const { return pixels[(size_t)y * 640 + (size_t)x]; }
};

int lit_in(const Frame& f, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) n += f.at(x, y) != 0;
  return n;
}

// A key held from one frame to another; pressed for a frame.
std::string hold(int down, int up, int scan) {
  return std::to_string(down) + " key down " + std::to_string(scan) + "\n" + std::to_string(up) + " key up " +
         std::to_string(scan) + "\n";
}
std::string press(int frame, int scan) { return hold(frame, frame + 1, scan); }

// Esc skips the intro movie, then the mission's briefing.
std::string skip_intro_and_briefing() { return press(27, SCAN_ESC) + press(60, SCAN_ESC); }

// Runs a mission headless with a player folder of its own and the captures in cap;
// returns the exit code.
int fly(const std::string& name, const std::string& script, const std::string& input, int frames, std::string* cap) {
  const std::string dir = test_temp_dir() + "/" + name;
  *cap = dir + "/cap";
  std::filesystem::create_directories(*cap);
  const std::string input_path = test_write_file(name + "_input.txt", input);
  return test_run("cd '" + k_data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + dir +
                  "/player' STARWAKE_FRAMES=" + std::to_string(frames) + " STARWAKE_CAPTURE='" + *cap +
                  "' STARWAKE_INPUT='" + input_path + "' '" + k_game + "' " + script + " 2>/dev/null");
}

// The player's part in a fight of a mission whose briefing was skipped at frame b - 60: N
// (the nearest enemy) now and then, and Space held down (a press every eight frames, as
// the key repeats) until frame b + until.
std::string fight_from(int b, int until) {
  std::string in;
  for (int f = 200; f < until; f += 100) in += press(b + f, SCAN_N);
  for (int f = 203; f < until; f += 8) in += press(b + f, SCAN_SPACE);
  return in;
}
std::string fight_keys(int until) { return skip_intro_and_briefing() + fight_from(0, until); }

// The won and the lost debriefings: both cover the flight screen, list the objectives and
// wait for a key; the won one lists the craft the player shot down and the gun hits below
// the objectives, the lost one only the score.
void expect_debriefings(const std::string& won_cap, const std::string& lost_cap) {
  Frame won_a(won_cap + "/a.pcx"), won_b(won_cap + "/b.pcx"), lost_a(lost_cap + "/a.pcx"), lost_b(lost_cap + "/b.pcx");
  ASSERT_TRUE(won_a.ok && won_b.ok && lost_a.ok && lost_b.ok);
  for (const Frame* f : {&won_a, &lost_a}) {
    EXPECT_EQ(f->at(3, 3), 0) << "the debriefing covers the flight screen";
    EXPECT_GT(lit_in(*f, 20, 90, 620, 130), 200) << "the objectives are listed";
  }
  EXPECT_EQ(won_a.pixels, won_b.pixels) << "the debriefing waits for a key";
  EXPECT_EQ(lost_a.pixels, lost_b.pixels) << "the debriefing waits for a key";
  EXPECT_NE(lit_in(won_a, 200, 55, 440, 80), lit_in(lost_a, 200, 55, 440, 80)) << "accomplished, failed";
  EXPECT_GT(lit_in(won_a, 20, 165, 200, 185), 50) << "enemy craft destroyed";
  EXPECT_GT(lit_in(won_a, 20, 200, 200, 220), 20) << "gun hits";
  EXPECT_EQ(lit_in(lost_a, 20, 200, 620, 260), 0) << "nothing destroyed, no hits";
}

}  // namespace

// The station: the player's guns and Vega shoot the three raiders down (the player two of
// them); a player who waits sees the raiders bring the station down.
TEST(Warfare, DefendTheStationIsWonByThePlayersGunsAndLostByAPlayerWhoWaits) {
  std::string won_cap, lost_cap;
  ASSERT_EQ(fly("m02_won", "m02.scr", fight_keys(2200) + "600 capture fight\n2500 capture a\n2600 capture b\n", 2610,
                &won_cap),
            0);
  ASSERT_EQ(fly("m02_lost", "m02.scr", skip_intro_and_briefing() + "1500 capture a\n1600 capture b\n", 1610, &lost_cap),
            0);
  Frame fight(won_cap + "/fight.pcx");
  ASSERT_TRUE(fight.ok);
  // In the fight the player flies with the HUD: the speed scale at the left.
  EXPECT_GT(lit_in(fight, 20, 130, 90, 230), 50) << "the HUD is up on the full view";
  expect_debriefings(won_cap, lost_cap);
}

// The carrier: the player's guns bring it down on its way to its gate (at about frame
// 1730), the jump home is armed and the fighter's nose turned for the home Gate; held
// thrust takes it into the Gate's sphere and the jump arrives at Tau, with the result
// code 2. A player who waits is shot at by the carrier's guns as it passes, until it
// reaches its own gate and jumps out of the system.
TEST(Warfare, TheCarrierIsDestroyedAndThePlayerJumpsHomeOrTheCarrierGetsAway) {
  std::string won_cap, lost_cap;
  const std::string won = fight_keys(1800) + hold(1850, 2350, SCAN_TAB);
  ASSERT_EQ(fly("m03_won", "m03.scr", won + "2500 capture a\n2600 capture b\n", 2610, &won_cap), 0);
  ASSERT_EQ(fly("m03_lost", "m03.scr", skip_intro_and_briefing() + "4900 capture a\n5000 capture b\n", 5010, &lost_cap),
            0);
  expect_debriefings(won_cap, lost_cap);
  // The won mission lists both objectives and three scores (the two objectives and the
  // kill) in the right-hand column; the lost one the first objective's and the total.
  Frame won_a(won_cap + "/a.pcx"), lost_a(lost_cap + "/a.pcx");
  ASSERT_TRUE(won_a.ok && lost_a.ok);
  EXPECT_GT(lit_in(won_a, 20, 130, 300, 148), 50) << "fly home through the gate";
  EXPECT_EQ(lit_in(lost_a, 20, 130, 300, 148), 0) << "the second objective was never shown";
}
