// Tracked memory: every block carries its total size (requested + 4) in the four
// bytes in front of the caller's pointer, and a process-wide atomic counter holds
// the bytes outstanding.
//
// The visible contract is a 4-byte header. To keep the caller's bytes aligned for
// any type (pointers, doubles and 64-bit integers are stored in these blocks), the
// runtime allocation reserves a full alignment unit in front; the size word sits in
// its last four bytes, directly before the caller's pointer. The counter and the
// results of memory_free still speak of requested size + 4.
#include <zelkutil/flat/memory.h>

#include "memory/fault.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kAlign = alignof(std::max_align_t);
static_assert(kAlign >= MEMORY_HEADER_SIZE, "alignment unit must hold the size word");

// Blocks up to this many bytes are filled by hand; see memory_allocate.
constexpr int32_t kSmallBlock = 256;

std::atomic<int32_t> gOutstanding{0};

// The failure seam (memory/fault.h). `gFaultArmed` is the one word the allocation
// path reads; the rest is touched only while it is set.
std::atomic<bool> gFaultArmed{false};
int32_t gFaultCountdown = 0;
bool gFaultAndAfter = false;
int32_t gFaultFailures = 0;
bool gFaultPausedArmed = false;

// Whether the seam fails this call.
[[gnu::noinline, gnu::cold]] bool faultFires() {
  if (gFaultCountdown > 1) {
    --gFaultCountdown;
    return false;
  }
  ++gFaultFailures;
  if (!gFaultAndAfter) gFaultArmed.store(false, std::memory_order_relaxed);
  return true;
}

}  // namespace

namespace zelk::memory_fault {

void failAllocation(int32_t nth, bool andAfter) {
  gFaultCountdown = nth;
  gFaultAndAfter = andAfter;
  gFaultFailures = 0;
  gFaultArmed.store(nth >= 1, std::memory_order_relaxed);
}

void stop() {
  gFaultArmed.store(false, std::memory_order_relaxed);
  gFaultPausedArmed = false;
}

void pause() {
  gFaultPausedArmed = gFaultArmed.load(std::memory_order_relaxed);
  gFaultArmed.store(false, std::memory_order_relaxed);
}

void resume() {
  gFaultArmed.store(gFaultPausedArmed, std::memory_order_relaxed);
  gFaultPausedArmed = false;
}

int32_t failures() { return gFaultFailures; }

}  // namespace zelk::memory_fault

extern "C" {

ZELK_API void* memory_allocate(int32_t size) {
  if (size < 0 || size > INT32_MAX - MEMORY_HEADER_SIZE) return nullptr;
  if (gFaultArmed.load(std::memory_order_relaxed) && faultFires()) [[unlikely]]
    return nullptr;
  const int32_t total = size + MEMORY_HEADER_SIZE;
  unsigned char* raw;
  if (size <= kSmallBlock) {
    // Small blocks, the common case (list entries, iterators, string records and
    // short texts): malloc serves them from the allocator's per-thread cache, which
    // its calloc does not use, and the fill runs in whole 16-byte steps, which the
    // compiler writes as plain stores.
    const std::size_t steps = (static_cast<std::size_t>(size) + 15) / 16;
    raw = static_cast<unsigned char*>(std::malloc(kAlign + steps * 16));
    if (raw == nullptr) return nullptr;
    for (std::size_t i = 0; i < steps; ++i) std::memset(raw + kAlign + 16 * i, 0, 16);
  } else {
    // calloc skips the fill for fresh pages from the system.
    raw = static_cast<unsigned char*>(std::calloc(1, kAlign + static_cast<std::size_t>(size)));
    if (raw == nullptr) return nullptr;
  }
  unsigned char* user = raw + kAlign;
  std::memcpy(user - MEMORY_HEADER_SIZE, &total, sizeof total);
  gOutstanding.fetch_add(total, std::memory_order_relaxed);
  return user;
}

ZELK_API int32_t memory_free(void* p) {
  if (p == nullptr) return 0;
  auto* user = static_cast<unsigned char*>(p);
  int32_t total;
  std::memcpy(&total, user - MEMORY_HEADER_SIZE, sizeof total);
  std::free(user - kAlign);
  gOutstanding.fetch_sub(total, std::memory_order_relaxed);
  return total;
}

ZELK_API int32_t memory_allocated(void) {
  return gOutstanding.load(std::memory_order_relaxed);
}

}  // extern "C"
