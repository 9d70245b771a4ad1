// Script mistakes that used to crash or hang the game, or pass unnoticed: each is refused
// at compile time with its file and line, stopped with a report, or warned about.
#include <cstring>

#include "tests/script/cmd_fixture.h"

namespace {
using Mistakes = ScriptTest;

std::vector<std::string> warnings_of(const std::vector<Diag>& diags) {
  std::vector<std::string> out;
  for (const Diag& d : diags) {
    if (d.warning) out.push_back(d.file + ":" + std::to_string(d.line) + ": " + d.message);
  }
  return out;
}

TEST_F(Mistakes, ANameThatIsALabelCannotBeGivenANumber) {
  struct Case {
    const char* text;
    const char* error;
  };
  for (const Case& c : {
           Case{"top:\nset top 5\n", "test.scr:2: \"top\" is a label; set cannot give it a number"},
           Case{"add top 1\ntop: yield\n", "test.scr:1: \"top\" is a label; add cannot give it a number"},
           Case{"set_next_of_list 0 top 4\ntop:\n",
                "test.scr:1: \"top\" is a label; set_next_of_list cannot give it a number"},
           Case{"declare_int a top\ntop:\n", "test.scr:1: \"top\" is a label; declare_int cannot give it a number"},
           Case{"top: dec_goto_if_zero top top\n",
                "test.scr:1: \"top\" is a label; dec_goto_if_zero cannot give it a number"},
       }) {
    // The error list is compared as a whole, so the names and the diagnostics of the case before
    // must both go first.
    scr_reset();
    diags.clear();
    compile(c.text);
    EXPECT_EQ(errors(), std::vector<std::string>{c.error}) << c.text;
  }
  // An integer of an earlier script cannot become a label either.
  scr_reset();
  diags.clear();
  // The set really runs here, and no scr_reset follows, so b.scr meets "lives" as the integer that
  // a.scr made of it. The error is given at the label in b.scr.
  run_now(compile("set lives 3\n", "a.scr"));
  compile("lives:\nyield\n", "b.scr");
  EXPECT_EQ(errors(), std::vector<std::string>{"b.scr:1: \"lives\" cannot be a label: it is an integer variable"});
}

TEST_F(Mistakes, ALevelCannotPutALabelOnAStartupNameAndItsLabelsGoWithIt) {
  // The order matters: "boss" has to be declared by the time scr_mark_builtins is called, for the
  // mark is what makes it a start-up name rather than one of the level's.
  run_now(compile("declare_object boss\n", "startup.scr"));
  scr_mark_builtins();
  compile("boss:\nyield\nstage:\nmine:\n", "m01.scr");
  EXPECT_EQ(errors(), (std::vector<std::string>{
                          "m01.scr:1: \"boss\" cannot be a label: the start-up scripts use the name, and a level's "
                          "labels go with the level",
                          "m01.scr:3: \"stage\" cannot be a label: the name is taken by the engine"}));
  // The reset ends the level m01. "mine" was a good label there, so its "never defined" error in
  // m02 shows that the label went with the level.
  scr_reset();
  diags.clear();
  compile("goto boss\ngoto mine\n", "m02.scr");
  EXPECT_EQ(errors(), (std::vector<std::string>{"m02.scr:1: label \"boss\" is never defined",
                                                "m02.scr:2: label \"mine\" is never defined"}));
}

TEST_F(Mistakes, ANameFirstSetIsAnIntegerThatComparesByValue) {
  // With lives at 0, "greater lives 3" is false, the jump to done is not taken and result ends as
  // 2. Were anything but the value compared, such as an address, the jump could be taken and
  // result would stay 1.
  g_scr_current = compile("set lives 0\nset result 1\ngoto_if done greater lives 3\nset result 2\ndone:\nyield\n");
  EXPECT_EQ(frame(), SCR_STOP_YIELD);
  EXPECT_EQ(var("result"), 2);
  EXPECT_EQ(scr_find_symbol("lives")->type, (uint32_t)SCR_TYPE_INT);
}

TEST_F(Mistakes, ALoopThatNeverYieldsStopsWithTheLineItWasRunning) {
  // The budget is a global that other tests share, so it is saved here and put back as soon as the
  // run that needs the small one is over.
  uint32_t saved = g_scr_cell_budget;
  g_scr_cell_budget = 1000;
  g_scr_current = compile("declare_int n\nyield\nspin: add n 1 goto spin\n", "spin.scr");
  EXPECT_EQ(frame(), SCR_STOP_YIELD);
  std::string report = fatal_of([&] { frame(); });
  g_scr_cell_budget = saved;
  EXPECT_EQ(g_scr_stop_code, SCR_STOP_NO_YIELD);
  // A find result of 0 means that the report begins with the file and line. The text of the source
  // line follows on a line of its own, indented by four spaces.
  EXPECT_EQ(report.find("spin.scr:3: the script ran 1000 cells without yielding"), 0u) << report;
  EXPECT_NE(report.find("\n    spin: add n 1 goto spin"), std::string::npos) << report;
  // A budget is per run: the next frames of a loop that waits never meet it.
  g_scr_cell_budget = 1000;
  g_scr_current = compile("again:\nwait 1\ngoto again\n");
  // Over 2000 frames the loop runs far more than 1000 cells in total, so a count carried from
  // frame to frame would stop it. ASSERT ends the test at the first bad frame instead of repeating
  // the failure.
  for (int i = 0; i < 2000; i++) ASSERT_EQ(frame(), SCR_STOP_YIELD);
  g_scr_cell_budget = saved;
}

TEST_F(Mistakes, AWordInACommandsPlaceThatIsNothingIsWarnedAtItsLine) {
  // The byte-order mark is passed over; known names and labels are no mistakes.
  ScriptCell* first = compile("\xEF\xBB\xBFwiat 100\ndeclare_int n\nn\ntop:\ntop\nwiat 5\nyield extra\n");
  EXPECT_EQ(warnings_of(diags), (std::vector<std::string>{
                                    "test.scr:1: \"wiat\" is no command, label or variable; the line passes over it",
                                    "test.scr:6: \"wiat\" is no command, label or variable; the line passes over it",
                                    "test.scr:7: \"extra\" is no command, label or variable; the line passes over it",
                                }));
  EXPECT_TRUE(errors().empty());
  // The quoted line starts at the word itself; the three bytes of the mark are not part of it.
  EXPECT_EQ(diags[0].text, "wiat 100");
  // The first marker points at byte 3, just past the mark. The unknown word stays in the cells
  // together with its number, so a warning does not remove the line. The comparison stops after 20
  // characters, before the offset of the second marker.
  EXPECT_EQ(cells_of(first).substr(0, 20), "L-1@3 +wiat #100 L0@");
}

TEST_F(Mistakes, LinesThatAlwaysStopTheRunAreErrors) {
  struct Case {
    const char* text;
    const char* error;  // null: a warning only
  };
  for (const Case& c : {
           Case{"wait\n", "test.scr:1: wait: a number expected, found the end of the line"},
           Case{"set n\n", "test.scr:1: set: a number expected, found the end of the line"},
           Case{"declare_int 123\n", "test.scr:1: declare_int: a name to declare expected, found the number 123"},
           Case{"declare_text a \"A\" b\n",
                "test.scr:1: declare_text: the text of the name, in quotes expected, found the end of the line"},
           Case{"wait_until near p\n",
                "test.scr:1: wait_until: near: an object name expected, found the end of the line"},
           // Not fatal when the line runs: a command not built yet steps over its operands,
           // and a number where a name is read is taken as it is.
           Case{"set_skill pirate\n", nullptr},
           Case{"wait 1 2\n", nullptr},
       }) {
    scr_reset();
    diags.clear();
    compile(c.text);
    // A null error asks for an empty list. Warnings do not appear in errors(), so those cases may
    // still produce them.
    EXPECT_EQ(errors(), c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{}) << c.text;
  }
}

TEST_F(Mistakes, AnOverLongLineIsOneLineReportedAsTooLong) {
  // Five characters grow by six at a time: 599 is still below 600, so one more word is added and
  // the line ends at 605, beyond the limit of 511.
  std::string longer = "yield";
  while (longer.size() < 600) longer += " yield";
  // This line has 702 characters, also beyond the limit, but it is a comment and must pass without
  // an error.
  std::string comment = "; " + std::string(700, '-');
  ScriptCell* first = compile(longer + "\n" + comment + "\nwait\n");
  std::string c = cells_of(first);
  EXPECT_EQ(c, "L-1@0 L0@" + std::to_string(longer.size() + 1) + " // L1@" +
                   std::to_string(longer.size() + comment.size() + 2) + " wait L2@" +
                   std::to_string(longer.size() + comment.size() + 7) + " END");
  EXPECT_EQ(errors(), (std::vector<std::string>{"test.scr:1: the line is longer than 511 characters",
                                                "test.scr:3: wait: a number expected, found the end of the line"}));
  // The long line counts once. If it were split at the limit, this count and the line number of
  // the wait error would both be too high.
  EXPECT_EQ(g_scr_compile_stats.lines, 3);
  // A long word in a message is cut, and the message keeps its reason.
  diags.clear();
  compile("show_text \"" + std::string(400, 'x') + " y\n");
  ASSERT_EQ(errors().size(), 1u);
  // The message quotes the first 60 characters of the string, the opening quote and 59 letters,
  // then the dots.
  EXPECT_EQ(errors()[0], "test.scr:1: the string \"" + std::string(59, 'x') + "... is not closed on its line");
}

TEST_F(Mistakes, IncludesThatComeBackAreRefusedOnceAtTheIncludingLine) {
  // The scripts are found relative to the working directory, which belongs to the whole process.
  // It is remembered here and restored at the end, so that later tests start from the directory
  // they expect.
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(SW_FIXTURES), 0);
  scr_load("inc_self.scr");
  EXPECT_EQ(errors(),
            std::vector<std::string>{"scripts\\inc_self.scr:2: the file includes itself; the line is skipped"});
  // The refused include opens nothing, so one file is counted.
  EXPECT_EQ(g_scr_compile_stats.files, 1);
  // Through another file: the error of the first file is reported once.
  scr_reset();
  diags.clear();
  scr_load("cycle_a.scr");
  // The error of the included file comes first. The wait error of cycle_a is listed once; if the
  // file were compiled again through cycle_b, it would show twice.
  EXPECT_EQ(errors(), (std::vector<std::string>{
                          "scripts\\cycle_b.scr:2: \"cycle_a.scr\" includes itself through scripts\\cycle_b.scr; "
                          "the line is skipped",
                          "scripts\\cycle_a.scr:2: wait: a number expected, found the end of the line"}));
  EXPECT_EQ(chdir(here), 0);
}

