// The HUD's symbol kinds and its standing set over a fixture scene: the contact brackets
// with the lock cross and the off-screen arrow following a target across the screen's
// edge, the cube markers and the jump guide, the target-bound shapes, the beacon, the
// radar globe and the speed streaks, each a golden frame; the trails following their
// contacts and fading; the builders' limits and an empty pool.
#include <cmath>
#include <cstring>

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
  frame("hud_markers", 0xE013C287);
  // The named bodies' list shows the labels and the jump guide's full funnel.
  g_contact_mode = CONTACT_KIND_BODY;
  frame("hud_markers_named", 0x379D515D);
  (void)behind;
  g_current_system = 0;
}

}  // namespace
}  // namespace hud_test
