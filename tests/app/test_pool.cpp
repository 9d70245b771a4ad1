// Record pools: the search from the slot after the cursor that never tests the cursor's
// own slot, zero fill, initial values, and a full pool giving null.
#include <gtest/gtest.h>

#include "app/pool.h"

namespace {

// Neither test_in_use nor test_init touches junk, so its value after a take shows whether the slot
// was zero-filled.
struct TestRecord {
  int32_t flags;
  int32_t health;
  int32_t junk;
};

RecordPool<TestRecord, 4> g_test_pool;

// The pool has no record of its own of what is taken: bit 0 of flags decides, so test_init must
// set it and clearing it returns the slot.
bool test_in_use(const TestRecord* r) { return r->flags & 1; }
void test_init(TestRecord* r) {
  r->flags = 1;
  r->health = 100;
}
TestRecord* take(uint32_t options = POOL_STANDARD) { return pool_take(&g_test_pool, test_in_use, test_init, options); }
int index_of(const TestRecord* r) { return r ? (int)pool_index(&g_test_pool, r) : -1; }

TEST(Pool, RoundRobinFromTheCursor) {
  pool_reset(&g_test_pool);
  EXPECT_EQ(index_of(take()), 1) << "after a reset slot 1 comes first";
  EXPECT_EQ(index_of(take()), 2);
  EXPECT_EQ(index_of(take()), 3);
  EXPECT_EQ(index_of(take()), 0) << "slot 0 comes last";
  EXPECT_EQ(take(), nullptr) << "full";
  // The failed search began at cursor 0 and tried slots 1, 2 and 3.
  EXPECT_EQ(g_test_pool.cursor, 0u) << "the cursor stays where the search began";

  g_test_pool.slots[2].flags = 0;  // returned
  g_test_pool.slots[2].junk = 77;
  // From cursor 0 the search passes slot 1, still in use, and takes slot 2.
  TestRecord* r = take();
  ASSERT_EQ(index_of(r), 2);
  EXPECT_EQ(r->junk, 0) << "zero-filled";
  EXPECT_EQ(r->health, 100) << "initial values stored";
}

TEST(Pool, TheCursorSlotIsNeverTested) {
  pool_reset(&g_test_pool);
  for (auto& s : g_test_pool.slots) s.flags = 1;
  g_test_pool.slots[3].flags = 0;
  // From cursor 3 the slots tried are 0, 1 and 2, all in use; from cursor 1 they are 2 and then 3,
  // which is free.
  g_test_pool.cursor = 3;
  EXPECT_EQ(take(), nullptr) << "only the slot under the cursor is free";
  g_test_pool.cursor = 1;
  EXPECT_EQ(index_of(take()), 3);
}

TEST(Pool, OptionsWithoutZeroFillOrTrap) {
  pool_reset(&g_test_pool);
  g_test_pool.slots[1].junk = 5;
  TestRecord* r = take(0);
  ASSERT_EQ(index_of(r), 1);
  EXPECT_EQ(r->junk, 5) << "not zero-filled";
  // Takes the remaining slots 2, 3 and 0.
  for (int i = 0; i < 3; i++) take(0);
  EXPECT_EQ(take(0), nullptr);
}

}  // namespace
