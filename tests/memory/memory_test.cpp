// Tracked memory: sizes counted with their 4-byte header, zero fill, balance.
#include <gtest/gtest.h>
#include <zelkutil/zelkutil.h>

#include <cstdint>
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
