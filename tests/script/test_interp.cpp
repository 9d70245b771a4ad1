// The interpreter frame by frame: loops, calls and the call stack, once-instructions,
// waits, yields, clocks, commands not built yet, and the run-time error report.
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "res/file.h"
#include "script/cmd_vars.h"
#include "tests/script/script_fixture.h"
#include "tests/support/support.h"

namespace {
using Interp = ScriptTest;

// Starts the level script at the compiled text's first cell.
void start(ScriptCell* first) { g_scr_current = first; }

TEST_F(Interp, ALoopRunsToItsEndInOneRun) {
  ScriptCell* s = compile("declare_int i\nset i 0\nloop:\nadd i 1\ngoto_if_not_equal loop i 5\nyield\n");
  EXPECT_EQ(run_now(s), SCR_STOP_YIELD);
  EXPECT_EQ(var("i"), 5);
}

TEST_F(Interp, ATimedWaitOf300TicksYields15TimesAt20TicksAFrame) {
  start(compile("declare_int done\nwait 300\nset done 1\nyield\n"));
  int yields = 0;
  while (var("done") == 0 && yields < 100) {
    EXPECT_EQ(frame(20), SCR_STOP_YIELD);
    if (var("done") == 0) yields++;
  }
  EXPECT_EQ(yields, 15);
  EXPECT_EQ(g_scr_wait_countdown, 0);
}

TEST_F(Interp, PanelsHoldTheWaitAndTheSkipRequestEndsIt) {
  start(compile("declare_int done\nwait 100\nset done 1\nyield\n"));
  frame();  // the wait starts
  EXPECT_EQ(g_scr_wait_countdown, 100);
  for (uint8_t* hold :
       {&g_msgbox_open, &g_log_panel_open, &g_objectives_panel_open, &g_starmap_open, &g_freeze_world}) {
    *hold = 255;
    frame();
    *hold = 0;
  }
  EXPECT_EQ(g_scr_wait_countdown, 100);
  frame();
  EXPECT_EQ(g_scr_wait_countdown, 80);
  g_scr_skip_waits = 255;
  frame();
  EXPECT_EQ(var("done"), 1);
  EXPECT_EQ(g_scr_skip_waits, 0);
  EXPECT_EQ(g_scr_wait_countdown, 0);
}

TEST_F(Interp, AWaitShorterThanATickYieldsOnce) {
  start(compile("declare_int done\nwait 0\nset done 1\nyield\nwait -5\nset done 2\nyield\n"));
  frame();
  EXPECT_EQ(var("done"), 0);
  frame();
  EXPECT_EQ(var("done"), 1);
  frame();
  EXPECT_EQ(var("done"), 1);
  frame();
  EXPECT_EQ(var("done"), 2);
}

TEST_F(Interp, ConditionWaitsAreTestedEveryFrame) {
  start(compile("declare_int go n\nwait_until equal go 1\nset n 1\nwait_while equal go 1\nset n 2\nyield\n"));
  frame();
  frame();
  EXPECT_EQ(var("n"), 0);
  scr_symbol_store_int(scr_find_symbol("go"), 1, nullptr);
  frame();
  EXPECT_EQ(var("n"), 1);
  scr_symbol_store_int(scr_find_symbol("go"), 0, nullptr);
  frame();
  EXPECT_EQ(var("n"), 2);
}

TEST_F(Interp, YieldStopsAndTheNextRunGoesOnToTheEnd) {
  ScriptCell* s = compile("declare_int n\nadd n 1\nyield\n");
  start(s);
  EXPECT_EQ(frame(), SCR_STOP_YIELD);
  EXPECT_EQ(var("n"), 1);
  EXPECT_EQ(frame(), SCR_STOP_NONE);
  EXPECT_EQ(g_scr_current->code, TOK_END);
  // A run on the end returns at once but still runs the clocks.
  g_mission_clock = 0;
  EXPECT_EQ(frame(30), SCR_STOP_NONE);
  EXPECT_EQ(g_mission_clock, 30);
  EXPECT_EQ(var("n"), 1);
}

TEST_F(Interp, ANullScriptReturnsAtOnceAndTouchesNoClock) {
  g_scr_current = nullptr;
  g_mission_clock = 5;
  EXPECT_EQ(frame(), SCR_STOP_NONE);
  EXPECT_EQ(g_mission_clock, 5);
}

TEST_F(Interp, TheClocksRunUnlessStoppedHeldOrFrozen) {
  start(compile("yield\n"));
  g_speech_countdown = 50;
  frame(20);
  EXPECT_EQ(g_mission_clock, 20);
  EXPECT_EQ(g_speech_countdown, 30);
  g_clock_stopped = 1;
  frame(20);
  g_clock_stopped = 0;
  g_presentation_state = 2;
  frame(20);
  g_presentation_state = 0;
  EXPECT_EQ(g_mission_clock, 20);
  EXPECT_EQ(g_speech_countdown, -10);
  g_freeze_world = 255;
  g_speech_countdown = 50;
  frame(20);
  EXPECT_EQ(g_mission_clock, 20);
  EXPECT_EQ(g_speech_countdown, 50);
}

int s_trigger_checks;
void count_check(ScriptCell**) { s_trigger_checks++; }
const ScriptSymbol* lost_key() { return g_sym_player; }

TEST_F(Interp, OnlyThePerFrameRunChecksTriggersAndAFinishedWatchPostsItsNotice) {
  use_fake_world();
  g_scr_hooks.run.check_triggers = count_check;
  g_scr_hooks.run.wait_poll = lost_key;
  s_trigger_checks = 0;
  ScriptCell* s = compile("yield\n");
  run_now(s);
  EXPECT_EQ(s_trigger_checks, 0);
  start(s);
  frame();
  EXPECT_EQ(s_trigger_checks, 1);
  EXPECT_EQ(world.ticker, (std::vector<std::string>{k_scr_wait_finished_notice, k_scr_wait_finished_notice}));
}

TEST_F(Interp, CallsReturnWithTheCallersWaitAndCoordinateMode) {
  ScriptCell* s = compile("declare_int inside after\ncall r\nset after 1\nyield\nr: set inside 1\nreturn\n");
  g_scr_absolute = 255;
  EXPECT_EQ(run_now(s), SCR_STOP_YIELD);
  EXPECT_EQ(var("inside"), 1);
  EXPECT_EQ(var("after"), 1);
  EXPECT_EQ(g_scr_call_depth, -1);
}

std::string nested_calls(int calls, const char* how) {
  std::string text;
  for (int i = 1; i <= calls; i++) text += "r" + std::to_string(i) + ": " + how + " r" + std::to_string(i + 1) + "\n";
  text += "r" + std::to_string(calls + 1) + ": yield\n";
  return text;
}

TEST_F(Interp, TenNestedCallsWorkAndTheEleventhIsFatal) {
  EXPECT_EQ(run_now(compile(nested_calls(10, "call"))), SCR_STOP_YIELD);
  EXPECT_EQ(g_scr_call_depth, 9);
  struct Case {
    const char* how;
    int32_t stop;
  };
  for (Case c : {Case{"call", SCR_STOP_CALL_STACK}, Case{"call_once", SCR_STOP_BAD_KEYWORD},
                 Case{"call_if", SCR_STOP_BAD_KEYWORD}, Case{"call_unless", SCR_STOP_BAD_KEYWORD}}) {
    scr_reset();
    std::string text = nested_calls(11, c.how);
    if (strcmp(c.how, "call_if") == 0 || strcmp(c.how, "call_unless") == 0) {
      text.clear();
      for (int i = 1; i <= 11; i++) {
        text += "r" + std::to_string(i) + ": " + c.how + " r" + std::to_string(i + 1) +
                (strcmp(c.how, "call_if") == 0 ? " equal 1 1\n" : " equal 1 2\n");
      }
      text += "r12: yield\n";
    }
    ScriptCell* s = compile(text, "deep.scr");
    std::string report = fatal_of([&] { run_now(s); });
    EXPECT_EQ(g_scr_stop_code, c.stop) << c.how;
    EXPECT_NE(report.find("deep.scr:11: " + std::string(c.how) + ": calls nest more than 10 deep"), std::string::npos)
        << report;
  }
}

TEST_F(Interp, AReturnWithoutACallIsFatal) {
  ScriptCell* s = compile("yield\nreturn\n");
  start(s);
  frame();
  std::string report = fatal_of([&] { frame(); });
  EXPECT_EQ(g_scr_stop_code, SCR_STOP_CALL_STACK);
  EXPECT_EQ(report, "test.scr:2: return: there is no call to return from\n    return");
}

TEST_F(Interp, OnceCallsCallOnTheFirstPassOnly) {
  ScriptCell* s = compile(
      "declare_int n calls checks\nloop:\ncall_once r\ncall_once_if r equal n 1\ncall_once_unless r equal n 0\n"
      "call_if r equal n 2\nadd n 1\ngoto_if_not_equal loop n 4\nyield\nr: add calls 1\nreturn\n");
  EXPECT_EQ(run_now(s), SCR_STOP_YIELD);
  // call_once on pass 0, call_once_if on pass 1, call_once_unless on pass 1, call_if on pass 2.
  EXPECT_EQ(var("calls"), 4);
  EXPECT_NE(cells_of(s).find("SPENT r L2"), std::string::npos) << cells_of(s);
  EXPECT_EQ(cells_of(s).find("call_once "), std::string::npos);
}

TEST_F(Interp, DecrementJumpsCountDownToZero) {
  ScriptCell* s = compile(
      "declare_int v jumps\nset v 3\ntop:\ndec_goto_if_not_zero v again\ngoto done\nagain: add jumps 1\ngoto top\n"
      "done: yield\n");
  run_now(s);
  EXPECT_EQ(var("jumps"), 2);
  EXPECT_EQ(var("v"), 0);
  s = compile("declare_int w hit\nset w 2\nagain:\ndec_goto_if_zero w zero\ngoto again\nzero: set hit 1\nyield\n");
  run_now(s);
  EXPECT_EQ(var("hit"), 1);
  EXPECT_EQ(var("w"), 0);
}

TEST_F(Interp, AJumpNotTakenStepsOverItsWholeCondition) {
  ScriptCell* s = compile(
      "declare_int a b after\nset a 1\ngoto_if far equal a b and greater a 5 or equal b 0\nset after 1\nyield\n"
      "far: set after 2\nyield\n");
  run_now(s);
  // 1 = 0 is false, so "and" is false whatever the rest gives: not taken.
  EXPECT_EQ(var("after"), 1);
  s = compile("declare_int after2\ngoto_unless away equal 1 1\nset after2 1\nyield\naway: set after2 2\nyield\n");
  run_now(s);
  EXPECT_EQ(var("after2"), 1);
}

TEST_F(Interp, ALabelAloneOnItsLineLeadsOnToTheNextLine) {
  std::string text = "declare_int n\ngoto there\nadd n 100\nthere:\nadd n 1\nyield\n";
  run_now(compile(text));
  EXPECT_EQ(var("n"), 1);
  EXPECT_EQ(g_scr_line_offset, (int32_t)text.find("yield"));  // the marker before "yield"
}

TEST_F(Interp, CommandsNotBuiltYetStepOverTheirOperands) {
  std::string text =
      "declare_int after\nset_skill pilot 50\nwidget_text top_left w none \"Quit\" 1 2 3 4\nplay_movie yield\n"
      "trigger t alive p and gone q\nset_objective_points 3 100 5 50 0\nset after 1\nyield\nt: return\n";
  EXPECT_EQ(run_now(compile(text)), SCR_STOP_YIELD);
  EXPECT_EQ(var("after"), 1);
  // The yield keyword that is play_movie's operand did not run: the run stopped at the last one.
  EXPECT_EQ(g_scr_line_offset, (int32_t)text.find("yield\nt:"));
}

TEST_F(Interp, MoviesAndQuitStopTheRun) {
  ScriptCell* s = compile("declare_int n\nadd n 1\nadd n 1\nyield\n");
  g_movie_mode = 255;
  start(s);
  EXPECT_EQ(frame(), SCR_STOP_NONE);
  EXPECT_EQ(var("n"), 0);
  g_movie_mode = 0;
  g_menu_quit = 255;
  frame();
  g_menu_quit = 0;
  EXPECT_EQ(var("n"), 0);  // one cell (the start marker) ran before the quit was seen
  frame();
  EXPECT_EQ(var("n"), 2);
}

TEST_F(Interp, CountersAndListPicksCountUpEachTime) {
  ScriptCell* s = compile(
      "declare_int v i\nloop:\nset_next_of_list 0 v 7 8 9\ncall note\nadd i 1\ngoto_if_not_equal loop i 4\nyield\n"
      "note: add sum v\nreturn\n");
  run_now(s);
  EXPECT_EQ(var("sum"), 7 + 8 + 9 + 0);
  // A reloaded script starts again at the compiled value.
  scr_reset();
  s = compile("declare_int v\nset_next_of_list 0 v 7 8 9\nyield\n");
  run_now(s);
  EXPECT_EQ(var("v"), 7);
}

TEST_F(Interp, VariableCommandsComputeWithTheirFractionsDropped) {
  ScriptCell* s = compile(
      "declare_int a b c d e f\nset a 2.75\nset b -2.75\nadd c 10\nsubtract c 2.5\nset d 5\nset_scaled_up e 0.2\n"
      "set_scaled_up f -3\nyield\n");
  run_now(s);
  EXPECT_EQ(var("a"), 2);
  EXPECT_EQ(var("b"), -2);
  EXPECT_EQ(var("c"), 7);
  EXPECT_EQ(var("d"), 5);
  EXPECT_EQ(var("e"), 1);
  EXPECT_EQ(var("f"), -3);
  s = compile(
      "declare_int r lo hi\nset lo 99\nset hi -99\nloop:\nrandom r 10\ngoto_if low greater lo r\nback:\n"
      "random_signed r 3\ngoto_if high greater r hi\nagain:\nadd n 1\ngoto_if_not_equal loop n 200\nyield\n"
      "low: set lo r\ngoto back\nhigh: set hi r\ngoto again\n");
  run_now(s);
  EXPECT_EQ(var("lo"), 0);
  EXPECT_EQ(var("hi"), 2);
}

TEST_F(Interp, BuiltInIntegersReachTheirEngineVariables) {
  g_current_mission = 12;
  ScriptCell* s = compile("set mission_score 250\nadd current_mission 1\nset stage 3\nyield\n");
  run_now(s);
  EXPECT_EQ(g_mission_score, 250);
  EXPECT_EQ(g_current_mission, 13);
  EXPECT_EQ(g_scr_stage, 3);
}

TEST_F(Interp, StoringANumberIntoAnObjectOrAResourceNameIsFatal) {
  ScriptCell* s = compile("declare_object ship\nset ship 0\nyield\nset ship 5\n");
  EXPECT_EQ(run_now(s), SCR_STOP_YIELD);
  std::string report = fatal_of([&] {
    ScriptCell* c = s;
    scr_run(&c, 0);
    scr_run(&c, 0);
  });
  EXPECT_EQ(report,
            "test.scr:4: set: \"ship\" names an object; only 0 (no object) can be stored in it\n    set ship 5");
  s = compile("declare_text t \"hello\"\nset t 1\n");
  report = fatal_of([&] { run_now(s); });
  EXPECT_NE(report.find("\"t\" holds something that is no number"), std::string::npos) << report;
}

TEST_F(Interp, RunTimeErrorsNameTheFileTheLineAndItsText) {
  struct Case {
    const char* text;
    const char* report;
    int32_t stop;
  };
  for (Case c : {
           Case{"wait\n", "test.scr:1: wait: a number expected, found the end of the line\n    wait",
                SCR_STOP_NO_OPERAND},
           Case{"yield\n\twait_until near a\n",
                "test.scr:2: wait_until: a name expected, found the end of the line\n     wait_until near a",
                SCR_STOP_NO_OPERAND},
           Case{"declare_int x\nyield\ngoto x\n", "test.scr:3: goto: \"x\" is no label\n    goto x", SCR_STOP_NO_LABEL},
           Case{"wait_until 5\n", "test.scr:1: wait_until: a condition expected, found the number 5\n    wait_until 5",
                SCR_STOP_BAD_CONDITION},
           Case{
               "wait_until side_count_at_most role_1\n",
               "test.scr:1: wait_until: a side keyword (one of side_0, side_1, side_2, side_3, side_4, side_5, side_6, "
               "side_7) expected, found the keyword \"role_1\"\n"
               "    wait_until side_count_at_most role_1",
               SCR_STOP_BAD_KEYWORD},
           Case{"wait_until subsystem_damaged a 16\n",
                "test.scr:1: wait_until: subsystem 16 does not exist (0 to 15)\n    wait_until subsystem_damaged a 16",
                SCR_STOP_NO_OPERAND},
       }) {
    scr_reset();
    ScriptCell* s = compile(c.text);
    std::string report = fatal_of([&] {
      ScriptCell* cur = s;
      for (int i = 0; i < 3; i++) scr_run(&cur, 0);
    });
    EXPECT_EQ(report, c.report);  // a tab of the line comes out as a space
    EXPECT_EQ(g_scr_stop_code, c.stop) << c.text;
  }
}

TEST_F(Interp, AnErrorInAnIncludedFileNamesThatFile) {
  char here[PATH_MAX];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(SW_FIXTURES), 0);
  ScriptCell* s = scr_load("err_main.scr");
  std::string report = fatal_of([&] { run_now(s); });
  EXPECT_EQ(chdir(here), 0);
  EXPECT_EQ(report, "scripts\\err_sub.scr:3: add: a number expected, found the end of the line\n    add count");
}

