// The framed panels of the in-flight screens: the object panel's damage and subsystem
// lines, the unidentified craft, the contact panel of the current contact, the scroll
// thumb and the guarded damage percentage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ai/pilot.h"
#include "app/app.h"
#include "cockpit/hud.h"
#include "cockpit/tactical.h"
#include "combat/contacts.h"
#include "gfx/blit.h"
#include "script/sym.h"
#include "tests/cockpit/hud_fixture.h"

namespace hud_test {
namespace {

// A filled picture of one colour with its run-length form, its hot spot in the middle.
struct TestSprite {
  std::vector<uint8_t> pixels, rle;
  Picture pic{};
  TestSprite(int w, int h, uint8_t colour) : pixels((size_t)(w * h), colour), rle(4096) {
    pic = Picture{pixels.data(), (int16_t)w, (int16_t)h, (int16_t)(w / 2), (int16_t)(h / 2)};
    rle.resize(rle_encode(&pic, rle.data(), rle.size(), 0));
  }
};

class Panels : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    paint_setup();
    craft = thing(demo_model("box"), {0, 0, 9000});
    pilot = pool_new_pilot();
    ASSERT_NE(pilot, nullptr);
    craft->body->pilot = pilot;
    pilot->name = "Raider";
    pilot->max_hull = 200;
    pilot->damage_taken = 50;
    craft->body->health = 75;
    std::memset(g_contacts, 0, sizeof g_contacts);
    entry = &g_contacts[0];
    *entry = ContactEntry{};
    entry->object = craft;
    entry->flags = CONTACT_IN_USE | CONTACT_LISTED;
    entry->kind = CONTACT_KIND_CRAFT;
    entry->class_bits = 0x100;
    panel = ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, ui_widget_default_tick, nullptr, 100, 100, 204, 110, 0);
    panel->user = reinterpret_cast<intptr_t>(entry);
  }
  void TearDown() override {
    craft->body->pilot = nullptr;
    std::memset(g_contacts, 0, sizeof g_contacts);
    g_current_contact = nullptr;
    HudTest::TearDown();
  }
  // Pixels of the colour within the panel's right column (the subsystem lines).
  int in_column(uint8_t colour) const {
    int n = 0;
    for (int y = 100; y < 210; y++)
      for (int x = 176; x < 304; x++) n += pixel(x, y) == colour;
    return n;
  }
  WorldObject* craft = nullptr;
  AiPilot* pilot = nullptr;
  ContactEntry* entry = nullptr;
  Widget* panel = nullptr;
};

TEST_F(Panels, TheObjectPanelShowsDamageAndDamagedSubsystemsDimmer) {
  const uint8_t colour = hud_contact_class_colour(entry, true);
  EXPECT_EQ(colour, 64);
  EXPECT_EQ(hud_damage_percent(pilot), 25);
  hud_paint_object_panel_cell(panel);
  EXPECT_GT(count_colour(hud_panel_fill_colour(colour)), 10000) << "the panel is filled";
  const int whole = in_column(colour);
  EXPECT_GT(whole, 0);
  EXPECT_EQ(in_column(uint8_t(colour - 7)), 0);
  pilot->damaged_bits = 0x02 | 0x100;  // engines and the last line
  clear_screen();
  hud_paint_object_panel_cell(panel);
  EXPECT_GT(in_column(uint8_t(colour - 7)), 0) << "two lines dimmer";
  EXPECT_LT(in_column(colour), whole);
  // A blinking highlight lowers the whole panel by seven shades.
  entry->highlight = 15;
  EXPECT_EQ(hud_contact_class_colour(entry, true), colour - 7);
  entry->highlight = 0;
  // No contact: the cell is black.
  panel->user = 0;
  clear_screen(9);
  hud_paint_object_panel_cell(panel);
  EXPECT_EQ(pixel(150, 150), 0);
}

TEST_F(Panels, AnUnidentifiedCraftShowsNoName) {
  hud_paint_object_panel_cell(panel);
  const int named = count_colour(hud_contact_class_colour(entry, true));
  entry->class_bits = CONTACT_CLASS_UNKNOWN;
  const uint8_t colour = hud_contact_class_colour(entry, true);
  EXPECT_EQ(colour, 160);
  clear_screen();
  hud_paint_object_panel_cell(panel);
  EXPECT_GT(count_colour(colour), 0);
  EXPECT_NE(count_colour(colour), named);
  // The contact panel: the current contact in its class colour with the marks, another
  // in the plain frame.
  entry->class_bits = 0x100;
  g_current_contact = entry;
  panel->h = 12;
  clear_screen();
  hud_paint_target_panel(panel);
  EXPECT_GT(count_colour(hud_panel_fill_colour(64)), 1000);
  g_current_contact = nullptr;
  clear_screen();
  hud_paint_target_panel(panel);
  EXPECT_EQ(count_colour(hud_panel_fill_colour(64)), 0);
  EXPECT_GT(count_colour(24), 100) << "the plain frame";
}

