// Sine and cosine by table, for per-frame effect code: 720 entries in half-degree
// steps, no interpolation (an angle takes the entry at or below it).
#pragma once

constexpr int TRIG_TABLE_SIZE = 720;
// The step between entries, in degrees: entry i holds the values of -i x TRIG_STEP
// degrees, so with -0.5 entry i holds those of i / 2 degrees.
constexpr float TRIG_STEP = -0.5f;
// Added to an angle before the look-up so that the index is never negative; a whole
// number of turns, so it does not change the value. Angles from -720 to 15663 take
// the direct path; others are first reduced by whole turns.
constexpr float TRIG_OFFSET = 720.0f;

// The tables: g_sin_table[i] = sin(i / 2 degrees), g_cos_table[i] = cos(i / 2 degrees).
extern float g_sin_table[TRIG_TABLE_SIZE];
extern float g_cos_table[TRIG_TABLE_SIZE];
// Set once trig_tables_init has filled the tables; the look-ups need it done first.
extern bool g_trig_ready;

// Fills both tables and sets g_trig_ready.
void trig_tables_init();
// Table sine and cosine of an angle in degrees; a NaN or infinite angle reads entry 0.
float trig_sin_deg(float degrees);
float trig_cos_deg(float degrees);
