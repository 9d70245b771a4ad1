// The player flies the sandbox through the game binary: a scripted key table and joystick
// records fly a fixed course, change the speed modes, engage the drive, target and fire,
// checked by the flight log (STARWAKE_FLIGHTLOG, the player craft's state in plain numbers
// every 50 game frames) against its golden file; and the in-flight screens cycle from the
// full view to the cockpit, through its panels and back, checked by their frame CRCs.
// Rewrite the golden files after a change made on purpose with
//   STARWAKE_UPDATE_GOLDEN=1 build/bin/test_e2e --gtest_filter='Golden*'
// and look at the frames (STARWAKE_KEEP_TEST_FILES=1 keeps the captures) before
// committing them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gfx/pcx.h"
#include "platform/os_headless.h"
#include "tests/support/game_capture.h"
#include "tests/support/game_input.h"
#include "tests/support/support.h"

namespace {

const std::string k_game = std::string(SW_BIN_DIR) + "/starwake";
const std::string k_data = std::string(SW_BIN_DIR) + "/../data";
const std::string k_golden_dir = std::string(SW_FIXTURES) + "/e2e/golden";

bool updating() { return getenv("STARWAKE_UPDATE_GOLDEN") != nullptr; }

// Runs the sandbox headless for the frames with the input script and more environment;
// the player's files go to the run's own folder. Returns the exit code, standard error
// in err.
int run_sandbox(const std::string& run, const std::string& input, int frames, const std::string& extra,
                std::string* err) {
  const std::string dir = test_temp_dir() + "/" + run;
  std::filesystem::create_directories(dir);
  const std::string input_path = test_write_file(run + "/input.txt", input);
  const int rc = test_run("cd '" + k_data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + dir +
                          "/player' STARWAKE_FRAMES=" + std::to_string(frames) + " STARWAKE_INPUT='" + input_path +
                          "' " + extra + " '" + k_game + "' sandbox.scr 2>'" + dir + "/err.txt'");
  *err = read_text(dir + "/err.txt");
  return rc;
}

void expect_golden(const std::string& got, const std::string& name) {
  expect_golden_lines(got, k_golden_dir + "/" + name);
}

constexpr int SCAN_L = 0x26, SCAN_COMMA = 0x33, SCAN_ESC = 0x01, SCAN_EQUALS = 0x0D, SCAN_BACKSPACE = 0x0E,
              SCAN_TAB = 0x0F, SCAN_J = 0x24, SCAN_C = 0x2E, SCAN_N = 0x31, SCAN_V = 0x2F, SCAN_SPACE = 0x39,
              SCAN_UP = 0x48, SCAN_F1 = 0x3B, SCAN_F2 = 0x3C, SCAN_F3 = 0x3D, SCAN_F4 = 0x3E, SCAN_F5 = 0x3F,
              SCAN_F6 = 0x40;

// A line of the flight log: "frame N ticks T pos X Y Z nose X Y Z speed S set V mode M
// drive D target NAME health H shots G hits K", read by its labels.
struct FlightLine {
  int frame = 0;
  double pos[3] = {}, nose[3] = {};
  double speed = 0, set = 0;
  int mode = -1, drive = -1, health = -1, shots = 0;
  std::string target;
};

std::map<int, FlightLine> parse_flight_log(const std::string& text) {
  std::map<int, FlightLine> out;
  for (const std::string& l : split_lines(text)) {
    std::istringstream in(l);
    FlightLine f;
    std::string word;
    in >> word >> f.frame;
    while (in >> word) {
      if (word == "pos")
        in >> f.pos[0] >> f.pos[1] >> f.pos[2];
      else if (word == "nose")
        in >> f.nose[0] >> f.nose[1] >> f.nose[2];
      else if (word == "speed")
        in >> f.speed;
      else if (word == "set")
        in >> f.set;
      else if (word == "mode")
        in >> f.mode;
      else if (word == "drive")
        in >> f.drive;
      else if (word == "target")
        in >> f.target;
      else if (word == "health")
        in >> f.health;
      else if (word == "shots")
        in >> f.shots;
    }
    out[f.frame] = f;
  }
  return out;
}

// The course, by presented frame (the flight log counts game frames, which start some 40
// frames later, once the mission runs): a joystick is plugged in from the start; the yaw
// key turns the nose to the nearer drifting target, the Up arrow dips it, L makes the
// current contact (that target) the target; five steps of set speed in cruise; Space fires
// until the target is gone, and the raider nearest the sight becomes the target; the stick lifts the nose, rolls, the
// twist yaws; the Up arrow dips it; free flight with the forward thrust held; cruise again; the drive on, two steps of
// drive speed, the drive off; the nearest enemy targeted, the stick's trigger held; the throttle half open; the stick
// pulled, then the joystick unplugged; a stop.
std::string course_input() {
  std::string in =
      "0 joy plug\n" + press(27, SCAN_ESC) + hold(60, 97, SCAN_COMMA) + hold(98, 105, SCAN_UP) + press(106, SCAN_L);
  for (int i = 0; i < 5; i++) in += press(110 + 2 * i, SCAN_EQUALS);
  for (int f = 300; f <= 360; f += 30) in += press(f, SCAN_SPACE);
  in +=
      "450 joy axis y 20000\n500 joy axis y 32767\n520 joy axis x 45000\n550 joy axis x 32767\n"
      "560 joy axis r 45000\n610 joy axis r 32767\n";
  in += hold(650, 680, SCAN_UP);
  in += press(700, SCAN_C) + hold(710, 750, SCAN_TAB) + press(770, SCAN_C);
  in += press(800, SCAN_J) + press(890, SCAN_EQUALS) + press(892, SCAN_EQUALS) + press(1000, SCAN_J);
  in += press(1080, SCAN_N) + "1100 joy button 1 down\n1190 joy button 1 up\n1230 joy axis z 32767\n";
  in += "1300 joy axis y 10000\n1320 joy unplug\n" + press(1400, SCAN_BACKSPACE);
  return in;
}

TEST(Golden, ThePlayerFliesTheSandboxCourse) {
  const std::string log = test_temp_dir() + "/course.flightlog";
  std::string err;
  ASSERT_EQ(run_sandbox("course", course_input(), 1500, "STARWAKE_FLIGHTLOG='" + log + "'", &err), 0) << err;
  const std::string text = read_text(log);
  expect_golden(text, "sandbox_course.flightlog");
  if (updating()) GTEST_SKIP() << "golden flight log written";

  // What the course shows, read from the log (game frames; the presented frame is some 40
  // later).
  std::map<int, FlightLine> f = parse_flight_log(text);
  ASSERT_TRUE(f.count(100) && f.count(1450)) << text;
  EXPECT_LT(f[100].nose[0], -0.2) << "the yaw key turned the nose left";
  EXPECT_EQ(f[100].target, "target_b") << "L took the current contact, the nearer drifting target";
  EXPECT_EQ(f[100].mode, 1) << "cruise";
  EXPECT_EQ(f[100].set, 250.0) << "five steps of 50";
  EXPECT_GT(f[150].pos[2], 100.0) << "the craft flies along its nose";
  EXPECT_EQ(f[300].target, "target_b");
  EXPECT_LT(f[300].health, 100) << "Space hit it";
  EXPECT_GE(f[300].shots, 1);
  EXPECT_EQ(f[400].target, "raider_b") << "the target is gone: the one nearest the sight is the new target";
  EXPECT_EQ(f[400].health, 100) << "and no shot has hit it";
  EXPECT_GT(f[500].nose[1], f[400].nose[1] + 0.05) << "the stick lifted the nose";
  EXPECT_GT(f[600].nose[0], f[500].nose[0] + 0.05) << "the twist turned it right";
  EXPECT_LT(f[650].nose[1], f[600].nose[1] - 0.1) << "the Up arrow dipped it";
  EXPECT_EQ(f[700].mode, 0) << "free flight";
  EXPECT_GT(f[700].speed, 1000.0) << "the forward thrust pushed the craft on";
  EXPECT_EQ(f[750].mode, 1) << "cruise again";
  for (int frame : {800, 850, 900, 950}) EXPECT_EQ(f[frame].drive, 1) << frame;
  EXPECT_EQ(f[800].set, 100000.0) << "the drive starts at its least speed";
  EXPECT_EQ(f[900].set, 300000.0) << "two steps of the drive speed";
  EXPECT_GT(f[950].pos[2] - f[800].pos[2], 100000.0) << "the drive carries the craft far";
  EXPECT_EQ(f[1050].drive, 0);
  EXPECT_EQ(f[1050].speed, 0.0) << "the drive dropped out to a standstill";
  EXPECT_NE(f[1050].target, "none") << "the nearest enemy is the target";
  EXPECT_GE(f[1150].shots - f[1050].shots, 1) << "the stick's trigger fires while held";
  EXPECT_EQ(f[1200].set, 6000.0) << "the throttle half open: half the top speed";
  EXPECT_GT(f[1300].nose[1], f[1250].nose[1] + 0.03) << "the stick pulled lifts the nose";
  EXPECT_NEAR(f[1450].nose[1], f[1300].nose[1], 0.005) << "unplugged, the stick reads centred";
  const FlightLine& last = f.rbegin()->second;
  EXPECT_EQ(last.set, 0.0) << "Backspace stops";
  EXPECT_EQ(last.mode, 1);
}

// The screen cycle: the full view, F1 the cockpit, F3, F4, F5 its log, objectives and
// tactical panels, F6 closes them, F2 back to the full view; then V, the inside view,
// which keeps moving. Each step is captured and pinned by its CRC.
TEST(Golden, TheFlightScreensCycle) {
  struct Step {
    int frame, key;
    const char* name;
  };
  const Step steps[] = {{200, 0, "full"},        {240, SCAN_F1, "cockpit"},  {280, SCAN_F3, "log"},
                        {320, SCAN_F4, "goals"}, {360, SCAN_F5, "tactical"}, {400, SCAN_F6, "closed"},
                        {440, SCAN_F2, "back"},  {480, SCAN_V, "inside"},    {520, 0, "inside_later"}};
  std::string in = press(27, SCAN_ESC);
  for (const Step& s : steps) {
    if (s.key) in += press(s.frame - 20, s.key);
    in += std::to_string(s.frame) + " capture " + s.name + "\n";
  }
  const std::string cap = test_temp_dir() + "/screens_cap";
  std::string err;
  ASSERT_EQ(run_sandbox("screens", in, 530, "STARWAKE_CAPTURE='" + cap + "'", &err), 0) << err;
  std::string crcs;
  std::map<std::string, Frame*> frames;
  std::vector<Frame> store;
  store.reserve(std::size(steps));
  for (const Step& s : steps) {
    store.emplace_back(cap + "/" + s.name + ".pcx");
    ASSERT_TRUE(store.back().ok) << s.name;
    frames[s.name] = &store.back();
    char line[64];
    snprintf(line, sizeof line, "%s %08x\n", s.name, os_crc32(store.back().pixels.data(), store.back().pixels.size()));
    crcs += line;
  }
  expect_golden(crcs, "sandbox_screens.crc");
  if (updating()) GTEST_SKIP() << "golden screen CRCs written";

  // The cockpit's panel lamps (Log, Goals, Tac at the top left): one lit at a time, none
  // once closed.
  constexpr uint8_t LIT = 135;
  const int lamp_x[] = {22, 66, 114};
  struct Lamps {
    const char* frame;
    int lit;  // -1 none
  } lamps[] = {{"cockpit", -1}, {"log", 0}, {"goals", 1}, {"tactical", 2}, {"closed", -1}};
  for (const Lamps& l : lamps)
    for (int i = 0; i < 3; i++) EXPECT_EQ(frames[l.frame]->at(lamp_x[i], 18) == LIT, i == l.lit) << l.frame << " " << i;
  // The world waits while the objectives panel shows: its title's line says how to go on.
  EXPECT_GT(lit_in(*frames["goals"], 220, 86, 392, 102), 50) << "Esc or F4: fly on";
  EXPECT_NE(frames["full"]->pixels, frames["cockpit"]->pixels);
  EXPECT_NE(frames["back"]->pixels, frames["closed"]->pixels) << "F2 shows the full view again";
  EXPECT_NE(frames["inside"]->pixels, frames["inside_later"]->pixels) << "the inside view keeps moving";
  // The cockpit's set-up found every widget it binds.
  EXPECT_EQ(err.find("no widget is named"), std::string::npos) << err;
  // The tactical display shows in the cockpit's main view, over the page (26..395,
  // 66..325), and the page comes back once the panels close.
  auto page = [&](const char* name) { return changed_in(*frames[name], *frames["cockpit"], 26, 66, 396, 242); };
  EXPECT_GT(page("tactical"), 2000);
  EXPECT_EQ(page("closed"), 0);
}

// The cockpit's HUD button steps the HUD's colour: back on the full view the HUD's lines
// (once it has powered up) are drawn in the next colour of the list in place of the first.
TEST(Flight, TheCockpitsHudButtonStepsTheHudColour) {
  const std::string in = press(27, SCAN_ESC) + "200 capture before\n" + press(210, SCAN_F1) + click(230, 221, 25) +
                         press(250, SCAN_F2) + "300 capture after\n";
  const std::string cap = test_temp_dir() + "/colour_cap";
  std::string err;
  ASSERT_EQ(run_sandbox("colour", in, 310, "STARWAKE_CAPTURE='" + cap + "'", &err), 0) << err;
  Frame before(cap + "/before.pcx"), after(cap + "/after.pcx");
  ASSERT_TRUE(before.ok && after.ok);
  // The speed box at the left and the clock at the bottom right.
  auto count = [](const Frame& f, uint8_t colour) {
    return count_in(f, colour, 25, 165, 100, 195) + count_in(f, colour, 580, 455, 640, 480);
  };
  constexpr uint8_t FIRST = 135, NEXT = 167;  // the first two colours of the HUD's list
  EXPECT_GT(count(before, FIRST), 50);
  EXPECT_EQ(count(before, NEXT), 0);
  EXPECT_GT(count(after, NEXT), 50);
  EXPECT_EQ(count(after, FIRST), 0);
}

// The race course off the player's bow: forty steps of set speed straight ahead through its
// three checkpoint frames. The first makes the second the target and starts the clock, the
// second the third, and the last shows the lap time in the cockpit's message box (F1 opens
// the cockpit before it). The flight log and the CRCs of the captures are pinned; the
// first, while the craft speeds up to its set speed, shows the set speed's label above the
// current speed's (the two were drawn over each other).
TEST(Golden, ThePlayerFliesTheRaceCourse) {
  std::string in = press(27, SCAN_ESC);
  for (int i = 0; i < 40; i++) in += press(60 + 2 * i, SCAN_EQUALS);
  in += "300 capture speeds\n520 capture course\n" + press(600, SCAN_F1) + "740 capture lap\n";
  const std::string log = test_temp_dir() + "/race.flightlog", cap = test_temp_dir() + "/race_cap";
  std::string err;
  ASSERT_EQ(run_sandbox("race", in, 760, "STARWAKE_FLIGHTLOG='" + log + "' STARWAKE_CAPTURE='" + cap + "'", &err), 0)
      << err;
  const std::string flown = read_text(log);
  std::string text = flown;
  for (const char* name : {"course", "lap", "speeds"}) {
    Frame f(cap + "/" + name + ".pcx");
    ASSERT_TRUE(f.ok) << name;
    char line[64];
    snprintf(line, sizeof line, "%s %08x\n", name, os_crc32(f.pixels.data(), f.pixels.size()));
    text += line;
  }
  expect_golden(text, "sandbox_race.flightlog");
  if (updating()) GTEST_SKIP() << "golden race log written";

  // The log alone: a capture's CRC line could read as a frame.
  std::map<int, FlightLine> f = parse_flight_log(flown);
  ASSERT_TRUE(f.count(150) && f.count(700)) << text;
  EXPECT_EQ(f[150].target, "none") << "before the first checkpoint";
  // Where the target moves on: the checkpoints lie at z 8000, 16000 and 22000 and are passed
  // within 4000 of them.
  int to_second = 0, to_third = 0;
  for (const auto& [frame, line] : f) {
    if (!to_second && line.target == "cp_2") to_second = frame;
    if (!to_third && line.target == "cp_3") to_third = frame;
  }
  ASSERT_GT(to_second, 0);
  ASSERT_GT(to_third, to_second);
  EXPECT_GT(f[to_second].pos[2], 4000.0);
  EXPECT_LT(f[to_second - 50].pos[2], 8000.0);
  EXPECT_GT(f[to_third].pos[2], 12000.0);
  EXPECT_EQ(f.rbegin()->second.target, "cp_3") << "the last checkpoint has no next";
  EXPECT_GT(f.rbegin()->second.pos[2], 18000.0) << "past the last";
}

// The palette column of a frame log as runs of frames with the same palette.
struct PaletteRun {
  int first, last;
  std::string palette;
};
std::vector<PaletteRun> palette_runs(const std::string& framelog) {
  std::vector<PaletteRun> runs;
  for (const std::string& l : split_lines(framelog)) {
    std::istringstream line(l);
    int frame;
    std::string pixels, palette;
    line >> frame >> pixels >> palette;
    if (runs.empty() || runs.back().palette != palette)
      runs.push_back({frame, frame, palette});
    else
      runs.back().last = frame;
  }
  return runs;
}

// Remote control, take, fly and hand back: the fighter lifts its nose clear of the craft
// round the station, G twice selects the remote probe and Space launches it: the player
// flies the probe (its camera in the remote view's green palette, the own craft waiting
// where it is), the arrow key rolls it, and F1 (a change of screen) hands control back:
// the game's palette returns, F2 shows the fighter's view and Tab flies the fighter
// again. The frame log's palette column records the swap; the captures and the palette's
// runs are pinned.
TEST(Golden, TheProbeIsFlownByRemoteControlAndHandedBack) {
  constexpr int SCAN_G = 0x22, SCAN_DOWN = 0x50, SCAN_LEFT = 0x4B;
  std::string in = press(27, SCAN_ESC) + hold(60, 210, SCAN_DOWN) + "215 capture before\n";
  in += press(220, SCAN_G) + press(224, SCAN_G) + press(228, SCAN_SPACE) + "240 capture taken\n";
  in += hold(250, 290, SCAN_LEFT) + "300 capture flying\n";
  in += press(330, SCAN_F1) + "340 capture back\n" + press(350, SCAN_F2) + hold(370, 420, SCAN_TAB);
  in += "430 capture own\n";
  const std::string cap = test_temp_dir() + "/remote_cap", frames = test_temp_dir() + "/remote.framelog",
                    flight = test_temp_dir() + "/remote.flightlog";
  std::string err;
  ASSERT_EQ(run_sandbox(
                "remote", in, 440,
                "STARWAKE_CAPTURE='" + cap + "' STARWAKE_FRAMELOG='" + frames + "' STARWAKE_FLIGHTLOG='" + flight + "'",
                &err),
            0)
      << err;

  // The palette in force, frame by frame, as runs: the game's, the remote view's, the game's.
  const std::vector<PaletteRun> runs = palette_runs(read_text(frames));
  ASSERT_EQ(runs.size(), 3u) << "the game's palette, the remote one, the game's again";
  EXPECT_EQ(runs[0].palette, runs[2].palette);
  EXPECT_GT(runs[1].first, 228) << "taken at the launch";
  EXPECT_LE(runs[1].first, 235);
  EXPECT_GT(runs[1].last, 330) << "handed back by F1";
  EXPECT_LE(runs[1].last, 336);

  std::string golden;
  for (const PaletteRun& r : runs)
    golden += "palette " + r.palette + " frames " + std::to_string(r.first) + "-" + std::to_string(r.last) + "\n";
  const char* const shots[] = {"before", "taken", "flying", "back", "own"};
  std::map<std::string, Frame> got;
  for (const char* name : shots) {
    got.emplace(name, Frame(cap + "/" + name + ".pcx"));
    ASSERT_TRUE(got.at(name).ok) << name;
    char line[64];
    snprintf(line, sizeof line, "%s %08x\n", name, os_crc32(got.at(name).pixels.data(), got.at(name).pixels.size()));
    golden += line;
  }
  expect_golden(golden, "sandbox_remote.txt");
  if (updating()) GTEST_SKIP() << "golden remote-control run written";
  EXPECT_NE(got.at("taken").pixels, got.at("flying").pixels) << "the probe flies on";

  // The fighter waits while the probe flies, then flies again once it is handed back.
  std::map<int, FlightLine> f = parse_flight_log(read_text(flight));
  ASSERT_TRUE(f.count(200) && f.count(250) && f.count(350)) << read_text(flight);
  for (int i = 0; i < 3; i++) EXPECT_NEAR(f[250].pos[i], f[200].pos[i], 1.0) << "the fighter waits, axis " << i;
  EXPECT_GT(f.rbegin()->second.speed, 100.0) << "Tab flies the fighter again";
}

// A remote probe launched straight ahead, among the drifting targets and the craft round
// the station, soon bursts: its end hands control back to the fighter (the game's palette
// returns with no key pressed) and Tab flies the fighter.
TEST(Golden, ARemoteProbeThatBurstsHandsControlBack) {
  constexpr int SCAN_G = 0x22;
  std::string in = press(27, SCAN_ESC) + press(60, SCAN_G) + press(64, SCAN_G) + press(68, SCAN_SPACE);
  in += hold(150, 200, SCAN_TAB);
  const std::string frames = test_temp_dir() + "/burst.framelog", flight = test_temp_dir() + "/burst.flightlog";
  std::string err;
  ASSERT_EQ(
      run_sandbox("burst", in, 220, "STARWAKE_FRAMELOG='" + frames + "' STARWAKE_FLIGHTLOG='" + flight + "'", &err), 0)
      << err;
  const std::vector<PaletteRun> runs = palette_runs(read_text(frames));
  ASSERT_EQ(runs.size(), 3u) << "the remote palette came and went";
  EXPECT_EQ(runs[0].palette, runs[2].palette);
  EXPECT_GT(runs[1].first, 68);
  EXPECT_LT(runs[1].last, 140) << "the probe's end handed control back";
  std::map<int, FlightLine> f = parse_flight_log(read_text(flight));
  ASSERT_FALSE(f.empty());
  EXPECT_GT(f.rbegin()->second.speed, 100.0) << "the fighter is flown again";
}

}  // namespace

