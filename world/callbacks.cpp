// Small object callbacks (see callbacks.h).
#include "world/callbacks.h"

#include <cmath>

#include "app/app.h"
#include "app/input.h"
#include "gfx/picture.h"
#include "gfx/random.h"
#include "math/mat4.h"
#include "world/obj.h"

// Both are set by beh_joystick_drive and read by beh_swarm_follow, which compares the pointer but
// does not dereference it. A swarm member that runs before the leader in a frame steers for the
// place published the last time the leader ran.
WorldObject* g_joystick_object;
Vec3 g_joystick_object_position;

namespace {

constexpr int16_t JOY_BUTTON_1 = 0x1, JOY_BUTTON_2 = 0x2;
constexpr intptr_t ANIM_TURN_STEP = 2, ANIM_TURN_WRAP = 360;
constexpr intptr_t ANIM_LEVEL_TOP = 1000, ANIM_LEVEL_STEP = 100;
constexpr int32_t MOUSE_SCATTER = 512;

// Mouse buttons are looked up here too, as entries of the same table as the keys.
bool key_down(uint8_t code) { return g_key_table[code] != 0; }

Vec3 translation(const Body* b) { return {b->matrix.m[12], b->matrix.m[13], b->matrix.m[14]}; }

void step_animation(WorldObject* obj) {
  ObjectController* c = obj->controller;
  if (!c) return;
  c->slot[0] += ANIM_TURN_STEP;
  // 360 itself is kept for a frame: the angle runs 358, 360, then 0.
  if (c->slot[0] > ANIM_TURN_WRAP) c->slot[0] = 0;
  c->slot[1] += c->slot[2];
  // The sign is turned after the step, so 900 goes to 1000 and the next call gives 900 again. A
  // level and step both starting at 0 get going through the lower test.
  if (c->slot[1] >= ANIM_LEVEL_TOP) c->slot[2] = -ANIM_LEVEL_STEP;
  if (c->slot[1] <= 0) c->slot[2] = ANIM_LEVEL_STEP;
}

}  // namespace

void beh_idle(WorldObject*) {}

void beh_stamp_time(WorldObject* obj) {
  if (obj->body) obj->body->move_time = g_time_ticks;
}

void beh_reverse_velocity(WorldObject* obj) {
  Body* b = obj->body;
  if (!b) return;
  b->velocity = Vec3{-b->velocity.x, -b->velocity.y, -b->velocity.z};
}

void beh_turn_and_animate(WorldObject* obj) {
  Body* b = obj->body;
  if (!b) return;
  mat4_rotate_y(obj->pitch, &b->matrix);
  mat4_rotate_x(obj->yaw, &b->matrix);
  step_animation(obj);
}

void beh_box_bounce(WorldObject* obj) {
  Body* b = obj->body;
  if (!b) return;
  // Indexing from x relies on Vec3 holding x, y and z one after another, in the order of matrix
  // elements 12 to 14.
  float* v = &b->velocity.x;
  for (int i = 0; i < 3; i++) {
    float& t = b->matrix.m[12 + i];
    const float wall = t < CALLBACK_BOX_MIN[i]   ? CALLBACK_BOX_MIN[i]
                       : t > CALLBACK_BOX_MAX[i] ? CALLBACK_BOX_MAX[i]
                                                 : t;
    if (wall == t) continue;
    // With x at 30500 and a velocity of 80 across the wall, x becomes 30000 and the velocity -40.
    // Standing exactly on the wall counts as inside, so the next call leaves it alone.
    t = wall;
    v[i] = -v[i] / CALLBACK_K_BOUNCE;
    b->speed = 0.0f;
  }
}

