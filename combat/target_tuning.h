// The design values of the cones and of target choice, in one place.
#pragma once

#include <cstdint>

// Cone tangents: the tangents of the half-angles that the cone display shows (29, 14, 69
// and 3 degrees), so that what a mount may hit and what the weapon view shows agree.
constexpr float CONE_T_STD = 0.554309051f;     // tan 29
constexpr float CONE_T_NARROW = 0.249328003f;  // tan 14
constexpr float CONE_T_WIDE = 2.605089065f;    // tan 69
constexpr float CONE_T_PIN = 0.052407779f;     // tan 3
// Sector boundaries of sector_of_vector: |z / x| above tan 67.5 is the axis sector, above
// tan 22.5 a diagonal one.
constexpr float SECTOR_K_HI = 2.414213562f;
constexpr float SECTOR_K_LO = 0.414213562f;
// The identification noise runs at most this many passes (a tiny step would otherwise run
// millions, and a step of 0 never ends); a step not above 0 means no noise.
constexpr int32_t TARGET_MAX_NOISE_PASSES = 64;
// Turret choice: a candidate on the side the slot does not cover, or already aimed at by
// a lower slot, counts this many times farther; the last attacker this many times nearer.
constexpr float TURRET_W_SIDE = 4.0f;
// Side-0 candidates count at this share of their distance.
constexpr float TURRET_W_SIDE0 = 0.5f;
constexpr float TURRET_START_BEST = 1e8f;
// Threat score: g = (1 - condition) x s - K_base, at least K_min (else 0.25). With K_base
// -1 a whole target scores 1 and a wrecked one 2 (side 2 prefers whole targets).
constexpr float THREAT_K_BASE = -1.0f;
constexpr float THREAT_K_MIN = 0.25f;
constexpr float THREAT_FLOOR = 0.25f;
constexpr float THREAT_EXTRA = 2.0f;  // a candidate with a bit of the caller's extra mask
constexpr float THREAT_K_OUTMATCHED = 1.5f;
constexpr float THREAT_K_ATTACKER = 3.0f;  // my last attacker, while the memory lasts
constexpr float THREAT_K_PLAYER = 1.5f;
constexpr float THREAT_K_BIG = 5.0f;  // size ratios above this count as this
constexpr float THREAT_K_LOG = 4.0f;  // beyond 10^(K_log + 1) the score falls with log10 of the distance
// Role factors of the threat score.
constexpr float THREAT_ARMED = 1.5f;
constexpr float THREAT_MISSILE = 0.5f;
constexpr float THREAT_OUTLAW = 2.0f;
