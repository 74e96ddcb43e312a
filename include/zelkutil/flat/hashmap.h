/**
 * @file
 * Separately chained hash maps from untyped keys to untyped values.
 *
 * A hashmap_t has a fixed number of buckets, chosen when it is made: the table
 * never grows and entries are never rehashed, so with n entries in b buckets a
 * lookup walks about n/b entries. A key lives in bucket
 * key_hash(map, key) % bucket_count (without key_hash, its pointer value).
 *
 * A caller-owned description record, hashmap_info_t, read again at every
 * operation, says how keys are hashed and compared and whether the map stores
 * the caller's pointers or copies keys and values into storage of its own. Its
 * callbacks size, allocate, initialise, copy, wind down and free that storage.
 * Without a record (hashmap_init(n, NULL)) keys and values are the caller's
 * pointers, hashed by address and compared by identity.
 *
 * Every map keeps its footprint: the bytes it holds from memory_allocate
 * (headers included: the map record, the bucket array, its own info record,
 * entries, copied keys and values, and every live iterator made on it), plus
 * what key_init / value_init report and minus what key_fini / value_fini
 * report. hashmap_allocated reads it.
 *
 * Iteration order: buckets in ascending index, and within a bucket the order
 * of insertion. Every function that returns a hashmapiter_t* hands the caller
 * a new iterator, released with hashmapiter_uninit before the map itself is
 * released. An iterator on an entry removed other than by hashmap_erase
 * through that iterator is no longer valid.
 *
 * A map and its iterators belong to one thread at a time. The functions that
 * take a map or an iterator need a valid one, unless they say that null is
 * accepted.
 *
 * Example, erasing while walking:
 *
 * @code{.c}
 *     hashmapiter_t* it = hashmap_begin(map);
 *     while (!hashmapiter_is_end(it)) {
 *       if (unwanted(hashmapiter_key(it))) hashmap_erase(map, it);
 *       else hashmapiter_next(it);
 *     }
 *     hashmapiter_uninit(it);
 * @endcode
 */
#ifndef ZELKUTIL_FLAT_HASHMAP_H
#define ZELKUTIL_FLAT_HASHMAP_H

#include <stdint.h>
#include <zelkutil/zelk_export.h>

ZELK_EXTERN_C_BEGIN

/** The map record (defined below). */
typedef struct hashmap_t hashmap_t;

/* Bits of hashmap_info_t.flags. */
#define HASHMAP_OWN_KEYS   0x1u /**< the map copies and owns keys   */
#define HASHMAP_OWN_VALUES 0x2u /**< the map copies and owns values */

/** Bit of hashmap_t.flags: the map made its own info record and frees it. */
#define HASHMAP_OWNS_INFO  0x1u

/** One entry. Read the fields; change them only through the hashmap_ functions. */
typedef struct hashmap_entry_t {
  void* key;                    /**< the caller's key or the map's copy     */
  void* value;                  /**< the caller's value or the map's copy   */
  struct hashmap_entry_t* next; /**< next entry of the chain, null at its end */
} hashmap_entry_t;

/**
 * The key and value description, owned by the caller (who keeps it alive as
 * long as a map uses it); a zero field means "not set".
 *
 * Owned storage is made in five steps: size (key_size, else key_size_of, else
 * 0), storage (key_allocate, else memory_allocate of the size), key_init, then
 * key_copy (else a byte copy of the size, skipped for a null key, which leaves
 * the fresh storage as it came). It is released by key_fini, then key_release
 * (else memory_free). Values alike. With neither a size nor a size callback
 * the storage is what key_allocate gives, else a block of zero bytes; the
 * caller's pointer is never kept in an owned slot.
 */