namespace {

// The side panels on the view the player flies on: F5 the tactical display (rings and the
// wireframes of the sandbox's objects from the camera behind the craft, the HUD over it
// once the camera has settled), followed as the craft turns; F3 the log page, F4 the
// objectives panel; F6 closes them with a blank frame, and the world shows again.
TEST(Golden, TheTacticalDisplayShowsInFlight) {
  struct Step {
    int frame, key;
    const char* name;
  };
  const Step steps[] = {{140, SCAN_F5, "tactical"}, {200, 0, "tactical_turned"},      {260, SCAN_F3, "log"},
                        {300, SCAN_F4, "goals"},    {340, SCAN_F5, "tactical_again"}, {380, SCAN_F6, "closed"}};
  std::string in = press(27, SCAN_ESC) + hold(150, 200, 0x4B);  // the Left arrow turns the craft
  for (const Step& s : steps) {
    if (s.key) in += press(s.frame - 20, s.key);
    in += std::to_string(s.frame) + " capture " + s.name + "\n";
  }
  in += "361 capture blank\n";  // the frame after F6
  const std::string cap = test_temp_dir() + "/tactical_cap";
  std::string err;
  ASSERT_EQ(run_sandbox("tactical", in, 390, "STARWAKE_CAPTURE='" + cap + "'", &err), 0) << err;
  std::map<std::string, Frame> frames;
  std::string crcs;
  for (const Step& s : steps) {
    Frame f(cap + "/" + s.name + ".pcx");
    ASSERT_TRUE(f.ok) << s.name;
    char line[64];
    snprintf(line, sizeof line, "%s %08x\n", s.name, os_crc32(f.pixels.data(), f.pixels.size()));
    crcs += line;
    frames.emplace(s.name, std::move(f));
  }
  expect_golden(crcs, "sandbox_tactical.crc");
  if (updating()) GTEST_SKIP() << "golden tactical CRCs written";

  auto count = [](const Frame& f, uint8_t colour) {
    int n = 0;
    for (uint8_t p : f.pixels) n += p == colour;
    return n;
  };
  constexpr uint8_t RING = 133, EQUATOR = 64;
  for (const char* name : {"tactical", "tactical_turned", "tactical_again"}) {
    EXPECT_GT(count(frames.at(name), RING), 2000) << name << ": the rings";
    EXPECT_GT(count(frames.at(name), EQUATOR), 200) << name << ": the equator";
  }
  EXPECT_LT(count(frames.at("closed"), RING), 200) << "the world again";
  const Frame blank(cap + "/blank.pcx");
  ASSERT_TRUE(blank.ok);
  EXPECT_EQ(lit_in(blank, 220, 150, 620, 420), 0) << "F6: a blank frame before the world shows again";
  EXPECT_GT(lit_in(frames.at("closed"), 0, 0, 640, 480), lit_in(blank, 0, 0, 640, 480) * 3);
  EXPECT_NE(frames.at("tactical").pixels, frames.at("tactical_turned").pixels) << "the camera turned with the craft";
  EXPECT_LT(count(frames.at("log"), RING), 200);
  EXPECT_LT(count(frames.at("goals"), RING), 200);
}

}  // namespace

