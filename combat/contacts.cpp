/*
 * Keeps the player's contact table, a fixed array of sensed objects, and turns it into the sorted,
 * scrolled list shown by the row widgets. contacts_refresh drives the work: when due, it walks the
 * world's objects, lets contacts_classify_object claim or drop an entry for each listable one,
 * then has contacts_build_list order the entries of the displayed kind. Entries stay where they
 * are in the table; the list and the current contact are pointers into it. The selection functions
 * step through the list built last, so it must match the displayed kind before they search it. The
 * target pickers at the end read the table itself, using the distances stored by the last refresh.
 */
#include "combat/contacts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/behave.h"
#include "ai/pilot.h"
#include "app/app.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "ui/widget.h"
#include "world/coll.h"
#include "world/hooks.h"
#include "world/msg.h"
#include "world/part.h"
#include "world/readouts.h"
#include "world/step.h"
#include "world/weapons.h"

ContactEntry g_contacts[CONTACTS_MAX];
// One slot more than the table, so that a full list still ends in a null; the loops over the list
// stop at the first null.
ContactEntry* g_contact_list[CONTACTS_MAX + 1];
int32_t g_contact_mode;
int16_t g_contact_sort_mode = 1;
int32_t g_contact_filter;
// Everything; craft and missiles; armed objects.
const uint32_t g_contact_filter_masks[CONTACT_FILTERS] = {0xFFFFFFFFu, 0x14u, 0x8000u};
int32_t g_contact_period = CONTACT_PERIOD, g_contact_next_refresh;
uint8_t g_contacts_refreshed;
int16_t g_contact_listed, g_contact_rows, g_contacts_updated;
int16_t g_contact_kind_counts[8];
ContactEntry* g_current_contact;
ContactEntry* g_previous_contact;
// Row 99 means the current contact is not in the list that was built.
int16_t g_contact_current_row = 99, g_contact_scroll;
// Works for one due refresh: contacts_refresh clears it at the end of its pass.
uint8_t g_contact_auto_select;
uint8_t g_show_planet_markers;
float g_contact_range = 5.0e6f;
uint32_t g_label_filter;
// Worked out afresh for each object by contacts_classify_object; it holds the value of the last
// object classified.
float g_contact_flash_range;
// Share of the sensing range within which a piloted object is identified, by the pilot's side: at
// a range of 10000, side 1 is identified nearer than 6000 and the other sides nearer than 5000.
const float g_contact_side_range[7] = {0.5f, 0.6f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
const float g_contact_side_bias[7] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
float g_contact_signal_factor = 1.0e8f;
int16_t g_threat_count;
Widget* g_contact_row_widgets[CONTACT_ROWS];
ClipRect g_target_box;
uint8_t g_target_box_moving;

WorldObject* g_picked_target;
WorldObject* g_key_target;
CollisionBox* g_subsys_selected_box;

namespace {

// A null object or one without a controller has no role bits, so callers can test masks without
// checking first.
uint32_t role_of(const WorldObject* o) { return o && o->controller ? o->controller->role_bits : 0; }
// A side outside 0 to 6 uses entry 0, which keeps the reads of the two side tables in bounds.
int16_t side_index(int16_t side) { return side >= 0 && side < 7 ? side : 0; }

// The position of the entry in the sorted list, -1 when absent.
int32_t list_position(const ContactEntry* c) {
  if (!c) return -1;
  for (int32_t i = 0; i < CONTACTS_MAX && g_contact_list[i]; i++)
    if (g_contact_list[i] == c) return i;
  return -1;
}

// The scroll follows the current row (step 5 of the build).
void scroll_follow() {
  // Moves the window by the least that brings the current row into view. If CONTACT_ROWS were 10,
  // row 12 with the scroll at 0 would give 12 - 9 = 3, so rows 3 to 12 show.
  if (g_contact_current_row < g_contact_scroll)
    g_contact_scroll = g_contact_current_row;
  else if (g_contact_current_row >= g_contact_scroll + CONTACT_ROWS)
    g_contact_scroll = (int16_t)(g_contact_current_row - (CONTACT_ROWS - 1));
}

void target_box_moves() {
  g_target_box = g_view_rect_target;
  g_target_box_moving = 255;
}

// The threat sort's key of one entry: a piloted object by its maximum hull raised by its
// side's bias, anything else by its radius. One key per entry keeps the order a strict weak
// ordering; pairwise shares of two entries (and 0 / 0 for two empty hulls) would not be.
float threat_key(const ContactEntry* c) {
  // An entry without an object or body gets key 0. A negative maximum hull is raised to 0 as well,
  // so a bias cannot push it below the empty ones.
  const WorldObject* o = c->object;
  if (!o || !o->body) return 0.0f;
  if (const AiPilot* p = o->body->pilot)
    return (float)std::max(p->max_hull, 0) * (1.0f + g_contact_side_bias[side_index(p->side)]);
  return o->body->radius;
}
// Prefers the live speed; the speed stored at the last refresh serves when the object or its body
// is gone.
float speed_of(const ContactEntry* c) { return c->object && c->object->body ? c->object->body->speed : c->speed; }

// Does no refresh itself: it makes the next call of contacts_refresh pass its time test.
void refresh_now() { g_contact_next_refresh = g_time_ticks; }

}  // namespace

// Zeroed flags mark each entry as free. The filter, the ranges, the marker options and the row
// widgets are settings of the display and keep their values.
void contacts_reset() {
  std::memset(g_contacts, 0, sizeof g_contacts);
  std::memset(g_contact_list, 0, sizeof g_contact_list);
  g_contact_mode = 0;
  g_contact_sort_mode = 1;
  g_contact_period = CONTACT_PERIOD;
  g_contact_next_refresh = g_time_ticks;
  g_contacts_refreshed = 0;
  g_current_contact = g_previous_contact = nullptr;
  g_contact_listed = g_contact_rows = g_contacts_updated = 0;
  g_contact_current_row = 99;
  g_contact_scroll = 0;
  g_threat_count = 0;
  std::memset(g_threat_objects, 0, sizeof g_threat_objects);
  g_guided_count = 0;
  g_picked_target = g_key_target = nullptr;
  g_subsys_selected_box = nullptr;
  g_subsys_box = 0;
  g_subsys_aim = 0;
}

void contacts_refresh_now() { refresh_now(); }

// The order of the tests decides for an object with several role bits: the first match wins, so a
// craft that is also a named body is listed as a craft. The result is -1 for an object that is
// null, has no flags or has none of these roles.
int16_t contacts_kind_of(const WorldObject* obj) {
  if (!obj || obj->flags == 0) return -1;
  const uint32_t r = role_of(obj);
  if (r & ROLE_CRAFT) return CONTACT_KIND_CRAFT;
  if (r & ROLE_MISSILE) return CONTACT_KIND_MISSILE;
  if (r & ROLE_UNCOUNTED) return CONTACT_KIND_CRAFT;
  if (r & ROLE_AUTO_TARGET) return CONTACT_KIND_AUTO;
  if (r & ROLE_NAMED_BODY) return CONTACT_KIND_BODY;
  if (r & ROLE_JUMP_POINT) return CONTACT_KIND_JUMP_POINT;
  return -1;
}

uint8_t contacts_find_contact(const WorldObject* obj) {
  for (const ContactEntry& c : g_contacts)
    if ((c.flags & CONTACT_IN_USE) && c.object == obj) return 255;
  return 0;
}

// Gives the object's own entry or the first free one. The result is null for a null, controlled or
// hidden object and when the table is full, so callers must check it.
ContactEntry* contacts_claim_contact(int16_t kind, WorldObject* obj) {
  if (!obj || obj == g_controlled_object) return nullptr;
  if (obj->controller && (obj->controller->flags & CTRL_HIDDEN)) return nullptr;
  ContactEntry* c = nullptr;
  // The whole table is searched for the object before a free entry is taken; a free slot may lie
  // ahead of its entry, and taking that one would list the object twice.
  for (ContactEntry& e : g_contacts)
    if ((e.flags & CONTACT_IN_USE) && e.object == obj) {
      c = &e;
      break;
    }
  if (!c)
    for (ContactEntry& e : g_contacts)
      if (!(e.flags & CONTACT_IN_USE)) {
        c = &e;
        break;
      }
  if (!c) return nullptr;
  c->kind = kind;
  if (c->object != obj) {
    c->highlight = 0;
    // The real class bits come later, from contacts_classify_object once the object is near enough
    // or from contacts_flash_contact.
    c->class_bits = CONTACT_CLASS_UNKNOWN;
    c->flags = CONTACT_IN_USE;
    c->object = obj;
  }
  return c;
}

void contacts_forget_object(WorldObject* obj) {
  bool found = false;
  for (ContactEntry& c : g_contacts) {
    if (!(c.flags & CONTACT_IN_USE) || c.object != obj) continue;
    // Remembered so that the delayed destroy message goes out only for an object that had an
    // entry; this function is also called for objects that were not listed.
    found = true;
    c.flags = 0;
    c.object = nullptr;
    // The current contact points into the table, so it must go with the entry or it would name a
    // freed one.
    if (g_current_contact == &c) g_current_contact = nullptr;
  }
  // A counted object that drops out of the sensor picture is removed a little later.
  if (found && obj && (obj->flags & OBJ_COUNTED) && obj->mailbox)
    msg_post(obj->mailbox, obj->mailbox, CONTACT_DROP_DELAY, MSG_DESTROY, 0, nullptr);
  refresh_now();
}

// Identifies a listed object whatever its distance. The highlight starts only when the class bits
// change, so repeated calls do not restart it.
void contacts_flash_contact(WorldObject* obj) {
  for (ContactEntry& c : g_contacts) {
    if (!(c.flags & CONTACT_IN_USE) || c.object != obj) continue;
    const uint32_t bits = role_of(obj) & CONTACT_CLASS_MASK;
    if (c.class_bits != bits) {
      c.class_bits = bits;
      c.highlight = CONTACT_HIGHLIGHT_TICKS;
    }
    return;
  }
}

void contacts_note_threat(WorldObject* obj, float distance) {
  // The two threat arrays share one index, and the count stops at CONTACT_THREATS, which keeps the
  // writes in bounds.
  if (g_threat_count < CONTACT_THREATS) {
    g_threat_objects[g_threat_count] = obj;
    g_threat_distances[g_threat_count] = distance;
    g_threat_count++;
    return;
  }
  for (int i = 0; i < CONTACT_THREATS; i++)
    if (g_threat_distances[i] > distance) {
      g_threat_objects[i] = obj;
      g_threat_distances[i] = distance;
      return;
    }
}

// Decides whether one object is sensed now. The paths that reject it call contacts_forget_object,
// so a contact that goes out of range or fails the filter loses its entry in the same pass.
void contacts_classify_object(int16_t k, WorldObject* o) {
  WorldObject* c = g_controlled_object;
  if (!o || !o->body || !c || !c->body) return;
  // An object the player has taken control of may still have an entry from before; it is dropped
  // here.
  if (o == c) {
    contacts_forget_object(o);
    return;
  }
  const uint32_t role = role_of(o);
  float range = o->body->radius * CONTACT_K_RANGE;
  // A body too small for a useful range of its own is given the fixed far range instead of the
  // minimum.
  if (range < CONTACT_K_RANGE_MIN) range = CONTACT_FAR_RANGE;
  Vec3 diff{o->body->matrix.m[12] - c->body->matrix.m[12], o->body->matrix.m[13] - c->body->matrix.m[13],
            o->body->matrix.m[14] - c->body->matrix.m[14]};
  const float d = vec3_approx_length(&diff);
  g_contact_flash_range = range * CONTACT_K_FLASH;
  // The pilot's side share replaces the general CONTACT_K_FLASH share set just before.
  if (const AiPilot* p = o->body->pilot) g_contact_flash_range = g_contact_side_range[side_index(p->side)] * range;
  float signal = 0.0f;
  // Named bodies and jump points skip the filter and the signal test; bodies have their own test
  // below.
  if (k != CONTACT_KIND_BODY && k != CONTACT_KIND_JUMP_POINT) {
    // A filter index outside the table falls back to the first mask, which passes an object with
    // any role bit.
    const int32_t f = g_contact_filter >= 0 && g_contact_filter < CONTACT_FILTERS ? g_contact_filter : 0;
    if (!(role & g_contact_filter_masks[f])) {
      contacts_forget_object(o);
      return;
    }
    // Engine power falls with the square of the distance: level 1 at distance 1000 with the factor
    // 1.0e8 gives 1.0e8 / 1.0e6 = 100, a signal of log10(100) = 2. Distance 0 gives power 0
    // instead of a division by zero.
    const float p = d > 0.0f ? o->body->engine_level * g_contact_signal_factor / (d * d) : 0.0f;
    signal = p < CONTACT_K_POWER ? 0.0f : std::log10(p);
    // Being in range or having a strong enough signal is sufficient by itself, so a loud engine
    // keeps an object listed beyond its range.
    if (!g_show_planet_markers && d > range && signal <= CONTACT_K_SIGNAL) {
      contacts_forget_object(o);
      return;
    }
  }
  if (k == CONTACT_KIND_BODY) {
    const bool planet = (role & ROLE_PLANET) != 0;
    // With the markers off, planets are dropped at any distance and other bodies beyond
    // g_contact_range. The second test works with the markers on too: while bit 0x10 of the label
    // filter is clear, large bodies that are not planets are dropped.
    if ((!g_show_planet_markers && (d > g_contact_range || planet)) ||
        (!(g_label_filter & 0x10) && !planet && o->body->radius >= CONTACT_K_BIG)) {
      contacts_forget_object(o);
      return;
    }
  }
  // Counted before the claim, so the count includes objects that find the table full.
  if (k >= 0 && k < 8) g_contact_kind_counts[k]++;
  ContactEntry* e = contacts_claim_contact(k, o);
  if (!e) return;
  if (e->kind == g_contact_mode) {
    g_contact_listed++;
    // With auto select on, the craft's own target replaces the current contact; otherwise its
    // second target is used, and only while nothing is current.
    if (g_contact_auto_select) {
      if (o == c->body->target) g_current_contact = e;
    } else if (!g_current_contact && o == c->body->second_target) {
      g_current_contact = e;
    }
  }
  const uint32_t bits = role & CONTACT_CLASS_MASK;
  // The markers identify a contact at any distance and without a highlight; otherwise it must come
  // within the flash range, and the highlight starts once per change of class.
  if (g_show_planet_markers) {
    e->class_bits = bits;
  } else if (d < g_contact_flash_range && e->class_bits != bits) {
    e->class_bits = bits;
    e->highlight = CONTACT_HIGHLIGHT_TICKS;
  }
  g_contacts_updated++;
  e->distance = d;
  e->speed = o->body->speed;
  e->signal = signal;
  // A missile counts as a threat when the controlled object is its target.
  if ((role & ROLE_MISSILE) && !(o->flags & OBJ_RESPAWN) && o->body->target == c) contacts_note_threat(o, d);
}

// Negative means that the first entry comes first. Keys are compared highest first, so distances
// are negated: 200 and 500 become -200 and -500, and the nearer contact leads.
int32_t contacts_compare_contacts(ContactEntry** pa, ContactEntry** pb) {
  const ContactEntry* a = *pa;
  const ContactEntry* b = *pb;
  // Bodies are sorted by distance whatever sort mode is chosen.
  const int32_t mode = g_contact_mode == CONTACT_KIND_BODY ? 1 : g_contact_sort_mode;
  float ka, kb;
  if (mode == 1) {
    // Ascending distance.
    ka = -a->distance;
    kb = -b->distance;
  } else if (mode == 2) {
    ka = threat_key(a);
    kb = threat_key(b);
    if (ka == kb) {
      ka = speed_of(a);
      kb = speed_of(b);
    }
  } else {
    return 0;
  }
  // Higher keys first; NaN keys (a broken float) count as the lowest.
  const bool na = std::isnan(ka), nb = std::isnan(kb);
  // A NaN compares false with everything and would seem equal to every key, which breaks the
  // consistent order that std::stable_sort requires.
  if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
  return ka > kb ? -1 : (ka < kb ? 1 : 0);
}

void contacts_build_list() {
  // 1.
  if (g_contact_scroll > g_contact_listed - CONTACT_ROWS) g_contact_scroll = (int16_t)(g_contact_listed - CONTACT_ROWS);
  // Must follow the upper limit: with fewer contacts than rows that limit is negative, and zero
  // has to win.
  if (g_contact_scroll < 0) g_contact_scroll = 0;
  // 2.
  g_contact_rows = 0;
  int32_t n = 0;
  for (ContactEntry& e : g_contacts) {
    e.flags &= (uint16_t)~CONTACT_LISTED;
    if ((e.flags & CONTACT_IN_USE) && e.kind == g_contact_mode && n < CONTACTS_MAX) {
      e.flags |= CONTACT_LISTED;
      g_contact_list[n++] = &e;
      // Counts the rows that have a contact, so it stops at CONTACT_ROWS while the list goes on.
      if (g_contact_rows < CONTACT_ROWS) g_contact_rows++;
    }
  }
  // 3: equal keys keep their table order, so a build gives the same list every time.
  const int32_t mode = g_contact_mode == CONTACT_KIND_BODY ? 1 : g_contact_sort_mode;
  if ((mode == 1 || mode == 2) && n > 1)
    std::stable_sort(g_contact_list, g_contact_list + n,
                     [](ContactEntry* a, ContactEntry* b) { return contacts_compare_contacts(&a, &b) < 0; });
  // 4.
  g_contact_current_row = 99;
  for (int32_t i = 0; i < n; i++) {
    g_contact_list[i]->row = (int16_t)i;
    if (g_contact_list[i] == g_current_contact) g_contact_current_row = (int16_t)i;
  }
  // Clears the pointers left from a longer list and sets the closing null, including the extra
  // slot when the table is full.
  for (int32_t i = n; i <= CONTACTS_MAX; i++) g_contact_list[i] = nullptr;
  for (int32_t m = n; m < CONTACT_ROWS; m++)
    if (g_contact_row_widgets[m]) ui_invalidate_overlapping(g_contact_row_widgets[m]);
  // 5, 6.
  if (g_current_contact) {
    scroll_follow();
  } else {
    // An empty list leaves no current contact; going on would mark row 0 as current with nothing
    // in it.
    if (n == 0) return;
    g_contact_scroll = 0;
    g_current_contact = g_contact_list[0];
    g_contact_current_row = 0;
  }
  // 7.
  for (int32_t m = 0; m < n && m < CONTACT_ROWS; m++) {
    Widget* w = g_contact_row_widgets[m];
    if (!w) continue;
    // The widget's value is its place in the window, so value 2 with the scroll at 3 shows list
    // position 5.
    const int32_t at = g_contact_scroll + (int32_t)w->value;
    w->user = at >= 0 && at < n ? reinterpret_cast<intptr_t>(g_contact_list[at]) : 0;
    ui_invalidate_with_children(w);
  }
}

// The highlights count down on every call by the frame's ticks, while the rest waits for its time.
// A highlight stops once it is below zero.
void contacts_refresh() {
  // 1.
  for (ContactEntry& e : g_contacts)
    if ((e.flags & CONTACT_IN_USE) && e.highlight >= 0) e.highlight = (int16_t)(e.highlight - g_frame_ticks);
  // Stays 0 unless this call gets past the time test, so it tells others whether the contacts were
  // renewed.
  g_contacts_refreshed = 0;
  // 2.
  if (g_time_ticks < g_contact_next_refresh) return;
  g_contact_next_refresh = g_time_ticks + g_contact_period;
  // 3.
  for (int i = 0; i < CONTACT_THREATS; i++) {
    g_threat_distances[i] = CONTACT_NO_THREAT;
    g_threat_objects[i] = nullptr;
  }
  g_threat_count = 0;
  g_contacts_refreshed = 255;
  g_contacts_updated = g_contact_listed = 0;
  // Done before the walk, so that the choice of a new current contact is not blocked by one whose
  // object has been freed.
  if (g_current_contact && (!g_current_contact->object || !(g_current_contact->object->flags & OBJ_IN_USE)))
    g_current_contact = nullptr;
  std::memset(g_contact_kind_counts, 0, sizeof g_contact_kind_counts);
  // 4: without a controlled object there is nothing to measure from; the table stays.
  if (g_controlled_object && g_controlled_object->body) {
    // The object list is a ring with g_world_objects as its head, so reaching the head again ends
    // the walk.
    for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects;) {
      WorldObject* next = o->next;  // the classification never unlinks, but stay safe
      const int16_t k = contacts_kind_of(o);
      if (k >= 0) contacts_classify_object(k, o);
      o = next;
    }
  } else {
    // The listed count was zeroed above and limits the scroll in contacts_build_list, so it is
    // counted again from the entries that remain.
    for (const ContactEntry& e : g_contacts)
      if ((e.flags & CONTACT_IN_USE) && e.kind == g_contact_mode) g_contact_listed++;
  }
  // 5.
  contacts_build_list();
  // 6.
  if (g_current_contact != g_previous_contact) {
    g_previous_contact = g_current_contact;
    if (g_current_contact && g_current_contact->link) g_current_contact->link->maximum = 0.0f;
  }
  // 7.
  g_contact_auto_select = 0;
}

