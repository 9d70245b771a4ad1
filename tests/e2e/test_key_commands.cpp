// Key commands through the game binary: the pause key shows the pause picture until P
// comes again, and then the flight goes on.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/pcx.h"

#include "tests/support/game_capture.h"
#include "tests/support/game_input.h"
#include "tests/support/support.h"

namespace {

const std::string k_game = std::string(SW_BIN_DIR) + "/starwake";
const std::string k_data = std::string(SW_BIN_DIR) + "/../data";
constexpr int SCAN_P = 0x19;

// Runs a mission script headless with the input, the captures in the run's folder.
int run(const std::string& name, const std::string& script, const std::string& input, int frames, std::string* err,
        const std::string& data = k_data) {
  const std::string dir = test_temp_dir() + "/" + name;
  std::filesystem::create_directories(dir);
  const std::string in = test_write_file(name + "/input.txt", input);
  const int rc = test_run("cd '" + data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + dir +
                          "/player' STARWAKE_FRAMES=" + std::to_string(frames) + " STARWAKE_CAPTURE='" + dir +
                          "' STARWAKE_INPUT='" + in + "' '" + k_game + "' " + script + " 2>'" + dir + "/err.txt'");
  *err = read_text(dir + "/err.txt");
  return rc;
}

// The palette a capture was taken in, as its red, green and blue bytes.
std::string capture_palette(const std::string& path) {
  Picture picture{};
  Palette palette{};
  std::vector<uint8_t> pixels(640 * 480);
  if (!pcx_read(path.c_str(), &picture, &palette, pixels.data(), (int32_t)pixels.size())) return "";
  std::string rgb;
  for (const PaletteEntry& e : palette.entries) rgb += {(char)e.red, (char)e.green, (char)e.blue};
  return rgb;
}

}  // namespace

TEST(KeyCommands, PauseShowsThePausePictureUntilPComesAgain) {
  std::string err;
  const std::string in =
      press(60, SCAN_P) + "65 capture paused\n" + "90 capture still\n" + press(100, SCAN_P) + "110 capture after\n";
  ASSERT_EQ(run("key_pause", "sandbox.scr", in, 120, &err), 0) << err;
  const std::string dir = test_temp_dir() + "/key_pause";
  Frame paused(dir + "/paused.pcx"), still(dir + "/still.pcx"), after(dir + "/after.pcx"),
      picture(k_data + "/pause.pcx");
  ASSERT_TRUE(paused.ok && still.ok && after.ok && picture.ok);
  EXPECT_EQ(paused.pixels, picture.pixels) << "the pause picture over the whole screen";
  EXPECT_EQ(still.pixels, picture.pixels) << "and held while the game waits";
  EXPECT_NE(after.pixels, picture.pixels) << "P again: the flight goes on";
  // The capture's palette is the display's: the picture's own while paused.
  EXPECT_EQ(capture_palette(dir + "/paused.pcx"), capture_palette(k_data + "/pause.pcx"));
}

// O in flight shows the options over the held flight; a choice changed there is saved
// when Esc goes back to the flight screen (here in a copy of the data's settings file).
TEST(KeyCommands, OptionsInFlightAreSavedOnTheWayBack) {
  const std::string data = test_temp_dir() + "/key_options_data";
  test_copy_folder(k_data, data);
  constexpr int SCAN_O = 0x18, SCAN_ESC = 0x01;
  std::string err;
  const std::string in = "30 capture before\n" + press(40, SCAN_O) + click(50, 455, 348) + "60 capture options\n" +
                         press(70, SCAN_ESC) + "80 capture back\n";
  ASSERT_EQ(run("key_options", "sandbox.scr", in, 90, &err, data), 0) << err;
  const std::string dir = test_temp_dir() + "/key_options";
  Frame before(dir + "/before.pcx"), options(dir + "/options.pcx"), back(dir + "/back.pcx");
  ASSERT_TRUE(before.ok && options.ok && back.ok);
  EXPECT_NE(options.pixels, before.pixels) << "the options screen shows";
  EXPECT_NE(back.pixels, options.pixels) << "and Esc leaves it";
  const std::string text = read_text(data + "/scripts/settings.scr");
  EXPECT_NE(text.find("setting \"invert_pitch\" 1\n"), std::string::npos) << text;
}

// Esc skips the briefing of Through the Gate; a second Esc just after it (pressed twice, or
// as the briefing ended by itself) must not end the mission, while an Esc later in the
// flight does: the debriefing then waits, and a key once it is typed ends the mission (its
// event log saved).
TEST(KeyCommands, EscJustAfterTheBriefingDoesNotEndTheMission) {
  constexpr int SCAN_ESC = 0x01, SCAN_SPACE = 0x39;
  struct Case {
    const char* name;
    int second_esc;
    bool ended;
  } cases[] = {{"esc_twice", 64, false}, {"esc_later", 400, true}};
  for (const Case& c : cases) {
    std::string err;
    const std::string in = press(27, SCAN_ESC) + press(60, SCAN_ESC) + press(c.second_esc, SCAN_ESC) +
                           "300 capture flight\n" + press(1500, SCAN_SPACE);
    ASSERT_EQ(run(c.name, "m01.scr", in, 1600, &err), 0) << err;
    const std::string log = test_temp_dir() + "/" + c.name + "/player/starwake/log.htm";
    EXPECT_EQ(std::filesystem::exists(log), c.ended) << c.name;
  }
}