// The silhouette of the pilot's class fills in the colour of the hull state, cut to the
// panel's left column; a class without one shows none. The contact panel's side marker
// shows the key-target picture for the key target and the picked-target one for the
// picked target (the later rule wins); an unidentified craft shows none.
TEST_F(Panels, SilhouettesAndMarkersComeFromTheClassTables) {
  TestSprite wide(80, 10, 5);  // wider than the left column, so that the column cuts it
  pilot->pilot_class = 3;
  g_class_silhouettes[3] = &wide.pic;
  g_class_silhouette_aux[3] = wide.rle.data();
  const uint8_t hull = g_tac_health_colours[75 * 23 / 100];
  hud_paint_object_panel_cell(panel);
  auto hull_in = [&](int x0, int x1) {  // hull-coloured pixels in the silhouette's rows
    int n = 0;
    for (int y = 170; y < 180; y++)
      for (int x = x0; x <= x1; x++) n += pixel(x, y) == hull;
    return n;
  };
  EXPECT_EQ(hull_in(101, 163), 63 * 10) << "filled across the left column";
  EXPECT_EQ(hull_in(164, 172) + hull_in(93, 100), 0) << "and no further";
  pilot->pilot_class = 4;
  clear_screen();
  hud_paint_object_panel_cell(panel);
  EXPECT_EQ(hull_in(93, 172), 0) << "a class without a silhouette";
  g_class_silhouettes[3] = nullptr;
  g_class_silhouette_aux[3] = nullptr;

  TestSprite normal(5, 5, 201), key(5, 5, 202), picked(5, 5, 203);
  g_class_marker_pictures[2][0] = &normal.pic;
  g_class_marker_pictures[2][1] = &key.pic;
  g_class_marker_pictures[2][2] = &picked.pic;
  pilot->side = 2;
  panel->h = 12;
  struct Case {
    WorldObject *key_target, *picked_target;
    uint32_t class_bits;
    uint8_t shown;  // 0: no marker
  };
  for (const Case& c :
       {Case{nullptr, nullptr, 0x100, 201}, Case{craft, nullptr, 0x100, 202}, Case{craft, craft, 0x100, 203},
        Case{nullptr, craft, 0x100, 203}, Case{craft, craft, CONTACT_CLASS_UNKNOWN, 0}}) {
    g_key_target = c.key_target;
    g_picked_target = c.picked_target;
    entry->class_bits = c.class_bits;
    clear_screen();
    hud_paint_target_panel(panel);
    for (uint8_t m : {201, 202, 203})
      EXPECT_EQ(count_colour(m), m == c.shown ? 25 : 0) << int(c.shown) << " wanted, " << int(m);
  }
  g_key_target = g_picked_target = nullptr;
  for (Picture*& m : g_class_marker_pictures[2]) m = nullptr;
}

// A pilot's name wider than the left column scrolls as a marquee, also at one tick a
// frame: the half tick that each frame adds was dropped, and the name stood still, cut at
// the column's left edge where it had stopped.
TEST_F(Panels, ALongNameScrollsAtOneTickAFrame) {
  pilot->name = "Raider Carrier Vanguard";
  g_current_contact = entry;
  const int32_t ticks = g_frame_ticks;
  g_frame_ticks = 1;
  auto column = [&] {
    std::vector<uint8_t> px;
    for (int y = 100; y < 120; y++)
      for (int x = 101; x < 164; x++) px.push_back(pixel(x, y));
    return px;
  };
  clear_screen();
  hud_paint_object_panel_cell(panel);
  const std::vector<uint8_t> first = column();
  for (int i = 0; i < 6; i++) hud_paint_object_panel_cell(panel);
  EXPECT_NE(column(), first) << "the name moved in six frames of one tick";
  g_frame_ticks = ticks;
}

