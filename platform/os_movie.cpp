// Movies over FFmpeg's libavformat, libavcodec, libswscale and libswresample. The libraries
// are opened when the first movie (or writer) is: with the hundred and more libraries they
// bring in, loading them at the program's start took most of its start-up to the menu,
// which shows no movie.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/os_movie.h"
#include "platform/os_system.h"

namespace {

// The media libraries' functions the movies call, each with the library it lives in.
#define SW_AV_FUNCTIONS(X)                    \
  X(AVFORMAT, av_find_best_stream)            \
  X(AVFORMAT, av_interleaved_write_frame)     \
  X(AVFORMAT, av_read_frame)                  \
  X(AVFORMAT, av_write_trailer)               \
  X(AVFORMAT, avformat_alloc_output_context2) \
  X(AVFORMAT, avformat_close_input)           \
  X(AVFORMAT, avformat_find_stream_info)      \
  X(AVFORMAT, avformat_free_context)          \
  X(AVFORMAT, avformat_new_stream)            \
  X(AVFORMAT, avformat_open_input)            \
  X(AVFORMAT, avformat_write_header)          \
  X(AVFORMAT, avio_closep)                    \
  X(AVFORMAT, avio_open)                      \
  X(AVCODEC, av_packet_alloc)                 \
  X(AVCODEC, av_packet_clone)                 \
  X(AVCODEC, av_packet_free)                  \
  X(AVCODEC, av_packet_rescale_ts)            \
  X(AVCODEC, av_packet_unref)                 \
  X(AVCODEC, avcodec_alloc_context3)          \
  X(AVCODEC, avcodec_find_decoder)            \
  X(AVCODEC, avcodec_find_encoder)            \
  X(AVCODEC, avcodec_free_context)            \
  X(AVCODEC, avcodec_get_name)                \
  X(AVCODEC, avcodec_open2)                   \
  X(AVCODEC, avcodec_parameters_from_context) \
  X(AVCODEC, avcodec_parameters_to_context)   \
  X(AVCODEC, avcodec_receive_frame)           \
  X(AVCODEC, avcodec_receive_packet)          \
  X(AVCODEC, avcodec_send_frame)              \
  X(AVCODEC, avcodec_send_packet)             \
  X(AVUTIL, av_channel_layout_copy)           \
  X(AVUTIL, av_frame_alloc)                   \
  X(AVUTIL, av_frame_free)                    \
  X(AVUTIL, av_frame_get_buffer)              \
  X(AVUTIL, av_frame_make_writable)           \
  X(AVUTIL, av_frame_unref)                   \
  X(AVUTIL, av_log_set_level)                 \
  X(AVUTIL, av_rescale_q)                     \
  X(AVUTIL, av_strerror)                      \
  X(SWSCALE, sws_freeContext)                 \
  X(SWSCALE, sws_getCachedContext)            \
  X(SWSCALE, sws_scale)                       \
  X(SWRESAMPLE, swr_alloc_set_opts2)          \
  X(SWRESAMPLE, swr_convert)                  \
  X(SWRESAMPLE, swr_free)                     \
  X(SWRESAMPLE, swr_get_out_samples)          \
  X(SWRESAMPLE, swr_init)

// Plays movies with sound, and writes them, through media libraries reached by the s_av table,
// which libraries_ready must fill first. When reading, read_packet splits the container: sound is
// decoded at once into pending samples, video packets queue until decode_next turns them into the
// one ready frame. feed_sound moves pending samples into a looping ring buffer; os_movie_wait
// drives it, so callers must keep polling between os_movie_frame and os_movie_next. The writer
// encodes pictures and sound as they arrive, remembers its first failure, and needs
// os_movie_writer_close to finish the file.
enum AvLibrary { AVFORMAT, AVCODEC, AVUTIL, SWSCALE, SWRESAMPLE, AV_LIBRARIES };
// Each library by the major version of the headers built against (its ABI).
const char* const k_av_library_names[AV_LIBRARIES] = {
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR)};

struct AvFunctions {
// decltype only inspects the declaration, so each pointer gets the header's exact type without the
// program linking against the library.
#define SW_AV_MEMBER(lib, name) decltype(&::name) name;
  SW_AV_FUNCTIONS(SW_AV_MEMBER)
#undef SW_AV_MEMBER
};
AvFunctions s_av;

