// The game-bound widget painters: labels, choice items, ship-system read-outs, the
// run-length picture and the remote craft's message strip.
#include "cockpit/readouts.h"

#include <cmath>
#include <cstring>
#include <cstdio>

#include "ai/dock.h"
#include "app/prof.h"
#include "ai/pilot.h"
#include "cockpit/comms.h"
#include "cockpit/hud.h"
#include "cockpit/tactical.h"
#include "combat/contacts.h"
#include "gfx/effects.h"
#include "gfx/raster.h"
#include "scene/cam.h"
#include "scene/scene.h"
#include "cockpit/player.h"
#include "cockpit/sysview.h"
#include "cockpit/vector.h"
#include "gfx/blit.h"
#include "gfx/font.h"
#include "gfx/text.h"
#include "res/res.h"
#include "script/sym.h"
#include "ui/widget.h"
#include "world/hooks.h"
#include "world/shipsys.h"

const char k_readout_pilot_format[] = "%s";
const char k_readout_object_format[] = "%s";
const char k_readout_no_object[] = "no target";
const char k_readout_text_format[] = "%s";
const char k_readout_no_pilot[] = "no pilot";
const char k_readout_slot_number_format[] = "Slot %d";
const char k_readout_slot_name_format[] = "%s";
const char k_readout_slot_damage_format[] = "damage %d";
const char k_readout_slot_estimate_format[] = "repair %ds";
const char k_readout_empty_slot_format[] = "Slot %d free";
const char k_readout_list_slot_format[] = "%d";
const char k_readout_status_format[] = "%s %.1f";
const char k_readout_remote_format[] = "Remote: %s";
const char k_readout_fit_format[] = "Fit %d";
const char k_readout_unnamed[] = "unnamed craft";
const char k_readout_caption[] = "RC";

namespace {

constexpr uint8_t C_READOUT = 64, C_FRAME = 47, C_CHOSEN = 64;

// The one text buffer the labels keep their text in (the widget's text points to it).
char s_label_text[80];

int16_t glyph_height_a(const Font* f) { return f && f->glyphs['A'] ? f->glyphs['A']->height : 0; }

bool laid_out(Widget* w) {
  int16_t x, y;
  return ui_layout(w, &x, &y) != 0;
}

void text_in(const Font* f, int16_t x, int16_t baseline, const char* text, uint8_t colour) {
  if (!f || !text) return;
  const ClipRect clip = ui_screen_clip();
  int16_t tx = x, ty = baseline;
  text_draw(g_back_buffer, &tx, &ty, text, f, colour, &clip);
}

// The name of an object without a pilot: the script name it was made under.
const char* object_name(const WorldObject* o) {
  return o && o->back_link && o->back_link->name ? o->back_link->name : nullptr;
}

const char* pilot_name(const WorldObject* o) {
  return o && g_world_hooks.pilot_name ? g_world_hooks.pilot_name(o) : nullptr;
}

// The label's text from its object, into the shared buffer.
void label_text(Widget* w, bool pilots_only) {
  const WorldObject* o = reinterpret_cast<const WorldObject*>(w->user);
  const char* pilot = pilot_name(o);
  if (pilot) {
    std::snprintf(s_label_text, sizeof s_label_text, pilots_only ? k_readout_text_format : k_readout_pilot_format,
                  pilot);
  } else if (!pilots_only && object_name(o)) {
    std::snprintf(s_label_text, sizeof s_label_text, k_readout_object_format, object_name(o));
  } else {
    std::snprintf(s_label_text, sizeof s_label_text, "%s", pilots_only ? k_readout_no_pilot : k_readout_no_object);
  }
  w->text = s_label_text;
}

void frame_rect(const Widget* w, uint8_t colour) {
  ui_draw_frame(g_back_buffer, colour, w->rect.left, w->rect.top, w->rect.right, w->rect.bottom);
}

// The sample of a history or frame record, normalised to its range; false when the
// range is empty (a flat history has nothing to scale by).
bool normalise(double v, float minimum, float maximum, double* out) {
  const double range = double(maximum) - double(minimum);
  if (!(range > 0.0) || !std::isfinite(range) || !std::isfinite(v)) return false;
  *out = (v - minimum) / range;
  return true;
}

}  // namespace

uint8_t readout_health_colour(const ShipSystem* s, uint8_t full_colour) {
  const float h = s ? s->health : 0.0f;
  uint8_t c = h == READOUT_FULL ? full_colour : 160;
  if (h <= READOUT_FULL * READOUT_HALF) c = 64;
  if (h <= READOUT_FULL * READOUT_LOW) c = 58;
  return c;
}

