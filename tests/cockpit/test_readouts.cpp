// The widgets bound to the game's values over fixture state: the ship-system read-outs
// (a repair slot, a group list, the health squares, a value-history plot, the frame-time
// table) in one pinned frame, and their guards; the choice items' frames; the labels'
// texts; the run-length picture; the remote craft's strip.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/dock.h"
#include "ai/pilot.h"
#include "combat/contacts.h"
#include "app/prof.h"
#include "cockpit/player.h"
#include "cockpit/readouts.h"
#include "cockpit/sysview.h"
#include "cockpit/vector.h"
#include "gfx/blit.h"
#include "gfx/shade.h"
#include "res/res.h"
#include "script/sym.h"
#include "tests/cockpit/hud_fixture.h"
#include "ui/widget.h"
#include "world/hooks.h"
#include "world/shipsys.h"

namespace {

class Readouts : public hud_test::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    shipsys_init();
    craft = thing(nullptr, {0, 0, 0});
    g_systems_craft = g_player_craft = g_controlled_object = craft;
    shipsys_restore();
    for (RepairSlot& s : g_repair_slots) s.system = nullptr;
    for (ShipSystem& s : g_ship_systems) s.repair_slot = nullptr;
    font_cell = const_cast<Font*>(g_hud_font);
    g_vec_colour_mode = 1;
    g_vec_filter = 0xFFFF;
    g_sysview_selected = nullptr;
    g_object_status_shown = 255;
    g_ui_redraw_frames = 1;
    clear_screen(0);
  }
  void TearDown() override {
    g_systems_craft = g_player_craft = g_controlled_object = nullptr;
    g_sysview_selected = nullptr;
    g_vec_colour_mode = 0;
    g_remote_object = nullptr;
    g_dock_alignment = 0.0f;
    g_ui_hooks.tbox_active = nullptr;
    HudTest::TearDown();
  }
  Widget* widget(UiPaintFn paint, int16_t x, int16_t y, int16_t w, int16_t h, float value = 0.0f) {
    Widget* wd = ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, nullptr, paint, x, y, w, h, 0);
    wd->font = &font_cell;
    wd->value = value;
    return wd;
  }
  ShipSystem* system(const char* name) {
    for (ShipSystem& s : g_ship_systems)
      if (s.name && std::strcmp(s.name, name) == 0) return &s;
    ADD_FAILURE() << name;
    return &g_ship_systems[0];
  }
  int lit(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y <= y1; y++)
      for (int x = x0; x <= x1; x++) n += pixel(x, y) != 0;
    return n;
  }

  WorldObject* craft = nullptr;
  Font* font_cell = nullptr;
};

// One frame of every read-out over a damaged craft: slot 1 repairs the damaged main
// engine, slot 2 is empty, the first group lists its members in their health colours with
// the selection framed and the engine's slot number, the squares of all the craft's
// systems, the engine's history as a ramp of columns, and three frame-time rows.
TEST_F(Readouts, TheShipSystemReadOutsShowTheCraftsState) {
  ShipSystem* engine = system("Main engine");
  engine->health = 0.4f;
  engine->repair_time_left = 12;
  g_repair_slots[0].system = engine;
  engine->repair_slot = &g_repair_slots[0];
  g_ship_systems[1].health = 0.2f;
  g_ship_systems[2].health = 0.9f;
  g_sysview_selected = engine;

  ValueHistory* h = engine->history;
  ASSERT_TRUE(h);
  for (int i = 0; i < h->capacity; i++) h->samples[size_t(i)] = i;
  h->write_index = 0, h->minimum = 0.0f, h->maximum = float(h->capacity - 1);

  ProfRecord p{};
  p.highest_slot = 2;
  const char* labels[] = {"world", "scene", "widgets"};
  const double times[] = {0.004, 0.010, 0.016};
  for (int i = 0; i < 3; i++) p.labels[i] = labels[i], p.samples[i] = times[i];
  p.smallest = 0.0f, p.largest = 0.016f;

  widget(ui_paint_value_slider, 10, 10, 150, 44, 0.0f)->paint(g_ui_last_widget);
  widget(ui_paint_value_slider, 170, 10, 150, 44, 1.0f)->paint(g_ui_last_widget);
  widget(ui_paint_value_list, 30, 70, 150, 200, float(engine->subkind))->paint(g_ui_last_widget);
  widget(ui_paint_entry_list, 10, 300, 200, 4)->paint(g_ui_last_widget);
  Widget* bars = widget(ui_paint_object_bars, 340, 10, 102, 60);
  bars->user = reinterpret_cast<intptr_t>(engine);
  bars->paint(bars);
  Widget* status = widget(ui_paint_object_status, 340, 100, 200, 90);
  status->user = reinterpret_cast<intptr_t>(&p);
  status->paint(status);

  EXPECT_GT(lit(14, 42, 150, 53), 20);    // the engine's slot: its fourth line, the repair estimate
  EXPECT_GT(lit(341, 60, 440, 68), 500);  // the plot's columns reach the bottom
  EXPECT_EQ(pixel(342, 20), 0);           // the oldest samples make short columns
  EXPECT_GT(count_colour(58), 0);         // a system below a quarter of its health
  scene_test::write_png("readouts");
  hud_test::expect_golden(scene_test::frame_crc(), 0xD774CD3Eu, "ship-system read-outs");
}

