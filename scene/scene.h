// The 3D scene: the game's binding to its 3D library. Once per mission scene_init begins
// the library over the 8-bit back buffer, installs the loaders that the library asks
// when a material, texture map or shade table is not registered yet, and registers the
// built-in materials. The first render of a mission builds the main scene (a root, the
// camera, the sun and flash lights) and gives every visible part of every world object a
// render node; every frame each object's part tree is placed, a level of detail chosen by
// apparent size, and the part's matrix handed to its render node.
//
// The views: a 3D view is a widget whose paint makes colour and depth targets over its
// rectangle of the back buffer, renders the world from the object its user pointer names
// (a fixed sequence: field of view, clear, render styles, background passes, the main
// z-buffered pass, the overlays of later modules, jitter) and releases the targets. The
// depth buffer is cleared only over the rectangle that the previous frame's models
// covered.
//
// The lights (the sun following the system's star, the flash light of explosions), the
// zone colours (palette entries 176 to 207) and the light-level image through which the
// library shades every palette index at 64 light levels.
//
// Pointer-wide fields: the library's SceneNode keeps the part it stands for in its
// pointer-wide `user` word, and every record of this module that holds "a number or a
// pointer" holds it in an intptr_t (the rule of world/obj.h).
#pragma once

#include <cstdint>

#include "gfx/picture.h"
#include "math/vec.h"
#include "math/mat4.h"
#include "r3d/scene/r3d_scene.h"
#include "world/flight.h"
#include "world/step.h"

struct Widget;
struct HudSymbol;
struct WorldObject;
struct PartNode;
struct ParticleEmitter;
struct SensorCone;
struct WeaponViewMount;
struct AiPilot;

// ---- What the scene calls in the modules beside and above it ---------------------------------
//
// The other scene modules (backdrop and starfield, particles, lens flares, scaled objects,
// effect meshes, the model import, camera modes) and the modules above the scene (combat,
// the cockpit) fill their entries at start-up; a null entry is skipped (a query then
// answers 0, false or null). This is the scene's one table of calls upward.
struct SceneHooks {
  void (*mission_flags_clear)();                  // per-mission flags of the tactical display and roamers
  void (*models_forget)();                        // modules above forget the library's models (it begins again)
  Model* (*lod_make_stand_in)(Model* full);       // scaled objects: the far model of a model (null: none)
  void (*scaled_lod_all)();                       // scaled objects: after the main scene is built
  void (*surface_movie_update)(WorldObject* o);   // movie surfaces: the next frame in the colour map
  Model* (*particle_model)();                     // particle drawing: makes the particle Model
  void (*stars_render)();                         // backdrop: the starfield pass
  void (*flare_draw_ghosts)();                    // lens flares: the ghosts after the main pass
  void (*draw_emitters)(int32_t pass);            // particles: drawn after the main pass
  void (*hud_frame)();                            // cockpit: the HUD over the view
  void (*hud_symbol_refresh)(HudSymbol* symbol);  // cockpit: a symbol view's symbol projected and drawn
  int16_t (*flight_screen_state)();               // cockpit: 0 none, 2 cockpit, 3, 4, 5
  // Camera modes: the view object is the shaking camera, or the weapon camera while it
  // tracks (the controlled craft is then drawn from outside and may be hidden).
  bool (*view_is_external_camera)(WorldObject* view_object);
  void (*emitter_show)(ParticleEmitter* emitter, bool shown);  // particles: flag 0x80
  void (*emitter_stop)(ParticleEmitter* emitter);              // particles: clears its active flag
  // Particles: the emitter holds a line of points (emitter flag 8), and those points laid
  // along z (fx_emitter_is_line, fx_emitter_lay_line).
  bool (*emitter_is_line)(ParticleEmitter* emitter);
  void (*emitter_lay_line)(ParticleEmitter* emitter, float unit, float length);
  // AI: a kind 0 field's object becomes an AI craft that keeps near the field's points.
  void (*field_pilot_init)(WorldObject* obj);
  // Planet slots: the owners' parts (owners[i] may be null) and their count.
  int16_t (*planet_slots)(PartNode* const** owners);
  // Docking: the docking hull points.
  void (*dock_hull_add_points)(WorldObject* owner);
  // Docking: the object's move function is the docking follower; the carrier it follows.
  WorldObject* (*docked_carrier)(WorldObject* object);
  // ---- What the camera modes read and call above the scene ----
  WorldObject* (*current_contact_object)();  // combat: the current target contact's object, null when none
  WorldObject* (*speaking_object)();         // flow: the object speaking in the running dialogue
  void (*flight_enter_cockpit)();            // cockpit: the flight screen left for the cockpit, state 2
  void (*flight_return_to_cockpit)();        // cockpit
  void (*remote_end)();                      // cockpit: remote control ends (flight_remote_end(0))
  void (*tbox_clear)();                      // flow: the message box emptied
  void (*director_trigger)(WorldObject* subject, WorldObject* other, int16_t kind);  // flow
  void (*director_clear)(bool second_flag);     // flow: the director's timer (and its second flag) cleared
  void (*view_aim_basis)(WorldObject* camera);  // flow: the aim basis of a view
  // Combat: the first launcher of the craft with its mount and sensor cone; false when it
  // has none.
  bool (*weapon_view_mount)(WorldObject* craft, WeaponViewMount* mount, SensorCone* cone);
  void (*weapon_view_aim)(Launcher* launcher, const Mat4* aim);  // combat: the launcher fires along it
  // Combat: the launcher of the craft's selected group that covers the point (in its frame)
  // becomes the selected one.
  void (*weapon_view_pick)(WorldObject* craft, const Vec3* local);
  // ---- What the mesh fracture gives its pieces from above the scene ----
  ObjContactFn debris_contact_fn;  // combat: the contact function of debris (the bounce)
  // AI: a new pilot copied whole from the broken craft's, its flight model zeroed, maximum
  // hull 10, no damage taken, every subsystem marked damaged; null when none could be had.
  AiPilot* (*debris_pilot_copy)(const AiPilot* from);
};
extern SceneHooks g_scene_hooks;

