// ASCII mesh files, each mesh read then prepared as registering does.
#include "fuzz/fuzz_r3d_common.h"
#include "fuzz/fuzz_support.h"
#include "r3d/scene/r3d_ascii.h"
#include "r3d/scene/r3d_model.h"

// Loads at most eight meshes from one file, updates those that have both vertices and faces, and
// frees each one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_r3d_begin(true);
  const char* path = fuzz_write_file("input.asc", data, size);
  Model* models[8] = {};
  const int32_t n = r3d_ascii_mesh_load(path, models, 8);
  for (int32_t i = 0; i < n; i++) {
    if (!models[i]) continue;
    // A mesh lacking either array skips the update but is still freed below.
    if (models[i]->vertices && models[i]->faces) r3d_model_update(models[i], R3D_UPD_ALL);
    r3d_model_free(models[i]);
  }
  return 0;
}
