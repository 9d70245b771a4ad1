// The burst scene through the game binary: the player picks the mine 300,000 ahead and
// fires until a shot lands; the damage sets the mine's hook off, and it throws out the
// fast object, a glowing sphere whose vertex shades carry a moving interference pattern.
// It swells towards the fighter, and its pattern fades out while its countdown runs down.
// The captured frames match their pinned CRCs. Rewrite them after a change made on
// purpose with
//   STARWAKE_UPDATE_GOLDEN=1 build/bin/test_e2e --gtest_filter='Burst*'
// and look at the frames (STARWAKE_KEEP_TEST_FILES=1 keeps the captures) before committing.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "tests/support/game_input.h"

namespace {

const std::string k_golden = std::string(SW_FIXTURES) + "/e2e/golden/burst_frames.crc";

// Esc skips the intro; N picks the mine and Space fires, every 20 frames. The shot that
// lands sets the mine off near frame 245.
std::string burst_input() { return "27 key down 1\n28 key up 1\n" + pick_and_fire(150, 250); }

// The frames captured: the sphere whole in view, twice, and once it fills the view while
// its countdown runs out.
const std::vector<Shot> k_shots = {{"swell_a", 262}, {"swell_b", 274}, {"fading", 420}};

constexpr int ORANGE = 80;

// The orange pixels of the rectangle, and the shades among them.
struct Shades {
  int count = 0;
  std::set<uint8_t> seen;
  int darkest = 255, lightest = 0;
};
Shades shades_in(const Frame& f, int x0, int y0, int x1, int y1) {
  Shades s;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      const uint8_t c = f.at(x, y);
      if (!in_family(c, ORANGE)) continue;
      s.count++;
      s.seen.insert(c);
      s.darkest = std::min<int>(s.darkest, c), s.lightest = std::max<int>(s.lightest, c);
    }
  return s;
}

// The view below the HUD's target panel, and the middle of the sphere in the first frames.
constexpr int VX0 = 0, VY0 = 100, VX1 = 640, VY1 = 460;
constexpr int MX0 = 270, MY0 = 190, MX1 = 370, MY1 = 290;

TEST(Burst, AHitMineThrowsOutASphereWithAMovingPatternThatFades) {
  const GameRun run = run_captured("burst", "burst.scr", burst_input() + capture_lines(k_shots), 430);
  ASSERT_EQ(run.rc, 0) << run.err;
  std::string crcs;
  const auto frames = read_shots(run.dir, k_shots, &crcs);
  for (size_t i = 0; i < frames.size(); i++) ASSERT_TRUE(frames[i]->ok) << k_shots[i].name;
  const Frame &a = *frames[0], &b = *frames[1], &fading = *frames[2];

  // The sphere lies whole in the view, on dark space, and grows between the frames.
  const Shades sa = shades_in(a, VX0, VY0, VX1, VY1), sb = shades_in(b, VX0, VY0, VX1, VY1);
  EXPECT_GT(sa.count, 10000) << "the sphere";
  EXPECT_GT(sb.count, sa.count * 5 / 4) << "it swells";
  EXPECT_LT(sb.count, 640 * 360 / 2) << "it does not fill the view yet";
  EXPECT_EQ(a.at(20, 400), b.at(20, 400)) << "space round it";
  EXPECT_FALSE(in_family(a.at(20, 400), ORANGE));
  // Its pattern: light and dark shades over its face, not one flat colour.
  for (const Shades* s : {&sa, &sb}) {
    EXPECT_GE(s->seen.size(), 10u) << "the pattern's shades";
    EXPECT_GE(s->lightest - s->darkest, 16) << "light and dark";
  }
  // The pattern moves: the middle of the sphere, orange in both frames, shows other shades
  // from frame to frame.
  const int middle = std::min(family_in(a, ORANGE, MX0, MY0, MX1, MY1), family_in(b, ORANGE, MX0, MY0, MX1, MY1));
  EXPECT_GT(middle, 5000);
  EXPECT_GT(changed_in(a, b, MX0, MY0, MX1, MY1), middle / 3) << "the pattern has moved";

  // Once its countdown runs low the sphere fills the view and its pattern fades: its shades
  // close in on the unlit one.
  const Shades sf = shades_in(fading, VX0, VY0, VX1, VY1);
  EXPECT_GT(sf.count, 640 * 360 * 3 / 4) << "the sphere fills the view";
  EXPECT_GT(sf.darkest, sa.darkest) << "no shade as dark as at full strength";

  expect_golden_lines(crcs, k_golden);
}

}  // namespace
