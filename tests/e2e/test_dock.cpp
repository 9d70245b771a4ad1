// Docking through the game binary: in the dockyard the player's fighter, lined up with the
// station's forward port, flies in at a set speed of 400 and docks (the flight log shows
// it riding with the station, the HUD says so), gives Vega two orders (one refused for
// want of a target), stops and undocks with U, and is pushed clear; the event log keeps
// the coupling, the replies and the release. The flight log is pinned by its golden
// file; rewrite it after a change made on purpose with
//   STARWAKE_UPDATE_GOLDEN=1 build/bin/test_e2e --gtest_filter='Golden.ThePlayerDocks*'
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/game_capture.h"
#include "tests/support/game_input.h"
#include "tests/support/support.h"

namespace {

const std::string k_game = std::string(SW_BIN_DIR) + "/starwake";
const std::string k_data = std::string(SW_BIN_DIR) + "/../data";
const std::string k_golden = std::string(SW_FIXTURES) + "/e2e/golden/dockyard.flightlog";

constexpr int SCAN_EQUALS = 0x0D, SCAN_BACKSPACE = 0x0E, SCAN_TAB = 0x0F, SCAN_L = 0x26, SCAN_W = 0x11, SCAN_2 = 0x03,
              SCAN_3 = 0x04, SCAN_U = 0x16, SCAN_ESC = 0x01;

// The flight log's lines from the first that says docked to the last.
std::vector<std::string> docked_lines(const std::string& log) {
  std::vector<std::string> out;
  for (const std::string& l : split_lines(log))
    if (l.find(" docked station") != std::string::npos) out.push_back(l);
  return out;
}

TEST(Golden, ThePlayerDocksAtTheStationAndUndocks) {
  const std::string dir = test_temp_dir() + "/dockyard";
  std::filesystem::create_directories(dir);
  // Eight steps of 50 (presented frames; the game's own frames start some 60 later); W 2
  // form on me, W 3 attack my target (there is none); Backspace stops; U undocks; Esc ends.
  std::string in;
  for (int i = 0; i < 8; i++) in += press(60 + 2 * i, SCAN_EQUALS);
  in += "300 capture approach\n760 capture docked\n866 capture reply\n" + press(800, SCAN_BACKSPACE) +
        press(820, SCAN_W) + press(822, SCAN_2) + press(830, SCAN_W) + press(832, SCAN_3) + press(900, SCAN_U) +
        press(1040, SCAN_ESC);
  const std::string input = test_write_file("dockyard/input.txt", in);
  const std::string flight = dir + "/flight.log";
  const int rc = test_run("cd '" + k_data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + dir +
                          "/player' STARWAKE_FRAMES=1100 STARWAKE_INPUT='" + input + "' STARWAKE_FLIGHTLOG='" + flight +
                          "' STARWAKE_CAPTURE='" + dir + "' '" + k_game + "' dockyard.scr 2>'" + dir + "/err.txt'");
  ASSERT_EQ(rc, 0) << read_text(dir + "/err.txt");
  const std::string got = read_text(flight);
  if (getenv("STARWAKE_UPDATE_GOLDEN")) {
    std::ofstream(k_golden) << got;
    GTEST_SKIP() << "golden flight log written";
  }
  const std::vector<std::string> a = split_lines(got), b = split_lines(read_text(k_golden));
  ASSERT_FALSE(b.empty()) << k_golden << " is missing";
  for (size_t i = 0; i < a.size() || i < b.size(); i++)
    ASSERT_EQ(i < a.size() ? a[i] : "(no line)", i < b.size() ? b[i] : "(no line)") << "line " << i + 1;

  // Docked: at rest at the port for several log lines, then released and moving off.
  const std::vector<std::string> docked = docked_lines(got);
  ASSERT_GE(docked.size(), 3u) << got;
  EXPECT_NE(docked.front().find("speed 0.0"), std::string::npos) << docked.front();
  auto pos = [](const std::string& l) { return l.substr(l.find(" pos "), l.find(" nose ") - l.find(" pos ")); };
  EXPECT_EQ(pos(docked.front()), pos(docked.back())) << "it rides with the station";
  const std::string last = a.back();
  EXPECT_EQ(last.find(" docked "), std::string::npos) << last;

  // The event log: the coupling, Vega's two replies and the release, in order.
  const std::string log = read_text(dir + "/player/starwake/log.htm");
  size_t at = 0;
  for (const char* line : {"Station docked with Cmdr Pilot<br>", "Vega: forming on you.<br>",
                           "Vega: I need a target for that.<br>", "Cmdr Pilot undocked<br>"}) {
    at = log.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << log;
  }
  // The HUD's docked read-out while it rides, in the top panel that is empty before.
  Frame before(dir + "/approach.pcx"), shot(dir + "/docked.pcx");
  ASSERT_TRUE(before.ok && shot.ok);
  EXPECT_GT(changed_in(before, shot, 260, 12, 380, 34), 40) << "Docked: Station at the top";
  // Vega's last reply on the ticker at the bottom of the view (in a lit phase of its blink).
  Frame reply(dir + "/reply.pcx");
  ASSERT_TRUE(reply.ok);
  EXPECT_GT(changed_in(reply, shot, 170, 440, 470, 460), 200) << "the reply on the ticker";
}

// Through the Gate: Vega, the player's wingman from the start, takes the order to form on
// the player and refuses to attack a target the player has not chosen; the replies are in
// the event log the flight's end saves (Esc skips the intro and the briefing, Shift+Q
// three times ends the flight).
TEST(Campaign, VegaTakesThePlayersOrdersInThroughTheGate) {
  const std::string dir = test_temp_dir() + "/vega_orders";
  std::filesystem::create_directories(dir);
  constexpr int SCAN_SHIFT = 0x2A, SCAN_Q = 0x10, SCAN_SPACE = 0x39;
  std::string in = press(27, SCAN_ESC) + press(60, SCAN_ESC) + press(250, SCAN_W) + press(252, SCAN_2) +
                   press(260, SCAN_W) + press(262, SCAN_3) + "299 key down " + std::to_string(SCAN_SHIFT) + "\n" +
                   press(300, SCAN_Q) + press(310, SCAN_Q) + press(320, SCAN_Q) + "322 key up " +
                   std::to_string(SCAN_SHIFT) + "\n" + press(500, SCAN_SPACE) + press(550, SCAN_SPACE);
  const std::string input = test_write_file("vega_orders/input.txt", in);
  ASSERT_EQ(
      test_run("cd '" + k_data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + dir +
               "/player' STARWAKE_FRAMES=700 STARWAKE_INPUT='" + input + "' '" + k_game + "' m01.scr 2>/dev/null"),
      0);
  const std::string log = read_text(dir + "/player/starwake/log.htm");
  const size_t formed = log.find("Vega: forming on you.<br>");
  ASSERT_NE(formed, std::string::npos) << log;
  EXPECT_NE(log.find("Vega: I need a target for that.<br>", formed), std::string::npos) << log;
}

// Through the Gate, "Alone": Vega leaves the group and holds at the station. The player
// takes Vega as the target (L), flies out (Tab), replies "Alone", flies on a little and
// stops (Backspace) at one of three moments, from three states of the generator. Vega
// stays clear of the player craft all the while and comes to rest: the flight log's
// range to it stays above a fighter's length and settles. (It kept the thrust its escort
// left and flew on for ever, at times through the player.)
TEST(Campaign, VegaHoldsClearOfThePlayerAfterTheAloneReply) {
  constexpr double CLEARANCE = 1200.0;  // a fighter is about 800 long
  const struct { int seed, stop; } cases[] = {{1, 1000}, {7, 1100}, {1234, 1200}};
  for (const auto& c : cases) {
    const std::string name = "vega_alone_" + std::to_string(c.seed), dir = test_temp_dir() + "/" + name;
    std::filesystem::create_directories(dir);
    const std::string in = press(27, SCAN_ESC) + press(60, SCAN_ESC) + "100 key down " + std::to_string(SCAN_TAB) +
                           "\n" + press(150, SCAN_L) + "200 key up " + std::to_string(SCAN_TAB) + "\n" +
                           "700 mouse move 300 346\n702 mouse down left\n703 mouse up left\n900 key down " +
                           std::to_string(SCAN_TAB) + "\n" + std::to_string(c.stop) + " key up " +
                           std::to_string(SCAN_TAB) + "\n" + press(c.stop + 2, SCAN_BACKSPACE);
    const std::string input = test_write_file(name + "/input.txt", in), flight = dir + "/flight.log";
    ASSERT_EQ(test_run("cd '" + k_data + "' && env STARWAKE_PLATFORM=headless STARWAKE_SEED=" + std::to_string(c.seed) +
                       " XDG_DATA_HOME='" + dir + "/player' XDG_CONFIG_HOME='" + dir +
                       "/config' STARWAKE_FRAMES=2200 STARWAKE_INPUT='" + input + "' STARWAKE_FLIGHTLOG='" + flight +
                       "' '" + k_game + "' m01.scr 2>/dev/null"),
              0);
    std::vector<double> ranges;
    for (const std::string& l : split_lines(read_text(flight))) {
      const size_t at = l.find(" target vega "), r = l.find(" range ");
      unsigned frame = 0;
      if (at == std::string::npos || r == std::string::npos || std::sscanf(l.c_str(), "%*s %u", &frame) != 1 ||
          frame < 720)
        continue;
      ranges.push_back(std::atof(l.c_str() + r + 7));
      EXPECT_GT(ranges.back(), CLEARANCE) << c.seed << ": " << l;
    }
    ASSERT_GT(ranges.size(), 20u) << c.seed << ": Vega stays the target";
    const double last = ranges.back(), before = ranges[ranges.size() - 6];
    EXPECT_LT(std::fabs(last - before), 0.01 * last) << c.seed << ": Vega holds where it is";
  }
}

}  // namespace