// Opens the libraries once and takes their functions; false (the reason in why) when one
// is missing, which every later call says again.
bool av_load(std::string* why) {
  // The first attempt settles the outcome for the life of the program: a failure is kept and
  // repeated, not tried again.
  static bool tried = false, loaded = false;
  static std::string failure;
  if (!tried) {
    tried = true;
    void* handles[AV_LIBRARIES] = {};
    for (int i = 0; i < AV_LIBRARIES && failure.empty(); i++) {
      // RTLD_NOW makes a library with unresolved symbols fail here and not in the middle of a
      // movie. The handles stay open because s_av points into the libraries from now on.
      handles[i] = dlopen(k_av_library_names[i], RTLD_NOW | RTLD_LOCAL);
      if (!handles[i]) failure = std::string("the media library ") + k_av_library_names[i] + " cannot be loaded";
    }
// The test for an earlier failure comes first, so a handle that stayed null is never passed to
// dlsym, and the first missing function is the one reported.
#define SW_AV_TAKE(lib, name)                                                          \
  if (failure.empty()) {                                                               \
    s_av.name = reinterpret_cast<decltype(&::name)>(dlsym(handles[lib], #name));       \
    if (!s_av.name) failure = std::string(k_av_library_names[lib]) + " has no " #name; \
  }
    SW_AV_FUNCTIONS(SW_AV_TAKE)
#undef SW_AV_TAKE
    loaded = failure.empty();
  }
  if (!loaded) *why = failure;
  return loaded;
}
}  // namespace

namespace {
// Borrowed, not released here. Null means silent movies. start_sound reads it when a movie is
// opened or rewound, so a change does not reach a movie that is already playing.
OsSoundDevice s_sound_device;

constexpr int32_t MAX_SIDE = 4096;                  // larger pictures are refused
constexpr size_t MAX_QUEUED_PACKETS = 512;          // video packets read ahead while the sound is fed
constexpr uint32_t SOUND_RATE = OS_SOUND_MIX_RATE;  // the stream's sound is resampled to the mixer's rate
constexpr uint32_t RING_FRAMES = SOUND_RATE;        // one second of stereo sound in the streaming buffer
// A stereo frame is two 16-bit samples, so 4 bytes.
constexpr uint32_t RING_BYTES = RING_FRAMES * 4;
constexpr uint32_t SOUND_AHEAD_FRAMES = SOUND_RATE / 4;             // what the reader keeps queued ahead of the mixer
constexpr size_t MAX_PENDING_SAMPLES = (size_t)SOUND_RATE * 2 * 8;  // decoded sound waiting: 8 s at most

// The caller may pass no buffer at all, in which case the reason is dropped.
void set_err(char* err, size_t size, const char* format, ...) {
  if (!err || size == 0) return;
  va_list ap;
  va_start(ap, format);
  vsnprintf(err, size, format, ap);
  va_end(ap);
}

std::string av_text(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  s_av.av_strerror(code, buf, sizeof buf);
  return buf;
}

// The libraries loaded (else false with the reason in err) and told to keep quiet: the
// game names the file and the fault itself.
bool libraries_ready(char* err, size_t err_size) {
  std::string why;
  if (!av_load(&why)) {
    set_err(err, err_size, "%s", why.c_str());
    return false;
  }
  static bool quiet = false;
  if (!quiet) s_av.av_log_set_level(AV_LOG_QUIET);
  quiet = true;
  return true;
}
}  // namespace

// State of one open movie. It owns the libraries' objects, the queued packets and the sound
// buffer, and holds one decoded picture at a time. number, demux_end and the sound counters
// describe one pass through the file, and rewind resets them all.
struct OsMovieRec {
  std::string path;
  OsMovieInfo info{};
  AVFormatContext* fmt = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  int video_index = -1;
  int audio_index = -1;
  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  // The queue owns these packets: each is freed after it is sent to the decoder, or in
  // release_streams.
  std::deque<AVPacket*> video_queue;  // read while looking for sound
  bool demux_end = false;
  // Set once the decoder has been told that no more input comes, so that it is told only once.
  bool decoder_drained = false;
  // The ready frame.
  std::vector<uint8_t> pixels;
  // Bytes a row: the width for paletted pictures, three times the width for RGB.
  int32_t pitch = 0;
  uint8_t palette[768] = {};
  // Stays set until os_movie_frame reports it, so a palette change in a frame that was skipped
  // over is not lost.
  bool new_palette = true;
  // Number of the ready frame, counted from 1. It is 0 until the first one is decoded.
  int32_t number = 0;
  int64_t pts_us = 0;  // the ready frame's time from the stream's start
  // The time the clock counts from: that of the first frame, or of the frame os_movie_goto went
  // to.
  int64_t first_pts_us = 0;
  // Clock: the counter value of the stream's time first_pts_us (set on first use).
  bool clock_started = false;
  uint64_t clock_base = 0;
  // Sound.
  OsSoundBuffer ring = nullptr;
  std::vector<int16_t> pending;  // decoded stereo samples not yet in the ring
  // Index of the first unread sample in pending. Samples already read stay in front of it until
  // the whole vector is used up.
  size_t pending_read = 0;
  // Running totals that do not wrap with the ring. written_frames minus played_frames is the sound
  // still queued, and written_frames modulo RING_FRAMES is the place to write next.
  uint64_t written_frames = 0;  // frames written into the ring since it started
  uint64_t played_frames = 0;   // frames the mixer has taken, from its position
  // Byte offset in the ring at which the mixer was last seen, from which feed_sound measures its
  // progress.
  uint32_t last_position = 0;
  bool sound_playing = false;
};

// State of a movie being written. After the first failure no more is encoded, and the object waits
// only to be closed.
struct OsMovieWriterRec {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  AVFrame* frame = nullptr;
  AVFrame* audio_frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* sws = nullptr;
  OsMovieWriterDesc desc{};
  // An own copy, because desc holds just the caller's pointer and the path is needed again when
  // closing.
  std::string path;
  int64_t next_pts = 0;
  // Counts samples, as next_pts counts frames, because each encoder's time base is one over its
  // rate.
  int64_t audio_pts = 0;
  std::vector<int16_t> audio_pending;
  bool failed = false;
  std::string error;
};

namespace {

// ---- reader ----------------------------------------------------------------------------

void release_streams(OsMovie m) {
  for (AVPacket* p : m->video_queue) s_av.av_packet_free(&p);
  m->video_queue.clear();
  s_av.avcodec_free_context(&m->video);
  s_av.avcodec_free_context(&m->audio);
  s_av.avformat_close_input(&m->fmt);
  s_av.sws_freeContext(m->sws);
  // sws_freeContext takes the pointer by value and cannot clear it, unlike the calls around it. A
  // stale pointer would be handed to sws_getCachedContext after a rewind.
  m->sws = nullptr;
  s_av.swr_free(&m->swr);
  s_av.av_frame_free(&m->frame);
  s_av.av_packet_free(&m->packet);
  m->demux_end = false;
  m->decoder_drained = false;
}

void stop_sound(OsMovie m) {
  if (m->ring) os_ds_buffer_release(m->ring);
  m->ring = nullptr;
  m->pending.clear();
  m->pending_read = 0;
  // A new ring starts at position 0, so the counters have to start from 0 with it.
  m->written_frames = m->played_frames = 0;
  m->last_position = 0;
  m->sound_playing = false;
}

// Returns an opened decoder that the caller owns, or null with the reason in why.
AVCodecContext* open_decoder(AVStream* st, std::string* why) {
  const AVCodec* codec = s_av.avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) {
    *why = "no decoder for its codec";
    return nullptr;
  }
  AVCodecContext* c = s_av.avcodec_alloc_context3(codec);
  if (!c) {
    *why = "out of memory";
    return nullptr;
  }
  int r = s_av.avcodec_parameters_to_context(c, st->codecpar);
  if (r >= 0) {
    c->thread_count = 1;  // one thread: the game steps the decoder itself
    r = s_av.avcodec_open2(c, codec, nullptr);
  }
  if (r < 0) {
    *why = "its codec cannot be opened (" + av_text(r) + ")";
    s_av.avcodec_free_context(&c);
    return nullptr;
  }
  return c;
}

// Opens the container and the decoders. Fills the info on the first open.
bool open_streams(OsMovie m, std::string* why, bool first) {
  int r = s_av.avformat_open_input(&m->fmt, m->path.c_str(), nullptr, nullptr);
  if (r < 0) {
    m->fmt = nullptr;
    *why = r == AVERROR(ENOENT) ? "no such file" : "not a movie the media libraries read (" + av_text(r) + ")";
    return false;
  }
  r = s_av.avformat_find_stream_info(m->fmt, nullptr);
  if (r < 0) {
    *why = "its streams cannot be read (" + av_text(r) + ")";
    return false;
  }
  m->video_index = s_av.av_find_best_stream(m->fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (m->video_index < 0) {
    *why = "it has no video stream";
    return false;
  }
  AVStream* vs = m->fmt->streams[m->video_index];
  // The limit also keeps the size sums small: 4096 x 4096 x 3 is 50,331,648 bytes.
  if (vs->codecpar->width <= 0 || vs->codecpar->height <= 0 || vs->codecpar->width > MAX_SIDE ||
      vs->codecpar->height > MAX_SIDE) {
    *why = "its picture size is unusable";
    return false;
  }
  m->video = open_decoder(vs, why);
  if (!m->video) return false;
  // Naming the video stream as related makes the search prefer sound that belongs to the same
  // programme.
  m->audio_index = s_av.av_find_best_stream(m->fmt, AVMEDIA_TYPE_AUDIO, -1, m->video_index, nullptr, 0);
  if (m->audio_index >= 0) {
    std::string ignored;
    m->audio = open_decoder(m->fmt->streams[m->audio_index], &ignored);
    if (!m->audio) m->audio_index = -1;  // a sound track that cannot be decoded: the movie plays silent
  }
  m->frame = s_av.av_frame_alloc();
  m->packet = s_av.av_packet_alloc();
  if (!m->frame || !m->packet) {
    *why = "out of memory";
    return false;
  }
  if (first) {
    OsMovieInfo& i = m->info;
    snprintf(i.container, sizeof i.container, "%s", m->fmt->iformat->name);
    snprintf(i.codec, sizeof i.codec, "%s", s_av.avcodec_get_name(vs->codecpar->codec_id));
    i.width = vs->codecpar->width;
    i.height = vs->codecpar->height;
    // The average rate is preferred, then the container's base rate. If neither is usable, or the
    // result is above 1000, 25 is assumed, so rate can be divided by later.
    AVRational fr = vs->avg_frame_rate.num > 0 && vs->avg_frame_rate.den > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
    i.rate = fr.num > 0 && fr.den > 0 ? av_q2d(fr) : 25.0;
    if (i.rate <= 0 || i.rate > 1000) i.rate = 25.0;
    i.paletted = vs->codecpar->format == AV_PIX_FMT_PAL8;
    // 0 marks a count the container does not state; os_movie_open then counts packets.
    i.frames = vs->nb_frames > 0 && vs->nb_frames < INT32_MAX ? (int32_t)vs->nb_frames : 0;
    if (m->audio) {
      AVCodecParameters* ap = m->fmt->streams[m->audio_index]->codecpar;
      i.has_audio = true;
      snprintf(i.audio_codec, sizeof i.audio_codec, "%s", s_av.avcodec_get_name(ap->codec_id));
      i.audio_rate = ap->sample_rate;
      i.audio_channels = ap->ch_layout.nb_channels;
    }
  }
  return true;
}

// With a time base of 1/25 a timestamp of 3 gives 120,000. Without a timestamp the time comes from
// the frame number, which decode_next has already raised: at 25 a second frame 1 gives 40,000 and
// frame 2 gives 80,000. Only differences from first_pts_us are used, so the offset cancels out.
int64_t frame_time_us(OsMovie m, const AVFrame* f) {
  AVStream* vs = m->fmt->streams[m->video_index];
  int64_t pts = f->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) return (int64_t)((double)m->number * 1e6 / m->info.rate);
  return s_av.av_rescale_q(pts, vs->time_base, AVRational{1, 1000000});
}

// The stream's sound, resampled to stereo 16-bit at the mixer's rate, joins the pending samples.
void take_sound(OsMovie m, AVFrame* f) {
  if (!m->ring) return;
  // The resampler is set up from the first sound frame's format and kept until the streams are
  // released.
  if (!m->swr) {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (s_av.swr_alloc_set_opts2(&m->swr, &stereo, AV_SAMPLE_FMT_S16, (int)SOUND_RATE, &f->ch_layout,
                                 (AVSampleFormat)f->format, f->sample_rate, 0, nullptr) < 0 ||
        s_av.swr_init(m->swr) < 0) {
      s_av.swr_free(&m->swr);
      stop_sound(m);  // sound that cannot be converted: the movie goes on silent
      return;
    }
  }
  // An upper bound that includes what the resampler still holds. The space is reserved for it and
  // cut back to the real count after the conversion.
  int out_count = s_av.swr_get_out_samples(m->swr, f->nb_samples);
  if (out_count <= 0) return;
  if (m->pending.size() - m->pending_read + (size_t)out_count * 2 > MAX_PENDING_SAMPLES) return;  // far behind: drop
  // The storage is reused only when all of it has been read, so unread samples are never moved.
  if (m->pending_read > 0 && m->pending_read == m->pending.size()) {
    m->pending.clear();
    m->pending_read = 0;
  }
  size_t at = m->pending.size();
  m->pending.resize(at + (size_t)out_count * 2);
  uint8_t* out = reinterpret_cast<uint8_t*>(m->pending.data() + at);
  int got = s_av.swr_convert(m->swr, &out, out_count, (const uint8_t**)f->extended_data, f->nb_samples);
  m->pending.resize(at + (size_t)(got > 0 ? got : 0) * 2);
}

// Without a ring nothing is decoded, as there is nowhere to play it. The frame is shared with
// decode_next, which reads packets only while it holds no picture in it.
void decode_sound_packet(OsMovie m, AVPacket* p) {
  if (!m->audio || !m->ring) return;
  if (s_av.avcodec_send_packet(m->audio, p) < 0) return;
  while (s_av.avcodec_receive_frame(m->audio, m->frame) >= 0) {
    take_sound(m, m->frame);
    s_av.av_frame_unref(m->frame);
  }
}

// Reads the next packet of the container: sound is decoded at once, video is queued.
// False at the end of the container (or on a read error, which ends it too).
bool read_packet(OsMovie m) {
  if (m->demux_end) return false;
  if (s_av.av_read_frame(m->fmt, m->packet) < 0) {
    // Remembered so that the container is not read again, and so that feed_sound knows no more
    // sound is coming.
    m->demux_end = true;
    return false;
  }
  if (m->packet->stream_index == m->video_index) {
    m->video_queue.push_back(s_av.av_packet_clone(m->packet));
  } else if (m->packet->stream_index == m->audio_index) {
    decode_sound_packet(m, m->packet);
  }
  // Reached for packets of other streams too, which are simply dropped. The packet object itself
  // is reused for the next read.
  s_av.av_packet_unref(m->packet);
  return true;
}

size_t pending_frames(OsMovie m) { return (m->pending.size() - m->pending_read) / 2; }

// Keeps the streaming buffer filled ahead of the mixer from the pending sound, reading
// further into the container for sound while the video packets read on the way fit
// the queue. Silence fills in once the sound track has ended.
void feed_sound(OsMovie m) {
  if (!m->ring) return;
  uint32_t position = 0;
  // The position is asked for only while playing; before that both counters stand as they are and
  // the ring is just filled.
  if (m->sound_playing && os_ds_buffer_get_current_position(m->ring, &position) == OS_DS_OK) {
    // Adding RING_BYTES before the modulo handles the wrap: from 400 bytes before the end to 400
    // after the start is 800 bytes, or 200 frames. A whole turn between two calls would go unseen,
    // so calls must come less than a second apart.
    uint32_t moved = (position + RING_BYTES - m->last_position) % RING_BYTES;
    m->played_frames += moved / 4;
    m->last_position = position;
  }
  // Moves the write place up to the mixer, so new sound is not put where it has already passed,
  // and keeps the subtraction below from going negative.
  if (m->played_frames > m->written_frames) m->written_frames = m->played_frames;  // the mixer ran dry
  // Each pass adds sound or a video packet, so the loop ends with enough sound, a full queue or
  // the end of the container.
  while (pending_frames(m) < SOUND_AHEAD_FRAMES && m->video_queue.size() < MAX_QUEUED_PACKETS && read_packet(m)) {
  }
  uint64_t ahead = m->written_frames - m->played_frames;
  uint32_t want = ahead < SOUND_AHEAD_FRAMES ? (uint32_t)(SOUND_AHEAD_FRAMES - ahead) : 0;
  if (want == 0) return;
  uint32_t offset = (uint32_t)((m->written_frames % RING_FRAMES) * 4);
  uint32_t bytes = want * 4;
  // The lock hands out one run: write up to the end of the buffer now, the rest next time.
  if (offset + bytes > RING_BYTES) bytes = RING_BYTES - offset;
  void* ptr = nullptr;
  uint32_t got = 0;
  if (os_ds_buffer_lock(m->ring, offset, bytes, &ptr, &got, 0) != OS_DS_OK || !ptr) return;
  int16_t* out = static_cast<int16_t*>(ptr);
  uint32_t frames = got / 4;
  size_t have = pending_frames(m);
  // A full packet queue does not count as the end: the sound is then only late, and filling with
  // silence would tear a hole in it.
  bool track_over = m->demux_end || !m->audio;
  uint32_t from_track = (uint32_t)(have < frames ? have : frames);
  if (!track_over && from_track < frames) frames = from_track;  // wait for more rather than open a gap
  memcpy(out, m->pending.data() + m->pending_read, (size_t)from_track * 4);
  if (frames > from_track) memset(out + (size_t)from_track * 2, 0, (size_t)(frames - from_track) * 4);
  m->pending_read += (size_t)from_track * 2;
  // Only the bytes really written are handed back, and written_frames grows by the same amount, so
  // a short write is continued at the right place next time.
  os_ds_buffer_unlock(m->ring, ptr, frames * 4);
  m->written_frames += frames;
}

// Creates the ring without playing it; start_clock does that. If it cannot be created, ring stays
// null and the other sound functions do nothing.
void start_sound(OsMovie m) {
  if (!s_sound_device || !m->audio) return;
  static OsWaveFormat format = {OS_WAVE_FORMAT_PCM, 2, SOUND_RATE, SOUND_RATE * 4, 4, 16, 0};
  OsSoundBufferDesc desc = {OS_DSBCAPS_CTRLVOLUME, RING_BYTES, &format};
  if (os_ds_create_buffer(s_sound_device, &desc, &m->ring) != OS_DS_OK) m->ring = nullptr;
}

// The decoded frame becomes the ready one.
bool keep_frame(OsMovie m, AVFrame* f) {
  int w = m->info.width, h = m->info.height;
  if (f->width != w || f->height != h) return false;  // a size change mid-stream is not followed
  if (f->format == AV_PIX_FMT_PAL8) {
    m->pitch = w;
    m->pixels.resize((size_t)w * (size_t)h);
    for (int y = 0; y < h; y++)
      memcpy(m->pixels.data() + (size_t)y * (size_t)w, f->data[0] + (ptrdiff_t)y * f->linesize[0], (size_t)w);
    uint8_t pal[768];
    // FFmpeg keeps the palette of a PAL8 picture in the second plane as 32-bit values, alpha on
    // top: 0xFF102030 gives red 16, green 32, blue 48.
    const uint32_t* argb = reinterpret_cast<const uint32_t*>(f->data[1]);
    for (int i = 0; i < 256; i++) {
      pal[i * 3] = (uint8_t)(argb[i] >> 16);
      pal[i * 3 + 1] = (uint8_t)(argb[i] >> 8);
      pal[i * 3 + 2] = (uint8_t)argb[i];
    }
    // number is still 0 here for the first frame after an opening or a rewind, so that frame
    // announces its palette even if it equals the old one.
    if (m->number == 0 || memcmp(pal, m->palette, sizeof pal) != 0) m->new_palette = true;
    memcpy(m->palette, pal, sizeof pal);
    m->info.paletted = true;
  } else {
    // Source and target have the same size, so this only changes the pixel format. The context is
    // reused as long as the format stays the same.
    m->sws = s_av.sws_getCachedContext(m->sws, w, h, (AVPixelFormat)f->format, w, h, AV_PIX_FMT_RGB24, SWS_POINT,
                                       nullptr, nullptr, nullptr);
    if (!m->sws) return false;
    m->pitch = w * 3;
    m->pixels.resize((size_t)m->pitch * (size_t)h);
    uint8_t* dst[4] = {m->pixels.data(), nullptr, nullptr, nullptr};
    int dst_pitch[4] = {m->pitch, 0, 0, 0};
    s_av.sws_scale(m->sws, f->data, f->linesize, 0, h, dst, dst_pitch);
    m->info.paletted = false;
  }
  return true;
}

// Decodes the next video frame into the ready one; false when there is none.
bool decode_next(OsMovie m) {
  int bad_packets = 0;
  for (;;) {
    int r = s_av.avcodec_receive_frame(m->video, m->frame);
    if (r >= 0) {
      bool ok = keep_frame(m, m->frame);
      if (ok) {
        // Raised before frame_time_us, which uses the number when the frame has no timestamp.
        m->number++;
        m->pts_us = frame_time_us(m, m->frame);
        if (m->number == 1) m->first_pts_us = m->pts_us;
      }
      s_av.av_frame_unref(m->frame);
      if (ok) return true;
      // Unusable frames and refused packets share one count within a call, and the 65th ends the
      // search.
      if (++bad_packets > 64) return false;
      continue;
    }
    if (r == AVERROR_EOF) return false;
    if (r != AVERROR(EAGAIN)) return false;
    // The decoder wants input.
    while (m->video_queue.empty() && read_packet(m)) {
    }
    if (m->video_queue.empty()) {
      if (m->decoder_drained) return false;
      m->decoder_drained = true;
      s_av.avcodec_send_packet(m->video, nullptr);  // drain the frames it still holds
      continue;
    }
    AVPacket* p = m->video_queue.front();
    m->video_queue.pop_front();
    r = s_av.avcodec_send_packet(m->video, p);
    // The decoder keeps its own reference to the data, so the packet can go whatever the result
    // was.
    s_av.av_packet_free(&p);
    if (r < 0 && r != AVERROR(EAGAIN) && ++bad_packets > 64) return false;  // a damaged stream: give up
  }
}

// Sets clock_base so that the ready frame is due right now. With a frequency of 1,000,000, a frame
// 400,000 after the first and a counter of 5,000,000, the base is 4,600,000. It runs once, until
// rewind or os_movie_goto clears clock_started.
void start_clock(OsMovie m) {
  if (m->clock_started) return;
  m->clock_started = true;
  uint64_t freq = os_perf_frequency();
  uint64_t now = os_perf_counter();
  uint64_t offset = (uint64_t)((double)(m->pts_us - m->first_pts_us) * (double)freq / 1e6);
  m->clock_base = now > offset ? now - offset : 0;
  if (m->ring && !m->sound_playing) {
    // Filled before it starts, so that the mixer does not begin on an empty ring.
    feed_sound(m);
    m->sound_playing = os_ds_buffer_play(m->ring, OS_DSBPLAY_LOOPING) == OS_DS_OK;
  }
}

// Reopens the movie at its start with frame 1 ready.
bool rewind(OsMovie m) {
  release_streams(m);
  stop_sound(m);
  m->number = 0;
  m->clock_started = false;
  std::string why;
  if (!open_streams(m, &why, false)) return false;
  // After open_streams, because it needs the sound decoder, and before decode_next, because sound
  // packets met without a ring are thrown away.
  start_sound(m);
  return decode_next(m);
}

// Reads the whole file through a context of its own, so the open movie keeps its place. It counts
// video packets without decoding them, and os_movie_next corrects the figure if the frames turn
// out differently.
int32_t count_frames(const char* path, int video_index) {
  AVFormatContext* f = nullptr;
  if (s_av.avformat_open_input(&f, path, nullptr, nullptr) < 0) return 0;
  int32_t n = 0;
  AVPacket* p = s_av.av_packet_alloc();
  if (p && s_av.avformat_find_stream_info(f, nullptr) >= 0) {
    while (s_av.av_read_frame(f, p) >= 0) {
      if (p->stream_index == video_index && n < INT32_MAX) n++;
      s_av.av_packet_unref(p);
    }
  }
  s_av.av_packet_free(&p);
  s_av.avformat_close_input(&f);
  return n;
}
}  // namespace

