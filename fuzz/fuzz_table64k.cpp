// 64K tables of the resource table: the colour map and the shade tables.
#include "fuzz/fuzz_support.h"
#include "res/res.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool entered = false;
  if (!entered) fuzz_enter_dir(), entered = true;
  fuzz_write_file("input.map", data, size);
  static uint8_t table[RES_TABLE_64K_SIZE];
  res_load_table64k("input.map", table, int32_t(sizeof table), nullptr);
  res_load_table64k("input.map", table, RES_TABLE_64K_SIZE / 2, nullptr);  // a block too small for it
  return 0;
}
