// Benchmark of the frame a player meets in a crowded battle: data/scripts/crowd.scr flown
// through the game itself (its own start-up on the headless back end at 640x480), the
// pilot pool full (the player's craft and 89 more, two sides hunting each other at close
// range around the player, on the full view with the HUD and the contact list). Each game
// frame is timed whole: the mission script, the world step (contacts, collision, the AI's
// think, movement, the controllers and late think), the widgets' paint with the 3D view
// (backdrop, stars, planets, the scene's preparation with the particles' update, clears,
// the z-buffered world, flares, particles, the HUD), the other widgets and the input
// ("frame"), and the present. Once the pool is full and after WARM unmeasured frames it
// times FRAMES frames, then prints the median, worst and best frame and each section's
// median and share of the whole time (the game profiler's sections, read on a real clock).
//
//   bench_frame [--frames N] [--warm N] [--png FILE] [DATA_FOLDER]
//   (default: 600 frames after 20 unmeasured ones, seed 1 or STARWAKE_SEED, the data
//    folder beside the bin folder; --png writes the last measured frame, for a look)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ai/pilot.h"
#include "app/app.h"
#include "app/prof.h"
#include "flow/flow.h"
#include "platform/os.h"
#include "platform/os_headless.h"
#include "world/obj.h"

namespace {

using Clock = std::chrono::steady_clock;

// The intro's skip (Esc at frame 27) brings the mission's flight.
constexpr const char* k_input = "27 key down 1\n28 key up 1\n";
constexpr int START_FRAME_LIMIT = 2000;  // frames to wait for the pool to fill

struct Section {
  const char* label;
  std::vector<double> ms;  // per measured frame (0 in a frame without the section)
  double sum = 0;
};

decltype(g_app_services.game_frame) s_frame_fn;
ProfRecord s_record;
int s_warm = 20, s_frames = 600;
long s_started = -1;  // the game frame at which the pool was first full
long s_game_frame;
const char* s_png;
const char* s_input;  // the input script's file, removed once the back end has read it
std::vector<double> s_total;
std::vector<Section> s_sections;
int s_ring_overflows;

double clock_seconds() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

int pilots_in_use() {
  int n = 0;
  for (int32_t i = 0; i < AI_PILOT_POOL_SIZE; i++) n += (pilot_pool_slot(i)->flags & PILOT_IN_USE) != 0;
  return n;
}

Section& section(const char* label) {
  for (Section& s : s_sections)
    if (std::strcmp(s.label, label) == 0) return s;
  s_sections.push_back(Section{label, std::vector<double>(s_total.size(), 0.0)});
  return s_sections.back();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void report() {
  std::vector<double> sorted = s_total;
  std::sort(sorted.begin(), sorted.end());
  double sum = 0;
  for (double t : s_total) sum += t;
  int objects = 0;
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) objects++;
  std::printf("bench_frame: the crowded battle (crowd.scr), 640x480, headless, %d frames after %d unmeasured\n",
              s_frames, s_warm);
  std::printf("  pilots in use %d of %d at the end, %d objects listed\n", pilots_in_use(), AI_PILOT_POOL_SIZE, objects);
  std::printf("  median %.3f ms/frame, worst %.3f, best %.3f\n", sorted[sorted.size() / 2], sorted.back(),
              sorted.front());
  std::printf("  %-16s %9s %7s\n", "section", "median ms", "share");
  double listed = 0;
  for (Section& s : s_sections) {
    if (std::strcmp(s.label, "total") == 0) continue;  // the whole frame again
    listed += s.sum;
    std::printf("  %-16s %9.3f %6.1f%%\n", s.label, median(s.ms), sum > 0 ? 100.0 * s.sum / sum : 0.0);
  }
  std::printf("  %-16s %9s %6.1f%%\n", "(outside)", "", sum > 0 ? 100.0 * (sum - listed) / sum : 0.0);
  if (s_ring_overflows) std::printf("  (%d frames had more sections than the profiler's ring)\n", s_ring_overflows);
  if (s_png) {
    int w = 0, h = 0;
    const std::vector<uint8_t>& f = os_headless_last_frame(&w, &h);
    os_write_png(s_png, f.data(), w, w, h, os_headless_last_palette());
  }
  std::fflush(stdout);
}

// One game frame: timed whole, and its profiler sections kept once the measuring runs.
void timed_frame() {
  if (s_game_frame++ == 0) unlink(s_input);
  g_profiler = &s_record;
  const Clock::time_point start = Clock::now();
  s_frame_fn();
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (s_started < 0) {
    if (g_world_objects.next && pilots_in_use() == AI_PILOT_POOL_SIZE) s_started = s_game_frame;
    if (s_game_frame > START_FRAME_LIMIT) {
      std::fprintf(stderr, "bench_frame: the pilot pool did not fill in %d frames\n", START_FRAME_LIMIT);
      _exit(1);
    }
    return;
  }
  if (s_game_frame - s_started <= s_warm) return;
  s_total.push_back(ms);
  for (Section& s : s_sections) s.ms.push_back(0.0);
  if (s_record.highest_slot >= PROF_SLOTS - 1) s_ring_overflows++;
  for (int32_t i = 0; i < s_record.next_slot && i < PROF_SLOTS; i++) {
    if (!s_record.labels[i]) continue;
    Section& s = section(s_record.labels[i]);
    const double v = s_record.samples[i] * 1000.0;
    s.ms.back() += v;
    s.sum += v;
  }
  s_record.highest_slot = 0;
  if ((int)s_total.size() >= s_frames) {
    report();
    _exit(0);
  }
}

bool parse_count(const char* v, int* out) {
  char* end = nullptr;
  const long n = v ? std::strtol(v, &end, 10) : 0;
  if (!v || *end || n < 1 || n > 1000000) return false;
  *out = (int)n;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data = std::string(SW_BIN_DIR) + "/../data";
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = true;
    if (std::strcmp(a, "--frames") == 0)
      ok = parse_count(v, &s_frames), i++;
    else if (std::strcmp(a, "--warm") == 0)
      ok = parse_count(v, &s_warm), i++;
    else if (std::strcmp(a, "--png") == 0)
      ok = v != nullptr, s_png = v, i++;
    else
      data = a;
    if (!ok) {
      std::fprintf(stderr, "usage: bench_frame [--frames N] [--warm N] [--png FILE] [DATA_FOLDER]\n");
      return 2;
    }
  }
  if (chdir(data.c_str()) != 0) {
    std::fprintf(stderr, "bench_frame: %s: no such folder\n", data.c_str());
    return 1;
  }
  static char input[] = "/tmp/bench_frame_input_XXXXXX";
  const int fd = mkstemp(input);
  if (fd < 0 || write(fd, k_input, std::strlen(k_input)) != (ssize_t)std::strlen(k_input)) {
    std::fprintf(stderr, "bench_frame: cannot write the input script\n");
    return 1;
  }
  close(fd);
  setenv("STARWAKE_PLATFORM", "headless", 1);
  setenv("STARWAKE_SEED", "1", 0);  // the same battle every run (another seed from the caller)
  setenv("STARWAKE_INPUT", input, 1);
  setenv("STARWAKE_FRAMES", std::to_string(START_FRAME_LIMIT + s_warm + s_frames + 100).c_str(), 1);
  g_prof_clock = clock_seconds;
  s_record.flags = 2;
  s_total.reserve((size_t)s_frames);
  game_register_services();
  s_frame_fn = g_app_services.game_frame;
  g_app_services.game_frame = timed_frame;
  const char* const args[] = {"starwake", "crowd.scr", nullptr};
  s_input = input;
  const int rc = app_winmain(2, args);
  std::fprintf(stderr, "bench_frame: the game ended after %ld frames without the measured ones\n", s_game_frame);
  return rc ? rc : 1;
}
