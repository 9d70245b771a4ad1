// The HUD's symbol kinds and its standing set over a fixture scene: the contact brackets
// with the lock cross and the off-screen arrow following a target across the screen's
// edge, the cube markers and the jump guide, the target-bound shapes, the beacon, the
// radar globe and the speed streaks, each a golden frame; the trails following their
// contacts and fading; the builders' limits and an empty pool.
#include <cmath>
#include <cstring>

#include "ai/dock.h"
#include "ai/pilot.h"
#include "app/app.h"
#include "combat/contacts.h"
#include "combat/launcher.h"
#include "script/hooks.h"
#include "script/sym.h"
#include "tests/cockpit/hud_fixture.h"
#include "world/coll.h"
#include "world/flight.h"
#include "world/readouts.h"
#include "world/weapons.h"

namespace hud_test {
namespace {

class HudKinds : public HudTest {
 protected:
  FlightModel model{};
  Widget* v = nullptr;
  WorldObject* enemy = nullptr;

  void SetUp() override {
    HudTest::SetUp();
    contacts_reset();
    g_mission_clock = 0;
    g_target_box = {0, 0, 0, 0};
    g_hud_hooks.current_contact = contacts_current;
    model.max_speed = 1000.0f;
    camera->body->flight_model = &model;
    g_player_craft = g_controlled_object = camera;
    v = view(&camera);
  }
  void TearDown() override {
    contacts_reset();
    std::memset(g_contacts, 0, sizeof g_contacts);
    g_player_craft = nullptr;
    HudTest::TearDown();
  }

