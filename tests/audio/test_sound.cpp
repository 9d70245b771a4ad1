// Sound effects on the headless device: the slot list, write-on-change controls, restart,
// mute and resume, the releases, the one-off slot, the varied frequency, what reaches the
// mixer, and positional volume, pan and Doppler frequency.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/riff.h"
#include "audio/sound.h"
#include "audio/wav.h"
#include "gfx/random.h"
#include "math/mat4.h"
#include "platform/os.h"
#include "platform/os_display.h"
#include "platform/os_headless.h"
#include "platform/os_sound.h"
#include "tests/support/support.h"

namespace {

// Counts attempts to open a file through the hook, failed ones included, so a test can show that
// nothing was even looked for.
int g_opens;

// Game paths ("sound\click.wav") under the test's folder.
FILE* open_game_path(const std::string& name, const char* mode) {
  // Game names use backslashes; they become slashes here so that the same name works on any host.
  std::string path = test_temp_dir() + "/";
  for (char c : name) path += c == '\\' ? '/' : c;
  g_opens++;
  return fopen(path.c_str(), mode);
}
FILE* opener(const char* name, const char* mode) { return open_game_path(name, mode); }

// A 16-bit mono file of `frames` samples: the value, or a ramp when step is set.
std::string write_sound(const std::string& game_name, uint32_t rate, uint32_t frames, int16_t value, int16_t step = 0,
                        uint16_t bits = 16) {
  // The file goes to the same place that open_game_path looks in, and the game name is returned
  // unchanged for use in a load.
  std::string path = test_temp_dir() + "/";
  for (char c : game_name) path += c == '\\' ? '/' : c;
  test_write_file(path.substr(test_temp_dir().size() + 1), "");
  uint16_t align = bits / 8;
  // The byte rate is rate times frame size: 22050 * 2 = 44100 for 16-bit mono, and just the rate
  // for 8-bit.
  OsWaveFormat f = {OS_WAVE_FORMAT_PCM, 1, rate, rate * align, align, bits, 0};
  std::vector<uint8_t> bytes;
  for (uint32_t i = 0; i < frames; i++) {
    int16_t v = (int16_t)(value + step * (int32_t)i);
    // 8-bit samples are unsigned with silence at 128, so a value of 4000 is stored as 128 + 15 =
    // 143; 16-bit samples are signed and stored low byte first.
    if (bits == 8)
      bytes.push_back((uint8_t)(128 + v / 256));
    else {
      bytes.push_back((uint8_t)v);
      bytes.push_back((uint8_t)((uint16_t)v >> 8));
    }
  }
  EXPECT_EQ(wav_save(path.c_str(), (uint32_t)bytes.size(), frames, &f, bytes.data()), WAV_OK);
  return game_name;
}

// Presents one picture and returns the sound mixed for it. Clearing first keeps earlier sound out
// of the result. Samples are interleaved left and right, so frame n starts at index 2 * n.
std::vector<int16_t> present() {
  static uint8_t pixels[16], palette[1024];
  os_headless_audio_clear();
  os_display_present(pixels, 4, 4, 4, palette);
  return os_headless_audio_samples();
}

bool in_list(const SoundSlot* slot) {
  for (const SoundSlot* s = g_sound_list; s; s = s->next) {
    if (s == slot) return true;
  }
  return false;
}

// Keeps the list's order, so a comparison also checks that loads are added at the tail and that a
// release relinks the neighbours correctly.
std::vector<const SoundSlot*> list() {
  std::vector<const SoundSlot*> out;
  for (const SoundSlot* s = g_sound_list; s; s = s->next) out.push_back(s);
  return out;
}

// Starts from 1, which is no valid volume (they run from -10000 to 0), so a read that stored
// nothing cannot pass for a real one.
int32_t buffer_volume(const SoundSlot* s) {
  int32_t v = 1;
  EXPECT_EQ(os_ds_buffer_get_volume(s->buffer, &v), OS_DS_OK);
  return v;
}

// Gives each test a fresh headless device and four small sound files. The slot table is global and
// tests load, mark and play its slots, so it is copied before and put back after.
class Sound : public ::testing::Test {
 protected:
  std::array<SoundSlot, SND_SLOT_COUNT> saved_table;
  // Refers to the live table, not the saved copy, so it shows what the sound code does to the
  // slot.
  SoundSlot& click = g_sound_slots[SND_CLICK];

