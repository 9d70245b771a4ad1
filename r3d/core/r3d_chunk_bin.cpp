// The binary encoding of chunk files: big-endian values, lengths in bytes.
#include <bit>
#include <cmath>
#include <cstring>

#include "r3d/core/r3d_fixed.h"
#include "r3d/core/r3d_block.h"
#include "r3d/core/r3d_chunk.h"
#include "r3d/core/r3d_error.h"

// Turns chunk contents into raw bytes and back, and offers this as two tables of operations, one
// for reading and one for writing. Records are walked member by member along a RecordTemplate, and
// the size, write and read walks must agree on the bytes of each type. Contents are written
// through put, which adds to cf->chunk_written; the readers work against cf->chunk_left and the
// bytes left in the file, and stop once cf->failed is set. A header holds its length before the
// contents, so sizes are needed before anything is written. Reading a header first passes over the
// rest of the chunk before it.
#define R3D_SOURCE "r3d_cfbin"

namespace {


// The casts come before the shifts because a uint8_t would otherwise widen to int, where 0x80
// shifted left by 24 does not fit. The bytes 00 00 01 02 give 258.
uint32_t be32(const uint8_t* b) {
  return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}
void put_be32(uint8_t* b, uint32_t v) {
  b[0] = uint8_t(v >> 24);
  b[1] = uint8_t(v >> 16);
  b[2] = uint8_t(v >> 8);
  b[3] = uint8_t(v);
}

// The 16-bit fractions, rounding toward zero and clamped (NaN: 0).
int16_t sfrac_of(double f) {
  // 0.5 gives 16384 and -1.0 gives -32768; 1.0 would give 32768 and is held at 32767.
  double v = std::trunc(f * 32768.0);
  // NaN must be caught before the limits: it fails both comparisons and would reach the cast,
  // whose result is then undefined.
  if (std::isnan(v)) return 0;
  if (v >= 32767.0) return INT16_MAX;
  if (v <= -32768.0) return INT16_MIN;
  return int16_t(v);
}
uint16_t ufrac_of(double f) {
  // 0.25 gives 16384; 1.0 would give 65536 and is held at 65535, and negative values become 0.
  double v = std::trunc(f * 65536.0);
  if (std::isnan(v) || v <= 0.0) return 0;
  if (v >= 65535.0) return UINT16_MAX;
  return uint16_t(v);
}

// ---- writing ----

// Big-endian values into the file and the chunk's count.
bool put(ChunkFile* cf, const uint8_t* bytes, size_t n) {
  // The count grows before the write and whatever its result, so chunk_written tells what was
  // handed over, not what reached the file.
  cf->chunk_written += int64_t(n);
  return r3d_cfile_write_bytes(cf, bytes, n);
}
void put1(ChunkFile* cf, uint8_t v) { put(cf, &v, 1); }
void put2(ChunkFile* cf, uint16_t v) {
  uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
  put(cf, b, 2);
}
void put4(ChunkFile* cf, uint32_t v) {
  uint8_t b[4];
  put_be32(b, v);
  put(cf, b, 4);
}
void put_float(ChunkFile* cf, float f) { put4(cf, std::bit_cast<uint32_t>(f)); }
// The high half goes first, which makes the eight bytes one big-endian value; record_get reads the
// halves in the same order.
void put8(ChunkFile* cf, uint64_t v) {
  put4(cf, uint32_t(v >> 32));
  put4(cf, uint32_t(v));
}

// The length as stored, without the ending zero. The size functions and the writers both use it,
// so a null or overlong text is measured exactly as it is written.
size_t text_length(const char* s) {
  if (!s) return 0;
  size_t n = std::strlen(s);
  return n < R3D_CFILE_TEXT_MAX ? n : R3D_CFILE_TEXT_MAX;
}

// Declared ahead because member_bytes and record_bytes call each other for nested records.
uint32_t record_bytes(ChunkFile* cf, const RecordTemplate* tmpl, const uint8_t* record, int32_t depth);

// The bytes one member takes (0 for a member passed over).
uint32_t member_bytes(ChunkFile* cf, const RecordMember& m, const uint8_t* record, int32_t depth) {
  // The switch goes by what r3d_cfile_member_type returns for this file, not by m.type itself;
  // record_put and record_get do the same.
  const int32_t t = r3d_cfile_member_type(cf, m.type);
  const uint8_t* p = record + m.offset;
  switch (t) {
    case R3D_MT_I8:
    case R3D_MT_U8:
    case R3D_MT_ENUM8: return 1;
    case R3D_MT_I16:
    case R3D_MT_U16:
    case R3D_MT_ANGLE:
    case R3D_MT_ENUM16: return 2;
    case R3D_MT_COLOUR: return 3;
    case R3D_MT_I32:
    case R3D_MT_U32:
    case R3D_MT_ENUM32:
    case R3D_MT_FIXED:
    case R3D_MT_FLOAT:
    // The 16-bit fractions take two bytes in memory but are stored as floats, hence four here.
    case R3D_MT_SFRAC16:
    case R3D_MT_UFRAC16:
    case R3D_MT_SFRAC_F:
    case R3D_MT_UFRAC_F: return 4;
    case R3D_MT_DOUBLE: return 8;
    case R3D_MT_FIXED2:
    case R3D_MT_FLOAT2: return 8;
    case R3D_MT_FIXED3:
    case R3D_MT_FLOAT3: return 12;
    case R3D_MT_FIXED4:
    case R3D_MT_FLOAT4: return 16;
    // The ending zero is always stored, so a null or empty text still takes one byte.
    case R3D_MT_STRING: return uint32_t(text_length(r3d_load<const char*>(p)) + 1);
    case R3D_MT_STRUCT: return record_bytes(cf, static_cast<const RecordTemplate*>(m.sub), p, depth + 1);
    default: return 0;
  }
}

// Adds up the members and reaches nested records through member_bytes. The depth starts at 0 and
// grows by one per level, so the limit also ends the walk for a template that contains itself.
uint32_t record_bytes(ChunkFile* cf, const RecordTemplate* tmpl, const uint8_t* record, int32_t depth) {
  if (!tmpl || depth > R3D_CFILE_NEST_MAX) {
    r3d_err_assert("record template nested at most 16 deep", R3D_SOURCE, __LINE__);
    return 0;
  }
  uint32_t total = 0;
  for (int32_t i = 0; i < tmpl->member_count; i++) total += member_bytes(cf, tmpl->members[i], record, depth);
  return total;
}

// Writes the members in template order without names or type marks, so a reader needs a matching
// template. Each case must write exactly the bytes member_bytes counts for its type, or the length
// in the chunk header is wrong.
void record_put(ChunkFile* cf, const RecordTemplate* tmpl, const uint8_t* record, int32_t depth) {
  if (!tmpl || depth > R3D_CFILE_NEST_MAX) {
    r3d_err_assert("record template nested at most 16 deep", R3D_SOURCE, __LINE__);
    return;
  }
  for (int32_t i = 0; i < tmpl->member_count; i++) {
    const RecordMember& m = tmpl->members[i];
    const uint8_t* p = record + m.offset;
    const int32_t t = r3d_cfile_member_type(cf, m.type);
    switch (t) {
      case R3D_MT_I8:
      case R3D_MT_U8:
      case R3D_MT_ENUM8: put1(cf, r3d_load<uint8_t>(p)); break;
      case R3D_MT_I16:
      case R3D_MT_U16:
      case R3D_MT_ANGLE:
      case R3D_MT_ENUM16: put2(cf, r3d_load<uint16_t>(p)); break;
      case R3D_MT_I32:
      case R3D_MT_U32:
      case R3D_MT_ENUM32: put4(cf, r3d_load<uint32_t>(p)); break;
      // Fixed-point numbers have 16 fraction bits and are stored as floats: raw 98304 becomes 1.5.
      // A float keeps 24 significant bits, so raw 16777217 is stored as 256.0.
      case R3D_MT_FIXED: put_float(cf, float(double(r3d_load<int32_t>(p)) / 65536.0)); break;
      case R3D_MT_FLOAT:
      case R3D_MT_SFRAC_F:
      case R3D_MT_UFRAC_F: put_float(cf, r3d_load<float>(p)); break;
      case R3D_MT_DOUBLE: put8(cf, std::bit_cast<uint64_t>(r3d_load<double>(p))); break;
      case R3D_MT_SFRAC16: put_float(cf, float(double(r3d_load<int16_t>(p)) / 32768.0)); break;
      case R3D_MT_UFRAC16: put_float(cf, float(double(r3d_load<uint16_t>(p)) / 65536.0)); break;
      // A colour is packed as 0xRRGGBB in a 32-bit word: 0xFF8000 is stored as FF 80 00. The top
      // byte is not stored and reads back as zero.
      case R3D_MT_COLOUR: {
        const uint32_t c = r3d_load<uint32_t>(p);
        const uint8_t rgb[3] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
        put(cf, rgb, 3);
        break;
      }
      case R3D_MT_FIXED2:
      case R3D_MT_FIXED3:
      case R3D_MT_FIXED4:
        // The number of components comes from the type's distance to R3D_MT_FIXED2, so the three
        // constants must stay consecutive: R3D_MT_FIXED4 gives 2 + 2 = 4. The float vectors below
        // work the same way.
        for (int32_t k = 0; k < t - R3D_MT_FIXED2 + 2; k++)
          put_float(cf, float(double(r3d_load<int32_t>(p + 4 * k)) / 65536.0));
        break;
      case R3D_MT_FLOAT2:
      case R3D_MT_FLOAT3:
      case R3D_MT_FLOAT4:
        for (int32_t k = 0; k < t - R3D_MT_FLOAT2 + 2; k++) put_float(cf, r3d_load<float>(p + 4 * k));
        break;
      case R3D_MT_STRING: {
        // A null text and an empty one both end up as a single zero byte, so the file does not
        // tell them apart.
        const char* s = r3d_load<const char*>(p);
        const size_t n = text_length(s);
        if (n) put(cf, reinterpret_cast<const uint8_t*>(s), n);
        put1(cf, 0);
        break;
      }
      case R3D_MT_STRUCT: record_put(cf, static_cast<const RecordTemplate*>(m.sub), p, depth + 1); break;
      default: break;  // passed over (or reported)
    }
  }
}

// Feeds element after element into a staging buffer, each unit reversed to big-endian.
void block_put(ChunkFile* cf, const uint8_t* data, uint32_t upe, int32_t stride, uint32_t count, uint32_t unit) {
  uint8_t stage[4096];
  size_t used = 0;
  const size_t element = size_t(upe) * unit;
  for (uint32_t e = 0; e < count; e++) {
    // The stride is signed and counts bytes from one element to the next, so elements may lie
    // apart in memory; only the units themselves are stored, without gaps.
    const uint8_t* src = data + ptrdiff_t(e) * stride;
    for (size_t u = 0; u < element; u += unit) {
      // Flushing before a unit that would not fit keeps units whole in the buffer. This needs unit
      // to be no larger than the buffer, which bin_block_write ensures with its limit.
      if (used + unit > sizeof stage) {
        put(cf, stage, used);
        used = 0;
      }
      // On a little-endian machine the value 1 in a 4-byte unit lies in memory as 01 00 00 00 and
      // is staged as 00 00 00 01.
      for (uint32_t b = 0; b < unit; b++)
        stage[used + b] = src[u + (std::endian::native == std::endian::little ? unit - 1 - b : b)];
      used += unit;
    }
  }
  if (used) put(cf, stage, used);
}

// The length must be known beforehand, as nothing here goes back to correct it. The eight header
// bytes bypass put and so are not added to chunk_written by it.
int32_t bin_header_write(ChunkFile* cf, uint32_t id, uint32_t length) {
  r3d_cfile_chunk_begin_write(cf, id, length);
  uint8_t b[8];
  put_be32(b, id);
  put_be32(b + 4, length);
  r3d_cfile_write_bytes(cf, b, 8);
  return 0;
}

int32_t bin_count_write(ChunkFile* cf, uint32_t n) {
  put4(cf, n);
  return 0;
}
uint32_t bin_count_size(ChunkFile*) { return 4; }

int32_t bin_record_write(ChunkFile* cf, const RecordTemplate* tmpl, const void* record) {
  record_put(cf, tmpl, static_cast<const uint8_t*>(record), 0);
  return 1;
}
uint32_t bin_record_size(ChunkFile* cf, const RecordTemplate* tmpl, const void* record) {
  return record_bytes(cf, tmpl, static_cast<const uint8_t*>(record), 0);
}

// Stores the number of units, the unit size and then the data. Ten elements of three 4-byte units
// give 30, 4 and 120 bytes. A unit over the limit is reported and nothing is written.
int32_t bin_block_write(ChunkFile* cf, const void* data, uint32_t upe, int32_t stride, uint32_t count, uint32_t unit) {
  if (unit > R3D_CFILE_UNIT_MAX) {
    r3d_err_assert("block unit size <= 64", R3D_SOURCE, __LINE__);
    return 0;
  }
  const uint64_t units = uint64_t(upe) * count;
  put4(cf, uint32_t(units));
  put4(cf, unit);
  if (units && unit) block_put(cf, static_cast<const uint8_t*>(data), upe, stride, count, unit);
  return 0;
}
// The 8 is for the unit count and unit size ahead of the data: 3 units x 10 elements x 4 bytes + 8
// = 128.
uint32_t bin_block_size(ChunkFile*, const void*, uint32_t upe, int32_t, uint32_t count, uint32_t unit) {
  return uint32_t(uint64_t(upe) * count * unit + 8);
}

int32_t bin_name_write(ChunkFile* cf, const char* text) {
  const size_t n = text_length(text);
  if (n) put(cf, reinterpret_cast<const uint8_t*>(text), n);
  put1(cf, 0);
  return 0;
}
uint32_t bin_name_size(ChunkFile*, const char* text) { return uint32_t(text_length(text) + 1); }

// ---- reading ----

uint8_t get1(ChunkFile* cf) {
  uint8_t b = 0;
  r3d_cfile_read_bytes(cf, &b, 1);
  return b;
}
uint16_t get2(ChunkFile* cf) {
  uint8_t b[2];
  r3d_cfile_read_bytes(cf, b, 2);
  return uint16_t(b[0] << 8 | b[1]);
}
uint32_t get4(ChunkFile* cf) {
  uint8_t b[4];
  r3d_cfile_read_bytes(cf, b, 4);
  return be32(b);
}
float get_float(ChunkFile* cf) { return std::bit_cast<float>(get4(cf)); }

// Reads a zero-ended text: at most R3D_CFILE_TEXT_MAX characters are kept, the rest up
// to the zero is passed over (all within the chunk). Returns the length kept.
size_t get_text(ChunkFile* cf, char* out) {
  // The caller's buffer needs R3D_CFILE_TEXT_MAX + 1 characters, the last one for the ending zero.
  size_t n = 0;
  for (;;) {
    if (cf->failed) break;
    uint8_t c = get1(cf);
    if (cf->failed || c == 0) break;
    if (n < R3D_CFILE_TEXT_MAX) out[n++] = char(c);
  }
  out[n] = 0;
  return n;
}

// The counterpart of record_put: the same order and the same bytes per type. Members are stored as
// they are read, so after a failure the record may be partly filled.
bool record_get(ChunkFile* cf, const RecordTemplate* tmpl, uint8_t* record, int32_t depth) {
  if (!tmpl || depth > R3D_CFILE_NEST_MAX) {
    r3d_err_assert("record template nested at most 16 deep", R3D_SOURCE, __LINE__);
    return false;
  }
  for (int32_t i = 0; i < tmpl->member_count && !cf->failed; i++) {
    const RecordMember& m = tmpl->members[i];
    uint8_t* p = record + m.offset;
    const int32_t t = r3d_cfile_member_type(cf, m.type);
    switch (t) {
      case R3D_MT_I8:
      case R3D_MT_U8:
      case R3D_MT_ENUM8: r3d_store<uint8_t>(p, get1(cf)); break;
      case R3D_MT_I16:
      case R3D_MT_U16:
      case R3D_MT_ANGLE:
      case R3D_MT_ENUM16: r3d_store<uint16_t>(p, get2(cf)); break;
      case R3D_MT_I32:
      case R3D_MT_U32:
      case R3D_MT_ENUM32: r3d_store<uint32_t>(p, get4(cf)); break;
      case R3D_MT_FIXED: r3d_store<int32_t>(p, r3d_fixed_of_double(get_float(cf))); break;
      case R3D_MT_FLOAT:
      case R3D_MT_SFRAC_F:
      case R3D_MT_UFRAC_F: r3d_store<float>(p, get_float(cf)); break;
      case R3D_MT_DOUBLE: {
        // Two statements fix the order of the reads; inside one expression the compiler could
        // evaluate the operands of | in either order and swap the halves.
        uint64_t hi = get4(cf);
        uint64_t lo = get4(cf);
        r3d_store<double>(p, std::bit_cast<double>(hi << 32 | lo));
        break;
      }
      // Values outside the range are clamped here, whereas the text encoding refuses them.
      case R3D_MT_SFRAC16: r3d_store<int16_t>(p, sfrac_of(get_float(cf))); break;
      case R3D_MT_UFRAC16: r3d_store<uint16_t>(p, ufrac_of(get_float(cf))); break;
      case R3D_MT_COLOUR: {
        uint8_t rgb[3];
        r3d_cfile_read_bytes(cf, rgb, 3);
        r3d_store<uint32_t>(p, uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2]);
        break;
      }
      case R3D_MT_FIXED2:
      case R3D_MT_FIXED3:
      case R3D_MT_FIXED4:
        for (int32_t k = 0; k < t - R3D_MT_FIXED2 + 2; k++) r3d_store<int32_t>(p + 4 * k, r3d_fixed_of_double(get_float(cf)));
        break;
      case R3D_MT_FLOAT2:
      case R3D_MT_FLOAT3:
      case R3D_MT_FLOAT4:
        for (int32_t k = 0; k < t - R3D_MT_FLOAT2 + 2; k++) r3d_store<float>(p + 4 * k, get_float(cf));
        break;
      case R3D_MT_STRING: {
        char text[R3D_CFILE_TEXT_MAX + 1];
        const size_t n = get_text(cf, text);
        char* copy = nullptr;
        // An empty text is stored as a null pointer, since the file holds the same single byte for
        // both.
        if (n && !cf->failed) {
          copy = r3d_res_strdup(r3d_cfile_parent(cf), text);
          if (!copy) r3d_cfile_violation(cf, "no memory for a text");
        }
        r3d_store<char*>(p, copy);
        break;
      }
      case R3D_MT_STRUCT:
        if (!record_get(cf, static_cast<const RecordTemplate*>(m.sub), p, depth + 1)) return false;
        break;
      default: break;
    }
  }
  return !cf->failed;
}

