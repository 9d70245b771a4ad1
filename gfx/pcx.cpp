// PCX pictures and raw palettes: header checks, the two run-length decoders, the readers
// for the resource table, and the PcxImage loader, creator, writer and encoder.
#include "gfx/pcx.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx/file_error.h"
#include "gfx/iff.h"
#include "platform/os_system.h"

// Reads PCX files into pixels and palettes, and encodes pixels back into PCX files. The PCX
// loaders share one path: the whole file is read into memory, its header is checked against the
// file's length, the run-length data is decoded, and the palette is taken from the last 768 bytes.
// Results go into a block the caller supplies or into a heap-allocated PcxImage, whose flags tell
// whether its data is encoded and whether its palette is borrowed. Failures are recorded through
// gfx_file_fail, whose false result many functions return directly, while the file buffer is freed
// on success and failure alike.
uint8_t g_pcx_log = 1;

// Built from single bytes, so neither the host's byte order nor the pointer's alignment matters:
// 0x3F 0x01 reads as 319.
static uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }

static void set_le16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v & 0xFF);
  p[1] = uint8_t((v >> 8) & 0xFF);
}

// Declared separately because the format attribute cannot follow the parameter list of a
// definition. It lets the compiler check the arguments against the format string.
static void pcx_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void pcx_log(const char* format, ...) {
  if (!g_pcx_log) return;
  char line[600];
  va_list args;
  va_start(args, format);
  // Longer messages are cut to 599 characters plus the terminator.
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  os_debug_output(line);
}

// ---- Header -----------------------------------------------------------------------------

// What a checked header says about the file.
struct PcxLayout {
  int32_t width;
  int32_t height;
  // May exceed the width; the surplus bytes at the end of a row are decoded but not stored.
  int32_t bytes_per_line;
  size_t data_length;  // bytes between the header and the 769-byte trailer
};

// Checks the header's sizes against each other and against the file's length.
static bool pcx_check_header(const char* path, const uint8_t* header, size_t file_size, PcxLayout* out) {
  // Both length tests come before the fields are read, so a caller may pass a partly filled header
  // as long as file_size tells how little there is. They also keep the subtraction for data_length
  // from wrapping.
  if (file_size < size_t(PCX_HEADER_SIZE))
    return gfx_file_fail(path, "too short for a PCX header (%zu bytes)", file_size);
  if (file_size < size_t(PCX_HEADER_SIZE + PCX_TRAILER_BYTES))
    return gfx_file_fail(path, "too short for pixel data and the %d-byte palette (%zu bytes)", PCX_TRAILER_BYTES,
                         file_size);
  // The limits are signed 16-bit values, so FF FF reads as -1. They are also inclusive, hence the
  // + 1 below: 0..319 is 320 pixels wide.
  int32_t x_min = int16_t(le16(header + PCX_OFS_X_MIN));
  int32_t y_min = int16_t(le16(header + PCX_OFS_Y_MIN));
  int32_t x_max = int16_t(le16(header + PCX_OFS_X_MAX));
  int32_t y_max = int16_t(le16(header + PCX_OFS_Y_MAX));
  int32_t width = x_max - x_min + 1;
  int32_t height = y_max - y_min + 1;
  if (width < 1 || height < 1)
    return gfx_file_fail(path, "header gives no picture (x %d..%d, y %d..%d)", x_min, x_max, y_min, y_max);
  if (width > PCX_SIDE_MAX || height > PCX_SIDE_MAX)
    return gfx_file_fail(path, "picture of %d x %d is larger than %d pixels a side", width, height, PCX_SIDE_MAX);
  int32_t bytes_per_line = int32_t(le16(header + PCX_OFS_BYTES_PER_LINE));
  // pcx_decode relies on the same relation and rejects a row shorter than the width.
  if (bytes_per_line < width)
    return gfx_file_fail(path, "bytes per line %d is less than the width %d", bytes_per_line, width);
  size_t data_length = file_size - size_t(PCX_HEADER_SIZE + PCX_TRAILER_BYTES);
  // Every two bytes of run-length data give at most 63 pixels.
  int64_t most = int64_t(data_length / 2) * 63 + int64_t(data_length & 1);
  // An upper bound that refuses impossible sizes before pixel memory is allocated. A 320 x 200
  // picture without padding has 64000 pixels: 2031 data bytes give at most 1015 * 63 + 1 = 63946
  // and fail, 2032 give 64008 and pass. Passing does not prove the data suffices, so the decoder
  // can still run out.
  if (int64_t(bytes_per_line) * height > most)
    return gfx_file_fail(path,
                         "picture of %d x %d (%d bytes per line) needs more pixel data than the file's %zu bytes hold",
                         width, height, bytes_per_line, data_length);
  *out = PcxLayout{width, height, bytes_per_line, data_length};
  return true;
}

