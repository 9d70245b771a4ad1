/*
 * Spawns a short-lived spinning object that shows a model loaded by a script, aimed to meet the
 * moving controlled craft or, when that craft is itself the source, set adrift near it. The symbol
 * lookup and the range test come first, so a refusal there leaves no object to clean up. After
 * that the object gets its motion, its model and its radius, and last a delayed message to itself
 * that ends it. The travel time t links the two halves: it sets the velocity and also shortens the
 * life.
 */
#include "scene/fx_flash.h"

#include <cmath>

#include "gfx/random.h"
#include "math/mat4.h"
#include "math/vec.h"
#include "res/res.h"
#include "scene/scene.h"
#include "script/sym.h"
#include "world/coll.h"
#include "world/handler.h"
#include "world/movers.h"
#include "world/msg.h"
#include "world/obj.h"
#include "world/part.h"

const char* const k_flash_model_symbol = "flash_model";

namespace {

Vec3 to_float(const Vec3d& v) { return Vec3{(float)v.x, (float)v.y, (float)v.z}; }

}  // namespace

Model* vfx_symbol_model(const char* symbol) {
  ScriptSymbol* s = scr_find_symbol(symbol);
  // The value is cast to a resource entry below and read through, so a symbol whose value is
  // merely the address of its own data must be turned away here.
  if (!s || !s->value || s->value == reinterpret_cast<intptr_t>(s->data)) return nullptr;
  if (!(s->type & (SCR_TYPE_MODEL | SCR_TYPE_RESOURCE)) || (s->type & SCR_TYPE_OBJECT)) return nullptr;
  ResourceEntry* e = reinterpret_cast<ResourceEntry*>(s->value);
  if (e->type != RES_MODEL && e->type != RES_MODEL_ALT && e->type != RES_LWO_MODEL) return nullptr;
  return static_cast<Model*>(res_get_data(e));
}

WorldObject* vfx_spawn_flash(WorldObject* obj) {
  WorldObject* viewer = g_controlled_object;
  if (!obj || !obj->body || !viewer || !viewer->body) return nullptr;
  Model* model = vfx_symbol_model(k_flash_model_symbol);
  if (!model) return nullptr;
  const Vec3d& a = viewer->body->position;
  const Vec3d& o = obj->body->position;
  // The difference is taken in double and only then narrowed, which keeps small offsets exact far
  // from the world origin.
  const Vec3 d = to_float(Vec3d{a.x - o.x, a.y - o.y, a.z - o.z});
  const float distance = vec3_length(&d);
  if (distance > FLASH_RANGE) return nullptr;

  PartNode* root = nullptr;
  WorldObject* f = obj_create_with_body(beh_turn_by_rates, &root);
  if (!f) return nullptr;
  obj_link(f, 0);
  obj_set_think(f, nullptr);
  obj_set_controller_fns(f, obj_sync_node, obj_update_parts);
  Body* b = f->body;
  b->matrix = obj->body->matrix;
  b->prev_matrix = obj->body->matrix;
  float t;
  if (obj != viewer) {
    // At distance 80000 t is 2; at 10000 it would be 0.25 and becomes 1. The craft's velocity
    // times t leads the target, and dividing by the same t makes the arrival fall at that moment.
    t = distance / FLASH_SPEED;
    if (t < FLASH_MIN_TIME) t = 1.0f;
    const Body* vb = viewer->body;
    const Vec3 ahead{vb->matrix.m[8] * FLASH_AHEAD, vb->matrix.m[9] * FLASH_AHEAD, vb->matrix.m[10] * FLASH_AHEAD};
    const Vec3 p{d.x + vb->velocity.x * t - ahead.x, d.y + vb->velocity.y * t - ahead.y,
                 d.z + vb->velocity.z * t - ahead.z};
    b->velocity = Vec3{p.x / t, p.y / t, p.z / t};
    b->position = obj->body->position;
  } else {
    const Vec3 o_local{(float)(sw_rand() % 3000 - 1500), (float)(sw_rand() % 3000 - 1500), 4200.0f};
    const Vec3 v_local{0.0f, 0.0f, 1200.0f};
    Vec3 o, v;
    mat4_rotate_dir(&o, &o_local, &obj->body->matrix);
    mat4_rotate_dir(&v, &v_local, &obj->body->matrix);
    b->position = Vec3d{obj->body->position.x + o.x, obj->body->position.y + o.y, obj->body->position.z + o.z};
    b->velocity = v;
    t = FLASH_OWN_TIME;
  }
  // The matrix was copied from obj with obj's translation, so it must be given the position just
  // chosen.
  b->matrix.m[12] = (float)b->position.x;
  b->matrix.m[13] = (float)b->position.y;
  b->matrix.m[14] = (float)b->position.z;
  f->controller->role_bits |= 1;
  root->flags = (root->flags & ~(uint32_t)PART_COLLIDABLE) | PART_VISIBLE;
  f->pitch = (float)(sw_rand() % 50 - 25);
  f->yaw = (float)(sw_rand() % 50 - 25);
  b->mass = FLASH_MASS;
  root->model = model;
  obj_enable_messages(f, obj_message_handler);
  part_attach_render(root, model, 0);
  const float radius = root->boxes && root->boxes->radius > 0.0f ? root->boxes->radius : model->radius;
  root->radius = radius;
  b->radius = radius;
  // With t = 2 the life is 600 - 40 = 560 ticks, and the controlled craft's own flash gets 300.
  // The floor keeps the delay positive if the constants change.
  int32_t life = (int32_t)(FLASH_LIFE - t * FLASH_FADE);
  if (life < 1) life = 1;
  msg_post(f->mailbox, f->mailbox, life, MSG_DESTROY, 0, nullptr);
  return f;
}