  // A contact of the table, listed; the first one made is the current target.
  ContactEntry* contact(WorldObject* o, uint32_t class_bits, int16_t kind = CONTACT_KIND_CRAFT) {
    int i = 0;
    while (g_contacts[i].object) i++;
    ContactEntry* c = &g_contacts[i];
    *c = ContactEntry{};
    c->object = o;
    c->flags = CONTACT_IN_USE | CONTACT_LISTED;
    c->kind = kind;
    c->class_bits = class_bits;
    c->distance = obj_distance(camera, o, nullptr);
    g_contact_list[i] = c;
    if (!g_current_contact) g_current_contact = c;
    return c;
  }
  void frame(const char* name, uint32_t golden) {
    render(v);
    scene_test::write_png(name);
    expect_golden(scene_test::frame_crc(), golden, name);
  }
  // The standing set, powered up at once.
  void standing_set() {
    hud_symbols_create_set();
    g_hud_lit = 255;
    g_hud_power_dir = 0;
  }
};

// The current target: corner brackets, the slid target box with its label, the ticks of
// the craft's own target and the lock cross; another contact with its distance.
TEST_F(HudKinds, BracketsAndLockCross) {
  enemy = thing(demo_model("box"), {900, -300, 6000}, 30, 20);
  enemy->controller->role_bits = 0x100 | ROLE_CRAFT;
  WorldObject* other = thing(demo_model("sphere"), {-2500, 800, 12000});
  contact(enemy, 0x100);
  contact(other, 0x80);
  camera->body->target = enemy;
  standing_set();
  g_target_box = {-300, -200, 300, 200};
  g_target_box_moving = 255;
  for (int i = 0; i < 12; i++) render(v);  // the target box slides in
  EXPECT_EQ(g_target_box_moving, 0);
  EXPECT_EQ(g_lock_cross_shown, 255);
  frame("hud_brackets", 0xD09F63BD);
  // With the designator holding the target in the cone the cross goes.
  g_hold_lock_cross = 255;
  render(v);
  EXPECT_EQ(g_lock_cross_shown, 0);
  g_hold_lock_cross = 0;
  // Jammed by 250 ticks the brackets flicker: about half the frames are skipped.
  int drawn = 0;
  for (int i = 0; i < 400; i++) {
    g_screen_jam_ticks = 250;
    g_lock_cross_shown = 7;
    hud_scanner_draw(g_hud_scanner_symbol);
    drawn += g_lock_cross_shown != 7;
  }
  g_screen_jam_ticks = 0;
  EXPECT_GT(drawn, 140);
  EXPECT_LT(drawn, 260);
  // The mission's end: the symbols go, and with them the target box's slide.
  g_target_box_moving = 255;
  hud_symbols_clear();
  EXPECT_EQ(g_target_box_moving, 0);
}

// Contacts side by side on the screen: each distance label beside its bracket, one that
// would cover a nearer contact's just below it (they were drawn over each other).
TEST_F(HudKinds, DistanceLabelsOfNearbyContactsStandApart) {
  enemy = thing(demo_model("box"), {900, -300, 6000}, 30, 20);
  enemy->controller->role_bits = 0x100 | ROLE_CRAFT;
  contact(enemy, 0x100);
  camera->body->target = enemy;
  // Three at about one place on the screen, farther and farther off; a fourth in the
  // target's box.
  const Vec3 at[] = {{-2500, 800, 12000}, {-3800, 1200, 18000}, {-4700, 1600, 22000}, {1500, -380, 6200}};
  for (const Vec3& p : at) contact(thing(demo_model("sphere"), p), 0x80);
  standing_set();
  for (int i = 0; i < 12; i++) render(v);  // the target box slides in
  frame("hud_labels_apart", 0xC0B2ECE2);
}

// A target that crosses the left edge of the screen: bracketed while on it, then pointed
// at by the arrow on the edge, which follows it round behind the eye.
TEST_F(HudKinds, TheArrowFollowsATargetOffTheScreen) {
  enemy = thing(demo_model("box"), {0, 0, 8000});
  enemy->controller->role_bits = 0x100 | ROLE_CRAFT;
  contact(enemy, 0x100);
  camera->body->target = enemy;
  standing_set();
  const struct {
    float x, z;
    bool bracketed;
    int edge_x;  // the arrow's x (centre-relative): -1 none
  } steps[] = {{-4000, 8000, true, -1}, {-9000, 8000, false, -309}, {-9000, -2000, false, -309}};
  int n = 0;
  for (const auto& st : steps) {
    place(enemy, {st.x, 0, st.z});
    g_target_offset = {999, 999, 0};
    for (int i = 0; i < 6; i++) render(v);  // the target box slides after the target
    char name[32];
    std::snprintf(name, sizeof name, "hud_edge_%d", n++);
    scene_test::write_png(name);
    EXPECT_EQ(g_lock_cross_shown, st.bracketed ? 255 : 0) << name;
    if (st.bracketed) {
      EXPECT_LT(std::fabs(g_target_offset.x - st.x * g_focal_length / st.z), 2.0f);
    } else {
      EXPECT_FLOAT_EQ(g_target_offset.x, float(st.edge_x)) << name;
      EXPECT_LE(std::fabs(g_target_offset.y), 230.0f);
    }
  }
}

// The markers of a system's bodies: a cube near, a small cross far; the target body's box.
// The jump guide binds the nearest jump point ahead and shows its name.
TEST_F(HudKinds, MarkersAndTheJumpGuide) {
  g_current_system = 2;
  auto body = [&](Vec3 p, const char* name, uint32_t role) {
    WorldObject* o = thing(nullptr, p);
    o->controller->role_bits = ROLE_NAMED_BODY | role;
    o->controller->slot[CTRL_SLOT_NAME] = reinterpret_cast<intptr_t>(name);
    return o;
  };
  WorldObject* near = body({-30000, 8000, 100000}, "Station", 0);
  WorldObject* far = body({200000, -50000, 900000}, "Outpost", 0);
  WorldObject* gate = body({0, 150000, 600000}, "Gate", ROLE_JUMP_POINT);
  WorldObject* behind = body({0, 0, -300000}, "Back Gate", ROLE_JUMP_POINT);
  ASSERT_TRUE(hud_marker_add(near, "Station", nullptr));
  ASSERT_TRUE(hud_marker_add(far, "Outpost", nullptr));
  contact(near, 0, CONTACT_KIND_BODY);
  standing_set();
  g_target_box = {-300, -200, 300, 200};
  g_target_box_moving = 255;
  for (int i = 0; i < 10; i++) render(v);
  EXPECT_EQ(g_hud_jump_guide->binding, gate) << "the nearest jump point ahead";
  EXPECT_STREQ(g_hud_jump_guide->label, "Gate");
  EXPECT_EQ(g_hud_jump_guide->point_count, 16);
  EXPECT_EQ(g_hud_jump_guide->segment_count, 15);
  frame("hud_markers", 0xE013C287);
  // The named bodies' list shows the labels and the jump guide's full funnel.
  g_contact_mode = CONTACT_KIND_BODY;
  frame("hud_markers_named", 0x379D515D);
  EXPECT_EQ(g_hud_jump_guide->point_count, 88);
  EXPECT_EQ(g_hud_jump_guide->segment_count, 135);
  (void)behind;
  g_current_system = 0;
}

// A fixture target for the shapes built on it: a piloted box with three docking points,
// three launchers, a hull of eight points and three collision boxes (a subsystem's and an
// exclusion box among them).
class HudShapes : public HudKinds {
 protected:
  AttachPoint ports[3]{};
  Launcher launchers[3]{};
  CollisionBoxSet set{};
  CollisionBox boxes[3]{};

