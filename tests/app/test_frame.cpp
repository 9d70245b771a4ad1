// The main loop's modes, the command-line split and option loop, and scripted input
// reaching the window procedure.
#include <signal.h>

#include <string>
#include <vector>

#include "app/dbg.h"
#include "tests/app/app_fixture.h"

namespace {

std::vector<std::string> g_options;
int g_frames;
int g_movie_steps;
int g_frames_until_quit;
std::vector<std::string> g_opened;
std::vector<InputEventCode> g_frame_events;

void record_option(const char* word) { g_options.push_back(word ? word : "(null)"); }
void count_frame() {
  g_frames++;
  for (InputEventCode e; (e = input_event_pop()) != 0;) g_frame_events.push_back(e);
  AppTest::present();
  if (--g_frames_until_quit <= 0) g_menu_quit = 255;
}
void count_movie_step() {
  g_movie_steps++;
  AppTest::present();
  if (--g_frames_until_quit <= 0) g_menu_quit = 255;
}
void record_open(const char* path) { g_opened.push_back(path); }

class FrameTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    g_options.clear();
    g_opened.clear();
    g_frame_events.clear();
    g_frames = g_movie_steps = 0;
    g_frames_until_quit = 5;
    g_app_services.cmdline_option = record_option;
    g_app_services.game_frame = count_frame;
    g_app_services.movie_step = count_movie_step;
    g_app_services.open_by_extension = record_open;
  }
  std::string script(const std::string& text) {
    std::string err;
    os_headless_clear_input();
    for (size_t pos = 0; pos < text.size();) {
      size_t end = text.find('\n', pos);
      std::string line = text.substr(pos, end - pos);
      EXPECT_TRUE(os_headless_input_line(line.c_str(), &err)) << err;
      pos = end == std::string::npos ? text.size() : end + 1;
    }
    return err;
  }
};

TEST_F(FrameTest, CommandLineSplitAndOptionLoop) {
  struct Case {
    std::vector<const char*> args;
    std::vector<std::string> options;
    const char* script;
  } cases[] = {
      {{"starwake"}, {"(null)"}, nullptr},
      {{"starwake", "   "}, {"(null)"}, nullptr},
      {{"starwake", "-a", "-b"}, {"-a", "-b"}, nullptr},
      {{"starwake", "-a", "main.scr", "-b", "x"}, {"-a"}, "main.scr"},
      {{"starwake", "-", "\t-c"}, {"-", "-c"}, nullptr},
  };
  for (const Case& c : cases) {
    g_options.clear();
    ASSERT_TRUE(app_copy_command_line((int)c.args.size(), c.args.data()));
    const char* s = app_read_options();
    EXPECT_EQ(g_options, c.options);
    if (c.script) EXPECT_STREQ(s, c.script);
    else EXPECT_EQ(s, nullptr);
  }
  std::string long_arg(300, 'x');
  const char* args[] = {"starwake", long_arg.c_str()};
  EXPECT_FALSE(app_copy_command_line(2, args)) << "an overlong command line is refused";
  EXPECT_STREQ(g_command_line, "");
}

TEST_F(FrameTest, RunsFramesWhileActiveAndEndsOnQuitRequest) {
  pump_all();  // the activation message of the new window
  EXPECT_NE(g_app_active, 0);
  EXPECT_EQ(app_main_loop(), APP_EXIT_OK);
  EXPECT_EQ(g_frames, 5);
}

TEST_F(FrameTest, InactiveStartDelayAndMovieModes) {
  pump_all();
  os_send_message(g_main_window, OS_WM_ACTIVATEAPP, 0, 0);
  // Inactive: nothing runs; the quit message from the window ends the loop.
  os_post_message(g_main_window, OS_WM_CLOSE, 0, 0);
  EXPECT_EQ(app_main_loop(), 0);
  EXPECT_EQ(g_frames, 0);
  EXPECT_FALSE(os_is_window(g_main_window));
}

