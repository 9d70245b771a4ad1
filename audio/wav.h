// WAV sound files: RIFF files of form "WAVE" with a "fmt " chunk (the wave format record)
// and a "data" chunk (the sample bytes), read whole into two blocks of global memory
// (os_global_alloc; give them back with os_global_free). The writer adds a "fact" chunk
// with the number of samples and can copy the display ("DISP") and playlist ("plst")
// chunks of another file.
//
// Every chunk must lie inside its parent and the "RIFF" chunk inside the file: a file
// whose chunk sizes disagree with its length is refused with the result code of the part
// that does not fit, before anything is allocated for it.
#pragma once

#include <cstdint>

#include "audio/riff.h"
#include "platform/os_sound.h"

// Result codes (0 is success); the chunk reader's own codes (RIFF_ERR_) pass through.
enum : int32_t {
  WAV_OK = 0,
  WAV_ERR_NO_MEMORY = 0xE000,     // a global allocation failed
  WAV_ERR_CANNOT_OPEN = 0xE100,   // the file cannot be opened for reading
  WAV_ERR_NOT_WAVE = 0xE101,      // wrong first chunk or form, format chunk under 16 bytes, extra bytes missing
  WAV_ERR_FORMAT_READ = 0xE102,   // the format could not be read, or a chunk copy's source failed to seek
  WAV_ERR_DATA_SHORT = 0xE103,    // the data (or the RIFF chunk) ends before its size says
  WAV_ERR_CANNOT_WRITE = 0xE104,  // the file cannot be created or written
};

// What a result code (of this module or of the chunk reader) means, for messages.
const char* wav_result_text(int32_t result);

constexpr uint32_t WAV_ID_WAVE = riff_fourcc('W', 'A', 'V', 'E');
constexpr uint32_t WAV_ID_FMT = riff_fourcc('f', 'm', 't', ' ');
constexpr uint32_t WAV_ID_DATA = riff_fourcc('d', 'a', 't', 'a');
constexpr uint32_t WAV_ID_FACT = riff_fourcc('f', 'a', 'c', 't');
constexpr uint32_t WAV_ID_DISP = riff_fourcc('D', 'I', 'S', 'P');
constexpr uint32_t WAV_ID_PLST = riff_fourcc('p', 'l', 's', 't');
constexpr uint32_t WAV_FORMAT_BYTES = 16;   // the fields every format chunk has
constexpr uint32_t WAV_FORMAT_RECORD = 18;  // with the extra count: a record's size before its extra bytes

// The extra bytes of a format record (extra_size of them), held just after it.
inline const uint8_t* wav_format_extra(const OsWaveFormat* format) {
  return reinterpret_cast<const uint8_t*>(format) + sizeof(OsWaveFormat);
}
// Allocates a format record with room for extra_size extra bytes, zeroed; null without memory.
OsWaveFormat* wav_format_alloc(uint16_t extra_size);

// ---- reading ---------------------------------------------------------------------------

// Opens a WAVE file and reads its format: the first chunk must be "RIFF" of form "WAVE",
// and its "fmt " chunk at least 16 bytes. A tag other than PCM brings its extra count and
// extra bytes, which must lie inside the chunk (a 16-byte chunk has none). On failure
// nothing stays allocated or open and *file is null.
int32_t wav_open_read(const char* name, RiffFile** file, OsWaveFormat** format, RiffChunk* riff);
// Finds the "data" chunk, searching from the start of the RIFF chunk's sub-chunks.
int32_t wav_seek_data(RiffFile* file, RiffChunk* data, const RiffChunk* riff);
// Reads at most the bytes left in the data chunk and lowers its size by them; *got is 0 on
// any failure, and the file ending first is WAV_ERR_DATA_SHORT.
int32_t wav_read(RiffFile* file, uint32_t bytes, uint8_t* dest, RiffChunk* data, uint32_t* got);
// Frees the format and closes the file; both become null.
void wav_close(RiffFile** file, OsWaveFormat** format);
// Reads a whole file: the format and a block of the data chunk's size with its bytes. On
// failure the outputs stay null and 0 and nothing is left allocated.
int32_t wav_load(const char* name, uint32_t* size, OsWaveFormat** format, uint8_t** data);

// ---- writing (tools) ----------------------------------------------------------------------

// Creates host_path (through a temporary file): the "RIFF" chunk of form "WAVE", the
// "fmt " chunk (16 bytes for PCM, else 18 + the extra count) and a "fact" chunk of -1.
int32_t wav_create(const char* host_path, RiffFile** file, const OsWaveFormat* format, RiffChunk* fmt, RiffChunk* riff);
// Starts the "data" chunk.
int32_t wav_begin_data(RiffFile* file, RiffChunk* data);
int32_t wav_write(RiffFile* file, uint32_t bytes, const uint8_t* src, uint32_t* written);
// Ends the data and RIFF chunks, writes the number of samples into the "fact" chunk and
// closes the file (which replaces host_path only now). On failure the file is thrown away.
int32_t wav_close_write(RiffFile* file, RiffChunk* data, RiffChunk* riff, uint32_t samples);
// The four steps above for one block of sample bytes.
int32_t wav_save(const char* host_path, uint32_t bytes, uint32_t samples, const OsWaveFormat* format,
                 const uint8_t* data);

// Copies one chunk of src (found there as ck, the position anywhere) whole into dst at
// its position: true when all of its bytes were written.
bool wav_copy_chunk(RiffFile* src, RiffFile* dst, const RiffChunk* ck);
// Copies every "DISP" and "plst" chunk among the sub-chunks of src_riff into dst, then
// puts src back at the start of its sub-chunks. WAV_ERR_FORMAT_READ when src cannot seek,
// WAV_ERR_CANNOT_WRITE when a copy falls short.
int32_t wav_copy_display_chunks(RiffFile* src, const RiffChunk* src_riff, RiffFile* dst);