// Switches the displayed kind to suit the object's role, makes it the current contact if it is
// listed and returns the scroll. The role tests run in order and a later one overrides, so a named
// body wins over the other roles.
int16_t contacts_select_target(WorldObject* obj) {
  if (!obj) return 0;
  const uint32_t r = role_of(obj);
  int32_t mode = g_contact_mode;
  if (r & ROLE_CRAFT) mode = 0;
  if (r & (ROLE_MISSILE | ROLE_PROJECTILE)) mode = 1;
  if (r & ROLE_NAMED_BODY) mode = 7;
  if (mode != g_contact_mode) {
    g_contact_mode = mode;
    // The time must be brought forward first, or contacts_refresh could return early and the
    // search below would run over the list of the old kind.
    refresh_now();
    contacts_refresh();
  }
  for (int32_t i = 0; i < CONTACTS_MAX && g_contact_list[i]; i++) {
    if (g_contact_list[i]->object != obj) continue;
    g_current_contact = g_contact_list[i];
    refresh_now();
    target_box_moves();
    g_contact_current_row = (int16_t)i;
    break;
  }
  scroll_follow();
  return g_contact_scroll;
}

namespace {
void step_current(int32_t delta) {
  const int32_t at = list_position(g_current_contact);
  // A current contact that is absent from the list has no neighbours, so the step does nothing.
  if (at < 0) return;
  int32_t next = at + delta;
  // The step wraps at both ends: with three listed, +1 from position 2 goes to 0 and -1 from
  // position 0 goes to 2.
  if (delta > 0 && next >= g_contact_listed) next = 0;
  if (delta < 0 && next < 0) next = g_contact_listed - 1;
  // The listed count of the refresh may exceed the list that was built (a full table).
  if (next < 0 || next >= CONTACTS_MAX || !g_contact_list[next]) next = 0;
  g_current_contact = g_contact_list[next];
  g_contact_current_row = (int16_t)next;
  target_box_moves();
  scroll_follow();
  refresh_now();
}
}  // namespace

