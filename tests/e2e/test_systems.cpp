// The ship-systems screen flown through the game binary in the repair bay
// (data/scripts/repairs.scr): F9 opens it over the fighter's schematic, T selects the
// next system and the view closes in on it with its name, the repair lists show, the
// scanner's row dragged onto the first repair slot takes the slot, the repair runs, and a
// click where the power bus and the lower turret overlap picks the turret (the smaller
// piece); the detail block in the schematic's corner names and gauges each system as it
// is selected (the main engine, the comms, the scanner, the turret); Leave goes back to
// the front end. The captures' CRCs are pinned in
// tests/fixtures/e2e/golden/systems_screen.crc; after a change made on purpose look at the frames
// (STARWAKE_KEEP_TEST_FILES=1 keeps them) and rewrite the file with
//   STARWAKE_UPDATE_GOLDEN=1 build/bin/test_e2e --gtest_filter='Golden.TheShipSystems*'
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/os_headless.h"
#include "tests/support/game_capture.h"
#include "tests/support/game_input.h"
#include "tests/support/support.h"

namespace {

const std::string k_game = std::string(SW_BIN_DIR) + "/starwake";
const std::string k_data = std::string(SW_BIN_DIR) + "/../data";
const std::string k_golden = std::string(SW_FIXTURES) + "/e2e/golden/systems_screen.crc";

constexpr int SCAN_ESC = 1, SCAN_T = 0x14, SCAN_F9 = 0x43;

// A click whose press comes one frame after the move.
std::string quick_click(int frame, int x, int y) {
  return std::to_string(frame) + " mouse move " + std::to_string(x) + " " + std::to_string(y) + "\n" +
         std::to_string(frame + 1) + " mouse down left\n" + std::to_string(frame + 2) + " mouse up left\n";
}

// Runs the game over the mission with the input for the frames, reads the captures named
// and gives their CRCs, one line each; false (with a failure) when the run or a capture fails.
bool run_captures(const std::string& mission, const std::string& in, int frame_count,
                  const std::vector<const char*>& names, std::map<std::string, Frame>* frames, std::string* crcs) {
  const std::string dir = test_temp_dir() + "/" + mission;
  std::filesystem::create_directories(dir + "/cap");
  const std::string input = test_write_file(mission + "_input.txt", in);
  const int rc =
      test_run("cd '" + k_data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + dir +
               "/player' STARWAKE_FRAMES=" + std::to_string(frame_count) + " STARWAKE_CAPTURE='" + dir +
               "/cap' STARWAKE_INPUT='" + input + "' '" + k_game + "' " + mission + ".scr 2>'" + dir + "/err.txt'");
  EXPECT_EQ(rc, 0) << read_text(dir + "/err.txt");
  if (rc != 0) return false;
  for (const char* n : names) {
    frames->emplace(n, Frame(dir + "/cap/" + n + ".pcx"));
    EXPECT_TRUE(frames->at(n).ok) << n;
    if (!frames->at(n).ok) return false;
    char line[64];
    std::snprintf(line, sizeof line, "%s %08x\n", n,
                  os_crc32(frames->at(n).pixels.data(), frames->at(n).pixels.size()));
    *crcs += line;
  }
  return true;
}

TEST(Golden, TheShipSystemsScreenSelectsRepairsAndPicks) {
  const std::vector<const char*> names = {"systems", "zoomed", "lists", "dropped", "repairing", "picked", "left"};
  std::string in = press(27, SCAN_ESC) + press(40, SCAN_F9) + "80 capture systems\n";
  in += press(90, SCAN_T) + "130 capture zoomed\n";
  in += quick_click(140, 520, 62) + "150 capture lists\n";  // "Repair lists"
  // The scanner, the tenth row of the first group's list, dragged onto the first slot.
  in += "160 mouse move 40 161\n161 mouse down left\n163 mouse move 60 360\n165 mouse up left\n";
  in += "170 capture dropped\n300 capture repairing\n";
  // The schematic alone again; a click on empty map sends the view home; then a click on
  // the lower turret where it lies over the power bus.
  in += quick_click(310, 520, 44) + quick_click(320, 30, 300) + quick_click(380, 254, 176) + "440 capture picked\n";
  // Leave goes back to the front end.
  in += quick_click(450, 530, 464) + "490 capture left\n";

  std::map<std::string, Frame> frames;
  std::string crcs;
  ASSERT_TRUE(run_captures("repairs", in, 500, names, &frames, &crcs));
  if (std::getenv("STARWAKE_UPDATE_GOLDEN")) {
    std::ofstream(k_golden) << crcs;
    GTEST_SKIP() << "golden CRCs written";
  }
  EXPECT_EQ(crcs, read_text(k_golden));

  // The schematic fills its view; the zoomed view differs; the lists cover its top.
  EXPECT_GT(lit_in(frames.at("systems"), 6, 38, 492, 318), 2000);
  EXPECT_NE(frames.at("systems").pixels, frames.at("zoomed").pixels);
  EXPECT_GT(lit_in(frames.at("lists"), 14, 54, 494, 182), lit_in(frames.at("zoomed"), 14, 54, 494, 182));
  // The first slot's row changes with the drop and again as the repair runs.
  auto slot_differs = [&](const char* a, const char* b) {
    for (int y = 339; y < 383; y++)
      for (int x = 5; x < 124; x++)
        if (frames.at(a).at(x, y) != frames.at(b).at(x, y)) return true;
    return false;
  };
  EXPECT_TRUE(slot_differs("lists", "dropped"));
  EXPECT_TRUE(slot_differs("dropped", "repairing"));
  EXPECT_NE(frames.at("picked").pixels, frames.at("repairing").pixels);
  // The main menu's first button frame (colour 150) stands where the schematic was.
  EXPECT_EQ(frames.at("left").at(300, 186), 150) << "the front end's main menu";
  EXPECT_NE(frames.at("picked").at(300, 186), 150);
}

// The read-outs scene (data/scripts/readouts.scr): the plot of the selected system's value
// history (the damaged main engine spinning up again) moves on between two frames, and the
// icon grabbed with its runs is drawn by them, its black keyed out. Pinned in
// tests/fixtures/e2e/golden/readouts.crc after a look at the frames.
TEST(Golden, TheReadOutsPlotTheSelectedSystemAndDrawAGrabbedIcon) {
  const std::string golden = std::string(SW_FIXTURES) + "/e2e/golden/readouts.crc";
  std::map<std::string, Frame> frames;
  std::string crcs;
  ASSERT_TRUE(run_captures("readouts", press(27, SCAN_ESC) + "150 capture early\n300 capture later\n", 310,
                           {"early", "later"}, &frames, &crcs));
  if (std::getenv("STARWAKE_UPDATE_GOLDEN")) {
    std::ofstream(golden) << crcs;
    GTEST_SKIP() << "golden CRCs written";
  }
  EXPECT_EQ(crcs, read_text(golden));
  // The plot's columns (520..621, 60..119) move on; the icon's keyed black shows the view.
  auto plot_differs = [&] {
    for (int y = 61; y < 119; y++)
      for (int x = 521; x < 621; x++)
        if (frames.at("early").at(x, y) != frames.at("later").at(x, y)) return true;
    return false;
  };
  EXPECT_TRUE(plot_differs());
  EXPECT_GT(lit_in(frames.at("later"), 540, 140, 603, 155), 20);
}

// The gunship's sight (data/scripts/gunsight.scr): the class-7 craft's sight carries the
// start-up's outline, four bars of a broken ring round the centre in the sight's colour,
// and with the nearest contact taken (N) the heading tape and the pitch ladder show.
// Pinned in tests/fixtures/e2e/golden/gunsight.crc after a look at the frame.
TEST(Golden, AClassSevenCraftsSightCarriesItsOutline) {
  const std::string golden = std::string(SW_FIXTURES) + "/e2e/golden/gunsight.crc";
  constexpr int SCAN_N = 0x31;
  std::map<std::string, Frame> frames;
  std::string crcs;
  ASSERT_TRUE(run_captures("gunsight", press(27, SCAN_ESC) + press(60, SCAN_N) + "200 capture sight\n", 210, {"sight"},
                           &frames, &crcs));
  if (std::getenv("STARWAKE_UPDATE_GOLDEN")) {
    std::ofstream(golden) << crcs;
    GTEST_SKIP() << "golden CRCs written";
  }
  EXPECT_EQ(crcs, read_text(golden));
  // Each bar of the ring is a rectangle drawn in one colour, the HUD's, over the dark view:
  // its long edges run unbroken.
  const Frame& f = frames.at("sight");
  const uint8_t c = f.at(305, 205);
  EXPECT_NE(c, f.at(320, 207)) << "the ring stands out from the view";
  struct Edge {
    int x0, y0, x1, y1;
  };
  const Edge edges[] = {{305, 205, 335, 205}, {305, 275, 335, 275}, {285, 225, 285, 255}, {355, 225, 355, 255}};
  for (const Edge& e : edges)
    for (int y = e.y0; y <= e.y1; y++)
      for (int x = e.x0; x <= e.x1; x++) EXPECT_EQ(f.at(x, y), c) << x << ", " << y;
}

// Defend the Station: while Control's lines type into the message box, the ship-systems
// screen (F9) shows them over its schematic; the weapons screen (F8) keeps them to its main
// view, since its small systems view has no room for the box.
TEST(Game, TheDialoguesLinesShowOverTheSystemsSchematic) {
  constexpr int SCAN_F8 = 0x42, WHITE = 31;
  // The screen the key opens as the lines type, in a run of its own.
  auto screen = [](const std::string& name, int key) {
    const GameRun run = run_captured(
        name, "m02.scr", press(27, SCAN_ESC) + press(60, SCAN_ESC) + press(100, key) + "250 capture lines\n", 260);
    EXPECT_EQ(run.rc, 0) << run.err;
    return std::make_unique<Frame>(run.dir + "/lines.pcx");
  };
  const auto lines = screen("lines_systems", SCAN_F9), small = screen("lines_weapons", SCAN_F8);
  ASSERT_TRUE(lines->ok && small->ok);
  EXPECT_GT(count_in(*lines, WHITE, 15, 60, 375, 100), 100) << "the lines over the schematic";
  EXPECT_EQ(count_in(*small, WHITE, 512, 405, 640, 480), 0) << "nothing over the buttons by the small view";
}

}  // namespace
