// The chunk file engine: opening and closing, the sniff, the chunk loop, the header and
// end chunks, the load stack, byte order, the fallback table and the shared tables.
#include "r3d/core/r3d_chunk.h"

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "r3d/core/r3d_block.h"
#include "r3d/core/r3d_core.h"
#include "r3d/core/r3d_error.h"

// Drives chunk files through a table of operations that r3d_cfile_open picks by encoding and
// direction. For reading, the chunk loop asks the table for a header, runs the matching handler
// and passes over the rest; for writing, each chunk's length is declared first and checked against
// what was written when the next chunk begins or the file closes. The ChunkFile carries the
// running state, and its failed mark, once set, turns later byte reads and writes into no-ops and
// ends the loop. The load stack and the write format are globals shared by all open files, so
// files have to be closed in the reverse order of opening.
#define R3D_SOURCE "r3d_cfile"

int32_t g_r3d_cfile_write_format = R3D_CFILE_BINARY;
const uint8_t g_r3d_cfile_binary_magic[8] = {0, 0, 0, 0x12, 0, 0, 0, 0x08};
const char g_r3d_cfile_text_magic[9] = "*FILE_IN";  // "*FILE_INFO 3", the header chunk's line

LoadStackEntry g_r3d_load_stack[R3D_LSTACK_SIZE];
int32_t g_r3d_load_depth = 0;

// Indexed by chunk id, so the position is the meaning: FILE_INFO must stay at index 18 to agree
// with R3D_CHUNK_FILE_HEADER. Inserting or removing an entry renames every later id.
const char* const g_r3d_chunk_keywords[R3D_CHUNK_KEYWORD_COUNT] = {
    "END",         "CHUNK_01",        "CHUNK_02",       "CHUNK_03",   "CHUNK_04",       "CHUNK_05",
    "CHUNK_06",    "CHUNK_07",        "CHUNK_08",       "CHUNK_09",   "CHUNK_10",       "CHUNK_11",
    "CHUNK_12",    "CHUNK_13",        "CHUNK_14",       "CHUNK_15",   "CHUNK_16",       "PIXBUF_V1",
    "FILE_INFO",   "CHUNK_19",        "CHUNK_20",       "CHUNK_21",   "MATERIAL_NAMES", "VERTICES",
    "MAP_COORDS",  "CHUNK_25",        "FACE_MATERIALS", "CHUNK_27",   "COLOUR_MAP",     "CHUNK_29",
    "INDEX_BLEND", "INDEX_SHADE",     "SCREENDOOR",     "PIXELS",     "ADD_PALETTE",    "NODE",
    "NODE_MODEL",  "NODE_TRANSFORM",  "NODE_MATERIAL",  "NODE_LIGHT", "NODE_CAMERA",    "NODE_BOUNDS",
    "NODE_CHILD",  "CHUNK_43",        "CHUNK_44",       "CHUNK_45",   "CHUNK_46",       "CHUNK_47",
    "CHUNK_48",    "CHUNK_49",        "BOUNDS",         "LIGHT",      "CAMERA",         "FACES",
    "MODEL",       "NODE_CLIP_PLANE", "CLIP_PLANE",     "CHUNK_57",   "CHUNK_58",       "INDEX_FOG",
    "MATERIAL",
};

// Indexed by R3dMemberType, in the same order as the enum: "scalar" is at 10 and "float4" at 31.
const char* const g_r3d_member_type_keywords[R3D_MT_COUNT] = {
    "i8",      "u8",      "i16",    "u16",    "i32",    "u32",    "fixed",  "angle",  "float",  "double", "scalar",
    "sfrac",   "ufrac",   "enum8",  "enum16", "enum32", "struct", "string", "colour", "svec2",  "svec3",  "svec4",
    "sfrac16", "ufrac16", "sfracf", "ufracf", "fixed2", "fixed3", "fixed4", "float2", "float3", "float4",
};

