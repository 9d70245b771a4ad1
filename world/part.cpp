// Part trees: the part pool, the tree edits and searches, the render-node walks and the
// animation channels.
#include "world/part.h"

#include "app/app.h"
#include "app/dbg.h"
#include "app/pool.h"
#include "r3d/scene/r3d_model.h"
#include "r3d/scene/r3d_module.h"
#include "r3d/scene/r3d_node.h"
#include "world/obj.h"

namespace {

// Fixed slots for the parts of all objects. A slot is free once PART_IN_USE is clear, so clearing
// that bit is what gives a part back; its animation channels live on the heap and have to be freed
// before that.
RecordPool<PartNode, PART_POOL_SIZE> s_parts;

bool part_in_use(const PartNode* p) { return (p->flags & PART_IN_USE) != 0; }

// Runs when a slot is taken. The render function is copied from the hooks at that moment, so a
// hook filled later does not reach parts that already exist.
void part_init(PartNode* p) {
  mat4_identity(&p->local);
  p->flags = PART_IN_USE | PART_COLLIDABLE;
  p->shade[0] = p->shade[1] = p->shade[2] = 255;
  p->render_fn = g_world_hooks.part_render_default;
}

void free_channels(PartNode* p) {
  for (AnimChannel* c = p->channels; c;) {
    AnimChannel* next = c->next;
    mem_free(c);
    c = next;
  }
  // The null list makes a second call harmless: part_pool_reset visits every slot, including those
  // parts_release_all has already emptied.
  p->channels = nullptr;
}

// A node is removed from the scene only when it is linked there.
void free_node(PartNode* p) {
  if (!p->node) return;
  if (p->node->prev_link) r3d_node_remove(p->node);
  r3d_node_free(p->node);
  p->node = nullptr;
}

void free_model(Model* m) {
  if (!m) return;
  r3d_model_remove(m);
  r3d_model_free(m);
}

// The walk "below and after": children's subtrees, following siblings' subtrees, then
// the part. The sibling chain is walked in a loop so that a long chain costs no stack.
template <typename Fn>
void walk_below_and_after(PartNode* part, Fn fn) {
  if (!part) return;
  // The links are read before fn runs: fn may give the part back to the pool.
  PartNode* child = part->child;
  // The starting part's own later siblings belong to the walk, not just what hangs below it. For a
  // root R with children A then B the order is B, A, R.
  PartNode* sibling = part->sibling;
  walk_below_and_after(child, fn);
  walk_below_and_after(sibling, fn);
  fn(part);
}

// Takes and fills a part but hooks it into no tree; the callers store the link. The offset and the
// translation of the local matrix start out equal, and the owner is inherited, so a root needs its
// owner before parts are added to it.
PartNode* new_linked(PartNode* from, Model* model, float x, float y, float z) {
  PartNode* p = part_new();
  if (!p) return nullptr;
  p->offset = Vec3{x, y, z};
  mat4_translate(x, y, z, &p->local);
  p->model = model;
  p->owner = from ? from->owner : nullptr;
  return p;
}

}  // namespace

PartNode* part_pool_slot(int32_t index) {
  return index >= 0 && index < PART_POOL_SIZE ? &s_parts.slots[index] : nullptr;
}

void part_pool_reset() {
  // Channels come from the heap: give them back before the slots are zeroed.
  for (PartNode& p : s_parts.slots) free_channels(&p);
  pool_reset(&s_parts);
}

PartNode* part_new() { return pool_take(&s_parts, part_in_use, part_init); }

// Children copy their owner from here. When the pool is full the controller keeps the root it had;
// otherwise the old root pointer is replaced without being released.
PartNode* part_new_root(WorldObject* obj) {
  PartNode* p = part_new();
  if (!p) return nullptr;
  p->owner = obj;
  if (obj && obj->controller) obj->controller->root = p;
  return p;
}

PartNode* part_add_child(PartNode* parent, Model* model, float x, float y, float z) {
  if (!parent) return nullptr;
  PartNode* p = new_linked(parent, model, x, y, z);
  if (!p) return nullptr;
  PartNode** link = &parent->child;
  while (*link) link = &(*link)->sibling;
  *link = p;
  return p;
}

// Stores the new part straight into the sibling link without walking the chain; part_add_last
// first walks to the last sibling, whose link is null.
PartNode* part_add_sibling(PartNode* part, Model* model, float x, float y, float z) {
  if (!part) return nullptr;
  PartNode* p = new_linked(part, model, x, y, z);
  if (p) part->sibling = p;
  return p;
}

