// IFF pictures and colour maps: FORM checks, the chunk reader, BMHD/GRAB fields and the
// uncompressed and ByteRun1 body decoders.
#include "gfx/iff.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "gfx/file_error.h"

const char k_iff_picture_form[5] = "PBM ";
const char k_iff_palette_form[5] = "ILBM";

// Chunk data of the chunk being read, and the scratch block of iff_picture_size.
static uint8_t s_chunk[IFF_CHUNK_MAX];
alignas(Picture) static uint8_t s_scratch[sizeof(Picture) + IFF_PICTURE_MAX_PIXELS];

static uint32_t be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }

static bool id_is(const uint8_t* id, const char* name) { return memcmp(id, name, 4) == 0; }

// Four identifier bytes as printable text for messages.
static void id_text(const uint8_t* id, char out[5]) {
  for (int i = 0; i < 4; ++i) out[i] = (id[i] >= 32 && id[i] < 127) ? char(id[i]) : '?';
  out[4] = '\0';
}

int32_t iff_read_chunk(FILE* file, uint8_t header[8], uint8_t* data, uint32_t capacity) {
  size_t got = fread(header, 1, 8, file);
  if (got == 0 && !ferror(file)) return IFF_CHUNK_END;
  if (got != 8) return IFF_CHUNK_CUT;
  uint32_t size = (uint32_t(header[5]) << 16) | (uint32_t(header[6]) << 8) | header[7];
  uint32_t padded = iff_padded_size(size);
  if (padded <= capacity) {
    if (fread(data, 1, padded, file) != padded) return IFF_CHUNK_CUT;
    return int32_t(size);
  }
  // Too large to hold: read past it, so that a cut-short chunk is still noticed.
  uint8_t skip[4096];
  for (uint32_t left = padded; left > 0;) {
    size_t step = left < sizeof skip ? left : sizeof skip;
    if (fread(skip, 1, step, file) != step) return IFF_CHUNK_CUT;
    left -= uint32_t(step);
  }
  return int32_t(size);
}

uint8_t iff_read_bmhd(const uint8_t* data, Picture* picture) {
  picture->width = int16_t(be16(data));
  picture->height = int16_t(be16(data + 2));
  return data[10];
}

void iff_read_grab(const uint8_t* data, Picture* picture) {
  picture->hot_x = int16_t(be16(data));
  picture->hot_y = int16_t(be16(data + 2));
}

// Writes body bytes into the picture in order, dropping each odd-width row's pad byte.
// Stops (returns false) once all width x height pixels are written.
struct RowWriter {
  uint8_t* out;
  int32_t width;
  int32_t row_bytes;  // width rounded up to even
  int32_t x;          // position in the current row of row_bytes
  int32_t rows_left;
};

static RowWriter row_writer(uint8_t* pixels, const Picture* picture) {
  int32_t w = picture->width;
  return RowWriter{pixels, w, w + (w & 1), 0, picture->height};
}

// Puts count copies of value (or count bytes from src when src is set). Returns false
// when the picture is full.
static bool row_put(RowWriter* rw, const uint8_t* src, uint8_t value, int32_t count) {
  while (count > 0) {
    if (rw->rows_left <= 0) return false;
    int32_t room = rw->row_bytes - rw->x;
    int32_t n = count < room ? count : room;
    // Of the n bytes, those still left of the width are pixels; the pad byte is dropped.
    int32_t keep = rw->width - rw->x;
    if (keep > n) keep = n;
    if (keep > 0) {
      if (src)
        memcpy(rw->out, src, size_t(keep));
      else
        memset(rw->out, value, size_t(keep));
      rw->out += keep;
    }
    if (src) src += n;
    rw->x += n;
    count -= n;
    if (rw->x == rw->row_bytes) {
      rw->x = 0;
      --rw->rows_left;
    }
  }
  return rw->rows_left > 0;
}

static int32_t picture_pixels(const Picture* picture) { return int32_t(picture->width) * int32_t(picture->height); }

int32_t iff_copy_rows(const uint8_t* data, uint32_t length, uint8_t* pixels, const Picture* picture) {
  if (picture->width <= 0 || picture->height <= 0) return 0;
  RowWriter rw = row_writer(pixels, picture);
  // The last row's pad byte is not needed.
  int64_t needed = int64_t(rw.row_bytes) * picture->height - (rw.row_bytes - rw.width);
  if (int64_t(length) < needed) return 0;
  row_put(&rw, data, 0, int32_t(needed));
  return picture_pixels(picture);
}