  void SetUp() override {
    HudKinds::SetUp();
    enemy = thing(demo_model("box"), {0, 0, 6000}, 35, 25);
    enemy->controller->role_bits = 0x100 | ROLE_CRAFT;
    AiPilot* pilot = pool_new_pilot();
    ASSERT_TRUE(pilot);
    enemy->body->pilot = pilot;
    enemy->body->radius = 1000.0f;
    const Vec3 at[3] = {{0, 600, 0}, {0, 0, 600}, {-600, 0, 0}};
    const float az[3] = {0, 0, -90}, el[3] = {-90, 0, 0};
    for (int i = 0; i < 3; i++) {
      ports[i].position = at[i];
      ports[i].azimuth = az[i];
      ports[i].elevation = el[i];
      ports[i].next = i < 2 ? &ports[i + 1] : nullptr;
    }
    pilot->attach_points = ports;
    const Vec3 mounts[3] = {{400, 0, 600}, {-400, 0, 600}, {0, 600, -400}};
    const int16_t dirs[3] = {0, 0, 2};
    for (int i = 0; i < 3; i++) {
      launchers[i].mount_offset = mounts[i];
      launchers[i].direction = dirs[i];
      launchers[i].next = i < 2 ? &launchers[i + 1] : nullptr;
    }
    enemy->body->launchers = launchers;
    enemy->body->launcher_count = 3;
    for (int i = 0; i < 8; i++)
      set.hull[i] = {(i & 1) ? 600.0f : -600.0f, (i & 2) ? 600.0f : -600.0f, (i & 4) ? 600.0f : -600.0f};
    set.point_count = 8;
    auto box = [](CollisionBox* b, Vec3 lo, Vec3 hi, uint32_t flags) {
      b->min[0] = lo.x, b->min[1] = lo.y, b->min[2] = lo.z;
      b->max[0] = hi.x, b->max[1] = hi.y, b->max[2] = hi.z;
      b->flags = flags;
    };
    box(&boxes[0], {-560, -560, -560}, {560, 560, 560}, 0);
    box(&boxes[1], {-200, 400, -200}, {200, 800, 200}, BOX_SUBSYSTEM | (3 << BOX_SUBSYSTEM_SHIFT));
    box(&boxes[2], {-700, -120, -120}, {-500, 120, 120}, BOX_EXCLUSION);
    boxes[0].next = &boxes[1], boxes[1].next = &boxes[2];
    set.boxes = boxes;
    render(v);  // the scene takes the model's own collision set on its first build
    enemy->controller->root->boxes = &set;
    contact(enemy, 0x100);
    camera->body->target = enemy;
    g_hud_lit = 255;
  }
  void TearDown() override {
    enemy->controller->root->boxes = nullptr;
    enemy->body->launchers = nullptr;
    enemy->body->pilot->attach_points = nullptr;
    g_subsys_aim = 0;
    g_subsys_selected_box = nullptr;
    HudKinds::TearDown();
  }
  // One symbol of a kind alone on the HUD, a few frames so that it settles.
  void alone(const char* name, uint32_t golden, void (*build)(HudSymbol*, WorldObject*), WorldObject* on) {
    hud_symbols_clear();
    HudSymbol* s = pool_new_hud_symbol();
    ASSERT_TRUE(s);
    build(s, on);
    hud_symbol_add(s);
    g_hud_lit = 255, g_hud_power_dir = 0;
    for (int i = 0; i < 8; i++) render(v);
    frame(name, golden);
  }
};

TEST_F(HudShapes, EachShapeOnTheTarget) {
  g_subsys_aim = 255;
  g_subsys_selected_box = &boxes[1];
  WorldObject* far = thing(nullptr, {0, 0, 5.0e6f});
  const struct {
    const char* name;
    uint32_t golden;
    void (*build)(HudSymbol*, WorldObject*);
    bool far;
  } kinds[] = {
      {"hud_ports", 0xD55A39BC, [](HudSymbol* s, WorldObject* t) { hud_symbol_target_ports_select(s, t, 0); }, false},
      {"hud_hull", 0x570A6494, [](HudSymbol* s, WorldObject* t) { hud_symbol_target_hull_select(s, t, 0); }, false},
      {"hud_launchers", 0xE99CA127, [](HudSymbol* s, WorldObject* t) { hud_symbol_target_launchers_select(s, t, 0); },
       false},
      {"hud_boxes", 0x54CC1C94, [](HudSymbol* s, WorldObject* t) { hud_symbol_target_boxes_select(s, t, 0); }, false},
      {"hud_subsystem", 0xDBD7A203, [](HudSymbol* s, WorldObject* t) { hud_symbol_subsystem_boxes_select(s, t, 0); },
       false},
      {"hud_globe", 0x324BD85C,
       [](HudSymbol* s, WorldObject* t) {
         hud_symbol_globe(s, t, 0, {0, 0, 0}, {900, 500, 700});
       },
       false},
      {"hud_box_ring", 0x552698AB,
       [](HudSymbol* s, WorldObject* t) {
         hud_symbol_box_ring_create(s, t, 0, {0, 0, 0}, {500, 400, 400});
       },
       false},
      {"hud_beacon", 0x3B74B30C, [](HudSymbol* s, WorldObject* t) { hud_symbol_beacon_create(s, t, 0); }, true},
  };
  for (const auto& k : kinds) alone(k.name, k.golden, k.build, k.far ? far : enemy);
}

// The arrow stands in for a target drawn at a lower detail than its full model.
TEST_F(HudShapes, TheArrowMarksATargetAtLowDetail) {
  PartNode* root = enemy->controller->root;
  const float full_size = g_lod_full_size;
  root->lod_models[1] = demo_model("pyramid");  // the far level, shown while the target looks small
  g_lod_full_size = 1.0e9f;
  alone(
      "hud_arrow", 0xA479B3B2, [](HudSymbol* s, WorldObject* t) { hud_symbol_target_arrow_select(s, t, 0); }, enemy);
  const int with_arrow = count_colour(g_hud_colour);
  g_lod_full_size = full_size;
  for (int i = 0; i < 4; i++) render(v);
  EXPECT_EQ(root->node->model, root->lod_models[0]);
  EXPECT_LT(count_colour(g_hud_colour), with_arrow - 20) << "at full detail the model shows itself";
}

// A target with more docking points and launchers than a symbol holds: the shapes stop at
// the last element that fits, and the part boxes at ten.
TEST_F(HudShapes, ShapesStopAtTheSymbolsLimits) {
  static AttachPoint many_ports[20];
  static Launcher many_launchers[30];
  static CollisionBox many_boxes[14];
  for (int i = 0; i < 20; i++) {
    many_ports[i] = AttachPoint{};
    many_ports[i].next = i < 19 ? &many_ports[i + 1] : nullptr;
  }
  for (int i = 0; i < 30; i++) {
    many_launchers[i] = Launcher{};
    many_launchers[i].next = i < 29 ? &many_launchers[i + 1] : nullptr;
  }
  for (int i = 0; i < 14; i++) {
    many_boxes[i] = CollisionBox{};
    many_boxes[i].next = i < 13 ? &many_boxes[i + 1] : nullptr;
  }
  enemy->body->pilot->attach_points = many_ports;
  enemy->body->launchers = many_launchers;
  set.boxes = many_boxes;
  const struct {
    void (*build)(HudSymbol*, WorldObject*, intptr_t);
    int16_t points, segments;
  } cases[] = {{hud_symbol_target_ports_select, 11 * 11, 11 * 8},
               {hud_symbol_target_launchers_select, 23 * 5, 23 * 6},
               {hud_symbol_target_boxes_select, 10 * 8, 10 * 12}};
  for (const auto& c : cases) {
    HudSymbol* sym = pool_new_hud_symbol();
    ASSERT_TRUE(sym);
    c.build(sym, enemy, 0);
    EXPECT_EQ(sym->point_count, c.points);
    EXPECT_EQ(sym->segment_count, c.segments);
  }
  set.boxes = boxes;
}

// With the symbol pool used up, a mission's standing set and the markers of its bodies are
// left out and the HUD goes on without them.
TEST_F(HudKinds, AnEmptyPoolLeavesTheSymbolsOut) {
  while (pool_new_hud_symbol()) {
  }
  standing_set();
  for (HudSymbol* t : g_hud_trails) EXPECT_EQ(t, nullptr);
  EXPECT_EQ(g_hud_scanner_symbol, nullptr);
  EXPECT_EQ(g_hud_jump_guide, nullptr);
  EXPECT_EQ(hud_marker_add(camera, "Station", nullptr), nullptr);
  EXPECT_EQ(g_hud_symbol_count, 0);
  render(v);
}

// A trail claims the first contact that has a model, lays a rung at each interval while
// the contact moves, darkens its old rungs, and lets the contact go when it leaves the list.
TEST_F(HudKinds, TrailsFollowContactsAndFade) {
  enemy = thing(demo_model("box"), {-6000, 4000, 14000}, 90);
  enemy->controller->role_bits = 0x100 | ROLE_CRAFT;
  ContactEntry* c = contact(enemy, 0x100);
  standing_set();
  HudSymbol* trail = g_hud_trails[0];
  for (int i = 0; i < 40; i++) {
    place(enemy, {-6000.0f + 300.0f * float(i), 4000, 14000}, 90);
    enemy->body->speed = 3000.0f;  // a rung every 3 ticks
    render(v);
  }
  EXPECT_EQ(trail->contact, c);
  EXPECT_TRUE(c->flags & CONTACT_TRAIL);
  EXPECT_EQ(g_hud_trails[1]->contact, nullptr) << "one contact, one trail";
  ASSERT_GT(trail->segment_count, 30);
  // The rungs lie behind the craft along its way; the oldest are the darkest.
  EXPECT_LT(trail->segments[0].colour, trail->segments[trail->segment_count - 3].colour);
  EXPECT_NEAR(trail->points[0].world[1], 4000.0f, 1.0f);
  EXPECT_LT(trail->points[0].world[0], trail->points[trail->point_count - 2].world[0]);
  frame("hud_trail", 0xDBD8F1FF);
  // The contact leaves the list: its claim goes and the trail waits for another.
  g_contact_list[0] = nullptr;
  g_current_contact = nullptr;
  for (int i = 0; i < 3; i++) render(v);
  EXPECT_FALSE(c->flags & CONTACT_TRAIL);
  EXPECT_EQ(trail->contact, nullptr);
  EXPECT_EQ(trail->segment_count, 0);
}

// The speed streaks about the eye, along the craft's motion.
TEST_F(HudKinds, SpeedStreaks) {
  thing(demo_model("sphere"), {-1500, 600, 9000});
  camera->body->speed = 3000.0f;
  camera->body->velocity = {900, 300, 3000};
  camera->body->flags |= BODY_DRIVE;
  camera->body->thrust[2] = 2.0e6f;  // the drive's speed
  g_drive_log_speed = g_drive_log_set = std::log10(2.0e6f);
  mat4_rotate_y(10.0f, &camera->body->matrix);
  HudSymbol* s = pool_new_hud_symbol();
  hud_symbol_speed_grid_create(s, nullptr, 0);
  hud_symbol_add(s);
  g_hud_lit = 255, g_hud_power_dir = 0;
  frame("hud_streaks", 0x42400C7E);
  EXPECT_EQ(g_speed_scale, 1.0e6f) << "the drive at 2e6: 10^floor(6.3 + 0.302)";
  camera->body->flags &= ~BODY_DRIVE;
  render(v);
  EXPECT_EQ(g_speed_scale, 1.0e5f) << "speed 3000: 10^floor(3.48 + 0.6021) held at 10^5";
}

// The radar globe in a symbol view of its own: the globe turned against the craft, the
// contacts marked round it.
TEST_F(HudKinds, TheRadarGlobeInASymbolView) {
  WorldObject* a = thing(demo_model("box"), {30000, 0, 60000});
  WorldObject* b = thing(demo_model("box"), {-20000, 10000, -40000});
  contact(a, 0x100);
  contact(b, 0x80);
  camera->body->speed = 800.0f;
  camera->body->velocity = {0, 0, 800};
  standing_set();
  ASSERT_TRUE(g_hud_radar_a);
  Widget* sv =
      ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, nullptr, view3d_render_symbol, 220, 140, 200, 200, 0);
  sv->user = reinterpret_cast<intptr_t>(g_hud_radar_a);
  sv->flags |= WIDGET_VIEW;
  render(v);
  view3d_render_symbol(sv);
  EXPECT_FLOAT_EQ(g_focal_length, SCENE_SYMBOL_FOCAL);
  scene_test::write_png("hud_radar");
  expect_golden(scene_test::frame_crc(), 0x47ACE124, "hud_radar");
}

// The trail-mode key: in mode 1 the first trail follows the craft's own target and the
// other six are hidden; back in mode 0 they show and follow contacts again.
TEST_F(HudKinds, TheTrailModeFollowsTheCraftsTarget) {
  enemy = thing(demo_model("box"), {0, 0, 9000});
  standing_set();
  hud_trail_mode_cycle();
  EXPECT_EQ(g_hud_trail_mode, 1);
  for (int i = 1; i < HUD_TRAILS; i++) EXPECT_TRUE(g_hud_trails[i]->flags & HUD_SYM_HIDDEN) << i;
  render(v);
  EXPECT_EQ(g_hud_trails[0]->binding, nullptr) << "no target: nothing to follow";
  camera->body->target = enemy;
  render(v);
  EXPECT_EQ(g_hud_trails[0]->binding, enemy);
  hud_trail_mode_cycle();
  EXPECT_EQ(g_hud_trail_mode, 0);
  for (int i = 1; i < HUD_TRAILS; i++) EXPECT_FALSE(g_hud_trails[i]->flags & HUD_SYM_HIDDEN) << i;
  render(v);
  EXPECT_EQ(g_hud_trails[0]->binding, nullptr) << "the target's binding is dropped; no contact is listed";
}

// A threat trail records its threat's place every ten ticks and joins the places in turn;
// when the threat is gone it starts again.
TEST_F(HudKinds, AThreatTrailJoinsItsThreatsPlaces) {
  enemy = thing(demo_model("box"), {0, 0, 9000});
  HudSymbol* s = pool_new_hud_symbol();
  hud_symbol_threat_trail_init(s, nullptr, 2);
  g_threat_objects[2] = enemy;
  g_frame_ticks = 10;
  for (int i = 0; i < 4; i++) {
    place(enemy, {100.0f * float(i), 0, 9000});
    hud_symbol_threat_trail_update(s);
  }
  EXPECT_EQ(s->point_count, 4);
  ASSERT_EQ(s->segment_count, 3);
  EXPECT_EQ(s->segments[2].from, 2);
  EXPECT_EQ(s->segments[2].to, 3);
  EXPECT_FLOAT_EQ(s->points[3].world[0], 300.0f);
  EXPECT_TRUE(s->flags & HUD_SYM_SELF_SELECT);
  g_threat_objects[2] = nullptr;
  hud_symbol_threat_trail_update(s);
  EXPECT_EQ(s->point_count, 0);
  g_frame_ticks = 2;
}

// The engage routine's beacon: shown, the standing beacon marks the object of the named
// script symbol and the overlay's read-out follows it; hidden, it keeps that object; a
// symbol naming no object leaves the beacon unbound.
TEST_F(HudKinds, TheBeaconShowsOverTheNamedObjectAndHides) {
  enemy = thing(demo_model("box"), {0, 0, 9000});
  standing_set();
  ASSERT_TRUE(g_hud_beacon_symbol);
  EXPECT_TRUE(g_hud_beacon_symbol->flags & HUD_SYM_HIDDEN) << "hidden from the start";
  const bool own_scripts = !scr_is_initialised();
  if (own_scripts) scr_init();
  hud_beacon_show(true, "no_such_symbol");
  EXPECT_EQ(g_hud_beacon_symbol->binding, nullptr);
  ScriptSymbol* symbol = scr_add_symbol("beacon_mark", nullptr, 0);
  symbol->type = SCR_TYPE_OBJECT;
  symbol->value = reinterpret_cast<intptr_t>(enemy);
  hud_beacon_show(true, "beacon_mark");
  EXPECT_FALSE(g_hud_beacon_symbol->flags & HUD_SYM_HIDDEN);
  EXPECT_EQ(g_hud_beacon_symbol->binding, enemy);
  EXPECT_EQ(g_beacon_object, enemy);
  EXPECT_TRUE(g_beacon_shown);
  hud_beacon_show(false, "beacon_mark");
  EXPECT_TRUE(g_hud_beacon_symbol->flags & HUD_SYM_HIDDEN);
  EXPECT_FALSE(g_beacon_shown);
  EXPECT_EQ(g_hud_beacon_symbol->binding, enemy) << "kept for the next time";
  if (own_scripts) scr_shutdown();
}

}  // namespace
}  // namespace hud_test
