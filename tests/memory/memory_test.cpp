// Tracked memory: sizes counted with their 4-byte header, zero fill, balance, and
// the count kept exact across threads that make, free and end.
#include <gtest/gtest.h>
#include <zelkutil/zelkutil.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

TEST(Memory, CountsEachBlockWithItsHeader) {
  struct Case { int32_t size; int32_t total; };
  for (const Case c : {Case{0, 4}, Case{1, 5}, Case{10, 14}, Case{4096, 4100}}) {
    const int32_t before = memory_allocated();
    auto* p = static_cast<unsigned char*>(memory_allocate(c.size));
    ASSERT_NE(p, nullptr) << c.size;
    EXPECT_EQ(memory_allocated(), before + c.total) << c.size;
    for (int32_t i = 0; i < c.size; ++i) ASSERT_EQ(p[i], 0) << "byte " << i << " of " << c.size;
    EXPECT_EQ(memory_free(p), c.total);
    EXPECT_EQ(memory_allocated(), before);
  }
}

TEST(Memory, FreeingNullIsHarmless) {
  const int32_t before = memory_allocated();
  EXPECT_EQ(memory_free(nullptr), 0);
  EXPECT_EQ(memory_allocated(), before);
}

TEST(Memory, RefusesSizesItCannotRepresent) {
  const int32_t before = memory_allocated();
  for (int32_t size : {-1, INT32_MIN, INT32_MAX, INT32_MAX - 3}) {
    EXPECT_EQ(memory_allocate(size), nullptr) << size;
  }
  EXPECT_EQ(memory_allocated(), before);
}

TEST(Memory, BlocksAreAlignedForAnyScalar) {
  std::vector<void*> blocks;
  for (int32_t size : {0, 1, 3, 7, 8, 13}) {
    void* p = memory_allocate(size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u) << size;
    blocks.push_back(p);
  }
  for (void* p : blocks) memory_free(p);
}

TEST(Memory, RandomMixBalances) {
  std::mt19937 rng(7);
  const int32_t before = memory_allocated();
  std::vector<std::pair<void*, int32_t>> live;
  int64_t expected = before;
  for (int step = 0; step < 5000; ++step) {
    if (live.empty() || rng() % 3 != 0) {
      const int32_t size = static_cast<int32_t>(rng() % 300);
      void* p = memory_allocate(size);
      ASSERT_NE(p, nullptr);
      live.emplace_back(p, size);
      expected += size + 4;
    } else {
      const std::size_t i = rng() % live.size();
      EXPECT_EQ(memory_free(live[i].first), live[i].second + 4);
      expected -= live[i].second + 4;
      live[i] = live.back();
      live.pop_back();
    }
    ASSERT_EQ(memory_allocated(), expected);
  }
  for (auto& [p, size] : live) memory_free(p);
  EXPECT_EQ(memory_allocated(), before);
}

TEST(Memory, ConcurrentUseLosesNoCount) {
  const int32_t before = memory_allocated();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 20000; ++i) memory_free(memory_allocate(i % 64));
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(memory_allocated(), before);
}

namespace {

// Runs `body` on a thread of its own and waits for that thread to end.
template <typename Body>
void onNewThread(Body body) {
  std::thread(body).join();
}

struct Block {
  void* p;
  int32_t total;
};

// Blocks of a spread of sizes; their counted total is added to `sum`.
std::vector<Block> makeBlocks(int64_t& sum) {
  std::vector<Block> blocks;
  for (int32_t size : {0, 1, 15, 16, 17, 255, 256, 257, 4096, 70000}) {
    void* p = memory_allocate(size);
    if (p == nullptr) ADD_FAILURE() << size;
    blocks.push_back({p, size + 4});
    sum += size + 4;
  }
  return blocks;
}

void freeBlocks(const std::vector<Block>& blocks) {
  for (const Block& b : blocks) EXPECT_EQ(memory_free(b.p), b.total);
}

}  // namespace

