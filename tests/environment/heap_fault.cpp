// heap_fault.cpp - the global operator new and delete of this suite, with the
// failures and the balance of heap_fault.h. Every form is replaced, so that the
// forms agree on malloc and free (the address sanitizer checks the pairing).
#include "heap_fault.h"

#include <cstdlib>
#include <new>

namespace {

struct State {
  bool active = false;
  bool failing = false;
  int64_t nth = 0;
  int64_t count = 0;
  int64_t balance = 0;
  bool hit = false;
};

thread_local State state;

void* allocate(std::size_t size) {
  if (state.active) {
    if (state.failing && ++state.count >= state.nth) {
      state.hit = true;
      return nullptr;
    }
  }
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr && state.active) ++state.balance;
  return p;
}

void release(void* p) {
  if (p == nullptr) return;
  if (state.active) --state.balance;
  std::free(p);
}

}  // namespace

HeapFault::HeapFault(int64_t nth) { state = State{true, true, nth, 0, 0, false}; }
HeapFault::~HeapFault() { state = State{}; }
bool HeapFault::hit() const { return state.hit; }
int64_t HeapFault::balance() const { return state.balance; }
void HeapFault::stop() { state.failing = false; }

void* operator new(std::size_t size) {
  void* p = allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
