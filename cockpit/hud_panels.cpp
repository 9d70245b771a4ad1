// Framed panels of the in-flight screens: a labelled value with its marquee and the
// contact list's scroll bar. Each draws into the back buffer within the widget's laid-out
// rectangle, draws nothing while the script message box is open, and shakes its rectangle
// sideways while the screen interference runs.
#include <cstdio>
#include <initializer_list>

#include "app/app.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "ai/pilot.h"
#include "cockpit/tactical.h"
#include "combat/contacts.h"
#include "gfx/blit.h"
#include "gfx/raster.h"
#include "gfx/text.h"
#include "res/res.h"
#include "script/hooks.h"
#include "scene/scene.h"
#include "script/sym.h"
#include "ui/widget.h"
#include "world/coll.h"
#include "world/weapons.h"
#include "world/readouts.h"

namespace {

constexpr uint8_t SCROLL_THUMB_FILL = 29, SCROLL_THUMB_FRAME = 47, SCROLL_FRAME = 21;
constexpr int32_t MARQUEE_GAP = 15;

// The panel's rectangle, laid out; false when it is off the screen or the message box is open.
bool panel_rect(Widget* w, ClipRect* clip) {
  int16_t x, y;
  if (g_msgbox_open || !ui_layout(w, &x, &y)) return false;
  *clip = ui_screen_clip();
  return !ui_clip_empty(clip);
}

}  // namespace

void hud_panel_shake(Widget* w) {
  if (g_screen_jam_ticks == 0 || !g_back_buffer) return;
  gfx_jitter_rect(g_back_buffer, (int8_t)(g_screen_jam_ticks / 10 > 127 ? 127 : g_screen_jam_ticks / 10), w->rect.left,
                  w->rect.top, w->rect.right, w->rect.bottom);
  ui_repaint(w);
}

void hud_marquee_draw(Widget* w, const char* text, const Font* font, int16_t x, int16_t y, uint8_t colour,
                      const ClipRect* clip) {
  int16_t width = 0, height = 0;
  text_measure(text, font, &width, &height);
  // The offset steps half a tick a frame: its fraction stays in the maximum, or a frame of
  // one tick (a fast display) would never move the text and leave it cut where it stood.
  float offset = w->maximum;
  if (!(offset >= 0.0f) || offset >= (float)(width + MARQUEE_GAP)) offset = 0.0f;
  const int32_t s = (int32_t)offset;
  // The panel fonts draw in their own colours; another colour than the usual one dims it.
  for (int16_t at : {(int16_t)(x - s), (int16_t)(x - s + width + MARQUEE_GAP)}) {
    int16_t tx = at, ty = y;
    if (colour == HUD_PANEL_TEXT)
      text_draw_wrapped(g_back_buffer, &tx, &ty, text, font, clip);
    else
      text_draw(g_back_buffer, &tx, &ty, text, font, colour, clip);
  }
  offset += (float)g_frame_ticks / 2.0f;
  if (offset >= (float)(2 * width + MARQUEE_GAP)) offset = 0.0f;
  w->maximum = offset;
  ui_repaint(w);
}

void hud_paint_labelled_value(Widget* w) {
  ClipRect clip;
  if (!panel_rect(w, &clip)) return;
  ui_fill(&clip, 0, w->rect.left, w->rect.top, w->rect.right, w->rect.bottom);
  const Font* f = hud_widget_font(w);
  const char* text = static_cast<const char*>(w->text);
  ClipRect inside;
  if (f && text && text[0] && ui_widget_in_clip(&clip, w, &inside)) {
    int16_t tw = 0, th = 0;
    text_measure(text, f, &tw, &th);
    const int16_t y = (int16_t)((w->rect.top + w->rect.bottom) / 2 + th / 2);
    hud_marquee_draw(w, text, f, (int16_t)(w->rect.left + 2), y, w->value == 10000.0f ? 64 : HUD_PANEL_TEXT, &inside);
  } else {
    w->maximum = 0.0f;
  }
  hud_panel_shake(w);
}

int32_t hud_scroll_thumb(int32_t listed, int32_t rows, int32_t scroll, int32_t height, int32_t* offset) {
  *offset = 0;
  if (listed <= 0 || height <= 0) return 0;
  if (rows > listed) rows = listed;
  const int32_t length = height * rows / listed, free = height - length;
  // All the rows shown (seven or fewer listed): the thumb stays at the top.
  if (listed > CONTACT_ROWS) *offset = scroll * free / (listed - CONTACT_ROWS);
  if (*offset < 0) *offset = 0;
  if (*offset > free) *offset = free;
  return length;
}

