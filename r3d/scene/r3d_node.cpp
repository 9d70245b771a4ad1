// Scene nodes.
#include "r3d/scene/r3d_node.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "r3d/scene/r3d_light.h"
#include "r3d/scene/r3d_module.h"

// Keeps a tree of nodes linked so that a node can be unlinked without searching its siblings, and
// derives matrices and boxes from it. Adding and removing renumber depths, and the node-to-node
// transform uses those depths to climb two parent chains to their meeting point. Matrices act on
// row vectors, with the translation in row 3, so climbing appends each parent's transform on the
// right. A kind travels beside each accumulated matrix and decides which inverse may be used.
// Relinking, the screen matrices and the hierarchy bounds build on these transforms, and nodes are
// allocated under the module anchor, so the module must have begun first.
#define R3D_SOURCE "r3d_node"

float g_r3d_screen_offset_x = 0.0f;
float g_r3d_screen_offset_y = 0.0f;

namespace {

constexpr uint8_t M = R3D_XFORM_MATRIX, L = R3D_XFORM_LP_MATRIX, T = R3D_XFORM_TRANSLATION, I = R3D_XFORM_IDENTITY;

// The working matrix of the bounds recursion (saved and restored around each call).
Mat3x4 s_bounds_matrix;

constexpr float R3D_PI = 3.14159265358979323846f;
// A full turn is 65536 units, so 16384 gives a quarter turn, about 1.5708.
float turn_to_radians(uint32_t angle) { return float(angle) * (2.0f * R3D_PI / 65536.0f); }

void renumber(SceneNode* node, uint16_t depth) {
  node->depth = depth;
  for (SceneNode* c = node->children; c; c = c->next) renumber(c, uint16_t(depth + 1));
}

// prev_link addresses whichever pointer leads here, the parent's children or the previous
// sibling's next, so a first child needs no special case. The depths and the node's own children
// are left as they were; r3d_node_remove renumbers afterwards.
void unlink(SceneNode* node) {
  if (node->prev_link) *node->prev_link = node->next;
  if (node->next) node->next->prev_link = node->prev_link;
  node->next = nullptr;
  node->prev_link = nullptr;
  node->parent = nullptr;
}

// Accumulates the node's transform into (m, kind), skipping the identity.
void accumulate(Mat3x4* m, uint8_t* kind, const SceneNode* node) {
  // An identity changes neither the matrix nor the kind, so both steps are skipped. Below, a kind
  // outside the table counts as 0, the general matrix, which leads to the full inverse.
  if (node->transform.kind == R3D_XFORM_IDENTITY) return;
  Mat3x4 t;
  r3d_node_xform_matrix(&t, &node->transform);
  r3d_m34_post_mul(m, &t);
  *kind = g_r3d_kind_table[*kind][node->transform.kind < R3D_XFORM_KIND_COUNT ? node->transform.kind : 0];
}

// Frees the children before the node itself. Unlinking the first child moves node->children on to
// its sibling, which is what ends the loop, and it must happen while the child's links are still
// readable.
void free_subtree(SceneNode* node) {
  while (SceneNode* c = node->children) {
    unlink(c);
    free_subtree(c);
  }
  r3d_node_enables_remove(node);
  r3d_res_free(node);
}

void widen(float box[6], const float other[6]) {
  for (int i = 0; i < 3; i++) {
    if (other[i] < box[i]) box[i] = other[i];
    if (other[i + 3] > box[i + 3]) box[i + 3] = other[i + 3];
  }
}

// Widens the box by the model nodes below the node, not by the node itself, which the caller
// handles. parent_matrix leads from the node's space to the space of the box, and each child's
// matrix is put before it. A child of another type draws nothing but still hands its model down.
void bounds_below(float box[6], const SceneNode* node, const Model* inherited, const Mat3x4* parent_matrix) {
  R3D_ASSERT(node != nullptr);
  if (!node) return;
  for (const SceneNode* c = node->children; c; c = c->next) {
    const Model* model = c->model ? c->model : inherited;
    Mat3x4 m;
    r3d_node_xform_matrix(&m, &c->transform);
    r3d_m34_post_mul(&m, parent_matrix);
    if (c->type == R3D_NODE_MODEL && model) {
      float lo_box[3], hi_box[3], b[6];
      r3d_model_drawn_box(model, lo_box, hi_box);
      for (int o = 0; o < 3; o++) {
        // Both ends start at the translation, then each input axis adds its smaller product to the
        // minimum and its larger to the maximum. With a factor of -2 and a range of -1 to 3 the
        // products are 2 and -6, so the minimum gets -6 and the maximum 2. This boxes the
        // transformed box without visiting its eight corners.
        b[o] = b[o + 3] = m.m[3][o];
        for (int i = 0; i < 3; i++) {
          const float lo = m.m[i][o] * lo_box[i], hi = m.m[i][o] * hi_box[i];
          b[o] += lo < hi ? lo : hi;
          b[o + 3] += lo < hi ? hi : lo;
        }
      }
      widen(box, b);
    }
    bounds_below(box, c, model, &m);
  }
}

}  // namespace