namespace {

// Two 4-byte members make the binary record 8 bytes long, which is the length held in the last
// byte of the binary magic. Another member here would change that length, and the sniff would no
// longer know the files written.
const RecordMember s_header_members[] = {
    {R3D_MT_U32, int32_t(offsetof(CfileHeader, file_type)), "file_type", nullptr},
    {R3D_MT_U32, int32_t(offsetof(CfileHeader, version)), "version", nullptr},
};

// The file's base name, for messages that must fit the message buffer.
const char* short_name(const ChunkFile* cf) {
  // A missing name becomes "?", so that a report can be made for any file, even a null one.
  const char* name = cf && cf->name ? cf->name : "?";
  const char* slash = std::strrchr(name, '/');
  return slash ? slash + 1 : name;
}

}  // namespace

const RecordTemplate g_r3d_cfile_header_tmpl = {"file_header", 2, s_header_members, int32_t(sizeof(CfileHeader))};

const char* r3d_cfile_chunk_keyword(uint32_t id) {
  return id < R3D_CHUNK_KEYWORD_COUNT ? g_r3d_chunk_keywords[id] : nullptr;
}

// ---- violations and internals ----

void r3d_cfile_violation(ChunkFile* cf, const char* format, ...) {
  // Only the first violation of a file is reported; those that follow from it stay silent.
  if (!cf || cf->failed) return;
  cf->failed = 1;  // before the report: a fatal handler need not return
  char text[R3D_ERR_TEXT_SIZE];
  va_list args;
  va_start(args, format);
  r3d_fmt_vprint_sized(text, sizeof text, format, args);
  va_end(args);
  r3d_err_fatal("%s: %s", short_name(cf), text);
}

// An unknown size gives a bound so large that it never stops a reader, and a count past the
// recorded size gives 0 rather than a negative number.
int64_t r3d_cfile_bytes_left(const ChunkFile* cf) {
  if (cf->file_size < 0) return INT64_MAX;
  int64_t left = cf->file_size - cf->bytes_done;
  return left < 0 ? 0 : left;
}

void* r3d_cfile_parent(const ChunkFile* cf) { return cf->parent ? cf->parent : g_r3d_anchor; }

void r3d_cfile_chunk_begin_read(ChunkFile* cf, uint32_t id, uint32_t length) {
  cf->chunk_id = id;
  cf->chunk_left = length;
}

// The previous chunk is checked here because only now is it known to be over: if it declared 8
// units and 6 were written, the report comes when the next header begins. Before the first chunk
// chunk_declared is -1 and nothing is checked. Closing calls this once more with id 0 and length
// 0, which writes nothing and only checks the last chunk.
void r3d_cfile_chunk_begin_write(ChunkFile* cf, uint32_t id, uint32_t length) {
  if (cf->chunk_declared >= 0 && cf->chunk_written != cf->chunk_declared)
    r3d_err_fatal_at(R3D_SOURCE, __LINE__, "%s: chunk %u declared %lld units, wrote %lld", short_name(cf),
                     unsigned(cf->chunk_id), static_cast<long long>(cf->chunk_declared),
                     static_cast<long long>(cf->chunk_written));
  cf->chunk_id = id;
  cf->chunk_declared = length;
  cf->chunk_written = 0;
}

