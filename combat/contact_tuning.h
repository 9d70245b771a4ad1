// The design values of the contact and hit functions, in one place.
#pragma once

#include <cstdint>

#include "world/tuning.h"

constexpr float CONTACT_Z = 0.0f;  // the zero of the mass guards and the crash test
// Bounce: relative speeds below K_MIN_SPEED count as 1000; the pair is pushed apart by at
// most the relative motion of K_PUSH frames; a highlighted body is kicked by K_KICK; the
// impact energy is the speed / K_ENERGY (K_ENERGY_FLAGGED with a flagged body), and 10
// above K_ENERGY_CAP; the impact's damage figure is the armour x K_ARMOUR; an unpiloted
// body's impact on the other is its mass x the energy (divided by K_MASS_DIV for the second).
constexpr float CONTACT_K_MIN_SPEED = 1.0f;
constexpr float CONTACT_K_PUSH = 1.0f;
constexpr float CONTACT_K_KICK = 1.0f;
constexpr float CONTACT_K_ENERGY = 100.0f;
constexpr float CONTACT_K_ENERGY_FLAGGED = 200.0f;
constexpr float CONTACT_K_ENERGY_CAP = 10.0f;
constexpr float CONTACT_K_ARMOUR = 0.5f;
constexpr float CONTACT_K_MASS_DIV = 1.0f;
constexpr int32_t CONTACT_PLAIN_DAMAGE = 40;  // the damage figure of an unpiloted impact
constexpr int16_t CONTACT_BOUNCE_SOUND = 8;
constexpr int32_t CONTACT_BOUNCE_SPREAD = 2000;
constexpr uint8_t CONTACT_BOUNCE_COLOUR = 127;
// Motion exchange: energy = summed moves / K_MOVE; damage figure armour x K_ARMOUR2, an
// unpiloted body's impact its mass / K_MASS_DIV2; the rewind steps back by K_REWIND of the
// relative move and K_TIME of the step's time, at most five times.
constexpr float CONTACT_K_MOVE = 10.0f;
constexpr float CONTACT_K_ARMOUR2 = 0.5f;
constexpr float CONTACT_K_MASS_DIV2 = 100.0f;
constexpr float CONTACT_K_REWIND = 0.25f;
constexpr float CONTACT_K_TIME = 0.25f;
constexpr int32_t CONTACT_EXCHANGE_DAMAGE = 30;
// Push apart: the share of the centres' difference each side moves.
constexpr float CONTACT_K_SELF = 0.1f;
constexpr float CONTACT_K_OTHER = 0.1f;
// Fracture: the seed centre lies K_SEED part radii from the centre toward the hit; an
// object shatters when its apparent size (radius x K_SIZE / view depth) is above K_SHATTER.
constexpr float CONTACT_K_SEED = 0.5f;
constexpr float CONTACT_K_SIZE = 100.0f;
constexpr float CONTACT_K_SHATTER = 1.0f;
constexpr float CONTACT_FRACTURE_EXPONENT = 3.0f;
constexpr int16_t CONTACT_SHATTER_SEEDS = 9;
constexpr int16_t CONTACT_PUSH_SEEDS = 3;
constexpr int16_t CONTACT_SPIN_SEEDS = 5;
constexpr int32_t CONTACT_DEBRIS_LIFE = 600;  // ticks a fireball's holder lives
// Planets: a piloted craft in range flies at K_SLOW of its top speed; below K_LOW of the
// surface radius it is low; gravity = mass x K_GRAV / (distance / K_DIST)^2 per tick,
// the pull that keeps a craft flying at the orbit speed of world/orbit.h on its circle
// (ORBIT_K_GRAV a second squared, at 100 ticks a second).
constexpr float CONTACT_K_SLOW = 0.5f;
constexpr float CONTACT_K_LOW = 0.1f;
constexpr float CONTACT_K_DIST = 1000.0f;
constexpr float CONTACT_K_GRAV = ORBIT_K_GRAV / (100.0f * CONTACT_K_DIST * CONTACT_K_DIST);
// Trigger volumes: a partner nearer than the part radius / K_TRIGGER whose hull touches
// the volume's is a solid contact.
constexpr float CONTACT_K_TRIGGER = 2.0f;
constexpr intptr_t CONTACT_HIT_ARMED = 0x1000;  // hit bits of an armed trigger or collector
constexpr uint8_t CONTACT_ABSORB_COLOUR = 160;
// Jump points of these systems give no jump mark.
constexpr int16_t CONTACT_NO_JUMP_SYSTEM_A = 26;
constexpr int16_t CONTACT_NO_JUMP_SYSTEM_B = 21;
// Blast missiles: b = K_BLAST1 / radius x K_BLAST2 ticks of stun (3000 for a radius of
// zero or less and at most), only when above K_BLAST_MIN.
constexpr float CONTACT_K_BLAST1 = 100000.0f;
constexpr float CONTACT_K_BLAST2 = 1.0f;
constexpr float CONTACT_K_BLAST_CAP = 3000.0f;
constexpr float CONTACT_K_BLAST_MIN = 50.0f;
constexpr float CONTACT_BLAST_MAX_TICKS = 3000.0f;
constexpr int16_t CONTACT_JAM_TICKS = 250;
