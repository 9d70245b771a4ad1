// swtool title build: the full-screen pictures of start-up and of the end of a mission,
// drawn in the game's palette with the game's own fonts: a field of stars, the rim of a
// planet, a large title and lines of text, all centred. The bottom rows stay dark, since
// the start-up loading bar is drawn there.
//
// swtool title menu: the front end's pictures: the main menu's background (the sky and
// the title), the plain background of the other menu screens, the two launch-button
// pictures and the twelve manual pages (a heading and lines of text on a panel), with the
// manual's movies: three animated loops of each page and the two page turns.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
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
  int width = WIDTH, height = HEIGHT, bottom = BAR_TOP;  // rows from bottom on stay untouched
  std::vector<uint8_t> pixels = std::vector<uint8_t>((size_t)WIDTH * HEIGHT, 0);
  Canvas() = default;
  Canvas(int w, int h) : width(w), height(h), bottom(h), pixels((size_t)w * (size_t)h, 0) {}
  void plot(int x, int y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < width && y < bottom) pixels[(size_t)y * (size_t)width + (size_t)x] = c;
  }
  void fill(int x0, int y0, int x1, int y1, uint8_t c) {
    for (int y = y0; y <= y1; y++)
      for (int x = x0; x <= x1; x++) plot(x, y, c);
  }
  void frame(int x0, int y0, int x1, int y1, uint8_t c) {
    for (int x = x0; x <= x1; x++) plot(x, y0, c), plot(x, y1, c);
    for (int y = y0; y <= y1; y++) plot(x0, y, c), plot(x1, y, c);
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
void draw_text(Canvas& c, const Font* font, const std::string& text, int y, int scale, bool shadow, int left = -1) {
  int x0 = left >= 0 ? left : (c.width - text_width(font, text, scale)) / 2;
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

int write_pcx(const std::string& path, const Canvas& c, const ToolImage& pal) {
  ToolImage image;
  image.format = "PCX";
  image.width = c.width;
  image.height = c.height;
  image.has_palette = true;
  image.pixels = c.pixels;
  memcpy(image.palette, pal.palette, sizeof image.palette);
  std::string err;
  if (!tool_write_image(path, image, &err)) return error(err);
  return 0;
}

// The manual's pages: a heading and the lines of each.
struct ManualPage {
  const char* heading;
  const char* lines[6];
};
const ManualPage k_manual[12] = {
    {"Welcome aboard",
     {"This manual has twelve pages.", "Move the mouse into the left or right", "edge of a page to turn it.",
      "Esc or the Back button goes back.", nullptr}},
    {"The main menu",
     {"Pilots: choose who flies.", "Options: brightness, detail, views.", "Special: the special mission.",
      "Movies: the film archive.", "Quit ends the game.", nullptr}},
    {"Pilots",
     {"Ten pilots keep their own campaign.", "Up and Down choose a pilot.", "Click the name to type a new one;",
      "Enter ends the name.", "Enter again opens the missions.", nullptr}},
    {"The mission screen",
     {"Open missions stand in the middle.", "Flown missions stand on the right.", "Up and Down choose an open mission,",
      "Left and Right a flown one.", "Enter launches the chosen mission.", nullptr}},
    {"Launching",
     {"Campaign flies an open mission.", "Practice flies a flown one again", "without changing the campaign.",
      "Replay flies it again for the campaign,", "forgetting the missions after it.", nullptr}},
    {"The campaign",
     {"A mission opens once the missions", "before it are done.", "Some missions open only after",
      "a certain result of another.", nullptr}},
    {"Scores and ranks",
     {"Each mission won adds its score", "to the pilot's total.", "The total gives the pilot's rank.",
      "The best score and time of every", "mission are kept for all pilots.", nullptr}},
    {"Options",
     {"Drag a slider, click a choice.", "Save keeps the settings for the", "next start; Defaults brings back",
      "the values the game came with.", nullptr}},
    {"In flight",
     {"The flight screen shows the mission.", "Esc or Quit ends the flight.", "A mission won is recorded",
      "when it ends.", nullptr}},
    {"Keys",
     {"Enter: on to the next screen.", "Esc: back.", "Arrows: choose.", "Q: a screenshot.",
      "Shift Q: quit from the main menu.", nullptr}},
    {"The special mission",
     {"The special mission counts", "the longest time you last.", "Its score replaces the one", "it gave before.",
      nullptr}},
    {"Good luck", {"That is all there is to it.", "Fly safe, pilot.", nullptr}},
};

// Pages with a Back button, and the hint every page shows at its foot. The page screens
// lay an invisible hot area over the button: the pictures and the page movies, which
// cover the whole screen while they play, carry what the player sees of both.
constexpr bool k_back_button[12] = {true, false, false, true, true, true, false, true, false, false, false, true};
const char* const k_manual_hint = "Page edges: turn    Esc: back";
constexpr int BACK_LEFT = 510, BACK_TOP = 442, BACK_RIGHT = 609, BACK_BOTTOM = 473;
constexpr int PANEL_LEFT = 40, PANEL_TOP = 30, PANEL_RIGHT = 599, PANEL_BOTTOM = 430;
constexpr int RULE_LEFT = 80, RULE_RIGHT = 559, RULE_TOP = 96;  // the line under the heading
constexpr int MARK_LEFT = 60, MARK_RIGHT = 579, MARK_Y = 240, MARK_SIZE = 12;

// The sky and the empty panel of every page (the page turn shows it too).
void draw_manual_backdrop(Canvas& c, const Font* small) {
  draw_sky(c);
  c.fill(PANEL_LEFT, PANEL_TOP, PANEL_RIGHT, PANEL_BOTTOM, shade(BLUE, 2));
  c.frame(PANEL_LEFT, PANEL_TOP, PANEL_RIGHT, PANEL_BOTTOM, shade(CYAN, 20));
  c.frame(PANEL_LEFT + 2, PANEL_TOP + 2, PANEL_RIGHT - 2, PANEL_BOTTOM - 2, shade(BLUE, 10));
  draw_text(c, small, k_manual_hint, 462, 1, true);
}

// The marks of the edge zones that turn the page: back on every page but the first, on on
// every page but the last; thick marks are two pixels wide.
void draw_manual_marks(Canvas& c, int page, uint8_t colour, bool thick) {
  for (int i = 0; i < MARK_SIZE; i++) {
    for (int t = 0; t <= (thick ? 1 : 0); t++) {
      if (page > 0) {
        c.plot(MARK_LEFT + i + t, MARK_Y - i, colour);
        c.plot(MARK_LEFT + i + t, MARK_Y + i, colour);
      }
      if (page < 11) {
        c.plot(MARK_RIGHT - i - t, MARK_Y - i, colour);
        c.plot(MARK_RIGHT - i - t, MARK_Y + i, colour);
      }
    }
  }
}

void draw_manual_page(Canvas& c, int page, const Font* big, const Font* small) {
  draw_manual_backdrop(c, small);
  char head[80];
  snprintf(head, sizeof head, "Page %d: %s", page + 1, k_manual[page].heading);
  draw_text(c, big, head, 80, 1, true);
  c.fill(RULE_LEFT, RULE_TOP, RULE_RIGHT, RULE_TOP + 1, shade(CYAN, 14));
  int y = 140;
  for (const char* line : k_manual[page].lines) {
    if (!line) break;
    draw_text(c, small, line, y, 1, true, 90);
    y += small->line_height ? small->line_height + 10 : 30;
  }
  draw_manual_marks(c, page, shade(CYAN, 24), false);
  if (k_back_button[page]) {
    c.fill(BACK_LEFT, BACK_TOP, BACK_RIGHT, BACK_BOTTOM, shade(BLUE, 4));
    c.frame(BACK_LEFT, BACK_TOP, BACK_RIGHT, BACK_BOTTOM, shade(CYAN, 6));
    const int w = text_width(small, "Back", 1);
    draw_text(c, small, "Back", 463, 1, true, (BACK_LEFT + BACK_RIGHT + 1) / 2 - w / 2);
  }
}

// The page movies: three short loops of each page (the player sees one at random, and
// another when it ends), the page's picture with a small animation: a light sweeping
// along the line under the heading, the edge marks blinking, the panel's rim glowing up
// and down. Paletted in the game's palette, so that the page shows in its own colours
// and the palette the game gets back when a movie ends is the same.
constexpr int PAGE_MOVIE_RATE = 5, PAGE_MOVIE_FRAMES = 6;
// The page turn: a fold that runs across the empty page, right to left when turning on
// and left to right when turning back.
constexpr int TURN_MOVIE_RATE = 16, TURN_MOVIE_FRAMES = 8;

void draw_page_movie_frame(const Canvas& page_picture, int page, int variant, int n, std::vector<uint8_t>* out) {
  Canvas c = page_picture;
  if (variant == 0) {
    const int span = RULE_RIGHT - RULE_LEFT + 1, centre = RULE_LEFT + (2 * n + 1) * span / (2 * PAGE_MOVIE_FRAMES);
    for (int x = centre - 40; x <= centre + 40; x++) {
      if (x < RULE_LEFT || x > RULE_RIGHT) continue;
      const uint8_t lit = shade(CYAN, 31 - std::abs(x - centre) * 17 / 40);
      c.plot(x, RULE_TOP, lit);
      c.plot(x, RULE_TOP + 1, lit);
    }
  } else if (variant == 1) {
    draw_manual_marks(c, page, n % 2 == 0 ? shade(CYAN, 31) : shade(CYAN, 8), n % 2 == 0);
  } else {
    const int k = 20 + (int)std::lround(11.0 * std::sin(3.14159265358979 * n / PAGE_MOVIE_FRAMES));
    c.frame(PANEL_LEFT, PANEL_TOP, PANEL_RIGHT, PANEL_BOTTOM, shade(CYAN, k));
  }
  *out = c.pixels;
}

void draw_turn_frame(const Canvas& backdrop, bool back, int n, std::vector<uint8_t>* out) {
  Canvas c = backdrop;
  // The fold moves over the panel; the page being turned shows its lighter back between
  // the fold and the edge it has left, shaded darker toward the fold.
  const int travel = PANEL_RIGHT - PANEL_LEFT;
  const int step = (n + 1) * travel / (TURN_MOVIE_FRAMES + 1);
  const int fold = back ? PANEL_LEFT + step : PANEL_RIGHT - step;
  const int flap = std::min(step, travel - step) / 2 + 8;  // widest half-way over
  for (int i = 0; i < flap; i++) {
    const int x = back ? fold - i : fold + i;
    const uint8_t colour = shade(BLUE, 4 + i * 8 / flap);
    for (int y = PANEL_TOP + 3; y <= PANEL_BOTTOM - 3; y++) c.plot(x, y, colour);
  }
  for (int y = PANEL_TOP; y <= PANEL_BOTTOM; y++) c.plot(fold, y, shade(CYAN, 31));
  *out = c.pixels;
}

int write_manual_movies(const std::string& dir, const ToolImage& pal, const Font* big, const Font* small) {
  uint8_t rgb[768];
  for (int i = 0; i < 256; i++) memcpy(rgb + i * 3, pal.palette + i * 4, 3);
  std::string err;
  for (int page = 0; page < 12; page++) {
    Canvas picture;
    picture.bottom = HEIGHT;
    draw_manual_page(picture, page, big, small);
    for (int variant = 0; variant < 3; variant++) {
      char name[64];
      snprintf(name, sizeof name, "/movies/manual_p%02d_%d.mkv", page + 1, variant);
      auto draw = [&](int n, std::vector<uint8_t>* px) { draw_page_movie_frame(picture, page, variant, n, px); };
      if (!tool_write_paletted_movie(dir + name, WIDTH, HEIGHT, PAGE_MOVIE_RATE, PAGE_MOVIE_FRAMES, rgb, draw, &err))
        return error(err);
    }
  }
  Canvas backdrop;
  backdrop.bottom = HEIGHT;
  draw_manual_backdrop(backdrop, small);
  for (int back = 0; back < 2; back++) {
    auto draw = [&](int n, std::vector<uint8_t>* px) { draw_turn_frame(backdrop, back != 0, n, px); };
    if (!tool_write_paletted_movie(dir + (back ? "/movies/manual_turn_l.mkv" : "/movies/manual_turn_r.mkv"), WIDTH,
                                   HEIGHT, TURN_MOVIE_RATE, TURN_MOVIE_FRAMES, rgb, draw, &err))
      return error(err);
  }
  return 0;
}

// Reads the palette picture and the fonts, the small one only when its path is given:
// 0 when all are read, else the exit code after the message naming the file.
int read_art(const std::string& palette_path, const std::string& font_path, const std::string& small_path,
             ToolImage* pal, ToolFont* big, ToolFont* small) {
  std::string err;
  if (!tool_read_image(palette_path, pal, &err)) return error(err);
  if (!pal->has_palette) return error(palette_path + ": has no palette");
  int found = tool_read_font(font_path, big, &err);
  if (found <= 0) return error(found < 0 ? err : font_path + ": not a font file");
  if (small_path.empty()) return 0;
  found = tool_read_font(small_path, small, &err);
  if (found <= 0) return error(found < 0 ? err : small_path + ": not a font file");
  return 0;
}

// The options of both commands, each followed by its value. The title's own (--text,
// --line, --scale) are refused by the menu command.
struct TitleOptions {
  std::string palette_path, font_path, small_font_path, title = "STARWAKE";
  std::vector<std::string> lines;
  int scale = 3;
};

// Reads argv[first..] into opts; 0, or the usage error's exit code.
int parse_options(int argc, char** argv, int first, bool title_options, const char* usage, TitleOptions* opts) {
  for (int i = first; i < argc; i++) {
    std::string a = argv[i];
    if (i + 1 >= argc) return tool_usage_error(usage);
    std::string v = argv[++i];
    if (a == "--palette") {
      opts->palette_path = v;
    } else if (a == "--font") {
      opts->font_path = v;
    } else if (a == "--small-font") {
      opts->small_font_path = v;
    } else if (title_options && a == "--text") {
      opts->title = v;
    } else if (title_options && a == "--line") {
      opts->lines.push_back(v);
    } else if (title_options && a == "--scale") {
      char* end = nullptr;
      long n = strtol(v.c_str(), &end, 10);
      if (!end || *end || n < 1 || n > 8) return tool_usage_error("title build: --scale takes a number from 1 to 8");
      opts->scale = (int)n;
    } else {
      return tool_usage_error(usage);
    }
  }
  return 0;
}

int cmd_menu(int argc, char** argv) {
  const char* usage = "usage: swtool title menu DIR --palette PAL --font FONT --small-font FONT";
  if (argc < 1) return tool_usage_error(usage);
  std::string dir = argv[0];
  TitleOptions o;
  if (int r = parse_options(argc, argv, 1, false, usage, &o)) return r;
  if (o.palette_path.empty() || o.font_path.empty() || o.small_font_path.empty()) return tool_usage_error(usage);
  ToolImage pal;
  ToolFont big, small;
  if (int r = read_art(o.palette_path, o.font_path, o.small_font_path, &pal, &big, &small)) return r;
  std::error_code ec;
  std::filesystem::create_directories(dir + "/menu", ec);
  std::filesystem::create_directories(dir + "/manual", ec);
  std::filesystem::create_directories(dir + "/movies", ec);
  if (ec) return error(dir + ": the folders cannot be made (" + ec.message() + ")");

  Canvas main;
  main.bottom = HEIGHT;
  draw_sky(main);
  draw_text(main, big.font, "STARWAKE", 110, 3, true);
  if (int r = write_pcx(dir + "/menu/main.pcx", main, pal)) return r;
  Canvas back;
  back.bottom = HEIGHT;
  draw_sky(back);
  if (int r = write_pcx(dir + "/menu/back.pcx", back, pal)) return r;
  for (int present = 0; present < 2; present++) {
    Canvas b(78, 34);
    int f = present ? CYAN : GREY;
    b.fill(0, 0, 77, 33, shade(f, 6));
    b.frame(0, 0, 77, 33, shade(f, 22));
    if (int r = write_pcx(dir + (present ? "/menu/launch_ok.pcx" : "/menu/launch_missing.pcx"), b, pal)) return r;
  }
  for (int page = 0; page < 12; page++) {
    Canvas c;
    c.bottom = HEIGHT;
    draw_manual_page(c, page, big.font, small.font);
    char name[64];
    snprintf(name, sizeof name, "/manual/page%02d.pcx", page + 1);
    if (int r = write_pcx(dir + name, c, pal)) return r;
  }
  if (int r = write_manual_movies(dir, pal, big.font, small.font)) return r;
  printf("swtool title menu: the menu and manual pictures and the manual's movies in %s\n", dir.c_str());
  return 0;
}

}  // namespace

int cmd_title(int argc, char** argv) {
  if (argc >= 1 && strcmp(argv[0], "menu") == 0) return cmd_menu(argc - 1, argv + 1);
  const char* usage =
      "usage: swtool title build OUT.pcx --palette PAL --font FONT [--scale N] [--text TEXT]\n"
      "                          [--small-font FONT] [--line TEXT]...";
  if (argc < 2 || strcmp(argv[0], "build") != 0) return tool_usage_error(usage);
  std::string out = argv[1];
  TitleOptions o;
  if (int r = parse_options(argc, argv, 2, true, usage, &o)) return r;
  if (o.palette_path.empty() || o.font_path.empty()) return tool_usage_error(usage);
  if (tool_extension(out) != ".pcx") return tool_usage_error("title build: " + out + ": the output is a .pcx file");
  ToolImage pal;
  ToolFont big, small;
  if (int r = read_art(o.palette_path, o.font_path, o.small_font_path, &pal, &big, &small)) return r;
  const Font* line_font = small.font ? small.font : big.font;
  if (text_width(big.font, o.title, o.scale) > WIDTH)
    return error("the title is wider than the picture; lower --scale");

  Canvas c;
  draw_sky(c);
  draw_text(c, big.font, o.title, 170, o.scale, true);
  int y = 240;
  for (const std::string& line : o.lines) {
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
  std::string err;
  if (!tool_write_image(out, image, &err)) return error(err);
  printf("%s: %d x %d\n", out.c_str(), WIDTH, HEIGHT);
  return 0;
}
