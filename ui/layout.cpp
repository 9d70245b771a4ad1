// Widget layout by anchor chains, the clipped drawing the painters share, and the basic
// painters: frames, panels, pictures and texts.
#include <cstdio>

#include "app/app.h"
#include "app/input.h"
#include "display/display.h"
#include "gfx/blit.h"
#include "gfx/font.h"
#include "gfx/line.h"
#include "gfx/raster.h"
#include "gfx/text.h"
#include "res/res.h"
#include "ui/widget.h"

// Works out where widgets lie on the screen and draws their frames, panels, pictures and texts
// there. ui_layout resolves a widget's anchors into an absolute rectangle stored in the widget,
// and the painters use that rectangle for what follows. Drawing goes to g_back_buffer through a
// clip from ui_screen_clip, which is empty when the buffer is unusable, so the helpers that test
// it then draw nothing. Text additionally needs the overlap of widget and screen. The jitter pass
// alters finished pixels, so it follows the drawing it is meant to affect.
const char k_ui_frame_rate_format[] = "%d fps  %d mouse";

namespace {

// Stops at the ends instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536
// and throw the widget to the other side of the screen.
int16_t to_i16(int32_t v) {
  if (v > INT16_MAX) return INT16_MAX;
  if (v < INT16_MIN) return INT16_MIN;
  return (int16_t)v;
}

// Height of the glyph of 'A', 0 without a font.
int16_t glyph_a_height(const Font* font) {
  const Picture* a = font ? font->glyphs['A'] : nullptr;
  return a ? a->height : 0;
}

// The result is only half of its work: ui_layout also rewrites w->rect, which the painters read
// straight after.
bool visible(Widget* w) {
  int16_t x, y;
  return ui_layout(w, &x, &y) != 0;
}

// The text origin of the plain labels: 2 pixels in, half the height of 'A' under the middle.
void draw_label_text(Widget* w, const Font* font, const ClipRect* clip) {
  const ClipRect& r = w->rect;
  ui_fill(clip, 0, (int16_t)(r.left + 1), (int16_t)(r.top + 1), (int16_t)(r.right - 1), (int16_t)(r.bottom - 1));
  ClipRect inside;
  // Returns only after the fill, so a label whose text has been removed still loses its old
  // letters.
  if (!font || !w->text || !ui_widget_in_clip(clip, w, &inside)) return;
  int16_t x = (int16_t)(r.left + 2);
  // With top 100, height 20 and an 'A' 8 high, the origin is 100 + 10 + 4 = 114.
  int16_t y = (int16_t)(r.top + w->h / 2 + glyph_a_height(font) / 2);
  text_draw_wrapped(g_back_buffer, &x, &y, static_cast<const char*>(w->text), font, &inside);
}

// The centred label of ui_paint_text_centered and its lit form.
void paint_centred(Widget* w, bool lit) {
  const Font* font = ui_widget_font(w);
  const char* text = static_cast<const char*>(w->text);
  int16_t tw = 0, th = 0;
  if (font) text_measure(text, font, &tw, &th);
  if (!visible(w)) return;
  const ClipRect clip = ui_screen_clip();
  const ClipRect& r = w->rect;
  ui_paint_panel(w);
  ClipRect inside;
  // The panel is already painted here, so a label without font or text still shows its background
  // and frame.
  if (!font || !text || !ui_widget_in_clip(&clip, w, &inside)) return;
  // Half the text width left of the middle: edges 100 and 199 with a text 60 wide give 149 - 30 =
  // 119.
  int16_t x = to_i16(((int32_t)r.left + r.right) / 2 - tw / 2);
  // The lit form hangs its line from the top edge and passes colour 246; the plain form centres it
  // vertically and passes no colour.
  if (lit) {
    int16_t y = to_i16(r.top + font->line_height + 2);
    text_draw(g_back_buffer, &x, &y, text, font, 246, &inside);
  } else {
    int16_t y = to_i16(((int32_t)r.top + r.bottom) / 2 + font->line_height / 2);
    text_draw_wrapped(g_back_buffer, &x, &y, text, font, &inside);
  }
}

void paint_scroll(Widget* w, const char* base) {
  const Font* font = ui_widget_font(w);
  if (!visible(w)) return;
  const ClipRect clip = ui_screen_clip();
  ui_paint_panel(w);
  ClipRect inside;
  if (!font || !base || !ui_widget_in_clip(&clip, w, &inside)) return;
  // The offset is a count of characters; one past the text's end would read beyond it,
  // so it stops at the end (and a negative or non-finite one counts as 0).
  float m = w->maximum;
  // This painter uses the maximum field as its scroll offset. The upper bound keeps the cast
  // defined, and a value at or past it counts as 0, not as the end of the text. Fractions are
  // dropped, so 3.9 skips 3 characters.
  size_t offset = (m > 0.0f && m < 2147483647.0f) ? (size_t)(int32_t)m : 0;
  // Walks forward instead of adding the offset at once: "hello" with offset 2 leaves "llo", and
  // with offset 9 it stops at 5, leaving an empty string.
  size_t length = 0;
  while (length < offset && base[length]) length++;
  text_draw_tokens(g_back_buffer, base + length, font, &inside);
}

}  // namespace

