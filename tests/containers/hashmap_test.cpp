// Hash maps: replacing, owned copies, iteration order, erasing while walking,
// iterator comparison, the footprint, and the callback chain that makes and
// releases owned keys and values.
#include <gtest/gtest.h>
#include <zelkutil/zelkutil.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

void* key(uintptr_t k) { return reinterpret_cast<void*>(k); }
uintptr_t num(const void* p) { return reinterpret_cast<uintptr_t>(p); }

constexpr int32_t kIterCost = sizeof(hashmapiter_t) + MEMORY_HEADER_SIZE;
constexpr int32_t kEntryCost = sizeof(hashmap_entry_t) + MEMORY_HEADER_SIZE;

// Keys in iteration order, with their values.
std::vector<std::pair<uintptr_t, uintptr_t>> walk(hashmap_t* map) {
  std::vector<std::pair<uintptr_t, uintptr_t>> out;
  hashmapiter_t* it = hashmap_begin(map);
  for (int more = !hashmapiter_is_end(it); more; more = hashmapiter_next(it)) {
    out.emplace_back(num(hashmapiter_key(it)), num(hashmapiter_dereference(it)));
  }
  EXPECT_EQ(hashmapiter_next(it), 0);
  hashmapiter_uninit(it);
  return out;
}

using Pairs = std::vector<std::pair<uintptr_t, uintptr_t>>;

// A map of pointer-valued keys in four buckets; key k lives in bucket k % 4.
struct PointerMap : testing::Test {
  int32_t before = memory_allocated();
  hashmap_t* map = hashmap_init(4, nullptr);
  ~PointerMap() override { hashmap_uninit(map); }
};

}  // namespace

TEST_F(PointerMap, InitCountsItsOwnBlocks) {
  ASSERT_NE(map, nullptr);
  const int32_t expected = static_cast<int32_t>(sizeof(hashmap_t) + 4 * sizeof(void*) + sizeof(hashmap_info_t)) +
                           3 * MEMORY_HEADER_SIZE;
  EXPECT_EQ(hashmap_allocated(map), expected);
  EXPECT_EQ(memory_allocated() - before, expected);
  EXPECT_EQ(hashmap_allocated(nullptr), memory_allocated());
  EXPECT_EQ(hashmap_bucket_count(map), 4);
  EXPECT_EQ(map->flags & HASHMAP_OWNS_INFO, HASHMAP_OWNS_INFO);
}

TEST_F(PointerMap, SameKeyTwiceReplacesTheValue) {
  hashmap_entry_t* first = hashmap_insert(map, key(7), key(100));
  EXPECT_EQ(hashmap_insert(map, key(7), key(200)), first);
  EXPECT_EQ(hashmap_count(map), 1);
  EXPECT_EQ(walk(map), (Pairs{{7, 200}}));
}

TEST_F(PointerMap, WalksBucketsInOrderAndChainsInInsertionOrder) {
  for (uintptr_t k : {5, 1, 9, 2, 6, 0, 13}) hashmap_insert(map, key(k), key(k * 10));
  EXPECT_EQ(walk(map), (Pairs{{0, 0}, {5, 50}, {1, 10}, {9, 90}, {13, 130}, {2, 20}, {6, 60}}));
  EXPECT_EQ(hashmap_count(map), 7);
}

TEST_F(PointerMap, FindHasAndMisses) {
  hashmap_insert(map, key(6), key(60));
  hashmapiter_t* hit = hashmap_find(map, key(6));
  EXPECT_EQ(hashmapiter_is_end(hit), 0);
  EXPECT_EQ(num(hashmapiter_dereference(hit)), 60u);
  EXPECT_EQ(hashmapiter_hashmap(hit), map);
  for (uintptr_t missing : {2, 3, 10}) {  // its chain, an empty bucket
    hashmapiter_t* miss = hashmap_find(map, key(missing));
    EXPECT_EQ(hashmapiter_is_end(miss), 1) << missing;
    EXPECT_EQ(hashmapiter_key(miss), nullptr) << missing;
    EXPECT_EQ(hashmapiter_dereference(miss), nullptr) << missing;
    EXPECT_EQ(hashmap_has(map, key(missing)), 0) << missing;
    hashmapiter_uninit(miss);
  }
  EXPECT_EQ(hashmap_has(map, key(6)), 1);
  // Removing a missing key or erasing at the end changes nothing.
  const int32_t footprint = hashmap_allocated(map);
  hashmap_remove(map, key(10));
  hashmapiter_t* end = hashmap_end(map);
  hashmap_erase(map, end);
  EXPECT_EQ(hashmap_count(map), 1);
  EXPECT_EQ(hashmap_allocated(map), footprint + kIterCost);
  hashmapiter_uninit(end);
  hashmapiter_uninit(hit);
}

