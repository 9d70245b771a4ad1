// Font files in the content tool: telling them apart from pictures, their summary for
// swtool info, and swtool render-text, which draws a text through the game's own wrapped
// text routine and writes it as a PNG.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gfx/file_error.h"
#include "gfx/font.h"
#include "gfx/fontfile.h"
#include "gfx/raster.h"
#include "gfx/text.h"
#include "platform/os_glyph.h"
#include "platform/os_headless.h"
#include "tools/swtool/swtool.h"

namespace {

int error(const std::string& text) {
  fprintf(stderr, "swtool: %s\n", text.c_str());
  return 1;
}

uint32_t le32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

int distinct_glyphs(const Font* font) {
  int n = 0;
  for (int c = 0; c < FONT_CODES; c++) {
    bool first = true;
    for (int k = 0; first && k < c; k++) first = font->glyphs[k] != font->glyphs[c];
    n += first;
  }
  return n;
}

// "\n" written as two characters in an argument stands for a line feed.
std::string unescape(const char* text) {
  std::string out;
  for (const char* p = text; *p; p++) {
    if (p[0] == '\\' && p[1] == 'n') {
      out += '\n';
      p++;
    } else {
      out += *p;
    }
  }
  return out;
}

// The next character of UTF-8 text at *p (which moves past it), or -1 for a byte that
// does not begin a well-formed sequence (*p then moves one byte on).
int32_t next_utf8(const unsigned char** p) {
  const unsigned char* s = *p;
  uint32_t c = s[0];
  int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
  *p = s + 1;
  if (more < 0) return -1;
  if (more == 0) return (int32_t)c;
  c &= 0x3Fu >> more;
  for (int i = 1; i <= more; i++) {
    if ((s[i] & 0xC0) != 0x80) return -1;
    c = (c << 6) | (s[i] & 0x3Fu);
  }
  static const uint32_t k_least[4] = {0, 0x80, 0x800, 0x10000};
  if (c < k_least[more] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return -1;  // overlong, too big, surrogate
  *p = s + 1 + more;
  return (int32_t)c;
}

// The text in the game's character set. What the set does not have becomes '?', and is
// listed in missing ("U+4E2D", or "byte 0xE9" where the text is not UTF-8).
std::string to_game_chars(const std::string& text, std::string* missing) {
  std::string out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.c_str());
  while (*p) {
    const unsigned char* at = p;
    int32_t c = next_utf8(&p);
    int32_t code = c < 0 ? -1 : os_unicode_to_game_char((uint32_t)c);
    if (code >= 0) {
      out += (char)code;
      continue;
    }
    char name[48];
    if (c < 0)
      snprintf(name, sizeof name, "byte 0x%02X", *at);
    else
      snprintf(name, sizeof name, "U+%04X \"%.*s\"", (unsigned)c, (int)(p - at), (const char*)at);
    *missing += (missing->empty() ? "" : ", ") + std::string(name);
    out += '?';
  }
  return out;
}

}  // namespace

int tool_read_font(const std::string& path, ToolFont* out, std::string* err) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    if (err) *err = path + ": cannot open the file";
    return -1;
  }
  uint8_t head[FONT_B_HEADER];
  size_t got = fread(head, 1, sizeof head, f);
  fclose(f);
  // Pictures are not fonts whatever their bytes at these offsets hold.
  static const uint8_t k_png[4] = {0x89, 'P', 'N', 'G'};
  if (got >= 4 && (memcmp(head, "FORM", 4) == 0 || memcmp(head, k_png, 4) == 0 || (head[0] == 10 && head[1] == 5)))
    return 0;
  // The writers put character 32's record first, straight behind the header.
  // A file cut short still counts as a font when that entry is there, so that the loader
  // names what is wrong with it.
  const size_t entry_a = 4 * FONT_BLANK, entry_b = FONT_B_OFS_TABLE + 4 * FONT_BLANK;
  const bool layout_a = got >= entry_a + 4 && le32(head + entry_a) == (uint32_t)FONT_A_HEADER;
  const bool layout_b = !layout_a && got >= entry_b + 4 && le32(head + entry_b) == (uint32_t)FONT_B_HEADER;
  if (!layout_a && !layout_b) return 0;
  gfx_file_error_clear();
  int32_t size = layout_a ? font_file_size(path.c_str()) : font_image_file_size(path.c_str());
  if (size <= 0) {
    if (err) *err = gfx_file_error();
    return -1;
  }
  out->block.assign(((size_t)size + 7) / 8, 0);
  void* block = out->block.data();
  void* loaded =
      layout_a ? font_load(path.c_str(), block, size, nullptr) : font_load_image(path.c_str(), block, size, nullptr);
  if (!loaded) {
    if (err) *err = gfx_file_error();
    return -1;
  }
  out->font = static_cast<Font*>(loaded);
  out->format = layout_a ? "font, layout A" : "font, layout B";
  out->records = distinct_glyphs(out->font);
  return 1;
}

