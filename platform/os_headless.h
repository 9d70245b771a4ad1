// Controls of the headless back end for tests and scripted runs: the virtual clock,
// injected input, presented frames and what went to the clipboard.
//
// Environment (read when the back end starts):
//   STARWAKE_FRAMES=N       post the quit message after N presented frames
//   STARWAKE_INPUT=FILE     input script, one event a line (see os_headless_input_line)
//   STARWAKE_CAPTURE=DIR    where "capture NAME" writes NAME.png (and last.png at exit)
//   STARWAKE_FRAMELOG=FILE  one line a frame: number, CRC-32 of pixels, CRC-32 of palette
//   STARWAKE_FRAME_MS=MS    clock step at each present (default 20)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os_joystick.h"

// Virtual clock, in microseconds (the counter frequency is 1,000,000).
void os_headless_set_time_us(uint64_t us);
uint64_t os_headless_time_us();
void os_headless_set_frame_step_us(uint64_t us);

// Input script lines: "FRAME key down|up SCANCODE", "FRAME char C", "FRAME mouse move X Y",
// "FRAME mouse down|up left|right|middle", "FRAME drop PATH", "FRAME capture NAME",
// "FRAME quit", and the fake joystick's "FRAME joy plug|unplug", "FRAME joy axis
// x|y|z|r|u|v VALUE", "FRAME joy button N down|up", "FRAME joy pov ANGLE|centre"; '#'
// starts a comment. An event of frame F enters the queue once F frames have been
// presented (a joystick record then changes what the polls read). Returns false (and
// says why in err) for a bad line.
bool os_headless_input_line(const char* line, std::string* err);
bool os_headless_load_input(const char* path, std::string* err);
void os_headless_clear_input();

// Drops several files at once (the input script drops one).
void os_headless_drop_files(const std::vector<std::string>& files);

// Presented frames.
uint32_t os_headless_frame_count();
// Waits for a message (os_wait_message) that reached the back end, and the last one's
// timeout; each wait moves the virtual clock on by its timeout.
uint32_t os_headless_wait_count();
uint32_t os_headless_last_wait_ms();
void os_headless_set_frame_limit(uint32_t frames);  // 0: none
const std::vector<uint8_t>& os_headless_last_frame(int* width, int* height);
const uint8_t* os_headless_last_palette();  // 1,024 bytes
uint32_t os_crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

// Writes an 8-bit frame with its palette as PNG; false on failure.
bool os_write_png(const char* path, const uint8_t* pixels, int pitch, int width, int height,
                  const uint8_t* palette);

// Sound mixed into memory: each present mixes as many frames as the clock moves on, at
// OS_SOUND_MIX_RATE (platform/os_sound.h), while a sound device is open. The record holds
// stereo frames (left, right) since the device opened or the last clear; past two minutes
// its older half is dropped. first_frame is the number of the record's first frame.
const std::vector<int16_t>& os_headless_audio_samples();
uint64_t os_headless_audio_first_frame();
void os_headless_audio_clear();

// Clipboard text last set.
const std::string& os_headless_clipboard();

// A fake joystick: present with these capabilities; positions are set per poll.
void os_headless_set_joystick(bool present, const OsJoyCaps* caps, uint32_t pos_result);
void os_headless_set_joystick_pos(const OsJoyInfo* info);

// Captures also write NAME.pcx through this writer once the picture files register it.
typedef bool (*OsFrameWriter)(const char* path, const uint8_t* pixels, int pitch, int width, int height,
                              const uint8_t* palette);
void os_headless_set_pcx_writer(OsFrameWriter writer);

// Reads a PNG. Indexed pictures of up to 8 bits come back as one byte a pixel with their
// palette (palette_count entries, the rest black); others come back as RGB triples with
// palette_count 0. False, with the reason in err, for a file that is not a readable PNG.
struct OsPngImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width x height bytes (indexed) or width x height x 3 (RGB)
  uint8_t palette[1024] = {};   // red, green, blue, 0
  int palette_count = 0;
};
bool os_read_png(const char* path, OsPngImage* out, std::string* err);
