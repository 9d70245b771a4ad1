// The camera state shared by the modes, the followed-object rule, the switches, the random
// external view and the default mode with its fading shake.
#include <cmath>

#include "app/app.h"
#include "audio/sound.h"
#include "gfx/random.h"
#include "scene/cam.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "ui/widget.h"
#include "world/hooks.h"
#include "world/movers.h"

// Holds the shared camera state and decides what the main camera shows. The switches set
// g_inside_view, clear what the old view left behind and, for outside views, change the main
// camera's think function. A free view lies between a push, which saves view and mode, and a pop,
// which brings them back; g_free_camera guards the saved pair in between. Modes ask
// camera_followed_object whom to follow, and cam_shake_view sets the eye ahead of that object's
// centre.
WorldObject* g_main_camera;
WorldObject* g_target_camera;
WorldObject* g_free_camera_target;
const char* const g_camera_caption_texts[5] = {"COCKPIT", "SELECT", "CHASE", "FOLLOW", "FREE"};
Mat4 g_view_matrix = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
uint8_t g_free_look;
float g_free_look_rates[2];
int16_t g_shake_ticks, g_shake_ticks_initial;
int32_t g_saved_inside_view;
ObjFn g_saved_camera_mode;
uint8_t g_star_history_reset;
uint8_t g_director_view;

namespace {

int16_t flight_screen_state() { return g_scene_hooks.flight_screen_state ? g_scene_hooks.flight_screen_state() : 0; }

// The resets that every change between inside and outside view makes.
void view_resets() {
  g_star_history_reset = 255;
  g_full_depth_clear = 255;
  g_camera_override = 0;
  g_free_look_rates[0] = g_free_look_rates[1] = 0.0f;
  g_free_look = 0;
  // cam_shake_view applies this matrix even with free look off, so a leftover turn would skew the
  // next view.
  mat4_identity(&g_view_matrix);
}

void outside_common() {
  ui_invalidate_all();
  // Outside views start in the default mode; camera_restore_mode puts a saved mode back
  // afterwards.
  if (g_main_camera) g_main_camera->think_fn = cam_shake_view;
  if (g_remote_object && g_scene_hooks.remote_end) g_scene_hooks.remote_end();
}

void director_clear(bool second_flag) {
  if (g_scene_hooks.director_clear) g_scene_hooks.director_clear(second_flag);
}

}  // namespace

// The free camera's subject outranks the override's contact, which outranks the controlled object.
// A free camera without a subject falls back to the player craft, not to the controlled object.
WorldObject* camera_followed_object() {
  WorldObject* o = g_controlled_object;
  if (g_camera_override && g_scene_hooks.current_contact_object)
    if (WorldObject* c = g_scene_hooks.current_contact_object()) o = c;
  if (g_free_camera) o = g_free_camera_subject;
  if (!o) o = g_player_craft;
  return o;
}

// ---- Switches -------------------------------------------------------------------------------

void camera_inside_view() {
  if (flight_screen_state() == 0 && g_scene_hooks.flight_enter_cockpit) g_scene_hooks.flight_enter_cockpit();
  g_inside_view = 255;
  view_resets();
}

void camera_outside_view() {
  g_inside_view = 0;
  view_resets();
  outside_common();
}

void camera_toggle_view() {
  g_inside_view = g_inside_view ? 0 : 255;
  view_resets();
  if (!g_inside_view) outside_common();
}

void camera_save_mode() {
  // A second push during a free view would otherwise save the free view over the one to return to.
  if (g_free_camera) return;
  // The cast turns 255 into -1 and leaves 0 as it is.
  g_saved_inside_view = (int8_t)g_inside_view;
  g_saved_camera_mode = g_main_camera ? g_main_camera->think_fn : nullptr;
}

void camera_restore_mode() {
  if (g_saved_inside_view)
    camera_inside_view();
  else
    camera_outside_view();
  // Comes after the switch, because camera_outside_view sets the default mode.
  if (g_saved_camera_mode && g_main_camera) g_main_camera->think_fn = g_saved_camera_mode;
}

void camera_push_free_view() {
  // Must come before the flag is set: with g_free_camera on, camera_save_mode does nothing.
  camera_save_mode();
  camera_inside_view();
  g_free_camera = 255;
  director_clear(false);
}

