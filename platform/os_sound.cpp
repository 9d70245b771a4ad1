// The sound device and its mixer, shared by the back ends. Buffers live in a fixed pool;
// the mixer walks the playing ones, resamples each to the device rate by linear
// interpolation, applies its volume and pan as two channel gains and sums into a block
// that is saturated to 16 bits.
//
// Threads: with the sdl back end os_sound_mix runs on the audio thread. Everything the
// callback reads or writes (the pool's flags, positions, gains and steps, and the sample
// bytes of unlocked buffers) is touched by the game thread only under s_lock, which the
// game holds for field copies alone. Sample bytes are written without the lock, but only
// while the buffer is locked, and the mixer skips locked buffers.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/os_sound.h"

// Implements a single sound device with a pool of software-mixed buffers behind handles that are
// plain pointers to static records. A back end has to be set before os_ds_create, which opens it
// and settles the output rate; buffers can be created only after that, and releasing the device
// frees them all. The setters keep the caller's volume, pan and frequency and at once derive the
// channel gains and the step from them, so mixing needs no such conversion. The back end pulls
// sound through os_sound_mix, which advances each playing buffer's position and stops those that
// run out. Injected faults and call counters let tests force errors and observe calls.
struct OsSoundDeviceRec {
  bool open;
  uint32_t rate;  // frames per second of the output
  const OsSoundBackend* backend;
};

// One pool slot. gain_left and gain_right follow from volume and pan, and step from frequency and
// the device rate, so a change to a source field needs update_gains or update_step under the same
// lock.
struct OsSoundBufferRec {
  bool used;
  uint32_t flags;
  uint8_t* data;  // bytes, owned; fixed from creation to release
  uint32_t bytes;
  uint32_t frames;  // whole frames in bytes
  OsWaveFormat format;
  int32_t volume;
  int32_t pan;
  uint32_t frequency;  // 0: the format's rate
  bool playing;
  bool looping;
  bool locked;
  // Start of the locked region; unlock accepts only the pointer that belongs to it.
  uint32_t lock_offset;
  uint64_t position;  // in frames, 32.32 fixed point
  uint64_t step;      // position advance per output frame, 32.32
  float gain_left;
  float gain_right;
};

