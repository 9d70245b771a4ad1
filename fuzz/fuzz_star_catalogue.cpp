// Star catalogues: read from memory, saved back into memory, the system index, route
// links and a lookup by system number and by name built over what was read.
#include <vector>

#include "fuzz/fuzz_support.h"
#include "world/galaxy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  star_catalogue_read(data, size, "stars.cat");
  static std::vector<uint8_t> out(STAR_FILE_BYTES);
  star_catalogue_encode(out.data());
  route_links_build();
  g_current_star = g_star_count > 0 ? &g_star_catalogue[0] : nullptr;
  route_links_update();
  star_find("2", g_star_count);
  star_find(g_star_count > 0 ? g_star_catalogue[g_star_count - 1].name : "none", g_star_count);
  star_by_system(2);
  g_current_star = nullptr;
  return 0;
}
