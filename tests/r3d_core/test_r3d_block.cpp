// The resource-block tree: headers found through the zero gap for any alignment,
// destructor order, silent frees, sizes, dumps, allocation failure, the allocator hooks
// and the begin/end life cycle with the later parts' steps.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/r3d_core/test_r3d_core_util.h"

using r3d_test::Fatal;
using r3d_test::R3dCoreTest;

namespace {

// ---- a test allocator: claims an alignment, returns memory at a chosen offset from a
// 64-aligned base, remembers what it handed out, and can be told to fail ----

struct TestAllocator {
  // Read again on each call of test_alignment, so a test can change the claim between two
  // allocations without installing the table anew.
  uint32_t claimed = 16;  // what alignment() answers (0: no alignment entry in the table)
  size_t offset = 0;      // the returned pointer is base + offset, base 64-aligned
  bool fail = false;
  // Requested sizes in call order, with header and slack included. A test clears the list to count
  // from a point it knows.
  std::vector<size_t> sizes;
  std::vector<std::pair<void*, void*>> live;  // (handed out, base)
};
// The allocator hooks take no user argument, so the tests set their behaviour and read their
// records through this one object. AllocatorTest::SetUp replaces it whole before a test changes
// anything.
TestAllocator g_alloc;

void* test_allocate(size_t size, uint32_t) {
  // A refused request returns before it is recorded, so sizes and live hold served requests only.
  if (g_alloc.fail) return nullptr;
  g_alloc.sizes.push_back(size);
  // The size handed to aligned_alloc is kept a multiple of the 64 alignment: size and offset are
  // rounded up together, then 64 is added. A size of 44 at offset 8 gives (44 + 8 + 63) / 64 * 64
  // + 64 = 128 bytes.
  uint8_t* base = static_cast<uint8_t*>(std::aligned_alloc(64, (size + g_alloc.offset + 63) / 64 * 64 + 64));
  void* p = base + g_alloc.offset;
  g_alloc.live.push_back({p, base});
  return p;
}
// Looks the pointer up by its exact value. A header found at the wrong place in the gap therefore
// gives an unknown pointer and fails the running test.
void test_free(void* p) {
  for (size_t i = 0; i < g_alloc.live.size(); i++)
    if (g_alloc.live[i].first == p) {
      // std::free needs the address that aligned_alloc returned, which differs from p whenever the
      // offset is not 0.
      void* base = g_alloc.live[i].second;
      // With the entry gone, a second free of the same pointer ends in the failure below, and what
      // stays in live is what TearDown reports as leaked.
      g_alloc.live.erase(g_alloc.live.begin() + long(i));
      std::free(base);
      return;
    }
  ADD_FAILURE() << "free of memory the allocator did not hand out";
}
// The added 1000 shows that the answer came through this hook: kind 5 must come back as 1005.
uint32_t test_inquire(int32_t kind) { return uint32_t(kind) + 1000; }
uint32_t test_alignment(uint32_t) { return g_alloc.claimed; }
const AllocatorOps s_test_alloc = {0, test_allocate, test_free, test_inquire, test_alignment};
const AllocatorOps s_test_alloc_no_alignment = {0, test_allocate, test_free, test_inquire, nullptr};

// Classes of the tests, with a destructor that logs (area, class, bytes).
struct DestructorCall {
  void* area;
  uint32_t class_id;
  // Header plus rounded area, without the alignment gap: an empty block gives
  // R3D_BLOCK_HEADER_SIZE, a block of 100 gives 100 more.
  uint32_t bytes;
};
// Filled in call order, so an index into it is a position in the destructor order.
// BlockTest::SetUp clears it; AllocatorTest does not read it.
std::vector<DestructorCall> g_destroyed;
void log_destructor(void* area, uint32_t class_id, uint32_t bytes) { g_destroyed.push_back({area, class_id, bytes}); }
// A destructor that frees its own block again: the freeing in progress must ignore it.
void refree_destructor(void* area, uint32_t class_id, uint32_t bytes) {
  // Logged before the nested free, so that a second run of the destructor would show as a second
  // entry.
  log_destructor(area, class_id, bytes);
  r3d_res_free(area);
}

// 199 stays free on purpose: MisuseIsReported uses it as a class nobody registered.
constexpr uint32_t CLS_LOG = 200, CLS_A16 = 201, CLS_A32 = 202, CLS_A64 = 203, CLS_REFREE = 204, CLS_BAD = 205;
// The order and the count matter: the dump test removes entry 1 by index, and both fixtures pass
// 6. The alignment 24, no power of two, is accepted at registration and refused only when a block
// of that class is allocated.
const ResBlockClass s_test_classes[] = {
    {0, "logged", CLS_LOG, log_destructor, 0},       {0, "aligned 16", CLS_A16, nullptr, 16},
    {0, "aligned 32", CLS_A32, nullptr, 32},         {0, "aligned 64", CLS_A64, log_destructor, 64},
    {0, "refree", CLS_REFREE, refree_destructor, 0}, {0, "bad alignment", CLS_BAD, nullptr, 24},
};

class BlockTest : public R3dCoreTest {
 protected:
  void SetUp() override {
    R3dCoreTest::SetUp();
    g_destroyed.clear();
    // The call returns how many classes it added, so anything below 6 means that an entry was
    // refused.
    ASSERT_EQ(r3d_res_class_add_many(s_test_classes, 6), 6);
  }
};

// The test allocator is installed before the begin, so every block goes through it.
class AllocatorTest : public ::testing::Test {
 protected:
  // Does not begin the core: a test first sets the fields of g_alloc that begin should meet, then
  // calls begin itself or r3d_res_begin.
  void SetUp() override {
    g_alloc = TestAllocator{};
    r3d_test::warnings().clear();
    r3d_host_ops_set(&r3d_test::g_test_host);
    r3d_err_handler_set(&r3d_test::g_test_handler);
  }
  void begin(const AllocatorOps* ops) {
    r3d_alloc_ops_set(ops);
    ASSERT_EQ(r3d_res_begin(), R3D_OK);
    ASSERT_EQ(r3d_res_class_add_many(s_test_classes, 6), 6);
  }
  void TearDown() override {
    // The end must come before the leak check, because the blocks that r3d_res_begin allocated for
    // itself go back to the allocator only here.
    if (g_r3d_res_begun) r3d_res_end();
    EXPECT_TRUE(g_alloc.live.empty()) << g_alloc.live.size() << " allocations not freed";
    r3d_alloc_ops_set(nullptr);
    // Cleared by hand to give the next test the state that r3d_res_end leaves behind, with no
    // allocator table installed.
    g_r3d_alloc_ops = nullptr;
    r3d_host_ops_set(nullptr);
  }
};

TEST_F(BlockTest, EmptyBlockHasHeaderAndNoArea) {
  void* b = r3d_res_allocate(nullptr, 0, CLS_LOG);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(r3d_res_size(b), 0u);
  EXPECT_EQ(r3d_res_check(b), 1);
  EXPECT_EQ(r3d_res_class_of(b), CLS_LOG);
  // This class asks for no special alignment, so there is no gap and the header lies directly
  // before the area.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(b) - reinterpret_cast<uint8_t*>(r3d_res_header(b)),
            ptrdiff_t(R3D_BLOCK_HEADER_SIZE));
  r3d_res_free(b);
  ASSERT_EQ(g_destroyed.size(), 1u);
  EXPECT_EQ(g_destroyed[0].bytes, R3D_BLOCK_HEADER_SIZE);
}

