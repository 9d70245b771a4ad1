// World objects: the three record pools, the active and parked lists, and the operations
// that create, link, park, unpark, reset and destroy objects.
#include "world/obj.h"

#include <cstdlib>

#include "app/app.h"
#include "app/dbg.h"
#include "app/pool.h"
#include "audio/sound.h"
#include "gfx/random.h"
#include "res/res.h"
#include "script/hooks.h"
#include "script/sym.h"
#include "world/callbacks.h"
#include "world/coll.h"
#include "world/event.h"
#include "world/handler.h"
#include "world/hooks.h"
#include "world/movers.h"
#include "world/part.h"
#include "world/jump_request.h"
#include "world/place.h"
#include "world/readouts.h"
#include "world/shipsys.h"
#include "world/step.h"
#include "world/tracked.h"

WorldObject g_world_objects;
WorldObject* g_world_tail_marker = &g_world_objects;
WorldObject g_parked_objects;
WorldObject* g_controlled_object;
int32_t g_counted_objects;
uint8_t g_player_lost;
const char* const k_obj_wreck_model_symbol = "wreck_model";

namespace {

RecordPool<WorldObject, OBJ_POOL_SIZE> s_objects;
RecordPool<Body, BODY_POOL_SIZE> s_bodies;
RecordPool<ObjectController, CTRL_POOL_SIZE> s_controllers;

bool object_in_use(const WorldObject* o) { return (o->flags & OBJ_IN_USE) != 0; }
bool body_in_use(const Body* b) { return (b->flags & BODY_IN_USE) != 0; }
bool controller_in_use(const ObjectController* c) { return (c->flags & CTRL_IN_USE) != 0; }

void object_init(WorldObject* o) {
  o->flags = OBJ_IN_USE;
  o->system = g_current_system;
}
void body_init(Body* b) {
  b->flags = BODY_IN_USE;
  b->health = 100;
}
void controller_init(ObjectController* c) { c->flags = CTRL_IN_USE; }

void list_empty(WorldObject* sentinel) { sentinel->next = sentinel->prev = sentinel; }

// Inserts obj before at.
void insert_before(WorldObject* at, WorldObject* obj) {
  obj->next = at;
  obj->prev = at->prev;
  at->prev->next = obj;
  at->prev = obj;
}

// Takes obj out of its list. Its own links are left as they were, so that a pass that is
// standing on it can still step to its former successor.
void unlink(WorldObject* obj) {
  if (!obj->next || !obj->prev) return;
  obj->prev->next = obj->next;
  obj->next->prev = obj->prev;
}

template <typename Fn>
void call(Fn fn) {
  if (fn) fn();
}

}  // namespace

WorldObject* pool_new_object() { return pool_take(&s_objects, object_in_use, object_init); }
Body* pool_new_body() { return pool_take(&s_bodies, body_in_use, body_init); }
ObjectController* pool_new_controller() { return pool_take(&s_controllers, controller_in_use, controller_init); }

WorldObject* obj_pool_slot(int32_t i) { return i >= 0 && i < OBJ_POOL_SIZE ? &s_objects.slots[i] : nullptr; }
Body* body_pool_slot(int32_t i) { return i >= 0 && i < BODY_POOL_SIZE ? &s_bodies.slots[i] : nullptr; }
ObjectController* ctrl_pool_slot(int32_t i) { return i >= 0 && i < CTRL_POOL_SIZE ? &s_controllers.slots[i] : nullptr; }

// ---- Life cycle -------------------------------------------------------------------------------

void world_init_lists() {
  list_empty(&g_world_objects);
  list_empty(&g_parked_objects);
  g_world_tail_marker = &g_world_objects;
  g_player_craft = nullptr;
  g_controlled_object = nullptr;
  g_remote_object = nullptr;
  readouts_reset();
  jump_request_reset();
  g_systems_craft = nullptr;
  g_joystick_object = nullptr;
  call(g_world_hooks.forget_level_refs);
  call(g_world_hooks.dialogue_init);
  call(g_world_hooks.body_watch_clear);
}

void pools_reset() {
  g_random_seed = (uint32_t)g_time_ticks;
  pool_reset(&s_objects);
  pool_reset(&s_controllers);
  pool_reset(&s_bodies);
  part_pool_reset();
  call(g_world_hooks.launchers_reset);
  call(g_world_hooks.emitters_reset);
  call(g_world_hooks.pilots_reset);
  event_hook_pool_reset();
  call(g_world_hooks.hud_symbols_reset);
  call(g_world_hooks.keys_reset);
  collision_sets_free_all();
}

