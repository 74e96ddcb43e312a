// Containers beside the standard ones, in the same run.
//
// Hash map: insert, successful and failed lookup (hashmap_find with its
// iterator, and hashmap_has) and erase by key, with a good key_hash at load
// factors 0.5, 1 and 4, beside std::unordered_map with the same bucket count
// (max_load_factor raised so it never rehashes) and the same hash.
// List: push, pop, shift and list_at beside std::list.
//
// Each zelkutil benchmark runs right after its standard counterpart and reports
// the ratio of their times per operation as the counter "x_std" (1.0: as fast;
// 2.0: twice as slow). Only the operations themselves are timed (manual time);
// building and tearing down the containers is not.
#include <benchmark/benchmark.h>
#include <zelkutil/zelkutil.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iterator>
#include <list>
#include <map>
#include <random>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace {

// ---- Timing and ratios ------------------------------------------------------------

// One side of a comparison: `timed` runs the operations; `setup` and
// `teardown` prepare and clear the container around it, untimed.
struct Side {
  std::function<void()> setup, timed, teardown;
};

double timeOnce(const Side& side) {
  side.setup();
  const auto start = std::chrono::steady_clock::now();
  side.timed();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  side.teardown();
  return elapsed.count();
}

// Times both sides in every iteration, alternating which goes first, so that
// the ratio is taken under the same machine load. The benchmark's own time is
// the zelkutil side's.
void measure(benchmark::State& state, int64_t ops, const Side& zelk, const Side& standard) {
  double zelkTotal = 0, stdTotal = 0;
  bool stdFirst = true;
  for (auto _ : state) {
    double z;
    if (stdFirst) {
      stdTotal += timeOnce(standard);
      z = timeOnce(zelk);
    } else {
      z = timeOnce(zelk);
      stdTotal += timeOnce(standard);
    }
    stdFirst = !stdFirst;
    zelkTotal += z;
    state.SetIterationTime(z);
  }
  const double n = static_cast<double>(state.iterations()) * static_cast<double>(ops);
  state.SetItemsProcessed(static_cast<int64_t>(n));
  state.counters["ns_per_op"] = zelkTotal * 1e9 / n;
  state.counters["std_ns_per_op"] = stdTotal * 1e9 / n;
  state.counters["x_std"] = zelkTotal / stdTotal;
}

// ---- Hash map -------------------------------------------------------------------------

constexpr int kEntries = 1 << 15;

uint32_t mix(uint64_t x) {  // a 64-to-32-bit finaliser with good avalanche
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return static_cast<uint32_t>(x);
}

uint32_t keyHash(hashmap_t*, const void* key) { return mix(reinterpret_cast<uintptr_t>(key)); }

struct SameHash {
  size_t operator()(uintptr_t k) const { return mix(k); }
};
using StdMap = std::unordered_map<uintptr_t, uintptr_t, SameHash>;

struct Keys {
  std::vector<uintptr_t> present, absent, shuffled;
  Keys() {
    std::mt19937_64 rng(42);
    std::vector<uintptr_t> all;
    while (all.size() < 2 * kEntries) all.push_back(rng() | 1);
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    std::shuffle(all.begin(), all.end(), rng);
    present.assign(all.begin(), all.begin() + kEntries);
    absent.assign(all.begin() + kEntries, all.begin() + std::min<size_t>(all.size(), 2 * kEntries));
    shuffled = present;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
  }
};

const Keys& keys() {
  static const Keys k;
  return k;
}

void* ptr(uintptr_t k) { return reinterpret_cast<void*>(k); }

// The bucket count std::unordered_map picks for the load factor; both sides use it.
int32_t bucketsFor(double loadFactor) {
  StdMap probe;
  probe.max_load_factor(1e9f);
  probe.rehash(static_cast<size_t>(kEntries / loadFactor));
  return static_cast<int32_t>(probe.bucket_count());
}

hashmap_info_t* hashedInfo() {
  static hashmap_info_t info = [] {
    hashmap_info_t i{};
    i.key_hash = keyHash;
    return i;
  }();
  return &info;
}