TEST(MemoryThreads, ABlockFreedOnAnotherThreadLeavesTheSumExact) {
  const int32_t before = memory_allocated();
  int64_t sum = 0;
  std::vector<Block> blocks;

  // Made on a worker, freed on this thread.
  onNewThread([&] { blocks = makeBlocks(sum); });
  EXPECT_EQ(memory_allocated(), before + sum);
  freeBlocks(blocks);
  EXPECT_EQ(memory_allocated(), before);

  // Made on this thread, freed on a worker.
  sum = 0;
  blocks = makeBlocks(sum);
  onNewThread([&] { freeBlocks(blocks); });
  EXPECT_EQ(memory_allocated(), before);

  // Made on one worker, freed on another while the first still runs, then both end.
  sum = 0;
  std::mutex m;
  std::condition_variable cv;
  bool made = false, freed = false;
  std::thread maker([&] {
    std::unique_lock<std::mutex> hold(m);
    blocks = makeBlocks(sum);
    made = true;
    cv.notify_all();
    cv.wait(hold, [&] { return freed; });
  });
  std::thread freer([&] {
    std::unique_lock<std::mutex> hold(m);
    cv.wait(hold, [&] { return made; });
    freeBlocks(blocks);
    freed = true;
    cv.notify_all();
  });
  freer.join();
  EXPECT_EQ(memory_allocated(), before) << "with the maker still running";
  maker.join();
  EXPECT_EQ(memory_allocated(), before) << "after both ended";
}

TEST(MemoryThreads, AThreadThatEndsWithLiveBlocksLeavesThemCounted) {
  const int32_t before = memory_allocated();
  int64_t sum = 0;
  std::vector<Block> blocks;
  onNewThread([&] {
    blocks = makeBlocks(sum);
    // Its own count went both ways before it ends.
    memory_free(memory_allocate(1000));
  });
  EXPECT_EQ(memory_allocated(), before + sum);
  // A later thread does not inherit or disturb the share.
  onNewThread([] { memory_free(memory_allocate(64)); });
  EXPECT_EQ(memory_allocated(), before + sum);
  freeBlocks(blocks);
  EXPECT_EQ(memory_allocated(), before);
}

TEST(MemoryThreads, ManyShortLivedThreadsKeepTheSumExact) {
  const int32_t before = memory_allocated();
  // Waves of threads, each ending with one block alive and one freed that another
  // thread made; far more threads in all than any fixed table of them could hold.
  constexpr int kWaves = 40, kWide = 50;
  std::vector<void*> kept;
  std::mutex keptLock;
  for (int wave = 0; wave < kWaves; ++wave) {
    std::vector<void*> handed;
    for (int i = 0; i < kWide; ++i) handed.push_back(memory_allocate(i));
    std::vector<std::thread> threads;
    for (int i = 0; i < kWide; ++i) {
      threads.emplace_back([&, i] {
        void* p = memory_allocate(8);
        memory_free(handed[i]);
        const std::lock_guard<std::mutex> hold(keptLock);
        kept.push_back(p);
      });
    }
    for (auto& th : threads) th.join();
    ASSERT_EQ(memory_allocated(), before + static_cast<int64_t>(kept.size()) * 12) << "wave " << wave;
  }
  for (void* p : kept) EXPECT_EQ(memory_free(p), 12);
  EXPECT_EQ(memory_allocated(), before);
}

TEST(MemoryThreads, MoreThreadsAliveAtOnceThanUsualStayExact) {
  const int32_t before = memory_allocated();
  // Enough threads alive together that some share one counter.
  constexpr int kThreads = 400;
  std::mutex m;
  std::condition_variable cv;
  int ready = 0;
  bool go = false;
  std::vector<void*> blocks(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      blocks[i] = memory_allocate(100);
      for (int k = 0; k < 100; ++k) memory_free(memory_allocate(k));
      std::unique_lock<std::mutex> hold(m);
      ++ready;
      cv.notify_all();
      cv.wait(hold, [&] { return go; });
    });
  }
  {
    std::unique_lock<std::mutex> hold(m);
    cv.wait(hold, [&] { return ready == kThreads; });
    EXPECT_EQ(memory_allocated(), before + kThreads * 104) << "all alive";
    go = true;
    cv.notify_all();
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(memory_allocated(), before + kThreads * 104) << "all ended";
  for (void* p : blocks) memory_free(p);
  EXPECT_EQ(memory_allocated(), before);
}
