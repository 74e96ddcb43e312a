// Text encodings: sizes and conversions between the six encodings, the "?"
// replacements, the lenient UTF-8 reading, failures, and the length functions.
#include <gtest/gtest.h>
#include <zelkutil/zelkutil.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string operator""_b(const char* s, size_t n) { return std::string(s, n); }

std::string hex(const std::string& s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

std::string u32(std::initializer_list<uint32_t> units) {
  std::string s(units.size() * 4, '\0');
  std::memcpy(s.data(), std::data(units), s.size());
  return s;
}

struct Conversion {
  const char* what;
  int32_t from;
  std::string src;
  int32_t to;
  int32_t need;     // str_encoding_requires_bytes
  bool ok;          // str_encode into exactly `need` bytes
  std::string out;  // what it writes (a prefix of the output when !ok)
};

}  // namespace

TEST(Encoding, ConvertsAndSizesAsDocumented) {
  const Conversion cases[] = {
      {"UTF-8 with terminator to UTF-16LE", STR_UTF8, "abc\0"_b, STR_UTF16LE, 10, true, "a\0b\0c\0\0\0"_b},
      {"UTF-16 output carries a mark", STR_UTF8, "A\0"_b, STR_UTF16, 6, true, "\xFF\xFE" "A\0\0\0"_b},
      {"same encoding: length + 1", STR_UTF8, "abc", STR_UTF8, 4, true, "abc\0"_b},
      {"UTF-16BE pair", STR_UTF16BE, "\xD8\x3D\xDE\x00"_b, STR_UTF8, 5, true, "\xF0\x9F\x98\x80\0"_b},
      {"UTF-16LE pair", STR_UTF16LE, "\x3D\xD8\x00\xDE"_b, STR_UTF8, 5, true, "\xF0\x9F\x98\x80\0"_b},
      {"UTF-16 with FE FF", STR_UTF16, "\xFE\xFF\x00" "A\0\0"_b, STR_UTF8, 3, true, "A\0"_b},
      {"UTF-16 with FF FE", STR_UTF16, "\xFF\xFE" "A\0\0\0"_b, STR_UTF8, 3, true, "A\0"_b},
      {"UTF-16 without mark is machine order", STR_UTF16, "A\0\0\0"_b, STR_UTF8, 3, true, "A\0"_b},
      {"a mark alone is an empty text", STR_UTF16, "\xFF\xFE"_b, STR_UTF8, 1, true, "\0"_b},
      {"above U+10FFFF to UTF-8 is ?", STR_UTF32, u32({0x110000}), STR_UTF8, 2, true, "?\0"_b},
      {"0x1FFFFF to UTF-8 is ?, one byte", STR_UTF32, u32({0x1FFFFF, 0x41}), STR_UTF8, 3, true, "?A\0"_b},
      {"above U+10FFFF to UTF-16 is ?", STR_UTF32, u32({0x110000}), STR_UTF16LE, 4, true, "?\0\0\0"_b},
      {"surrogate value to UTF-8", STR_UTF32, u32({0xD800}), STR_UTF8, 4, true, "\xED\xA0\x80\0"_b},
      {"surrogate value to UTF-16 fails", STR_UTF32, u32({0xD800}), STR_UTF16LE, 2, false, ""},
      {"non-ASCII to ASCII is ?", STR_UTF8, "\xC3\xA9", STR_ASCII, 3, true, "?\0"_b},
      {"ASCII high byte to UTF-8 is ?", STR_ASCII, "\xE9", STR_UTF8, 2, true, "?\0"_b},
      {"ASCII high byte to UTF-32 is sign-extended", STR_ASCII, "\xE9", STR_UTF32, 8, true, u32({0xFFFFFFE9, 0})},
      {"stray continuation byte is its own value", STR_UTF8, "\xA9", STR_UTF16LE, 4, true, "\xA9\0\0\0"_b},
      {"overlong form accepted", STR_UTF8, "\xC1\x81", STR_UTF16LE, 4, true, "A\0\0\0"_b},
      {"overlong zero ends the text", STR_UTF8, "a\xC0\x80" "b", STR_UTF16LE, 6, true, "a\0\0\0"_b},
      {"five-byte lead: value unchecked", STR_UTF8, "\xF8\x88\x80\x80\x80", STR_UTF32, 8, true, u32({0x05F7DF80, 0})},
      {"six-byte lead to UTF-16 is ?", STR_UTF8, "\xFC\x84\x80\x80\x80\x80", STR_UTF16LE, 4, true, "?\0\0\0"_b},
      {"a terminator inside a sequence ends the text", STR_UTF8, "h\xC3\0llo\0"_b, STR_UTF16LE, 8, true,
       "h\0?\0\0\0"_b},
      {"cut-off UTF-8 sequence fails", STR_UTF8, "\xE2\x82", STR_UTF16LE, 0, false, ""},
      {"lone low surrogate fails", STR_UTF16LE, "\x00\xDC"_b, STR_UTF8, 0, false, ""},
      {"high surrogate without low fails", STR_UTF16LE, "\x3D\xD8" "A\0"_b, STR_UTF8, 0, false, ""},
      {"cut-off UTF-16 unit fails", STR_UTF16LE, "A\0B"_b, STR_UTF8, 0, false, ""},
      {"cut-off UTF-32 unit fails", STR_UTF32, "A\0\0\0B"_b, STR_UTF8, 0, false, ""},
      {"a zero in the ASCII run stops the walk", STR_UTF8, "abcdefgh\0ijklmnopq"_b, STR_UTF16LE, 20, true,
       "a\0b\0c\0d\0e\0f\0g\0h\0\0\0"_b},
      {"run and tail", STR_UTF8, "abcdefghijk\xC3\xA9\0"_b, STR_UTF32, 4 * 14, true,
       u32({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 0xE9, 0})},
      {"UTF-16BE run to UTF-8", STR_UTF16BE, "\0a\0b\0c\0d\0e\0f\0g\0h\0i\x04\x16\0\0"_b, STR_UTF8, 13, true,
       "abcdefghi\xD0\x96\0"_b},
      {"same encoding copies unchecked", STR_UTF8, "\xFF\xFE", STR_UTF8, 3, true, "\xFF\xFE\0"_b},
      // Without the source's terminator the mark is still counted: room for mark,
      // text and terminator.
      {"UTF-16 from a source without terminator", STR_UTF8, "AB", STR_UTF16, 8, true, "\xFF\xFE" "A\0B\0\0\0"_b},
      {"UTF-16 of an empty source has no mark", STR_UTF8, "", STR_UTF16, 2, true, "\0\0"_b},
  };
  for (const Conversion& c : cases) {
    SCOPED_TRACE(c.what);
    const auto len = static_cast<int32_t>(c.src.size());
    EXPECT_EQ(str_encoding_requires_bytes(c.src.data(), len, c.from, c.to), c.need);
    std::string out(c.need + 8, '\x55');
    EXPECT_EQ(str_encode(c.src.data(), len, c.from, out.data(), c.need, c.to), c.ok ? 1 : 0);
    EXPECT_EQ(hex(out.substr(0, c.out.size())), hex(c.out));
    if (c.ok) EXPECT_EQ(out[c.need], '\x55') << "wrote past the size";
  }
}

