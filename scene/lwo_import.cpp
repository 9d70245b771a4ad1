// The LightWave object import: triangles from POLS, points from PNTS, surfaces from SRFS
// and SURF into materials and map coordinates, welding, and the library model.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/dbg.h"
#include "gfx/random.h"
#include "r3d/scene/r3d_scene.h"
#include "scene/lwo.h"
#include "scene/scene.h"
#include "world/coll.h"

// Turns a LightWave object into a library model. The SRFS names fill slots numbered from 1, POLS
// and PNTS become a flat list of triangles, and the sub-chunks of a surface set its material and
// rewrite the map coordinates of its triangles. Smoothing, welding and the model build follow on
// the same list. The slots are shared state whose names and ranges point into the bytes of the
// loaded form, so the form must outlive the steps that read them. Mapping has to come before
// welding, because welding compares map coordinates.
SurfaceSlot g_surface_slots[LWO_SURFACES];
// Head of a linked list with the newest entry first. tex_preload keeps one entry per key, and
// read_surface looks entries up by surface name.
TexPreloadEntry* g_tex_preload_list;
// When nonzero, lwo_load_model leaves out the smoothing cache, the adjacency search and the group
// assignment together.
uint8_t g_lwo_skip_smoothing;
// When nonzero, read_surface adds flag 0x20 to the materials it finishes.
uint8_t g_lwo_surface_flag_option;
// Nonzero makes shade_table use the built light lookup; zero makes it look up the map named by
// k_lwo_shade_table.
uint8_t g_lwo_built_shade = 255;
const char* const k_lwo_pack = "models";
// If the library has this material, new surfaces start from its ka, kd, ks and power; otherwise
// read_surface uses its own constants.
const char* const k_lwo_template_material = "sw_hull";
const char* const k_lwo_shade_table = "lwo_shade";

