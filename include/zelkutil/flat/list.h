/**
 * @file
 * Doubly linked lists of untyped elements and their iterators.
 *
 * A list_t holds `void*` elements in entries linked both ways. How the list
 * treats its elements is decided by a caller-owned description record,
 * list_info_t, read again at every operation:
 *
 *  - all zero: the list stores the caller's pointers as they are, never frees
 *    them, and every search compares pointers;
 *  - `duplicate` set: each element is the result of duplicate(list, e), freed
 *    only by `release`; a null result for a non-null element makes the
 *    addition fail;
 *  - `size_of` or `size` set: each element is copied into a block of that many
 *    bytes that the list allocates (filled by `copy`, else a byte copy) and
 *    frees again with memory_free when the element is removed (unless `release`
 *    is set, which then frees it instead);
 *  - `equal` set: searches compare elements with it.
 *
 * Which test each search uses:
 *
 * | operation               | equal set             | size / size_of set | neither  |
 * |-------------------------|-----------------------|--------------------|----------|
 * | list_find               | equal(element, probe) | pointer identity   | identity |
 * | list_remove, list_index | equal(probe, element) | leading bytes (*)  | identity |
 * | list_equal              | equal(a's, b's)       | pointer identity   | identity |
 *
 * (*) the first n bytes of probe and element agree, n being the smaller of
 * their two sizes (from `size` when it is not zero, else from `size_of`).
 *
 * So in a copying list without `equal`, list_find never finds an element by
 * value while list_remove and list_index do.
 *
 * Iterators are separate heap blocks: every function that returns a
 * list_iter_t* hands the caller a new one, released with list_iter_uninit. An
 * iterator on an entry that is removed is no longer valid.
 *
 * Every block (list, entries, copies, iterators) comes from memory_allocate.
 * A list and its iterators belong to one thread at a time. The functions that
 * take a list or an iterator need a valid one, unless they say that null is
 * accepted.
 *
 * Example:
 *
 * @code{.c}
 *     list_info_t ints = {0};
 *     ints.size = sizeof(int);                  // copy elements of 4 bytes
 *     list_t* l = list_init(&ints);
 *     int v = 7;
 *     list_push(l, &v);                         // stores a copy of 7
 *     int* first = (int*)list_shift(l);         // the caller owns the copy now
 *     memory_free(first);
 *     list_uninit(l);
 * @endcode
 */
#ifndef ZELKUTIL_FLAT_LIST_H
#define ZELKUTIL_FLAT_LIST_H

#include <stdint.h>
#include <zelkutil/zelk_export.h>

ZELK_EXTERN_C_BEGIN

/** The list record (defined below). */
typedef struct list_t list_t;

/** One entry of a list. Read the fields; change them only through the list_
 *  functions. */
typedef struct list_entry_t {
  struct list_entry_t* prev; /**< previous entry, null at the head            */
  struct list_entry_t* next; /**< next entry, null at the tail                */
  void* element;             /**< the caller's pointer or the list's own copy */
} list_entry_t;

/** The element description. Owned by the caller, who keeps it alive as long
 *  as any list uses it; a zero field means "not set". */
typedef struct list_info_t {
  uintptr_t reserved0; /**< not read by the list */
  /** Every element is this many bytes; the list copies elements. */
  uint32_t size;
  uintptr_t reserved1; /**< not read by the list */
  /** Non-zero when the two elements are equal. */
  int32_t (*equal)(const void* a, const void* b);
  /** Size in bytes of one element, asked per element (takes precedence over
   *  `size` when an element is copied); the list copies elements. An element
   *  whose size is 0 is stored as the caller's pointer and never freed. */
  int32_t (*size_of)(list_t* list, const void* element);
  /** Makes the list's own copy of an element. A null result for a non-null
   *  element means the copy could not be made: the addition fails and adds
   *  nothing. A null element may give null, which is then stored. */
  void* (*duplicate)(list_t* list, const void* element);
  /** Frees an element that the list holds, whenever an entry is released. */
  void (*release)(list_t* list, void* element);
  /** Fills `dest`, a zero-filled block of the element's size, from `src`;
   *  without it the list copies the bytes. */
  void (*copy)(list_t* list, void* dest, const void* src);
} list_info_t;

/** The list record. Invariants: head has no prev, tail has no next, each
 *  entry's next names an entry whose prev names it back, and count is the
 *  number of entries reachable from head. */
struct list_t {
  list_info_t* info;  /**< the description in force; never freed by the list */
  list_entry_t* head; /**< first entry, null when empty */
  list_entry_t* tail; /**< last entry, null when empty  */
  int32_t count;      /**< number of entries            */
};

