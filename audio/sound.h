// Sound effects. Every effect is a static buffer of the sound device, filled once from a
// WAV file and played with a volume (hundredths of a decibel: 0 full, -10000 silent), a
// playback frequency (Hz; 0 is the sample's own rate), a pan (-10000 left .. 10000 right)
// and a loop flag. There are 50 numbered table slots whose files load at start-up or on
// first play, slots held by sound resources, and one slot for a one-off file such as a
// spoken line. Every loaded slot but the one-off is chained in one list, through which
// all sounds stop, mute and resume at once. Positional calls turn the place and motion of
// a world object relative to the main camera into a volume, a pan and a frequency.
//
// With sound switched off, or without a device, every call returns at once and the game
// runs silent. One thread: the device mixes on its own and nothing is polled, so a slot's
// `playing` stays set after a sound that does not loop has ended, until the next stop.
#pragma once

#include <array>
#include <cstdint>

#include "math/mat4.h"
#include "platform/os_sound.h"

struct WorldObject;

// One sound. The table slots are static; resource slots live in the resource pool.
struct SoundSlot {
  const char* name;      // file name of a table slot (null: an empty table entry); other slots leave it null
  uint8_t preload;       // the table slot loads at start-up (snd_preload_all)
  SoundSlot* next;       // next slot of the list of loaded slots
  uint8_t* data;         // the sample bytes as read from the file (global memory)
  uint32_t size;         // number of sample bytes
  OsWaveFormat* format;  // the file's wave format record (global memory)
  OsSoundBuffer buffer;  // the static buffer; null while not loaded
  int32_t byte_rate;     // samples per second x bits per sample / 8 of the format
  int32_t volume;        // last volume asked for
  int32_t frequency;     // last playback frequency asked for (0: the sample's own rate)
  int32_t pan;           // last pan asked for
  uint8_t loop;          // the last play asked for looping
  uint8_t playing;       // set when a play started, cleared only by a stop
  uint8_t level;         // released at the end of the mission (snd_release_level)
  uint8_t hardware;      // the buffer was made in sound-card memory (never, with this mixer)
  // The world's placement of a looping slot: the nearest object that uses it this frame
  // and its listener distance (SND_NO_NEAREST_DISTANCE when none).
  const WorldObject* nearest;
  float nearest_distance;
  uint8_t load_failed;  // a load of a listed slot failed and was named; again only after a success
};

constexpr int SND_SLOT_COUNT = 50;
constexpr int32_t SND_SILENT = -10000;              // volume of a silent slot
constexpr float SND_NO_NEAREST_DISTANCE = 1.0e24f;  // a slot no object uses
constexpr uint32_t SND_BUFFER_FLAGS =
    OS_DSBCAPS_STATIC | OS_DSBCAPS_CTRLFREQUENCY | OS_DSBCAPS_CTRLPAN | OS_DSBCAPS_CTRLVOLUME;  // 0xE2
static_assert(SND_BUFFER_FLAGS == 0xE2);

// Sound numbers the game's code plays by number (the table in sound_table.cpp names the rest).
enum SoundId : int16_t {
  SND_AMBIENT = 0,        // looping ambience of a level
  SND_AMBIENT_DRIVE = 2,  // looping drive roar, silent until the world step raises it
  SND_CLICK = 17,         // a widget click
};

// Game data: the sound path format (a game path; %s is a slot's name), the positional
// constants and the Doppler base.
extern const char* const k_snd_path_format;
constexpr float SND_PAN_SCALE = 3000.0f;           // kp: pan = x of the unit direction x this
constexpr float SND_AUDIBLE_RANGE = 400000.0f;     // kr: farther is silent
constexpr float SND_VOLUME_DIVISOR = -40.0f;       // kv: volume = distance / this (negative)
constexpr float SND_NO_CAMERA_DISTANCE = 1.0e10f;  // the result without a camera or an object
constexpr float SND_OTHER_SYSTEM_DISTANCE = 1.0e11f;
constexpr int32_t SND_DOPPLER_BASE = 22050;  // the frequency of a source at rest (22,050 Hz samples)
constexpr float SND_DOPPLER_SPEED_LIMIT = 100000.0f;
constexpr float SND_DOPPLER_GAIN = -4000.0f;  // kd: negative, so a source moving away sounds lower

