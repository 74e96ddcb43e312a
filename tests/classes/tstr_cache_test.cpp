// TStr's encoded views: their contents, the single cache slot, and exactly which
// members drop the cached view and which keep it.
#include <gtest/gtest.h>
#include <zelkutil/TPath.h>
#include <zelkutil/TStr.h>
#include <zelkutil/zelkutil.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "str_helpers.h"

namespace {

using test::bytes;

using Op = std::function<void(TStr&)>;
struct CacheCase {
  const char* name;
  Op op;
};

// "abc" with a UTF-8 view, then 'X' written through buffer(), which keeps the
// view: the view still reads "abc" while the text is "Xbc". After a member that
// keeps the view, toUtf8() returns the same stale pointer; after one that drops
// it, a fresh view of the current text.
class TStrCache : public testing::Test {
 protected:
  const char* makeStale(TStr& s) {
    s.setUtf8("abc");
    const char* view = s.toUtf8();
    s.buffer(0)[0] = 'X';
    EXPECT_STREQ(s.toUtf8(), "abc");
    EXPECT_EQ(bytes(s), "Xbc");
    return view;
  }
};

}  // namespace

TEST_F(TStrCache, MembersThatDropTheView) {
  const char16_t u16[] = {u'u', u'v'};
  const char32_t u32[] = {U'w'};
  const std::vector<CacheCase> cases = {
      {"cat", [](TStr& s) { s.cat(TStr("d")); }},
      {"+= TStr", [](TStr& s) { s += TStr("d"); }},
      {"+= text", [](TStr& s) { s += "d"; }},
      {"+= char", [](TStr& s) { s += 'd'; }},
      {"+= code point", [](TStr& s) { s += char32_t(0xE9); }},
      {"+= empty text", [](TStr& s) { s += ""; }},
      {"clear", [](TStr& s) { s.clear(); }},
      {"truncate", [](TStr& s) { s.truncate(1); }},
      {"replace", [](TStr& s) { s.replace(TStr("b"), TStr("y")); }},
      {"replaceAll", [](TStr& s) { s.replaceAll(TStr("b"), TStr("-")); }},
      {"push", [](TStr& s) { s.push(TStr("d"), TStr("/")); }},
      {"unshift", [](TStr& s) { s.unshift(TStr("d"), TStr("/")); }},
      {"pop", [](TStr& s) { s.pop(TStr("b")); }},
      {"popString", [](TStr& s) { s.popString(TStr("b")); }},
      {"shift", [](TStr& s) { s.shift(TStr("b")); }},
      {"shiftString", [](TStr& s) { s.shiftString(TStr("b")); }},
      {"setAscii", [](TStr& s) { s.setAscii("pq"); }},
      {"setUtf8", [](TStr& s) { s.setUtf8("pq"); }},
      {"setUtf16", [&](TStr& s) { s.setUtf16(u16, 4); }},
      {"setUtf16LE", [&](TStr& s) { s.setUtf16LE(u16, 4); }},
      {"setUtf16BE", [&](TStr& s) { s.setUtf16BE(u16, 4); }},
      {"setUtf32", [&](TStr& s) { s.setUtf32(u32, 4); }},
      {"clearCachedEncoding", [](TStr& s) { s.clearCachedEncoding(); }},
      {"copy assignment", [](TStr& s) { s = TStr("pq"); }},
      {"move assignment", [](TStr& s) {
         TStr other("pq");
         s = std::move(other);
       }},
      {"another encoding", [](TStr& s) { s.toUtf16LE(); }},
      {"latin1", [](TStr& s) { s.latin1(); }},
      {"const char*", [](TStr& s) { (void)static_cast<const char*>(s); }},
      {"invalid encoding", [](TStr& s) { EXPECT_EQ(s.asEncoding(6), nullptr); }},
  };
  for (const auto& c : cases) {
    TStr s;
    makeStale(s);
    c.op(s);
    const std::string now = bytes(s);
    EXPECT_NE(now, "abc") << c.name;
    EXPECT_EQ(std::string(s.toUtf8()), now) << c.name;
  }
}

