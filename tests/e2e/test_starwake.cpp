// The game binary run whole on the headless back end, from its data folder (the build's
// build/data, or a copy of it that a test changes).
//
// The runs are deterministic: the headless clock moves on by a fixed 20 ms at each
// present, input comes from a script keyed to frame numbers, and the game draws with its
// own generator. The click run's frame log is compared with a golden file; after a change
// that alters what is drawn, regenerate it with
//   STARWAKE_UPDATE_GOLDEN=1 build/bin/test_e2e --gtest_filter='*ClickingQuit*'
// and look at the new frames (STARWAKE_KEEP_TEST_FILES=1 keeps the captures) before
// committing it. The fonts are rendered from the system's DejaVu fonts, so another
// FreeType may need a new golden file.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gfx/pcx.h"
#include "platform/os_headless.h"
#include "tests/support/game_capture.h"
#include "tests/support/game_input.h"
#include "tests/support/support.h"

extern char** environ;

namespace {

const std::string k_game = std::string(SW_BIN_DIR) + "/starwake";
const std::string k_data = std::string(SW_BIN_DIR) + "/../data";
const std::string k_golden = std::string(SW_FIXTURES) + "/e2e/quit_click.framelog";
const std::string k_front_end_golden = std::string(SW_FIXTURES) + "/e2e/front_end_campaign.framelog";

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The pixel CRC of a frame-log line ("frame pixels palette").
std::string pixel_crc(const std::string& line) {
  std::istringstream in(line);
  std::string frame, crc;
  in >> frame >> crc;
  return crc;
}

std::string hex_crc(const std::vector<uint8_t>& pixels) {
  char buf[16];
  snprintf(buf, sizeof buf, "%08x", os_crc32(pixels.data(), pixels.size()));
  return buf;
}

// A shell command running the game headless in the folder, with the player's files in
// the test's own folder. The demo flight is named as the main script; with no main
// script (an empty one) the game starts into the front end.
std::string game_command(const std::string& dir, const std::string& env, const std::string& main = "demo01.scr") {
  return "cd '" + dir + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + test_temp_dir() + "/player' " + env +
         " '" + k_game + "' " + main;
}

// A copy of the data folder that a test may change.
std::string data_copy(const std::string& name) {
  std::string dir = test_temp_dir() + "/" + name;
  test_copy_folder(k_data, dir);
  return dir;
}

// The demo's buttons and the input that presses them.
// The intro movie starts at frame 26 of every boot; Esc just after skips it, and the
// demo screen follows.
constexpr const char* k_skip_intro = "27 key down 1\n28 key up 1\n";
constexpr const char* k_click_hello = "40 mouse move 220 442\n42 mouse down left\n43 mouse up left\n";
constexpr const char* k_click_quit = "80 mouse move 420 442\n82 mouse down left\n83 mouse up left\n";
constexpr const char* k_any_key = "90 key down 57\n91 key up 57\n";

TEST(Game, StartsIntoTheTitleTheLoadingBarAndTheDemoScreen) {
  std::string log = test_temp_dir() + "/frames.log", cap = test_temp_dir() + "/boot";
  // Frame 0 is presented before the first event can enter; frame 1 is the title's second page.
  std::string input =
      test_write_file("boot.txt", std::string("1 capture title\n3 capture bar\n") + k_skip_intro + "40 capture demo\n");
  ASSERT_EQ(test_run(game_command(k_data, "STARWAKE_FRAMES=300 STARWAKE_FRAMELOG=" + log + " STARWAKE_INPUT=" + input +
                                              " STARWAKE_CAPTURE=" + cap)),
            0);
  std::vector<std::string> lines = read_lines(log);
  ASSERT_EQ(lines.size(), 300u);

  Frame title_file(k_data + "/title.pcx"), title(cap + "/title.pcx"), bar(cap + "/bar.pcx"), demo(cap + "/demo.pcx");
  ASSERT_TRUE(title_file.ok && title.ok && bar.ok && demo.ok);
  EXPECT_EQ(title.pixels, title_file.pixels) << "the title picture fills the first frames";
  EXPECT_EQ(pixel_crc(lines[0]), hex_crc(title_file.pixels));

  // The loading bar is drawn over the title, in its rectangle only.
  const int changed = changed_in(bar, title, 20, 467, 620, 477);
  EXPECT_GT(changed, 0) << "the bar shows";
  EXPECT_EQ(changed_in(bar, title, 0, 0, 640, 480), changed) << "nothing else of the title changes";

  // The demo screen: the screen panel's colour, the text panel's frame, text in the Quit button.
  EXPECT_EQ(demo.at(3, 3), 177);
  EXPECT_EQ(demo.at(300, 60), 150);
  EXPECT_GT(lit_in(demo, 354, 424, 486, 460), 20) << "the Quit button has its text";
  EXPECT_EQ(lines.back().substr(0, 4), "299 ");
}

TEST(Game, ClickingQuitShowsTheEndPictureAndExits) {
  std::string log = test_temp_dir() + "/quit.log";
  std::string input = test_write_file("quit.txt", std::string(k_skip_intro) + k_click_hello + k_click_quit + k_any_key);
  ASSERT_EQ(
      test_run(game_command(k_data, "STARWAKE_FRAMES=1000 STARWAKE_FRAMELOG=" + log + " STARWAKE_INPUT=" + input)), 0);
  std::string got = read_text(log);
  if (getenv("STARWAKE_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(std::filesystem::path(k_golden).parent_path());
    std::ofstream(k_golden) << got;
    GTEST_SKIP() << "golden file written: " << k_golden;
  }
  std::string golden = read_text(k_golden);
  ASSERT_FALSE(golden.empty()) << k_golden << " is missing (STARWAKE_UPDATE_GOLDEN=1 makes it)";
  EXPECT_EQ(got, golden);

  // The run ended on the click, well before the frame limit, with the end picture shown.
  std::vector<std::string> lines = read_lines(log);
  EXPECT_LT(lines.size(), 100u);
  Frame end_file(k_data + "/end.pcx");
  ASSERT_TRUE(end_file.ok);
  bool end_shown = false;
  for (const std::string& l : lines) end_shown |= pixel_crc(l) == hex_crc(end_file.pixels);
  EXPECT_TRUE(end_shown);
  // The shutdown saved the player's files.
  struct stat st;
  EXPECT_EQ(stat((test_temp_dir() + "/player/starwake").c_str(), &st), 0);
}

// The demo screen's Briefing button starts the three-page briefing: its first page types
// its line beside the radar clip; Enter goes on to the second page, Backspace back to the
// first, Esc skips the rest. Each step shows a frame of its own, and the demo screen
// goes on afterwards (Quit still ends the flight).
TEST(Game, TheBriefingPagesWithNextBackAndSkip) {
  std::string log = test_temp_dir() + "/brief.log", cap = test_temp_dir() + "/brief_cap";
  std::string input = test_write_file(
      "brief.txt", std::string(k_skip_intro) +
                       "100 mouse move 560 442\n102 mouse down left\n103 mouse up left\n"
                       "300 key down 28\n301 key up 28\n380 key down 14\n381 key up 14\n"
                       "440 key down 1\n441 key up 1\n"
                       "500 mouse move 420 442\n502 mouse down left\n503 mouse up left\n600 key down 28\n");
  ASSERT_EQ(test_run(game_command(k_data, "STARWAKE_FRAMES=1000 STARWAKE_FRAMELOG=" + log + " STARWAKE_INPUT=" + input +
                                              " STARWAKE_CAPTURE=" + cap)),
            0);
  std::vector<std::string> lines;
  std::istringstream in(read_text(log));
  for (std::string l; std::getline(in, l);) lines.push_back(l.substr(l.find(' ') + 1, 8));
  ASSERT_GT(lines.size(), 500u);
  // Before the block, the first page, the second page, the first again, after the skip.
  const int at[] = {90, 290, 370, 430, 490};
  for (int i = 0; i < 5; i++)
    for (int j = i + 1; j < 5; j++) EXPECT_NE(lines[at[i]], lines[at[j]]) << at[i] << " and " << at[j];
  EXPECT_LT(lines.size(), 1000u) << "Quit ended the flight after the briefing";
}

// Esc ends the demo's flight, once a second has passed since the intro gave the screen
// back (an Esc as the intro ends is taken as meant for the intro).
TEST(Game, EscEndsTheFlightAsWell) {
  std::string log = test_temp_dir() + "/esc.log";
  std::string input =
      test_write_file("esc.txt", std::string(k_skip_intro) + "100 key down 1\n101 key up 1\n110 key down 57\n");
  ASSERT_EQ(
      test_run(game_command(k_data, "STARWAKE_FRAMES=1000 STARWAKE_FRAMELOG=" + log + " STARWAKE_INPUT=" + input)), 0);
  std::vector<std::string> lines = read_lines(log);
  EXPECT_GE(lines.size(), 102u);
  EXPECT_LT(lines.size(), 120u);
}

TEST(Game, AStartupScriptWithAnErrorStopsWithItsLine) {
  struct Case {
    const char* script;
    const char* edit;  // sed expression
    const char* expect;
  };
  const Case cases[] = {
      {"display.scr", "3i set_display_mode game_palette", "scripts\\display.scr:3: set_display_mode:"},
      {"fonts.scr", "$a goto nowhere", "label \"nowhere\" is never defined"},
      {"screens.scr", "2i widget_frame top_left", "scripts\\screens.scr:2:"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string dir = data_copy("bad" + std::to_string(n++));
    ASSERT_EQ(test_run("sed -i '" + std::string(c.edit) + "' '" + dir + "/scripts/" + c.script + "'"), 0);
    std::string err = test_temp_dir() + "/err.txt";
    EXPECT_EQ(test_run(game_command(dir, "STARWAKE_FRAMES=100") + " 2>'" + err + "'"), 3) << c.script;
    std::string text = read_text(err);
    EXPECT_NE(text.find(c.expect), std::string::npos) << text;
  }
}

TEST(Game, AMissionScriptsMistakesStopTheGameWithTheirLineOrAreLogged) {
  struct Case {
    std::string edit;  // sed expression on the main script
    int exit_code;
    const char* expect;  // in standard error
  };
  const std::string at = "scripts\\demo01.scr:3: ";
  const Case cases[] = {
      {"3i top: add top 1", 3, "\"top\" is a label; add cannot give it a number"},
      {"3i spin: goto spin", 3, "the script ran 20000000 cells without yielding"},
      {"3i demo_quit:", 3, "\"demo_quit\" cannot be a label: the start-up scripts use the name"},
      {"3i wait", 3, "wait: a number expected, found the end of the line"},
      {"3i show_text \"" + std::string(600, 'x') + "\"", 3, "the line is longer than 511 characters"},
      {"3i #include demo01.scr", 3, "the file includes itself"},
      {"3i wiat 100", 0, "\"wiat\" is no command, label or variable; the line passes over it\n    wiat 100"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string dir = data_copy("mistake" + std::to_string(n++));
    ASSERT_EQ(test_run("sed -i '" + c.edit + "' '" + dir + "/scripts/demo01.scr'"), 0);
    std::string err = test_temp_dir() + "/mistake.txt";
    EXPECT_EQ(test_run(game_command(dir, "STARWAKE_FRAMES=60") + " 2>'" + err + "'"), c.exit_code) << c.edit;
    std::string text = read_text(err);
    EXPECT_NE(text.find(at + c.expect), std::string::npos) << c.edit << "\n" << text;
  }
  // A byte-order mark before the first line's comment is no part of it.
  std::string dir = data_copy("mistake_bom");
  ASSERT_EQ(test_run("sed -i '1s/^/\xef\xbb\xbf/' '" + dir + "/scripts/demo01.scr'"), 0);
  std::string err = test_temp_dir() + "/bom.txt";
  EXPECT_EQ(test_run(game_command(dir, "STARWAKE_FRAMES=60") + " 2>'" + err + "'"), 0);
  EXPECT_EQ(read_text(err).find("is no command"), std::string::npos) << read_text(err);
}

TEST(Game, AMissingStartupScriptIsNamed) {
  for (const char* script : {"boot.scr", "display.scr", "fonts.scr"}) {
    std::string dir = data_copy(std::string("missing_") + script);
    std::filesystem::remove(dir + "/scripts/" + script);
    std::string err = test_temp_dir() + "/missing.txt";
    EXPECT_EQ(test_run(game_command(dir, "STARWAKE_FRAMES=50") + " 2>'" + err + "'"), 3) << script;
    EXPECT_NE(read_text(err).find(std::string("scripts\\") + script), std::string::npos) << read_text(err);
  }
}

// A message file dropped into the game's folder during a flight shows in the message box
// within a second, and is taken away.
TEST(Game, ADropInMessageFileIsShownInTheMessageBox) {
  const std::string dir = data_copy("message"), cap = test_temp_dir() + "/message_cap";
  std::filesystem::create_directories(cap + "/plain");
  std::filesystem::create_directories(cap + "/msg");
  const std::string input = test_write_file("message.txt", std::string(k_skip_intro) + "200 capture shown\n");
  ASSERT_EQ(test_run(game_command(k_data,
                                  "STARWAKE_FRAMES=202 STARWAKE_CAPTURE='" + cap + "/plain' STARWAKE_INPUT=" + input)),
            0);
  { std::ofstream(dir + "/starwake.msg") << "Control: a message from the drop-in file."; }
  ASSERT_EQ(
      test_run(game_command(dir, "STARWAKE_FRAMES=202 STARWAKE_CAPTURE='" + cap + "/msg' STARWAKE_INPUT=" + input)), 0);
  EXPECT_FALSE(std::filesystem::exists(dir + "/starwake.msg")) << "the file is taken";
  Frame plain(cap + "/plain/shown.pcx"), shown(cap + "/msg/shown.pcx");
  ASSERT_TRUE(plain.ok && shown.ok);
  EXPECT_NE(plain.pixels, shown.pixels) << "the message shows";
}

TEST(Game, ADroppedScriptRunsBetweenFramesFromItsHostPath) {
  // A good script replaces the level and the run goes on; its banner changes the frames.
  std::string good = test_write_file("drop/good.scr", "show_banner \"Dropped in\" 2000\nloop:\nwait 50\ngoto loop\n");
  std::string log_plain = test_temp_dir() + "/plain.log", log_drop = test_temp_dir() + "/drop.log";
  std::string skip = test_write_file("skip.txt", k_skip_intro);
  ASSERT_EQ(
      test_run(game_command(k_data, "STARWAKE_FRAMES=80 STARWAKE_FRAMELOG=" + log_plain + " STARWAKE_INPUT=" + skip)),
      0);
  std::string input = test_write_file("drop.txt", std::string(k_skip_intro) + "20 drop " + good + "\n");
  ASSERT_EQ(
      test_run(game_command(k_data, "STARWAKE_FRAMES=80 STARWAKE_FRAMELOG=" + log_drop + " STARWAKE_INPUT=" + input)),
      0);
  std::vector<std::string> plain = read_lines(log_plain), dropped = read_lines(log_drop);
  ASSERT_EQ(plain.size(), 80u);
  ASSERT_EQ(dropped.size(), 80u);
  for (int i = 0; i < 20; i++) EXPECT_EQ(plain[i], dropped[i]) << i;
  EXPECT_NE(plain[79], dropped[79]);

  // An error in a dropped script is reported with its host path and line.
  std::string bad = test_write_file("drop/bad.scr", "; dropped\nwidget_panel top_left\n");
  std::string err = test_temp_dir() + "/drop_err.txt";
  input = test_write_file("drop_bad.txt", "20 drop " + bad + "\n");
  EXPECT_EQ(test_run(game_command(k_data, "STARWAKE_FRAMES=80 STARWAKE_INPUT=" + input) + " 2>'" + err + "'"), 3);
  EXPECT_NE(read_text(err).find(bad + ":2:"), std::string::npos) << read_text(err);
}

// The pictures of a frame log in the order shown, each once however long it stood.
std::vector<std::string> pictures_shown(const std::string& log) {
  std::vector<std::string> shown;
  std::istringstream in(log);
  std::string frame, picture, palette;
  while (in >> frame >> picture >> palette)
    if (shown.empty() || shown.back() != picture) shown.push_back(picture);
  return shown;
}

// The two further display back ends show the demo as the exclusive one does. The
// windowed one presents a single buffer: it shows the exclusive one's pictures in their
// order, but for the few that the exclusive one drew over two pages across a flip. The
// device back end flips pages that each start as the frame last shown, so it shows what
// the windowed one shows, movies included, through to the end picture after the level's
// release. Each names the back end chosen on standard error.
TEST(Game, TheFurtherDisplayBackEndsShowTheDemoAsTheMainOne) {
  // Without the intro there is nothing for Esc to skip: it would end the flight.
  std::string clicks = std::string(k_click_hello) + k_click_quit + k_any_key;
  std::string input_still = test_write_file("backends_still.txt", clicks);
  std::string input_movies = test_write_file("backends.txt", k_skip_intro + clicks);
  std::string still = data_copy("no_movies");
  ASSERT_EQ(test_run("rm -r '" + still + "/movies'"), 0);
  auto run = [&](const std::string& dir, const std::string& option, const std::string& name) {
    const std::string& input = dir == still ? input_still : input_movies;
    std::string log = test_temp_dir() + "/" + name + ".log", out;
    EXPECT_EQ(
        test_run_output(game_command(dir, "STARWAKE_FRAMES=1000 STARWAKE_FRAMELOG=" + log + " STARWAKE_INPUT=" + input,
                                     option + " demo01.scr"),
                        &out),
        0)
        << option << ": " << out;
    if (!option.empty()) {
      EXPECT_NE(out.find("display: the " + name.substr(0, name.find('_')) + " back end"), std::string::npos) << out;
    }
    return read_text(log);
  };
  std::string main_still = run(still, "", "exclusive_still");
  ASSERT_GT(read_lines(test_temp_dir() + "/exclusive_still.log").size(), 60u);
  std::string window_still = run(still, "-windowdisplay", "window_still");
  std::vector<std::string> main_shown = pictures_shown(main_still), window_shown = pictures_shown(window_still);
  ASSERT_EQ(window_shown.size(), main_shown.size());
  int differ = 0;
  for (size_t i = 0; i < main_shown.size(); i++) differ += window_shown[i] != main_shown[i];
  EXPECT_LT(differ, 8) << "only the pictures of a page drawn across a flip differ";
  EXPECT_EQ(window_shown.back(), main_shown.back());
  EXPECT_EQ(run(still, "-devicedisplay", "device_still"), window_still);
  std::string window = run(k_data, "-windowdisplay", "window");
  EXPECT_NE(pictures_shown(window), window_shown) << "the movies play on it";
  std::string device = run(k_data, "-devicedisplay", "device");
  EXPECT_EQ(device, window);
  ASSERT_FALSE(device.empty());
  EXPECT_EQ(pictures_shown(device).back(), main_shown.back()) << "the end picture";
}

TEST(Game, TheVideoListPlaysItsMoviesAndEnds) {
  // The time limit only stops a run that hangs.
  std::string log = test_temp_dir() + "/videolist.log";
  ASSERT_EQ(test_run("timeout 20 sh -c \"" + game_command(k_data, "STARWAKE_FRAMELOG=" + log, "-videolist") + "\""), 0);
  // The intro (3 s, its own palette) and then the clip (2 s, the fixed colour palette),
  // one frame a present of 20 ms, between a black frame at the start and one at the end.
  std::vector<std::string> lines = read_lines(log);
  std::vector<std::pair<std::string, int>> runs;
  for (const std::string& l : lines) {
    std::string pal = l.substr(l.rfind(' ') + 1);
    if (runs.empty() || runs.back().first != pal) runs.push_back({pal, 0});
    runs.back().second++;
  }
  ASSERT_GE(runs.size(), 3u) << read_text(log);
  EXPECT_NEAR(runs[runs.size() - 3].second, 150, 3);
  EXPECT_NEAR(runs[runs.size() - 2].second, 100, 4);

  // A list whose first file is missing does not start: the program ends with the reason.
  std::string dir = data_copy("videolist_missing");
  ASSERT_EQ(test_run("rm -r '" + dir + "/movies'"), 0);
  std::string err = test_temp_dir() + "/videolist_err.txt";
  EXPECT_EQ(
      test_run("timeout 20 sh -c \"" + game_command(dir, "STARWAKE_FRAMES=50", "-videolist") + "\" 2>'" + err + "'"),
      1);
  EXPECT_NE(read_text(err).find("movies/intro.mkv"), std::string::npos) << read_text(err);
}

TEST(Game, BadEnvironmentFailsWithAReason) {
  std::string input = test_write_file("bad.txt", "0 key sideways 1\n");
  std::string err = test_temp_dir() + "/err.txt";
  EXPECT_NE(test_run(game_command(k_data, "STARWAKE_FRAMES=5 STARWAKE_INPUT=" + input) + " 2>" + err), 0);
  EXPECT_NE(read_text(err).find("bad.txt:1"), std::string::npos) << read_text(err);
}

// Starts the game headless from the data folder without waiting for it, with the
// player's files in the folder given; its frame log is log.
pid_t spawn_game(const std::string& log, const std::string& player_dir) {
  std::vector<std::string> env_strings;
  // The variables set below replace any the test itself runs with: the first of two
  // entries of one name is the one a program reads.
  for (char** e = environ; *e; e++) {
    std::string entry = *e;
    if (entry.rfind("STARWAKE_PLATFORM=", 0) == 0 || entry.rfind("STARWAKE_FRAMELOG=", 0) == 0 ||
        entry.rfind("XDG_DATA_HOME=", 0) == 0)
      continue;
    env_strings.push_back(entry);
  }
  env_strings.push_back("STARWAKE_PLATFORM=headless");
  env_strings.push_back("STARWAKE_FRAMELOG=" + log);
  env_strings.push_back("XDG_DATA_HOME=" + player_dir);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(k_game.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, k_data.c_str());
  pid_t pid = -1;
  if (posix_spawn(&pid, k_game.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits until the game has presented some frames (it holds the lock and runs its frames by then).
bool wait_for_frames(const std::string& log) {
  for (int i = 0; i < 1000 && read_lines(log).size() < 10; i++) usleep(10000);
  return read_lines(log).size() >= 10;
}

TEST(Game, ASecondCopyEndsAtOnce) {
  std::string log = test_temp_dir() + "/first.log";
  pid_t first = spawn_game(log, test_temp_dir() + "/player");
  ASSERT_GT(first, 0);
  ASSERT_TRUE(wait_for_frames(log));
  EXPECT_EQ(test_run(game_command(k_data, "STARWAKE_FRAMES=5") + " 2>/dev/null"), 2);
  kill(first, SIGTERM);
  int status;
  waitpid(first, &status, 0);
  // With the first copy gone the lock is free again.
  EXPECT_EQ(test_run(game_command(k_data, "STARWAKE_FRAMES=10")), 0);
}

TEST(Game, EndSignalsEndThroughTheNormalExitAndSaveThePlayersFiles) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    std::string player = test_temp_dir() + "/signal_" + std::to_string(sig);
    std::string log = player + ".log";
    pid_t game = spawn_game(log, player);
    ASSERT_GT(game, 0);
    ASSERT_TRUE(wait_for_frames(log)) << sig;
    kill(game, sig);
    int status = 0;
    ASSERT_EQ(waitpid(game, &status, 0), game);
    EXPECT_TRUE(WIFEXITED(status)) << sig << ": not ended by the signal itself";
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << sig;
    EXPECT_TRUE(std::filesystem::exists(player + "/starwake/records.rec")) << sig;
    EXPECT_TRUE(std::filesystem::exists(player + "/starwake/pilot0.plt")) << sig;
  }
}

}  // namespace

namespace {

// How many times the text occurs in the whole.
int count_of(const std::string& whole, const std::string& text) {
  int n = 0;
  for (size_t at = whole.find(text); at != std::string::npos; at = whole.find(text, at + 1)) n++;
  return n;
}

TEST(Game, SilentFailuresAreNamedWithTheFileAndTheFault) {
  struct Case {
    const char* name;
    const char* setup;  // shell command run in the data copy
    std::string env;    // more environment, before the program
    const char* args;   // the command line
    int exit_code;
    std::vector<std::string> expect;  // each on standard error, `times` times
    int times = 1;
  };
  const std::string tmp = test_temp_dir();
  const std::string end_input = test_write_file("end_input.txt", std::string(k_skip_intro) + k_click_quit + k_any_key);
  const Case cases[] = {
      {"main",
       "true",
       "",
       "nosuch.scr",
       0,
       {"scripts\\nosuch.scr: the main script does not exist; the front end opens"}},
      {"font",
       "echo junk > panel.fnt",
       "",
       "",
       3,
       {"the font \"font_panel\" has no font: panel.fnt: the font image cannot be loaded: panel.fnt: file of 5 bytes"}},
      {"pictures",
       "echo junk > title.pcx && echo junk > end.pcx && echo junk > glow4.pcx",
       "STARWAKE_FRAMES=1000 STARWAKE_INPUT=" + end_input,
       "",
       0,
       {"title.pcx: the picture could not be read: title.pcx: too short",
        "end.pcx: the picture could not be read: ", "glow4.pcx: too short"}},
      {"wav", "echo junk > sound/ambient.wav", "", "", 0, {"sound\\ambient.wav: the sound cannot be loaded: "}},
      {"include",
       "sed -i '1i #include nothere.scr' scripts/demo01.scr",
       "",
       "",
       0,
       {"scripts\\demo01.scr:1: the included file \"nothere.scr\" is not found"}},
      {"named",
       "sed -i '1i declare_resource p t\\nload_resource p \"nopic.pcx\" pcx_picture\\n"
       "load_resource t \"text\\\\none.txt\" data_file' scripts/demo01.scr",
       "",
       "",
       0,
       {"nopic.pcx: the PCX picture cannot be loaded: the file is not found",
        "none.txt: the data file cannot be loaded: "}},
      {"pack", "echo junk > scripts.pak", "", "", 0, {"scripts.pak: not a pack"}},
      {"input", "true", "STARWAKE_INPUT=" + tmp, "", 1, {tmp + ": cannot read the input script (Is a directory)"}},
      {"framelog",
       "true",
       "STARWAKE_FRAMELOG=/dev/full",
       "",
       1,
       {"STARWAKE_FRAMELOG=/dev/full: cannot write the frame log (No space left on device)"}},
      {"lock",
       "mkdir -p ../cfg_lock/starwake/starwake.lock",
       "XDG_CONFIG_HOME=" + tmp + "/cfg_lock",
       "",
       1,
       {"the single-instance lock " + tmp + "/cfg_lock/starwake/starwake.lock cannot be made: Is a directory"}},
      // A second copy while one runs (the lock held for a while by the flock tool): it
      // says so in a message box (on standard error here) and ends.
      {"busy",
       "mkdir -p ../cfg_busy/starwake && (flock ../cfg_busy/starwake/starwake.lock sleep 10 >/dev/null 2>&1 &) && "
       "sleep 0.3",
       "XDG_CONFIG_HOME=" + tmp + "/cfg_busy",
       "",
       2,
       {"Starwake: Starwake is already running (" + tmp + "/cfg_busy/starwake/starwake.lock is locked)."}},
      {"save",
       "mkdir -p ../player_save/starwake/records.rec.tmp",
       "XDG_DATA_HOME=" + tmp + "/player_save",
       "",
       4,
       {tmp + "/player_save/starwake/records.rec.tmp: cannot create (Is a directory)"},
       2},  // the new records file made at start-up, and the exit save
  };
  for (const Case& c : cases) {
    std::string dir = data_copy(std::string("silent_") + c.name);
    ASSERT_EQ(test_run("cd '" + dir + "' && " + c.setup), 0) << c.name;
    std::string out;
    int code =
        test_run_output(game_command(dir, "STARWAKE_FRAMES=60 " + c.env, c.args[0] ? c.args : "demo01.scr"), &out);
    EXPECT_EQ(code, c.exit_code) << c.name << "\n" << out;
    for (const std::string& e : c.expect) EXPECT_EQ(count_of(out, e), c.times) << c.name << ": " << e << "\n" << out;
  }
}

// An author's mistakes in a copy of the data: a model of the later LightWave form, bad
// objective lines and a circle of prerequisites. The game names each with its file and
// flies on: the mission runs to its end of frames and the front end opens.
TEST(Game, AuthoringMistakesAreNamedAndTheGameGoesOn) {
  std::string dir = data_copy("authoring");
  ASSERT_EQ(test_run("printf LWO2 | dd of='" + dir + "/models/station.lwo' bs=1 seek=8 conv=notrunc 2>/dev/null"), 0);
  std::ofstream(dir + "/missions/goals01.txt", std::ios::app) << "abc:Dock at once\r\n7:\r\n2:Answer again\r\n";
  ASSERT_EQ(test_run("sed -i 's/^2,2,\\(.*\\),0,1,0,0,0,/2,2,\\1,0,3,0,0,0,/' '" + dir + "/missions/missions.csv'"), 0);
  std::string err = test_temp_dir() + "/authoring_err.txt";
  EXPECT_EQ(test_run(game_command(dir, "STARWAKE_FRAMES=300", "m01.scr") + " 2>'" + err + "'"), 0);
  std::string text = read_text(err);
  for (const char* expect : {
           "models\\station.lwo: an object of the later LWO2 form; the game reads the version-1 form, LWOB",
           "missions\\goals01.txt:4: \"abc\" is no objective id",
           "missions\\goals01.txt:5: objective 7 has no text; the line is skipped",
           "missions\\goals01.txt:6: objective id 2 is given twice; the line is skipped",
       })
    EXPECT_NE(text.find(expect), std::string::npos) << expect << "\n" << text;
  EXPECT_EQ(test_run(game_command(dir, "STARWAKE_FRAMES=100", "") + " 2>'" + err + "'"), 0);
  text = read_text(err);
  EXPECT_NE(text.find("missions.csv: the missions in slots 2, 3 need each other in a circle; slot 2 is offered"),
            std::string::npos)
      << text;
}

// ---- The front end ---------------------------------------------------------------------------

// The game run headless into the front end from the data folder dir, with the player's
// files in player, the input script (written as input_name) and the captures in cap;
// standard error goes to err. Returns the exit code.
int run_front_end(const std::string& dir, const std::string& player, int frames, const std::string& input_name,
                  const std::string& in, const std::string& cap, const std::string& err = "/dev/null") {
  const std::string input = test_write_file(input_name, in);
  return test_run("cd '" + dir + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + player +
                  "' STARWAKE_FRAMES=" + std::to_string(frames) + " STARWAKE_CAPTURE='" + cap + "' STARWAKE_INPUT='" +
                  input + "' '" + k_game + "' 2>'" + err + "'");
}

// The first mission flown by keys, from the frame b that skips its briefing: Tab held out
// to the station, where the cockpit screen shows Control's question; the reply on row y
// clicked once both replies are offered; Tab held again on the full view until the craft
// is through Beta's Gate and in Tau. The debriefing shows from about b + 1500.
std::string first_mission_flight(int b, int reply_y) {
  auto tab = [](int frame, const char* what) { return std::to_string(frame) + " key " + what + " 15\n"; };
  return tab(b + 40, "down") + tab(b + 140, "up") + click(b + 640, 300, reply_y) + tab(b + 840, "down") +
         tab(b + 1300, "up");
}

int16_t le16(const std::vector<uint8_t>& b, size_t at) { return (int16_t)(b[at] | (b[at + 1] << 8)); }
int32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return (int32_t)(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | ((uint32_t)b[at + 3] << 24));
}

TEST(FrontEnd, ANewPilotFliesTheFirstMissionAndTheNextOneOpens) {
  std::string dir = test_temp_dir() + "/fe_player";
  std::string log = test_temp_dir() + "/fe.log", cap = test_temp_dir() + "/fe_cap";
  // Main menu, Enter: the pilot screen; click the name, clear it, type "Ace", Enter; Enter:
  // the missions; Enter: the first open mission flies; it ends won; any key after the end
  // picture; the mission screen again, where Down selects the next open mission.
  std::string in = press(40, 28) + click(56, 300, 200);
  for (int i = 0; i < 10; i++) in += press(64 + 2 * i, 14);
  in += press(90, 30, 'A') + press(92, 46, 'c') + press(94, 18, 'e') + "100 capture named\n";
  // The intro movie that follows the launch is skipped with Esc, and so is the mission's
  // briefing.
  in += press(110, 28) + press(120, 28) + "140 capture missions\n" + press(150, 28) + press(156, 1) +
        "190 capture briefing\n" + press(200, 1) + "250 capture flight\n";
  // The pilot flies out to the station, answers Control's question with the second reply
  // and flies on through the Gate; a key ends the debriefing.
  in += first_mission_flight(200, 358) + "1900 capture debriefing\n" + press(1970, 57);
  in += "2010 capture end\n" + press(2020, 57) + "2050 capture back\n" + press(2060, 80) + "2080 capture next\n";
  std::string input = test_write_file("fe_input.txt", in);
  ASSERT_EQ(test_run("cd '" + k_data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + dir +
                     "' STARWAKE_FRAMES=2100 STARWAKE_FRAMELOG=" + log + " STARWAKE_INPUT=" + input +
                     " STARWAKE_CAPTURE=" + cap + " '" + k_game + "'"),
            0);
  std::string got = read_text(log);
  if (getenv("STARWAKE_UPDATE_GOLDEN")) {
    std::ofstream(k_front_end_golden) << got;
  } else {
    EXPECT_EQ(got, read_text(k_front_end_golden)) << "STARWAKE_UPDATE_GOLDEN=1 makes " << k_front_end_golden;
  }
  std::vector<uint8_t> pilot = test_read_file(dir + "/starwake/pilot0.plt");
  ASSERT_EQ(pilot.size(), 1944u);
  EXPECT_STREQ(reinterpret_cast<const char*>(pilot.data()), "Ace");
  EXPECT_EQ(le16(pilot, 144 + 2 * 1), -1) << "mission 1 is done";
  EXPECT_EQ(le16(pilot, 144 + 2 * 2), 0);
  EXPECT_EQ(le16(pilot, 142), 1) << "one mission in the history";
  EXPECT_EQ(le16(pilot, 944), 1);
  EXPECT_EQ(le32(pilot, 1144 + 4 * 1), 250);
  EXPECT_EQ(le32(pilot, 134), 250);
  std::vector<uint8_t> records = test_read_file(dir + "/starwake/records.rec");
  ASSERT_EQ(records.size(), 820u);
  EXPECT_EQ(le32(records, 20 + 4 * 1), 250) << "the best score of mission 1";
  // The screens changed as the run went on: named, flying, the end picture, the missions.
  Frame missions(cap + "/missions.pcx"), flight(cap + "/flight.pcx"), end(cap + "/end.pcx"), back(cap + "/back.pcx"),
      next(cap + "/next.pcx"), end_file(k_data + "/end.pcx");
  ASSERT_TRUE(missions.ok && flight.ok && end.ok && back.ok && next.ok && end_file.ok);
  EXPECT_NE(flight.pixels, missions.pixels);
  EXPECT_EQ(end.pixels, end_file.pixels);
  EXPECT_NE(back.pixels, missions.pixels) << "the first mission is flown now";
  EXPECT_NE(next.pixels, back.pixels) << "Down selects the second mission";
}

// The intro movie that a launch from the mission screen plays fills only the top of the
// screen: the rows below it are black, not the mission screen's buttons, grid and footer.
TEST(FrontEnd, TheIntroMovieOfALaunchPlaysOnABlackScreen) {
  const std::string cap = test_temp_dir() + "/launch_movie_cap";
  const std::string in = press(40, 28) + press(60, 28) + press(80, 28) + "110 capture movie\n";
  ASSERT_EQ(run_front_end(k_data, test_temp_dir() + "/launch_movie_player", 120, "launch_movie.txt", in, cap), 0);
  Frame movie(cap + "/movie.pcx");
  ASSERT_TRUE(movie.ok);
  EXPECT_GT(lit_in(movie, 0, 0, 640, 400), 1000) << "the movie plays";
  EXPECT_EQ(lit_in(movie, 0, 400, 640, 480), 0) << "nothing of the mission screen below it";
}

// The name shown in the pilot's field is replaced by what the pilot types after clicking
// it (it was appended to "New Pilot").
TEST(FrontEnd, TypingAfterAClickOnThePilotsNameReplacesIt) {
  const std::string player = test_temp_dir() + "/name_player";
  std::string in = press(40, 28) + click(56, 300, 200) + press(70, 30, 'A') + press(72, 46, 'c') + press(74, 18, 'e') +
                   press(80, 28);
  ASSERT_EQ(run_front_end(k_data, player, 100, "name_input.txt", in, test_temp_dir() + "/name_cap"), 0);
  std::vector<uint8_t> pilot = test_read_file(player + "/starwake/pilot0.plt");
  ASSERT_EQ(pilot.size(), 1944u);
  EXPECT_STREQ(reinterpret_cast<const char*>(pilot.data()), "Ace");
}

// A press made in the frame in which the mouse came onto a button is that button's: the
// main menu's Options, with the mouse moved there from Quit in the same frame, opens the
// options screen as a click after the move does (it was Quit's, and the game ended).
TEST(FrontEnd, APressInTheFrameTheMouseArrivesIsTheNewButtons) {
  const std::string player = test_temp_dir() + "/flick_player", cap = test_temp_dir() + "/flick_cap";
  const std::string on_quit = "20 mouse move 320 413\n";
  const std::string flick = on_quit + "40 mouse move 320 288\n40 mouse down left\n42 mouse up left\n80 capture flick\n";
  const std::string settled = on_quit + click(40, 320, 288) + "80 capture settled\n";
  ASSERT_EQ(run_front_end(k_data, player, 100, "flick_input.txt", flick, cap), 0);
  ASSERT_EQ(run_front_end(k_data, player, 100, "settled_input.txt", settled, cap), 0);
  Frame a(cap + "/flick.pcx"), b(cap + "/settled.pcx");
  ASSERT_TRUE(a.ok) << "the game ended: the press went to Quit";
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(a.pixels, b.pixels) << "the options screen";
}

// A press where nothing is under the mouse goes to no widget: the main menu's screen edge
// (its outer pixels are no widget's), reached from Options or from Quit, leaves the menu as
// it is, held over frames or let go in its own frame (the press went to the button the
// mouse had left: Options opened, Quit ended the game).
TEST(FrontEnd, APressOnTheScreensEdgeGoesToNoButton) {
  const std::string player = test_temp_dir() + "/edge_player", cap = test_temp_dir() + "/edge_cap";
  const std::string left = "30 mouse move 0 300\n";
  ASSERT_EQ(run_front_end(k_data, player, 100, "edge_still.txt", left + "80 capture still\n", cap), 0);
  Frame still(cap + "/still.pcx");
  ASSERT_TRUE(still.ok);
  const struct { int button_y, release; } cases[] = {{288, 42}, {288, 40}, {413, 42}, {413, 40}};
  for (const auto& c : cases) {
    const std::string name = "edge" + std::to_string(c.button_y) + "_" + std::to_string(c.release);
    const std::string in = "20 mouse move 320 " + std::to_string(c.button_y) + "\n" + left + "40 mouse down left\n" +
                           std::to_string(c.release) + " mouse up left\n80 capture " + name + "\n";
    ASSERT_EQ(run_front_end(k_data, player, 100, name + ".txt", in, cap), 0);
    Frame f(cap + "/" + name + ".pcx");
    ASSERT_TRUE(f.ok) << name << ": the game ended, the press went to Quit";
    EXPECT_EQ(f.pixels, still.pixels) << name << ": the main menu stays";
  }
}

// The pilot screen turned to the next pilot (Down) shows its slot line on a still page:
// one of the flip chain's two buffers was painted while the turn ran, without the line,
// and the page flickered between the two (and stood without the line when the last
// present was that buffer's).
TEST(FrontEnd, TheNextPilotsPageStandsStillWithItsSlotLine) {
  const std::string log = test_temp_dir() + "/pilot_turn.log", cap = test_temp_dir() + "/pilot_turn_cap";
  const std::string input = test_write_file("pilot_turn.txt", press(40, 28) + press(70, 0x50) + "120 capture turned\n");
  ASSERT_EQ(test_run("cd '" + k_data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + test_temp_dir() +
                     "/pilot_turn_player' STARWAKE_FRAMES=130 STARWAKE_FRAMELOG=" + log + " STARWAKE_INPUT=" + input +
                     " STARWAKE_CAPTURE=" + cap + " '" + k_game + "'"),
            0);
  const std::vector<std::string> lines = read_lines(log);
  ASSERT_EQ(lines.size(), 130u);
  std::set<std::string> still;
  for (size_t i = 100; i < lines.size(); i++) still.insert(pixel_crc(lines[i]));
  EXPECT_EQ(still.size(), 1u) << "the page alternates between two pictures";
  Frame turned(cap + "/turned.pcx");
  ASSERT_TRUE(turned.ok);
  EXPECT_GT(drawn_in(turned, 120, 226, 520, 258), 150) << "Pilot slot 2";
}

TEST(FrontEnd, SettingsChangedOnTheOptionsScreenSurviveARestart) {
  std::string dir = data_copy("fe_settings");
  std::string cap = test_temp_dir() + "/fe_settings_cap";
  // Main menu: Options; click the View choice twice and Save; then Back.
  std::string in =
      click(40, 320, 288) + click(60, 450, 376) + click(70, 450, 376) + "90 capture changed\n" + click(100, 150, 438);
  std::string input = test_write_file("fe_settings.txt", in);
  std::string run = "cd '" + dir + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + test_temp_dir() +
                    "/fe_settings_player' STARWAKE_FRAMES=130 STARWAKE_CAPTURE=" + cap + " STARWAKE_INPUT=";
  ASSERT_EQ(test_run(run + input + " '" + k_game + "'"), 0);
  std::string text = read_text(dir + "/scripts/settings.scr");
  EXPECT_NE(text.find("setting \"view\" 2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("; The player's settings."), std::string::npos) << "the file's other lines stay";
  // The second run reads the file at start-up: the options screen shows the saved choice.
  std::string again = test_write_file("fe_settings2.txt", click(40, 320, 288) + "90 capture restarted\n");
  ASSERT_EQ(test_run(run + again + " '" + k_game + "'"), 0);
  Frame changed(cap + "/changed.pcx"), restarted(cap + "/restarted.pcx");
  ASSERT_TRUE(changed.ok && restarted.ok);
  EXPECT_EQ(changed.pixels, restarted.pixels);
}

// A copy of the data folder without the manual's movies: every page shows its picture.
const std::string& manual_without_movies() {
  static const std::string dir = [] {
    std::string d = data_copy("manual_no_movies");
    EXPECT_EQ(test_run("rm '" + d + "'/movies/manual_*.mkv"), 0);
    return d;
  }();
  return dir;
}

std::string mouse_to(int frame, int x) { return std::to_string(frame) + " mouse move " + std::to_string(x) + " 200\n"; }

// The manual turns as a book does: the mouse coming into the right edge turns on a page,
// into the left edge back one; resting in an edge turns once; the first page has no
// page before it. (Without the movies the pages hold still, so the frames compare.)
TEST(FrontEnd, TheManualTurnsOnePageEachTimeTheMouseComesIntoAnEdge) {
  const std::string cap = test_temp_dir() + "/manual_cap";
  const std::string in = click(40, 320, 330) + mouse_to(60, 320) + "70 capture p1\n" + mouse_to(80, 600) +
                         "100 capture p2\n" + mouse_to(110, 320) + mouse_to(120, 600) + "140 capture p3\n" +
                         mouse_to(150, 20) + "170 capture p2b\n200 capture p2rest\n" + mouse_to(210, 320) +
                         mouse_to(220, 20) + "240 capture p1b\n" + mouse_to(250, 320) + mouse_to(260, 20) +
                         "280 capture p1c\n";
  ASSERT_EQ(run_front_end(manual_without_movies(), test_temp_dir() + "/manual_player", 290, "manual.txt", in, cap), 0);
  Frame p1(cap + "/p1.pcx"), p2(cap + "/p2.pcx"), p3(cap + "/p3.pcx"), p2b(cap + "/p2b.pcx"),
      p2rest(cap + "/p2rest.pcx"), p1b(cap + "/p1b.pcx"), p1c(cap + "/p1c.pcx");
  ASSERT_TRUE(p1.ok && p2.ok && p3.ok && p2b.ok && p2rest.ok && p1b.ok && p1c.ok);
  // The picture carries the page's hint and its Back button.
  Frame picture(k_data + "/manual/page01.pcx");
  ASSERT_TRUE(picture.ok);
  EXPECT_GT(lit_in(picture, 200, 448, 440, 470), 200) << "the hint at the foot of the first page";
  EXPECT_GT(lit_in(picture, 530, 448, 590, 470), 100) << "its Back button";
  EXPECT_EQ(p1.pixels, picture.pixels);
  EXPECT_NE(p1.pixels, p2.pixels) << "the right edge turns on";
  EXPECT_NE(p2.pixels, p3.pixels) << "and again once the mouse came back into it";
  EXPECT_EQ(p2b.pixels, p2.pixels) << "the left edge turns back";
  EXPECT_EQ(p2rest.pixels, p2.pixels) << "resting in the edge turns no further";
  EXPECT_EQ(p1b.pixels, p1.pixels) << "back to the first page";
  EXPECT_EQ(p1c.pixels, p1.pixels) << "which has no page before it";
}

// Every page of the manual shows its own picture when its movies are missing, the last
// as well as the first: the twelve full-screen pages are more than the resource pool
// holds at once.
TEST(FrontEnd, EveryManualPageShowsItsPictureWithoutItsMovies) {
  const std::string cap = test_temp_dir() + "/manual_pages_cap";
  std::string in = click(40, 320, 330) + mouse_to(60, 320);
  for (int page = 1; page <= 12; page++) {
    const int at = 60 + 20 * page;
    in += std::to_string(at) + " capture page" + std::to_string(page) + "\n" + mouse_to(at + 2, 600) +
          mouse_to(at + 12, 320);
  }
  ASSERT_EQ(run_front_end(manual_without_movies(), test_temp_dir() + "/manual_pages_player", 330, "manual_pages.txt",
                          in, cap),
            0);
  for (int page = 1; page <= 12; page++) {
    char name[32];
    snprintf(name, sizeof name, "/manual/page%02d.pcx", page);
    Frame shown(cap + "/page" + std::to_string(page) + ".pcx"), picture(k_data + name);
    ASSERT_TRUE(shown.ok && picture.ok) << page;
    EXPECT_EQ(changed_in(shown, picture, 0, 0, 640, 480), 0) << "page " << page;
  }
}

// With the demo's movies each page plays a movie of itself: the page's picture, hint and
// Back button included, with a small animation; the mouse in the right edge plays the
// page turn (a fold running across the empty page) before the next page's movie. Esc
// and the Back button go back to the main menu while a page movie plays, and no movie is
// missing.
TEST(FrontEnd, ManualPagesPlayTheirMoviesAndTurnThroughAPageTurn) {
  const std::string cap = test_temp_dir() + "/manual_movies_cap", err = test_temp_dir() + "/manual_movies_err.txt";
  std::string in = mouse_to(20, 320) + "30 capture menu\n" + click(40, 320, 330) + mouse_to(60, 320);
  for (int f = 62; f <= 100; f += 2) in += std::to_string(f) + " capture p1_" + std::to_string(f) + "\n";
  in += mouse_to(101, 600);
  for (int f = 102; f <= 140; f += 2) in += std::to_string(f) + " capture turn_" + std::to_string(f) + "\n";
  in += mouse_to(141, 320);
  for (int f = 170; f <= 200; f += 2) in += std::to_string(f) + " capture p2_" + std::to_string(f) + "\n";
  // Esc from the second page; then into the manual again, where the first page's Back
  // button goes back as well.
  in += press(210, 1) + "230 capture back\n" + click(240, 320, 330) + click(260, 560, 458) + mouse_to(275, 320) +
        "290 capture back_button\n";
  ASSERT_EQ(run_front_end(k_data, test_temp_dir() + "/manual_movies_player", 300, "manual_movies.txt", in, cap, err),
            0);
  const std::string log = read_text(err);
  EXPECT_EQ(log.find("cannot be played"), std::string::npos) << log;
  // The pages: nearly all of each frame is the page's picture, its foot (hint and Back
  // button) always; the frames are not all the same.
  auto page_frames = [&](const char* prefix, int from, int to, const char* picture_name) {
    Frame picture(k_data + picture_name);
    ASSERT_TRUE(picture.ok);
    std::vector<std::vector<uint8_t>> seen;
    for (int f = from; f <= to; f += 2) {
      Frame shown(cap + "/" + prefix + std::to_string(f) + ".pcx");
      ASSERT_TRUE(shown.ok) << prefix << f;
      EXPECT_LT(changed_in(shown, picture, 0, 0, 640, 480), 3000) << prefix << f;
      EXPECT_EQ(changed_in(shown, picture, 0, 440, 640, 480), 0) << prefix << f;
      if (std::find(seen.begin(), seen.end(), shown.pixels) == seen.end()) seen.push_back(shown.pixels);
    }
    EXPECT_GE(seen.size(), 2u) << prefix << ": the page's movie moves";
  };
  page_frames("p1_", 62, 100, "/manual/page01.pcx");
  page_frames("p2_", 170, 200, "/manual/page02.pcx");
  // The turn: frames with the fold, a bright line from the panel's top to its bottom
  // (which no page shows), at places that move.
  std::vector<int> folds;
  for (int f = 102; f <= 140; f += 2) {
    Frame shown(cap + "/turn_" + std::to_string(f) + ".pcx");
    ASSERT_TRUE(shown.ok) << f;
    for (int x = 41; x < 599; x++) {
      bool line = true;
      for (int y = 40; y < 420 && line; y++) line = shown.at(x, y) == 175;  // the brightest cyan
      if (line && (folds.empty() || folds.back() != x)) folds.push_back(x);
    }
  }
  EXPECT_GE(folds.size(), 3u) << "the page turn's fold runs across the page";
  for (size_t i = 1; i < folds.size(); i++) EXPECT_LT(folds[i], folds[i - 1]) << "right to left, turning on";
  Frame menu(cap + "/menu.pcx"), back(cap + "/back.pcx"), back_button(cap + "/back_button.pcx");
  ASSERT_TRUE(menu.ok && back.ok && back_button.ok);
  EXPECT_EQ(changed_in(back, menu, 0, 0, 640, 480), 0) << "Esc on a page goes back to the main menu";
  EXPECT_EQ(changed_in(back_button, menu, 0, 0, 640, 480), 0) << "and so does the first page's Back button";
}

// The picture of a frame log line ("frame picture palette"): its checksum.
std::string picture_of(const std::string& line) {
  size_t a = line.find(' ') + 1;
  return line.substr(a, line.find(' ', a) - a);
}

// The frames presented from first to last (frame log lines) in which a picture that a
// newer one replaced comes back the frame after: a movie that flickers between two
// buffers.
std::vector<int> returning_frames(const std::vector<std::string>& lines, int first, int last) {
  std::vector<int> back;
  for (int i = first + 2; i <= last && i < (int)lines.size(); i++) {
    std::string now = picture_of(lines[i]);
    if (now != picture_of(lines[i - 1]) && now == picture_of(lines[i - 2])) back.push_back(i + 1);
  }
  return back;
}

// On the windowed and the device display back ends a full-screen movie (the intro, a
// manual page's movie) shows steadily: each frame stays until the next replaces it, and
// none comes back.
TEST(Game, MoviesShowSteadilyOnTheWindowedAndDeviceDisplays) {
  std::string input = test_write_file("steady_manual.txt", mouse_to(20, 320) + click(40, 320, 330) + mouse_to(60, 320));
  for (const char* option : {"-windowdisplay", "-devicedisplay"}) {
    SCOPED_TRACE(option);
    std::string log = test_temp_dir() + "/" + (option + 1) + "_intro.log", out;
    ASSERT_EQ(test_run_output(game_command(k_data, "STARWAKE_FRAMES=170 STARWAKE_FRAMELOG=" + log,
                                           std::string(option) + " demo01.scr"),
                              &out),
              0)
        << out;
    std::vector<std::string> intro = read_lines(log);
    ASSERT_EQ(intro.size(), 170u);
    EXPECT_EQ(returning_frames(intro, 26, 169), std::vector<int>{}) << "the intro";
    std::set<std::string> pictures;
    for (int i = 26; i < 170; i++) pictures.insert(picture_of(intro[i]));
    EXPECT_GT(pictures.size(), 20u) << "the intro plays";

    // Main menu: Manual; the first page's movie plays.
    log = test_temp_dir() + "/" + (option + 1) + "_manual.log";
    ASSERT_EQ(test_run(game_command(k_data, "STARWAKE_FRAMES=110 STARWAKE_FRAMELOG=" + log + " STARWAKE_INPUT=" + input,
                                    option)),
              0);
    std::vector<std::string> manual = read_lines(log);
    ASSERT_EQ(manual.size(), 110u);
    EXPECT_EQ(returning_frames(manual, 60, 109), std::vector<int>{}) << "the manual's first page";
  }
}

TEST(FrontEnd, DamagedFilesAreNamedAndTheMainMenuStillShows) {
  struct Case {
    const char* name;
    const char* setup;  // shell command in the data copy
    const char* expect;
  };
  const std::string player = test_temp_dir() + "/fe_damaged_player";
  const Case cases[] = {
      {"catalogue", "printf 'titles\\nx,1,Bad,0,0,0,0,0,\\n1,1,Short\\n' > missions/missions.csv",
       "missions\\missions.csv: the catalogue holds no usable mission"},
      {"settings", "printf 'setting \"brightness\\nsetting 7 8\\n' > scripts/settings.scr",
       "settings.scr: the settings file has mistakes"},
      {"pilot", "PILOT", "pilot0.plt"},
  };
  Frame* reference = nullptr;
  std::vector<std::unique_ptr<Frame>> frames;
  for (const Case& c : cases) {
    std::string dir = data_copy(std::string("fe_damaged_") + c.name);
    std::string setup = c.setup;
    std::string pilot_dir = player + "_" + c.name + "/starwake";
    size_t at = setup.find("PILOT");
    if (at != std::string::npos) {
      setup = "mkdir -p '" + pilot_dir + "' && printf 'junk' > '" + pilot_dir + "/pilot0.plt'";
    }
    ASSERT_EQ(test_run("cd '" + dir + "' && " + setup), 0) << c.name;
    std::string cap = test_temp_dir() + "/fe_damaged_cap_" + c.name;
    std::string input = test_write_file(std::string("fe_damaged_input_") + c.name + ".txt", "60 capture menu\n");
    std::string out;
    int code = test_run_output("cd '" + dir + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + player + "_" +
                                   c.name + "' STARWAKE_FRAMES=80 STARWAKE_CAPTURE=" + cap +
                                   " STARWAKE_INPUT=" + input + " '" + k_game + "'",
                               &out);
    std::string expect = c.expect;
    // A refused pilot file is kept as it is: the exit save over it is refused too.
    EXPECT_EQ(code, std::string(c.name) == "pilot" ? 4 : 0) << c.name << "\n" << out;
    EXPECT_NE(out.find(expect), std::string::npos) << c.name << "\n" << out;
    frames.push_back(std::make_unique<Frame>(cap + "/menu.pcx"));
    ASSERT_TRUE(frames.back()->ok) << c.name;
    if (!reference) reference = frames.back().get();
    EXPECT_EQ(frames.back()->pixels, reference->pixels) << c.name << ": the main menu looks as always";
  }
}

}  // namespace

// ---- The first mission's dialogue, objectives and debriefing; the pages -----------------------

namespace {

// The reply rows of the flight screen and the page panel's places.
constexpr int k_reply_wait_y = 345, k_reply_fly_y = 358;
constexpr int k_link_x = 60, k_link_jump_y = 226, k_link_story_y = 241, k_link_log_y = 256;
constexpr int k_page_down_x = 379, k_page_down_y = 306;  // inside the page's down arrow
constexpr int k_jump_back_y = 271;       // the jump page scrolled down once: its link back, under the radar clip
constexpr int k_story_back_y = 240;      // "Back to the index" at the story's end
constexpr int k_cockpit_gauges_y = 412;  // the cockpit's read-outs lie below

// A new pilot flies the first mission from the front end and answers Control with the
// reply on row y; the debriefing is captured twice before a key dismisses it, and the
// end picture after. Returns the game's exit code.
int fly_first_mission(const std::string& player, const std::string& cap, int reply_y) {
  // Esc skips the intro movie, then the mission's briefing; the closing text goes out of
  // the message box before the key can end the debriefing.
  std::string in = press(40, 28) + press(60, 28) + press(80, 28) + press(86, 1) + press(130, 1);
  in += "760 capture choice\n" + first_mission_flight(130, reply_y);
  in += "1860 capture debrief_a\n1890 capture debrief_b\n" + press(1910, 57) + "1960 capture end\n";
  std::string input = test_write_file("first_mission.txt", in);
  return test_run("cd '" + k_data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + player +
                  "' STARWAKE_FRAMES=1970 STARWAKE_CAPTURE=" + cap + " STARWAKE_INPUT=" + input + " '" + k_game +
                  "' 2>/dev/null");
}

TEST(Story, TheFirstMissionsReplyIsLoggedAndTheDebriefingWaitsForThePlayer) {
  struct Case {
    int reply_y;
    const char* said;  // the player's line in the log
    int score;         // 100 + 50 + 100 for the three objectives, whichever the reply
  };
  const Case cases[] = {{k_reply_wait_y, "You - Vega stays here. I go alone.", 250},
                        {k_reply_fly_y, "You - We go through together.", 250}};
  int n = 0;
  for (const Case& c : cases) {
    std::string player = test_temp_dir() + "/story_player" + std::to_string(n);
    std::string cap = test_temp_dir() + "/story_cap" + std::to_string(n++);
    ASSERT_EQ(fly_first_mission(player, cap, c.reply_y), 0) << c.said;
    Frame choice(cap + "/choice.pcx"), a(cap + "/debrief_a.pcx"), b(cap + "/debrief_b.pcx"), end(cap + "/end.pcx"),
        end_file(k_data + "/end.pcx");
    ASSERT_TRUE(choice.ok && a.ok && b.ok && end.ok && end_file.ok);
    // The choice is offered: both replies in their rows, the prompt beside them.
    EXPECT_GT(lit_in(choice, 276, 338, 476, 352), 20);
    EXPECT_GT(lit_in(choice, 276, 352, 476, 366), 20);
    EXPECT_EQ(lit_in(choice, 276, 366, 476, 408), 0) << "two replies only";
    EXPECT_GT(lit_in(choice, 482, 338, 620, 410), 20);
    // The debriefing stays on the screen until the key, then the end picture follows.
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_EQ(a.at(3, 3), 0) << "the debriefing covers the flight screen";
    EXPECT_GT(lit_in(a, 20, 90, 620, 200), 200) << "the objectives are listed";
    EXPECT_EQ(end.pixels, end_file.pixels);

    // The log holds every line in order; its times follow the voice clips' lengths (the
    // clip plus a second) and, for the player's line, the reply.
    std::string log = read_text(player + "/starwake/log.htm");
    const std::string lines[] = {"00:04 Control - Control to Vega flight. You are at the station.<br>",
                                 "00:07 Vega - Vega here. Station in sight, Control.<br>",
                                 "00:09 Control - The gate is open. Pilot, do you go through alone or with Vega?<br>",
                                 "00:12 " + std::string(c.said) + "<br>"};
    size_t at = 0;
    for (const std::string& l : lines) {
      size_t found = log.find(l, at);
      EXPECT_NE(found, std::string::npos) << l << "\n" << log;
      if (found != std::string::npos) at = found;
    }
    // Either reply goes on to the gate, and so to the same score.
    std::vector<uint8_t> pilot = test_read_file(player + "/starwake/pilot0.plt");
    ASSERT_EQ(pilot.size(), 1944u);
    EXPECT_EQ(le32(pilot, 1144 + 4 * 1), c.score) << c.said;
    EXPECT_EQ(le16(pilot, 144 + 2 * 1), -1) << "won either way";
  }
}

// Control's question answered on the navigation screen: F7 before it comes, and the
// second reply, which shows over the view's foot while the question waits, is clicked
// there; F1 goes back to the cockpit and the flight goes on as before.
TEST(Story, TheNavigationScreenOffersTheRepliesOverItsView) {
  const std::string player = test_temp_dir() + "/nav_reply_player", cap = test_temp_dir() + "/nav_reply_cap";
  constexpr int b = 130, SCAN_F1 = 0x3B, SCAN_F7 = 0x41;
  auto tab = [](int frame, const char* what) { return std::to_string(frame) + " key " + what + " 15\n"; };
  std::string in = press(40, 28) + press(60, 28) + press(80, 28) + press(86, 1) + press(b, 1);
  in += tab(b + 40, "down") + tab(b + 140, "up") + press(b + 560, SCAN_F7) + std::to_string(b + 630) +
        " capture nav_choice\n" + click(b + 640, 300, 247) + press(b + 700, SCAN_F1) + tab(b + 840, "down") +
        tab(b + 1300, "up");
  in += press(1880, 57);
  const std::string input = test_write_file("nav_reply.txt", in);
  ASSERT_EQ(test_run("cd '" + k_data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + player +
                     "' STARWAKE_FRAMES=1910 STARWAKE_CAPTURE=" + cap + " STARWAKE_INPUT=" + input + " '" + k_game +
                     "' 2>/dev/null"),
            0);
  Frame choice(cap + "/nav_choice.pcx");
  ASSERT_TRUE(choice.ok);
  EXPECT_GT(lit_in(choice, 238, 226, 430, 240), 20) << "the first reply";
  EXPECT_GT(lit_in(choice, 238, 240, 430, 254), 20) << "the second";
  EXPECT_NE(read_text(player + "/starwake/log.htm").find("You - We go through together.<br>"), std::string::npos);
}

TEST(Story, PagesFollowLinksScrollAndReturnAndReopenTheSavedLog) {
  std::string player = test_temp_dir() + "/pages_player", cap = test_temp_dir() + "/pages_cap";
  // Without a log yet, its link is a warning and the index stays.
  std::string in =
      std::string(k_skip_intro) + "40 capture index\n" + click(50, k_link_x, k_link_log_y) + "60 capture no_log\n";
  std::string input = test_write_file("pages_first.txt", in);
  std::string out;
  ASSERT_EQ(test_run_output(game_command(k_data, "STARWAKE_FRAMES=70 STARWAKE_CAPTURE=" + cap +
                                                     " STARWAKE_INPUT=" + input + " XDG_DATA_HOME=" + player),
                            &out),
            0);
  EXPECT_NE(out.find("log.htm"), std::string::npos) << out;
  Frame index(cap + "/index.pcx"), no_log(cap + "/no_log.pcx");
  ASSERT_TRUE(index.ok && no_log.ok);
  // The screen above the cockpit's read-outs at its foot (the clock moves on).
  auto above_gauges = [](const Frame& f) {
    return std::vector<uint8_t>(f.pixels.begin(), f.pixels.begin() + 640 * k_cockpit_gauges_y);
  };
  EXPECT_EQ(above_gauges(no_log), above_gauges(index));

  // The story: twice down to its end, its link back to the index; the page with the
  // picture; then the log of a flown mission.
  ASSERT_EQ(fly_first_mission(player, test_temp_dir() + "/pages_mission", k_reply_wait_y), 0);
  in = std::string(k_skip_intro) + click(40, k_link_x, k_link_story_y) + "50 capture story\n" +
       click(60, k_page_down_x, k_page_down_y) + "70 capture down\n" + click(80, k_page_down_x, k_page_down_y) +
       "90 capture end\n" + click(100, k_link_x, k_story_back_y) + "110 capture back\n" +
       click(120, k_link_x, k_link_jump_y) + "130 capture jump\n" + click(140, k_page_down_x, k_page_down_y) +
       click(150, k_link_x, k_jump_back_y) + click(160, k_link_x, k_link_log_y) + "170 capture log\n";
  input = test_write_file("pages.txt", in);
  ASSERT_EQ(test_run(game_command(k_data, "STARWAKE_FRAMES=180 STARWAKE_CAPTURE=" + cap + " STARWAKE_INPUT=" + input +
                                              " XDG_DATA_HOME=" + player)),
            0);
  Frame story(cap + "/story.pcx"), down(cap + "/down.pcx"), end(cap + "/end.pcx"), back(cap + "/back.pcx"),
      jump(cap + "/jump.pcx"), log(cap + "/log.pcx");
  ASSERT_TRUE(story.ok && down.ok && end.ok && back.ok && jump.ok && log.ok);
  EXPECT_NE(story.pixels, index.pixels);
  EXPECT_NE(down.pixels, story.pixels);
  EXPECT_NE(end.pixels, down.pixels);
  EXPECT_EQ(above_gauges(back), above_gauges(index)) << "back at the index";
  // The glow picture's centre lies in the page.
  EXPECT_NE(jump.pixels, index.pixels);
  EXPECT_GT(lit_in(jump, 30, 110, 160, 240), 5000) << "the picture shows";
  // The saved log drawn as a page (looked at: its six time-stamped lines under the heading).
  EXPECT_EQ(hex_crc(log.pixels), "5925432b");
}

}  // namespace

// The front end of the data folder as the build makes it (it ships none of the menus'
// movies) starts without naming a movie it cannot play.
TEST(Game, TheFrontEndStartsWithoutAskingForMoviesTheDataLacks) {
  const std::string err = test_temp_dir() + "/front_end_err.txt";
  ASSERT_EQ(test_run(game_command(k_data, "STARWAKE_FRAMES=120", "") + " 2>'" + err + "'"), 0);
  const std::string text = read_text(err);
  EXPECT_EQ(text.find("cannot be played"), std::string::npos) << text;
}

// P pauses a headless flight and P again goes on: the paused screen is shown again at each
// pass, so the run's clock and its input move on, the world stands still meanwhile and
// the run ends at its frame limit (it hung: nothing was presented while paused).
TEST(Game, APauseInAHeadlessRunEndsAtTheNextPress) {
  auto last_frame = [](const std::string& name, const std::string& keys) {
    const std::string digest = test_temp_dir() + "/" + name + ".digest";
    const std::string input = test_write_file(name + ".txt", std::string(k_skip_intro) + keys);
    const std::string run =
        game_command(k_data, "STARWAKE_FRAMES=300 STARWAKE_DIGEST=" + digest + " STARWAKE_INPUT=" + input, "m90.scr");
    EXPECT_EQ(test_run("timeout 60 sh -c \"" + run + " 2>/dev/null\""), 0) << name << ": the run ends";
    std::vector<std::string> lines = read_lines(digest);
    int frame = -1;
    if (!lines.empty()) sscanf(lines.back().c_str(), "end %d", &frame);
    return frame;
  };
  const int flown = last_frame("unpaused", "");
  const int paused = last_frame("paused", "100 key down 25\n101 key up 25\n200 key down 25\n201 key up 25\n");
  ASSERT_GT(flown, 200);
  EXPECT_NEAR(paused, flown - 100, 2) << "a hundred presented frames paused";
}

// The sandbox mission flown by the game binary: it runs to the frame limit, and its view
// shows the world moving (the station ahead, the craft on their courses).
TEST(Game, TheSandboxMissionFliesHeadless) {
  std::string log = test_temp_dir() + "/sandbox.log", cap = test_temp_dir() + "/sandbox_cap";
  std::string input =
      test_write_file("sandbox.txt", std::string(k_skip_intro) + "500 capture early\n2900 capture late\n");
  ASSERT_EQ(test_run(game_command(k_data,
                                  "STARWAKE_FRAMES=3000 STARWAKE_FRAMELOG=" + log + " STARWAKE_INPUT=" + input +
                                      " STARWAKE_CAPTURE=" + cap,
                                  "sandbox.scr")),
            0);
  std::vector<std::string> lines = read_lines(log);
  ASSERT_EQ(lines.size(), 3000u) << "the mission runs until the frame limit";
  Frame early(cap + "/early.pcx"), late(cap + "/late.pcx");
  ASSERT_TRUE(early.ok && late.ok);
  // The station sits ahead, in the middle of the view.
  const uint8_t space = early.at(5, 5);
  int lit = 0;
  for (int y = 200; y < 280; y++)
    for (int x = 280; x < 360; x++) lit += early.at(x, y) != space;
  EXPECT_GT(lit, 200) << "the station is in view";
  EXPECT_NE(early.pixels, late.pixels) << "the world moves";
}

// A mission's play_movie: the movie shows full screen, then the flight goes on. Headless,
// the movie's start delay runs out on the virtual clock while the loop waits (it used to
// wait for ever: nothing was presented, so the clock never moved).
TEST(Game, AMissionsMovieCommandPlaysAndTheFlightGoesOn) {
  const std::string dir = data_copy("movie_command");
  ASSERT_EQ(test_run("sed -i 's/^switch_screen \"flight_full\"$/play_movie \"jump.mkv\"\\n&/' '" + dir +
                     "/scripts/sandbox.scr'"),
            0);
  const std::string log = test_temp_dir() + "/movie_command.log", cap = test_temp_dir() + "/movie_command_cap";
  const std::string input =
      test_write_file("movie_command.txt", std::string(k_skip_intro) + "46 capture movie\n150 capture flight\n");
  ASSERT_EQ(test_run("timeout 60 sh -c \"" +
                     game_command(dir,
                                  "STARWAKE_FRAMES=160 STARWAKE_FRAMELOG=" + log + " STARWAKE_INPUT=" + input +
                                      " STARWAKE_CAPTURE=" + cap,
                                  "sandbox.scr") +
                     " 2>/dev/null\""),
            0);
  EXPECT_EQ(read_lines(log).size(), 160u) << "the run goes on to its frame limit";
  Frame movie(cap + "/movie.pcx"), flight(cap + "/flight.pcx");
  ASSERT_TRUE(movie.ok && flight.ok);
  EXPECT_GT(lit_in(movie, 280, 200, 360, 280), 5000) << "the flash fills the middle";
  const int lit = 80 * 80 - count_in(flight, flight.at(5, 5), 280, 200, 360, 280);  // not the colour of space
  EXPECT_GT(lit, 200) << "then the station is in view again";
}

// A mission's play_video_file takes a game path like every other file the scripts name: the
// movie in the data folder plays in the video window, then the flight goes on; a name that
// leaves the data and player folders stops the run with its line.
TEST(Game, AMissionsVideoFileIsAGamePathInsideTheDataFolder) {
  struct Case {
    const char* name;
    int exit_code;
  } cases[] = {{"movies\\\\jump.mkv", 0}, {"\\/etc\\/hostname", 3}, {"..\\\\..\\\\x.mkv", 3}};
  for (const Case& c : cases) {
    const std::string dir = data_copy("video_file");
    ASSERT_EQ(test_run("sed -i 's/^switch_screen \"flight_full\"$/play_video_file \"" + std::string(c.name) +
                       "\"\\n&/' '" + dir + "/scripts/sandbox.scr'"),
              0);
    const std::string cap = test_temp_dir() + "/video_file_cap", err = test_temp_dir() + "/video_file_err.txt";
    const std::string input = test_write_file("video_file.txt", std::string(k_skip_intro) + "46 capture video\n");
    EXPECT_EQ(test_run(game_command(dir, "STARWAKE_FRAMES=60 STARWAKE_INPUT=" + input + " STARWAKE_CAPTURE=" + cap,
                                    "sandbox.scr") +
                       " 2>'" + err + "'"),
              c.exit_code)
        << c.name << "\n"
        << read_text(err);
    if (c.exit_code != 0) {
      EXPECT_NE(read_text(err).find("leaves the data and player folders"), std::string::npos) << read_text(err);
      continue;
    }
    EXPECT_EQ(read_text(err).find("cannot be played"), std::string::npos) << read_text(err);
    Frame video(cap + "/video.pcx");
    ASSERT_TRUE(video.ok);
    EXPECT_GT(lit_in(video, 280, 200, 360, 280), 5000) << "the flash fills the middle";
  }
}

// A mission's shake_view shakes the main view: the camera turns by a fading random amount
// each frame, so the frames after it differ from the same flight without it.
TEST(Game, AMissionsShakeViewShakesTheCamera) {
  const std::string dir = data_copy("shake_view");
  ASSERT_EQ(
      test_run("sed -i 's/^switch_screen \"flight_full\"$/&\\nshake_view 400 400/' '" + dir + "/scripts/sandbox.scr'"),
      0);
  const std::string input = test_write_file("shake_view.txt", std::string(k_skip_intro) + "80 capture shot\n");
  std::vector<uint8_t> pixels[2];
  const std::string folders[2] = {k_data, dir};
  for (int i = 0; i < 2; i++) {
    const std::string cap = test_temp_dir() + "/shake_view_" + std::to_string(i);
    ASSERT_EQ(
        test_run(game_command(folders[i], "STARWAKE_FRAMES=90 STARWAKE_INPUT=" + input + " STARWAKE_CAPTURE=" + cap,
                              "sandbox.scr")),
        0);
    Frame shot(cap + "/shot.pcx");
    ASSERT_TRUE(shot.ok);
    pixels[i] = shot.pixels;
  }
  int changed = 0;
  for (size_t k = 0; k < pixels[0].size(); k++) changed += pixels[0][k] != pixels[1][k];
  EXPECT_GT(changed, 1000) << "the view is turned";
}

// -nolighttable: the zone's light table is built in its plain ramps, so the lit craft and
// the station shade otherwise while the rest of the frame stays as it was.
TEST(Game, TheNoLightTableOptionShadesTheSandboxWithThePlainRamps) {
  const std::string input = test_write_file("lighttable.txt", std::string(k_skip_intro) + "150 capture shot\n");
  std::vector<Frame> shots;
  const char* options[2] = {"", "-nolighttable "};
  for (int i = 0; i < 2; i++) {
    const std::string cap = test_temp_dir() + "/lighttable_" + std::to_string(i);
    ASSERT_EQ(test_run(game_command(k_data, "STARWAKE_FRAMES=160 STARWAKE_INPUT=" + input + " STARWAKE_CAPTURE=" + cap,
                                    std::string(options[i]) + "sandbox.scr")),
              0);
    shots.emplace_back(cap + "/shot.pcx");
    ASSERT_TRUE(shots.back().ok) << options[i];
  }
  ASSERT_EQ(shots[0].pixels.size(), shots[1].pixels.size());
  const int changed = changed_in(shots[0], shots[1], 0, 0, 640, 480);
  EXPECT_GT(changed, 100) << "the models take other shades";
  EXPECT_LT(changed, (int)shots[0].pixels.size() / 10) << "space, the HUD and the panels stay";
}

// ---- The campaign flown from the front end --------------------------------------------------

// The pixels of a rectangle of the cockpit screen that are neither black nor the
// screen panel's colour: what the widgets over the panel drew there.
static int drawn(const Frame& frame, int x0, int y0, int x1, int y1) {
  const uint8_t panel = frame.at(636, 240);
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) n += frame.at(x, y) != 0 && frame.at(x, y) != panel;
  return n;
}

// Runs a mission headless at a display's own pace (16 ms a frame) for the given frames,
// with its own pilot folder, captures and input script.
static int run_at_display_pace(const char* mission, int frames, const std::string& player, const std::string& cap,
                               const std::string& input) {
  return test_run("cd '" + k_data + "' && env STARWAKE_PLATFORM=headless STARWAKE_FRAME_MS=16 XDG_DATA_HOME='" +
                  player + "' STARWAKE_FRAMES=" + std::to_string(frames) + " STARWAKE_CAPTURE=" + cap +
                  " STARWAKE_INPUT=" + input + " '" + k_game + "' " + mission + " 2>/dev/null");
}

// At a display's own pace (16 ms a frame: frames of one tick and of two, some of none)
// the cockpit's lamps, View and Leave stay on both pages of the flipping display while
// the dialogue offers its replies: the message box's end repaints the screen's panel
// under it from inside the widgets' pass, and the widgets the pass had yet to reach
// were painted one frame short, so every other frame showed the bare panel.
TEST(Campaign, TheCockpitsLampsStayWhileTheRepliesAreOfferedAtADisplaysPace) {
  const std::string player = test_temp_dir() + "/pace_player", cap = test_temp_dir() + "/pace_cap";
  std::string in = press(27, 1) + press(60, 1) + "300 key down 15\n460 key up 15\n600 mouse move 320 240\n";
  for (int f = 1100; f < 1300; f += 3) in += std::to_string(f) + " capture f" + std::to_string(f) + "\n";
  const std::string input = test_write_file("pace_input.txt", in);
  ASSERT_EQ(run_at_display_pace("m01.scr", 1300, player, cap, input), 0);
  int offered = 0;
  for (int f = 1100; f < 1300; f += 3) {
    Frame frame(cap + "/f" + std::to_string(f) + ".pcx");
    ASSERT_TRUE(frame.ok) << f;
    offered += lit_in(frame, 276, 338, 476, 366) > 40;
    EXPECT_GT(drawn(frame, 20, 16, 196, 56), 200) << "the lamps at frame " << f;
    EXPECT_GT(drawn(frame, 450, 38, 500, 56), 20) << "Leave at frame " << f;
  }
  EXPECT_GT(offered, 20) << "the replies are offered in the frames looked at";
}

// Defend the Station at a display's pace: the cockpit's lamps, View, Leave and the view
// mode button stay on both pages of the flipping display from the cockpit screen's first
// frames on, and after the Goals lamp is pressed while the message box types Control's
// warning. A full repaint, or a lamp whose state changed, set the repaint count back to
// two frames after an invalidation earlier in the same pass had given the widgets ahead
// of it three, so the panel under them outlasted them on one page. Every frame is
// captured, so each page is looked at.
TEST(Campaign, TheCockpitsButtonsStayOnBothPagesWhenGoalsIsPressedDuringTheWarning) {
  const std::string player = test_temp_dir() + "/goals_player", cap = test_temp_dir() + "/goals_cap";
  std::string in = press(27, 1) + press(60, 1) + click(150, 86, 25);
  std::vector<int> frames;
  for (int f = 64; f < 240; f++)
    if (f < 148 || f > 156) frames.push_back(f);
  for (int f : frames) in += std::to_string(f) + " capture f" + std::to_string(f) + "\n";
  const std::string input = test_write_file("goals_input.txt", in);
  ASSERT_EQ(run_at_display_pace("m02.scr", 242, player, cap, input), 0);
  int typed = 0;
  for (int f : frames) {
    Frame frame(cap + "/f" + std::to_string(f) + ".pcx");
    ASSERT_TRUE(frame.ok) << f;
    typed += lit_in(frame, 28, 246, 390, 264) > 40;
    EXPECT_GT(drawn(frame, 20, 16, 196, 56), 200) << "the lamps at frame " << f;
    EXPECT_GT(drawn(frame, 450, 38, 500, 56), 20) << "Leave at frame " << f;
    EXPECT_GT(drawn(frame, 586, 34, 614, 54), 20) << "the view mode button at frame " << f;
  }
  EXPECT_GT(typed, 100) << "the message box shows Control's warning";
  // The press lit the Goals lamp.
  Frame before(cap + "/f" + std::to_string(frames.front()) + ".pcx"),
      after(cap + "/f" + std::to_string(frames.back()) + ".pcx");
  EXPECT_GT(changed_in(before, after, 66, 18, 106, 32), 200) << "the Goals lamp is lit after the press";
}

// A new pilot flies the campaign: the first mission to success, the second (which it
// opened) to failure, then the first again through the practice button. Each mission
// ends with its debriefing, which waits for a key; the end picture follows, then the
// mission screen. The first is flown by keys; in the second the pilot does nothing, and
// loses it when its time limit runs out.
TEST(Campaign, TheFirstMissionIsWonTheSecondLostAndTheFirstPractised) {
  const std::string player = test_temp_dir() + "/campaign_player", cap = test_temp_dir() + "/campaign_cap";
  // Main menu, pilots, missions, Launch; Esc skips the intro movie, then the briefing.
  std::string in = press(40, 28) + press(60, 28) + press(80, 28) + press(86, 1) + press(130, 1);
  // The pilot flies to the station, where Control asks; the second reply ("Together")
  // answers; on through the Gate to Tau.
  in += "760 capture choice\n" + first_mission_flight(130, k_reply_fly_y) + "1860 capture won\n" + press(1900, 57);
  in += "1940 capture end_won\n" + press(1950, 57) + "2000 capture opened\n";
  // Enter launches the second mission, which the first opened.
  // The raiders come after Control's warning; the pilot waits out the three minutes.
  in += press(2010, 28) + press(2016, 1) + press(2060, 1) + "12000 capture lost\n" + press(12100, 57);
  in += "12140 capture end_lost\n" + press(12150, 57) + "12200 capture after_loss\n";
  // Right picks the flown first mission; Enter flies it again for practice.
  in += press(12210, 77) + press(12220, 28) + press(12226, 1) + press(12270, 1) +
        first_mission_flight(12270, k_reply_fly_y) + "13990 capture practised\n" + press(14050, 57) + press(14100, 57) +
        "14150 capture back\n";
  std::string input = test_write_file("campaign_input.txt", in);
  ASSERT_EQ(test_run("cd '" + k_data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + player +
                     "' STARWAKE_FRAMES=14200 STARWAKE_CAPTURE=" + cap + " STARWAKE_INPUT=" + input + " '" + k_game +
                     "' 2>/dev/null"),
            0);
  Frame choice(cap + "/choice.pcx"), won(cap + "/won.pcx"), end_won(cap + "/end_won.pcx"), opened(cap + "/opened.pcx"),
      lost(cap + "/lost.pcx"), end_lost(cap + "/end_lost.pcx"), after_loss(cap + "/after_loss.pcx"),
      practised(cap + "/practised.pcx"), back(cap + "/back.pcx"), end_file(k_data + "/end.pcx");
  ASSERT_TRUE(choice.ok && won.ok && end_won.ok && opened.ok && lost.ok && end_lost.ok && after_loss.ok &&
              practised.ok && back.ok && end_file.ok);
  EXPECT_GT(lit_in(choice, 276, 338, 476, 366), 40) << "the two replies are offered";
  // Both debriefings cover the flight screen and list the objectives; the result lines
  // differ (accomplished, failed).
  for (const Frame* f : {&won, &lost, &practised}) {
    EXPECT_EQ(f->at(3, 3), 0);
    EXPECT_GT(lit_in(*f, 20, 90, 620, 170), 200) << "the objectives are listed";
  }
  EXPECT_NE(lit_in(won, 200, 55, 440, 80), lit_in(lost, 200, 55, 440, 80));
  EXPECT_NE(lost.pixels, opened.pixels) << "the lost mission waits on its debriefing";
  EXPECT_EQ(end_won.pixels, end_file.pixels);
  EXPECT_EQ(end_lost.pixels, end_file.pixels);
  EXPECT_EQ(opened.pixels, after_loss.pixels) << "a lost mission opens nothing and is not listed as flown";
  EXPECT_NE(back.pixels, end_file.pixels) << "the practice run ends on the missions screen too";

  // The records: the first mission done once, with its score; the lost second one not
  // done; the third closed; the practice run changed nothing.
  std::vector<uint8_t> pilot = test_read_file(player + "/starwake/pilot0.plt");
  ASSERT_EQ(pilot.size(), 1944u);
  EXPECT_EQ(le16(pilot, 144 + 2 * 1), -1) << "mission 1 is done";
  EXPECT_EQ(le16(pilot, 144 + 2 * 2), 0) << "mission 2 was lost";
  EXPECT_EQ(le16(pilot, 142), 1) << "one mission in the history";
  EXPECT_EQ(le16(pilot, 944), 1);
  EXPECT_EQ(le32(pilot, 1144 + 4 * 1), 250) << "100 + 50 + 100 for the three objectives";
  EXPECT_EQ(le32(pilot, 134), 250) << "the total score";
  std::vector<uint8_t> records = test_read_file(player + "/starwake/records.rec");
  ASSERT_EQ(records.size(), 820u);
  EXPECT_EQ(le32(records, 20 + 4 * 1), 250) << "the best score of mission 1";
  EXPECT_EQ(le32(records, 20 + 4 * 2), 0) << "mission 2 has no best score";
  // The event log of the last mission, the practice run, holds its dialogue.
  std::string log = read_text(player + "/starwake/log.htm");
  EXPECT_NE(log.find("You - We go through together."), std::string::npos) << log;
  EXPECT_NE(log.find("<a href=\"index.htm\">Back to the index</a>"), std::string::npos) << "the way back";
}

// On the device display the 3D library, with the device's screen, holds from one mission
// to the next: a new pilot flies the first mission to its debriefing, the end picture and
// the missions screen, and launches the second, all as the windowed display shows it.
TEST(Campaign, TheDeviceDisplayShowsTwoMissionsInARowAsTheWindowedOneDoes) {
  std::string in = press(40, 28) + press(60, 28) + press(80, 28) + press(86, 1) + press(130, 1);
  in += first_mission_flight(130, k_reply_fly_y) + "1860 capture won\n" + press(1900, 57);
  in += "1940 capture end\n" + press(1950, 57) + "2000 capture opened\n";
  in += press(2010, 28) + press(2016, 1) + press(2060, 1) + "2300 capture second\n";
  std::string input = test_write_file("two_missions_input.txt", in);
  auto run = [&](const char* option) {
    const std::string name = std::string("two_missions_") + (option + 1), cap = test_temp_dir() + "/" + name;
    std::string out;
    EXPECT_EQ(
        test_run_output("cd '" + k_data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + test_temp_dir() +
                            "/" + name + "_player' STARWAKE_FRAMES=2320 STARWAKE_FRAMELOG=" + cap +
                            ".log STARWAKE_CAPTURE=" + cap + " STARWAKE_INPUT=" + input + " '" + k_game + "' " + option,
                        &out),
        0)
        << out;
    return cap;
  };
  std::string device = run("-devicedisplay"), window = run("-windowdisplay");
  ASSERT_EQ(read_lines(device + ".log").size(), 2320u);
  EXPECT_EQ(read_text(device + ".log"), read_text(window + ".log"));
  Frame won(device + "/won.pcx"), end(device + "/end.pcx"), opened(device + "/opened.pcx"),
      second(device + "/second.pcx"), end_file(k_data + "/end.pcx");
  ASSERT_TRUE(won.ok && end.ok && opened.ok && second.ok && end_file.ok);
  EXPECT_GT(lit_in(won, 20, 90, 620, 170), 200) << "the debriefing lists the objectives";
  EXPECT_EQ(end.pixels, end_file.pixels);
  EXPECT_NE(second.pixels, opened.pixels);
  EXPECT_GT(lit_in(second, 0, 0, 640, 480), 20000) << "the second mission's flight is drawn";
}

// A pilot who launches the first mission and never reaches the station: its time limit
// ends it lost, with its debriefing (never a hang), and the records stay as they were.
TEST(Campaign, TheFirstMissionsTimeLimitEndsItLostWithItsDebriefing) {
  const std::string player = test_temp_dir() + "/late_player", cap = test_temp_dir() + "/late_cap";
  // Main menu, pilots, missions, Launch; Esc skips the intro movie, then the briefing. The
  // five minutes run out at about frame 15200; the debriefing follows the end view at about 15400.
  std::string in = press(40, 28) + press(60, 28) + press(80, 28) + press(86, 1) + press(130, 1);
  in += "15300 capture end_view\n15420 capture lost\n15470 capture still\n" + press(15500, 57) + "15540 capture end\n" +
        press(15550, 57) + "15600 capture missions\n";
  std::string input = test_write_file("late_input.txt", in);
  ASSERT_EQ(test_run("cd '" + k_data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + player +
                     "' STARWAKE_FRAMES=15620 STARWAKE_CAPTURE=" + cap + " STARWAKE_INPUT=" + input + " '" + k_game +
                     "' 2>/dev/null"),
            0);
  Frame end_view(cap + "/end_view.pcx"), lost(cap + "/lost.pcx"), still(cap + "/still.pcx"), end(cap + "/end.pcx"),
      missions(cap + "/missions.pcx"), end_file(k_data + "/end.pcx");
  ASSERT_TRUE(end_view.ok && lost.ok && still.ok && end.ok && missions.ok && end_file.ok);
  // The end shows first: "Mission failed" in the message box, "The mission is over" below.
  EXPECT_GT(drawn_in(end_view, 40, 34, 160, 52), 100) << "Mission failed";
  EXPECT_GT(drawn_in(end_view, 240, 428, 400, 448), 100) << "The mission is over";
  EXPECT_EQ(lost.at(3, 3), 0) << "the debriefing covers the flight screen";
  EXPECT_GT(lit_in(lost, 20, 90, 620, 120), 100) << "the failed objective is listed";
  EXPECT_EQ(lost.pixels, still.pixels) << "the debriefing waits for the key";
  EXPECT_EQ(end.pixels, end_file.pixels);
  EXPECT_NE(missions.pixels, end.pixels) << "the mission screen follows";
  std::vector<uint8_t> pilot = test_read_file(player + "/starwake/pilot0.plt");
  ASSERT_EQ(pilot.size(), 1944u);
  EXPECT_EQ(le16(pilot, 144 + 2 * 1), 0) << "mission 1 is not done";
  EXPECT_EQ(le16(pilot, 142), 0) << "nothing in the history";
  EXPECT_EQ(le32(pilot, 134), 0) << "no score";
}

// The script's mission_over ends the first mission, won: the end shows on the full flight
// view (the flight screen's buttons and the HUD gone), the result code's text typed into
// the message box over it and "The mission is over" below; Esc, the end key (Shift+Q),
// Space, F and G pressed meanwhile change nothing, nor does Space pressed while the end view's last
// frame showed (the debriefing comes up in the next); once the text is read the
// debriefing follows and waits for its key. With the action camera on (in a copy of the data's settings file) the
// director shows the player's craft from outside all through the end, and hands the
// camera back with the debriefing.
TEST(Campaign, MissionOverShowsTheEndOnTheFullViewThenItsDebriefing) {
  for (const bool action_camera : {false, true}) {
    const std::string run = action_camera ? "end_view_director" : "end_view";
    std::string data = k_data;
    if (action_camera) {
      data = data_copy(run + "_data");
      const std::string settings = read_text(data + "/scripts/settings.scr");
      test_write_file(run + "_data/scripts/settings.scr", "setting \"action_camera\" 1\n" + settings);
    }
    const std::string cap = test_temp_dir() + "/" + run + "_cap", log = test_temp_dir() + "/" + run + ".flightlog";
    std::string in = press(27, 1) + press(60, 1) + first_mission_flight(60, k_reply_fly_y);
    in += "1420 capture flight\n1550 capture end_view\n" + press(1600, 1) + "1610 key down 42\n" + press(1612, 16) +
          "1620 key up 42\n" + press(1630, 57) + press(1640, 0x21) + press(1645, 0x22) + "1700 capture later\n";
    // The end view's last frame, after which the debriefing comes up.
    const int last = action_camera ? 1754 : 1756;
    // F9 twice while the page is new (the player pressed it as the end view gave way)
    // leaves it; a key once it has shown for its hold ends it.
    in += std::to_string(last) + " capture last_end\n" + std::to_string(last + 1) + " capture first_page\n" +
          press(last + 1, 57) + press(last + 2, 0x43) + press(last + 20, 0x43) +
          "1800 capture page_a\n1850 capture page_b\n" + press(1852, 57) + "1856 capture ended\n";
    // The yaw key (comma) and the thrust key (Tab) held through the end: the craft flies on.
    in += hold(1560, 1700, 0x33) + hold(1560, 1700, 0x0F);
    std::string input = test_write_file(run + "_input.txt", in);
    const std::string player = test_temp_dir() + "/" + run + "_player";
    ASSERT_EQ(test_run("cd '" + data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + player +
                       "' STARWAKE_FRAMES=1860 STARWAKE_CAPTURE=" + cap + " STARWAKE_FLIGHTLOG=" + log +
                       " STARWAKE_INPUT=" + input + " '" + k_game + "' m01.scr 2>/dev/null"),
              0);
    Frame flight(cap + "/flight.pcx"), end_view(cap + "/end_view.pcx"), later(cap + "/later.pcx"),
        last_end(cap + "/last_end.pcx"), first_page(cap + "/first_page.pcx"), page_a(cap + "/page_a.pcx"),
        page_b(cap + "/page_b.pcx");
    ASSERT_TRUE(flight.ok && end_view.ok && later.ok && last_end.ok && first_page.ok) << run;
    ASSERT_NE(last_end.at(3, 3), 0) << run << ": the end view's last frame";
    ASSERT_EQ(first_page.at(3, 3), 0) << run << ": the debriefing's first";
    ASSERT_TRUE(page_a.ok && page_b.ok) << run << ": the keys ended the run";
    if (!action_camera) {  // (with it the director has the camera since the jump)
      EXPECT_GT(drawn_in(flight, 495, 428, 625, 448), 100) << "the flight screen's Cockpit and Quit";
    }
    for (const Frame* f : {&end_view, &later}) {
      EXPECT_LT(drawn_in(*f, 495, 428, 625, 448), 10) << run << ": no buttons over the end";
      EXPECT_GT(drawn_in(*f, 240, 428, 400, 448), 100) << run << ": The mission is over";
      EXPECT_GT(drawn_in(*f, 40, 34, 200, 52), 100) << run << ": the text in the message box";
    }
    EXPECT_GT(drawn_in(later, 300, 34, 620, 52), drawn_in(end_view, 300, 34, 620, 52)) << run << ": typed on";
    EXPECT_EQ(page_a.pixels, page_b.pixels) << run << ": the debriefing waits for its key";
    EXPECT_EQ(first_page.pixels, page_a.pixels) << run << ": the keys pressed as the end gave way ended nothing";
    Frame ended(cap + "/ended.pcx"), end_file(k_data + "/end.pcx");
    ASSERT_TRUE(ended.ok && end_file.ok) << run;
    EXPECT_EQ(ended.pixels, end_file.pixels) << run << ": the key after the hold ended the debriefing";
    EXPECT_NE(read_text(player + "/starwake/log.htm").find("You - We go through together."), std::string::npos)
        << run << ": the flight's log is kept";
    EXPECT_EQ(page_a.at(3, 3), 0) << run << ": the debriefing covers the flight screen";
    EXPECT_GT(lit_in(page_a, 200, 55, 440, 80), 50) << run << ": Mission accomplished";
    // The flight log names the director's subject while it has the camera: the end shows
    // from about frame 1480 to 1750. The held keys neither turn the nose nor push the craft,
    // which slows on toward its set speed.
    std::string nose_held;
    double speed_before = 1e30;
    for (const std::string& l : split_lines(read_text(log))) {
      unsigned frame = 0;
      if (std::sscanf(l.c_str(), "frame %u", &frame) != 1 || frame < 1500 || (frame > 1700 && frame < 1800)) continue;
      const bool outside = l.find(" director player") != std::string::npos;
      EXPECT_EQ(outside, action_camera && frame <= 1700) << run << ": " << l;
      if (frame < 1550 || frame > 1700) continue;
      const std::string nose = l.substr(l.find(" nose "), l.find(" speed ") - l.find(" nose "));
      if (nose_held.empty()) nose_held = nose;
      EXPECT_EQ(nose, nose_held) << run << ": " << l;
      const double speed = std::atof(l.c_str() + l.find(" speed ") + 7);
      EXPECT_LT(speed, speed_before) << run << ": " << l;
      speed_before = speed;
    }
  }
}

// The special mission from the main menu's Special button: the pilot takes the nearest
// target (N) and fires (Space) until the five are shot down; the debriefing names the
// mission and its score (500 for the targets, 50 for the craft destroyed) is the
// pilot's and the records' for the special slot.
TEST(Campaign, TheSpecialMissionsTargetsAreShotDownToItsDebriefing) {
  const std::string player = test_temp_dir() + "/special_player", cap = test_temp_dir() + "/special_cap";
  std::string in = "50 mouse move 320 246\n60 mouse down left\n61 mouse up left\n" + press(100, 1);
  for (int f = 120; f < 1380; f += 20) in += press(f, 49) + press(f + 5, 57);
  in += "1700 capture debriefing\n" + press(1750, 57) + "1800 capture end\n";
  std::string input = test_write_file("special_input.txt", in);
  ASSERT_EQ(test_run("cd '" + k_data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + player +
                     "' STARWAKE_FRAMES=1820 STARWAKE_CAPTURE=" + cap + " STARWAKE_INPUT=" + input + " '" + k_game +
                     "' 2>/dev/null"),
            0);
  Frame debriefing(cap + "/debriefing.pcx"), end(cap + "/end.pcx"), end_file(k_data + "/end.pcx");
  ASSERT_TRUE(debriefing.ok && end.ok && end_file.ok);
  EXPECT_EQ(debriefing.at(3, 3), 0) << "the debriefing covers the flight screen";
  EXPECT_GT(lit_in(debriefing, 20, 150, 620, 170), 50) << "the craft destroyed are listed";
  // "Debriefing: Target Practice" reaches well right of the centre; "Debriefing:" alone
  // does not.
  EXPECT_GT(lit_in(debriefing, 370, 20, 420, 40), 20) << "the title names the mission";
  EXPECT_EQ(end.pixels, end_file.pixels);
  std::vector<uint8_t> pilot = test_read_file(player + "/starwake/pilot0.plt");
  ASSERT_EQ(pilot.size(), 1944u);
  EXPECT_EQ(le32(pilot, 1144 + 4 * 99), 550) << "the special slot's score";
  EXPECT_EQ(le32(pilot, 134), 550) << "the total score";
  std::vector<uint8_t> records = test_read_file(player + "/starwake/records.rec");
  ASSERT_EQ(records.size(), 820u);
  EXPECT_EQ(le32(records, 20 + 4 * 99), 550) << "the special slot's best score";
}

// A special mission whose first target fights back and whose fighter's hull is thin (the
// mission script changed in a copy of the data): the player, who does nothing, is shot
// down. The death ends the mission lost, with its debriefing, which says so and waits for
// a key; the end picture follows, and its key leads back to the front end.
TEST(Campaign, ThePlayersDeathEndsTheMissionLostWithItsDebriefing) {
  const std::string dir = data_copy("death"), player = test_temp_dir() + "/death_player",
                    cap = test_temp_dir() + "/death_cap";
  std::string script = read_text(dir + "/scripts/m90.scr");
  auto replace = [&script](const std::string& from, const std::string& to) {
    size_t at = script.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    script.replace(at, from.size(), to);
  };
  replace("set_hull player 60 1200", "set_hull player 60 30");
  replace("set_velocity t1 20 0 -40\n",
          "set_velocity t1 20 0 -40\nset_flight_model t1 6000 500 2500 1000000 30 30 30 5000\nset_skill t1 100\n"
          "add_launcher t1 launch_gun dir_ahead dir_ahead dir_ahead 0 0 200\nset_goal 1 0 t1 \"hunt\" 0 0 100 128 0\n");
  std::ofstream(dir + "/scripts/m90.scr") << script;
  std::string in = "50 mouse move 320 246\n60 mouse down left\n61 mouse up left\n" + press(100, 1);
  in += "900 capture dead\n1000 capture still\n" + press(1100, 57) + "1150 capture end\n" + press(1200, 28) +
        "1260 capture missions\n1500 capture later\n";
  ASSERT_EQ(run_front_end(dir, player, 1520, "death_input.txt", in, cap), 0);
  Frame dead(cap + "/dead.pcx"), still(cap + "/still.pcx"), end(cap + "/end.pcx"), missions(cap + "/missions.pcx"),
      later(cap + "/later.pcx"), end_file(dir + "/end.pcx");
  ASSERT_TRUE(dead.ok && still.ok && end.ok && missions.ok && later.ok && end_file.ok);
  EXPECT_EQ(dead.at(3, 3), 0) << "the debriefing covers the flight screen";
  EXPECT_GT(lit_in(dead, 200, 55, 440, 80), 50) << "Mission failed";
  EXPECT_GT(lit_in(dead, 200, 82, 440, 100), 50) << "the craft was destroyed";
  EXPECT_GT(lit_in(dead, 20, 110, 620, 130), 100) << "the failed objective";
  EXPECT_EQ(dead.pixels, still.pixels) << "the debriefing waits for a key";
  EXPECT_EQ(end.pixels, end_file.pixels);
  EXPECT_NE(missions.pixels, end.pixels) << "the front end follows the end picture";
  EXPECT_EQ(missions.pixels, later.pixels);
  std::vector<uint8_t> pilot = test_read_file(player + "/starwake/pilot0.plt");
  ASSERT_EQ(pilot.size(), 1944u);
  EXPECT_EQ(le32(pilot, 1144 + 4 * 99), 0) << "a lost mission scores nothing";
  // The mission's event log is saved with the death in it.
  const std::string log = read_text(player + "/starwake/log.htm");
  EXPECT_NE(log.find("Target 1 destroyed Cmdr Pilot"), std::string::npos) << log;
}

// Esc in the first mission's flight: the mission ends unwon with its debriefing, which
// says the pilot ended it and waits for a key (Esc went straight to the end picture). The
// page shows whole at once, with no result's text over its head: the mission's text for a
// lost result ("The gate closed before you reached it") tells of a failure that did not
// happen. The flight's keys and Space do nothing while the page first shows (F2, F7 and
// F9 leave it up); then "Click or press a key to go on" and its key goes on. The end
// picture's key is its own: Enter there does not go on to launch the mission chosen on
// the mission screen that follows.
TEST(Campaign, EscEndsAMissionWithItsDebriefingAndTheEndPicturesKeyStopsThere) {
  const std::string player = test_temp_dir() + "/esc_player", cap = test_temp_dir() + "/esc_cap";
  std::string in = press(40, 28) + press(60, 28) + press(80, 28) + press(86, 1) + press(130, 1);
  in += press(320, 1) + "322 capture first\n" + press(325, 0x3C) + press(330, 0x41) + press(335, 0x43);
  in += "340 capture keys\n" + press(341, 57) + "360 capture debriefing\n420 capture still\n" + press(500, 57) +
        "550 capture end\n" + press(600, 28) + "660 capture missions\n900 capture later\n";
  ASSERT_EQ(run_front_end(k_data, player, 920, "esc_input.txt", in, cap), 0);
  Frame first(cap + "/first.pcx"), keys(cap + "/keys.pcx"), debriefing(cap + "/debriefing.pcx"),
      still(cap + "/still.pcx"), end(cap + "/end.pcx"), missions(cap + "/missions.pcx"), later(cap + "/later.pcx"),
      end_file(k_data + "/end.pcx");
  ASSERT_TRUE(first.ok && keys.ok && debriefing.ok && still.ok && end.ok && missions.ok && later.ok && end_file.ok);
  for (const Frame* f : {&first, &keys, &debriefing}) EXPECT_EQ(f->at(3, 3), 0) << "the page covers the screen";
  EXPECT_EQ(first.pixels, keys.pixels) << "the flight's keys left the page as it was";
  EXPECT_EQ(drawn_in(first, 40, 34, 200, 52), 0) << "no result's text over the page's head";
  EXPECT_GT(lit_in(first, 200, 55, 440, 80), 50) << "Mission failed";
  EXPECT_GT(lit_in(first, 200, 82, 440, 100), 50) << "the pilot ended the flight";
  EXPECT_EQ(debriefing.pixels, still.pixels) << "the debriefing waits for a key";
  EXPECT_EQ(end.pixels, end_file.pixels)
      << "Space pressed as the page first showed ended nothing; the later one goes on";
  EXPECT_NE(missions.pixels, end.pixels) << "the mission screen follows the end picture";
  EXPECT_EQ(missions.pixels, later.pixels) << "the end picture's Enter launched nothing";
}

// Esc while Control's line types in the message box, in a mission with no text for its
// result (the first mission's, taken out of a copy of the data): the line is cut with the
// flight, the debriefing shows whole at once and its key goes on (it waited for the line).
TEST(Campaign, EscWhileALineTypesLeavesTheLineWithTheFlight) {
  const std::string dir = data_copy("esc_line"), player = test_temp_dir() + "/esc_line_player",
                    cap = test_temp_dir() + "/esc_line_cap";
  ASSERT_TRUE(std::filesystem::remove(dir + "/missions/b01_0.txt"));
  // Tab held toward the station, where Control speaks from about frame 600.
  std::string in = press(40, 28) + press(60, 28) + press(80, 28) + press(86, 1) + press(130, 1) + hold(170, 270, 15);
  in += "648 capture line\n" + press(650, 1) + "652 capture page\n" + press(680, 57) + "700 capture end\n";
  ASSERT_EQ(run_front_end(dir, player, 720, "esc_line_input.txt", in, cap), 0);
  Frame line(cap + "/line.pcx"), page(cap + "/page.pcx"), end(cap + "/end.pcx"), end_file(dir + "/end.pcx");
  ASSERT_TRUE(line.ok && page.ok && end.ok && end_file.ok);
  EXPECT_GT(drawn_in(line, 30, 250, 390, 320), 100) << "Control's line in the cockpit's message box";
  EXPECT_EQ(page.at(3, 3), 0) << "the debriefing covers the screen";
  EXPECT_EQ(lit_in(page, 40, 34, 200, 52), 0) << "no message box over the page";
  EXPECT_GT(lit_in(page, 200, 55, 440, 80), 50) << "Mission failed";
  EXPECT_EQ(end.pixels, end_file.pixels) << "the page's key went on";
}

// A mission of the campaign whose script has a fault (a misspelt command, a missing
// quote) is not flown: launched from the mission screen it shows its page, which says
// the mission has a fault and names the file and line, and waits for a key; the end
// picture and the mission screen follow. The author's report goes to standard error
// with the line's text.
TEST(Campaign, AMissionWithAFaultInItsScriptSaysSoAndGoesBackToTheMissionScreen) {
  struct Case {
    const char* edit;  // sed expression on the first mission's script
    const char* report;
  };
  const Case cases[] = {
      {"s/^set_countdown 30000/set_countdwn 30000/",
       "scripts\\m01.scr:61: \"set_countdwn\" is no command, label or variable; the line passes over it\n"
       "    set_countdwn 30000"},
      {"s/^show_banner \"Hold Tab: fly to the station ahead.\"/show_banner \"Hold Tab 600/", "scripts\\m01.scr:69: "},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "fault" + std::to_string(n++), dir = data_copy(name),
                      player = test_temp_dir() + "/" + name + "_player", cap = test_temp_dir() + "/" + name + "_cap",
                      err = test_temp_dir() + "/" + name + "_err.txt";
    ASSERT_EQ(test_run("sed -i '" + std::string(c.edit) + "' '" + dir + "/scripts/m01.scr'"), 0);
    // Main menu, pilots, missions, Launch.
    std::string in = press(40, 28) + press(60, 28) + press(80, 28) + "120 capture fault\n200 capture still\n" +
                     press(300, 57) + "340 capture end\n" + press(400, 57) + "450 capture missions\n";
    ASSERT_EQ(run_front_end(dir, player, 500, name + "_input.txt", in, cap, err), 0) << c.edit;
    EXPECT_NE(read_text(err).find(c.report), std::string::npos) << c.edit << "\n" << read_text(err);
    Frame fault(cap + "/fault.pcx"), still(cap + "/still.pcx"), end(cap + "/end.pcx"), missions(cap + "/missions.pcx"),
        end_file(dir + "/end.pcx");
    ASSERT_TRUE(fault.ok && still.ok && end.ok && missions.ok && end_file.ok) << c.edit;
    EXPECT_EQ(fault.at(3, 3), 0) << c.edit << ": the mission's page covers the screen";
    EXPECT_GT(lit_in(fault, 150, 82, 490, 100), 50) << c.edit << ": the mission has a fault";
    EXPECT_GT(lit_in(fault, 20, 120, 200, 140), 50) << c.edit << ": the file and line";
    EXPECT_EQ(fault.pixels, still.pixels) << c.edit << ": the page waits for a key";
    EXPECT_EQ(end.pixels, end_file.pixels) << c.edit;
    EXPECT_NE(missions.pixels, end.pixels) << c.edit << ": the mission screen follows";
  }
}
