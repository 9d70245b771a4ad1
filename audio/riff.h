// The RIFF chunk reader and writer: chunks of a four-character identifier, a 32-bit
// little-endian size and that many bytes of data, padded to an even length; "RIFF" and
// "LIST" chunks begin their data with a four-character form type and hold sub-chunks.
// Files are read and written through these calls only, so every size is checked against
// the file and its parent chunk before anything relies on it.
//
// A writer writes into a temporary file beside the target, renamed over it at riff_close
// when every write succeeded.
#pragma once

#include <cstdint>
#include <cstdio>

// Results of the chunk calls (0 is success), passed on unchanged by the readers above.
enum : int32_t {
  RIFF_OK = 0,
  RIFF_ERR_CANNOT_OPEN = 0x101,
  RIFF_ERR_NO_MEMORY = 0x102,
  RIFF_ERR_CANNOT_READ = 0x103,
  RIFF_ERR_CANNOT_WRITE = 0x104,
  RIFF_ERR_CANNOT_SEEK = 0x105,
  RIFF_ERR_CHUNK_NOT_FOUND = 0x106,  // no such chunk before the end of the parent (or of the file)
};

// A four-character code as it reads in the file ('R','I','F','F' is "RIFF").
constexpr uint32_t riff_fourcc(char a, char b, char c, char d) {
  return (uint32_t)(uint8_t)a | (uint32_t)(uint8_t)b << 8 | (uint32_t)(uint8_t)c << 16 | (uint32_t)(uint8_t)d << 24;
}
constexpr uint32_t RIFF_ID_RIFF = riff_fourcc('R', 'I', 'F', 'F');
constexpr uint32_t RIFF_ID_LIST = riff_fourcc('L', 'I', 'S', 'T');
constexpr uint32_t RIFF_HEADER_SIZE = 8;  // identifier and size
constexpr uint32_t RIFF_FORM_SIZE = 4;

// Descend and create flags.
enum : uint32_t {
  RIFF_FIND_CHUNK = 0x10,  // search for ck->id
  RIFF_FIND_RIFF = 0x20,   // search for a "RIFF" chunk of form ck->form
  RIFF_FIND_LIST = 0x40,   // search for a "LIST" chunk of form ck->form
  RIFF_CREATE_RIFF = 0x20,
  RIFF_CREATE_LIST = 0x40,
};

// Chunk flags.
enum : uint32_t {
  RIFF_CHUNK_DIRTY = 0x10000000,    // created by the writer: ascending writes its size
  RIFF_CHUNK_OVERRUN = 0x20000000,  // its size runs past the end of its parent or of the file
};

// One chunk as found or created.
struct RiffChunk {
  uint32_t id;
  uint32_t size;         // bytes of data after the header (a form type included)
  uint32_t form;         // "RIFF" and "LIST": the form type
  uint64_t data_offset;  // file offset of the data (of the form type for "RIFF" and "LIST")
  uint32_t flags;        // RIFF_CHUNK_
};

struct RiffFile;

// How reads open a named file; null when it cannot be opened. The game's file layer
// registers its game-path lookup here; by default the name is a host path.
typedef FILE* (*RiffFileOpener)(const char* name, const char* mode);
void riff_set_file_opener(RiffFileOpener opener);  // null: plain host paths

int32_t riff_open_read(const char* name, RiffFile** out);
// Creates the temporary file that riff_close renames to host_path.
int32_t riff_open_write(const char* host_path, RiffFile** out);
// Closes; a writer's file replaces host_path only when every write succeeded (else
// RIFF_ERR_CANNOT_WRITE and the old file stays). Null is ignored.
int32_t riff_close(RiffFile* file);
// Closes a writer and throws its file away.
void riff_discard(RiffFile* file);

uint64_t riff_file_size(const RiffFile* file);  // bytes in the file now
uint64_t riff_tell(const RiffFile* file);
int32_t riff_seek(RiffFile* file, uint64_t offset);
// Reads up to bytes; *got says how many came (fewer at the end of the file).
int32_t riff_read(RiffFile* file, void* dest, uint32_t bytes, uint32_t* got);
int32_t riff_write(RiffFile* file, const void* src, uint32_t bytes);

// Reads the chunk header at the current position into ck, or with a FIND flag searches
// from there for the first matching chunk, stepping over the others, inside parent (the
// whole file when null). Leaves the position at the chunk's data (past the form type of
// "RIFF" and "LIST"). A chunk whose size runs past its parent or the file is found with
// RIFF_CHUNK_OVERRUN set; the search never steps over one. RIFF_ERR_CHUNK_NOT_FOUND when
// no header fits before the end.
int32_t riff_descend(RiffFile* file, RiffChunk* ck, const RiffChunk* parent, uint32_t flags);
// Leaves a chunk: a read chunk by seeking past its data and pad byte; a created chunk by
// writing its pad byte and its size (from the bytes written since it was created).
int32_t riff_ascend(RiffFile* file, RiffChunk* ck);
// Writes a chunk header of ck->id (with the form type ck->form for RIFF_CREATE_RIFF or
// RIFF_CREATE_LIST) at the current position; the size is written again at riff_ascend.
int32_t riff_create_chunk(RiffFile* file, RiffChunk* ck, uint32_t flags);
