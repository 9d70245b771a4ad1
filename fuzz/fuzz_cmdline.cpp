// The game's command line: the words (one a line of the input) copied, split and passed
// to the option reader.
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "flow/flow.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_app_services.cmdline_option = cmdline_option;
  std::vector<std::string> words = {"starwake"};
  std::string word;
  for (size_t i = 0; i < size && words.size() < 64; i++) {
    if (data[i] == '\n' || data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word.push_back(char(data[i]));
    }
  }
  if (!word.empty()) words.push_back(word);
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  if (app_copy_command_line(int(words.size()), argv.data())) {
    const char* script = app_read_options();
    if (script && (script < g_command_line || script >= g_command_line + sizeof g_command_line)) __builtin_trap();
  }
  return 0;
}
