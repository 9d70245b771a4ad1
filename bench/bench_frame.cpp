// Benchmark of a whole game frame on the headless back end at 640x480: the scene lights,
// the controllers' pass, the lock, the main 3D view's paint (scene preparation with the
// particle emitters' update, clear, depth clear over the last frame's models, the
// z-buffered pass over a dozen demo models, the particles drawn against the depth buffer,
// the view's frame, the HUD's markers and overlay) and the present. Every model carries engine exhaust glows, and an
// explosion (fireball, impact spray and fragments) runs all the time, started again as
// it ends. The world step is not built yet, so it is not in the
// frame: the models are turned between frames, outside the measured time. Prints the
// median and the worst frame over 1,000 frames after 20 unmeasured ones.
//
//   bench_frame [DATA_FOLDER]   (default: the data folder beside the bench's bin folder)
//               [--png FILE]    (the last frame, for a look)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "cockpit/hud.h"
#include "display/display.h"
#include "gfx/fontfile.h"
#include "platform/os.h"
#include "platform/os_headless.h"
#include "res/file.h"
#include "gfx/effects.h"
#include "gfx/random.h"
#include "gfx/raster.h"
#include "gfx/shade.h"
#include "scene/particle.h"
#include "scene/scene.h"
#include "ui/widget.h"
#include "world/movers.h"
#include "world/msg.h"
#include "world/obj.h"
#include "world/part.h"
#include "world/flight.h"
#include "script/hooks.h"
#include "tests/scene/demo_world.h"

namespace {

constexpr int WIDTH = 640, HEIGHT = 480;
constexpr int WARM_FRAMES = 20, FRAMES = 1000;
constexpr int MODELS = 12;

Palette s_palette;
ColourMap64K s_colour_map;
WorldObject* s_camera;

// The explosion: a fireball, an impact spray and fragments on one object, made again
// once its emitters have all finished.
void explode(WorldObject* o) {
  PartNode* root = o->controller->root;
  if (root->child) return;
  fx_fireball(o, 60, 20, 0, 255, 200, 40);
  const Vec3 hit = {0, 0, -600};
  fx_impact(o, 14, 0, &hit);
  fx_emitter_create(o, nullptr, EMIT_KIND_FRAGMENT, EMIT_TIMED | EMIT_SIMULATED, 200, 60, 90, 3000, 3000, 360);
}

WorldObject* thing(Model* model, float x, float y, float z) {
  WorldObject* o = demo_object_new(model);
  if (!o) return nullptr;
  o->body->position = {x, y, z};
  o->body->matrix.m[12] = x, o->body->matrix.m[13] = y, o->body->matrix.m[14] = z;
  return obj_link(o, 0);
}

}  // namespace