namespace {

constexpr float k_pi = 3.14159265358979323846f;

// The colour ramps of the palette: red, green and blue proportions (of 16), the first
// palette entry of the family and its length.
struct RampEntry {
  int8_t r, g, b;
  uint8_t base, range;
};
// The proportions of a row add up to 16, the scale read_surface brings a colour to before
// comparing. Bases lie 32 apart and ranges are 31, so base plus range stays below the next base:
// 16 + 31 = 47, before 48.
constexpr RampEntry k_ramps[7] = {
    {5, 5, 6, 16, 31},  {16, 0, 0, 48, 31},  {10, 6, 0, 80, 31}, {2, 11, 3, 112, 31},
    {1, 7, 8, 144, 31}, {2, 4, 10, 176, 31}, {6, 2, 8, 208, 31},
};
// Tried in order, and the first name the library knows wins, so the plain name goes before the
// decorated ones.
constexpr const char* k_map_patterns[5] = {"%s", "%s_map", "%s.pix", "tex_%s", "%s_tex"};
constexpr const char* k_preload_patterns[4] = {"%s", "%s_map", "%s.pix", "tex_%s"};

enum MapKind { MAP_PLANAR = 1, MAP_CYLINDRICAL = 2, MAP_SPHERICAL = 3 };

std::string format_name(const char* pattern, const std::string& base) {
  // The first call only measures. The buffer then has one extra byte for the terminator, which the
  // last resize drops again. A formatting error gives an empty string.
  const int n = snprintf(nullptr, 0, pattern, base.c_str());
  if (n < 0) return {};
  std::string out(size_t(n) + 1, '\0');
  snprintf(out.data(), out.size(), pattern, base.c_str());
  out.resize(size_t(n));
  return out;
}

// The part after the last separator; its last four characters cut when it has them.
std::string texture_base(const char* path, bool cut) {
  const char* base = path;
  for (const char* p = path; *p; p++)
    if (*p == '\\' || *p == '/') base = p + 1;
  std::string s = base;
  // The four characters go whatever they are: "maps\wing.tga" becomes "wing", but "tail2" becomes
  // "t".
  if (cut && s.size() >= 4) s.resize(s.size() - 4);
  return s;
}

PixelBuffer* shade_table() {
  if (g_lwo_built_shade) {
    // The lookup is built on first need and then shared by later surfaces.
    if (!g_light_lookup) lighttab_build(48, 14);
    return g_light_lookup;
  }
  return r3d_map_find(k_lwo_shade_table);
}

// The sub-chunks of one SURF range: their walk must stay inside it.
bool subchunks_ok(const char* file, const SurfaceSlot& slot) {
  // A sub-chunk is a four-byte id, a two-byte big-endian length and its data. A slot that no SURF
  // chunk matched has a null start and passes. The loop condition keeps the remaining size from
  // going negative, and fewer than six bytes left at the end are ignored.
  const uint8_t* p = slot.sub_first;
  while (p && p + 6 <= slot.sub_end) {
    const uint16_t len = lwo_be16(p + 4);
    if (len > slot.sub_end - p - 6) {
      lwo_fail("%s: the sub-chunk %.4s of surface %s runs past its SURF chunk", file, reinterpret_cast<const char*>(p),
               slot.name);
      return false;
    }
    p += 6 + len;
  }
  return true;
}

// The first sub-chunk of the id with at least min bytes; a shorter one is refused.
const uint8_t* sub_find(const SurfaceSlot& slot, const char* id, uint16_t min, bool* bad, uint16_t* len_out = nullptr) {
  // The steps trust the stored lengths, so subchunks_ok must have accepted the slot first.
  for (const uint8_t* p = slot.sub_first; p && p + 6 <= slot.sub_end; p += 6 + lwo_be16(p + 4)) {
    if (memcmp(p, id, 4) != 0) continue;
    const uint16_t len = lwo_be16(p + 4);
    // The flag is set here and not cleared, so read_surface can make all its lookups and test it
    // once at the end. A missing sub-chunk also gives null but leaves the flag alone.
    if (len < min) {
      *bad = true;
      return nullptr;
    }
    if (len_out) *len_out = len;
    return p + 6;
  }
  return nullptr;
}

// A NUL-terminated text inside the sub-chunk, else null.
const char* sub_text(const uint8_t* data, uint16_t len) {
  // The search is bounded by the sub-chunk length, so a text without an end is not read past its
  // data.
  if (!data || !memchr(data, 0, len)) return nullptr;
  return reinterpret_cast<const char*>(data);
}

void texture_from_name(Material* m, const char* timg, const char* file) {
  const std::string base = texture_base(timg, true);
  for (const char* pattern : k_map_patterns) {
    const std::string n = format_name(pattern, base);
    // read_surface has set colour_map to null beforehand, so an empty name leaves it null and the
    // loop goes on to the next pattern.
    if (!n.empty()) m->colour_map = r3d_map_find(n.c_str());
    if (m->colour_map) break;
  }
  // A missing texture or shade table is logged but does not stop the import.
  if (!m->colour_map) dbg_printf("%s: no texture map for %s", file, timg);
  m->index_shade = shade_table();
  if (!m->index_shade) dbg_printf("%s: no shade table for %s", file, timg);
}

// Step 5: one surface into its material and its triangles' map coordinates.
bool read_surface(const char* file, int32_t k, LwoTriangle* tris, int32_t n) {
  SurfaceSlot& slot = g_surface_slots[k];
  if (!subchunks_ok(file, slot)) return false;
  bool bad = false;
  // A missing template is allowed; the constants below then stand in for it.
  const Material* tmpl = r3d_mtl_find(k_lwo_template_material);
  Material* m = r3d_mtl_allocate(slot.name);
  if (!m) {
    lwo_fail("%s: no memory for the material %s", file, slot.name);
    return false;
  }
  m->ka = tmpl ? tmpl->ka : 0.2f;
  m->kd = tmpl ? tmpl->kd : 0.62f;
  m->ks = tmpl ? tmpl->ks : 0.75f;
  m->power = tmpl ? tmpl->power : 96.0f;
  m->colour = 0;
  m->index_base = m->index_range = 0;
  m->colour_map = nullptr;
  // This and the locals below are the values that stay when the surface lacks the matching
  // sub-chunk.
  slot.smooth_angle = LWO_DEFAULT_SMOOTH_ANGLE;
  uint16_t axis = 1;
  float size[3] = {1, 1, 1}, centre[3] = {0, 0, 0};
  float width_wrap = 1.0f, height_wrap = 1.0f;
  if (const uint8_t* p = sub_find(slot, "GLOS", 2, &bad)) {
    const uint16_t g = lwo_be16(p);
    // The tests run upward, so the highest of the four bits decides: 0x140 holds 0x40 and 0x100
    // and gives 76. A value with none of them, such as 0x20, gives 0 rather than the template's
    // power.
    m->power = 0.0f;
    if (g & 0x10) m->power = 12.0f;
    if (g & 0x40) m->power = 45.0f;
    if (g & 0x100) m->power = 76.0f;
    if (g & 0x400) m->power = 100.0f;
  }
  if (const uint8_t* p = sub_find(slot, "TFLG", 2, &bad)) axis = lwo_be16(p);
  if (const uint8_t* p = sub_find(slot, "COLR", 3, &bad)) {
    const int r = p[0], g = p[1], b = p[2];
    const int sum = r + g + b;
    int best = 0;
    // Black has no proportions and would divide by zero, so it keeps ramp 0.
    if (sum != 0) {
      // Brightness is taken out here so that hue alone picks the ramp. For 200, 100, 0 the sum is
      // 300 and the proportions are 10, 5, 0. Ramp 2 (10, 6, 0) is then nearest at distance 1,
      // which gives base 80.
      const int pr = r * 16 / sum, pg = g * 16 / sum, pb = b * 16 / sum;
      // Both sides add up to at most 16, so a distance cannot exceed 32 and the first ramp is
      // always accepted. The strict comparison below keeps the earlier ramp on a tie.
      int best_sum = 60;
      for (int i = 0; i < 7; i++) {
        const int d = std::abs(pr - k_ramps[i].r) + std::abs(pg - k_ramps[i].g) + std::abs(pb - k_ramps[i].b);
        if (d < best_sum) best = i, best_sum = d;
      }
    }
    float bright = float(std::max(r, std::max(g, b))) / LWO_COLOUR_DIVISOR;
    if (bright > LWO_COLOUR_CLAMP) bright = 1.0f;
    m->index_base = k_ramps[best].base;
    // Brightness shortens the ramp instead of moving its base: a factor of 0.5 turns 31 into 15.
    m->index_range = uint8_t(float(k_ramps[best].range) * bright);
  }
  if (const uint8_t* p = sub_find(slot, "FLAG", 2, &bad)) {
    const uint16_t f = lwo_be16(p);
    if (f & 0x4) m->flags |= 0x4;
    if (f & 0x100) m->flags |= 0x1000;
  }
  uint16_t len = 0;
  if (const uint8_t* p = sub_find(slot, "TIMG", 1, &bad, &len)) {
    const char* timg = sub_text(p, len);
    if (!timg) {
      lwo_fail("%s: the image name of surface %s has no end", file, slot.name);
      // The material is not in the library until r3d_mtl_add below, so a failure before that has
      // to free it here.
      r3d_mtl_free(m);
      return false;
    }
    // A preloaded entry is found by surface name and takes precedence over the image name in the
    // file, even if its map is null. It uses the built lookup whatever g_lwo_built_shade says.
    if (const TexPreloadEntry* e = tex_preload_find(slot.name)) {
      m->colour_map = e->map;
      if (!g_light_lookup) lighttab_build(48, 14);
      m->index_shade = g_light_lookup;
    } else {
      texture_from_name(m, timg, file);
    }
  }
  if (const uint8_t* p = sub_find(slot, "SMAN", 4, &bad)) slot.smooth_angle = lwo_bef32(p);
  if (const uint8_t* p = sub_find(slot, "TSIZ", 12, &bad))
    for (int i = 0; i < 3; i++) size[i] = lwo_bef32(p + 4 * i);
  if (const uint8_t* p = sub_find(slot, "TCTR", 12, &bad))
    for (int i = 0; i < 3; i++) centre[i] = lwo_bef32(p + 4 * i);
  if (const uint8_t* p = sub_find(slot, "TFP0", 4, &bad)) width_wrap = lwo_bef32(p);
  if (const uint8_t* p = sub_find(slot, "TFP1", 4, &bad)) height_wrap = lwo_bef32(p);
  if (const uint8_t* p = sub_find(slot, "CTEX", 1, &bad, &len)) {
    // The byte counts include the terminator, so the whole name must match: "Planar Image Map" has
    // 16 letters and counts 17. A surface with another kind keeps the random coordinates from
    // read_geometry.
    static const struct {
      const char* name;
      size_t bytes;
      int kind;
    } k_kinds[3] = {{"Planar Image Map", 17, MAP_PLANAR},
                    {"Cylindrical Image Map", 22, MAP_CYLINDRICAL},
                    {"Spherical Image Map", 20, MAP_SPHERICAL}};
    for (const auto& kind : k_kinds) {
      if (len < kind.bytes || memcmp(p, kind.name, kind.bytes) != 0) continue;
      // A height wrap of zero sends lwo_map_triangle down its straight branch along the axis,
      // which is what tells a cylinder from a sphere there.
      const float hw = kind.kind == MAP_CYLINDRICAL ? 0.0f : height_wrap;
      for (int32_t i = 0; i < n; i++)
        if (tris[i].surface == k) lwo_map_triangle(&tris[i], kind.kind, axis, size, centre, width_wrap, hw);
    }
  }
  if (const uint8_t* p = sub_find(slot, "LUMI", 2, &bad)) {
    // This comes after the template values so that it can replace them: a surface above 128 keeps
    // ambient light alone.
    if (lwo_be16(p) > 128) m->ks = 0.0f, m->kd = 0.0f, m->ka = 0.5f;
  }
  if (bad) {
    lwo_fail("%s: a sub-chunk of surface %s is shorter than its kind", file, slot.name);
    r3d_mtl_free(m);
    return false;
  }
  m->flags &= ~0x40u;
  m->flags |= 1;
  if (g_lwo_surface_flag_option) m->flags |= 0x20;
  // build_model gives faces the pointer stored in the slot, so the library's answer is preferred
  // and the local material is used when that is null.
  slot.material = r3d_mtl_add(m);
  if (!slot.material) slot.material = m;
  return true;
}

// Steps 2 and 3: the triangles of POLS and their points. False (with the message) when
// a count, point number or surface number is out of range.
bool read_geometry(const char* file, const LwoChunk& pols, const LwoChunk& pnts, int32_t surfaces,
                   std::vector<LwoTriangle>* out) {
  if (pols.size % 2 != 0) {
    lwo_fail("%s: POLS has an odd length of %u bytes", file, pols.size);
    return false;
  }
  if (pnts.size % 12 != 0) {
    lwo_fail("%s: PNTS has %u bytes, not a whole number of points", file, pnts.size);
    return false;
  }
  const uint32_t points = pnts.size / 12;
  if (points > uint32_t(LWO_MAX_ITEMS)) {
    lwo_fail("%s: %u points are more than %d", file, points, LWO_MAX_ITEMS);
    return false;
  }
  const uint32_t words = pols.size / 2;
  auto word = [&](uint32_t i) { return lwo_be16(pols.data + 2 * i); };
  std::vector<LwoTriangle>& tris = *out;
  for (uint32_t i = 0; i < words;) {
    // A polygon is a point count, that many point numbers and a surface number, so a triangle
    // takes 5 words and a quad 6.
    const uint32_t n = word(i);
    // The check covers the surface word too, which is read next.
    if (i + 1 + n + 1 > words) {
      lwo_fail("%s: the polygon at byte %u runs past the end of POLS", file, 2 * i);
      return false;
    }
    const int16_t surface = int16_t(word(i + 1 + n));
    // Polygons with other point counts are stepped over, and their point and surface numbers are
    // not checked.
    if (n == 3 || n == 4) {
      if (surface < 1 || surface > surfaces) {
        lwo_fail("%s: the polygon at byte %u names surface %d of %d", file, 2 * i, surface, surfaces);
        return false;
      }
      uint16_t p[4];
      for (uint32_t k = 0; k < n; k++) {
        p[k] = word(i + 1 + k);
        if (p[k] >= points) {
          lwo_fail("%s: the polygon at byte %u names point %u of %u", file, 2 * i, p[k], points);
          return false;
        }
      }
      // A quad counts as two triangles, and the test comes before either is added.
      if (tris.size() + (n == 4 ? 2 : 1) > size_t(LWO_MAX_ITEMS)) {
        lwo_fail("%s: more than %d triangles", file, LWO_MAX_ITEMS);
        return false;
      }
      LwoTriangle t{};
      t.surface = surface;
      // The corner order is the reverse of the file's. A quad 10, 11, 12, 13 becomes 12, 11, 10
      // and then 10, 13, 12, so both halves turn the same way. In both, the shared diagonal runs
      // between corner 2 and corner 0.
      t.corner[0] = int16_t(p[2]), t.corner[1] = int16_t(p[1]), t.corner[2] = int16_t(p[0]);
      t.edge_flags = n == 4 ? 4 : 0;
      tris.push_back(t);
      if (n == 4) {
        t.corner[0] = int16_t(p[0]), t.corner[1] = int16_t(p[3]), t.corner[2] = int16_t(p[2]);
        tris.push_back(t);
      }
    }
    i += n + 2;
  }
  // Each point in file order takes two random draws, whether or not a corner uses it.
  std::vector<std::vector<std::pair<uint32_t, int>>> users(points);
  // Lists the corners that use a point, so the loop below can go in point order and still reach
  // them. The cast undoes the signed storage of point numbers.
  for (uint32_t t = 0; t < tris.size(); t++)
    for (int c = 0; c < 3; c++) users[uint16_t(tris[t].corner[c])].push_back({t, c});
  for (uint32_t i = 0; i < points; i++) {
    const float x = lwo_bef32(pnts.data + 12 * i), y = lwo_bef32(pnts.data + 12 * i + 4),
                z = lwo_bef32(pnts.data + 12 * i + 8);
    // A point at infinity (or no number) would give the model infinite bounds and radius.
    if (!std::isfinite(x * LWO_SCALE_H) || !std::isfinite(y * LWO_SCALE_V) || !std::isfinite(z * LWO_SCALE_H)) {
      lwo_fail("%s: point %u of PNTS is not a finite position", file, i);
      return false;
    }
    // The draws belong to the point, not the corner. Triangles that share a point therefore get
    // equal coordinates there, and lwo_weld can still merge them on a surface without a mapping.
    const int32_t r1 = sw_rand() % 100;
    const int32_t r2 = sw_rand() % 100;
    for (const auto& [t, c] : users[i]) {
      tris[t].pos[c][0] = x, tris[t].pos[c][1] = y, tris[t].pos[c][2] = z;
      tris[t].st[c][0] = float(r1) * LWO_RANDOM_MAP;
      tris[t].st[c][1] = float(r2) * LWO_RANDOM_MAP;
    }
  }
  return true;
}

// SRFS names into the slots; SURF chunks matched to them.
bool read_surface_names(const LwoForm& form, const LwoChunk& srfs, int32_t* count) {
  const char* file = form.name.c_str();
  *count = 0;
  for (uint32_t at = 0; at < srfs.size;) {
    const void* end = memchr(srfs.data + at, 0, srfs.size - at);
    if (!end) {
      lwo_fail("%s: the last surface name of SRFS has no end", file);
      return false;
    }
    // Slot 0 stays unused because POLS counts surfaces from 1, so there is room for LWO_SURFACES -
    // 1 names.
    if (*count + 1 >= LWO_SURFACES) {
      lwo_fail("%s: more than %d surfaces", file, LWO_SURFACES - 1);
      return false;
    }
    g_surface_slots[++*count].name = reinterpret_cast<const char*>(srfs.data + at);
    // Moves past the terminator, then to an even offset: "hull" at 0 ends at 5 and the next name
    // starts at 6.
    at = uint32_t(static_cast<const uint8_t*>(end) - srfs.data) + 1;
    at += at & 1;  // each name is padded to an even length
  }
  // A null range marks a surface without a SURF chunk; read_surface then finds no sub-chunks and
  // keeps the defaults.
  for (int32_t k = 1; k <= *count; k++) g_surface_slots[k].sub_first = g_surface_slots[k].sub_end = nullptr;
  const size_t n = form.bytes.size();
  // Starts after the four-byte form type. The lengths are not checked again because
  // lwo_form_from_bytes has already refused a form whose chunks run past its end.
  for (size_t at = 4; at + 8 <= n;) {
    const uint8_t* c = &form.bytes[at];
    const uint32_t len = lwo_be32(c + 4);
    if (memcmp(c, "SURF", 4) == 0) {
      const uint8_t* data = c + 8;
      const void* end = memchr(data, 0, len);
      if (!end) {
        lwo_fail("%s: a SURF chunk's name has no end", file);
        return false;
      }
      size_t padded = size_t(static_cast<const uint8_t*>(end) - data) + 1;
      padded += padded & 1;
      // A chunk may end right after its name without the padding byte; the range is then empty
      // instead of starting past its end.
      if (padded > len) padded = len;
      for (int32_t k = 1; k <= *count; k++) {
        // Slots with the same name share the chunk, and a later SURF of that name replaces the
        // earlier range. A chunk whose name is not in SRFS is ignored.
        if (strncmp(reinterpret_cast<const char*>(data), g_surface_slots[k].name, 256) == 0) {
          g_surface_slots[k].sub_first = data + padded;
          g_surface_slots[k].sub_end = data + len;
        }
      }
    }
    at += 8 + size_t(len);
  }
  return true;
}

Model* build_model(const char* name, LwoTriangle* tris, int32_t n, int32_t vertices) {
  Model* m = r3d_model_allocate(name, uint32_t(vertices), uint32_t(n));
  if (!m) return nullptr;
  m->flags |= R3D_MODEL_HOST_A | R3D_MODEL_HOST_B;
  // Corners with the same number have equal position and map coordinates after lwo_weld, so the
  // first one met fills the vertex and the rest are skipped.
  std::vector<bool> set(size_t(vertices), false);
  for (int32_t i = 0; i < n; i++) {
    const LwoTriangle& t = tris[i];
    for (int c = 0; c < 3; c++) {
      const int16_t v = t.corner[c];
      if (set[size_t(v)]) continue;
      set[size_t(v)] = true;
      Vertex& out = m->vertices[v];
      out.position[0] = t.pos[c][0] * LWO_SCALE_H;
      out.position[1] = t.pos[c][1] * LWO_SCALE_V;
      out.position[2] = t.pos[c][2] * LWO_SCALE_H;
      // The two map coordinates change places here: the second becomes u and the first v.
      out.u = t.st[c][1];
      out.v = t.st[c][0];
    }
    Face& f = m->faces[i];
    f.a = uint16_t(t.corner[0]), f.b = uint16_t(t.corner[1]), f.c = uint16_t(t.corner[2]);
    f.material = g_surface_slots[t.surface].material;
    f.edge_flags = t.edge_flags;
    // Groups 1 to 16 become single bits, group 1 as 0x0001 and group 16 as 0x8000. Other numbers
    // give no smoothing bits.
    f.smoothing = t.group >= 1 && t.group <= 16 ? uint16_t(1u << (t.group - 1)) : 0;
  }
  return m;
}

}  // namespace

