// The player's continuous controls and the discrete controls of the craft.
#include <gtest/gtest.h>

#include <cmath>

#include "app/app.h"
#include "cockpit/player.h"
#include "cockpit/player_tuning.h"
#include "combat/fire.h"
#include "combat/launcher.h"
#include "scene/cam.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "tests/player/player_fixture.h"
#include "world/flight.h"

namespace player_test {
namespace {

const PlayerFlightKeys& K = g_flight_keys;
constexpr float STEP = 0.07f * PLAYER_K_KEY_NEG;  // one 7-tick frame of a held key

// The lowering key is applied before the raising one, and a key that opposes the input's sign
// brings it only to 0 in that frame. With both keys down, 50 therefore goes to 0 and then to STEP,
// while -50 is lowered further and then stopped at 0.
TEST_F(PlayerTest, EachAxisFollowsItsKeysTheLoweringKeyFirst) {
  make_player();
  struct Case {
    const char* what;
    float start;
    bool neg, pos;
    uint8_t keyboard_flight;
    float expected;
  } cases[] = {
      {"raising key from rest", 0.0f, false, true, 0, STEP},
      {"lowering key from rest", 0.0f, true, false, 0, -STEP},
      {"lowering key against a raised input stops it first", 50.0f, true, false, 0, 0.0f},
      {"both keys from rest: lowered, then the raising key stops it", 0.0f, true, true, 0, 0.0f},
      {"both keys on a raised input: stopped, then raised", 50.0f, true, true, 0, STEP},
      {"both keys on a lowered input: lowered, then stopped", -50.0f, true, true, 0, 0.0f},
      {"no key with a joystick: kept (the stick is centred)", 100.0f, false, false, 0, 0.0f},
      {"no key in keyboard flight: re-centres", 100.0f, false, false, 1, 100.0f * PLAYER_K_RECENTRE},
      {"never beyond the limit", 179.0f, false, true, 0, 180.0f},
  };
  // The start value is written straight into the input, so no case depends on what the one before
  // it left.
  for (const Case& c : cases) {
    g_keyboard_flight = c.keyboard_flight;
    g_turn_input[PLAYER_PITCH] = c.start;
    hold(K.pitch_neg, c.neg);
    hold(K.pitch_pos, c.pos);
    player_input_update();
    EXPECT_FLOAT_EQ(g_turn_input[PLAYER_PITCH], c.expected) << c.what;
  }
}

// With the swap key down the yaw key acts on roll with its sign turned, giving -STEP, and yaw
// itself gets nothing.
TEST_F(PlayerTest, TheAxisSwapKeyTradesRollAndYawKeysReversed) {
  make_player();
  hold(K.axis_swap, true);
  hold(K.yaw_pos, true);
  player_input_update();
  EXPECT_FLOAT_EQ(g_turn_input[PLAYER_ROLL], -STEP);
  EXPECT_FLOAT_EQ(g_turn_input[PLAYER_YAW], 0.0f);
}

// Stick values are halved in integers, which drops the fraction toward zero: y = -61 gives -30 and
// rudder = 41 gives 20. Roll takes its source negated, so x = 100 gives -50. A held key takes over
// its own axis only; the other two still follow the stick.
TEST_F(PlayerTest, TheStickDrivesEachAxisWhoseKeysAreUp) {
  make_player();
  g_keyboard_flight = 0;
  g_joystick_state.x = 100;
  g_joystick_state.y = -61;
  g_joystick_state.rudder = 41;
  hold(K.pitch_pos, true);
  player_input_update();
  EXPECT_FLOAT_EQ(g_turn_input[PLAYER_ROLL], -50.0f);  // integer halves
  EXPECT_FLOAT_EQ(g_turn_input[PLAYER_PITCH], STEP);   // the key wins
  EXPECT_FLOAT_EQ(g_turn_input[PLAYER_YAW], 20.0f);
  // The alternate mapping: twist rolls, stick x yaws.
  hold(K.pitch_pos, false);
  // The sources trade places but the sign stays with the axis: rudder 41 now gives roll -20, and x
  // = 100 gives yaw +50.
  g_alt_axes = 1;
  player_input_update();
  EXPECT_FLOAT_EQ(g_turn_input[PLAYER_ROLL], -20.0f);
  EXPECT_FLOAT_EQ(g_turn_input[PLAYER_PITCH], -30.0f);
  EXPECT_FLOAT_EQ(g_turn_input[PLAYER_YAW], 50.0f);
}

// The invert-pitch setting turns both the pitch keys and the stick's pitch the other way.
TEST_F(PlayerTest, InvertedPitchTurnsTheKeysAndTheStickTheOtherWay) {
  make_player();
  g_keyboard_flight = 0;
  g_joystick_state.y = -61;
  for (int16_t invert : {0, 1}) {
    g_cfg_control_switch = invert;
    const float sign = invert ? -1.0f : 1.0f;
    // The first pass ends with the stick's -30 in the input. Without this reset the key in the
    // second pass would work from there and not give exactly one STEP.
    g_turn_input[PLAYER_PITCH] = 0.0f;
    hold(K.pitch_pos, true);
    player_input_update();
    EXPECT_FLOAT_EQ(g_turn_input[PLAYER_PITCH], sign * STEP) << "the raising key, inverted " << invert;
    hold(K.pitch_pos, false);
    player_input_update();
    EXPECT_FLOAT_EQ(g_turn_input[PLAYER_PITCH], sign * -30.0f) << "the stick, inverted " << invert;
  }
  // PlayerTest::SetUp does not touch this setting, so it is put back here for the tests that
  // follow.
  g_cfg_control_switch = 0;
}

// A new hat reading leaves the bits alone until the next poll repeats it, so each change in the
// table takes two rows: 9000 first still shows 3, then 2. Readings are hundredths of a degree, and
// a diagonal sets two bits: 4500 gives 1 + 2 and 31500 gives 1 + 8. 65535 is a centred hat.
TEST_F(PlayerTest, TheHatCountsOnceTwoPollsAgree) {
  make_player();
  struct Poll {
    uint16_t pov;
    int16_t bits;
  } polls[] = {{4500, 0}, {4500, 3}, {9000, 3}, {9000, 2}, {65535, 2}, {65535, 0}, {31500, 0}, {31500, 9}};
  for (const Poll& p : polls) {
    g_joystick_state.pov = p.pov;
    player_input_update();
    EXPECT_EQ(g_hat_bits, p.bits) << "pov " << p.pov;
  }
  // In the look-around mode a held hat turns the view.
  EXPECT_EQ(g_free_look, 255);
}

TEST_F(PlayerTest, AStunnedCraftIgnoresTheControlsUntilTheStunWearsOff) {
  WorldObject* p = make_player();
  p->body->flags |= BODY_STUNNED;
  hold(K.roll_pos, true);
  // The chance of recovery depends on the frame's ticks, so they are set by hand here, as no world
  // step runs to set them.
  g_frame_ticks = 7;
  g_frame_seconds = 0.07f;
  int frames = 0;
  // The chance is 1 in 22 a frame, so 1000 frames without recovery are practically impossible; the
  // limit only keeps a stun that never ends from hanging the test.
  while ((p->body->flags & BODY_STUNNED) && frames < 1000) {
    player_input_update();
    EXPECT_EQ(g_turn_input[PLAYER_ROLL], 0.0f);
    frames++;
  }
  ASSERT_LT(frames, 1000) << "the stun wears off at random (7 in 154 a frame)";
  // The call that clears the stun still leaves roll at 0, as the check inside the loop covers it
  // too. The held key first acts on the call after it.
  player_input_update();
  EXPECT_FLOAT_EQ(g_turn_input[PLAYER_ROLL], STEP);
}

// The stick is deflected on purpose: had it reached the craft, x = 80 would have made roll -40.
// Roll keeps its 30 and the view matrix changes instead.
TEST_F(PlayerTest, TheLookKeyInTheInsideViewTurnsOnlyTheView) {
  make_player();
  g_keyboard_flight = 0;
  g_turn_input[PLAYER_ROLL] = 30.0f;
  g_inside_view = 255;
  g_joystick_state.x = 80;
  hold(K.look, true);
  const Mat4 before = g_view_matrix;
  player_input_update();
  EXPECT_EQ(g_free_look, 255);
  EXPECT_FLOAT_EQ(g_turn_input[PLAYER_ROLL], 30.0f) << "the craft keeps last frame's inputs";
  EXPECT_NE(before.m[0], g_view_matrix.m[0]);
}

TEST_F(PlayerTest, DeflectionsFollowTheInputsAndTheThrustKeysPush) {
  WorldObject* p = make_player();
  g_turn_input[PLAYER_PITCH] = 80.0f;
  g_turn_input[PLAYER_YAW] = 500.0f;  // (never so from the input; the deflection still stops at 100)
  hold((uint8_t)g_thrust_key_a, true);
  // The deflection closes in on its input over several calls, hence the 40 rounds and the
  // tolerance on pitch. Yaw, sent toward 500, ends exactly on its stop at 100.
  for (int i = 0; i < 40; i++) player_apply_controls(p);
  EXPECT_NEAR(p->pitch, 80.0f, 0.1f);
  EXPECT_FLOAT_EQ(p->yaw, 100.0f);
  EXPECT_FLOAT_EQ(p->demanded_angles[0], p->pitch);
  EXPECT_FLOAT_EQ(p->body->thrust[2], p->body->flight_model->main_thrust);
  // The first thrust key is let go before the second goes down, so the reversed thrust comes from
  // the second alone.
  hold((uint8_t)g_thrust_key_a, false);
  hold((uint8_t)g_thrust_key_b, true);
  player_apply_controls(p);
  EXPECT_FLOAT_EQ(p->body->thrust[2], -p->body->flight_model->main_thrust);
}

// In cruise the thrust along each axis is the wanted speed less the present one: 1000 - 0 forward,
// 0 - 300 and 0 - 200 across. The forward part is limited to the main thrust, which the 1e6 case
// shows. Mode 0 ignores the set speed, still 1e6 here, and gives no forward thrust.
TEST_F(PlayerTest, CruiseHoldsTheSetSpeedAndDampsTheDrift) {
  WorldObject* p = make_player();
  Body* b = p->body;
  b->speed_mode = 1;
  b->set_speed = 1000.0f;
  b->velocity = {300.0f, 200.0f, 0.0f};
  beh_player_ship(p);
  const float m = b->flight_model->main_thrust;
  EXPECT_FLOAT_EQ(b->thrust[2], 1000.0f);
  EXPECT_FLOAT_EQ(b->thrust[0], -300.0f);
  EXPECT_FLOAT_EQ(b->thrust[1], -200.0f);
  b->velocity = {0.0f, 0.0f, 0.0f};
  b->set_speed = 1e6f;
  beh_player_ship(p);
  EXPECT_FLOAT_EQ(b->thrust[2], m) << "held to the main thrust";
  b->speed_mode = 0;
  beh_player_ship(p);
  EXPECT_FLOAT_EQ(b->thrust[2], 0.0f) << "free flight coasts";
}

// The result is a set of bits, 0 meaning the jump may go ahead. Speed and velocity are separate
// fields and both matter: turning the velocity sideways with speed left at 1000 gives misaligned
// alone. The last case collects three reasons at once, and a null jump point counts as out of
// place.
TEST_F(PlayerTest, JumpConditionsNameWhatStopsTheJump) {
  WorldObject* p = make_player();
  WorldObject* j = combat_test::make_craft(2, {0, 0, 10000});
  Body* b = p->body;
  EXPECT_EQ(jump_conditions(p, j), JUMP_TOO_SLOW);
  b->speed = 1000.0f;
  b->velocity = {0.0f, 0.0f, 1000.0f};
  EXPECT_EQ(jump_conditions(p, j), 0);
  b->velocity = {1000.0f, 0.0f, 0.0f};
  EXPECT_EQ(jump_conditions(p, j), JUMP_MISALIGNED);
  b->velocity = {0.0f, 0.0f, 1000.0f};
  j->body->position.z = -10000.0;
  EXPECT_EQ(jump_conditions(p, j), JUMP_OUT_OF_PLACE) << "the point lies behind";
  b->speed = 9000.0f;
  b->flags |= BODY_DRIVE;
  EXPECT_EQ(jump_conditions(p, nullptr), JUMP_DRIVE_ON | JUMP_TOO_FAST | JUMP_OUT_OF_PLACE);
}

// ---- Discrete controls ------------------------------------------------------------------------------

TEST_F(PlayerTest, ThrottleSteps) {
  WorldObject* p = make_player();
  Body* b = p->body;
  b->flight_model->drive_top_speed = 3e6f;
  // Under the drive the step is the speed's own power of ten: 300000 rises by 100000 and 1e6 by
  // 1e6. 2.5e6 would reach 3.5e6 and stops at the 3e6 set above; 105000 would fall to 5000 and
  // stops at 100000. Without the drive the steps are fixed, and the set speed may go negative,
  // down to -12000.
  struct Case {
    bool drive;
    bool up;
    float from, to;
  } cases[] = {
      {true, true, 300000.0f, 400000.0f},
      {true, true, 1e6f, 2e6f},
      {true, true, 2.5e6f, 3e6f},      // capped at the drive's top speed
      {true, false, 1e6f, 900000.0f},  // at a power of ten: a tenth of it
      {true, false, 400000.0f, 300000.0f},
      {true, false, 105000.0f, 100000.0f},  // below the floor: the floor
      {false, true, 0.0f, PLAYER_K_STEP_UP},
      {false, true, 11990.0f, 12000.0f},  // capped at the maximum speed
      {false, false, 0.0f, -PLAYER_K_STEP_DOWN},
      {false, false, -11990.0f, -12000.0f},
  };
  for (const Case& c : cases) {
    // The flag is set directly, so no spool-up is started and only the throttle's own rule is
    // tested.
    b->flags = c.drive ? (b->flags | BODY_DRIVE) : (b->flags & ~BODY_DRIVE);
    b->set_speed = c.from;
    c.up ? player_throttle_up() : player_throttle_down();
    EXPECT_FLOAT_EQ(b->set_speed, c.to) << (c.up ? "up from " : "down from ") << c.from << (c.drive ? " drive" : "");
  }
}

TEST_F(PlayerTest, SpeedModesAndTheDrive) {
  WorldObject* p = make_player();
  Body* b = p->body;
  b->set_speed = 500.0f;
  player_speed_mode_cycle(nullptr);
  EXPECT_EQ(b->speed_mode, 1);
  EXPECT_EQ(b->set_speed, 0.0f);
  player_speed_mode_cycle(nullptr);
  EXPECT_EQ(b->speed_mode, 0);
  // The drive: engaged with its spool-up, untouched while it spools, then dropping out.
  player_drive_toggle(nullptr);
  EXPECT_TRUE(b->flags & BODY_DRIVE);
  EXPECT_EQ(b->burn_time, 300);
  EXPECT_EQ(b->set_speed, 100000.0f);
  player_drive_toggle(nullptr);
  EXPECT_EQ(b->burn_time, 300) << "no change during the spool-up";
  // The spool-up is ended by hand instead of running its frames. A positive burn_time is the drive
  // engaging and a negative one is it dropping out, which also takes away the forward velocity.
  b->burn_time = 0;
  b->velocity = {0, 0, 5e5f};
  player_drive_toggle(nullptr);
  EXPECT_EQ(b->burn_time, -100);
  EXPECT_EQ(b->set_speed, 0.0f);
  EXPECT_EQ(b->velocity.z, 0.0f);
  // A shaken craft cannot engage it; one without a drive ignores the key.
  b->flags &= ~BODY_DRIVE;
  // The drop-out above left burn_time at -100. It is cleared so that the shaken state, not a
  // running burn, is what refuses the drive.
  b->burn_time = 0;
  b->flags |= BODY_SHAKEN;
  player_drive_toggle(nullptr);
  EXPECT_FALSE(b->flags & BODY_DRIVE);
  // The shaken flag goes before the top speed is set to 0, so that the second refusal has only the
  // missing drive as its cause.
  b->flags &= ~BODY_SHAKEN;
  b->flight_model->drive_top_speed = 0.0f;
  player_drive_toggle(nullptr);
  EXPECT_FALSE(b->flags & BODY_DRIVE);
  // Stop: any drive aborted, cruise at 0.
  b->speed_mode = 0;
  b->set_speed = 700.0f;
  player_speed_mode_stop(nullptr);
  EXPECT_EQ(b->speed_mode, 1);
  EXPECT_EQ(b->set_speed, 0.0f);
}

// Boresight fire must be off at the start, as SetUp leaves it: the first press then sets it and
// keeps launcher a, and the second clears it and moves on. The slots are indexed by group less
// one, so group 1 is in slot 0 and group 3 in slot 2.
TEST_F(PlayerTest, WeaponCyclingTurnsBoresightOnFirstAndSkipsDecoys) {
  WorldObject* p = make_player();
  Launcher* a = launcher_add_gun(p, 0, 0, 0, 0, 0);
  Launcher* decoy = launcher_add_gun(p, 0, 0, 0, 0, 0);
  Launcher* c = launcher_add_gun(p, 0, 0, 0, 0, 0);
  ASSERT_TRUE(a && decoy && c);
  decoy->flags |= LAUNCHER_DECOY;
  a->group = 1, decoy->group = 2, c->group = 3;
  p->body->selected_launcher = a;
  player_weapon_next(nullptr);
  EXPECT_EQ(g_boresight_fire, 255) << "the first press only switches boresight fire on";
  EXPECT_EQ(p->body->selected_launcher, a);
  player_weapon_next(nullptr);
  EXPECT_EQ(g_boresight_fire, 0);
  EXPECT_EQ(p->body->selected_launcher, c) << "the decoy is skipped";
  EXPECT_EQ(g_weapon_slots[0], a);
  EXPECT_EQ(g_weapon_slots[2], c);
  EXPECT_EQ(g_weapon_view_launcher, c);
}

// G asks for the next guided launcher: the craft's controls make the change at its next
// step, so a change asked for while the world stands still waits for it.
TEST_F(PlayerTest, AKeysWeaponChangeWaitsForTheCraftsNextStep) {
  WorldObject* p = make_player();
  // The gun starts out selected and the rack is the only guided launcher added here, so the change
  // has just one place to go.
  const auto [gun, rack] = arm_gun_and_rack(p);
  ASSERT_TRUE(gun && rack);
  press(0x22);
  EXPECT_EQ(p->body->selected_launcher, gun) << "no step yet";
  EXPECT_EQ(g_weapon_change_pending[WEAPON_CHANGE_GUIDED], 255);
  // The world step runs beh_player, which make_player set as the craft's think; that is where the
  // pending request is carried out and cleared.
  frame();
  EXPECT_EQ(p->body->selected_launcher, rack);
  EXPECT_EQ(g_weapon_list_mode, 1);
  EXPECT_EQ(g_weapon_change_pending[WEAPON_CHANGE_GUIDED], 0) << "made once";
}

}  // namespace
}  // namespace player_test
