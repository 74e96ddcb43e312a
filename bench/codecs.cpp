// codecs - throughput of the string object's conversions against glibc iconv.
//
// Four conversions (UTF-8 to UTF-16LE, UTF-16LE to UTF-8, UTF-8 to UTF-32, and
// UTF-8 to the wide form of str_wchar_alloc, which takes the conversion rules of
// the platform) on five kinds of text (ASCII, Latin, Cyrillic, CJK, emoji) of 64
// bytes and 1 MiB of input each, three ways in the same run:
//   set_get     str_set into a string kept across iterations, then str_get into
//               an output buffer sized once (no allocation in the loop); for the
//               wide form: str_wchar_alloc and memory_free on a string made once;
//   from_alloc  str_from, str_alloc (str_wchar_alloc), memory_free, str_uninit
//               (what a one-off caller pays);
//   iconv       iconv() on a descriptor opened once, into a buffer sized once.
// Throughput counts input bytes. After the run a table gives MB/s (10^6 bytes)
// and the ratio ours / iconv of throughputs: below 1 means ours is slower.
//
// Before any timing, each conversion's output is checked against iconv's.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <zelkutil/zelkutil.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// ---- Deterministic texts -------------------------------------------------

enum Script { kAscii, kLatin, kCyrillic, kCjk, kEmoji };
const char* const kScriptNames[] = {"ascii", "latin", "cyrillic", "cjk", "emoji"};

// A fixed linear congruential generator, so every run converts the same text.
struct Lcg {
  uint32_t state = 0x2545F491u;
  uint32_t next(uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  }
};

// The next code point of a text in `script`: words of 2 to 8 letters between
// spaces, the letters drawn from the script's own range (Latin mixes in
// accented letters from U+00C0..U+017F, the rest plain ASCII letters).
struct TextSource {
  Script script;
  Lcg rng;
  int left = 0;  // letters before the next space
  uint32_t next() {
    if (left == 0) {
      left = 2 + int(rng.next(7));
      return ' ';
    }
    --left;
    switch (script) {
      case kAscii: return 'a' + rng.next(26);
      case kLatin: return rng.next(3) ? 'a' + rng.next(26) : 0xC0 + rng.next(0x17F - 0xC0 + 1);
      case kCyrillic: return 0x410 + rng.next(0x40);
      case kCjk: return 0x4E00 + rng.next(0x9FFF - 0x4E00 + 1);
      case kEmoji: return 0x1F300 + rng.next(0x1F64F - 0x1F300 + 1);
    }
    return ' ';
  }
};

void putUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

void putUtf16le(std::string& out, uint32_t c) {
  auto unit = [&out](uint32_t u) {
    out += char(u & 0xFF);
    out += char(u >> 8);
  };
  if (c < 0x10000) {
    unit(c);
  } else {
    unit(0xD800 + ((c - 0x10000) >> 10));
    unit(0xDC00 + ((c - 0x10000) & 0x3FF));
  }
}

// Exactly `size` bytes of text in the input encoding (UTF-8 or UTF-16LE): whole
// characters while they fit, then spaces (`size` is even, so UTF-16 fits too).
std::string makeText(Script script, size_t size, bool utf16le) {
  TextSource src{script, {}};
  std::string out, one;
  for (;;) {
    one.clear();
    const uint32_t c = src.next();
    utf16le ? putUtf16le(one, c) : putUtf8(one, c);
    if (out.size() + one.size() > size) break;
    out += one;
  }
  while (out.size() < size) utf16le ? putUtf16le(out, ' ') : putUtf8(out, ' ');
  return out;
}

// ---- Conversions ---------------------------------------------------------

struct Conversion {
  const char* name;
  int32_t from, to;
  const char* iconvFrom;
  const char* iconvTo;
  int toUnit;  // terminator size of the target
  bool wide;   // through str_wchar_alloc
};