namespace {

constexpr int MAX_BUFFERS = 256;
// Also sets the size of s_mix, so a pass must not exceed it.
constexpr uint32_t MIX_BLOCK = 256;  // frames mixed per pass over the voices
constexpr uint32_t MIN_DEVICE_RATE = 8000;
constexpr uint32_t MAX_DEVICE_RATE = 192000;

std::mutex s_lock;
OsSoundDeviceRec s_device;
OsSoundBufferRec s_buffers[MAX_BUFFERS];
float s_mix[MIX_BLOCK * 2];  // the callback's accumulator (under s_lock)
const OsSoundBackend* s_backend;

// A pending injected error: result is returned by the next count calls that ask for this kind.
struct Fault {
  int32_t result;
  int count;
};
Fault s_faults[OS_DS_FAULT_COUNT];
uint32_t s_calls[OS_DS_CALL_COUNT];

// Uses up one pending fault of the kind. With a count of 2 the next two calls fail and the third
// runs normally; a result of OS_DS_OK never fires.
bool take_fault(OsDSFault kind, int32_t* result) {
  Fault& f = s_faults[kind];
  if (f.count <= 0 || f.result == OS_DS_OK) return false;
  f.count--;
  *result = f.result;
  return true;
}

bool device_ok(OsSoundDevice d) { return d == &s_device && s_device.open; }

// The range is checked before the record is read, so a pointer outside the pool is rejected
// without being followed. A released slot fails on used.
bool buffer_ok(OsSoundBuffer b) {
  if (!b || b < s_buffers || b >= s_buffers + MAX_BUFFERS) return false;
  return b->used && s_device.open;
}

// Gain of an attenuation in hundredths of a decibel: 10^(v / 2000); the bottom of the
// scale is silence.
float attenuation_gain(int32_t hundredths) {
  if (hundredths <= OS_DSBVOLUME_MIN) return 0.0f;
  // For example -2000 gives 0.1 and 0 gives 1.
  return std::pow(10.0f, (float)hundredths / 2000.0f);
}

// Pan lowers the opposite channel by the same rule as the volume.
void update_gains(OsSoundBufferRec* b) {
  float g = attenuation_gain(b->volume);
  // A pan of 1000 leaves the right channel at g and multiplies the left by 10^(-1000 / 2000),
  // about 0.316.
  b->gain_left = b->pan > 0 ? g * attenuation_gain(-b->pan) : g;
  b->gain_right = b->pan < 0 ? g * attenuation_gain(b->pan) : g;
}

uint32_t rate_in_use(const OsSoundBufferRec* b) { return b->frequency ? b->frequency : b->format.samples_per_sec; }

// Widened to 64 bits before the shift so no bits are lost: 22050 on a 44100 device gives
// 0x80000000, half a source frame per output frame. The rate cannot be zero here, since
// os_ds_create rejects rates below MIN_DEVICE_RATE.
void update_step(OsSoundBufferRec* b) { b->step = ((uint64_t)rate_in_use(b) << 32) / s_device.rate; }

// One channel of one frame as a 16-bit value.
float sample_at(const OsSoundBufferRec* b, uint32_t frame, uint32_t channel) {
  const uint8_t* p = b->data + (size_t)frame * b->format.block_align;
  // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
  if (b->format.bits_per_sample == 8) return ((float)p[channel] - 128.0f) * 256.0f;
  p += channel * 2;
  // Joins the bytes low one first, whatever the machine's byte order, then reads them as signed:
  // 0xFF 0xFF gives -1.
  return (float)(int16_t)(uint16_t)(p[0] | (p[1] << 8));
}

// Adds n frames of one buffer to s_mix and moves its position on. The caller holds s_lock and has
// checked that the buffer has at least one frame, as the modulo by end needs.
void mix_voice(OsSoundBufferRec* b, uint32_t n) {
  const uint64_t end = (uint64_t)b->frames << 32;
  const bool stereo = b->format.channels == 2;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t frame = (uint32_t)(b->position >> 32);
    // The low 32 bits are the fraction between two frames: 0x80000000 gives 0.5.
    float frac = (float)(uint32_t)b->position * (1.0f / 4294967296.0f);
    // The last frame blends into the first when looping, which keeps the seam smooth; otherwise it
    // is held, so nothing past the data is read.
    uint32_t next = frame + 1 < b->frames ? frame + 1 : b->looping ? 0 : frame;
    float left = sample_at(b, frame, 0);
    // Between samples 100 and 200 a fraction of 0.5 gives 150.
    left += (sample_at(b, next, 0) - left) * frac;
    float right = left;
    if (stereo) {
      right = sample_at(b, frame, 1);
      right += (sample_at(b, next, 1) - right) * frac;
    }
    s_mix[i * 2] += left * b->gain_left;
    s_mix[i * 2 + 1] += right * b->gain_right;
    b->position += b->step;
    if (b->position >= end) {
      if (!b->looping) {
        // Played to the end: the buffer stops by itself and a later play starts it afresh.
        b->playing = false;
        b->position = 0;
        return;
      }
      // Keeps the overshoot so the loop stays in time: with 4 frames, position 4.5 becomes 0.5.
      // The modulo also copes with a step longer than the whole buffer.
      b->position %= end;
    }
  }
}

// The sum of several voices can leave the 16-bit range, so it is clamped before the conversion:
// two voices at 30000 give 32767.
int16_t saturate(float v) {
  if (v >= 32767.0f) return 32767;
  if (v <= -32768.0f) return -32768;
  return (int16_t)std::lrint(v);
}

bool format_playable(const OsWaveFormat* f) {
  if (f->format_tag != OS_WAVE_FORMAT_PCM) return false;
  if (f->channels < 1 || f->channels > 2) return false;
  if (f->bits_per_sample != 8 && f->bits_per_sample != 16) return false;
  // sample_at and the frame count rely on this relation; 16-bit stereo, for instance, must have 4
  // bytes a frame.
  if (f->block_align != f->channels * f->bits_per_sample / 8) return false;
  return f->samples_per_sec >= OS_DSBFREQUENCY_MIN && f->samples_per_sec <= OS_DSBFREQUENCY_MAX;
}

// Empties the slot and hands its bytes to the caller, who must free them. The caller holds s_lock.
void free_buffer_locked(OsSoundBufferRec* b, uint8_t** data_out) {
  *data_out = b->data;
  *b = OsSoundBufferRec{};
}

}  // namespace