void hud_paint_picture(Widget* w) {
  Picture* p = w->picture;
  if (!p && w->font) p = static_cast<Picture*>(res_get_data(static_cast<ResourceEntry*>(w->font)));
  if (p) {
    w->w = p->width;
    w->h = p->height;
  }
  ClipRect clip;
  if (!panel_rect(w, &clip)) return;
  const int16_t left = w->rect.left, top = w->rect.top, right = w->rect.right, bottom = w->rect.bottom;
  // Without a picture the bar is a frame of its own.
  const auto background = [&] {
    if (p) {
      ui_blit(&clip, p, left, top);
    } else {
      ui_fill(&clip, 0, left, top, right, bottom);
      ui_draw_frame(g_back_buffer, SCROLL_FRAME, left, top, right, bottom);
    }
  };
  if (g_contact_listed <= 0) {
    background();
    return;
  }
  if (g_contact_rows > g_contact_listed) g_contact_rows = g_contact_listed;
  const int32_t height = (bottom - 3) - (top + 3);
  int32_t offset = 0;
  const int32_t length = hud_scroll_thumb(g_contact_listed, g_contact_rows, g_contact_scroll, height, &offset);
  const int32_t at = top + 3 + offset;
  w->value = (float)(at * FLIGHT_SCROLL_UNIT);
  w->maximum = (float)((at + length) * FLIGHT_SCROLL_UNIT);
  background();
  if (at + length <= clip.bottom) {
    ui_fill(&clip, SCROLL_THUMB_FILL, (int16_t)(left + 4), (int16_t)(at + 1), (int16_t)(right - 4),
            (int16_t)(at + length - 1));
    ui_draw_frame(g_back_buffer, SCROLL_THUMB_FRAME, (int16_t)(left + 3), (int16_t)at, (int16_t)(right - 3),
                  (int16_t)(at + length));
  }
  ui_repaint(w);
  hud_panel_shake(w);
}

// ---- Contact and object panels ------------------------------------------------------------------

const char* const g_subsystem_names[HUD_SUBSYSTEM_ROWS] = {"Attitude", "Engines", "Launchers", "Turret 1", "Turret 2",
                                                           "Drive",    "Jump",    "Computer",  "Auxiliary"};
const uint16_t g_subsystem_row_masks[HUD_SUBSYSTEM_ROWS] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x100};
const char* const g_side_names[7] = {"Neutral", "Allied", "Hostile", "Hostile", "Hostile", "Outlaw", "Other"};
// The classes in the order of the scripts' craft classes (class_0 a fighter ... class_18 a
// pirate).
const char* const g_pilot_class_labels[HUD_PILOT_CLASSES] = {"Ftr", "Int", "Bmr", "Sct", "Frt", "Tnk", "Sht",
                                                             "Lnr", "Cru", "Car", "Stn", "Drn", "Der", "Trp",
                                                             "Buy", "Gun", "Ptl", "Trn", "Pir"};
const char* const g_pilot_class_names[HUD_PILOT_CLASSES] = {
    "Fighter", "Interceptor", "Bomber",  "Scout",     "Freighter", "Tanker",   "Shuttle",
    "Liner",   "Cruiser",     "Carrier", "Station",   "Drone",     "Derelict", "Torpedo",
    "Buoy",    "Gunship",     "Patrol",  "Transport", "Pirate"};