// A history with no range, a plot too narrow for a column and a list off its page draw
// only what holds no division: the panel, or nothing.
TEST_F(Readouts, GuardsLeaveOnlyThePanel) {
  ShipSystem* engine = system("Main engine");
  ValueHistory* h = engine->history;
  for (double& s : h->samples) s = 5.0;
  h->minimum = h->maximum = 5.0f;
  Widget* flat = widget(ui_paint_object_bars, 10, 10, 50, 40);
  flat->user = reinterpret_cast<intptr_t>(engine);
  flat->paint(flat);
  EXPECT_EQ(lit(11, 11, 58, 48), 0);
  EXPECT_GT(lit(10, 10, 59, 49), 0);  // the panel's frame
  Widget* narrow = widget(ui_paint_object_bars, 100, 10, 2, 40);
  narrow->user = reinterpret_cast<intptr_t>(engine);
  h->maximum = 9.0f;
  narrow->paint(narrow);
  g_vec_colour_mode = 0;
  widget(ui_paint_value_list, 200, 10, 150, 200, float(engine->subkind))->paint(g_ui_last_widget);
  EXPECT_EQ(lit(190, 0, 360, 220), 0);
  g_object_status_shown = 0;
  ProfRecord p{};
  Widget* status = widget(ui_paint_object_status, 400, 10, 100, 60);
  status->user = reinterpret_cast<intptr_t>(&p);
  status->paint(status);
  EXPECT_EQ(lit(400, 10, 499, 69), 0);
}

TEST_F(Readouts, HealthAndBandColours) {
  struct Case {
    float health;
    uint8_t colour;
  } cases[] = {{1.0f, 97}, {0.99f, 160}, {0.5f, 64}, {0.3f, 64}, {0.25f, 58}, {0.0f, 58}};
  ShipSystem s{};
  for (const Case& c : cases) {
    s.health = c.health;
    EXPECT_EQ(readout_health_colour(&s, 97), c.colour) << c.health;
  }
  s.health = 1.0f;
  EXPECT_EQ(readout_health_colour(&s, 36), 36);
  EXPECT_EQ(readout_band_colour(1.0), 64);
  EXPECT_EQ(readout_band_colour(0.5), 97);
  EXPECT_EQ(readout_band_colour(0.1), 133);
}

// The group items: framed while their group's outlines show; the page item while its mode
// is the screen's; the row moves with the chosen group.
TEST_F(Readouts, ChoiceItemsFollowTheScreensGroupsAndMode) {
  const char* names[SYSVIEW_GROUPS] = {"Power", "Drive", "Weapons", "Sensors", "Hull"};
  for (int i = 0; i < SYSVIEW_GROUPS; i++) g_sysview_group_names[i] = names[i];
  g_vec_filter = g_sysview_group_bits[1];
  Widget* on = widget(ui_paint_choice_item, 10, 10, 80, 14, 1.0f);
  Widget* off = widget(ui_paint_choice_item, 100, 10, 80, 14, 2.0f);
  on->paint(on);
  off->paint(off);
  EXPECT_STREQ(static_cast<const char*>(on->text), "Drive");
  EXPECT_EQ(on->state, 255);
  EXPECT_EQ(off->state, 0);
  EXPECT_EQ(pixel(40, 10), 64);
  EXPECT_NE(pixel(140, 10), 64);
  Widget* bad = widget(ui_paint_choice_item, 200, 10, 80, 14, 9.0f);
  bad->paint(bad);
  EXPECT_EQ(bad->text, nullptr);

  g_vec_colour_mode = 2;
  Widget* page = widget(ui_paint_choice_item_b, 10, 40, 80, 14, 2.0f);
  page->text = "Lists";
  page->paint(page);
  EXPECT_EQ(pixel(40, 40), 64);
  g_sysview_group = 3;
  Widget* row = widget(ui_paint_choice_row, 0, 60, 80, 14);
  row->paint(row);
  EXPECT_EQ(row->x, 98 * 3 - 48);
}

