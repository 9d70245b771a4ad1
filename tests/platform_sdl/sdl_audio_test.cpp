// The sdl back end's sound output: SDL's audio thread runs the shared mixer over the
// buffers the game thread fills (SDL's dummy driver stands in for a sound card), and a
// machine without a sound device fails cleanly so that the game runs silent.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/os.h"
#include "platform/os_sound.h"
#include "platform/sdl/os_sdl.h"

namespace {

class SdlAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(os_init(OS_BACKEND_HEADLESS));
    os_sound_set_backend(os_sdl_sound_backend());
  }
  void TearDown() override {
    os_shutdown();
    unsetenv("SDL_AUDIODRIVER");
  }
};

TEST_F(SdlAudio, TheAudioThreadMixesWhatTheGameThreadPlays) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  OsSoundDevice dev;
  ASSERT_EQ(os_ds_create(&dev), OS_DS_OK);
  EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  OsWaveFormat f = {OS_WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  OsSoundBufferDesc d = {OS_DSBCAPS_STATIC | OS_DSBCAPS_CTRLVOLUME | OS_DSBCAPS_CTRLPAN | OS_DSBCAPS_CTRLFREQUENCY,
                         22050 * 2 * 4, &f};  // four seconds
  OsSoundBuffer looped, once;
  ASSERT_EQ(os_ds_create_buffer(dev, &d, &looped), OS_DS_OK);
  d.bytes = 200;  // a few milliseconds
  ASSERT_EQ(os_ds_create_buffer(dev, &d, &once), OS_DS_OK);
  ASSERT_EQ(os_ds_buffer_play(looped, OS_DSBPLAY_LOOPING), OS_DS_OK);
  ASSERT_EQ(os_ds_buffer_play(once, 0), OS_DS_OK);
  // The game thread keeps changing controls while the callback mixes.
  uint32_t pos = 0, status = OS_DSBSTATUS_PLAYING;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (int i = 0; std::chrono::steady_clock::now() < until; i++) {
    os_ds_buffer_set_volume(looped, -(i % 100) * 10);
    os_ds_buffer_set_pan(looped, (i % 200) * 10 - 1000);
    os_ds_buffer_set_frequency(looped, 20000 + (uint32_t)(i % 50) * 100);
    ASSERT_EQ(os_ds_buffer_get_current_position(looped, &pos), OS_DS_OK);
    ASSERT_EQ(os_ds_buffer_get_status(once, &status), OS_DS_OK);
    if (pos > 0 && status == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_GT(pos, 0u);
  EXPECT_EQ(status, 0u);  // the short one played to its end on the audio thread
  os_ds_release(dev);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST_F(SdlAudio, NoSoundDeviceIsACleanFailure) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  OsSoundDevice dev = (OsSoundDevice)this;
  EXPECT_EQ(os_ds_create(&dev), OS_DSERR_NODRIVER);
  EXPECT_EQ(dev, nullptr);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

}  // namespace
