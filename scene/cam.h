// Camera modes and controllers. A camera is a world object whose think function is its
// mode: once a frame the think pass runs it on the camera, and it places the camera's Body
// matrix (orientation and eye position) from the objects it watches; the view render then
// uses that matrix as the eye. The main view's camera is g_main_camera, the weapon view's
// g_target_camera; cameras that scripts spawn and the preview views run the same routines.
//
// Per camera object: slot 7 of its controller holds the rate, slot 8 the minimum distance
// and slot 9 the subject (SLOT_HOME); slots 0..2 the smoothed forward axis of
// cam_fly_smooth as float bits; the Body's thrust triple the chase offset that the
// smoothed chase keeps between frames. A mode that follows an object records it in
// g_camera_subject; a mode run on the main camera records its caption in g_camera_caption
// (both read and cleared each frame by the HUD's caption, scene/scene.h).
//
// The switches (inside, outside, toggle, save and restore, the free view's push and pop,
// the director view) change the flags and the main camera's mode; a mode change takes
// effect at the next think pass.
#pragma once

#include <cstdint>

#include "math/mat4.h"
#include "math/vec.h"
#include "world/obj.h"

// The sensor cone of a launcher mount: its corners and axis in the craft's frame and the
// angles (degrees) within which the weapon view may turn. The weapon view is the lowest
// reader of the record, so it lives here; combat fills it from the mount's direction code.
struct SensorCone {
  Vec3 corners[4];
  Vec3 axis;
  float yaw_min, yaw_max, pitch_min, pitch_max;
};

// What the weapon view needs of the viewed craft's first launcher (combat fills it).
struct WeaponViewMount {
  Launcher* launcher;
  int16_t direction;  // the mount's direction code
  float mount_yaw;    // the yaw of its sector, degrees
  Vec3 offset;        // the mount's offset in the craft's frame
};

// ---- Shared state ---------------------------------------------------------------------------
// g_inside_view, g_camera_caption, g_camera_subject, g_free_camera, g_free_camera_subject
// and g_camera_override are declared with the views (scene/scene.h).
extern WorldObject* g_main_camera;
extern WorldObject* g_target_camera;  // the weapon view's camera
extern WorldObject* g_free_camera_target;
extern const char* const g_camera_caption_texts[5];  // default, select, chase, smoothed chase, free move
extern Mat4 g_view_matrix;                           // free-look turn of the default mode and the smoothed chase
extern uint8_t g_free_look;
extern float g_free_look_rates[2];  // about y and x, written by the player input
extern int16_t g_shake_ticks, g_shake_ticks_initial;
extern int32_t g_saved_inside_view;  // 0 or -1
extern ObjFn g_saved_camera_mode;
extern uint8_t g_star_history_reset;  // the starfield forgets its streak history
extern uint8_t g_director_view;

// The weapon view.
extern const Mat4* g_weapon_view_body;  // the Body matrix the view was set up for
extern Launcher* g_weapon_view_launcher;
extern WeaponViewMount g_weapon_view_mount;
extern SensorCone g_weapon_view_cone;
extern float g_weapon_view_yaw, g_weapon_view_pitch;  // degrees, kept between frames
extern Mat4 g_turret_mount_matrix, g_turret_aim_matrix;
extern float g_turn_input[3];  // the player's roll, pitch and yaw inputs (the first two aim the weapon view)
extern int16_t g_view_aim_flag;
extern uint8_t g_weapon_view_tracking, g_weapon_view_smoothed;
extern Vec3 g_tracking_point;
extern const Mat4* g_tracking_view_matrix;

