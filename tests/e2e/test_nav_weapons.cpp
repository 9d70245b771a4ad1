// The navigation and weapons screens through the game binary. In the autopilot scene the
// player opens the navigation screen (F7), makes the buoy the target (T, L) and clicks Fly
// to: the craft's own pilot flies it there and stops at the order distance; then Gate:
// the autopilot flies it into Beta's Gate, whose armed jump takes it to Tau; the first
// mission's Gate is reached the same way. In Defend the Station the weapons screen (F8)
// selects the missile rack, its designator locks on the raider, and its information panel
// shows the raider's damage. The flight log (every 50 game frames) and the screens' frames
// are pinned by golden files; rewrite them after a change made on purpose with
//   STARWAKE_UPDATE_GOLDEN=1 build/bin/test_e2e --gtest_filter='Golden.The*'
// and look at the frames (STARWAKE_CAPTURE of the run) before committing them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os_headless.h"
#include "tests/support/game_capture.h"
#include "tests/support/game_input.h"
#include "tests/support/support.h"

namespace {

const std::string k_game = std::string(SW_BIN_DIR) + "/starwake";
const std::string k_data = std::string(SW_BIN_DIR) + "/../data";
const std::string k_golden_dir = std::string(SW_FIXTURES) + "/e2e/golden";

bool updating() { return getenv("STARWAKE_UPDATE_GOLDEN") != nullptr; }

void expect_golden(const std::string& got, const std::string& name) {
  expect_golden_lines(got, k_golden_dir + "/" + name);
}

constexpr int SCAN_ESC = 0x01, SCAN_T = 0x14, SCAN_L = 0x26, SCAN_N = 0x31, SCAN_F7 = 0x41, SCAN_F8 = 0x42;

// Runs a scene headless with its flight log and captures in the run's folder; the exit code.
int run_scene(const std::string& run, const std::string& script, const std::string& input, int frames,
              std::string* err) {
  const std::string dir = test_temp_dir() + "/" + run;
  std::filesystem::create_directories(dir);
  const std::string input_path = test_write_file(run + "/input.txt", input);
  const int rc = test_run("cd '" + k_data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + dir +
                          "/player' STARWAKE_FRAMES=" + std::to_string(frames) + " STARWAKE_INPUT='" + input_path +
                          "' STARWAKE_FLIGHTLOG='" + dir + "/flight.log' STARWAKE_CAPTURE='" + dir + "' '" + k_game +
                          "' " + script + " 2>'" + dir + "/err.txt'");
  *err = read_text(dir + "/err.txt");
  return rc;
}

// The numbers after a label of a flight-log line ("pos 1 2 3", "range 42").
std::vector<double> field(const std::string& line, const std::string& label, int n) {
  std::istringstream in(line);
  std::vector<double> out;
  for (std::string word; in >> word;)
    if (word == label) {
      for (int i = 0; i < n; i++) {
        double v = 0;
        in >> v;
        out.push_back(v);
      }
      break;
    }
  return out;
}

std::string frame_crcs(const std::string& dir, const std::vector<std::string>& names) {
  std::string crcs;
  for (const std::string& n : names) {
    Frame f(dir + "/" + n + ".pcx");
    EXPECT_TRUE(f.ok) << n;
    char line[64];
    snprintf(line, sizeof line, "%s %08x\n", n.c_str(), os_crc32(f.pixels.data(), f.pixels.size()));
    crcs += line;
  }
  return crcs;
}

TEST(Golden, TheAutopilotFliesToTheBuoyAndThroughTheGate) {
  // Fly to is the second mode button, Gate the sixth.
  const std::string in = press(27, SCAN_ESC) + press(80, SCAN_F7) + press(100, SCAN_T) + press(104, SCAN_L) +
                         click(110, 291, 337) + "150 capture nav_fly_to\n" + click(1000, 487, 337) +
                         "1050 capture nav_gate\n";
  std::string err;
  ASSERT_EQ(run_scene("autopilot", "autopilot.scr", in, 2300, &err), 0) << err;
  const std::string dir = test_temp_dir() + "/autopilot";
  const std::string log = read_text(dir + "/flight.log");
  expect_golden(log, "autopilot.flightlog");
  expect_golden(frame_crcs(dir, {"nav_fly_to", "nav_gate"}), "autopilot_nav.crc");
  if (updating()) GTEST_SKIP() << "golden autopilot files written";

  double nearest = 1e30, farthest_z = 0;
  bool jumped = false;
  std::vector<double> last;
  for (const std::string& l : split_lines(log)) {
    const std::vector<double> pos = field(l, "pos", 3), range = field(l, "range", 1);
    if (pos.size() < 3 || range.empty()) continue;
    if (!jumped) nearest = std::fmin(nearest, range[0]);
    farthest_z = std::fmax(farthest_z, pos[2]);
    // Through the Gate the buoy stays behind in Beta: its range leaps.
    if (!last.empty() && range[0] > 1e9 && last[0] < 1e7) jumped = true;
    last = range;
  }
  EXPECT_LT(nearest, 10000.0) << "Fly to brings the craft within the order distance of the buoy";
  EXPECT_GT(farthest_z, 300000.0) << "the Gate's sphere starts 300 km out";
  EXPECT_TRUE(jumped) << "the armed Gate takes the craft to Tau";
}

// Defend the Station on the weapons screen (F8): the slots show the two guns; Guided
// selects the missile rack (one slot, its label and ammunition); N makes the nearest
// raider the target, which the target field shows and the designator in the weapon view
// locks on (it lies ahead, in the rack's cone).
TEST(Golden, TheWeaponsScreenSelectsTheMissileRack) {
  const std::string in = press(27, SCAN_ESC) + press(60, SCAN_ESC) + press(100, SCAN_F8) +
                         "250 capture weapons_guns\n" + click(260, 471, 275) + press(280, SCAN_N) +
                         "420 capture weapons_rack\n";
  std::string err;
  ASSERT_EQ(run_scene("weapons", "m02.scr", in, 440, &err), 0) << err;
  const std::string dir = test_temp_dir() + "/weapons";
  expect_golden(frame_crcs(dir, {"weapons_guns", "weapons_rack"}), "weapons_screen.crc");
  if (updating()) GTEST_SKIP() << "golden weapons frames written";
  const Frame guns(dir + "/weapons_guns.pcx"), rack(dir + "/weapons_rack.pcx");
  ASSERT_TRUE(guns.ok && rack.ok);
  // The slot strip: a square per launcher of the list shown, from x = 214 by 16.
  auto slot = [](const Frame& f, int i) { return lit_in(f, 215 + 16 * i, 247, 229 + 16 * i, 261); };
  EXPECT_GT(slot(guns, 0), 0);
  EXPECT_GT(slot(guns, 1), 0) << "two guns";
  EXPECT_EQ(slot(guns, 2), 0);
  EXPECT_GT(slot(rack, 0), 0);
  EXPECT_EQ(slot(rack, 1), 0) << "one missile rack";
  // The weapon view's designator: the warning octagon without a target, the lock diamond
  // on the raider ahead.
  auto count = [](const Frame& f, uint8_t colour) { return count_in(f, colour, 451, 90, 511, 150); };
  EXPECT_GT(count(guns, 97), 0);
  EXPECT_EQ(count(guns, 64), 0);
  EXPECT_GT(count(rack, 64), 0);
}

// The options screen's Status view (here in a copy of the data's settings file, as Save
// leaves it) puts the wireframe gauges over the weapons screen's main view once Link makes
// the weapon view track the target: the hull's cross and the gun's bar in the loaded
// colour below the sight. Without it the view shows no gauge.
TEST(Game, TheStatusViewSettingShowsTheWeaponGauges) {
  const std::string data = test_temp_dir() + "/status_view_data";
  test_copy_folder(k_data, data);
  const std::string settings = read_text(data + "/scripts/settings.scr");
  test_write_file("status_view_data/scripts/settings.scr", "setting \"status_view\" 1\n" + settings);
  const std::string in =
      press(27, SCAN_ESC) + press(60, SCAN_ESC) + press(100, SCAN_F8) + click(200, 403, 297) + "260 capture gauges\n";
  auto loaded = [&](const std::string& run, const std::string& folder) {
    const std::string dir = test_temp_dir() + "/" + run;
    std::filesystem::create_directories(dir);
    const std::string input = test_write_file(run + "/input.txt", in);
    EXPECT_EQ(test_run("cd '" + folder + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + dir +
                       "/player' STARWAKE_FRAMES=270 STARWAKE_INPUT='" + input + "' STARWAKE_CAPTURE='" + dir + "' '" +
                       k_game + "' m02.scr 2>'" + dir + "/err.txt'"),
              0)
        << read_text(dir + "/err.txt");
    const Frame f(dir + "/gauges.pcx");
    EXPECT_TRUE(f.ok) << run;
    // The loaded faces' colour in the main view (the left half above the rows).
    return count_in(f, 128, 0, 0, 318, 240);
  };
  EXPECT_GT(loaded("status_view_on", data), 20) << "the gun's bar, loaded";
  EXPECT_EQ(loaded("status_view_off", k_data), 0) << "no gauges without the setting";
}

// The information panel of the weapons screen shows the target the guns wear down: N
// takes the nearest raider, Space fires every ten frames; the panel names it in its class
// colour, its silhouette in its hull's colour, the damage and the nine subsystem lines,
// and the flight log has the raider's hull lowered.
TEST(Golden, TheInformationPanelShowsTheTargetsDamage) {
  std::string in = press(27, SCAN_ESC) + press(60, SCAN_ESC) + press(100, SCAN_F8);
  for (int f = 200; f < 420; f += 100) in += press(f, SCAN_N);
  for (int f = 300; f < 420; f += 10) in += press(f, 0x39);
  in += "420 capture panel\n";
  std::string err;
  ASSERT_EQ(run_scene("panel", "m02.scr", in, 440, &err), 0) << err;
  const std::string dir = test_temp_dir() + "/panel";
  expect_golden(frame_crcs(dir, {"panel"}), "weapons_panel.crc");
  if (updating()) GTEST_SKIP() << "golden panel frame written";
  const Frame f(dir + "/panel.pcx");
  ASSERT_TRUE(f.ok);
  // The raider's class colour 64 and its fill 11 shades down.
  EXPECT_GT(count_in(f, 53, 7, 367, 210, 476), 10000) << "the panel in the raider's colours";
  EXPECT_GT(count_in(f, 64, 7, 367, 210, 476), 200) << "its lines";
  int health = 100;
  for (const std::string& l : split_lines(read_text(dir + "/flight.log"))) {
    const std::vector<double> h = field(l, "health", 1);
    if (!h.empty() && l.find("target r") != std::string::npos) health = std::min(health, (int)h[0]);
  }
  EXPECT_LT(health, 100) << "the guns wore the raider down";
}

// In the campaign: Through the Gate flown to its end by the autopilot. After Control's
// question is answered the player opens the navigation screen and presses Gate: the
// autopilot flies the fighter into Beta's Gate, and the armed jump takes it to Tau.
TEST(Campaign, TheFirstMissionsGateIsReachedByTheAutopilot) {
  const std::string in = press(27, SCAN_ESC) + press(60, SCAN_ESC) + "100 key down 15\n200 key up 15\n" +
                         click(700, 300, 358) + press(900, SCAN_F7) + click(910, 487, 337);
  std::string err;
  ASSERT_EQ(run_scene("m01_gate", "m01.scr", in, 2500, &err), 0) << err;
  double farthest = 0, arrived = 0;
  bool jumped = false;
  double last_z = 0;
  for (const std::string& l : split_lines(read_text(test_temp_dir() + "/m01_gate/flight.log"))) {
    const std::vector<double> pos = field(l, "pos", 3);
    if (pos.size() < 3) continue;
    if (!jumped) farthest = std::fmax(farthest, pos[2]);
    // The arrival in Tau places the craft afresh: the course breaks off far from the Gate.
    if (!jumped && last_z > 250000.0 && pos[2] < 100000.0) jumped = true, arrived = pos[2];
    last_z = pos[2];
  }
  EXPECT_GT(farthest, 250000.0) << "flown out toward the Gate, 600 km ahead";
  EXPECT_TRUE(jumped) << "the jump to Tau (arrived at z " << arrived << ")";
}

// A contact row pressed on the navigation screen lifts the contact's label; dropped on the
// navigation field it makes the buoy the craft's target and second target.
TEST(Game, AContactDroppedOnTheNavigationFieldBecomesTheTarget) {
  const std::string in = press(27, SCAN_ESC) + press(80, SCAN_F7) +
                         "100 mouse move 50 312\n102 mouse down left\n104 mouse move 150 360\n"
                         "106 mouse move 330 422\n108 mouse move 331 422\n110 mouse up left\n";
  std::string err;
  ASSERT_EQ(run_scene("nav_drop", "autopilot.scr", in, 200, &err), 0) << err;
  const std::vector<std::string> lines = split_lines(read_text(test_temp_dir() + "/nav_drop/flight.log"));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines.front().find("target none"), std::string::npos) << "no target before the drop";
  EXPECT_NE(lines.back().find("target buoy"), std::string::npos) << lines.back();
}

