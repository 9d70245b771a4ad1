// Key table, event ring, mouse state and joystick.
#include <cstdlib>
#include <cstring>

#include "app/dbg.h"
#include "app/input.h"
#include "platform/os_joystick.h"

// Turns window messages and joystick polls into state that the game reads. The input_on_ handlers,
// called from the window procedure, set key-table entries to 255 or 0 and push press events into a
// ring, which input_event_pop empties in order. Mouse buttons and the first four joystick buttons
// share the table with the keys, so one lookup serves them all. joystick_poll refreshes the stick
// record and must follow input_init, which finds the device and its axis centres.
KeyTable g_key_table;
KeyTable g_key_table_prev;
InputEventCode g_input_ring[INPUT_RING_SIZE];
int g_input_write;
int g_input_read;
// Slot of the newest event, kept apart from the write index so that a character can still be added
// to it; -1 until something is pushed.
int g_input_last = -1;

int32_t g_mouse_x, g_mouse_y, g_mouse_keys, g_mouse_events;
int32_t g_left_presses, g_left_releases, g_right_held, g_right_releases;

JoystickState g_joystick_state = {0, 0, 0, 0, INPUT_POV_CENTRED};
uint8_t g_joystick_present;
int16_t g_joystick_caps;
int32_t g_joystick_centre_x, g_joystick_centre_y, g_joystick_centre_r;
int32_t g_joystick_z_max, g_joystick_z_range;
int16_t g_joystick_buttons, g_joystick_buttons_prev;
uint8_t g_joystick_throttle;
int16_t g_control_scheme;
int32_t g_joystick_divisor_x = 327, g_joystick_divisor_y = 327, g_joystick_divisor_r = 327;
int32_t g_joystick_dead_x = 6, g_joystick_dead_y = 6, g_joystick_dead_r = 6, g_joystick_dead_throttle = 0;

namespace {
constexpr uint32_t JOY_NO_BUTTONS = 255;

// Values inside the zone become 0 and the rest move towards 0 by its width, so the output has no
// jump at the edge: with d = 6, 5 and 6 both give 0, 7 gives 1 and -10 gives -4.
int16_t dead_zone(int32_t v, int32_t d) {
  if (std::abs(v) < d) return 0;
  return (int16_t)(v > 0 ? v - d : v + d);
}

// (value - centre) / divisor, or 0 when the divisor is unusable.
int32_t scale_axis(uint32_t value, int32_t centre, int32_t divisor) {
  return divisor ? ((int32_t)value - centre) / divisor : 0;
}

// Just these codes mean that there is no joystick; with another error the device still counts as
// present, and later polls deal with the failure.
bool joystick_absent(uint32_t result) {
  return result == OS_MMSYSERR_BADDEVICEID || result == OS_MMSYSERR_NODRIVER || result == OS_MMSYSERR_INVALPARAM ||
         result == OS_JOYERR_UNPLUGGED;
}

// Shared by every mouse handler, so a button message also updates the position and counts as a
// mouse event.
void mouse_common(int x, int y, uint32_t keys) {
  g_mouse_x = x;
  g_mouse_y = y;
  g_mouse_keys = (int32_t)keys;
  g_mouse_events++;
}
}  // namespace

void input_init() {
  g_input_write = g_input_read = 0;
  g_input_last = -1;
  memset(g_key_table, 0, sizeof g_key_table);
  memset(&g_joystick_state, 0, sizeof g_joystick_state);
  // The point of view is centred until a joystick says otherwise (0 would be the hat
  // held up, and a game without a joystick would look up for ever).
  g_joystick_state.pov = INPUT_POV_CENTRED;
  hook_joystick_init();
  g_joystick_caps = 0;
  g_joystick_present = 0;
  // A device count is not enough: the position read must also succeed or fail with a code that
  // does not mean absence.
  if (os_joy_get_num_devs() >= 1) {
    OsJoyInfo info = {};
    info.flags = OS_JOY_RETURNALL;
    uint32_t result = os_joy_get_pos(OS_JOYSTICKID1, &info);
    if (!joystick_absent(result)) {
      g_joystick_present = 255;
      OsJoyCaps caps = {};
      os_joy_get_caps(OS_JOYSTICKID1, &caps);
      g_joystick_caps = (int16_t)caps.caps;
      // The midpoint of the reported range is taken as the rest position: 0 to 65535 gives 32767.
      // A stick that rests elsewhere relies on the dead zone to read 0.
      g_joystick_centre_x = (int32_t)((caps.x_min + caps.x_max) / 2);
      g_joystick_centre_y = (int32_t)((caps.y_min + caps.y_max) / 2);
      g_joystick_centre_r = (int32_t)((caps.r_min + caps.r_max) / 2);
      g_joystick_z_max = (int32_t)caps.z_max;
      // Used as a divisor in joystick_poll, which checks that it is positive.
      g_joystick_z_range = (int32_t)(caps.z_max - caps.z_min);
    }
  }
  if (g_joystick_present) {
    // Two polls, so that g_joystick_buttons_prev also holds a real reading and a button held
    // during start-up does not look newly pressed.
    joystick_poll();
    joystick_poll();
  } else {
    // Set just when no joystick was found; otherwise the scheme keeps its value.
    g_control_scheme = 1;
  }
}

