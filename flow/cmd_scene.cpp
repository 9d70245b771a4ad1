// The mission commands of the scene and its effects:
//   flip_mesh O                    the object's model turned inside out (faces reversed)
//   fit_radius O r                 the object's bounding radius := r
//   set_part_render_mode node      the part is drawn in its second render mode
//   add_emitter O                  orbiting sparks around the object
//   build_backdrop stars on|off [zone]   the starfield of that many stars and the background
//                                  scenes, the second backdrop drawn (on) or not; zone 0
//                                  (or none) takes the zone colours of the player's star
//                                  system, zone n > 0 colour scheme n - 1, a negative zone
//                                  the special schemes -1 and -2
//   flash O                        a flash thrown from the object towards the controlled craft
//                                  (the model loaded under the name flash_model)
//   sprite O x y z seq scale       a sprite of the sequence at (x, y, z) from the object (its
//                                  axes, script units) plays its frames, drifting with it
//   make_trigger_zone O            the object becomes a zone (twice its radius) that carries
//                                  what enters it; it is no target any more; the level's
//                                  first zone or field has a wire globe on the HUD
//   spin_off O [on|off]            the object spins away as after a hit; off: broken in two
//   guide_grid|guide_trail|guide_axes O [on|off]   a guide overlay round the object: a
//                                  reference grid, a motion trail or its axis cross (on);
//                                  off removes the kind's last one
//   spawn_effect_object O M n x y z [roll yaw]   a tumbling object showing the model at
//                                  (x, y, z), its deflections roll and yaw; hits set it spinning
//   hit_effect O hot ignored x y z [ticks]   sparks at the point of the object's hull
//                                  nearest (x, y, z) (script units, the object's axes);
//                                  hot non-zero: yellow, else red; ticks 0 for ever
//   fit_radius M r                 the model resized so its farthest vertex lies at r
//   scale_model M s                the model scaled by s / 100 (scale_model_once: one time only)
//   move_model M x y z             the model's vertices moved by (x, y, z)
//   mirror_model M axis            the model mirrored in axis 0 (x), 1 (y) or 2 (z)
//   swap_model_yz M                the model's y and z axes exchanged
//   map_spherical|map_cylindrical|map_planar M   generated map coordinates
//   set_part_texture node "name"   the part's model shows the named material
//   set_part_render_value node n   the part's render value
//   save_model M "file"            the model written to a file of the data or player's folder
//   export_points "object" "file"  the points of an object file as a text file
//   set_backdrop_model M           the second backdrop shows the model (a sky sphere,
//                                  shaded at random and grown round the eye)
//   create_field kind cx cy cz hx hy hz shape points count   a cloud of points (at most
//                                  250) over the box of centre c and half sizes h (world
//                                  units), denser at its centre for a shape above 1 and at
//                                  its edge below -1, and count objects on its points: kind
//                                  1 tumbling debris (the model loaded as debris_model); the
//                                  level's first field or zone has a wire globe on the HUD
//                                  over that box
// A model edit changes the model every user of it shows; a later load of the same name
// makes a fresh, unedited model. Resizing and scaling also scale its collision set.
#include <algorithm>
#include <cmath>

#include "app/dbg.h"
#include "cockpit/guides.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "display/display.h"
#include "combat/contact_fn.h"
#include "flow/cmd_fitting.h"
#include "flow/cmd_world.h"
#include "flow/game.h"
#include "flow/settings.h"
#include "flow/spawn.h"
#include "flow/switches.h"
#include "gfx/raster.h"
#include "math/mat4.h"
#include "scene/backdrop.h"
#include "scene/fx_flash.h"
#include "scene/fx_mesh.h"
#include "scene/fx_sprite.h"
#include "scene/lwo.h"
#include "scene/mesh_edit.h"
#include "scene/particle.h"
#include "scene/roamers.h"
#include "scene/scene.h"
#include "script/cond.h"
#include "script/commands.h"
#include "script/hooks.h"
#include "script/keywords.h"
#include "script/readers.h"
#include "world/coll.h"
#include "world/movers.h"
#include "world/obj.h"
#include "world/part.h"

