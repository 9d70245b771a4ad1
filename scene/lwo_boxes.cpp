// Collision boxes from a model's companion box file: an object file in which each box is
// drawn as the 8 corners of a block, the block's surface naming its kind: "EXA..." or
// "EXB..." an exclusion box, "SYS<n>" a box of ship subsystem n, anything else an
// ordinary hit box. Corners that agree in two coordinates belong to one block.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/dbg.h"
#include "scene/lwo.h"
#include "world/coll.h"

// Turns a companion object file into a linked list of axis-aligned boxes and ties it to a model.
// lwo_attach_boxes is the entry: it returns a set already registered for the model, or has
// lwo_load_boxes build one and then adds the hull. The loader marks points with the surface of
// their polygons, lets lwo_group_points label the blocks, and makes one box from the extents of
// each label. Surface names live in the global slot table but point into the form being read, so
// they serve only during that load.
const char* const k_lwo_box_suffix = "_box.lwo";
const char* const k_lwo_exclusion_a = "EXA";
const char* const k_lwo_exclusion_b = "EXB";
const char* const k_lwo_subsystem = "SYS";
int32_t g_lwo_box_warnings;

namespace {
// The largest number the subsystem bits can hold; a bigger one would spill into neighbouring flag
// bits after the shift.
constexpr int32_t MAX_SUBSYSTEM = int32_t(BOX_SUBSYSTEM_BITS >> BOX_SUBSYSTEM_SHIFT);

// The number after the subsystem prefix: decimal digits (a suffix after them is allowed)
// within what the box's subsystem bits hold.
bool subsystem_number(const char* text, int32_t* out) {
  int32_t v = 0, digits = 0;
  // The range is tested after each digit, so a long run of digits is refused before v can
  // overflow. "12b" reads as 12 if that is in range.
  for (; isdigit((unsigned char)*text); text++, digits++) {
    v = v * 10 + (*text - '0');
    if (v > MAX_SUBSYSTEM) return false;
  }
  *out = v;
  return digits > 0;
}
}  // namespace

// Compares every pair of points exactly, without tolerance. (0,0,0) and (0,0,5) agree in x and y
// and join; (0,0,0) and (0,5,5) agree only in x and can join only through another corner. Labels
// start at 1 and next_out gets one past the last issued. Merging empties labels without
// renumbering, so callers must expect gaps.
void lwo_group_points(const float (*p)[3], int32_t n, int16_t* labels, int16_t* next_out) {
  for (int32_t i = 0; i < n; i++) labels[i] = 0;
  int16_t next = 1;
  for (int32_t i = 0; i < n; i++) {
    if (labels[i] == 0) labels[i] = next++;
    const int16_t c = labels[i];
    for (int32_t q = 0; q < n; q++) {
      const int same = (p[i][0] == p[q][0]) + (p[i][1] == p[q][1]) + (p[i][2] == p[q][2]);
      if (same < 2) continue;
      if (labels[q] == 0) {
        labels[q] = c;
      } else if (labels[q] != c) {
        // Two labels meet here: points carrying c move to the label q already has, and c is not
        // issued again.
        const int16_t to = labels[q];
        for (int32_t r = 0; r < n; r++)
          if (labels[r] == c) labels[r] = to;
      }
    }
  }
  *next_out = next;
}