// Fighters, scouts, drones and the like are small craft (0); freighters, tankers, shuttles,
// liners and transports hulled craft (1); cruisers, carriers and gunships capital ships
// (2); stations (3). Torpedoes and buoys show none.
const int8_t g_class_silhouette_shapes[HUD_PILOT_CLASSES] = {
    0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 0, 0, -1, -1, 2, 0, 1, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
Picture* g_class_silhouettes[HUD_PILOT_CLASSES];
RlePicture* g_class_silhouette_aux[HUD_PILOT_CLASSES];
Picture* g_class_marker_pictures[HUD_MARKERS][HUD_MARKER_STATES];
// Neutral, side 1, side 2, and the other sides share the last marker.
const int16_t g_side_marker_index[HUD_SIDE_MARKERS] = {0, 1, 2, 3, 3, 3};

const Font* hud_widget_font(const Widget* w) {
  const Font* f = ui_widget_font(w);
  return f ? f : g_hud_font;
}

namespace {

constexpr uint8_t PANEL_FRAME = 24, PANEL_BLACK = 0;
const char* const k_unidentified = "Unidentified";
const char* const k_drive_texts[2] = {"Drive off", "Drive on"};
const char* const k_launched_label = "Launched";
const char* const k_debris_label = "Debris";  // the contact panel's label of rocks and debris

// The line of text at (x, y) (y the baseline) in the panel's font, clipped.
void panel_text(const ClipRect* clip, const Font* f, int16_t x, int16_t y, const char* text, uint8_t colour) {
  if (!f || !text || !text[0]) return;
  int16_t tx = x, ty = y;
  if (colour == HUD_PANEL_TEXT)
    text_draw_wrapped(g_back_buffer, &tx, &ty, text, f, clip);
  else
    text_draw(g_back_buffer, &tx, &ty, text, f, colour, clip);
}

int16_t line_height(const Font* f) {
  int16_t w = 0, h = 0;
  if (f) text_measure("Ag", f, &w, &h);
  return h > 0 ? h : 10;
}

bool notch_shown() { return g_contact_mode != 7 && g_flight_screen_state != 3 && !g_inside_view; }

void frame_lines(const ClipRect* clip, const ClipRect& r, uint8_t c) {
  ui_line(clip, (int16_t)(r.left + 1), r.top, (int16_t)(r.right - 1), r.top, c);
  ui_line(clip, r.left, (int16_t)(r.top + 1), r.left, (int16_t)(r.bottom - 1), c);
  ui_line(clip, (int16_t)(r.left + 1), r.bottom, (int16_t)(r.right - 1), r.bottom, c);
  ui_line(clip, r.right, r.top, r.right, r.bottom, c);
}

// The marker of index for object o: its picked-target picture when o is the picked
// target, else its key-target picture when o is the key target, else its normal one.
const Picture* marker_picture(int32_t index, const WorldObject* o) {
  if (index < 0 || index >= HUD_MARKERS) return nullptr;
  int state = 0;
  if (o && o == g_key_target) state = 1;
  if (o && o == g_picked_target) state = 2;
  return g_class_marker_pictures[index][state];
}

// A marker picture with its top-left at (x, y), keyed, clipped.
void marker_draw(const ClipRect* clip, const Picture* p, int16_t x, int16_t y) {
  if (p && g_back_buffer)
    gfx_draw_picture_keyed(g_back_buffer, p, clip, (int16_t)(x + p->hot_x), (int16_t)(y + p->hot_y));
}

// The side marker of a pilot: by its side, side 6 by the craft's role bits as the radar
// marks it.
int32_t side_marker(int16_t side, const WorldObject* o) {
  return side >= 0 && side < HUD_SIDE_MARKERS ? g_side_marker_index[side] : hud_object_class(o);
}

const char* class_text(const char* const* table, int16_t k) {
  return k >= 0 && k < HUD_PILOT_CLASSES && table[k] ? table[k] : "";
}

}  // namespace

uint8_t hud_contact_class_colour(const ContactEntry* c, bool object_panel) {
  int32_t colour = object_panel ? 160 : 97;
  const uint32_t bits = c->class_bits;
  if (!object_panel && (c->kind == CONTACT_KIND_BODY || c->kind == CONTACT_KIND_AUTO)) return 97;
  if (bits & 0x80) colour = 133;
  if (bits & 0x100) colour = 64;
  if (bits & 0x600) colour = 160;
  if (bits & 0x1000) colour = 42;
  if (bits & 0x800) colour = 223;
  if (object_panel && (bits & 0x40)) colour = 97;
  if (c->highlight > 0 && c->highlight % 20 > 10) colour -= 7;
  return (uint8_t)colour;
}

uint8_t hud_panel_fill_colour(uint8_t colour) { return colour == 253 ? 245 : (uint8_t)(colour - 11); }

int16_t hud_object_class(const WorldObject* o) {
  const uint32_t r = o && o->controller ? o->controller->role_bits : 0;
  int16_t k = 0;
  if (r & 0x80) k = 1;
  if (r & 0x100) k = 2;
  if (r & 0x600) k = 3;
  return k;
}

void hud_format_distance(char* out, size_t size, float d) {
  d /= HUD_UNIT;
  if (!(d > HUD_PANEL_MIN)) d = 0.0f;
  if (d > HUD_PANEL_KILO * HUD_PANEL_KILO)
    std::snprintf(out, size, "%.0fk", (double)(d / HUD_PANEL_KILO));
  else if (d > HUD_PANEL_KILO)
    std::snprintf(out, size, "%.1fk", (double)(d / HUD_PANEL_KILO));
  else
    std::snprintf(out, size, "%.0f", (double)d);
}

void hud_format_unit_distance(char* out, size_t size, float d, float unit) {
  if (d < unit)
    std::snprintf(out, size, "%d", d > -2.0e9f ? int(d) : -2000000000);  // held inside the int range
  else
    std::snprintf(out, size, "%.1fk", double(d / unit));
}

int32_t hud_damage_percent(const AiPilot* p) {
  if (!p || p->max_hull <= 0) return 0;  // a hull the design left without a maximum shows no damage
  int64_t pc = (int64_t)p->damage_taken * 100 / p->max_hull;
  return (int32_t)(pc < 0 ? 0 : pc > 100 ? 100 : pc);
}

void hud_paint_panel_frame(Widget* w) {
  ClipRect clip;
  if (!panel_rect(w, &clip)) return;
  const ClipRect& r = w->rect;
  ui_fill(&clip, PANEL_BLACK, (int16_t)(r.left + 1), (int16_t)(r.top + 1), (int16_t)(r.right - 1),
          (int16_t)(r.bottom - 1));
  frame_lines(&clip, r, PANEL_FRAME);
  const int16_t mid = (int16_t)((r.top + r.bottom) / 2);
  if (notch_shown())
    ui_fill(&clip, PANEL_BLACK, (int16_t)(r.right + 1), (int16_t)(mid - 5), (int16_t)(r.right + 8), (int16_t)(mid + 6));
}

void hud_paint_panel_marks(Widget* w, uint8_t c) {
  ClipRect clip;
  if (!panel_rect(w, &clip)) return;
  const ClipRect& r = w->rect;
  ui_fill(&clip, hud_panel_fill_colour(c), (int16_t)(r.left + 1), (int16_t)(r.top + 1), (int16_t)(r.right - 1),
          (int16_t)(r.bottom - 1));
  frame_lines(&clip, r, c);
  const int16_t mid = (int16_t)((r.top + r.bottom) / 2);
  if (notch_shown()) {
    ui_fill(&clip, PANEL_BLACK, (int16_t)(r.right + 1), (int16_t)(mid - 5), (int16_t)(r.right + 8), (int16_t)(mid + 6));
    ui_line(&clip, (int16_t)(r.right + 1), mid, (int16_t)(r.right + 8), mid, c);
    ui_line(&clip, (int16_t)(r.right + 1), (int16_t)(mid + 1), (int16_t)(r.right + 8), (int16_t)(mid + 1), c);
  }
}

void hud_paint_target_panel(Widget* w) {
  ContactEntry* c = reinterpret_cast<ContactEntry*>(w->user);
  const bool wide = g_contact_mode == 7 && g_flight_screen_state != 3;
  w->w = wide ? 268 : 158;
  ClipRect clip;
  if (!panel_rect(w, &clip)) return;
  const bool current = c && c == g_current_contact;
  const uint8_t colour = c ? hud_contact_class_colour(c, false) : 97;
  if (current)
    hud_paint_panel_marks(w, colour);
  else
    hud_paint_panel_frame(w);
  const Font* f = hud_widget_font(w);
  const ClipRect& r = w->rect;
  ClipRect text_clip = clip;
  text_clip.right = (int16_t)(r.left + (wide ? 182 : 98));
  if (text_clip.right > clip.right) text_clip.right = clip.right;
  const WorldObject* o = c ? c->object : nullptr;
  if (o && (o->flags & OBJ_IN_USE)) {
    const int16_t x = (int16_t)(r.left + 4), y = (int16_t)(r.top + line_height(f) + 2);
    char row[8], distance[32];
    std::snprintf(row, sizeof row, "%d", (int)(c->row + 1));
    float d = c->distance - (o->body ? o->body->radius : 0.0f);
    hud_format_distance(distance, sizeof distance, d);
    panel_text(&text_clip, f, x, y, row, colour);
    const AiPilot* p = o->body ? o->body->pilot : nullptr;
    if (c->kind == CONTACT_KIND_CRAFT && p) {
      if (c->class_bits & CONTACT_CLASS_UNKNOWN) {
        panel_text(&text_clip, f, (int16_t)(x + 21), y, k_unidentified, colour);
      } else {
        const int16_t side = p->side >= 0 && p->side < 7 ? p->side : 6;
        panel_text(&text_clip, f, (int16_t)(x + 21), y, class_text(g_pilot_class_labels, p->pilot_class), colour);
        marker_draw(&text_clip, marker_picture(side_marker(side, o), o), (int16_t)(x + 48), (int16_t)(y - 8));
        panel_text(&clip, f, (int16_t)(x + 61), y, g_side_names[side], colour);
      }
    } else if (c->kind == CONTACT_KIND_MISSILE) {
      marker_draw(&text_clip, marker_picture(hud_object_class(o), o), (int16_t)(x + 48), (int16_t)(y - 8));
    } else if (c->kind == CONTACT_KIND_AUTO) {
      panel_text(&text_clip, f, (int16_t)(x + 21), y, k_debris_label, colour);
    } else if (c->kind == CONTACT_KIND_BODY && o->back_link) {
      // The current contact's name scrolls when it is wider than its room.
      const char* name = o->back_link->name;
      ClipRect room = text_clip;
      if (room.left < x + 21) room.left = (int16_t)(x + 21);
      int16_t tw = 0, th = 0;
      if (f) text_measure(name, f, &tw, &th);
      if (current && f && tw > room.right - room.left + 1)
        hud_marquee_draw(w, name, f, (int16_t)(x + 21), y, colour, &room);
      else
        panel_text(&text_clip, f, (int16_t)(x + 21), y, name, colour);
    }
    panel_text(&clip, f, (int16_t)(x + (c->kind == CONTACT_KIND_BODY ? 181 : 97)), y, distance, colour);
  }
  hud_panel_shake(w);
}

void hud_paint_object_panel(Widget* w) {
  ClipRect screen, clip;
  if (!panel_rect(w, &screen)) return;
  const ClipRect& r = w->rect;
  // Everything stays inside the panel's rectangle: a layout that gives the panel less room
  // than its lines need cuts them there, instead of letting them run over the widgets
  // below it or off the screen's foot.
  if (!ui_widget_in_clip(&screen, w, &clip)) return;
  ContactEntry* c = reinterpret_cast<ContactEntry*>(w->user);
  WorldObject* o = c ? c->object : nullptr;
  if (!o || !(o->flags & OBJ_IN_USE) || c->kind == CONTACT_KIND_BODY || c->kind == CONTACT_KIND_AUTO) {
    ui_fill(&clip, PANEL_BLACK, r.left, r.top, r.right, r.bottom);
    return;
  }
  const uint8_t colour = hud_contact_class_colour(c, true), fill = hud_panel_fill_colour(colour);
  ui_fill(&clip, fill, (int16_t)(r.left + 1), (int16_t)(r.top + 1), (int16_t)(r.right - 1), (int16_t)(r.bottom - 1));
  ui_draw_frame(g_back_buffer, colour, r.left, r.top, r.right, r.bottom);
  ui_line(&clip, (int16_t)(r.left + 65), (int16_t)(r.top + 1), (int16_t)(r.left + 65), r.bottom, colour);
  const Font* f = hud_widget_font(w);
  const int16_t x = (int16_t)(r.left + 4), first = (int16_t)(r.top + line_height(f) + 4);
  ClipRect left_clip = clip;  // the left column, inside the frame
  if (left_clip.left < r.left + 1) left_clip.left = (int16_t)(r.left + 1);
  if (left_clip.right > r.left + 63) left_clip.right = (int16_t)(r.left + 63);
  const Body* b = o->body;
  const AiPilot* p = b ? b->pilot : nullptr;
  char text[HUD_TEXT];
  if (p) {
    if (!(c->class_bits & 0x600)) {
      const char* name = p->name ? p->name : "";
      int16_t tw = 0, th = 0;
      if (f) text_measure(name, f, &tw, &th);
      if (f && tw > 59)
        hud_marquee_draw(w, name, f, x, first, colour, &left_clip);
      else
        panel_text(&left_clip, f, x, first, name, colour);
      panel_text(&left_clip, f, x, (int16_t)(first + HUD_PANEL_PITCH), class_text(g_pilot_class_names, p->pilot_class),
                 colour);
      // The class's silhouette, centred under a line below the text lines, in the colour
      // of its hull state.
      const int16_t k = p->pilot_class;
      if (k >= 0 && k < HUD_PILOT_CLASSES && g_class_silhouettes[k] && g_class_silhouette_aux[k] && g_back_buffer) {
        const int32_t h = b->health * 23 / 100;
        const uint8_t hull = g_tac_health_colours[h < 0 ? 0 : h > 23 ? 23 : h];
        const int16_t sy = (int16_t)(r.top + (g_flight_screen_state == 1 ? 72 : 75));
        rle_fill_clipped(g_back_buffer, g_class_silhouettes[k], hull, (int16_t)(r.left + 33), sy,
                         g_class_silhouette_aux[k], &left_clip);
        ui_line(&clip, (int16_t)(r.left + 1), (int16_t)(r.top + 56), (int16_t)(r.left + 64), (int16_t)(r.top + 56),
                colour);
      }
    } else {
      panel_text(&left_clip, f, x, first, k_unidentified, colour);
    }
    // The drive, speed and damage lines follow on, all above the line over the silhouette,
    // so that the pop-up's 96 rows hold everything.
    const int16_t y = (int16_t)(first + 2 * HUD_PANEL_PITCH);
    panel_text(&left_clip, f, x, y, k_drive_texts[(b->flags & BODY_DRIVE) ? 1 : 0], colour);
    std::snprintf(text, sizeof text, "%d", (int)(b->speed / HUD_UNIT));
    panel_text(&left_clip, f, x, (int16_t)(y + HUD_PANEL_PITCH), text, colour);
    std::snprintf(text, sizeof text, "Dmg %d%%", (int)hud_damage_percent(p));
    panel_text(&left_clip, f, x, (int16_t)(y + 2 * HUD_PANEL_PITCH), text, colour);
    // The nine subsystem lines: a damaged one dimmer (dark on the brightest fill).
    const int16_t rx = (int16_t)(r.left + 75);
    const uint16_t aimed =
        g_subsys_aim && !g_subsys_out_of_range && g_subsys_selected_box ? (uint16_t)g_subsys_selected_box->flags : 0;
    for (int i = 0; i < HUD_SUBSYSTEM_ROWS; i++) {
      const int16_t ry = (int16_t)(first + 2 + HUD_PANEL_ROW_PITCH * i);
      const bool damaged = (p->damaged_bits & (1u << i)) != 0;
      const uint8_t rc = damaged ? (fill == 245 ? 40 : (uint8_t)(colour - 7)) : colour;
      panel_text(&clip, f, rx, ry, g_subsystem_names[i], rc);
      if (aimed & g_subsystem_row_masks[i])
        marker_draw(&clip, g_class_marker_pictures[hud_object_class(o)][2], (int16_t)(rx - 9), (int16_t)(ry - 8));
    }
  } else if (c->class_bits & 0x30 || (o->controller && (o->controller->role_bits & 0x30))) {
    panel_text(&left_clip, f, x, first, k_launched_label, colour);
    std::snprintf(text, sizeof text, "%d", (int)(b ? b->speed / HUD_UNIT : 0.0f));
    panel_text(&left_clip, f, x, (int16_t)(first + 20), text, colour);
    std::snprintf(text, sizeof text, "%d", (int)(b ? b->burn_time : 0));
    panel_text(&left_clip, f, x, (int16_t)(first + 30), text, colour);
  }
  hud_panel_shake(w);
}

void hud_paint_object_panel_cell(Widget* w) {
  if (w->user) {
    hud_paint_object_panel(w);
    return;
  }
  ClipRect clip;
  if (panel_rect(w, &clip)) ui_fill(&clip, PANEL_BLACK, w->rect.left, w->rect.top, w->rect.right, w->rect.bottom);
}

void hud_paint_corner_button(Widget* w) {
  ClipRect clip;
  if (!panel_rect(w, &clip)) return;
  const ClipRect& r = w->rect;
  const uint8_t c = (w->flags & WIDGET_PRESSED) ? 249 : (w->flags & WIDGET_HOVER) ? 250 : 47;
  ui_fill(&clip, PANEL_BLACK, r.left, r.top, r.right, r.bottom);
  ui_line(&clip, r.left, r.top, r.right, r.top, c);
  ui_line(&clip, r.right, r.bottom, r.left, r.bottom, c);
  ui_line(&clip, r.left, r.bottom, r.left, r.top, c);
  // The caption the layout gave, left in the bracket.
  const Font* f = hud_widget_font(w);
  int16_t tw = 0, th = 0;
  const char* text = static_cast<const char*>(w->text);
  if (!f || !text) return;
  text_measure(text, f, &tw, &th);
  ClipRect inside;
  if (ui_widget_in_clip(&clip, w, &inside))
    panel_text(&inside, f, (int16_t)(r.left + 4), (int16_t)((r.top + r.bottom) / 2 + th / 2), text, HUD_PANEL_TEXT);
}