// STR_UTF32 is machine order; the benchmark machine is little-endian, and
// "UTF-32LE" keeps iconv from writing a byte-order mark.
const Conversion kConversions[] = {
    {"utf8_to_utf16le", STR_UTF8, STR_UTF16LE, "UTF-8", "UTF-16LE", 2, false},
    {"utf16le_to_utf8", STR_UTF16LE, STR_UTF8, "UTF-16LE", "UTF-8", 1, false},
    {"utf8_to_utf32", STR_UTF8, STR_UTF32, "UTF-8", "UTF-32LE", 4, false},
    {"utf8_to_wchar", STR_UTF8, STR_UTF16LE, "UTF-8", "UTF-16LE", 2, true},
};

struct Case {
  const Conversion* conv;
  std::string input;
};

// iconv's output for the whole input, or an empty string after an error.
std::string iconvOnce(iconv_t cd, const std::string& in, std::vector<char>& out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char* op = out.data();
  size_t ol = out.size();
  if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) || il) return {};
  return std::string(out.data(), op);
}

size_t outputBound(const Case& c) { return 4 * c.input.size() + 16; }

// The output of the string object's conversion, terminator excluded.
std::string oursOnce(const Case& c) {
  str_t* s = str_from(c.input.data(), int32_t(c.input.size()), c.conv->from);
  char* p = c.conv->wide ? reinterpret_cast<char*>(str_wchar_alloc(s)) : static_cast<char*>(str_alloc(s, c.conv->to));
  std::string out;
  if (p) {
    const int32_t need = c.conv->wide ? 2 * (int32_t(std::char_traits<char16_t>::length(reinterpret_cast<char16_t*>(p))) + 1)
                                      : str_encoding_requires_bytes(s->buf, s->capacity, STR_UTF8, c.conv->to);
    out.assign(p, size_t(need));
    while (out.size() >= size_t(c.conv->toUnit) &&
           out.find_first_not_of('\0', out.size() - c.conv->toUnit) == std::string::npos)
      out.resize(out.size() - c.conv->toUnit);
    memory_free(p);
  }
  str_uninit(s);
  return out;
}

void benchSetGet(benchmark::State& state, const Case* c) {
  const int32_t len = int32_t(c->input.size());
  if (c->conv->wide) {
    str_t* s = str_from(c->input.data(), len, c->conv->from);
    for (auto _ : state) {
      uint16_t* p = str_wchar_alloc(s);
      benchmark::DoNotOptimize(p);
      memory_free(p);
    }
    str_uninit(s);
    state.SetBytesProcessed(int64_t(state.iterations()) * len);
    return;
  }
  str_t* s = str_init();
  str_set(s, c->input.data(), len, c->conv->from);
  const int32_t size = str_encoding_requires_bytes(s->buf, s->capacity, STR_UTF8, c->conv->to);
  std::vector<char> out(static_cast<size_t>(size));
  for (auto _ : state) {
    str_set(s, c->input.data(), len, c->conv->from);
    benchmark::DoNotOptimize(str_get(s, out.data(), size, c->conv->to));
    benchmark::ClobberMemory();
  }
  str_uninit(s);
  state.SetBytesProcessed(int64_t(state.iterations()) * len);
}

void benchFromAlloc(benchmark::State& state, const Case* c) {
  const int32_t len = int32_t(c->input.size());
  for (auto _ : state) {
    str_t* s = str_from(c->input.data(), len, c->conv->from);
    void* p = c->conv->wide ? static_cast<void*>(str_wchar_alloc(s)) : str_alloc(s, c->conv->to);
    benchmark::DoNotOptimize(p);
    memory_free(p);
    str_uninit(s);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * len);
}

void benchIconv(benchmark::State& state, const Case* c) {
  iconv_t cd = iconv_open(c->conv->iconvTo, c->conv->iconvFrom);
  if (cd == iconv_t(-1)) {
    state.SkipWithError("iconv_open failed");
    return;
  }
  std::vector<char> out(outputBound(*c));
  for (auto _ : state) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* ip = const_cast<char*>(c->input.data());
    size_t il = c->input.size();
    char* op = out.data();
    size_t ol = out.size();
    benchmark::DoNotOptimize(iconv(cd, &ip, &il, &op, &ol));
    benchmark::ClobberMemory();
  }
  iconv_close(cd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c->input.size()));
}

