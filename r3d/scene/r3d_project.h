// Projection of model-space points to pixel coordinates with clip outcodes, conversions
// between screen depths, depth-buffer values and camera distances, and pick rays.
#pragma once

#include <cstdint>

#include "r3d/core/r3d.h"
#include "r3d/scene/r3d_node.h"

// Screen mapping of the current scene's colour buffer (pixel = scale / w * coord + centre).
extern float g_r3d_screen_centre_x;
extern float g_r3d_screen_centre_y;
extern float g_r3d_screen_scale_x;   // w/2
extern float g_r3d_screen_scale_y;   // -h/2
extern Mat4x4 g_r3d_proj_cache;       // the model-to-screen matrix of the model being drawn
extern int32_t g_r3d_proj_cache_valid;  // cleared whenever a model starts to be drawn

// Fixed constants shared by the depth conversions.
// screen depth = z / w * this: hither (+1 after the divide) gives -32768, yon +32768, so
// smaller depth-buffer values are nearer.
constexpr float R3D_PROJ_DEPTH_SCALE = -32768.0f;
constexpr float R3D_PROJ_A = 0.5f;
constexpr float R3D_PROJ_B = 1.0f / 16384.0f;
constexpr float R3D_PROJ_E = 2.0f;
constexpr float R3D_PROJ_F = 16384.0f;
constexpr float R3D_PROJ_SCREEN_Z_MIN = -32768.0f;
constexpr float R3D_PROJ_SCREEN_Z_MAX = 32768.0f;
constexpr uint32_t R3D_OUTCODE_ALWAYS = 0x0FC00000u;  // bits 22-27

// Sets the screen mapping from a colour buffer (width and height at least 2).
void r3d_proj_screen_mapping_set(const PixelBuffer* colour);
// Fills the cache from a view-to-screen and a model-to-view matrix (model-to-view first).
void r3d_proj_cache_load(const Mat4x4* view_to_screen, const Mat3x4* model_to_view);
// The renderer's view-to-screen (part 118 tag 238) times model-to-view (tag 234); asserts a renderer.
Mat4x4* r3d_proj_model_to_screen(Mat4x4* out);
// The renderer's current model-to-view matrix: 0 or the query's code.
int32_t r3d_proj_model_to_view(Mat3x4* out);
// Outcode of a transformed point (x, y, z, w); inside when the low 12 bits are 0.
uint32_t r3d_proj_outcode(float x, float y, float z, float w);
// Projections through the cache; the _xy forms return 1 when z > 0.
int32_t r3d_proj_origin_to_screen_xy(float out[2]);
uint32_t r3d_proj_origin_to_screen(float out[3]);
int32_t r3d_proj_point_to_screen_xy(float out[2], const float point[3]);
uint32_t r3d_proj_point_to_screen(float out[3], const float point[3]);
void r3d_proj_points_to_screen_xy(float* out, const float* points, int32_t count);
int32_t r3d_proj_points_to_screen(float* out, uint32_t* outcodes, const float* points, int32_t count);
// Depth-buffer value <-> screen depth (inverse to each other).
float r3d_depth_to_screen_z(uint32_t value);
uint32_t r3d_screen_z_to_depth(float depth);
// Parallel camera: distance <-> screen depth.
float r3d_camera_distance_to_z(float distance, const SceneNode* camera);
float r3d_camera_z_to_distance(float depth, const SceneNode* camera);
// Screen depth -> camera-space z (negative in front of the camera).
float r3d_camera_depth_to_z(const SceneNode* camera, float depth);
// The camera-space point under pixel (x, y) at a screen depth; 0 when nothing was written.
int32_t r3d_pick_ray_from_screen(float out[3], const SceneNode* camera, const PixelBuffer* buffer, int32_t x, int32_t y,
                                 float depth);
