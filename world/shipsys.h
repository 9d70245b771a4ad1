// Ship systems: the player craft's simulated systems (weapons, engines, sensors, ...).
// What exists so far is the part of the record that the launchers read and count: a
// system's output scales the refire rate of the launchers it serves, and its shot counter
// counts what they fired or what struck it.
#pragma once

#include <cstdint>

struct ShipSystem {
  float output;   // 1.0 when whole; 0 switches what it serves off
  int32_t shots;  // shots fired through it, or hits it took
};
