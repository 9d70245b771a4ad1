// Framed panels of the in-flight screens: a labelled value with its marquee and the
// contact list's scroll bar. Each draws into the back buffer within the widget's laid-out
// rectangle, draws nothing while the script message box is open, and shakes its rectangle
// sideways while the screen interference runs.
#include <cstdio>
#include <initializer_list>

#include "app/app.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "combat/contacts.h"
#include "gfx/raster.h"
#include "gfx/text.h"
#include "res/res.h"
#include "script/hooks.h"
#include "ui/widget.h"
#include "world/readouts.h"

namespace {

constexpr uint8_t SCROLL_THUMB_FILL = 29, SCROLL_THUMB_FRAME = 47, SCROLL_FRAME = 21;
constexpr int32_t MARQUEE_GAP = 15;

// The panel's rectangle, laid out; false when it is off the screen or the message box is open.
bool panel_rect(Widget* w, ClipRect* clip) {
  int16_t x, y;
  if (g_msgbox_open || !ui_layout(w, &x, &y)) return false;
  *clip = ui_screen_clip();
  return !ui_clip_empty(clip);
}

}  // namespace

void hud_panel_shake(Widget* w) {
  if (g_screen_jam_ticks == 0 || !g_back_buffer) return;
  gfx_jitter_rect(g_back_buffer, (int8_t)(g_screen_jam_ticks / 10 > 127 ? 127 : g_screen_jam_ticks / 10), w->rect.left,
                  w->rect.top, w->rect.right, w->rect.bottom);
  w->redraw = g_ui_redraw_frames;
}

void hud_marquee_draw(Widget* w, const char* text, const Font* font, int16_t x, int16_t y, uint8_t colour,
                      const ClipRect* clip) {
  int16_t width = 0, height = 0;
  text_measure(text, font, &width, &height);
  int32_t s = (int32_t)w->maximum;
  if (s < 0 || s >= width + MARQUEE_GAP) s = 0;
  // The panel fonts draw in their own colours; another colour than the usual one dims it.
  for (int16_t at : {(int16_t)(x - s), (int16_t)(x - s + width + MARQUEE_GAP)}) {
    int16_t tx = at, ty = y;
    if (colour == HUD_PANEL_TEXT)
      text_draw_wrapped(g_back_buffer, &tx, &ty, text, font, clip);
    else
      text_draw(g_back_buffer, &tx, &ty, text, font, colour, clip);
  }
  s += g_frame_ticks / 2;
  if (s >= 2 * width + MARQUEE_GAP) s = 0;
  w->maximum = (float)s;
  w->redraw = g_ui_redraw_frames;
}

void hud_paint_labelled_value(Widget* w) {
  ClipRect clip;
  if (!panel_rect(w, &clip)) return;
  ui_fill(&clip, 0, w->rect.left, w->rect.top, w->rect.right, w->rect.bottom);
  const Font* f = ui_widget_font(w) ? ui_widget_font(w) : g_hud_font;
  const char* text = static_cast<const char*>(w->text);
  ClipRect inside;
  if (f && text && text[0] &&
      ui_clip_intersect(&clip, w->rect.left, w->rect.top, w->rect.right, w->rect.bottom, &inside)) {
    int16_t tw = 0, th = 0;
    text_measure(text, f, &tw, &th);
    const int16_t y = (int16_t)((w->rect.top + w->rect.bottom) / 2 + th / 2);
    hud_marquee_draw(w, text, f, (int16_t)(w->rect.left + 2), y, w->value == 10000.0f ? 64 : HUD_PANEL_TEXT, &inside);
  } else {
    w->maximum = 0.0f;
  }
  hud_panel_shake(w);
}

int32_t hud_scroll_thumb(int32_t listed, int32_t rows, int32_t scroll, int32_t height, int32_t* offset) {
  *offset = 0;
  if (listed <= 0 || height <= 0) return 0;
  if (rows > listed) rows = listed;
  const int32_t length = height * rows / listed, free = height - length;
  // All the rows shown (seven or fewer listed): the thumb stays at the top.
  if (listed > CONTACT_ROWS) *offset = scroll * free / (listed - CONTACT_ROWS);
  if (*offset < 0) *offset = 0;
  if (*offset > free) *offset = free;
  return length;
}

void hud_paint_picture(Widget* w) {
  Picture* p = w->picture;
  if (!p && w->font) p = static_cast<Picture*>(res_get_data(static_cast<ResourceEntry*>(w->font)));
  if (p) {
    w->w = p->width;
    w->h = p->height;
  }
  ClipRect clip;
  if (!panel_rect(w, &clip)) return;
  const int16_t left = w->rect.left, top = w->rect.top, right = w->rect.right, bottom = w->rect.bottom;
  // Without a picture the bar is a frame of its own.
  const auto background = [&] {
    if (p) {
      ui_blit(&clip, p, left, top);
    } else {
      ui_fill(&clip, 0, left, top, right, bottom);
      ui_draw_frame(g_back_buffer, SCROLL_FRAME, left, top, right, bottom);
    }
  };
  if (g_contact_listed <= 0) {
    background();
    return;
  }
  if (g_contact_rows > g_contact_listed) g_contact_rows = g_contact_listed;
  const int32_t height = (bottom - 3) - (top + 3);
  int32_t offset = 0;
  const int32_t length = hud_scroll_thumb(g_contact_listed, g_contact_rows, g_contact_scroll, height, &offset);
  const int32_t at = top + 3 + offset;
  w->value = (float)(at * FLIGHT_SCROLL_UNIT);
  w->maximum = (float)((at + length) * FLIGHT_SCROLL_UNIT);
  background();
  if (at + length <= clip.bottom) {
    ui_fill(&clip, SCROLL_THUMB_FILL, (int16_t)(left + 4), (int16_t)(at + 1), (int16_t)(right - 4),
            (int16_t)(at + length - 1));
    ui_draw_frame(g_back_buffer, SCROLL_THUMB_FRAME, (int16_t)(left + 3), (int16_t)at, (int16_t)(right - 3),
                  (int16_t)(at + length));
  }
  w->redraw = g_ui_redraw_frames;
  hud_panel_shake(w);
}
