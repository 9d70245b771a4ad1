// The message box's typewriter, its drawing, and the spoken lines.
#include "flow/tbox.h"

#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/dbg.h"
#include "audio/sound.h"
#include "flow/dialogue.h"
#include "flow/game.h"
#include "flow/log.h"
#include "gfx/font.h"
#include "gfx/raster.h"
#include "gfx/text.h"
#include "res/file.h"
#include "res/res.h"
#include "script/commands.h"
#include "script/hooks.h"
#include "script/sym.h"
#include "script/triggers.h"
#include "ui/widget.h"
#include "world/hooks.h"

// Types queued messages into a scrolling text buffer, one character at a time, and draws the part
// that fits the box. A message is copied whole into the source buffer; tbox_put_next_char then
// moves it into the revealed text and style arrays, breaking lines by the measuring font and the
// current box width. Time moves only in tbox_update, which both draw routines reach through
// tbox_update_once, so typing runs as the box is painted. Spoken lines enter through dialogue_say,
// which also sets the speech countdown.
char* g_tbox_text;
uint8_t* g_tbox_styles;
int16_t g_tbox_length;
char g_tbox_source[TBOX_SIZE];
int16_t g_tbox_source_length;
int16_t g_tbox_cursor;
uint8_t g_tbox_style;
int16_t g_tbox_line_width;
int16_t g_tbox_first_shown;
uint8_t g_tbox_active;
int32_t g_tbox_close_timer;
int32_t g_tbox_char_clock;
int32_t g_tbox_ticks_per_char = TBOX_TICKS_PER_CHAR;
int16_t g_tbox_width = 640, g_tbox_height = 480;
const Font* g_tbox_font;
const Font* g_tbox_fonts[TBOX_FONTS];
char g_tbox_voice[TBOX_VOICE_NAME_SIZE];
int32_t g_tbox_voice_time;
Widget* g_tbox_widget;

const char* const k_tbox_voice_format = "%s\\%s%s.wav";
const char* const k_tbox_no_text_message = "%s: the spoken line has no text";

namespace {
char s_text[TBOX_SIZE];
uint8_t s_styles[TBOX_SIZE];
// Game time of the last update; it means nothing until s_updated_once is set, because a first call
// at tick 0 would otherwise look like a repeat.
int32_t s_updated_at;
bool s_updated_once;

int16_t advance(uint8_t c) { return g_tbox_font ? g_tbox_font->advance[c] : 0; }

// Appends one character; the oldest line goes first when the buffer would overflow, so
// that a long run of wrapped lines never writes past it.
void append(char c, uint8_t style) {
  while (g_tbox_length >= TBOX_SIZE - 1) tbox_drop_first_line();
  // The length is at most 2998 here, so the character and the NUL after it stay within the 3000
  // bytes.
  g_tbox_text[g_tbox_length] = c;
  g_tbox_styles[g_tbox_length] = style;
  g_tbox_length++;
  g_tbox_text[g_tbox_length] = 0;
}

bool ends_word(char c) { return c == ' ' || c == '~' || c == '#' || c == 0; }

void set_fonts() {
  g_tbox_fonts[0] = g_font_text;
  g_tbox_fonts[1] = g_font_text2;
  g_tbox_fonts[2] = g_font_text3;
  g_tbox_fonts[3] = g_tbox_fonts[4] = nullptr;
  g_tbox_font = g_font_text;
}

// The index of the first character to draw: the last lines that fit a box of the height.
int16_t first_shown(int32_t line_height, int32_t box_height) {
  // Starts with two lines and the margin, then adds a line for each line feed met from the end.
  // With a line height of 10 and a box of 100, the sum goes 24, 34 and so on to 104 at the eighth
  // line feed, and drawing starts just after that one. Text that never reaches the height is drawn
  // from index 0.
  int32_t height = 2 * line_height + 4;
  for (int32_t i = g_tbox_length - 1; i >= 0; i--) {
    if (g_tbox_text[i] != '\n') continue;
    height += line_height;
    if (height >= box_height) return (int16_t)(i + 1);
  }
  return 0;
}

bool cursor_on() { return g_time_ticks % TBOX_CURSOR_PERIOD > TBOX_CURSOR_PERIOD / 2; }
}  // namespace

