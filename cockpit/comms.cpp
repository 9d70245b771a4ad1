// The comms panel: while a dialogue runs, a 140 x 120 panel in the top right corner of
// the 3D view shows who speaks. A known speaker is shown by short clips, its clip 0 first
// and then clips picked at random from its range; any other speaker is the speaking
// craft seen by the preview camera, live or as a still grabbed once. The cockpit's larger
// comms panel stays closed (its open operation is empty), so its routines only keep
// their flags.
#include <cstdlib>
#include <cstring>

#include "audio/movie.h"
#include "cockpit/comms.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "cockpit/tactical.h"
#include "combat/contacts.h"
#include "combat/hooks.h"
#include "gfx/blit.h"
#include "gfx/random.h"
#include "gfx/text.h"
#include "scene/cam.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "ui/widget.h"
#include "world/hooks.h"
#include "world/part.h"

// Control leads the missions; a raider's taunt is an intercept, after which Control's
// picture comes back (speaker 1 hands back to speaker 0).
const char* const g_comms_speaker_names[COMMS_SPEAKERS] = {"Control", "Raider", "Vega", "Sentry"};
// Their portraits, the data of these script symbols (the screens script loads them).
const char* const k_comms_portrait_symbols[COMMS_SPEAKERS] = {"portrait_control", "portrait_raider", "portrait_vega",
                                                              "portrait_sentry"};
const int16_t g_comms_clip_first[COMMS_SPEAKERS] = {1, 1, 1, 1};
const int16_t g_comms_clip_count[COMMS_SPEAKERS] = {3, 3, 3, 3};
// Clip 0 of each speaker opens its talk; names past the range are left empty.
const char* const g_comms_clips[COMMS_SPEAKERS * COMMS_CLIPS] = {
    "ctl0.mkv", "ctl1.mkv", "ctl2.mkv", "ctl3.mkv", nullptr,    nullptr,    nullptr,    nullptr,    nullptr,
    nullptr,    nullptr,    nullptr,    nullptr,    "rdr0.mkv", "rdr1.mkv", "rdr2.mkv", "rdr3.mkv", nullptr,
    nullptr,    nullptr,    nullptr,    nullptr,    nullptr,    nullptr,    nullptr,    nullptr,    "vga0.mkv",
    "vga1.mkv", "vga2.mkv", "vga3.mkv", nullptr,    nullptr,    nullptr,    nullptr,    nullptr,    nullptr,
    nullptr,    nullptr,    nullptr,    "snt0.mkv", "snt1.mkv", "snt2.mkv", "snt3.mkv", nullptr,    nullptr,
    nullptr,    nullptr,    nullptr,    nullptr,    nullptr,    nullptr,    nullptr,
};

int16_t g_comms_speaker = -1;
int16_t g_comms_next_clip = -1;
int16_t g_comms_last_clip = -1;
MovieHandle* g_comms_clip_handle;
int16_t g_comms_repeat;
Picture* g_comms_portraits[COMMS_SPEAKERS];
Picture* g_comms_still;
ClipRect g_comms_panel_rect;
uint8_t g_comms_active, g_comms_live, g_comms_idle = 255;
int32_t g_comms_speech_state;

WorldObject* g_preview_camera;
Widget g_preview_widget;
uint8_t g_comms_panel_option = 255;
uint8_t g_preview_still;
WorldObject* g_preview_last_object;
uint8_t* g_preview_buffer;
Picture g_preview_picture;

