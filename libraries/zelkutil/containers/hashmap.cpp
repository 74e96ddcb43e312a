// Separately chained hash maps with a fixed bucket array.
//
// Sections: owned storage (making and releasing copied keys and values),
// chains, lifetime, changing, looking up, iterators.
//
// The footprint (hashmap_t::allocated) is kept exactly: every block the map
// takes from memory_allocate adds its size plus the header, every block it
// frees takes off what memory_free (or the release callback) reports, and the
// init / fini callbacks and the allocate callbacks (measured on
// memory_allocated()) adjust it as they say.
#include <zelkutil/flat/hashmap.h>
#include <zelkutil/flat/memory.h>

#include <cstring>

namespace {

constexpr int32_t blockSize(size_t bytes) {
  return static_cast<int32_t>(bytes) + MEMORY_HEADER_SIZE;
}

// Allocates one of the map's own blocks and counts it in the footprint.
void* allocateCounted(hashmap_t* map, size_t bytes) {
  void* p = memory_allocate(static_cast<int32_t>(bytes));
  if (p != nullptr) map->allocated += blockSize(bytes);
  return p;
}

void freeCounted(hashmap_t* map, void* p) { map->allocated -= memory_free(p); }

// ---- Owned storage ------------------------------------------------------------

// The callbacks that describe one side (keys or values) of an entry.
struct Side {
  uint32_t size;
  int32_t (*size_of)(hashmap_t*, const void*);
  void (*copy)(hashmap_t*, const void*, void*);
  void* (*allocate)(hashmap_t*);
  int32_t (*init)(hashmap_t*, void*);
  int32_t (*fini)(hashmap_t*, void*);
  int32_t (*release)(hashmap_t*, void*);
};

Side keySide(const hashmap_info_t& i) {
  return {i.key_size, i.key_size_of, i.key_copy, i.key_allocate, i.key_init, i.key_fini, i.key_release};
}

Side valueSide(const hashmap_info_t& i) {
  return {i.value_size, i.value_size_of, i.value_copy, i.value_allocate,
          i.value_init, i.value_fini, i.value_release};
}

// The map's own copy of `src`: sized, allocated, initialised and filled.
// Without a size the storage is whatever `allocate` gives (else a block of
// zero bytes); the caller's pointer is never kept. Null when no storage could
// be had.
void* makeOwned(hashmap_t* map, const Side& side, const void* src) {
  const int32_t size = side.size != 0 ? static_cast<int32_t>(side.size)
                       : side.size_of != nullptr ? side.size_of(map, src)
                                                 : 0;
  void* storage;
  if (side.allocate != nullptr) {
    const int32_t before = memory_allocated();
    storage = side.allocate(map);
    map->allocated += memory_allocated() - before;
  } else {
    storage = memory_allocate(size);
    if (storage != nullptr) map->allocated += blockSize(static_cast<size_t>(size));
  }
  if (storage == nullptr) return nullptr;
  if (side.init != nullptr) map->allocated += side.init(map, storage);
  if (side.copy != nullptr) {
    side.copy(map, src, storage);
  } else if (src != nullptr && size > 0) {
    std::memcpy(storage, src, static_cast<size_t>(size));
  }
  return storage;
}

void releaseOwned(hashmap_t* map, const Side& side, void* p) {
  if (p == nullptr) return;
  if (side.fini != nullptr) map->allocated -= side.fini(map, p);
  map->allocated -= side.release != nullptr ? side.release(map, p) : memory_free(p);
}

bool ownsKeys(const hashmap_t* map) { return (map->info->flags & HASHMAP_OWN_KEYS) != 0; }
bool ownsValues(const hashmap_t* map) { return (map->info->flags & HASHMAP_OWN_VALUES) != 0; }

void releaseEntry(hashmap_t* map, hashmap_entry_t* e) {
  if (ownsKeys(map)) releaseOwned(map, keySide(*map->info), e->key);
  if (ownsValues(map)) releaseOwned(map, valueSide(*map->info), e->value);
  freeCounted(map, e);
}

// ---- Chains -----------------------------------------------------------------------

int32_t bucketOf(hashmap_t* map, const void* key) {
  const uint32_t h = map->info->key_hash != nullptr
                         ? map->info->key_hash(map, key)
                         : static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key));
  return static_cast<int32_t>(h % static_cast<uint32_t>(map->bucket_count));
}

// The link that names the entry with `key` in its chain, or the chain's
// final (null) link when there is none. Keys match by key_equal, else by
// identity; the callback is read once, before the walk. Inlined into each
// lookup: the walk is most of their work.
[[gnu::always_inline]] inline hashmap_entry_t** linkOf(hashmap_t* map, int32_t bucket, const void* key) {
  hashmap_entry_t** link = &map->buckets[bucket];
  const auto equal = map->info->key_equal;
  if (equal == nullptr) {
    while (*link != nullptr && (*link)->key != key) link = &(*link)->next;
  } else {
    while (*link != nullptr && equal(map, (*link)->key, key) == 0) link = &(*link)->next;
  }
  return link;
}

