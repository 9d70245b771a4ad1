// Name patterns, the two list forms, registries with their find-failed hooks, the class
// registry and the sort routine.
#include <string>
#include <vector>

#include "tests/r3d_core/test_r3d_core_util.h"

using r3d_test::R3dCoreTest;

namespace {

// Matching folds the case of ASCII letters, lets '*' stand for zero or more characters and '?' for
// exactly one, and treats '/' as the end of the pattern. The rows pin the edges of each of these
// rules, and every result is compared as exactly 1 or 0.
TEST(R3dNameMatch, PatternRule) {
  struct Case {
    const char* pattern;
    const char* name;
    int want;
  };
  // The text after '/' is dropped, so "abc/def" matches "abc" but not its own spelling. "["
  // against "{" and \xE9 against \xC9 differ by 0x20 just as 'A' and 'a' do, so a fold that flips
  // that bit on any byte fails here. "*a*b*c" needs a matcher that retries a star further along,
  // and the long row of a's makes such retries end in a mismatch.
  const Case cases[] = {
      {"AB*", "abc", 1},
      {"AB*", "AB", 1},
      {"a?c", "ABC", 1},
      {"a?c", "AC", 0},
      {"*", "", 1},
      {"abc/def", "abc", 1},
      {"abc/def", "abcdef", 0},
      {"abc/def", "abc/def", 0},
      {"\xE9", "\xC9", 0},
      {"\xE9", "\xE9", 1},
      {"[", "{", 0},
      {"*.pix", "Checker.PIX", 1},
      {"*a*b*c", "xaybzc", 1},
      {"*a*b*c", "xaybz", 0},
      {"a*", "", 0},
      {"", "", 1},
      {"", "a", 0},
      {"?", "", 0},
      {"*?", "", 0},
      {"**x", "abx", 1},
      {"m*l/rest", "model", 1},
      {"*/", "anything", 1},
      {"a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaa", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(r3d_name_match(c.pattern, c.name), c.want) << c.pattern << " / " << c.name;
  // A null pattern accepts any name, even a null one, while a null name is refused by a real
  // pattern, "*" included.
  EXPECT_EQ(r3d_name_match(nullptr, nullptr), 1);
  EXPECT_EQ(r3d_name_match(nullptr, "x"), 1);
  EXPECT_EQ(r3d_name_match("*", nullptr), 0);
}

struct Node {
  // The link must stay the first member, because the walkers below cast a ListNode pointer
  // straight to a Node pointer.
  ListNode link;
  int id;
};

// Follows the next links until null. Tests pair it with backward() because a wrong prev link does
// not show in this direction.
std::vector<int> forward(const ListHeader& h) {
  std::vector<int> ids;
  for (ListNode* n = r3d_list_first(&h); n; n = r3d_list_next(n)) ids.push_back(reinterpret_cast<Node*>(n)->id);
  return ids;
}
std::vector<int> backward(const ListHeader& h) {
  std::vector<int> ids;
  for (ListNode* n = r3d_list_last(&h); n; n = r3d_list_prev(n)) ids.push_back(reinterpret_cast<Node*>(n)->id);
  return ids;
}

TEST(R3dList, HeadedListKeepsBothLinksRight) {
  ListHeader h;
  r3d_list_init(&h);
  EXPECT_EQ(r3d_list_is_empty(&h), 1);
  EXPECT_EQ(r3d_list_remove_head(&h), nullptr);
  EXPECT_EQ(r3d_list_remove_tail(&h), nullptr);
  Node a{{}, 1}, b{{}, 2}, c{{}, 3}, d{{}, 4};
  // The steps give a, then a b, then c a b, then c a d b, which reads 3 1 4 2 forward.
  r3d_list_add_head(&h, &a.link);
  r3d_list_add_tail(&h, &b.link);
  r3d_list_add_head(&h, &c.link);
  r3d_list_insert_after(&h, &a.link, &d.link);
  EXPECT_EQ(forward(h), (std::vector<int>{3, 1, 4, 2}));
  EXPECT_EQ(backward(h), (std::vector<int>{2, 4, 1, 3}));
  EXPECT_EQ(r3d_list_remove_tail(&h), &b.link);
  // Unlinking takes no header, so the node's own two links must be enough to repair its
  // neighbours: c a d becomes c d.
  r3d_list_unlink(&a.link);
  EXPECT_EQ(forward(h), (std::vector<int>{3, 4}));
  EXPECT_EQ(backward(h), (std::vector<int>{4, 3}));

  // Two nodes: take the head, unlink the other: an empty, well-formed list.
  EXPECT_EQ(r3d_list_remove_head(&h), &c.link);
  // d is the last node left, so this call has to bring the header back to its empty state without
  // being given the header.
  r3d_list_unlink(&d.link);
  EXPECT_EQ(r3d_list_is_empty(&h), 1);
  EXPECT_EQ(r3d_list_first(&h), nullptr);
  EXPECT_EQ(r3d_list_last(&h), nullptr);
  // An unlinked node may be added again, and the emptied header takes it without a new init.
  r3d_list_add_tail(&h, &a.link);
  EXPECT_EQ(forward(h), (std::vector<int>{1}));
  EXPECT_EQ(backward(h), (std::vector<int>{1}));
}

// In a chain, back holds the address of the pointer that leads to the node: the head variable for
// the first node, the previous node's next for the others. That lets a node be taken out without
// knowing the head.
TEST(R3dList, ChainUnlinksThroughTheBackWord) {
  struct CNode {
    ChainNode link;
    int id;
  };
  // Left uninitialised on purpose of the next call: r3d_chain_init must set it before any other
  // chain function reads it.
  ChainNode* head;
  r3d_chain_init(&head);
  EXPECT_EQ(r3d_chain_remove_head(&head), nullptr);
  CNode a{{}, 1}, b{{}, 2}, c{{}, 3};
  // Two head inserts give b a, and inserting c after a gives b a c, so the ids read 2 1 3.
  r3d_chain_add_head(&head, &a.link);
  r3d_chain_add_head(&head, &b.link);
  r3d_chain_insert_after(&head, &a.link, &c.link);
  auto ids = [&] {
    std::vector<int> v;
    for (ChainNode* n = head; n; n = n->next) v.push_back(reinterpret_cast<CNode*>(n)->id);
    return v;
  };
  EXPECT_EQ(ids(), (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(a.link.back, &b.link.next);
  // Unlinking hands the node back and clears both its links. The cleared back word is what marks
  // it as being in no chain.
  EXPECT_EQ(r3d_chain_unlink(&a.link), &a.link);
  EXPECT_EQ(a.link.next, nullptr);
  EXPECT_EQ(a.link.back, nullptr);
  EXPECT_EQ(ids(), (std::vector<int>{2, 3}));
  // The follower's back word has to move along with the chain; if it still named a.link.next,
  // unlinking c later would write into a.
  EXPECT_EQ(c.link.back, &b.link.next);
  r3d_chain_unlink(&a.link);  // in no chain: nothing happens
  EXPECT_EQ(r3d_chain_remove_head(&head), &b.link);
  EXPECT_EQ(b.link.back, nullptr);
  // With b gone, c is first, so its back word names the head variable itself.
  EXPECT_EQ(c.link.back, &head);
  EXPECT_EQ(ids(), (std::vector<int>{3}));
}

// Registries take items as void pointers, so they can reach the name only by its place in the
// layout. Here it follows one word-sized member, as it does in the ResBlockClass initialisers
// below.
struct Item {
  intptr_t reserved;
  const char* identifier;
};

// Holds the pattern of the latest hook call. Tests set it to null first, so a null afterwards
// proves the hook did not run.
const char* g_hook_pattern = nullptr;
Item g_hook_item{0, "made"};
// Answers any pattern with the same item, whatever that item's name, so a result of g_hook_item
// can only have come from here.
void* hook(const char* pattern) {
  g_hook_pattern = pattern;
  return &g_hook_item;
}

using RegistryTest = R3dCoreTest;

TEST_F(RegistryTest, FindsSeeTheNewestFirstAndEnumsTheOldestFirst) {
  Registry reg{};
  r3d_reg_init(&reg);
  Item a{0, "alpha"}, b{0, "beta"}, c{0, "alpine"}, n{0, nullptr};
  void* items[] = {&a, &b, &c, &n};
  // Items go in by array order, which makes the nameless n the newest. A null pattern then finds n
  // first, while "al*" finds alpine before the older alpha.
  EXPECT_EQ(r3d_reg_add_many(&reg, items, 4), 4);
  EXPECT_EQ(reg.count, 4);
  EXPECT_EQ(r3d_reg_find(&reg, nullptr), &n);
  EXPECT_EQ(r3d_reg_find(&reg, "al*"), &c);
  EXPECT_EQ(r3d_reg_find(&reg, "ALPHA"), &a);
  EXPECT_EQ(r3d_reg_find(&reg, "gamma"), nullptr);
  EXPECT_EQ(r3d_reg_count(&reg, nullptr), 4);
  EXPECT_EQ(r3d_reg_count(&reg, "*"), 3);  // the null name matches no pattern
  EXPECT_EQ(r3d_reg_count(&reg, "al*"), 2);

  void* out[2];
  // Three items match but there is room for two. The return value is the number stored, and the
  // newest matches are the ones kept.
  EXPECT_EQ(r3d_reg_find_many(&reg, "*", out, 2), 2);
  EXPECT_EQ(out[0], &c);
  EXPECT_EQ(out[1], &b);

  std::vector<std::string> seen;
  // A non-zero return stops the enumeration and becomes its result. Oldest first, alpha and beta
  // return 0 and alpine returns 9, so the nameless fourth item is not visited.
  auto visit = [](void* item, void* user) -> int32_t {
    const char* name = static_cast<Item*>(item)->identifier;
    static_cast<std::vector<std::string>*>(user)->push_back(name ? name : "(null)");
    return name && std::string(name) == "alpine" ? 9 : 0;
  };
  EXPECT_EQ(r3d_reg_enum(&reg, nullptr, visit, &seen), 9);
  EXPECT_EQ(seen, (std::vector<std::string>{"alpha", "beta", "alpine"}));
  seen.clear();
  EXPECT_EQ(r3d_reg_enum(&reg, "b*", visit, &seen), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"beta"}));

  Item stranger{0, "stranger"};
  EXPECT_EQ(r3d_reg_remove(&reg, &stranger), nullptr);
  EXPECT_EQ(reg.count, 4);
  EXPECT_EQ(r3d_reg_remove(&reg, &b), &b);
  EXPECT_EQ(reg.count, 3);
  EXPECT_EQ(r3d_reg_find(&reg, "beta"), nullptr);
  // b has already been removed, so three of the four items are taken out and the absent one is
  // passed over.
  EXPECT_EQ(r3d_reg_remove_many(&reg, items, 4), 3);
  EXPECT_EQ(reg.count, 0);
  r3d_reg_add(&reg, &a);
  r3d_reg_clear(&reg);
  EXPECT_EQ(reg.count, 0);
  EXPECT_EQ(r3d_reg_find(&reg, nullptr), nullptr);
}

TEST_F(RegistryTest, FindFailedHookAnswersOnlyWhenNothingMatches) {
  Registry reg{};
  reg.find_failed = hook;
  r3d_reg_init(&reg);  // keeps the hook
  EXPECT_EQ(reg.find_failed, hook);
  g_hook_pattern = nullptr;
  EXPECT_EQ(r3d_reg_find(&reg, "hull*"), &g_hook_item);
  EXPECT_STREQ(g_hook_pattern, "hull*");
  Item hull{0, "hull"};
  r3d_reg_add(&reg, &hull);
  // Cleared again so that the check after the next find can tell a registry hit from a hook
  // answer.
  g_hook_pattern = nullptr;
  EXPECT_EQ(r3d_reg_find(&reg, "hull*"), &hull);
  EXPECT_EQ(g_hook_pattern, nullptr);
  r3d_reg_clear(&reg);
}

// This registry is global and already holds other classes, so counts are compared with a value
// taken beforehand. Adding and removing must also set and clear the table slot indexed by the
// class id, 210 here.
TEST_F(RegistryTest, ClassRegistryKeepsTheTableInStep) {
  static const ResBlockClass cls = {0, "test class", 210, nullptr, 0};
  EXPECT_EQ(g_r3d_class_table[210], nullptr);
  const int32_t before = r3d_res_class_count(nullptr);
  EXPECT_EQ(r3d_res_class_add(&cls), &cls);
  EXPECT_EQ(g_r3d_class_table[210], &cls);
  EXPECT_EQ(r3d_res_class_find("TEST*"), &cls);
  EXPECT_EQ(r3d_res_class_count(nullptr), before + 1);
  const ResBlockClass* found[4];
  EXPECT_EQ(r3d_res_class_find_many("*class", found, 4), 1);
  EXPECT_EQ(found[0], &cls);
  EXPECT_EQ(r3d_res_class_remove(&cls), &cls);
  EXPECT_EQ(g_r3d_class_table[210], nullptr);
  EXPECT_EQ(r3d_res_class_remove(&cls), nullptr);
  // Setting a hook returns the one it replaces: null the first time, then hook when it is taken
  // off again below.
  EXPECT_EQ(r3d_res_class_hook_set(hook), nullptr);
  // The hook's item is no real class. Just its address is compared, and nothing may be read
  // through the cast pointer.
  EXPECT_EQ(r3d_res_class_find("no such class"), reinterpret_cast<ResBlockClass*>(&g_hook_item));
  EXPECT_EQ(r3d_res_class_hook_set(nullptr), hook);
  static const ResBlockClass freed_id = {0, "freed id", R3D_CLASS_FREED, nullptr, 0};
  // The id R3D_CLASS_FREED is reserved, so adding a class that claims it is a fatal error instead
  // of a null return.
  EXPECT_THROW(r3d_res_class_add(&freed_id), r3d_test::Fatal);
}

TEST(R3dSort, SortsWithTheComparison) {
  int values[] = {5, 3, 9, 1, 3};
  // Subtracting is enough as a comparison because the values lie between 1 and 9 and their
  // differences cannot overflow. The repeated 3 covers the equal case.
  r3d_sort_array(values, 5, sizeof(int), [](const void* a, const void* b) {
    return *static_cast<const int*>(a) - *static_cast<const int*>(b);
  });
  EXPECT_EQ(std::vector<int>(values, values + 5), (std::vector<int>{1, 3, 3, 5, 9}));
}

}  // namespace