TEST_F(Interp, AnErrorInAScriptFromAPackReadsItsLineFromThePack) {
  std::string dir = test_temp_dir() + "/packdata";
  std::filesystem::create_directories(dir);
  char here[PATH_MAX];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  std::string other = "; another script first, so that the packed one starts further in\nyield\n";
  std::string packed = "declare_int n\nadd n 1\nwait\n";
  PackSource sources[] = {{"\\other.scr", (const uint8_t*)other.data(), (uint32_t)other.size()},
                          {"\\packed.scr", (const uint8_t*)packed.data(), (uint32_t)packed.size()}};
  ASSERT_TRUE(pack_write("scripts.pak", sources, 2));
  ScriptCell* s = scr_load("packed.scr");
  std::string report = fatal_of([&] { run_now(s); });
  EXPECT_EQ(chdir(here), 0);
  EXPECT_EQ(report, "scripts\\packed.scr:3: wait: a number expected, found the end of the line\n    wait");
}

TEST_F(Interp, TheCurrentSourceLineIsTheLineNowRunning) {
  ScriptCell* s = compile("declare_int n\n\tadd n 1 ; counted\nyield\n");
  g_scr_line_file = nullptr;
  start(s);
  char line[256];
  scr_current_source_line(line, sizeof line);
  EXPECT_STREQ(line, "");
  frame();
  scr_current_source_line(line, sizeof line);
  EXPECT_STREQ(line, "yield");
  g_scr_line_offset = 14;
  scr_current_source_line(line, sizeof line);
  EXPECT_STREQ(line, " add n 1 ; counted");
}
}  // namespace