TEST_F(BlockTest, SizesRoundUpAndAreaIsZeroed) {
  for (size_t size : {1u, 3u, 4u, 5u, 10u, 100u}) {
    auto* b = static_cast<uint8_t*>(r3d_res_allocate(nullptr, size, CLS_LOG));
    ASSERT_NE(b, nullptr);
    // Sizes round up to a multiple of 4: 5 gives (5 + 3) / 4 * 4 = 8, while 4 and 100 stay as they
    // are.
    EXPECT_EQ(r3d_res_size(b), (size + 3) / 4 * 4) << size;
    for (size_t i = 0; i < size; i++) EXPECT_EQ(b[i], 0) << size;
    r3d_res_free(b);
  }
}

TEST_F(BlockTest, TotalSizeSumsTheSubtree) {
  void* parent = r3d_res_allocate(nullptr, 8, CLS_LOG);
  r3d_res_allocate(parent, 10, CLS_LOG);
  r3d_res_allocate(parent, 3, CLS_LOG);
  // The block's own 8 counts too, and the children count with their rounded sizes, 10 as 12 and 3
  // as 4. The total of 24 holds no header bytes.
  EXPECT_EQ(r3d_res_size_total(parent), 8u + 12u + 4u);
  r3d_res_free(parent);
  EXPECT_EQ(g_destroyed.size(), 3u);
}

