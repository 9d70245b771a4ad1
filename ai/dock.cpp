// Docking: the attach-point lists, coupling, following, release and the formation links.
#include "ai/dock.h"

#include <cmath>

#include "ai/dock_tuning.h"
#include "ai/pilot.h"
#include "app/app.h"
#include "app/dbg.h"
#include "audio/sound.h"
#include "combat/contacts.h"
#include "ai/hooks.h"
#include "combat/hooks.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "script/sym.h"
#include "script/triggers.h"
#include "world/coll.h"
#include "world/event.h"
#include "world/flight.h"
#include "world/formation.h"
#include "world/hooks.h"
#include "world/movers.h"
#include "world/part.h"
#include "world/readouts.h"
#include "world/shipsys.h"
#include "world/step.h"

namespace {

// Callers read body and controller straight after this test, so both must be present as well as
// the in-use flag. A null object simply counts as not live.
bool live(const WorldObject* o) { return o && (o->flags & OBJ_IN_USE) && o->body && o->controller; }

// An object without a pilot yields null, so loops over its points run zero times and need no
// separate pilot test.
AttachPoint* first_point(const WorldObject* obj) {
  const AiPilot* p = obj_pilot(obj);
  return p ? p->attach_points : nullptr;
}

const char* pilot_name(const WorldObject* obj) {
  const AiPilot* p = obj_pilot(obj);
  return p ? p->name : nullptr;
}

// A craft without a pilot counts as undamaged here.
bool clamps_damaged(const WorldObject* obj) {
  const AiPilot* p = obj_pilot(obj);
  return p && (p->damaged_bits & DOCK_DAMAGE_CLAMPS);
}

// Needs a body. Without a flight model the thrust is 0, so dock_release compares such a craft as
// one that cannot push.
float main_thrust(const WorldObject* obj) {
  const FlightModel* fm = obj->body->flight_model;
  return fm ? fm->main_thrust : 0.0f;
}

void play_at(WorldObject* obj, int16_t id) {
  int32_t volume = 0, pan = 0;
  snd_position(obj, &volume, &pan);
  snd_play_id_varied(id, volume, 0, pan, 0, DOCK_SOUND_SPREAD);
}

void log_event(int16_t type, const char* a, const char* b) {
  if (g_world_hooks.log_event) g_world_hooks.log_event(type, a, b);
}

void director(WorldObject* subject, WorldObject* other, int16_t kind) {
  if (g_world_hooks.director_trigger) g_world_hooks.director_trigger(subject, other, kind);
}

// The craft let go is g_player_craft in every case, whichever side of the coupling the remote
// object is on.
void remote_release_player() {
  if (g_world_hooks.remote_release && g_player_craft) g_world_hooks.remote_release(g_player_craft);
}

// The mating turn shared by dock_point_matrix and dock_follow_update.
void mate_rotations(Mat4* m, const AttachPoint* own, const AttachPoint* partner) {
  // Starting from the leader's rotation, this turns to face along the partner point, makes a
  // half-turn, then undoes the own point's angles in reverse order. With all four angles 0 just
  // the half-turn about y remains, so the two +z axes face each other. Changing the order breaks
  // the match between the two points.
  mat4_rotate_y(partner->azimuth, m);
  mat4_rotate_x(partner->elevation, m);
  mat4_rotate_y(180.0f, m);
  mat4_rotate_x(-own->elevation, m);
  mat4_rotate_y(-own->azimuth, m);
}

void post_unlinked(WorldObject* obj, WorldObject* other) {
  // Each craft posts this to its own mailbox. The payload is the pointer to the former partner,
  // not the object.
  msg_post(obj->mailbox, obj->mailbox, DOCK_UNLINK_DELAY, MSG_UNLINKED, (int32_t)sizeof other, &other);
}

// Step 8 of the coupling: the craft of the point with the merge model keeps, the other is
// absorbed (it ends by its own MSG_DESTROY).
void merge(WorldObject* keeper, AttachPoint* keeper_point, WorldObject* absorbed, Model* model) {
  // If the player was controlling the absorbed craft, control moves to the keeper before the other
  // one ends, and it is then the keeper that the contacts forget.
  if (absorbed == g_controlled_object) {
    contacts_forget_object(keeper);
    g_controlled_object = keeper;
  } else {
    contacts_forget_object(absorbed);
  }
  if (keeper == g_systems_craft || absorbed == g_player_craft) {
    // The script symbol moves to the keeper, and the absorbed craft's back_link is cleared.
    // Without that, the scr_wait_remove below would act on a symbol that now stands for the
    // keeper.
    if (ScriptSymbol* link = absorbed->back_link) {
      link->value = reinterpret_cast<intptr_t>(keeper);
      keeper->back_link = link;
      absorbed->back_link = nullptr;
    }
    g_controlled_object = g_player_craft = keeper;
    // dock_release_pair restores a craft's functions from its own point. Overwriting the saved
    // pair here means that the keeper comes out of the coupling with the player's functions
    // instead of those it had before.
    keeper_point->saved_think = g_ai_hooks.beh_player;
    keeper_point->saved_move = obj_motion_update;
    for (ScriptSymbol* s : {g_sym_player, g_sym_player_b})
      if (s) s->value = reinterpret_cast<intptr_t>(keeper);
  }
  obj_set_model(keeper, model);
  if (absorbed->back_link) scr_wait_remove(absorbed->back_link);
  // The end is posted rather than carried out here because dock_couple goes on using both craft
  // after the merge.
  msg_post(absorbed->mailbox, absorbed->mailbox, 0, MSG_DESTROY, 0, nullptr);
}

void reset_point(AttachPoint* p) {
  // ATTACH_ENABLED stays as it was, so an enabled point can couple again after a release.
  p->flags &= ~(uint32_t)(ATTACH_COUPLED | ATTACH_FOLLOWER | ATTACH_RESERVED);
  p->saved_think = p->saved_move = nullptr;
  p->partner_point = nullptr;
  p->partner = nullptr;
}

// The point of the pair a point belongs to that a release leaves to obj.
AttachPoint* first_coupled(const WorldObject* obj) {
  // List order decides: with several couplings, dock_release lets go of the one whose point was
  // added first.
  for (AttachPoint* p = first_point(obj); p; p = p->next)
    if (p->flags & ATTACH_COUPLED) return p;
  return nullptr;
}

// A usable point for the pair choice: enabled, not coupled or reserved, with some kind.
bool pickable(const AttachPoint* p) {
  return (p->flags & ATTACH_ENABLED) && !(p->flags & (ATTACH_COUPLED | ATTACH_RESERVED)) && p->mask;
}

// The index-th point without clamping (null past the end).
AttachPoint* nth_point(const WorldObject* obj, int32_t index) {
  AttachPoint* p = first_point(obj);
  for (int32_t i = 0; p && i < index; i++) p = p->next;
  // A negative index takes no steps and would leave p on the first point, hence the test here.
  // Unlike dock_point_get, this lets -1 from dock_pick_pair mean "no point".
  return index >= 0 ? p : nullptr;
}

}  // namespace

