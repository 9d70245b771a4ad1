// Far files: the input is the far file beside an object, which the far level of the
// object's model loads (a loose file only); a model of one triangle stands for the object.
#include <cstring>

#include "fuzz/fuzz_r3d_common.h"
#include "fuzz/fuzz_support.h"
#include "r3d/core/r3d_block.h"
#include "r3d/core/r3d_memdev.h"
#include "r3d/scene/r3d_model.h"
#include "r3d/scene/r3d_module.h"
#include "scene/lwo.h"
#include "scene/scaled.h"
#include "world/coll.h"

// As in fuzz_lwo.cpp: the picture files' anchor block is kept for the leak check.
static void* s_pix_anchor_block;
static Model* s_object;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_r3d_begin(true);
  s_pix_anchor_block = r3d_res_header(g_pix_anchor);
  s_object = r3d_model_allocate("input.lwo", 3, 1);
  s_object->flags |= R3D_MODEL_HOST_A | R3D_MODEL_HOST_B;
  const float p[3][3] = {{0, 0, 0}, {100, 0, 0}, {0, 0, 100}};
  for (int i = 0; i < 3; i++) memcpy(s_object->vertices[i].position, p[i], sizeof p[i]);
  s_object->faces[0].b = 1, s_object->faces[0].c = 2;
  r3d_model_add(s_object);
  r3d_model_update(s_object, R3D_UPD_ALL);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_enter_dir();
  fuzz_write_file("input_far.lwo", data, size);
  Model* far = lod_make_stand_in(s_object);
  if (far && far != s_object) {
    r3d_model_remove(far);
    r3d_model_free(far);
  }
  collision_sets_free_all();
  return 0;
}
