// The mission commands for world objects: scripted objects, planets, craft, waypoints,
// jump points and part trees; names, flags, roles and sides; the player's craft and the
// destruction of objects (see flow/cmd_world.h for the authoring summary).
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cockpit/player.h"
#include "ai/dock.h"
#include "ai/behave.h"
#include "ai/pilot.h"
#include "ai/sides.h"
#include "app/app.h"
#include "app/dbg.h"
#include "cockpit/hud.h"
#include "combat/contact_fn.h"
#include "combat/groups.h"
#include "combat/hooks.h"
#include "combat/stats.h"
#include "flow/campaign.h"
#include "flow/cmd_world.h"
#include "world/event.h"
#include "flow/log.h"
#include "flow/spawn.h"
#include "gfx/random.h"
#include "res/res.h"
#include "scene/cam.h"
#include "scene/particle.h"
#include "scene/planet.h"
#include "scene/scaled.h"
#include "scene/scene.h"
#include "script/commands.h"
#include "script/cond.h"
#include "script/hooks.h"
#include "script/keywords.h"
#include "script/readers.h"
#include "script/triggers.h"
#include "world/callbacks.h"
#include "world/coll.h"
#include "world/flight.h"
#include "world/handler.h"
#include "world/hooks.h"
#include "world/movers.h"
#include "world/part.h"
#include "world/shipsys.h"
#include "world/place.h"
#include "world/steer.h"
#include "world/system.h"
#include "world/tracked.h"

// think_3 makes a race checkpoint (world/place.h), think_4 a colour gate (world/tracked.h).
const ObjFn k_think_routines[6] = {nullptr, ai_think, beh_fly_course, beh_checkpoint, gate_update, beh_player};
// Indexed by the move keyword's position in its range, as cmd_create_object does with
// KW_MOVE_FIRST to KW_MOVE_LAST. The order of the entries is therefore part of the script
// language: moving one changes what existing missions do.
const ObjFn k_move_routines[5] = {obj_motion_update, beh_turn_by_rates, beh_drift, beh_tumble, beh_wander};
// Indexed by the follow keyword in cmd_create_follower, with the same index as k_follower_slots
// below, so a kind added here needs its entry there too.
const ObjFn k_follower_routines[6] = {cam_shake_view, cam_target_view, cam_chase,
                                      cam_orbit,      cam_fly_behind,  cam_look_at};
// Indexed by the routine keyword of set_routine. The second field is is_move: 1 puts the function
// in the object's move_fn, 0 in its think_fn. That is why beh_idle stands twice: the first entry
// idles the thinking, the second the movement.
const ObjectRoutine k_object_routines[OBJECT_ROUTINE_COUNT] = {
    {beh_idle, 0},
    {beh_idle, 1},
    {beh_stamp_time, 1},
    {beh_reverse_velocity, 1},
    {beh_turn_and_animate, 1},
    {beh_box_bounce, 1},
    {beh_joystick_drive, 1},
    {beh_swarm_follow, 1},
    {beh_mouse_drive, 1},
    {beh_test_vehicle, 0},
    {beh_button_thrust, 0},
    {beh_player_steer_only, 0},
};
// The global that a new follower of each kind also takes over: kind 0 becomes the main camera,
// kind 1 the target camera. A null entry means the follower is reachable only through the script's
// name and g_scr_last_follower.
WorldObject** const k_follower_slots[6] = {&g_main_camera, &g_target_camera, nullptr, nullptr, nullptr, nullptr};
// One bit for each optional body-flag keyword that ends the craft commands. make_craft indexes it
// only when the keyword was given (extra >= 0).
const uint32_t k_extra_body_flags[6] = {BODY_NO_DAMAGE, BODY_NO_RETARGET, BODY_KEEP_ENGINE,
                                        BODY_HIGHLIGHT, BODY_BLAST,       BODY_SHAKEN};

