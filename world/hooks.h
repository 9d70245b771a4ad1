// What the world needs of the modules above it: the 3D scene, AI and combat (docking among
// them: the attach points live in the AI's pilots), the cockpit and the flow module
// (dialogue, records, screens, the action director).
// This is the world's one table of such calls; each module fills its entries at
// start-up, and a null entry is skipped (a query then answers 0, false or null). Entries
// that are function values (part_render_default, obj_update_parts)
// are stored into records as they are; null until their module is built.
//
// Tests install recording stand-ins (tests/world/world_fixture.h).
#pragma once

#include <cstdint>

#include "math/mat4.h"
#include "world/obj.h"

struct Model;
struct PartNode;
struct AiPilot;
struct ParticleEmitter;
struct CollisionBoxSet;
struct Widget;
struct FlightModel;
struct HitInfo;
struct VectorNode;
struct StarRecord;

typedef void (*PartRenderFn)(PartNode* part, const Mat4* world);

// The event log's entry types (the log's phrase for each is the front end's): the first
// name, the phrase, and for a kill or a dock the second name.
enum LogEventType : int16_t {
  LOG_EVENT_ANNOUNCE = 0,
  LOG_EVENT_KILL = 2,
  LOG_EVENT_OVERHEAT = 3,
  LOG_EVENT_DOCK = 4,
  LOG_EVENT_UNDOCK = 5,
  LOG_EVENT_CRASH = 6,
  LOG_EVENT_GUIDED = 7,
  LOG_EVENT_DRIVE_ON = 9,
  LOG_EVENT_DRIVE_OFF = 10,
};