struct ZelkMap {
  hashmap_t* m = nullptr;
  void make(int32_t buckets) { m = hashmap_init(buckets, hashedInfo()); }
  void fill() {
    for (uintptr_t k : keys().present) hashmap_insert(m, ptr(k), ptr(k));
  }
  void drop() {
    hashmap_uninit(m);
    m = nullptr;
  }
};

struct StdSide {
  StdMap m;
  void make(int32_t buckets) {
    m = StdMap();
    m.max_load_factor(1e9f);
    m.rehash(static_cast<size_t>(buckets));
  }
  void fill() {
    for (uintptr_t k : keys().present) m.emplace(k, k);
  }
  void drop() { m = StdMap(); }
};

enum class MapOp { Insert, FindHit, FindMiss, HasHit, HasMiss, Erase };

const char* name(MapOp op) {
  switch (op) {
    case MapOp::Insert: return "insert";
    case MapOp::FindHit: return "find_hit";
    case MapOp::FindMiss: return "find_miss";
    case MapOp::HasHit: return "has_hit";
    case MapOp::HasMiss: return "has_miss";
    case MapOp::Erase: return "erase";
  }
  return "";
}

template <class Side>
void timedMapOp(Side& side, MapOp op) {
  constexpr bool zelk = std::is_same_v<Side, ZelkMap>;
  const std::vector<uintptr_t>& probes =
      op == MapOp::FindMiss || op == MapOp::HasMiss ? keys().absent : keys().shuffled;
  switch (op) {
    case MapOp::Insert:
      side.fill();
      break;
    case MapOp::Erase:
      for (uintptr_t k : probes) {
        if constexpr (zelk) hashmap_remove(side.m, ptr(k)); else side.m.erase(k);
      }
      break;
    case MapOp::FindHit: case MapOp::FindMiss:
      for (uintptr_t k : probes) {
        if constexpr (zelk) {
          hashmapiter_t* it = hashmap_find(side.m, ptr(k));
          benchmark::DoNotOptimize(hashmapiter_dereference(it));
          hashmapiter_uninit(it);
        } else {
          auto it = side.m.find(k);
          benchmark::DoNotOptimize(it == side.m.end() ? 0 : it->second);
        }
      }
      break;
    case MapOp::HasHit: case MapOp::HasMiss:
      for (uintptr_t k : probes) {
        if constexpr (zelk) benchmark::DoNotOptimize(hashmap_has(side.m, ptr(k)));
        else benchmark::DoNotOptimize(side.m.count(k));
      }
      break;
  }
}

// The timed part of one map operation, and the untimed preparation around it.
template <class M>
Side mapSide(M& side, MapOp op, int32_t buckets) {
  const bool rebuild = op == MapOp::Insert || op == MapOp::Erase;
  if (!rebuild) {
    side.make(buckets);
    side.fill();
  }
  return Side{[&side, op, buckets, rebuild] {
                if (!rebuild) return;
                side.make(buckets);
                if (op == MapOp::Erase) side.fill();
              },
              [&side, op] { timedMapOp(side, op); },
              [&side, rebuild] {
                if (rebuild) side.drop();
              }};
}

void BM_Map(benchmark::State& state) {
  const MapOp op = static_cast<MapOp>(state.range(0));
  const double loadFactor = static_cast<double>(state.range(1)) / 2.0;
  const int32_t buckets = bucketsFor(loadFactor);
  ZelkMap zelk;
  StdSide standard;
  const Side z = mapSide(zelk, op, buckets);
  const Side s = mapSide(standard, op, buckets);
  measure(state, static_cast<int64_t>(keys().present.size()), z, s);
  if (op != MapOp::Insert && op != MapOp::Erase) {
    if (static_cast<int32_t>(standard.m.bucket_count()) != buckets) state.SkipWithError("std rehashed");
    zelk.drop();
    standard.drop();
  }
  state.counters["buckets"] = buckets;
}

// ---- List ---------------------------------------------------------------------------------

constexpr int kListOps = 1 << 14;
constexpr int kAtLength = 256;

