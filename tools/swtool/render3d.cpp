// swtool render: draws a model file (a chunk file of models or scene nodes, or an ASCII
// mesh) through the 3D library and the game's software renderer into a 640x480 picture
// in the game's palette, with a camera that frames the model and one light, so that an
// author can see a model without starting the game.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "r3d/drivers/soft_driver.h"
#include "scene/lwo.h"
#include "r3d/scene/r3d_scene.h"
#include "tools/swtool/swtool.h"

namespace {

int error(const std::string& text) {
  fprintf(stderr, "swtool render: %s\n", text.c_str());
  return 1;
}

struct Options {
  std::string input, output;
  std::string palette;   // the game palette file (default: game.pal beside the model folder)
  std::string material;  // a material file, or a material name found beside the model
  float yaw = 30.0f, pitch = 20.0f;
  float fov = 50.0f;      // vertical field of view in degrees
  float distance = 0.0f;  // of the camera from the models' centre; 0: far enough to frame them
  bool wire = false;
  int width = 640, height = 480;
};

// The folder of the model file, where materials and maps named by it are looked for.
std::string s_folder;

// A name read from a file becomes a file name beside the model only when it cannot
// reach elsewhere: no separators, no parent steps, printable characters.
bool plain_name(const char* name) {
  if (!name || !*name || strlen(name) > 200) return false;
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
  for (const char* p = name; *p; p++)
    if (*p == '/' || *p == '\\' || (unsigned char)*p < 32) return false;
  return true;
}

uint16_t turn_of_degrees(float degrees) {
  double t = std::fmod(double(degrees) / 360.0, 1.0);
  if (t < 0) t += 1.0;
  return uint16_t(std::lround(t * 65536.0) & 0xFFFF);
}

bool parse(int argc, char** argv, Options* o) {
  std::vector<std::string> plain;
  for (int i = 0; i < argc; i++) {
    std::string a = argv[i];
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        fprintf(stderr, "swtool render: %s needs a value\n", what);
        return nullptr;
      }
      return argv[++i];
    };
    if (a == "--yaw" || a == "--pitch") {
      const char* v = value(a.c_str());
      if (!v) return false;
      char* end = nullptr;
      float f = strtof(v, &end);
      if (!end || *end || !std::isfinite(f)) {
        fprintf(stderr, "swtool render: %s wants degrees, not '%s'\n", a.c_str(), v);
        return false;
      }
      (a == "--yaw" ? o->yaw : o->pitch) = f;
    } else if (a == "--distance" || a == "--fov") {
      const char* v = value(a.c_str());
      if (!v) return false;
      char* end = nullptr;
      float f = strtof(v, &end);
      const bool fov = a == "--fov";
      if (!end || *end || !std::isfinite(f) || f <= 0.0f || (fov && (f < 1.0f || f > 170.0f))) {
        fprintf(stderr,
                fov ? "swtool render: --fov wants degrees from 1 to 170, not '%s'\n"
                    : "swtool render: --distance wants a distance above 0, not '%s'\n",
                v);
        return false;
      }
      (fov ? o->fov : o->distance) = f;
    } else if (a == "--wire") {
      o->wire = true;
    } else if (a == "--solid") {
      o->wire = false;
    } else if (a == "--material") {
      const char* v = value("--material");
      if (!v) return false;
      o->material = v;
    } else if (a == "--palette") {
      const char* v = value("--palette");
      if (!v) return false;
      o->palette = v;
    } else if (a.size() > 1 && a[0] == '-') {
      fprintf(stderr, "swtool render: unknown option %s\n", a.c_str());
      return false;
    } else {
      plain.push_back(a);
    }
  }
  if (plain.size() != 2) return false;
  o->input = plain[0];
  o->output = plain[1];
  return true;
}

