// Sides, cones and targeting: where a launcher mount can shoot (its direction code and
// sensor cone), the turns between a mount's frame and the craft's, the identification
// noise of a pilot's sensors, the census of piloted objects by side, the nearest-object
// queries, the turret crews' target choice, the threat score that orders targets, the
// launcher pickers and aimed fire.
//
// Direction code of a mount (i16): the low nibble is the sector (0 none, 1..8 the eight
// horizontal sectors of 45 degrees, 9 every direction; in the craft's frame +Z is the
// nose and the sectors turn from +Z toward -X: 1 +Z, 2 (-X, +Z), 3 -X, 4 (-X, -Z), 5 -Z,
// 6 (+X, -Z), 7 +X, 8 (+X, +Z)); bits 4..7 the horizontal class (0x20 half space, 0x30
// pin, 0x40 narrow, else standard); bits 8..11 the vertical class (0x100 above only,
// 0x200 below only, 0x300 wide, 0x400 narrow, else standard).
#pragma once

#include <cstdint>

#include "ai/pilot.h"
#include "ai/sides.h"
#include "math/mat4.h"
#include "math/vec.h"
#include "world/obj.h"

struct Launcher;
struct SensorCone;
struct WeaponViewMount;

enum DirectionCode : int16_t {
  DIR_SECTOR_MASK = 0xF,
  DIR_SECTOR_ALL = 9,
  DIR_H_MASK = 0xF0,
  DIR_H_HALF = 0x20,
  DIR_H_PIN = 0x30,
  DIR_H_NARROW = 0x40,
  DIR_V_MASK = 0xF00,
  DIR_V_ABOVE = 0x100,
  DIR_V_BELOW = 0x200,
  DIR_V_WIDE = 0x300,
  DIR_V_NARROW = 0x400,
};

// Yaw of each sector nibble in degrees, turning from +Z toward -X (0 for nibbles that are
// no horizontal sector), and the unit axis of each nibble (+Z for those).
extern float g_dir_yaw[16];
extern const Vec3 g_dir_vectors[16];
extern int16_t g_side_census[AI_SIDES];  // live piloted objects per side

// ---- Cones and geometry -----------------------------------------------------------------
// 255 when the point (in the shooter's frame, relative to the mount) lies in the cone of
// the direction code; 0 otherwise. A gun launcher given here also refuses points beyond
// its reach (twice its reload, approximate length), except for the player's craft and
// forced fire.
uint8_t sensor_cone_contains(WorldObject* shooter, float x, float y, float z, int16_t direction, const Launcher* l);
int16_t sector_of_vector(float x, float y, float z);         // 1..8
int16_t sector_distance(int16_t direction, int16_t sector);  // 0..4 steps of 45 degrees
Vec3* mount_dir_vector(Vec3* out, int16_t direction);        // the sector's axis
// A vector given in the sector's frame (its axis +Z) turned into the craft's frame (about
// the vertical; nibbles other than 2..8 leave it as it is).
void mount_dir_rotate(int16_t direction, float x, float y, float z, Vec3* out);
// A frame looking along (x, y, z), turned about Y by the sector's yaw.
Mat4* mount_aim_matrix(int16_t direction, Mat4* out, float x, float y, float z);
// Heading (about Y from +Z toward +X, -180..180) and pitch (up positive, -90..90) of a
// direction in whole degrees.
void dir_to_heading_pitch(float x, float y, float z, int16_t* heading, int16_t* pitch);
// The display angles of the cone (degrees) and its corner components (sines).
void sensor_cone_limits(int16_t direction, float* pitch_max, float* pitch_min, float* yaw_max, float* yaw_min,
                        float* h_lo, float* h_hi, float* v_hi, float* v_lo);
