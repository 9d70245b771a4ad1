// The ship-systems screen's logic on the cockpit's fixture with the game's 35 systems:
// the selection keys and their wraps, the group steps, the pick of the smallest piece
// under the pointer (and of nothing behind a switched-off filter), the priority swap, and
// a label dragged from a group list and dropped on a repair slot, which then repairs it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "app/app.h"
#include "app/input.h"
#include "cockpit/readouts.h"
#include "cockpit/sysview.h"
#include "cockpit/vector.h"
#include "scene/lwo.h"
#include "tests/cockpit/hud_fixture.h"
#include "ui/widget.h"
#include "world/shipsys.h"

namespace {

// A heap outline map of one rectangle, numbered.
OutlineMap* rect_map(float x, float y, float w, float h) {
  OutlineMap* m = static_cast<OutlineMap*>(calloc(1, sizeof(OutlineMap)));
  m->point_count = m->edge_count = 4;
  m->points = static_cast<float(*)[3]>(calloc(4, sizeof(float[3])));
  m->edges = static_cast<uint16_t(*)[2]>(calloc(4, sizeof(uint16_t[2])));
  const float px[4] = {x, x + w, x + w, x}, py[4] = {y, y, y + h, y + h};
  for (int i = 0; i < 4; i++) {
    m->points[i][0] = px[i], m->points[i][1] = py[i];
    m->edges[i][0] = uint16_t(i), m->edges[i][1] = uint16_t((i + 1) % 4);
  }
  outline_number_edges(m);
  return m;
}

class Sysview : public hud_test::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    shipsys_init();
    craft = thing(nullptr, {0, 0, 0});
    g_systems_craft = g_player_craft = g_controlled_object = craft;
    shipsys_restore();
    g_vec_root = VectorNode{};
    g_vec_selected = nullptr;
    g_vec_filter = 0xFFFF;
    g_vec_view_x = g_vec_view_y = 0.0f;
    g_vec_view_span = 300.0f;
    g_sysview_selected = nullptr;
    g_sysview_group = 1;
    for (int i = 0; i < 5; i++) g_sysview_group_bits[i] = uint16_t(2 << i);
    for (uint8_t& p : g_repair_slot_pinned) p = 0;
    for (RepairSlot& s : g_repair_slots) s.system = nullptr;
  }
  void TearDown() override {
    for (ShipSystem& s : g_ship_systems) s.display_node = nullptr;
    for (VectorNode* n : nodes) {
      lwo_map_free(static_cast<OutlineMap*>(n->shape));
      mem_free(n);
    }
    g_vec_root = VectorNode{};
    g_vec_selected = nullptr;
    g_sysview_selected = nullptr;
    g_systems_craft = g_player_craft = nullptr;
    HudTest::TearDown();
  }
  // The system's schematic node: a rectangle in map units, in its group's filter bit.
  VectorNode* shape(int record, float x, float y, float w, float h) {
    ShipSystem* s = &g_ship_systems[size_t(record)];
    VectorNode* n = vec_node_new(rect_map(x, y, w, h), 36);
    nodes.push_back(n);
    n->item = s;
    n->filter = uint16_t(2 << (s->subkind - 1));
    s->display_node = n;
    vec_node_append_child(&g_vec_root, n);
    outline_centre(n);
    return n;
  }
  ShipSystem* at(int p) { return g_shipsys_order[size_t(p)]; }
  int position(const ShipSystem* s) {
    for (int i = 0; i < SHIPSYS_COUNT; i++)
      if (g_shipsys_order[size_t(i)] == s) return i;
    return -1;
  }
  std::vector<ShipSystem*> group(int g) {
    std::vector<ShipSystem*> out;
    for (int i = 0; i < SHIPSYS_COUNT; i++)
      if (at(i)->subkind == g) out.push_back(at(i));
    return out;
  }
  WorldObject* craft = nullptr;
  std::vector<VectorNode*> nodes;
};

