// The content tool's shared parts: a picture in memory whatever file it came from, and
// the readers and writers of each format the tool knows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A picture or a palette read from any of the formats. A palette file has no pixels; an
// RGB picture has rgb set and three bytes a pixel.
struct ToolImage {
  std::string format;  // "PCX", "IFF picture", "IFF colour map", "palette", "PNG"
  int width = 0;
  int height = 0;
  int planes = 1;
  bool rgb = false;
  bool has_palette = false;
  std::vector<uint8_t> pixels;
  uint8_t palette[1024] = {};  // red, green, blue, flags
};

// Reads a file by its contents. False with the reason (naming the file) in err.
bool tool_read_image(const std::string& path, ToolImage* out, std::string* err);
// Writes by the file's extension: .pcx, .png, .pal, .iff or .lbm.
bool tool_write_image(const std::string& path, const ToolImage& image, std::string* err);
// Writes an 8-bit picture as an IFF PBM file with BMHD, CMAP and a ByteRun1 BODY.
bool tool_write_iff(const std::string& path, const ToolImage& image, std::string* err);
// Lower-case extension of a path with its dot, "" when none.
std::string tool_extension(const std::string& path);

int cmd_info(int argc, char** argv);
int cmd_convert(int argc, char** argv);
