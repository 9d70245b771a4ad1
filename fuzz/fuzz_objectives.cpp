// Objectives texts: loaded from memory, the current objective picked, and the texts
// formatted with a long argument.
#include <cstdlib>
#include <cstring>

#include "flow/objectives.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = fuzz_text(data, size);
  goal_clear();
  goal_load(text, "input.txt");
  goal_pick_current();
  char out[GOAL_TEXT_MAX + 1];
  goal_format(out, sizeof out, text, text);
  if (!memchr(out, 0, sizeof out)) abort();
  goal_clear();
  return 0;
}
