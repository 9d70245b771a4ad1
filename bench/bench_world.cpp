// World step benchmark: 100, 200 and 400 (the pool's size) active craft flying under the
// flight model and steering to waypoints; world_step is timed per frame after a warm-up,
// and the median and worst of 1,000 frames are printed with the cost per craft.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/app.h"
#include "gfx/random.h"
#include "script/hooks.h"
#include "world/flight.h"
#include "world/hooks.h"
#include "world/movers.h"
#include "world/obj.h"
#include "world/steer.h"
#include "world/step.h"

namespace {

FlightModel g_model;

// Clears the turn lock as the AI's think pass does and flies to the waypoint in slots
// 0..2; a craft that arrives gets a new one.
void think(WorldObject* o) {
  o->body->flags &= ~(uint32_t)BODY_STEERED;
  intptr_t* s = o->controller->slot;
  Vec3 p{(float)s[0], (float)s[1], (float)s[2]};
  if (pilot_approach(o, p, nullptr, 2000.0f) > 0.9f) {
    s[0] = sw_rand() % 400000 - 200000;
    s[1] = sw_rand() % 400000 - 200000;
    s[2] = sw_rand() % 400000 - 200000;
  }
}

void populate(int count) {
  world_reset();
  sw_srand(7);
  for (int i = 0; i < count; i++) {
    WorldObject* o = obj_create();
    if (!o || !obj_attach_body(o, obj_motion_update)) break;
    Body* b = o->body;
    b->flight_model = &g_model;
    b->pilot = reinterpret_cast<AiPilot*>(&g_model);  // any non-null pilot: the world only hands it on
    b->position = Vec3d{(double)(sw_rand() % 400000 - 200000), (double)(sw_rand() % 400000 - 200000),
                        (double)(sw_rand() % 400000 - 200000)};
    b->matrix.m[12] = (float)b->position.x;
    b->matrix.m[13] = (float)b->position.y;
    b->matrix.m[14] = (float)b->position.z;
    for (int k = 0; k < 3; k++) o->controller->slot[k] = sw_rand() % 400000 - 200000;
    obj_set_think(o, think);
    obj_set_controller_fns(o, obj_sync_node, nullptr);
    obj_link(o, 0);
  }
}

struct Figures {
  double median_us, worst_us;
};

Figures run(int count) {
  populate(count);
  for (int i = 0; i < 200; i++) world_step();  // warm-up
  std::vector<double> us;
  us.reserve(1000);
  for (int i = 0; i < 1000; i++) {
    auto t0 = std::chrono::steady_clock::now();
    world_step();
    auto t1 = std::chrono::steady_clock::now();
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  std::sort(us.begin(), us.end());
  return Figures{us[us.size() / 2], us.back()};
}

}  // namespace

int main() {
  if (!msg_init()) return 1;
  g_world_hooks = WorldHooks{};
  g_scene_unbuilt = 0;
  g_frame_ticks = 7;
  g_frame_seconds = 0.07f;
  flight_model_init(&g_model, 7000, 500, 2500, 1e6f, 30, 30, 30, 12000);
  std::printf("bench_world: world_step per frame, 1,000 frames after 200 of warm-up\n");
  std::printf("%6s %12s %12s %14s\n", "craft", "median us", "worst us", "median ns/craft");
  double first = 0;
  int first_count = 0;
  for (int count : {100, 200, 400}) {
    Figures f = run(count);
    int active = 0;
    for (WorldObject* o = g_world_objects.next; o != &g_world_objects; o = o->next) active++;
    std::printf("%6d %12.1f %12.1f %14.1f\n", active, f.median_us, f.worst_us, f.median_us * 1000.0 / active);
    if (!first_count) {
      first = f.median_us;
      first_count = active;
    } else {
      std::printf("       growth: %.2fx the cost for %.2fx the craft\n", f.median_us / first,
                  (double)active / first_count);
    }
  }
  return 0;
}
