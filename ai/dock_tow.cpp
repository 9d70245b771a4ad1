// Towing the player's disabled craft (see ai/dock.h).
#include <cstring>

#include "ai/behave.h"
#include "ai/dock.h"
#include "ai/dock_tuning.h"
#include "ai/goals.h"
#include "ai/pilot.h"
#include "audio/sound.h"
#include "combat/contact_fn.h"
#include "ai/hooks.h"
#include "combat/hooks.h"
#include "combat/launcher.h"
#include "r3d/scene/r3d_module.h"
#include "scene/lwo.h"
#include "scene/particle.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "script/sym.h"
#include "world/coll.h"
#include "world/flight.h"
#include "world/handler.h"
#include "world/hooks.h"
#include "world/movers.h"
#include "world/part.h"

namespace {

constexpr const char* k_tow_hulk_model = "models\\wreck.lwo";  // the towed craft's look
constexpr const char* k_tow_tug_model = "models\\fighter.lwo";
constexpr const char* k_tug_name = "Tug";
constexpr int16_t BEH_TOWED_IN_ORBIT = 65, BEH_TOWED = 62, BEH_TUG_CALM = 61;

// The library's model of the name, loaded on first use (only once the 3D library runs:
// headless tests have no models). Not kept here: a level's end ends the library with
// every model it has, and the next level's tow loads the model again.
Model* tow_model(const char* name) { return g_r3d_mod3d_begun ? lwo_load_model(name, nullptr, nullptr) : nullptr; }

void post_unlinked_later(WorldObject* obj, WorldObject* other) {
  msg_post(obj->mailbox, obj->mailbox, DOCK_UNLINK_DELAY, MSG_UNLINKED, (int32_t)sizeof other, &other);
}

}  // namespace

void dock_tow_setup(WorldObject* tug) {
  AiPilot* p = obj_pilot(tug);
  if (!p) return;
  flight_model_init(&p->flight_model, 7000.0f, 500.0f, 0.0f, 0.0f, 90.0f, 90.0f, 90.0f, 700.0f);
  p->flight_model.jump_level = 0.0f;
  p->nominal_flight_model = p->flight_model;
  tug->body->flight_model = &p->flight_model;
  ai_goals_init(p);
  p->sensor_noise = SensorNoise{DOCK_TUG_SENSOR_RANGE, DOCK_TUG_SENSOR_STEP};
  tug->controller->role_bits |= DOCK_TUG_ROLES;
  tug->body->target = nullptr;
  tug->controller->contact_fn = contact_bounce;
  p->name = k_tug_name;
  p->armour = 50;
  p->max_hull = 350;
  tug->body->health = 100;
  tug->flags |= OBJ_SCRIPTED;
  launcher_add_light_gun(tug, 0.0f, 0.0f, 1500.0f, 0, 65);
  tug->body->selected_launcher = tug->body->launchers;
}

