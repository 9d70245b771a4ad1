// Sort-bucket tables: allocation, filing primitives by depth and the scene's ordered list
// of used tables.
#include "r3d/scene/r3d_buckets.h"

// Sorts primitives into depth buckets and draws whole tables of them from far to near. A depth
// becomes an index in r3d_buckets_bucket_of, and r3d_buckets_insert links the primitive there. A
// table's range has to be settled and rescaled before r3d_buckets_list_add, because the list is
// ordered by the sort depth found at that moment. The scene's list and the merge table are shared
// globals: r3d_buckets_render_all walks both together, and drawing a table resets its use count
// but leaves its bucket heads in place.
#define R3D_SOURCE "r3d_buckets"

#include "r3d/scene/r3d_module.h"

SortBuckets* g_r3d_bucket_list = nullptr;

SortBuckets* r3d_buckets_allocate(uint16_t count, uint32_t flags, uint16_t sort_type) {
  SortBuckets* t = static_cast<SortBuckets*>(r3d_res_allocate(g_r3d_anchor3d, sizeof(SortBuckets), R3D_CLASS_BUCKETS));
  if (!t) return nullptr;
  // A count of 0 gives a table whose bucket array stays null; insertion, clearing and drawing test
  // for that.
  if (count > 0) {
    t->buckets = static_cast<void**>(r3d_res_allocate(t, sizeof(void*) * count, R3D_CLASS_BUCKETS));
    if (!t->buckets) {
      r3d_res_free(t);
      return nullptr;
    }
  }
  t->count = count;
  t->flags = flags;
  t->sort_type = sort_type;
  return t;
}

void r3d_buckets_free(SortBuckets* table) { r3d_res_free(table); }

void r3d_buckets_clear(SortBuckets* table) {
  R3D_ASSERT(table != nullptr);
  if (!table || !table->buckets) return;
  for (uint32_t i = 0; i < table->count; i++) table->buckets[i] = nullptr;
}

// The link overwrites the primitive's first word, so a primitive may be in one bucket at a time:
// inserting the head of a bucket there again would link it to itself.
void r3d_buckets_insert(SortBuckets* table, void* primitive, int32_t index) {
  R3D_ASSERT(table != nullptr && primitive != nullptr);
  if (!table || !primitive || !table->buckets || table->count == 0) return;
  // The index comes from the renderer's depth arithmetic: keep it inside the array.
  if (index < 0) index = 0;
  if (index >= table->count) index = table->count - 1;
  *static_cast<void**>(primitive) = table->buckets[index];
  table->buckets[index] = primitive;
}

// Buckets per unit of depth. With 256 buckets over depths 10 to 50 this is 256 / 40 = 6.4, so
// depth 30 lands in bucket 20 * 6.4 = 128. An empty or inverted range takes the fixed 1000 and
// avoids a division by zero.
static float scale_of(float min, float max, int32_t count) {
  const float range = max - min;
  return range > R3D_BUCKETS_THRESHOLD ? static_cast<float>(count) / range : 1000.0f;
}

int32_t r3d_buckets_bucket_of(const float* depths, int32_t tag, float min, float max, int32_t count, int32_t sort_type) {
  if (count <= 0 || !depths) return 0;
  // Other tags count as one vertex, and then the sort type has no effect.
  const int32_t n = tag == 267 ? 3 : tag == 266 ? 2 : 1;
  float z = depths[0];
  if (n > 1) {
    switch (sort_type) {
      case R3D_SORT_MEAN: {
        float sum = 0.0f;
        for (int32_t i = 0; i < n; i++) sum += depths[i];
        z = sum * (n == 2 ? R3D_BUCKETS_MEAN2 : R3D_BUCKETS_MEAN3);
        break;
      }
      case R3D_SORT_MIN:
        for (int32_t i = 1; i < n; i++) z = depths[i] < z ? depths[i] : z;
        break;
      case R3D_SORT_MAX:
        for (int32_t i = 1; i < n; i++) z = depths[i] > z ? depths[i] : z;
        break;
      default: break;
    }
  }
  float d = z - min;
  if (!(d >= R3D_BUCKETS_LOWER_LIMIT)) d = 0.0f;  // also NaN
  const float fi = scale_of(min, max, count) * d;
  // Compare in float before converting: a huge product must not reach the integer cast.
  if (!(fi < static_cast<float>(count))) return count - 1;
  const int32_t index = static_cast<int32_t>(fi);
  return index >= count ? count - 1 : index;
}

void r3d_buckets_rescale(SortBuckets* table) {
  R3D_ASSERT(table != nullptr);
  if (!table) return;
  // The flags are tested in the order minimum, maximum, mean, and the first one set wins. With
  // none of them the sort depth keeps its earlier value.
  table->scale = scale_of(table->min_depth, table->max_depth, table->count);
  if (table->flags & R3D_BUCKETS_SORT_MIN)
    table->sort_depth = table->min_depth;
  else if (table->flags & R3D_BUCKETS_SORT_MAX)
    table->sort_depth = table->max_depth;
  else if (table->flags & R3D_BUCKETS_SORT_MEAN)
    table->sort_depth = (table->max_depth - table->min_depth) * R3D_BUCKETS_MEAN2 + table->min_depth;
}

