// static_state.cpp - every piece of static state that the library builds while
// it is loaded, defined in this one file.
//
// C++ constructs the objects of one translation unit in the order of their
// definitions and destroys them in the reverse order, so the order below is
// the library's start-up order and its reverse the shut-down order:
//
//   1. TStr::null                     the exported string without handle
//   2. the two timer registries of TTimer, with the rest of its static members,
//      and the registry guard        destroying it kills the system timer and
//                                     deletes the timers still registered, so
//                                     no tick reaches the unloaded library
//   3. the object-manager guard       creates the CZelkUtilObjectManager
//                                     singleton; destroying it deletes the
//                                     manager, which runs the exit hooks
//   4. the custom-environment singleton (CZelkUtilCustomEnv; reads no file yet)
//   5. the locale-manager singleton   (CZelkUtilLocaleMgr; enumerates the
//                                     installed locales at once)
//
// At unload, then, the locale and custom-environment singletons go first, then
// the manager with its hooks (which may still use timers, TStr::null and every
// other family), then the timers, then TStr::null.
//
// Later state is added here, in this order, never in the classes' own files.
// The application directory cached by TPath::appPath is made at its first call,
// after all of these, and puts its destruction on the at-exit list then (the
// loader runs that list for this library at unload, newest first), so it is
// destroyed before all of them.
//
// The library must really leave memory at dlclose for this order to run then:
// it is built with -fno-gnu-unique, so that no symbol pins it (tests/lifetime
// checks the symbol table and unloads it).
#include <zelkutil/CZelkUtilObjectManager.h>
#include <zelkutil/TStr.h>
#include <zelkutil/TTimer.h>

#include "classes/TTimerRegistry.h"
#include "lifetime/lifetime.h"

#include "environment/environment_state.h"

// 1. A string built from a null handle: no str_t, null and empty.
const TStr TStr::null{static_cast<void*>(nullptr)};

// 2. The timer registries and the clock's state (empty, not set up), then the
// guard that empties them at unload, before the vectors are destroyed.
TTimer::TimerList TTimer::mTimers;
TTimer::IdList TTimer::mTimersToBeDeleted;
int TTimer::mNextId = 0;
int TTimer::mClockPeriod = TTimer::DEFAULT_CLOCK_PERIOD;
unsigned int TTimer::muTimerID = 0;
bool TTimer::mbInitialized = false;
bool TTimer::mbAllDisabled = false;
bool TTimer::mbClockingNow = false;
bool TTimer::mbManualClocking = false;
const int TTimer::DEFAULT_CLOCK_PERIOD;

namespace {

struct TimerRegistryGuard {
  TimerRegistryGuard() = default;
  TimerRegistryGuard(const TimerRegistryGuard&) = delete;
  TimerRegistryGuard& operator=(const TimerRegistryGuard&) = delete;
  ~TimerRegistryGuard() { TTimerRegistry::unload(); }
};
TimerRegistryGuard gTimerRegistryGuard;

}  // namespace

// 3. The object-manager guard: the manager from load to unload.
CZelkUtilObjectManager* CZelkUtilObjectManager::instance_ = nullptr;

namespace {

struct ObjectManagerGuard {
  ObjectManagerGuard() { CZelkUtilObjectManagerLifetime::load(); }
  ObjectManagerGuard(const ObjectManagerGuard&) = delete;
  ObjectManagerGuard& operator=(const ObjectManagerGuard&) = delete;
  ~ObjectManagerGuard() { CZelkUtilObjectManagerLifetime::unload(); }
};
ObjectManagerGuard gObjectManagerGuard;

}  // namespace

// 4. The custom-environment singleton, and
// 5. the locale-manager singleton: defined here, in this order, after the
//    object-manager guard (so that they are destroyed before the hooks run).
static const zelk::environment::EnvironmentStatics environmentStatics;
