// The weapons screen: the main view and the weapon view (through the selected launcher's
// mount, with the target designator), the four weapon slots of the controlled craft with
// their buttons, the guns and guided lists, the link, fire, view and aim buttons, the
// selected launcher's gauges and option texts, the weapon label, the target field, the
// contact rows and their scroll bar; and the weapon label the designator prints.
#include <cstdio>

#include "app/app.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "cockpit/readouts.h"
#include "cockpit/sysview.h"
#include "cockpit/vector.h"
#include "combat/contacts.h"
#include "combat/fire.h"
#include "combat/launcher.h"
#include "gfx/blit.h"
#include "gfx/text.h"
#include "scene/cam.h"
#include "scene/scene.h"
#include "ui/widget.h"
#include "world/shipsys.h"

// Runs the weapons screen by attaching handlers to widgets looked up by name: ticks copy the state
// of the selected launcher into a widget, paints draw it, and clicks and drops change the craft's
// choices. flight_screen_weapons_bind makes the connections, and flight_show_weapons_screen
// switches to the screen. The launcher is looked up again at each call from the controlled craft,
// so a handler must cope with there being none. The buffer on this line is shared:
// flight_weapon_label_format writes it and flight_weapon_picture_tick shows it. The slot strip and
// the slot buttons both read g_weapon_slots.
char g_weapon_label[HUD_TEXT];
// Nibble k = 1..8 lies 45 (k - 1) degrees from ahead toward the left (combat/target.h);
// 9 turns all round.
const char* const g_weapon_sector_names[16] = {"mount",      "forward", "front left",  "left",   "rear left", "rear",
                                               "rear right", "right",   "front right", "turret", "turret",    "turret",
                                               "turret",     "turret",  "turret",      "turret"};
// Folds the 16 direction values into four picture groups: 0 for the mount and the forward
// directions, 1 for either side, 2 for the rear ones, 3 for turrets. Left (3) and right (7) both
// give 1, so they share a picture.
const int16_t g_weapon_sector_groups[16] = {0, 0, 0, 1, 2, 2, 2, 1, 0, 3, 3, 3, 3, 3, 3, 3};
// Laid out by kind, then by direction group, then dark before lit, so the odd entries are those of
// the selected launcher. An entry may be null; the slot paint then falls back to the empty
// picture.
Picture* g_weapon_slot_pictures[WEAPON_SLOT_KINDS * 4 * 2];
Picture* g_weapon_slot_empty_picture;
// The texts are picked by fixed index: 4 and 5 by the view option tick, 6 to 8 by the fire mode
// tick. Moving an entry changes what those ticks show.
const char* const g_weapon_option_texts[9] = {nullptr,  nullptr,     nullptr,     nullptr, "Smoothed",
                                              "Direct", "Auto next", "Boresight", "Lead"};

namespace {

// Palette indices for the squares drawn when there is no picture; SLOT_LIT also colours their
// frames.
constexpr uint8_t SLOT_LIT = 135, SLOT_DARK = 21, SLOT_EMPTY = 0;
const char* const k_hud_label_format = "%s: weapon %d";
const char* const k_widget_label_format = "%s %s %d";
// Static because the widget keeps a pointer to it after the tick has returned.
char s_widget_label[HUD_TEXT];

Body* controlled_body() { return g_controlled_object ? g_controlled_object->body : nullptr; }
// Null both when no craft is controlled and when the craft has no launcher selected, so one test
// in the caller covers both cases.
Launcher* selected() {
  Body* b = controlled_body();
  return b ? b->selected_launcher : nullptr;
}

// The order of the tests decides: a launcher with both the gun and the guided bit is named a gun,
// and the rack bit counts only when neither of those is set.
const char* kind_name(const Launcher* l) {
  if (l->flags & LAUNCHER_GUN) return "gun";
  if (l->flags & LAUNCHER_GUIDED) return "missile";
  return l->flags & LAUNCHER_RACK ? "rack" : "launcher";
}

}  // namespace

// ---- Switching ------------------------------------------------------------------------------------

