// The navigation screen's controls and the autopilot's modes: the drive button and the
// speed modes, thrusters held against the damping, the gauges, the autopilot's status
// line, the navigation target field and its drop, and modes that fly the craft through
// the real world step.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/behave.h"
#include "ai/pilot.h"
#include "app/app.h"
#include "cockpit/comms.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "combat/contacts.h"
#include "tests/player/player_fixture.h"
#include "ui/widget.h"
#include "world/flight.h"
#include "world/roles.h"

namespace player_test {
namespace {

// Calls the navigation screen's handlers directly, with a bare widget or null, on a player craft,
// then reads the result from the craft's body, the shared globals and the widget's own fields.
// Tests about thrust or flying also step the world through frame(), where the pilot's behaviours
// and the damping do their part. The set-up builds those behaviours and puts the order distance
// back to its default, because one test steps that global and another flies to the distance it
// gives.
class Nav : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    ai_build_behaviour_tables();  // the game's behaviours fly the modes
    ui_reset();
    g_order_distance = NAV_ORDER_DISTANCE;
  }
  // Stands in for a button, gauge or label: tests pass it straight to a handler, which reads or
  // writes its value, maximum, text or user.
  static Widget* field() {
    return ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, ui_widget_default_tick, nullptr, 0, 0, 20, 10, 0);
  }
  // Straight-line distance between the two body positions, worked out in double; both objects need
  // a body.
  static double range(const WorldObject* a, const WorldObject* b) {
    const Vec3d& p = a->body->position;
    const Vec3d& q = b->body->position;
    return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
  }
};

TEST_F(Nav, TheDriveButtonEngagesOnlyADriveThatIsIdle) {
  WorldObject* p = make_player();
  Body* b = p->body;
  FlightModel* fm = b->flight_model;
  ASSERT_NE(fm, nullptr);
  const float top = fm->drive_top_speed;
  fm->drive_top_speed = 0.0f;
  // Set while the top speed is still zero, so both obstacles hold at once: the empty ticker then
  // shows that the missing drive is decided before the shaking is reported.
  b->flags |= BODY_SHAKEN;
  ticker_reset();
  flight_drive_engage(nullptr);
  EXPECT_FALSE(b->flags & BODY_DRIVE);
  EXPECT_EQ(g_ticker_count, 0) << "no drive: not even the ticker line";
  // A model without a drive of its own gets a top speed here, so that the next refusal can only
  // come from the shaking.
  fm->drive_top_speed = top > 0.0f ? top : 1.0e6f;
  flight_drive_engage(nullptr);
  EXPECT_FALSE(b->flags & BODY_DRIVE);
  EXPECT_EQ(g_ticker_count, 1) << "shaken: the ticker says so";
  b->flags &= ~BODY_SHAKEN;
  b->burn_time = 50;  // still dropping out of an earlier run
  flight_drive_engage(nullptr);
  EXPECT_FALSE(b->flags & BODY_DRIVE);
  b->burn_time = 0;
  // The spool-up time becomes the burn time on engaging: 300.0 here gives 300 below.
  fm->drive_spool_up = 300.0f;
  flight_drive_engage(nullptr);
  ASSERT_TRUE(b->flags & BODY_DRIVE);
  EXPECT_EQ(b->burn_time, 300);
  EXPECT_EQ(b->set_speed, NAV_DRIVE_SPEED);
  EXPECT_EQ(b->thrust[2], NAV_DRIVE_SPEED);
  flight_drive_engage(nullptr);
  EXPECT_EQ(b->burn_time, 300) << "pressed while it spools up: nothing changes";
  // Zero burn time with the drive flag still set means the spool-up is over, so the stop acts on a
  // running drive. Speed mode 2 makes the return to 0 visible.
  b->burn_time = 0;
  b->speed_mode = 2;
  flight_drive_stop(nullptr);
  EXPECT_EQ(b->speed_mode, 0);
  EXPECT_EQ(b->set_speed, 0.0f);
  EXPECT_NE(b->burn_time, 0) << "the drive drops out";
  flight_speed_mode_set_2(nullptr);
  EXPECT_EQ(b->speed_mode, 2);
}