TEST_F(PointerMap, ErasingWhileWalking) {
  struct Case { const char* name; bool (*erase)(uintptr_t); Pairs kept; };
  const Case cases[] = {
      {"every entry", [](uintptr_t) { return true; }, {}},
      {"odd keys", [](uintptr_t k) { return k % 2 == 1; }, {{0, 0}, {4, 40}, {2, 20}, {6, 60}}},
      {"chain heads", [](uintptr_t k) { return k < 4; }, {{4, 40}, {5, 50}, {9, 90}, {6, 60}}},
      {"keys from 6 on", [](uintptr_t k) { return k >= 6; }, {{0, 0}, {4, 40}, {1, 10}, {5, 50}, {2, 20}}},
  };
  const int32_t empty = hashmap_allocated(map);
  for (const Case& c : cases) {
    hashmap_clear(map);
    for (uintptr_t k : {0, 4, 1, 5, 9, 2, 6}) hashmap_insert(map, key(k), key(k * 10));
    hashmapiter_t* it = hashmap_begin(map);
    std::vector<uintptr_t> visited;
    while (!hashmapiter_is_end(it)) {
      const uintptr_t k = num(hashmapiter_key(it));
      visited.push_back(k);
      if (c.erase(k)) hashmap_erase(map, it); else hashmapiter_next(it);
    }
    EXPECT_EQ(visited, (std::vector<uintptr_t>{0, 4, 1, 5, 9, 2, 6})) << c.name;
    hashmapiter_t* end = hashmap_end(map);
    EXPECT_EQ(hashmapiter_equal(it, end), 1) << c.name;
    hashmapiter_uninit(end);
    hashmapiter_uninit(it);
    EXPECT_EQ(walk(map), c.kept) << c.name;
    EXPECT_EQ(hashmap_count(map), static_cast<int32_t>(c.kept.size())) << c.name;
    EXPECT_EQ(hashmap_allocated(map), empty + static_cast<int32_t>(c.kept.size()) * kEntryCost) << c.name;
  }
}

TEST_F(PointerMap, FootprintCountsEntriesAndLiveIterators) {
  const int32_t empty = hashmap_allocated(map);
  for (uintptr_t k : {1, 2, 3}) hashmap_insert(map, key(k), nullptr);
  EXPECT_EQ(hashmap_allocated(map), empty + 3 * kEntryCost);
  hashmapiter_t* a = hashmap_begin(map);
  hashmapiter_t* b = hashmapiter_init_from(a);
  EXPECT_EQ(hashmap_allocated(map), empty + 3 * kEntryCost + 2 * kIterCost);
  EXPECT_EQ(memory_allocated() - before, hashmap_allocated(map));
  hashmapiter_uninit(a);
  hashmapiter_uninit(b);
  hashmapiter_uninit(nullptr);
  hashmap_clear(map);
  EXPECT_EQ(hashmap_count(map), 0);
  EXPECT_EQ(hashmap_allocated(map), empty);
  EXPECT_EQ(walk(map), Pairs{});
}