namespace {
TEST_F(Interp, AFixtureScriptCompilesToItsCellsAndRunsFrameByFrame) {
  char here[PATH_MAX];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(SW_FIXTURES), 0);
  ScriptCell* s = scr_load("laps.scr");
  ASSERT_EQ(chdir(here), 0);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(diags.empty());
  EXPECT_EQ(cells_of(s),
            "L-1@0 // L0@77 declare_int +frames +laps +picked L1@108 call_once setup L2@124 L3@130 add frames #1 "
            "L4@143 wait #40 L5@151 set_next_of_list #0 picked #5 #6 #7 L6@183 dec_goto_if_not_zero laps loop "
            "L7@214 L8@220 yield L9@226 goto idle L10@236 L11@237 L12@244 set laps #3 L13@255 return L14@262 END");
  start(s);
  // frames, laps, picked after each frame.
  const int want[][3] = {{1, 3, 0}, {1, 3, 0}, {2, 2, 5}, {2, 2, 5}, {3, 1, 6}, {3, 1, 6}, {3, 0, 7}, {3, 0, 7}};
  for (const auto& w : want) {
    EXPECT_EQ(frame(20), SCR_STOP_YIELD);
    EXPECT_EQ(var("frames"), w[0]);
    EXPECT_EQ(var("laps"), w[1]);
    EXPECT_EQ(var("picked"), w[2]);
  }
  EXPECT_EQ(cells_of(s).find("call_once"), std::string::npos);
  EXPECT_EQ(g_scr_call_depth, -1);
}
// What a run leaves behind, for comparing the ways of dispatching.
struct RunOutcome {
  std::string result;  // the stop code, or the fatal report
  std::vector<int32_t> values;
  uint32_t cells;
  std::ptrdiff_t cursor;
  int32_t line_offset;
  std::string line_file, last_label;
  bool operator==(const RunOutcome&) const = default;
};

