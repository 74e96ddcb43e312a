// Hash maps against std::map: long random sequences of inserts, removals,
// erasures while walking, lookups, clears and duplications applied to both,
// comparing the entries, their iteration order (bucket, then insertion), the
// count, the footprint and memory_allocated() after every step, for pointer
// keys and values, owned fixed-size copies and callback-described owned ones.
#include <gtest/gtest.h>
#include <zelkutil/zelkutil.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr int32_t kIterCost = sizeof(hashmapiter_t) + MEMORY_HEADER_SIZE;
constexpr int32_t kEntryCost = sizeof(hashmap_entry_t) + MEMORY_HEADER_SIZE;

// ---- Key and value kinds --------------------------------------------------------

// Keys and values are the caller's pointers (small integers); the map makes
// its own all-zero info record.
struct PointerKind {
  using Key = uintptr_t;
  using Value = uintptr_t;
  static hashmap_info_t* info() { return nullptr; }
  static Key randomKey(std::mt19937& rng) { return rng() % 64; }
  static Value randomValue(std::mt19937& rng) { return rng() % 1000; }
  struct Arg {
    uintptr_t v;
    void* get() { return reinterpret_cast<void*>(v); }
  };
  static Arg keyArg(Key k) { return {k}; }
  static Arg valueArg(Value v) { return {v}; }
  static Key readKey(const void* p) { return reinterpret_cast<uintptr_t>(p); }
  static Value readValue(const void* p) { return reinterpret_cast<uintptr_t>(p); }
  static uint32_t hash(Key k) { return static_cast<uint32_t>(k); }
  static int32_t cost(const Key&, const Value&) { return kEntryCost; }
};

uint32_t mixInt(uint32_t x) { return x * 2654435761u ^ (x >> 7); }

// Owned 4-byte keys and values, hashed and compared by content.
struct FixedKind {
  using Key = int;
  using Value = int;
  static uint32_t keyHash(hashmap_t*, const void* k) { return mixInt(*static_cast<const uint32_t*>(k)); }
  static int32_t keyEqual(hashmap_t*, const void* a, const void* b) {
    return *static_cast<const int*>(a) == *static_cast<const int*>(b);
  }
  static hashmap_info_t* info() {
    static hashmap_info_t i = [] {
      hashmap_info_t r{};
      r.key_size = r.value_size = sizeof(int);
      r.key_hash = keyHash;
      r.key_equal = keyEqual;
      r.flags = HASHMAP_OWN_KEYS | HASHMAP_OWN_VALUES;
      return r;
    }();
    return &i;
  }
  static Key randomKey(std::mt19937& rng) { return static_cast<int>(rng() % 64); }
  static Value randomValue(std::mt19937& rng) { return static_cast<int>(rng() % 1000); }
  struct Arg {
    int v;
    void* get() { return &v; }
  };
  static Arg keyArg(Key k) { return {k}; }
  static Arg valueArg(Value v) { return {v}; }
  static Key readKey(const void* p) { return *static_cast<const int*>(p); }
  static Value readValue(const void* p) { return *static_cast<const int*>(p); }
  static uint32_t hash(Key k) { return mixInt(static_cast<uint32_t>(k)); }
  static int32_t cost(const Key&, const Value&) { return kEntryCost + 2 * (4 + MEMORY_HEADER_SIZE); }
};

// Owned text keys sized per key; values are records naming their text, and
// the map's copies keep the text in a side buffer made by value_init and
// wound down by value_fini.
struct CallbackKind {
  using Key = std::string;
  using Value = std::string;
  struct Record {
    char* text;
  };
  static constexpr int32_t kSide = 24;

