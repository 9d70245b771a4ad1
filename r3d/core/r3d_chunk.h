// The chunk file engine: every file of the 3D library (models, scene nodes, materials,
// pixel buffers) is a sequence of chunks, each a header (id and length) and its contents,
// the end of an object marked by the end chunk (id 0). Each file exists in two encodings
// with the same chunk structure: binary (big-endian; a chunk's length in bytes) and text
// (one item a line; a chunk's length in lines). A table of sixteen operations hides the
// encoding; file readers and writers call only those, so each works on both forms. The
// form of a file being read is told from its first 8 bytes.
//
// Records are read and written member by member through record templates. Readers also
// pass objects between nested chunk handlers on the load stack.
//
// Reading is bounded: a chunk's length may not exceed what is left of the file, no read
// runs past the end of its chunk, and counts and block sizes from the file are checked
// against the chunk before anything is allocated. Every format violation is a fatal
// report naming the file; a fatal handler that returns leaves the file marked failed,
// and every later read gives nothing (the chunk loop then returns -1).
#pragma once

#include <cstddef>
#include <cstdint>

#include "r3d/core/r3d_fs.h"

struct ChunkFile;

// Encodings (the write format, and the answer of r3d_cfile_sniff for a readable file).
constexpr int32_t R3D_CFILE_BINARY = 0;
constexpr int32_t R3D_CFILE_TEXT = 1;
constexpr int32_t R3D_CFILE_UNKNOWN = 2;  // the first 8 bytes match neither form

// Scalar modes: how the records in memory hold scalars (types 10, 11, 12, 19 to 21).
constexpr int32_t R3D_SCALAR_FIXED = 11;  // 16.16 fixed point
constexpr int32_t R3D_SCALAR_FLOAT = 12;  // float

// Member types of record templates (memory form; binary form; text form).
enum R3dMemberType : uint16_t {
  R3D_MT_I8 = 0,       // int8_t; 1 byte; integer
  R3D_MT_U8 = 1,       // uint8_t; 1 byte
  R3D_MT_I16 = 2,      // int16_t; 2 bytes
  R3D_MT_U16 = 3,      // uint16_t; 2 bytes
  R3D_MT_I32 = 4,      // int32_t; 4 bytes
  R3D_MT_U32 = 5,      // uint32_t; 4 bytes
  R3D_MT_FIXED = 6,    // int32_t 16.16; a 4-byte float; decimal
  R3D_MT_ANGLE = 7,    // uint16_t fraction of a turn; the raw 2 bytes; degrees
  R3D_MT_FLOAT = 8,    // float; 4 bytes; decimal
  R3D_MT_DOUBLE = 9,   // double; 8 bytes; decimal
  R3D_MT_SCALAR = 10,  // type 6 in fixed mode, 8 in float mode
  R3D_MT_SFRAC = 11,   // type 22 in fixed mode, 24 in float mode (passed over otherwise)
  R3D_MT_UFRAC = 12,   // type 23 in fixed mode, 25 in float mode (passed over otherwise)
  R3D_MT_ENUM8 = 13,   // uint8_t; 1 byte; the value's name
  R3D_MT_ENUM16 = 14,  // uint16_t; 2 bytes; the value's name
  R3D_MT_ENUM32 = 15,  // uint32_t; 4 bytes; the value's name
  R3D_MT_STRUCT = 16,  // a nested record; its members inline; its own lines, indented
  R3D_MT_STRING = 17,  // char* (may be null); the characters and a zero; quoted or null
  R3D_MT_COLOUR = 18,  // uint32_t 0x00RRGGBB; 3 bytes r, g, b; "r,g,b"
  R3D_MT_SVEC2 = 19,   // 2, 3, 4 scalars: types 26-28 in fixed mode, 29-31 in float mode
  R3D_MT_SVEC3 = 20,
  R3D_MT_SVEC4 = 21,
  R3D_MT_SFRAC16 = 22,  // int16_t, value / 32768; a 4-byte float; decimal
  R3D_MT_UFRAC16 = 23,  // uint16_t, value / 65536; a 4-byte float; decimal
  R3D_MT_SFRAC_F = 24,  // float; 4 bytes; decimal
  R3D_MT_UFRAC_F = 25,  // float; 4 bytes; decimal
  R3D_MT_FIXED2 = 26,   // 2, 3, 4 int32_t 16.16; 2-4 floats; numbers separated by commas
  R3D_MT_FIXED3 = 27,
  R3D_MT_FIXED4 = 28,
  R3D_MT_FLOAT2 = 29,  // 2, 3, 4 floats; 2-4 floats; numbers separated by commas
  R3D_MT_FLOAT3 = 30,
  R3D_MT_FLOAT4 = 31,
  R3D_MT_COUNT = 32,
};

