// Hypertext pages: the page read and measured, drawn into a clip of the back buffer, and
// clicked where its first link was drawn.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "app/input.h"
#include "flow/game.h"
#include "flow/htext.h"
#include "fuzz/fuzz_support.h"
#include "gfx/fontfile.h"
#include "gfx/picture.h"
#include "res/res.h"

namespace {
constexpr int W = 640, H = 480;
uint8_t s_screen[W * H];
Picture s_back;

// The demo's text font (the plain build's data folder), as all three page fonts.
Font* load_font() {
  char path[1024];
  const char* root = getenv("FUZZ_ROOT");
  snprintf(path, sizeof path, "%s/build/data/text.fnt", root ? root : ".");
  const int32_t need = font_file_size(path);
  if (need <= 0) return nullptr;
  auto* block = new (std::align_val_t(alignof(Font))) uint8_t[size_t(need)];
  int32_t used = 0;
  if (void* font = font_load(path, block, need, &used)) return static_cast<Font*>(font);
  return static_cast<Font*>(font_load_image(path, block, need, &used));
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Font* font = load_font();
  if (!font || res_init_from_free_memory(int64_t(64) << 20) <= 0) {
    fprintf(stderr, "fuzz_htext: no font (FUZZ_ROOT/build/data/text.fnt) or no resource pool\n");
    abort();
  }
  g_font_text = g_font_text2 = g_font_text3 = font;
  s_back = Picture{s_screen, W, H, 0, 0};
  g_back_buffer = &s_back;
  fuzz_enter_dir();
  mkdir("pages", 0700);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_write_file("pages/input.htm", data, size);
  htext_reset();
  if (!htext_open("input.htm")) abort();  // the file is there: it must open
  const ClipRect clip{100, 100, 400, 300};
  htext_draw(g_back_buffer, &clip);
  if (g_htext.link_count > 0) {
    g_mouse_x = (g_htext.links[0].x0 + g_htext.links[0].x1) / 2;
    g_mouse_y = (g_htext.links[0].y0 + g_htext.links[0].y1) / 2;
    htext_click();
    htext_draw(g_back_buffer, &clip);
  }
  return 0;
}