// The Long Patrol starts docked at Sigma Outpost: J there leaves the drive off (it lit the
// DRIVE lamp and streamed the drive's streaks past a craft riding in the port, its set
// speed 100,000) and the ticker says why; the craft stays docked.
TEST(Campaign, TheDriveStaysOffWhileTheCraftIsDocked) {
  const std::string dir = test_temp_dir() + "/drive_docked";
  std::filesystem::create_directories(dir);
  constexpr int SCAN_J = 0x24;
  const std::string input =
      test_write_file("drive_docked/input.txt", press(27, SCAN_ESC) + press(60, SCAN_ESC) + "199 capture before\n" +
                                                    press(200, SCAN_J) + "260 capture refused\n");
  const std::string flight = dir + "/flight.log";
  ASSERT_EQ(test_run("cd '" + k_data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + dir +
                     "/player' STARWAKE_FRAMES=500 STARWAKE_INPUT='" + input + "' STARWAKE_FLIGHTLOG='" + flight +
                     "' STARWAKE_CAPTURE='" + dir + "' '" + k_game + "' m05.scr 2>'" + dir + "/err.txt'"),
            0)
      << read_text(dir + "/err.txt");
  const std::vector<std::string> lines = split_lines(read_text(flight));
  ASSERT_GE(lines.size(), 8u);
  for (const std::string& l : lines) {
    EXPECT_NE(l.find(" drive 0 "), std::string::npos) << l;
    EXPECT_NE(l.find(" docked outpost"), std::string::npos) << l;
  }
  // The refusal on the ticker at the bottom of the view (in a lit phase of its blink).
  Frame before(dir + "/before.pcx"), refused(dir + "/refused.pcx");
  ASSERT_TRUE(before.ok && refused.ok);
  EXPECT_GT(changed_in(before, refused, 170, 440, 470, 460), 100) << "the ticker's refusal";
}
