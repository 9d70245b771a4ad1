// swtool ui build-pictures: the in-flight pictures the game loads at start-up, drawn as
// simple generated frames, buttons, markers and panels in the game's palette, under the
// names the start-up routine asks for.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "cockpit/starmap.h"
#include "flow/screens.h"
#include "tools/swtool/swtool.h"

namespace {

constexpr double k_pi = 3.14159265358979323846;
constexpr int VIEW_MODE_PICTURES = 3, PORTRAITS = 4;

// First entries of the palette's families of 32 shades (brightness rises with the shade).
enum Family : int { GREY = 16, RED = 48, ORANGE = 80, GREEN = 112, CYAN = 144, BLUE = 176, PURPLE = 208 };
uint8_t shade(int family, int k) { return (uint8_t)(family + (k < 0 ? 0 : k > 31 ? 31 : k)); }

struct Canvas {
  ToolImage image;
  Canvas(int w, int h, const uint8_t palette[1024]) {
    image.format = "IFF picture";
    image.width = w;
    image.height = h;
    image.has_palette = true;
    image.pixels.assign((size_t)(w * h), 0);  // 0: the transparent key of run-length copies
    memcpy(image.palette, palette, sizeof image.palette);
  }
  void plot(int x, int y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < image.width && y < image.height) image.pixels[(size_t)(y * image.width + x)] = c;
  }
  void fill(int x0, int y0, int x1, int y1, uint8_t c) {
    for (int y = y0; y <= y1; y++)
      for (int x = x0; x <= x1; x++) plot(x, y, c);
  }
  void line(int x0, int y0, int x1, int y1, uint8_t c) {
    int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= n; i++) plot(x0 + (n ? (x1 - x0) * i / n : 0), y0 + (n ? (y1 - y0) * i / n : 0), c);
  }
  void frame(int x0, int y0, int x1, int y1, uint8_t light, uint8_t dark) {
    line(x0, y0, x1, y0, light);
    line(x0, y0, x0, y1, light);
    line(x1, y0, x1, y1, dark);
    line(x0, y1, x1, y1, dark);
  }
  void ring(double cx, double cy, double r, uint8_t c) {
    for (int a = 0; a < 360; a++)
      plot((int)std::lround(cx + r * std::cos(a * k_pi / 180)), (int)std::lround(cy + r * std::sin(a * k_pi / 180)), c);
  }
};

// A radar scope: rings, a cross and the sweep at frame's angle.
void draw_radar(Canvas& c, int frame) {
  const int s = 48;
  const double m = (s - 1) / 2.0;
  for (int y = 0; y < s; y++)
    for (int x = 0; x < s; x++)
      if (std::hypot(x - m, y - m) <= m) c.plot(x, y, shade(GREEN, 2));
  c.ring(m, m, m, shade(GREEN, 20));
  c.ring(m, m, m / 2, shade(GREEN, 12));
  c.line(0, s / 2, s - 1, s / 2, shade(GREEN, 10));
  c.line(s / 2, 0, s / 2, s - 1, shade(GREEN, 10));
  double a = frame * 2 * k_pi / 12 - k_pi / 2;
  for (int k = 0; k < 4; k++) {
    double b = a - k * 0.08;
    c.line((int)m, (int)m, (int)std::lround(m + m * std::cos(b)), (int)std::lround(m + m * std::sin(b)),
           shade(GREEN, 28 - k * 6));
  }
}

// A bevelled button with a symbol of its own.
void draw_icon(Canvas& c, int n) {
  const int families[] = {BLUE, CYAN, GREEN, ORANGE, RED, PURPLE, GREY};
  int f = families[n % 7];
  int w = c.image.width, h = c.image.height;
  c.fill(1, 1, w - 2, h - 2, shade(f, 10));
  c.frame(0, 0, w - 1, h - 1, shade(GREY, 28), shade(GREY, 6));
  c.frame(1, 1, w - 2, h - 2, shade(f, 20), shade(f, 4));
  uint8_t ink = shade(f, 30);
  int cx = w / 2, cy = h / 2;
  switch (n % 6) {
    case 0: c.fill(cx - 6, cy - 6, cx + 6, cy + 6, ink); break;
    case 1:
      for (int i = 0; i <= 12; i++) c.line(cx - i / 2, cy - 6 + i, cx + i / 2, cy - 6 + i, ink);
      break;
    case 2:
      c.ring(cx, cy, 7, ink);
      c.ring(cx, cy, 6, ink);
      break;
    case 3:
      c.line(cx - 7, cy - 7, cx + 7, cy + 7, ink);
      c.line(cx + 7, cy - 7, cx - 7, cy + 7, ink);
      break;
    case 4:
      for (int i = 0; i < 4; i++) c.fill(cx - 8 + i * 4, cy + 6 - i * 4, cx - 6 + i * 4, cy + 6, ink);
      break;
    default:
      c.fill(cx - 8, cy - 1, cx + 8, cy + 1, ink);
      c.fill(cx - 1, cy - 8, cx + 1, cy + 8, ink);
      break;
  }
}