void flight_show_weapons_screen(Widget*) {
  // The director's view refuses the switch before anything has been changed.
  if (g_director_view) return;
  flight_screen_leave_common();
  if (g_cockpit_hooks.screen_switch) g_cockpit_hooks.screen_switch(k_weapons_screen_name);
  g_flight_screen_state = FLIGHT_STATE_WEAPON;
  // The weapon view takes the selected launcher on entry, so it does not go on showing one from an
  // earlier visit.
  player_weapon_view_take(obj_selected_launcher(g_controlled_object));
  player_weapons_collect_slots();
  view_aim_flag_update();
}

void flight_weapons_leave(Widget* w) { flight_screen_leave(w); }

// ---- The weapon label ---------------------------------------------------------------------------

uint8_t flight_weapon_label_format() {
  // With no launcher the old text stays in the buffer and 0 tells the caller so; 255 means a new
  // text was written. The mask keeps the index within the 16 names: direction 3 with payload 7
  // gives "left: weapon 7".
  const Launcher* l = selected();
  if (!l) return 0;
  std::snprintf(g_weapon_label, sizeof g_weapon_label, k_hud_label_format, g_weapon_sector_names[l->direction & 0xF],
                (int)l->payload);
  return 255;
}

uint8_t flight_weapon_label_paint(Widget* w) {
  Launcher* l = selected();
  // w->user remembers which launcher the text was made for, so the text is formatted and repainted
  // only when the selection moves to another one. With none selected, the last text stays.
  if (l && reinterpret_cast<Launcher*>(w->user) != l) {
    w->user = reinterpret_cast<intptr_t>(l);
    // The widget's own buffer: the designator rewrites the HUD's label every frame.
    std::snprintf(s_widget_label, sizeof s_widget_label, k_widget_label_format,
                  g_weapon_sector_names[l->direction & 0xF], kind_name(l), (int)l->payload);
    w->text = s_widget_label;
    ui_repaint(w);
  }
  return ui_widget_default_tick(w);
}

// ---- Target field -------------------------------------------------------------------------------

uint8_t flight_weapons_target_tick(Widget* w) {
  const Body* b = controlled_body();
  flight_target_field_follow(w, b ? b->target : nullptr);
  return ui_widget_default_tick(w);
}

void flight_weapons_target_click(Widget* w, Widget* dropped) {
  // A dropped widget that carries no contact gives a null object, which goes through the same
  // steps and so clears the target.
  const ContactEntry* e = flight_dropped_contact(dropped);
  WorldObject* o = e ? e->object : nullptr;
  w->user = reinterpret_cast<intptr_t>(o);
  Body* b = controlled_body();
  // The fired flag belongs to the old target, so it is cleared only on a real change; dropping the
  // same target again keeps it.
  if (b && o != b->target) {
    b->flags &= ~(uint32_t)BODY_FIRED_AT_TARGET;
    b->target = o;
  }
  // The picked and key targets and the contact list follow the drop even when no craft is
  // controlled.
  g_picked_target = g_key_target = o;
  if (b) b->second_target = o;
  contacts_select_target(o);
}

// ---- Launcher gauges ----------------------------------------------------------------------------

uint8_t flight_gauge_weapon_charge(Widget* w) {
  // The gauge shows the part of the refire time already recovered: refire 2 and cooldown 0.5 read
  // 1.5 of 2, and it is full at cooldown 0.
  if (const Launcher* l = selected()) flight_gauge_set(w, l->refire - l->cooldown, l->refire);
  return ui_widget_default_tick(w);
}

uint8_t flight_gauge_weapon_system(Widget* w) {
  const Launcher* l = selected();
  // A launcher with no ship system behind it leaves the gauge at its last reading.
  if (l && l->system) {
    w->user = reinterpret_cast<intptr_t>(l->system);
    flight_gauge_set(w, l->system->health * WEAPON_K_HEALTH, 1000.0f);
  }
  return ui_widget_default_tick(w);
}

uint8_t flight_gauge_weapon_load(Widget* w) {
  if (const Launcher* l = selected()) {
    // A gun has no clips to count here, so its recovered refire time stands in for the load; other
    // launchers show their spare clips. The scale is the widget's own maximum, not the launcher's.
    float v = (l->flags & LAUNCHER_GUN) ? l->refire - l->cooldown : (float)l->spare_clips;
    // A gun whose cooldown is longer than its refire time would give a negative reading.
    if (v < WEAPON_K_ZERO) v = 0.0f;
    flight_gauge_set(w, v, w->maximum);
  }
  return ui_widget_default_tick(w);
}

