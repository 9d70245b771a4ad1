// swtool movie demo: the demo movies (the intro, a widget clip, the jump, a surface's screen, the comms clips), drawn
// frame by frame here and encoded with the system's media libraries; and the movie summary of swtool info.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os_movie.h"
#include "tools/swtool/swtool.h"

namespace {
int error(const std::string& text) {
  fprintf(stderr, "swtool: %s\n", text.c_str());
  return 1;
}

// The game's own generator, so the demo movies come out the same on every build.
struct Lcg {
  uint32_t x;
  uint32_t next() {
    x = x * 214013u + 2531011u;
    return (x >> 16) & 0x7FFF;
  }
};

constexpr double PI = 3.14159265358979323846;

// Draws and encodes a silent movie: draw(n, &pixels) makes frame n, palette indices shown
// through pal when the movie is paletted, else RGB triples.
template <typename Draw>
bool write_movie(const OsMovieWriterDesc& desc, int frames, const uint8_t* pal, Draw draw, std::string* err) {
  char why[512];
  OsMovieWriter w = os_movie_writer_open(&desc, why, sizeof why);
  if (!w) {
    *err = why;
    return false;
  }
  std::vector<uint8_t> px((size_t)desc.width * desc.height * (desc.paletted ? 1 : 3));
  bool ok = true;
  for (int n = 0; n < frames && ok; n++) {
    draw(n, &px);
    ok = os_movie_writer_frame(w, px.data(), pal);
  }
  if (!os_movie_writer_close(w, why, sizeof why) || !ok) {
    *err = why;
    return false;
  }
  return true;
}

// The intro: 320 x 200, paletted (the game merges its colours 10 to 245 into the
// palette while it plays and doubles it to 640 x 400), 15 frames a second for three
// seconds, with a chord that swells and fades. A planet with a ring rises out of the
// dark while stars stream past; the last frames fade to black.
constexpr int INTRO_W = 320, INTRO_H = 200, INTRO_RATE = 15, INTRO_FRAMES = 45, INTRO_AUDIO_RATE = 22050;

void intro_palette(uint8_t pal[768]) {
  memset(pal, 0, 768);
  // 10..73 blue-black to deep blue (the sky), 74..137 planet ochre, 138..201 ring grey,
  // 202..245 star white to blue.
  for (int i = 0; i < 64; i++) {
    uint8_t* s = pal + (10 + i) * 3;
    s[0] = (uint8_t)(i / 3);
    s[1] = (uint8_t)(i / 2);
    s[2] = (uint8_t)(20 + i * 2);
    uint8_t* p = pal + (74 + i) * 3;
    p[0] = (uint8_t)(30 + i * 3.5);
    p[1] = (uint8_t)(15 + i * 2.6);
    p[2] = (uint8_t)(5 + i * 1.2);
    uint8_t* r = pal + (138 + i) * 3;
    r[0] = r[1] = (uint8_t)(40 + i * 3);
    r[2] = (uint8_t)(50 + i * 3);
  }
  for (int i = 0; i < 44; i++) {
    uint8_t* t = pal + (202 + i) * 3;
    t[0] = t[1] = (uint8_t)(80 + i * 4);
    t[2] = (uint8_t)(120 + i * 3);
  }
}

struct Star {
  double x, y, speed;
};

void draw_intro_frame(int n, const std::vector<Star>& stars, std::vector<uint8_t>* out) {
  std::vector<uint8_t>& px = *out;
  // Brightness of the whole picture: a fade-in over the first 8 frames, a fade-out over the last 8.
  double fade = 1.0;
  if (n < 8) fade = (n + 1) / 8.0;
  if (n >= INTRO_FRAMES - 8) fade = (INTRO_FRAMES - n) / 9.0;
  for (int y = 0; y < INTRO_H; y++) {
    int shade = (int)((y * 40 / INTRO_H + 4) * fade);
    for (int x = 0; x < INTRO_W; x++) px[(size_t)y * INTRO_W + x] = (uint8_t)(shade > 0 ? 10 + shade : 0);
  }
  for (const Star& s : stars) {
    int x = (int)(s.x - s.speed * n) % INTRO_W;
    if (x < 0) x += INTRO_W;
    int y = (int)s.y;
    int level = (int)(s.speed * 10 * fade);
    if (level > 43) level = 43;
    if (level > 0) px[(size_t)y * INTRO_W + x] = (uint8_t)(202 + level);
  }
  // The planet rises from below the picture.
  double cx = 160, cy = 260 - n * 2.2, radius = 70;
  for (int y = 0; y < INTRO_H; y++) {
    for (int x = 0; x < INTRO_W; x++) {
      double dx = x - cx, dy = y - cy;
      double d2 = dx * dx + dy * dy;
      // The ring: an ellipse band around the planet, hidden behind it on its upper half.
      double e = (dx * dx) / (radius * 1.9 * radius * 1.9) + (dy * dy) / (radius * 0.45 * radius * 0.45);
      bool ring = e > 0.72 && e < 1.0;
      bool behind = dy < 0 && d2 < radius * radius;
      if (d2 < radius * radius && !(ring && dy > 0)) {
        double light = 0.35 + 0.65 * std::max(0.0, (-dx - dy) / (radius * 1.5) + 0.5);
        double band = 0.12 * std::sin(dy * 0.18);
        int level = (int)((light + band) * 63 * fade);
        level = level < 0 ? 0 : level > 63 ? 63 : level;
        px[(size_t)y * INTRO_W + x] = (uint8_t)(74 + level);
      } else if (ring && !behind) {
        int level = (int)((30 + 25 * (1.0 - e)) * fade);
        px[(size_t)y * INTRO_W + x] = (uint8_t)(138 + (level > 63 ? 63 : level));
      }
    }
  }
}

void intro_sound(std::vector<int16_t>* out) {
  const int count = INTRO_AUDIO_RATE * INTRO_FRAMES / INTRO_RATE;
  out->resize((size_t)count);
  const double tones[3] = {220.0, 277.18, 329.63};  // A minor-third chord: A3, C#4, E4
  for (int i = 0; i < count; i++) {
    double t = (double)i / INTRO_AUDIO_RATE;
    double total = (double)count / INTRO_AUDIO_RATE;
    double env = std::min(1.0, t / 0.6) * std::min(1.0, (total - t) / 0.8);
    double v = 0;
    for (double f : tones) v += std::sin(2 * PI * f * t);
    (*out)[(size_t)i] = (int16_t)(v / 3.0 * env * 12000.0);
  }
}

bool make_intro(const std::string& path, std::string* err) {
  OsMovieWriterDesc desc{path.c_str(), INTRO_W, INTRO_H, INTRO_RATE, true, INTRO_AUDIO_RATE};
  char why[512];
  OsMovieWriter w = os_movie_writer_open(&desc, why, sizeof why);
  if (!w) {
    *err = why;
    return false;
  }
  uint8_t pal[768];
  intro_palette(pal);
  Lcg rng{7};
  std::vector<Star> stars(90);
  for (Star& s : stars)
    s = Star{(double)(rng.next() % INTRO_W), (double)(rng.next() % INTRO_H), 0.5 + (rng.next() % 40) / 10.0};
  std::vector<uint8_t> px((size_t)INTRO_W * INTRO_H);
  std::vector<int16_t> sound;
  intro_sound(&sound);
  const size_t per_frame = (size_t)INTRO_AUDIO_RATE / INTRO_RATE;
  bool ok = true;
  for (int n = 0; n < INTRO_FRAMES && ok; n++) {
    draw_intro_frame(n, stars, &px);
    ok = os_movie_writer_frame(w, px.data(), pal) &&
         os_movie_writer_audio(w, sound.data() + (size_t)n * per_frame, (int32_t)per_frame);
  }
  if (!os_movie_writer_close(w, why, sizeof why) || !ok) {
    *err = why;
    return false;
  }
  return true;
}

// The jump movie: 320 x 200, paletted (doubled like the intro), 30 frames a second for a
// quarter of a second, silent (the arrival mutes the sounds): a flash between two
// moments of flight, not a scene of its own. Streaks rush out from the middle of the
// picture round a white flash that swells, then the streaks thin out and the picture
// fades to black as the craft comes out of the jump.
constexpr int JUMP_W = 320, JUMP_H = 200, JUMP_RATE = 30, JUMP_FRAMES = 8;

// 10..73 black to deep blue to white (the streaks and the flash); the rest black.
void jump_palette(uint8_t pal[768]) {
  memset(pal, 0, 768);
  for (int i = 0; i < 64; i++) {
    uint8_t* s = pal + (10 + i) * 3;
    s[0] = (uint8_t)(i < 32 ? i * 2 : 64 + (i - 32) * 6);
    s[1] = (uint8_t)(i < 32 ? i * 3 : 96 + (i - 32) * 5);
    s[2] = (uint8_t)(i < 32 ? 40 + i * 6 : 232 + (i - 32) * 0.7);
  }
}

struct Streak {
  double angle, start, speed;
};

void draw_jump_frame(int n, const std::vector<Streak>& streaks, std::vector<uint8_t>* out) {
  std::vector<uint8_t>& px = *out;
  std::fill(px.begin(), px.end(), (uint8_t)0);
  const double cx = JUMP_W / 2.0, cy = JUMP_H / 2.0;
  // The whole picture fades over the last three frames.
  const double fade = n < JUMP_FRAMES - 3 ? 1.0 : (JUMP_FRAMES - n) / 4.0;
  // The flash: a disc that swells to frame 3 and then shrinks away.
  const double flash = n <= 3 ? 16.0 + n * 18.0 : std::max(0.0, 70.0 - (n - 3) * 22.0);
  for (int y = 0; y < JUMP_H; y++) {
    for (int x = 0; x < JUMP_W; x++) {
      const double dx = x - cx, dy = y - cy;
      const double r = std::sqrt(dx * dx + dy * dy);
      if (flash > 0 && r < flash) {
        const int level = (int)((63 - 40 * r / flash) * fade);
        px[(size_t)y * JUMP_W + x] = (uint8_t)(10 + std::max(0, std::min(63, level)));
      }
    }
  }
  for (const Streak& s : streaks) {
    // Each streak runs outward from its start, longer and brighter as the jump goes on.
    const double head = s.start + s.speed * 1.5 * (n + 1), tail = head * (0.45 + 0.05 * n);
    const double c = std::cos(s.angle), d = std::sin(s.angle);
    for (double t = tail; t < head; t += 0.5) {
      const int x = (int)(cx + c * t), y = (int)(cy + d * t);
      if (x < 0 || y < 0 || x >= JUMP_W || y >= JUMP_H) break;
      const int level = (int)((20 + 43 * (t - tail) / (head - tail + 1e-9)) * fade);
      uint8_t& p = px[(size_t)y * JUMP_W + x];
      p = (uint8_t)std::max<int>(p, 10 + std::max(0, std::min(63, level)));
    }
  }
}

bool make_jump(const std::string& path, std::string* err) {
  uint8_t pal[768];
  jump_palette(pal);
  Lcg rng{47};
  std::vector<Streak> streaks(140);
  for (Streak& s : streaks)
    s = Streak{2 * PI * (rng.next() % 3600) / 3600.0, 4.0 + rng.next() % 60, 6.0 + (rng.next() % 100) / 8.0};
  return write_movie(
      OsMovieWriterDesc{path.c_str(), JUMP_W, JUMP_H, JUMP_RATE, true, 0}, JUMP_FRAMES, pal,
      [&](int n, std::vector<uint8_t>* px) { draw_jump_frame(n, streaks, px); }, err);
}

// The widget clip: 112 x 84 in RGB (the game maps it through its colour map), 12 frames
// a second, 24 frames that loop seamlessly: a radar sweep over a grid with a blip.
constexpr int CLIP_W = 112, CLIP_H = 84, CLIP_RATE = 12, CLIP_FRAMES = 24;

void draw_clip_frame(int n, std::vector<uint8_t>* out) {
  std::vector<uint8_t>& px = *out;
  double sweep = 2 * PI * n / CLIP_FRAMES;
  double cx = CLIP_W / 2.0, cy = CLIP_H / 2.0;
  for (int y = 0; y < CLIP_H; y++) {
    for (int x = 0; x < CLIP_W; x++) {
      double dx = x - cx, dy = y - cy;
      double r = std::sqrt(dx * dx + dy * dy);
      double a = std::atan2(dy, dx);
      double behind = std::fmod(sweep - a + 4 * PI, 2 * PI);  // how far the beam has passed
      int g = 16;
      if (r < 38) g = 28 + (int)(120 * std::max(0.0, 1.0 - behind / 1.6));
      if (r < 38 && (x % 14 == 0 || y % 14 == 0)) g += 40;
      if (std::fabs(r - 38) < 1.0 || std::fabs(r - 24) < 0.6) g = 170;
      double bx = cx + 20, by = cy - 12;  // the blip
      if ((x - bx) * (x - bx) + (y - by) * (y - by) < 9) g = 60 + (int)(190 * std::max(0.0, 1.0 - behind / 3.0));
      uint8_t* p = &px[((size_t)y * CLIP_W + x) * 3];
      p[0] = (uint8_t)(g / 5);
      p[1] = (uint8_t)(g > 255 ? 255 : g);
      p[2] = (uint8_t)(g / 3);
    }
  }
}

bool make_clip(const std::string& path, std::string* err) {
  return write_movie(OsMovieWriterDesc{path.c_str(), CLIP_W, CLIP_H, CLIP_RATE, false, 0}, CLIP_FRAMES, nullptr,
                     draw_clip_frame, err);
}

// The screen clip: 64 x 64 in RGB, 12 frames a second, 24 frames that loop, the size of
// the movie material's colour map (a surface of the game plays it into that map): a
// target of green rings that pulse outward over a grid, with an orange bar that scrolls down.
constexpr int SCREEN_W = 64, SCREEN_H = 64, SCREEN_RATE = 12, SCREEN_FRAMES = 24;

void draw_screen_frame(int n, std::vector<uint8_t>* out) {
  std::vector<uint8_t>& px = *out;
  const double phase = (double)n / SCREEN_FRAMES;
  const int bar = n * SCREEN_H / SCREEN_FRAMES;
  for (int y = 0; y < SCREEN_H; y++) {
    for (int x = 0; x < SCREEN_W; x++) {
      const double dx = x - 31.5, dy = y - 31.5, r = std::sqrt(dx * dx + dy * dy);
      const double wave = 0.5 + 0.5 * std::cos(2 * PI * (r / 10.0 - phase));
      // Green rings on a dark green ground, darker grid lines, an orange bar.
      double red = 10 + 40 * wave, green = 40 + 200 * wave, blue = 10 + 60 * wave;
      if (x % 16 == 0 || y % 16 == 0) red = 0, green *= 0.4, blue = 0;
      if (std::abs(y - bar) < 3) red = 250, green = 160, blue = 30;
      uint8_t* p = &px[((size_t)y * SCREEN_W + x) * 3];
      p[0] = (uint8_t)std::min(255.0, red);
      p[1] = (uint8_t)std::min(255.0, green);
      p[2] = (uint8_t)std::min(255.0, blue);
    }
  }
}

bool make_screen(const std::string& path, std::string* err) {
  return write_movie(OsMovieWriterDesc{path.c_str(), SCREEN_W, SCREEN_H, SCREEN_RATE, false, 0}, SCREEN_FRAMES, nullptr,
                     draw_screen_frame, err);
}

// The comms clips: 140 x 120 in RGB, 12 frames a second, 12 frames each, four a speaker
// (clip 0 opens a talk, the others are picked at random). A helmeted head over a
// backdrop in the speaker's colours; its mouth moves with a rhythm of its own in each
// clip, its eyes blink once in some, and a scan line runs down the picture.
constexpr int COMMS_W = 140, COMMS_H = 120, COMMS_RATE = 12, COMMS_FRAMES = 12;

struct CommsLook {
  const char* stem;
  uint8_t back[3], helmet[3], face[3], visor[3];
};
const CommsLook k_comms_looks[4] = {
    {"ctl", {10, 30, 60}, {200, 200, 210}, {220, 180, 150}, {40, 70, 120}},   // Control: grey helmet
    {"rdr", {60, 10, 10}, {90, 30, 30}, {170, 120, 100}, {200, 40, 30}},      // Raider: red visor
    {"vga", {10, 40, 30}, {60, 110, 200}, {230, 190, 160}, {120, 200, 240}},  // Vega: blue helmet
    {"snt", {30, 30, 30}, {90, 140, 70}, {200, 170, 140}, {220, 220, 90}},    // Sentry: green
};

void draw_comms_frame(const CommsLook& look, int clip, int n, std::vector<uint8_t>* out) {
  std::vector<uint8_t>& px = *out;
  const double cx = COMMS_W / 2.0, cy = 62.0;
  // The mouth's opening: a rhythm of the clip's own (clip 0 the steadiest).
  const double open = 0.5 + 0.5 * std::sin(n * (0.9 + 0.45 * clip) + clip);
  const bool blink = clip % 2 == 1 && n == 5 + clip;
  const int scan = (n * COMMS_H / COMMS_FRAMES + clip * 17) % COMMS_H;
  for (int y = 0; y < COMMS_H; y++) {
    for (int x = 0; x < COMMS_W; x++) {
      double r = look.back[0], g = look.back[1], b = look.back[2];
      const double shade = 0.6 + 0.4 * y / COMMS_H;
      r *= shade, g *= shade, b *= shade;
      const double dx = (x - cx) / 38.0, dy = (y - cy) / 46.0;
      const double head = dx * dx + dy * dy;
      const double fx = (x - cx) / 26.0, fy = (y - (cy + 8)) / 30.0;
      const double face = fx * fx + fy * fy;
      const uint8_t* c = nullptr;
      if (head < 1.0) c = look.helmet;
      if (face < 1.0) c = look.face;
      // The visor band over the eyes, the eyes in it, and the mouth.
      if (face < 1.0 && y >= cy - 2 && y <= cy + 8) c = look.visor;
      const bool eye = std::fabs(y - (cy + 3)) < (blink ? 0.6 : 2.5) &&
                       (std::fabs(x - (cx - 10)) < 4 || std::fabs(x - (cx + 10)) < 4);
      const double mx = (x - cx) / 9.0, my = (y - (cy + 24)) / (1.0 + 4.0 * open);
      if (c) r = c[0], g = c[1], b = c[2];
      if (face < 1.0 && eye) r = g = b = 250;
      if (face < 1.0 && mx * mx + my * my < 1.0) r = 60, g = 20, b = 20;
      // The shoulders below the head.
      if (y > 104 && std::fabs(x - cx) < 56 - (COMMS_H - y))
        r = look.helmet[0] * 0.7, g = look.helmet[1] * 0.7, b = look.helmet[2] * 0.7;
      if (y == scan || y == scan + 1) r += 40, g += 40, b += 40;
      uint8_t* p = &px[((size_t)y * COMMS_W + x) * 3];
      p[0] = (uint8_t)std::min(255.0, r);
      p[1] = (uint8_t)std::min(255.0, g);
      p[2] = (uint8_t)std::min(255.0, b);
    }
  }
}

bool make_comms_clip(const std::string& path, const CommsLook& look, int clip, std::string* err) {
  return write_movie(
      OsMovieWriterDesc{path.c_str(), COMMS_W, COMMS_H, COMMS_RATE, false, 0}, COMMS_FRAMES, nullptr,
      [&](int n, std::vector<uint8_t>* px) { draw_comms_frame(look, clip, n, px); }, err);
}

bool movie_extension(const std::string& ext) {
  static const char* const k[] = {".mkv", ".avi", ".mp4", ".mov",  ".webm", ".nut",
                                  ".smk", ".ogv", ".mpg", ".mpeg", ".flv"};
  for (const char* e : k) {
    if (ext == e) return true;
  }
  return false;
}
}  // namespace