void PrintTo(const RunOutcome& o, std::ostream* os) {
  *os << o.result << " cells " << o.cells << " cursor " << o.cursor << " line " << o.line_offset << " " << o.line_file
      << " label " << o.last_label << " values";
  for (int32_t v : o.values) *os << " " << v;
}

// The ways the run loop runs its commonest commands: through the handler table, in place
// reading their cells, and in place from their decoded copy (the default).
enum RunWay { BY_TABLE, IN_PLACE, DECODED, RUN_WAYS };
void use_way(int way) {
  scr_set_in_place_commands(way != BY_TABLE);
  scr_set_decoded_cells(way == DECODED);
}

// Restores the default way however the test ends.
struct InPlaceOn {
  ~InPlaceOn() { use_way(DECODED); }
};

TEST_F(Interp, CommandsInPlaceBehaveAsTheirHandlersInTheTable) {
  struct Case {
    const char* text;
    std::vector<const char*> names;
  };
  const Case cases[] = {
      {"declare_int i n t\nset n 20\nloop:\nset t i\nadd t 3\nadd i 1\ngoto_if loop greater n i\nyield\n",
       {"i", "n", "t"}},
      {"declare_int i n t\nset n 20\nloop: set t i add t 3 add i 1 goto_if loop greater n i\nyield\n", {"i", "t"}},
      // Fractions, the ends of the range, floats that round, engine integers, a new name.
      {"declare_int a b c d e f\nset a 2.75\nset b -2.75\nset c 3000000000\nset d -3000000000\n"
       "set e 2147483647\nset f e\nadd e 1\nsubtract d 5\nadd c 1\nadd a 0.5\nsubtract b -0.5\n"
       "set f 16777217\nadd f f\nadd a mission_score\nadd mission_score 5\nset g 3\nadd g 0\nset g g\n"
       "set h 16777216\nadd h 1\nset k h\nadd k h\ngoto_if L equal h 16777216\nset k 0\nL: yield\n",
       {"a", "b", "c", "d", "e", "f", "g", "h", "k", "mission_score"}},
      // Object names hold their value word; comparisons of them are by reference.
      {"declare_object o\ndeclare_int n m\nset n o\nadd m o\ngoto_if L equal o 0\nset m 9\n"
       "L: goto_unless M greater n -1\nset n 5\nM: goto_if N equal n m\nset n 6\nN: yield\n",
       {"n", "m"}},
      // Chains, literals with fractions, new names compared, jumps not taken.
      {"declare_int i j\nset i 3\ngoto_if A greater i 5 or equal j 0\nset j 9\n"
       "A: goto_if B equal i 3 and greater j 1\nset j 8\nB: goto_unless C greater 2.5 i\nset j 7\n"
       "C: goto_if D equal 3.7 3\nset i 1\nD: goto_if E greater -0.5 0\nset i 2\nE: goto_if F equal fresh 0\n"
       "set j 5\nF: yield\n",
       {"i", "j"}},
      {"declare_int k s\nset k 3\nloop: add s k dec_goto_if_not_zero k loop\ngoto_if_equal E s 6\nset s 100\n"
       "E: goto_if_not_equal F s 6\nset k 1\nF: goto G\nset k 2\nG: dec_goto_if_zero s H\nset k 4\nH: yield\n",
       {"k", "s"}},
      // Longer chains, grouped to the right; the compare and count jumps on engine integers,
      // object names, the bottom of the range and fractions.
      {"declare_int i j k\nset i 2\ngoto_if A equal i 1 and equal j 0 or greater i 1\nset k 1\n"
       "A: goto_if B greater i 5 or equal j 1 and equal i 2 or equal k 0\nset k 2\n"
       "B: goto_unless C equal i 2 and equal j 0 and equal k 0 and greater 1 0\nset k 3\nC: yield\n",
       {"i", "j", "k"}},
      // Chains with literals beyond the range the in-place forms take, and a chain of eight.
      {"declare_int i j\nset i 20000000\ngoto_if A equal i 20000000 or greater 30000000.5 i\nset j 1\n"
       "A: goto_unless B greater 2147483000 i and equal 16777217 16777216\nset j 2\n"
       "B: goto_if C equal j 1 or equal j 2 or equal j 3 or equal j 4 or equal j 5 or equal j 6 or equal j 7 "
       "or equal j 0\nset i 3\nC: yield\n",
       {"i", "j"}},
      {"declare_int m n\ndeclare_object o\nset n -2147483648\ndec_goto_if_zero n A\nA: set m 1\n"
       "dec_goto_if_not_zero mission_score B\nset m 2\nB: goto_if_equal C o 0\nset m 3\n"
       "C: goto_if_not_equal D 2.5 2\nset m 4\nD: goto_if_equal E mission_score 6\nset m 5\nE: yield\n",
       {"m", "n", "mission_score"}},
      // A chain and a compare jump on a name that leaves the range the readers take
      // unchanged as the loop goes on (16777235 rounds to 16777236), and the count jump
      // that ends the loop.
      {"declare_int i n k big top\nset n 12\nset big 16777200\nset top 16777236\nloop: add big 5 add i 1\n"
       "goto_if skip equal big top or equal i 50 and greater n 0\nadd k 1\n"
       "skip: goto_if_not_equal next big 16777240\nset k 100\nnext: dec_goto_if_not_zero n loop\nyield\n",
       {"i", "n", "k", "big"}},
      // Run-time errors: their reports and the stop codes.
      {"declare_int n\ngoto_if nowhere greater n 1\n", {}},
      {"declare_int n\ngoto_if L greater n\nL: yield\n", {}},
      {"declare_object o\nadd o 1\n", {}},
      {"declare_int n\nset n \"ten\"\n", {}},
      {"declare_int n\nadd n loop\nloop: yield\n", {"n"}},
      // Loops that leave the range, round through floats, or hold at its ends.
      {"declare_int a b c d\nset a 16777200\nup: add a 7 add b 1 goto_if up greater 16777240 a\n"
       "set c 2147483600\nover: add c 20 add d 1 goto_unless over greater d 4\nsubtract d c subtract c -9 yield\n",
       {"a", "b", "c", "d"}},
      // Jumps unless a comparison holds, subtracting names, blank lines and comments in a loop.
      {"declare_int i j\nup: add i 1 goto_unless up equal i 5\ndown:\n\n; a comment\nsubtract i 1\n\n"
       "subtract j i\ngoto_if down greater i 0\nyield\n",
       {"i", "j"}},
      // A jump from a later line to a label in the middle of a line: the line left is the last one passed.
      {"declare_int i\nset i 1\ngoto_if L greater 2 i\nset i 2\nset i 3 L: yield\n", {"i"}},
      // A name that becomes an object in the middle of a loop compares by reference after it.
      {"declare_int i k\nloop: add i 1\ngoto_if same equal k 0\nset i 50\nsame: goto_if obj equal i 2\n"
       "goto_if loop greater 5 i\nyield\nobj: declare_object k\ngoto loop\n",
       {"i"}},
      // ... or refuses a number after it.
      {"declare_int i k\nloop: add i 1 set k i goto_if loop greater 3 i\ndeclare_object k\ngoto loop\n", {}},
      // A counter that counts up in its literal; a once-call that is spent in the loop.
      {"declare_int i n v k\nset n 4\nloop: set_next_of_list 0 v 5 6 7 8\nadd i v\ncall_once sub\n"
       "subtract n 1 goto_if loop greater n 0\nyield\nsub: add k 10\nreturn\n",
       {"i", "n", "v", "k"}},
  };
  InPlaceOn restore;
  for (const Case& c : cases) {
    RunOutcome way[RUN_WAYS];
    for (int w = 0; w < RUN_WAYS; w++) {
      use_way(w);
      scr_reset();
      g_mission_score = 7;
      ScriptCell* first = compile(c.text);
      ScriptCell* cursor = first;
      RunOutcome& o = way[w];
      try {
        o.result = std::to_string(scr_run(&cursor, 0));
      } catch (const ScriptFatal& f) {
        // The report is all that a fatal error leaves (the process ends with it).
        o.result = f.what();
        continue;
      }
      for (const char* name : c.names) o.values.push_back(var(name));
      o.cells = g_scr_instr_count;
      o.cursor = cursor - first;
      o.line_offset = g_scr_line_offset;
      o.line_file = g_scr_line_file ? g_scr_line_file : "";
      o.last_label = g_scr_last_label ? g_scr_last_label : "";
      g_scr_last_label = nullptr;
    }
    EXPECT_EQ(way[IN_PLACE], way[BY_TABLE]) << c.text;
    EXPECT_EQ(way[DECODED], way[BY_TABLE]) << c.text;
  }
  // A run over its budget names the cell it was about to run, a line marker too.
  const char* const k_endless[] = {
      "declare_int n\nloop:\nadd n 1\nset n n\ngoto loop\n",
      "declare_int n\nloop: add n 1 set n n goto_if loop greater 1000 n\n\n\nyield\n",
      "declare_int n\nloop:\n\nadd n 1\n\n\nsubtract n -1\ngoto_unless loop equal n 1000\n",
  };
  uint32_t saved_budget = g_scr_cell_budget;
  for (const char* text : k_endless) {
    for (g_scr_cell_budget = 1; g_scr_cell_budget < 40; g_scr_cell_budget++) {
      std::string report[RUN_WAYS];
      for (int w = 0; w < RUN_WAYS; w++) {
        use_way(w);
        scr_reset();
        ScriptCell* first = compile(text);
        report[w] = fatal_of([&] { run_now(first); });
      }
      EXPECT_EQ(report[IN_PLACE], report[BY_TABLE]) << text << g_scr_cell_budget;
      EXPECT_EQ(report[DECODED], report[BY_TABLE]) << text << g_scr_cell_budget;
    }
  }
  g_scr_cell_budget = saved_budget;
  // One value for each form, so that the two ways cannot agree on a wrong result.
  scr_reset();
  EXPECT_EQ(run_now(compile(cases[1].text)), SCR_STOP_YIELD);
  EXPECT_EQ(var("i"), 20);
  EXPECT_EQ(var("t"), 22);
}

