// The widget pool and manager: slots, creation, clones and their mailboxes, destruction
// and the sweep, close messages, the z-order, repaint requests and hit tests.
#include "tests/ui/ui_fixture.h"

namespace {

using WidgetTest = UiTest;

TEST_F(WidgetTest, CreationFillsTheRecordAndTheFirstWidgetIsTheRoot) {
  Widget* root = make_root();
  EXPECT_EQ(g_ui_root, root);
  EXPECT_EQ(g_current_screen->root, root);
  EXPECT_EQ(pool_index(&g_widgets, root), 1u) << "after a reset the first slot taken is the one after the cursor";
  Widget* a = make(10, 10, 50, 20);
  EXPECT_EQ(g_ui_root, root) << "only the first widget of a screen is its root";
  EXPECT_EQ(a->flags, (uint32_t)WIDGET_IN_USE);
  EXPECT_EQ(a->hit_test, ui_hit_rect);
  EXPECT_EQ(a->status_text, -1);
  EXPECT_EQ(a->help_text, -1);
  EXPECT_EQ(a->redraw, g_ui_redraw_frames);
  EXPECT_NE(a->mailbox, 0u) << "a widget with a tick has a mailbox";
  Widget* plain = ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, nullptr, ui_paint_panel, 0, 0, 5, 5, 0);
  EXPECT_EQ(plain->mailbox, 0u) << "one without a tick has none";
  EXPECT_EQ(g_ui_last_widget, plain);
  EXPECT_EQ(list(), (std::vector<Widget*>{root, a, plain})) << "each new widget goes on top";

  Widget* anchored = make(3, 4, 10, 10, ui_paint_panel, nullptr, ANCHOR_WIDGET);
  EXPECT_EQ(anchored->parent, nullptr);
  EXPECT_EQ(anchored->anchor_widget, plain) << "anchor mode 4 without a widget takes the last one made";
  Widget* anchored2 = make(3, 4, 10, 10, ui_paint_panel, a, ANCHOR_WIDGET);
  EXPECT_EQ(anchored2->parent, nullptr);
  EXPECT_EQ(anchored2->anchor_widget, a);
}

TEST_F(WidgetTest, ThePoolWrapsFromTheCursorAndAFullPoolGivesTheSpare) {
  std::vector<Widget*> made;
  for (uint32_t i = 0; i < UI_WIDGETS; i++) made.push_back(make(0, 0, 1, 1));
  EXPECT_EQ(pool_index(&g_widgets, made.back()), 0u) << "the search wraps to slot 0 last";
  Widget* spare = make(0, 0, 1, 1);
  EXPECT_EQ(spare, &g_ui_spare_widget);
  EXPECT_FALSE(ui_in_current_list(spare)) << "the spare belongs to no list";
  spare->x = 99;  // callers that do not check can write to it harmlessly
  EXPECT_EQ(ui_clone_widget(made[3]), nullptr);
  // The cursor's own slot is never examined: freeing only that one leaves the pool full.
  ASSERT_EQ(ui_destroy_widget(made.back()), made.back());
  EXPECT_EQ(make(0, 0, 1, 1), &g_ui_spare_widget);
  ASSERT_EQ(ui_destroy_widget(made[100]), made[100]);
  EXPECT_EQ(make(0, 0, 1, 1), made[100]);
  EXPECT_EQ(make(0, 0, 1, 1), made.back()) << "the old cursor slot is found once the cursor moved on";
  EXPECT_EQ(ui_destroy_widget(spare), nullptr) << "the spare is not in use";
}

TEST_F(WidgetTest, ACloneWithATickGetsAMailboxOfItsOwn) {
  make_root();
  Widget* a = make(10, 10, 40, 20);
  Widget* copy = ui_clone_widget(a);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->x, a->x);
  EXPECT_EQ(copy->paint, a->paint);
  EXPECT_EQ(copy->next, nullptr);
  EXPECT_EQ(list().back(), copy);
  EXPECT_NE(copy->mailbox, a->mailbox);
  EXPECT_NE(copy->mailbox, 0u);
  // The original goes; a newcomer may then take the freed key. Closing it must not reach
  // the surviving copy.
  ui_destroy_widget(a);
  Widget* newcomer = make(0, 0, 5, 5);
  ui_post_close_tree(newcomer, 0);
  frame();
  EXPECT_TRUE(ui_in_current_list(copy));
  EXPECT_FALSE(ui_in_current_list(newcomer));

  Widget* plain = ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, nullptr, ui_paint_panel, 0, 0, 5, 5, 0);
  EXPECT_EQ(ui_clone_widget(plain)->mailbox, 0u);
}

