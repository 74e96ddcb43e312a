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
//
// Below the runner: readable states of strings (StrState), owned strings (Str)
// and the common check of an operation that returns a new string
// (wholeOrNull).
#pragma once

#include <gtest/gtest.h>
#include <zelkutil/zelkutil.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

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
// Pauses nest: only the outermost one pauses and resumes the seam.
class OomPause {
 public:
  OomPause() {
    if (depth()++ == 0) zelk::memory_fault::pause();
  }
  ~OomPause() {
    if (--depth() == 0) zelk::memory_fault::resume();
  }
  OomPause(const OomPause&) = delete;
  OomPause& operator=(const OomPause&) = delete;

 private:
  static int& depth() {
    static int d = 0;
    return d;
  }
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

// ---- Strings ------------------------------------------------------------------

// Everything a caller can see of a str_t: whether there is an object, whether it
// is in the null state, its text (bytes up to the terminator, shown with escapes)
// and its capacity.
struct StrState {
  bool object = false;
  bool null = true;
  std::string text;
  int32_t capacity = 0;
  bool operator==(const StrState&) const = default;
};

inline StrState stateOf(const str_t* s) {
  StrState st;
  if (s == nullptr) return st;
  st.object = true;
  st.null = s->buf == nullptr;
  if (!st.null) st.text = s->buf;
  st.capacity = s->capacity;
  return st;
}

inline std::ostream& operator<<(std::ostream& os, const StrState& st) {
  if (!st.object) return os << "(no object)";
  if (st.null) return os << "<null> capacity " << st.capacity;
  os << '"';
  for (unsigned char c : st.text) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      os << c;
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      os << "\\x" << kHex[c >> 4] << kHex[c & 15];
    }
  }
  return os << "\" capacity " << st.capacity;
}

// A string owned by a test, made with the seam paused: str_from_utf8 of the
// text, or a null-state string for a null text. `bytes` makes one holding the
// given bytes as they are (str_buffer and a copy), for texts that str_from_utf8
// would not hold unchanged.
class Str {
 public:
  explicit Str(const char* text) {
    OomPause pause;
    mS = text != nullptr ? str_from_utf8(text) : str_init();
  }
  explicit Str(const std::string& text) : Str(text.c_str()) {}
  static Str bytes(const std::string& raw) {
    Str s(nullptr);
    OomPause pause;
    if (raw.empty()) {
      str_utf8_set(s.mS, "");
    } else {
      std::memcpy(str_buffer(s.mS, static_cast<int32_t>(raw.size())), raw.data(), raw.size());
    }
    return s;
  }
  ~Str() { str_uninit(mS); }
  Str(Str&& other) noexcept : mS(other.mS) { other.mS = nullptr; }
  Str(const Str&) = delete;
  Str& operator=(const Str&) = delete;
  Str& operator=(Str&&) = delete;
  str_t* get() const { return mS; }
  operator str_t*() const { return mS; }
  StrState state() const { return stateOf(mS); }

 private:
  str_t* mS = nullptr;
};

// The state of a string that an operation returned; the string is released.
inline StrState taken(str_t* s) {
  const StrState st = stateOf(s);
  str_uninit(s);
  return st;
}

// Checks an operation that returns a new string and changes none of `inputs`:
// in every run in which an allocation failed it returns null; in every other run
// exactly what it returns without the seam (text and capacity). The inputs read
// the same after every run.
inline void wholeOrNull(const std::string& name, const std::function<str_t*()>& op,
                        std::initializer_list<const str_t*> inputs = {}) {
  std::vector<StrState> before;
  for (const str_t* in : inputs) before.push_back(stateOf(in));
  const StrState want = taken(op());
  ASSERT_TRUE(want.object) << name << ": no result even without the seam";
  everyAllocationFails([&](const Oom& oom) {
    str_t* got = op();
    if (oom.hit()) {
      EXPECT_TRUE(got == nullptr) << name << " with " << oom << " gave " << stateOf(got);
    } else {
      EXPECT_EQ(stateOf(got), want) << name << " with " << oom;
    }
    str_uninit(got);
    size_t i = 0;
    for (const str_t* in : inputs) {
      EXPECT_EQ(stateOf(in), before[i]) << name << ": input " << i << " changed with " << oom;
      ++i;
    }
  });
}

// Checks an operation that changes a string in place and returns a result of
// type R: the target is made afresh (by `make`, with the seam paused) for every
// run. In a run in which an allocation failed the result is `failure` and the
// target reads as it was made; in every other run result and target are what
// they are without the seam.
template <class R>
void inPlace(const std::string& name, const std::function<Str()>& make,
             const std::function<R(str_t*)>& op, R failure) {
  Str first = make();
  const StrState made = first.state();
  const R wantResult = op(first);
  const StrState want = first.state();
  everyAllocationFails([&](const Oom& oom) {
    Str target = make();
    const R got = op(target);
    if (oom.hit()) {
      EXPECT_EQ(got, failure) << name << " with " << oom;
      EXPECT_EQ(target.state(), made) << name << " changed its target with " << oom;
    } else {
      EXPECT_EQ(got, wantResult) << name << " with " << oom;
      EXPECT_EQ(target.state(), want) << name << " with " << oom;
    }
  });
}

// Checks an operation that returns a value of type R and changes none of its
// inputs: `failure` in every run in which an allocation failed, else the value
// it returns without the seam.
template <class R>
void valueOrFailure(const std::string& name, const std::function<R()>& op, R failure) {
  const R want = op();
  everyAllocationFails([&](const Oom& oom) {
    const R got = op();
    if (oom.hit()) {
      EXPECT_EQ(got, failure) << name << " with " << oom;
    } else {
      EXPECT_EQ(got, want) << name << " with " << oom;
    }
  });
}

// Checks an operation that allocates nothing, so that no failure reaches it: with
// every allocation failing it makes none and returns what it returns without the
// seam.
template <class R>
void allocatesNothing(const std::string& name, const std::function<R()>& op) {
  const R want = op();
  zelk::memory_fault::failAllocation(1, true);
  const R got = op();
  const int32_t failed = zelk::memory_fault::failures();
  zelk::memory_fault::stop();
  EXPECT_EQ(failed, 0) << name << " allocated";
  EXPECT_EQ(got, want) << name;
}

// Checks an operation that takes a new string out of a target (a token out of a
// list): the target is made afresh by `make` for every run. In a run in which an
// allocation failed the result is null and the target reads as it was made; in
// every other run the result and the target are what they are without the seam.
inline void takesWholeOrNothing(const std::string& name, const std::function<Str()>& make,
                                const std::function<str_t*(str_t*)>& op) {
  Str first = make();
  const StrState made = first.state();
  const StrState wantResult = taken(op(first));
  const StrState want = first.state();
  everyAllocationFails([&](const Oom& oom) {
    Str target = make();
    const StrState got = taken(op(target));
    if (oom.hit()) {
      EXPECT_FALSE(got.object) << name << " with " << oom << " gave " << got;
      EXPECT_EQ(target.state(), made) << name << " changed its target with " << oom;
    } else {
      EXPECT_EQ(got, wantResult) << name << " with " << oom;
      EXPECT_EQ(target.state(), want) << name << " with " << oom;
    }
  });
}
