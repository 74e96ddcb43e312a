// Timers and the object manager with each allocation failing in turn.
#include <zelkutil/CZelkUtilObjectManager.h>
#include <zelkutil/TTimer.h>

#include "oom.h"

namespace {

int count(void* data) {
  ++*static_cast<int*>(data);
  return 0;
}

void countHook(void* object, void*) { ++*static_cast<int*>(object); }

// Manual clocking for the test's span, so that no system timer is involved.
class TimersOom : public testing::Test {
 protected:
  void SetUp() override { TTimer::setManualClock(true, 0); }
  void TearDown() override {
    TTimer::setManualClock(false, TTimer::DEFAULT_CLOCK_PERIOD);
    TTimer::removeAll();
  }
};

TEST_F(TimersOom, AddRefusesWithZeroAndLeavesTheRegistryAsItWas) {
  for (int already : {0, 1, 4}) {
    everyAllocationFails([&](const Oom& oom) {
      int fired = 0;
      int ids[4] = {};
      {
        OomPause pause;
        for (int i = 0; i < already; ++i) ids[i] = TTimer::add(0, count, &fired, true);
      }
      const int id = TTimer::add(0, count, &fired, true);
      TTimer::clock();
      if (oom.hit()) {
        EXPECT_EQ(id, 0) << oom;
        EXPECT_EQ(fired, already) << oom;
      } else {
        ASSERT_GT(id, 0) << oom;
        EXPECT_EQ(fired, already + 1) << oom;
        EXPECT_NE(TTimer::getTimer(id), nullptr);
      }
      TTimer::remove(id);
      for (int i = 0; i < already; ++i) EXPECT_TRUE(TTimer::remove(ids[i])) << oom;
    });
  }
}

TEST_F(TimersOom, RemovalsDuringAPassNeedNoMemory) {
  everyAllocationFails([](const Oom& oom) {
    static int ids[3];
    int fired = 0;
    {
      OomPause pause;
      ids[0] = TTimer::add(0, [](void*) { return TTimer::remove(ids[1]) && TTimer::remove(ids[0]) ? 0 : 1; },
                           nullptr, true);
      ids[1] = TTimer::add(0, count, &fired, true);
      ids[2] = TTimer::add(0, [](void*) { TTimer::removeAll(); return 0; }, nullptr, true);
    }
    TTimer::clock();
    EXPECT_FALSE(oom.hit()) << "a pass allocated";
    EXPECT_EQ(fired, 1);
    for (int id : ids) EXPECT_EQ(TTimer::getTimer(id), nullptr);
  });
}

TEST(ObjectManagerOom, AtExitRefusesAndRegistersNothing) {
  // With the running manager, and with none (at_exit makes one first).
  for (bool fresh : {false, true}) {
    everyAllocationFails([&](const Oom& oom) {
      int ran = 0;
      if (fresh) {
        OomPause pause;
        CZelkUtilObjectManager::instance()->fini();
      }
      const int result = CZelkUtilObjectManager::at_exit(&ran, countHook, nullptr);
      EXPECT_EQ(result, oom.hit() ? -1 : 0) << oom;
      OomPause pause;
      EXPECT_EQ(CZelkUtilObjectManager::instance()->fini(), 0);
      EXPECT_EQ(ran, result == 0 ? 1 : 0) << oom;
      CZelkUtilObjectManager::instance();  // running again, as the load leaves it
    });
  }
}

TEST(ObjectManagerOom, AtExitOfACleanupObjectRefusesAndRegistersNothing) {
  struct Counted : CZelkUtilCleanup {
    explicit Counted(int* ran) : mRan(ran) {}
    void cleanup(void*) override { ++*mRan; }
    int* mRan;
  };
  everyAllocationFails([](const Oom& oom) {
    int ran = 0;
    Counted object(&ran);
    const int result = CZelkUtilObjectManager::at_exit(&object, nullptr);
    EXPECT_EQ(result, oom.hit() ? -1 : 0) << oom;
    OomPause pause;
    EXPECT_EQ(CZelkUtilObjectManager::instance()->fini(), 0);
    EXPECT_EQ(ran, result == 0 ? 1 : 0) << oom;
    CZelkUtilObjectManager::instance();
  });
}

}  // namespace
