// swtool title build: the full-screen pictures of start-up and of the end of a mission,
// drawn in the game's palette with the game's own fonts: a field of stars, the rim of a
// planet, a large title and lines of text, all centred. The bottom rows stay dark, since
// the start-up loading bar is drawn there.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/font.h"
#include "tools/swtool/swtool.h"

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int BAR_TOP = 458;  // rows from here down are left to the loading bar
enum Family : int { GREY = 16, ORANGE = 80, CYAN = 144, BLUE = 176 };
uint8_t shade(int family, int k) { return (uint8_t)(family + (k < 0 ? 0 : k > 31 ? 31 : k)); }

int error(const std::string& text) {
  fprintf(stderr, "swtool: %s\n", text.c_str());
  return 1;
}

struct Canvas {
  std::vector<uint8_t> pixels = std::vector<uint8_t>((size_t)WIDTH * HEIGHT, 0);
  void plot(int x, int y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < WIDTH && y < BAR_TOP) pixels[(size_t)y * WIDTH + (size_t)x] = c;
  }
};

// The game's own generator, so that the stars are the same on every machine.
struct Random {
  uint32_t x = 12345;
  int next(int n) {
    x = x * 214013u + 2531011u;
    return (int)((x >> 16) & 0x7FFF) % n;
  }
};

void draw_sky(Canvas& c) {
  Random r;
  for (int i = 0; i < 420; i++) {
    int x = r.next(WIDTH), y = r.next(BAR_TOP), k = r.next(24) + 4;
    c.plot(x, y, shade(GREY, k));
    if (k > 24) {  // the brightest stars get a small cross
      c.plot(x - 1, y, shade(GREY, k / 2));
      c.plot(x + 1, y, shade(GREY, k / 2));
      c.plot(x, y - 1, shade(GREY, k / 2));
      c.plot(x, y + 1, shade(GREY, k / 2));
    }
  }
  // The rim of a large planet below the title: shaded by the distance from the rim.
  const double cx = WIDTH / 2.0, cy = 1250.0, radius = 960.0;
  for (int y = 290; y < BAR_TOP; y++) {
    for (int x = 0; x < WIDTH; x++) {
      double d = radius - std::hypot(x - cx, y - cy);
      if (d < 0) continue;
      int k = d < 3 ? 28 : 14 - (int)(d / 12);
      c.plot(x, y, shade(d < 3 ? CYAN : BLUE, k < 2 ? 2 : k));
    }
  }
}

int text_width(const Font* font, const std::string& text, int scale) {
  int w = 0;
  for (unsigned char ch : text) w += font->advance[ch] * scale;
  return w;
}

// Draws the text centred on the baseline y, each glyph pixel scale x scale; glyph values
// 0..16 are the colour font's background. A shadow one step down and right first.
void draw_text(Canvas& c, const Font* font, const std::string& text, int y, int scale, bool shadow) {
  int x0 = (WIDTH - text_width(font, text, scale)) / 2;
  for (int pass = shadow ? 0 : 1; pass < 2; pass++) {
    int pen = x0, off = pass == 0 ? scale : 0;
    for (unsigned char ch : text) {
      const Picture* g = font->glyphs[ch];
      for (int gy = 0; gy < g->height; gy++) {
        for (int gx = 0; gx < g->width; gx++) {
          uint8_t v = g->pixels[(size_t)gy * (size_t)g->width + (size_t)gx];
          if (v <= 16) continue;
          uint8_t colour = pass == 0 ? shade(GREY, 2) : v;
          for (int sy = 0; sy < scale; sy++)
            for (int sx = 0; sx < scale; sx++)
              c.plot(pen + (gx - g->hot_x) * scale + sx + off, y + (gy - g->hot_y) * scale + sy + off, colour);
        }
      }
      pen += font->advance[ch] * scale;
    }
  }
}

}  // namespace

int cmd_title(int argc, char** argv) {
  const char* usage =
      "usage: swtool title build OUT.pcx --palette PAL --font FONT [--scale N] [--text TEXT]\n"
      "                          [--small-font FONT] [--line TEXT]...";
  if (argc < 2 || strcmp(argv[0], "build") != 0) return tool_usage_error(usage);
  std::string out = argv[1], palette_path, font_path, small_font_path, title = "STARWAKE";
  std::vector<std::string> lines;
  int scale = 3;
  for (int i = 2; i < argc; i++) {
    std::string a = argv[i];
    if (i + 1 >= argc) return tool_usage_error(usage);
    std::string v = argv[++i];
    if (a == "--palette")
      palette_path = v;
    else if (a == "--font")
      font_path = v;
    else if (a == "--small-font")
      small_font_path = v;
    else if (a == "--text")
      title = v;
    else if (a == "--line")
      lines.push_back(v);
    else if (a == "--scale") {
      char* end = nullptr;
      long n = strtol(v.c_str(), &end, 10);
      if (!end || *end || n < 1 || n > 8) return tool_usage_error("title build: --scale takes a number from 1 to 8");
      scale = (int)n;
    } else {
      return tool_usage_error(usage);
    }
  }
  if (palette_path.empty() || font_path.empty()) return tool_usage_error(usage);
  if (tool_extension(out) != ".pcx") return tool_usage_error("title build: " + out + ": the output is a .pcx file");
  std::string err;
  ToolImage pal;
  if (!tool_read_image(palette_path, &pal, &err)) return error(err);
  if (!pal.has_palette) return error(palette_path + ": has no palette");
  ToolFont big, small;
  int found = tool_read_font(font_path, &big, &err);
  if (found <= 0) return error(found < 0 ? err : font_path + ": not a font file");
  if (!small_font_path.empty()) {
    found = tool_read_font(small_font_path, &small, &err);
    if (found <= 0) return error(found < 0 ? err : small_font_path + ": not a font file");
  }
  const Font* line_font = small.font ? small.font : big.font;
  if (text_width(big.font, title, scale) > WIDTH) return error("the title is wider than the picture; lower --scale");

  Canvas c;
  draw_sky(c);
  draw_text(c, big.font, title, 170, scale, true);
  int y = 240;
  for (const std::string& line : lines) {
    draw_text(c, line_font, line, y, 1, true);
    y += line_font->line_height ? line_font->line_height + 6 : 30;
  }

  ToolImage image;
  image.format = "PCX";
  image.width = WIDTH;
  image.height = HEIGHT;
  image.has_palette = true;
  image.pixels = c.pixels;
  memcpy(image.palette, pal.palette, sizeof image.palette);
  if (!tool_write_image(out, image, &err)) return error(err);
  printf("%s: %d x %d\n", out.c_str(), WIDTH, HEIGHT);
  return 0;
}
