// Painters of widgets that show a value: level bars, centred bars, the number label, the
// gauge, check boxes and arrow buttons. The value widgets set their repaint count again on
// every paint, so they follow their value every frame while visible.
#include <cmath>
#include <cstdio>

#include "gfx/text.h"
#include "ui/widget.h"

// Turns numbers held by widgets into filled rectangles, lines and text on the back buffer. A
// painter lays its widget out first, because that call stores the rectangle the drawing then
// reads, and many public functions only choose a kind for a shared body such as paint_bar or
// paint_arrow. The bars also write their limited value and the computed pixel edge back into the
// widget. Where a jitter pass is used it comes last, since it works on pixels already drawn.
const char k_ui_number_format[] = "%d";

namespace {

// Float to pixel, dropping the fraction; values beyond 16 bits stop at its ends.
int16_t to_pixel(float v) {
  // The test is negated so that NaN, for which comparisons are false, lands here too. Both limits
  // are needed because converting a float outside the target's range is undefined in C++. In range
  // the cast rounds toward zero: 59.5 gives 59 and -3.7 gives -3.
  if (!(v > -32768.0f)) return v != v ? 0 : INT16_MIN;  // NaN counts as 0
  if (v > 32767.0f) return INT16_MAX;
  return (int16_t)v;
}

// Refreshes w->rect as a side effect of ui_layout, so painters call it before they read the
// rectangle.
bool visible(Widget* w) {
  int16_t x, y;
  return ui_layout(w, &x, &y) != 0;
}

void repaint_again(Widget* w) { ui_repaint(w); }

// A value that is not a number shows as 0.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// Low is bad: red up to k2 of the maximum, amber up to k1, green above.
uint8_t colour_low_bad(float v, float m) { return v <= m * UI_BAR_K2 ? 64 : v <= m * UI_BAR_K1 ? 160 : 97; }
// High is bad: red from k1 of the maximum, amber from k3, green below.
uint8_t colour_high_bad(float v, float m) { return v >= m * UI_BAR_K1 ? 64 : v >= m * UI_BAR_K3 ? 160 : 97; }
// Signed values: green when positive, red when negative, blue near zero.
uint8_t colour_sign(float v, float m) {
  // Tested before the sign, so a value just below zero shows blue and not red. The width of this
  // band scales with the maximum.
  if (std::fabs(v) < m / UI_BAR_K4) return 133;
  return v >= 0.0f ? 97 : 64;
}

// BAR_A to BAR_C grow upward from the bottom, BAR_D and BAR_E rightward from the left edge,
// BAR_CENTRED sideways from the middle column, and BAR_CENTRED_B up or down from the middle row.
enum BarKind { BAR_A, BAR_B, BAR_C, BAR_D, BAR_E, BAR_CENTRED, BAR_CENTRED_B };

void paint_bar(Widget* w, BarKind kind) {
  if (!visible(w)) {
    // Only BAR_A goes through the jitter pass while hidden. The other kinds return without asking
    // for a repaint, so their self-renewing repaint stops here.
    if (kind == BAR_A) ui_jitter_pass(w);
    return;
  }
  float m = finite_or_zero(w->maximum);
  // A zero, NaN or infinite maximum gives no scale and would mean dividing by zero below. Nothing
  // is drawn, but the repaint is still requested so the bar can appear once a usable maximum is
  // set.
  if (m == 0.0f) {
    repaint_again(w);
    ui_jitter_pass(w);
    return;
  }
  float v = finite_or_zero(w->value);
  bool centred = kind == BAR_CENTRED || kind == BAR_CENTRED_B;
  float low = centred ? -m : 0.0f;
  if (v < low) v = low;
  if (v > m) v = m;
  // The limited value replaces the widget's own: 130 with a maximum of 100 becomes 100, and NaN
  // becomes 0.
  w->value = v;

  const ClipRect clip = ui_screen_clip();
  const int32_t l = w->rect.left, t = w->rect.top, r = w->rect.right, b = w->rect.bottom;
  int32_t inset = (kind == BAR_B || kind == BAR_C || kind == BAR_CENTRED_B) ? 2 : 1;
  uint8_t fill = 64, frame = 29;
  int32_t fx0, fy0, fx1, fy1;
  int16_t level;
  switch (kind) {
    case BAR_A:
    case BAR_B:
    case BAR_C: {
      // Rows count downward, so a larger value gives a smaller level. With t = 10, b = 111 and
      // half the maximum, it is 109 - 49.5 = 59.5, cut to 59, and BAR_A fills rows 60 to 110. At
      // the full value the level is 10 and the fill starts at 11, just inside the frame.
      level = to_pixel((float)(b - 2) - (float)(b - t - 2) * v / m);
      if (kind == BAR_B) fill = frame = colour_low_bad(v, m);
      if (kind == BAR_C) fill = frame = colour_high_bad(v, m);
      fx0 = l + inset;
      fy0 = level + inset;
      fx1 = r - inset;
      fy1 = b - inset;
      break;
    }
    case BAR_D:
    case BAR_E: {
      level = to_pixel((float)l + (float)(r - l - 2) * v / m - UI_BAR_EDGE_OFFSET);
      if (kind == BAR_D) {
        fill = 249;
        frame = 247;
      } else {
        fill = frame = colour_low_bad(v, m);
      }
      fx0 = l + 1;
      fy0 = t + 1;
      fx1 = level - 1;
      fy1 = b - 1;
      break;
    }
    case BAR_CENTRED: {
      int32_t cx = (l + r) / 2;
      // The doubled maximum gives each sign half the width. With l = 0, r = 102 and v = m, this is
      // 51 + 50 = 101 before the offset comes off; a negative value lands left of the centre.
      level = to_pixel((float)cx + (float)(r - l - 2) * v / (2.0f * m) - UI_BAR_EDGE_OFFSET);
      fill = colour_sign(v, m);
      fx0 = cx + 1;
      fy0 = t + 1;
      fx1 = level - 1;
      fy1 = b - 1;
      break;
    }
    case BAR_CENTRED_B:
    default: {
      int32_t cy = (t + b) / 2;
      // Subtracting makes positive values rise. With t = 0 and b = 100, cy is 50: full positive
      // gives 52 - 48 = 4, zero gives 52 and full negative gives 52 + 48 = 100.
      level = to_pixel((float)(cy + 2) - (float)(b - t - 4) * v / (2.0f * m));
      fill = colour_sign(v, m);
      fx0 = l + 2;
      fy0 = cy + 1;
      fx1 = r - 2;
      fy1 = level - 1;
      break;
    }
  }
  w->level = level;
  // Insets added near the 16-bit ends can leave that range, so the sums are made in 32 bits and
  // limited here; a plain cast would wrap to the opposite side.
  auto px = [](int32_t v) { return (int16_t)(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v); };
  // The background goes first to wipe the previous bar; painted later it would cover the new one.
  ui_fill(&clip, 0, px(l + inset), px(t + inset), px(r - inset), px(b - inset));
  ui_fill(&clip, fill, px(fx0), px(fy0), px(fx1), px(fy1));
  ui_draw_frame(g_back_buffer, frame, (int16_t)l, (int16_t)t, (int16_t)r, (int16_t)b);
  repaint_again(w);
  ui_jitter_pass(w);
}

enum ArrowDirection { ARROW_UP, ARROW_DOWN, ARROW_RIGHT, ARROW_LEFT };

void paint_arrow(Widget* w, ArrowDirection direction) {
  if (visible(w)) {
    const ClipRect clip = ui_screen_clip();
    const int16_t l = w->rect.left, t = w->rect.top, r = w->rect.right, b = w->rect.bottom;
    const int16_t mx = (int16_t)(((int32_t)l + r) / 2), my = (int16_t)(((int32_t)t + b) / 2);
    ui_fill(&clip, 0, l, t, r, b);
    // Pressed is tested first, so it wins when both flags are set.
    uint8_t colour = (w->flags & WIDGET_PRESSED) ? 249 : (w->flags & WIDGET_HOVER) ? 250 : 47;
    // Entry 1 is the tip; entries 0 and 2 are the ends of the side opposite it.
    int16_t p[3][2];
    switch (direction) {
      case ARROW_UP: p[0][0] = l, p[0][1] = b, p[1][0] = mx, p[1][1] = t, p[2][0] = r, p[2][1] = b; break;
      case ARROW_DOWN: p[0][0] = l, p[0][1] = t, p[1][0] = mx, p[1][1] = b, p[2][0] = r, p[2][1] = t; break;
      case ARROW_RIGHT: p[0][0] = l, p[0][1] = t, p[1][0] = r, p[1][1] = my, p[2][0] = l, p[2][1] = b; break;
      case ARROW_LEFT:
      default: p[0][0] = r, p[0][1] = t, p[1][0] = l, p[1][1] = my, p[2][0] = r, p[2][1] = b; break;
    }
    // The remainder closes the outline: the third line runs from point 2 back to point 0.
    for (int i = 0; i < 3; i++) ui_line(&clip, p[i][0], p[i][1], p[(i + 1) % 3][0], p[(i + 1) % 3][1], colour);
  }
  ui_jitter_pass(w);
}

// Centres the outline on (x, y), half as tall as it is wide. Size 12 at (50, 20) pointing up puts
// the tip at row 17 and the base at row 23, from column 44 to 56. Below size 4 the quarter is 0
// and the shape collapses to one row.
void triangle(int16_t x, int16_t y, int16_t size, uint8_t colour, bool up) {
  const ClipRect clip = ui_screen_clip();
  int16_t q = (int16_t)(size / 4), half = (int16_t)(size / 2);
  int16_t apex_y = (int16_t)(up ? y - q : y + q), base_y = (int16_t)(up ? y + q : y - q);
  int16_t bl = (int16_t)(x - half), br = (int16_t)(x + half);
  ui_line(&clip, x, apex_y, bl, base_y, colour);
  ui_line(&clip, bl, base_y, br, base_y, colour);
  ui_line(&clip, br, base_y, x, apex_y, colour);
}

void paint_small_arrow(Widget* w, bool up) {
  if (!visible(w)) return;
  ui_paint_panel(w);
  triangle((int16_t)(((int32_t)w->rect.left + w->rect.right) / 2),
           (int16_t)(((int32_t)w->rect.top + w->rect.bottom) / 2), UI_SMALL_ARROW_SIZE, 47, up);
}

// The segment of a signed value: from the centre line to its edge, across the rectangle.
void bar_segment(float value, float maximum, int16_t left, int16_t top, int16_t right, int16_t bottom, bool vertical) {
  float m = finite_or_zero(maximum);
  if (m == 0.0f) return;  // no range: nothing to show (and no division by zero)
  float v = finite_or_zero(value);
  // Absolute values keep lo below hi even when the maximum is negative.
  float lo = -std::fabs(m), hi = std::fabs(m);
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  const ClipRect clip = ui_screen_clip();
  uint8_t colour = std::fabs(v) < m / UI_BAR_K4 ? 133 : 64;
  if (!vertical) {
    int32_t cx = ((int32_t)left + right) / 2;
    // Half the width stands for the whole maximum: from 0 to 200 with maximum 10, the value 5
    // gives 100 + 200 * 5 / 20 = 150, and -10 gives 0.
    int16_t edge = to_pixel((float)cx + (float)(right - left) * v / (2.0f * m));
    ui_fill(&clip, colour, (int16_t)cx, top, edge, bottom);
  } else {
    int32_t cy = ((int32_t)top + bottom) / 2;
    // With a positive maximum, positive values extend downward here, the opposite of
    // BAR_CENTRED_B.
    int16_t edge = to_pixel((float)cy + (float)(bottom - top) * v / (2.0f * m));
    ui_fill(&clip, colour, left, (int16_t)cy, right, edge);
  }
}

}  // namespace