struct WorldHooks {
  // ---- Object life cycle ----
  void (*contacts_forget_object)(WorldObject* obj);  // combat: the contact list
  // Respawn: moves a piloted object of the player's system to its next spawn point. It
  // stays in the world.
  void (*ai_object_respawn)(WorldObject* obj, WorldObject* home);
  void (*fx_spawn_roamer)(WorldObject* home);          // 3D scene: a replacement roamer
  void (*dock_release_all)(WorldObject* obj);          // docking
  void (*launchers_release)(WorldObject* obj);         // combat
  bool (*pilot_release)(AiPilot* pilot);               // AI: frees it; true when it led a group
  void (*pilots_forget_object)(WorldObject* obj);      // AI: the goal slots' saved targets that are obj
  void (*dialogue_stop_for_object)(WorldObject* obj);  // flow: dialogues it speaks
  void (*hud_forget_object)(WorldObject* obj);         // cockpit: the HUD's pointers at it
  void (*planet_slots_forget)(WorldObject* obj);       // planet slots: its parts give back their slots
  // ---- Level reset ----
  void (*dialogue_init)();      // flow: empties the dialogue lists
  void (*forget_level_refs)();  // cockpit, combat: the HUD's last target, selected contact...
  void (*body_watch_clear)();   // 3D scene: objects checked against the celestial bodies
  void (*launchers_reset)();    // the pools of the modules above, in the world's reset order
  void (*emitters_reset)();     // 20 large and 50 small particle emitters
  void (*pilots_reset)();
  void (*hud_symbols_reset)();  // both symbol pools
  void (*keys_reset)();         // flow: the key table of the previous frame cleared
  void (*hud_symbols_clear)();  // cockpit: the symbol lists
  void (*view_refs_clear)();    // 3D scene: the main camera and the other per-level view objects
  // ---- Parts and rendering ----
  // Makes the part's render node: mode 1 an emitter part (what = its ParticleEmitter),
  // otherwise what = its Model. 0 when no node could be made.
  int16_t (*part_attach_render)(PartNode* part, void* what, int16_t mode);
  PartRenderFn part_render_default;                // the default render callback of a part
  void (*obj_update_parts)(WorldObject* obj);      // the default controller transform
  void (*emitter_free)(ParticleEmitter* emitter);  // clears the emitter's in-use bit
  void (*scene_prepare_view)(WorldObject* obj, Widget* view);
  // ---- Messages, contacts and movers ----
  ObjHitFn hit_destroy_self;                                              // a hit ends the object
  ObjContactFn contact_impact_100;                                        // a contact that deals a fixed impact
  void (*decoy_lure_missiles)(WorldObject* decoy, WorldObject* shooter);  // combat
  // ---- Event hooks ----
  bool (*movie_play)(const char* name);                   // movies: false when it does not start
  bool (*movie_play_muted)(const char* name);             // the same, the sounds muted while it plays
  void (*spawn_hit_effect)(WorldObject* obj, void* hit);  // 3D scene: the hit effect at the hit's offset
  void (*set_clear_colour)(uint8_t colour);               // 3D scene: the view's clear colour
  void (*sun_models)(Model* out[4]);  // 3D scene: the sun model (loaded first) and its three detail models
  void (*surface_noise_setup)(WorldObject* obj, int16_t a, int16_t b, const char* material);
  void (*surface_noise_animate)(WorldObject* obj, int16_t ticks);  // 3D scene: its procedural textures move on
  // Docking: enables attach point 0 of both and couples them at their first points.
  void (*dock_couple_first_points)(WorldObject* obj, WorldObject* player);
  void (*emitter_set_colour)(ParticleEmitter* emitter, int16_t colour, int16_t ramp);  // every particle
  // ---- Kills ----
  void (*remote_release)(WorldObject* own_craft);  // remote control ends
  // Combat: a new target in the weapon view's cone, never the object that was lost.
  void (*target_pick_after_loss)(WorldObject* lost);
  const char* (*pilot_name)(const WorldObject* obj);              // AI: the pilot's name, null when none
  void (*log_event)(int16_t type, const char* a, const char* b);  // flow: the event log (LogEventType)
  // ---- The player's wreck ----
  void (*wreck_pilot_setup)(WorldObject* wreck);  // AI: pilot, class 4, group 0, craft set-up, flight model
  // 3D scene, cockpit: the inside view off, star history and full depth clear, then the
  // director camera or the wreck screen.
  void (*wreck_view_enter)(WorldObject* wreck);
  void (*camera_push_free_view)();
  void (*director_trigger)(WorldObject* subject, WorldObject* other, int16_t kind);
  void (*level_lost)();  // flow: the level result becomes lost and the director owns the view
  // ---- The world step ----
  void (*mission_time_up)();       // flow: the mission's time limit ran out (next mission or mission end)
  void (*goal_pick_current)();     // flow: the current objective
  void (*body_sphere_flag_all)();  // 3D scene: which objects are near a celestial body
  void (*lights_update)();         // 3D scene
  void (*director_update)();       // flow: the action director
  void (*census_by_side)();        // AI: objects counted by side
  void (*contacts_refresh)();      // combat: the contact list
  void (*player_input_update)();   // the player's continuous flight controls
  // Placement: the object moved to a free spot within range of where it is.
  void (*place_random_free_spot)(WorldObject* obj, float range, int32_t a, int32_t b);
  // Docking: the partner of the first coupled attach point of the object's pilot, or null.
  WorldObject* (*dock_coupled_partner)(WorldObject* obj);
  void (*hud_symbols_shift)(const Vec3d* shift);  // cockpit: world-space HUD symbols follow the origin
  // Cockpit: after a star-system change, the object markers of objects that ended or stayed
  // behind in the old system leave the HUD.
  void (*hud_symbols_drop_dead_markers)();
  // ---- Flight ----
  void (*blast_damage_tick)(WorldObject* obj, float range);  // weapons: blast damage around obj
  void (*crippled_self_damage)(WorldObject* obj);            // combat: a crippled craft's random damage
  void (*fx_flash_burst)(WorldObject* obj);  // 3D scene: the flash of a drop-out
  float (*player_turn_input_sum)();          // player controls: |pitch| + |yaw| + |roll| inputs
  // AI: the pilot's skill (0..100) and its current and nominal flight models; false when
  // the pilot has none.
  bool (*pilot_rating)(AiPilot* pilot, int16_t* skill, FlightModel** current, const FlightModel** nominal);
  // ---- The message handler ----
  void (*stats_record_kill)(intptr_t serial);                           // combat: the player scored on the object
  void (*hit_react)(WorldObject* obj, const HitInfo* hit);              // the default hit reaction
  void (*damage_on_hit_message)(WorldObject* obj, const HitInfo* hit);  // combat: a piloted object's damage
  void (*fx_impact)(WorldObject* obj, int16_t kind, int16_t mode, const Vec3* offset);  // 3D scene
  void (*dock_release)(WorldObject* obj);
  void (*dock_point_enable)(WorldObject* obj, intptr_t point);
  void (*dock_notify_partners)(WorldObject* obj, int32_t system);  // the jump passes to coupled partners
  int16_t (*pilot_side)(const WorldObject* obj);                   // AI: 0 when none
  void (*fx_ring_burst_in)(WorldObject* obj);
  void (*fx_burst_origin)(WorldObject* obj);
  // flow: the player's jump is pending for the game frame (the movie started or not).
  void (*jump_arrive_player)(int32_t system);
  void (*group_update_leader)(WorldObject* obj);
  void (*body_spin_jitter)(WorldObject* obj);
  void (*steer_angular_toward)(WorldObject* obj, const Vec3* point, const Vec3* velocity, float strength);
  void (*repair_tick)(WorldObject* obj);
  WorldObject* (*stats_find)(intptr_t serial);
  // AI: the pilot's leader is cleared when it is that object.
  void (*pilot_forget_leader)(WorldObject* obj, WorldObject* leader);
  // Function values compared by identity: the docking follower's move function.
  void (*dock_follow_update)(WorldObject* obj);
  // ---- Collision ----
  // Docking: two piloted craft that touch are offered for coupling first; true when they coupled.
  bool (*dock_try_couple)(WorldObject* a, WorldObject* b);
  // ---- Ship systems ----
  void (*ticker_post)(const char* text, int32_t ticks);  // cockpit: a short status text for the player
  // Combat: every launcher of the craft whose ship-system link is the system gains the
  // set flags and loses the clear flags.
  void (*launcher_system_status)(WorldObject* craft, const ShipSystem* system, uint32_t set, uint32_t clear);
  int16_t (*pilot_class)(const WorldObject* obj);                            // AI: -1 when it has no pilot
  void (*pilot_damage_bits_clear)(WorldObject* obj, uint16_t bits);          // AI: its pilot's damaged-systems bits
  void (*pilot_turret_skill)(WorldObject* obj, int32_t slot, int8_t skill);  // AI: a turret crew's skill
  void (*vector_node_colour)(VectorNode* node, uint8_t colour);              // cockpit: a schematic node
  void (*event_log_reset)();  // flow: the mission event log's entry count, last-entry time and third word
  // ---- Jumps ----
  // Star catalogue: the number of the named body of the system (0 when it has none), and
  // the display name of the system's star (null when none).
  int16_t (*cbody_find_in_system)(int16_t system, const char* name);
  const char* (*star_name_by_system)(int16_t system);
  void (*log_text)(int32_t time, const char* text);  // flow: a line of the flight log
  // Combat: the contact functions the star systems give the objects they make (function values).
  ObjContactFn contact_jump_point;  // a jump point's contact: the jump request
  ObjContactFn contact_planet;      // a celestial body's contact: gravity and crash
  // ---- Star systems ----
  Model* (*flare_model_a)();  // 3D scene: the stars' flare model, made on first use
  ObjFn scaled_transform;     // 3D scene: the scaled objects' transform (null: obj_update_parts)
  // Cockpit: a cube marker with the name on the object (offset from it), shown on the HUD.
  void (*hud_add_object_marker)(WorldObject* obj, const char* name, const Vec3* offset);
  // 3D scene: a belt's body sphere about the centre object; the roaming debris round an
  // object; the one object tested against the body spheres.
  void (*body_sphere_add)(float radius, WorldObject* centre, bool root);
  void (*fx_spawn_roamers)(WorldObject* around, int32_t count);
  void (*body_watch_set)(WorldObject* obj);
  void (*planet_slots_init)();   // planet texture slots: made once per mission
  void (*planet_slots_clear)();  // every holder and priority cleared (a change of system)
  void (*planet_slots_reset)();  // the mission's slots forgotten (the space set-up)
  // Star map: its pictures at every space set-up, its camera and grid once the galaxy is
  // loaded; the map follows the star a system change goes to (false: the change must not
  // happen). Its ring colours; a ring export.
  void (*starmap_load_pictures)();
  void (*starmap_tables_init)();
  bool (*starmap_goto_star)(StarRecord* star);
  void (*starmap_orbit_colours)();
  void (*starmap_export_rings)(int32_t first_ring, int32_t count, const char* file_name);
  void (*zone_enter_system)(int32_t system);              // 3D scene: the zone colours of the new system
  void (*camera_leave_free_view)();                       // 3D scene: the camera returns from a free view
  void (*scaled_lod_all)();                               // 3D scene: the scaled objects' detail levels
  int32_t (*pilot_group)(const WorldObject* obj);         // AI: the pilot's group, -1 without a pilot
  uint16_t (*pilot_damage_bits)(const WorldObject* obj);  // AI: the pilot's damaged-systems bits
  // ---- Placement ----
  // 3D scene: particle i of the emitter as a spawn point, its position and its life word;
  // false past the emitter's last particle.
  bool (*emitter_point)(ParticleEmitter* emitter, int32_t i, Vec3** position, int16_t** state);
  // AI: a piloted object starts afresh at a new spawn point (armour, hull, damage, first goal).
  void (*pilot_respawn)(WorldObject* obj);
  // Combat: the object becomes the selected contact and the player's current target.
  void (*target_select)(WorldObject* obj);
  void (*tbox_show)(const char* text, int32_t style);  // flow: the message box shows the text
  // ---- Weapons ----
  int32_t (*class_score)(int16_t pilot_class);  // combat: the score of a kill of the class (0 outside the table)
  // ---- Tracked objects ----
  // Combat: the nearest object to from whose role bits hold every bit of want and none of
  // reject, nearer than range (0: any distance); null when none.
  WorldObject* (*find_nearest_by_faction)(uint32_t want, uint32_t reject, WorldObject* from, float range);
  // ---- Colour gates ----
  // Docking: the partners coupled at the object's attach points, in their order (null for a
  // point not coupled), at most max into out; returns how many points were written.
  int32_t (*attach_partners)(WorldObject* obj, WorldObject** out, int32_t max);
  // 3D scene: the mode material shows the colour map of the state (9, 10, 12 or any other).
  void (*material_set_mode_map)(WorldObject* obj, int16_t mode);
};
extern WorldHooks g_world_hooks;

// The director's event kinds the world asks for.
constexpr int16_t DIRECTOR_KIND_DESTRUCTION = 5;
