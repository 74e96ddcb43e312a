// The run loops of the conversions (well-formed UTF-8 into UTF-16 and UTF-32, UTF-16
// into UTF-8; with SSE2 sixteen bytes a block) against the same text converted one
// character at a time: each piece (one character's bytes as its lead announces them,
// or one UTF-16 unit or pair) goes through the public functions alone, and the
// pieces' results are joined. Anomalies are placed at every offset of a mixed text
// and of a text of long runs of each width (so every offset of a block meets each of
// them, and characters cross the ends of blocks at every position), and the texts are
// cut at every length.
#include <gtest/gtest.h>
#include <zelkutil/zelkutil.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Result {
  int32_t need = 0;
  bool ok = false;
  std::string out;  // the whole output when ok, else what is written before the failure
};

// Bytes a UTF-8 lead announces, counted as the library counts them.
size_t announced(unsigned char b) {
  int n = 0;
  while (n < 6 && (b & (0x80 >> n))) ++n;
  return n <= 1 ? 1 : size_t(n);
}

size_t termOf(int32_t to) { return to == STR_UTF32 ? 4 : to == STR_UTF8 ? 1 : 2; }

Result whole(const std::string& src, int32_t from, int32_t to) {
  Result r;
  r.need = str_encoding_requires_bytes(src.data(), int32_t(src.size()), from, to);
  std::vector<char> buf(size_t(r.need) + 1, '\x5A');
  r.ok = r.need > 0 && str_encode(src.data(), int32_t(src.size()), from, buf.data(), r.need, to) == 1;
  r.out.assign(buf.data(), size_t(r.need));
  return r;
}

// The pieces converted one by one and joined; stops after a piece holding a zero.
Result piecewise(const std::string& src, int32_t from, int32_t to) {
  const size_t term = termOf(to);
  Result r;
  int64_t need = int64_t(term);
  bool measurable = true;
  r.ok = true;
  for (size_t i = 0; i < src.size();) {
    size_t n;
    bool zero;
    if (from == STR_UTF8) {
      n = std::min(announced(static_cast<unsigned char>(src[i])), src.size() - i);
      // A zero byte among the announced ones, or a form whose value is zero.
      const Result u32 = whole(src.substr(i, n), STR_UTF8, STR_UTF32);
      zero = src.find('\0', i) < i + n || (u32.ok && u32.out.compare(0, 4, std::string(4, '\0')) == 0);
    } else {
      const size_t lowByte = from == STR_UTF16BE ? 1 : 0;
      const auto unit = [&src, lowByte](size_t at) {
        return at + 1 < src.size() ? unsigned(static_cast<unsigned char>(src[at + lowByte])) |
                                         unsigned(static_cast<unsigned char>(src[at + 1 - lowByte])) << 8
                                   : 0x10000u;  // cut off
      };
      const unsigned u = unit(i), w = unit(i + 2);
      n = (u & 0xFC00) == 0xD800 && (w & 0xFC00) == 0xDC00 ? 4 : std::min<size_t>(2, src.size() - i);
      zero = u == 0;
    }
    const Result p = whole(src.substr(i, n), from, to);
    if (p.need == 0) measurable = false;
    need += p.need - int64_t(term);
    if (r.ok) {
      if (!p.ok) {
        r.ok = false;
      } else {
        // A piece that ends the text keeps its terminator and its untouched slack.
        r.out += zero ? p.out : p.out.substr(0, p.out.size() - term);
      }
    }
    i += n;
    if (zero) {
      r.need = measurable ? int32_t(need) : 0;
      return r;
    }
  }
  r.need = measurable ? int32_t(need) : 0;
  if (r.ok) r.out.append(term, '\0');
  return r;
}

void expectSame(const std::string& src, int32_t from, int32_t to, const char* what) {
  const Result a = whole(src, from, to), b = piecewise(src, from, to);
  SCOPED_TRACE(testing::Message() << what << ", " << src.size() << " bytes, to " << to);
  ASSERT_EQ(a.need, b.need);
  // The data walk alone, into more room than any output takes (also where the size
  // walk refuses the source): the same output, and nothing after it.
  std::string big(4 * src.size() + 8, '\x5A');
  ASSERT_EQ(str_encode(src.data(), int32_t(src.size()), from, big.data(), int32_t(big.size()), to), b.ok ? 1 : 0);
  ASSERT_EQ(big, b.out + std::string(big.size() - b.out.size(), '\x5A'));
  if (a.need == 0) return;
  ASSERT_EQ(a.ok, b.ok);
  if (a.ok) {
    ASSERT_EQ(a.out, b.out);
  } else {
    // The output written before the failure, and nothing after it.
    ASSERT_EQ(a.out, b.out + std::string(a.out.size() - b.out.size(), '\x5A'));
  }
}

