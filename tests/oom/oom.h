// oom.h - running an operation with each of its allocations failing in turn.
//
//   everyAllocationFails([](const Oom& oom) {
//     str_t* s = str_from_utf8("abc");
//     if (oom.hit()) { EXPECT_EQ(s, nullptr); return; }   // failure reported
//     ASSERT_NE(s, nullptr);
//     EXPECT_STREQ(s->buf, "abc");                          // or the whole result
//     str_uninit(s);
//   });
//
// The operation runs with allocation 1 failing, then 2, and so on, until a run
// makes no allocation that the seam fails; then the same again with every
// allocation from the Nth on failing. Each run starts and must end with the same
// memory_allocated() (so objects made inside are released inside), and must not
// crash. `oom.hit()` tells the operation whether the seam failed an allocation in
// this run, for operations whose interface reports the failure; an operation that
// cannot fail simply checks its result every time.
#pragma once

#include <gtest/gtest.h>
#include <zelkutil/zelkutil.h>

#include <cstdint>

#include "memory/fault.h"

class Oom {
 public:
  Oom(int32_t nth, bool andAfter) : mNth(nth), mAndAfter(andAfter) {}
  // Whether an allocation has failed so far in this run.
  bool hit() const { return zelk::memory_fault::failures() > 0; }
  int32_t nth() const { return mNth; }
  bool andAfter() const { return mAndAfter; }

 private:
  int32_t mNth;
  bool mAndAfter;
};

// Pauses the seam for its scope, for setup and checks inside an operation that
// must not fail themselves (building an expected value, reading a result).
class OomPause {
 public:
  OomPause() { zelk::memory_fault::pause(); }
  ~OomPause() { zelk::memory_fault::resume(); }
  OomPause(const OomPause&) = delete;
  OomPause& operator=(const OomPause&) = delete;
};

inline std::ostream& operator<<(std::ostream& os, const Oom& oom) {
  return os << "allocation " << oom.nth() << (oom.andAfter() ? " and after" : "") << " failing";
}

// Runs `op(const Oom&)` under every allocation failure, as described above.
// `limit` bounds the allocations one run may make.
template <class Op>
void everyAllocationFails(Op&& op, int32_t limit = 20000) {
  for (bool andAfter : {false, true}) {
    for (int32_t nth = 1;; ++nth) {
      ASSERT_LT(nth, limit) << "the operation makes more than " << limit << " allocations";
      const Oom oom(nth, andAfter);
      const int32_t before = memory_allocated();
      zelk::memory_fault::failAllocation(nth, andAfter);
      op(oom);
      const bool hit = oom.hit();
      zelk::memory_fault::stop();
      ASSERT_EQ(memory_allocated(), before) << "memory leaked with " << oom;
      if (testing::Test::HasFatalFailure()) return;
      if (!hit) break;
    }
  }
}
