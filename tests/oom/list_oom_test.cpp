// Lists with each allocation failing in turn, for each way a list can hold its
// elements: the caller's pointers, copies of a fixed size, copies sized per
// element, and duplicates made and released by callbacks from tracked memory.
#include "oom.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Elements are zero-terminated texts, so every kind of list can show them.
int32_t textSize(list_t*, const void* e) { return static_cast<int32_t>(std::strlen(static_cast<const char*>(e)) + 1); }
void* textDuplicate(list_t*, const void* e) {
  const size_t n = std::strlen(static_cast<const char*>(e)) + 1;
  void* copy = memory_allocate(static_cast<int32_t>(n));
  if (copy != nullptr) std::memcpy(copy, e, n);
  return copy;
}
void textRelease(list_t*, void* e) { memory_free(e); }
int32_t textEqual(const void* a, const void* b) {
  return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b)) == 0;
}

struct Kind {
  const char* name;
  list_info_t info;
};

std::vector<Kind> kinds() {
  list_info_t pointers{};
  pointers.equal = textEqual;
  list_info_t fixed{};
  fixed.size = 8;  // every text below fits in 8 bytes
  list_info_t sized{};
  sized.size_of = textSize;
  list_info_t duplicated{};
  duplicated.duplicate = textDuplicate;
  duplicated.release = textRelease;
  duplicated.equal = textEqual;
  return {{"pointers", pointers}, {"fixed-size copies", fixed}, {"sized copies", sized},
          {"duplicates", duplicated}};
}

// The caller's elements: texts that live as long as the test, each in 8 bytes so
// that a fixed-size copy reads no further than the element.
const char kElements[5][8] = {"one", "two", "three", "four", "five"};

// The elements of a list from head to tail, checked against the walk from the
// tail and the count, as text.
std::string contents(const list_t* list) {
  if (list == nullptr) return "(no list)";
  std::string forward, backward;
  int32_t n = 0;
  for (const list_entry_t* e = list->head; e != nullptr; e = e->next, ++n) {
    forward += std::string(e->element ? static_cast<const char*>(e->element) : "(null)") + ",";
  }
  for (const list_entry_t* e = list->tail; e != nullptr; e = e->prev) {
    backward = std::string(e->element ? static_cast<const char*>(e->element) : "(null)") + "," + backward;
  }
  if (forward != backward || n != list->count) return "(broken links) " + forward + " / " + backward;
  return forward;
}

struct ListFree {
  void operator()(list_t* l) const { list_uninit(l); }
};
using List = std::unique_ptr<list_t, ListFree>;

// A list of the first `n` elements, made with the seam paused.
List made(list_info_t* info, int n) {
  OomPause pause;
  List l(list_init(info));
  for (int i = 0; i < n; ++i) list_push(l.get(), const_cast<char*>(kElements[i]));
  return l;
}

// Checks an operation on a list of `n` elements that reports failure by
// returning false: in a run in which an allocation failed it returns false and
// the list holds what it held; in every other run it returns true and the list
// holds what it holds without the seam.
void changesWholeOrNothing(const std::string& name, list_info_t* info, int n,
                           const std::function<bool(list_t*)>& op) {
  List first = made(info, n);
  const std::string before = contents(first.get());
  ASSERT_TRUE(op(first.get())) << name << " fails even without the seam";
  const std::string want = contents(first.get());
  everyAllocationFails([&](const Oom& oom) {
    List l = made(info, n);
    const bool done = op(l.get());
    if (oom.hit()) {
      EXPECT_FALSE(done) << name << " reported success with " << oom;
      EXPECT_EQ(contents(l.get()), before) << name << " with " << oom;
    } else {
      EXPECT_TRUE(done) << name << " with " << oom;
      EXPECT_EQ(contents(l.get()), want) << name << " with " << oom;
    }
  });
}

// An iterator made by `make` on a list of three: null in a run in which an
// allocation failed, else on the element it stands on without the seam.
void iteratorOrNull(const std::string& name, list_info_t* info,
                    const std::function<list_iter_t*(list_t*)>& make) {
  List l = made(info, 3);
  const auto standsOn = [](list_iter_t* it) {
    const void* e = list_iter_dereference(it);
    std::string on = e != nullptr ? static_cast<const char*>(e) : "(end)";
    list_iter_uninit(it);
    return on;
  };
  const std::string want = standsOn(make(l.get()));
  everyAllocationFails([&](const Oom& oom) {
    list_iter_t* it = make(l.get());
    if (oom.hit()) {
      EXPECT_EQ(it, nullptr) << name << " with " << oom;
      list_iter_uninit(it);
    } else {
      ASSERT_NE(it, nullptr) << name << " with " << oom;
      EXPECT_EQ(standsOn(it), want) << name << " with " << oom;
    }
  });
}

char* element(int i) { return const_cast<char*>(kElements[i]); }

}  // namespace