// A whole file with its checked header.
struct PcxFile {
  // Owned by the caller once pcx_open succeeds, and released with std::free.
  uint8_t* bytes;
  size_t size;
  PcxLayout layout;
};

// On failure nothing is left to free, so callers can return at once.
static bool pcx_open(const char* path, PcxFile* file) {
  file->bytes = gfx_read_whole_file(path, PCX_FILE_MAX, &file->size);
  if (!file->bytes) return false;
  if (!pcx_check_header(path, file->bytes, file->size, &file->layout)) {
    std::free(file->bytes);
    file->bytes = nullptr;
    return false;
  }
  return true;
}

static const uint8_t* pcx_pixel_data(const PcxFile* file) { return file->bytes + PCX_HEADER_SIZE; }
// Counted from the end of the file, because the length of the pixel data is known only after
// decoding. The length check in pcx_check_header keeps this pointer inside the buffer.
static const uint8_t* pcx_palette_data(const PcxFile* file) { return file->bytes + file->size - PCX_PALETTE_BYTES; }

// Decodes with the chosen decoder; reports data that ends early.
static bool pcx_decode_file(const char* path, const PcxFile* file, uint8_t* pixels, bool cut_runs, int64_t* used) {
  const PcxLayout& l = file->layout;
  int64_t n = cut_runs
                  ? pcx_decode_rows(pcx_pixel_data(file), l.data_length, pixels, l.width, l.height, l.bytes_per_line)
                  : pcx_decode_stream(pcx_pixel_data(file), l.data_length, pixels, l.width, l.height, l.bytes_per_line);
  // *used is left untouched when decoding fails.
  if (n < 0)
    return gfx_file_fail(path, "pixel data ends before the %d x %d pixels are filled (file cut short?)", l.width,
                         l.height);
  if (used) *used = n;
  return true;
}

// Spreads 768 bytes of triples into the red, green and blue bytes of a Palette.
static void pcx_expand_palette(const uint8_t* rgb, Palette* palette) { palette_expand_rgb(rgb, palette, 256); }

// ---- Run-length coding -----------------------------------------------------------------

static int64_t pcx_decode(const uint8_t* data, size_t length, uint8_t* pixels, int32_t width, int32_t height,
                          int32_t bytes_per_line, bool cut_runs) {
  // A row length of at least 1 guarantees that the inner loop below makes progress on each turn.
  if (width <= 0 || height <= 0 || bytes_per_line < width) return -1;
  size_t pos = 0;
  int32_t x = 0;
  int32_t y = 0;
  // With null pixels the data is only walked through, which still shows whether it is complete.
  uint8_t* row = pixels;
  while (y < height) {
    if (pos >= length) return -1;
    uint8_t value = data[pos++];
    int32_t count = 1;
    // Two set top bits mark a count in the low six bits, followed by the value: C5 07 stands for
    // five 7s. A count of zero consumes both bytes and produces nothing. Other bytes are single
    // pixels.
    if ((value & 0xC0) == 0xC0) {
      count = value & 0x3F;
      if (pos >= length) return -1;
      value = data[pos++];
    }
    while (count > 0) {
      // Take as much of the run as the current row still holds. With 8 bytes per line, x = 5 and a
      // run of 10, n is 3; the remaining 7 are dropped when cut_runs is set, and otherwise fill
      // the start of the next row.
      int32_t n = count < bytes_per_line - x ? count : bytes_per_line - x;
      // Stores just the part left of the width: for width 5, x = 4 and n = 2, one byte is written
      // and the other is padding.
      if (row && x < width) memset(row + x, value, size_t(n < width - x ? n : width - x));
      x += n;
      count -= n;
      if (x == bytes_per_line) {
        x = 0;
        ++y;
        // Advances by the width rather than bytes_per_line, so the decoded rows are packed without
        // gaps.
        if (row) row += width;
        // The height test matters in stream mode too: a run reaching past the last row would
        // otherwise be written beyond the pixel buffer.
        if (cut_runs || y == height) break;
      }
    }
  }
  // The offset of the first unread byte, which pcx_load uses to find the marker.
  return int64_t(pos);
}