// One value of an enumeration, and an enumeration table.
struct RecordEnumValue {
  uint32_t value;
  const char* name;
};
struct RecordEnum {
  int32_t count;
  const RecordEnumValue* values;
};

struct RecordTemplate;

// One member of a record template.
struct RecordMember {
  uint16_t type;     // R3dMemberType
  int32_t offset;    // the member's byte offset in the record
  const char* name;  // may be null (written after the value in the text form)
  const void* sub;   // the nested RecordTemplate (type 16) or the RecordEnum (13 to 15)
};

// The description of one record type.
struct RecordTemplate {
  const char* identifier;  // the template's name (checked by the text reader)
  int32_t member_count;
  const RecordMember* members;
  int32_t record_size;  // the size of one record in memory (the stride of record arrays)
};

// A chunk handler: (file, chunk id, chunk length, count) -> 0 to go on, non-zero to stop.
typedef int32_t (*R3dChunkHandler)(ChunkFile* file, uint32_t id, uint32_t length, uint32_t count);

// One entry of a handler table: the chunk id, whether a count is read before the call,
// and the handler.
struct ChunkHandlerEntry {
  uint32_t id;
  uint8_t read_count;
  R3dChunkHandler handler;
};
struct ChunkHandlerTable {
  int32_t count;
  const ChunkHandlerEntry* entries;
};

// The operations of one encoding and direction. Lengths are in the encoding's unit
// (bytes in the binary form, lines in the text form); writers take each chunk's length
// from the size operations before they write its header.
struct ChunkFileOps {
  void* reserved;                                                        // 0: not used by the engine
  int32_t (*skip)(ChunkFile* cf, uint32_t length);                       // 1: passes over contents; 0
  int32_t (*header_write)(ChunkFile* cf, uint32_t id, uint32_t length);  // 2: 0
  int32_t (*header_read)(ChunkFile* cf, uint32_t* length);               // 3: the id, -1 at the end
  int32_t (*count_write)(ChunkFile* cf, uint32_t n);                     // 4: 0
  uint32_t (*count_read)(ChunkFile* cf);                                 // 5: n (at most the items the chunk can hold)
  uint32_t (*count_size)(ChunkFile* cf);                                 // 6
  int32_t (*record_write)(ChunkFile* cf, const RecordTemplate* tmpl, const void* record);  // 7: 1
  int32_t (*record_read)(ChunkFile* cf, const RecordTemplate* tmpl, void* record);         // 8: 1 (0 failed)
  uint32_t (*record_size)(ChunkFile* cf, const RecordTemplate* tmpl, const void* record);  // 9
  // 10: a block of element_count elements, element_stride bytes apart (negative: rows
  // running upward), each of units_per_element units of unit_size bytes; 0.
  int32_t (*block_write)(ChunkFile* cf, const void* data, uint32_t units_per_element, int32_t element_stride,
                         uint32_t element_count, uint32_t unit_size);
  // 11: reads a block of units of unit_size into buffer (capacity in units), or into a
  // new block of the class under the file's parent when buffer is null; *capacity
  // receives the unit count. The buffer, or null when it failed.
  void* (*block_read)(ChunkFile* cf, void* buffer, uint32_t* capacity, uint32_t unit_size, uint32_t class_id);
  uint32_t (*block_size)(ChunkFile* cf, const void* data, uint32_t units_per_element, int32_t element_stride,
                         uint32_t element_count, uint32_t unit_size);  // 12
  int32_t (*name_write)(ChunkFile* cf, const char* text);              // 13: text or null; 0
  char* (*name_read)(ChunkFile* cf, char* buffer);                     // 14: a 256-byte buffer
  uint32_t (*name_size)(ChunkFile* cf, const char* text);              // 15
};