void os_movie_use_sound(OsSoundDevice device) { s_sound_device = device; }

// Returns with frame 1 decoded, so os_movie_frame can be called at once. The clock does not start
// until the first os_movie_wait or os_movie_frame, so time spent between opening and showing is
// not counted.
OsMovie os_movie_open(const char* path, char* err, size_t err_size) {
  if (!path || !*path) {
    set_err(err, err_size, "no file name");
    return nullptr;
  }
  if (!libraries_ready(err, err_size)) return nullptr;
  OsMovie m = new OsMovieRec;
  m->path = path;
  std::string why;
  if (!open_streams(m, &why, true)) {
    set_err(err, err_size, "%s", why.c_str());
    os_movie_close(m);
    return nullptr;
  }
  if (m->info.frames == 0) m->info.frames = count_frames(path, m->video_index);
  start_sound(m);
  if (!decode_next(m)) {
    set_err(err, err_size, "its first frame cannot be decoded");
    os_movie_close(m);
    return nullptr;
  }
  // The first frame has been decoded, so the count must be at least 1 for os_movie_goto to accept
  // it.
  if (m->info.frames < 1) m->info.frames = 1;
  return m;
}

void os_movie_close(OsMovie movie) {
  if (!movie) return;
  stop_sound(movie);
  release_streams(movie);
  delete movie;
}

