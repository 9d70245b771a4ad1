// Model edits: imported models adjusted after loading, by mission scripts and by the
// planet set-up. Each edit works in place on the model's source vertex or face arrays
// (every imported model keeps them), then has the 3D library prepare the model again.
// The two edits that change a model's size (fitting it to a radius and scaling it) scale
// the model's whole collision set (hull points, bounds, boxes and radius) by the factor
// the mesh itself was scaled by, so that hits still match the mesh; moving a model leaves
// its set where it was. A model without a collision set is edited all the same.
#pragma once

#include <cstdint>

struct Model;

// Vertices nearer the origin than this do not count for the farthest distance of
// mesh_fit_radius, and are left in place by mesh_spherize_classify.
constexpr float MESH_FIT_MIN_DISTANCE = 1.0e-6f;
// The face class table of the planet models: one byte per face, for this many faces.
constexpr int32_t MESH_FACE_CLASSES = 1600;
// The two planet surface names that mesh_spherize_classify tells apart: the planet slot
// models' fixed material (k_planet_face_material) is class 0, this one class 1; any other
// face, or one without material, is class 2. The first 14 bytes compare.
extern const char* const k_mesh_face_name_b;
constexpr int32_t MESH_FACE_NAME_BYTES = 14;
extern uint8_t g_face_class[MESH_FACE_CLASSES];
// The file face_class_save writes (under the player's folder).
extern const char* const k_mesh_face_class_file;

// The farthest vertex then lies at radius. Nothing happens when no vertex is farther from
// the origin than MESH_FIT_MIN_DISTANCE, or when radius is not above 0.
void mesh_fit_radius(Model* model, float radius);
// Every position x s; s must be above 0 (otherwise nothing happens).
void mesh_scale(Model* model, float s);
void mesh_translate(Model* model, float dx, float dy, float dz);
void mesh_swap_yz(Model* model);
// Axis 0, 1 or 2 negates x, y or z (the winding stays); any other axis only prepares.
void mesh_mirror(Model* model, int16_t axis);
// Generated map coordinates fitted to the model's bounds. Spherical and planar maps also
// take the faces' materials away (the render node's material applies).
void mesh_uv_cylindrical(Model* model);
void mesh_uv_spherical(Model* model);
void mesh_uv_planar(Model* model);
// Every vertex pushed onto the sphere of the radius, and one class per face into
// g_face_class (only the first MESH_FACE_CLASSES faces; a larger model gets a warning).
void mesh_spherize_classify(Model* model, float radius);
// Writes g_face_class to k_mesh_face_class_file; false when it cannot be written.
bool face_class_save();
