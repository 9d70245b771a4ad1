// Sound effects: the device, the slots and their list, the controls written only when
// they change, the releases, and positional volume, pan and Doppler frequency.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "app/app.h"
#include "app/dbg.h"
#include "audio/sound.h"
#include "audio/wav.h"
#include "gfx/random.h"
#include "platform/os_system.h"
#include "platform/os_window.h"

// Keeps each effect in a slot that owns a device buffer and the file bytes it was filled from.
// Loading fills a slot and chains it into one list; playing writes volume, frequency and pan
// through the setters and then starts or rewinds the buffer; the stop, mute, resume and release
// calls walk the list. The one-off slot stays outside that list, so the release calls handle it
// separately. The positional calls start no sound: they turn matrices and velocities obtained
// through the world hooks into values for a caller to pass on. Most entry points need both the
// enabled flag and the device, so snd_init has to run before the first load.
uint8_t g_sound_enabled = 255;
OsSoundDevice g_dsound;
OsSoundCaps g_sound_caps;
SoundSlot* g_sound_list;
SoundSlot* g_sound_list_tail;
SoundSlot g_oneoff_sound;
SndWorldHooks g_snd_world;

namespace {

constexpr const char* CAPTION = "Starwake sound";
constexpr const char* TEXT_COOPERATIVE = "The sound device refused to share the output.";
constexpr const char* TEXT_REWIND = "A sound could not be restarted.";
constexpr const char* TEXT_PLAY = "A sound could not be played.";
constexpr const char* TEXT_STOP = "A sound could not be stopped.";

bool sound_on() { return g_sound_enabled && g_dsound; }

void report(const char* text) { os_message_box(g_main_window, text, CAPTION, OS_MB_OK | OS_MB_ICONSTOP); }

// Compares addresses only and never reads the slot itself, so res_load_sound can ask about a block
// that holds no constructed slot yet.
bool in_list(const SoundSlot* slot) {
  for (const SoundSlot* s = g_sound_list; s; s = s->next) {
    if (s == slot) return true;
  }
  return false;
}

// Head and tail are both null when the list is empty, and the tail decides which link is written.
// The list keeps raw pointers, so a slot's memory must stay valid for as long as it is linked.
void append(SoundSlot* slot) {
  slot->next = nullptr;
  if (g_sound_list_tail)
    g_sound_list_tail->next = slot;
  else
    g_sound_list = slot;
  g_sound_list_tail = slot;
}

// Gives back the buffer (stopped) and the two memory blocks of a slot.
void free_slot(SoundSlot* slot) {
  // The name, the stored controls and the next link are left alone: a freed slot that is in the
  // list stays linked and can be loaded again in place.
  if (slot->buffer) {
    os_ds_buffer_stop(slot->buffer);
    os_ds_buffer_release(slot->buffer);
  }
  slot->playing = 0;
  os_global_free(slot->format);
  os_global_free(slot->data);
  slot->buffer = nullptr;
  slot->format = nullptr;
  slot->data = nullptr;
  slot->size = 0;
}

// Returns the new buffer, or null with the slot holding neither buffer nor bytes. join_list is
// false for the one-off slot, which then stays out of the list and has each failed load logged.
OsSoundBuffer load_into(SoundSlot* slot, const char* file_name, bool join_list) {
  if (!sound_on() || !slot) return nullptr;
  // A slot loaded before gives its buffer and bytes back first, and stays in the list once.
  if (slot->buffer || slot->data || slot->format) free_slot(slot);
  uint32_t size;
  OsWaveFormat* format;
  uint8_t* data;
  int32_t result = wav_load(file_name, &size, &format, &data);
  if (result != WAV_OK) {
    // A table slot is tried again at each play: it is named once.
    if (!join_list || !slot->load_failed)
      dbg_printf("%s: the sound cannot be loaded: %s", file_name ? file_name : "?", wav_result_text(result));
    if (join_list) slot->load_failed = 1;
    return nullptr;
  }
  // The slot takes the file's two blocks before any device call, so the failure path can hand them
  // back through free_slot.
  slot->data = data;
  slot->size = size;
  slot->format = format;
  // The product is taken in 64 bits before the division. The channel count does not enter: 22050
  // samples at 16 bits give 44100, for mono and stereo alike.
  slot->byte_rate = (int32_t)((int64_t)format->samples_per_sec * format->bits_per_sample / 8);

  OsSoundBufferDesc desc = {SND_BUFFER_FLAGS, size, format};
  OsSoundBuffer buffer = nullptr;
  void* bytes = nullptr;
  uint32_t locked = 0;
  OsSoundBufferCaps caps = {};
  caps.size = sizeof caps;
  // Each step runs only if the ones before it succeeded, and a single test further down cleans up
  // after whichever one failed.
  bool ok = os_ds_create_buffer(g_dsound, &desc, &buffer) == OS_DS_OK;
  bool is_locked = ok && os_ds_buffer_lock(buffer, 0, size, &bytes, &locked, 0) == OS_DS_OK;
  ok = is_locked;
  if (is_locked) {
    // Copies the smaller of the locked and the file size, so neither block is overrun.
    memcpy(bytes, data, locked < size ? locked : size);
    // From here is_locked means that the unlock failed, which tells the cleanup to try it once
    // more before the release.
    is_locked = os_ds_buffer_unlock(buffer, bytes, locked) != OS_DS_OK;
    ok = !is_locked;
  }
  ok = ok && os_ds_buffer_set_volume(buffer, OS_DSBVOLUME_MAX) == OS_DS_OK;
  ok = ok && os_ds_buffer_set_pan(buffer, OS_DSBPAN_CENTER) == OS_DS_OK;
  ok = ok && os_ds_buffer_get_caps(buffer, &caps) == OS_DS_OK;
  if (!ok) {
    dbg_printf("%s: the sound cannot be loaded: the sound device refused its buffer", file_name ? file_name : "?");
    // Nothing stays half loaded: no buffer, and (unlike a bare release) no bytes either.
    if (is_locked) os_ds_buffer_unlock(buffer, bytes, locked);
    // The buffer is released here because slot->buffer is still null, so free_slot will only free
    // the bytes.
    if (buffer) os_ds_buffer_release(buffer);
    free_slot(slot);
    return nullptr;
  }
  // Stored only after every device step has succeeded, so a non-null buffer marks a slot that is
  // ready to play.
  slot->buffer = buffer;
  slot->load_failed = 0;
  slot->hardware = (caps.flags & OS_DSBCAPS_LOCHARDWARE) ? 1 : 0;
  // A reloaded slot is already linked. Appending it twice would reset its next link and cut off
  // the slots behind it.
  if (join_list && !in_list(slot)) append(slot);
  return buffer;
}

// Gives null for a number outside 0 to 49; the callers test for that before they touch the slot.
SoundSlot* table_slot(int16_t id) { return id >= 0 && id < SND_SLOT_COUNT ? &g_sound_slots[(size_t)id] : nullptr; }

// A float that an int conversion takes: finite and within range, else the fallback.
int32_t to_int(double v, int32_t fallback) {
  // Converting a NaN or an out-of-range value to an integer is undefined in C++, so those give the
  // fallback. Other values lose their fraction toward zero: -2500.9 becomes -2500.
  if (!std::isfinite(v) || v >= 2147483647.0 || v <= -2147483648.0) return fallback;
  return (int32_t)v;
}

Vec3 translation(const Mat4* m) { return Vec3{m->m[12], m->m[13], m->m[14]}; }

// The positional calls go through these pointers without further tests, so one missing hook turns
// them all away.
bool world_ready() {
  const SndWorldHooks& w = g_snd_world;
  return w.main_camera && w.player_craft && w.render_matrix && w.velocity && w.star_system;
}

// The object's star system differs from the player's craft's.
bool other_system(const WorldObject* obj) {
  const WorldObject* craft = g_snd_world.player_craft();
  // Without a player's craft there is nothing to compare with, and the object counts as being in
  // the same system.
  return craft && g_snd_world.star_system(obj) != g_snd_world.star_system(craft);
}

}  // namespace

