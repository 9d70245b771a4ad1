// Docking's design constants. Units: world units (a fighter is about 860 long, the
// station's hub 4,000), ticks of 1/100 s, degrees.
#pragma once

#include <cstdint>

// Attach points are given in units of DOCK_ATTACH_SCALE world units: the launcher presets'
// fighter point at z 58 lies at the fighter's nose (406).
constexpr float DOCK_ATTACH_SCALE = 7.0f;
// Two touching craft couple when a pair of their points lies closer than this. With the
// hull test's per-frame steps it also sets how slowly a craft must come in: a point that
// passes more than this into the partner's box in one frame has missed the port, and the
// pair bounces.
constexpr float DOCK_K_DIST = 120.0f;
// ... and when the follower's orientation agrees with the mating one by more than this
// (1 for a perfect fit: about 22 degrees of yaw or pitch off still couple).
constexpr float DOCK_K_ALIGN = 0.95f;
// dock_alignment = (|X.X'| + |Y.Y'| + Z.Z' - K_al0) / K_al1.
constexpr float DOCK_K_AL0 = 0.0f;
constexpr float DOCK_K_AL1 = 3.0f;
// The release push: the mover's main thrust less the stayer's radius / K_rel, and 1000
// when that is below K_rel_min.
constexpr float DOCK_K_REL = 1.0f;
constexpr float DOCK_K_REL_MIN = 1000.0f;
constexpr float DOCK_PUSH_FLOOR = 1000.0f;
// The docked countdown (animation value 1) runs down by frame ticks x K_dock_tick.
constexpr float DOCK_K_TICK = 1.0f;
// Ticks until two parted craft may collide again (each drops the other as owner).
constexpr int32_t DOCK_UNLINK_DELAY = 500;
constexpr int32_t DOCK_JUMP_DELAY = 60;  // ticks until coupled partners follow a jump
// Sounds: the coupling and the release, and their pitch spread.
constexpr int16_t DOCK_SOUND_COUPLE = 30;
constexpr int16_t DOCK_SOUND_RELEASE = 42;
constexpr int32_t DOCK_SOUND_SPREAD = 2000;
constexpr int16_t DOCK_DIRECTOR_RELEASE = 1;  // the director's event kind of a release
// The pilot's damaged-subsystem bit of the docking clamps: neither coupling nor release.
constexpr uint16_t DOCK_DAMAGE_CLAMPS = 0x400;
// Standard point sets: the top point (every kind, priority 60), the nose point (kind 1,
// priority 50) and the hand-over tail point (kind 1, priority 30), in attach units.
constexpr float DOCK_STD_TOP[3] = {0.0f, 20.0f, 0.0f};
constexpr float DOCK_STD_NOSE[3] = {0.0f, 0.0f, 58.0f};
constexpr float DOCK_STD_TAIL[3] = {0.0f, 0.0f, -60.0f};
