// The surfaces scene through the game binary: a moon made with the default planet model
// is a scaled object whose faces show the demo screen movie, decoded frame by frame into
// the movie material's colour map: green rings over a grid, and an orange bar that
// scrolls down the moon's face as the movie plays. The captured frames match their pinned
// CRCs. Rewrite them after a change made on purpose with
//   STARWAKE_UPDATE_GOLDEN=1 build/bin/test_e2e --gtest_filter='Surfaces*'
// and look at the frames (STARWAKE_KEEP_TEST_FILES=1 keeps the captures) before committing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/game_input.h"

namespace {

const std::string k_data = std::string(SW_BIN_DIR) + "/../data";
const std::string k_golden = std::string(SW_FIXTURES) + "/e2e/golden/surfaces_frames.crc";

constexpr int GREEN = 112, ORANGE = 80;

// The moon's disc, clear of the HUD's marks at its centre.
constexpr int X0 = 220, Y0 = 140, X1 = 420, Y1 = 340;

int family_in(const Frame& f, int base) { return ::family_in(f, base, X0, Y0, X1, Y1); }

// The row of the whole disc with the most of the bar's orange (a row of the sight's
// octagon has far less).
int bar_row(const Frame& f) {
  int best = -1, most = 100;
  for (int y = 90; y < 390; y++) {
    const int n = family_in(f, ORANGE, 180, y, 460, y + 1);
    if (n > most) most = n, best = y;
  }
  return best;
}

// Runs the scene with the input (which captures "early" and "late"), and checks that the
// moon in those frames shows the movie playing; their CRCs go to crcs.
void expect_movie_on_the_moon(const std::string& name, const std::string& input, int frames, std::string* crcs) {
  const std::vector<Shot> shots = {{"early", 0}, {"late", 0}};
  const GameRun run = run_captured(name, "surfaces.scr", input, frames);
  ASSERT_EQ(run.rc, 0) << run.err;
  const auto f = read_shots(run.dir, shots, crcs);
  const Frame &early = *f[0], &late = *f[1];
  ASSERT_TRUE(early.ok && late.ok);
  // The movie's rings cover the moon's face, and its bar has moved down between the frames.
  EXPECT_GT(family_in(early, GREEN), 20000) << "the rings";
  EXPECT_GT(family_in(late, GREEN), 20000);
  const int a = bar_row(early), b = bar_row(late);
  EXPECT_GE(a, 0) << "the bar shows";
  EXPECT_GT(b, a + 10) << "the movie plays on";
}

TEST(Surfaces, AMoonShowsAMoviePlayingOnItsFace) {
  std::string crcs;
  expect_movie_on_the_moon("surfaces", "316 capture early\n340 capture late\n", 345, &crcs);
  expect_golden_lines(crcs, k_golden);
}

// The scene dropped on the window while it plays: the level is released (the library ends
// with its materials and maps) and the script runs again. The new moon shows the movie as
// the first did, and nothing is decoded into the map that went with the first level.
TEST(Surfaces, AMoonOfADroppedScriptShowsTheMovieAgain) {
  const std::string script = std::filesystem::absolute(k_data + "/scripts/surfaces.scr").string();
  std::string crcs;
  expect_movie_on_the_moon("surfaces_drop", "340 drop " + script + "\n460 capture early\n484 capture late\n", 490,
                           &crcs);
}

}  // namespace
