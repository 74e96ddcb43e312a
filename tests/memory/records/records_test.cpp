// The per-thread records behind memory_allocated: given back when a thread ends,
// shared when all are taken, and no thread-exit callback left behind when the
// shared library is unloaded while a thread still holds a record.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zelkutil/zelkutil.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "memory/counter.h"

using zelk::memory_counter::kThreadRecords;
using zelk::memory_counter::threadRecords;

namespace {

// Threads that each run `body`, then wait until release() before they end.
class HeldThreads {
 public:
  template <typename Body>
  HeldThreads(int count, Body body) {
    for (int i = 0; i < count; ++i) {
      mThreads.emplace_back([this, body, i] {
        body(i);
        std::unique_lock<std::mutex> hold(mLock);
        ++mReady;
        mChanged.notify_all();
        mChanged.wait(hold, [this] { return mGo; });
      });
    }
    std::unique_lock<std::mutex> hold(mLock);
    mChanged.wait(hold, [this, count] { return mReady == count; });
  }

  void release() {
    {
      const std::lock_guard<std::mutex> hold(mLock);
      mGo = true;
    }
    mChanged.notify_all();
    for (auto& th : mThreads) th.join();
    mThreads.clear();
  }

  ~HeldThreads() {
    if (!mThreads.empty()) release();
  }

 private:
  std::mutex mLock;
  std::condition_variable mChanged;
  int mReady = 0;
  bool mGo = false;
  std::vector<std::thread> mThreads;
};

}  // namespace

TEST(MemoryRecords, AThreadHoldsARecordFromItsFirstCallUntilItEnds) {
  memory_free(memory_allocate(1));  // this thread holds one from here on
  const int32_t base = threadRecords();
  std::thread([base] {
    EXPECT_EQ(threadRecords(), base) << "before its first call";
    memory_free(nullptr);
    EXPECT_EQ(threadRecords(), base) << "freeing null counts nothing";
    memory_free(memory_allocate(1));
    EXPECT_EQ(threadRecords(), base + 1);
  }).join();
  EXPECT_EQ(threadRecords(), base);
}

TEST(MemoryRecords, ShortLivedThreadsDoNotGrowTheRecords) {
  memory_free(memory_allocate(1));
  const int32_t base = threadRecords();
  int32_t most = 0;
  for (int i = 0; i < 2000; ++i) {
    std::thread([&most] {
      memory_free(memory_allocate(16));
      most = std::max(most, threadRecords());
    }).join();
  }
  EXPECT_EQ(most, base + 1);
  EXPECT_EQ(threadRecords(), base);
  for (int wave = 0; wave < 20; ++wave) {
    HeldThreads held(32, [](int) { memory_free(memory_allocate(16)); });
    EXPECT_EQ(threadRecords(), base + 32) << "wave " << wave;
  }
  EXPECT_EQ(threadRecords(), base);
}

TEST(MemoryRecords, ThreadsBeyondTheRecordsShareOneAndCountExactly) {
  const int32_t before = memory_allocated();
  const int32_t base = threadRecords();
  const int extra = 40;
  std::vector<void*> blocks(kThreadRecords + extra);
  {
    HeldThreads held(kThreadRecords + extra, [&](int i) {
      blocks[i] = memory_allocate(i);
      for (int k = 0; k < 50; ++k) memory_free(memory_allocate(k));
    });
    EXPECT_EQ(threadRecords(), kThreadRecords);
    int64_t expected = before;
    for (int i = 0; i < kThreadRecords + extra; ++i) expected += i + 4;
    EXPECT_EQ(memory_allocated(), expected);
    held.release();
    EXPECT_EQ(threadRecords(), base);
    EXPECT_EQ(memory_allocated(), expected);
  }
  // Records are free again for new threads.
  std::thread([base] {
    memory_free(memory_allocate(1));
    EXPECT_EQ(threadRecords(), base + 1);
  }).join();
  for (void* p : blocks) memory_free(p);
  EXPECT_EQ(memory_allocated(), before);
}

// The library is loaded, a second thread counts in it, the library is unloaded
// and only then does that thread end: were a thread-exit callback of the library
// still registered, it would run into unmapped code.
TEST(MemoryRecords, UnloadingWhileAThreadHoldsARecordLeavesNoCallback) {
  void* library = dlopen(ZELK_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using Allocate = void* (*)(int32_t);
  using Free = int32_t (*)(void*);
  using Allocated = int32_t (*)();
  auto allocate = reinterpret_cast<Allocate>(dlsym(library, "memory_allocate"));
  auto release = reinterpret_cast<Free>(dlsym(library, "memory_free"));
  auto allocated = reinterpret_cast<Allocated>(dlsym(library, "memory_allocated"));
  ASSERT_TRUE(allocate != nullptr && release != nullptr && allocated != nullptr);

  const int32_t before = allocated();
  void* kept = nullptr;
  HeldThreads worker(1, [&](int) {
    kept = allocate(40);
    release(allocate(10));
  });
  EXPECT_EQ(allocated(), before + 44);
  EXPECT_EQ(release(kept), 44);
  EXPECT_EQ(allocated(), before);

  ASSERT_EQ(dlclose(library), 0) << dlerror();
  EXPECT_EQ(dlopen(ZELK_SHARED_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr)
      << "the library stayed loaded";
  worker.release();  // the worker ends after the unload
}
