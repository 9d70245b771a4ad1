// Diagnostics: the status line and the loading bar, the drop-in message file, the
// profiler ring and the clipboard; the free-memory clamp and the directory refusal.
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "app/dbg.h"
#include "app/prof.h"
#include "tests/app/app_fixture.h"
#include "tests/support/support.h"

namespace {

// The service callbacks capture nothing, so they pass what they saw to the test bodies through
// these. The fixture does not clear them, so a test that counts must reset its counter first.
std::string g_shown;
int g_shown_count;
int16_t g_bar_steps;

TEST_F(AppTest, StatusLineDrivesTheLoadingBarWhileItShows) {
  g_app_services.loading_bar_step = [](int16_t steps, int16_t max) {
    g_bar_steps = steps;
    EXPECT_EQ(max, 132);
  };
  g_release_mode = 255;
  g_loading_bar = 255;
  // One short of the maximum of 132: the first print reports 132 and the second 133, so the pair
  // crosses the limit.
  g_loading_steps = 131;
  // With the log on, it is the showing bar that keeps the text off stderr; the same print is
  // written once the bar is off.
  g_console_log = 255;
  testing::internal::CaptureStderr();
  dbg_status_print("loading ships");
  dbg_status_print("loading ships");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_bar_steps, 133) << "past the maximum the bar stays full; the count goes on";
  EXPECT_EQ(err.find("loading ships"), std::string::npos) << "not written to the console";
  g_loading_bar = 0;
  testing::internal::CaptureStderr();
  dbg_status_print("loading ships");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("loading ships"), std::string::npos);
  g_console_log = 0;
}

TEST_F(AppTest, DropInMessageFile) {
  // The change of directory holds for the whole process, so tests run after this one start from
  // the temporary directory too.
  ASSERT_EQ(chdir(test_temp_dir().c_str()), 0);
  g_app_services.message_box_show = [](const char* text) {
    g_shown = text;
    g_shown_count++;
  };
  g_shown_count = 0;
  { std::ofstream(k_message_file_name) << std::string(1000, 'x'); }
  g_message_file_countdown = 0;
  dbg_poll_message_file();
  EXPECT_EQ(g_shown_count, 0) << "1,000 bytes is too long";
  EXPECT_TRUE(std::ifstream(k_message_file_name).good()) << "and it is left in place";
  EXPECT_EQ(g_message_file_countdown, 100);

  { std::ofstream(k_message_file_name, std::ios::trunc); }  // empty
  // At 60 ticks a poll the countdown of 100 falls to 40 and then runs out, so two polls only count
  // and the third looks at the file.
  g_frame_ticks = 60;
  dbg_poll_message_file();
  dbg_poll_message_file();
  EXPECT_EQ(g_shown_count, 0) << "waits out the countdown";
  dbg_poll_message_file();
  EXPECT_EQ(g_shown_count, 1);
  EXPECT_EQ(g_shown, "");
  EXPECT_FALSE(std::ifstream(k_message_file_name).good()) << "shown and deleted";
}

TEST_F(AppTest, ProfilerRingAndNullRecord) {
  EXPECT_EQ(prof_section(nullptr, "x"), 0);
  ProfRecord rec = {};
  // Starts far above a real duration so that the first section replaces it; from 0 no section
  // could be smaller.
  rec.smallest = 1e20f;
  timer_init();
  prof_begin(&rec);
  for (int i = 0; i < 21; i++) {
    // Section i lasts i + 1 ms, so the durations run from 0.001 to 0.021 s, and 21 sections go one
    // past slots 0 to 19.
    os_headless_set_time_us(os_headless_time_us() + 1000 * (uint64_t)(i + 1));
    EXPECT_EQ(prof_section(&rec, i == 20 ? "last" : "section"), 255);
  }
  EXPECT_STREQ(rec.labels[0], "last") << "the 21st section overwrites slot 0";
  EXPECT_EQ(rec.next_slot, 1);
  EXPECT_EQ(rec.highest_slot, 19);
  EXPECT_NEAR(rec.largest, 0.021, 1e-6);
  EXPECT_NEAR(rec.smallest, 0.001, 1e-6);
}

TEST_F(AppTest, FreeMemoryIsClampedToTheLargestI32) {
  constexpr uint64_t MAX = (uint64_t)INT32_MAX;
  const struct {
    uint64_t phys, page;
    int32_t want;
  } cases[] = {
      {0, 0, 0},
      {1000, 24, 1024},
      {MAX - 1, 1, INT32_MAX},
      {MAX, 1, INT32_MAX},
      {1, MAX, INT32_MAX},
      {uint64_t(8) << 30, uint64_t(8) << 30, INT32_MAX},
      {UINT64_MAX, 1, INT32_MAX},  // the sum would wrap to 0
      {1, UINT64_MAX, INT32_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(sys_free_memory_clamp(c.phys, c.page), c.want) << c.phys << " + " << c.page;
  EXPECT_GE(sys_free_memory(), 0);
}

// A path that does not fit the directory buffer is refused whole: cut short it would name
// another directory. The working directory itself, padded with slashes, is the path.
TEST_F(AppTest, DirectoryPathsThatDoNotFitAreRefused) {
  char here[APP_DIRECTORY_SIZE];
  // Two bytes to spare leave room for the terminator and at least one slash, so the padded path
  // always differs from the plain one.
  if (!getcwd(here, sizeof here) || strlen(here) + 2 > sizeof here) GTEST_SKIP() << "working directory too long";
  const std::string longest = here + std::string(APP_DIRECTORY_SIZE - 1 - strlen(here), '/');
  ASSERT_TRUE(app_set_directory(longest.c_str()));
  EXPECT_EQ(g_current_directory, longest);
  // Back to the plain path, so that a refused call which still stored something would show.
  ASSERT_TRUE(app_set_directory(here));
  EXPECT_FALSE(app_set_directory((longest + "/").c_str()));
  EXPECT_STREQ(g_current_directory, here) << "nothing changes";
  EXPECT_FALSE(app_set_directory(nullptr));
  EXPECT_STREQ(g_current_directory, here);
}

TEST_F(AppTest, ClipboardAndTitle) {
  sys_copy_to_clipboard("hello");
  EXPECT_EQ(os_headless_clipboard(), "hello");
  win_set_title("Starwake - loading");
}

}  // namespace
