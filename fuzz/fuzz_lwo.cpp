// LightWave object files: the first byte picks the reader (a model with its smoothing
// cache, a collision-box file, an outline map), the rest is the file.
#include <cstdlib>

#include "fuzz/fuzz_r3d_common.h"
#include "fuzz/fuzz_support.h"
#include "r3d/core/r3d_block.h"
#include "r3d/core/r3d_memdev.h"
#include "r3d/scene/r3d_model.h"
#include "r3d/scene/r3d_module.h"
#include "scene/lwo.h"
#include "world/coll.h"

// The picture files' anchor is an empty block, held only by a pointer just past its header,
// which the leak check does not count as a reference to it. The import leaves its materials
// registered (more allocations than frees), so libFuzzer runs that check: the block's start
// is kept here for it.
static void* s_pix_anchor_block;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_r3d_begin(true);
  s_pix_anchor_block = r3d_res_header(g_pix_anchor);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz_enter_dir();
  const uint8_t kind = data[0] % 3;
  data++, size--;
  switch (kind) {
    case 0: {
      // The cache the last model left beside is read against this one's triangles.
      fuzz_write_file("input.lwo", data, size);
      if (Model* m = lwo_load_model("input.lwo", nullptr, nullptr)) {
        r3d_model_remove(m);
        r3d_model_free(m);
      }
      collision_sets_free_all();
      break;
    }
    case 1: {
      fuzz_write_file("input_box.lwo", data, size);
      if (CollisionBoxSet* s = lwo_load_boxes("input_box.lwo")) {
        collision_box_list_free(s->boxes);
        free(s);
      }
      break;
    }
    default:
      fuzz_write_file("input.lwo", data, size);
      lwo_map_free(lwo_load_map("input.lwo", nullptr, nullptr));
      break;
  }
  return 0;
}