TEST_F(PointerMap, IteratorComparison) {
  for (uintptr_t k : {1, 5, 2}) hashmap_insert(map, key(k), nullptr);
  hashmap_t* other = hashmap_init(4, nullptr);
  hashmapiter_t* walked = hashmap_begin(map);
  while (hashmapiter_next(walked)) {
  }
  walked->link = &map->buckets[1];  // an end iterator whatever its link
  hashmapiter_t* end = hashmap_end(map);
  hashmapiter_t* missed = hashmap_find(map, key(3));
  hashmapiter_t* otherEnd = hashmap_end(other);
  hashmapiter_t* first = hashmapiter_init(map);
  hashmapiter_t* five = hashmap_find(map, key(5));
  hashmapiter_t* fiveAgain = hashmapiter_init_from_entry(map, *five->link);
  hashmapiter_t* copy = hashmapiter_init_from(five);
  struct Case { hashmapiter_t* a; hashmapiter_t* b; int32_t equal; };
  const Case cases[] = {
      {walked, end, 1}, {missed, end, 1}, {end, otherEnd, 0}, {first, end, 0},
      {five, fiveAgain, 1}, {five, copy, 1}, {first, five, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hashmapiter_equal(c.a, c.b), c.equal) << (&c - cases);
    EXPECT_EQ(hashmapiter_not_equal(c.a, c.b), 1 - c.equal) << (&c - cases);
  }
  EXPECT_EQ(num(hashmapiter_key(first)), 1u);
  hashmap_entry_t* foreign = hashmap_insert(other, key(5), nullptr);
  hashmapiter_t* notHere = hashmapiter_init_from_entry(map, foreign);
  EXPECT_EQ(hashmapiter_is_end(notHere), 1);
  for (hashmapiter_t* i : {walked, end, missed, otherEnd, first, five, fiveAgain, copy, notHere}) hashmapiter_uninit(i);
  hashmap_uninit(other);
}

TEST(HashMapInit, RefusesBucketCountsBelowOne) {
  for (int32_t buckets : {0, -1, INT32_MIN}) EXPECT_EQ(hashmap_init(buckets, nullptr), nullptr) << buckets;
}

TEST(HashMapInit, CallerInfoIsSharedAndNeverFreed) {
  hashmap_info_t info{};
  hashmap_t* map = hashmap_init(3, &info);
  EXPECT_EQ(hashmap_info(map), &info);
  EXPECT_EQ(map->flags & HASHMAP_OWNS_INFO, 0u);
  EXPECT_EQ(hashmap_allocated(map),
            static_cast<int32_t>(sizeof(hashmap_t) + 3 * sizeof(void*)) + 2 * MEMORY_HEADER_SIZE);
  hashmap_t* dup = hashmap_duplicate(map);
  EXPECT_EQ(hashmap_info(dup), &info);
  hashmap_uninit(dup);
  hashmap_uninit(map);
}

namespace {

uint32_t intHash(hashmap_t*, const void* k) { return *static_cast<const uint32_t*>(k) * 2654435761u; }
int32_t intEqual(hashmap_t*, const void* a, const void* b) {
  return *static_cast<const int*>(a) == *static_cast<const int*>(b);
}

hashmap_info_t ownedInts(bool hashed) {
  hashmap_info_t info{};
  info.key_size = sizeof(int);
  info.value_size = sizeof(int);
  info.flags = HASHMAP_OWN_KEYS | HASHMAP_OWN_VALUES;
  if (hashed) {
    info.key_hash = intHash;
    info.key_equal = intEqual;
  }
  return info;
}

}  // namespace

TEST(HashMapOwned, CopiesKeyBytesButCannotFindThemWithoutHashAndEqual) {
  hashmap_info_t info = ownedInts(false);
  hashmap_t* map = hashmap_init(8, &info);
  const int32_t empty = hashmap_allocated(map);
  int k1 = 42, k2 = 42, v = 1;
  hashmap_entry_t* e = hashmap_insert(map, &k1, &v);
  EXPECT_NE(e->key, &k1);
  k1 = 0;  // the map holds its own bytes
  EXPECT_EQ(*static_cast<int*>(e->key), 42);
  hashmap_insert(map, &k2, &v);
  hashmap_insert(map, &k2, &v);
  EXPECT_EQ(hashmap_count(map), 3);
  EXPECT_EQ(hashmap_allocated(map), empty + 3 * (kEntryCost + 2 * (4 + MEMORY_HEADER_SIZE)));
  hashmap_uninit(map);
}

TEST(HashMapOwned, HashAndEqualFindCopiesAndReplacingReleasesTheOldValue) {
  hashmap_info_t info = ownedInts(true);
  hashmap_t* map = hashmap_init(8, &info);
  const int32_t empty = hashmap_allocated(map);
  int k = 42, v1 = 1, v2 = 2, probe = 42;
  hashmap_insert(map, &k, &v1);
  hashmap_insert(map, &probe, &v2);
  EXPECT_EQ(hashmap_count(map), 1);
  hashmapiter_t* it = hashmap_find(map, &probe);
  EXPECT_EQ(*static_cast<int*>(hashmapiter_dereference(it)), 2);
  // Re-inserting the stored value itself: the old value must outlive the copy.
  hashmap_insert(map, &probe, hashmapiter_dereference(it));
  EXPECT_EQ(*static_cast<int*>(hashmapiter_dereference(it)), 2);
  hashmapiter_uninit(it);
  EXPECT_EQ(hashmap_allocated(map), empty + kEntryCost + 2 * (4 + MEMORY_HEADER_SIZE));
  hashmap_remove(map, &probe);
  EXPECT_EQ(hashmap_count(map), 0);
  EXPECT_EQ(hashmap_allocated(map), empty);
  hashmap_uninit(map);
}

