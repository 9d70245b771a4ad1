// What the files of the sdl back end share among themselves (not for the game): the
// window list, the display and the joystick behind the back end's table.
#pragma once

#include <cstdint>

#include "platform/os_joystick.h"
#include "platform/os_window.h"

struct SDL_Window;

// Windows: the SDL window of a window record (null when it has none), and the record
// of an SDL window id (the main window when the id is unknown).
SDL_Window* sdl_window_of(OsWindow window);
OsWindow sdl_window_from_id(uint32_t sdl_window_id);

// Display (sdl_display.cpp).
bool sdl_display_open(OsWindow window, int width, int height, bool fullscreen);
void sdl_display_present(const uint8_t* pixels, int pitch, int width, int height, const uint8_t* palette);
void sdl_display_close();
void sdl_display_window_gone(OsWindow window);  // closes the display if it draws into this window
void sdl_display_resized();                     // re-checks the whole-number scaling and shows the frame again
void sdl_display_exposed();                     // the window was uncovered: shows the frame on screen again
void sdl_display_device_reset();                // the renderer lost its textures: make the texture again
// Size of the open frame; false when no display is open.
bool sdl_display_frame_size(int* width, int* height);
// A mouse position in window pixels made frame pixels where the display draws into the
// window's surface itself (a renderer's logical size maps them already): false there.
bool sdl_display_window_to_frame(int* x, int* y);

// Joystick (sdl_joystick.cpp): the first attached device is the one that is open.
void sdl_joy_open_first();
void sdl_joy_device_added();
void sdl_joy_device_removed(int32_t instance_id);
void sdl_joy_close();
uint32_t sdl_joy_num_devs();
uint32_t sdl_joy_get_pos(uint32_t id, OsJoyInfo* info);
uint32_t sdl_joy_get_caps(uint32_t id, OsJoyCaps* caps);

// Sound (sdl_audio.cpp): closes the audio device when it is open (the back end's shutdown
// calls it so that SDL can quit even when the game left the device open).
void sdl_audio_close();