// State.
extern uint8_t g_sound_enabled;                              // sound on; cleared by a failed device creation
extern OsSoundDevice g_dsound;                               // the device; null when sound is off
extern OsSoundCaps g_sound_caps;                             // the device capabilities
extern std::array<SoundSlot, SND_SLOT_COUNT> g_sound_slots;  // the numbered table slots
extern SoundSlot* g_sound_list;                              // first slot of the list of loaded slots
extern SoundSlot* g_sound_list_tail;                         // last slot of that list
extern SoundSlot g_oneoff_sound;                             // the one-off slot; never in the list

// The world's side of the positional calls: the world registers these at start-up. Until
// then (or with any of them null) there is no camera and the positional calls write nothing.
struct SndWorldHooks {
  const WorldObject* (*main_camera)();                   // the main camera object, null when none
  const WorldObject* (*player_craft)();                  // the player's craft, null when none
  const Mat4* (*render_matrix)(const WorldObject* obj);  // of the object's controller; null when none
  bool (*velocity)(const WorldObject* obj, Vec3* out);   // the controller's velocity copy
  int32_t (*star_system)(const WorldObject* obj);        // the star-system number of the object
};
extern SndWorldHooks g_snd_world;

// Device.
void snd_init();      // creates the device (sound switched off when that fails), caps, cooperative level
void snd_shutdown();  // snd_release_all, then the device

// Loading.
OsSoundBuffer snd_load(SoundSlot* slot, const char* file_name);  // null on failure
void snd_load_slot(int16_t id);                                  // a named table slot, through the sound path format
void snd_preload_all();

// Controls; each stores the value in the slot and writes it to the buffer only when the
// buffer holds a different one.
void snd_set_volume(SoundSlot* slot, int32_t volume);
void snd_set_frequency(SoundSlot* slot, int32_t frequency);
void snd_set_pan(SoundSlot* slot, int32_t pan);

// Playing: a slot that plays already restarts from the beginning with no second voice.
void snd_play(SoundSlot* slot, int32_t volume, int32_t frequency, int32_t pan, uint8_t loop);
void snd_play_id(int16_t id, int32_t volume, int32_t frequency, int32_t pan,
                 uint8_t loop);  // 0..49, loaded on first use
// As snd_play_id at the sample's rate plus a random offset within +-spread/2 (no offset
// when spread is 0 or less); the frequency argument is not used.
void snd_play_id_varied(int16_t id, int32_t volume, int32_t frequency, int32_t pan, uint8_t loop, int32_t spread);
void snd_stop(SoundSlot* slot);
void snd_stop_id(int16_t id);
void snd_stop_all();
void snd_mute_all();    // every playing slot of the list to -10000 on the buffer; stored volumes stay
void snd_resume_all();  // every playing slot of the list back to its stored volume

// Releasing.
void snd_release_slot(SoundSlot* slot);  // stops it, releases its buffer, frees its format and bytes
void snd_release_level();                // stops all; releases and unlinks the slots marked `level`; the one-off
void snd_release_all();                  // stops all; releases every slot of the list, empties it; the one-off
SoundSlot* snd_play_oneoff(const char* file_name);  // null when the file does not load
void snd_release_oneoff();

// Positional sound relative to the main camera (see SndWorldHooks). Both return the
// distance; snd_volume_pan also writes the unit direction in the camera's frame.
float snd_position(const WorldObject* obj, int32_t* volume, int32_t* pan);
float snd_volume_pan(const WorldObject* obj, int32_t* volume, int32_t* pan, Vec3* direction);
void snd_doppler(const WorldObject* obj, int32_t* frequency, float scale);

// The rules of the positional calls on plain values, for the world's own use and tests:
// the offset (object minus camera position) turned into the camera's frame gives the
// direction, the distance, the volume and the pan.
float snd_place(const Mat4* camera, const Vec3* object_position, int32_t* volume, int32_t* pan, Vec3* direction);
// The Doppler frequency of a source at object_position moving at relative_velocity
// (object's minus camera's) seen from camera_position.
int32_t snd_doppler_frequency(const Vec3* camera_position, const Vec3* object_position, const Vec3* relative_velocity,
                              float scale);

// The sound-sample resource of the resource table: the bytes one slot needs, and the
// loader that fills a pool block with a slot loaded from the file (null when sound is
// off or the load fails; size_out is not written). The table registers both, and sets
// `level` on slots it loads during a mission.
int32_t res_sound_size(const char* path);
void* res_load_sound(const char* path, void* block, int32_t capacity, int32_t* size_out);