// A weapon slot of the weapons screen's strip, by its table entry (kind x 4 + sector
// group) x 2 + selected: a framed square, brighter when selected, with the launcher
// kind's symbol (gun: a barrel, missile: a dart, guided: a dart with fins) and a tick on
// the side its sector faces (forward up, the sides left and right, the rear down).
void draw_slot(Canvas& c, int entry) {
  const int kind = entry / 8, group = (entry / 2) % 4;
  const bool selected = entry % 2 != 0;
  const int s = c.image.width - 1, m = s / 2;
  const int f = kind == 0 ? GREEN : kind == 3 ? ORANGE : CYAN;
  c.fill(1, 1, s - 1, s - 1, shade(f, selected ? 10 : 3));
  c.frame(0, 0, s, s, shade(f, selected ? 30 : 18), shade(f, selected ? 22 : 8));
  const uint8_t ink = shade(f, selected ? 31 : 22);
  if (kind == 0) {
    c.fill(m - 1, 4, m, s - 4, ink);
    c.fill(m - 3, s - 5, m + 2, s - 4, ink);
  } else {
    c.line(m, 3, m - 2, 6, ink), c.line(m - 1, 3, m + 1, 6, ink);
    c.fill(m - 1, 5, m, s - 5, ink);
    if (kind == 4) c.line(m - 3, s - 4, m + 2, s - 4, ink), c.line(m - 3, s - 5, m + 2, s - 5, ink);
  }
  const uint8_t tick = shade(GREY, 30);
  switch (group) {
    case 0: c.line(m - 2, 1, m + 1, 1, tick); break;
    case 1: c.line(1, m - 2, 1, m + 1, tick), c.line(s - 1, m - 2, s - 1, m + 1, tick); break;
    case 2: c.line(m - 2, s - 1, m + 1, s - 1, tick); break;
    default: c.plot(1, 1, tick), c.plot(s - 1, 1, tick), c.plot(1, s - 1, tick), c.plot(s - 1, s - 1, tick); break;
  }
}

// The scanner panel: an elliptic scope over a panel whose corners stay transparent.
void draw_scanner(Canvas& c) {
  int w = c.image.width, h = c.image.height;
  double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      double u = (x - cx) / cx, v = (y - cy) / cy;
      double d = u * u + v * v;
      if (d <= 1.0) c.plot(x, y, shade(CYAN, d > 0.92 ? 22 : 3));
    }
  for (int r = 1; r <= 3; r++)
    for (int a = 0; a < 720; a++) {
      double t = a * k_pi / 360;
      c.plot((int)std::lround(cx + cx * r / 4 * std::cos(t)), (int)std::lround(cy + cy * r / 4 * std::sin(t)),
             shade(CYAN, 12));
    }
  c.line(0, (int)cy, w - 1, (int)cy, shade(CYAN, 10));
  c.line((int)cx, 0, (int)cx, h - 1, shade(CYAN, 10));
}