uint8_t readout_band_colour(double n) {
  if (n >= 1.0) return 64;
  if (n >= READOUT_LOW) return 97;
  return 133;
}

// ---- Labels and choice items ----------------------------------------------------------------

void ui_paint_game_value_label(Widget* w) {
  label_text(w, false);
  ui_paint_text(w);
  ui_jitter_pass(w);
}

void ui_paint_game_value_text(Widget* w) {
  label_text(w, true);
  ui_paint_text(w);
}

// The items are the ship-systems screen's groups; an item is chosen while its group's
// outlines are shown (its bits meet the filter).
void ui_paint_choice_item(Widget* w) {
  const int32_t item = int32_t(w->value);
  const bool valid = item >= 0 && item < SYSVIEW_GROUPS;
  w->text = valid ? g_sysview_group_names[item] : nullptr;
  w->state = valid && (g_sysview_group_bits[item] & g_vec_filter) ? 255 : 0;
  ui_paint_text_centered(w);
  if (w->state && laid_out(w)) frame_rect(w, C_CHOSEN);
}

// The page is the screen's display mode.
void ui_paint_choice_item_b(Widget* w) {
  ui_paint_text_centered(w);
  if (int16_t(w->value) == g_vec_colour_mode && laid_out(w)) frame_rect(w, C_CHOSEN);
}

// The column is the chosen group (1..5).
void ui_paint_choice_row(Widget* w) {
  w->x = int16_t(98 * g_sysview_group - 48);
  ui_paint_text_centered(w);
}

// ---- Ship-system read-outs ------------------------------------------------------------------

// A repair slot's lines, 10 pixels apart: its number, the system it holds, the system's
// damage and its repair estimate; an empty slot only its number.
void ui_paint_value_slider(Widget* w) {
  if (laid_out(w)) {
    const ClipRect clip = ui_screen_clip();
    const ClipRect& r = w->rect;
    ui_fill(&clip, 0, int16_t(r.left + 1), int16_t(r.top + 1), int16_t(r.right - 1), int16_t(r.bottom - 1));
    const int32_t n = int32_t(w->value);
    const RepairSlot* slot = n >= 0 && n < SHIPSYS_REPAIR_SLOT_ROOM ? &g_repair_slots[size_t(n)] : nullptr;
    const ShipSystem* s = slot ? slot->system : nullptr;
    char lines[4][64];
    int32_t count = 1;
    if (s) {
      std::snprintf(lines[0], sizeof lines[0], k_readout_slot_number_format, n + 1);
      std::snprintf(lines[1], sizeof lines[1], k_readout_slot_name_format, s->name ? s->name : "");
      std::snprintf(lines[2], sizeof lines[2], k_readout_slot_damage_format,
                    int((READOUT_FULL - s->health) * READOUT_DAMAGE_SCALE));
      std::snprintf(lines[3], sizeof lines[3], k_readout_slot_estimate_format, int(s->repair_time_left));
      count = 4;
    } else {
      std::snprintf(lines[0], sizeof lines[0], k_readout_empty_slot_format, n + 1);
    }
    const Font* f = hud_widget_font(w);
    for (int32_t i = 0; i < count; i++)
      text_in(f, int16_t(r.left + 4), int16_t(r.top + 12 + 10 * i), lines[i], C_READOUT);
  }
  ui_repaint(w);
  ui_jitter_pass(w);
}

// The lists show while the screen shows its lists (display mode 1).
void ui_paint_value_list(Widget* w) {
  if (g_vec_colour_mode == 1 && laid_out(w)) {
    const Font* f = hud_widget_font(w);
    const ClipRect& r = w->rect;
    // The rows' places and the entries walked are the list click's (SYSVIEW_LIST_FIRST,
    // SYSVIEW_LIST_STEP, the craft's part of the order).
    int16_t y = int16_t(r.top + SYSVIEW_LIST_FIRST);
    const int32_t n = shipsys_order_count(g_systems_craft);
    for (int32_t i = 0; i < n; i++) {
      const ShipSystem* s = g_shipsys_order[size_t(i)];
      if (!s || s->subkind != int16_t(w->value)) continue;
      text_in(f, r.left, y, s->name, readout_health_colour(s, 36));
      if (s == g_sysview_selected)
        ui_draw_frame(g_back_buffer, C_FRAME, int16_t(r.left - 2), int16_t(y - 10), int16_t(r.right + 2),
                      int16_t(y + 1));
      if (s->repair_slot) {
        char n[16];
        std::snprintf(n, sizeof n, k_readout_list_slot_format, s->repair_slot->number + 1);
        text_in(f, int16_t(r.left - 10), y, n, C_READOUT);
      }
      y = int16_t(y + SYSVIEW_LIST_STEP);
    }
  }
  ui_jitter_pass(w);
}

