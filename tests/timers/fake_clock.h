// fake_clock.h - a controllable clock for the timer tests: the calendar time
// that TTimer reads and the monotonic time that the message pump schedules by,
// both put into the POSIX backend's system-call table while the object lives.
//
//   FakeClock clock;              // calendar 1000000 s, monotonic 5000 s
//   clock.advanceSeconds(2);      // both clocks move on by two seconds
//   zelk_pump_messages(0);        // runs what is due by the fake monotonic time
//
// Waiting pumps (a time-out other than 0) still wait in real time, so tests on
// the fake clock pump with 0.
#pragma once

#include <zelkutil/TTimer.h>

#include <cstdint>

#include "classes/TTimerRegistry.h"
#include "platform/posix/syscalls.h"

class FakeClock {
 public:
  FakeClock() {
    sCalendar = 1000000;
    sMonotonicMs = 5000000;
    zelk::port::posix::sys.time = &fakeTime;
    zelk::port::posix::sys.clock_gettime = &fakeClockGettime;
  }
  ~FakeClock() {
    zelk::port::posix::sys.time = zelk::port::posix::kRealSyscalls.time;
    zelk::port::posix::sys.clock_gettime = zelk::port::posix::kRealSyscalls.clock_gettime;
  }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  // Moves the calendar time by `seconds` (back when negative), and the monotonic
  // time forward by as much (it never goes back).
  static void advanceSeconds(int64_t seconds) {
    sCalendar += seconds;
    if (seconds > 0) sMonotonicMs += seconds * 1000;
  }
  // Moves only the monotonic time, by `ms` milliseconds.
  static void advanceMs(int64_t ms) { sMonotonicMs += ms; }
  static int64_t now() { return sCalendar; }

 private:
  static time_t fakeTime(time_t* out) {
    if (out != nullptr) *out = static_cast<time_t>(sCalendar);
    return static_cast<time_t>(sCalendar);
  }
  static int fakeClockGettime(clockid_t, struct timespec* ts) {
    ts->tv_sec = static_cast<time_t>(sMonotonicMs / 1000);
    ts->tv_nsec = static_cast<long>(sMonotonicMs % 1000) * 1000000;
    return 0;
  }

  static inline int64_t sCalendar = 0;
  static inline int64_t sMonotonicMs = 0;
};

// Puts the registry back as the library loads it after each test: no timer, no
// system timer, system-timer clocking at the default period, passes enabled.
class TimerTest : public testing::Test {
 protected:
  void TearDown() override {
    TTimer::setAllDisabled(false);
    TTimer::setManualClock(false, TTimer::DEFAULT_CLOCK_PERIOD);
    TTimer::removeAll();  // also stops the system timer that the switch started
  }
};

// The same, starting in manual clocking.
class ManualClockTest : public TimerTest {
 protected:
  void SetUp() override { TTimer::setManualClock(true, 0); }
  FakeClock clock;
};