// Replaces the map coordinates of one triangle in place, working on positions in file units,
// before build_model scales them.
void lwo_map_triangle(LwoTriangle* t, int32_t kind, int32_t axis_flags, const float size[3], const float centre[3],
                      float width_wrap, float height_wrap) {
  const int a = axis_flags & 7;
  // Exactly one axis bit must be set. With none or several, such as 3, the triangle keeps the
  // coordinates it had.
  if (a != 1 && a != 2 && a != 4) return;
  const int ax = a == 1 ? 0 : a == 2 ? 1 : 2;
  float w[3] = {0, 0, 0};
  for (int c = 0; c < 3; c++) {
    const float* p = t->pos[c];
    float s = t->st[c][0], tt = t->st[c][1];
    if (kind == MAP_PLANAR) {
      float q[3];
      for (int i = 0; i < 3; i++)
        q[i] = size[i] != 0.0f ? (p[i] - (centre[i] - size[i] / LWO_PLANAR_HALF)) / size[i] : 0.0f;
      if (ax == 0) s = -q[1], tt = q[2];
      if (ax == 1) s = -q[2], tt = q[0];
      if (ax == 2) s = -q[1], tt = q[0];
    } else {
      float d[3];
      for (int i = 0; i < 3; i++) d[i] = p[i] - centre[i];
      const float q = size[ax] != 0.0f ? d[ax] / size[ax] : 0.0f;
      // D and A are the two directions across the axis. The angle is measured from D, and acos
      // covers just half a turn, so a negative A mirrors it: D = 0 with A = -1 gives 0.25 and then
      // 0.75. The clamp keeps rounding from pushing acos out of its domain, and a point on the
      // axis gets 0.
      const float D = ax == 0 ? d[1] : ax == 1 ? d[2] : d[1];
      const float A = ax == 0 ? d[2] : ax == 1 ? d[0] : d[0];
      const float r = std::sqrt(A * A + D * D);
      float lon = 0.0f;
      if (r > 0.0f) {
        lon = std::acos(std::fmax(-1.0f, std::fmin(1.0f, D / r))) / (2.0f * k_pi);
        if (A / r < 0.0f) lon = 1.0f - lon;
      }
      w[c] = lon;
      tt = lon * width_wrap;
      // Written as a negation so that a wrap that is not a number also takes the straight branch.
      if (!(height_wrap > 0.0f)) {
        s = LWO_AXIS_OFFSET - q;
      } else {
        const float R = std::sqrt(q * q + r * r);
        s = R > 0.0f ? std::acos(std::fmax(-1.0f, std::fmin(1.0f, -q / R))) / LWO_LATITUDE_DIVISOR * height_wrap : 0.0f;
      }
    }
    t->st[c][0] = s, t->st[c][1] = tt;
  }
  if (kind == MAP_PLANAR) return;
  // A triangle with corners on both sides of the seam would have the image run backwards across
  // it. Its low corners move up by one full wrap: with a wrap of 1, a corner at 0.02 beside others
  // at 0.98 goes to 1.02, if those values lie beyond the limits.
  bool low = false, high = false;
  for (float v : w) low |= v<LWO_SEAM_LOW, high |= v> LWO_SEAM_HIGH;
  if (low && high)
    for (auto& st : t->st)
      if (st[1] < width_wrap / LWO_SEAM_DIVISOR) st[1] += width_wrap;
}