// A comparison of two literals, or of an integer name set from the first and a literal,
// at the edges of what the readers take: alone in its jump and inside a chain of jumps
// taken in place and through the condition reader, in every way the run loop runs them.
// Every path compares the literals with their fractions dropped, held within the 32-bit
// range, as the condition reader does.
TEST_F(Interp, EdgeLiteralsCompareAloneAsInAChain) {
  struct Case {
    const char *a, *b;
    int32_t va, vb;  // the values compared
  };
  const Case cases[] = {
      {"2147483647", "2147483647", INT32_MAX, INT32_MAX},  // both are 2^31 as floats
      {"2147483647", "2147483520", INT32_MAX, 2147483520},
      {"2147483520", "2147483392", 2147483520, 2147483392},  // the largest floats below 2^31
      {"2147483000", "2147483647", 2147483008, INT32_MAX},
      {"-2147483648", "-2147483647", INT32_MIN, INT32_MIN},
      {"-2147483520", "-2147483648", -2147483520, INT32_MIN},
      {"3e9", "2147483648", INT32_MAX, INT32_MAX},  // just past the range, and far past it
      {"-3e9", "-2147483649", INT32_MIN, INT32_MIN},
      {"3.4e38", "-3.4e38", INT32_MAX, INT32_MIN},   // near the ends of a float
      {"16777217", "16777216", 16777216, 16777216},  // floats round past 2^24
      {"16777218", "16777216", 16777218, 16777216},
      {"-16777218", "-16777217", -16777218, -16777216},
      {"20000001", "20000000", 20000000, 20000000},
      {"2.75", "2", 2, 2},
      {"-2.75", "-2", -2, -2},
      {"-2.75", "-3", -2, -3},
      {"0.999", "-0.999", 0, 0},
      {"-0", "0", 0, 0},
      {"-0.0", "1e-45", 0, 0},
      {"1e3", "999.9", 1000, 999},
      {"1.5e1", "15", 15, 15},
      {"-2.5e-1", "0", 0, 0},
  };
  // Each path adds 1 to its name on every pass where its comparison holds: the compare
  // jumps, a comparison alone, with a comparison joined after it and before it, and with
  // a condition joined that only the condition reader takes.
  auto paths = [](const std::string& a, const std::string& b, const std::string& tag) {
    std::string t;
    auto unless = [&](const std::string& name, const std::string& chain) {
      t += "goto_unless " + tag + name + "_ " + chain + "\nadd " + tag + name + " 1\n" + tag + name + "_:\n";
    };
    t += "goto_if_not_equal " + tag + "eq_ " + a + " " + b + "\nadd " + tag + "eq 1\n" + tag + "eq_:\n";
    t += "goto_if_equal " + tag + "ne_ " + a + " " + b + "\nadd " + tag + "ne 1\n" + tag + "ne_:\n";
    for (const char* c : {"equal", "greater"}) {
      const std::string cmp = std::string(c) + " " + a + " " + b, g = c;
      unless(g + "_alone", cmp);
      unless(g + "_and", cmp + " and equal 0 0");
      unless(g + "_or", "equal 0 1 or " + cmp);
      unless(g + "_cond", cmp + " and gone nothing");
    }
    unless("less_alone", "greater " + b + " " + a);
    unless("less_or", "equal 1 0 or greater " + b + " " + a);
    return t;
  };
  const char* const k_paths[] = {"equal_alone", "equal_and",  "equal_or",     "equal_cond", "greater_alone",
                                 "greater_and", "greater_or", "greater_cond", "less_alone", "less_or"};
  InPlaceOn restore;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    const std::string text = "declare_object nothing\ndeclare_int pass name\nset name " + std::string(c.a) +
                             "\nloop:\n" + paths(c.a, c.b, "l_") + paths("name", c.b, "n_") +
                             "add pass 1\ngoto_if loop greater 3 pass\nyield\n";
    for (int w = 0; w < RUN_WAYS; w++) {
      SCOPED_TRACE(w);
      use_way(w);
      scr_reset();
      ASSERT_EQ(run_now(compile(text)), SCR_STOP_YIELD);
      for (const char* tag : {"l_", "n_"}) {
        const std::string t = tag;
        EXPECT_EQ(var((t + "eq").c_str()), c.va == c.vb ? 3 : 0) << tag;
        EXPECT_EQ(var((t + "ne").c_str()), c.va != c.vb ? 3 : 0) << tag;
        for (const char* p : k_paths) {
          const std::string name = p;
          const bool holds = name.starts_with("equal")     ? c.va == c.vb
                             : name.starts_with("greater") ? c.va > c.vb
                                                           : c.vb > c.va;
          EXPECT_EQ(var((t + name).c_str()), holds ? 3 : 0) << tag << name;
        }
      }
    }
  }
}