float g_dock_alignment;

Vec3 dock_point_axis(const AttachPoint* p) {
  const Vec3 z{0.0f, 0.0f, 1.0f};
  Vec3 a, b;
  // The order matters. With an elevation of 90 the first turn lays +z along the y axis, and the
  // azimuth then has no effect, so the standard top point's 90/90 gives an axis along y.
  vec3_rotate_x_deg(&a, p->elevation, &z);
  vec3_rotate_y_deg(&b, p->azimuth, &a);
  return b;
}

// ---- The point list ------------------------------------------------------------------------

AttachPoint* dock_add_point(WorldObject* obj, uint32_t flags, uint32_t mask, float azimuth, float elevation,
                            intptr_t extra, float x, float y, float z, int16_t priority) {
  AiPilot* pilot = obj_pilot(obj);
  if (!pilot) return nullptr;
  AttachPoint* p = static_cast<AttachPoint*>(mem_alloc(sizeof(AttachPoint)));
  if (!p) return nullptr;
  p->position = Vec3{x * DOCK_ATTACH_SCALE, y * DOCK_ATTACH_SCALE, z * DOCK_ATTACH_SCALE};
  p->elevation = elevation;
  p->azimuth = azimuth;
  p->extra = extra;
  p->mask = mask;
  p->flags = flags;
  p->priority = priority;
  // New points go at the tail, so the indices of points already in the list do not shift.
  AttachPoint** at = &pilot->attach_points;
  while (*at) at = &(*at)->next;
  *at = p;
  // A craft without a root part yet still gets its point in the list; dock_hull_add_points can put
  // it into the hull later.
  if (obj->controller && obj->controller->root)
    coll_hull_add_point(obj->controller->root, p->position.x, p->position.y, p->position.z);
  return p;
}