namespace {
constexpr int16_t CRAFT_SPEED_MODE = 1;  // cruise with orbit matching

// Instructions whose missing object has been named, so that a loop names it once.
constexpr int32_t NOTED_MAX = 64;
// Cells are compared by address, not by content. A command that sits in a loop is the same cell on
// each pass, while two identical commands in different places each get their own message.
const ScriptCell* s_noted[NOTED_MAX];
int32_t s_noted_count;

// Registered as a reset function. Without it an address kept from one script could silence the
// message of a different cell that later lies at the same address.
void forget_noted() { s_noted_count = 0; }

// Gives the object back only while it is in use and has a body, otherwise null. Code that got its
// object through here may read obj->body without testing it again.
WorldObject* live(WorldObject* obj) { return obj && (obj->flags & OBJ_IN_USE) && obj->body ? obj : nullptr; }

const char* command_name(const ScriptCell* ip) {
  const ScrKeyword* k = ip ? scr_keyword_by_code(ip->code) : nullptr;
  return k ? k->name : "?";
}

// A name holding another kind of value (the variable reader gave it no node type) keeps it.
void store_node(ScriptSymbol* sym, PartNode* part) {
  // The type bit guards the write: storing a part pointer in a name of another type would destroy
  // that name's value. The last-node symbol is written in either case, so passing a null sym
  // updates that one alone.
  if (sym && (sym->type & SCR_TYPE_NODE)) sym->value = reinterpret_cast<intptr_t>(part);
  if (g_sym_last_node) g_sym_last_node->value = reinterpret_cast<intptr_t>(part);
  scr_decoded_forget();
}

// The model a model name holds: its resource's data when the resource is a model.
Model* arg_model(ScrExec* x) {
  // Accepts the model resource types tested below; another type stops the script with an error
  // that names the resource. A name without a resource gives null, which callers take as "no
  // model".
  ResourceEntry* e = scr_arg_resource(&x->cursor, SCR_TYPE_MODEL);
  if (!e) return nullptr;
  if (e->type != RES_MODEL && e->type != RES_MODEL_ALT && e->type != RES_LWO_MODEL) {
    scr_run_error(SCR_STOP_NO_OPERAND, x->ip, "%s holds no model", e->name);
  }
  return static_cast<Model*>(res_get_data(e));
}

float arg_number(ScrExec* x) { return scr_arg_number(&x->cursor); }

// Coordinates of a command, converted to world coordinates.
Vec3 arg_position(ScrExec* x, float unit) {
  // The reads are separate declarators, so they run left to right and take x, y and z in script
  // order; as arguments of one call their order would be unspecified. Each value is held to the
  // world limit before the conversion, and the result is held once more because the conversion can
  // move it.
  float px = scr_hold(arg_number(x) * unit), py = scr_hold(arg_number(x) * unit), pz = scr_hold(arg_number(x) * unit);
  scr_to_world_coords(&px, &py, &pz);
  return scr_hold(Vec3{px, py, pz});
}

void place_at(WorldObject* obj, Vec3 p) { obj_set_position(obj, p.x, p.y, p.z); }

// The short name of a pilot's name: the part after the last blank.
const char* short_name(const char* name) {
  // "Red Two Miller" gives "Miller", a name without a blank gives itself, and null stays null. The
  // result points into the same text, so nothing is allocated or to be freed.
  const char* blank = name ? strrchr(name, ' ') : nullptr;
  return blank ? blank + 1 : name;
}

void name_pilot(AiPilot* p, const char* name) {
  // Both fields keep pointers, not copies: the text must stay in place for as long as the pilot
  // uses it.
  p->name = name;
  p->second_text = short_name(name);
}

bool is_string(const ScriptCell* c) { return c->code == TOK_LITERAL && c->aux == SCR_LIT_STRING; }

// ---- Scripted objects, planets, finding ------------------------------------------------

void cmd_create_object(ScrExec* x) {
  // The operands are read in script order, and all of them before the spawn, so a full world still
  // leaves the cursor behind the whole command.
  ScriptSymbol* name = scr_arg_variable(&x->cursor, SCR_TYPE_OBJECT);
  ScriptSymbol* node = scr_arg_variable(&x->cursor, SCR_TYPE_NODE);
  Model* model = arg_model(x);
  int32_t think = scr_arg_keyword(&x->cursor, KW_THINK_FIRST, KW_THINK_LAST);
  int32_t move = scr_arg_keyword(&x->cursor, KW_MOVE_FIRST, KW_MOVE_LAST);
  WorldObject* obj = scr_spawn_object(model, k_think_routines[think], k_move_routines[move]);
  if (!obj) {
    dbg_printf("scripts: create_object: the world is full; %s is not made", name->name);
    return;
  }
  // The script's own name goes through scr_store_object, which also links the object back to that
  // name. The last-object and node symbols get only the pointer.
  scr_store_object(name, obj);
  scr_store_last_object(obj);
  store_node(node, obj->controller->root);
  obj_sync_node(obj);
}

void cmd_set_think(ScrExec* x) {
  ScrObjectArg a = scr_arg_object_named(x);
  int32_t think = scr_arg_keyword(&x->cursor, KW_THINK_FIRST, KW_THINK_LAST);
  // The test comes after the last operand is read. Returning earlier would leave the cursor in the
  // middle of the instruction. The other commands here keep the same order.
  if (!scr_need_object(a)) return;
  WorldObject* o = a.obj;
  o->think_fn = k_think_routines[think];
  // What the former routine had asked for is cleared, so that the new one does not start with a
  // leftover demand. Thrust is cleared as well, except on a body with BODY_DRIVE, which keeps its
  // own.
  o->demanded_angles[0] = 0.0f;
  if (!(o->body->flags & BODY_DRIVE)) o->body->thrust[0] = o->body->thrust[1] = o->body->thrust[2] = 0.0f;
}

void cmd_set_routine(ScrExec* x) {
  ScrObjectArg a = scr_arg_object_named(x);
  const int32_t routine = scr_arg_keyword(&x->cursor, KW_ROUTINE_FIRST, KW_ROUTINE_LAST);
  if (!scr_need_object(a)) return;
  const ObjectRoutine& r = k_object_routines[routine];
  // A routine replaces only one of the two functions; the other keeps running. Stopping an object
  // completely therefore takes both idle entries of the table.
  if (r.is_move)
    a.obj->move_fn = r.fn;
  else
    a.obj->think_fn = r.fn;
}

void cmd_set_model(ScrExec* x) {
  WorldObject* o = scr_arg_object_named(x).obj;
  Model* model = arg_model(x);
  // Here a missing object is passed over without a message, unlike in the commands that call
  // scr_need_object.
  if (!o || !o->controller->root) return;
  PartNode* root = o->controller->root;
  // A visible root that has no render node yet gets the model and a node made for it. In the other
  // cases, a root already drawn, a hidden one or no model, obj_set_model does the change and the
  // collision boxes are looked up for the new model.
  if (!root->node && model && (root->flags & PART_VISIBLE)) {
    root->model = model;
    part_attach_render(root, model, 0);
  } else {
    obj_set_model(o, model);
    root->boxes = collision_set_find(model);
  }
  // The radii and the hull's docking points follow from the model, so both are worked out again
  // after either branch.
  coll_fill_radii(root);
  dock_hull_add_points(o);
}

void cmd_create_planet(ScrExec* x) {
  ScriptSymbol* name = scr_arg_variable(&x->cursor, SCR_TYPE_OBJECT);
  const char* texture = scr_arg_text(&x->cursor);
  float radius = arg_number(x);
  float spawn_index = scr_arg_opt_number(&x->cursor);
  // Switch index 0 is "on", 1 is "off". Only an explicit "on" gives the planet the default model;
  // "off" or no keyword leaves it to the texture slot.
  int32_t with_model = scr_arg_opt_keyword(&x->cursor, KW_SWITCH_FIRST, KW_SWITCH_LAST) == 0;
  Model* model = nullptr;
  if (with_model) {
    model = planet_model_load_default();
  }
  WorldObject* obj = scr_spawn_object(model, with_model ? beh_idle : nullptr, with_model ? beh_stamp_time : nullptr);
  if (!obj) {
    dbg_printf("scripts: create_planet: the world is full; %s is not made", name->name);
    return;
  }
  // A planet of the default model shows the movie surface; one without is drawn through a
  // texture slot. Both are scaled objects grown to the planet's radius.
  obj_set_controller_fns(obj, obj_sync_node, with_model ? scaled_transform_movie : scaled_transform);
  if (!with_model) {
    // A single planet shown in detail: one texture slot, made now.
    g_planet_slots_mode = 1;
    g_planet_slot_count = 1;
    // The hook takes no arguments, so the slot mode and count have to be in their globals before
    // the call. It is tested first because the table entry may be unset.
    if (g_world_hooks.planet_slots_init) g_world_hooks.planet_slots_init();
  }
  scr_store_object(name, obj);
  obj_move_to_tail(obj);
  ObjectController* c = obj->controller;
  c->flags |= CTRL_RESPAWN;
  c->contact_fn = contact_planet;
  c->priority = PRIORITY_BODY;
  c->role_bits |= ROLE_PLANET;
  c->root->flags |= PART_SPHERE_HIT;
  c->root->material_name = const_cast<char*>(texture);
  c->slot[OBJ_SLOT_SPAWN_INDEX] = scr_trunc(spawn_index);
  // A scale of zero or less counts as 1, so an unset scale cannot shrink the planet to nothing.
  const float scale = g_radius_scale > 0.0f ? g_radius_scale : 1.0f;
  const float r = radius / PLANET_K1 * scale * PLANET_K2;
  // The body and the root part hold the same radius; a change to one has to be made to the other.
  obj->body->radius = c->root->radius = r;
  // The models lie on the slot sphere's radius: the size grows them to the planet's.
  const float size = r * SCALED_K_SCALE / PLANET_SLOT_RADIUS;
  // The size is kept as a whole number from 1 to 2.0e9: 0.4 becomes 1 and 3.0e9 becomes 2.0e9. The
  // upper bound is tested before the cast because converting a float that does not fit the integer
  // type is undefined, and 2.0e9 still fits 32 bits.
  c->slot[CTRL_SLOT_BODY_SIZE] = size >= 1.0f ? intptr_t(size < 2.0e9f ? size : 2.0e9f) : 1;
  // Mass grows with the cube of the radius the script gave: twice the radius makes eight times the
  // mass. g_radius_scale is left out here, so scaling the world's radii does not change the mass.
  obj->body->mass = (float)(std::pow(radius / PLANET_K1 * PLANET_K3, 3.0) * PLANET_K4);
  obj_sync_node(obj);
  g_scr_planet = obj;
  g_planet_preview = obj;  // the planet the texture sets are cycled through
  g_planet_contacts = 0;
}

void cmd_find_object(ScrExec* x) {
  ScriptSymbol* name = scr_arg_variable(&x->cursor, SCR_TYPE_OBJECT);
  const char* text = scr_arg_text(&x->cursor);
  float n = scr_arg_opt_number(&x->cursor);
  WorldObject* obj = obj_find_by_name(text);
  if (!obj) {
    // Finding nothing is an ordinary result and is not logged: the name is set to 0, which a
    // script can test. Its old value would otherwise look like a successful search.
    if (name->type & SCR_TYPE_OBJECT) name->value = 0;
    scr_decoded_forget();
    return;
  }
  scr_store_object(name, obj);
  // The number is used only when the object found is a jump point; for other objects it is read
  // and dropped.
  if (obj->controller->role_bits & ROLE_JUMP_POINT) obj->controller->slot[OBJ_SLOT_SPAWN_INDEX] = scr_trunc(n);
}

// ---- The player's craft, flags and destruction ----------------------------------------

}  // namespace
const char* const k_player_hit_movie_name = "player_hit_movie";
namespace {

void cmd_set_player_craft(ScrExec* x) {
  ScrObjectArg a = scr_arg_object_named(x);
  if (!scr_need_object(a)) return;
  WorldObject* o = a.obj;
  g_scr_reference_object = g_player_craft = g_controlled_object = g_systems_craft = o;
  for (ScriptSymbol* s : {g_sym_player, g_sym_player_b}) {
    // Written straight to the symbols and not through scr_store_object, so the craft's back link
    // stays with the name the script made it under.
    if (s) s->value = reinterpret_cast<intptr_t>(o);
  }
  // Needed after a symbol's value is written directly. Each such write in these commands is
  // followed by this call, and new ones should keep to that.
  scr_decoded_forget();
  o->body->speed_mode = CRAFT_SPEED_MODE;
  o->think_fn = beh_player;
  shipsys_restore();
  // The last-object symbol is left out of the wait: it is a moving name that the next created
  // object takes over.
  if (a.sym != g_sym_last_object) scr_wait_add(a.sym, nullptr, 0.0f);
  g_briefing_shown = 0;
  g_briefing_number = 0;
  // Choosing a player craft starts the count anew: a mission that switches craft halfway also
  // loses the score and the briefing state gathered so far.
  g_mission_score = 0;
  // A mission that holds a movie in the fixed name shows it whenever its player's craft
  // is hit.
  const ScriptSymbol* movie = scr_find_symbol(k_player_hit_movie_name);
  if (movie && (movie->type & SCR_TYPE_RESOURCE))
    if (ResourceEntry* e = scr_symbol_entry(movie, x->ip)) scr_hook_movie(o, EVT_HIT_RECEIVED, e);
  if (AiPilot* p = obj_pilot(o)) p->skill = PLAYER_AI_SKILL;
}

void cmd_body_flag(ScrExec* x) {
  WorldObject* o = scr_arg_object_named(x).obj;
  int32_t sw = scr_arg_opt_keyword(&x->cursor, KW_SWITCH_FIRST, KW_SWITCH_LAST);
  if (!o) return;
  // Two instructions share this handler and the opcode picks the bit. Only an explicit "off"
  // (index 1) clears it; "on" or no keyword sets it.
  const uint32_t bit = x->ip->code == OP_SET_INVULNERABLE ? BODY_NO_DAMAGE : BODY_NO_IMPACT;
  if (sw == 1)
    o->body->flags &= ~bit;
  else
    o->body->flags |= bit;
}

void cmd_park_object(ScrExec* x) {
  WorldObject* o = scr_arg_object_named(x).obj;
  int32_t sw = scr_arg_keyword(&x->cursor, KW_SWITCH_FIRST, KW_SWITCH_LAST);
  if (!o) return;
  // The switch must be given here. "on" parks the object; the cast keeps the inverted mask within
  // the 16 bits of the flags word.
  if (sw == 0)
    o->flags |= OBJ_PARKED;
  else
    o->flags &= (uint16_t)~OBJ_PARKED;
}

void cmd_list_position(ScrExec* x) {
  WorldObject* o = scr_arg_object_named(x).obj;
  if (!o) return;
  if (x->ip->code == OP_OBJECT_TO_TAIL)
    obj_move_to_tail(o);
  else
    obj_move_to_front(o);
}

void cmd_mark_object(ScrExec* x) {
  ScriptSymbol* s = scr_arg_opt_data(&x->cursor);
  if (!s) scr_arg_expected(x->cursor, SCR_STOP_NO_OPERAND, "an object or shape name");
  // A name that holds no live object, which can be a shape's name, is passed over without a
  // message.
  WorldObject* o = live(scr_symbol_object(s));
  if (o) o->controller->flags |= CTRL_HIDDEN;
}

void cmd_set_target_object(ScrExec* x) {
  WorldObject* a = scr_arg_object_named(x).obj;
  WorldObject* b = scr_arg_object_named(x).obj;
  // A second name that holds no live object gives null, which clears the target. Only the first
  // object has to exist.
  if (a) a->body->target = b;
}

void cmd_kill_object(ScrExec* x) {
  WorldObject* o = scr_arg_object_named(x).obj;
  int32_t sw = scr_arg_opt_keyword(&x->cursor, KW_SWITCH_FIRST, KW_SWITCH_LAST);
  if (!o) return;
  // With "off" the object is just removed: it gets the destroy message and obj_killed is not
  // called. Otherwise it is killed with no killer named, and a hit message with an all-zero record
  // follows.
  if (sw == 1) {
    msg_post(o->mailbox, o->mailbox, 0, MSG_DESTROY, 0, nullptr);
    return;
  }
  obj_killed(o, nullptr);
  HitInfo hit{};
  msg_post(o->mailbox, o->mailbox, 0, MSG_HIT, (int32_t)sizeof hit, &hit);
}

void cmd_roles(ScrExec* x) {
  WorldObject* o = scr_arg_object_named(x).obj;
  uint32_t mask = scr_arg_keyword_mask(&x->cursor, KW_ROLE_FIRST, KW_ROLE_LAST, false);
  if (!o) return;
  // The opcode chooses between adding and removing. Sides live in the same word of bits, but
  // cmd_set_side is the way to change one, since it clears the old side and updates the craft.
  if (x->ip->code == OP_ADD_ROLES)
    o->controller->role_bits |= mask;
  else
    o->controller->role_bits &= ~mask;
}

void cmd_set_side(ScrExec* x) {
  WorldObject* o = scr_arg_object_named(x).obj;
  int32_t side = scr_arg_keyword(&x->cursor, KW_SIDE_FIRST, KW_SIDE_LAST);
  if (!o) return;
  // The old side bits are cleared before the new one is set, so that an object is not on two sides
  // at once; its other roles stay. craft_side_from_flags comes after, because it works from the
  // finished word.
  o->controller->role_bits = (o->controller->role_bits & ~SCR_ROLE_SIDE_MASK) | role_side_bit(side);
  craft_side_from_flags(o);
}

// ---- Part trees and followers -----------------------------------------------------------

void cmd_add_part(ScrExec* x) {
  // The parent is resolved to its part before the new part is stored, so a script may use one name
  // for both: the new part hangs under the old one and the name then moves to it.
  PartNode* parent = scr_symbol_part(scr_arg_variable(&x->cursor, SCR_TYPE_NODE));
  ScriptSymbol* node = scr_arg_variable(&x->cursor, SCR_TYPE_NODE);
  Model* model = arg_model(x);
  // Offsets are cut to whole units: 12.7 becomes 12.
  float px = (float)scr_trunc(arg_number(x)), py = (float)scr_trunc(arg_number(x)),
        pz = (float)scr_trunc(arg_number(x));
  if (!parent) return;
  PartNode* part = part_add_child(parent, model, px, py, pz);
  if (!part) {
    dbg_printf("scripts: add_part: no free part; %s is not made", node->name);
    return;
  }
  // A new part is drawn but takes no part in collisions.
  part->flags = (part->flags & ~(uint32_t)PART_COLLIDABLE) | PART_VISIBLE;
  // The part gets a render node only when its parent has one to hang under. Under an undrawn
  // parent it keeps its model and is not attached here.
  if (parent->node && model) part_attach_render(part, model, 0);
  store_node(node, part);
  coll_fill_radii(part);
}

void cmd_animate_part(ScrExec* x) {
  ScrObjectArg a = scr_arg_object_named(x);
  PartNode* part = scr_symbol_part(scr_arg_variable(&x->cursor, SCR_TYPE_NODE));
  int32_t n = scr_trunc(arg_number(x));
  if (!scr_need_object(a) || !part) return;
  constexpr int8_t VALUE_SLOT = 3;
  // Both channels are given the same controller slot number, so the one value stored below drives
  // the two of them. Another use of slot 3 on this object would change the animation.
  anim_channel_add(part, 10, VALUE_SLOT);
  anim_channel_add(part, 13, VALUE_SLOT);
  a.obj->controller->slot[VALUE_SLOT] = n;
}

void cmd_create_follower(ScrExec* x) {
  ScriptSymbol* name = scr_arg_variable(&x->cursor, SCR_TYPE_OBJECT);
  int32_t kind = scr_arg_keyword(&x->cursor, KW_FOLLOW_FIRST, KW_FOLLOW_LAST);
  WorldObject* owner = scr_arg_object_named(x).obj;
  float px = scr_hold(arg_number(x)), py = scr_hold(arg_number(x)), pz = scr_hold(arg_number(x));
  if (!owner) return;
  WorldObject* f = scr_spawn_follower(owner, k_follower_routines[kind]);
  if (!f) {
    dbg_printf("scripts: create_follower: the world is full; %s is not made", name->name);
    return;
  }
  scr_to_world_coords(&px, &py, &pz);
  obj_set_position(f, px, py, pz);
  g_scr_last_follower = f;
  scr_store_object(name, f);
  // A new follower of a camera kind replaces the global at once; the former one is not ended here.
  if (k_follower_slots[kind]) *k_follower_slots[kind] = f;
}

// ---- Craft ------------------------------------------------------------------------------

// What 174, 175 and 179 share, after the object exists and its side/role word is set.
void make_craft(WorldObject* o, const char* name, int32_t craft_class, int32_t extra) {
  // Parked first, so that it holds even when the function returns early for lack of a pilot.
  o->flags |= OBJ_PARKED;
  Body* b = o->body;
  // An object that already has a pilot keeps it and is only given a new class, state and group.
  // When the pool is empty the craft stays in the world without a flight model, class set-up or
  // pilot name.
  if (!b->pilot) {
    AiPilot* p = pool_new_pilot();
    if (!p) {
      dbg_printf("scripts: no free pilot; %s flies without one", name);
      return;
    }
    b->pilot = p;
    // The flight model is a member of the pilot, so this pointer is good only as long as the pilot
    // is.
    b->flight_model = &p->flight_model;
  }
  AiPilot* p = b->pilot;
  p->pilot_class = (int16_t)craft_class;
  p->state = CRAFT_STATE;
  p->group = (int16_t)g_spawn_group;
  if (p->group != 0) {
    // The world list is a ring closed by its head, which ends the walk. The loop does not stop at
    // a match: if several leaders carry the group number, the last in the list becomes the leader.
    // Group 0 means no group and skips the search.
    for (WorldObject* w = g_world_objects.next; w && w != &g_world_objects; w = w->next) {
      const AiPilot* q = obj_pilot(w);
      if (w != o && q && (q->flags & PILOT_LEADER) && q->group == p->group) p->leader = w;
    }
    const AiPilot* pp = obj_pilot(g_player_craft);
    // A craft of the player's own group also joins the wing. The player's craft itself is left
    // out, as it cannot be its own wingman.
    if (pp && g_player_craft != o && pp->group == p->group) wing_add(o);
  }
  craft_setup_class(o, craft_class);
  // The class set-up may give the craft a pilot of its own.
  p = obj_pilot(o);
  if (!p) return;
  name_pilot(p, name);
  if (extra >= 0) b->flags |= k_extra_body_flags[extra];
}

void cmd_make_craft(ScrExec* x) {
  ScrObjectArg a = scr_arg_object_named(x);
  const char* name = scr_arg_text(&x->cursor);
  int32_t craft_class = scr_arg_keyword(&x->cursor, KW_CLASS_FIRST, KW_CLASS_LAST);
  int32_t side = scr_arg_keyword(&x->cursor, KW_SIDE_FIRST, KW_SIDE_LAST);
  int32_t extra = scr_arg_opt_keyword(&x->cursor, KW_BODY_FLAG_FIRST, KW_BODY_FLAG_LAST);
  if (!scr_need_object(a)) return;
  // An assignment, not an OR: turning an existing object into a craft drops the roles it had.
  // cmd_create_craft adds the side to what the spawn gave instead.
  a.obj->controller->role_bits = role_side_bit(side);
  make_craft(a.obj, name, craft_class, extra);
  g_glow_phase = (int16_t)(sw_rand() % 100);
}

void cmd_create_craft(ScrExec* x) {
  ScriptSymbol* sym = scr_arg_variable(&x->cursor, SCR_TYPE_OBJECT);
  Model* model = arg_model(x);
  const char* name = scr_arg_text(&x->cursor);
  int32_t craft_class = scr_arg_keyword(&x->cursor, KW_CLASS_FIRST, KW_CLASS_LAST);
  int32_t side = scr_arg_keyword(&x->cursor, KW_SIDE_FIRST, KW_SIDE_LAST);
  Vec3 p = arg_position(x, 1.0f);
  // The script gives yaw, pitch, roll, each optional, while the matrix is turned in the opposite
  // order further down. Rotations do not commute, so changing either order turns existing craft
  // another way.
  float yaw = scr_arg_opt_number(&x->cursor), pitch = scr_arg_opt_number(&x->cursor),
        roll = scr_arg_opt_number(&x->cursor);
  int32_t extra = scr_arg_opt_keyword(&x->cursor, KW_BODY_FLAG_FIRST, KW_BODY_FLAG_LAST);
  WorldObject* o = scr_spawn_object(model, ai_think, obj_motion_update);
  if (!o) {
    dbg_printf("scripts: create_craft: the world is full; %s is not made", name);
    return;
  }
  scr_store_object(sym, o);
  scr_store_last_object(o);
  // Null because the script names no part here; only the last-node symbol takes the root.
  store_node(nullptr, o->controller->root);
  o->controller->role_bits |= role_side_bit(side);
  make_craft(o, name, craft_class, extra);
  // Position and rotation come after the class set-up, and scr_settle after both, so that it sees
  // the craft in its final place.
  place_at(o, p);
  mat4_rotate_z(roll, &o->body->matrix);
  mat4_rotate_x(pitch, &o->body->matrix);
  mat4_rotate_y(yaw, &o->body->matrix);
  scr_settle(o);
  g_glow_phase = (int16_t)(sw_rand() % 100);
  stats_track_object(o);
}

void cmd_name_craft_from_list(ScrExec* x) {
  int32_t v = scr_trunc(scr_arg_counter(&x->cursor));
  ScrObjectArg a = scr_arg_object_named(x);
  const char* texts[SCR_CODE_LIMIT];
  int32_t n = 0;
  while (is_string(x->cursor) && n < SCR_CODE_LIMIT) texts[n++] = scr_arg_text(&x->cursor);
  // An empty list leaves the craft's name alone, and it also keeps the remainder below from
  // dividing by zero.
  if (!scr_need_object(a) || n == 0) return;
  AiPilot* p = obj_pilot(a.obj);
  if (!p) return;
  // The counter counts up from any literal, a negative one too: the index stays in the list.
  int32_t i = v % n;
  // In C++ the remainder keeps the sign of the left side. With three names, 7 gives index 1, while
  // -1 gives -1 and is raised to 2, the last name.
  if (i < 0) i += n;
  name_pilot(p, texts[i]);
}

void cmd_announce_object(ScrExec* x) {
  WorldObject* o = scr_arg_object_named(x).obj;
  if (!o) return;
  if (AiPilot* p = obj_pilot(o)) {
    log_event(LOG_EVENT_ANNOUNCE, p->name, nullptr);
    // The log line is written at any distance; the ring burst needs a camera with a body nearby.
    // The director's trigger below is sent for objects without a pilot too.
    WorldObject* cam = g_main_camera;
    if (cam && cam->body && obj_distance(o, cam, nullptr) < ANNOUNCE_RING_DISTANCE) fx_ring_burst_out(o);
  }
  if (g_world_hooks.director_trigger) g_world_hooks.director_trigger(o, nullptr, DIRECTOR_EVENT_ANNOUNCE);
}

// ---- Waypoints and jump points ------------------------------------------------------------

void cmd_create_waypoint(ScrExec* x) {
  ScriptSymbol* sym = scr_arg_variable(&x->cursor, SCR_TYPE_OBJECT);
  const char* name = scr_arg_text(&x->cursor);
  Vec3 p = arg_position(x, SCR_UNIT);
  int32_t marker = scr_arg_opt_keyword(&x->cursor, KW_SWITCH_FIRST, KW_SWITCH_LAST);
  int32_t chain = scr_arg_opt_keyword(&x->cursor, KW_SWITCH_FIRST, KW_SWITCH_LAST);
  WorldObject* o = scr_spawn_object(nullptr, nullptr, beh_script_follow);
  if (!o) {
    dbg_printf("scripts: create_waypoint: the world is full; %s is not made", name);
    return;
  }
  // Fetched before the new waypoint is stored: the symbol is about to be overwritten, and the link
  // to the one before would be lost.
  WorldObject* before = g_sym_last_waypoint ? live(scr_symbol_object(g_sym_last_waypoint)) : nullptr;
  scr_store_object(sym, o);
  scr_store_last_object(o);
  ObjectController* c = o->controller;
  o->flags |= OBJ_PARKED | OBJ_SCRIPTED;
  // A waypoint is a point in space, so its part is neither drawn nor hit.
  c->root->flags &= ~(uint32_t)(PART_VISIBLE | PART_COLLIDABLE);
  place_at(o, p);
  o->body->target = nullptr;
  c->slot[OBJ_SLOT_NAME] = reinterpret_cast<intptr_t>(name);
  // Both links are cleared first, so an unchained waypoint starts a chain of its own.
  c->slot[WAYPOINT_SLOT_PREV] = 0;
  c->slot[WAYPOINT_SLOT_NEXT] = 0;
  // Linking needs an explicit "on" as the second switch. It is made in both directions, as
  // beh_fly_course goes forward by NEXT and finds the start again by PREV.
  if (chain == 0 && before && before != o) {
    c->slot[WAYPOINT_SLOT_PREV] = reinterpret_cast<intptr_t>(before);
    before->controller->slot[WAYPOINT_SLOT_NEXT] = reinterpret_cast<intptr_t>(o);
  }
  if (g_sym_last_waypoint) {
    // Updated for unchained waypoints too, so the next chained one links to this and not to the
    // end of an older chain.
    g_sym_last_waypoint->value = reinterpret_cast<intptr_t>(o);
    scr_decoded_forget();
  }
  if (marker == 1) {
    c->role_bits |= ROLE_HUD_UNMARKED;
    c->root->flags |= PART_FIXED;
  } else {
    // Shown on the HUD by a cube marker (none when the symbol pool has none left).
    c->role_bits |= ROLE_NAMED_BODY;
    hud_marker_add(o, name, nullptr);
    c->root->flags |= PART_FIXED | PART_KEEP_RADIUS;
  }
  obj_sync_node(o);
}

// The object joins the tracked objects with the encounter kinds its marks allow (mark_k
// allows kind k + 1).
void cmd_track_object(ScrExec* x) {
  ScrObjectArg a = scr_arg_object_named(x);
  const uint32_t mask = scr_arg_keyword_mask(&x->cursor, KW_MARK_FIRST, KW_MARK_LAST, false);
  if (!scr_need_object(a)) return;
  if (!tracked_add(a.obj, (int32_t)mask))
    dbg_printf("scripts: track_object: %s is not tracked (no memory)", a.sym->name);
}

void cmd_create_jump_point(ScrExec* x) {
  ScriptSymbol* sym = scr_arg_variable(&x->cursor, SCR_TYPE_OBJECT);
  const char* name = scr_arg_text(&x->cursor);
  Vec3 p = arg_position(x, SCR_UNIT);
  WorldObject* o = scr_spawn_object(nullptr, nullptr, nullptr);
  if (!o) {
    dbg_printf("scripts: create_jump_point: the world is full; %s is not made", name);
    return;
  }
  scr_store_object(sym, o);
  ObjectController* c = o->controller;
  // Hidden but, unlike a waypoint, collidable: touching its sphere is what calls
  // contact_jump_point.
  c->root->flags &= ~(uint32_t)PART_VISIBLE;
  place_at(o, p);
  o->flags |= OBJ_SCRIPTED;
  c->role_bits |= ROLE_NAMED_BODY | ROLE_JUMP_POINT;
  c->slot[OBJ_SLOT_NAME] = reinterpret_cast<intptr_t>(name);
  o->body->radius = c->root->radius = JUMP_POINT_RADIUS;
  c->root->flags |= PART_FIXED | PART_KEEP_RADIUS | PART_SPHERE_HIT | PART_COLLIDABLE;
  c->contact_fn = contact_jump_point;
  c->priority = PRIORITY_BODY;
  obj_sync_node(o);
}
}  // namespace

