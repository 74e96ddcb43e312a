// pump.cpp - POSIX backend of port_pump.h: thread timers in one process-wide
// table, a timerfd per thread that has used them, and the pump that runs them.
//
//   1. The table: timers in the order they were set, the threads' records
//   2. Arming a thread's descriptor for its next due timer
//   3. setTimer, killTimer
//   4. The pump
//   5. Unload, calendar time
//
// Every record is guarded by gLock. The descriptor of a thread is armed, as a
// relative one-shot timer, for the earliest due time of that thread's timers
// (disarmed when it has none), so it is readable exactly while one is due and a
// host can wait on it. The due times come from the table's clock_gettime, so
// that tests which replace the clock drive the timers with pumpMessages(0).
#include "platform/port_pump.h"

#include <pthread.h>

#include <cerrno>
#include <mutex>
#include <new>

#include "platform/posix/syscalls.h"

namespace zelk::port {
namespace {

using posix::sys;

// ---------------------------------------------------------------------------
// 1. The table
// ---------------------------------------------------------------------------

struct ThreadRecord {
  pthread_t thread;
  int fd;  // the thread's timerfd
  ThreadRecord* next;
};

struct TimerRecord {
  uintptr_t id;
  uint32_t intervalMs;
  int64_t dueMs;  // monotonic time at which it is next due
  TimerProc proc;
  ThreadRecord* owner;
  TimerRecord* next;
};

std::mutex gLock;
TimerRecord* gTimers = nullptr;  // in the order they were set
ThreadRecord* gThreads = nullptr;
uintptr_t gLastId = 0;
pthread_key_t gExitKey;
bool gExitKeyMade = false;

int64_t monotonicMs() {
  struct timespec ts {};
  sys.clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

ThreadRecord* findThread(pthread_t thread) {
  for (ThreadRecord* t = gThreads; t != nullptr; t = t->next)
    if (pthread_equal(t->thread, thread)) return t;
  return nullptr;
}

TimerRecord* findTimer(uintptr_t id) {
  for (TimerRecord* timer = gTimers; timer != nullptr; timer = timer->next)
    if (timer->id == id) return timer;
  return nullptr;
}

// Unlinks and frees the timer `id`; returns its owner, or null when none had it.
ThreadRecord* dropTimer(uintptr_t id) {
  for (TimerRecord** link = &gTimers; *link != nullptr; link = &(*link)->next) {
    TimerRecord* timer = *link;
    if (timer->id != id) continue;
    *link = timer->next;
    ThreadRecord* owner = timer->owner;
    delete timer;
    return owner;
  }
  return nullptr;
}

void dropThreadRecord(ThreadRecord* record) {
  for (ThreadRecord** link = &gThreads; *link != nullptr; link = &(*link)->next) {
    if (*link != record) continue;
    *link = record->next;
    break;
  }
  sys.close(record->fd);
  delete record;
}

// The thread-exit destructor of a record (it runs on the exiting thread): its
// timers go with it. A record that shutDownPump freed meanwhile is no longer
// listed for this thread and is left alone.
void threadExited(void*) {
  const std::lock_guard<std::mutex> hold(gLock);
  ThreadRecord* record = findThread(pthread_self());
  if (record == nullptr) return;
  for (TimerRecord** link = &gTimers; *link != nullptr;) {
    TimerRecord* timer = *link;
    if (timer->owner != record) {
      link = &timer->next;
      continue;
    }
    *link = timer->next;
    delete timer;
  }
  dropThreadRecord(record);
}

// The calling thread's record, made with its descriptor when it has none yet;
// null (errno set) when the descriptor or the record cannot be made.
ThreadRecord* ownThread() {
  const pthread_t self = pthread_self();
  if (ThreadRecord* t = findThread(self)) return t;
  const int fd = sys.timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd < 0) return nullptr;
  auto* record = new (std::nothrow) ThreadRecord{self, fd, gThreads};
  if (record == nullptr) {
    sys.close(fd);
    errno = ENOMEM;
    return nullptr;
  }
  gThreads = record;
  if (!gExitKeyMade) gExitKeyMade = pthread_key_create(&gExitKey, threadExited) == 0;
  // Without the key the record simply lives until unload.
  if (gExitKeyMade) pthread_setspecific(gExitKey, record);
  return record;
}

// ---------------------------------------------------------------------------
// 2. Arming a thread's descriptor
// ---------------------------------------------------------------------------

// The earliest due time of the thread's timers; false when it has none.
bool earliestDue(const ThreadRecord* thread, int64_t& earliest) {
  bool any = false;
  for (const TimerRecord* timer = gTimers; timer != nullptr; timer = timer->next) {
    if (timer->owner != thread) continue;
    if (!any || timer->dueMs < earliest) earliest = timer->dueMs;
    any = true;
  }
  return any;
}

// Clears a pending expiry and arms the descriptor for the thread's earliest due
// timer, or leaves it disarmed when the thread has none.
void rearm(ThreadRecord* thread) {
  uint64_t expiries = 0;
  sys.read(thread->fd, &expiries, sizeof expiries);
  int64_t earliest = 0;
  struct itimerspec when {};
  if (earliestDue(thread, earliest)) {
    const int64_t wait = earliest - monotonicMs();
    if (wait > 0) {
      when.it_value.tv_sec = static_cast<time_t>(wait / 1000);
      when.it_value.tv_nsec = static_cast<long>(wait % 1000) * 1000000;
    } else {
      when.it_value.tv_nsec = 1;  // due already: readable at once (0 would disarm)
    }
  }
  sys.timerfd_settime(thread->fd, 0, &when, nullptr);
}

// ---------------------------------------------------------------------------
// 3. setTimer, killTimer
// ---------------------------------------------------------------------------

uintptr_t nextFreeId() {
  do {
    gLastId = gLastId >= UINT32_MAX ? 1 : gLastId + 1;
  } while (findTimer(gLastId) != nullptr);
  return gLastId;
}

}  // namespace

uintptr_t setTimer(void* window, uintptr_t, uint32_t elapseMs, TimerProc proc) {
  if (window != nullptr || proc == nullptr) {
    errno = EINVAL;
    return 0;
  }
  if (elapseMs < kTimerMinimumMs) elapseMs = kTimerMinimumMs;
  if (elapseMs > kTimerMaximumMs) elapseMs = kTimerMaximumMs;
  const std::lock_guard<std::mutex> hold(gLock);
  ThreadRecord* thread = ownThread();
  if (thread == nullptr) return 0;
  auto* timer = new (std::nothrow)
      TimerRecord{0, elapseMs, monotonicMs() + elapseMs, proc, thread, nullptr};
  if (timer == nullptr) {
    errno = ENOMEM;
    return 0;
  }
  timer->id = nextFreeId();
  TimerRecord** tail = &gTimers;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = timer;
  rearm(thread);
  return timer->id;
}

bool killTimer(void* window, uintptr_t id) {
  if (window != nullptr) return false;
  const std::lock_guard<std::mutex> hold(gLock);
  ThreadRecord* owner = dropTimer(id);
  if (owner == nullptr) return false;
  rearm(owner);
  return true;
}

// ---------------------------------------------------------------------------
// 4. The pump
// ---------------------------------------------------------------------------

namespace {

// Runs each due timer of the calling thread once; returns how many ran. A timer
// is rescheduled (at least kTimerMinimumMs ahead) before its procedure runs, so
// it is not due again in this pass; a nested pump that its procedure runs finds
// it due only once its interval has passed again. The lock is taken anew for
// each timer and never held while a procedure runs, so a procedure that kills a
// later timer keeps it from running.
int runDue() {
  std::unique_lock<std::mutex> hold(gLock);
  ThreadRecord* self = findThread(pthread_self());
  if (self == nullptr) return 0;
  const int64_t now = monotonicMs();
  int ran = 0;
  for (;;) {
    TimerRecord* due = gTimers;
    while (due != nullptr && (due->owner != self || due->dueMs > now)) due = due->next;
    if (due == nullptr) break;
    due->dueMs = now + due->intervalMs;
    rearm(self);
    const TimerProc proc = due->proc;
    const uintptr_t id = due->id;
    hold.unlock();
    proc(nullptr, kTimerMessage, id, static_cast<uint32_t>(now));
    ++ran;
    hold.lock();
    // The procedure may have ended the thread's record only through unload.
    self = findThread(pthread_self());
    if (self == nullptr) return ran;
  }
  rearm(self);
  return ran;
}

// The earliest due time of the calling thread's timers (false when it has
// none) and its descriptor (-1 when it has no record).
bool nextDue(int64_t& due, int& fd) {
  const std::lock_guard<std::mutex> hold(gLock);
  const ThreadRecord* self = findThread(pthread_self());
  fd = self != nullptr ? self->fd : -1;
  return self != nullptr && earliestDue(self, due);
}

}  // namespace

int pumpMessages(int timeoutMs) {
  const int64_t deadline = timeoutMs >= 0 ? monotonicMs() + timeoutMs : 0;
  for (;;) {
    const int ran = runDue();
    if (ran > 0 || timeoutMs == 0) return ran;
    int64_t due = 0;
    int fd = -1;
    const bool any = nextDue(due, fd);
    const int64_t now = monotonicMs();
    if (!any && timeoutMs < 0) return 0;  // nothing can become due on this thread
    if (timeoutMs >= 0 && now >= deadline) return 0;
    int64_t wait = any ? due - now : deadline - now;
    if (timeoutMs >= 0 && deadline - now < wait) wait = deadline - now;
    if (wait < 0) wait = 0;
    struct pollfd ready {fd, POLLIN, 0};
    const int rc = sys.poll(fd >= 0 ? &ready : nullptr, fd >= 0 ? 1 : 0,
                            static_cast<int>(wait > INT32_MAX ? INT32_MAX : wait));
    if (rc < 0 && errno != EINTR) return -1;
  }
}

int pumpDescriptor() {
  const std::lock_guard<std::mutex> hold(gLock);
  ThreadRecord* self = ownThread();
  return self != nullptr ? self->fd : -1;
}

// ---------------------------------------------------------------------------
// 5. Unload, calendar time
// ---------------------------------------------------------------------------

void shutDownPump() {
  const std::lock_guard<std::mutex> hold(gLock);
  while (gTimers != nullptr) dropTimer(gTimers->id);
  while (gThreads != nullptr) dropThreadRecord(gThreads);
  if (gExitKeyMade) pthread_key_delete(gExitKey);
  gExitKeyMade = false;
}

int64_t time64() { return static_cast<int64_t>(sys.time(nullptr)); }

}  // namespace zelk::port
