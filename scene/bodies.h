// Celestial-body spheres and the dust near them. System entry registers up to eight
// bodies (a belt registers a sphere of its radius about the body it circles); each world
// step the objects of the watch list are flagged OBJ_NEAR_BODY when they lie within the
// ranges of the body whose surface is nearest. While the player craft is near a body the
// scene keeps a cloud of dust round it that follows it as it flies (particles left behind
// come out again ahead), and a shell of dust at the edge of the body's near zone.
#pragma once

#include <cstdint>

#include "math/vec.h"

struct WorldObject;
struct ParticleEmitter;

struct BodySphere {
  WorldObject* body;
  float radius;
  float near_range;    // surface distance within which an object counts as near
  float height_range;  // bound on the object's |world y| for being near
  int16_t spare;
};

constexpr int32_t BODY_SPHERES_MAX = 8;
constexpr int32_t BODY_WATCH_MAX = 8;
// Ranges: a body of radius BODY_KR or more is near within BODY_NEAR_LARGE of its surface,
// a smaller one within radius / BODY_KN; the height range is the near range / BODY_KH.
// A wide entry (a belt about a system's root) is near everywhere in the system.
constexpr float BODY_KR = 1.0e8f, BODY_KN = 10.0f, BODY_KH = 4.0f, BODY_NEAR_LARGE = 1.0e9f;
constexpr float BODY_WIDE_RANGE = 5.0e11f;
constexpr float BODY_KD = 1000.0f;  // a later body wins only when nearer by more than this
// Dust round the viewer: particles farther than DUST_KFAR from the cloud's centre come
// back on the other side of it; the centre moves 1 / DUST_KC of the way to the viewer.
constexpr float DUST_KC = 2.0f, DUST_KFAR = 60000.0f;
// The shell's particles lie within DUST_KS of its centre.
constexpr float DUST_KS = 200000.0f;

extern BodySphere g_body_spheres[BODY_SPHERES_MAX];
extern int16_t g_body_sphere_count;
extern float g_body_nearest_distance;  // surface distance of the last search's nearest body
// The objects tested each step; a null entry stands for the player craft.
extern WorldObject* g_body_watch_list[BODY_WATCH_MAX];
extern int16_t g_body_watch_count;

// Appends an entry; nothing when the list holds BODY_SPHERES_MAX already.
void body_sphere_add(float radius, WorldObject* body, uint8_t wide);
// The index of the body with the nearest surface (-1 when none); *near 255 when the
// object is within that body's ranges; *offset (when given) = body - object position.
int16_t body_sphere_nearest(const WorldObject* obj, uint8_t* near, Vec3* offset);
void body_sphere_flag(WorldObject* obj);
// Each step: the watch list flagged, then the player craft's dust kept up.
void body_sphere_flag_all();
// The watch list and the body list emptied (a new system, a new mission), the dust
// objects forgotten.
void body_watch_clear();
void body_watch_set(WorldObject* obj);  // the object becomes the one entry of the watch list

// The dust emitter's particles kept round the viewer as it moves.
void fx_dust_recentre(const WorldObject* viewer, ParticleEmitter* dust);
// The emitter's particles scattered round the point of body i's near-zone edge that lies
// toward the object (in x and z, at the body's height).
void fx_body_shell(const WorldObject* obj, ParticleEmitter* emitter, int16_t body_index);
// The dust objects of the player craft (null while there are none).
extern WorldObject* g_viewer_dust;
extern WorldObject* g_body_shell_dust;

void bodies_register_hooks();
