// The deterministic mode's seed and the digest log.
#include "flow/determinism.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai/pilot.h"
#include "app/app.h"
#include "combat/launcher.h"
#include "gfx/random.h"
#include "platform/os_window.h"
#include "platform/os_system.h"
#include "world/digest.h"

namespace {

FILE* s_digest;
char s_digest_path[512];
uint32_t s_frames;
bool s_end_written;

// A digest log that cannot be written is named once and closed; the run then ends with
// exit code 1, as what it was run for is lost.
void digest_failed(int error) {
  fprintf(stderr, "STARWAKE_DIGEST=%s: cannot write the digest log (%s)\n", s_digest_path, strerror(error));
  fclose(s_digest);
  s_digest = nullptr;
  os_post_quit_message(1);
}

void write_line(const char* label) {
  WorldDigest d;
  world_digest(&d);
  char text[256];
  world_digest_format(&d, text, sizeof text);
  bool ok = fprintf(s_digest, "%s %u ticks %d %s\n", label, s_frames, g_time_ticks, text) > 0;
  ok = fflush(s_digest) == 0 && ok;
  if (!ok) digest_failed(errno);
}

}  // namespace

void determ_register_pools() {
  static bool added = false;
  if (added) return;
  added = true;
  world_digest_add_pool('A', pilot_pool_slot(0), sizeof(AiPilot), AI_PILOT_POOL_SIZE);
  world_digest_add_pool('L', launcher_pool_slot(0), sizeof(Launcher), LAUNCHER_POOL_SIZE);
}

bool determ_start() {
  s_frames = 0;
  s_end_written = false;
  determ_register_pools();
  if (const char* v = os_getenv("STARWAKE_SEED")) {
    char* end = nullptr;
    errno = 0;
    unsigned long long seed = *v && *v != '-' ? strtoull(v, &end, 0) : 0;
    if (!end || *end || errno || seed > 0xFFFFFFFFull) {
      fprintf(stderr, "STARWAKE_SEED=%s: expected a number from 0 to 4294967295\n", v);
      return false;
    }
    sw_srand((uint32_t)seed);
  }
  if (const char* v = os_getenv("STARWAKE_DIGEST")) {
    if (strlen(v) >= sizeof s_digest_path) {
      fprintf(stderr, "STARWAKE_DIGEST: the file name is longer than %zu characters\n", sizeof s_digest_path - 1);
      return false;
    }
    snprintf(s_digest_path, sizeof s_digest_path, "%s", v);
    s_digest = fopen(v, "w");
    if (!s_digest) {
      fprintf(stderr, "STARWAKE_DIGEST=%s: cannot create the file (%s)\n", v, strerror(errno));
      return false;
    }
  }
  return true;
}

void determ_frame() {
  s_frames++;
  if (s_digest && s_frames % DETERM_DIGEST_INTERVAL == 0) write_line("frame");
}

void determ_stop() {
  if (!s_digest) return;
  if (!s_end_written) {
    s_end_written = true;
    write_line("end");
  }
  if (s_digest && fclose(s_digest) != 0)
    fprintf(stderr, "STARWAKE_DIGEST=%s: cannot write the digest log (%s)\n", s_digest_path, strerror(errno));
  s_digest = nullptr;
}

uint32_t determ_frame_count() { return s_frames; }
