// The compiler: cells and markers, labels, strings, numbers, comments, includes, the
// arenas and every kind of compile error with its file and line.
#include <unistd.h>

#include <climits>
#include <cstring>

#include "tests/script/script_fixture.h"

namespace {
using Compile = ScriptTest;

// Runs in the fixtures folder, whose scripts/ the lookup by extension finds.
struct InFixtures {
  char here[PATH_MAX];
  InFixtures() {
    EXPECT_NE(getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(chdir(SW_FIXTURES), 0);
  }
  ~InFixtures() { EXPECT_EQ(chdir(here), 0); }
};

ScriptCell* label_cell(const char* name) {
  ScriptSymbol* s = scr_find_symbol(name);
  if (!s || !s->label) return nullptr;
  ScriptCell* c;
  memcpy(&c, s->data, sizeof c);
  return c;
}

TEST_F(Compile, EveryLineEndsWithItsMarkerBlankAndCommentLinesToo) {
  ScriptCell* first = compile("declare_int i\n\n; note\nset i 2.5\n// x\n");
  EXPECT_EQ(cells_of(first), "L-1@0 declare_int +i L0@14 L1@15 // L2@22 set i #2.5 L3@32 // L4@37 END");
  // Markers name their file; the comment's bytes are not its text.
  EXPECT_STREQ(scr_marker_file(first), "test.scr");
  EXPECT_EQ(g_scr_compile_stats.lines, 5);
  EXPECT_TRUE(diags.empty());
}

TEST_F(Compile, LabelsPointAtTheNextCellAndMayBeUsedBeforeTheyAreDefined) {
  ScriptCell* first = compile("start:\ngoto end\nloop: yield\nend:\n");
  EXPECT_EQ(cells_of(first), "L-1@0 L0@7 goto end L1@16 yield L2@28 L3@33 END");
  // A label alone on its line points at that line's marker; with commands, at the first.
  EXPECT_EQ(label_cell("start"), first + 2);
  EXPECT_EQ(label_cell("start")->code, TOK_LINE);
  EXPECT_EQ(label_cell("loop")->code, OP_YIELD);
  EXPECT_EQ(label_cell("end")->code, TOK_LINE);
  EXPECT_EQ(scr_marker_line(label_cell("end")), 3);
  EXPECT_TRUE(errors().empty());
}

TEST_F(Compile, WordsBecomeNumbersByTheirLeadingNumber) {
  ScriptCell* first = compile("wait 3rd\nwait -3.5\nwait 1e3\nwait .5\nwait 0x10\nwait inf\nwait 1e99\n");
  std::string c = cells_of(first);
  EXPECT_NE(c.find("wait #3 L0"), std::string::npos) << c;
  EXPECT_NE(c.find("wait #-3.5 L1"), std::string::npos) << c;
  EXPECT_NE(c.find("wait #1000 L2"), std::string::npos) << c;
  EXPECT_NE(c.find("wait #0.5 L3"), std::string::npos) << c;
  EXPECT_NE(c.find("wait #0 L4"), std::string::npos) << c;
  EXPECT_NE(c.find("wait +inf L5"), std::string::npos) << c;
  // "3rd" and "0x10" read as numbers with a warning; a number beyond a float is an error.
  int warned = 0;
  for (const Diag& d : diags) warned += d.warning && d.message.find("begins with a number") != std::string::npos;
  EXPECT_EQ(warned, 2);
  // "inf" is a name, which wait cannot read as a number: the line always stops the run.
  EXPECT_EQ(errors(), (std::vector<std::string>{
                          "test.scr:7: the number 1e99 is too large",
                          "test.scr:6: wait: a number expected, found the name \"inf\" (not used before)"}));
}

TEST_F(Compile, CountsBeyondTheIntegerRangeAreHeldToItByTheOperandCheck) {
  // reveal_star takes a text, a count and that many texts. A count past the 32-bit range
  // is held to it (as the interpreter holds it), so the list falls short of it; a count
  // below it is no count, and the list is taken as it comes.
  compile("reveal_star \"Sol\" 3e9 \"a\"\nreveal_star \"Sol\" -3e9 \"a\"\nreveal_star \"Sol\" 1 \"a\"\n");
  EXPECT_TRUE(errors().empty());
  std::vector<int> warned_lines;
  for (const Diag& d : diags)
    if (d.warning) warned_lines.push_back(d.line);
  EXPECT_EQ(warned_lines, (std::vector<int>{1}));
}

TEST_F(Compile, StringsJoinTheirWordsWithOneSeparator) {
  ScriptCell* first = compile(
      "show_text \"one\"\nshow_text \"Pirate   Boss\"\nshow_text \" lead\"\nshow_text \"Time: now\"\nshow_text \"\"\n");
  EXPECT_EQ(cells_of(first),
            "L-1@0 show_text \"one\" L0@16 show_text \"Pirate Boss\" L1@42 show_text \" lead\" L2@60 "
            "show_text \"Time: now\" L3@82 show_text \"\" L4@95 END");
  EXPECT_EQ(scr_find_symbol("\"Time"), nullptr);  // never taken for a label
  EXPECT_TRUE(diags.empty());
}

TEST_F(Compile, StringsMustCloseOnTheirLineAndJoinedOnesHoldAtMost99Characters) {
  std::string long_words;
  for (int i = 0; i < 20; i++) long_words += " word" + std::to_string(i);
  compile("show_text \"open\nyield\nshow_text \"" + long_words + "\"\n");
  std::vector<std::string> e = errors();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0], "test.scr:1: the string \"open is not closed on its line");
  EXPECT_NE(e[1].find("test.scr:3: a string of several words holds at most 99 characters"), std::string::npos);
  EXPECT_EQ(diags[0].text, "show_text \"open");
}