TEST(Encoding, AsciiTargetSizeBoundsTheSourceLength) {
  struct Case { int32_t from; std::string src; int32_t need; };
  const Case cases[] = {
      {STR_UTF8, "abc\0"_b, 4},            // (bytes + 1) x 1
      {STR_UTF16LE, "a\0b\0\0\0"_b, 10},   // (bytes + 1) x 2
      {STR_UTF16, "\xFF\xFE" "a\0\0\0"_b, 6},  // the mark is not counted
      {STR_UTF32, u32({'a', 'b'}), 36},    // (source length + 1) x 4
      {STR_UTF8, "abcd", 5},               // no terminator: the length stops at the source's end
  };
  for (const Case& c : cases) {
    // A heap copy without slack, so that a read past the source is caught.
    std::vector<char> src(c.src.begin(), c.src.end());
    EXPECT_EQ(str_encoding_requires_bytes(src.data(), static_cast<int32_t>(src.size()), c.from, STR_ASCII), c.need)
        << hex(c.src);
  }
}

TEST(Encoding, RefusesInvalidArguments) {
  char out[16];
  for (int32_t bad : {-1, 6, 100}) {
    EXPECT_EQ(str_encoding_requires_bytes("a", 1, bad, STR_UTF8), 0);
    EXPECT_EQ(str_encoding_requires_bytes("a", 1, STR_UTF8, bad), 0);
    EXPECT_EQ(str_encode("a", 1, bad, out, sizeof out, STR_UTF8), 0);
    EXPECT_EQ(str_encode("a", 1, STR_UTF8, out, sizeof out, bad), 0);
  }
  EXPECT_EQ(str_encoding_requires_bytes("a", -1, STR_UTF8, STR_UTF16LE), 0);
  EXPECT_EQ(str_encoding_requires_bytes(nullptr, 3, STR_UTF8, STR_UTF16LE), 0);
  EXPECT_EQ(str_encode(nullptr, 3, STR_UTF8, out, sizeof out, STR_UTF8), 0);
  EXPECT_EQ(str_encode("abc", 3, STR_UTF8, nullptr, 8, STR_UTF16LE), 0);
  // An empty source is a valid empty text, also without a buffer.
  EXPECT_EQ(str_encoding_requires_bytes(nullptr, 0, STR_UTF8, STR_UTF16LE), 2);
  EXPECT_EQ(str_encode(nullptr, 0, STR_UTF8, out, 2, STR_UTF16LE), 1);
  EXPECT_EQ(out[0] | out[1], 0);
}

