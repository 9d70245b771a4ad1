// World-state digests and checks: a 64-bit hash of the state the simulation carries
// from one frame to the next, so that two runs can be compared at intervals and a
// divergence found at the first interval where it shows; and the checks an endurance
// run makes every frame (the list invariants, the pool counts, no NaN).
//
// The digest hashes values, never addresses: a pointer to a record of a known pool is
// hashed as its pool and index, so a run hashes the same whatever the address layout
// (address-space randomisation, another build configuration).
#pragma once

#include <cstddef>
#include <cstdint>

#include "math/vec.h"

struct WorldDigest {
  uint64_t objects;  // every active and then every parked object, in list order
  uint64_t queue;    // the live records of the message queue, in posting order
  int32_t active, parked, messages;
  Vec3 origin_shift;
  uint32_t rand_state, random_seed;  // the two generators
};

// FNV-1a over bytes, from a running hash (WORLD_DIGEST_SEED to start).
constexpr uint64_t WORLD_DIGEST_SEED = 0xcbf29ce484222325ull;
uint64_t world_digest_bytes(uint64_t hash, const void* data, size_t size);

// Makes the records of a pool hash as (tag, index, offset in the record) wherever a
// pointer to one of them is met. The world's own pools (objects, bodies, controllers,
// parts, event hooks) are known without this; the modules above add theirs. A pointer
// into no known pool hashes as one fixed token. Returns false when the table is full.
bool world_digest_add_pool(uint32_t tag, const void* base, size_t stride, int32_t count);

// The digest of the world as it stands: for each object its pool slot, flags and star
// system; of its body the position, velocity, matrix, flags, health and target; of its
// controller the flags and role bits; then the message queue and the origin shift.
void world_digest(WorldDigest* out);
// The one-line form written to digest logs (no newline): the counts, the origin shift,
// the generators and the two hashes. Returns what snprintf returns.
int world_digest_format(const WorldDigest* d, char* buf, size_t size);

// Empty (buf[0] = 0, true) when every invariant holds; otherwise false with what is
// broken first in buf: both lists circular and doubly linked with in-use members whose
// controller and body are in use, no object on both lists, the tail section after the
// ordinary one with the marker on its first object, every object slot in use on a list
// (unless allow_unlinked), every body and controller in use owned by a listed object,
// every part in use owned by an object in use, and no NaN or infinity in a position,
// velocity or matrix of a listed object.
bool world_check(char* buf, size_t size, bool allow_unlinked = false);

// Records in use in the world's pools.
struct WorldPoolCounts {
  int32_t objects, bodies, controllers, parts, hooks;
};
void world_pool_counts(WorldPoolCounts* out);
