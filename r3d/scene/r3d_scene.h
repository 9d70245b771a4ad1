// The 3D library's scene half: one include for models, materials, the module and its
// registries, scene nodes, lights, the renderer's life cycle, scene rendering, and the model,
// scene node, material and ASCII mesh files.
#pragma once

#include "r3d/core/r3d.h"
#include "r3d/scene/r3d_light.h"
#include "r3d/scene/r3d_material.h"
#include "r3d/scene/r3d_model.h"
#include "r3d/scene/r3d_module.h"
#include "r3d/scene/r3d_node.h"
#include "r3d/scene/r3d_project.h"
#include "r3d/scene/r3d_buckets.h"
#include "r3d/scene/r3d_render.h"
#include "r3d/scene/r3d_file3d.h"
#include "r3d/scene/r3d_ascii.h"
#include "r3d/scene/r3d_traverse.h"