TEST(Encoding, OutputTooSmallLeavesAnUnterminatedPrefix) {
  const std::string src = "abcdefghijklmnopqrst";  // long enough for the eight-unit steps
  struct Case { int32_t from, to; std::string source; int32_t size; std::string prefix; };
  const Case cases[] = {
      {STR_UTF8, STR_UTF16LE, src, 10, "a\0b\0c\0d\0e\0"_b},
      {STR_UTF8, STR_UTF32, src, 12, u32({'a', 'b', 'c'})},
      {STR_ASCII, STR_UTF8, src, 19, src.substr(0, 19)},
      {STR_UTF8, STR_UTF8, src, 19, src.substr(0, 19)},  // copies what fits, reports success
      {STR_UTF8, STR_UTF16LE, "\xC3\xA9\xC3\xA9", 3, "\xE9\0"_b},
  };
  for (const Case& c : cases) {
    std::string out(c.size + 4, '\x55');
    const int32_t ok = str_encode(c.source.data(), static_cast<int32_t>(c.source.size()), c.from, out.data(), c.size, c.to);
    EXPECT_EQ(ok, c.from == c.to ? 1 : 0) << c.from << "->" << c.to;
    EXPECT_EQ(hex(out.substr(0, c.prefix.size())), hex(c.prefix));
    EXPECT_EQ(out[c.size], '\x55') << "wrote past the size";
  }
  // A source without terminator that fills the output exactly succeeds, unterminated.
  char out[3];
  EXPECT_EQ(str_encode("abc", 3, STR_ASCII, out, 3, STR_UTF8), 1);
  EXPECT_EQ(std::string(out, 3), "abc");
}

TEST(Encoding, LengthFunctions) {
  EXPECT_EQ(str_utf8_len(nullptr), 0);
  EXPECT_EQ(str_utf8_len("h\xC3\xA9llo"), 6);
  EXPECT_EQ(str_utf8_len("h\xE2\x82"), 3);  // a hop never steps over the terminator
  EXPECT_EQ(str_utf8_len("\xFC"), 1);

  struct Case16 { std::string text; int32_t mark, le, be; };
  const Case16 cases[] = {
      {"\xFF\xFE" "A\0\0\0"_b, 2, 4, 4},
      {"\xFE\xFF\0A\0\0"_b, 2, 4, 4},
      {"A\0B\0\0\0"_b, 4, 4, 4},
      // Exact count: a surrogate pair is 4 bytes.
      {"\x3D\xD8\x00\xDE\0\0"_b, 4, 4, 4},
      {"\0\0"_b, 0, 0, 0},
  };
  for (const Case16& c : cases) {
    EXPECT_EQ(str_utf16_len(c.text.data()), c.mark) << hex(c.text);
    EXPECT_EQ(str_utf16le_len(c.text.data()), c.le) << hex(c.text);
    EXPECT_EQ(str_utf16be_len(c.text.data()), c.be) << hex(c.text);
  }
  EXPECT_EQ(str_utf16_len(nullptr) | str_utf16le_len(nullptr) | str_utf16be_len(nullptr), 0);

  const uint32_t units[] = {0x61, 0x62, 0};
  EXPECT_EQ(str_utf32_len(units), 2);
  EXPECT_EQ(str_utf32_len(nullptr), 0);
}