TEST_F(Mistakes, IncludesNestAtMostEightDeep) {
  std::string dir = test_temp_dir() + "/deep";
  // Ten files form a chain, each including the next. The last names a deep10.scr that is not
  // written, but the limit ends the chain before that matters.
  for (int i = 0; i < 10; i++) {
    test_write_file("deep/scripts/deep" + std::to_string(i) + ".scr",
                    "#include deep" + std::to_string(i + 1) + ".scr\n");
  }
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  scr_load("deep0.scr");
  EXPECT_EQ(chdir(here), 0);
  EXPECT_EQ(errors(), std::vector<std::string>{"scripts\\deep8.scr:1: includes nest more than 8 files deep"});
  EXPECT_EQ(g_scr_compile_stats.files, 9);
}

// The empty subclass gives this test a suite name of its own on top of CommandTest; googletest
// does not let one suite mix fixture classes.
class LevelWidgets : public CommandTest {};

TEST_F(LevelWidgets, WidgetsBannersAndTextsOfALevelGoWithIt) {
  write_font("f.fnt");
  // The start-up part: "kept" gets a widget, "spare" is declared but left without one, and "note"
  // gets a text. The level below fills the last two with things of its own.
  run("declare_resource banner_font\nload_resource banner_font \"f.fnt\" font_image\n"
      "declare_widget kept spare\ndeclare_text note \"start-up\"\n"
      "widget_text top_left kept none \"Start-up\" 1 2 30 10\n");
  g_ui_hooks.find_symbol = scr_symbol_data;
  scr_mark_builtins();
  // This reset comes after the mark, so it clears what a level would own. "kept" was made before
  // the mark and has to survive it.
  scr_reset();
  Widget* kept = widget("kept");
  ASSERT_NE(kept, nullptr);
  run("declare_widget mine\nwidget_text top_left mine none \"Level\" 1 2 30 10\n"
      "widget_panel top_left spare mine 0 0 5 5\nshow_banner \"Welcome\" 3000\n"
      "declare_text note \"level note\"\n");
  int in_use = 0;
  for (const Widget& w : g_widgets.slots) in_use += (w.flags & WIDGET_IN_USE) != 0;
  // The four slots are the start-up text "kept", the level's "mine" and "spare", and the one the
  // banner takes.
  EXPECT_EQ(in_use, 4);
  scr_reset();
  int left = 0;
  // The screen's list and the slots are counted separately, because a widget could be unlinked
  // from the screen and still occupy its slot.
  for (Widget* w = g_current_screen->list; w; w = w->next) left++;
  EXPECT_EQ(left, 1);
  EXPECT_EQ(g_current_screen->list, kept);
  EXPECT_STREQ((const char*)kept->text, "Start-up");
  in_use = 0;
  for (const Widget& w : g_widgets.slots) in_use += (w.flags & WIDGET_IN_USE) != 0;
  EXPECT_EQ(in_use, 1);
  // A start-up name that held a level's widget or text holds nothing of the level's.
  EXPECT_EQ(sym("spare")->value, 0);
  // The name points back at its own bytes; had it kept the address of the level's text, it would
  // refer to something that went with the level.
  EXPECT_EQ(sym("note")->value, (intptr_t)sym("note")->data);
}
}  // namespace