typedef struct hashmap_info_t {
  uintptr_t reserved0; /**< not read by the map */
  uint32_t key_size;   /**< fixed key size in bytes, for copied keys     */
  uint32_t value_size; /**< fixed value size in bytes, for copied values */
  uintptr_t reserved1; /**< not read by the map */
  /** Size of one key, asked when key_size is 0. */
  int32_t (*key_size_of)(hashmap_t* map, const void* key);
  /** Size of one value, asked when value_size is 0. */
  int32_t (*value_size_of)(hashmap_t* map, const void* value);
  /** Non-zero when the stored key equals the probe; default: identity. */
  int32_t (*key_equal)(hashmap_t* map, const void* stored, const void* probe);
  /** Hash of a key; default: the key's pointer value. */
  uint32_t (*key_hash)(hashmap_t* map, const void* key);
  /** Fills new key storage from the caller's key; default: a byte copy. */
  void (*key_copy)(hashmap_t* map, const void* src, void* dest);
  /** Fills new value storage from the caller's value; default: a byte copy. */
  void (*value_copy)(hashmap_t* map, const void* src, void* dest);
  /** Provides storage for a new key; default: memory_allocate of the size.
   *  What memory_allocated() grows by across the call is counted. */
  void* (*key_allocate)(hashmap_t* map);
  /** Provides storage for a new value; default: memory_allocate of the size.
   *  What memory_allocated() grows by across the call is counted. */
  void* (*value_allocate)(hashmap_t* map);
  /** Prepares new key storage; returns the bytes to add to the footprint. */
  int32_t (*key_init)(hashmap_t* map, void* key);
  /** Prepares new value storage; returns the bytes to add to the footprint. */
  int32_t (*value_init)(hashmap_t* map, void* value);
  /** Winds down key storage before it is freed; returns the bytes to take off. */
  int32_t (*key_fini)(hashmap_t* map, void* key);
  /** Winds down value storage before it is freed; returns the bytes to take off. */
  int32_t (*value_fini)(hashmap_t* map, void* value);
  /** Frees key storage; returns the bytes freed. Default: memory_free. */
  int32_t (*key_release)(hashmap_t* map, void* key);
  /** Frees value storage; returns the bytes freed. Default: memory_free. */
  int32_t (*value_release)(hashmap_t* map, void* value);
  uint32_t flags; /**< HASHMAP_OWN_KEYS, HASHMAP_OWN_VALUES */
} hashmap_info_t;

/** The map record. Read the fields; change them only through the functions. */
struct hashmap_t {
  hashmap_entry_t** buckets; /**< bucket_count chain heads                   */
  int32_t bucket_count;      /**< fixed for the life of the map               */
  int32_t count;             /**< number of entries                           */
  hashmap_info_t* info;      /**< the description in force                    */
  uint32_t flags;            /**< HASHMAP_OWNS_INFO                           */
  int32_t allocated;         /**< the footprint in bytes (hashmap_allocated)  */
};

/** An iterator. `link` points at the link that names the current entry (the
 *  bucket's chain head or the previous entry's next field). An iterator whose
 *  bucket is at least bucket_count is an end iterator, whatever its link. */
typedef struct hashmapiter_t {
  /** index of the bucket the iterator is in; bucket_count or more at the end */
  int32_t bucket;
  /** the link that names the current entry */
  hashmap_entry_t** link;
  /** the map walked */
  hashmap_t* map;
} hashmapiter_t;

/* ---- Lifetime -------------------------------------------------------------- */

/**
 * Creates an empty map of `bucket_count` buckets described by `info`.
 *
 * @param bucket_count  number of buckets, at least 1; fixed for the map's life
 * @param info          the description, owned by the caller; null gives an
 *                      all-zero record that the map owns (pointer keys and
 *                      values)
 * @return the map; null when memory runs out, when `bucket_count` is below 1
 *         or when the bucket array would not fit 32 bits
 *
 * Ownership: the caller releases the map with hashmap_uninit; a caller's
 * `info` stays the caller's.
 * After a failure: nothing is left allocated.
 */
ZELK_API hashmap_t* hashmap_init(int32_t bucket_count, hashmap_info_t* info);

/**
 * Releases every entry, the bucket array, the info record if the map owns it,
 * and the map.
 *
 * A caller-supplied info record is not freed.
 *
 * @param map  the map; null is ignored
 *
 * Ownership: the released entries and the map's own copies of keys and values
 * are freed; the caller's own pointers stay the caller's.
 * After a failure: cannot fail; null is ignored.
 */
ZELK_API void hashmap_uninit(hashmap_t* map);

/**
 * Copies a map.
 *
 * The new map has the same bucket count and info record (a copy of it, owned
 * by the new map, when `map` owns its own); every entry of `map` is inserted
 * into it in iteration order, so that keys and values are copied or shared as
 * the info flags say.
 *
 * @param map  the map copied; unchanged
 * @return the new map; null if memory runs out
 *
 * Ownership: the caller releases the copy with hashmap_uninit.
 * After a failure: nothing is left allocated.
 */
