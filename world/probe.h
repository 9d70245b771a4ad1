// Ray and proximity probes: queries against the parts of world objects. The swept test of
// a fast object (a gun shot, whose root part is ray tested) against one part of another
// object, the ray against a part's collision boxes, the nearest part that carries given
// flags, the aiming offset of an object seen from an aim frame and the pick of the object
// nearest to that aim, and a forward ray of a given length against the whole world.
//
// The swept test follows the fast object's travel of the last movement pass: a part is
// reached when it lies within its own radius of that stretch (an object that has not moved
// yet looks along its forward axis as far as it covers in PROBE_SWEEP_SECONDS, each way). A
// sphere-only part (PART_SPHERE_HIT_B) is then hit at once; any other needs the line to
// cross one of its boxes. A part with PART_SPHERE_HIT (collides by sphere overlap, never by
// ray) is never reached.
#pragma once

#include <cstdint>

#include "math/mat4.h"
#include "math/vec.h"

struct WorldObject;
struct PartNode;

// The view's focal length in pixels, (view height / 2) / tan(fov / 2): the aim offset's
// scale. The 3D scene writes it when it sets up the view; the probes read it here, below
// the scene.
extern float g_focal_length;

// The forward ray reaches this many seconds of the object's travel each way along its axis.
constexpr float PROBE_SWEEP_SECONDS = 0.1f;
// A stretch longer than this many sweeps is no step's travel (the origin moved).
constexpr float PROBE_MAX_STEPS = 3.0f;
// A part is reached within its radius times this of the axis.
constexpr float PROBE_WIDE = 1.0f;
// probe_nearest_in_tree: a part nearer than this to the point is the asker itself.
constexpr float PROBE_SELF = 1.0f;
// The aim offset of an object whose role bits do not qualify.
constexpr float PROBE_NO_OFFSET = -1e10f;

// ---- The swept test -------------------------------------------------------------------------
// The part when obj's forward ray this step reaches it (see the top), else null; *out_point
// (when given) becomes the hit point in world space.
PartNode* probe_test_node(WorldObject* obj, PartNode* part, Vec3* out_point);
// The ray from rel (obj's position relative to the part's centre, in the part owner's
// frame) along obj's forward axis against the part's boxes; on a hit *out_point (when
// given) is the hit point in world space: the box-space point turned by the owner's matrix
// plus the part's centre.
bool probe_test_boxes(const Mat4* obj_matrix, const Mat4* owner_matrix, PartNode* part, float rel_x, float rel_y,
                      float rel_z, Vec3* out_point);
// The infinite line through origin along ray (both in the part's box space) against every
// box of the part: for each axis the line enters through the minimum face when its
// direction is positive, else through the maximum face; a crossing counts when it lies
// strictly inside the box's other two ranges. The nearest counting crossing is the hit
// point; the owner's SLOT_HIT_BITS become the subsystem bits of every box crossed.
bool probe_ray_vs_boxes(const Vec3* ray, PartNode* part, const Vec3* origin, Vec3* out_point);
// Whether the line through point along direction crosses, strictly inside, the two faces of
// one axis (z, x or y) of any box of the part.
bool probe_line_z_faces(const Vec3* point, const PartNode* part, const Vec3* direction);
bool probe_line_x_faces(const Vec3* point, const PartNode* part, const Vec3* direction);
bool probe_line_y_faces(const Vec3* point, const PartNode* part, const Vec3* direction);

// ---- Nearest flagged part -------------------------------------------------------------------
// The nearest part of the tree (the part, its sibling and child subtrees) whose flags meet
// include and none of exclude (16-bit masks), nearer to (x, y, z) than *best_distance and
// farther than PROBE_SELF; *best_distance follows the best. Null when none.
PartNode* probe_nearest_in_tree(uint32_t include, uint32_t exclude, PartNode* part, float x, float y, float z,
                                float* best_distance);
// The same over every active object, one best distance for all, starting at start_distance.
PartNode* probe_find_nearest_node(uint32_t include, uint32_t exclude, float x, float y, float z, float start_distance);

// ---- Aim and pick ---------------------------------------------------------------------------
// How far obj lies from the aim matrix's forward axis, in screen units: (|x| + |y|) x the
// focal length / z of its offset in the aim frame, negative behind (an object straight
// behind gives the smallest negative number, never 0). PROBE_NO_OFFSET unless obj's role
// bits meet include and none of exclude, or when it lies in the aim frame's plane (z = 0).
// *out_obj (when given) receives obj.
float probe_aim_offset(const Mat4* aim_matrix, WorldObject* obj, uint32_t include, uint32_t exclude,
                       WorldObject** out_obj);
// The qualifying object in front of the aim nearest to its axis; null when none. The aim is
// the mount's matrix (mount_matrix, with mount_offset turned by it added to its translation)
// or obj's body matrix. obj, excluded and objects coupled to obj are skipped. *out (when
// given) receives the result or, when nothing lies in front, the qualifying object least far
// behind (null when none).
WorldObject* probe_pick_target(WorldObject* obj, const Mat4* mount_matrix, const Vec3* mount_offset, uint32_t include,
                               uint32_t exclude, WorldObject** out, WorldObject* excluded);
// The qualifying object with the smallest absolute offset from the aim, in front or behind.
WorldObject* probe_pick_target_any(WorldObject* obj, const Mat4* aim_matrix, uint32_t include, uint32_t exclude,
                                   WorldObject* excluded);

// ---- Forward rays ---------------------------------------------------------------------------
// The last other object with a part on the ray of the length from obj's translation along
// its forward axis; null when none.
WorldObject* probe_find_ray_hit(WorldObject* obj, float length);
// The part of the tree (the sibling subtree, then the child subtree, then the part) that
// the ray of the matrix (centred on its translation, reaching reach each way) crosses last.
PartNode* probe_test_tree(const Mat4* matrix, float reach, PartNode* part);
// Every collidable part of the tree (children and later siblings first) that the ray of
// the matrix's forward axis through origin, reaching reach each way, crosses gets
// MSG_COLLISION from owner's mailbox to itself, the part the first word of an otherwise
// zero hit record.
void probe_visit_hits(PartNode* part, const Vec3d* origin, const Mat4* matrix, float reach, WorldObject* owner);
// The same ray as probe_find_ray_hit; every collidable part it crosses gets MSG_COLLISION
// from its object to itself, the part the first word of an otherwise zero hit record.
void probe_cast_forward(float length, WorldObject* obj);
