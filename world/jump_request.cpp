// The pending jump as the jump points arm it.
#include "world/jump_request.h"

#include <cstdio>

#include "script/sym.h"
#include "world/hooks.h"
#include "world/readouts.h"
#include "world/system.h"
#include "world/tuning.h"

// Keeps the pending jump as a system and a body: a request passes the arming and repeat checks,
// jump_target_set then fills both, and jump_pending needs both nonzero.
uint8_t g_jump_armed;
WorldObject* g_jump_point;
int16_t g_jump_target_system;

bool jump_request(int16_t system) {
  if (!g_jump_armed || system <= 0) return false;
  // A craft still touching the point asks for the same system again; refusing it keeps the flight
  // log from repeating the line.
  if (system == g_jump_target_system && g_jump_target_body != 0) return false;
  jump_target_set(system);
  const char* star = g_world_hooks.star_name_by_system ? g_world_hooks.star_name_by_system(system) : nullptr;
  char line[96];
  snprintf(line, sizeof line, "Jump set for %s", star && *star ? star : "an unnamed star");
  if (g_world_hooks.log_text) g_world_hooks.log_text(g_mission_clock, line);
  return true;
}

void jump_target_set(int16_t system) {
  g_jump_target_system = system;
  // With a body of 0 jump_pending stays false, even though jump_request returned true.
  g_jump_target_body =
      g_world_hooks.cbody_find_in_system ? g_world_hooks.cbody_find_in_system(system, k_system_arrival_body) : 0;
}

bool jump_pending() { return g_jump_target_system != 0 && g_jump_target_body != 0; }

void jump_forget_object(const WorldObject* obj) {
  if (g_jump_point == obj) g_jump_point = nullptr;
}

void jump_request_reset() {
  g_jump_point = nullptr;
  g_jump_armed = 0;
}