/** An iterator: the list it walks and the entry it stands on (null: the end). */
typedef struct list_iter_t {
  /** the list walked */
  list_t* list;
  /** the entry the iterator stands on; null at the end */
  list_entry_t* entry;
} list_iter_t;

/* ---- Lifetime and description -------------------------------------------- */

/**
 * Creates an empty list described by `info`.
 *
 * @param info  the description, owned by the caller and kept alive while the
 *              list lives; null behaves as an all-zero record
 * @return the list; null if memory runs out
 *
 * Ownership: the caller releases the list with list_uninit; `info` stays the
 * caller's.
 * After a failure: nothing is allocated; `info` is unchanged.
 */
ZELK_API list_t* list_init(list_info_t* info);

/**
 * Releases every entry (as list_clear does) and the list itself.
 *
 * The info record is not freed. The list pointer and every iterator on it are
 * invalid afterwards.
 *
 * @param list  the list; null is ignored
 *
 * Ownership: the entries and the element copies the list made are freed; the
 * caller's own elements stay the caller's.
 * After a failure: cannot fail; null is ignored.
 */
ZELK_API void list_uninit(list_t* list);

/**
 * Makes `info` the description from now on.
 *
 * Elements already stored stay as they were made.
 *
 * @param list  the list
 * @param info  the new description, owned by the caller; null behaves as an
 *              all-zero record
 * @return the previous description
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail.
 */
ZELK_API list_info_t* list_set_info(list_t* list, list_info_t* info);

/**
 * Returns the description in force.
 *
 * @param list  the list
 * @return the description (owned by the caller who set it), or null
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing has changed; the call only reads.
 */
ZELK_API list_info_t* list_info(const list_t* list);

/**
 * Counts the entries, in constant time.
 *
 * @param list  the list
 * @return the number of entries
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing has changed; the call only reads.
 */
ZELK_API int32_t list_count(const list_t* list);

/**
 * Tells whether the list has no entry.
 *
 * @param list  the list
 * @return 1 when the list has no entry, else 0
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing has changed; the call only reads.
 */
ZELK_API int32_t list_is_empty(const list_t* list);

/**
 * Returns the first entry.
 *
 * @param list  the list
 * @return the head entry (owned by the list), null when empty
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing has changed; the call only reads.
 */
ZELK_API list_entry_t* list_head(const list_t* list);

/**
 * Returns the last entry.
 *
 * @param list  the list
 * @return the tail entry (owned by the list), null when empty
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing has changed; the call only reads.
 */
ZELK_API list_entry_t* list_tail(const list_t* list);

/* ---- Adding -------------------------------------------------------------- */

/**
 * Appends `element` at the tail.
 *
 * The new entry holds duplicate(list, element) when `duplicate` is set;
 * otherwise a copy of the element's
 * size (size_of, else size) when that is not 0, filled by `copy` or by a byte
 * copy (none for a null element, whose copy stays zero-filled); otherwise the
 * caller's pointer.
 *
 * @param list     the list
 * @param element  the element, stored as the description says
 * @return the new entry (owned by the list); null when the entry or the list's
 *         copy of the element cannot be allocated, or when `duplicate` gives
 *         null for a non-null element
 *
 * Ownership: the list owns the entry and any copy or duplicate it makes of the
 * element; a stored caller's pointer stays the caller's.
 * After a failure: nothing is added.
 */
ZELK_API list_entry_t* list_push(list_t* list, void* element);

/**
 * Puts `element` at the head; otherwise as list_push.
 *
 * @param list     the list
 * @param element  the element, stored as for list_push
 * @return the new entry (owned by the list); null as for list_push
 *
 * Ownership: the list owns the entry and any copy or duplicate it makes of the
 * element; a stored caller's pointer stays the caller's.
 * After a failure: nothing is added.
 */
ZELK_API list_entry_t* list_unshift(list_t* list, void* element);

/**
 * Puts `element` before the entry at a zero-based position.
 *
 * @param list     the list
 * @param index    the position: at the head when `index` <= 0, at the tail
 *                 when `index` is past the last entry
 * @param element  the element, stored as for list_push
 * @return the new entry (owned by the list); null as for list_push
 *
 * Ownership: the list owns the entry and any copy or duplicate it makes of the
 * element; a stored caller's pointer stays the caller's.
 * After a failure: nothing is added.
 */
ZELK_API list_entry_t* list_insert_before(list_t* list, int32_t index, void* element);