// ---- device -------------------------------------------------------------------------------

void snd_init() {
  // A second call with a live device does nothing, so the list of loaded slots is not reset under
  // it.
  if (!g_sound_enabled || g_dsound) return;
  if (os_ds_create(&g_dsound) != OS_DS_OK) {
    g_dsound = nullptr;
    // Clearing the flag also keeps a later snd_init from trying the device again.
    g_sound_enabled = 0;
    return;
  }
  g_sound_caps = OsSoundCaps{};
  g_sound_caps.size = sizeof g_sound_caps;
  os_ds_get_caps(g_dsound, &g_sound_caps);
  if (os_ds_set_cooperative_level(g_dsound, g_main_window, OS_DSSCL_NORMAL) != OS_DS_OK) {
    report(TEXT_COOPERATIVE);
    return;
  }
  g_sound_list = g_sound_list_tail = nullptr;
}

void snd_shutdown() {
  // The buffers go before the device that made them.
  snd_release_all();
  if (g_dsound) os_ds_release(g_dsound);
  g_dsound = nullptr;
}

// ---- loading ------------------------------------------------------------------------------

OsSoundBuffer snd_load(SoundSlot* slot, const char* file_name) {
  // The one-off slot is recognised by its address; any other slot joins the list.
  return load_into(slot, file_name, slot != &g_oneoff_sound);
}