// ---- Summary ---------------------------------------------------------------

// The console reporter, also keeping each benchmark's throughput for the table,
// keyed by the name without an aggregate's suffix. With repetitions the median is
// kept: it replaces the single runs, and other aggregates (mean, stddev, cv) are
// ignored.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> bytesPerSecond;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("bytes_per_second");
      if (r.error_occurred || it == r.counters.end()) continue;
      const std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "median") {
          bytesPerSecond[name] = it->second;
          haveMedian[name] = true;
        }
      } else if (!haveMedian[name]) {
        bytesPerSecond[name] = it->second;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  std::map<std::string, bool> haveMedian;
};

const char* const kWays[] = {"set_get", "from_alloc", "iconv"};

std::string caseName(const Conversion& conv, Script script, size_t size) {
  return std::string(conv.name) + "/" + kScriptNames[script] + "/" +
         (size == 64 ? "64B" : "1MiB");
}

void printSummary(const SummaryReporter& rep, const std::vector<std::string>& names) {
  std::printf("\nThroughput in MB/s (10^6 input bytes per second); ratio = ours / iconv\n");
  std::printf("%-34s %10s %10s %10s %8s %8s\n", "conversion/text/size", "set_get", "from_alloc",
              "iconv", "set/icv", "alloc/icv");
  for (const std::string& name : names) {
    double mbs[3] = {0, 0, 0};
    for (int w = 0; w < 3; ++w) {
      auto it = rep.bytesPerSecond.find(name + "/" + kWays[w]);
      if (it != rep.bytesPerSecond.end()) mbs[w] = it->second / 1e6;
    }
    if (mbs[0] == 0 && mbs[1] == 0 && mbs[2] == 0) continue;  // filtered out
    std::printf("%-34s %10.1f %10.1f %10.1f %8.2f %8.2f\n", name.c_str(), mbs[0], mbs[1], mbs[2],
                mbs[2] ? mbs[0] / mbs[2] : 0.0, mbs[2] ? mbs[1] / mbs[2] : 0.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  std::vector<Case> cases;
  std::vector<std::string> names;
  cases.reserve(std::size(kConversions) * 5 * 2);
  for (const Conversion& conv : kConversions) {
    for (int script = kAscii; script <= kEmoji; ++script) {
      for (size_t size : {size_t(64), size_t(1) << 20}) {
        cases.push_back({&conv, makeText(Script(script), size, conv.from == STR_UTF16LE)});
        names.push_back(caseName(conv, Script(script), size));
      }
    }
  }

  // Both sides must produce the same bytes, or the comparison means nothing.
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    iconv_t cd = iconv_open(c.conv->iconvTo, c.conv->iconvFrom);
    if (cd == iconv_t(-1)) {
      std::fprintf(stderr, "iconv_open(%s, %s) failed\n", c.conv->iconvTo, c.conv->iconvFrom);
      return 1;
    }
    std::vector<char> out(outputBound(c));
    const std::string want = iconvOnce(cd, c.input, out);
    iconv_close(cd);
    if (want.empty() || oursOnce(c) != want) {
      std::fprintf(stderr, "%s: output differs from iconv's\n", names[i].c_str());
      return 1;
    }
  }

  for (size_t i = 0; i < cases.size(); ++i) {
    const Case* c = &cases[i];
    benchmark::RegisterBenchmark((names[i] + "/set_get").c_str(), benchSetGet, c);
    benchmark::RegisterBenchmark((names[i] + "/from_alloc").c_str(), benchFromAlloc, c);
    benchmark::RegisterBenchmark((names[i] + "/iconv").c_str(), benchIconv, c);
  }

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printSummary(reporter, names);
  benchmark::Shutdown();
  return 0;
}