TEST_F(BlockTest, FreeRunsDestructorsParentFirstNewestChildFirst) {
  void* parent = r3d_res_allocate(nullptr, 4, CLS_LOG);
  void* a = r3d_res_allocate(parent, 4, CLS_LOG);
  void* a1 = r3d_res_allocate(a, 4, CLS_LOG);
  void* b = r3d_res_allocate(parent, 100, CLS_LOG);
  // An aligned class with a logging destructor: its area lies behind a gap, and the destructor
  // must still get the exact pointer that the allocation returned.
  void* b1 = r3d_res_allocate(b, 4, CLS_A64);
  r3d_res_free(parent);
  std::vector<void*> order;
  for (auto& d : g_destroyed) order.push_back(d.area);
  // A block comes before its children, and b before a because it was added later. The whole
  // subtree of b is finished before a begins.
  EXPECT_EQ(order, (std::vector<void*>{parent, b, b1, a, a1}));
  EXPECT_EQ(g_destroyed[1].bytes, R3D_BLOCK_HEADER_SIZE + 100);
  EXPECT_EQ(g_destroyed[2].class_id, CLS_A64);
}

TEST_F(BlockTest, SilentFreeSkipsOnlyTheBlocksOwnDestructor) {
  void* parent = r3d_res_allocate(nullptr, 4, CLS_LOG);
  void* child = r3d_res_allocate(parent, 4, CLS_LOG);
  r3d_res_free_silent(parent);
  // Only the destructor of the parent is left out. The child is freed along with it and logs as
  // usual.
  ASSERT_EQ(g_destroyed.size(), 1u);
  EXPECT_EQ(g_destroyed[0].area, child);
}

TEST_F(BlockTest, DestructorThatFreesItsOwnBlockIsIgnored) {
  void* b = r3d_res_allocate(nullptr, 4, CLS_REFREE);
  r3d_res_free(b);  // ASan reports a double free if the second call is not ignored
  EXPECT_EQ(g_destroyed.size(), 1u);
}

TEST_F(BlockTest, MovingAndUnlinkingChildren) {
  void* p1 = r3d_res_allocate(nullptr, 0, CLS_LOG);
  void* p2 = r3d_res_allocate(nullptr, 0, CLS_LOG);
  void* c = r3d_res_allocate(p1, 4, CLS_LOG);
  void* d = r3d_res_allocate(p1, 4, CLS_LOG);
  EXPECT_EQ(r3d_res_is_child(p1, c), 1);
  // One call moves c: it leaves p1 and joins p2, so no separate remove is needed before it.
  EXPECT_EQ(r3d_res_add_child(p2, c), c);
  EXPECT_EQ(r3d_res_is_child(p1, c), 0);
  EXPECT_EQ(r3d_res_is_child(p2, c), 1);
  EXPECT_EQ(r3d_res_is_child(p1, d), 1);
  EXPECT_EQ(r3d_res_remove(d), d);
  EXPECT_EQ(r3d_res_is_child(p1, d), 0);
  EXPECT_EQ(r3d_res_remove(d), d);  // no parent: unchanged
  r3d_res_free(p1);
  EXPECT_EQ(g_destroyed.size(), 1u);  // d and c are no longer under p1
  // Frees p2 and c, which brings the log to three; d has no parent by now and needs its own free
  // to make four.
  r3d_res_free(p2);
  r3d_res_free(d);
  EXPECT_EQ(g_destroyed.size(), 4u);
}