// ---- Clipped drawing ------------------------------------------------------------------------

ClipRect ui_screen_clip() {
  // Right and bottom of -1 lie before left and top of 0, which ui_clip_empty reports as empty.
  // That keeps a null buffer from reaching the fill and line operations.
  if (!g_back_buffer || !g_back_buffer->pixels || g_back_buffer->width <= 0 || g_back_buffer->height <= 0)
    return ClipRect{0, 0, -1, -1};
  return ClipRect{0, 0, (int16_t)(g_back_buffer->width - 1), (int16_t)(g_back_buffer->height - 1)};
}

// Bounds are inclusive, so left equal to right is still one pixel wide and not empty.
bool ui_clip_empty(const ClipRect* clip) { return clip->left > clip->right || clip->top > clip->bottom; }

bool ui_clip_intersect(const ClipRect* clip, int16_t x0, int16_t y0, int16_t x1, int16_t y1, ClipRect* out) {
  // Corners may come in either order; without the swap a reversed rectangle would be taken for an
  // empty one.
  if (x0 > x1) swap_i16(&x0, &x1);
  if (y0 > y1) swap_i16(&y0, &y1);
  ClipRect r = {x0 < clip->left ? clip->left : x0, y0 < clip->top ? clip->top : y0, x1 > clip->right ? clip->right : x1,
                y1 > clip->bottom ? clip->bottom : y1};
  // On false, *out is left unwritten, so callers must not read it. Against columns 0 to 639, a
  // span of -20 to 50 becomes 0 to 50, while 700 to 750 becomes 700 to 639 and fails.
  if (ui_clip_empty(&r)) return false;
  *out = r;
  return true;
}

// The text operations clip to the rectangle they are given and expect it inside the
// destination: the painters hand them this.
bool ui_widget_in_clip(const ClipRect* clip, const Widget* w, ClipRect* out) {
  return ui_clip_intersect(clip, w->rect.left, w->rect.top, w->rect.right, w->rect.bottom, out);
}

void ui_fill(const ClipRect* clip, uint8_t colour, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  if (ui_clip_empty(clip)) return;
  gfx_fill_rect_clipped(g_back_buffer, colour, clip, x0, y0, x1, y1);
}

void ui_line(const ClipRect* clip, int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t colour) {
  if (ui_clip_empty(clip)) return;
  gfx_line_clipped(g_back_buffer, x0, y0, x1, y1, colour, clip);
}

void ui_blit(const ClipRect* clip, const Picture* picture, int16_t left, int16_t top) {
  if (!picture || !picture->pixels || ui_clip_empty(clip)) return;
  // The hot-spot blit clips; its hot spot lands on (x, y), so the top left lands here.
  gfx_draw_picture(g_back_buffer, picture, clip, to_i16(left + picture->hot_x), to_i16(top + picture->hot_y));
}

// ---- Layout ------------------------------------------------------------------------------------