// ---- Scene set-up ------------------------------------------------------------------------------

constexpr int32_t SCENE_MATERIALS = 25;
constexpr int32_t SCENE_SLOT_MATERIALS = 6;  // entries 15 to 20, for the procedural textures
constexpr float SCENE_YON = 1.0e7f;
constexpr float SCENE_HITHER = 1000.0f;
constexpr float SCENE_CAMERA_EXTENT = 80000.0f;
constexpr uint16_t SCENE_CAMERA_TURN = 32760;  // about X: the library camera looks along the object's +z
constexpr uint16_t SCENE_SUN_TURN_Y = 16380, SCENE_SUN_TURN_Z = 60076;
constexpr float SCENE_FLASH_LINEAR = 0.00004f;
// Degrees to the library's angle units (1/65536 of a turn).
constexpr float SCENE_ANGLE_UNITS = 65536.0f / 360.0f;
// Apparent size of a part: radius x K / view depth, in pixels of a 480-line view at
// 45 degrees (240 / tan 22.5).
constexpr float SCENE_LOD_K = 579.4f;
extern const char* const k_scene_null_model_name;
extern const char* const k_scene_preload_map;  // registered at scene_init for the mission
extern const char* const k_scene_light_lookup_name;
// Where the loader hooks look for a name: the data folder's models folder, the name as
// given, then with the extension of the kind.
extern const char* const k_scene_file_folder;

extern PixelBuffer* g_screen_pixelmap;  // colour buffer over the back buffer
extern PixelBuffer* g_depth_pixelmap;   // 16-bit depth buffer matching it
extern Material* g_scene_materials[SCENE_MATERIALS];
extern Material* g_slot_materials[SCENE_SLOT_MATERIALS];
// g_scene_unbuilt (255 while the main scene is not built; the world step waits for it) is
// the world's (world/step.h), and so is g_drive_stretch_on (world/flight.h).
extern SceneNode* g_scene_root;
extern SceneNode* g_scene_camera;
extern SceneNode* g_sun_light;    // directional by default; the scene lights move it
extern SceneNode* g_flash_light;  // point light of flashes
// Background scenes (built by the backdrop when it comes; cleared here).
extern SceneNode* g_planet_root;
extern SceneNode* g_sky_root;
extern SceneNode* g_sky_camera;
extern SceneNode* g_backdrop_root;
extern SceneNode* g_backdrop_camera;
extern SceneNode* g_backdrop_mesh_node;
extern uint8_t g_second_backdrop;  // the second backdrop is shown (zone colours need it)
// Built-in models made on first use; cleared at scene_init so that each mission makes them again.
extern Model* g_particle_model;
extern Model* g_flare_model_a;
extern Model* g_flare_model_b;
extern Model* g_sun_model;
extern Model* g_null_model;
extern WorldObject* g_view_object;  // object whose view is being prepared
extern float g_view_centre[2];      // centre of g_clip_rect (halves of the integer sums)
extern float g_view_aspect;         // width / height of the view being prepared
extern float g_scene_yon;
extern float g_lod_attach_size, g_lod_null_size, g_lod_full_size, g_lod_hysteresis;
extern uint8_t g_render_style_all;  // option: every render node made gets style bits 3
extern int32_t g_texel_count;       // texels loaded as texture maps
extern uint8_t g_texture_trace;     // a debug line for every texture map loaded
extern uint8_t g_drive_stretch_option;
// The start-up palette through which texture maps become 15-bit for a 15-bit screen (the
// game points it at its texture palette; null: texels stay as they are).
extern const Palette* g_startup_palette;

