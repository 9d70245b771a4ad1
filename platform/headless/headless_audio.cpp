// The headless back end's sound output: the shared mixer runs into memory as frames are
// presented, as much audio as the virtual clock moves on, so tests can read what sounded.
#include <vector>

#include "platform/headless/headless_internal.h"
#include "platform/os_headless.h"
#include "platform/os_sound.h"

namespace {

// The record keeps at most this many frames; past it the older half is dropped.
constexpr size_t MAX_RECORD_FRAMES = (size_t)OS_SOUND_MIX_RATE * 120;

struct AudioState {
  bool open = false;
  uint64_t elapsed_us = 0;      // clock time since the output opened
  uint64_t mixed_frames = 0;    // frames mixed since the output opened
  uint64_t record_first = 0;    // mixed-frame number of the record's first frame
  std::vector<int16_t> record;  // stereo frames, left then right
};

AudioState s_audio;

bool hl_audio_open(uint32_t* rate) {
  *rate = OS_SOUND_MIX_RATE;
  s_audio = AudioState();
  s_audio.open = true;
  return true;
}

void hl_audio_close() { s_audio.open = false; }

const OsSoundBackend k_headless_sound = {"headless", hl_audio_open, hl_audio_close};

}  // namespace

void hl_audio_start() {
  s_audio = AudioState();
  os_sound_set_backend(&k_headless_sound);
}

void hl_audio_advance(uint64_t step_us) {
  if (!s_audio.open) return;
  s_audio.elapsed_us += step_us;
  uint64_t due = s_audio.elapsed_us * OS_SOUND_MIX_RATE / 1000000;
  if (due <= s_audio.mixed_frames) return;
  size_t frames = (size_t)(due - s_audio.mixed_frames);
  if (s_audio.record.size() / 2 + frames > MAX_RECORD_FRAMES) {
    size_t drop = s_audio.record.size() / 4;  // half the frames, two samples a frame
    s_audio.record.erase(s_audio.record.begin(), s_audio.record.begin() + (long)drop * 2);
    s_audio.record_first += drop;
  }
  size_t at = s_audio.record.size();
  s_audio.record.resize(at + frames * 2);
  os_sound_mix(s_audio.record.data() + at, (uint32_t)frames);
  s_audio.mixed_frames = due;
}

const std::vector<int16_t>& os_headless_audio_samples() { return s_audio.record; }
uint64_t os_headless_audio_first_frame() { return s_audio.record_first; }
void os_headless_audio_clear() {
  s_audio.record_first += s_audio.record.size() / 2;
  s_audio.record.clear();
}
