// Hash maps with each allocation failing in turn, for maps that keep the
// caller's pointers and maps that own copies of keys and values.
#include "oom.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

int32_t textSize(hashmap_t*, const void* t) { return static_cast<int32_t>(std::strlen(static_cast<const char*>(t)) + 1); }
int32_t textEqual(hashmap_t*, const void* a, const void* b) {
  return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b)) == 0;
}
uint32_t textHash(hashmap_t*, const void* t) {
  uint32_t h = 0;
  for (const char* p = static_cast<const char*>(t); *p != 0; ++p) h = h * 31 + static_cast<unsigned char>(*p);
  return h;
}

struct Kind {
  const char* name;
  hashmap_info_t info;
};

std::vector<Kind> kinds() {
  hashmap_info_t pointers{};
  pointers.key_equal = textEqual;
  pointers.key_hash = textHash;
  hashmap_info_t owned = pointers;
  owned.key_size_of = textSize;
  owned.value_size_of = textSize;
  owned.flags = HASHMAP_OWN_KEYS | HASHMAP_OWN_VALUES;
  return {{"pointers", pointers}, {"owned copies", owned}};
}

const char* const kKeys[] = {"one", "two", "three", "four"};
const char* const kValues[] = {"1", "2", "3", "4"};

// The entries of a map, in key order, with its count and footprint.
std::string contents(const hashmap_t* map) {
  if (map == nullptr) return "(no map)";
  std::map<std::string, std::string> sorted;
  for (int32_t b = 0; b < map->bucket_count; ++b) {
    for (const hashmap_entry_t* e = map->buckets[b]; e != nullptr; e = e->next) {
      sorted[static_cast<const char*>(e->key)] = static_cast<const char*>(e->value);
    }
  }
  std::string text = std::to_string(map->count) + " entries, " + std::to_string(map->allocated) + " bytes:";
  for (const auto& [k, v] : sorted) text += " " + k + "=" + v;
  return text;
}

struct MapFree {
  void operator()(hashmap_t* m) const { hashmap_uninit(m); }
};
using Map = std::unique_ptr<hashmap_t, MapFree>;

// A map of 7 buckets holding the first `n` keys, made with the seam paused.
Map made(hashmap_info_t* info, int n) {
  OomPause pause;
  Map m(hashmap_init(7, info));
  for (int i = 0; i < n; ++i) hashmap_insert(m.get(), const_cast<char*>(kKeys[i]), const_cast<char*>(kValues[i]));
  return m;
}

}  // namespace

// An insertion adds (or replaces) as a whole or reports null with the map as it
// was, its footprint included.
TEST(HashmapOutOfMemory, InsertingIsWholeOrNothing) {
  for (Kind& k : kinds()) {
    for (int n : {0, 2}) {
      for (const char* key : {"four", "one"}) {  // a new key, and one the map holds when n is 2
        const std::string name = std::string("hashmap_insert of ") + key + " into " + std::to_string(n) + " (" + k.name + ")";
        Map first = made(&k.info, n);
        const std::string before = contents(first.get());
        ASSERT_NE(hashmap_insert(first.get(), const_cast<char*>(key), const_cast<char*>("new")), nullptr) << name;
        const std::string want = contents(first.get());
        everyAllocationFails([&](const Oom& oom) {
          Map m = made(&k.info, n);
          hashmap_entry_t* e = hashmap_insert(m.get(), const_cast<char*>(key), const_cast<char*>("new"));
          if (oom.hit()) {
            EXPECT_EQ(e, nullptr) << name << " with " << oom;
            EXPECT_EQ(contents(m.get()), before) << name << " with " << oom;
          } else {
            EXPECT_NE(e, nullptr) << name << " with " << oom;
            EXPECT_EQ(contents(m.get()), want) << name << " with " << oom;
          }
        });
      }
    }
  }
}

TEST(HashmapOutOfMemory, MakingMapsCopiesAndIteratorsIsWholeOrNull) {
  for (Kind& k : kinds()) {
    const std::string kind = std::string(" (") + k.name + ")";
    everyAllocationFails([&](const Oom& oom) {
      hashmap_t* m = hashmap_init(5, &k.info);
      EXPECT_EQ(m == nullptr, oom.hit()) << "hashmap_init" << kind << " with " << oom;
      hashmap_uninit(m);
    });
    everyAllocationFails([&](const Oom& oom) {
      hashmap_t* own = hashmap_init(5, nullptr);
      EXPECT_EQ(own == nullptr, oom.hit()) << "hashmap_init without info with " << oom;
      hashmap_uninit(own);
    });
    Map source = made(&k.info, 3);
    const std::string want = contents(source.get());
    everyAllocationFails([&](const Oom& oom) {
      Map dup(hashmap_duplicate(source.get()));
      if (oom.hit()) {
        EXPECT_EQ(dup, nullptr) << "hashmap_duplicate" << kind << " with " << oom;
      } else {
        EXPECT_EQ(contents(dup.get()), want) << "hashmap_duplicate" << kind << " with " << oom;
      }
      EXPECT_EQ(contents(source.get()), want) << "hashmap_duplicate changed its source with " << oom;
    });
    everyAllocationFails([&](const Oom& oom) {
      const std::string footprint = contents(source.get());
      hashmapiter_t* found = hashmap_find(source.get(), "two");
      hashmapiter_t* begin = hashmap_begin(source.get());
      hashmapiter_t* end = hashmap_end(source.get());
      hashmapiter_t* copy = found != nullptr ? hashmapiter_init_from(found) : nullptr;
      // Each iterator is null or where it belongs; a failed allocation shows as one.
      EXPECT_EQ(oom.hit(), !found || !begin || !end || (found && !copy)) << "iterators" << kind << " with " << oom;
      if (found) EXPECT_STREQ(static_cast<const char*>(hashmapiter_dereference(found)), "2") << kind;
      if (end) EXPECT_EQ(hashmapiter_is_end(end), 1) << kind;
      if (copy) EXPECT_EQ(hashmapiter_equal(found, copy), 1) << kind;
      if (begin) EXPECT_EQ(hashmapiter_is_end(begin), 0) << kind;
      for (hashmapiter_t* it : {found, begin, end, copy}) hashmapiter_uninit(it);
      EXPECT_EQ(contents(source.get()), footprint) << "iterators" << kind << " with " << oom;
    });
  }
}
