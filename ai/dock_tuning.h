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

// ---- The docking behaviours -----------------------------------------------------------------
// The approach point in front of the partner's port: K1 - r x K2 (r both radii), 500,000
// when that exceeds K3, plus r. The final approach keeps the same stand-off.
constexpr float DOCK_BEH_K1 = 3000.0f;
constexpr float DOCK_BEH_K2 = 0.0f;
constexpr float DOCK_BEH_K3 = 500000.0f;
constexpr float DOCK_BEH_FAR = 500000.0f;
constexpr float DOCK_BEH_K4 = 0.5f;  // the final approach's value that counts as docked
// Alignment: ports whose orientations agree by this cosine are aligned at once; the align
// step ends once its follow closeness reaches K2, and tests the alignment again every 16.
constexpr float DOCK_ALIGN_K1 = 0.9f;
constexpr float DOCK_ALIGN_K2 = 0.9f;
constexpr float DOCK_ALIGN_RADIUS = 600.0f;
constexpr int32_t DOCK_ALIGN_RETEST = 16;
// The final approach: misalignment m = (K1 - cosine) x K2; along the partner's axis
// = (a . u - K4) x dist x K3; the aim lies h = max(E m K9, min(along, E K8)) - K10 out.
constexpr float DOCK_FINAL_K1 = 1.0f;
constexpr float DOCK_FINAL_K2 = 10.0f;
constexpr float DOCK_FINAL_K3 = -1.0f;
constexpr float DOCK_FINAL_K4 = 0.0f;
constexpr float DOCK_FINAL_K8 = 1.0f;
constexpr float DOCK_FINAL_K9 = 0.1f;
constexpr float DOCK_FINAL_K10 = 60.0f;
constexpr float DOCK_FINAL_K11 = 20.0f;  // turn rates capped at 20 during the turns
constexpr float DOCK_FINAL_CAP = 20.0f;
constexpr float DOCK_FINAL_K12 = 0.05f;  // steering closeness that goes on to the roll step
constexpr float DOCK_FINAL_K13 = 1.0f;
constexpr float DOCK_FINAL_K14 = 0.9f;  // noses this parallel may roll into place
constexpr float DOCK_FINAL_K15 = 0.0f;
// Linking to a near object; the brake that ends leaving an orbit.
constexpr double DOCK_LINK_NEAR = 5000.0;
constexpr float DOCK_ORBIT_EXIT_T1 = 0.9f;
// The intercept: r = own radius - B's radius x K1; the node is handed on closer than r / K2.
constexpr float INTERCEPT_K1 = 2.0f;
constexpr float INTERCEPT_K2 = -0.9f;
constexpr float INTERCEPT_RADIUS = 5000.0f;

// ---- Towing the player's disabled craft ----------------------------------------------------------
// The tug appears this far behind the craft, this much slower along its axis.
constexpr float DOCK_K_TOW_BACK = 4000.0f;
constexpr float DOCK_K_TOW_VEL = 100.0f;
constexpr float DOCK_TUG_MASS = 1200.0f;
constexpr float DOCK_TUG_SENSOR_RANGE = 1.5e7f;
constexpr float DOCK_TUG_SENSOR_STEP = 1.5e6f;
constexpr uint32_t DOCK_TUG_ROLES = 0x20006;
constexpr uint32_t DOCK_TUG_SIDE_MASK = 0x20001FC0;