// ---- Shared helpers -----------------------------------------------------------------------

ScrObjectArg scr_arg_object_named(ScrExec* x) {
  // The cursor is kept before the read moves it on, so that a message can point at the operand
  // itself. A command with two object names can thus report each of them separately.
  const ScriptCell* at = x->cursor;
  ScriptSymbol* s = scr_arg_variable(&x->cursor, SCR_TYPE_OBJECT);
  return ScrObjectArg{s, live(scr_symbol_object(s)), at};
}

namespace {
// True the first time the cell is noted (a message names it then).
bool note_once(const ScriptCell* at) {
  // At most NOTED_MAX cells, so a plain search is enough. When the table is full, further cells
  // still count as new and are named each time.
  for (int32_t i = 0; i < s_noted_count; i++) {
    if (s_noted[i] == at) return false;
  }
  if (s_noted_count < NOTED_MAX) s_noted[s_noted_count++] = at;
  return true;
}
}  // namespace

float scr_hold(float value) {
  // A NaN fails both comparisons and so falls through to the correction below, along with the
  // values that are too large.
  if (value >= -SCR_WORLD_LIMIT && value <= SCR_WORLD_LIMIT) return value;
  const ScriptCell* ip = scr_current_instruction();
  if (ip && note_once(ip)) {
    char where[160];
    scr_cell_location(ip, where, sizeof where);
    dbg_printf("scripts: %s: %s: a coordinate, distance or speed beyond %g is held at it", where, command_name(ip),
               (double)SCR_WORLD_LIMIT);
  }
  // Only a NaN differs from itself. It becomes 0, since it has no sign to choose a limit by; the
  // infinities go to the limit of their sign.
  if (value != value) return 0.0f;
  return value < 0.0f ? -SCR_WORLD_LIMIT : SCR_WORLD_LIMIT;
}