void contacts_target_next() { step_current(1); }
void contacts_target_prev() { step_current(-1); }

// The side bits the next-enemy step compares: those of sides 1 to 4 (0x780).
constexpr uint32_t NEXT_ENEMY_SIDES = (ROLE_SIDE_0 << 1) | (ROLE_SIDE_0 << 2) | (ROLE_SIDE_0 << 3) | (ROLE_SIDE_0 << 4);

// Steps until a contact's identified side bits differ from those of the controlled object. If none
// differs, the walk comes back to its starting contact, and that one becomes the target.
void contacts_target_next_enemy() {
  if (!g_current_contact) return;
  WorldObject* c = g_controlled_object;
  const uint32_t s = role_of(c) & NEXT_ENEMY_SIDES;
  ContactEntry* start = g_current_contact;
  // The fixed limit ends the walk even if the starting contact is not met again.
  for (int i = 0; i < 101; i++) {
    contacts_target_next();
    if (g_current_contact == start || (g_current_contact->class_bits & NEXT_ENEMY_SIDES) != s) break;
  }
  g_picked_target = g_current_contact->object;
  if (c && c->body) c->body->target = g_picked_target;
  refresh_now();
}

void contacts_clear_field(ContactEntry* c) {
  if (c) c->flags = 0;
}