namespace {

constexpr int16_t PANEL_RIGHT_GAP = 160, PANEL_TOP_GAP = 10;
constexpr int16_t CAPTION_COLOUR = 47, CAPTION_BASELINE = 15;

int lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool same_name(const char* a, const char* b) {
  for (; *a && *b; a++, b++)
    if (lower((unsigned char)*a) != lower((unsigned char)*b)) return false;
  return *a == *b;
}

void close_clip() {
  movie_close_windowed(g_comms_clip_handle);
  g_comms_clip_handle = nullptr;
}

void frame() {
  const ClipRect& r = g_comms_panel_rect;
  ui_draw_frame(g_back_buffer, COMMS_FRAME_COLOUR, r.left, r.top, r.right, r.bottom);
}

// The preview camera: it orbits its subject (slot 9).
WorldObject* preview_camera() {
  if (g_preview_camera && (g_preview_camera->flags & OBJ_IN_USE)) return g_preview_camera;
  return g_preview_camera = cockpit_camera_create(cam_orbit);
}

// The object preview: the world from the preview camera in the plain render style, with
// the pilot's name of the object it follows as the caption.
void draw_object_preview(Widget* w, WorldObject* subject) {
  Widget* saved = g_ui_current_widget;
  g_ui_current_widget = w;
  const uint8_t plain = g_plain_render;
  g_plain_render = 255;
  view3d_render_object(w);
  g_plain_render = plain;
  g_ui_current_widget = saved;
  const char* name = g_world_hooks.pilot_name ? g_world_hooks.pilot_name(subject) : nullptr;
  if (!name || !g_hud_font || !g_back_buffer) return;
  int16_t tw = 0, th = 0;
  text_measure(name, g_hud_font, &tw, &th);
  int16_t x = int16_t((g_comms_panel_rect.left + g_comms_panel_rect.right) / 2 - tw / 2);
  int16_t y = int16_t(g_comms_panel_rect.top + CAPTION_BASELINE);
  const ClipRect clip = ui_screen_clip();
  text_draw(g_back_buffer, &x, &y, name, g_hud_font, CAPTION_COLOUR, &clip);
}

int16_t draw_speaking_object() {
  WorldObject* obj = g_cockpit_hooks.speaking_object ? g_cockpit_hooks.speaking_object() : nullptr;
  if (!obj) return 0;
  WorldObject* cam = preview_camera();
  if (!cam || !cam->controller) return 0;
  ctrl_set_slot_object(cam->controller, SLOT_HOME, obj);
  g_preview_widget.user = reinterpret_cast<intptr_t>(&g_preview_camera);
  if (!contacts_find_contact(obj)) return COMMS_PANEL_CLAIM;
  if (g_preview_still && obj == g_preview_last_object) {
    ui_paint_picture(&g_preview_widget);
    frame();
    return COMMS_PANEL_CLAIM;
  }
  if (g_preview_still) {
    obj_set_think(cam, cam_orbit);
    cam_look_at(cam);
    // The render takes the camera from its node, which the world step's controller pass
    // moves: the still is grabbed once, so the node follows the placement now.
    if (cam->controller && cam->controller->update_fn) cam->controller->update_fn(cam);
    draw_object_preview(&g_preview_widget, obj);
    frame();
    if (!g_preview_buffer) comms_preview_alloc(&g_preview_widget);
    if (g_preview_buffer) {
      gfx_grab_rect(&g_preview_picture, g_back_buffer, g_comms_panel_rect.left, g_comms_panel_rect.top);
      g_preview_widget.picture = &g_preview_picture;
      g_preview_widget.picture_off = &g_preview_picture;
      g_preview_last_object = obj;
    }
    return COMMS_PANEL_CLAIM;
  }
  draw_object_preview(&g_preview_widget, obj);
  frame();
  return COMMS_PANEL_CLAIM;
}

int16_t draw_speaker() {
  const int16_t s = g_comms_speaker;
  if (g_comms_next_clip >= 0) {
    g_comms_last_clip = g_comms_next_clip;
    const int16_t i = g_comms_next_clip;
    const char* name = i < COMMS_CLIPS ? g_comms_clips[s * COMMS_CLIPS + i] : nullptr;
    if (name) {
      // A clip still running (the speaker changed) is closed, not left open behind the new one.
      close_clip();
      movie_open_windowed(&g_comms_clip_handle, name, 1, 0, 0, 0);
      g_comms_next_clip = -1;
    } else {
      comms_pick_clip();
    }
  }
  if (!g_comms_clip_handle) return 0;
  if (!movie_step_windowed(g_comms_clip_handle, &g_comms_panel_rect)) {
    g_comms_clip_handle = nullptr;  // the last step closed it
    comms_pick_clip();
  }
  frame();
  return COMMS_PANEL_CLAIM;
}

}  // namespace

void comms_select_speaker(const char* name) {
  if (!name) return;
  int16_t found = -1;
  for (int16_t i = 0; i < COMMS_SPEAKERS && found < 0; i++)
    if (same_name(name, g_comms_speaker_names[i])) found = i;
  if (found < 0) {
    g_comms_speaker = -1;
    g_comms_still = g_comms_portraits[0];
    return;
  }
  if (found == g_comms_speaker) return;  // its running clip goes on
  g_comms_speaker = found;
  g_comms_still = g_comms_portraits[found];
  g_comms_next_clip = 0;
  g_comms_repeat = COMMS_REPEAT;
}