uint8_t flight_gauge_weapon_ammo(Widget* w) {
  if (const Launcher* l = selected()) {
    // Counts single shots: 3 spare clips of 4 with 2 shots left in the current clip make 14. A gun
    // shows its refire time, which does not change as it fires.
    float v = (l->flags & LAUNCHER_GUN) ? l->refire : (float)(l->spare_clips * l->clip_size + l->clip_shots);
    if (v < WEAPON_K_ZERO) v = 0.0f;
    flight_gauge_set(w, v, w->maximum);
  }
  return ui_widget_default_tick(w);
}

uint8_t flight_weapon_link_lamp(Widget* w) {
  const Launcher* l = selected();
  // Without a launcher the lamp keeps its last state, and the default tick is skipped as well.
  if (!l) return 255;
  const uint8_t lit = (l->flags & LAUNCHER_NO_LEAD) ? 255 : 0;
  Picture* p = lit ? w->picture_on : w->picture_off;
  // Repaints only on a change. The picture is compared too, because on the first tick the state
  // may already match while the widget still shows some other picture; a missing picture leaves
  // the present one.
  if (w->state != lit || (p && w->picture != p)) {
    w->state = lit;
    if (p) w->picture = p;
    ui_repaint(w);
  }
  return ui_widget_default_tick(w);
}

uint8_t flight_weapon_picture_tick(Widget* w) {
  // The pointer stays the same while the text behind it is rewritten, so a change can't be noticed
  // here and the widget is repainted at each tick.
  w->text = g_weapon_label;
  ui_repaint(w);
  return ui_widget_default_tick(w);
}

// ---- Small handlers of scripts and other screens ----------------------------------------------

uint8_t flight_history_sample_tick(Widget* w) {
  // A zero user field means no history is attached; the widget is still repainted.
  if (w->user) history_sample(reinterpret_cast<ValueHistory*>(w->user));
  ui_repaint(w);
  return ui_widget_default_tick(w);
}

void flight_set_list_index(Widget* w) {
  // Sets the outline colour mode of the vector display, not a list position: with 1 every outline
  // is drawn in one colour.
  g_vec_colour_mode = (int16_t)w->value;
  // The mode shows or hides the widgets it gates: the whole screen is painted afresh.
  ui_invalidate_all();
}

// ---- Option texts ---------------------------------------------------------------------------------

uint8_t flight_weapon_option_text_tick(Widget* w) {
  flight_widget_set_text(w, g_weapon_option_texts[g_weapon_view_smoothed ? 4 : 5]);
  return ui_widget_default_tick(w);
}

uint8_t flight_weapon_fire_mode_text_tick(Widget* w) {
  const Launcher* l = selected();
  // Lead is the fallback, also with no launcher. Auto next can show only for a guided launcher and
  // Boresight only for an unguided one, so each setting is ignored for the other sort.
  int n = 8;
  if (l && (l->flags & LAUNCHER_GUIDED) && g_auto_next_target)
    n = 6;
  else if (l && !(l->flags & LAUNCHER_GUIDED) && g_boresight_fire)
    n = 7;
  flight_widget_set_text(w, g_weapon_option_texts[n]);
  return ui_widget_default_tick(w);
}

// ---- Paints ---------------------------------------------------------------------------------------