void ui_paint_level_bar(Widget* w) { paint_bar(w, BAR_A); }
void ui_paint_level_bar_b(Widget* w) { paint_bar(w, BAR_B); }
void ui_paint_level_bar_c(Widget* w) { paint_bar(w, BAR_C); }
void ui_paint_level_bar_d(Widget* w) { paint_bar(w, BAR_D); }
void ui_paint_level_bar_e(Widget* w) { paint_bar(w, BAR_E); }
void ui_paint_centred_bar(Widget* w) { paint_bar(w, BAR_CENTRED); }
void ui_paint_centred_bar_b(Widget* w) { paint_bar(w, BAR_CENTRED_B); }

void ui_draw_bar_segment(float value, float maximum, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  bar_segment(value, maximum, left, top, right, bottom, false);
}

void ui_draw_bar_segment_b(float value, float maximum, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  bar_segment(value, maximum, left, top, right, bottom, true);
}

void ui_paint_gauge(Widget* w) {
  // Half an arm's thickness, about a sixth of the width: 100 gives 3300 / 200 = 16, so the arms
  // are 32 wide.
  int32_t t = (int32_t)w->w * 33 / 200;
  if (!visible(w)) return;
  const ClipRect clip = ui_screen_clip();
  const int32_t l = w->rect.left, top = w->rect.top, r = w->rect.right, b = w->rect.bottom;
  const int32_t cx = (l + r) / 2, cy = (top + b) / 2;
  ui_fill(&clip, 0, (int16_t)l, (int16_t)top, (int16_t)r, (int16_t)b);
  // The plus shape: twelve edges, arms 2t wide reaching the rectangle's sides.
  const int32_t pts[13][2] = {{l, cy - t},      {cx - t, cy - t}, {cx - t, top},    {cx + t, top}, {cx + t, cy - t},
                              {r, cy - t},      {r, cy + t},      {cx + t, cy + t}, {cx + t, b},   {cx - t, b},
                              {cx - t, cy + t}, {l, cy + t},      {l, cy - t}};
  // The thirteenth point repeats the first, so i + 1 stays in bounds and the last edge closes the
  // shape.
  for (int i = 0; i < 12; i++)
    ui_line(&clip, (int16_t)pts[i][0], (int16_t)pts[i][1], (int16_t)pts[i + 1][0], (int16_t)pts[i + 1][1], 47);
  float velocity[3] = {0.0f, 0.0f, 0.0f};
  // A hook that reports failure may already have written part of the array, so it is zeroed again.
  // Without a hook the initial zeros stand, and both segments rest on their centre lines.
  if (g_ui_hooks.controlled_velocity && !g_ui_hooks.controlled_velocity(velocity))
    velocity[0] = velocity[1] = velocity[2] = 0.0f;
  // Element 0 drives the horizontal arm and element 1 the vertical one; element 2 is not shown.
  ui_draw_bar_segment(velocity[0], UI_GAUGE_RANGE, (int16_t)(l + 3), (int16_t)(cy - t + 3), (int16_t)(r - 3),
                      (int16_t)(cy + t - 3));
  ui_draw_bar_segment_b(velocity[1], UI_GAUGE_RANGE, (int16_t)(cx - t + 3), (int16_t)(top + 3), (int16_t)(cx + t - 3),
                        (int16_t)(b - 3));
  repaint_again(w);
  ui_jitter_pass(w);
}

