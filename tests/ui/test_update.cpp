// The per-frame update driven by the mouse state the window procedure keeps: hover,
// press, drag, click and select; the default tick; repaint counts; the jitter countdown;
// and the reduced pass of the inside view.
#include <string>

#include "tests/ui/ui_fixture.h"

namespace {

// What the hooks and handlers saw, in order.
std::string g_log;
int g_paints;

void log_click(Widget* w) { g_log += "click" + std::to_string(w->x) + " "; }
void log_select(Widget* w) { g_log += "select" + std::to_string(w->x) + " "; }
void log_special(Widget*) { g_log += "special "; }
void count_paint(Widget*) { g_paints++; }

class UpdateTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    g_log.clear();
    g_paints = 0;
    g_ui_hooks.play_sound = [](int16_t id) { g_log += "sound" + std::to_string(id) + " "; };
    g_ui_hooks.tooltip_show = [](Widget* w) { g_log += "tip" + std::to_string(w->help_text) + " "; };
    root = make_root();
  }
  Widget* button(int16_t x, int16_t y, int16_t w = 40, int16_t h = 20) {
    Widget* b = make(x, y, w, h, count_paint);
    b->on_click = log_click;
    b->on_select = log_select;
    return b;
  }
  // A left press and its release where the mouse is, a frame each.
  void click(int x, int y) {
    mouse(x, y, true);
    frame();
    mouse(x, y, false);
    frame();
  }
  Widget* root = nullptr;
};

TEST_F(UpdateTest, HoverStaysOnEmptySpaceAndANewOneDropsWaitingPresses) {
  Widget* a = button(10, 10);
  Widget* b = button(100, 10);
  mouse(20, 20, false);
  frame();
  EXPECT_EQ(g_ui_hover, a);
  EXPECT_TRUE(a->flags & WIDGET_HOVER);
  root->hit_test = ui_hit_never;  // empty space: nothing at all under the mouse
  mouse(300, 300, false);
  frame();
  EXPECT_EQ(g_ui_hover, a) << "the last hover widget stays";
  EXPECT_FALSE(a->flags & WIDGET_HOVER);
  g_left_presses = 2;
  g_left_releases = 1;
  mouse(110, 20, false);
  frame();
  EXPECT_EQ(g_ui_hover, b);
  EXPECT_EQ(g_left_presses, 0) << "presses not yet served are discarded";
  EXPECT_EQ(g_left_releases, 0);
  EXPECT_EQ(g_log, "");
}

TEST_F(UpdateTest, ClickAndSelectReachTheirHandlersThroughTheDefaultTick) {
  Widget* a = button(10, 10);
  mouse(20, 20, false);
  frame();
  mouse(20, 20, true);
  frame();
  EXPECT_TRUE(a->flags & WIDGET_PRESSED);
  EXPECT_EQ(g_log, "sound17 click10 ");
  mouse(20, 20, false);
  frame();
  EXPECT_FALSE(a->flags & WIDGET_PRESSED);
  EXPECT_EQ(g_log, "sound17 click10 select10 ");
}

TEST_F(UpdateTest, OnePressAndOneReleaseAreServedEachFrame) {
  button(10, 10);
  mouse(20, 20, false);
  frame();
  g_left_presses = 2;
  g_left_releases = 2;
  frame();
  EXPECT_EQ(g_log, "sound17 click10 select10 ");
  frame();
  EXPECT_EQ(g_log, "sound17 click10 select10 sound17 click10 select10 ");
  frame();
  EXPECT_EQ(g_log, "sound17 click10 select10 sound17 click10 select10 ");
}

TEST_F(UpdateTest, HelpModeShowsTipsInsteadOfClicking) {
  Widget* tip = button(10, 10);
  tip->help_text = 4;
  Widget* plain = button(100, 10);
  g_ui_help_mode = 1;
  mouse(20, 20, false);
  frame();
  g_left_presses = g_left_releases = 1;
  frame();
  EXPECT_EQ(g_log, "sound17 tip4 ");
  mouse(110, 20, false);
  frame();
  g_left_presses = g_left_releases = 1;
  plain->redraw = 0;
  g_paints = 0;
  frame();
  EXPECT_EQ(g_log, "sound17 tip4 sound17 ") << "no tip and no click: only the sound";
  EXPECT_EQ(g_paints, 1) << "a release in help mode repaints";
  EXPECT_FALSE(plain->flags & (WIDGET_SELECT_PENDING | WIDGET_CLICK_PENDING));
}

TEST_F(UpdateTest, PressingTheRootSetsNoFlagAndPlaysNothing) {
  mouse(300, 300, false);
  frame();
  EXPECT_EQ(g_ui_hover, root);
  click(300, 300);
  EXPECT_EQ(root->flags & (WIDGET_PRESSED | WIDGET_CLICK_PENDING | WIDGET_SELECT_PENDING), 0u);
  EXPECT_EQ(g_log, "");
  // A right press and release there go as the left ones do.
  g_right_releases = 1;
  frame();
  EXPECT_EQ(g_right_releases, 0);
}

