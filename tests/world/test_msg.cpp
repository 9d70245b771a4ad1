// The timed message queue: mailbox keys, due order, deletion, compaction and the guards
// on keys, payloads and a full buffer.
#include <gtest/gtest.h>

#include <cstring>

#include "app/app.h"
#include "world/msg.h"

namespace {

// Exercises the message queue through its public calls and its global counters, with no world
// objects. Each test takes mailbox keys, posts records with a delay in ticks, advances
// g_time_ticks by hand and fetches what has fallen due. A fetch hands back a record inside the
// queue's buffer, from which msg_payload copies the data. The queue and the clock are globals, so
// the setup must initialise both before each test.
class MsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(msg_init());
    g_time_ticks = 1000;
  }
};

// Turns an empty fetch into -1, so a missing message shows up as a failed comparison instead of a
// null dereference.
int16_t type_of(const MsgRecord* r) { return r ? r->type : (int16_t)-1; }

TEST_F(MsgTest, MailboxesTakeTheLowestFreeIndexWithTheTag) {
  MailboxKey a = msg_new_mailbox(), b = msg_new_mailbox(), c = msg_new_mailbox();
  // The first index is 0, so the whole key is just the tag in its upper 16 bits.
  EXPECT_EQ(a, (MailboxKey)MSG_GENERATION << 16);
  EXPECT_EQ(b & 0xFFFF, 1u);
  EXPECT_EQ(c & 0xFFFF, 2u);
  EXPECT_EQ(g_msg_mailbox_count, 3);
  msg_free_mailbox(b);
  EXPECT_EQ(g_msg_mailbox_count, 2);
  EXPECT_EQ(msg_new_mailbox(), b) << "a freed key is handed out again unchanged";
  // The low half of key 0 is index 0, which is in use here, so the count stays at 3 only if the
  // tag is checked too.
  msg_free_mailbox(0);  // another tag: ignored
  msg_free_mailbox(MSG_NO_MAILBOX);
  EXPECT_EQ(g_msg_mailbox_count, 3);
}

TEST_F(MsgTest, AFullTableGivesNoMailbox) {
  for (int i = 0; i < MSG_MAILBOXES; i++) ASSERT_NE(msg_new_mailbox(), MSG_NO_MAILBOX) << i;
  EXPECT_EQ(msg_new_mailbox(), MSG_NO_MAILBOX);
  // The key of a full table is no mailbox: posting to it or fetching it touches no table.
  EXPECT_TRUE(msg_post(0, MSG_NO_MAILBOX, 0, MSG_DESTROY, 0, nullptr));
  EXPECT_EQ(msg_fetch(MSG_NO_MAILBOX), nullptr);
  // A key of the right tag whose index lies past the table is refused the same way.
  MailboxKey past = ((MailboxKey)MSG_GENERATION << 16) | 5000u;
  EXPECT_TRUE(msg_post(0, past, 0, MSG_DESTROY, 0, nullptr));
  EXPECT_EQ(msg_fetch(past), nullptr);
  msg_purge_stale();
  EXPECT_EQ(g_msg_write, 0) << "both are stale and purged";
}

TEST_F(MsgTest, TheFirstPostedDueMessageComesFirst) {
  MailboxKey k = msg_new_mailbox();
  // With the clock at 1000 these two fall due at 1030 and 1010, the reverse of their posting
  // order.
  ASSERT_TRUE(msg_post(k, k, 30, MSG_SHAKE, 0, nullptr));
  ASSERT_TRUE(msg_post(k, k, 10, MSG_SHAKE_END, 0, nullptr));
  EXPECT_EQ(msg_fetch(k), nullptr) << "nothing is due yet";
  g_time_ticks += 10;
  EXPECT_EQ(type_of(msg_fetch(k)), MSG_SHAKE_END);
  EXPECT_EQ(msg_fetch(k), nullptr);
  g_time_ticks += 20;
  EXPECT_EQ(type_of(msg_fetch(k)), MSG_SHAKE);
  EXPECT_EQ(g_msg_pending[k & 0xFFFF], 0);

  // The clock now reads 1030, so these are due at 1060 and 1040 and the step of 30 makes both due
  // together.
  ASSERT_TRUE(msg_post(k, k, 30, MSG_SHAKE, 0, nullptr));
  ASSERT_TRUE(msg_post(k, k, 10, MSG_SHAKE_END, 0, nullptr));
  g_time_ticks += 30;
  EXPECT_EQ(type_of(msg_fetch(k)), MSG_SHAKE) << "once both are due the earlier post wins";
  EXPECT_EQ(type_of(msg_fetch(k)), MSG_SHAKE_END);
}

TEST_F(MsgTest, PayloadsAreCopiedOutBoundedByTheReceiver) {
  MailboxKey k = msg_new_mailbox();
  void* object = &k;
  // The payload is the pointer's own bytes, hence the address of the pointer variable.
  ASSERT_TRUE(msg_post(0, k, 0, MSG_SET_TARGET, (int32_t)sizeof object, &object));
  uint8_t big[40];
  for (int i = 0; i < 40; i++) big[i] = (uint8_t)i;
  ASSERT_TRUE(msg_post(0, k, 0, MSG_HIT, 40, big));
  const MsgRecord* r = msg_fetch(k);
  ASSERT_NE(r, nullptr);
  void* got = nullptr;
  EXPECT_EQ(msg_payload(r, &got, (int32_t)sizeof got), (int32_t)sizeof got);
  EXPECT_EQ(got, object) << "a pointer payload comes back whole";
  r = msg_fetch(k);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(msg_payload_size(r), 40);
  uint8_t small[16];
  // The fill value shows whether the copy writes past its limit: byte 11 must change and byte 12
  // must not.
  memset(small, 0xEE, sizeof small);
  EXPECT_EQ(msg_payload(r, small, 12), 12) << "never more than the receiver holds";
  EXPECT_EQ(small[11], 11);
  EXPECT_EQ(small[12], 0xEE);
}