TEST_F(Compile, CommentBlocksCountTheirDepthAtTheStartOfLines) {
  EXPECT_EQ(cells_of(compile("/*\nwait 1\n  */\n*/\nwait 2\n")), "L-1@0 L0@3 L1@10 L2@15 L3@18 wait #2 L4@25 END");
  // A close without an open goes below 0: lines yield nothing up to the next "/*".
  diags.clear();
  EXPECT_EQ(cells_of(compile("*/\nwait 1\n/*\nwait 2\n")), "L-1@0 L0@3 L1@10 L2@13 wait #2 L3@20 END");
  EXPECT_EQ(diags.size(), 1u);
  EXPECT_TRUE(diags[0].warning);
  // A line that begins with a carriage return is empty; ";" starts a comment only there.
  diags.clear();
  EXPECT_EQ(cells_of(compile("\r\nwait 1\r\nyield ; later\n")), "L-1@0 L0@2 wait #1 L1@10 yield +; +later L2@24 END");
  ASSERT_EQ(diags.size(), 3u);
  EXPECT_NE(diags[0].message.find("starts a comment only at the start of a line"), std::string::npos);
  EXPECT_EQ(diags[1].message, "\";\" is no command, label or variable; the line passes over it");
  EXPECT_EQ(diags[2].message, "\"later\" is no command, label or variable; the line passes over it");
}

TEST_F(Compile, FilesOfOneByteAndLastLinesOfOneByteAreNotRead) {
  EXPECT_EQ(cells_of(compile("x")), "L-1@0 END");
  EXPECT_EQ(cells_of(compile("")), "L-1@0 END");
  EXPECT_EQ(cells_of(compile("yield\nx")), "L-1@0 yield L0@6 END");
  EXPECT_EQ(cells_of(compile("yield\nxy")), "L-1@0 yield L0@6 +xy L1@8 END");
}

TEST_F(Compile, FlowKeywordsTakeTheirLabelAndVariableWordsAsNames) {
  ScriptCell* first = compile("dec_goto_if_zero n top\ntop: call_once top\ntrigger top alive p\n");
  EXPECT_EQ(cells_of(first), "L-1@0 dec_goto_if_zero n top L0@23 call_once top L1@42 trigger top alive +p L2@62 END");
  EXPECT_TRUE(errors().empty());
}

TEST_F(Compile, MissingLabelAndVariableWordsAreErrorsOfTheirLine) {
  compile("yield\ngoto\ndec_goto_if_not_zero n\ncall_if\n");
  EXPECT_EQ(errors(), (std::vector<std::string>{"test.scr:2: \"goto\" needs a label after it",
                                                "test.scr:3: \"dec_goto_if_not_zero\" needs a label after it",
                                                "test.scr:4: \"call_if\" needs a label after it"}));
  diags.clear();
  compile("dec_goto_if_zero\n");
  EXPECT_EQ(errors(),
            std::vector<std::string>{"test.scr:1: \"dec_goto_if_zero\" needs a variable and a label after it"});
}

TEST_F(Compile, ALabelThatIsNeverDefinedIsAnErrorNamingItsFirstUse) {
  compile("yield\ngoto nowhere\ncall nowhere\nhere:\ngoto_if here alive p\ngoto_if there alive p\n");
  std::vector<std::string> e = errors();
  EXPECT_EQ(e, (std::vector<std::string>{"test.scr:2: label \"nowhere\" is never defined",
                                         "test.scr:6: label \"there\" is never defined"}));
  EXPECT_EQ(diags[0].text, "goto nowhere");
}

TEST_F(Compile, IncludedFilesHaveTheirOwnLinesAndMarkers) {
  InFixtures here;
  ScriptCell* first = scr_load("inc_main.scr");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(cells_of(first),
            "L-1@0 wait #1 L0@7 L-1@0 // L0@11 wait #2 L1@29 return L2@36 L1@28 L2@49 L3@70 yield L4@76 END");
  const ScriptCell* sub = first + 6;  // the included file's start marker
  EXPECT_STREQ(scr_marker_file(first), "scripts\\inc_main.scr");
  EXPECT_STREQ(scr_marker_file(sub), "scripts\\inc_sub.scr");
  EXPECT_EQ(label_cell("sub_start")->code, OP_WAIT);
  EXPECT_STREQ(scr_marker_file(scr_marker_after(label_cell("sub_start"))), "scripts\\inc_sub.scr");
  EXPECT_EQ(g_scr_compile_stats.files, 2);
  // The skipped name is not opened; the missing include is skipped with a warning.
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_TRUE(diags[0].warning);
  EXPECT_EQ(diags[0].file, "scripts\\inc_main.scr");
  EXPECT_EQ(diags[0].line, 4);
}