int64_t pcx_decode_rows(const uint8_t* data, size_t length, uint8_t* pixels, int32_t width, int32_t height,
                        int32_t bytes_per_line) {
  return pcx_decode(data, length, pixels, width, height, bytes_per_line, true);
}

int64_t pcx_decode_stream(const uint8_t* data, size_t length, uint8_t* pixels, int32_t width, int32_t height,
                          int32_t bytes_per_line) {
  return pcx_decode(data, length, pixels, width, height, bytes_per_line, false);
}

// The caller provides 2 * width bytes, the worst case when no neighbouring pixels match. Runs stop
// at 63 because the count has six bits. The row 7 7 7 200 5 becomes C3 07 C1 C8 05.
int32_t pcx_encode_row(const uint8_t* row, int32_t width, uint8_t* out) {
  int32_t n = 0;
  for (int32_t x = 0; x < width;) {
    uint8_t value = row[x];
    int32_t count = 1;
    while (count < 63 && x + count < width && row[x + count] == value) ++count;
    if (count >= 2) {
      out[n++] = uint8_t(0xC0 | count);
      out[n++] = value;
    } else if (value < 64) {
      out[n++] = value;
    } else {
      // A bare byte of 0xC0 or more would be read back as a count, so it needs a run of one. The
      // encoder wraps values from 64 up in the same way.
      out[n++] = 0xC1;
      out[n++] = value;
    }
    x += count;
  }
  return n;
}

// ---- Readers for the resource table -----------------------------------------------------

int32_t pcx_picture_size(const char* path) {
  FILE* f = path ? fopen(path, "rb") : nullptr;
  if (!f) {
    gfx_file_fail(path, "cannot open (%s)", path ? strerror(errno) : "no file name");
    return 0;
  }
  uint8_t header[PCX_HEADER_SIZE];
  size_t got = fread(header, 1, sizeof header, f);
  long length = -1;
  if (fseek(f, 0, SEEK_END) == 0) length = ftell(f);
  fclose(f);
  if (length < 0) {
    gfx_file_fail(path, "cannot read (not a seekable file)");
    return 0;
  }
  PcxLayout layout;
  // After a short read the byte count stands in for the file length, so the check fails before it
  // touches the unfilled part of the header.
  if (!pcx_check_header(path, header, got < sizeof header ? got : size_t(length), &layout)) return 0;
  // The same sum as `need` in pcx_load_picture: a Picture followed directly by its pixels.
  return layout.width * layout.height + int32_t(sizeof(Picture));
}

void* pcx_load_picture(const char* path, void* block, int32_t capacity, int32_t* size_out) {
  // The Picture structure is placed at the very start of the block, so the block must suit its
  // alignment.
  if (!block || reinterpret_cast<uintptr_t>(block) % alignof(Picture) != 0) {
    gfx_file_fail(path, "no block, or a block not aligned for a picture");
    return nullptr;
  }
  PcxFile file;
  if (!pcx_open(path, &file)) return nullptr;
  const PcxLayout& l = file.layout;
  int64_t need = int64_t(l.width) * l.height + int64_t(sizeof(Picture));
  bool ok = need <= capacity;
  if (!ok) {
    gfx_file_fail(path, "picture of %d x %d needs %lld bytes, the block holds %d", l.width, l.height,
                  static_cast<long long>(need), capacity);
  }
  uint8_t* pixels = static_cast<uint8_t*>(block) + sizeof(Picture);
  // Runs are cut at row ends here, whereas pcx_load lets them carry on, so a file with runs
  // crossing rows decodes differently through the two.
  if (ok) ok = pcx_decode_file(path, &file, pixels, true, nullptr);
  if (ok) {
    // The structure is filled in only after decoding succeeds, though a failed decode may already
    // have overwritten pixel bytes. Its pixel pointer refers into this same block, so copying the
    // block elsewhere leaves that pointer aimed at the old place.
    Picture* picture = static_cast<Picture*>(block);
    *picture = Picture{pixels, int16_t(l.width), int16_t(l.height), 0, 0};
    if (size_out) *size_out = int32_t(need);
  }
  std::free(file.bytes);
  return ok ? block : nullptr;
}

