// Lights, clip planes and the environment.
#include "r3d/scene/r3d_light.h"

#include <cmath>

#include "r3d/scene/r3d_module.h"

// Keeps fixed tables of the enabled light, clip plane and type 8 nodes plus one environment node,
// and turns them into renderer state for a scene. Enabling or disabling only edits a table;
// nothing reaches the renderer until an activation walks the slots, brings each node into view
// space and sends it as a tag list. Activations number what they send from 0 and remember the
// count, so the next one can switch off indices it no longer fills. The tables must be set up
// before nodes are enabled, and a renderer must exist before activation.
#define R3D_SOURCE "r3d_light"

EnableTable g_r3d_light_enables = {};
EnableTable g_r3d_clip_enables = {};
EnableTable g_r3d_type8_enables = {};
SceneNode* g_r3d_environment = nullptr;
int32_t g_r3d_lights_sent = 0;
int32_t g_r3d_clips_sent = 0;

namespace {

constexpr float R3D_PI = 3.14159265358979323846f;

// View-space positions, directions and planes handed to the renderer by address; they
// must stay valid after the activation, so they live here (one per renderer index).
float s_light_positions[16][3];
float s_light_directions[16][3];
float s_clip_planes[6][4];
Mat3x4 s_environment_matrix;

// Dereferences the current renderer, so callers must have checked that it is not null.
const RendererMethods* renderer() { return reinterpret_cast<const RendererMethods*>(g_r3d_renderer->methods); }

// Node to view: node-to-world times world-to-view, with its inverse. 0 when the world is
// not an ancestor of the node.
int32_t node_to_view(const SceneNode* node, const SceneNode* world, const Mat3x4* w, uint8_t view_kind, Mat3x4* l,
                     Mat3x4* inverse) {
  Mat3x4 to_world;
  uint8_t kind = 0;
  if (!r3d_node_to_node_matrix_typed(node, world, &to_world, &kind)) return 0;
  r3d_m34_mul(l, &to_world, w);
  // The combined kind picks the inverse routine; a view kind outside the table is looked up as
  // kind 0.
  const uint8_t k = g_r3d_kind_table[kind][view_kind < R3D_XFORM_KIND_COUNT ? view_kind : 0];
  r3d_inverse_by_kind(inverse, l, k);
  return 1;
}

// Covers indices from up to previous - 1. With 5 sent last time and 3 now, indices 3 and 4 get the
// list; when the count has not dropped the loop does nothing.
void switch_off_stale(uint32_t part, int32_t from, int32_t previous) {
  const TagValue off[] = {{R3D_TAG_MODE, 1}, {0, 0}};
  for (int32_t i = from; i < previous; i++) renderer()->part_set_list(g_r3d_renderer, part, i, off);
}

EnableTable* table_of(const SceneNode* node) {
  switch (node->type) {
    case R3D_NODE_LIGHT: return &g_r3d_light_enables;
    case R3D_NODE_CLIP_PLANE: return &g_r3d_clip_enables;
    case R3D_NODE_TYPE8: return &g_r3d_type8_enables;
    default: return nullptr;
  }
}

}  // namespace

void r3d_enables_init() {
  // The sizes 16 and 6 match the static position, direction and plane arrays, which are indexed
  // without a further check, so change them together.
  g_r3d_light_enables = {16, 0, R3D_NODE_LIGHT, "light enables", nullptr};
  g_r3d_clip_enables = {6, 0, R3D_NODE_CLIP_PLANE, "clip plane enables", nullptr};
  g_r3d_type8_enables = {6, 0, R3D_NODE_TYPE8, "type 8 enables", nullptr};
  g_r3d_environment = nullptr;
  g_r3d_lights_sent = 0;
  g_r3d_clips_sent = 0;
}

void r3d_enables_clear() {
  // Only the pointer to the slots is dropped here; the array was allocated under the module anchor
  // and is not freed by this call.
  g_r3d_light_enables = {};
  g_r3d_clip_enables = {};
  g_r3d_type8_enables = {};
  g_r3d_environment = nullptr;
  g_r3d_lights_sent = 0;
  g_r3d_clips_sent = 0;
}

void r3d_enable_table_add(EnableTable* table, SceneNode* node) {
  R3D_ASSERT(table != nullptr && node != nullptr && node->type == table->node_type);
  if (!table || !node || node->type != table->node_type) return;
  if (!table->slots) {
    // The searches below read a null slot as free, so the new array has to start out zeroed.
    table->slots = static_cast<SceneNode**>(
        r3d_res_allocate(g_r3d_anchor3d, sizeof(SceneNode*) * size_t(table->max), R3D_CLASS_ENABLES));
    if (!table->slots) {
      r3d_err_fatal("no memory for the %s", table->identifier);
      return;
    }
  }
  // The whole table is searched for the node before a free slot is taken, because removals leave
  // holes. With A removed from A, B, adding B again in a single pass would fill slot 0 and list B
  // twice.
  for (int32_t i = 0; i < table->max; i++)
    if (table->slots[i] == node) return;
  for (int32_t i = 0; i < table->max; i++)
    if (!table->slots[i]) {
      table->slots[i] = node;
      table->used++;
      return;
    }
  r3d_err_fatal("the %s are full (%d)", table->identifier, table->max);
}