PartNode* part_add_last(PartNode* parent, Model* model, float x, float y, float z) {
  if (!parent) return nullptr;
  if (!parent->child) return part_add_child(parent, model, x, y, z);
  PartNode* last = parent->child;
  while (last->sibling) last = last->sibling;
  return part_add_sibling(last, model, x, y, z);
}

void parts_attach_render(PartNode* part) {
  walk_below_and_after(part, [](PartNode* p) {
    // Hidden parts get no render node here. The hook's last argument tells it what the pointer is:
    // 1 for an emitter, 0 for a model.
    if (!(p->flags & PART_VISIBLE) || !g_world_hooks.part_attach_render) return;
    if (p->flags & PART_PARTICLES)
      g_world_hooks.part_attach_render(p, p->emitter, 1);
    else
      g_world_hooks.part_attach_render(p, p->model, 0);
  });
}

void parts_release_render(PartNode* part) { walk_below_and_after(part, free_node); }

void part_release_render(PartNode* part) {
  if (!part || !(part->flags & PART_VISIBLE) || (part->flags & PART_PARTICLES)) return;
  if ((part->flags & PART_LOD) && part->node) {
    Model* first = part->lod_models[0];
    Model* second = part->lod_models[1];
    free_model(first);
    // Both detail levels may share one model, which must be freed only once.
    if (second && second != first) free_model(second);
    part->lod_models[0] = part->lod_models[1] = nullptr;
  }
  free_node(part);
  // With the mark gone, a second call returns at the first test and parts_attach_render passes the
  // part over.
  part->flags &= ~(uint32_t)PART_VISIBLE;
}

// Gives back the part, everything below it and its later siblings. Pointers to them held
// elsewhere, such as the controller's root or a parent's link, are not cleared here.
void parts_release_all(PartNode* part, WorldObject* obj) {
  (void)obj;
  walk_below_and_after(part, [](PartNode* p) {
    if (p->flags & PART_PARTICLES) {
      p->flags &= ~(uint32_t)PART_VISIBLE;
      if (p->emitter && g_world_hooks.emitter_free) g_world_hooks.emitter_free(p->emitter);
      free_node(p);
    } else if ((p->flags & PART_VISIBLE) && (p->flags & PART_LOD) && p->node) {
      // The node shows the first detail model, which goes with it.
      Model* first = p->lod_models[0];
      p->node->model = first;
      free_model(first);
      p->lod_models[0] = nullptr;
      free_node(p);
    } else {
      free_node(p);
    }
    free_channels(p);
    p->flags &= ~(uint32_t)PART_IN_USE;
  });
}

// Counts how often part is linked in the tree, the top sibling chain included. A matching part is
// counted without searching below it.
int16_t part_tree_count(const PartNode* tree, const PartNode* part) {
  int16_t n = 0;
  for (const PartNode* p = tree; p; p = p->sibling) {
    if (p == part)
      n++;
    else if (p->child)
      n = (int16_t)(n + part_tree_count(p->child, part));
  }
  return n;
}

// Finds the link that points at part and returns the part holding it; out_link receives the link's
// address, so a caller can rewrite it. With children A then B under R, looking for A gives R and
// its child link, while B gives A and its sibling link. The top part itself has no link here and
// is not found. A null part matches the first empty link met.
PartNode* part_find_link(PartNode* tree, const PartNode* part, PartNode*** out_link) {
  for (PartNode* p = tree; p; p = p->sibling) {
    if (p->child == part) {
      if (out_link) *out_link = &p->child;
      return p;
    }
    if (p->child) {
      PartNode* found = part_find_link(p->child, part, out_link);
      if (found) return found;
    }
    if (p->sibling == part) {
      if (out_link) *out_link = &p->sibling;
      return p;
    }
  }
  return nullptr;
}

// For any child but the first this is the preceding sibling, as in part_find_link.
PartNode* part_find_parent(PartNode* tree, const PartNode* part) { return part_find_link(tree, part, nullptr); }

PartNode* obj_find_part_link(WorldObject* obj, const PartNode* part, PartNode*** out_link) {
  // Cleared first so that it is null whenever nothing is found, also for the root, which no part
  // links to.
  if (out_link) *out_link = nullptr;
  PartNode* root = obj && obj->controller ? obj->controller->root : nullptr;
  if (!root || part == root) return nullptr;
  return out_link ? part_find_link(root, part, out_link) : part_find_parent(root, part);
}