  static uint32_t fnv(const char* p) {
    uint32_t h = 2166136261u;
    for (; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
    return h;
  }
  static int32_t keySize(hashmap_t*, const void* k) { return static_cast<int32_t>(std::strlen(static_cast<const char*>(k)) + 1); }
  static uint32_t keyHash(hashmap_t*, const void* k) { return fnv(static_cast<const char*>(k)); }
  static int32_t keyEqual(hashmap_t*, const void* a, const void* b) {
    return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b)) == 0;
  }
  static void* valueAllocate(hashmap_t*) { return memory_allocate(sizeof(Record)); }
  static int32_t valueInit(hashmap_t*, void* v) {
    static_cast<Record*>(v)->text = static_cast<char*>(memory_allocate(kSide));
    return kSide + MEMORY_HEADER_SIZE;
  }
  static void valueCopy(hashmap_t*, const void* src, void* dest) {
    std::strncpy(static_cast<Record*>(dest)->text, static_cast<const Record*>(src)->text, kSide - 1);
  }
  static int32_t valueFini(hashmap_t*, void* v) { return memory_free(static_cast<Record*>(v)->text); }
  static int32_t valueRelease(hashmap_t*, void* v) { return memory_free(v); }
  static hashmap_info_t* info() {
    static hashmap_info_t i = [] {
      hashmap_info_t r{};
      r.key_size_of = keySize;
      r.key_hash = keyHash;
      r.key_equal = keyEqual;
      r.value_allocate = valueAllocate;
      r.value_init = valueInit;
      r.value_copy = valueCopy;
      r.value_fini = valueFini;
      r.value_release = valueRelease;
      r.flags = HASHMAP_OWN_KEYS | HASHMAP_OWN_VALUES;
      return r;
    }();
    return &i;
  }
  static Key randomKey(std::mt19937& rng) { return "key" + std::to_string(rng() % 64); }
  static Value randomValue(std::mt19937& rng) { return std::string(rng() % 12, static_cast<char>('a' + rng() % 26)); }
  struct KeyArg {
    std::string v;
    void* get() { return v.data(); }
  };
  // Callers hand values in the stored form: a record naming their own text.
  struct ValueArg {
    explicit ValueArg(const std::string& text) : v(text), r{v.data()} {}
    ValueArg(const ValueArg&) = delete;  // r points into v
    std::string v;
    Record r;
    void* get() { return &r; }
  };
  static KeyArg keyArg(const Key& k) { return {k}; }
  static ValueArg valueArg(const Value& v) { return ValueArg(v); }
  static Key readKey(const void* p) { return static_cast<const char*>(p); }
  static Value readValue(const void* p) { return static_cast<const Record*>(p)->text; }
  static uint32_t hash(const Key& k) { return fnv(k.c_str()); }
  static int32_t cost(const Key& k, const Value&) {
    return kEntryCost + static_cast<int32_t>(k.size()) + 1 + MEMORY_HEADER_SIZE +  // key
           static_cast<int32_t>(sizeof(Record)) + MEMORY_HEADER_SIZE +            // value record
           kSide + MEMORY_HEADER_SIZE;                                             // side buffer
  }
};

// ---- The harness -------------------------------------------------------------------

template <class Kind>
class MapModel {
 public:
  using Key = typename Kind::Key;
  using Value = typename Kind::Value;
  struct Item {
    Value value;
    uint64_t seq;  // insertion order, kept when the value is replaced
  };

  MapModel(unsigned seed, int32_t buckets) : rng_(seed), buckets_(buckets) {
    baseline_ = memory_allocated();
    map_ = hashmap_init(buckets, Kind::info());
    emptyFootprint_ = hashmap_allocated(map_);
  }
  ~MapModel() {
    releaseIterators();
    hashmap_uninit(map_);
  }

  void run(int steps) {
    for (int step = 0; step < steps && !testing::Test::HasFatalFailure(); ++step) {
      const int op = static_cast<int>(rng_() % 12);
      apply(op);
      check(step, op);
    }
    releaseIterators();
    hashmap_clear(map_);
    model_.clear();
    check(steps, -1);
    EXPECT_EQ(hashmap_allocated(map_), emptyFootprint_);
  }

 private:
  int32_t bucketOf(const Key& k) const { return static_cast<int32_t>(Kind::hash(k) % static_cast<uint32_t>(buckets_)); }

  // The model's entries in the order the map must walk them.
  std::vector<std::pair<Key, Value>> expectedOrder() const {
    std::vector<std::tuple<int32_t, uint64_t, Key, Value>> rows;
    for (const auto& [k, item] : model_) rows.emplace_back(bucketOf(k), item.seq, k, item.value);
    std::sort(rows.begin(), rows.end());
    std::vector<std::pair<Key, Value>> out;
    for (auto& [b, seq, k, v] : rows) out.emplace_back(k, v);
    return out;
  }

  std::vector<std::pair<Key, Value>> walk(hashmap_t* map) {
    std::vector<std::pair<Key, Value>> out;
    hashmapiter_t* it = hashmap_begin(map);
    for (int more = !hashmapiter_is_end(it); more; more = hashmapiter_next(it)) {
      out.emplace_back(Kind::readKey(hashmapiter_key(it)), Kind::readValue(hashmapiter_dereference(it)));
    }
    hashmapiter_uninit(it);
    return out;
  }

  void releaseIterators() {
    for (hashmapiter_t* it : live_) hashmapiter_uninit(it);
    live_.clear();
  }