// Combining kinds: anything with a general matrix is general; the identity leaves the
// other kind; two translations stay a translation; other rigid pairs are rigid matrices.
const uint8_t g_r3d_kind_table[R3D_XFORM_KIND_COUNT][R3D_XFORM_KIND_COUNT] = {
    {M, M, M, M, M, M, M}, {M, L, L, L, L, L, L}, {M, L, L, L, L, L, 2}, {M, L, L, L, L, L, 3},
    {M, L, L, L, L, L, 4}, {M, L, L, L, L, T, T}, {M, L, 2, 3, 4, T, I},
};

void r3d_node_xform_matrix(Mat3x4* out, const Transform* x) {
  r3d_m34_identity(out);
  if (x->kind != R3D_XFORM_IDENTITY) r3d_xform_to_m34(out, x);
}

// The cheaper inverse holds only for length-preserving matrices, so a scaled or sheared matrix
// must come with the general kind.
void r3d_inverse_by_kind(Mat3x4* out, const Mat3x4* in, uint8_t kind) {
  if (kind != R3D_XFORM_MATRIX) {
    r3d_m34_lp_inverse(out, in);
  } else if (r3d_m34_inverse(out, in) == R3D_INVERSE_FAILED) {
    r3d_m34_identity(out);  // a singular transform has no inverse: the identity stands in
  }
}

SceneNode* r3d_node_allocate(uint8_t type, void* type_data) {
  auto* node = static_cast<SceneNode*>(r3d_res_allocate(g_r3d_anchor3d, sizeof(SceneNode), R3D_CLASS_NODE));
  if (!node) return nullptr;
  node->type = type;
  node->transform.kind = R3D_XFORM_MATRIX;
  r3d_m34_identity(&node->transform.data.matrix);
  // The caller's record is stored as it is and no default record is made.
  if (type_data) {
    node->type_data = type_data;
    return node;
  }
  switch (type) {
    case R3D_NODE_LIGHT: {
      auto* l = static_cast<Light*>(r3d_res_allocate(node, sizeof(Light), R3D_CLASS_LIGHT));
      if (l) {
        l->flags = R3D_LIGHT_DIRECTIONAL;
        l->colour = 0xFFFFFF;
        l->attenuation_constant = 1.0f;
        // The cone angles are about 15 degrees outer and 10 degrees inner: 2730 / 65536 of 360 is
        // 14.996.
        l->outer_angle = 2730;
        l->inner_angle = 1820;
      }
      node->type_data = l;
      break;
    }
    case R3D_NODE_CAMERA: {
      auto* c = static_cast<Camera*>(r3d_res_allocate(node, sizeof(Camera), R3D_CLASS_CAMERA));
      if (c) {
        c->type = R3D_CAMERA_PERSPECTIVE_OFFSET;
        // 8190 is about 45 degrees. Width and height get no default here, and a parallel camera is
        // refused while either is zero.
        c->fov = 8190;
        c->hither = 1.0f, c->yon = 10.0f, c->aspect = 1.0f;
      }
      node->type_data = c;
      break;
    }
    case R3D_NODE_BOUNDS:
    case R3D_NODE_BOUNDS_ALL: node->type_data = r3d_res_allocate(node, sizeof(Bounds), R3D_CLASS_BOUNDS); break;
    case R3D_NODE_CLIP_PLANE: {
      auto* p = static_cast<ClipPlane*>(r3d_res_allocate(node, sizeof(ClipPlane), R3D_CLASS_BOUNDS));
      if (p) p->plane[2] = 1.0f;
      node->type_data = p;
      break;
    }
    default: break;
  }
  // Lights, cameras, culling boxes and clip planes are not handed out without their record, so a
  // failed record allocation gives the node back and returns null. Other types may have null type
  // data.
  if (!node->type_data && (type == 2 || type == 3 || type == 5 || type == 6 || type == 7)) {
    r3d_res_free(node);
    return nullptr;
  }
  return node;
}

