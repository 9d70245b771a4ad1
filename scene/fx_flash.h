// Flashes: a short-lived object showing the model that mission scripts load under the
// name k_flash_model_symbol. Struck by a hit, a craft throws one towards a point ahead of
// the controlled craft (it arrives after a time that grows with the distance); the
// controlled craft itself gets one at a random point ahead. A flash spins, and ends itself
// after a life that shrinks with its travel time.
#pragma once

#include <cstdint>

struct Model;
struct WorldObject;

// The model a mission script loaded under the symbol's name; null unless it holds one.
Model* vfx_symbol_model(const char* symbol);

extern const char* const k_flash_model_symbol;
constexpr float FLASH_RANGE = 200000.0f;  // no flash for objects farther from the controlled craft
constexpr float FLASH_SPEED = 40000.0f;   // distance a flash travels per second of its flight time
constexpr float FLASH_MIN_TIME = 0.5f;    // shorter flights take a second
constexpr float FLASH_AHEAD = 3000.0f;    // the point it flies to lies this far ahead of the craft
constexpr float FLASH_LIFE = 600.0f;      // ticks a flash lives ...
constexpr float FLASH_FADE = 20.0f;       // ... less these per second of flight
constexpr float FLASH_OWN_TIME = 15.0f;   // the flight time taken for the controlled craft's own flash
constexpr float FLASH_MASS = 50.0f;

// The flash of obj; null when none was made (no model loaded under the name, no
// controlled craft, too far from it, or no free object).
WorldObject* vfx_spawn_flash(WorldObject* obj);