int32_t iff_unpack_rows(const uint8_t* data, uint32_t length, uint8_t* pixels, const Picture* picture) {
  if (picture->width <= 0 || picture->height <= 0) return 0;
  RowWriter rw = row_writer(pixels, picture);
  uint32_t pos = 0;
  while (pos < length) {
    int8_t n = int8_t(data[pos++]);
    bool more;
    if (n >= 0) {
      uint32_t count = uint32_t(n) + 1;
      if (length - pos < count) {
        // A literal run cut by the end of the body: take what there is, then stop.
        row_put(&rw, data + pos, 0, int32_t(length - pos));
        break;
      }
      more = row_put(&rw, data + pos, 0, int32_t(count));
      pos += count;
    } else if (n != -128) {
      if (pos >= length) break;
      more = row_put(&rw, nullptr, data[pos++], 1 - n);
    } else {
      continue;
    }
    if (!more) return picture_pixels(picture);
  }
  // The picture is complete when only the last row's pad byte is missing.
  bool done = rw.rows_left == 0 || (rw.rows_left == 1 && rw.x == rw.width && rw.width != rw.row_bytes);
  return done ? picture_pixels(picture) : 0;
}

void palette_expand_rgb(const uint8_t* rgb, Palette* palette, int32_t count) {
  if (count > 256) count = 256;
  for (int32_t i = 0; i < count; ++i) {
    palette->entries[i].red = rgb[3 * i];
    palette->entries[i].green = rgb[3 * i + 1];
    palette->entries[i].blue = rgb[3 * i + 2];
  }
}

// Opens the file and checks the FORM identifier and the form type.
static FILE* open_form(const char* path, const char* form_type) {
  FILE* f = gfx_open_file(path);
  if (!f) return nullptr;
  uint8_t head[12];
  size_t got = fread(head, 1, sizeof head, f);
  char text[5];
  if (got != sizeof head) {
    gfx_file_fail(path, "too short for an IFF FORM header (%zu bytes)", got);
  } else if (!id_is(head, "FORM")) {
    id_text(head, text);
    gfx_file_fail(path, "not an IFF file (starts with \"%s\", not \"FORM\")", text);
  } else if (!id_is(head + 8, form_type)) {
    id_text(head + 8, text);
    gfx_file_fail(path, "IFF form type \"%s\", expected \"%s\"", text, form_type);
  } else {
    return f;
  }
  fclose(f);
  return nullptr;
}

// Reports a chunk cut short, at the file position where the chunk loop stopped.
static bool fail_cut(const char* path, FILE* f) {
  return gfx_file_fail(path, "IFF chunk cut short by the end of the file (at byte %ld)", ftell(f));
}

// The chunk loop of a picture: BMHD, BODY and GRAB into pic and pixels. False (with the
// failure recorded) on any fault; *count gets the pixel count of the BODY.
static bool read_picture_chunks(const char* path, FILE* f, Picture* pic, int32_t capacity, int32_t* count) {
  bool have_bmhd = false;
  bool have_body = false;
  uint8_t compression = 0;
  for (;;) {
    uint8_t header[8];
    int32_t size = iff_read_chunk(f, header, s_chunk, IFF_CHUNK_MAX);
    if (size == IFF_CHUNK_END) break;
    if (size == IFF_CHUNK_CUT) return fail_cut(path, f);
    uint32_t usize = uint32_t(size);
    // A BMHD or GRAB larger than the buffer was passed over, not stored: its fields would
    // be read from the bytes of the chunk before it.
    if ((id_is(header, "BMHD") || id_is(header, "GRAB")) && iff_padded_size(usize) > IFF_CHUNK_MAX) {
      char text[5];
      id_text(header, text);
      return gfx_file_fail(path, "%s chunk of %u bytes is larger than the %u bytes allowed", text, usize,
                           IFF_CHUNK_MAX);
    }
    if (id_is(header, "BMHD")) {
      if (have_body) return gfx_file_fail(path, "BMHD chunk after the BODY chunk");
      if (usize < IFF_BMHD_MIN)
        return gfx_file_fail(path, "BMHD chunk of %u bytes is too short (needs %u)", usize, IFF_BMHD_MIN);
      uint32_t w = be16(s_chunk), h = be16(s_chunk + 2);
      if (w == 0 || h == 0 || w > uint32_t(IFF_SIDE_MAX) || h > uint32_t(IFF_SIDE_MAX) ||
          w * h > uint32_t(IFF_PICTURE_MAX_PIXELS))
        return gfx_file_fail(path, "picture of %u x %u pixels is outside the limits (1..%d pixels, %d a side)", w, h,
                             IFF_PICTURE_MAX_PIXELS, IFF_SIDE_MAX);
      uint32_t need = uint32_t(sizeof(Picture)) + w * h;
      if (need > uint32_t(capacity))
        return gfx_file_fail(path, "picture of %u x %u needs %u bytes, the block holds %d", w, h, need, capacity);
      compression = iff_read_bmhd(s_chunk, pic);
      have_bmhd = true;
    } else if (id_is(header, "BODY")) {
      if (!have_bmhd) return gfx_file_fail(path, "BODY chunk before the BMHD chunk");
      if (iff_padded_size(usize) > IFF_CHUNK_MAX)
        return gfx_file_fail(path, "BODY chunk of %u bytes is larger than the %u bytes allowed", usize, IFF_CHUNK_MAX);
      *count = compression ? iff_unpack_rows(s_chunk, usize, pic->pixels, pic)
                           : iff_copy_rows(s_chunk, usize, pic->pixels, pic);
      if (*count == 0)
        return gfx_file_fail(path, "%s BODY of %u bytes holds fewer than the %d x %d pixels",
                             compression ? "ByteRun1" : "uncompressed", usize, pic->width, pic->height);
      have_body = true;
    } else if (id_is(header, "GRAB")) {
      if (usize < IFF_GRAB_MIN)
        return gfx_file_fail(path, "GRAB chunk of %u bytes is too short (needs %u)", usize, IFF_GRAB_MIN);
      iff_read_grab(s_chunk, pic);
    }
  }
  if (!have_body) return gfx_file_fail(path, have_bmhd ? "no BODY chunk" : "no BMHD and no BODY chunk");
  return true;
}

