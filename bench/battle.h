// The battle scenario of the endurance runs: two sides of armed craft fighting around a
// station of the first side (a side that has lost every craft sends its next wave, and
// after 2,000 frames without a loss a side down to half its wave is reinforced),
// built in C++ over the game's own modules with the hooks the game installs and the
// craft set-ups the missions use. The craft hunt the nearest enemy through the missions'
// "hunt" goal preset once its behaviour has a routine; until then the scenario's own
// pilot flies them (nearest enemy, steer to it, fire what bears). A hit on a piloted
// craft is dealt by the damage code the world's hooks name; while there is none the
// scenario's stand-in takes the damage from the craft's health.
#pragma once

#include <cstdint>

struct WorldObject;

constexpr int32_t BATTLE_SIDE_A = 1;  // the station's side
constexpr int32_t BATTLE_SIDE_B = 2;
constexpr int32_t BATTLE_CRAFT_A = 5;
constexpr int32_t BATTLE_CRAFT_B = 6;
constexpr int32_t BATTLE_FRAME_TICKS = 7;

// Once per process: the message queue, the game's hooks, the 3D scene, the behaviour tables.
bool battle_init();
// A fresh world for the seed: the generator seeded, the game time at 0, the pools reset,
// the station and both sides placed (positions and headings from the generator).
void battle_setup(uint32_t seed);
// One frame of the fixed step: the game clock, the world step and the floating origin;
// then a side left without craft gets its next wave, and after 2,000 frames without a
// loss a side down to half its wave or less gets one too, so that the fighting goes on.
void battle_frame();
// Waves a side has had since the setup (the first one counted).
int32_t battle_waves(int32_t side);
// Live craft of a side (the station not counted).
int32_t battle_side_count(int32_t side);
// Whether the AI flies the craft (the "hunt" preset's behaviour is built), or the
// scenario's own pilot.
bool battle_ai_flies();
// Since the setup: the scenario pilot's shots, the hits on piloted craft, the craft made
// (the station not counted) and those of them no longer flying.
struct BattleStats {
  int32_t shots, hits, made, kills;
};
const BattleStats& battle_stats();