// A movie in a hypertext page: on the cockpit's page, the link to the jump points and the
// page's down arrow show the radar clip playing in its frame below the picture (the sweep
// moves between two frames), while the rest of the page stands.
TEST(Golden, APagesMoviePlaysInItsFrame) {
  const std::string in = press(27, SCAN_ESC) + press(220, SCAN_F1) + click(258, 70, 226) + click(278, 379, 306) +
                         "300 capture a\n340 capture b\n";
  const std::string cap = test_temp_dir() + "/page_movie_cap";
  std::string err;
  ASSERT_EQ(run_sandbox("page_movie", in, 350, "STARWAKE_CAPTURE='" + cap + "'", &err), 0) << err;
  Frame a(cap + "/a.pcx"), b(cap + "/b.pcx");
  ASSERT_TRUE(a.ok && b.ok);
  EXPECT_GT(lit_in(a, 30, 146, 144, 147), 100) << "the movie's frame";
  EXPECT_GT(changed_in(a, b, 32, 148, 142, 230), 100) << "the movie plays";
  EXPECT_EQ(changed_in(a, b, 30, 100, 380, 130), 0) << "the text above it stands";
}

// A mission's create_field with no operands fills the level with its two dust fields, whose
// pieces and craft the contact list then holds: in a copy of the data whose sandbox asks
// for them the list outgrows its seven rows (its scroll bar shows a thumb), as it does not
// in the sandbox itself.
TEST(Golden, TheLevelsDustFieldsJoinTheContacts) {
  const std::string data = test_temp_dir() + "/dust_data";
  test_copy_folder(k_data, data);
  ASSERT_EQ(test_run("sed -i 's/^switch_screen \"flight_full\"$/&\\ncreate_field/' '" + data + "/scripts/sandbox.scr'"),
            0);
  auto thumb = [](const std::string& dir, const std::string& name) {
    const std::string cap = test_temp_dir() + "/" + name;
    const std::string in = test_write_file(name + ".txt", press(27, SCAN_ESC) + "150 capture f\n");
    EXPECT_EQ(test_run("cd '" + dir + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + cap +
                       "/player' STARWAKE_FRAMES=160 STARWAKE_CAPTURE='" + cap + "' STARWAKE_INPUT='" + in + "' '" +
                       k_game + "' sandbox.scr 2>/dev/null"),
              0);
    Frame f(cap + "/f.pcx");
    return f.ok ? lit_in(f, 201, 44, 206, 128) : -1;
  };
  EXPECT_GT(thumb(data, "dust_run"), 20) << "the contacts outgrow the rows";
  EXPECT_EQ(thumb(k_data, "no_dust_run"), 0) << "the sandbox's own contacts fit them";
}