void comms_pick_clip() {
  close_clip();
  if (g_comms_speaker == 1) {
    if (--g_comms_repeat <= 0) {
      g_comms_speaker = 0;
      g_comms_repeat = COMMS_REPEAT;
      g_comms_next_clip = 1;
      return;
    }
  }
  const int16_t s = g_comms_speaker;
  if (s < 0 || s >= COMMS_SPEAKERS) return;
  const int16_t f = g_comms_clip_first[s], n = g_comms_clip_count[s];
  // A speaker with an empty range has nothing to pick (the range is a divisor).
  if (n <= 0) {
    g_comms_next_clip = -1;
    return;
  }
  int16_t k = int16_t(f + sw_rand() % n);
  if (k == g_comms_last_clip) {
    k++;
    if (k >= f + n) k = f;
  }
  g_comms_next_clip = k;
}

int16_t comms_panel_draw(Widget* view) {
  if (g_comms_active || !view || !g_comms_panel_option) return 0;
  if (!g_cockpit_hooks.dialogue_running || !g_cockpit_hooks.dialogue_running()) return 0;
  const ClipRect& v = view->rect;
  g_comms_panel_rect = {int16_t(v.right - PANEL_RIGHT_GAP), int16_t(v.top + PANEL_TOP_GAP),
                        int16_t(v.right - PANEL_RIGHT_GAP + COMMS_PANEL_W - 1),
                        int16_t(v.top + PANEL_TOP_GAP + COMMS_PANEL_H - 1)};
  Widget& p = g_preview_widget;
  p.anchor = ANCHOR_TOP_LEFT;
  p.parent = nullptr;
  p.x = g_comms_panel_rect.left;
  p.y = g_comms_panel_rect.top;
  p.w = COMMS_PANEL_W;
  p.h = COMMS_PANEL_H;
  p.status_text = p.help_text = -1;
  if (g_comms_speaker < 0) return draw_speaking_object();
  return draw_speaker();
}

bool comms_preview_alloc(Widget* w) {
  int16_t x = 0, y = 0;
  if (!w || !ui_layout(w, &x, &y)) return false;
  const int32_t width = w->rect.right - w->rect.left + 1, height = w->rect.bottom - w->rect.top + 1;
  // Never freed: the still keeps the size of its first allocation for the rest of the run.
  g_preview_buffer = static_cast<uint8_t*>(calloc((size_t)width * (size_t)height, 1));
  if (!g_preview_buffer) return false;
  g_preview_picture = Picture{};
  g_preview_picture.pixels = g_preview_buffer;
  g_preview_picture.width = int16_t(width - 2);
  g_preview_picture.height = int16_t(height - 2);
  return true;
}

// ---- The cockpit's larger panel -------------------------------------------------------------

uint8_t comms_panel_widget(Widget* w) {
  g_comms_idle = (uint8_t)~g_comms_active;
  comms_panel_tick(w);
  if (w) ui_repaint(w);
  return 255;
}

void comms_panel_tick(Widget* w) {
  g_comms_live = 0;
  if (!g_comms_active) return;
  g_comms_live = 255;
  comms_panel_update(w);
}

void comms_panel_update(Widget*) {}
void comms_panel_restore() {}

void comms_panel_stop() {
  g_comms_active = 0;
  g_comms_idle = 255;
}

// ---- Life cycle -----------------------------------------------------------------------------

void comms_reset() {
  close_clip();
  g_comms_speaker = -1;
  g_comms_next_clip = g_comms_last_clip = -1;
  g_comms_repeat = 0;
  g_comms_still = nullptr;
  g_comms_speech_state = 0;
  g_preview_camera = nullptr;
  g_preview_last_object = nullptr;
  g_preview_widget.picture = g_preview_widget.picture_off = nullptr;
}

void comms_forget_object(WorldObject* obj) {
  if (!obj) return;
  if (obj == g_preview_last_object) g_preview_last_object = nullptr;
  if (obj == g_preview_camera) g_preview_camera = nullptr;
}

void comms_register_hooks() {
  g_world_hooks.ticker_post = ticker_post;
  g_combat_hooks.ticker_post = ticker_post;
  g_ui_hooks.ticker_post = ticker_post;
  g_scr_hooks.ticker_post = ticker_post;
  g_hud_hooks.ticker_current = ticker_current;
  g_ui_hooks.comms_panel_draw = [](Widget* view) { comms_panel_draw(view); };
  // The widgets under the cockpit's panel wait while it shows, which it never does.
  g_ui_hooks.comms_clip_playing = [] { return g_comms_active != 0; };
}
