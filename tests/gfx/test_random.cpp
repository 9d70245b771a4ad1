// The game's generators: the general one must give the same numbers on every C library.
#include <gtest/gtest.h>

#include <algorithm>

#include "gfx/random.h"

TEST(GameRandom, StartsAtSeedOneAndRepeatsAfterReseed) {
  // The well-known first values of this generator from state 1.
  const int32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  sw_srand(1);
  for (int32_t v : expected) EXPECT_EQ(sw_rand(), v);
  sw_srand(1);
  EXPECT_EQ(sw_rand(), 41);
}

TEST(GameRandom, StaysInFifteenBits) {
  sw_srand(0x9E3779B9u);
  int32_t lo = 32767, hi = 0;
  for (int i = 0; i < 100000; i++) {
    int32_t v = sw_rand();
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 32767);
}

// Results and states worked out bit by bit from the rule (increment; 32 rounds of the
// feedback of bits 0, 1, 2, 4, 6 and 31 entering at bit 31, the new bit 0 shifted into the
// result), two calls from each seed.
TEST(WorldRandomBits, GivesTheRulesBitPatterns) {
  struct Case {
    uint32_t seed, first, state, second, state2;
  } cases[] = {
      {0x00000000u, 0x00000001u, 0x3BFFFFFFu, 0x00000078u, 0x1A100000u},
      {0x00000001u, 0x80000001u, 0x4C000001u, 0x80000065u, 0x98500001u},
      {0xDEADBEEFu, 0x1EFB6AF7u, 0x3C40211Fu, 0x09080478u, 0xDDC316DAu},
      {0xFFFFFFFFu, 0x00000000u, 0x00000000u, 0x00000001u, 0x3BFFFFFFu},
  };
  for (const Case& c : cases) {
    g_random_seed = c.seed;
    EXPECT_EQ(random_bits32(), c.first) << std::hex << c.seed;
    EXPECT_EQ(g_random_seed, c.state) << std::hex << c.seed;
    EXPECT_EQ(random_bits32(), c.second) << std::hex << c.seed;
    EXPECT_EQ(g_random_seed, c.state2) << std::hex << c.seed;
  }
}

// After 32 right shifts the result holds the state's bits 1..31 (after the increment) in
// reverse order, bit 1 first in bit 31, and last the first feedback bit, which the final
// state also holds in bit 0.
TEST(WorldRandomBits, ShiftsOutTheIncrementedStateInOrder) {
  for (uint32_t seed : {0u, 1u, 0x80000000u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
    g_random_seed = seed;
    uint32_t t = seed + 1;
    uint32_t result = random_bits32();
    for (int i = 1; i < 32; i++) EXPECT_EQ((result >> (32 - i)) & 1u, (t >> i) & 1u) << seed << " bit " << i;
    uint32_t first_feedback = (t ^ (t >> 1) ^ (t >> 2) ^ (t >> 4) ^ (t >> 6) ^ (t >> 31)) & 1u;
    EXPECT_EQ(result & 1u, first_feedback) << seed;
    EXPECT_EQ(g_random_seed & 1u, first_feedback) << seed;
  }
}
