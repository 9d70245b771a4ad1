// World-state digests, the per-frame checks of endurance runs, and pool counts.
#include "world/digest.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gfx/random.h"
#include "script/hooks.h"
#include "world/event.h"
#include "world/msg.h"
#include "world/obj.h"
#include "world/part.h"

namespace {

// Reduces the simulated world to a few comparable values and tests it for broken invariants.
// world_digest walks both object lists and the message queue, feeding values through the mix
// helpers into world_digest_bytes; pointers go through the table s_pools, which must hold a pool
// before pointers into it can hash as tag and index. world_check first proves both lists sound
// with check_list, then relies on that to walk them again and to match bodies, controllers and
// parts to their objects. Its helpers share one Report, which keeps the first message. The pool
// counts read in-use flags alone, so they include objects on no list.
struct PoolRange {
  uint32_t tag;
  uintptr_t base;
  size_t stride;
  int32_t count;
};

constexpr int32_t DIGEST_POOLS = 16;
PoolRange s_pools[DIGEST_POOLS];
int32_t s_pool_count;
bool s_own_pools_added;

constexpr uint64_t FNV_PRIME = 0x100000001b3ull;
// A pool must not be registered under either token: record 0 of a pool tagged 0 would hash exactly
// like a null pointer.
constexpr uint32_t TAG_NULL = 0;
constexpr uint32_t TAG_FOREIGN = 0xFFFFFFFFu;  // a pointer into no known pool
// Values from 2^32 to 2^47 are taken for pointers: user-space addresses of this platform
// lie there, and numbers, floats and doubles stored in a payload word practically never do.
constexpr uint64_t POINTER_LOW = 1ull << 32;
constexpr uint64_t POINTER_HIGH = 1ull << 47;

// Runs at the first digest, not at startup, so pools registered earlier by other modules precede
// these seven in the table. That leaves the hash unchanged while ranges do not overlap, because
// the tag is hashed and the table position is not.
void add_own_pools() {
  if (s_own_pools_added) return;
  s_own_pools_added = true;
  world_digest_add_pool('O', obj_pool_slot(0), sizeof(WorldObject), OBJ_POOL_SIZE);
  world_digest_add_pool('B', body_pool_slot(0), sizeof(Body), BODY_POOL_SIZE);
  world_digest_add_pool('C', ctrl_pool_slot(0), sizeof(ObjectController), CTRL_POOL_SIZE);
  world_digest_add_pool('P', part_pool_slot(0), sizeof(PartNode), PART_POOL_SIZE);
  world_digest_add_pool('H', event_hook_pool_slot(0), sizeof(EventHook), HOOK_POOL_SIZE);
  world_digest_add_pool('S', &g_world_objects, sizeof(WorldObject), 1);
  world_digest_add_pool('s', &g_parked_objects, sizeof(WorldObject), 1);
}

template <typename T>
uint64_t mix(uint64_t h, const T& v) {
  return world_digest_bytes(h, &v, sizeof v);
}

// A pointer as (tag, index, offset), or the null or foreign token.
uint64_t mix_pointer(uint64_t h, uintptr_t p) {
  // A nonzero pointer starts out foreign and stays so unless a range claims it; for null the loop
  // does not run at all.
  uint32_t tag = p ? TAG_FOREIGN : TAG_NULL;
  uint32_t index = 0, offset = 0;
  for (int32_t i = 0; p && i < s_pool_count; i++) {
    const PoolRange& r = s_pools[i];
    // The end is exclusive. With stride 64 and count 10, base + 200 gives index 3 and offset 8,
    // while base + 640 is foreign.
    if (p < r.base || p >= r.base + r.stride * (size_t)r.count) continue;
    tag = r.tag;
    index = (uint32_t)((p - r.base) / r.stride);
    offset = (uint32_t)((p - r.base) % r.stride);
    break;
  }
  h = mix(h, tag);
  h = mix(h, index);
  return mix(h, offset);
}

// The object's own address goes in first, so the same objects in other slots or in another list
// order give another hash. A missing body or controller adds nothing.
uint64_t mix_object(uint64_t h, const WorldObject* o) {
  h = mix_pointer(h, reinterpret_cast<uintptr_t>(o));
  h = mix(h, o->flags);
  h = mix(h, o->system);
  if (const Body* b = o->body) {
    h = mix(h, b->position);
    h = mix(h, b->velocity);
    h = mix(h, b->matrix.m);
    h = mix(h, b->flags);
    h = mix(h, b->health);
    h = mix_pointer(h, reinterpret_cast<uintptr_t>(b->target));
  }
  if (const ObjectController* c = o->controller) {
    h = mix(h, c->flags);
    h = mix(h, c->role_bits);
  }
  return h;
}

// A payload word by word: pointer-looking words through mix_pointer, the rest as bytes.
uint64_t mix_payload(uint64_t h, const uint8_t* p, int32_t size) {
  // A 20-byte payload is taken as words at 0 and 8, then 4 tail bytes at 16. A pointer is
  // recognised only at a multiple of 8 from the payload's start; elsewhere its address bytes would
  // enter the hash.
  int32_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t w;
    memcpy(&w, p + i, sizeof w);
    h = w >= POINTER_LOW && w < POINTER_HIGH ? mix_pointer(h, (uintptr_t)w) : mix(h, w);
  }
  return world_digest_bytes(h, p + i, (size_t)(size - i));
}