void r3d_buckets_list_add(SortBuckets* table) {
  R3D_ASSERT(table != nullptr);
  // The merge table stays out of the list because r3d_buckets_render_all draws its buckets itself.
  if (!table || table == g_r3d_merge_buckets) return;
  // A table already listed would make the list a cycle: list each table once.
  for (SortBuckets* t = g_r3d_bucket_list; t; t = t->next)
    if (t == table) return;
  table->next = nullptr;
  if (!g_r3d_bucket_list || table->sort_depth > g_r3d_bucket_list->sort_depth) {
    table->next = g_r3d_bucket_list;
    g_r3d_bucket_list = table;
    return;
  }
  // Equal depths keep their order of arrival: adding 30 to a list of 50, 30, 10 puts it after the
  // existing 30.
  SortBuckets* after = g_r3d_bucket_list;
  while (after->next && after->next->sort_depth >= table->sort_depth) after = after->next;
  table->next = after->next;
  after->next = table;
}

void r3d_buckets_list_clear() { g_r3d_bucket_list = nullptr; }

SortBuckets* r3d_buckets_default_set(SortBuckets* table) {
  if (!table) table = static_cast<SortBuckets*>(g_r3d_default_buckets);
  g_r3d_merge_buckets = table;
  return table;
}

void r3d_buckets_merge_clear() { g_r3d_merge_buckets = nullptr; }

SortBuckets* r3d_node_buckets_set(SceneNode* node, SortBuckets* table) {
  R3D_ASSERT(node != nullptr);
  if (node) node->buckets = table;
  return table;
}

SortBuckets* r3d_node_buckets_get(const SceneNode* node) {
  R3D_ASSERT(node != nullptr);
  return node ? static_cast<SortBuckets*>(node->buckets) : nullptr;
}

#include "r3d/scene/r3d_project.h"

void r3d_buckets_range_from_bounds(const Bounds* bounds, SortBuckets* table) {
  R3D_ASSERT(bounds != nullptr && table != nullptr);
  if (!bounds || !table) return;
  const bool update = (table->flags & R3D_BUCKETS_RANGE_ALWAYS) ||
                      ((table->flags & R3D_BUCKETS_RANGE_SECOND) && table->use_count == 1);
  if (update) {
    Mat4x4 m;
    r3d_proj_model_to_screen(&m);
    // The box's interval of the homogeneous w (column 3).
    float lo = m.m[12 + 3], hi = m.m[12 + 3];
    // Each axis adds its smaller product to lo and its larger one to hi, so no corners are
    // visited. For k = -2 and an axis from 1 to 3, lo gains -6 and hi gains -2.
    for (int axis = 0; axis < 3; axis++) {
      const float k = m.m[axis * 4 + 3];
      if (k > 0.0f)
        lo += k * bounds->min[axis], hi += k * bounds->max[axis];
      else
        lo += k * bounds->max[axis], hi += k * bounds->min[axis];
    }
    table->min_depth = lo, table->max_depth = hi;
  }
  r3d_buckets_rescale(table);
}

// Draws one table through the primitive service and ends its use in the scene.
static void draw_table(SortBuckets* table) {
  if (g_r3d_primitive_service && table->buckets && table->count) {
    const auto* m = reinterpret_cast<const PrimitiveServiceMethods*>(g_r3d_primitive_service->methods);
    m->render(g_r3d_primitive_service, g_r3d_renderer, table->buckets, table->count);
  }
  table->use_count = 0;
}

void r3d_buckets_render_list() {
  for (SortBuckets* t = g_r3d_bucket_list; t; t = t->next) draw_table(t);
}

void r3d_buckets_render_all() {
  SortBuckets* merge = static_cast<SortBuckets*>(g_r3d_merge_buckets);
  R3D_ASSERT(merge != nullptr && merge->count > 0 && merge->buckets != nullptr);
  if (!merge || merge->count == 0 || !merge->buckets) {
    r3d_buckets_render_list();
    return;
  }
  if (merge->use_count == 0) {
    r3d_buckets_render_list();
    return;
  }
  SortBuckets* t = g_r3d_bucket_list;
  // The cursor t moves forward through the list across all three stages, so each listed table is
  // drawn once. Tables at or beyond the merge table's far end come first.
  for (; t && t->sort_depth >= merge->max_depth; t = t->next) draw_table(t);
  const float step = (merge->max_depth - merge->min_depth) / static_cast<float>(merge->count);
  float depth = merge->max_depth;
  const auto* pm =
      g_r3d_primitive_service ? reinterpret_cast<const PrimitiveServiceMethods*>(g_r3d_primitive_service->methods) : nullptr;
  // With a range of 0 to 100 and 4 buckets the step is 25: bucket 3 is drawn, then tables down to
  // depth 75, then bucket 2, then tables down to 50, and so on.
  for (int32_t i = merge->count - 1; i >= 0; i--) {
    if (merge->buckets[i] && pm) pm->render(g_r3d_primitive_service, g_r3d_renderer, &merge->buckets[i], 1);
    depth -= step;
    for (; t && t->sort_depth >= depth; t = t->next) draw_table(t);
  }
  // What is left lies nearer than the merge table's range.
  for (; t; t = t->next) draw_table(t);
  merge->use_count = 0;
}