// A label names the pilot, else the object's script name, else says so; the pilot text
// names pilots only.
TEST_F(Readouts, LabelsNameThePilotOrTheObject) {
  auto saved = g_world_hooks.pilot_name;
  WorldObject* piloted = thing(nullptr, {0, 0, 0});
  WorldObject* plain = thing(nullptr, {0, 0, 0});
  static WorldObject* s_piloted;
  s_piloted = piloted;
  g_world_hooks.pilot_name = [](const WorldObject* o) -> const char* { return o == s_piloted ? "Vega" : nullptr; };
  ScriptSymbol sym{};
  char name[] = "buoy_1";
  sym.name = name;
  plain->back_link = &sym;
  struct Case {
    WorldObject* object;
    UiPaintFn paint;
    const char* text;
  } cases[] = {{piloted, ui_paint_game_value_label, "Vega"},
               {plain, ui_paint_game_value_label, "buoy_1"},
               {nullptr, ui_paint_game_value_label, "no target"},
               {piloted, ui_paint_game_value_text, "Vega"},
               {plain, ui_paint_game_value_text, "no pilot"}};
  for (const Case& c : cases) {
    Widget* w = widget(c.paint, 10, 10, 200, 14);
    w->user = reinterpret_cast<intptr_t>(c.object);
    w->paint(w);
    EXPECT_STREQ(static_cast<const char*>(w->text), c.text);
  }
  EXPECT_GT(lit(10, 0, 210, 30), 0);
  plain->back_link = nullptr;
  g_world_hooks.pilot_name = saved;
}

// A picture grabbed with its runs is drawn by them (colour 0 shows through, the widget
// takes the picture's size); a copy whose runs name another picture is drawn keyed.
TEST_F(Readouts, ThePictureWidgetDrawsItsRuns) {
  const int16_t pw = 8, ph = 4;
  const size_t runs_room = RLE_HEADER_BYTES + size_t(ph) * (2 + 4 * pw + 8);
  std::vector<uint8_t> block(sizeof(Picture) + size_t(pw * ph) + runs_room);
  Picture* p = reinterpret_cast<Picture*>(block.data());
  p->pixels = block.data() + sizeof(Picture);
  p->width = pw, p->height = ph, p->hot_x = p->hot_y = 0;
  for (int i = 0; i < pw * ph; i++) p->pixels[i] = (i % 2) ? 0 : 200;
  ASSERT_GT(rle_encode(p, p->pixels + pw * ph, runs_room, 0), 0u);
  ResourceEntry e{};
  e.data = p;
  e.size = int32_t(block.size());
  clear_screen(7);
  Widget* w = widget(ui_paint_picture_sized, 20, 30, 1, 1);
  w->font = &e;
  w->paint(w);
  EXPECT_EQ(w->w, pw);
  EXPECT_EQ(w->h, ph);
  EXPECT_EQ(pixel(20, 30), 200);
  EXPECT_EQ(pixel(21, 30), 7);
  EXPECT_EQ(pixel(28, 30), 7);
  EXPECT_EQ(count_colour(200), pw * ph / 2);
  // A block too small to hold runs: drawn keyed, the same pixels.
  e.size = int32_t(sizeof(Picture) + size_t(pw * ph));
  clear_screen(7);
  w->paint(w);
  EXPECT_EQ(count_colour(200), pw * ph / 2);
}

// The strip names the remote craft and the docking fit; nothing without a remote craft
// or while the message box shows text.
TEST_F(Readouts, TheMessageStripNamesTheRemoteCraft) {
  Widget* strip = widget(ui_paint_message_strip, 0, 400, 640, 40);
  ui_layout(strip, &strip->x, &strip->y);
  strip->paint(strip);
  EXPECT_EQ(lit(0, 400, 639, 439), 0);
  WorldObject* drone = thing(nullptr, {0, 0, 0});
  g_remote_object = drone;
  strip->paint(strip);
  const int one = lit(0, 400, 639, 439);
  EXPECT_GT(one, 0);
  clear_screen(0);
  g_dock_alignment = 0.8f;
  strip->paint(strip);
  EXPECT_GT(lit(0, 400, 639, 439), one);
  clear_screen(0);
  g_ui_hooks.tbox_active = [] { return true; };
  strip->paint(strip);
  EXPECT_EQ(lit(0, 400, 639, 439), 0);
}

}  // namespace