void dock_spawn_towed() {
  WorldObject* craft = g_player_craft;
  AiPilot* cp = obj_pilot(craft);
  if (!cp || cp->pilot_class != 0 || !craft->controller || !craft->controller->root) return;
  Body* cb = craft->body;
  // 1. The craft is flown by the AI and shows the hulk.
  PartNode* croot = craft->controller->root;
  Model* own_model = croot->model;
  craft->think_fn = ai_think;
  craft->move_fn = obj_motion_update;
  if (Model* hulk = tow_model(k_tow_hulk_model)) obj_set_model(craft, hulk);
  const bool orbiting = cb->speed_mode == 1;
  ai_goal_set_condition(cp, 1, 0, 0, 0, orbiting ? 80 : 1, ai_score_constant, 80, 0);
  ai_goal_set_behaviour(cp, 1, orbiting ? BEH_TOWED_IN_ORBIT : BEH_TOWED, 0, 0, 0);
  ai_goal_select(craft, 1);
  // 2. The tug.
  PartNode* root = nullptr;
  WorldObject* tug = obj_create_with_body(obj_motion_update, &root);
  if (!tug) return;
  AiPilot* tp = pool_new_pilot();
  if (!tp) {
    obj_link(tug, 0);
    obj_destroy(tug);
    return;
  }
  obj_link(tug, 0);
  tug->body->pilot = tp;
  obj_enable_messages(tug, obj_message_handler);
  tug->think_fn = g_ai_hooks.beh_player;
  obj_set_controller_fns(tug, obj_sync_node, obj_update_parts);
  root->flags |= PART_VISIBLE;
  if (Model* m = tow_model(k_tow_tug_model)) {
    root->model = m;
    part_attach_render(root, m, 0);
  }
  tug->controller->contact_fn = contact_bounce;
  tp->pilot_class = 2;
  coll_fill_radii(root);
  dock_tow_setup(tug);
  ai_goal_set_condition(tp, 1, 0, 0, 0, 1, ai_score_constant, 80, 0);
  ai_goal_set_behaviour(tp, 1, BEH_TUG_CALM, 0, 0, 0);
  ai_goal_select(tug, 1);
  // 3. The player's side; its mass, speed and glow points.
  ObjectController* tc = tug->controller;
  tc->role_bits = (tc->role_bits & ~DOCK_TUG_SIDE_MASK) | (craft->controller->role_bits & DOCK_TUG_SIDE_MASK);
  tp->side = cp->side;
  tug->body->mass = DOCK_TUG_MASS;
  tug->body->speed = 0.0f;
  const Vec3 glow_l{-1200.0f, 0.0f, -400.0f}, glow_r{1200.0f, 0.0f, -400.0f};
  fx_attach_glow_point(tug, &glow_l, 0.25f, 4, 10, 75, 0);
  fx_attach_glow_point(tug, &glow_r, 0.25f, 2, 10, 75, 0);
  // 4. Behind the craft, a little slower.
  Body* tb = tug->body;
  tb->matrix = cb->matrix;
  const Vec3 z{cb->matrix.m[8], cb->matrix.m[9], cb->matrix.m[10]};
  tb->position = Vec3d{cb->position.x - z.x * DOCK_K_TOW_BACK, cb->position.y - z.y * DOCK_K_TOW_BACK,
                       cb->position.z - z.z * DOCK_K_TOW_BACK};
  tb->matrix.m[12] = (float)tb->position.x;
  tb->matrix.m[13] = (float)tb->position.y;
  tb->matrix.m[14] = (float)tb->position.z;
  tb->velocity = Vec3{cb->velocity.x - z.x * DOCK_K_TOW_VEL, cb->velocity.y - z.y * DOCK_K_TOW_VEL,
                      cb->velocity.z - z.z * DOCK_K_TOW_VEL};
  tb->prev_matrix = tb->matrix;
  // 5. Its hand-over hook, facing back.
  dock_add_point(tug, ATTACH_HAND_OVER | ATTACH_ENABLED, 1, 180.0f, 0.0f, 0, 0.0f, -1.0f, -13.0f, 90);
  // 6. The two keep clear of each other until they part.
  tc->owner = craft;
  craft->controller->owner = tug;
  tc->linked = craft;
  craft->controller->linked = tug;
  post_unlinked_later(tug, craft);
  post_unlinked_later(craft, tug);
  // 7. The player flies the tug; the craft's third point takes it back with its own model.
  if (ScriptSymbol* link = craft->back_link) {
    link->value = reinterpret_cast<intptr_t>(tug);
    tug->back_link = link;
    craft->back_link = nullptr;
  }
  g_controlled_object = g_player_craft = tug;
  if (g_sym_player) g_sym_player->value = reinterpret_cast<intptr_t>(tug);
  if (g_sym_player_b) g_sym_player_b->value = reinterpret_cast<intptr_t>(craft);
  if (AttachPoint* back = dock_point_get(craft, 2)) {
    back->merge_model = own_model;
    back->flags |= ATTACH_ENABLED;
  }
  // 8.
  int32_t volume = 0, pan = 0;
  snd_position(tug, &volume, &pan);
  snd_play_id_varied(DOCK_SOUND_RELEASE, volume, 0, pan, 0, DOCK_SOUND_SPREAD);
  if (g_world_hooks.director_trigger) g_world_hooks.director_trigger(tug, craft, DOCK_DIRECTOR_RELEASE);
}
