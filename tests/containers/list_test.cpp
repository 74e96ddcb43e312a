// Linked lists: order at both ends, positional inserts, how each description
// stores, matches and frees elements, iterators.
#include <gtest/gtest.h>
#include <zelkutil/zelkutil.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The elements from head to tail; fails the test if the backward links do not
// mirror the forward ones or the count disagrees.
std::vector<void*> contents(const list_t* list) {
  std::vector<void*> forward, backward;
  const list_entry_t* last = nullptr;
  for (const list_entry_t* e = list_head(list); e != nullptr; e = e->next) {
    EXPECT_EQ(e->prev, last);
    forward.push_back(e->element);
    last = e;
  }
  EXPECT_EQ(list_tail(list), last);
  for (const list_entry_t* e = list_tail(list); e != nullptr; e = e->prev) backward.insert(backward.begin(), e->element);
  EXPECT_EQ(forward, backward);
  EXPECT_EQ(list_count(list), static_cast<int32_t>(forward.size()));
  return forward;
}

std::vector<int> intsOf(const list_t* list) {
  std::vector<int> out;
  for (void* p : contents(list)) out.push_back(*static_cast<int*>(p));
  return out;
}

// A pointer list over a fixed set of integers.
struct PointerList : testing::Test {
  int v[6] = {0, 1, 2, 3, 4, 5};
  list_info_t info{};
  list_t* list = list_init(&info);
  ~PointerList() override { list_uninit(list); }
};

}  // namespace

TEST_F(PointerList, ShiftsInPushOrderAndPopsInReverse) {
  for (int i : {1, 2, 3}) list_push(list, &v[i]);
  for (int i : {1, 2, 3}) EXPECT_EQ(list_shift(list), &v[i]);
  for (int i : {1, 2, 3}) list_push(list, &v[i]);
  for (int i : {3, 2, 1}) EXPECT_EQ(list_pop(list), &v[i]);
  EXPECT_EQ(list_pop(list), nullptr);
  EXPECT_EQ(list_shift(list), nullptr);
  EXPECT_EQ(list_count(list), 0);
  EXPECT_EQ(list_is_empty(list), 1);
  EXPECT_EQ(list_head(list), nullptr);
  EXPECT_EQ(list_tail(list), nullptr);
  list_unshift(list, &v[1]);
  list_unshift(list, &v[2]);
  EXPECT_EQ(intsOf(list), (std::vector<int>{2, 1}));
}

TEST_F(PointerList, InsertsAtPositions) {
  struct Case { bool before; int32_t index; std::vector<int> expected; };
  const Case cases[] = {
      {true, 0, {5, 1, 2, 3}},  {true, -4, {5, 1, 2, 3}}, {true, 1, {1, 5, 2, 3}},
      {true, 2, {1, 2, 5, 3}},  {true, 3, {1, 2, 3, 5}},  {true, 9, {1, 2, 3, 5}},
      {false, -1, {1, 2, 3, 5}}, {false, 0, {1, 5, 2, 3}}, {false, 2, {1, 2, 3, 5}},
      {false, 3, {1, 2, 3, 5}},  {false, 40, {1, 2, 3, 5}},
  };
  for (const Case& c : cases) {
    list_clear(list);
    for (int i : {1, 2, 3}) list_push(list, &v[i]);
    list_entry_t* made = c.before ? list_insert_before(list, c.index, &v[5]) : list_insert_after(list, c.index, &v[5]);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->element, &v[5]);
    EXPECT_EQ(intsOf(list), c.expected) << (c.before ? "before " : "after ") << c.index;
  }
}

TEST_F(PointerList, InsertAfterFirstLinksBothWays) {
  list_push(list, &v[1]);
  list_push(list, &v[2]);
  list_insert_after(list, 0, &v[5]);
  std::vector<int> backwards;
  for (list_entry_t* e = list_tail(list); e != nullptr; e = e->prev) backwards.push_back(*static_cast<int*>(e->element));
  EXPECT_EQ(backwards, (std::vector<int>{2, 5, 1}));
  for (int i : {2, 5, 1}) EXPECT_EQ(list_pop(list), &v[i]);
}

TEST_F(PointerList, KeepsPointersAndMatchesByIdentity) {
  int equalElsewhere = 2;
  list_push(list, &v[2]);
  list_push(list, &v[3]);
  EXPECT_EQ(list_index(list, &equalElsewhere), -1);
  EXPECT_EQ(list_remove(list, &equalElsewhere), 0);
  list_iter_t* miss = list_find(list, &equalElsewhere);
  EXPECT_EQ(list_iter_entry(miss), nullptr);
  list_iter_uninit(miss);
  EXPECT_EQ(list_index(list, &v[3]), 1);
  EXPECT_EQ(list_head(list)->element, &v[2]);
  // Removing never frees the caller's pointer (it points at the fixture).
  EXPECT_EQ(list_remove(list, &v[2]), 1);
  EXPECT_EQ(contents(list), (std::vector<void*>{&v[3]}));
}