void camera_pop_free_view() {
  camera_restore_mode();
  g_free_camera = 0;
  director_clear(true);
}

void camera_enter_director_view() {
  if (flight_screen_state() == 0 && g_scene_hooks.flight_return_to_cockpit) g_scene_hooks.flight_return_to_cockpit();
  if (g_scene_hooks.tbox_clear) g_scene_hooks.tbox_clear();
  g_presentation_state = 1;  // the mission clock is held by a director view started by a key
  camera_push_free_view();
  // Comes after the push, which calls director_clear.
  if (g_scene_hooks.director_trigger) g_scene_hooks.director_trigger(g_player_craft, nullptr, 5);
  g_director_view = 255;
}

void camera_random_external() {
  g_star_history_reset = 255;
  g_full_depth_clear = 255;
  WorldObject* o = camera_followed_object();
  WorldObject* cam = g_main_camera;
  if (!o || !o->body || !cam || !cam->body) return;
  const float r = o->body->radius;
  // Radius 8000 gives 16000. The margin is negative, so subtracting it adds 3000: radius 1000
  // gives 4000, and a tiny object is still seen from a distance.
  const float d = r > CAM_RANDOM_LARGE_RADIUS ? 2.0f * r : r - CAM_RANDOM_SMALL_MARGIN;
  Mat4 m;
  mat4_identity(&m);
  const float a1 = (float)sw_rand() * CAM_RANDOM_YAW_RANGE / 32768.0f + CAM_RANDOM_YAW_SHIFT;
  mat4_rotate_y(a1, &m);
  const float a2 = (float)sw_rand() * CAM_RANDOM_PITCH_RANGE / 32768.0f + CAM_RANDOM_PITCH_SHIFT;
  mat4_rotate_x(a2, &m);
  const float a3 = (float)sw_rand() * CAM_RANDOM_ROLL_RANGE / 32768.0f + CAM_RANDOM_ROLL_SHIFT;
  mat4_rotate_z(a3, &m);
  // Still in the object's frame: stepping back d along the view's own forward axis centres the
  // object. The premultiply then carries axes and eye into the world.
  m.m[12] = -d * m.m[8];
  m.m[13] = -d * m.m[9];
  m.m[14] = -d * m.m[10];
  mat4_premultiply(&m, &o->body->matrix);
  Body* b = cam->body;
  b->matrix = m;
  b->position = {m.m[12], m.m[13], m.m[14]};
  const float* om = o->body->matrix.m;
  // This is the offset cam_offset_view keeps, so that mode would carry on from this view and not
  // from an old offset.
  b->thrust[0] = m.m[12] - om[12];
  b->thrust[1] = m.m[13] - om[13];
  b->thrust[2] = m.m[14] - om[14];
  obj_sync_node(cam);
}

void camera_mode_nop() {}

void debug_jump_to_object(WorldObject* obj) {
  WorldObject* p = g_player_craft;
  if (!obj || !obj->body || !p || !p->body || p == obj) return;
  Body* b = p->body;
  b->position = obj->body->position;
  // The scaled objects' transform is not built, so every object is at its true size here.
  const float d = 2.0f * obj->body->radius;
  // An object radius of 5000 and a craft radius of 50 give d = 10000 and back = 9900. The craft
  // keeps its orientation and is set back along its own forward axis, facing the object.
  const float back = d - b->radius * CAM_APPROACH_FACTOR;
  b->position.x -= back * b->matrix.m[8];
  b->position.y -= back * b->matrix.m[9];
  b->position.z -= back * b->matrix.m[10];
  b->matrix.m[12] = (float)b->position.x;
  b->matrix.m[13] = (float)b->position.y;
  b->matrix.m[14] = (float)b->position.z;
  obj_sync_node(p);
}

void camera_bind(WorldObject* main_camera, WorldObject* target_camera) {
  g_main_camera = main_camera;
  g_target_camera = target_camera;
  // A think function that is already set stays; the default goes to a camera that has none.
  if (main_camera && !main_camera->think_fn) main_camera->think_fn = cam_shake_view;
  if (target_camera && !target_camera->think_fn) target_camera->think_fn = cam_target_view;
  // The weapon view's camera is placed by its mode alone.
  if (target_camera && !target_camera->move_fn) target_camera->move_fn = cam_none;
  g_free_camera = 0;
  g_director_view = 0;
  g_presentation_state = 0;
  g_camera_override = 0;
}