void dock_add_standard_points(WorldObject* obj, int16_t kind) {
  // One angle serves as both azimuth and elevation. The priorities decide who follows: a tail
  // point (30) coupled to a nose point (50) makes the tail's craft the follower, and its hand-over
  // flag gives the nose's craft its control functions.
  auto add = [obj](uint32_t flags, uint32_t mask, float angle, const float* at, int16_t priority) {
    dock_add_point(obj, flags, mask, angle, angle, 0, at[0], at[1], at[2], priority);
  };
  switch (kind) {
    case 0:
      add(0, 255, 90.0f, DOCK_STD_TOP, 60);
      add(0, 1, 0.0f, DOCK_STD_NOSE, 50);
      break;
    case 2: add(ATTACH_HAND_OVER, 1, 0.0f, DOCK_STD_TAIL, 30); break;
    case 4: add(0, 255, 90.0f, DOCK_STD_TOP, 60); break;
    default: break;
  }
}

void dock_hull_add_points(WorldObject* obj) {
  if (!obj || !obj->controller || !obj->controller->root) return;
  for (AttachPoint* p = first_point(obj); p; p = p->next)
    coll_hull_add_point(obj->controller->root, p->position.x, p->position.y, p->position.z);
}

AttachPoint* dock_point_get(const WorldObject* obj, int32_t n) {
  AttachPoint* p = first_point(obj);
  for (int32_t i = 0; p && p->next && i < n; i++) p = p->next;
  return p;
}

int32_t dock_point_count(const WorldObject* obj) {
  int32_t n = 0;
  for (AttachPoint* p = first_point(obj); p; p = p->next) n++;
  return n;
}

AttachPoint* dock_point_enable(WorldObject* obj, int32_t n) {
  // The lookup clamps, so an n past the end enables the last point instead of failing.
  AttachPoint* p = dock_point_get(obj, n);
  if (p) p->flags |= ATTACH_ENABLED;
  return p;
}

AttachPoint* dock_point_disable(WorldObject* obj, int32_t n) {
  AttachPoint* p = dock_point_get(obj, n);
  // This blocks new couplings; one that already exists stays until it is released.
  if (p) p->flags &= ~(uint32_t)ATTACH_ENABLED;
  return p;
}

WorldObject* dock_partner(const WorldObject* obj, const WorldObject* other) {
  for (AttachPoint* p = first_point(obj); p; p = p->next) {
    if (!(p->flags & ATTACH_COUPLED)) continue;
    if (!other) return p->partner;
    if (p->partner == other) return p->partner;
  }
  return nullptr;
}

int bit_count(uint32_t bits) {
  int n = 0;
  // Each round clears the lowest set bit, so the loop runs once per set bit: 6 becomes 4, then 0,
  // giving 2.
  for (; bits; bits &= bits - 1) n++;
  return n;
}

void dock_free_points(AttachPoint** head) {
  if (!head) return;
  // A point still coupled lets go first, so that its partner keeps no pointer to it.
  for (AttachPoint* p = *head; p; p = p->next)
    if (p->flags & ATTACH_COUPLED) dock_release_pair(p);
  for (AttachPoint* p = *head; p;) {
    // The link is read before the point is freed.
    AttachPoint* next = p->next;
    mem_free(p);
    p = next;
  }
  *head = nullptr;
}

// ---- Coupling -------------------------------------------------------------------------------

