// Sound: a device that mixes static buffers, each filled once with PCM samples and played
// with a volume, a pan, a playback frequency and a loop flag. The calls keep the shapes
// and result codes that callers test for: volumes are hundredths of a decibel (0 full,
// -10000 silent), pan runs from -10000 (left only) to 10000 (right only), a frequency of
// 0 plays a buffer at its own rate, and a buffer that played to its end stops by itself
// and rewinds to 0.
//
// The mixer is shared by the back ends: the sdl back end runs it in its audio callback,
// on the audio thread; the headless one runs it into memory at each presented frame. The
// game thread only fills and controls buffers. Every call below takes the mixer's lock
// for a few field copies; the callback takes it while it mixes one block and never waits
// for a buffer being filled (a locked buffer is skipped until it is unlocked).
#pragma once

#include <cstdint>

#include "platform/os_window.h"

// Results.
enum : int32_t {
  OS_DS_OK = 0,
  OS_DSERR_GENERIC = -1,
  OS_DSERR_INVALIDPARAM = -2,
  OS_DSERR_INVALIDCALL = -3,  // e.g. an unlock of a buffer that is not locked
  OS_DSERR_OUTOFMEMORY = -4,
  OS_DSERR_NODRIVER = -5,        // no output device
  OS_DSERR_BADFORMAT = -6,       // a wave format the mixer cannot play
  OS_DSERR_CONTROLUNAVAIL = -7,  // the buffer was created without that control
  OS_DSERR_ALLOCATED = -8,       // the device is already open, or every buffer is in use
};

// Limits of the controls.
constexpr int32_t OS_DSBVOLUME_MIN = -10000;
constexpr int32_t OS_DSBVOLUME_MAX = 0;
constexpr int32_t OS_DSBPAN_LEFT = -10000;
constexpr int32_t OS_DSBPAN_CENTER = 0;
constexpr int32_t OS_DSBPAN_RIGHT = 10000;
constexpr uint32_t OS_DSBFREQUENCY_ORIGINAL = 0;
constexpr uint32_t OS_DSBFREQUENCY_MIN = 100;
constexpr uint32_t OS_DSBFREQUENCY_MAX = 200000;
constexpr uint32_t OS_DSBSIZE_MIN = 4;
constexpr uint32_t OS_DSBSIZE_MAX = 0x0FFFFFFF;

// Buffer capability flags, play flags, status bits, lock flags, cooperative levels.
enum : uint32_t {
  OS_DSBCAPS_STATIC = 0x02,
  OS_DSBCAPS_LOCHARDWARE = 0x04,
  OS_DSBCAPS_LOCSOFTWARE = 0x08,
  OS_DSBCAPS_CTRLFREQUENCY = 0x20,
  OS_DSBCAPS_CTRLPAN = 0x40,
  OS_DSBCAPS_CTRLVOLUME = 0x80,

  OS_DSBPLAY_LOOPING = 0x01,

  OS_DSBSTATUS_PLAYING = 0x01,
  OS_DSBSTATUS_LOOPING = 0x04,

  OS_DSBLOCK_ENTIREBUFFER = 0x02,

  OS_DSSCL_NORMAL = 1,
  OS_DSSCL_PRIORITY = 2,
  OS_DSSCL_EXCLUSIVE = 3,
  OS_DSSCL_WRITEPRIMARY = 4,

  OS_DSCAPS_PRIMARYSTEREO = 0x0002,
  OS_DSCAPS_PRIMARY16BIT = 0x0008,
  OS_DSCAPS_SECONDARYMONO = 0x0100,
  OS_DSCAPS_SECONDARYSTEREO = 0x0200,
  OS_DSCAPS_SECONDARY8BIT = 0x0400,
  OS_DSCAPS_SECONDARY16BIT = 0x0800,
};

// The wave format record of a sound file: the 16 bytes of a "fmt " chunk, then the count
// of extra bytes (0 for PCM). Where a record has extra bytes they follow it in the same
// block (see wav_format_extra).
constexpr uint16_t OS_WAVE_FORMAT_PCM = 1;
struct OsWaveFormat {
  uint16_t format_tag;  // 1: PCM
  uint16_t channels;
  uint32_t samples_per_sec;
  uint32_t avg_bytes_per_sec;
  uint16_t block_align;  // bytes of one frame (all channels)
  uint16_t bits_per_sample;
  uint16_t extra_size;  // bytes of format-specific data after the record
};

// Device capabilities. size must be set to sizeof(OsSoundCaps) before the query.
struct OsSoundCaps {
  uint32_t size;
  uint32_t flags;               // OS_DSCAPS_
  uint32_t min_secondary_rate;  // playback frequencies the buffers take
  uint32_t max_secondary_rate;
  uint32_t primary_rate;  // the rate the device mixes at
  uint32_t max_buffers;   // buffers that can exist at once
  uint32_t free_buffers;
};

// Buffer capabilities. size must be set to sizeof(OsSoundBufferCaps) before the query.
struct OsSoundBufferCaps {
  uint32_t size;
  uint32_t flags;  // the creation flags, with OS_DSBCAPS_LOCSOFTWARE (every buffer is mixed here)
  uint32_t bytes;
};

// What a buffer is made of: creation flags, its size in bytes and the format of its samples
// (PCM, 1 or 2 channels, 8-bit unsigned or 16-bit signed samples). The format is copied.
struct OsSoundBufferDesc {
  uint32_t flags;
  uint32_t bytes;
  const OsWaveFormat* format;
};