// ASCII, two-, three- and four-byte characters in turn, so runs switch often; then the
// characters at the edges of the narrower second-byte ranges (U+0800, U+D7FF, U+E000,
// U+FFFF, U+10000, U+10FFFF), and the whole again, shifted by one and by two bytes,
// so the text spans several sixteen-byte blocks and characters cross their ends at
// every position.
const std::string kMixedPart = "ab\xC3\xA9" "c\xD0\x96\xD0\xAF" "\xE4\xB8\xAD\xE2\x82\xAC" "d\xF0\x9F\x98\x80"
                               "\xC3\xA9\xF0\x9F\x8C\x8D" "ef\xE4\xB8\xAD" "gh";
const std::string kEdges = "\xE0\xA0\x80" "\xED\x9F\xBF" "\xEE\x80\x80" "\xEF\xBF\xBF" "\xF0\x90\x80\x80"
                           "\xF4\x8F\xBF\xBF";
const std::string kMixed = kMixedPart + kEdges + "x" + kMixedPart + kEdges + "yz" + kMixedPart;
// Runs longer than a block of ASCII, two-, three- and four-byte characters, and of
// words of one width between spaces.
const std::string kRuns =
    "The quick brown fox jumps over the lazy dog. "
    "\xD0\x96\xD0\xAF\xD0\x96\xD0\xAF\xD0\x96\xD0\xAF\xD0\x96\xD0\xAF\xD0\x96\xD0\xAF\xD0\x96\xD0\xAF\xD0\x96\xD0\xAF"
    "\xD0\x96\xD0\xAF\xD0\x96\xD0\xAF"
    "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE7\xAC\xA6\xE6\xB5\x8B\xE8\xAF\x95\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89"
    "\xE5\x9B\x9B\xE4\xBA\x94\xE5\x85\xAD\xE4\xB8\x83\xE5\x85\xAB\xE4\xB9\x9D\xE5\x8D\x81"
    "\xF0\x9F\x98\x80\xF0\x9F\x98\x81\xF0\x9F\x98\x82\xF0\x9F\xA4\xA3\xF0\x9F\x98\x83\xF0\x9F\x98\x84"
    "\xF0\x9F\x98\x85\xF0\x9F\x98\x86"
    " \xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C \xD0\xB5\xD1\x89\xD1\x91 \xD1\x8D\xD1\x82\xD0\xB8\xD1\x85 "
    "\xE4\xB8\xAD\xE6\x96\x87 \xE5\xAD\x97 \xE7\xAC\xA6\xE6\xB5\x8B\xE8\xAF\x95 "
    "\xF0\x9F\x98\x80 \xF0\x9F\x98\x81\xF0\x9F\x98\x82 \xF4\x8F\xBF\xBF\xEF\xBF\xBF\xC2\x80 end";
const std::string kTexts[] = {kMixed, kRuns};

