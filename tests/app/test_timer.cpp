// The frame timer: deltas from the counter, the clamp to 20 ticks, the fixed step, the
// speed factor and the still clock of a full-screen movie.
#include "tests/app/app_fixture.h"

namespace {

// One tick is 10,000 microseconds, so 100 ticks make a second.
constexpr uint64_t TICK_US = 10000;  // the headless counter runs in microseconds

TEST_F(AppTest, FrameDeltaRules) {
  // The clamp comes before the speed factor: 20 ticks at double speed give 40, not 20. The product
  // is cut to a whole number, so 3 ticks at half speed, 1.5, give 1.
  struct Case {
    const char* what;
    int64_t step_ticks;
    uint8_t fixed;
    float speed;
    uint8_t movie;
    int32_t start_delay;
    int32_t expect_frame;
    int32_t expect_time_gain;
  } cases[] = {
      {"plain 5 ticks", 5, 0, 1.0f, 0, 0, 5, 5},
      {"no time passed", 0, 0, 1.0f, 0, 0, 0, 0},
      {"exactly 20", 20, 0, 1.0f, 0, 0, 20, 20},
      {"a stall is 20", 21, 0, 1.0f, 0, 0, 20, 20},
      {"backwards is 20", -3, 0, 1.0f, 0, 0, 20, 20},
      {"fixed step", 13, 1, 1.0f, 0, 0, 7, 7},
      {"fixed step ignores stalls", 500, 1, 1.0f, 0, 0, 7, 7},
      {"double speed", 20, 0, 2.0f, 0, 0, 40, 40},
      {"fraction dropped", 3, 0, 0.5f, 0, 0, 1, 1},
      {"movie stills the clock", 5, 0, 1.0f, 255, 0, 0, 0},
      {"movie during a start delay", 5, 0, 1.0f, 255, 10, 5, 5},
  };
  for (const Case& c : cases) {
    // Starting at 100 seconds leaves room for the backwards case, and timer_init takes this time
    // as the one the next delta is measured from.
    os_headless_set_time_us(100000000);
    timer_init();
    g_fixed_step = c.fixed;
    g_game_speed = c.speed;
    g_movie_mode = c.movie;
    g_start_delay = c.start_delay;
    // Only the gain is compared, so the total need not start from 0 in each case.
    int32_t before = g_time_ticks;
    os_headless_set_time_us((uint64_t)(100000000 + c.step_ticks * (int64_t)TICK_US));
    timer_frame_update();
    EXPECT_EQ(g_frame_ticks, c.expect_frame) << c.what;
    EXPECT_EQ(g_time_ticks - before, c.expect_time_gain) << c.what;
    EXPECT_FLOAT_EQ(g_frame_seconds, (float)c.expect_frame / 100.0f) << c.what;
  }
}

TEST_F(AppTest, PreciseAndMovieClocks) {
  os_headless_set_time_us(2500000);
  timer_init();
  EXPECT_DOUBLE_EQ(timer_seconds(), 2.5);
  // The movie clock counts milliseconds, while g_last_ticks counts ticks: 2,750,000 microseconds
  // are 2750 and 275.
  EXPECT_EQ(g_movie_clock, 2500);
  os_headless_set_time_us(2750000);
  timer_frame_update();
  EXPECT_EQ(g_movie_clock, 2750);
  EXPECT_EQ(g_last_ticks, 275);
}

}  // namespace