const OsMovieInfo* os_movie_info(OsMovie movie) { return movie ? &movie->info : nullptr; }
int32_t os_movie_frame_number(OsMovie movie) { return movie ? movie->number : 0; }

// True while the ready frame is still early. At 25 frames a second frame 3 is due 80,000
// microseconds after frame 1. It also tops up the sound on each call, so it has to be polled even
// when the answer is known.
bool os_movie_wait(OsMovie movie) {
  if (!movie) return false;
  start_clock(movie);
  feed_sound(movie);
  uint64_t freq = os_perf_frequency();
  uint64_t due = movie->clock_base + (uint64_t)((double)(movie->pts_us - movie->first_pts_us) * (double)freq / 1e6);
  return os_perf_counter() < due;
}

// The pixels and palette point into the movie and hold only until the next step, jump or close. A
// palette change is reported once, because the flag is cleared here.
void os_movie_frame(OsMovie movie, OsMovieFrame* out) {
  if (!movie || !out) return;
  start_clock(movie);
  out->pixels = movie->pixels.data();
  out->pitch = movie->pitch;
  out->width = movie->info.width;
  out->height = movie->info.height;
  out->palette = movie->info.paletted ? movie->palette : nullptr;
  out->new_palette = movie->info.paletted && movie->new_palette;
  movie->new_palette = false;
}