void world_reset() {
  pools_reset();
  world_init_lists();
  msg_reset();
  call(g_world_hooks.hud_symbols_clear);
  call(g_world_hooks.view_refs_clear);
  g_counted_objects = 0;
  g_player_lost = 0;
  g_script_counter = g_script_counter_start = 0;
  // A reaction routine due from the level's last step is this level's: the next runs none.
  g_named_routine_due = 0;
  g_named_routine_subject = nullptr;
}

// ---- Objects ----------------------------------------------------------------------------------

WorldObject* obj_create() {
  WorldObject* obj = pool_new_object();
  if (!obj) return nullptr;
  ObjectController* c = pool_new_controller();
  if (!c) {
    obj->flags = 0;
    return nullptr;
  }
  obj->controller = c;
  return obj;
}

void obj_set_controller_fns(WorldObject* obj, ObjFn update_fn, ObjFn transform_fn) {
  obj->controller->update_fn = update_fn;
  obj->controller->transform_fn = transform_fn;
}

void obj_set_think(WorldObject* obj, ObjFn think_fn) { obj->think_fn = think_fn; }

bool obj_attach_body(WorldObject* obj, ObjFn move_fn) {
  Body* b = pool_new_body();
  if (!b) return false;
  b->move_time = g_time_ticks;
  b->launcher_count = 0;
  b->launchers = b->selected_launcher = nullptr;
  mat4_identity(&b->matrix);
  obj->body = b;
  obj->move_fn = move_fn;
  return true;
}

WorldObject* obj_create_with_body(ObjFn move_fn, PartNode** root_out) {
  WorldObject* obj = obj_create();
  if (!obj) return nullptr;
  bool whole = obj_attach_body(obj, move_fn);
  if (whole && root_out) {
    *root_out = part_new_root(obj);
    if (!*root_out) {
      obj->body->flags &= ~(uint32_t)BODY_IN_USE;
      whole = false;
    }
  }
  if (whole) return obj;
  obj->controller->flags &= ~(uint16_t)CTRL_IN_USE;
  obj->flags &= ~(uint16_t)OBJ_IN_USE;
  return nullptr;
}

void obj_enable_messages(WorldObject* obj, ObjFn message_fn) {
  obj->message_fn = message_fn;
  obj->mailbox = msg_new_mailbox();
}

bool obj_is_active(const WorldObject* obj) {
  for (const WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next)
    if (o == obj) return true;
  return false;
}

WorldObject* obj_link(WorldObject* obj, uint16_t flags) {
  if (!obj || obj_is_active(obj)) return obj;
  obj->flags |= flags;
  if (obj->flags & OBJ_TAIL) {
    insert_before(&g_world_objects, obj);
    if (g_world_tail_marker == &g_world_objects) g_world_tail_marker = obj;
  } else {
    insert_before(g_world_tail_marker, obj);
  }
  return obj;
}

void obj_move_to_tail(WorldObject* obj) {
  if (!obj || (obj->flags & OBJ_TAIL) || !obj_is_active(obj)) return;
  unlink(obj);
  obj->flags |= OBJ_TAIL;
  if (g_world_tail_marker == &g_world_objects) {
    insert_before(&g_world_objects, obj);
    g_world_tail_marker = obj;
  } else {
    insert_before(g_world_tail_marker->next, obj);
  }
}

void obj_move_to_front(WorldObject* obj) {
  if (!obj || (obj->flags & OBJ_TAIL) || g_world_objects.next == obj || !obj_is_active(obj)) return;
  unlink(obj);
  insert_before(g_world_objects.next, obj);
}

void world_move_to_end(WorldObject* obj) {
  if (!obj || !obj_is_active(obj)) return;
  const bool tail = (obj->flags & OBJ_TAIL) != 0;
  WorldObject* end = tail ? &g_world_objects : g_world_tail_marker;
  if (obj->next == end) return;  // last in its section already
  // The tail section starts at its first object: the one after it starts it now.
  if (obj == g_world_tail_marker) g_world_tail_marker = obj->next;
  unlink(obj);
  insert_before(end, obj);
}

void obj_park(WorldObject* obj, double dx, double dy, double dz) {
  if (!obj) return;
  if (obj == g_world_tail_marker) g_world_tail_marker = obj->next;
  if (obj->body) {
    obj->body->position.x -= dx;
    obj->body->position.y -= dy;
    obj->body->position.z -= dz;
  }
  unlink(obj);
  if (obj->controller) parts_release_render(obj->controller->root);
  insert_before(&g_parked_objects, obj);
}