// NAME.EXT in the model's folder, for the find-failed hooks that load the models,
// materials and maps a file names ("" when the name could reach outside the folder).
std::string beside(const char* name, const char* ext) {
  if (!plain_name(name)) return {};
  return (s_folder.empty() ? std::string() : s_folder + "/") + name + ext;
}
// The path of NAME.EXT beside the model when that file exists, else "".
std::string existing(const char* name, const char* ext) {
  std::string path = beside(name, ext);
  if (path.empty()) return path;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return {};
  fclose(f);
  return path;
}
void* find_material(const char* pattern) {
  const std::string path = existing(pattern, ".mtl");
  Material* m = path.empty() ? nullptr : r3d_mtl_load(path.c_str());
  return m ? r3d_mtl_add(m) : nullptr;
}
void* find_model(const char* pattern) {
  const std::string path = existing(pattern, ".3d");
  Model* m = path.empty() ? nullptr : r3d_model_load(path.c_str());
  return m ? r3d_model_add(m) : nullptr;
}
void* find_pixels(const char* pattern, bool table) {
  const std::string path = existing(pattern, ".pix");
  PixelBuffer* p = path.empty() ? nullptr : r3d_pix_load(path.c_str());
  if (!p) return nullptr;
  return table ? r3d_table_add(p) : r3d_map_add(p);
}
void* find_map(const char* pattern) { return find_pixels(pattern, false); }
void* find_table(const char* pattern) { return find_pixels(pattern, true); }

// A node whose transform is a plain matrix (kind given).
SceneNode* node_of(uint8_t type, SceneNode* parent, uint16_t kind) {
  SceneNode* n = r3d_node_allocate(type, nullptr);
  if (!n) return nullptr;
  n->transform.kind = kind;
  if (parent) r3d_node_add(parent, n);
  return n;
}

// Rows 0 to 2 an orthonormal frame whose z axis is the unit direction d.
void frame_along(Mat3x4* m, const float d[3]) {
  r3d_m34_identity(m);
  const float up[3] = {0.0f, 1.0f, 0.0f};
  float x[3] = {up[1] * d[2] - up[2] * d[1], up[2] * d[0] - up[0] * d[2], up[0] * d[1] - up[1] * d[0]};
  const float lx = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
  if (lx < 1e-6f)
    x[0] = 1.0f, x[1] = x[2] = 0.0f;
  else
    for (float& v : x) v /= lx;
  const float y[3] = {d[1] * x[2] - d[2] * x[1], d[2] * x[0] - d[0] * x[2], d[0] * x[1] - d[1] * x[0]};
  for (int i = 0; i < 3; i++) m->m[0][i] = x[i], m->m[1][i] = y[i], m->m[2][i] = d[i];
}

// The tool's material for faces that name none: the grey ramp of the game's palette
// (entries 16 to 47), lit.
Material* plain_material() {
  Material* m = r3d_mtl_allocate("swtool_plain");
  if (!m) return nullptr;
  m->index_base = 16, m->index_range = 31;
  m->colour = 0xC0C0C0;
  return r3d_mtl_add(m);
}

// Loads the file's models (ASCII mesh or model chunk file) under the holder, or its
// node trees: the number of objects placed.
int load_into(const std::string& path, SceneNode* holder) {
  Model* models[64] = {};
  int32_t count = 0;
  const std::string ext = tool_extension(path);
  if (ext == ".lwo") {
    // The import reads game names from the working directory (its box file and smoothing
    // cache beside it): the model's folder for the time of the load.
    char here[4096];
    const size_t slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!getcwd(here, sizeof here) || (!s_folder.empty() && chdir(s_folder.c_str()) != 0)) return -1;
    models[0] = lwo_load_model(base.c_str(), nullptr, nullptr);
    if (chdir(here) != 0) return -1;
    if (!models[0]) fprintf(stderr, "swtool render: %s\n", lwo_error()[0] ? lwo_error() : "the model cannot be read");
    count = models[0] ? 1 : 0;
  } else if (ext == ".asc") {
    // The loader finds the faces' materials by name (through the registry's hook).
    count = r3d_ascii_mesh_load(path.c_str(), models, 64);
  } else {
    int32_t n = 0;
    if (r3d_model_file_count(path.c_str(), &n) != R3D_OK) return -1;
    if (n > 0) {
      count = r3d_model_load_many(path.c_str(), models, 64);
    } else {
      SceneNode* nodes[64] = {};
      const int32_t k = r3d_node_load_many(path.c_str(), nodes, 64);
      for (int32_t i = 0; i < k; i++)
        if (nodes[i]) r3d_node_add(holder, nodes[i]);
      return k;
    }
  }
  int placed = 0;
  for (int32_t i = 0; i < count; i++) {
    if (!models[i]) continue;
    SceneNode* n = node_of(R3D_NODE_MODEL, holder, R3D_XFORM_IDENTITY);
    if (!n) return -1;
    n->model = models[i];
    placed++;
  }
  return placed;
}

