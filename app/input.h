// Input: the key table, the ring of input events, the mouse state and the joystick.
// All of it is filled on the one thread, by the window procedure and by polling.
#pragma once

#include <cstdint>

#include "platform/os_window.h"

// Key table: 255 down, 0 up, by PC set-1 scan code; joystick buttons at 128 to 131,
// mouse buttons at 160 (left), 161 (middle), 162 (right) and 163 (left double click).
typedef uint8_t KeyTable[256];
extern KeyTable g_key_table;
// The key table as it was at the end of the last frame (the game frame copies it).
extern KeyTable g_key_table_prev;

enum : uint8_t {
  INPUT_SCAN_ESC = 1,
  INPUT_SCAN_P = 25,
  INPUT_KEY_JOY_BUTTON1 = 0x80,
  INPUT_KEY_MOUSE_LEFT = 0xA0,
  INPUT_KEY_MOUSE_MIDDLE = 0xA1,
  INPUT_KEY_MOUSE_RIGHT = 0xA2,
  INPUT_KEY_MOUSE_DOUBLE = 0xA3,
};

// An input event: scan code in the high byte, the character a later character message
// added in the low byte.
typedef uint16_t InputEventCode;

constexpr int INPUT_RING_SIZE = 300;
extern InputEventCode g_input_ring[INPUT_RING_SIZE];
extern int g_input_write;  // next slot to write
extern int g_input_read;   // next slot to read
extern int g_input_last;   // slot written last, -1 before the first push

// Mouse state of the last mouse message.
extern int32_t g_mouse_x, g_mouse_y, g_mouse_keys, g_mouse_events;
extern int32_t g_left_presses, g_left_releases, g_right_held, g_right_releases;

// Joystick state: axes centred, scaled and with the dead zone removed; the throttle
// 0 to 100; the point of view in 1/100 degree (65535 centred).
struct JoystickState {
  int16_t x;
  int16_t y;
  int16_t rudder;
  int16_t throttle;
  uint16_t pov;
};
extern JoystickState g_joystick_state;
constexpr uint16_t INPUT_POV_CENTRED = 65535;
extern uint8_t g_joystick_present;
extern int16_t g_joystick_caps;
extern int32_t g_joystick_centre_x, g_joystick_centre_y, g_joystick_centre_r;
extern int32_t g_joystick_z_max, g_joystick_z_range;
extern int16_t g_joystick_buttons, g_joystick_buttons_prev;
extern uint8_t g_joystick_throttle;  // set once the Z axis has been read
extern int16_t g_control_scheme;     // 1 when no joystick answered
// Configuration: per-axis divisors and dead zones (x, y, rudder, throttle). The divisors
// map the driver's 0..65535 range to the game's control range of -100 to 100.
extern int32_t g_joystick_divisor_x, g_joystick_divisor_y, g_joystick_divisor_r;
extern int32_t g_joystick_dead_x, g_joystick_dead_y, g_joystick_dead_r, g_joystick_dead_throttle;

void input_init();
void input_event_push(InputEventCode code);
int16_t input_event_count();
InputEventCode input_event_pop();  // 0 when none is pending
InputEventCode input_event_peek();  // the event the next pop takes, left in the ring; 0 when none
uint8_t* input_key_table();
const JoystickState* joystick_poll();
void input_reset_mouse_counts();  // mouse event, left press and release counts to 0

// Window-message handlers.
void input_on_key_down(OsWindow window, uintptr_t wparam, int down, uint16_t lparam_lo, uint16_t lparam_hi);
void input_on_key_up(OsWindow window, uintptr_t wparam, int down, uint16_t lparam_lo, uint16_t lparam_hi);
void input_on_char(OsWindow window, uint8_t character, uint16_t lparam_lo);
void input_on_mouse_move(OsWindow window, int x, int y, uint32_t keys);
void input_on_left_down(OsWindow window, int dbl, int x, int y, uint32_t keys);
void input_on_left_up(OsWindow window, int x, int y, uint32_t keys);
void input_on_left_double(OsWindow window, int dbl, int x, int y, uint32_t keys);
void input_on_right_down(OsWindow window, int dbl, int x, int y, uint32_t keys);
void input_on_right_up(OsWindow window, int x, int y, uint32_t keys);
void input_on_middle_down(OsWindow window, int dbl, int x, int y, uint32_t keys);
void input_on_middle_up(OsWindow window, int x, int y, uint32_t keys);