// Either fills the whole buffer from the file or leaves zeros where data is missing, so a caller
// that goes on after a failure works with zeros and not with stale memory.
bool r3d_cfile_read_bytes(ChunkFile* cf, void* buffer, size_t n) {
  auto* out = static_cast<uint8_t*>(buffer);
  if (cf->failed) {
    std::memset(out, 0, n);
    return false;
  }
  if (n == 0) return true;
  // Checked before the read, so nothing of the next chunk is consumed: with 6 bytes left, a
  // request for 8 reads none. A chunk_left of -1 means no chunk is open and sets no limit, as when
  // a header itself is read.
  if (cf->chunk_left >= 0 && int64_t(n) > cf->chunk_left) {
    std::memset(out, 0, n);
    r3d_cfile_violation(cf, "chunk %u: contents run past its length", unsigned(cf->chunk_id));
    return false;
  }
  size_t got = r3d_fs_read(out, 1, n, cf->file);
  cf->bytes_done += int64_t(got);
  if (cf->chunk_left >= 0) cf->chunk_left -= int64_t(got);
  if (got != n) {
    // If 5 of 8 bytes arrived, those 5 are kept and counted, and the last 3 are cleared.
    std::memset(out + got, 0, n - got);
    r3d_cfile_violation(cf, "unexpected end of the file in chunk %u", unsigned(cf->chunk_id));
    return false;
  }
  return true;
}

// Only bytes_done advances here; chunk_written is not touched.
bool r3d_cfile_write_bytes(ChunkFile* cf, const void* data, size_t n) {
  if (cf->failed) return false;
  if (n == 0) return true;
  size_t put = r3d_fs_write(data, 1, n, cf->file);
  cf->bytes_done += int64_t(put);
  if (put != n) {
    // A failed write is a warning and not a fatal report, but the mark stops later writes and
    // makes r3d_cfile_close discard the temporary file.
    cf->failed = 1;
    r3d_err_warning("%s: cannot write the file", short_name(cf));
    return false;
  }
  return true;
}

// Turns the mode-dependent types into concrete ones. Without a known scalar mode a fraction is
// merely passed over (-1), while a scalar or vector is a violation (-2); callers must tell the two
// apart.
int32_t r3d_cfile_member_type(ChunkFile* cf, uint16_t type) {
  const bool fixed = cf->scalar_mode == R3D_SCALAR_FIXED;
  const bool floats = cf->scalar_mode == R3D_SCALAR_FLOAT;
  switch (type) {
    case R3D_MT_SCALAR:
    case R3D_MT_SVEC2:
    case R3D_MT_SVEC3:
    case R3D_MT_SVEC4: {
      if (!fixed && !floats) {
        r3d_cfile_violation(cf, "member type %u needs a scalar mode", unsigned(type));
        return -2;
      }
      if (type == R3D_MT_SCALAR) return fixed ? R3D_MT_FIXED : R3D_MT_FLOAT;
      // Relies on the 2, 3 and 4 component types being consecutive in the enum. SVEC3 is 20, so
      // fixed mode gives 26 + (20 - 19) = 27, FIXED3, and float mode gives 29 + 1 = 30, FLOAT3.
      return (fixed ? R3D_MT_FIXED2 : R3D_MT_FLOAT2) + (type - R3D_MT_SVEC2);
    }
    case R3D_MT_SFRAC: return fixed ? R3D_MT_SFRAC16 : floats ? R3D_MT_SFRAC_F : -1;
    case R3D_MT_UFRAC: return fixed ? R3D_MT_UFRAC16 : floats ? R3D_MT_UFRAC_F : -1;
    default:
      if (type < R3D_MT_COUNT) return type;
      r3d_cfile_violation(cf, "bad member type %u", unsigned(type));
      return -2;
  }
}

// ---- opening and closing ----

int32_t r3d_cfile_sniff(const uint8_t* bytes, size_t length) {
  // The comparisons below read 8 bytes, so any other length is turned away first. The text magic
  // array has a ninth byte for its terminating zero, which is not compared.
  if (!bytes || length != 8) return R3D_CFILE_UNKNOWN;  // a file shorter than the magic
  if (std::memcmp(bytes, g_r3d_cfile_text_magic, 8) == 0) return R3D_CFILE_TEXT;
  if (std::memcmp(bytes, g_r3d_cfile_binary_magic, 8) == 0) return R3D_CFILE_BINARY;
  return R3D_CFILE_UNKNOWN;
}