// Replaces the point numbers in the corners with vertex numbers counted from 0 and returns how
// many there are. The point numbers are lost, so steps that need them must run earlier.
int32_t lwo_weld(LwoTriangle* tris, int32_t n) {
  struct Key {
    float v[5];
    bool operator==(const Key& o) const { return memcmp(v, o.v, sizeof v) == 0; }
  };
  struct Hash {
    // Hashes the same bytes that the comparison reads, so equal keys hash alike.
    size_t operator()(const Key& k) const {
      size_t h = 1469598103934665603ull;
      const auto* b = reinterpret_cast<const uint8_t*>(k.v);
      for (size_t i = 0; i < sizeof k.v; i++) h = (h ^ b[i]) * 1099511628211ull;
      return h;
    }
  };
  // The number a later triangle's equal corner takes, and the triangle that gave it: the
  // corners of one triangle never merge, so an equal corner of the same triangle gets a
  // number of its own, and later triangles take that newest one.
  std::unordered_map<Key, std::pair<int32_t, int32_t>, Hash> numbers;
  int32_t next = 0;
  auto key_of = [](const LwoTriangle& t, int c) {
    Key k{};
    // Exact equality: -0 and 0 compare equal as floats, so both become +0 in the key.
    const float v[5] = {t.pos[c][0], t.pos[c][1], t.pos[c][2], t.st[c][0], t.st[c][1]};
    for (int i = 0; i < 5; i++) k.v[i] = v[i] == 0.0f ? 0.0f : v[i];
    return k;
  };
  for (int32_t i = 0; i < n; i++)
    for (int c = 0; c < 3; c++) {
      const Key k = key_of(tris[i], c);
      auto it = numbers.find(k);
      // For the quad split 12, 11, 10 and 10, 13, 12, the first triangle takes 0, 1, 2. With equal
      // map coordinates the second takes 2, 3, 0, and the result is 4.
      if (it != numbers.end() && it->second.second != i) {
        tris[i].corner[c] = int16_t(it->second.first);
        continue;
      }
      tris[i].corner[c] = int16_t(next);
      numbers[k] = {next, i};
      next++;
    }
  return next;
}