TEST_F(Sysview, SelectionStepsWrapAtTheOrdersAndTheGroupsEnds) {
  g_sysview_selected = at(SHIPSYS_COUNT - 1);
  sysview_select_next(nullptr);
  EXPECT_EQ(g_sysview_selected, at(0)) << "next from the last position";
  sysview_select_prev(nullptr);
  EXPECT_EQ(g_sysview_selected, at(SHIPSYS_COUNT - 1)) << "previous from position 0";

  const std::vector<ShipSystem*> g1 = group(1), g4 = group(4), g5 = group(5);
  ASSERT_EQ(g1.size(), 10u);
  ASSERT_EQ(g5.size(), 3u);
  g_sysview_selected = g1.back();
  sysview_select_next_in_group(nullptr);
  EXPECT_EQ(g_sysview_selected, g1.front()) << "next in group from its last member";
  sysview_select_prev_in_group(nullptr);
  EXPECT_EQ(g_sysview_selected, g1.back());

  // Group next from group 5 is group 1 at the same place; from the 9th of group 1 to
  // group 2 (8 members), clipped to its last, and back through group 5 (3 members).
  g_sysview_selected = g5[1];
  sysview_group_next(nullptr);
  EXPECT_EQ(g_sysview_selected, g1[1]);
  g_sysview_selected = g1[8];
  sysview_group_next(nullptr);
  EXPECT_EQ(g_sysview_selected, group(2).back());
  g_sysview_selected = g1[8];
  sysview_group_prev(nullptr);
  sysview_group_prev(nullptr);
  EXPECT_EQ(g_sysview_selected, g4[2]) << "from group 5's last (its third), group 4's third";

  // A focused selection selects its node and fits the view; a group step leaves both.
  VectorNode* n = shape(SHIPSYS_MAIN_ENGINE, 100, -10, 40, 20);
  g_sysview_selected = &g_ship_systems[SHIPSYS_MAIN_ENGINE];
  sysview_focus_selection();
  EXPECT_EQ(g_vec_selected, n);
  EXPECT_EQ(g_vec_fit_span, 80.0f);
  sysview_group_next(nullptr);
  EXPECT_EQ(g_vec_selected, n) << "the schematic's selection stays";
}

TEST_F(Sysview, AClickPicksTheSmallestPieceUnderThePointerAndEmptyMapSendsTheViewHome) {
  shape(32, -100, -50, 200, 100);                // the hull, under everything
  shape(1, -10, -40, 20, 80);                    // the power bus: 1600
  shape(30, -15, -15, 30, 30);                   // the lower turret: 900, over the bus
  VectorNode* gun = shape(20, 50, -10, 10, 10);  // a gun: 100
  Widget* view = ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, nullptr, nullptr, 100, 100, 300, 300, 0);
  int16_t x, y;
  ui_layout(view, &x, &y);
  // The view's centre (249, 249), 299 pixels across for 300 map units: about a pixel each.
  struct Case {
    int mx, my;
    int record;  // -1: none
  };
  for (const Case& c :
       {Case{249, 249, 30}, Case{249, 279, 1}, Case{304, 244, 20}, Case{180, 300, -1}, Case{249, 340, -1}}) {
    g_sysview_selected = nullptr;
    g_mouse_x = c.mx, g_mouse_y = c.my;
    g_vec_target_x = g_vec_target_y = 7.0f;
    sysview_click_pick(view);
    if (c.record < 0) {
      EXPECT_EQ(g_sysview_selected, nullptr) << c.mx << "," << c.my << ": the hull and empty map pick nothing";
      EXPECT_EQ(g_vec_target_x, 0.0f) << "the view heads home";
    } else {
      EXPECT_EQ(g_sysview_selected, &g_ship_systems[size_t(c.record)]) << c.mx << "," << c.my;
      EXPECT_EQ(g_vec_selected, g_ship_systems[size_t(c.record)].display_node);
    }
  }
  // A filter switched off hides its group: the gun cannot be picked.
  Widget* box = ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, nullptr, nullptr, 0, 0, 10, 10, 0);
  sysview_filter_init(box, 3);
  EXPECT_EQ(box->state, 255);
  sysview_filter_click(box);
  EXPECT_EQ(box->state, 0);
  EXPECT_FALSE(g_vec_filter & gun->filter);
  g_sysview_selected = nullptr;
  g_mouse_x = 304, g_mouse_y = 244;
  sysview_click_pick(view);
  EXPECT_EQ(g_sysview_selected, nullptr);
}

