// The object message handler: the message_fn of every world object with a mailbox. The
// message pass of the world step calls it; it drains the object's due messages and acts
// on each by its type (world/msg.h). Payloads are read by copying at most the receiver's
// record out of the queue, so a short or oversized payload can neither overrun the
// handler nor be trusted beyond what it holds (missing bytes read as 0). Payloads of
// "a number or a pointer" are one intptr_t.
#pragma once

#include <cstdint>

#include "math/vec.h"
#include "world/obj.h"

struct PartNode;

// The impact payload of MSG_HIT and MSG_COLLISION, passed to hit functions.
struct HitInfo {
  PartNode* part;  // the hit object's own part, or null
  Vec3 offset;     // the hitter's position relative to the hit object
  Vec3 hitter_velocity;
  int32_t damage;        // hit points taken by an unpiloted object (0 counts as 1)
  int32_t impact_value;  // the second damage figure of the damage code
  int32_t reserved;
  float hitter_mass;
  WorldObject* hitter;
};

// The payload of MSG_SPIN.
struct SpinRecord {
  Vec3 point;
  Vec3 velocity;
  float strength;
  int32_t reserved[2];
};

// The payload of MSG_RETARGET: missiles chasing b turn to a.
struct RetargetRecord {
  WorldObject* a;
  WorldObject* b;
};

// The contact functions a MSG_SET_CONTACT_CALLBACK may choose, by index: a message never
// carries a function address. Index 0 is the default contact; an index outside the
// table changes nothing.
constexpr intptr_t MSG_CONTACT_DEFAULT = 0;
constexpr intptr_t MSG_CONTACT_IMPACT_100 = 1;
constexpr intptr_t MSG_CONTACT_FUNCTIONS = 2;
ObjContactFn msg_contact_function(intptr_t index, bool* valid);

extern WorldObject* g_ai_ignored_object;  // MSG_SET_TARGET never aims at it (set by the AI)
extern int32_t g_ai_ignore_ticks;         // ticks left of the ignoring; the world step then clears it
// Options mission scripts set for the world's passes: the patrol flight's and the blast
// damage's (0 or 0xFF; 0xFF by default).
extern uint8_t g_patrol_option;
extern uint8_t g_blast_option;

void obj_message_handler(WorldObject* obj);