// ---- back ends ----------------------------------------------------------------------------

void os_sound_set_backend(const OsSoundBackend* backend) { s_backend = backend; }

// Fills out with interleaved left and right samples, so it must hold frames * 2 values. Without an
// open device the result is silence.
void os_sound_mix(int16_t* out, uint32_t frames) {
  while (frames > 0) {
    // The lock is taken block by block, so the game thread never waits for a whole callback.
    std::lock_guard<std::mutex> guard(s_lock);
    // A request for 600 frames is mixed as 256, 256 and 88.
    uint32_t n = frames < MIX_BLOCK ? frames : MIX_BLOCK;
    memset(s_mix, 0, sizeof(float) * n * 2);
    if (s_device.open) {
      for (OsSoundBufferRec& b : s_buffers) {
        // A locked buffer is silent but keeps its position, so it goes on from the same place
        // after the unlock.
        if (b.used && b.playing && !b.locked && b.frames > 0) mix_voice(&b, n);
      }
    }
    for (uint32_t i = 0; i < n * 2; i++) out[i] = saturate(s_mix[i]);
    out += n * 2;
    frames -= n;
  }
}

// ---- test controls --------------------------------------------------------------------

void os_ds_inject_fault(OsDSFault kind, int32_t result, int count) {
  // Replaces any pending fault of this kind; a count of 0 cancels it.
  if (kind >= 0 && kind < OS_DS_FAULT_COUNT) s_faults[kind] = Fault{result, count};
}

// Calls are counted on entry, so those that fail on a fault or a bad argument count as well.
uint32_t os_ds_call_count(OsDSCall call) { return call >= 0 && call < OS_DS_CALL_COUNT ? s_calls[call] : 0; }
void os_ds_reset_call_counts() { memset(s_calls, 0, sizeof s_calls); }

// ---- device -------------------------------------------------------------------------------

int32_t os_ds_create(OsSoundDevice* out) {
  if (!out) return OS_DSERR_INVALIDPARAM;
  *out = nullptr;
  int32_t r;
  if (take_fault(OS_DS_FAULT_CREATE, &r)) return r;
  // There is one device record, so a second create fails until the first is released.
  if (s_device.open) return OS_DSERR_ALLOCATED;
  if (!s_backend) return OS_DSERR_NODRIVER;
  uint32_t rate = OS_SOUND_MIX_RATE;
  // The rate goes in as the wanted value and is read back afterwards, since the back end may
  // settle on another.
  if (!s_backend->open(&rate)) return OS_DSERR_NODRIVER;
  if (rate < MIN_DEVICE_RATE || rate > MAX_DEVICE_RATE) {
    s_backend->close();
    return OS_DSERR_NODRIVER;
  }
  {
    // The output is already open at this point; a callback that runs before this assignment finds
    // the device closed and writes silence.
    std::lock_guard<std::mutex> guard(s_lock);
    s_device = OsSoundDeviceRec{true, rate, s_backend};
  }
  *out = &s_device;
  return OS_DS_OK;
}

void os_ds_release(OsSoundDevice device) {
  if (!device_ok(device)) return;
  // Once the output is closed the callback no longer runs, so the bytes can go.
  s_device.backend->close();
  // Taken only after the close: a back end that waits for a running callback while this lock was
  // held would block for good, as os_sound_mix needs it too.
  std::lock_guard<std::mutex> guard(s_lock);
  for (OsSoundBufferRec& b : s_buffers) {
    uint8_t* data;
    free_buffer_locked(&b, &data);
    free(data);
  }
  s_device = OsSoundDeviceRec{};
}

int32_t os_ds_get_caps(OsSoundDevice device, OsSoundCaps* caps) {
  // The caller must fill in size beforehand; a mismatch is refused before anything is written.
  if (!device_ok(device) || !caps || caps->size != sizeof(OsSoundCaps)) return OS_DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(s_lock);
  uint32_t used = 0;
  for (const OsSoundBufferRec& b : s_buffers) used += b.used ? 1 : 0;
  caps->flags = OS_DSCAPS_PRIMARYSTEREO | OS_DSCAPS_PRIMARY16BIT | OS_DSCAPS_SECONDARYMONO | OS_DSCAPS_SECONDARYSTEREO |
                OS_DSCAPS_SECONDARY8BIT | OS_DSCAPS_SECONDARY16BIT;
  caps->min_secondary_rate = OS_DSBFREQUENCY_MIN;
  caps->max_secondary_rate = OS_DSBFREQUENCY_MAX;
  caps->primary_rate = s_device.rate;
  caps->max_buffers = MAX_BUFFERS;
  caps->free_buffers = MAX_BUFFERS - used;
  return OS_DS_OK;
}

