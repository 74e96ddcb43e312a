// TTimerRegistry.h - the types of TTimer's registry and its internal steps,
// shared by TTimer.cpp and the load and unload order (lifetime/static_state.cpp).
// Internal: nothing here is exported.
//
// The registry's vectors live in tracked memory, so they show in
// memory_allocated() and fail as memory does: their allocator throws
// std::bad_alloc when memory_allocate returns null, and TTimer catches it, so no
// exception leaves the library.
#pragma once

#include <zelkutil/TTimer.h>
#include <zelkutil/flat/memory.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace zelk {

template <class T>
struct TrackedAllocator {
  typedef T value_type;
  TrackedAllocator() = default;
  template <class U>
  TrackedAllocator(const TrackedAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(INT32_MAX) / sizeof(T)) throw std::bad_alloc();
    void* p = memory_allocate(static_cast<int32_t>(n * sizeof(T)));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) { memory_free(p); }
  template <class U>
  bool operator==(const TrackedAllocator<U>&) const { return true; }
  template <class U>
  bool operator!=(const TrackedAllocator<U>&) const { return false; }
};

}  // namespace zelk

// The registered timers, in order of creation (owned).
struct TTimer::TimerList : std::vector<TTimer*, zelk::TrackedAllocator<TTimer*> > {};

// The ids whose removal was asked for during a pass.
struct TTimer::IdList : std::vector<int, zelk::TrackedAllocator<int> > {};

// The registry's internal steps, shared by TTimer's members and the unload.
struct TTimerRegistry {
  // Deletes the timer `id` and takes it out of the registry, at once, pass or
  // not; false when no timer has that id.
  static bool erase(int id);

  // Releases the storage of both vectors when the registry is empty.
  static void releaseIfEmpty();

  // Kills the system timer, deletes every timer still registered (without
  // calling it), releases the registry's vectors and closes the message pump's
  // descriptors. Runs at unload, before the vectors are destroyed; nothing runs
  // after it, so no tick can reach the unloaded library.
  static void unload();

  // The next id that add hands out (0 before the first), for tests of the wrap.
  static int& nextId();
};
