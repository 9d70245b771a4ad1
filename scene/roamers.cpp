// Roaming debris round the player craft and fields of objects over a box.
#include "scene/roamers.h"

#include <cmath>

#include "app/dbg.h"
#include "gfx/random.h"
#include "res/res.h"
#include "scene/lwo.h"
#include "scene/particle.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "script/sym.h"
#include "world/handler.h"
#include "world/hooks.h"
#include "world/movers.h"
#include "world/obj.h"
#include "world/part.h"
#include "world/place.h"

RoamerClass g_roamer_classes[ROAMER_CLASSES];
int16_t g_roamer_class_count;
uint8_t g_roamers_loaded;
const char* const k_roamer_models[ROAMER_CLASSES] = {"models\\rock_small.lwo", "models\\rock_mid.lwo",
                                                     "models\\rock_large.lwo"};
const char* const k_field_debris_symbol = "debris_model";

namespace {

constexpr float k_roamer_radii[ROAMER_CLASSES] = {3000.0f, 45000.0f, 200000.0f};
constexpr float FIELD_DEBRIS_MASS = 35000.0f;
constexpr int32_t FIELD_DEBRIS_HEALTH = 3000;

// The roamer's think: a roamer made before the mission's player craft existed takes the
// craft as its home once there is one, then keeps near it.
void roamer_think(WorldObject* obj) {
  ObjectController* c = obj->controller;
  if (c && !ctrl_slot_object(c, SLOT_HOME) && g_player_craft) {
    ctrl_set_slot_object(c, SLOT_HOME, g_player_craft);
    if (obj->body) obj->body->target = g_player_craft;
  }
  beh_leash_far(obj);
}

// The object of a roamer, field object or field member: a body moved by turn rates, a
// mailbox with the common handler, the controller's sync and transform, a visible,
// collidable root part, aimed at the player craft. Linked with the flags; null when a pool
// is full.
WorldObject* roaming_object_new(uint16_t link_flags, ObjFn think) {
  PartNode* root = nullptr;
  WorldObject* o = obj_create_with_body(beh_turn_by_rates, &root);
  if (!o) return nullptr;
  obj_link(o, link_flags);
  if (!o->mailbox) obj_enable_messages(o, obj_message_handler);
  o->message_fn = obj_message_handler;
  obj_set_think(o, think);
  obj_set_controller_fns(o, obj_sync_node, obj_update_parts);
  root->flags |= PART_VISIBLE | PART_COLLIDABLE;
  o->body->target = g_player_craft;
  return o;
}

void show_model(PartNode* root, Model* model, float radius) {
  root->model = model;
  root->lod_models[0] = model;
  if (radius > 0.0f) root->radius = radius;
  if (model) part_attach_render(root, model, 0);
}

Model* symbol_model(const char* name) {
  ResourceEntry* entry = static_cast<ResourceEntry*>(scr_symbol_data(name));
  return entry ? static_cast<Model*>(res_get_data(entry)) : nullptr;
}

}  // namespace

void fx_preload_roamers() {
  if (g_roamers_loaded) return;
  g_roamer_class_count = 0;
  for (int32_t i = 0; i < ROAMER_CLASSES; i++) {
    Model* m = lwo_load_model(k_roamer_models[i], nullptr, nullptr);
    if (!m) continue;
    // The rock models are made at their class's size, so nothing is fitted here.
    g_roamer_classes[g_roamer_class_count++] = {m, k_roamer_radii[i]};
  }
  g_roamers_loaded = 255;
}

void fx_spawn_roamers(WorldObject* around, int16_t n) {
  if (!g_player_craft) dbg_printf("roamers spawned before the player craft exists");
  fx_preload_roamers();
  for (int16_t i = 0; i < n; i++) fx_spawn_roamer(around);
}

