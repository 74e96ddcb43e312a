// heap_fault.h - ordinary heap allocations (operator new) made to fail, for
// the parts of the library that use the C++ heap rather than tracked memory:
// the platform port above all.
//
// The suite replaces the global operator new and delete (heap_fault.cpp). While
// a HeapFault is alive on a thread, that thread's allocations from the nth on
// fail with std::bad_alloc, and the balance of allocations and releases made
// in its scope is kept, so that a test can tell a leak from a release.
//
//   for (int nth = 1;; ++nth) {
//     HeapFault fault(nth);
//     run();
//     fault.stop();              // before any check of the test framework
//     check();
//     if (!fault.hit()) break;   // the run made fewer than nth allocations
//   }
#pragma once

#include <cstdint>

class HeapFault {
 public:
  explicit HeapFault(int64_t nth);
  ~HeapFault();
  HeapFault(const HeapFault&) = delete;
  HeapFault& operator=(const HeapFault&) = delete;

  // Whether an allocation failed in this scope.
  bool hit() const;
  // Allocations made minus releases made in this scope.
  int64_t balance() const;
  // Stops the failures (the balance is still kept) until the scope ends.
  void stop();
};

// Runs `op()` with the ordinary allocations from the nth on failing, for nth =
// 1, 2, ... until a run makes fewer than nth allocations (that last run sees no
// failure). `check(fault, nth)` runs after `op` with the failures stopped (the
// checks of the test framework allocate); it reads the balance first.
template <class Op, class Check>
void everyHeapAllocationFails(Op&& op, Check&& check, int64_t limit = 100000) {
  for (int64_t nth = 1; nth <= limit; ++nth) {
    HeapFault fault(nth);
    op();
    fault.stop();
    check(fault, nth);
    if (!fault.hit()) return;
  }
}
