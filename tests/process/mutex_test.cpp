// Named mutexes: the names the port takes and refuses, ZelkMutex's states, and
// exclusion between threads and between real processes (abandoned owners, the
// creation race, an exact counter), plus failing system calls.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <zelkutil/ZelkMutex.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "platform/port_files.h"
#include "platform/port_mutex.h"
#include "syscall_fault.h"

namespace port = zelk::port;

namespace {

// Every object of this test program is made under a prefix of its own and
// removed when the program ends.
const MutexPrefix gPrefix;

int sUnique = 0;
std::string uniqueName(const std::string& stem) {
  return stem + "-" + std::to_string(getpid()) + "-" + std::to_string(++sUnique);
}

std::string shmPath(const std::u16string& name) { return "/dev/shm" + port::mutexObjectName(name.c_str()); }

std::u16string utf16(const std::string& s) { return port::pathFromUtf8(s); }

using Clock = std::chrono::steady_clock;
long msSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

TEST(MutexNames, TakenAndRefused) {
  struct Case {
    std::u16string name;
    bool taken;
  };
  const std::u16string x = u"x";
  const Case cases[] = {
      {u"plain", true},
      {u"Global\\name", true},
      {u"Local\\name", true},
      {u"grün-текст-名前", true},
      {std::u16string(260, u'a'), true},                      // MAX_PATH units
      {u"Global\\" + std::u16string(253, u'b'), true},        // 260 with the prefix
      {std::u16string(261, u'a'), false},                     // one more
      {u"Global\\" + std::u16string(254, u'b'), false},
      {u"", false},
      {u"Global\\", false},
      {u"Local\\", false},
      {u"a\\b", false},
      {u"Global\\a\\b", false},
      {u"\\a", false},
      {u"Other\\a", false},
      {u"global\\a", false},  // the prefixes are case-sensitive
  };
  for (const Case& c : cases) {
    errno = 0;
    port::MutexHandle h = port::createMutexW(nullptr, false, c.name.c_str());
    EXPECT_EQ(h != nullptr, c.taken) << c.name.size() << " units";
    if (h != nullptr) {
      EXPECT_TRUE(port::closeHandle(h));
    } else {
      EXPECT_EQ(errno, EINVAL);
      EXPECT_EQ(port::mutexObjectName(c.name.c_str()), "");
    }
  }
  EXPECT_EQ(port::createMutexW(nullptr, false, nullptr), nullptr);
  EXPECT_EQ(port::createMutexW(nullptr, true, u"owned"), nullptr);  // not asked for
  int descriptor = 0;
  const port::SecurityAttributes withDescriptor{12, &descriptor, 0};
  EXPECT_EQ(port::createMutexW(&withDescriptor, false, u"sd"), nullptr);
}

TEST(MutexNames, ObjectsAreTheCreatorsAndLocalIsTheDefault) {
  const std::u16string name = utf16(uniqueName("obj"));
  port::MutexHandle h = port::createMutexW(nullptr, false, name.c_str());
  ASSERT_NE(h, nullptr);
  struct stat st;
  ASSERT_EQ(stat(shmPath(name).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(port::mutexObjectName((u"Local\\" + name).c_str()), port::mutexObjectName(name.c_str()));
  EXPECT_NE(port::mutexObjectName((u"Global\\" + name).c_str()), port::mutexObjectName(name.c_str()));
  const std::string object = port::mutexObjectName(name.c_str());
  EXPECT_EQ(object.rfind("/" + gPrefix.prefix() + ".L" + std::to_string(geteuid()) + ".", 0), 0u);
  EXPECT_LT(object.size(), 100u);  // fixed length, whatever the name's
  EXPECT_EQ(port::mutexObjectName(std::u16string(260, u'ü').c_str()).size(), object.size());
  EXPECT_TRUE(port::closeHandle(h));
  EXPECT_FALSE(port::closeHandle(h));  // closed before
  EXPECT_EQ(errno, EBADF);
  EXPECT_FALSE(port::closeHandle(static_cast<port::MutexHandle>(nullptr)));
  EXPECT_EQ(port::waitForSingleObject(nullptr, 0), port::kWaitFailed);
  EXPECT_FALSE(port::releaseMutex(nullptr));
}

TEST(MutexNames, ForeignObjectsAreRefused) {
  // Another name's object where this name's belongs (what a hash collision
  // gives): refused, never shared.
  const std::u16string a = utf16(uniqueName("a")), b = utf16(uniqueName("b"));
  port::MutexHandle ha = port::createMutexW(nullptr, false, a.c_str());
  ASSERT_NE(ha, nullptr);
  ASSERT_EQ(rename(shmPath(a).c_str(), shmPath(b).c_str()), 0);
  EXPECT_TRUE(port::closeHandle(ha));
  errno = 0;
  EXPECT_EQ(port::createMutexW(nullptr, false, b.c_str()), nullptr);
  EXPECT_EQ(errno, EEXIST);

  // An object of another size (another build's layout).
  const std::u16string c = utf16(uniqueName("c"));
  { std::ofstream(shmPath(c)) << "not a mutex"; }
  chmod(shmPath(c).c_str(), 0600);
  errno = 0;
  EXPECT_EQ(port::createMutexW(nullptr, false, c.c_str()), nullptr);
  EXPECT_EQ(errno, EPROTO);
}

TEST(MutexNames, HalfMadeObjectIsInitialisedAgain) {
  // An opener that died after sizing the object but before marking it ready.
  const std::u16string name = utf16(uniqueName("half"));
  port::MutexHandle first = port::createMutexW(nullptr, false, name.c_str());
  ASSERT_NE(first, nullptr);
  struct stat st;
  ASSERT_EQ(stat(shmPath(name).c_str(), &st), 0);
  const off_t size = st.st_size;
  port::closeHandle(first);
  // Replace the object by zeros of the same size (a fresh process sees this).
  const std::u16string other = utf16(uniqueName("half-other"));
  { std::ofstream(shmPath(other), std::ios::binary) << std::string(static_cast<size_t>(size), '\0'); }
  chmod(shmPath(other).c_str(), 0600);
  port::MutexHandle h = port::createMutexW(nullptr, false, other.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(port::waitForSingleObject(h, 0), port::kWaitObject0);
  EXPECT_TRUE(port::releaseMutex(h));
  port::closeHandle(h);
}

TEST(ZelkMutexStates, OpenCloseLockUnlock) {
  ZelkMutex m;
  EXPECT_FALSE(m.IsLocked());
  EXPECT_TRUE(m.UnLock());  // closed
  EXPECT_TRUE(m.Close());
  EXPECT_FALSE(m.Lock(0));  // closed
  EXPECT_FALSE(m.Open(""));
  EXPECT_FALSE(m.Open(TStr()));
  const std::string name = uniqueName("states");
  ASSERT_TRUE(m.Open(name.c_str()));
  EXPECT_TRUE(m.UnLock());  // open, not held
  const auto start = Clock::now();
  EXPECT_FALSE(m.Lock(-2));  // refused without waiting
  EXPECT_FALSE(m.Lock(-1000));
  EXPECT_LT(msSince(start), 100);
  EXPECT_FALSE(m.IsLocked());
  ASSERT_TRUE(m.Lock(-1));
  EXPECT_TRUE(m.IsLocked());
  EXPECT_FALSE(m.Lock(-2));
  EXPECT_TRUE(m.IsLocked());  // a refused time-out leaves the flag
  EXPECT_TRUE(m.UnLock());
  EXPECT_FALSE(m.IsLocked());

  // Open twice: the second name is the one open.
  const std::string second = uniqueName("second");
  ASSERT_TRUE(m.Open(second.c_str()));
  ASSERT_TRUE(m.Lock(0));
  std::thread([&] {
    ZelkMutex other;
    ASSERT_TRUE(other.Open(second.c_str()));
    EXPECT_FALSE(other.Lock(0));
    ZelkMutex first;
    ASSERT_TRUE(first.Open(name.c_str()));
    EXPECT_TRUE(first.Lock(0));  // the first name is free
    EXPECT_TRUE(first.UnLock());
  }).join();
  EXPECT_TRUE(m.UnLock());

  // Open("") closes what was open.
  EXPECT_FALSE(m.Open(""));
  EXPECT_FALSE(m.Lock(0));
  // Close keeps the held flag, and the thread keeps owning the mutex: after
  // Close and Open the object's Lock is a second level, and its UnLock releases
  // only that one. The level left over goes when the thread ends.
  std::thread([&] {
    ZelkMutex t;
    ASSERT_TRUE(t.Open(name.c_str()));
    ASSERT_TRUE(t.Lock(0));
    EXPECT_TRUE(t.Close());
    EXPECT_TRUE(t.IsLocked());
    ASSERT_TRUE(t.Open(name.c_str()));
    EXPECT_TRUE(t.Lock(0));
    EXPECT_TRUE(t.UnLock());
    EXPECT_FALSE(t.IsLocked());
    std::thread([&] {
      ZelkMutex other;
      ASSERT_TRUE(other.Open(name.c_str()));
      EXPECT_FALSE(other.Lock(0));  // still owned by t's thread
    }).join();
  }).join();
  ZelkMutex after;
  ASSERT_TRUE(after.Open(name.c_str()));
  EXPECT_TRUE(after.Lock(0));  // abandoned by the ended thread
  EXPECT_TRUE(after.UnLock());
}

TEST(ZelkMutexThreads, RecursionPerThreadAndExclusionBetweenThreads) {
  const std::u16string name = utf16(uniqueName("recursive"));
  port::MutexHandle h = port::createMutexW(nullptr, false, name.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(port::waitForSingleObject(h, port::kInfinite), port::kWaitObject0);
  EXPECT_EQ(port::waitForSingleObject(h, 0), port::kWaitObject0);
  EXPECT_EQ(port::waitForSingleObject(h, 10), port::kWaitObject0);
  std::thread([&] { EXPECT_EQ(port::waitForSingleObject(h, 0), port::kWaitTimeout); }).join();
  EXPECT_TRUE(port::releaseMutex(h));
  EXPECT_TRUE(port::releaseMutex(h));
  std::thread([&] { EXPECT_EQ(port::waitForSingleObject(h, 0), port::kWaitTimeout); }).join();
  EXPECT_TRUE(port::releaseMutex(h));
  errno = 0;
  EXPECT_FALSE(port::releaseMutex(h));  // not owned any more
  EXPECT_EQ(errno, EPERM);
  std::thread([&] {
    EXPECT_EQ(port::waitForSingleObject(h, 0), port::kWaitObject0);
    EXPECT_TRUE(port::releaseMutex(h));
  }).join();
  port::closeHandle(h);

  // Two objects of one name on two threads.
  const std::string n = uniqueName("threads");
  ZelkMutex a, b;
  ASSERT_TRUE(a.Open(n.c_str()));
  ASSERT_TRUE(b.Open(n.c_str()));
  ASSERT_TRUE(a.Lock(-1));
  std::thread([&] {
    EXPECT_FALSE(b.Lock(0));
    EXPECT_FALSE(b.IsLocked());
    EXPECT_TRUE(a.IsLocked());
    EXPECT_FALSE(a.UnLock());  // not this thread's: refused, still held
    EXPECT_TRUE(a.IsLocked());
  }).join();
  EXPECT_TRUE(a.UnLock());
  std::thread([&] {
    EXPECT_TRUE(b.Lock(0));
    EXPECT_TRUE(b.UnLock());
  }).join();
}

TEST(ZelkMutexThreads, TimeOutWaitsItsTime) {
  const std::string n = uniqueName("timeout");
  ZelkMutex holder;
  ASSERT_TRUE(holder.Open(n.c_str()));
  ASSERT_TRUE(holder.Lock(-1));
  std::thread([&] {
    ZelkMutex waiter;
    ASSERT_TRUE(waiter.Open(n.c_str()));
    const auto start = Clock::now();
    EXPECT_FALSE(waiter.Lock(200));
    const long elapsed = msSince(start);
    EXPECT_GE(elapsed, 200);
    EXPECT_LT(elapsed, 3000);
    EXPECT_FALSE(waiter.IsLocked());
  }).join();
  // A waiter gets the mutex as soon as it is released, within its time-out.
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    ZelkMutex w;
    ASSERT_TRUE(w.Open(n.c_str()));
    got = w.Lock(10000);
    w.UnLock();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(holder.UnLock());
  waiter.join();
  EXPECT_TRUE(got);
}

TEST(ZelkMutexThreads, ThreadEndingWhileHoldingAbandonsIt) {
  const std::u16string name = utf16(uniqueName("abandoned"));
  port::MutexHandle h = port::createMutexW(nullptr, false, name.c_str());
  ASSERT_NE(h, nullptr);
  std::thread([&] { EXPECT_EQ(port::waitForSingleObject(h, 0), port::kWaitObject0); }).join();
  EXPECT_EQ(port::waitForSingleObject(h, 1000), port::kWaitAbandoned);
  EXPECT_TRUE(port::releaseMutex(h));
  EXPECT_EQ(port::waitForSingleObject(h, 0), port::kWaitObject0);  // usable as before
  EXPECT_TRUE(port::releaseMutex(h));

  ZelkMutex m;
  ASSERT_TRUE(m.Open(std::string(name.begin(), name.end()).c_str()));
  std::thread([&] {
    ZelkMutex t;
    ASSERT_TRUE(t.Open(std::string(name.begin(), name.end()).c_str()));
    ASSERT_TRUE(t.Lock(0));
    t.Close();  // closed while held: the thread owns it to its end
  }).join();
  EXPECT_TRUE(m.Lock(1000));  // abandoned counts as acquired
  EXPECT_TRUE(m.IsLocked());
  EXPECT_TRUE(m.UnLock());
  port::closeHandle(h);
}

// What Lock(0) gives in another process.
std::string tryInAnotherProcess(const std::string& name) { return Child("try \"" + name + "\"").line(); }

// Opens `m` on `name` while a child of `mode` holds it, and checks that m is
// excluded; returns the holder.
std::unique_ptr<Child> heldByChild(const std::string& mode, const std::string& name, ZelkMutex& m) {
  auto holder = std::make_unique<Child>(mode + " \"" + name + "\"");
  EXPECT_TRUE(holder->launched());
  EXPECT_EQ(holder->line(), "L");
  EXPECT_TRUE(m.Open(name.c_str()));
  EXPECT_FALSE(m.Lock(0));
  EXPECT_FALSE(m.IsLocked());
  return holder;
}

// With `m` held here, other processes are excluded until it is unlocked.
void expectExclusiveUntilUnlocked(const std::string& name, ZelkMutex& m) {
  EXPECT_TRUE(m.IsLocked());
  EXPECT_EQ(tryInAnotherProcess(name), "0");
  EXPECT_TRUE(m.UnLock());
  EXPECT_EQ(tryInAnotherProcess(name), "1");
}

TEST(ZelkMutexProcesses, HolderInAnotherProcessExcludes) {
  const std::string n = uniqueName("proc");
  ZelkMutex m;
  auto holder = heldByChild("hold", n, m);
  holder->closeInput();  // the holder unlocks on end of input
  EXPECT_EQ(holder->line(), "U");
  EXPECT_TRUE(m.Lock(0));
  expectExclusiveUntilUnlocked(n, m);
}

TEST(ZelkMutexProcesses, KilledHolderAbandonsIt) {
  const std::string n = uniqueName("killed");
  ZelkMutex m;
  auto holder = heldByChild("hold-forever", n, m);
  ASSERT_EQ(kill(holder->pid(), SIGKILL), 0);
  EXPECT_TRUE(m.Lock(5000));
  expectExclusiveUntilUnlocked(n, m);
}

// `processes` children open a new name at the same moment (they start on end
// of input, which they all get at once) and add one to a file `times` each.
long countUnderMutex(const std::string& name, int processes, int times) {
  char dir[] = "/tmp/zelk_mutex_XXXXXX";
  if (mkdtemp(dir) == nullptr) return -1;
  const std::string file = std::string(dir) + "/count";
  std::vector<std::unique_ptr<Child>> children;
  for (int i = 0; i < processes; ++i) {
    children.push_back(std::make_unique<Child>("count \"" + name + "\" " + file + " " +
                                               std::to_string(times)));
    if (!children.back()->launched()) return -1;
  }
  for (auto& c : children) c->closeInput();
  for (auto& c : children) c->output();
  for (auto& c : children) c->gone();
  long value = -1;
  if (FILE* f = std::fopen(file.c_str(), "r")) {
    if (std::fscanf(f, "%ld", &value) != 1) value = -1;
    std::fclose(f);
  }
  std::remove(file.c_str());
  rmdir(dir);
  return value;
}

TEST(ZelkMutexProcesses, CreationRaceGivesOneMutex) {
  EXPECT_EQ(countUnderMutex(uniqueName("race"), 16, 100), 1600);
}

TEST(ZelkMutexProcesses, CounterIsExact) {
  EXPECT_EQ(countUnderMutex(uniqueName("counter"), 8, 1000), 8000);
}

TEST(ZelkMutexProcesses, LongAndNonAsciiNamesAreShared) {
  // 250 characters of two bytes each: far past the system's 255-byte names.
  std::string longName;
  for (int i = 0; i < 250; ++i) longName += "ü";
  for (const std::string& n : {uniqueName("grün-текст"), longName}) {
    ZelkMutex m;
    auto holder = heldByChild("hold", n, m);
    holder->closeInput();
    EXPECT_EQ(holder->line(), "U");
    EXPECT_TRUE(m.Lock(0));
    EXPECT_TRUE(m.UnLock());
  }
  ZelkMutex tooLong;
  EXPECT_FALSE(tooLong.Open(std::string(300, 'x').c_str()));
  EXPECT_FALSE(tooLong.Lock(0));
}

// Fails the first call with EINTR, then passes every call to the real one.
int sFlockCalls = 0;
int interruptedFlock(int fd, int operation) {
  if (sFlockCalls++ == 0) {
    errno = EINTR;
    return -1;
  }
  return zelk::port::posix::kRealSyscalls.flock(fd, operation);
}

TEST(MutexFailures, SystemCalls) {
  const auto refused = [](int expected) {
    const std::u16string name = utf16(uniqueName("fail"));
    errno = 0;
    port::MutexHandle h = port::createMutexW(nullptr, false, name.c_str());
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(errno, expected);
    if (h != nullptr) port::closeHandle(h);
  };
  const size_t before = openDescriptors().size();
  {
    SyscallFault<&SyscallTable::shm_open> fault(EMFILE);
    refused(EMFILE);
  }
  {
    SyscallFault<&SyscallTable::ftruncate> fault(ENOSPC);
    refused(ENOSPC);
  }
  {
    SyscallFault<&SyscallTable::mmap> fault(ENOMEM);
    refused(ENOMEM);
  }
  {
    SyscallFault<&SyscallTable::flock> fault(ENOLCK);
    refused(ENOLCK);
  }
  EXPECT_EQ(openDescriptors().size(), before);  // nothing left open

  // After a failed creation the name works: the object was left unready.
  const std::u16string name = utf16(uniqueName("retry"));
  {
    SyscallFault<&SyscallTable::mmap> fault(ENOMEM);
    EXPECT_EQ(port::createMutexW(nullptr, false, name.c_str()), nullptr);
  }
  port::MutexHandle h = port::createMutexW(nullptr, false, name.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(port::waitForSingleObject(h, 0), port::kWaitObject0);
  EXPECT_TRUE(port::releaseMutex(h));
  port::closeHandle(h);

  sFlockCalls = 0;
  zelk::port::posix::sys.flock = &interruptedFlock;
  const std::u16string interrupted = utf16(uniqueName("eintr"));
  port::MutexHandle hi = port::createMutexW(nullptr, false, interrupted.c_str());
  zelk::port::posix::sys.flock = zelk::port::posix::kRealSyscalls.flock;
  EXPECT_NE(hi, nullptr);
  EXPECT_EQ(sFlockCalls, 3);  // the lock, its retry, the unlock
  if (hi != nullptr) port::closeHandle(hi);
}

}  // namespace