WorldObject* fx_spawn_roamer(WorldObject*) {
  // No model loaded: no roamer (there is nothing to show).
  if (g_roamer_class_count <= 0) return nullptr;
  WorldObject* o = roaming_object_new(OBJ_TAIL, roamer_think);
  if (!o) return nullptr;
  const int32_t a = sw_rand() % 100;
  int32_t b = a > 90 ? 2 : a > 60 ? 1 : 0;
  // Fewer models loaded: the classes moved up, and a class beyond them takes the last.
  if (b >= g_roamer_class_count) b = g_roamer_class_count - 1;
  const RoamerClass& k = g_roamer_classes[b];
  ObjectController* c = o->controller;
  Body* body = o->body;
  const float f = g_focal_length > ROAMER_KF ? g_focal_length : 320.0f;
  c->slot[PLACE_SLOT_RANGE] = intptr_t(std::fmin(f * k.radius / ROAMER_KL, ROAMER_RANGE_MAX));
  ctrl_set_slot_object(c, SLOT_HOME, g_player_craft);
  // The body's radius first, so that a large rock is given a slow tumble.
  body->radius = k.radius;
  beh_patrol_around(o);
  o->flags |= OBJ_ROAMER | OBJ_RESPAWN;
  if (b > 0) o->flags |= OBJ_NOTICED;
  body->mass = float((b * (b + 2) + 1) * 2000);
  body->health = 100 * b + 100;
  PartNode* root = c->root;
  root->flags |= PART_GLOW;
  c->role_bits |= ROLE_AUTO_TARGET;
  show_model(root, k.model, k.radius);
  return o;
}

void fx_debris_object_init(WorldObject* obj) {
  if (!obj || !obj->controller || !obj->body) return;
  obj->flags |= OBJ_NOTICED;
  obj_set_think(obj, beh_leash_near);
  obj->move_fn = beh_tumble;
  obj->controller->root->model = symbol_model(k_field_debris_symbol);
  obj->controller->role_bits |= ROLE_AUTO_TARGET;
  obj->roll = float(sw_rand() * 4 / 32767 - 2);
  obj->yaw = float(sw_rand() * 4 / 32767 - 2);
  obj->body->mass = FIELD_DEBRIS_MASS;
  obj->body->health = FIELD_DEBRIS_HEALTH;
}

WorldObject* fx_field_create(int16_t kind, Vec3 centre, Vec3 half_size, float shape, int16_t points, int16_t count) {
  ParticleEmitter* e = fx_dust_cloud(centre, half_size, shape, points, nullptr);
  if (!e) return nullptr;
  WorldObject* field = obj_create();
  PartNode* root = field ? part_new_root(field) : nullptr;
  if (!root) {
    if (field) field->flags = 0, field->controller->flags = 0;
    e->flags = 0;
    return nullptr;
  }
  field->controller->slot[SLOT_SPAWN_POINTS] = reinterpret_cast<intptr_t>(e);
  obj_link(field, OBJ_TAIL);
  obj_set_controller_fns(field, obj_sync_node, obj_update_parts);
  part_attach_render(root, e, 1);
  root->emitter = e;
  root->render_fn = fx_emitter_update;
  root->flags = (root->flags & ~uint32_t(PART_COLLIDABLE)) | PART_VISIBLE | PART_PARTICLES;

  // The typical spacing of the points over the box, for count objects.
  const float volume = half_size.x * half_size.x * half_size.x + half_size.y * half_size.y * half_size.y +
                       half_size.z * half_size.z * half_size.z;
  // Kind 1 debris, kind 0 AI craft; any other kind is the cloud alone.
  if (kind != 1 && kind != 0) count = 0;
  const float per = count > 0 ? float(e->count) / std::sqrt(float(count)) : 1.0f;
  const float w = std::cbrt(volume / FIELD_KV / (per > 0.0f ? per : 1.0f));
  for (int16_t i = 0; i < count; i++) {
    WorldObject* o = roaming_object_new(0, nullptr);
    if (!o) break;
    ObjectController* c = o->controller;
    c->slot[SLOT_SPAWN_POINTS] = reinterpret_cast<intptr_t>(e);
    ctrl_set_slot_object(c, SLOT_HOME, g_player_craft);
    c->slot[PLACE_SLOT_RANGE] = intptr_t(w);
    obj_respawn_at_point(o);
    o->flags |= OBJ_RESPAWN;
    if (kind == 1)
      fx_debris_object_init(o);
    else if (g_scene_hooks.field_pilot_init)
      g_scene_hooks.field_pilot_init(o);
    show_model(c->root, c->root->model, 0.0f);
  }
  return field;
}

void roamers_register_hooks() {
  g_world_hooks.fx_spawn_roamers = [](WorldObject* around, int32_t n) { fx_spawn_roamers(around, int16_t(n)); };
  g_world_hooks.fx_spawn_roamer = [](WorldObject* home) { fx_spawn_roamer(home); };
}