TEST_F(PointerList, RemoveEntryReturnsTheSuccessor) {
  for (int i : {1, 2, 3, 4}) list_push(list, &v[i]);
  // Drop every other entry while walking.
  for (list_entry_t* e = list_head(list); e != nullptr; e = e->next ? list_remove_entry(list, e->next) : nullptr) {
  }
  EXPECT_EQ(intsOf(list), (std::vector<int>{1, 3}));
  EXPECT_EQ(list_remove_entry(list, list_tail(list)), nullptr);
  EXPECT_EQ(list_remove_entry(list, list_head(list)), nullptr);
  EXPECT_EQ(list_is_empty(list), 1);
  EXPECT_EQ(list_remove_entry(list, nullptr), nullptr);
}

TEST_F(PointerList, IteratorsWalkAndStopAtTheEnd) {
  for (int i : {1, 2, 3}) list_push(list, &v[i]);
  list_iter_t* it = list_begin(list);
  list_iter_t* end = list_end(list);
  std::vector<void*> seen;
  for (int more = 1; more; more = list_iter_next(it)) seen.push_back(list_iter_dereference(it));
  EXPECT_EQ(seen, contents(list));
  EXPECT_EQ(list_iter_equal(it, end), 1);
  EXPECT_EQ(list_iter_not_equal(it, end), 0);
  EXPECT_EQ(list_iter_next(it), 0);
  EXPECT_EQ(list_iter_entry(it), nullptr);
  EXPECT_EQ(list_iter_dereference(it), nullptr);
  EXPECT_EQ(list_iter_list(it), list);

  struct Case { int32_t index; int* expected; };
  for (const Case c : {Case{0, &v[1]}, Case{2, &v[3]}, Case{3, nullptr}, Case{-1, nullptr}}) {
    list_iter_t* at = list_at(list, c.index);
    EXPECT_EQ(list_iter_dereference(at), c.expected) << c.index;
    EXPECT_EQ(list_iter_equal(at, end), c.expected == nullptr ? 1 : 0) << c.index;
    list_iter_uninit(at);
  }
  // Same entry of different lists: not equal.
  list_t* other = list_init(&info);
  list_iter_t* otherEnd = list_end(other);
  EXPECT_EQ(list_iter_equal(end, otherEnd), 0);
  list_iter_t* onHead = list_iter_init(list, list_head(list));
  EXPECT_EQ(list_iter_dereference(onHead), &v[1]);
  for (list_iter_t* i : {it, end, otherEnd, onHead}) list_iter_uninit(i);
  list_uninit(other);
}