// Returns the old format so that a caller can put it back. The value is not checked:
// r3d_cfile_open treats everything but R3D_CFILE_TEXT as binary. Files already open keep their
// encoding.
int32_t r3d_cfile_write_mode_set(int32_t format) {
  int32_t old = g_r3d_cfile_write_format;
  g_r3d_cfile_write_format = format;
  return old;
}

void r3d_cfile_reset() {
  g_r3d_cfile_write_format = R3D_CFILE_BINARY;
  // The entries are forgotten, not released; the stack does not free the objects it points to.
  g_r3d_load_depth = 0;
}

// Acquires the file, then the ChunkFile, then the load stack entry, and each failure undoes the
// steps before it in reverse. The caller ends with r3d_cfile_close, which gives back all three.
ChunkFile* r3d_cfile_open(const char* name, int32_t write, int32_t scalar_mode) {
  if (!name || !*name) return nullptr;
  const size_t length = std::strlen(name);
  int32_t kind = R3D_CFILE_UNKNOWN;
  R3dFile* file = nullptr;
  char temp[1100] = "";
  if (write) {
    kind = g_r3d_cfile_write_format == R3D_CFILE_TEXT ? R3D_CFILE_TEXT : R3D_CFILE_BINARY;
    // Through a temporary file when the host can rename, so that a failed save leaves
    // the old file as it was.
    if (r3d_fs_ops()->rename) {
      int n = std::snprintf(temp, sizeof temp, "%s.tmp", name);
      // snprintf returns the length it wanted, so a cut name is caught here instead of being
      // created under a wrong name. A name of 1095 characters becomes 1099 and fits with its zero;
      // one of 1096 is refused.
      if (n <= 0 || size_t(n) >= sizeof temp) return nullptr;
    }
    file = r3d_fs_open_write(temp[0] ? temp : name, kind);
  } else {
    file = r3d_fs_open_read(name, 8, r3d_cfile_sniff, &kind);
  }
  if (!file) return nullptr;
  const size_t temp_length = temp[0] ? std::strlen(temp) + 1 : 0;
  // One block holds the struct and both names, so freeing cf frees them too. Fields not assigned
  // below, such as failed, parent and bytes_done, are expected to start at zero.
  auto* cf = static_cast<ChunkFile*>(
      r3d_res_allocate(g_r3d_anchor, sizeof(ChunkFile) + length + 1 + temp_length, R3D_CLASS_CHUNK_FILE));
  if (!cf) {
    r3d_fs_close(file);
    if (temp[0]) r3d_fs_remove(temp);
    return nullptr;
  }
  // The names lie directly behind the struct: for "a.r3d" the name takes 6 bytes with its zero,
  // and "a.r3d.tmp" the next 10.
  char* names = reinterpret_cast<char*>(cf + 1);
  std::memcpy(names, name, length + 1);
  cf->name = names;
  if (temp[0]) {
    std::memcpy(names + length + 1, temp, temp_length);
    cf->temp_name = names + length + 1;
  }
  cf->file = file;
  cf->scalar_mode = scalar_mode;
  cf->writing = write ? 1 : 0;
  cf->format = kind;
  // A file of unknown form still opens with this table; the first header read then reports it as
  // not a chunk file.
  cf->ops = &g_r3d_cfile_fallback;
  if (kind == R3D_CFILE_BINARY) cf->ops = write ? &g_r3d_cfile_binary_write : &g_r3d_cfile_binary_read;
  if (kind == R3D_CFILE_TEXT) cf->ops = write ? &g_r3d_cfile_text_write : &g_r3d_cfile_text_read;
  cf->file_size = write ? -1 : r3d_fs_size(file);
  // -1 is the state outside a chunk. A 0 here would make the first header read look like a run
  // past the end of a chunk.
  cf->chunk_left = -1;
  cf->chunk_declared = -1;
  // The entry marks where this file's part of the stack begins; closing unwinds down to it.
  if (r3d_lstack_push(R3D_LS_FILE, cf, 1) != 0) {
    r3d_fs_close(file);
    if (cf->temp_name) r3d_fs_remove(cf->temp_name);
    r3d_res_free(cf);
    return nullptr;
  }
  return cf;
}