TEST_F(MsgTest, FreeingAMailboxDeletesItsMailAndTheNewOwnerGetsLaterPosts) {
  MailboxKey a = msg_new_mailbox();
  ASSERT_TRUE(msg_post(0, a, 0, MSG_DESTROY, 0, nullptr));
  msg_free_mailbox(a);
  MailboxKey again = msg_new_mailbox();
  ASSERT_EQ(again, a);
  EXPECT_EQ(msg_fetch(again), nullptr) << "the old owner's mail went with it";
  ASSERT_TRUE(msg_post(0, a, 0, MSG_HIGHLIGHT, 0, nullptr));
  EXPECT_EQ(type_of(msg_fetch(again)), MSG_HIGHLIGHT) << "a post to the old key reaches the new owner";
}

TEST_F(MsgTest, MailToKeyZeroIsNeverFetchedAndPurgedAtTheStepsEnd) {
  MailboxKey k = msg_new_mailbox();
  ASSERT_TRUE(msg_post(k, 0, 0, MSG_DESTROY, 0, nullptr));
  ASSERT_TRUE(msg_post(0, k, 50, MSG_LIFETIME_CHECK, 0, nullptr));
  // Key 0 shares index 0 with the live mailbox k, yet the fetch must not return k's mail or the
  // stray record.
  EXPECT_EQ(msg_fetch(0), nullptr);
  int32_t before = g_msg_write;
  msg_purge_stale();
  EXPECT_LT(g_msg_write, before);
  g_time_ticks += 50;
  EXPECT_EQ(type_of(msg_fetch(k)), MSG_LIFETIME_CHECK) << "the live message survived the compaction";
}

TEST_F(MsgTest, PostponeMovesOnlySoonerMessagesOfTheType) {
  MailboxKey k = msg_new_mailbox();
  EXPECT_EQ(msg_postpone(k, 100, MSG_SHAKE), 0) << "none pending: callers then post a fresh one";
  ASSERT_TRUE(msg_post(0, k, 10, MSG_SHAKE, 0, nullptr));
  ASSERT_TRUE(msg_post(0, k, 500, MSG_SHAKE, 0, nullptr));
  ASSERT_TRUE(msg_post(0, k, 10, MSG_HIGHLIGHT, 0, nullptr));
  // The count covers both pending shakes, though only the one due at 1010 moves to 1100; the one
  // due at 1500 stays.
  EXPECT_EQ(msg_postpone(k, 100, MSG_SHAKE), 2);
  g_time_ticks += 99;
  EXPECT_EQ(type_of(msg_fetch(k)), MSG_HIGHLIGHT);
  EXPECT_EQ(msg_fetch(k), nullptr) << "the near shake now falls due at 100";
  g_time_ticks += 1;
  EXPECT_EQ(type_of(msg_fetch(k)), MSG_SHAKE);
  EXPECT_EQ(msg_fetch(k), nullptr) << "the far one kept its time";
}

TEST_F(MsgTest, AFullBufferCompactsThenDropsAndSaysSo) {
  MailboxKey k = msg_new_mailbox();
  uint8_t payload[1000] = {};
  int posted = 0;
  while (msg_post(0, k, 1000000, MSG_SPIN, (int32_t)sizeof payload, payload)) posted++;
  // Integer division leaves out the end of the buffer that is too short for another whole record.
  EXPECT_EQ(posted, MSG_BUFFER_SIZE / (MSG_HEADER_SIZE + 1000));
  EXPECT_EQ(g_msg_pending[k & 0xFFFF], posted) << "the dropped message is not counted";
  // Fetched records make room again: the next post compacts them away.
  g_time_ticks += 1000000;
  for (int i = 0; i < 3; i++) ASSERT_NE(msg_fetch(k), nullptr);
  // This is the fourth record fetched. The next post may move records, so the pointer must not be
  // read after it.
  const MsgRecord* stale = msg_fetch(k);
  ASSERT_NE(stale, nullptr);
  EXPECT_TRUE(msg_post(0, k, 0, MSG_SPIN, (int32_t)sizeof payload, payload));
  EXPECT_EQ(g_msg_pending[k & 0xFFFF], posted - 4 + 1);
  int fetched = 0;
  while (msg_fetch(k)) fetched++;
  EXPECT_EQ(fetched, posted - 4 + 1);
  EXPECT_FALSE(msg_post(0, k, 0, MSG_SPIN, -4, payload)) << "a negative size is refused";
}

TEST_F(MsgTest, ResetEmptiesEverything) {
  MailboxKey k = msg_new_mailbox();
  ASSERT_TRUE(msg_post(0, k, 0, MSG_DESTROY, 0, nullptr));
  msg_reset();
  EXPECT_EQ(g_msg_write, 0);
  EXPECT_EQ(g_msg_mailbox_count, 0);
  EXPECT_EQ(g_msg_post_count, 0);
  // The old key still has the right tag, but its index is no longer in use.
  EXPECT_EQ(msg_fetch(k), nullptr);
  // Index 0 is free again and the tag is unchanged, so the same key comes back.
  EXPECT_EQ(msg_new_mailbox(), k);
}

}  // namespace
