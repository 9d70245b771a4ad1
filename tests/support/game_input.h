// The lines of the input scripts that the end-to-end tests write for a headless run (key
// presses, held keys, clicks at frames), and the comparison of a text log with its golden
// file line by line.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/game_capture.h"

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