// Through the Gate's briefing played to its end shows the objectives over the cockpit's
// page; the story waits under them until Esc closes them, and the flight goes on in the
// full view.
TEST(KeyCommands, TheObjectivesFollowTheBriefingUntilEsc) {
  constexpr int SCAN_ESC = 0x01;
  std::string err;
  const std::string in = press(27, SCAN_ESC) + "1300 capture goals\n1380 capture still\n" + press(1400, SCAN_ESC) +
                         "1450 capture flight\n";
  ASSERT_EQ(run("briefing_goals", "m01.scr", in, 1460, &err), 0) << err;
  const std::string dir = test_temp_dir() + "/briefing_goals";
  Frame goals(dir + "/goals.pcx"), still(dir + "/still.pcx"), flight(dir + "/flight.pcx");
  ASSERT_TRUE(goals.ok && still.ok && flight.ok);
  // The objectives panel's rule under its title runs across the page at y 117 in colour 166.
  auto rule = [](const Frame& f) { return count_in(f, 166, 50, 117, 370, 118); };
  EXPECT_EQ(rule(goals), 320) << "the objectives over the page";
  EXPECT_EQ(rule(still), 320) << "still shown: the story waits under them";
  EXPECT_LT(rule(flight), 20) << "Esc: the flight in the full view";
}

// The cockpit's Next and Done buttons page Through the Gate's briefing on at once, as
// Enter does: a click a page, its line cut short, and after the third the objectives show.
TEST(KeyCommands, TheMessageButtonsPageTheBriefingOn) {
  const struct {
    const char* name;
    int x;
  } buttons[] = {{"next_button", 548}, {"done_button", 596}};
  constexpr int SCAN_ESC = 0x01;
  for (const auto& b : buttons) {
    std::string err;
    const std::string in = press(27, SCAN_ESC) + click(117, b.x, 24) + click(125, b.x, 24) + "130 capture page\n" +
                           click(133, b.x, 24) + "150 capture goals\n";
    ASSERT_EQ(run(b.name, "m01.scr", in, 155, &err), 0) << err;
    const std::string dir = test_temp_dir() + "/" + b.name;
    Frame page(dir + "/page.pcx"), goals(dir + "/goals.pcx");
    ASSERT_TRUE(page.ok && goals.ok) << b.name;
    // The objectives panel's rule under its title, at y 117 in colour 166.
    EXPECT_LT(count_in(page, 166, 50, 117, 370, 118), 20) << b.name << ": two clicks, the last page";
    EXPECT_GT(drawn_in(page, 26, 243, 396, 326), 20) << b.name << ": its line typed in the box";
    EXPECT_EQ(count_in(goals, 166, 50, 117, 370, 118), 320) << b.name << ": the third ends the briefing";
  }
}

// Close (or F6) with no message shown closes the panels and calls the mission's briefing
// again: it plays on the cockpit with the message buttons, the world held, until Close
// stops it and the flight goes on.
TEST(KeyCommands, CloseWithNoMessageShowsTheBriefingAgain) {
  constexpr int SCAN_ESC = 0x01, SCAN_F1 = 0x3b, SCAN_F6 = 0x40, SCAN_TAB = 0x0f;
  std::string err;
  const std::string in = press(27, SCAN_ESC) + press(60, SCAN_ESC) + press(80, SCAN_F1) + "98 capture cockpit\n" +
                         press(100, SCAN_F6) + "130 capture again\n" + hold(131, 160, SCAN_TAB) + "160 capture held\n" +
                         click(170, 174, 24) + hold(180, 240, SCAN_TAB) + "185 capture flight\n" +
                         "240 capture later\n";
  ASSERT_EQ(run("close_again", "m01.scr", in, 245, &err), 0) << err;
  const std::string dir = test_temp_dir() + "/close_again";
  Frame cockpit(dir + "/cockpit.pcx"), again(dir + "/again.pcx"), held(dir + "/held.pcx"), flight(dir + "/flight.pcx"),
      later(dir + "/later.pcx");
  ASSERT_TRUE(cockpit.ok && again.ok && held.ok && flight.ok && later.ok);
  // Next and Done show at the top right while a message shows.
  auto buttons = [](const Frame& f) { return drawn_in(f, 530, 16, 618, 34); };
  EXPECT_EQ(buttons(cockpit), 0);
  EXPECT_GT(buttons(again), 50) << "the briefing plays again";
  EXPECT_GT(drawn_in(again, 26, 243, 396, 326), 20) << "its first line typed in the box";
  // The craft's range to Vega in the contact rows does not change while the world is held,
  // and does once the flight goes on.
  EXPECT_EQ(changed_in(again, held, 402, 206, 620, 240), 0) << "Tab under the briefing: the world is held";
  EXPECT_EQ(buttons(flight), 0) << "Close: the briefing stops";
  EXPECT_GT(changed_in(flight, later, 402, 206, 620, 240), 0) << "and the craft flies on";
}