void obj_unpark(WorldObject* obj, double dx, double dy, double dz) {
  if (!obj) return;
  if (Body* b = obj->body) {
    b->position.x += dx;
    b->position.y += dy;
    b->position.z += dz;
    b->matrix.m[12] = (float)b->position.x;
    b->matrix.m[13] = (float)b->position.y;
    b->matrix.m[14] = (float)b->position.z;
  }
  // Only an object that is not on the active list is taken out of its list here: an
  // active one would leave the tail marker behind.
  if (!obj_is_active(obj)) unlink(obj);
  if (obj->controller) parts_attach_render(obj->controller->root);
  obj_link(obj, obj->flags);
}

// Ending an object. The keep-or-end decisions (a free slot, a respawn, not on the active
// list) come first; only an object that is really going is moved out of the tail marker,
// loses its script symbol's reference and stops being anyone's target, so that a kept
// object stays whole. The player craft's wreck is made before the craft goes, at the
// craft, so g_player_craft never points at a freed object.
WorldObject* obj_destroy(WorldObject* obj) {
  if (!obj || !(obj->flags & OBJ_IN_USE)) {
    dbg_break();
    return nullptr;
  }
  ObjectController* c = obj->controller;
  Body* b = obj->body;
  AiPilot* pilot = b ? b->pilot : nullptr;
  WorldObject* home = c ? ctrl_slot_object(c, SLOT_HOME) : nullptr;

  if (obj->system == g_current_system) {
    // An object whose controller no longer allows a respawn (its spawn points are used
    // up) is destroyed like any other.
    if ((obj->flags & OBJ_RESPAWN) && pilot && c && (c->flags & CTRL_RESPAWN)) {
      if (g_world_hooks.ai_object_respawn) g_world_hooks.ai_object_respawn(obj, home);
      return nullptr;
    }
    if ((obj->flags & OBJ_ROAMER) && g_world_hooks.fx_spawn_roamer) g_world_hooks.fx_spawn_roamer(home);
  }
  if (g_world_hooks.contacts_forget_object) g_world_hooks.contacts_forget_object(obj);
  if (!obj_is_active(obj)) return nullptr;
  if (g_world_hooks.pilots_forget_object) g_world_hooks.pilots_forget_object(obj);

  // Without room for the wreck the player is lost all the same, and the player craft is
  // none: the freed slot's next object must not become the player.
  if (obj == g_player_craft && !obj_spawn_wreck(obj)) {
    g_player_craft = nullptr;
    call(g_world_hooks.level_lost);
    g_player_lost = 255;
  }
  if (obj == g_world_tail_marker) g_world_tail_marker = obj->next;
  if (obj->back_link) {
    obj->back_link->value = 0;
    scr_decoded_forget();
  }
  for (WorldObject* o = g_world_objects.next; o != &g_world_objects; o = o->next) {
    if (o->controller && o->controller->target == obj) {
      o->controller->target = nullptr;
      o->controller->target_aux = 0;
    }
  }
  // An object the AI was told to ignore is forgotten with it (its slot may hold another).
  if (obj == g_ai_ignored_object) {
    g_ai_ignored_object = nullptr;
    g_ai_ignore_ticks = 0;
  }
  // Likewise the subject of the reaction routine that a friendly kill leaves due for the
  // next step: the craft may be destroyed before then.
  if (obj == g_named_routine_subject) g_named_routine_subject = nullptr;
  if (obj->flags & OBJ_COUNTED) g_counted_objects--;
  if (obj->flags & OBJ_TRACKED) tracked_remove(obj);
  if (g_world_hooks.hud_forget_object) g_world_hooks.hud_forget_object(obj);
  if (g_world_hooks.planet_slots_forget) g_world_hooks.planet_slots_forget(obj);

  unlink(obj);
  obj->flags &= ~(uint16_t)OBJ_IN_USE;
  if (c) c->flags &= ~(uint16_t)CTRL_IN_USE;
  if (b) b->flags &= ~(uint32_t)BODY_IN_USE;

  if (pilot) {
    if (g_world_hooks.dock_release_all) g_world_hooks.dock_release_all(obj);
    if (g_world_hooks.launchers_release) g_world_hooks.launchers_release(obj);
    bool leader = g_world_hooks.pilot_release && g_world_hooks.pilot_release(pilot);
    if (leader) {
      intptr_t serial = c ? c->slot[SLOT_STATS_SERIAL] : 0;
      msg_broadcast(obj->mailbox, 0, MSG_LEADER_DIED, (int32_t)sizeof serial, &serial);
    }
  }
  if (c) parts_release_all(c->root, obj);
  msg_free_mailbox(obj->mailbox);
  if (g_world_hooks.dialogue_stop_for_object) g_world_hooks.dialogue_stop_for_object(obj);
  if (c && c->sound) {
    c->sound->nearest = nullptr;
    c->sound->nearest_distance = SND_NO_NEAREST_DISTANCE;
    snd_set_volume(c->sound, SND_SILENT);
    c->sound->volume = SND_SILENT;
  }
  if (obj == g_controlled_object) g_controlled_object = g_player_craft != obj ? g_player_craft : nullptr;
  if (obj == g_systems_craft) g_systems_craft = nullptr;
  if (obj == g_joystick_object) g_joystick_object = nullptr;
  jump_forget_object(obj);
  return obj;
}