void ui_paint_number(Widget* w) {
  char text[24];
  float v = finite_or_zero(w->value);
  // The float literal 2147483647.0f is really 2147483648, hence >=: that value has no int32_t
  // form. The next float below it, 2147483520, converts normally.
  int32_t n = v >= 2147483647.0f ? INT32_MAX : v <= -2147483648.0f ? INT32_MIN : (int32_t)v;
  snprintf(text, sizeof text, k_ui_number_format, (int)n);
  const Font* font = ui_widget_font(w);
  int16_t tw = 0, th = 0;
  if (font) text_measure(text, font, &tw, &th);
  if (visible(w)) {
    const ClipRect clip = ui_screen_clip();
    ui_paint_panel(w);
    ClipRect inside;
    if (font && ui_widget_in_clip(&clip, w, &inside)) {
      int16_t x = (int16_t)(w->rect.left + 4);
      // Places the text origin under the middle by half the measured height: top 10, bottom 29 and
      // height 8 give 19 + 4 + 1 = 24.
      int16_t y = (int16_t)(((int32_t)w->rect.top + w->rect.bottom) / 2 + th / 2 + 1);
      text_draw_wrapped(g_back_buffer, &x, &y, text, font, &inside);
    }
  }
  // Outside the visibility test, so a hidden number keeps asking for repaints too, unlike the
  // bars.
  repaint_again(w);
  ui_jitter_pass(w);
}