// A craft of the other side (6) takes its contact panel marker from its role bits as the
// radar marks it: a script's add_roles can give it the bits of sides 3 and 4, and the
// panel showed the neutral marker for them where the radar showed the others' one.
TEST_F(Panels, AnOtherSidesCraftShowsTheMarkerTheRadarGivesItsRoleBits) {
  std::vector<TestSprite> markers;
  for (int i = 0; i < HUD_MARKERS; i++) markers.emplace_back(5, 5, uint8_t(211 + i));
  for (int i = 0; i < HUD_MARKERS; i++) g_class_marker_pictures[i][0] = &markers[size_t(i)].pic;
  panel->h = 12;
  const struct {
    int16_t side;
    uint32_t role_bits;
    int marker;
  } cases[] = {{6, 0x1000, 0}, {6, 0x1080, 1}, {6, 0x1100, 2}, {6, 0x1180, 2}, {6, 0x1200, 3},
               {6, 0x1400, 3}, {6, 0x1280, 3}, {1, 0x1200, 1}, {4, 0x400, 3}};
  for (const auto& c : cases) {
    pilot->side = c.side;
    craft->controller->role_bits = c.role_bits;
    clear_screen();
    hud_paint_target_panel(panel);
    for (int i = 0; i < HUD_MARKERS; i++)
      EXPECT_EQ(count_colour(uint8_t(211 + i)), i == c.marker ? 25 : 0)
          << "side " << c.side << ", role bits 0x" << std::hex << c.role_bits << ": marker " << std::dec << i;
  }
  for (auto& m : g_class_marker_pictures) m[0] = nullptr;
}

// A named body's name wider than its room scrolls on the current contact's panel only;
// rocks and debris show their label.
TEST_F(Panels, ALongBodyNameScrollsOnTheCurrentContactsPanel) {
  char name[] = "Outer Kora Transfer Station Beacon";
  ScriptSymbol symbol{};
  symbol.name = name;
  craft->back_link = &symbol;
  entry->kind = CONTACT_KIND_BODY;
  panel->h = 12;
  auto row = [&] {  // the name's room, right of the row number
    std::vector<uint8_t> p;
    for (int y = 100; y < 112; y++)
      for (int x = 125; x < 198; x++) p.push_back(pixel(x, y));
    return p;
  };
  g_frame_ticks = 20;
  for (ContactEntry* current : {(ContactEntry*)nullptr, entry}) {
    g_current_contact = current;
    panel->maximum = 0.0f;
    clear_screen();
    hud_paint_target_panel(panel);
    const std::vector<uint8_t> first = row();
    clear_screen();
    hud_paint_target_panel(panel);
    EXPECT_EQ(row() != first, current != nullptr)
        << (current ? "the current contact's name scrolls" : "another's stands");
  }
  entry->kind = CONTACT_KIND_AUTO;
  g_current_contact = nullptr;
  clear_screen();
  hud_paint_target_panel(panel);
  const std::vector<uint8_t> label = row();
  EXPECT_GT(std::count_if(label.begin(), label.end(), [](uint8_t v) { return v != 0 && v != 24; }), 20)
      << "the debris label";
  craft->back_link = nullptr;
}

TEST(PanelArithmetic, TheScrollThumbAndTheDamagePercentKeepInRange) {
  struct Thumb {
    int32_t listed, rows, scroll, height, length, offset;
  };
  for (const Thumb& t : {Thumb{7, 7, 0, 85, 85, 0}, Thumb{14, 7, 7, 84, 42, 42}, Thumb{14, 7, 0, 84, 42, 0},
                         Thumb{3, 7, 0, 85, 85, 0}, Thumb{0, 7, 0, 85, 0, 0}, Thumb{20, 7, 40, 0, 0, 0}}) {
    int32_t offset = -1;
    EXPECT_EQ(hud_scroll_thumb(t.listed, t.rows, t.scroll, t.height, &offset), t.length) << t.listed;
    EXPECT_EQ(offset, t.offset) << t.listed << " listed, scrolled " << t.scroll;
  }
  struct Damage {
    int32_t max_hull, taken, percent;
  };
  for (const Damage& d : {Damage{200, 50, 25}, Damage{0, 50, 0}, Damage{-10, 5, 0}, Damage{100, 250, 100},
                          Damage{100, -20, 0}, Damage{2000000000, 2000000000, 100}}) {
    AiPilot p{};
    p.max_hull = d.max_hull;
    p.damage_taken = d.taken;
    EXPECT_EQ(hud_damage_percent(&p), d.percent) << d.max_hull << " " << d.taken;
  }
  EXPECT_EQ(hud_damage_percent(nullptr), 0);
  char text[16];
  hud_format_distance(text, sizeof text, 125000.0f);
  EXPECT_STREQ(text, "12.5k");
  hud_format_distance(text, sizeof text, -40.0f);
  EXPECT_STREQ(text, "0");
  hud_format_distance(text, sizeof text, 3.0e38f);
  EXPECT_LT(std::strlen(text), sizeof text) << "bounded";
  // The labels' and the guided list's form: whole below the unit, thousands from it.
  const struct {
    float d;
    const char* text;
  } k_unit[] = {{999.9f, "999"}, {1000.0f, "1.0k"}, {12345.0f, "12.3k"}, {-3.0e38f, "-2000000000"}};
  for (const auto& c : k_unit) {
    hud_format_unit_distance(text, sizeof text, c.d, 1000.0f);
    EXPECT_STREQ(text, c.text) << c.d;
  }
}

}  // namespace
}  // namespace hud_test