  void apply(int op) {
    const Key k = Kind::randomKey(rng_);
    auto ka = Kind::keyArg(k);
    switch (op) {
      case 0: case 1: case 2: case 3: {  // insert or replace
        const Value v = Kind::randomValue(rng_);
        auto va = Kind::valueArg(v);
        hashmap_entry_t* e = hashmap_insert(map_, ka.get(), va.get());
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(Kind::readKey(e->key), k);
        EXPECT_EQ(Kind::readValue(e->value), v);
        auto [pos, fresh] = model_.try_emplace(k, Item{v, seq_});
        if (fresh) ++seq_; else pos->second.value = v;
        break;
      }
      case 4: case 5:
        hashmap_remove(map_, ka.get());
        model_.erase(k);
        break;
      case 6: {  // erase some entries while walking
        releaseIterators();  // they may stand on entries about to go
        const auto order = expectedOrder();
        const unsigned percent = rng_() % 60;
        hashmapiter_t* it = hashmap_begin(map_);
        size_t visited = 0;
        while (!hashmapiter_is_end(it)) {
          ASSERT_LT(visited, order.size());
          const Key at = Kind::readKey(hashmapiter_key(it));
          ASSERT_EQ(at, order[visited].first);
          ++visited;
          if (rng_() % 100 < percent) {
            hashmap_erase(map_, it);
            model_.erase(at);
          } else {
            hashmapiter_next(it);
          }
        }
        EXPECT_EQ(visited, order.size());
        hashmapiter_uninit(it);
        break;
      }
      case 7: case 8: {  // look up; sometimes keep the iterator alive
        hashmapiter_t* it = hashmap_find(map_, ka.get());
        const auto found = model_.find(k);
        EXPECT_EQ(hashmap_has(map_, ka.get()), found != model_.end() ? 1 : 0);
        if (found == model_.end()) {
          EXPECT_EQ(hashmapiter_is_end(it), 1);
          EXPECT_EQ(hashmapiter_key(it), nullptr);
        } else {
          ASSERT_EQ(hashmapiter_is_end(it), 0);
          EXPECT_EQ(Kind::readKey(hashmapiter_key(it)), k);
          EXPECT_EQ(Kind::readValue(hashmapiter_dereference(it)), found->second.value);
          hashmapiter_t* again = hashmapiter_init_from_entry(map_, *it->link);
          EXPECT_EQ(hashmapiter_equal(it, again), 1);
          hashmapiter_uninit(again);
        }
        if (live_.size() < 4 && rng_() % 2) live_.push_back(it); else hashmapiter_uninit(it);
        break;
      }
      case 9:
        if (!live_.empty()) {
          hashmapiter_uninit(live_.back());
          live_.pop_back();
        }
        break;
      case 10: {  // carry on with a duplicate
        releaseIterators();
        hashmap_t* dup = hashmap_duplicate(map_);
        ASSERT_NE(dup, nullptr);
        EXPECT_EQ(hashmap_allocated(dup), hashmap_allocated(map_));
        EXPECT_EQ(walk(dup), walk(map_));
        hashmap_uninit(map_);
        map_ = dup;
        // The duplicate walks in the same order; renumber to keep it.
        uint64_t s = 0;
        for (const auto& [key, v] : expectedOrder()) model_[key].seq = s++;
        seq_ = s;
        break;
      }
      default:
        if (rng_() % 6 == 0) {
          hashmap_clear(map_);
          model_.clear();
        }
    }
  }

  void check(int step, int op) {
    SCOPED_TRACE(testing::Message() << "step " << step << ", operation " << op << ", buckets " << buckets_);
    ASSERT_EQ(hashmap_count(map_), static_cast<int32_t>(model_.size()));
    int32_t footprint = emptyFootprint_ + static_cast<int32_t>(live_.size()) * kIterCost;
    for (const auto& [k, item] : model_) footprint += Kind::cost(k, item.value);
    ASSERT_EQ(hashmap_allocated(map_), footprint);
    ASSERT_EQ(memory_allocated() - baseline_, footprint);
    ASSERT_EQ(walk(map_), expectedOrder());
  }

  std::mt19937 rng_;
  int32_t buckets_;
  hashmap_t* map_;
  std::map<Key, Item> model_;
  std::vector<hashmapiter_t*> live_;
  uint64_t seq_ = 0;
  int32_t baseline_ = 0, emptyFootprint_ = 0;
};

template <class Kind>
struct HashMapModelTest : testing::Test {};

using Kinds = testing::Types<PointerKind, FixedKind, CallbackKind>;
TYPED_TEST_SUITE(HashMapModelTest, Kinds);

}  // namespace

TYPED_TEST(HashMapModelTest, RandomOperationsMatchStdMap) {
  struct Run { unsigned seed; int32_t buckets; };
  for (const Run r : {Run{1, 1}, Run{2, 7}, Run{3, 16}, Run{4, 97}}) {
    MapModel<TypeParam>(r.seed, r.buckets).run(4000);
  }
}