void r3d_node_free(SceneNode* node) {
  if (!node) return;
  // The top node is freed without being unlinked, so it must be detached already; otherwise its
  // parent's list would keep pointing at freed memory.
  R3D_ASSERT(node->parent == nullptr && node->prev_link == nullptr);
  free_subtree(node);
}

SceneNode* r3d_node_add(SceneNode* parent, SceneNode* child) {
  R3D_ASSERT(parent != nullptr && child != nullptr);
  if (!parent || !child) return child;
  child->next = parent->children;
  // The former first child is now reached through the new child's next field, so its back link
  // must move there.
  if (child->next) child->next->prev_link = &child->next;
  parent->children = child;
  child->prev_link = &parent->children;
  child->parent = parent;
  // The whole subtree moves with the child: under a parent of depth 2 the child gets 3 and its own
  // children 4.
  renumber(child, uint16_t(parent->depth + 1));
  return child;
}

SceneNode* r3d_node_remove(SceneNode* node) {
  R3D_ASSERT(node != nullptr);
  if (!node) return node;
  unlink(node);
  renumber(node, 0);
  return node;
}

void r3d_node_relink(SceneNode* new_parent, SceneNode* node) {
  R3D_ASSERT(node != nullptr);
  if (!node || node->parent == new_parent) return;
  // The placement is computed while the node is still linked, because it is read from the old
  // parent chain. For a null parent the chain is followed past the root, so the root's own
  // transform is included.
  Mat3x4 m;
  if (new_parent)
    r3d_node_to_node_transform(&m, node, new_parent);
  else
    r3d_node_to_node_matrix(node, nullptr, &m);
  // The node keeps its kind when that kind holds the new placement; an identity node, or a
  // rigid kind given a scaled or sheared result, becomes a matrix so the placement stays.
  r3d_xform_from_m34(&node->transform, &m);
  // Reads the stored transform back as a matrix to see whether the node's kind could hold the
  // placement. The tolerance grows with the element: 0.0001 around 0, about 0.0101 around 100.
  Mat3x4 held;
  r3d_xform_to_m34(&held, &node->transform);
  bool same = true;
  for (int r = 0; r < 4 && same; r++)
    for (int c = 0; c < 3 && same; c++)
      same = std::fabs(held.m[r][c] - m.m[r][c]) <= 1e-4f * (1.0f + std::fabs(m.m[r][c]));
  if (!same) {
    // The kind is switched before storing again, because the conversion fills the form the current
    // kind names.
    node->transform.kind = R3D_XFORM_MATRIX;
    r3d_xform_from_m34(&node->transform, &m);
  }
  // A root has no back link and needs no removal. An attached node must leave its old list first,
  // since r3d_node_add expects a detached child.
  if (node->prev_link) r3d_node_remove(node);
  if (new_parent) r3d_node_add(new_parent, node);
}