void snd_load_slot(int16_t id) {
  SoundSlot* slot = table_slot(id);
  if (!slot || !slot->name) return;
  char path[256];
  // snprintf returns the length the whole path needs, so 256 or more means it was cut short, and a
  // cut path is not opened.
  if (snprintf(path, sizeof path, k_snd_path_format, slot->name) >= (int)sizeof path) return;
  snd_load(slot, path);
}

void snd_preload_all() {
  for (int16_t id = 0; id < SND_SLOT_COUNT; id++) {
    if (g_sound_slots[(size_t)id].preload) snd_load_slot(id);
  }
}

// ---- controls -----------------------------------------------------------------------------

void snd_set_volume(SoundSlot* slot, int32_t volume) {
  if (!sound_on() || !slot) return;
  // The value is stored even when the slot has no buffer or the device refuses it. snd_resume_all
  // later restores the volume from here.
  slot->volume = volume;
  int32_t current;
  if (slot->buffer && os_ds_buffer_get_volume(slot->buffer, &current) == OS_DS_OK && current != volume)
    os_ds_buffer_set_volume(slot->buffer, volume);
}

void snd_set_frequency(SoundSlot* slot, int32_t frequency) {
  if (!sound_on() || !slot) return;
  slot->frequency = frequency;
  uint32_t current;
  if (slot->buffer && os_ds_buffer_get_frequency(slot->buffer, &current) == OS_DS_OK && current != (uint32_t)frequency)
    os_ds_buffer_set_frequency(slot->buffer, (uint32_t)frequency);
}

void snd_set_pan(SoundSlot* slot, int32_t pan) {
  if (!sound_on() || !slot) return;
  slot->pan = pan;
  int32_t current;
  if (slot->buffer && os_ds_buffer_get_pan(slot->buffer, &current) == OS_DS_OK && current != pan)
    os_ds_buffer_set_pan(slot->buffer, pan);
}

// ---- playing ------------------------------------------------------------------------------

void snd_play(SoundSlot* slot, int32_t volume, int32_t frequency, int32_t pan, uint8_t loop) {
  if (!sound_on() || !slot || !slot->buffer) return;
  slot->loop = loop;
  // The controls are written before the start, so the first samples already sound with them.
  snd_set_volume(slot, volume);
  snd_set_frequency(slot, frequency);
  snd_set_pan(slot, pan);
  uint32_t status = 0;
  // A status that cannot be read counts as not playing, and the sound is started normally.
  if (os_ds_buffer_get_status(slot->buffer, &status) != OS_DS_OK) status = 0;
  if (status & OS_DSBSTATUS_PLAYING) {
    // One voice per slot: a sound still playing starts again from the beginning.
    if (os_ds_buffer_set_current_position(slot->buffer, 0) != OS_DS_OK) report(TEXT_REWIND);
    return;
  }
  if (os_ds_buffer_play(slot->buffer, loop ? (uint32_t)OS_DSBPLAY_LOOPING : 0u) != OS_DS_OK) {
    report(TEXT_PLAY);
    return;
  }
  slot->playing = 1;
}

void snd_play_id(int16_t id, int32_t volume, int32_t frequency, int32_t pan, uint8_t loop) {
  SoundSlot* slot = table_slot(id);
  if (!sound_on() || !slot) return;
  // If this load fails the buffer stays null and snd_play returns without a sound, so the next
  // call tries the file again.
  if (!slot->buffer) snd_load_slot(id);
  snd_play(slot, volume, frequency, pan, loop);
}

void snd_play_id_varied(int16_t id, int32_t volume, int32_t, int32_t pan, uint8_t loop, int32_t spread) {
  SoundSlot* slot = table_slot(id);
  if (!sound_on() || !slot) return;
  if (!slot->buffer) snd_load_slot(id);
  if (!slot->buffer || !slot->format) return;
  // The base is the sample's own rate from its format (half the byte rate is that only for
  // 16-bit mono), and a spread of 0 or less means no variation rather than a division by 0.
  int32_t frequency = (int32_t)slot->format->samples_per_sec;
  // With a spread of 1000 and a non-negative draw the offset runs from -500 to 499, so a 22050 Hz
  // sample plays between 21550 and 22549 Hz.
  if (spread > 0) frequency += sw_rand() % spread - spread / 2;
  // snd_set_frequency casts to unsigned, where a negative value would turn into a huge rate.
  if (frequency < 0) frequency = 0;
  snd_play(slot, volume, frequency, pan, loop);
}

