// Golden mission runs: each mission of the table is flown headless by its input script
// with the digest log on (STARWAKE_DIGEST, a line of the world's state every 100 game
// frames), and the log is compared with its golden file in tests/fixtures/e2e/golden/,
// so that a change to the simulation shows at the first interval where the state
// differs. After a change that alters the simulation on purpose, rewrite them with
//   STARWAKE_UPDATE_GOLDEN=1 build/bin/test_e2e --gtest_filter='Golden*'
// and read the difference before committing it. A mission joins with one line of
// k_golden_runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/game_capture.h"
#include "tests/support/game_input.h"
#include "tests/support/support.h"

namespace {

const std::string k_game = std::string(SW_BIN_DIR) + "/starwake";
const std::string k_data = std::string(SW_BIN_DIR) + "/../data";
const std::string k_golden_dir = std::string(SW_FIXTURES) + "/e2e/golden";

// The intro movie starts at frame 26 of every boot; Esc just after skips it. A mission
// that opens with its briefing takes a second Esc to skip that.
constexpr const char* k_skip_intro = "27 key down 1\n28 key up 1\n";
constexpr const char* k_skip_briefing = "27 key down 1\n28 key up 1\n60 key down 1\n61 key up 1\n";

struct GoldenRun {
  const char* name;    // of the golden file, NAME.digest
  const char* script;  // the main script
  const char* input;   // the input script
  int frames;          // presented frames of the run
};

// The first mission flown by keys: Tab held out to the station, a click on the second row
// of the reply panel once Control has asked, Tab held again through the Gate to Tau.
constexpr const char* k_first_mission =
    "27 key down 1\n28 key up 1\n60 key down 1\n61 key up 1\n100 key down 15\n200 key up 15\n"
    "700 mouse move 300 358\n702 mouse down left\n703 mouse up left\n900 key down 15\n1360 key up 15\n";

// Target Practice: N takes the nearest target, Space fires the guns, every 20 frames until
// the five are gone; the debriefing follows.
const std::string k_target_practice = "27 key down 1\n28 key up 1\n" + pick_and_fire(50, 1400);

// The gate course: the fighter yaws right to the right beacon and fires (the shot takes the
// beacon nearest the sight line), yaws left to the left one, takes it with Y (the same pick)
// and fires until it is hit; all three beacons then show the first colour, the fighter turns
// back to the gate and Tab flies it through, to Sys21, where a raider later comes in
// through the Gate.
constexpr const char* k_gates =
    "27 key down 1\n28 key up 1\n100 key down 52\n140 key up 52\n170 key down 57\n171 key up 57\n"
    "200 key down 51\n275 key up 51\n300 key down 21\n301 key up 21\n305 key down 57\n306 key up 57\n"
    "340 key down 57\n341 key up 57\n380 key down 57\n381 key up 57\n400 key down 52\n437 key up 52\n"
    "470 key down 15\n620 key up 15\n";

// The routine yard: a joystick plugged in from the start turns the drone its swarm circles;
// the mouse's right button puts the beacon down at the lower right; Space drives the test
// vehicle; joystick button 1 fires its gun and backs the tug toward the player, and button
// 2 stops the tug's engine.
constexpr const char* k_yard =
    "0 joy plug\n27 key down 1\n28 key up 1\n100 joy axis x 50000\n100 joy axis y 40000\n"
    "150 mouse move 420 290\n160 mouse down right\n162 mouse up right\n200 key down 57\n260 key up 57\n"
    "300 joy button 1 down\n360 joy button 1 up\n400 joy button 2 down\n402 joy button 2 up\n";

// The Long Patrol, the campaign's last mission, flown to its win. At Sigma Outpost: U
// undocks, W 2 calls Vega out, Down held turns the fighter about and Tab flies it through
// the three checkpoint frames among the rocks, Backspace stops it. The star map: F10, T
// flies it to Tau, Open, a click on Tau's Gate, Select, F10; J takes the drive through
// Sigma's Gate to Tau, = nine times speeds it up toward Kora, and J drops out of it when
// Kora is near. The raiders come up: N and Space every few frames, F8 for a look at the
// weapons screen and F2 back. Then F9, F2, F7 and its Gate: the autopilot flies through
// Tau's Gate to Beta, where F2, a click on the Station ahead and 4 dock the fighter there.
constexpr int SCAN_ESC = 1, SCAN_K2 = 3, SCAN_K4 = 5, SCAN_EQUALS = 13, SCAN_BACKSPACE = 14, SCAN_TAB = 15, SCAN_W = 17,
              SCAN_T = 20, SCAN_U = 22, SCAN_J = 36, SCAN_N = 49, SCAN_SPACE = 57, SCAN_F2 = 60, SCAN_F7 = 65,
              SCAN_F8 = 66, SCAN_F9 = 67, SCAN_F10 = 68, SCAN_DOWN = 80;
constexpr int k_patrol_fight = 2648, k_patrol_home = k_patrol_fight + 1000, k_patrol_dock = k_patrol_home + 3798;
std::string long_patrol() {
  std::string in = press(27, SCAN_ESC) + press(60, SCAN_ESC) + press(100, SCAN_U) + press(250, SCAN_W) +
                   press(252, SCAN_K2) + hold(260, 482, SCAN_DOWN) + hold(500, 650, SCAN_TAB) +
                   press(762, SCAN_BACKSPACE);
  in += press(900, SCAN_F10) + press(920, SCAN_T) + click(1100, 39, 11) + click(1300, 190, 259) + click(1450, 288, 11) +
        press(1500, SCAN_F10) + press(1510, SCAN_J);
  for (int i = 0; i < 9; i++) in += press(1798 + 4 * i, SCAN_EQUALS);
  const int b = k_patrol_fight;
  in += press(b, SCAN_J) + press(b + 100, SCAN_F8) + press(b + 210, SCAN_F2);
  for (int f = b + 50; f < b + 1150; f += 100) in += press(f, SCAN_N);
  for (int f = b + 53; f < b + 1150; f += 8) in += press(f, SCAN_SPACE);
  const int g = k_patrol_home, d = k_patrol_dock;
  in += press(g, SCAN_F9) + press(g + 150, SCAN_F2) + press(g + 200, SCAN_F7) + click(g + 210, 487, 337);
  return in + press(d - 20, SCAN_F2) + click(d, 320, 240) + press(d + 10, SCAN_K4);
}
const std::string k_long_patrol = long_patrol();

// The campaign's missions: the first flown to its debriefing, won; in the second and the
// third a player who waits sees the raiders come in on the station and the carrier make
// for its gate (test_warfare.cpp wins and loses them); the special mission runs to its
// debriefing once its targets are shot down; The Long Patrol is flown to its win.
const GoldenRun k_golden_runs[] = {
    {"demo01", "demo01.scr", k_skip_intro, 600},    {"m01", "m01.scr", k_first_mission, 1700},
    {"m02", "m02.scr", k_skip_briefing, 1700},      {"m03", "m03.scr", k_skip_briefing, 5000},
    {"m04", "m04.scr", k_skip_intro, 700},          {"m90", "m90.scr", k_target_practice.c_str(), 2000},
    {"sandbox", "sandbox.scr", k_skip_intro, 1500}, {"battle", "battle.scr", k_skip_intro, 2000},
    {"belt", "belt.scr", k_skip_intro, 600},        {"yard", "yard.scr", k_yard, 520},
    {"gates", "gates.scr", k_gates, 1100},          {"m05", "m05.scr", k_long_patrol.c_str(), 7000},
    {"goals", "goals.scr", k_skip_intro, 1600},
};

// Runs the game headless from the data folder with a player folder of the run's own
// (a run never reads what an earlier one saved); extra is more environment. Returns the
// exit code; standard error goes to err when given.
int run_game(const std::string& run, const std::string& script, const std::string& input, int frames,
             const std::string& extra, std::string* err = nullptr) {
  std::string dir = test_temp_dir() + "/" + run;
  std::filesystem::create_directories(dir);
  std::string input_path = test_write_file(run + "/input.txt", input);
  std::string cmd = "cd '" + k_data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + dir + "/player' " +
                    "STARWAKE_FRAMES=" + std::to_string(frames) + " STARWAKE_INPUT='" + input_path + "' " + extra +
                    " '" + k_game + "' " + script + " 2>'" + dir + "/err.txt'";
  int rc = test_run(cmd);
  if (err) *err = read_text(dir + "/err.txt");
  return rc;
}

// The first line where two digest logs differ, as a message; empty when they agree.
std::string first_difference(const std::string& got, const std::string& golden) {
  std::vector<std::string> a = split_lines(got), b = split_lines(golden);
  for (size_t i = 0; i < a.size() || i < b.size(); i++) {
    const std::string x = i < a.size() ? a[i] : "(no line)", y = i < b.size() ? b[i] : "(no line)";
    if (x != y)
      return "first differing interval (line " + std::to_string(i + 1) + "):\n  golden: " + y + "\n  run:    " + x;
  }
  return "";
}

TEST(Golden, MissionRunsMatchTheirDigests) {
  bool update = getenv("STARWAKE_UPDATE_GOLDEN") != nullptr;
  for (const GoldenRun& g : k_golden_runs) {
    std::string log = test_temp_dir() + "/" + g.name + ".digest", err;
    ASSERT_EQ(run_game(g.name, g.script, g.input, g.frames, "STARWAKE_DIGEST='" + log + "'", &err), 0)
        << g.name << ": " << err;
    std::string got = read_text(log);
    ASSERT_GE(split_lines(got).size(), 2u) << g.name << ": the digest log has no intervals";
    std::string golden_path = k_golden_dir + "/" + g.name + ".digest";
    if (update) {
      std::filesystem::create_directories(k_golden_dir);
      std::ofstream(golden_path) << got;
      continue;
    }
    std::string golden = read_text(golden_path);
    ASSERT_FALSE(golden.empty()) << golden_path << " is missing (STARWAKE_UPDATE_GOLDEN=1 makes it)";
    const std::string diff = first_difference(got, golden);
    EXPECT_TRUE(diff.empty()) << g.name << " (" << golden_path << "): " << diff;
  }
  if (update) GTEST_SKIP() << "golden digests written to " << k_golden_dir;
}

// The battle of the endurance run (bench/battle.cpp): craft flying under the flight model
// and the AI, firing, hitting and ending, two seeds of 1,000 frames with a digest every
// 100 frames; and the second seed flown on its own.
TEST(Golden, TheBattleMatchesItsDigests) {
  const std::string log = test_temp_dir() + "/battle.digest", golden_path = k_golden_dir + "/soak_battle.digest";
  ASSERT_EQ(
      test_run("'" + std::string(SW_BIN_DIR) + "/soak' --seeds 2 --frames 1000 --digest '" + log + "' >/dev/null 2>&1"),
      0);
  std::string got = read_text(log);
  ASSERT_EQ(split_lines(got).size(), 20u) << got;
  if (getenv("STARWAKE_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(k_golden_dir);
    std::ofstream(golden_path) << got;
    GTEST_SKIP() << "golden digests written to " << golden_path;
  }
  std::string golden = read_text(golden_path);
  ASSERT_FALSE(golden.empty()) << golden_path << " is missing (STARWAKE_UPDATE_GOLDEN=1 makes it)";
  const std::string diff = first_difference(got, golden);
  EXPECT_TRUE(diff.empty()) << golden_path << ": " << diff;

  // A seed flies the same battle first as after another one: nothing of a level is left
  // to the next.
  const std::string alone = test_temp_dir() + "/battle_alone.digest";
  ASSERT_EQ(test_run("'" + std::string(SW_BIN_DIR) + "/soak' --first 2 --seeds 1 --frames 1000 --digest '" + alone +
                     "' >/dev/null 2>&1"),
            0);
  std::string second;
  for (const std::string& l : split_lines(got))
    if (l.rfind("seed 2 ", 0) == 0) second += l + "\n";
  const std::string leak = first_difference(read_text(alone), second);
  EXPECT_TRUE(leak.empty()) << "seed 2 alone against seed 2 after seed 1: " << leak;
}

// The gate course as the game flies it: the picks follow the sight line (the right beacon,
// then the left), the gate sends the fighter to Sys21 (it arrives at the Gate there, Beta's
// objects parked behind it, the colour gate and its beacons among them), and a raider comes
// in through Sys21's Gate: the encounter about it.
TEST(Golden, TheGateCourseSendsThePlayerToSys21WhereARaiderComesThroughTheGate) {
  const std::string dir = test_temp_dir() + "/gates_run";
  std::string err;
  ASSERT_EQ(run_game("gates_run", "gates.scr", k_gates, 1100,
                     "STARWAKE_DIGEST='" + dir + ".digest' STARWAKE_FLIGHTLOG='" + dir + ".flight'", &err),
            0)
      << err;
  std::vector<std::string> picks;
  double before_z = 0.0, after_x = 0.0;
  for (const std::string& l : split_lines(read_text(dir + ".flight"))) {
    const size_t t = l.find(" target ");
    if (t == std::string::npos) continue;
    const std::string target = l.substr(t + 8, l.find(' ', t + 8) - t - 8);
    if (target != "none" && (picks.empty() || picks.back() != target)) picks.push_back(target);
    int frame = 0, ticks = 0;
    double x = 0, y = 0, z = 0;
    if (sscanf(l.c_str(), "frame %d ticks %d pos %lf %lf %lf", &frame, &ticks, &x, &y, &z) == 5) {
      if (frame == 450) before_z = z;
      if (frame == 550) after_x = x;
    }
  }
  EXPECT_EQ(picks, (std::vector<std::string>{"beacon_3", "beacon_1"}))
      << "the beacon nearest the sight line, each time";
  EXPECT_LT(std::fabs(before_z), 12000.0) << "short of the gate at frame 450";
  EXPECT_LT(after_x, -50000.0) << "at Sys21's Gate, far from where it flew in Beta";
  int parked_after = -1, active_after = -1, active_last = -1;
  for (const std::string& l : split_lines(read_text(dir + ".digest"))) {
    int frame = 0, ticks = 0, active = 0, parked = 0;
    if (sscanf(l.c_str(), "%*s %d ticks %d active %d parked %d", &frame, &ticks, &active, &parked) != 4) continue;
    if (frame == 500) parked_after = parked, active_after = active;
    active_last = active;
  }
  EXPECT_EQ(parked_after, 6) << "Beta's objects wait there: the colour gate, its three beacons, the two gates";
  EXPECT_EQ(active_last, active_after + 1) << "the raider came in through Sys21's Gate";
}

// The Long Patrol as the game flies it: the fighter starts docked at Sigma Outpost and
// ends docked at the Station in Beta, the event log tells the flight between (the undock,
// Vega called out, the two raiders shot down, the docking), and the debriefing lists all
// seven objectives. Its flight log is pinned by tests/fixtures/e2e/golden/m05.flightlog
// (its digest by the table above). The captures of the
// weapons and ship-systems screens and of the debriefing are kept with
// STARWAKE_KEEP_TEST_FILES=1 for a look.
TEST(Golden, TheLongPatrolIsFlownFromSigmaOutpostToTheStationInBeta) {
  const std::string dir = test_temp_dir() + "/long_patrol";
  std::filesystem::create_directories(dir);
  const std::string in = k_long_patrol + "2850 capture weapons\n" + std::to_string(k_patrol_home + 100) +
                         " capture systems\n" + std::to_string(k_patrol_dock + 750) + " capture debriefing\n" +
                         press(k_patrol_dock + 800, SCAN_SPACE) + press(k_patrol_dock + 900, SCAN_SPACE);
  std::string err;
  ASSERT_EQ(run_game("long_patrol", "m05.scr", in, k_patrol_dock + 1050,
                     "STARWAKE_FLIGHTLOG='" + dir + "/flight.log' STARWAKE_CAPTURE='" + dir + "'", &err),
            0)
      << err;
  const std::string log_text = read_text(dir + "/flight.log");
  expect_golden_lines(log_text, k_golden_dir + "/m05.flightlog");
  std::vector<std::string> flight;  // the lines with the craft's state (the mission's end has none)
  for (const std::string& l : split_lines(log_text))
    if (l.find(" pos ") != std::string::npos) flight.push_back(l);
  ASSERT_GT(flight.size(), 100u);
  EXPECT_NE(flight.front().find(" docked outpost"), std::string::npos) << flight.front();
  EXPECT_NE(flight.back().find(" docked station"), std::string::npos) << flight.back();
  const std::string log = read_text(dir + "/player/starwake/log.htm");
  size_t at = 0;
  for (const char* line : {"Cmdr Pilot undocked<br>", "Vega: forming on you.<br>", "Vega undocked<br>",
                           "Cmdr Pilot destroyed Raider 1<br>", "Cmdr Pilot destroyed Raider 2<br>",
                           "Cmdr Pilot docked with Station<br>"}) {
    at = log.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << log;
  }
  Frame debriefing(dir + "/debriefing.pcx");
  ASSERT_TRUE(debriefing.ok);
  EXPECT_EQ(debriefing.at(3, 3), 0) << "the debriefing covers the flight screen";
  for (int row = 0; row < 7; row++)
    EXPECT_GT(lit_in(debriefing, 400, 112 + 18 * row, 500, 126 + 18 * row), 20) << "objective " << row + 1;
}

// Two runs of the sandbox (craft flying their courses) with the same seed and input give
// the same frames and digests bit for bit; another seed starts the generator elsewhere.
TEST(Golden, TheSameSeedAndInputGiveTheSameRun) {
  auto run = [](const std::string& name, const char* seed, std::string* frames, std::string* digest) {
    std::string dir = test_temp_dir() + "/" + name;
    std::string env = std::string("STARWAKE_SEED=") + seed + " STARWAKE_FRAMELOG='" + dir + ".frames' " +
                      "STARWAKE_DIGEST='" + dir + ".digest'";
    std::string err;
    EXPECT_EQ(run_game(name, "sandbox.scr", k_skip_intro, 450, env, &err), 0) << err;
    *frames = read_text(dir + ".frames");
    *digest = read_text(dir + ".digest");
  };
  std::string frames_a, digest_a, frames_b, digest_b, frames_c, digest_c;
  run("seed_a", "7", &frames_a, &digest_a);
  run("seed_b", "7", &frames_b, &digest_b);
  run("seed_c", "0x10000", &frames_c, &digest_c);
  ASSERT_EQ(split_lines(frames_a).size(), 450u);
  ASSERT_EQ(split_lines(digest_a).size(), 5u) << digest_a;  // frames 100 to 400 and the end
  EXPECT_EQ(frames_a, frames_b);
  EXPECT_EQ(digest_a, digest_b);
  // The craft fly: the frames change from one to the next, and so do the digests.
  std::vector<std::string> frame_lines = split_lines(frames_a), digest_lines = split_lines(digest_a);
  EXPECT_NE(frame_lines[300].substr(frame_lines[300].find(' ')), frame_lines[400].substr(frame_lines[400].find(' ')));
  EXPECT_NE(digest_lines[1].substr(digest_lines[1].find(" objects ")),
            digest_lines[2].substr(digest_lines[2].find(" objects ")));
  // The generator's state is part of each line ("rand STATE SEED").
  auto rand_field = [](const std::string& digest) {
    std::string line = split_lines(digest).at(0);
    return line.substr(line.find(" rand ") + 6, 8);
  };
  EXPECT_NE(rand_field(digest_a), rand_field(digest_c));
}

TEST(Golden, BadSeedsAndDigestFilesStopTheStartWithAReason) {
  struct Case {
    std::string env, expect;
  };
  const Case cases[] = {
      {"STARWAKE_SEED=abc", "STARWAKE_SEED=abc: expected a number from 0 to 4294967295"},
      {"STARWAKE_SEED=-1", "STARWAKE_SEED=-1: expected"},
      {"STARWAKE_SEED=4294967296", "STARWAKE_SEED=4294967296: expected"},
      {"STARWAKE_SEED=", "STARWAKE_SEED=: expected"},
      {"STARWAKE_DIGEST=/nonexistent/folder/d.log",
       "STARWAKE_DIGEST=/nonexistent/folder/d.log: cannot create the file"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(run_game("bad" + std::to_string(n++), "demo01.scr", "", 20, c.env, &err), 1) << c.env;
    EXPECT_NE(err.find(c.expect), std::string::npos) << c.env << "\n" << err;
  }
}

}  // namespace
