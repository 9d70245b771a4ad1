// State that the world's passes and the combat code write for the cockpit's read-outs. The
// writers (the player's controls, docking, the jump, the ship systems, the guided-weapon
// think, the hit reactions) come with their own modules; until then these keep their
// start values and the cockpit shows nothing for them.
#pragma once

#include <cstdint>

struct WorldObject;
struct ShipSystem;

// Ticks left of the screen interference after a hit on the player (set by the hit
// reactions to the damage or 250); the HUD frame counts it down once a frame.
extern int16_t g_screen_jam_ticks;
// The five jump-condition lamps, bit k for lamp k (the player's controls write them).
extern uint8_t g_jump_lamps;
// The body the pending jump goes to (0 none; body numbers as the star catalogue gives them).
extern int16_t g_jump_target_body;
extern uint8_t g_manual_steer;         // the player slides the craft this frame (player controls)
extern WorldObject* g_docked_carrier;  // the carrier the controlled craft is docked to (docking)
extern ShipSystem* g_shipsys_warning;  // the ship system whose state the warning shows (ship systems)

// The player's guided weapons in flight: filled by their think routine each frame (at most
// WORLD_GUIDED_MAX), shown and emptied by the cockpit overlay.
constexpr int16_t WORLD_GUIDED_MAX = 12;
extern int16_t g_guided_count;
extern WorldObject* g_guided_objects[WORLD_GUIDED_MAX];
extern float g_guided_distances[WORLD_GUIDED_MAX];

// Back to the start values (the world's reset between levels).
void readouts_reset();