uint8_t dock_try_couple(WorldObject* a, WorldObject* b) {
  // Reset on entry so that a call that measures no pair does not leave an earlier call's value
  // behind.
  g_dock_alignment = 0.0f;
  if (!live(a) || !live(b)) return 0;
  uint8_t coupled = 0;
  const Mat4& ma = a->body->matrix;
  const Mat4& mb = b->body->matrix;
  // The search stops at the first pair that couples, in list order, and does not look for the
  // closest or best aligned one.
  for (AttachPoint* pa = first_point(a); pa && !coupled; pa = pa->next) {
    Vec3 wa;
    mat4_transform_point(&ma, &pa->position, &wa);
    if (!dbg_float_ok(wa.x)) continue;
    for (AttachPoint* pb = first_point(b); pb && !coupled; pb = pb->next) {
      // ATTACH_ENABLED is not tested here but in dock_couple, so a pair with a disabled point can
      // still set g_dock_alignment.
      if (!(pa->mask & pb->mask) || ((pa->flags | pb->flags) & ATTACH_COUPLED)) continue;
      Vec3 wb;
      mat4_transform_point(&mb, &pb->position, &wb);
      if (!dbg_float_ok(wb.x)) continue;
      const Vec3 d{wb.x - wa.x, wb.y - wa.y, wb.z - wa.z};
      // Written as a negated "less than" so that a NaN distance is rejected too.
      if (!(vec3_length(&d) < DOCK_K_DIST)) continue;
      Mat4 m;
      // Alignment is measured as if a were to mate with b as the leader; which craft really
      // follows is settled later by priority in dock_couple.
      dock_point_matrix(&m, &mb, pa, pb);
      const float al = dock_alignment(&ma, &m);
      g_dock_alignment = al;
      if (al > DOCK_K_ALIGN) {
        // A refusal leaves coupled at 0 and the search goes on to the next pair.
        coupled = dock_couple(a, b, pa, pb, 0);
        if (coupled) play_at(a, DOCK_SOUND_COUPLE);
      }
    }
  }
  return coupled;
}

uint8_t dock_couple(WorldObject* a, WorldObject* b, AttachPoint* pa, AttachPoint* pb, int16_t bias) {
  // All refusals come before the first change, so a 0 result leaves both craft and both points
  // untouched. Once linked, pa->priority + bias is compared with pb->priority: 50 against 30 makes
  // b follow, 60 against 60 makes a follow, and a bias of 1 would turn that tie round.
  if (!live(a) || !live(b) || a == b || !pa || !pb) return 0;
  if (clamps_damaged(a) || clamps_damaged(b)) return 0;
  if (!(pa->mask & pb->mask) || !(pa->flags & ATTACH_ENABLED) || !(pb->flags & ATTACH_ENABLED)) return 0;
  // A point couples once: linking a coupled point again would leave its old partner
  // pointing at it.
  if ((pa->flags | pb->flags) & ATTACH_COUPLED) return 0;
  if ((a == g_player_craft && b == g_remote_object) || (b == g_player_craft && a == g_remote_object))
    remote_release_player();
  // Both craft are live here, so a match with g_controlled_object also shows that it is not null.
  if ((a == g_controlled_object || b == g_controlled_object) && g_controlled_object->body)
    g_controlled_object->body->flags &= ~(uint32_t)BODY_AUTOPILOT;
  // Link both points.
  pa->saved_think = a->think_fn;
  // The functions are saved before the follower and hand-over steps replace them;
  // dock_release_pair puts these back.
  pa->saved_move = a->move_fn;
  pa->partner_point = pb;
  pa->partner = b;
  pb->saved_think = b->think_fn;
  pb->saved_move = b->move_fn;
  pb->partner_point = pa;
  pb->partner = a;
  // Both flags must be set before the placement further down, because dock_follow_update returns
  // early for a point that is not coupled.
  pa->flags |= ATTACH_COUPLED;
  pb->flags |= ATTACH_COUPLED;
  // The lower priority follows; a tie makes a follow.
  if (pa->priority + bias > pb->priority)
    dock_set_follower(b, pb);
  else
    dock_set_follower(a, pa);
  a->controller->owner = b;
  b->controller->owner = a;
  // Hand-over of the control functions.
  if (pb->flags & ATTACH_HAND_OVER) {
    // The saved functions are used, not b's current ones, because b's move_fn may already be
    // dock_follow_update. If both points hand over, the two craft thereby swap their original
    // functions. When b is the player's craft, control moves to a while g_player_craft stays b.
    a->think_fn = pb->saved_think;
    a->move_fn = pb->saved_move;
    if (b == g_player_craft) g_controlled_object = a;
  }
  if (pa->flags & ATTACH_HAND_OVER) {
    b->think_fn = pa->saved_think;
    b->move_fn = pa->saved_move;
    if (a == g_player_craft) g_controlled_object = b;
  }
  if (pb->merge_model)
    merge(b, pb, a, pb->merge_model);
  else if (pa->merge_model)
    merge(a, pa, b, pa->merge_model);
  // The follower is placed within this call, and render_matrix is updated with it so that it does
  // not keep the pose from before coupling. The test is on move_fn, since a hand-over may have
  // replaced the follower's move function.
  for (WorldObject* o : {a, b}) {
    if (o->move_fn == dock_follow_update) {
      dock_follow_update(o);
      o->controller->render_matrix = o->body->matrix;
    }
  }
  dbg_float_ok(a->body->matrix.m[12]);
  dbg_float_ok(b->body->matrix.m[12]);
  log_event(LOG_EVENT_DOCK, pilot_name(a), pilot_name(b));
  // A point that ends its craft on coupling: the craft posts its own end, so that the
  // collision pass that called us never meets a freed object.
  if (pa->flags & (ATTACH_ENDS_A | ATTACH_ENDS_B)) msg_post(a->mailbox, a->mailbox, 0, MSG_DESTROY, 0, nullptr);
  if (pb->flags & (ATTACH_ENDS_A | ATTACH_ENDS_B)) msg_post(b->mailbox, b->mailbox, 0, MSG_DESTROY, 0, nullptr);
  return 255;
}