void ui_draw_entry_list(int16_t first, int16_t last, int16_t x, int16_t y) {
  const int32_t count = shipsys_order_count(g_systems_craft);
  int32_t from = first, to = last;
  if (first == 0 && last == 0) from = 0, to = count - 1;
  if (from < 0) from = 0;
  if (to > count - 1) to = count - 1;
  const ClipRect clip = ui_screen_clip();
  int32_t i = 0;
  for (const ShipSystem* s = g_systems_craft ? g_systems_craft->body->systems : nullptr; s && i <= to;
       s = s->next, i++) {
    if (i < from) continue;
    ui_fill(&clip, readout_health_colour(s, 97), x, y, int16_t(x + 1), int16_t(y + 1));
    x = int16_t(x + 3);
  }
}

void ui_paint_entry_list(Widget* w) {
  if (g_systems_craft && g_systems_craft == g_controlled_object && laid_out(w))
    ui_draw_entry_list(int16_t(w->value), int16_t(w->maximum), w->rect.left, w->rect.top);
  ui_repaint(w);
}

// A ship system's value history as columns from the bottom, oldest on the left.
void ui_paint_object_bars(Widget* w) {
  ui_paint_panel(w);
  const ShipSystem* s = reinterpret_cast<const ShipSystem*>(w->user);
  const ValueHistory* h = s ? s->history : nullptr;
  const int32_t columns = w->w - 2;
  if (!h || columns <= 0 || h->capacity <= 0 || h->capacity > SHIPSYS_HISTORY_SAMPLES || !laid_out(w)) return;
  const ClipRect clip = ui_screen_clip();
  const ClipRect& r = w->rect;
  const double step = double(h->capacity) / columns;
  double at = h->write_index - READOUT_HISTORY_OFFSET;
  while (at < 0) at += h->capacity;
  const int16_t base = int16_t(r.bottom - 1);
  for (int32_t c = 0; c < columns; c++, at += step) {
    if (at >= h->capacity) at = 0;
    double n;
    if (!normalise(h->samples[size_t(at)], h->minimum, h->maximum, &n)) continue;
    double top = base - (r.bottom - r.top - 2) * n;
    if (top < r.top + 1) top = r.top + 1;
    if (top > base) top = base;
    const int16_t x = int16_t(r.left + 1 + c);
    ui_line(&clip, x, base, x, int16_t(top), readout_band_colour(n));
  }
}

// The frame-time record as a table: one row per section, its bar from the middle, its
// label and time below it.
void ui_paint_object_status(Widget* w) {
  const ProfRecord* p = reinterpret_cast<const ProfRecord*>(w->user);
  if (!g_object_status_shown || !p || !laid_out(w)) return;
  ui_paint_panel(w);
  const int32_t count = p->highest_slot < 0 ? 0 : p->highest_slot >= PROF_SLOTS ? PROF_SLOTS - 1 : p->highest_slot;
  const ClipRect screen = ui_screen_clip();
  ClipRect inside;
  const ClipRect& r = w->rect;
  if (!ui_widget_in_clip(&screen, w, &inside)) return;
  const Font* f = hud_widget_font(w);
  const float row = float(w->h - 2) / float(count + 1);
  const int16_t centre = int16_t(r.left + (r.right - r.left) / 2 + 1);
  float y = r.top + 1;
  for (int32_t i = 0; i <= count; i++) {
    double v = p->samples[i];
    if (v > p->largest) v = p->largest;
    double n;
    if (normalise(v, p->smallest, p->largest, &n)) {
      int32_t end = int32_t(centre + (r.right - r.left) * n / 2.0);
      if (end > r.right - 1) end = r.right;
      ui_fill(&inside, readout_band_colour(n), centre, int16_t(y + 2), int16_t(end),
              int16_t(y + row - READOUT_ROW_GAP));
    }
    y = float(int32_t(y + row));
    if (f) {
      char line[64];
      std::snprintf(line, sizeof line, k_readout_status_format, p->labels[i] ? p->labels[i] : "",
                    p->samples[i] / READOUT_STATUS_DIVISOR);
      int16_t tx = int16_t(r.left + 3), ty = int16_t(y);
      text_draw_wrapped(g_back_buffer, &tx, &ty, line, f, &inside);
    }
  }
}

// ---- Pictures and the strip -----------------------------------------------------------------