void snd_stop(SoundSlot* slot) {
  if (!sound_on() || !slot || !slot->playing) return;
  if (slot->buffer && os_ds_buffer_stop(slot->buffer) != OS_DS_OK) {
    report(TEXT_STOP);
    // playing stays set after a refused stop, so a later stop tries again.
    return;
  }
  slot->playing = 0;
}

void snd_stop_id(int16_t id) {
  SoundSlot* slot = table_slot(id);
  if (slot && slot->buffer) snd_stop(slot);
}

void snd_stop_all() {
  for (SoundSlot* s = g_sound_list; s; s = s->next) snd_stop(s);
}

void snd_mute_all() {
  if (!sound_on()) return;
  for (SoundSlot* s = g_sound_list; s; s = s->next) {
    // Writes to the buffer directly: snd_set_volume would overwrite the stored volume that
    // snd_resume_all needs.
    if (s->playing && s->buffer) os_ds_buffer_set_volume(s->buffer, OS_DSBVOLUME_MIN);
  }
}

void snd_resume_all() {
  for (SoundSlot* s = g_sound_list; s; s = s->next) {
    if (s->playing) snd_set_volume(s, s->volume);
  }
}

// ---- releasing ----------------------------------------------------------------------------

void snd_release_slot(SoundSlot* slot) {
  // A slot in the list stays linked after this; only snd_release_level and snd_release_all take
  // slots out.
  if (slot && slot->buffer) free_slot(slot);
}

void snd_release_level() {
  snd_stop_all();
  SoundSlot* prev = nullptr;
  for (SoundSlot* s = g_sound_list; s;) {
    // Read before the slot is unlinked, because its next link is cleared below.
    SoundSlot* next = s->next;
    // A marked slot is unlinked even when it has no buffer, as after a failed reload.
    if (s->level) {
      snd_release_slot(s);
      if (prev)
        prev->next = next;
      else
        g_sound_list = next;
      // When the last slot goes, the tail falls back to the one kept before it, or to null if none
      // is left, as append expects.
      if (g_sound_list_tail == s) g_sound_list_tail = prev;
      s->next = nullptr;
    } else {
      prev = s;
    }
    s = next;
  }
  snd_release_oneoff();
}

void snd_release_all() {
  snd_stop_all();
  for (SoundSlot* s = g_sound_list; s;) {
    SoundSlot* next = s->next;
    snd_release_slot(s);
    s->next = nullptr;
    s = next;
  }
  g_sound_list = g_sound_list_tail = nullptr;
  snd_release_oneoff();
}

SoundSlot* snd_play_oneoff(const char* file_name) {
  if (!sound_on()) return nullptr;
  snd_release_oneoff();
  if (!load_into(&g_oneoff_sound, file_name, false)) return nullptr;
  // Frequency 0 plays the file at its own rate, whatever that is.
  snd_play(&g_oneoff_sound, OS_DSBVOLUME_MAX, 0, OS_DSBPAN_CENTER, 0);
  return &g_oneoff_sound;
}

void snd_release_oneoff() { snd_release_slot(&g_oneoff_sound); }

// ---- positional sound ---------------------------------------------------------------------

float snd_place(const Mat4* camera, const Vec3* object_position, int32_t* volume, int32_t* pan, Vec3* direction) {
  Vec3 cam = translation(camera);
  Vec3 offset = {object_position->x - cam.x, object_position->y - cam.y, object_position->z - cam.z};
  Vec3 local;
  mat4_unrotate_dir(&local, &offset, camera);
  // Normalises local in place and returns its former length, so it has to come before the
  // direction and the pan, which need a unit vector. With a pan scale of 3000, a source directly
  // to one side gives 3000 or -3000. A distance of 100000 divided by -40 gives volume -2500, and
  // the range limit of 400000 gives -10000, so the fade reaches silence just where the cut-off
  // begins.
  float distance = vec3_normalize(&local);
  if (direction) *direction = local;
  *pan = to_int((double)local.x * SND_PAN_SCALE, 0);
  // Beyond the audible range (or no distance at all, for a position that is not a number)
  // is silence; within it the volume falls from 0 with the distance.
  *volume = distance <= SND_AUDIBLE_RANGE ? to_int((double)distance / SND_VOLUME_DIVISOR, OS_DSBVOLUME_MIN)
                                          : OS_DSBVOLUME_MIN;
  return distance;
}