bool finite(float v) { return std::isfinite(v); }
bool finite(double v) { return std::isfinite(v); }

}  // namespace

uint64_t world_digest_bytes(uint64_t hash, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // The xor comes before the multiply, which is what makes this FNV-1a; the product wraps modulo
  // 2^64. With size 0 the hash comes back unchanged, so empty data leaves no trace.
  for (size_t i = 0; i < size; i++) hash = (hash ^ p[i]) * FNV_PRIME;
  return hash;
}

bool world_digest_add_pool(uint32_t tag, const void* base, size_t stride, int32_t count) {
  // Also refuses a null base, a zero stride, by which mix_pointer would divide, and a count below
  // 1.
  if (s_pool_count >= DIGEST_POOLS || !base || stride == 0 || count <= 0) return false;
  s_pools[s_pool_count++] = PoolRange{tag, reinterpret_cast<uintptr_t>(base), stride, count};
  return true;
}

void world_digest(WorldDigest* out) {
  add_own_pools();
  *out = WorldDigest{};
  uint64_t h = WORLD_DIGEST_SEED;
  // The null test lets a list whose links were never set up count as empty.
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next, out->active++)
    h = mix_object(h, o);
  // Without this token, moving the first parked object to the end of the active list would leave
  // the byte sequence, and so the hash, the same.
  h = mix(h, TAG_FOREIGN);  // the lists' boundary
  for (WorldObject* o = g_parked_objects.next; o && o != &g_parked_objects; o = o->next, out->parked++)
    h = mix_object(h, o);
  out->objects = h;

  h = WORLD_DIGEST_SEED;
  for (int32_t at = 0; g_msg_buffer && at + MSG_HEADER_SIZE <= g_msg_write;) {
    MsgRecord r;
    memcpy(&r, g_msg_buffer + at, sizeof r);
    // The lower bound also guarantees that the walk advances; the upper one keeps the payload
    // inside the written part of the buffer.
    if (r.size < MSG_HEADER_SIZE || r.size > g_msg_write - at) break;  // a damaged buffer ends the walk
    // Deleted records are left out of hash and count, but the walk still has to step over them by
    // their size.
    if (r.recipient != MSG_DELETED) {
      h = mix(h, r.recipient);
      h = mix(h, r.sender);
      h = mix(h, r.due);
      h = mix(h, r.type);
      h = mix(h, r.size);
      h = mix_payload(h, g_msg_buffer + at + MSG_HEADER_SIZE, r.size - MSG_HEADER_SIZE);
      out->messages++;
    }
    // Records start at aligned offsets, so the size is rounded up: with an alignment of 8, a
    // record of 20 bytes moves the walk on by 24.
    at += (r.size + MSG_RECORD_ALIGN - 1) / MSG_RECORD_ALIGN * MSG_RECORD_ALIGN;
  }
  // The origin shift is part of the queue hash, so two runs that differ only in it show different
  // queue values and equal object values.
  h = mix(h, g_origin_shift);
  out->queue = h;
  out->origin_shift = g_origin_shift;
  // The generator states are reported beside the hashes and are in neither of them.
  out->rand_state = sw_rand_state();
  out->random_seed = g_random_seed;
}

