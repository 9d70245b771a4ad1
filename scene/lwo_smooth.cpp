// Smoothing groups of the import: face normals, neighbours across edges below the crease
// angle, the group flood fill, and the cache file beside the object file that saves the
// quadratic neighbour search on later imports.
//
// Cache (little-endian, 8 + 2n bytes): u32 version 2, u32 triangle count n, then per
// triangle its group byte and its edge-flag byte.
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/dbg.h"
#include "math/vec.h"
#include "r3d/scene/r3d_material.h"
#include "res/file.h"
#include "scene/lwo.h"

// Triangles get unit normals first, because the neighbour search compares them, and the group fill
// then walks the neighbour pointers that search leaves. The three steps therefore run in that
// order on one array, which must stay in place between them since the neighbours point into it.
// Reading the cache restores only groups and edge flags; normals and neighbours stay as they were.
const char* const k_lwo_cache_ext = ".smo";

namespace {

constexpr int32_t k_header = 8;

// The wrap lets callers ask for corner c + 1 of the last edge: corner 3 is corner 0 again.
int16_t point(const LwoTriangle& t, int c) { return t.corner[c % 3]; }

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

void lwo_face_normals(LwoTriangle* tris, int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    const float* c0 = tris[i].pos[0];
    const float* c1 = tris[i].pos[1];
    const float* c2 = tris[i].pos[2];
    const Vec3 e1{c0[0] - c1[0], c0[1] - c1[1], c0[2] - c1[2]};
    const Vec3 e2{c0[0] - c2[0], c0[1] - c2[1], c0[2] - c2[2]};
    Vec3 nrm;
    // The operand order decides which side the normal faces; swapping e1 and e2 would turn every
    // normal round.
    vec3_cross(&e2, &e1, &nrm);
    vec3_normalize(&nrm);
    tris[i].normal[0] = nrm.x, tris[i].normal[1] = nrm.y, tris[i].normal[2] = nrm.z;
  }
}

void lwo_find_adjacency(LwoTriangle* tris, int32_t n) {
  // Only the neighbours are cleared here. The edge flags are merely added to below, so bits set
  // before the call survive it.
  for (int32_t i = 0; i < n; i++)
    for (LwoTriangle*& p : tris[i].neighbour) p = nullptr;
  for (int32_t i = 0; i < n; i++) {
    LwoTriangle& a = tris[i];
    for (int j = 0; j < 3; j++)
      for (int32_t k = i + 1; k < n; k++) {
        LwoTriangle& b = tris[k];
        if (a.surface != b.surface) continue;
        for (int l = 0; l < 3; l++) {
          // Two triangles of the same winding run along their shared edge in opposite directions,
          // so the ends are compared crosswise. With corners 5, 7, 9 and 7, 5, 2, edge 0 of a (5
          // to 7) matches edge 0 of b (7 to 5).
          if (point(a, j) != point(b, l + 1) || point(a, j + 1) != point(b, l)) continue;
          double d =
              double(a.normal[0]) * b.normal[0] + double(a.normal[1]) * b.normal[1] + double(a.normal[2]) * b.normal[2];
          // Rounding can push the dot product of two unit vectors just past 1, where acos gives
          // NaN; NaN would pass the crease test and link the pair.
          if (d > 1.0) d = 1.0;
          if (d < -1.0) d = -1.0;
          const double angle = std::fabs(std::acos(d));
          const float crease = a.surface >= 0 && a.surface < LWO_SURFACES ? g_surface_slots[a.surface].smooth_angle
                                                                          : LWO_DEFAULT_SMOOTH_ANGLE;
          if (angle > crease) continue;
          a.neighbour[j] = &b;
          b.neighbour[l] = &a;
          if (angle <= LWO_FLAT_EDGE_ANGLE) {
            a.edge_flags |= uint8_t(1 << j);
            b.edge_flags |= uint8_t(1 << l);
          }
        }
      }
  }
}

void lwo_assign_smoothing_groups(LwoTriangle* tris, int32_t n) {
  for (int32_t i = 0; i < n; i++) tris[i].group = 0;
  int16_t g = 1;
  std::vector<LwoTriangle*> stack;
  for (int32_t i = 0; i < n; i++) {
    if (tris[i].group != 0) continue;
    stack.push_back(&tris[i]);
    while (!stack.empty()) {
      LwoTriangle* t = stack.back();
      stack.pop_back();
      // Several neighbours can push the same triangle before it is popped, so later copies are
      // dropped here.
      if (t->group != 0) continue;
      const Material* m = t->surface > 0 && t->surface < LWO_SURFACES ? g_surface_slots[t->surface].material : nullptr;
      // Links never cross surfaces, so one fill gives a single value throughout: g, or 17 when the
      // material is absent or lacks flag 4.
      t->group = m && (m->flags & 4) ? g : 17;
      for (LwoTriangle* nb : t->neighbour)
        if (nb && nb->group == 0) stack.push_back(nb);
    }
    // The number advances for each fill, even one that gave 17, and returns to 1 after 16. The
    // 17th fill thus reuses 1, and equal groups need not be connected.
    g = g == 16 ? 1 : int16_t(g + 1);
  }
}

bool lwo_read_smoothing_cache(LwoTriangle* tris, int32_t n, const char* name) {
  const std::string cache = lwo_derived_name(name, k_lwo_cache_ext);
  uint32_t size = 0;
  FILE* f = file_open(k_lwo_pack, cache.c_str(), &size);
  if (!f) {
    dbg_printf("%s: no smoothing cache", cache.c_str());
    return false;
  }
  // A short file is stale, not valid: the groups are computed again.
  const size_t want = size_t(k_header) + 2 * size_t(n);
  std::vector<uint8_t> bytes(want);
  const bool whole = size >= want && fread(bytes.data(), 1, want, f) == want;
  if (fclose(f) != 0) dbg_printf("%s: the smoothing cache does not close", cache.c_str());
  // Nothing is stored in the triangles before this check passes, so a rejected cache leaves them
  // untouched.
  if (!whole || le32(&bytes[0]) != LWO_CACHE_VERSION || le32(&bytes[4]) != uint32_t(n)) return false;
  for (int32_t i = 0; i < n; i++) {
    tris[i].group = bytes[size_t(k_header + 2 * i)];
    tris[i].edge_flags = bytes[size_t(k_header + 2 * i + 1)];
  }
  return true;
}

bool lwo_write_smoothing_cache(const LwoTriangle* tris, int32_t n, const char* name) {
  const std::string cache = lwo_derived_name(name, k_lwo_cache_ext);
  std::vector<uint8_t> bytes(size_t(k_header) + 2 * size_t(n));
  put_le32(&bytes[0], LWO_CACHE_VERSION);
  put_le32(&bytes[4], uint32_t(n));
  for (int32_t i = 0; i < n; i++) {
    bytes[size_t(k_header + 2 * i)] = uint8_t(tris[i].group);
    bytes[size_t(k_header + 2 * i + 1)] = tris[i].edge_flags;
  }
  char host[FILE_HOST_PATH_MAX];
  // The image is complete in memory before the file is replaced. For 3 triangles it has 14 bytes,
  // the last pair at 12 and 13.
  if (!file_host_path(cache.c_str(), host, sizeof host) || !file_write_replace(host, bytes.data(), bytes.size())) {
    dbg_printf("%s: the smoothing cache cannot be written", cache.c_str());
    return false;
  }
  return true;
}
