// bench_script: the script compiler's speed on a generated 20,000-line script, and the
// interpreter's speed on a counting loop written in the script language (set, add,
// compare and jump: four commands and one condition an iteration), and on a loop of the
// other jumps (a compare jump, a jump on a chain of three comparisons joined by and and
// or, and a count jump).
//
//   bench_script [lines (at least 2000) [iterations [form]]]
//
// form: 0 every form of the loop (the default), 1 one command a line only, 2 all on one
// line only, 3 the other jumps only (to count one form's instructions under a simulator).
//
// The loop is printed with the results, so that the same loop can be timed in other
// embedded interpreters (bench/loop.lua is it in Lua; bench/script_vs_lua.sh times both
// side by side). Pin it to one processor (taskset) to time it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "script/interp.h"
#include "script/scr.h"
#include "script/sym.h"

namespace {
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A script of mixed lines: declarations, labels, numbers, names, strings, conditions,
// comments and blank lines, with about 300 distinct names in all.
std::string generated_script(int lines) {
  std::string s;
  s.reserve((size_t)lines * 32);
  for (int i = 0; i < 200; i++)
    s += (i % 20 == 0 ? "declare_int v" : " v") + std::to_string(i) + (i % 20 == 19 ? "\n" : "");
  for (int n = 10; n < lines; n++) {
    int v = n % 200, w = (n * 7) % 200;
    switch (n % 10) {
      case 0: s += "; comment line " + std::to_string(n) + "\n"; break;
      case 1: s += "add v" + std::to_string(v) + " " + std::to_string(n % 97) + "\n"; break;
      case 2: s += "set v" + std::to_string(v) + " v" + std::to_string(w) + "\n"; break;
      case 3: s += "goto_if L" + std::to_string((n / 10) % 100) + " greater v" + std::to_string(v) + " 1000\n"; break;
      case 4: s += "wait 2.5\n"; break;
      case 5: s += "show_text \"a line of text " + std::to_string(n % 13) + "\"\n"; break;
      case 6: s += "\n"; break;
      case 7:
        if (n / 10 <= 100) {
          s += "L" + std::to_string(n / 10 - 1) + ":\n";
        } else {
          s += "subtract v" + std::to_string(v) + " 1\n";
        }
        break;
      case 8: s += "wait_until equal v" + std::to_string(v) + " 3 or greater v" + std::to_string(w) + " 7\n"; break;
      default: s += "widget_text top_left w" + std::to_string(v % 50) + " none \"Label\" 10 20 100 12\n"; break;
    }
  }
  return s;
}

const char k_loop[] =
    "declare_int i n t acc\n"
    "set n %d\n"
    "loop:\n"
    "set t i\n"
    "add t 3\n"
    "add i 1\n"
    "goto_if loop greater n i\n"
    "yield\n";

const char k_loop_one_line[] =
    "declare_int i n t acc\n"
    "set n %d\n"
    "loop: set t i add t 3 add i 1 goto_if loop greater n i\n"
    "yield\n";

const char k_loop_jumps[] =
    "declare_int i n t acc\n"
    "set n %d\n"
    "loop:\n"
    "add i 1\n"
    "goto_if_equal skip t 1\n"
    "goto_unless skip greater i 0 and equal t 0 or equal acc 1\n"
    "skip:\n"
    "dec_goto_if_not_zero n loop\n"
    "yield\n";
}  // namespace

int main(int argc, char** argv) {
  int lines = argc > 1 ? atoi(argv[1]) : 20000;
  int iterations = argc > 2 ? atoi(argv[2]) : 5000000;
  int form_wanted = argc > 3 ? atoi(argv[3]) : 0;
  if (lines < 2000 || iterations < 1 || form_wanted < 0 || form_wanted > 3) {
    fprintf(stderr,
            "usage: bench_script [lines [iterations [form (0 all, 1 one command a line, 2 one line, 3 the other "
            "jumps)]]]\n");
    return 2;
  }
  // Arenas large enough for the generated script (the game's are sized for missions).
  scr_init_sized(lines * 8 + 1024, lines * 48 + 65536);
  g_scr_cell_budget = UINT32_MAX;  // the timed loop runs in one go
  std::string script = generated_script(lines);

  const int compiles = 20;
  double best = 1e30, total = 0;
  for (int r = 0; r < compiles; r++) {
    scr_reset();
    Clock::time_point t = Clock::now();
    ScriptCell* first = scr_load_memory("generated.scr", script.data(), (uint32_t)script.size());
    double s = seconds_since(t);
    if (!first || g_scr_compile_stats.errors || g_scr_compile_stats.lines != lines) {
      fprintf(stderr, "bench_script: the generated script did not compile (%d errors, %d lines)\n",
              (int)g_scr_compile_stats.errors, (int)g_scr_compile_stats.lines);
      return 1;
    }
    best = s < best ? s : best;
    total += s;
  }
  size_t cells = (size_t)(g_scr_tokens_next - g_scr_tokens_mark);
  printf(
      "compile: %d lines (%zu bytes, %zu cells), best %.3f ms, mean %.3f ms: %.0f lines/s (best), %.0f lines/s "
      "(mean)\n",
      lines, script.size(), cells, best * 1e3, total / compiles * 1e3, lines / best, lines * compiles / total);

  const char* const forms[3] = {k_loop, k_loop_one_line, k_loop_jumps};
  const char* const form_names[3] = {"one command a line", "all on one line", "the other jumps"};
  for (int f = 0; f < 3; f++) {
    const char* form = forms[f];
    if (form_wanted != 0 && form_wanted != f + 1) continue;
    char text[512];
    snprintf(text, sizeof text, form, iterations);
    const int runs = 5;
    double s = 1e30;
    uint32_t cells_run = 0;
    for (int r = 0; r < runs; r++) {
      scr_reset();
      ScriptCell* cursor = scr_load_memory("loop.scr", text, (uint32_t)strlen(text));
      Clock::time_point t = Clock::now();
      int32_t stop = scr_run(&cursor, 0);
      double took = seconds_since(t);
      ScriptSymbol* i = scr_find_symbol("i");
      if (stop != SCR_STOP_YIELD || !i || *(int32_t*)i->value != iterations) {
        fprintf(stderr, "bench_script: the loop did not count to %d\n", iterations);
        return 1;
      }
      s = took < s ? took : s;
      cells_run = g_scr_instr_count;
    }
    printf("\nloop, %s:\n%s", form_names[f], text);
    printf(
        "run (best of %d): %d iterations in %.3f ms: %.2f ns per iteration, %.2f cells dispatched per "
        "iteration, %.2f ns per cell\n",
        runs, iterations, s * 1e3, s * 1e9 / iterations, (double)cells_run / iterations, s * 1e9 / (double)cells_run);
  }
  scr_shutdown();
  return 0;
}