TEST_F(BlockTest, EnumChildrenVisitsNewestFirstAndStopsOnResult) {
  void* p = r3d_res_allocate(nullptr, 0, CLS_LOG);
  void* a = r3d_res_allocate(p, 4, CLS_A16);
  void* b = r3d_res_allocate(p, 4, CLS_A64);
  void* c = r3d_res_allocate(p, 4, CLS_LOG);
  struct Seen {
    std::vector<void*> areas;
    void* stop_at;
  } seen{{}, b};
  // The callback is a plain function pointer, so the lambda captures nothing and gets its state
  // through the user pointer.
  auto visit = [](void* child, void* user) -> int32_t {
    auto* s = static_cast<Seen*>(user);
    s->areas.push_back(child);
    return child == s->stop_at ? 7 : 0;
  };
  // A result other than 0 ends the walk and is handed back to the caller; a is older than b and is
  // not reached.
  EXPECT_EQ(r3d_res_enum_children(p, visit, &seen), 7);
  EXPECT_EQ(seen.areas, (std::vector<void*>{c, b}));  // aligned areas come back exactly
  // No child equals a null stop_at, so this walk runs through and gives 0.
  seen = {{}, nullptr};
  EXPECT_EQ(r3d_res_enum_children(p, visit, &seen), 0);
  EXPECT_EQ(seen.areas, (std::vector<void*>{c, b, a}));
  EXPECT_THROW(r3d_res_enum_children(p, nullptr, nullptr), Fatal);
  r3d_res_free(p);
}

TEST_F(BlockTest, DumpIndentsAndStopsAtUnregisteredClass) {
  void* root = r3d_res_allocate(nullptr, 4, CLS_LOG);
  void* child = r3d_res_allocate(root, 8, CLS_A16);
  r3d_res_allocate(child, 0, CLS_LOG);
  std::vector<std::string> lines;
  // Gives a nonzero result from the first line on, yet three lines arrive: a dump does not stop on
  // the callback's result as r3d_res_enum_children does.
  auto collect = [](const char* text, void* user) -> int32_t {
    static_cast<std::vector<std::string>*>(user)->push_back(text);
    return int32_t(static_cast<std::vector<std::string>*>(user)->size());
  };
  EXPECT_EQ(r3d_res_dump(root, collect, &lines), 3);
  ASSERT_EQ(lines.size(), 3u);
  // 44 is the header of 40 bytes plus the area of 4.
  EXPECT_NE(lines[0].find("logged 44 bytes"), std::string::npos) << lines[0];
  // rfind with position 0 tests the start of the line: two spaces for each level below the root.
  EXPECT_EQ(lines[1].rfind("  0x", 0), 0u) << lines[1];
  // 48 is 40 plus 8; the gap that aligns the area to 16 is not counted.
  EXPECT_NE(lines[1].find("aligned 16 48 bytes"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2].rfind("    0x", 0), 0u) << lines[2];

  // Unregister the child's class: its line stands alone and its child is not visited.
  r3d_res_class_remove(&s_test_classes[1]);
  lines.clear();
  r3d_res_dump(root, collect, &lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("class 201 (no class)"), std::string::npos) << lines[1];
  EXPECT_STREQ(r3d_res_class_identifier(CLS_A16), "(no class)");
  // Registered again before the free, so that the tree is taken down with its classes known.
  r3d_res_class_add(&s_test_classes[1]);
  r3d_res_free(root);
}

TEST_F(BlockTest, StringCopiesAreClass17Blocks) {
  void* parent = r3d_res_allocate(nullptr, 0, CLS_LOG);
  char* s = r3d_res_strdup(parent, "cube");
  EXPECT_STREQ(s, "cube");
  EXPECT_EQ(r3d_res_class_of(s), R3D_CLASS_STRING);
  EXPECT_EQ(r3d_res_is_child(parent, s), 1);
  // A null text gives null and is no error.
  EXPECT_EQ(r3d_res_strdup(parent, nullptr), nullptr);
  // This copy has no parent and belongs to the plain memory calls, so it goes back through
  // r3d_mem_free and not r3d_res_free.
  char* m = r3d_mem_strdup("loose");
  EXPECT_STREQ(m, "loose");
  r3d_mem_free(m);
  r3d_res_free(parent);
}