namespace {

// Trigger zones: their radius grows by the factor; their controller type code.
constexpr float SCENE_ZONE_RADIUS_FACTOR = 2.0f;
constexpr int8_t SCENE_ZONE_PRIORITY = 60;
// Effect objects: mass = radius^3 x K1 / K2, health = mass x K, and their spawn-list index.
constexpr float SCENE_EFFECT_MASS_K1 = 1.0f, SCENE_EFFECT_MASS_K2 = 1.0e6f;
constexpr float SCENE_EFFECT_HEALTH_K = 0.01f;
constexpr intptr_t SCENE_EFFECT_SPAWN_INDEX = 3;

WorldObject* need_object(ScrExec* x, WorldObject* obj) {
  if (!obj || !obj->body || !obj->controller) {
    cmd_note_missing(x, "the name holds no object; nothing is done");
    return nullptr;
  }
  return obj;
}

// The model of a resource entry for an edit: the entry's hash is cleared, so that a later
// load of the name makes a fresh entry and never shares the edited model. Null (with a
// note) when the entry holds no model.
Model* edited_model(ScrExec* x, ResourceEntry* e) {
  if (e && e->type != RES_MODEL && e->type != RES_MODEL_ALT && e->type != RES_LWO_MODEL)
    scr_run_error(SCR_STOP_NO_OPERAND, x->ip, "%s holds no model", e->name);
  Model* m = e ? static_cast<Model*>(res_get_data(e)) : nullptr;
  if (!m) {
    cmd_note_missing(x, "the name holds no model; nothing is edited");
    return nullptr;
  }
  e->hash = 0;
  return m;
}

Model* arg_edited_model(ScrExec* x) { return edited_model(x, scr_arg_resource(&x->cursor, SCR_TYPE_MODEL)); }

// The part a node name holds, or null (with a note).
PartNode* arg_part(ScrExec* x) {
  // A name holding another kind of value has no node type: its value word is no part.
  PartNode* part = scr_symbol_part(scr_arg_variable(&x->cursor, SCR_TYPE_NODE));
  if (!part) {
    cmd_note_missing(x, "the name holds no part; nothing is done");
    return nullptr;
  }
  return part;
}

void cmd_flip_mesh(ScrExec* x) {
  WorldObject* obj = need_object(x, scr_arg_object(&x->cursor));
  if (!obj) return;
  PartNode* root = obj->controller->root;
  if (root && root->model) vfx_mesh_flip(root->model);
}

void cmd_fit_radius(ScrExec* x) {
  ScriptSymbol* name = scr_arg_variable(&x->cursor, 0);
  ScriptCell* at = x->cursor;
  float r = scr_arg_number(&x->cursor);
  if (name && (name->type & SCR_TYPE_OBJECT)) {
    if (!(r >= 0.0f && r < 1.0e12f))
      scr_run_error(SCR_STOP_NO_OPERAND, at, "the radius %g is no usable radius", (double)r);
    if (WorldObject* obj = need_object(x, scr_symbol_object(name))) obj->body->radius = r;
    return;
  }
  if (!(r > 0.0f && r < 1.0e12f))
    scr_run_error(SCR_STOP_NO_OPERAND, at, "the radius %g is no usable radius", (double)r);
  if (Model* m = edited_model(x, name ? scr_symbol_entry(name, at) : nullptr)) mesh_fit_radius(m, r);
}

void cmd_set_part_render_mode(ScrExec* x) {
  if (PartNode* part = arg_part(x)) part->flags |= PART_RENDER_A;
}

void cmd_scale_model(ScrExec* x) {
  Model* m = arg_edited_model(x);
  ScriptCell* at = x->cursor;
  const float s = scr_arg_number(&x->cursor) / SCR_UNIT;
  if (!(s > 0.0f && s < 1.0e12f)) scr_run_error(SCR_STOP_NO_OPERAND, at, "the scale %g is no usable scale", (double)s);
  if (m) mesh_scale(m, s);
}

void cmd_scale_model_once(ScrExec* x) {
  cmd_scale_model(x);
  scr_spend_instruction(x->ip);
}

void cmd_move_model(ScrExec* x) {
  Model* m = arg_edited_model(x);
  float d[3];
  for (float& v : d) {
    ScriptCell* at = x->cursor;
    v = scr_arg_number(&x->cursor);
    if (!(std::fabs(v) < 1.0e12f)) scr_run_error(SCR_STOP_NO_OPERAND, at, "the move is no usable distance");
  }
  if (m) mesh_translate(m, d[0], d[1], d[2]);
}

void cmd_mirror_model(ScrExec* x) {
  Model* m = arg_edited_model(x);
  // Any other axis mirrors nothing (the model is only prepared again).
  const int32_t axis = scr_trunc(scr_arg_number(&x->cursor));
  if (m) mesh_mirror(m, (int16_t)(axis >= 0 && axis <= 2 ? axis : -1));
}

void cmd_swap_model_yz(ScrExec* x) {
  if (Model* m = arg_edited_model(x)) mesh_swap_yz(m);
}
void cmd_map_spherical(ScrExec* x) {
  if (Model* m = arg_edited_model(x)) mesh_uv_spherical(m);
}
void cmd_map_cylindrical(ScrExec* x) {
  if (Model* m = arg_edited_model(x)) mesh_uv_cylindrical(m);
}
void cmd_map_planar(ScrExec* x) {
  if (Model* m = arg_edited_model(x)) mesh_uv_planar(m);
}

void cmd_set_part_texture(ScrExec* x) {
  PartNode* part = arg_part(x);
  const char* name = scr_arg_text(&x->cursor);
  if (part && part->model) vfx_mesh_set_texture(part->model, name);
}

void cmd_set_part_render_value(ScrExec* x) {
  PartNode* part = arg_part(x);
  const int32_t v = scr_arg_int_in(&x->cursor, INT16_MIN, UINT16_MAX, "render value");
  if (part) part->render_value = (uint16_t)v;
}

void cmd_save_model(ScrExec* x) {
  Model* m = arg_edited_model(x);
  const char* name = scr_arg_text(&x->cursor);
  if (m && !vfx_save_model(m, name)) cmd_note_missing(x, "the model could not be saved under that name");
}

void cmd_export_points(ScrExec* x) {
  const char* object = scr_arg_text(&x->cursor);
  const char* text = scr_arg_text(&x->cursor);
  const bool ok = lwo_export_points(object, text);
  dbg_printf("scripts: the points of %s %s %s", object, ok ? "exported to" : "could not be exported to", text);
}

void cmd_add_emitter(ScrExec* x) {
  WorldObject* obj = need_object(x, scr_arg_object(&x->cursor));
  if (!obj) return;
  if (!fx_emitter_create(obj, &obj->body->matrix, EMIT_KIND_PLAIN, EMIT_ORBIT, 100, 49, 240, 13500.0f, 70, 15.0f))
    cmd_note_missing(x, "no emitter was free; no sparks are added");
}

void cmd_build_backdrop(ScrExec* x) {
  int32_t stars = scr_arg_int_in(&x->cursor, 0, INT16_MAX, "star count");
  int32_t sw = scr_arg_keyword(&x->cursor, KW_SWITCH_FIRST, KW_SWITCH_LAST);
  float zone_number = scr_arg_opt_number(&x->cursor);
  stars_init(stars);
  // The switch is the second backdrop's, which the zone colours below wait for.
  g_second_backdrop = sw == 0 ? 0xFF : 0;
  if (!g_front_end_active && g_back_buffer) {
    gfx_clear(g_back_buffer, 0);
    display_present();
  }
  g_backdrop_disabled = g_opt_no_backdrop ? 255 : 0;
  scene_build_backdrop();
  int32_t zone = scr_trunc(zone_number);
  if (zone < -ZONE_SCHEMES) zone = -ZONE_SCHEMES;
  if (zone > ZONE_SCHEMES) zone = ZONE_SCHEMES;
  if (zone == 0 && g_player_craft) {
    zone_set_colours(g_player_craft->system);
  } else {
    if (zone < 0) zone++;
    zone_set_scheme((int16_t)(zone - 1));
  }
  if (g_opt_no_backdrop) g_second_backdrop = 0;
  g_speech_countdown = 0;
  if (g_scr_hooks.dialogue_stop_all) g_scr_hooks.dialogue_stop_all();
}

void cmd_hit_effect(ScrExec* x) {
  WorldObject* obj = scr_arg_object(&x->cursor);
  int32_t hot = scr_arg_int_in(&x->cursor, 0, 255, "hot value");
  int32_t ignored = scr_trunc(scr_arg_number(&x->cursor));
  Vec3 local;
  float* axes[3] = {&local.x, &local.y, &local.z};
  for (float* a : axes) {
    ScriptCell* at = x->cursor;
    *a = scr_arg_number(&x->cursor) * SCR_UNIT;
    if (!(std::fabs(*a) < 1.0e12f)) scr_run_error(SCR_STOP_NO_OPERAND, at, "the point is no usable position");
  }
  int32_t ticks = scr_trunc(scr_arg_opt_number(&x->cursor));
  if (ticks < 0 || ticks > INT16_MAX) ticks = INT16_MAX;
  if (!need_object(x, obj)) return;
  Vec3 world;
  mat4_rotate_dir(&world, &local, &obj->body->matrix);
  fx_hit_effect(obj, (uint8_t)hot, (int16_t)ignored, &world, (int16_t)ticks);
}

void cmd_make_trigger_zone(ScrExec* x) {
  WorldObject* obj = need_object(x, scr_arg_object(&x->cursor));
  if (!obj) return;
  ObjectController* c = obj->controller;
  obj->body->radius *= SCENE_ZONE_RADIUS_FACTOR;
  if (c->root) {
    c->root->radius *= SCENE_ZONE_RADIUS_FACTOR;
    c->root->flags |= PART_SPHERE_HIT_B;
  }
  c->priority = SCENE_ZONE_PRIORITY;
  c->contact_fn = contact_trigger;
  obj->flags &= ~(uint16_t)OBJ_NOTICED;
  const float r = obj->body->radius;
  hud_field_globe_add(obj, Vec3{0.0f, 0.0f, 0.0f}, Vec3{r, r, r});
}

// A collector absorbs what its contact takes (or bounces it) and announces the object
// straight ahead.
void cmd_make_collector(ScrExec* x) {
  WorldObject* obj = need_object(x, scr_arg_object(&x->cursor));
  if (!obj) return;
  obj->think_fn = beh_pick_target;
  obj->controller->priority = SCENE_ZONE_PRIORITY;
  obj->controller->contact_fn = contact_absorb_or_bounce;
}

// The guide overlays: the kind by the command's code.
void cmd_guide(ScrExec* x) {
  const int32_t op = x->ip->code;
  const GuideKind kind = op == OP_GUIDE_GRID ? GUIDE_GRID : op == OP_GUIDE_TRAIL ? GUIDE_TRAIL : GUIDE_AXES;
  WorldObject* obj = scr_arg_object(&x->cursor);
  const int32_t sw = scr_arg_opt_keyword(&x->cursor, KW_SWITCH_FIRST, KW_SWITCH_LAST);
  if (sw == 1) {
    guide_remove(kind);
    return;
  }
  if (need_object(x, obj) && !guide_create(kind, obj))
    cmd_note_missing(x, "no object, part, render node or emitter was free; no guide was made");
}

void cmd_spin_off(ScrExec* x) {
  WorldObject* obj = scr_arg_object(&x->cursor);
  int32_t sw = scr_arg_opt_keyword(&x->cursor, KW_SWITCH_FIRST, KW_SWITCH_LAST);
  if (!need_object(x, obj)) return;
  hit_spin_off(obj, Vec3{0.0f, 0.0f, 0.0f}, sw == 1 ? 0xFF : 0, 0);
}

// An effect object: a tumbling, bouncing object showing the model, aimed at the player
// craft, its mass from its radius. Null when a pool is full.
WorldObject* spawn_effect_object(Model* model) {
  WorldObject* o = scr_spawn_object(model, nullptr, beh_turn_by_rates);
  if (!o) return nullptr;
  o->flags |= OBJ_NOTICED;
  o->controller->contact_fn = contact_bounce;
  o->controller->role_bits |= 1;
  if (PartNode* root = o->controller->root) root->flags |= PART_VISIBLE | PART_COLLIDABLE;
  o->body->target = g_player_craft;
  const float r = o->body->radius;
  o->body->mass = r * r * r * SCENE_EFFECT_MASS_K1 / SCENE_EFFECT_MASS_K2;
  if (!(o->body->mass >= 1.0f)) o->body->mass = 1.0f;
  o->body->health = scr_trunc(o->body->mass * SCENE_EFFECT_HEALTH_K);
  return o;
}

void cmd_spawn_effect_object(ScrExec* x) {
  ScriptSymbol* name = scr_arg_variable(&x->cursor, SCR_TYPE_OBJECT);
  ResourceEntry* model = scr_arg_resource(&x->cursor, SCR_TYPE_MODEL);
  scr_trunc(scr_arg_number(&x->cursor));  // the kind number, which no effect object reads
  float p[3];
  for (float& v : p) v = scr_hold(scr_arg_number(&x->cursor));
  float roll = scr_hold(scr_arg_opt_number(&x->cursor));
  float yaw = scr_hold(scr_arg_opt_number(&x->cursor));
  if (model && model->type != RES_MODEL && model->type != RES_MODEL_ALT && model->type != RES_LWO_MODEL)
    scr_run_error(SCR_STOP_NO_OPERAND, x->ip, "%s holds no model", model->name);
  Model* m = model ? static_cast<Model*>(res_get_data(model)) : nullptr;
  WorldObject* o = spawn_effect_object(m);
  scr_store_object(name, o);
  if (!o) {
    cmd_note_missing(x, "no object was free; the name holds none");
    return;
  }
  scr_to_world_coords(&p[0], &p[1], &p[2]);
  obj_set_position(o, p[0], p[1], p[2]);
  o->roll = roll;
  o->yaw = yaw;
  o->controller->hit_fn = hit_react_or_spin;
  o->controller->slot[OBJ_SLOT_SPAWN_INDEX] = SCENE_EFFECT_SPAWN_INDEX;
  obj_sync_node(o);
}

void cmd_create_field(ScrExec* x) {
  // With no operands: the level's two dust fields.
  if (x->cursor->code != TOK_LITERAL && x->cursor->code != TOK_NAME) {
    if (!level_create_dust_fields()) cmd_note_missing(x, "no emitter or object was free; no dust field was made");
    return;
  }
  const int16_t kind = int16_t(scr_trunc(scr_arg_number(&x->cursor)));
  float v[9];
  for (float& f : v) f = scr_hold(scr_arg_number(&x->cursor));
  const int16_t points = int16_t(std::clamp(scr_trunc(v[7]), 0, 250));
  const int16_t count = int16_t(std::clamp(scr_trunc(v[8]), 0, 250));
  // The field has no body: the globe stands where the box is, in the world.
  const Vec3 centre{v[0], v[1], v[2]}, half{v[3], v[4], v[5]};
  if (WorldObject* field = fx_field_create(kind, centre, half, v[6], points, count))
    hud_field_globe_add(field, centre, half);
  else
    cmd_note_missing(x, "no emitter or object was free; no field was made");
}

void cmd_set_backdrop_model(ScrExec* x) {
  if (Model* m = arg_edited_model(x)) scene_set_backdrop_model(m);
}

void cmd_sprite(ScrExec* x) {
  WorldObject* obj = scr_arg_object(&x->cursor);
  Vec3 local;
  for (float* a : {&local.x, &local.y, &local.z}) {
    ScriptCell* at = x->cursor;
    *a = scr_arg_number(&x->cursor) * SCR_UNIT;
    if (!(std::fabs(*a) < 1.0e12f)) scr_run_error(SCR_STOP_NO_OPERAND, at, "the point is no usable position");
  }
  const int32_t sequence = scr_arg_int_in(&x->cursor, 0, SPRITE_SEQUENCES - 1, "sprite sequence");
  ScriptCell* at = x->cursor;
  const float scale = scr_arg_number(&x->cursor) * SCR_UNIT;
  if (!(scale >= 0.0f && scale < 1.0e12f)) scr_run_error(SCR_STOP_NO_OPERAND, at, "the scale is no usable size");
  if (!need_object(x, obj)) return;
  Vec3 offset;
  mat4_rotate_dir(&offset, &local, &obj->body->matrix);
  if (!vfx_spawn_sprite(obj, &offset, int16_t(sequence), scale))
    cmd_note_missing(x, "no object was free; no sprite is shown");
}

void cmd_flash(ScrExec* x) {
  WorldObject* obj = need_object(x, scr_arg_object(&x->cursor));
  if (obj) vfx_spawn_flash(obj);
}

}  // namespace

