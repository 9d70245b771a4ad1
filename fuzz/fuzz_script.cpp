// The script compiler and its operand check (run by the compile with warnings on), then
// the dump of the cells, which walks every cell the compiler wrote.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "script/hooks.h"
#include "script/inspect.h"
#include "script/scr.h"
#include "script/sym.h"

namespace {
void ignore(void*, const ScrDiag*) {}
[[noreturn]] void fatal(const char* report) {
  fprintf(stderr, "fuzz: a script error ended the process although a sink is set:\n%s\n", report);
  abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool begun = false;
  static FILE* sink = nullptr;
  if (!begun) {
    fuzz_enter_dir();  // includes are looked up in the working folder
    scr_init();
    g_scr_diag_sink = ignore;
    g_scr_fatal_catch = fatal;
    g_scr_warnings = true;
    sink = fopen("/dev/null", "w");
    begun = true;
  }
  scr_reset();
  const char* text = fuzz_text(data, size);
  if (ScriptCell* first = scr_load_memory("fuzz.scr", text, uint32_t(size))) scr_dump(sink, first, g_scr_tokens_next);
  return 0;
}