// A page's link that plays a movie full screen: on the cockpit's page, the story's link
// plays the opening film over the whole screen (doubled, black below it, in the film's
// palette); at its end the story page is back as it was. Clicked again, the film plays
// again, and a click stops it at once.
TEST(Golden, APagesLinkPlaysAMovieFullScreen) {
  std::string in = press(27, SCAN_ESC) + press(220, SCAN_F1) + click(258, 70, 242) + "276 capture page\n";
  in += click(278, 300, 166) + "340 capture film\n460 capture back\n";
  in += click(470, 300, 166) + "500 capture again\n" + click(510, 320, 240) + "530 capture stopped\n";
  const std::string cap = test_temp_dir() + "/full_movie_cap", frames = test_temp_dir() + "/full_movie.framelog";
  std::string err;
  ASSERT_EQ(
      run_sandbox("full_movie", in, 540, "STARWAKE_CAPTURE='" + cap + "' STARWAKE_FRAMELOG='" + frames + "'", &err), 0)
      << err;
  std::map<std::string, Frame> f;
  for (const char* name : {"page", "film", "back", "again", "stopped"}) {
    f.emplace(name, Frame(cap + "/" + name + ".pcx"));
    ASSERT_TRUE(f.at(name).ok) << name;
  }
  auto page_equal = [](const Frame& a, const Frame& b) {
    for (int y = 62; y < 330; y++)
      for (int x = 22; x < 395; x++)
        if (a.at(x, y) != b.at(x, y)) return false;
    return true;
  };
  for (const char* name : {"film", "again"}) {
    EXPECT_GT(lit_in(f.at(name), 0, 0, 640, 400), 100000) << name << ": the film fills the screen's top";
    EXPECT_EQ(lit_in(f.at(name), 0, 400, 640, 480), 0) << name << ": black below it";
  }
  EXPECT_TRUE(page_equal(f.at("page"), f.at("back"))) << "the page is back at the film's end";
  EXPECT_TRUE(page_equal(f.at("page"), f.at("stopped"))) << "and after a click stopped it";
  // The film's palette holds from the frame after the click to its end, and again from the
  // second click until the click that stopped it.
  const std::vector<PaletteRun> runs = palette_runs(read_text(frames));
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[1].palette, runs[3].palette);
  EXPECT_EQ(runs[0].palette, runs[2].palette);
  EXPECT_EQ(runs[2].palette, runs[4].palette);
  EXPECT_GT(runs[1].last - runs[1].first, 100) << "the whole film";
  EXPECT_LT(runs[3].last, 515) << "the click stopped it";
}
