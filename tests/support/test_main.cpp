// Shared main for every test program: runs GoogleTest with a listener that checks,
// after each test, that the library's tracked-memory counter is back where it was
// when the test started. The counter is the library's cheapest leak detector.
#include <gtest/gtest.h>
#include <zelkutil/zelkutil.h>

namespace {

class MemoryBalanceListener : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override { before_ = memory_allocated(); }
  void OnTestEnd(const testing::TestInfo&) override {
    const int32_t after = memory_allocated();
    EXPECT_EQ(after, before_) << "tracked memory changed by " << (after - before_)
                              << " bytes over the test";
  }

 private:
  int32_t before_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new MemoryBalanceListener);
  return RUN_ALL_TESTS();
}