enum class ListOp { Push, Pop, Shift, At };

const char* name(ListOp op) {
  switch (op) {
    case ListOp::Push: return "push";
    case ListOp::Pop: return "pop";
    case ListOp::Shift: return "shift";
    case ListOp::At: return "at";
  }
  return "";
}

std::vector<int32_t> atIndexes() {
  std::mt19937 rng(7);
  std::vector<int32_t> v(kListOps);
  for (int32_t& i : v) i = static_cast<int32_t>(rng() % kAtLength);
  return v;
}

// Both lists hold the pointers 1..n. Pop and shift empty a full list; push
// fills an empty one; at looks up random positions of a list of kAtLength.
void BM_List(benchmark::State& state) {
  const ListOp op = static_cast<ListOp>(state.range(0));
  const std::vector<int32_t> at = atIndexes();
  const int length = op == ListOp::At ? kAtLength : kListOps;
  const bool refill = op == ListOp::Pop || op == ListOp::Shift;

  list_info_t info{};
  list_t* list = list_init(&info);
  auto zelkFill = [&] {
    for (int i = 0; i < length; ++i) list_push(list, ptr(static_cast<uintptr_t>(i) + 1));
  };
  std::list<void*> model;
  auto stdFill = [&] {
    for (int i = 0; i < length; ++i) model.push_back(ptr(static_cast<uintptr_t>(i) + 1));
  };
  if (op == ListOp::At) {
    zelkFill();
    stdFill();
  }

  const Side z{[&] { if (refill) zelkFill(); },
               [&] {
                 switch (op) {
                   case ListOp::Push: zelkFill(); break;
                   case ListOp::Pop: while (void* e = list_pop(list)) benchmark::DoNotOptimize(e); break;
                   case ListOp::Shift: while (void* e = list_shift(list)) benchmark::DoNotOptimize(e); break;
                   case ListOp::At:
                     for (int32_t i : at) {
                       list_iter_t* it = list_at(list, i);
                       benchmark::DoNotOptimize(list_iter_dereference(it));
                       list_iter_uninit(it);
                     }
                     break;
                 }
               },
               [&] { if (op == ListOp::Push) list_clear(list); }};
  const Side s{[&] { if (refill) stdFill(); },
               [&] {
                 switch (op) {
                   case ListOp::Push: stdFill(); break;
                   case ListOp::Pop:
                     while (!model.empty()) {
                       benchmark::DoNotOptimize(model.back());
                       model.pop_back();
                     }
                     break;
                   case ListOp::Shift:
                     while (!model.empty()) {
                       benchmark::DoNotOptimize(model.front());
                       model.pop_front();
                     }
                     break;
                   case ListOp::At:
                     for (int32_t i : at) benchmark::DoNotOptimize(*std::next(model.begin(), i));
                     break;
                 }
               },
               [&] { if (op == ListOp::Push) model.clear(); }};
  measure(state, kListOps, z, s);
  list_uninit(list);
}

// One benchmark per operation and load factor; each reports its own time per
// operation, std's and the ratio x_std.
int registerAll() {
  for (MapOp op : {MapOp::Insert, MapOp::FindHit, MapOp::FindMiss, MapOp::HasHit, MapOp::HasMiss, MapOp::Erase}) {
    for (int64_t twiceLoad : {1, 2, 8}) {
      const std::string load = twiceLoad == 1 ? "0.5" : std::to_string(twiceLoad / 2);
      benchmark::RegisterBenchmark(("hashmap_vs_unordered_map/" + std::string(name(op)) + "/load:" + load).c_str(),
                                   BM_Map)
          ->Args({static_cast<int64_t>(op), twiceLoad})
          ->UseManualTime();
    }
  }
  for (ListOp op : {ListOp::Push, ListOp::Pop, ListOp::Shift, ListOp::At}) {
    benchmark::RegisterBenchmark((std::string("list_vs_std_list/") + name(op)).c_str(), BM_List)
        ->Arg(static_cast<int64_t>(op))
        ->UseManualTime();
  }
  return 0;
}

const int registered = registerAll();

}  // namespace