int32_t pcx_palette_size(const char*) { return PALETTE_BYTES; }

void* pcx_load_palette(const char* path, void* palette, int32_t capacity, int32_t* size_out) {
  if (!palette || capacity < PALETTE_BYTES) {
    gfx_file_fail(path, "no palette block of %d bytes", PALETTE_BYTES);
    return nullptr;
  }
  PcxFile file;
  if (!pcx_open(path, &file)) return nullptr;
  // The pixel data is run through (not stored) so that a cut-short file, whose last 768
  // bytes are not its palette, is refused.
  bool ok = pcx_decode_file(path, &file, nullptr, false, nullptr);
  if (ok) {
    pcx_expand_palette(pcx_palette_data(&file), static_cast<Palette*>(palette));
    if (size_out) *size_out = PALETTE_BYTES;
  }
  std::free(file.bytes);
  return ok ? palette : nullptr;
}

// Works like pcx_load_picture but with separate pixel storage. On failure *picture and *palette
// stay unchanged, while the pixel buffer may be partly filled. A null palette skips the palette.
bool pcx_read(const char* path, Picture* picture, Palette* palette, uint8_t* pixels, int32_t pixels_capacity) {
  if (!picture || !pixels) return gfx_file_fail(path, "no picture or pixel buffer");
  PcxFile file;
  if (!pcx_open(path, &file)) return false;
  const PcxLayout& l = file.layout;
  int64_t need = int64_t(l.width) * l.height;
  bool ok = need <= pixels_capacity;
  if (!ok) {
    gfx_file_fail(path, "picture of %d x %d needs %lld bytes, the buffer holds %d", l.width, l.height,
                  static_cast<long long>(need), pixels_capacity);
  }
  if (ok) ok = pcx_decode_file(path, &file, pixels, true, nullptr);
  if (ok) {
    *picture = Picture{pixels, int16_t(l.width), int16_t(l.height), 0, 0};
    if (palette) pcx_expand_palette(pcx_palette_data(&file), palette);
  }
  std::free(file.bytes);
  return ok;
}

int32_t pal_raw_size(const char*) { return PALETTE_BYTES; }

void* palette_load_raw(const char* path, void* buffer, int32_t capacity, int32_t* size_out) {
  if (!buffer || capacity < PAL_RAW_BYTES) {
    gfx_file_fail(path, "no buffer of %d bytes for a raw palette", PAL_RAW_BYTES);
    return nullptr;
  }
  size_t size = 0;
  uint8_t* bytes = gfx_read_whole_file(path, PCX_FILE_MAX, &size);
  if (!bytes) return nullptr;
  // A raw palette has no header to check, so its exact length is the one test applied.
  bool ok = size == size_t(PAL_RAW_BYTES);
  if (ok) {
    memcpy(buffer, bytes, size_t(PAL_RAW_BYTES));
    if (size_out) *size_out = PALETTE_BYTES;
  } else {
    gfx_file_fail(path, "a raw palette holds %d bytes, this file %zu", PAL_RAW_BYTES, size);
  }
  std::free(bytes);
  return ok ? buffer : nullptr;
}

// ---- Images -------------------------------------------------------------------------------

