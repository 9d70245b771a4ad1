// Sine and cosine tables in half-degree steps.
#include "math/trig.h"

#include <cmath>
#include <cstdint>

#include "math/vec.h"

float g_sin_table[TRIG_TABLE_SIZE];
float g_cos_table[TRIG_TABLE_SIZE];
bool g_trig_ready;

// The angle is accumulated in single precision, one step at a time; multiples of a
// half degree up to a full turn are exact in a float, so no error builds up.
void trig_tables_init() {
  float angle = 0.0f;
  for (int i = 0; i < TRIG_TABLE_SIZE; i++) {
    g_sin_table[i] = (float)std::sin(angle * MATH_DEG_TO_RAD);
    g_cos_table[i] = (float)std::cos(angle * MATH_DEG_TO_RAD);
    angle -= TRIG_STEP;
  }
  g_trig_ready = true;
}

// index = ((degrees + offset) x 2, truncated to a signed 16-bit integer) mod 720. An
// angle outside the range where that conversion is defined (or below -offset, which
// would give a negative index) is first reduced by whole turns; the tables repeat every
// turn, so the value is the same.
static int trig_index(float degrees) {
  float x = (degrees + TRIG_OFFSET) * 2.0f;
  if (!(x >= 0.0f && x < 32768.0f)) {
    x = (std::fmod(degrees, 360.0f) + TRIG_OFFSET) * 2.0f;
    if (!(x >= 0.0f && x < 32768.0f)) return 0;  // NaN or infinity
  }
  return (int16_t)x % TRIG_TABLE_SIZE;
}

float trig_sin_deg(float degrees) { return g_sin_table[trig_index(degrees)]; }

float trig_cos_deg(float degrees) { return g_cos_table[trig_index(degrees)]; }
