// The camera modes besides the default one: the chase, the free move, the smoothed chase,
// orbit and look-at, the select mode, the weapon and turret views, and the two smoothed
// followers of scripted cameras.
#include <cmath>
#include <cstring>

#include "app/app.h"
#include "app/input.h"
#include "scene/cam.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "world/movers.h"

// Places a camera's Body matrix from the objects it watches: a mode picks its object, builds or
// copies the axes, then writes the eye. When a needed object is absent or a look direction has no
// length, the modes mostly return early and the old matrix stands. The weapon and turret views
// share globals: cam_target_view looks up the mount and cone, turns the aim within the cone and
// stores g_turret_aim_matrix, which cam_turret_eye reads, so the former has to run first. The
// smoothed modes ease from values kept between calls in the camera's matrix, thrust triple or
// controller slots, or in g_tracking_point.
const Mat4* g_weapon_view_body;
Launcher* g_weapon_view_launcher;
WeaponViewMount g_weapon_view_mount;
SensorCone g_weapon_view_cone;
float g_weapon_view_yaw, g_weapon_view_pitch;
Mat4 g_turret_mount_matrix, g_turret_aim_matrix;
float g_turn_input[3];
int16_t g_view_aim_flag;
uint8_t g_weapon_view_tracking, g_weapon_view_smoothed;
Vec3 g_tracking_point;
const Mat4* g_tracking_view_matrix;