void part_tree_enable_collision(PartNode* part) {
  walk_below_and_after(part, [](PartNode* p) {
    if ((p->flags & PART_VISIBLE) && !(p->flags & PART_PARTICLES)) p->flags |= PART_COLLIDABLE;
  });
}

AnimChannel* anim_channel_new() { return static_cast<AnimChannel*>(mem_alloc(sizeof(AnimChannel))); }

AnimChannel* anim_channel_add(PartNode* part, uint8_t kind, int8_t slot) {
  // A slot outside the controller's table would read past it on every step.
  if (!part || slot < 0 || slot >= CTRL_SLOTS) return nullptr;
  AnimChannel* c = anim_channel_new();
  if (!c) return nullptr;
  c->kind = kind;
  c->slot = slot;
  // Appended at the end because channels are applied in list order, and a turn before a scale can
  // give another matrix than the reverse.
  AnimChannel** link = &part->channels;
  while (*link) link = &(*link)->next;
  *link = c;
  return c;
}

void anim_apply_channel(const ObjectController* controller, PartNode* part, const AnimChannel* channel,
                        const Mat4* saved_local) {
  // The slot is read as a number, and a missing controller or bad slot reads as 0. A slot holding
  // 30 on a mirrored part gives -30 for a move or turn; a switch is unaffected, since it only
  // tests for nonzero.
  intptr_t raw = controller && channel->slot >= 0 && channel->slot < CTRL_SLOTS ? controller->slot[channel->slot] : 0;
  // A mirrored part reads the value negated; the slot itself is left as it is.
  if (part->flags & PART_MIRRORED) raw = -raw;
  float v = (float)raw;
  Mat4* m = &part->local;
  switch (channel->kind) {
    case ANIM_MOVE_X: m->m[12] += v; break;
    case ANIM_MOVE_Y: m->m[13] += v; break;
    case ANIM_MOVE_Z: m->m[14] += v; break;
    case ANIM_SCALE: mat4_scale(v, m); break;
    case ANIM_SCALE_X: mat4_scale_x(v, m); break;
    case ANIM_SCALE_Y: mat4_scale_y(v, m); break;
    case ANIM_SCALE_Z: mat4_scale_z(v, m); break;
    // Replaces whatever earlier channels built with the matrix from before this step, so only
    // channels after it in the list still count.
    case ANIM_KEEP: *m = *saved_local; break;
    case ANIM_TURN_Y: mat4_rotate_y(v, m); break;
    case ANIM_TURN_X: mat4_rotate_x(v, m); break;
    case ANIM_TURN_Z: mat4_rotate_z(v, m); break;
    case ANIM_SWITCH:
      if (raw != 0)
        part->flags |= PART_SWITCHED;
      else
        part->flags &= ~(uint32_t)PART_SWITCHED;
      break;
    default: break;
  }
}

// A part without channels is left alone entirely, its offset velocity included.
void anim_update_part(const ObjectController* controller, PartNode* part) {
  if (!part || !part->channels) return;
  Mat4 saved = part->local;
  // Starting from identity makes slot values absolute: a turn slot held at 30 gives the same turn
  // each frame instead of adding up, unless an ANIM_KEEP channel brings the old matrix back.
  mat4_identity(&part->local);
  for (const AnimChannel* c = part->channels; c; c = c->next) anim_apply_channel(controller, part, c, &saved);
  float dt = g_frame_seconds;
  // The velocity is per second: 2 units over a frame of 0.05 seconds moves the offset by 0.1.
  Vec3 d{part->offset_velocity.x * dt, part->offset_velocity.y * dt, part->offset_velocity.z * dt};
  part->offset.x += d.x;
  part->offset.y += d.y;
  part->offset.z += d.z;
  mat4_translate(d.x, d.y, d.z, &part->local);
}

// Also steps the later siblings of the starting part. Each step writes only to its own part, so
// the order of the visits does not affect the result.
void anim_update_tree(const ObjectController* controller, PartNode* part) {
  if (!part) return;
  if (part->sibling) anim_update_tree(controller, part->sibling);
  if (part->child) anim_update_tree(controller, part->child);
  anim_update_part(controller, part);
}
