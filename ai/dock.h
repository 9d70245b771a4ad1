// Docking: craft couple to each other at attach points. Each piloted craft keeps a list of
// attach points in its AiPilot. When the collision pass finds two piloted craft touching,
// it offers them to dock_try_couple first: a compatible pair of enabled points close
// enough, with the two craft aligned, couples. The point with the lower priority makes its
// craft the follower, whose move function becomes dock_follow_update: each frame it is
// placed rigidly at the leader's point. A point may hand its craft's control functions to
// the partner (the player then flies the pair), and a point may carry a model into which
// the two craft merge. dock_release uncouples with a push that parts them.
//
// The AI's docking steps reserve point pairs (dock_pick_pair), test whether a pair is
// still free and compute the orientation a craft must reach (dock_point_matrix).
#pragma once

#include <cstdint>

#include "math/mat4.h"
#include "math/vec.h"
#include "world/obj.h"

struct Model;

enum AttachFlags : uint32_t {
  ATTACH_MARK = 0x01,  // cleared on every point by dock_release_all
  ATTACH_COUPLED = 0x02,
  ATTACH_FOLLOWER = 0x04,   // this point's craft is the follower
  ATTACH_HAND_OVER = 0x08,  // on coupling the partner takes this point's craft's think and move
  ATTACH_ENABLED = 0x10,    // only enabled points couple
  ATTACH_ENDS_A = 0x20,     // on coupling the point's own craft ends
  ATTACH_ENDS_B = 0x40,
  ATTACH_RESERVED = 0x80,  // reserved by dock_pick_pair for an approach
};

// One point of a craft, from the heap (dock_add_point); the list belongs to the pilot and
// goes with it. Positions are in the craft's own frame.
struct AttachPoint {
  AttachPoint* next;
  AttachPoint* partner_point;  // while coupled
  WorldObject* partner;        // while coupled
  Vec3 position;               // the given point times DOCK_ATTACH_SCALE
  float elevation;             // degrees about local x
  float azimuth;               // degrees about local y: the outward axis is +z turned by both
  intptr_t extra;
  uint32_t mask;      // kinds of point this one accepts: two couple only when they share a bit
  uint32_t flags;     // AttachFlags
  int16_t priority;   // of two coupling points the lower one's craft follows
  ObjFn saved_think;  // the own craft's functions, saved when it couples
  ObjFn saved_move;
  Model* merge_model;  // when set, the two craft merge into one object that shows it
};

// The alignment dock_try_couple measured last (0 when no pair was close enough).
extern float g_dock_alignment;

// ---- The point list ------------------------------------------------------------------------
// Appends a point (position scaled by DOCK_ATTACH_SCALE) and adds it to the root part's
// collision hull. Null when the craft has no pilot or the heap is full.
AttachPoint* dock_add_point(WorldObject* obj, uint32_t flags, uint32_t mask, float azimuth, float elevation,
                            intptr_t extra, float x, float y, float z, int16_t priority);
// The standard sets: kind 0 a top point for every kind and a nose point of kind 1; kind 2
// a hand-over tail point of kind 1; kind 4 the top point alone. Not enabled.
void dock_add_standard_points(WorldObject* obj, int16_t kind);
// Every point's position into the root part's hull again (after the model changed).
void dock_hull_add_points(WorldObject* obj);
// The n-th point counted from 0: n <= 0 the first, past the end the last; null without a
// pilot or points.
AttachPoint* dock_point_get(const WorldObject* obj, int32_t n);
int32_t dock_point_count(const WorldObject* obj);
AttachPoint* dock_point_enable(WorldObject* obj, int32_t n);
AttachPoint* dock_point_disable(WorldObject* obj, int32_t n);
// With other: other when a coupled point of obj has it as partner, else null. Without:
// the partner of obj's first coupled point, else null.
WorldObject* dock_partner(const WorldObject* obj, const WorldObject* other);
int bit_count(uint32_t bits);
// The point's outward axis in its craft's frame: +z turned about x by the elevation, then
// about y by the azimuth.
Vec3 dock_point_axis(const AttachPoint* p);
// Frees the pilot's list (the pilot is given back or the pool reset); coupled points are
// released first.
void dock_free_points(AttachPoint** head);

// ---- Coupling -------------------------------------------------------------------------------
// The collision pass's offer for two touching piloted craft: 255 when they coupled.
uint8_t dock_try_couple(WorldObject* a, WorldObject* b);
// Couples two given points: 255, or 0 when refused (damaged clamps, masks that share no
// bit, a point not enabled or already coupled).
uint8_t dock_couple(WorldObject* a, WorldObject* b, AttachPoint* pa, AttachPoint* pb, int16_t bias);
// The orientation own's craft must have to mate with the partner point of the leader.
void dock_point_matrix(Mat4* out, const Mat4* leader, const AttachPoint* own, const AttachPoint* partner);
// How well two orientations agree: DOCK_K_AL0 and DOCK_K_AL1 scale it to 1 for equal ones.
float dock_alignment(const Mat4* a, const Mat4* b);
// Chooses and reserves a pair of points for an approach (-1: none).
void dock_pick_pair(WorldObject* a, WorldObject* b, int16_t* ia, int16_t* ib);
// 255 when both points exist, are enabled, and are neither coupled nor followers.
uint8_t dock_points_free(const WorldObject* a, const WorldObject* b, int32_t ia, int32_t ib);
// Flag ATTACH_RESERVED cleared on every point of both (either may be null).
void dock_clear_reservations(WorldObject* a, WorldObject* b);

// ---- Following and release ----------------------------------------------------------------------
void dock_set_follower(WorldObject* obj, AttachPoint* point);
// The follower's move function: placed at the leader's point (slot 0 holds the own point).
void dock_follow_update(WorldObject* obj);
// Uncouples the pair the point belongs to, without a push.
void dock_release_pair(AttachPoint* point);
// Uncouples obj's first coupled point with a push that parts the two.
void dock_release(WorldObject* obj);
// Every coupled point of obj released without a push (the object ends).
void dock_release_all(WorldObject* obj);
// The partners follow obj through a jump: MSG_JUMP_OUT with -n to each, 60 ticks later.
void dock_notify_partners(WorldObject* obj, int32_t n);
// A tug that holds two craft: it turns to face them, they ride beside it.
void dock_link_three(WorldObject* a, WorldObject* b, WorldObject* tug);
// b keeps its distance from a.
void dock_link_pair(WorldObject* a, WorldObject* b);

// ---- Towing ---------------------------------------------------------------------------------
// The player's craft (pilot class 0) is towed: it becomes an AI craft showing the hulk
// model, and a tug that the player now flies appears behind it; when the tug's hand-over
// point couples with the craft's third point, the two merge back into the player's craft
// with its own model.
void dock_spawn_towed();
// The tug's flight model, goals, sensors, side bits, hull, name and gun.
void dock_tow_setup(WorldObject* tug);

// Docking's entries in the tables of the modules below it (world, script core).
void dock_register_hooks();
