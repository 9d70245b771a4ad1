// swtool lwo build: LightWave object files, their collision-box companions and their
// textures from a description file; and the summary of an object file for swtool info.
//
// Description lines ('#' starts a comment), in the format's axes (+y up, noses on +z):
//   model NAME                          starts NAME.lwo (and NAME_box.lwo when it has boxes)
//   surface NAME R G B [flag N] [glos N] [lumi N] [sman RAD] [map planar|cylindrical|spherical
//           AXIS SX SY SZ CX CY CZ WRAP_W WRAP_H IMAGE]
//   block SURF CX CY CZ HX HY HZ        a box of six quads
//   cylinder SURF CZ0 CZ1 R0 R1 SIDES [CX CY]  along z from CZ0 (radius R0) to CZ1 (radius R1), capped
//   sphere SURF CX CY CZ R SLICES STACKS
//   wing SURF X0 X1 Z0 Z1 ZTIP THICK     a flat tapered slab from x0 to x1 (its tip set back)
//   point SURF X Y Z                    a single-point polygon (turret or docking point)
//   collide SURF X0 Y0 Z0 X1 Y1 Z1      a block of the box file (SURF: EXA.., SYS<n> or any)
//   texture NAME checker|stripes|panels|burst FAMILY  a 64 x 64 map NAME.pix in a palette family
//                                  (burst: four frames of a spark, stacked, colour 0 round it)
//   schematic SCALE                     the outlines that follow: map units per model unit
//   outline NAME X0 Z0 X1 Z1            a rectangle of the outline map NAME.lwo, the model
//                                       seen from above (x across, z along the nose)
//   outline NAME boxes                  the model's collision boxes so far, seen from above
// An outline map is a flat object (y 0) of one four-point polygon per rectangle; the maps
// are written when the description ends.
// Faces are turned outward by their centre, so primitives need no winding of their own.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "r3d/scene/r3d_scene.h"
#include "scene/lwo.h"
#include "scene/lwo_write.h"
#include "tools/swtool/swtool.h"
#include "world/coll.h"

namespace {

constexpr float k_pi = 3.14159265358979323846f;

int error(const std::string& text) {
  fprintf(stderr, "swtool lwo: %s\n", text.c_str());
  return 1;
}

struct Builder {
  std::string name;
  LwoObjectDesc object, boxes;
  std::vector<std::string> box_surfaces;