static void pcx_default_header(uint8_t* header) {
  // Fields not set below stay zero. The size fields are left to pcx_header_set_size, which
  // pcx_create calls next.
  memset(header, 0, size_t(PCX_HEADER_SIZE));
  header[PCX_OFS_MANUFACTURER] = 10;
  header[PCX_OFS_VERSION] = 5;
  header[PCX_OFS_ENCODING] = 1;
  header[PCX_OFS_BITS] = 8;
  set_le16(header + PCX_OFS_H_RES, 640);
  set_le16(header + PCX_OFS_V_RES, 480);
  header[PCX_OFS_PLANES] = 1;
}

// Sets the header's limits and bytes per line to a width x height picture at (0, 0).
static void pcx_header_set_size(uint8_t* header, int32_t width, int32_t height) {
  set_le16(header + PCX_OFS_X_MIN, 0);
  set_le16(header + PCX_OFS_Y_MIN, 0);
  // Limits are inclusive, so a width of 320 is stored as 319. Bytes per line equals the width
  // because pcx_encode_row writes no padding.
  set_le16(header + PCX_OFS_X_MAX, uint32_t(width - 1));
  set_le16(header + PCX_OFS_Y_MAX, uint32_t(height - 1));
  set_le16(header + PCX_OFS_BYTES_PER_LINE, uint32_t(width));
}

static bool pcx_size_ok(int32_t width, int32_t height) {
  return width >= 1 && height >= 1 && width <= PCX_SIDE_MAX && height <= PCX_SIDE_MAX;
}

PcxImage* pcx_load(const char* path) {
  pcx_log("pcx: reading %s", path ? path : "(no file name)");
  PcxFile file;
  PcxImage* image = nullptr;
  bool ok = pcx_open(path, &file);
  if (ok) {
    const PcxLayout& l = file.layout;
    size_t pixels = size_t(l.width) * size_t(l.height);
    image = static_cast<PcxImage*>(std::calloc(1, sizeof(PcxImage)));
    uint8_t* data = static_cast<uint8_t*>(std::malloc(pixels));
    uint8_t* palette = static_cast<uint8_t*>(std::malloc(size_t(PCX_PALETTE_BYTES)));
    int64_t used = 0;
    // The three allocations are tested together; on failure the shared cleanup can free them all,
    // since free accepts null.
    ok = image && data && palette;
    if (!ok) gfx_file_fail(path, "out of memory for a %d x %d picture", l.width, l.height);
    if (ok) ok = pcx_decode_file(path, &file, data, false, &used);
    if (ok) {
      // The header is kept as read, including a bytes-per-line value larger than the width,
      // although the pixels are packed. pcx_write_bytes therefore sets the size fields anew.
      memcpy(image->header, file.bytes, size_t(PCX_HEADER_SIZE));
      image->flags = 0;
      image->width = l.width;
      image->height = l.height;
      image->data_length = int32_t(pixels);
      image->data = data;
      // The byte after the pixel data lies inside the file: the data ends before the trailer.
      image->marker = pcx_pixel_data(&file)[used];
      memcpy(palette, pcx_palette_data(&file), size_t(PCX_PALETTE_BYTES));
      image->palette = palette;
      pcx_log("pcx: %s: %d x %d pixels read", path, l.width, l.height);
    } else {
      std::free(data);
      std::free(palette);
      std::free(image);
      image = nullptr;
    }
    std::free(file.bytes);
  }
  if (!image) pcx_log("pcx: error: %s", gfx_file_error());
  return image;
}

