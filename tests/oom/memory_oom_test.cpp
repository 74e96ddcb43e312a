// The failure seam itself, and the smallest operations under it.
#include "oom.h"

#include <vector>

TEST(OutOfMemory, TheSeamFailsExactlyTheNthAllocationOrEveryOneFromIt) {
  for (bool andAfter : {false, true}) {
    zelk::memory_fault::failAllocation(3, andAfter);
    std::vector<void*> blocks;
    for (int i = 0; i < 5; ++i) blocks.push_back(memory_allocate(8));
    zelk::memory_fault::stop();
    for (int i = 0; i < 5; ++i) {
      const bool shouldFail = i == 2 || (andAfter && i > 2);
      EXPECT_EQ(blocks[i] == nullptr, shouldFail) << "allocation " << i + 1 << " andAfter " << andAfter;
      memory_free(blocks[i]);
    }
    void* after = memory_allocate(0);
    EXPECT_NE(after, nullptr) << "stop() did not disarm";
    memory_free(after);
  }
}

TEST(OutOfMemory, PausedAllocationsNeitherFailNorCount) {
  zelk::memory_fault::failAllocation(2);
  void* first = memory_allocate(1);
  zelk::memory_fault::pause();
  void* paused = memory_allocate(1);
  zelk::memory_fault::resume();
  void* second = memory_allocate(1);
  zelk::memory_fault::stop();
  EXPECT_NE(first, nullptr);
  EXPECT_NE(paused, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(zelk::memory_fault::failures(), 1);
  memory_free(first);
  memory_free(paused);
}
