// The game's pseudo-random generators.
#include "gfx/random.h"

static uint32_t s_rand_state = 1;

uint32_t g_random_seed;

int32_t sw_rand_on(uint32_t* state) {
  *state = *state * 214013u + 2531011u;
  return (int32_t)((*state >> 16) & 0x7FFF);
}

int32_t sw_rand() { return sw_rand_on(&s_rand_state); }

void sw_srand(uint32_t seed) { s_rand_state = seed; }
uint32_t sw_rand_state() { return s_rand_state; }

// The state is incremented first; each of the 32 rounds feeds back bits 0, 1, 2, 4, 6
// and 31, shifts the state right with the feedback bit entering at bit 31, and shifts
// the new bit 0 into the result from the right (the first bit produced ends in bit 31).
uint32_t random_bits32() {
  uint32_t s = g_random_seed + 1;
  uint32_t result = 0;
  for (int i = 0; i < 32; i++) {
    uint32_t feedback = (s ^ (s >> 1) ^ (s >> 2) ^ (s >> 4) ^ (s >> 6) ^ (s >> 31)) & 1u;
    s = (s >> 1) | (feedback << 31);
    result = (result << 1) | (s & 1u);
  }
  g_random_seed = s;
  return result;
}
