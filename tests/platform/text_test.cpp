// The UTF-8 to wide conversion of the port, as MultiByteToWideChar(CP_UTF8, 0)
// behaves: well-formed text exactly, one U+FFFD per maximal ill-formed subpart,
// size queries, and refusal of bad arguments and short outputs.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/port_text.h"
#include "unicode/codec.h"

namespace {

using zelk::port::utf8ToWide;

std::u16string convert(const std::string& in, int srcLen) {
  const int need = utf8ToWide(in.data(), srcLen, nullptr, 0);
  std::u16string out(need, u'\x5555');
  if (need > 0) EXPECT_EQ(utf8ToWide(in.data(), srcLen, out.data(), need), need) << "write after query";
  return out;
}

}  // namespace

TEST(PortText, Utf8ToWideReplacesEachMaximalIllFormedSubpart) {
  struct Case { const char* what; std::string in; std::u16string out; };
  const Case cases[] = {
      {"boundaries", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       u"\x7F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF"},
      {"embedded zero is converted", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      // The Unicode standard's example of maximal subparts.
      {"mixed", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
      {"overlong pair", "\xC0\x80", u"\uFFFD\uFFFD"},
      {"overlong triple", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"bytes that never start a sequence", "\xF5\xFE\xFF", u"\uFFFD\uFFFD\uFFFD"},
      {"five-byte lead", "\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"cut at the end", "\xF0\x9F\x98", u"\uFFFD"},
      {"cut before ASCII", "\xE2\x82" "A", u"\uFFFDA"},
      {"stray continuation", "\xA9", u"\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convert(c.in, static_cast<int>(c.in.size())), c.out) << c.what;
  }
}

TEST(PortText, Utf8ToWideSizesAndArguments) {
  // -1 converts up to and including the terminator.
  EXPECT_EQ(convert("h\xC3\xA9", -1), std::u16string(u"h\u00e9\0", 3));
  EXPECT_EQ(convert("", -1), std::u16string(1, u'\0'));

  char16_t out[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(utf8ToWide("abc", -1, nullptr, 0), 4);
  EXPECT_EQ(utf8ToWide("abc", -1, out, 3), 0) << "too small";
  EXPECT_EQ(utf8ToWide("abc", -1, out, 4), 4);
  EXPECT_EQ(std::u16string(out, 4), std::u16string(u"abc\0", 4));
  EXPECT_EQ(utf8ToWide("\xF0\x9F\x98\x80", 4, out, 1), 0) << "a pair needs two units";

  EXPECT_EQ(utf8ToWide(nullptr, -1, nullptr, 0), 0);
  EXPECT_EQ(utf8ToWide("abc", 0, nullptr, 0), 0);
  EXPECT_EQ(utf8ToWide("abc", -2, nullptr, 0), 0);
  EXPECT_EQ(utf8ToWide("abc", 3, out, -1), 0);
  EXPECT_EQ(utf8ToWide("abc", 3, nullptr, 4), 0);
}

TEST(PortText, Utf8ToWideMatchesIconvOnValidText) {
  std::mt19937 rng(7);
  const char32_t ranges[][2] = {{0x01, 0x7F}, {0x80, 0x7FF}, {0x800, 0xD7FF}, {0xE000, 0xFFFF}, {0x10000, 0x10FFFF}};
  for (int t = 0; t < 20; ++t) {
    std::u32string text;
    for (int i = 0, n = 1 + static_cast<int>(rng() % 400); i < n; ++i) {
      const auto& r = ranges[rng() % 5];
      text += static_cast<char32_t>(r[0] + rng() % (r[1] - r[0] + 1));
    }
    // Both texts through iconv from the code points.
    auto viaIconv = [&](const char* to) {
      iconv_t cd = iconv_open(to, "UTF-32LE");
      std::string in(reinterpret_cast<const char*>(text.data()), text.size() * 4), out(in.size() + 16, '\0');
      char* ip = in.data();
      char* op = out.data();
      size_t il = in.size(), ol = out.size();
      EXPECT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1));
      iconv_close(cd);
      out.resize(out.size() - ol);
      return out;
    };
    const std::string utf8 = viaIconv("UTF-8");
    const std::string utf16 = viaIconv("UTF-16LE");
    const std::u16string want(reinterpret_cast<const char16_t*>(utf16.data()), utf16.size() / 2);
    EXPECT_EQ(convert(utf8, static_cast<int>(utf8.size())), want);
  }
}

// The converter takes runs of well-formed text (eight ASCII bytes, the codec's run
// steps) beside the per-character steps of the codec's Windows policy. Reference:
// the per-character steps alone. Anomalies are placed at every offset of a mixed
// text and the text is cut at every length, so every run boundary meets each.
TEST(PortText, Utf8ToWideRunsMatchThePerCharacterSteps) {
  namespace uc = zelk::unicode;
  const auto reference = [](const std::string& in) {
    std::u16string out;
    const auto* p = reinterpret_cast<const uc::Byte*>(in.data());
    for (size_t i = 0; i < in.size();) {
      char32_t cp;
      i += uc::decodeUtf8<uc::Windows>(p + i, static_cast<int32_t>(in.size() - i), cp);
      uc::Byte units[4];
      const int32_t n = uc::encodeUtf16<uc::Windows, uc::kNativeBigEndian>(cp, units, 4);
      for (int32_t k = 0; k < n; k += 2) {
        char16_t u;
        std::memcpy(&u, units + k, 2);
        out.push_back(u);
      }
    }
    return out;
  };
  const std::string part = "ab\xC3\xA9" "c\xD0\x96\xD0\xAF" "\xE4\xB8\xAD\xE2\x82\xAC" "d\xF0\x9F\x98\x80"
                           "\xC3\xA9\xF0\x9F\x8C\x8D" "efghijklm\xE4\xB8\xAD" "gh"
                           "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF";
  const std::string mixed = part + "x" + part + "yz" + part;
  const char* const anomalies[] = {
      "", "\x80", "\xC3" "A", "\xED\xA0\x80", "\xC0\x80", "\xE0\x81\x81", "\xF4\x90\x80\x80",
      "\xF8\x88\x80\x80\x80", "\xF0\x9F\x98" "a", "\xC3\xA9\xA9", "\xFF",
  };
  const auto expectSame = [&](const std::string& text, const char* what) {
    if (text.empty()) return;
    EXPECT_EQ(convert(text, static_cast<int>(text.size())), reference(text)) << what << " in " << text.size();
  };
  for (const char* a : anomalies) {
    for (size_t at = 0; at <= mixed.size(); ++at) expectSame(mixed.substr(0, at) + a + mixed.substr(at), a);
    // A zero byte is converted like any other character.
    expectSame(mixed.substr(0, 9) + std::string(1, '\0') + a + mixed.substr(9), "zero");
  }
  for (size_t len = 1; len <= mixed.size(); ++len) expectSame(mixed.substr(0, len), "cut");
}