// A press on the screen's background is the background's: held and moved onto a button,
// then released there, it neither presses nor clicks the button, and what it left
// behind does not go to the button's next press either.
TEST_F(UpdateTest, APressOnTheBackgroundDraggedOntoAButtonClicksNothing) {
  Widget* b = button(100, 100);
  mouse(300, 300, false);
  frame();
  mouse(300, 300, true);
  frame();
  mouse(110, 110, true);
  frame();
  EXPECT_EQ(g_ui_hover, root) << "the hover stays while the button is held";
  EXPECT_FALSE(b->flags & (WIDGET_PRESSED | WIDGET_CLICK_PENDING));
  mouse(110, 110, false);
  frame();
  EXPECT_EQ(g_ui_hover, b);
  click(110, 110);
  EXPECT_EQ(g_log, "sound17 click100 select100 ") << "one click and one select of its own press";
}

TEST_F(UpdateTest, DraggingFollowsTheMouseAndTheHeldButtonFreezesTheHover) {
  Widget* d = button(100, 100);
  d->flags |= WIDGET_DRAGGABLE;
  Widget* other = button(300, 100);
  mouse(110, 110, false);
  frame();
  mouse(110, 110, true);
  frame();
  g_ui_repaint_request = 0;
  mouse(150, 120, true);
  frame();
  EXPECT_EQ(d->x, 140);
  EXPECT_EQ(d->y, 110);
  EXPECT_TRUE(d->flags & WIDGET_DRAGGING);
  EXPECT_TRUE(g_ui_repaint_request) << "a move repaints everything";
  // The mouse outruns the widget onto another one: the hover stays while the button is held.
  mouse(310, 110, true);
  frame();
  EXPECT_EQ(g_ui_hover, d);
  EXPECT_EQ(d->x, 300);
  mouse(1000, 1000, true);  // the screen's edge stops it
  frame();
  EXPECT_EQ(d->x, 640 - 40 - 1);
  EXPECT_EQ(d->y, 480 - 20 - 1);
  mouse(1000, 1000, false);
  frame();
  EXPECT_FALSE(d->flags & (WIDGET_PRESSED | WIDGET_DRAGGING));
  (void)other;
}

TEST_F(UpdateTest, AGatedWidgetIsNeitherHitNorPaintedButServesItsFlags) {
  uint8_t gate = 0;
  Widget* g = button(10, 10);
  g->flags |= WIDGET_GATED | WIDGET_CLICK_PENDING;
  g->gate = &gate;
  mouse(20, 20, false);
  frame();
  EXPECT_EQ(g_ui_hover, root);
  EXPECT_EQ(g_paints, 0);
  EXPECT_EQ(g_log, "click10 ");
  gate = 1;
  frame();
  EXPECT_EQ(g_paints, 1);
}

TEST_F(UpdateTest, RepaintCountsDecideWhatIsPainted) {
  g_ui_redraw_frames = 2;
  Widget* a = button(10, 10);  // made with a count of 1 (the fixture's reset)
  a->redraw = 2;
  frame();
  frame();
  frame();
  EXPECT_EQ(g_paints, 2) << "a static screen paints only while the count lasts";
  ui_invalidate_all();
  frame();
  frame();
  frame();
  EXPECT_EQ(g_paints, 4) << "a request repaints every widget on both pages";
  a->flags |= WIDGET_HIDE_UNDER_COMMS;
  g_ui_hooks.comms_clip_playing = [] { return true; };
  a->redraw = 2;
  frame();
  EXPECT_EQ(g_paints, 4);
  EXPECT_EQ(a->redraw, 2) << "held under the comms clip, the count is not lowered";
}

TEST_F(UpdateTest, TheDefaultTickServesStatusTextsAndSpecials) {
  g_ui_hooks.script_text = [](int16_t n) { return n == 3 ? "Status three" : (const char*)nullptr; };
  g_ui_hooks.ticker_post = [](const char* text, int32_t ticks) {
    g_log += std::string(text) + "/" + std::to_string(ticks) + " ";
  };
  Widget* a = button(10, 10);
  a->status_text = 3;
  a->on_special = log_special;
  a->flags |= WIDGET_SELECT_PENDING | WIDGET_SPECIAL_PENDING;
  frame();
  EXPECT_EQ(g_log, "Status three/200 select10 special ");
  frame();
  EXPECT_EQ(g_log, "Status three/200 select10 special ") << "each flag is served once";
}