// Gives every face of every model below the node the material (null: leaves them), and
// registers and prepares the models (node files' models are registered by their loads).
void prepare(SceneNode* node, Material* material) {
  for (SceneNode* c = node->children; c; c = c->next) prepare(c, material);
  Model* m = node->model;
  if (!m) return;
  if (material && m->faces)
    for (uint32_t i = 0; i < m->face_count; i++) m->faces[i].material = material;
  if (!m->geometry)
    r3d_model_add(m);
  else if (material)
    r3d_model_update(m, R3D_UPD_FACE_MATERIALS);
}

bool read_palette(const Options& o, ToolImage* palette) {
  std::vector<std::string> tries;
  if (!o.palette.empty()) tries.push_back(o.palette);
  tries.push_back((s_folder.empty() ? std::string(".") : s_folder) + "/../game.pal");
  std::string err;
  for (const std::string& p : tries) {
    FILE* f = fopen(p.c_str(), "rb");
    if (!f) continue;
    fclose(f);
    if (tool_read_image(p, palette, &err) && palette->has_palette) return true;
    fprintf(stderr, "swtool render: %s\n", err.empty() ? (p + ": not a palette").c_str() : err.c_str());
    return false;
  }
  fprintf(stderr, "swtool render: no palette (%s): give --palette FILE\n", o.palette.c_str());
  return false;
}

