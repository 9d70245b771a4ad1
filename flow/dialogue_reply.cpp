// Pending replies of the dialogues and the reply panel's widget procedures: a list of the
// names the player can answer, up to five options for the name chosen, and a display of
// the option under the mouse.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/input.h"
#include "flow/dialogue.h"
#include "flow/game.h"
#include "flow/log.h"
#include "gfx/text.h"
#include "script/sym.h"
#include "ui/widget.h"
#include "cockpit/comms.h"

// Queues the replies open to the player in one linked list and serves them to the panel in two
// stages. While g_reply_name_mode is nonzero the panel lists the distinct names; choosing one sets
// the mode to 0 and fills g_reply_options with pointers into the list. Hover, leave and pick then
// work on those pointers, so the options must be collected again whenever the list changes. A pick
// hands control back to the reply's dialogue and returns the panel to the names.
DialogueReply* g_dialogue_replies;
uint8_t g_reply_name_mode = 255;
const char* g_reply_addressee;
DialogueReply* g_reply_options[DIALOGUE_OPTIONS_MAX];
int16_t g_reply_option_count;
uint8_t g_reply_name_row;
int32_t g_reply_hover = -1;
int16_t* g_reply_list_repaint;

const char* const k_reply_prompt = "Choose a reply";

namespace {
// The font cell of the panel's text widgets: the widgets point at this cell, never at
// the font resource's own.
Font* s_panel_font_cell;
// The name chosen last, kept here: the dialogue that named it may end first.
char s_addressee[DIALOGUE_NAME_SIZE];

bool mouse_inside(const ClipRect& r) {
  return g_mouse_x > r.left && g_mouse_x < r.right && g_mouse_y > r.top && g_mouse_y < r.bottom;
}

// Fills out with borrowed name pointers in order of first appearance, so drawing and clicking
// agree on which row is which name. Replies named A, B, A give two rows.
int32_t distinct_names(const char* out[REPLY_NAMES_MAX]) {
  int32_t n = 0;
  for (const DialogueReply* r = g_dialogue_replies; r && n < REPLY_NAMES_MAX; r = r->next) {
    bool seen = false;
    for (int32_t i = 0; i < n && !seen; i++) seen = strcmp(out[i], r->name) == 0;
    if (!seen) out[n++] = r->name;
  }
  return n;
}

void choose_name(const char* name) {
  snprintf(s_addressee, sizeof s_addressee, "%s", name);
  g_reply_addressee = s_addressee;
  // From here on the copy is used, so nothing below depends on the reply that supplied the name.
  name = s_addressee;
  comms_select_speaker(name);
  g_reply_name_mode = 0;
  dialogue_collect_replies(name);
}

void paint_text(Widget* w, const char* text) {
  s_panel_font_cell = g_font_panel;
  w->font = &s_panel_font_cell;
  w->text = text;
  if (g_font_panel) ui_paint_text(w);
  ui_repaint(w);
}
}  // namespace

void dialogue_add_reply(Dialogue* d, DialogueNode* option) {
  DialogueReply* r = static_cast<DialogueReply*>(calloc(1, sizeof(DialogueReply)));
  if (!r) return;
  r->option = option;
  r->dialogue = d;
  // An addressee index outside the speakers falls back to the first name: with two speakers, index
  // 2 gives names[0].
  r->name = d->names[option->addressee < d->speaker_count ? option->addressee : 0];
  // Walking the links themselves needs no special case for an empty list, and appending keeps rows
  // and options in the order they were added.
  DialogueReply** at = &g_dialogue_replies;
  while (*at) at = &(*at)->next;
  *at = r;
  // Raises the list's repaint count to the minimum but never lowers a larger one.
  if (g_reply_list_repaint && *g_reply_list_repaint < g_ui_redraw_frames) *g_reply_list_repaint = g_ui_redraw_frames;
}

void dialogue_clear_replies() {
  while (g_dialogue_replies) {
    DialogueReply* next = g_dialogue_replies->next;
    free(g_dialogue_replies);
    g_dialogue_replies = next;
  }
  // These point into the list just freed.
  for (DialogueReply*& o : g_reply_options) o = nullptr;
  g_reply_option_count = 0;
}

