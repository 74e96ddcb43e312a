// The tracked allocate/free pair beside malloc/free, new/delete and calloc/free,
// at 16, 64, 256 and 4096 bytes, on one thread and on four threads at once (each
// thread its own pairs, wall-clock time per pair). memory_allocate zero-fills, so
// calloc/free is the peer that does the same work; malloc/free is the target.
// After the usual table it prints, per row, the time of each and the ratios.
#include <benchmark/benchmark.h>
#include <zelkutil/flat/memory.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int64_t kSizes[] = {16, 64, 256, 4096};
constexpr int kThreadCounts[] = {1, 4};
const char* const kKinds[] = {"zelk", "malloc", "new", "calloc"};

void zelkPair(benchmark::State& state, int64_t bytes) {
  const auto size = static_cast<int32_t>(bytes);
  for (auto _ : state) {
    void* p = memory_allocate(size);
    benchmark::DoNotOptimize(p);
    memory_free(p);
  }
}

void mallocPair(benchmark::State& state, int64_t bytes) {
  const auto size = static_cast<std::size_t>(bytes);
  for (auto _ : state) {
    void* p = std::malloc(size);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}

void newPair(benchmark::State& state, int64_t bytes) {
  const auto size = static_cast<std::size_t>(bytes);
  for (auto _ : state) {
    char* p = new char[size];
    benchmark::DoNotOptimize(p);
    delete[] p;
  }
}

void callocPair(benchmark::State& state, int64_t bytes) {
  const auto size = static_cast<std::size_t>(bytes);
  for (auto _ : state) {
    void* p = std::calloc(1, size);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}

std::string rowName(int64_t size, int threads) {
  return std::to_string(size) + "B " + std::to_string(threads) + (threads == 1 ? " thread" : " threads");
}

// The console table, then "row  zelk malloc new calloc  zelk/malloc zelk/new zelk/calloc".
class PairReporter : public benchmark::ConsoleReporter {
 public:
  PairReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // One repetition's time, or the median of several.
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
        mTimes[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-18s %8s %8s %8s %8s %8s %8s %8s\n", "ns per pair", "zelk", "malloc", "new",
                "calloc", "/malloc", "/new", "/calloc");
    for (int threads : kThreadCounts) {
      for (int64_t size : kSizes) {
        const std::string row = rowName(size, threads);
        double t[4] = {0, 0, 0, 0};
        bool complete = true;
        for (int k = 0; k < 4; ++k) {
          const auto it = mTimes.find(row + "/" + kKinds[k]);
          if (it == mTimes.end() || it->second <= 0) complete = false;
          else t[k] = it->second;
        }
        if (!complete) continue;
        std::printf("%-18s %8.1f %8.1f %8.1f %8.1f %8.2f %8.2f %8.2f\n", row.c_str(), t[0], t[1], t[2],
                    t[3], t[0] / t[1], t[0] / t[2], t[0] / t[3]);
      }
    }
  }

 private:
  std::map<std::string, double> mTimes;
};

}  // namespace

int main(int argc, char** argv) {
  void (*const fns[])(benchmark::State&, int64_t) = {zelkPair, mallocPair, newPair, callocPair};
  for (int threads : kThreadCounts)
    for (int64_t size : kSizes)
      for (int k = 0; k < 4; ++k) {
        auto* b = benchmark::RegisterBenchmark((rowName(size, threads) + "/" + kKinds[k]).c_str(), fns[k], size);
        if (threads > 1) b->Threads(threads);
        b->UseRealTime();
      }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