int32_t os_ds_set_cooperative_level(OsSoundDevice device, OsWindow, uint32_t level) {
  int32_t r;
  if (take_fault(OS_DS_FAULT_COOPERATIVE_LEVEL, &r)) return r;
  // The level is only checked for its range; neither it nor the window is stored or changes the
  // mixing.
  if (!device_ok(device) || level < OS_DSSCL_NORMAL || level > OS_DSSCL_WRITEPRIMARY) return OS_DSERR_INVALIDPARAM;
  return OS_DS_OK;
}

// Allocates silent sample memory and claims the first unused slot for it. The new buffer is
// stopped at position 0, and out is null after any failure.
int32_t os_ds_create_buffer(OsSoundDevice device, const OsSoundBufferDesc* desc, OsSoundBuffer* out) {
  if (!out) return OS_DSERR_INVALIDPARAM;
  *out = nullptr;
  int32_t r;
  if (take_fault(OS_DS_FAULT_CREATE_BUFFER, &r)) return r;
  if (!device_ok(device) || !desc || !desc->format) return OS_DSERR_INVALIDPARAM;
  if (desc->bytes < OS_DSBSIZE_MIN || desc->bytes > OS_DSBSIZE_MAX) return OS_DSERR_INVALIDPARAM;
  if (desc->flags & OS_DSBCAPS_LOCHARDWARE) return OS_DSERR_INVALIDPARAM;  // everything is mixed in software
  if (!format_playable(desc->format)) return OS_DSERR_BADFORMAT;
  // Allocated and cleared before the lock is taken, so the mixer does not wait for it.
  uint8_t* data = (uint8_t*)malloc(desc->bytes);
  if (!data) return OS_DSERR_OUTOFMEMORY;
  // Silence is 0x80 for 8-bit samples because sample_at subtracts 128.
  memset(data, desc->format->bits_per_sample == 8 ? 0x80 : 0, desc->bytes);
  std::lock_guard<std::mutex> guard(s_lock);
  for (OsSoundBufferRec& b : s_buffers) {
    if (b.used) continue;
    b = OsSoundBufferRec{};
    b.used = true;
    b.flags = desc->flags;
    b.data = data;
    b.bytes = desc->bytes;
    b.format = *desc->format;
    b.format.extra_size = 0;
    // Rounds down, so bytes of an incomplete last frame are not counted: 1001 bytes at 4 a frame
    // give 250 frames.
    b.frames = desc->bytes / b.format.block_align;
    // The cleared slot has volume, pan and frequency 0, but its gains and step still have to be
    // derived before the mixer can use them.
    update_gains(&b);
    update_step(&b);
    *out = &b;
    return OS_DS_OK;
  }
  // No slot was free, so the memory has no owner and goes back.
  free(data);
  return OS_DSERR_ALLOCATED;
}

// ---- buffers ------------------------------------------------------------------------------

void os_ds_buffer_release(OsSoundBuffer buffer) {
  uint8_t* data = nullptr;
  {
    std::lock_guard<std::mutex> guard(s_lock);
    if (!buffer_ok(buffer)) return;
    free_buffer_locked(buffer, &data);
  }
  // Freed outside the lock to keep the mixer's wait short; the slot no longer refers to these
  // bytes.
  free(data);
}

int32_t os_ds_buffer_get_caps(OsSoundBuffer buffer, OsSoundBufferCaps* caps) {
  if (!buffer_ok(buffer) || !caps || caps->size != sizeof(OsSoundBufferCaps)) return OS_DSERR_INVALIDPARAM;
  caps->flags = buffer->flags | OS_DSBCAPS_LOCSOFTWARE;
  caps->bytes = buffer->bytes;
  return OS_DS_OK;
}