uint8_t ui_layout(Widget* widget, int16_t* out_x, int16_t* out_y) {
  // Sums run in 32 bits so that a long chain cannot wrap before to_i16 limits the result.
  int32_t px = 0, py = 0;
  if (widget->anchor == ANCHOR_WIDGET) {
    // Uses the other widget's rectangle as last stored and does not lay it out again, so that
    // widget has to be laid out first for the position to be current. Without one, x and y are
    // screen coordinates.
    if (widget->anchor_widget) {
      px = widget->x + widget->anchor_widget->rect.left;
      py = widget->y + widget->anchor_widget->rect.top;
    } else {
      px = widget->x;
      py = widget->y;
    }
  } else {
    int32_t rw = 0, rh = 0;
    // The chain is bounded by the pool's size, so a parent loop cannot hang the layout.
    uint32_t steps = 0;
    // Climbs from the widget to the top of its chain, adding each member's offset within its own
    // container. The total is the widget's absolute corner.
    for (const Widget* m = widget; m && steps < UI_WIDGETS; m = m->parent, steps++) {
      if (m->parent) {
        // The size that right, bottom and centre anchors measure against: the parent's, or the
        // root's for a member without a parent.
        rw = m->parent->w;
        rh = m->parent->h;
      } else if (g_ui_root) {
        rw = g_ui_root->w;
        rh = g_ui_root->h;
      }
      switch (m->anchor) {
        case ANCHOR_TOP_LEFT:
        case ANCHOR_CLIPPED:
          px += m->x;
          py += m->y;
          break;
        case ANCHOR_TOP_RIGHT:
          // x is the gap to the right side: in a parent 200 wide, x = 10 and w = 50 give 140, so
          // the last column is 189.
          px += rw - m->x - m->w;
          py += m->y;
          break;
        case ANCHOR_BOTTOM_LEFT:
          px += m->x;
          py += rh - m->y - m->h;
          break;
        case ANCHOR_BOTTOM_RIGHT:
          px += rw - m->x - m->w;
          py += rh - m->y - m->h;
          break;
        case ANCHOR_CENTRE:
          // x shifts the widget from the centred place: a container 200 wide and w = 50 give 100 -
          // 25 = 75 for x = 0.
          px += rw / 2 - m->w / 2 + m->x;
          py += rh / 2 - m->h / 2 + m->y;
          break;
        default: break;  // ANCHOR_WIDGET inside a chain, and unknown modes, add nothing
      }
    }
  }
  ClipRect& r = widget->rect;
  r.left = to_i16(px);
  r.top = to_i16(py);
  // The right and bottom edges are inclusive, hence the -1: px = 75 with w = 50 ends at 124.
  r.right = to_i16(px + widget->w - 1);
  r.bottom = to_i16(py + widget->h - 1);
  uint8_t shown = 255;
  if (widget->anchor == ANCHOR_CLIPPED && widget->parent) {
    // This mode added x and y to the parent's corner, so taking them off recovers it. With the
    // parent at 100 and 80 wide, x = 60 and w = 40 span 160 to 199 and are cut to 179. The
    // parent's full extent is used, not its own clipped rectangle.
    int32_t ox = px - widget->x, oy = py - widget->y;
    int32_t fx = ox + widget->parent->w - 1, fy = oy + widget->parent->h - 1;
    if (r.left < ox) r.left = to_i16(ox);
    if (r.top < oy) r.top = to_i16(oy);
    if (r.right > fx) r.right = to_i16(fx);
    if (r.bottom > fy) r.bottom = to_i16(fy);
    // Both comparisons are strict, so a remainder one pixel wide or high counts as hidden. Only
    // this anchor mode can return 0; other widgets report 255 even when off the screen.
    shown = (r.left < r.right && r.top < r.bottom) ? 255 : 0;
  }
  if (out_x) *out_x = r.left;
  if (out_y) *out_y = r.top;
  return shown;
}

void ui_clamp_to_screen(Widget* widget) {
  int32_t sw = g_back_buffer && g_back_buffer->width > 0 ? g_back_buffer->width : RES_SCREEN_WIDTH;
  int32_t sh = g_back_buffer && g_back_buffer->height > 0 ? g_back_buffer->height : RES_SCREEN_HEIGHT;
  if (widget->x < 0) widget->x = 0;
  if (widget->y < 0) widget->y = 0;
  // Compares x directly with the screen, whatever the anchor, and leaves one column free: on a
  // screen 640 wide, w = 100 at x = 540 moves to 539.
  if (widget->x + widget->w >= sw) widget->x = to_i16(sw - widget->w - 1);
  if (widget->y + widget->h >= sh) widget->y = to_i16(sh - widget->h - 1);
}