/**
 * Puts `element` after the entry at a zero-based position.
 *
 * @param list     the list
 * @param index    the position; an index that is negative or not below the
 *                 count appends at the tail
 * @param element  the element, stored as for list_push
 * @return the new entry (owned by the list); null as for list_push
 *
 * Ownership: the list owns the entry and any copy or duplicate it makes of the
 * element; a stored caller's pointer stays the caller's.
 * After a failure: nothing is added.
 */
ZELK_API list_entry_t* list_insert_after(list_t* list, int32_t index, void* element);

/**
 * Pushes each element of `source`, in order, onto `dest`.
 *
 * Each element is stored as dest's description says (see list_push).
 * Appending a list to itself appends one copy of each entry that was there
 * when the call started. All or nothing: when one element cannot be stored,
 * the entries this call added are removed again.
 *
 * @param dest    the list appended to
 * @param source  the list whose elements are appended; unchanged unless it is
 *                `dest`
 * @return the source's last entry when the call ends; null for an empty
 *         source, and when an element cannot be stored (see list_push)
 *
 * Ownership: as for list_push, for each element stored.
 * After a failure: `dest` holds exactly the entries it had before the call,
 * and `source` is unchanged. A null result from a non-empty source is the
 * failure; for an empty source null is the success result.
 */
ZELK_API list_entry_t* list_append(list_t* dest, list_t* source);

/**
 * Copies a list: a new list with the same info record, holding the elements of
 * `list` added as by list_append.
 *
 * @param list  the list copied; unchanged
 * @return the new list, holding every element of `list`; null if memory runs
 *         out or an element cannot be stored (see list_push)
 *
 * Ownership: the caller releases the copy with list_uninit.
 * After a failure: nothing is left allocated and `list` is unchanged; no
 * partial copy is returned.
 */
ZELK_API list_t* list_dup(list_t* list);

/* ---- Removing ------------------------------------------------------------ */

/**
 * Removes the tail entry and returns its element.
 *
 * The element is not released.
 *
 * @param list  the list
 * @return the element; null for an empty list
 *
 * Ownership: the caller owns the element from then on: in a copying list a
 * block from memory_allocate, which the caller frees with memory_free; a
 * duplicate, which the caller frees as it frees duplicates.
 * After a failure: a null result (an empty list) leaves the list unchanged.
 */
ZELK_API void* list_pop(list_t* list);

/**
 * Removes the head entry and returns its element; otherwise as list_pop.
 *
 * @param list  the list
 * @return the element; null for an empty list
 *
 * Ownership: the caller owns the element from then on, as for list_pop.
 * After a failure: a null result (an empty list) leaves the list unchanged.
 */
ZELK_API void* list_shift(list_t* list);

/**
 * Releases the first entry matching `element`.
 *
 * An entry matches by equal(probe, element), else by its leading bytes in a
 * copying list, else by pointer identity. Releasing calls `release` when it is
 * set; else it frees with memory_free a copy the list made itself; the
 * caller's pointers are never freed.
 *
 * @param list     the list
 * @param element  the probe
 * @return 1 when an entry was removed, else 0
 *
 * Ownership: the entry, and the list's copy of its element, are freed (with
 * `release` when it is set).
 * After a failure: a 0 result (no match) leaves the list unchanged.
 */
ZELK_API int32_t list_remove(list_t* list, const void* element);

/**
 * Releases `entry` (as list_remove does) and returns the entry that followed
 * it, so that a walk can go on.
 *
 * The entry pointer is invalid afterwards.
 *
 * @param list   the list
 * @param entry  an entry of `list`; null does nothing
 * @return the entry that followed, null at the tail (and for a null `entry`)
 *
 * Ownership: as for list_remove.
 * After a failure: cannot fail for a valid entry of `list`.
 */
ZELK_API list_entry_t* list_remove_entry(list_t* list, list_entry_t* entry);

/**
 * Releases every entry, head first; the list stays usable.
 *
 * @param list  the list
 *
 * Ownership: the entries and the element copies the list made are freed; the
 * caller's own elements stay the caller's.
 * After a failure: cannot fail.
 */
ZELK_API void list_clear(list_t* list);

/* ---- Searching ----------------------------------------------------------- */

/**
 * Finds the first entry matching `element`.
 *
 * An entry matches by equal(element, probe) when `equal` is set, else by
 * pointer identity.
 *
 * @param list     the list
 * @param element  the probe
 * @return a new iterator on the entry found, or a new end iterator; null if
 *         memory runs out
 *
 * Ownership: the caller releases the iterator with list_iter_uninit.
 * After a failure: nothing is allocated and the arguments are unchanged.
 */
