// TStr against std::string (with std::to_chars / std::from_chars for numbers),
// the same work side by side in one run: concatenation, search, replacement,
// placeholder chains, number to text and text to number. After the usual table
// it prints, for each operation, the ratio of TStr's time to std's.
//
// Expect appending to be slower: TStr grows its buffer to the exact size needed,
// so every append copies the text, where std::string grows geometrically.
#include <benchmark/benchmark.h>
#include <zelkutil/TStr.h>

#include <charconv>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ratio_reporter.h"

namespace {

// ---- inputs shared by both sides ----------------------------------------------

constexpr int kPieces = 64;
const char* const kPiece = "piece-";

std::string haystack() {
  std::string h;
  for (int i = 0; i < 100; ++i) h += "lorem-ipsum";  // 1100 bytes, 100 dashes
  return h + "needle";
}

// ---- concatenation --------------------------------------------------------------

void concatAppendTStr(benchmark::State& st) {
  for (auto _ : st) {
    TStr s;
    for (int i = 0; i < kPieces; ++i) s += kPiece;
    benchmark::DoNotOptimize(s.handle());
  }
}
void concatAppendStd(benchmark::State& st) {
  for (auto _ : st) {
    std::string s;
    for (int i = 0; i < kPieces; ++i) s += kPiece;
    benchmark::DoNotOptimize(s.data());
  }
}

void concatPlusTStr(benchmark::State& st) {
  const TStr a("the first half of a line, "), b("and the second half of it");
  for (auto _ : st) {
    TStr c = a + b;
    benchmark::DoNotOptimize(c.handle());
  }
}
void concatPlusStd(benchmark::State& st) {
  const std::string a("the first half of a line, "), b("and the second half of it");
  for (auto _ : st) {
    std::string c = a + b;
    benchmark::DoNotOptimize(c.data());
  }
}

// ---- search ------------------------------------------------------------------------

void findTStr(benchmark::State& st) {
  const TStr h(haystack().c_str());
  for (auto _ : st) benchmark::DoNotOptimize(h.find("needle"));
}
void findStd(benchmark::State& st) {
  const std::string h = haystack();
  for (auto _ : st) benchmark::DoNotOptimize(h.find("needle"));
}

// ---- replacement (100 one-byte occurrences in 1.1 KB) ----------------------------------

void replaceTStr(benchmark::State& st) {
  const TStr h(haystack().c_str()), what("-"), with("+");
  for (auto _ : st) {
    TStr s(h);
    s.replace(what, with);
    benchmark::DoNotOptimize(s.handle());
  }
}
void replaceStd(benchmark::State& st) {
  const std::string h = haystack();
  for (auto _ : st) {
    std::string s(h), out;
    for (size_t pos = 0;;) {
      const size_t at = s.find('-', pos);
      out.append(s, pos, at == std::string::npos ? std::string::npos : at - pos);
      if (at == std::string::npos) break;
      out += '+';
      pos = at + 1;
    }
    s.swap(out);
    benchmark::DoNotOptimize(s.data());
  }
}

// ---- placeholder chains ----------------------------------------------------------------

void argTStr(benchmark::State& st) {
  const TStr tmpl("file %1 of %2, %3 bytes"), name("report.txt");
  for (auto _ : st) {
    TStr s = tmpl.arg(name).arg(42).arg(1048576);
    benchmark::DoNotOptimize(s.handle());
  }
}
// The std side fills the same template the way one would by hand: find the
// placeholder, splice in the value (numbers through to_chars).
void fill(std::string& s, std::string_view marker, std::string_view value) {
  for (size_t at = s.find(marker); at != std::string::npos; at = s.find(marker, at + value.size()))
    s.replace(at, marker.size(), value);
}
void fillNumber(std::string& s, std::string_view marker, int value) {
  char digits[16];
  const auto r = std::to_chars(digits, digits + sizeof digits, value);
  fill(s, marker, std::string_view(digits, r.ptr - digits));
}
void argStd(benchmark::State& st) {
  const std::string tmpl("file %1 of %2, %3 bytes"), name("report.txt");
  for (auto _ : st) {
    std::string s(tmpl);
    fill(s, "%1", name);
    fillNumber(s, "%2", 42);
    fillNumber(s, "%3", 1048576);
    benchmark::DoNotOptimize(s.data());
  }
}

// ---- numbers -----------------------------------------------------------------------------

void numberTStr(benchmark::State& st) {
  int v = -123456;
  for (auto _ : st) {
    TStr s = TStr::number(v++);
    benchmark::DoNotOptimize(s.handle());
  }
}
void numberStd(benchmark::State& st) {
  int v = -123456;
  for (auto _ : st) {
    char digits[16];
    const auto r = std::to_chars(digits, digits + sizeof digits, v++);
    std::string s(digits, r.ptr);
    benchmark::DoNotOptimize(s.data());
  }
}

void toIntTStr(benchmark::State& st) {
  const TStr text("-123456");
  for (auto _ : st) {
    bool ok = false;
    benchmark::DoNotOptimize(text.toInt(&ok));
    benchmark::DoNotOptimize(ok);
  }
}
void toIntStd(benchmark::State& st) {
  const std::string text("-123456");
  for (auto _ : st) {
    int v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    benchmark::DoNotOptimize(v);
    benchmark::DoNotOptimize(r.ec);
  }
}

// ---- registration and the ratio report -------------------------------------------------------

struct Pair {
  const char* op;
  void (*tstr)(benchmark::State&);
  void (*stdlib)(benchmark::State&);
};
const Pair kPairs[] = {
    {"concat_append64", concatAppendTStr, concatAppendStd},
    {"concat_plus", concatPlusTStr, concatPlusStd},
    {"find", findTStr, findStd},
    {"replace", replaceTStr, replaceStd},
    {"arg_chain3", argTStr, argStd},
    {"number", numberTStr, numberStd},
    {"toInt", toIntTStr, toIntStd},
};

}  // namespace

int main(int argc, char** argv) {
  for (const Pair& p : kPairs) {
    benchmark::RegisterBenchmark((std::string(p.op) + "/TStr").c_str(), p.tstr);
    benchmark::RegisterBenchmark((std::string(p.op) + "/std").c_str(), p.stdlib);
  }
  benchmark::Initialize(&argc, argv);
  std::vector<std::string> ops;
  for (const Pair& p : kPairs) ops.push_back(p.op);
  RatioReporter reporter(ops, "TStr", "std", false);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