TEST(ListOutOfMemory, AddingAddsWholeOrNothing) {
  for (Kind& k : kinds()) {
    const std::string kind = std::string(" (") + k.name + ")";
    list_info_t* info = &k.info;
    for (int n : {0, 1, 3}) {
      const std::string of = " onto " + std::to_string(n) + kind;
      changesWholeOrNothing("list_push" + of, info, n, [](list_t* l) { return list_push(l, element(4)) != nullptr; });
      changesWholeOrNothing("list_unshift" + of, info, n, [](list_t* l) { return list_unshift(l, element(4)) != nullptr; });
      for (int32_t at : {-1, 0, 1, 5}) {
        const std::string where = " at " + std::to_string(at) + of;
        changesWholeOrNothing("list_insert_before" + where, info, n,
                              [at](list_t* l) { return list_insert_before(l, at, element(4)) != nullptr; });
        changesWholeOrNothing("list_insert_after" + where, info, n,
                              [at](list_t* l) { return list_insert_after(l, at, element(4)) != nullptr; });
      }
      // Appending is all or nothing: a source of two gives two entries or none.
      List source = made(info, 2);
      changesWholeOrNothing("list_append" + of, info, n,
                            [&](list_t* l) { return list_append(l, source.get()) != nullptr; });
      changesWholeOrNothing("list_append of itself" + of, info, n,
                            [n](list_t* l) { return list_append(l, l) != nullptr || n == 0; });
    }
  }
}

TEST(ListOutOfMemory, MakingListsAndCopiesIsWholeOrNull) {
  for (Kind& k : kinds()) {
    const std::string kind = std::string(" (") + k.name + ")";
    list_info_t* info = &k.info;
    valueOrFailure<std::string>("list_init" + kind, [&] {
      list_t* l = list_init(info);
      const std::string c = l != nullptr ? contents(l) : "(null)";
      list_uninit(l);
      return c;
    }, "(null)");
    for (int n : {0, 1, 3}) {
      List l = made(info, n);
      const std::string before = contents(l.get());
      valueOrFailure<std::string>("list_dup of " + std::to_string(n) + kind, [&] {
        list_t* copy = list_dup(l.get());
        const std::string c = copy != nullptr ? contents(copy) + (copy->info == info ? "" : " other info") : "(null)";
        list_uninit(copy);
        return c;
      }, "(null)");
      EXPECT_EQ(contents(l.get()), before);
    }
  }
}

TEST(ListOutOfMemory, IteratorsAreNullWhenMemoryRunsOut) {
  for (Kind& k : kinds()) {
    list_info_t* info = &k.info;
    const std::string kind = std::string(" (") + k.name + ")";
    iteratorOrNull("list_begin" + kind, info, [](list_t* l) { return list_begin(l); });
    iteratorOrNull("list_end" + kind, info, [](list_t* l) { return list_end(l); });
    iteratorOrNull("list_at" + kind, info, [](list_t* l) { return list_at(l, 1); });
    iteratorOrNull("list_at past the end" + kind, info, [](list_t* l) { return list_at(l, 7); });
    iteratorOrNull("list_iter_init" + kind, info, [](list_t* l) { return list_iter_init(l, l->tail); });
    iteratorOrNull("list_find" + kind, info, [](list_t* l) { return list_find(l, l->head->next->element); });
  }
}

// Everything else walks or unlinks what is there and allocates nothing.
TEST(ListOutOfMemory, TakingRemovingAndWalkingAllocateNothing) {
  for (Kind& k : kinds()) {
    list_info_t* info = &k.info;
    allocatesNothing<std::string>(std::string("the rest of the family (") + k.name + ")", [&] {
      List l = made(info, 5);
      List other = made(info, 5);
      std::string r = std::to_string(list_count(l.get())) + std::to_string(list_is_empty(l.get())) +
                      std::to_string(list_index(l.get(), kElements[2])) + std::to_string(list_equal(l.get(), other.get())) +
                      (list_info(l.get()) == info ? "i" : "-") + (list_head(l.get()) ? "h" : "-") +
                      (list_tail(l.get()) ? "t" : "-") + std::to_string(list_remove(l.get(), kElements[1]));
      list_set_info(l.get(), info);
      void* popped = list_pop(l.get());
      void* shifted = list_shift(l.get());
      r += std::string(static_cast<const char*>(popped)) + static_cast<const char*>(shifted);
      if (info->size != 0 || info->size_of != nullptr || info->duplicate != nullptr) {
        memory_free(popped);
        memory_free(shifted);
      }
      list_remove_entry(l.get(), l->head);
      r += contents(l.get());
      list_clear(l.get());
      r += contents(l.get());
      list_iter_t* a = nullptr;
      {
        OomPause pause;
        a = list_begin(other.get());
      }
      list_iter_t* b = a;
      r += std::to_string(list_iter_equal(a, b)) + std::to_string(list_iter_not_equal(a, b)) +
           std::to_string(list_iter_next(a)) + static_cast<const char*>(list_iter_dereference(a)) +
           (list_iter_entry(a) == other->head->next ? "e" : "-") + (list_iter_list(a) == other.get() ? "l" : "-");
      list_iter_uninit(a);
      return r;
    });
  }
}