void tbox_init() {
  if (g_tbox_text) return;
  // The pointer must be set before tbox_clear runs, since tbox_clear calls back here while it is
  // null.
  g_tbox_text = s_text;
  g_tbox_styles = s_styles;
  memset(s_text, 0, sizeof s_text);
  memset(s_styles, 0, sizeof s_styles);
  tbox_clear();
}

void tbox_clear() {
  if (!g_tbox_text) {
    tbox_init();
    return;
  }
  g_tbox_text[0] = 0;
  g_tbox_length = 0;
  g_tbox_source[0] = 0;
  g_tbox_source_length = 0;
  g_tbox_cursor = 0;
  g_tbox_line_width = 0;
  g_tbox_first_shown = 0;
  g_tbox_close_timer = 0;
  g_tbox_char_clock = 0;
  g_tbox_voice[0] = 0;
  g_tbox_voice_time = 0;
  // The clear wipes the line's time and the script's countdown as well, so a caller that times a
  // line has to set both after showing its text.
  g_speech_countdown = 0;
  g_tbox_width = 640;
  g_tbox_height = 480;
  g_tbox_ticks_per_char = TBOX_TICKS_PER_CHAR;
  g_tbox_font = g_font_text;
  g_tbox_active = 0;
}

void tbox_drop_first_line() {
  if (!g_tbox_text) return;
  // Text without a line feed is dropped whole. Any non-empty buffer therefore shrinks at each
  // call, which is what ends the loops that call this to make room.
  int32_t n = 0;
  while (n < g_tbox_length && g_tbox_text[n] != '\n') n++;
  if (n < g_tbox_length) n++;  // its line feed
  int32_t rest = g_tbox_length - n;
  memmove(g_tbox_text, g_tbox_text + n, (size_t)rest);
  memmove(g_tbox_styles, g_tbox_styles + n, (size_t)rest);
  g_tbox_length = (int16_t)rest;
  g_tbox_text[rest] = 0;
  // The old index counted from the text before the shift; the next draw works it out again.
  g_tbox_first_shown = 0;
}

void tbox_show(const char* text, int32_t style) {
  if (g_presentation_state != 2) tbox_show_over_end(text, style);
}

void tbox_show_over_end(const char* text, int32_t style) {
  tbox_init();
  if (!text || !g_font_text) return;
  set_fonts();
  // While the loading bar exists, messages add up in the box. Otherwise the clear empties both
  // buffers, and the loops below that make room and finish the old message have nothing to do.
  if (!g_loading_bar) tbox_clear();
  size_t length = strlen(text);
  // A message the buffers cannot hold is cut at its last line end that fits.
  if (length > (size_t)TBOX_MESSAGE_MAX) {
    size_t cut = TBOX_MESSAGE_MAX;
    while (cut > 0 && text[cut - 1] != '\n') cut--;
    // No line end within the first 2998 characters: the message is cut in mid-line.
    if (cut == 0) cut = TBOX_MESSAGE_MAX;
    dbg_printf("message box: a message of %zu characters is cut to %zu (the box holds %d)", length, cut,
               TBOX_MESSAGE_MAX);
    length = cut;
  }
  // Order matters: room is made for the rest of the old message and the new one, the old message
  // is revealed to its end before its source is overwritten, and room is checked again because
  // revealing adds line feeds of its own.
  int32_t n = (int32_t)length;
  while (g_tbox_length > 0 && g_tbox_length + n + g_tbox_source_length >= TBOX_SIZE) tbox_drop_first_line();
  while (g_tbox_cursor < g_tbox_source_length) tbox_put_next_char();
  while (g_tbox_length > 0 && g_tbox_length + n >= TBOX_SIZE) tbox_drop_first_line();
  memcpy(g_tbox_source, text, length);
  g_tbox_source[length] = 0;
  g_tbox_source_length = (int16_t)length;
  g_tbox_close_timer = -1;
  g_tbox_active = 255;
  // The style indexes the font table when the box is drawn, so a value outside 0..4 becomes 0.
  g_tbox_style = (uint8_t)(style >= 0 && style < TBOX_FONTS ? style : 0);
  g_tbox_cursor = 0;
  g_tbox_line_width = 0;
  g_tbox_char_clock = 0;
}