int world_digest_format(const WorldDigest* d, char* buf, size_t size) {
  // Nine significant digits tell any two floats apart. A result of size or more means that the
  // line was cut short.
  return snprintf(buf, size,
                  "active %d parked %d messages %d origin %.9g %.9g %.9g rand %08x %08x objects %016llx "
                  "queue %016llx",
                  d->active, d->parked, d->messages, (double)d->origin_shift.x, (double)d->origin_shift.y,
                  (double)d->origin_shift.z, d->rand_state, d->random_seed, (unsigned long long)d->objects,
                  (unsigned long long)d->queue);
}

namespace {

// The first fault found, and whether one was.
struct Report {
  char* buf;
  size_t size;
  bool failed;
};

__attribute__((format(printf, 2, 3))) bool fail(Report* r, const char* format, ...) {
  // Later faults do not overwrite the first text. The constant false result lets a caller report
  // and leave in one statement.
  if (!r->failed && r->size) {
    va_list args;
    va_start(args, format);
    vsnprintf(r->buf, r->size, format, args);
    va_end(args);
  }
  r->failed = true;
  return false;
}

// The list sentinels lie outside the pool and so give -1, as does null.
int32_t slot_of(const WorldObject* o) {
  const WorldObject* first = obj_pool_slot(0);
  return o >= first && o < first + OBJ_POOL_SIZE ? (int32_t)(o - first) : -1;
}

bool object_finite(const WorldObject* o) {
  const Body* b = o->body;
  if (!b) return true;
  if (!finite(b->position.x) || !finite(b->position.y) || !finite(b->position.z)) return false;
  if (!finite(b->velocity.x) || !finite(b->velocity.y) || !finite(b->velocity.z)) return false;
  for (float v : b->matrix.m)
    if (!finite(v)) return false;
  return true;
}

// Walks a list both ways; marks its members in seen (an object slot index each).
bool check_list(Report* r, WorldObject* sentinel, const char* name, uint8_t* seen) {
  int32_t n = 0;
  WorldObject* prev = sentinel;
  for (WorldObject* o = sentinel->next; o != sentinel; prev = o, o = o->next) {
    // The order of the tests matters: null before any use of o, and the slot range before seen is
    // indexed. As both lists share seen, the repeat test also catches an object that is on both.
    if (!o) return fail(r, "the %s list ends in a null link after %d objects", name, n);
    int32_t slot = slot_of(o);
    if (slot < 0) return fail(r, "the %s list holds an object outside the pool", name);
    if (seen[slot]) return fail(r, "object #%d is twice on the lists (%s)", slot, name);
    if (o->prev != prev) return fail(r, "object #%d of the %s list has a wrong back link", slot, name);
    seen[slot] = 1;
    if (!(o->flags & OBJ_IN_USE)) return fail(r, "object #%d of the %s list is not in use", slot, name);
    if (!o->controller || !(o->controller->flags & CTRL_IN_USE))
      return fail(r, "object #%d of the %s list has no controller in use", slot, name);
    if (o->body && !(o->body->flags & BODY_IN_USE))
      return fail(r, "object #%d of the %s list has a body not in use", slot, name);
    if (!object_finite(o)) return fail(r, "object #%d of the %s list has a NaN or infinity in its state", slot, name);
    if (++n > OBJ_POOL_SIZE) return fail(r, "the %s list does not close", name);
  }
  // For an empty list prev is still the sentinel, which must then point back at itself.
  if (sentinel->prev != prev) return fail(r, "the %s list's sentinel has a wrong back link", name);
  return true;
}

}  // namespace

