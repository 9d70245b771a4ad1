// The player's wingman orders (see ai/wing.h).
#include "ai/wing.h"

#include <cstring>

#include "ai/beh.h"
#include "ai/beh_dock.h"
#include "ai/dock.h"
#include "ai/goals.h"
#include "ai/pilot.h"
#include "ai/tactic.h"
#include "combat/groups.h"
#include "script/commands.h"
#include "script/sym.h"
#include "world/hooks.h"

// Orders: 1 form on me, 2 attack my target, 3 guard my second target, 4 escort (or fly
// with) my second target, 5 hold position, 6 engage at will, 7 as you were, 8 dock.
const WingOrderRow k_wing_orders[WING_ORDERS] = {
    {21, 0, 0, 0}, {22, 0, 1, 1}, {23, 1, 0, 1}, {24, 1, 0, 1},
    {25, 0, 0, 0}, {26, 0, 0, 0}, {27, 0, 0, 0}, {28, 0, 0, 0},
};
const char* const k_wing_unnamed = "the target";
const char* const k_wing_slot_name = "wingman order";

namespace {

// The replies when the mission's text table has none in that slot.
struct WingText {
  int16_t n;
  const char* text;
};
constexpr WingText k_texts[] = {
    {15, "%s: I need a second target for that."},
    {16, "%s: I need a target for that."},
    {20, "%s: standing by."},
    {21, "%s: forming on you."},
    {22, "%s: attacking %s."},
    {23, "%s: guarding %s."},
    {24, "%s: flying with %s."},
    {25, "%s: holding position."},
    {26, "%s: engaging at will."},
    {27, "%s: as you were."},
    {28, "%s: going in to dock."},
};
constexpr int16_t WING_TEXT_NO_SECOND = 15;
constexpr int16_t WING_TEXT_NO_TARGET = 16;
constexpr int16_t WING_TEXT_STANDING_BY = 20;
constexpr int32_t WING_ORDER_WEIGHT = 100;
constexpr AiArg WING_ORDER_SCORE = 5;  // x the weight: 500, which the wingman's other goals must beat
// The same bits as TACTIC_MODE_PURSUE | TACTIC_MODE_DECIDE, so marking a leader also changes its
// tactic mode: from 0 it becomes 0x1400, which ai_choose_tactic handles as a pursuing mode, not as
// the lone 0x1000.
constexpr uint32_t BODY_LEADER_MARKS = 0x1400;
constexpr int32_t WING_REPLY_TICKS = 200;

const char* callsign(const WorldObject* obj) {
  const AiPilot* p = obj_pilot(obj);
  return p && p->name ? p->name : "";
}

// The screen keeps a reply's text while it shows it: each reply has a line of its own
// from a small ring, which outlasts the replies of one order to every wingman.
constexpr int32_t WING_REPLY_LINES = 2 * AI_WINGMEN;
// A line holds 159 characters and the terminator; wing_format cuts a longer reply.
char s_reply_lines[WING_REPLY_LINES][160];
int32_t s_reply_next;

// The hooks receive a pointer into the ring, not a temporary, so the text stands until the ring
// comes round to that line again. named may be null for replies that name nothing.
void log_reply(int16_t text, const WorldObject* wingman, const char* named) {
  char* line = s_reply_lines[s_reply_next];
  s_reply_next = (s_reply_next + 1) % WING_REPLY_LINES;
  wing_format(line, sizeof s_reply_lines[0], wing_text(text), callsign(wingman), named);
  if (g_world_hooks.log_text) g_world_hooks.log_text(g_mission_clock, line);
  // And on the comms line the player sees at once.
  if (g_world_hooks.ticker_post) g_world_hooks.ticker_post(line, WING_REPLY_TICKS);
}

// The test for group and rotation orders. wing_order_all_once and wing_report_all do without it,
// so they also reach a wingman whose flight computer is damaged.
bool usable(const WingmanEntry& e) {
  const AiPilot* p = obj_pilot(e.object);
  return p && !(p->damaged_bits & PILOT_DAMAGE_COMPUTER);
}

// Called only after wing_order has accepted, so a refused order leaves the previous one in place
// for wing_report_all.
void record(WingmanEntry& e, int16_t order) {
  e.last_order = order;
  e.order_time = g_mission_clock;
}

// A craft becomes the leader of a group that others form on.
void make_leader(WorldObject* leader) {
  if (AiPilot* p = obj_pilot(leader)) p->flags |= PILOT_LEADER;
  if (leader && leader->body) leader->body->flags |= BODY_LEADER_MARKS;
}

}  // namespace