void* iff_load_picture(const char* path, void* block, int32_t capacity, int32_t* size_out) {
  if (!block || reinterpret_cast<uintptr_t>(block) % alignof(Picture) != 0) {
    gfx_file_fail(path, "no block, or a block not aligned for a picture");
    return nullptr;
  }
  FILE* f = open_form(path, k_iff_picture_form);
  if (!f) return nullptr;
  Picture* out = static_cast<Picture*>(block);
  Picture pic = *out;  // the hot spot stays as the block held it unless a GRAB sets it
  pic.pixels = static_cast<uint8_t*>(block) + sizeof(Picture);
  int32_t count = 0;
  bool ok = read_picture_chunks(path, f, &pic, capacity, &count);
  fclose(f);
  if (!ok) return nullptr;
  *out = pic;
  if (size_out) *size_out = count + int32_t(sizeof(Picture));
  return block;
}

int32_t iff_picture_size(const char* path) {
  int32_t size = 0;
  memset(s_scratch, 0, sizeof(Picture));
  if (!iff_load_picture(path, s_scratch, int32_t(sizeof s_scratch), &size)) return 0;
  return size;
}

int32_t iff_palette_size(const char*) { return 1024; }

void* iff_load_palette(const char* path, void* palette, int32_t capacity, int32_t* size_out) {
  if (!palette || capacity < int32_t(sizeof(Palette))) {
    gfx_file_fail(path, "no palette block of %zu bytes", sizeof(Palette));
    return nullptr;
  }
  FILE* f = open_form(path, k_iff_palette_form);
  if (!f) return nullptr;
  // Filled in a copy, so that a file refused half-way leaves the caller's palette alone.
  Palette work;
  memcpy(&work, palette, sizeof work);
  bool have_cmap = false;
  bool ok = true;
  for (;;) {
    uint8_t header[8];
    int32_t size = iff_read_chunk(f, header, s_chunk, IFF_CHUNK_MAX);
    if (size == IFF_CHUNK_END) break;
    if (size == IFF_CHUNK_CUT) {
      ok = fail_cut(path, f);
      break;
    }
    if (!id_is(header, "CMAP")) continue;
    if (iff_padded_size(uint32_t(size)) > IFF_CHUNK_MAX) {
      ok = gfx_file_fail(path, "CMAP chunk of %d bytes is larger than the %u bytes allowed", size, IFF_CHUNK_MAX);
      break;
    }
    palette_expand_rgb(s_chunk, &work, size / 3);
    have_cmap = true;
  }
  fclose(f);
  if (ok && !have_cmap) ok = gfx_file_fail(path, "no CMAP chunk");
  if (!ok) return nullptr;
  memcpy(palette, &work, sizeof work);
  if (size_out) *size_out = int32_t(sizeof(Palette));
  return palette;
}