  void SetUp() override {
    saved_table = g_sound_slots;
    riff_set_file_opener(opener);
    write_sound("sound\\ambient.wav", 22050, 2205, 1000);
    write_sound("sound\\drive_roar.wav", 22050, 2205, 2000);
    write_sound("sound\\click.wav", 22050, 441, 8000);
    write_sound("sound\\beep.wav", 11025, 400, 4000, 0, 8);
    ASSERT_TRUE(os_init(OS_BACKEND_HEADLESS));
    g_sound_enabled = 255;
    snd_init();
    ASSERT_NE(g_dsound, nullptr);
    // Counting starts after the device is up, so calls made by snd_init do not show in a test's
    // totals.
    os_ds_reset_call_counts();
  }
  void TearDown() override {
    // Sound goes down before the platform under it, and before the table is put back: the saved
    // copy has none of the buffers loaded since, so restoring it first would lose the pointers to
    // them.
    snd_shutdown();
    os_shutdown();
    // A count of 0 disarms each fault, in case a test ended before its injected failure was used
    // up.
    for (int i = 0; i < OS_DS_FAULT_COUNT; i++) os_ds_inject_fault((OsDSFault)i, OS_DS_OK, 0);
    g_sound_slots = saved_table;
    g_oneoff_sound = SoundSlot{};
    g_sound_enabled = 255;
    riff_set_file_opener(nullptr);
  }
  static uint32_t calls(OsDSCall c) { return os_ds_call_count(c); }
};

TEST_F(Sound, WithoutADeviceEverythingIsSilentAndNothingLoads) {
  // SetUp has already opened a device, so it must be closed before the injected failure can meet a
  // new snd_init.
  snd_shutdown();
  os_ds_inject_fault(OS_DS_FAULT_CREATE, OS_DSERR_NODRIVER, 1);
  snd_init();
  EXPECT_EQ(g_sound_enabled, 0);
  EXPECT_EQ(g_dsound, nullptr);
  g_opens = 0;
  snd_play_id(SND_CLICK, 0, 0, 0, 0);
  EXPECT_EQ(click.buffer, nullptr);
  EXPECT_EQ(snd_play_oneoff("sound\\click.wav"), nullptr);
  // Raw storage for a slot, aligned so that a SoundSlot may be placed in it.
  alignas(16) uint8_t block[sizeof(SoundSlot)];
  EXPECT_EQ(res_load_sound("sound\\click.wav", block, sizeof block, nullptr), nullptr);
  EXPECT_EQ(g_opens, 0);
  // The size needed is that of the slot alone, whatever the name; no file is opened to find it.
  EXPECT_EQ(res_sound_size("x"), (int32_t)sizeof(SoundSlot));
  for (int16_t v : present()) ASSERT_EQ(v, 0);
}

TEST_F(Sound, ACooperativeLevelFailureKeepsTheDevice) {
  snd_shutdown();
  // Unlike a failed create, this failure is tolerated: sound stays enabled and the primary rate is
  // still filled in.
  os_ds_inject_fault(OS_DS_FAULT_COOPERATIVE_LEVEL, OS_DSERR_GENERIC, 1);
  snd_init();
  EXPECT_NE(g_dsound, nullptr);
  EXPECT_NE(g_sound_enabled, 0);
  EXPECT_EQ(g_sound_caps.primary_rate, OS_SOUND_MIX_RATE);
}

TEST_F(Sound, LoadsJoinTheListOnceAndFailedLoadsLeaveNothing) {
  snd_preload_all();
  // These are the slots marked for preloading, in table order, because each load is added at the
  // tail.
  ASSERT_EQ(list(), (std::vector<const SoundSlot*>{&g_sound_slots[0], &g_sound_slots[2], &click}));
  EXPECT_EQ(g_sound_list_tail, &click);
  EXPECT_EQ(click.byte_rate, 44100);
  // 441 frames of 2 bytes each.
  EXPECT_EQ(click.size, 882u);
  EXPECT_EQ(click.hardware, 0);
  snd_load_slot(SND_CLICK);  // again: one entry still
  EXPECT_EQ(list().size(), 3u);

  SoundSlot slot = {};
  EXPECT_EQ(snd_load(&slot, "sound\\missing.wav"), nullptr);
  // Each fault stops the load at a different step: making the buffer, then locking it to write the
  // samples. Either way the slot must end with no buffer, data or format, so that the same slot
  // can be loaded again below.
  for (OsDSFault fault : {OS_DS_FAULT_CREATE_BUFFER, OS_DS_FAULT_LOCK}) {
    os_ds_inject_fault(fault, OS_DSERR_OUTOFMEMORY, 1);
    EXPECT_EQ(snd_load(&slot, "sound\\click.wav"), nullptr);
    EXPECT_EQ(slot.buffer, nullptr);
    EXPECT_EQ(slot.data, nullptr);
    EXPECT_EQ(slot.format, nullptr);
  }
  EXPECT_FALSE(in_list(&slot));
  ASSERT_NE(snd_load(&slot, "sound\\click.wav"), nullptr);
  EXPECT_EQ(g_sound_list_tail, &slot);
  // This releases slots outside the table too, as long as they are in the list. It has to happen
  // before slot goes out of scope, or the list would keep a pointer into a dead stack frame.
  snd_release_all();
  EXPECT_EQ(g_sound_list, nullptr);
  EXPECT_EQ(g_sound_list_tail, nullptr);
  EXPECT_EQ(slot.buffer, nullptr);
  EXPECT_EQ(click.buffer, nullptr);
}

TEST_F(Sound, ControlsAreWrittenOnlyWhenTheyChange) {
  // The first play also loads the slot, and the load writes its own starting volume and pan; hence
  // two writes of each for one play.
  snd_play_id(SND_CLICK, -500, 0, 200, 0);
  EXPECT_EQ(buffer_volume(&click), -500);
  EXPECT_EQ(calls(OS_DS_CALL_SET_VOLUME), 2u);  // 0 on load, then -500
  EXPECT_EQ(calls(OS_DS_CALL_SET_PAN), 2u);
  snd_set_volume(&click, -500);
  snd_set_pan(&click, 200);
  snd_set_frequency(&click, 30000);
  snd_set_frequency(&click, 30000);
  EXPECT_EQ(calls(OS_DS_CALL_SET_VOLUME), 2u);
  EXPECT_EQ(calls(OS_DS_CALL_SET_PAN), 2u);
  // The count is taken after the value has been set, so only a needless repeat could raise it.
  uint32_t freq_writes = calls(OS_DS_CALL_SET_FREQUENCY);
  snd_set_frequency(&click, 30000);
  EXPECT_EQ(calls(OS_DS_CALL_SET_FREQUENCY), freq_writes);
  // A failed read writes nothing; the slot keeps what was asked for.
  os_ds_inject_fault(OS_DS_FAULT_GET_VALUE, OS_DSERR_GENERIC, 1);
  // The setter reads the buffer's current value to decide whether to write. When that read fails
  // it skips the write, so slot and buffer disagree: -900 asked for, -500 still heard.
  snd_set_volume(&click, -900);
  EXPECT_EQ(click.volume, -900);
  EXPECT_EQ(buffer_volume(&click), -500);
}

TEST_F(Sound, PlayingAgainRestartsWithOneVoice) {
  // Sample i has the value 10 * i, so a sample heard tells which position of the file is playing.
  write_sound("sound\\ramp.wav", 22050, 2205, 0, 10);
  SoundSlot slot = {};
  ASSERT_NE(snd_load(&slot, "sound\\ramp.wav"), nullptr);
  snd_play(&slot, 0, 0, 0, 0);
  std::vector<int16_t> first = present();
  EXPECT_EQ(first[0], 0);
  // 800 output frames at 44,100 Hz cover 400 samples at 22,050 Hz, and sample 400 is 4000.
  EXPECT_EQ(first[800 * 2], 4000);  // 22,050 Hz samples over 44,100 Hz frames
  snd_play(&slot, 0, 0, 0, 0);
  // The buffer was still playing, so the second call rewinds it with a position write instead of
  // another play.
  EXPECT_EQ(calls(OS_DS_CALL_PLAY), 1u);
  EXPECT_EQ(calls(OS_DS_CALL_SET_POSITION), 1u);
  std::vector<int16_t> again = present();
  EXPECT_EQ(again, first);  // from the start, and no second voice on top
  snd_release_all();        // the slot lives on this stack
}

TEST_F(Sound, PlayingStaysSetAfterAnEndUntilAStop) {
  // The click lasts 441 / 22050 = 20 ms, which one present uses up; the next one starts in
  // silence.
  snd_play_id(SND_CLICK, 0, 0, 0, 0);
  std::vector<int16_t> out = present();
  EXPECT_EQ(out[0], 8000);
  EXPECT_EQ(out[1], 8000);
  out = present();
  EXPECT_EQ(out[0], 0);
  uint32_t status = 1;
  ASSERT_EQ(os_ds_buffer_get_status(click.buffer, &status), OS_DS_OK);
  EXPECT_EQ(status, 0u);
  // The flag records that a play was asked for, not that sound is coming out. Code that needs the
  // real state has to ask the buffer for its status.
  EXPECT_EQ(click.playing, 1);
  // The next play starts the stopped buffer again (a play, not a rewind).
  snd_play_id(SND_CLICK, 0, 0, 0, 0);
  EXPECT_EQ(calls(OS_DS_CALL_PLAY), 2u);
  EXPECT_EQ(present()[0], 8000);
  snd_stop_id(SND_CLICK);
  EXPECT_EQ(click.playing, 0);
  // A failed stop leaves it playing.
  snd_play_id(SND_CLICK, 0, 0, 0, 0);
  os_ds_inject_fault(OS_DS_FAULT_STOP, OS_DSERR_GENERIC, 1);
  // The flag is cleared only once the buffer has really stopped, so later calls still treat the
  // slot as playing.
  snd_stop(&click);
  EXPECT_EQ(click.playing, 1);
}

TEST_F(Sound, NumbersOutsideTheTableDoNothing) {
  g_opens = 0;
  // Ids are signed, so both ends of the table need a check; slot 1 is inside the table but has no
  // name to load.
  for (int16_t id : {(int16_t)50, (int16_t)-1, (int16_t)1}) {  // 1 has no file
    snd_play_id(id, 0, 0, 0, 0);
    snd_play_id_varied(id, 0, 0, 0, 0, 2000);
    snd_stop_id(id);
  }
  EXPECT_EQ(g_opens, 0);
  EXPECT_EQ(calls(OS_DS_CALL_PLAY), 0u);
  EXPECT_EQ(g_sound_list, nullptr);
}

TEST_F(Sound, MuteAndResumeTouchOnlyPlayingSlots) {
  snd_preload_all();
  snd_play_id(SND_AMBIENT, -3000, 0, 0, 1);
  snd_play_id(SND_CLICK, -200, 0, 0, 0);
  // Muting writes the lowest volume to the buffers but leaves each slot's own volume alone; that
  // kept value, -3000 for the ambient sound, is what resuming writes back.
  snd_mute_all();
  EXPECT_EQ(buffer_volume(&g_sound_slots[SND_AMBIENT]), -10000);
  EXPECT_EQ(buffer_volume(&click), -10000);
  EXPECT_EQ(buffer_volume(&g_sound_slots[SND_AMBIENT_DRIVE]), 0);  // not playing
  EXPECT_EQ(g_sound_slots[SND_AMBIENT].volume, -3000);
  for (int16_t v : present()) ASSERT_EQ(v, 0);
  snd_resume_all();
  EXPECT_EQ(buffer_volume(&g_sound_slots[SND_AMBIENT]), -3000);
  EXPECT_EQ(buffer_volume(&click), -200);
  EXPECT_NE(present()[0], 0);
}

TEST_F(Sound, LevelReleaseUnlinksMarkedSlotsAndTheOneOff) {
  snd_preload_all();
  alignas(16) uint8_t block[sizeof(SoundSlot)];
  memset(block, 0xA5, sizeof block);  // pool bytes are not zeroed
  // The slot is built inside the caller's block, and the null name shows that the fill bytes were
  // cleared and not taken for pointers.
  auto* res = static_cast<SoundSlot*>(res_load_sound("sound\\beep.wav", block, sizeof block, nullptr));
  ASSERT_EQ(res, (SoundSlot*)block);
  EXPECT_EQ(res->name, nullptr);
  res->level = 1;
  // This slot is the head of the list, so releasing it must also move g_sound_list on to the next
  // slot.
  g_sound_slots[SND_AMBIENT].level = 1;
  ASSERT_NE(snd_play_oneoff("sound\\click.wav"), nullptr);
  // Marked and playing: the release has to work on a slot in use, and the last check below hears
  // that nothing is left sounding.
  snd_play_id(SND_AMBIENT, 0, 0, 0, 1);
  snd_release_level();
  EXPECT_EQ(list(), (std::vector<const SoundSlot*>{&g_sound_slots[SND_AMBIENT_DRIVE], &click}));
  EXPECT_EQ(g_sound_list_tail, &click);
  EXPECT_EQ(g_sound_slots[SND_AMBIENT].buffer, nullptr);
  EXPECT_EQ(res->buffer, nullptr);
  // The one-off goes with the level although nothing marked it.
  EXPECT_EQ(g_oneoff_sound.buffer, nullptr);
  EXPECT_NE(click.buffer, nullptr);
  // The tail slot marked too: the list ends at the slot before it.
  click.level = 1;
  snd_release_level();
  EXPECT_EQ(list(), (std::vector<const SoundSlot*>{&g_sound_slots[SND_AMBIENT_DRIVE]}));
  EXPECT_EQ(g_sound_list_tail, &g_sound_slots[SND_AMBIENT_DRIVE]);
  for (int16_t v : present()) ASSERT_EQ(v, 0);
}

TEST_F(Sound, TheOneOffSlotIsLeftAloneByTheListOperations) {
  snd_preload_all();
  SoundSlot* one = snd_play_oneoff("sound\\beep.wav");
  ASSERT_EQ(one, &g_oneoff_sound);
  EXPECT_FALSE(in_list(one));
  EXPECT_EQ(one->playing, 1);
  // Both calls walk the list, and the one-off is not in it, so it plays on at full volume.
  snd_mute_all();
  snd_stop_all();
  EXPECT_EQ(one->playing, 1);
  EXPECT_EQ(buffer_volume(one), 0);
  // The 8-bit file keeps only the upper part of the sample: 4000 / 256 is 15, and 15 * 256 = 3840.
  EXPECT_EQ(present()[0], 4000 / 256 * 256);  // the 8-bit sample as the mixer hears it
  // A new one-off replaces the old; a file that does not load leaves none.
  EXPECT_EQ(snd_play_oneoff("sound\\missing.wav"), nullptr);
  EXPECT_EQ(g_oneoff_sound.buffer, nullptr);
  ASSERT_NE(snd_play_oneoff("sound\\click.wav"), nullptr);
  // Releasing everything does include the one-off, unlike muting and stopping, so its buffer does
  // not outlive the others.
  snd_release_all();
  EXPECT_EQ(g_oneoff_sound.buffer, nullptr);
}

TEST_F(Sound, VariedFrequencyIsTheSampleRatePlusASpread) {
  // The 8-bit beep's byte rate is half its sample rate: the base is the sample rate.
  const int16_t beep = 44;
  // The frequency argument, 12345, has no effect here: the base comes from the loaded file, and a
  // spread of 0 adds nothing.
  snd_play_id_varied(beep, 0, 12345, 0, 0, 0);
  EXPECT_EQ(g_sound_slots[beep].frequency, 11025);
  // The same seed is used for the expected values and the real calls, so they agree only if each
  // varied play draws exactly one random number. A spread of 4000 gives 11025 - 2000 up to 11025 +
  // 1999.
  sw_srand(7);
  std::vector<int32_t> expect;
  for (int i = 0; i < 20; i++) expect.push_back(11025 + sw_rand() % 4000 - 2000);
  sw_srand(7);
  for (int i = 0; i < 20; i++) {
    snd_play_id_varied(beep, 0, 0, 0, 0, 4000);
    ASSERT_EQ(g_sound_slots[beep].frequency, expect[(size_t)i]);
    uint32_t hz;
    ASSERT_EQ(os_ds_buffer_get_frequency(g_sound_slots[beep].buffer, &hz), OS_DS_OK);
    ASSERT_EQ(hz, (uint32_t)expect[(size_t)i]);
  }
  // Half of this spread is 15000, more than the base, so the lowest result would be 11025 - 15000
  // = -3975 without a limit.
  snd_play_id_varied(beep, 0, 0, 0, 0, 30000);  // never below 0
  EXPECT_GE(g_sound_slots[beep].frequency, 0);
}

// The sound table names only sounds that the demo content describes.
TEST(SoundTable, EveryNamedSlotHasADescription) {
  FILE* f = fopen((std::string(SW_FIXTURES) + "/../../data/sounds/sounds.txt").c_str(), "r");
  ASSERT_NE(f, nullptr);
  // Each line is stored after a newline, and the search asks for newline, name and space, so a
  // name matches only as the whole first word of a line and not as part of a longer one.
  std::string text;
  char line[512];
  while (fgets(line, sizeof line, f)) text += std::string("\n") + line;
  fclose(f);
  int named = 0;
  for (const SoundSlot& slot : g_sound_slots) {
    if (!slot.name) continue;
    named++;
    EXPECT_NE(text.find(std::string("\n") + slot.name + " "), std::string::npos) << slot.name;
  }
  // Guards against an empty or nameless table, with which the loop would check nothing and still
  // pass.
  EXPECT_GE(named, 20);
  EXPECT_EQ(g_sound_slots[SND_CLICK].preload, 1);
}

// ---- positional sound -----------------------------------------------------------------------

// Stand-ins for world objects: only the hooks below look inside them.
struct FakeObject {
  Mat4 matrix;
  Vec3 velocity;
  int32_t system;
};
FakeObject g_camera, g_craft, g_thing;
bool g_have_camera;

// The sound code only passes these pointers back to the hooks, and fake() undoes the cast before
// anything is read.
const WorldObject* as_world(FakeObject* o) { return reinterpret_cast<const WorldObject*>(o); }
const FakeObject* fake(const WorldObject* o) { return reinterpret_cast<const FakeObject*>(o); }

// Entries are filled by position: camera, craft, matrix, velocity, system. A new hook in
// SndWorldHooks must be added here in the same place.
const SndWorldHooks k_hooks = {
    [] { return g_have_camera ? as_world(&g_camera) : nullptr; },
    [] { return as_world(&g_craft); },
    [](const WorldObject* o) { return (const Mat4*)&fake(o)->matrix; },
    [](const WorldObject* o, Vec3* v) {
      *v = fake(o)->velocity;
      return true;
    },
    [](const WorldObject* o) { return fake(o)->system; },
};

// Tests the position arithmetic alone, so no device is opened. Every object starts at the origin,
// unturned, at rest and in system 0.
class Positional : public ::testing::Test {
 protected:
  void SetUp() override {
    for (FakeObject* o : {&g_camera, &g_craft, &g_thing}) {
      *o = FakeObject{};
      mat4_identity(&o->matrix);
    }
    g_have_camera = true;
    g_snd_world = k_hooks;
  }
  // Empty hooks again, so that later tests do not reach these fakes through the global.
  void TearDown() override { g_snd_world = SndWorldHooks{}; }
  static void place(FakeObject* o, float x, float y, float z) {
    // Elements 12 to 14 hold the matrix's translation.
    o->matrix.m[12] = x;
    o->matrix.m[13] = y;
    o->matrix.m[14] = z;
  }
};

TEST_F(Positional, VolumeFallsWithDistanceAndPanFollowsTheSide) {
  // Away from the origin, so code that used the object's world position instead of its offset from
  // the camera would fail.
  place(&g_camera, 100, 200, 300);
  // Volume drops by 1 for every 40 units: 1000 gives -25, 4000 gives -100 and 399960 gives -9999,
  // so silence at -10000 is reached from 400000 on. Pan depends on direction and not distance,
  // reaching 3000 straight to the side.
  struct Case {
    float x, y, z;  // offset from the camera
    float turn;     // the camera turned about Y, degrees
    int32_t volume, pan;
  } cases[] = {
      {0, 0, 4000, 0, -100, 0},       // ahead
      {1000, 0, 0, 0, -25, 3000},     // right
      {-1000, 0, 0, 0, -25, -3000},   // left
      {1000, 0, 0, 180, -25, -3000},  // right of the world, behind a turned camera's left
      {0, 399960, 0, 0, -9999, 0},    // just inside the audible range
      {0, 0, 500000, 0, -10000, 0},   // beyond it
      {0, 0, 0, 0, 0, 0},             // at the camera
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z << " turn " << c.turn);
    // Only the rotation may change here: the camera was placed before the loop, and the distances
    // below rely on that position staying.
    mat4_set_rotation_y(c.turn, &g_camera.matrix);
    place(&g_thing, 100 + c.x, 200 + c.y, 300 + c.z);
    int32_t volume = 1, pan = 1;
    Vec3 dir = {};
    float d = snd_volume_pan(as_world(&g_thing), &volume, &pan, &dir);
    EXPECT_NEAR(d, std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z), 0.05);
    EXPECT_EQ(volume, c.volume);
    EXPECT_NEAR(pan, c.pan, 1);
    // At the camera itself there is no direction to normalise, so the unit length is checked only
    // for a distance above 0.
    if (d > 0) {
      EXPECT_NEAR(vec3_length(&dir), 1.0f, 1e-5);
    }
  }
}

