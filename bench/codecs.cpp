// codecs - throughput of the string object's conversions against glibc iconv,
// ICU, a strict scalar loop and memcpy.
//
// Four conversions (UTF-8 to UTF-16LE, UTF-16LE to UTF-8, UTF-8 to UTF-32, and
// UTF-8 to the wide form of str_wchar_alloc, which takes the conversion rules of
// the platform) on five kinds of text (ASCII, Latin, Cyrillic, CJK, emoji) at
// four sizes (64 B, 4 KiB, 1 MiB, 16 MiB of input). A row does not repeat one
// text: it cycles through a set of distinct texts of its size and script, at
// least 1 MiB in all and never fewer than two, so that no implementation runs
// on branches learnt from the previous iteration. Every text is generated
// deterministically, so every run converts the same bytes.
//
// Columns, all in the same run, each converting text after text into an output
// buffer sized once for the largest output of the set (unless said otherwise):
//   set_get     str_set into a string kept across iterations, then str_get; for
//               the wide form: str_wchar_alloc and memory_free on strings made
//               before the loop, one per text;
//   from_alloc  str_from, str_alloc (str_wchar_alloc), memory_free, str_uninit
//               (what a one-off caller pays);
//   iconv       iconv() on a descriptor opened once;
//   icu         u_strFromUTF8 (UTF-8 to UTF-16), u_strToUTF8 (UTF-16 to UTF-8);
//               UTF-8 to UTF-32 takes u_strFromUTF8 into a UTF-16 buffer, then
//               u_strToUTF32, ICU having no direct call; the wide form takes
//               u_strFromUTF8WithSub with U+FFFD, the wide form's rule;
//   scalar      a plain loop of this file, one code point at a time, refusing
//               ill-formed input (overlong forms, surrogates, code points above
//               U+10FFFF, cut sequences, unpaired surrogates in UTF-16);
//   memcpy      memcpy of the same input bytes: the ceiling of any conversion.
// Throughput counts input bytes. After the run a table gives MB/s (10^6 bytes)
// and the ratios ours / peer of throughputs: below 1 means ours is slower.
//
// Before a row is timed, every implementation's output for every text of the
// set is checked against iconv's; a difference stops the program.
//
// Each benchmark runs for 0.05 s by default (the full program takes about a
// minute); --benchmark_min_time and --benchmark_repetitions override.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>
#include <zelkutil/zelkutil.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

// ---- Deterministic texts -------------------------------------------------

enum Script { kAscii, kLatin, kCyrillic, kCjk, kEmoji };
const char* const kScriptNames[] = {"ascii", "latin", "cyrillic", "cjk", "emoji"};

const size_t kSizes[] = {64, size_t(4) << 10, size_t(1) << 20, size_t(16) << 20};
const char* sizeName(size_t size) {
  switch (size) {
    case 64: return "64B";
    case size_t(4) << 10: return "4KiB";
    case size_t(1) << 20: return "1MiB";
    default: return "16MiB";
  }
}

// Input bytes a row's set holds at least, whatever its text size.
constexpr size_t kSetBytes = size_t(1) << 20;