PcxImage* pcx_create(const PcxImage* templ, uint32_t flags, const uint8_t* pixels, int32_t width, int32_t height,
                     uint8_t* palette) {
  if (!pixels || !pcx_size_ok(width, height)) {
    gfx_file_fail("pcx_create", "no pixels, or a size of %d x %d outside 1..%d", width, height, PCX_SIDE_MAX);
    return nullptr;
  }
  PcxImage* image = static_cast<PcxImage*>(std::calloc(1, sizeof(PcxImage)));
  if (!image) {
    gfx_file_fail("pcx_create", "out of memory");
    return nullptr;
  }
  if (templ)
    memcpy(image->header, templ->header, size_t(PCX_HEADER_SIZE));
  else
    pcx_default_header(image->header);
  // Must follow the template copy, which brings in the template's own size.
  pcx_header_set_size(image->header, width, height);
  image->width = width;
  image->height = height;
  // The palette pointer is stored, not copied, so the caller's palette must outlive the image. The
  // borrowed flag makes pcx_free leave it alone.
  image->flags = flags | PCX_FLAG_CREATED | PCX_FLAG_BORROWED_PALETTE;
  image->palette = palette;
  image->marker = PCX_PALETTE_MARKER;
  size_t total = size_t(width) * size_t(height);
  if (!(flags & PCX_FLAG_ENCODED)) {
    image->data = static_cast<uint8_t*>(std::malloc(total));
    if (!image->data) {
      std::free(image);
      gfx_file_fail("pcx_create", "out of memory");
      return nullptr;
    }
    memcpy(image->data, pixels, total);
    image->data_length = int32_t(total);
    return image;
  }
  // Encoded: the buffer starts at half the pixel count and grows by ten bytes a row
  // whenever the next row might not fit (a row needs at most two bytes a pixel).
  size_t row_most = 2 * size_t(width);
  // Room for one worst-case row is the minimum: a 4 x 1 picture has half its pixel count at 2 but
  // starts with 8. A 100 x 50 picture starts with 2500 bytes and grows by 500 once fewer than 200
  // are free.
  size_t capacity = total / 2 > row_most ? total / 2 : row_most;
  size_t used = 0;
  uint8_t* buffer = static_cast<uint8_t*>(std::malloc(capacity));
  for (int32_t y = 0; buffer && y < height; ++y) {
    while (capacity - used < row_most) {
      size_t grow = 10 * size_t(height) > row_most ? 10 * size_t(height) : row_most;
      // The result goes into a separate pointer because a failed realloc keeps the old block,
      // which must still be freed.
      uint8_t* bigger = static_cast<uint8_t*>(std::realloc(buffer, capacity + grow));
      if (!bigger) {
        std::free(buffer);
        buffer = nullptr;
        break;
      }
      buffer = bigger;
      capacity += grow;
    }
    if (buffer) used += size_t(pcx_encode_row(pixels + size_t(y) * size_t(width), width, buffer + used));
  }
  if (!buffer) {
    std::free(image);
    gfx_file_fail("pcx_create", "out of memory");
    return nullptr;
  }
  // Trims the spare room. If that fails, the larger buffer is still valid and is kept.
  uint8_t* fitted = static_cast<uint8_t*>(std::realloc(buffer, used ? used : 1));
  image->data = fitted ? fitted : buffer;
  // For an encoded image this is the run-length size, not the pixel count.
  image->data_length = int32_t(used);
  return image;
}

// The copy owns its pixels and palette whatever the source's flags say, so either image can be
// freed first.
PcxImage* pcx_clone(const PcxImage* image) {
  if (!image || !image->data || !pcx_size_ok(image->width, image->height)) {
    gfx_file_fail("pcx_clone", "no image, or an image without pixels");
    return nullptr;
  }
  size_t total = size_t(image->width) * size_t(image->height);
  PcxImage* copy = static_cast<PcxImage*>(std::calloc(1, sizeof(PcxImage)));
  uint8_t* data = static_cast<uint8_t*>(std::malloc(total));
  uint8_t* palette = static_cast<uint8_t*>(std::calloc(1, size_t(PCX_PALETTE_BYTES)));
  bool ok = copy && data && palette;
  if (!ok) gfx_file_fail("pcx_clone", "out of memory");
  if (ok && (image->flags & PCX_FLAG_ENCODED)) {
    // An encoded image is decoded back to plain pixels.
    ok = pcx_decode_stream(image->data, size_t(image->data_length), data, image->width, image->height, image->width) >=
         0;
    if (!ok) gfx_file_fail("pcx_clone", "run-length data ends before the %d x %d pixels", image->width, image->height);
  } else if (ok) {
    // The copy below reads width * height bytes, so a source holding fewer is refused.
    if (int64_t(image->data_length) < int64_t(total)) {
      ok = gfx_file_fail("pcx_clone", "image holds %d bytes, not %zu", image->data_length, total);
    } else {
      memcpy(data, image->data, total);
    }
  }
  if (!ok) {
    std::free(copy);
    std::free(data);
    std::free(palette);
    return nullptr;
  }
  memcpy(copy->header, image->header, size_t(PCX_HEADER_SIZE));
  copy->flags = 0;
  copy->width = image->width;
  copy->height = image->height;
  copy->data_length = int32_t(total);
  copy->data = data;
  // Without a source palette the copy keeps the zeroed one allocated above.
  if (image->palette) memcpy(palette, image->palette, size_t(PCX_PALETTE_BYTES));
  copy->palette = palette;
  copy->marker = image->marker;
  return copy;
}