ZELK_API hashmap_t* hashmap_duplicate(hashmap_t* map);

/* ---- Queries ----------------------------------------------------------------- */

/**
 * Returns the number of buckets.
 *
 * @param map  the map
 * @return the bucket count, fixed for the life of the map
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing has changed; the call only reads.
 */
ZELK_API int32_t hashmap_bucket_count(const hashmap_t* map);

/**
 * Counts the entries.
 *
 * @param map  the map
 * @return the number of entries
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing has changed; the call only reads.
 */
ZELK_API int32_t hashmap_count(const hashmap_t* map);

/**
 * Returns the description in force.
 *
 * @param map  the map
 * @return the info record: the caller's, or the map's own when it was made
 *         without one
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing has changed; the call only reads.
 */
ZELK_API hashmap_info_t* hashmap_info(const hashmap_t* map);

/**
 * Reads the map's footprint.
 *
 * @param map  the map, or null
 * @return the footprint in bytes; for null, memory_allocated()
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing has changed; the call only reads.
 */
ZELK_API int32_t hashmap_allocated(const hashmap_t* map);

/* ---- Changing -------------------------------------------------------------- */

/**
 * Sets the value of `key`.
 *
 * If an entry already has the key, its value is replaced (an owned old value
 * is released after the new one is made) and the entry keeps its own key.
 * Otherwise a new entry, holding the key and the value as the info flags say,
 * goes to the end of the key's chain.
 *
 * @param map    the map
 * @param key    the key, stored or copied as the info flags say
 * @param value  the value, stored or copied as the info flags say
 * @return the entry now holding the key (owned by the map); null when memory
 *         for the entry or its copies runs out
 *
 * Ownership: the map owns the entry and its own copies of the key and value (an
 * old owned value is released); a stored caller's pointer stays the caller's.
 * After a failure: the map is unchanged.
 */
ZELK_API hashmap_entry_t* hashmap_insert(hashmap_t* map, void* key, void* value);

/**
 * Releases the entry with `key`, if there is one.
 *
 * @param map  the map
 * @param key  the key looked for
 *
 * Ownership: the released entries and the map's own copies of keys and values
 * are freed; the caller's own pointers stay the caller's.
 * After a failure: cannot fail.
 */
ZELK_API void hashmap_remove(hashmap_t* map, const void* key);

/**
 * Releases the entry an iterator stands on and moves the iterator on.
 *
 * The iterator goes to the following entry in iteration order (or the end),
 * so that a walk can go on. Nothing is done at an end iterator or for an
 * iterator of another map.
 *
 * @param map   the map
 * @param iter  an iterator of `map`; null does nothing
 *
 * Ownership: the released entries and the map's own copies of keys and values
 * are freed; the caller's own pointers stay the caller's.
 * After a failure: cannot fail.
 */
ZELK_API void hashmap_erase(hashmap_t* map, hashmapiter_t* iter);

/**
 * Releases every entry; the map keeps its buckets and stays usable.
 *
 * @param map  the map
 *
 * Ownership: the released entries and the map's own copies of keys and values
 * are freed; the caller's own pointers stay the caller's.
 * After a failure: cannot fail.
 */
ZELK_API void hashmap_clear(hashmap_t* map);

/* ---- Looking up ---------------------------------------------------------- */

/**
 * Finds the entry with `key`.
 *
 * @param map  the map
 * @param key  the key looked for
 * @return a new iterator on the entry, or a new end iterator; null if memory
 *         runs out
 *
 * Ownership: the caller releases the iterator with hashmapiter_uninit.
 * After a failure: nothing is allocated and the arguments are unchanged.
 */
ZELK_API hashmapiter_t* hashmap_find(hashmap_t* map, const void* key);

/**
 * Tells whether an entry has `key`.
 *
 * @param map  the map
 * @param key  the key looked for
 * @return 1 if an entry has the key, else 0
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing has changed; the call only reads.
 */
ZELK_API int32_t hashmap_has(hashmap_t* map, const void* key);

/* ---- Iterators ------------------------------------------------------------- */

/**
 * Makes an iterator on the first entry in iteration order (an end iterator
 * for an empty map).
 *
 * @param map  the map
 * @return the new iterator; null if memory runs out
 *
 * Ownership: the caller releases the iterator with hashmapiter_uninit.
 * After a failure: nothing is allocated and the arguments are unchanged.
 */