int render(const Options& o) {
  const size_t slash = o.input.find_last_of('/');
  s_folder = slash == std::string::npos ? std::string() : o.input.substr(0, slash);
  // Absolute, so that the texture hooks find their files while a load runs in the folder.
  if (char* real = realpath(s_folder.empty() ? "." : s_folder.c_str(), nullptr)) {
    s_folder = real;
    free(real);
  }
  if (FILE* f = fopen(o.input.c_str(), "rb"))
    fclose(f);
  else
    return error(o.input + ": cannot open the file");
  ToolImage palette;
  if (!read_palette(o, &palette)) return 1;

  if (!tool_r3d_begin(true)) return error("the 3D library cannot begin");
  soft_driver_register();
  if (r3d_renderer_begin(nullptr, nullptr) != R3D_OK) return error("the software renderer cannot begin");
  r3d_model_find_hook_set(find_model);
  r3d_mtl_find_hook_set(find_material);
  r3d_map_find_hook_set(find_map);
  r3d_table_find_hook_set(find_table);

  SceneNode* world = node_of(R3D_NODE_GROUP, nullptr, R3D_XFORM_IDENTITY);
  SceneNode* holder = node_of(R3D_NODE_GROUP, world, R3D_XFORM_MATRIX);
  Material* plain = plain_material();
  if (!world || !holder || !plain) return error("no memory");
  holder->material = plain;
  const int placed = load_into(o.input, holder);
  if (placed <= 0) return error(o.input + ": no model or scene node in the file");
  if (!o.material.empty()) {
    Material* m = nullptr;
    if (tool_extension(o.material) == ".mtl") {
      m = r3d_mtl_load(o.material.c_str());
      if (m) m = r3d_mtl_add(m);
    } else {
      m = r3d_mtl_find(o.material.c_str());
    }
    if (!m) return error(o.material + ": no such material");
    prepare(holder, m);
  } else {
    prepare(holder, nullptr);
  }
  holder->style = o.wire ? 2 : 0;

  // Frame the models: turn them about the centre of their box, then stand the camera back
  // far enough for the box's sphere to fit the vertical field of view.
  float box[6];
  r3d_node_hierarchy_bounds(box, holder);
  if (!(box[0] <= box[3])) return error(o.input + ": the models have no extent");
  const float centre[3] = {(box[0] + box[3]) * 0.5f, (box[1] + box[4]) * 0.5f, (box[2] + box[5]) * 0.5f};
  float radius = 0.5f * std::sqrt((box[3] - box[0]) * (box[3] - box[0]) + (box[4] - box[1]) * (box[4] - box[1]) +
                                  (box[5] - box[2]) * (box[5] - box[2]));
  // Models placed here sit at the holder's origin: their own radius (the farthest vertex
  // from it) bounds them more tightly than the box's corners do.
  float reach = 0.0f;
  bool all_models = true;
  for (SceneNode* n = holder->children; n; n = n->next) {
    if (!n->model || n->children) {
      all_models = false;
      break;
    }
    reach = std::max(reach, n->model->radius);
  }
  const float offset = std::sqrt(centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2]);
  if (all_models && reach > 0.0f) radius = std::min(radius, reach + offset);
  if (!(radius > 1e-6f) || !std::isfinite(radius)) radius = 1.0f;
  Mat3x4* hm = &holder->transform.data.matrix;
  r3d_m34_translate(hm, -centre[0], -centre[1], -centre[2]);
  r3d_m34_post_rotate_y(hm, turn_of_degrees(o.yaw));
  r3d_m34_post_rotate_x(hm, turn_of_degrees(o.pitch));

  const double half = double(o.fov) * 0.5 * 3.14159265358979 / 180.0;
  const float distance = o.distance > 0.0f ? o.distance : float(radius / std::sin(half) * 1.08);
  SceneNode* camera = node_of(R3D_NODE_CAMERA, world, R3D_XFORM_LP_MATRIX);
  if (!camera) return error("no memory");
  auto* c = static_cast<Camera*>(camera->type_data);
  c->type = R3D_CAMERA_PERSPECTIVE;
  c->fov = uint16_t(double(o.fov) / 360.0 * 65536.0);
  c->aspect = float(o.width) / float(o.height);
  c->hither = std::max(distance - radius * 1.5f, distance * 0.01f);
  c->yon = distance + radius * 1.5f;
  r3d_m34_translate(&camera->transform.data.matrix, 0.0f, 0.0f, distance);

  // One white light from the upper left, in front.
  SceneNode* light = node_of(R3D_NODE_LIGHT, world, R3D_XFORM_LP_MATRIX);
  if (!light) return error("no memory");
  auto* l = static_cast<Light*>(light->type_data);
  l->flags = R3D_LIGHT_DIRECTIONAL;
  l->colour = 0xFFFFFF;
  l->attenuation_constant = 1.0f, l->attenuation_linear = 0.0f, l->attenuation_quadratic = 0.0f;
  const float towards[3] = {-0.45f, 0.55f, 0.7036f};
  frame_along(&light->transform.data.matrix, towards);
  r3d_light_enable(light);

  PixelBuffer* colour = r3d_pix_allocate(R3D_PIXEL_INDEX8, uint32_t(o.width), uint32_t(o.height), nullptr, 0);
  PixelBuffer* depth = r3d_pix_allocate(R3D_PIXEL_DEPTH16, uint32_t(o.width), uint32_t(o.height), nullptr, 0);
  if (!colour || !depth) return error("no memory for the picture");
  r3d_pix_fill(colour, 11);  // the dark backdrop colour
  r3d_pix_fill(depth, 0xFFFF);
  r3d_dbuf_scene_render(world, camera, colour, depth);

  ToolImage out;
  out.format = "PNG";
  out.width = o.width, out.height = o.height;
  out.has_palette = true;
  memcpy(out.palette, palette.palette, sizeof out.palette);
  out.pixels.resize(size_t(o.width) * size_t(o.height));
  for (int y = 0; y < o.height; y++)
    memcpy(&out.pixels[size_t(y) * size_t(o.width)], colour->pixels + ptrdiff_t(y) * colour->row_bytes,
           size_t(o.width));
  std::string err;
  if (!tool_write_image(o.output, out, &err)) return error(err);
  printf("%s: %d object%s drawn at %dx%d\n", o.output.c_str(), placed, placed == 1 ? "" : "s", o.width, o.height);
  r3d_renderer_end();
  return 0;
}

}  // namespace

int cmd_render(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    fprintf(stderr,
            "usage: swtool render FILE OUT.png [--yaw DEG] [--pitch DEG] [--distance D] [--fov DEG] [--wire|--solid]"
            " [--material FILE|NAME] [--palette game.pal]\n");
    return 2;
  }
  return render(o);
}