// Passes over at most length bytes, held to what the chunk and the file still have. A negative
// chunk_left means no chunk limit applies. The counters are updated here because the skip does not
// go through r3d_cfile_read_bytes.
int32_t bin_skip(ChunkFile* cf, uint32_t length) {
  if (cf->failed || length == 0) return 0;
  int64_t n = length;
  if (cf->chunk_left >= 0 && n > cf->chunk_left) n = cf->chunk_left;
  const int64_t left = r3d_cfile_bytes_left(cf);
  if (n > left) n = left;
  if (n > 0 && r3d_fs_skip(long(n), cf->file) != 0) {
    r3d_cfile_violation(cf, "cannot pass over chunk %u", unsigned(cf->chunk_id));
    return 0;
  }
  cf->bytes_done += n;
  if (cf->chunk_left >= 0) cf->chunk_left -= n;
  return 0;
}

// Returns the chunk id, or -1 at the end of the file or on a violation; cf->failed tells the two
// apart. The rest of the previous chunk is passed over first, so a caller may leave contents
// unread.
int32_t bin_header_read(ChunkFile* cf, uint32_t* length) {
  *length = 0;
  if (cf->failed) return -1;
  if (cf->chunk_left > 0) bin_skip(cf, uint32_t(cf->chunk_left));
  // The header lies outside any chunk, so the limit is lifted until the new chunk begins.
  cf->chunk_left = -1;
  uint8_t b[8];
  const size_t got = r3d_fs_read(b, 1, 8, cf->file);
  cf->bytes_done += int64_t(got);
  // No bytes at all is the regular end of the file; one to seven bytes is a header cut short.
  if (got == 0) return -1;
  if (got < 8) {
    r3d_cfile_violation(cf, "the file ends inside a chunk header");
    return -1;
  }
  const uint32_t id = be32(b);
  const uint32_t len = be32(b + 4);
  // The id is returned as int32_t, so a larger one would turn negative and could be taken for the
  // -1 of a failure.
  if (id > uint32_t(INT32_MAX)) {
    r3d_cfile_violation(cf, "bad chunk id 0x%08x", unsigned(id));
    return -1;
  }
  if (int64_t(len) > r3d_cfile_bytes_left(cf)) {
    r3d_cfile_violation(cf, "chunk %u: length %u, the file has %lld bytes left", unsigned(id), unsigned(len),
                        static_cast<long long>(r3d_cfile_bytes_left(cf)));
    return -1;
  }
  r3d_cfile_chunk_begin_read(cf, id, len);
  *length = len;
  return int32_t(id);
}

