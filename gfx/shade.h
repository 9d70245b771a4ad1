// The shade tables through which every translucent 2D effect mixes colours.
#pragma once

#include <cstdint>

// 16 tables x 16 levels (rows) x 256 palette entries. Applying level j of table t to a
// destination pixel d writes entry t * 4096 + j * 256 + d. Held flat, so that an index
// a * 256 + d with a source value a above 15 stays inside the 65,536 bytes.
struct ShadeTable {
  uint8_t entries[65536];
};
static_assert(sizeof(ShadeTable) == 65536);

constexpr uint32_t shade_index(uint32_t table, uint32_t level, uint32_t colour) {
  return table * 4096 + level * 256 + colour;
}

extern ShadeTable g_shade_table;  // the game's shade tables, built after the palette loads
