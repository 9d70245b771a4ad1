// The 3D library begun once for the fuzz targets of its files, with an error handler that
// counts the reports and returns (the library keeps its state sound after a report that
// returns, so every input after a damaged one starts clean).
#pragma once

#include "r3d/core/r3d.h"

// Begins the library (the core alone, or with the 3D module) the first time; aborts when
// it cannot begin.
void fuzz_r3d_begin(bool with_module);
