// swtool script: checks script files with the game's own compiler, dumps their compiled
// cells, and lists the keyword table.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "flow/game.h"
#include "script/commands.h"
#include "script/inspect.h"
#include "script/interp.h"
#include "script/keywords.h"
#include "script/scr.h"
#include "script/sym.h"
#include "tools/swtool/swtool.h"

namespace {
// The problems of one file, printed in line order (files in the order they were opened).
struct Problem {
  std::string file;
  // Zero or less means the problem has no line, and print_pending then prints the file name alone.
  int32_t line;
  std::string text;
  std::string message;
  bool warning;
};
// The two counts run over all files of a command, while pending holds only what has not been
// printed yet. print_pending empties the list and leaves the counts, so the summary and the exit
// code still see every problem.
struct CheckCounts {
  int32_t errors = 0;
  int32_t warnings = 0;
  std::vector<Problem> pending;
};

// Called through g_scr_diag_sink, with g_scr_diag_context as context, which must therefore point
// to a living CheckCounts. The strings are copied, so the stored problem does not depend on d
// after the call. A null file becomes "?", null text or message an empty string.
void collect_diag(void* context, const ScrDiag* d) {
  CheckCounts* counts = (CheckCounts*)context;
  if (d->warning) {
    counts->warnings++;
  } else {
    counts->errors++;
  }
  counts->pending.push_back(
      Problem{d->file ? d->file : "?", d->line, d->text ? d->text : "", d->message ? d->message : "", d->warning});
}

// Groups the problems by file and sorts each group by line. Reports in the order b:9, a:4, b:2
// come out as b:2, b:9, a:4, because b was reported first.
void print_pending(CheckCounts* counts) {
  std::vector<std::string> order;
  for (const Problem& p : counts->pending) {
    bool seen = false;
    for (const std::string& f : order) seen = seen || f == p.file;
    if (!seen) order.push_back(p.file);
  }
  // The sort is stable so that several problems of one line keep the order in which they were
  // reported.
  std::stable_sort(counts->pending.begin(), counts->pending.end(), [&](const Problem& a, const Problem& b) {
    // The search always succeeds, since order was built from this same list.
    size_t ia = std::find(order.begin(), order.end(), a.file) - order.begin();
    size_t ib = std::find(order.begin(), order.end(), b.file) - order.begin();
    return ia != ib ? ia < ib : a.line < b.line;
  });
  for (const Problem& p : counts->pending) {
    const char* kind = p.warning ? "warning: " : "";
    if (p.line > 0) {
      printf("%s:%d: %s%s\n", p.file.c_str(), (int)p.line, kind, p.message.c_str());
    } else {
      printf("%s: %s%s\n", p.file.c_str(), kind, p.message.c_str());
    }
    if (!p.text.empty()) printf("    %s\n", p.text.c_str());
  }
  // Without this the next file's call would print these problems again.
  counts->pending.clear();
}

// Returns 2, which the subcommands pass on as their exit code, apart from the 1 that stands for
// errors in a script.
int usage() {
  fprintf(stderr,
          "usage: swtool script check [-C DIR] [-w] FILE...   compile each file as the game does; errors\n"
          "                                                 and warnings as FILE:LINE: message\n"
          "       swtool script dump [-C DIR] FILE            the compiled cells beside their lines\n"
          "       swtool script keywords                      the keyword table with operand shapes\n"
          "  -C DIR  the game's data folder, where included files are looked up (default: here)\n"
          "  -w      no warnings: errors only\n");
  return 2;
}

// Reads the options; the rest are files, made absolute when the folder changes.
bool read_options(int argc, char** argv, std::vector<std::string>* files, bool* warnings) {
  const char* dir = nullptr;
  for (int i = 0; i < argc; i++) {
    // A -C with nothing after it fails this test and is reported below as an unknown option.
    if (strcmp(argv[i], "-C") == 0 && i + 1 < argc) {
      dir = argv[++i];
    } else if (strcmp(argv[i], "-w") == 0) {
      *warnings = false;
    } else if (argv[i][0] == '-' && argv[i][1]) {
      fprintf(stderr, "swtool script: unknown option %s\n", argv[i]);
      return false;
    } else {
      // A lone "-" also lands here and is taken as a file name.
      files->push_back(argv[i]);
    }
  }
  if (files->empty()) return false;
  if (dir) {
    char here[PATH_MAX];
    // The current folder has to be read before chdir, because relative names on the command line
    // are meant from there. With -C data, started in /work, "a.scr" becomes "/work/a.scr".
    if (!getcwd(here, sizeof here)) return false;
    for (std::string& f : *files) {
      if (f[0] != '/') f = std::string(here) + "/" + f;
    }
    if (chdir(dir) != 0) {
      fprintf(stderr, "swtool script: cannot enter %s\n", dir);
      exit(TOOL_EXIT_FAILURE);  // the folder is not there: no usage error
    }
  }
  return true;
}

int check(int argc, char** argv) {
  std::vector<std::string> files;
  bool warnings = true;
  if (!read_options(argc, argv, &files, &warnings)) return usage();
  scr_init();
  // The game's commands: the check tells the ones that stop the game from those not built.
  game_register_commands();
  CheckCounts total;
  // The sink and its context have to be in place before the first load, or problems found while
  // compiling would not reach total.
  g_scr_diag_sink = collect_diag;
  g_scr_diag_context = &total;
  g_scr_warnings = warnings;
  g_scr_warn_unbuilt = true;
  int32_t lines = 0;
  for (const std::string& f : files) {
    scr_reset();
    // A file that cannot be opened counts as one error, and the check goes on with the next file.
    if (!scr_load_host(f.c_str())) {
      printf("%s: cannot open the file\n", f.c_str());
      total.errors++;
      continue;
    }
    print_pending(&total);
    lines += g_scr_compile_stats.lines;
  }
  // The problems go to stdout and the summary to stderr. Flushing first keeps the summary last
  // when both end up in the same place.
  fflush(stdout);
  fprintf(stderr, "%d file%s, %d lines: %d error%s, %d warning%s\n", (int)files.size(), files.size() == 1 ? "" : "s",
          (int)lines, (int)total.errors, total.errors == 1 ? "" : "s", (int)total.warnings,
          total.warnings == 1 ? "" : "s");
  scr_shutdown();
  // Warnings are counted and printed but do not change the exit code.
  return total.errors > 0 ? 1 : 0;
}

int dump(int argc, char** argv) {
  std::vector<std::string> files;
  bool warnings = false;
  if (!read_options(argc, argv, &files, &warnings) || files.size() != 1) return usage();
  scr_init();
  game_register_commands();
  CheckCounts counts;
  g_scr_diag_sink = collect_diag;
  g_scr_diag_context = &counts;
  // The cells are what is wanted here, so only errors are asked for.
  g_scr_warnings = false;
  ScriptCell* first = scr_load_host(files[0].c_str());
  // Printed before the test for a failed load, so that problems collected so far are shown in
  // either case.
  print_pending(&counts);
  if (!first) {
    printf("%s: cannot open the file\n", files[0].c_str());
    scr_shutdown();
    return 1;
  }
  // Covers the cells from the file's first one up to g_scr_tokens_next. A file with errors is
  // dumped as well, but the exit code is then 1.
  scr_dump(stdout, first, g_scr_tokens_next);
  scr_shutdown();
  return counts.errors > 0 ? 1 : 0;
}

int keywords() {
  // The command table as the game fills it, to tell which commands have no handler yet.
  scr_init();
  game_register_commands();
  printf(
      "Operands: N number, n optional number, C counter, V name, O object, R resource, W widget,\n"
      "M model, D node, P map, S shape, X integer variable, o optional name, L label, T text in\n"
      "quotes, v name or number, K:range keyword, k:range optional keyword, Q condition chain,\n"
      "? any one cell, @ the rest of the line, Z identifiers up to 0, Y identifier/number pairs up\n"
      "to 0, x* repeated while present, #x repeated as often as the number before says.\n\n");
  // Indexed by the keyword kind, so the titles must stay in the order of the SCR_KW_ values from
  // SCR_KW_COMMAND to SCR_KW_OPERAND.
  const char* titles[] = {"Commands", "Conditions", "Joiners", "Operand keywords"};
  for (uint8_t kind = SCR_KW_COMMAND; kind <= SCR_KW_OPERAND; kind++) {
    printf("%s:\n", titles[kind]);
    // The whole table is scanned once for each kind, so its entries need not be grouped. Within a
    // kind they print in table order.
    for (int32_t i = 0; i < g_scr_keyword_count; i++) {
      const ScrKeyword& k = g_scr_keywords[i];
      if (k.kind != kind) continue;
      if (kind == SCR_KW_OPERAND) {
        // A null result means that no range was found for this code, and the keyword is listed as
        // a placeholder.
        const ScrKeywordRangeInfo* r = scr_keyword_range_of(k.code);
        printf("  %4d  %-28s %s\n", (int)k.code, k.name, r ? r->what : "placeholder");
      } else {
        // The kind is tested first because only a command's code is an index into g_scr_commands.
        const bool unbuilt = kind == SCR_KW_COMMAND && g_scr_commands[k.code] == scr_cmd_unavailable;
        printf("  %4d  %-28s %s%s\n", (int)k.code, k.name, k.shape ? k.shape : "", unbuilt ? "  not built" : "");
      }
    }
    printf("\n");
  }
  printf("Ranges:\n");
  // The range table ends at the entry whose name is null.
  for (const ScrKeywordRangeInfo* r = g_scr_keyword_ranges; r->name; r++) {
    printf("  %-9s %4d..%-4d %s\n", r->name, (int)r->first, (int)r->last, r->what);
  }
  scr_shutdown();
  return 0;
}
}  // namespace

// argv[0] is the subcommand itself, and check and dump get only what follows it.
int cmd_script(int argc, char** argv) {
  if (argc < 1) return usage();
  if (strcmp(argv[0], "check") == 0) return check(argc - 1, argv + 1);
  if (strcmp(argv[0], "dump") == 0) return dump(argc - 1, argv + 1);
  if (strcmp(argv[0], "keywords") == 0) return keywords();
  return usage();
}