Vec3 scr_hold(Vec3 v) { return Vec3{scr_hold(v.x), scr_hold(v.y), scr_hold(v.z)}; }

bool scr_need_object(const ScrObjectArg& a) {
  if (a.obj) return true;
  const ScriptCell* ip = scr_current_instruction();
  // Noted by the operand's cell, while the command's name in the message comes from the running
  // instruction.
  if (!note_once(a.at)) return false;
  char where[160];
  scr_cell_location(a.at, where, sizeof where);
  dbg_printf("scripts: %s: %s: \"%s\" holds no object; the command does nothing", where, command_name(ip),
             a.sym ? a.sym->name : "?");
  return false;
}

PartNode* scr_symbol_part(const ScriptSymbol* sym) {
  // Rejects a symbol of another type, an empty one, and one whose value is still its own data
  // pointer, before the value is taken as a part's address.
  if (!sym || !(sym->type & SCR_TYPE_NODE) || !sym->value || sym->value == (intptr_t)sym->data) return nullptr;
  PartNode* p = reinterpret_cast<PartNode*>(sym->value);
  return (p->flags & PART_IN_USE) ? p : nullptr;
}

void scr_store_object(ScriptSymbol* sym, WorldObject* obj) {
  // A name holding another kind of value (the variable reader gave it no object type)
  // keeps it.
  if (!sym || !(sym->type & SCR_TYPE_OBJECT)) return;
  // Has to be read before the value is overwritten, as the old object is found through the symbol.
  WorldObject* old = scr_symbol_object(sym);
  // Only the object the name holds links back to it: a name given a new object must not
  // be cleared when the old one ends.
  if (old && old != obj && (old->flags & OBJ_IN_USE) && old->back_link == sym) old->back_link = nullptr;
  sym->value = reinterpret_cast<intptr_t>(obj);
  // An object has one back link: stored under a second name, it links to that one, and the first
  // name keeps its pointer without being linked.
  if (obj) obj->back_link = sym;
  scr_decoded_forget();
}

