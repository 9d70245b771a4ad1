// The game's pseudo-random generators. Both are defined here so that a run draws the
// same numbers on any C library; neither replaces the C library's rand.
#pragma once

#include <cstdint>

// The game's general generator: state x := x * 214013 + 2531011 (mod 2^32), each draw
// returning bits 16..30 of the new state (0..32767). The state starts at 1.
int32_t sw_rand();
void sw_srand(uint32_t seed);  // sets the state of sw_rand (1 restores the start state)
uint32_t sw_rand_state();      // the state, for digests of a run
// The same generator on a state of the caller's own (for draws that must leave the
// game's sequence alone).
int32_t sw_rand_on(uint32_t* state);

// The world's shift-register generator: random_bits32 advances g_random_seed by 32 steps
// and returns the 32 bits it shifted out. The world's pool reset seeds it.
extern uint32_t g_random_seed;
uint32_t random_bits32();
