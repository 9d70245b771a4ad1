// Shared helpers of the test suites.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A fresh temporary folder for this test process (made on first use, removed at exit).
const std::string& test_temp_dir();
// Writes text to a file under the temporary folder and returns its path.
std::string test_write_file(const std::string& name, const std::string& text);
// Copies a folder whole into to (removed first). A game run in the same folder may be
// writing a file meanwhile (a model's smoothing cache: a temporary file renamed over the
// old one), so a file that vanishes in the middle of the copy starts it again.
void test_copy_folder(const std::string& from, const std::string& to);
// Runs a command line through the shell (test harness only) and returns its exit code.
int test_run(const std::string& command);
// The same, with what the command wrote to its standard output and error in out.
int test_run_output(const std::string& command, std::string* out);
// The whole file (empty when it cannot be read).
std::vector<uint8_t> test_read_file(const std::string& path);
