// The timed message queue: world objects and widgets send each other messages through
// mailboxes. A message names its recipient and sender mailboxes, falls due at a game
// time in ticks, and carries a type and a payload of any size. All messages live in one
// 64 KB buffer of variable-length records kept in posting order; nothing is allocated
// per message.
//
// Payloads that hold "a number or a pointer" are pointer-wide: posters copy an intptr_t
// (or the pointer itself) and give its sizeof as the payload size, never a fixed 4.
#pragma once

#include <cstddef>
#include <cstdint>

// A mailbox key: the run's generation tag in the high 16 bits, the mailbox index
// (0..MSG_MAILBOXES - 1) in the low 16 bits. Key 0 (an owner without a mailbox) never
// names a mailbox because the tag is not 0; MSG_NO_MAILBOX is what a full table gives.
typedef uint32_t MailboxKey;

constexpr int32_t MSG_BUFFER_SIZE = 65536;
constexpr int32_t MSG_MAILBOXES = 1024;
constexpr uint16_t MSG_GENERATION = 0x5357;  // the fixed tag of every key of the run
constexpr MailboxKey MSG_NO_MAILBOX = 0xFFFFFFFFu;
constexpr int32_t MSG_DELETED = -1;  // recipient of a fetched or deleted record

// Message types (16-bit). Only the widget close message is handled outside the object
// message handler.
enum MessageType : int16_t {
  MSG_DESTROY = 0,
  MSG_MAKE_COLLIDABLE = 1,
  MSG_SET_CONTACT_CALLBACK = 2,
  MSG_SET_TARGET = 5,
  MSG_HIT = 6,
  MSG_COLLISION = 7,
  MSG_UNLINKED = 8,
  MSG_RELEASE_DOCKING = 9,
  MSG_LIFETIME_CHECK = 10,
  MSG_ENABLE_ATTACH_POINT = 11,
  MSG_COUPLE = 13,
  MSG_LINK_OBJECT = 14,
  MSG_JUMP_OUT = 15,
  MSG_JUMP_ARRIVE = 16,
  MSG_GROUP_UPDATE = 17,
  MSG_SHAKE = 18,
  MSG_SHAKE_END = 19,
  MSG_SPIN = 20,
  MSG_REPAIR_TICK = 21,
  MSG_HIGHLIGHT = 22,
  MSG_HIGHLIGHT_END = 23,
  MSG_LEADER_DIED = 24,
  MSG_RETARGET = 25,
  MSG_ENABLE_ATTACH_POINT_CLEAR = 26,
  MSG_WIDGET_CLOSE = 27,  // no payload: posted to a widget's own mailbox to close it
};

// The header of a message record; the payload follows it directly. Records start on
// MSG_RECORD_ALIGN boundaries (the gap after a payload is not part of `size`), so that a
// payload holding pointers can be read in place.
struct MsgRecord {
  int32_t recipient;  // key, or MSG_DELETED
  int32_t sender;     // key
  int32_t spare;
  int32_t due;   // game time in ticks (g_time_ticks) at which it may be fetched
  int16_t type;  // MessageType
  int16_t spare2;
  int32_t size;  // header plus payload, in bytes
};
static_assert(sizeof(MsgRecord) == 24);
constexpr int32_t MSG_HEADER_SIZE = (int32_t)sizeof(MsgRecord);
constexpr int32_t MSG_RECORD_ALIGN = 8;

// Queue state: the buffer, its write offset (end of the used part), the mailbox tables
// and the counters.
extern uint8_t* g_msg_buffer;                 // MSG_BUFFER_SIZE bytes, from msg_init
extern int32_t g_msg_write;                   // bytes in use from the buffer's start
extern uint8_t g_msg_in_use[MSG_MAILBOXES];   // 255 used, 0 free
extern int16_t g_msg_pending[MSG_MAILBOXES];  // messages posted to the key and not yet fetched or deleted
extern int16_t g_msg_mailbox_count;           // mailboxes in use
extern int32_t g_msg_post_count;              // posts since the last reset
extern const uint16_t g_msg_generation;       // MSG_GENERATION

// Allocates the buffer (once) and empties the queue. False when the heap has no room.
bool msg_init();
// Empties the buffer, frees every mailbox and zeroes the post count.
void msg_reset();
// Takes the lowest free index and returns its key; when all are used: debug trap and
// MSG_NO_MAILBOX.
MailboxKey msg_new_mailbox();
// Deletes the messages for the key and frees its index; keys of another tag (0 and
// MSG_NO_MAILBOX among them) are ignored.
void msg_free_mailbox(MailboxKey key);
// Marks deleted every record addressed to the key.
void msg_delete_for(MailboxKey key);
// Appends a message due g_time_ticks + delay. When it does not fit even after compaction
// the debug trap runs and the message is dropped: the result is then false.
bool msg_post(MailboxKey sender, MailboxKey recipient, int32_t delay, int16_t type, int32_t size, const void* payload);
// The first-posted due message of the key (marked fetched), or null. Its bytes stay
// valid until the next post or compaction. Keys of another tag give null.
const MsgRecord* msg_fetch(MailboxKey key);
// Copies the record's payload into out, at most capacity bytes; returns the bytes copied.
int32_t msg_payload(const MsgRecord* record, void* out, int32_t capacity);
// Bytes of the record's payload.
int32_t msg_payload_size(const MsgRecord* record);
// For each message of the type addressed to the key: counts it, and when it would fall
// due sooner than delay ticks from now moves it to now + delay. Returns the count. (The
// world objects pass their mailbox key.)
int32_t msg_postpone(MailboxKey key, int32_t delay, int16_t type);
// Removes the deleted records, keeping the order of the others.
void msg_compact();
// Deletes every record whose recipient is no key of the current tag, then compacts.
void msg_purge_stale();