void dock_point_matrix(Mat4* out, const Mat4* leader, const AttachPoint* own, const AttachPoint* partner) {
  *out = *leader;
  // These are the same turns that dock_follow_update applies, so the orientation tested or steered
  // for is the one a follower is given.
  mate_rotations(out, own, partner);
  dbg_float_ok(out->m[0]);
  dbg_float_ok(out->m[10]);
}

float dock_alignment(const Mat4* a, const Mat4* b) {
  auto dot = [a, b](int col) {
    return a->m[4 * col] * b->m[4 * col] + a->m[4 * col + 1] * b->m[4 * col + 1] +
           a->m[4 * col + 2] * b->m[4 * col + 2];
  };
  // The x and y axes count by absolute value, so a half-turn of roll scores like a perfect match,
  // while z must point the same way. Equal rotations give a dot sum of 3, a half-turn about z also
  // 3 (1 + 1 + 1), but a half-turn about y gives 1 (1 + 1 - 1).
  return (std::fabs(dot(0)) + std::fabs(dot(1)) + dot(2) - DOCK_K_AL0) / DOCK_K_AL1;
}

void dock_pick_pair(WorldObject* a, WorldObject* b, int16_t* ia, int16_t* ib) {
  // On this early return the caller's indices stay as they were given.
  if (!a || !b || !obj_pilot(a) || !obj_pilot(b) || !ia || !ib) return;
  // Two indices of 0 or more are a request for that exact pair. If either point is unusable, both
  // indices are dropped and the search below chooses afresh.
  if (*ia >= 0 && *ib >= 0) {
    AttachPoint* pa = nth_point(a, *ia);
    AttachPoint* pb = nth_point(b, *ib);
    constexpr uint32_t BUSY = ATTACH_COUPLED | ATTACH_RESERVED;
    if (!pa || !(pa->flags & ATTACH_ENABLED) || (pa->flags & BUSY)) *ia = -1;
    if (!pb || !(pb->flags & ATTACH_ENABLED) || (pb->flags & BUSY)) *ib = -1;
    if (*ia >= 0 && *ib >= 0) {
      pa->flags |= ATTACH_RESERVED;
      pb->flags |= ATTACH_RESERVED;
      return;
    }
  }
  *ia = *ib = -1;
  // 64 is the largest possible sum of two 32-bit counts. The pair with the fewest kind bits wins,
  // which keeps versatile points free: masks 1 and 1 (sum 2) beat 255 and 1 (sum 9). A tie keeps
  // the earlier pair, since the comparison is strict.
  int best = 64;
  AttachPoint *ba = nullptr, *bb = nullptr;
  int16_t i = 0;
  for (AttachPoint* pa = first_point(a); pa; pa = pa->next, i++) {
    if (!pickable(pa)) continue;
    int16_t j = 0;
    for (AttachPoint* pb = first_point(b); pb; pb = pb->next, j++) {
      if (!pickable(pb)) continue;
      const int s = bit_count(pa->mask) + bit_count(pb->mask);
      if (s < best) {
        best = s;
        *ia = i;
        *ib = j;
        ba = pa;
        bb = pb;
      }
    }
  }
  // Reserving waits until the search is over, because pickable rejects reserved points. The flag
  // then stays until dock_clear_reservations or a release of the point.
  if (ba && bb) {
    ba->flags |= ATTACH_RESERVED;
    bb->flags |= ATTACH_RESERVED;
  }
}