ZELK_API hashmapiter_t* hashmap_begin(hashmap_t* map);

/**
 * Makes an iterator on the first entry: the same as hashmap_begin.
 *
 * @param map  the map
 * @return the new iterator; null if memory runs out
 *
 * Ownership: the caller releases the iterator with hashmapiter_uninit.
 * After a failure: nothing is allocated and the arguments are unchanged.
 */
ZELK_API hashmapiter_t* hashmapiter_init(hashmap_t* map);

/**
 * Makes an end iterator.
 *
 * @param map  the map
 * @return the new iterator; null if memory runs out
 *
 * Ownership: the caller releases the iterator with hashmapiter_uninit.
 * After a failure: nothing is allocated and the arguments are unchanged.
 */
ZELK_API hashmapiter_t* hashmap_end(hashmap_t* map);

/**
 * Makes an iterator at the same place as another.
 *
 * @param iter  the iterator copied
 * @return the new iterator, on the same map; null if memory runs out
 *
 * Ownership: the caller releases the iterator with hashmapiter_uninit.
 * After a failure: nothing is allocated and the arguments are unchanged.
 */
ZELK_API hashmapiter_t* hashmapiter_init_from(const hashmapiter_t* iter);

/**
 * Makes an iterator on an entry, found by walking the chain of its key's
 * bucket.
 *
 * @param map    the map
 * @param entry  the entry; null, or an entry not in its key's chain, gives an
 *               end iterator
 * @return the new iterator; null if memory runs out
 *
 * Ownership: the caller releases the iterator with hashmapiter_uninit.
 * After a failure: nothing is allocated and the arguments are unchanged.
 */
ZELK_API hashmapiter_t* hashmapiter_init_from_entry(hashmap_t* map, const hashmap_entry_t* entry);

/**
 * Releases an iterator and takes its size off its map's footprint.
 *
 * @param iter  the iterator; null is ignored
 *
 * Ownership: the iterator is freed.
 * After a failure: cannot fail; null is ignored.
 */
ZELK_API void hashmapiter_uninit(hashmapiter_t* iter);

/**
 * Compares two iterators.
 *
 * @param a  the first iterator
 * @param b  the second iterator
 * @return 0 for iterators of different maps; 1 if both are end iterators;
 *         else 1 exactly when they have the same bucket and link
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing has changed; the call only reads.
 */
ZELK_API int32_t hashmapiter_equal(const hashmapiter_t* a, const hashmapiter_t* b);

/**
 * Compares two iterators: the negation of hashmapiter_equal.
 *
 * @param a  the first iterator
 * @param b  the second iterator
 * @return 1 when hashmapiter_equal gives 0, else 0
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing has changed; the call only reads.
 */
ZELK_API int32_t hashmapiter_not_equal(const hashmapiter_t* a, const hashmapiter_t* b);

/**
 * Returns the key at the iterator.
 *
 * @param iter  the iterator
 * @return the key (owned by the map, or the caller's pointer); null at the end
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing has changed; the call only reads.
 */
ZELK_API void* hashmapiter_key(const hashmapiter_t* iter);

/**
 * Returns the value at the iterator.
 *
 * @param iter  the iterator
 * @return the value (owned by the map, or the caller's pointer); null at the
 *         end
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing has changed; the call only reads.
 */
ZELK_API void* hashmapiter_dereference(const hashmapiter_t* iter);

/**
 * Moves the iterator to the following entry.
 *
 * @param iter  the iterator
 * @return 1 if it moved to an entry; 0 if it reached the end or was already
 *         there
 *
 * Ownership: nothing changes hands.
 * After a failure: at the end the iterator stays where it is.
 */
ZELK_API int32_t hashmapiter_next(hashmapiter_t* iter);

/**
 * Tells whether the iterator is at the end.
 *
 * @param iter  the iterator
 * @return 1 at the end, else 0
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing has changed; the call only reads.
 */
ZELK_API int32_t hashmapiter_is_end(const hashmapiter_t* iter);

/**
 * Returns the map the iterator belongs to.
 *
 * @param iter  the iterator
 * @return the map
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing has changed; the call only reads.
 */
ZELK_API hashmap_t* hashmapiter_hashmap(const hashmapiter_t* iter);

ZELK_EXTERN_C_END

#endif /* ZELKUTIL_FLAT_HASHMAP_H */