// Begins the library and the scene for a mission. On the device display the display
// began the library: the scene then begins only its 3D module and renderer.
void scene_init();
// Ends z-buffered rendering and the library (mission end); on the device display only
// what scene_init began, with the mission's maps and tables, so the screen stays.
void scene_shutdown();
// Frees the scene graphs; every light is disabled and every root, camera and light
// pointer forgotten, so that nothing uses a freed node before the next build.
void scene_destroy();
// Builds the main scene: root, camera, sun light (enabled), flash light (not enabled).
void scene_build_main();
// Per view and frame, before the render: records the view, builds the main scene on the
// first call of a mission, then places every object's parts.
void scene_prepare_view(WorldObject* view_object, const ClipRect* rect);
// The null level of detail: an empty model whose render callback draws nothing.
Model* scene_null_model();
// The library's find-failed hooks: load the named file, register it, return it or null.
void* scene_load_material_hook(const char* name);
void* scene_load_table_hook(const char* name);
void* scene_load_map_hook(const char* name);
// Fills the entries of the widgets' hook table that the scene serves.
void scene_register_hooks();

// Part trees and their render nodes.
void part_build_render(PartNode* part);  // render nodes for a whole subtree, siblings included
// 1 done or deferred, 0 when no node could be made. Mode 1: `p` is the part's particle
// emitter and the part shows the particle Model; otherwise `p` is the part's Model.
int16_t part_attach_render(PartNode* part, void* p, int16_t mode);
void part_free_render(PartNode* part);
void part_detach(PartNode* part);                   // a finished emitter part leaves its tree
void part_append(PartNode* start, PartNode* part);  // hangs the part in the first free slot
void obj_set_model(WorldObject* object, Model* model);
// The mode material takes the colour map of the material of a controller mode (9, 10,
// 12, any other), for the group states of the world.
void material_set_mode_map(void* ignored, int16_t mode);
extern const char* const k_scene_mode_material;
extern const char* const k_scene_mode_sources[4];  // modes 9, 10, 12 and any other
void obj_update_parts(WorldObject* object);        // the default controller transform function
void part_update_world(PartNode* part, Mat4 matrix);
void part_select_lod(PartNode* part);
void part_render_default(PartNode* part, const Mat4* world);
void part_model_bounds(WorldObject* object, Vec3* min, Vec3* max);
Vertex* mesh_vertex_at(int32_t i, Model* model);
void scene_vec3_normalise(Vec3* v);
void scene_vec3_cross_unit(const Vec3* a, const Vec3* b, Vec3* out);
void mat_from_angles(Mat4* out, int32_t a, int32_t b, int32_t c);
// The game's matrix as the library's, and back (the two share one memory layout: a game
// column is a library row).
void scene_m34_from_mat4(Mat3x4* out, const Mat4* in);
void scene_mat4_from_m34(Mat4* out, const Mat3x4* in);

// ---- Views and the world render ----------------------------------------------------------------

constexpr uint8_t SCENE_ZONE_CLEAR = 176;  // the clear colour of the background passes
constexpr int32_t SCENE_PLANET_LIST = 32;
// Zone clear colour in the ambient mode: |x of the view object's z axis| x Kc + Cc.
constexpr float SCENE_ZONE_CLEAR_KC = 16.0f, SCENE_ZONE_CLEAR_CC = 176.0f;

extern int16_t g_view3d_count;  // registered 3D views (the screens keep it per screen)
extern PixelBuffer* g_view_colour_target;
extern PixelBuffer* g_view_depth_target;
extern Widget* g_current_view;  // the view widget being painted
extern float g_fov_degrees;
extern float g_focal_length;  // (view height / 2) / tan(fov / 2) in pixels (kept by the world: world/probe.h)
extern uint8_t g_inside_view;
// The camera modes' state of the frame, set again by them every frame and read by the
// HUD's caption: the mode's caption and the object it follows, the free camera and its
// subject, and the override that makes the camera follow the target contact.
extern const char* g_camera_caption;
extern WorldObject* g_camera_subject;
extern uint8_t g_free_camera;
extern WorldObject* g_free_camera_subject;
extern uint8_t g_camera_override;
extern uint8_t g_plain_render;
extern uint8_t g_full_depth_clear;
extern uint8_t g_clear_colour;
extern int16_t g_render_stop;
extern int16_t g_cockpit_view_mode;
extern uint8_t g_jitter_amplitude;
extern ClipRect g_view_rect_screen, g_view_rect_target;
extern PartNode* g_planet_draw_list[SCENE_PLANET_LIST];
extern int16_t g_planet_draw_count;