// The compare and count jumps and the chains run in their decoded traces: a loop of them
// is one trace from its label back to itself, and the jump's target has its own trace.
// A chain with another condition in it, or longer than the run loop takes in place, ends
// the trace before it (its instruction goes through the table).
TEST_F(Interp, TheCompareCountAndChainJumpsRunInTheirTraces) {
  InPlaceOn restore;
  use_way(DECODED);
  auto listing = [](const char* label) {
    char text[256];
    ScriptCell* at = nullptr;
    if (const ScriptSymbol* s = scr_find_symbol(label)) memcpy(&at, s->data, sizeof at);
    scr_decoded_listing(at, text, sizeof text);
    return std::string(text);
  };
  ScriptCell* s = compile(
      "declare_int i n k\nset n 10\n"
      "loop: add i 1 goto_if_equal skip i 4 goto_if skip equal i 7 or greater i 8 and equal k 0\nadd k 0\n"
      "skip: goto_if_not_equal next k 1\nnext: dec_goto_if_not_zero n loop\nyield\n");
  EXPECT_EQ(run_now(s), SCR_STOP_YIELD);
  EXPECT_EQ(var("i"), 10);
  EXPECT_EQ(var("n"), 0);
  EXPECT_EQ(listing("loop"), "add goto_equal goto_chain add unless_equal count_not_zero exit");
  EXPECT_EQ(listing("skip"), "unless_equal count_not_zero exit");
  EXPECT_EQ(listing("next"), "count_not_zero exit");

  scr_reset();
  s = compile(
      "declare_int i\ndeclare_object o\n"
      "loop: add i 1 dec_goto_if_zero i out goto_unless out equal i 0 or gone o\n"
      "out: add i 1 goto_if out equal i 0 or equal i 0 or equal i 0 or equal i 0 or equal i 0 or equal i 0 "
      "or equal i 0 or equal i 0 or equal i 0\nyield\n");
  EXPECT_EQ(run_now(s), SCR_STOP_YIELD);
  EXPECT_EQ(var("i"), 1);
  EXPECT_EQ(listing("loop"), "add count_to_zero exit");
  EXPECT_EQ(listing("out"), "add exit");
}

