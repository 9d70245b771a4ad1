// The game's life cycle in-process: what the end of a mission, the level start, a dropped
// script and one frame leave behind in the modules they drive, the order of the calls that
// go up through the lower modules' tables, the palette fade's timing and the mission
// number of a script name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/input.h"
#include "flow/campaign.h"
#include "flow/flow.h"
#include "flow/game.h"
#include "flow/log.h"
#include "flow/roster.h"
#include "flow/screens.h"
#include "res/res.h"
#include "scene/cam.h"
#include "scene/scene.h"
#include "script/commands.h"
#include "script/hooks.h"
#include "script/interp.h"
#include "script/scr.h"
#include "script/sym.h"
#include "tests/res/res_fixture.h"
#include "tests/support/support.h"
#include "ui/widget.h"
#include "world/hooks.h"
#include "world/msg.h"
#include "world/obj.h"
#include "world/step.h"

namespace {

std::string g_calls;
void rec(const char* what) {
  g_calls += what;
  g_calls += ' ';
}
// The names appear in the calls in this order (others may come between them).
::testing::AssertionResult in_order(const std::string& calls, const std::vector<std::string>& names) {
  size_t at = 0;
  for (const std::string& n : names) {
    size_t found = calls.find(n + " ", at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << n << " missing or out of order in: " << calls;
    at = found + n.size() + 1;
  }
  return ::testing::AssertionSuccess();
}
std::string g_movie;

// The calls that go up through the lower modules' tables record their names; the game's
// own calls into the world, the scene, the cockpit and the campaign are direct and are
// checked by what they leave behind.
void install_recording_hooks() {
  // The world step and the floating origin are real: each frame's step calls the
  // director's update, and a player craft beyond its cell moves the HUD symbols.
  g_world_hooks = WorldHooks{};
  g_world_hooks.director_update = [] { rec("world_step"); };
  g_world_hooks.hud_symbols_shift = [](const Vec3d*) { rec("world_rebase"); };
  g_scr_hooks.dialogue_stop_all = [] { rec("dialogue_stop_all"); };
  g_scr_hooks.movie_play = [](const char* name) {
    g_movie = name;
    return true;
  };
  // The pool release runs these first: what points into the level's bytes lets go.
  g_res_release_hooks.release_sounds = [] { rec("pool:sounds"); };
  g_res_release_hooks.drop_symbols = [] { rec("pool:symbols"); };
}

class GameTest : public ::testing::Test {
 protected:
  // The pool and the flow's commands are set up whether or not another suite has set
  // the script system up before.
  static void SetUpTestSuite() {
    ASSERT_GT(res_init_from_free_memory(8 << 20), 0);
    if (!scr_is_initialised()) scr_init();
    scr_register_flow_commands();
    ASSERT_TRUE(msg_init());
    ui_reset();
    scr_mark_builtins();
    scr_reset();
    res_mark();
  }
  void SetUp() override {
    g_calls.clear();
    g_movie.clear();
    install_recording_hooks();
    g_release_mode = 0;  // no end picture: there is no display here
    g_front_end_request = 0;
    g_menu_quit = 0;
    g_movie_mode = 0;
    g_end_requested = 0;
    g_video_list_mode = 0;
    g_fade_ticks = 0;
  }
  void TearDown() override {
    scr_reset();
    res_release_to_mark();
    g_scr_current = nullptr;
    g_world_hooks = WorldHooks{};
    g_scr_hooks = ScrHooks{};
    g_res_release_hooks = ResReleaseHooks{};
    g_input_handler = nullptr;
    g_msgbox_open = 0;
    g_menu_quit = 0;
    g_movie_mode = 0;
  }
  // A level: a script compiled above the start-up mark, and a block of the pool.
  static void load_level(const char* text) {
    static std::string source;
    source = text;
    g_scr_current = scr_load_memory("level.scr", source.c_str(), (uint32_t)source.size());
    ASSERT_NE(g_scr_current, nullptr);
    scr_run(&g_scr_current, 0);
    ASSERT_NE(res_alloc_block(0, 4096), nullptr);
    ASSERT_GT(g_scr_tokens_next, g_scr_tokens_mark);
    ASSERT_GT(g_res_pool_next, g_res_pool_mark);
  }
};

TEST_F(GameTest, TheEndOfAMissionRunsItsStepsInOrderAndReleasesTheLevel) {
  load_level("declare_int kills\nset kills 4\n");
  // An object of the level, the result the mission-over command kept and a contact.
  world_init_lists();
  WorldObject* left_over = obj_create();
  ASSERT_NE(left_over, nullptr);
  obj_link(left_over, 0);
  g_briefing_number = 3;
  g_briefing_shown = 255;
  g_scene_unbuilt = 0;
  g_mission_score = 40000;
  g_end_requested = 255;
  log_text(6100, "Wing - Pirates <ahead> & closing");
  game_end();
  std::vector<uint8_t> page = test_read_file(test_temp_dir() + "/player/starwake/log.htm");
  EXPECT_NE(std::string(page.begin(), page.end()).find("01:01 Wing - Pirates &lt;ahead&gt; &amp; closing<br>"),
            std::string::npos)
      << "the log is saved, escaped, before the release resets it";
  EXPECT_EQ(g_log_count, 0);
  EXPECT_TRUE(in_order(g_calls, {"dialogue_stop_all", "pool:sounds", "pool:symbols"}));
  EXPECT_EQ(g_world_objects.next, &g_world_objects) << "the world is reset";
  EXPECT_EQ(left_over->flags & OBJ_IN_USE, 0);
  EXPECT_EQ(g_scene_unbuilt, 255) << "the scene is destroyed";
  EXPECT_EQ(g_screen_pixelmap, nullptr) << "and the 3D library ended";
  EXPECT_EQ(g_records.result_code, 3);
  EXPECT_EQ(g_records.success, -1);
  EXPECT_EQ(g_records.score, 32767) << "a score beyond the 16-bit field is clamped, not wrapped";
  EXPECT_EQ(g_end_requested, 0);
  EXPECT_NE(g_menu_quit, 0) << "a mission started without the front end ends the program";
  EXPECT_NE(g_front_end_active, 0);
  EXPECT_EQ(g_scr_current, nullptr);
  EXPECT_EQ(g_scr_tokens_next, g_scr_tokens_mark);
  EXPECT_EQ(g_res_pool_next, g_res_pool_mark);
  EXPECT_EQ(scr_find_symbol("kills"), nullptr) << "the level's names are gone";

  g_menu_quit = 0;
  g_front_end_request = 255;
  g_mission_score = -5;
  game_end();
  EXPECT_EQ(g_menu_quit, 0) << "from the front end the program goes on";
  EXPECT_EQ(g_records.score, -5);
}

TEST_F(GameTest, TheLevelStartBindsTheDeclaredCamerasAndClearsTheLevelState) {
  load_level("declare_object cam_main\n");
  ScriptSymbol* cam = scr_find_symbol("cam_main");
  ASSERT_NE(cam, nullptr);
  static WorldObject camera;
  camera = WorldObject{};
  cam->value = reinterpret_cast<intptr_t>(&camera);
  g_target_camera = &camera;
  g_records.substitute = 7;
  g_presentation_state = 2;
  g_paused = 255;
  g_front_end_active = 255;
  // The reason the last mission's script gave for losing it: the next one's pages (the
  // director view's over a flight ended with Esc) must not name it.
  snprintf(g_camp_failure_text, sizeof g_camp_failure_text, "%s", "Your fighter was shot down.");
  level_start();
  EXPECT_EQ(g_camp_failure_text[0], 0);
  EXPECT_EQ(g_main_camera, &camera);
  EXPECT_NE(camera.think_fn, nullptr) << "the main camera follows the view";
  EXPECT_EQ(g_target_camera, nullptr) << "a camera name the script did not declare is no camera";
  EXPECT_EQ(g_records.substitute, -1);
  EXPECT_EQ(g_presentation_state, 0);
  EXPECT_EQ(g_paused, 0);
  EXPECT_EQ(g_front_end_active, 0);
  EXPECT_EQ(g_mission_countdown, GAME_MISSION_CYCLE_TICKS);
}

TEST_F(GameTest, DroppedFilesGoToTheHandlerOfTheirExtension) {
  open_by_extension("/somewhere/intro.MKV");
  EXPECT_EQ(g_movie, "/somewhere/intro.MKV") << "extensions match without regard to case";
  EXPECT_NE(g_movie_mode, 0);
  g_movie_mode = 0;
  for (const char* path : {"/somewhere/ship.lwo", "/no/such/script.scr", "/a/readme.txt", "ab", ""})
    open_by_extension(path);
  EXPECT_EQ(g_calls, "") << "a model that does not load, a script that is no file and unknown names change nothing";
  EXPECT_EQ(g_movie_mode, 0);
}

TEST_F(GameTest, ADroppedScriptGetsTheMissionEndsCleanUpThenRuns) {
  load_level("declare_int old_level\n");
  std::string path = test_write_file("dropped.scr", "declare_int dropped\nset dropped 7\nyield\nset dropped 8\n");
  file_run_script(path.c_str());
  EXPECT_TRUE(in_order(g_calls, {"dialogue_stop_all", "pool:sounds", "pool:symbols"}));
  EXPECT_NE(g_screen_pixelmap, nullptr) << "the 3D library is begun again for the dropped script";
  EXPECT_EQ(g_scene_unbuilt, 255) << "its scene is built at its first view";
  EXPECT_EQ(scr_find_symbol("old_level"), nullptr);
  ScriptSymbol* dropped = scr_find_symbol("dropped");
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ(*reinterpret_cast<int32_t*>(dropped->value), 7) << "it ran at once, up to its yield";
  ASSERT_NE(g_scr_current, nullptr) << "and is the level script from now on";
}

TEST_F(GameTest, AFrameRunsItsStepsInOrder) {
  load_level("yield\n");
  g_jump_pending = 1;
  std::string popped;
  static std::string* s_popped = &popped;
  g_input_handler = [](InputEventCode ev) { *s_popped += std::to_string(ev >> 8) + " "; };
  input_event_push((InputEventCode)(57 << 8));
  input_event_push((InputEventCode)(1 << 8));
  g_fade_ticks = 52;  // 45 after this frame: below 50, a blend towards the palette in use
  g_frame_ticks = 7;
  static Palette target;
  Palette* kept_palette = g_palette;
  g_palette = &target;
  g_last_palette = nullptr;
  // A player craft two cells out: the frame's floating origin brings it back.
  static WorldObject craft;
  static Body body;
  craft = WorldObject{};
  body = Body{};
  craft.body = &body;
  body.position = Vec3d{2.5e8, 0, 0};
  g_player_craft = &craft;
  EXPECT_EQ(game_frame(), 1);
  g_player_craft = nullptr;
  EXPECT_EQ(g_calls, "world_step world_rebase ");
  EXPECT_EQ(g_last_palette, &target) << "the fade stepped towards the palette in use";
  g_palette = kept_palette;
  g_fade_ticks = 0;
  EXPECT_EQ(popped, "57 1 ") << "the events go to the screen's handler, in order";
  EXPECT_EQ(g_jump_pending, 0);

  g_calls.clear();
  g_msgbox_open = 255;
  game_frame();
  EXPECT_EQ(g_calls.find("world_step"), std::string::npos) << "an open message box holds the world";
  g_msgbox_open = 0;

  // A movie started by the world step: no drawing in that frame.
  g_calls.clear();
  g_world_hooks.director_update = [] {
    rec("world_step");
    g_movie_mode = 255;
  };
  EXPECT_EQ(game_frame(), 1);
  EXPECT_EQ(g_calls, "world_step ");
  g_movie_mode = 0;

  // An end request ends the mission at the start of the next frame.
  g_calls.clear();
  g_end_requested = 255;
  EXPECT_EQ(game_frame(), 0);
  EXPECT_NE(g_calls.find("dialogue_stop_all"), std::string::npos) << "the level is released";
  EXPECT_EQ(g_calls.find("world_step"), std::string::npos);
  EXPECT_EQ(g_end_requested, 0);

  g_video_list_mode = 255;
  g_calls.clear();
  EXPECT_EQ(game_frame(), 0);
  EXPECT_EQ(g_calls, "");
}

TEST(GameFade, BlendsEachTimeTheCountdownPassesAMultipleOfFiftyAndAtZero) {
  struct Case {
    int32_t start, step;
    std::vector<int32_t> blends_after;  // the countdown values after each blending frame
  };
  const Case cases[] = {
      {120, 7, {99, 43, 0}},  // 106 -> 99, 50 -> 43, 1 -> 0
      {100, 50, {50, 0}},     // 100 -> 50 passes below 100; 50 -> 0
      {30, 100, {0}},         // one long frame: once, at 0
      {0, 7, {}},             // no fade
  };
  for (const Case& c : cases) {
    int32_t ticks = c.start;
    std::vector<int32_t> got;
    for (int frame = 0; frame < 100 && (ticks != 0 || frame == 0); frame++)
      if (game_fade_step(&ticks, c.step)) got.push_back(ticks);
    EXPECT_EQ(got, c.blends_after) << c.start << " by " << c.step;
    EXPECT_EQ(ticks, 0);
  }
}

TEST(GameMission, TheNumberComesFromTheLastSixCharacters) {
  struct Case {
    const char* name;
    int32_t number;
  };
  const Case cases[] = {
      {"demo01.scr", 1}, {"mission42.scr", 42}, {"01.scr", 1}, {"7.scr", 7},    {"demo.scr", -1},
      {"m01.txt", -1},   {"abc0x.scr", -1},     {"", -1},      {"x-1.scr", -1}, {"m99.scr", 99},
  };
  for (const Case& c : cases) EXPECT_EQ(game_mission_number(c.name), c.number) << c.name;
}

}  // namespace
