// The port's thread timers and message pump, on their own: intervals, order,
// what procedures may do, threads, the descriptor and system-call failures.
#include <gtest/gtest.h>
#include <poll.h>

#include <cerrno>
#include <climits>
#include <thread>
#include <vector>

#include "fake_clock.h"
#include "platform/port_pump.h"
#include "syscall_fault.h"

namespace {

using zelk::port::killTimer;
using zelk::port::pumpDescriptor;
using zelk::port::pumpMessages;
using zelk::port::setTimer;

// What the procedures saw, in order: the ids they were called for, plus an
// action run by the procedure of one id.
struct Seen {
  std::vector<uintptr_t> ids;
  uintptr_t actOn = 0;
  void (*action)() = nullptr;
};
Seen gSeen;

void proc(void* window, uint32_t message, uintptr_t id, uint32_t) {
  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(message, zelk::port::kTimerMessage);
  gSeen.ids.push_back(id);
  if (id == gSeen.actOn && gSeen.action) gSeen.action();
}

class Pump : public testing::Test {
 protected:
  void SetUp() override { gSeen = Seen(); }
  void TearDown() override {
    for (uintptr_t id : mIds) killTimer(nullptr, id);
  }
  uintptr_t start(uint32_t ms) {
    const uintptr_t id = setTimer(nullptr, 0, ms, proc);
    EXPECT_NE(id, 0u);
    mIds.push_back(id);
    return id;
  }
  FakeClock clock;
  std::vector<uintptr_t> mIds;
};

bool readable(int ms) {
  struct pollfd fd {pumpDescriptor(), POLLIN, 0};
  return poll(&fd, 1, ms) == 1;
}

TEST_F(Pump, AnIntervalIsKeptWithinTheSystemBounds) {
  struct Case {
    uint32_t asked;
    int64_t runsAfter;
  };
  const Case cases[] = {{0, 10},         {9, 10},           {10, 10},         {11, 11},
                        {1000, 1000},    {0x7FFFFFFF, 0x7FFFFFFF}, {0x80000000u, 0x7FFFFFFF},
                        {UINT32_MAX, 0x7FFFFFFF}};
  for (const Case& c : cases) {
    const uintptr_t id = start(c.asked);
    FakeClock::advanceMs(c.runsAfter - 1);
    EXPECT_EQ(pumpMessages(0), 0) << c.asked;
    FakeClock::advanceMs(1);
    EXPECT_EQ(pumpMessages(0), 1) << c.asked;
    EXPECT_TRUE(killTimer(nullptr, id));
  }
}

TEST_F(Pump, DueTimersRunOnceEachInTheOrderTheyWereSet) {
  const uintptr_t a = start(30);
  const uintptr_t b = start(10);
  const uintptr_t c = start(20);
  FakeClock::advanceMs(100);  // every one due several times over
  EXPECT_EQ(pumpMessages(0), 3);
  EXPECT_EQ(gSeen.ids, (std::vector<uintptr_t>{a, b, c}));
  // The next run is one interval after this one.
  gSeen.ids.clear();
  FakeClock::advanceMs(10);
  EXPECT_EQ(pumpMessages(0), 1);
  EXPECT_EQ(gSeen.ids, (std::vector<uintptr_t>{b}));
}

TEST_F(Pump, IdsAreNeverZeroAndNeverShared) {
  std::vector<uintptr_t> ids;
  for (int i = 0; i < 50; ++i) ids.push_back(start(1000));
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_NE(ids[i], 0u);
    for (size_t j = 0; j < i; ++j) EXPECT_NE(ids[i], ids[j]);
  }
}

TEST_F(Pump, RefusedArguments) {
  int window = 0;
  EXPECT_EQ(setTimer(&window, 0, 10, proc), 0u);
  EXPECT_EQ(setTimer(nullptr, 0, 10, nullptr), 0u);
  const uintptr_t id = start(10);
  EXPECT_FALSE(killTimer(&window, id));
  EXPECT_FALSE(killTimer(nullptr, 0));
  EXPECT_FALSE(killTimer(nullptr, id + 1000));
  EXPECT_TRUE(killTimer(nullptr, id));
  EXPECT_FALSE(killTimer(nullptr, id));
  FakeClock::advanceMs(100);
  EXPECT_EQ(pumpMessages(0), 0);
}

TEST_F(Pump, AProcedureKillingALaterTimerOrItselfStopsItAtOnce) {
  static uintptr_t victim;
  const uintptr_t first = start(10);
  victim = start(10);
  gSeen.actOn = first;
  gSeen.action = [] {
    killTimer(nullptr, victim);
    killTimer(nullptr, gSeen.actOn);  // itself
  };
  FakeClock::advanceMs(10);
  EXPECT_EQ(pumpMessages(0), 1);
  EXPECT_EQ(gSeen.ids, (std::vector<uintptr_t>{first}));
  FakeClock::advanceMs(100);
  EXPECT_EQ(pumpMessages(0), 0);
}

