// The 3D library's configuration from a profile file, and the profile reader itself.
#include "fuzz/fuzz_r3d_common.h"
#include "fuzz/fuzz_support.h"
#include "r3d/core/r3d_config.h"
#include "r3d/core/r3d_host.h"

// Loads the input as the library's configuration, then queries each key of the zero-ended key list
// before reading the same file directly through the profile reader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_r3d_begin(false);
  const char* path = fuzz_write_file("input.ini", data, size);
  r3d_config_load(R3D_TAG_CONFIG_PROFILE, path, g_r3d_config_profile);
  char value[R3D_CONFIG_VALUE_SIZE];
  for (const int32_t* key = g_r3d_config_keys; *key; key++) r3d_config_query(*key, value, sizeof value);
  // Four bytes hold three characters and the terminator, so longer values meet the size limit.
  char small[4];
  r3d_host_profile_read(path, g_r3d_config_profile, "Drivers", small, sizeof small);
  r3d_host_profile_read(path, "", "", value, sizeof value);
  return 0;
}