  int16_t surface(const std::string& s, LwoObjectDesc* d, bool make = false) {
    for (size_t i = 0; i < d->surfaces.size(); i++)
      if (d->surfaces[i].name == s) return int16_t(i + 1);
    if (!make) return 0;
    d->surfaces.push_back({s, {}});
    return int16_t(d->surfaces.size());
  }
  uint16_t point(LwoObjectDesc* d, float x, float y, float z) {
    d->points.insert(d->points.end(), {x, y, z});
    return uint16_t(d->points.size() / 3 - 1);
  }
  const float* at(const LwoObjectDesc* d, uint16_t i) const { return &d->points[size_t(i) * 3]; }
  // A polygon turned so that (p1 - p0) x (p2 - p0) points away from the centre.
  void face(LwoObjectDesc* d, std::vector<uint16_t> p, int16_t s, const float centre[3]) {
    const float *a = at(d, p[0]), *b = at(d, p[1]), *c = at(d, p[2]);
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    float m[3] = {0, 0, 0};
    for (uint16_t i : p)
      for (int k = 0; k < 3; k++) m[k] += at(d, i)[k] / float(p.size());
    const float out = n[0] * (m[0] - centre[0]) + n[1] * (m[1] - centre[1]) + n[2] * (m[2] - centre[2]);
    if (out < 0) std::reverse(p.begin(), p.end());
    d->polygons.push_back({p, s});
  }
  void block(LwoObjectDesc* d, int16_t s, float cx, float cy, float cz, float hx, float hy, float hz) {
    uint16_t v[8];
    for (int i = 0; i < 8; i++)
      v[i] = point(d, cx + (i & 1 ? hx : -hx), cy + (i & 2 ? hy : -hy), cz + (i & 4 ? hz : -hz));
    const int faces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
    const float c[3] = {cx, cy, cz};
    for (const auto& f : faces) face(d, {v[f[0]], v[f[1]], v[f[2]], v[f[3]]}, s, c);
  }
  void cylinder(int16_t s, float z0, float z1, float r0, float r1, int sides, float cx, float cy) {
    LwoObjectDesc* d = &object;
    const float c[3] = {cx, cy, (z0 + z1) / 2};
    std::vector<uint16_t> a, b;
    for (int i = 0; i < sides; i++) {
      const float t = 2 * k_pi * float(i) / float(sides);
      a.push_back(point(d, cx + r0 * std::cos(t), cy + r0 * std::sin(t), z0));
      b.push_back(point(d, cx + r1 * std::cos(t), cy + r1 * std::sin(t), z1));
    }
    for (int i = 0; i < sides; i++) {
      const int j = (i + 1) % sides;
      if (r1 <= 0.0f && r0 > 0.0f)
        face(d, {a[size_t(i)], a[size_t(j)], b[size_t(i)]}, s, c);
      else if (r0 <= 0.0f && r1 > 0.0f)
        face(d, {a[size_t(i)], b[size_t(j)], b[size_t(i)]}, s, c);
      else
        face(d, {a[size_t(i)], a[size_t(j)], b[size_t(j)], b[size_t(i)]}, s, c);
    }
    // Caps as fans about a centre point, so that every polygon has 3 or 4 points.
    for (int end = 0; end < 2; end++) {
      const float r = end ? r1 : r0;
      if (r <= 0.0f) continue;
      const uint16_t mid = point(d, cx, cy, end ? z1 : z0);
      const std::vector<uint16_t>& ring = end ? b : a;
      for (int i = 0; i < sides; i++) face(d, {mid, ring[size_t(i)], ring[size_t((i + 1) % sides)]}, s, c);
    }
  }
  void sphere(int16_t s, float cx, float cy, float cz, float r, int slices, int stacks) {
    LwoObjectDesc* d = &object;
    const float c[3] = {cx, cy, cz};
    const uint16_t top = point(d, cx, cy + r, cz), bottom = point(d, cx, cy - r, cz);
    std::vector<std::vector<uint16_t>> rows;
    for (int i = 1; i < stacks; i++) {
      const float th = k_pi * float(i) / float(stacks);
      std::vector<uint16_t> row;
      for (int j = 0; j < slices; j++) {
        const float ph = 2 * k_pi * float(j) / float(slices);
        row.push_back(point(d, cx + r * std::sin(th) * std::cos(ph), cy + r * std::cos(th),
                            cz + r * std::sin(th) * std::sin(ph)));
      }
      rows.push_back(row);
    }
    for (int j = 0; j < slices; j++) {
      const int k = (j + 1) % slices;
      face(d, {top, rows.front()[size_t(j)], rows.front()[size_t(k)]}, s, c);
      face(d, {bottom, rows.back()[size_t(j)], rows.back()[size_t(k)]}, s, c);
      for (size_t i = 0; i + 1 < rows.size(); i++)
        face(d, {rows[i][size_t(j)], rows[i][size_t(k)], rows[i + 1][size_t(k)], rows[i + 1][size_t(j)]}, s, c);
    }
  }
  void wing(int16_t s, float x0, float x1, float z0, float z1, float ztip, float thick) {
    LwoObjectDesc* d = &object;
    // Root from z0 to z1 at x0; tip a quarter of the chord at x1, set back to ztip.
    const float chord = (z1 - z0) / 4;
    const float xs[4] = {x0, x0, x1, x1}, zs[4] = {z0, z1, ztip + chord, ztip};
    uint16_t up[4], dn[4];
    for (int i = 0; i < 4; i++) up[i] = point(d, xs[i], thick, zs[i]), dn[i] = point(d, xs[i], -thick, zs[i]);
    const float c[3] = {(x0 + x1) / 2, 0, (z0 + z1) / 2};
    face(d, {up[0], up[1], up[2], up[3]}, s, c);
    face(d, {dn[0], dn[1], dn[2], dn[3]}, s, c);
    for (int i = 0; i < 4; i++) {
      const int j = (i + 1) % 4;
      face(d, {up[i], up[j], dn[j], dn[i]}, s, c);
    }
  }
};

// Four frames of a spark one above the other, each a quarter of the map's height (so a
// ring that looks round on a square is four times wider than tall): a bright core that
// grows into a ring and fades. Outside the ring the shade is 0, written as colour 0.
int burst_shade(int x, int y, int k) {
  const int frame = y / (k / 4);
  const float dx = (float(x) - float(k) / 2 + 0.5f) / (float(k) / 2);
  const float dy = (float(y % (k / 4)) - float(k) / 8 + 0.5f) / (float(k) / 8);
  const float r = std::sqrt(dx * dx + dy * dy);
  const float ring = 0.25f + 0.22f * float(frame), width = 0.18f;
  const float off = std::fabs(r - ring);
  if (r < ring && frame < 2) return 31 - frame * 4;  // the core, while it lasts
  if (off > width) return 0;
  return int(float(31 - frame * 6) * (1.0f - off / width));
}

bool write_texture(const std::string& dir, const std::string& name, const std::string& kind, int family) {
  constexpr int k = 64;
  PixelBuffer* b = r3d_pix_allocate(R3D_PIXEL_INDEX8, k, k, nullptr, 0);
  if (!b) return false;
  b->identifier = r3d_res_strdup(b, name.c_str());
  for (int y = 0; y < k; y++)
    for (int x = 0; x < k; x++) {
      int shade = 20;
      if (kind == "checker")
        shade = ((x / 8 + y / 8) & 1) ? 28 : 12;
      else if (kind == "stripes")
        shade = (y / 4) % 4 == 0 ? 8 : 26;
      else if (kind == "burst")
        shade = burst_shade(x, y, k);
      else if (kind == "panels")
        shade = (x % 16 == 0 || y % 16 == 0) ? 6 : 22 + ((x / 16 * 7 + y / 16 * 3) % 5);
      // A burst's darkest shade is colour 0: the hole its keyed material leaves round
      // the spark.
      const bool hole = kind == "burst" && shade == 0;
      b->pixels[ptrdiff_t(y) * b->row_bytes + x] = uint8_t(hole ? 0 : family + shade);
    }
  const std::string path = dir + "/" + name + ".pix";
  const bool ok = r3d_pix_save(path.c_str(), b) == 1;
  r3d_pix_free(b);
  if (ok) printf("%s\n", path.c_str());
  return ok;
}

bool finish(const std::string& dir, Builder* m) {
  if (m->name.empty()) return true;
  const std::string path = dir + "/" + m->name + ".lwo";
  if (!lwo_write_file(path, m->object)) return false;
  printf("%s: %zu points, %zu polygons\n", path.c_str(), m->object.points.size() / 3, m->object.polygons.size());
  // A rewritten model makes its old smoothing cache stale: it goes.
  remove((dir + "/" + m->name + ".smo").c_str());
  if (!m->boxes.points.empty()) {
    const std::string box = dir + "/" + m->name + "_box.lwo";
    if (!lwo_write_file(box, m->boxes)) return false;
    printf("%s: %zu boxes\n", box.c_str(), m->boxes.points.size() / 24);
  }
  return true;
}

// The outline maps of the description, by name, in the order first named.
struct Outline {
  std::string name;
  LwoObjectDesc object;
};

void outline_rect(Outline* o, float x0, float z0, float x1, float z1) {
  LwoObjectDesc& d = o->object;
  if (d.surfaces.empty()) d.surfaces.push_back({"Outline", {lwo_sub_colour(255, 255, 255)}});
  const uint16_t first = uint16_t(d.points.size() / 3);
  const float xs[4] = {x0, x1, x1, x0}, zs[4] = {z0, z0, z1, z1};
  for (int i = 0; i < 4; i++) d.points.insert(d.points.end(), {xs[i], 0.0f, zs[i]});
  d.polygons.push_back({{first, uint16_t(first + 1), uint16_t(first + 2), uint16_t(first + 3)}, 1});
}

bool write_outlines(const std::string& dir, const std::vector<Outline>& outlines) {
  for (const Outline& o : outlines) {
    const std::string path = dir + "/" + o.name + ".lwo";
    if (!lwo_write_file(path, o.object)) return false;
    printf("%s: %zu rectangles\n", path.c_str(), o.object.polygons.size());
  }
  return true;
}

int build(const char* desc, const std::string& dir) {
  if (!tool_r3d_begin(true)) return error("the 3D library cannot begin");
  std::ifstream in(desc);
  if (!in) return error(std::string(desc) + ": cannot be read");
  Builder m;
  std::vector<Outline> outlines;
  float outline_scale = 1.0f;
  std::string line;
  int number = 0;
  // Each box of a box file is offset by a distinct small amount so that no two boxes
  // share a coordinate (corners agreeing in two coordinates would join them).
  float box_epsilon = 0.0f;
  while (std::getline(in, line)) {
    number++;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string cmd;
    if (!(words >> cmd)) continue;
    auto bad = [&](const char* why) { return error(std::string(desc) + ":" + std::to_string(number) + ": " + why); };
    auto surf = [&](bool make_box) -> int16_t {
      std::string s;
      if (!(words >> s)) return 0;
      return make_box ? m.surface(s, &m.boxes, true) : m.surface(s, &m.object);
    };
    if (cmd == "model") {
      if (!finish(dir, &m)) return bad("the model cannot be written");
      m = Builder{};
      box_epsilon = 0.0f;
      if (!(words >> m.name)) return bad("model needs a name");
    } else if (cmd == "surface") {
      LwoSurfaceDesc s;
      int r, g, b;
      if (!(words >> s.name >> r >> g >> b)) return bad("surface NAME R G B");
      s.subs.push_back(lwo_sub_colour(uint8_t(r), uint8_t(g), uint8_t(b)));
      std::string key;
      while (words >> key) {
        if (key == "flag" || key == "glos" || key == "lumi") {
          int v;
          if (!(words >> v)) return bad("a number is missing");
          s.subs.push_back(lwo_sub_u16(key == "flag" ? "FLAG" : key == "glos" ? "GLOS" : "LUMI", uint16_t(v)));
        } else if (key == "sman") {
          float v;
          if (!(words >> v)) return bad("sman RADIANS");
          s.subs.push_back(lwo_sub_floats("SMAN", {v}));
        } else if (key == "map") {
          std::string kind, image;
          int axis;
          float sz[3], ct[3], ww, wh;
          if (!(words >> kind >> axis >> sz[0] >> sz[1] >> sz[2] >> ct[0] >> ct[1] >> ct[2] >> ww >> wh >> image))
            return bad("map KIND AXIS SX SY SZ CX CY CZ WW WH IMAGE");
          const char* ctex = kind == "planar"        ? "Planar Image Map"
                             : kind == "cylindrical" ? "Cylindrical Image Map"
                                                     : "Spherical Image Map";
          s.subs.push_back(lwo_sub_text("CTEX", ctex));
          s.subs.push_back(lwo_sub_u16("TFLG", uint16_t(axis)));
          s.subs.push_back(lwo_sub_floats("TSIZ", {sz[0], sz[1], sz[2]}));
          s.subs.push_back(lwo_sub_floats("TCTR", {ct[0], ct[1], ct[2]}));
          s.subs.push_back(lwo_sub_floats("TFP0", {ww}));
          s.subs.push_back(lwo_sub_floats("TFP1", {wh}));
          s.subs.push_back(lwo_sub_text("TIMG", image));
        } else {
          return bad("unknown surface word");
        }
      }
      m.object.surfaces.push_back(s);
    } else if (cmd == "block" || cmd == "collide") {
      const bool box = cmd == "collide";
      const int16_t s = surf(box);
      float a[6];
      for (float& v : a)
        if (!(words >> v)) return bad("six numbers are needed");
      if (!s) return bad("unknown surface");
      if (box) {
        box_epsilon += 0.001f;
        const float e = box_epsilon;
        m.block(&m.boxes, s, (a[0] + a[3]) / 2 + e, (a[1] + a[4]) / 2 + e, (a[2] + a[5]) / 2 + e,
                std::fabs(a[3] - a[0]) / 2, std::fabs(a[4] - a[1]) / 2, std::fabs(a[5] - a[2]) / 2);
      } else {
        m.block(&m.object, s, a[0], a[1], a[2], a[3], a[4], a[5]);
      }
    } else if (cmd == "cylinder") {
      const int16_t s = surf(false);
      float z0, z1, r0, r1, cx = 0, cy = 0;
      int sides;
      if (!(words >> z0 >> z1 >> r0 >> r1 >> sides) || sides < 3) return bad("cylinder SURF Z0 Z1 R0 R1 SIDES");
      words >> cx >> cy;
      if (!s) return bad("unknown surface");
      m.cylinder(s, z0, z1, r0, r1, sides, cx, cy);
    } else if (cmd == "sphere") {
      const int16_t s = surf(false);
      float c[3], r;
      int slices, stacks;
      if (!(words >> c[0] >> c[1] >> c[2] >> r >> slices >> stacks) || slices < 3 || stacks < 2 || !s)
        return bad("sphere SURF CX CY CZ R SLICES STACKS");
      m.sphere(s, c[0], c[1], c[2], r, slices, stacks);
    } else if (cmd == "wing") {
      const int16_t s = surf(false);
      float v[6];
      for (float& x : v)
        if (!(words >> x)) return bad("wing SURF X0 X1 Z0 Z1 ZTIP THICK");
      if (!s) return bad("unknown surface");
      m.wing(s, v[0], v[1], v[2], v[3], v[4], v[5]);
    } else if (cmd == "point") {
      const int16_t s = surf(false);
      float x, y, z;
      if (!(words >> x >> y >> z) || !s) return bad("point SURF X Y Z");
      m.object.polygons.push_back({{m.point(&m.object, x, y, z)}, s});
    } else if (cmd == "schematic") {
      if (!(words >> outline_scale) || !(outline_scale > 0.0f)) return bad("schematic SCALE (above 0)");
    } else if (cmd == "outline") {
      std::string name, first;
      if (!(words >> name >> first)) return bad("outline NAME X0 Z0 X1 Z1, or outline NAME boxes");
      Outline* o = nullptr;
      for (Outline& each : outlines)
        if (each.name == name) o = &each;
      if (!o) {
        outlines.push_back({name, {}});
        o = &outlines.back();
      }
      const float k = outline_scale;
      if (first == "boxes") {
        // Each box of the box file is eight corners: its extent across x and z.
        const std::vector<float>& p = m.boxes.points;
        if (p.empty()) return bad("the model has no collision boxes yet");
        for (size_t b = 0; b + 24 <= p.size(); b += 24) {
          float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
          for (size_t c = 0; c < 8; c++) {
            const float x = p[b + 3 * c], z = p[b + 3 * c + 2];
            lo[0] = std::min(lo[0], x), hi[0] = std::max(hi[0], x);
            lo[1] = std::min(lo[1], z), hi[1] = std::max(hi[1], z);
          }
          outline_rect(o, lo[0] * k, lo[1] * k, hi[0] * k, hi[1] * k);
        }
      } else {
        float v[4];
        std::istringstream rest(first);
        if (!(rest >> v[0]) || !(words >> v[1] >> v[2] >> v[3])) return bad("outline NAME X0 Z0 X1 Z1");
        outline_rect(o, v[0] * k, v[1] * k, v[2] * k, v[3] * k);
      }
      if (o->object.points.size() / 3 > 200) return bad("an outline map holds at most 200 points (50 rectangles)");
    } else if (cmd == "texture") {
      std::string name, kind;
      int family;
      if (!(words >> name >> kind >> family)) return bad("texture NAME KIND FAMILY");
      if (!write_texture(dir, name, kind, family)) return bad("the texture cannot be written");
    } else {
      return bad("unknown command");
    }
  }
  if (!finish(dir, &m)) return error(m.name + ": the model cannot be written");
  if (!write_outlines(dir, outlines)) return error("an outline map cannot be written");
  return 0;
}

}  // namespace

