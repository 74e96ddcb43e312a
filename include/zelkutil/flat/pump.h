/**
 * @file
 * The message pump of zelkutil: running the calling thread's timers.
 *
 * TTimer (zelkutil/TTimer.h) runs its clock passes from a thread timer, which
 * belongs to the thread that started it (the thread whose TTimer::add or
 * TTimer::setManualClock set up the clock). A thread timer runs only on that
 * thread and only while that thread pumps: nothing runs on another thread, from
 * a signal or on a thread of the library's own (it starts none), and nothing
 * runs after the library is unloaded. Timing follows the monotonic clock in
 * whole milliseconds. A host drives the pump in one of two ways.
 *
 * Its own loop is the pump:
 *
 * @code{.cpp}
 *   TTimer::add(1, onTick, &state, true);
 *   while (running)
 *     zelk_pump_messages(-1);            // waits for the next due timer, runs it
 * @endcode
 *
 * Or it has an event loop of its own (poll, epoll, GLib, libuv, Qt's socket
 * notifiers) and adds the thread's descriptor to it:
 *
 * @code{.cpp}
 *   TTimer::add(1, onTick, &state, true);
 *   struct pollfd fds[2] = {{zelk_pump_descriptor(), POLLIN, 0}, {sock, POLLIN, 0}};
 *   while (running) {
 *     poll(fds, 2, -1);
 *     if (fds[0].revents & POLLIN) zelk_pump_messages(0);  // never blocks
 *     ...
 *   }
 * @endcode
 *
 * With GLib: `g_unix_fd_add(zelk_pump_descriptor(), G_IO_IN, cb, NULL)`, where
 * `cb` calls `zelk_pump_messages(0)` and returns `G_SOURCE_CONTINUE`.
 *
 * Threads. Each thread pumps its own timers; both functions may be called from
 * any thread and act on the calling one.
 */
#ifndef ZELKUTIL_FLAT_PUMP_H
#define ZELKUTIL_FLAT_PUMP_H

#include <zelkutil/zelk_export.h>

ZELK_EXTERN_C_BEGIN

/**
 * Runs the calling thread's due timers, waiting for the next one if none is due.
 *
 * Every timer of this thread that is due runs once, in the order the timers
 * were started. When none was due, the call waits for the next one at most
 * `timeout_ms` milliseconds and runs what is due then. A timer that fell due
 * several times while the thread did not pump runs once. Timer procedures may
 * start and stop timers and may call this function again (a nested loop); a
 * timer does not run twice in one wait.
 *
 * @param timeout_ms  the longest wait in milliseconds: 0 does not wait; -1 (or
 *                    any negative value) waits until a timer is due, and
 *                    returns at once when the thread has no timer; a positive
 *                    value waits that long even when the thread has no timer
 * @return the number of timer procedures that ran (0 when none was due within
 *         the time-out); -1 when waiting failed in the system (errno tells why)
 *
 * Ownership: nothing changes hands.
 * After a failure: the timers are unchanged; pumping again is safe.
 */
ZELK_API int zelk_pump_messages(int timeout_ms);

/**
 * The calling thread's timer descriptor, for an event loop of the host's own.
 *
 * The descriptor is readable while one of this thread's timers is due and not
 * readable while none is (in particular while the thread has no timer, so it
 * stops becoming readable when the last TTimer is removed). When it is
 * readable, call zelk_pump_messages(0) on this thread; that runs the due timers
 * and clears the readiness until the next one is due. The descriptor is the
 * same for the thread's whole life; it is opened close-on-exec and non-blocking.
 *
 * @return the descriptor; -1 when the system cannot make one (errno tells why)
 *
 * Ownership: the library owns the descriptor: do not read, write or close it.
 * It is closed when the thread exits (at unload only, should the system refuse
 * the library its thread-exit hook) or when the library is unloaded; remove it
 * from the host's loop before either.
 * After a failure: nothing has changed; a later call tries again.
 */
ZELK_API int zelk_pump_descriptor(void);

ZELK_EXTERN_C_END

#endif /* ZELKUTIL_FLAT_PUMP_H */