bool os_movie_next(OsMovie movie) {
  // video is null after a rewind that could not open the file again; os_movie_goto then tries to
  // reopen it.
  if (!movie || !movie->video) return false;
  // The stated count alone does not end the movie, since it may be too low. The container must be
  // read out and the queue empty as well.
  if (movie->number >= movie->info.frames && movie->demux_end && movie->video_queue.empty()) return false;
  if (decode_next(movie)) {
    if (movie->number > movie->info.frames) movie->info.frames = movie->number;
    return true;
  }
  movie->info.frames = movie->number;  // the stream ended before its stated count
  return false;
}

// Decoding only runs forwards: a later frame is reached by decoding those between, an earlier one
// by reopening the file and starting from frame 1. Asking for the ready frame decodes nothing but
// still restarts the clock.
bool os_movie_goto(OsMovie movie, int32_t frame) {
  if (!movie || frame < 1 || frame > movie->info.frames) return false;
  if (frame < movie->number || !movie->video) {
    if (!rewind(movie)) return false;
  }
  while (movie->number < frame) {
    if (!os_movie_next(movie)) return false;
  }
  movie->clock_started = false;
  movie->clock_base = 0;
  movie->first_pts_us = movie->pts_us;  // the clock counts from the frame gone to
  return true;
}

