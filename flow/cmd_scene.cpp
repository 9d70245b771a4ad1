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
//   hit_effect O hot ignored x y z [ticks]   sparks at the point of the object's hull
//                                  nearest (x, y, z) (script units, the object's axes);
//                                  hot non-zero: yellow, else red; ticks 0 for ever
// Model edits (fitting a model's radius, scaling, moving, mirroring, texture mapping and
// saving), fields, trigger zones, collectors, spin-offs, backdrop models, effect
// objects and vector shapes wait for the code they call.
#include <cmath>

#include "app/dbg.h"
#include "display/display.h"
#include "flow/cmd_fitting.h"
#include "flow/game.h"
#include "flow/settings.h"
#include "flow/switches.h"
#include "gfx/raster.h"
#include "math/mat4.h"
#include "scene/fx_flash.h"
#include "scene/fx_mesh.h"
#include "scene/particle.h"
#include "scene/scene.h"
#include "script/cond.h"
#include "script/commands.h"
#include "script/hooks.h"
#include "script/keywords.h"
#include "script/readers.h"
#include "world/obj.h"
#include "world/part.h"

namespace {

WorldObject* need_object(ScrExec* x, WorldObject* obj) {
  if (!obj || !obj->body || !obj->controller) {
    cmd_note_missing(x, "the name holds no object; nothing is done");
    return nullptr;
  }
  return obj;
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
  cmd_note_missing(x, "fitting a model's radius is not available yet; the model is left as it is");
}

void cmd_set_part_render_mode(ScrExec* x) {
  ScriptSymbol* node = scr_arg_variable(&x->cursor, SCR_TYPE_NODE);
  PartNode* part = node && node->value != (intptr_t)node->data ? reinterpret_cast<PartNode*>(node->value) : nullptr;
  if (!part || !(part->flags & PART_IN_USE)) {
    cmd_note_missing(x, "the name holds no part; nothing is done");
    return;
  }
  part->flags |= PART_RENDER_A;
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
  if (g_game_hooks.stars_init) g_game_hooks.stars_init(stars);
  g_cfg_backdrop = sw == 0 ? 0xFF : 0;
  if (!g_front_end_active && g_back_buffer) {
    gfx_clear(g_back_buffer, 0);
    display_present();
  }
  if (g_game_hooks.scene_build_backdrop) g_game_hooks.scene_build_backdrop(0);
  int32_t zone = scr_trunc(zone_number);
  if (zone < -ZONE_SCHEMES) zone = -ZONE_SCHEMES;
  if (zone > ZONE_SCHEMES) zone = ZONE_SCHEMES;
  if (zone == 0 && g_player_craft) {
    zone_set_colours(g_player_craft->system);
  } else {
    if (zone < 0) zone++;
    zone_set_scheme((int16_t)(zone - 1));
  }
  if (g_opt_no_backdrop) g_cfg_backdrop = 0;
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
}
