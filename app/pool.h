// Fixed record pools. Every record type has a static array of slots and a cursor on the
// slot handed out last. Allocation searches cyclically from the slot after the cursor
// and never examines the cursor's own slot, so at most (slots - 1) are tried; the slot
// it takes is zero-filled (unless the pool says otherwise), marked in use by the pool's
// own initialiser, and becomes the cursor. A full pool traps (unless the pool says
// otherwise) and gives null. Records go back by clearing their in-use bit.
//
// Each pool is declared beside its record, in the module that owns the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/dbg.h"

enum PoolOptions : uint32_t {
  POOL_ZERO_FILL = 1,       // fill the slot with zeros before the initialiser runs
  POOL_TRAP_WHEN_FULL = 2,  // call the debug trap when no slot is free
  POOL_STANDARD = POOL_ZERO_FILL | POOL_TRAP_WHEN_FULL,
};

// The search on its own: the index of the first free slot after the cursor, or -1.
// in_use(context, index) tells whether slot index is taken.
int pool_search(uint32_t cursor, uint32_t count, bool (*in_use)(const void* context, uint32_t index),
                const void* context);

template <typename T, uint32_t N>
struct RecordPool {
  T slots[N];
  uint32_t cursor;
};

// Takes a slot: in_use tests a record, init marks it in use and stores the initial values.
template <typename T, uint32_t N>
T* pool_take(RecordPool<T, N>* pool, bool (*in_use)(const T*), void (*init)(T*), uint32_t options = POOL_STANDARD) {
  struct Ctx {
    const RecordPool<T, N>* pool;
    bool (*in_use)(const T*);
  } ctx{pool, in_use};
  int i = pool_search(pool->cursor, N,
                      [](const void* c, uint32_t index) {
                        const Ctx* x = static_cast<const Ctx*>(c);
                        return x->in_use(&x->pool->slots[index]);
                      },
                      &ctx);
  if (i < 0) {
    if (options & POOL_TRAP_WHEN_FULL) dbg_break();
    return nullptr;
  }
  pool->cursor = (uint32_t)i;
  T* rec = &pool->slots[i];
  if (options & POOL_ZERO_FILL) memset((void*)rec, 0, sizeof(T));
  init(rec);
  return rec;
}

// Zero-fills every slot and puts the cursor on slot 0: the next allocation takes slot 1.
template <typename T, uint32_t N>
void pool_reset(RecordPool<T, N>* pool) {
  memset((void*)pool->slots, 0, sizeof pool->slots);
  pool->cursor = 0;
}

template <typename T, uint32_t N>
uint32_t pool_index(const RecordPool<T, N>* pool, const T* rec) {
  return (uint32_t)(rec - pool->slots);
}
