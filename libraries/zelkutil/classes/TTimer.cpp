// TTimer.cpp - the timer registry, its clock passes and the system timer that
// drives them; the exported message pump.
//
//   1. Timers: construction, firing, the accessors
//   2. The registry: add, remove, removeAll, getTimer, the clock pass
//   3. The clock: the system timer and manual clocking
//   4. Unload, and the pump's flat functions
//
// The registry's static members are defined with the library's other load-time
// state, in lifetime/static_state.cpp. Timers and the registry's vectors live in
// tracked memory; the vectors' storage is released whenever the registry becomes
// empty, so an empty registry holds no memory. mTimersToBeDeleted is kept with
// room for one id per registered timer, so queueing a removal during a pass never
// allocates (an id is queued at most once: a second removal of it would find
// nothing after the pass anyway).
#include <zelkutil/TTimer.h>

#include <climits>
#include <new>

#include "classes/TTimerRegistry.h"
#include "platform/port_pump.h"

namespace {

bool isQueued(const std::vector<int, zelk::TrackedAllocator<int> >& queue, int id) {
  for (int queued : queue)
    if (queued == id) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// 1. Timers
// ---------------------------------------------------------------------------

TTimer::TTimer(int id, int period, Callback callback, void* data, bool active)
    : mId(id),
      mbActive(active),
      mbFiring(false),
      mPeriod(period),
      mCallback(callback),
      mData(data),
      mLastTime(0) {
  InitializeTimers(false);
  mLastTime = zelk::port::time64();
}

TTimer::~TTimer() = default;

TTimer& TTimer::operator=(const TTimer& other) = default;

void TTimer::trigger() {
  if (mbFiring || !mbActive) return;
  const int64_t now = zelk::port::time64();
  if (now - mLastTime < static_cast<int64_t>(mPeriod)) return;
  mbFiring = true;
  mCallback(mData);
  mbFiring = false;
  mLastTime = now;
}

bool TTimer::isActive() const { return mbActive; }
void TTimer::setActive(bool active) { mbActive = active; }
int TTimer::getPeriod() const { return mPeriod; }
void TTimer::setPeriod(int period) { mPeriod = period; }
int TTimer::getID() const { return mId; }

// ---------------------------------------------------------------------------
// 2. The registry
// ---------------------------------------------------------------------------

int TTimer::add(int period, Callback callback, void* data, bool active) {
  if (callback == nullptr) return 0;
  if (mNextId <= 0) mNextId = 1;
  // After the largest int the ids start again at 1, passing over live ones.
  while (getTimer(mNextId) != nullptr) mNextId = mNextId == INT_MAX ? 1 : mNextId + 1;
  try {
    mTimers.reserve(mTimers.size() + 1);
    mTimersToBeDeleted.reserve(mTimers.size() + 1);
  } catch (const std::bad_alloc&) {
    TTimerRegistry::releaseIfEmpty();
    return 0;
  }
  void* block = memory_allocate(static_cast<int32_t>(sizeof(TTimer)));
  if (block == nullptr) {
    TTimerRegistry::releaseIfEmpty();
    return 0;
  }
  TTimer* timer = new (block) TTimer(mNextId, period, callback, data, active);
  mTimers.push_back(timer);  // room reserved above
  const int id = mNextId;
  mNextId = mNextId == INT_MAX ? 1 : mNextId + 1;
  return id;
}

bool TTimer::remove(int id) {
  if (mbClockingNow) {
    if (getTimer(id) != nullptr && !isQueued(mTimersToBeDeleted, id))
      mTimersToBeDeleted.push_back(id);  // room kept by add
    return true;
  }
  if (!TTimerRegistry::erase(id)) return false;
  if (mTimers.empty()) {
    cancelSytemTimer();
    TTimerRegistry::releaseIfEmpty();
  }
  return true;
}

void TTimer::removeAll() {
  if (mbClockingNow) {
    for (TTimer* timer : mTimers) {
      if (!isQueued(mTimersToBeDeleted, timer->mId)) mTimersToBeDeleted.push_back(timer->mId);
      timer->mbActive = false;
    }
    return;
  }
  while (!mTimers.empty()) TTimerRegistry::erase(mTimers.front()->mId);
  TTimerRegistry::releaseIfEmpty();
  cancelSytemTimer();
}

bool TTimerRegistry::erase(int id) {
  auto& mTimers = TTimer::mTimers;
  for (auto it = mTimers.begin(); it != mTimers.end(); ++it) {
    if ((*it)->mId != id) continue;
    TTimer* timer = *it;
    mTimers.erase(it);
    timer->~TTimer();
    memory_free(timer);
    return true;
  }
  return false;
}

void TTimerRegistry::releaseIfEmpty() {
  if (!TTimer::mTimers.empty()) return;
  decltype(TTimer::mTimers)().swap(TTimer::mTimers);
  decltype(TTimer::mTimersToBeDeleted)().swap(TTimer::mTimersToBeDeleted);
}

void TTimer::setAllDisabled(bool disabled) { mbAllDisabled = disabled; }

TTimer* TTimer::getTimer(int id) {
  for (TTimer* timer : mTimers)
    if (timer->mId == id) return timer;
  return nullptr;
}

int TTimer::clock() {
  if (mbAllDisabled || mbClockingNow) return 0;
  mbClockingNow = true;
  // By position: callbacks may append timers (never take any out) meanwhile.
  for (size_t i = 0; i < mTimers.size(); ++i) mTimers[i]->trigger();
  mbClockingNow = false;
  // The queued removals, as remove(id) outside a pass would make them.
  if (!mTimersToBeDeleted.empty()) {
    for (int id : mTimersToBeDeleted) TTimerRegistry::erase(id);
    mTimersToBeDeleted.clear();
    if (mTimers.empty()) {
      cancelSytemTimer();
      TTimerRegistry::releaseIfEmpty();
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// 3. The clock
// ---------------------------------------------------------------------------

void TTimer::InitializeTimers(bool force) {
  if (mbInitialized && !force) return;
  cancelSytemTimer();
  if (!mbManualClocking) {
    // The period in milliseconds, computed without overflow; the port keeps it
    // within the system's bounds.
    int64_t ms = static_cast<int64_t>(mClockPeriod) * 1000;
    if (ms < 0) ms = 0;
    if (ms > UINT32_MAX) ms = UINT32_MAX;
    muTimerID = static_cast<unsigned int>(
        zelk::port::setTimer(nullptr, 0, static_cast<uint32_t>(ms), &WindowsTTimerClock));
  }
  mbInitialized = true;
}

void TTimer::cancelSytemTimer() {
  if (muTimerID != 0) {
    zelk::port::killTimer(nullptr, muTimerID);
    muTimerID = 0;
  }
  mbInitialized = false;
}

void TTimer::WindowsTTimerClock(void*, unsigned int, uintptr_t, uint32_t) { clock(); }

void TTimer::setManualClock(bool manual, int period) {
  if (!manual) mClockPeriod = period;
  const bool old = mbManualClocking;
  mbManualClocking = manual;
  InitializeTimers(manual != old);
}

bool TTimer::getManualClock() { return mbManualClocking; }

// ---------------------------------------------------------------------------
// 4. Unload, and the pump
// ---------------------------------------------------------------------------

void TTimerRegistry::unload() {
  TTimer::cancelSytemTimer();
  while (!TTimer::mTimers.empty()) TTimerRegistry::erase(TTimer::mTimers.front()->mId);
  TTimer::mTimersToBeDeleted.clear();
  TTimerRegistry::releaseIfEmpty();
  zelk::port::shutDownPump();
}

int& TTimerRegistry::nextId() { return TTimer::mNextId; }

extern "C" {

ZELK_API int zelk_pump_messages(int timeout_ms) { return zelk::port::pumpMessages(timeout_ms); }

ZELK_API int zelk_pump_descriptor(void) { return zelk::port::pumpDescriptor(); }

}
