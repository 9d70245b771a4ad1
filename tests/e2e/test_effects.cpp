// The effects scene through the game binary: the player's fighter faces a stricken craft
// whose hull streams sparks; a spark sprite beyond it plays its frames (a bright core, a
// ring, a wider ring, a faint last one) and ends, again and again; every few seconds a
// flash, a tumbling piece of the craft, is thrown at the cockpit and grows as it comes.
// The captured frames match their pinned CRCs. Rewrite them after a change made on purpose
// with
//   STARWAKE_UPDATE_GOLDEN=1 build/bin/test_e2e --gtest_filter='Effects*'
// and look at the frames (STARWAKE_KEEP_TEST_FILES=1 keeps the captures) before committing.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/game_input.h"

namespace {

const std::string k_golden = std::string(SW_FIXTURES) + "/e2e/golden/effects_frames.crc";

// The frames captured: the flash leaving the craft and nearer, and the four frames of one
// sprite.
const std::vector<Shot> k_shots = {{"flash_a", 341},  {"sprite_0", 343}, {"sprite_1", 344},
                                   {"sprite_2", 345}, {"sprite_3", 346}, {"flash_b", 347}};

// The sprite's square lies above and right of the craft, clear of the HUD's panels.
constexpr int SX0 = 300, SY0 = 30, SX1 = 600, SY1 = 232;
constexpr int ORANGE = 80, GREY = 16;

TEST(Effects, HullSparksASpriteSequenceAndAFlashFlight) {
  const GameRun run = run_captured("effects", "effects.scr", capture_lines(k_shots), 350);
  ASSERT_EQ(run.rc, 0) << run.err;
  std::string crcs;
  const auto frames = read_shots(run.dir, k_shots, &crcs);
  for (size_t i = 0; i < frames.size(); i++) ASSERT_TRUE(frames[i]->ok) << k_shots[i].name;
  const Frame &flash_a = *frames[0], &core = *frames[1], &ring = *frames[2], &wide = *frames[3], &last = *frames[4],
              &flash_b = *frames[5];

  // Sparks stream from the hull, left of the craft, in every frame.
  for (const auto& f : frames) EXPECT_GT(lit_in(*f, 0, 225, 200, 265), 20) << "sparks";

  // The sprite's frames: the core fills its square, the rings leave their middle to what
  // lies behind (the map's colour 0 is a hole, not drawn), the last ring is too faint to show.
  const int c = family_in(core, ORANGE, SX0, SY0, SX1, SY1);
  EXPECT_GT(c, 3000) << "the core";
  int cx = 0, cy = 0;
  for (int y = SY0; y < SY1; y++)
    for (int x = SX0; x < SX1; x++)
      if (in_family(core.at(x, y), ORANGE)) cx += x, cy += y;
  cx /= c > 0 ? c : 1, cy /= c > 0 ? c : 1;
  EXPECT_GT(family_in(ring, ORANGE, SX0, SY0, SX1, SY1), 1000) << "the ring";
  EXPECT_GT(family_in(wide, ORANGE, SX0, SY0, SX1, SY1), 1000) << "the wider ring";
  // The middle of the rings: space (the clear colour, with stars), not the square's colour 0.
  for (const Frame* f : {&ring, &wide}) {
    EXPECT_EQ(family_in(*f, ORANGE, cx - 8, cy - 8, cx + 8, cy + 8), 0) << "the ring's middle";
    EXPECT_EQ(256 - lit_in(*f, cx - 8, cy - 8, cx + 8, cy + 8), 0) << "no colour 0 in the ring's middle";
  }
  EXPECT_LT(family_in(last, ORANGE, SX0, SY0, SX1, SY1), 50) << "the last frame has faded";

  // The flash, a grey piece before the craft, grows as it comes at the cockpit.
  const int a = family_in(flash_a, GREY, 120, 150, 400, 300), b = family_in(flash_b, GREY, 120, 150, 400, 300);
  EXPECT_GT(a, 300) << "the flash leaves the craft";
  EXPECT_GT(b, a * 3 / 2) << "and is nearer";

  expect_golden_lines(crcs, k_golden);
}

// The field scene: the level's first field has a wire globe round its box on the HUD (in
// the depth-cued shades of its colour's family), and the waypoint given the drifting
// freighter as its target holds station behind it: its marker (the HUD's orange cube)
// moves right across the view with the freighter. Looked at.
TEST(Effects, AFieldsGlobeAndAWaypointInTow) {
  const std::vector<Shot> shots = {{"early", 250}, {"late", 350}};
  // Esc at frame 27 skips the intro movie.
  const GameRun run = run_captured("field", "field.scr", press(27, 0x01) + capture_lines(shots), 360);
  ASSERT_EQ(run.rc, 0) << run.err;
  std::string crcs;
  const auto frames = read_shots(run.dir, shots, &crcs);
  constexpr int GLOBE = 64, MARKER = 97;
  int marker_x[2] = {};
  for (size_t i = 0; i < frames.size(); i++) {
    const Frame& f = *frames[i];
    ASSERT_TRUE(f.ok) << shots[i].name;
    EXPECT_GT(family_in(f, GLOBE, 160, 140, 480, 340), 2000) << shots[i].name << ": the globe";
    int n = 0, sum = 0;
    for (int y = 60; y < 400; y++)
      for (int x = 120; x < 560; x++)
        if (f.at(x, y) == MARKER) n++, sum += x;
    ASSERT_GT(n, 200) << shots[i].name << ": the waypoint's marker is in view";
    marker_x[i] = sum / n;
  }
  EXPECT_GT(marker_x[1], marker_x[0] + 20) << "the waypoint goes with the freighter";
}

}  // namespace