TEST_F(WidgetTest, CloningAViewPainterCountsTheView) {
  static int registered, counted;
  registered = counted = 0;
  g_ui_hooks.view3d_register = [](Widget*) { registered++; };
  g_ui_hooks.view3d_count_add = [] { counted++; };
  g_ui_view_painters[1] = ui_paint_nothing;  // stands for a view painter
  make_root();
  Widget* view = make(0, 0, 100, 100, ui_paint_nothing);
  EXPECT_EQ(registered, 1);
  ui_clone_widget(view);
  EXPECT_EQ(registered, 1) << "a clone is counted, not registered";
  EXPECT_EQ(counted, 1);
}

TEST_F(WidgetTest, CloneTreeCopiesOneLevelOfChildren) {
  make_root();
  Widget* t = make(10, 10, 100, 100);
  Widget* c1 = make(1, 1, 10, 10, ui_paint_panel, t);
  Widget* grand = make(1, 1, 5, 5, ui_paint_panel, c1);
  Widget* c2 = make(20, 1, 10, 10, ui_paint_panel, t);
  size_t before = list().size();
  Widget* copy = ui_clone_widget_tree(g_current_screen, t);
  std::vector<Widget*> l = list();
  ASSERT_EQ(l.size(), before + 3);
  EXPECT_EQ(l[before], copy);
  EXPECT_EQ(l[before + 1]->parent, copy);
  EXPECT_EQ(l[before + 1]->x, c1->x);
  EXPECT_EQ(l[before + 2]->parent, copy);
  EXPECT_EQ(l[before + 2]->x, c2->x);
  (void)grand;
}

TEST_F(WidgetTest, DestroyAndSweep) {
  Widget* root = make_root();
  Widget* a = make(10, 10, 40, 20);
  Widget* b = make(20, 20, 40, 20);
  Widget* child = make(1, 1, 5, 5, ui_paint_panel, a);
  g_ui_hover = a;
  g_ui_repaint_request = 0;
  EXPECT_EQ(ui_destroy_widget(a), a);
  EXPECT_EQ(g_ui_hover, nullptr);
  EXPECT_FALSE(a->flags & WIDGET_IN_USE);
  EXPECT_TRUE(g_ui_repaint_request);
  EXPECT_EQ(child->parent, a) << "children are not touched";
  EXPECT_EQ(ui_destroy_widget(a), nullptr) << "not in use";
  // The last widget made, the main view and the running widget let go of a freed slot: a
  // widget anchored to "the last one made" afterwards anchors to nothing, not to the dead one.
  Widget* last = make(5, 5, 10, 10);
  g_main_view_widget = g_ui_current_widget = last;
  ASSERT_EQ(g_ui_last_widget, last);
  EXPECT_EQ(ui_destroy_widget(last), last);
  EXPECT_EQ(g_ui_last_widget, nullptr);
  EXPECT_EQ(g_main_view_widget, nullptr);
  EXPECT_EQ(g_ui_current_widget, nullptr);
  Widget* anchored = make(3, 4, 10, 10, ui_paint_panel, nullptr, ANCHOR_WIDGET);
  EXPECT_EQ(anchored->anchor_widget, nullptr);
  ui_destroy_widget(anchored);
  // A widget of another screen is not destroyed from this one.
  UiScreen other{};
  UiScreen* mine = g_current_screen;
  g_current_screen = &other;
  g_ui_hover = b;
  EXPECT_EQ(ui_destroy_widget(b), nullptr);
  EXPECT_EQ(g_ui_hover, nullptr) << "the hover pointer is cleared all the same";
  g_current_screen = mine;
  EXPECT_TRUE(b->flags & WIDGET_IN_USE);
  ui_mark_delete(b);
  ui_mark_delete(child);
  ui_sweep_deleted();
  EXPECT_EQ(list(), (std::vector<Widget*>{root}));
  // The root goes the same way, and takes the root pointers with it: the next widget
  // made on the screen is its root.
  EXPECT_EQ(g_ui_root, root);
  ui_mark_delete(root);
  ui_sweep_deleted();
  EXPECT_EQ(g_current_screen->root, nullptr);
  EXPECT_EQ(g_ui_root, nullptr);
  Widget* next = make(0, 0, 320, 200);
  EXPECT_EQ(g_current_screen->root, next);
  EXPECT_EQ(g_ui_root, next);
}

TEST_F(WidgetTest, CloseMessagesEndTheTreeWhenTheyFallDue) {
  Widget* root = make_root();
  Widget* panel = make(10, 10, 100, 100);
  Widget* kid = make(1, 1, 10, 10, ui_paint_panel, panel);
  Widget* grandkid = make(1, 1, 5, 5, ui_paint_panel, kid);
  ui_post_close_tree(panel, 10);
  for (int i = 0; i < 4; i++) frame();  // 8 ticks
  EXPECT_EQ(list().size(), 4u);
  frame();
  frame();
  EXPECT_EQ(list(), (std::vector<Widget*>{root, grandkid})) << "the direct children close with it, no deeper";
}