TEST(HashMapOwned, NullValueBecomesZeroFilledStorage) {
  hashmap_info_t info = ownedInts(true);
  hashmap_t* map = hashmap_init(8, &info);
  int k = 1;
  hashmap_entry_t* e = hashmap_insert(map, &k, nullptr);
  ASSERT_NE(e->value, nullptr);
  EXPECT_EQ(*static_cast<int*>(e->value), 0);
  hashmap_uninit(map);
}

TEST(HashMapOwned, DuplicateCopiesEntriesAndAnOwnedInfoRecord) {
  hashmap_t* map = hashmap_init(5, nullptr);
  *hashmap_info(map) = ownedInts(true);  // the map's own record, changed by the caller
  for (int k : {3, 8, 1, 13}) {
    int v = k * 2;
    hashmap_insert(map, &k, &v);
  }
  hashmap_t* dup = hashmap_duplicate(map);
  ASSERT_NE(dup, nullptr);
  EXPECT_NE(hashmap_info(dup), hashmap_info(map));
  EXPECT_EQ(std::memcmp(hashmap_info(dup), hashmap_info(map), sizeof(hashmap_info_t)), 0);
  EXPECT_EQ(dup->flags & HASHMAP_OWNS_INFO, HASHMAP_OWNS_INFO);
  EXPECT_EQ(hashmap_bucket_count(dup), 5);
  EXPECT_EQ(hashmap_allocated(dup), hashmap_allocated(map));
  hashmapiter_t* a = hashmap_begin(map);
  hashmapiter_t* b = hashmap_begin(dup);
  for (int more = 1; more;) {
    ASSERT_EQ(hashmapiter_is_end(a), hashmapiter_is_end(b));
    if (hashmapiter_is_end(a)) break;
    EXPECT_NE(hashmapiter_key(a), hashmapiter_key(b));  // fresh copies
    EXPECT_EQ(*static_cast<int*>(hashmapiter_key(a)), *static_cast<int*>(hashmapiter_key(b)));
    EXPECT_EQ(*static_cast<int*>(hashmapiter_dereference(a)), *static_cast<int*>(hashmapiter_dereference(b)));
    more = hashmapiter_next(a);
    EXPECT_EQ(hashmapiter_next(b), more);
  }
  hashmapiter_uninit(a);
  hashmapiter_uninit(b);
  hashmap_uninit(dup);
  hashmap_uninit(map);
}

namespace {

// Text keys sized by strlen + 1; values are records with a side buffer that
// value_init allocates and value_fini frees; every call is logged.
struct Callbacks {
  static inline std::vector<std::string> log;
  static inline bool failAllocate = false;
  struct Value {
    char* text;  // side buffer of kSide bytes
  };
  static constexpr int32_t kSide = 16;

  static int32_t keySize(hashmap_t*, const void* k) { return static_cast<int32_t>(std::strlen(static_cast<const char*>(k)) + 1); }
  static uint32_t keyHash(hashmap_t*, const void* k) {
    uint32_t h = 2166136261u;
    for (const char* p = static_cast<const char*>(k); *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
    return h;
  }
  static int32_t keyEqual(hashmap_t*, const void* a, const void* b) {
    return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b)) == 0;
  }
  static void* valueAllocate(hashmap_t*) {
    log.push_back("allocate");
    return failAllocate ? nullptr : memory_allocate(sizeof(Value));
  }
  static int32_t valueInit(hashmap_t*, void* v) {
    log.push_back("init");
    static_cast<Value*>(v)->text = static_cast<char*>(memory_allocate(kSide));
    return kSide + MEMORY_HEADER_SIZE;
  }
  static void valueCopy(hashmap_t*, const void* src, void* dest) {
    log.push_back("copy");
    std::strncpy(static_cast<Value*>(dest)->text, static_cast<const char*>(src), kSide - 1);
  }
  static int32_t valueFini(hashmap_t*, void* v) {
    log.push_back("fini");
    return memory_free(static_cast<Value*>(v)->text);
  }
  static int32_t valueRelease(hashmap_t*, void* v) {
    log.push_back("release");
    return memory_free(v);
  }
  static hashmap_info_t info() {
    hashmap_info_t i{};
    i.key_size_of = keySize;
    i.key_hash = keyHash;
    i.key_equal = keyEqual;
    i.value_allocate = valueAllocate;
    i.value_init = valueInit;
    i.value_copy = valueCopy;
    i.value_fini = valueFini;
    i.value_release = valueRelease;
    i.flags = HASHMAP_OWN_KEYS | HASHMAP_OWN_VALUES;
    return i;
  }
  static const char* text(void* v) { return static_cast<Value*>(v)->text; }
};

}  // namespace

