// Lists against std::list: long random sequences of operations applied to both,
// comparing contents, order, links, count and the tracked-memory balance after
// every step, for pointer elements, fixed-size copies and callback-described
// (sized, copied, compared) strings, and duplicated strings with a release
// callback.
#include <gtest/gtest.h>
#include <zelkutil/zelkutil.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <list>
#include <optional>
#include <random>
#include <string>

namespace {

// ---- Element kinds -----------------------------------------------------------
// Each kind says how an element is handed to the list, read back, what it
// costs in tracked memory, and whether list_find matches fresh probes by value.

struct PointerKind {
  using Value = int*;
  static inline int pool[8] = {};
  static list_info_t info() { return {}; }
  static Value random(std::mt19937& rng) { return &pool[rng() % 8]; }
  struct Arg {
    Value v;
    void* get() { return v; }
  };
  static Arg arg(Value v) { return {v}; }
  static Value read(void* e) { return static_cast<int*>(e); }
  static int32_t cost(const Value&) { return 0; }
  static constexpr bool kFindByValue = true;  // a value is its pointer
  static constexpr bool kEqualByValue = true;
  static void freeTaken(void*) {}
};

struct FixedKind {
  using Value = int;
  static list_info_t info() {
    list_info_t i{};
    i.size = sizeof(int);
    return i;
  }
  static Value random(std::mt19937& rng) { return static_cast<int>(rng() % 10); }
  struct Arg {
    int v;
    void* get() { return &v; }
  };
  static Arg arg(Value v) { return {v}; }
  static Value read(void* e) { return *static_cast<int*>(e); }
  static int32_t cost(const Value&) { return sizeof(int) + MEMORY_HEADER_SIZE; }
  static constexpr bool kFindByValue = false;  // list_find compares pointers
  static constexpr bool kEqualByValue = false;
  static void freeTaken(void* e) { memory_free(e); }
};

int32_t textEqual(const void* a, const void* b) {
  return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b)) == 0;
}

struct StringArg {
  std::string v;
  void* get() { return v.data(); }
};

std::string randomWord(std::mt19937& rng) {
  static const char* const words[] = {"a", "bb", "ccc", "dddd", "elephant", "fig", "grapefruit", ""};
  return words[rng() % 8];
}

struct SizedStringKind {
  using Value = std::string;
  static int32_t sizeOf(list_t*, const void* e) {
    return static_cast<int32_t>(std::strlen(static_cast<const char*>(e)) + 1);
  }
  static void copy(list_t*, void* dest, const void* src) { std::strcpy(static_cast<char*>(dest), static_cast<const char*>(src)); }
  static list_info_t info() {
    list_info_t i{};
    i.size_of = sizeOf;
    i.copy = copy;
    i.equal = textEqual;
    return i;
  }
  static Value random(std::mt19937& rng) { return randomWord(rng); }
  static StringArg arg(const Value& v) { return {v}; }
  static Value read(void* e) { return static_cast<char*>(e); }
  static int32_t cost(const Value& v) { return static_cast<int32_t>(v.size()) + 1 + MEMORY_HEADER_SIZE; }
  static constexpr bool kFindByValue = true;
  static constexpr bool kEqualByValue = true;
  static void freeTaken(void* e) { memory_free(e); }
};

struct DuplicatedStringKind : SizedStringKind {
  static void* duplicate(list_t*, const void* e) {
    const size_t n = std::strlen(static_cast<const char*>(e)) + 1;
    void* p = memory_allocate(static_cast<int32_t>(n));
    std::memcpy(p, e, n);
    return p;
  }
  static void release(list_t*, void* e) { memory_free(e); }
  static list_info_t info() {
    list_info_t i{};
    i.duplicate = duplicate;
    i.release = release;
    i.equal = textEqual;
    return i;
  }
};

// ---- The harness -------------------------------------------------------------

template <class Kind>
class ListModel {
 public:
  using Value = typename Kind::Value;

