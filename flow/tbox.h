// The message box: a typewriter that reveals mission texts, radio messages and the
// loading log character by character, wraps them into lines, keeps the latest lines of
// up to TBOX_SIZE - 1 characters and shows the last ones that fit the box, with a
// blinking block cursor. Each revealed character keeps a style (0..4: one of five fonts).
//
// Control characters of a message:
//   line feed   revealed; the typewriter pauses after it
//   CR          dropped
//   ~           not shown; ends a word; the typewriter pauses
//   #           not shown; ends a word; the voice cue (a waiting voice line starts here)
//   .           revealed; the typewriter pauses after it
//   space       ends a word; a space that would begin a wrapped line is not shown
// A message is revealed at g_tbox_ticks_per_char ticks a character (4), TBOX_PAUSE more at
// each pause; TBOX_CLOSE_TICKS after it is fully shown the box closes (three line feeds
// scroll the text away), unless a presentation holds it open (g_msgbox_open).
//
// Spoken lines (dialogue_say) go through the box: inside a presentation their text is
// typed and their voice plays, elsewhere they are written to the event log; either way
// the script's speech countdown is set to the line's time.
#pragma once

#include <cstdint>

struct Font;
struct ResourceEntry;
struct Widget;
struct WorldObject;

constexpr int32_t TBOX_SIZE = 3000;         // bytes of the text and style buffers (with the NUL)
constexpr int32_t TBOX_MESSAGE_MAX = 2998;  // a longer message is cut (at a line end) with a warning
constexpr int32_t TBOX_PAUSE = 40;          // ticks added at a pause
constexpr int32_t TBOX_TICKS_PER_CHAR = 4;  // the default typing speed
constexpr int32_t TBOX_CLOSE_TICKS = 250;   // the box stays this long after a message is shown
constexpr int32_t TBOX_BASE_TICKS = 100;    // a text's time starts with this
constexpr int32_t TBOX_VOICE_EXTRA = 100;   // a voice line's time: its length plus this
constexpr int32_t TBOX_WRAP_MARGIN = 8;     // a word wraps when it would end closer than this to the width
constexpr int32_t TBOX_FONTS = 5;
constexpr int32_t TBOX_SCROLL_FEEDS = 3;    // line feeds appended when the box closes
constexpr int32_t TBOX_CURSOR_PERIOD = 50;  // ticks of one blink; shown in the second half
constexpr uint8_t TBOX_CURSOR_COLOUR = 160;
constexpr uint8_t TBOX_FRAME_COLOUR = 150;  // the framed panels' colour
constexpr int32_t TBOX_VOICE_NAME_SIZE = 160;

// State (one box).
extern char* g_tbox_text;       // revealed text, NUL-terminated, line feeds where lines break
extern uint8_t* g_tbox_styles;  // the style of each revealed character
extern int16_t g_tbox_length;
extern char g_tbox_source[TBOX_SIZE];  // the message being revealed
extern int16_t g_tbox_source_length;
extern int16_t g_tbox_cursor;  // next character of the source to reveal
extern uint8_t g_tbox_style;
extern int16_t g_tbox_line_width;
extern int16_t g_tbox_first_shown;
extern uint8_t g_tbox_active;
extern int32_t g_tbox_close_timer;  // -1 while a message is being revealed
extern int32_t g_tbox_char_clock;
extern int32_t g_tbox_ticks_per_char;
extern int16_t g_tbox_width, g_tbox_height;  // wrap width and box height
extern const Font* g_tbox_font;              // the font that measures
extern const Font* g_tbox_fonts[TBOX_FONTS];
extern char g_tbox_voice[TBOX_VOICE_NAME_SIZE];  // voice file waiting for its cue; "" none
extern int32_t g_tbox_voice_time;                // the current line's time in ticks (the page timer)
extern Widget* g_tbox_widget;                    // the widget that painted the box last

// Texts: the pattern of voice file names (the voice folder, or the dialogues' folder when
// no script set one; the last two characters of the line's folder; its base name)
// and the message of a spoken line without text (its file).
extern const char* const k_tbox_voice_format;
extern const char* const k_tbox_no_text_message;

void tbox_init();
void tbox_clear();
// Queues a message in a style (0..4); ignored for a null text, once the mission is over
// (g_presentation_state 2), or without the text font.
void tbox_show(const char* text, int32_t style);
// tbox_show over the mission's end too: the debriefing's own text, which the end's hold of
// the box would keep out.
void tbox_show_over_end(const char* text, int32_t style);
void tbox_update();         // one frame of the typewriter and the close timer
void tbox_update_once();    // tbox_update unless it ran already in this frame (game time)
bool tbox_put_next_char();  // reveals one character; true when the typewriter pauses after it
void tbox_drop_first_line();
// The time of a text in ticks; *has_voice_out (when given) := 255 when it holds a voice cue.
int32_t tbox_estimate_time(const char* text, uint8_t* has_voice_out);
void tbox_draw(int16_t x, int16_t y, int16_t w, int16_t h);  // into g_back_buffer with the five fonts
// The box over a 3D view (the view painters' overlay): left out on a screen whose layout
// shows the box in a widget of its own (tbox_paint), so that it shows once and keeps that
// widget's wrap width; the inside view paints only its view, which then carries it.
void tbox_draw_over_view(int16_t x, int16_t y, int16_t w, int16_t h);
void tbox_paint(Widget* widget);  // a message-box widget's paint procedure
bool tbox_fully_typed();          // the whole message is revealed
// The time of a voice recording of size bytes at bytes_per_second, plus TBOX_VOICE_EXTRA
// (bounded; 0 bytes per second gives -1: no time).
int32_t tbox_voice_ticks(uint32_t size, int32_t bytes_per_second);
// The voice file of a line loaded from file_name, into out: false when it does not fit.
bool tbox_voice_name(const char* file_name, char* out, int32_t size);

// Shows a spoken line held by a text resource (its data the text, its name the file it
// came from) and sets its time. A text that begins with '<' is a dialogue and is started
// (a, key and speaker passed on). False when the entry or its text is missing.
bool dialogue_say(ResourceEntry* line, int32_t* a, const void* key, WorldObject* speaker);

// Fills the entries of the lower modules' tables that reach the box.
void tbox_register_hooks();
