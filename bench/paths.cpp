// paths - the cost of one path query (path_stat, path_exists) against a bare
// stat(2) of the native path, in the same run.
//
// A scratch directory holds 4096 files in 64 subdirectories; each iteration
// names the next file (the paths do not repeat within 4096 calls), on drive C
// (C:\tmp\...) and on drive D (the same directory mapped through
// ZELK_PORT_DRIVES, beside seven more mapped letters), and a missing file on
// each. The path objects are made once, so a query pays the conversion to the
// port's UTF-16, the mapping onto the native path and the system calls, nothing
// else. After the run a table gives ns per call and the ratio ours / stat(2).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zelkutil/zelkutil.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 4096;
constexpr int kDirs = 64;

struct Scratch {
  std::string root;                // native, resolved
  std::vector<std::string> native;  // the files' native paths
  std::vector<std::string> missing;
  std::vector<str_t*> onC, onD, missingC, missingD;

  Scratch() {
    char pattern[] = "/tmp/zelk_bench_paths_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    root = std::filesystem::canonical(pattern).string();
    const std::string drives = "E=/nonexistent/e;F=/mnt;G=/srv/g;H=/opt/h;I=/var/i;J=/home/j;K=/k;D=" + root;
    setenv("ZELK_PORT_DRIVES", drives.c_str(), 1);
    for (int d = 0; d < kDirs; ++d) std::filesystem::create_directory(root + "/dir" + std::to_string(d));
    for (int i = 0; i < kFiles; ++i) {
      const std::string rel = "dir" + std::to_string(i % kDirs) + "/file" + std::to_string(i) + ".txt";
      std::ofstream(root + "/" + rel) << "x";
      native.push_back(root + "/" + rel);
      missing.push_back(root + "/" + rel + ".missing");
      onC.push_back(str_from_utf8(driveForm("C:" + root + "/" + rel).c_str()));
      onD.push_back(str_from_utf8(driveForm("D:/" + rel).c_str()));
      missingC.push_back(str_from_utf8(driveForm("C:" + root + "/" + rel + ".missing").c_str()));
      missingD.push_back(str_from_utf8(driveForm("D:/" + rel + ".missing").c_str()));
    }
  }
  ~Scratch() {
    for (auto* list : {&onC, &onD, &missingC, &missingD})
      for (str_t* s : *list) str_uninit(s);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  static std::string driveForm(std::string text) {
    for (char& c : text)
      if (c == '/') c = '\\';
    return text;
  }
};

Scratch* gScratch = nullptr;

enum class Target { kFileOnC, kFileOnD, kMissingOnC, kMissingOnD };

const std::vector<str_t*>& pathsOf(Target t) {
  switch (t) {
    case Target::kFileOnC: return gScratch->onC;
    case Target::kFileOnD: return gScratch->onD;
    case Target::kMissingOnC: return gScratch->missingC;
    case Target::kMissingOnD: return gScratch->missingD;
  }
  return gScratch->onC;
}

void benchPathStat(benchmark::State& state, Target t) {
  const auto& paths = pathsOf(t);
  const int32_t expect = t == Target::kFileOnC || t == Target::kFileOnD;
  size_t i = 0;
  struct _stat64i32 record;
  for (auto _ : state) {
    if (path_stat(paths[i], &record) != expect) state.SkipWithError("unexpected result");
    benchmark::DoNotOptimize(record);
    i = (i + 1) % paths.size();
  }
}

void benchPathExists(benchmark::State& state, Target t) {
  const auto& paths = pathsOf(t);
  const int32_t expect = t == Target::kFileOnC || t == Target::kFileOnD;
  size_t i = 0;
  for (auto _ : state) {
    if (path_exists(paths[i]) != expect) state.SkipWithError("unexpected result");
    i = (i + 1) % paths.size();
  }
}

void benchStat(benchmark::State& state, Target t) {
  const auto& paths = t == Target::kFileOnC || t == Target::kFileOnD ? gScratch->native : gScratch->missing;
  const int expect = t == Target::kFileOnC || t == Target::kFileOnD ? 0 : -1;
  size_t i = 0;
  struct stat st;
  for (auto _ : state) {
    if (stat(paths[i].c_str(), &st) != expect) state.SkipWithError("unexpected result");
    benchmark::DoNotOptimize(st);
    i = (i + 1) % paths.size();
  }
}

// The console reporter, keeping each benchmark's time per call (the median when
// repeated) for the table.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> nsPerCall;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "median") {
          nsPerCall[name] = r.GetAdjustedRealTime();
          haveMedian[name] = true;
        }
      } else if (!haveMedian[name]) {
        nsPerCall[name] = r.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  std::map<std::string, bool> haveMedian;
};

const struct {
  const char* name;
  Target target;
} kTargets[] = {
    {"file_on_c", Target::kFileOnC},
    {"file_on_d", Target::kFileOnD},
    {"missing_on_c", Target::kMissingOnC},
    {"missing_on_d", Target::kMissingOnD},
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Scratch scratch;
  gScratch = &scratch;
  for (const auto& t : kTargets) {
    const std::string base = t.name;
    benchmark::RegisterBenchmark((base + "/path_stat").c_str(), benchPathStat, t.target);
    benchmark::RegisterBenchmark((base + "/path_exists").c_str(), benchPathExists, t.target);
    benchmark::RegisterBenchmark((base + "/stat").c_str(), benchStat, t.target);
  }
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nns per call (median when repeated); ratio = ours / stat(2)\n");
  std::printf("%-14s %10s %12s %10s %10s %12s\n", "target", "path_stat", "path_exists", "stat", "stat/x", "exists/x");
  for (const auto& t : kTargets) {
    const std::string base = t.name;
    const double ps = reporter.nsPerCall[base + "/path_stat"];
    const double pe = reporter.nsPerCall[base + "/path_exists"];
    const double st = reporter.nsPerCall[base + "/stat"];
    if (ps == 0 && pe == 0 && st == 0) continue;  // filtered out
    std::printf("%-14s %10.0f %12.0f %10.0f %10.2f %12.2f\n", t.name, ps, pe, st, st ? ps / st : 0.0,
                st ? pe / st : 0.0);
  }
  benchmark::Shutdown();
  gScratch = nullptr;
  return 0;
}
