// Presentation blocks run headless from a compiled level script: bad page and block
// numbers, back requests (from a page, from the block's end, to a page that never ran),
// the mission clock text of a data file, and a spoken line's voice clip on the mixer.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "flow/campaign.h"
#include "flow/present.h"
#include "flow/tbox.h"
#include "gfx/picture.h"
#include "platform/os_display.h"
#include "platform/os_headless.h"
#include "platform/os_system.h"
#include "res/file.h"
#include "script/commands.h"
#include "script/interp.h"
#include "script/readers.h"
#include "script/triggers.h"
#include "tests/flow/story_fixture.h"

namespace {

struct Fatal : std::runtime_error {
  explicit Fatal(const char* report) : std::runtime_error(report ? report : "") {}
};
[[noreturn]] void throw_fatal(const char* report) { throw Fatal(report); }

// A voice far longer than any test: a page waits on it until the player asks.
constexpr int32_t LONG_VOICE = 1 << 28;

class PresentTest : public StoryTest {
 protected:
  static void SetUpTestSuite() {
    if (!scr_is_initialised()) scr_init();
  }
  void SetUp() override {
    StoryTest::SetUp();
    scr_register_flow_commands();
    pres_register_commands();
    camp_register_commands();
    scr_mark_builtins();
    res_mark();
    g_scr_fatal_catch = throw_fatal;
    tbox_clear();
  }
  void TearDown() override {
    scr_stop_presentation();
    g_pres_skip = 0;
    g_scr_block_request = 0;
    g_presentation_state = 0;
    scr_reset();
    res_release_to_mark();
    g_scr_fatal_catch = nullptr;
    StoryTest::TearDown();
  }
  void load(const std::string& text) {
    source_ = text;
    g_scr_current = scr_load_memory("pres.scr", source_.c_str(), (uint32_t)source_.size());
    ASSERT_NE(g_scr_current, nullptr);
  }
  static void frame() {
    g_frame_ticks = 20;
    scr_run(&g_scr_current, 0xFF);
  }
  static int32_t var(const char* name) { return scr_symbol_int(scr_find_symbol(name)); }
  std::string source_;
};

// The level idles; block 0 has pages whose content counts its runs and then yields a frame.
std::string paged_block(std::initializer_list<int> pages) {
  std::string text = "declare_int";
  for (int p : pages) text += " a" + std::to_string(p);
  text += "\nidle: yield\ngoto idle\nblock_start\nblock_resume\n";
  for (int p : pages) {
    std::string n = std::to_string(p);
    text += "page " + n + "\nadd a" + n + " 1\nyield\n";
  }
  return text + "block_end\nreturn\n";
}

TEST_F(PresentTest, BackGoesToThePageBeforeTheOneShownEvenFromTheBlocksEnd) {
  struct Case {
    std::initializer_list<int> pages;
    int nexts;         // pages gone on from before the back request
    const char* runs;  // how often each page has run once one has run again
    const char* why;
  } cases[] = {
      {{0, 1, 2}, 1, "2 1 0", "waiting at page 2 with page 1 shown: page 0"},
      {{0, 1, 2}, 0, "2 0 0", "waiting at page 1: there is no page before page 0"},
      {{0, 1, 2}, 2, "1 2 1", "the block's end with page 2 shown: page 1, and the wait ends"},
      {{0, 3}, 1, "2 1", "the block's end after page 3: page 2 never ran, page 0 did"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    scr_reset();
    res_release_to_mark();
    scr_stop_presentation();
    g_pres_skip = 0;
    load(paged_block(c.pages));
    frame();
    ASSERT_TRUE(pres_request_block(0));
    frame();  // page 0 runs and yields
    ASSERT_TRUE(g_msgbox_open);
    for (int i = 0; i < c.nexts; i++) {
      g_tbox_voice_time = LONG_VOICE;
      frame();  // the next page waits on the voice
      g_pres_next = 255;
      frame();
    }
    g_tbox_voice_time = LONG_VOICE;
    frame();  // waiting at the next page or at the block's end
    auto runs = [&] {
      std::string out;
      for (int p : c.pages) out += (out.empty() ? "" : " ") + std::to_string(var(("a" + std::to_string(p)).c_str()));
      return out;
    };
    std::string before = runs();
    g_pres_back = 255;
    // A page's wait goes back in the next frame, the block's end at once.
    for (int i = 0; i < 2 && runs() == before; i++) frame();
    EXPECT_EQ(runs(), c.runs);
    EXPECT_TRUE(g_msgbox_open) << "back does not end the block";
    EXPECT_EQ(g_pres_back, 0);
  }
}

// The block's end puts back the palette its request saved. A block the cockpit's Close
// calls again in a later level, where no request saved one, leaves the palette in force:
// the one an earlier level's briefing saved went with that level's resources.
TEST_F(PresentTest, ABlockCalledWithoutARequestLeavesThePaletteInForce) {
  Palette first{}, later{};
  Palette* const saved = g_palette;
  auto run_to_end = [] {
    frame();
    ASSERT_TRUE(g_msgbox_open);
    for (int i = 0; i < 20 && g_msgbox_open; i++) {
      g_pres_next = 255;
      frame();
    }
    ASSERT_FALSE(g_msgbox_open);
  };
  g_palette = &first;
  load(paged_block({0}));
  frame();
  ASSERT_TRUE(pres_request_block(0));
  g_palette = &later;  // the block's own palette
  run_to_end();
  EXPECT_EQ(g_palette, &first) << "the request's palette back";
  scr_reset();
  res_release_to_mark();
  load(paged_block({0}));
  frame();
  g_palette = &later;
  g_scr_block_request = 255;  // Close with no message shown
  run_to_end();
  EXPECT_EQ(g_palette, &later);
  g_palette = saved;
}

TEST_F(PresentTest, PageAndBlockNumbersOutOfRangeAreFatalAndNameTheLine) {
  struct Case {
    const char* line;
    bool in_block;
  } cases[] = {
      {"page 24", true},
      {"page -1", true},
      {"request_block 4", false},
      {"request_block -1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    scr_reset();
    res_release_to_mark();
    scr_stop_presentation();
    g_pres_skip = 0;
    std::string text = "declare_int n\nset n 1\n";
    if (c.in_block) {
      text += "idle: yield\ngoto idle\nblock_start\nblock_resume\n" + std::string(c.line) + "\nblock_end\nreturn\n";
    } else {
      text += std::string(c.line) + "\n";
    }
    load(text);
    int line = c.in_block ? 7 : 3;
    std::string report;
    try {
      frame();
      if (c.in_block) {
        ASSERT_TRUE(pres_request_block(0));
        frame();
      }
    } catch (const Fatal& f) {
      report = f.what();
    }
    ASSERT_FALSE(report.empty()) << "no fatal report";
    EXPECT_EQ(report.rfind("pres.scr:" + std::to_string(line) + ":", 0), 0u) << report;
    EXPECT_NE(report.find(c.line), std::string::npos) << "the line's text: " << report;
  }
}

TEST_F(PresentTest, TheClockTextExpandsOnlyItsOwnFormats) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"Time %d:%02d", "Time 3:07"},      {"%s%n%x", "%s%n%x"},  {"100%% in %d", "100% in 3"},
      {"%5d %ld %2d %", "%5d %ld %2d %"}, {"%d %d %d", "3 7 0"},  // a third value has no clock part
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    scr_reset();
    res_release_to_mark();
    tbox_clear();
    g_presentation_state = 0;
    put_text("clock.txt", c.text);
    g_mission_clock = 3 * 6000 + 7 * 100 + 42;
    load("declare_resource t\nload_resource t \"clock.txt\" data_file\nshow_clock_text t 1\n");
    frame();
    EXPECT_EQ(std::string(g_tbox_source, (size_t)g_tbox_source_length), c.shown);
  }
}