TEST_F(PointerList, AppendingToItselfDoublesOnce) {
  EXPECT_EQ(list_append(list, list), nullptr);
  EXPECT_EQ(list_count(list), 0);
  for (int i : {1, 2, 3}) list_push(list, &v[i]);
  list_entry_t* last = list_append(list, list);
  EXPECT_EQ(intsOf(list), (std::vector<int>{1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(last, list_tail(list));
}

TEST_F(PointerList, AppendCopiesAsTheDestinationSays) {
  for (int i : {1, 2}) list_push(list, &v[i]);
  list_info_t copying{};
  copying.size = sizeof(int);
  list_t* dest = list_init(&copying);
  list_push(dest, &v[4]);
  EXPECT_EQ(list_append(dest, list), list_tail(list));
  EXPECT_EQ(intsOf(dest), (std::vector<int>{4, 1, 2}));
  EXPECT_NE(list_tail(dest)->element, &v[2]);
  list_uninit(dest);
}

TEST_F(PointerList, EqualNeedsTheSameInfoAndPairwiseElements) {
  list_info_t otherInfo{};
  list_t* same = list_init(&info);
  list_t* other = list_init(&otherInfo);
  EXPECT_EQ(list_equal(list, same), 1);  // both empty
  for (list_t* l : {list, same, other}) {
    list_push(l, &v[1]);
    list_push(l, &v[2]);
  }
  EXPECT_EQ(list_equal(list, same), 1);
  EXPECT_EQ(list_equal(list, other), 0);
  list_push(same, &v[3]);
  EXPECT_EQ(list_equal(list, same), 0);
  list_t* dup = list_dup(list);
  EXPECT_EQ(list_info(dup), &info);
  EXPECT_EQ(list_equal(list, dup), 1);
  for (list_t* l : {same, other, dup}) list_uninit(l);
}

TEST_F(PointerList, SetInfoReturnsThePreviousRecord) {
  list_info_t next{};
  EXPECT_EQ(list_set_info(list, &next), &info);
  EXPECT_EQ(list_info(list), &next);
  EXPECT_EQ(list_set_info(list, &info), &next);
}

namespace {

struct FixedIntList : testing::Test {
  list_info_t info{};
  list_t* list;
  FixedIntList() {
    info.size = sizeof(int);
    list = list_init(&info);
  }
  ~FixedIntList() override { list_uninit(list); }
};

}  // namespace

TEST_F(FixedIntList, StoresCopiesThatSearchesTreatDifferently) {
  int a = 10, b = 20;
  list_push(list, &a);
  list_push(list, &b);
  a = 99;
  EXPECT_EQ(intsOf(list), (std::vector<int>{10, 20}));
  int probe = 20;
  EXPECT_EQ(list_index(list, &probe), 1);
  list_iter_t* byValue = list_find(list, &probe);
  EXPECT_EQ(list_iter_entry(byValue), nullptr);  // find compares pointers
  list_iter_t* byIdentity = list_find(list, list_tail(list)->element);
  EXPECT_EQ(list_iter_entry(byIdentity), list_tail(list));
  list_iter_uninit(byValue);
  list_iter_uninit(byIdentity);

  // Removing frees the copy: the count falls by the entry and the copy.
  const int32_t before = memory_allocated();
  EXPECT_EQ(list_remove(list, &probe), 1);
  EXPECT_LT(memory_allocated(), before - static_cast<int32_t>(sizeof(int)));
  EXPECT_EQ(list_remove(list, &probe), 0);
}

TEST_F(FixedIntList, PopHandsTheCopyToTheCaller) {
  int a = 7;
  list_push(list, &a);
  void* copy = list_pop(list);
  ASSERT_NE(copy, &a);
  EXPECT_EQ(*static_cast<int*>(copy), 7);
  EXPECT_EQ(memory_free(copy), static_cast<int32_t>(sizeof(int)) + MEMORY_HEADER_SIZE);
}

TEST_F(FixedIntList, NullElementBecomesZeroFilledCopy) {
  list_push(list, nullptr);
  ASSERT_NE(list_head(list)->element, nullptr);
  EXPECT_EQ(*static_cast<int*>(list_head(list)->element), 0);
}

TEST_F(FixedIntList, DuplicateHoldsFreshCopiesSoIsNotEqual) {
  int a = 1;
  list_push(list, &a);
  list_t* dup = list_dup(list);
  EXPECT_EQ(intsOf(dup), (std::vector<int>{1}));
  EXPECT_EQ(list_equal(list, dup), 0);  // no equal callback: identity
  list_uninit(dup);
}

namespace {

// Zero-terminated strings, sized per element.
int32_t textSize(list_t*, const void* e) { return static_cast<int32_t>(std::strlen(static_cast<const char*>(e)) + 1); }
int32_t zeroForEmpty(list_t*, const void* e) {
  const size_t n = std::strlen(static_cast<const char*>(e));
  return n == 0 ? 0 : static_cast<int32_t>(n + 1);
}

std::vector<std::pair<const void*, const void*>> gEqualCalls;
int32_t recordEqual(const void* a, const void* b) {
  gEqualCalls.emplace_back(a, b);
  return *static_cast<const int*>(a) == *static_cast<const int*>(b);
}

}  // namespace

TEST(ListMatching, EqualCallbackSeesArgumentsInEachOperationsOrder) {
  list_info_t info{};
  info.size = sizeof(int);
  info.equal = recordEqual;
  list_t* list = list_init(&info);
  int a = 5;
  void* stored = list_push(list, &a)->element;
  int probe = 5;
  struct Case { const char* op; bool probeFirst; };
  for (const Case c : {Case{"find", false}, Case{"index", true}, Case{"remove", true}}) {
    gEqualCalls.clear();
    if (std::string(c.op) == "find") {
      list_iter_t* it = list_find(list, &probe);
      EXPECT_EQ(list_iter_dereference(it), stored);
      list_iter_uninit(it);
    } else if (std::string(c.op) == "index") {
      EXPECT_EQ(list_index(list, &probe), 0);
    } else {
      EXPECT_EQ(list_remove(list, &probe), 1);
    }
    ASSERT_EQ(gEqualCalls.size(), 1u) << c.op;
    using Call = std::pair<const void*, const void*>;
    const Call expected = c.probeFirst ? Call(&probe, stored) : Call(stored, &probe);
    EXPECT_EQ(gEqualCalls[0], expected) << c.op;
  }
  list_uninit(list);
}

TEST(ListMatching, ByteComparisonStopsAtTheShorterElement) {
  list_info_t info{};
  info.size_of = textSize;
  list_t* list = list_init(&info);
  char abc[] = "abc";
  char xyzw[] = "xyzw";
  list_push(list, abc);
  list_push(list, xyzw);
  // Probes longer and shorter than the stored copies: comparing more than the
  // smaller size would read past one of the blocks.
  struct Case { const char* probe; int32_t index; };
  for (const Case c : {Case{"abc", 0}, Case{"xyzw", 1}, Case{"abcdefghijkl", -1}, Case{"ab", -1}, Case{"", -1}}) {
    EXPECT_EQ(list_index(list, c.probe), c.index) << c.probe;
  }
  EXPECT_EQ(list_remove(list, "xyzw"), 1);
  EXPECT_EQ(list_count(list), 1);
  list_uninit(list);
}

TEST(ListOwnership, ZeroSizedElementKeepsAndNeverFreesTheCallersPointer) {
  list_info_t info{};
  info.size_of = zeroForEmpty;
  list_t* list = list_init(&info);
  char empty[] = "";  // on the stack: memory_free on it would corrupt the heap
  char text[] = "hi";
  list_push(list, empty);
  list_push(list, text);
  EXPECT_EQ(list_head(list)->element, empty);
  EXPECT_NE(list_tail(list)->element, text);
  EXPECT_STREQ(static_cast<char*>(list_tail(list)->element), "hi");
  EXPECT_EQ(list_remove_entry(list, list_head(list)), list_tail(list));
  list_push(list, empty);
  list_clear(list);
  list_push(list, empty);
  list_uninit(list);  // releases the copies only; the balance check sees leaks
}

namespace {

struct Counted {
  static inline int released = 0;
  static inline bool failDuplicates = false;
  static void* duplicate(list_t*, const void* e) {
    if (failDuplicates) return nullptr;
    void* p = memory_allocate(sizeof(int));
    std::memcpy(p, e, sizeof(int));
    return p;
  }
  static void release(list_t*, void* e) {
    ++released;
    memory_free(e);
  }
  static void negate(list_t*, void* dest, const void* src) { *static_cast<int*>(dest) = -*static_cast<const int*>(src); }
};

}  // namespace

TEST(ListOwnership, DuplicateAndReleaseCallbacksOwnTheElements) {
  list_info_t info{};
  info.duplicate = Counted::duplicate;
  info.release = Counted::release;
  info.size = sizeof(int);  // ignored once duplicate is set
  list_t* list = list_init(&info);
  int a = 3, b = 4, c = 5;
  for (int* p : {&a, &b, &c}) list_push(list, p);
  EXPECT_EQ(intsOf(list), (std::vector<int>{3, 4, 5}));
  Counted::released = 0;
  EXPECT_EQ(list_remove(list, &b), 1);  // bytes compared, released by callback
  EXPECT_EQ(Counted::released, 1);
  void* first = list_shift(list);  // not released: the caller owns it
  EXPECT_EQ(Counted::released, 1);
  memory_free(first);
  list_uninit(list);
  EXPECT_EQ(Counted::released, 2);
}

// A duplicate that cannot be made adds nothing, so the release callback never
// sees the caller's pointer.
TEST(ListOwnership, FailedDuplicateAddsNothing) {
  list_info_t info{};
  info.duplicate = Counted::duplicate;
  info.release = Counted::release;
  list_t* list = list_init(&info);
  int a = 3, b = 4;
  list_push(list, &a);
  Counted::failDuplicates = true;
  Counted::released = 0;
  EXPECT_EQ(list_push(list, &b), nullptr);
  EXPECT_EQ(list_unshift(list, &b), nullptr);
  EXPECT_EQ(list_insert_after(list, 0, &b), nullptr);
  EXPECT_EQ(list_append(list, list), nullptr);
  Counted::failDuplicates = false;
  EXPECT_EQ(intsOf(list), (std::vector<int>{3}));
  EXPECT_EQ(Counted::released, 0);
  list_uninit(list);
  EXPECT_EQ(Counted::released, 1);
}

TEST(ListOwnership, CopyCallbackFillsTheListsStorage) {
  list_info_t info{};
  info.size = sizeof(int);
  info.copy = Counted::negate;
  list_t* list = list_init(&info);
  int a = 8;
  list_push(list, &a);
  list_unshift(list, &a);
  EXPECT_EQ(intsOf(list), (std::vector<int>{-8, -8}));
  list_uninit(list);
}
