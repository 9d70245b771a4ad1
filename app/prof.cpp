// The frame profiler.
#include "app/app.h"
#include "app/prof.h"

// Times consecutive sections of a frame: prof_begin restarts the ring and the clock, prof_mark the
// clock alone, and prof_section files the time since the last mark and then becomes the mark
// itself.
ProfRecord* g_profiler;
double (*g_prof_clock)() = timer_seconds;

void prof_begin(ProfRecord* record) {
  if (!record) return;
  record->last_mark = g_prof_clock();
  record->next_slot = 0;
}

void prof_mark(ProfRecord* record) {
  if (record) record->last_mark = g_prof_clock();
}

uint8_t prof_section(ProfRecord* record, const char* label) {
  if (!record) return 0;
  int32_t i = record->next_slot;
  if (i < 0 || i >= PROF_SLOTS) i = 0;
  double now = g_prof_clock();
  float elapsed = (float)(now - record->last_mark);
  record->last_mark = now;
  record->samples[i] = elapsed;
  // Just the pointer is kept, so the text must outlive the record.
  record->labels[i] = label;
  if (i > record->highest_slot) record->highest_slot = i;
  if (elapsed > record->largest) record->largest = elapsed;
  if (elapsed < record->smallest) record->smallest = elapsed;
  record->next_slot = i + 1 == PROF_SLOTS ? 0 : i + 1;
  return 255;
}
