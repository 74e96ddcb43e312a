/**
 * @file
 * Callbacks at intervals of whole seconds, run from the host's message loop.
 *
 * Timers live in one process-wide registry of static members. A clock pass
 * (TTimer::clock) visits every registered timer in the order of creation and
 * fires each one whose period has elapsed since it last fired. The passes are
 * driven either by one system timer, which ticks every clock period (15 seconds
 * unless setManualClock says otherwise), or, in manual clocking, by the host
 * calling clock() itself. The host never constructs or deletes a TTimer: add
 * creates one and hands out its id, remove or removeAll deletes it.
 *
 * The system timer is a thread timer of the thread that set up the clock (the
 * thread whose add or setManualClock started it). Its ticks run only on that
 * thread and only while it pumps its messages: zelk_pump_messages, or its
 * descriptor zelk_pump_descriptor in the host's own event loop (see
 * zelkutil/flat/pump.h for both uses). Nothing runs on another thread.
 *
 * Time is the calendar time in whole seconds. A timer of period p added at
 * time t fires on the first pass at or after t + p; after firing at u, on the
 * first at or after u + p. A period of 0 or less fires on every pass.
 *
 * Re-entrancy. Callbacks may call every member. During a pass, remove and
 * removeAll only queue the deletions (a removed timer still fires in that pass
 * if it comes later and is due; removeAll deactivates every timer registered at
 * the time), which happen when the pass ends; clock() called from a callback
 * returns at once; a timer added during a pass is visited in it and fires in it
 * only if its period has elapsed by the time the pass reaches it (always for a
 * period of 0 or less).
 *
 * Threads. The registry has no lock: all members are called from the thread
 * that pumps the system timer (or, in manual clocking, the one calling clock).
 *
 * Ids run 1, 2, 3, ... and are not reused while the timer lives. When the next
 * id would pass the largest int it wraps to 1, skipping ids still registered.
 *
 * Unload. When the library is unloaded the system timer is killed and the
 * timers still registered are deleted (their callbacks are not called). The
 * object manager's exit hooks (zelkutil/CZelkUtilObjectManager.h) run before
 * that, so a hook may still remove its timers.
 *
 * Failures are reported by results only; nothing is logged or thrown.
 *
 * Example:
 *
 * @code{.cpp}
 *   static int onTick(void* data) { ++*static_cast<int*>(data); return 0; }
 *   int ticks = 0;
 *   TTimer::setManualClock(false, 1);            // a system tick every second
 *   int id = TTimer::add(2, onTick, &ticks, true);
 *   while (ticks < 3) zelk_pump_messages(-1);    // fires every 2 seconds
 *   TTimer::remove(id);                          // the system timer stops
 * @endcode
 */
#ifndef ZELKUTIL_TTIMER_H
#define ZELKUTIL_TTIMER_H

#include <stdint.h>
#include <zelkutil/zelk_export.h>
#include <zelkutil/flat/pump.h>

struct TTimerRegistry;

/**
 * A timer of the process-wide registry, made by add and deleted by remove or
 * removeAll; the static members are the registry and its clock.
 */
class ZELK_API TTimer {
 public:
  /** The function a timer calls when it fires; its result is not used. */
  typedef int (*Callback)(void* data);

  /** The initial clock period, in seconds between two ticks of the system timer. */
  static const int DEFAULT_CLOCK_PERIOD = 15;

  /**
   * Creates a timer and appends it to the registry.
   *
   * Sets up the clock first if it is not set up (starts the system timer on the
   * calling thread unless manual clocking is in force), then stamps the timer
   * with the present time, so it fires first `period` seconds from now.
   *
   * @param period    seconds between two firings; 0 or less fires on every pass
   * @param callback  called with `data` when the timer fires; null is refused
   * @param data      handed to the callback unchanged
   * @param active    whether the timer takes part in clock passes (setActive)
   * @return the new timer's id, 1 or more; 0 when `callback` is null or memory
   *         runs out
   *
   * Ownership: the registry owns the timer; `data` stays the caller's.
   * After a failure: the registry and the clock are as they were (the clock is
   * set up only once the timer's memory is there). A system timer that cannot
   * start is no failure of add: the timer is added and no pass runs until the
   * clock is set up again (see setManualClock); nothing tells that case.
   */
  static int add(int period, Callback callback, void* data, bool active = true);

  /**
   * Deletes the timer with the id `id`.
   *
   * During a clock pass the deletion is queued for the end of the pass, and the
   * timer still fires in it if it is due and comes later. Deleting the last
   * timer stops the system timer.
   *
   * @param id  the timer's id
   * @return true when the timer was deleted; during a pass always true (its
   *         deletion is queued when a timer has that id); false outside a pass
   *         when no timer has that id
   *
   * Ownership: a pointer from getTimer for this id is invalid once the timer is
   * deleted.
   * After a failure: with false nothing has changed. During a pass an unknown
   * id also gives true, and nothing is queued.
   */
  static bool remove(int id);