const char* wing_text(int16_t n) {
  // The range test must come first because n indexes the table. A mission text replaces the
  // built-in one whole, so its own "%s" marks decide which names appear.
  if (n >= 0 && n < SCR_TEXT_SLOTS && g_scr_text_table[n]) return g_scr_text_table[n];
  for (const WingText& t : k_texts)
    if (t.n == n) return t.text;
  return "";
}

void wing_format(char* out, size_t size, const char* text, const char* a, const char* b) {
  if (!out || size == 0) return;
  const char* names[2] = {a ? a : "", b ? b : ""};
  int given = 0;
  size_t n = 0;
  // Keeps one byte free for the terminator and drops what does not fit: with size 6, "%s: ok" and
  // the name "Red" give "Red: ".
  auto put = [&](char ch) {
    if (n + 1 < size) out[n++] = ch;
  };
  for (const char* t = text ? text : ""; *t; t++) {
    // Names are copied without being scanned, so a "%s" inside a callsign stays literal. A third
    // "%s" in the text is copied as it stands.
    if (t[0] == '%' && t[1] == 's' && given < 2) {
      for (const char* s = names[given]; *s; s++) put(*s);
      given++;
      t++;
      continue;
    }
    put(*t);
  }
  out[n] = '\0';
}

// Only replies and changes no goal, which lets wing_order use it as its gate and wing_report_all
// use it to repeat an old order.
bool wing_acknowledge(WorldObject* player, WorldObject* wingman, int16_t order) {
  if (!obj_pilot(wingman) || order < 1 || order > WING_ORDERS) return false;
  const WingOrderRow& row = k_wing_orders[order - 1];
  // This returns before the target checks, so a row that needs a target must also set names_target
  // or its need is never tested.
  if (!row.names_target) {
    log_reply(row.text, wingman, nullptr);
    return true;
  }
  const Body* pb = player && player->body ? player->body : nullptr;
  WorldObject* named = nullptr;
  if (row.needs_second) {
    named = pb ? pb->second_target : nullptr;
    if (!named) {
      log_reply(WING_TEXT_NO_SECOND, wingman, nullptr);
      return false;
    }
  }
  if (row.needs_target) {
    named = pb ? pb->target : nullptr;
    if (!named) {
      log_reply(WING_TEXT_NO_TARGET, wingman, nullptr);
      return false;
    }
  }
  log_reply(row.text, wingman, obj_pilot(named) ? callsign(named) : k_wing_unnamed);
  return true;
}