// Longest text of a name or string member (longer texts are cut when written and read).
constexpr size_t R3D_CFILE_TEXT_MAX = 255;
// The text reader's line buffer: room for the longest line the writer makes (a string
// of R3D_CFILE_TEXT_MAX characters, every one escaped, with its member name).
constexpr size_t R3D_CFILE_LINE_SIZE = 1536;

// An open chunk file (a block of class 25 under the core anchor).
struct ChunkFile {
  R3dFile* file;                   // the open file record
  const ChunkFileOps* ops;         // the table of its encoding and direction
  int32_t scalar_mode;             // R3D_SCALAR_FIXED or R3D_SCALAR_FLOAT (or another: untyped)
  void* parent;                    // where readers allocate strings and blocks; null: the core anchor
  int32_t format;                  // R3D_CFILE_BINARY, R3D_CFILE_TEXT or R3D_CFILE_UNKNOWN
  int32_t writing;                 // 1 when opened for writing
  int32_t failed;                  // a format violation or write failure was reported
  uint32_t chunk_id;               // the chunk being read or written
  int64_t file_size;               // bytes (reading), -1 when unknown
  int64_t bytes_done;              // bytes read or written so far
  int64_t chunk_left;              // units left in the chunk being read; -1 outside a chunk
  int64_t chunk_declared;          // length in the header of the chunk being written; -1 none
  int64_t chunk_written;           // units written since that header
  const char* name;                // the file name for messages (the target name when writing)
  const char* temp_name;           // writing: the temporary file renamed over name at close, or null
  char line[R3D_CFILE_LINE_SIZE];  // text reading: the current line
};

// ---- chunk files ----

// The format in which r3d_cfile_open creates files (binary after r3d_res_begin).
extern int32_t g_r3d_cfile_write_format;
// The binary magic: the binary header chunk's id (18) and length (8).
extern const uint8_t g_r3d_cfile_binary_magic[8];
// The text magic: the first 8 characters of the text header chunk's line.
extern const char g_r3d_cfile_text_magic[9];