// cf and its name strings are gone after this call, whatever the result.
int32_t r3d_cfile_close(ChunkFile* cf) {
  if (!cf) return -1;
  R3D_ASSERT(cf->file != nullptr);
  while (g_r3d_load_depth > 0 && g_r3d_load_stack[g_r3d_load_depth - 1].type != R3D_LS_FILE) g_r3d_load_depth--;
  // The loop above has dropped what handlers left when they stopped early, so the top is now a
  // file entry. It must be this file's own: an inner file is closed before the outer one.
  if (g_r3d_load_depth > 0) {
    int32_t count = 0;
    void* top = r3d_lstack_pop(R3D_LS_FILE, &count);
    R3D_ASSERT(top == cf);
  }
  if (cf->writing && !cf->failed) r3d_cfile_chunk_begin_write(cf, 0, 0);  // the last chunk is complete
  if (cf->file) r3d_fs_close(cf->file);
  cf->file = nullptr;
  int32_t result = cf->failed ? -1 : 0;
  if (cf->writing && cf->temp_name) {
    // The rename waits until the file is closed and the result known, so the target is replaced
    // only by a finished file. Without a temporary file the target was written in place, and a
    // failure shows only in the result.
    if (result == 0 && r3d_fs_rename(cf->temp_name, cf->name) != 0) {
      r3d_err_warning("%s: cannot replace the file", short_name(cf));
      result = -1;
    }
    if (result != 0) r3d_fs_remove(cf->temp_name);
  }
  r3d_res_free(cf);
  return result;
}

int32_t r3d_cfile_failed(const ChunkFile* cf) { return !cf || cf->failed ? 1 : 0; }

// ---- the chunk loop, header and end chunks, record runs ----

int32_t r3d_cfile_chunks_read(ChunkFile* cf, const ChunkHandlerTable* handlers) {
  if (!cf) return -1;
  for (;;) {
    if (cf->failed) return -1;
    uint32_t length = 0;
    const int32_t id = cf->ops->header_read(cf, &length);
    // Tested before the id, because a failed header read also gives -1 and would otherwise pass
    // for a normal end of the file.
    if (cf->failed) return -1;
    if (id < 0) return 0;
    const ChunkHandlerEntry* entry = nullptr;
    // The first entry with the id wins, so a duplicate further on is never reached. With a null
    // table every chunk is skipped.
    for (int32_t i = 0; handlers && i < handlers->count; i++)
      if (handlers->entries[i].id == uint32_t(id)) {
        entry = &handlers->entries[i];
        break;
      }
    if (!entry || !entry->handler) {
      cf->ops->skip(cf, length);
      continue;
    }
    // The count is taken from the chunk's contents before the handler runs, yet the handler still
    // receives the full length from the header. What really remains is in chunk_left.
    const uint32_t count = entry->read_count ? cf->ops->count_read(cf) : 0;
    if (cf->failed) return -1;
    const int32_t result = entry->handler(cf, uint32_t(id), length, count);
    if (cf->failed) return -1;
    // What the handler left of its chunk is passed over, so that the next header is read
    // where it starts.
    if (cf->chunk_left > 0) cf->ops->skip(cf, uint32_t(cf->chunk_left));
    // Returned only after the skip, so a caller that starts another loop on this file finds the
    // next header in place.
    if (result != 0) return result;
  }
}

void r3d_cfile_header_write(ChunkFile* cf, uint32_t file_type) {
  CfileHeader header = {file_type, R3D_CFILE_VERSION};
  // The size comes first because the header states the length ahead of the contents, and only the
  // table knows whether that is bytes or lines.
  const uint32_t size = cf->ops->record_size(cf, &g_r3d_cfile_header_tmpl, &header);
  cf->ops->header_write(cf, R3D_CHUNK_FILE_HEADER, size);
  cf->ops->record_write(cf, &g_r3d_cfile_header_tmpl, &header);
}

