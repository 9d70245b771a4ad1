// The key table, the 300-entry event ring with its character merge, the mouse counters
// and the joystick's scaling and dead zones.
#include "tests/app/app_fixture.h"

#include "platform/os_joystick.h"

namespace {

// The ring keeps no full flag: count follows from the distance between the write and read
// positions. 299 pushes give 299, but a 300th brings the write position round to the read
// position, which reads the same as an empty ring, so every pending event is lost.
TEST_F(AppTest, RingCountsWrapsAndHasNoFullTest) {
  EXPECT_EQ(input_event_pop(), 0);
  // Codes start at 1 because a pop returns 0 for an empty ring, so a pushed 0 could not be told
  // from nothing.
  for (int i = 1; i <= 299; i++) input_event_push((InputEventCode)i);
  EXPECT_EQ(input_event_count(), 299);
  EXPECT_EQ(input_event_pop(), 1);
  EXPECT_EQ(input_event_count(), 298);
  // Empties the ring first; with the 298 events still waiting, 300 more pushes would come round to
  // a count of 298 instead of 0.
  input_init();
  for (int i = 0; i < 300; i++) input_event_push(0x1E00);
  EXPECT_EQ(input_event_count(), 0) << "300 pushes meet the read pointer";
  EXPECT_EQ(input_event_pop(), 0);
}

TEST_F(AppTest, CharacterMergesIntoTheLastEvent) {
  input_on_char(g_main_window, 'q', 0);
  EXPECT_EQ(input_event_count(), 0) << "a character with no event before it changes nothing";
  EXPECT_EQ(g_input_last, -1);

  // The scan code goes into the event's high byte, so 0x10 pushes 0x1000; the character 'q' (0x71)
  // then fills the low byte, giving 0x1071 in one event rather than two.
  input_on_key_down(g_main_window, 0, 1, 1, 0x10);
  input_on_char(g_main_window, 'q', 1);
  EXPECT_EQ(g_key_table[0x10], 255);
  EXPECT_EQ(input_event_pop(), 0x1071);

  // Merged even after the event was popped, and high characters keep the scan code.
  input_on_key_down(g_main_window, 0, 1, 1, 0x12);
  // The pop moves only the read position. g_input_last still names the entry, so the character
  // below changes a ring slot that has already been read.
  EXPECT_EQ(input_event_pop(), 0x1200);
  // 0xE9 has its top bit set. Widened as a signed char it would overwrite the high byte with ones,
  // so 0x12E9 shows that it is merged as an unsigned byte.
  input_on_char(g_main_window, 0xE9, 1);
  EXPECT_EQ(g_input_ring[g_input_last], 0x12E9);

  input_on_key_up(g_main_window, 0, 0, 1, 0x10);
  EXPECT_EQ(g_key_table[0x10], 0);
  EXPECT_EQ(input_event_count(), 0) << "key ups push nothing";
}

// Seven handler calls with four events among them. The events come out in call order: left down,
// double click, right down, middle down.
TEST_F(AppTest, MouseButtonsAndCounters) {
  input_on_left_down(g_main_window, 0, 10, -4, OS_MK_LBUTTON);
  input_on_left_up(g_main_window, 11, -4, 0);
  input_on_left_double(g_main_window, 1, 11, -4, OS_MK_LBUTTON);
  input_on_right_down(g_main_window, 0, 12, 5, OS_MK_RBUTTON);
  input_on_right_up(g_main_window, 12, 5, 0);
  input_on_middle_down(g_main_window, 0, 1, 2, OS_MK_MBUTTON);
  input_on_middle_up(g_main_window, 1, 2, 0);
  EXPECT_EQ(input_event_pop(), 0xA000);
  EXPECT_EQ(input_event_pop(), 0xA300);
  EXPECT_EQ(input_event_pop(), 0xA200);
  EXPECT_EQ(input_event_pop(), 0xA100);
  EXPECT_EQ(input_event_count(), 0) << "releases push no events";
  // The double click arrives after one full press and release but is not counted as a press, nor
  // does it set the left button's key entry again.
  EXPECT_EQ(g_left_presses, 1);
  EXPECT_EQ(g_left_releases, 1);
  EXPECT_EQ(g_right_held, 0);
  EXPECT_EQ(g_right_releases, 1);
  EXPECT_EQ(g_mouse_events, 7);
  EXPECT_EQ(g_key_table[INPUT_KEY_MOUSE_LEFT], 0);
  EXPECT_EQ(g_key_table[INPUT_KEY_MOUSE_DOUBLE], 255) << "the double-click entry is never cleared here";
  // The position is that of the last call, the middle release at (1, 2), so releases update it
  // too.
  EXPECT_EQ(g_mouse_x, 1);
  EXPECT_EQ(g_mouse_y, 2);
}

// Puts a simulated joystick behind the input code. Each test attaches one with chosen
// capabilities, sets raw positions and polls; TearDown removes it so that later tests start
// without a stick.
class JoystickTest : public AppTest {
 protected:
  void attach(uint32_t caps_flags, uint32_t pos_result = OS_JOYERR_NOERROR) {
    OsJoyCaps caps = {};
    caps.x_max = caps.y_max = caps.z_max = caps.r_max = 65535;
    caps.caps = caps_flags;
    // The device has to be in place before input_init, which decides there whether a joystick is
    // present.
    os_headless_set_joystick(true, &caps, pos_result);
    set(32767, 32767, 65535, 32767, 255, OS_JOY_POVCENTERED);
    input_init();
  }
  // Replaces the whole raw record, so a test must pass all axes again even when it changes just
  // the buttons.
  void set(uint32_t x, uint32_t y, uint32_t z, uint32_t r, uint32_t buttons, uint32_t pov) {
    OsJoyInfo info = {};
    info.x = x;
    info.y = y;
    info.z = z;
    info.r = r;
    info.buttons = buttons;
    info.pov = pov;
    os_headless_set_joystick_pos(&info);
  }
  void TearDown() override {
    os_headless_set_joystick(false, nullptr, 0);
    AppTest::TearDown();
  }
};

TEST_F(JoystickTest, AbsentJoysticksChooseTheOtherControls) {
  g_control_scheme = 0;
  // The device is attached, but its position read fails, and that alone makes it count as absent.
  // The control scheme then moves from 0 to 1.
  attach(0, OS_JOYERR_UNPLUGGED);
  EXPECT_FALSE(g_joystick_present);
  EXPECT_EQ(g_control_scheme, 1);
  // Without a joystick the record's point of view is centred, not the hat held up.
  EXPECT_EQ(joystick_poll()->pov, INPUT_POV_CENTRED);
}

TEST_F(JoystickTest, AxesScaleWithDeadZones) {
  attach(OS_JOYCAPS_HASZ | OS_JOYCAPS_HASR | OS_JOYCAPS_POV4DIR);
  ASSERT_TRUE(g_joystick_present);
  // Dead zone, divisor and centre are read back after input_init, so the cases follow whatever it
  // worked out instead of fixed numbers.
  int32_t d = g_joystick_dead_x, div = g_joystick_divisor_x, c = g_joystick_centre_x;
  // The scaled offset is raw / divisor, then moved towards 0 by the dead zone: (d + 1) * div
  // scales to d + 1 and gives 1, so the output starts from 1 at the edge without a jump.
  struct Case {
    int32_t raw_offset;
    int16_t expect;
  } cases[] = {
      {0, 0},
      {(d - 1) * div, 0},  // inside the dead zone
      {d * div, 0},        // on its edge: moved d towards 0
      {(d + 1) * div, 1},  // just outside
      {-(d + 1) * div, -1},
      {32768, (int16_t)(32768 / div - d)},
  };
  for (const Case& k : cases) {
    set((uint32_t)(c + k.raw_offset), 32767, 0, 32767, 0, 9000);
    const JoystickState* js = joystick_poll();
    EXPECT_EQ(js->x, k.expect) << "offset " << k.raw_offset;
  }
  EXPECT_EQ(g_joystick_state.throttle, 100) << "Z at its minimum is full throttle";
  EXPECT_EQ(g_joystick_state.pov, 9000);
}

TEST_F(JoystickTest, MissingAxesKeepTheirValuesAndButtonsMapToKeys) {
  // With no capability flags the Z, R and hat values set below are ignored; a raw Z of 0 would
  // otherwise mean full throttle.
  attach(0);
  set(32767, 32767, 0, 0, 0x5, 18000);
  const JoystickState* js = joystick_poll();
  EXPECT_EQ(js->rudder, 0);
  EXPECT_EQ(js->throttle, 0);
  EXPECT_EQ(js->pov, INPUT_POV_CENTRED) << "no POV capability: never written, so it stays centred";
  // Button bit n maps to key 0x80 + n: 0x5 has bits 0 and 2 set, so 0x80 and 0x82 are down and
  // 0x81 is up.
  EXPECT_EQ(g_key_table[0x80], 255);
  EXPECT_EQ(g_key_table[0x81], 0);
  EXPECT_EQ(g_key_table[0x82], 255);
  set(32767, 32767, 0, 0, 255, 0);
  joystick_poll();
  // A raw value of 255 reads as no buttons at all, not as eight held ones, and the keys pressed by
  // the poll before are released.
  EXPECT_EQ(g_joystick_buttons, 0);
  EXPECT_EQ(g_joystick_buttons_prev, 5);
  EXPECT_EQ(g_key_table[0x80], 0);
}

// A pulled cable: the failing poll fills in nothing, and the stick must not read the
// zeroed record as full deflection up and left, nor hold a button.
TEST_F(JoystickTest, AFailingPollReadsCentredWithNoButtons) {
  attach(OS_JOYCAPS_HASZ | OS_JOYCAPS_HASR | OS_JOYCAPS_POVCTS);
  set(60000, 60000, 0, 60000, 0x1, 9000);
  // A good poll first, so that there is deflection, a held button and a throttle of 100 for the
  // failing poll to clear or keep.
  joystick_poll();
  ASSERT_EQ(g_key_table[0x80], 255);
  OsJoyCaps caps = {};
  caps.x_max = caps.y_max = caps.z_max = caps.r_max = 65535;
  caps.caps = OS_JOYCAPS_HASZ | OS_JOYCAPS_HASR | OS_JOYCAPS_POVCTS;
  // input_init is not run again, so this is a stick lost during play rather than one absent from
  // the start.
  os_headless_set_joystick(true, &caps, OS_JOYERR_UNPLUGGED);
  const JoystickState* js = joystick_poll();
  EXPECT_EQ(js->x, 0);
  EXPECT_EQ(js->y, 0);
  EXPECT_EQ(js->rudder, 0);
  EXPECT_EQ(js->pov, INPUT_POV_CENTRED);
  EXPECT_EQ(js->throttle, 100) << "the throttle keeps its last value";
  EXPECT_EQ(g_joystick_buttons, 0);
  EXPECT_EQ(g_joystick_buttons_prev, 1);
  EXPECT_EQ(g_key_table[0x80], 0);
}

}  // namespace
