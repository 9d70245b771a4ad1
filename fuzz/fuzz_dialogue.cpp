// Dialogue texts: compiled into a graph and played to its end, each choice answered with
// the next of its options in turn, then everything left freed.
#include <cstdlib>

#include "app/app.h"
#include "flow/dialogue.h"
#include "flow/log.h"
#include "fuzz/fuzz_support.h"
#include "ui/widget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = fuzz_text(data, size);
  g_log_disabled = 1;
  g_voice_prefix[0] = '\0';  // no voice clips: the lines are timed by their texts
  g_frame_ticks = 50;
  int32_t result = 0;
  if (!dialogue_compile(text, "input.txt", &result, nullptr, nullptr)) {
    if (g_dialogues) abort();  // a refused text starts nothing
    return 0;
  }
  int32_t picks = 0;
  for (int32_t frame = 0; frame < 5000 && g_dialogues; frame++) {
    dialogue_update_all();
    if (!g_dialogues || !(g_dialogues->state & DLG_WAITING)) continue;
    if (!g_dialogue_replies) abort();  // waiting for a reply none can give
    g_reply_name_mode = 0;
    g_reply_addressee = g_dialogue_replies->name;
    dialogue_collect_replies(g_reply_addressee);
    Widget w{};
    w.user = g_reply_option_count > 0 ? picks++ % g_reply_option_count : 0;
    dialogue_reply_pick(&w);
  }
  g_reply_addressee = nullptr;
  dialogue_stop_all();
  return 0;
}
