// Celestial-body tables: read from memory, completed, the first system's view built, its
// orbits placed and lookups made; every body freed again.
#include "fuzz/fuzz_support.h"
#include "world/galaxy.h"
#include "world/system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cbody_table_read(reinterpret_cast<const char*>(data), size, "bodies.csv");
  cbody_complete_physics();
  cbody_split_alt_names();
  if (g_body_count > 0) {
    const int32_t system = g_bodies[0].number / CBODY_PER_SYSTEM + 1;
    g_system_view_number = -1;
    starmap_build_system(system, SYSTEM_RING_FIRST);
    cbody_find_in_system(system, k_system_arrival_body);
    cbody_find(g_bodies[g_body_count - 1].name ? g_bodies[g_body_count - 1].name : "none", 0);
  }
  cbody_table_clear();
  g_system_view_number = -1;
  g_system_view_count = 0;
  return 0;
}
