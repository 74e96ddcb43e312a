// Doubly linked lists of untyped elements.
//
// Sections: entries (making and releasing elements), matching, the list
// record, adding, removing, searching, iterators.
//
// Each entry is a block holding the public list_entry_t followed by a flag of
// the list's own: whether the element is a copy that the list allocated with
// memory_allocate. Only such copies are ever passed to memory_free, so a
// caller's pointer kept by the list (a size of 0) is never freed behind the
// caller's back. An element whose duplicate or copy cannot be made is not
// added at all: the list holds only what its description says.
#include <zelkutil/flat/list.h>
#include <zelkutil/flat/memory.h>

#include <cstring>

namespace {

struct Entry {
  list_entry_t pub;   // must stay first: callers see only this part
  bool ownsCopy;      // element is a block the list got from memory_allocate
};

Entry* asEntry(list_entry_t* e) { return reinterpret_cast<Entry*>(e); }

const list_info_t kNoInfo{};

const list_info_t& infoOf(const list_t* list) {
  return list->info != nullptr ? *list->info : kNoInfo;
}

// ---- Entries --------------------------------------------------------------

// A new unlinked entry holding `element` as the description says; null, with
// nothing allocated, when the entry, the duplicate of a non-null element or the
// copy cannot be made. Inlined into each adding function: it is most of the
// work of a push.
[[gnu::always_inline]] inline Entry* makeEntry(list_t* list, void* element) {
  auto* entry = static_cast<Entry*>(memory_allocate(sizeof(Entry)));
  if (entry == nullptr) return nullptr;
  const list_info_t& info = infoOf(list);
  entry->pub.element = element;
  if (info.duplicate != nullptr) {
    void* dup = info.duplicate(list, element);
    if (dup == nullptr && element != nullptr) {
      memory_free(entry);
      return nullptr;
    }
    entry->pub.element = dup;
    return entry;
  }
  const int32_t size =
      info.size_of != nullptr ? info.size_of(list, element) : static_cast<int32_t>(info.size);
  if (size == 0) return entry;
  void* copy = memory_allocate(size);
  if (copy == nullptr) {
    memory_free(entry);
    return nullptr;
  }
  if (info.copy != nullptr) {
    info.copy(list, copy, element);
  } else if (element != nullptr) {
    std::memcpy(copy, element, static_cast<size_t>(size));
  }
  entry->pub.element = copy;
  entry->ownsCopy = true;
  return entry;
}

// Releases the element of an entry about to be removed.
void releaseElement(list_t* list, Entry* entry) {
  const list_info_t& info = infoOf(list);
  if (info.release != nullptr) {
    info.release(list, entry->pub.element);
  } else if ((info.size_of != nullptr || info.size != 0) && entry->ownsCopy) {
    memory_free(entry->pub.element);
  }
}

// Takes an entry out of the chain; each neighbour link changes only when it
// really names the entry.
void unlink(list_t* list, list_entry_t* e) {
  if (list->head == e) list->head = e->next;
  if (list->tail == e) list->tail = e->prev;
  if (e->prev != nullptr && e->prev->next == e) e->prev->next = e->next;
  if (e->next != nullptr && e->next->prev == e) e->next->prev = e->prev;
  memory_free(e);
  --list->count;
}

void linkAtTail(list_t* list, list_entry_t* e) {
  e->prev = list->tail;
  if (list->tail != nullptr) list->tail->next = e; else list->head = e;
  list->tail = e;
  ++list->count;
}

void linkAtHead(list_t* list, list_entry_t* e) {
  e->next = list->head;
  if (list->head != nullptr) list->head->prev = e; else list->tail = e;
  list->head = e;
  ++list->count;
}

// ---- Matching -------------------------------------------------------------

int32_t elementSize(list_t* list, const list_info_t& info, const void* element) {
  const int32_t size =
      info.size != 0 ? static_cast<int32_t>(info.size) : info.size_of(list, element);
  return size > 0 ? size : 0;
}

// The test of list_remove and list_index: equal(probe, element), else the
// leading bytes in a copying list, else identity.
bool matchesByValue(list_t* list, const void* probe, const void* element) {
  const list_info_t& info = infoOf(list);
  if (info.equal != nullptr) return info.equal(probe, element) != 0;
  if (info.size == 0 && info.size_of == nullptr) return probe == element;
  if (probe == nullptr || element == nullptr) return probe == element;
  const int32_t a = elementSize(list, info, probe);
  const int32_t b = elementSize(list, info, element);
  return std::memcmp(probe, element, static_cast<size_t>(a < b ? a : b)) == 0;
}

// The first entry matching `probe` by value, and its position.
list_entry_t* findByValue(list_t* list, const void* probe, int32_t* index) {
  int32_t i = 0;
  for (list_entry_t* e = list->head; e != nullptr; e = e->next, ++i) {
    if (matchesByValue(list, probe, e->element)) {
      *index = i;
      return e;
    }
  }
  *index = -1;
  return nullptr;
}

list_entry_t* entryAt(const list_t* list, int32_t index) {
  if (index < 0 || index >= list->count) return nullptr;
  list_entry_t* e = list->head;
  while (index-- > 0) e = e->next;
  return e;
}

void* takeEntry(list_t* list, list_entry_t* e) {
  if (e == nullptr) return nullptr;
  void* element = e->element;
  unlink(list, e);
  return element;
}

}  // namespace