void scr_store_last_object(WorldObject* obj) {
  if (!g_sym_last_object) return;
  // The back link is left alone, because this symbol moves from object to object and must not take
  // the link from the script's own name.
  g_sym_last_object->value = reinterpret_cast<intptr_t>(obj);
  scr_decoded_forget();
}

// ---- The course think routine -----------------------------------------------------------------

void beh_fly_course(WorldObject* obj) {
  // A craft that got no pilot has no flight model from make_craft and is left alone here.
  if (!obj || !obj->body || !obj->body->flight_model) return;
  Body* b = obj->body;
  b->flags &= ~(uint32_t)BODY_STEERED;
  // The body's target is the current waypoint. When it has ended or none was set, the craft gets
  // no new course until a script gives it another target.
  WorldObject* wp = live(b->target);
  if (!wp) return;
  const Vec3 p{wp->body->matrix.m[12], wp->body->matrix.m[13], wp->body->matrix.m[14]};
  // The waypoint counts as reached when the approach returns 0.9 or more, or when the craft is
  // within the radius; either is enough. pilot_approach stands first so that it runs on each call
  // with a live waypoint, not just when the craft is far away.
  if (pilot_approach(obj, p, nullptr, COURSE_REACH_RADIUS) < 0.9f &&
      obj_distance(obj, wp, nullptr) > COURSE_REACH_RADIUS)
    return;
  // Reached: on to the next waypoint, or back to the first of the chain after the last.
  WorldObject* next = live(ctrl_slot_object(wp->controller, WAYPOINT_SLOT_NEXT));
  // From the last of A, B, C there is no next, so the walk goes back C, B, A and the target
  // becomes A. A lone waypoint has no previous one and stays its own target.
  if (!next) {
    next = wp;
    // The count bounds the walk: links that form a ring not passing through wp would otherwise
    // keep it going for ever.
    for (int32_t guard = 0; guard < OBJ_POOL_SIZE; guard++) {
      WorldObject* prev = live(ctrl_slot_object(next->controller, WAYPOINT_SLOT_PREV));
      if (!prev || prev == wp) break;
      next = prev;
    }
  }
  b->target = next;
}

