// The command-line option table: every option sets its switch, and the scan of the
// command line stops at the first word that is not an option.
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/app.h"
#include "display/display.h"
#include "audio/sound.h"
#include "flow/flow.h"
#include "flow/switches.h"
#include "res/file.h"
#include "scene/lwo.h"
#include "scene/scene.h"

namespace {

// Every switch at the value it has before any option.
void reset_switches() {
  g_keep_display_mode = 0;
  g_console_log = 0;
  g_sysview_auto = 255;
  g_texture_view = g_texture_trace = 0;
  g_sound_enabled = 255;
  g_render_style_all = 0;
  g_run_inactive = 0;
  g_font_tool = 0;
  g_lwo_surface_flag_option = 0;
  g_cheat_keys = 0;
  g_plain_light_table = 0;
  g_opt_skip_presentation = 0;
  g_use_sysmem_surface = 255;
  g_opt_director = 0;
  g_opt_hud_overlay_only = 0;
  g_opt_presentation_timer = 0;
  g_opt_no_backdrop = 0;
  g_mission_cycle = 0;
  g_opt_no_block_requests = 0;
  g_alt_startup_script = 0;
  g_colour_depth = 8;
  g_opt_text_at_once = 0;
  g_video_list_mode = 0;
  g_no_packs = 0;
  g_release_mode = 0;
  g_front_end_request = 0;
  g_display_ops = nullptr;
  g_lib_device_active = 0;
}

// A fingerprint of every switch, to see that an option changed exactly its own.
std::string switches() {
  char s[300];
  snprintf(s, sizeof s, "%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %s %d",
           g_keep_display_mode, g_console_log, g_sysview_auto, g_texture_view, g_sound_enabled, g_render_style_all,
           g_run_inactive, g_font_tool, g_lwo_surface_flag_option, g_cheat_keys, g_plain_light_table,
           g_opt_skip_presentation, g_use_sysmem_surface, g_opt_director, g_opt_hud_overlay_only,
           g_opt_presentation_timer, g_opt_no_backdrop, g_mission_cycle, g_opt_no_block_requests, g_alt_startup_script,
           g_colour_depth, g_opt_text_at_once, g_video_list_mode, g_no_packs, g_release_mode, g_front_end_request,
           display_backend_name(), g_lib_device_active);
  return s;
}

struct OptionCase {
  const char* word;
  std::function<bool()> set;  // true once the option has had its effect
};

const OptionCase k_cases[] = {
    {"-nop", [] { return true; }},
    {"-keepmode", [] { return g_keep_display_mode == 255; }},
    {"-console", [] { return g_console_log == 255; }},
    {"-nosysview", [] { return g_sysview_auto == 0; }},
    {"-texview", [] { return g_texture_view == 255 && g_texture_trace == 255; }},
    {"-sound", [] { return g_sound_enabled == 255; }},
    {"-nosound", [] { return g_sound_enabled == 0; }},
    {"-renderstyle", [] { return g_render_style_all == 255; }},
    {"-inactive", [] { return g_run_inactive == 255; }},
    {"-fonttool", [] { return g_font_tool == 255; }},
    {"-lwoflag", [] { return g_lwo_surface_flag_option == 255; }},
    {"-debugkeys", [] { return g_cheat_keys == 255; }},
    {"-nolighttable", [] { return g_plain_light_table == 255; }},
    {"-skippres", [] { return g_opt_skip_presentation == 255; }},
    {"-nosysmem", [] { return g_use_sysmem_surface == 0; }},
    {"-director", [] { return g_opt_director == 255; }},
    {"-hudoverlay", [] { return g_opt_hud_overlay_only == 255; }},
    {"-prestimer", [] { return g_opt_presentation_timer == 255; }},
    {"-nobackdrop", [] { return g_opt_no_backdrop == 255; }},
    {"-cycle", [] { return g_mission_cycle == 255; }},
    {"-noblocks", [] { return g_opt_no_block_requests == 255; }},
    {"-altstart", [] { return g_alt_startup_script == 255; }},
    {"-depth16", [] { return g_colour_depth == 16; }},
    {"-textnow", [] { return g_opt_text_at_once == -1; }},
    {"-videolist", [] { return g_video_list_mode == 255; }},
    {"-nopacks", [] { return g_no_packs == 255; }},
    {"-release", [] { return g_release_mode == 255; }},
    {"-windowdisplay", [] { return strcmp(display_backend_name(), "window") == 0; }},
    {"-devicedisplay", [] { return strcmp(display_backend_name(), "device") == 0 && g_lib_device_active == 255; }},
};

// Every test starts and ends with the switches as they are before any option, so that a
// switch an option set (the console log, say) does not reach the tests that run after it
// in the same process.
class Options : public testing::Test {
 protected:
  void SetUp() override { reset_switches(); }
  void TearDown() override { reset_switches(); }
};

TEST_F(Options, EachOptionSetsItsOwnSwitch) {
  std::set<std::string> seen;
  for (const OptionCase& c : k_cases) {
    reset_switches();
    std::string before = switches();
    cmdline_option(c.word);
    EXPECT_TRUE(c.set()) << c.word;
    // "-nop" and "-sound" leave every switch as it was (sound is on by default).
    bool changes = strcmp(c.word, "-nop") != 0 && strcmp(c.word, "-sound") != 0;
    EXPECT_EQ(switches() != before, changes) << c.word;
    seen.insert(c.word + 1);
  }
  // Every name of the table has its case, and each handler differs.
  EXPECT_LE(g_option_count, CMDLINE_OPTIONS_MAX);
  EXPECT_EQ(g_option_count, (int32_t)(sizeof k_cases / sizeof k_cases[0]));
  std::set<void (*)()> handlers;
  for (int i = 0; i < g_option_count; i++) {
    EXPECT_TRUE(seen.count(g_option_table[i].name)) << g_option_table[i].name;
    handlers.insert(g_option_table[i].handler);
  }
  EXPECT_EQ((int32_t)handlers.size(), g_option_count);
}

TEST_F(Options, RepeatsUnknownWordsAndTheEmptyName) {
  reset_switches();
  cmdline_option("-debugkeys");
  cmdline_option("-debugkeys");  // twice switches it back off
  EXPECT_EQ(g_cheat_keys, 0);
  cmdline_option("-debugkeys");
  EXPECT_EQ(g_cheat_keys, 255);
  reset_switches();
  std::string before = switches();
  const char* unknown[] = {"-", "-nosuch", "-Console", "-console2", "--console"};
  testing::internal::CaptureStderr();
  for (const char* word : unknown) cmdline_option(word);
  cmdline_option("-nosound");
  std::string warnings = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_sound_enabled, 0);
  g_sound_enabled = 255;
  EXPECT_EQ(switches(), before);
  // Each unknown word is named on standard error, once; a known option says nothing.
  std::string expected;
  for (const char* word : unknown) expected += std::string("Starwake: unknown option \"") + word + "\" is ignored\n";
  EXPECT_EQ(warnings, expected);
  cmdline_option(nullptr);  // no word at all: the front end
  EXPECT_EQ(g_front_end_request, 255);
}

TEST_F(Options, TheScanStopsAtTheFirstWordThatIsNoOption) {
  reset_switches();
  g_app_services = AppServices{};
  g_app_services.cmdline_option = cmdline_option;
  const char* argv[] = {"starwake", "-console", "-nosound", "mission01.scr", "-release", "-depth16"};
  ASSERT_TRUE(app_copy_command_line(6, argv));
  const char* script = app_read_options();
  ASSERT_NE(script, nullptr);
  EXPECT_STREQ(script, "mission01.scr");
  EXPECT_EQ(g_console_log, 255);
  EXPECT_EQ(g_sound_enabled, 0);
  EXPECT_EQ(g_release_mode, 0);
  EXPECT_EQ(g_colour_depth, 8);
  const char* none[] = {"starwake"};
  ASSERT_TRUE(app_copy_command_line(1, none));
  EXPECT_EQ(app_read_options(), nullptr);
  EXPECT_EQ(g_front_end_request, 255);
  g_app_services = AppServices{};
}

}  // namespace
