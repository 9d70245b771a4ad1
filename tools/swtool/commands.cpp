// swtool info and swtool convert.
#include <cstdio>
#include <cstring>
#include <string>

#include "gfx/picture.h"
#include "gfx/raster.h"
#include "platform/os_headless.h"
#include "tools/swtool/swtool.h"

namespace {
// Returns 1, so a caller can print the reason and leave with the failing exit code in one
// statement.
int error(const std::string& text) {
  fprintf(stderr, "swtool: %s\n", text.c_str());
  return 1;
}

// A palette-only input becomes a 16 x 16 swatch of its 256 colours.
void palette_swatch(ToolImage* image) {
  // Colour i lands in column i % 16 of row i / 16: colour 37 is the sixth pixel of the third row.
  image->width = image->height = 16;
  image->pixels.resize(256);
  for (int i = 0; i < 256; i++) image->pixels[(size_t)i] = (uint8_t)i;
}

// Maps RGB pixels to the nearest entries of the palette through the game's colour map.
void map_rgb(ToolImage* image, const uint8_t palette[1024]) {
  // Static keeps the large table off the stack. It is filled again on every call, so nothing
  // carries over from an earlier palette.
  static ColourMap64K map;
  Palette pal;
  // Copies sizeof pal bytes from the caller's buffer, so Palette must not be larger than the 1024
  // bytes passed in.
  memcpy(&pal, palette, sizeof pal);
  gfx_build_colour_map(&pal, &map);
  std::vector<uint8_t> out((size_t)image->width * (size_t)image->height);
  // Three source bytes become one index, so pixel 10 is read from bytes 30 to 32. The result goes
  // to its own buffer because image->pixels is still being read.
  for (size_t i = 0; i < out.size(); i++) {
    const uint8_t* p = &image->pixels[i * 3];
    out[i] = map.entries[colour_map_index(p[0], p[1], p[2])];
  }
  image->pixels = std::move(out);
  image->rgb = false;
  memcpy(image->palette, palette, 1024);
  image->has_palette = true;
}
}  // namespace

int cmd_info(int argc, char** argv) {
  if (argc != 1) return tool_usage_error("usage: swtool info FILE");
  // The probes down to the movie one return a negative value for a file that is not of their kind,
  // and otherwise the exit code of the summary they printed. The first probe that claims the file
  // ends the command.
  if (int lwo = tool_info_lwo(argv[0]); lwo >= 0) return lwo;
  if (int chunk = tool_info_chunk_file(argv[0]); chunk >= 0) return chunk;
  if (int game = tool_info_game_file(argv[0]); game >= 0) return game;
  if (int table = tool_info_table_file(argv[0]); table >= 0) return table;
  if (int galaxy = tool_info_galaxy_file(argv[0]); galaxy >= 0) return galaxy;
  if (int wav = tool_info_wav(argv[0]); wav >= 0) return wav;
  if (int movie = tool_info_movie(argv[0]); movie >= 0) return movie;
  ToolImage image;
  std::string err;
  // This probe counts differently: 0 means not a font, a positive value a printed summary, and a
  // negative one a failure described in err.
  if (int font = tool_font_info(argv[0], &err)) return font > 0 ? 0 : error(err);
  if (!tool_read_image(argv[0], &image, &err)) return error(err);
  printf("file: %s\nformat: %s\n", argv[0], image.format.c_str());
  // A palette-only file has no pixels, so it gets no size or checksum lines.
  if (!image.pixels.empty()) {
    printf("width: %d\nheight: %d\nplanes: %d\n", image.width, image.height, image.planes);
    printf("pixels: %s\n", image.rgb ? "RGB" : "8-bit");
    printf("pixels crc32: %08x\n", os_crc32(image.pixels.data(), image.pixels.size()));
  }
  if (image.has_palette) {
    // Only the colours count: flag bytes are not part of any file.
    uint8_t rgb[768];
    // Packs the four-byte palette entries into three bytes each, dropping the fourth: 256 * 3 =
    // 768 bytes.
    for (int i = 0; i < 256; i++)
      for (int c = 0; c < 3; c++) rgb[i * 3 + c] = image.palette[i * 4 + c];
    printf("palette crc32: %08x\n", os_crc32(rgb, sizeof rgb));
  } else {
    printf("palette: none (the game takes an IFF picture's colours from a separate colour map)\n");
  }
  return 0;
}

int cmd_convert(int argc, char** argv) {
  const char* palette_path = nullptr;
  bool text = false;
  std::vector<const char*> files;
  for (int i = 0; i < argc; i++) {
    // The value is consumed here. A trailing --palette without one falls through to the
    // unknown-option error.
    if (strcmp(argv[i], "--palette") == 0 && i + 1 < argc)
      palette_path = argv[++i];
    else if (strcmp(argv[i], "--text") == 0)
      text = true;
    else if (strncmp(argv[i], "--", 2) == 0)
      return tool_usage_error(std::string("convert: unknown option ") + argv[i]);
    else
      files.push_back(argv[i]);
  }
  if (files.size() != 2) return tool_usage_error("usage: swtool convert IN OUT [--palette FILE] [--text]");
  ToolImage image;
  std::string err;
  const bool read = tool_extension(files[0]) == ".pix" ? tool_read_pixbuf(files[0], &image, &err)
                                                       : tool_read_image(files[0], &image, &err);
  if (!read) return error(err);
  if (palette_path) {
    ToolImage pal;
    if (!tool_read_image(palette_path, &pal, &err)) return error(err);
    if (!pal.has_palette) return error(std::string(palette_path) + ": has no palette");
    if (image.rgb) {
      map_rgb(&image, pal.palette);
    } else {
      // Pixels that are already indices stay as they are; only the colours they refer to are
      // replaced.
      memcpy(image.palette, pal.palette, sizeof image.palette);
      image.has_palette = true;
    }
  } else if (image.rgb) {
    return error(std::string(files[0]) + ": an RGB picture needs --palette FILE to map its colours");
  }
  std::string ext = tool_extension(files[1]);
  // Only these picture formats need pixels, so a palette-only input gets its swatch here. For
  // other extensions the image goes to the writer without pixels.
  if (image.pixels.empty() && (ext == ".pcx" || ext == ".png" || ext == ".pix")) palette_swatch(&image);
  const bool written =
      ext == ".pix" ? tool_write_pixbuf(files[1], image, text, &err) : tool_write_image(files[1], image, &err);
  if (!written) return error(err);
  return 0;
}