bool world_check(char* buf, size_t size, bool allow_unlinked) {
  Report r{buf, size, false};
  // With size 0 the buffer is not touched, so a caller may ask for the verdict alone.
  if (size) buf[0] = 0;
  uint8_t seen[OBJ_POOL_SIZE] = {};
  // This has to pass first: the loop below follows next with no null test and ends only at the
  // sentinel.
  if (!check_list(&r, &g_world_objects, "active", seen) || !check_list(&r, &g_parked_objects, "parked", seen))
    return false;
  // A marker resting on the sentinel means an empty tail section; then no object may carry the
  // tail flag.
  bool in_tail = false, marker_seen = g_world_tail_marker == &g_world_objects;
  for (WorldObject* o = g_world_objects.next; o != &g_world_objects; o = o->next) {
    if (o == g_world_tail_marker) in_tail = marker_seen = true;
    bool tail = (o->flags & OBJ_TAIL) != 0;
    if (tail != in_tail)
      return fail(&r, "object #%d: the tail flag is %s the marker", slot_of(o), tail ? "set before" : "missing after");
  }
  if (!marker_seen) return fail(&r, "the tail marker is not on the active list");
  // Bodies and controllers in use belong to a listed object (or, allowed, an unlinked one).
  uint8_t owned_body[BODY_POOL_SIZE] = {}, owned_ctrl[CTRL_POOL_SIZE] = {};
  // Goes over slots, not lists, to find objects in use that no list reaches. What they own is
  // marked as well, so with allow_unlinked their bodies and controllers do not count as stray.
  for (int32_t i = 0; i < OBJ_POOL_SIZE; i++) {
    WorldObject* o = obj_pool_slot(i);
    if (!(o->flags & OBJ_IN_USE)) continue;
    if (!seen[i] && !allow_unlinked) return fail(&r, "object #%d is in use on no list", i);
    if (o->body) {
      int32_t b = (int32_t)(o->body - body_pool_slot(0));
      if (b >= 0 && b < BODY_POOL_SIZE) owned_body[b] = 1;
    }
    if (o->controller) {
      int32_t c = (int32_t)(o->controller - ctrl_pool_slot(0));
      if (c >= 0 && c < CTRL_POOL_SIZE) owned_ctrl[c] = 1;
    }
  }
  for (int32_t i = 0; i < BODY_POOL_SIZE; i++)
    if ((body_pool_slot(i)->flags & BODY_IN_USE) && !owned_body[i])
      return fail(&r, "body %d is in use by no object", i);
  for (int32_t i = 0; i < CTRL_POOL_SIZE; i++)
    if ((ctrl_pool_slot(i)->flags & CTRL_IN_USE) && !owned_ctrl[i])
      return fail(&r, "controller %d is in use by no object", i);
  for (int32_t i = 0; i < PART_POOL_SIZE; i++) {
    PartNode* p = part_pool_slot(i);
    // A part in use that has no owner passes.
    if ((p->flags & PART_IN_USE) && p->owner && !(p->owner->flags & OBJ_IN_USE))
      return fail(&r, "part %d belongs to a freed object", i);
  }
  return true;
}

void world_pool_counts(WorldPoolCounts* out) {
  *out = WorldPoolCounts{};
  for (int32_t i = 0; i < OBJ_POOL_SIZE; i++) out->objects += (obj_pool_slot(i)->flags & OBJ_IN_USE) != 0;
  for (int32_t i = 0; i < BODY_POOL_SIZE; i++) out->bodies += (body_pool_slot(i)->flags & BODY_IN_USE) != 0;
  for (int32_t i = 0; i < CTRL_POOL_SIZE; i++) out->controllers += (ctrl_pool_slot(i)->flags & CTRL_IN_USE) != 0;
  for (int32_t i = 0; i < PART_POOL_SIZE; i++) out->parts += (part_pool_slot(i)->flags & PART_IN_USE) != 0;
  for (int32_t i = 0; i < HOOK_POOL_SIZE; i++) out->hooks += (event_hook_pool_slot(i)->flags & HOOK_IN_USE) != 0;
}