namespace {

Vec3 eye_of(const WorldObject* o) { return {o->body->matrix.m[12], o->body->matrix.m[13], o->body->matrix.m[14]}; }
// Rows 0 to 2 are the side, up and forward axes; row 3 is the position, so axis(m, 3) reads the
// same elements as eye_of.
Vec3 axis(const Mat4& m, int i) { return {m.m[4 * i], m.m[4 * i + 1], m.m[4 * i + 2]}; }
Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 mul(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3 cross(Vec3 a, Vec3 b) {
  Vec3 r;
  vec3_cross(&a, &b, &r);
  return r;
}
// Leaves elements 12 to 14 alone, which lets cam_chase turn a camera without moving it.
void set_axes(Mat4& m, Vec3 x, Vec3 y, Vec3 z) {
  m.m[0] = x.x, m.m[1] = x.y, m.m[2] = x.z, m.m[3] = 0.0f;
  m.m[4] = y.x, m.m[5] = y.y, m.m[6] = y.z, m.m[7] = 0.0f;
  m.m[8] = z.x, m.m[9] = z.y, m.m[10] = z.z, m.m[11] = 0.0f;
  m.m[15] = 1.0f;
}
void set_eye(Mat4& m, Vec3 e) { m.m[12] = e.x, m.m[13] = e.y, m.m[14] = e.z; }
bool usable(const WorldObject* o) { return o && o->body; }
WorldObject* subject_of(const WorldObject* cam) {
  return cam->controller ? ctrl_slot_object(cam->controller, SLOT_HOME) : nullptr;
}
float slot_number(const WorldObject* cam, int i) { return cam->controller ? (float)cam->controller->slot[i] : 0.0f; }
void caption(const WorldObject* cam, int n) {
  if (cam == g_main_camera) g_camera_caption = g_camera_caption_texts[n];
}
WorldObject* contact_object() {
  return g_scene_hooks.current_contact_object ? g_scene_hooks.current_contact_object() : nullptr;
}

// Orbit and look-at: the camera between a viewer and a subject. With doubles, the viewer's
// and subject's double positions are used and the render matrix follows at once. A viewer
// that coincides with its subject has no look direction: the camera keeps its matrix.
void orbit(WorldObject* cam, bool doubles) {
  // The camera needs a subject of its own even when the free camera's pair replaces it below;
  // cam_select fills that slot before it gets here.
  WorldObject* t = subject_of(cam);
  if (!t || !cam->body) return;
  WorldObject* v = g_player_craft;
  if (g_free_camera && g_free_camera_target) {
    v = g_free_camera_subject;
    t = g_free_camera_target;
  }
  if (!usable(v) || !usable(t)) return;
  g_camera_subject = t;
  Body* b = cam->body;
  const Mat4& vm = v->body->matrix;
  Vec3 f;
  float l;
  // Far from the origin floats drop the small digits of a position, so the subtraction is done in
  // doubles and the result narrowed afterwards.
  if (doubles) {
    const Vec3d& vp = v->body->position;
    const Vec3d& tp = t->body->position;
    Vec3d d{tp.x - vp.x, tp.y - vp.y, tp.z - vp.z};
    const double ld = vec3d_length(&d);
    if (!(ld > 0.0)) return;
    f = {(float)(d.x / ld), (float)(d.y / ld), (float)(d.z / ld)};
    l = (float)ld;
  } else {
    Vec3 d = sub(eye_of(t), eye_of(v));
    l = vec3_length(&d);
    if (!(l > 0.0f)) return;
    f = mul(d, 1.0f / l);
  }
  Vec3 x, y;
  Vec3 s = cross(f, mul(axis(vm, 1), -1.0f));
  const float sl = vec3_length(&s);
  if (sl > CAM_DEGENERATE) {
    x = mul(s, 1.0f / sl);
    y = cross(f, x);
  } else {
    y = cross(f, mul(axis(vm, 0), -1.0f));
    vec3_normalize(&y);
    x = cross(f, y);
  }
  set_axes(b->matrix, x, y, f);
  const float vr = v->body->radius;
  Vec3 off;  // the eye relative to the subject
  if (g_free_camera) {
    // Going back l from the subject reaches the viewer, and the rest lies behind it: a viewer
    // radius of 100 and l of 1000 give r = 1400, an eye 400 behind the viewer before the sideways
    // shifts.
    const float r = vr * CAM_CHASE_DISTANCE + l;
    Vec3 d = mul(f, l), dl;
    mat4_unrotate_dir(&dl, &d, &vm);
    if (dl.y < CAM_VERTICAL_LIMIT)
      off = sub(sub(mul(f, -r), mul(y, vr / CAM_SIDE_D1)), mul(x, vr / CAM_SIDE_D2));
    else
      off = sub(sub(mul(f, -r), mul(x, vr / CAM_SIDE_D2)), mul(y, vr / CAM_SIDE_D3));
  } else {
    // Three radii, at least 3000, and last of all no more than half the distance, so the eye stays
    // between viewer and subject: radius 500 gives 1500, raised to 3000, then cut to 2000 when l
    // is 4000.
    float r = t->body->radius * CAM_CLOSE_UP;
    if (r < CAM_CLOSE_UP_MIN) r = 3000.0f;
    if (r > l * CAM_CLOSE_UP_SHARE) r = l * CAM_CLOSE_UP_SHARE;
    off = mul(f, -r);
  }
  if (doubles) {
    const Vec3d& tp = t->body->position;
    b->position = {tp.x + off.x, tp.y + off.y, tp.z + off.z};
    set_eye(b->matrix, {(float)b->position.x, (float)b->position.y, (float)b->position.z});
    if (cam->controller) cam->controller->render_matrix = b->matrix;
  } else {
    // The matrix alone is written here; b->position keeps its old value, and a later cam_free_move
    // would start from that.
    set_eye(b->matrix, add(eye_of(t), off));
  }
}

// Slots 0 to 2 hold the bits of a float, where slots 7 and 8 hold whole numbers for slot_number; a
// plain conversion would turn 0.7 into 0. The caller must have checked the controller.
float slot_float(const WorldObject* cam, int i) {
  const uint32_t bits = (uint32_t)(uintptr_t)cam->controller->slot[i];
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
void set_slot_float(WorldObject* cam, int i, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  cam->controller->slot[i] = (intptr_t)bits;
}

}  // namespace

// Turns the camera toward the object and leaves the eye where it is. The camera's own subject
// serves when there is neither a followed object nor a player craft.
void cam_chase(WorldObject* cam) {
  caption(cam, 2);
  WorldObject* o = camera_followed_object();
  if (!o) o = subject_of(cam);
  if (!usable(o) || !cam->body) return;
  g_camera_subject = o;
  Mat4& m = cam->body->matrix;
  Vec3 f = sub(eye_of(o), axis(m, 3));
  // A subject at the eye, or straight above or below it, has no look basis: the camera
  // keeps its matrix for the frame.
  if (!(vec3_normalize(&f) > 0.0f)) return;
  // Crossing with world down gives a level side axis, so the horizon does not tilt with the
  // object's roll.
  Vec3 s = cross(f, {0.0f, -1.0f, 0.0f});
  if (!(vec3_normalize(&s) > 0.0f)) return;
  set_axes(m, s, cross(f, s), f);
}

void cam_free_move(WorldObject* cam) {
  if (!cam->body) return;
  Body* b = cam->body;
  b->position.x += b->velocity.x * g_frame_seconds;
  b->position.y += b->velocity.y * g_frame_seconds;
  b->position.z += b->velocity.z * g_frame_seconds;
  set_eye(b->matrix, {(float)b->position.x, (float)b->position.y, (float)b->position.z});
  cam_chase(cam);
  // Set last, since cam_chase writes its own caption.
  caption(cam, 4);
}

void cam_offset_view(WorldObject* cam) {
  caption(cam, 3);
  WorldObject* o = camera_followed_object();
  if (!usable(o) || !cam->body) return;
  g_camera_subject = o;
  const Mat4& om = o->body->matrix;
  const Vec3 p = eye_of(o);
  Vec3 w = axis(om, 2);
  if (g_free_look) {
    const Vec3 vz = axis(g_view_matrix, 2);
    mat4_rotate_dir(&w, &vz, &om);
  }
  const float radius = o->body->radius;
  float dist = std::trunc(radius * CAM_CHASE_DISTANCE);
  if (slot_number(cam, 8) > dist) dist = slot_number(cam, 8);
  // The share of the way covered this frame: rate 900 and a frame of 0.1 s give 0.09, so the
  // offset becomes 91% of the kept one plus 9% of the goal, dist behind the object.
  const float lambda = slot_number(cam, 7) / CAM_RATE_DIVISOR * g_frame_seconds;
  float* keep = cam->body->thrust;
  Vec3 n = sub(mul({keep[0], keep[1], keep[2]}, CAM_BLEND_BASE - lambda), mul(w, lambda * dist));
  // After a sharp turn of the object the kept offset can point ahead of it. Dropping the forward
  // part in the object's frame, (3, 0, 40) to (3, 0, 0), keeps the camera from passing in front;
  // free look may view from there and is exempt.
  if (!g_free_look) {
    Vec3 local;
    mat4_unrotate_dir(&local, &n, &om);
    if (local.z > CAM_FORWARD_LIMIT) {
      local.z = 0.0f;
      mat4_rotate_dir(&n, &local, &om);
    }
  }
  keep[0] = n.x, keep[1] = n.y, keep[2] = n.z;
  Vec3 nn = n;
  // An offset that has shrunk to nothing (the first frame of a camera at rest) starts
  // behind the object.
  if (!(vec3_normalize(&nn) > 0.0f)) nn = mul(w, -1.0f);
  // The direction is smoothed, the distance is not: the eye stands dist from the centre even while
  // the kept offset is still growing.
  const Vec3 eye = add(p, mul(nn, dist));
  const float ahead = g_free_look ? 0.0f : radius * CAM_LOOK_AHEAD;
  Vec3 dir = sub(mul(axis(om, 2), ahead), n);
  if (!(vec3_normalize(&dir) > 0.0f)) dir = axis(om, 2);
  const Vec3 up = axis(om, 1);
  mat4_look_along(&dir, &up, &cam->body->matrix);
  set_eye(cam->body->matrix, eye);
}

void cam_orbit(WorldObject* cam) { orbit(cam, false); }
void cam_look_at(WorldObject* cam) { orbit(cam, true); }

void cam_select(WorldObject* cam) {
  WorldObject* s = nullptr;
  if (g_free_camera)
    s = g_free_camera_subject;
  else if (WorldObject* speaker = g_scene_hooks.speaking_object ? g_scene_hooks.speaking_object() : nullptr)
    s = speaker;
  else
    s = contact_object();
  // Without a controller there is no slot to hand the subject to the orbit, so the smoothed chase
  // runs as it does when nothing is selected.
  if (s && cam->controller) {
    g_camera_subject = s;
    ctrl_set_slot_object(cam->controller, SLOT_HOME, s);
    cam_orbit(cam);
  } else {
    cam_offset_view(cam);
  }
  caption(cam, 1);
}

void cam_target_view(WorldObject* cam) {
  WorldObject* c = g_controlled_object;
  if (!usable(c) || !cam->body) return;
  Body* cb = c->body;
  // The mount is looked up when the viewed body changes, told by the address of its matrix, and
  // not on each call.
  if (&cb->matrix != g_weapon_view_body) {
    g_weapon_view_body = &cb->matrix;
    if (cb->launchers && g_scene_hooks.weapon_view_mount &&
        g_scene_hooks.weapon_view_mount(c, &g_weapon_view_mount, &g_weapon_view_cone))
      g_weapon_view_launcher = g_weapon_view_mount.launcher;
  }
  Mat4& m = cam->body->matrix;
  if (!g_weapon_view_tracking) {
    float yaw = g_weapon_view_yaw, pitch = g_weapon_view_pitch;
    if (g_view_aim_flag == 1 && !g_key_table[CAM_AIM_BUTTON]) {
      // Eases toward the input as a goal angle: pitch 0, input 10 and a frame of 0.1 s give pitch
      // 1.
      pitch += (g_turn_input[1] - pitch) * g_frame_seconds;
      yaw += (-g_turn_input[0] - yaw) * g_frame_seconds;
    }
    const SensorCone& k = g_weapon_view_cone;
    // The clamp runs even when the aim is not being moved, because a newly viewed mount can have a
    // narrower cone than the angles kept from the last one.
    if (yaw > k.yaw_max) yaw = k.yaw_max;
    if (yaw < k.yaw_min) yaw = k.yaw_min;
    if (pitch > k.pitch_max) pitch = k.pitch_max;
    if (pitch < k.pitch_min) pitch = k.pitch_min;
    const Mat4& viewed = *g_weapon_view_body;
    Mat4 a = viewed;
    mat4_rotate_y(g_weapon_view_mount.mount_yaw, &a);
    g_turret_mount_matrix = a;
    mat4_rotate_y(yaw, &a);
    mat4_rotate_x(pitch, &a);
    g_weapon_view_yaw = yaw;
    g_weapon_view_pitch = pitch;
    g_turret_aim_matrix = a;
    if (g_weapon_view_launcher && g_scene_hooks.weapon_view_aim)
      g_scene_hooks.weapon_view_aim(g_weapon_view_launcher, &g_turret_aim_matrix);
    m = a;
    Vec3 off;
    // Rotated by the craft's matrix and not by the aim, so the eye stays on the mount while the
    // view turns.
    mat4_rotate_dir(&off, &g_weapon_view_mount.offset, &viewed);
    set_eye(m, add(axis(viewed, 3), off));
    return;
  }
  WorldObject* p = g_player_craft;
  WorldObject* t = usable(p) && p->body->target ? p->body->target : contact_object();
  if (!usable(t)) t = nullptr;
  if (t && usable(p) && p->body->launchers && g_scene_hooks.weapon_view_pick) {
    Vec3 d = sub(eye_of(t), eye_of(p)), local;
    mat4_unrotate_dir(&local, &d, &p->body->matrix);
    g_scene_hooks.weapon_view_pick(p, &local);
  }
  if (g_weapon_view_smoothed && t && usable(p)) {
    // Covers a tenth of the way per call, whatever the frame time: from 0 toward 100 it goes to
    // 10, then 19.
    g_tracking_point = add(mul(g_tracking_point, CAM_TRACK_SMOOTH), mul(eye_of(t), CAM_BLEND_BASE - CAM_TRACK_SMOOTH));
    const Mat4& pm = p->body->matrix;
    Vec3 eye = eye_of(p);
    Vec3 f = sub(g_tracking_point, eye);
    if (!(vec3_normalize(&f) > 0.0f)) return;
    Vec3 x = cross(f, mul(axis(pm, 1), -1.0f));
    if (!(vec3_normalize(&x) > 0.0f)) return;
    const Vec3 y = cross(f, x);
    set_axes(m, x, y, f);
    const float pr = p->body->radius;
    eye = sub(eye, add(mul(axis(pm, 1), pr * CAM_TRACK_LIFT), mul(f, pr * CAM_TRACK_BACK)));
    set_eye(m, eye);
    // Points into this camera's body, so it must not outlive the camera; camera_reset clears it.
    g_tracking_view_matrix = &m;
    return;
  }
  m = cb->matrix;
  const Vec3 nose{0.0f, 0.0f, cb->radius * CAM_NOSE_FACTOR};
  Vec3 off;
  mat4_rotate_dir(&off, &nose, &cb->matrix);
  // Leaves the point at the nose, so a smoothed track that begins later eases from the craft and
  // not from an old target.
  g_tracking_point = add(eye_of(c), off);
  set_eye(m, g_tracking_point);
}

// Shows the last aim cam_target_view stored; while that view is tracking, the aim is not renewed.
void cam_turret_eye(WorldObject* cam) {
  if (!cam->body || !g_weapon_view_body) return;
  const Mat4& viewed = *g_weapon_view_body;
  Mat4& m = cam->body->matrix;
  m = g_turret_aim_matrix;
  const Vec3& o = g_weapon_view_mount.offset;
  const Vec3 local{o.x - CAM_TURRET_EYE_SHIFT, o.y, o.z};
  Vec3 off;
  mat4_rotate_dir(&off, &local, &viewed);
  set_eye(m, add(axis(viewed, 3), off));
}

void cam_fly_behind(WorldObject* cam) {
  WorldObject* s = subject_of(cam);
  if (!usable(s) || !cam->body) return;
  const Mat4& sm = s->body->matrix;
  const Vec3 target = sub(axis(sm, 3), mul(axis(sm, 2), slot_number(cam, 8)));
  const float lambda = slot_number(cam, 7) / CAM_RATE_DIVISOR;
  Mat4& m = cam->body->matrix;
  // Blended before the copy below overwrites the old eye. Rate 900 moves it 90% of the way per
  // call; the axes are taken over at once, so the position lags and the orientation does not.
  const Vec3 eye = add(mul(axis(m, 3), CAM_BLEND_BASE - lambda), mul(target, lambda));
  m = sm;
  set_eye(m, eye);
  if (g_scene_hooks.view_aim_basis) g_scene_hooks.view_aim_basis(cam);
}

void cam_fly_smooth(WorldObject* cam) {
  WorldObject* s = subject_of(cam);
  if (!usable(s) || !cam->body || !cam->controller) return;
  const Mat4& sm = s->body->matrix;
  const float lambda = slot_number(cam, 7) / CAM_RATE_DIVISOR;
  const Vec3 back{0.0f, 0.0f, -slot_number(cam, 8)};
  Vec3 off;
  mat4_rotate_dir(&off, &back, &sm);
  const Vec3 point = add(axis(sm, 3), off);
  const Vec3 kept{slot_float(cam, 0), slot_float(cam, 1), slot_float(cam, 2)};
  // The sum of two unit vectors bisects them, so the angle to a steady subject's forward axis
  // halves per call: 20 degrees, 10, 5. Opposite vectors cancel, and the subject's axis is then
  // used as it is.
  Vec3 z = mul(add(axis(sm, 2), kept), 1.0f / CAM_AVERAGE_DIVISOR);
  if (!(vec3_normalize(&z) > 0.0f)) z = axis(sm, 2);
  for (int i = 0; i < 3; i++) set_slot_float(cam, i, (&z.x)[i]);
  Vec3 x = cross(axis(sm, 1), z);
  if (!(vec3_normalize(&x) > 0.0f)) return;
  const Vec3 y = cross(x, z);
  Mat4& m = cam->body->matrix;
  const Vec3 eye = add(mul(axis(m, 3), CAM_BLEND_BASE - lambda), mul(point, lambda));
  set_axes(m, x, y, z);
  set_eye(m, eye);
}