int32_t s_replaced_adds;
void count_add(ScrExec* x) {
  s_replaced_adds++;
  scr_cmd_arithmetic_builtin(x);
}

// Frame by frame, with the script reset and another one compiled over its cells, and a
// name changed between frames from outside the script: the same in every way.
TEST_F(Interp, DecodedCommandsFollowResetsAndChangesBetweenFrames) {
  InPlaceOn restore;
  std::vector<int32_t> seen[RUN_WAYS];
  for (int w = 0; w < RUN_WAYS; w++) {
    use_way(w);
    // The generation of the decoded copy comes round to its start on the way.
    g_scr_decoded_gen = UINT32_MAX - 3;
    scr_reset();
    start(compile("declare_int i k\nloop: add i 1 add k 2 yield goto_if loop greater 100 i\n"));
    for (int f = 0; f < 4; f++) {
      frame();
      seen[w].push_back(var("i"));
    }
    // k holds an object from outside: the script's comparison is then by reference.
    scr_reset();
    start(compile("declare_int i k\nloop: subtract i 1 goto_if odd equal k 0\nset i -50\nodd: yield\ngoto loop\n"));
    for (int f = 0; f < 4; f++) {
      if (f == 2) {
        ScriptSymbol* k = scr_find_symbol("k");
        k->type = SCR_TYPE_OBJECT;
        k->value = 0;
      }
      frame();
      seen[w].push_back(var("i"));
    }
  }
  EXPECT_EQ(seen[IN_PLACE], seen[BY_TABLE]);
  EXPECT_EQ(seen[DECODED], seen[BY_TABLE]);
  EXPECT_EQ(seen[BY_TABLE], (std::vector<int32_t>{1, 2, 3, 4, -1, -2, -50, -50}));
}

