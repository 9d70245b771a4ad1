// Pictures and palettes through the game's own readers and writers, plus PNG and an IFF
// writer for authors.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx/file_error.h"
#include "gfx/iff.h"
#include "gfx/pcx.h"
#include "platform/os_headless.h"
#include "tools/swtool/swtool.h"

namespace {

// Returns false so that a reader or writer can report and leave in one statement; err may be null.
bool fail(std::string* err, const std::string& text) {
  if (err) *err = text;
  return false;
}

// A file shorter than 12 bytes still succeeds. The caller must check got before it trusts any byte
// of head.
bool read_head(const std::string& path, uint8_t head[12], size_t* got, long* file_size, std::string* err) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return fail(err, path + ": cannot open the file");
  *got = fread(head, 1, 12, f);
  fseek(f, 0, SEEK_END);
  *file_size = ftell(f);
  fclose(f);
  return true;
}

// A Picture block as the game's loaders fill it: the header, then the pixels, in storage
// aligned for the header.
struct PictureBlock {
  std::vector<uint64_t> storage;
  // Rounds up to whole 64-bit words: 13 bytes take two words, 16 bytes. The block owns the memory,
  // so pointers from bytes() and picture() end with it.
  explicit PictureBlock(int32_t size) : storage(((size_t)size + 7) / 8) {}
  void* bytes() { return storage.data(); }
  Picture* picture() { return reinterpret_cast<Picture*>(storage.data()); }
};

bool read_pcx(const std::string& path, ToolImage* out, std::string* err) {
  int32_t size = pcx_picture_size(path.c_str());
  // The size must be positive before the block is made, since a negative one would turn into a
  // huge size_t.
  if (size <= 0) return fail(err, gfx_file_error());
  PictureBlock block(size);
  if (!pcx_load_picture(path.c_str(), block.bytes(), size, nullptr)) return fail(err, gfx_file_error());
  Picture* p = block.picture();
  Palette pal = {};
  if (!pcx_load_palette(path.c_str(), &pal, sizeof pal, nullptr)) return fail(err, gfx_file_error());
  out->format = "PCX";
  out->width = p->width;
  out->height = p->height;
  // The pixels are copied out because the block is freed on return.
  out->pixels.assign(p->pixels, p->pixels + (size_t)p->width * (size_t)p->height);
  memcpy(out->palette, &pal, sizeof pal);
  out->has_palette = true;
  uint8_t head[PCX_HEADER_SIZE];
  // The plane count comes from a second look at the header. It is extra information: if this read
  // fails, planes keeps its earlier value and the picture still loads.
  if (FILE* f = fopen(path.c_str(), "rb")) {
    if (fread(head, 1, sizeof head, f) == sizeof head) out->planes = head[PCX_OFS_PLANES];
    fclose(f);
  }
  return true;
}

bool read_iff(const std::string& path, const uint8_t head[12], ToolImage* out, std::string* err) {
  Palette pal = {};
  // The form type sits at bytes 8 to 11, after "FORM" and the size. A colour map returns with
  // pixels empty, which is how the writers recognise a palette alone.
  if (memcmp(head + 8, k_iff_palette_form, 4) == 0) {
    if (!iff_load_palette(path.c_str(), &pal, sizeof pal, nullptr)) return fail(err, gfx_file_error());
    out->format = "IFF colour map";
    memcpy(out->palette, &pal, sizeof pal);
    out->has_palette = true;
    return true;
  }
  int32_t size = iff_picture_size(path.c_str());
  if (size <= 0) return fail(err, gfx_file_error());
  PictureBlock block(size);
  if (!iff_load_picture(path.c_str(), block.bytes(), size, nullptr)) return fail(err, gfx_file_error());
  Picture* p = block.picture();
  out->format = "IFF picture";
  out->width = p->width;
  out->height = p->height;
  out->pixels.assign(p->pixels, p->pixels + (size_t)p->width * (size_t)p->height);
  // A picture's colours are optional: a CMAP chunk in the same file gives them.
  gfx_file_error_clear();
  // Failure here is not an error. The colours go through a local palette, so out->palette changes
  // only when the load succeeds.
  if (iff_load_palette(path.c_str(), &pal, sizeof pal, nullptr)) {
    memcpy(out->palette, &pal, sizeof pal);
    out->has_palette = true;
  }
  return true;
}

bool read_raw_palette(const std::string& path, ToolImage* out, std::string* err) {
  uint8_t raw[1024];
  if (!palette_load_raw(path.c_str(), raw, sizeof raw, nullptr)) return fail(err, gfx_file_error());
  out->format = "palette";
  // Spreads three-byte entries over four-byte ones: entry 5 moves from raw bytes 15 to 17 to
  // palette bytes 20 to 22. The fourth byte of each is left alone.
  for (int i = 0; i < 256; i++) {
    out->palette[i * 4 + 0] = raw[i * 3 + 0];
    out->palette[i * 4 + 1] = raw[i * 3 + 1];
    out->palette[i * 4 + 2] = raw[i * 3 + 2];
  }
  out->has_palette = true;
  return true;
}

