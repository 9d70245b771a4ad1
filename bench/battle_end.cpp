// How long the battle mission's fight lasts: `battle_end [--seeds N] [--first S]
// [--frames F]` flies data/scripts/battle.scr through the game itself (headless, the
// game's own start-up, STARWAKE_SEED per seed, one process per seed) and reports for each
// seed the frame at which one side had no craft left (destroyed or jumped out), or that
// the fight still went on after F frames (default 10,000); then the distribution. Run it
// from the game's data folder beside it.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ai/pilot.h"
#include "combat/launcher.h"
#include "combat/target.h"
#include "math/mat4.h"
#include "app/app.h"
#include "flow/flow.h"
#include "platform/os.h"
#include "world/obj.h"
#include "world/roles.h"

namespace {

decltype(g_app_services.game_frame) s_frame_fn;
long s_frame, s_limit, s_ended = -1;
int32_t s_seen[3];  // the most craft of sides 1 and 2 seen at once

// With BATTLE_END_WATCH=N, every N frames: each fighting craft's behaviour, health, target
// and the distance to it (on standard error).
void describe() {
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    const AiPilot* p = obj_pilot(o);
    if (!p || !o->body) continue;
    const Body* b = o->body;
    const WorldObject* t = b->target ? b->target : b->second_target;
    double d = -1;
    if (t && t->body) {
      const double dx = t->body->position.x - b->position.x, dy = t->body->position.y - b->position.y,
                   dz = t->body->position.z - b->position.z;
      d = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    fprintf(stderr, "%6ld %-10s side %d health %3d top %2d step %d target %-10s at %8.0f speed %6.0f\n", s_frame,
            p->name ? p->name : "?", p->side, b->health, p->frames[p->top].id, p->frames[p->top].step,
            t && obj_pilot(t) && obj_pilot(t)->name ? obj_pilot(t)->name : "-", d, b->speed);
    if (!t || !t->body) continue;
    Vec3 rel{(float)(t->body->position.x - b->position.x), (float)(t->body->position.y - b->position.y),
             (float)(t->body->position.z - b->position.z)};
    Vec3 aim;
    mat4_unrotate_dir(&aim, &rel, &b->matrix);
    fprintf(stderr, "        aim %7.0f %7.0f %7.0f;", aim.x, aim.y, aim.z);
    for (Launcher* l = b->launchers; l; l = l->next)
      fprintf(
          stderr,
          " [%x at %.0f,%.0f,%.0f cone %d cool %.0f clip %d spare %d kind %d flags %x speed %.0f life %d reload %.0f]",
          l->direction, l->mount_offset.x, l->mount_offset.y, l->mount_offset.z,
          sensor_cone_contains(o, aim.x, aim.y, aim.z, l->direction, l) == 255, l->cooldown, l->clip_shots,
          l->spare_clips, l->kind, l->flags, l->speed, l->life, l->reload);
    fprintf(stderr, "\n");
  }
}

// After each frame of the game: the craft of both fighting sides counted.
void count_side_craft() {
  s_frame++;
  int32_t n[3] = {0, 0, 0};
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    const AiPilot* p = obj_pilot(o);
    if (!p || !o->controller || !(o->controller->role_bits & ROLE_CRAFT) || !(o->flags & OBJ_IN_USE)) continue;
    if (p->side == 1 || p->side == 2) n[p->side]++;
  }
  for (int s = 1; s <= 2; s++) s_seen[s] = std::max(s_seen[s], n[s]);
  if (s_ended < 0 && s_seen[1] > 0 && s_seen[2] > 0 && (n[1] == 0 || n[2] == 0)) {
    s_ended = s_frame;
    printf("ended %ld side1 %d side2 %d\n", s_frame, n[1], n[2]);
    fflush(stdout);
    _exit(0);
  }
  if (getenv("BATTLE_END_WATCH") && s_frame % atol(getenv("BATTLE_END_WATCH")) == 0) describe();
  if (s_frame >= s_limit) {
    printf("running %ld side1 %d side2 %d\n", s_frame, n[1], n[2]);
    fflush(stdout);
    _exit(0);
  }
}

// One seed in this process: the game's start-up with the count after each census.
int fly(long seed, long frames) {
  char value[32];
  snprintf(value, sizeof value, "%ld", seed);
  setenv("STARWAKE_SEED", value, 1);
  setenv("STARWAKE_PLATFORM", "headless", 1);
  snprintf(value, sizeof value, "%ld", frames * 4 + 1000);
  setenv("STARWAKE_FRAMES", value, 1);
  s_limit = frames;
  game_register_services();
  s_frame_fn = g_app_services.game_frame;
  g_app_services.game_frame = [] {
    s_frame_fn();
    if (g_world_objects.next) count_side_craft();
  };
  const char* const argv[] = {"starwake", getenv("BATTLE_END_SCRIPT") ? getenv("BATTLE_END_SCRIPT") : "battle.scr",
                              nullptr};
  app_winmain(2, argv);
  printf("quit %ld\n", s_frame);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  long seeds = 20, first = 1, frames = 10000;
  for (int i = 1; i + 1 < argc; i += 2) {
    long v = strtol(argv[i + 1], nullptr, 10);
    if (strcmp(argv[i], "--seeds") == 0)
      seeds = v;
    else if (strcmp(argv[i], "--first") == 0)
      first = v;
    else if (strcmp(argv[i], "--frames") == 0)
      frames = v;
    else if (strcmp(argv[i], "--one") == 0)
      return fly(v, frames);
  }
  std::vector<long> ended;
  for (long seed = first; seed < first + seeds; seed++) {
    std::string cmd = std::string("'") + argv[0] + "' --frames " + std::to_string(frames) + " --one " +
                      std::to_string(seed) + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    char line[128] = "";
    if (!p || !fgets(line, sizeof line, p)) snprintf(line, sizeof line, "no result\n");
    if (p) pclose(p);
    printf("seed %ld: %s", seed, line);
    long at = 0;
    if (sscanf(line, "ended %ld", &at) == 1) ended.push_back(at);
  }
  std::sort(ended.begin(), ended.end());
  printf("%zu of %ld seeds ended within %ld frames", ended.size(), seeds, frames);
  if (!ended.empty())
    printf(": fastest %ld, median %ld, slowest %ld", ended.front(), ended[ended.size() / 2], ended.back());
  printf("\n");
  return 0;
}
