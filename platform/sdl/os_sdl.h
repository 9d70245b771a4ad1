// The device back end on SDL2: a window with an 8-bit frame presented through its
// palette and scaled with its aspect kept, keyboard, text, mouse, focus, drops, joystick,
// clipboard, message boxes and the performance counter. main registers it with
// os_register_sdl_backend; the rest of the game sees it only through the platform headers.
//
// Environment: STARWAKE_WINDOWED=1 keeps a full-screen display in a window;
// STARWAKE_PRESENT=renderer or =surface takes that present path whatever the renderer is
// (for measuring one beside the other; see sdl_display.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/os_backend.h"
#include "platform/os_sound.h"

// The back end's table.
const OsBackend* os_sdl_backend();
// Its sound output, an SDL audio device; its init makes it the one the sound device opens.
const OsSoundBackend* os_sdl_sound_backend();

// ---- conversions the back end is made of (pure, so tests can check them) -------------

// lParam of a key message: repeat count 1, the set-1 code in bits 16-23, the extended
// flag in bit 24, the previous-state bit 30 on auto-repeats and key ups, bit 31 on ups.
uint32_t os_sdl_key_lparam(int set1, bool extended, bool repeat, bool up);

// An SDL joystick axis (-32768..32767) on the classic 0..65535 scale (centre 32768).
uint32_t os_sdl_axis_to_joy(int value);
// An SDL hat position (bits: up 1, right 2, down 4, left 8) as a point of view in
// hundredths of a degree, clockwise from up; 65535 when centred or impossible.
uint32_t os_sdl_hat_to_pov(unsigned hat);

// Decodes UTF-8 text and keeps the code points below 256 as single bytes, in order, up
// to `size`; others and malformed bytes are dropped. Returns the bytes written.
size_t os_sdl_utf8_to_latin1(const char* text, uint8_t* out, size_t size);

// OS_MK_ flags from SDL's button mask (left 1, middle 2, right 4) and the modifiers.
uint32_t os_sdl_mouse_keys(uint32_t sdl_buttons, bool shift, bool ctrl);

// Whether the frame is drawn in whole-number steps: only when the output is at least
// twice the frame in both directions (below that, one step would leave wide borders).
bool os_sdl_integer_scale_fits(int out_w, int out_h, int frame_w, int frame_h);

// Where the frame lands in an output of out_w x out_h, as the renderer's logical size
// puts it: the largest scale that keeps the frame's aspect (whole-number steps where
// os_sdl_integer_scale_fits), centred; the rest is border.
struct OsSdlRect {
  int x, y, w, h;
};
OsSdlRect os_sdl_letterbox(int out_w, int out_h, int frame_w, int frame_h);
// A window position as a frame position through the box (outside the box: past the
// frame's edges, which the caller holds it to).
void os_sdl_window_to_frame(const OsSdlRect& box, int frame_w, int frame_h, int* x, int* y);

// The 256 palette entries (red, green, blue, flags) as opaque ARGB8888 words.
void os_sdl_palette_to_argb(const uint8_t* palette, uint32_t* lut256);
// Converts an 8-bit frame through the lookup into ARGB rows of dst_pitch bytes.
void os_sdl_convert_frame(const uint8_t* pixels, int pitch, int width, int height, const uint32_t* lut256, void* dst,
                          int dst_pitch);

// The frame column under the centre of each of box_w output columns, for a frame width
// pixels wide (box_w entries).
void os_sdl_scale_columns(int width, int box_w, std::vector<int>* columns);
// Converts an 8-bit frame through the lookup and scales it into the box of 32-bit rows of
// dst_pitch bytes (the box lies inside them): each pixel takes the frame pixel under its
// centre, as the renderer's nearest sampling does; columns are os_sdl_scale_columns' for
// the frame's width and the box's.
void os_sdl_scale_frame(const uint8_t* pixels, int pitch, int width, int height, const uint32_t* lut256,
                        const int* columns, void* dst, int dst_pitch, const OsSdlRect& box);

// The frame last presented, kept so that one whose pixels and palette did not change is
// neither converted nor uploaded nor presented again.
struct OsSdlFrameCache {
  std::vector<uint8_t> pixels;  // width x height, rows packed
  uint8_t palette[1024];
  int width, height;
  bool valid;
};
// True when the frame differs from the kept one (or none is kept); it is then kept.
// Bytes of a row beyond its width are not part of the frame.
bool os_sdl_frame_changed(OsSdlFrameCache* cache, const uint8_t* pixels, int pitch, int width, int height,
                          const uint8_t* palette);

// Frames the display converted and uploaded since the back end started.
uint32_t os_sdl_frames_uploaded();
