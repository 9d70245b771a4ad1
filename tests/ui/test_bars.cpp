// Bars, the number label, the gauge, check boxes and arrow buttons; and every painter on
// widgets that lie partly off screen.
#include <cmath>

#include "tests/ui/ui_fixture.h"

namespace {

using BarTest = UiTest;

// Each painter is called directly and leaves its results in the widget: the clamped value goes
// back into value, and the pixel position of the fill's edge goes into level. The centred bars
// clamp to -maximum..maximum instead of 0..maximum, so -20 of 10 is kept as -10.
TEST_F(BarTest, LevelBarsClampTheirValueAndStoreTheirEdge) {
  make_root(5);
  // rect 100..119 x 100..149: vertical bars fill from the bottom, horizontal ones from the left.
  struct Case {
    UiPaintFn paint;
    float value, maximum, kept;
    // For the vertical bars the edge is 147 - 48 * value / maximum, except that a full bar stops
    // at the top, 100, and not at 99. The horizontal bar runs from 102 by 17 * value / maximum.
    // Fractions are dropped: the last case is 126 - 22.5 = 103.5, stored as 103.
    int16_t level;
  } cases[] = {
      {ui_paint_level_bar, 10.0f, 10.0f, 10.0f, 100},  // full: the edge is the top
      {ui_paint_level_bar, 0.0f, 10.0f, 0.0f, 147},    // empty: bottom - 2
      {ui_paint_level_bar, 5.0f, 10.0f, 5.0f, 123},    // 147 - 48 / 2
      {ui_paint_level_bar, 15.0f, 10.0f, 10.0f, 100},  // above the maximum: written back
      {ui_paint_level_bar, -3.0f, 10.0f, 0.0f, 147},   // below 0: written back as 0
      {ui_paint_level_bar_b, 5.0f, 10.0f, 5.0f, 123},
      {ui_paint_level_bar_d, 10.0f, 10.0f, 10.0f, 119},  // left + 17 + 2
      {ui_paint_level_bar_d, 0.0f, 10.0f, 0.0f, 102},
      {ui_paint_centred_bar, -20.0f, 10.0f, -10.0f, 102},  // 109 - 9 + 2
      {ui_paint_centred_bar, 0.0f, 10.0f, 0.0f, 111},
      {ui_paint_centred_bar_b, 10.0f, 10.0f, 10.0f, 103},  // (124 + 2) - 45 / 2
  };
  for (const Case& c : cases) {
    Widget* w = make(100, 100, 20, 50, c.paint);
    w->value = c.value;
    w->maximum = c.maximum;
    // Cleared so that the check below can only pass if the painter itself asks for the next
    // repaint.
    w->redraw = 0;
    c.paint(w);
    EXPECT_FLOAT_EQ(w->value, c.kept) << c.value;
    EXPECT_EQ(w->level, c.level) << c.value;
    EXPECT_EQ(w->redraw, g_ui_redraw_frames) << "value widgets repaint every frame";
  }
}

TEST_F(BarTest, FullAndEmptyBarsFillTheirRows) {
  make_root(5);
  Widget* w = make(100, 100, 20, 50, ui_paint_level_bar);
  w->maximum = 10.0f;
  w->value = 10.0f;
  ui_paint_level_bar(w);
  // The corners given to count are inclusive: 101..118 is 18 columns and 101..148 is 48 rows.
  // Filling starts one row below the stored edge, so a level of 100 fills from 101 and the empty
  // bar's 147 still fills row 148.
  EXPECT_EQ(count(101, 101, 118, 148, 64), 18 * 48) << "a full bar fills every row from top + 1 to bottom - 1";
  EXPECT_EQ(at(101, 100), 29);
  // The same widget is painted again with nothing erased in between, so the painter has to clear
  // the rows of the full bar itself.
  w->value = 0.0f;
  ui_paint_level_bar(w);
  EXPECT_EQ(count(101, 101, 118, 148, 64), 18) << "an empty one still fills the row bottom - 1";
  EXPECT_EQ(count(101, 101, 118, 147, 0), 18 * 47) << "the rest of the inside is cleared";
}

TEST_F(BarTest, AZeroMaximumDrawsNothingButKeepsRepainting) {
  // The root is painted first to give a known background of colour 5; a bar that drew even one
  // pixel in another colour would lower the count.
  ui_paint_panel(make_root(5));
  for (UiPaintFn paint : {ui_paint_level_bar, ui_paint_level_bar_c, ui_paint_level_bar_e, ui_paint_centred_bar_b}) {
    Widget* w = make(100, 100, 20, 50, paint);
    w->value = 3.0f;
    w->maximum = 0.0f;
    w->redraw = 0;
    paint(w);
    EXPECT_EQ(count(100, 100, 119, 149, 5), 20 * 50) << "not even the frame";
    EXPECT_EQ(w->redraw, g_ui_redraw_frames);
  }
}

// With a maximum of 10, the b bar goes from 64 through 160 to 97 as the value rises, and the c bar
// runs the other way. The e bar is checked at a low and a high value, the centred ones by sign,
// with 133 for exactly zero.
TEST_F(BarTest, ThresholdAndSignColours) {
  make_root(5);
  struct Case {
    UiPaintFn paint;
    float value;
    uint8_t colour;
  } cases[] = {
      {ui_paint_level_bar_b, 1.0f, 64}, {ui_paint_level_bar_b, 5.0f, 160}, {ui_paint_level_bar_b, 9.0f, 97},
      {ui_paint_level_bar_c, 9.0f, 64}, {ui_paint_level_bar_c, 6.0f, 160}, {ui_paint_level_bar_c, 1.0f, 97},
      {ui_paint_level_bar_e, 2.0f, 64}, {ui_paint_level_bar_e, 9.0f, 97},  {ui_paint_centred_bar, 0.0f, 133},
      {ui_paint_centred_bar, 4.0f, 97}, {ui_paint_centred_bar, -4.0f, 64}, {ui_paint_centred_bar_b, -6.0f, 64},
  };
  for (const Case& c : cases) {
    // All cases share one rectangle, so the colours of the case before must be gone from the
    // inside as well.
    Widget* w = make(200, 200, 60, 60, c.paint);
    w->value = c.value;
    w->maximum = 10.0f;
    c.paint(w);
    EXPECT_GT(count(201, 201, 258, 258, c.colour), 0) << c.value;
    for (uint8_t other : {64, 97, 133, 160})
      if (other != c.colour) {
        // The cast makes the message show a number; a uint8_t would be printed as a character.
        EXPECT_EQ(count(202, 202, 257, 257, other), 0) << c.value << " " << (int)other;
      }
  }
}

TEST_F(BarTest, GaugeSegmentsStopAtTheArmsEnd) {
  make_root(5);
  // Static, so that the lambda can read it without a capture; only a lambda without captures
  // converts to a plain function pointer.
  static float velocity[3];
  g_ui_hooks.controlled_velocity = [](float out[3]) {
    for (int i = 0; i < 3; i++) out[i] = velocity[i];
    return true;
  };
  Widget* g = make(100, 100, 201, 201, ui_paint_gauge);  // centre (200, 200), arm half-width 33
  velocity[0] = 99999.0f;                                // far beyond 2500
  velocity[1] = -1250.0f;
  ui_paint_gauge(g);
  EXPECT_EQ(at(200 - 33, 110), 47) << "the outline of the vertical arm";
  // Horizontal arm inset by 3: 103..297, centre 200; the segment stops at 200 + 194 / 2.
  EXPECT_EQ(at(297, 200), 64);
  // The speed is limited to 2500, so the segment ends with the arm at 200 + 97 = 297 and the next
  // pixel stays clear.
  EXPECT_EQ(at(298, 200), 0);
  // Vertical: half the range upward, 194 / 4 = 48.5 rows above the centre, truncated.
  EXPECT_EQ(at(190, 151), 64);
  EXPECT_EQ(at(190, 150), 0);
  // A negative speed fills upward only, so the row just below the centre stays empty.
  EXPECT_EQ(at(190, 201), 0);
}

TEST_F(BarTest, ArrowButtonsAndCheckBoxes) {
  make_root(5);
  Widget* up = make(100, 100, 21, 11, ui_paint_arrow_button);
  ui_paint_arrow_button(up);
  EXPECT_EQ(at(110, 100), 47) << "the apex at the top middle";
  EXPECT_EQ(at(100, 110), 47);
  EXPECT_EQ(at(110, 105), 0) << "an outline on a cleared rectangle";
  up->flags |= WIDGET_HOVER;
  ui_paint_arrow_button(up);
  EXPECT_EQ(at(110, 100), 250);
  // The hover flag is still set from the step before, which makes this the case with both flags.
  up->flags |= WIDGET_PRESSED;
  ui_paint_arrow_button(up);
  EXPECT_EQ(at(110, 100), 249) << "pressed and hovered: pressed wins";
  Widget* left = make(200, 100, 11, 21, ui_paint_arrow_button_d);
  ui_paint_arrow_button_d(left);
  EXPECT_EQ(at(200, 110), 47);
  EXPECT_EQ(at(210, 100), 47);

  Widget* box = make(300, 100, 10, 10, ui_paint_checkbox);
  ui_paint_checkbox(box);
  EXPECT_EQ(count(300, 100, 309, 109, 42), 0);
  box->state = 1;
  ui_paint_checkbox(box);
  // The tick reaches both upper corners of the inside, one pixel in from the box's 300..309.
  EXPECT_EQ(at(301, 101), 42);
  EXPECT_EQ(at(308, 101), 42);

  Widget* small = make(400, 100, 20, 20, ui_paint_small_arrow_down);
  ui_paint_small_arrow_down(small);
  EXPECT_EQ(at(409, 111), 47) << "the apex 2 below the centre";
  EXPECT_EQ(at(405, 107), 47) << "the base 2 above it";
}

TEST_F(BarTest, TheNumberLabelShowsTheWholePart) {
  make_root(5);
  Widget* n = make(100, 100, 60, 20, ui_paint_number, nullptr, ANCHOR_TOP_LEFT, 3);
  n->font = font.cell;
  n->value = 42.9f;
  ui_paint_number(n);
  // x = left + 4; baseline (100 + 119) / 2 + 5 / 2 + 1 = 112.
  EXPECT_EQ(at(104, 112), '4');
  EXPECT_EQ(at(108, 112), '2');
  EXPECT_EQ(count(100, 100, 159, 119, '9'), 0);
  // Converting NaN to an integer is undefined in C++, so the painter has to catch it before taking
  // the whole part.
  n->value = NAN;
  ui_paint_number(n);
  EXPECT_EQ(at(104, 112), '0') << "not a number shows as 0";
}

// Every painter, on widgets reaching past each edge of the back buffer: the sanitizer
// build fails on any write outside it; the parts on screen are still drawn.
TEST_F(BarTest, PaintersClipToTheBackBuffer) {
  Widget* root = make_root(5);
  std::vector<uint8_t> pixels(80 * 60, 150);
  Picture picture{pixels.data(), 80, 60, 0, 0};
  static const char* scroll_text = "Scrolled text runs on and on";
  const UiPaintFn painters[] = {
      ui_paint_frame,          ui_paint_panel,
      ui_paint_picture,        ui_paint_picture_two_state,
      ui_paint_picture_bound,  ui_paint_text,
      ui_paint_text_button,    ui_paint_frame_rate,
      ui_paint_text_centered,  ui_paint_text_centered_lit,
      ui_paint_text_outlined,  ui_paint_text_scroll_ptr,
      ui_paint_level_bar,      ui_paint_level_bar_b,
      ui_paint_level_bar_c,    ui_paint_level_bar_d,
      ui_paint_level_bar_e,    ui_paint_centred_bar,
      ui_paint_centred_bar_b,  ui_paint_number,
      ui_paint_gauge,          ui_paint_arrow_button,
      ui_paint_arrow_button_b, ui_paint_arrow_button_c,
      ui_paint_arrow_button_d, ui_paint_checkbox,
      ui_paint_small_arrow_up, ui_paint_small_arrow_down,
  };
  // On the 640 x 480 screen, the first four places leave a 40 x 30 corner of the widget visible;
  // the last two lie wholly outside, to the left and below.
  const int16_t places[][2] = {{-40, -30}, {600, 450}, {-40, 450}, {600, -30}, {-1000, 200}, {300, 2000}};
  static uint8_t flag = 1;
  g_ui_jitter_ticks = 100;
  for (UiPaintFn paint : painters) {
    for (const auto& p : places) {
      Widget* w = make(p[0], p[1], 80, 60, paint, nullptr, ANCHOR_TOP_LEFT, 9);
      w->picture = &picture;
      w->picture_off = w->picture_on = &picture;
      w->font = font.cell;
      // What text points to depends on the painter: the bound picture reads a flag byte, the
      // scrolling text reads a pointer to the string, and the others read the string itself.
      w->text = paint == ui_paint_picture_bound     ? (const void*)&flag
                : paint == ui_paint_text_scroll_ptr ? (const void*)&scroll_text
                                                    : (const void*)"Text on the edge";
      w->value = 7.0f;
      w->maximum = 10.0f;
      w->state = 1;
      w->flags |= WIDGET_OUTLINED | WIDGET_PRESSED;
      paint(w);
      ui_destroy_widget(w);
    }
  }
  g_ui_jitter_ticks = 0;
  // Wipes what the loop left on the screen, so that colour 5 at (40, 30) proves the picture ends
  // there.
  ui_paint_panel(root);
  // The picture at (-40, -30) shows its bottom-right quarter at the top left of the screen.
  Widget* w = make(-40, -30, 80, 60, ui_paint_picture);
  w->picture = &picture;
  // Column 40 of row 30 is the first picture pixel on screen: at (-40, -30) it lands on (0, 0).
  // The picture points into the vector, so the change shows without setting it up again.
  pixels[(size_t)(30 * 80 + 40)] = 151;
  ui_paint_picture(w);
  EXPECT_EQ(at(0, 0), 151);
  EXPECT_EQ(at(39, 29), 150);
  EXPECT_EQ(at(40, 30), 5);
}

}  // namespace