// A picture drawn by its run-length copy behind its pixels (a picture grabbed with runs);
// one without a copy that can be checked is drawn keyed in its place.
void ui_paint_picture_sized(Widget* w) {
  const Picture* picture = w->picture;
  const ResourceEntry* e = static_cast<const ResourceEntry*>(w->font);
  if (!picture && e) picture = static_cast<const Picture*>(res_get_data(const_cast<ResourceEntry*>(e)));
  if (!picture) return;
  w->w = picture->width;
  w->h = picture->height;
  if (!laid_out(w)) return;
  const ClipRect clip = ui_screen_clip();
  if (ui_clip_empty(&clip)) return;
  const size_t pixels = size_t(picture->width) * size_t(picture->height);
  const RlePicture* runs = picture->pixels + pixels;
  const Picture* encoded = nullptr;
  const bool in_block = e && e->data == picture &&
                        picture->pixels == static_cast<const uint8_t*>(e->data) + sizeof(Picture) &&
                        size_t(e->size) >= sizeof(Picture) + pixels + RLE_HEADER_BYTES;
  if (in_block) std::memcpy(&encoded, runs, sizeof encoded);
  Picture* dest = g_back_buffer;
  if (encoded == picture) {
    rle_draw_clipped(dest, picture, int16_t(w->rect.left + picture->hot_x), int16_t(w->rect.top + picture->hot_y), runs,
                     &clip);
  } else {
    gfx_draw_picture_keyed(dest, picture, &clip, int16_t(w->rect.left + picture->hot_x),
                           int16_t(w->rect.top + picture->hot_y));
  }
}

// The remote craft's name, and the docking fit while a docking is measured.
void ui_paint_message_strip(Widget* w) {
  if (g_ui_hooks.tbox_active && g_ui_hooks.tbox_active()) return;
  const WorldObject* o = g_remote_object;
  if (!o) return;
  const Font* f = g_hud_font;
  const char* name = pilot_name(o);
  if (!name) name = object_name(o);
  char line[96];
  std::snprintf(line, sizeof line, k_readout_remote_format, name ? name : k_readout_unnamed);
  const int16_t x = int16_t(w->rect.left + 2);
  const int16_t y = int16_t(w->rect.top + glyph_height_a(f) + 2);
  text_in(f, x, y, line, C_READOUT);
  if (g_dock_alignment != 0.0f) {
    std::snprintf(line, sizeof line, k_readout_fit_format, int(g_dock_alignment * UI_BAR_K4));
    text_in(f, x, int16_t(y + 12), line, C_READOUT);
  }
}

// ---- Previews and the remote-control view ---------------------------------------------------

uint8_t g_readout_live_preview;

namespace {

WorldObject* preview_camera(ObjFn think) {
  if (!g_preview_camera || !(g_preview_camera->flags & OBJ_IN_USE)) g_preview_camera = cockpit_camera_create(think);
  if (g_preview_camera) obj_set_think(g_preview_camera, think);
  return g_preview_camera;
}

const char* second_name(const WorldObject* o) {
  const AiPilot* p = o && o->body ? o->body->pilot : nullptr;
  if (!p) return nullptr;
  return p->second_text ? p->second_text : p->name;
}

// The caption of the current target contact, in its class colour; null when the contact's
// class no longer agrees with its object's role, or the role has no side bits.
const char* contact_caption(uint8_t* colour) {
  const ContactEntry* c = g_current_contact;
  const WorldObject* o = c ? c->object : nullptr;
  if (!o || !o->body || !o->body->pilot || !o->controller) return nullptr;
  const uint32_t role = o->controller->role_bits;
  if (c->class_bits != (role & 0x1FFF) || !(role & 0x1C)) return nullptr;
  const uint32_t b = c->class_bits;
  if (b & 0x80) *colour = 133;
  if (b & 0x100) *colour = 64;
  if (b & 0x600) *colour = 160;
  if (b & 0x1000) *colour = 42;
  if (b & 0x800) *colour = 223;
  if (b & 0x400) return g_ui_hooks.script_text ? g_ui_hooks.script_text(READOUT_UNKNOWN_TEXT) : nullptr;
  return second_name(o);
}

void no_signal(const Widget* w) {
  const ClipRect clip = ui_screen_clip();
  ClipRect r;
  if (ui_widget_in_clip(&clip, w, &r))
    gfx_noise_rect(g_back_buffer, READOUT_NOISE_LEVEL, r.left, r.top, r.right, r.bottom);
}

void preview(Widget* w, HudSymbol* symbol, bool with_picture, uint8_t fill, bool keep_camera, int16_t gx, int16_t gy) {
  if (!laid_out(w)) return;
  const Picture* picture = with_picture ? w->picture : nullptr;
  if (with_picture && !picture && w->font)
    picture = static_cast<const Picture*>(res_get_data(static_cast<ResourceEntry*>(w->font)));
  const ClipRect clip = ui_screen_clip();
  if (g_readout_live_preview) {
    w->user = reinterpret_cast<intptr_t>(&g_preview_camera);
    ui_draw_object_preview(w);
    if (!keep_camera) w->user = reinterpret_cast<intptr_t>(symbol);
  } else {
    w->user = reinterpret_cast<intptr_t>(symbol);
    ui_fill(&clip, fill, w->rect.left, w->rect.top, w->rect.right, w->rect.bottom);
    if (symbol) view3d_render_symbol(w);
  }
  if (picture)
    gfx_draw_picture_keyed(g_back_buffer, picture, &clip, int16_t(w->rect.left + picture->hot_x),
                           int16_t(w->rect.top + picture->hot_y));
  // The glow is cut to the widget's rectangle on the screen: the glow routine writes
  // wherever its clip lets it.
  ClipRect glow;
  if (ui_clip_intersect(&clip, g_clip_rect.left, g_clip_rect.top, g_clip_rect.right, g_clip_rect.bottom, &glow))
    gfx_glow(g_back_buffer, 100, 72, 0, gx, gy, READOUT_GLOW_SIZE, 0, &glow);
  ui_invalidate_overlapping(w);
}

}  // namespace