ZELK_API list_iter_t* list_find(list_t* list, const void* element);

/**
 * Finds the position of the first entry matching `element`, as list_remove
 * matches.
 *
 * @param list     the list
 * @param element  the probe
 * @return the zero-based position, or -1
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing has changed; the call only reads.
 */
ZELK_API int32_t list_index(list_t* list, const void* element);

/**
 * Makes an iterator on the entry at a zero-based position, walked from the
 * head.
 *
 * @param list   the list
 * @param index  the position
 * @return a new iterator on the entry, or a new end iterator when the index
 *         is negative or not below the count; null if memory runs out
 *
 * Ownership: the caller releases the iterator with list_iter_uninit.
 * After a failure: nothing is allocated and the arguments are unchanged.
 */
ZELK_API list_iter_t* list_at(list_t* list, int32_t index);

/**
 * Compares two lists element by element.
 *
 * @param a  the first list
 * @param b  the second list
 * @return 1 when `a` and `b` use the same info record, have the same length
 *         and their elements are equal pair by pair (by `equal`, else by
 *         pointer identity); else 0
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing has changed; the call only reads.
 */
ZELK_API int32_t list_equal(list_t* a, list_t* b);

/* ---- Iterators ----------------------------------------------------------- */

/**
 * Makes an iterator on the head (the end iterator when the list is empty).
 *
 * @param list  the list
 * @return the new iterator; null if memory runs out
 *
 * Ownership: the caller releases the iterator with list_iter_uninit.
 * After a failure: nothing is allocated and the arguments are unchanged.
 */
ZELK_API list_iter_t* list_begin(list_t* list);

/**
 * Makes an end iterator.
 *
 * @param list  the list
 * @return the new iterator; null if memory runs out
 *
 * Ownership: the caller releases the iterator with list_iter_uninit.
 * After a failure: nothing is allocated and the arguments are unchanged.
 */
ZELK_API list_iter_t* list_end(list_t* list);

/**
 * Makes an iterator on an entry.
 *
 * @param list   the list
 * @param entry  an entry of `list`; null for the end
 * @return the new iterator; null if memory runs out
 *
 * Ownership: the caller releases the iterator with list_iter_uninit.
 * After a failure: nothing is allocated and the arguments are unchanged.
 */
ZELK_API list_iter_t* list_iter_init(list_t* list, list_entry_t* entry);

/**
 * Releases an iterator.
 *
 * @param iter  the iterator; null is ignored
 *
 * Ownership: the iterator is freed.
 * After a failure: cannot fail; null is ignored.
 */
ZELK_API void list_iter_uninit(list_iter_t* iter);

/**
 * Compares two iterators.
 *
 * @param a  the first iterator
 * @param b  the second iterator
 * @return 1 when both name the same list and the same entry, else 0
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing has changed; the call only reads.
 */
ZELK_API int32_t list_iter_equal(const list_iter_t* a, const list_iter_t* b);

/**
 * Compares two iterators: the negation of list_iter_equal.
 *
 * @param a  the first iterator
 * @param b  the second iterator
 * @return 0 when both name the same list and the same entry, else 1
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing has changed; the call only reads.
 */
ZELK_API int32_t list_iter_not_equal(const list_iter_t* a, const list_iter_t* b);

/**
 * Returns the element at the iterator.
 *
 * @param iter  the iterator
 * @return the element; null at the end
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing has changed; the call only reads.
 */
ZELK_API void* list_iter_dereference(const list_iter_t* iter);

/**
 * Moves the iterator to the next entry.
 *
 * @param iter  the iterator
 * @return 1 if the iterator now stands on an entry; 0 if it reached the end
 *         or was already there
 *
 * Ownership: nothing changes hands.
 * After a failure: at the end the iterator stays where it is.
 */
ZELK_API int32_t list_iter_next(list_iter_t* iter);

/**
 * Returns the entry at the iterator.
 *
 * @param iter  the iterator
 * @return the entry (owned by the list); null at the end
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing has changed; the call only reads.
 */
ZELK_API list_entry_t* list_iter_entry(const list_iter_t* iter);

/**
 * Returns the list the iterator walks.
 *
 * @param iter  the iterator
 * @return the list
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing has changed; the call only reads.
 */
ZELK_API list_t* list_iter_list(const list_iter_t* iter);

ZELK_EXTERN_C_END

#endif /* ZELKUTIL_FLAT_LIST_H */