// Later tests override earlier ones, so the order is a ranking: bits 0x80 and 0x800 together give
// 223, not 133.
uint8_t contacts_class_colour(uint32_t bits) {
  uint8_t c = CONTACT_COLOUR_NEUTRAL;
  if (bits & 0x80) c = 133;
  if (bits & 0x100) c = 64;
  if (bits & 0x600) c = 160;
  if (bits & 0x1000) c = 42;
  if (bits & 0x800) c = 223;
  return c;
}

// Either output pointer may be null. Without a current contact both outputs are left as they were.
bool contacts_current(WorldObject** object, uint8_t* colour) {
  if (!g_current_contact || !g_current_contact->object) return false;
  if (object) *object = g_current_contact->object;
  if (colour) {
    // The class colour of the identified bits.
    const uint8_t k = contacts_class_colour(g_current_contact->class_bits);
    *colour = g_contact_mode == CONTACT_KIND_BODY ? CONTACT_COLOUR_NEUTRAL : k;
  }
  return true;
}

// ---- The player's target selection ---------------------------------------------------------

CollisionBox* target_next_subsystem_box(WorldObject* target) {
  PartNode* root = target && target->controller ? target->controller->root : nullptr;
  CollisionBoxSet* set = root ? root->boxes : nullptr;
  if (!set || !set->boxes) return nullptr;
  CollisionBox* selected = g_subsys_selected_box;
  bool on_list = false;
  // Only the pointers are compared, so a selected box left from another target is not read before
  // it is known to be on this list.
  for (CollisionBox* b = set->boxes; b; b = b->next) on_list |= b == selected;
  if (!on_list) selected = nullptr;  // a box of another target: start at the first
  CollisionBox* b = selected ? selected->next : set->boxes;
  // Bounds the search should the chain of boxes not end or lead back to the start.
  for (int32_t guard = 0; guard < 65536; guard++) {
    if (!b) {
      // Having started at the first box, the search has now seen them all; only a start in the
      // middle needs to wrap.
      if (!selected) return nullptr;
      b = set->boxes;
    }
    if (b == selected) return nullptr;
    // The subsystem number is the nine bits from bit 8 up: flags 0x0500 give 5. Boxes with number
    // 0 are passed over.
    if ((b->flags >> 8) & 0x1FF) return b;
    b = b->next;
  }
  return nullptr;
}