bool tbox_put_next_char() {
  tbox_init();
  if (g_tbox_cursor >= g_tbox_source_length) return false;
  uint8_t c = (uint8_t)g_tbox_source[g_tbox_cursor];
  g_tbox_line_width = (int16_t)(g_tbox_line_width + advance(c));
  int32_t word = 0;
  // Measures what is left of the word after this character; for a space that is the whole next
  // word, so the line breaks at the space. With a width of 640 and the line at 600, a rest of 32
  // still fits (600 + 32 + 8 = 640) and 33 wraps.
  for (int32_t i = g_tbox_cursor + 1; !ends_word(g_tbox_source[i]); i++) word += advance((uint8_t)g_tbox_source[i]);
  bool wrapped = g_tbox_line_width + word + TBOX_WRAP_MARGIN > g_tbox_width;
  if (wrapped) {
    append('\n', g_tbox_style);
    g_tbox_line_width = 0;
  }
  // Stepping over the space can reach the end of the source, hence the bounds tests on the cursor
  // below.
  if (g_tbox_line_width == 0 && c == ' ') g_tbox_cursor++;
  char at = g_tbox_source[g_tbox_cursor];
  if (g_tbox_cursor < g_tbox_source_length && at != '\r' && at != '~' && at != '#') {
    append(at, g_tbox_style);
    // The character that begins a wrapped line is part of the new line's width.
    if (wrapped) g_tbox_line_width = advance((uint8_t)at);
  }
  char passed = g_tbox_cursor < g_tbox_source_length ? at : 0;
  if (g_tbox_cursor < g_tbox_source_length) g_tbox_cursor++;
  bool pause = false;
  // The pause for a line feed or ~ is reported with the character before it, by looking ahead,
  // while a full stop pauses once it has been passed itself.
  char next = g_tbox_source[g_tbox_cursor];
  if (next == '\n') {
    pause = true;
    g_tbox_line_width = 0;
  }
  if (next == '~' || passed == '.') pause = true;
  if (passed == '#' && g_tbox_voice[0]) {
    if (SoundSlot* s = snd_play_oneoff(g_tbox_voice)) {
      int32_t t = tbox_voice_ticks(s->size, s->byte_rate);
      if (t >= 0) g_tbox_voice_time = t;
    }
    // Emptied even when the sound did not start, so a second # in the message does not play the
    // voice again.
    g_tbox_voice[0] = 0;
  }
  // Ends the message's last line, so that text added later starts on a new one.
  if (g_tbox_cursor >= g_tbox_source_length) append('\n', g_tbox_style);
  g_tbox_text[g_tbox_length] = 0;
  if (g_tbox_widget) ui_repaint(g_tbox_widget);
  return pause;
}

bool tbox_fully_typed() { return g_tbox_cursor >= g_tbox_source_length; }

void tbox_update() {
  tbox_init();
  if (g_tbox_close_timer > 0) {
    g_tbox_close_timer -= g_frame_ticks;
    if (g_tbox_close_timer <= 0) {
      // Must be cleared before the fully typed test below, which would otherwise start the close
      // timer again.
      g_tbox_active = 0;
      for (int32_t i = 0; i < TBOX_SCROLL_FEEDS; i++) append('\n', 0);
    }
  }
  if (tbox_fully_typed() && !g_msgbox_open) {
    if (g_tbox_active && g_tbox_close_timer <= 0) g_tbox_close_timer = TBOX_CLOSE_TICKS;
    return;
  }
  if (g_msgbox_open && g_message_waiting) return;
  // The clock is the time owed before the next character. From 0, a frame of 10 ticks at 4 a
  // character reveals three (-10, -6, -2, then 2); a pause at the first leaves it at 34, and
  // typing rests until that has run down.
  g_tbox_char_clock -= g_frame_ticks;
  while (g_tbox_char_clock < 0) {
    g_tbox_char_clock += g_tbox_ticks_per_char;
    if (tbox_put_next_char()) g_tbox_char_clock += TBOX_PAUSE;
    if (tbox_fully_typed()) break;
  }
}

void tbox_update_once() {
  if (s_updated_once && s_updated_at == g_time_ticks) return;
  s_updated_once = true;
  s_updated_at = g_time_ticks;
  tbox_update();
}

