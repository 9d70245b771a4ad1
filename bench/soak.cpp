// The endurance run: `soak [--seeds N] [--frames F] [--first S]` flies the battle
// scenario (battle.h) once per seed, seeds S..S+N-1 (default 1..500), each for F frames
// (default 20,000), from the game's data folder beside it. Every frame it checks the
// world's list invariants and the absence of NaN (world_check), that the pilots and
// launchers in use are exactly those of the listed craft, every pilot's stack within its
// frames, no health above full, no contact holding a freed object, the statistics table
// and the message queue within their bounds, and that fights progress (enemies within the
// reach of each other's weapons land a hit within a bounded number of frames; a stalled
// seed fails with its frame); after each seed, that the reset gives every pool back. It
// prints a line per seed and, at the end, the first failure with its seed; the exit
// code is 1 when a seed failed. With --digest FILE it writes a line of the world's digest
// every 100 frames of each seed (the battle's golden run compares them).
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "ai/pilot.h"
#include "bench/battle.h"
#include "combat/contacts.h"
#include "combat/launcher.h"
#include "combat/stats.h"
#include "scene/particle.h"
#include "world/digest.h"
#include "world/msg.h"
#include "world/obj.h"

namespace {

struct Options {
  long seeds = 500, frames = 20000, first = 1;
  const char* digest = nullptr;  // --digest FILE: every 100 frames a digest line
};
FILE* s_digest;

bool parse_count(const char* text, long low, long high, long* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  if (*end || v < low || v > high) return false;
  *out = v;
  return true;
}

bool parse_options(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; i += 2) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    long* target = strcmp(a, "--seeds") == 0    ? &o->seeds
                   : strcmp(a, "--frames") == 0 ? &o->frames
                   : strcmp(a, "--first") == 0  ? &o->first
                                                : nullptr;
    bool ok = target ? parse_count(v, target == &o->first ? 0 : 1, 0x7FFFFFFF, target)
                     : strcmp(a, "--digest") == 0 && v && *v;
    if (!ok) {
      fprintf(stderr, "usage: soak [--seeds N] [--frames F] [--first S] [--digest FILE] (%s: %s)\n", a,
              target                       ? "expected a count"
              : strcmp(a, "--digest") == 0 ? "expected a file name"
                                           : "unknown option");
      return false;
    }
    if (!target) o->digest = v;
  }
  return true;
}

int32_t pilots_in_use() {
  int32_t n = 0;
  for (int32_t i = 0; i < AI_PILOT_POOL_SIZE; i++) n += (pilot_pool_slot(i)->flags & PILOT_IN_USE) != 0;
  return n;
}

// Pilots and launchers in use belong to listed objects, each once; every pilot's stack
// top lies within its frames; no health is above full; no contact holds a freed object;
// the statistics table holds.
bool check_owned(char* why, size_t size) {
  int32_t pilots = 0, launchers = 0;
  for (WorldObject* lists : {&g_world_objects, &g_parked_objects}) {
    for (WorldObject* o = lists->next; o != lists; o = o->next) {
      if (!o->body) continue;
      if (o->body->health > 100) {
        snprintf(why, size, "object #%d has health %d", (int)(o - obj_pool_slot(0)), o->body->health);
        return false;
      }
      if (const AiPilot* p = o->body->pilot) {
        pilots++;
        if (p->top < 0 || p->top >= AI_FRAMES) {
          snprintf(why, size, "object #%d's pilot has its stack top at %d", (int)(o - obj_pool_slot(0)), p->top);
          return false;
        }
      }
      for (Launcher* l = o->body->launchers; l && launchers <= LAUNCHER_POOL_SIZE; l = l->next) launchers++;
    }
  }
  const int32_t pilots_used = pilots_in_use(), launchers_used = launcher_pool_in_use();
  if (pilots != pilots_used || launchers != launchers_used) {
    snprintf(why, size, "%d pilots and %d launchers in use, but the listed objects have %d and %d", pilots_used,
             launchers_used, pilots, launchers);
    return false;
  }
  for (const ContactEntry& e : g_contacts) {
    if ((e.flags & CONTACT_IN_USE) && e.object && !(e.object->flags & OBJ_IN_USE)) {
      snprintf(why, size, "contact %d holds a freed object", (int)(&e - g_contacts));
      return false;
    }
  }
  if (g_stats_count < 0 || g_stats_count > STATS_MAX) {
    snprintf(why, size, "the statistics table counts %d entries", g_stats_count);
    return false;
  }
  return true;
}

