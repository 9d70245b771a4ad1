// The ASCII mesh loader.
#include "r3d/scene/r3d_ascii.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "r3d/core/r3d.h"
#include "r3d/scene/r3d_module.h"

#define R3D_SOURCE "r3d_ascii"

#define KEYWORD(text, code) \
  { text, uint16_t(sizeof(text) - 1), code }

// In table order: the first keyword that starts a line decides its code.
const AsciiKeyword g_r3d_ascii_keywords[R3D_ASCII_KEYWORD_COUNT] = {
    KEYWORD("#", 0),
    KEYWORD("//", 0),
    KEYWORD("name:", R3D_ASCII_NAME),
    KEYWORD("mesh:", R3D_ASCII_MESH),
    KEYWORD("vertex ", R3D_ASCII_VERTEX),
    KEYWORD("face ", R3D_ASCII_FACE),
    KEYWORD("smooth:", R3D_ASCII_SMOOTHING),
    KEYWORD("material:", R3D_ASCII_MATERIAL),
    KEYWORD("scene:", 1),    // a file heading
    KEYWORD("units:", 8),    // the unit of the coordinates
    KEYWORD("mapped", 9),    // a note that map coordinates follow
    KEYWORD("normal ", 10),  // vertex normals (computed by preparation instead)
    KEYWORD("colour ", 11),  // vertex colours (not read)
    KEYWORD("light:", 12),   // lights and cameras of the exporting scene
    KEYWORD("camera:", 13),
};

#undef KEYWORD

const char g_r3d_ascii_initial_name[] = "unnamed";

namespace {

constexpr long COUNT_MAX = 0xFFFF;
constexpr int32_t MATERIAL_NAME_MAX = 255;

const char* short_name(const char* name) {
  const char* slash = std::strrchr(name, '/');
  return slash ? slash + 1 : name;
}

const AsciiKeyword* keyword_of(const char* line) {
  for (const AsciiKeyword& k : g_r3d_ascii_keywords)
    if (std::strncmp(line, k.text, k.length) == 0) return &k;
  return nullptr;
}

void trim_end(char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) text[--n] = 0;
}

// The smoothing bits of a list of group numbers separated by commas and blanks, ended
// by a 0 or by anything that is not a number. Group n is bit (n - 1) modulo 16.
uint16_t smoothing_bits(const char* text) {
  uint32_t bits = 0;
  for (const char* p = text;;) {
    while (*p == ',' || *p == ' ' || *p == '\t') p++;
    char* end = nullptr;
    const long long n = std::strtoll(p, &end, 10);
    if (end == p || n == 0) break;
    bits |= 1u << ((uint64_t(n) - 1) & 15);
    p = end;
  }
  return uint16_t(bits);
}

struct Loader {
  const char* file_name;
  int32_t line_number;
  char name[R3D_ASCII_NAME_MAX + 1];
  Model* model;
  uint32_t next_vertex;
  uint32_t next_face;
  char error[96];  // set when the file is damaged
};

// Records the first damage of the file; the loader then stops.
void damaged(Loader* s, const char* text) {
  if (!s->error[0]) r3d_fmt_print(s->error, "%s", text);
}

// Ends the mesh being read: it has the faces its face lines gave, not the count its mesh
// line declared (faces never given would all sit on vertex 0).
void end_mesh(Loader* s) {
  if (s->model) s->model->face_count = s->next_face;
  s->model = nullptr;
}

void mesh_line(Loader* s, const char* rest, Model** out, int32_t* count) {
  end_mesh(s);
  long vertices = -1, faces = -1;
  if (r3d_fmt_scan(rest, " vertices %ld faces %ld", &vertices, &faces) != 2)
    return damaged(s, "a mesh line without its vertex and face counts");
  if (vertices < 0 || faces < 0 || vertices > COUNT_MAX || faces > COUNT_MAX)
    return damaged(s, "mesh counts outside 0 to 65535");
  Model* m = r3d_model_allocate(s->name[0] == '0' ? nullptr : s->name, uint32_t(vertices), uint32_t(faces));
  if (!m) return damaged(s, "no memory for the mesh");
  out[(*count)++] = m;
  s->model = m;
  s->next_vertex = s->next_face = 0;
}

