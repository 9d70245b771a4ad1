// What combat calls in parts of the game that are not built yet: the particle and impact
// effects of the 3D scene, the sides-and-targeting queries, the contact list, the
// statistics, the cockpit's ticker, the flow module's craft set-up, remote control,
// docking and the world's contact functions. A null entry is skipped (a query then
// answers 0, false or null; the one exception is the sensor cone, whose absence lets
// every aim through, since without cones no mount limits its fire). When a part is built,
// its entry goes and combat calls it directly. Tests put recording stand-ins here.
#pragma once

#include <cstdint>

#include "math/mat4.h"
#include "math/vec.h"
#include "world/obj.h"

struct Launcher;
struct ParticleEmitter;

struct CombatHooks {
  // ---- Particles and impact effects ----
  ParticleEmitter* (*fx_emitter_create)(WorldObject* obj, const Mat4* source, int16_t kind, uint32_t flags, int32_t a,
                                        int32_t b, int32_t c, float d, int32_t e, float f);
  void (*fx_emitter_ramp)(ParticleEmitter* e, int16_t r1, int16_t g1, int16_t b1, int16_t r2, int16_t g2, int16_t b2);
  void (*fx_emitter_set_source)(WorldObject* obj, int16_t emitter, int16_t mode, const Vec3* point);
  void (*fx_flash_at_surface)(WorldObject* obj, const Vec3* point, int16_t size);
  void (*fx_smoke)(WorldObject* obj, int16_t kind);
  void (*fx_attach_flames)(WorldObject* obj, int16_t size);
  void (*fx_attach_flames_small)(WorldObject* obj);
  void (*fx_attach_glow_point)(WorldObject* obj, Vec3 offset, float size, int16_t a, int16_t b, int16_t c, int16_t d);
  // ---- Sides, cones and targeting ----
  bool (*sensor_cone_contains)(WorldObject* obj, const Vec3* local, int16_t direction, Launcher* launcher);
  uint32_t (*ai_enemy_mask)(WorldObject* obj);
  void (*turret_select_target)(WorldObject* obj, int16_t slot, uint32_t mask, uint32_t reject);
  // ---- Contacts, statistics, cockpit ----
  void (*contacts_target_next_enemy)();
  void (*contacts_flash_contact)(WorldObject* obj);
  void (*stats_record_hit)(intptr_t serial, int16_t missile);
  void (*ticker_post)(const char* text, int32_t ticks);
  const char* (*game_text)(int16_t n);  // the game's text n, null when none
  // ---- Craft set-up, remote control, docking ----
  void (*craft_setup)(WorldObject* obj, const char* type_name);
  void (*remote_take)(WorldObject* own_craft, WorldObject* remote);
  void (*view_refresh)();
  void (*dock_add_point)(WorldObject* obj, int16_t kind, int16_t a, int16_t b, int16_t c, int16_t d, Vec3 point,
                         float radius);
  // ---- The world's contact functions and behaviours not built yet (function values) ----
  ObjContactFn contact_blast;
  ObjContactFn contact_decoy;
  ObjContactFn contact_bounce;
  ObjContactFn contact_attach;
  ObjHitFn contact_debris_burst;
  ObjFn beh_player_ship;
  ObjFn beh_proximity_react;
};
extern CombatHooks g_combat_hooks;

// Combat's entries in the tables of the modules below it: the AI's automatic fire, the
// world's launcher release, reset and decoy lure.
void combat_register_hooks();