// Writes the image's bytes to an open file.
static bool pcx_write_bytes(FILE* f, const PcxImage* image) {
  uint8_t header[PCX_HEADER_SIZE];
  // Works on a copy because the image is const and the size fields are about to be replaced.
  memcpy(header, image->header, sizeof header);
  pcx_header_set_size(header, image->width, image->height);
  if (fwrite(header, 1, sizeof header, f) != sizeof header) return false;
  if (image->flags & PCX_FLAG_ENCODED) {
    size_t n = size_t(image->data_length);
    if (fwrite(image->data, 1, n, f) != n) return false;
  } else {
    // Holds one row at its worst-case encoded size of two bytes a pixel.
    uint8_t* row = static_cast<uint8_t*>(std::malloc(2 * size_t(image->width)));
    if (!row) return false;
    bool ok = true;
    for (int32_t y = 0; ok && y < image->height; ++y) {
      size_t n = size_t(pcx_encode_row(image->data + size_t(y) * size_t(image->width), image->width, row));
      ok = fwrite(row, 1, n, f) == n;
    }
    std::free(row);
    if (!ok) return false;
  }
  // The marker and the 768 palette bytes form the trailer that the readers measure from the end of
  // the file. An image without a palette gets zeros, so the trailer keeps its length.
  if (fputc(image->marker, f) == EOF) return false;
  static const uint8_t k_no_palette[PCX_PALETTE_BYTES] = {};
  const uint8_t* palette = image->palette ? image->palette : k_no_palette;
  return fwrite(palette, 1, size_t(PCX_PALETTE_BYTES), f) == size_t(PCX_PALETTE_BYTES);
}

bool pcx_write(const char* path, const PcxImage* image) {
  if (!path) return gfx_file_fail(path, "no file name given");
  if (!image || !image->data || !pcx_size_ok(image->width, image->height) || image->data_length < 0)
    return gfx_file_fail(path, "no image, or an image without pixels, to write");
  if (!(image->flags & PCX_FLAG_ENCODED) && int64_t(image->data_length) < int64_t(image->width) * image->height)
    return gfx_file_fail(path, "image holds %d bytes, fewer than its %d x %d pixels", image->data_length, image->width,
                         image->height);
  char temp[4096];
  // Writing goes to a neighbouring temporary file, and path is replaced only by the rename after a
  // complete write and close. A failed write thus leaves an existing file as it was.
  int n = snprintf(temp, sizeof temp, "%s.tmp", path);
  if (n < 0 || size_t(n) >= sizeof temp) return gfx_file_fail(path, "file name too long");
  FILE* f = fopen(temp, "wb");
  if (!f) return gfx_file_fail(path, "cannot create %s (%s)", temp, strerror(errno));
  bool ok = pcx_write_bytes(f, image);
  // Saved before fclose and remove, which may change errno.
  int write_errno = errno;
  // Closing flushes buffered bytes, so a full disk may show up only here.
  if (fclose(f) != 0) ok = false;
  if (ok && rename(temp, path) != 0) {
    write_errno = errno;
    ok = false;
  }
  if (!ok) {
    remove(temp);
    return gfx_file_fail(path, "write failed (%s)", strerror(write_errno));
  }
  return true;
}

void pcx_free(PcxImage* image) {
  if (!image) return;
  std::free(image->data);
  if (!(image->flags & PCX_FLAG_BORROWED_PALETTE)) std::free(image->palette);
  std::free(image);
}
