// Mission catalogues: read from memory into the mission table, the campaign trees built
// from it and freed.
#include "flow/campaign.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  camp_read_catalogue(reinterpret_cast<const char*>(data), size, "missions.csv");
  camp_build_trees();
  camp_free_trees();
  return 0;
}
