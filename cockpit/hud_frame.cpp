// The HUD frame: the per-frame driver run by the view painters after the 3D scene of a
// view. The power sweep with its scan-line noise, the select pass on a target change, the
// symbols' update, projection and drawing, and the overlay; the camera caption.
#include <cstdio>

#include "app/app.h"
#include "cockpit/hud.h"
#include "gfx/line.h"
#include "gfx/random.h"
#include "gfx/text.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "world/hooks.h"
#include "world/obj.h"
#include "world/readouts.h"
#include "world/step.h"

uint8_t g_hud_lit;
int16_t g_hud_power_dir;
int16_t g_hud_power_level;
int16_t g_hud_power_ticks = HUD_POWER_TICKS;
WorldObject* g_hud_target;
uint8_t g_hud_force_select;
uint8_t g_hud_overlay_only;
uint8_t g_hud_colour = HUD_COLOUR_DEFAULT;
const uint8_t g_hud_colours[] = {HUD_COLOUR_DEFAULT, 167, 103, 247, 0};
// Every fourth row of the upper and lower thirds of the cockpit view, and a band across
// its middle.
const int16_t g_hud_noise_rows[] = {40,  44,  48,  52,  56,  60,  64,  68,  72,  76,  80,  84,  88,
                                    92,  220, 222, 224, 226, 228, 230, 232, 234, 236, 238, 240, 242,
                                    244, 246, 248, 250, 252, 254, 256, 258, 260, 380, 384, 388, 392,
                                    396, 400, 404, 408, 412, 416, 420, 424, 428, 432, 436, 440, 0};
int16_t g_hud_trail_mode;
const Font* g_hud_font;
int16_t g_flight_screen_state;
HudHooks g_hud_hooks;

namespace {

WorldObject* contact_object() {
  WorldObject* o = nullptr;
  uint8_t colour = 0;
  if (g_hud_hooks.current_contact && g_hud_hooks.current_contact(&o, &colour)) return o;
  return nullptr;
}

// The pilot's name of an object: the first member of its AiPilot, through the AI.
const char* pilot_name(const WorldObject* o) {
  return (o && g_world_hooks.pilot_name) ? g_world_hooks.pilot_name(o) : nullptr;
}

}  // namespace

void hud_power_toggle() {
  if (g_hud_lit) {
    g_hud_lit = 0;
    g_hud_power_level = g_hud_power_ticks;
    g_hud_power_dir = -1;
  } else {
    g_hud_power_level = 0;
    g_hud_power_dir = 1;
  }
}

void hud_interference(int32_t percent) {
  if (g_flight_screen_state != FLIGHT_SCREEN_COCKPIT || !g_back_buffer) return;
  const int16_t left = g_clip_rect.left, right = g_clip_rect.right;
  for (const int16_t* row = g_hud_noise_rows; *row; row++) {
    const int16_t y = *row;
    // Rows outside the view or the back buffer are skipped: the lines are not clipped.
    if (y < g_clip_rect.top || y > g_clip_rect.bottom || y >= g_back_buffer->height) continue;
    bool in_run = true;
    int16_t start = left;
    for (int16_t x = left; x < right; x++) {
      if (in_run) {
        if (sw_rand() % 100 > percent) {
          gfx_line(g_back_buffer, start, y, x, y, g_hud_colour);
          in_run = false;
          start = x;
        }
      } else if (sw_rand() % 100 < percent) {
        in_run = true;
        start = x;
      }
    }
  }
}

void hud_draw_camera_caption() {
  if (g_presentation_state != 0) return;
  if (g_inside_view && g_camera_caption && !g_tbox_shown && g_hud_font && g_back_buffer) {
    const char* name = nullptr;
    if (g_free_camera)
      name = pilot_name(g_free_camera_subject);
    else if (g_camera_override)
      name = pilot_name(g_camera_subject);
    char text[HUD_TEXT];
    if (g_free_camera)
      std::snprintf(text, sizeof text, name ? "%s: %s (free)" : "%s (free)", g_camera_caption, name);
    else
      std::snprintf(text, sizeof text, name ? "%s: %s" : "%s", g_camera_caption, name);
    int16_t w = 0, h = 0;
    text_measure(text, g_hud_font, &w, &h);
    int16_t x = int16_t(int32_t(g_clip_rect.left + g_clip_rect.right) / 2 - w / 2);
    int16_t y = int16_t(g_clip_rect.top + 16);
    text_draw(g_back_buffer, &x, &y, text, g_hud_font, g_hud_colour, &g_clip_rect);
  }
  g_camera_caption = nullptr;
  g_camera_subject = nullptr;
}

void hud_frame() {
  // The interference of a hit runs out: nothing else counts it down.
  if (g_screen_jam_ticks > 0) {
    const int32_t left = g_screen_jam_ticks - g_frame_ticks;
    g_screen_jam_ticks = int16_t(left > 0 ? left : 0);
  } else if (g_screen_jam_ticks < 0) {
    g_screen_jam_ticks = 0;
  }
  if (!g_hud_overlay_only) {
    // A sweep of no length ends at once (no division by 0).
    const int32_t ticks = g_hud_power_ticks > 0 ? g_hud_power_ticks : 1;
    if (g_hud_power_dir > 0) {
      hud_interference(int32_t(g_hud_power_level) * 100 / ticks);
      g_hud_power_level = int16_t(g_hud_power_level + g_frame_ticks);
      if (g_hud_power_level > g_hud_power_ticks) {
        g_hud_lit = 255;
        g_hud_power_dir = 0;
        g_hud_trail_mode = 0;
      }
    }
    if (g_hud_power_dir < 0) {
      hud_interference(int32_t(g_hud_power_level) * 100 / ticks);
      g_hud_power_level = int16_t(g_hud_power_level - g_frame_ticks);
      if (g_hud_power_level < 0) g_hud_power_dir = 0;
    }
    if (g_hud_hooks.director_owns_view && g_hud_hooks.director_owns_view()) {
      hud_draw_camera_caption();
      return;
    }
    WorldObject* target = contact_object();
    bool selecting = g_hud_force_select != 0;
    if (target != g_hud_target) {
      g_hud_target = target;
      selecting = true;
    }
    // An update may remove its own symbol (and the list closes up over it): the entry at
    // i is then the next symbol, which runs in this same frame.
    for (int16_t i = 0; i < g_hud_symbol_count;) {
      HudSymbol* s = g_hud_symbols[i];
      if (!s) {
        hud_symbol_remove_at(i);
        continue;
      }
      if (s->update) s->update(s);
      if (i >= g_hud_symbol_count || g_hud_symbols[i] != s) continue;
      if (g_hud_lit && s->binding != g_controlled_object) {
        hud_symbol_project(s);
        hud_symbol_draw(s);
      }
      if (selecting && s->select) s->select(s, g_hud_target, s->user);
      i++;
    }
  }
  hud_draw_overlay();
  g_hud_force_select = 0;
}