// A point inside the polygon of n corners (even-odd rule, pixel centres).
bool inside(const double (*corners)[2], int n, double x, double y) {
  bool in = false;
  for (int i = 0, j = n - 1; i < n; j = i++) {
    const double xi = corners[i][0], yi = corners[i][1], xj = corners[j][0], yj = corners[j][1];
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

// A silhouette of the object information panels: a craft of one of the four shapes seen
// from above, nose up, as a mask (the panel fills it in the colour of the hull state),
// its hot spot in the middle.
void draw_silhouette(Canvas& c, int shape) {
  const int w = c.image.width, h = c.image.height;
  const uint8_t m = shade(GREY, 31);
  auto polygon = [&](const double(*corners)[2], int n) {
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        if (inside(corners, n, x + 0.5, y + 0.5)) c.plot(x, y, m);
  };
  switch (shape) {
    case 0: {  // small craft: a swept delta with a notched tail and a long nose
      static const double delta[][2] = {{24, 0}, {28, 9}, {44, 21}, {29, 19}, {24, 23}, {19, 19}, {4, 21}, {20, 9}};
      polygon(delta, 8);
      break;
    }
    case 1: {  // hulled craft: a long body with a rounded nose, cargo pods and short fins
      static const double hull[][2] = {{21, 3}, {24, 0}, {27, 3}, {27, 23}, {21, 23}};
      polygon(hull, 5);
      c.fill(14, 8, 19, 17, m), c.fill(29, 8, 34, 17, m);  // the pods on their struts
      c.fill(19, 11, 29, 13, m);
      static const double fins[][2] = {{21, 17}, {12, 23}, {36, 23}, {27, 17}};
      polygon(fins, 4);
      break;
    }
    case 2: {  // capital ship: a broad arrowhead with the bridge tower amidships
      static const double arrow[][2] = {{24, 0}, {40, 20}, {36, 23}, {12, 23}, {8, 20}};
      polygon(arrow, 5);
      c.fill(21, 12, 27, 18, 0);  // the tower's well, then the tower
      c.fill(22, 13, 26, 17, m);
      break;
    }
    default:  // station: a ring on four spokes round its hub, with two solar wings
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
          const double d = std::hypot(x + 0.5 - w / 2.0, y + 0.5 - h / 2.0);
          const bool spoke = std::abs(x + 0.5 - w / 2.0) < 1.1 || std::abs(y + 0.5 - h / 2.0) < 1.1;
          if ((d <= 11.5 && d >= 8.0) || d <= 3.5 || (spoke && d < 8.0)) c.plot(x, y, m);
        }
      c.fill(0, 10, 10, 13, m), c.fill(37, 10, 47, 13, m);
      break;
  }
  c.image.hot_x = w / 2;
  c.image.hot_y = h / 2;
}

// A class marker of the panels (7 x 7): its shape by marker index (neutral a square, side
// 1 a ring, side 2 a diamond, the other sides a triangle) in the index's class colour;
// normal as an outline, the key target filled, the picked target filled with a bright rim.
void draw_marker(Canvas& c, int index, int state) {
  static const uint8_t colours[4] = {97, 133, 64, 160};
  const uint8_t ink = colours[index % 4], rim = (uint8_t)(((ink + 16) & 0xE0) - 16 + 31);
  auto in_shape = [index](int x, int y) {
    if (x < 0 || y < 0 || x > 6 || y > 6) return false;
    const int dx = std::abs(x - 3), dy = std::abs(y - 3);
    switch (index % 4) {
      case 0: return true;
      case 1: return dx * dx + dy * dy <= 12;
      case 2: return dx + dy <= 3;
      default: return dx <= y / 2;  // apex up
    }
  };
  for (int y = 0; y < 7; y++)
    for (int x = 0; x < 7; x++) {
      if (!in_shape(x, y)) continue;
      const bool edge = !in_shape(x - 1, y) || !in_shape(x + 1, y) || !in_shape(x, y - 1) || !in_shape(x, y + 1);
      if (state == 0 && edge) c.plot(x, y, ink);
      if (state == 1) c.plot(x, y, ink);
      if (state == 2) c.plot(x, y, edge ? rim : ink);
    }
}

// Draws picture number index (in the order of k_shell_picture_names).
Canvas make_picture(int index, const uint8_t palette[1024]) {
  if (index < 12) {
    Canvas c(48, 48, palette);
    draw_radar(c, index);
    return c;
  }
  if (index < 23) {
    Canvas c(32, 32, palette);
    draw_icon(c, index - 12);
    return c;
  }
  if (index == 23) {  // the autopilot mode panel
    Canvas c(64, 16, palette);
    c.fill(1, 1, 62, 14, shade(BLUE, 8));
    c.frame(0, 0, 63, 15, shade(BLUE, 26), shade(BLUE, 4));
    for (int i = 0; i < 5; i++) c.fill(6 + i * 11, 5, 12 + i * 11, 10, shade(CYAN, 14 + i * 3));
    return c;
  }
  if (index < 36) {
    static const int entries[12] = {0, 1, 2, 3, 24, 25, 26, 27, 32, 33, 34, 35};
    Canvas c(16, 16, palette);
    draw_slot(c, entries[index - 24]);
    return c;
  }
  if (index == 36) {
    Canvas c(200, 100, palette);
    draw_scanner(c);
    return c;
  }
  // The information table: its slots run 0 to 2, then 4 to 16.
  const int slot = index - 37 < 3 ? index - 37 : index - 36;
  for (int shape = 0; shape < 4; shape++)
    if (slot == SHELL_INFO_SILHOUETTE_SLOTS[shape]) {
      Canvas c(48, 24, palette);
      draw_silhouette(c, shape);
      return c;
    }
  Canvas c(7, 7, palette);
  const int marker = slot - SHELL_INFO_MARKER_FIRST;
  draw_marker(c, marker / 3, marker % 3);
  return c;
}

// The HUD's sight emblem: a mask (any colour but 0) that the HUD fills in the target's
// class colour over the sight, its hot spot in the middle: four wedges pointing in.
Canvas make_sight_emblem(const uint8_t palette[1024]) {
  Canvas c(21, 21, palette);
  const uint8_t m = shade(GREY, 31);
  for (int i = 0; i < 4; i++) {  // each narrows toward the middle
    const int w = 3 - i;
    c.line(10 - w, 1 + i, 10 + w, 1 + i, m);    // top
    c.line(10 - w, 19 - i, 10 + w, 19 - i, m);  // bottom
    c.line(1 + i, 10 - w, 1 + i, 10 + w, m);    // left
    c.line(19 - i, 10 - w, 19 - i, 10 + w, m);  // right
  }
  c.image.hot_x = 10;
  c.image.hot_y = 10;
  return c;
}

// The star map's icons and markers (in the order of k_starmap_picture_names), each on a
// transparent ground and centred on its point.
Canvas make_starmap_picture(int index, const uint8_t palette[1024]) {
  static const int sizes[STARMAP_PICTURES] = {9, 13, 15, 17, 9, 19};
  const int n = sizes[index], m = n / 2;
  Canvas c(n, n, palette);
  auto diamond = [&c, m](int r, uint8_t ink) {
    for (int y = -r; y <= r; y++) {
      const int x = r - std::abs(y);
      c.plot(m + x, m + y, ink);
      c.plot(m - x, m + y, ink);
    }
  };
  switch (index) {
    case 0: diamond(4, shade(CYAN, 24)); break;  // a jump point
    case 1:                                      // the jump target
      diamond(6, shade(ORANGE, 28));
      diamond(3, shade(ORANGE, 20));
      break;
    case 2:  // the current star: corner brackets
      for (int i = 0; i < 4; i++) {
        c.plot(i, 0, shade(GREEN, 26)), c.plot(0, i, shade(GREEN, 26));
        c.plot(n - 1 - i, 0, shade(GREEN, 26)), c.plot(n - 1, i, shade(GREEN, 26));
        c.plot(i, n - 1, shade(GREEN, 26)), c.plot(0, n - 1 - i, shade(GREEN, 26));
        c.plot(n - 1 - i, n - 1, shade(GREEN, 26)), c.plot(n - 1, n - 1 - i, shade(GREEN, 26));
      }
      break;
    case 3: c.ring(m, m, m, shade(CYAN, 28)); break;  // the selected star
    case 4:                                           // a crowded body
      c.fill(1, 5, 2, 6, shade(PURPLE, 26));
      c.fill(5, 1, 6, 2, shade(PURPLE, 26));
      c.fill(6, 6, 7, 7, shade(PURPLE, 26));
      break;
    default: c.frame(0, 0, n - 1, n - 1, shade(ORANGE, 26), shade(ORANGE, 26)); break;  // the go star
  }
  c.image.hot_x = m;
  c.image.hot_y = m;
  return c;
}

// The cockpit's view-mode button: the player's craft as a filled wedge (mode 0), as its
// outline (1), and as a dotted outline (2: the craft is hidden in the outside views).
Canvas make_view_mode_picture(int mode, const uint8_t palette[1024]) {
  Canvas c(28, 20, palette);
  c.fill(1, 1, 26, 18, shade(BLUE, 6));
  c.frame(0, 0, 27, 19, shade(BLUE, 24), shade(BLUE, 3));
  const uint8_t ink = shade(CYAN, 28);
  // The wedge: nose at (14, 4), wings at (5, 15) and (22, 15).
  for (int y = 4; y <= 15; y++) {
    const int half = (y - 4) * 9 / 11;
    for (int x = 14 - half; x <= 14 + half; x++) {
      const bool edge = x == 14 - half || x == 14 + half || y == 15;
      if (mode == 0 || (edge && (mode == 1 || (x + y) % 2 == 0))) c.plot(x, y, ink);
    }
  }
  return c;
}

// The comms panel's four speaker portraits (Control, a raider, Vega, the sentry): a head
// and shoulders over a ground in the speaker's own colours, framed.
Canvas make_portrait(int speaker, const uint8_t palette[1024]) {
  const int families[4] = {CYAN, RED, GREEN, ORANGE};
  const int f = families[speaker % 4];
  Canvas c(48, 48, palette);
  for (int y = 0; y < 48; y++) c.fill(0, y, 47, y, shade(f, 2 + y / 8));
  for (int y = 30; y < 48; y++)  // the shoulders
    for (int x = 0; x < 48; x++)
      if (std::hypot(x - 23.5, (y - 48) * 1.4) < 22.0) c.plot(x, y, shade(GREY, 10 + speaker * 2));
  for (int y = 0; y < 48; y++)  // the head
    for (int x = 0; x < 48; x++) {
      const double d = std::hypot(x - 23.5, (y - 19.0) * 0.85);
      if (d < 10.0) c.plot(x, y, shade(f, d > 8.5 ? 14 : 22));
    }
  c.fill(18, 16, 21, 18, shade(GREY, 2));  // the eyes
  c.fill(26, 16, 29, 18, shade(GREY, 2));
  c.frame(0, 0, 47, 47, shade(f, 28), shade(f, 6));
  return c;
}

// A picture under its game name (backslashes as folders) in dir, its folder made first.
bool write_picture(const std::string& dir, const char* game_name, const Canvas& c) {
  std::string name = game_name;
  for (char& ch : name)
    if (ch == '\\') ch = '/';
  std::filesystem::path path = std::filesystem::path(dir) / name;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) {
    fprintf(stderr, "swtool ui: %s: cannot make the folder (%s)\n", path.parent_path().c_str(), ec.message().c_str());
    return false;
  }
  std::string err;
  if (!tool_write_iff(path.string(), c.image, &err)) {
    fprintf(stderr, "swtool ui: %s\n", err.c_str());
    return false;
  }
  return true;
}