uint8_t dock_points_free(const WorldObject* a, const WorldObject* b, int32_t ia, int32_t ib) {
  const AttachPoint* pa = nth_point(a, ia);
  const AttachPoint* pb = nth_point(b, ib);
  // ATTACH_RESERVED is deliberately left out of the test: a pair that dock_pick_pair has just
  // reserved still counts as free.
  auto free_point = [](const AttachPoint* p) {
    return p && (p->flags & ATTACH_ENABLED) && !(p->flags & (ATTACH_COUPLED | ATTACH_FOLLOWER));
  };
  return free_point(pa) && free_point(pb) ? 255 : 0;
}

void dock_clear_reservations(WorldObject* a, WorldObject* b) {
  // This drops every reservation on both craft, including one made for an approach by a third
  // craft.
  for (WorldObject* o : {a, b})
    for (AttachPoint* p = first_point(o); p; p = p->next) p->flags &= ~(uint32_t)ATTACH_RESERVED;
}

// ---- Following and release ----------------------------------------------------------------------

void dock_set_follower(WorldObject* obj, AttachPoint* point) {
  // The point must belong to obj, and obj's own move function must have been saved already, as
  // dock_couple does, because it is overwritten here.
  point->flags |= ATTACH_FOLLOWER;
  obj->move_fn = dock_follow_update;
  obj->controller->slot[0] = reinterpret_cast<intptr_t>(point);
}

void dock_follow_update(WorldObject* obj) {
  if (!live(obj)) return;
  // If the slot is empty or the coupling is gone, the craft is left where it is for this call.
  const AttachPoint* p = reinterpret_cast<const AttachPoint*>(obj->controller->slot[0]);
  if (!p || !(p->flags & ATTACH_COUPLED) || !p->partner_point) return;
  WorldObject* leader = p->partner;
  const AttachPoint* q = p->partner_point;
  if (!live(leader)) return;
  Body* b = obj->body;
  const Body* lb = leader->body;
  // Set again on each move while the controlled craft follows; dock_release_pair clears it.
  if (obj == g_controlled_object) g_docked_carrier = leader;
  const WorldObject* c = g_controlled_object;
  // When the controlled craft rides on this leader, the follower is made to ride it too, with zero
  // velocity; otherwise it copies the leader's velocity and speed.
  if (c && c->body && (c->body->flags & BODY_RIDES) && c->body->orbit_body == leader) {
    b->velocity = Vec3{0.0f, 0.0f, 0.0f};
    b->speed = 0.0f;
    b->flags |= BODY_RIDES;
    b->orbit_body = leader;
  } else {
    b->velocity = lb->velocity;
    b->speed = lb->speed;
  }
  b->matrix = lb->matrix;
  Vec3 at;
  mat4_rotate_dir(&at, &q->position, &lb->matrix);
  // The position is the leader's, plus its point turned by the leader's rotation, minus the own
  // point turned by the new rotation. With an unrotated leader at z 0, its point at z -5 with
  // azimuth 180 and an own point at z 5 with both angles 0, the craft lands at z -10 and both
  // points meet at -5. The sum is kept in double and rounded to float just for the matrix.
  Vec3d pos{lb->position.x + at.x, lb->position.y + at.y, lb->position.z + at.z};
  // The mating turn must come before the own point is rotated below, as that offset depends on the
  // finished matrix.
  mate_rotations(&b->matrix, p, q);
  Vec3 own;
  mat4_rotate_dir(&own, &p->position, &b->matrix);
  pos.x -= own.x;
  pos.y -= own.y;
  pos.z -= own.z;
  b->position = pos;
  b->matrix.m[12] = (float)pos.x;
  b->matrix.m[13] = (float)pos.y;
  b->matrix.m[14] = (float)pos.z;
  intptr_t& countdown = obj->controller->slot[SLOT_ANIM_COUNTDOWN];
  // The last step can carry the countdown below 0, where it then stays.
  if (countdown > 0) countdown -= (intptr_t)((float)g_frame_ticks * DOCK_K_TICK);
  dbg_float_ok(b->matrix.m[12]);
  dbg_float_ok(b->matrix.m[0]);
  if ((lb->flags & BODY_DRIVE) && obj == g_controlled_object) g_drive_stretch_on = 255;
}