extern "C" {

// ---- The list record --------------------------------------------------------

ZELK_API list_t* list_init(list_info_t* info) {
  auto* list = static_cast<list_t*>(memory_allocate(sizeof(list_t)));
  if (list != nullptr) list->info = info;
  return list;
}

ZELK_API void list_uninit(list_t* list) {
  if (list == nullptr) return;
  list_clear(list);
  memory_free(list);
}

ZELK_API list_info_t* list_set_info(list_t* list, list_info_t* info) {
  list_info_t* old = list->info;
  list->info = info;
  return old;
}

ZELK_API list_info_t* list_info(const list_t* list) { return list->info; }
ZELK_API int32_t list_count(const list_t* list) { return list->count; }
ZELK_API int32_t list_is_empty(const list_t* list) { return list->head == nullptr ? 1 : 0; }
ZELK_API list_entry_t* list_head(const list_t* list) { return list->head; }
ZELK_API list_entry_t* list_tail(const list_t* list) { return list->tail; }

// ---- Adding -----------------------------------------------------------------

ZELK_API list_entry_t* list_push(list_t* list, void* element) {
  Entry* e = makeEntry(list, element);
  if (e == nullptr) return nullptr;
  linkAtTail(list, &e->pub);
  return &e->pub;
}

ZELK_API list_entry_t* list_unshift(list_t* list, void* element) {
  Entry* e = makeEntry(list, element);
  if (e == nullptr) return nullptr;
  linkAtHead(list, &e->pub);
  return &e->pub;
}

ZELK_API list_entry_t* list_insert_before(list_t* list, int32_t index, void* element) {
  if (index <= 0) return list_unshift(list, element);
  return list_insert_after(list, index - 1, element);
}

ZELK_API list_entry_t* list_insert_after(list_t* list, int32_t index, void* element) {
  list_entry_t* at = entryAt(list, index);
  if (at == nullptr || at == list->tail) return list_push(list, element);
  Entry* e = makeEntry(list, element);
  if (e == nullptr) return nullptr;
  e->pub.prev = at;
  e->pub.next = at->next;
  at->next->prev = &e->pub;
  at->next = &e->pub;
  ++list->count;
  return &e->pub;
}

ZELK_API list_entry_t* list_append(list_t* dest, list_t* source) {
  // Bounded by the count at the start, so that appending a list to itself
  // does not walk into the entries this call adds. All or nothing: when an
  // entry cannot be made, the ones this call added are removed again.
  list_entry_t* e = source->head;
  int32_t added = 0;
  for (int32_t n = source->count; n > 0 && e != nullptr; --n, e = e->next) {
    if (list_push(dest, e->element) == nullptr) {
      while (added-- > 0) list_remove_entry(dest, dest->tail);
      return nullptr;
    }
    ++added;
  }
  return source->tail;
}

ZELK_API list_t* list_dup(list_t* list) {
  list_t* copy = list_init(list->info);
  if (copy != nullptr && list_append(copy, list) == nullptr && list->head != nullptr) {
    list_uninit(copy);
    return nullptr;
  }
  return copy;
}

// ---- Removing -----------------------------------------------------------------

ZELK_API void* list_pop(list_t* list) { return takeEntry(list, list->tail); }
ZELK_API void* list_shift(list_t* list) { return takeEntry(list, list->head); }

ZELK_API int32_t list_remove(list_t* list, const void* element) {
  int32_t index;
  list_entry_t* e = findByValue(list, element, &index);
  if (e == nullptr) return 0;
  list_remove_entry(list, e);
  return 1;
}

ZELK_API list_entry_t* list_remove_entry(list_t* list, list_entry_t* entry) {
  if (entry == nullptr) return nullptr;
  list_entry_t* next = entry->next;
  releaseElement(list, asEntry(entry));
  unlink(list, entry);
  return next;
}

ZELK_API void list_clear(list_t* list) {
  while (list->head != nullptr) list_remove_entry(list, list->head);
}

// ---- Searching ------------------------------------------------------------------

ZELK_API list_iter_t* list_find(list_t* list, const void* element) {
  const list_info_t& info = infoOf(list);
  list_entry_t* e = list->head;
  for (; e != nullptr; e = e->next) {
    if (info.equal != nullptr ? info.equal(e->element, element) != 0 : e->element == element) break;
  }
  return list_iter_init(list, e);
}

ZELK_API int32_t list_index(list_t* list, const void* element) {
  int32_t index;
  findByValue(list, element, &index);
  return index;
}

ZELK_API list_iter_t* list_at(list_t* list, int32_t index) {
  return list_iter_init(list, entryAt(list, index));
}

ZELK_API int32_t list_equal(list_t* a, list_t* b) {
  if (a->info != b->info || a->count != b->count) return 0;
  const list_info_t& info = infoOf(a);
  for (list_entry_t *x = a->head, *y = b->head; x != nullptr && y != nullptr; x = x->next, y = y->next) {
    const bool same = info.equal != nullptr ? info.equal(x->element, y->element) != 0
                                            : x->element == y->element;
    if (!same) return 0;
  }
  return 1;
}

// ---- Iterators ------------------------------------------------------------------

ZELK_API list_iter_t* list_iter_init(list_t* list, list_entry_t* entry) {
  auto* it = static_cast<list_iter_t*>(memory_allocate(sizeof(list_iter_t)));
  if (it != nullptr) {
    it->list = list;
    it->entry = entry;
  }
  return it;
}

ZELK_API list_iter_t* list_begin(list_t* list) { return list_iter_init(list, list->head); }
ZELK_API list_iter_t* list_end(list_t* list) { return list_iter_init(list, nullptr); }
ZELK_API void list_iter_uninit(list_iter_t* iter) { memory_free(iter); }

ZELK_API int32_t list_iter_equal(const list_iter_t* a, const list_iter_t* b) {
  return a->list == b->list && a->entry == b->entry ? 1 : 0;
}

ZELK_API int32_t list_iter_not_equal(const list_iter_t* a, const list_iter_t* b) {
  return list_iter_equal(a, b) ? 0 : 1;
}

ZELK_API void* list_iter_dereference(const list_iter_t* iter) {
  return iter->entry != nullptr ? iter->entry->element : nullptr;
}

ZELK_API int32_t list_iter_next(list_iter_t* iter) {
  if (iter->entry == nullptr) return 0;
  iter->entry = iter->entry->next;
  return iter->entry != nullptr ? 1 : 0;
}

ZELK_API list_entry_t* list_iter_entry(const list_iter_t* iter) { return iter->entry; }
ZELK_API list_t* list_iter_list(const list_iter_t* iter) { return iter->list; }

}  // extern "C"
