// What the files of the headless back end share among themselves (not for the game).
#pragma once

#include <cstdint>

// Sound output (headless_audio.cpp): makes it the output the sound device opens, with
// an empty record; and mixes the audio of step_us more of the virtual clock.
void hl_audio_start();
void hl_audio_advance(uint64_t step_us);
