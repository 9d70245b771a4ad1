// The player's wingman orders: an order 1..8 becomes a goal of the wingman (one slot found
// or added under a fixed name, a constant condition, the order's behaviour, selected at
// once), after the wingman has acknowledged it in the event log. An order that needs a
// target the player has not chosen is refused with a reply that says so. The list itself
// (g_wingmen, wing_add, wing_prune) is combat/groups.h.
#pragma once

#include <cstddef>
#include <cstdint>

struct WorldObject;

// One row per order 1..8: the reply text and what the order needs of the player's targets.
struct WingOrderRow {
  int16_t text;          // wing_text number of the reply
  uint8_t needs_second;  // the player's second target
  uint8_t needs_target;  // the player's target
  uint8_t names_target;  // the reply names it
};
constexpr int16_t WING_ORDERS = 8;
extern const WingOrderRow k_wing_orders[WING_ORDERS];
// The replies by number: the mission's text table (load_text_slot) where it has the slot,
// else the game's own: 15 no second target, 16 no target, 20 standing by, 21 to 28 the
// rows'; "" for a number without either.
const char* wing_text(int16_t n);
// The word a reply uses for a named object without a pilot.
extern const char* const k_wing_unnamed;
// The wingman-order goal slot's name.
extern const char* const k_wing_slot_name;
// Fills out (always terminated) from text: the first "%s" becomes a, the second b (null
// names read ""); every other "%" sequence is copied as it stands, so a text from data
// can never make the formatter read an argument it was not given.
void wing_format(char* out, size_t size, const char* text, const char* a, const char* b);

// The reply to an order goes to the event log; false when it is refused (a target the
// order needs is missing), the wingman has no pilot, or the order is outside 1..8.
bool wing_acknowledge(WorldObject* player, WorldObject* wingman, int16_t order);
// The goal slot the order took, or -1 when it was refused.
int16_t wing_order(WorldObject* player, WorldObject* wingman, int16_t order);
// Every listed wingman whose flight computer works and who takes group orders.
void wing_order_all(WorldObject* player, int16_t order);
// The next usable wingman after the rotation index.
void wing_order_next(WorldObject* player, int16_t order);
// Every listed wingman (the key commands); a repeated docking order skips those already
// docking.
void wing_order_all_once(WorldObject* player, int16_t order);
// Every listed wingman reports on its last order; one never ordered stands by.
void wing_report_all(WorldObject* player);