void dialogue_collect_replies(const char* name) {
  int32_t n = 0;
  // A null name matches nothing, which leaves a count of 0 and every slot null.
  for (DialogueReply* r = g_dialogue_replies; r && n < DIALOGUE_OPTIONS_MAX; r = r->next)
    if (name && strcmp(r->name, name) == 0) g_reply_options[n++] = r;
  g_reply_option_count = (int16_t)n;
  for (int32_t i = n; i < DIALOGUE_OPTIONS_MAX; i++) g_reply_options[i] = nullptr;
}

void dialogue_replies_draw(Widget* w) {
  ui_repaint(w);
  if (!g_reply_name_mode) return;
  const char* names[REPLY_NAMES_MAX];
  int32_t n = distinct_names(names);
  if (n == 0) return;
  int16_t left, top;
  if (!ui_layout(w, &left, &top)) return;
  if (g_mouse_y > w->rect.top && g_mouse_y < w->rect.bottom)
    g_reply_name_row = (uint8_t)((g_mouse_y - w->rect.top) / REPLY_ROW_HEIGHT);
  // A lone name is chosen without a click, so the panel goes straight to its options.
  if (n == 1) {
    choose_name(names[0]);
    return;
  }
  if (!g_back_buffer || !g_font_text) return;
  ClipRect screen = ui_screen_clip(), clip;
  if (!ui_widget_in_clip(&screen, w, &clip)) return;
  int32_t rows = w->h / REPLY_ROW_HEIGHT;
  if (n < rows) rows = n;
  for (int32_t j = 0; j < rows; j++) {
    int16_t x = (int16_t)(w->rect.left + REPLY_ROW_HEIGHT), y = (int16_t)(w->rect.top + (j + 1) * REPLY_ROW_HEIGHT);
    const Font* f = j == g_reply_name_row && g_font_text2 ? g_font_text2 : g_font_text;
    text_draw_wrapped(g_back_buffer, &x, &y, names[j], f, &clip);
  }
}

void dialogue_replies_click(Widget* w) {
  // With the options showing, a click only goes back to the names; if just one name is left, the
  // next draw can choose it again.
  if (!g_reply_name_mode) {
    g_reply_name_mode = 255;
    return;
  }
  int32_t row = (g_mouse_y - w->rect.top) / REPLY_ROW_HEIGHT;
  if (row < 0 || row >= REPLY_NAMES_MAX) return;
  g_reply_name_row = (uint8_t)row;
  const char* names[REPLY_NAMES_MAX];
  // Rows from the count upward were never filled in names, so a click below the last name must
  // stop here.
  if (row >= distinct_names(names)) return;
  g_comms_speech_state = 1;
  choose_name(names[row]);
}

void dialogue_replies_hover(Widget* w) {
  ui_repaint(w);
  int32_t index = (int32_t)w->user;
  if (g_reply_name_mode || index < 0 || index >= g_reply_option_count || !g_reply_options[index]) return;
  if (mouse_inside(w->rect)) g_reply_hover = index;
  paint_text(w, g_reply_options[index]->option->short_text);
}

void dialogue_replies_leave(Widget* w) {
  const char* text = k_reply_prompt;
  if (g_reply_hover >= 0 && g_reply_hover < g_reply_option_count && g_reply_options[g_reply_hover])
    text = g_reply_options[g_reply_hover]->option->short_text;
  paint_text(w, text);
  // The hover lasts for one call: unless an option sets it again, the next call shows the prompt.
  g_reply_hover = -1;
}

void dialogue_reply_pick(Widget* w) {
  int32_t index = (int32_t)w->user;
  if (g_reply_name_mode || index < 0 || index >= g_reply_option_count || !g_reply_options[index]) return;
  DialogueReply* reply = g_reply_options[index];
  DialogueNode* option = reply->option;
  Dialogue* d = reply->dialogue;
  option->flags |= DLG_CHOSEN;
  g_comms_speech_state = option->flags & DLG_PLAYER ? 1 : 2;
  comms_select_speaker(reply->name);
  d->current = option->next;
  // Swaps waiting for playing and leaves the other state bits as they were.
  d->state = (d->state & ~(uint32_t)DLG_WAITING) | DLG_PLAYING;
  dialogue_play_line(d, option);  // the event log, the voice or the text's time
  dialogue_drop_replies(d);
  g_reply_name_mode = 255;
  // Refills the options from what remains in the list, so none keeps pointing at a dropped reply.
  dialogue_collect_replies(g_reply_addressee);
}
