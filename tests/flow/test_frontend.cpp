// The front end without a display: the catalogue reader and its refusals, which missions
// a pilot may fly, the lists' layout, replay and result recording, the menus' keys and
// state machine, and the settings with their file.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "display/display.h"
#include "flow/campaign.h"
#include "flow/frontend.h"
#include "flow/game.h"
#include "flow/roster.h"
#include "flow/settings.h"
#include "cockpit/comms.h"
#include "cockpit/tactical.h"
#include "combat/contact_fn.h"
#include "scene/backdrop.h"
#include "scene/planet.h"
#include "scene/scene.h"
#include "platform/os_system.h"
#include "script/commands.h"
#include "script/hooks.h"
#include "script/interp.h"
#include "script/scr.h"
#include "script/sym.h"
#include "tests/support/support.h"

namespace {

const bool k_player_dir_set = [] {
  setenv("XDG_DATA_HOME", (test_temp_dir() + "/player_fe").c_str(), 1);
  return true;
}();

const char* const k_catalogue =
    "slot,number,name,x,prereq,branch,branch_result,spare,end\n"
    "1,1,\"First Flight\",0,0,0,0,0,\n"
    "2,2,Pirate Hunt,0,1,0,0,0,\n"
    "3,3,\"Ambush\",0,2,2,3,0,\n"
    "99,90,Endurance,0,0,0,0,0,\n";

std::string test_read_text(const std::string& path) {
  std::vector<uint8_t> b = test_read_file(path);
  return std::string(b.begin(), b.end());
}

void read_catalogue(const std::string& text) { camp_read_catalogue(text.data(), text.size(), "missions.csv"); }

void fresh_pilot() {
  g_pilot = PilotFile{};
  snprintf(g_pilot.name, sizeof g_pilot.name, "Tester");
  g_records = RecordsFile{};
  for (int32_t& t : g_records.best_time) t = RECORDS_DEFAULT_TIME;
  g_records.best_time[RECORDS_SLOT_REVERSED] = 0;
}

std::vector<int> slots(const CampaignTree& t) {
  std::vector<int> out;
  for (CampaignNode* n = t.first; n; n = n->next) out.push_back(n->mission->slot);
  return out;
}

struct CampaignTest : ::testing::Test {
  void SetUp() override {
    fresh_pilot();
    read_catalogue(k_catalogue);
    camp_build_trees();
  }
  void TearDown() override { camp_free_trees(); }
  // Flies slot m to its end: won or not, with score, result code and clock.
  void fly(int m, bool won, int score, int result, int clock, int16_t mode = CAMP_LAUNCH_CAMPAIGN) {
    g_current_mission = m;
    g_launch_mode = mode;
    g_records.success = won ? -1 : 0;
    g_records.result_code = (int16_t)result;
    g_mission_score = score;
    g_mission_clock = clock;
    camp_record_result();
  }
};

TEST(Catalogue, QuirksOfTheFormat) {
  read_catalogue(
      "titles are skipped,,,,,,,,\n"
      "5,7,\"Quoted \"\"name\",1,0,0,0,9,ignored\n"  // quotes dropped, column 9 ignored
      "2,3,Later,0,0,0,0,0,\n"
      "2,4,Replaces,0,0,0,0,0,\n"  // the same slot again: the later line wins
      "9,,Number empty ends,0,0,0,0,0,\n"
      "8,8,Never read,0,0,0,0,0,\n");
  EXPECT_STREQ(g_mission_table[5].name, "Quoted name");
  EXPECT_EQ(g_mission_table[5].number, 7);
  EXPECT_EQ(g_mission_table[5].spare, 9);
  EXPECT_STREQ(g_mission_table[2].name, "Replaces");
  EXPECT_EQ(g_mission_table[9].number, 0);
  EXPECT_EQ(g_mission_table[8].number, 0);
  EXPECT_EQ(g_mission_table[8].prerequisite, -1);
}

TEST(Catalogue, BadRowsAreSkippedAndTheRestIsRead) {
  const std::string name79(79, 'n'), name80(80, 'n');
  const char* bad[] = {
      "4,4,No ninth column,0,0,0,0,0",  // the comma after column 8 is missing
      "4,4,Slot word,0,x,0,0,0,",       // a prerequisite that is no number
      "0,4,Slot zero,0,0,0,0,0,",       // slot 0 means none
      "100,4,Slot too big,0,0,0,0,0,",  //
      "4,4,Branch out,0,0,100,0,0,",    //
      "4,100,Number too big,0,0,0,0,0,",
  };
  for (const char* line : bad) {
    std::string text = std::string("titles,,,,,,,,\n") + line + "\n6,6,Good," + "0,0,0,0,0,\n";
    EXPECT_EQ(camp_read_catalogue(text.data(), text.size(), "m.csv"), 1) << line;
    EXPECT_EQ(g_mission_table[4].number, 0) << line;
    EXPECT_EQ(g_mission_table[6].number, 6) << line;
  }
  std::string text = "t,,,,,,,,\n4,4," + name80 + ",0,0,0,0,0,\n6,6," + name79 + ",0,0,0,0,0,\n";
  EXPECT_EQ(camp_read_catalogue(text.data(), text.size(), "m.csv"), 1);
  EXPECT_EQ(strlen(g_mission_table[6].name), 79u);
  // Nothing usable: the lists are empty and nothing is chosen.
  text = "only titles\n";
  EXPECT_EQ(camp_read_catalogue(text.data(), text.size(), "m.csv"), 0);
  fresh_pilot();
  camp_build_trees();
  EXPECT_EQ(g_camp_open.first, nullptr);
  EXPECT_EQ(g_selected_node, nullptr);
  camp_free_trees();
}

// A prerequisite that can never be done is reported with its slots and dropped: the
// campaign still opens (it used to leave only the special mission).
TEST(Catalogue, PrerequisitesThatCanNeverBeDoneAreReportedAndDropped) {
  struct Case {
    const char* rows;
    std::vector<const char*> messages;
    std::vector<int> open;
  };
  const Case cases[] = {
      {"1,1,A,0,3,0,0,0,\n2,2,B,0,1,0,0,0,\n3,3,C,0,2,0,0,0,\n",
       {"m.csv: the missions in slots 1, 3, 2 need each other in a circle; slot 1 is offered"},
       {1}},
      {"4,4,A,0,4,0,0,0,\n5,5,B,0,4,0,0,0,\n", {"m.csv: the mission in slot 4 needs itself"}, {4}},
      {"6,6,A,0,7,0,0,0,\n8,8,B,0,6,0,0,0,\n",
       {"m.csv: the mission in slot 6 needs slot 7, which holds no mission"},
       {6}},
      // A chain that runs into a circle: the circle is named without the chain's head.
      {"2,2,A,0,5,0,0,0,\n5,5,B,0,6,0,0,0,\n6,6,C,0,5,0,0,0,\n",
       {"slots 5, 6 need each other in a circle; slot 5 is offered"},
       {5}},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("titles,,,,,,,,\n") + c.rows;
    testing::internal::CaptureStderr();
    camp_read_catalogue(text.data(), text.size(), "m.csv");
    const std::string err = testing::internal::GetCapturedStderr();
    for (const char* m : c.messages) EXPECT_NE(err.find(m), std::string::npos) << c.rows << err;
    fresh_pilot();
    camp_build_trees();
    EXPECT_EQ(slots(g_camp_open), c.open) << c.rows;
    camp_free_trees();
  }
  // A sound catalogue says nothing.
  testing::internal::CaptureStderr();
  read_catalogue(k_catalogue);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(CampaignTest, PrerequisitesBranchesAndTheGate) {
  EXPECT_EQ(slots(g_camp_open), (std::vector<int>{1, 99}));
  // The first open mission is chosen even though the "not chosen" marker is slot 1.
  EXPECT_EQ(g_current_mission, 1);
  ASSERT_NE(g_selected_node, nullptr);
  EXPECT_EQ(g_selected_node->mission->slot, 1);
  fly(1, true, 100, 0, 500);
  fly(2, true, 100, 1, 500);
  EXPECT_EQ(slots(g_camp_open), (std::vector<int>{99})) << "slot 3 wants result 2 of slot 2";
  g_pilot.done[2] = 0;
  fly(2, true, 100, 2, 500);
  EXPECT_EQ(slots(g_camp_open), (std::vector<int>{3, 99}));
  EXPECT_EQ(slots(g_camp_flown), (std::vector<int>{1, 2}));
  // A done gate closes the slots below it and the special ones.
  g_camp_gate_mission = 3;
  g_pilot.done[3] = -1;
  g_mission_table[4] = MissionEntry{4, 4, "After the gate", 0, 0, 0, 0};
  camp_build_trees();
  EXPECT_EQ(slots(g_camp_open), (std::vector<int>{4}));
  g_camp_gate_mission = 80;
}

// The game's own catalogue: each campaign mission opens the next, the fourth only after
// the third ended with its result code 2, and the fourth opens the fifth.
TEST_F(CampaignTest, TheDemoCampaignOpensMissionByMission) {
  read_catalogue(test_read_text(std::string(SW_FIXTURES) + "/../../data/missions/missions.csv"));
  camp_build_trees();
  EXPECT_EQ(slots(g_camp_open), (std::vector<int>{1, 99}));
  fly(1, false, 0, 0, 900);
  EXPECT_EQ(slots(g_camp_open), (std::vector<int>{1, 99})) << "a lost mission opens nothing";
  fly(1, true, 250, 1, 900);
  EXPECT_EQ(slots(g_camp_open), (std::vector<int>{2, 99}));
  fly(2, true, 500, 1, 900);
  EXPECT_EQ(slots(g_camp_open), (std::vector<int>{3, 99}));
  fly(3, true, 700, 2, 900);
  EXPECT_EQ(slots(g_camp_open), (std::vector<int>{4, 99})) << "the carrier's result code 2 opens the fourth";
  fly(4, true, 800, 1, 900);
  EXPECT_EQ(slots(g_camp_open), (std::vector<int>{5, 99})) << "the way home opens the last patrol";
  EXPECT_EQ(slots(g_camp_flown), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(CampaignTest, NodesAreLaidOutTenApart) {
  fly(1, true, 100, 0, 500);
  fly(99, true, 50, 0, 700, CAMP_LAUNCH_CAMPAIGN);
  const CampaignNode* a = g_camp_flown.first;
  ASSERT_TRUE(a && a->next);
  const CampaignNode* b = a->next;
  EXPECT_EQ(a->x0, 10);
  EXPECT_EQ(a->y0, 10);
  EXPECT_EQ(a->x1 - a->x0, 120);
  EXPECT_EQ(b->x0, a->x1 + 10);
  EXPECT_EQ(g_camp_flown.total_width, b->x1 + 10);
  EXPECT_EQ(g_camp_flown.total_height, a->y1 + 10);
  EXPECT_EQ(b->kind, CAMP_NODE_FLOWN_SPECIAL);
}

TEST_F(CampaignTest, ResultsScoresBestTimesAndReplay) {
  fly(1, false, 300, 0, 400);
  EXPECT_EQ(g_pilot.done[1], 0) << "a lost mission records nothing";
  EXPECT_EQ(g_pilot.total_score, 0);
  fly(1, true, 40000, 1, 400);  // a score beyond 16 bits stays whole
  EXPECT_EQ(g_pilot.total_score, 40000);
  EXPECT_EQ(g_records.best_score[1], 40000);
  EXPECT_EQ(g_pilot.history_count, 1);
  EXPECT_EQ(g_records.best_time[1], 400);
  fly(1, true, 100, 1, 300, CAMP_LAUNCH_PRACTICE);
  EXPECT_EQ(g_pilot.total_score, 40000) << "practice changes nothing";
  EXPECT_EQ(g_records.best_time[1], 400);
  // Special mode: the score replaces the mission's earlier one; slot 99 keeps the longest time.
  fly(99, true, 500, 0, 900, CAMP_LAUNCH_SPECIAL);
  fly(99, true, 200, 0, 600, CAMP_LAUNCH_SPECIAL);
  EXPECT_EQ(g_pilot.total_score, 40200);
  EXPECT_EQ(g_records.best_time[99], 900);
  // Replay of the third of five: the history keeps three, the later two are not done.
  for (int s : {2, 3, 4, 5}) g_mission_table[s] = MissionEntry{(int16_t)s, (int16_t)s, "m", 0, 0, 0, 0};
  for (int s : {2, 3, 4, 5}) fly(s, true, 10, 0, 100);
  ASSERT_EQ(g_pilot.history_count, 5);
  g_current_mission = 3;
  g_launch_requested = 0;
  camp_replay(nullptr);
  EXPECT_EQ(g_pilot.history_count, 3);
  EXPECT_EQ(g_pilot.done[4], 0);
  EXPECT_EQ(g_pilot.score[5], 0);
  EXPECT_EQ(g_pilot.history[3], 0);
  EXPECT_NE(g_launch_requested, 0);
  EXPECT_EQ(g_launch_mode, CAMP_LAUNCH_CAMPAIGN);
  g_launch_requested = 0;
}

InputEventCode key(int scan, char c = 0) { return (InputEventCode)((scan << 8) | (uint8_t)c); }

TEST_F(CampaignTest, MenuKeys) {
  g_menu_state = g_menu_next_state = 10;
  // Up on the first open node keeps it; Down moves on and stops at the end.
  menu_key_handler(key(MENU_SCAN_UP));
  EXPECT_EQ(g_selected_node, g_camp_open.first);
  menu_key_handler(key(MENU_SCAN_DOWN));
  menu_key_handler(key(MENU_SCAN_DOWN));
  EXPECT_EQ(g_selected_node->mission->slot, 99);
  // Left from outside the flown list, and from its first node, selects its last.
  fly(1, true, 10, 0, 100);
  fly(99, true, 10, 0, 100, CAMP_LAUNCH_CAMPAIGN);
  g_menu_state = g_menu_next_state = 10;
  menu_key_handler(key(MENU_SCAN_LEFT));
  EXPECT_EQ(g_selected_node->mission->slot, 99);
  menu_key_handler(key(MENU_SCAN_RIGHT));
  EXPECT_EQ(g_selected_node->mission->slot, 99) << "Right at the end does nothing";
  menu_key_handler(key(MENU_SCAN_LEFT));
  menu_key_handler(key(MENU_SCAN_LEFT));
  EXPECT_EQ(g_selected_node->mission->slot, 99);
  // Enter with only practice enabled launches practice.
  menu_key_handler(key(MENU_SCAN_LEFT));
  ASSERT_EQ(g_selected_node->mission->slot, 1);
  g_launch_requested = 0;
  menu_key_handler(key(MENU_SCAN_ENTER));
  EXPECT_NE(g_launch_requested, 0);
  EXPECT_EQ(g_launch_mode, CAMP_LAUNCH_PRACTICE);
  g_launch_requested = 0;
  // Esc where the next state leads back does nothing; at rest on the missions it goes back.
  g_menu_state = g_menu_next_state = 2;
  menu_key_handler(key(MENU_SCAN_ESC));
  EXPECT_EQ(g_menu_next_state, 2);
  g_menu_state = g_menu_next_state = 10;
  menu_key_handler(key(MENU_SCAN_ESC));
  EXPECT_EQ(g_menu_next_state, 11);
}

TEST(Menu, NameEntryTakesPrintableCharactersWhileTheFieldHasRoom) {
  char name[MENU_NAME_SIZE] = "Al";
  g_name_entry_buffer = name;
  g_name_entry_active = 255;
  menu_key_handler(key(14));                 // Backspace
  menu_key_handler(key(0x1E, 'x'));          // a character
  menu_key_handler(key(0x01, 27));           // Esc's control character is not typed
  menu_key_handler((InputEventCode)0xA000);  // a mouse button
  EXPECT_STREQ(name, "Ax");
  for (int i = 0; i < 200; i++) menu_key_handler(key(0x1E, 'y'));
  EXPECT_EQ(strlen(name), (size_t)MENU_NAME_SIZE - 1) << "the pilot file holds 127 characters";
  menu_key_handler(key(28));
  EXPECT_EQ(g_name_entry_active, 0);
  g_name_entry_buffer = nullptr;
}

TEST(Menu, AStateWithoutAMovieMovesToItsSuccessor) {
  Widget w{};
  g_menu_state = 0;
  g_menu_next_state = 4;  // the pilot screen's arrival, which has a movie that is missing
  menu_state_update(&w);
  EXPECT_EQ(g_menu_state, 4);
  EXPECT_EQ(g_menu_next_state, 5);
  menu_state_update(&w);
  EXPECT_EQ(g_menu_state, 5);
  menu_state_update(&w);
  EXPECT_EQ(g_menu_state, 5) << "a state that is its own successor stays";
  EXPECT_EQ(g_menu_next_state, 5);
}

// ---- Settings --------------------------------------------------------------------------------

struct SettingsTest : ::testing::Test {
  void SetUp() override {
    cfg_forget_description();
    const std::string desc = "< \"detail\" \"Detail\" < \"view\" \"View\" \"A\" \"B\" \"C\" < \"nosuch\" \"x\"\n";
    cfg_read_description(desc.data(), desc.size(), "options.txt");
    for (SettingEntry* e = g_settings; e->name; e++) e->defaults = e->value;
  }
  void TearDown() override { cfg_reset_defaults(); }
};

TEST_F(SettingsTest, SetClampsAndAppliesAndChoicesCycle) {
  SettingEntry* b = cfg_find("brightness");
  ASSERT_NE(b, nullptr);
  cfg_set("brightness", -5.0f);
  EXPECT_EQ(b->value, b->minimum);
  EXPECT_EQ(g_gamma, b->minimum) << "the apply procedure ran";
  cfg_set("no such setting", 1.0f);
  EXPECT_EQ(cfg_get("no such setting"), CFG_OFF);
  SettingEntry* v = cfg_find("view");
  EXPECT_STREQ(v->caption, "View");
  EXPECT_STREQ(v->choices[2], "C");
  Widget w{};
  w.user = (intptr_t)v;
  int seen[4];
  for (int& s : seen) {
    cfg_choice_click(&w);
    s = (int)v->value;
  }
  EXPECT_EQ(std::vector<int>(seen, seen + 4), (std::vector<int>{1, 2, 0, 1}));
  EXPECT_EQ(g_cfg_view_choice, 0) << "choice 1 gives view 0";
}

// Each switch of the options screen reaches the switch its module reads (off, then on).
TEST_F(SettingsTest, EachSwitchReachesTheModuleThatReadsIt) {
  const struct {
    const char* name;
    const uint8_t* read;
  } k_switches[] = {
      {"planet_glass", &g_planet_transparency},   // the slot materials stay opaque
      {"light_flashes", &g_flash_lights_option},  // impacts light nothing
      {"collisions", &g_collision_impacts},       // touching craft are only separated
      {"comms_panel", &g_comms_panel_option},     // no speaker panel over the view
      {"views_3d", &g_star_streaks_option},       // the stars stay dots in every view
      {"status_view", &g_status_wire_option},     // the weapon status view's gauges
  };
  for (const auto& s : k_switches) {
    cfg_set(s.name, 0.0f);
    EXPECT_EQ(*s.read, 0) << s.name;
    cfg_set(s.name, 1.0f);
    EXPECT_EQ(*s.read, 255) << s.name;
  }
  // With the 3D views switch off no view of a frame draws the streaks.
  g_view3d_count = 2;
  cfg_set("views_3d", 0.0f);
  stars_frame_begin();
  EXPECT_EQ(g_star_streak_countdown, 0);
  cfg_set("views_3d", 1.0f);
  stars_frame_begin();
  EXPECT_EQ(g_star_streak_countdown, 2);
  g_view3d_count = 0;
  g_star_streak_countdown = 0;  // no frame began: the next test's first frame draws none
}

// The detail slider moves the scene's level-of-detail sizes: its middle gives the scene's
// own, more detail keeps full models to smaller sizes on the screen.
TEST_F(SettingsTest, TheDetailSliderSetsTheLevelOfDetailSizes) {
  const float null_size = g_lod_null_size, full_size = g_lod_full_size;
  cfg_set("detail", 0.5f);
  EXPECT_FLOAT_EQ(g_lod_null_size, 1.5f);
  EXPECT_FLOAT_EQ(g_lod_full_size, 24.0f);
  cfg_set("detail", 1.0f);
  EXPECT_LT(g_lod_full_size, 24.0f);
  EXPECT_LT(g_lod_null_size, g_lod_full_size);
  cfg_set("detail", 0.0f);
  EXPECT_GT(g_lod_full_size, 24.0f);
  g_lod_null_size = null_size, g_lod_full_size = full_size;
}

TEST_F(SettingsTest, TheDescriptionIsBounded) {
  std::string long_text(150, 'x');
  const std::string desc = "< \"detail\" \"" + long_text + "\" \"unclosed\n< \"view\" \"Fine\"\n";
  cfg_read_description(desc.data(), desc.size(), "options.txt");
  EXPECT_EQ(strlen(cfg_find("detail")->caption), (size_t)CFG_TEXT_MAX);
  EXPECT_STREQ(cfg_find("view")->caption, "Fine");
}

TEST(Settings, RankTitles) {
  const std::string ranks = "0 Cadet\nbad line\n100 Ensign\n500 Captain\n-1\n900 Never\n";
  cfg_read_rank_titles(ranks.data(), ranks.size(), "ranks.txt");
  EXPECT_EQ(g_rank_title_count, 3);
  EXPECT_STREQ(rank_title_for_score(-10), "Cadet");
  EXPECT_STREQ(rank_title_for_score(100), "Ensign");
  EXPECT_STREQ(rank_title_for_score(499), "Ensign");
  EXPECT_STREQ(rank_title_for_score(100000), "Captain");
}

TEST_F(SettingsTest, TheSettingsFileReadsBackToTheSameValues) {
  namespace fs = std::filesystem;
  std::string dir = test_temp_dir() + "/settings_data";
  fs::create_directories(dir + "/scripts");
  std::string file = dir + "/scripts/settings.scr";
  FILE* f = fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("; kept\nsetting \"detail\" 0.25\nbind_key 30 5\n", f);
  fclose(f);
  char old_dir[4096];
  ASSERT_NE(getcwd(old_dir, sizeof old_dir), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  cfg_set("detail", 0.123456789f);
  cfg_set("view", 2.0f);
  ASSERT_TRUE(cfg_save(k_cfg_settings_file));
  std::string text = test_read_text(file);
  EXPECT_EQ(text.find("setting \"detail\" 0.25"), std::string::npos) << "old settings lines go";
  EXPECT_NE(text.find("; kept\n"), std::string::npos);
  EXPECT_NE(text.find("bind_key 30 5\n"), std::string::npos);
  EXPECT_EQ(text.find("brightness"), std::string::npos) << "values at their defaults are not written";
  EXPECT_FALSE(fs::exists(file + ".tmp"));
  // Read back through the interpreter: the same values, bit for bit.
  float detail = cfg_get("detail"), view = cfg_get("view");
  cfg_reset_defaults();
  bool mine = !scr_is_initialised();  // the other suites set the script system up their own way
  if (mine) scr_init();
  scr_register_flow_commands();
  g_scr_hooks.cfg_set = cfg_set;
  ScriptCell* cells = scr_load("settings.scr");
  ASSERT_NE(cells, nullptr);
  scr_run(&cells, 0);
  EXPECT_EQ(cfg_get("detail"), detail);
  EXPECT_EQ(cfg_get("view"), view);
  g_scr_hooks.cfg_set = nullptr;
  if (mine) scr_shutdown();
  // Back at the defaults, only the other lines stay.
  cfg_reset_defaults();
  ASSERT_TRUE(cfg_save(k_cfg_settings_file));
  EXPECT_EQ(test_read_text(file), "; kept\nbind_key 30 5\n");
  ASSERT_EQ(chdir(old_dir), 0);
}

}  // namespace