TEST_F(Compile, AFullTokenStreamStopsTheCompileAtTheLineThatOverflows) {
  scr_shutdown();
  scr_init_sized(40, 4096);
  g_scr_diag_sink = nullptr;  // the game's way: the report ends the process
  std::string text;
  for (int i = 0; i < 30; i++) text += "wait 1\n";
  std::string report = fatal_of([&] { compile(text, "long.scr"); });
  EXPECT_NE(report.find("long.scr:"), std::string::npos) << report;
  EXPECT_NE(report.find("the script token stream is full (40 cells)"), std::string::npos) << report;
  EXPECT_NE(report.find("\n    wait 1"), std::string::npos) << report;
  EXPECT_LE(g_scr_tokens_next, g_scr_tokens_end);
  EXPECT_EQ(g_scr_tokens_next[-1].code, TOK_END);
}

TEST_F(Compile, AFullHeapAndAFullSymbolTableAreErrors) {
  scr_shutdown();
  scr_init_sized(SCR_TOKEN_CELLS, 1024);
  std::string text;
  for (int i = 0; i < 200; i++) text += "show_text \"a text of some length\"\n";
  compile(text, "texts.scr");
  std::vector<std::string> e = errors();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_NE(e[0].find("texts.scr:"), std::string::npos);
  EXPECT_NE(e[0].find("the script data heap is full (1024 bytes)"), std::string::npos) << e[0];

  scr_shutdown();
  scr_init();
  diags.clear();
  text.clear();
  for (int i = 0; i < SCR_SYMBOLS_MAX; i++) text += "yield name" + std::to_string(i) + "\n";
  compile(text, "names.scr");
  int line = SCR_SYMBOLS_MAX - 15 + 1;  // the 15 built-ins come first
  EXPECT_EQ(errors(), std::vector<std::string>{"names.scr:" + std::to_string(line) +
                                               ": the symbol table is full (750 names): \"name" +
                                               std::to_string(line - 1) + "\" does not fit"});
}

TEST_F(Compile, AtMostFourPresentationBlocksAreRecorded) {
  std::string text;
  for (int i = 0; i < 5; i++) text += "block_start\nblock_resume\nblock_end\nreturn\n";
  ScriptCell* first = compile(text);
  EXPECT_EQ(errors(), std::vector<std::string>{"test.scr:17: the scripts hold more than 4 presentation blocks"});
  EXPECT_EQ(g_scr_block_count, 4);
  EXPECT_EQ(g_scr_block_starts[0], first + 2);
  EXPECT_EQ(g_scr_block_marks[0]->code, OP_BLOCK_RESUME);
  EXPECT_EQ(g_scr_block_resumes[0][-1].code, OP_BLOCK_END);
}

TEST_F(Compile, TheGameReportsEveryErrorOfTheFileAndEnds) {
  g_scr_diag_sink = nullptr;
  std::string report = fatal_of([&] { compile("goto\nyield\nshow_text \"x\nwait 1\n", "m01.scr"); });
  EXPECT_EQ(report,
            "m01.scr:1: \"goto\" needs a label after it\n    goto\n"
            "m01.scr:3: the string \"x is not closed on its line\n    show_text \"x");
}

TEST_F(Compile, ScriptsCompiledLaterFollowAndResetDropsThem) {
  ScriptCell* a = compile("declare_int kept\nyield\n", "startup.scr");
  scr_mark_builtins();
  ScriptCell* b = compile("declare_int level\nyield\n", "m01.scr");
  EXPECT_GT(b, a);
  EXPECT_NE(scr_find_symbol("level"), nullptr);
  scr_reset();
  EXPECT_EQ(scr_find_symbol("level"), nullptr);
  EXPECT_NE(scr_find_symbol("kept"), nullptr);
  EXPECT_EQ(g_scr_tokens_next, b);
  // The start-up script still names its file after the reset.
  EXPECT_STREQ(scr_marker_file(a), "startup.scr");
  ScriptCell* c = compile("yield\n", "m02.scr");
  EXPECT_EQ(c, b);
  EXPECT_STREQ(scr_marker_file(a), "startup.scr");
}
}  // namespace

TEST(CompileGame, AFatalCompileErrorPrintsItsReportAndExitsNonZero) {
  // A fresh process: an exit in a forked child would run this process's clean-ups.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        scr_init();
        const char text[] = "yield\ngoto nowhere\n";
        scr_load_memory("bad.scr", text, sizeof text - 1);
      },
      ::testing::ExitedWithCode(APP_EXIT_FATAL), "bad.scr:2: label \"nowhere\" is never defined");
}