// Returns the new subsystem number, or 0 when there is nothing to step to; the earlier selection
// and offset then stay.
int16_t target_cycle_subsystem(WorldObject* target) {
  if (!target) return 0;
  CollisionBox* b = target_next_subsystem_box(target);
  if (!b) return 0;
  g_subsys_selected_box = b;
  g_subsys_box = 255;
  g_subsys_offset = {(b->min[0] + b->max[0]) / TARGET_K_HALF, (b->min[1] + b->max[1]) / TARGET_K_HALF,
                     (b->min[2] + b->max[2]) / TARGET_K_HALF};
  return (int16_t)((b->flags >> 8) & 0x1FF);
}

void target_clear() {
  g_subsys_aim = 0;
  if (g_controlled_object && g_controlled_object->body) g_controlled_object->body->target = nullptr;
}

namespace {
// Tests the live role bits, not the identified class bits, so a contact not yet identified can be
// picked. An excluded bit outweighs a matching mask.
bool passes(const ContactEntry& c, uint32_t mask, uint32_t excluded) {
  if (!(c.flags & CONTACT_IN_USE) || !c.object) return false;
  const uint32_t r = role_of(c.object);
  return (r & mask) && !(r & excluded);
}
// The distances were measured from the controlled object at the last refresh, not from the object
// given to the callers below. On a tie the earlier table entry wins.
WorldObject* nearest(uint32_t mask, uint32_t excluded) {
  WorldObject* best = nullptr;
  float bound = 1.0e9f;
  for (const ContactEntry& c : g_contacts) {
    if (!passes(c, mask, excluded)) continue;
    const float d = c.distance / TARGET_K_CONTACT;
    if (d < bound) {
      bound = d;
      best = c.object;
    }
  }
  return best;
}
}  // namespace