TEST_F(FrameTest, StartDelayRunsOnlyTheTimer) {
  pump_all();
  g_start_delay = 30;  // two 20-tick passes
  g_fixed_step = 0;
  g_frames_until_quit = 1;
  // Each pass without a frame presents nothing, so move the clock by hand.
  g_app_services.game_frame = [] {
    g_frames++;
    g_menu_quit = 255;
  };
  os_headless_set_time_us(os_headless_time_us() + 1000000);
  timer_init();
  g_fixed_step = 255;  // 7 ticks a pass
  EXPECT_EQ(app_main_loop(), 0);
  EXPECT_EQ(g_frames, 1);
  EXPECT_LE(g_start_delay, 0);
  EXPECT_GT(g_start_delay, -7);
  // 30, 23, 16, 9, 2 ticks left: the passes wait for the rest of the delay, at most the idle wait.
  EXPECT_EQ(os_headless_wait_count(), 4u);
  EXPECT_EQ(os_headless_last_wait_ms(), 20u);
}

TEST_F(FrameTest, PassesThatRunNoFrameWaitForTheNextMessage) {
  // A dropped file is handled at the top of every pass, whatever the mode: the handler
  // counts the passes and lets the third end the loop.
  static int passes;
  struct Case {
    const char* mode;
    void (*set)();
    uint32_t waits;
  } cases[] = {
      {"running", [] {}, 0},
      {"paused", [] { g_paused = 255; }, 2},
      {"inactive", [] { os_send_message(g_main_window, OS_WM_ACTIVATEAPP, 0, 0); }, 2},
      {"video window playing",
       [] {
         g_movie_mode = 255;
         g_mci_playing = 255;
       },
       2},
      {"video list", [] { g_video_list_mode = 255; }, 2},
      {"movie", [] { g_movie_mode = 255; }, 0},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    g_app_services.open_by_extension = [](const char*) {
      g_drop_pending = 255;
      if (++passes == 3) g_menu_quit = 255;
    };
    g_frames_until_quit = 100;
    pump_all();
    passes = 0;
    g_drop_pending = 255;
    c.set();
    EXPECT_EQ(app_main_loop(), APP_EXIT_OK) << c.mode;
    EXPECT_EQ(passes, 3) << c.mode;
    EXPECT_EQ(os_headless_wait_count(), c.waits) << c.mode;
    if (c.waits) {
      EXPECT_EQ(os_headless_last_wait_ms(), APP_IDLE_WAIT_MS) << c.mode;
    }
  }
}

TEST_F(FrameTest, EndSignalsCloseTheWindowAndEndThroughTheNormalExit) {
  static int shutdowns;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    TearDown();
    SetUp();
    g_app_services.game_shutdown = [] {
      shutdowns++;
      return true;
    };
    pump_all();
    shutdowns = 0;
    g_frames = 0;
    g_frames_until_quit = 100;
    os_close_on_signals();
    raise(sig);  // the handler takes it at once; the default action is back for the next one
    EXPECT_EQ(app_main_loop(), 0) << sig;
    EXPECT_EQ(g_frames, 0) << "the close comes in with the first messages";
    EXPECT_EQ(shutdowns, 1) << "the game's own shutdown runs and saves";
    EXPECT_FALSE(os_is_window(g_main_window)) << "the window was closed, as by its user";
  }
}

TEST_F(FrameTest, MovieModeStepsTheMovieAndTheVideoWindowStopsBoth) {
  pump_all();
  g_movie_mode = 255;
  g_frames_until_quit = 3;
  app_main_loop();
  EXPECT_EQ(g_movie_steps, 3);
  EXPECT_EQ(g_frames, 0);
  // The video window's stop notification ends the movie outside video-list mode.
  g_mci_playing = 255;
  os_send_message(g_main_window, OS_MCIWNDM_NOTIFYMODE, 0, 525);
  EXPECT_EQ(g_movie_mode, 0);
  EXPECT_EQ(g_mci_playing, 0);
}

TEST_F(FrameTest, PauseWaitsForEscOrP) {
  pump_all();
  g_paused = 255;
  static int resumed;
  resumed = 0;
  g_app_services.snd_resume_all = [] { resumed++; };
  // Frame numbers do not move while paused (nothing is presented), so every key waits
  // for frame 0: the A key is dropped, P resumes, and the Esc after it reaches a frame.
  script("0 key down 0x1E\n0 key down 25\n0 key down 1");
  g_frames_until_quit = 1;
  app_main_loop();
  EXPECT_EQ(g_paused, 0);
  EXPECT_EQ(resumed, 1);
  EXPECT_EQ(g_frames, 1);
  ASSERT_EQ(g_frame_events.size(), 1u);
  EXPECT_EQ(g_frame_events[0], 0x011B) << "Esc with its character";
}

