// The ticker: one status text at a time, shown at the bottom of the cockpit overlay for
// the ticks it was posted with and blinking while it is new.
#include <cstdio>

#include "app/app.h"
#include "cockpit/comms.h"
#include "script/sym.h"

TickerSlot g_ticker_slot;
const char* g_ticker_text = "";
int32_t g_ticker_left, g_ticker_duration;
uint8_t g_ticker_new;
int16_t g_ticker_count;

void ticker_post(const char* text, int32_t ticks) {
  if (!text) return;
  g_ticker_count = 1;
  g_ticker_new = 255;
  g_ticker_text = g_ticker_slot.text;
  // The slot holds 79 characters: a longer text (a script's, a formatted announcement)
  // is cut there rather than copied past the slot's end.
  std::snprintf(g_ticker_slot.text, sizeof g_ticker_slot.text, "%s", text);
  g_ticker_duration = ticks;
  g_ticker_slot.ticks = ticks;
  g_ticker_slot.stamp = g_mission_clock;
}

const char* ticker_current() {
  // The countdown of the text shown runs before a new text's timer is set.
  if (g_ticker_left > 0 && g_ticker_text[0]) {
    g_ticker_left -= g_frame_ticks;
    if (g_ticker_left <= 0) {
      g_ticker_count--;
      if (g_ticker_count <= 0) {
        g_ticker_count = 0;
        g_ticker_left = 0;
        g_ticker_text = "";
      }
    }
  }
  if (g_ticker_new) {
    g_ticker_left = g_ticker_duration;
    if (g_ticker_count > 0) {
      g_ticker_left = g_ticker_duration / g_ticker_count;
      if (g_ticker_left < TICKER_MIN_TICKS) g_ticker_left = TICKER_MIN_TICKS;
    }
    g_ticker_new = 0;
  }
  if (g_ticker_left <= 0) return nullptr;
  const int32_t shown = g_ticker_duration - g_ticker_left;
  if (shown < TICKER_BLINK_TICKS && shown % TICKER_BLINK_PERIOD > TICKER_BLINK_LIT) return nullptr;
  return g_ticker_text;
}

void ticker_reset() {
  g_ticker_slot = TickerSlot{};
  g_ticker_text = "";
  g_ticker_left = g_ticker_duration = 0;
  g_ticker_new = 0;
  g_ticker_count = 0;
}
