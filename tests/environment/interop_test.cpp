// Interop conversions and the version exports.
#include <zelkutil/ZelkUtil.h>
#include <zelkutil/flat/memory.h>

#include <climits>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "env_fixture.h"

namespace {
std::string text(const TStr& s) { return s.isEmpty() ? std::string() : std::string(s.toUtf8()); }
}  // namespace

TEST(Interop, ZelkStringToTStr) {
  char16_t abc[] = u"abc";
  struct Case {
    char16_t* p;
    int32_t length;
    bool result;
    const char* out;
  };
  char16_t withZero[] = {u'a', 0, u'b', 0};
  const Case cases[] = {
      {abc, -1, true, "abc"}, {abc, 2, true, "ab"},   {abc, 3, true, "abc"},
      {abc, 0, true, ""},     {abc, -2, false, ""},   {nullptr, -1, true, ""},
      {withZero, 3, true, "a"},  // a zero unit ends the text
      {nullptr, 2, false, ""},    // a count without text is refused
  };
  for (const Case& c : cases) {
    TStr out("previous");
    const zelkSTRING in{c.p, c.length};
    EXPECT_EQ(ZelkUtil::zelkSTRINGToTStr(&in, out), c.result) << c.length;
    EXPECT_EQ(text(out), c.out) << c.length;
  }
  TStr untouched("kept");
  EXPECT_FALSE(ZelkUtil::zelkSTRINGToTStr(nullptr, untouched));
  EXPECT_EQ(text(untouched), "kept");
  // An unpaired surrogate does not convert: refused, not shortened.
  char16_t lone[] = {u'a', 0xD800, u'b', 0};
  const zelkSTRING bad{lone, -1};
  TStr out;
  EXPECT_FALSE(ZelkUtil::zelkSTRINGToTStr(&bad, out));
  EXPECT_EQ(text(out), "");
}

TEST(Interop, TStrToZelkString) {
  const struct {
    TStr in;
    bool terminated;
    int32_t length;
    std::u16string text;
  } cases[] = {
      {TStr("abc"), false, 3, u"abc"},
      {TStr("abc"), true, -1, u"abc"},
      {TStr("d\xC3\xA9j\xC3\xA0"), false, 4, u"d\u00e9j\u00e0"},
      {TStr("\xF0\x9F\x98\x80"), false, 2, u"\U0001F600"},
      {TStr(""), false, 0, u""},
  };
  for (const auto& c : cases) {
    zelkSTRING rec{nullptr, 99};
    ASSERT_TRUE(ZelkUtil::TStrTozelkSTRING(c.in, &rec, c.terminated));
    EXPECT_EQ(rec.nLength, c.length);
    ASSERT_NE(rec.pText, nullptr);
    EXPECT_EQ(std::u16string(rec.pText), c.text);
    memory_free(rec.pText);
  }
  // A string without text: length 0, and a block holding the zero unit if the
  // string module hands one out.
  for (const TStr& none : {TStr::null, TStr()}) {
    zelkSTRING rec{nullptr, 99};
    ASSERT_TRUE(ZelkUtil::TStrTozelkSTRING(none, &rec, false));
    EXPECT_EQ(rec.nLength, 0);
    if (rec.pText != nullptr) EXPECT_EQ(rec.pText[0], 0);
    memory_free(rec.pText);
  }
  EXPECT_FALSE(ZelkUtil::TStrTozelkSTRING(TStr("abc"), nullptr, false));
}

TEST(Interop, CountsOfUnitsAndBytes) {
  EXPECT_EQ(ZelkUtil::getNumChars(nullptr), 0);
  EXPECT_EQ(ZelkUtil::getNumChars(u""), 0);
  EXPECT_EQ(ZelkUtil::getNumChars(u"abc"), 4);
  std::vector<char16_t> huge(2000000, u'x');
  EXPECT_EQ(ZelkUtil::getNumChars(huge.data()), 1048576);
  huge[1048575] = 0;  // the zero unit as the last one counted
  EXPECT_EQ(ZelkUtil::getNumChars(huge.data()), 1048576);
  huge[1048575] = u'x';
  huge[1048574] = 0;
  EXPECT_EQ(ZelkUtil::getNumChars(huge.data()), 1048575);
  EXPECT_EQ(ZelkUtil::getNumBytes(u"abc", -1), 8);
  EXPECT_EQ(ZelkUtil::getNumBytes(u"abc", 2), 4);
  EXPECT_EQ(ZelkUtil::getNumBytes(u"abc", 0), 0);
  EXPECT_EQ(ZelkUtil::getNumBytes(u"abc", -5), 0);
  EXPECT_EQ(ZelkUtil::getNumBytes(u"", 5), 0);
  EXPECT_EQ(ZelkUtil::getNumBytes(nullptr, 5), 0);
  // Both sides of the largest count whose size fits an int; the text is not
  // read past its first unit for a given count.
  EXPECT_EQ(ZelkUtil::getNumBytes(u"abc", 1073741823), 2147483646);
  EXPECT_EQ(ZelkUtil::getNumBytes(u"abc", 1073741824), 0);
  EXPECT_EQ(ZelkUtil::getNumBytes(u"abc", INT_MAX), 0);
}

TEST(Interop, MultiByteProtocol) {
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "C");
  int size = 0;
  EXPECT_TRUE(ZelkUtil::makeMultiByteString(TStr("abc"), nullptr, size));
  EXPECT_EQ(size, 4);
  char out[8] = "xxxxxxx";
  size = 4;
  EXPECT_TRUE(ZelkUtil::makeMultiByteString(TStr("abc"), out, size));
  EXPECT_EQ(size, 4);
  EXPECT_STREQ(out, "abc");
  size = 3;  // too small: true with a size of 0
  EXPECT_TRUE(ZelkUtil::makeMultiByteString(TStr("abc"), out, size));
  EXPECT_EQ(size, 0);
  size = 0;
  EXPECT_FALSE(ZelkUtil::makeMultiByteString(TStr("abc"), out, size));
  size = -3;
  EXPECT_FALSE(ZelkUtil::makeMultiByteString(TStr("abc"), out, size));
  EXPECT_EQ(size, 0);
  size = 7;
  EXPECT_FALSE(ZelkUtil::makeMultiByteString(TStr(""), out, size));
  EXPECT_EQ(size, 0);
  size = 7;
  EXPECT_FALSE(ZelkUtil::makeMultiByteString(TStr::null, nullptr, size));
  EXPECT_EQ(size, 0);
  // A character the code page lacks becomes "?".
  size = 8;
  EXPECT_TRUE(ZelkUtil::makeMultiByteString(TStr("caf\xC3\xA9"), out, size));
  EXPECT_EQ(size, 5);
  EXPECT_STREQ(out, "caf?");
  std::setlocale(LC_CTYPE, saved.c_str());
}

TEST(Version, Exports) {
  EXPECT_STREQ(zelkUtilVersionString(), "10.0.34.0");
  EXPECT_STREQ(zelkUtilVersionModifierString(), "a");
  EXPECT_STREQ(zelkUtilFrameworkVersionString(), "10a");
  EXPECT_STREQ(zelkUtilBuildInformation(), "\n");
  EXPECT_EQ(zelkUtilVersionString(), zelkUtilVersionString());  // static storage
}
