// The weapons screen's handlers: the selected launcher's gauges, the option and fire-mode
// texts, the weapon label, and the target field's drop.
#include <gtest/gtest.h>

#include <cstring>

#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "combat/contacts.h"
#include "combat/fire.h"
#include "combat/launcher.h"
#include "scene/cam.h"
#include "tests/player/player_fixture.h"
#include "ui/widget.h"
#include "world/shipsys.h"

namespace player_test {
namespace {

// Each test starts from a player craft with one launcher attached and selected, and a plain widget
// w. The tests pass w to a handler by hand and then read back its value, maximum, text or user
// field.
class Weapons : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    ui_reset();
    craft = make_player();
    launcher = launcher_attach(craft);
    ASSERT_NE(launcher, nullptr);
    launcher_set_mount(launcher, Vec3{0, 0, 0}, 1, nullptr, 360.0f);
    // The handlers are passed no launcher, so what they show depends on this selection. Two tests
    // later set it to null to check the case without a launcher.
    craft->body->selected_launcher = launcher;
    w = ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, ui_widget_default_tick, nullptr, 0, 0, 20, 10, 0);
  }
  void TearDown() override {
    // The tests write these globals, which outlive the fixture, so they are cleared here to keep
    // one test's fire mode out of the next.
    g_auto_next_target = g_boresight_fire = g_weapon_view_smoothed = 0;
    PlayerTest::TearDown();
  }
  WorldObject* craft = nullptr;
  Launcher* launcher = nullptr;
  Widget* w = nullptr;
};

TEST_F(Weapons, TheGaugesShowTheSelectedLauncher) {
  struct Case {
    uint32_t flags;
    float refire, cooldown;
    int16_t spare, size, shots;
    float charge, load, ammo;
  };
  // Charge is refire minus cooldown and may go negative: 30 - 10 = 20, but 10 - 25 = -15. Load
  // shows that figure for a gun, held at 0 from below, and the spare clips for a rack. A rack's
  // ammunition counts the shots in the spare clips plus the loaded one: 2 * 6 + 3 = 15.
  const Case cases[] = {
      {LAUNCHER_GUN, 30, 10, 0, 0, 0, 20, 20, 30},  // a gun: its refire interval as its ammunition
      {LAUNCHER_RACK, 80, 0, 2, 6, 3, 80, 2, 15},   // two spare clips of six and three shots left
      {LAUNCHER_GUN, 10, 25, 0, 0, 0, -15, 0, 10},  // cooling down longer than its refire: none loaded
  };
  for (const Case& c : cases) {
    launcher->flags = LAUNCHER_IN_USE | c.flags;
    launcher->refire = c.refire, launcher->cooldown = c.cooldown;
    launcher->spare_clips = c.spare, launcher->clip_size = c.size, launcher->clip_shots = c.shots;
    flight_gauge_weapon_charge(w);
    EXPECT_EQ(w->value, c.charge);
    EXPECT_EQ(w->maximum, c.refire);
    flight_gauge_weapon_load(w);
    EXPECT_EQ(w->value, c.load);
    flight_gauge_weapon_ammo(w);
    EXPECT_EQ(w->value, c.ammo);
  }
  ShipSystem system{};
  system.health = 0.75f;
  launcher->system = &system;
  // The gauge scales health by 1000, so 0.75 reads 750, and leaves the system's address in the
  // widget's user field.
  flight_gauge_weapon_system(w);
  EXPECT_EQ(w->value, 750.0f);
  EXPECT_EQ(w->user, reinterpret_cast<intptr_t>(&system));
  // Without a selected launcher the gauges stay as they were.
  craft->body->selected_launcher = nullptr;
  w->value = 42.0f;
  flight_gauge_weapon_ammo(w);
  EXPECT_EQ(w->value, 42.0f);
}

TEST_F(Weapons, TheOptionTextsFollowTheFireModeAndTheLabelTheLauncher) {
  struct Case {
    uint32_t flags;
    uint8_t auto_next, boresight;
    const char* text;
  };
  // A guided launcher follows only the auto-next flag and a gun only the boresight flag. Both
  // "Lead" rows switch on the flag that belongs to the other kind, to show that it has no effect.
  for (const Case& c : {Case{LAUNCHER_GUIDED, 255, 0, "Auto next"}, Case{LAUNCHER_GUIDED, 0, 255, "Lead"},
                        Case{LAUNCHER_GUN, 0, 255, "Boresight"}, Case{LAUNCHER_GUN, 255, 0, "Lead"}}) {
    launcher->flags = LAUNCHER_IN_USE | c.flags;
    g_auto_next_target = c.auto_next;
    g_boresight_fire = c.boresight;
    flight_weapon_fire_mode_text_tick(w);
    EXPECT_STREQ(static_cast<const char*>(w->text), c.text) << std::hex << c.flags;
  }
  g_weapon_view_smoothed = 255;
  flight_weapon_option_text_tick(w);
  EXPECT_STREQ(static_cast<const char*>(w->text), "Smoothed");
  launcher->payload = 7;
  EXPECT_EQ(flight_weapon_label_format(), 255);
  EXPECT_STREQ(g_weapon_label, "forward: weapon 7");
  launcher->direction = 3;
  // Painting formats the label again by itself: the new direction shows up without another call to
  // flight_weapon_label_format.
  flight_weapon_label_paint(w);
  EXPECT_STREQ(static_cast<const char*>(w->text), "left gun 7");
  craft->body->selected_launcher = nullptr;
  EXPECT_EQ(flight_weapon_label_format(), 0);
}

TEST_F(Weapons, ADroppedContactBecomesTheTarget) {
  WorldObject* other = combat_test::make_craft(2, {0, 0, 20000});
  // The contact list has to be refreshed after the second craft is made, or the search below finds
  // no entry for it.
  contacts_refresh();
  ContactEntry* e = nullptr;
  for (ContactEntry& c : g_contacts)
    if ((c.flags & CONTACT_IN_USE) && c.object == other) e = &c;
  ASSERT_NE(e, nullptr);
  Widget* label = ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, ui_widget_default_tick, nullptr, 0, 0, 5, 5, 0);
  // The dragged label carries its contact entry in the user field, which is where the drop handler
  // gets the target from.
  label->user = reinterpret_cast<intptr_t>(e);
  // The flag is set beforehand so that the later check proves the drop cleared it.
  craft->body->flags |= BODY_FIRED_AT_TARGET;
  flight_weapons_target_click(w, label);
  EXPECT_EQ(craft->body->target, other);
  EXPECT_EQ(craft->body->second_target, other);
  EXPECT_EQ(g_picked_target, other);
  EXPECT_EQ(g_key_target, other);
  EXPECT_FALSE(craft->body->flags & BODY_FIRED_AT_TARGET) << "a new target is not yet fired at";
  EXPECT_EQ(g_current_contact, e);
  e->class_bits = 0x100;
  // The field is emptied first, so the object found there afterwards must have been written by the
  // tick.
  w->user = 0;
  flight_weapons_target_tick(w);
  EXPECT_EQ(w->user, reinterpret_cast<intptr_t>(other));
}

}  // namespace
}  // namespace player_test