  explicit ListModel(unsigned seed) : rng_(seed), info_(Kind::info()) {
    baseline_ = memory_allocated();
    list_ = list_init(&info_);
    listCost_ = memory_allocated() - baseline_;
    // What one entry costs, measured on a list that keeps the caller's pointers.
    list_info_t plain{};
    list_t* probe = list_init(&plain);
    const int32_t before = memory_allocated();
    list_push(probe, nullptr);
    entryCost_ = memory_allocated() - before;
    list_uninit(probe);
  }
  ~ListModel() { list_uninit(list_); }

  void run(int steps) {
    for (int step = 0; step < steps && !testing::Test::HasFatalFailure(); ++step) {
      const int op = pickOp();
      apply(op);
      check(step, op);
    }
    list_clear(list_);
    model_.clear();
    check(steps, -1);
  }

 private:
  int32_t size() const { return static_cast<int32_t>(model_.size()); }
  int32_t randomIndex() { return static_cast<int32_t>(rng_() % (model_.size() + 5)) - 2; }

  int pickOp() {
    // Keep the lists short enough that every step can be checked in full.
    int op = static_cast<int>(rng_() % 16);
    if (model_.size() > 40 && op < 6) op = 6 + op % 4;  // shrink instead
    return op;
  }

  list_entry_t* entryAt(int32_t k) {
    list_entry_t* e = list_head(list_);
    while (k-- > 0) e = e->next;
    return e;
  }

  std::optional<int32_t> firstEqual(const Value& v) const {
    int32_t i = 0;
    for (const Value& m : model_) {
      if (m == v) return i;
      ++i;
    }
    return std::nullopt;
  }

  void insertModel(int32_t pos, const Value& v) {
    pos = std::clamp(pos, 0, size());
    model_.insert(std::next(model_.begin(), pos), v);
  }

  void checkTaken(void* element, const Value& expected) {
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(Kind::read(element), expected);
    Kind::freeTaken(element);
  }

