// The frame profiler: section times of one frame in a ring of 20, with the largest and
// smallest time seen. A script command creates the record and stores it in g_profiler;
// every operation does nothing for a null record.
#pragma once

#include <cstdint>

constexpr int PROF_SLOTS = 20;

struct ProfRecord {
  uint16_t flags;    // 2 marks the record as a profiler
  double last_mark;  // time of the last mark, seconds
  double samples[PROF_SLOTS];
  int32_t highest_slot;  // highest slot used
  int32_t next_slot;
  const char* labels[PROF_SLOTS];
  float largest;
  float smallest;
};

extern ProfRecord* g_profiler;
// The clock the sections are read from, in seconds: the game's timer (a benchmark on the
// headless back end, whose timer moves only at presents and waits, gives it a real one).
extern double (*g_prof_clock)();

void prof_begin(ProfRecord* record);
void prof_mark(ProfRecord* record);
uint8_t prof_section(ProfRecord* record, const char* label);  // 255 when recorded, 0 for null