TEST_F(UpdateTest, AWidgetThatDeletesItselfStaysForTheRestOfThePass) {
  static Widget* s_late;
  static bool s_seen_in_list;
  Widget* early = make(0, 0, 5, 5);
  s_late = make(10, 10, 5, 5);
  s_seen_in_list = false;
  early->tick = [](Widget* w) {
    ui_mark_delete(w);
    return (uint8_t)255;
  };
  s_late->tick = [](Widget* w) {
    s_seen_in_list = ui_in_current_list(g_current_screen->list->next);  // the early one
    return ui_widget_default_tick(w);
  };
  frame();
  EXPECT_TRUE(s_seen_in_list);
  EXPECT_FALSE(ui_in_current_list(early));
  EXPECT_TRUE(ui_in_current_list(s_late));
}

TEST_F(UpdateTest, TheJitterCountdownHoldsAndIsBounded) {
  g_frame_ticks = 7;
  g_ui_jitter_ticks = 20;
  frame();
  EXPECT_EQ(g_ui_jitter_ticks, 13);
  g_ui_hooks.jitter_hold = [] { return true; };
  frame();
  EXPECT_EQ(g_ui_jitter_ticks, 13);
  g_ui_jitter_ticks = 1000;
  frame();
  EXPECT_EQ(g_ui_jitter_ticks, 300);
  g_ui_hooks.jitter_hold = nullptr;
  g_ui_jitter_ticks = 3;
  frame();
  EXPECT_EQ(g_ui_jitter_ticks, 0);
}

TEST_F(UpdateTest, WithoutAKeyTableThePassEndsEarly) {
  Widget* a = button(10, 10);
  a->flags |= WIDGET_CLICK_PENDING;
  uint8_t* none = nullptr;
  g_ui_frame_keys = &none;
  frame();
  EXPECT_EQ(g_log, "");
  EXPECT_EQ(g_paints, 0);
}

TEST_F(UpdateTest, TheInsideViewDrawsOnlyTheMainView) {
  static int16_t s_state;
  static bool s_box;
  g_ui_hooks.inside_view = [] { return true; };
  g_ui_hooks.presentation_state = [] { return s_state; };
  g_ui_hooks.view_render = [](Widget*) { g_log += "render "; };
  g_ui_hooks.debrief_draw = [] { g_log += "debrief "; };
  g_ui_hooks.tbox_active = [] { return s_box; };
  g_ui_hooks.tbox_draw = [](int16_t x, int16_t y, int16_t w, int16_t h) {
    g_log +=
        "box" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h) + " ";
    s_box = false;  // the box closes once it has shown its text
  };
  g_ui_hooks.request_end = [] { g_log += "end "; };
  g_ui_hooks.comms_panel_draw = [](Widget*) { g_log += "comms "; };
  g_ui_hooks.paint_message_strip = [](Widget*) { g_log += "strip "; };
  g_ui_hooks.current_contact = [] { return (intptr_t)42; };
  g_ui_hooks.hud_paint_target_panel = [](Widget* p) {
    ui_layout(p, nullptr, nullptr);
    g_log += "panel" + std::to_string(p->user) + "@" + std::to_string(p->rect.left) + "," +
             std::to_string(p->rect.top) + " ";
  };
  Widget* other = button(10, 10);
  other->flags |= WIDGET_CLICK_PENDING;
  g_main_view_widget = make(0, 0, 640, 480, count_paint);
  s_state = 0;
  s_box = true;
  frame();
  EXPECT_EQ(g_log, "render comms box4,10,472,80 strip panel42@240,464 ");
  EXPECT_EQ(g_paints, 0) << "no widget ticks";
  EXPECT_EQ(g_ui_current_widget, g_main_view_widget);
  g_log.clear();
  s_state = 2;
  s_box = true;
  frame();
  EXPECT_EQ(g_log, "render debrief box44,30,592,70 end ");
  g_log.clear();
  s_state = 1;
  frame();
  EXPECT_EQ(g_log, "render debrief ");
}

// The inside view's contact panel keeps its scroll (the marquee of a long name) from frame
// to frame while it shows the same contact, and starts again at another.
TEST_F(UpdateTest, TheInsideViewsContactPanelKeepsItsScrollForItsContact) {
  static intptr_t s_contact;
  g_ui_hooks.inside_view = [] { return true; };
  g_ui_hooks.presentation_state = [] { return (int16_t)0; };
  g_ui_hooks.current_contact = [] { return s_contact; };
  g_ui_hooks.hud_paint_target_panel = [](Widget* p) {
    g_log += std::to_string(p->user) + ":" + std::to_string((int)p->maximum) + " ";
    p->maximum += 5.0f;  // as the marquee steps
  };
  g_main_view_widget = make(0, 0, 640, 480, count_paint);
  for (intptr_t c : {42, 42, 42, 43, 42}) {
    s_contact = c;
    frame();
  }
  EXPECT_EQ(g_log, "42:0 42:5 42:10 43:0 42:0 ");
}

