// The console and the guide overlays through the game binary: Shift+F5 opens it over the console mission
// (data/scripts/console.scr), and a click on each of its twelve order buttons gives the
// fighter's pilot its goal and the autopilot flies it, read from the flight log (the goal
// slot and behaviour while the autopilot flies, the range to the drone, the speed). The
// console's frame is pinned by its CRC; rewrite it after a change made on purpose with
//   STARWAKE_UPDATE_GOLDEN=1 build/bin/test_e2e --gtest_filter='Golden.TheConsole*'
// and look at the capture (STARWAKE_KEEP_TEST_FILES=1 keeps it) before committing it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os_headless.h"
#include "tests/support/game_capture.h"
#include "tests/support/support.h"

namespace {

const std::string k_game = std::string(SW_BIN_DIR) + "/starwake";
const std::string k_data = std::string(SW_BIN_DIR) + "/../data";
const std::string k_golden = std::string(SW_FIXTURES) + "/e2e/golden/console.crc";
const std::string k_golden_guides = std::string(SW_FIXTURES) + "/e2e/golden/guides.crc";

// The log's game frames start this many presented frames after the input script's.
constexpr int FRAME_LAG = 40;
constexpr int WINDOW = 150;  // presented frames each order flies

int run_mission(const char* mission, const std::string& run, const std::string& input, int frames,
                const std::string& extra, std::string* err) {
  const std::string dir = test_temp_dir() + "/" + run;
  std::filesystem::create_directories(dir);
  const std::string input_path = test_write_file(run + "/input.txt", input);
  const int rc = test_run("cd '" + k_data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + dir +
                          "/player' XDG_CONFIG_HOME='" + dir + "/config' STARWAKE_FRAMES=" + std::to_string(frames) +
                          " STARWAKE_INPUT='" + input_path + "' " + extra + " '" + k_game + "' " + mission + " 2>'" +
                          dir + "/err.txt'");
  *err = read_text(dir + "/err.txt");
  return rc;
}

// A log line's numbers by their labels; goal and behaviour -1 while the autopilot is off.
struct Line {
  double speed = 0, range = 0;
  int shots = 0, goal = -1, beh = -1;
};

std::map<int, Line> parse(const std::string& text) {
  std::map<int, Line> out;
  for (const std::string& l : split_lines(text)) {
    std::istringstream in(l);
    std::string word;
    int frame = 0;
    in >> word >> frame;
    if (word != "frame") continue;
    Line f;
    while (in >> word) {
      if (word == "speed") in >> f.speed;
      if (word == "range") in >> f.range;
      if (word == "shots") in >> f.shots;
      if (word == "goal") in >> f.goal;
      if (word == "beh") in >> f.beh;
    }
    out[frame] = f;
  }
  return out;
}

// The centre of order button n (1..12): three rows of four under the view.
void button_centre(int n, int* x, int* y) {
  *x = 6 + 78 * ((n - 1) % 4) + 38;
  *y = 306 + 22 * ((n - 1) / 4) + 9;
}

// Shift+F5 opens the console; each order is clicked in turn and flies for a while. The
// orders come in an order in which each finds something to do: the approach closes on the
// drone to the order distance, the follow keeps it, the full stop brakes, the pursuit
// closes in, the orbit exit's move comes to rest, the match keeps pace, dropping the drive
// slows, the fly-to heads for the drone and the attack fires on it. The turret fight (the
// fighter has no turrets), the docking (the drone has no ports) and the formation under
// drive (the drone flies without its drive) find nothing to do: the autopilot gives the
// controls back at once.
TEST(Golden, TheConsoleOrdersAreFlownByTheAutopilot) {
  const int orders[] = {2, 7, 9, 3, 1, 10, 11, 6, 4, 8, 5, 12};
  const int behaviours[13] = {0, 65, 46, 49, 59, 13, 47, 18, 28, 66, 69, 68, 70};
  constexpr int FIRST = 110;
  std::string in = "27 key down 1\n28 key up 1\n60 key down 0x2A\n61 key down 0x3F\n62 key up 0x3F\n63 key up 0x2A\n";
  in += "100 capture console\n";
  for (int i = 0; i < 12; i++) {
    int x, y, f = FIRST + WINDOW * i;
    button_centre(orders[i], &x, &y);
    in += std::to_string(f) + " mouse move " + std::to_string(x) + " " + std::to_string(y) + "\n";
    in += std::to_string(f + 1) + " mouse down left\n" + std::to_string(f + 2) + " mouse up left\n";
    if (orders[i] == 2) in += std::to_string(f + 140) + " capture approach\n";
  }
  const int frames = FIRST + WINDOW * 12 + 10;
  const std::string log = test_temp_dir() + "/console.flightlog", cap = test_temp_dir() + "/console_cap";
  std::string err;
  ASSERT_EQ(run_mission("console.scr", "console", in, frames,
                        "STARWAKE_FLIGHTLOG='" + log + "' STARWAKE_CAPTURE='" + cap + "'", &err),
            0)
      << err;

  Frame shot(cap + "/approach.pcx");
  ASSERT_TRUE(shot.ok);
  char crc[64];
  snprintf(crc, sizeof crc, "approach %08x\n", os_crc32(shot.pixels.data(), shot.pixels.size()));
  if (getenv("STARWAKE_UPDATE_GOLDEN")) {
    std::ofstream(k_golden) << crc;
    GTEST_SKIP() << "golden console CRC written";
  }
  EXPECT_EQ(std::string(crc), read_text(k_golden)) << "the console's frame during the approach";

  const std::map<int, Line> f = parse(read_text(log));
  // The log's lines within order i's window (its first and last).
  auto window = [&](int i, Line* first, Line* last, std::vector<Line>* all) {
    const int from = FIRST + WINDOW * i - FRAME_LAG + 5, to = from + WINDOW - 10;
    bool any = false;
    for (const auto& [frame, line] : f) {
      if (frame < from || frame > to) continue;
      if (!any) *first = line;
      *last = line;
      all->push_back(line);
      any = true;
    }
    return any;
  };
  for (int i = 0; i < 12; i++) {
    const int n = orders[i];
    Line a, z;
    std::vector<Line> all;
    ASSERT_TRUE(window(i, &a, &z, &all)) << n;
    const bool nothing_to_do = n == 8 || n == 5 || n == 12;
    if (nothing_to_do) {
      for (const Line& l : all) EXPECT_EQ(l.goal, -1) << "order " << n << ": the autopilot gave the controls back";
      continue;
    }
    EXPECT_EQ(a.goal, 1) << "order " << n << " flies goal slot 1";
    EXPECT_EQ(a.beh, behaviours[n]) << "order " << n;
    switch (n) {
      case 2: EXPECT_LT(z.range, a.range - 5000.0) << "the approach closes on the drone"; break;
      case 7: EXPECT_NEAR(z.range, 10000.0, 2000.0) << "the follow keeps the order distance"; break;
      case 9:
      case 1:
      case 11: EXPECT_LT(z.speed, a.speed * 0.5) << "order " << n << " brakes"; break;
      case 3: EXPECT_LT(z.range, 10000.0) << "the pursuit closes in"; break;
      case 10: EXPECT_GT(z.speed, 500.0) << "the match keeps pace with the drone"; break;
      case 6: EXPECT_GT(z.speed, 1000.0) << "the fly-to heads for the drone"; break;
      case 4: EXPECT_GT(z.shots, a.shots) << "the attack fires"; break;
      default: break;
    }
  }
}

// The guide overlays through the game: the grid, the trail and the axis cross hang round
// a beacon drifting up across the fighter's bow, just beyond the edge of the fighter's
// cell of space; Tab flies the fighter over the edge and the floating origin moves the
// world back by a whole cell (the flight log's position falls from 1e8 to near 0). The
// frames before and after the shift are pinned, looked at: the three keep to the beacon,
// and the trail's ladder runs on unbroken from the samples taken before the shift.
TEST(Golden, TheGuidesFollowTheBeaconAcrossAShiftOfTheOrigin) {
  std::string in = "27 key down 1\n28 key up 1\n80 key down 0x0F\n130 key up 0x0F\n";
  const char* const shots[] = {"before", "after", "later"};
  const int at[] = {230, 300, 500};
  for (int i = 0; i < 3; i++) in += std::to_string(at[i]) + " capture " + shots[i] + "\n";
  const std::string log = test_temp_dir() + "/guides.flightlog", cap = test_temp_dir() + "/guides_cap";
  std::string err;
  ASSERT_EQ(run_mission("guides.scr", "guides", in, 510,
                        "STARWAKE_FLIGHTLOG='" + log + "' STARWAKE_CAPTURE='" + cap + "'", &err),
            0)
      << err;
  std::string crcs;
  std::vector<Frame> frames;
  for (const char* name : shots) {
    frames.emplace_back(cap + "/" + name + ".pcx");
    ASSERT_TRUE(frames.back().ok) << name;
    char line[64];
    snprintf(line, sizeof line, "%s %08x\n", name, os_crc32(frames.back().pixels.data(), frames.back().pixels.size()));
    crcs += line;
  }
  if (getenv("STARWAKE_UPDATE_GOLDEN")) {
    std::ofstream(k_golden_guides) << crcs;
    GTEST_SKIP() << "golden guide CRCs written";
  }
  EXPECT_EQ(crcs, read_text(k_golden_guides));

  // The shift happened between the first two captures (game frames some 40 behind).
  double before = 0, after = 0;
  for (const std::string& l : split_lines(read_text(log))) {
    std::istringstream line(l);
    std::string word;
    int frame = 0;
    double x, y, z;
    line >> word >> frame >> word >> word >> word >> x >> y >> z;
    if (frame == 150) before = z;
    if (frame == 250) after = z;
  }
  EXPECT_GT(before, 9.99e7) << "short of the edge";
  EXPECT_LT(after, 1000.0) << "the world moved back by a cell";
  auto count = [](const Frame& f, uint8_t colour) {
    int n = 0;
    for (uint8_t p : f.pixels) n += p == colour;
    return n;
  };
  constexpr uint8_t GRID = 64, TRAIL = 132;
  for (const Frame& f : frames) EXPECT_GT(count(f, GRID), 300) << "the grid and the cross";
  // The ladder grows as the beacon drifts on, across the shift too: the samples taken
  // before it are still drawn where they were.
  EXPECT_GT(count(frames[0], TRAIL), 500);
  EXPECT_GT(count(frames[1], TRAIL), count(frames[0], TRAIL));
  EXPECT_GT(count(frames[2], TRAIL), count(frames[1], TRAIL));
}

}  // namespace