void r3d_cfile_chunk_end(ChunkFile* cf) { cf->ops->header_write(cf, R3D_CHUNK_END, 0); }

// Always returns n, even when a write failed; callers learn of a failure from r3d_cfile_failed or
// from the close.
int32_t r3d_cfile_struct_write_many(ChunkFile* cf, const RecordTemplate* tmpl, const void* records, int32_t n) {
  const auto* p = static_cast<const uint8_t*>(records);
  // The index is widened before the multiplication, so the offset of a large array does not
  // overflow 32 bits.
  for (int32_t i = 0; i < n; i++) cf->ops->record_write(cf, tmpl, p + size_t(i) * size_t(tmpl->record_size));
  return n;
}

int32_t r3d_cfile_struct_read_many(ChunkFile* cf, const RecordTemplate* tmpl, void* records, int32_t n) {
  auto* p = static_cast<uint8_t*>(records);
  int32_t done = 0;
  // Tests for != 0 and not > 0, so that reading outside a chunk (-1) is allowed. If 5 records are
  // asked for and the chunk holds 3, the loop ends with 3 and no violation.
  while (done < n && !cf->failed && cf->chunk_left != 0 && r3d_cfile_bytes_left(cf) > 0) {
    // A record that fails is not counted, so callers should use only the first done records.
    if (!cf->ops->record_read(cf, tmpl, p + size_t(done) * size_t(tmpl->record_size))) break;
    done++;
  }
  return done;
}

// ---- stubs and the fallback table ----

int32_t r3d_cfile_nop3(ChunkFile*, uint32_t, uint32_t) { return 0; }
int32_t r3d_cfile_nop3_other(ChunkFile*, uint32_t, uint32_t) { return 0; }
int32_t r3d_cfile_nop2(ChunkFile*, uint32_t) { return 0; }
int32_t r3d_cfile_handler_stop(ChunkFile*, uint32_t, uint32_t, uint32_t) { return 1; }

namespace {

// In this table the read entries report a violation, which marks the file failed; skip and the
// write and size entries report an unsupported call and leave the mark alone.
int32_t fb_skip(ChunkFile*, uint32_t) {
  r3d_err_unsupported();
  return 0;
}
int32_t fb_header_write(ChunkFile*, uint32_t, uint32_t) {
  r3d_err_unsupported();
  return 0;
}
// A file of no known form: reading it is a violation that names the file.
int32_t fb_header_read(ChunkFile* cf, uint32_t* length) {
  *length = 0;
  r3d_cfile_violation(cf, "not a chunk file");
  return -1;
}
int32_t fb_count_write(ChunkFile*, uint32_t) {
  r3d_err_unsupported();
  return 0;
}
uint32_t fb_count_read(ChunkFile* cf) {
  r3d_cfile_violation(cf, "not a chunk file");
  return 0;
}
uint32_t fb_count_size(ChunkFile*) {
  r3d_err_unsupported();
  return 0;
}
int32_t fb_record_write(ChunkFile*, const RecordTemplate*, const void*) {
  r3d_err_unsupported();
  return 0;
}
int32_t fb_record_read(ChunkFile* cf, const RecordTemplate*, void*) {
  r3d_cfile_violation(cf, "not a chunk file");
  return 0;
}
uint32_t fb_record_size(ChunkFile*, const RecordTemplate*, const void*) {
  r3d_err_unsupported();
  return 0;
}
int32_t fb_block_write(ChunkFile*, const void*, uint32_t, int32_t, uint32_t, uint32_t) {
  r3d_err_unsupported();
  return 0;
}
void* fb_block_read(ChunkFile* cf, void*, uint32_t* capacity, uint32_t, uint32_t) {
  // Cleared so that a caller never sees a unit count beside a null block.
  if (capacity) *capacity = 0;
  r3d_cfile_violation(cf, "not a chunk file");
  return nullptr;
}
uint32_t fb_block_size(ChunkFile*, const void*, uint32_t, int32_t, uint32_t, uint32_t) {
  r3d_err_unsupported();
  return 0;
}
int32_t fb_name_write(ChunkFile*, const char*) {
  r3d_err_unsupported();
  return 0;
}
char* fb_name_read(ChunkFile* cf, char* buffer) {
  buffer[0] = 0;
  r3d_cfile_violation(cf, "not a chunk file");
  return buffer;
}
uint32_t fb_name_size(ChunkFile*, const char*) {
  r3d_err_unsupported();
  return 0;
}

}  // namespace