TEST_F(Interp, AHandlerSetFromOutsideReplacesTheCommandInPlace) {
  ScriptCell* s = compile("declare_int n\nadd n 2 add n 3\nyield\n");
  s_replaced_adds = 0;
  scr_set_command(OP_ADD, count_add);
  run_now(s);
  scr_set_command(OP_ADD, scr_cmd_arithmetic_builtin);
  EXPECT_EQ(s_replaced_adds, 2);
  EXPECT_EQ(var("n"), 5);
  run_now(s);
  EXPECT_EQ(s_replaced_adds, 2);
  EXPECT_EQ(var("n"), 10);
}

void replace_add(ScrExec*) { scr_set_command(OP_ADD, count_add); }

// A handler that sets another handler while the run goes on: the commands after it take it.
TEST_F(Interp, AHandlerSetDuringARunTakesEffectAtOnce) {
  InPlaceOn restore;
  for (int w = 0; w < RUN_WAYS; w++) {
    use_way(w);
    scr_reset();
    s_replaced_adds = 0;
    scr_set_command(OP_DECLARE_FLAG_256, replace_add);
    ScriptCell* s = compile(
        "declare_int n\nup: add n 1 goto_if up greater 3 n\ndeclare_other\n"
        "more: add n 1 goto_if more greater 6 n\nyield\n");
    run_now(s);
    scr_set_command(OP_ADD, scr_cmd_arithmetic_builtin);
    scr_register_variable_commands();
    EXPECT_EQ(var("n"), 6) << w;
    EXPECT_EQ(s_replaced_adds, 3) << w;
  }
}
}  // namespace

TEST(InterpGame, AFatalRunTimeErrorPrintsItsReportAndExitsNonZero) {
  // A fresh process: an exit in a forked child would run this process's clean-ups.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        scr_init();
        const char text[] = "yield\nset n \"ten\"\n";
        ScriptCell* c = scr_load_memory("bad.scr", text, sizeof text - 1);
        scr_run(&c, 0);
        scr_run(&c, 0);
      },
      ::testing::ExitedWithCode(APP_EXIT_FATAL), "bad.scr:2: set: a number expected, found the text \"ten\"");
}

TEST(InterpGame, AScriptThatDoesNotOpenLoadsAsNull) {
  scr_init();
  EXPECT_EQ(scr_load("no_such_script.scr"), nullptr);
  EXPECT_EQ(scr_load_host("/no/such/file.scr"), nullptr);
  scr_shutdown();
}