// Returns the model and also stores it in out, which holds null after a failure. A name already in
// the library is answered without reading the file.
Model* lwo_load_model(const char* name, void*, Model** out) {
  if (out) *out = nullptr;
  if (!name) return nullptr;
  if (Model* found = r3d_model_find(name)) {
    // A model can outlive its collision set (sets go with each level): it gets one again.
    lwo_attach_boxes(name, found);
    if (out) *out = found;
    return found;
  }
  // Clears what an earlier import left, including materials, before the surfaces are numbered
  // afresh.
  for (SurfaceSlot& s : g_surface_slots) s = SurfaceSlot{};
  LwoForm form;
  const int32_t rc = lwo_read_form(k_lwo_pack, name, &form);
  if (rc == 1) dbg_printf("%s: the model file cannot be opened", name);
  // For code 2 the reader has already recorded the message.
  if (rc != 0) return nullptr;
  LwoChunk pols, pnts, srfs;
  if (!lwo_find_chunk(form, "POLS", &pols) || pols.size == 0) {
    lwo_fail("%s: the model has no polygons (no POLS chunk, or an empty one)", name);
    return nullptr;
  }
  if (!lwo_find_chunk(form, "PNTS", &pnts) || !lwo_find_chunk(form, "SRFS", &srfs)) {
    lwo_fail("%s: a model needs PNTS and SRFS besides POLS", name);
    return nullptr;
  }
  int32_t surfaces = 0;
  if (!read_surface_names(form, srfs, &surfaces)) return nullptr;
  std::vector<LwoTriangle> tris;
  if (!read_geometry(name, pols, pnts, surfaces, &tris)) return nullptr;
  const int32_t n = int32_t(tris.size());
  for (int32_t k = 1; k <= surfaces; k++)
    if (!read_surface(name, k, tris.data(), n)) return nullptr;
  lwo_face_normals(tris.data(), n);
  // A cache that can be used replaces the search; otherwise the groups are worked out and written
  // for the next load.
  if (!g_lwo_skip_smoothing && !lwo_read_smoothing_cache(tris.data(), n, name)) {
    lwo_find_adjacency(tris.data(), n);
    lwo_assign_smoothing_groups(tris.data(), n);
    lwo_write_smoothing_cache(tris.data(), n, name);
  }
  const int32_t vertices = lwo_weld(tris.data(), n);
  // Tested before build_model because corners hold vertex numbers in 16 bits.
  if (vertices > LWO_MAX_ITEMS) {
    lwo_fail("%s: %d vertices are more than %d", name, vertices, LWO_MAX_ITEMS);
    return nullptr;
  }
  Model* m = build_model(name, tris.data(), n, vertices);
  for (SurfaceSlot& s : g_surface_slots) s.name = nullptr;  // they pointed into the form
  if (!m) {
    lwo_fail("%s: no memory for the model", name);
    return nullptr;
  }
  // The preparation splits vertices where smoothing, materials or map coordinates part:
  // a model it cannot hold is refused here rather than ending the game there. Each
  // corner gives at most one prepared vertex, so only big models need the count.
  const uint32_t prepared = uint32_t(n) * 3 > R3D_PREPARED_VERTICES_MAX ? r3d_model_prepared_vertex_count(m) : 0;
  if (prepared > R3D_PREPARED_VERTICES_MAX) {
    lwo_fail("%s: the model would have %u vertices once prepared, more than the %u the 3D library holds", name,
             prepared, R3D_PREPARED_VERTICES_MAX);
    // The model is not yet in the library, so it is freed here.
    r3d_model_free(m);
    return nullptr;
  }
  r3d_model_add(m);
  r3d_model_update(m, R3D_UPD_ALL);
  lwo_attach_boxes(name, m);
  if (out) *out = m;
  return m;
}