void r3d_node_set_depth(SceneNode* node, uint16_t depth) {
  R3D_ASSERT(node != nullptr);
  if (node) renumber(node, depth);
}

int32_t r3d_node_enum_children(SceneNode* node, R3dNodeFn callback, void* user) {
  if (!node) return 0;
  for (SceneNode* c = node->children; c;) {
    // The next sibling is read before the call, so the callback may detach or free its own child,
    // but that next sibling must stay in place.
    SceneNode* next = c->next;
    if (int32_t r = callback(c, user)) return r;
    c = next;
  }
  return 0;
}

// Matches the first component against the children and passes the rest of the path down to each
// match. For "//a//b/" the component starts at "a" and the rest is "b/"; one level down the
// trailing slash leaves no rest, so "b" is the last component. The component is not cut at its
// slash, so r3d_name_match has to stop there. The root's own name is not tested.
int32_t r3d_node_search_many(SceneNode* root, const char* path, SceneNode** out, int32_t max) {
  if (!root || max <= 0) return 0;
  const char* component = path;
  const char* rest = nullptr;
  if (path) {
    while (*component == '/') component++;
    const char* slash = std::strchr(component, '/');
    if (slash) {
      rest = slash;
      while (*rest == '/') rest++;
      if (!*rest) rest = nullptr;
    }
  }
  // Results come depth first in list order, and each recursive call gets only the room still left
  // in the output.
  int32_t filled = 0;
  for (SceneNode* c = root->children; c && filled < max; c = c->next) {
    if (!r3d_name_match(component, c->name)) continue;
    if (rest)
      filled += r3d_node_search_many(c, rest, out + filled, max - filled);
    else
      out[filled++] = c;
  }
  return filled;
}

SceneNode* r3d_node_search(SceneNode* root, const char* path) {
  SceneNode* found = nullptr;
  return r3d_node_search_many(root, path, &found, 1) ? found : nullptr;
}

int32_t r3d_node_to_node_matrix_typed(const SceneNode* from, const SceneNode* ancestor, Mat3x4* out, uint8_t* kind) {
  R3D_ASSERT(from != nullptr && out != nullptr);
  uint8_t k = R3D_XFORM_IDENTITY;
  r3d_m34_identity(out);
  if (from == ancestor) {
    if (kind) *kind = k;
    return 1;
  }
  r3d_node_xform_matrix(out, &from->transform);
  k = from->transform.kind < R3D_XFORM_KIND_COUNT ? uint8_t(from->transform.kind) : uint8_t(0);
  const SceneNode* p = from->parent;
  // Stops below the ancestor, whose own transform is not applied. With a null ancestor the loop
  // climbs past the root, so p ends equal to it and the result is 1. A non-null ancestor that is
  // not met also leaves p null, which gives 0.
  for (; p && p != ancestor; p = p->parent) accumulate(out, &k, p);
  if (kind) *kind = k;
  return (p == ancestor) ? 1 : 0;
}

int32_t r3d_node_to_node_matrix(const SceneNode* from, const SceneNode* ancestor, Mat3x4* out) {
  return r3d_node_to_node_matrix_typed(from, ancestor, out, nullptr);
}