TEST_F(Nav, AHeldThrusterKeepsItsAxisAgainstTheDamping) {
  WorldObject* p = make_player();
  p->body->speed_mode = 1;
  flight_thrust_x_plus(nullptr);
  for (int i = 0; i < 5; i++) frame();
  EXPECT_EQ(p->body->thrust[0], 100.0f);
  EXPECT_GT(p->body->velocity.x, 0.0f);
  flight_thrust_x_release(nullptr);
  EXPECT_FALSE(p->body->flags & BODY_NO_LATERAL_DAMPING);
  for (int i = 0; i < 3; i++) frame();
  // The craft still drifts towards positive x after the release, so damping has to push the
  // negative way.
  EXPECT_LT(p->body->thrust[0], 0.0f) << "the damping has the axis back";
  flight_thrust_y_minus(nullptr);
  EXPECT_EQ(p->body->thrust[1], -100.0f);
  EXPECT_TRUE(p->body->flags & BODY_NO_LATERAL_DAMPING);
}

TEST_F(Nav, TheGaugesShowThrustEngineAndOrderDistance) {
  WorldObject* p = make_player();
  Body* b = p->body;
  Widget* w = field();
  struct Case {
    float engine, shown;
  };
  // The gauge shows the base-10 logarithm, so 1000 reads 3; zero and negative levels have no
  // logarithm and read 0.
  for (const Case& c : {Case{0.0f, 0.0f}, Case{-5.0f, 0.0f}, Case{1000.0f, 3.0f}}) {
    b->engine_level = c.engine;
    flight_gauge_drive_log(w);
    EXPECT_FLOAT_EQ(w->value, c.shown) << c.engine;
    EXPECT_EQ(w->maximum, 10.0f);
  }
  b->thrust[2] = 500.0f;
  flight_gauge_speed(w);
  EXPECT_EQ(w->maximum, b->flight_model->main_thrust);
  b->flags |= BODY_DRIVE;
  flight_gauge_speed(w);
  EXPECT_EQ(w->maximum, b->flight_model->drive_top_speed) << "under the drive, against its top speed";
  g_order_distance = 2000.0f;
  flight_order_distance_step_b(nullptr);
  EXPECT_EQ(g_order_distance, 0.0f) << "lowered below zero it stops at zero";
  flight_order_distance_step_a(nullptr);
  flight_order_distance_gauge(w);
  // Counted up from zero, the reading is one step alone: minus NAV_K_STEP_A, in distance units.
  EXPECT_EQ(w->value, -NAV_K_STEP_A / NAV_K_DISTANCE_UNIT);
}

TEST_F(Nav, TheStatusLineSaysTheAutopilotIsOffFor400Ticks) {
  WorldObject* p = make_player();
  Widget* w = field();
  w->value = -1.0f;
  flight_autopilot_status_tick(w);
  EXPECT_EQ(w->text, nullptr) << "nothing before the autopilot ever flew";
  p->body->flags |= BODY_AUTOPILOT;
  g_autopilot_nag_text = 57;
  flight_autopilot_status_tick(w);
  EXPECT_STREQ(static_cast<const char*>(w->text), flight_game_text(57));
  p->body->flags &= ~BODY_AUTOPILOT;
  g_frame_ticks = 100;
  int shown = 0;
  // Ten passes outlast the message, so the count also shows that it goes away. It is five and not
  // 400 / 100 = 4, because both ends of the span show the text.
  for (int i = 0; i < 10; i++) {
    flight_autopilot_status_tick(w);
    if (w->text) {
      EXPECT_STREQ(static_cast<const char*>(w->text), flight_game_text(NAV_TEXT_AUTOPILOT_OFF));
      shown++;
    }
  }
  EXPECT_EQ(shown, 5) << "400 ticks from the switch-off, 100 a tick";
  // The tick length is a global that other tests share, so the usual 7 goes back.
  g_frame_ticks = 7;
}