void obj_register_commands() {
  // Clears the noted cells on a script reset, so that a new mission's messages are given afresh.
  scr_register_reset(forget_noted);
  scr_set_command(OP_CREATE_OBJECT, cmd_create_object);
  scr_set_command(OP_SET_THINK, cmd_set_think);
  scr_set_command(OP_SET_ROUTINE, cmd_set_routine);
  scr_set_command(OP_SET_MODEL, cmd_set_model);
  scr_set_command(OP_CREATE_PLANET, cmd_create_planet);
  scr_set_command(OP_FIND_OBJECT, cmd_find_object);
  scr_set_command(OP_SET_PLAYER_CRAFT, cmd_set_player_craft);
  // Where one handler serves several instructions, it tells them apart by x->ip->code. An opcode
  // added to such a handler falls into its last branch unless a test for it is added.
  scr_set_command(OP_SET_INVULNERABLE, cmd_body_flag);
  scr_set_command(OP_SET_BODY_FLAG_800000, cmd_body_flag);
  scr_set_command(OP_PARK_OBJECT, cmd_park_object);
  scr_set_command(OP_OBJECT_TO_TAIL, cmd_list_position);
  scr_set_command(OP_OBJECT_TO_FRONT, cmd_list_position);
  scr_set_command(OP_MARK_OBJECT, cmd_mark_object);
  scr_set_command(OP_SET_TARGET_OBJECT, cmd_set_target_object);
  scr_set_command(OP_KILL_OBJECT, cmd_kill_object);
  scr_set_command(OP_ADD_ROLES, cmd_roles);
  scr_set_command(OP_REMOVE_ROLES, cmd_roles);
  scr_set_command(OP_SET_SIDE, cmd_set_side);
  scr_set_command(OP_ADD_PART, cmd_add_part);
  scr_set_command(OP_ANIMATE_PART, cmd_animate_part);
  scr_set_command(OP_CREATE_FOLLOWER, cmd_create_follower);
  scr_set_command(OP_MAKE_CRAFT, cmd_make_craft);
  scr_set_command(OP_MAKE_CRAFT_B, cmd_make_craft);
  scr_set_command(OP_CREATE_CRAFT, cmd_create_craft);
  scr_set_command(OP_NAME_CRAFT_FROM_LIST, cmd_name_craft_from_list);
  scr_set_command(OP_ANNOUNCE_OBJECT, cmd_announce_object);
  scr_set_command(OP_CREATE_WAYPOINT, cmd_create_waypoint);
  scr_set_command(OP_CREATE_JUMP_POINT, cmd_create_jump_point);
  scr_set_command(OP_TRACK_OBJECT, cmd_track_object);
}
