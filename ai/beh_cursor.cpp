// The sequencers that push fixed chains on the second target, and the routines that walk
// an object cursor along the active list. A cursor cell is a controller's cursor slot
// (ai_arg_cursor_cell); an argument that is no such cell (an object, say) names no cursor,
// and nothing is written through it.
#include "ai/beh.h"
#include "ai/beh_dock.h"
#include "world/part.h"
#include "world/probe.h"

using namespace beh;

namespace {

// The object under a cursor, when it is still an object of the pool.
WorldObject* under(const intptr_t* cell) { return cell ? ai_arg_object(*cell) : nullptr; }

// The object under the cursor is collidable: its controller's root part is.
bool collidable(const WorldObject* o) {
  return o && o->controller && o->controller->root && (o->controller->root->flags & PART_COLLIDABLE);
}

// The cursor moves to the next object of the active list (the list's first past its end
// or when the cell holds none).
void cursor_next(intptr_t* cell) {
  WorldObject* o = under(cell);
  WorldObject* n = o && (o->flags & OBJ_IN_USE) ? o->next : g_world_objects.next;
  if (n == &g_world_objects) n = g_world_objects.next;
  *cell = ai_arg_from_object(n == &g_world_objects ? nullptr : n);
}

}  // namespace

BehaviourResult* ai_step_cycle_2_3_5(BEH_ROUTINE_ARGS) {
  const AiArg s = ai_arg_from_object(obj->body->second_target);
  switch (step) {
    case 0:
    case 1: return push(out, BEH_CLOSE_ON, 0, s, 0, 2);
    case 2: {
      // A burst whose value falls below the limit goes back to closing in.
      push_test(out, BEH_PUSH_TEST_BELOW, BEH_BURST_ON, 0, s, 0, 3, 500, 1);
      out->value = 1.0f;
      return out;
    }
    case 3: return push(out, BEH_CURSOR_NEXT, 0, s, 0, 4);
    case 4: return yield(out, 1, 0.0f);
    default: return yield(out, 1, 0.0f);
  }
}

BehaviourResult* ai_step_sequence_20_21(BEH_ROUTINE_ARGS) {
  if (WorldObject* a = living_arg(arg_a)) {
    obj->body->second_target = a;
    obj->body->target = a;
  }
  switch (step) {
    case 0:
    case 1: return push(out, BEH_SEQUENCE_FIRST, 0, 0, 0, 2);
    case 2: return push(out, BEH_SEQUENCE_SECOND, 0, 0, 0, 3);
    case 3: return yield(out, 1);
    default: return yield(out, 1, 0.0f);
  }
}

BehaviourResult* ai_step_cycle_objects(BEH_ROUTINE_ARGS) {
  ObjectController* c = obj->controller;
  if (!c) return yield(out, 1, 0.0f);
  intptr_t* cell = &c->slot[SLOT_HOME];
  WorldObject* o = under(cell);
  switch (step) {
    case 0:
    case 1:
      if (collidable(o)) {
        locals[0] = 100;
        return yield(out, 3);
      }
      return yield(out, 2);
    case 2: cursor_next(cell); return yield(out, 1);
    case 3:
      locals[0] -= 1;
      if (living(o) && o == obj) return yield(out, 2);
      if (living(o) && locals[0] > 0) return yield(out, 3);
      return yield(out, 2);
    default: return yield(out, 1, 0.0f);
  }
}

BehaviourResult* ai_step_until_node_flag(BEH_ROUTINE_ARGS) {
  switch (step) {
    case 0:
    case 1:
      if (collidable(under(ai_arg_cursor_cell(arg_b)))) return end(out, 1.0f);
      // No cursor to move on: nothing would ever make the object under it collidable.
      if (!ai_arg_cursor_cell(arg_b)) return end(out, 0.0f);
      return push(out, BEH_CURSOR_NEXT, 0, arg_b, 0, 1);
    default: return yield(out, 1, 0.0f);
  }
}

BehaviourResult* ai_step_list_next(BEH_ROUTINE_ARGS) {
  switch (step) {
    case 0:
    case 1:
      // Only a cursor cell moves on: an object given here (the second target of the
      // three-part cycle) is left as it is, its list link untouched.
      if (intptr_t* cell = ai_arg_cursor_cell(arg_b)) cursor_next(cell);
      return end(out, 1.0f);
    default: return yield(out, 1, 0.0f);
  }
}

BehaviourResult* ai_step_wait_object_alive(BEH_ROUTINE_ARGS) {
  switch (step) {
    case 0:
    case 1: locals[0] = 6; [[fallthrough]];
    case 2: {
      locals[0] -= 1;
      WorldObject* o = under(ai_arg_cursor_cell(arg_b));
      if (!living(o)) return end(out, 1.0f);
      if (o == obj) return end(out, 1.0f);
      if (locals[0] < 0) return end(out, 0.0f);
      return yield(out, 2);
    }
    default: return yield(out, 1, 0.0f);
  }
}

BehaviourResult* ai_step_seek_nearest_marked(BEH_ROUTINE_ARGS) {
  switch (step) {
    case 0:
    case 1: {
      const PartNode* root = obj->controller ? obj->controller->root : nullptr;
      if (!root) return yield(out, 1);
      PartNode* n =
          probe_find_nearest_node(PART_COLLIDABLE, 0, root->centre.x, root->centre.y, root->centre.z, 100000.0f);
      if (!n || reinterpret_cast<AiArg>(n) == arg_a) return yield(out, 1);
      return push_test(out, BEH_PUSH_TEST_ABOVE, BEH_INTERCEPT, arg_a, reinterpret_cast<AiArg>(n), 0, 1, 500, 2);
    }
    case 2: return yield(out, 1);
    default: return yield(out, 1, 0.0f);
  }
}