float snd_volume_pan(const WorldObject* obj, int32_t* volume, int32_t* pan, Vec3* direction) {
  // The early returns leave volume, pan and direction unwritten, so a caller sets them beforehand
  // or checks the returned distance.
  if (!world_ready() || !obj) return SND_NO_CAMERA_DISTANCE;
  const WorldObject* camera = g_snd_world.main_camera();
  if (!camera) return SND_NO_CAMERA_DISTANCE;
  const Mat4* cm = g_snd_world.render_matrix(camera);
  const Mat4* om = g_snd_world.render_matrix(obj);
  if (!cm || !om) return SND_NO_CAMERA_DISTANCE;
  Vec3 position = translation(om);
  float distance = snd_place(cm, &position, volume, pan, direction);
  // Tested after snd_place, so the direction is still written for an object in another system,
  // while volume, pan and distance are replaced.
  if (other_system(obj)) {
    *volume = OS_DSBVOLUME_MIN;
    *pan = OS_DSBPAN_CENTER;
    return SND_OTHER_SYSTEM_DISTANCE;
  }
  return distance;
}

float snd_position(const WorldObject* obj, int32_t* volume, int32_t* pan) {
  return snd_volume_pan(obj, volume, pan, nullptr);
}

int32_t snd_doppler_frequency(const Vec3* camera_position, const Vec3* object_position, const Vec3* relative_velocity,
                              float scale) {
  Vec3 d = {object_position->x - camera_position->x, object_position->y - camera_position->y,
            object_position->z - camera_position->z};
  vec3_normalize(&d);
  float s = vec3_dot(&d, relative_velocity);  // the speed away from the camera
  // A NaN would pass both limit tests below unchanged, so it is turned into no shift first.
  if (!std::isfinite(s)) s = 0.0f;
  if (s > SND_DOPPLER_SPEED_LIMIT) s = SND_DOPPLER_SPEED_LIMIT;
  if (s < -SND_DOPPLER_SPEED_LIMIT) s = -SND_DOPPLER_SPEED_LIMIT;
  // Moving away at 50000 with scale 1 gives 0.5 x -4000 = -2000, so the result is 20050 Hz;
  // approaching at that speed gives 24050 Hz. The limits above keep the shift within 4000 times
  // the scale.
  double shift = (double)s / SND_DOPPLER_SPEED_LIMIT * scale * SND_DOPPLER_GAIN;
  return SND_DOPPLER_BASE + to_int(shift, 0);
}

void snd_doppler(const WorldObject* obj, int32_t* frequency, float scale) {
  if (!world_ready() || !obj) return;
  const WorldObject* camera = g_snd_world.main_camera();
  // Returns before the base is written: without a camera, or for an object in another system, the
  // caller's frequency stays as it was.
  if (!camera || other_system(obj)) return;
  *frequency = SND_DOPPLER_BASE;
  // The camera object has no motion relative to itself and keeps the base frequency, as does a
  // pair with a missing matrix.
  if (obj == camera) return;
  const Mat4* cm = g_snd_world.render_matrix(camera);
  const Mat4* om = g_snd_world.render_matrix(obj);
  if (!cm || !om) return;
  Vec3 cam_pos = translation(cm), obj_pos = translation(om);
  // Zeroed first, so a velocity hook that writes nothing counts as standing still.
  Vec3 vo = {}, vc = {};
  g_snd_world.velocity(obj, &vo);
  g_snd_world.velocity(camera, &vc);
  Vec3 relative = {vo.x - vc.x, vo.y - vc.y, vo.z - vc.z};
  *frequency = snd_doppler_frequency(&cam_pos, &obj_pos, &relative, scale);
}

// ---- the sound-sample resource ------------------------------------------------------------

int32_t res_sound_size(const char*) { return (int32_t)sizeof(SoundSlot); }

// A block already in the list holds a live slot and is reloaded in place; constructing over it
// would lose its next link, its buffer and its bytes. Any other block gets an empty slot first,
// because load_into reads the old pointers to decide what to free.
void* res_load_sound(const char* path, void* block, int32_t capacity, int32_t*) {
  if (!g_sound_enabled || !block || capacity < (int32_t)sizeof(SoundSlot)) return nullptr;
  SoundSlot* slot = static_cast<SoundSlot*>(block);
  if (!in_list(slot)) slot = new (block) SoundSlot{};  // a fresh pool block holds no slot yet
  return snd_load(slot, path) ? slot : nullptr;
}
