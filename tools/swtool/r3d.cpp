// The 3D library's files in swtool: the chunk tree of any chunk file (either encoding)
// for swtool info, and pixel buffer files to and from pictures for swtool convert.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "r3d/core/r3d.h"
#include "r3d/scene/r3d_module.h"
#include "tools/swtool/swtool.h"

// The library's fatal reports end the tool with the report; warnings are printed (both
// without the library's own prefix).
static const char* text_of(const char* message) {
  // One length serves both comparisons and the cut, so the two prefixes must be equally long.
  const size_t n = strlen(R3D_ERR_FATAL_PREFIX);
  if (strncmp(message, R3D_ERR_FATAL_PREFIX, n) == 0 || strncmp(message, R3D_ERR_WARNING_PREFIX, n) == 0)
    return message + n;
  return message;
}
static void on_warning(const char* message) { fprintf(stderr, "swtool: %s\n", text_of(message)); }
[[noreturn]] static void on_fatal(const char* message) {
  // What was printed so far goes out before the report. The exit also runs the end function that
  // tool_r3d_begin registered, if the library had begun.
  fflush(stdout);
  fprintf(stderr, "swtool: %s\n", text_of(message));
  exit(1);
}
static const ErrorHandler s_handler = {0, on_warning, on_fatal};

static void core_end() { r3d_core_end(); }
static void lib_end() { r3d_lib_end(); }

// Only the first successful call chooses what begins: later calls return true without looking at
// with_module, so a caller that needs the module must come before any that asks for the core
// alone. A failed call leaves begun false and can be tried again.
bool tool_r3d_begin(bool with_module) {
  static bool begun = false;
  if (begun) return true;
  // Set before the begin so that reports made during it arrive here, and again afterwards so that
  // this handler is in force whatever the begin installed.
  r3d_err_handler_set(&s_handler);
  if ((with_module ? r3d_lib_begin() : r3d_core_begin()) != R3D_OK) return false;
  r3d_err_handler_set(&s_handler);
  atexit(with_module ? lib_end : core_end);
  begun = true;
  return true;
}

namespace {

// Always returns false, so that a caller can set the reason and return in one expression; err may
// be null.
bool fail(std::string* err, const std::string& text) {
  if (err) *err = text;
  return false;
}

const char* file_type_name(uint32_t type) {
  switch (type) {
    case 0: return "unknown";
    case 1: return "scene nodes";
    case 2: return "pixel buffers";
    case 5: return "materials";
    case 0xFACE: return "models";
    default: return "unknown";
  }
}

// The first 8 bytes of a file as the engine tells them.
int32_t sniff(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return -1;
  uint8_t head[8];
  const size_t got = fread(head, 1, sizeof head, f);
  fclose(f);
  return r3d_cfile_sniff(head, got);
}

// Chunks that open a level of the tree (an object's header) and that close one (the
// chunks that attach an object to the one below it).
bool opens(uint32_t id) { return id == 61 || id == 17 || id == 35 || id == 54 || id == 60; }
bool closes(uint32_t id) { return id == 34 || id == 42; }

}  // namespace

// Returns -1, with nothing printed, when the file is not a chunk file, 1 on failure and 0 when the
// summary is printed.
int tool_info_chunk_file(const char* path) {
  const int32_t kind = sniff(path);
  if (kind != R3D_CFILE_BINARY && kind != R3D_CFILE_TEXT) return -1;
  if (!tool_r3d_begin(false)) {
    fprintf(stderr, "swtool: the 3D library cannot begin\n");
    return 1;
  }
  ChunkFile* cf = r3d_cfile_open(path, 0, R3D_SCALAR_FLOAT);
  if (!cf) {
    fprintf(stderr, "swtool: %s: cannot open the file\n", path);
    return 1;
  }
  const char* unit = kind == R3D_CFILE_TEXT ? "lines" : "bytes";
  printf("file: %s\nformat: chunk file, %s\n", path, kind == R3D_CFILE_TEXT ? "text" : "binary");
  CfileHeader header = {0, 0};
  int depth = 0, count = 0;
  // The tree is collected, not printed at once, because the file type and version shown above it
  // are known only once the header chunk has been read.
  std::string tree;
  for (;;) {
    uint32_t length = 0;
    const int32_t id = cf->ops->header_read(cf, &length);
    if (id < 0) break;
    count++;
    if (id == int32_t(R3D_CHUNK_END)) depth = 0;
    // Closing comes before the line is made and opening after it, so an object's header and the
    // chunk that attaches it share an indent. For ids 61, 35, 34 from depth 0 the indents are 2, 4
    // and 4 spaces, as 35 opens a level of its own.
    if (closes(uint32_t(id)) && depth > 0) depth--;
    const char* keyword = r3d_cfile_chunk_keyword(uint32_t(id));
    char line[160];
    snprintf(line, sizeof line, "%*s%d %s %u %s\n", 2 + 2 * depth, "", int(id), keyword ? keyword : "-",
             unsigned(length), unit);
    tree += line;
    if (opens(uint32_t(id))) depth++;
    // Each chunk's data must be read or skipped, or the next header_read would start inside it. A
    // header chunk counts only in first place; otherwise type and version stay 0.
    if (id == int32_t(R3D_CHUNK_FILE_HEADER) && count == 1)
      cf->ops->record_read(cf, &g_r3d_cfile_header_tmpl, &header);
    else
      cf->ops->skip(cf, uint32_t(cf->chunk_left > 0 ? cf->chunk_left : 0));
  }
  r3d_cfile_close(cf);
  printf("file type: %u (%s)\nversion: %u\nchunks: %d\n%s", unsigned(header.file_type),
         file_type_name(header.file_type), unsigned(header.version), count, tree.c_str());
  if (header.file_type == R3D_PIX_FILE_TYPE) {
    PixelBuffer* buffers[64] = {};
    // Loads from the path afresh, now that the walk has closed it, and lists 64 buffers at most.
    const int32_t n = r3d_pix_load_many(path, buffers, 64);
    for (int32_t i = 0; i < n; i++) {
      const PixelBuffer* b = buffers[i];
      printf("buffer %d: %s, %u x %u, type %u (%u bits)", int(i + 1), b->identifier ? b->identifier : "(no name)",
             unsigned(b->width), unsigned(b->height), unsigned(b->type), unsigned(r3d_pix_type_bits(b)));
      if (b->palette) printf(", palette of %u entries", unsigned(b->palette->height));
      printf("\n");
      r3d_pix_free(buffers[i]);
    }
  }
  return 0;
}