void flight_weapon_slots_paint(Widget* w) {
  int16_t x, y;
  // When the layout fails nothing is drawn, and the repaint request at the end is skipped too.
  if (!ui_layout(w, &x, &y)) return;
  // Drawn at every paint, not only after a change: with the display's two pages an
  // only-when-dirty drawing lands on one of them.
  {
    // The flag is cleared but not tested, since the drawing does not depend on it.
    g_weapon_panel_dirty = 0;
    const ClipRect clip = ui_screen_clip();
    const Launcher* sel = selected();
    for (int i = 0; i < 4; i++) {
      const Launcher* l = g_weapon_slots[i];
      const int16_t sx = (int16_t)(w->rect.left + WEAPON_SLOT_PITCH * i), sy = w->rect.top;
      Picture* p = g_weapon_slot_empty_picture;
      // The kind is checked before it is used as an index; one outside the table keeps the empty
      // picture.
      if (l && l->kind >= 0 && l->kind < WEAPON_SLOT_KINDS) {
        // For example kind 1 facing left (group 1) and selected gives (1 * 4 + 1) * 2 + 1 = 11.
        const int32_t k = (l->kind * 4 + g_weapon_sector_groups[l->direction & 0xF]) * 2 + (l == sel ? 1 : 0);
        if (g_weapon_slot_pictures[k]) p = g_weapon_slot_pictures[k];
      }
      if (p) {
        ui_blit(&clip, p, sx, sy);
      } else {
        // No pictures in the data: a square per slot, bright for the selected launcher.
        const uint8_t c = !l ? SLOT_EMPTY : l == sel ? SLOT_LIT : SLOT_DARK;
        // The fill stays one pixel inside the frame drawn next, so the two do not overlap.
        ui_fill(&clip, c, (int16_t)(sx + 1), (int16_t)(sy + 1), (int16_t)(sx + WEAPON_SLOT_PITCH - 2),
                (int16_t)(sy + WEAPON_SLOT_PITCH - 2));
        ui_draw_frame(g_back_buffer, SLOT_LIT, sx, sy, (int16_t)(sx + WEAPON_SLOT_PITCH - 1),
                      (int16_t)(sy + WEAPON_SLOT_PITCH - 1));
      }
    }
  }
  // Asking for a repaint from within the paint keeps the strip being drawn again and again, as the
  // two pages need.
  ui_repaint(w);
}

// The widget's value is the list mode its button stands for, set when the button is bound; the
// lamp is lit while that mode is active.
void flight_weapon_mode_button_paint(Widget* w) { flight_paint_lamp_lit(w, g_weapon_list_mode == (int16_t)w->value); }

namespace {

// A slot button: the launcher of its slot, lit while it is the selected one.
void paint_slot_button(Widget* w) {
  // The slot number travels in the widget's value. One outside 0 to 3 is treated as an empty slot:
  // a dark lamp with no text. The text counts from 1, so slot 0 reads "1".
  const int32_t i = (int32_t)w->value;
  const Launcher* l = i >= 0 && i < 4 ? g_weapon_slots[i] : nullptr;
  char text[HUD_TEXT] = "";
  if (l)
    std::snprintf(text, sizeof text, "%d %s %s", (int)(i + 1), g_weapon_sector_names[l->direction & 0xF], kind_name(l));
  flight_paint_lamp(w, l && l == selected() ? 255 : 0, text);
  ui_repaint(w);
}

// The small schematic of the guns and turrets (the ship-systems screen's group of filter
// 16), in drawing targets of its own for the paint.
void paint_schematic(Widget* w) {
  view3d_create_targets(w);
  sysview_draw_small(w);
  view3d_release_targets(w);
  // The targets have just been released, so the shared pointers are cleared to keep later drawing
  // from using them.
  g_view_colour_target = g_view_depth_target = nullptr;
  ui_repaint(w);
}

void paint_link_lamp(Widget* w) {
  // A widget with a picture needs no lamp, because the tick has already swapped in the lit or the
  // dark one; otherwise the lamp is drawn from the state the tick stored.
  if (w->picture)
    ui_paint_picture(w);
  else
    flight_paint_lamp(w, w->state, nullptr);
}

}  // namespace