// After a reset nothing may be left in use.
bool check_empty(char* why, size_t size) {
  WorldPoolCounts c;
  world_pool_counts(&c);
  const int32_t launchers = launcher_pool_in_use(), pilots = pilots_in_use();
  const int32_t emitters = fx_emitters_in_use(false) + fx_emitters_in_use(true);
  if (c.objects || c.bodies || c.controllers || c.parts || c.hooks || launchers || pilots || emitters) {
    snprintf(why, size,
             "after the reset still in use: %d objects, %d bodies, %d controllers, %d parts, %d event hooks, %d "
             "launchers, %d pilots, %d emitters",
             c.objects, c.bodies, c.controllers, c.parts, c.hooks, launchers, pilots, emitters);
    return false;
  }
  return true;
}

// The farthest a craft's guns reach: launch speed (per second) times the shot's life
// (ticks, 100 a second); 0 for a craft without guns. Missiles are left out: a rack's
// few shots reach far and are soon spent.
double weapon_reach(const WorldObject* o) {
  double reach = 0;
  for (const Launcher* l = o->body->launchers; l; l = l->next)
    if (l->kind == LAUNCH_GUN && l->life > 0 && (double)l->speed * l->life / 100.0 > reach)
      reach = (double)l->speed * l->life / 100.0;
  return reach;
}

bool armed_pilot(const WorldObject* o) {
  return (o->flags & OBJ_IN_USE) && o->body && o->controller && o->body->pilot && o->body->health > 0;
}

// Whether some armed craft has an enemy within the reach of its weapons.
bool enemies_in_reach() {
  for (WorldObject* o = g_world_objects.next; o != &g_world_objects; o = o->next) {
    if (!armed_pilot(o)) continue;
    const double reach = weapon_reach(o);
    if (reach <= 0) continue;
    for (WorldObject* e = g_world_objects.next; e != &g_world_objects; e = e->next) {
      if (!armed_pilot(e) || e->body->pilot->side == o->body->pilot->side) continue;
      const double dx = e->body->position.x - o->body->position.x, dy = e->body->position.y - o->body->position.y,
                   dz = e->body->position.z - o->body->position.z;
      if (dx * dx + dy * dy + dz * dz <= reach * reach) return true;
    }
  }
  return false;
}

// Fights progress: while enemies stay within the reach of each other's weapons, a hit
// lands within this many frames (a stall is a fight that goes on without anyone hitting:
// craft that never fire, shots that never arrive, a hit test that never answers).
constexpr long STALL_FRAMES = 4000;  // 280 s of game time

struct SeedResult {
  long frames = 0;
  int32_t most_objects = 0, most_messages = 0;
  long longest_quiet = 0;  // the most frames in reach without a hit
  bool failed = false;
  char why[256] = "";
};

