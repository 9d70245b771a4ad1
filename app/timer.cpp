// The frame timer: the high-resolution counter in ticks of 1/100 second.
#include "app/app.h"
#include "platform/os_system.h"

// Turns the platform's counter into game time. timer_init derives the divisors and the starting
// tick, so it must run before timer_frame_update, which measures each frame against g_last_ticks.
double g_tick_divisor = 1.0;
double g_movie_clock_divisor = 1.0;
double g_seconds_divisor = 1.0;
int32_t g_last_ticks;
int32_t g_frame_ticks;
int32_t g_time_ticks;
float g_frame_seconds;
int32_t g_movie_clock;
float g_game_speed = 1.0f;
uint8_t g_fixed_step;

namespace {
constexpr int32_t MAX_FRAME_TICKS = 20;
constexpr int32_t FIXED_STEP_TICKS = 7;
constexpr double MOVIE_CLOCK_RATE = 1000.0;
constexpr double SECONDS_RATE = 1.0;
}  // namespace

void timer_init() {
  double freq = (double)os_perf_frequency();
  if (freq <= 0) freq = 1.0;
  g_seconds_divisor = freq / SECONDS_RATE;
  g_movie_clock_divisor = freq / MOVIE_CLOCK_RATE;
  g_tick_divisor = freq / 100.0;
  double counter = (double)os_perf_counter();
  g_last_ticks = (int32_t)(int64_t)(counter / g_tick_divisor);
  g_movie_clock = (int32_t)(int64_t)(counter / g_movie_clock_divisor);
}

void timer_frame_update() {
  double counter = (double)os_perf_counter();
  // Truncated to 32 bits as the counter's tick count always was: a wrap gives a negative delta.
  int32_t ticks = (int32_t)(uint32_t)(uint64_t)(counter / g_tick_divisor);
  g_movie_clock = (int32_t)(uint32_t)(uint64_t)(counter / g_movie_clock_divisor);
  int32_t delta = (int32_t)((uint32_t)ticks - (uint32_t)g_last_ticks);
  g_last_ticks = ticks;
  if (g_fixed_step) delta = FIXED_STEP_TICKS;
  // A negative delta or a long stall counts as 20 ticks, so one frame starts from at most 0.2
  // seconds before the speed is applied.
  if (delta < 0 || delta > MAX_FRAME_TICKS) delta = MAX_FRAME_TICKS;
  // The fraction is dropped, not carried over: 7 ticks at speed 0.5 give 3.
  g_frame_ticks = (int32_t)((float)delta * g_game_speed);
  // Game time stands still during a movie once the start delay has run out. g_last_ticks has
  // already moved on, so the movie's length is not added afterwards.
  if (g_movie_mode && g_start_delay <= 0) g_frame_ticks = 0;
  else g_time_ticks += g_frame_ticks;
  g_frame_seconds = (float)g_frame_ticks / 100.0f;
}

double timer_seconds() { return (double)os_perf_counter() / g_seconds_divisor; }
