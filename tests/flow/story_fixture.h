// The fixture of the event log, page, dialogue and objective tests: a data folder of the
// test's own, a 640 x 480 back buffer that owns exactly its pixels, the small hand-made
// font of the widget tests as the three text fonts, the resource pool, headless sound,
// and recording stand-ins for the message box, the ticker and the comms panel.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/input.h"
#include "audio/movie.h"
#include "audio/riff.h"
#include "audio/sound.h"
#include "audio/wav.h"
#include "cockpit/comms.h"
#include "flow/dialogue.h"
#include "flow/game.h"
#include "flow/htext.h"
#include "flow/log.h"
#include "flow/objectives.h"
#include "flow/tbox.h"
#include "platform/os.h"
#include "platform/os_movie.h"
#include "platform/os_sound.h"
#include "platform/os_system.h"
#include "res/res.h"
#include "script/commands.h"
#include "script/hooks.h"
#include "script/interp.h"
#include "script/scr.h"
#include "script/sym.h"
#include "tests/res/res_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "world/hooks.h"
#include "world/msg.h"

inline std::vector<std::string> g_ticker;  // texts posted on the ticker

class StoryTest : public DataFolderTest {
 protected:
  static constexpr int W = 640, H = 480;
  std::vector<uint8_t> screen;
  UiTestFont font;

  void SetUp() override {
    DataFolderTest::SetUp();
    screen.assign((size_t)(W * H), 0);
    g_back_buffer_picture = Picture{screen.data(), W, H, 0, 0};
    g_back_buffer = &g_back_buffer_picture;
    g_font_text = g_font_text2 = g_font_text3 = g_font_panel = &font.font;
    ASSERT_GT(res_init_from_free_memory(int64_t(64) << 20), 0);
    ASSERT_TRUE(msg_init());
    g_ui_hooks = UiHooks{};
    ui_reset();
    g_ui_redraw_frames = 1;
    g_scr_hooks = ScrHooks{};
    g_world_hooks = WorldHooks{};
    g_ticker.clear();
    g_scr_hooks.ticker_post = [](const char* t, int32_t) { g_ticker.push_back(t); };
    g_mouse_x = g_mouse_y = 0;
    g_frame_ticks = 20;
    g_mission_clock = 0;
    g_mission_score = 0;
    g_presentation_state = 0;
    g_log_disabled = 0;
    log_init();
    htext_reset();
    dialogue_stop_all();
    g_reply_name_mode = 255;
    goal_clear();
    tbox_clear();
    g_comms_speaker = -1;
  }
  void TearDown() override {
    dialogue_stop_all();
    g_back_buffer = nullptr;
    g_font_text = g_font_text2 = g_font_text3 = g_font_panel = nullptr;
    g_scr_hooks = ScrHooks{};
    DataFolderTest::TearDown();
  }
  // The message the message box shows last ("" when none).
  static std::string shown() { return g_tbox_source; }
  uint8_t at(int x, int y) const { return screen[(size_t)(y * W + x)]; }
  // How many pixels of the rectangle hold the colour.
  int count(uint8_t colour, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y <= y1; y++)
      for (int x = x0; x <= x1; x++) n += at(x, y) == colour;
    return n;
  }
  // movies/NAME, three flat frames of 16 x 8, with movies/ the movie directory and the
  // frame-buffer movie back end.
  static void put_movie(const char* name) {
    std::filesystem::create_directories("movies");
    const std::string path = std::string("movies/") + name;
    OsMovieWriterDesc d{path.c_str(), 16, 8, 10, false, 0};
    char err[256];
    OsMovieWriter w = os_movie_writer_open(&d, err, sizeof err);
    ASSERT_TRUE(w) << err;
    std::vector<uint8_t> rgb(16 * 8 * 3, 250);
    for (int i = 0; i < 3; i++) ASSERT_TRUE(os_movie_writer_frame(w, rgb.data(), nullptr));
    ASSERT_TRUE(os_movie_writer_close(w, err, sizeof err)) << err;
    snprintf(g_movie_directory, sizeof g_movie_directory, "%s", "movies");
    g_movie_hooks = MovieHooks{};
    g_movie_ops = &k_movie8_ops;
  }
  // The sound table's click in sound/click.wav, for a test that plays it (sound on, a file
  // opener that reads the test's folder).
  static void put_click() {
    std::filesystem::create_directories("sound");
    OsWaveFormat f = {OS_WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    std::vector<uint8_t> samples(4000, 40);
    ASSERT_EQ(wav_save("sound/click.wav", (uint32_t)samples.size(), 2000, &f, samples.data()), WAV_OK);
  }
  // The volume the click's buffer plays at.
  static int32_t click_volume() {
    int32_t v = 1;
    EXPECT_EQ(os_ds_buffer_get_volume(g_sound_slots[SND_CLICK].buffer, &v), OS_DS_OK);
    return v;
  }
};

// The same with the script areas and the flow's commands: a test adds the commands and
// hooks it needs (register_commands) and runs script texts from memory.
class ScriptStoryTest : public StoryTest {
 protected:
  static void SetUpTestSuite() {
    if (!scr_is_initialised()) scr_init();
  }
  virtual void register_commands() {}
  void SetUp() override {
    StoryTest::SetUp();
    scr_register_flow_commands();
    register_commands();
    scr_mark_builtins();
    res_mark();
  }
  void TearDown() override {
    scr_reset();
    res_release_to_mark();
    StoryTest::TearDown();
  }
  // Compiles the text and runs it at once until it yields; its cells, or null.
  ScriptCell* run(const std::string& text) {
    source_ = text;
    ScriptCell* cells = scr_load_memory("test.scr", source_.c_str(), (uint32_t)source_.size());
    EXPECT_NE(cells, nullptr);
    if (cells) scr_run(&cells, 0);
    return cells;
  }
  std::string source_;
};