bool tool_write_paletted_movie(const std::string& path, int32_t w, int32_t h, int32_t rate, int frames,
                               const uint8_t* pal, const std::function<void(int, std::vector<uint8_t>*)>& draw,
                               std::string* err) {
  return write_movie(OsMovieWriterDesc{path.c_str(), w, h, rate, true, 0}, frames, pal, draw, err);
}

int tool_info_movie(const char* path) {
  if (!movie_extension(tool_extension(path))) return -1;
  char why[512];
  OsMovie m = os_movie_open(path, why, sizeof why);
  if (!m) return error(std::string(path) + ": " + why);
  const OsMovieInfo* i = os_movie_info(m);
  printf("%s: movie, container %s, video %s, %dx%d, %s, %d frames at %.3g frames a second (%.2f s)\n", path,
         i->container, i->codec, i->width, i->height, i->paletted ? "paletted" : "RGB", i->frames, i->rate,
         i->frames / i->rate);
  if (i->has_audio)
    printf("  sound: %s, %d Hz, %d channel%s\n", i->audio_codec, i->audio_rate, i->audio_channels,
           i->audio_channels == 1 ? "" : "s");
  else
    printf("  sound: none\n");
  os_movie_close(m);
  return 0;
}

int cmd_movie(int argc, char** argv) {
  if (argc != 2 || strcmp(argv[0], "demo") != 0) return error("usage: swtool movie demo OUTDIR");
  std::string dir = argv[1];
  std::string err;
  if (!make_intro(dir + "/intro.mkv", &err)) return error(err);
  if (!make_clip(dir + "/radar.mkv", &err)) return error(err);
  if (!make_jump(dir + "/jump.mkv", &err)) return error(err);
  if (!make_screen(dir + "/screen.mkv", &err)) return error(err);
  for (const CommsLook& look : k_comms_looks)
    for (int clip = 0; clip < 4; clip++)
      if (!make_comms_clip(dir + "/" + look.stem + std::to_string(clip) + ".mkv", look, clip, &err)) return error(err);
  return 0;
}
