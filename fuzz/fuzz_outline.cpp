// Outline maps as the vector display takes them: the reader with the display's numbering
// of pieces (refusing maps beyond its work tables), then centring, a fit request, the
// piece under a few points and one drawing of the node into a small colour target.
#include <cstdlib>

#include "cockpit/vector.h"
#include "fuzz/fuzz_r3d_common.h"
#include "fuzz/fuzz_support.h"
#include "gfx/picture.h"
#include "r3d/core/r3d_pixbuf.h"
#include "scene/lwo.h"
#include "scene/scene.h"

static PixelBuffer* s_target;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_r3d_begin(true);
  vec_register_hooks();
  s_target = r3d_pix_allocate(R3D_PIXEL_INDEX8, 64, 48, nullptr, 0);
  if (s_target) s_target->origin_x = 32, s_target->origin_y = 24;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_enter_dir();
  fuzz_write_file("input.lwo", data, size);
  OutlineMap* m = lwo_load_map("input.lwo", nullptr, nullptr);
  if (!m) return 0;
  VectorNode node{};
  node.flags = VEC_NODE_SHOWN | VEC_NODE_OUTLINE;
  node.shape = m;
  node.colour = 72;
  node.filter = 1;
  outline_centre(&node);
  vec_fit_view(&node, 1.0f, -1.0f);
  for (int i = 0; i < m->point_count && i < 4; i++) vec_piece_area_at(&node, m->points[i][0], m->points[i][1]);
  g_view_colour_target = s_target;
  g_clip_rect = {0, 0, 63, 47};
  g_vec_selected = &node;
  vec_draw_tree(&node, 0.0f, 0.0f, 100.0f, -1, 0);
  g_vec_selected = nullptr;
  g_view_colour_target = nullptr;
  lwo_map_free(m);
  return 0;
}