// The four corner directions and the axis of the cone in the craft's frame.
void sensor_cone_corner_vectors(int16_t direction, Vec3 corners[4], Vec3* axis);
// The cone record of the weapon view: its corners, its axis and its four display limits
// (yaw and pitch, degrees). Nothing for a null record.
void sensor_cone_corners(SensorCone* cone, int16_t direction);
// What the weapon view shows of a craft: its first launcher with that mount's direction,
// sector yaw and offset, and the mount's cone; false (nothing written) without launchers.
bool weapon_view_mount(WorldObject* craft, WeaponViewMount* mount, SensorCone* cone);

// ---- Identification, census and queries -------------------------------------------------
// obj's role bits as sensors with this noise see them from the distance: 0 beyond the
// range, the true bits nearer than one noise step, else bits flipped at random by a pass
// per step (at most TARGET_MAX_NOISE_PASSES).
uint32_t faction_bits_with_jamming(const SensorNoise* noise, const WorldObject* obj, float distance);
void census_by_side();
// The nearest object (from excluded) whose bits hold every bit of want and none of reject,
// nearer than range (0: any distance); noisy bits with a noise record.
WorldObject* find_nearest_by_faction(const SensorNoise* noise, uint32_t want, uint32_t reject, WorldObject* from,
                                     float range);
// The nearest proximity-noticed object that is hostile (some bit of want, none of reject)
// or from's last attacker aiming at from, inside the cone of the direction code.
WorldObject* find_nearest_visible_enemy(const SensorNoise* noise, uint32_t want, uint32_t reject, WorldObject* from,
                                        float range, int16_t direction);
uint8_t pilot_claim_turret_slot(WorldObject* obj, int8_t skill);  // 255 claimed, 0 all taken
// The slot's target: the nearest candidate (the last attacker, or an object with a bit of
// want, none of reject and no friend of obj: of its own side but side 0 or of its camp,
// unless of the rival camp), weighted by half, attacker, side 0 and the lower slots'
// choices.
void turret_select_target(WorldObject* obj, int32_t slot, uint32_t want, uint32_t reject);
// How much of a threat the candidate is to me (0 for a candidate without a pilot).
float threat_score(WorldObject* me, WorldObject* candidate, uint32_t extra);
extern const MaskFactor g_threat_role_factors[];

// ---- Launcher choice and aimed fire -----------------------------------------------------
// The head, or a later ready launcher with both a shorter cooldown and more damage.
Launcher* launcher_pick_strongest_ready(int32_t unused_a, int32_t unused_b, int32_t unused_c, Launcher* list);
// The n-th launcher of the list, 1-based: n <= 1 gives the head; stops at the last.
Launcher* list_nth(Launcher* list, int16_t n);
// The launcher whose sector lies nearest to the point (in the craft's frame): the head, or
// a later ready unguided one nearer (or as near with a shorter cooldown and more damage).
// Null only for an empty list.
Launcher* launcher_pick_for_point(float x, float y, float z, Launcher* list);
// The same among the enabled, cooled-down launchers of the group within two sectors of the
// point (of straight ahead unless the cockpit shows in-flight screen 3); null when none.
Launcher* launcher_pick_in_group(float x, float y, float z, Launcher* list, int16_t group);
// Picks the launcher for the world point, makes it the selected one and fires it at the
// target when the point lies in its cone; nothing without a selected launcher.
void launcher_aim_fire_world(WorldObject* obj, float x, float y, float z, WorldObject* target);
// The same for a point already in obj's frame.
void launcher_aim_fire(WorldObject* obj, float x, float y, float z, WorldObject* target);

// The player's pick: the object nearest the sight of the launcher the weapon view shows
// (the craft's nose without one) among the kinds the contact mode lists becomes the
// controlled craft's target and, through the contact list, the current contact; a narrow
// pick passes over the craft's own side, a wide one (wide not 0) takes any side when
// nothing else is in sight; excluded (null: none) is passed over. The target, or null when
// nothing was picked (nothing changes).
WorldObject* target_pick(const SensorCone* cone, int8_t wide, WorldObject* excluded);

// Targeting's entries in the tables of the modules below it (the AI's threat score and
// faction search, the world step's census).
void targeting_register_hooks();
