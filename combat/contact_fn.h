// Contact and hit functions: what a touch or a hit does. A contact function (the
// controller's contact_fn) is called by the collision pass for each pair of touching parts;
// it separates, bounces, damages, captures or absorbs. A hit function (hit_fn) is called
// by the message handler on MSG_HIT or when a lifetime check runs out; it makes the visible
// result of a hit (debris, a fireball, a shattering); a null hit_fn means hit_react.
//
// The handled cell: both functions of a touching pair share it, starting at 0; a function
// that claims the pair returns at once when it is already 1 and sets it before it acts.
//
// Ending an object from here is always a MSG_DESTROY through the queue, never a direct
// obj_destroy: the collision pass walks the objects and their parts while these run.
//
// Scripts and set-ups name the functions by their index in the two tables below (the order
// of the tables is fixed; an index outside a table names nothing).
#pragma once

#include <cstdint>

#include "math/vec.h"
#include "world/handler.h"
#include "world/obj.h"

struct PartNode;

// ---- Contact functions --------------------------------------------------------------------
void contact_bounce(WorldObject* a, PartNode* pa, WorldObject* b, PartNode* pb, int16_t* handled, Vec3* point);
void contact_impact_100(WorldObject* a, PartNode* pa, WorldObject* b, PartNode* pb, int16_t* handled, Vec3* point);
void contact_exchange_motion(WorldObject* a, PartNode* pa, WorldObject* b, PartNode* pb, int16_t* handled, Vec3* point);
void contact_restore_motion(WorldObject* a, PartNode* pa, WorldObject* b, PartNode* pb, int16_t* handled, Vec3* point);
void contact_push_apart(WorldObject* a, PartNode* pa, WorldObject* b, PartNode* pb, int16_t* handled, Vec3* point);
void contact_push_scaled(WorldObject* a, PartNode* pa, WorldObject* b, PartNode* pb, int16_t* handled, Vec3* point);
void contact_report_impact(WorldObject* a, PartNode* pa, WorldObject* b, PartNode* pb, int16_t* handled, Vec3* point);
void contact_jump_point(WorldObject* j, PartNode* pj, WorldObject* o, PartNode* po, int16_t* handled, Vec3* point);
void contact_planet(WorldObject* p, PartNode* pp, WorldObject* o, PartNode* po, int16_t* handled, Vec3* point);
void contact_trigger(WorldObject* t, PartNode* pt, WorldObject* o, PartNode* po, int16_t* handled, Vec3* point);
void contact_absorb_or_bounce(WorldObject* a, PartNode* pa, WorldObject* b, PartNode* pb, int16_t* handled,
                              Vec3* point);
void contact_attach(WorldObject* a, PartNode* pa, WorldObject* b, PartNode* pb, int16_t* handled, Vec3* point);
void contact_decoy(WorldObject* d, PartNode* pd, WorldObject* o, PartNode* po, int16_t* handled, Vec3* point);
void contact_blast(WorldObject* m, PartNode* pm, WorldObject* o, PartNode* po, int16_t* handled, Vec3* point);

// ---- Hit functions ------------------------------------------------------------------------
void hit_react(WorldObject* obj, const HitInfo* hit);
void hit_react_or_spin(WorldObject* obj, const HitInfo* hit);
void hit_spin_off_default(WorldObject* obj, const HitInfo* hit);
void hit_destroy_self(WorldObject* obj, const HitInfo* hit);
void contact_debris_burst(WorldObject* obj, const HitInfo* hit);
// The common step of the spin functions: the object tumbles and breaks around the point
// (split: in two halves; self_destruct: the pieces end themselves later).
void hit_spin_off(WorldObject* obj, Vec3 point, uint8_t split, uint8_t self_destruct);

// ---- Tables -------------------------------------------------------------------------------
enum ContactFnIndex : int16_t {
  CONTACT_BOUNCE = 0,
  CONTACT_IMPACT_100,
  CONTACT_EXCHANGE_MOTION,
  CONTACT_RESTORE_MOTION,
  CONTACT_PUSH_APART,
  CONTACT_PUSH_SCALED,
  CONTACT_REPORT_IMPACT,
  CONTACT_JUMP_POINT,
  CONTACT_PLANET,
  CONTACT_TRIGGER,
  CONTACT_ABSORB_OR_BOUNCE,
  CONTACT_ATTACH,
  CONTACT_DECOY,
  CONTACT_BLAST,
  CONTACT_FN_COUNT,
};
enum HitFnIndex : int16_t {
  HIT_REACT = 0,
  HIT_REACT_OR_SPIN,
  HIT_SPIN_OFF_DEFAULT,
  HIT_DESTROY_SELF,
  HIT_DEBRIS_BURST,
  HIT_FN_COUNT,
};
// The function of the index, null outside the table.
ObjContactFn contact_fn_by_index(int32_t index);
ObjHitFn hit_fn_by_index(int32_t index);

// Game option: when clear, contact_bounce only separates the pair (no velocity exchange,
// no damage). The settings callback: 255 unless the option's value is its off value.
extern uint8_t g_collision_impacts;
void collision_impacts_setting(int32_t value, int32_t off_value);

// The contact and hit functions in the world's hook table.
void contact_register_hooks();
