// The design values of the launchers and of firing, in one place.
#pragma once

#include <cstdint>

// Rate: a ship system's output x this is the integer rate f; cooldowns are the refire or
// reload time x this / f, so a whole system (output 1.0) gives the preset times.
constexpr float FIRE_K_RATE = 100.0f;
// Lead aim: the flight time is spread by up to +-50 x (100 - skill) / this of itself.
constexpr float FIRE_K_SKILL = 10000.0f;
constexpr float FIRE_K_VMIN = 4.0f;            // the launch speed never falls below speed / this
constexpr float FIRE_K_SPREAD = 2000.0f;       // the extra spread of unskilled shots: distance / this per step
constexpr float FIRE_MIN_FLIGHT_TIME = 0.01f;  // seconds: the shortest lead
constexpr float FIRE_K_FLOOR = 1.0f;           // a radius at or below this is unset
constexpr float FIRE_K_BORESIGHT = 0.8f;       // the player's gun cooldown with boresight fire
constexpr float FIRE_K_PLAYER = 2.0f;          // the player's missile cooldowns are divided by this
// Gun falloff: past a = reload / K_age of age (the streak's distance counter, which runs at
// speed / 20 per second like the streak itself) the falloff is f = (age / a - K_fall)^2.
// damage = damage / (2 f); impact = 5 x blast / (f - K_blast).
constexpr float FIRE_K_AGE = 20.0f;
constexpr float FIRE_K_FALL = 0.0f;
constexpr float FIRE_K_BLAST = -1.0f;
constexpr float FIRE_MIN_DIVISOR = 0.001f;                // every falloff divisor is kept at least this far from 0
constexpr float FIRE_K_EJECT = 2.0f;                      // an ejected object's impact value per armour point
constexpr float FIRE_K_SF1 = 1.0f, FIRE_K_SF2 = 1000.0f;  // crews: relative speed share of the chance
constexpr int32_t FIRE_K_CAP = 100;
constexpr float FIRE_K_R = 1.0f;       // crews: the ratio limits of the absorb geometry
constexpr float FIRE_K_SPARK = 0.01f;  // sparks per damage point of an absorbed hit
constexpr float FIRE_K_EJECT_SPEED = 20000.0f;
constexpr float FIRE_K_SIDE = 1.2f;
constexpr float FIRE_K_FWD = 0.0f;
constexpr float FIRE_K_LURE = 0.0f;  // decoys: the distance in radii of the guarded craft
constexpr float FIRE_K_NEAR = 20.0f;
constexpr float FIRE_SMOKE_COS = 0.9f;
constexpr float FIRE_GUIDED_KICK = 2500.0f;  // sideways kick of a guided launch
constexpr float FIRE_PROJECTILE_MASS = 100.0f;
constexpr float FIRE_NO_MODEL_RADIUS = 150.0f;
constexpr int32_t FIRE_GUIDED_HEALTH = 70;
constexpr int32_t FIRE_GUIDED_BURN = 5000;
constexpr float FIRE_HIT_SPIN = 500.0f;
constexpr float FIRE_ABSORB_SPIN = 2000.0f;
constexpr int32_t FIRE_HIT_DELAY = 4;
constexpr int16_t FIRE_SOUND_PLAYER_GUN = 6, FIRE_SOUND_GUN = 7, FIRE_SOUND_MISSILE = 5, FIRE_SOUND_ABSORB = 8;
constexpr int32_t FIRE_SOUND_SPREAD = 4000;
constexpr int16_t FIRE_WARNING_TEXT = 21;
constexpr int32_t FIRE_WARNING_TICKS = 200;
// The tug drone's charge: it bursts when an enemy-looking craft comes this near while it is
// coupled, dealing these impacts three times to the craft and once to its partner, and the
// view flashes when the player craft is within DRONE_K_FLASH.
constexpr float DRONE_K_NEAR = 3000.0f;
constexpr float DRONE_K_FLASH = 50000.0f;
constexpr int32_t DRONE_DAMAGE = 650, DRONE_IMPACT = 60;
constexpr uint8_t DRONE_FLASH_COLOUR = 170;

// ---- Crippled craft ----------------------------------------------------------------------
// Self-damage: it strikes when rand() % trunc(K_p - health^2 x K_q) is at most the frame's
// ticks: at health 44 about once in 1,000 ticks, at 0 once in 3,000 (at 7 ticks a frame).
// A divisor that a health below -54 would make 0 or less is held at 1 (it strikes at once).
constexpr float CRIPPLE_K_P = 3000.0f;
constexpr float CRIPPLE_K_Q = 1.0f;
constexpr int32_t CRIPPLE_IMPACT = 45;
constexpr float CRIPPLE_HITTER_MASS = 900.0f;
constexpr int32_t CRIPPLE_DELAY = 4;
constexpr int32_t CRIPPLE_FLASH_TICKS = 80;
// The spin-up: each turn rate below K_r degrees a second grows by dt x max(30 - health, K_s).
constexpr float CRIPPLE_K_S = 5.0f;
constexpr float CRIPPLE_K_R = 90.0f;
// A random point of a part: the three fractions are thousandths; a fraction at or above
// K_mid puts the point on a box's maximum face, below it on its minimum face.
constexpr float CRIPPLE_K_THOUSANDTH = 0.001f;
constexpr float CRIPPLE_K_MID = 0.5f;
// Line cripple: the player craft nearer than the target's distance / K_block, and in a
// direction whose cosine with the target's exceeds K_dir, is in the line of fire.
constexpr float CRIPPLE_K_BLOCK = 2.0f;
constexpr float CRIPPLE_K_DIR = 0.95f;
constexpr int32_t CRIPPLE_BLOCKED_HEALTH = 50;
