// The proving ground (data/scripts/proving.scr) flown by the game binary: the script's
// conditions read the target craft's class, group, side and damaged subsystem (each that
// holds makes a marker object, which the digest counts), and the backdrop's zone gives
// the palette's zone ramp its colours.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "gfx/pcx.h"
#include "tests/support/game_capture.h"
#include "tests/support/support.h"

namespace {

const std::string k_game = std::string(SW_BIN_DIR) + "/starwake";
const std::string k_data = std::string(SW_BIN_DIR) + "/../data";

struct ProvingRun {
  int active = -1;  // objects on the active list at game frame 100
  Palette palette{};
  bool captured = false;
};

// Flies the proving ground from the data folder for 200 frames, with a capture at 60.
ProvingRun fly(const std::string& name, const std::string& data) {
  const std::string dir = test_temp_dir() + "/" + name;
  std::filesystem::create_directories(dir + "/cap");
  const std::string input = test_write_file(name + "_input.txt", "27 key down 1\n28 key up 1\n60 capture zone\n");
  EXPECT_EQ(test_run("cd '" + data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + dir +
                     "/player' STARWAKE_FRAMES=200 STARWAKE_CAPTURE='" + dir + "/cap' STARWAKE_INPUT='" + input +
                     "' STARWAKE_DIGEST='" + dir + "/digest' '" + k_game + "' proving.scr 2>/dev/null"),
            0);
  ProvingRun run;
  for (const std::string& l : split_lines(read_text(dir + "/digest"))) {
    int frame = 0, ticks = 0, active = 0;
    if (sscanf(l.c_str(), "frame %d ticks %d active %d", &frame, &ticks, &active) == 3 && frame == 100)
      run.active = active;
  }
  Picture picture{};
  std::vector<uint8_t> pixels(640 * 480);
  run.captured =
      pcx_read((dir + "/cap/zone.pcx").c_str(), &picture, &run.palette, pixels.data(), (int32_t)pixels.size());
  return run;
}

TEST(Proving, TheConditionsReadTheTargetsPilotAndTheZoneColoursThePalette) {
  const ProvingRun on = fly("proving", k_data);
  // The player, the target and the two cameras, and a marker for each condition.
  EXPECT_EQ(on.active, 8) << "class, group, side and the damaged subsystem each hold";
  ASSERT_TRUE(on.captured);

  // The same scene with the backdrop off: the zone ramp keeps the game's own colours.
  const std::string data = test_temp_dir() + "/proving_off";
  test_copy_folder(k_data, data);
  std::string script = read_text(data + "/scripts/proving.scr");
  const std::string line = "build_backdrop 1200 on 5";
  ASSERT_NE(script.find(line), std::string::npos);
  script.replace(script.find(line), line.size(), "build_backdrop 1200 off 5");
  test_write_file("proving_off/scripts/proving.scr", script);
  const ProvingRun off = fly("proving_off", data);
  ASSERT_TRUE(off.captured);
  int changed = 0, elsewhere = 0;
  for (int i = 0; i < 256; i++) {
    const PaletteEntry &a = on.palette.entries[i], &b = off.palette.entries[i];
    const bool same = a.red == b.red && a.green == b.green && a.blue == b.blue;
    if (i >= 176 && i < 208)
      changed += !same;
    else
      elsewhere += !same;
  }
  EXPECT_GT(changed, 16) << "the zone's scheme colours the ramp";
  EXPECT_EQ(elsewhere, 0) << "and nothing outside it";
}

}  // namespace
