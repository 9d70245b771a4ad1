// The deterministic mode's settings, read from the environment at start-up:
//   STARWAKE_SEED=N    the state the game's generator starts the run from (decimal or
//                      0x-hex, 0 to 4294967295); unset, it goes on from the fixed state
//                      the resource table's start leaves it in.
//   STARWAKE_DIGEST=F  every 100 game frames, and once at the end of the run, a line of
//                      the world's digest (world/digest.h) goes to the file F.
//   STARWAKE_FLIGHTLOG=F every 50 game frames, and once at the end, a line of the player
//                      craft's state in plain numbers: position, nose direction, speed,
//                      set speed, speed mode, drive, target and its health, gun
//                      shots and hits, and the target's range when there is one.
// With the headless back end's virtual clock and a scripted input, two runs with the
// same settings give the same frames and the same digests, bit for bit.
#pragma once

#include <cstdint>

constexpr int32_t DETERM_DIGEST_INTERVAL = 100;  // game frames between two digest lines
constexpr int32_t DETERM_FLIGHT_INTERVAL = 50;   // and between two flight-log lines

// Makes pointers into the pools of the modules above the world (pilots, launchers) hash
// as their slots in digests (world/digest.h); determ_start does it, once.
void determ_register_pools();
// Reads both settings; false (with the reason on standard error) when one cannot be used.
bool determ_start();
// After each game frame: counts it and writes the digest line when one is due.
void determ_frame();
// At the end of the run: the last line, and the file closed.
void determ_stop();
// Game frames counted since determ_start.
uint32_t determ_frame_count();
