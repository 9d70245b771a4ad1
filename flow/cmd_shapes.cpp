// The mission commands of the vector display's shapes (S shape name, P map name):
//   make_shape S P colour              S holds a new outline node showing the map in that
//                                      palette colour (shown on every screen's filter)
//   attach_shape S [Sparent]           S goes under the parent, or at the top of the tree
//   fit_shape_view S dx dy             the view heads for S's centre offset by (dx, dy),
//                                      twice its largest piece across
//   centre_shape S                     S's outline is centred on its position
//   system_shape colour "map" "system" [filter]   the ship system's schematic node: the
//                                      outline of the map file, centred, at the top of the
//                                      tree, drawn while the filter bits (the system
//                                      screen's group bits 2, 4, 8, 16, 32) are shown
// place S x y puts a shape at (x, -y) (flow/cmd_place.cpp). The start-up scripts make the
// fighter's schematic, which stays for the run (wherever a level moves its shapes); the
// shapes a level adds to the tree go at its end, and so do those its names held that
// nothing else holds. A shape a name held before make_shape gave it another, or a
// declaration another type, goes at once when nothing else holds it. A name holding
// something else (an object, a resource, an engine integer) is no shape name for these
// commands: they warn and leave it as it is.
#include "cockpit/vector.h"
#include "flow/cmd_fitting.h"
#include "flow/cmd_world.h"
#include "res/res.h"
#include "scene/lwo.h"
#include "script/commands.h"
#include "script/keywords.h"
#include "script/readers.h"
#include "script/scr.h"
#include "script/sym.h"
#include "world/shipsys.h"