// Reading a string out: the "?" replacements of the lenient rules are whole
// conversions and are handed out; a text that stops converting before its end (a
// surrogate value into UTF-16, a long form of U+0000 in any target but UTF-8) is
// refused whole, never handed out as the part before that place.
TEST(Encoding, ReadOutsHoldTheWholeTextOrFail) {
  struct Case {
    const char* what;
    std::string text;
    int32_t encoding;
    std::string out;  // without the terminator; "" with ok false: refused
    bool ok;
  };
  const Case cases[] = {
      {"\"?\" for a five-byte lead, ASCII", "a\xF8\x88\x80\x80\x80" "b", STR_ASCII, "a?b", true},
      {"\"?\" for a five-byte lead, UTF-16LE", "a\xF8\x88\x80\x80\x80" "b", STR_UTF16LE, "a\0?\0b\0"_b, true},
      {"\"?\" for a character ASCII lacks", "a\xC3\xA9" "b", STR_ASCII, "a?b", true},
      {"\"?\" for a sequence cut by the end", "ab\xE2\x82", STR_UTF16BE, "\0a\0b\0?"_b, true},
      {"surrogate value, UTF-16LE", "a\xED\xA0\x80" "b", STR_UTF16LE, "", false},
      {"surrogate value, UTF-16BE", "a\xED\xA0\x80" "b", STR_UTF16BE, "", false},
      {"surrogate value, UTF-16 with mark", "a\xED\xA0\x80" "b", STR_UTF16, "", false},
      {"surrogate value, UTF-32", "a\xED\xA0\x80" "b", STR_UTF32, u32({0x61, 0xD800, 0x62}), true},
      {"surrogate value, UTF-8 (copied)", "a\xED\xA0\x80" "b", STR_UTF8, "a\xED\xA0\x80" "b", true},
      {"long zero C0 80, ASCII", "ab\xC0\x80" "cd", STR_ASCII, "", false},
      {"long zero C1 40, UTF-16LE", "ab\xC1\x40" "cd", STR_UTF16LE, "", false},
      {"long zero E0 80 80, UTF-32", "ab\xE0\x80\x80" "cd", STR_UTF32, "", false},
      {"long zero at the start, UTF-16 with mark", "\xC0\x80" "cd", STR_UTF16, "", false},
      {"long zero, UTF-8 (copied)", "ab\xC0\x80" "cd", STR_UTF8, "ab\xC0\x80" "cd", true},
  };
  const auto termOf = [](int32_t e) { return e == STR_UTF32 ? 4 : e == STR_ASCII || e == STR_UTF8 ? 1 : 2; };
  for (const Case& c : cases) {
    str_t* s = str_from_utf8(c.text.c_str());
    ASSERT_NE(s, nullptr);
    const size_t term = size_t(termOf(c.encoding));
    std::string want = c.out;
    if (c.encoding == STR_UTF16) want.insert(0, "\xFF\xFE");  // the mark, machine order
    want.append(term, '\0');

    void* block = str_alloc(s, c.encoding);
    if (c.ok) {
      ASSERT_NE(block, nullptr) << c.what;
      EXPECT_EQ(hex(std::string(static_cast<const char*>(block), want.size())), hex(want)) << c.what;
    } else {
      EXPECT_EQ(block, nullptr) << c.what;
    }
    memory_free(block);

    std::vector<char> out(64, '\x5A');
    const int32_t got = str_get(s, out.data(), int32_t(out.size()), c.encoding);
    if (c.ok) {
      EXPECT_GT(got, 0) << c.what;
      EXPECT_EQ(hex(std::string(out.data(), want.size())), hex(want)) << c.what;
    } else {
      EXPECT_EQ(got, 0) << c.what;
      EXPECT_EQ(std::string(out.data(), term), std::string(term, '\0')) << c.what << ": left empty";
    }

    if (c.encoding == STR_ASCII || c.encoding == STR_UTF8) {
      char buf[64];
      int32_t size = sizeof buf;
      std::memset(buf, 0x5A, sizeof buf);
      const int32_t n = c.encoding == STR_ASCII ? str_cstr(s, buf, &size) : int32_t(std::strlen(str_utf8_cstrn(s, buf, size)));
      EXPECT_EQ(std::string(buf), c.ok ? c.out : "") << c.what;
      if (c.encoding == STR_ASCII) EXPECT_EQ(n > 0, c.ok) << c.what;
    }
    str_uninit(s);
  }
}