// Each counted item takes at least one byte of the chunk (and of the file).
uint32_t bin_count_read(ChunkFile* cf) {
  const uint32_t n = get4(cf);
  if (cf->failed) return 0;
  // The tighter of the two limits applies. With 6 bytes left in the chunk, a count of 10 is
  // refused before a caller can size anything by it.
  int64_t room = r3d_cfile_bytes_left(cf);
  if (cf->chunk_left >= 0 && cf->chunk_left < room) room = cf->chunk_left;
  if (int64_t(n) > room) {
    r3d_cfile_violation(cf, "chunk %u: count %u, the chunk has %lld bytes left", unsigned(cf->chunk_id), unsigned(n),
                        static_cast<long long>(room));
    return 0;
  }
  return n;
}

int32_t bin_record_read(ChunkFile* cf, const RecordTemplate* tmpl, void* record) {
  return record_get(cf, tmpl, static_cast<uint8_t*>(record), 0) ? 1 : 0;
}

// Reads what bin_block_write stored. On entry capacity holds the room in buffer, on success the
// units read; it is zeroed at once so that every failure leaves 0. Returns null on failure.
void* bin_block_read(ChunkFile* cf, void* buffer, uint32_t* capacity, uint32_t unit, uint32_t class_id) {
  const uint32_t have = capacity ? *capacity : 0;
  if (capacity) *capacity = 0;
  const uint32_t units = get4(cf);
  const uint32_t file_unit = get4(cf);
  if (cf->failed) return nullptr;
  if (file_unit != unit) {
    r3d_cfile_violation(cf, "chunk %u: unit size %u, expected %u", unsigned(cf->chunk_id), unsigned(file_unit),
                        unsigned(unit));
    return nullptr;
  }
  // Widened before multiplying, since the product of two 32-bit numbers may not fit in 32 bits.
  const uint64_t bytes = uint64_t(units) * unit;
  int64_t room = r3d_cfile_bytes_left(cf);
  if (cf->chunk_left >= 0 && cf->chunk_left < room) room = cf->chunk_left;
  if (bytes > uint64_t(room)) {
    r3d_cfile_violation(cf, "chunk %u: a block of %llu bytes does not fit the chunk (%lld left)",
                        unsigned(cf->chunk_id), static_cast<unsigned long long>(bytes), static_cast<long long>(room));
    return nullptr;
  }
  uint8_t* out = r3d_cfile_block_target(cf, buffer, units, have, bytes, class_id);
  if (!out) return nullptr;
  if (!r3d_cfile_read_bytes(cf, out, size_t(bytes))) {
    // Only a block obtained here is released; a buffer passed in stays the caller's.
    if (!buffer) r3d_res_free(out);
    return nullptr;
  }
  // The data was read as it lies in the file, so each unit is turned to native order in place.
  if constexpr (std::endian::native == std::endian::little) r3d_swap_block(out, units, unit);
  if (capacity) *capacity = units;
  return out;
}

