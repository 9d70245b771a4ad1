// Simple movers and the usual controller update.
#include "world/movers.h"

#include "app/app.h"
#include "math/mat4.h"
#include "world/obj.h"

namespace {

void set_translation(Body* b) {
  b->matrix.m[12] = (float)b->position.x;
  b->matrix.m[13] = (float)b->position.y;
  b->matrix.m[14] = (float)b->position.z;
}

}  // namespace

void beh_turn_by_rates(WorldObject* obj) {
  Body* b = obj->body;
  if (!b) return;
  double dt = g_frame_seconds;
  mat4_unrotate_dir(&b->local_velocity, &b->velocity, &b->matrix);
  b->move_time = g_time_ticks;
  b->position.x += (double)b->velocity.x * dt;
  b->position.y += (double)b->velocity.y * dt;
  b->position.z += (double)b->velocity.z * dt;
  mat4_rotate_y(obj->pitch * (float)dt, &b->matrix);
  mat4_rotate_x(obj->yaw * (float)dt, &b->matrix);
  set_translation(b);
}

void beh_tumble(WorldObject* obj) {
  beh_turn_by_rates(obj);
  if (!obj->body) return;
  mat4_rotate_y(obj->pitch, &obj->body->matrix);
  mat4_rotate_x(obj->yaw, &obj->body->matrix);
}

void beh_drift(WorldObject* obj) {
  Body* b = obj->body;
  if (!b) return;
  float dt = g_frame_seconds;
  b->matrix.m[12] += b->velocity.x * dt;
  b->matrix.m[13] += b->velocity.y * dt;
  b->matrix.m[14] += b->velocity.z * dt;
}

void obj_sync_node(WorldObject* obj) {
  ObjectController* c = obj->controller;
  Body* b = obj->body;
  if (!c || !b) return;
  c->velocity = b->velocity;
  c->render_matrix = b->matrix;
  c->position = b->position;
}