int cmd_lwo(int argc, char** argv) {
  if (argc != 3 || strcmp(argv[0], "build") != 0) return error("usage: swtool lwo build DESC OUTDIR");
  return build(argv[1], argv[2]);
}

int tool_info_lwo(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return -1;
  uint8_t head[12] = {};
  const size_t got = fread(head, 1, sizeof head, f);
  std::vector<uint8_t> bytes(head, head + got);
  if (got < 12 || memcmp(head, "FORM", 4) != 0 || memcmp(head + 8, "LWOB", 4) != 0) {
    fclose(f);
    return -1;
  }
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  fclose(f);
  LwoForm form;
  if (lwo_form_from_bytes(path, bytes.data(), bytes.size(), &form) != 0) {
    fprintf(stderr, "swtool: %s\n", lwo_error());
    return 1;
  }
  printf("file: %s\nformat: LightWave object (LWOB)\n", path);
  for (size_t at = 4; at + 8 <= form.bytes.size();) {
    const uint32_t len = lwo_be32(&form.bytes[at + 4]);
    printf("chunk %.4s: %u bytes\n", reinterpret_cast<const char*>(&form.bytes[at]), len);
    at += 8 + size_t(len);
  }
  LwoChunk c;
  if (lwo_find_chunk(form, "PNTS", &c)) printf("points: %u\n", c.size / 12);
  if (lwo_find_chunk(form, "POLS", &c)) {
    uint32_t polys = 0, tris = 0;
    for (uint32_t i = 0; i + 1 <= c.size / 2;) {
      const uint32_t k = lwo_be16(c.data + 2 * i);
      polys++;
      tris += k == 3 ? 1 : k == 4 ? 2 : 0;
      i += k + 2;
    }
    printf("polygons: %u (%u triangles)\n", polys, tris);
  }
  if (lwo_find_chunk(form, "SRFS", &c)) {
    for (uint32_t at = 0; at < c.size;) {
      const void* end = memchr(c.data + at, 0, c.size - at);
      if (!end) break;
      printf("surface: %s\n", reinterpret_cast<const char*>(c.data + at));
      at = uint32_t(static_cast<const uint8_t*>(end) - c.data) + 1;
      at += at & 1;
    }
  }
  // The companion box file beside it, grouped into boxes as the game does.
  const std::string p = path;
  const size_t slash = p.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : p.substr(0, slash);
  const std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
  char here[4096];
  if (getcwd(here, sizeof here) && chdir(folder.c_str()) == 0) {
    const std::string box_name = lwo_derived_name(base.c_str(), k_lwo_box_suffix);
    if (CollisionBoxSet* s = lwo_load_boxes(box_name.c_str())) {
      for (const CollisionBox* b = s->boxes; b; b = b->next)
        printf("box: %g %g %g .. %g %g %g %s\n", b->min[0], b->min[1], b->min[2], b->max[0], b->max[1], b->max[2],
               (b->flags & BOX_EXCLUSION)   ? "exclusion"
               : (b->flags & BOX_SUBSYSTEM) ? "subsystem"
                                            : "normal");
      collision_box_list_free(s->boxes);
      free(s);
    }
    if (chdir(here) != 0) return 1;
  }
  return 0;
}