float obj_distance(const WorldObject* a, const WorldObject* b, Vec3* out) {
  const float* ma = a->body->matrix.m;
  const float* mb = b->body->matrix.m;
  Vec3 d{ma[12] - mb[12], ma[13] - mb[13], ma[14] - mb[14]};
  if (out) *out = d;
  return vec3_length(&d);
}

// ---- The player's wreck -----------------------------------------------------------------------

WorldObject* obj_spawn_wreck(WorldObject* destroyed) {
  WorldObject* w = obj_create_with_body(beh_turn_by_rates);
  if (!w) return nullptr;
  obj_link(w, 0);
  obj_set_think(w, nullptr);
  obj_set_controller_fns(w, obj_sync_node, g_world_hooks.obj_update_parts);
  PartNode* root = part_new_root(w);
  if (root) {
    ResourceEntry* entry = static_cast<ResourceEntry*>(scr_symbol_data(k_obj_wreck_model_symbol));
    root->model = entry ? static_cast<Model*>(res_get_data(entry)) : nullptr;
  }

  Body* wb = w->body;
  // The wreck appears where the destroyed craft was, also while the player was flying
  // another craft by remote control.
  if (destroyed && destroyed->body) {
    const Body* db = destroyed->body;
    wb->matrix = db->matrix;
    wb->prev_matrix = db->prev_matrix;
    wb->velocity = db->velocity;
    wb->position = db->position;
  }
  if (vec3_approx_length(&wb->velocity) < OBJ_WRECK_MIN_SPEED) {
    wb->velocity = Vec3{wb->matrix.m[8] * OBJ_WRECK_MIN_SPEED, wb->matrix.m[9] * OBJ_WRECK_MIN_SPEED,
                        wb->matrix.m[10] * OBJ_WRECK_MIN_SPEED};
  }
  if (root) {
    root->flags |= PART_VISIBLE;
    root->flags &= ~(uint32_t)PART_COLLIDABLE;
  }
  // The deflections are the wreck's turn rates.
  w->pitch = (float)(sw_rand() % 50 - 25);
  w->yaw = (float)(sw_rand() % 50 - 25);
  wb->mass = 50.0f;
  obj_enable_messages(w, obj_message_handler);
  if (root) {
    if (root->flags & PART_VISIBLE && g_world_hooks.part_attach_render)
      g_world_hooks.part_attach_render(root, root->model, 0);
    if (root->boxes) {
      root->radius = root->boxes->radius;
      wb->radius = root->radius;
    }
  }
  if (g_world_hooks.wreck_pilot_setup) g_world_hooks.wreck_pilot_setup(w);
  if (g_world_hooks.wreck_view_enter) g_world_hooks.wreck_view_enter(w);
  g_player_craft = w;
  g_controlled_object = w;
  call(g_world_hooks.camera_push_free_view);
  if (g_world_hooks.director_trigger) g_world_hooks.director_trigger(w, nullptr, DIRECTOR_KIND_DESTRUCTION);
  call(g_world_hooks.level_lost);
  g_player_lost = 255;
  return w;
}

// ---- Messages of objects ----------------------------------------------------------------------

void msg_broadcast(MailboxKey sender, int32_t delay, int16_t type, int32_t size, const void* payload) {
  for (WorldObject* o = g_world_objects.next; o != &g_world_objects; o = o->next) {
    if (!o->body || !o->body->pilot || o->mailbox == sender) continue;
    msg_post(sender, o->mailbox, delay, type, size, payload);
  }
}

int32_t msg_postpone(const WorldObject* obj, int32_t delay, int16_t type) {
  // An object without a mailbox has key 0, which would match the stale posts to key 0.
  return obj && obj->mailbox ? msg_postpone(obj->mailbox, delay, type) : 0;
}

void view3d_prepare_object(WorldObject* obj, Widget* view) {
  if (obj && (obj->flags & OBJ_IN_USE) && g_world_hooks.scene_prepare_view) g_world_hooks.scene_prepare_view(obj, view);
}
