// Layout by anchor chains, clamping to the screen, and the basic painters.
#include "tests/ui/ui_fixture.h"

namespace {

using LayoutTest = UiTest;

// Returns a copy of the fresh rectangle. The call also refreshes w->rect, which widgets anchored
// to w by ANCHOR_WIDGET read later.
ClipRect laid_out(Widget* w) {
  ui_layout(w, nullptr, nullptr);
  return w->rect;
}
// Right and bottom edges are inclusive: a widget 30 wide at x = 10 ends at 39, not 40.
bool same(const ClipRect& a, const ClipRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// With no parent the reference is the 640 x 480 screen. Right and bottom anchors measure the
// offset inwards: x = 10 puts the right edge at 639 - 10 = 629, so a width of 30 starts at 600.
// Centring halves the size in integers, then adds the offset: 320 - 50 - 5 = 265.
TEST_F(LayoutTest, AnchorModesPlaceInTheReference) {
  make_root();
  struct Case {
    int16_t anchor, x, y, w, h;
    ClipRect expect;
  } cases[] = {
      {ANCHOR_TOP_LEFT, 10, 20, 30, 40, {10, 20, 39, 59}},
      {ANCHOR_TOP_RIGHT, 0, 5, 30, 40, {610, 5, 639, 44}},  // x = 0: right edge on the reference's
      {ANCHOR_BOTTOM_LEFT, 3, 0, 30, 40, {3, 440, 32, 479}},
      {ANCHOR_BOTTOM_RIGHT, 10, 10, 30, 40, {600, 430, 629, 469}},
      {ANCHOR_CENTRE, 0, 0, 101, 51, {270, 215, 370, 265}},  // 320 - 50, 240 - 25
      {ANCHOR_CENTRE, -5, 7, 100, 50, {265, 222, 364, 271}},
      {ANCHOR_CLIPPED, 4, 4, 10, 10, {4, 4, 13, 13}},  // no parent: nothing to clip to
      {99, 4, 4, 10, 10, {0, 0, 9, 9}},                // unknown modes add nothing
  };
  for (const Case& c : cases) {
    Widget* w = make(c.x, c.y, c.w, c.h, ui_paint_panel, nullptr, c.anchor);
    // Starting at -1, a value no case expects, shows that ui_layout really wrote both outputs.
    int16_t ox = -1, oy = -1;
    EXPECT_EQ(ui_layout(w, &ox, &oy), 255);
    EXPECT_TRUE(same(w->rect, c.expect)) << "anchor " << c.anchor << ": " << w->rect.left << "," << w->rect.top << ","
                                         << w->rect.right << "," << w->rect.bottom;
    EXPECT_EQ(ox, c.expect.left);
    EXPECT_EQ(oy, c.expect.top);
  }
}

TEST_F(LayoutTest, ChainsAddEachAncestorInItsOwnReference) {
  make_root();
  Widget* panel = make(10, 10, 200, 100, ui_paint_panel, nullptr, ANCHOR_BOTTOM_RIGHT);  // 430..629 x 370..469
  Widget* kid = make(5, 5, 20, 10, ui_paint_panel, panel, ANCHOR_TOP_RIGHT);             // in the panel's 200 wide
  // The offset runs in from the panel's right edge: 200 - 20 - 5 = 175, added to the panel's left
  // of 430.
  EXPECT_TRUE(same(laid_out(kid), ClipRect{430 + 175, 375, 430 + 194, 384}));
  Widget* centred = make(0, 0, 21, 11, ui_paint_panel, panel, ANCHOR_CENTRE);
  EXPECT_TRUE(same(laid_out(centred), ClipRect{430 + 90, 370 + 45, 430 + 110, 370 + 55}));
  // Anchor mode 4 takes the anchor widget's last rectangle and walks no chain.
  Widget* tag = make(2, -3, 8, 8, ui_paint_panel, kid, ANCHOR_WIDGET);
  // Offsets count from kid's top left at 605, 375: 605 + 2 = 607 and 375 - 3 = 372. This needs
  // kid's rectangle from the laid_out call above.
  EXPECT_TRUE(same(laid_out(tag), ClipRect{607, 372, 614, 379}));
  kid->x = 50;  // kid moves, but until it is laid out again its old rectangle counts
  EXPECT_TRUE(same(laid_out(tag), ClipRect{607, 372, 614, 379}));
  // An ancestor with mode 4 in a chain adds nothing.
  Widget* under_tag = make(1, 1, 2, 2, ui_paint_panel, tag);
  // The child lands at 1, 1 on the screen although tag itself sits at 607, 372.
  EXPECT_TRUE(same(laid_out(under_tag), ClipRect{1, 1, 2, 2}));
}

// The rectangle is placed first and then cut to the parent. At x = 48 it spans 148..167 and keeps
// columns 148 and 149, just enough to show; at x = 49 only column 149 is left, so it counts as
// invisible.
TEST_F(LayoutTest, ClippedChildrenStayInTheirParent) {
  make_root();
  Widget* parent = make(100, 100, 50, 40);  // 100..149 x 100..139
  struct Case {
    int16_t x, y, w, h;
    bool visible;
    ClipRect expect;
  } cases[] = {
      {10, 10, 20, 10, true, {110, 110, 129, 119}},
      {-5, 30, 20, 20, true, {100, 130, 114, 139}},  // cut on the left and bottom; outputs follow
      {40, -8, 30, 10, true, {140, 100, 149, 101}},
      {-50, 0, 20, 10, false, {}},  // entirely outside
      {60, 0, 20, 10, false, {}},
      {48, 0, 20, 10, true, {148, 100, 149, 109}},
      {49, 0, 20, 10, false, {}},  // narrower than two pixels after clipping
  };
  for (const Case& c : cases) {
    Widget* w = make(c.x, c.y, c.w, c.h, ui_paint_panel, parent, ANCHOR_CLIPPED);
    // Read only in the visible branch, so the test asks nothing of the outputs for a hidden
    // widget.
    int16_t ox, oy;
    uint8_t shown = ui_layout(w, &ox, &oy);
    EXPECT_EQ(shown != 0, c.visible) << c.x << "," << c.y;
    if (c.visible) {
      EXPECT_TRUE(same(w->rect, c.expect)) << c.x << "," << c.y;
      EXPECT_EQ(ox, c.expect.left);
      EXPECT_EQ(oy, c.expect.top);
    } else {
      w->redraw = 1;
      // Blanked to 0 so that any other colour the painter wrote would lower the count below.
      screen.assign(screen.size(), 0);
      ui_paint_panel(w);
      EXPECT_EQ(count(0, 0, W - 1, H - 1, 0), W * H) << "an invisible widget paints nothing";
      // The point lies inside the parent, so a hit cannot be ruled out by the parent's bounds.
      EXPECT_EQ(ui_hit_rect(w, 120, 105), 0);
    }
  }
}

// The limit is 639 - 50 = 589 across and 479 - 50 = 429 down, one less than would still fit: 590
// would end exactly at 639, yet it is pulled back to 589. The clamp changes the widget's offset, x
// and y.
TEST_F(LayoutTest, ClampKeepsTheOffsetOnScreen) {
  make_root();
  struct {
    int16_t x, y, ex, ey;
  } cases[] = {{-5, -9, 0, 0}, {600, 10, 639 - 50, 10}, {589, 429, 589, 429}, {590, 430, 589, 429}, {10, 470, 10, 429}};
  for (auto& c : cases) {
    Widget* w = make(c.x, c.y, 50, 50);
    ui_clamp_to_screen(w);
    EXPECT_EQ(w->x, c.ex) << c.x;
    EXPECT_EQ(w->y, c.ey) << c.y;
  }
}

TEST_F(LayoutTest, FramesAndPanels) {
  // Colour 5 is the backdrop for the whole test: a pixel still at 5 was not touched by a later
  // painter.
  Widget* root = make_root(5);
  ui_paint_panel(root);
  EXPECT_EQ(count(0, 0, W - 1, H - 1, 5), W * H) << "the root is filled to its edges with no frame";
  Widget* p = make(10, 10, 20, 10, ui_paint_panel, nullptr, ANCHOR_TOP_LEFT, 7);
  ui_paint_panel(p);
  EXPECT_EQ(at(10, 10), 5) << "the corners are not drawn";
  EXPECT_EQ(at(29, 19), 5);
  EXPECT_EQ(at(11, 10), 24);
  EXPECT_EQ(at(10, 18), 24);
  EXPECT_EQ(at(28, 19), 24);
  // The widget covers 10..29 x 10..19, so inside its one pixel frame 18 x 8 pixels hold the fill.
  EXPECT_EQ(count(11, 11, 28, 18, 7), 18 * 8);
  p->flags |= WIDGET_HOVER;
  ui_paint_panel(p);
  EXPECT_EQ(at(11, 10), 29);
  // The hover flag is still set, so the painter has to choose between the two frame colours.
  p->flags |= WIDGET_PRESSED;
  ui_paint_panel(p);
  EXPECT_EQ(at(11, 10), 47) << "pressed wins";
  Widget* f = make(100, 100, 5, 5, ui_paint_frame, nullptr, ANCHOR_TOP_LEFT, 0);
  ui_paint_frame(f);
  EXPECT_EQ(at(101, 100), 47) << "colour 0 frames in 47";
  EXPECT_EQ(at(102, 102), 5) << "a frame does not fill";
}

TEST_F(LayoutTest, PicturePaintersResizeAndChooseTheirPicture) {
  make_root(5);
  std::vector<uint8_t> off(12, 100), on(12, 200);
  Picture poff{off.data(), 4, 3, 0, 0}, pon{on.data(), 4, 3, 0, 0};
  // Made 1 x 1 so that the 4 x 3 checked below can only come from the picture.
  Widget* w = make(50, 60, 1, 1, ui_paint_picture);
  w->picture = &poff;
  ui_paint_picture(w);
  EXPECT_EQ(w->w, 4);
  EXPECT_EQ(w->h, 3);
  EXPECT_EQ(count(50, 60, 53, 62, 100), 12);
  Widget* two = make(10, 10, 4, 3, ui_paint_picture_two_state);
  two->picture_off = &poff;
  two->picture_on = &pon;
  ui_paint_picture_two_state(two);
  EXPECT_EQ(at(10, 10), 100);
  two->flags |= WIDGET_PRESSED;
  ui_paint_picture_two_state(two);
  // The last pixel of the 4 x 3 picture, so the whole of it was replaced.
  EXPECT_EQ(at(13, 12), 200);
  uint8_t flag = 0;
  Widget* bound = make(20, 20, 4, 3, ui_paint_picture_bound);
  bound->picture_off = &poff;
  bound->picture_on = &pon;
  // Here text points at a flag byte, not a string. The painter reads it at each paint, so changing
  // the byte switches the picture without touching the widget; the byte must outlive its use.
  bound->text = &flag;
  ui_paint_picture_bound(bound);
  EXPECT_EQ(at(20, 20), 100);
  flag = 1;
  ui_paint_picture_bound(bound);
  EXPECT_EQ(at(20, 20), 200);
}

TEST_F(LayoutTest, TextLabelsAndButtons) {
  ui_paint_panel(make_root(5));
  Widget* label = make(100, 100, 60, 20, ui_paint_text);
  label->font = font.cell;
  label->text = "Hi";
  ui_paint_text(label);
  // x = left + 2; the baseline at top + h / 2 + height('A') / 2 = 100 + 10 + 2: glyph rows 108..112.
  EXPECT_EQ(at(102, 108), 'H');
  EXPECT_EQ(at(102, 107), 0) << "the inside is cleared to 0";
  // The fixture's glyphs are filled with their own character code and advance 4 pixels, so the
  // second letter starts at 102 + 4.
  EXPECT_EQ(at(106, 112), 'i');
  EXPECT_EQ(at(100, 100), 5) << "the border is left alone";

  UiTestFont hover_font;
  // One value for every glyph makes the menu font distinguishable from the button font, whose 'A'
  // paints as 65.
  for (auto& p : hover_font.pixels) std::fill(p->begin(), p->end(), (uint8_t)77);
  g_font_menu = &hover_font.font;
  Widget* button = make(200, 100, 60, 20, ui_paint_text_button);
  button->text = "A";
  ui_paint_text_button(button);
  EXPECT_EQ(at(202, 108), 'A') << "in the button font";
  button->flags |= WIDGET_HOVER;
  ui_paint_text_button(button);
  EXPECT_EQ(at(202, 108), 77) << "in the menu font under the mouse";
}

TEST_F(LayoutTest, CentredAndScrolledTexts) {
  make_root(5);
  Widget* c = make(100, 100, 41, 21, ui_paint_text_centered, nullptr, ANCHOR_TOP_LEFT, 3);
  c->font = font.cell;
  c->text = "AB";  // 8 wide
  ui_paint_text_centered(c);
  // x = 120 - 4; baseline (100 + 120) / 2 + 9 / 2 = 114.
  EXPECT_EQ(at(116, 114), 'A');
  EXPECT_EQ(at(116, 110), 'A');
  EXPECT_EQ(at(120, 114), 'B');
  EXPECT_EQ(at(105, 105), 3) << "on the panel";
  c->text = "AB";
  c->paint = ui_paint_text_centered_lit;
  ui_paint_text_centered_lit(c);
  EXPECT_EQ(at(116, 100 + 9 + 2), 246) << "lit text in 246, baseline under the top";

  static const char* text = "ABCDEF";
  Widget* s = make(200, 200, 60, 30, ui_paint_text_scroll_ptr, nullptr, ANCHOR_TOP_LEFT, 3);
  s->font = font.cell;
  // The scroll painter takes the address of a string pointer, one level more than the other text
  // painters.
  s->text = &text;
  s->maximum = 2.7f;  // from the third character
  ui_paint_text_scroll_ptr(s);
  // 2.7 is cut to 2, so the two characters before 'C' are skipped and it starts 4 pixels in from
  // the left.
  EXPECT_EQ(at(204, 200 + 9 + 4), 'C');
  s->maximum = 5000.0f;  // past the end: nothing is read beyond the text
  ui_paint_text_scroll_ptr(s);
  // The full 58 x 28 inside is back to the panel colour, so the earlier text was cleared too.
  EXPECT_EQ(count(201, 201, 258, 228, 3), 58 * 28);
}

TEST_F(LayoutTest, TheJitterPassKeepsRepaintingWhileItRuns) {
  make_root(5);
  Widget* p = make(10, 10, 50, 50, ui_paint_picture_two_state);
  p->redraw = 0;
  g_ui_jitter_ticks = 9;  // amplitude 0: nothing moves, but the widget repaints
  ui_paint_picture_two_state(p);
  EXPECT_EQ(p->redraw, g_ui_redraw_frames);
  g_ui_jitter_ticks = 0;
  // Reset because the jittering paint raised the count; with the countdown at 0 the painter must
  // leave it alone, or a still widget would repaint forever.
  p->redraw = 0;
  ui_paint_picture_two_state(p);
  EXPECT_EQ(p->redraw, 0);
}

}  // namespace