// The craft bit is taken out of the mask, so being a craft is not enough to match; another bit of
// the enemy mask must be present.
WorldObject* target_nearest_enemy(WorldObject* obj) { return nearest(ai_enemy_mask(obj) & ~ROLE_CRAFT, 0x70); }

WorldObject* target_nearest_enemy_or_missile(WorldObject* obj) {
  // Bit 0x40, which target_nearest_enemy excludes, is accepted here.
  return nearest((ai_enemy_mask(obj) & ~ROLE_CRAFT) | 0x40, 0x24);
}

// Goes by table order, not by the sorted list, and leaves the selection unchanged. The result is
// null unless the current contact itself passes the test, as the search starts from it.
WorldObject* target_next_enemy(WorldObject* obj) {
  const uint32_t mask = ai_enemy_mask(obj) & ~ROLE_CRAFT;
  int32_t at = -1;
  for (int32_t i = 0; i < CONTACTS_MAX; i++)
    if (&g_contacts[i] == g_current_contact && passes(g_contacts[i], mask, 0x70)) at = i;
  if (at < 0) return nullptr;
  // Starting at 1 and stopping short of a full turn keeps the current contact from being returned
  // as its own successor.
  for (int32_t k = 1; k < CONTACTS_MAX; k++) {
    const ContactEntry& c = g_contacts[(at + k) % CONTACTS_MAX];
    if (passes(c, mask, 0x70)) return c.object;
  }
  return nullptr;
}

void contacts_register_hooks() {
  g_world_hooks.contacts_forget_object = contacts_forget_object;
  g_world_hooks.contacts_refresh = contacts_refresh;
  // A null object clears the picked target and the craft's target, while contacts_select_target
  // leaves the list and the current contact alone.
  g_world_hooks.target_select = [](WorldObject* o) {
    contacts_select_target(o);
    g_picked_target = o;
    if (g_controlled_object && g_controlled_object->body) g_controlled_object->body->target = o;
  };
  g_scene_hooks.current_contact_object = [] { return g_current_contact ? g_current_contact->object : nullptr; };
  g_ui_hooks.current_contact = [] { return reinterpret_cast<intptr_t>(g_current_contact); };
  g_scr_hooks.contacts_find_contact = [](WorldObject* o) { return (int32_t)contacts_find_contact(o); };
}