// Not for use as a size rule, since an answer of 0 there makes a load fail; lwo_register passes
// null instead.
int32_t lwo_model_size(const char*) { return 0; }

void tex_preload(const char* key, const char* path) {
  if (!key || !path) return;
  TexPreloadEntry* e = g_tex_preload_list;
  while (e && strcmp(e->key, key) != 0) e = e->next;
  // A repeated key reuses its entry and searches for the map again, so keys stay unique in the
  // list.
  if (!e) {
    e = new TexPreloadEntry{g_tex_preload_list, key, nullptr};
    g_tex_preload_list = e;
  }
  if (*path == '\\') path++;
  const std::string cut = texture_base(path, true), whole = texture_base(path, false);
  e->map = nullptr;
  for (const char* pattern : k_preload_patterns) {
    e->map = r3d_map_find(format_name(pattern, cut).c_str());
    if (e->map) return;
  }
  // Last resort: the file name with its ending. If this fails too, the entry stays with a null
  // map, and read_surface still uses it.
  e->map = r3d_map_find(whole.c_str());
}

// The comparison is exact, including case, and a null key finds nothing.
TexPreloadEntry* tex_preload_find(const char* key) {
  for (TexPreloadEntry* e = g_tex_preload_list; e; e = e->next)
    if (key && strcmp(e->key, key) == 0) return e;
  return nullptr;
}

void tex_preload_clear() {
  while (g_tex_preload_list) {
    // The link is read before its entry is deleted. The maps themselves are left alone.
    TexPreloadEntry* next = g_tex_preload_list->next;
    delete g_tex_preload_list;
    g_tex_preload_list = next;
  }
}

void lwo_use_built_shade() { g_lwo_built_shade = 255; }

// Moves the cursor on first and then uses it, so successive calls go round the seven ramps: from
// -1 to 0, and from 6 back to 0.
Material* lwo_ramp_material(int16_t* cursor) {
  *cursor = int16_t((*cursor + 1) % 7);
  // The remainder keeps the sign of a negative cursor: -5 gives -4, which would index before the
  // table.
  if (*cursor < 0) *cursor = 0;
  char name[32];
  snprintf(name, sizeof name, "lwo_ramp_%d", int(*cursor));
  Material* m = r3d_mtl_allocate(name);
  if (!m) return nullptr;
  m->ka = 0.2f, m->kd = 0.62f, m->ks = 0.75f, m->power = 76.0f;
  m->flags |= 4;
  m->colour_map = nullptr;
  m->index_base = k_ramps[*cursor].base;
  m->index_range = k_ramps[*cursor].range;
  return r3d_mtl_add(m);
}