int tool_font_info(const std::string& path, std::string* err) {
  ToolFont tf;
  int found = tool_read_font(path, &tf, err);
  if (found <= 0) return found;
  const Font* font = tf.font;
  int tallest = 0, ascent = 0, descent = 0;
  for (int c = 0; c < FONT_CODES; c++) {
    const Picture* g = font->glyphs[c];
    if (g->height > tallest) tallest = g->height;
    if (g->hot_y > ascent) ascent = g->hot_y;
    if (font_glyph_descent(g) > descent) descent = font_glyph_descent(g);
  }
  printf("file: %s\nformat: %s\n", path.c_str(), tf.format.c_str());
  printf("glyph records: %d\n", tf.records);
  printf("line height: %d\n", font->line_height);
  printf("tallest glyph: %d\nascent: %d\ndescent: %d\n", tallest, ascent, descent);
  printf("space width: %d\n", font->glyphs[FONT_BLANK]->width);
  for (int row = 0; row < FONT_CODES; row += 16) {
    printf("advances %d-%d:", row, row + 15);
    for (int c = row; c < row + 16; c++) printf(" %d", font->advance[c]);
    printf("\n");
  }
  return 1;
}

int cmd_render_text(int argc, char** argv) {
  const char* usage = "usage: swtool render-text FONT TEXT OUT.png [--palette FILE] [--width W]";
  const char* palette_path = nullptr;
  int width = 0;
  std::vector<const char*> args;
  for (int i = 0; i < argc; i++) {
    if (strcmp(argv[i], "--palette") == 0 && i + 1 < argc) {
      palette_path = argv[++i];
    } else if (strcmp(argv[i], "--width") == 0 && i + 1 < argc) {
      char* end = nullptr;
      long w = strtol(argv[++i], &end, 10);
      if (!end || *end || w < 2 || w > 8192)
        return tool_usage_error("render-text: --width takes a number from 2 to 8192");
      width = (int)w;
    } else if (strncmp(argv[i], "--", 2) == 0) {
      return tool_usage_error(std::string("render-text: unknown option ") + argv[i] + "\n" + usage);
    } else {
      args.push_back(argv[i]);
    }
  }
  if (args.size() != 3) return tool_usage_error(usage);
  if (tool_extension(args[2]) != ".png")
    return tool_usage_error(std::string("render-text: ") + args[2] + ": the output is a .png file");
  ToolFont tf;
  std::string err;
  int found = tool_read_font(args[0], &tf, &err);
  if (found < 0) return error(err);
  if (found == 0) return error(std::string(args[0]) + ": not a font file (layout A or B)");
  const Font* font = tf.font;

  uint8_t palette[1024];
  for (int i = 0; i < 256; i++) {
    palette[i * 4 + 0] = palette[i * 4 + 1] = palette[i * 4 + 2] = (uint8_t)i;  // a grey ramp
    palette[i * 4 + 3] = 0;
  }
  if (palette_path) {
    ToolImage pal;
    if (!tool_read_image(palette_path, &pal, &err)) return error(err);
    if (!pal.has_palette) return error(std::string(palette_path) + ": has no palette");
    memcpy(palette, pal.palette, sizeof palette);
  }

  std::string missing;
  std::string text = to_game_chars(unescape(args[1]), &missing);
  if (!missing.empty())
    fprintf(stderr, "swtool render-text: not in the game's character set, drawn as '?': %s\n", missing.c_str());
  // Without a width the text is not wrapped: the picture is wide enough that no word
  // reaches its right bound (the wrap test is x + word >= right).
  if (width == 0) {
    int16_t w = 0, h = 0;
    text_measure(text.c_str(), font, &w, &h);
    width = w + 2;
  }
  if (width > 8192) return error("the text is wider than 8192 pixels; give --width");
  // Rows above the first baseline and below the last one, from the glyphs of the text.
  int ascent = 0, descent = 0;
  for (unsigned char c : text) {
    const Picture* g = font->glyphs[c];
    if (c == '\n') continue;
    if (g->hot_y > ascent) ascent = g->hot_y;
    if (font_glyph_descent(g) > descent) descent = font_glyph_descent(g);
  }
  const int step = font->line_height + TEXT_WRAP_LEADING;
  // With the pen starting at x = 0 and right bound width - 1 the drawing breaks exactly
  // where text_height_wrapped breaks for width - 1.
  int32_t lines_height = text_height_wrapped(text.c_str(), font, (int16_t)(width - 1));
  int32_t height = ascent + (lines_height - step) + descent + 1;
  if (height < 2) height = 2;  // a clip rectangle of one row draws nothing
  if (height > 8192) return error("the text is taller than 8192 pixels");

  std::vector<uint8_t> pixels((size_t)width * (size_t)height, 0);
  Picture picture{pixels.data(), (int16_t)width, (int16_t)height, 0, 0};
  ClipRect clip{0, 0, (int16_t)(width - 1), (int16_t)(height - 1)};
  int16_t x = 0, y = (int16_t)ascent;
  text_draw_wrapped(&picture, &x, &y, text.c_str(), font, &clip);
  if (!os_write_png(args[2], pixels.data(), width, width, height, palette))
    return error(std::string(args[2]) + ": cannot write the file");
  printf("%s: %d x %d\n", args[2], width, height);
  return 0;
}