void beh_joystick_drive(WorldObject* obj) {
  Body* b = obj->body;
  if (!b) return;
  g_joystick_object = obj;
  g_joystick_object_position = translation(b);
  // With K at -8 this closes an eighth of the gap each call: stick 80 aims at 40, so a deflection
  // of 0 goes to 5, then 9.375.
  obj->pitch -= (g_joystick_state.x / 2.0f - obj->pitch) / CALLBACK_K_JOY;
  obj->yaw -= (g_joystick_state.y / 2.0f - obj->yaw) / CALLBACK_K_JOY;
  // The attitude is the deflections' own, about the object's place: only the rotation part
  // is written, so the translation stays.
  mat4_set_rotation_x(-obj->yaw, &b->matrix);
  mat4_rotate_y(obj->pitch, &b->matrix);
  const Vec3 nose{b->matrix.m[8], b->matrix.m[9], b->matrix.m[10]};
  b->velocity = Vec3{nose.x * b->speed, nose.y * b->speed, nose.z * b->speed};
  // The velocity above already used the old speed, so a button shows in the motion one call later.
  // Holding button 1 from rest makes the speed negative, which drives the object against its nose
  // axis.
  if ((g_joystick_buttons & JOY_BUTTON_1) || key_down(INPUT_KEY_MOUSE_LEFT)) b->speed -= CALLBACK_K_JOY_SPEED;
  if ((g_joystick_buttons & JOY_BUTTON_2) || key_down(INPUT_KEY_MOUSE_RIGHT)) b->speed = 0.0f;
  step_animation(obj);
}

void beh_swarm_follow(WorldObject* obj) {
  Body* b = obj->body;
  if (!b) return;
  b->move_time = g_time_ticks;
  if (obj == g_joystick_object) return;
  const Vec3 own = translation(b);
  const Vec3 d{g_joystick_object_position.x - own.x, g_joystick_object_position.y - own.y,
               g_joystick_object_position.z - own.z};
  const float length = vec3_length(&d);
  // At 50 or more the gap is scaled to length 2: a gap of (300, 0, 400) adds (1.2, 0, 1.6). The
  // near branch also keeps a zero length out of the division.
  if (length >= CALLBACK_K_SWARM) {
    const float k = 2.0f / length;
    b->velocity = Vec3{b->velocity.x + d.x * k, b->velocity.y + d.y * k, b->velocity.z + d.z * k};
  } else {
    b->velocity = Vec3{b->velocity.x + d.x, b->velocity.y + d.y, b->velocity.z + d.z};
  }
  b->velocity = Vec3{b->velocity.x + b->thrust[0], b->velocity.y + b->thrust[1], b->velocity.z + b->thrust[2]};
  b->matrix.m[12] += b->velocity.x;
  b->matrix.m[13] += b->velocity.y;
  b->matrix.m[14] += b->velocity.z;
}

void beh_mouse_drive(WorldObject* obj) {
  Body* b = obj->body;
  if (!b) return;
  obj->pitch = (float)g_mouse_x;
  obj->yaw = (float)g_mouse_y;
  const bool left = key_down(INPUT_KEY_MOUSE_LEFT), right = key_down(INPUT_KEY_MOUSE_RIGHT);
  // The left button alone leaves the thrust as it was.
  if (!left && !right) b->thrust[0] = b->thrust[1] = b->thrust[2] = 0.0f;
  if (!right) return;
  // Without a back buffer the offset is measured from mouse position 0, 0.
  const float half_w = g_back_buffer ? g_back_buffer->width / 2.0f : 0.0f;
  const float half_h = g_back_buffer ? g_back_buffer->height / 2.0f : 0.0f;
  const float x = (float)(sw_rand() % MOUSE_SCATTER) + (g_mouse_x - half_w) * CALLBACK_K_MOUSE;
  const float y = (float)(sw_rand() % MOUSE_SCATTER) + (g_mouse_y - half_h) * CALLBACK_K_MOUSE;
  const float z = (float)(sw_rand() % MOUSE_SCATTER);
  b->matrix.m[12] = x;
  b->matrix.m[13] = y;
  b->matrix.m[14] = z;
  b->velocity = Vec3{0.0f, 0.0f, 0.0f};
}

void beh_button_thrust(WorldObject* obj) {
  Body* b = obj->body;
  if (!b) return;
  if (g_joystick_buttons & JOY_BUTTON_1) b->thrust[2] -= CALLBACK_K_BTN;
  // Tested last, so with both buttons down the thrust ends at 0.
  if (g_joystick_buttons & JOY_BUTTON_2) b->thrust[2] = 0.0f;
}