void ui_draw_frame(Picture* picture, int16_t colour, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  if (!picture || !picture->pixels) return;
  const ClipRect clip = {0, 0, (int16_t)(picture->width - 1), (int16_t)(picture->height - 1)};
  if (ui_clip_empty(&clip)) return;
  uint8_t c = (uint8_t)colour;
  // Each side stops one pixel short of its ends, so the four corner pixels are left as they were.
  int16_t l1 = to_i16(left + 1), r1 = to_i16(right - 1), t1 = to_i16(top + 1), b1 = to_i16(bottom - 1);
  gfx_line_clipped(picture, l1, top, r1, top, c, &clip);
  gfx_line_clipped(picture, right, t1, right, b1, c, &clip);
  gfx_line_clipped(picture, r1, bottom, l1, bottom, c, &clip);
  gfx_line_clipped(picture, left, b1, left, t1, c, &clip);
}

void ui_clear_screen_buffers() {
  if (g_back_buffer && g_back_buffer->pixels) gfx_clear(g_back_buffer, 0);
  display_present();
  // With page flipping a second buffer is shown in turn and would still hold the old picture, so
  // it is cleared and presented too. The lock must succeed before its pixels are touched.
  if (g_page_flip && display_lock() == 0) {
    if (g_back_buffer && g_back_buffer->pixels) gfx_clear(g_back_buffer, 0);
    display_present();
  }
}

void ui_jitter_pass(Widget* widget) {
  if (g_ui_jitter_ticks == 0) return;
  const ClipRect clip = ui_screen_clip();
  ClipRect r;
  // 55 ticks give strength 5 and 250 are held to 10. From 1 to 9 the strength is 0, so the pixels
  // stay as drawn but a repaint is still requested.
  int32_t amplitude = g_ui_jitter_ticks / 10;  // the raster operation takes at most 10
  if (amplitude > 10) amplitude = 10;
  if (amplitude > 0 && ui_widget_in_clip(&clip, widget, &r))
    gfx_jitter_rect(g_back_buffer, (int8_t)amplitude, r.left, r.top, r.right, r.bottom);
  ui_repaint(widget);
}

const Font* ui_widget_font(const Widget* widget) {
  if (!widget->font) return nullptr;
  // The cell is a pointer-sized slot holding the Font pointer (a resource entry's data).
  return static_cast<const Font*>(*static_cast<void* const*>(widget->font));
}

// ---- Painters ------------------------------------------------------------------------------------

void ui_paint_frame(Widget* w) {
  if (!visible(w)) return;
  // Colour 0 means "use the default 47", so a frame cannot be given colour 0 this way.
  ui_draw_frame(g_back_buffer, w->colour ? w->colour : 47, w->rect.left, w->rect.top, w->rect.right, w->rect.bottom);
}

void ui_paint_panel(Widget* w) {
  if (!visible(w)) return;
  const ClipRect clip = ui_screen_clip();
  const ClipRect& r = w->rect;
  uint8_t colour = (uint8_t)w->colour;
  // The root is filled to its very edges and has no frame; other panels leave the outer pixel ring
  // for one.
  if (w == g_ui_root) {
    ui_fill(&clip, colour, r.left, r.top, r.right, r.bottom);
    return;
  }
  ui_fill(&clip, colour, (int16_t)(r.left + 1), (int16_t)(r.top + 1), (int16_t)(r.right - 1), (int16_t)(r.bottom - 1));
  int16_t frame = (w->flags & WIDGET_PRESSED) ? 47 : (w->flags & WIDGET_HOVER) ? 29 : 24;
  ui_draw_frame(g_back_buffer, frame, r.left, r.top, r.right, r.bottom);
}

void ui_paint_picture(Widget* w) {
  const Picture* picture = w->picture;
  // Without a direct picture, the font field is read as a resource entry, not as the font cell
  // ui_widget_font expects.
  if (!picture && w->font) picture = static_cast<const Picture*>(res_get_data(static_cast<ResourceEntry*>(w->font)));
  if (!picture) return;
  // The size must be set before layout, because right, bottom and centre anchors depend on it.
  w->w = picture->width;
  w->h = picture->height;
  if (visible(w)) {
    const ClipRect clip = ui_screen_clip();
    ui_blit(&clip, picture, w->rect.left, w->rect.top);
  }
  if (w != g_ui_root) ui_jitter_pass(w);
}

