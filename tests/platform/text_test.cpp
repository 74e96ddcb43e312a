// The UTF-8 to wide conversion of the port, as MultiByteToWideChar(CP_UTF8, 0)
// behaves: well-formed text exactly, one U+FFFD per maximal ill-formed subpart,
// size queries, and refusal of bad arguments and short outputs.
#include <gtest/gtest.h>

#include <iconv.h>

#include <random>
#include <string>
#include <vector>

#include "platform/port_text.h"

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