bool read_png(const std::string& path, ToolImage* out, std::string* err) {
  OsPngImage png;
  if (!os_read_png(path.c_str(), &png, err)) return false;
  if (png.width > PCX_SIDE_MAX || png.height > PCX_SIDE_MAX) return fail(err, path + ": the picture is too large");
  out->format = "PNG";
  out->width = png.width;
  out->height = png.height;
  out->pixels = std::move(png.pixels);
  // A PNG without a palette is marked rgb, and tool_write_image then refuses it for every output
  // type.
  out->rgb = png.palette_count == 0;
  out->has_palette = !out->rgb;
  memcpy(out->palette, png.palette, sizeof out->palette);
  return true;
}

// The reverse of read_raw_palette, dropping each entry's fourth byte. As in the IFF writer, the
// target is replaced only after a complete write and close.
bool write_raw_palette(const std::string& path, const ToolImage& image, std::string* err) {
  uint8_t raw[768];
  for (int i = 0; i < 256; i++)
    for (int c = 0; c < 3; c++) raw[i * 3 + c] = image.palette[i * 4 + c];
  std::string tmp = path + ".tmp";
  FILE* f = fopen(tmp.c_str(), "wb");
  if (!f) return fail(err, path + ": cannot create the file");
  bool ok = fwrite(raw, 1, sizeof raw, f) == sizeof raw;
  ok = fclose(f) == 0 && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    remove(tmp.c_str());
    return fail(err, path + ": cannot write the file");
  }
  return true;
}

}  // namespace

std::string tool_extension(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "maps.old/ship" has no extension, while
  // "out/Ship.PCX" gives ".pcx".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot);
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which a plain char can hold.
  for (char& c : ext) c = (char)tolower((unsigned char)c);
  return ext;
}

// The type is chosen from the content, not from the extension. Whatever out held before is
// discarded, even when the read fails.
bool tool_read_image(const std::string& path, ToolImage* out, std::string* err) {
  *out = ToolImage();
  uint8_t head[12] = {};
  size_t got;
  long size;
  if (!read_head(path, head, &got, &size, err)) return false;
  // Clears any message left by an earlier file, so that what the readers report belongs to this
  // one.
  gfx_file_error_clear();
  static const uint8_t k_png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (got >= 8 && memcmp(head, k_png, 8) == 0) return read_png(path, out, err);
  if (got >= 12 && memcmp(head, "FORM", 4) == 0) return read_iff(path, head, out, err);
  if (got >= 1 && head[0] == 10) return read_pcx(path, out, err);
  // A raw palette has no signature, only a fixed length, so it is tried after the formats that can
  // be told by their first bytes.
  if (size == PAL_RAW_BYTES) return read_raw_palette(path, out, err);
  return fail(err, path + ": not a PCX, IFF, PNG or 768-byte palette file");
}

bool tool_write_image(const std::string& path, const ToolImage& image, std::string* err) {
  std::string ext = tool_extension(path);
  // A palette file needs no pixels, so it is handled before the picture checks and can be taken
  // from a picture or a colour map alike.
  if (ext == ".pal") {
    if (!image.has_palette) return fail(err, path + ": the input has no palette");
    return write_raw_palette(path, image, err);
  }
  // This stands ahead of the empty-pixels test because tool_write_iff accepts a palette alone and
  // writes it as a colour map.
  if ((ext == ".iff" || ext == ".lbm") && !image.rgb) return tool_write_iff(path, image, err);
  if (image.pixels.empty() || image.rgb) return fail(err, path + ": needs an 8-bit picture");
  if (ext == ".png") {
    if (!os_write_png(path.c_str(), image.pixels.data(), image.width, image.width, image.height, image.palette))
      return fail(err, path + ": cannot write the file");
    return true;
  }
  if (ext == ".pcx") {
    uint8_t rgb[768];
    for (int i = 0; i < 256; i++)
      for (int c = 0; c < 3; c++) rgb[i * 3 + c] = image.palette[i * 4 + c];
    PcxImage* pcx = pcx_create(nullptr, PCX_FLAG_ENCODED, image.pixels.data(), image.width, image.height, rgb);
    if (!pcx) return fail(err, path + ": the picture cannot be made into a PCX image");
    // The result is kept so that the image is freed whether or not the write succeeded.
    bool ok = pcx_write(path.c_str(), pcx);
    pcx_free(pcx);
    return ok || fail(err, gfx_file_error());
  }
  return fail(err, path + ": unknown output type (use .pcx, .png, .pal, .iff or .lbm)");
}