TEST_F(Sysview, RaisingAGroupSwapsItWithTheOneAboveKeepingItsNameAndBit) {
  g_sysview_group_names[1] = "Combat";
  g_sysview_group_names[2] = "Flight";
  const std::vector<ShipSystem*> g2 = group(2), g3 = group(3);
  g_sysview_group = 1;
  sysview_priority_up(nullptr);
  EXPECT_EQ(group(1).size(), 10u) << "group 1 stays";
  g_sysview_group = 3;
  sysview_priority_up(nullptr);
  EXPECT_EQ(group(2), g3);
  EXPECT_EQ(group(3), g2);
  EXPECT_EQ(g_sysview_group, 2);
  EXPECT_STREQ(g_sysview_group_names[1], "Flight");
  EXPECT_STREQ(g_sysview_group_names[2], "Combat");
  EXPECT_EQ(g_sysview_group_bits[1], 8);
  EXPECT_EQ(g_sysview_group_bits[2], 4);
  EXPECT_EQ(g_shipsys_resort, 255);
  // The repair order is sorted again: the flight systems now come before combat.
  g_frame_seconds = 0.02f;
  shipsys_update(craft);
  EXPECT_LT(position(g3.front()), position(g2.front()));
}

// A repair list paints the rows of the craft's part of the order, the part its click
// picks from: a craft with fewer systems than the order holds shows no rows of the
// others, which no click could pick.
TEST_F(Sysview, AListPaintsOnlyTheRowsItsClickPicks) {
  g_vec_colour_mode = 1;  // the lists show
  Widget* list = ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, ui_widget_default_tick, ui_paint_value_list, 10,
                                  40, 100, 128, 0);
  list->value = 1.0f;
  auto painted = [&] {
    clear_screen();
    list->paint(list);
    int n = 0;
    for (int y = 40; y < 168; y++)
      for (int x = 0; x < 112; x++) n += pixel(x, y) != 0;
    return n;
  };
  EXPECT_GT(painted(), 100) << "the craft's whole order";
  const int32_t count = craft->body->system_count;
  craft->body->system_count = 0;
  EXPECT_EQ(painted(), 0) << "none of the craft's";
  g_mouse_x = 30, g_mouse_y = 40 + 12 - 4;  // on the first row
  sysview_list_click(list);
  EXPECT_EQ(g_sysview_selected, nullptr) << "and the click picks none";
  craft->body->system_count = count;
  g_vec_colour_mode = 0;
}

TEST_F(Sysview, ALabelDroppedOnARepairSlotPinsItThereAndTheRepairRuns) {
  // Three systems damaged: the repair takes all three slots by itself.
  ShipSystem* scanner = &g_ship_systems[18];
  for (int r : {26, 20, 23}) g_ship_systems[size_t(r)].health = 0.3f;
  scanner->health = 0.7f;
  g_frame_seconds = 0.02f;
  shipsys_repair_update();
  ShipSystem* first = g_repair_slots[0].system;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first, scanner);
  // The slot widgets and group 1's list (the scanner is its 10th row).
  Widget* slots[2];
  for (int n = 0; n < 2; n++) {
    slots[n] = ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, ui_widget_default_tick, nullptr, 400,
                                int16_t(300 + 20 * n), 200, 16, 0);
    slots[n]->value = float(n);
    slots[n]->flags |= WIDGET_DROP_TARGET;
    slots[n]->on_drop = sysview_assign_slot;
  }
  Widget* list =
      ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, ui_widget_default_tick, nullptr, 10, 40, 100, 128, 0);
  list->value = 1.0f;
  ASSERT_EQ(group(1).back(), scanner);
  const uint8_t* keys = input_key_table();
  ASSERT_NE(keys, nullptr);
  // A press on the row: the label follows the mouse onto slot 0 and is let go there.
  // The rows' baselines are 11 apart from 12 below the list's top, as the list paints them.
  g_mouse_x = 30, g_mouse_y = 40 + 12 + 11 * 9 - 4;
  ui_update();
  sysview_list_click(list);
  EXPECT_EQ(g_sysview_selected, scanner);
  Widget* label = g_ui_hover;
  ASSERT_NE(label, nullptr);
  ASSERT_EQ(reinterpret_cast<ShipSystem*>(label->user), scanner);
  g_key_table[INPUT_KEY_MOUSE_LEFT] = 1;
  ui_update();
  g_mouse_x = 420, g_mouse_y = 302;
  ui_update();
  ui_update();  // laid out where it was moved to
  EXPECT_TRUE(label->flags & WIDGET_OUTLINED) << "over a drop target";
  g_key_table[INPUT_KEY_MOUSE_LEFT] = 0;
  ui_update();
  ui_update();
  EXPECT_EQ(g_repair_slots[0].system, scanner);
  EXPECT_EQ(scanner->repair_slot, &g_repair_slots[0]);
  EXPECT_EQ(g_repair_slot_pinned[0], SHIPSYS_PINNED);
  EXPECT_EQ(first->repair_slot, nullptr) << "the system it held leaves the slot";
  EXPECT_FALSE(ui_in_current_list(label)) << "the label closes";

  // The same system dropped on the other slot leaves the first one free.
  sysview_put_in_slot(1, scanner);
  EXPECT_EQ(g_repair_slots[0].system, nullptr);
  EXPECT_EQ(g_repair_slot_pinned[0], 0);
  EXPECT_EQ(g_repair_slots[1].system, scanner);
  sysview_put_in_slot(0, scanner);

  // The repair runs: 20 seconds for a whole repair at rate 1, so 0.3 in 6 seconds; the
  // pinned slot keeps it while damage frees the others.
  repair_slots_release_auto();
  EXPECT_EQ(g_repair_slots[0].system, scanner);
  for (int i = 0; i < 150; i++) shipsys_repair_update();
  EXPECT_NEAR(scanner->health, 0.85f, 0.01f);
  for (int i = 0; i < 160; i++) shipsys_repair_update();
  EXPECT_EQ(scanner->health, 1.0f);
  EXPECT_NE(g_repair_slots[0].system, scanner) << "a mended system leaves its slot";
  EXPECT_EQ(scanner->repair_slot, nullptr);
}

}  // namespace

