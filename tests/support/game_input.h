// The lines of the input scripts that the end-to-end tests write for a headless run (key
// presses, held keys, clicks at frames), and the comparison of a text log with its golden
// file line by line.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/os_headless.h"
#include "tests/support/game_capture.h"
#include "tests/support/support.h"

// A key pressed at the frame and let go at the next; with a character, the character too.
inline std::string press(int frame, int scan, char c = 0) {
  std::string s = std::to_string(frame) + " key down " + std::to_string(scan) + "\n";
  if (c) s += std::to_string(frame) + " char " + std::string(1, c) + "\n";
  return s + std::to_string(frame + 1) + " key up " + std::to_string(scan) + "\n";
}
// A key held from one frame to another.
inline std::string hold(int from, int to, int scan) {
  return std::to_string(from) + " key down " + std::to_string(scan) + "\n" + std::to_string(to) + " key up " +
         std::to_string(scan) + "\n";
}
// From one frame up to another, every 20 frames: N takes the nearest target, and Space
// fires five frames later.
inline std::string pick_and_fire(int from, int to) {
  std::string in;
  for (int f = from; f < to; f += 20) in += press(f, 0x31) + press(f + 5, 0x39);
  return in;
}
// The mouse moved to the point, its left button pressed two frames later and let go at the next.
inline std::string click(int frame, int x, int y) {
  return std::to_string(frame) + " mouse move " + std::to_string(x) + " " + std::to_string(y) + "\n" +
         std::to_string(frame + 2) + " mouse down left\n" + std::to_string(frame + 3) + " mouse up left\n";
}

// Compares a log with its golden file line by line, or writes the file when
// STARWAKE_UPDATE_GOLDEN is set; the first differing line is the message.
inline void expect_golden_lines(const std::string& got, const std::string& path) {
  if (getenv("STARWAKE_UPDATE_GOLDEN")) {
    std::ofstream(path) << got;
    return;
  }
  const std::string golden = read_text(path);
  ASSERT_FALSE(golden.empty()) << path << " is missing (STARWAKE_UPDATE_GOLDEN=1 makes it)";
  std::vector<std::string> a = split_lines(got), b = split_lines(golden);
  for (size_t i = 0; i < a.size() || i < b.size(); i++) {
    const std::string x = i < a.size() ? a[i] : "(no line)", y = i < b.size() ? b[i] : "(no line)";
    ASSERT_EQ(x, y) << path << ", line " << i + 1;
  }
}

// A headless run of the game binary from the data folder on a script: its folder under
// the temporary folder (the captures, the player folder, err.txt), its exit code and its
// standard error.
struct GameRun {
  std::string dir;
  int rc = -1;
  std::string err;
};
inline GameRun run_captured(const std::string& name, const std::string& script, const std::string& input, int frames) {
  GameRun r;
  r.dir = test_temp_dir() + "/" + name;
  std::filesystem::create_directories(r.dir);
  const std::string in = test_write_file(name + "/input.txt", input);
  const std::string bin = SW_BIN_DIR;
  r.rc = test_run("cd '" + bin + "/../data' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + r.dir +
                  "/player' STARWAKE_FRAMES=" + std::to_string(frames) + " STARWAKE_INPUT='" + in +
                  "' STARWAKE_CAPTURE='" + r.dir + "' '" + bin + "/starwake' " + script + " 2>'" + r.dir + "/err.txt'");
  r.err = read_text(r.dir + "/err.txt");
  return r;
}

// A capture of a run: its name (the file's) and the frame it is taken at.
struct Shot {
  const char* name;
  int frame;
};
inline std::string capture_lines(const std::vector<Shot>& shots) {
  std::string in;
  for (const Shot& s : shots) in += std::to_string(s.frame) + " capture " + s.name + "\n";
  return in;
}
// The captures of the shots from the run's folder (check each one's ok), with a line
// "name crc" for each appended to crcs.
inline std::vector<std::unique_ptr<Frame>> read_shots(const std::string& dir, const std::vector<Shot>& shots,
                                                      std::string* crcs) {
  std::vector<std::unique_ptr<Frame>> frames;
  for (const Shot& s : shots) {
    frames.push_back(std::make_unique<Frame>(dir + "/" + s.name + ".pcx"));
    char line[64];
    snprintf(line, sizeof line, "%s %08x\n", s.name,
             os_crc32(frames.back()->pixels.data(), frames.back()->pixels.size()));
    *crcs += line;
  }
  return frames;
}
