// swtool model demo: the demo models (a box, a sphere and a textured panel), their
// materials, the panel's colour map and the materials of the ASCII pyramid sample,
// written through the 3D library's own writers.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "r3d/scene/r3d_scene.h"
#include "tools/swtool/swtool.h"

namespace {

int error(const std::string& text) {
  fprintf(stderr, "swtool: %s\n", text.c_str());
  return 1;
}

constexpr float k_pi = 3.14159265358979323846f;
constexpr int k_sphere_slices = 24;
constexpr int k_sphere_stacks = 16;
constexpr int k_map_size = 64;

void set_vertex(Vertex* v, float x, float y, float z, float u, float w) {
  v->position[0] = x, v->position[1] = y, v->position[2] = z;
  v->u = u, v->v = w;
}
void set_face(Face* f, int a, int b, int c, uint16_t smoothing, Material* material) {
  f->a = uint16_t(a), f->b = uint16_t(b), f->c = uint16_t(c);
  f->smoothing = smoothing;
  f->material = material;
}

// A cube from -1 to 1: four vertices a side with map coordinates 0..1, each side its own
// smoothing group, every face turned outward ((b - a) x (c - a) along the side's normal).
Model* make_box(Material* material) {
  Model* m = r3d_model_allocate("box", 24, 12);
  if (!m) return nullptr;
  // Per side: the outward normal n, then t and s with t x s = n.
  static const float k_sides[6][3][3] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
  };
  static const float k_corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int side = 0; side < 6; side++) {
    const float(*axes)[3] = k_sides[side];
    for (int k = 0; k < 4; k++) {
      float p[3];
      for (int i = 0; i < 3; i++) p[i] = axes[0][i] + k_corners[k][0] * axes[1][i] + k_corners[k][1] * axes[2][i];
      set_vertex(&m->vertices[side * 4 + k], p[0], p[1], p[2], (k_corners[k][0] + 1) / 2, (k_corners[k][1] + 1) / 2);
    }
    const int v = side * 4;
    const uint16_t group = uint16_t(1u << side);
    set_face(&m->faces[side * 2], v, v + 1, v + 2, group, material);
    set_face(&m->faces[side * 2 + 1], v, v + 2, v + 3, group, material);
  }
  return m;
}

// A unit sphere of slices x stacks: rows of vertices from the +y pole down (a seam
// column repeated for the map), one smooth group, no faces of zero area at the poles.
Model* make_sphere(Material* material) {
  const int columns = k_sphere_slices + 1;
  const int faces = k_sphere_slices * k_sphere_stacks * 2 - 2 * k_sphere_slices;
  Model* m = r3d_model_allocate("sphere", uint32_t((k_sphere_stacks + 1) * columns), uint32_t(faces));
  if (!m) return nullptr;
  for (int i = 0; i <= k_sphere_stacks; i++) {
    const float theta = k_pi * float(i) / float(k_sphere_stacks);
    for (int j = 0; j < columns; j++) {
      const float phi = 2 * k_pi * float(j) / float(k_sphere_slices);
      set_vertex(&m->vertices[i * columns + j], std::sin(theta) * std::cos(phi), std::cos(theta),
                 std::sin(theta) * std::sin(phi), float(j) / float(k_sphere_slices),
                 1.0f - float(i) / float(k_sphere_stacks));
    }
  }
  int f = 0;
  for (int i = 0; i < k_sphere_stacks; i++)
    for (int j = 0; j < k_sphere_slices; j++) {
      const int a = i * columns + j, b = a + columns, c = b + 1, d = a + 1;
      if (i != k_sphere_stacks - 1) set_face(&m->faces[f++], a, c, b, 1, material);  // b and c meet at the -y pole
      if (i != 0) set_face(&m->faces[f++], a, d, c, 1, material);                    // a and d meet at the +y pole
    }
  return m;
}

// A 2 x 2 quad in the z = 0 plane facing +z, mapped 0..1 across.
Model* make_panel(Material* material) {
  Model* m = r3d_model_allocate("panel", 4, 2);
  if (!m) return nullptr;
  set_vertex(&m->vertices[0], -1, -1, 0, 0, 0);
  set_vertex(&m->vertices[1], 1, -1, 0, 1, 0);
  set_vertex(&m->vertices[2], 1, 1, 0, 1, 1);
  set_vertex(&m->vertices[3], -1, 1, 0, 0, 1);
  set_face(&m->faces[0], 0, 1, 2, 1, material);
  set_face(&m->faces[1], 0, 2, 3, 1, material);
  return m;
}

// The panel's colour map: 8-pixel squares of two colours inside a one-pixel frame.
PixelBuffer* make_map() {
  PixelBuffer* b = r3d_pix_allocate(R3D_PIXEL_INDEX8, k_map_size, k_map_size, nullptr, 0);
  if (!b) return nullptr;
  b->identifier = r3d_res_strdup(b, "panel_map");
  for (int y = 0; y < k_map_size; y++)
    for (int x = 0; x < k_map_size; x++) {
      const bool frame = x == 0 || y == 0 || x == k_map_size - 1 || y == k_map_size - 1;
      b->pixels[ptrdiff_t(y) * b->row_bytes + x] = frame ? 255 : ((x / 8 + y / 8) & 1) ? 96 : 32;
    }
  return b;
}