// Gives direct access to a byte range and silences the whole buffer until the unlock. Only one
// lock can be held on a buffer at a time.
int32_t os_ds_buffer_lock(OsSoundBuffer buffer, uint32_t offset, uint32_t bytes, void** ptr, uint32_t* locked_bytes,
                          uint32_t flags) {
  // Cleared before any check, so a failed call leaves no stale pointer or length behind.
  if (ptr) *ptr = nullptr;
  if (locked_bytes) *locked_bytes = 0;
  int32_t r;
  if (take_fault(OS_DS_FAULT_LOCK, &r)) return r;
  if (!buffer_ok(buffer) || !ptr || !locked_bytes) return OS_DSERR_INVALIDPARAM;
  if (flags & OS_DSBLOCK_ENTIREBUFFER) {
    offset = 0;
    bytes = buffer->bytes;
  }
  // Compares with the space left rather than adding offset and bytes, which could overflow. In a
  // 1000-byte buffer, offset 900 with 200 bytes fails because 200 exceeds 100; a region does not
  // wrap around to the start.
  if (offset > buffer->bytes || bytes == 0 || bytes > buffer->bytes - offset) return OS_DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(s_lock);
  if (buffer->locked) return OS_DSERR_INVALIDCALL;
  buffer->locked = true;
  buffer->lock_offset = offset;
  *ptr = buffer->data + offset;
  *locked_bytes = bytes;
  return OS_DS_OK;
}

int32_t os_ds_buffer_unlock(OsSoundBuffer buffer, void* ptr, uint32_t) {
  std::lock_guard<std::mutex> guard(s_lock);
  if (!buffer_ok(buffer)) return OS_DSERR_INVALIDPARAM;
  if (!buffer->locked) return OS_DSERR_INVALIDCALL;
  // The wrong pointer leaves the buffer locked, and so silent, until the right one is given.
  if (ptr != buffer->data + buffer->lock_offset) return OS_DSERR_INVALIDPARAM;
  buffer->locked = false;
  return OS_DS_OK;
}

int32_t os_ds_buffer_get_volume(OsSoundBuffer buffer, int32_t* volume) {
  int32_t r;
  // The volume, pan and frequency getters draw on the same fault kind, so one injected count is
  // shared among them.
  if (take_fault(OS_DS_FAULT_GET_VALUE, &r)) return r;
  if (!buffer_ok(buffer) || !volume) return OS_DSERR_INVALIDPARAM;
  if (!(buffer->flags & OS_DSBCAPS_CTRLVOLUME)) return OS_DSERR_CONTROLUNAVAIL;
  *volume = buffer->volume;
  return OS_DS_OK;
}

int32_t os_ds_buffer_set_volume(OsSoundBuffer buffer, int32_t volume) {
  s_calls[OS_DS_CALL_SET_VOLUME]++;
  if (!buffer_ok(buffer) || volume < OS_DSBVOLUME_MIN || volume > OS_DSBVOLUME_MAX) return OS_DSERR_INVALIDPARAM;
  // The control must have been requested in the flags at creation.
  if (!(buffer->flags & OS_DSBCAPS_CTRLVOLUME)) return OS_DSERR_CONTROLUNAVAIL;
  std::lock_guard<std::mutex> guard(s_lock);
  buffer->volume = volume;
  // Under the same lock as the new volume, so the mixer sees both gains change together.
  update_gains(buffer);
  return OS_DS_OK;
}

int32_t os_ds_buffer_get_pan(OsSoundBuffer buffer, int32_t* pan) {
  int32_t r;
  if (take_fault(OS_DS_FAULT_GET_VALUE, &r)) return r;
  if (!buffer_ok(buffer) || !pan) return OS_DSERR_INVALIDPARAM;
  if (!(buffer->flags & OS_DSBCAPS_CTRLPAN)) return OS_DSERR_CONTROLUNAVAIL;
  *pan = buffer->pan;
  return OS_DS_OK;
}

int32_t os_ds_buffer_set_pan(OsSoundBuffer buffer, int32_t pan) {
  s_calls[OS_DS_CALL_SET_PAN]++;
  if (!buffer_ok(buffer) || pan < OS_DSBPAN_LEFT || pan > OS_DSBPAN_RIGHT) return OS_DSERR_INVALIDPARAM;
  if (!(buffer->flags & OS_DSBCAPS_CTRLPAN)) return OS_DSERR_CONTROLUNAVAIL;
  std::lock_guard<std::mutex> guard(s_lock);
  buffer->pan = pan;
  update_gains(buffer);
  return OS_DS_OK;
}

