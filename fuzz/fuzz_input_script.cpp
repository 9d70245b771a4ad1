// The headless back end's input script.
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/os_headless.h"

// Loads the input as a script and clears it whether or not it loaded, before the next input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzz_write_file("input.txt", data, size);
  std::string err;
  os_headless_load_input(path, &err);
  os_headless_clear_input();
  return 0;
}
