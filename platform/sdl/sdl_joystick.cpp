// The joystick of the sdl back end in the shape of the classic multimedia calls: one
// device (id 0), the first that SDL reports, opened at start and on hot plug.
#include <SDL.h>

#include "platform/sdl/os_sdl.h"
#include "platform/sdl/sdl_internal.h"

// Holds at most one open SDL joystick in a shared handle and answers position and capability
// queries from it. Start-up and hot plug both go through the same open step, which does nothing
// while a device is held, so repeated arrivals never replace it. Removal closes the held device
// and looks for a successor; a null handle means none is open, and queries then return an error
// code.
static SDL_Joystick* g_sdl_joy;

void sdl_joy_open_first() {
  if (g_sdl_joy || SDL_WasInit(SDL_INIT_JOYSTICK) == 0) return;
  int n = SDL_NumJoysticks();
  // A device that fails to open leaves the handle null, so the loop moves on to the next index.
  for (int i = 0; i < n && !g_sdl_joy; i++) g_sdl_joy = SDL_JoystickOpen(i);
}

void sdl_joy_device_added() { sdl_joy_open_first(); }

void sdl_joy_device_removed(int32_t instance_id) {
  // Removal is matched by instance id, not by the device index used for opening; the loss of
  // another device leaves the held one alone.
  if (g_sdl_joy && SDL_JoystickInstanceID(g_sdl_joy) == instance_id) {
    SDL_JoystickClose(g_sdl_joy);
    g_sdl_joy = nullptr;
    sdl_joy_open_first();  // another one may still be attached
  }
}

void sdl_joy_close() {
  if (g_sdl_joy) SDL_JoystickClose(g_sdl_joy);
  g_sdl_joy = nullptr;
}

uint32_t sdl_joy_num_devs() {
  if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) return 0;
  int n = SDL_NumJoysticks();
  return n > 0 ? (uint32_t)n : 0;
}

uint32_t sdl_joy_get_pos(uint32_t id, OsJoyInfo* info) {
  if (id != OS_JOYSTICKID1) return OS_MMSYSERR_BADDEVICEID;
  if (!g_sdl_joy || !SDL_JoystickGetAttached(g_sdl_joy)) return OS_JOYERR_UNPLUGGED;
  // The caller's flags are saved because the reset below would wipe them.
  uint32_t asked = info->flags;
  *info = OsJoyInfo{};
  info->flags = asked;
  int axes = SDL_JoystickNumAxes(g_sdl_joy);
  uint32_t* axis_out[6] = {&info->x, &info->y, &info->z, &info->r, &info->u, &info->v};
  // A missing axis reads 32768, the middle of the 0 to 65535 range that the capabilities report.
  for (int a = 0; a < 6; a++) *axis_out[a] = a < axes ? os_sdl_axis_to_joy(SDL_JoystickGetAxis(g_sdl_joy, a)) : 32768;
  info->pov = SDL_JoystickNumHats(g_sdl_joy) > 0 ? os_sdl_hat_to_pov(SDL_JoystickGetHat(g_sdl_joy, 0))
                                                 : (uint32_t)OS_JOY_POVCENTERED;
  int buttons = SDL_JoystickNumButtons(g_sdl_joy);
  // The button mask has 32 bits, and a shift by 32 or more would be undefined.
  if (buttons > 32) buttons = 32;
  for (int b = 0; b < buttons; b++) {
    if (SDL_JoystickGetButton(g_sdl_joy, b)) {
      // Buttons 0 and 2 held set bits 1 and 4, making 5, and add 2 to the count.
      info->buttons |= 1u << b;
      info->button_number++;
    }
  }
  return OS_JOYERR_NOERROR;
}

uint32_t sdl_joy_get_caps(uint32_t id, OsJoyCaps* caps) {
  if (id != OS_JOYSTICKID1 || !g_sdl_joy) return OS_MMSYSERR_BADDEVICEID;
  *caps = OsJoyCaps{};
  caps->x_max = caps->y_max = caps->z_max = caps->r_max = 65535;
  int axes = SDL_JoystickNumAxes(g_sdl_joy);
  int buttons = SDL_JoystickNumButtons(g_sdl_joy);
  caps->num_axes = axes > 0 ? (uint32_t)axes : 0;
  caps->num_buttons = buttons > 32 ? 32 : buttons > 0 ? (uint32_t)buttons : 0;
  // Axes fill z, r, u and v in order, so a four-axis stick gets the z and r flags only.
  if (axes >= 3) caps->caps |= OS_JOYCAPS_HASZ;
  if (axes >= 4) caps->caps |= OS_JOYCAPS_HASR;
  if (axes >= 5) caps->caps |= OS_JOYCAPS_HASU;
  if (axes >= 6) caps->caps |= OS_JOYCAPS_HASV;
  if (SDL_JoystickNumHats(g_sdl_joy) > 0) caps->caps |= OS_JOYCAPS_HASPOV | OS_JOYCAPS_POV4DIR | OS_JOYCAPS_POVCTS;
  return OS_JOYERR_NOERROR;
}
