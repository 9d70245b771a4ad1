// The search that every record pool shares.
#include "app/pool.h"

int pool_search(uint32_t cursor, uint32_t count, bool (*in_use)(const void* context, uint32_t index),
                const void* context) {
  if (count == 0) return -1;
  cursor %= count;
  for (uint32_t i = (cursor + 1) % count; i != cursor; i = (i + 1) % count) {
    if (!in_use(context, i)) return (int)i;
  }
  return -1;
}
