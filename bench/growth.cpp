// Growth: the string operations that build one long result, at output sizes of
// 1 KB, 1 MB and 16 MB. Each row reports its throughput (bytes_per_second of
// output); the three sizes of one operation give about the same throughput when
// the time grows linearly with the output, and a throughput that falls by the
// factor the size grows by shows quadratic time.
//
//   pad          str_pad("ab", n)
//   replace_all  str_replace_all of "ab,cd,..." at "," joined by ";;"
//   replace      str_replace of "," by ";;" in the same text
//   expand       str_expand of a text of "!{41}" escapes
//   collapse     str_collapse of a text full of separators
//   arg          str_arg_str of a template of "%1" placeholders
#include <benchmark/benchmark.h>
#include <zelkutil/zelkutil.h>

#include <cstdint>
#include <string>

namespace {

// A string of the given text, released at the end of the scope.
class Text {
 public:
  explicit Text(const std::string& text) : mS(str_from_utf8(text.c_str())) {}
  ~Text() { str_uninit(mS); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  str_t* get() const { return mS; }

 private:
  str_t* mS;
};

// `n` bytes of `unit` repeated (the last copy cut).
std::string repeated(const std::string& unit, int64_t n) {
  std::string text;
  text.reserve(static_cast<size_t>(n));
  while (static_cast<int64_t>(text.size()) < n) text += unit;
  text.resize(static_cast<size_t>(n));
  return text;
}

void report(benchmark::State& state, int64_t outputBytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * outputBytes);
}

void Pad(benchmark::State& state) {
  const int64_t n = state.range(0);
  Text pattern("ab");
  for (auto _ : state) {
    str_t* out = str_pad(pattern.get(), static_cast<int32_t>(n));
    benchmark::DoNotOptimize(out);
    str_uninit(out);
  }
  report(state, n);
}

// Tokens of two bytes and one separator: the output (tokens joined by two
// bytes) is 4/3 of the input.
void ReplaceAll(benchmark::State& state) {
  const int64_t n = state.range(0) * 3 / 4;
  Text text(repeated("ab,", n)), set(","), with(";;");
  for (auto _ : state) {
    str_t* out = str_replace_all(text.get(), set.get(), with.get());
    benchmark::DoNotOptimize(out);
    str_uninit(out);
  }
  report(state, state.range(0));
}

void Replace(benchmark::State& state) {
  const int64_t n = state.range(0) * 3 / 4;
  const std::string source = repeated("ab,", n);
  Text what(","), with(";;");
  for (auto _ : state) {
    state.PauseTiming();
    Text text(source);
    state.ResumeTiming();
    benchmark::DoNotOptimize(str_replace(text.get(), what.get(), with.get()));
  }
  report(state, state.range(0));
}

// Five bytes of escape give one byte of output.
void Expand(benchmark::State& state) {
  const std::string source = repeated("!{41}", state.range(0) * 5);
  for (auto _ : state) {
    state.PauseTiming();
    Text text(source);
    state.ResumeTiming();
    benchmark::DoNotOptimize(str_expand(text.get()));
  }
  report(state, state.range(0));
}

// One byte in two is a separator, which becomes a five-byte escape: three bytes
// of output per input byte.
void Collapse(benchmark::State& state) {
  const std::string source = repeated("a,", state.range(0) / 3);
  Text set(",");
  for (auto _ : state) {
    state.PauseTiming();
    Text text(source);
    state.ResumeTiming();
    benchmark::DoNotOptimize(str_collapse(text.get(), set.get()));
  }
  report(state, state.range(0));
}

// "x%1" with a value of six bytes: eight bytes of output per placeholder.
void Arg(benchmark::State& state) {
  Text tmpl(repeated("x%1", state.range(0) * 3 / 8)), value("value!");
  for (auto _ : state) {
    str_t* out = str_arg_str(tmpl.get(), value.get(), 0, ' ');
    benchmark::DoNotOptimize(out);
    str_uninit(out);
  }
  report(state, state.range(0));
}

constexpr int64_t kKB = 1 << 10;
constexpr int64_t kMB = 1 << 20;

}  // namespace

BENCHMARK(Pad)->Arg(kKB)->Arg(kMB)->Arg(16 * kMB)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReplaceAll)->Arg(kKB)->Arg(kMB)->Arg(16 * kMB)->Unit(benchmark::kMicrosecond);
BENCHMARK(Replace)->Arg(kKB)->Arg(kMB)->Arg(16 * kMB)->Unit(benchmark::kMicrosecond);
BENCHMARK(Expand)->Arg(kKB)->Arg(kMB)->Arg(16 * kMB)->Unit(benchmark::kMicrosecond);
BENCHMARK(Collapse)->Arg(kKB)->Arg(kMB)->Arg(16 * kMB)->Unit(benchmark::kMicrosecond);
BENCHMARK(Arg)->Arg(kKB)->Arg(kMB)->Arg(16 * kMB)->Unit(benchmark::kMicrosecond);