bool tool_read_pixbuf(const std::string& path, ToolImage* out, std::string* err) {
  *out = ToolImage();
  if (!tool_r3d_begin(false)) return fail(err, "the 3D library cannot begin");
  const int32_t kind = sniff(path.c_str());
  if (kind != R3D_CFILE_BINARY && kind != R3D_CFILE_TEXT) return fail(err, path + ": not a chunk file");
  PixelBuffer* b = r3d_pix_load(path.c_str());
  if (!b) return fail(err, path + ": holds no pixel buffer");
  if (r3d_pix_type_bits(b) != 8) {
    char text[96];
    snprintf(text, sizeof text, ": a pixel buffer of type %u (%u bits); only 8-bit buffers convert", unsigned(b->type),
             unsigned(r3d_pix_type_bits(b)));
    r3d_pix_free(b);
    return fail(err, path + text);
  }
  out->format = "pixel buffer";
  out->width = b->width;
  out->height = b->height;
  // The picture's rows are packed with no gaps, while the buffer's lie row_bytes apart, hence the
  // copy row by row.
  out->pixels.resize(size_t(b->width) * b->height);
  for (int r = 0; r < b->height; r++)
    memcpy(&out->pixels[size_t(r) * b->width], b->pixels + ptrdiff_t(r) * b->row_bytes, b->width);
  // The palette's entries are 0x00RRGGBB; without one the indices show as greys.
  const PixelBuffer* pal = b->palette;
  const bool colours = pal && pal->type == R3D_PIXEL_XRGB && pal->pixels;
  // The palette is one pixel wide with entry i in row i, and entries past its height become black.
  // Without usable colours, index 200 becomes 0xC8C8C8.
  for (uint32_t i = 0; i < 256; i++) {
    const uint32_t c = colours
                           ? (i < pal->height ? r3d_pix_pixel_query(const_cast<PixelBuffer*>(pal), 0, int32_t(i)) : 0)
                           : i * 0x010101u;
    // Red goes first: 0x00FF2818 is stored as 255, 40, 24.
    out->palette[i * 4 + 0] = uint8_t(c >> 16);
    out->palette[i * 4 + 1] = uint8_t(c >> 8);
    out->palette[i * 4 + 2] = uint8_t(c);
  }
  out->has_palette = true;
  r3d_pix_free(b);
  return true;
}

bool tool_write_pixbuf(const std::string& path, const ToolImage& image, bool text, std::string* err) {
  if (!tool_r3d_begin(false)) return fail(err, "the 3D library cannot begin");
  if (image.pixels.empty() || image.rgb) return fail(err, path + ": needs an 8-bit picture");
  PixelBuffer* b = r3d_pix_allocate(R3D_PIXEL_INDEX8, uint32_t(image.width), uint32_t(image.height), nullptr, 0);
  if (!b) return fail(err, path + ": the picture is too large for a pixel buffer");
  for (int r = 0; r < image.height; r++)
    memcpy(b->pixels + ptrdiff_t(r) * b->row_bytes, &image.pixels[size_t(r) * size_t(image.width)],
           size_t(image.width));
  // The buffer is named after the file, as the game finds its maps by name.
  std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  name = name.substr(0, name.find('.'));
  // The identifier needs a copy tied to b, since name is gone when this function returns.
  b->identifier = r3d_res_strdup(b, name.c_str());
  if (image.has_palette) {
    PixelBuffer* pal = r3d_pix_allocate(R3D_PIXEL_XRGB, 1, 256, nullptr, 0);
    for (int i = 0; i < 256; i++)
      r3d_pix_pixel_set(
          pal, 0, i,
          uint32_t(image.palette[i * 4]) << 16 | uint32_t(image.palette[i * 4 + 1]) << 8 | image.palette[i * 4 + 2]);
    b->palette = pal;
    // The palette becomes a child of b in the resource tree, so only b is freed below.
    r3d_res_add_child(b, pal);
  }
  // The mode is a setting of the library, not an argument of the save, so it is set before every
  // save.
  r3d_cfile_write_mode_set(text ? R3D_CFILE_TEXT : R3D_CFILE_BINARY);
  const int32_t saved = r3d_pix_save(path.c_str(), b);
  r3d_pix_free(b);
  return saved == 1 || fail(err, path + ": cannot write the file");
}
