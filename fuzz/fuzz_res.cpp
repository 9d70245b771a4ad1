// The resource table's loads of every kind that reads a file: the first byte of the input
// chooses the kind, the rest is the file.
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "gfx/pcx.h"
#include "res/res.h"

namespace {
constexpr int32_t k_kinds[] = {RES_IFF_PALETTE, RES_IFF_PICTURE, RES_PCX_PALETTE, RES_PCX_PICTURE, RES_SCREEN_PICTURE,
                               RES_TABLE_64K,   RES_FONT,        RES_FONT_IMAGE,  RES_DATA_FILE};
constexpr int32_t KINDS = int32_t(sizeof k_kinds / sizeof k_kinds[0]);
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool begun = false;
  if (!begun) {
    fuzz_enter_dir();
    g_pcx_log = 0;
    if (res_init_from_free_memory(int64_t(RES_POOL_RESERVE) + RES_POOL_MAX) <= 0) abort();
    res_mark();
    begun = true;
  }
  if (size < 1) return 0;
  const int32_t kind = k_kinds[data[0] % KINDS];
  fuzz_write_file("input.dat", data + 1, size - 1);
  if (ResourceEntry* entry = res_load("input.dat", kind)) {
    if (entry->data && entry->size > 0) {
      const uint8_t* p = static_cast<const uint8_t*>(entry->data);
      if (p < g_res_pool || p + entry->size > g_res_pool + g_res_pool_size) abort();
    }
  }
  res_release_to_mark();
  return 0;
}
