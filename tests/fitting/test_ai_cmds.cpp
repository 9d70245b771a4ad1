// The commands that drive the AI, against the headless world with real pilots: goal slots
// from presets, the autopilot, targets, ignored and forgotten objects, groups with their
// leaders and wingmen, searches by role bits and the statistics questions.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ai/goals.h"
#include "ai/presets.h"
#include "combat/groups.h"
#include "combat/launcher.h"
#include "combat/stats.h"
#include "flow/cmd_ai.h"
#include "script/hooks.h"
#include "script/interp.h"
#include "script/readers.h"
#include "script/sym.h"
#include "tests/fitting/fit_fixture.h"
#include "world/handler.h"

namespace fit_test {
namespace {

using AiCommandTest = FitTest;

// The operands of set_goal are, in order, slot, prerequisite, object, preset, cool-down, time
// limit, weight and the two condition arguments. The first script therefore fills slot 3 with
// prerequisite 2, cool-down 10, limit 200, weight 50, condition arguments t and 7, while the
// condition and the behaviour come from the preset.
TEST_F(AiCommandTest, GoalSlotsComeFromNamedPresets) {
  WorldObject* c = combat_test::make_craft(1, {0, 0, 0});
  WorldObject* t = combat_test::make_craft(2, {0, 0, 5000});
  bind("c", c);
  bind("t", t);
  AiPilot* p = c->body->pilot;
  run("set_goal 3 2 c \"attack\" 10 200 50 t 7");
  const GoalSlot& g3 = p->goals[3];
  EXPECT_STREQ(g3.name, "attack");
  EXPECT_EQ(g3.prerequisite, 2);
  EXPECT_EQ(g3.cool_down, 10);
  EXPECT_EQ(g3.time_limit, 200);
  EXPECT_EQ(g3.weight, 50);
  EXPECT_EQ(g3.condition, ai_preset_find("attack")->condition);
  EXPECT_EQ(ai_arg_object(g3.cond_a), t) << "the target's object";
  EXPECT_EQ(g3.cond_b, 7);
  EXPECT_EQ(g3.behaviour, ai_preset_find("attack")->behaviour);
  EXPECT_EQ(scr_symbol_object(g_sym_last_object), c);
  EXPECT_NE(p->current_goal, 3) << "only slot 1 is selected at once";

  // Filling slot 1 also starts it, so the first frame already carries the behaviour and first
  // argument of go_to. Slot 2 is only stored, which leaves slot 1 current.
  run("set_goal 1 0 c \"go_to\" 0 0 60 t 5000\nset_goal 2 0 c \"idle\" 0 0 1 42 0");
  EXPECT_EQ(p->current_goal, 1);
  EXPECT_EQ(p->frames[0].id, ai_preset_find("go_to")->behaviour);
  EXPECT_EQ(p->frames[0].arg_a, ai_preset_find("go_to")->a);
  EXPECT_EQ(p->goals[2].cond_a, 42) << "a number as the target";
  // These three numbers are the arguments of the behaviour, kept apart from cond_a and cond_b.
  // Slot 1 is current here, so they must reach the running frame as well as the stored slot.
  run("set_goal_args 1 c 4000 3 2");
  EXPECT_EQ(p->goals[1].behaviour, ai_preset_find("go_to")->behaviour) << "the id stays";
  EXPECT_EQ(p->goals[1].behaviour_args[0], 4000);
  EXPECT_EQ(p->frames[0].arg_a, 4000) << "the current slot starts again with its new arguments";
  EXPECT_EQ(p->frames[0].arg_c, 2);
  // An object name is the object, whole (not its address cut to 32 bits).
  run("set_goal_args 3 c t 22 0");
  EXPECT_EQ(ai_arg_object(p->goals[3].behaviour_args[0]), t);
  EXPECT_EQ(p->goals[3].behaviour_args[1], 22);
  run("select_goal 3 c");
  EXPECT_EQ(p->current_goal, 3);
  // Slot 2 held 42 in cond_a since the second script, so the zero below shows that the condition
  // arguments are wiped too, not just the behaviour.
  run("clear_goal 2 c");
  EXPECT_EQ(p->goals[2].condition, nullptr);
  EXPECT_EQ(p->goals[2].behaviour, 0);
  EXPECT_EQ(p->goals[2].cond_a, 0);

  // Slot numbers and preset names are checked; a preset nobody has is an error even
  // when the name holds no object.
  bind("nobody", nullptr);
  // Slots 8, 12 and -1 are out of range. The second text names a good slot, 1, but prerequisite 9,
  // so it shows that the prerequisite is held to a range as well.
  for (const char* bad : {"set_goal 8 0 c \"idle\" 0 0 1 0 0", "set_goal 1 9 c \"idle\" 0 0 1 0 0", "select_goal -1 c",
                          "clear_goal 8 c", "set_goal_args 12 c 0 0 0"}) {
    std::string report = fatal_of(bad);
    EXPECT_NE(report.find("slot"), std::string::npos) << bad << "\n" << report;
  }
  std::string report = fatal_of("set_goal 1 0 nobody \"atack\" 0 0 1 0 0");
  EXPECT_NE(report.find("no goal preset is named \"atack\""), std::string::npos) << report;
  EXPECT_EQ(g_scr_stop_code, SCR_STOP_BAD_BEHAVIOUR);
}

// Covers the autopilot without a player craft, switched on, switched off and with an unknown
// preset. Switching on works through goal slot 1, which gets the named preset with a constant
// score, and through the body, which gets the drive flags, speed and burn time.
TEST_F(AiCommandTest, TheAutopilotFliesThePlayerCraft) {
  WorldObject* pc = combat_test::make_craft(1, {0, 0, 0});
  WorldObject* t = combat_test::make_craft(2, {0, 0, 90000});
  bind("t", t);
  // With no player craft the command logs a line and the script runs on; a fatal report would
  // leave log_of as an exception. The search starts at ".scr" because the number in the file name
  // changes with every run.
  std::string log = log_of("autopilot \"follow\" t on");
  EXPECT_NE(log.find(".scr:1: autopilot"), std::string::npos) << "no player craft: " << log;
  g_player_craft = g_controlled_object = pc;
  run("autopilot \"follow\" t on");
  Body* b = pc->body;
  const AiPilot* p = b->pilot;
  EXPECT_TRUE(b->flags & BODY_DRIVE);
  EXPECT_TRUE(b->flags & BODY_AUTOPILOT);
  EXPECT_EQ(b->second_target, t);
  EXPECT_EQ(b->set_speed, AUTOPILOT_DRIVE_SPEED);
  EXPECT_EQ(b->thrust[2], AUTOPILOT_DRIVE_SPEED);
  EXPECT_EQ(b->burn_time, (int32_t)b->flight_model->drive_spool_up);
  EXPECT_STREQ(p->goals[1].name, "follow");
  EXPECT_EQ(p->goals[1].condition, ai_score_constant);
  // The score stands both as the argument of the constant condition and as the weight of the slot.
  EXPECT_EQ(p->goals[1].cond_a, AUTOPILOT_SCORE);
  EXPECT_EQ(p->goals[1].weight, AUTOPILOT_SCORE);
  EXPECT_EQ(p->current_goal, 1);
  EXPECT_EQ(p->frames[0].id, ai_preset_find("follow")->behaviour);
  run("autopilot \"default\" t off");
  EXPECT_EQ(b->burn_time, AUTOPILOT_DROP_BURN);
  EXPECT_EQ(b->set_speed, 0.0f);
  EXPECT_NE(fatal_of("autopilot \"nowhere\" t").find("no goal preset"), std::string::npos);
  // Both pointers are globals, so they are cleared rather than left naming a craft of this test's
  // world.
  g_player_craft = g_controlled_object = nullptr;
}

TEST_F(AiCommandTest, TargetsIgnoredAndForgottenObjects) {
  WorldObject* a = combat_test::make_craft(1, {0, 0, 0});
  WorldObject* b = combat_test::make_craft(2, {0, 0, 5000});
  // This craft gets no script name, so the commands below can change its targets only by going
  // through the world's objects, not through a symbol.
  WorldObject* w = combat_test::make_craft(1, {0, 500, 0});
  bind("a", a);
  bind("b", b);
  run("set_target a b\nset_second_target a b off");
  const AiPilot* p = a->body->pilot;
  EXPECT_EQ(a->body->target, b);
  EXPECT_EQ(a->body->second_target, b);
  // The targets are also saved in the pilot's current goal, so body and goal agree after the
  // command.
  EXPECT_EQ(p->goals[p->current_goal].saved_target, b);
  EXPECT_EQ(p->goals[p->current_goal].saved_second_target, b);
  // Ignoring drops b as a second target everywhere; forgetting drops it as a target and
  // as every launcher's target.
  w->body->target = w->body->second_target = b;
  Launcher* l = launcher_add_gun(w, 0, 0, 0, 0, 1);
  ASSERT_NE(l, nullptr);
  l->target = b;
  // Ignoring and forgetting split the work: this one clears second targets and starts the
  // countdown but leaves w's first target alone, which forget_object then clears.
  run("ignore_object b");
  EXPECT_EQ(a->body->second_target, nullptr);
  EXPECT_EQ(w->body->second_target, nullptr);
  EXPECT_EQ(w->body->target, b);
  EXPECT_EQ(g_ai_ignored_object, b);
  EXPECT_EQ(g_ai_ignore_ticks, AI_IGNORE_TICKS);
  run("forget_object b");
  EXPECT_EQ(a->body->target, nullptr);
  EXPECT_EQ(w->body->target, nullptr);
  EXPECT_EQ(l->target, nullptr);
  // The world step runs the ignoring out.
  combat_test::run_frames(AI_IGNORE_TICKS / 7 + 2);
  EXPECT_EQ(g_ai_ignore_ticks, 0);
  EXPECT_EQ(g_ai_ignored_object, nullptr);
  // An ignored object that ends is no longer ignored (its slot may come back as another).
  run("ignore_object b");
  ASSERT_EQ(g_ai_ignored_object, b);
  obj_destroy(b);
  EXPECT_EQ(g_ai_ignored_object, nullptr);
  EXPECT_EQ(g_ai_ignore_ticks, 0);
}

TEST_F(AiCommandTest, GroupsLeadersAndWingmen) {
  // Both are globals that the commands change, so the test sets its own starting values.
  g_group_id_counter = 1;
  g_spawn_group = 0;
  // Without an object, set_group chooses the group for later spawns. Naming 7 lifts the counter to
  // 8; the two new_group calls then take 8 and 9 and leave it at 10. Going back to 3 does not
  // lower it, so a later fresh group cannot collide with one already handed out.
  run("set_group 7");
  EXPECT_EQ(g_spawn_group, 7);
  EXPECT_EQ(g_group_id_counter, 8) << "fresh groups stay above 7";
  run("new_group");
  EXPECT_EQ(g_spawn_group, 8);
  run("new_group");
  EXPECT_EQ(g_spawn_group, 9);
  run("set_group 3");
  EXPECT_EQ(g_spawn_group, 3);
  EXPECT_EQ(g_group_id_counter, 10);
  EXPECT_NE(fatal_of("set_group 40000").find("group 40000"), std::string::npos);

  WorldObject* pc = combat_test::make_craft(1, {0, 0, 0});
  WorldObject* w = combat_test::make_craft(1, {0, 0, 3000});
  WorldObject* l = combat_test::make_craft(1, {0, 0, 6000});
  WorldObject* other = combat_test::make_craft(1, {0, 0, 9000});
  bind("w", w);
  bind("l", l);
  bind("other", other);
  // The player's group is what decides who becomes a wingman, so it is in place before the
  // set_group commands run.
  pc->body->pilot->group = 5;
  g_player_craft = pc;
  wing_reset();
  run("set_group 5 w\nset_group 5 w\nset_group 6 other\nset_group 5 l");
  int listed = 0;
  for (const WingmanEntry& e : g_wingmen) listed += e.object == w;
  EXPECT_EQ(listed, 1) << "the player's group makes a wingman, once";
  EXPECT_EQ(g_wingmen[0].object, w);
  EXPECT_EQ(g_wingmen[1].object, l);
  EXPECT_EQ(g_wingmen[2].object, nullptr) << "another group makes none";

  run("set_leader l\ndeclare_object found\nfind_leader 5 found");
  AiPilot* lp = l->body->pilot;
  EXPECT_TRUE(lp->flags & PILOT_LEADER);
  // Comparing with the whole mask demands all of its bits; a plain truth test would pass with a
  // single one.
  EXPECT_EQ(l->body->flags & AI_LEADER_TACTICS, AI_LEADER_TACTICS);
  EXPECT_EQ(w->body->pilot->leader, l);
  EXPECT_EQ(pc->body->pilot->leader, l);
  EXPECT_EQ(other->body->pilot->leader, nullptr);
  EXPECT_EQ(scr_symbol_object(scr_find_symbol("found")), l);
  run("find_leader 99 found");
  EXPECT_EQ(scr_symbol_object(scr_find_symbol("found")), l) << "no leader leaves the name";

  // A follower does not leave; the leader leaves for a fresh group and leads it.
  run("leave_group w");
  EXPECT_EQ(w->body->pilot->group, 5);
  // Read before the command, because leave_group takes the counter's value as the new group and
  // then advances it.
  int32_t fresh = g_group_id_counter;
  run("leave_group l");
  EXPECT_FALSE(lp->flags & PILOT_LEADER);
  EXPECT_EQ(lp->group, fresh);
  EXPECT_EQ(g_group_id_counter, fresh + 1);
  // The command only removes the leadership and changes the group. The election and the leader's
  // goal in slot 1 come from the world step, so frames must pass before they can be checked.
  combat_test::run_frames(2);
  EXPECT_TRUE(lp->flags & PILOT_LEADER) << "it elects itself in its new group";
  EXPECT_STREQ(lp->goals[1].name, k_leader_preset_name);
  EXPECT_EQ(lp->current_goal, 1);

  // A craft made in the player's group is a wingman; one made in another group is not.
  run("declare_object made stranger\nset_group 5\ncreate_craft made none_model \"Wing Two\" class_0 side_1 0 0 20000\n"
      "new_group\ncreate_craft stranger none_model \"Other\" class_0 side_1 0 0 30000");
  WorldObject* made = scr_symbol_object(scr_find_symbol("made"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->body->pilot->group, 5);
  EXPECT_EQ(g_wingmen[2].object, made);
  EXPECT_EQ(g_wingmen[3].object, nullptr);
  g_player_craft = nullptr;
}

// A match must have all the bits asked for. With roles 3 and 5 that is a and then c, while b is
// passed over because it has only bit 5. When no match is left the name is emptied, unlike
// find_leader, which keeps the old object.
TEST_F(AiCommandTest, SearchesByRoleBitsWalkEveryMatch) {
  WorldObject* a = world_test::make_object();
  WorldObject* b = world_test::make_object();
  WorldObject* c = world_test::make_object();
  a->controller->role_bits = (1u << 3) | (1u << 5);
  b->controller->role_bits = 1u << 5;
  // Bit 0 is set here alone. If role_0 asked for that bit, the last search would find c first; as
  // it adds nothing, the search is for role 5 and gives a, then b.
  c->controller->role_bits = (1u << 3) | (1u << 5) | 1u;
  run("declare_object v\nfind_by_roles v role_3 role_5");
  EXPECT_EQ(scr_symbol_object(scr_find_symbol("v")), a);
  run("find_next_by_roles v role_3 role_5");
  EXPECT_EQ(scr_symbol_object(scr_find_symbol("v")), c);
  run("find_next_by_roles v role_3 role_5");
  EXPECT_EQ(scr_symbol_object(scr_find_symbol("v")), nullptr) << "the end of the list";
  run("find_by_roles v role_0 role_5\nfind_next_by_roles v role_0 role_5");
  EXPECT_EQ(scr_symbol_object(scr_find_symbol("v")), b) << "role_0 adds no bit";
}

TEST_F(AiCommandTest, ClassesStatisticsAndOptions) {
  stats_reset();
  WorldObject* a = combat_test::make_craft(1, {0, 0, 0});
  WorldObject* b = combat_test::make_craft(2, {0, 0, 5000});
  bind("a", a);
  bind("b", b);
  // Different groups let a bare number as the subject of a query tell the two craft apart.
  a->body->pilot->group = 3;
  b->body->pilot->group = 4;
  ASSERT_EQ(stats_track_object(a), 255);
  ASSERT_EQ(stats_track_object(b), 255);
  run("set_class a class_2\nset_class b class_2");
  EXPECT_EQ(a->body->pilot->pilot_class, 2);
  // The class is kept twice, in the pilot and in the statistics record found by the craft's
  // serial, and set_class must change both for class queries to count right.
  EXPECT_EQ(stats_find((int32_t)a->controller->slot[SLOT_STATS_SERIAL])->pilot_class, 2);
  stats_record_hit((int32_t)a->controller->slot[SLOT_STATS_SERIAL], 0);
  stats_record_hit((int32_t)b->controller->slot[SLOT_STATS_SERIAL], 0);
  stats_record_kill((int32_t)b->controller->slot[SLOT_STATS_SERIAL]);
  struct Case {
    const char* query;
    int32_t want;
  };
  // One hit each for a and b and one kill for b give the expected numbers: class_2 covers both
  // craft, so 1 + 1 = 2 hits and 0 + 1 = 1 kill. side_2 is b alone, the bare 3 is a's group, and
  // group 5 has no record, which counts as 0.
  const Case cases[] = {
      {"stats_hit a", 1},          {"stats_killed a", 0},   {"stats_killed b", 1}, {"stats_hit class_2", 2},
      {"stats_killed class_2", 1}, {"stats_hit side_2", 1}, {"stats_hit 3", 1},    {"stats_hit 5", 0},
  };
  for (const Case& k : cases) {
    // Starting from -1 keeps a query that writes nothing from passing as a true 0.
    run(std::string("declare_int n\nset n -1\nstats_query n ") + k.query);
    EXPECT_EQ(var("n"), k.want) << k.query;
  }
  // The variable n is still declared from the loop above, and the query stands on the second line
  // of this text, hence ".scr:2:" in the log.
  std::string log = log_of("set n -1\nstats_query n stats_hit class_18");
  EXPECT_EQ(var("n"), -1) << "a subject of no kind leaves the variable";
  EXPECT_NE(log.find(".scr:2: stats_query"), std::string::npos) << log;

  // Switch words left out count as on, giving 0xFF; the second script spells out off for each of
  // them.
  run("set_patrol_option\nset_blast_flags a");
  EXPECT_EQ(g_patrol_option, 0xFF);
  EXPECT_EQ(g_blast_option, 0xFF);
  EXPECT_TRUE(a->body->flags & BODY_BLAST);
  run("set_patrol_option off\nset_blast_flags a off off");
  EXPECT_EQ(g_patrol_option, 0);
  EXPECT_EQ(g_blast_option, 0);
  EXPECT_FALSE(a->body->flags & BODY_BLAST);
}

// The game's own scripts give every goal of a constant score a number as that score: an
// object named there scores as its address, which differs from run to run, so that the
// goal wins or loses against the pilot's others at random (Vega's escort in The Long
// Patrol and in Through the Gate named the player there).
TEST(AiCommandScripts, ConstantScoreGoalsOfTheGamesScriptsScoreANumber) {
  const std::filesystem::path dir = std::filesystem::path(SW_FIXTURES) / ".." / ".." / "data" / "scripts";
  int goals = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".scr") continue;
    std::ifstream in(entry.path());
    int line_number = 0;
    for (std::string line; std::getline(in, line);) {
      line_number++;
      std::istringstream words(line);
      std::vector<std::string> w;
      // Words split at white space, and a word that starts with a semicolon ends the line as a
      // comment.
      for (std::string word; words >> word && word[0] != ';';) w.push_back(word);
      // A goal line needs nine words for w[8], its first condition argument, to exist. In the line
      // set_goal 3 2 c "attack" 10 200 50 t 7, w[4] is the preset with its quotes, which the next
      // statement strips, and w[8] is t.
      if (w.size() < 9 || w[0] != "set_goal") continue;
      const ScriptBehaviourPreset* preset = ai_preset_find(w[4].substr(1, w[4].size() - 2).c_str());
      ASSERT_NE(preset, nullptr) << entry.path().filename() << ":" << line_number;
      if (preset->condition != ai_score_constant) continue;
      goals++;
      // The first character is enough to tell a number, perhaps negative, from an object name. The
      // cast below keeps isdigit defined for characters with a negative value.
      const char c = w[8][0];
      EXPECT_TRUE(std::isdigit((unsigned char)c) || c == '-')
          << entry.path().filename().string() << ":" << line_number << ": " << line;
    }
  }
  // A folder without matching goals would check nothing and pass, so a minimum count is demanded.
  EXPECT_GT(goals, 20) << "the scripts were found";
}

}  // namespace
}  // namespace fit_test