int16_t wing_order(WorldObject* player, WorldObject* wingman, int16_t order) {
  // Comes before any change, so a refusal leaves the wingman's goals and docking alone. Passing it
  // also means that the wingman has a pilot and that order is a valid row.
  if (!wing_acknowledge(player, wingman, order)) return -1;
  AiPilot* p = obj_pilot(wingman);
  Body* wb = wingman->body;
  Body* pb = player && player->body ? player->body : nullptr;
  WorldObject* second = pb ? pb->second_target : nullptr;
  // Order 7 leaves docking as it is; all the others, a new docking order included, release it
  // first.
  if (order != 7) dock_release(wingman);
  const int16_t slot = ai_goal_find_or_add(p, k_wing_slot_name);
  if (slot < 0) return -1;
  ai_goal_set_condition(p, slot, 0, 0, 0, WING_ORDER_WEIGHT, ai_score_constant, WING_ORDER_SCORE, 0);
  p->goals[slot].score = WING_ORDER_WEIGHT;
  int32_t id = BEH_HOLD_STILL;
  switch (order) {
    case 1:
      id = BEH_FLY_WITH_LEADER;
      p->leader = player;
      if (const AiPilot* pp = obj_pilot(player)) p->group = pp->group;
      make_leader(player);
      break;
    case 2:
      id = BEH_WING_ESCORT;
      // The acknowledgement has already required a player target for this order, so the null
      // branch is not reached.
      wb->target = wb->second_target = pb ? pb->target : nullptr;
      break;
    case 3:
      id = BEH_GUARD_WARD;
      if (wingman->controller) ctrl_set_slot_object(wingman->controller, SLOT_WARD, second);
      break;
    case 4:
      // Only a craft with a pilot can be followed as a leader and lend its group; anything else is
      // pursued as the second target.
      if (const AiPilot* sp = obj_pilot(second)) {
        id = BEH_ESCORT_LEADER;
        p->leader = second;
        p->group = sp->group;
        make_leader(second);
      } else {
        id = BEH_PURSUE;
        wb->second_target = second;
      }
      break;
    case 5: id = BEH_HOLD_STILL; break;
    case 6:
      id = BEH_FIGHT_KEEP_TARGET;
      // Orders 6 and 8 do not require a second target; without one the wingman keeps its own.
      if (second) wb->second_target = second;
      // The old mode bits are cleared first because the mode is compared whole: adding 0x1000 to
      // 0x400 would give 0x1400, a pursuing mode, instead of the plain attack decision.
      wb->flags = (wb->flags & ~BODY_TACTIC_MODES) | TACTIC_MODE_DECIDE;
      break;
    case 7:
      // The slot is still selected below, but with weight 0 in place of the 100 set above.
      id = BEH_HOLD_STILL;
      // The order gives way at the next scoring.
      ai_goal_set_condition(p, slot, 0, 0, 0, 0, ai_score_constant, 0, 0);
      break;
    case 8:
      id = BEH_DOCK_OBJECT;
      if (second) wb->second_target = second;
      break;
    default: break;
  }
  ai_goal_set_behaviour(p, slot, id, 0, 0, 0);
  ai_goal_select(wingman, slot);
  return slot;
}

void wing_order_all(WorldObject* player, int16_t order) {
  wing_prune();
  for (WingmanEntry& e : g_wingmen) {
    if (!e.object || !e.group_orders || !usable(e)) continue;
    if (wing_order(player, e.object, order) >= 0) record(e, order);
  }
}

void wing_order_next(WorldObject* player, int16_t order) {
  wing_prune();
  // A negative index would make the remainder below negative and reach outside the list.
  if (g_wing_rotation < 0 || g_wing_rotation >= AI_WINGMEN) g_wing_rotation = 0;
  for (int32_t k = 1; k < AI_WINGMEN; k++) {
    WingmanEntry& e = g_wingmen[(g_wing_rotation + k) % AI_WINGMEN];
    if (!e.object || !usable(e)) continue;
    if (wing_order(player, e.object, order) >= 0) {
      record(e, order);
      g_wing_rotation = (g_wing_rotation + 1) % AI_WINGMEN;
    }
    // The first usable wingman ends the search even when it refuses, so a missing target brings
    // one refusal, not one from each wingman.
    return;
  }
}

void wing_order_all_once(WorldObject* player, int16_t order) {
  wing_prune();
  for (WingmanEntry& e : g_wingmen) {
    // Repeating order 8 would send a wingman that is already docking through dock_release again.
    if (!e.object || (order == 8 && e.last_order == 8)) continue;
    if (wing_order(player, e.object, order) > 0) record(e, order);
  }
}

void wing_report_all(WorldObject* player) {
  wing_prune();
  for (WingmanEntry& e : g_wingmen) {
    if (!e.object) continue;
    // A wingman never ordered has no order to report on.
    if (e.last_order < 1 || e.last_order > WING_ORDERS) {
      if (obj_pilot(e.object)) log_reply(WING_TEXT_STANDING_BY, e.object, nullptr);
      continue;
    }
    // The reply is built from the player's present targets, not those at the time of the order.
    wing_acknowledge(player, e.object, e.last_order);
  }
}
