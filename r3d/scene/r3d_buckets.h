// Sort-bucket tables of the z-sort scene: arrays of singly linked primitive lists indexed
// by quantised depth, the scene's list of used tables ordered far to near, and the drawing
// of the tables (merged into the merge table's buckets or one after another).
#pragma once

#include <cstdint>

#include "r3d/core/r3d.h"
#include "r3d/scene/r3d_node.h"

// A sort-bucket table (class 43; the bucket array is a child block of the table).
struct SortBuckets {
  void** buckets;      // one list head per bucket; a primitive's first word links the next
  uint16_t count;      // bucket count
  uint16_t reserved;
  SortBuckets* next;   // next table in the scene's list
  float min_depth, max_depth;
  float sort_depth;    // orders the scene's list
  float scale;         // count / (max - min), or 1000 when the range is not above the threshold
  uint32_t flags;      // R3D_BUCKETS_*
  uint16_t sort_type;  // R3D_SORT_*
  uint16_t use_count;  // models drawn with the table in the current scene
};

enum : uint32_t {
  R3D_BUCKETS_RANGE_ALWAYS = 0x01,  // range recomputed from every model drawn with the table
  R3D_BUCKETS_RANGE_SECOND = 0x02,  // only while the use count is 1
  R3D_BUCKETS_SORT_MIN = 0x08,      // sort depth = minimum
  R3D_BUCKETS_SORT_MAX = 0x10,      // sort depth = maximum
  R3D_BUCKETS_SORT_MEAN = 0x20,     // sort depth = mean of minimum and maximum
};
enum : uint16_t { R3D_SORT_MEAN = 1, R3D_SORT_MIN = 2, R3D_SORT_MAX = 3 };  // others: first vertex

constexpr float R3D_BUCKETS_THRESHOLD = 1e-6f;      // smallest depth range that gets a scale
constexpr float R3D_BUCKETS_LOWER_LIMIT = 0.0f;     // depth offsets below this go to bucket 0
constexpr float R3D_BUCKETS_MEAN2 = 0.5f;           // two-vertex mean factor
constexpr float R3D_BUCKETS_MEAN3 = 1.0f / 3.0f;    // three-vertex mean factor
constexpr uint16_t R3D_BUCKETS_MAX_COUNT = 0xFFFF;  // a table's bucket count is 16-bit

// The static default table (made at module begin): it covers the camera's whole depth
// range, so its sort depth is the middle of that range.
constexpr uint16_t R3D_DEFAULT_BUCKETS_COUNT = 256;
constexpr uint32_t R3D_DEFAULT_BUCKETS_FLAGS = R3D_BUCKETS_SORT_MEAN;
constexpr uint16_t R3D_DEFAULT_BUCKETS_SORT = R3D_SORT_MEAN;

extern SortBuckets* g_r3d_bucket_list;  // tables used in the current scene, far to near

SortBuckets* r3d_buckets_allocate(uint16_t count, uint32_t flags, uint16_t sort_type);  // zeroed; null on failure
void r3d_buckets_free(SortBuckets* table);
void r3d_buckets_clear(SortBuckets* table);  // every head to null
// Links the primitive in front of the bucket's list; an index beyond the table is clamped.
void r3d_buckets_insert(SortBuckets* table, void* primitive, int32_t index);
// Bucket index of a primitive from its vertices' depths (1 for tag 209, 2 for 266, 3 for 267).
int32_t r3d_buckets_bucket_of(const float* depths, int32_t tag, float min, float max, int32_t count, int32_t sort_type);
void r3d_buckets_rescale(SortBuckets* table);  // scale and sort depth from min and max
void r3d_buckets_list_add(SortBuckets* table);  // into the scene's list by sort depth
void r3d_buckets_list_clear();                  // empties the scene's list
// Makes the table (null: the default table) the merge table; returns it.
SortBuckets* r3d_buckets_default_set(SortBuckets* table);
void r3d_buckets_merge_clear();  // no merge table
// Widens the table's depth range from a model's box under the model-to-screen matrix (by
// the table's flags), then rescales.
void r3d_buckets_range_from_bounds(const Bounds* bounds, SortBuckets* table);
void r3d_buckets_render_list();  // draws the listed tables one after another
void r3d_buckets_render_all();   // draws them merged into the merge table's buckets
SortBuckets* r3d_node_buckets_set(SceneNode* node, SortBuckets* table);  // returns the table
SortBuckets* r3d_node_buckets_get(const SceneNode* node);