TEST(EncodingRuns, Utf8SourceMatchesCharacterByCharacter) {
  const struct {
    const char* what;
    std::string bytes;
  } anomalies[] = {
      {"nothing", ""},
      {"zero byte", std::string(1, '\0')},
      {"stray continuation byte", "\x80"},
      {"lead without its continuation", "\xC3" "A"},
      {"zero inside a three-byte sequence", std::string("\xE4\xB8\0", 3)},
      {"surrogate in a three-byte run", "\xED\xA0\x80"},
      {"overlong zero", "\xC0\x80"},
      {"overlong three-byte form", "\xE0\x81\x81"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
      {"five-byte lead", "\xF8\x88\x80\x80\x80"},
      {"four-byte character from F1", "\xF1\x80\x80\x80" "x"},
      {"four-byte lead F5", "\xF5\x80\x80\x80"},
      {"overlong four-byte form", "\xF0\x8F\xBF\xBF"},
      {"overlong two-byte form from C1", "\xC1\xBF"},
      {"three-byte lead before ASCII", "\xE4" "ab"},
      {"four-byte lead with two continuations", "\xF0\x9F\x98" "a"},
      {"continuation after a whole character", "\xC3\xA9\xA9"},
  };
  for (int32_t to : {STR_UTF16LE, STR_UTF16BE, STR_UTF32}) {
    for (const std::string& base : kTexts) {
      for (const auto& a : anomalies) {
        for (size_t at = 0; at <= base.size(); ++at) {
          const std::string text = base.substr(0, at) + a.bytes + base.substr(at);
          expectSame(text, STR_UTF8, to, a.what);
        }
      }
      // Cut at every length: a multi-byte character cut by the end of the source.
      for (size_t len = 0; len <= base.size(); ++len) expectSame(base.substr(0, len), STR_UTF8, to, "cut");
    }
  }
}

// A text converted into every output size too small for it fails, having written the
// characters that fit (whole ones only) and nothing past them: the blocks stop where
// their output would not fit, and the characters after them go one by one.
TEST(EncodingRuns, OutputTooSmallKeepsTheWholeCharactersThatFit) {
  const std::string utf16 = whole(kRuns, STR_UTF8, STR_UTF16LE).out;
  const struct {
    int32_t from, to;
    std::string src;
  } cases[] = {
      {STR_UTF8, STR_UTF16LE, kRuns},
      {STR_UTF8, STR_UTF16BE, kRuns},
      {STR_UTF8, STR_UTF32, kRuns},
      {STR_UTF16LE, STR_UTF8, utf16.substr(0, utf16.size() - 2)},
  };
  for (const auto& c : cases) {
    const Result full = whole(c.src, c.from, c.to);
    ASSERT_TRUE(full.ok);
    const size_t term = termOf(c.to), textBytes = full.out.size() - term;
    // The offsets in the output where a character begins.
    std::vector<bool> boundary(textBytes + 1, true);
    for (size_t k = 0; k < textBytes; ++k) {
      const auto b = static_cast<unsigned char>(full.out[k]);
      if (c.to == STR_UTF8) boundary[k] = (b & 0xC0) != 0x80;
      if (c.to == STR_UTF16LE || c.to == STR_UTF16BE) {
        const unsigned hi = static_cast<unsigned char>(full.out[k - k % 2 + (c.to == STR_UTF16LE ? 1 : 0)]);
        boundary[k] = k % 2 == 0 && (hi & 0xFC) != 0xDC;
      }
      if (c.to == STR_UTF32) boundary[k] = k % 4 == 0;
    }
    for (size_t size = 0; size < textBytes; ++size) {
      SCOPED_TRACE(testing::Message() << "to " << c.to << ", size " << size);
      std::string out(textBytes + 8, '\x5A');
      ASSERT_EQ(str_encode(c.src.data(), int32_t(c.src.size()), c.from, out.data(), int32_t(size), c.to), 0);
      size_t fit = size;
      while (!boundary[fit]) --fit;
      ASSERT_EQ(out, full.out.substr(0, fit) + std::string(out.size() - fit, '\x5A'));
    }
  }
}

TEST(EncodingRuns, Utf16SourceMatchesCharacterByCharacter) {
  const struct {
    const char* what;
    std::string units;
  } anomalies[] = {
      {"nothing", ""},
      {"zero unit", std::string(2, '\0')},
      {"unpaired high surrogate", std::string("\x00\xD8" "A\0", 4)},
      {"unpaired low surrogate", std::string("\x00\xDC", 2)},
      {"unit 0x7FF and 0x800", std::string("\xFF\x07\x00\x08", 4)},
      {"low half before high half", std::string("\x00\xDC\x00\xD8", 4)},
      {"two high halves", std::string("\x00\xD8\x00\xD8\x00\xDC", 6)},
      {"high half at the end", std::string("\x00\xD8", 2)},
  };
  // The units in the other byte order.
  const auto swapped = [](std::string s) {
    for (size_t k = 0; k + 1 < s.size(); k += 2) std::swap(s[k], s[k + 1]);
    return s;
  };
  for (const std::string& text8 : kTexts) {
    std::string mixed = whole(text8, STR_UTF8, STR_UTF16LE).out;
    mixed.resize(mixed.size() - 2);
    for (int32_t from : {STR_UTF16LE, STR_UTF16BE}) {
      const auto order = [&](const std::string& le) { return from == STR_UTF16LE ? le : swapped(le); };
      for (const auto& a : anomalies) {
        for (size_t at = 0; at <= mixed.size(); at += 2) {
          const std::string text = mixed.substr(0, at) + a.units + mixed.substr(at);
          expectSame(order(text), from, STR_UTF8, a.what);
        }
      }
      // Cut at every length, odd ones included: a pair cut in two, a unit cut in half.
      const std::string ordered = order(mixed);
      for (size_t len = 0; len <= ordered.size(); ++len) expectSame(ordered.substr(0, len), from, STR_UTF8, "cut");
    }
  }
}

}  // namespace