// The high byte of a code tells the key or mouse button, the low byte is left 0 for a character.
// There is no check for a full ring, so the reader has to keep up.
void input_event_push(InputEventCode code) {
  g_input_ring[g_input_write] = code;
  g_input_last = g_input_write;
  g_input_write = (g_input_write + 1) % INPUT_RING_SIZE;
}

// Equal indices mean empty. When the write index has wrapped, the difference is negative and one
// ring length corrects it: write 2 and read INPUT_RING_SIZE - 3 give 5.
int16_t input_event_count() {
  int n = g_input_write - g_input_read;
  if (n < 0) n += INPUT_RING_SIZE;
  return (int16_t)n;
}

InputEventCode input_event_pop() {
  // 0 stands for "no event", so callers can test the code without asking for the count first.
  if (input_event_count() == 0) return 0;
  InputEventCode code = g_input_ring[g_input_read];
  g_input_read = (g_input_read + 1) % INPUT_RING_SIZE;
  return code;
}

InputEventCode input_event_peek() { return input_event_count() ? g_input_ring[g_input_read] : 0; }

uint8_t* input_key_table() { return g_key_table; }

void input_reset_mouse_counts() {
  g_mouse_events = 0;
  g_left_presses = 0;
  g_left_releases = 0;
}

// Returns the shared record, which the next poll overwrites; a caller that needs old values must
// copy them. Without a joystick the record stays as input_init left it.
const JoystickState* joystick_poll() {
  if (!g_joystick_present) return &g_joystick_state;
  OsJoyInfo info = {};
  info.flags = OS_JOY_RETURNALL | OS_JOY_RETURNPOVCTS | OS_JOY_RETURNCENTERED | OS_JOY_USEDEADZONE;
  JoystickState& js = g_joystick_state;
  // A poll that fails (the cable pulled) has filled in nothing: the stick and the hat read
  // centred and no button is held, rather than the zeroed record's full deflection. The
  // throttle keeps its last value, so the set speed does not jump.
  if (os_joy_get_pos(OS_JOYSTICKID1, &info) != OS_JOYERR_NOERROR) {
    js.x = js.y = js.rudder = 0;
    js.pov = INPUT_POV_CENTRED;
    // The old state moves to the previous one here too, so buttons that were held show up as
    // released.
    g_joystick_buttons_prev = g_joystick_buttons;
    g_joystick_buttons = 0;
    for (int i = 0; i < 4; i++) g_key_table[INPUT_KEY_JOY_BUTTON1 + i] = 0;
    return &js;
  }
  // Example with a centre of 32767 and divisor 327: full deflection 65535 gives 32768 / 327 = 100,
  // and the dead zone of 6 makes it 94. A raw 34000 gives 3, which reads as 0.
  js.x = dead_zone(scale_axis(info.x, g_joystick_centre_x, g_joystick_divisor_x), g_joystick_dead_x);
  js.y = dead_zone(scale_axis(info.y, g_joystick_centre_y, g_joystick_divisor_y), g_joystick_dead_y);
  if (g_joystick_caps & OS_JOYCAPS_HASR)
    js.rudder = dead_zone(scale_axis(info.r, g_joystick_centre_r, g_joystick_divisor_r), g_joystick_dead_r);
  // A zero Z range gives no usable throttle: the last value stays.
  if ((g_joystick_caps & OS_JOYCAPS_HASZ) && g_joystick_z_range > 0) {
    // The axis is turned round, so z_max is throttle 0. Scaling to 100 plus the dead zone makes up
    // for what dead_zone then takes off: with a dead zone of 10, full travel gives 110 and ends at
    // 100.
    int32_t t = (g_joystick_z_max - (int32_t)info.z) * (g_joystick_dead_throttle + 100) / g_joystick_z_range;
    js.throttle = dead_zone(t, g_joystick_dead_throttle);
    g_joystick_throttle = 255;
  }
  // Without a hat the centred value from input_init stays.
  if (g_joystick_caps & (OS_JOYCAPS_POV4DIR | OS_JOYCAPS_POVCTS)) js.pov = (uint16_t)info.pov;
  g_joystick_buttons_prev = g_joystick_buttons;
  // This exact value is taken as no buttons at all, not as eight held ones.
  if (info.buttons == JOY_NO_BUTTONS) {
    g_joystick_buttons = 0;
    for (int i = 0; i < 4; i++) g_key_table[INPUT_KEY_JOY_BUTTON1 + i] = 0;
  } else {
    g_joystick_buttons = (int16_t)info.buttons;
    for (int i = 0; i < 4; i++) g_key_table[INPUT_KEY_JOY_BUTTON1 + i] = (info.buttons >> i) & 1 ? 255 : 0;
  }
  return &g_joystick_state;
}