int32_t tbox_estimate_time(const char* text, uint8_t* has_voice_out) {
  if (has_voice_out) *has_voice_out = 0;
  // Summed in 64 bits and bounded at the end. At 4 ticks a character "Go. #Hi" takes 100 + 6 x 4 +
  // 40 = 164: the full stop counts only as a pause, the # as a character.
  int64_t t = TBOX_BASE_TICKS;
  for (const char* p = text ? text : ""; *p; p++) {
    if (*p == '\n' || *p == '.' || *p == '~') {
      t += TBOX_PAUSE;
    } else {
      t += g_tbox_ticks_per_char;
      if (*p == '#' && has_voice_out) *has_voice_out = 255;
    }
  }
  return t > INT32_MAX ? INT32_MAX : (int32_t)t;
}

int32_t tbox_voice_ticks(uint32_t size, int32_t bytes_per_second) {
  if (bytes_per_second <= 0) return -1;
  // A tick is a hundredth of a second: 44100 bytes at 22050 a second give 200, plus 100. The
  // product needs 64 bits for large files.
  int64_t t = (int64_t)size * 100 / bytes_per_second + TBOX_VOICE_EXTRA;
  return t > INT32_MAX ? INT32_MAX : (int32_t)t;
}

void tbox_draw(int16_t x, int16_t y, int16_t w, int16_t h) {
  // Runs before the tests below, so the typewriter and the close timer go on even when nothing is
  // drawn.
  tbox_update_once();
  if (!g_tbox_active || g_ui_help_mode || !g_back_buffer || !g_font_text) return;
  // Characters revealed from now on wrap to this width; lines already broken stay as they are.
  g_tbox_width = w;
  g_tbox_height = h;
  ClipRect clip = {x, y, (int16_t)(x + w), (int16_t)(y + h)};
  const ClipRect screen = ui_screen_clip();
  if (!ui_clip_intersect(&screen, clip.left, clip.top, clip.right, clip.bottom, &clip)) return;
  int32_t lh = g_font_text->line_height;
  g_tbox_first_shown = first_shown(lh, h);
  int16_t px = (int16_t)(x + 4), py = (int16_t)(y + lh + 4);
  text_draw_attributed(g_back_buffer, &px, &py, g_tbox_text + g_tbox_first_shown, g_tbox_styles + g_tbox_first_shown,
                       g_tbox_fonts, &clip);
  if (cursor_on() && px < clip.right - 8 && py < clip.bottom)
    gfx_fill_rect_clipped(g_back_buffer, TBOX_CURSOR_COLOUR, &clip, px, (int16_t)(py - lh + 2), (int16_t)(px + 5), py);
}

void tbox_paint(Widget* widget) {
  tbox_update_once();
  if (!widget || g_ui_help_mode || !g_back_buffer) return;
  int16_t x, y;
  bool visible = ui_layout(widget, &x, &y);
  const ClipRect screen = ui_screen_clip();
  ClipRect clip;
  if (!visible ||
      !ui_clip_intersect(&screen, widget->rect.left, widget->rect.top, widget->rect.right, widget->rect.bottom, &clip))
    return;
  // A closed box paints nothing: the widgets under it show again.
  if (!g_tbox_active) {
    if (g_tbox_widget == widget) {
      // Forgetting the widget makes the repaint of what lies below happen once per closing, not at
      // every paint.
      g_tbox_widget = nullptr;
      ui_invalidate_below(widget);
    }
    return;
  }
  g_tbox_widget = widget;
  g_tbox_width = widget->w;
  g_tbox_height = widget->h;
  const Font* font = widget->font ? *static_cast<Font* const*>(widget->font) : nullptr;
  if (!font) return;
  // Measuring with the font that draws keeps the line breaks in step with the widget's width.
  g_tbox_font = font;
  gfx_fill_rect_clipped(g_back_buffer, 0, &clip, clip.left, clip.top, clip.right, clip.bottom);
  // A frame sets the box apart from the page it lies over, whose lines it cuts.
  ui_draw_frame(g_back_buffer, TBOX_FRAME_COLOUR, widget->rect.left, widget->rect.top, widget->rect.right,
                widget->rect.bottom);
  int32_t lh = font->line_height;
  g_tbox_first_shown = first_shown(lh, widget->h);
  int16_t px = (int16_t)(widget->rect.left + 4), py = (int16_t)(widget->rect.top + lh + 4);
  text_draw_wrapped(g_back_buffer, &px, &py, g_tbox_text + g_tbox_first_shown, font, &clip);
  if (cursor_on())
    gfx_fill_rect_clipped(g_back_buffer, TBOX_CURSOR_COLOUR, &clip, px, (int16_t)(py - lh + 2), (int16_t)(px + 5), py);
  // The typewriter moves on every frame while the box shows.
  ui_repaint(widget);
}

