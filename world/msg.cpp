// The timed message queue: one buffer of packed records and the mailbox tables.
#include "world/msg.h"

#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "app/dbg.h"

uint8_t* g_msg_buffer;
int32_t g_msg_write;
uint8_t g_msg_in_use[MSG_MAILBOXES];
int16_t g_msg_pending[MSG_MAILBOXES];
int16_t g_msg_mailbox_count;
int32_t g_msg_post_count;
const uint16_t g_msg_generation = MSG_GENERATION;

namespace {

// The index a key names, or -1 for a key of another tag or an index past the table (a
// key's low half can say up to 65535, and the table has 1024 entries).
int32_t key_index(uint32_t key) {
  if ((key >> 16) != g_msg_generation) return -1;
  uint32_t index = key & 0xFFFFu;
  return index < (uint32_t)MSG_MAILBOXES ? (int32_t)index : -1;
}

// Bytes a record occupies in the buffer: its size rounded up to the record alignment.
int32_t stride_of(int32_t size) { return (size + MSG_RECORD_ALIGN - 1) & ~(MSG_RECORD_ALIGN - 1); }

MsgRecord* record_at(int32_t offset) { return reinterpret_cast<MsgRecord*>(g_msg_buffer + offset); }

// Walks the records from the buffer's start: fn(record) for each.
template <typename Fn>
void for_each_record(Fn fn) {
  for (int32_t at = 0; at < g_msg_write;) {
    MsgRecord* r = record_at(at);
    at += stride_of(r->size);
    fn(r);
  }
}

}  // namespace

bool msg_init() {
  if (!g_msg_buffer) {
    // 8-byte alignment for the records: the C heap gives at least that.
    g_msg_buffer = static_cast<uint8_t*>(malloc(MSG_BUFFER_SIZE));
    if (!g_msg_buffer) return false;
  }
  msg_reset();
  return true;
}

void msg_reset() {
  if (g_msg_buffer) memset(g_msg_buffer, 0, MSG_BUFFER_SIZE);
  g_msg_write = 0;
  memset(g_msg_in_use, 0, sizeof g_msg_in_use);
  memset(g_msg_pending, 0, sizeof g_msg_pending);
  g_msg_mailbox_count = 0;
  g_msg_post_count = 0;
}

MailboxKey msg_new_mailbox() {
  for (int32_t i = 0; i < MSG_MAILBOXES; i++) {
    if (g_msg_in_use[i]) continue;
    g_msg_in_use[i] = 255;
    g_msg_mailbox_count++;
    return (MailboxKey)i | ((MailboxKey)g_msg_generation << 16);
  }
  dbg_break();
  return MSG_NO_MAILBOX;
}

void msg_free_mailbox(MailboxKey key) {
  int32_t i = key_index(key);
  if (i < 0) return;
  msg_delete_for(key);
  // Only a mailbox that is taken is counted down, so a double free cannot wrap the count.
  if (g_msg_in_use[i]) g_msg_mailbox_count--;
  g_msg_pending[i] = 0;
  g_msg_in_use[i] = 0;
}

void msg_delete_for(MailboxKey key) {
  int32_t i = key_index(key);
  for_each_record([&](MsgRecord* r) {
    if (r->recipient != (int32_t)key) return;
    r->recipient = MSG_DELETED;
    if (i >= 0 && g_msg_pending[i] > 0) g_msg_pending[i]--;
  });
}

bool msg_post(MailboxKey sender, MailboxKey recipient, int32_t delay, int16_t type, int32_t size, const void* payload) {
  g_msg_post_count++;
  if (!g_msg_buffer || size < 0 || size > MSG_BUFFER_SIZE - MSG_HEADER_SIZE) {
    dbg_break();
    return false;
  }
  int32_t i = key_index(recipient);
  if (i >= 0) g_msg_pending[i]++;
  int32_t total = MSG_HEADER_SIZE + size;
  int32_t stride = stride_of(total);
  if (g_msg_write + stride > MSG_BUFFER_SIZE) msg_compact();
  if (g_msg_write + stride > MSG_BUFFER_SIZE) {
    dbg_break();
    if (i >= 0) g_msg_pending[i]--;
    return false;
  }
  MsgRecord* r = record_at(g_msg_write);
  r->recipient = (int32_t)recipient;
  r->sender = (int32_t)sender;
  r->spare = 0;
  r->due = g_time_ticks + delay;
  r->type = type;
  r->spare2 = 0;
  r->size = total;
  uint8_t* data = reinterpret_cast<uint8_t*>(r) + MSG_HEADER_SIZE;
  if (size > 0) {
    if (payload)
      memcpy(data, payload, (size_t)size);
    else
      memset(data, 0, (size_t)size);
  }
  memset(data + size, 0, (size_t)(stride - total));
  g_msg_write += stride;
  return true;
}

const MsgRecord* msg_fetch(MailboxKey key) {
  int32_t i = key_index(key);
  if (i < 0 || g_msg_pending[i] == 0) return nullptr;
  MsgRecord* found = nullptr;
  for (int32_t at = 0; at < g_msg_write && !found;) {
    MsgRecord* r = record_at(at);
    at += stride_of(r->size);
    if (r->recipient == (int32_t)key && r->due <= g_time_ticks) found = r;
  }
  if (!found) return nullptr;
  g_msg_pending[i]--;
  found->recipient = MSG_DELETED;
  return found;
}

int32_t msg_payload_size(const MsgRecord* record) { return record ? record->size - MSG_HEADER_SIZE : 0; }

int32_t msg_payload(const MsgRecord* record, void* out, int32_t capacity) {
  int32_t n = msg_payload_size(record);
  if (n > capacity) n = capacity;
  if (n <= 0 || !out) return 0;
  memcpy(out, reinterpret_cast<const uint8_t*>(record) + MSG_HEADER_SIZE, (size_t)n);
  return n;
}

int32_t msg_postpone(MailboxKey key, int32_t delay, int16_t type) {
  int32_t count = 0;
  int32_t due = g_time_ticks + delay;
  for_each_record([&](MsgRecord* r) {
    if (r->recipient != (int32_t)key || r->type != type) return;
    count++;
    if (r->due < due) r->due = due;
  });
  return count;
}

void msg_compact() {
  int32_t read = 0, write = 0;
  while (read < g_msg_write) {
    MsgRecord* r = record_at(read);
    int32_t stride = stride_of(r->size);
    if (r->recipient != MSG_DELETED) {
      if (write != read) memmove(g_msg_buffer + write, g_msg_buffer + read, (size_t)stride);
      write += stride;
    }
    read += stride;
  }
  g_msg_write = write;
}

void msg_purge_stale() {
  for_each_record([](MsgRecord* r) {
    if (r->recipient != MSG_DELETED && key_index((uint32_t)r->recipient) < 0) r->recipient = MSG_DELETED;
  });
  msg_compact();
}
