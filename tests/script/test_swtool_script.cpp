// swtool script: check reports every problem of a file as FILE:LINE: message with the
// line's text and exits 1 on errors; dump shows the cells beside their lines.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {
// A file that cannot be opened gives an empty string, so a run that left no output shows up as a
// failed comparison in the test.
std::string read_text(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs the tool from the fixtures directory, which is why the tests pass paths such as
// scripts/laps.scr and find them unchanged in the messages. The arguments go through the shell as
// they are, so one string can hold several. Returns what test_run gives, which the tests compare
// with the tool's exit code.
int swtool(const std::string& args, std::string* out) {
  std::string file = test_temp_dir() + "/swtool_script.out";
  // The order of the redirections matters: stderr follows stdout into the file because stdout is
  // redirected first. Each call overwrites that file, so its text is read back before the next
  // one.
  int rc = test_run("cd " SW_FIXTURES " && " SW_BIN_DIR "/swtool script " + args + " > " + file + " 2>&1");
  *out = read_text(file);
  return rc;
}

TEST(SwtoolScript, CheckReportsEveryProblemInLineOrderAndFails) {
  std::string out;
  EXPECT_EQ(swtool("check scripts/several_errors.scr", &out), 1);
  EXPECT_EQ(out,
            "scripts/several_errors.scr:4: wait: a number expected, found the end of the line\n"
            "    wait\n"
            "scripts/several_errors.scr:5: label \"nowhere\" is never defined\n"
            "    call nowhere\n"
            "scripts/several_errors.scr:6: the string \"Unclosed is not closed on its line\n"
            "    show_text \"Unclosed text\n"
            "scripts/several_errors.scr:7: wait_until: near: an object name expected, found the end of the line\n"
            "    wait_until near pirate\n"
            "scripts/several_errors.scr:9: set_skill: a number expected, found the name \"high\" (not used before)\n"
            "    set_skill pirate high\n"
            "1 file, 10 lines: 5 errors, 0 warnings\n");
}

TEST(SwtoolScript, CheckTakesSeveralFilesAndPassesCleanOnes) {
  std::string out;
  EXPECT_EQ(swtool("check -w scripts/laps.scr scripts/inc_main.scr", &out), 0);
  // The totals cover both files, and a run without problems prints nothing but this line.
  EXPECT_EQ(out, "2 files, 23 lines: 0 errors, 0 warnings\n");
  // A file with errors and one that cannot be opened stand together here: both are reported, so
  // the first problem does not end the run.
  EXPECT_EQ(swtool("check -w scripts/laps.scr scripts/several_errors.scr scripts/absent.scr", &out), 1);
  EXPECT_NE(out.find("scripts/several_errors.scr:5: label \"nowhere\" is never defined\n"), std::string::npos) << out;
  EXPECT_NE(out.find("scripts/absent.scr: cannot open the file\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("warning:"), std::string::npos) << out;
  // A call without a file gives 2, apart from the 1 that means errors in the scripts.
  EXPECT_EQ(swtool("check", &out), 2);
}

TEST(SwtoolScript, CheckReportsTheMistakesThatWouldStopOrHangTheGame) {
  std::string out;
  EXPECT_EQ(swtool("check scripts/mistakes.scr", &out), 1);
  for (const char* line : {
           "scripts/mistakes.scr:3: \"top\" is a label; add cannot give it a number\n",
           "scripts/mistakes.scr:4: warning: \"wiat\" is no command, label or variable; the line passes over it\n",
           "scripts/mistakes.scr:5: set: a number expected, found the end of the line\n",
           "scripts/mistakes.scr:6: widget_text: a number expected, found the end of the line\n",
           "scripts/mistakes.scr:7: declare_int: a name to declare expected, found the number 123\n",
           "scripts/mistakes.scr:8: load_resource: a resource kind keyword (one of iff_palette, iff_picture, ",
           "table64k, font, font_image, sequence_table, ",
           "scripts/mistakes.scr:9: the line is longer than 511 characters\n",
           "scripts/mistakes.scr:10: wait: a number expected, found the end of the line\n",
           // An object where a number goes would give its address, other in every run.
           "scripts/mistakes.scr:12: set_goal: a number expected, found the object name \"pirate\"",
           "scripts/mistakes.scr:13: wait: a number expected, found the object name \"player\"",
           "1 file, 13 lines: 9 errors, 1 warning\n",
       }) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }
  EXPECT_NE(out.find("found the name \"pcx\" (not used before)\n"), std::string::npos) << out;
  // -w hides the warnings, never the errors.
  EXPECT_EQ(swtool("check -w scripts/mistakes.scr", &out), 1);
  EXPECT_EQ(out.find("wiat"), std::string::npos) << out;
  EXPECT_NE(out.find("1 file, 13 lines: 9 errors, 0 warnings\n"), std::string::npos) << out;
  EXPECT_NE(out.find("scripts/mistakes.scr:5: set:"), std::string::npos) << out;
}

// A command the game has no implementation of yet is stepped over when the script runs:
// the check warns at every line that uses one, so that an author sees it before flying.
TEST(SwtoolScript, CheckWarnsAtEachLineOfACommandNotBuilt) {
  // The command to test is taken from the tool's own keyword list and not written here, so the
  // test still works when a given command gets built.
  std::string out;
  ASSERT_EQ(swtool("keywords", &out), 0);
  std::istringstream lines(out);
  std::string line, unbuilt;
  // Stops at the first line that ends in the mark; the 11 in the comparison is the length of "
  // not built", with its two leading spaces.
  while (unbuilt.empty() && std::getline(lines, line))
    if (line.size() > 11 && line.compare(line.size() - 11, 11, "  not built") == 0) {
      // A line starts with the code and the name, as in "  471  wait", so the first word read is
      // the number and the second is the command.
      std::istringstream words(line);
      int code = 0;
      words >> code >> unbuilt;
    }
  // With no such command left there is nothing to check, and the test is shown as skipped rather
  // than passed.
  if (unbuilt.empty()) GTEST_SKIP() << "every command is built";
  const std::string file = test_temp_dir() + "/unbuilt.scr";
  std::ofstream(file) << "wait 1\n" << unbuilt << "\nwait 1\n" << unbuilt << "\n";
  // The command stands without operands, and even if it normally takes some, that is no error for
  // a command that is stepped over. The exit code stays 0.
  EXPECT_EQ(swtool("check " + file, &out), 0) << "a warning is no error";
  const std::string warning = ": warning: \"" + unbuilt + "\" has no implementation yet";
  EXPECT_NE(out.find(file + ":2" + warning), std::string::npos) << out;
  EXPECT_NE(out.find(file + ":4" + warning), std::string::npos) << out;
  EXPECT_EQ(out.find(file + ":1:"), std::string::npos) << out;
  EXPECT_EQ(swtool("check -w " + file, &out), 0);
  EXPECT_EQ(out.find("no implementation"), std::string::npos) << out;
}

// The game's own scripts use only what the game does.
TEST(SwtoolScript, TheShippedScriptsCheckClean) {
  std::string out;
  // The swtool() helper is not used because it runs in the fixtures directory, while this check
  // needs the data directory. The shell expands the star there, so a newly added script is checked
  // without a change here.
  EXPECT_EQ(test_run("cd " SW_BIN_DIR "/../data && " SW_BIN_DIR "/swtool script check scripts/*.scr > " +
                     test_temp_dir() + "/shipped.out 2>&1"),
            0);
  out = read_text(test_temp_dir() + "/shipped.out");
  // The numbers of files and lines are left open, as they change with the scripts. Without -w the
  // warnings are counted as well, so the 0 says that there are none.
  EXPECT_NE(out.find(" lines: 0 errors, 0 warnings\n"), std::string::npos) << out;
}

TEST(SwtoolScript, DumpShowsEachLineWithItsCells) {
  std::string out;
  EXPECT_EQ(swtool("dump scripts/laps.scr", &out), 0);
  // The source line comes first, then its cells with their index in the script: the command with
  // its code, the two operands, and the marker that closes the line and gives the byte where the
  // next one starts.
  EXPECT_NE(out.find("scripts/laps.scr:5: add frames 1\n"
                     "      17  command add (478)\n"
                     "      18  name frames\n"
                     "      19  number 1\n"
                     "      20  end of line 5, next line at byte 143\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("end of script"), std::string::npos);
  EXPECT_EQ(swtool("keywords", &out), 0);
  // A keyword line holds the code, the name padded to a column, and the operands. The newline
  // right after the operands is part of the match.
  EXPECT_NE(out.find("  471  wait                         N\n"), std::string::npos);
  EXPECT_NE(out.find("  486  on                           switch (on or off)\n"), std::string::npos);
  // Commands without a handler in the game yet are marked; the built ones are not.
  // (the game's own commands above the script core among the built ones).
  EXPECT_NE(out.find("  122  camera_shot                  O N K:follow N\n"), std::string::npos) << out;
  // For a command without operands the padding runs up to the newline. A "not built" mark at the
  // end of the line would break this match, as it would in the neighbouring checks.
  EXPECT_NE(out.find("  228  starmap_refresh              \n"), std::string::npos) << out;
  EXPECT_NE(out.find("  227  goto_system                  T T\n"), std::string::npos) << out;
  EXPECT_NE(out.find("   98  create_object                O D M K:think K:move\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  236  load_objectives              R\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  409  goto                         L\n"), std::string::npos);
  // This piece starts at the name, so the code of the command is left unchecked.
  EXPECT_NE(out.find("load_resource                V T K:resource\n"), std::string::npos);
}
}  // namespace
