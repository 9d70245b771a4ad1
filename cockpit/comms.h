// The ticker and the comms panel: the one status line of the cockpit (weapon
// announcements, warnings, mode changes, widget hints, script texts), shown at the bottom
// of the overlay for a number of ticks and blinking at first; and the panel in the top
// right corner of the 3D view that shows who speaks while a dialogue runs: one of four
// known speakers by short clips, any other speaking craft by a preview of it.
#pragma once

#include <cstdint>

#include "gfx/picture.h"

struct Widget;
struct WorldObject;
struct MovieHandle;

// ---- Ticker --------------------------------------------------------------------------------

constexpr int32_t TICKER_TEXT = 80;  // the slot: at most 79 characters and the terminator
constexpr int32_t TICKER_MIN_TICKS = 25;
constexpr int32_t TICKER_BLINK_TICKS = 80;  // blinks while so many ticks have passed
constexpr int32_t TICKER_BLINK_PERIOD = 20, TICKER_BLINK_LIT = 10;

struct TickerSlot {
  char text[TICKER_TEXT];
  int32_t ticks;  // display ticks as posted
  int32_t stamp;  // g_mission_clock at the post
};

extern TickerSlot g_ticker_slot;
extern const char* g_ticker_text;  // the slot's text, or "" when nothing is shown
extern int32_t g_ticker_left;      // ticks left
extern int32_t g_ticker_duration;
extern uint8_t g_ticker_new;    // a text was posted and its timer is not set yet
extern int16_t g_ticker_count;  // 1 after a post, 0 once the text ran out

// Shows the text at once in place of any other, for max(ticks, 25) ticks; a text longer
// than the slot is cut to its 79 characters. Null shows nothing.
void ticker_post(const char* text, int32_t ticks);
// Called once a frame by the overlay: counts the shown text down by the frame's ticks and
// answers it, or null when nothing shows (also in the dark phase of the blink: while
// fewer than 80 ticks have passed, ticks 11 to 19 of every 20).
const char* ticker_current();
void ticker_reset();

// ---- Comms panel ---------------------------------------------------------------------------

constexpr int16_t COMMS_SPEAKERS = 4;
constexpr int16_t COMMS_CLIPS = 13;  // clip names per speaker
constexpr int16_t COMMS_PANEL_W = 140, COMMS_PANEL_H = 120;
constexpr int16_t COMMS_PANEL_CLAIM = 160;  // what comms_panel_draw answers when it drew
constexpr int16_t COMMS_FRAME_COLOUR = 47;
constexpr int16_t COMMS_REPEAT = 4;  // clips speaker 1 plays before speaker 0 comes back

extern int16_t g_comms_speaker;  // 0..3, or -1: the speaking craft is previewed
extern const char* const g_comms_speaker_names[COMMS_SPEAKERS];
extern const int16_t g_comms_clip_first[COMMS_SPEAKERS], g_comms_clip_count[COMMS_SPEAKERS];
extern const char* const g_comms_clips[COMMS_SPEAKERS * COMMS_CLIPS];
extern int16_t g_comms_next_clip;  // clip to start at the next draw, -1 none
extern int16_t g_comms_last_clip;
extern MovieHandle* g_comms_clip_handle;
extern int16_t g_comms_repeat;
extern const char* const k_comms_portrait_symbols[COMMS_SPEAKERS];  // loaded by the cockpit set-up
extern Picture* g_comms_portraits[COMMS_SPEAKERS];
extern Picture* g_comms_still;
extern ClipRect g_comms_panel_rect;
// The cockpit's larger panel (it never opens: its open operation is empty).
extern uint8_t g_comms_active, g_comms_live, g_comms_idle;
extern int32_t g_comms_speech_state;  // the dialogue's: 2 another speaks, 1 the player or silence

// The preview of a speaking craft.
extern WorldObject* g_preview_camera;
extern Widget g_preview_widget;
extern uint8_t g_comms_panel_option;  // the comms panel setting: while 0 no speaker panel shows
extern uint8_t g_preview_still;  // render each craft once and show it as a still
extern WorldObject* g_preview_last_object;
extern uint8_t* g_preview_buffer;
extern Picture g_preview_picture;

// The speaker by name (letters compared without case); null does nothing.
void comms_select_speaker(const char* name);
// After the view while a dialogue runs: the panel in the view's top right corner; 160
// when it drew or claimed its place, 0 when not.
int16_t comms_panel_draw(Widget* view);
void comms_pick_clip();
bool comms_preview_alloc(Widget* widget);
// The cockpit's larger panel: its paint, tick and the frame's restore and the end.
uint8_t comms_panel_widget(Widget* widget);
void comms_panel_tick(Widget* widget);
void comms_panel_update(Widget* widget);
void comms_panel_restore();
void comms_panel_stop();
// Between levels: the clip closed, the speaker back to none, the preview forgotten.
void comms_reset();
// The object leaves the world: the preview forgets it.
void comms_forget_object(WorldObject* obj);

// Fills the ticker's and the panel's entries of the tables below.
void comms_register_hooks();
