// The deterministic mode's seed and the digest log.
#include "flow/determinism.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai/dock.h"
#include "ai/pilot.h"
#include "app/app.h"
#include "combat/fire.h"
#include "combat/launcher.h"
#include "flow/director.h"
#include "gfx/random.h"
#include "platform/os_window.h"
#include "platform/os_system.h"
#include "script/hooks.h"
#include "script/sym.h"
#include "world/digest.h"
#include "world/obj.h"
#include "world/step.h"

namespace {

FILE* s_digest;
char s_digest_path[512];
FILE* s_flight;
char s_flight_path[512];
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

// The flight log's line: the player craft's state in readable numbers (the digest only
// hashes it), for checking a scripted flight's course, speed, drive, target and shots.
void write_flight_line(const char* label) {
  char text[384];
  int n = snprintf(text, sizeof text, "%s %u ticks %d", label, s_frames, g_time_ticks);
  const WorldObject* craft = g_player_craft;
  const Body* b = craft ? craft->body : nullptr;
  if (!b) {
    snprintf(text + n, sizeof text - (size_t)n, " no craft");
  } else {
    const WorldObject* t = b->target;
    const char* target = t && t->back_link && t->back_link->name ? t->back_link->name : t ? "(unnamed)" : "none";
    snprintf(
        text + n, sizeof text - (size_t)n,
        " pos %.0f %.0f %.0f nose %.3f %.3f %.3f speed %.1f set %.1f mode %d drive %d target %s health %d shots %d "
        "hits %d",
        b->position.x, b->position.y, b->position.z, b->matrix.m[8], b->matrix.m[9], b->matrix.m[10], b->speed,
        b->set_speed, b->speed_mode, (b->flags & BODY_DRIVE) ? 1 : 0, target, t && t->body ? t->body->health : -1,
        g_gun_shots, g_gun_hits);
    // The target's range, centre to centre (only with a target, so that older logs read
    // as before where there is none).
    if (t && t->body) {
      const double dx = t->body->position.x - b->position.x, dy = t->body->position.y - b->position.y,
                   dz = t->body->position.z - b->position.z;
      const size_t used = strlen(text);
      snprintf(text + used, sizeof text - used, " range %.0f", std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    // The action director's subject while it has the camera (only then, likewise).
    if (g_director_shot) {
      const WorldObject* d = g_director_subject;
      const size_t used = strlen(text);
      snprintf(text + used, sizeof text - used, " director %s",
               d && d->back_link && d->back_link->name ? d->back_link->name
               : d                                     ? "(unnamed)"
                                                       : "none");
    }
    // Under the autopilot: the pilot's current goal slot and its behaviour (only then, so
    // that older logs read as before).
    const AiPilot* p = b->pilot;
    if ((b->flags & BODY_AUTOPILOT) && p && p->current_goal >= 0 && p->current_goal < AI_GOALS) {
      const size_t used = strlen(text);
      snprintf(text + used, sizeof text - used, " goal %d beh %d", (int)p->current_goal,
               (int)p->goals[p->current_goal].behaviour);
    }
    // Docked: the craft it rides with (only then, so that older logs read as before).
    if (const WorldObject* d = dock_partner(craft, nullptr)) {
      const size_t used = strlen(text);
      snprintf(text + used, sizeof text - used, " docked %s",
               d->back_link && d->back_link->name ? d->back_link->name : "(unnamed)");
    }
  }
  bool ok = fprintf(s_flight, "%s\n", text) > 0;
  ok = fflush(s_flight) == 0 && ok;
  if (!ok) {
    fprintf(stderr, "STARWAKE_FLIGHTLOG=%s: cannot write the flight log (%s)\n", s_flight_path, strerror(errno));
    fclose(s_flight);
    s_flight = nullptr;
    os_post_quit_message(1);
  }
}

// A file named by an environment variable, opened for writing; false with the reason.
bool open_log(const char* var, FILE** file, char* path, size_t size) {
  const char* v = os_getenv(var);
  if (!v) return true;
  if (strlen(v) >= size) {
    fprintf(stderr, "%s: the file name is longer than %zu characters\n", var, size - 1);
    return false;
  }
  snprintf(path, size, "%s", v);
  *file = fopen(v, "w");
  if (!*file) {
    fprintf(stderr, "%s=%s: cannot create the file (%s)\n", var, v, strerror(errno));
    return false;
  }
  return true;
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
  return open_log("STARWAKE_DIGEST", &s_digest, s_digest_path, sizeof s_digest_path) &&
         open_log("STARWAKE_FLIGHTLOG", &s_flight, s_flight_path, sizeof s_flight_path);
}

void determ_frame() {
  s_frames++;
  if (s_digest && s_frames % DETERM_DIGEST_INTERVAL == 0) write_line("frame");
  if (s_flight && s_frames % DETERM_FLIGHT_INTERVAL == 0) write_flight_line("frame");
}

void determ_stop() {
  if (s_flight) {
    write_flight_line("end");
    if (s_flight && fclose(s_flight) != 0)
      fprintf(stderr, "STARWAKE_FLIGHTLOG=%s: cannot write the flight log (%s)\n", s_flight_path, strerror(errno));
    s_flight = nullptr;
  }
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
