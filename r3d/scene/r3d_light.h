// Lights, clip planes and the environment: the enable tables through which light and
// clip-plane nodes take effect, and their activation in view and screen space at scene
// begin.
#pragma once

#include <cstdint>

#include "r3d/scene/r3d_node.h"

// A fixed-size table of enabled nodes of one type.
struct EnableTable {
  int32_t max;             // number of slots
  int32_t used;            // filled slots
  int32_t node_type;       // the only type accepted
  const char* identifier;  // names the table in error messages
  SceneNode** slots;       // max pointers (class 40 under the anchor, made at the first enable)
};

extern EnableTable g_r3d_light_enables;  // 16 lights, renderer part 120
extern EnableTable g_r3d_clip_enables;   // 6 clip planes, renderer part 121
extern EnableTable g_r3d_type8_enables;  // 6 nodes of type 8, no effect
extern SceneNode* g_r3d_environment;     // the environment node, or null
extern int32_t g_r3d_lights_sent;        // renderer indices the last light activation filled
extern int32_t g_r3d_clips_sent;         // the same for clip planes

// Sets up the three tables (module begin) and forgets them (module end).
void r3d_enables_init();
void r3d_enables_clear();

// Adds the node to the table (once); a full table is fatal.
void r3d_enable_table_add(EnableTable* table, SceneNode* node);
// Takes the node out of the table (nothing when it is not there).
void r3d_enable_table_remove(EnableTable* table, SceneNode* node);
void r3d_light_enable(SceneNode* node);
void r3d_clip_plane_enable(SceneNode* node);
void r3d_type8_enable(SceneNode* node);
void r3d_light_disable(SceneNode* node);
void r3d_clip_plane_disable(SceneNode* node);
void r3d_type8_disable(SceneNode* node);
// Sets the environment node (null clears it); returns the previous one.
SceneNode* r3d_environment_set(SceneNode* node);
// For a node being freed: clears the environment if it is this node and takes it out of its table.
void r3d_node_enables_remove(SceneNode* node);

// Scene begin's activations, in this order, with the world node, the world-to-view matrix
// and its kind (and the camera-to-screen matrix for clip planes).
void r3d_lights_activate(SceneNode* world, const Mat3x4* world_to_view, uint8_t view_kind);
void r3d_clip_planes_activate(SceneNode* world, const Mat3x4* world_to_view, uint8_t view_kind,
                              const Mat4x4* camera_to_screen);
// Returns 245 when a matrix was given, 246 when not.
int32_t r3d_environment_activate(SceneNode* world, const Mat3x4* world_to_view, uint8_t view_kind);
void r3d_type8_activate(SceneNode* world, const Mat3x4* world_to_view, uint8_t view_kind);