// ---- writer ---------------------------------------------------------------------------

namespace {
// Keeps the first reason, since later failures tend to follow from it. Returning false lets
// callers fail and return in one statement.
bool writer_fail(OsMovieWriter w, const std::string& why) {
  if (!w->failed) w->error = why;
  w->failed = true;
  return false;
}

// Takes out whatever the encoder has ready. Wanting more input and being fully drained both end
// the loop as success.
bool write_packets(OsMovieWriter w, AVCodecContext* c, AVStream* st) {
  for (;;) {
    int r = s_av.avcodec_receive_packet(c, w->packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return writer_fail(w, "encoding failed (" + av_text(r) + ")");
    // The muxer may choose its own time base when it writes the header: frame 3 at 1/25 becomes
    // 120 in a stream that counts 1/1000.
    s_av.av_packet_rescale_ts(w->packet, c->time_base, st->time_base);
    w->packet->stream_index = st->index;
    // This call takes over the packet's data and leaves the packet blank, so there is nothing to
    // release before the next turn.
    r = s_av.av_interleaved_write_frame(w->fmt, w->packet);
    if (r < 0) return writer_fail(w, "the file cannot be written (" + av_text(r) + ")");
  }
}

// count must not exceed the 1,024 samples the frame was allocated for. It also becomes nb_samples,
// which os_movie_writer_audio reads as its block size, so a shorter block may only be sent as the
// last one.
bool send_audio_block(OsMovieWriter w, const int16_t* samples, int count) {
  if (s_av.av_frame_make_writable(w->audio_frame) < 0) return writer_fail(w, "out of memory");
  w->audio_frame->nb_samples = count;
  memcpy(w->audio_frame->data[0], samples, (size_t)count * 2);
  w->audio_frame->pts = w->audio_pts;
  w->audio_pts += count;
  if (s_av.avcodec_send_frame(w->audio, w->audio_frame) < 0) return writer_fail(w, "the sound cannot be encoded");
  return write_packets(w, w->audio, w->audio_stream);
}

// Frees a writer at any stage of opening, without finishing the file. The output is closed first,
// because its handle lives in the container context.
void writer_free(OsMovieWriter w) {
  s_av.avcodec_free_context(&w->video);
  s_av.avcodec_free_context(&w->audio);
  s_av.av_frame_free(&w->frame);
  s_av.av_frame_free(&w->audio_frame);
  s_av.av_packet_free(&w->packet);
  s_av.sws_freeContext(w->sws);
  if (w->fmt) {
    if (!(w->fmt->oformat->flags & AVFMT_NOFILE) && w->fmt->pb) s_av.avio_closep(&w->fmt->pb);
    s_av.avformat_free_context(w->fmt);
  }
  delete w;
}
}  // namespace

OsMovieWriter os_movie_writer_open(const OsMovieWriterDesc* desc, char* err, size_t err_size) {
  if (!desc || !desc->path || desc->width <= 0 || desc->height <= 0 || desc->width > MAX_SIDE ||
      desc->height > MAX_SIDE || desc->rate <= 0 || desc->rate > 240 || desc->audio_rate < 0) {
    set_err(err, err_size, "bad movie description");
    return nullptr;
  }
  if (!libraries_ready(err, err_size)) return nullptr;
  OsMovieWriter w = new OsMovieWriterRec;
  w->desc = *desc;
  w->path = desc->path;
  // Reports the reason with the path and frees the writer, so w must not be touched after it; each
  // use returns its result at once.
  auto fail = [&](const std::string& why) {
    set_err(err, err_size, "%s: %s", desc->path, why.c_str());
    writer_free(w);
    return nullptr;
  };
  if (s_av.avformat_alloc_output_context2(&w->fmt, nullptr, nullptr, desc->path) < 0 || !w->fmt)
    return fail("no container for its extension");
  // The same pictures and sound make the same file: no time stamp, no random identifiers
  // and no library version in the container or the streams.
  w->fmt->flags |= AVFMT_FLAG_BITEXACT;
  // Paletted frames: PNG pictures keep their palette; others: FFV1, lossless RGB.
  const AVCodec* vc = s_av.avcodec_find_encoder(desc->paletted ? AV_CODEC_ID_PNG : AV_CODEC_ID_FFV1);
  if (!vc) return fail("no encoder for its video codec");
  w->video_stream = s_av.avformat_new_stream(w->fmt, nullptr);
  w->video = s_av.avcodec_alloc_context3(vc);
  w->frame = s_av.av_frame_alloc();
  w->packet = s_av.av_packet_alloc();
  if (!w->video_stream || !w->video || !w->frame || !w->packet) return fail("out of memory");
  w->video->width = desc->width;
  w->video->height = desc->height;
  // One tick a frame, so the frame number serves directly as the timestamp.
  w->video->time_base = AVRational{1, desc->rate};
  w->video->framerate = AVRational{desc->rate, 1};
  w->video->pix_fmt = desc->paletted ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_BGR0;
  // A group of one makes each picture stand alone.
  w->video->gop_size = 1;
  w->video->thread_count = 1;
  w->video->flags |= AV_CODEC_FLAG_BITEXACT;
  // Some containers keep the codec's header data in their own header. The encoder has to know this
  // before it is opened.
  if (w->fmt->oformat->flags & AVFMT_GLOBALHEADER) w->video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int r = s_av.avcodec_open2(w->video, vc, nullptr);
  if (r < 0) return fail("the video encoder cannot be opened (" + av_text(r) + ")");
  // Copied after opening, when the encoder has filled in its header data.
  s_av.avcodec_parameters_from_context(w->video_stream->codecpar, w->video);
  w->video_stream->time_base = w->video->time_base;
  w->video_stream->avg_frame_rate = w->video->framerate;
  w->frame->format = w->video->pix_fmt;
  w->frame->width = desc->width;
  w->frame->height = desc->height;
  if (s_av.av_frame_get_buffer(w->frame, 0) < 0) return fail("out of memory");
  if (desc->audio_rate > 0) {
    const AVCodec* ac = s_av.avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    if (!ac) return fail("no encoder for its sound");
    w->audio_stream = s_av.avformat_new_stream(w->fmt, nullptr);
    w->audio = s_av.avcodec_alloc_context3(ac);
    w->audio_frame = s_av.av_frame_alloc();
    if (!w->audio_stream || !w->audio || !w->audio_frame) return fail("out of memory");
    w->audio->sample_fmt = AV_SAMPLE_FMT_S16;
    w->audio->sample_rate = desc->audio_rate;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    s_av.av_channel_layout_copy(&w->audio->ch_layout, &mono);
    w->audio->time_base = AVRational{1, desc->audio_rate};
    w->audio->flags |= AV_CODEC_FLAG_BITEXACT;
    if (w->fmt->oformat->flags & AVFMT_GLOBALHEADER) w->audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    r = s_av.avcodec_open2(w->audio, ac, nullptr);
    if (r < 0) return fail("the sound encoder cannot be opened (" + av_text(r) + ")");
    s_av.avcodec_parameters_from_context(w->audio_stream->codecpar, w->audio);
    w->audio_stream->time_base = w->audio->time_base;
    w->audio_frame->format = AV_SAMPLE_FMT_S16;
    s_av.av_channel_layout_copy(&w->audio_frame->ch_layout, &mono);
    w->audio_frame->sample_rate = desc->audio_rate;
    // The block size is chosen here, as PCM takes any number of samples. It has to be set before
    // the buffer is allocated, which is sized from it.
    w->audio_frame->nb_samples = 1024;
    if (s_av.av_frame_get_buffer(w->audio_frame, 0) < 0) return fail("out of memory");
  }
  // Formats with this flag do their own output and must not be given a file handle.
  if (!(w->fmt->oformat->flags & AVFMT_NOFILE)) {
    r = s_av.avio_open(&w->fmt->pb, desc->path, AVIO_FLAG_WRITE);
    if (r < 0) return fail("cannot be created (" + av_text(r) + ")");
  }
  // Comes last, because every stream has to be complete before the header describes them.
  r = s_av.avformat_write_header(w->fmt, nullptr);
  if (r < 0) return fail("the header cannot be written (" + av_text(r) + ")");
  return w;
}

bool os_movie_writer_frame(OsMovieWriter w, const uint8_t* pixels, const uint8_t* palette) {
  if (!w || !pixels || w->failed) return false;
  if (w->desc.paletted && !palette) return writer_fail(w, "a paletted frame needs its palette");
  // The encoder may still hold the previous picture; this gives the frame fresh memory in that
  // case, so that picture is not overwritten.
  if (s_av.av_frame_make_writable(w->frame) < 0) return writer_fail(w, "out of memory");
  int width = w->desc.width, height = w->desc.height;
  if (w->desc.paletted) {
    for (int y = 0; y < height; y++)
      memcpy(w->frame->data[0] + (ptrdiff_t)y * w->frame->linesize[0], pixels + (size_t)y * (size_t)width,
             (size_t)width);
    // The reverse of the unpacking in keep_frame: red 16, green 32, blue 48 become 0xFF102030,
    // fully opaque.
    uint32_t* pal = reinterpret_cast<uint32_t*>(w->frame->data[1]);
    for (int i = 0; i < 256; i++)
      pal[i] =
          0xFF000000u | ((uint32_t)palette[i * 3] << 16) | ((uint32_t)palette[i * 3 + 1] << 8) | palette[i * 3 + 2];
  } else {
    w->sws = s_av.sws_getCachedContext(w->sws, width, height, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_BGR0,
                                       SWS_POINT, nullptr, nullptr, nullptr);
    if (!w->sws) return writer_fail(w, "no colour conversion");
    const uint8_t* src[4] = {pixels, nullptr, nullptr, nullptr};
    int src_pitch[4] = {width * 3, 0, 0, 0};
    s_av.sws_scale(w->sws, src, src_pitch, 0, height, w->frame->data, w->frame->linesize);
  }
  w->frame->pts = w->next_pts++;
  if (s_av.avcodec_send_frame(w->video, w->frame) < 0) return writer_fail(w, "the frame cannot be encoded");
  return write_packets(w, w->video, w->video_stream);
}

// Takes mono samples in any amount and encodes full blocks only. 2,500 samples make two blocks of
// 1,024 and leave 452 for the next call or the close.
bool os_movie_writer_audio(OsMovieWriter w, const int16_t* samples, int32_t count) {
  if (!w || w->failed) return false;
  if (!w->audio) return writer_fail(w, "the movie has no sound track");
  if (count <= 0) return true;
  w->audio_pending.insert(w->audio_pending.end(), samples, samples + count);
  size_t at = 0;
  const int block = w->audio_frame->nb_samples;
  while (w->audio_pending.size() - at >= (size_t)block) {
    if (!send_audio_block(w, w->audio_pending.data() + at, block)) return false;
    at += (size_t)block;
  }
  w->audio_pending.erase(w->audio_pending.begin(), w->audio_pending.begin() + (long)at);
  return true;
}

// Finishes and frees the writer whatever the outcome, so w is gone even when false is returned.
// The order matters: leftover sound first, then both encoders drained of what they hold, then the
// trailer. After a failure these steps are skipped and the first reason is reported.
bool os_movie_writer_close(OsMovieWriter w, char* err, size_t err_size) {
  if (!w) return false;
  if (!w->failed && w->audio && !w->audio_pending.empty()) {
    send_audio_block(w, w->audio_pending.data(), (int)w->audio_pending.size());
  }
  if (!w->failed) {
    // A null frame tells the encoder that the input has ended, and write_packets then collects
    // until it is empty.
    s_av.avcodec_send_frame(w->video, nullptr);
    write_packets(w, w->video, w->video_stream);
  }
  if (!w->failed && w->audio) {
    s_av.avcodec_send_frame(w->audio, nullptr);
    write_packets(w, w->audio, w->audio_stream);
  }
  if (!w->failed) {
    int r = s_av.av_write_trailer(w->fmt);
    if (r < 0) writer_fail(w, "the file cannot be finished (" + av_text(r) + ")");
  }
  bool ok = !w->failed;
  if (!ok) set_err(err, err_size, "%s: %s", w->path.c_str(), w->error.c_str());
  writer_free(w);
  return ok;
}