TEST(HashMapCallbacks, MakeAndReleaseOwnedValuesInOrder) {
  hashmap_info_t info = Callbacks::info();
  const int32_t before = memory_allocated();
  hashmap_t* map = hashmap_init(7, &info);
  const int32_t empty = hashmap_allocated(map);
  const int32_t valueCost = static_cast<int32_t>(sizeof(Callbacks::Value)) + MEMORY_HEADER_SIZE + Callbacks::kSide +
                            MEMORY_HEADER_SIZE;
  Callbacks::log.clear();
  char name[] = "alpha";
  hashmap_insert(map, name, const_cast<char*>("one"));
  EXPECT_EQ(Callbacks::log, (std::vector<std::string>{"allocate", "init", "copy"}));
  EXPECT_EQ(hashmap_allocated(map), empty + kEntryCost + 6 + MEMORY_HEADER_SIZE + valueCost);
  EXPECT_EQ(memory_allocated() - before, hashmap_allocated(map));

  Callbacks::log.clear();
  hashmap_entry_t* e = hashmap_insert(map, const_cast<char*>("alpha"), const_cast<char*>("two"));
  EXPECT_EQ(Callbacks::log, (std::vector<std::string>{"allocate", "init", "copy", "fini", "release"}));
  EXPECT_STREQ(Callbacks::text(e->value), "two");
  EXPECT_NE(e->key, static_cast<void*>(name));
  EXPECT_EQ(memory_allocated() - before, hashmap_allocated(map));

  // A value that cannot be stored leaves the map as it was.
  const int32_t footprint = hashmap_allocated(map);
  Callbacks::failAllocate = true;
  EXPECT_EQ(hashmap_insert(map, const_cast<char*>("beta"), const_cast<char*>("x")), nullptr);
  EXPECT_EQ(hashmap_insert(map, const_cast<char*>("alpha"), const_cast<char*>("x")), nullptr);
  Callbacks::failAllocate = false;
  EXPECT_EQ(hashmap_count(map), 1);
  EXPECT_EQ(hashmap_has(map, "beta"), 0);
  EXPECT_STREQ(Callbacks::text(e->value), "two");
  EXPECT_EQ(hashmap_allocated(map), footprint);

  Callbacks::log.clear();
  hashmap_clear(map);
  EXPECT_EQ(Callbacks::log, (std::vector<std::string>{"fini", "release"}));
  EXPECT_EQ(hashmap_allocated(map), empty);
  hashmap_uninit(map);
  EXPECT_EQ(memory_allocated(), before);
}

TEST(HashMapOwned, UnsizedKeysAndValuesNeverTakeTheCallersPointer) {
  // Owned, with neither a size nor a size callback: the map stores a block of
  // its own (zero bytes here) and never frees what the caller passed in.
  hashmap_info_t info{};
  info.flags = HASHMAP_OWN_KEYS | HASHMAP_OWN_VALUES;
  hashmap_t* map = hashmap_init(2, &info);
  const int32_t empty = hashmap_allocated(map);
  int k = 1, v = 2;  // on the stack: memory_free on them would corrupt the heap
  hashmap_entry_t* e = hashmap_insert(map, &k, &v);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(e->key, &k);
  EXPECT_NE(e->value, &v);
  EXPECT_EQ(hashmap_allocated(map), empty + kEntryCost + 2 * MEMORY_HEADER_SIZE);
  hashmap_clear(map);
  EXPECT_EQ(hashmap_allocated(map), empty);
  hashmap_uninit(map);
}