// A lit material on one 32-shade family of the game's palette (its first entry: 16 grey,
// 48 red, 80 orange, 112 green, 144 cyan, 176 blue, 208 purple); smooth or flat.
Material* make_material(const char* name, uint32_t colour, uint8_t family, bool smooth) {
  Material* m = r3d_mtl_allocate(name);
  if (!m) return nullptr;
  m->colour = colour;
  m->index_base = family, m->index_range = 31;
  m->ka = 0.2f, m->kd = 0.8f;
  if (smooth) m->flags |= 0x4;
  return m;
}

// The panel's shade table in the layout of the game's light-level image: 256 columns (the
// texel) by 64 rows (the light level, row 0 darkest). A texel of a shade family darkens
// along its family; white darkens along the grey family; other colours stay as they are.
PixelBuffer* make_shade_table() {
  constexpr int k_levels = 64;
  PixelBuffer* b = r3d_pix_allocate(R3D_PIXEL_INDEX8, 256, k_levels, nullptr, 0);
  if (!b) return nullptr;
  b->identifier = r3d_res_strdup(b, "panel_shade");
  for (int r = 0; r < k_levels; r++)
    for (int t = 0; t < 256; t++) {
      int out = t;
      if (t >= 16 && t < 240) {
        const int family = (t - 16) / 32, k = (t - 16) % 32;
        out = 16 + 32 * family + (k * r + (k_levels - 1) / 2) / (k_levels - 1);
      } else if (t == 255) {
        out = 16 + (31 * r + (k_levels - 1) / 2) / (k_levels - 1);
      }
      b->pixels[ptrdiff_t(r) * b->row_bytes + t] = uint8_t(out);
    }
  return b;
}

int demo(const std::string& dir, bool text) {
  if (!tool_r3d_begin(true)) return error("the 3D library cannot begin");
  r3d_cfile_write_mode_set(text ? R3D_CFILE_TEXT : R3D_CFILE_BINARY);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  PixelBuffer* map = make_map();
  PixelBuffer* shade = make_shade_table();
  Material* box_mtl = make_material("box", 0x2850FF, 176, false);
  Material* sphere_mtl = make_material("sphere", 0xFFB020, 80, true);
  Material* panel_mtl = make_material("panel", 0xFFFFFF, 16, false);
  if (!map || !shade || !box_mtl || !sphere_mtl || !panel_mtl) return error("no memory for the demo content");
  panel_mtl->colour_map = map;
  panel_mtl->index_shade = shade;
  struct Item {
    Model* model;
    Material* material;
  };
  const Item items[] = {
      {make_box(box_mtl), box_mtl},
      {make_sphere(sphere_mtl), sphere_mtl},
      {make_panel(panel_mtl), panel_mtl},
  };
  const std::string map_path = dir + "/panel_map.pix";
  if (r3d_pix_save(map_path.c_str(), map) != 1) return error(map_path + ": cannot write the file");
  printf("%s\n", map_path.c_str());
  const std::string shade_path = dir + "/panel_shade.pix";
  if (r3d_pix_save(shade_path.c_str(), shade) != 1) return error(shade_path + ": cannot write the file");
  printf("%s\n", shade_path.c_str());
  for (const Item& item : items) {
    if (!item.model) return error("no memory for the demo models");
    const std::string model_path = dir + "/" + item.model->name + ".3d";
    const std::string mtl_path = dir + "/" + item.material->name + ".mtl";
    if (r3d_model_save(model_path.c_str(), item.model) != 1) return error(model_path + ": cannot write the file");
    if (r3d_mtl_save(mtl_path.c_str(), item.material) != 1) return error(mtl_path + ": cannot write the file");
    printf("%s: %u vertices, %u faces\n%s\n", model_path.c_str(), unsigned(item.model->vertex_count),
           unsigned(item.model->face_count), mtl_path.c_str());
  }
  // The materials of the ASCII pyramid sample (data/models/pyramid.asc).
  for (Material* m : {make_material("pyramid_side", 0xFFB020, 80, false), make_material("pyramid_base", 0xFF2818, 48, false)}) {
    const std::string mtl_path = dir + "/" + (m ? m->name : "?") + ".mtl";
    if (!m || r3d_mtl_save(mtl_path.c_str(), m) != 1) return error(mtl_path + ": cannot write the file");
    printf("%s\n", mtl_path.c_str());
  }
  return 0;
}

}  // namespace

int cmd_model(int argc, char** argv) {
  bool text = false;
  const char* dir = nullptr;
  int extra = 0;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--text") == 0)
      text = true;
    else if (!dir)
      dir = argv[i];
    else
      extra++;
  }
  if (argc < 2 || strcmp(argv[0], "demo") != 0 || !dir || extra)
    return tool_usage_error("usage: swtool model demo OUTDIR [--text]");
  return demo(dir, text);
}