hashmapiter_t* newIterator(hashmap_t* map, int32_t bucket, hashmap_entry_t** link) {
  auto* it = static_cast<hashmapiter_t*>(allocateCounted(map, sizeof(hashmapiter_t)));
  if (it != nullptr) {
    it->bucket = bucket;
    it->link = link;
    it->map = map;
  }
  return it;
}

// Puts the iterator on the head of the first non-empty bucket from `bucket`
// on, or at the end. Returns 1 if it stands on an entry.
int32_t seekFrom(hashmapiter_t* it, int32_t bucket) {
  hashmap_t* map = it->map;
  for (; bucket < map->bucket_count; ++bucket) {
    if (map->buckets[bucket] != nullptr) {
      it->bucket = bucket;
      it->link = &map->buckets[bucket];
      return 1;
    }
  }
  it->bucket = map->bucket_count;
  it->link = nullptr;
  return 0;
}

bool atEnd(const hashmapiter_t* it) {
  return it->bucket < 0 || it->bucket >= it->map->bucket_count || it->link == nullptr ||
         *it->link == nullptr;
}

}  // namespace

extern "C" {

// ---- Lifetime ---------------------------------------------------------------------

ZELK_API hashmap_t* hashmap_init(int32_t bucket_count, hashmap_info_t* info) {
  if (bucket_count < 1 ||
      static_cast<size_t>(bucket_count) > (INT32_MAX - MEMORY_HEADER_SIZE) / sizeof(hashmap_entry_t*)) {
    return nullptr;
  }
  auto* map = static_cast<hashmap_t*>(memory_allocate(sizeof(hashmap_t)));
  if (map == nullptr) return nullptr;
  map->allocated = blockSize(sizeof(hashmap_t));
  map->bucket_count = bucket_count;
  map->buckets = static_cast<hashmap_entry_t**>(
      allocateCounted(map, sizeof(hashmap_entry_t*) * static_cast<size_t>(bucket_count)));
  map->info = info;
  if (info == nullptr) {
    map->info = static_cast<hashmap_info_t*>(allocateCounted(map, sizeof(hashmap_info_t)));
    map->flags = HASHMAP_OWNS_INFO;
  }
  if (map->buckets == nullptr || map->info == nullptr) {
    memory_free(map->buckets);
    if (info == nullptr) memory_free(map->info);
    memory_free(map);
    return nullptr;
  }
  return map;
}

ZELK_API void hashmap_uninit(hashmap_t* map) {
  if (map == nullptr) return;
  hashmap_clear(map);
  memory_free(map->buckets);
  if (map->flags & HASHMAP_OWNS_INFO) memory_free(map->info);
  memory_free(map);
}

ZELK_API hashmap_t* hashmap_duplicate(hashmap_t* map) {
  const bool ownInfo = (map->flags & HASHMAP_OWNS_INFO) != 0;
  hashmap_t* dup = hashmap_init(map->bucket_count, ownInfo ? nullptr : map->info);
  if (dup == nullptr) return nullptr;
  if (ownInfo) *dup->info = *map->info;
  for (int32_t b = 0; b < map->bucket_count; ++b) {
    for (hashmap_entry_t* e = map->buckets[b]; e != nullptr; e = e->next) {
      if (hashmap_insert(dup, e->key, e->value) == nullptr) {
        hashmap_uninit(dup);
        return nullptr;
      }
    }
  }
  return dup;
}

// ---- Queries ------------------------------------------------------------------------

ZELK_API int32_t hashmap_bucket_count(const hashmap_t* map) { return map->bucket_count; }
ZELK_API int32_t hashmap_count(const hashmap_t* map) { return map->count; }
ZELK_API hashmap_info_t* hashmap_info(const hashmap_t* map) { return map->info; }

ZELK_API int32_t hashmap_allocated(const hashmap_t* map) {
  return map != nullptr ? map->allocated : memory_allocated();
}

// ---- Changing -----------------------------------------------------------------------

ZELK_API hashmap_entry_t* hashmap_insert(hashmap_t* map, void* key, void* value) {
  hashmap_entry_t** link = linkOf(map, bucketOf(map, key), key);
  if (hashmap_entry_t* e = *link) {
    if (!ownsValues(map)) {
      e->value = value;
      return e;
    }
    // The new value is made before the old one goes, so that re-inserting a
    // stored value (or a part of it) copies live memory.
    const Side values = valueSide(*map->info);
    void* fresh = makeOwned(map, values, value);
    if (fresh == nullptr) return nullptr;
    void* old = e->value;
    e->value = fresh;
    releaseOwned(map, values, old);
    return e;
  }

  auto* e = static_cast<hashmap_entry_t*>(allocateCounted(map, sizeof(hashmap_entry_t)));
  if (e == nullptr) return nullptr;
  e->key = key;
  e->value = value;
  if (ownsKeys(map) && (e->key = makeOwned(map, keySide(*map->info), key)) == nullptr) {
    freeCounted(map, e);
    return nullptr;
  }
  if (ownsValues(map) && (e->value = makeOwned(map, valueSide(*map->info), value)) == nullptr) {
    if (ownsKeys(map)) releaseOwned(map, keySide(*map->info), e->key);
    freeCounted(map, e);
    return nullptr;
  }
  *link = e;
  ++map->count;
  return e;
}

ZELK_API void hashmap_remove(hashmap_t* map, const void* key) {
  hashmap_entry_t** link = linkOf(map, bucketOf(map, key), key);
  if (hashmap_entry_t* e = *link) {
    *link = e->next;
    releaseEntry(map, e);
    --map->count;
  }
}

ZELK_API void hashmap_erase(hashmap_t* map, hashmapiter_t* iter) {
  if (iter == nullptr || iter->map != map || atEnd(iter)) return;
  hashmap_entry_t* e = *iter->link;
  // The link that named the erased entry now names its chain successor, so
  // the iterator stays put unless the chain ends here.
  *iter->link = e->next;
  if (e->next == nullptr) seekFrom(iter, iter->bucket + 1);
  releaseEntry(map, e);
  --map->count;
}

ZELK_API void hashmap_clear(hashmap_t* map) {
  for (int32_t b = 0; b < map->bucket_count; ++b) {
    hashmap_entry_t* e = map->buckets[b];
    map->buckets[b] = nullptr;
    while (e != nullptr) {
      hashmap_entry_t* next = e->next;
      releaseEntry(map, e);
      e = next;
    }
  }
  map->count = 0;
}

// ---- Looking up ---------------------------------------------------------------------

ZELK_API hashmapiter_t* hashmap_find(hashmap_t* map, const void* key) {
  // The chain head is fetched while the iterator is allocated.
  const int32_t bucket = bucketOf(map, key);
  __builtin_prefetch(&map->buckets[bucket]);
  hashmapiter_t* it = newIterator(map, map->bucket_count, nullptr);
  if (it == nullptr) return nullptr;
  hashmap_entry_t** link = linkOf(map, bucket, key);
  if (*link != nullptr) {
    it->bucket = bucket;
    it->link = link;
  }
  return it;
}

ZELK_API int32_t hashmap_has(hashmap_t* map, const void* key) {
  return *linkOf(map, bucketOf(map, key), key) != nullptr ? 1 : 0;
}

// ---- Iterators ----------------------------------------------------------------------

ZELK_API hashmapiter_t* hashmap_begin(hashmap_t* map) {
  hashmapiter_t* it = newIterator(map, 0, nullptr);
  if (it != nullptr) seekFrom(it, 0);
  return it;
}

ZELK_API hashmapiter_t* hashmapiter_init(hashmap_t* map) { return hashmap_begin(map); }

ZELK_API hashmapiter_t* hashmap_end(hashmap_t* map) {
  return newIterator(map, map->bucket_count, nullptr);
}

ZELK_API hashmapiter_t* hashmapiter_init_from(const hashmapiter_t* iter) {
  return newIterator(iter->map, iter->bucket, iter->link);
}

ZELK_API hashmapiter_t* hashmapiter_init_from_entry(hashmap_t* map, const hashmap_entry_t* entry) {
  if (entry != nullptr) {
    const int32_t bucket = bucketOf(map, entry->key);
    for (hashmap_entry_t** link = &map->buckets[bucket]; *link != nullptr; link = &(*link)->next) {
      if (*link == entry) return newIterator(map, bucket, link);
    }
  }
  return newIterator(map, map->bucket_count, nullptr);
}

ZELK_API void hashmapiter_uninit(hashmapiter_t* iter) {
  if (iter != nullptr) freeCounted(iter->map, iter);
}

ZELK_API int32_t hashmapiter_equal(const hashmapiter_t* a, const hashmapiter_t* b) {
  if (a->map != b->map) return 0;
  const bool aEnd = a->bucket >= a->map->bucket_count;
  const bool bEnd = b->bucket >= b->map->bucket_count;
  if (aEnd || bEnd) return aEnd && bEnd ? 1 : 0;
  return a->bucket == b->bucket && a->link == b->link ? 1 : 0;
}

ZELK_API int32_t hashmapiter_not_equal(const hashmapiter_t* a, const hashmapiter_t* b) {
  return hashmapiter_equal(a, b) ? 0 : 1;
}

ZELK_API void* hashmapiter_key(const hashmapiter_t* iter) {
  return atEnd(iter) ? nullptr : (*iter->link)->key;
}

ZELK_API void* hashmapiter_dereference(const hashmapiter_t* iter) {
  return atEnd(iter) ? nullptr : (*iter->link)->value;
}

ZELK_API int32_t hashmapiter_next(hashmapiter_t* iter) {
  if (iter->bucket < 0 || iter->bucket >= iter->map->bucket_count) return 0;
  hashmap_entry_t* e = iter->link != nullptr ? *iter->link : nullptr;
  if (e != nullptr && e->next != nullptr) {
    iter->link = &e->next;
    return 1;
  }
  return seekFrom(iter, iter->bucket + 1);
}

ZELK_API int32_t hashmapiter_is_end(const hashmapiter_t* iter) {
  return iter->bucket >= iter->map->bucket_count ? 1 : 0;
}

ZELK_API hashmap_t* hashmapiter_hashmap(const hashmapiter_t* iter) { return iter->map; }

}  // extern "C"
