// The table of command-line options. Each handler sets one switch of the part that
// reads it; a word that names no option is ignored.
#include <cstring>

#include "app/app.h"
#include "flow/flow.h"

uint8_t g_front_end_request;

namespace {
void opt_nothing() {}
void opt_console_log() { g_console_log = 255; }
void opt_run_inactive() { g_run_inactive = 255; }
void opt_video_list() { g_video_list_mode = 255; }
void opt_release() { g_release_mode = 255; }

struct Option {
  const char* name;
  void (*handler)();
};

// Names are compared after the leading "-", exactly and with case.
constexpr Option k_options[] = {
    {"nop", opt_nothing},
    {"console", opt_console_log},
    {"inactive", opt_run_inactive},
    {"videolist", opt_video_list},
    {"release", opt_release},
};
}  // namespace

void cmdline_option(const char* word) {
  if (!word) {
    g_front_end_request = 255;
    return;
  }
  const char* name = word[0] == '-' ? word + 1 : word;
  for (const Option& o : k_options) {
    if (strcmp(o.name, name) == 0) {
      o.handler();
      return;
    }
  }
}
