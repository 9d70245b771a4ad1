// Points on an object's surface: a face of the model its root part shows, nearest to a
// reference point or at random, gives a surface point (the face's centroid) and the
// face's normal. The debris and hit effects start there.
#pragma once

#include <cstdint>

#include "math/vec.h"

struct WorldObject;

// Uses the root part's full level-of-detail model, else its model. With ref not (0, 0, 0)
// the face whose centroid is nearest to ref (approximate length; the first on ties) wins,
// otherwise a random face. point = that centroid, normal = normalise((A - C) x (A - B)),
// in the model's own frame. 255, or 0 when there is no model or no face.
uint8_t mesh_pick_surface_point(const WorldObject* obj, const Vec3* ref, Vec3* point, Vec3* normal);