int32_t os_ds_buffer_get_frequency(OsSoundBuffer buffer, uint32_t* frequency) {
  int32_t r;
  if (take_fault(OS_DS_FAULT_GET_VALUE, &r)) return r;
  if (!buffer_ok(buffer) || !frequency) return OS_DSERR_INVALIDPARAM;
  if (!(buffer->flags & OS_DSBCAPS_CTRLFREQUENCY)) return OS_DSERR_CONTROLUNAVAIL;
  *frequency = rate_in_use(buffer);
  return OS_DS_OK;
}

int32_t os_ds_buffer_set_frequency(OsSoundBuffer buffer, uint32_t frequency) {
  s_calls[OS_DS_CALL_SET_FREQUENCY]++;
  if (!buffer_ok(buffer)) return OS_DSERR_INVALIDPARAM;
  // The value for the original rate is accepted apart from the range check.
  if (frequency != OS_DSBFREQUENCY_ORIGINAL && (frequency < OS_DSBFREQUENCY_MIN || frequency > OS_DSBFREQUENCY_MAX))
    return OS_DSERR_INVALIDPARAM;
  if (!(buffer->flags & OS_DSBCAPS_CTRLFREQUENCY)) return OS_DSERR_CONTROLUNAVAIL;
  std::lock_guard<std::mutex> guard(s_lock);
  buffer->frequency = frequency;
  // Only the step changes; a playing sound goes on from its present position at the new speed.
  update_step(buffer);
  return OS_DS_OK;
}

int32_t os_ds_buffer_play(OsSoundBuffer buffer, uint32_t flags) {
  s_calls[OS_DS_CALL_PLAY]++;
  int32_t r;
  if (take_fault(OS_DS_FAULT_PLAY, &r)) return r;
  if (!buffer_ok(buffer)) return OS_DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(s_lock);
  // The position is left alone, so a stopped buffer resumes where it was. On a buffer that already
  // plays, only the looping choice can change.
  buffer->playing = true;
  buffer->looping = (flags & OS_DSBPLAY_LOOPING) != 0;
  return OS_DS_OK;
}

int32_t os_ds_buffer_stop(OsSoundBuffer buffer) {
  s_calls[OS_DS_CALL_STOP]++;
  int32_t r;
  if (take_fault(OS_DS_FAULT_STOP, &r)) return r;
  if (!buffer_ok(buffer)) return OS_DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(s_lock);
  // Stopping does not rewind, unlike running out in mix_voice, which resets the position to 0.
  buffer->playing = false;
  return OS_DS_OK;
}

int32_t os_ds_buffer_set_current_position(OsSoundBuffer buffer, uint32_t byte_offset) {
  s_calls[OS_DS_CALL_SET_POSITION]++;
  int32_t r;
  if (take_fault(OS_DS_FAULT_SET_POSITION, &r)) return r;
  if (!buffer_ok(buffer) || byte_offset >= buffer->bytes) return OS_DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(s_lock);
  // Rounds down to a whole frame and clears the fraction: offset 10 at 4 bytes a frame selects
  // frame 2, which the getter below reports as byte 8.
  buffer->position = (uint64_t)(byte_offset / buffer->format.block_align) << 32;
  return OS_DS_OK;
}

int32_t os_ds_buffer_get_current_position(OsSoundBuffer buffer, uint32_t* byte_offset) {
  if (!buffer_ok(buffer) || !byte_offset) return OS_DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(s_lock);
  *byte_offset = (uint32_t)(buffer->position >> 32) * buffer->format.block_align;
  return OS_DS_OK;
}

int32_t os_ds_buffer_get_status(OsSoundBuffer buffer, uint32_t* status) {
  if (!buffer_ok(buffer) || !status) return OS_DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(s_lock);
  uint32_t bits = 0;
  // The looping flag outlives a stop, so it is reported only together with playing.
  if (buffer->playing) bits = OS_DSBSTATUS_PLAYING | (buffer->looping ? (uint32_t)OS_DSBSTATUS_LOOPING : 0u);
  *status = bits;
  return OS_DS_OK;
}