TEST_F(BlockTest, MisuseIsReported) {
  EXPECT_THROW(r3d_res_allocate(nullptr, 4, 199), Fatal);      // no class registered
  EXPECT_THROW(r3d_res_allocate(nullptr, 4, CLS_BAD), Fatal);  // alignment 24
  // A size over the limit gives null and one warning, whereas the two calls above end in a fatal
  // report and add no warning.
  EXPECT_EQ(r3d_res_allocate(nullptr, R3D_BLOCK_MAX_SIZE + 1, CLS_LOG), nullptr);
  ASSERT_EQ(r3d_test::warnings().size(), 1u);
  r3d_res_free(nullptr);
}

// Gaps for every combination of allocator alignment, returned offset and class alignment:
// the area is aligned, the requested memory holds the header, the gap and the area, and
// the free finds the header again (the allocator checks the pointer it gets back).
TEST_F(AllocatorTest, AreasAreAlignedAndFoundAgainThroughTheGap) {
  struct Case {
    uint32_t claimed;
    size_t offset;
    uint32_t cls;
    uint32_t align;
    size_t slack;
  };
  // The slack is the largest gap the claimed alignment allows, not the gap really used. With a 40
  // byte header, claim 8 and alignment 32 the area can start 8 past a boundary, so 24 is
  // requested. At offset 24 the area falls on 24 + 40 = 64 and the gap is 0, but the slack stays
  // 24.
  const Case cases[] = {
      {8, 8, CLS_A16, 16, 8},  {8, 0, CLS_A16, 16, 8},    {8, 24, CLS_A32, 32, 24}, {8, 8, CLS_A64, 64, 56},
      {16, 0, CLS_A16, 16, 8}, {16, 16, CLS_A32, 32, 24}, {32, 0, CLS_A32, 32, 24}, {64, 0, CLS_A64, 64, 24},
      {16, 0, CLS_LOG, 8, 0},  {8, 8, CLS_LOG, 8, 0},
  };
  begin(&s_test_alloc);
  for (const Case& c : cases) {
    g_alloc.claimed = c.claimed;
    // Blocks handed out earlier at another offset can still be freed, because live keeps the base
    // of each one.
    g_alloc.offset = c.offset;
    g_alloc.sizes.clear();
    void* parent = r3d_res_allocate(nullptr, 0, CLS_LOG);
    void* b = r3d_res_allocate(parent, 20, c.cls);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % c.align, 0u) << c.claimed << "/" << c.offset << "/" << c.align;
    ASSERT_EQ(g_alloc.sizes.size(), 2u);
    // Entry 0 is the parent and entry 1 is b. 20 is a multiple of 4 already, so no rounding blurs
    // the sum.
    EXPECT_EQ(g_alloc.sizes[1], R3D_BLOCK_HEADER_SIZE + 20 + c.slack) << c.claimed << "/" << c.align;
    EXPECT_EQ(r3d_res_size(b), 20u);
    EXPECT_EQ(r3d_res_check(b), 1);
    std::memset(b, 0xAB, 20);  // ASan: the area lies inside what was requested
    r3d_res_free(parent);
  }
}

TEST_F(AllocatorTest, AllocatorWithoutAlignmentEntryGetsTheNaturalAlignment) {
  begin(&s_test_alloc_no_alignment);
  EXPECT_EQ(r3d_mem_alignment(CLS_A16), 0u);
  // The memory comes at offset 0 from a 64-aligned base, so the area would start at 40 and must be
  // moved by 24 to 64.
  void* b = r3d_res_allocate(nullptr, 4, CLS_A32);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 32, 0u);
  r3d_res_free(b);
}