SeedResult run_seed(uint32_t seed, long frames) {
  SeedResult r;
  battle_setup(seed);
  int32_t hits = battle_stats().hits;
  long in_reach_since = -1;
  for (long f = 0; f < frames; f++) {
    battle_frame();
    r.frames = f + 1;
    char why[200];
    if (!world_check(why, sizeof why) || !check_owned(why, sizeof why)) {
      r.failed = true;
      snprintf(r.why, sizeof r.why, "frame %ld: %s", f, why);
      break;
    }
    if (battle_stats().hits != hits) {
      hits = battle_stats().hits;
      in_reach_since = -1;
    } else if (!enemies_in_reach()) {
      in_reach_since = -1;
    } else {
      if (in_reach_since < 0) in_reach_since = f;
      if (f - in_reach_since > r.longest_quiet) r.longest_quiet = f - in_reach_since;
      if (f - in_reach_since >= STALL_FRAMES) {
        r.failed = true;
        snprintf(r.why, sizeof r.why,
                 "frame %ld: the fight stalled: enemies within weapon reach since frame %ld and no hit", f,
                 in_reach_since);
        break;
      }
    }
    if (g_msg_write < 0 || g_msg_write > MSG_BUFFER_SIZE) {
      r.failed = true;
      snprintf(r.why, sizeof r.why, "frame %ld: the message queue's write offset %d is outside its buffer", f,
               g_msg_write);
      break;
    }
    WorldDigest d;
    world_digest(&d);
    if (s_digest && (f + 1) % 100 == 0) {
      char text[256];
      world_digest_format(&d, text, sizeof text);
      fprintf(s_digest, "seed %u frame %ld %s\n", seed, f + 1, text);
    }
    if (d.active > r.most_objects) r.most_objects = d.active;
    if (d.messages > r.most_messages) r.most_messages = d.messages;
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  if (!parse_options(argc, argv, &opt)) return 2;
  if (opt.digest && !(s_digest = fopen(opt.digest, "w"))) {
    fprintf(stderr, "soak: %s: cannot create the digest file (%s)\n", opt.digest, strerror(errno));
    return 1;
  }
  if (chdir(SW_DATA_DIR) != 0) {
    fprintf(stderr, "soak: cannot enter the data folder %s\n", SW_DATA_DIR);
    return 1;
  }
  if (!battle_init()) {
    fprintf(stderr, "soak: the message queue could not be allocated\n");
    return 1;
  }
  printf("soak: %ld seeds from %ld, %ld frames each, pilots flown by %s\n", opt.seeds, opt.first, opt.frames,
         battle_ai_flies() ? "the AI (the hunt goal)" : "the scenario's own pilot");
  long failed = 0, first_failed_seed = -1;
  char first_why[256] = "";
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < opt.seeds; i++) {
    const uint32_t seed = (uint32_t)(opt.first + i);
    const auto t0 = std::chrono::steady_clock::now();
    SeedResult r = run_seed(seed, opt.frames);
    const int32_t a = battle_side_count(BATTLE_SIDE_A), b = battle_side_count(BATTLE_SIDE_B);
    const BattleStats& st = battle_stats();
    WorldDigest d;
    world_digest(&d);
    world_reset();
    fx_emitters_reset();
    if (!r.failed && !check_empty(r.why, sizeof r.why)) r.failed = true;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    printf(
        "seed %u: %s %ld frames, waves %d/%d, left %d/%d, scenario-pilot shots %d, hits %d, kills %d, most objects %d, "
        "most "
        "messages %d, longest in reach without a hit %ld frames, digest %016llx, %.2f s%s%s\n",
        seed, r.failed ? "FAILED after" : "ok", r.frames, battle_waves(BATTLE_SIDE_A), battle_waves(BATTLE_SIDE_B), a,
        b, st.shots, st.hits, st.kills, r.most_objects, r.most_messages, r.longest_quiet, (unsigned long long)d.objects,
        s, r.failed ? ": " : "", r.failed ? r.why : "");
    fflush(stdout);
    if (r.failed && failed++ == 0) {
      first_failed_seed = seed;
      snprintf(first_why, sizeof first_why, "%s", r.why);
    }
  }
  if (s_digest && fclose(s_digest) != 0) {
    fprintf(stderr, "soak: %s: cannot write the digest file (%s)\n", opt.digest, strerror(errno));
    return 1;
  }
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (failed) {
    printf("soak: %ld of %ld seeds failed; the first, seed %ld: %s (%.1f s)\n", failed, opt.seeds, first_failed_seed,
           first_why, total);
    return 1;
  }
  printf("soak: all %ld seeds passed (%.1f s)\n", opt.seeds, total);
  return 0;
}
