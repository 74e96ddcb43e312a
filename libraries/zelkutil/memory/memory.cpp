// Tracked memory: every block carries its total size (requested + 4) in the four
// bytes in front of the caller's pointer, and per-thread counters hold the bytes
// outstanding.
//
// The visible contract is a 4-byte header. To keep the caller's bytes aligned for
// any type (pointers, doubles and 64-bit integers are stored in these blocks), the
// runtime allocation reserves a full alignment unit in front; the size word sits in
// its last four bytes, directly before the caller's pointer. The counters and the
// results of memory_free still speak of requested size + 4.
//
// The counters. Each thread adds and subtracts on a record of its own with a plain
// load and store (no locked instruction, no shared cache line on the allocation
// path); memory_allocated sums, under a lock, the bytes folded in by threads that
// ended plus every record, reading each with a relaxed atomic load. A block freed
// on another thread than the one that made it is subtracted from the freeing
// thread's record, which may go below zero: only the sum means anything.
//
// The records are a fixed array in the library's own static storage, found by a
// trivially destructible thread_local pointer and claimed under the lock at a
// thread's first call. Nothing is allocated for them and nothing needs freeing, so
// they are valid from before the library's constructors run until it is unmapped:
// static destructors and threads that outlive the library's statics count as
// usual. When every record is taken, further threads share one record updated
// with atomic adds. The pointer uses the initial-exec TLS model: a fixed offset
// from the thread pointer instead of a call to __tls_get_addr on every count (a
// third of the pair's cost). Its eight bytes come from the static TLS block, which
// the loader keeps spare room in for libraries that are dlopened.
//
// A thread gives its record back when it ends, through a pthread key whose
// destructor folds the record into the total and frees it. Not a thread_local
// object with a destructor: the runtime keeps a shared object loaded for good
// while any thread has such a destructor pending, and dlclose would no longer
// unload the library. At unload (the static destructor below) the key is deleted,
// so threads that still hold records and end later run nothing of the library,
// which may be unmapped by then; their records simply stay counted. Threads that
// start after that share the one atomic record. The remaining window is a thread
// already inside its exit destructors while another thread unloads the library;
// a host must not unload it while its threads still run or end in it.
#include <zelkutil/flat/memory.h>

#include "memory/counter.h"
#include "memory/fault.h"

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kAlign = alignof(std::max_align_t);
static_assert(kAlign >= MEMORY_HEADER_SIZE, "alignment unit must hold the size word");

// Blocks up to this many bytes are filled by hand; see memory_allocate.
constexpr int32_t kSmallBlock = 256;

// ---- the counters -------------------------------------------------------------

// One thread's share: written only by its thread, except when folded under gLock
// after the thread ended. A cache line each, so that threads do not share lines.
struct alignas(64) ThreadCounter {
  std::atomic<int64_t> bytes;
  bool taken;  // under gLock
};

// Every object below is constant-initialized and trivially destructible: usable
// before the library's constructors and after its destructors.
pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;
ThreadCounter gRecords[zelk::memory_counter::kThreadRecords];
int32_t gRecordsUsed = 0;  // records 0 .. gRecordsUsed-1 have been taken at some time
ThreadCounter gShared{};    // the record of threads that found none free, atomic adds
int64_t gFolded = 0;        // the shares of threads that gave their records back

enum class KeyState { None, Made, Closed };
KeyState gKeyState = KeyState::None;
pthread_key_t gKey;

[[gnu::tls_model("initial-exec")]] thread_local ThreadCounter* tCounter = nullptr;

// The thread-exit destructor of the key: folds the thread's share into the total
// and gives its record back. A later call on this thread (another key's destructor)
// takes a record again.
void leaveThread(void* record) {
  auto* counter = static_cast<ThreadCounter*>(record);
  pthread_mutex_lock(&gLock);
  gFolded += counter->bytes.load(std::memory_order_relaxed);
  counter->bytes.store(0, std::memory_order_relaxed);
  counter->taken = false;
  pthread_mutex_unlock(&gLock);
  tCounter = nullptr;
}

// The calling thread's first count: a free record when there is one and the key
// can give it back at the thread's end, otherwise the shared record.
[[gnu::noinline, gnu::cold]] ThreadCounter* joinThread() {
  ThreadCounter* counter = &gShared;
  pthread_mutex_lock(&gLock);
  if (gKeyState == KeyState::None && pthread_key_create(&gKey, leaveThread) == 0)
    gKeyState = KeyState::Made;
  if (gKeyState == KeyState::Made) {
    for (ThreadCounter& r : gRecords) {
      if (r.taken) continue;
      if (pthread_setspecific(gKey, &r) != 0) break;
      r.taken = true;
      const auto index = static_cast<int32_t>(&r - gRecords);
      if (index >= gRecordsUsed) gRecordsUsed = index + 1;
      counter = &r;
      break;
    }
  }
  pthread_mutex_unlock(&gLock);
  tCounter = counter;
  return counter;
}

// Adds `delta` to the calling thread's share.
inline void count(int64_t delta) {
  ThreadCounter* counter = tCounter;
  if (counter == nullptr) [[unlikely]]
    counter = joinThread();
  if (counter == &gShared) [[unlikely]] {
    counter->bytes.fetch_add(delta, std::memory_order_relaxed);
    return;
  }
  counter->bytes.store(counter->bytes.load(std::memory_order_relaxed) + delta,
                       std::memory_order_relaxed);
}

// At unload: no thread-exit destructor may run into the library once it is gone.
struct KeyCloser {
  ~KeyCloser() {
    pthread_mutex_lock(&gLock);
    if (gKeyState == KeyState::Made) pthread_key_delete(gKey);
    gKeyState = KeyState::Closed;
    pthread_mutex_unlock(&gLock);
  }
} gKeyCloser;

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

namespace zelk::memory_counter {

int32_t threadRecords() {
  pthread_mutex_lock(&gLock);
  int32_t taken = 0;
  for (int32_t i = 0; i < gRecordsUsed; ++i) taken += gRecords[i].taken ? 1 : 0;
  pthread_mutex_unlock(&gLock);
  return taken;
}

}  // namespace zelk::memory_counter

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
  count(total);
  return user;
}

ZELK_API int32_t memory_free(void* p) {
  if (p == nullptr) return 0;
  auto* user = static_cast<unsigned char*>(p);
  int32_t total;
  std::memcpy(&total, user - MEMORY_HEADER_SIZE, sizeof total);
  std::free(user - kAlign);
  count(-total);
  return total;
}

ZELK_API int32_t memory_allocated(void) {
  pthread_mutex_lock(&gLock);
  int64_t total = gFolded + gShared.bytes.load(std::memory_order_relaxed);
  for (int32_t i = 0; i < gRecordsUsed; ++i) total += gRecords[i].bytes.load(std::memory_order_relaxed);
  pthread_mutex_unlock(&gLock);
  // The counted bytes of live blocks, in the interface's width.
  return static_cast<int32_t>(total);
}

}  // extern "C"