// Filled by position, so the order must follow the fields of ChunkFileOps exactly; the leading
// null is the reserved slot.
const ChunkFileOps g_r3d_cfile_fallback = {
    nullptr,       fb_skip,         fb_header_write, fb_header_read, fb_count_write, fb_count_read,
    fb_count_size, fb_record_write, fb_record_read,  fb_record_size, fb_block_write, fb_block_read,
    fb_block_size, fb_name_write,   fb_name_read,    fb_name_size,
};

// ---- load stack ----

int32_t r3d_lstack_push(int32_t type, void* data, int32_t count) {
  // Type 0 is refused because r3d_lstack_top_type uses it for an empty stack, and null data
  // because a null result from pop or top means failure.
  if (type < 1 || type > R3D_LS_TYPE_LAST || !data || count <= 0) {
    r3d_err_assert("load stack entry: type 1..23, data, count > 0", R3D_SOURCE, __LINE__);
    return -1;
  }
  // The last usable index is 1023; at depth 1024 the push is refused before anything is stored.
  if (g_r3d_load_depth >= R3D_LSTACK_SIZE) {
    r3d_err_fatal("the load stack is full (%d entries)", R3D_LSTACK_SIZE);
    return -1;
  }
  g_r3d_load_stack[g_r3d_load_depth++] = {type, data, count};
  return 0;
}

namespace {
// The pointer leads into the stack array itself, so it must be used before another push can
// overwrite the slot.
const LoadStackEntry* checked_top(int32_t type) {
  if (g_r3d_load_depth <= 0) {
    r3d_err_fatal("the load stack is empty (wanted type %d)", type);
    return nullptr;
  }
  const LoadStackEntry* e = &g_r3d_load_stack[g_r3d_load_depth - 1];
  if (e->type != type) {
    r3d_err_fatal("the load stack's top has type %d, wanted type %d", e->type, type);
    return nullptr;
  }
  return e;
}
}  // namespace

// On a wrong type or an empty stack the depth stays as it was and the count becomes 0. The object
// passes back to the caller; nothing is freed.
void* r3d_lstack_pop(int32_t type, int32_t* count) {
  const LoadStackEntry* e = checked_top(type);
  if (count) *count = e ? e->count : 0;
  if (!e) return nullptr;
  g_r3d_load_depth--;
  // Still valid after the depth went down, since lowering the depth does not clear the slot.
  return e->data;
}

void* r3d_lstack_top(int32_t type, int32_t* count) {
  const LoadStackEntry* e = checked_top(type);
  if (count) *count = e ? e->count : 0;
  return e ? e->data : nullptr;
}

int32_t r3d_lstack_top_type() { return g_r3d_load_depth > 0 ? g_r3d_load_stack[g_r3d_load_depth - 1].type : 0; }

// ---- byte order ----