// The buffer needs room for R3D_CFILE_TEXT_MAX + 1 characters.
char* bin_name_read(ChunkFile* cf, char* buffer) {
  get_text(cf, buffer);
  return buffer;
}

}  // namespace

// The entries are matched by position, so their order must follow the fields of ChunkFileOps. The
// size functions work in both directions and stand in both tables.
const ChunkFileOps g_r3d_cfile_binary_read = {
    nullptr,
    bin_skip,
    r3d_cfile_no_header_write,
    bin_header_read,
    r3d_cfile_no_count_write,
    bin_count_read,
    bin_count_size,
    r3d_cfile_no_record_write,
    bin_record_read,
    bin_record_size,
    r3d_cfile_no_block_write,
    bin_block_read,
    bin_block_size,
    r3d_cfile_no_name_write,
    bin_name_read,
    bin_name_size,
};

const ChunkFileOps g_r3d_cfile_binary_write = {
    nullptr,
    r3d_cfile_nop2,
    bin_header_write,
    r3d_cfile_no_header_read,
    bin_count_write,
    r3d_cfile_no_count_read,
    bin_count_size,
    bin_record_write,
    r3d_cfile_no_record_read,
    bin_record_size,
    bin_block_write,
    r3d_cfile_no_block_read,
    bin_block_size,
    bin_name_write,
    r3d_cfile_no_name_read,
    bin_name_size,
};
