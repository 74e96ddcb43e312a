// TTimer under manual clocking with a controllable calendar clock: which timers
// a clock pass fires, and what callbacks may do during a pass.
#include <gtest/gtest.h>
#include <zelkutil/TTimer.h>

#include <climits>
#include <functional>
#include <vector>

#include "fake_clock.h"

namespace {

// A timer's user data: it logs its tag when it fires, then runs its action.
struct Probe {
  std::vector<int>* log;
  int tag;
  std::function<void()> action;
};

int fire(void* data) {
  auto* probe = static_cast<Probe*>(data);
  probe->log->push_back(probe->tag);
  if (probe->action) probe->action();
  return 7;  // not used
}

using TimerClock = ManualClockTest;

TEST_F(TimerClock, APeriodElapsesFromCreationAndFromEachFiring) {
  struct Step {
    int64_t advance;  // seconds before the pass
    bool fires;
  };
  struct Case {
    int period;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {0, {{0, true}, {0, true}, {1, true}}},                // every pass
      {-5, {{0, true}, {0, true}}},                          // below 0: every pass
      {2, {{1, false}, {1, true}, {1, false}, {1, true}}},   // t+2, then u+2
      {2, {{5, true}, {1, false}, {1, true}}},               // late: the next from u
      {3, {{3, true}, {-10, false}, {12, false}, {1, true}}},  // set back: waits for u+3
      {INT_MAX, {{0, false}, {1000000, false}}},
  };
  for (const Case& c : cases) {
    std::vector<int> log;
    Probe probe{&log, 1, {}};
    const int id = TTimer::add(c.period, fire, &probe, true);
    ASSERT_GT(id, 0);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      FakeClock::advanceSeconds(c.steps[i].advance);
      log.clear();
      EXPECT_EQ(TTimer::clock(), 0);
      EXPECT_EQ(log.size(), c.steps[i].fires ? 1u : 0u) << "period " << c.period << " step " << i;
    }
    EXPECT_TRUE(TTimer::remove(id));
  }
}

TEST_F(TimerClock, APassFiresTheDueTimersInOrderOfCreation) {
  std::vector<int> log;
  Probe a{&log, 1, {}}, b{&log, 2, {}}, c{&log, 3, {}}, off{&log, 4, {}};
  TTimer::add(0, fire, &a, true);
  TTimer::add(5, fire, &b, true);
  TTimer::add(0, fire, &c, true);
  const int offId = TTimer::add(0, fire, &off, false);
  TTimer::clock();
  EXPECT_EQ(log, (std::vector<int>{1, 3}));
  FakeClock::advanceSeconds(5);
  TTimer::getTimer(offId)->setActive(true);
  log.clear();
  TTimer::clock();
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(TimerClock, AccessorsReadAndWriteTheTimer) {
  std::vector<int> log;
  Probe p{&log, 1, {}};
  const int id = TTimer::add(4, fire, &p, false);
  TTimer* timer = TTimer::getTimer(id);
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->getID(), id);
  EXPECT_EQ(timer->getPeriod(), 4);
  EXPECT_FALSE(timer->isActive());
  timer->setPeriod(0);
  timer->setActive(true);
  EXPECT_EQ(timer->getPeriod(), 0);
  EXPECT_TRUE(timer->isActive());
  TTimer::clock();
  EXPECT_EQ(log.size(), 1u);

  // Assignment copies every field, the id included.
  Probe q{&log, 2, {}};
  TTimer* other = TTimer::getTimer(TTimer::add(9, fire, &q, false));
  ASSERT_NE(other, nullptr);
  *other = *timer;
  EXPECT_EQ(other->getID(), id);
  EXPECT_EQ(other->getPeriod(), 0);
  EXPECT_TRUE(other->isActive());
  log.clear();
  TTimer::clock();
  EXPECT_EQ(log, (std::vector<int>{1, 1}));  // the copy calls the same callback
}

TEST_F(TimerClock, IdsStartAtOneAreNotReusedAndWrapPastLiveOnes) {
  std::vector<int> log;
  Probe p{&log, 1, {}};
  TTimerRegistry::nextId() = 0;
  const int first = TTimer::add(0, fire, &p, true);
  EXPECT_EQ(first, 1);
  const int second = TTimer::add(0, fire, &p, true);
  EXPECT_EQ(second, 2);
  TTimer::remove(second);
  EXPECT_EQ(TTimer::add(0, fire, &p, true), 3);

  // After the largest int: 1 is still registered, so 2 comes next.
  TTimerRegistry::nextId() = INT_MAX;
  EXPECT_EQ(TTimer::add(0, fire, &p, true), INT_MAX);
  EXPECT_EQ(TTimer::add(0, fire, &p, true), 2);
  EXPECT_EQ(TTimer::add(0, fire, &p, true), 4);  // 3 is registered too
}