TEST_F(Positional, OtherSystemsAndMissingCamerasAreHandled) {
  place(&g_thing, 0, 0, 1000);
  g_thing.system = 3;
  int32_t volume = 1, pan = 1;
  Vec3 dir = {};
  // An object in another system is silent and centred, yet the direction is still worked out. The
  // Doppler call leaves its output as it was.
  EXPECT_EQ(snd_volume_pan(as_world(&g_thing), &volume, &pan, &dir), SND_OTHER_SYSTEM_DISTANCE);
  EXPECT_EQ(volume, -10000);
  EXPECT_EQ(pan, 0);
  EXPECT_NEAR(dir.z, 1.0f, 1e-6);
  int32_t freq = 1;
  snd_doppler(as_world(&g_thing), &freq, 1.0f);
  EXPECT_EQ(freq, 1);

  g_thing.system = 0;
  g_have_camera = false;
  // Set to 1 again so that the checks at the end can show that none of the calls wrote to them.
  volume = pan = freq = 1;
  EXPECT_EQ(snd_position(as_world(&g_thing), &volume, &pan), SND_NO_CAMERA_DISTANCE);
  snd_doppler(as_world(&g_thing), &freq, 1.0f);
  EXPECT_EQ(snd_position(nullptr, &volume, &pan), SND_NO_CAMERA_DISTANCE);
  // With no hooks at all there is nothing to ask for a camera, and the result is the same as for a
  // missing one.
  g_snd_world = SndWorldHooks{};
  EXPECT_EQ(snd_position(as_world(&g_thing), &volume, &pan), SND_NO_CAMERA_DISTANCE);
  EXPECT_EQ(volume, 1);
  EXPECT_EQ(pan, 1);
  EXPECT_EQ(freq, 1);
}

