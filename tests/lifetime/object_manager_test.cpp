// The object manager: registering exit hooks, shutting down, fresh managers.
#include <gtest/gtest.h>
#include <zelkutil/CZelkUtilObjectManager.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> gLog;

// A function hook: logs the text given as its data.
void logHook(void*, void* data) { gLog.push_back(static_cast<const char*>(data)); }

// A cleanup object that logs its name when cleaned up, and is not deleted.
class Named : public CZelkUtilCleanup {
 public:
  explicit Named(const char* name) : mName(name) {}
  void cleanup(void* data) override {
    gLog.push_back(std::string(mName) + (data ? ":" + std::string(static_cast<const char*>(data)) : ""));
  }

 private:
  const char* mName;
};

// A cleanup object left to the default cleanup, which deletes it.
class Deleted : public CZelkUtilCleanup {
 public:
  ~Deleted() override { gLog.push_back("deleted"); }
};

// Every test shuts down the managers it made hooks on and leaves a running
// manager behind, as the library's load leaves one.
class ObjectManager : public testing::Test {
 protected:
  void SetUp() override { gLog.clear(); }
  void TearDown() override { EXPECT_NE(CZelkUtilObjectManager::instance(), nullptr); }
  static int shutDown() { return CZelkUtilObjectManager::instance()->fini(); }
};

TEST_F(ObjectManager, HooksRunOnceNewestFirst) {
  static char a[] = "first", c[] = "third";
  Named second("second");
  EXPECT_EQ(CZelkUtilObjectManager::at_exit(a, logHook, a), 0);
  EXPECT_EQ(CZelkUtilObjectManager::at_exit(&second, const_cast<char*>("data")), 0);
  EXPECT_EQ(CZelkUtilObjectManager::at_exit(c, logHook, c), 0);
  EXPECT_EQ(shutDown(), 0);
  EXPECT_EQ(gLog, (std::vector<std::string>{"third", "second:data", "first"}));
}

TEST_F(ObjectManager, AnObjectPointerIsRegisteredOnlyOnce) {
  static char object[] = "object";
  Named named("named");
  EXPECT_EQ(CZelkUtilObjectManager::at_exit(object, logHook, object), 0);
  EXPECT_EQ(CZelkUtilObjectManager::at_exit(object, logHook, object), -1);
  EXPECT_EQ(CZelkUtilObjectManager::at_exit(object, logHook, const_cast<char*>("other")), -1);
  EXPECT_EQ(CZelkUtilObjectManager::at_exit(&named, nullptr), 0);
  EXPECT_EQ(CZelkUtilObjectManager::at_exit(&named, nullptr), -1);
  EXPECT_EQ(CZelkUtilObjectManager::at_exit(static_cast<void*>(&named), logHook, object), -1);
  EXPECT_EQ(shutDown(), 0);
  EXPECT_EQ(gLog, (std::vector<std::string>{"named", "object"}));
}

TEST_F(ObjectManager, NullArguments) {
  // A null object pointer is accepted once; a null cleanup object or function never.
  EXPECT_EQ(CZelkUtilObjectManager::at_exit(nullptr, logHook, const_cast<char*>("null 1")), 0);
  EXPECT_EQ(CZelkUtilObjectManager::at_exit(nullptr, logHook, const_cast<char*>("null 2")), -1);
  EXPECT_EQ(CZelkUtilObjectManager::at_exit(static_cast<CZelkUtilCleanup*>(nullptr), nullptr), -1);
  static char object[] = "object";
  EXPECT_EQ(CZelkUtilObjectManager::at_exit(object, nullptr, nullptr), -1);
  EXPECT_EQ(CZelkUtilObjectManager::at_exit(object, logHook, object), 0);  // not taken above
  EXPECT_EQ(shutDown(), 0);
  EXPECT_EQ(gLog, (std::vector<std::string>{"object", "null 1"}));
}

TEST_F(ObjectManager, HooksCannotRegisterOrShutDownAgain) {
  struct Seen {
    int atExit = 99;
    int fini = 99;
    bool sameManager = false;
  };
  static Seen seen;
  static CZelkUtilObjectManager* running;
  seen = Seen();
  running = CZelkUtilObjectManager::instance();
  CZelkUtilObjectManager::at_exit(&seen, [](void*, void*) {
    seen.sameManager = CZelkUtilObjectManager::instance() == running;
    seen.atExit = CZelkUtilObjectManager::at_exit(nullptr, logHook, const_cast<char*>("late"));
    seen.fini = CZelkUtilObjectManager::instance()->fini();
  }, nullptr);
  EXPECT_EQ(shutDown(), 0);
  EXPECT_TRUE(seen.sameManager);
  EXPECT_EQ(seen.atExit, -1);
  EXPECT_EQ(seen.fini, -1);
  EXPECT_TRUE(gLog.empty());  // the late hook never ran
}

TEST_F(ObjectManager, ShuttingDownTwiceShutsDownTwoManagers) {
  static char a[] = "a";
  CZelkUtilObjectManager::at_exit(a, logHook, a);
  EXPECT_EQ(shutDown(), 0);
  EXPECT_EQ(gLog, (std::vector<std::string>{"a"}));
  // The second call's instance() makes a fresh manager, without hooks.
  EXPECT_EQ(shutDown(), 0);
  EXPECT_EQ(gLog, (std::vector<std::string>{"a"}));
}

TEST_F(ObjectManager, AFreshManagerAcceptsWhatTheOldOneHad) {
  static char a[] = "a";
  CZelkUtilObjectManager::at_exit(a, logHook, a);
  EXPECT_EQ(shutDown(), 0);
  EXPECT_EQ(CZelkUtilObjectManager::at_exit(a, logHook, a), 0);  // makes the manager
  EXPECT_EQ(CZelkUtilObjectManager::instance()->init(), 1);     // running already
  EXPECT_EQ(shutDown(), 0);
  EXPECT_EQ(gLog, (std::vector<std::string>{"a", "a"}));
}

TEST_F(ObjectManager, TheDefaultCleanupDeletesItsObject) {
  EXPECT_EQ(CZelkUtilObjectManager::at_exit(new Deleted, const_cast<char*>("ignored")), 0);
  EXPECT_TRUE(gLog.empty());
  EXPECT_EQ(shutDown(), 0);
  EXPECT_EQ(gLog, (std::vector<std::string>{"deleted"}));
}

// The life-cycle queries, seen from a manager of the test's own.
class StateProbe : public CZelkUtilObjectManagerBase {
 public:
  int init() override { return 0; }
  int fini() override { return 0; }
  void set(int32_t value) { state = value; }
  bool startingUp() const { return starting_up_i(); }
  bool shuttingDown() const { return shutting_down_i(); }
  int32_t current() const { return state; }
  bool deletesOnFini() const { return delete_on_fini; }
};

TEST(ObjectManagerBase, StatesBelowTwoStartUpAndAboveTwoShutDown) {
  StateProbe probe;
  EXPECT_EQ(probe.current(), 0);
  EXPECT_FALSE(probe.deletesOnFini());
  struct Case {
    int32_t state;
    bool startingUp, shuttingDown;
  };
  for (const Case& c : {Case{0, true, false}, Case{1, true, false}, Case{2, false, false},
                        Case{3, false, true}, Case{4, false, true}}) {
    probe.set(c.state);
    EXPECT_EQ(probe.startingUp(), c.startingUp) << c.state;
    EXPECT_EQ(probe.shuttingDown(), c.shuttingDown) << c.state;
  }
}

}  // namespace