  void apply(int op) {
    const Value v = Kind::random(rng_);
    auto a = Kind::arg(v);
    switch (op) {
      case 0:
        ASSERT_NE(list_push(list_, a.get()), nullptr);
        model_.push_back(v);
        break;
      case 1:
        ASSERT_NE(list_unshift(list_, a.get()), nullptr);
        model_.push_front(v);
        break;
      case 2: {
        const int32_t i = randomIndex();
        list_entry_t* made = list_insert_before(list_, i, a.get());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(Kind::read(made->element), v);
        insertModel(i <= 0 ? 0 : i, v);
        break;
      }
      case 3: {
        const int32_t i = randomIndex();
        ASSERT_NE(list_insert_after(list_, i, a.get()), nullptr);
        insertModel(i < 0 || i >= size() ? size() : i + 1, v);
        break;
      }
      case 4:
        if (model_.size() < 16) {  // append to itself: one copy of each entry
          list_append(list_, list_);
          const std::list<Value> copy = model_;
          model_.insert(model_.end(), copy.begin(), copy.end());
        }
        break;
      case 5: {
        list_t* dup = list_dup(list_);
        ASSERT_NE(dup, nullptr);
        EXPECT_EQ(list_equal(list_, dup), Kind::kEqualByValue || model_.empty() ? 1 : 0);
        list_uninit(list_);  // carry on with the duplicate
        list_ = dup;
        break;
      }
      case 6:
        if (model_.empty()) {
          EXPECT_EQ(list_pop(list_), nullptr);
        } else {
          checkTaken(list_pop(list_), model_.back());
          model_.pop_back();
        }
        break;
      case 7:
        if (model_.empty()) {
          EXPECT_EQ(list_shift(list_), nullptr);
        } else {
          checkTaken(list_shift(list_), model_.front());
          model_.pop_front();
        }
        break;
      case 8: {
        const auto at = firstEqual(v);
        EXPECT_EQ(list_remove(list_, a.get()), at ? 1 : 0);
        if (at) model_.erase(std::next(model_.begin(), *at));
        break;
      }
      case 9:
        if (!model_.empty()) {
          const int32_t k = static_cast<int32_t>(rng_() % model_.size());
          list_entry_t* e = entryAt(k);
          list_entry_t* next = list_remove_entry(list_, e);
          model_.erase(std::next(model_.begin(), k));
          EXPECT_EQ(next, k < size() ? entryAt(k) : nullptr);
        }
        break;
      case 10: {
        const auto at = firstEqual(v);
        EXPECT_EQ(list_index(list_, a.get()), at ? *at : -1);
        list_iter_t* it = list_find(list_, a.get());
        EXPECT_EQ(list_iter_entry(it), Kind::kFindByValue && at ? entryAt(*at) : nullptr);
        list_iter_uninit(it);
        break;
      }
      case 11:
        if (!model_.empty()) {  // find by the stored pointer itself
          const int32_t k = static_cast<int32_t>(rng_() % model_.size());
          list_entry_t* e = entryAt(k);
          list_iter_t* it = list_find(list_, e->element);
          const int32_t expected = Kind::kFindByValue ? *firstEqual(Kind::read(e->element)) : k;
          EXPECT_EQ(list_iter_entry(it), entryAt(expected));
          list_iter_uninit(it);
        }
        break;
      case 12: {
        const int32_t i = randomIndex();
        list_iter_t* it = list_at(list_, i);
        if (i >= 0 && i < size()) {
          EXPECT_EQ(Kind::read(list_iter_dereference(it)), *std::next(model_.begin(), i));
        } else {
          EXPECT_EQ(list_iter_entry(it), nullptr);
        }
        list_iter_uninit(it);
        break;
      }
      case 13: {  // append another list's elements
        list_t* other = list_init(&info_);
        std::list<Value> added;
        for (int n = static_cast<int>(rng_() % 4); n > 0; --n) {
          const Value w = Kind::random(rng_);
          auto wa = Kind::arg(w);
          list_push(other, wa.get());
          added.push_back(w);
        }
        EXPECT_EQ(list_append(list_, other), list_tail(other));
        model_.insert(model_.end(), added.begin(), added.end());
        list_uninit(other);
        break;
      }
      case 14:
        if (rng_() % 8 == 0) {
          list_clear(list_);
          model_.clear();
        }
        break;
      default: {  // walk with an iterator
        list_iter_t* it = list_begin(list_);
        auto m = model_.begin();
        for (int more = list_iter_entry(it) != nullptr; more; more = list_iter_next(it), ++m) {
          ASSERT_NE(m, model_.end());
          EXPECT_EQ(Kind::read(list_iter_dereference(it)), *m);
        }
        EXPECT_EQ(m, model_.end());
        list_iter_uninit(it);
      }
    }
  }

  void check(int step, int op) {
    SCOPED_TRACE(testing::Message() << "step " << step << ", operation " << op);
    ASSERT_EQ(list_count(list_), size());
    EXPECT_EQ(list_is_empty(list_), model_.empty() ? 1 : 0);
    int32_t expected = baseline_ + listCost_;
    const list_entry_t* prev = nullptr;
    const list_entry_t* e = list_head(list_);
    for (const Value& m : model_) {
      ASSERT_NE(e, nullptr);
      ASSERT_EQ(e->prev, prev);
      ASSERT_EQ(Kind::read(e->element), m);
      expected += entryCost_ + Kind::cost(m);
      prev = e;
      e = e->next;
    }
    ASSERT_EQ(e, nullptr);
    ASSERT_EQ(list_tail(list_), prev);
    ASSERT_EQ(memory_allocated(), expected);
  }

  std::mt19937 rng_;
  list_info_t info_;
  list_t* list_;
  std::list<Value> model_;
  int32_t baseline_ = 0, listCost_ = 0, entryCost_ = 0;
};

template <class Kind>
struct ListModelTest : testing::Test {};

using Kinds = testing::Types<PointerKind, FixedKind, SizedStringKind, DuplicatedStringKind>;
TYPED_TEST_SUITE(ListModelTest, Kinds);

}  // namespace

TYPED_TEST(ListModelTest, RandomOperationsMatchStdList) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    ListModel<TypeParam>(seed).run(6000);
  }
}