// Opens a chunk file for reading (the encoding told from its first 8 bytes) or writing
// (in g_r3d_cfile_write_format, through a temporary file renamed at close when the host
// can rename); pushes it on the load stack. Null when the file cannot be opened.
ChunkFile* r3d_cfile_open(const char* name, int32_t write, int32_t scalar_mode);
// Pops the load stack down to and including the file, closes and frees it. For a file
// written: the temporary file is renamed over the target, or removed when a write failed.
// 0, or -1 when the file failed (nothing is renamed then).
int32_t r3d_cfile_close(ChunkFile* cf);
// Sets the write format; returns the previous one.
int32_t r3d_cfile_write_mode_set(int32_t format);
// The sniff callback: R3D_CFILE_TEXT for the text magic, R3D_CFILE_BINARY for the binary
// magic, R3D_CFILE_UNKNOWN otherwise (also for fewer than 8 bytes).
int32_t r3d_cfile_sniff(const uint8_t* bytes, size_t length);
// The chunk loop: reads chunk headers; a chunk without a handler is skipped by its length;
// otherwise (after a count when the entry asks) its handler runs; what the handler left
// of the chunk is skipped. 0 at the end of the file, the first non-zero handler result,
// or -1 when the file failed.
int32_t r3d_cfile_chunks_read(ChunkFile* cf, const ChunkHandlerTable* handlers);
// Writes the header chunk {file type, version 2}.
void r3d_cfile_header_write(ChunkFile* cf, uint32_t file_type);
// Writes the end chunk (id 0, length 0).
void r3d_cfile_chunk_end(ChunkFile* cf);
// Record write for n records record_size apart; returns n.
int32_t r3d_cfile_struct_write_many(ChunkFile* cf, const RecordTemplate* tmpl, const void* records, int32_t n);
// Record read for at most n records; stops early at the end of the file or of the chunk,
// or when the file failed. Returns the number read.
int32_t r3d_cfile_struct_read_many(ChunkFile* cf, const RecordTemplate* tmpl, void* records, int32_t n);
// 1 when the file failed (a violation was reported or a write failed).
int32_t r3d_cfile_failed(const ChunkFile* cf);
// Reports a format violation of the file (fatal, naming the file) and marks it failed.
void r3d_cfile_violation(ChunkFile* cf, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The header chunk's record, for readers that check the file type.
struct CfileHeader {
  uint32_t file_type;
  uint32_t version;
};
extern const RecordTemplate g_r3d_cfile_header_tmpl;
// The chunk id of the header chunk, and the file format version the engine writes.
constexpr uint32_t R3D_CHUNK_END = 0;
constexpr uint32_t R3D_CHUNK_FILE_HEADER = 18;
constexpr uint32_t R3D_CFILE_VERSION = 2;

// Stubs for filling tables: result 0 (three and two arguments), and a handler that stops
// the chunk loop (result 1).
int32_t r3d_cfile_nop3(ChunkFile* cf, uint32_t a, uint32_t b);
int32_t r3d_cfile_nop3_other(ChunkFile* cf, uint32_t a, uint32_t b);
int32_t r3d_cfile_nop2(ChunkFile* cf, uint32_t a);
// Where a block read puts its data: the caller's buffer, refused when it holds fewer than
// `units` (it has room for `have`), or a new block of `bytes` under the file's parent,
// refused above the largest block; null (with the violation reported) when refused.
uint8_t* r3d_cfile_block_target(ChunkFile* cf, void* buffer, uint64_t units, uint32_t have, uint64_t bytes,
                                uint32_t class_id);
// Entries of the direction an ops table does not support: each reports the misuse.
int32_t r3d_cfile_no_header_write(ChunkFile* cf, uint32_t id, uint32_t length);
int32_t r3d_cfile_no_header_read(ChunkFile* cf, uint32_t* length);
int32_t r3d_cfile_no_count_write(ChunkFile* cf, uint32_t count);
uint32_t r3d_cfile_no_count_read(ChunkFile* cf);
int32_t r3d_cfile_no_record_write(ChunkFile* cf, const RecordTemplate* tmpl, const void* record);
int32_t r3d_cfile_no_record_read(ChunkFile* cf, const RecordTemplate* tmpl, void* record);
int32_t r3d_cfile_no_block_write(ChunkFile* cf, const void* block, uint32_t count, int32_t unit, uint32_t a, uint32_t b);
void* r3d_cfile_no_block_read(ChunkFile* cf, void* block, uint32_t* capacity, uint32_t unit, uint32_t b);
int32_t r3d_cfile_no_name_write(ChunkFile* cf, const char* name);
char* r3d_cfile_no_name_read(ChunkFile* cf, char* buffer);
int32_t r3d_cfile_handler_stop(ChunkFile* cf, uint32_t id, uint32_t length, uint32_t count);

// The text form's 61 chunk keywords (ids 0 to 60); ids beyond are written as numbers.
constexpr uint32_t R3D_CHUNK_KEYWORD_COUNT = 61;
extern const char* const g_r3d_chunk_keywords[R3D_CHUNK_KEYWORD_COUNT];
// The keyword of a chunk id, or null outside the table.
const char* r3d_cfile_chunk_keyword(uint32_t id);
// The text form's 32 member type keywords.
extern const char* const g_r3d_member_type_keywords[R3D_MT_COUNT];

// The five operation tables.
extern const ChunkFileOps g_r3d_cfile_binary_read;
extern const ChunkFileOps g_r3d_cfile_binary_write;
extern const ChunkFileOps g_r3d_cfile_text_read;
extern const ChunkFileOps g_r3d_cfile_text_write;
extern const ChunkFileOps g_r3d_cfile_fallback;

// Puts the chunk file state back to its start (the core's resource begin): the write
// format and the load stack.
void r3d_cfile_reset();

// ---- load stack ----

// One entry: the type (1 to 23), the object and a positive count.
struct LoadStackEntry {
  int32_t type;
  void* data;
  int32_t count;
};
// Entry types of the library's readers.
constexpr int32_t R3D_LS_PIXBUF = 2;
constexpr int32_t R3D_LS_MATERIAL = 3;
constexpr int32_t R3D_LS_NODE = 4;
constexpr int32_t R3D_LS_MATERIAL_LIST = 5;
constexpr int32_t R3D_LS_VERTICES = 6;
constexpr int32_t R3D_LS_FACES = 7;
constexpr int32_t R3D_LS_MODEL = 8;
constexpr int32_t R3D_LS_TRANSFORM = 16;
constexpr int32_t R3D_LS_LIGHT = 17;
constexpr int32_t R3D_LS_CAMERA = 18;
constexpr int32_t R3D_LS_BOUNDS = 19;
constexpr int32_t R3D_LS_CLIP_PLANE = 20;
constexpr int32_t R3D_LS_FILE = 21;
constexpr int32_t R3D_LS_TYPE_LAST = 23;
constexpr int32_t R3D_LSTACK_SIZE = 1024;
extern LoadStackEntry g_r3d_load_stack[R3D_LSTACK_SIZE];
extern int32_t g_r3d_load_depth;

// Pushes an entry: 0, or -1 after the report (a bad entry, or a full stack).
int32_t r3d_lstack_push(int32_t type, void* data, int32_t count);
// Pops the top entry, which must be of the type (a fatal report naming both types
// otherwise, and on an empty stack; the result is then null).
void* r3d_lstack_pop(int32_t type, int32_t* count);
// The top entry's data without popping, under the same checks.
void* r3d_lstack_top(int32_t type, int32_t* count);
// The top entry's type, or 0 when the stack is empty.
int32_t r3d_lstack_top_type();

// ---- byte order ----

uint32_t r3d_swap32(uint32_t value);
uint16_t r3d_swap16(uint16_t value);
// The 32 bits reversed and taken as a float.
float r3d_swap_float(uint32_t value);
// Reverses the bytes within each of count units in place (unit size 1 leaves the data).
void* r3d_swap_block(void* data, size_t count, size_t unit_size);

// ---- engine internals shared by the two encodings ----

// Reads exactly n bytes (binary) within the chunk and the file; false after a report.
bool r3d_cfile_read_bytes(ChunkFile* cf, void* buffer, size_t n);
// Writes n bytes; counts them into the chunk being written. False when the write failed.
bool r3d_cfile_write_bytes(ChunkFile* cf, const void* data, size_t n);
// The member type in force after the scalar mode (10 to 12, 19 to 21 resolved); -1 for
// a member that is passed over, -2 for one that cannot be used in this mode (reported).
int32_t r3d_cfile_member_type(ChunkFile* cf, uint16_t type);
// The parent of blocks a reader allocates.
void* r3d_cfile_parent(const ChunkFile* cf);
// Begins a chunk being read (length units left) or written (length declared).
void r3d_cfile_chunk_begin_read(ChunkFile* cf, uint32_t id, uint32_t length);
void r3d_cfile_chunk_begin_write(ChunkFile* cf, uint32_t id, uint32_t length);
// Units left for the file: bytes left when the size is known, else a bound that never
// limits.
int64_t r3d_cfile_bytes_left(const ChunkFile* cf);
// The largest unit size of a block.
constexpr uint32_t R3D_CFILE_UNIT_MAX = 64;
// The deepest nesting of record templates.
constexpr int32_t R3D_CFILE_NEST_MAX = 16;