uint32_t r3d_swap32(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

// The shift is done in int, and the cast drops the surplus: 0x1234 gives 0x12 | 0x123400 =
// 0x123412, cut to 0x3412.
uint16_t r3d_swap16(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }

// Takes the raw bits as an integer, because a value still in the wrong byte order may form a NaN
// whose bits change when handled as a float. 0x0000803F becomes 0x3F800000, which is 1.0.
float r3d_swap_float(uint32_t v) { return std::bit_cast<float>(r3d_swap32(v)); }

void* r3d_swap_block(void* data, size_t count, size_t unit_size) {
  if (!data || unit_size <= 1) return data;
  auto* p = static_cast<uint8_t*>(data);
  for (size_t i = 0; i < count; i++, p += unit_size)
    for (size_t a = 0, b = unit_size - 1; a < b; a++, b--) {
      uint8_t t = p[a];
      p[a] = p[b];
      p[b] = t;
    }
  return data;
}

// The entries of a direction an ops table does not support (reading with a writer's
// table or writing with a reader's): each reports the misuse and gives a neutral result.
int32_t r3d_cfile_no_header_write(ChunkFile*, uint32_t, uint32_t) {
  // Unlike the fallback table's read entries, these do not mark the file failed.
  r3d_err_unsupported();
  return 0;
}
int32_t r3d_cfile_no_header_read(ChunkFile*, uint32_t* length) {
  *length = 0;
  r3d_err_unsupported();
  // The chunk loop takes -1 without the failed mark as the end of the file and returns 0.
  return -1;
}
int32_t r3d_cfile_no_count_write(ChunkFile*, uint32_t) {
  r3d_err_unsupported();
  return 0;
}
uint32_t r3d_cfile_no_count_read(ChunkFile*) {
  r3d_err_unsupported();
  return 0;
}
int32_t r3d_cfile_no_record_write(ChunkFile*, const RecordTemplate*, const void*) {
  r3d_err_unsupported();
  return 0;
}
int32_t r3d_cfile_no_record_read(ChunkFile*, const RecordTemplate*, void*) {
  r3d_err_unsupported();
  return 0;
}
int32_t r3d_cfile_no_block_write(ChunkFile*, const void*, uint32_t, int32_t, uint32_t, uint32_t) {
  r3d_err_unsupported();
  return 0;
}
void* r3d_cfile_no_block_read(ChunkFile*, void*, uint32_t* capacity, uint32_t, uint32_t) {
  if (capacity) *capacity = 0;
  r3d_err_unsupported();
  return nullptr;
}
int32_t r3d_cfile_no_name_write(ChunkFile*, const char*) {
  r3d_err_unsupported();
  return 0;
}
char* r3d_cfile_no_name_read(ChunkFile*, char* buffer) {
  buffer[0] = 0;
  r3d_err_unsupported();
  return buffer;
}

// For a buffer of the caller only units against have matters, and bytes is not looked at; for a
// new block only bytes matters. A new block belongs to the file's parent and outlives the
// ChunkFile's own use of it.
uint8_t* r3d_cfile_block_target(ChunkFile* cf, void* buffer, uint64_t units, uint32_t have, uint64_t bytes,
                                uint32_t class_id) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (out) {
    if (units > have) {
      r3d_cfile_violation(cf, "chunk %u: a block of %llu units, the buffer holds %u", unsigned(cf->chunk_id),
                          static_cast<unsigned long long>(units), unsigned(have));
      return nullptr;
    }
    return out;
  }
  // Compared while still 64 bits wide, before the cast to size_t: 100,000,000 units of 64 bytes
  // are 6,400,000,000 bytes, which would wrap to 2,105,032,704 in 32 bits.
  if (bytes > R3D_BLOCK_MAX_SIZE) {
    r3d_cfile_violation(cf, "chunk %u: a block of %llu bytes is too large", unsigned(cf->chunk_id),
                        static_cast<unsigned long long>(bytes));
    return nullptr;
  }
  out = static_cast<uint8_t*>(r3d_res_allocate(r3d_cfile_parent(cf), size_t(bytes), class_id));
  if (!out) r3d_cfile_violation(cf, "no memory for a block of %llu bytes", static_cast<unsigned long long>(bytes));
  return out;
}
