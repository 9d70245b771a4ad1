// Settings description files and rank titles: read from memory (the first byte picks the
// reader), then the settings lines formatted as a save would write them.
#include "flow/settings.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char* text = reinterpret_cast<const char*>(data + 1);
  if (data[0] & 1)
    cfg_read_rank_titles(text, size - 1, "ranks.txt");
  else
    cfg_read_description(text, size - 1, "options.txt");
  static char out[1 << 16];
  cfg_format_lines(out, sizeof out);
  return 0;
}