namespace {
// The viewer object's handlers: keys 10 and 11 move it along z by their own steps; the
// mouse at the view's corners gives the full deflections (none outside the view, where
// the old ones only fade); the deflections turn it about its own axes, in place.
TEST_F(Sysview, TheViewerHandlersZoomPanAndTurnTheObject) {
  WorldObject* v = thing(nullptr, {0, 0, 500});
  v->body->matrix.m[14] = 500.0f;
  g_key_table[SYSVIEW_ZOOM_KEY_IN] = 255;
  sysview_zoom_keys(v);
  EXPECT_FLOAT_EQ(v->body->matrix.m[14], 500.0f - SYSVIEW_K_Z1);
  g_key_table[SYSVIEW_ZOOM_KEY_IN] = 0, g_key_table[SYSVIEW_ZOOM_KEY_OUT] = 255;
  sysview_zoom_keys(v);
  EXPECT_FLOAT_EQ(v->body->matrix.m[14], 500.0f - SYSVIEW_K_Z1 - SYSVIEW_K_Z2);
  g_key_table[SYSVIEW_ZOOM_KEY_OUT] = 0;

  g_clip_rect = {100, 100, 300, 200};
  const struct {
    int16_t mx, my;
    float yaw, pitch;
  } rows[] = {{100, 100, -100.0f, -100.0f}, {300, 200, 100.0f, 100.0f}, {200, 150, 0.0f, 0.0f}, {50, 150, 0.0f, 0.0f}};
  for (const auto& r : rows) {
    v->yaw = v->pitch = 0.0f;
    g_mouse_x = r.mx, g_mouse_y = r.my;
    sysview_edge_pan(v);
    EXPECT_FLOAT_EQ(v->yaw, r.yaw) << r.mx;
    EXPECT_FLOAT_EQ(v->pitch, r.pitch) << r.mx;
  }
  v->yaw = 40.0f;
  sysview_edge_pan(v);  // outside: it fades
  EXPECT_FLOAT_EQ(v->yaw, 40.0f / SYSVIEW_K_E);

  v->pitch = v->roll = 0.0f;
  v->yaw = SYSVIEW_K_R;
  g_frame_seconds = 1.0f;
  g_time_ticks = 777;
  sysview_rotate_view(v);
  EXPECT_EQ(v->body->move_time, 777);
  EXPECT_NEAR(v->body->matrix.m[0], 0.0f, 1e-5f) << "a full yaw turns it 90 degrees in a second";
  EXPECT_FLOAT_EQ(v->body->matrix.m[14], 500.0f - SYSVIEW_K_Z1 - SYSVIEW_K_Z2) << "in place";
}
}  // namespace
