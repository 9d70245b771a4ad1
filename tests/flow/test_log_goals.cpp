// The event log (times, the entry and pool limits, browsing, the disabled state) and the
// objectives (ids from the text, damaged texts, states by script and by condition, the
// current objective, the panel and the debriefing page).
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "flow/campaign.h"
#include "flow/spawn.h"

#include "script/commands.h"
#include "script/interp.h"
#include "script/readers.h"
#include "tests/flow/story_fixture.h"
#include "world/step.h"

namespace {

using LogTest = StoryTest;

TEST_F(LogTest, LinesAreStampedWithTheTimeAndEventsNameTheirObjects) {
  g_mission_clock = 12345;
  // The phrases follow the types the world logs: 2 a kill (killer, victim), 4 docking.
  log_event(2, "Viper", "Drone");
  log_event(4, nullptr, "Station");
  EXPECT_EQ(shown(), "") << "events do not go to the message box";
  log_text(12345, "Wing - hello");
  ASSERT_EQ(g_log_count, 3);
  EXPECT_STREQ(g_log_entries[0].text, "02:03 Viper destroyed Drone");
  EXPECT_STREQ(g_log_entries[1].text, "02:03 Unknown craft docked with Station");
  EXPECT_STREQ(g_log_entries[2].text, "02:03 Wing - hello");
  EXPECT_EQ(g_log_entries[2].kind, 0);
  EXPECT_EQ(g_ticker.size(), 2u) << "events go to the ticker";
  EXPECT_EQ(shown(), "02:03 Wing - hello") << "free texts go to the message box";
  uint8_t kind = 9;
  EXPECT_STREQ(log_prev_entry(&kind), "02:03 Wing - hello");
  EXPECT_EQ(kind, 0);
  EXPECT_STREQ(log_prev_entry(&kind), "02:03 Unknown craft docked with Station");
  EXPECT_STREQ(log_prev_entry(&kind), "02:03 Viper destroyed Drone");
  EXPECT_STREQ(log_prev_entry(&kind), "02:03 Wing - hello") << "past the oldest, the newest again";
  log_reset();
  EXPECT_EQ(log_prev_entry(&kind), nullptr) << "an empty log gives no text";
}

TEST_F(LogTest, AFullTableOrPoolEndsLoggingButFreeTextsStillShow) {
  for (int i = 0; i < 101; i++) log_event(0, "Drone", nullptr);
  EXPECT_EQ(g_log_count, 100);
  EXPECT_EQ(g_ticker.size(), 100u) << "the 101st event is neither logged nor posted";
  log_reset();
  std::string line(1000, 'x');
  for (int i = 0; i < 8; i++) log_text(0, line.c_str());
  EXPECT_EQ(g_log_count, 7) << "7,500 bytes hold seven such lines";
  EXPECT_EQ(shown(), line) << "the line that did not fit is shown all the same";
  g_log_disabled = 255;
  tbox_clear();
  log_text(0, "docking");
  log_event(0, "Drone", nullptr);
  EXPECT_EQ(shown(), "") << "while logging is disabled nothing is shown either";
  EXPECT_EQ(g_log_count, 7);
  g_log_disabled = 0;  // as the docking that disables it does when it ends
}

class GoalTest : public ScriptStoryTest {
 protected:
  void register_commands() override {
    goal_register_commands();
    goal_register_hooks();
  }
};

TEST_F(GoalTest, IdsComeFromTheTextOrFollowTheLast) {
  ASSERT_TRUE(goal_load("3:A\r\nB\r\nC\r\n2|D\nE\n", "o.txt"));
  ASSERT_EQ(g_objective_count, 5);
  const int ids[] = {3, 4, 5, 2, 6};
  for (int i = 0; i < 5; i++) EXPECT_EQ(g_objectives[i].id, ids[i]) << i;
  EXPECT_STREQ(g_objectives[0].text, "A");
  EXPECT_STREQ(g_objectives[3].text, "D") << "LF alone ends a line too";
  EXPECT_EQ(goal_find(4), 1);
  EXPECT_EQ(goal_find(99), -1) << "an id nobody has names no objective";
  EXPECT_FALSE(goal_load(nullptr, "o.txt"));
  // Damaged texts: a 1 MB line is cut, lines past the fifteenth are left out.
  std::string text = std::string(1 << 20, 'y') + "\n";
  for (int i = 0; i < 20; i++) text += "more\n";
  ASSERT_TRUE(goal_load(text.c_str(), "big.txt"));
  EXPECT_EQ(g_objective_count, GOAL_MAX);
  EXPECT_EQ(strlen(g_objectives[0].text), (size_t)GOAL_TEXT_MAX);
}

// A line whose id the scripts cannot name, with no text or with an id taken already is
// reported at its line and left out: never folded into the text, never given an id.
TEST_F(GoalTest, LinesWithABadIdOrNoTextAreSkippedAtTheirLine) {
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"abc:Dock", "o.txt:2: \"abc\" is no objective id"},
      {"0:Dock", "o.txt:2: \"0\" is no objective id"},
      {"-2:Dock", "o.txt:2: \"-2\" is no objective id"},
      {"99999999999:Dock", "o.txt:2: \"99999999999\" is no objective id"},
      {"99999999999999999999999:Dock", "is no objective id"},
      {"7:", "o.txt:2: objective 7 has no text"},
      {"1|Dock", "o.txt:2: objective id 1 is given twice"},
      {"Note: no id", "o.txt:2: \"Note\" is no objective id"},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("1:Launch\r\n") + c.line + "\r\nLand\r\n";
    testing::internal::CaptureStderr();
    ASSERT_TRUE(goal_load(text.c_str(), "o.txt"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << c.line << ": " << err;
    ASSERT_EQ(g_objective_count, 2) << c.line;
    EXPECT_STREQ(g_objectives[1].text, "Land") << c.line;
    EXPECT_EQ(g_objectives[1].id, 2) << c.line << ": the skipped line took no id";
  }
  // The largest id is taken; a line after it has no id left.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(goal_load("2147483647:Last\nMore\n", "o.txt"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("o.txt:2: no id is left"), std::string::npos);
  ASSERT_EQ(g_objective_count, 1);
  EXPECT_EQ(g_objectives[0].id, INT32_MAX);
}

TEST_F(GoalTest, ScriptsSetStatesPointsTimesAndVisibilityByIdAndCondition) {
  put_text("obj.txt", "1:Destroy the raider\r\n2:Reach the station\r\n3:Stay alive\r\n");
  run("declare_int kills\n"
      "load_resource objs \"obj.txt\" data_file\n"
      "load_objectives objs\n"
      "set_objective_points 1 250 3 50 0\n"
      "set_objective_time 2 90\n"
      "set_objective_state_if greater kills 0 completed 1 0\n"
      "set_objective_state completed 1 99\n"
      "set_objective_state_unless greater kills 0 failed 3\n"
      "show_objectives off 2\n");
  ASSERT_EQ(g_objective_count, 3);
  EXPECT_EQ(g_objectives[0].points, 250);
  EXPECT_EQ(g_objectives[2].points, 50);
  EXPECT_EQ(g_objectives[1].points, 100);
  EXPECT_EQ(g_objectives[1].time_limit, 9000) << "seconds x 100";
  EXPECT_EQ(g_objectives[0].state, GOAL_STATE_COMPLETED) << "the plain command completed it";
  EXPECT_EQ(g_mission_score, 250) << "a false condition changed nothing; the unknown id 99 nothing either";
  EXPECT_EQ(g_objectives[1].state, GOAL_STATE_OPEN);
  EXPECT_EQ(g_objectives[2].state, GOAL_STATE_FAILED);
  EXPECT_EQ(g_objectives[1].shown, 0);
  EXPECT_EQ(g_objectives_untouched, 0);
  // Conditions read the states; completing again adds the points again.
  run("declare_int done\nset_objective_state completed 1\ngoto_unless skip objective_state completed 1\nset done "
      "1\nskip:\n");
  EXPECT_EQ(scr_symbol_int(scr_find_symbol("done")), 1);
  EXPECT_EQ(g_mission_score, 500);
  // The current objective: the first shown open one; hiding it hands over with its time.
  goal_set_state(2, GOAL_STATE_OPEN);
  goal_show(1, 255);
  goal_pick_current();
  EXPECT_EQ(g_current_objective, 1);
  EXPECT_EQ(g_objective_idle_timer, 9000);
  goal_set_time(2, 5);
  goal_show(1, 0);
  goal_pick_current();
  EXPECT_EQ(g_current_objective, 2);
  EXPECT_EQ(g_objective_idle_timer, 500);
  goal_announce_current();
  EXPECT_EQ(shown(), "Current objective: Stay alive");
}

TEST_F(GoalTest, LoadedTextsAreNeverUsedAsFormats) {
  char out[64];
  goal_format(out, sizeof out, "%n%d %s 100%% %s", "arg");
  EXPECT_STREQ(out, "%n%d arg 100% %s");
  goal_format(out, 8, "long %s", "argument");
  EXPECT_STREQ(out, "long ar");
}

TEST_F(GoalTest, ThePanelGapsAndTheDebriefingListTheObjectives) {
  ASSERT_TRUE(goal_load("1:Aa\n2:Bb\n3:Cc\n4:Dd\n5:Ee\n", "o.txt"));
  goal_set_state(1, GOAL_STATE_COMPLETED);
  goal_set_state(2, GOAL_STATE_FAILED);
  Widget* panel = ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, nullptr, goal_panel_draw, 10, 10, 300, 400, 0);
  goal_panel_draw(panel);
  // L = 9: rows start at y0 + 74, five rows on a tall panel are 9 + 2L apart.
  EXPECT_EQ(at(10 + 34, 10 + 74), 95) << "the first row's box";
  EXPECT_EQ(at(10 + 34, 10 + 74 + 27), 95) << "the gap stops at 2L";
  EXPECT_EQ(at(10 + 35, 10 + 74 + 27 - 2), 88) << "a completed row's box is filled in its colour";
  EXPECT_EQ(at(10 + 35, 10 + 74 + 54 - 2), 57) << "a failed row's";
  EXPECT_EQ(g_current_objective, 0);
  std::fill(screen.begin(), screen.end(), 0);
  Widget* page = ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, nullptr, debrief_draw, 0, 0, 640, 480, 0);
  g_briefing_number = 1;
  g_briefing_shown = 255;
  debrief_draw(page);
  // L' = 5 + 8: the objectives' heading at 4L' + 2L' ... each shown row one L' lower.
  const int line = 13, first_row = 2 * line + 2 * line + 2 * line + line;
  EXPECT_EQ(at(36, first_row), 'A') << "the first objective's text";
  EXPECT_EQ(at(420, first_row + line), 'C') << "the second row's state word: Completed";
  EXPECT_EQ(at(420, first_row + 2 * line), 'F') << "the third's: Failed";
  EXPECT_EQ(page->redraw, g_ui_redraw_frames);
}

// The debriefing names a kill's kind by its class: each name is the kind that the class's
// set-up makes (class 9 is a carrier, never a freighter).
TEST_F(GoalTest, TheDebriefingsKindNamesFollowTheCraftClasses) {
  static_assert(GOAL_KINDS <= CRAFT_CLASSES);
  for (int32_t k = 0; k < GOAL_KINDS; k++) {
    std::string name = k_goal_kind_names[k];
    for (char& c : name) c = (char)std::tolower((unsigned char)c);
    const std::string kind = k_craft_class_setups[k].argument;
    EXPECT_EQ(name.compare(0, kind.size(), kind), 0) << "class " << k << ": " << k_goal_kind_names[k] << ", " << kind;
  }
}

}  // namespace