void view3d_register(Widget* view);
// A view that paints itself (its painter renders it): marked for its first paint like a
// registered view, but not counted among the views the scene renders.
void view3d_register_unlisted(Widget* view);
void view3d_unregister(Widget* view);
void view3d_create_targets(Widget* view);
void view3d_release_targets(Widget* view);
void view3d_render_object(Widget* view);
void view3d_render_object_alt(Widget* view);  // the main scene at render style 3 for the render
// A symbol view: the view's user pointer is a HUD symbol, drawn in the view's own frame
// with the focal length of the symbol views (the weapons screen's is shorter).
void view3d_render_symbol(Widget* view);
constexpr float SCENE_SYMBOL_FOCAL = 345.244f, SCENE_SYMBOL_FOCAL_SCREEN = 227.783f;
void scene_render_world(WorldObject* view_object, const ClipRect* rect);
// The z-buffer bounds callback: the part takes the rectangle as its screen rectangle and
// the current view's dirty rectangle grows to hold it.
int32_t scene_screen_rect_hook(SceneNode* node, Model* model, Material* material, void* buckets, uint8_t style,
                               const Mat4x4* model_to_screen, const int32_t rect[4]);
int32_t scene_screen_rect_store(SceneNode* node, Model* model, Material* material, void* buckets, uint8_t style,
                                const Mat4x4* model_to_screen, const int32_t rect[4]);
// The end of the widgets' frame: the full depth clear request, the clear colour and the
// jitter of this frame are over.
void scene_frame_end();

// ---- Scene lights --------------------------------------------------------------------------------

// The flash decay: the constant attenuation is multiplied each frame by
// 110^(KF1 / (ticks / KF2)); KF2 is the ticks of a usual frame, so the flash has dimmed
// 110-fold when its ticks run out.
constexpr float SCENE_FLASH_KF1 = 1.0f, SCENE_FLASH_KF2 = 2.0f;
constexpr float SCENE_FLASH_CONSTANT = 0.18f, SCENE_FLASH_LINEAR_START = 0.00002f;

// Defined with the star systems (world/system.h), which make the first star the source.
extern WorldObject* g_light_source_object;  // what the sun follows by default (the system's star)
extern WorldObject* g_light_follow_object;  // what it follows now, or none
extern int32_t g_light_follow_ticks;        // ticks left of a timed follow
extern int32_t g_flash_ticks;
extern float g_flash_factor;
extern uint8_t g_flash_lights_option;

void lights_update();  // once a frame from the world step
void light_follow_update(WorldObject* object, Mat3x4* light);
void light_follow_set(WorldObject* object, const Vec3* point, int32_t ticks, uint8_t flag);
void light_preset_dim();
void light_preset_full();
void light_flash(const Vec3d* point, int32_t ticks);
void lights_reset();  // the per-mission state (scene_init)

// ---- Zone colours and the light-level image -----------------------------------------------------

struct ZoneColourScheme {
  int16_t r, g, b;
};
struct ZoneKindEntry {
  int16_t kind, scheme;
};
constexpr int32_t ZONE_SCHEMES = 24;
constexpr int16_t ZONE_DEFAULT_SCHEME = 3;
constexpr int16_t ZONE_KIND_AMBIENT = 26;
constexpr int16_t ZONE_KIND_RED = 15;
constexpr int32_t LIGHTTAB_COLUMNS = 256, LIGHTTAB_ROWS = 64;
constexpr float ZONE_KZ = 1.2f;  // the zone band's rise below row 50 (meets 91 - m there)
constexpr int32_t ZONE_KC = 56;  // the ambient curve: 192 -/+ sqrt(n x Kc) / 4 stays in the band
extern const ZoneColourScheme k_zone_first[ZONE_SCHEMES];
extern const ZoneColourScheme k_zone_second[ZONE_SCHEMES];
extern const uint8_t k_zone_two_tone[ZONE_SCHEMES];
extern const ZoneKindEntry k_zone_kinds[];

extern PixelBuffer* g_light_lookup;  // 256 columns (index) by 64 rows (light level)
extern uint8_t g_zone_ambient;
extern uint8_t g_plain_light_table;

void palette_ramp(int16_t first, int16_t n, int16_t r1, int16_t g1, int16_t b1, int16_t r0, int16_t g0, int16_t b0);
void zone_set_colours(int16_t kind);
void zone_set_scheme(int16_t scheme);
void lighttab_build(int16_t mode, int16_t strength);
void lighttab_build_curve();
// The entry of the image for input index j at light level i (the builders' arithmetic,
// for the builders and their tests).
uint8_t lighttab_value(int16_t mode, int16_t strength, int32_t j, int32_t i);
uint8_t lighttab_curve_value(int32_t j, int32_t i);