int main(int argc, char** argv) {
  std::string data = std::string(SW_BIN_DIR) + "/../data";
  const char* png = nullptr;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc)
      png = argv[++i];
    else
      data = argv[i];
  }
  if (chdir(data.c_str()) != 0 || !demo_palette_load(&s_palette)) {
    std::fprintf(stderr, "bench_frame: %s: not the game's data folder\n", data.c_str());
    return 1;
  }
  if (!os_init(OS_BACKEND_HEADLESS) || !app_register_classes() ||
      !(g_main_window = app_create_window(OS_SW_SHOWNORMAL)))
    return 1;
  g_colour_depth = 8;
  g_gamma = 1.0f;
  if (!display_select_driver() || !display_set_mode(&s_palette, WIDTH, HEIGHT)) return 1;
  g_palette = &s_palette;
  gfx_build_colour_map(&s_palette, &s_colour_map);
  g_colour_map = &s_colour_map;
  shade_build_tables(&g_shade_table, &s_palette);
  if (shade_load_images(g_glow_images) != 2) std::fprintf(stderr, "bench_frame: glow images missing\n");
  sw_srand(1);
  if (!msg_init()) return 1;
  scene_register_hooks();
  hud_register_hooks();
  world_reset();
  ui_reset();
  ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, nullptr, ui_paint_nothing, 0, 0, WIDTH, HEIGHT, 0);
  display_lock();
  scene_init();

  const char* names[4] = {"box", "sphere", "pyramid", "panel"};
  Model* models[4];
  for (int i = 0; i < 4; i++)
    if (!(models[i] = demo_model_load(names[i], 500.0f))) return 1;
  int triangles = 0;
  WorldObject* objects[MODELS];
  for (int i = 0; i < MODELS; i++) {
    Model* m = models[(i + i / 4) % 4];
    const float x = float((i % 4) - 1.5f) * 1700.0f, y = float((i / 4) - 1) * 1500.0f,
                z = 7000.0f + float(i % 3) * 1500.0f;
    objects[i] = thing(m, x, y, z);
    if (!objects[i]) return 1;
  }
  // Engine exhaust on every model: the glow points of the large preset, led by the
  // engine level.
  for (int i = 0; i < MODELS; i++) {
    objects[i]->body->radius = 500.0f;
    objects[i]->controller->slot[1] = 24;
    fx_attach_flames(objects[i], 0);
  }
  WorldObject* blast = thing(nullptr, 300.0f, 200.0f, 9000.0f);
  if (!blast) return 1;
  blast->body->radius = 600.0f;
  for (Model* m : models)
    for (uint16_t g = 0; m->geometry && g < m->geometry->group_count; g++)
      triangles += m->geometry->groups[g].face_count;
  s_camera = thing(nullptr, 0, 0, 0);
  Widget* view = ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, nullptr, ui_paint_3d_view, 0, 0, WIDTH, HEIGHT, 0);
  view->user = reinterpret_cast<intptr_t>(&s_camera);
  view->flags |= WIDGET_VIEW;
  g_full_depth_clear = 1;
  g_frame_ticks = 2;
  // The HUD over the view: the camera is the player's craft, a marker rides on each
  // model, and the overlay shows its sight, clock and speed scale.
  static FlightModel model{};
  model.max_speed = 1000.0f;
  s_camera->body->flight_model = &model;
  s_camera->body->set_speed = 600.0f;
  g_player_craft = g_controlled_object = s_camera;
  g_flight_screen_state = FLIGHT_SCREEN_COCKPIT;
  for (int i = 0; i < MODELS; i++) {
    HudSymbol* s = pool_new_hud_symbol();
    if (!s) return 1;
    const float h = 600.0f;
    const float c[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    for (int k = 0; k < 4; k++) {
      hud_point_set_local(&s->points[k], c[k][0], c[k][1], 0.0f);
      hud_segment_set(&s->segments[k], int16_t(k), int16_t((k + 1) % 4), HUD_COLOUR_DEFAULT);
    }
    s->point_count = s->segment_count = 4;
    s->binding = objects[i];
    s->update = hud_symbol_update_transform;
    s->draw = nullptr;  // the default drawing of the square
    hud_symbol_add(s);
  }
  hud_symbols_show_all();
  static std::vector<uint8_t> font(size_t(std::max(font_image_file_size("hud.fnt"), 0)) + 64);
  g_hud_font = static_cast<const Font*>(font_load_image("hud.fnt", font.data(), int32_t(font.size()), nullptr));

  std::vector<double> ms;
  ms.reserve(FRAMES);
  for (int frame = 0; frame < WARM_FRAMES + FRAMES; frame++) {
    // The world's motion, not measured: every model turns a little.
    for (int i = 0; i < MODELS; i++) {
      Body* b = objects[i]->body;
      mat4_rotate_y(1.0f + float(i) * 0.1f, &b->matrix);
      mat4_rotate_x(0.7f, &b->matrix);
    }
    explode(blast);
    const auto start = std::chrono::steady_clock::now();
    lights_update();
    for (WorldObject* o = g_world_objects.next; o != &g_world_objects; o = o->next)
      if (o->controller && o->controller->update_fn) o->controller->update_fn(o);
    display_lock();
    g_clip_rect = view->rect;
    g_ui_current_widget = view;
    ui_paint_3d_view(view);
    scene_frame_end();
    display_present();
    const auto end = std::chrono::steady_clock::now();
    if (frame >= WARM_FRAMES) ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("bench_frame: %d models (%d triangles in their four meshes), %dx%d, headless, %d frames\n", MODELS,
              triangles, WIDTH, HEIGHT, FRAMES);
  std::printf("  with exhaust glows on every model (%d points) and a running explosion\n", MODELS * 12);
  std::printf("  median %.3f ms/frame, worst %.3f, best %.3f (no world step: not built yet)\n", ms[FRAMES / 2],
              ms.back(), ms.front());
  if (png) {
    int w = 0, h = 0;
    const std::vector<uint8_t>& f = os_headless_last_frame(&w, &h);
    os_write_png(png, f.data(), w, w, h, os_headless_last_palette());
  }
  scene_destroy();
  scene_shutdown();
  display_close();
  os_shutdown();
  return 0;
}
