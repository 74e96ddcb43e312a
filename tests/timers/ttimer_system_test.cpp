// TTimer driven by its system timer through the message pump: the clock period,
// starting and stopping the system timer, the thread it runs on.
#include <gtest/gtest.h>
#include <poll.h>
#include <zelkutil/TTimer.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <thread>
#include <vector>

#include "fake_clock.h"
#include "syscall_fault.h"

namespace {

int count(void* data) {
  ++*static_cast<int*>(data);
  return 0;
}

// Whether the calling thread's descriptor becomes readable within `ms`.
bool readableWithin(int ms) {
  struct pollfd fd {zelk_pump_descriptor(), POLLIN, 0};
  return poll(&fd, 1, ms) == 1 && (fd.revents & POLLIN) != 0;
}

class SystemClock : public TimerTest {
 protected:
  FakeClock clock;
};

// Advances the fake clock to just before `ms` and to `ms`: the pump must run
// nothing at the first and one pass at the second.
void expectTickAfter(int64_t ms, int& fired, const char* what) {
  const int before = fired;
  FakeClock::advanceMs(ms - 1);
  EXPECT_EQ(zelk_pump_messages(0), 0) << what << ": ticked before " << ms << " ms";
  EXPECT_EQ(fired, before) << what;
  FakeClock::advanceMs(1);
  EXPECT_EQ(zelk_pump_messages(0), 1) << what << ": no tick at " << ms << " ms";
  EXPECT_EQ(fired, before + 1) << what;
}

TEST_F(SystemClock, TheSystemTimerTicksEveryClockPeriod) {
  struct Case {
    int period;
    int64_t tickMs;
  };
  const Case cases[] = {
      {1, 1000}, {15, 15000}, {0, 10}, {-3, 10}, {INT_MAX, 0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    TTimer::removeAll();
    TTimer::setManualClock(false, c.period);  // not set up: starts at this period
    int fired = 0;
    TTimer::add(0, count, &fired, true);
    const std::string what = "period " + std::to_string(c.period);
    expectTickAfter(c.tickMs, fired, what.c_str());
    expectTickAfter(c.tickMs, fired, what.c_str());
  }
}

TEST_F(SystemClock, TheFirstTimerStartsTheSystemTimerAtTheDefaultPeriod) {
  int fired = 0;
  TTimer::add(0, count, &fired, true);
  expectTickAfter(TTimer::DEFAULT_CLOCK_PERIOD * 1000, fired, "default");
}

TEST_F(SystemClock, ANewPeriodWaitsUntilTheSystemTimerIsNextStarted) {
  int fired = 0;
  const int id = TTimer::add(0, count, &fired, true);  // ticking every 15 s
  TTimer::setManualClock(false, 5);
  expectTickAfter(15000, fired, "still at 15 s");

  // Removing the last timer stops the system timer ...
  EXPECT_TRUE(TTimer::remove(id));
  FakeClock::advanceSeconds(60);
  EXPECT_EQ(zelk_pump_messages(0), 0);
  EXPECT_FALSE(readableWithin(0));
  // ... and the next timer starts it at the stored period.
  TTimer::add(0, count, &fired, true);
  expectTickAfter(5000, fired, "restarted at 5 s");
}

TEST_F(SystemClock, SwitchingToManualClockingStopsTheSystemTimer) {
  int fired = 0;
  TTimer::add(0, count, &fired, true);
  TTimer::setManualClock(true, 1);
  FakeClock::advanceSeconds(30);
  EXPECT_EQ(zelk_pump_messages(0), 0);
  TTimer::clock();  // the host's pass
  EXPECT_EQ(fired, 1);
  TTimer::setManualClock(false, 2);
  expectTickAfter(2000, fired, "back to the system timer");
}

TEST_F(SystemClock, RemoveAllFromACallbackStopsTheSystemTimer) {
  int fired = 0;
  TTimer::add(0, count, &fired, true);
  TTimer::add(0, [](void*) { TTimer::removeAll(); return 0; }, nullptr, true);
  int later = 0;
  TTimer::add(0, count, &later, true);
  expectTickAfter(15000, fired, "the pass");
  EXPECT_EQ(later, 0);
  FakeClock::advanceSeconds(60);
  EXPECT_EQ(zelk_pump_messages(0), 0);
  EXPECT_EQ(fired, 1);
}

TEST_F(SystemClock, ASystemTimerThatCannotStartRunsNoPassUntilTheClockIsSetUpAgain) {
  // A thread of its own, so that its descriptor is made (and fails) here.
  std::thread([] {
    int fired = 0;
    {
      SyscallFault<&SyscallTable::timerfd_create> noTimers(EMFILE);
      EXPECT_GT(TTimer::add(0, count, &fired, true), 0);
      EXPECT_EQ(zelk_pump_descriptor(), -1);
    }
    FakeClock::advanceSeconds(30);
    EXPECT_EQ(zelk_pump_messages(0), 0);
    TTimer::add(0, count, &fired, true);  // the clock counts as set up: no retry
    FakeClock::advanceSeconds(30);
    EXPECT_EQ(zelk_pump_messages(0), 0);
    EXPECT_EQ(fired, 0);
    TTimer::setManualClock(true, 0);
    TTimer::setManualClock(false, 1);
    FakeClock::advanceSeconds(1);
    EXPECT_EQ(zelk_pump_messages(0), 1);
    EXPECT_EQ(fired, 2);
    TTimer::removeAll();
  }).join();
}

// On the real clock: the system timer belongs to the thread that started it.
TEST_F(TimerTest, TheSystemTimerRunsOnlyOnTheThreadThatStartedIt) {
  struct Record {
    std::vector<std::thread::id> threads;
  } record;
  TTimer::setManualClock(false, 1);
  TTimer::add(
      1,
      [](void* data) {
        static_cast<Record*>(data)->threads.push_back(std::this_thread::get_id());
        return 0;
      },
      &record, true);

  int ranElsewhere = 0;
  std::thread other([&] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end) ranElsewhere += zelk_pump_messages(100);
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (record.threads.empty() && std::chrono::steady_clock::now() < end) zelk_pump_messages(-1);
  other.join();
  ASSERT_FALSE(record.threads.empty()) << "the timer never fired";
  for (std::thread::id id : record.threads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_EQ(ranElsewhere, 0);
}

TEST_F(TimerTest, TheDescriptorIsReadableWhileATickIsDueAndNotAfterTheLastTimer) {
  int fired = 0;
  TTimer::setManualClock(false, 1);
  const int id = TTimer::add(0, count, &fired, true);
  EXPECT_FALSE(readableWithin(0));
  ASSERT_TRUE(readableWithin(3000));
  EXPECT_EQ(zelk_pump_messages(0), 1);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(readableWithin(0)) << "the pump left the descriptor readable";
  EXPECT_TRUE(TTimer::remove(id));
  EXPECT_FALSE(readableWithin(1500)) << "readable with no timer left";
  EXPECT_EQ(fired, 1);
}

}  // namespace