void scene_cmd_register_commands() {
  scr_set_command(OP_FLIP_MESH, cmd_flip_mesh);
  scr_set_command(OP_FIT_RADIUS, cmd_fit_radius);
  scr_set_command(OP_SET_PART_RENDER_MODE, cmd_set_part_render_mode);
  scr_set_command(OP_ADD_EMITTER, cmd_add_emitter);
  scr_set_command(OP_BUILD_BACKDROP, cmd_build_backdrop);
  scr_set_command(OP_HIT_EFFECT, cmd_hit_effect);
  scr_set_command(OP_FLASH, cmd_flash);
  scr_set_command(OP_SPRITE, cmd_sprite);
  scr_set_command(OP_CREATE_FIELD, cmd_create_field);
  scr_set_command(OP_MAKE_TRIGGER_ZONE, cmd_make_trigger_zone);
  scr_set_command(OP_MAKE_COLLECTOR, cmd_make_collector);
  scr_set_command(OP_SPIN_OFF, cmd_spin_off);
  for (int32_t op : {OP_GUIDE_GRID, OP_GUIDE_TRAIL, OP_GUIDE_AXES}) scr_set_command(op, cmd_guide);
  scr_set_command(OP_SPAWN_EFFECT_OBJECT, cmd_spawn_effect_object);
  scr_set_command(OP_SCALE_MODEL, cmd_scale_model);
  scr_set_command(OP_SCALE_MODEL_ONCE, cmd_scale_model_once);
  scr_set_command(OP_MOVE_MODEL, cmd_move_model);
  scr_set_command(OP_MIRROR_MODEL, cmd_mirror_model);
  scr_set_command(OP_SWAP_MODEL_YZ, cmd_swap_model_yz);
  scr_set_command(OP_MAP_SPHERICAL, cmd_map_spherical);
  scr_set_command(OP_MAP_CYLINDRICAL, cmd_map_cylindrical);
  scr_set_command(OP_MAP_PLANAR, cmd_map_planar);
  scr_set_command(OP_SET_PART_TEXTURE, cmd_set_part_texture);
  scr_set_command(OP_SET_PART_RENDER_VALUE, cmd_set_part_render_value);
  scr_set_command(OP_SAVE_MODEL, cmd_save_model);
  scr_set_command(OP_EXPORT_POINTS, cmd_export_points);
  scr_set_command(OP_SET_BACKDROP_MODEL, cmd_set_backdrop_model);
}