TEST_F(WidgetTest, RaiseMovesTheWholeTopLevelTree) {
  Widget* root = make_root();
  Widget* a = make(0, 0, 10, 10);
  Widget* a1 = make(0, 0, 5, 5, ui_paint_panel, a);
  Widget* a11 = make(0, 0, 2, 2, ui_paint_panel, a1);
  Widget* b = make(0, 0, 10, 10);
  Widget* c = make(0, 0, 10, 10);
  ui_raise(a11);
  EXPECT_EQ(list(), (std::vector<Widget*>{root, b, c, a, a1, a11}));
  ui_raise(a);
  EXPECT_EQ(list(), (std::vector<Widget*>{root, b, c, a, a1, a11})) << "already on top";
  ui_raise(b);
  EXPECT_EQ(list(), (std::vector<Widget*>{root, c, a, a1, a11, b}));
}

TEST_F(WidgetTest, RepaintRequestsReachTheRightWidgets) {
  Widget* root = make_root();
  Widget* low = make(0, 0, 50, 50);
  Widget* mid = make(40, 40, 50, 50);
  Widget* kid = make(100, 100, 5, 5, ui_paint_panel, mid);  // far away, but a child
  Widget* high = make(80, 80, 50, 50);
  Widget* apart = make(300, 300, 20, 20);
  for (Widget* w : list()) ui_layout(w, nullptr, nullptr);
  auto clear = [&] {
    for (Widget* w : list()) w->redraw = 0;
  };
  g_ui_redraw_frames = 2;
  clear();
  ui_invalidate_overlapping(mid);
  EXPECT_EQ(mid->redraw, 2);
  EXPECT_EQ(kid->redraw, 2);
  EXPECT_EQ(high->redraw, 2);
  EXPECT_EQ(low->redraw, 0) << "below: not asked";
  EXPECT_EQ(apart->redraw, 0);
  clear();
  // Below mid: low and the root. The root repaints the whole screen, so everything over
  // it repaints as well (a closing message box wiped the cockpit's lamps and buttons).
  ui_invalidate_below(mid);
  EXPECT_EQ(mid->redraw, 2);
  EXPECT_EQ(low->redraw, 2);
  EXPECT_EQ(root->redraw, 2);
  EXPECT_EQ(high->redraw, 2);
  EXPECT_EQ(kid->redraw, 2);
  EXPECT_EQ(apart->redraw, 2);
  // Without a root under them, only what lies over low (mid's neighbour below) repaints.
  root->rect = ClipRect{0, 0, 0, 0};
  clear();
  ui_invalidate_below(mid);
  EXPECT_EQ(low->redraw, 2);
  EXPECT_EQ(high->redraw, 0) << "over mid, not over low";
  EXPECT_EQ(apart->redraw, 0);
  ui_layout(root, nullptr, nullptr);
  clear();
  ui_invalidate_with_children(mid);
  EXPECT_EQ(kid->redraw, 2);
  EXPECT_EQ(high->redraw, 0);
}

TEST_F(WidgetTest, OverlapAndTheWidgetAtTheCentre) {
  struct Case {
    ClipRect a, b;
    bool overlap;
  } cases[] = {
      {{0, 0, 10, 10}, {10, 10, 20, 20}, true},  // a shared corner pixel
      {{0, 0, 10, 10}, {11, 0, 20, 10}, false},
      {{0, 0, 10, 10}, {0, 11, 10, 20}, false},
      {{5, 5, 6, 6}, {0, 0, 20, 20}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui_rects_overlap(&c.a, &c.b) != 0, c.overlap);
    EXPECT_EQ(ui_rects_overlap(&c.b, &c.a) != 0, c.overlap);
  }
  make_root();
  Widget* target = make(100, 100, 50, 50);
  Widget* top_target = make(120, 120, 50, 50);
  Widget* dragged = make(130, 130, 11, 11);
  Widget* above = make(0, 0, 10, 10);
  for (Widget* w : list()) ui_layout(w, nullptr, nullptr);
  EXPECT_EQ(ui_find_widget_at_centre(dragged), top_target) << "the topmost other one";
  (void)target;
  (void)above;
  EXPECT_NE(ui_find_widget_at_centre(above), above) << "never the widget itself";
}

TEST_F(WidgetTest, HitTestsExcludeTheBorderAndHonourTheGate) {
  make_root();
  Widget* w = make(10, 20, 30, 40);  // rect 10..39 x 20..59
  struct {
    int x, y;
    bool hit;
  } cases[] = {{10, 30, false}, {11, 30, true}, {38, 58, true}, {39, 30, false}, {20, 59, false}, {20, 20, false}};
  for (auto& c : cases) EXPECT_EQ(ui_hit_rect(w, c.x, c.y) != 0, c.hit) << c.x << "," << c.y;
  uint8_t gate = 0;
  w->flags |= WIDGET_GATED;
  w->gate = &gate;
  EXPECT_EQ(ui_hit_rect(w, 20, 30), 0);
  gate = 1;
  EXPECT_EQ(ui_hit_rect(w, 20, 30), 255);
  EXPECT_EQ(ui_hit_never(w, 20, 30), 0);
}

}  // namespace
