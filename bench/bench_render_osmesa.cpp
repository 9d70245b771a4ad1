// The reference sphere of bench_render drawn through Mesa's off-screen GL (OSMesa), as the
// yardstick for the software renderer: a sphere of 64 slices by 64 stacks (8,064
// triangles), radius 1, seen from 3 units away with a 60 degree vertical field of view,
// one directional light, smooth shading, a 16-bit depth buffer, back faces culled, turned
// one degree a frame, into a 640x480 buffer (32-bit colour: GL has no 8-bit index mode).
// Each frame clears both buffers, draws and waits for the rasteriser (glFinish). Prints
// milliseconds per frame over 1,000 frames after 20 unmeasured ones, in bench_render's
// form. Run it with LP_NUM_THREADS=1 for a single rasteriser thread (the comparison
// script does).
//
//   bench_render_osmesa
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int WIDTH = 640, HEIGHT = 480;
constexpr int SLICES = 64, STACKS = 64;
constexpr int WARM_FRAMES = 20, FRAMES = 1000;
constexpr double PI = 3.14159265358979;

// The same UV sphere as bench_render's: two poles and STACKS - 1 rings of SLICES
// vertices, counter-clockwise faces seen from outside; the normals are the positions.
struct Sphere {
  std::vector<float> positions;
  std::vector<uint16_t> indices;
};

Sphere sphere() {
  Sphere s;
  const int rings = STACKS - 1;
  auto set = [&](float x, float y, float z) {
    s.positions.push_back(x), s.positions.push_back(y), s.positions.push_back(z);
  };
  set(0.0f, 1.0f, 0.0f);
  set(0.0f, -1.0f, 0.0f);
  for (int r = 0; r < rings; r++) {
    const double phi = PI * double(r + 1) / double(STACKS);
    for (int c = 0; c < SLICES; c++) {
      const double theta = 2.0 * PI * double(c) / double(SLICES);
      set(float(std::sin(phi) * std::cos(theta)), float(std::cos(phi)), float(-std::sin(phi) * std::sin(theta)));
    }
  }
  auto ring = [](int r, int c) { return uint16_t(2 + r * SLICES + c % SLICES); };
  auto face = [&](uint16_t a, uint16_t b, uint16_t c) {
    s.indices.push_back(a), s.indices.push_back(b), s.indices.push_back(c);
  };
  for (int c = 0; c < SLICES; c++) {
    face(0, ring(0, c), ring(0, c + 1));
    face(1, ring(rings - 1, c + 1), ring(rings - 1, c));
  }
  for (int r = 0; r + 1 < rings; r++)
    for (int c = 0; c < SLICES; c++) {
      face(ring(r, c), ring(r + 1, c), ring(r + 1, c + 1));
      face(ring(r, c), ring(r + 1, c + 1), ring(r, c + 1));
    }
  return s;
}

}  // namespace

int main() {
  std::vector<uint8_t> colour(size_t(WIDTH) * HEIGHT * 4);
  OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
  if (!context) {
    std::fprintf(stderr, "bench_render_osmesa: cannot create an OSMesa context\n");
    return 1;
  }
  if (!OSMesaMakeCurrent(context, colour.data(), GL_UNSIGNED_BYTE, WIDTH, HEIGHT)) {
    std::fprintf(stderr, "bench_render_osmesa: cannot bind the colour buffer\n");
    return 1;
  }
  const Sphere s = sphere();
  const int triangles = int(s.indices.size() / 3);

  glViewport(0, 0, WIDTH, HEIGHT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const double hither = 0.1, yon = 100.0, top = hither * std::tan(PI / 6.0);
  glFrustum(-top * WIDTH / HEIGHT, top * WIDTH / HEIGHT, -top, top, hither, yon);
  glMatrixMode(GL_MODELVIEW);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  // Towards the light: up, left and in front, as bench_render's light.
  const GLfloat towards[4] = {-0.5f, 0.7071f, 0.5f, 0.0f};
  const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glEnable(GL_COLOR_MATERIAL);
  glColor3f(0.8f, 0.8f, 0.8f);
  // The sphere stays in buffer objects, GL's quickest ordinary path: no upload per frame.
  GLuint buffers[2];
  glGenBuffers(2, buffers);
  glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(s.positions.size() * sizeof(float)), s.positions.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(s.indices.size() * sizeof(uint16_t)), s.indices.data(),
               GL_STATIC_DRAW);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  glNormalPointer(GL_FLOAT, 0, nullptr);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClearDepth(1.0);

  std::vector<double> ms;
  ms.reserve(FRAMES);
  for (int frame = 0; frame < WARM_FRAMES + FRAMES; frame++) {
    const auto start = std::chrono::steady_clock::now();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glLightfv(GL_LIGHT0, GL_POSITION, towards);  // in eye space: the camera has no turn
    glTranslatef(0.0f, 0.0f, -3.0f);
    glRotatef(float(frame), 0.0f, 1.0f, 0.0f);
    glDrawElements(GL_TRIANGLES, GLsizei(s.indices.size()), GL_UNSIGNED_SHORT, nullptr);
    glFinish();
    const auto end = std::chrono::steady_clock::now();
    if (frame >= WARM_FRAMES) ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  long drawn = 0;
  for (size_t i = 0; i < colour.size(); i += 4) drawn += (colour[i] | colour[i + 1] | colour[i + 2]) != 0;
  double total = 0.0;
  for (double v : ms) total += v;
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  std::printf("bench_render_osmesa ramp: %d triangles, %dx%d, %d frames, %s\n", triangles, WIDTH, HEIGHT, FRAMES,
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  std::printf("  mean %.3f ms/frame, median %.3f, fastest %.3f (clears included)\n", total / FRAMES, sorted[FRAMES / 2],
              sorted[0]);
  std::printf("  %ld pixels drawn in the last frame\n", drawn);
  glDeleteBuffers(2, buffers);
  OSMesaDestroyContext(context);
  return 0;
}