TEST_F(TStrCache, MembersThatKeepTheView) {
  int span = 0;
  int32_t size = 8;
  char out[8];
  const std::vector<CacheCase> cases = {
      {"same encoding", [](TStr& s) { s.asEncoding(STR_UTF8); }},
      {"buffer", [](TStr& s) { s.buffer(20); }},
      {"length", [](TStr& s) { (void)s.length(); }},
      {"utf8CharCount", [](TStr& s) { (void)s.utf8CharCount(); }},
      {"isEmpty isNull bool", [](TStr& s) { (void)(s.isEmpty() || s.isNull() || bool(s)); }},
      {"at", [](TStr& s) { (void)s[1]; }},
      {"hash", [](TStr& s) { (void)hash(s); }},
      {"compare", [](TStr& s) { (void)(s == "Xbc" || s < TStr("z")); }},
      {"find", [](TStr& s) { (void)s.find("b"); }},
      {"findSpan", [&](TStr& s) { (void)s.findSpan(TStr("X"), TStr("c"), &span); }},
      {"mid left right", [](TStr& s) { (void)(s.mid(1, 1) + s.left(1) + s.right(1)); }},
      {"upper lower", [](TStr& s) { (void)(s.upper() + s.lower()); }},
      {"whitespace", [](TStr& s) { (void)(s.stripWhiteSpace() + s.simplifyWhiteSpace()); }},
      {"collapse expand", [](TStr& s) { (void)(s.collapse(TStr("b")) + s.expand()); }},
      {"arg", [](TStr& s) { (void)s.arg(1); }},
      {"operator+", [](TStr& s) { (void)(s + "d"); }},
      {"numbers", [](TStr& s) { (void)(s.toInt() + s.toDouble()); }},
      {"get and cstr", [&](TStr& s) { (void)(s.get(out, 8, STR_UTF16LE) + s.cstr(out, &size)); }},
      {"alloc", [](TStr& s) { memory_free(s.utf16le_alloc()); }},
      {"copied", [](TStr& s) { const TStr copy(s); }},
      {"assigned from", [](TStr& s) {
         TStr other;
         other = s;
       }},
  };
  for (const auto& c : cases) {
    TStr s;
    const char* view = makeStale(s);
    c.op(s);
    EXPECT_EQ(s.toUtf8(), view) << c.name;
    EXPECT_STREQ(view, "abc") << c.name;
  }
}

TEST_F(TStrCache, OneSlotOnly) {
  const TStr s("abc");
  const int32_t bare = memory_allocated();
  s.toUtf16LE();
  const int32_t utf16Only = memory_allocated() - bare;
  s.clearCachedEncoding();
  EXPECT_EQ(memory_allocated(), bare);

  const char* u8 = s.toUtf8();
  EXPECT_EQ(s.toUtf8(), u8);
  EXPECT_GT(memory_allocated(), bare);
  const char16_t* u16 = s.toUtf16LE();
  EXPECT_EQ(std::u16string(u16), u"abc");
  EXPECT_EQ(memory_allocated() - bare, utf16Only);  // the UTF-8 block is gone
  EXPECT_EQ(s.toUtf16LE(), u16);
}

TEST(TStrViews, Contents) {
  EXPECT_STREQ(TStr("h\xC3\xA9llo").latin1(), "h?llo");
  EXPECT_STREQ(static_cast<const char*>(TStr("h\xC3\xA9llo")), "h?llo");
  EXPECT_STREQ(TStr("h\xC3\xA9").toUtf8(), "h\xC3\xA9");

  const TStr smiley(char32_t(0x1F600));
  const char16_t* le = smiley.toUtf16LE();
  EXPECT_EQ(le[0], 0xD83D);
  EXPECT_EQ(le[1], 0xDE00);
  EXPECT_EQ(le[2], 0);
  const TStr a("A");
  const char16_t* be = a.toUtf16BE();  // owned by a, valid while a lives unchanged
  EXPECT_EQ(be[0], 0x4100);
  EXPECT_EQ(be[1], 0);
  EXPECT_EQ(std::u16string(a.toUtf16()), u"\xFEFF" u"A");
  const TStr ab("ab");
  EXPECT_EQ(std::u32string(static_cast<const char32_t*>(ab.asEncoding(STR_UTF32))), U"ab");
}

TEST(TStrViews, NullEmptyInvalidAndUndecodable) {
  // Null and empty strings give an empty text in every encoding; UTF-16 with
  // its mark. A string without handle and an invalid encoding give null.
  const auto blank = [](const TStr& s, const char* name) {
    EXPECT_STREQ(s.latin1(), "") << name;
    EXPECT_STREQ(s.toUtf8(), "") << name;
    EXPECT_EQ(std::u16string(s.toUtf16LE()), u"") << name;
    EXPECT_EQ(std::u16string(s.toUtf16()), u"\xFEFF") << name;
    EXPECT_EQ(std::u32string(static_cast<const char32_t*>(s.asEncoding(STR_UTF32))), U"") << name;
    EXPECT_EQ(s.asEncoding(-1), nullptr) << name;
    EXPECT_EQ(s.asEncoding(6), nullptr) << name;
  };
  blank(TStr(), "null");
  blank(TStr(""), "empty");
  EXPECT_EQ(TStr::null.toUtf16LE(), nullptr);
  EXPECT_EQ(static_cast<const char*>(TStr::null), nullptr);

  // A sequence cut by the end of the text reads as "?" by the lenient rules: a
  // whole conversion, handed out as such in every encoding.
  const TStr cut("a\xE2");
  EXPECT_EQ(std::u16string(cut.toUtf16LE()), u"a?");
  EXPECT_EQ(std::u32string(static_cast<const char32_t*>(cut.asEncoding(STR_UTF32))), U"a?");
  EXPECT_EQ(std::u16string(cut.toUtf16()), u"\xFEFF" u"a?");
  EXPECT_STREQ(cut.latin1(), "a?");
}