// The mask drops the extended-key flag, so keys that differ just in that flag share a table entry.
// Auto-repeat messages come through here as well and push further events.
void input_on_key_down(OsWindow, uintptr_t, int, uint16_t, uint16_t lparam_hi) {
  uint8_t scan = (uint8_t)(lparam_hi & 0xFF);
  g_key_table[scan] = 255;
  input_event_push((InputEventCode)(scan << 8));
}

void input_on_key_up(OsWindow, uintptr_t, int, uint16_t, uint16_t lparam_hi) {
  g_key_table[(uint8_t)(lparam_hi & 0xFF)] = 0;
}

// The character joins the event written last, whether or not it has been popped.
void input_on_char(OsWindow, uint8_t character, uint16_t) {
  // Scan code 0x1E with 'a' (0x61) turns 0x1E00 into 0x1E61. The test covers a character that
  // arrives before any event was written.
  if (g_input_last >= 0) g_input_ring[g_input_last] |= character;
}

void input_on_mouse_move(OsWindow, int x, int y, uint32_t keys) { mouse_common(x, y, keys); }

void input_on_left_down(OsWindow, int, int x, int y, uint32_t keys) {
  mouse_common(x, y, keys);
  g_key_table[INPUT_KEY_MOUSE_LEFT] = 255;
  g_left_presses++;
  // Mouse codes use high bytes from 0xA0 to 0xA3 in the place of a scan code, so readers of the
  // ring handle keys and buttons alike. Releases push no event.
  input_event_push(0xA000);
}

void input_on_left_up(OsWindow, int x, int y, uint32_t keys) {
  mouse_common(x, y, keys);
  g_key_table[INPUT_KEY_MOUSE_LEFT] = 0;
  g_left_releases++;
}

// The window class asks for double clicks, so this message replaces the second press; the first
// one has already pushed 0xA000.
void input_on_left_double(OsWindow, int, int x, int y, uint32_t keys) {
  mouse_common(x, y, keys);
  g_key_table[INPUT_KEY_MOUSE_DOUBLE] = 255;
  input_event_push(0xA300);
}

void input_on_right_down(OsWindow, int, int x, int y, uint32_t keys) {
  mouse_common(x, y, keys);
  g_key_table[INPUT_KEY_MOUSE_RIGHT] = 255;
  // Goes down again on release, so it is a level, unlike the running total in g_left_presses.
  g_right_held++;
  input_event_push(0xA200);
}

void input_on_right_up(OsWindow, int x, int y, uint32_t keys) {
  mouse_common(x, y, keys);
  g_key_table[INPUT_KEY_MOUSE_RIGHT] = 0;
  g_right_held--;
  g_right_releases++;
}

void input_on_middle_down(OsWindow, int, int x, int y, uint32_t keys) {
  mouse_common(x, y, keys);
  g_key_table[INPUT_KEY_MOUSE_MIDDLE] = 255;
  input_event_push(0xA100);
}

void input_on_middle_up(OsWindow, int x, int y, uint32_t keys) {
  mouse_common(x, y, keys);
  g_key_table[INPUT_KEY_MOUSE_MIDDLE] = 0;
}