namespace {

// With no clip playing, no speaking craft and no target contact the preview has no
// caption: it shows the no-signal noise in its rectangle and draws nothing outside.
TEST_F(Readouts, APreviewWithoutACaptionShowsOnlyNoSignal) {
  g_current_contact = nullptr;
  g_cockpit_hooks.speaking_object = nullptr;
  g_ui_hooks.comms_clip_playing = nullptr;
  Widget* w = widget(ui_draw_object_preview, 100, 100, 80, 60);
  ui_layout(w, &w->x, &w->y);
  ui_draw_object_preview(w);
  EXPECT_GT(lit(100, 100, 179, 159), 1000);
  EXPECT_EQ(count_colour(0), hud_test::W * hud_test::H - lit(100, 100, 179, 159));
}

// A radar globe laid out across the screen's right edge: its glow, centred near the edge,
// stays on the screen (cut to the widget's rectangle alone it ran on past the row's end
// into the start of the rows below).
TEST_F(Readouts, ARadarGlobeAtTheScreensEdgeKeepsItsGlowOnTheScreen) {
  use_glow_tables();
  // The globe's glow image lit all over with the shift table's first row, which moves a
  // colour up its family: the glow shows over the globe's fill.
  uint8_t* image = g_glow_images + SHADE_IMAGE_BYTES;
  std::memset(image, 1, SHADE_IMAGE_BYTES);
  g_readout_live_preview = 0;
  clear_screen(200);
  Widget* w = widget(ui_paint_object_preview_c, int16_t(hud_test::W - 40), 100, 76, 76);
  w->font = nullptr;  // the globe's font slot holds its picture's resource: none here
  ui_layout(w, &w->x, &w->y);
  g_clip_rect = w->rect;  // as the update pass sets it before the widget's tick
  w->paint(w);
  g_clip_rect = {0, 0, int16_t(hud_test::W - 1), int16_t(hud_test::H - 1)};
  int outside = 0, glow = 0;
  for (int y = 0; y < hud_test::H; y++)
    for (int x = 0; x < hud_test::W; x++) {
      const bool in = x >= hud_test::W - 40 && y >= 100 && y <= 175;
      if (!in) outside += pixel(x, y) != 200;
      if (in) glow += pixel(x, y) != 112;
    }
  EXPECT_GT(glow, 20) << "the glow shows in the globe";
  EXPECT_EQ(outside, 0) << "and nowhere else";
}

// The HUD's health squares stand for the craft whose systems the cockpit shows, so they
// show only while that craft is the one flown: under remote control the HUD over the
// remote craft shows none of the player craft's squares.
TEST_F(Readouts, TheHudShowsTheSystemsSquaresOnlyForTheFlownCraft) {
  g_clip_rect = {0, 0, int16_t(hud_test::W - 1), int16_t(hud_test::H - 1)};
  g_hud_lit = 255;
  const int16_t x = int16_t(g_clip_rect.right - 124), y = int16_t(g_clip_rect.top + 4);
  auto squares = [&] {
    clear_screen(0);
    hud_draw_overlay();
    return lit(x, y, x + 3 * 30, y + 1);
  };
  EXPECT_GT(squares(), 100) << "the flown craft's squares";
  WorldObject* drone = thing(nullptr, {0, 0, 500});
  g_remote_object = g_controlled_object = drone;
  EXPECT_EQ(squares(), 0) << "none over the remote craft";
  g_remote_object = nullptr;
  g_controlled_object = craft;
  g_hud_lit = 0;
}

// The remote-control view waits in states 1 and 3 while the message box shows text, then
// steps to 2 (or 0) and draws: a craft with damaged sensors shows noise in a frame.
TEST_F(Readouts, TheRemoteViewWaitsForTheMessageBox) {
  WorldObject* drone = thing(nullptr, {0, 0, 0});
  AiPilot pilot{};
  pilot.damaged_bits = READOUT_SENSOR_BIT;
  drone->body->pilot = &pilot;
  g_remote_object = drone;
  static bool s_box;
  s_box = true;
  g_ui_hooks.tbox_active = [] { return s_box; };
  Widget* w = widget(ui_paint_object_caption, 200, 100, 160, 120);
  for (int32_t state : {1, 3}) {
    g_remote_state = state;
    w->paint(w);
    EXPECT_EQ(g_remote_state, state);
    EXPECT_EQ(lit(0, 0, hud_test::W - 1, hud_test::H - 1), 0);
  }
  s_box = false;
  const int32_t after[] = {2, 0};
  int i = 0;
  for (int32_t state : {1, 3}) {
    clear_screen(0);
    g_remote_state = state;
    w->paint(w);
    EXPECT_EQ(g_remote_state, after[i++]);
    EXPECT_GT(lit(201, 101, 358, 218), 1000);
    EXPECT_EQ(pixel(280, 100), 47);
  }
  drone->body->pilot = nullptr;
  g_remote_state = 0;
}

}  // namespace
