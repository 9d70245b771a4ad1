// The sound device's mixer as the headless back end runs it: what a played, panned,
// attenuated, resampled and looped buffer puts into the record of each presented frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/os.h"
#include "platform/os_display.h"
#include "platform/os_headless.h"
#include "platform/os_sound.h"

namespace {

// The mix rate is 44,100 Hz, which makes this 882 frames, or 1,764 values in the interleaved
// stereo record.
constexpr uint32_t FRAME_FRAMES = OS_SOUND_MIX_RATE / 50;  // audio frames of one 20 ms present
// A buffer accepts a control only if its flag was given at creation; without it the call returns
// OS_DSERR_CONTROLUNAVAIL.
constexpr uint32_t ALL_CONTROLS =
    OS_DSBCAPS_STATIC | OS_DSBCAPS_CTRLFREQUENCY | OS_DSBCAPS_CTRLPAN | OS_DSBCAPS_CTRLVOLUME;

// Derives the block align and byte rate so that they agree with the other fields: mono 16-bit at
// 22,050 Hz gives 2 and 44,100.
OsWaveFormat pcm(uint16_t channels, uint32_t rate, uint16_t bits) {
  uint16_t align = (uint16_t)(channels * bits / 8);
  return OsWaveFormat{OS_WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

// Lays samples out low byte first whatever the host's byte order; -2 is 0xFFFE and becomes FE FF.
// The cast to unsigned makes the shift work on the plain bit pattern.
std::vector<uint8_t> s16(const std::vector<int16_t>& v) {
  std::vector<uint8_t> b(v.size() * 2);
  for (size_t i = 0; i < v.size(); i++) {
    b[i * 2] = (uint8_t)(uint16_t)v[i];
    b[i * 2 + 1] = (uint8_t)((uint16_t)v[i] >> 8);
  }
  return b;
}

// Takes hundredths of a decibel: -600 gives about 0.501 and -2000 gives 0.1. At -10000 the formula
// would still leave 0.00001, so the bottom of the scale is made true silence.
double gain(int32_t hundredths) { return hundredths <= -10000 ? 0.0 : std::pow(10.0, hundredths / 2000.0); }

// Gives each test a fresh device on the headless back end, where sound is mixed when a frame is
// presented, so a test decides exactly when time passes.
class Mixer : public ::testing::Test {
 protected:
  OsSoundDevice dev = nullptr;
  void SetUp() override {
    ASSERT_TRUE(os_init(OS_BACKEND_HEADLESS));
    ASSERT_EQ(os_ds_create(&dev), OS_DS_OK);
  }
  void TearDown() override {
    os_ds_release(dev);
    os_shutdown();
  }
  // Creates a buffer and fills it through a lock, as a game would. It returns null after a
  // recorded failure if creation fails; the bytes must be laid out as the format says.
  OsSoundBuffer make(const OsWaveFormat& f, const std::vector<uint8_t>& bytes, uint32_t flags = ALL_CONTROLS) {
    OsSoundBufferDesc d = {flags, (uint32_t)bytes.size(), &f};
    OsSoundBuffer b = nullptr;
    EXPECT_EQ(os_ds_create_buffer(dev, &d, &b), OS_DS_OK);
    if (!b) return nullptr;
    void* p;
    uint32_t n;
    // With the entire-buffer flag the zero offset and size do not matter: the lock spans all the
    // bytes, as the next check confirms.
    EXPECT_EQ(os_ds_buffer_lock(b, 0, 0, &p, &n, OS_DSBLOCK_ENTIREBUFFER), OS_DS_OK);
    EXPECT_EQ(n, bytes.size());
    memcpy(p, bytes.data(), n);
    // The mixer skips a locked buffer, so without this unlock it would stay silent.
    EXPECT_EQ(os_ds_buffer_unlock(b, p, n), OS_DS_OK);
    return b;
  }
  // Presents one frame and returns the stereo samples it mixed.
  static std::vector<int16_t> present() {
    static uint8_t pixels[16], palette[1024];
    // Emptied first so that the record holds this one frame and nothing from earlier presents.
    os_headless_audio_clear();
    os_display_present(pixels, 4, 4, 4, palette);
    return os_headless_audio_samples();
  }
  static uint32_t status(OsSoundBuffer b) {
    // Starts at a value that is neither stopped nor playing, so a call that writes nothing is not
    // taken for a stopped buffer.
    uint32_t s = 0xFF;
    EXPECT_EQ(os_ds_buffer_get_status(b, &s), OS_DS_OK);
    return s;
  }
};

TEST_F(Mixer, VolumeAndPanScaleEachChannelByTheDecibelRule) {
  struct Case {
    int32_t volume, pan;
  } cases[] = {{0, 0}, {-600, 1000}, {-2000, -3000}, {-10000, 0}, {0, 10000}, {0, -10000}, {-1, 1}};
  const int16_t level = 20000;
  const OsWaveFormat f = pcm(1, OS_SOUND_MIX_RATE, 16);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
    // 441 samples fill half of the 882 frames, so one present shows both the scaled level and the
    // silence after the end.
    OsSoundBuffer b = make(f, s16(std::vector<int16_t>(441, level)));
    ASSERT_EQ(os_ds_buffer_set_volume(b, c.volume), OS_DS_OK);
    ASSERT_EQ(os_ds_buffer_set_pan(b, c.pan), OS_DS_OK);
    ASSERT_EQ(os_ds_buffer_play(b, 0), OS_DS_OK);
    std::vector<int16_t> out = present();
    ASSERT_EQ(out.size(), FRAME_FRAMES * 2);
    // Pan only weakens the side it moves away from. For volume -600 and pan 1000 the right channel
    // is 20000 * 0.501, about 10024, and the left is a further 10 dB down, about 3170.
    double left = level * gain(c.volume) * (c.pan > 0 ? gain(-c.pan) : 1.0);
    double right = level * gain(c.volume) * (c.pan < 0 ? gain(c.pan) : 1.0);
    for (uint32_t i = 0; i < FRAME_FRAMES; i++) {
      double l = i < 441 ? left : 0.0, r = i < 441 ? right : 0.0;
      ASSERT_NEAR(out[i * 2], l, 1.0) << "frame " << i;
      ASSERT_NEAR(out[i * 2 + 1], r, 1.0) << "frame " << i;
    }
    // Played to its end: stopped by itself and back at the start.
    EXPECT_EQ(status(b), 0u);
    // Set to 1 so that the 0 expected below must come from the call.
    uint32_t pos = 1;
    EXPECT_EQ(os_ds_buffer_get_current_position(b, &pos), OS_DS_OK);
    EXPECT_EQ(pos, 0u);
    os_ds_buffer_release(b);
  }
}

TEST_F(Mixer, LoopingRepeatsUntilStoppedAndAStopKeepsThePosition) {
  std::vector<int16_t> ramp(100);
  // The values climb from -15000 to 14700 in steps of 300, so no two are equal and a loop that
  // slips by one sample is caught.
  for (int i = 0; i < 100; i++) ramp[(size_t)i] = (int16_t)(i * 300 - 15000);
  OsSoundBuffer b = make(pcm(1, OS_SOUND_MIX_RATE, 16), s16(ramp));
  ASSERT_EQ(os_ds_buffer_play(b, OS_DSBPLAY_LOOPING), OS_DS_OK);
  std::vector<int16_t> out = present();
  for (uint32_t i = 0; i < FRAME_FRAMES; i++) ASSERT_EQ(out[i * 2], ramp[i % 100]) << i;
  EXPECT_EQ(status(b), OS_DSBSTATUS_PLAYING | OS_DSBSTATUS_LOOPING);
  ASSERT_EQ(os_ds_buffer_stop(b), OS_DS_OK);
  uint32_t pos;
  ASSERT_EQ(os_ds_buffer_get_current_position(b, &pos), OS_DS_OK);
  // Positions are in bytes: 882 frames are eight loops and 82 samples, and at 2 bytes each that is
  // 164.
  EXPECT_EQ(pos, (FRAME_FRAMES % 100) * 2);
  out = present();
  for (int16_t v : out) ASSERT_EQ(v, 0);
  // A play goes on from where the stop left it; a rewind starts it again.
  ASSERT_EQ(os_ds_buffer_play(b, OS_DSBPLAY_LOOPING), OS_DS_OK);
  out = present();
  EXPECT_EQ(out[0], ramp[FRAME_FRAMES % 100]);
  // The buffer is still playing here; the rewind moves it without a stop or a new play.
  ASSERT_EQ(os_ds_buffer_set_current_position(b, 0), OS_DS_OK);
  out = present();
  EXPECT_EQ(out[0], ramp[0]);
}

TEST_F(Mixer, FrequencyResamplesLinearlyToTheDeviceRate) {
  std::vector<int16_t> ramp(500);
  for (int i = 0; i < 500; i++) ramp[(size_t)i] = (int16_t)(i * 40);
  // Half the device rate moves the source on by half a sample per output frame. One present uses
  // 441 of the 500 samples, so the comparison stays clear of the end.
  OsSoundBuffer b = make(pcm(1, 22050, 16), s16(ramp));
  uint32_t hz = 0;
  ASSERT_EQ(os_ds_buffer_get_frequency(b, &hz), OS_DS_OK);
  EXPECT_EQ(hz, 22050u);
  ASSERT_EQ(os_ds_buffer_play(b, 0), OS_DS_OK);
  std::vector<int16_t> out = present();
  // Sample k lands on output frame 2k, whose left value is at index 4k because the record is
  // stereo.
  for (uint32_t k = 0; k < 400; k++) {
    ASSERT_EQ(out[k * 4], ramp[k]) << k;                                   // even frames: the samples
    ASSERT_NEAR(out[k * 4 + 2], (ramp[k] + ramp[k + 1]) / 2.0, 1.0) << k;  // odd frames: halfway
  }
  // At 11,025 Hz each sample spreads over four frames; 0 is the sample's own rate again.
  ASSERT_EQ(os_ds_buffer_set_current_position(b, 0), OS_DS_OK);
  ASSERT_EQ(os_ds_buffer_set_frequency(b, 11025), OS_DS_OK);
  ASSERT_EQ(os_ds_buffer_play(b, 0), OS_DS_OK);
  out = present();
  // One present now uses about 220 samples, so 200 can be checked. Sample k lands on frame 4k, and
  // the frame after it is a quarter of the way on, 10 above it on this ramp.
  for (uint32_t k = 0; k < 200; k++) {
    ASSERT_EQ(out[k * 8], ramp[k]) << k;
    ASSERT_NEAR(out[k * 8 + 2], ramp[k] + (ramp[k + 1] - ramp[k]) / 4.0, 1.0) << k;
  }
  ASSERT_EQ(os_ds_buffer_set_frequency(b, 0), OS_DS_OK);
  ASSERT_EQ(os_ds_buffer_get_frequency(b, &hz), OS_DS_OK);
  EXPECT_EQ(hz, 22050u);
}

TEST_F(Mixer, EightBitAndStereoSourcesAndSaturation) {
  // 8-bit samples are unsigned around 128; a stereo source keeps its channels apart.
  OsSoundBuffer m8 = make(pcm(1, OS_SOUND_MIX_RATE, 8), std::vector<uint8_t>(500, 0xC0));
  OsSoundBuffer st = make(pcm(2, OS_SOUND_MIX_RATE, 16), s16(std::vector<int16_t>{1000, -2000, 1000, -2000}));
  ASSERT_EQ(os_ds_buffer_play(m8, 0), OS_DS_OK);
  ASSERT_EQ(os_ds_buffer_play(st, OS_DSBPLAY_LOOPING), OS_DS_OK);
  std::vector<int16_t> out = present();
  // 0xC0 is 192, or 64 above the middle, and widens to 64 * 256 = 16384. The mono voice goes to
  // both sides, where the stereo voice adds 1000 on the left and -2000 on the right.
  EXPECT_EQ(out[0], 64 * 256 + 1000);
  EXPECT_EQ(out[1], 64 * 256 - 2000);
  // The 8-bit voice ended after 500 frames, so only the looping stereo one is left at frame 600.
  EXPECT_EQ(out[600 * 2], 1000);
  EXPECT_EQ(out[600 * 2 + 1], -2000);
  os_ds_buffer_release(m8);
  os_ds_buffer_release(st);
  // Loud voices together saturate instead of wrapping round.
  OsSoundBuffer a = make(pcm(2, OS_SOUND_MIX_RATE, 16), s16({30000, -30000}));
  OsSoundBuffer c = make(pcm(2, OS_SOUND_MIX_RATE, 16), s16({30000, -30000}));
  ASSERT_EQ(os_ds_buffer_play(a, OS_DSBPLAY_LOOPING), OS_DS_OK);
  ASSERT_EQ(os_ds_buffer_play(c, OS_DSBPLAY_LOOPING), OS_DS_OK);
  out = present();
  // The sum is 60000, which would wrap to -5536 in 16 bits.
  EXPECT_EQ(out[10], 32767);
  EXPECT_EQ(out[11], -32768);
}

TEST_F(Mixer, ALockedBufferIsSkippedUntilUnlocked) {
  OsSoundBuffer b = make(pcm(1, OS_SOUND_MIX_RATE, 16), s16(std::vector<int16_t>(4000, 5000)));
  ASSERT_EQ(os_ds_buffer_play(b, OS_DSBPLAY_LOOPING), OS_DS_OK);
  void* p;
  uint32_t n;
  ASSERT_EQ(os_ds_buffer_lock(b, 100, 200, &p, &n, 0), OS_DS_OK);
  void* p2;
  uint32_t n2;
  // A buffer takes one lock at a time, even for a range that does not overlap the first.
  EXPECT_EQ(os_ds_buffer_lock(b, 0, 2, &p2, &n2, 0), OS_DSERR_INVALIDCALL);
  EXPECT_EQ(present()[0], 0);
  // An unlock must pass back the pointer the lock gave; a refused one leaves the lock in place, so
  // the correct call after it still succeeds.
  EXPECT_EQ(os_ds_buffer_unlock(b, (uint8_t*)p + 2, n), OS_DSERR_INVALIDPARAM);
  ASSERT_EQ(os_ds_buffer_unlock(b, p, n), OS_DS_OK);
  EXPECT_EQ(os_ds_buffer_unlock(b, p, n), OS_DSERR_INVALIDCALL);
  // The lock did not stop the buffer, so it is heard again without a new play.
  EXPECT_EQ(present()[0], 5000);
}

TEST_F(Mixer, BadArgumentsAreRefusedWithTheirCodes) {
  OsSoundBuffer b = make(pcm(1, 22050, 16), s16({1, 2, 3, 4}));
  EXPECT_EQ(os_ds_buffer_set_volume(b, 1), OS_DSERR_INVALIDPARAM);
  EXPECT_EQ(os_ds_buffer_set_volume(b, -10001), OS_DSERR_INVALIDPARAM);
  EXPECT_EQ(os_ds_buffer_set_pan(b, 10001), OS_DSERR_INVALIDPARAM);
  EXPECT_EQ(os_ds_buffer_set_frequency(b, 99), OS_DSERR_INVALIDPARAM);
  EXPECT_EQ(os_ds_buffer_set_frequency(b, 200001), OS_DSERR_INVALIDPARAM);
  // Four 16-bit samples make 8 bytes, so the last valid position lies before 8.
  EXPECT_EQ(os_ds_buffer_set_current_position(b, 8), OS_DSERR_INVALIDPARAM);
  int32_t v = 7;
  ASSERT_EQ(os_ds_buffer_get_volume(b, &v), OS_DS_OK);
  EXPECT_EQ(v, 0);  // a failed set changes nothing

  // Made without control flags; -100 is a valid volume, so the refusal can only come from the
  // missing flag.
  OsSoundBuffer plain = make(pcm(1, 22050, 16), s16({1, 2}), OS_DSBCAPS_STATIC);
  EXPECT_EQ(os_ds_buffer_set_volume(plain, -100), OS_DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(os_ds_buffer_get_pan(plain, &v), OS_DSERR_CONTROLUNAVAIL);

  struct Bad {
    OsWaveFormat format;
    uint32_t bytes;
    int32_t result;
  } bad[] = {
      {OsWaveFormat{3, 1, 22050, 88200, 4, 32, 0}, 64, OS_DSERR_BADFORMAT},  // float samples
      {pcm(1, 22050, 24), 66, OS_DSERR_BADFORMAT},                           // 24-bit
      {pcm(3, 22050, 16), 60, OS_DSERR_BADFORMAT},                           // three channels
      {OsWaveFormat{1, 2, 22050, 88200, 2, 16, 0}, 64, OS_DSERR_BADFORMAT},  // block align of one channel
      {pcm(1, 50, 16), 64, OS_DSERR_BADFORMAT},                              // rate below the minimum
      {pcm(1, 22050, 16), 2, OS_DSERR_INVALIDPARAM},                         // smaller than a buffer can be
  };
  for (const Bad& c : bad) {
    OsSoundBufferDesc d = {ALL_CONTROLS, c.bytes, &c.format};
    // Starts as a non-null handle to show that a failed creation sets it to null.
    OsSoundBuffer out = (OsSoundBuffer)&d;
    EXPECT_EQ(os_ds_create_buffer(dev, &d, &out), c.result);
    EXPECT_EQ(out, nullptr);
  }
  OsSoundDevice second;
  // The fixture already holds the one device allowed at a time.
  EXPECT_EQ(os_ds_create(&second), OS_DSERR_ALLOCATED);
  OsSoundCaps caps = {};
  EXPECT_EQ(os_ds_get_caps(dev, &caps), OS_DSERR_INVALIDPARAM);  // size not set
  caps.size = sizeof caps;
  ASSERT_EQ(os_ds_get_caps(dev, &caps), OS_DS_OK);
  EXPECT_EQ(caps.primary_rate, OS_SOUND_MIX_RATE);
  // The two are b and plain; the refused creations used up no buffer.
  EXPECT_EQ(caps.max_buffers - caps.free_buffers, 2u);
  EXPECT_EQ(os_ds_set_cooperative_level(dev, nullptr, OS_DSSCL_NORMAL), OS_DS_OK);
  EXPECT_EQ(os_ds_set_cooperative_level(dev, nullptr, 9), OS_DSERR_INVALIDPARAM);
}

TEST_F(Mixer, ReleasingTheDeviceEndsEveryBufferAndTheRecord) {
  OsSoundBuffer b = make(pcm(1, OS_SOUND_MIX_RATE, 16), s16(std::vector<int16_t>(100, 3000)));
  ASSERT_EQ(os_ds_buffer_play(b, OS_DSBPLAY_LOOPING), OS_DS_OK);
  EXPECT_EQ(present()[0], 3000);
  os_ds_release(dev);
  // The old handle is refused with an error code, so a buffer call after the device is gone has no
  // effect.
  EXPECT_EQ(os_ds_buffer_play(b, 0), OS_DSERR_INVALIDPARAM);
  EXPECT_TRUE(present().empty());
  // TearDown releases dev, so it has to hold a live device again by the end of the test.
  ASSERT_EQ(os_ds_create(&dev), OS_DS_OK);  // and a new device can be made
}

}  // namespace