void ui_draw_object_preview(Widget* w) {
  uint8_t colour = C_FRAME;
  const char* caption = nullptr;
  WorldObject* cam = nullptr;
  if (g_ui_hooks.comms_clip_playing && g_ui_hooks.comms_clip_playing()) {
    cam = preview_camera(cam_orbit);
    if (cam && cam->controller) caption = second_name(reinterpret_cast<WorldObject*>(cam->controller->slot[SLOT_HOME]));
  } else {
    cam = preview_camera(cam_select);
    WorldObject* speaking = g_cockpit_hooks.speaking_object ? g_cockpit_hooks.speaking_object() : nullptr;
    caption = speaking ? second_name(speaking) : contact_caption(&colour);
  }
  if (!caption || !cam) {
    no_signal(w);
    return;
  }
  Widget* saved = g_ui_current_widget;
  const uint8_t plain = g_plain_render;
  g_ui_current_widget = w, g_plain_render = 255;
  view3d_render_object(w);
  g_ui_current_widget = saved, g_plain_render = plain;
  const Font* f = g_hud_font;
  if (!f) return;
  int16_t tw = 0, th = 0;
  text_measure(caption, f, &tw, &th);
  text_in(f, int16_t((w->rect.left + w->rect.right) / 2 - tw / 2), int16_t(w->rect.top + 15), caption, colour);
}

void ui_paint_object_preview(Widget* w) {
  preview(w, g_hud_radar_a, true, 112, false, int16_t((w->rect.left + w->rect.right) / 2 - 18),
          int16_t((w->rect.top + w->rect.bottom) / 2 - 18));
}

void ui_paint_object_preview_b(Widget* w) {
  preview(w, g_hud_radar_a, false, 16, true, int16_t(w->rect.left + 40), int16_t(w->rect.top + 40));
}

void ui_paint_object_preview_c(Widget* w) {
  preview(w, g_hud_radar_b, true, 112, false, int16_t(w->rect.left + 38), int16_t(w->rect.top + 38));
}

// The remote-control view: held back while the message box tells of the take-over or the
// end (states 1 and 3 wait for it to close), then the remote craft's tactical view and HUD,
// or noise while its sensors are damaged.
void ui_paint_object_caption(Widget* w) {
  if (!g_remote_object || !laid_out(w)) return;
  w->user = reinterpret_cast<intptr_t>(&g_remote_object);
  const bool box = g_ui_hooks.tbox_active && g_ui_hooks.tbox_active();
  if (!box && g_remote_state == 1) g_remote_state = 2;
  if (!box && g_remote_state == 3) g_remote_state = 0;
  if (g_remote_state == 1 || g_remote_state == 3) return;
  const AiPilot* p = g_remote_object->body ? g_remote_object->body->pilot : nullptr;
  if (p && (p->damaged_bits & READOUT_SENSOR_BIT)) {
    no_signal(w);
  } else {
    tac_paint_view(w);
    hud_frame();
    text_in(g_hud_font, int16_t(w->rect.right - 28), int16_t(w->rect.top + 15), k_readout_caption, C_FRAME);
  }
  frame_rect(w, C_FRAME);
  ui_invalidate_overlapping(w);
}