void ui_paint_picture_two_state(Widget* w) {
  if (visible(w)) {
    const ClipRect clip = ui_screen_clip();
    ui_blit(&clip, (w->flags & WIDGET_PRESSED) ? w->picture_on : w->picture_off, w->rect.left, w->rect.top);
  }
  ui_jitter_pass(w);
}

void ui_paint_picture_bound(Widget* w) {
  // Here the text field points to a byte that is read at every paint, so the picture follows it
  // without the widget being changed.
  const uint8_t* bound = static_cast<const uint8_t*>(w->text);
  if (bound && visible(w)) {
    const ClipRect clip = ui_screen_clip();
    ui_blit(&clip, *bound ? w->picture_on : w->picture_off, w->rect.left, w->rect.top);
  }
  ui_jitter_pass(w);
}

void ui_paint_text(Widget* w) {
  if (visible(w)) {
    const ClipRect clip = ui_screen_clip();
    draw_label_text(w, ui_widget_font(w), &clip);
  }
  ui_jitter_pass(w);
}

void ui_paint_text_button(Widget* w) {
  if (!visible(w)) return;
  const ClipRect clip = ui_screen_clip();
  const ClipRect& r = w->rect;
  ui_fill(&clip, 0, (int16_t)(r.left + 1), (int16_t)(r.top + 1), (int16_t)(r.right - 1), (int16_t)(r.bottom - 1));
  const Font* font = (w->flags & WIDGET_HOVER) ? g_font_menu : g_font_button;
  ClipRect inside;
  if (!font || !w->text || !ui_widget_in_clip(&clip, w, &inside)) return;
  int16_t x = (int16_t)(r.left + 2);
  // The height comes from g_font_menu whichever font is drawn, so the text origin does not jump
  // when hovering switches fonts.
  int16_t y = (int16_t)(r.top + w->h / 2 + glyph_a_height(g_font_menu) / 2);
  text_draw_wrapped(g_back_buffer, &x, &y, static_cast<const char*>(w->text), font, &inside);
}

void ui_paint_frame_rate(Widget* w) {
  // Static because w->text still points here after the return; widgets using this painter share
  // the one buffer.
  static char text[64];
  ui_paint_panel(w);
  // 4 ticks per frame give 25; a frame of 0 ticks is reported as 100 to avoid dividing by zero.
  int32_t rate = g_frame_ticks != 0 ? 100 / g_frame_ticks : 100;
  joystick_poll();
  snprintf(text, sizeof text, k_ui_frame_rate_format, (int)rate, (int)g_mouse_events);
  w->text = text;
  ui_paint_text(w);
  ui_invalidate_overlapping(w);
}

void ui_paint_text_centered(Widget* w) {
  paint_centred(w, false);
  ui_jitter_pass(w);
}

void ui_paint_text_centered_lit(Widget* w) {
  paint_centred(w, true);
  ui_invalidate_overlapping(w);
  ui_jitter_pass(w);
}

void ui_paint_text_outlined(Widget* w) {
  ui_paint_text_centered(w);
  ui_jitter_pass(w);
  // Drawn after the jitter pass, so this paint leaves the outline undistorted. It reaches one
  // pixel past the right and bottom edges.
  if (w->flags & WIDGET_OUTLINED)
    ui_draw_frame(g_back_buffer, 47, w->rect.left, w->rect.top, to_i16(w->rect.right + 1), to_i16(w->rect.bottom + 1));
  ui_invalidate_overlapping(w);
}

void ui_paint_text_scroll(Widget* w) {
  // The text field holds a resource entry here, not characters; a null one leaves just the panel.
  ResourceEntry* entry = const_cast<ResourceEntry*>(static_cast<const ResourceEntry*>(w->text));
  paint_scroll(w, entry ? static_cast<const char*>(res_get_data(entry)) : nullptr);
}

void ui_paint_text_scroll_ptr(Widget* w) {
  // One more level of indirection: the field points to a string pointer, so the string can be
  // swapped without touching the widget.
  const char* const* cell = static_cast<const char* const*>(w->text);
  paint_scroll(w, cell ? *cell : nullptr);
}