uint8_t r3d_node_to_node_transform(Mat3x4* out, const SceneNode* from, const SceneNode* to) {
  R3D_ASSERT(out != nullptr && from != nullptr && to != nullptr);
  if (from == to) {
    r3d_m34_identity(out);
    return R3D_XFORM_IDENTITY;
  }
  auto kind_of = [](const SceneNode* n) {
    return n->transform.kind < R3D_XFORM_KIND_COUNT ? uint8_t(n->transform.kind) : uint8_t(0);
  };
  if (from->parent == to) {
    r3d_node_xform_matrix(out, &from->transform);
    return kind_of(from);
  }
  // The target is a direct child, so the inverse of its transform is enough, and its kind is kept.
  if (to->parent == from) {
    Mat3x4 t;
    r3d_node_xform_matrix(&t, &to->transform);
    r3d_inverse_by_kind(out, &t, kind_of(to));
    return kind_of(to);
  }
  Mat3x4 a, b;
  r3d_m34_identity(&a);
  r3d_m34_identity(&b);
  uint8_t ka = R3D_XFORM_IDENTITY, kb = R3D_XFORM_IDENTITY;
  const SceneNode* x = from;
  const SceneNode* y = to;
  // The deeper side climbs alone until the depths agree, then both climb together until they meet
  // at the nearest common ancestor. From depth 3 to depth 1, the first node climbs twice before
  // the second one moves. The matrix a collects the way up from the source and b the way up from
  // the target.
  while (x != y && x && y) {
    if (x->depth > y->depth) {
      accumulate(&a, &ka, x);
      x = x->parent;
    } else if (y->depth > x->depth) {
      accumulate(&b, &kb, y);
      y = y->parent;
    } else {
      accumulate(&a, &ka, x);
      accumulate(&b, &kb, y);
      x = x->parent;
      y = y->parent;
    }
  }
  // Different trees: the rest of each chain up to its root.
  for (; x && x != y; x = x->parent) accumulate(&a, &ka, x);
  // Within one tree x and y are already equal and nothing is added here. For separate trees both
  // matrices run through their roots, whose outer spaces are taken as the same.
  for (; y && y != x; y = y->parent) accumulate(&b, &kb, y);
  if (kb == R3D_XFORM_IDENTITY) {
    r3d_m34_copy(out, &a);
    return ka;
  }
  Mat3x4 inv;
  r3d_inverse_by_kind(&inv, &b, kb);
  if (ka == R3D_XFORM_IDENTITY) {
    r3d_m34_copy(out, &inv);
    return kb;
  }
  // Goes up to the common space by a, then down to the target by the inverse of b. The cases above
  // skip a multiplication, and where b is the identity also an inversion.
  r3d_m34_mul(out, &a, &inv);
  return g_r3d_kind_table[ka][kb];
}

void r3d_camera_perspective_matrix(Mat4x4* out, uint16_t fov, float aspect, float n, float f, float ox, float oy) {
  const float theta = turn_to_radians(uint32_t(fov >> 1));
  const float s = std::sin(theta);
  const float c = s != 0.0f ? std::cos(theta) / s : 0.0f;
  const float range = f - n;
  std::memset(out, 0, sizeof *out);
  out->m[0] = aspect != 0.0f ? c / aspect : 0.0f;
  out->m[5] = c;
  // x receives -ox times z and w is -z, so after the division the offset is a constant ox at each
  // depth.
  out->m[8] = -ox;
  out->m[9] = -oy;
  out->m[10] = range != 0.0f ? (f + n) / range : 0.0f;
  out->m[11] = -1.0f;
  out->m[14] = range != 0.0f ? R3D_PERSPECTIVE_K * n * f / range : 0.0f;
}