  /**
   * Deletes every timer and stops the system timer.
   *
   * During a clock pass every timer registered at the time is deactivated at
   * once (none of them fires for the rest of the pass) and the deletions happen
   * when the pass ends. The next add sets up the clock again.
   *
   * Ownership: pointers from getTimer are invalid once their timers are deleted.
   * After a failure: cannot fail.
   */
  static void removeAll();

  /**
   * Disables or enables every clock pass.
   *
   * While disabled, clock() (from the host or from the system timer) returns at
   * once and fires nothing; the system timer keeps ticking, and add, remove and
   * the other members work as usual. Disabling from a callback does not stop
   * the pass under way.
   *
   * @param disabled  true to disable, false to enable
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  static void setAllDisabled(bool disabled);

  /**
   * The timer with the id `id`.
   *
   * During a pass a timer whose deletion is queued is still found until the
   * pass ends.
   *
   * @param id  a timer's id
   * @return the timer, or null when no registered timer has that id
   *
   * Ownership: the registry keeps the timer; the pointer is invalid once the
   * timer is deleted.
   * After a failure: cannot fail.
   */
  static TTimer* getTimer(int id);

  /**
   * Switches between the system timer and manual clocking.
   *
   * With `manual` false, first stores `period` as the clock period. A change of
   * mode restarts the clock: manual clocking stops the system timer; leaving it
   * starts the system timer at the current clock period. Without a change of
   * mode a running system timer keeps its old period; the new one takes effect
   * the next time the system timer starts. Either way, a clock that is not set
   * up is set up now: without manual clocking that starts the system timer on
   * the calling thread, even while no timer is registered.
   *
   * @param manual  true: the host calls clock(); false: the system timer does
   * @param period  seconds between two system ticks; ignored when `manual`. The
   *                system timer's interval is kept between 10 ms and
   *                2147483647 ms, whatever the period asks (0 or less gives
   *                10 ms)
   *
   * Ownership: nothing changes hands.
   * After a failure: when the system cannot start the system timer, the clock
   * still counts as set up and no pass runs until it is set up again (a switch
   * of mode, or removeAll or the removal of the last timer followed by add or
   * setManualClock); nothing tells that case.
   */
  static void setManualClock(bool manual, int period);

  /**
   * Whether the host clocks the passes itself.
   *
   * @return true while manual clocking is in force
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  static bool getManualClock();

  /**
   * One clock pass: fires every registered timer that is due, in registry
   * order, then carries out the deletions queued during the pass.
   *
   * Does nothing while passes are disabled or when called during a pass.
   * Deleting the last timer at the end of the pass stops the system timer.
   *
   * @return 0, always
   *
   * Ownership: the timers deleted at the end of the pass are gone, with any
   * pointer getTimer gave for them.
   * After a failure: cannot fail.
   */
  static int clock();

  /**
   * Whether this timer takes part in clock passes.
   *
   * @return true when it does (setActive, add's `active`)
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  bool isActive() const;

  /**
   * Lets this timer take part in clock passes, or not.
   *
   * An inactive timer does not fire, and the time it last fired (or was added)
   * stays as it was: activated again, it fires on the next pass if its period
   * has elapsed since then.
   *
   * @param active  true to take part
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  void setActive(bool active);

  /**
   * This timer's period.
   *
   * @return the seconds between two firings; 0 or less fires on every pass
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  int getPeriod() const;

  /**
   * Sets this timer's period.
   *
   * The next pass measures it from the time the timer last fired (or was
   * added).
   *
   * @param period  seconds between two firings; 0 or less fires on every pass
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  void setPeriod(int period);

  /**
   * This timer's id.
   *
   * @return the id add handed out for it, 1 or more (or the id copied into it
   *         by operator=)
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  int getID() const;

  /**
   * Copies every field of `other` into this timer, the id included.
   *
   * The period, callback, data, active flag and last firing time are copied
   * too. Both registered timers then carry one id: getTimer and remove find
   * the one that comes first in the registry.
   *
   * @param other  the timer to copy
   * @return this timer
   *
   * Ownership: nothing changes hands; both timers hand the same `data` to the
   * same callback.
   * After a failure: cannot fail.
   */
  TTimer& operator=(const TTimer& other);

 private:
  friend struct TTimerRegistry;

  TTimer(int id, int period, Callback callback, void* data, bool active);
  TTimer(const TTimer&) = delete;
  ~TTimer();

  void trigger();
  static void InitializeTimers(bool force);
  static void cancelSytemTimer();
  static void WindowsTTimerClock(void* window, unsigned int message, uintptr_t timerId,
                                 uint32_t tickCount);

  int mId;
  bool mbActive;
  bool mbFiring;
  int mPeriod;
  Callback mCallback;
  void* mData;
  int64_t mLastTime;

  /* The registry's vectors, of types defined inside the library. */
  struct TimerList;
  struct IdList;
  static TimerList mTimers;
  static IdList mTimersToBeDeleted;
  static int mNextId;
  static int mClockPeriod;
  static unsigned int muTimerID;
  static bool mbInitialized;
  static bool mbAllDisabled;
  static bool mbClockingNow;
  static bool mbManualClocking;
};

#endif /* ZELKUTIL_TTIMER_H */