TEST_F(Nav, ADroppedContactBecomesTheNavigationTarget) {
  WorldObject* p = make_player();
  WorldObject* other = combat_test::make_craft(1, {0, 0, 20000});
  contacts_refresh();
  ContactEntry* e = nullptr;
  for (ContactEntry& c : g_contacts)
    if ((c.flags & CONTACT_IN_USE) && c.object == other) e = &c;
  ASSERT_NE(e, nullptr);
  Widget* nav = field();
  Widget* label = field();
  // The label's user field carries a contact's address as an integer; a number that matches no
  // contact must leave the targets alone.
  label->user = 12345;  // not a contact
  flight_nav_target_click(nav, label);
  EXPECT_EQ(p->body->second_target, nullptr);
  label->user = reinterpret_cast<intptr_t>(e);
  flight_nav_target_click(nav, label);
  EXPECT_EQ(p->body->second_target, other);
  EXPECT_EQ(p->body->target, other);
  EXPECT_EQ(g_key_target, other);
  EXPECT_EQ(g_picked_target, other);
  EXPECT_EQ(g_current_contact, e);
  // The field shows it once identified, or while it is a celestial object.
  struct Case {
    uint32_t class_bits, roles;
    bool shown;
  };
  const uint32_t roles = other->controller->role_bits;
  // Identified shows; unknown stays hidden; unknown with the jump point role shows again.
  for (const Case& c : {Case{0x80, roles, true}, Case{CONTACT_CLASS_UNKNOWN, roles, false},
                        Case{CONTACT_CLASS_UNKNOWN, roles | ROLE_JUMP_POINT, true}}) {
    e->class_bits = c.class_bits;
    other->controller->role_bits = c.roles;
    // Cleared before each case, or the contact shown by the previous one could pass for this one's
    // result.
    nav->user = 0;
    flight_target_field_follow(nav, nullptr);  // forgets what it showed
    flight_nav_target_tick(nav);
    EXPECT_EQ(nav->user != 0, c.shown) << std::hex << c.class_bits << " " << c.roles;
  }
  other->controller->role_bits = roles;
}

// The mode buttons fly the craft by its own pilot: to the second target (the current
// contact when it has none) to the order distance, and to a stop.
TEST_F(Nav, TheFlyToModeTakesTheCraftToItsTargetAndStopHaltsIt) {
  WorldObject* p = make_player();
  WorldObject* buoy = combat_test::make_craft(1, {0, 0, 40000});
  buoy->body->flight_model = nullptr;
  ASSERT_NE(p->body->pilot, nullptr);
  contacts_refresh();
  // The craft has no second target yet, so the mode button has to fall back on this current
  // contact.
  contacts_select_target(buoy);
  Widget* button = field();
  // The button's value picks the mode: 1 flies to the target, 0 below stops.
  button->value = 1;
  flight_autopilot_mode_button(button);
  EXPECT_EQ(p->body->second_target, buoy) << "the current contact becomes the second target";
  EXPECT_TRUE(p->body->flags & BODY_AUTOPILOT);
  EXPECT_STREQ(p->body->pilot->goals[1].name, "Autopilot: fly to target");
  EXPECT_EQ(g_autopilot_nag_text, 57);
  const double start = range(p, buoy);
  // Ends as soon as the autopilot lets go; 1200 frames is only the limit, and running into it
  // fails the flag check below.
  for (int i = 0; i < 1200 && (p->body->flags & BODY_AUTOPILOT); i++) frame();
  EXPECT_LT(range(p, buoy), NAV_ORDER_DISTANCE) << "from " << start;
  EXPECT_FALSE(p->body->flags & BODY_AUTOPILOT) << "arrived, the autopilot gives the controls back";
  // Under way again, Stop brings it to rest.
  p->body->velocity = Vec3{0, 0, 3000};
  button->value = 0;
  flight_autopilot_mode_button(button);
  for (int i = 0; i < 400; i++) frame();
  EXPECT_LT(std::fabs(p->body->velocity.z), 50.0f);
}

// Flying through a gate into another system, the second target stays behind: the
// autopilot that flew to it lets go.
TEST_F(Nav, LeavingTheSystemEndsTheFlightToWhatStaysBehind) {
  WorldObject* p = make_player();
  WorldObject* gate = combat_test::make_craft(0, {0, 0, 90000});
  p->body->second_target = gate;
  p->body->flags |= BODY_AUTOPILOT;
  flight_autopilot_system_left();
  EXPECT_TRUE(p->body->flags & BODY_AUTOPILOT) << "still here";
  // The parked flag marks the gate as left behind; the same call that changed nothing before now
  // clears both the autopilot and the pointer to the gate.
  gate->flags |= OBJ_PARKED;
  flight_autopilot_system_left();
  EXPECT_FALSE(p->body->flags & BODY_AUTOPILOT);
  EXPECT_EQ(p->body->second_target, nullptr);
}

}  // namespace
}  // namespace player_test