void dock_release_pair(AttachPoint* point) {
  if (!point || !(point->flags & ATTACH_COUPLED) || !point->partner_point) return;
  // f is the follower's point and o the leader's, whichever of the two was passed in.
  AttachPoint* f = (point->flags & ATTACH_FOLLOWER) ? point : point->partner_point;
  AttachPoint* o = f == point ? point->partner_point : point;
  // Each point stores the other craft as its partner, so the follower's point leads to the leader
  // and the other way round.
  WorldObject* leader = f->partner;
  WorldObject* follower = o->partner;
  // A craft that is no longer live is skipped, but both points are still reset at the end, so
  // neither keeps a pointer to the other.
  if (live(leader)) {
    leader->think_fn = o->saved_think;
    leader->move_fn = o->saved_move;
  }
  if (live(follower)) {
    follower->think_fn = f->saved_think;
    follower->move_fn = f->saved_move;
    // The follower starts with the leader's velocity, so the pair drifts on together unless
    // dock_release adds a push.
    if (live(leader)) follower->body->velocity = leader->body->velocity;
    // The slot is cleared just when it still holds this point, so a value stored there since is
    // kept.
    if (follower->controller->slot[0] == reinterpret_cast<intptr_t>(f)) follower->controller->slot[0] = 0;
  }
  if (leader == g_player_craft && follower == g_controlled_object)
    g_controlled_object = g_player_craft;
  else if (follower == g_player_craft && leader == g_controlled_object)
    g_controlled_object = g_player_craft;
  // The HUD's docked read-out ends with the coupling.
  if (g_docked_carrier == leader && (follower == g_controlled_object || follower == g_player_craft))
    g_docked_carrier = nullptr;
  // The resets come last because the partners and saved functions are read from these points
  // above.
  reset_point(f);
  reset_point(o);
}

void dock_release(WorldObject* obj) {
  AttachPoint* p = first_coupled(obj);
  if (!p || !live(obj)) return;
  // Partner and partner point are copied first, since dock_release_pair clears them in the point.
  WorldObject* partner = p->partner;
  AttachPoint* q = p->partner_point;
  // Damaged clamps on either craft keep the pair coupled. dock_release_pair and dock_release_all
  // make no such test, so an ending craft still lets go.
  if (clamps_damaged(obj) || clamps_damaged(partner)) return;
  if (obj == g_remote_object || partner == g_remote_object) remote_release_player();
  dock_release_pair(p);
  // With the partner gone the uncoupling stands, but there is no push, message, log entry or
  // event.
  if (!live(partner) || !q) return;
  // The craft with more main thrust is the one pushed; on a tie it is obj.
  const bool partner_moves = main_thrust(obj) < main_thrust(partner);
  WorldObject* mover = partner_moves ? partner : obj;
  WorldObject* stayer = partner_moves ? obj : partner;
  const AttachPoint* own = partner_moves ? q : p;
  const Vec3 axis = dock_point_axis(own);
  Vec3 u;
  mat4_rotate_dir(&u, &axis, &mover->body->matrix);
  // The push shrinks as the radius of the craft left behind grows. A value under the minimum,
  // negative ones included, is replaced by the floor so that the two still part.
  float k = main_thrust(mover) - stayer->body->radius / DOCK_K_REL;
  if (k < DOCK_K_REL_MIN) k = DOCK_PUSH_FLOOR;
  Vec3& v = mover->body->velocity;
  // The point's outward axis faces the partner, so the push is subtracted. It adds to the velocity
  // the craft already has, which for a former follower is the leader's.
  v = Vec3{v.x - k * u.x, v.y - k * u.y, v.z - k * u.z};
  post_unlinked(obj, partner);
  post_unlinked(partner, obj);
  log_event(LOG_EVENT_UNDOCK, pilot_name(obj), nullptr);
  obj_fire_event(obj, EVT_RELEASED, nullptr);
  director(obj, partner, DOCK_DIRECTOR_RELEASE);
  if (obj == g_controlled_object) play_at(obj, DOCK_SOUND_RELEASE);
}

