// ratio_reporter.h - Google Benchmark's console table, then one line per
// operation comparing the library's run with its peer's: "op  ours  peer
// ratio", the ratio ours / peer. Benchmarks are registered as "OP/OURS" and
// "OP/PEER" (for example "append/TStr" and "append/std").
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // `ops` the operations in the order of the summary; `ours` and `peer` the
  // second halves of the names; `realTime` compares wall-clock time (for
  // benchmarks of several threads or processes), otherwise CPU time.
  RatioReporter(std::vector<std::string> ops, std::string ours, std::string peer, bool realTime)
      : mOps(std::move(ops)), mOurs(std::move(ours)), mPeer(std::move(peer)), mRealTime(realTime) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
        mTimes[r.run_name.function_name] = mRealTime ? r.GetAdjustedRealTime() : r.GetAdjustedCPUTime();
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-20s %12s %12s %8s\n", "operation", (mOurs + " ns").c_str(),
                (mPeer + " ns").c_str(), "ratio");
    for (const std::string& op : mOps) {
      const auto o = mTimes.find(op + "/" + mOurs);
      const auto p = mTimes.find(op + "/" + mPeer);
      if (o == mTimes.end() || p == mTimes.end() || p->second <= 0) continue;
      std::printf("%-20s %12.1f %12.1f %8.2f\n", op.c_str(), o->second, p->second,
                  o->second / p->second);
    }
  }

 private:
  std::vector<std::string> mOps;
  std::string mOurs, mPeer;
  bool mRealTime;
  std::map<std::string, double> mTimes;
};
