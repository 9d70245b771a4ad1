/*
 * Holds the cockpit read-outs' shared globals, zero from program start, and returns them all to
 * that state in one call.
 */
#include "world/readouts.h"

int16_t g_screen_jam_ticks;
uint8_t g_jump_lamps;
int16_t g_jump_target_body;
uint8_t g_manual_steer;
WorldObject* g_docked_carrier;
ShipSystem* g_shipsys_warning;
int16_t g_guided_count;
WorldObject* g_guided_objects[WORLD_GUIDED_MAX];
float g_guided_distances[WORLD_GUIDED_MAX];

void readouts_reset() {
  g_screen_jam_ticks = 0;
  g_jump_lamps = 0;
  g_jump_target_body = 0;
  g_manual_steer = 0;
  g_docked_carrier = nullptr;
  g_shipsys_warning = nullptr;
  g_guided_count = 0;
  // Every slot is cleared, not just the first g_guided_count, so no pointer to an earlier object
  // lingers.
  for (int i = 0; i < WORLD_GUIDED_MAX; i++) g_guided_objects[i] = nullptr, g_guided_distances[i] = 0.0f;
}