TEST_F(Pump, ANestedPumpDoesNotRunATimerAgainAndNewTimersWaitTheirInterval) {
  static uintptr_t added;
  static int nested;
  added = 0;
  nested = -1;
  const uintptr_t first = start(10);
  const uintptr_t second = start(10);
  gSeen.actOn = first;
  gSeen.action = [] {
    added = setTimer(nullptr, 0, 10, proc);
    nested = pumpMessages(0);  // runs `second`, not `first` again
  };
  FakeClock::advanceMs(10);
  EXPECT_EQ(pumpMessages(0), 1);  // `second` ran in the nested pump
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(gSeen.ids, (std::vector<uintptr_t>{first, second}));
  ASSERT_NE(added, 0u);
  mIds.push_back(added);
  gSeen.action = nullptr;
  gSeen.ids.clear();
  FakeClock::advanceMs(10);
  EXPECT_EQ(pumpMessages(0), 3);
}

TEST_F(Pump, TimersRunOnlyOnTheirThreadAndCanBeKilledFromAnother) {
  const uintptr_t mine = start(10);
  uintptr_t theirs = 0;
  int ranThere = -1;
  FakeClock::advanceMs(10);
  std::thread([&] {
    ranThere = pumpMessages(0);  // `mine` is due, but not this thread's
    theirs = setTimer(nullptr, 0, 10, proc);
    EXPECT_NE(pumpDescriptor(), -1);
  }).join();
  EXPECT_EQ(ranThere, 0);
  // The thread has exited: its timer went with it.
  EXPECT_FALSE(killTimer(nullptr, theirs));
  std::thread([&] { EXPECT_TRUE(killTimer(nullptr, mine)); }).join();
  EXPECT_EQ(pumpMessages(0), 0);
  mIds.clear();
}

TEST_F(Pump, EachThreadHasOneDescriptorOfItsOwn) {
  const int mine = pumpDescriptor();
  ASSERT_GE(mine, 0);
  EXPECT_EQ(pumpDescriptor(), mine);
  int theirs = -1;
  std::thread([&] { theirs = pumpDescriptor(); }).join();
  EXPECT_GE(theirs, 0);
  EXPECT_NE(theirs, mine);
}

TEST_F(Pump, WaitingWithoutATimerReturnsAtOnceForANegativeTimeOut) {
  for (int timeout : {-1, -5, INT_MIN}) {
    int ran = -2;
    std::thread([&] { ran = pumpMessages(timeout); }).join();
    EXPECT_EQ(ran, 0) << timeout;
  }
}

TEST_F(Pump, SystemCallFailuresAreReported) {
  std::thread([] {
    SyscallFault<&SyscallTable::timerfd_create> noTimers(EMFILE);
    errno = 0;
    EXPECT_EQ(setTimer(nullptr, 0, 10, proc), 0u);
    EXPECT_EQ(errno, EMFILE);
    EXPECT_EQ(pumpDescriptor(), -1);
  }).join();
  start(1000);
  SyscallFault<&SyscallTable::poll> noWait(EBADF);
  errno = 0;
  EXPECT_EQ(pumpMessages(50), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(noWait.calls(), 1);
}

TEST_F(Pump, ShuttingDownEndsEveryTimerAndStartsAfresh) {
  const uintptr_t id = start(10);
  zelk::port::shutDownPump();
  FakeClock::advanceMs(100);
  EXPECT_EQ(pumpMessages(0), 0);
  EXPECT_FALSE(killTimer(nullptr, id));
  mIds.clear();
  const uintptr_t again = start(10);
  EXPECT_NE(again, 0u);
  EXPECT_GE(pumpDescriptor(), 0);
  FakeClock::advanceMs(10);
  EXPECT_EQ(pumpMessages(0), 1);
}

// On the real clock: the descriptor tells when a timer is due.
TEST(PumpDescriptor, IsReadableExactlyWhileATimerIsDue) {
  gSeen = Seen();
  const uintptr_t id = setTimer(nullptr, 0, 400, proc);
  ASSERT_NE(id, 0u);
  EXPECT_FALSE(readable(0));
  ASSERT_TRUE(readable(3000));
  EXPECT_EQ(pumpMessages(0), 1);
  EXPECT_FALSE(readable(0)) << "still readable after the pump ran the timer";
  EXPECT_TRUE(killTimer(nullptr, id));
  EXPECT_FALSE(readable(800)) << "readable with no timer";
}

TEST(PumpDescriptor, AWaitingPumpRunsTheTimerWhenItIsDue) {
  gSeen = Seen();
  const uintptr_t id = setTimer(nullptr, 0, 50, proc);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(pumpMessages(5000), 1);
  EXPECT_EQ(pumpMessages(-1), 1);
  EXPECT_TRUE(killTimer(nullptr, id));
  EXPECT_EQ(gSeen.ids, (std::vector<uintptr_t>{id, id}));
}

}  // namespace
