// The mission commands of attach points and docking:
//   add_attach_point O kind mask on|off azimuth elevation extra x y z priority
//                     a point of O at (x, y, z) in its own frame, in attach units of 7
//                     world units (the station's port at z 293 lies at 2,050); its outward
//                     axis is +z turned about x by the elevation, then about y by the
//                     azimuth; kind hand_over, delete_a, delete_b or plain; mask any_point
//                     (couples with every point) or mask_1; on: enabled at once
//   set_attach_model O n model        the model the pair merges into when point n couples
//                                     (n counted from 0; any other cell: none)
//   dock A B i j                      points i of A and j of B enabled and coupled at once
//                                     (no event-log entry)
//   undock O                          O's first coupling released with a push
//   enable_attach_point O n kind      disable_attach_point O n kind
//                                     point n enabled (or not); the kind's bits are set
//   link_three A B tug                the tug holds A ahead of it and B behind
#include <cmath>
#include <initializer_list>

#include "ai/dock.h"
#include "flow/cmd_fitting.h"
#include "flow/log.h"
#include "res/res.h"
#include "script/commands.h"
#include "script/keywords.h"
#include "script/readers.h"
#include "script/scr.h"
#include "script/sym.h"
#include "world/obj.h"

namespace {

// The kind keywords' bits: hand_over, delete_a, delete_b, plain.
constexpr uint32_t k_attach_kind_bits[] = {ATTACH_HAND_OVER, ATTACH_ENDS_A, ATTACH_ENDS_B, 0};
// The mask keywords: any_point, mask_1.
constexpr uint32_t k_attach_masks[] = {255, 1};

uint32_t arg_kind(ScrExec* x) {
  return k_attach_kind_bits[scr_arg_keyword(&x->cursor, KW_ATTACH_KIND_FIRST, KW_ATTACH_KIND_LAST)];
}

// A point number of a command: a whole number in the 16 bits the point list counts in.
int32_t arg_point(ScrExec* x) { return scr_arg_int_in(&x->cursor, -32768, 32767, "attach point"); }

// The craft of a command that needs one: an object with a pilot, or null after the note.
WorldObject* need_craft(ScrExec* x, WorldObject* obj) {
  if (!obj || !obj->body || !obj->body->pilot) {
    if (obj) cmd_note_missing(x, "the object has no pilot to keep attach points; nothing is done");
    return nullptr;
  }
  return obj;
}

void cmd_add_attach_point(ScrExec* x) {
  WorldObject* obj = scr_arg_object(&x->cursor);
  uint32_t flags = arg_kind(x);
  const uint32_t mask = k_attach_masks[scr_arg_keyword(&x->cursor, KW_ATTACH_VALUE_FIRST, KW_ATTACH_VALUE_LAST)];
  if (scr_arg_keyword(&x->cursor, KW_SWITCH_FIRST, KW_SWITCH_LAST) == 0) flags |= ATTACH_ENABLED;
  const float azimuth = scr_arg_number(&x->cursor);
  const float elevation = scr_arg_number(&x->cursor);
  const intptr_t extra = scr_trunc(scr_arg_number(&x->cursor));
  const float px = scr_arg_number(&x->cursor), py = scr_arg_number(&x->cursor), pz = scr_arg_number(&x->cursor);
  const int16_t priority = (int16_t)scr_arg_int_in(&x->cursor, -32768, 32767, "attach-point priority");
  for (float v : {azimuth, elevation, px, py, pz})
    if (!std::isfinite(v))
      scr_run_error(SCR_STOP_NO_OPERAND, x->ip, "an attach point's angle or position is no number");
  if (!need_craft(x, obj)) return;
  dock_add_point(obj, flags, mask, azimuth, elevation, extra, px, py, pz, priority);
}

void cmd_set_attach_model(ScrExec* x) {
  WorldObject* obj = scr_arg_object(&x->cursor);
  const int32_t n = arg_point(x);
  // A name that holds a model gives its model; any other cell gives none.
  Model* model = nullptr;
  const ScriptCell* c = x->cursor;
  if (c->code == TOK_NAME || c->code == TOK_NEW_NAME) {
    const ScriptSymbol* sym = reinterpret_cast<const ScriptSymbol*>(c->value);
    if (sym && (sym->type & SCR_TYPE_MODEL))
      if (ResourceEntry* e = scr_symbol_entry(sym, c))
        if (e->type == RES_MODEL || e->type == RES_MODEL_ALT || e->type == RES_LWO_MODEL)
          model = static_cast<Model*>(res_get_data(e));
  }
  x->cursor++;
  if (!need_craft(x, obj)) return;
  if (AttachPoint* p = dock_point_get(obj, n)) p->merge_model = model;
}

void cmd_dock(ScrExec* x) {
  WorldObject* a = scr_arg_object(&x->cursor);
  WorldObject* b = scr_arg_object(&x->cursor);
  const int32_t i = arg_point(x), j = arg_point(x);
  if (!need_craft(x, a) || !need_craft(x, b)) return;
  g_log_disabled = 0xFF;
  AttachPoint* pa = dock_point_get(a, i);
  AttachPoint* pb = dock_point_get(b, j);
  if (pa && pb) {
    pa->flags |= ATTACH_ENABLED;
    pb->flags |= ATTACH_ENABLED;
    dock_couple(a, b, pa, pb, 0);
  }
  g_log_disabled = 0;
}

void cmd_undock(ScrExec* x) {
  WorldObject* obj = scr_arg_object(&x->cursor);
  if (obj && obj->body) dock_release(obj);
}

void cmd_attach_point_switch(ScrExec* x) {
  const bool enable = x->ip->code == OP_ENABLE_ATTACH_POINT;
  WorldObject* obj = scr_arg_object(&x->cursor);
  const int32_t n = arg_point(x);
  const uint32_t bits = arg_kind(x);
  AttachPoint* p = obj ? dock_point_get(obj, n) : nullptr;
  if (!p) return;
  if (enable)
    p->flags |= ATTACH_ENABLED;
  else
    p->flags &= ~(uint32_t)ATTACH_ENABLED;
  p->flags |= bits;
}

void cmd_link_three(ScrExec* x) {
  WorldObject* a = scr_arg_object(&x->cursor);
  WorldObject* b = scr_arg_object(&x->cursor);
  WorldObject* tug = scr_arg_object(&x->cursor);
  if (a && b && tug) dock_link_three(a, b, tug);
}

}  // namespace

void dock_register_commands() {
  scr_set_command(OP_ADD_ATTACH_POINT, cmd_add_attach_point);
  scr_set_command(OP_SET_ATTACH_MODEL, cmd_set_attach_model);
  scr_set_command(OP_DOCK, cmd_dock);
  scr_set_command(OP_UNDOCK, cmd_undock);
  scr_set_command(OP_ENABLE_ATTACH_POINT, cmd_attach_point_switch);
  scr_set_command(OP_DISABLE_ATTACH_POINT, cmd_attach_point_switch);
  scr_set_command(OP_LINK_THREE, cmd_link_three);
}