struct OsSoundDeviceRec;
struct OsSoundBufferRec;
typedef OsSoundDeviceRec* OsSoundDevice;
typedef OsSoundBufferRec* OsSoundBuffer;

// Device: one at a time. Creation fails with OS_DSERR_NODRIVER when the running back end
// has no output. Releasing the device releases the buffers still made with it.
int32_t os_ds_create(OsSoundDevice* out);
void os_ds_release(OsSoundDevice device);
int32_t os_ds_get_caps(OsSoundDevice device, OsSoundCaps* caps);
// Levels are accepted and change nothing: the mixer shares the output with every program.
int32_t os_ds_set_cooperative_level(OsSoundDevice device, OsWindow window, uint32_t level);
int32_t os_ds_create_buffer(OsSoundDevice device, const OsSoundBufferDesc* desc, OsSoundBuffer* out);

// Buffers. A new buffer is silent-filled, stopped at position 0, at volume 0, pan 0 and
// its format's rate. Positions are byte offsets of whole frames.
void os_ds_buffer_release(OsSoundBuffer buffer);
int32_t os_ds_buffer_get_caps(OsSoundBuffer buffer, OsSoundBufferCaps* caps);
// Hands out bytes [offset, offset + bytes) of the buffer for writing (the whole buffer with
// OS_DSBLOCK_ENTIREBUFFER). One lock at a time; the mixer skips the buffer until unlock.
int32_t os_ds_buffer_lock(OsSoundBuffer buffer, uint32_t offset, uint32_t bytes, void** ptr, uint32_t* locked_bytes,
                          uint32_t flags);
int32_t os_ds_buffer_unlock(OsSoundBuffer buffer, void* ptr, uint32_t bytes);
int32_t os_ds_buffer_get_volume(OsSoundBuffer buffer, int32_t* volume);
int32_t os_ds_buffer_set_volume(OsSoundBuffer buffer, int32_t volume);
int32_t os_ds_buffer_get_pan(OsSoundBuffer buffer, int32_t* pan);
int32_t os_ds_buffer_set_pan(OsSoundBuffer buffer, int32_t pan);
int32_t os_ds_buffer_get_frequency(OsSoundBuffer buffer, uint32_t* frequency);  // the rate in use, in Hz
int32_t os_ds_buffer_set_frequency(OsSoundBuffer buffer, uint32_t frequency);   // 0: the format's rate
// Starts the buffer from its current position (or changes its loop mode while it plays).
int32_t os_ds_buffer_play(OsSoundBuffer buffer, uint32_t flags);
// Stops the buffer where it is; a later play goes on from there.
int32_t os_ds_buffer_stop(OsSoundBuffer buffer);
int32_t os_ds_buffer_set_current_position(OsSoundBuffer buffer, uint32_t byte_offset);
int32_t os_ds_buffer_get_current_position(OsSoundBuffer buffer, uint32_t* byte_offset);
int32_t os_ds_buffer_get_status(OsSoundBuffer buffer, uint32_t* status);  // OS_DSBSTATUS_ bits

// ---- test controls --------------------------------------------------------------------

// The next `count` calls of one kind answer `result` (OS_DS_OK stops it). GET_VALUE covers
// the three reads of volume, pan and frequency.
enum OsDSFault : int {
  OS_DS_FAULT_CREATE,
  OS_DS_FAULT_COOPERATIVE_LEVEL,
  OS_DS_FAULT_CREATE_BUFFER,
  OS_DS_FAULT_LOCK,
  OS_DS_FAULT_GET_VALUE,
  OS_DS_FAULT_PLAY,
  OS_DS_FAULT_STOP,
  OS_DS_FAULT_SET_POSITION,
  OS_DS_FAULT_COUNT
};
void os_ds_inject_fault(OsDSFault kind, int32_t result, int count);

// Counts of the calls that reached a buffer (successful or not), so that tests can see
// which values a caller wrote.
enum OsDSCall : int {
  OS_DS_CALL_SET_VOLUME,
  OS_DS_CALL_SET_PAN,
  OS_DS_CALL_SET_FREQUENCY,
  OS_DS_CALL_PLAY,
  OS_DS_CALL_STOP,
  OS_DS_CALL_SET_POSITION,
  OS_DS_CALL_COUNT
};
uint32_t os_ds_call_count(OsDSCall call);
void os_ds_reset_call_counts();

// ---- for back ends ----------------------------------------------------------------------

// The output of a back end: stereo frames of two signed 16-bit samples in native order.
struct OsSoundBackend {
  const char* name;
  // Opens the output and starts pulling frames through os_sound_mix; *rate is the rate
  // asked for on entry (OS_SOUND_MIX_RATE) and the rate the device runs at on return.
  // False when there is no output; nothing is left open then.
  bool (*open)(uint32_t* rate);
  void (*close)();  // stops the pulls; when it returns, os_sound_mix is no longer running
};
constexpr uint32_t OS_SOUND_MIX_RATE = 44100;

// The output that os_ds_create opens; each back end sets its own when it starts.
void os_sound_set_backend(const OsSoundBackend* backend);
// Mixes the next `frames` stereo frames of every playing buffer into out (silence when no
// device is open). Called from the back end's callback; never allocates, never waits for
// more than a short copy of the game thread.
void os_sound_mix(int16_t* out, uint32_t frames);