class PresentVoiceTest : public PresentTest {
 protected:
  void SetUp() override {
    PresentTest::SetUp();
    ASSERT_TRUE(os_init(OS_BACKEND_HEADLESS));
    g_sound_enabled = 255;
    snd_init();
    riff_set_file_opener(file_open_game);
  }
  void TearDown() override {
    PresentTest::TearDown();
    snd_shutdown();
    os_shutdown();
    riff_set_file_opener(nullptr);
  }
  // The samples the headless mixer hears in one presented frame.
  static std::vector<int16_t> heard() {
    static uint8_t pixels[16], palette[1024];
    os_headless_audio_clear();
    os_display_present(pixels, 4, 4, 4, palette);
    return os_headless_audio_samples();
  }
  static bool silent(const std::vector<int16_t>& samples) {
    for (int16_t v : samples)
      if (v) return false;
    return true;
  }
};

TEST_F(PresentVoiceTest, ASpokenLinesVoiceClipReachesTheMixerAndTimesThePage) {
  std::filesystem::create_directories("lines/b1");
  put_text("lines/b1/hello.txt", "Hello.");
  load(
      "declare_resource hello\nload_resource hello \"lines\\b1\\hello.txt\" data_file\n"
      "idle: yield\ngoto idle\nblock_start\nblock_resume\npage 0\nsay_line hello\nblock_end\nreturn\n");
  frame();
  // Without its clip the line is silent and lasts its text's time.
  ASSERT_TRUE(pres_request_block(0));
  frame();
  EXPECT_EQ(std::string(g_tbox_source, (size_t)g_tbox_source_length), "Hello.");
  EXPECT_TRUE(silent(heard()));
  EXPECT_EQ(g_tbox_voice_time, tbox_estimate_time("Hello.", nullptr) - 20);
  scr_stop_presentation();
  g_pres_skip = 0;
  // With voice\b1hello.wav the clip plays on the mixer and the page lasts as long.
  std::filesystem::create_directories("voice");
  std::filesystem::copy_file(std::string(SW_FIXTURES) + "/wav/m16_22050.wav", "voice/b1hello.wav");
  ASSERT_TRUE(pres_request_block(0));
  frame();
  ASSERT_EQ(g_oneoff_sound.playing, 1);
  EXPECT_FALSE(silent(heard())) << "the voice reaches the mixer";
  EXPECT_EQ(g_tbox_voice_time, tbox_voice_ticks(g_oneoff_sound.size, g_oneoff_sound.byte_rate) - 20);
}

// A script's full-screen movie silences the game's sounds while it plays; they come back
// when it ends by itself and when a key stops it.
TEST_F(PresentVoiceTest, TheSoundsComeBackAfterAScriptsMovie) {
  put_click();
  put_movie("film.mkv");
  load("idle: play_movie \"film.mkv\"\ngoto idle\n");
  for (bool by_key : {false, true}) {
    snd_play_id(SND_CLICK, -500, 0, 0, 1);
    ASSERT_TRUE(g_sound_slots[SND_CLICK].playing);
    frame();
    ASSERT_NE(g_movie_mode, 0) << by_key;
    EXPECT_EQ(click_volume(), -10000) << "silent while it plays";
    if (by_key) input_event_push(0x1E00);
    for (int i = 0; i < 1000 && movie_step(); i++) os_headless_set_time_us(os_headless_time_us() + 50000);
    EXPECT_EQ(g_movie_mode, 0);
    EXPECT_EQ(click_volume(), -500) << (by_key ? "stopped by a key" : "ended by itself");
    while (input_event_count()) input_event_pop();
  }
}

}  // namespace