void r3d_enable_table_remove(EnableTable* table, SceneNode* node) {
  R3D_ASSERT(table != nullptr && node != nullptr && node->type == table->node_type);
  if (!table || !node || !table->slots) return;
  for (int32_t i = 0; i < table->max; i++)
    if (table->slots[i] == node) {
      // The other nodes keep their slots; activation skips the hole and a later enable can fill
      // it.
      table->slots[i] = nullptr;
      table->used--;
      return;
    }
}

void r3d_light_enable(SceneNode* node) { r3d_enable_table_add(&g_r3d_light_enables, node); }
void r3d_clip_plane_enable(SceneNode* node) { r3d_enable_table_add(&g_r3d_clip_enables, node); }
void r3d_type8_enable(SceneNode* node) { r3d_enable_table_add(&g_r3d_type8_enables, node); }
void r3d_light_disable(SceneNode* node) { r3d_enable_table_remove(&g_r3d_light_enables, node); }
void r3d_clip_plane_disable(SceneNode* node) { r3d_enable_table_remove(&g_r3d_clip_enables, node); }
void r3d_type8_disable(SceneNode* node) { r3d_enable_table_remove(&g_r3d_type8_enables, node); }

// The node is stored as given, with no type check, so it may also sit in one of the enable tables.
SceneNode* r3d_environment_set(SceneNode* node) {
  SceneNode* previous = g_r3d_environment;
  g_r3d_environment = node;
  return previous;
}

void r3d_node_enables_remove(SceneNode* node) {
  if (!node) return;
  if (g_r3d_environment == node) g_r3d_environment = nullptr;
  // Node types without a table give null here and need no removal.
  if (EnableTable* t = table_of(node)) r3d_enable_table_remove(t, node);
}

void r3d_lights_activate(SceneNode* world, const Mat3x4* w, uint8_t view_kind) {
  R3D_ASSERT(world != nullptr && w != nullptr && g_r3d_renderer != nullptr);
  if (!world || !w || !g_r3d_renderer) return;
  // Counts lights sent, not slots: lights in slots 0 and 3 become renderer indices 0 and 1. A
  // skipped node uses up no index.
  int32_t index = 0;
  const EnableTable& t = g_r3d_light_enables;
  for (int32_t s = 0; t.slots && s < t.max; s++) {
    SceneNode* node = t.slots[s];
    if (!node) continue;
    const Light* light = static_cast<const Light*>(node->type_data);
    R3D_ASSERT(light != nullptr);
    if (!light) continue;
    Mat3x4 l, inverse;
    if (!node_to_view(node, world, w, view_kind, &l, &inverse)) continue;
    const uint8_t kind = light->flags & R3D_LIGHT_KIND_MASK;
    if (kind == R3D_LIGHT_IGNORED) continue;
    float* position = s_light_positions[index];
    float* direction = s_light_directions[index];
    // Row 3 of the node-to-view matrix is where the node's origin lands. The direction is the
    // third column of the inverse, which carries the node's z axis over as a normal, so it stays
    // perpendicular to the node's xy plane even under uneven scaling.
    for (int i = 0; i < 3; i++) position[i] = l.m[3][i], direction[i] = inverse.m[i][2];
    // The longest list, for a cone, has 10 entries and the end marker, 11 in all.
    TagValue list[12];
    int n = 0;
    list[n++] = {R3D_TAG_COLOUR, intptr_t(light->colour)};
    list[n++] = {R3D_TAG_ATTEN_CONSTANT, r3d_tv_from_float(light->attenuation_constant)};
    list[n++] = {R3D_TAG_ATTEN_LINEAR, r3d_tv_from_float(light->attenuation_linear)};
    list[n++] = {R3D_TAG_ATTEN_QUADRATIC, r3d_tv_from_float(light->attenuation_quadratic)};
    list[n++] = {R3D_TAG_LIGHT_SWITCH,
                 (light->flags & R3D_LIGHT_SWITCH) ? intptr_t(R3D_TAG_LIGHT_SWITCH_ON) : intptr_t(R3D_TAG_LIGHT_SWITCH_OFF)};
    if (kind == R3D_LIGHT_POINT) {
      list[n++] = {R3D_TAG_MODE, R3D_TAG_POINT};
      list[n++] = {R3D_TAG_LIGHT_POSITION, r3d_tv_from_ptr(position)};
    } else if (kind == R3D_LIGHT_DIRECTIONAL) {
      list[n++] = {R3D_TAG_MODE, R3D_TAG_LIGHT_DIRECTIONAL};
      list[n++] = {R3D_TAG_LIGHT_DIRECTION, r3d_tv_from_ptr(direction)};
    } else {
      // Takes every kind that is not ignored, point or directional.
      list[n++] = {R3D_TAG_MODE, R3D_TAG_LIGHT_CONE};
      list[n++] = {R3D_TAG_LIGHT_POSITION, r3d_tv_from_ptr(position)};
      list[n++] = {R3D_TAG_LIGHT_DIRECTION, r3d_tv_from_ptr(direction)};
      // Angles count 65536 units to a full turn: 8192 is 45 degrees, which sends about 0.707.
      list[n++] = {R3D_TAG_CONE_OUTER_COS,
                   r3d_tv_from_float(std::cos(float(light->outer_angle) * (2.0f * R3D_PI / 65536.0f)))};
      list[n++] = {R3D_TAG_CONE_INNER_COS,
                   r3d_tv_from_float(std::cos(float(light->inner_angle) * (2.0f * R3D_PI / 65536.0f)))};
    }
    list[n] = {0, 0};
    renderer()->part_set_list(g_r3d_renderer, R3D_TAG_PART_LIGHTS, index, list);
    index++;
  }
  switch_off_stale(R3D_TAG_PART_LIGHTS, index, g_r3d_lights_sent);
  g_r3d_lights_sent = index;
}