TEST_F(AllocatorTest, AllocatorThatBreaksItsPromiseIsFatal) {
  begin(&s_test_alloc);
  // Changed only after begin, whose own allocations need an honest allocator. 32 plus the 40 byte
  // header plus the gap of 24 that the claim implies is 96, which is no multiple of 64.
  g_alloc.claimed = 64;  // claims 64 but hands out memory 32 past a 64 boundary
  g_alloc.offset = 32;
  // The report throws out of the allocation, and TearDown still expects live to be empty, so
  // memory already taken must have been given back.
  EXPECT_THROW(r3d_res_allocate(nullptr, 4, CLS_A64), Fatal);
  g_alloc.claimed = 4;  // below the header's own alignment
  g_alloc.offset = 0;
  EXPECT_THROW(r3d_res_allocate(nullptr, 4, CLS_LOG), Fatal);
}

TEST_F(AllocatorTest, AllocationFailureGivesNullEverywhere) {
  begin(&s_test_alloc);
  // Set after begin, which needs memory itself. From here on, every call that allocates must give
  // null, or 0 for a tag.
  g_alloc.fail = true;
  EXPECT_EQ(r3d_res_allocate(nullptr, 4, CLS_LOG), nullptr);
  EXPECT_EQ(r3d_mem_allocate(4, CLS_LOG), nullptr);
  // The product of count and size does not fit in size_t.
  EXPECT_EQ(r3d_mem_calloc(SIZE_MAX / 2, 4, CLS_LOG), nullptr);
  EXPECT_EQ(r3d_res_strdup(g_r3d_anchor, "x"), nullptr);
  EXPECT_EQ(r3d_scratch_allocate(64), nullptr);
  // Releasing must be harmless when the allocation before it failed.
  r3d_scratch_release();
  Registry reg{};
  r3d_reg_init(&reg);
  int item = 0;
  EXPECT_EQ(r3d_reg_add(&reg, &item), nullptr);
  // A failed add must leave the registry as it was, with nothing counted.
  EXPECT_EQ(reg.count, 0);
  EXPECT_EQ(r3d_tag_create("NEW_ONE_I", 0), 0u);
  EXPECT_EQ(r3d_mem_inquire(5), 1005u);
}

TEST_F(AllocatorTest, BeginWithoutMemoryFailsAndKeepsTheHostsTables) {
  g_alloc.fail = true;
  // Installed directly, since the begin helper asserts success and here the first begin has to
  // fail.
  r3d_alloc_ops_set(&s_test_alloc);
  EXPECT_EQ(r3d_res_begin(), R3D_ERR_NO_MEMORY);
  EXPECT_EQ(g_r3d_res_begun, 0);
  EXPECT_EQ(g_r3d_alloc_ops, &s_test_alloc);
  g_alloc.fail = false;
  // Works without installing the table again, because the failed begin left it in place.
  EXPECT_EQ(r3d_res_begin(), R3D_OK);
}

TEST_F(AllocatorTest, EndPutsTheDefaultHooksBack) {
  begin(&s_test_alloc);
  EXPECT_EQ(r3d_res_begin(), R3D_ERR_ALREADY_BEGUN);
  EXPECT_EQ(r3d_res_end(), R3D_OK);
  EXPECT_EQ(r3d_res_end(), R3D_ERR_NOT_BEGUN);
  EXPECT_EQ(g_r3d_alloc_ops, nullptr);
  EXPECT_EQ(g_r3d_err_handler, nullptr);
  // With the hooks cleared by the end, this begin finds none set and installs the defaults.
  EXPECT_EQ(r3d_res_begin(), R3D_OK);
  EXPECT_EQ(g_r3d_alloc_ops, r3d_alloc_ops_default());
  EXPECT_EQ(g_r3d_fs_ops, r3d_fs_ops_default());
  EXPECT_EQ(g_r3d_err_handler, r3d_err_handler_default());
  EXPECT_EQ(r3d_alloc_ops_set(nullptr), r3d_alloc_ops_default());
}

// ---- the core's life cycle with the later parts' steps ----