namespace {

// The units of a view up to its zero unit, each read in machine order.
std::vector<uint32_t> unitsOf(const void* view, int unit) {
  std::vector<uint32_t> units;
  for (const char* p = static_cast<const char*>(view);; p += unit) {
    uint32_t u = 0;
    if (unit == 1) u = static_cast<unsigned char>(*p);
    if (unit == 2) u = *reinterpret_cast<const char16_t*>(p);
    if (unit == 4) u = *reinterpret_cast<const char32_t*>(p);
    if (u == 0) return units;
    units.push_back(u);
  }
}

struct View {
  const char* name;
  int unit;
  std::function<const void*(const TStr&)> get;
};

}  // namespace

// A view holds the whole text or there is none: a text that stops converting
// before its end (a surrogate value into UTF-16, a long form of U+0000 into
// anything but UTF-8) gives null, never the part before that place. The "?" of
// ASCII and the surrogate value in UTF-32 are whole conversions. A failed view
// keeps nothing (no block, no slot), leaves the text as it was, fails again when
// asked again, and does not spoil the next view; a TPath's views are the same.
TEST(TStrViews, WholeTextOrNull) {
  const View latin1{"latin1", 1, [](const TStr& s) -> const void* { return s.latin1(); }};
  const View cstr{"const char*", 1, [](const TStr& s) -> const void* { return static_cast<const char*>(s); }};
  const View utf8{"toUtf8", 1, [](const TStr& s) -> const void* { return s.toUtf8(); }};
  const View utf16{"toUtf16", 2, [](const TStr& s) -> const void* { return s.toUtf16(); }};
  const View le{"toUtf16LE", 2, [](const TStr& s) -> const void* { return s.toUtf16LE(); }};
  const View be{"toUtf16BE", 2, [](const TStr& s) -> const void* { return s.toUtf16BE(); }};
  const View utf32{"asEncoding(STR_UTF32)", 4, [](const TStr& s) { return s.asEncoding(STR_UTF32); }};

  const std::string surrogate = "a\xED\xA0\x80" "b";
  const std::string longZero = "a\xC0\x80" "b";
  using Units = std::vector<uint32_t>;
  struct Case {
    const View& view;
    const std::string& text;
    bool ok;
    Units units;  // when ok
  };
  const Case cases[] = {
      {latin1, surrogate, true, {'a', '?', 'b'}},
      {cstr, surrogate, true, {'a', '?', 'b'}},
      {utf8, surrogate, true, {'a', 0xED, 0xA0, 0x80, 'b'}},
      {utf16, surrogate, false, {}},
      {le, surrogate, false, {}},
      {be, surrogate, false, {}},
      {utf32, surrogate, true, {'a', 0xD800, 'b'}},
      {latin1, longZero, false, {}},
      {cstr, longZero, false, {}},
      {utf8, longZero, true, {'a', 0xC0, 0x80, 'b'}},
      {utf16, longZero, false, {}},
      {le, longZero, false, {}},
      {be, longZero, false, {}},
      {utf32, longZero, false, {}},
  };
  const auto check = [](const TStr& s, const Case& c, const std::string& what) {
    const int32_t bare = memory_allocated();
    s.toUtf8();  // a view of another encoding, which a failed call drops too
    const void* view = c.view.get(s);
    if (c.ok) {
      ASSERT_NE(view, nullptr) << what;
      EXPECT_EQ(unitsOf(view, c.view.unit), c.units) << what;
      EXPECT_EQ(c.view.get(s), view) << what << ": cached";
      return;
    }
    EXPECT_EQ(view, nullptr) << what;
    EXPECT_EQ(memory_allocated(), bare) << what << ": no block kept";
    EXPECT_EQ(c.view.get(s), nullptr) << what << ": asked again";
    EXPECT_EQ(test::bytes(s), c.text) << what << ": text unchanged";
    const char* u8 = s.toUtf8();
    ASSERT_NE(u8, nullptr) << what;
    EXPECT_EQ(std::string(u8), c.text) << what << ": next view";
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.view.name) + " of " + (&c.text == &surrogate ? "surrogate" : "long zero");
    const TStr s(c.text.c_str());
    check(s, c, what);
    const TPath p(c.text.c_str());
    check(p, c, what + " (TPath)");
  }
}
