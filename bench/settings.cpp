// Settings: open an n-key settings file, change every value with setData and
// save it, beside a bare TinyXML round trip of the same document (parse from a
// buffer, print to a string), for n = 1,000, 10,000 and 100,000 keys in one
// section. The store's run includes what the bare round trip does not: reading
// the file, the lock, the maps and caches, the merge, and the durable write
// (a new file, fsync, rename, fsync of the directory). Wall-clock time; the
// per-key time of the rows shows the growth (constant for n, slowly rising for
// n log n, rising with n for quadratic). The file lives in $ZELK_BENCH_DIR,
// else /tmp.
#include <benchmark/benchmark.h>
#include <tinyxml.h>
#include <unistd.h>
#include <zelkutil/ZelkSettings.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ratio_reporter.h"

namespace {

std::string benchDir() {
  const char* dir = std::getenv("ZELK_BENCH_DIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// A settings document of n keys in one section; the values differ in length
// and text so that nothing repeats.
std::string document(int n) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<ZelkSettings>\n"
                     "    <Section Name=\"Bench\">\n";
  for (int i = 0; i < n; ++i)
    text += "        <Data Key=\"key" + std::to_string(i * 7919 % n) + "\">value " + std::to_string(i * 31) +
            "</Data>\n";
  return text + "    </Section>\n</ZelkSettings>\n";
}

// The key names and, per round, new values, made before the clock runs.
struct Inputs {
  std::vector<TStr> names;
  std::vector<TStr> values[2];
  explicit Inputs(int n) {
    for (int i = 0; i < n; ++i) {
      names.emplace_back(("key" + std::to_string(i)).c_str());
      values[0].emplace_back(("new " + std::to_string(i * 13)).c_str());
      values[1].emplace_back(("other " + std::to_string(i * 17)).c_str());
    }
  }
};

void Store(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string native = benchDir() + "/zelk_bench_settings_" + std::to_string(getpid()) + ".xml";
  std::ofstream(native, std::ios::binary) << document(n);
  const TPath path(("C:" + native).c_str());
  const Inputs in(n);
  const TStr section("Bench");
  int round = 0;
  for (auto _ : state) {
    ZelkSettings s;
    if (!s.open(path)) state.SkipWithError("open failed");
    const std::vector<TStr>& values = in.values[round++ & 1];
    for (int i = 0; i < n; ++i) s.setData(section, in.names[i], values[i]);
    if (!s.save(path)) state.SkipWithError("save failed");
  }
  std::remove(native.c_str());
  state.counters["ns_per_key"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void TinyXml(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string text = document(n);
  for (auto _ : state) {
    TiXmlDocument doc;
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    doc.Accept(&printer);
    benchmark::DoNotOptimize(printer.CStr());
  }
  state.counters["ns_per_key"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(Store)->Name("roundtrip_1000/ZelkSettings")->Arg(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(TinyXml)->Name("roundtrip_1000/TinyXML")->Arg(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Store)->Name("roundtrip_10000/ZelkSettings")->Arg(10000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(TinyXml)->Name("roundtrip_10000/TinyXML")->Arg(10000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Store)->Name("roundtrip_100000/ZelkSettings")->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(TinyXml)->Name("roundtrip_100000/TinyXML")->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter({"roundtrip_1000", "roundtrip_10000", "roundtrip_100000"}, "ZelkSettings", "TinyXML",
                         true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
