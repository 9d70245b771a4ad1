// The sdl back end's sound output: an SDL audio device of 16-bit stereo frames whose
// callback runs the shared mixer on SDL's audio thread. Audio is a subsystem of its own,
// so that a machine without a sound device still shows the game, only silent.
#include <SDL.h>

#include <cstdio>

#include "platform/os_sound.h"
#include "platform/sdl/os_sdl.h"
#include "platform/sdl/sdl_internal.h"

static constexpr int SDL_AUDIO_FRAMES = 1024;  // frames per callback (about 23 ms at 44,100 Hz)

static SDL_AudioDeviceID g_sdl_audio;

static void SDLCALL sdl_audio_callback(void*, Uint8* stream, int len) {
  os_sound_mix((int16_t*)stream, (uint32_t)len / 4);
}

static bool sdl_audio_open(uint32_t* rate) {
  if (g_sdl_audio) return false;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    fprintf(stderr, "sdl: no sound: %s\n", SDL_GetError());
    return false;
  }
  SDL_AudioSpec want = {};
  want.freq = (int)*rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = SDL_AUDIO_FRAMES;
  want.callback = sdl_audio_callback;
  SDL_AudioSpec have = {};
  g_sdl_audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (!g_sdl_audio) {
    fprintf(stderr, "sdl: no sound device: %s\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  *rate = (uint32_t)have.freq;
  SDL_PauseAudioDevice(g_sdl_audio, 0);
  return true;
}

void sdl_audio_close() {
  if (!g_sdl_audio) return;
  SDL_CloseAudioDevice(g_sdl_audio);  // waits for a callback that is running
  g_sdl_audio = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

static const OsSoundBackend k_sdl_sound = {"sdl", sdl_audio_open, sdl_audio_close};

const OsSoundBackend* os_sdl_sound_backend() { return &k_sdl_sound; }