// ---- Design values ----------------------------------------------------------------------------
constexpr float CAM_EYE_FACTOR = 0.5f;  // the default mode's eye: radius x this ahead of the centre
constexpr float CAM_RANDOM_LARGE_RADIUS = 5000.0f;
constexpr float CAM_RANDOM_SMALL_MARGIN = -3000.0f;  // d = radius - this for smaller objects
// The random external view's angles: rand() x range / 32768 + shift, degrees.
constexpr float CAM_RANDOM_YAW_RANGE = 360.0f, CAM_RANDOM_YAW_SHIFT = -180.0f;
constexpr float CAM_RANDOM_PITCH_RANGE = 60.0f, CAM_RANDOM_PITCH_SHIFT = -30.0f;
constexpr float CAM_RANDOM_ROLL_RANGE = 40.0f, CAM_RANDOM_ROLL_SHIFT = -20.0f;
constexpr float CAM_SCALED_FACTOR = 0.01f;  // debug jump: the scaled objects' draw scale
constexpr float CAM_APPROACH_FACTOR = 2.0f;
constexpr float CAM_CHASE_DISTANCE = 4.0f;  // the smoothed chase and orbit: radii behind
constexpr float CAM_RATE_DIVISOR = 1000.0f;
constexpr float CAM_BLEND_BASE = 1.0f;
constexpr float CAM_FORWARD_LIMIT = 0.0f;  // the chase offset never points ahead of the object
constexpr float CAM_LOOK_AHEAD = 2.0f;
constexpr float CAM_DEGENERATE = 0.01f;
constexpr float CAM_VERTICAL_LIMIT = 0.0f;
constexpr float CAM_SIDE_D1 = 2.0f, CAM_SIDE_D2 = 1.5f, CAM_SIDE_D3 = 3.0f;
constexpr float CAM_CLOSE_UP = 3.0f, CAM_CLOSE_UP_MIN = 3000.0f, CAM_CLOSE_UP_SHARE = 0.5f;
constexpr float CAM_TRACK_SMOOTH = 0.9f, CAM_TRACK_LIFT = 0.5f, CAM_TRACK_BACK = 3.0f;
constexpr float CAM_NOSE_FACTOR = 1.0f;
constexpr float CAM_TURRET_EYE_SHIFT = 0.0f;
constexpr float CAM_AVERAGE_DIVISOR = 2.0f;
constexpr int16_t CAM_SHAKE_RANGE = 10, CAM_SHAKE_SHIFT = 5;  // rand() % 10 - 5
constexpr int32_t CAM_SPAWN_RATE = 900, CAM_SPAWN_MIN_DISTANCE = 7500;
constexpr int CAM_AIM_BUTTON = 129;  // the key-table entry of the second joystick button

// ---- Switches -------------------------------------------------------------------------------
void camera_inside_view();
void camera_outside_view();
void camera_toggle_view();
void camera_save_mode();
void camera_restore_mode();
void camera_push_free_view();
void camera_pop_free_view();
void camera_enter_director_view();
void camera_random_external();
void camera_mode_nop();
void debug_jump_to_object(WorldObject* obj);
// The level start: the two cameras bound (either may be null) with the default mode on the
// main one and the weapon view on the other (which moves by its mode alone, cam_none its
// move); the free camera, director view, clock hold and override cleared.
void camera_bind(WorldObject* main_camera, WorldObject* target_camera);
// Between levels: every camera reference forgotten.
void camera_reset();
// A camera spawned by a script: rate, minimum distance and the owner as subject.
void camera_spawn_setup(WorldObject* camera, WorldObject* owner);

// The followed object of the default mode and the modes that say so (null only when there
// is neither that nor a player craft).
WorldObject* camera_followed_object();

// ---- Modes (think functions of camera objects) ----------------------------------------------
void cam_shake_view(WorldObject* cam);
void cam_none(WorldObject* cam);
void cam_chase(WorldObject* cam);
void cam_free_move(WorldObject* cam);
void cam_offset_view(WorldObject* cam);
void cam_look_at(WorldObject* cam);
void cam_orbit(WorldObject* cam);
void cam_select(WorldObject* cam);
void cam_target_view(WorldObject* cam);
void cam_turret_eye(WorldObject* cam);
void cam_fly_behind(WorldObject* cam);
void cam_fly_smooth(WorldObject* cam);

// Fills the scene's and the world's entries that the cameras serve.
void camera_register_hooks();
