// The registry stand-in file of the configuration folder.
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "platform/os_system.h"

// Points the configuration folder at the working folder once, then for each input rewrites the
// registry file, opens one key and queries a value with a large and a tiny buffer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool begun = false;
  if (!begun) {
    setenv("XDG_CONFIG_HOME", fuzz_dir(), 1);
    if (!os_config_dir()[0]) abort();
    begun = true;
  }
  // The write aborts if the starwake folder does not exist by now, as fuzz_write_file makes no
  // folders.
  fuzz_write_file("starwake/registry", data, size);
  OsRegKey key = nullptr;
  if (os_reg_open_key("HKEY_LOCAL_MACHINE", "Software\\Starwake", &key) == OS_ERROR_SUCCESS) {
    char value[512];
    if (os_reg_query_string(key, "Path", value, sizeof value) == OS_ERROR_SUCCESS && !memchr(value, 0, sizeof value))
      abort();
    char small[4];
    os_reg_query_string(key, "Path", small, sizeof small);
    os_reg_close_key(key);
  }
  return 0;
}