void r3d_clip_planes_activate(SceneNode* world, const Mat3x4* w, uint8_t view_kind, const Mat4x4* p) {
  R3D_ASSERT(world != nullptr && w != nullptr && p != nullptr && g_r3d_renderer != nullptr);
  if (!world || !w || !p || !g_r3d_renderer) return;
  const EnableTable& t = g_r3d_clip_enables;
  Mat4x4 p_inverse;
  // Inverted once for all planes. It stays unset when no plane is enabled, and then the loop never
  // reaches its use; this relies on the used count agreeing with the slots.
  if (t.slots && t.used > 0) r3d_m4_inverse(&p_inverse, p);
  int32_t index = 0;
  for (int32_t s = 0; t.slots && s < t.max; s++) {
    SceneNode* node = t.slots[s];
    if (!node || !node->type_data) continue;
    Mat3x4 l, inverse;
    if (!node_to_view(node, world, w, view_kind, &l, &inverse)) continue;
    Mat4x4 inv4, q;
    r3d_m4_from_m34(&inv4, &inverse);
    // The inverse of node-to-view times view-to-screen is the two inverses in reverse order.
    // Planes need this inverse, applied transposed, so that points on the plane in node space are
    // still on it in screen space.
    r3d_m4_mul(&q, &p_inverse, &inv4);
    r3d_m4_apply_vec4_t(s_clip_planes[index], static_cast<const ClipPlane*>(node->type_data)->plane, &q);
    const TagValue list[] = {
        {R3D_TAG_MODE, R3D_TAG_CLIP_ON}, {R3D_TAG_CLIP_PLANE, r3d_tv_from_ptr(s_clip_planes[index])}, {0, 0}};
    renderer()->part_set_list(g_r3d_renderer, R3D_TAG_PART_CLIP_PLANES, index, list);
    index++;
  }
  switch_off_stale(R3D_TAG_PART_CLIP_PLANES, index, g_r3d_clips_sent);
  g_r3d_clips_sent = index;
}

int32_t r3d_environment_activate(SceneNode* world, const Mat3x4* w, uint8_t view_kind) {
  R3D_ASSERT(world != nullptr && w != nullptr && g_r3d_renderer != nullptr);
  if (!world || !w || !g_r3d_renderer) return R3D_TAG_ENVIRONMENT_NONE;
  int32_t result = R3D_TAG_ENVIRONMENT_NONE;
  // For the world itself node-to-view is just the given matrix, so only its inverse is needed.
  if (g_r3d_environment == world) {
    r3d_inverse_by_kind(&s_environment_matrix, w, view_kind != 0 ? R3D_XFORM_LP_MATRIX : R3D_XFORM_MATRIX);
    result = R3D_TAG_ENVIRONMENT;
  } else if (g_r3d_environment) {
    Mat3x4 l;
    // An environment node that is not below the world leaves the result at none.
    if (node_to_view(g_r3d_environment, world, w, view_kind, &l, &s_environment_matrix)) result = R3D_TAG_ENVIRONMENT;
  }
  if (result == R3D_TAG_ENVIRONMENT)
    renderer()->part_set(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, R3D_TAG_ENVIRONMENT_MATRIX,
                         r3d_tv_from_ptr(&s_environment_matrix));
  // Sent in either case, so an environment from an earlier scene is turned off when there is none
  // now.
  renderer()->part_set(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, R3D_TAG_ENVIRONMENT, result);
  return result;
}

// Type 8 nodes can be enabled and take up slots, but activation sends nothing for them.
void r3d_type8_activate(SceneNode*, const Mat3x4*, uint8_t) {}