void ui_paint_arrow_button(Widget* w) { paint_arrow(w, ARROW_UP); }
void ui_paint_arrow_button_b(Widget* w) { paint_arrow(w, ARROW_DOWN); }
void ui_paint_arrow_button_c(Widget* w) { paint_arrow(w, ARROW_RIGHT); }
void ui_paint_arrow_button_d(Widget* w) { paint_arrow(w, ARROW_LEFT); }

void ui_paint_checkbox(Widget* w) {
  if (visible(w)) {
    ui_paint_panel(w);
    // Any non-zero state draws the two diagonals of a cross, one pixel inside the edges. For zero,
    // the panel painted just before has already erased an earlier cross.
    if (w->state) {
      const ClipRect clip = ui_screen_clip();
      const int16_t l = w->rect.left, t = w->rect.top, r = w->rect.right, b = w->rect.bottom;
      ui_line(&clip, (int16_t)(l + 1), (int16_t)(t + 1), (int16_t)(r - 1), (int16_t)(b - 1), 42);
      ui_line(&clip, (int16_t)(r - 1), (int16_t)(t + 1), (int16_t)(l + 1), (int16_t)(b - 1), 42);
    }
  }
  repaint_again(w);
  ui_jitter_pass(w);
}

void ui_paint_small_arrow_up(Widget* w) { paint_small_arrow(w, true); }
void ui_paint_small_arrow_down(Widget* w) { paint_small_arrow(w, false); }
void ui_paint_nothing(Widget*) {}

void ui_draw_triangle_up(int16_t x, int16_t y, int16_t size, uint8_t colour) { triangle(x, y, size, colour, true); }
void ui_draw_triangle_down(int16_t x, int16_t y, int16_t size, uint8_t colour) { triangle(x, y, size, colour, false); }