int usage() {
  fprintf(stderr, "usage: swtool ui build-pictures DIR [--palette P]   (P defaults to DIR/game.pal)\n");
  return 2;
}

}  // namespace

int cmd_ui(int argc, char** argv) {
  if (argc < 2 || strcmp(argv[0], "build-pictures") != 0) return usage();
  std::string dir = argv[1];
  std::string palette_path = dir + "/game.pal";
  for (int i = 2; i < argc; i++) {
    if (strcmp(argv[i], "--palette") == 0 && i + 1 < argc) {
      palette_path = argv[++i];
    } else {
      return usage();
    }
  }
  ToolImage pal;
  std::string err;
  if (!tool_read_image(palette_path, &pal, &err)) {
    fprintf(stderr, "swtool ui: %s\n", err.c_str());
    return 1;
  }
  if (!pal.has_palette) {
    fprintf(stderr, "swtool ui: %s: no palette in the file\n", palette_path.c_str());
    return 1;
  }
  for (int i = 0; i < SHELL_PICTURES; i++)
    if (!write_picture(dir, k_shell_picture_names[i], make_picture(i, pal.palette))) return 1;
  const std::filesystem::path emblem = std::filesystem::path(dir) / "cockpit" / "sight.iff";
  if (!tool_write_iff(emblem.string(), make_sight_emblem(pal.palette).image, &err)) {
    fprintf(stderr, "swtool ui: %s\n", err.c_str());
    return 1;
  }
  for (int i = 0; i < STARMAP_PICTURES; i++)
    if (!write_picture(dir, k_starmap_picture_names[i], make_starmap_picture(i, pal.palette))) return 1;
  for (int i = 0; i < VIEW_MODE_PICTURES; i++) {
    char name[32];
    snprintf(name, sizeof name, "cockpit\\viewmode%d.iff", i);
    if (!write_picture(dir, name, make_view_mode_picture(i, pal.palette))) return 1;
  }
  for (int i = 0; i < PORTRAITS; i++) {
    char name[32];
    snprintf(name, sizeof name, "cockpit\\portrait%d.iff", i);
    if (!write_picture(dir, name, make_portrait(i, pal.palette))) return 1;
  }
  printf("swtool ui: %d pictures in %s\n", SHELL_PICTURES + 1 + STARMAP_PICTURES + VIEW_MODE_PICTURES + PORTRAITS,
         dir.c_str());
  return 0;
}