TEST_F(FrameTest, ScriptedInputDrivesTheWindowProcedure) {
  script(
      "0 key down 0x1E\n0 char a\n0 key up 0x1E\n"
      "1 mouse move 320 240\n1 mouse down left\n2 mouse up left\n"
      "3 key down 0x48\n");
  g_frames_until_quit = 5;
  app_main_loop();
  std::vector<InputEventCode> expect = {0x1E61, 0xA000, 0x4800};
  EXPECT_EQ(g_frame_events, expect);
  EXPECT_EQ(g_key_table[0x1E], 0);
  EXPECT_EQ(g_key_table[0x48], 255);
  EXPECT_EQ(g_mouse_x, 320);
  EXPECT_EQ(g_mouse_y, 240);
  EXPECT_EQ(g_left_presses, 1);
  EXPECT_EQ(g_left_releases, 1);
}

TEST_F(FrameTest, DroppedFilesWaitForTheMainLoop) {
  pump_all();
  os_headless_drop_files({"mission.scr"});
  app_pump_messages();  // a nested pump takes the drop...
  EXPECT_TRUE(g_opened.empty()) << "...but does not handle it";
  EXPECT_STREQ(g_dropped_file, "mission.scr");
  g_frames_until_quit = 1;
  app_main_loop();
  std::vector<std::string> expect = {"mission.scr"};
  EXPECT_EQ(g_opened, expect);
}

// Each drop is taken by the first pass's pump and handled at the top of the second.
TEST_F(FrameTest, OnlyOneDroppedFileWhosePathFitsIsOpened) {
  pump_all();
  const std::string longest(APP_DROPPED_FILE_SIZE - 1, 'x');
  const struct {
    const char* what;
    std::vector<std::string> files;
    std::vector<std::string> opened;
  } cases[] = {
      {"one file", {"mission.scr"}, {"mission.scr"}},
      {"two at once: nothing", {"a.scr", "b.scr"}, {}},
      {"the longest path that fits", {longest}, {longest}},
      {"one character more is refused, never cut into another name", {longest + "y"}, {}},
      {"far longer is refused", {std::string(3 * APP_DROPPED_FILE_SIZE, 'z')}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_opened.clear();
    g_menu_quit = 0;
    os_headless_drop_files(c.files);
    g_frames_until_quit = 2;
    app_main_loop();
    EXPECT_EQ(g_opened, c.opened);
    EXPECT_FALSE(g_drop_pending);
  }
}

TEST_F(FrameTest, VideoListKeys) {
  pump_all();
  static int next_calls;
  next_calls = 0;
  g_app_services.video_window_next = [] { next_calls++; };
  g_video_list_mode = 255;
  g_movie_mode = 255;
  g_mci_playing = 255;  // the video window plays: no frame and no movie step
  script("0 key down 1\n0 key down 0x39");
  app_main_loop();
  EXPECT_EQ(next_calls, 1) << "Esc plays the next video";
  EXPECT_EQ(g_menu_quit, 255) << "any other key ends the list, and outside release mode the program";
  EXPECT_EQ(g_movie_steps, 0);
}

TEST_F(FrameTest, PaletteChangedByThisWindowIsIgnored) {
  static int set_calls;
  set_calls = 0;
  g_app_services.display_is_3d_device = [] { return true; };
  g_app_services.display_set_palette = [](const Palette*) { set_calls++; };
  static uint8_t palette[1024];
  g_last_palette = (const Palette*)palette;
  os_send_message(g_main_window, OS_WM_PALETTECHANGED, (uintptr_t)g_main_window, 0);
  EXPECT_EQ(set_calls, 0);
  os_send_message(g_main_window, OS_WM_PALETTECHANGED, 0, 0);
  os_send_message(g_main_window, OS_WM_QUERYNEWPALETTE, 0, 0);
  EXPECT_EQ(set_calls, 2);
  g_last_palette = nullptr;
}

}  // namespace
