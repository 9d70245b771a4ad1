// The model workshop through the game binary: the script doubles the enemy model, mirrors
// it and saves it to the player's folder. The craft built from it fills far more of the
// view than the same craft from the model as loaded (the scale line taken out of a copy
// of the data), and the saved model is a file of the player's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/game_capture.h"
#include "tests/support/support.h"

namespace {

const std::string k_game = std::string(SW_BIN_DIR) + "/starwake";
const std::string k_data = std::string(SW_BIN_DIR) + "/../data";

// Runs the workshop headless from the data folder; the capture of frame 300 is dir/shot.pcx.
void run_workshop(const std::string& data, const std::string& dir) {
  std::filesystem::create_directories(dir);
  const std::string input = test_write_file(dir.substr(test_temp_dir().size() + 1) + "/input.txt",
                                            "300 capture shot\n310 key down 1\n311 key up 1\n");
  const int rc = test_run("cd '" + data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + dir +
                          "/player' STARWAKE_FRAMES=400 STARWAKE_INPUT='" + input + "' STARWAKE_CAPTURE='" + dir +
                          "' '" + k_game + "' workshop.scr 2>'" + dir + "/err.txt'");
  ASSERT_EQ(rc, 0) << read_text(dir + "/err.txt");
}

// The pixels of the middle of the view that are not the backdrop's colour (the commonest).
int hull_pixels(const Frame& f) {
  int count[256] = {};
  for (int y = 140; y < 360; y++)
    for (int x = 120; x < 600; x++) count[f.at(x, y)]++;
  int backdrop = 0;
  for (int c = 1; c < 256; c++)
    if (count[c] > count[backdrop]) backdrop = c;
  return 480 * 220 - count[backdrop];
}

TEST(Golden, TheWorkshopShowsTheEditedModelLargerAndSavesIt) {
  const std::string edited = test_temp_dir() + "/workshop";
  run_workshop(k_data, edited);
  EXPECT_TRUE(std::filesystem::file_size(edited + "/player/starwake/workshop_enemy.3dm") > 0);

  const std::string plain_data = test_temp_dir() + "/workshop_data";
  test_copy_folder(k_data, plain_data);
  ASSERT_EQ(test_run("sed -i '/^scale_model /d' '" + plain_data + "/scripts/workshop.scr'"), 0);
  const std::string plain = test_temp_dir() + "/workshop_plain";
  run_workshop(plain_data, plain);

  const Frame a(edited + "/shot.pcx"), b(plain + "/shot.pcx");
  ASSERT_TRUE(a.ok && b.ok);
  // The craft in the middle of the view, clear of the HUD's panels.
  const int big = hull_pixels(a), small = hull_pixels(b);
  // Twice as long and high; the flare's line and the HUD's marks count in both.
  EXPECT_GT(big, small * 3 / 2) << big << " against " << small;
}

}  // namespace
