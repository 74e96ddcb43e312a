// containers - interpreters of list_ and hashmap_ operations, run against
// std::vector / std::map models: counts, order, links, found values, footprint
// and memory balance.
#include <algorithm>
#include <map>
#include <vector>

#include "fuzz_common.h"

namespace {

constexpr int kValues = 16;
int pool[kValues] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

int32_t intEqual(const void* a, const void* b) {
  return *static_cast<const int*>(a) == *static_cast<const int*>(b);
}

// ---- lists -------------------------------------------------------------------

void checkList(const list_t* l, const std::vector<int>& model) {
  FUZZ_CHECK(list_count(l) == static_cast<int32_t>(model.size()));
  FUZZ_CHECK(list_is_empty(l) == model.empty());
  const list_entry_t* prev = nullptr;
  size_t i = 0;
  for (const list_entry_t* e = list_head(l); e; prev = e, e = e->next, ++i) {
    FUZZ_CHECK(e->prev == prev);
    FUZZ_CHECK(i < model.size());
    FUZZ_CHECK(e->element && *static_cast<const int*>(e->element) == model[i]);
  }
  FUZZ_CHECK(i == model.size());
  FUZZ_CHECK(list_tail(l) == prev);
}

int32_t modelIndex(const std::vector<int>& m, int v) {
  auto it = std::find(m.begin(), m.end(), v);
  return it == m.end() ? -1 : static_cast<int32_t>(it - m.begin());
}

void fuzzLists(FuzzInput& in) {
  // 0: the caller's pointers; 1: copies of 4 bytes; 2: copies compared by `equal`.
  const int mode = in.byte() % 3;
  list_info_t info{};
  if (mode >= 1) info.size = sizeof(int);
  if (mode == 2) info.equal = intEqual;
  list_t* lists[2] = {list_init(&info), list_init(&info)};
  std::vector<int> model[2];
  // An element for value v: the pool's own int (the caller's pointer), or a
  // probe on the stack for a copying list, which must not keep the pointer.
  int probe = 0;
  auto element = [&](int v) -> void* {
    if (mode == 0) return &pool[v];
    probe = v;
    return &probe;
  };
  auto owned = [&](void* e) {
    if (mode != 0) memory_free(e);
  };

  for (int step = 0; step < 64 && !in.empty(); ++step) {
    const int w = in.byte() & 1;
    list_t* l = lists[w];
    std::vector<int>& m = model[w];
    const int v = in.byte() % kValues;
    const int32_t idx = in.small();
    switch (in.byte() % 14) {
      case 0: FUZZ_CHECK(list_push(l, element(v))); m.push_back(v); break;
      case 1: FUZZ_CHECK(list_unshift(l, element(v))); m.insert(m.begin(), v); break;
      case 2: {
        FUZZ_CHECK(list_insert_before(l, idx, element(v)));
        const int32_t at = idx <= 0 ? 0 : std::min<int32_t>(idx, m.size());
        m.insert(m.begin() + at, v);
        break;
      }
      case 3: {
        FUZZ_CHECK(list_insert_after(l, idx, element(v)));
        const bool tail = idx < 0 || idx >= static_cast<int32_t>(m.size());
        m.insert(tail ? m.end() : m.begin() + idx + 1, v);
        break;
      }
      case 4: case 5: {
        const bool tail = in.byte() & 1;
        void* e = tail ? list_pop(l) : list_shift(l);
        if (m.empty()) {
          FUZZ_CHECK(e == nullptr);
        } else {
          FUZZ_CHECK(e && *static_cast<int*>(e) == (tail ? m.back() : m.front()));
          if (mode == 0) FUZZ_CHECK(e == &pool[tail ? m.back() : m.front()]);
          if (tail) m.pop_back();
          else m.erase(m.begin());
          owned(e);  // the caller owns a copy now
        }
        break;
      }
      case 6: {
        const int32_t r = list_remove(l, element(v));
        const int32_t at = modelIndex(m, v);
        FUZZ_CHECK(r == (at >= 0));
        if (at >= 0) m.erase(m.begin() + at);
        break;
      }
      case 7: FUZZ_CHECK(list_index(l, element(v)) == modelIndex(m, v)); break;
      case 8: {
        list_iter_t* it = list_at(l, idx);
        FUZZ_CHECK(it != nullptr);
        const bool inside = idx >= 0 && idx < static_cast<int32_t>(m.size());
        void* e = list_iter_dereference(it);
        FUZZ_CHECK(inside ? (e && *static_cast<int*>(e) == m[idx]) : e == nullptr);
        if (inside && (in.byte() & 1)) {
          list_remove_entry(l, list_iter_entry(it));
          m.erase(m.begin() + idx);
        }
        list_iter_uninit(it);
        break;
      }
      case 9: {
        list_iter_t* it = list_find(l, element(v));
        FUZZ_CHECK(it != nullptr);
        void* e = list_iter_dereference(it);
        // A copying list without `equal` compares pointers: the probe is never found.
        if (mode == 1) FUZZ_CHECK(e == nullptr);
        else FUZZ_CHECK((e != nullptr) == (modelIndex(m, v) >= 0));
        if (e && mode == 0) FUZZ_CHECK(e == &pool[v]);
        list_iter_uninit(it);
        break;
      }
      case 10: list_clear(l); m.clear(); break;
      case 11: {
        list_t* other = lists[in.byte() & 1];
        if (list_count(l) + list_count(other) > 256) break;  // self-appends double it
        const std::vector<int> add = other == lists[0] ? model[0] : model[1];
        list_append(l, other);
        m.insert(m.end(), add.begin(), add.end());
        break;
      }
      case 12: {
        list_t* d = list_dup(l);
        FUZZ_CHECK(d != nullptr);
        checkList(d, m);
        // Equal pair by pair: by `equal`, else pointers (a copy never shares them).
        FUZZ_CHECK(list_equal(d, l) == (mode != 1 || m.empty()));
        list_uninit(d);
        break;
      }
      case 13: {
        // A walk with iterators sees the model's order.
        list_iter_t* it = list_begin(l);
        list_iter_t* end = list_end(l);
        size_t i = 0;
        for (; list_iter_not_equal(it, end); list_iter_next(it), ++i) {
          FUZZ_CHECK(i < m.size() && *static_cast<int*>(list_iter_dereference(it)) == m[i]);
        }
        FUZZ_CHECK(i == m.size());
        list_iter_uninit(it);
        list_iter_uninit(end);
        break;
      }
    }
    checkList(lists[0], model[0]);
    checkList(lists[1], model[1]);
  }
  list_uninit(lists[0]);
  list_uninit(lists[1]);
}

// ---- hash maps ---------------------------------------------------------------

uint32_t intHash(hashmap_t*, const void* k) { return static_cast<uint32_t>(*static_cast<const int*>(k)) * 7u; }
int32_t intKeyEqual(hashmap_t*, const void* a, const void* b) { return intEqual(a, b); }

struct Slot {
  int value;
  int seq;
};

void fuzzMaps(FuzzInput& in, int32_t start) {
  const bool owned = in.byte() & 1;
  const int32_t buckets = 1 + in.byte() % 7;
  hashmap_info_t info{};
  if (owned) {
    info.key_size = info.value_size = sizeof(int);
    info.key_hash = intHash;
    info.key_equal = intKeyEqual;
    info.flags = HASHMAP_OWN_KEYS | HASHMAP_OWN_VALUES;
  }
  hashmap_t* map = hashmap_init(buckets, owned ? &info : nullptr);
  FUZZ_CHECK(map != nullptr);
  std::map<int, Slot> model;
  int seq = 0;
  auto bucketOf = [&](int k) -> uint32_t {
    const uint32_t h = owned ? intHash(map, &k) : static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&pool[k]));
    return h % static_cast<uint32_t>(buckets);
  };
  auto keyOf = [&](const void* p) { return *static_cast<const int*>(p); };

  for (int step = 0; step < 64 && !in.empty(); ++step) {
    const int k = in.byte() % kValues, v = in.byte() % kValues;
    int kCopy = k, vCopy = v;  // what an owning map copies from
    void* key = owned ? static_cast<void*>(&kCopy) : &pool[k];
    void* value = owned ? static_cast<void*>(&vCopy) : &pool[v];
    switch (in.byte() % 7) {
      case 0: {
        hashmap_entry_t* e = hashmap_insert(map, key, value);
        FUZZ_CHECK(e && keyOf(e->key) == k && keyOf(e->value) == v);
        if (owned) FUZZ_CHECK(e->key != key && e->value != value);
        auto it = model.find(k);
        if (it == model.end()) model[k] = Slot{v, seq++};
        else it->second.value = v;
        break;
      }
      case 1: hashmap_remove(map, key); model.erase(k); break;
      case 2: {
        FUZZ_CHECK(hashmap_has(map, key) == (model.count(k) ? 1 : 0));
        hashmapiter_t* it = hashmap_find(map, key);
        FUZZ_CHECK(it != nullptr);
        if (model.count(k)) {
          FUZZ_CHECK(!hashmapiter_is_end(it) && keyOf(hashmapiter_key(it)) == k);
          FUZZ_CHECK(keyOf(hashmapiter_dereference(it)) == model[k].value);
        } else {
          FUZZ_CHECK(hashmapiter_is_end(it));
        }
        hashmapiter_uninit(it);
        break;
      }
      case 3: {
        // Walk and erase the entries whose key has the bit drawn.
        const int bit = 1 << (in.byte() % 4);
        hashmapiter_t* it = hashmap_begin(map);
        while (!hashmapiter_is_end(it)) {
          const int key2 = keyOf(hashmapiter_key(it));
          if (key2 & bit) {
            hashmap_erase(map, it);
            model.erase(key2);
          } else {
            hashmapiter_next(it);
          }
        }
        hashmapiter_uninit(it);
        break;
      }
      case 4: hashmap_clear(map); model.clear(); break;
      case 5: {
        hashmap_t* d = hashmap_duplicate(map);
        FUZZ_CHECK(d && hashmap_count(d) == hashmap_count(map));
        FUZZ_CHECK(hashmap_allocated(d) + hashmap_allocated(map) == memory_allocated() - start);
        for (auto& [mk, slot] : model) {
          int probeKey = mk;
          hashmapiter_t* it = hashmap_find(d, owned ? static_cast<void*>(&probeKey) : &pool[mk]);
          FUZZ_CHECK(!hashmapiter_is_end(it) && keyOf(hashmapiter_dereference(it)) == slot.value);
          hashmapiter_uninit(it);
        }
        hashmap_uninit(d);
        break;
      }
      case 6: {
        // Iteration order: buckets ascending, insertion order within a bucket.
        std::vector<std::pair<std::pair<uint32_t, int>, int>> order;
        for (auto& [mk, slot] : model) order.push_back({{bucketOf(mk), slot.seq}, mk});
        std::sort(order.begin(), order.end());
        hashmapiter_t* it = hashmap_begin(map);
        size_t i = 0;
        for (; !hashmapiter_is_end(it); hashmapiter_next(it), ++i)
          FUZZ_CHECK(i < order.size() && keyOf(hashmapiter_key(it)) == order[i].second);
        FUZZ_CHECK(i == order.size());
        hashmapiter_uninit(it);
        break;
      }
    }
    FUZZ_CHECK(hashmap_count(map) == static_cast<int32_t>(model.size()));
    // The footprint is everything the map holds from memory_allocate.
    FUZZ_CHECK(hashmap_allocated(map) == memory_allocated() - start);
  }
  hashmap_uninit(map);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  MemoryBalance balance;
  const int32_t start = memory_allocated();
  if (in.byte() & 1) fuzzMaps(in, start);
  else fuzzLists(in);
  return 0;
}