// The cockpit screen's small world view and its target panel keep their drawing inside
// their own rectangles. In the first mission (the objectives closed, F1) the fighter sits
// with Vega as its target, then flies out under thrust: the HUD's speed scale, whose
// labels rise with the speed, ran up over the buttons above the view, and the target's
// panel, shorter than its nine subsystem lines, ran on below its rectangle to the foot of
// the screen.
TEST(Game, TheCockpitsWorldViewAndTargetPanelDrawInsideTheirRectangles) {
  constexpr int SCAN_TAB = 0x0f, SCAN_F1 = 0x3b, SCAN_F6 = 0x40;
  const std::string in = press(27, SCAN_ESC) + press(60, SCAN_ESC) + press(100, SCAN_F6) + press(130, SCAN_F1) +
                         "150 capture rest\n" + hold(160, 300, SCAN_TAB) + "260 capture thrust\n";
  std::string err;
  ASSERT_EQ(run_scene("cockpit_rects", "m01.scr", in, 270, &err), 0) << err;
  const std::string dir = test_temp_dir() + "/cockpit_rects";
  Frame rest(dir + "/rest.pcx"), thrust(dir + "/thrust.pcx");
  ASSERT_TRUE(rest.ok && thrust.ok);
  // The world view is (402, 66)-(613, 205); the buttons above it (Map, Leave, the view
  // mode) are drawn the same at rest and at speed.
  EXPECT_EQ(changed_in(rest, thrust, 402, 0, 614, 66), 0)
      << "pixels above the cockpit's world view changed with the speed";
  // The target panel is (4, 366)-(145, 475): the rows below it are the screen's ground.
  for (const Frame* f : {&rest, &thrust}) EXPECT_EQ(drawn_in(*f, 4, 476, 146, 480), 0) << "drawn below the panel";
  EXPECT_GT(drawn_in(rest, 4, 366, 146, 476), 500) << "the panel shows Vega";
  // It is tall enough for its nine subsystem lines, nine rows apart: inside its frame the
  // right column's text spans them all (the old panel, 62 rows tall, cut them at Drive).
  int first = -1, last = -1;
  const uint8_t fill = rest.at(140, 369);
  for (int y = 368; y < 474; y++)
    for (int x = 79; x < 144; x++)
      if (rest.at(x, y) != fill) {
        if (first < 0) first = y;
        last = y;
      }
  EXPECT_GE(last - first, 84) << "the subsystem lines run from row " << first << " to row " << last;
}

}  // namespace
