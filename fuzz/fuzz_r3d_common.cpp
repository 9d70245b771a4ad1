// The 3D library begun once for the fuzz targets of its files.
#include "fuzz/fuzz_r3d_common.h"

#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "r3d/scene/r3d_module.h"

namespace {
void quiet(const char*) {}
const ErrorHandler s_handler = {0, quiet, quiet};
}  // namespace

void fuzz_r3d_begin(bool with_module) {
  static bool begun = false;
  if (begun) return;
  fuzz_dir();
  r3d_err_handler_set(&s_handler);
  if ((with_module ? r3d_lib_begin() : r3d_core_begin()) != R3D_OK) {
    fprintf(stderr, "fuzz: the 3D library cannot begin\n");
    abort();
  }
  r3d_err_handler_set(&s_handler);
  // Ended at exit, so that the leak check sees only what the inputs left.
  atexit(with_module ? [] { r3d_lib_end(); } : [] { r3d_core_end(); });
  begun = true;
}