// Null means the file could not be read, broke a check, or left no room for a set. The set is
// created after all file checks, so the early returns have nothing to release. The caller has to
// tie the result to a model.
CollisionBoxSet* lwo_load_boxes(const char* box_name) {
  for (SurfaceSlot& s : g_surface_slots) s.name = nullptr;
  LwoForm form;
  if (lwo_read_form(k_lwo_pack, box_name, &form) != 0) return nullptr;
  LwoChunk pnts{}, pols{}, srfs{};
  if (!lwo_find_chunk(form, "PNTS", &pnts)) return nullptr;
  // A point is three 4-byte floats, 12 bytes. The upper limit keeps point counts within the 16-bit
  // range.
  if (pnts.size % 12 != 0 || pnts.size / 12 > uint32_t(LWO_MAX_ITEMS)) {
    lwo_fail("%s: PNTS of %u bytes is no whole number of at most %d points", box_name, pnts.size, LWO_MAX_ITEMS);
    return nullptr;
  }
  const int32_t n = int32_t(pnts.size / 12);
  std::vector<float> pts(size_t(n) * 3);
  std::vector<int16_t> surface(size_t(n), 0), labels(size_t(n), 0);
  for (int32_t i = 0; i < n; i++) {
    pts[size_t(3 * i)] = lwo_bef32(pnts.data + 12 * i) * LWO_SCALE_H;
    // The vertical flip happens before the extents are taken, so min and max are already ordered
    // in the game's axes.
    pts[size_t(3 * i + 1)] = lwo_bef32(pnts.data + 12 * i + 4) * LWO_SCALE_V;
    pts[size_t(3 * i + 2)] = lwo_bef32(pnts.data + 12 * i + 8) * LWO_SCALE_H;
    // A NaN equals nothing, not even itself, so it would upset both the grouping and the extents.
    for (int k = 0; k < 3; k++)
      if (!std::isfinite(pts[size_t(3 * i + k)])) {
        lwo_fail("%s: point %d of PNTS is not a finite position", box_name, (int)i);
        return nullptr;
      }
  }
  int32_t surfaces = 0;
  if (lwo_find_chunk(form, "SRFS", &srfs)) {
    for (uint32_t at = 0; at < srfs.size && surfaces + 1 < LWO_SURFACES;) {
      const void* end = memchr(srfs.data + at, 0, srfs.size - at);
      if (!end) break;  // an unterminated last name is not a name
      // Numbering starts at 1 to match the surface numbers in POLS; 0 stays free to mean a point
      // without a surface.
      g_surface_slots[++surfaces].name = reinterpret_cast<const char*>(srfs.data + at);
      at = uint32_t(static_cast<const uint8_t*>(end) - srfs.data) + 1;
      // "SYS3" at offset 0 takes 5 bytes with its terminator, so the next name starts at 6.
      at += at & 1;  // each name is padded to an even length
    }
  }
  if (lwo_find_chunk(form, "POLS", &pols)) {
    const uint32_t words = pols.size / 2;
    // A polygon is a count k, k point numbers and a surface number, hence k + 2 words. Polygons
    // with other than 3 or 4 corners are stepped over without marking points.
    for (uint32_t i = 0; i < words;) {
      const uint32_t k = lwo_be16(pols.data + 2 * i);
      if (i + k + 2 > words) {
        lwo_fail("%s: the polygon at byte %u runs past the end of POLS", box_name, 2 * i);
        return nullptr;
      }
      const int16_t s = int16_t(lwo_be16(pols.data + 2 * (i + 1 + k)));
      if (k == 3 || k == 4) {
        if (s < 1 || s > surfaces) {
          lwo_fail("%s: the polygon at byte %u names surface %d of %d", box_name, 2 * i, s, surfaces);
          return nullptr;
        }
        // Only the first three corners are marked; a quad's fourth gets a surface only from
        // another polygon that lists it among its first three. Later polygons overwrite earlier
        // marks.
        for (uint32_t c = 0; c < 3; c++) {
          const uint16_t p = lwo_be16(pols.data + 2 * (i + 1 + c));
          if (p >= n) {
            lwo_fail("%s: the polygon at byte %u names point %u of %d", box_name, 2 * i, p, n);
            return nullptr;
          }
          surface[p] = s;
        }
      }
      i += k + 2;
    }
  }
  int16_t next = 1;
  lwo_group_points(reinterpret_cast<const float(*)[3]>(pts.data()), n, labels.data(), &next);
  CollisionBoxSet* set = mem_new_collision_set();
  if (!set) return nullptr;
  CollisionBox** link = &set->boxes;
  for (int16_t b = 1; b < next; b++) {
    float mx[3] = {-2.0e35f, -2.0e35f, -2.0e35f}, mn[3] = {2.0e35f, 2.0e35f, 2.0e35f};
    int32_t count = 0;
    int16_t last_surface = 0;
    for (int32_t i = 0; i < n; i++) {
      if (labels[size_t(i)] != b) continue;
      count++;
      // The highest-numbered point of the block decides the surface, and so the kind of box.
      last_surface = surface[size_t(i)];
      for (int k = 0; k < 3; k++) {
        const float v = pts[size_t(3 * i + k)];
        if (v > mx[k]) mx[k] = v;
        if (v < mn[k]) mn[k] = v;
      }
    }
    // A label emptied by merging yields no box.
    if (count == 0) continue;
    // A wrong corner count is only reported; the box is still made from the extents of the points
    // found.
    if (count != 8) {
      g_lwo_box_warnings++;
      dbg_out("collision box: a block whose corners are not 8 points");
      dbg_out(box_name);
    }
    // Zeroed memory gives a plain box with no flags and a null next, which ends the list. If
    // memory runs out, the boxes made so far are returned.
    CollisionBox* box = static_cast<CollisionBox*>(calloc(1, sizeof(CollisionBox)));
    if (!box) break;
    memcpy(box->max, mx, sizeof mx);
    memcpy(box->min, mn, sizeof mn);
    if (last_surface > 0) {
      const char* name = g_surface_slots[last_surface].name;
      // Only the first three characters count, so any ending after the prefix is accepted.
      if (strncmp(name, k_lwo_exclusion_a, 3) == 0 || strncmp(name, k_lwo_exclusion_b, 3) == 0) {
        box->flags = BOX_EXCLUSION;
      } else if (strncmp(name, k_lwo_subsystem, 3) == 0) {
        int32_t sub = 0;
        if (subsystem_number(name + 3, &sub)) {
          box->flags =
              (box->flags & ~uint32_t(BOX_SUBSYSTEM_BITS)) | BOX_SUBSYSTEM | (uint32_t(sub) << BOX_SUBSYSTEM_SHIFT);
        } else {
          // A number out of range would name other subsystems than the author meant.
          g_lwo_box_warnings++;
          char line[160];
          snprintf(line, sizeof line, "%s: the surface %.40s needs a subsystem number from 0 to %d; it is a plain box",
                   box_name, name, (int)MAX_SUBSYSTEM);
          dbg_out(line);
        }
      }
    }
    *link = box;
    // Keeping the address of the last link appends in label order without walking the list.
    link = &box->next;
  }
  return set;
}

CollisionBoxSet* lwo_attach_boxes(const char* name, Model* model) {
  if (CollisionBoxSet* found = collision_set_find(model)) return found;
  CollisionBoxSet* set = lwo_load_boxes(lwo_derived_name(name, k_lwo_box_suffix).c_str());
  // A missing or refused box file still gives the model an empty set, so the hull is built and
  // registered either way.
  if (!set) set = mem_new_collision_set();
  if (!set) return nullptr;
  coll_hull_build(model, set);
  // The model and hull are filled in before the set joins the list that later lookups search.
  set->model = model;
  collision_set_append(set);
  return set;
}