void dock_release_all(WorldObject* obj) {
  for (AttachPoint* p = first_point(obj); p; p = p->next) {
    // A release resets the point but keeps its next link, so the walk can go on.
    if (p->flags & ATTACH_COUPLED) dock_release_pair(p);
    p->flags &= ~(uint32_t)ATTACH_MARK;
  }
}

void dock_notify_partners(WorldObject* obj, int32_t n) {
  if (!obj_pilot(obj)) return;
  // Uncoupled points have a null partner and are passed over by the live test below.
  const intptr_t payload = -(intptr_t)n;
  for (AttachPoint* p = first_point(obj); p; p = p->next)
    if (live(p->partner))
      msg_post(obj->mailbox, p->partner->mailbox, DOCK_JUMP_DELAY, MSG_JUMP_OUT, (int32_t)sizeof payload, &payload);
}

void dock_link_three(WorldObject* a, WorldObject* b, WorldObject* tug) {
  // This link uses no attach points and saves no earlier functions, so dock_release neither finds
  // nor undoes it.
  if (!live(a) || !live(b) || !live(tug)) return;
  tug->think_fn = beh_tow;
  tug->move_fn = beh_turn_by_rates;
  ctrl_set_slot_object(tug->controller, FORMATION_SLOT_FRONT, a);
  ctrl_set_slot_object(tug->controller, FORMATION_SLOT_BACK, b);
  for (WorldObject* o : {a, b}) {
    o->move_fn = beh_dock;
    o->controller->owner = tug;
    ctrl_set_slot_object(o->controller, FORMATION_SLOT_CARRIER, tug);
  }
}

void dock_link_pair(WorldObject* a, WorldObject* b) {
  if (!live(a) || !live(b)) return;
  // Just b gets a new move function; a flies on as before. The distance slot holds a plain number,
  // while the anchor slot holds an object.
  b->move_fn = beh_keep_distance;
  a->controller->owner = b;
  b->controller->owner = a;
  a->controller->linked = b;
  ctrl_set_slot_object(b->controller, FORMATION_SLOT_ANCHOR, a);
  b->controller->slot[FORMATION_SLOT_DISTANCE] = FORMATION_PAIR_DISTANCE;
}

// ---- Hooks ----------------------------------------------------------------------------------

void dock_register_hooks() {
  WorldHooks& h = g_world_hooks;
  h.dock_release_all = dock_release_all;
  h.dock_couple_first_points = [](WorldObject* obj, WorldObject* partner) {
    // Point 0 of each craft is enabled first because dock_couple refuses disabled points. The
    // points stay enabled even if the coupling is refused.
    AttachPoint* a = dock_point_enable(obj, 0);
    AttachPoint* b = dock_point_enable(partner, 0);
    if (a && b) dock_couple(obj, partner, a, b, 0);
  };
  h.dock_coupled_partner = [](WorldObject* obj) { return dock_partner(obj, nullptr); };
  h.attach_partners = [](WorldObject* obj, WorldObject** out, int32_t max) {
    int32_t n = 0;
    for (; n < max; n++) {
      // The count is tested first because dock_point_get clamps and would otherwise repeat the
      // last point up to max. Uncoupled points write null, so out keeps the list's indices.
      const AttachPoint* p = n < dock_point_count(obj) ? dock_point_get(obj, n) : nullptr;
      if (!p) break;
      out[n] = (p->flags & ATTACH_COUPLED) ? p->partner : nullptr;
    }
    return n;
  };
  h.dock_release = dock_release;
  h.dock_point_enable = [](WorldObject* obj, intptr_t n) { dock_point_enable(obj, (int32_t)n); };
  h.dock_notify_partners = dock_notify_partners;
  h.dock_follow_update = dock_follow_update;
  h.dock_try_couple = [](WorldObject* a, WorldObject* b) { return dock_try_couple(a, b) != 0; };
  g_scr_hooks.dock_partner = [](WorldObject* a, WorldObject* b) { return dock_partner(a, b); };
  g_scene_hooks.dock_hull_add_points = dock_hull_add_points;
  g_scene_hooks.docked_carrier = [](WorldObject* obj) {
    // The answer is null for a leader, since just a craft moved by dock_follow_update has a
    // carrier.
    return obj && obj->move_fn == dock_follow_update ? dock_partner(obj, nullptr) : nullptr;
  };
}