TEST_F(Positional, DopplerFollowsTheSpeedAwayUpToItsLimit) {
  place(&g_thing, 0, 0, 5000);
  // Frequency falls by 1 Hz for every 25 units of speed away: 50000 towards the camera gives 22050
  // + 2000. At 100000 away the drop is 4000, and 300000 gives no more. The scale multiplies the
  // shift, so 0.5 halves 4000 to 2000.
  struct Case {
    float speed_away;  // the object's velocity along +z; the camera's is camera_speed
    float camera_speed;
    float scale;
    int32_t frequency;
  } cases[] = {
      {0, 0, 1, 22050},         {100000, 0, 1, 18050},    {300000, 0, 1, 18050},  // limited
      {-50000, 0, 1, 24050},    {50000, 50000, 1, 22050},                         // moving together
      {100000, 0, 0.5f, 20050},
  };
  for (const Case& c : cases) {
    // The object lies along +z from the camera, so z velocity is entirely speed away or towards;
    // only the difference between the two velocities counts.
    g_thing.velocity = Vec3{0, 0, c.speed_away};
    g_camera.velocity = Vec3{0, 0, c.camera_speed};
    int32_t f = 0;
    snd_doppler(as_world(&g_thing), &f, c.scale);
    EXPECT_EQ(f, c.frequency) << c.speed_away << " " << c.camera_speed << " " << c.scale;
  }
  int32_t f = 0;
  // The camera heard from itself has no distance and so no direction to measure speed along; the
  // base frequency is stored.
  snd_doppler(as_world(&g_camera), &f, 1.0f);
  EXPECT_EQ(f, SND_DOPPLER_BASE);
}

}  // namespace