void camera_reset() {
  g_main_camera = g_target_camera = nullptr;
  g_free_camera_subject = g_free_camera_target = g_camera_subject = nullptr;
  g_free_camera = g_camera_override = g_director_view = 0;
  g_camera_caption = nullptr;
  g_saved_camera_mode = nullptr;
  g_saved_inside_view = 0;
  g_shake_ticks = g_shake_ticks_initial = 0;
  // Makes cam_target_view look the mount up again even if a new craft's body has the same address.
  g_weapon_view_body = nullptr;
  g_weapon_view_launcher = nullptr;
  g_weapon_view_mount = {};
  g_tracking_view_matrix = nullptr;
}

void camera_spawn_setup(WorldObject* camera, WorldObject* owner) {
  if (!camera || !camera->controller) return;
  // Whole numbers, as slot_number reads them: 900 becomes a share of 0.9 per call in the fly
  // modes, and per second in cam_offset_view.
  camera->controller->slot[7] = CAM_SPAWN_RATE;
  camera->controller->slot[8] = CAM_SPAWN_MIN_DISTANCE;
  ctrl_set_slot_object(camera->controller, SLOT_HOME, owner);
}

// ---- The default mode ------------------------------------------------------------------------

void cam_none(WorldObject*) {}

void cam_shake_view(WorldObject* cam) {
  if (cam == g_main_camera) g_camera_caption = g_camera_caption_texts[0];
  WorldObject* o = camera_followed_object();
  if (!cam || !cam->body || !o || !o->body) return;
  Mat4& m = cam->body->matrix;
  m = o->body->matrix;
  g_camera_subject = o;
  mat4_postmultiply_rotation(&m, &g_view_matrix);
  // Laid along the turned axes, so free look swings the eye about the centre: radius 100 puts it
  // 50 ahead in the direction of view.
  const Vec3 eye{0.0f, 0.0f, o->body->radius * CAM_EYE_FACTOR};
  Vec3 w;
  mat4_rotate_dir(&w, &eye, &m);
  m.m[12] += w.x;
  m.m[13] += w.y;
  m.m[14] += w.z;
  if (g_shake_ticks <= 0) return;
  // The countdown is shared, so two cameras running this mode in one frame would use it up twice
  // as fast.
  g_shake_ticks = (int16_t)(g_shake_ticks - g_frame_ticks);
  // A shake whose start time is not positive, or whose time ran past zero in this frame,
  // turns by nothing: the factor never flips the shake or divides by zero.
  float f = g_shake_ticks_initial > 0 ? (float)g_shake_ticks / (float)g_shake_ticks_initial : 0.0f;
  if (f < 0.0f) f = 0.0f;
  // The draws give -5 to 4 degrees, scaled by the time left: with 30 of 60 ticks remaining, 4
  // turns the view by 2.
  const int32_t a = sw_rand() % CAM_SHAKE_RANGE - CAM_SHAKE_SHIFT;
  const int32_t b = sw_rand() % CAM_SHAKE_RANGE - CAM_SHAKE_SHIFT;
  const int32_t c = sw_rand() % CAM_SHAKE_RANGE - CAM_SHAKE_SHIFT;
  mat4_rotate_y(f * (float)a, &m);
  mat4_rotate_x(f * (float)b, &m);
  mat4_rotate_z(f * (float)c, &m);
}

// ---- Hooks ------------------------------------------------------------------------------------

void camera_register_hooks() {
  g_world_hooks.camera_push_free_view = camera_push_free_view;
  // A change of star system ends a free view: the camera's mode before it comes back.
  g_world_hooks.camera_leave_free_view = [] {
    if (g_free_camera) camera_pop_free_view();
  };
  // The world's sounds are heard from the main camera.
  g_snd_world.main_camera = [] { return (const WorldObject*)g_main_camera; };
  g_world_hooks.view_refs_clear = camera_reset;
  // Judged by the think function: a camera running cam_chase or cam_orbit answers false, and the
  // weapon view answers true while it is tracking.
  g_scene_hooks.view_is_external_camera = [](WorldObject* v) {
    return v && (v->think_fn == cam_shake_view || (v->think_fn == cam_target_view && g_weapon_view_tracking));
  };
}