int32_t r3d_camera_to_screen_matrix(Mat4x4* out, const SceneNode* camera) {
  R3D_ASSERT(out != nullptr && camera != nullptr && camera->type_data != nullptr);
  if (!camera || !camera->type_data) return 0;
  const Camera* c = static_cast<const Camera*>(camera->type_data);
  switch (c->type) {
    case R3D_CAMERA_PARALLEL_OFFSET:
    case R3D_CAMERA_PARALLEL: {
      // The negated comparison also rejects equal depths and NaN, so the divisions by the depth
      // range below have a positive divisor. On failure the output is left unwritten.
      if (std::fabs(c->width) == 0.0f || std::fabs(c->height) == 0.0f || !(c->hither < c->yon)) {
        r3d_err_fatal("parallel camera %s needs a width, a height and hither below yon",
                      camera->name ? camera->name : "(unnamed)");
        return 0;
      }
      Mat3x4 m;
      if (c->type == R3D_CAMERA_PARALLEL_OFFSET) {
        r3d_m34_translate(&m, g_r3d_screen_offset_x, g_r3d_screen_offset_y, 0.0f);
        r3d_m34_pre_scale(&m, R3D_CAMERA_P * R3D_CAMERA_Q / (c->aspect * c->width), R3D_CAMERA_P / c->height,
                          R3D_CAMERA_P * R3D_CAMERA_Q / (c->yon - c->hither));
        // The depth shift applies to a point before the scale. With hither 1 and yon 10, z = -1
        // becomes 4.5 and then, times 2/9, +1, while z = -10 becomes -4.5 and then -1.
        r3d_m34_pre_translate(&m, 0.0f, 0.0f, (c->hither + c->yon) * R3D_CAMERA_R);
      } else {
        // Depth maps as for the offset camera (hither +1, yon -1): translated by hither
        // alone and scaled by q, hither would land on 0, the near plane would fall behind
        // the camera and the depth conversions (the same for both parallel types) would
        // not hold.
        r3d_m34_scale(&m, 1.0f / c->width, 1.0f / c->height, R3D_CAMERA_P * R3D_CAMERA_Q / (c->yon - c->hither));
        r3d_m34_pre_translate(&m, 0.0f, 0.0f, (c->hither + c->yon) * R3D_CAMERA_R);
      }
      r3d_m4_from_m34(out, &m);
      return R3D_TAG_CAMERA_PARALLEL;
    }
    case R3D_CAMERA_PERSPECTIVE_OFFSET:
      r3d_camera_perspective_matrix(out, c->fov, c->aspect, -c->hither, -c->yon, g_r3d_screen_offset_x,
                                    g_r3d_screen_offset_y);
      return R3D_TAG_CAMERA_PERSPECTIVE;
    // The caller's matrix is kept, so it must already hold the projection when this type is used.
    case R3D_CAMERA_NONE: return R3D_TAG_CAMERA_PERSPECTIVE;
    case R3D_CAMERA_PERSPECTIVE:
      r3d_m4_perspective(out, c->fov, c->aspect, -c->hither, -c->yon);
      return R3D_TAG_CAMERA_PERSPECTIVE;
    default: return 0;
  }
}

void r3d_node_to_screen_matrix(Mat4x4* out, const SceneNode* node, const SceneNode* camera) {
  r3d_camera_to_screen_matrix(out, camera);
  if (node == camera) return;
  Mat3x4 t;
  r3d_node_to_node_transform(&t, node, camera);
  // The node's transform goes in front of the camera matrix, so points pass from node to camera
  // and then to screen.
  r3d_m4_pre_mul_m34(out, &t);
}

float* r3d_node_hierarchy_bounds(float out[6], const SceneNode* node) {
  R3D_ASSERT(node != nullptr && out != nullptr);
  const Mat3x4 saved = s_bounds_matrix;
  const float big = std::bit_cast<float>(0x7F7FFFFFu);
  // Starts with an inverted box, the largest finite float as minimum and its negative as maximum,
  // so the first model box replaces it. If nothing below is a model node with a model, it stays
  // inverted, with the minimum above the maximum.
  for (int i = 0; i < 3; i++) out[i] = big, out[i + 3] = -big;
  if (node) {
    const Model* model = node->model ? node->model : g_r3d_default_model;
    // The node's own box goes in without its transform, because the result is in the node's own
    // space.
    if (node->type == R3D_NODE_MODEL && model) r3d_model_drawn_box(model, out, out + 3);
    r3d_m34_identity(&s_bounds_matrix);
    bounds_below(out, node, model, &s_bounds_matrix);
  }
  s_bounds_matrix = saved;
  return out;
}