// Each lookup whose widget is changed here is tested first, so a layout may leave such widgets
// out. Where a binding is followed by an assignment to the same field, the assignment is the one
// that stays.
void flight_screen_weapons_bind() {
  flight_bind_button("fw_leave", flight_weapons_leave);
  flight_bind_button("fw_cockpit", flight_return_to_cockpit);
  flight_bind_button("fw_nav", flight_show_nav_screen);
  flight_bind_view(ui_widget_named("fw_view"), &g_main_camera);
  if (Widget* v = ui_widget_named("fw_weapon_view")) {
    flight_bind_view(v, &g_target_camera);
    // Set after flight_bind_view so that this paint, with the overlay, is the one in force.
    v->paint = ui_paint_3d_view_overlay;
  }
  if (Widget* w = ui_widget_named("fw_slots")) w->paint = flight_weapon_slots_paint;
  for (int i = 0; i < 4; i++) {
    char name[16];
    std::snprintf(name, sizeof name, "fw_slot%d", i);
    if (Widget* w = flight_bind_select(name, flight_weapon_slot_click)) {
      w->value = (float)i;
      w->paint = paint_slot_button;
    }
  }
  if (Widget* w = flight_bind_select("fw_guns", player_weapon_next)) {
    w->paint = flight_weapon_mode_button_paint;
    // This value and the 1 of the guided button are compared with g_weapon_list_mode by the paint,
    // so they must match its numbering.
    w->value = 0;
  }
  if (Widget* w = flight_bind_select("fw_guided", player_guided_next)) {
    w->paint = flight_weapon_mode_button_paint;
    w->value = 1;
  }
  flight_bind_button("fw_link", player_weapons_toggle_link);
  if (Widget* w = flight_bind_tick("fw_link_lamp", flight_weapon_link_lamp)) w->paint = paint_link_lamp;
  flight_bind_button("fw_fire", player_weapon_fire);
  if (Widget* w = flight_bind_select("fw_retarget", turrets_retarget_all)) w->paint = hud_paint_corner_button;
  flight_bind_tick("fw_charge", flight_gauge_weapon_charge);
  flight_bind_tick("fw_load", flight_gauge_weapon_load);
  flight_bind_tick("fw_ammo", flight_gauge_weapon_ammo);
  if (Widget* w = flight_bind_tick("fw_target", flight_weapons_target_tick)) {
    w->on_drop = flight_weapons_target_click;
    // The flag goes together with on_drop: the field takes a contact dragged onto it as the new
    // target.
    w->flags |= WIDGET_DROP_TARGET;
    w->paint = ui_paint_game_value_text;  // the target's pilot
  }
  if (Widget* w = flight_bind_tick("fw_system", flight_gauge_weapon_system)) w->paint = ui_paint_level_bar_e;
  flight_bind_tick("fw_label", flight_weapon_label_paint);
  if (Widget* w = flight_bind_tick("fw_hud_label", flight_weapon_picture_tick)) w->paint = flight_paint_icon;
  flight_bind_button("fw_option", player_weapon_view_option_toggle);
  flight_bind_button("fw_aim", player_aim_toggle);
  if (Widget* w = flight_bind_tick("fw_option_text", flight_weapon_option_text_tick)) w->paint = flight_paint_icon;
  if (Widget* w = flight_bind_tick("fw_fire_mode", flight_weapon_fire_mode_text_tick)) w->paint = flight_paint_icon;
  for (int16_t i = 0; i < CONTACT_ROWS; i++) {
    flight_bind_contact_row("fw_row", i);
    char name[16];
    std::snprintf(name, sizeof name, "fw_row%d", (int)i);
    // The row was bound by prefix and index, so it is looked up again by its full name, such as
    // "fw_row0", to add the flag.
    if (Widget* w = ui_widget_named(name)) w->flags |= WIDGET_HIDE_UNDER_COMMS;
  }
  if (Widget* w = flight_bind_tick("fw_scroll", flight_contact_scroll_tick)) w->paint = hud_paint_picture;
  if (Widget* w = flight_bind_tick("fw_panel", flight_target_timer)) w->paint = hud_paint_object_panel_cell;
  // The command takes no widget, so a small lambda adapts it to the click signature; the sort
  // button does the same.
  if (Widget* w = flight_bind_button("fw_kinds", [](Widget*) { flight_cmd_display_mode_cycle(); }))
    w->tick = flight_contact_mode_icon_tick;
  if (Widget* w = flight_bind_button("fw_sort", [](Widget*) { flight_cmd_contact_sort_cycle(); }))
    w->tick = flight_sort_mode_icon_tick;
  flight_bind_radar_view(flight_bind_paint("fw_radar", ui_paint_object_preview), &g_radar_view_b, g_hud_radar_b);
  if (Widget* w = flight_bind_paint("fw_schematic", paint_schematic)) w->flags |= WIDGET_HIDE_UNDER_COMMS;
  flight_bind_tick("fw_mouse_dx", flight_gauge_mouse_dx);
  flight_bind_tick("fw_mouse_dy", flight_gauge_mouse_dy);
}