std::vector<std::string> g_steps;
void step_cfile() { g_steps.push_back("cfile"); }
void step_images() { g_steps.push_back("images"); }
// Returns 0 or an error code as the begin expects. The block hangs under the anchor, so nothing
// here has to free it, and a null anchor would show in the step list.
int32_t step_drivers(void* anchor) {
  g_steps.push_back(anchor ? "drivers" : "drivers without anchor");
  return r3d_res_allocate(anchor, 16 * 2 * sizeof(void*), R3D_CLASS_DRIVERS) ? 0 : R3D_ERR_NO_MEMORY;
}
void step_list_reset() {
  // The configuration is read by now.
  char setup[64];
  // The answer goes into the step's text, so comparing the step list also proves that the
  // configuration was available at this point.
  r3d_config_query(R3D_TAG_DEFAULT_DEVICE, setup, sizeof setup);
  g_steps.push_back(std::string("list reset ") + setup);
}
void step_builtin() { g_steps.push_back("builtin"); }
void step_unbuiltin() { g_steps.push_back("unbuiltin"); }
void step_clear() { g_steps.push_back("clear"); }
void step_image_destroy(void*, uint32_t class_id, uint32_t) { g_steps.push_back("image " + std::to_string(class_id)); }
void step_remove_drivers() { g_steps.push_back("remove drivers"); }
int32_t step_pix_begin() {
  g_steps.push_back("pix begin");
  return 0;
}
void step_pix_end() { g_steps.push_back("pix end"); }
// Filled by position. Most entries have the same signature, so two swapped ones would still
// compile and would show only in the order of the steps.
const R3dCoreExt s_ext = {step_cfile,          step_images,    step_drivers, step_list_reset,
                          step_builtin,        step_unbuiltin, step_clear,   step_image_destroy,
                          step_remove_drivers, step_pix_begin, step_pix_end};

TEST(R3dCoreLife, BeginAndEndRunTheLaterPartsStepsInOrder) {
  g_steps.clear();
  r3d_host_ops_set(&r3d_test::g_test_host);
  r3d_err_handler_set(&r3d_test::g_test_handler);
  EXPECT_EQ(r3d_core_ext_set(&s_ext), nullptr);
  ASSERT_EQ(r3d_core_begin(), R3D_OK);
  EXPECT_EQ(r3d_core_begin(), R3D_ERR_ALREADY_BEGUN);
  // Left in the tree on purpose: the end has to destroy it, and its destructor logs a step with
  // the class number.
  void* image = r3d_res_allocate(g_r3d_anchor, 64, R3D_CLASS_IMAGE);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(r3d_res_class_count(nullptr), g_r3d_core_class_count);
  // The trailing star matches any ending, and the result is the table entry itself, not a copy.
  EXPECT_EQ(r3d_res_class_find("tag templ*"), &g_r3d_core_classes[16]);
  EXPECT_EQ(r3d_core_end(), R3D_OK);
  EXPECT_EQ(r3d_core_end(), R3D_ERR_NOT_BEGUN);
  // The begin ends with "pix begin"; the steps from "remove drivers" on belong to the end. The
  // image goes after "unbuiltin" and before "clear".
  EXPECT_EQ(g_steps,
            (std::vector<std::string>{"cfile", "images", "drivers", "list reset soft,w=320", "builtin", "pix begin",
                                      "remove drivers", "pix end", "unbuiltin", "image 26", "clear"}));
  // Setting returns the table that was installed. Taking it out keeps the steps from running in
  // later tests.
  EXPECT_EQ(r3d_core_ext_set(nullptr), &s_ext);
  r3d_host_ops_set(nullptr);
}

TEST(R3dCoreLife, ScreenIsHeldAsSet) {
  EXPECT_EQ(r3d_screen_current(), nullptr);
  // Any address will do as a screen, because the pointer is only stored and compared here.
  auto* screen = reinterpret_cast<PixelBuffer*>(&g_steps);
  r3d_screen_current_set(screen);
  EXPECT_EQ(r3d_screen_current(), screen);
  r3d_screen_current_set(nullptr);
}

}  // namespace
