// The pieces of a small world built in code from the 3D library's demo models, shared by
// the scene's test fixture and the frame benchmark. Both run with the data folder as the
// working directory.
#pragma once

#include "gfx/picture.h"
#include "scene/scene.h"
#include "world/obj.h"

// The game's palette from game.pal; false when it cannot be read whole.
bool demo_palette_load(Palette* palette);
// A demo model (box, sphere, panel, or pyramid from its ASCII mesh) scaled by s and
// registered; null when it cannot be read.
Model* demo_model_load(const char* name, float s);
// A new object with a body and one visible root part showing the model (none for a
// camera), not yet placed nor linked; null when a pool is full.
WorldObject* demo_object_new(Model* model);