// The view painters a layout or a command gives a widget: the view with its overlays (the
// message box only while it shows text, at the view's top left), the plain view of the
// main scene, and the map cell that draws the designator clipped to itself; a view
// clipped away draws nothing but the plain view, which lays itself out.
TEST_F(UpdateTest, TheViewPaintersDrawTheirOverlaysThePlainSceneAndTheMapCell) {
  static bool s_box;
  g_ui_hooks.view_render = [](Widget*) { g_log += "render "; };
  g_ui_hooks.view_render_plain = [](Widget*) { g_log += "plain "; };
  g_ui_hooks.comms_panel_draw = [](Widget*) { g_log += "comms "; };
  g_ui_hooks.tbox_active = [] { return s_box; };
  g_ui_hooks.tbox_draw = [](int16_t x, int16_t y, int16_t w, int16_t h) {
    g_log +=
        "box" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h) + " ";
  };
  g_ui_hooks.target_box_draw = [] {
    g_log += "designator" + std::to_string(g_clip_rect.left) + "," + std::to_string(g_clip_rect.top) + "," +
             std::to_string(g_clip_rect.right) + "," + std::to_string(g_clip_rect.bottom) + " ";
  };
  Widget* view = make(100, 50, 300, 200, ui_paint_3d_view_overlay);
  Widget* second = make(400, 50, 200, 200, ui_paint_3d_view_overlay);
  s_box = true;
  g_ui_overlays_drawn = 0;
  ui_paint_3d_view_overlay(view);
  EXPECT_EQ(g_log, "render comms box104,60,132,80 ");
  EXPECT_EQ(count(100, 50, 399, 249, 47), 0) << "unframed";
  g_log.clear();
  // One comms panel and one message box: a second view in the same pass shows the world
  // alone, and the next pass draws them again in the first view that paints.
  ui_paint_3d_view_overlay(second);
  EXPECT_EQ(g_log, "render ");
  g_log.clear();
  s_box = false;
  g_ui_overlays_drawn = 0;
  ui_paint_3d_view_overlay(second);
  ui_paint_3d_view_overlay(view);
  EXPECT_EQ(g_log, "render comms render ");
  g_log.clear();
  // A view too narrow to hold the box (a script can make one) shows the world and the
  // comms panel but no box, rather than one of reversed width spilling out of it.
  s_box = true;
  for (int16_t narrow_w : {168, 100, 10}) {
    g_ui_overlays_drawn = 0;
    ui_paint_3d_view_overlay(make(100, 50, narrow_w, 200, ui_paint_3d_view_overlay));
    EXPECT_EQ(g_log, "render comms ") << narrow_w;
    g_log.clear();
  }
  g_ui_overlays_drawn = 0;
  ui_paint_3d_view_overlay(make(100, 50, 169, 200, ui_paint_3d_view_overlay));
  EXPECT_EQ(g_log, "render comms box104,60,1,80 ");
  g_log.clear();
  s_box = false;
  ui_paint_3d_view_plain(view);
  EXPECT_EQ(g_log, "plain ");
  g_log.clear();
  Widget* cell = make(20, 30, 60, 40, ui_paint_map_cell);
  ui_paint_map_cell(cell);
  EXPECT_EQ(g_log, "designator20,30,79,69 ");
  g_log.clear();
  // Clipped away by their parent.
  Widget* box = make(0, 0, 50, 50);
  Widget* hidden_view = make(100, 0, 20, 20, ui_paint_3d_view_overlay, box, ANCHOR_CLIPPED);
  Widget* hidden_cell = make(100, 0, 20, 20, ui_paint_map_cell, box, ANCHOR_CLIPPED);
  ui_paint_3d_view_overlay(hidden_view);
  ui_paint_map_cell(hidden_cell);
  ui_paint_3d_view_plain(hidden_view);
  EXPECT_EQ(g_log, "plain ");
}

TEST_F(UpdateTest, TheBannerClosesItselfAfterItsDelay) {
  static void* s_font_cell;
  s_font_cell = font.cell;
  g_ui_hooks.find_symbol = [](const char* name) {
    return std::string(name) == k_ui_banner_font_symbol ? s_font_cell : nullptr;
  };
  Widget* banner = ui_show_banner("Hello", 6);
  EXPECT_EQ(banner->font, font.cell);
  EXPECT_EQ(banner->w, 480);
  frame();
  ui_layout(banner, nullptr, nullptr);
  EXPECT_EQ(banner->rect.left, 80);
  EXPECT_EQ(banner->rect.top, 215);
  EXPECT_EQ(at(80 + 1, 215 + 1), 0) << "painted: the panel's colour 0";
  frame();
  frame();
  EXPECT_TRUE(ui_in_current_list(banner));
  frame();
  EXPECT_FALSE(ui_in_current_list(banner));
}

}  // namespace
