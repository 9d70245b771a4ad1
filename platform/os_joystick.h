// Joystick capabilities and position in the shape of the classic multimedia joystick
// calls: axes run from 0 to 65535 with the rest position in the middle, the point of view
// is in hundredths of a degree (65535 centred), buttons are bits.
#pragma once

#include <cstdint>

enum : uint32_t {
  OS_JOYSTICKID1 = 0,
  // Results.
  OS_JOYERR_NOERROR = 0,
  OS_MMSYSERR_BADDEVICEID = 2,
  OS_MMSYSERR_NODRIVER = 6,
  OS_MMSYSERR_INVALPARAM = 11,
  OS_JOYERR_UNPLUGGED = 167,
  // Request flags.
  OS_JOY_RETURNX = 0x001,
  OS_JOY_RETURNY = 0x002,
  OS_JOY_RETURNZ = 0x004,
  OS_JOY_RETURNR = 0x008,
  OS_JOY_RETURNU = 0x010,
  OS_JOY_RETURNV = 0x020,
  OS_JOY_RETURNPOV = 0x040,
  OS_JOY_RETURNBUTTONS = 0x080,
  OS_JOY_RETURNALL = 0x0FF,
  OS_JOY_RETURNPOVCTS = 0x200,
  OS_JOY_RETURNCENTERED = 0x400,
  OS_JOY_USEDEADZONE = 0x800,
  // Capability flags.
  OS_JOYCAPS_HASZ = 0x01,
  OS_JOYCAPS_HASR = 0x02,
  OS_JOYCAPS_HASU = 0x04,
  OS_JOYCAPS_HASV = 0x08,
  OS_JOYCAPS_HASPOV = 0x10,
  OS_JOYCAPS_POV4DIR = 0x20,
  OS_JOYCAPS_POVCTS = 0x40,
  OS_JOY_POVCENTERED = 65535,
};

struct OsJoyInfo {
  uint32_t flags;  // what was asked for
  uint32_t x, y, z, r, u, v;
  uint32_t buttons;
  uint32_t button_number;
  uint32_t pov;
};

struct OsJoyCaps {
  uint32_t x_min, x_max, y_min, y_max, z_min, z_max;
  uint32_t num_buttons;
  uint32_t r_min, r_max;
  uint32_t caps;  // OS_JOYCAPS_ flags
  uint32_t num_axes;
};

uint32_t os_joy_get_num_devs();
uint32_t os_joy_get_pos(uint32_t id, OsJoyInfo* info);  // info->flags says what to return
uint32_t os_joy_get_caps(uint32_t id, OsJoyCaps* caps);
