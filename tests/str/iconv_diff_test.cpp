// Conversions compared with glibc iconv: on valid text every pair of the six
// encodings gives what iconv gives, with the sizes the size walk promises. Where
// our codecs are deliberately lenient or replace characters, iconv refuses the
// input and the cases below show what we write instead.
#include <gtest/gtest.h>
#include <iconv.h>
#include <zelkutil/zelkutil.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

struct Encoding {
  int32_t id;
  const char* iconvName;
  int32_t term;
};

// iconv's "UTF-16" writes a mark and machine order, as STR_UTF16 does; STR_UTF32
// is machine order.
constexpr bool kLittle = std::endian::native == std::endian::little;
const Encoding kEncodings[] = {
    {STR_ASCII, "ASCII", 1},       {STR_UTF8, "UTF-8", 1},       {STR_UTF16, "UTF-16", 2},
    {STR_UTF16BE, "UTF-16BE", 2},  {STR_UTF16LE, "UTF-16LE", 2}, {STR_UTF32, kLittle ? "UTF-32LE" : "UTF-32BE", 4},
};
const char* const kCodePoints = kLittle ? "UTF-32LE" : "UTF-32BE";

std::optional<std::string> viaIconv(const std::string& in, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(in.size() * 4 + 16, '\0');
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char* op = out.data();
  size_t ol = out.size();
  const size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return std::nullopt;
  out.resize(out.size() - ol);
  return out;
}

std::string codePoints(const std::u32string& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 4);
}

bool isAscii(const std::u32string& text) {
  for (char32_t c : text)
    if (c >= 0x80) return false;
  return true;
}

std::vector<std::u32string> texts() {
  std::vector<std::u32string> all = {
      U"A",
      U"\x7F\x80\u07FF\u0800\uFFFF\U00010000\U0010FFFF",
      U"\U0010FFFF\uFFFF\x80\x7F\U00010000\u0800\u07FF",
      U"\x01\x7F plain ASCII text of some length, past one eight-unit step\x7F",
      U"Съешь же ещё этих мягких французских булок",
      U"我能吞下玻璃而不伤身体 😀🚀 Voilà l'été",
  };
  std::mt19937 rng(20240601);
  const char32_t ranges[][2] = {{0x01, 0x7F}, {0x80, 0x7FF}, {0x800, 0xD7FF}, {0xE000, 0xFFFF}, {0x10000, 0x10FFFF}};
  for (int t = 0; t < 24; ++t) {
    std::u32string text;
    const int n = 1 + static_cast<int>(rng() % 300);
    const bool asciiOnly = t % 4 == 0;
    for (int i = 0; i < n; ++i) {
      const auto& r = ranges[asciiOnly ? 0 : rng() % 5];
      text += static_cast<char32_t>(r[0] + rng() % (r[1] - r[0] + 1));
    }
    all.push_back(text);
  }
  return all;
}

}  // namespace

TEST(IconvDiff, EveryPairMatchesIconvOnValidText) {
  for (const std::u32string& text : texts()) {
    for (const Encoding& from : kEncodings) {
      for (const Encoding& to : kEncodings) {
        if ((from.id == STR_ASCII || to.id == STR_ASCII) && !isAscii(text)) continue;
        SCOPED_TRACE(std::string(from.iconvName) + " -> " + to.iconvName + ", " + std::to_string(text.size()) +
                     " characters");
        auto src = viaIconv(codePoints(text), kCodePoints, from.iconvName);
        auto want = viaIconv(codePoints(text), kCodePoints, to.iconvName);
        ASSERT_TRUE(src && want);
        src->append(from.term, '\0');  // as a string's buffer is read out: with its terminator
        want->append(to.term, '\0');

        const auto len = static_cast<int32_t>(src->size());
        const int32_t need = str_encoding_requires_bytes(src->data(), len, from.id, to.id);
        ASSERT_GE(need, static_cast<int32_t>(want->size()));
        const int32_t nativeOrder = kLittle ? STR_UTF16LE : STR_UTF16BE;
        if (from.id == to.id || (from.id == STR_UTF16 && to.id == nativeOrder)) {
          // Equal encodings (once the mark is off) are sized as a copy: length + 1.
          EXPECT_EQ(need, len - (from.id == to.id ? 0 : 2) + 1);
        } else if (to.id != STR_ASCII) {
          // Exact, plus the slack of the source's terminator (which holds the mark for STR_UTF16).
          EXPECT_EQ(need, static_cast<int32_t>(want->size()) + (to.id == STR_UTF16 ? 0 : to.term));
        }
        std::string out(need, '\x55');
        ASSERT_EQ(str_encode(src->data(), len, from.id, out.data(), need, to.id), 1);
        EXPECT_EQ(out.substr(0, want->size()), *want);
      }
    }
  }
}

TEST(IconvDiff, WhereOurCodecsDeliberatelyDiffer) {
  struct Case {
    const char* what;
    int32_t from;
    std::string src;
    int32_t to;
    std::string ours;  // iconv refuses the source
  };
  const Case cases[] = {
      {"overlong UTF-8 is accepted", STR_UTF8, "\xC1\x81", STR_UTF16LE, std::string("A\0\0\0", 4)},
      {"a stray continuation byte is its own value", STR_UTF8, "\xA9", STR_UTF16LE, std::string("\xA9\0\0\0", 4)},
      {"non-ASCII to ASCII is ?", STR_UTF8, "\xC3\xA9", STR_ASCII, std::string("?\0", 2)},
      {"ASCII high byte is ?", STR_ASCII, "\xE9", STR_UTF8, std::string("?\0", 2)},
      {"same encoding: copied without validation", STR_UTF8, "\xFF", STR_UTF8, std::string("\xFF\0", 2)},
      {"a surrogate value is written to UTF-8", STR_UTF32, std::string("\x00\xD8\x00\x00", 4), STR_UTF8,
       std::string("\xED\xA0\x80\0", 4)},
      {"above U+10FFFF is ?", STR_UTF32, std::string("\x00\x00\x11\x00", 4), STR_UTF16LE, std::string("?\0\0\0", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const char* fromName = kEncodings[c.from].iconvName;
    const char* toName = kEncodings[c.to].iconvName;
    EXPECT_FALSE(viaIconv(c.src, fromName, toName).has_value()) << "iconv accepted it";
    const auto len = static_cast<int32_t>(c.src.size());
    const int32_t need = str_encoding_requires_bytes(c.src.data(), len, c.from, c.to);
    ASSERT_GE(need, static_cast<int32_t>(c.ours.size()));
    std::string out(need, '\x55');
    ASSERT_EQ(str_encode(c.src.data(), len, c.from, out.data(), need, c.to), 1);
    EXPECT_EQ(out.substr(0, c.ours.size()), c.ours);
  }
}
