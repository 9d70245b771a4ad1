// WAV files on the RIFF chunk reader: the format record and the sample bytes, read and
// written field by field.
#include <cstdlib>
#include <cstring>

#include "audio/wav.h"
#include "platform/os_system.h"

namespace {

// Offsets of the fields of a format chunk.
constexpr uint32_t FMT_TAG = 0;
constexpr uint32_t FMT_CHANNELS = 2;
constexpr uint32_t FMT_RATE = 4;
constexpr uint32_t FMT_BYTE_RATE = 8;
constexpr uint32_t FMT_BLOCK_ALIGN = 12;
constexpr uint32_t FMT_BITS = 14;
constexpr uint32_t FMT_EXTRA_SIZE = 16;
// Ties the offsets to the sizes in the header: 14 + 2 = 16 and 16 + 2 = 18. The buffers below are
// WAV_FORMAT_RECORD bytes long and indexed with these offsets, so a mismatch must not compile.
static_assert(FMT_BITS + 2 == WAV_FORMAT_BYTES && FMT_EXTRA_SIZE + 2 == WAV_FORMAT_RECORD);
constexpr uint32_t FACT_BYTES = 4;
constexpr uint32_t COPY_LIMIT = 16u << 20;  // a display or playlist chunk larger than this is not copied

// Low byte first whatever the host's byte order: the bytes 44 AC (hex) give 0xAC44, which is
// 44100.
uint16_t get_u16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t get_u32(const uint8_t* p) {
  // Each byte is widened before its shift, because a top byte of 0x80 or more shifted by 24 as a
  // plain int would not fit.
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
void put_u16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
void put_u32(uint8_t* p, uint32_t v) {
  put_u16(p, (uint16_t)v);
  put_u16(p + 2, (uint16_t)(v >> 16));
}

// Reads exactly bytes; false when fewer came.
bool read_exact(RiffFile* f, void* dest, uint32_t bytes) {
  uint32_t got;
  // The count is looked at only after a successful read, so got needs no starting value.
  return riff_read(f, dest, bytes, &got) == RIFF_OK && got == bytes;
}

// Shared failure exit of wav_open_read. The format is null until the record has been allocated,
// and the code is handed back so that the caller can clean up and return in one statement.
int32_t fail_open(RiffFile* f, OsWaveFormat* format, RiffFile** out, int32_t code) {
  os_global_free(format);
  riff_close(f);
  *out = nullptr;
  return code;
}

}  // namespace

const char* wav_result_text(int32_t result) {
  switch (result) {
    case WAV_OK: return "no error";
    case WAV_ERR_NO_MEMORY: return "out of memory";
    case WAV_ERR_CANNOT_OPEN: return "cannot be opened";
    case WAV_ERR_NOT_WAVE: return "not a WAVE file";
    case WAV_ERR_FORMAT_READ: return "the format cannot be read";
    case WAV_ERR_DATA_SHORT: return "the data ends before its chunk size says";
    case WAV_ERR_CANNOT_WRITE: return "cannot be written";
    // The codes of both modules share this switch, so a value used by both would fail to compile
    // as a duplicate case.
    case RIFF_ERR_CANNOT_OPEN: return "cannot be opened";
    case RIFF_ERR_NO_MEMORY: return "out of memory";
    case RIFF_ERR_CANNOT_READ: return "a read failed";
    case RIFF_ERR_CANNOT_WRITE: return "a write failed";
    case RIFF_ERR_CANNOT_SEEK: return "a seek failed";
    case RIFF_ERR_CHUNK_NOT_FOUND: return "a chunk it needs is missing";
    default: return "unknown error";
  }
}

OsWaveFormat* wav_format_alloc(uint16_t extra_size) {
  // The extra bytes follow the struct directly, where wav_format_extra looks for them. In memory
  // their place is set by sizeof, in the file by WAV_FORMAT_RECORD.
  size_t bytes = sizeof(OsWaveFormat) + extra_size;
  void* block = os_global_alloc(bytes);
  if (block) memset(block, 0, bytes);
  return (OsWaveFormat*)block;
}

// ---- reading ---------------------------------------------------------------------------

int32_t wav_open_read(const char* name, RiffFile** out, OsWaveFormat** format_out, RiffChunk* riff) {
  *out = nullptr;
  *format_out = nullptr;
  RiffFile* f;
  if (riff_open_read(name, &f) != RIFF_OK) return WAV_ERR_CANNOT_OPEN;
  *riff = RiffChunk{};
  // Without RIFF_FIND_CHUNK the first chunk is taken whatever it is, and its id is checked
  // afterwards.
  int32_t r = riff_descend(f, riff, nullptr, 0);
  if (r != RIFF_OK) return fail_open(f, nullptr, out, r);
  if (riff->id != RIFF_ID_RIFF || riff->form != WAV_ID_WAVE || riff->size < RIFF_FORM_SIZE)
    return fail_open(f, nullptr, out, WAV_ERR_NOT_WAVE);
  if (riff->flags & RIFF_CHUNK_OVERRUN) return fail_open(f, nullptr, out, WAV_ERR_DATA_SHORT);

  RiffChunk fmt = {};
  fmt.id = WAV_ID_FMT;
  r = riff_descend(f, &fmt, riff, RIFF_FIND_CHUNK);
  if (r != RIFF_OK) return fail_open(f, nullptr, out, r);
  if (fmt.size < WAV_FORMAT_BYTES) return fail_open(f, nullptr, out, WAV_ERR_NOT_WAVE);
  if (fmt.flags & RIFF_CHUNK_OVERRUN) return fail_open(f, nullptr, out, WAV_ERR_FORMAT_READ);
  // Bytes 16 and 17 are filled only in the branch for other tags, and nothing outside that branch
  // reads them.
  uint8_t b[WAV_FORMAT_RECORD];
  if (!read_exact(f, b, WAV_FORMAT_BYTES)) return fail_open(f, nullptr, out, WAV_ERR_FORMAT_READ);
  uint16_t tag = get_u16(b + FMT_TAG);
  uint16_t extra = 0;
  // Only formats other than PCM carry the extra count; a 16-byte chunk of one has none.
  if (tag != OS_WAVE_FORMAT_PCM && fmt.size >= WAV_FORMAT_RECORD) {
    if (!read_exact(f, b + FMT_EXTRA_SIZE, 2)) return fail_open(f, nullptr, out, WAV_ERR_FORMAT_READ);
    extra = get_u16(b + FMT_EXTRA_SIZE);
    // The sum is made in 32 bits before anything is allocated. In a 20-byte chunk an extra count
    // of 2 fits (18 + 2 = 20), while a count of 4 needs 22 and is refused.
    if (WAV_FORMAT_RECORD + (uint32_t)extra > fmt.size) return fail_open(f, nullptr, out, WAV_ERR_NOT_WAVE);
  }
  // From here on a failure has to pass the record to fail_open, or it would leak.
  OsWaveFormat* format = wav_format_alloc(extra);
  if (!format) return fail_open(f, nullptr, out, WAV_ERR_NO_MEMORY);
  format->format_tag = tag;
  format->channels = get_u16(b + FMT_CHANNELS);
  format->samples_per_sec = get_u32(b + FMT_RATE);
  format->avg_bytes_per_sec = get_u32(b + FMT_BYTE_RATE);
  format->block_align = get_u16(b + FMT_BLOCK_ALIGN);
  format->bits_per_sample = get_u16(b + FMT_BITS);
  format->extra_size = extra;
  // The file position is just past the 18 bytes already read, so the extra bytes go straight in
  // behind the struct.
  if (extra && !read_exact(f, (uint8_t*)format + sizeof(OsWaveFormat), extra))
    return fail_open(f, format, out, WAV_ERR_NOT_WAVE);
  r = riff_ascend(f, &fmt);
  if (r != RIFF_OK) return fail_open(f, format, out, r);
  *out = f;
  *format_out = format;
  return WAV_OK;
}

int32_t wav_seek_data(RiffFile* f, RiffChunk* data, const RiffChunk* riff) {
  // Seeking past the form code first makes the result independent of what was read before, so a
  // caller can come back to the sample data at any time.
  int32_t r = riff_seek(f, riff->data_offset + RIFF_FORM_SIZE);
  if (r != RIFF_OK) return r;
  *data = RiffChunk{};
  // The id is the search key for RIFF_FIND_CHUNK and has to be set before the descent.
  data->id = WAV_ID_DATA;
  return riff_descend(f, data, riff, RIFF_FIND_CHUNK);
}

int32_t wav_read(RiffFile* f, uint32_t bytes, uint8_t* dest, RiffChunk* data, uint32_t* got) {
  *got = 0;
  // data->size serves as the count of bytes left. With 300 left, a request for 1000 reads 300 and
  // lowers it to 0, and a further call then asks for 0 bytes.
  if (bytes > data->size) bytes = data->size;
  uint32_t n;
  int32_t r = riff_read(f, dest, bytes, &n);
  if (r != RIFF_OK) return r;
  if (n != bytes) return WAV_ERR_DATA_SHORT;
  // Lowered only after a complete read, so a failed call leaves the count as it was.
  data->size -= bytes;
  *got = bytes;
  return WAV_OK;
}

// Either argument may be null to leave that part alone.
void wav_close(RiffFile** f, OsWaveFormat** format) {
  if (format) {
    os_global_free(*format);
    *format = nullptr;
  }
  if (f) {
    riff_close(*f);
    *f = nullptr;
  }
}

int32_t wav_load(const char* name, uint32_t* size, OsWaveFormat** format_out, uint8_t** data_out) {
  *size = 0;
  *format_out = nullptr;
  *data_out = nullptr;
  RiffFile* f;
  OsWaveFormat* format;
  RiffChunk riff, data;
  int32_t r = wav_open_read(name, &f, &format, &riff);
  if (r != WAV_OK) return r;
  // From here r holds codes of either module and is tested against both RIFF_OK and WAV_OK, which
  // works only while the two are the same value.
  r = wav_seek_data(f, &data, &riff);
  // A data chunk that claims more than its file holds is refused before its block is made.
  if (r == RIFF_OK && (data.flags & RIFF_CHUNK_OVERRUN)) r = WAV_ERR_DATA_SHORT;
  uint8_t* block = nullptr;
  if (r == RIFF_OK) {
    // An empty data chunk still asks for one byte, so a null block can only mean that memory ran
    // out. Such a file loads with size 0 and a block the caller must free.
    block = (uint8_t*)os_global_alloc(data.size ? data.size : 1);
    if (!block) r = WAV_ERR_NO_MEMORY;
  }
  uint32_t got = 0;
  // wav_read lowers data.size as it goes, so the size reported to the caller has to come from got.
  if (r == RIFF_OK) r = wav_read(f, data.size, block, &data, &got);
  if (r != WAV_OK) {
    os_global_free(block);
    wav_close(&f, &format);
    return r;
  }
  // Only the file is closed here, not through wav_close, because the format now belongs to the
  // caller.
  riff_close(f);
  *size = got;
  *format_out = format;
  *data_out = block;
  return WAV_OK;
}

// ---- writing ------------------------------------------------------------------------------

int32_t wav_create(const char* host_path, RiffFile** out, const OsWaveFormat* format, RiffChunk* fmt, RiffChunk* riff) {
  *out = nullptr;
  RiffFile* f;
  if (riff_open_write(host_path, &f) != RIFF_OK) return WAV_ERR_CANNOT_WRITE;
  *riff = RiffChunk{};
  riff->form = WAV_ID_WAVE;
  // Each later step runs only while ok holds, so the first failure skips the rest and the single
  // check at the end discards the file.
  bool ok = riff_create_chunk(f, riff, RIFF_CREATE_RIFF) == RIFF_OK;
  *fmt = RiffChunk{};
  fmt->id = WAV_ID_FMT;
  ok = ok && riff_create_chunk(f, fmt, 0) == RIFF_OK;
  uint8_t b[WAV_FORMAT_RECORD];
  put_u16(b + FMT_TAG, format->format_tag);
  put_u16(b + FMT_CHANNELS, format->channels);
  put_u32(b + FMT_RATE, format->samples_per_sec);
  put_u32(b + FMT_BYTE_RATE, format->avg_bytes_per_sec);
  put_u16(b + FMT_BLOCK_ALIGN, format->block_align);
  put_u16(b + FMT_BITS, format->bits_per_sample);
  put_u16(b + FMT_EXTRA_SIZE, format->extra_size);
  bool pcm = format->format_tag == OS_WAVE_FORMAT_PCM;
  // For PCM the write stops after 16 bytes, leaving out the extra count that was put into the
  // buffer.
  ok = ok && riff_write(f, b, pcm ? WAV_FORMAT_BYTES : WAV_FORMAT_RECORD) == RIFF_OK;
  if (!pcm && format->extra_size) ok = ok && riff_write(f, wav_format_extra(format), format->extra_size) == RIFF_OK;
  // The format chunk must end before the fact chunk starts, so that they lie side by side in the
  // RIFF chunk. That one stays open for the caller to hand to wav_close_write.
  ok = ok && riff_ascend(f, fmt) == RIFF_OK;
  RiffChunk fact = {};
  fact.id = WAV_ID_FACT;
  uint8_t count[FACT_BYTES];
  // A placeholder of the final width: wav_close_write overwrites these four bytes in place, so
  // nothing after them has to move.
  put_u32(count, 0xFFFFFFFFu);
  ok = ok && riff_create_chunk(f, &fact, 0) == RIFF_OK && riff_write(f, count, FACT_BYTES) == RIFF_OK &&
       riff_ascend(f, &fact) == RIFF_OK;
  if (!ok) {
    riff_discard(f);
    return WAV_ERR_CANNOT_WRITE;
  }
  *out = f;
  return WAV_OK;
}

// Call it after wav_create and before the first wav_write; wav_close_write ends the chunk it
// starts.
int32_t wav_begin_data(RiffFile* f, RiffChunk* data) {
  *data = RiffChunk{};
  data->id = WAV_ID_DATA;
  return riff_create_chunk(f, data, 0) == RIFF_OK ? WAV_OK : WAV_ERR_CANNOT_WRITE;
}

int32_t wav_write(RiffFile* f, uint32_t bytes, const uint8_t* src, uint32_t* written) {
  *written = 0;
  if (riff_write(f, src, bytes) != RIFF_OK) return WAV_ERR_CANNOT_WRITE;
  *written = bytes;
  return WAV_OK;
}

int32_t wav_close_write(RiffFile* f, RiffChunk* data, RiffChunk* riff, uint32_t samples) {
  // The inner chunk ends first, then the RIFF chunk around it.
  bool ok = riff_ascend(f, data) == RIFF_OK && riff_ascend(f, riff) == RIFF_OK;
  // Back to the start, find the fact chunk inside the RIFF chunk and fill in the count.
  RiffChunk fact = {};
  fact.id = WAV_ID_FACT;
  // The size check makes sure that the four bytes written next replace exactly the chunk's
  // contents.
  ok = ok && riff_seek(f, riff->data_offset + RIFF_FORM_SIZE) == RIFF_OK &&
       riff_descend(f, &fact, riff, RIFF_FIND_CHUNK) == RIFF_OK && fact.size == FACT_BYTES;
  uint8_t count[FACT_BYTES];
  put_u32(count, samples);
  ok = ok && riff_seek(f, fact.data_offset) == RIFF_OK && riff_write(f, count, FACT_BYTES) == RIFF_OK;
  if (!ok) {
    riff_discard(f);
    return WAV_ERR_CANNOT_WRITE;
  }
  // The file is either discarded or closed on every path, so the caller must not use f again,
  // whatever the result.
  return riff_close(f) == RIFF_OK ? WAV_OK : WAV_ERR_CANNOT_WRITE;
}

int32_t wav_save(const char* host_path, uint32_t bytes, uint32_t samples, const OsWaveFormat* format,
                 const uint8_t* data) {
  RiffFile* f;
  RiffChunk fmt, riff, chunk;
  int32_t r = wav_create(host_path, &f, format, &fmt, &riff);
  // wav_create has already discarded its file on failure, so there is nothing to clean up yet.
  if (r != WAV_OK) return r;
  uint32_t written;
  // Between wav_create and wav_close_write the file belongs to this function, which is why a
  // failure here discards it while one in wav_close_write needs nothing more.
  if (wav_begin_data(f, &chunk) != WAV_OK || wav_write(f, bytes, data, &written) != WAV_OK) {
    riff_discard(f);
    return WAV_ERR_CANNOT_WRITE;
  }
  return wav_close_write(f, &chunk, &riff, samples);
}

bool wav_copy_chunk(RiffFile* src, RiffFile* dst, const RiffChunk* ck) {
  // The limit is 16 MiB, 16,777,216 bytes, and a chunk of exactly that size is still copied.
  if ((ck->flags & RIFF_CHUNK_OVERRUN) || ck->size > COPY_LIMIT) return false;
  uint8_t* block = (uint8_t*)calloc(ck->size ? ck->size : 1, 1);
  if (!block) return false;
  RiffChunk out = {};
  out.id = ck->id;
  uint32_t got = 0;
  // The source is read completely before a chunk is started in dst, so a failed read leaves dst
  // untouched.
  bool ok = riff_seek(src, ck->data_offset) == RIFF_OK && riff_read(src, block, ck->size, &got) == RIFF_OK &&
            got == ck->size && riff_create_chunk(dst, &out, 0) == RIFF_OK &&
            riff_write(dst, block, ck->size) == RIFF_OK && riff_ascend(dst, &out) == RIFF_OK;
  free(block);
  return ok;
}

int32_t wav_copy_display_chunks(RiffFile* src, const RiffChunk* src_riff, RiffFile* dst) {
  const uint64_t start = src_riff->data_offset + RIFF_FORM_SIZE;
  if (riff_seek(src, start) != RIFF_OK) return WAV_ERR_FORMAT_READ;
  // A failed copy is remembered but does not stop the loop, so later chunks still get their turn.
  int32_t result = WAV_OK;
  for (;;) {
    RiffChunk ck = {};
    // Running out of sub-chunks ends the loop here and is not an error; any other failure to
    // descend ends it the same way.
    if (riff_descend(src, &ck, src_riff, 0) != RIFF_OK) break;
    if (ck.id == WAV_ID_DISP || ck.id == WAV_ID_PLST) {
      if (!wav_copy_chunk(src, dst, &ck)) result = WAV_ERR_CANNOT_WRITE;
    }
    // A chunk that overruns its parent has no usable end to continue from, so the scan stops
    // there.
    if ((ck.flags & RIFF_CHUNK_OVERRUN) || riff_ascend(src, &ck) != RIFF_OK) break;
  }
  if (riff_seek(src, start) != RIFF_OK) return WAV_ERR_FORMAT_READ;
  return result;
}
