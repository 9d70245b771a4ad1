// The game binary run whole on the headless back end.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/support.h"

extern char** environ;

namespace {

const std::string k_game = std::string(SW_BIN_DIR) + "/starwake";

int count_lines(const std::string& path) {
  std::ifstream in(path);
  int n = 0;
  for (std::string l; std::getline(in, l);) n++;
  return n;
}

std::string run_env(const std::string& env) {
  return "cd " + test_temp_dir() + " && env STARWAKE_PLATFORM=headless " + env + " " + k_game;
}

TEST(Game, RunsAHundredFramesAndExitsCleanly) {
  std::string log = test_temp_dir() + "/frames.log";
  EXPECT_EQ(test_run(run_env("STARWAKE_FRAMES=100 STARWAKE_FRAMELOG=" + log)), 0);
  EXPECT_EQ(count_lines(log), 100);
}

TEST(Game, EscEndsTheRunAndCapturesLand) {
  std::string log = test_temp_dir() + "/esc.log";
  std::string input = test_write_file("esc.txt", "# quit at frame 10\n3 capture early\n10 key down 1\n10 key up 1\n");
  std::string cap = test_temp_dir() + "/cap";
  EXPECT_EQ(test_run(run_env("STARWAKE_FRAMES=1000 STARWAKE_INPUT=" + input + " STARWAKE_FRAMELOG=" + log +
                             " STARWAKE_CAPTURE=" + cap)),
            0);
  int frames = count_lines(log);
  EXPECT_GE(frames, 10);
  EXPECT_LE(frames, 12);
  struct stat st;
  EXPECT_EQ(stat((cap + "/early.png").c_str(), &st), 0);
  EXPECT_EQ(stat((cap + "/early.pcx").c_str(), &st), 0);
  EXPECT_EQ(stat((cap + "/last.png").c_str(), &st), 0);
}

TEST(Game, BadEnvironmentFailsWithAReason) {
  std::string input = test_write_file("bad.txt", "0 key sideways 1\n");
  std::string err = test_temp_dir() + "/err.txt";
  EXPECT_NE(test_run(run_env("STARWAKE_FRAMES=5 STARWAKE_INPUT=" + input) + " 2>" + err), 0);
  std::ifstream in(err);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("bad.txt:1"), std::string::npos) << text;
}

TEST(Game, ASecondCopyEndsAtOnce) {
  std::string log = test_temp_dir() + "/first.log";
  std::string env_log = "STARWAKE_FRAMELOG=" + log;
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; e++) env_strings.push_back(*e);
  env_strings.push_back("STARWAKE_PLATFORM=headless");
  env_strings.push_back(env_log);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(k_game.c_str()), nullptr};
  pid_t first;
  ASSERT_EQ(posix_spawn(&first, k_game.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  // Wait until the first copy runs frames (it holds the lock by then).
  for (int i = 0; i < 500 && count_lines(log) < 2; i++) usleep(10000);
  ASSERT_GE(count_lines(log), 2);
  EXPECT_EQ(test_run(run_env("STARWAKE_FRAMES=5") + " 2>/dev/null"), 2);
  kill(first, SIGTERM);
  int status;
  waitpid(first, &status, 0);
  // With the first copy gone the lock is free again.
  EXPECT_EQ(test_run(run_env("STARWAKE_FRAMES=1")), 0);
}

}  // namespace