// ---- Spoken lines --------------------------------------------------------------------------

bool tbox_voice_name(const char* file_name, char* out, int32_t size) {
  // With the voice folder "v", "talk\ab12\line.txt" gives "v\12line.wav".
  char base[RES_NAME_SIZE];
  char code[3] = "";
  const char* slash = nullptr;
  for (const char* p = file_name; *p; p++)
    if (*p == '\\' || *p == '/') slash = p;
  const char* b = slash ? slash + 1 : file_name;
  size_t n = strlen(b);
  // Four characters are taken off whatever they are; a name of four or fewer is kept whole.
  if (n > 4) n -= 4;  // the extension
  if (n >= sizeof base) return false;
  memcpy(base, b, n);
  base[n] = 0;
  // The last two characters of the folder name; none when the folder is shorter.
  if (slash && slash - file_name >= 2) {
    code[0] = slash[-2];
    code[1] = slash[-1];
  }
  // The folder a script set, or the dialogues' own.
  const char* dir = g_voice_directory[0] ? g_voice_directory : k_dialogue_voice_directory;
  int k = snprintf(out, (size_t)size, k_tbox_voice_format, dir, code, base);
  return k > 0 && k < size;
}

bool dialogue_say(ResourceEntry* line, int32_t* a, const void* key, WorldObject* speaker) {
  if (!line) return false;
  const char* text = static_cast<const char*>(line->data);
  if (!text) {
    char msg[RES_NAME_SIZE + 64];
    snprintf(msg, sizeof msg, k_tbox_no_text_message, line->name);
    dbg_printf("%s", msg);
    return false;
  }
  if (text[0] == '<') {
    dialogue_start(line, a, key, speaker);
    return true;
  }
  uint8_t has_voice = 0;
  int32_t t = tbox_estimate_time(text, &has_voice);
  g_tbox_voice_time = t;
  // Outside a presentation the line is only logged: no voice is looked for, and the countdown runs
  // on the estimate.
  if (!g_msgbox_open) {
    log_text(g_mission_clock, text);
    g_speech_countdown = t;
    return true;
  }
  tbox_show(text, 0);
  // tbox_show cleared the line's time with the box.
  g_tbox_voice_time = t;
  char voice[TBOX_VOICE_NAME_SIZE];
  if (tbox_voice_name(line->name, voice, sizeof voice) && file_exists(voice)) {
    if (has_voice) {
      // The voice waits for tbox_put_next_char to pass the #. Until then the estimate stands as
      // the line's time.
      snprintf(g_tbox_voice, sizeof g_tbox_voice, "%s", voice);
      g_speech_countdown = t;
    } else if (SoundSlot* s = snd_play_oneoff(voice)) {
      int32_t v = tbox_voice_ticks(s->size, s->byte_rate);
      if (v >= 0) g_tbox_voice_time = v;
    }
  }
  g_speech_countdown = g_tbox_voice_time;
  return true;
}

void tbox_draw_over_view(int16_t x, int16_t y, int16_t w, int16_t h) {
  // The inside view skips the search for a message-box widget, and so does a missing hook table
  // entry or screen where it applies.
  const bool inside = g_ui_hooks.inside_view && g_ui_hooks.inside_view();
  if (!inside && g_current_screen)
    for (const Widget* v = g_current_screen->list; v; v = v->next)
      if (v->paint == tbox_paint) return;
  tbox_draw(x, y, w, h);
}

void tbox_register_hooks() {
  g_world_hooks.tbox_show = tbox_show;
  g_ui_hooks.tbox_active = [] { return g_tbox_active != 0; };
  g_ui_hooks.tbox_draw = tbox_draw_over_view;
}