namespace {

// Nodes made by make_shape carry this filter bit: no group filter of the ship-systems
// screen turns it off.
constexpr uint16_t SHAPE_FILTER_ALWAYS = 1;

// Said once for the line (the variable reader leaves a name holding something else, an
// object or an engine integer, to this note).
VectorNode* need_shape(ScrExec* x, ScriptSymbol* s) {
  VectorNode* n = vec_symbol_shape(s);
  if (!n)
    cmd_note_missing(x, s->type & SCR_TYPE_SHAPE ? "the name holds no shape; nothing is done"
                                                 : "the name holds something other than a shape; nothing is done");
  return n;
}

int16_t colour_arg(ScrExec* x) {
  const int32_t c = scr_trunc(scr_arg_number(&x->cursor));
  return int16_t(c < -1 ? -1 : c > 255 ? 255 : c);
}

void cmd_make_shape(ScrExec* x) {
  ScriptSymbol* s = scr_arg_variable(&x->cursor, SCR_TYPE_SHAPE);
  ResourceEntry* map = scr_arg_resource(&x->cursor, SCR_TYPE_MAP);
  const int16_t colour = colour_arg(x);
  void* data = map && map->type == RES_LWO_MAP ? res_get_data(map) : nullptr;
  if (!data) {
    cmd_note_missing(x, "the map holds no outline; no shape is made");
    return;
  }
  // A name holding something else (an object, a render node, a resource, an engine
  // integer) keeps it: the reader gave it no shape type.
  if (!(s->type & SCR_TYPE_SHAPE) || (s->type & SCR_TYPE_HOLDS_NODE)) {
    cmd_note_missing(x, "the name holds something other than a shape; no shape is made");
    return;
  }
  VectorNode* n = vec_node_new(data, colour);
  if (!n) return;
  n->filter = SHAPE_FILTER_ALWAYS;
  // The shape the name held goes unless the tree or another name holds it.
  vec_let_go(s);
  s->type |= SCR_TYPE_SHAPE;
  s->value = (intptr_t)n;
}

void cmd_attach_shape(ScrExec* x) {
  ScriptSymbol* s = scr_arg_variable(&x->cursor, SCR_TYPE_SHAPE);
  ScriptSymbol* parent = scr_arg_opt_data(&x->cursor);
  VectorNode* n = need_shape(x, s);
  if (!n) return;
  VectorNode* p = parent ? vec_symbol_shape(parent) : &g_vec_root;
  if (!p) {
    cmd_note_missing(x, "the parent holds no shape; the shape is not attached");
    return;
  }
  if (vec_node_holds(n, p)) {
    cmd_note_missing(x, "the parent is the shape itself or lies under it; the shape is not attached");
    return;
  }
  // A shape attached already stays where it is under the same parent, and leaves its
  // parent for another: linked twice it would close a ring or lose a subtree. Its parent
  // is in the tree or in the subtree of a shape a name holds (one not attached).
  for (const VectorNode* c = p->child; c; c = c->next)
    if (c == n) return;
  vec_node_detach(n);
  vec_node_append_child(p, n);
}

void cmd_fit_shape_view(ScrExec* x) {
  ScriptSymbol* s = scr_arg_variable(&x->cursor, SCR_TYPE_SHAPE);
  const float dx = scr_hold(scr_arg_number(&x->cursor));
  const float dy = scr_hold(scr_arg_number(&x->cursor));
  if (VectorNode* n = need_shape(x, s)) vec_fit_view(n, dx, dy);
}

void cmd_centre_shape(ScrExec* x) {
  if (VectorNode* n = need_shape(x, scr_arg_variable(&x->cursor, SCR_TYPE_SHAPE))) outline_centre(n);
}

void cmd_system_shape(ScrExec* x) {
  const int16_t colour = colour_arg(x);
  const char* file = scr_arg_text(&x->cursor);
  const char* system = scr_arg_text(&x->cursor);
  const int32_t filter = scr_trunc(scr_arg_opt_number(&x->cursor));
  ShipSystem* s = shipsys_find(g_systems_craft, system);
  if (!s) {
    cmd_note_missing(x, "the craft has no ship system of that name; no shape is made");
    return;
  }
  ResourceEntry* e = file ? res_load(file, RES_LWO_MAP) : nullptr;
  void* data = e ? e->data : nullptr;
  if (!data) {
    cmd_note_missing(x, "the outline map cannot be loaded; the system has no shape");
    return;
  }
  VectorNode* n = vec_node_new(data, colour);
  if (!n) return;
  s->display_node = n;
  n->item = s;
  n->filter = uint16_t(filter);
  vec_node_append_child(&g_vec_root, n);
  outline_centre(n);
}

// Before the level's names go, they let go of their shapes: one that nothing else holds
// (never attached, and under no shape a start-up name holds) goes with them. The later
// names first, so that of two names holding one shape the first frees it.
void drop_level_names_shapes() {
  for (int32_t i = g_scr_symbol_count - 1; i >= g_scr_symbol_keep; i--) vec_let_go(&g_scr_symbols[i]);
}

const ScriptCell* s_marked_at;
bool s_reset_registered;
// The level's end: the shapes a level added go, the start-up's stay wherever the level
// moved them. The first reset after the start-up's mark marks the start-up's shapes (a
// start-up marked again, as a test's is, marks them again). Then every node left that
// shows an outline map the level loaded goes too (one a level gave a start-up name
// outside the tree): the resource table's release frees those maps after this reset. A
// start-up name holding a node that goes holds no shape after it.
void drop_level_shapes() {
  if (!scr_start_up_marked()) return;
  if (s_marked_at != g_scr_tokens_mark) {
    vec_mark_start_up();
    s_marked_at = g_scr_tokens_mark;
    return;
  }
  vec_drop_level_nodes();
  for (const ResourceEntry* e = res_level_next(RES_LWO_MAP, nullptr); e; e = res_level_next(RES_LWO_MAP, e))
    vec_drop_outline(static_cast<const OutlineMap*>(e->data));
}

}  // namespace

void shape_cmd_register_commands() {
  if (!s_reset_registered)
    s_reset_registered =
        scr_register_level_names_release(drop_level_names_shapes) && scr_register_reset(drop_level_shapes);
  scr_set_command(OP_MAKE_SHAPE, cmd_make_shape);
  scr_set_command(OP_ATTACH_SHAPE, cmd_attach_shape);
  scr_set_command(OP_FIT_SHAPE_VIEW, cmd_fit_shape_view);
  scr_set_command(OP_CENTRE_SHAPE, cmd_centre_shape);
  scr_set_command(OP_SYSTEM_SHAPE, cmd_system_shape);
}
