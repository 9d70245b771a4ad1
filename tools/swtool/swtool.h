// The content tool's shared parts: a picture in memory whatever file it came from, and
// the readers and writers of each format the tool knows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Exit codes of every command: done, the work failed (a file missing, damaged or not
// written), or the command line is wrong.
enum ToolExit : int { TOOL_EXIT_OK = 0, TOOL_EXIT_FAILURE = 1, TOOL_EXIT_USAGE = 2 };
// Prints "swtool: TEXT" (a usage line, or what is wrong with the command line) on standard
// error and returns TOOL_EXIT_USAGE.
int tool_usage_error(const std::string& text);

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
  int hot_x = 0, hot_y = 0;    // the hot spot an IFF picture keeps (written when not 0, 0)
};

// Reads a file by its contents. False with the reason (naming the file) in err.
bool tool_read_image(const std::string& path, ToolImage* out, std::string* err);
// Writes by the file's extension: .pcx, .png, .pal, .iff or .lbm.
bool tool_write_image(const std::string& path, const ToolImage& image, std::string* err);
// Writes an 8-bit picture as an IFF PBM file with BMHD, CMAP and a ByteRun1 BODY.
bool tool_write_iff(const std::string& path, const ToolImage& image, std::string* err);
// Lower-case extension of a path with its dot, "" when none.
std::string tool_extension(const std::string& path);

struct Font;
// A font file read through the game's font loaders; block holds the loaded Font.
struct ToolFont {
  std::string format;           // "font, layout A" or "font, layout B"
  std::vector<uint64_t> block;  // the loaded font block (8-byte aligned)
  Font* font = nullptr;
  int records = 0;  // distinct glyph pictures
};
// 1 when path is a font file (told apart by character 32's record lying straight behind
// the header of layout A or B) and was loaded; 0 when it is not a font file; -1 when it
// cannot be read or is a damaged font file (err says why, naming the file).
int tool_read_font(const std::string& path, ToolFont* out, std::string* err);
// Prints the summary of a font file for swtool info; returns as tool_read_font.
int tool_font_info(const std::string& path, std::string* err);

int cmd_info(int argc, char** argv);
int cmd_convert(int argc, char** argv);
int cmd_render_text(int argc, char** argv);
int cmd_pack(int argc, char** argv);
int cmd_palette(int argc, char** argv);  // palette build: palette, colour map, shade tables, glow images
int cmd_font(int argc, char** argv);     // font build: a font file from a TrueType font
int cmd_script(int argc, char** argv);   // script check, dump and keywords: the game's compiler on script files
// Summary of a pack (.pak), records (.rec) or pilot (.plt) file: the exit code, or -1
// when the file has none of those extensions.
int tool_info_game_file(const char* path);
// Summary of a colour map (.map) or shade table (.shd) file, and whether it is the one the
// game builds from the palette beside it: the exit code, or -1 for other extensions.
int tool_info_table_file(const char* path);

// The 3D library's chunk files: the chunk tree of swtool info (the exit code, or -1 when
// the file is not a chunk file), and pixel buffer files (.pix) read into and written from
// an 8-bit picture (text: the text encoding).
// Begins the 3D library once for the tool's run, the core alone or with the 3D module;
// its fatal reports end the tool with the report. It ends when the tool exits.
bool tool_r3d_begin(bool with_module);
int tool_info_chunk_file(const char* path);
bool tool_read_pixbuf(const std::string& path, ToolImage* out, std::string* err);
bool tool_write_pixbuf(const std::string& path, const ToolImage& image, bool text, std::string* err);

// The galaxy: galaxy catalogue, convert and bodies; the summary of a star catalogue (.cat)
// or a celestial-body table (.csv with the table's header) for swtool info (the exit
// code, or -1 for other files).
int cmd_galaxy(int argc, char** argv);
int tool_info_galaxy_file(const char* path);

int cmd_sound(int argc, char** argv);   // sound synth: WAV sound effects from a description file
int cmd_ui(int argc, char** argv);      // ui build-pictures: the in-flight pictures loaded at start-up
int cmd_title(int argc, char** argv);   // title build: the title and end pictures, in the game's palette and fonts
int cmd_model(int argc, char** argv);   // model demo: the 3D library's demo models, materials and colour map
int cmd_render(int argc, char** argv);  // render: a model or scene file drawn through the 3D library into a PNG
// Summary of a WAV file (format, samples, chunks) for swtool info: the exit code, or -1
// when the file is not a RIFF WAVE file.
int tool_info_wav(const char* path);

// LightWave object files: lwo build writes models, box files and textures from a
// description file; the summary of swtool info (-1 when the file is not an LWOB form).
int cmd_lwo(int argc, char** argv);
int tool_info_lwo(const char* path);
// Summary of a movie (container, codec, size, frames, rate, sound) for swtool info: the
// exit code, or -1 when the file's extension is no movie's.
int tool_info_movie(const char* path);
int cmd_movie(int argc, char** argv);  // movie demo: the demo movies, drawn and encoded here
// Encodes a silent paletted movie of frames w x h at rate frames a second, all in the
// palette pal (768 bytes of RGB): frame n is draw(n) (w x h palette indices). False, with
// the reason in err, when it cannot be written.
bool tool_write_paletted_movie(const std::string& path, int32_t w, int32_t h, int32_t rate, int frames,
                               const uint8_t* pal, const std::function<void(int, std::vector<uint8_t>*)>& draw,
                               std::string* err);
