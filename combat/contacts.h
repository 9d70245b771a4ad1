// The contact list: the player's sensor picture. A fixed table of 100 contacts that the
// world step refreshes every g_contact_period ticks from the world list (classified by
// kind, range, filter and signal), the sorted list of the contacts of the kind shown, the
// seven rows of the cockpit screens, the current target contact, the player's commands
// that step through the list, and the four nearest guided missiles that home on the
// controlled craft. Everything measures from g_controlled_object; while there is none the
// refresh classifies nothing and the table stays as it was.
#pragma once

#include <cstdint>

#include "gfx/picture.h"
#include "world/obj.h"
#include "world/step.h"

struct Widget;
struct CollisionBox;

enum ContactFlags : uint16_t {
  CONTACT_IN_USE = 0x1,
  CONTACT_LISTED = 0x4,  // listed by the last build
  CONTACT_TRAIL = 0x8,   // followed by a HUD trail
};

struct ContactEntry {
  Widget* link;       // the row widget that shows the entry
  int16_t row;        // position in the sorted list of the last build
  int16_t highlight;  // ticks left of the highlight after a class change
  WorldObject* object;
  uint16_t flags;  // ContactFlags
  int16_t kind;
  uint32_t class_bits;  // role bits & 0x1FFF as last identified; 0x400 when new
  float signal;         // log10 of the received power
  float distance;       // approximate distance from the controlled object
  float speed;
};

// Display kinds and the role bits that decide them.
enum ContactKind : int16_t {
  CONTACT_KIND_CRAFT = 0,
  CONTACT_KIND_MISSILE = 1,
  CONTACT_KIND_AUTO = 2,
  CONTACT_KIND_JUMP_POINT = 4,
  CONTACT_KIND_BODY = 7,
};
constexpr uint32_t CONTACT_CLASS_MASK = 0x1FFF;
constexpr uint32_t CONTACT_CLASS_UNKNOWN = 0x400;

constexpr int32_t CONTACTS_MAX = 100;
constexpr int32_t CONTACT_ROWS = 7;
constexpr int32_t CONTACT_THREATS = WORLD_THREATS;
constexpr int16_t CONTACT_HIGHLIGHT_TICKS = 150;
constexpr int32_t CONTACT_PERIOD = 50;
constexpr int32_t CONTACT_DROP_DELAY = 100;  // a counted object out of the picture ends this much later
constexpr int16_t CONTACT_SORT_MODES = 3;    // 0 none, 1 distance, 2 threat
constexpr int32_t CONTACT_FILTERS = 3;
// Design values of the classification and the threat sort.
constexpr float CONTACT_K_RANGE = 100.0f;        // range = radius x this
constexpr float CONTACT_K_RANGE_MIN = 50000.0f;  // below it the range is CONTACT_FAR_RANGE
constexpr float CONTACT_FAR_RANGE = 1.0e7f;
constexpr float CONTACT_K_FLASH = 0.5f;     // identification range of unpiloted objects
constexpr float CONTACT_K_POWER = 1.0e-6f;  // weaker signals read 0
constexpr float CONTACT_K_SIGNAL = 0.0f;    // out of range and this weak: not seen
constexpr float CONTACT_K_BIG = 50000.0f;   // named bodies this large need the label filter
constexpr float CONTACT_K_SHARE = 0.5f;
constexpr float CONTACT_NO_THREAT = 1.0e8f;
constexpr float TARGET_K_CONTACT = 1.0f;  // the nearest-enemy search's distance divisor
constexpr float TARGET_K_HALF = 2.0f;     // a subsystem box's centre: (min + max) / this

extern ContactEntry g_contacts[CONTACTS_MAX];
// The sorted list: one slot more than the table, so that a full list still ends with null.
extern ContactEntry* g_contact_list[CONTACTS_MAX + 1];
extern int32_t g_contact_mode;
extern int16_t g_contact_sort_mode;
extern int32_t g_contact_filter;
extern const uint32_t g_contact_filter_masks[CONTACT_FILTERS];
extern int32_t g_contact_period, g_contact_next_refresh;
extern uint8_t g_contacts_refreshed;
extern int16_t g_contact_listed, g_contact_rows, g_contacts_updated;
extern int16_t g_contact_kind_counts[8];
extern ContactEntry* g_current_contact;
extern ContactEntry* g_previous_contact;
extern int16_t g_contact_current_row, g_contact_scroll;
extern uint8_t g_contact_auto_select;
extern uint8_t g_show_planet_markers;
extern float g_contact_range;
extern uint32_t g_label_filter;
extern float g_contact_flash_range;
extern const float g_contact_side_range[7];
extern const float g_contact_side_bias[7];
extern float g_contact_signal_factor;
extern int16_t g_threat_count;
// The threats themselves are the world's g_threat_objects and g_threat_distances (world/step.h).
// The row widgets of the current in-flight screen (null where it has none); the screen's
// set-up fills them.
extern Widget* g_contact_row_widgets[CONTACT_ROWS];
extern ClipRect g_target_box;  // the HUD's target box starts from the view's target rectangle
extern uint8_t g_target_box_moving;

void contacts_reset();
void contacts_refresh();
void contacts_refresh_now();
uint8_t contacts_find_contact(const WorldObject* obj);
ContactEntry* contacts_claim_contact(int16_t kind, WorldObject* obj);
void contacts_forget_object(WorldObject* obj);
void contacts_flash_contact(WorldObject* obj);
void contacts_classify_object(int16_t kind, WorldObject* obj);
// The sort order: negative when a goes first, positive when b does, 0 when equal. It is a
// strict weak ordering in every mode (see contacts.cpp).
int32_t contacts_compare_contacts(ContactEntry** a, ContactEntry** b);
void contacts_build_list();
int16_t contacts_kind_of(const WorldObject* obj);
void contacts_note_threat(WorldObject* obj, float distance);
int16_t contacts_select_target(WorldObject* obj);
void contacts_target_next();
void contacts_target_prev();
void contacts_target_next_enemy();
void contacts_clear_field(ContactEntry* c);
// The colour of a side's class bits (of a contact or of an object's role bits), later
// rules winning: 97 for none of them, 133 for side 1 (0x80), 64 for side 2, 160 for sides
// 3 and 4, 42 for side 6, 223 for side 5.
constexpr uint8_t CONTACT_COLOUR_NEUTRAL = 97;
uint8_t contacts_class_colour(uint32_t bits);
// The class colour of the current contact for the HUD (97 while named bodies are shown);
// false when there is no current contact with an object.
bool contacts_current(WorldObject** object, uint8_t* colour);

// ---- The player's target selection over the list ---------------------------------------------
extern WorldObject* g_picked_target;
extern WorldObject* g_key_target;
// The selected subsystem's box of the target; the world's g_subsys_box says that one is
// chosen, and g_subsys_aim and g_subsys_offset are the world's too (world/weapons.h).
extern CollisionBox* g_subsys_selected_box;

CollisionBox* target_next_subsystem_box(WorldObject* target);
int16_t target_cycle_subsystem(WorldObject* target);
void target_clear();
WorldObject* target_nearest_enemy(WorldObject* obj);
WorldObject* target_next_enemy(WorldObject* obj);
WorldObject* target_nearest_enemy_or_missile(WorldObject* obj);

// The contact list's entries in the tables of the modules below it.
void contacts_register_hooks();
