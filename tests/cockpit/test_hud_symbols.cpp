// HUD symbols: the list and its pools, the draw dispatch, projection with the near limit
// and the grid view, the depth cue, the interference drawing, the object-bound update,
// the origin shift, and the script's mark dropped with its object.
#include "app/app.h"
#include "gfx/random.h"
#include "cockpit/script_switches.h"
#include "tests/cockpit/hud_fixture.h"
#include "script/hooks.h"
#include "world/readouts.h"

namespace hud_test {
namespace {

using HudSymbols = HudTest;

TEST_F(HudSymbols, ListAddRemoveAndPool) {
  const int32_t free0 = hud_symbol_pool_free();
  HudSymbol* s[4];
  for (auto& p : s) p = pool_new_hud_symbol();
  EXPECT_EQ(hud_symbol_pool_free(), free0 - 4);
  // The first symbol into an empty list starts the power-up sweep, the next ones do not.
  g_hud_lit = 255;
  hud_symbol_add(s[0]);
  EXPECT_EQ(g_hud_power_dir, 1);
  EXPECT_EQ(g_hud_lit, 0);
  g_hud_power_dir = 0;
  g_hud_lit = 255;
  for (int i = 1; i < 4; i++) hud_symbol_add(s[i]);
  EXPECT_EQ(g_hud_power_dir, 0);
  EXPECT_EQ(g_hud_lit, 255);
  // Removing entry 1 of 4 moves 2 and 3 down and gives the slot back.
  hud_symbol_remove_at(1);
  ASSERT_EQ(g_hud_symbol_count, 3);
  EXPECT_EQ(g_hud_symbols[0], s[0]);
  EXPECT_EQ(g_hud_symbols[1], s[2]);
  EXPECT_EQ(g_hud_symbols[2], s[3]);
  EXPECT_FALSE(s[1]->flags & HUD_SYM_ALLOCATED);
  EXPECT_EQ(hud_symbol_remove(s[1]), 0) << "not listed any more";
  EXPECT_EQ(hud_symbol_remove(s[3]), 255);
  EXPECT_EQ(hud_symbol_pool_free(), free0 - 2);
  hud_symbols_clear();
  EXPECT_EQ(g_hud_symbol_count, 0);
  EXPECT_EQ(hud_symbol_pool_free(), free0);
}

TEST_F(HudSymbols, FullListAndNullSlotAreRefused) {
  static HudSymbol extra[HUD_SYMBOL_LIST + 1];
  hud_symbol_add(nullptr);  // a creator whose pool ran dry
  EXPECT_EQ(g_hud_symbol_count, 0);
  for (auto& e : extra) hud_symbol_add(&e);
  EXPECT_EQ(g_hud_symbol_count, HUD_SYMBOL_LIST);
  EXPECT_EQ(g_hud_symbols[HUD_SYMBOL_LIST - 1], &extra[HUD_SYMBOL_LIST - 1]);
  g_hud_symbol_count = 0;  // the records are not the pool's
  // A full pool gives null, which the list refuses.
  int taken = 0;
  while (pool_new_hud_symbol()) taken++;
  EXPECT_EQ(taken, int(HUD_SYMBOL_POOL));
  hud_symbol_add(pool_new_hud_symbol());
  EXPECT_EQ(g_hud_symbol_count, 0);
}

TEST_F(HudSymbols, DrawDispatchSkips) {
  paint_setup();
  WorldObject* piloted = thing(nullptr, {0, 0, 5000});
  static int pilot_stand_in;
  piloted->body->pilot = reinterpret_cast<AiPilot*>(&pilot_stand_in);
  WorldObject* plain = thing(nullptr, {0, 0, 5000});
  auto select = [](HudSymbol*, WorldObject*, intptr_t) {};
  struct Case {
    const char* name;
    uint32_t flags;
    bool has_select;
    WorldObject* binding;
    bool drawn;
  } cases[] = {
      {"plain", 0, false, nullptr, true},
      {"hidden", HUD_SYM_HIDDEN, false, nullptr, false},
      {"select, unbound", 0, true, nullptr, false},
      {"select, unbound, unbound ok", HUD_SYM_UNBOUND_OK, true, nullptr, true},
      {"select, unbound, self select", HUD_SYM_SELF_SELECT, true, nullptr, true},
      {"select, bound", 0, true, plain, true},
      {"needs pilot, none bound", HUD_SYM_NEEDS_PILOT, false, nullptr, false},
      {"needs pilot, no pilot", HUD_SYM_NEEDS_PILOT, false, plain, false},
      {"needs pilot, piloted", HUD_SYM_NEEDS_PILOT, false, piloted, true},
  };
  for (const Case& c : cases) {
    HudSymbol* s = square(0, 0, 5000, 1000, 135);
    s->flags |= c.flags;
    s->select = c.has_select ? +select : nullptr;
    s->binding = c.binding;
    hud_symbol_project(s);
    clear_screen();
    EXPECT_EQ(hud_symbol_draw(s), c.drawn ? 0 : 255) << c.name;
    EXPECT_EQ(count_colour(135) > 0, c.drawn) << c.name;
    s->flags = 0;
  }
}

TEST_F(HudSymbols, ProjectionNearLimitAndGrid) {
  paint_setup();
  // A square 2000 across at depth 2000 seen straight on: corners at +-120 pixels.
  HudSymbol* s = square(0, 0, 2000, 2000, 135);
  hud_symbol_project(s);
  EXPECT_FLOAT_EQ(s->points[0].screen[0], -120.0f);
  EXPECT_FLOAT_EQ(s->points[2].screen[1], 120.0f);
  EXPECT_TRUE(s->points[0].flags & HUD_POINT_PROJECTED);
  EXPECT_EQ(hud_symbol_draw_default(s), 4);
  EXPECT_EQ(pixel(320 - 120, 240), 135);
  EXPECT_EQ(pixel(320 + 120, 240 - 60), 135);
  const int16_t box[4] = {-120, -120, 120, 120};
  for (int i = 0; i < 4; i++) EXPECT_EQ(g_hud_symbol_bbox[i], box[i]);
  // One edge with an end at the near limit: that edge and its neighbours go.
  s->points[1].world[2] = HUD_NEAR_LIMIT;
  hud_symbol_project(s);
  EXPECT_EQ(hud_symbol_draw_default(s), 2);
  // In the grid view the near limit does not count.
  g_tac_grid_mode = 1;
  EXPECT_EQ(hud_symbol_draw_default(s), 4);
  g_tac_grid_mode = 0;
  // Colour 0 is never drawn.
  s->segments[3].colour = 0;
  s->points[1].world[2] = 2000;
  hud_symbol_project(s);
  EXPECT_EQ(hud_symbol_draw_default(s), 3);
}

TEST_F(HudSymbols, DepthCueDarkensFarSegments) {
  paint_setup();
  // A line from depth 1000 to 3000 with a second one all at 3000: the near end's colour
  // is the segment colour plus the cue of the mean depth.
  HudSymbol* s = pool_new_hud_symbol();
  hud_point_set_world(&s->points[0], -500, 0, 1000);
  hud_point_set_world(&s->points[1], -500, 0, 3000);
  hud_point_set_world(&s->points[2], 0, 500, 3000);
  hud_point_set_world(&s->points[3], 500, 500, 3000);
  hud_segment_set(&s->segments[0], 0, 1, 135);
  hud_segment_set(&s->segments[1], 2, 3, 135);
  s->point_count = 4, s->segment_count = 2;
  s->flags |= HUD_SYM_DEPTH_CUE;
  hud_symbol_project(s);
  EXPECT_EQ(s->near_depth, 1000.0f);
  EXPECT_EQ(s->far_depth, 3000.0f);
  hud_symbol_draw_default(s);
  // Mean depth 2000: half the range, 6 shades darker; the far line 12 shades.
  EXPECT_EQ(pixel(320 - 120, 240), 135 - 6);
  EXPECT_EQ(pixel(320 + 20, 240 + 40), 135 - 12);
  // A symbol all at one depth divides by 1, not by 0.
  HudSymbol* flat = square(0, 0, 2000, 200, 135);
  flat->flags |= HUD_SYM_DEPTH_CUE;
  hud_symbol_project(flat);
  clear_screen();
  EXPECT_EQ(hud_symbol_draw_default(flat), 4);
  EXPECT_EQ(pixel(320 - 12, 240), 135);
}

TEST_F(HudSymbols, InterferenceDrawsDashes) {
  paint_setup();
  g_screen_jam_ticks = 50;
  HudSymbol* s = pool_new_hud_symbol();
  // A vertical segment: a one-pixel dash at its mean height; a horizontal one of 100
  // pixels: one dash of rand() % 100 pixels centred on it.
  hud_point_set_world(&s->points[0], 500, -500, 2000);
  hud_point_set_world(&s->points[1], 500, 500, 2000);
  hud_point_set_world(&s->points[2], -1000, -800, 2400);
  hud_point_set_world(&s->points[3], 0, -800, 2400);
  hud_segment_set(&s->segments[0], 0, 1, 135);
  hud_segment_set(&s->segments[1], 3, 2, 135);
  s->point_count = 4, s->segment_count = 2;
  hud_symbol_project(s);
  EXPECT_EQ(hud_symbol_draw_default(s), 0);
  EXPECT_EQ(pixel(320 + 60, 240), 135);
  EXPECT_EQ(pixel(320 + 60, 239), 0);
  EXPECT_EQ(pixel(320 + 60, 241), 0);
  sw_srand(1);  // the vertical segment takes no random number (w = 0)
  const int r = sw_rand() % 100;
  int row = 0;
  for (int x = 0; x < W; x++) row += pixel(x, 240 - 80) == 135;
  EXPECT_EQ(row, r + 1);
  for (int i = 0; i < 2; i++) EXPECT_EQ(g_hud_symbol_bbox[i], 32767);
  for (int i = 2; i < 4; i++) EXPECT_EQ(g_hud_symbol_bbox[i], -32767);
}

TEST_F(HudSymbols, ShiftMovesOnlyWorldSpaceSymbols) {
  HudSymbol* placed = square(0, 0, 1000, 10, 135);
  placed->flags |= HUD_SYM_WORLD_SPACE;
  HudSymbol* bound = square(0, 0, 1000, 10, 135);
  hud_symbol_add(placed);
  hud_symbol_add(bound);
  const Vec3d shift = {100, -200, 300};
  ASSERT_TRUE(g_world_hooks.hud_symbols_shift);
  g_world_hooks.hud_symbols_shift(&shift);  // as the floating origin calls it
  EXPECT_FLOAT_EQ(placed->points[2].world[0], 105.0f);
  EXPECT_FLOAT_EQ(placed->points[2].world[1], -195.0f);
  EXPECT_FLOAT_EQ(placed->points[2].world[2], 1300.0f);
  EXPECT_FLOAT_EQ(bound->points[2].world[0], 5.0f);
  EXPECT_FLOAT_EQ(bound->points[2].world[2], 1000.0f);
}

TEST_F(HudSymbols, DeadMarkersDrop) {
  g_current_system = 3;
  WorldObject* here = thing(nullptr, {0, 0, 0});
  WorldObject* elsewhere = thing(nullptr, {0, 0, 0});
  elsewhere->system = 4;
  WorldObject* parked = thing(nullptr, {0, 0, 0});
  parked->system = 4;
  parked->flags |= OBJ_PARKED;
  WorldObject* ended = thing(nullptr, {0, 0, 0});
  struct {
    WorldObject* binding;
    bool marker, stays;
  } cases[] = {{here, true, true},   {elsewhere, true, false}, {parked, true, true},
               {ended, true, false}, {nullptr, true, true},    {elsewhere, false, true}};
  HudSymbol* s[6];
  for (int i = 0; i < 6; i++) {
    s[i] = pool_new_hud_symbol();
    s[i]->binding = cases[i].binding;
    if (cases[i].marker) s[i]->draw = hud_symbol_marker_draw;
    hud_symbol_add(s[i]);
  }
  ended->flags &= ~OBJ_IN_USE;
  ASSERT_TRUE(g_world_hooks.hud_symbols_drop_dead_markers);
  g_world_hooks.hud_symbols_drop_dead_markers();
  int n = 0;
  for (int i = 0; i < 6; i++)
    if (cases[i].stays) {
      ASSERT_LT(n, g_hud_symbol_count);
      EXPECT_EQ(g_hud_symbols[n++], s[i]) << i;
    }
  EXPECT_EQ(g_hud_symbol_count, n);
  ended->flags |= OBJ_IN_USE;
  g_current_system = 0;
}

// The script's HUD mark never outlives its object: its slot may be taken by another.
TEST_F(HudSymbols, TheMarkGoesWithItsObjectAndWithTheLevel) {
  WorldObject* marked = thing(nullptr, {0, 0, 0});
  WorldObject* other = thing(nullptr, {0, 0, 0});
  g_hud_marked_object = marked;
  g_hud_mark_on = 0xFF;
  ASSERT_EQ(obj_destroy(other), other);
  EXPECT_EQ(g_hud_marked_object, marked) << "another object's end keeps the mark";
  EXPECT_EQ(g_hud_mark_on, 0xFF);
  ASSERT_EQ(obj_destroy(marked), marked);
  EXPECT_EQ(g_hud_marked_object, nullptr);
  EXPECT_EQ(g_hud_mark_on, 0);
  g_hud_marked_object = thing(nullptr, {0, 0, 0});
  g_hud_mark_on = 0xFF;
  world_init_lists();
  EXPECT_EQ(g_hud_marked_object, nullptr) << "the level's end";
  EXPECT_EQ(g_hud_mark_on, 0);
}

TEST_F(HudSymbols, NamedBodyLookup) {
  g_current_system = 2;
  static char mars[] = "Mars", other[] = "Mars";
  auto named = [&](const char* name, int16_t system) {
    WorldObject* o = thing(nullptr, {0, 0, 0});
    o->controller->role_bits |= ROLE_NAMED_BODY;
    o->controller->slot[CTRL_SLOT_NAME] = reinterpret_cast<intptr_t>(name);
    o->system = system;
    return o;
  };
  named(mars, 1);  // another system
  WorldObject* first = named(mars, 2);
  named(other, 2);
  EXPECT_EQ(obj_find_by_name("Mars"), first);
  EXPECT_EQ(obj_find_by_name("mars"), nullptr) << "case counts";
  EXPECT_EQ(obj_find_by_name("104"), nullptr) << "no star catalogue: no body names";
  g_hud_hooks.body_name = [](int16_t n) -> const char* { return n == 104 ? "Mars" : nullptr; };
  EXPECT_EQ(obj_find_by_name("104"), first);
  g_current_system = 0;
}

}  // namespace
}  // namespace hud_test