void vertex_line(Loader* s, const char* rest) {
  Model* m = s->model;
  long number = -1;
  float x = 0, y = 0, z = 0, u = 0, v = 0;
  const int got = r3d_fmt_scan(rest, "%ld: %f %f %f uv %f %f", &number, &x, &y, &z, &u, &v);
  if (!m || got < 4 || number != long(s->next_vertex) || s->next_vertex >= m->vertex_count) return;
  if (got < 6) u = v = 0;  // without map coordinates (or with only one of them)
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(u) || !std::isfinite(v))
    return damaged(s, "a vertex coordinate that is not a finite number");
  Vertex& vx = m->vertices[s->next_vertex++];
  vx.position[0] = x, vx.position[1] = y, vx.position[2] = z;
  vx.u = u, vx.v = v;
}

void face_line(Loader* s, const char* rest) {
  Model* m = s->model;
  long number = -1, a = -1, b = -1, c = -1, ab = 1, bc = 1, ca = 1;
  const int got = r3d_fmt_scan(rest, "%ld: %ld %ld %ld edges %ld %ld %ld", &number, &a, &b, &c, &ab, &bc, &ca);
  if (!m || got < 4 || number != long(s->next_face) || s->next_face >= m->face_count) return;
  const long n = m->vertex_count;
  if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n)
    return damaged(s, "a face names a vertex beyond the count");
  if (got < 7) ab = bc = ca = 1;  // edges not given are visible
  Face& f = m->faces[s->next_face++];
  f.a = uint16_t(a), f.b = uint16_t(b), f.c = uint16_t(c);
  f.material = nullptr;
  f.edge_flags = uint8_t((ab == 0 ? R3D_EDGE_AB : 0) | (bc == 0 ? R3D_EDGE_BC : 0) | (ca == 0 ? R3D_EDGE_CA : 0));
}

void material_line(Loader* s, const char* rest) {
  char name[MATERIAL_NAME_MAX + 1] = "";
  if (r3d_fmt_scan(rest, " %255[^\r\n]", name) != 1) return;
  trim_end(name);
  if (s->model && s->next_face > 0 && name[0]) s->model->faces[s->next_face - 1].material = r3d_mtl_find(name);
}

}  // namespace

int32_t r3d_ascii_mesh_load(const char* file_name, Model** out, int32_t max) {
  R3D_ASSERT(file_name != nullptr && (out != nullptr || max <= 0));
  if (!file_name || (!out && max > 0)) return 0;
  R3dFile* file = r3d_fs_open_read(file_name, 0, nullptr, nullptr);
  if (!file) {
    r3d_err_warning("%s: cannot open the mesh file", short_name(file_name));
    return 0;
  }
  Loader s = {};
  s.file_name = file_name;
  r3d_fmt_print(s.name, "%s", g_r3d_ascii_initial_name);
  int32_t count = 0;
  char line[R3D_ASCII_LINE_MAX + 1];
  while (!s.error[0] && r3d_fs_gets(line, sizeof line, file)) {
    s.line_number++;
    size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] != '\n' && length == sizeof line - 1) {
      // The rest of a longer line is passed over, so that it is not read as a line.
      for (int32_t c = r3d_fs_getchar(file); c != -1 && c != '\n'; c = r3d_fs_getchar(file)) {
      }
    }
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = 0;
    const char* p = line;
    while (*p == ' ' || *p == '\t') p++;
    const AsciiKeyword* k = keyword_of(p);
    if (!k) continue;
    const char* rest = p + k->length;
    switch (k->code) {
      case R3D_ASCII_NAME: {
        char name[R3D_ASCII_NAME_MAX + 1] = "";
        if (r3d_fmt_scan(rest, " %64[^\r\n]", name) == 1) {
          trim_end(name);
          if (name[0]) r3d_fmt_print(s.name, "%s", name);
        }
        break;
      }
      case R3D_ASCII_MESH:
        if (count >= max) goto done;
        mesh_line(&s, rest, out, &count);
        break;
      case R3D_ASCII_VERTEX: vertex_line(&s, rest); break;
      case R3D_ASCII_FACE: face_line(&s, rest); break;
      case R3D_ASCII_SMOOTHING:
        if (s.model && s.next_face > 0) s.model->faces[s.next_face - 1].smoothing = smoothing_bits(rest);
        break;
      case R3D_ASCII_MATERIAL: material_line(&s, rest); break;
      default: break;
    }
  }
done:
  end_mesh(&s);
  r3d_fs_close(file);
  if (s.error[0]) {
    // A damaged file gives no model: what was made goes before the report, which need
    // not return.
    for (int32_t i = 0; i < count; i++) {
      r3d_model_free(out[i]);
      out[i] = nullptr;
    }
    r3d_err_fatal("%s:%d: %s", short_name(file_name), int(s.line_number), s.error);
    return 0;
  }
  return count;
}