TEST_F(TimerClock, UnknownIdsAndANullCallbackAreRefused) {
  std::vector<int> log;
  Probe p{&log, 1, {}};
  const int id = TTimer::add(0, fire, &p, true);
  for (int unknown : {0, -1, id + 1, INT_MAX, INT_MIN}) {
    EXPECT_FALSE(TTimer::remove(unknown)) << unknown;
    EXPECT_EQ(TTimer::getTimer(unknown), nullptr) << unknown;
  }
  EXPECT_EQ(TTimer::add(0, nullptr, &p, true), 0);
  TTimer::clock();
  EXPECT_EQ(log, (std::vector<int>{1}));  // only the one timer exists
  EXPECT_TRUE(TTimer::remove(id));
  EXPECT_FALSE(TTimer::remove(id));
}

TEST_F(TimerClock, ACallbackRemovingItsOwnTimerDeletesItAfterThePass) {
  std::vector<int> log;
  int id = 0;
  bool stillThere = false;
  bool removed = false;
  Probe self{&log, 1, [&] {
               removed = TTimer::remove(id);
               stillThere = TTimer::getTimer(id) != nullptr;
             }};
  Probe next{&log, 2, {}};
  id = TTimer::add(0, fire, &self, true);
  TTimer::add(0, fire, &next, true);
  TTimer::clock();
  EXPECT_TRUE(removed);
  EXPECT_TRUE(stillThere) << "deleted during the pass";
  EXPECT_EQ(TTimer::getTimer(id), nullptr);
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
  log.clear();
  TTimer::clock();
  EXPECT_EQ(log, (std::vector<int>{2}));
}

TEST_F(TimerClock, ARemovedLaterTimerStillFiresInThatPassOnly) {
  std::vector<int> log;
  int laterId = 0;
  Probe first{&log, 1, [&] {
                EXPECT_TRUE(TTimer::remove(laterId));
                EXPECT_TRUE(TTimer::remove(laterId));  // queued twice: found once
                EXPECT_TRUE(TTimer::remove(laterId + 100));  // unknown: true in a pass
              }};
  Probe later{&log, 2, {}};
  const int firstId = TTimer::add(0, fire, &first, true);
  laterId = TTimer::add(0, fire, &later, true);
  TTimer::clock();
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
  EXPECT_EQ(TTimer::getTimer(laterId), nullptr);
  EXPECT_NE(TTimer::getTimer(firstId), nullptr);
}

TEST_F(TimerClock, RemoveAllFromACallbackStopsThePassAndDeletesEveryTimer) {
  std::vector<int> log;
  Probe a{&log, 1, {}};
  Probe b{&log, 2, [] { TTimer::removeAll(); }};
  Probe c{&log, 3, {}};
  const int ids[] = {TTimer::add(0, fire, &a, true), TTimer::add(0, fire, &b, true),
                     TTimer::add(0, fire, &c, true)};
  TTimer::clock();
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
  for (int id : ids) EXPECT_EQ(TTimer::getTimer(id), nullptr);
}

TEST_F(TimerClock, ANestedClockCallReturnsAtOnce) {
  std::vector<int> log;
  int nested = -1;
  Probe a{&log, 1, [&] { nested = TTimer::clock(); }};
  Probe b{&log, 2, {}};
  TTimer::add(0, fire, &a, true);
  TTimer::add(0, fire, &b, true);
  TTimer::clock();
  EXPECT_EQ(nested, 0);
  EXPECT_EQ(log, (std::vector<int>{1, 2}));  // nobody fired twice
}

TEST_F(TimerClock, TimersAddedDuringAPassAreVisitedAndFireOnlyWithPeriodZero) {
  std::vector<int> log;
  Probe zero{&log, 10, {}};
  Probe ten{&log, 11, {}};
  bool added = false;
  Probe adder{&log, 1, [&] {
                if (added) return;
                added = true;
                // Enough timers that the registry must grow during the pass.
                for (int i = 0; i < 20; ++i) TTimer::add(10, fire, &ten, true);
                TTimer::add(0, fire, &zero, true);
              }};
  TTimer::add(0, fire, &adder, true);
  TTimer::clock();
  EXPECT_EQ(log, (std::vector<int>{1, 10}));
  FakeClock::advanceSeconds(10);
  log.clear();
  TTimer::clock();
  EXPECT_EQ(log.size(), 22u);
}

TEST_F(TimerClock, DisabledPassesFireNothingUntilEnabled) {
  std::vector<int> log;
  Probe p{&log, 1, {}};
  TTimer::add(0, fire, &p, true);
  TTimer::setAllDisabled(true);
  EXPECT_EQ(TTimer::clock(), 0);
  EXPECT_TRUE(log.empty());
  TTimer::setAllDisabled(false);
  TTimer::clock();
  EXPECT_EQ(log.size(), 1u);
}

}  // namespace
