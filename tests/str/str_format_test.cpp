// Placeholder filling, number formatting and parsing, and "!{hex}" escapes.
#include <zelkutil/zelkutil.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "str_helpers.h"

namespace {

using test::Str;

constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();

// Reference text of a value in a base: the standard library's own digit writer.
std::string reference(int64_t value, int base) {
  char buf[80];
  auto r = std::to_chars(buf, buf + sizeof buf, value, base);
  return std::string(buf, r.ptr);
}
std::string reference_unsigned(uint64_t value, int base) {
  char buf[80];
  auto r = std::to_chars(buf, buf + sizeof buf, value, base);
  return std::string(buf, r.ptr);
}

std::string from_huge(int64_t value, int32_t base) { return Str(str_from_huge(value, base)).text(); }

// str_to_huge's value and flag together.
struct Parsed {
  int64_t value;
  int32_t flag;
  bool operator==(const Parsed&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Parsed& p) {
  return os << "{" << p.value << ", flag " << p.flag << "}";
}
Parsed to_huge(const std::string& text, int32_t base) {
  Str s(text);
  int32_t flag = -7;
  const int64_t v = str_to_huge(s.get(), &flag, base);
  return {v, flag};
}

// ---- placeholders -------------------------------------------------------------------

struct ArgCase {
  const char* tmpl;
  const char* value;
  int32_t width;
  char fill;
  const char* expected;
};

TEST(StrArg, FillsTheLowestPlaceholderOnly) {
  const ArgCase cases[] = {
      {"a%2b%1c", "X", 0, 0, "a%2bXc"},
      {"a%2bXc", "Y", 0, 0, "aYbXc"},
      {"%1 and %1", "XYZ", 0, 0, "XYZ and XYZ"},
      {"%9 %3-%3 %4", "X", 0, 0, "%9 X-X %4"},
      {"%10", "X", 0, 0, "X0"},          // one digit only
      {"%0%1", "X", 0, 0, "%0X"},        // %0 is no placeholder
      {"%%1", "X", 0, 0, "%%1"},         // the second % is taken by the first
      {"%%%1", "X", 0, 0, "%%X"},
      {"%\xc3\xa9%1", "X", 0, 0, "%\xc3\xa9X"},  // % takes a whole character
      {"100%", "X", 0, 0, "100%"},       // trailing % is text
      {"%1%", "X", 0, 0, "X%"},
      {"abc", "X", 0, 0, "abc"},
      {"", "X", 0, 0, ""},
      {"%1-%1", "%1", 0, 0, "%1-%1"},    // the value is not scanned again
      {"<%1>", "", 0, 0, "<>"},
      {"%1", "\xc3\xa9t\xc3\xa9", 0, 0, "\xc3\xa9t\xc3\xa9"},
  };
  for (const ArgCase& c : cases) {
    Str tmpl(c.tmpl), value(c.value);
    Str result(str_arg_str(tmpl.get(), value.get(), c.width, c.fill));
    EXPECT_EQ(result.text(), c.expected) << "template '" << c.tmpl << "'";
    EXPECT_EQ(tmpl.text(), c.tmpl) << "template changed";
    EXPECT_NE(result.get(), tmpl.get());
  }
}

TEST(StrArg, PadsToTheFieldWidthWithoutCutting) {
  const ArgCase cases[] = {
      {"[%1]", "42", 5, '0', "[00042]"},
      {"[%1]", "42", -5, 0, "[42   ]"},   // fill 0 means a space
      {"[%1]", "42", 5, 0, "[   42]"},
      {"[%1]", "42", -4, '.', "[42..]"},
      {"[%1]", "42", 1, '0', "[42]"},
      {"[%1]", "42", 2, '0', "[42]"},
      {"[%1]", "42", -2, '0', "[42]"},
      {"[%1]", "", 3, '*', "[***]"},
      {"[%1]", "42", 3, '\xe9', "[?42]"},  // the fill is ASCII
      {"[%1]", "\xc3\xa9", 3, '_', "[_\xc3\xa9]"},  // widths count bytes
      {"%1|%1", "a", -2, '-', "a-|a-"},
  };
  for (const ArgCase& c : cases) {
    Str tmpl(c.tmpl), value(c.value);
    Str result(str_arg_str(tmpl.get(), value.get(), c.width, c.fill));
    EXPECT_EQ(result.text(), c.expected) << "width " << c.width << " value '" << c.value << "'";
  }
}

TEST(StrArg, NullArguments) {
  Str value("v");
  EXPECT_EQ(str_arg_str(nullptr, value.get(), 0, 0), nullptr);
  Str tmpl("<%1>");
  EXPECT_EQ(Str(str_arg_str(tmpl.get(), nullptr, 0, 0)).text(), "<>");
  EXPECT_EQ(Str(str_arg_str(tmpl.get(), nullptr, 2, '#')).text(), "<##>");
  Str nullTmpl(str_init());
  EXPECT_EQ(Str(str_arg_str(nullTmpl.get(), value.get(), 0, 0)).text(), "");
}

TEST(StrArg, TypedValues) {
  Str t("(%1)");
  EXPECT_EQ(Str(str_arg_int(t.get(), 255, 4, 16, '0')).text(), "(00ff)");
  EXPECT_EQ(Str(str_arg_int(t.get(), -42, -5, 10, 0)).text(), "(-42  )");
  EXPECT_EQ(Str(str_arg_long(t.get(), -2147483647 - 1, 0, 2, 0)).text(),
            "(-10000000000000000000000000000000)");
  EXPECT_EQ(Str(str_arg_int(t.get(), 7, 0, 99, 0)).text(), "(7)");
  EXPECT_EQ(Str(str_arg_char(t.get(), 'x', 3, '.')).text(), "(..x)");
  EXPECT_EQ(Str(str_arg_char(t.get(), '\xe9', 0, 0)).text(), "(?)");
  EXPECT_EQ(Str(str_arg_double(t.get(), 3.14159, 6, 'f', 2, 0)).text(), "(  3.14)");
  EXPECT_EQ(Str(str_arg_float(t.get(), 0.5f, 0, 'e', 1, 0)).text(), "(5.0e-01)");

  // Chained calls fill the placeholders in order.
  Str tmpl("%2 of %1");
  Str a(str_arg_int(tmpl.get(), 10, 0, 10, 0));
  Str b(str_arg_int(a.get(), 3, 0, 10, 0));
  EXPECT_EQ(a.text(), "%2 of 10");
  EXPECT_EQ(b.text(), "3 of 10");
}

// ---- numbers to text ----------------------------------------------------------------

TEST(StrFromHuge, MostNegativeValueInEveryBase) {
  for (int32_t base = 2; base <= 36; ++base)
    EXPECT_EQ(from_huge(kMin64, base), reference(kMin64, base)) << "base " << base;
  EXPECT_EQ(from_huge(kMin64, 10), "-9223372036854775808");
  EXPECT_EQ(from_huge(kMin64, 16), "-8000000000000000");
  EXPECT_EQ(from_huge(kMin64, 2), "-1" + std::string(63, '0'));
}

TEST(StrFromHuge, FixedCases) {
  struct Case {
    int64_t value;
    int32_t base;
    const char* expected;
  } const cases[] = {
      {255, 16, "ff"}, {255, 1, "255"}, {255, 37, "255"}, {255, -16, "255"},
      {0, 2, "0"},     {0, 36, "0"},    {35, 36, "z"},    {-35, 36, "-z"},
      {kMax64, 10, "9223372036854775807"}, {kMax64, 36, "1y2p0ij32e8e7"},
  };
  for (const Case& c : cases) EXPECT_EQ(from_huge(c.value, c.base), c.expected);
  EXPECT_EQ(Str(str_from_int(-1, 16)).text(), "-1");
  EXPECT_EQ(Str(str_from_long(-2147483647 - 1, 10)).text(), "-2147483648");
}

// Random values of every magnitude, in every base, against the standard library's
// writer and, in the bases printf has, against snprintf; each text parses back.
TEST(StrFromHuge, RandomValuesMatchReferenceAndParseBack) {
  std::mt19937_64 rng(20240601);
  for (int32_t base = 2; base <= 36; ++base) {
    for (int i = 0; i < 300; ++i) {
      const int shift = static_cast<int>(rng() % 64);
      const int64_t value = static_cast<int64_t>(rng()) >> shift;
      const std::string text = from_huge(value, base);
      ASSERT_EQ(text, reference(value, base)) << "base " << base;
      if (base == 8 || base == 10 || base == 16) {
        const uint64_t mag = value < 0 ? 0 - static_cast<uint64_t>(value) : value;
        const char* fmt = base == 8 ? "%s%llo" : base == 10 ? "%s%llu" : "%s%llx";
        char buf[80];
        std::snprintf(buf, sizeof buf, fmt, value < 0 ? "-" : "", static_cast<unsigned long long>(mag));
        ASSERT_EQ(text, buf);
      }
      ASSERT_EQ(to_huge(text, base), (Parsed{value, 1})) << text << " base " << base;
      std::string upper = text;
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      ASSERT_EQ(to_huge(upper, base), (Parsed{value, 1})) << upper << " base " << base;
    }
  }
}

TEST(StrFromDouble, FormatFromLetterAndPrecision) {
  struct Case {
    double value;
    char letter;
    int32_t precision;
    const char* format;  // what printf is given
  } const cases[] = {
      {3.14159, 'f', 2, "%.2f"},   {3.14159, 'x', 2, "%.2f"},  {3.14159, 0, 3, "%.3f"},
      {0.5, 'g', -1, "%g"},        {0.5, 'G', -7, "%G"},       {1234.5678, 'e', 3, "%.3e"},
      {1234.5678, 'E', 0, "%.0E"}, {1e-5, 'g', 10, "%.10g"},   {-2.5, 'F', 15, "%.15F"},
      {1.0 / 3, 'f', 99, "%.99f"}, {1.0 / 3, 'f', 100, "%.99f"}, {1.0 / 3, 'e', 1000, "%.99e"},
      {-1.7976931348623157e308, 'f', 99, "%.99f"},  // the widest text there is
  };
  for (const Case& c : cases) {
    char expected[600];
    std::snprintf(expected, sizeof expected, c.format, c.value);
    EXPECT_EQ(Str(str_from_double(c.value, c.letter, c.precision)).text(), expected)
        << c.letter << " " << c.precision;
  }
  EXPECT_EQ(Str(str_from_double(3.14159, 'f', 2)).text(), "3.14");
  EXPECT_EQ(Str(str_from_double(0.5, 'g', -1)).text(), "0.5");
  EXPECT_EQ(Str(str_from_float(0.1f, 'f', 9)).text(), "0.100000001");  // widened, not rounded
}

// ---- text to numbers ----------------------------------------------------------------

TEST(StrToInt, EdgeCases) {
  struct Case {
    const char* text;
    int32_t base;
    int32_t value;
    int32_t flag;
  } const cases[] = {
      {" 42 ", 10, 42, 1},         {" \t\n42\n\t ", 10, 42, 1}, {"+42", 10, 42, 1},
      {"-0", 10, 0, 1},            {"42x", 10, 0, 0},           {"-", 10, 0, 0},
      {"+", 10, 0, 0},             {"", 10, 0, 0},              {"   ", 10, 0, 0},
      {"4 2", 10, 0, 0},           {"\r42", 10, 0, 0},          {"42\r", 10, 0, 0},
      {"\v42", 10, 0, 0},          {"- 4", 10, 0, 0},           {"--4", 10, 0, 0},
      {"2147483647", 10, 2147483647, 1},  {"2147483648", 10, 0, 0},
      {"-2147483648", 10, -2147483647 - 1, 1}, {"-2147483649", 10, 0, 0},
      {"ff", 16, 255, 1},          {"FF", 16, 255, 1},          {"g", 16, 0, 0},
      {"0x1f", 16, 0, 0},          {"7fffffff", 16, 2147483647, 1}, {"ffffffff", 16, 0, 0},
      {"-80000000", 16, -2147483647 - 1, 1}, {"12", 2, 0, 0},   {"Zz", 36, 1295, 1},
      {"9", 9, 0, 0},              {"8", 9, 8, 1},              {"a", 10, 0, 0},
      {"1", 1, 0, 0},              {"1", 37, 0, 0},             {"1", 0, 0, 0},
      {"99999999999999999999", 10, 0, 0},
  };
  for (const Case& c : cases) {
    Str s(c.text);
    int32_t flag = -7;
    EXPECT_EQ(str_to_int(s.get(), &flag, c.base), c.value) << "'" << c.text << "' base " << c.base;
    EXPECT_EQ(flag, c.flag) << "'" << c.text << "' base " << c.base;
    flag = -7;
    EXPECT_EQ(str_to_long(s.get(), &flag, c.base), c.value);
    EXPECT_EQ(flag, c.flag);
    EXPECT_EQ(str_to_int(s.get(), nullptr, c.base), c.value);  // the flag is optional
  }
  int32_t flag = -7;
  EXPECT_EQ(str_to_int(nullptr, &flag, 10), 0);
  EXPECT_EQ(flag, 0);
  Str nullState(str_init());
  flag = -7;
  EXPECT_EQ(str_to_huge(nullState.get(), &flag, 10), 0);
  EXPECT_EQ(flag, 0);
}

// The exact limits in every base: both ends succeed, one step past either fails,
// and so do values that would wrap around an unsigned accumulator.
TEST(StrToHuge, ExactRangeInEveryBase) {
  const uint64_t two63 = uint64_t{1} << 63;
  for (int32_t base = 2; base <= 36; ++base) {
    SCOPED_TRACE("base " + std::to_string(base));
    EXPECT_EQ(to_huge(reference(kMax64, base), base), (Parsed{kMax64, 1}));
    EXPECT_EQ(to_huge(reference(kMin64, base), base), (Parsed{kMin64, 1}));
    EXPECT_EQ(to_huge("+" + reference(kMax64, base), base), (Parsed{kMax64, 1}));
    EXPECT_EQ(to_huge(" -" + reference_unsigned(two63, base) + "\n", base), (Parsed{kMin64, 1}));
    EXPECT_EQ(to_huge(reference_unsigned(two63, base), base), (Parsed{0, 0}));
    EXPECT_EQ(to_huge("-" + reference_unsigned(two63 + 1, base), base), (Parsed{0, 0}));
    EXPECT_EQ(to_huge(reference_unsigned(UINT64_MAX, base), base), (Parsed{0, 0}));
    EXPECT_EQ(to_huge("-" + reference_unsigned(UINT64_MAX, base), base), (Parsed{0, 0}));
    // base^k for the first k whose power passes 2^64: wraps to a small number in
    // 64 bits unless the limit is checked before every step.
    std::string power = "1";
    for (unsigned __int128 p = 1; p <= UINT64_MAX; p *= static_cast<unsigned>(base)) power += "0";
    EXPECT_EQ(to_huge(power, base), (Parsed{0, 0}));
    EXPECT_EQ(to_huge("00000000000000000000000000000000000000000000000000000000000000000001", base),
              (Parsed{1, 1}));  // leading zeros are no overflow
  }
  EXPECT_EQ(to_huge("9223372036854775807", 10), (Parsed{kMax64, 1}));
  EXPECT_EQ(to_huge("9223372036854775808", 10), (Parsed{0, 0}));
  EXPECT_EQ(to_huge("-9223372036854775808", 10), (Parsed{kMin64, 1}));
  EXPECT_EQ(to_huge("-9223372036854775809", 10), (Parsed{0, 0}));
  EXPECT_EQ(to_huge("-8000000000000000", 16), (Parsed{kMin64, 1}));
  EXPECT_EQ(to_huge("-1" + std::string(63, '0'), 2), (Parsed{kMin64, 1}));
}

// Random digit strings near the overflow length, in every base, against strtoll.
TEST(StrToHuge, RandomDigitStringsMatchStrtoll) {
  std::mt19937_64 rng(77);
  const char* digits = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int32_t base = 2; base <= 36; ++base) {
    const size_t maxLen = reference_unsigned(UINT64_MAX, base).size();
    for (int i = 0; i < 400; ++i) {
      std::string text;
      const unsigned sign = rng() % 3;
      if (sign == 1) text += '-';
      if (sign == 2) text += '+';
      const size_t len = maxLen - 3 + rng() % 5;
      for (size_t k = 0; k < len; ++k) {
        const unsigned d = rng() % base;
        text += d < 10 || rng() % 2 ? digits[d] : digits[d + 26];
      }
      errno = 0;
      char* end = nullptr;
      const long long expected = std::strtoll(text.c_str(), &end, base);
      const bool ok = errno == 0 && *end == '\0';
      ASSERT_EQ(to_huge(text, base), (Parsed{ok ? expected : 0, ok ? 1 : 0})) << text << " base " << base;
    }
  }
}

TEST(StrToDouble, ReadsTheWholeTextWithStrtod) {
  struct Case {
    const char* text;
    double value;
    int32_t flag;
  } const cases[] = {
      {"1.5", 1.5, 1},  {"1.5 ", 1.5, 0}, {" \t2", 2.0, 1}, {"-1e3", -1000.0, 1},
      {"", 0.0, 0},     {"x", 0.0, 0},    {"3x", 3.0, 0},
  };
  for (const Case& c : cases) {
    Str s(c.text);
    int32_t flag = -7;
    EXPECT_EQ(str_to_double(s.get(), &flag), c.value) << "'" << c.text << "'";
    EXPECT_EQ(flag, c.flag) << "'" << c.text << "'";
    flag = -7;
    EXPECT_EQ(str_to_float(s.get(), &flag), static_cast<float>(c.value));
    EXPECT_EQ(flag, c.flag);
  }
  int32_t flag = -7;
  EXPECT_EQ(str_to_double(nullptr, &flag), 0.0);
  EXPECT_EQ(flag, 0);
  Str nullState(str_init());
  EXPECT_EQ(str_to_double(nullState.get(), nullptr), 0.0);
  Str big("-1e300");
  EXPECT_EQ(str_to_float(big.get(), &flag), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(flag, 1);
}

// ---- escapes -------------------------------------------------------------------------

std::string expanded(const char* text) {
  Str s(text);
  EXPECT_EQ(str_expand(s.get()), 1);
  return s.text();
}

TEST(StrExpand, Escapes) {
  struct Case {
    const char* text;
    const char* expected;
  } const cases[] = {
      {"x!{41}y!{42}", "xAyB"},
      {"abc", "abc"},
      {"", ""},
      {"!{41}!{42}", "AB"},
      {"!{e9}", "\xc3\xa9"},
      {"!{E9}", "\xc3\xa9"},
      {"!{1f600}", "\xf0\x9f\x98\x80"},
      {"!{ 41 }", "A"},          // read as str_to_long reads it
      {"!{-40}", "?"},           // no code point
      {"!{200000}", "?"},
      {"!{!{41}}", "!{A}"},      // the last opener before the first closer
      {"}!{41}", "}A"},
      {"!{41", "!{41"},          // no closer
      {"!41}", "!41}"},
      {"!{zz}b", "!{zz}b"},      // a body that is no number stays as written
      {"a!{}b", "a!{}b"},
      {"a!{0}b", "a!{0}b"},      // the character 0 cannot be held
      {"!{100000000}x", "!{100000000}x"},  // beyond 32 bits
      {"!{21}{41}", "!{41}"},    // an expanded character starts nothing
  };
  for (const Case& c : cases) EXPECT_EQ(expanded(c.text), c.expected) << "'" << c.text << "'";

  Str nullState(str_init());
  EXPECT_EQ(str_expand(nullState.get()), 1);
  EXPECT_EQ(str_null(nullState.get()), 1);
  EXPECT_EQ(str_expand(nullptr), 0);
}

std::string collapsed(const std::string& text, const char* set) {
  Str s(text), separators(set);
  EXPECT_EQ(str_collapse(s.get(), separators.get()), 1);
  return s.text();
}

TEST(StrCollapse, WritesEachSeparatorAndEveryOpenerAsEscapes) {
  struct Case {
    const char* text;
    const char* set;
    const char* expected;
  } const cases[] = {
      {"a,b", ",", "a!{2c}b"},
      {"a,;b,", ",;", "a!{2c}!{3b}b!{2c}"},  // a run keeps every byte
      {",,", ",", "!{2c}!{2c}"},
      {"abc", ",", "abc"},
      {"", ",", ""},
      {"!{41}", "", "!{21}{41}"},          // an existing opener is escaped
      {"!{41}", ",", "!{21}{41}"},
      {"a!b!", "", "a!b!"},                // a lone "!" is text
      {"!{", "{", "!{21}!{7b}"},
      {"x}", "}", "x!{7d}"},
      {"a!", "!", "a!{21}"},
      {"\xc3\xa9", "\xc3\xa9", "!{-3d}!{-57}"},  // signed bytes
  };
  for (const Case& c : cases)
    EXPECT_EQ(collapsed(c.text, c.set), c.expected) << "'" << c.text << "' set '" << c.set << "'";

  Str s("a,b");
  EXPECT_EQ(str_collapse(s.get(), nullptr), 1);
  EXPECT_EQ(s.text(), "a,b");
  EXPECT_EQ(str_collapse(nullptr, s.get()), 0);
  Str nullState(str_init());
  EXPECT_EQ(str_collapse(nullState.get(), s.get()), 1);
  EXPECT_EQ(str_null(nullState.get()), 1);
  // A separator byte of 0x80 or more names no code point and does not come back.
  Str multi("\xc3\xa9");
  Str set("\xc3\xa9");
  str_collapse(multi.get(), set.get());
  str_expand(multi.get());
  EXPECT_EQ(multi.text(), "??");
}

// Property: for random texts (rich in "!", "{", "}", hex digits and multi-byte
// characters) and random sets of ASCII bytes, expanding the collapsed text gives
// the original back, and where the set shares no byte with the escape form the
// collapsed text holds no separator at all.
TEST(StrCollapse, ExpandRestoresAnyTextForAnyAsciiSet) {
  std::mt19937 rng(4242);
  const char* pieces[] = {"!", "{", "}", "!{", "}!", "0", "4", "a", "f", "-", " ", ",", ";", "%1",
                          "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "!{41}", "!{zz}", "!{0}"};
  const std::string escapeBytes = "!{}-0123456789abcdef";
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int parts = static_cast<int>(rng() % 24);
    for (int k = 0; k < parts; ++k) {
      if (rng() % 4 == 0) text += static_cast<char>(1 + rng() % 127);
      else text += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
    }
    std::string set;
    const int setSize = static_cast<int>(rng() % 6);
    for (int k = 0; k < setSize; ++k)
      set += rng() % 2 ? escapeBytes[rng() % escapeBytes.size()] : static_cast<char>(1 + rng() % 127);

    Str s(text), separators(set);
    ASSERT_EQ(str_collapse(s.get(), separators.get()), 1);
    const std::string once = s.text();
    if (set.find_first_of(escapeBytes) == std::string::npos) {
      ASSERT_EQ(once.find_first_of(set), std::string::npos) << "'" << once << "' set '" << set << "'";
    }
    ASSERT_EQ(str_expand(s.get()), 1);
    ASSERT_EQ(s.text(), text) << "collapsed '" << once << "' set '" << set << "'";
  }
}

}  // namespace
