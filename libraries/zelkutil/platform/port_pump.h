// port_pump.h - thread timers and the message pump that runs them: SetTimer and
// KillTimer with a timer procedure and no window, the calling thread's message
// loop, and the calendar time (_time64).
//
// A thread timer belongs to the thread that set it. Its procedure runs only on
// that thread and only while that thread pumps (pumpMessages), never from a
// signal, never on a thread of the library's own (the library starts none). A
// Windows thread runs its timers from the message loop it already has; a POSIX
// host has none, so the port gives each thread that sets a timer
//   - pumpMessages(timeout): run what is due, waiting at most `timeout` ms, and
//   - pumpDescriptor(): a descriptor that is readable while one of the thread's
//     timers is due, for hosts with an event loop of their own (poll, epoll, GLib,
//     libuv, ...), which call pumpMessages(0) when it becomes readable.
// The library exports both as zelk_pump_messages and zelk_pump_descriptor.
//
// Timing follows the monotonic clock, whole milliseconds. A timer due several
// times over while its thread did not pump runs once (Windows coalesces WM_TIMER
// the same way), and its next run is one interval after the pump ran it.
//
// The timer table is process-wide and guarded by one mutex of the backend, so a
// timer may be killed from any thread (the library's unload does so); no
// procedure is ever called with the mutex held, so procedures may set and kill
// timers and pump again (a nested message loop).
#pragma once

#include <cstdint>

namespace zelk::port {

// The type of a timer procedure (TIMERPROC): window (always null here), message
// (kTimerMessage), the timer's id and the tick count (milliseconds of the
// monotonic clock, wrapping at 2^32) at which the pump ran it.
using TimerProc = void (*)(void* window, uint32_t message, uintptr_t timerId, uint32_t tickCount);

// WM_TIMER, the message number handed to timer procedures.
inline constexpr uint32_t kTimerMessage = 0x0113;

// USER_TIMER_MINIMUM and USER_TIMER_MAXIMUM: setTimer keeps an interval within them.
inline constexpr uint32_t kTimerMinimumMs = 0x0000000A;
inline constexpr uint32_t kTimerMaximumMs = 0x7FFFFFFF;

// setTimer - SetTimer(window, id, elapse, proc) for a thread timer.
//
// `window` must be null (window timers are not offered) and `id` is then ignored:
// a new timer of the calling thread is made, first due `elapseMs` milliseconds
// from now and then every `elapseMs` after each run. An interval below
// kTimerMinimumMs is raised to it, one above kTimerMaximumMs lowered to it.
// Returns the new timer's id, never 0 and never one in use; 0 when `window` is
// not null, `proc` is null, the thread's descriptor cannot be made, or memory
// runs out (errno tells which system call failed).
uintptr_t setTimer(void* window, uintptr_t id, uint32_t elapseMs, TimerProc proc);

// killTimer - KillTimer(window, id).
//
// Destroys the thread timer `id`, whichever thread set it; its procedure does not
// run again, not even from a pump already running on its thread. True when it
// existed; false for a non-null `window` or an id that names no timer.
bool killTimer(void* window, uintptr_t id);

// pumpMessages - runs the calling thread's due timers and returns how many ran.
//
// Every timer of this thread that is due runs once, in the order the timers were
// set. When none was due, waits for the next one, at most `timeoutMs`
// milliseconds (0: no wait; -1, or any negative value: until one is due, but not
// at all when the thread has no timer), and runs what is due then. Returns the
// number of procedures called; -1 when the wait itself failed (errno tells why).
int pumpMessages(int timeoutMs);

// pumpDescriptor - the calling thread's timer descriptor.
//
// A descriptor (opened close-on-exec and non-blocking) that is readable while one
// of this thread's timers is due and not readable while none is (in particular
// when the thread has no timer). It is made at the first call (or by the thread's
// first setTimer), stays the same for the thread's life and is closed when the
// thread exits or the library unloads; the caller must not read or close it.
// -1 when it cannot be made (errno tells why).
int pumpDescriptor();

// shutDownPump - kills every timer of every thread and closes every descriptor.
// Called once, at unload, after the library's last timer use; afterwards the
// other functions work again from a clean state.
void shutDownPump();

// time64 - _time64(nullptr): the calendar time in whole seconds since 1970.
int64_t time64();

}  // namespace zelk::port