// A fixed linear congruential generator, so every run converts the same texts.
struct Lcg {
  uint32_t state;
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

// The encodings of `c` into `out`; each returns the bytes written.
size_t encodeUtf8(uint32_t c, unsigned char* out) {
  if (c < 0x80) {
    out[0] = (unsigned char)c;
    return 1;
  }
  if (c < 0x800) {
    out[0] = (unsigned char)(0xC0 | (c >> 6));
    out[1] = (unsigned char)(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = (unsigned char)(0xE0 | (c >> 12));
    out[1] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
    out[2] = (unsigned char)(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = (unsigned char)(0xF0 | (c >> 18));
  out[1] = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
  out[2] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
  out[3] = (unsigned char)(0x80 | (c & 0x3F));
  return 4;
}

size_t encodeUtf16le(uint32_t c, unsigned char* out) {
  auto unit = [out](int at, uint32_t u) {
    out[at] = (unsigned char)(u & 0xFF);
    out[at + 1] = (unsigned char)(u >> 8);
  };
  if (c < 0x10000) {
    unit(0, c);
    return 2;
  }
  unit(0, 0xD800 + ((c - 0x10000) >> 10));
  unit(2, 0xDC00 + ((c - 0x10000) & 0x3FF));
  return 4;
}

// Distinct texts of exactly `size` bytes each, back to back, in the input
// encoding (UTF-8 or UTF-16LE). One generator runs through the whole set, so
// no two texts are alike; each text takes whole characters while they fit and
// is padded with spaces (`size` is even, so UTF-16 fits too).
struct TextSet {
  size_t size = 0;
  size_t count = 0;
  std::string bytes;
  const char* text(size_t i) const { return bytes.data() + i * size; }
};

std::unique_ptr<TextSet> makeTextSet(Script script, size_t size, bool utf16le) {
  auto set = std::make_unique<TextSet>();
  set->size = size;
  set->count = std::max<size_t>(2, (kSetBytes + size - 1) / size);
  set->bytes.resize(set->size * set->count);
  TextSource src{script, {0x2545F491u + uint32_t(script) * 7919u + uint32_t(size)}};
  unsigned char* out = reinterpret_cast<unsigned char*>(&set->bytes[0]);
  unsigned char one[4];
  for (size_t t = 0; t < set->count; ++t) {
    unsigned char* p = out + t * size;
    unsigned char* const end = p + size;
    for (;;) {
      const uint32_t c = src.next();
      const size_t n = utf16le ? encodeUtf16le(c, one) : encodeUtf8(c, one);
      if (size_t(end - p) < n) break;
      std::memcpy(p, one, n);
      p += n;
    }
    while (p < end) p += utf16le ? encodeUtf16le(' ', p) : encodeUtf8(' ', p);
  }
  return set;
}

// The sets made so far, by script, size and input encoding. Rows of the same
// text share one set; sets of the largest size are kept for one script at a
// time (the rows are run script by script).
const TextSet& textSet(Script script, size_t size, bool utf16le) {
  static std::map<std::tuple<int, size_t, bool>, std::unique_ptr<TextSet>> sets;
  const auto key = std::make_tuple(int(script), size, utf16le);
  auto it = sets.find(key);
  if (it != sets.end()) return *it->second;
  if (size >= (size_t(16) << 20)) {
    for (auto i = sets.begin(); i != sets.end();)
      i = std::get<1>(i->first) == size && std::get<0>(i->first) != int(script) ? sets.erase(i) : std::next(i);
  }
  return *(sets[key] = makeTextSet(script, size, utf16le));
}

// ---- The strict scalar loop -------------------------------------------------

// Decodes well-formed UTF-8 one code point at a time, handing each to `emit`;
// false at the first ill-formed sequence (the shortest forms only, no
// surrogates, nothing above U+10FFFF, no cut sequence).
template <class Emit>
inline bool scalarDecodeUtf8(const unsigned char* s, size_t n, Emit emit) {
  size_t i = 0;
  while (i < n) {
    const uint32_t b0 = s[i];
    if (b0 < 0x80) {
      emit(b0);
      ++i;
      continue;
    }
    if (b0 < 0xC2) return false;
    if (b0 < 0xE0) {
      if (n - i < 2 || (s[i + 1] & 0xC0) != 0x80) return false;
      emit(((b0 & 0x1F) << 6) | (s[i + 1] & 0x3F));
      i += 2;
      continue;
    }
    if (b0 < 0xF0) {
      if (n - i < 3) return false;
      const uint32_t b1 = s[i + 1], b2 = s[i + 2];
      const uint32_t lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
      if (b1 < lo || b1 > hi || (b2 & 0xC0) != 0x80) return false;
      emit(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
      i += 3;
      continue;
    }
    if (b0 > 0xF4 || n - i < 4) return false;
    const uint32_t b1 = s[i + 1], b2 = s[i + 2], b3 = s[i + 3];
    const uint32_t lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
    if (b1 < lo || b1 > hi || (b2 & 0xC0) != 0x80 || (b3 & 0xC0) != 0x80) return false;
    emit(((b0 & 0x07) << 18) | ((b1 & 0x3F) << 12) | ((b2 & 0x3F) << 6) | (b3 & 0x3F));
    i += 4;
  }
  return true;
}

// Each returns the output units written, or -1 for ill-formed input. The output
// is not bounds-checked: it must have room for the whole result (one UTF-16 or
// UTF-32 unit per input byte, or 3 UTF-8 bytes per input unit, always do).
__attribute__((noinline)) long scalarUtf8ToUtf16(const char* src, size_t n, char16_t* out) {
  char16_t* o = out;
  const bool ok = scalarDecodeUtf8(reinterpret_cast<const unsigned char*>(src), n, [&o](uint32_t c) {
    if (c < 0x10000) {
      *o++ = char16_t(c);
    } else {
      *o++ = char16_t(0xD800 + ((c - 0x10000) >> 10));
      *o++ = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  });
  return ok ? long(o - out) : -1;
}

__attribute__((noinline)) long scalarUtf8ToUtf32(const char* src, size_t n, char32_t* out) {
  char32_t* o = out;
  const bool ok =
      scalarDecodeUtf8(reinterpret_cast<const unsigned char*>(src), n, [&o](uint32_t c) { *o++ = char32_t(c); });
  return ok ? long(o - out) : -1;
}

// `n` is in bytes of UTF-16LE; an odd count is ill-formed.
__attribute__((noinline)) long scalarUtf16leToUtf8(const char* src, size_t n, char* out) {
  if (n % 2) return -1;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
  unsigned char* o = reinterpret_cast<unsigned char*>(out);
  for (size_t i = 0; i < n; i += 2) {
    uint32_t c = uint32_t(s[i]) | uint32_t(s[i + 1]) << 8;
    if (c - 0xD800 < 0x800) {
      if (c >= 0xDC00 || n - i < 4) return -1;
      const uint32_t c2 = uint32_t(s[i + 2]) | uint32_t(s[i + 3]) << 8;
      if (c2 - 0xDC00 >= 0x400) return -1;
      c = 0x10000 + ((c - 0xD800) << 10) + (c2 - 0xDC00);
      i += 2;
    }
    if (c < 0x80) {
      *o++ = (unsigned char)c;
    } else if (c < 0x800) {
      *o++ = (unsigned char)(0xC0 | (c >> 6));
      *o++ = (unsigned char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *o++ = (unsigned char)(0xE0 | (c >> 12));
      *o++ = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
      *o++ = (unsigned char)(0x80 | (c & 0x3F));
    } else {
      *o++ = (unsigned char)(0xF0 | (c >> 18));
      *o++ = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
      *o++ = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
      *o++ = (unsigned char)(0x80 | (c & 0x3F));
    }
  }
  return long(o - reinterpret_cast<unsigned char*>(out));
}

// The scalar loop must refuse what it claims to refuse, or it is no strict peer.
bool scalarRefusesIllFormed() {
  const char* const badUtf8[] = {
      "\x80",              // a lone continuation byte
      "\xC0\x80",          // an overlong form
      "\xE0\x9F\xBF",      // an overlong three-byte form
      "\xED\xA0\x80",      // an encoded surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xF5\x80\x80\x80",  // no such lead byte
      "\xE4\xB8",          // a cut sequence
      "a\xF0\x9F\x98",     // a cut sequence at the end
  };
  char16_t u16[8];
  char32_t u32[8];
  for (const char* bad : badUtf8) {
    if (scalarUtf8ToUtf16(bad, std::strlen(bad), u16) != -1) return false;
    if (scalarUtf8ToUtf32(bad, std::strlen(bad), u32) != -1) return false;
  }
  const std::string badUtf16[] = {
      std::string("\x00\xD8", 2),          // a high surrogate at the end
      std::string("\x00\xDC\x41\x00", 4),  // a lone low surrogate
      std::string("\x00\xD8\x41\x00", 4),  // a high surrogate without its pair
      std::string("\x41", 1),              // half a unit
  };
  char u8[16];
  for (const std::string& bad : badUtf16)
    if (scalarUtf16leToUtf8(bad.data(), bad.size(), u8) != -1) return false;
  const char good[] = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";  // a, U+00E9, U+4E2D, U+1F600
  return scalarUtf8ToUtf16(good, sizeof good - 1, u16) == 5 && scalarUtf8ToUtf32(good, sizeof good - 1, u32) == 4 &&
         u32[3] == 0x1F600;
}

// ---- Rows --------------------------------------------------------------------

enum Kind { k8to16, k16to8, k8to32, k8toWide };

struct Conversion {
  const char* name;
  Kind kind;
  int32_t from, to;
  const char* iconvFrom;
  const char* iconvTo;
  int toUnit;  // bytes of one output unit, and of the target's terminator
};

// STR_UTF32 is machine order; the benchmark machine is little-endian, and
// "UTF-32LE" keeps iconv from writing a byte-order mark.
const Conversion kConversions[] = {
    {"utf8_to_utf16le", k8to16, STR_UTF8, STR_UTF16LE, "UTF-8", "UTF-16LE", 2},
    {"utf16le_to_utf8", k16to8, STR_UTF16LE, STR_UTF8, "UTF-16LE", "UTF-8", 1},
    {"utf8_to_utf32", k8to32, STR_UTF8, STR_UTF32, "UTF-8", "UTF-32LE", 4},
    {"utf8_to_wchar", k8toWide, STR_UTF8, STR_UTF16LE, "UTF-8", "UTF-16LE", 2},
};

struct Case {
  const Conversion* conv;
  Script script;
  size_t size;
  std::string name;
  bool checked = false;
  size_t outBytes = 0;  // the largest output of the set, terminator included
};

// A zeroed buffer of at least `bytes`, aligned for any code unit.
struct OutBuffer {
  std::vector<uint32_t> words;
  explicit OutBuffer(size_t bytes) : words(bytes / 4 + 2) {}
  char* bytes() { return reinterpret_cast<char*>(words.data()); }
  char16_t* u16() { return reinterpret_cast<char16_t*>(words.data()); }
  char32_t* u32() { return reinterpret_cast<char32_t*>(words.data()); }
  size_t size() const { return words.size() * 4; }
};

[[noreturn]] void fail(const Case& c, const char* what, size_t text) {
  std::fprintf(stderr, "%s: %s on text %zu\n", c.name.c_str(), what, text);
  std::exit(1);
}

// iconv's output for a whole text, or false after an error.
bool iconvConvert(iconv_t cd, const char* in, size_t len, char* out, size_t outSize, size_t* written) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* ip = const_cast<char*>(in);
  size_t il = len;
  char* op = out;
  size_t ol = outSize;
  if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) || il) return false;
  *written = size_t(op - out);
  return true;
}

// ICU's output in output bytes, or -1 after an error. `mid` is the UTF-16
// buffer of the two-step UTF-8 to UTF-32 conversion.
long icuConvert(Kind kind, const char* in, size_t len, OutBuffer& out, OutBuffer& mid) {
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = 0;
  const int32_t cap16 = int32_t(out.size() / 2), cap8 = int32_t(out.size());
  switch (kind) {
    case k8to16: u_strFromUTF8(out.u16(), cap16, &n, in, int32_t(len), &err); return U_FAILURE(err) ? -1 : 2L * n;
    case k8toWide:
      u_strFromUTF8WithSub(out.u16(), cap16, &n, in, int32_t(len), 0xFFFD, nullptr, &err);
      return U_FAILURE(err) ? -1 : 2L * n;
    case k16to8:
      u_strToUTF8(out.bytes(), cap8, &n, reinterpret_cast<const UChar*>(in), int32_t(len / 2), &err);
      return U_FAILURE(err) ? -1 : long(n);
    case k8to32: {
      int32_t units = 0;
      u_strFromUTF8(mid.u16(), int32_t(mid.size() / 2), &units, in, int32_t(len), &err);
      u_strToUTF32(reinterpret_cast<UChar32*>(out.u32()), int32_t(out.size() / 4), &n, mid.u16(), units, &err);
      return U_FAILURE(err) ? -1 : 4L * n;
    }
  }
  return -1;
}

// The scalar loop's output in output bytes, or -1 for ill-formed input.
long scalarConvert(Kind kind, const char* in, size_t len, OutBuffer& out) {
  long n;
  switch (kind) {
    case k8to16:
    case k8toWide: return (n = scalarUtf8ToUtf16(in, len, out.u16())) < 0 ? -1 : 2 * n;
    case k16to8: return scalarUtf16leToUtf8(in, len, out.bytes());
    case k8to32: return (n = scalarUtf8ToUtf32(in, len, out.u32())) < 0 ? -1 : 4 * n;
  }
  return -1;
}

// The text bytes of a library result: the bytes before its first zero unit
// (the texts hold none), or -1 for no result. The size str_get reports is no
// measure: it counts the buffer's zero code point and the target's terminator,
// and for UTF-8 the whole buffer, which keeps the size of the longest text set.
long textBytes(const Case& c, const void* block, size_t size) {
  if (!block || size == 0) return -1;
  const unsigned unit = unsigned(c.conv->toUnit);
  const char* p = static_cast<const char*>(block);
  static const char zero[4] = {};
  for (size_t at = 0; at + unit <= size; at += unit)
    if (std::memcmp(p + at, zero, unit) == 0) return long(at);
  return -1;
}

// The text bytes of a str_alloc (str_wchar_alloc) block, or -1 for none.
long oursLength(const Case& c, const str_t* s, const void* block) {
  if (!block) return -1;
  if (c.conv->kind == k8toWide) return textBytes(c, block, size_t(-1));
  return textBytes(c, block, size_t(str_encoding_requires_bytes(s->buf, s->capacity, STR_UTF8, c.conv->to)));
}

// The row's text set; on first use, checks every implementation on every text
// against iconv and sizes the output buffers.
const TextSet& prepare(Case& c) {
  const TextSet& set = textSet(c.script, c.size, c.conv->from == STR_UTF16LE);
  if (c.checked) return set;
  // Room for any conversion of these texts: 4 output bytes per input byte.
  OutBuffer want(4 * c.size + 16), got(4 * c.size + 16), mid(4 * c.size + 16);
  iconv_t cd = iconv_open(c.conv->iconvTo, c.conv->iconvFrom);
  if (cd == iconv_t(-1)) fail(c, "iconv_open failed", 0);
  str_t* s = str_init();
  for (size_t t = 0; t < set.count; ++t) {
    const char* in = set.text(t);
    size_t wantLen = 0;
    if (!iconvConvert(cd, in, c.size, want.bytes(), want.size(), &wantLen)) fail(c, "iconv failed", t);
    auto same = [&](long len, const void* bytes) {
      return len == long(wantLen) && std::memcmp(bytes, want.bytes(), wantLen) == 0;
    };
    if (!same(icuConvert(c.conv->kind, in, c.size, got, mid), got.bytes())) fail(c, "ICU differs from iconv", t);
    if (!same(scalarConvert(c.conv->kind, in, c.size, got), got.bytes())) fail(c, "scalar differs from iconv", t);

    str_t* f = str_from(in, int32_t(c.size), c.conv->from);
    void* block = c.conv->kind == k8toWide ? static_cast<void*>(str_wchar_alloc(f)) : str_alloc(f, c.conv->to);
    if (!same(oursLength(c, f, block), block)) fail(c, "str_from + str_alloc differs from iconv", t);
    memory_free(block);
    str_uninit(f);

    if (c.conv->kind != k8toWide) {
      if (!str_set(s, in, int32_t(c.size), c.conv->from)) fail(c, "str_set failed", t);
      const int32_t need = str_get(s, got.bytes(), int32_t(got.size()), c.conv->to);
      if (!same(textBytes(c, got.bytes(), size_t(need)), got.bytes())) fail(c, "str_set + str_get differs from iconv", t);
      c.outBytes = std::max(c.outBytes, size_t(need));
    }
    c.outBytes = std::max(c.outBytes, wantLen + size_t(c.conv->toUnit));
  }
  str_uninit(s);
  iconv_close(cd);
  c.checked = true;
  return set;
}

// Runs `convert(text, len)` on the set's texts in turn, one per iteration, and
// counts their input bytes.
template <class Convert>
void cycle(benchmark::State& state, const TextSet& set, Convert convert) {
  size_t i = 0;
  for (auto _ : state) {
    convert(i, set.text(i), set.size);
    benchmark::ClobberMemory();
    if (++i == set.count) i = 0;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(set.size));
}

// ---- Columns -------------------------------------------------------------------

void benchSetGet(benchmark::State& state, Case* c) {
  const TextSet& set = prepare(*c);
  const int32_t from = c->conv->from, to = c->conv->to;
  if (c->conv->kind == k8toWide) {
    std::vector<str_t*> strings(set.count);
    for (size_t t = 0; t < set.count; ++t) strings[t] = str_from(set.text(t), int32_t(set.size), from);
    cycle(state, set, [&](size_t i, const char*, size_t) {
      uint16_t* p = str_wchar_alloc(strings[i]);
      benchmark::DoNotOptimize(p);
      memory_free(p);
    });
    for (str_t* s : strings) str_uninit(s);
    return;
  }
  str_t* s = str_init();
  OutBuffer out(c->outBytes);
  char* const o = out.bytes();
  const int32_t size = int32_t(c->outBytes);
  cycle(state, set, [&](size_t, const char* in, size_t len) {
    str_set(s, in, int32_t(len), from);
    benchmark::DoNotOptimize(str_get(s, o, size, to));
  });
  str_uninit(s);
}

void benchFromAlloc(benchmark::State& state, Case* c) {
  const TextSet& set = prepare(*c);
  const int32_t from = c->conv->from, to = c->conv->to;
  const bool wide = c->conv->kind == k8toWide;
  cycle(state, set, [&](size_t, const char* in, size_t len) {
    str_t* s = str_from(in, int32_t(len), from);
    void* p = wide ? static_cast<void*>(str_wchar_alloc(s)) : str_alloc(s, to);
    benchmark::DoNotOptimize(p);
    memory_free(p);
    str_uninit(s);
  });
}

void benchIconv(benchmark::State& state, Case* c) {
  const TextSet& set = prepare(*c);
  iconv_t cd = iconv_open(c->conv->iconvTo, c->conv->iconvFrom);
  if (cd == iconv_t(-1)) {
    state.SkipWithError("iconv_open failed");
    return;
  }
  OutBuffer out(c->outBytes);
  char* const o = out.bytes();
  const size_t size = out.size();
  cycle(state, set, [&](size_t, const char* in, size_t len) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* ip = const_cast<char*>(in);
    size_t il = len;
    char* op = o;
    size_t ol = size;
    benchmark::DoNotOptimize(iconv(cd, &ip, &il, &op, &ol));
  });
  iconv_close(cd);
}

void benchIcu(benchmark::State& state, Case* c) {
  const TextSet& set = prepare(*c);
  OutBuffer out(c->outBytes), mid(2 * set.size + 16);
  UChar* const o16 = reinterpret_cast<UChar*>(out.u16());
  char* const o8 = out.bytes();
  UChar32* const o32 = reinterpret_cast<UChar32*>(out.u32());
  UChar* const m16 = reinterpret_cast<UChar*>(mid.u16());
  const int32_t cap16 = int32_t(out.size() / 2), cap8 = int32_t(out.size()), cap32 = int32_t(out.size() / 4);
  const int32_t capMid = int32_t(mid.size() / 2);
  switch (c->conv->kind) {
    case k8to16:
      cycle(state, set, [&](size_t, const char* in, size_t len) {
        UErrorCode err = U_ZERO_ERROR;
        int32_t n;
        benchmark::DoNotOptimize(u_strFromUTF8(o16, cap16, &n, in, int32_t(len), &err));
      });
      break;
    case k8toWide:
      cycle(state, set, [&](size_t, const char* in, size_t len) {
        UErrorCode err = U_ZERO_ERROR;
        int32_t n;
        benchmark::DoNotOptimize(u_strFromUTF8WithSub(o16, cap16, &n, in, int32_t(len), 0xFFFD, nullptr, &err));
      });
      break;
    case k16to8:
      cycle(state, set, [&](size_t, const char* in, size_t len) {
        UErrorCode err = U_ZERO_ERROR;
        int32_t n;
        benchmark::DoNotOptimize(
            u_strToUTF8(o8, cap8, &n, reinterpret_cast<const UChar*>(in), int32_t(len / 2), &err));
      });
      break;
    case k8to32:
      cycle(state, set, [&](size_t, const char* in, size_t len) {
        UErrorCode err = U_ZERO_ERROR;
        int32_t units, n;
        u_strFromUTF8(m16, capMid, &units, in, int32_t(len), &err);
        benchmark::DoNotOptimize(u_strToUTF32(o32, cap32, &n, m16, units, &err));
      });
      break;
  }
}

void benchScalar(benchmark::State& state, Case* c) {
  const TextSet& set = prepare(*c);
  OutBuffer out(c->outBytes);
  switch (c->conv->kind) {
    case k8to16:
    case k8toWide:
      cycle(state, set, [&](size_t, const char* in, size_t len) {
        benchmark::DoNotOptimize(scalarUtf8ToUtf16(in, len, out.u16()));
      });
      break;
    case k16to8:
      cycle(state, set, [&](size_t, const char* in, size_t len) {
        benchmark::DoNotOptimize(scalarUtf16leToUtf8(in, len, out.bytes()));
      });
      break;
    case k8to32:
      cycle(state, set, [&](size_t, const char* in, size_t len) {
        benchmark::DoNotOptimize(scalarUtf8ToUtf32(in, len, out.u32()));
      });
      break;
  }
}

void benchMemcpy(benchmark::State& state, Case* c) {
  const TextSet& set = prepare(*c);
  OutBuffer out(set.size);
  char* const o = out.bytes();
  benchmark::DoNotOptimize(o);
  cycle(state, set, [&](size_t, const char* in, size_t len) { std::memcpy(o, in, len); });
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

struct Way {
  const char* name;
  void (*run)(benchmark::State&, Case*);
};
const Way kWays[] = {{"set_get", benchSetGet}, {"from_alloc", benchFromAlloc}, {"iconv", benchIconv},
                     {"icu", benchIcu},        {"scalar", benchScalar},        {"memcpy", benchMemcpy}};
enum { kSetGet, kFromAlloc, kIconv, kIcu, kScalar, kMemcpy, kWayCount };

void printSummary(const SummaryReporter& rep, const std::vector<Case>& cases) {
  std::printf(
      "\nThroughput in MB/s (10^6 input bytes per second); ratios ours / peer (set = set_get, "
      "alloc = from_alloc)\n");
  std::printf("%-30s %8s %8s %8s %8s %8s %8s | %7s %7s %7s | %7s %7s %7s\n", "conversion/text/size", "set_get",
              "from_alc", "iconv", "icu", "scalar", "memcpy", "set/icu", "set/icv", "set/scl", "alc/icu", "alc/icv",
              "alc/scl");
  for (const Case& c : cases) {
    double mbs[kWayCount] = {};
    bool any = false;
    for (int w = 0; w < kWayCount; ++w) {
      auto it = rep.bytesPerSecond.find(c.name + "/" + kWays[w].name);
      if (it != rep.bytesPerSecond.end()) mbs[w] = it->second / 1e6, any = true;
    }
    if (!any) continue;  // filtered out
    auto ratio = [&](int ours, int peer) { return mbs[peer] ? mbs[ours] / mbs[peer] : 0.0; };
    std::printf("%-30s %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f | %7.2f %7.2f %7.2f | %7.2f %7.2f %7.2f\n", c.name.c_str(),
                mbs[kSetGet], mbs[kFromAlloc], mbs[kIconv], mbs[kIcu], mbs[kScalar], mbs[kMemcpy],
                ratio(kSetGet, kIcu), ratio(kSetGet, kIconv), ratio(kSetGet, kScalar), ratio(kFromAlloc, kIcu),
                ratio(kFromAlloc, kIconv), ratio(kFromAlloc, kScalar));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A default minimum time, which a --benchmark_min_time given later overrides.
  std::vector<char*> args(argv, argv + argc);
  char minTime[] = "--benchmark_min_time=0.05";
  args.insert(args.begin() + 1, minTime);
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  if (!scalarRefusesIllFormed()) {
    std::fprintf(stderr, "the scalar loop accepts ill-formed input or mis-decodes well-formed input\n");
    return 1;
  }

  // Sizes outermost, so a set of the largest size is made once for the three
  // conversions from UTF-8 that use it; the table follows conversion order.
  std::vector<Case> cases;
  for (const Conversion& conv : kConversions)
    for (int script = kAscii; script <= kEmoji; ++script)
      for (size_t size : kSizes)
        cases.push_back({&conv, Script(script), size,
                         std::string(conv.name) + "/" + kScriptNames[script] + "/" + sizeName(size)});
  for (size_t size : kSizes)
    for (int script = kAscii; script <= kEmoji; ++script)
      for (Case& c : cases)
        if (c.size == size && c.script == script)
          for (const Way& way : kWays) benchmark::RegisterBenchmark((c.name + "/" + way.name).c_str(), way.run, &c);

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printSummary(reporter, cases);
  benchmark::Shutdown();
  return 0;
}
